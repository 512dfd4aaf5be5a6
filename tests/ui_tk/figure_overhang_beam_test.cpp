// A beam with an overhang at the left, a pin inside it and rollers beyond,
// with a couple at a roller where a load rising from zero starts: on each
// figure of its worked solution
//   - the free body's level reaction at the pin, where the beam takes both
//     sides of the joint, has an end on the joint's vertical, runs under
//     the support's base and is named beside its own arrow;
//   - the couple's arc at the roller keeps clear of the distributed load's
//     outline and of the roller's glyph, and still turns its own way;
//   - the couple's value stands by its own arc, on no mark, wherever a
//     free place is left there (not in the legend).
// Checked by geometry on a recording canvas with the real fonts, at the
// viewer's size and at the PDF's.
//
// QV_OVERHANG_PNG=<folder> writes the figures checked there, at the PDF's
// scale, to be looked at.
#include "support/structures.hpp"
#include "ui_tk/figure_render_detail.hpp"

#include "app/commands.hpp"
#include "core/numtext.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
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
using test_support::couple_load;
using test_support::linear_load;
using test_support::point_load;
using test_support::steel;

constexpr double PI = std::numbers::pi;
const Palette colours;

// Free tip D, pin A `overhang` m from it, rollers B and C 5 and 6 m on;
// 20 kN at 60 degrees below the horizontal, pointing left, 0.5 m from D
// (inside the overhang however short); a 24 kN·m clockwise couple 2 m
// into AB; 16 kN·m counter-clockwise at joint B; 0 -> 12 kN/m over BC.
ms::StructuralModel overhang_beam(double overhang) {
    const double a = overhang;
    const std::vector<ms::Node> nodes{{1, 0.0, 0.0}, {2, a, 0.0}, {3, a + 5.0, 0.0}, {4, a + 11.0, 0.0}};
    const std::vector<ms::Member> members{steel(1, 1, 2), steel(2, 2, 3), steel(3, 3, 4)};
    const std::vector<ms::Support> supports{ms::Support(2, "pin"), ms::Support(3, "roller"), ms::Support(4, "roller")};
    const double c = std::cos(PI / 3.0), s = std::sin(PI / 3.0);
    const std::vector<ms::MemberLoad> loads{point_load(1, 1, std::min(0.5, a / 2.0), 20.0, -c, -s),
                                            couple_load(2, 2, 2.0, -24.0), linear_load(3, 3, 0.0, 6.0, 0.0, 12.0)};
    const std::vector<ms::NodalLoad> nodal{ms::NodalLoad(1, 3, 0.0, 0.0, 16.0)};
    return ms::StructuralModel(nodes, members, supports, nodal, loads);
}

sch::DocumentPtr solved(const ms::StructuralModel& model) {
    std::string why;
    return test_support::worked_solution(model, "moment_distribution", {.why = &why});
}

// One figure as drawn at one size.
struct Drawn {
    std::string caption;
    bool free_body = false;
    double s = 1.0;
    std::vector<Op> ops;
    std::string where() const {
        return "\"" + caption + "\" at scale " + core::num::general(s, 3);
    }
};

void write_png(const sch::Figure& f, int index, int w, int h) {
    const char* folder = std::getenv("QV_OVERHANG_PNG");
    if (folder == nullptr || *folder == 0) return;
    const std::string png = platform::gfx::png_bytes(render(f.scene.value(), w, h, 2.0, f.highlights));
    const std::string file = std::string(folder) + "/overhang_" + std::to_string(index) + "_" + std::to_string(w) + ".png";
    if (std::FILE* fp = std::fopen(file.c_str(), "wb")) {
        std::fwrite(png.data(), 1, png.size(), fp);
        std::fclose(fp);
    }
}

// Every figure of the beam's worked solution, at the viewer's size and at
// its block's on a page at the PDF's scale.
std::vector<Drawn> figures(double overhang) {
    std::vector<Drawn> out;
    const sch::DocumentPtr doc = solved(overhang_beam(overhang));
    if (!doc) return out;
    int index = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        ++index;
        const Scene scene = read_scene(f->scene.value());
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        write_png(*f, index, block.w(), block.h());
        for (const auto& [w, h, s] : {std::tuple{620, 330, 1.0}, std::tuple{block.w(), block.h(), 2.0}}) {
            auto [canvas, band] = dt::render_on(f->scene.value(), w, h, s, f->highlights, [](int cw, int ch) {
                return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
            });
            out.push_back({f->caption, scene.free_body, s, static_cast<const FontRecordingCanvas&>(*canvas).ops});
        }
    }
    return out;
}

