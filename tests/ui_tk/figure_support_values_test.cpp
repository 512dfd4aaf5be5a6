// A beam's moment at a roller, whose ordinate is short: where the value has
// no room beside its band it goes on a leader that leaves the roller's
// glyph across one edge of the triangle its ordinate ends in, clear of
// the wheels, the ground line and its hatching, and its text stands on
// its own span's side over no mark.  Checked on the recorded drawing
// (the real fonts) at the page's size and the viewer's, at scales 1
// and 2.
//
// QV_SUPPORT_VALUES_PNG=<folder> writes the moment diagrams there at the
// page's size and scale 2, to be looked at.
#include "ui_tk/figure_render_detail.hpp"

#include "app/commands.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/structures.hpp"
#include "support/worked_solutions.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/paged_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace ui_tk::figure_render;
using figure_test::FontRecordingCanvas;
using figure_test::Op;
namespace ac = app::commands;
namespace ms = model::structure;
namespace sch = solution::schema;
namespace dt = ui_tk::figure_render::detail;
namespace pl = ui_tk::paged_layout;

ms::Member bar(int id, int i, int j) { return ms::Member(id, i, j, "auto", false, false, 200e6, 0.01, 80e-6); }

// Tip D at x = 0, pin A at 2 m, rollers B at 7 m and C at 13 m; 20 kN at
// 60 degrees below the horizontal (pointing left) 0.5 m from D, a
// 24 kN·m clockwise couple 2 m into AB, 16 kN·m counter-clockwise at B
// and 0 -> 12 kN/m over BC.  By statics M_A = -20 sin 60° · 1.5 =
// -25.98 kN·m; the couple lifts the moment by 24 to -1.97 at 4 m; by a
// separate stiffness solve (exact cubic elements) M_B = -1.950 kN·m on
// AB's side and -17.950 on BC's (the joint's couple takes 16).  The
// ordinate of -1.95 ends inside B's roller glyph, and the strip between
// the couple's jump and B holds -1.97.
ms::StructuralModel overhang_beam() {
    const double c = std::cos(std::numbers::pi / 3.0), sn = std::sin(std::numbers::pi / 3.0);
    return ms::StructuralModel(
        {ms::Node(1, 0.0, 0.0), ms::Node(2, 2.0, 0.0), ms::Node(3, 7.0, 0.0), ms::Node(4, 13.0, 0.0)},
        {bar(1, 1, 2), bar(2, 2, 3), bar(3, 3, 4)},
        {ms::Support(2, "pin"), ms::Support(3, "roller"), ms::Support(4, "roller")},
        {ms::NodalLoad(1, 3, 0.0, 0.0, 16.0)},
        {test_support::point_load(1, 1, 0.5, 20.0, -c, -sn), test_support::couple_load(2, 2, 2.0, -24.0),
         test_support::linear_load(3, 3, 0.0, 6.0, 0.0, 12.0)});
}

// Fixed A at x = 0, rollers B at 5 m and C at 9 m, a 2 m overhang to D;
// an 18 kN·m counter-clockwise couple at 2 m, 0 -> 9 kN/m over BC, 6 kN
// down at 10 m and 8 kN at -150 degrees at D; E·I = 20,000 kN·m².  The
// overhang gives M_C = -(6 · 1 + 8 sin 30° · 2) = -14 kN·m.  Slope
// deflection (theta_A = 0): FEM_AB = -2.16, FEM_BA = -5.76 for the couple
// (M0 b(2a - b)/L² and M0 a(2b - a)/L² with a = 2, b = 3, L = 5),
// FEM_BC = -9 · 4² / 30 = -4.80, FEM_CB = 9 · 4² / 20 = 7.20; joint B:
// (-5.76 + 16000 θB) + (-4.80 + 20000 θB + 10000 θC) = 0, joint C:
// 7.20 + 10000 θB + 20000 θC = 14, so θB = 2.3097e-4, θC = 2.2452e-4
// and M_BA = -2.06 kN·m (clockwise-positive end moment): a sagging
// 2.06 kN·m at B, drawn above the beam.
ms::StructuralModel fixed_roller_beam() {
    const double EI = 20000.0, E = 200e6, I = EI / E;
    const double a = -150.0 * std::numbers::pi / 180.0;
    return ms::StructuralModel(
        {ms::Node(1, 0, 0), ms::Node(2, 5, 0), ms::Node(3, 9, 0), ms::Node(4, 11, 0)},
        {test_support::beam_member(1, 1, 2, E, 0.01, I), test_support::beam_member(2, 2, 3, E, 0.01, I),
         test_support::beam_member(3, 3, 4, E, 0.01, I)},
        {ms::Support(1, "fixed"), ms::Support(2, "roller"), ms::Support(3, "roller")},
        {ms::NodalLoad(1, 4, 8.0 * std::cos(a), 8.0 * std::sin(a), 0.0)},
        {test_support::couple_load(1, 1, 2.0, 18.0), test_support::linear_load(2, 2, 0.0, 4.0, 0.0, 9.0),
         test_support::point_load(3, 3, 1.0, 6.0)});
}

