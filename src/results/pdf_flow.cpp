// The flow layout: a cursor walks down the page frame; paragraphs break
// into Pango lines, tables into rows, and whatever does not fit starts a
// new page.
#include "results/pdf_flow.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/errors.hpp"
#include "core/text.hpp"
#include "platform/gfx/truetype.hpp"
#include "results/raster_sketch.hpp"

namespace results::pdf {

ParagraphStyle title_style() {
    ParagraphStyle s;
    s.bold = true;
    s.size = 18;
    s.leading = 22;
    s.space_after = 6;
    s.align = "center";
    return s;
}

ParagraphStyle body_style() {
    ParagraphStyle s;
    s.space_before = 6;
    return s;
}

ParagraphStyle heading2_style() {
    ParagraphStyle s;
    s.bold = true;
    s.size = 14;
    s.leading = 18;
    s.space_before = 12;
    s.space_after = 6;
    return s;
}

ParagraphStyle heading3_style() {
    ParagraphStyle s;
    s.bold = true;
    s.italic = true;
    s.size = 12;
    s.leading = 14;
    s.space_before = 12;
    s.space_after = 6;
    return s;
}

ParagraphStyle code_style() {
    ParagraphStyle s;
    s.family = "Courier";
    s.size = 8;
    s.leading = 8.8;
    s.left_indent = 36;
    return s;
}

namespace {

void set_colour(cairo_t* cr, const std::string& colour) {
    const raster::Rgb c = raster::parse_colour(colour);
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

struct PngReader {
    const std::string* data;
    std::size_t at = 0;
};

cairo_status_t read_png(void* closure, unsigned char* data, unsigned int length) {
    auto* r = static_cast<PngReader*>(closure);
    if (r->at + length > r->data->size()) return CAIRO_STATUS_READ_ERROR;
    std::copy_n(r->data->data() + r->at, length, data);
    r->at += length;
    return CAIRO_STATUS_SUCCESS;
}

struct LayoutDeleter {
    void operator()(PangoLayout* l) const { g_object_unref(l); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

// A layout of `text` for drawing on `cr`, wrapped at `width` points where
// it is given.  Its Cairo fonts, and those `cr` draws it with, are held for
// the process: other threads may draw with the same ones while this one
// lets its Pango fonts go (see platform::gfx::hold_scaled_font).
LayoutPtr make_layout(cairo_t* cr, const std::string& text, const std::string& family, bool bold, bool italic,
                      double size, std::optional<double> width = std::nullopt) {
    LayoutPtr layout(pango_cairo_create_layout(cr));
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, family.c_str());
    pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(font, italic ? PANGO_STYLE_OBLIQUE : PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font);
    pango_font_description_free(font);
    // The PDF keeps each glyph's text, which Cairo refuses when it is invalid
    // UTF-8 or holds a noncharacter.
    const std::string shown = core::text::interchange_text(text);
    pango_layout_set_text(layout.get(), shown.c_str(), static_cast<int>(shown.size()));
    if (width) {
        pango_layout_set_width(layout.get(), static_cast<int>(*width * PANGO_SCALE));
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    }
    platform::gfx::hold_layout_fonts(layout.get(), cr);
    return layout;
}

double text_width(PangoLayout* layout) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return logical.width / static_cast<double>(PANGO_SCALE);
}

double first_baseline(PangoLayout* layout) {
    return pango_layout_get_baseline(layout) / static_cast<double>(PANGO_SCALE);
}

class Flow {
public:
    Flow(const Document& d, cairo_t* cr) : d_(d), cr_(cr) { y_ = d.margin_top; }

    double frame_x() const { return d_.margin_left; }
    double frame_w() const { return d_.page_w - d_.margin_left - d_.margin_right; }
    double bottom() const { return d_.page_h - d_.margin_bottom; }
    bool at_top() const { return y_ <= d_.margin_top; }

    void new_page() {
        finish_page();
        cairo_show_page(cr_);
        ++page_;
        y_ = d_.margin_top;
    }

    void finish_page() {
        if (d_.on_page) {
            cairo_save(cr_);
            d_.on_page(cr_, page_, d_.page_w, d_.page_h);
            cairo_restore(cr_);
        }
    }

    void paragraph(const Paragraph& p) {
        const ParagraphStyle& s = p.style;
        if (!at_top()) y_ += s.space_before;
        if (!p.text.empty()) {
            LayoutPtr layout = make_layout(cr_, p.text, s.family, s.bold, s.italic, s.size, frame_w() - s.left_indent);
            pango_layout_set_alignment(layout.get(), s.align == "center"  ? PANGO_ALIGN_CENTER
                                                     : s.align == "right" ? PANGO_ALIGN_RIGHT
                                                                          : PANGO_ALIGN_LEFT);
            const double ascent = first_baseline(layout.get());
            PangoLayoutIter* it = pango_layout_get_iter(layout.get());
            do {
                if (y_ + s.leading > bottom() && !at_top()) new_page();
                PangoRectangle logical;
                pango_layout_iter_get_line_extents(it, nullptr, &logical);
                PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
                cairo_set_source_rgb(cr_, 0, 0, 0);
                cairo_move_to(cr_, frame_x() + s.left_indent + logical.x / static_cast<double>(PANGO_SCALE),
                              y_ + std::min(ascent, s.leading - 0.5));
                pango_cairo_show_layout_line(cr_, line);
                y_ += s.leading;
            } while (pango_layout_iter_next_line(it));
            pango_layout_iter_free(it);
        }
        y_ += s.space_after;
    }

    void spacer(const Spacer& s) {
        if (y_ + s.height > bottom()) {
            new_page();
            return;
        }
        y_ += s.height;
    }

    void image(const Image& img) {
        PngReader reader{&img.png};
        cairo_surface_t* picture = cairo_image_surface_create_from_png_stream(read_png, &reader);
        if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(picture);
            throw core::ValueError("the image is not a PNG");
        }
        const int pw = cairo_image_surface_get_width(picture), ph = cairo_image_surface_get_height(picture);
        if (y_ + img.height > bottom() && !at_top()) new_page();
        const double x = frame_x() + std::max(0.0, (frame_w() - img.width) / 2.0);
        cairo_save(cr_);
        cairo_translate(cr_, x, y_);
        cairo_scale(cr_, img.width / pw, img.height / ph);
        cairo_set_source_surface(cr_, picture, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_BEST);
        cairo_paint(cr_);
        cairo_restore(cr_);
        cairo_surface_destroy(picture);
        y_ += img.height;
    }

    void table(const Table& t) {
        if (t.rows.empty()) return;
        std::size_t columns = 0;
        for (const auto& r : t.rows) columns = std::max(columns, r.size());
        if (columns == 0) return;
        std::vector<double> widths(columns, 2 * t.pad_x);
        for (const auto& r : t.rows) {
            for (std::size_t c = 0; c < r.size(); ++c) {
                LayoutPtr l = make_layout(cr_, r[c], "Helvetica", false, false, t.font_size);
                widths[c] = std::max(widths[c], text_width(l.get()) + 2 * t.pad_x);
            }
        }
        double total = 0;
        for (double w : widths) total += w;
        if (total > frame_w()) {
            for (double& w : widths) w *= frame_w() / total;
            total = frame_w();
        }
        const double left = frame_x() + (frame_w() - total) / 2.0;
        const double row_h = t.leading + 2 * t.pad_y;
        const std::size_t header = static_cast<std::size_t>(std::clamp(t.repeat_rows, 0, static_cast<int>(t.rows.size())));
        const auto draw_row = [&](const std::vector<std::string>& row, bool is_header) {
            double x = left;
            for (std::size_t c = 0; c < columns; ++c) {
                if (is_header) {
                    set_colour(cr_, t.header_background);
                    cairo_rectangle(cr_, x, y_, widths[c], row_h);
                    cairo_fill(cr_);
                }
                if (c < row.size() && !row[c].empty()) {
                    LayoutPtr l = make_layout(cr_, row[c], "Helvetica", false, false, t.font_size);
                    const double w = text_width(l.get());
                    double tx = x + t.pad_x;
                    if (t.align == "right") tx = x + widths[c] - t.pad_x - w;
                    else if (t.align == "center") tx = x + (widths[c] - w) / 2.0;
                    if (is_header) set_colour(cr_, t.header_text);
                    else cairo_set_source_rgb(cr_, 0, 0, 0);
                    cairo_save(cr_);
                    cairo_rectangle(cr_, x, y_, widths[c], row_h);
                    cairo_clip(cr_);
                    cairo_move_to(cr_, tx, y_ + t.pad_y + first_baseline(l.get()));
                    pango_cairo_show_layout_line(cr_, pango_layout_get_line_readonly(l.get(), 0));
                    cairo_restore(cr_);
                }
                set_colour(cr_, t.grid_colour);
                cairo_set_line_width(cr_, t.grid_width);
                cairo_rectangle(cr_, x, y_, widths[c], row_h);
                cairo_stroke(cr_);
                x += widths[c];
            }
            y_ += row_h;
        };
        if (y_ + row_h * static_cast<double>(std::min(t.rows.size(), header + 1)) > bottom() && !at_top()) new_page();
        for (std::size_t r = 0; r < header; ++r) draw_row(t.rows[r], true);
        for (std::size_t r = header; r < t.rows.size(); ++r) {
            if (y_ + row_h > bottom()) {
                new_page();
                for (std::size_t h = 0; h < header; ++h) draw_row(t.rows[h], true);
            }
            draw_row(t.rows[r], false);
        }
    }

private:
    const Document& d_;
    cairo_t* cr_;
    double y_ = 0;
    int page_ = 1;
};

}  // namespace

void draw_centred(cairo_t* cr, const std::string& text, const std::string& family, double size, double x, double y) {
    LayoutPtr l = make_layout(cr, text, family, false, false, size);
    const double w = text_width(l.get());
    cairo_move_to(cr, x - w / 2.0, y);
    pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(l.get(), 0));
}

