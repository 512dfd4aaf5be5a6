// What the figure corpus's checks share among their files: the geometry
// of the recorded drawing, the symbols of a drawing and what they say
// (figure_corpus_checks.cpp), and the checks of each family that the
// checks of one figure run: the reactions, loads and couples
// (figure_corpus_checks_loads.cpp), the values and numbers as printed
// (figure_corpus_checks_values.cpp), the force diagrams
// (figure_corpus_checks_diagrams.cpp) and the joints where their members
// meet (figure_corpus_checks_joints.cpp), the dimension chains
// (figure_corpus_checks_dimensions.cpp) and the supports and loads as the
// structure stands (figure_corpus_checks_drawn.cpp).
#pragma once

#include "figure_corpus_checks.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace figure_corpus {

// --- geometry of the recorded drawing ----------------------------------------

bool meets(const Box& a, const Box& b);
Box inner(const Box& b);
bool light(Rgb c);

struct Mark {
    std::string what;
    std::vector<std::pair<Pt, Pt>> segments;
    std::optional<Box> disc;
};

std::string show(const Op& t);

// A leader line: a thin line in the colour of a value label (a diagram
// value, a member force), from a mark to the label's white background.
struct Leader {
    Pt from, to;
    const Op* label;
};

std::vector<Leader> leaders_of(const std::vector<Op>& ops, double s);

bool lines_cross(Pt p, Pt q, Pt u, Pt v);
bool segment_meets_box(Pt p, Pt q, const Box& b);
double box_to_segment(const Box& box, Pt a, Pt b);

// --- the symbols of a drawing and what they say ------------------------------

Pt operator-(Pt a, Pt b);
Pt unit(Pt v);
Pt centre_of(const Box& b);

// A straight arrow as drawn: its shaft, then a filled triangle whose first
// corner is the shaft's end.
struct DrawnArrow {
    Pt tail, tip;
    Rgb color;
    std::size_t op = 0;  // of its shaft
    double head = 0.0;   // the length of the head's sides
};

std::vector<DrawnArrow> arrows_of(const std::vector<Op>& ops);

// A curved arrow: an arc and the arrow of its head drawn right after it.
struct DrawnArc {
    Pt c;
    double r = 0.0, start = 0.0, end = 0.0;  // screen degrees, growing clockwise
    Rgb color;
    std::optional<DrawnArrow> head;
    std::vector<std::pair<Pt, Pt>> chords;  // the arc as short chords, and the head's shaft
};

std::vector<DrawnArc> arcs_of(const std::vector<Op>& ops);

std::string arc_sense_fault(const DrawnArc& a, bool ccw);
double to_mark(Pt c, const std::vector<std::pair<Pt, Pt>>& segs);
double angle_between(Pt u, Pt v);

std::string printed_force(const Scene& scene, const std::string& member);

// --- the faults known and being mended elsewhere ------------------------------

std::string unknown_faults(const std::string& structure, const sch::Figure& f, const std::string& found);

// --- the reactions, loads and couples (figure_corpus_checks_loads.cpp) --------

std::string reaction_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s, int H);
// Whether a force's arrow reaches into another joint's moment arc.
std::string reaction_ring_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s);
// A reaction's label on a leader stands by its own support: no nearer
// another support's joint than its own by a clear margin.
std::string reaction_leader_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s, int H);
std::string load_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s, int H,
                        long long stated_left_out);
std::string joint_label_faults(const Scene& scene, const std::vector<Op>& ops, double s);
// A couple's name stands within 36 px of its own arc (or on a leader from
// it), nearer it than any other couple's.
std::string couple_name_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s, int H);
std::string couple_crossing_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s);
std::string couple_at_load_end_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s);
// A couple's arc touches no load's arrow, hinge or other curved arrow, and
// its name stands nearer that arc than any of them
// (figure_corpus_checks_arcs.cpp).
std::string arc_clear_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s, int H);
std::string name_by_distributed_load_faults(const Scene& scene, const std::vector<Op>& ops, double s, int H);
std::string left_out_with_room_faults(const Scene& scene, const View& view, const std::vector<Op>& ops,
                                      const std::vector<const Op*>& texts, const std::vector<Mark>& marks, double s,
                                      int W, int H);
std::string reaction_label_room_faults(const Scene& scene, const std::vector<const Op*>& texts, double s, int W,
                                       int H);

// --- the values and numbers as printed (figure_corpus_checks_values.cpp) ------

std::string run_together(const std::vector<const Op*>& texts, double s);
std::string value_runs_into(const std::vector<const Op*>& texts, double s, double H);
std::string member_force_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, int H, double s,
                                long long stated_left_out);
std::string cut_name_row_faults(const Scene& scene, const std::vector<Op>& ops, int H, double s);
std::string unstated_values(const std::string& structure, const sch::SolutionDocument& doc, bool us,
                            std::size_t figures);

// --- the force diagrams (figure_corpus_checks_diagrams.cpp) -------------------

// The bands of a force diagram, as the checks of the diagrams and of the
// joints where members meet measure them (figure_corpus_checks_diagrams.cpp).

