// Couples standing by forces: on every figure of each small structure's
// worked solution, at the viewer's size and at its block's on a page at the
// PDF's scale,
//   - a couple's arc keeps off every force's arrow (shaft, a resultant's
//     dashes, head), a pixel or more between their strokes, and still
//     turns its own way;
//   - the couple's value, where the figure writes it, stands within 30 px
//     of its own arc and nearer that arc than any force's arrow; the
//     problem's figure writes it.
// Checked by geometry on a recording canvas with the real fonts.
//
// QV_COUPLES_PNG=<folder> writes the figures checked there, at the PDF's
// scale, to be looked at.
#include "support/structures.hpp"
#include "ui_tk/figure_render_detail.hpp"

#include "app/commands.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "solution/scene_keys.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "ui_tk/couple_figures.hpp"
#include "ui_tk/figure_corpus_generator.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/paged_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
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
using figure_test::to_segment;
namespace ac = app::commands;
namespace ms = model::structure;
namespace sch = solution::schema;
namespace dt = ui_tk::figure_render::detail;
namespace pl = ui_tk::paged_layout;
using test_support::couple_load;
using test_support::point_load;
using test_support::steel;
using test_support::udl;

constexpr double PI = std::numbers::pi;
const Palette colours;

struct Structure {
    const char* what;
    ms::StructuralModel model;
    double couple;       // its value, counter-clockwise positive
    const char* value;   // as the figures write it, after its symbol ("M1 = ")
};

ms::StructuralModel beam(double L, const std::vector<ms::MemberLoad>& loads, const std::vector<ms::NodalLoad>& nodal = {}) {
    return ms::StructuralModel({ms::Node(1, 0.0, 0.0), ms::Node(2, L, 0.0)}, {steel(1, 1, 2)},
                               {ms::Support(1, "pin"), ms::Support(2, "roller")}, nodal, loads);
}

std::vector<Structure> structures() {
    const double c = std::cos(PI / 4.0);
    return {
        // The arc cannot open toward the force and away from the roller
        // at once: it keeps off the force, over the roller's glyph.
        {"a couple at a roller where a force acts on the joint",
         beam(5.0, {point_load(1, 1, 2.0, 15.0)}, {ms::NodalLoad(1, 2, 0.0, -20.0, 10.0)}), 10.0, "10.00 kN\u00b7m"},
        {"a couple at a point load's place",
         beam(6.0, {point_load(1, 1, 2.0, 20.0), couple_load(2, 1, 2.0, 15.0)}), 15.0, "15.00 kN\u00b7m"},
        {"a couple half a metre from a leaning load",
         beam(6.0, {point_load(1, 1, 3.0, 20.0, c, -c), couple_load(2, 1, 3.5, -12.0)}), -12.0, "12.00 kN\u00b7m"},
        // The free body draws the load by its resultant, through the
        // couple's point.
        {"a couple at the middle of a uniform load",
         beam(6.0, {udl(1, 1, 6.0, 10.0), couple_load(2, 1, 3.0, 20.0)}), 20.0, "20.00 kN\u00b7m"},
        {"a couple at a portal's eaves where a sideways load pushes",
         ms::StructuralModel({ms::Node(1, 0.0, 0.0), ms::Node(2, 0.0, 4.0), ms::Node(3, 6.0, 4.0), ms::Node(4, 6.0, 0.0)},
                             {steel(1, 1, 2), steel(2, 2, 3), steel(3, 4, 3)},
                             {ms::Support(1, "fixed"), ms::Support(4, "fixed")}, {ms::NodalLoad(1, 2, 10.0, 0.0, -20.0)},
                             {point_load(1, 2, 1.0, 15.0)}),
         -20.0, "20.00 kN\u00b7m"},
    };
}

using figure_test::couples::arc_points;
using figure_test::couples::Drawn;
using figure_test::couples::solved;

std::vector<Drawn> figures(const ms::StructuralModel& model, const char* what) {
    const sch::DocumentPtr doc = solved(model);
    if (!doc) return {};
    return figure_test::couples::figures(*doc, what, "QV_COUPLES_PNG");
}

bool ours(Rgb c) { return c == colours.load || c == colours.hil; }

// The arcs round the joint at J (a couple's, a moment reaction's ring) that
// run through the joint's letter `key` where the figure writes it: a fault
// line for each.
std::string arcs_through_letter(const Drawn& d, Pt J, const std::string& key) {
    std::ostringstream out;
    for (const Op& t : d.ops) {
        if (t.kind != "text" || t.text != key || t.box.y0 >= d.h) continue;
        for (const Op& a : d.ops) {
            if (a.kind != "arc" || std::hypot((a.box.x0 + a.box.x1) / 2.0 - J.x, (a.box.y0 + a.box.y1) / 2.0 - J.y) >= 0.5)
                continue;
            for (const Pt& p : arc_points(a))
                if (figure_test::distance(t.box, p) == 0.0) {
                    out << d.where() << ": the " << (a.color == colours.react ? "moment reaction's ring" : "couple's arc")
                        << " runs through the letter " << key << " at (" << p.x << ", " << p.y << ")\n";
                    break;
                }
        }
    }
    return out.str();
}

// A force's arrow as drawn: its strokes (the shaft run back along the
// dashes in line behind it, then the head's edges) and the shaft's width.
struct Force {
    std::vector<std::pair<Pt, Pt>> strokes;
    double width;
};

