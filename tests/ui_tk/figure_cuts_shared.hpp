// What the section-cut figure tests share: a model's worked solution, and
// on a recorded drawing whether a mark is drawn faint; QV_CUTS_PNG=<folder>
// writes the figures checked, at the PDF's scale, to be looked at.
#pragma once

#include "app/commands.hpp"
#include "figure_recording.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "solution/schema.hpp"
#include "ui_tk/figure_render.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace figure_test::cut_figures {

inline solution::schema::DocumentPtr solved(const model::structure::StructuralModel& model, const char* method = "classical_equilibrium") {
    const auto cls = app::commands::classify(model);
    const auto run = app::commands::run_analysis(model, method, std::nullopt, std::nullopt, cls);
    if (!run->ok) return nullptr;
    return app::commands::build_solution(model, *run, "student", cls);
}

// Whether op `k` lies under a veil of white (a translucent white polygon
// drawn after it over its points): drawn faint.
inline bool veiled(const std::vector<Op>& ops, std::size_t k, const std::vector<Pt>& pts) {
    std::vector<Box> veils;
    for (std::size_t v = k + 1; v < ops.size(); ++v) {
        const Op& w = ops[v];
        if (w.kind != "polygon" || w.alpha >= 1.0 || !w.fill || !(*w.fill == Rgb{255, 255, 255}) || w.pts.size() < 3)
            continue;
        Box b{1e300, 1e300, -1e300, -1e300};
        for (const Pt& q : w.pts) b = {std::min(b.x0, q.x), std::min(b.y0, q.y), std::max(b.x1, q.x), std::max(b.y1, q.y)};
        veils.push_back(b);
    }
    return std::all_of(pts.begin(), pts.end(), [&](Pt q) {
        return std::any_of(veils.begin(), veils.end(), [&](const Box& b) {
            return q.x >= b.x0 - 0.5 && q.x <= b.x1 + 0.5 && q.y >= b.y0 - 0.5 && q.y <= b.y1 + 0.5;
        });
    });
}

inline void dump(const std::string& name, int index, const solution::schema::Figure& f, int w, int h) {
    const char* folder = std::getenv("QV_CUTS_PNG");
    if (folder == nullptr || *folder == 0) return;
    std::string file = name + " " + std::to_string(index) + " " + std::to_string(w);
    for (char& ch : file)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    const std::string png = platform::gfx::png_bytes(ui_tk::figure_render::render(f.scene.value(), w, h, 2.0, f.highlights));
    if (std::FILE* fp = std::fopen((std::string(folder) + "/" + file + ".png").c_str(), "wb")) {
        std::fwrite(png.data(), 1, png.size(), fp);
        std::fclose(fp);
    }
}

}  // namespace figure_test::cut_figures
