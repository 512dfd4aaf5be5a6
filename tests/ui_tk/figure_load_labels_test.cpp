// The labels of the distributed loads as each figure of a worked solution
// draws them, checked by geometry on a recording canvas with the real
// fonts, at the size of the figure's block on a page at the PDF's scale and
// at the Diagrams tab's size: a load's name and value are written on every
// figure that draws the load (its name alone where the value finds no
// room, the legend giving it), beside its own outline (nearer it than any
// other load's), over no arrow, line or other label.
//
// And a document figure leaves no load's label out for room: one with no
// free place by its mark goes out on a leader, from its own arrow (out
// past a distributed load's line where that closes it in).
//
// QV_LOAD_LABELS_PNG=<folder> writes the figures checked, at the PDF's
// scale, to be looked at.
#include "ui_tk/figure_render_detail.hpp"

#include "app/commands.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/structures.hpp"
#include "support/worked_solutions.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/paged_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace ui_tk::figure_render;
using figure_test::FontRecordingCanvas;
using figure_test::Op;
using figure_test::box_to_segment;
using figure_test::to_segment;
namespace ac = app::commands;
namespace ms = model::structure;
namespace sch = solution::schema;
namespace dt = ui_tk::figure_render::detail;
namespace pl = ui_tk::paged_layout;
using test_support::beam_member;
using test_support::kA;
using test_support::kE;
using test_support::kI;
using test_support::linear_load;

const Palette colours;

// A Gerber beam: fixed A (0), roller B (6), a hinge at 8 m (end j of BC),
// joint J (10), roller C (12); 12 kN at 30 degrees below +x at 3 m;
// 4 -> 10 kN/m from 7 to 9 m, given as 4 -> 7 kN/m over the last metre of
// the second member and 7 -> 10 kN/m over the first of the third; a
// 10 kN.m couple at J.
ms::StructuralModel gerber_beam() {
    const double c = std::cos(std::numbers::pi / 6.0), s = std::sin(std::numbers::pi / 6.0);
    return ms::StructuralModel(
        {ms::Node(1, 0, 0), ms::Node(2, 6, 0), ms::Node(3, 8, 0), ms::Node(4, 10, 0), ms::Node(5, 12, 0)},
        {beam_member(1, 1, 2), ms::Member(2, 2, 3, "auto", false, true, kE, kA, kI), beam_member(3, 3, 4),
         beam_member(4, 4, 5)},
        {ms::Support(1, "fixed"), ms::Support(2, "roller"), ms::Support(5, "roller")},
        {ms::NodalLoad(1, 4, 0.0, 0.0, 10.0)},
        {test_support::point_load(1, 1, 3.0, 12.0, c, -s), linear_load(2, 2, 1.0, 2.0, 4.0, 7.0),
         linear_load(3, 3, 0.0, 1.0, 7.0, 10.0)});
}

// A gable frame: pins A (0, 0) and E (12, 2), eaves B (0, 5) and D (12, 5),
// the ridge C (6, 7) hinged; 3 kN/m along +x over the whole of the column
// AB, 8 kN/m down on the rafter CD.
ms::StructuralModel gable_frame() {
    return ms::StructuralModel(
        {ms::Node(1, 0, 0), ms::Node(2, 0, 5), ms::Node(3, 6, 7), ms::Node(4, 12, 5), ms::Node(5, 12, 2)},
        {beam_member(1, 1, 2), ms::Member(2, 2, 3, "auto", false, true, kE, kA, kI), beam_member(3, 3, 4),
         beam_member(4, 4, 5)},
        {ms::Support(1, "pin"), ms::Support(5, "pin")}, {},
        {linear_load(1, 1, 0.0, 5.0, 3.0, 3.0, 1.0, 0.0), test_support::udl(2, 3, std::sqrt(40.0), 8.0)});
}

sch::DocumentPtr solved(const ms::StructuralModel& model, const std::string& method, const std::string& deflection) {
    return test_support::worked_solution(model, method, {.deflection = deflection});
}

struct Drawing {
    std::vector<Op> ops;
    Scene scene;
    View view;
    double s;
    std::string where;
};

