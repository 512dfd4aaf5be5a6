// The worked solution as files: a PDF of the viewer's pages laid out for
// Letter, A4 or Legal paper, an editable Word document (DOCX) and a workbook
// (XLSX) of the structure, its figures and the result tables.  Also the
// pure pieces of the viewer's export and print commands: default file
// names, the quiz copy's name, the output guard's verdict and the print
// sequence behind a launcher interface.
//
//     int n = export_pdf(doc, "beam.pdf", "A4 \u2014 210 \u00d7 297 mm");
//     export_docx(doc, "beam.docx");
//     export_xlsx(model, result, doc, "beam.xlsx");
//
// Files.  Every file is written under a temporary name beside the target
// that takes the target's name only once the file is complete, so a
// failure or a cancellation leaves an earlier file untouched and no
// partial file.  The PDF goes into its file page by page as the pages are
// made (platform::os::AtomicFile), holding only the pages under way and
// the objects' offsets; the Word document keeps its pictures in a scratch
// file until it is zipped into its file (docx::Document::save); the
// workbook is made by libxlsxwriter in a scratch file and saved by `_save`
// (platform::os::write_file_atomic).  A failure to create, write or
// replace the file is a std::system_error (a
// std::filesystem::filesystem_error); any other failure is some other
// exception.
//
// Threads.  Everything runs on the caller's thread, which may be a worker
// (the viewer runs every export on one, with its progress and Cancel);
// `export_pdf` takes the paged layout's RENDER_LOCK while it lays the pages
// out, and paints and compresses several pages at once on threads of
// its own, joined before it returns; the file is the same whatever their
// number.  No state is kept between calls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model/structure.hpp"
#include "platform/gfx/gfx.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "solution/schema.hpp"
#include "solver/result.hpp"
#include "utils/preferences.hpp"

namespace results::solution_export {

using platform::gfx::RgbImage;
using solution::schema::DocumentPtr;
using solution::schema::SolutionDocument;

// The preferences' paper table itself, name -> (width, height) in inches.
inline constexpr const auto& PDF_PAPER_FORMATS = utils::preferences::PAPER_FORMATS;
inline constexpr std::string_view DEFAULT_PDF_PAPER = utils::preferences::DEFAULT_PAPER;
// Layout scale of PDF pages: 192 pixels per inch, a Letter page 1632 x 2112.
inline constexpr double PDF_SCALE = 2.0;
inline constexpr const char* AUTHOR = "Quorvane";

// The paper row named exactly `name`, or null.
const utils::preferences::PaperFormat* paper_format(std::string_view name);

// `paper_format` when it is exactly a paper name, else the saved paper.
std::string _paper(std::optional<std::string_view> paper_format = std::nullopt);

// One page on one sheet of `paper_format` at `dpi`: the sheet is the
// paper's size rounded to whole pixels (halves to even), white; the page is
// scaled uniformly to touch the sheet's edges in one direction (Lanczos,
// only when its size changes) and pasted centred (spare pixels halved,
// rounded down).  core::ValueError "Unknown PDF paper format: " + name for
// a name outside the table, before any image work.
RgbImage fit_pdf_page(const RgbImage& image, std::string_view paper_format, double dpi);
// The same for a transparent image: its alpha is dropped, colours kept.
RgbImage fit_pdf_page(const platform::gfx::Image& image, std::string_view paper_format, double dpi);

// How a PDF page is laid out for a sheet of `paper_format` at `dpi`: the
// sheet in whole pixels (as fit_pdf_page makes it), the layout scale
// dpi / 96 and the page height at scale 1 that gives the page the sheet's
// proportions (paged_layout::LayoutOptions::page_height), so that the page
// painted covers the sheet as it is, neither resampled nor bordered.  At
// 192 dpi a Letter page is painted 1632 × 2112 onto its 1632 × 2112 sheet,
// an A4 page (1154.3 high) 1632 × 2308 onto the 1587 × 2245 of A4, the PDF
// drawing it at the sheet's size.  core::ValueError as for fit_pdf_page.
struct SheetLayout {
    int width = 0;
    int height = 0;
    double scale = 1.0;
    double page_height = 0.0;
};
SheetLayout sheet_layout(std::string_view paper_format, double dpi);

// Writes `bytes` to `path` atomically (see the header comment).
void _save(const std::filesystem::path& path, std::string_view bytes);

// The PDF of `doc` laid out for the paper `_paper(paper_format)` at 192 dpi
// (sheet_layout; footers from the Settings), every page a sheet of that
// paper covered by its page image, with the title `doc->title` and the
// author "Quorvane".  Returns the page count.
int export_pdf(const DocumentPtr& doc, const std::filesystem::path& path,
               std::optional<std::string> paper_format = std::nullopt);

// Raised by `export_pdf` when its `cancelled` answers true; nothing is left
// at the path then, no temporary file either.
class ExportCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "export cancelled"; }
};