std::vector<Force> forces(const Drawn& d) {
    std::vector<Force> out;
    const auto& ops = d.ops;
    for (std::size_t k = 0; k + 1 < ops.size(); ++k) {
        const Op &line = ops[k], &head = ops[k + 1];
        if (line.kind != "line" || !ours(line.color) || head.kind != "polygon" || head.pts.size() != 3 || !head.fill ||
            *head.fill != line.color || std::hypot(head.pts[0].x - line.pts[1].x, head.pts[0].y - line.pts[1].y) > 0.01)
            continue;
        // (A couple's head is 7 px at the figure's size, a force's 8.)
        if (std::hypot(head.pts[1].x - head.pts[0].x, head.pts[1].y - head.pts[0].y) <= 7.5 * d.s) continue;
        const Pt tip = line.pts[1];
        const double len = std::hypot(tip.x - line.pts[0].x, tip.y - line.pts[0].y);
        const Pt u{(tip.x - line.pts[0].x) / len, (tip.y - line.pts[0].y) / len};
        double back = len;
        for (const Op& o : ops)
            if (o.kind == "line" && o.color == line.color && o.pts.size() == 2)
                for (const Pt& e : o.pts) {
                    const double b = (tip.x - e.x) * u.x + (tip.y - e.y) * u.y;
                    const bool in_line = std::fabs((o.pts[0].x - tip.x) * u.y - (o.pts[0].y - tip.y) * u.x) < 0.5 &&
                                         std::fabs((o.pts[1].x - tip.x) * u.y - (o.pts[1].y - tip.y) * u.x) < 0.5;
                    if (in_line && b > back && b < 100.0 * d.s) back = b;
                }
        Force f{{{{tip.x - back * u.x, tip.y - back * u.y}, tip}}, line.width};
        for (std::size_t q = 0; q < 3; ++q) f.strokes.push_back({head.pts[q], head.pts[(q + 1) % 3]});
        out.push_back(std::move(f));
    }
    return out;
}

// Whether a drawn text gives the couple's value: "M1 = 15.00 kN·m" (or
// "C1 = ..." where a support is fixed), as the text names it; or names it
// alone ("M1") where the figure writes every load by its name and the
// legend gives the value ("M1 = 15.00 kN·m").
bool gives(const std::string& text, const std::string& value, const std::vector<Op>& ops) {
    const auto eq = text.find(" = ");
    if (eq != std::string::npos) return eq > 0 && text.substr(eq + 3) == value;
    return !text.empty() && text.find(' ') == std::string::npos &&
           std::any_of(ops.begin(), ops.end(), [&](const Op& o) { return o.kind == "text" && o.text == text + " = " + value; });
}

double box_to_point(const Box& b, Pt p) {
    return std::hypot(std::max({b.x0 - p.x, 0.0, p.x - b.x1}), std::max({b.y0 - p.y, 0.0, p.y - b.y1}));
}

class CouplesByForces : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CouplesByForces, TheArcKeepsOffTheArrowsAndItsValueStandsByIt) {
    const Structure st = structures()[GetParam()];
    const std::vector<Drawn> drawn = figures(st.model, st.what);
    ASSERT_FALSE(drawn.empty()) << st.what << ": not solved";
    int checked = 0;
    for (const Drawn& d : drawn) {
        const Op* arc = nullptr;
        for (const Op& o : d.ops)
            if (o.kind == "arc" && ours(o.color)) arc = &o;
        if (arc == nullptr) continue;
        ++checked;
        const std::vector<Pt> along = arc_points(*arc);
        const std::vector<Force> fs = forces(d);
        for (const Force& f : fs) {
            double gap = 1e300;
            for (const Pt& e : along)
                for (std::size_t k = 0; k < f.strokes.size(); ++k)
                    gap = std::min(gap, to_segment(e, f.strokes[k].first, f.strokes[k].second) -
                                            (k == 0 ? f.width / 2.0 : 0.0) - arc->width / 2.0);
            EXPECT_GE(gap, 1.0) << d.where() << ": the couple's arc meets the arrow ending at (" << f.strokes[0].second.x
                                << ", " << f.strokes[0].second.y << ")";
        }
        // The way it turns: its head's tip at an end of the arc, pointing
        // on round it (counter-clockwise as seen, with the page's y down,
        // where the couple is positive).
        const Pt c{(arc->box.x0 + arc->box.x1) / 2.0, (arc->box.y0 + arc->box.y1) / 2.0};
        const Op* head = nullptr;
        for (const Op& o : d.ops)
            if (o.kind == "polygon" && o.pts.size() == 3 && o.color == arc->color)
                for (const Pt& e : {along.front(), along.back()})
                    if (std::hypot(o.pts[0].x - e.x, o.pts[0].y - e.y) < 1.5) head = &o;
        ASSERT_NE(head, nullptr) << d.where();
        const Pt tip = head->pts[0], base{(head->pts[1].x + head->pts[2].x) / 2.0, (head->pts[1].y + head->pts[2].y) / 2.0};
        const double turn = (tip.x - c.x) * (tip.y - base.y) - (tip.y - c.y) * (tip.x - base.x);
        EXPECT_EQ(turn < 0.0, st.couple > 0.0) << d.where() << ": the couple's arc turns the other way";
        // Its value.
        const Op* value = nullptr;
        for (const Op& o : d.ops)
            if (o.kind == "text" && o.box.y0 < d.h && gives(o.text, st.value, d.ops)) value = &o;
        if (d.caption.find("structure and its loading") != std::string::npos) {
            EXPECT_NE(value, nullptr) << d.where() << ": no value by the couple";
        }
        if (value == nullptr) continue;
        const Pt mid{(value->box.x0 + value->box.x1) / 2.0, (value->box.y0 + value->box.y1) / 2.0};
        double gap = 1e300, own = 1e300;
        for (const Pt& e : along) {
            gap = std::min(gap, box_to_point(value->box, e));
            own = std::min(own, std::hypot(mid.x - e.x, mid.y - e.y));
        }
        EXPECT_LE(gap, 30.0 * d.s) << d.where() << ": the value stands " << gap << " px from its arc";
        for (const Force& f : fs)
            EXPECT_LT(own, to_segment(mid, f.strokes[0].first, f.strokes[0].second))
                << d.where() << ": the value sits nearer a force's arrow than its own arc";
    }
    EXPECT_GE(checked, 4) << st.what;
}

