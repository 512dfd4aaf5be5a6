// What the figure tests of cables and trusses share: a structure solved
// into its worked solution, each figure drawn on a recording canvas as the
// PDF export draws it (its page block at scale 2) and as the Diagrams tab
// does (620 x 330 at scale 1), and the arrows, texts and members found in
// what was drawn.
#pragma once

#include "app/commands.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/worked_solutions.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/figure_render_detail.hpp"
#include "ui_tk/paged_layout.hpp"
#include "units.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace cable_truss_figures {

using namespace ui_tk::figure_render;
using figure_test::FontRecordingCanvas;
using figure_test::Op;
namespace ac = app::commands;
namespace ms = model::structure;
namespace sch = solution::schema;
namespace dt = ui_tk::figure_render::detail;
namespace pl = ui_tk::paged_layout;

// --- solving and drawing --------------------------------------------------------

inline std::pair<sch::DocumentPtr, std::string> solved(const ms::StructuralModel& model, const std::string& method,
                                                       bool us = false) {
    const figure_test::UnitSystemScope system(us);
    std::string why;
    const sch::DocumentPtr doc = test_support::worked_solution(model, method, {.why = &why});
    return {doc, why};
}

struct Drawing {
    std::vector<Op> ops;
    Scene scene;
    View view;
    double s;
    std::string where;
    int W = 0, H = 0;  // of the canvas, its legend's band included
};

// The sizes a figure is checked at: its page block at the PDF's scale 2,
// and the Diagrams tab's 620 x 330 at scale 1.
// (`more`: further sizes, as (width, height, scale).)
inline std::vector<Drawing> drawings(const sch::Figure& f, const std::vector<std::tuple<int, int, double>>& more = {}) {
    const pl::FigureBlock block(std::make_shared<const sch::Figure>(f));
    std::vector<Drawing> out;
    std::vector<std::tuple<int, int, double>> sizes{std::tuple{block.w(), block.h(), 2.0}, std::tuple{620, 330, 1.0}};
    sizes.insert(sizes.end(), more.begin(), more.end());
    for (const auto& [w, h, s] : sizes) {
        auto [canvas, band] = dt::render_on(f.scene.value(), w, h, s, f.highlights, [](int cw, int ch) {
            return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
        });
        // QV_FIGURE_PNG=<folder> writes each figure there as drawn, to be
        // looked at.
        if (const char* dump = std::getenv("QV_FIGURE_PNG"); dump != nullptr && *dump != 0) {
            const std::string file = f.caption.substr(0, 40) + " " + std::to_string(w) + " x" + std::to_string(s);
            figure_test::write_figure_png(dump, file, f, w, h, s);
        }
        // (As the figure draws it: a beam's cut figure is a sketch, a long
        // truss's member forces its left end.)
        const int W = static_cast<int>(std::trunc(w * s)), H = static_cast<int>(std::trunc(h * s));
        const Scene scene = ui_tk::figure_render::as_drawn(read_scene(f.scene.value()), W, H, s);
        const View view(scene, W, H, s);
        std::ostringstream where;
        where << "\"" << f.caption << "\" at " << w << " x " << h << " scale " << s;
        out.push_back({static_cast<const FontRecordingCanvas&>(*canvas).ops, scene, view, s, where.str(),
                       canvas->width(), canvas->height()});
    }
    return out;
}

// --- geometry ---------------------------------------------------------------------

using figure_test::distance;

using figure_test::gap;

using figure_test::to_segment;

using figure_test::box_to_segment;

// A straight arrow as drawn: its shaft, then a filled triangle whose first
// corner is the shaft's end.
struct Arrow {
    Pt tail, tip;
    Rgb color;
};

inline std::vector<Arrow> arrows_of(const std::vector<Op>& ops) {
    std::vector<Arrow> out;
    for (std::size_t k = 0; k + 1 < ops.size(); ++k) {
        const Op &line = ops[k], &head = ops[k + 1];
        if (line.kind != "line" || head.kind != "polygon" || head.pts.size() != 3 || !head.fill ||
            *head.fill != line.color)
            continue;
        if (std::hypot(head.pts[0].x - line.pts[1].x, head.pts[0].y - line.pts[1].y) > 0.01) continue;
        out.push_back({line.pts[0], line.pts[1], line.color});
    }
    return out;
}

using figure_test::texts_of;

// The segments of the structure's members as drawn.
inline std::vector<std::pair<Pt, Pt>> members_of(const Drawing& d) {
    std::vector<std::pair<Pt, Pt>> out;
    for (const SceneMember& m : d.scene.members)
        out.push_back({d.view.p(d.view.at_node(m.i)), d.view.p(d.view.at_node(m.j))});
    return out;
}

// The ticks a horizontal dimension chain draws: the x of each short
// vertical stroke of the dimension colour at the chain's level.
inline std::vector<double> chain_ticks(const Drawing& d) {
    const Palette pal;
    double level = -1e300;
    for (const Op& op : d.ops)
        if (op.kind == "line" && op.color == pal.dim && op.pts.size() == 2 &&
            std::fabs(op.pts[0].y - op.pts[1].y) < 0.5 && std::fabs(op.pts[0].x - op.pts[1].x) > 30.0 * d.s)
            level = std::max(level, op.pts[0].y);
    std::vector<double> out;
    for (const Op& op : d.ops)
        if (op.kind == "line" && op.color == pal.dim && op.pts.size() == 2 &&
            std::fabs(op.pts[0].x - op.pts[1].x) < 0.5 && std::fabs(op.pts[0].y - op.pts[1].y) < 16.0 * d.s &&
            std::min(op.pts[0].y, op.pts[1].y) <= level + 0.5 && std::max(op.pts[0].y, op.pts[1].y) >= level - 1.5)
            out.push_back(op.pts[0].x);
    return out;
}

inline const sch::Figure* figure_of_kind(const sch::SolutionDocument& doc, const std::string& kind) {
    for (const sch::Figure* f : test_support::figures_of(doc))
        if (f->kind == kind) return f;
    return nullptr;
}

}  // namespace cable_truss_figures