bool same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

Pt centre(const Box& b) { return {(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0}; }

bool cross(Pt a, Pt b, Pt c, Pt d) {
    const auto side = [](Pt p, Pt q, Pt r) { return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x); };
    const double d1 = side(c, d, a), d2 = side(c, d, b), d3 = side(a, b, c), d4 = side(a, b, d);
    return ((d1 > 0.0 && d2 < 0.0) || (d1 < 0.0 && d2 > 0.0)) && ((d3 > 0.0 && d4 < 0.0) || (d3 < 0.0 && d4 > 0.0));
}

bool meets(const Box& b, Pt p, Pt q) {
    for (int k = 0; k <= 200; ++k) {
        const Pt c{p.x + (q.x - p.x) * k / 200.0, p.y + (q.y - p.y) * k / 200.0};
        if (c.x >= b.x0 && c.x <= b.x1 && c.y >= b.y0 && c.y <= b.y1) return true;
    }
    return false;
}

// The strokes of the support glyph at J as drawn: ink within 35 px
// (times s) of the joint, but the member lines through it and the
// joint's dot.  An ellipse (a wheel) as its box's edges.
std::vector<std::pair<Pt, Pt>> glyph_strokes(const std::vector<Op>& ops, Pt J, double s) {
    const Palette pal;
    std::vector<std::pair<Pt, Pt>> out;
    for (const Op& o : ops) {
        std::vector<std::pair<Pt, Pt>> segs;
        if (o.kind == "ellipse" && o.outline && same(*o.outline, pal.ink)) {
            if (std::hypot(centre(o.box).x - J.x, centre(o.box).y - J.y) < 1.0) continue;
            const Box& b = o.box;
            const Pt c[4] = {{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}};
            for (int k = 0; k < 4; ++k) segs.push_back({c[k], c[(k + 1) % 4]});
        } else if ((o.kind == "line" || o.kind == "polyline" || o.kind == "polygon") &&
                   (same(o.color, pal.ink) || (o.outline && same(*o.outline, pal.ink)))) {
            for (std::size_t k = 0; k + 1 < o.pts.size(); ++k) segs.push_back({o.pts[k], o.pts[k + 1]});
            if (o.kind == "polygon" && o.pts.size() > 2) segs.push_back({o.pts.back(), o.pts.front()});
        }
        for (const auto& seg : segs) {
            const auto& p = seg.first;
            const auto& q = seg.second;
            if (std::hypot(p.x - J.x, p.y - J.y) > 35.0 * s || std::hypot(q.x - J.x, q.y - J.y) > 35.0 * s) continue;
            // (The beam's own line, level through the joint.)
            if (std::fabs(p.y - J.y) < 3.0 * s && std::fabs(q.y - J.y) < 3.0 * s) continue;
            if (std::none_of(out.begin(), out.end(), [&](const auto& e) {
                    return std::hypot(e.first.x - p.x, e.first.y - p.y) + std::hypot(e.second.x - q.x, e.second.y - q.y) < 0.02;
                }))
                out.push_back({p, q});
        }
    }
    return out;
}