INSTANTIATE_TEST_SUITE_P(Figures, CouplesByForces, ::testing::Range<std::size_t>(0, structures().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name = structures()[info.param].what;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });


// Couples at supports where a distributed load ends: on every figure that
// draws the couple at its joint, at the viewer's size and at the PDF's,
//   - its arc and head keep a pixel or more off every other stroke of the
//     loads (the load's end arrow, its outline, the other arrows), off the
//     support's glyph, off the reactions' arrows and arcs, and out of the
//     load's block (between the member and the outline) and of every text;
//   - it still turns the way its value says;
//   - its value stands by it (within 36 px of its arc, nearer it than any
//     load's stroke), over no stroke of the loads, no glyph, no reaction
//     and no other text.
struct AtSupport {
    const char* what;
    ms::StructuralModel model;
    int joint;           // the supported joint the couple acts at
    double couple;       // counter-clockwise positive
    const char* value;   // as the figures write it, after its symbol ("M1 = ")
};

ms::StructuralModel beam_on(const char* left, const char* right, double L, const std::vector<ms::MemberLoad>& loads,
                            const std::vector<ms::NodalLoad>& nodal) {
    return ms::StructuralModel({ms::Node(1, 0.0, 0.0), ms::Node(2, L, 0.0)}, {steel(1, 1, 2)},
                               {ms::Support(1, left), ms::Support(2, right)}, nodal, loads);
}

// A gable frame on fixed feet: columns 4 m high at 0 and 10 m, its ridge
// 2.5 m above the eaves at 5 m, a 10 kN·m counter-clockwise couple there.
ms::StructuralModel gable(const std::vector<ms::MemberLoad>& loads) {
    return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 0, 4), ms::Node(3, 5, 6.5), ms::Node(4, 10, 4), ms::Node(5, 10, 0)},
                               {steel(1, 1, 2), steel(2, 2, 3), steel(3, 3, 4), steel(4, 4, 5)},
                               {ms::Support(1, "fixed"), ms::Support(5, "fixed")}, {ms::NodalLoad(1, 3, 0, 0, 10.0)}, loads);
}

// 3 kN/m of wind square onto the left rafter, all along it.
ms::MemberLoad wind_on_left_rafter() {
    const double L = std::hypot(5.0, 2.5);
    return ms::MemberLoad(1, 2, "linear", 0, L, 2.5 / L, -5.0 / L, 0, 3, 3);
}

std::vector<AtSupport> at_supports() {
    using test_support::linear_load;
    const auto at = [](int node, double m) { return std::vector<ms::NodalLoad>{ms::NodalLoad(1, node, 0.0, 0.0, m)}; };
    return {
        {"a couple at a pin where a uniform load ends", beam_on("pin", "roller", 6.0, {udl(1, 1, 6.0, 10.0)}, at(1, 20.0)), 1,
         20.0, "20.00 kN\u00b7m"},
        {"a clockwise couple at a pin where a uniform load ends",
         beam_on("pin", "roller", 6.0, {udl(1, 1, 6.0, 10.0)}, at(1, -15.0)), 1, -15.0, "15.00 kN\u00b7m"},
        {"a couple at a pin where a triangular load peaks",
         beam_on("pin", "roller", 6.0, {linear_load(1, 1, 0.0, 6.0, 15.0, 0.0)}, at(1, 20.0)), 1, 20.0, "20.00 kN\u00b7m"},
        {"a clockwise couple at a pin where a trapezoidal load ends",
         beam_on("pin", "roller", 6.0, {linear_load(1, 1, 0.0, 6.0, 15.0, 5.0)}, at(1, -15.0)), 1, -15.0,
         "15.00 kN\u00b7m"},
        {"a couple at the roller at the other end", beam_on("pin", "roller", 6.0, {udl(1, 1, 6.0, 10.0)}, at(2, 20.0)), 2,
         20.0, "20.00 kN\u00b7m"},
        {"a clockwise couple at a roller where a triangular load peaks",
         beam_on("pin", "roller", 6.0, {linear_load(1, 1, 0.0, 6.0, 0.0, 15.0)}, at(2, -15.0)), 2, -15.0,
         "15.00 kN\u00b7m"},
        {"a couple at a fixed support where a uniform load ends",
         beam_on("fixed", "roller", 6.0, {udl(1, 1, 6.0, 10.0)}, at(1, 20.0)), 1, 20.0, "20.00 kN\u00b7m"},
        {"a clockwise couple at a fixed support where a trapezoidal load ends",
         beam_on("fixed", "roller", 6.0, {linear_load(1, 1, 0.0, 6.0, 10.0, 20.0)}, at(1, -15.0)), 1, -15.0,
         "15.00 kN\u00b7m"},
        {"a couple at the middle support where a partial load ends",
         ms::StructuralModel({ms::Node(1, 0.0, 0.0), ms::Node(2, 4.0, 0.0), ms::Node(3, 8.0, 0.0)},
                             {steel(1, 1, 2), steel(2, 2, 3)},
                             {ms::Support(1, "pin"), ms::Support(2, "roller"), ms::Support(3, "roller")}, at(2, 20.0),
                             {udl(1, 1, 4.0, 10.0)}),
         2, 20.0, "20.00 kN\u00b7m"},
        // At a frame's ridge, where loads on the inclined rafters end: the
        // couple's head keeps off the last arrow there.
        {"a couple at a gable frame's ridge where the wind on a rafter ends", gable({wind_on_left_rafter()}), 3, 10.0,
         "10.00 kN\u00b7m"},
        {"a couple at a gable frame's ridge where gravity loads on both rafters end",
         gable({udl(1, 2, std::hypot(5.0, 2.5), 4.0), udl(2, 3, std::hypot(5.0, 2.5), 4.0)}), 3, 10.0, "10.00 kN\u00b7m"},
    };
}

