// The figures of a Gerber beam of five spans under one distributed load,
// as the PDF export draws each (its page block at scale 2) and as the
// Diagrams tab does (620 x 330 at scale 1):
//   - every distributed load of a figure is drawn at one spacing of its
//     arrows, so that equal intensities on spans of different lengths read
//     as equal (a short span drawn with as many arrows as a long one reads
//     as more heavily loaded);
//   - a load's label stands clear of its own arrows;
//   - the label of a stretch of the chain of lengths stands within the
//     chain, never beyond its end ticks, where it would read as a length
//     past them.
//
// QV_GERBER_PNG=<folder> writes the figures checked, to be looked at.
#include "ui_tk/figure_render_detail.hpp"

#include "app/commands.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/structures.hpp"
#include "support/worked_solutions.hpp"
#include "ui_tk/figure_corpus_generator.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/paged_layout.hpp"
#include "ui_tk/document_drawing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ui_tk::figure_render;
using figure_test::FontRecordingCanvas;
using figure_test::Op;
using figure_test::inside;
namespace ac = app::commands;
namespace ms = model::structure;
namespace sch = solution::schema;
namespace dt = ui_tk::figure_render::detail;
namespace pl = ui_tk::paged_layout;
using test_support::beam_member;
using test_support::kA;
using test_support::kE;
using test_support::kI;

// A Gerber beam of five spans, 6, 2, 6, 2 and 4 m: a pin at A (0), rollers
// at B (6), C (14) and D (20), hinges at E (8) and F (16); 10 kN/m down on
// every span and 30 kN down 3 m into the third.
ms::StructuralModel gerber_of_five_spans() {
    return ms::StructuralModel(
        {ms::Node(1, 0, 0), ms::Node(2, 6, 0), ms::Node(3, 8, 0), ms::Node(4, 14, 0), ms::Node(5, 16, 0),
         ms::Node(6, 20, 0)},
        {beam_member(1, 1, 2), beam_member(2, 2, 3), ms::Member(3, 3, 4, "auto", true, false, kE, kA, kI),
         beam_member(4, 4, 5), ms::Member(5, 5, 6, "auto", true, false, kE, kA, kI)},
        {ms::Support(1, "pin"), ms::Support(2, "roller"), ms::Support(4, "roller"), ms::Support(6, "roller")}, {},
        {test_support::udl(1, 1, 6.0, 10.0), test_support::udl(2, 2, 2.0, 10.0), test_support::udl(3, 3, 6.0, 10.0),
         test_support::udl(4, 4, 2.0, 10.0), test_support::udl(5, 5, 4.0, 10.0),
         test_support::point_load(6, 3, 3.0, 30.0)});
}

// A Gerber beam under one load across its hinges: a pin at 0, rollers at
// 5, 13 and 18 m, hinges at 7 and 11 m; 10 kN/m down from 3 to 15 m,
// entered as one load on each member it covers, and 20 kN down at 16.5 m.
ms::StructuralModel gerber_with_a_load_across_its_hinges() {
    using ms::MemberLoad;
    return ms::StructuralModel(
        {ms::Node(1, 0, 0), ms::Node(2, 5, 0), ms::Node(3, 7, 0), ms::Node(4, 11, 0), ms::Node(5, 13, 0),
         ms::Node(6, 18, 0)},
        {beam_member(1, 1, 2), ms::Member(2, 2, 3, "auto", false, true, kE, kA, kI),
         ms::Member(3, 3, 4, "auto", false, true, kE, kA, kI), beam_member(4, 4, 5), beam_member(5, 5, 6)},
        {ms::Support(1, "pin"), ms::Support(2, "roller"), ms::Support(5, "roller"), ms::Support(6, "roller")}, {},
        {MemberLoad(1, 1, "linear", 3.0, 5.0, 0, -1, 0, 10, 10), MemberLoad(2, 2, "linear", 0, 2.0, 0, -1, 0, 10, 10),
         MemberLoad(3, 3, "linear", 0, 4.0, 0, -1, 0, 10, 10), MemberLoad(4, 4, "linear", 0, 2.0, 0, -1, 0, 10, 10),
         MemberLoad(5, 5, "linear", 0, 2.0, 0, -1, 0, 10, 10), MemberLoad(6, 5, "point", 3.5, std::nullopt, 0, -1, 20)});
}

// Both beams, by what they are.
struct Beam {
    const char* what;
    ms::StructuralModel model;
};
std::vector<Beam> both_beams() {
    return {{"five spans", gerber_of_five_spans()}, {"a load across its hinges", gerber_with_a_load_across_its_hinges()}};
}