// A figure at its page block's size at the PDF's scale 2, and at the
// Diagrams tab's 620 x 330 at scale 1.
std::vector<Drawing> drawings(const sch::Figure& f, const std::string& prefix) {
    const pl::FigureBlock block(std::make_shared<const sch::Figure>(f));
    std::vector<Drawing> out;
    for (const auto& [w, h, s] : {std::tuple{block.w(), block.h(), 2.0}, std::tuple{620, 330, 1.0}}) {
        auto [canvas, band] = dt::render_on(f.scene.value(), w, h, s, f.highlights, [](int cw, int ch) {
            return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
        });
        if (const char* dump = std::getenv("QV_LOAD_LABELS_PNG"); dump != nullptr && *dump != 0 && s == 2.0)
            figure_test::write_figure_png(dump, prefix + f.caption.substr(0, 48), f, w, h, s);
        // (As the figure draws it: a beam's cut figure is a sketch.)
        const int W = static_cast<int>(std::trunc(w * s)), H = static_cast<int>(std::trunc(h * s));
        const Scene scene = as_drawn(read_scene(f.scene.value()), W, H, s);
        const View view(scene, W, H, s);
        std::ostringstream where;
        where << "\"" << f.caption << "\" at " << w << " x " << h << " scale " << s;
        out.push_back({static_cast<const FontRecordingCanvas&>(*canvas).ops, scene, view, s, where.str()});
    }
    return out;
}

// A distributed load's outline as drawn in the load colour: the polyline
// over its arrows' tails (its first `line` segments), and its arrows'
// shafts that start on it.
struct Outline {
    std::vector<std::pair<Pt, Pt>> segs;
    std::size_t line = 0;
    double to(const Box& b) const {
        double best = 1e300;
        for (const auto& [p, q] : segs) best = std::min(best, box_to_segment(b, p, q));
        return best;
    }
    double to_line(Pt c) const {
        double best = 1e300;
        for (std::size_t k = 0; k < line; ++k) best = std::min(best, box_to_segment(Box{c.x, c.y, c.x, c.y}, segs[k].first, segs[k].second));
        return best;
    }
};

std::vector<Outline> outlines_in(const std::vector<Op>& ops, Rgb color) {
    const auto hangs = [&](Pt top) {
        return std::any_of(ops.begin(), ops.end(), [&](const Op& a) {
            return a.kind == "line" && a.color == color && std::hypot(a.pts[0].x - top.x, a.pts[0].y - top.y) < 0.01;
        });
    };
    // (A load's line drawn in runs either side of a section's cut is one
    // outline: a run starts where the one before it ends, where no arrow
    // hangs, as one load's line starts where another's ends at a joint.)
    std::vector<std::vector<Pt>> lines;
    for (const Op& o : ops) {
        if (o.kind != "polyline" || o.color != color || o.pts.size() < 2) continue;
        if (!lines.empty() && std::hypot(lines.back().back().x - o.pts.front().x, lines.back().back().y - o.pts.front().y) < 0.01 &&
            !hangs(o.pts.front()))
            lines.back().insert(lines.back().end(), o.pts.begin() + 1, o.pts.end());
        else
            lines.push_back(o.pts);
    }
    std::vector<Outline> out;
    for (const std::vector<Pt>& pts : lines) {
        Outline ol;
        for (std::size_t k = 0; k + 1 < pts.size(); ++k) ol.segs.push_back({pts[k], pts[k + 1]});
        ol.line = ol.segs.size();
        for (const Op& a : ops)
            if (a.kind == "line" && a.color == color)
                for (const Pt& top : pts)
                    if (std::hypot(a.pts[0].x - top.x, a.pts[0].y - top.y) < 0.01) ol.segs.push_back({a.pts[0], a.pts[1]});
        out.push_back(ol);
    }
    return out;
}