// Whether two values of a diagram, the first printed `text`, differ by no
// more than a unit in that text's last place.
bool reads_alike(const std::string& text, double a, double b);
// A point's distance from a polygon (0 inside it), and a box's (0 where
// they meet).
double to_polygon(Pt c, const std::vector<Pt>& poly);
double box_to_polygon(const Box& box, const std::vector<Pt>& poly);
double diagram_peak(const SceneDiagram& diag);
// The px per unit of the diagram's ordinates on the figure.
double ordinate_scale(const SceneDiagram& diag, const View& view, double s);
// The diagram's members drawn with a length, each once.
std::vector<const DiagramMember*> drawn_members(const SceneDiagram& diag, const View& view);
// A member's band's outline: along its axis and back along its ordinates.
std::vector<Pt> band_polygon(const View& view, const DiagramMember& m, double amp);

// A member's band on the figure: the member, its ends and its band's
// outline (band_polygon).
struct Band {
    const DiagramMember* m;
    std::string member;
    Pt a, b;
    std::vector<Pt> poly;
};

std::vector<Band> member_bands(const SceneDiagram& diag, const View& view, double amp);
// The bands as washed: each cut at the bisectors of its corners at the
// joints where it meets another member at an angle.
std::vector<Band> washed_bands(const SceneDiagram& diag, const View& view, double amp, double s);

// An end value at a frame's knee (its ordinate's foot a joint another
// member of the diagram meets at an angle) set as a textbook sets it where
// the other member's band surrounds its ordinate's end: its text (as the
// figure measures it) within 12 px (times s) of its own member's band as
// its ordinates give it, off every other member's band and nearer its own
// than any other (but one with the same value at that joint, given once),
// and within a leader's reach (80 px) of its ordinate's end.  Its own
// band's outline leads from it to that end: it needs no leader, and reads
// as its own member's wherever it stands so.
class KneeEndsBesideTheirBands {
public:
    KneeEndsBesideTheirBands(const Scene& scene, const View& view, double s);

    bool beside_own(const DiagramLabelRecord& l) const;

private:
    std::size_t index_of(const std::string& member) const;
    // Member m's label at its end `end` whose ordinate ends at src.
    const DiagramLabel* label_at(const DiagramMember& m, const std::string& end, Pt src) const;
    bool same_at(const DiagramMember& o, const std::string& joint, const std::string& text) const;
    // The distance from box b to the band (0 where they meet).
    static double gap(const Box& b, const std::vector<Pt>& poly);

    const View& view_;
    double s_;
    double amp_ = 1.0;
    std::vector<const DiagramMember*> members_;
    std::vector<std::vector<Pt>> bands_;
};

std::string diagram_value_faults(const Scene& scene, const View& view, double s,
                                 const std::vector<DiagramLabelRecord>& layout);
std::string support_under_diagram_faults(const Scene& scene, const View& view, const std::vector<Op>& ops,
                                         double s);
std::string diagram_leader_and_fill_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s,
                                           const std::vector<DiagramLabelRecord>& layout);
// A diagram value's leader runs over no other member's fill as drawn.
std::string leader_over_fill_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s,
                                    const std::vector<DiagramLabelRecord>& layout);
std::string jump_side_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s,
                             const std::vector<DiagramLabelRecord>& layout);
// An end value of a diagram, at a joint where members meet as anywhere,
// stands over no other member's fill and, by its ordinate, nearer its
// own member's band (whole, as its ordinates give it) than any other
// member's (but a member's with the same value at that joint, given once
// for both).
std::string end_value_owner_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s,
                                   const std::vector<DiagramLabelRecord>& layout);
// Where members of a diagram meet at an angle: no two bands' washes
// overlap, nor is a patch washed in a colour of neither sign's, and each
// end value stands (its text, or its leader's start) nearer its own
// member's ordinate there than any other's; with `leaders`, no two of the
// figure's leaders cross, knees or none.
std::string joint_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s,
                         const std::vector<DiagramLabelRecord>& layout, bool leaders, bool apart = false);
// Two members that meet at no joint and cross nowhere (a short storey's
// beams, one over the other): their bands overlap nowhere.
std::string facing_band_faults(const Scene& scene, const View& view, double s);
// Each end value reads as the value at its own end: nearer its own end's
// ordinate than its member's other end's (where the two differ in text),
// or on a leader from its own end's ordinate; and, without a leader, no
// other member's band nearer it than its own (nor a value the same all
// along its member).  A `document` figure's values (as the PDF draws
// them) have their bands checked only where end_value_bands_checked.
std::string end_value_end_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s,
                                 const std::vector<DiagramLabelRecord>& layout, bool document);

// --- the dimension chains (figure_corpus_checks_dimensions.cpp) --------------

// A tick of the chains at every place a figure's structure, loads, cuts
// and redundants stand at.
std::string dimension_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s);
// Every stretch of a chain between two ticks given its length.
std::string chain_value_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s);
// A force at a joint drawn there, not along one of its members.
std::string joint_load_place_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s);

// --- the marks as the structure stands (figure_corpus_checks_drawn.cpp) -----

// A support whose scene record releases some of its reactions, drawn as
// what it keeps: a slide, a roller, a pin or nothing (`scene`: the
// figure's scene as given, with each support's "released").
std::string released_support_faults(const core::Value& scene, const View& view, const std::vector<Op>& ops, double s);
// The distributed loads of one figure drawn to one scale: each one's
// tallest arrow in proportion to its peak intensity beside the largest's,
// but no lower than a fifth of it.
std::string load_scale_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s);

}  // namespace figure_corpus