// Two spans, 7 and 2 m: a pin at 0, rollers at 7 and 9 m; 10 kN/m down on
// the first span and 15 kN/m on the second, whose label is wider than its
// span and is named alone, its value in the legend.
ms::StructuralModel two_spans_with_a_short_one() {
    return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 7, 0), ms::Node(3, 9, 0)},
                               {beam_member(1, 1, 2), beam_member(2, 2, 3)},
                               {ms::Support(1, "pin"), ms::Support(2, "roller"), ms::Support(3, "roller")}, {},
                               {test_support::udl(1, 1, 7.0, 10.0), test_support::udl(2, 2, 2.0, 15.0)});
}

// The model with its joints raised by `slope` times their distance along,
// its members' loads where they were along each member (as fractions of
// its length).
ms::StructuralModel tilted(const ms::StructuralModel& model, double slope) {
    ms::StructuralModel::Fields f = model.fields();
    for (ms::Node& n : f.nodes) n = ms::Node(n.id(), n.x(), n.x() * slope);
    const double stretch = std::sqrt(1.0 + slope * slope);
    for (ms::MemberLoad& ld : f.member_loads) {
        ms::MemberLoad::Fields g = ld.fields();
        g.a *= stretch;
        if (g.b) *g.b *= stretch;
        ld = ms::MemberLoad(g);
    }
    return ms::StructuralModel(std::move(f));
}

sch::DocumentPtr solved(const ms::StructuralModel& model, const std::string& method) {
    return test_support::worked_solution(model, method);
}

struct Drawing {
    std::vector<Op> ops;
    std::string where;
    // The canvas drawn on, its legend band aside, and its scale.
    int W = 0, H = 0;
    double s = 1.0;
};

// A figure as the PDF draws it (a document figure, its page block at
// scale `s`, 2 unless given) and as the Diagrams tab does.
std::vector<Drawing> drawings(const sch::Figure& f, double s = 2.0) {
    const pl::FigureBlock block(std::make_shared<const sch::Figure>(f));
    std::vector<Drawing> out;
    const auto recording = [](int cw, int ch) { return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch)); };
    {
        figure_test::DocumentDrawn drawn = figure_test::draw_as_document(f, s);
        out.push_back({std::move(drawn.ops), "\"" + f.caption + "\" as the PDF draws it", drawn.canvas_w,
                       drawn.drawing_h(), s});
        if (const char* dump = std::getenv("QV_GERBER_PNG"); dump != nullptr && *dump != 0)
            figure_test::write_figure_png(dump, "pdf " + f.caption.substr(0, 40), f, block.w(), block.h(), s);
    }
    auto [canvas, band] = dt::render_on(f.scene.value(), 620, 330, 1.0, f.highlights, recording);
    out.push_back({static_cast<const FontRecordingCanvas&>(*canvas).ops, "\"" + f.caption + "\" at 620 x 330",
                   canvas->width(), canvas->height() - band, 1.0});
    if (const char* dump = std::getenv("QV_GERBER_PNG"); dump != nullptr && *dump != 0)
        figure_test::write_figure_png(dump, "tab " + f.caption.substr(0, 40), f, 620, 330, 1.0);
    return out;
}

// The distributed loads drawn: the line over each one's arrows (a
// polyline) and the arrows that hang from its points (lines of its colour
// from one of them), by their lengths along the line and their count.
struct Outline {
    std::vector<Pt> line;
    std::vector<std::pair<Pt, Pt>> arrows;
    double run = 0.0;
};

std::vector<Outline> outlines(const std::vector<Op>& ops) {
    std::vector<Outline> out;
    const bool washed = std::any_of(ops.begin(), ops.end(), [](const Op& o) { return o.kind == "polygon" && o.alpha < 1.0; });
    for (const Op& p : ops) {
        if (p.kind != "polyline" || p.pts.size() < 2 || p.color != Palette{}.load) continue;
        Outline o{p.pts, {}, 0.0};
        for (std::size_t k = 0; k + 1 < p.pts.size(); ++k)
            o.run += std::hypot(p.pts[k + 1].x - p.pts[k].x, p.pts[k + 1].y - p.pts[k].y);
        // (Each point of the line once: where two loads meet, the next
        // one's first arrow hangs from the same point.  A short load's
        // line has points without arrows between its end arrows.)
        for (const Pt& q : p.pts) {
            const auto from = std::find_if(ops.begin(), ops.end(), [&](const Op& a) {
                return a.kind == "line" && a.color == p.color && a.pts.size() == 2 &&
                       std::hypot(q.x - a.pts[0].x, q.y - a.pts[0].y) < 0.01;
            });
            if (from != ops.end()) o.arrows.emplace_back(from->pts[0], from->pts[1]);
        }
        // (A line cut at a section's cut, the cut's point bare, aside.  On
        // a figure without a cut, a piece of a load split at a joint may
        // have no arrow of its own there: the joint's point bare, the next
        // piece's line going on from it.)
        const auto hangs = [&](Pt q) {
            return std::any_of(o.arrows.begin(), o.arrows.end(),
                               [&](const auto& a) { return std::hypot(a.first.x - q.x, a.first.y - q.y) < 0.01; }) ||
                   (!washed && std::any_of(ops.begin(), ops.end(), [&](const Op& l) {
                        return &l != &p && l.kind == "polyline" && l.pts.size() >= 2 && l.color == p.color &&
                               (std::hypot(l.pts.front().x - q.x, l.pts.front().y - q.y) < 0.01 ||
                                std::hypot(l.pts.back().x - q.x, l.pts.back().y - q.y) < 0.01);
                    }));
        };
        if (o.arrows.size() >= 1 && hangs(p.pts.front()) && hangs(p.pts.back())) out.push_back(std::move(o));
    }
    return out;
}