std::string render(const Document& document, const std::vector<Flowable>& flow) {
    if (!(document.page_w > 0 && document.page_h > 0 && std::isfinite(document.page_w) && std::isfinite(document.page_h)))
        throw core::ValueError("the page size must be positive");
    std::string out;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append, &out, document.page_w, document.page_h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        throw std::runtime_error("the PDF could not be made");
    }
    // Cairo refuses a text that is invalid UTF-8 or holds a noncharacter.
    const std::string title = core::text::interchange_text(document.title);
    if (!title.empty()) cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_t* cr = cairo_create(surface);
    try {
        Flow f(document, cr);
        for (const Flowable& item : flow) {
            if (const auto* p = std::get_if<Paragraph>(&item)) f.paragraph(*p);
            else if (const auto* s = std::get_if<Spacer>(&item)) f.spacer(*s);
            else if (const auto* t = std::get_if<Table>(&item)) f.table(*t);
            else f.image(std::get<Image>(item));
        }
        f.finish_page();
        cairo_show_page(cr);
    } catch (...) {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        throw;
    }
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t finished = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS || finished != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(std::string("the PDF could not be written: ") +
                                 cairo_status_to_string(status != CAIRO_STATUS_SUCCESS ? status : finished));
    return out;
}

}  // namespace results::pdf
