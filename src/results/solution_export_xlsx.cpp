// The workbook export on libxlsxwriter: the figure sheets, then one sheet
// per result table with numbers as numeric cells.
#include <xlsxwriter.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <system_error>

#include "core/errors.hpp"
#include "core/text.hpp"
#include "engine/pipeline.hpp"
#include "platform/os/os.hpp"
#include "results/solution_export.hpp"
#include "results/solution_export_detail.hpp"
#include "results/xlsx_scratch.hpp"
#include "ui_tk/paged_layout.hpp"
#include "ui_tk/result_tables.hpp"

namespace results::solution_export {

namespace fs = std::filesystem;
namespace pl = ui_tk::paged_layout;
namespace sch = solution::schema;

namespace detail {

double xlsx_picture_scale(int shown_px, int image_px) {
    // The writer shows an image at px · 96 / dpi, the dpi read from the
    // PNG's pixels per metre (11811 · 0.0254).
    const double dpi = 11811 * 0.0254;
    return shown_px * dpi / (image_px * 96.0);
}

}  // namespace detail

namespace {

struct XlsxFigure {
    const char* section;
    const char* kind;
    const char* heading;
};
constexpr XlsxFigure XLSX_FIGURES[] = {
    {"reactions", "fbd", "Reactions"},
    {"sfd", "sfd", "Shear-force diagram"},
    {"bmd", "bmd", "Bending-moment diagram"},
    {"member_force", "member_force", "Member forces"},
    {"deformed", "deflected", "Deflection (deformed shape)"},
};

constexpr lxw_color_t GRID = 0x94A3B8;

// The worked solution's workbook and its cell formats.
class Book {
public:
    Book() {
        title = add_format();
        format_set_bold(title);
        format_set_font_size(title, 13);
        header = add_format();
        format_set_bold(header);
        format_set_font_color(header, 0xFFFFFF);
        format_set_pattern(header, LXW_PATTERN_SOLID);
        format_set_bg_color(header, 0x17365D);
        set_grid(header);
        cell = add_format();
        set_grid(cell);
        heading = add_format();
        format_set_bold(heading);
        format_set_font_size(heading, 12);
        format_set_font_color(heading, 0x1E3A5F);
        caption = add_format();
        format_set_italic(caption);
        format_set_font_color(caption, 0x475569);
    }

    lxw_worksheet* sheet(const std::string& name) {
        lxw_worksheet* ws = workbook_add_worksheet(scratch_.get(), name.c_str());
        if (!ws) throw core::ValueError("the sheet " + name + " could not be added");
        names.push_back(name);
        sheets.emplace_back(name, ws);
        return ws;
    }

    static void check(lxw_error e) {
        if (e != LXW_NO_ERROR) throw std::runtime_error(std::string("the workbook could not be written: ") + lxw_strerror(e));
    }

    std::string finish() { return scratch_.finish(); }