// On a Gerber beam under one 10 kN/m, every figure that draws the loads
// draws their arrows at one spacing: there is a spacing at which each
// load's arrows are as many as its drawn length holds, to the nearest, and
// at least its two ends'.  (The longest load's own spacing is not that
// one: its count is rounded too.)  (The 2 m spans of five were drawn with five
// arrows each, the 6 m ones with four, and read as carrying more; with the
// count rounded down, a load's spacing lay anywhere between one and two of
// the common one: 80 against 136 px, and the 4 m piece between the hinges
// had only its end arrows.)
TEST(GerberBeamFigures, EqualIntensitiesOnSpansOfDifferentLengthsAreDrawnAtOneSpacing) {
    for (const Beam& beam : both_beams()) {
        const sch::DocumentPtr doc = solved(beam.model, "classical_equilibrium");
        ASSERT_TRUE(doc) << beam.what;
        int looked = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            for (const Drawing& d : drawings(*f)) {
                const std::vector<Outline> loads = outlines(d.ops);
                if (loads.size() < 2) continue;
                ++looked;
                const auto longest = std::max_element(
                    loads.begin(), loads.end(), [](const Outline& a, const Outline& b) { return a.run < b.run; });
                ASSERT_GE(longest->arrows.size(), 2u) << d.where;
                // A load of n spaces holds n to the nearest at a spacing from
                // its length over n + 1/2 to its length over n - 1/2 (one
                // space: any spacing from its length over 1 1/2 on).
                double least = 0.0, most = 1e300;
                for (const Outline& o : loads) {
                    const double n = static_cast<double>(o.arrows.size() - 1);
                    least = std::max(least, o.run / (n + 0.5));
                    if (n > 1.0) most = std::min(most, o.run / (n - 0.5));
                }
                std::ostringstream drawn;
                for (const Outline& o : loads) drawn << " " << o.run << " px: " << o.arrows.size() << " arrows;";
                EXPECT_LE(least, most * (1.0 + 1e-9))
                    << beam.what << ", " << d.where << ": no one spacing gives every load its count," << drawn.str();
            }
        }
        EXPECT_GE(looked, 2) << beam.what;
    }
}

// A load entered in pieces, one a member, split at a beam's hinges and
// supports, is spaced as one load: along each run of pieces that continue
// one another, its arrows at one spacing across every joint, one arrow
// where two pieces meet and no two nearer each other than 0.6 of the
// spacing (see arrow_run_faults): the two hand-made beams and Gerber beams
// of the seeded families whose loads run across their hinges, every figure
// as the PDF draws it and as the Diagrams tab does.  (Each piece spaced on
// its own put an arrow at each of its ends, two at each hinge, and a short
// piece's two arrows stood a fraction of the spacing apart.  Spaced stretch
// by stretch between arrows at every joint, the problem figure's 2 m pieces
// had their arrows 84 px apart and the 4 m piece 56 px: even gaps along the
// run are asked for too.)
TEST(GerberBeamFigures, ALoadSplitAtItsJointsIsSpacedAsOneRun) {
    std::vector<figure_test::GeneratedStructure> beams{{"five spans", gerber_of_five_spans(), false},
                                                       {"a load across its hinges", gerber_with_a_load_across_its_hinges(), false}};
    for (const std::uint64_t seed : {1u, 78u}) {
        for (auto& b : figure_test::generated_loads_split_at_hinges(seed, 4)) beams.push_back(std::move(b));
        for (auto& b : figure_test::generated_split_loads(seed, 4)) beams.push_back(std::move(b));
    }
    for (const auto& beam : beams) {
        const sch::DocumentPtr doc = solved(beam.model, "classical_equilibrium");
        ASSERT_TRUE(doc) << beam.name;
        int looked = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            const std::vector<Drawing> both = drawings(*f);
            for (std::size_t k = 0; k < both.size(); ++k) {
                // (A section cut's figure washes the part it discards, the
                // loads' lines cut at the cut, aside.)
                if (std::none_of(both[k].ops.begin(), both[k].ops.end(),
                                 [](const Op& o) {
                                     return o.kind == "polyline" && o.pts.size() >= 2 && o.color == Palette{}.load;
                                 }) ||
                    std::any_of(both[k].ops.begin(), both[k].ops.end(),
                                [](const Op& o) { return o.kind == "polygon" && o.alpha < 1.0; }))
                    continue;
                ++looked;
                EXPECT_EQ(figure_test::arrow_run_faults(both[k].ops, Palette{}.load, k == 0 ? 2.0 : 1.0), "")
                    << beam.name << ", " << both[k].where;
            }
        }
        EXPECT_GE(looked, 2) << beam.name;
    }
}

