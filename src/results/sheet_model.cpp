// The in-memory workbook and its emission through libxlsxwriter.
#include "results/sheet_model.hpp"

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "core/text.hpp"
#include "platform/os/os.hpp"
#include "results/raster_sketch.hpp"
#include "results/xlsx_scratch.hpp"

namespace results::sheet {

namespace fs = std::filesystem;

CellValue safe(CellValue v) {
    if (const double* d = std::get_if<double>(&v); d && !std::isfinite(*d)) return std::string(PLACEHOLDER);
    return v;
}

std::string column_letter(int col) {
    if (col < 1) throw core::ValueError("column numbers start at 1");
    std::string out;
    while (col > 0) {
        const int rem = (col - 1) % 26;
        out.insert(out.begin(), static_cast<char>('A' + rem));
        col = (col - 1) / 26;
    }
    return out;
}

std::string ref(int row, int col) { return column_letter(col) + core::num::integer(row); }

std::pair<int, int> parse_ref(const std::string& text) {
    std::size_t i = 0;
    int col = 0;
    while (i < text.size() && text[i] >= 'A' && text[i] <= 'Z') col = col * 26 + (text[i++] - 'A' + 1);
    const auto row = core::num::parse_integer(std::string_view(text).substr(i));
    if (col == 0 || i == text.size() || !row || *row < 1 || text[i] == ' ' || text[i] == '+')
        throw core::ValueError("not a cell reference: " + text);
    return {static_cast<int>(*row), col};
}

namespace {

Range parse_range(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) throw core::ValueError("not a range: " + text);
    const auto [r1, c1] = parse_ref(text.substr(0, colon));
    const auto [r2, c2] = parse_ref(text.substr(colon + 1));
    return {r1, c1, r2, c2};
}

}  // namespace

Cell& Worksheet::cell(int row, int col) {
    if (row < 1 || col < 1) throw core::ValueError("rows and columns start at 1");
    return cells[{row, col}];
}

Cell& Worksheet::cell(const std::string& r) {
    const auto [row, col] = parse_ref(r);
    return cell(row, col);
}

const Cell* Worksheet::find(int row, int col) const {
    const auto it = cells.find({row, col});
    return it == cells.end() ? nullptr : &it->second;
}

void Worksheet::set(int row, int col, CellValue value) { cell(row, col).value = safe(std::move(value)); }

void Worksheet::merge(int r1, int c1, int r2, int c2) {
    if (r1 < 1 || c1 < 1 || r2 < r1 || c2 < c1) throw core::ValueError("an empty merge range");
    for (const Range& m : merges) {
        if (!(r2 < m.r1 || m.r2 < r1 || c2 < m.c1 || m.c2 < c1))
            throw core::ValueError("merge ranges overlap: " + ref(r1, c1) + ":" + ref(r2, c2));
    }
    merges.push_back({r1, c1, r2, c2});
    cell(r1, c1);
}

void Worksheet::merge(const std::string& r) {
    const Range m = parse_range(r);
    merge(m.r1, m.c1, m.r2, m.c2);
}

bool Worksheet::unmerge(int r1, int c1, int r2, int c2) {
    const Range wanted{r1, c1, r2, c2};
    const auto it = std::find(merges.begin(), merges.end(), wanted);
    if (it == merges.end()) return false;
    merges.erase(it);
    return true;
}

bool Worksheet::unmerge(const std::string& r) {
    const Range m = parse_range(r);
    return unmerge(m.r1, m.c1, m.r2, m.c2);
}

int Worksheet::last_row() const {
    int last = 0;
    for (const auto& [key, c] : cells) last = std::max(last, key.first);
    for (const Range& m : merges) last = std::max(last, m.r2);
    return last;
}

int Worksheet::last_column() const {
    int last = 0;
    for (const auto& [key, c] : cells) last = std::max(last, key.second);
    for (const Range& m : merges) last = std::max(last, m.c2);
    return last;
}

