// A small flowing-document PDF writer on Cairo and Pango: paragraphs in a
// style (word-wrapped, split across pages line by line), spacers, tables
// whose header rows repeat on every page they run onto, PNG images at a
// given size, a page callback for footers, and the document title in the
// file's metadata.
//
//     results::pdf::Document doc;
//     doc.page_w = 612; doc.page_h = 792;      // points
//     doc.title = "Report";
//     std::vector<results::pdf::Flowable> flow{
//         results::pdf::Paragraph{"Report", results::pdf::title_style()}};
//     std::string bytes = results::pdf::render(doc, flow);
//
// Paragraph and cell texts are plain text (never markup): "<", "&" show as
// themselves; every text and the title go in as core::text::interchange_text
// makes them.  Lengths in points, y downward from the page's top edge.
// Throws std::runtime_error when Cairo fails, core::ValueError on a bad
// image or page size.
#pragma once

#include <functional>
#include <string>
#include <variant>
#include <vector>

typedef struct _cairo cairo_t;

namespace results::pdf {

struct ParagraphStyle {
    std::string family = "Helvetica";
    bool bold = false;
    bool italic = false;
    double size = 10;
    double leading = 12;
    double space_before = 0;
    double space_after = 0;
    double left_indent = 0;
    std::string align = "left";  // "left", "center", "right"
};

// The usual sample style sheet.
ParagraphStyle title_style();     // Helvetica-Bold 18/22, centred
ParagraphStyle body_style();      // Helvetica 10/12, 6 before
ParagraphStyle heading2_style();  // Helvetica-Bold 14/18, 12 before, 6 after
ParagraphStyle heading3_style();  // Helvetica-BoldOblique 12/14, 12 before, 6 after
ParagraphStyle code_style();      // Courier 8/8.8, indented 36

struct Paragraph {
    std::string text;
    ParagraphStyle style;
};

struct Spacer {
    double width = 1;
    double height = 0;
};

struct Table {
    std::vector<std::vector<std::string>> rows;
    int repeat_rows = 1;
    std::string header_background = "#0f172a";
    std::string header_text = "#ffffff";
    double grid_width = 0.25;
    std::string grid_colour = "#808080";
    std::string align = "right";
    double font_size = 10;
    double leading = 12;
    double pad_x = 6, pad_y = 3;
};

struct Image {
    std::string png;
    double width = 0, height = 0;
};

using Flowable = std::variant<Paragraph, Spacer, Table, Image>;

struct Document {
    double page_w = 612, page_h = 792;
    double margin_left = 50, margin_right = 50, margin_top = 50, margin_bottom = 50;
    std::string title;
    // Called on every page once its content is drawn: (cairo context, page
    // number from 1, page width, page height).
    std::function<void(cairo_t*, int, double, double)> on_page;
};

// The PDF bytes of the flow.
std::string render(const Document& document, const std::vector<Flowable>& flow);

// Draws `text` (plain) in `family` at `size` points centred on x with its
// baseline at y; for page callbacks.
void draw_centred(cairo_t* cr, const std::string& text, const std::string& family, double size, double x, double y);

}  // namespace results::pdf