    lxw_format* title = nullptr;
    lxw_format* header = nullptr;
    lxw_format* cell = nullptr;
    lxw_format* heading = nullptr;
    lxw_format* caption = nullptr;
    std::vector<std::string> names;
    std::vector<std::pair<std::string, lxw_worksheet*>> sheets;
    // Picture bytes stay alive until the workbook is closed.
    std::vector<std::unique_ptr<std::string>> pictures;

private:
    lxw_format* add_format() {
        lxw_format* f = workbook_add_format(scratch_.get());
        if (!f) throw std::runtime_error("the workbook could not be made");
        return f;
    }
    static void set_grid(lxw_format* f) {
        format_set_border(f, LXW_BORDER_THIN);
        format_set_border_color(f, GRID);
    }
    ScratchWorkbook scratch_{"workbook"};
};

// A text cell, written as a SpreadsheetML string (core::text::ooxml_text);
// blank when nothing of the text is left.
void write_text(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const std::string& text, lxw_format* f) {
    const std::string safe = core::text::ooxml_text(text);
    if (safe.empty()) Book::check(worksheet_write_blank(ws, row, col, f));
    else Book::check(worksheet_write_string(ws, row, col, safe.c_str(), f));
}

void put(Book& book, lxw_worksheet* ws, const sch::Figure& fig, int row, const std::string& heading) {
    // `row` counts from 1 as on the sheet.
    write_text(ws, static_cast<lxw_row_t>(row - 1), 0, heading, book.heading);
    const platform::gfx::RgbImage img = pl::figure_renderer()(fig.scene.value(), 720, 360, 1.5, fig.highlights);
    book.pictures.push_back(std::make_unique<std::string>(_png(img)));
    const std::string& png = *book.pictures.back();
    lxw_image_options opt{};
    opt.x_scale = detail::xlsx_picture_scale(detail::XLSX_PICTURE_W, img.width());
    opt.y_scale = detail::xlsx_picture_scale(detail::XLSX_PICTURE_H, img.height());
    Book::check(worksheet_insert_image_buffer_opt(ws, static_cast<lxw_row_t>(row), 0,
                                                  reinterpret_cast<const unsigned char*>(png.data()), png.size(), &opt));
    if (!fig.caption.empty())
        write_text(ws, static_cast<lxw_row_t>(row + 19), 0, fig.caption, book.caption);
}

void write_title(Book& book, lxw_worksheet* ws, const std::string& title) {
    write_text(ws, 0, 0, title, book.title);
}

void check(const PdfExportControl* control) {
    if (control && control->cancelled && control->cancelled()) throw ExportCancelled();
}

void figure_sheets(Book& book, const SolutionDocument& doc, const PdfExportControl* control,
                   const std::function<void()>& figure_done) {
    lxw_worksheet* structure = book.sheet("Structure");
    write_title(book, structure, doc.title);
    check(control);
    if (doc.problem.figure) put(book, structure, *doc.problem.figure, 3, "The structure and its loading");
    figure_done();

    std::map<std::pair<std::string, std::string>, const sch::Figure*> found;
    for (const sch::Section& section : doc.sections) {
        for (const sch::Step& step : section.steps) {
            if (step.figure) found.emplace(std::make_pair(section.key, step.figure->kind), &*step.figure);
        }
    }
    std::vector<std::pair<const sch::Figure*, const char*>> kept;
    for (const XlsxFigure& f : XLSX_FIGURES) {
        const auto it = found.find({f.section, f.kind});
        if (it != found.end()) kept.emplace_back(it->second, f.heading);
    }
    if (kept.empty()) return;
    lxw_worksheet* figures = book.sheet("Figures");
    write_title(book, figures, doc.title);
    int row = 3;
    for (const auto& [fig, heading] : kept) {
        check(control);
        put(book, figures, *fig, row, heading);
        figure_done();
        row += 23;
    }
}

// The workbook's bytes; with `control`, asked before each figure and each
// table sheet, and told the figures and sheets done of all of them.
std::string workbook_bytes(const SolutionDocument& doc, const std::vector<SheetTable>& tables,
                           std::optional<std::string> paper_format, const PdfExportControl* control) {
    const utils::preferences::FooterParts parts = utils::preferences::footer_parts(doc.title);
    const int code = xlsx_paper_code(_paper(paper_format));
    const std::string footer = _xlsx_footer(parts.left, parts.page_numbers);
    // At most the problem figure and one figure for each kept kind.
    int done = 0;
    const int total = static_cast<int>(tables.size() + 1 + std::size(XLSX_FIGURES));
    const auto report = [&] {
        if (control && control->progress) control->progress(std::min(done, total), total);
    };
    check(control);
    report();
    Book book;
    figure_sheets(book, doc, control, [&] {
        ++done;
        report();
    });
    const auto finish_sheet = [&](lxw_worksheet* ws) {
        if (!footer.empty()) Book::check(worksheet_set_footer(ws, footer.c_str()));
        worksheet_set_paper(ws, static_cast<std::uint8_t>(code));
    };
    for (const SheetTable& t : tables) {
        check(control);
        lxw_worksheet* ws = book.sheet(sheet_name(t.title, book.names));
        write_title(book, ws, doc.title);
        const auto ncols = static_cast<lxw_col_t>(t.columns.size());
        for (lxw_col_t c = 0; c < ncols; ++c)
            write_text(ws, 2, c, t.columns[c], book.header);
        lxw_row_t r = 3;
        for (const auto& row : t.rows) {
            for (lxw_col_t c = 0; c < std::max<lxw_col_t>(ncols, static_cast<lxw_col_t>(row.size())); ++c) {
                lxw_format* f = c < ncols ? book.cell : nullptr;
                if (c >= row.size()) {
                    Book::check(worksheet_write_blank(ws, r, c, f));
                    continue;
                }
                const auto v = _num(row[c]);
                if (const double* d = std::get_if<double>(&v)) Book::check(worksheet_write_number(ws, r, c, *d, f));
                else write_text(ws, r, c, row[c], f);
            }
            ++r;
        }
        for (lxw_col_t c = 0; c < ncols; ++c) {
            const double chars = static_cast<double>(pl::detail::code_points(t.columns[c]).size());
            Book::check(worksheet_set_column(ws, c, c, std::max(12.0, chars + 4), nullptr));
        }
        finish_sheet(ws);
        ++done;
        report();
    }
    for (const auto& [name, ws] : book.sheets) {
        if (name == "Structure" || name == "Figures") finish_sheet(ws);
    }
    return book.finish();
}

}  // namespace

std::string xlsx_bytes(const SolutionDocument& doc, const std::vector<SheetTable>& tables,
                       std::optional<std::string> paper_format) {
    return workbook_bytes(doc, tables, std::move(paper_format), nullptr);
}

void export_xlsx(const model::structure::StructuralModel& model, const solver::result::AnalysisResult& result,
                 const SolutionDocument& doc, const fs::path& path, std::optional<std::string> paper_format) {
    export_xlsx(model, result, doc, path, std::move(paper_format), PdfExportControl{});
}

void export_xlsx(const model::structure::StructuralModel& model, const solver::result::AnalysisResult& result,
                 const SolutionDocument& doc, const fs::path& path, std::optional<std::string> paper_format,
                 const PdfExportControl& control) {
    check(&control);
    const auto cls = engine::pipeline::classify(model);
    std::vector<SheetTable> tables;
    // A reaction's sheet row reads as the window's: its size with the
    // direction word, never a signed value beside a word of the other sense.
    for (const auto& full : ui_tk::result_tables::tables(model, result, cls.get())) {
        auto t = ui_tk::result_tables::reaction_sizes(full);
        tables.push_back(SheetTable{t.title, t.columns, t.rows});
    }
    const std::string bytes = workbook_bytes(doc, tables, std::move(paper_format), &control);
    const bool save = control.confirm ? control.confirm() : !(control.cancelled && control.cancelled());
    if (!save) throw ExportCancelled();
    _save(path, bytes);
}

}  // namespace results::solution_export