// How a leader p-q out of a support's glyph runs into it: it crosses one
// stroke at most (its way out), and passes the others but those meeting
// that edge by a pixel and a half (times s) at least.
std::string leader_faults(const Op& leader, const std::vector<std::pair<Pt, Pt>>& glyph, double s,
                          const std::string& at, const std::string& joint) {
    std::ostringstream out;
    const Pt p = leader.pts[0], q = leader.pts[1];
    int crossed = 0;
    std::optional<std::pair<Pt, Pt>> way_out;
    for (const auto& e : glyph)
        if (cross(p, q, e.first, e.second)) ++crossed, way_out = e;
    if (crossed > 1) out << at << "its leader crosses " << crossed << " strokes of " << joint << "'s glyph\n";
    // Past its way out, clear of the strokes but those meeting that edge.
    for (const auto& [e0, e1] : glyph) {
        if (way_out) {
            const auto at_end = [&](Pt u) {
                return std::hypot(u.x - way_out->first.x, u.y - way_out->first.y) < 0.01 ||
                       std::hypot(u.x - way_out->second.x, u.y - way_out->second.y) < 0.01;
            };
            if (at_end(e0) || at_end(e1)) continue;
        }
        const double gap = std::min({figure_test::to_segment(e0, p, q), figure_test::to_segment(e1, p, q)});
        if (!cross(p, q, e0, e1) && gap < 1.5 * s - 0.01 && figure_test::to_segment(p, e0, e1) > 1.5 * s)
            out << at << "its leader passes " << gap << " px from a stroke of " << joint << "'s glyph\n";
    }
    return out.str();
}

struct Case {
    const char* name;
    ms::StructuralModel model;
    const char* method;
    const char* text;   // the moment at B as printed
    double hand;        // and by hand, kN·m
};