// A distributed load's label stands clear of its arrows: no part of its
// box lies within the band between the line over them and the member
// they hang to (the Gerber beam's "w3" stood under its line, among its
// arrows, on the section cut's figure of its fourth region).
TEST(GerberBeamFigures, ALoadsLabelStandsClearOfItsArrows) {
    const sch::DocumentPtr doc = solved(gerber_of_five_spans(), "classical_equilibrium");
    ASSERT_TRUE(doc);
    const Palette colours;
    int looked = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        for (const Drawing& d : drawings(*f)) {
            const std::vector<Outline> loads = outlines(d.ops);
            for (const Op& t : d.ops) {
                if (t.kind != "text" || t.text.empty() || t.text[0] != 'w') continue;
                ++looked;
                const Box b = t.box;
                for (const Outline& o : loads) {
                    std::vector<Pt> band;
                    for (const auto& [top, base] : o.arrows) band.push_back(top);
                    for (auto a = o.arrows.rbegin(); a != o.arrows.rend(); ++a) band.push_back(a->second);
                    for (const Pt& c : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x0, b.y1}, Pt{b.x1, b.y1},
                                        Pt{(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0}})
                        EXPECT_FALSE(inside(c, band)) << d.where << ": \"" << t.text << "\" among the arrows";
                }
            }
        }
    }
    EXPECT_GE(looked, 10);
}

// On the Gerber beam with its load across the hinges (five pieces, 3-5,
// 5-7, 7-11, 11-13 and 13-15 m, named w1 to w5 from the left), each load's
// label in the problem's figure stands over its own piece, on its arrows'
// side of the beam, over its middle, and over no other piece where it is
// no wider than its own.  ("w5" stood under the beam past its last arrow,
// beside P1, with the line over its middle free: named alone, it took the
// nearest place all round its outline before the free one over its middle.)
// So on the beam sloping a little, 0.5 % and 1.5 %, drawn flat.
TEST(GerberBeamFigures, EachPiecesLabelStandsOverItsOwnMiddle) {
    for (const double slope : {0.0, 0.005, 0.015}) {
        SCOPED_TRACE("tilted " + std::to_string(slope));
        const sch::DocumentPtr doc = solved(tilted(gerber_with_a_load_across_its_hinges(), slope), "classical_equilibrium");
        ASSERT_TRUE(doc);
        ASSERT_TRUE(doc->problem.figure);
        int looked = 0;
        for (const Drawing& d : drawings(*doc->problem.figure)) {
            std::vector<Outline> loads = outlines(d.ops);
            ASSERT_EQ(loads.size(), 5u) << d.where;
            std::sort(loads.begin(), loads.end(),
                      [](const Outline& a, const Outline& b) { return a.line.front().x < b.line.front().x; });
            for (const Op& t : d.ops) {
                // (Those of the legend under the figure, "w4, w5 = ..." or
                // "w5 = ..." by its top left corner, aside.)
                if (t.kind != "text" || t.text.size() < 2 || t.text[0] != 'w' ||
                    !std::isdigit(static_cast<unsigned char>(t.text[1])) || t.anchor != "mm")
                    continue;
                const auto k = static_cast<std::size_t>(t.text[1] - '1');
                ASSERT_LT(k, loads.size()) << d.where << ": \"" << t.text << "\"";
                ++looked;
                const Box& b = t.box;
                const Outline& own = loads[k];
                const double a = own.line.front().x, e = own.line.back().x, middle = (b.x0 + b.x1) / 2.0;
                double member = -1e300;
                for (const auto& arrow : own.arrows) member = std::max(member, arrow.second.y);
                EXPECT_LT(b.y1, member) << d.where << ": \"" << t.text << "\" stands under the beam, off its arrows";
                EXPECT_TRUE(a <= middle && middle <= e)
                    << d.where << ": \"" << t.text << "\" at " << middle << ", its load from " << a << " to " << e;
                if (b.x1 - b.x0 <= e - a) {
                    EXPECT_NEAR(middle, (a + e) / 2.0, 0.1 * (e - a)) << d.where << ": \"" << t.text << "\"";
                }
                for (std::size_t o = 0; o < loads.size(); ++o) {
                    if (o != k && b.y1 < member && b.x1 - b.x0 <= e - a) {
                        EXPECT_FALSE(b.x1 > loads[o].line.front().x + 1.0 && b.x0 < loads[o].line.back().x - 1.0)
                            << d.where << ": \"" << t.text << "\" stands over w" << o + 1;
                    }
                }
            }
        }
        EXPECT_GE(looked, 8);
    }
}

