// What the couple figure tests share: a model's worked solution by its
// first offered primary method (or a named one), every figure of it drawn
// at the viewer's size and at its block's on a page at the PDF's scale on
// a recording canvas with the real fonts, and the points along a drawn arc.
#pragma once

#include "app/commands.hpp"
#include "figure_recording.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/worked_solutions.hpp"
#include "ui_tk/figure_render_detail.hpp"
#include "ui_tk/paged_layout.hpp"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

namespace figure_test::couples {

// The student's worked solution of `model` by `method`, or by the first
// primary method offered that can be chosen where `method` is empty; none
// where the run fails.
inline solution::schema::DocumentPtr solved(const model::structure::StructuralModel& model, std::string method = {}) {
    const auto cls = app::commands::classify(model);
    if (method.empty())
        for (const auto& m : cls->methods())
            if (method.empty() && m.category() == "primary" && m.selectable()) method = m.code();
    std::string why;
    return test_support::worked_solution(model, method, {.why = &why, .cls = cls});
}

// One figure as drawn at one size.
struct Drawn {
    std::string caption;
    double s = 1.0;
    double h = 0.0;  // the drawing's height, above its legend
    std::vector<Op> ops;
    std::string where() const { return "\"" + caption + "\" at scale " + std::to_string(s); }
};

// Every figure of `doc` at 620 x 330 (scale 1) and at its block's size at
// scale 2; where the environment variable `png_env` names a folder, each
// figure is written there at the PDF's scale as "<what> <n>.png".
inline std::vector<Drawn> figures(const solution::schema::SolutionDocument& doc, const std::string& what,
                                  const char* png_env) {
    namespace dt = ui_tk::figure_render::detail;
    std::vector<Drawn> out;
    int index = 0;
    for (const solution::schema::Figure* f : test_support::figures_of(doc)) {
        ++index;
        const ui_tk::paged_layout::FigureBlock block(std::make_shared<const solution::schema::Figure>(*f));
        if (const char* folder = std::getenv(png_env); folder != nullptr && *folder != 0)
            write_figure_png(folder, what + " " + std::to_string(index), *f, block.w(), block.h(), 2.0);
        for (const auto& [w, h, s] : {std::tuple{620, 330, 1.0}, std::tuple{block.w(), block.h(), 2.0}}) {
            auto [canvas, band] = dt::render_on(f->scene.value(), w, h, s, f->highlights, [](int cw, int ch) {
                return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
            });
            out.push_back({f->caption, s, std::trunc(h * s), static_cast<const FontRecordingCanvas&>(*canvas).ops});
        }
    }
    return out;
}

// The points along an arc op, a degree apart.
inline std::vector<Pt> arc_points(const Op& o) {
    const Pt c{(o.box.x0 + o.box.x1) / 2.0, (o.box.y0 + o.box.y1) / 2.0};
    const double r = (o.box.x1 - o.box.x0) / 2.0;
    std::vector<Pt> out;
    for (double a = o.start; a <= o.end + 1e-9; a += 1.0)
        out.push_back({c.x + r * std::cos(a * std::numbers::pi / 180.0), c.y + r * std::sin(a * std::numbers::pi / 180.0)});
    return out;
}

}  // namespace figure_test::couples