// The moment at B is drawn wherever the figure is drawn: beside its own
// ordinate (or on a leader from its end), on AB's side of B and on the
// side its ordinate goes to, its white box over no glyph stroke and no
// other value; a leader out of the glyph crosses one stroke at most (the
// triangle's edge, its way out) and passes the others by a pixel and a
// half at least.
TEST(SupportValues, TheMomentAtARollerIsDrawnBesideItsOrdinate) {
    const std::vector<Case> cases{
        {"overhang beam", overhang_beam(), "moment_distribution", "\u22121.95", -1.950},
        {"fixed and roller beam", fixed_roller_beam(), "slope_deflection", "2.06", 2.0645}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto doc = test_support::worked_solution(c.model, c.method);
        ASSERT_TRUE(doc);
        std::ostringstream out;
        int moment = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            const Scene scene = read_scene(f->scene.value());
            if (!scene.diagram || scene.diagram->quantity != "M") continue;
            ++moment;
            const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
            if (const char* folder = std::getenv("QV_SUPPORT_VALUES_PNG"); folder != nullptr && *folder != 0)
                figure_test::write_figure_png(folder, std::string(c.name) + " page", *f, block.w(), block.h(), 2.0);
            for (const auto& [w, h] : {std::pair{block.w(), block.h()}, std::pair{620, 330}})
                for (double s : {1.0, 2.0}) {
                    RenderContext last;
                    auto [canvas, band] = dt::render_on(
                        f->scene.value(), w, h, s, f->highlights,
                        [](int cw, int ch) { return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch)); }, &last);
                    const auto& ops = static_cast<const FontRecordingCanvas&>(*canvas).ops;
                    const View view(scene, static_cast<int>(std::trunc(w * s)), static_cast<int>(std::trunc(h * s)), s);
                    const Pt A = view.p(view.at_node("A")), B = view.p(view.at_node("B"));
                    std::ostringstream at;
                    at << "  " << w << " x " << h << " scale " << s << ": ";
                    const DiagramLabelRecord* r = nullptr;
                    for (const DiagramLabelRecord& l : last.diagram_layout)
                        if (l.text == c.text && std::fabs(l.source_x - B.x) < 0.5) r = &l;
                    if (r == nullptr) {
                        out << at.str() << "no value \"" << c.text << "\" at B\n";
                        continue;
                    }
                    if (std::fabs(r->value - c.hand) > 0.005) out << at.str() << "M_B = " << r->value << "\n";
                    if (r->left_out) {
                        out << at.str() << "\"" << c.text << "\" left out\n";
                        continue;
                    }
                    // Its text and white box as drawn.
                    std::optional<Box> bg;
                    for (std::size_t k = 1; k < ops.size(); ++k)
                        if (ops[k].kind == "text" && ops[k].text == c.text && ops[k - 1].kind == "rectangle" &&
                            std::hypot(centre(ops[k].box).x - r->x, centre(ops[k].box).y - r->y) < 3.0 * s)
                            bg = ops[k - 1].box;
                    if (!bg) {
                        out << at.str() << "\"" << c.text << "\" not drawn where its layout puts it\n";
                        continue;
                    }
                    const Pt src{r->source_x, r->source_y};
                    // Over AB's length (give or take its half and 8 px), on
                    // its ordinate's side of the beam.
                    const double half = (bg->x1 - bg->x0) / 2.0;
                    if (centre(*bg).x < A.x - half - 8.0 * s || centre(*bg).x > B.x + half + 8.0 * s)
                        out << at.str() << "\"" << c.text << "\" beyond AB\n";
                    if ((centre(*bg).y - B.y) * (src.y - B.y) <= 0.0)
                        out << at.str() << "\"" << c.text << "\" on the other side of the beam\n";
                    // The leader drawn from the ordinate's end, if any.
                    const Op* leader = nullptr;
                    for (const Op& o : ops)
                        if (o.kind == "line" && o.pts.size() == 2 && same(o.color, r->color) &&
                            std::hypot(o.pts[0].x - src.x, o.pts[0].y - src.y) < 1.0)
                            leader = &o;
                    const double off = figure_test::distance(*bg, src);
                    if (off > (leader != nullptr ? 80.0 : 30.0) * s)
                        out << at.str() << "\"" << c.text << "\" " << off << " px from its ordinate\n";
                    if (leader != nullptr && figure_test::distance(*bg, leader->pts[1]) > 1.5)
                        out << at.str() << "its leader does not reach \"" << c.text << "\"\n";
                    const std::vector<std::pair<Pt, Pt>> glyph = glyph_strokes(ops, B, s);
                    if (glyph.size() < 6) out << at.str() << "B's roller has " << glyph.size() << " strokes\n";
                    for (const auto& [p, q] : glyph)
                        if (meets(*bg, p, q)) {
                            out << at.str() << "\"" << c.text << "\" over B's glyph\n";
                            break;
                        }
                    if (leader != nullptr) out << leader_faults(*leader, glyph, s, at.str(), "B");
                    // Over no other value.
                    for (const DiagramLabelRecord& o : last.diagram_layout) {
                        if (&o == r || o.left_out) continue;
                        for (std::size_t k = 1; k < ops.size(); ++k)
                            if (ops[k].kind == "text" && ops[k].text == o.text && ops[k - 1].kind == "rectangle" &&
                                std::hypot(centre(ops[k].box).x - o.x, centre(ops[k].box).y - o.y) < 3.0 * s) {
                                const Box& ob = ops[k - 1].box;
                                if (ob.x0 < bg->x1 && bg->x0 < ob.x1 && ob.y0 < bg->y1 && bg->y0 < ob.y1)
                                    out << at.str() << "\"" << c.text << "\" over \"" << o.text << "\"\n";
                            }
                    }
                }
        }
        EXPECT_EQ(moment, 1);
        EXPECT_EQ(out.str(), "");
    }
}