// The names in a legend's entry ("w1–w5 = 10.00 kN/m", "w4, w5 = ...",
// "P1 = ..."), ranges written out, and its value.
std::pair<std::vector<std::string>, std::string> legend_names(const std::string& entry) {
    const auto eq = entry.find(" = ");
    if (eq == std::string::npos) return {};
    std::vector<std::string> names;
    std::string rest = entry.substr(0, eq);
    const std::string dash = "\u2013";
    for (std::size_t from = 0; from <= rest.size();) {
        std::size_t to = rest.find(", ", from);
        if (to == std::string::npos) to = rest.size();
        const std::string piece = rest.substr(from, to - from);
        if (const auto d = piece.find(dash); d != std::string::npos) {
            const std::string lo = piece.substr(0, d), hi = piece.substr(d + dash.size());
            const auto digits = lo.find_first_of("0123456789");
            if (digits != std::string::npos && hi.compare(0, digits, lo, 0, digits) == 0)
                for (int k = std::stoi(lo.substr(digits)); k <= std::stoi(hi.substr(digits)); ++k)
                    names.push_back(lo.substr(0, digits) + std::to_string(k));
        } else {
            names.push_back(piece);
        }
        from = to + 2;
    }
    return {names, entry.substr(eq + 3)};
}

// The checks of the test below on every figure of one beam's worked
// solution (its section cuts' figures aside unless `cuts`), its page
// blocks at scale `s`: how many labels were looked at and how many were
// named alone.
std::pair<int, int> expect_distributed_labels_over_their_runs(const std::string& what, const sch::SolutionDocument& doc,
                                                              double s, bool cuts = true) {
    const Palette colours;
    int looked = 0, alone = 0;
    for (const sch::Figure* f : test_support::figures_of(doc)) {
        const Scene scene = read_scene(f->scene.value());
        if (!cuts && !scene.cuts.empty()) continue;
        for (const Drawing& d : drawings(*f, s)) {
            const Scene seen = as_drawn(scene, d.W, d.H, d.s);
            const View view(seen, d.W, d.H, d.s);
            std::vector<std::pair<std::string, std::string>> legend;  // (name, value)
            for (const Op& t : d.ops)
                if (t.kind == "text" && t.anchor == "lt" && t.color == colours.load)
                    for (const std::string& n : legend_names(t.text).first)
                        legend.emplace_back(n, legend_names(t.text).second);
            for (const SceneLoad& ld : seen.loads) {
                if (ld.type == "point" || ld.type == "moment" || !ld.member || !ld.a || !ld.b || !ld.label)
                    continue;
                const auto eq = ld.label->find(" = ");
                if (eq == std::string::npos) continue;
                const std::string name = ld.label->substr(0, eq), value = ld.label->substr(eq + 3);
                const auto label = std::find_if(d.ops.begin(), d.ops.end(), [&](const Op& t) {
                    return t.kind == "text" && t.anchor == "mm" && (t.text == name || t.text == *ld.label);
                });
                if (label == d.ops.end()) continue;
                ++looked;
                const double a = view.p(dt::at(view, seen, *ld.member, *ld.a).point).x;
                const double e = view.p(dt::at(view, seen, *ld.member, *ld.b).point).x;
                const double lo = std::min(a, e), hi = std::max(a, e), run = hi - lo;
                const Box& b = label->box;
                const double middle = (b.x0 + b.x1) / 2.0;
                const std::string where = what + ", " + d.where + ": \"" + label->text + "\"";
                if (seen.cuts.empty()) {
                    EXPECT_NEAR(middle, (lo + hi) / 2.0, 0.25 * run) << where << ", its run from " << lo << " to " << hi;
                } else {
                    EXPECT_TRUE(lo <= middle && middle <= hi) << where << " at " << middle << ", its run from " << lo
                                                              << " to " << hi;
                }
                if (label->text == *ld.label) {
                    EXPECT_TRUE(b.x0 >= lo - 1.0 * d.s && b.x1 <= hi + 1.0 * d.s)
                        << where << " from " << b.x0 << " to " << b.x1 << " stands past its run, from " << lo
                        << " to " << hi;
                } else {
                    ++alone;
                    EXPECT_TRUE(std::find(legend.begin(), legend.end(), std::pair{name, value}) != legend.end())
                        << where << " is named alone, its value not in the legend";
                }
            }
        }
    }
    return {looked, alone};
}