// One figure drawn at one size, with its scene.
struct DrawnScene {
    Drawn d;
    Scene scene;
    int W = 0, H = 0;
};

std::vector<DrawnScene> drawn_scenes(const ms::StructuralModel& model, const char* what) {
    std::vector<DrawnScene> out;
    const sch::DocumentPtr doc = solved(model);
    if (!doc) return out;
    int index = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        ++index;
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        if (const char* folder = std::getenv("QV_COUPLES_PNG"); folder != nullptr && *folder != 0)
            figure_test::write_figure_png(folder, std::string(what) + " " + std::to_string(index), *f, block.w(), block.h(), 2.0);
        for (const auto& [w, h, s] : {std::tuple{620, 330, 1.0}, std::tuple{block.w(), block.h(), 2.0}}) {
            auto [canvas, band] = dt::render_on(f->scene.value(), w, h, s, f->highlights, [](int cw, int ch) {
                return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
            });
            DrawnScene ds{{f->caption, s, std::trunc(h * s), static_cast<const FontRecordingCanvas&>(*canvas).ops},
                          read_scene(f->scene.value()), static_cast<int>(std::trunc(w * s)),
                          static_cast<int>(std::trunc(h * s))};
            out.push_back(std::move(ds));
        }
    }
    return out;
}

// A drawn stroke: a segment and its width.
struct Stroke {
    Pt a, b;
    double width;
};

void strokes_of(const Op& o, std::vector<Stroke>& out) {
    if (o.kind == "line" || o.kind == "polyline") {
        for (std::size_t k = 0; k + 1 < o.pts.size(); ++k) out.push_back({o.pts[k], o.pts[k + 1], o.width});
    } else if (o.kind == "polygon") {
        for (std::size_t k = 0; k < o.pts.size(); ++k) out.push_back({o.pts[k], o.pts[(k + 1) % o.pts.size()], 1.0});
    } else if (o.kind == "arc" || o.kind == "ellipse") {
        const Pt c{(o.box.x0 + o.box.x1) / 2.0, (o.box.y0 + o.box.y1) / 2.0};
        const double r = (o.box.x1 - o.box.x0) / 2.0;
        const double from = o.kind == "arc" ? o.start : 0.0, to = o.kind == "arc" ? o.end : 360.0;
        for (double a = from; a < to - 1e-9; a += 2.0) {
            const double e = std::min(a + 2.0, to) * PI / 180.0;
            out.push_back({{c.x + r * std::cos(a * PI / 180.0), c.y + r * std::sin(a * PI / 180.0)},
                           {c.x + r * std::cos(e), c.y + r * std::sin(e)},
                           std::max(o.width, 1.0)});
        }
    }
}

// Points along a segment, half a pixel apart.
std::vector<Pt> along_segment(Pt a, Pt b) {
    const int n = std::max(1, static_cast<int>(std::ceil(std::hypot(b.x - a.x, b.y - a.y) / 0.5)));
    std::vector<Pt> out;
    for (int k = 0; k <= n; ++k) out.push_back({a.x + (b.x - a.x) * k / n, a.y + (b.y - a.y) * k / n});
    return out;
}

// A distributed load's block as drawn on a level beam: under its outline
// (a polyline of the load's colour), down to the beam's line at height y.
struct Block {
    std::vector<Pt> outline;
    double y;
    bool holds(Pt p) const {
        const double x0 = std::min(outline.front().x, outline.back().x), x1 = std::max(outline.front().x, outline.back().x);
        if (!(p.x > x0 + 1.0 && p.x < x1 - 1.0)) return false;
        for (std::size_t k = 0; k + 1 < outline.size(); ++k) {
            const Pt a = outline[k], b = outline[k + 1];
            if ((p.x - a.x) * (p.x - b.x) > 0.0 || a.x == b.x) continue;
            const double top = a.y + (b.y - a.y) * (p.x - a.x) / (b.x - a.x);
            return p.y > std::min(top, y) + 1.0 && p.y < std::max(top, y) - 1.0;
        }
        return false;
    }
};