Workbook::Workbook() { sheets_.emplace_back("Sheet1"); }

Worksheet& Workbook::add_sheet(const std::string& name) {
    if (find(name)) throw core::ValueError("a sheet named " + name + " exists already");
    sheets_.emplace_back(name);
    return sheets_.back();
}

const Worksheet* Workbook::find(const std::string& name) const {
    for (const Worksheet& s : sheets_)
        if (s.name == name) return &s;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Emission

namespace {

lxw_color_t colour(const std::string& hex) {
    std::uint32_t v = 0;
    for (const char c : hex) {
        v <<= 4;
        if (c >= '0' && c <= '9') v |= static_cast<std::uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F') v |= static_cast<std::uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f') v |= static_cast<std::uint32_t>(c - 'a' + 10);
        else throw core::ValueError("not a colour: " + hex);
    }
    if (hex.size() != 6) throw core::ValueError("not a colour: " + hex);
    return v;
}

void check(lxw_error e, const char* what) {
    if (e != LXW_NO_ERROR) throw std::runtime_error(std::string(what) + ": " + lxw_strerror(e));
}

constexpr std::size_t CELL_TEXT_MAX = 32767;  // bytes, a safe bound on characters

// Texts a cell can hold: a SpreadsheetML string (core::text::ooxml_text)
// of at most the 32 767 characters a cell takes, the text cut on a
// character boundary before it is escaped.
std::string cell_text(const std::string& text) {
    std::string clean = core::text::xml_text(text);
    std::string out = core::text::ooxml_text(clean);
    while (out.size() > CELL_TEXT_MAX) {
        std::size_t cut = clean.size() - std::min(clean.size(), out.size() - CELL_TEXT_MAX);
        while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80) --cut;
        clean.resize(cut);
        out = core::text::ooxml_text(clean);
    }
    return out;
}