bool same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// The joints' discs from left to right: D, A, B, C.
std::vector<Pt> joints(const Drawn& d) {
    std::vector<Pt> out;
    for (const Op& o : d.ops)
        if (o.kind == "ellipse" && o.fill && !o.outline)
            out.push_back({(o.box.x0 + o.box.x1) / 2.0, (o.box.y0 + o.box.y1) / 2.0});
    std::sort(out.begin(), out.end(), [](Pt a, Pt b) { return a.x < b.x; });
    return out;
}

double seg_dist(Pt c, Pt a, Pt b) {
    const double dx = b.x - a.x, dy = b.y - a.y, L2 = dx * dx + dy * dy;
    const double t = L2 > 0.0 ? std::clamp(((c.x - a.x) * dx + (c.y - a.y) * dy) / L2, 0.0, 1.0) : 0.0;
    return std::hypot(c.x - a.x - t * dx, c.y - a.y - t * dy);
}

double box_to_point(const Box& b, Pt p) {
    return std::hypot(std::max({b.x0 - p.x, 0.0, p.x - b.x1}), std::max({b.y0 - p.y, 0.0, p.y - b.y1}));
}

// How far a box lies from a segment (0 where they meet), to a tenth of a
// pixel.
double box_to_segment(const Box& b, Pt p, Pt q) {
    const double len = std::hypot(q.x - p.x, q.y - p.y);
    const int n = std::max(1, static_cast<int>(len * 10.0));
    double best = 1e300;
    for (int k = 0; k <= n; ++k) {
        const Pt e{p.x + (q.x - p.x) * k / n, p.y + (q.y - p.y) * k / n};
        best = std::min(best, box_to_point(b, e));
    }
    return best;
}

// The points along an arc op, a degree apart.
std::vector<Pt> arc_points(const Op& o) {
    const Pt c{(o.box.x0 + o.box.x1) / 2.0, (o.box.y0 + o.box.y1) / 2.0};
    const double r = (o.box.x1 - o.box.x0) / 2.0;
    std::vector<Pt> out;
    for (double a = o.start; a <= o.end + 1e-9; a += 1.0)
        out.push_back({c.x + r * std::cos(a * PI / 180.0), c.y + r * std::sin(a * PI / 180.0)});
    return out;
}

Pt centre(const Op& o) { return {(o.box.x0 + o.box.x1) / 2.0, (o.box.y0 + o.box.y1) / 2.0}; }

// The segments an op draws (a polygon's edges, an ellipse's box edges).
std::vector<std::pair<Pt, Pt>> segments(const Op& o) {
    std::vector<std::pair<Pt, Pt>> out;
    if (o.kind == "line" || o.kind == "polyline")
        for (std::size_t k = 0; k + 1 < o.pts.size(); ++k) out.push_back({o.pts[k], o.pts[k + 1]});
    if (o.kind == "polygon" && o.alpha >= 1.0)
        for (std::size_t k = 0; k < o.pts.size(); ++k) out.push_back({o.pts[k], o.pts[(k + 1) % o.pts.size()]});
    if (o.kind == "ellipse") {
        const Box& b = o.box;
        const Pt p[] = {{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}};
        for (int k = 0; k < 4; ++k) out.push_back({p[k], p[(k + 1) % 4]});
    }
    return out;
}

// ---------------------------------------------------------------------------
// The free body's level reaction at the pin