// A three-span beam in kip, pin A (0), a hinge E at 2.1 m, rollers B (7 m),
// C (9.5 m) and D (14 m) at its end, loads of every kind on AB and a
// falling load and a leaning force on CD: just before D the shear is
// small beside the span's largest (its ordinate ends inside D's roller)
// and the values of CD crowd the room beside it.  On the shear-force
// diagram, at the page's size on the viewer's pages at 50 % and at the
// PDF's scale and at the Diagrams tab's size, each value whose ordinate
// ends in D's glyph is drawn on a leader leaving the glyph across one
// edge and passing its wheels and ground line clear, or is left out (as
// the figure's note says), never led over the roller.
TEST(SupportValues, TheShearAtAnEndRollerIsLedClearOfItsWheels) {
    const double r = std::sqrt(0.5);
    const ms::StructuralModel model(
        {ms::Node(1, 0.0, 0.0), ms::Node(2, 2.1, 0.0), ms::Node(3, 7.0, 0.0), ms::Node(4, 9.5, 0.0),
         ms::Node(5, 14.0, 0.0)},
        {ms::Member(1, 1, 2, "auto", false, true, 200e6, 0.01, 80e-6), bar(2, 2, 3), bar(3, 3, 4), bar(4, 4, 5)},
        {ms::Support(1, "pin"), ms::Support(3, "roller"), ms::Support(4, "roller"), ms::Support(5, "roller")},
        {ms::NodalLoad(1, 2, 0.0, -20.0, 0.0), ms::NodalLoad(2, 4, 9.0, -12.0, 0.0), ms::NodalLoad(3, 4, 0.0, 0.0, -15.0)},
        {test_support::linear_load(1, 1, 0.84, 1.89, 16.0, 20.0), test_support::linear_load(2, 2, 0.0, 4.9, 21.0, 14.0),
         test_support::point_load(3, 2, 2.695, 55.0), test_support::couple_load(4, 2, 1.47, -15.0),
         test_support::linear_load(5, 3, 0.75, 2.5, 15.0, 11.0), test_support::linear_load(6, 4, 0.0, 4.5, 7.0, 0.0),
         test_support::point_load(7, 4, 1.35, 10.0, -r, -r)});
    const figure_test::UnitSystemScope us(true);
    const auto doc = test_support::worked_solution(model, "force_method");
    ASSERT_TRUE(doc);
    std::ostringstream out;
    int shear = 0, at_d = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        const Scene scene = read_scene(f->scene.value());
        if (!scene.diagram || scene.diagram->quantity != "V") continue;
        ++shear;
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        if (const char* folder = std::getenv("QV_SUPPORT_VALUES_PNG"); folder != nullptr && *folder != 0)
            figure_test::write_figure_png(folder, "end roller shear page", *f, block.w(), block.h(), 2.0);
        for (const auto& [w, h, s] : {std::tuple{block.w(), block.h(), 0.75}, std::tuple{block.w(), block.h(), 2.0},
                                      std::tuple{620, 330, 1.0}}) {
            RenderContext last;
            auto [canvas, band] = dt::render_on(
                f->scene.value(), w, h, s, f->highlights,
                [](int cw, int ch) { return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch)); }, &last);
            const auto& ops = static_cast<const FontRecordingCanvas&>(*canvas).ops;
            const View view(scene, static_cast<int>(std::trunc(w * s)), static_cast<int>(std::trunc(h * s)), s);
            const Pt D = view.p(view.at_node("D"));
            std::ostringstream at;
            at << "  " << w << " x " << h << " scale " << s << ": ";
            const std::vector<std::pair<Pt, Pt>> glyph = glyph_strokes(ops, D, s);
            if (glyph.size() < 6) out << at.str() << "D's roller has " << glyph.size() << " strokes\n";
            for (const DiagramLabelRecord& l : last.diagram_layout) {
                const Pt src{l.source_x, l.source_y};
                if (std::hypot(src.x - D.x, src.y - D.y) >= 12.0 * s) continue;
                ++at_d;
                if (l.left_out) continue;
                for (const Op& o : ops)
                    if (o.kind == "line" && o.pts.size() == 2 && same(o.color, l.color) &&
                        std::hypot(o.pts[0].x - src.x, o.pts[0].y - src.y) < 1.0)
                        out << leader_faults(o, glyph, s, at.str() + "\"" + l.text + "\": ", "D");
            }
        }
    }
    EXPECT_EQ(shear, 1);
    EXPECT_GT(at_d, 0);
    EXPECT_EQ(out.str(), "");
}

}  // namespace