// One workbook being written from its sheet models.
class Emitter {
public:
    lxw_format* format(const CellStyle& s) {
        if (s == CellStyle{}) return nullptr;
        if (const auto it = cache_.find(s); it != cache_.end()) return it->second;
        lxw_format* f = workbook_add_format(scratch_.get());
        if (!f) throw std::runtime_error("the workbook could not make a cell format");
        if (s.bold) format_set_bold(f);
        if (!s.font_color.empty()) format_set_font_color(f, colour(s.font_color));
        if (s.font_size > 0) format_set_font_size(f, s.font_size);
        if (!s.fill.empty()) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, colour(s.fill));
        }
        if (s.h_align == "left") format_set_align(f, LXW_ALIGN_LEFT);
        else if (s.h_align == "center") format_set_align(f, LXW_ALIGN_CENTER);
        else if (s.h_align == "right") format_set_align(f, LXW_ALIGN_RIGHT);
        if (s.v_align == "center") format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        else if (s.v_align == "top") format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        if (s.wrap) format_set_text_wrap(f);
        if (!s.border.empty()) {
            format_set_border(f, LXW_BORDER_THIN);
            format_set_border_color(f, colour(s.border));
        }
        if (!s.num_format.empty()) format_set_num_format(f, s.num_format.c_str());
        cache_.emplace(s, f);
        return f;
    }

    void write_cell(lxw_worksheet* ws, int row, int col, const Cell& c) {
        lxw_format* f = format(c.style);
        const auto r = static_cast<lxw_row_t>(row - 1);
        const auto k = static_cast<lxw_col_t>(col - 1);
        const CellValue v = safe(c.value);
        if (const auto* i = std::get_if<std::int64_t>(&v)) {
            check(worksheet_write_number(ws, r, k, static_cast<double>(*i), f), "a number cell");
        } else if (const auto* d = std::get_if<double>(&v)) {
            check(worksheet_write_number(ws, r, k, *d, f), "a number cell");
        } else if (const auto* s = std::get_if<std::string>(&v)) {
            const std::string text = cell_text(*s);
            if (text.empty()) check(worksheet_write_blank(ws, r, k, f), "a blank cell");
            else check(worksheet_write_string(ws, r, k, text.c_str(), f), "a text cell");
        } else if (f) {
            check(worksheet_write_blank(ws, r, k, f), "a blank cell");
        }
    }

    void sheet(const Worksheet& model) {
        lxw_worksheet* ws = workbook_add_worksheet(scratch_.get(), core::text::xml_text(model.name).c_str());
        if (!ws) throw std::runtime_error("the workbook could not add the sheet " + model.name);
        for (const auto& [col, width] : model.column_widths)
            check(worksheet_set_column(ws, static_cast<lxw_col_t>(col - 1), static_cast<lxw_col_t>(col - 1), width,
                                       nullptr),
                  "a column width");
        for (const auto& [row, height] : model.row_heights)
            check(worksheet_set_row(ws, static_cast<lxw_row_t>(row - 1), height, nullptr), "a row height");
        const auto in_merge = [&](int row, int col) {
            for (const Range& m : model.merges)
                if (row >= m.r1 && row <= m.r2 && col >= m.c1 && col <= m.c2) return &m;
            return static_cast<const Range*>(nullptr);
        };
        // A merged range shows its first cell's style across the range.
        for (const Range& m : model.merges) {
            const Cell* anchor = model.find(m.r1, m.c1);
            lxw_format* f = anchor ? format(anchor->style) : nullptr;
            check(worksheet_merge_range(ws, static_cast<lxw_row_t>(m.r1 - 1), static_cast<lxw_col_t>(m.c1 - 1),
                                        static_cast<lxw_row_t>(m.r2 - 1), static_cast<lxw_col_t>(m.c2 - 1), "", f),
                  "a merged range");
        }
        for (const auto& [key, c] : model.cells) {
            const Range* m = in_merge(key.first, key.second);
            if (m && (key.first != m->r1 || key.second != m->c1) && !c.has_value()) continue;
            write_cell(ws, key.first, key.second, c);
        }
        if (model.freeze)
            worksheet_freeze_panes(ws, static_cast<lxw_row_t>(model.freeze->first - 1),
                                   static_cast<lxw_col_t>(model.freeze->second - 1));
        if (!model.gridlines) worksheet_gridlines(ws, LXW_HIDE_ALL_GRIDLINES);
        if (model.autofilter) {
            const Range& a = *model.autofilter;
            check(worksheet_autofilter(ws, static_cast<lxw_row_t>(a.r1 - 1), static_cast<lxw_col_t>(a.c1 - 1),
                                       static_cast<lxw_row_t>(a.r2 - 1), static_cast<lxw_col_t>(a.c2 - 1)),
                  "an auto-filter");
        }
        for (const Picture& p : model.pictures) {
            const auto [w, h] = raster::png_size(p.png);
            if (w <= 0 || h <= 0) throw core::ValueError("a picture is not a PNG");
            // The writer shows a picture at its pixel size times the scale
            // (at 96 dpi, the PNGs here carry no resolution of their own).
            lxw_image_options o{};
            o.x_scale = static_cast<double>(p.width_px) / w;
            o.y_scale = static_cast<double>(p.height_px) / h;
            check(worksheet_insert_image_buffer_opt(ws, static_cast<lxw_row_t>(p.row - 1),
                                                    static_cast<lxw_col_t>(p.col - 1),
                                                    reinterpret_cast<const unsigned char*>(p.png.data()), p.png.size(),
                                                    &o),
                  "a picture");
        }
    }

    std::string finish() { return scratch_.finish(); }

private:
    ScratchWorkbook scratch_{"book"};
    std::map<CellStyle, lxw_format*> cache_;
};

}  // namespace

std::string xlsx_bytes(const Workbook& book) {
    Emitter e;
    for (const Worksheet& s : book.sheets()) e.sheet(s);
    return e.finish();
}

}  // namespace results::sheet
