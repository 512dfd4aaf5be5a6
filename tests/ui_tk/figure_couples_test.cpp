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
#include "ui_tk/figure_render.hpp"

#include "app/commands.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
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
    const char* value;   // as the figures write it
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

sch::DocumentPtr solved(const ms::StructuralModel& model) {
    const auto cls = ac::classify(model);
    std::string code;
    for (const auto& m : cls->methods())
        if (code.empty() && m.category() == "primary" && m.selectable()) code = m.code();
    const auto run = ac::run_analysis(model, code, std::nullopt, std::nullopt, cls);
    if (!run->ok) return nullptr;
    return ac::build_solution(model, *run, "student", cls);
}

// One figure as drawn at one size.
struct Drawn {
    std::string caption;
    double s = 1.0;
    double h = 0.0;  // the drawing's height, above its legend
    std::vector<Op> ops;
    std::string where() const { return "\"" + caption + "\" at scale " + std::to_string(s); }
};

std::vector<Drawn> figures(const ms::StructuralModel& model, const char* what) {
    std::vector<Drawn> out;
    const sch::DocumentPtr doc = solved(model);
    if (!doc) return out;
    int index = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        ++index;
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        if (const char* folder = std::getenv("QV_COUPLES_PNG"); folder != nullptr && *folder != 0) {
            std::string name = std::string(what) + " " + std::to_string(index);
            for (char& ch : name)
                if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
            const std::string png = platform::gfx::png_bytes(render(f->scene.value(), block.w(), block.h(), 2.0, f->highlights));
            if (std::FILE* fp = std::fopen((std::string(folder) + "/" + name + ".png").c_str(), "wb")) {
                std::fwrite(png.data(), 1, png.size(), fp);
                std::fclose(fp);
            }
        }
        for (const auto& [w, h, s] : {std::tuple{620, 330, 1.0}, std::tuple{block.w(), block.h(), 2.0}}) {
            auto [canvas, band] = dt::render_on(f->scene.value(), w, h, s, f->highlights, [](int cw, int ch) {
                return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
            });
            out.push_back({f->caption, s, std::trunc(h * s), static_cast<const FontRecordingCanvas&>(*canvas).ops});
        }
    }
    return out;
}

bool ours(Rgb c) { return c == colours.load || c == colours.hil; }

// The points along an arc op, a degree apart.
std::vector<Pt> arc_points(const Op& o) {
    const Pt c{(o.box.x0 + o.box.x1) / 2.0, (o.box.y0 + o.box.y1) / 2.0};
    const double r = (o.box.x1 - o.box.x0) / 2.0;
    std::vector<Pt> out;
    for (double a = o.start; a <= o.end + 1e-9; a += 1.0)
        out.push_back({c.x + r * std::cos(a * PI / 180.0), c.y + r * std::sin(a * PI / 180.0)});
    return out;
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
            if (o.kind == "text" && o.box.y0 < d.h && o.text == st.value) value = &o;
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

}  // namespace