// The gable's lateral load on its column and the Gerber beam's second
// piece of load (which begins where the first ends, at the hinge): on
// every figure that draws them (no dimension chain beside the column on
// most, and room above the beam), each value is written, nearer its own
// outline than the other load's, clear of every load line and arrow and
// of the other labels.
TEST(LoadLabels, ADistributedLoadsValueStandsBesideItsOwnOutline) {
    const struct {
        const char* name;
        ms::StructuralModel model;
        const char* method;
        const char* deflection;
    } cases[] = {
        {"gable frame", gable_frame(), "classical_equilibrium", "unit_load"},
        {"gable frame by stiffness", gable_frame(), "direct_stiffness", "castigliano_deflection"},
        {"Gerber beam", gerber_beam(), "force_method", "double_integration"},
        {"Gerber beam by slope-deflection", gerber_beam(), "slope_deflection", "unit_load"},
    };
    for (const auto& c : cases) {
        const sch::DocumentPtr doc = solved(c.model, c.method, c.deflection);
        ASSERT_TRUE(doc) << c.name;
        int checked = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc))
            for (const Drawing& d : drawings(*f, std::string(c.name) + " ")) {
                const std::vector<Outline> outlines = outlines_in(d.ops, colours.load);
                std::ostringstream out;
                for (const SceneLoad& ld : d.scene.loads) {
                    if (!ld.label || ld.type == "point" || ld.type == "moment" || ld.dashed) continue;
                    // Only the two loads named above.
                    if (ld.label->find("3.00 kN/m") == std::string::npos && ld.label->find("7.00 → 10.00") == std::string::npos)
                        continue;
                    if (outlines.size() < 2) continue;
                    ++checked;
                    // Its own outline: the one whose line over the arrows
                    // stands nearest the middle of its span on its member
                    // (lifted over another load, still nearer than any
                    // other; the end arrow of a load that ends where it
                    // starts stands as near).
                    const Pt mid = d.view.p(dt::at(d.view, d.scene, *ld.member, (*ld.a + *ld.b) / 2.0).point);
                    std::vector<double> to, to_mid;
                    for (const Outline& ol : outlines) to_mid.push_back(ol.to_line(mid));
                    const auto own = std::min_element(to_mid.begin(), to_mid.end()) - to_mid.begin();
                    // Its text on the figure, not the legend's copy: the one
                    // nearest its outline.  (Its name alone, "w2", where
                    // its value finds no room there and the legend gives
                    // it.)
                    const std::string name = ld.label->substr(0, ld.label->find(" = "));
                    const bool in_legend = std::any_of(d.ops.begin(), d.ops.end(), [&](const Op& o) {
                        return o.kind == "text" && o.text == *ld.label;
                    });
                    const Op* text = nullptr;
                    for (const Op& o : d.ops)
                        if (o.kind == "text" && (o.text == *ld.label || (in_legend && o.text == name)) &&
                            (text == nullptr || outlines[static_cast<std::size_t>(own)].to(o.box) <
                                                    outlines[static_cast<std::size_t>(own)].to(text->box)))
                            text = &o;
                    if (text == nullptr || outlines[static_cast<std::size_t>(own)].to(text->box) > 40.0 * d.s) {
                        out << "  \"" << *ld.label << "\" is left out\n";
                        continue;
                    }
                    const Box& b = text->box;
                    // Its middle nearer its own outline than any other's (a box
                    // over the two ends where they meet stands as near both).
                    const Pt c_b{(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0};
                    to.clear();
                    for (const Outline& ol : outlines) to.push_back(ol.to(Box{c_b.x, c_b.y, c_b.x, c_b.y}));
                    for (std::size_t k = 0; k < to.size(); ++k)
                        if (static_cast<std::ptrdiff_t>(k) != own && to[k] < to[static_cast<std::size_t>(own)] + 2.0 * d.s)
                            out << "  \"" << *ld.label << "\" stands as near another load (" << to[k] << " px) as its own (" << to[static_cast<std::size_t>(own)] << " px)\n";
                    for (const Outline& ol : outlines)
                        if (ol.to(b) < 0.5) out << "  \"" << *ld.label << "\" is written over a load's arrows\n";
                    for (const Op& o : d.ops)
                        if (o.kind == "text" && &o != text && figure_test::gap(o.box, b) < 0.5)
                            out << "  \"" << *ld.label << "\" runs onto \"" << o.text << "\"\n";
                }
                EXPECT_EQ(out.str(), "") << c.name << ", " << d.where;
            }
        EXPECT_GT(checked, 0) << c.name;
    }
}