// Every distributed load's label on every figure of both Gerber beams, as
// the PDF draws it and at the Diagrams tab's size, stands over its own
// run, its middle within a quarter of the run of the run's middle (on a
// section cut's figure, where it stands over its kept run, within the
// run); a label with its value stands within its run, over no other's,
// and a load named alone has its value in the legend.  ("w3 = 10.00
// kN/m", wider than its 4 m piece between the hinges, stood 1.3 m off its
// middle, over the piece to its right.)
TEST(GerberBeamFigures, EachDistributedLoadsLabelStandsCentredOverItsOwnRun) {
    for (const Beam& beam : both_beams()) {
        const sch::DocumentPtr doc = solved(beam.model, "classical_equilibrium");
        ASSERT_TRUE(doc) << beam.what;
        const auto [looked, alone] = expect_distributed_labels_over_their_runs(beam.what, *doc, 2.0);
        EXPECT_GE(looked, 20) << beam.what;
        EXPECT_GE(alone, 5) << beam.what;
    }
}

// The checks of the test below on every figure of one beam's worked
// solution, its page blocks settled at scale `s`: how many figures were
// looked at and how many had a legend.  (A structure not drawn flat, a
// frame, has its drawing brought back into its block, its legend's band
// below it: `flat` false lets the canvas be taller by that band.)
std::pair<int, int> expect_drawn_at_settled_sizes(const std::string& beam, const sch::SolutionDocument& doc, double s,
                                                  bool flat = true) {
    const auto recording = [](int cw, int ch) { return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch)); };
    const Palette colours;
    int looked = 0, with_legend = 0;
    for (const sch::Figure* f : test_support::figures_of(doc)) {
        const auto figure = std::make_shared<const sch::Figure>(*f);
        const pl::FigureBlock first(figure);
        const int w0 = first.w(), h0 = first.h();
        pl::FigureBlock block(figure);
        (void)block.height(s);
        const int w = block.w(), h = block.h();
        ++looked;
        // As it settled, and as a page painted again draws it.
        RenderContext settling, again;
        auto [settled, settled_band] = dt::render_on(
            f->scene.value(), w0, h0, s, f->highlights, recording, &settling,
            RenderOptions{.document = true, .max_width = pl::FIGURE_MAX_W, .max_height = pl::figure_room(h0)});
        auto [painted, painted_band] =
            dt::render_on(f->scene.value(), w, h, s, f->highlights, recording, &again, RenderOptions{.document = true});
        if (settled_band > 0) ++with_legend;
        for (const auto& [what, ctx, canvas, band] : {std::tuple{"settling", &settling, settled.get(), settled_band},
                                                       std::tuple{"painted again", &again, painted.get(), painted_band}}) {
            const std::string where = beam + ": \"" + f->caption + "\" " + what;
            EXPECT_EQ(ctx->values_left_out + ctx->reactions_left_out + ctx->letters_left_out +
                          ctx->load_labels_left_out + ctx->forces_left_out,
                      0)
                << where;
            EXPECT_EQ(ctx->drawn_larger, 1.0) << where << " was drawn larger and brought back";
            EXPECT_EQ(std::max(w0, ctx->drawn_width), w) << where;
            EXPECT_EQ(std::max(h0, ctx->drawn_height), what == std::string("settling") ? h : std::max(h0, h))
                << where;
            EXPECT_EQ(canvas->width(), static_cast<int>(std::trunc(w * s))) << where;
            EXPECT_LE(canvas->height() - (flat ? 0 : band), static_cast<int>(std::trunc(h * s)))
                << where << ": drawn " << canvas->height() << " px high, its block " << h << " px";
            for (const Op& t : static_cast<const FontRecordingCanvas&>(*canvas).ops)
                if (t.kind == "text" && t.color == colours.load) {
                    EXPECT_GE(t.font.size, 11.0 * s) << where << ": \"" << t.text << "\"";
                }
        }
        // (The same texts at the same places.)
        const auto texts = [](const Canvas& c) {
            std::vector<std::tuple<std::string, double, double>> out;
            for (const Op& t : static_cast<const FontRecordingCanvas&>(c).ops)
                if (t.kind == "text") out.emplace_back(t.text, t.box.x0, t.box.y0);
            return out;
        };
        EXPECT_EQ(texts(*settled), texts(*painted)) << beam << ": \"" << f->caption << "\" painted again";
    }
    return {looked, with_legend};
}