class CouplesAtSupports : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CouplesAtSupports, TheArcKeepsOffTheLoadsEndAndTheGlyphAndItsValueStandsByIt) {
    const AtSupport st = at_supports()[GetParam()];
    const std::vector<DrawnScene> drawn = drawn_scenes(st.model, st.what);
    ASSERT_FALSE(drawn.empty()) << st.what << ": not solved";
    int checked = 0, valued = 0;
    for (const DrawnScene& ds : drawn) {
        const Drawn& d = ds.d;
        const View view(ds.scene, ds.W, ds.H, d.s);
        // The joint's place, by its coordinates.
        std::optional<Pt> J;
        const ms::Node& node = st.model.node(st.joint);
        for (const auto& [key, q] : view.node)
            if (std::fabs(q.x - node.x()) < 1e-9 && std::fabs(q.y - node.y()) < 1e-9) J = view.p(q);
        if (!J) continue;
        // The couple: an arc of the loads' colour round the joint, its
        // head's stub and head after it.
        std::optional<std::size_t> at;
        for (std::size_t k = 0; k < d.ops.size(); ++k) {
            const Op& o = d.ops[k];
            if (o.kind == "arc" && ours(o.color) &&
                std::hypot((o.box.x0 + o.box.x1) / 2.0 - J->x, (o.box.y0 + o.box.y1) / 2.0 - J->y) < 0.5)
                at = k;
        }
        if (!at) continue;
        ++checked;
        const Op& arc = d.ops[*at];
        ASSERT_LT(*at + 2, d.ops.size()) << d.where();
        const Op& head = d.ops[*at + 2];
        ASSERT_EQ(head.kind, "polygon") << d.where();
        std::vector<Pt> mine = arc_points(arc);
        for (std::size_t k = 0; k < 3; ++k)
            for (const Pt& p : along_segment(head.pts[k], head.pts[(k + 1) % 3])) mine.push_back(p);
        // What it keeps off: the loads' other strokes, the glyphs (as the
        // support symbol draws them at this view) and the reactions.
        std::vector<std::pair<std::string, std::vector<Stroke>>> others;
        std::vector<Block> blocks;
        for (std::size_t k = 0; k < d.ops.size(); ++k) {
            const Op& o = d.ops[k];
            if (k >= *at && k <= *at + 2) continue;
            std::vector<Stroke> ss;
            strokes_of(o, ss);
            if (ours(o.color) && o.kind != "text" && o.kind != "rectangle") {
                others.emplace_back("a load's stroke", ss);
                if (o.kind == "polyline" && o.pts.size() >= 5) blocks.push_back({o.pts, J->y});
            } else if (o.color == colours.react && o.kind != "text" && o.kind != "rectangle") {
                others.emplace_back("a reaction's arrow", ss);
            }
        }
        for (const SceneSupport& sup : ds.scene.supports) {
            if (view.node.count(sup.node) == 0) continue;
            figure_test::RecordingCanvas glyph(ds.W, ds.H);
            dt::support(glyph, view, sup, d.s, colours.ink);
            std::vector<Stroke> ss;
            for (const Op& o : glyph.ops) strokes_of(o, ss);
            others.emplace_back("the glyph of the support at " + sup.node, ss);
        }
        std::vector<const Op*> texts;
        for (const Op& o : d.ops)
            if (o.kind == "text" && o.box.y0 < d.h) texts.push_back(&o);
        for (const auto& [what, ss] : others) {
            double gap = 1e300;
            for (const Stroke& e : ss)
                for (const Pt& p : mine) gap = std::min(gap, to_segment(p, e.a, e.b) - e.width / 2.0 - arc.width / 2.0);
            EXPECT_GE(gap, 1.0) << d.where() << ": the couple's arc meets " << what;
        }
        // Its head, where it turns the couple, stands clear of the loads'
        // arrows: at a distributed load's last arrow, 2.5 px between strokes
        // at the least, or it seems to meet it.
        for (const auto& [what, ss] : others) {
            if (what != "a load's stroke") continue;
            double gap = 1e300;
            for (std::size_t k = 0; k < 3; ++k)
                for (const Pt& p : along_segment(head.pts[k], head.pts[(k + 1) % 3]))
                    for (const Stroke& e : ss) gap = std::min(gap, to_segment(p, e.a, e.b) - e.width / 2.0);
            EXPECT_GE(gap, 2.5 * d.s) << d.where() << ": the couple's head comes " << gap << " px from a load's stroke";
        }
        for (const Block& b : blocks)
            EXPECT_TRUE(std::none_of(mine.begin(), mine.end(), [&](Pt p) { return b.holds(p); }))
                << d.where() << ": the couple's arc runs into the distributed load's block";
        for (const Op* t : texts)
            EXPECT_TRUE(std::none_of(mine.begin(), mine.end(), [&](Pt p) { return figure_test::distance(t->box, p) < 1.0; }))
                << d.where() << ": the couple's arc runs through \"" << t->text << "\"";
        // The way it turns.
        const Pt c{(arc.box.x0 + arc.box.x1) / 2.0, (arc.box.y0 + arc.box.y1) / 2.0};
        const Pt tip = head.pts[0], base{(head.pts[1].x + head.pts[2].x) / 2.0, (head.pts[1].y + head.pts[2].y) / 2.0};
        const std::vector<Pt> ends = arc_points(arc);
        EXPECT_TRUE(std::hypot(tip.x - ends.front().x, tip.y - ends.front().y) < 1.5 ||
                    std::hypot(tip.x - ends.back().x, tip.y - ends.back().y) < 1.5)
            << d.where() << ": the head is not at an end of the arc";
        const double turn = (tip.x - c.x) * (tip.y - base.y) - (tip.y - c.y) * (tip.x - base.x);
        EXPECT_EQ(turn < 0.0, st.couple > 0.0) << d.where() << ": the couple's arc turns the other way";
        // Its value.
        const Op* value = nullptr;
        for (const Op* t : texts)
            if (gives(t->text, st.value, d.ops)) value = t;
        if (d.caption.find("structure and its loading") != std::string::npos) {
            EXPECT_NE(value, nullptr) << d.where() << ": no value by the couple";
        }
        if (value == nullptr) continue;
        ++valued;
        const Box vb = value->box;
        // By its arc: within 36 px of it (where the joint's letter takes
        // the place nearest it too), and nearer it than any other load's
        // stroke.
        double off = 1e300;
        for (const Pt& p : ends) off = std::min(off, figure_test::distance(vb, p));
        EXPECT_LE(off, 36.0 * d.s) << d.where() << ": the value stands " << off << " px from its arc";
        const Pt mid{(vb.x0 + vb.x1) / 2.0, (vb.y0 + vb.y1) / 2.0};
        double own = 1e300;
        for (const Pt& p : ends) own = std::min(own, std::hypot(mid.x - p.x, mid.y - p.y));
        for (const auto& [what, ss] : others)
            if (what == "a load's stroke") {
                for (const Stroke& e : ss)
                    EXPECT_LT(own, to_segment(mid, e.a, e.b)) << d.where() << ": the value sits nearer a load's stroke than its arc";
            }
        for (const auto& [what, ss] : others)
            EXPECT_TRUE(std::none_of(ss.begin(), ss.end(), [&](const Stroke& e) { return dt::seg_hits_box(e.a, e.b, vb); }))
                << d.where() << ": the couple's value lies over " << what;
        for (const Block& b : blocks)
            EXPECT_FALSE(b.holds({(vb.x0 + vb.x1) / 2.0, (vb.y0 + vb.y1) / 2.0}))
                << d.where() << ": the couple's value lies in the distributed load's block";
        for (const Op* t : texts)
            if (t != value) {
                EXPECT_GT(figure_test::gap(t->box, vb), 0.0) << d.where() << ": the couple's value meets \"" << t->text << "\"";
            }
    }
    EXPECT_GE(checked, 4) << st.what;
    EXPECT_GE(valued, 2) << st.what;
}