// A beam of two spans and an overhang under uniform loads (13, 15 and
// 13 kN/m), with a point force leaning inside each load's arrows: 25 kN
// at 0.5 m from A, 45 degrees below +x; 40 kN at 2.2 m into the second
// span, 45 degrees below -x; 20 kN at 0.3 m past C, 30 degrees below +x.
ms::StructuralModel leaning_under_uniform() {
    const double c = std::cos(std::numbers::pi / 4.0), c30 = std::cos(std::numbers::pi / 6.0);
    return ms::StructuralModel(
        {ms::Node(1, 0, 0), ms::Node(2, 6, 0), ms::Node(3, 10, 0), ms::Node(4, 11.5, 0)},
        {beam_member(1, 1, 2), beam_member(2, 2, 3), beam_member(3, 3, 4)},
        {ms::Support(1, "pin"), ms::Support(2, "roller"), ms::Support(3, "roller")}, {},
        {test_support::udl(1, 1, 6.0, 13.0), test_support::udl(2, 2, 4.0, 15.0), test_support::udl(3, 3, 1.5, 13.0),
         test_support::point_load(4, 1, 0.5, 25.0, c, -c), test_support::point_load(5, 2, 2.2, 40.0, -c, -c),
         test_support::point_load(6, 3, 0.3, 20.0, c30, -0.5)});
}

// A simple span under a uniform load with a force leaning into its arrows
// at mid-span: 7.87 kN at 45 degrees below +x, 1.64 kN/m.
ms::StructuralModel leaning_at_mid_span() {
    const double c = std::cos(std::numbers::pi / 4.0);
    return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 7, 0)}, {beam_member(1, 1, 2)},
                               {ms::Support(1, "pin"), ms::Support(2, "roller")}, {},
                               {test_support::udl(1, 1, 7.0, 1.64), test_support::point_load(2, 1, 3.85, 7.87, c, -c)});
}

// A frame with a truss strut: a column fixed at A (0, 0) through G (0, 1.5)
// to B (0, 4), a beam B - E (3, 4) - C (5, 4), a strut from G to E; 8 kN/m
// down on both pieces of the beam, 10 kN down at its tip C.
ms::StructuralModel frame_with_a_truss_strut() {
    return ms::StructuralModel(
        {ms::Node(1, 0, 0), ms::Node(2, 0, 1.5), ms::Node(3, 0, 4), ms::Node(4, 3, 4), ms::Node(5, 5, 4)},
        {beam_member(1, 1, 2), beam_member(2, 2, 3), beam_member(3, 3, 4), beam_member(4, 4, 5),
         ms::Member(5, 2, 4, "truss", false, false, kE, kA, std::nullopt)},
        {ms::Support(1, "fixed")}, {ms::NodalLoad(1, 5, 0, -10)},
        {test_support::udl(1, 3, 3.0, 8.0), test_support::udl(2, 4, 2.0, 8.0)});
}