// Every figure of both Gerber beams laid out as the PDF export lays it out
// (its page block settled at scale 2, then painted again at that size) is
// drawn at its settled size: leaving nothing out, on a canvas as wide as
// its block and no taller (never drawn larger or with its legend's band
// below it and brought back into the block, its texts smaller), its load
// labels at their size; and painted again it draws what it drew settling.
// (The problem's figure, 574 x 188 with "w4, w5 = 10.00 kN/m" in its
// legend, was brought back into its height from 218, a seventh smaller:
// the beam spanning half the text's width, its labels 7.8 pt.)
TEST(GerberBeamFigures, EveryDocumentFigureIsDrawnAtItsSettledSize) {
    for (const Beam& beam : both_beams()) {
        const sch::DocumentPtr doc = solved(beam.model, "classical_equilibrium");
        ASSERT_TRUE(doc);
        const auto [looked, with_legend] = expect_drawn_at_settled_sizes(beam.what, *doc, 2.0);
        EXPECT_GE(looked, 10) << beam.what;
        EXPECT_GE(with_legend, 1) << beam.what;
    }
}

// The figures that draw both Gerber beams whole with their loads or
// reactions (the problem's, the free body's, the reactions'), laid out as
// the PDF export lays them out, have the beam spanning at least three
// quarters of the figure's width: its side margins hold what is drawn at
// its ends (supports, reaction arrows and their values, the chain's end
// ticks, a load's label near an end), each mark inside the figure and
// nothing left out.  (The beam had the fixed margins of any structure,
// 105 px each side of a 574 px figure, and spanned 63 % of it.)
TEST(GerberBeamFigures, TheBeamSpansTheWidthItsEndMarksLeave) {
    constexpr double s = 2.0;
    const auto recording = [](int cw, int ch) { return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch)); };
    const Palette colours;
    for (const Beam& beam : both_beams()) {
        for (const char* method : {"classical_equilibrium", "direct_stiffness"}) {
            const sch::DocumentPtr doc = solved(beam.model, method);
            ASSERT_TRUE(doc) << method;
            int looked = 0;
            for (const sch::Figure* f : test_support::figures_of(*doc)) {
                const auto& value = f->scene.value();
                const Scene scene = read_scene(value);
                if (scene.diagram || scene.deformed || !scene.cuts.empty()) continue;
                if (scene.loads.empty() && scene.reactions.empty()) continue;
                const std::string where = std::string(beam.what) + ", " + method + ": \"" + f->caption + "\"";
                const auto figure = std::make_shared<const sch::Figure>(*f);
                pl::FigureBlock block(figure);
                (void)block.height(s);
                RenderContext ctx;
                auto [canvas, band] = dt::render_on(value, block.w(), block.h(), s, f->highlights, recording, &ctx,
                                                    RenderOptions{.document = true});
                EXPECT_EQ(ctx.values_left_out + ctx.reactions_left_out + ctx.letters_left_out +
                              ctx.load_labels_left_out + ctx.forces_left_out,
                          0)
                    << where;
                const auto& ops = static_cast<const FontRecordingCanvas&>(*canvas).ops;
                const double W = canvas->width();
                // The beam: the level lines of ink longer than a twentieth of
                // the figure.
                double lo = 1e300, hi = -1e300;
                for (const Op& l : ops)
                    if (l.kind == "line" && l.color == colours.ink && l.pts.size() == 2 &&
                        std::fabs(l.pts[0].y - l.pts[1].y) < 0.5 && std::fabs(l.pts[0].x - l.pts[1].x) > W / 20.0) {
                        lo = std::min({lo, l.pts[0].x, l.pts[1].x});
                        hi = std::max({hi, l.pts[0].x, l.pts[1].x});
                    }
                ASSERT_LT(lo, hi) << where;
                ++looked;
                // Where the beam spans less, its end marks take the room:
                // the outermost mark of each side within 30 px of the edge.
                // (The legend's band below the drawing aside.)
                const figure_test::MarksAcross marks = figure_test::marks_across(ops, W, canvas->height() - band);
                for (const std::string& mark : marks.outside) ADD_FAILURE() << where << ": " << mark;
                const double left = marks.left, right = marks.right;
                // (The room by the ends is laid out for the reactions'
                // values at their full size; where one of them takes a
                // smaller size to stand by its own support, all of them do,
                // and the end marks leave that much more of it.)
                const double full = 12.0 * s, edge = 30.0 * s * full / ctx.reaction_size.value_or(full);
                EXPECT_TRUE((hi - lo) / W >= 0.75 || (left <= edge && right >= W - edge))
                    << where << ": the beam from " << lo << " to " << hi << " of " << W << ", its marks from " << left
                    << " to " << right;
            }
            EXPECT_GE(looked, 3) << beam.what << ", " << method;
        }
    }
}