// At a fixed support with a couple applied, on every figure that draws
// the joint's moment reaction: no reaction's label is left out, and the
// moment's name stands by its own ring (within 40 px of it, nearer it than
// any other reaction's arrow).
TEST_P(CouplesAtSupports, EveryReactionAtTheCouplesJointIsNamedBesideItsOwnMark) {
    const AtSupport st = at_supports()[GetParam()];
    if (std::string(st.what).find("fixed") == std::string::npos) GTEST_SKIP() << "no moment reaction";
    const std::vector<DrawnScene> drawn = drawn_scenes(st.model, st.what);
    ASSERT_FALSE(drawn.empty()) << st.what << ": not solved";
    int rings = 0;
    for (const DrawnScene& ds : drawn) {
        const Drawn& d = ds.d;
        const View view(ds.scene, ds.W, ds.H, d.s);
        std::optional<Pt> J;
        const ms::Node& node = st.model.node(st.joint);
        for (const auto& [key, q] : view.node)
            if (std::fabs(q.x - node.x()) < 1e-9 && std::fabs(q.y - node.y()) < 1e-9) J = view.p(q);
        if (!J) continue;
        const Op* ring = nullptr;
        for (const Op& o : d.ops)
            if (o.kind == "arc" && o.color == colours.react &&
                std::hypot((o.box.x0 + o.box.x1) / 2.0 - J->x, (o.box.y0 + o.box.y1) / 2.0 - J->y) < 0.5)
                ring = &o;
        if (ring == nullptr) continue;
        ++rings;
        const Op* name = nullptr;
        for (const Op& o : d.ops) {
            if (o.kind != "text") continue;
            EXPECT_EQ(o.text.find("left out for room"), std::string::npos) << d.where() << ": \"" << o.text << "\"";
            if (o.text == "MA" || o.text.rfind("MA =", 0) == 0) name = &o;
        }
        ASSERT_NE(name, nullptr) << d.where() << ": the moment reaction has no label";
        const Box nb = name->box;
        const Pt mid{(nb.x0 + nb.x1) / 2.0, (nb.y0 + nb.y1) / 2.0};
        double off = 1e300, own = 1e300;
        for (const Pt& p : arc_points(*ring)) {
            off = std::min(off, figure_test::distance(nb, p));
            own = std::min(own, std::hypot(mid.x - p.x, mid.y - p.y));
        }
        EXPECT_LE(off, 40.0 * d.s) << d.where() << ": MA stands " << off << " px from its ring";
        for (const Op& o : d.ops)
            // (The ring's own head stub is a line too, a few px long.)
            if (o.kind == "line" && o.color == colours.react && o.pts.size() == 2 &&
                std::hypot(o.pts[1].x - o.pts[0].x, o.pts[1].y - o.pts[0].y) > 10.0 * d.s) {
                EXPECT_LT(own, to_segment(mid, o.pts[0], o.pts[1])) << d.where() << ": MA sits nearer another reaction's arrow";
                EXPECT_FALSE(dt::seg_hits_box(o.pts[0], o.pts[1], nb)) << d.where() << ": MA lies over a reaction's arrow";
            }
        for (const Pt& p : arc_points(*ring)) EXPECT_GE(figure_test::distance(nb, p), 1.0) << d.where() << ": MA over its ring";
    }
    EXPECT_GE(rings, 4) << st.what << ": the free body and the reactions' figure at both sizes";
}