// With a 2 m overhang the arrow has room under it and pushes on A from
// the left; with 0.6 m it has none and pulls from the right.  Either way
// an end lies on A's vertical, the shaft runs under the pin's base
// (its hatching reaches 18 px below the joint), and "Ax" is nearer its own
// arrow than any other reaction's arrow or any couple's arc, and meets no
// line.
TEST(OverhangBeam, TheFreeBodysLevelReactionEndsAtItsJointAndIsNamedBesideIt) {
    struct Case {
        double overhang;
        double side;  // where the arrow lies from A: -1 left, +1 right
    };
    for (const Case& c : {Case{2.0, -1.0}, Case{0.6, 1.0}}) {
        int checked = 0;
        for (const Drawn& d : figures(c.overhang)) {
            if (!d.free_body) continue;
            ++checked;
            const std::string at = "overhang " + core::num::general(c.overhang, 3) + " m, " + d.where();
            const std::vector<Pt> js = joints(d);
            ASSERT_EQ(js.size(), 4u) << at;
            const Pt A = js[1];
            std::optional<std::pair<Pt, Pt>> ax;
            std::vector<std::pair<Pt, Pt>> others;
            for (const Op& o : d.ops)
                if (o.kind == "line" && same(o.color, colours.react)) {
                    const bool level = std::fabs(o.pts[0].y - o.pts[1].y) < 0.5;
                    (level ? ax = std::pair{o.pts[0], o.pts[1]} : (others.push_back({o.pts[0], o.pts[1]}), ax));
                }
            ASSERT_TRUE(ax) << at;
            const auto [p, q] = *ax;
            const double near_x = std::fabs(p.x - A.x) < std::fabs(q.x - A.x) ? p.x : q.x;
            const double far_x = near_x == p.x ? q.x : p.x;
            EXPECT_NEAR(near_x, A.x, 1.0) << at << ": the arrow's near end lies off A's vertical";
            EXPECT_GT((far_x - A.x) * c.side, 30.0 * d.s) << at;
            EXPECT_GT(p.y - A.y, 18.0 * d.s) << at << ": the shaft runs through the pin's glyph";
            EXPECT_LT(p.y - A.y, 28.0 * d.s) << at << ": the shaft lies below the vertical reaction's head";
            const Op* name = nullptr;
            for (const Op& o : d.ops)
                if (o.kind == "text" && o.text.rfind("Ax", 0) == 0) name = &o;
            ASSERT_NE(name, nullptr) << at;
            const double own = box_to_segment(name->box, p, q);
            EXPECT_LT(own, 24.0 * d.s) << at;
            for (const auto& [u, v] : others)
                EXPECT_LT(own, box_to_segment(name->box, u, v)) << at << ": \"Ax\" nearer another reaction's arrow";
            for (const Op& o : d.ops) {
                if (o.kind == "arc" && same(o.color, colours.load)) {
                    double arc = 1e300;
                    for (const Pt& e : arc_points(o)) arc = std::min(arc, box_to_point(name->box, e));
                    EXPECT_LT(own, arc) << at << ": \"Ax\" nearer a couple's arc than its own arrow";
                }
                if (o.kind == "line" || o.kind == "polyline") {
                    for (const auto& [u, v] : segments(o))
                        EXPECT_GT(box_to_segment(name->box, u, v), 0.0) << at << ": \"Ax\" lies on a line";
                }
            }
        }
        EXPECT_GT(checked, 0) << c.overhang;
    }
}

// ---------------------------------------------------------------------------
// The couple at B

// The arc op drawn round joint B in the loads' colour, and its head.
struct CoupleAtB {
    const Op* arc = nullptr;
    const Op* head = nullptr;
};

CoupleAtB couple_at(const Drawn& d, Pt B) {
    CoupleAtB out;
    for (const Op& o : d.ops)
        if (o.kind == "arc" && std::hypot(centre(o).x - B.x, centre(o).y - B.y) < 1.0) out.arc = &o;
    if (!out.arc) return out;
    // The head: the triangle whose tip lies on the arc's end.
    const std::vector<Pt> pts = arc_points(*out.arc);
    for (const Op& o : d.ops)
        if (o.kind == "polygon" && o.pts.size() == 3 && same(o.color, out.arc->color))
            for (const Pt& e : {pts.front(), pts.back()})
                if (std::hypot(o.pts[0].x - e.x, o.pts[0].y - e.y) < 1.5) out.head = &o;
    return out;
}

// On every figure that draws the 16 kN·m couple and the load over BC (the
// problem's figure and each section cut), the couple's arc keeps clear of
// the load's line and arrows and of the roller's glyph at B: its stroke
// (2 px wide) more than 1 px from theirs.  Its head still turns it
// counter-clockwise, and it still runs round more than half a turn.
TEST(OverhangBeam, TheCouplesArcAtTheRollerKeepsClearOfTheLoadAndTheGlyph) {
    int checked = 0;
    for (const Drawn& d : figures(2.0)) {
        const std::vector<Pt> js = joints(d);
        if (js.size() != 4) continue;
        const Pt B = js[2];
        const CoupleAtB couple = couple_at(d, B);
        if (!couple.arc) continue;
        const std::vector<Pt> along = arc_points(*couple.arc);
        // The load's outline: the line over its arrows and its arrows,
        // right of B (drawn in the loads' colour, faint or not; the faint
        // part is washed over, not recoloured).
        std::vector<std::pair<Pt, Pt>> outline, glyph;
        bool loaded = false;
        for (const Op& o : d.ops) {
            if (&o == couple.arc || &o == couple.head) continue;
            const bool load = same(o.color, colours.load);
            if (load && o.kind == "polyline" && o.pts.size() > 2 && std::fabs(o.pts.front().x - B.x) < 1.0) loaded = true;
            for (const auto& [u, v] : segments(o)) {
                const double near = std::min({seg_dist(B, u, v), std::hypot(u.x - B.x, u.y - B.y), std::hypot(v.x - B.x, v.y - B.y)});
                if (near > 40.0 * d.s) continue;
                // (The couple's own head's shaft, a short stub at its end.)
                if (load && o.kind == "line" && std::hypot(v.x - u.x, v.y - u.y) < 2.0 * d.s) continue;
                if (load && u.x >= B.x - 1.0 && v.x >= B.x - 1.0) outline.push_back({u, v});
                // The glyph: the lines and edges under B, not the member.
                const bool member = std::fabs(u.y - B.y) < 3.0 * d.s && std::fabs(v.y - B.y) < 3.0 * d.s;
                if (!load && !member && !same(o.color, colours.react) && u.y > B.y - 1.0 && v.y > B.y - 1.0 &&
                    o.kind != "text")
                    glyph.push_back({u, v});
            }
        }
        if (!loaded) continue;
        ++checked;
        ASSERT_FALSE(glyph.empty()) << d.where();
        const double clear = 2.0 * d.s;
        for (const auto& [what, segs] : {std::pair{"the load's outline", &outline}, std::pair{"the roller's glyph", &glyph}}) {
            double nearest = 1e300;
            for (const Pt& e : along)
                for (const auto& [u, v] : *segs) nearest = std::min(nearest, seg_dist(e, u, v));
            EXPECT_GT(nearest, clear) << d.where() << ": the couple's arc comes within " << nearest << " px of "
                                      << what;
        }
        EXPECT_GT(couple.arc->end - couple.arc->start, 180.0) << d.where();
        ASSERT_NE(couple.head, nullptr) << d.where();
        // The head's tip and the middle of its base: the way it points.
        const Op& h = *couple.head;
        const Pt tip = h.pts[0], base{(h.pts[1].x + h.pts[2].x) / 2.0, (h.pts[1].y + h.pts[2].y) / 2.0};
        const Pt r{tip.x - B.x, tip.y - B.y}, way{tip.x - base.x, tip.y - base.y};
        // Counter-clockwise as seen, with the page's y down.
        EXPECT_LT(r.x * way.y - r.y * way.x, 0.0) << d.where() << ": the couple's arc turns clockwise";
    }
    EXPECT_GE(checked, 4);
}

