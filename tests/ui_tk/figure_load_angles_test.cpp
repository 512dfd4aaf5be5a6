// An inclined point force states its angle on the figures that draw it with
// its name (the structure and its loading, the free bodies): an arc from a
// short horizontal line to its arrow, at the arrow's far end, with the
// angle beside it ("60°") clear of every other text and mark; and its place
// on its member is ticked by the dimension chain.  Checked on a recording
// canvas with the real fonts, at the figure's page block as the PDF draws
// it and at the Diagrams tab's 620 x 330.
//
// QV_LOAD_ANGLES_PNG=<folder> writes the figures checked, at the PDF's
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

#include <cmath>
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
namespace ac = app::commands;
namespace ms = model::structure;
namespace sch = solution::schema;
namespace dt = ui_tk::figure_render::detail;
namespace pl = ui_tk::paged_layout;
using test_support::beam_member;
using test_support::point_load;

const Palette colours;

// 30 kN at 3.00 m along member 1 of a propped cantilever (fixed at 0,
// roller at 6 m), `deg` below the horizontal, leaning right (or left).
ms::StructuralModel propped(double deg, bool left) {
    const double c = std::cos(deg * std::numbers::pi / 180.0), s = std::sin(deg * std::numbers::pi / 180.0);
    return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 6, 0)}, {beam_member(1, 1, 2)},
                               {ms::Support(1, "fixed"), ms::Support(2, "roller")}, {},
                               {point_load(1, 1, 3.0, 30.0, left ? -c : c, -s)});
}

// A pinned portal, columns 4 m and beam 6 m, 30 kN at 3.00 m along the
// beam, 60° below the horizontal leaning right.
ms::StructuralModel portal() {
    const double c = 0.5, s = std::sqrt(3.0) / 2.0;
    return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 0, 4), ms::Node(3, 6, 4), ms::Node(4, 6, 0)},
                               {beam_member(1, 1, 2), beam_member(2, 2, 3), beam_member(3, 3, 4)},
                               {ms::Support(1, "pin"), ms::Support(4, "pin")}, {},
                               {point_load(1, 2, 3.0, 30.0, c, -s)});
}

sch::DocumentPtr solved(const ms::StructuralModel& model, const std::string& method) {
    return test_support::worked_solution(model, method, {.deflection = ""});
}

Pt minus(Pt a, Pt b) { return {a.x - b.x, a.y - b.y}; }

Pt unit(Pt v) {
    const double l = std::hypot(v.x, v.y);
    return {v.x / l, v.y / l};
}

