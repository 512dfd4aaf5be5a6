// Inner pieces of the solution export, open to its tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "platform/gfx/packed_image.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "results/docx_writer.hpp"
#include "results/solution_export.hpp"
#include "ui_tk/paged_layout.hpp"

namespace results::solution_export::detail {

// "0F172A" for (15, 23, 42).
std::string hex(const platform::gfx::Rgb8& c);
// The text of every entry of a list value (none or not a list: empty).
std::vector<std::string> value_texts(const core::Value* list);

// Appends the cover page to `d` and closes its section (the next section
// starts on a new page).
void docx_cover(docx::Document& d, const SolutionDocument& doc, double text_w);
// The whole Word document of `doc`, not yet packed; with `control`, asked
// and told as export_docx says.
docx::Document build_docx(const SolutionDocument& doc, std::optional<std::string> paper_format,
                          const PdfExportControl* control = nullptr);

// The pictures the Word document sets for a figure, in order: the figure's
// own, or, where the pages draw it in parts on following figures (a long
// truss's), one for each part, drawn at the size its page block takes.
// Each with its caption, its PNG, the pixel width it is set by and the
// size (base px) it was drawn from.
struct FigurePicture {
    std::string caption;
    std::string png;
    int width = 0;
    int drawn_w = 0, drawn_h = 0;
};
// `drawn`, where given, is told the work (in 1/WORK_SCALE of a unit) of a
// figure drawn in parts as its parts are drawn: each part done its share
// of drawn_work's, the one under way its stop points' part.
std::vector<FigurePicture> docx_figure(const solution::schema::Figure& figure,
                                       std::atomic<std::int64_t>* drawn = nullptr);
// Its pictures one at a time: a part of it (`each`, the part's work as
// part_work counts it; `drawn` told `before` and the part's work so far),
// or the figure drawn whole.
FigurePicture docx_part_picture(const solution::schema::Figure& part, const ui_tk::paged_layout::FigureWork& each,
                                std::int64_t before = 0, std::atomic<std::int64_t>* drawn = nullptr);
FigurePicture docx_whole_picture(const solution::schema::Figure& figure);

// The PDF sheet of a page held packed: pdf_image(fit_pdf_page(page
// unpacked, paper, dpi)), the same bytes, made a band of rows at a time
// from the packed rows, so neither the page unpacked nor the sheet is ever
// held whole.  The errors of fit_pdf_page.
ui_tk::paged_layout::PdfImage pdf_sheet(const platform::gfx::PackedImage& page, std::string_view paper, double dpi);
// The same from the page's raster, read in place; the unused top byte of
// its pixels is cleared first (the packed rows hold none).
ui_tk::paged_layout::PdfImage pdf_sheet(platform::gfx::RgbImage& page, std::string_view paper, double dpi);

// The image of a page held packed as the PDF holds it: pdf_image(page
// unpacked), made a band of rows at a time, the page never unpacked whole.
ui_tk::paged_layout::PdfImage pdf_page_image(const platform::gfx::PackedImage& page);

// How many helpers paint an export's pages or pictures: `asked`, or for 0
// one per core, at most six.
int helper_count(int asked);

// Displayed size of a figure picture on a workbook sheet, in pixels, and
// the scale that gives it for an image of `px` pixels at 300 per inch.
inline constexpr int XLSX_PICTURE_W = 720;
inline constexpr int XLSX_PICTURE_H = 360;
double xlsx_picture_scale(int shown_px, int image_px);

}  // namespace results::solution_export::detail