// What a long export reports and asks while it runs.  `cancelled` is asked
// from the exporting thread and its helpers (any thread), before the
// layout, between pages and while a page is awaited; `progress(done,
// total)` is called on the exporting thread, once with 0 when the page
// count is known and then after each page has gone into the file.
// `threads` is how many pages are painted and compressed at once
// (0: one per core, at most 6).  `confirm`, when given, has the last word instead
// of `cancelled`: it is asked once on the exporting thread when the file's
// bytes are made, just before they are saved; false cancels, and after a
// true answer nothing stops the save.
//
// `work(done, total)`, when given, is the measure of a bar, called on the
// exporting thread or its helpers' (one at a time) as the work grows by a
// five-thousandth or more: for a
// PDF, the page layout's work before the page count is known (its
// figures drawn, its steps read; LayoutOptions::work), then nothing more
// (the pages' `progress` is the bar's); for a Word document, its steps,
// each with its share of pictures, the figures counted as they are drawn.
struct PdfExportControl {
    std::function<bool()> cancelled{};
    std::function<void(int done, int total)> progress{};
    std::function<void(std::int64_t done, std::int64_t total)> work{};
    std::function<bool()> confirm{};
    int threads = 0;
};

// `export_pdf` reporting to `control`; throws ExportCancelled when cancelled.
int export_pdf(const DocumentPtr& doc, const std::filesystem::path& path, std::optional<std::string> paper_format,
               const PdfExportControl& control);

// The editable Word document of `doc` (cover section, then the body with
// its own numbered footer) on the paper `_paper(paper_format)`.
void export_docx(const DocumentPtr& doc, const std::filesystem::path& path,
                 std::optional<std::string> paper_format = std::nullopt);
// The same document as bytes (what export_docx saves).
std::string docx_bytes(const SolutionDocument& doc, std::optional<std::string> paper_format = std::nullopt);

// The workbook: "Structure", "Figures" (when a main figure exists), then one
// sheet per result table of tables(model, result, classify(model)).
void export_xlsx(const model::structure::StructuralModel& model, const solver::result::AnalysisResult& result,
                 const SolutionDocument& doc, const std::filesystem::path& path,
                 std::optional<std::string> paper_format = std::nullopt);

// `export_docx` and `export_xlsx` reporting to `control` as a PDF export
// does: `cancelled` is asked before each step of the solution, each
// picture and within a figure's drawing, `progress` gets (0, n) and
// then the steps or sheets done of n, `confirm` has the last word before the
// save.  The Word document's pictures are drawn by `threads` helpers (as a
// PDF's pages are), its body written to a scratch file step by step, and
// its package zipped under a hidden name, `cancelled` asked meanwhile, then
// `confirm` before the package takes the path's name.  Throws
// ExportCancelled; nothing is left at the path then.
void export_docx(const DocumentPtr& doc, const std::filesystem::path& path, std::optional<std::string> paper_format,
                 const PdfExportControl& control);
void export_xlsx(const model::structure::StructuralModel& model, const solver::result::AnalysisResult& result,
                 const SolutionDocument& doc, const std::filesystem::path& path,
                 std::optional<std::string> paper_format, const PdfExportControl& control);

// One result table as the workbook writes it: (title, columns, rows).
struct SheetTable {
    std::string title;
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
};
// The workbook of `doc` and the given tables as bytes (what export_xlsx
// saves); `paper_format` as for export_xlsx.
std::string xlsx_bytes(const SolutionDocument& doc, const std::vector<SheetTable>& tables,
                       std::optional<std::string> paper_format = std::nullopt);

// ---------------------------------------------------------------------------
// Shared pieces

// PNG bytes of the image stating 300 pixels per inch (pHYs 11811 per metre);
// an RGB image gives colour type 2, a transparent one type 6.
std::string _png(const RgbImage& img);
std::string _png(const platform::gfx::Image& img);

// A cell as a number when its text, with "−" (U+2212) read as "-", is a
// strict decimal (blanks around, sign, digits, point, exponent) of finite
// value; else the text unchanged.
std::variant<double, std::string> _num(std::string_view v);

// The odd-page footer of a worksheet: "&L" + left as a SpreadsheetML
// string (core::text::ooxml_text) with "&" doubled (cut so the whole stays
// within 255 characters) and, with page numbers, "&RPage &P of &N"; empty
// when there is nothing to show.
std::string _xlsx_footer(std::string_view left, bool page_numbers);