INSTANTIATE_TEST_SUITE_P(Figures, CouplesAtSupports, ::testing::Range<std::size_t>(0, at_supports().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name = at_supports()[info.param].what;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// Couples at a fixed end, as a seeded generator makes them (cantilevers and
// propped cantilevers, fixed at either end, the couple turning either way,
// a point, uniform, triangular or trapezoidal load on the span): on the
// problem's figure and the reactions' figure, at the viewer's two sizes and
// at its block's on a page at the PDF's scale, the couple's name and value
// stand by its own arc, within 36 px of it, and nearer it than the moment
// reaction's ring round the same joint and than the ring's label
// ("MA = ..."), where either would read the couple's name as the ring's;
// and the fixed end's letter lies over neither the couple's arc nor the ring.
constexpr std::uint64_t FIXED_END_SEEDS[] = {84, 3, 11};
constexpr int FIXED_ENDS_PER_SEED = 16;

class CouplesAtFixedEnds : public ::testing::TestWithParam<std::tuple<std::uint64_t, int>> {};

TEST_P(CouplesAtFixedEnds, TheCouplesNameStandsNearerItsArcThanTheRingAndTheRingsLabel) {
    const auto [seed, k] = GetParam();
    const figure_test::GeneratedStructure st =
        figure_test::generated_couples_at_fixed_ends(seed, FIXED_ENDS_PER_SEED)[static_cast<std::size_t>(k)];
    const ms::StructuralModel& model = st.model;
    const ms::Support* fixed = nullptr;
    for (const ms::Support& sup : model.supports())
        if (sup.kind() == "fixed") fixed = &sup;
    ASSERT_NE(fixed, nullptr) << st.name;
    double couple = 0.0;
    for (const ms::NodalLoad& l : model.nodal_loads())
        if (l.node() == fixed->node()) couple = l.mz();
    ASSERT_NE(couple, 0.0) << st.name;
    char value[32];
    std::snprintf(value, sizeof value, "%.2f kN\u00b7m", std::fabs(couple));
    const sch::DocumentPtr doc = solved(model);
    ASSERT_TRUE(doc) << st.name << ": not solved";
    int problem = 0, rings = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        const bool loading = f->caption.find("structure and its loading") != std::string::npos;
        const bool reactions = f->caption.find("calculated reactions") != std::string::npos;
        if (!loading && !reactions) continue;
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        if (const char* folder = std::getenv("QV_COUPLES_PNG"); folder != nullptr && *folder != 0)
            figure_test::write_figure_png(folder, "fixed end " + std::to_string(seed) + "-" + std::to_string(k) + " " +
                                                      (loading ? "loading" : "reactions"),
                                          *f, block.w(), block.h(), 2.0);
        const Scene scene = read_scene(f->scene.value());
        for (const auto& [w, h, s] : {std::tuple{620, 330, 1.0}, std::tuple{500, 300, 1.25}, std::tuple{block.w(), block.h(), 2.0}}) {
            auto [canvas, band] = dt::render_on(f->scene.value(), w, h, s, f->highlights, [](int cw, int ch) {
                return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
            });
            const Drawn d{f->caption, s, std::trunc(h * s), static_cast<const FontRecordingCanvas&>(*canvas).ops};
            const View view(scene, static_cast<int>(std::trunc(w * s)), static_cast<int>(std::trunc(h * s)), s);
            std::optional<Pt> J;
            std::string letter;
            const ms::Node& node = model.node(fixed->node());
            for (const auto& [key, q] : view.node)
                if (std::fabs(q.x - node.x()) < 1e-9 && std::fabs(q.y - node.y()) < 1e-9) J = view.p(q), letter = key;
            ASSERT_TRUE(J) << st.name << ", " << d.where();
            EXPECT_EQ(arcs_through_letter(d, *J, letter), "") << st.name;
            const auto centred = [&](const Op& o) {
                return o.kind == "arc" && std::hypot((o.box.x0 + o.box.x1) / 2.0 - J->x, (o.box.y0 + o.box.y1) / 2.0 - J->y) < 0.5;
            };
            const Op *arc = nullptr, *ring = nullptr;
            for (const Op& o : d.ops) {
                if (centred(o) && ours(o.color)) arc = &o;
                if (centred(o) && o.color == colours.react) ring = &o;
            }
            ASSERT_NE(arc, nullptr) << st.name << ", " << d.where() << ": no couple drawn at the fixed end";
            // The couple's texts in the drawing (its name, or its name and
            // value), and the ring's label.
            std::vector<const Op*> names;
            const Op* ring_label = nullptr;
            std::string ma;
            for (const SceneReaction& r : scene.reactions)
                if (r.type && *r.type == solution::scene_keys::TYPE_MOMENT && r.label) ma = *r.label;
            for (const Op& o : d.ops) {
                if (o.kind != "text" || o.box.y0 >= d.h) continue;
                if (gives(o.text, value, d.ops)) names.push_back(&o);
                if (!ma.empty() && (o.text == ma || o.text == ma.substr(0, ma.find(" = ")))) ring_label = &o;
            }
            if (loading) {
                ++problem;
                EXPECT_FALSE(names.empty()) << st.name << ", " << d.where() << ": the couple is not named";
            }
            if (ring != nullptr) ++rings;
            for (const Op* t : names) {
                // (Measured from the text's box: its nearest letter is read
                // with the nearest mark.)
                double off = 1e300;
                for (const Pt& p : arc_points(*arc)) off = std::min(off, figure_test::distance(t->box, p));
                const std::string where = st.name + ", " + d.where() + ": \"" + t->text + "\"";
                EXPECT_LE(off, 36.0 * s) << where << " stands " << off << " px from its arc";
                if (ring != nullptr) {
                    double by_ring = 1e300;
                    for (const Pt& p : arc_points(*ring)) by_ring = std::min(by_ring, figure_test::distance(t->box, p));
                    EXPECT_LT(off, by_ring) << where << " stands nearer the moment reaction's ring (" << by_ring
                                            << " px) than its own arc (" << off << " px)";
                }
                if (ring_label != nullptr) {
                    EXPECT_LT(off, figure_test::gap(t->box, ring_label->box))
                        << where << " stands nearer \"" << ring_label->text << "\" than its own arc";
                }
            }
        }
    }
    EXPECT_GE(problem, 3) << st.name << ": the problem's figure at each size";
    EXPECT_GE(rings, 3) << st.name << ": the reactions' figure at each size";
}

INSTANTIATE_TEST_SUITE_P(Seeded, CouplesAtFixedEnds,
                         ::testing::Combine(::testing::ValuesIn(FIXED_END_SEEDS), ::testing::Range(0, FIXED_ENDS_PER_SEED)),
                         [](const ::testing::TestParamInfo<std::tuple<std::uint64_t, int>>& info) {
                             return "seed_" + std::to_string(std::get<0>(info.param)) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

// Couples at a pin, a roller or a fixed end where a distributed load ends,
// and at a gable frame's ridge or eaves, as a seeded generator makes them:
// on every figure that draws the couple at its joint, at the viewer's size
// and at the PDF's, its name (with its value, or alone) stands within
// 36 px of its arc, the joint's letter by it or not; the letter lies over
// none of the arcs round its joint (the couple's, a moment reaction's ring).
constexpr std::uint64_t AT_SUPPORT_SEEDS[] = {78, 1, 2, 5};
constexpr int AT_SUPPORT_PER_SEED = 8;

class GeneratedCouplesAtSupports : public ::testing::TestWithParam<std::tuple<std::uint64_t, int>> {};

TEST_P(GeneratedCouplesAtSupports, TheCouplesNameStandsWithin36PxOfItsArc) {
    const auto [seed, k] = GetParam();
    const figure_test::GeneratedStructure st =
        figure_test::generated_couples_at_supports(seed, AT_SUPPORT_PER_SEED)[static_cast<std::size_t>(k)];
    std::optional<ms::NodalLoad> couple;
    for (const ms::NodalLoad& l : st.model.nodal_loads())
        if (l.mz() != 0.0) couple = l;
    ASSERT_TRUE(couple) << st.name;
    char value[32];
    std::snprintf(value, sizeof value, "%.2f kN\u00b7m", std::fabs(couple->mz()));
    const std::vector<DrawnScene> drawn = drawn_scenes(st.model, st.name.c_str());
    ASSERT_FALSE(drawn.empty()) << st.name << ": not solved";
    int named = 0;
    for (const DrawnScene& ds : drawn) {
        const Drawn& d = ds.d;
        const View view(ds.scene, ds.W, ds.H, d.s);
        std::optional<Pt> J;
        std::string letter;
        const ms::Node& node = st.model.node(couple->node());
        for (const auto& [key, q] : view.node)
            if (std::fabs(q.x - node.x()) < 1e-9 && std::fabs(q.y - node.y()) < 1e-9) J = view.p(q), letter = key;
        if (!J) continue;
        EXPECT_EQ(arcs_through_letter(d, *J, letter), "") << st.name;
        const Op* arc = nullptr;
        for (const Op& o : d.ops)
            if (o.kind == "arc" && ours(o.color) &&
                std::hypot((o.box.x0 + o.box.x1) / 2.0 - J->x, (o.box.y0 + o.box.y1) / 2.0 - J->y) < 0.5)
                arc = &o;
        if (arc == nullptr) continue;
        for (const Op& t : d.ops) {
            if (t.kind != "text" || t.box.y0 >= d.h || !gives(t.text, value, d.ops)) continue;
            ++named;
            double off = 1e300;
            for (const Pt& p : arc_points(*arc)) off = std::min(off, figure_test::distance(t.box, p));
            EXPECT_LE(off, 36.0 * d.s) << st.name << ", " << d.where() << ": \"" << t.text << "\" stands " << off
                                       << " px from its arc";
        }
    }
    EXPECT_GE(named, 2) << st.name << ": the problem's figure at both sizes";
}

INSTANTIATE_TEST_SUITE_P(Seeded, GeneratedCouplesAtSupports,
                         ::testing::Combine(::testing::ValuesIn(AT_SUPPORT_SEEDS), ::testing::Range(0, AT_SUPPORT_PER_SEED)),
                         [](const ::testing::TestParamInfo<std::tuple<std::uint64_t, int>>& info) {
                             return "seed_" + std::to_string(std::get<0>(info.param)) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace

// An inclined leg meets its fixed base as its one straight stroke: the
// white backing of the joint's letter beside it, drawn after it, takes no
// bite out of it (which reads as a jog in the leg just above the plate).  The portals on inclined legs with fixed bases the generator
// makes, in their loading figures, at the viewer's scale and the PDF's.
TEST(FigureMembers, AnInclinedLegMeetsItsFixedBaseAsOneStraightStroke) {
    int bases = 0;
    for (const std::uint64_t seed : {78u, 1u, 3u})
        for (const auto& st : figure_test::generated_located(seed, 12)) {
            if (st.name.find("portal on inclined legs, fixed") == std::string::npos) continue;
            for (const Drawn& d : figures(st.model, "inclined leg")) {
                if (d.caption.find("Figure 1.") != 0) continue;
                const double plate = std::trunc(3.0 * d.s);
                for (const Op& p : d.ops) {
                    if (p.kind != "line" || p.color != colours.ink || p.width != plate || p.pts.size() != 2 ||
                        std::fabs(std::hypot(p.pts[1].x - p.pts[0].x, p.pts[1].y - p.pts[0].y) - 26.0 * d.s) > 0.01)
                        continue;
                    const Pt J{(p.pts[0].x + p.pts[1].x) / 2.0, (p.pts[0].y + p.pts[1].y) / 2.0};
                    for (const Op& leg : d.ops) {
                        if (leg.kind != "line" || leg.color != colours.ink || leg.width < 2.0 || &leg == &p) continue;
                        const Pt a = leg.pts[0], b = leg.pts[1];
                        const Pt far = std::hypot(a.x - J.x, a.y - J.y) < 0.5 ? b : std::hypot(b.x - J.x, b.y - J.y) < 0.5 ? a : J;
                        if (far == J || std::fabs(far.x - J.x) < 1.0) continue;  // not a leg of this base, or upright
                        ++bases;
                        bool after = false;
                        for (const Op& o : d.ops) {
                            after = after || &o == &leg;
                            if (!after || o.kind != "rectangle" || o.pts.size() > 0) continue;
                            if (std::hypot(std::clamp(J.x, o.box.x0, o.box.x1) - J.x, std::clamp(J.y, o.box.y0, o.box.y1) - J.y) > 20.0 * d.s) continue;
                            for (int q = 0; q <= 40; ++q) {
                                const double t = q / 40.0;
                                const Pt m{J.x + (far.x - J.x) * t, J.y + (far.y - J.y) * t};
                                EXPECT_GT(figure_test::distance(o.box, m), leg.width / 2.0 - 0.01)
                                    << st.name << " " << d.where() << ": a backing bites into the leg at (" << m.x << ", " << m.y << ")";
                            }
                        }
                    }
                }
            }
        }
    EXPECT_GT(bases, 0) << "no fixed base of an inclined leg was drawn";
}
