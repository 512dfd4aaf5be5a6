// Families of seeded structures and a walk over their figures as the
// viewer and the PDF draw them, shared by the figure tests that check one
// kind of label over all of them (moment values by their arcs, load values
// by their marks or in the legend).
#pragma once

#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "ui_tk/couple_figures.hpp"
#include "ui_tk/figure_corpus_generator.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/figure_render_detail.hpp"
#include "ui_tk/paged_layout.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace figure_test::seeded {

struct Family {
    const char* what;
    std::vector<GeneratedStructure> (*make)();
};

inline void PrintTo(const Family& f, std::ostream* os) { *os << f.what; }

// A test's name for a family: its words joined by underscores.
inline std::string family_name(const ::testing::TestParamInfo<Family>& info) {
    std::string out = info.param.what;
    for (char& ch : out)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return out;
}

// The generated beams and frames of seed 16.
inline std::vector<GeneratedStructure> beams_and_frames() {
    std::vector<GeneratedStructure> out;
    for (GeneratedStructure& g : generated_structures(16, 4))
        if (g.name.find("generated beam") == 0 || g.name.find("generated frame") == 0) out.push_back(std::move(g));
    return out;
}

struct Size {
    int w, h;
    double s;
};

// One figure drawn at one size on a recording canvas with the real fonts.
struct Drawn {
    const GeneratedStructure& structure;
    int index;  // the figure's number in its document, from 1
    const solution::schema::Figure& figure;
    Size size;
    const std::vector<Op>& ops;
    int width;       // the canvas's pixels
    double drawing;  // the height of the drawing above the legend row
};

// Each structure of `family` solved, each of its figures `wanted` takes
// (by caption) drawn at the viewer's two sizes and at its block's on a
// page at the PDF's scale, handed to `check`.  With the environment
// variable `png_env` naming a folder, the figures are written there at the
// PDF's scale, to be looked at.
inline void each_drawn(const Family& family, const char* png_env, const std::function<bool(const std::string&)>& wanted,
                       const std::function<void(const Drawn&)>& check) {
    namespace fr = ui_tk::figure_render;
    const char* png = std::getenv(png_env);
    for (const GeneratedStructure& st : family.make()) {
        const UnitSystemScope units(st.us);
        const solution::schema::DocumentPtr doc = couples::solved(st.model);
        if (!doc) continue;
        int index = 0;
        for (const solution::schema::Figure* f : test_support::figures_of(*doc)) {
            ++index;
            if (!wanted(f->caption)) continue;
            const ui_tk::paged_layout::FigureBlock block(std::make_shared<const solution::schema::Figure>(*f));
            if (png != nullptr && *png != 0)
                write_figure_png(png, st.name + " " + std::to_string(index), *f, block.w(), block.h(), 2.0);
            for (const Size& size : {Size{620, 330, 1.0}, Size{900, 520, 1.0}, Size{block.w(), block.h(), 2.0}}) {
                auto [canvas, band] = fr::detail::render_on(f->scene.value(), size.w, size.h, size.s, f->highlights,
                                                            [](int cw, int ch) {
                                                                return std::unique_ptr<fr::Canvas>(new FontRecordingCanvas(cw, ch));
                                                            });
                (void)band;
                check(Drawn{st, index, *f, size, static_cast<const FontRecordingCanvas&>(*canvas).ops, canvas->width(),
                            std::trunc(size.h * size.s)});
            }
        }
    }
}

}  // namespace figure_test::seeded