// The XLSX paper-size code of a paper name: Letter 1, Legal 5, A4 9.
int xlsx_paper_code(std::string_view paper_name);

// A sheet name from a table title: `[]:*?/\` become "_", at most 31
// characters, "Sheet" when empty, and made unique against `taken` (case
// blind) by a " (n)" suffix within the 31.
std::string sheet_name(std::string_view title, const std::vector<std::string>& taken);

// ---------------------------------------------------------------------------
// Pieces of the viewer's export and print commands

// The initial file name of an export: the title with every code point that
// is neither a Unicode letter, a numeric character, " ", "-" nor "_"
// turned into "_", cut to 60 code points, "solution" when empty, then
// `extension` (".pdf", ".docx", ".xlsx").
std::string default_file_name(std::string_view title, std::string_view extension);

// The quiz copy's path: " (Quiz)" before the extension of the last
// component (from its last dot; a leading dot does not count), or at the
// end when there is none.  "b.final.docx" -> "b.final (Quiz).docx".
std::string _quiz_path(std::string_view path);

// The files of an export: the first solution under `path`, every later one
// under _quiz_path(path).
std::vector<std::pair<DocumentPtr, std::string>> _export_targets(
    const std::vector<std::pair<std::string, DocumentPtr>>& solutions, const std::string& path);

// "Exported: " + the paths joined by "  ·  ".
std::string exported_status(const std::vector<std::pair<DocumentPtr, std::string>>& targets);

// Why print and export must not run now: the first of the practice lock,
// the pages being prepared and a stale solution.  `warning` is true for the
// stale text (a warning box), false for the others (an information box).
struct Refusal {
    std::string text;
    bool warning = false;
};
std::optional<Refusal> output_refusal(bool practice_first_locked, bool busy,
                                      const std::optional<std::string>& stale_message);

inline constexpr const char* PRACTICE_FIRST_TEXT =
    "Practice first is on. Finish the practice questions (or open a solution step from Practice) before "
    "printing or exporting.";
inline constexpr const char* BUSY_TEXT = "The solution pages are still being prepared. Try again in a moment.";
inline constexpr const char* SAVE_FAILED_PREFIX = "The file could not be saved: ";
inline constexpr const char* IMAGE_SAVE_FAILED_PREFIX = "The image could not be saved: ";
// What a person is told about a failed write: the operating system's reason
// ("Read-only file system") for a system error, otherwise the error's text.
std::string save_failure_reason(std::exception_ptr failure);
inline constexpr const char* FAILED_PREFIX = "The operation failed: ";
// What an export cancelled after some of its files were written says of
// them, e.g. "The export was cancelled. This file was already written and
// is kept: /home/me/beam.pdf".
std::string cancelled_after_text(const std::vector<std::string>& written);
// The status of an export stopped before its first file was written.
inline constexpr std::string_view EXPORT_CANCELED = "Export canceled; no file was written";

// The operating system's print and open actions for a file.
class PrintLauncher {
public:
    virtual ~PrintLauncher() = default;
    // Sends the file to the default printer; false when that failed.
    virtual bool print(const std::filesystem::path& file) = 0;
    // Opens the file in its default application; false when that failed.
    virtual bool open(const std::filesystem::path& file) = 0;
};

// Windows: the shell verbs "print" and "open".  Elsewhere `lp -- path` and
// `xdg-open path`, started with an argument vector (never a shell); a
// non-zero exit or a failed start counts as failed.
std::unique_ptr<PrintLauncher> system_print_launcher();

// File names of the print command by solution name.
inline constexpr const char* PRINT_FILE = "Quorvane_solution.pdf";
inline constexpr const char* PRINT_QUIZ_FILE = "Quorvane_solution_quiz.pdf";

// What the print command does for each chosen solution, in order: writes
// it with `write` to `folder` / its print file name; a write failure goes
// to `failed` and ends the run; then prints it, else opens it, else tells
// `saved_only` the path (the run goes on).
struct PrintSteps {
    std::function<void(const DocumentPtr&, const std::filesystem::path&)> write;
    std::function<void(std::exception_ptr)> failed;
    std::function<void(const std::filesystem::path&)> saved_only;
};
void print_solutions(const std::vector<std::pair<std::string, DocumentPtr>>& solutions,
                     const std::filesystem::path& folder, PrintLauncher& launcher, const PrintSteps& steps);
// "The solution was saved to " + path + ". Open it to print."
std::string saved_only_text(const std::filesystem::path& file);

}  // namespace results::solution_export
