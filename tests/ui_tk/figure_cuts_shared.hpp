// What the section-cut figure tests share: a model's worked solution, its
// figures of a kind drawn on a recording canvas at the sizes the program
// draws them, and on a recorded drawing whether a mark is drawn faint;
// QV_CUTS_PNG=<folder> writes the figures checked, at the PDF's scale, to
// be looked at.
#pragma once

#include "app/commands.hpp"
#include "figure_recording.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "core/numtext.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/worked_solutions.hpp"
#include "ui_tk/figure_render_detail.hpp"
#include "ui_tk/paged_layout.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace figure_test::cut_figures {

inline solution::schema::DocumentPtr solved(const model::structure::StructuralModel& model, const char* method = "classical_equilibrium") {
    std::string why;
    return test_support::worked_solution(model, method, {.why = &why});
}

// Whether text op `k` is a line of the legend under the figure ("P1 =
// 6.00 kip", where the load's name alone stands by its arrow): it stands
// by no joint.
inline bool legend_line(const std::vector<Op>& ops, std::size_t k) {
    const std::string& text = ops[k].text;
    const auto eq = text.find(" = ");
    if (ops[k].kind != "text" || eq == std::string::npos) return false;
    const std::string name = text.substr(0, eq);
    return std::any_of(ops.begin(), ops.end(), [&](const Op& o) { return o.kind == "text" && o.text == name; });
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

// What figure `f` draws at w x h and scale `s`, recorded with the real
// fonts.
inline std::vector<Op> recorded(const solution::schema::Figure& f, int w, int h, double s) {
    auto [canvas, band] = ui_tk::figure_render::detail::render_on(
        f.scene.value(), w, h, s, f.highlights,
        [](int cw, int ch) { return std::unique_ptr<ui_tk::figure_render::Canvas>(new FontRecordingCanvas(cw, ch)); });
    return static_cast<const FontRecordingCanvas&>(*canvas).ops;
}

// One figure as drawn and checked: the figure, its number in the
// document, its scene, and what it drew at w x h (W x H pixels) and
// scale s.
struct Drawn {
    const solution::schema::Figure& f;
    int index;
    const ui_tk::figure_render::Scene& scene;
    const std::vector<Op>& ops;
    int w, h, W, H;
    double s;
};

// The faults `check` (Drawn -> text, empty where none) finds on each figure
// of `kind` in `doc`, drawn in the viewer (620 x 330 and 880 x 420) and as
// its block on a page, each at the viewer's 50 % and 100 % and the PDF's
// scale; how many figures of that kind there are goes to `count`.  Each
// figure's faults stand under its number, caption, size and scale.  (The
// figures checked go to QV_CUTS_PNG under `name`.)
template <typename Check>
std::string faults_of_figures(const solution::schema::SolutionDocument& doc, const std::string& kind, const std::string& name,
                              const Check& check, int& count) {
    std::ostringstream out;
    int index = 0;
    count = 0;
    for (const solution::schema::Figure* f : test_support::figures_of(doc)) {
        ++index;
        if (f->kind != kind) continue;
        ++count;
        const ui_tk::figure_render::Scene scene = ui_tk::figure_render::read_scene(f->scene.value());
        const ui_tk::paged_layout::FigureBlock block(std::make_shared<const solution::schema::Figure>(*f));
        for (const auto& [w, h] : {std::pair{620, 330}, std::pair{880, 420}, std::pair{block.w(), block.h()}}) {
            dump(name, index, *f, w, h);
            for (const double s : {0.75, 1.0, 2.0}) {
                const std::vector<Op> ops = recorded(*f, w, h, s);
                const std::string found = check(Drawn{*f, index, scene, ops, w, h, static_cast<int>(std::trunc(w * s)),
                                                      static_cast<int>(std::trunc(h * s)), s});
                if (!found.empty())
                    out << " figure " << index << " \"" << f->caption << "\" at " << w << " x " << h << " scale "
                        << core::num::general(s, 3) << ":\n"
                        << found;
            }
        }
    }
    return out.str();
}

}  // namespace figure_test::cut_figures
