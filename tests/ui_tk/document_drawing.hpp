// A figure drawn as the PDF draws it: its page block at scale 2, as a
// document figure (drawn larger where it needs the room), on a recording
// canvas with the figure fonts' own metrics; and the same drawing written
// out as a picture, to be looked at.
#pragma once

#include "platform/gfx/rgb_image.hpp"
#include "solution/schema.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/figure_render_detail.hpp"
#include "ui_tk/paged_layout.hpp"
#include "ui_tk/paged_layout_figures.hpp"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace figure_test {

struct DocumentDrawn {
    std::vector<Op> ops;
    // Its size as drawn, what it leaves out for room, whether in rows.
    ui_tk::figure_render::RenderContext last;
    int canvas_w = 0, canvas_h = 0;
    int band = 0;  // the legend's, at the canvas's foot
    double s = 2.0;  // its scale

    // The drawing's height, the legend band aside.
    int drawing_h() const { return canvas_h - band; }
    // The labels it leaves out for room, of every kind.
    std::int64_t left_out() const {
        return last.values_left_out + last.reactions_left_out + last.letters_left_out + last.load_labels_left_out +
               last.forces_left_out;
    }
};

// The options a page figure is drawn with in a block of height `block_h`.
inline ui_tk::figure_render::RenderOptions document_options(int block_h) {
    return {.document = true,
            .max_width = ui_tk::paged_layout::FIGURE_MAX_W,
            .max_height = ui_tk::paged_layout::figure_room(block_h)};
}

// (At scale `s`, the PDF's 2 unless given.)
inline DocumentDrawn draw_as_document(const solution::schema::Figure& f, double s = 2.0) {
    namespace fr = ui_tk::figure_render;
    const ui_tk::paged_layout::FigureBlock block(std::make_shared<const solution::schema::Figure>(f));
    DocumentDrawn out;
    out.s = s;
    auto [canvas, band] = fr::detail::render_on(
        f.scene.value(), block.w(), block.h(), out.s, f.highlights,
        [](int cw, int ch) { return std::unique_ptr<fr::Canvas>(new FontRecordingCanvas(cw, ch)); }, &out.last,
        document_options(block.h()));
    out.ops = std::move(static_cast<FontRecordingCanvas&>(*canvas).ops);
    out.canvas_w = canvas->width();
    out.canvas_h = canvas->height();
    out.band = band;
    return out;
}

// Writes `f` as the PDF draws it to <folder>/<name>.png, every character
// of the name but letters and digits made '_'.
inline void write_document_png(const std::string& folder, std::string name, const solution::schema::Figure& f) {
    const ui_tk::paged_layout::FigureBlock block(std::make_shared<const solution::schema::Figure>(f));
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    const std::string png = platform::gfx::png_bytes(ui_tk::figure_render::render(
        f.scene.value(), block.w(), block.h(), 2.0, f.highlights, document_options(block.h())));
    if (std::FILE* fp = std::fopen((folder + "/" + name + ".png").c_str(), "wb"); fp != nullptr) {
        std::fwrite(png.data(), 1, png.size(), fp);
        std::fclose(fp);
    }
}

}  // namespace figure_test
