// Every label of every figure a student reads sits beside its own mark and
// over no other mark, on structures of every size.  A corpus of generated
// structures (beams of one to five spans, portals of one to three bays, a
// three-hinged frame, bridge and roof trusses of 4 to 30 panels, cables
// under uniform and point loads, storey frames of 2 x 2 to 25 x 25 bays)
// is solved and its worked solution's figures are drawn on a recording canvas that
// measures with the real fonts, at two figure sizes (620 x 330 and
// 880 x 420) and at the size of the figure's block on a page.  From the
// recorded drawing and the scene each figure is checked:
//   - no text box meets another text box;
//   - no two leader lines cross, and none passes through another label;
//   - no text box meets a mark: a line or polyline (member, arrow shaft,
//     support, dimension line, load line), a polygon edge (arrow head,
//     member band), an arc (moment arrow) or an ellipse (joint glyph, hinge);
//   - a joint letter lies within 30 px of its joint and nearer it than
//     any other joint, a reaction label within 80 px of its joint, or
//     110 px on a leader from the lower end of its arrow (a
//     crowded figure or a deformed shape may leave some out when it says
//     how many), a diagram value within 30 px of the end of
//     its ordinate (80 px when a leader line joins them), over its own
//     member's length and on the side its ordinate goes to (unless right
//     at its ordinate's end), its leader along and across no member;
//   - an end value of a diagram (at a frame's knee above all, where two
//     members' bands overlap in the corner) stands over no other member's
//     band as filled and, by its ordinate, nearer its own member's band
//     than any other's, at the viewer's sizes and as the PDF draws it;
//   - a level reaction's arrow ends at its joint (but between members
//     leaving it both ways, and outside a moment's or a couple's arc
//     there);
//   - a reaction's arrow meets no member and, at the end of the
//     structure, reaches under no joint its members run to; the value of
//     a force not vertical lies within 24 px of its own arrow; a
//     reaction's value lies nearer its own symbol than any other
//     reaction's, its own support's other arrow or arc included;
//   - the same value at one joint is labelled once; a member force lies
//     over its own member's span, beside it and nearer it than any member
//     of another force, its middle nearer it than any other member at all
//     by 2 px, or is joined to its member's middle by a leader
//     (a cable's segment value: its middle over the segment, within
//     24 px of it);
//   - the name of a sideways load lies nearer its own arrow than any
//     other sideways arrow (the storeys of a frame);
//   - no couple's arc crosses or touches a force's arrow or a resultant's
//     dashed line, and no name of a force or a couple lies nearer a
//     distributed load's line or arrows than any force or couple;
//   - a distributed load's label is left out only where no room beside
//     its own outline is free;
//   - the numbers of the dimension lines have two decimals, and the
//     chains tick the x of every joint, of every load on a member (a
//     force's or couple's place, a distributed load's ends), redundant
//     and cut, and the height of every joint;
//   - every mark lies on the figure;
//   - a deformed shape draws each joint where its members' deflected
//     lines meet (and its letter is measured from where the joint
//     stands);
//   - the reactions' values are written in one size, each clear of every
//     other text, off the line of a joint letter or another value close
//     beside it ("Ax = 2.68 kip A"), and 4 px inside the figure's edges;
//   - every value a figure draws (of every kind: free bodies, joints,
//     member forces, sections, diagrams, primary and virtual systems) is
//     one the text of the figure's own step states, to the figure's
//     printed digits, and no unit of another system is drawn (a load's
//     value may be one of the problem's data);
//   - a member-force figure laid out on a page prints every value unless
//     it is already as wide as a figure is drawn, and grows only when it
//     must.
//
// This header gives the corpus's structures and checks to its tests, which
// stand by family in figure_corpus*_test.cpp; the checks themselves are in
// figure_corpus_checks*.cpp (figure_corpus_checks_detail.hpp joins them), the
// structures listed by hand in figure_corpus_cases.cpp.
#pragma once