// What is wrong with the angle of the load acting along page direction
// `dir` as figure `ops` draws it (s: the scale): its arrow in the load's
// colour, the arc by its far end spanning `deg`, the angle's text by the
// arc and clear of the rest, and a tick of the dimension chain under the
// load's point.
std::string angle_faults(const std::vector<Op>& ops, Pt dir, double deg, const std::string& text, double s) {
    std::ostringstream out;
    const Op* shaft = nullptr;
    for (const Op& o : ops)
        if (o.kind == "line" && o.color == colours.load && o.pts.size() == 2) {
            const Pt u = unit(minus(o.pts[1], o.pts[0]));
            if (u.x * dir.x + u.y * dir.y > std::cos(std::numbers::pi / 180.0) &&
                std::hypot(o.pts[1].x - o.pts[0].x, o.pts[1].y - o.pts[0].y) > 20.0 * s)
                shaft = &o;
        }
    if (shaft == nullptr) return "  the load's arrow is not drawn\n";
    const Pt tail = shaft->pts[0], tip = shaft->pts[1];
    const Op* arc = nullptr;
    for (const Op& o : ops)
        if (o.kind == "arc" && o.color == colours.dim) {
            const Pt c{(o.box.x0 + o.box.x1) / 2.0, (o.box.y0 + o.box.y1) / 2.0};
            if (std::hypot(c.x - tail.x, c.y - tail.y) < 1.5 || std::hypot(c.x - tip.x, c.y - tip.y) < 1.5) arc = &o;
        }
    if (arc == nullptr) return "  no arc marks the angle at the arrow's tail or head\n";
    if (std::fabs(std::fabs(arc->end - arc->start) - deg) > 0.5)
        out << "  the arc spans " << std::fabs(arc->end - arc->start) << "°, not " << deg << "°\n";
    const Pt c{(arc->box.x0 + arc->box.x1) / 2.0, (arc->box.y0 + arc->box.y1) / 2.0};
    const double r = (arc->box.x1 - arc->box.x0) / 2.0;
    // The arc runs from the horizontal to the shaft: one of its ends on
    // the shaft's line.
    const double mid = (arc->start + arc->end) / 2.0 * std::numbers::pi / 180.0;
    const Pt at_mid{c.x + r * std::cos(mid), c.y + r * std::sin(mid)};
    const Pt along = unit(std::hypot(c.x - tail.x, c.y - tail.y) < 1.5 ? minus(tip, tail) : minus(tail, tip));
    const double across = (at_mid.x - c.x) * along.y - (at_mid.y - c.y) * along.x;
    if (!(std::fabs(across) > 0.0) || std::fabs(along.y) < 1e-9)
        out << "  the arc does not open between the shaft and the horizontal\n";
    const Op* label = nullptr;
    for (const Op& o : ops)
        if (o.kind == "text" && o.text == text) label = &o;
    if (label == nullptr) return out.str() + "  the angle \"" + text + "\" is not written\n";
    const Box& b = label->box;
    const double to_centre = std::hypot(std::max({b.x0 - c.x, 0.0, c.x - b.x1}), std::max({b.y0 - c.y, 0.0, c.y - b.y1}));
    if (to_centre > r + 16.0 * s) out << "  \"" << text << "\" stands " << to_centre / s << " px (times s) off its arc's centre\n";
    for (const Op& o : ops) {
        if (&o == label) continue;
        if (o.kind == "text" && figure_test::gap(o.box, b) < 0.5) out << "  \"" << text << "\" runs onto \"" << o.text << "\"\n";
        if ((o.kind == "line" || o.kind == "polyline") && o.pts.size() >= 2)
            for (std::size_t k = 0; k + 1 < o.pts.size(); ++k)
                if (box_to_segment(b, o.pts[k], o.pts[k + 1]) < 0.5) {
                    out << "  \"" << text << "\" lies over a line\n";
                    break;
                }
    }
    // The chain's tick under the load's point (the arrow stops 2 px short
    // of it, times s).
    const Pt point = std::hypot(c.x - tail.x, c.y - tail.y) < 1.5 ? Pt{tip.x + 2.0 * s * along.x, tip.y + 2.0 * s * along.y} : tail;
    bool ticked = false;
    for (const Op& o : ops)
        if (o.kind == "line" && o.color == colours.dim && o.pts.size() == 2 && std::fabs(o.pts[0].x - o.pts[1].x) < 0.5 &&
            std::fabs(o.pts[0].x - point.x) < 1.5 && std::min(o.pts[0].y, o.pts[1].y) > point.y)
            ticked = true;
    if (!ticked) out << "  the dimension chain has no tick under the load's point\n";
    return out.str();
}

TEST(LoadAngles, AnInclinedForceStatesItsAngleOnTheFiguresThatNameIt) {
    const struct {
        const char* name;
        ms::StructuralModel model;
        const char* method;
        Pt dir;  // on the page
    } cases[] = {
        {"propped cantilever, 60° leaning right", propped(60.0, false), "force_method", {0.5, std::sqrt(3.0) / 2.0}},
        {"propped cantilever, 60° leaning left", propped(60.0, true), "slope_deflection", {-0.5, std::sqrt(3.0) / 2.0}},
        {"portal beam, 60° leaning right", portal(), "slope_deflection", {0.5, std::sqrt(3.0) / 2.0}},
    };
    for (const auto& c : cases) {
        const sch::DocumentPtr doc = solved(c.model, c.method);
        ASSERT_TRUE(doc) << c.name;
        int checked = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            if (f->caption.find("The structure and its loading") == std::string::npos &&
                f->caption.find("Free-body diagram") == std::string::npos)
                continue;
            const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
            for (const auto& [w, h, s, document] :
                 {std::tuple{block.w(), block.h(), 2.0, true}, std::tuple{620, 330, 1.0, false}}) {
                auto [canvas, band] = dt::render_on(
                    f->scene.value(), w, h, s, f->highlights,
                    [](int cw, int ch) { return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch)); }, nullptr,
                    RenderOptions{.document = document});
                ++checked;
                if (const char* dump = std::getenv("QV_LOAD_ANGLES_PNG"); dump != nullptr && *dump != 0 && document)
                    figure_test::write_figure_png(dump, std::string(c.name) + " " + f->caption.substr(0, 40), *f, w, h, s);
                EXPECT_EQ(angle_faults(static_cast<const FontRecordingCanvas&>(*canvas).ops, c.dir, 60.0, "60°", s), "")
                    << c.name << ", \"" << f->caption << "\" at " << w << " x " << h << " scale " << s;
            }
        }
        EXPECT_GE(checked, 4) << c.name;
    }
}

}  // namespace