// The chain of lengths under the beam: each label of a length stands
// between the chain's end ticks.  (On the free body, the 4 m span F-D,
// split in two by the resultant W5 at its middle, had "2 × 2.00 m" beyond
// D's end tick.)
TEST(GerberBeamFigures, EachLengthsLabelStandsWithinTheChain) {
    const sch::DocumentPtr doc = solved(gerber_of_five_spans(), "classical_equilibrium");
    ASSERT_TRUE(doc);
    const Palette colours;
    int looked = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        for (const Drawing& d : drawings(*f)) {
            std::vector<const Op*> lengths;
            for (const Op& t : d.ops)
                if (t.kind == "text" && t.text.size() > 2 && t.text.ends_with(" m") &&
                    std::isdigit(static_cast<unsigned char>(t.text[0])))
                    lengths.push_back(&t);
            if (lengths.empty()) continue;
            // (The end ticks: lines of the labels' colour square to the row.)
            double lo = 1e300, hi = -1e300;
            for (const Op& l : d.ops)
                if (l.kind == "line" && l.color == lengths.front()->color && l.pts.size() == 2 &&
                    std::fabs(l.pts[0].x - l.pts[1].x) < 0.01 && std::fabs(l.pts[0].y - l.pts[1].y) > 4.0) {
                    lo = std::min(lo, l.pts[0].x);
                    hi = std::max(hi, l.pts[0].x);
                }
            ASSERT_LT(lo, hi) << d.where;
            for (const Op* t : lengths) {
                ++looked;
                const double middle = (t->box.x0 + t->box.x1) / 2.0;
                EXPECT_TRUE(lo <= middle && middle <= hi)
                    << d.where << ": \"" << t->text << "\" at " << middle << ", the chain from " << lo << " to " << hi;
            }
        }
    }
    EXPECT_GE(looked, 10);
}

// A beam that slopes a little (its joints within 2 % of its length in
// height, drawn flat) is laid out as a level one: each figure of the
// Gerber beams and of two spans whose short span's load is named alone,
// tilted 0.5 % and 1.5 %, as the PDF export lays it out at scale 1 and 2,
// is drawn at its settled size with nothing left out, its legend's band
// counted in its block (not brought back into it, its texts smaller), and
// each distributed load's label stands over its own run, a section cut's
// figure drawn as the level beam's sketch.  Tilted 3 %, they are frames,
// by the view and by the block alike: nothing left out, the drawing less
// its legend's band within the block, the labels over their runs (the
// sections' aside: a frame's section is drawn to scale).  (Tilted 1.5 %,
// the Gerber beams' figures were drawn 30 px taller than their blocks, 60
// at scale 2, by the legend's band "w2 = 10.00 kN/m", and brought back
// into them; their sections were drawn to scale, "w2 = 10.00 kN/m" in full
// over a 2 m piece half its width.)
TEST(GerberBeamFigures, ASlightlySlopingBeamIsDrawnAtItsSettledSize) {
    // (The two spans, indeterminate, by the stiffness method.)
    std::vector<std::pair<Beam, const char*>> beams;
    for (Beam& beam : both_beams()) beams.emplace_back(std::move(beam), "classical_equilibrium");
    beams.push_back({{"two spans with a short one", two_spans_with_a_short_one()}, "direct_stiffness"});
    for (const auto& [slope, flat] : {std::pair{"0.005", true}, std::pair{"0.015", true}, std::pair{"0.03", false}}) {
        for (const auto& [beam, method] : beams) {
            const ms::StructuralModel model = tilted(beam.model, std::stod(slope));
            const sch::DocumentPtr doc = solved(model, method);
            const std::string what = std::string(beam.what) + " tilted " + slope;
            ASSERT_TRUE(doc) << what;
            for (const double s : {1.0, 2.0}) {
                const std::string at = what + " at scale " + std::to_string(static_cast<int>(s));
                const auto [looked, with_legend] = expect_drawn_at_settled_sizes(at, *doc, s, flat);
                EXPECT_GE(looked, 5) << at;
                EXPECT_GE(with_legend, 1) << at;
                const auto [labels, alone] = expect_distributed_labels_over_their_runs(at, *doc, s, flat);
                EXPECT_GE(labels, 5) << at;
                EXPECT_GE(alone, 1) << at;
            }
        }
    }
}

}  // namespace