#include "app/commands.hpp"
#include "model/structure.hpp"
#include "solution/schema.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/figure_render_detail.hpp"
#include "ui_tk/paged_layout.hpp"

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace figure_corpus {

using namespace ui_tk::figure_render;
using figure_test::Op;
namespace ac = app::commands;
namespace ms = model::structure;
namespace sch = solution::schema;
namespace dt = ui_tk::figure_render::detail;
namespace pl = ui_tk::paged_layout;

using figure_test::FontRecordingCanvas;
using figure_test::distance;
using figure_test::to_segment;

// --- the structures ---------------------------------------------------------

struct Case {
    std::string name;
    ms::StructuralModel model;
    std::string method;
    // The figures checked: the first `figures` of the document (all when
    // 0), at both sizes or at the smaller only.
    std::size_t figures = 0;
    bool both_sizes = true;
    // Solved and labelled in US customary units (kip, ft).
    bool us = false;
    // The deflection method run with it, if any.
    std::string deflection{};
};

ms::Member bar(int id, int i, int j, std::string role = "auto", bool rel_i = false, bool rel_j = false);

// A truss template laid into a model: pins at the left bearing, a roller at
// the right, 10 kN down at every joint of the loaded chord but the ends.
ms::StructuralModel truss(const std::string& kind, int panels, double span, double height);

// A parabolic cable of 60 m span and 4.5 m sag through 11 joints carrying
// 14 kN per horizontal metre: H = w L² / (8 h) = 1400 kN.
ms::StructuralModel cable();

// A cable of `segments` equal segments from A at (0, 0) to B at
// (span, rise), drawn on a parabola `sag` below its chord at mid-span,
// on pins; `w` per horizontal metre and the point loads `loads` (kN,
// down) at its inner joints from the left, one for each joint while they
// last.
ms::StructuralModel hung_cable(double span, double rise, int segments, double sag, double w,
                               const std::vector<double>& loads = {});

// The structures listed by hand: those the labels were seen to fail on,
// the generated sizes of each kind and those a new student brought.
const std::vector<Case>& the_corpus();

// How many structures of each family a seed of the generated corpus makes
// (it adds those of figure_test::generated_located after them).
constexpr int PER_FAMILY = 12;  // beams, frames, template trusses, hand-made trusses, arches, cables

// The scales the generated corpus is drawn at: the viewer's pages at 50 %
// and the PDF; the sanitized build, many times slower, draws the first
// alone (the layouts at the PDF's scale are the release build's to check,
// the memory the sanitizers watch is the same at both).
#if defined(__SANITIZE_ADDRESS__)
constexpr double GENERATED_SCALES[] = {0.75};
#else
constexpr double GENERATED_SCALES[] = {0.75, 2.0};
#endif

// --- the checks -------------------------------------------------------------

// The worked solution of a model by a method, or null and why it was not
// solved.
std::pair<sch::DocumentPtr, std::string> solved(const ms::StructuralModel& model, const std::string& method,
                                                bool us = false, const std::string& deflection = "");

// The methods a structure is offered that may be chosen, by code: its
// analysis methods and its deflection methods (none where it is not
// stable).
std::pair<std::vector<std::string>, std::vector<std::string>> offered_methods(const ms::StructuralModel& model);

// The methods structures solved in turn are given, so that every method's
// figures are drawn at every seed: to each structure, the method (and the
// deflection method) it is offered (`offers`, as offered_methods gives
// them) that the structures before it have been given least, the one
// offered to fewest of them first; "" where it is offered none.  The
// structures from `apart` on are given theirs as among themselves: their
// offers are counted apart (their uses are not).
struct MethodsGiven {
    std::vector<std::pair<std::string, std::string>> chosen;  // each structure's (method, deflection)
    std::map<std::string, int> used;                          // each code offered: how many it was given to
};
MethodsGiven least_used_methods(
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>>& offers,
    std::size_t apart = SIZE_MAX);

// A case solving `model` by `method` and `deflection` (either may be ""),
// its name followed by theirs: "<name> by <method> and <deflection>".
Case by_method(std::string name, ms::StructuralModel model, bool us, const std::string& method,
               const std::string& deflection);

// A check that runs only while a guard of its own kind stands (a test
// turns it on for the structures it has mended), or everywhere when its
// environment variable is "1" (which lists what is left).
struct OptInCheck {
    const char* env;
    bool on = false;
    bool checked() const {
        const char* all = std::getenv(env);
        return on || (all != nullptr && *all == '1');
    }
};
// Turns its check on while it lives.
class OptInGuard {
public:
    explicit OptInGuard(OptInCheck& check);
    ~OptInGuard();
    OptInGuard(const OptInGuard&) = delete;
    OptInGuard& operator=(const OptInGuard&) = delete;

private:
    OptInCheck& check_;
    bool was_;
};
namespace opt_in {
extern OptInCheck end_value_bands, reaction_leaders, reaction_leaders_nearest, arm_lines_whole, arcs_clear, frame_leaders_crossed_over,
    leaders_apart;
}  // namespace opt_in

// Each end value of a diagram is checked to stand nearer its own end's
// ordinate than its member's other end's, or on a leader from its own, in
// every figure as the viewer, the pages and the PDF draw it; and, drawn
// without a leader, nearer its own member's band than any other's: in
// every figure as the viewer and the pages draw it, and in a document
// figure as the PDF draws it while a CheckEndValueBands stands.
// (Or everywhere with QV_CORPUS_END_VALUE_BANDS=1.)
inline bool end_value_bands_checked() { return opt_in::end_value_bands.checked(); }
struct CheckEndValueBands : OptInGuard {
    CheckEndValueBands() : OptInGuard(opt_in::end_value_bands) {}
};

// A frame's leaders (a figure with a knee) are checked, as a beam's
// always are, for crossing over: each of two values whose text stands
// plainly nearer the other's leader's start than its own, in a figure as
// the PDF draws it, while a CheckFrameLeadersCrossedOver stands.  (Or
// everywhere with QV_CORPUS_LEADERS_CROSSED_OVER=1, which lists the
// generated frames where two values still so stand.)
inline bool frame_leaders_crossed_over_checked() { return opt_in::frame_leaders_crossed_over.checked(); }
struct CheckFrameLeadersCrossedOver : OptInGuard {
    CheckFrameLeadersCrossedOver() : OptInGuard(opt_in::frame_leaders_crossed_over) {}
};

// Each reaction's value on a leader is checked to stand by its own
// support (no nearer another support's joint than its own by more than
// 40 px, times the scale) in a figure as the PDF draws it while a
// CheckReactionLeaders stands.  (Or everywhere with
// QV_CORPUS_REACTION_LEADERS=1, which lists the figures where a crowded
// row of supports leaves a value no place by its own.)  While a
// CheckReactionLeadersNearest stands (or with
// QV_CORPUS_REACTION_LEADERS_NEAREST=1), each stands nearer its own
// support's joint than any other's.
inline bool reaction_leaders_checked() {
    return opt_in::reaction_leaders.checked() || opt_in::reaction_leaders_nearest.checked();
}
struct CheckReactionLeaders : OptInGuard {
    CheckReactionLeaders() : OptInGuard(opt_in::reaction_leaders) {}
};
struct CheckReactionLeadersNearest : OptInGuard {
    CheckReactionLeadersNearest() : OptInGuard(opt_in::reaction_leaders_nearest) {}
};

// No two leaders of a diagram's values run together (side by side over a
// length, one past the other's start, or the two from one point), in a
// figure as the PDF draws it whose caption holds `kind` ("" for all),
// while a CheckLeadersApart stands.  (Or everywhere with
// QV_CORPUS_LEADERS_APART=1, which lists what is left: mostly braced
// knees, whose end values start at one point.)
bool leaders_apart_checked(const std::string& caption);
struct CheckLeadersApart : OptInGuard {
    explicit CheckLeadersApart(std::string kind = "");
    ~CheckLeadersApart();
    std::string was;
};

// Both of those checks of a figure's leaders (apart in every figure, and
// not crossing over at a frame's knees) where `on`, for as long as it
// stands.
struct CheckLeadersKeptApart {
    explicit CheckLeadersKeptApart(bool on) {
        if (on) apart.emplace(), crossed_over.emplace();
    }
    std::optional<CheckLeadersApart> apart;
    std::optional<CheckFrameLeadersCrossedOver> crossed_over;
};

// Every fault of one drawn figure, one per line.
// `layout`: the places the render gave the force diagram's values.
std::string faults(const sch::Figure& f, const std::vector<Op>& ops, int width, int height, double s, bool cable,
                   const std::vector<DiagramLabelRecord>& layout);

// The faults of the case's figures at scale s, at each of their sizes; at
// scale 1 also the figure's width on the page, and QV_CORPUS_PNG.
std::string figure_faults(const Case& c, double s, bool page_only = false);

// The faults of the case's figures as the PDF draws them (each page
// block at scale 2, a document figure), one per line: a label left out for
// room (a note that says so, or a count), a reaction's value or a value
// the diagram's scene gives (its ends and extremes, as the step's text
// states them) not drawn to its printed digits, and an end value by its
// ordinate that stands past its joint (where another member goes on from
// there, but for one that member gives too in line, whose text reaches over
// the joint) or nearer its member's middle than its own end.
std::string document_faults(const Case& c);

// The faults of the figures of a case's document that a page draws in
// parts on following figures, drawn at scale s as a page draws them, one
// per line: a figure parted that drawn whole leaves nothing out, parts at
// different length scales, a reaction or a joint's load given its value
// in more parts than one (or in none), a part of a truss ending in a
// member standing free.
std::string parted_faults(const Case& c, double s);
std::string parted_figure_faults(const sch::Figure& f, double s);
// The same of the figures of one kind alone (whose captions go on from
// their numbers with `kind`), and a line where it has none of them.
std::string document_faults_of(const Case& c, const std::string& kind);
// The same, each of those figures drawn in the parts the pages draw it in.
std::string document_parts_faults_of(const Case& c, const std::string& kind);

// The values of vertical reactions that sit nearer another support's
// arrow than their own (a reader would take them for that support's), one
// per line.  The vertical arrows stand 28 to 70 px below their joints; a
// horizontal one is the level line in the reactions' colour with an end
// nearest its joint.
std::string reaction_misreads(const Scene& scene, const View& view, const std::vector<Op>& ops, double s);

// The faults of a figure of the document `doc` against what its step uses
// (figure_corpus_checks_arms.cpp): a "Moments about" figure's lever arms,
// each drawn and labelled; a beam cut's N, V and M, each drawn and named.
std::string arms_cuts_and_forces_faults(const sch::SolutionDocument& doc, const sch::Figure& f,
                                        const std::vector<Op>& ops, int width, int height, double s);
// Whether those checks look at each lever arm's line being whole between
// its start and its tick (broken round no joint's letter or load's name):
// while an ArmLinesWholeChecked stands, and everywhere with
// QV_CORPUS_WHOLE_ARM_LINES=1, which lists what is left (sloping trusses
// whose every row of an arm across the panels meets a joint's letter).
inline bool arm_lines_whole_checked() { return opt_in::arm_lines_whole.checked(); }
// Turns that check on while it lives.
struct ArmLinesWholeChecked : OptInGuard {
    ArmLinesWholeChecked() : OptInGuard(opt_in::arm_lines_whole) {}
};
// Whether the checks of a figure look at each couple's arc keeping off
// every load's arrow and every other curved arrow (a support's moment, a
// section cut's, another couple's), and its name nearer it than any of
// those: while an ArcsClearChecked stands, and everywhere with
// QV_CORPUS_ARCS_CLEAR=1, which lists what is left (a couple on a short
// overhang a few pixels from a fixed end, under a distributed load, whose
// arc and the end's moment ring almost one point among the load's arrows
// and the end's other arrows).  Off a hinge's circle, and
// named nearer the arc than the circle, they are checked everywhere.
inline bool arcs_clear_checked() { return opt_in::arcs_clear.checked(); }
// Turns that check on while it lives.
struct ArcsClearChecked : OptInGuard {
    ArcsClearChecked() : OptInGuard(opt_in::arcs_clear) {}
};
// The member forces of a figure that stand about as near another bar as
// their own (between the two), by 3 px (times s) or less.
std::string member_forces_between_bars_faults(const sch::Figure& f, const std::vector<Op>& ops, int width, int height,
                                              double s);

}  // namespace figure_corpus