// On every figure that draws them, each distributed load's label (its
// name and value, or its name alone) stands on its arrows' side of its
// member, its middle over the load's own run.  (On the frame with the
// strut, "w2" stood under the beam, opposite its arrows, where the line
// over them had room.)
TEST(LoadLabels, ADistributedLoadsLabelStandsOnItsArrowsSideOverItsOwnRun) {
    const struct {
        const char* name;
        ms::StructuralModel model;
        const char* method;
    } cases[] = {
        {"frame with a truss strut by stiffness", frame_with_a_truss_strut(), "direct_stiffness"},
        {"frame with a truss strut by forces", frame_with_a_truss_strut(), "force_method"},
    };
    for (const auto& c : cases) {
        const sch::DocumentPtr doc = solved(c.model, c.method, "unit_load");
        ASSERT_TRUE(doc) << c.name;
        int checked = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc))
            for (const Drawing& d : drawings(*f, std::string(c.name) + " ")) {
                std::ostringstream out;
                for (const SceneLoad& ld : d.scene.loads) {
                    if (!ld.label || !ld.member || !ld.a || !ld.b || !ld.dx || !ld.dy || ld.type == "point" ||
                        ld.type == "moment")
                        continue;
                    const std::string name = ld.label->substr(0, ld.label->find(" = "));
                    // (Its text by its mark, not the legend's, which stands
                    // by its top left corner.)
                    const auto text = std::find_if(d.ops.begin(), d.ops.end(), [&](const Op& o) {
                        return o.kind == "text" && o.anchor == "mm" && (o.text == *ld.label || o.text == name);
                    });
                    if (text == d.ops.end()) continue;
                    ++checked;
                    const Pt a = d.view.p(dt::at(d.view, d.scene, *ld.member, *ld.a).point);
                    const Pt e = d.view.p(dt::at(d.view, d.scene, *ld.member, *ld.b).point);
                    const Pt c_b{(text->box.x0 + text->box.x1) / 2.0, (text->box.y0 + text->box.y1) / 2.0};
                    // The way the load acts on the page, and along its run.
                    const Pt way{*ld.dx, -*ld.dy};
                    const double run = std::hypot(e.x - a.x, e.y - a.y);
                    const Pt along{(e.x - a.x) / run, (e.y - a.y) / run};
                    const double ahead = (c_b.x - a.x) * way.x + (c_b.y - a.y) * way.y;
                    const double at = (c_b.x - a.x) * along.x + (c_b.y - a.y) * along.y;
                    if (ahead >= 0.0)
                        out << "  \"" << text->text << "\" stands on the far side of its member from its arrows\n";
                    if (at < 0.0 || at > run)
                        out << "  \"" << text->text << "\" stands " << at << " px along its load's run of " << run
                            << " px\n";
                }
                EXPECT_EQ(out.str(), "") << c.name << ", " << d.where;
            }
        EXPECT_GT(checked, 4) << c.name;
    }
}

// Every figure of the solution as the PDF draws it gives every load's
// label: none is left out for room.
TEST(LoadLabels, ADocumentFigureGivesEveryLoadsLabelOnALeaderWhereItHasNoRoom) {
    const struct {
        const char* name;
        ms::StructuralModel model;
        const char* method;
        const char* deflection;
    } cases[] = {
        {"leaning forces under uniform loads", leaning_under_uniform(), "three_moment", "moment_area"},
        {"leaning forces under uniform loads by stiffness", leaning_under_uniform(), "direct_stiffness",
         "conjugate_beam"},
        {"a leaning force at mid-span", leaning_at_mid_span(), "classical_equilibrium", "double_integration"},
    };
    for (const auto& c : cases) {
        const sch::DocumentPtr doc = solved(c.model, c.method, c.deflection);
        ASSERT_TRUE(doc) << c.name;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
            RenderContext last;
            auto [canvas, band] = dt::render_on(
                f->scene.value(), block.w(), block.h(), 2.0, f->highlights,
                [](int cw, int ch) { return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch)); }, &last,
                RenderOptions{.document = true});
            if (const char* dump = std::getenv("QV_LOAD_LABELS_PNG"); dump != nullptr && *dump != 0) {
                std::string name = std::string(c.name) + " " + f->caption.substr(0, 48);
                for (char& ch : name)
                    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                const std::string png = platform::gfx::png_bytes(render(f->scene.value(), block.w(), block.h(), 2.0,
                                                                        f->highlights, RenderOptions{.document = true}));
                if (std::FILE* fp = std::fopen((std::string(dump) + "/" + name + ".png").c_str(), "wb"); fp != nullptr) {
                    std::fwrite(png.data(), 1, png.size(), fp);
                    std::fclose(fp);
                }
            }
            EXPECT_EQ(last.load_labels_left_out, 0) << c.name << ": \"" << f->caption << "\"";
            for (const Op& o : static_cast<const FontRecordingCanvas&>(*canvas).ops)
                EXPECT_EQ(o.text.find("left out for room"), std::string::npos)
                    << c.name << ": \"" << f->caption << "\" says \"" << o.text << "\"";
        }
    }
}

}  // namespace