// Wherever the couple at B is drawn, its name and value ("M2 = 16.00 kN·m")
// (or its name alone, the legend giving its value) are written on
// the figure (the cut of the last region, by the roller under the load's
// start, leaves room above the arc), over no line, within 30 px of its own
// arc, its middle nearer that arc than the other couple's arc, the cut's
// moment or any reaction's arrow.
TEST(OverhangBeam, TheCouplesValueStandsByItsArcWhereThereIsRoom) {
    int checked = 0;
    std::ostringstream out;
    for (const Drawn& d : figures(2.0)) {
        const std::vector<Pt> js = joints(d);
        if (js.size() != 4) continue;
        const CoupleAtB couple = couple_at(d, js[2]);
        if (!couple.arc) continue;
        ++checked;
        // Its name and value, or its name alone where the legend gives
        // the value ("M2 = 16.00 kN·m"): the text nearest its arc.
        std::string name;
        for (const Op& o : d.ops)
            if (o.kind == "text" && o.text.ends_with(" = 16.00 kN\u00b7m")) name = o.text.substr(0, o.text.find(" = "));
        const auto to_arc = [&](const Op& o) {
            double best = 1e300;
            for (const Pt& e : arc_points(*couple.arc)) best = std::min(best, box_to_point(o.box, e));
            return best;
        };
        const Op* value = nullptr;
        for (const Op& o : d.ops)
            if (o.kind == "text" && !name.empty() && (o.text == name + " = 16.00 kN\u00b7m" || o.text == name) &&
                (value == nullptr || to_arc(o) < to_arc(*value)))
                value = &o;
        if (value == nullptr) {
            out << " " << d.where() << ": no value by the couple\n";
            continue;
        }
        const Box& b = value->box;
        const Pt mid{(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0};
        double gap = 1e300, own = 1e300;
        for (const Pt& e : arc_points(*couple.arc)) {
            gap = std::min(gap, box_to_point(b, e));
            own = std::min(own, std::hypot(mid.x - e.x, mid.y - e.y));
        }
        if (gap > 30.0 * d.s) out << " " << d.where() << ": the value " << gap << " px from its arc\n";
        for (const Op& o : d.ops) {
            if (&o == couple.arc) continue;
            // (Measured from the value's middle, as it is read.)
            double other = 1e300;
            if (o.kind == "arc")
                for (const Pt& e : arc_points(o)) other = std::min(other, std::hypot(mid.x - e.x, mid.y - e.y));
            if (o.kind == "line" && same(o.color, colours.react)) other = seg_dist(mid, o.pts[0], o.pts[1]);
            if (other <= own) out << " " << d.where() << ": the value nearer another arc or a reaction's arrow\n";
            if (o.kind == "line" || o.kind == "polyline")
                for (const auto& [u, v] : segments(o))
                    if (box_to_segment(b, u, v) <= 0.0) out << " " << d.where() << ": the value lies on a line\n";
        }
    }
    EXPECT_GE(checked, 6);
    EXPECT_EQ(out.str(), "");
}

}  // namespace
