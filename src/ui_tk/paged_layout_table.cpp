// Table blocks: column layout, measuring, splitting, painting, and the
// panels of wide tables.
#include "ui_tk/paged_layout.hpp"

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "platform/gfx/rgb_painter.hpp"
#include "ui_tk/fonts.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace ui_tk::paged_layout {

namespace {

using detail::truthy;

constexpr Rgb HEADER_FILL{241, 245, 249};
constexpr Rgb GRID{148, 163, 184};
// Most value columns of a panel; a table of up to this many plus the
// row-label column stays whole.
constexpr std::size_t PANEL_COLUMNS = 8;
// The share of the width up to which a shrunk table keeps its first column
// (the names of its rows) whole.
constexpr double ROW_NAMES_KEPT = 0.25;
// The pitch of the lines of a cell that wraps, in font sizes.
constexpr double LINE_PITCH = 1.25;

// A heading or cell as text: text as it is, anything else in its plain form.
std::string cell_text(const core::Value& v) { return v.is_text() ? v.as_text() : v.str(); }

std::vector<std::string> column_titles(const core::Value& table) {
    std::vector<std::string> cols;
    if (const core::Value* c = table.find("columns"); c != nullptr && !c->is_null())
        for (const core::Value& v : c->as_list()) cols.push_back(cell_text(v));
    return cols;
}

// Cell k of a row as text, "" past its end.
std::string cell(const core::Value& row, std::size_t k) {
    if (row.is_null()) return {};
    const core::Value::List& cells = row.as_list();
    return k < cells.size() ? cell_text(cells[k]) : std::string();
}

// The font size of a table's cells by its number of columns (at least one).
double cell_size(std::size_t columns) { return columns <= 6 ? 11.0 : columns <= 9 ? 9.0 : 7.5; }

// The height of every row, the heading row included; it depends only on
// the number of columns, so it is found without measuring a cell.
double row_height(const core::Value& table, double s) {
    std::size_t n = 0;
    if (const core::Value* c = table.find("columns"); c != nullptr && !c->is_null()) n = c->as_list().size();
    return cell_size(std::max<std::size_t>(1, n)) * PT * 1.45 * s;
}

std::string caption_of(const core::Value& table) {
    const core::Value* c = table.find("caption");
    if (c == nullptr || c->is_null()) return {};
    return cell_text(*c);
}

TextBlock caption_block(const core::Value& table) {
    return TextBlock(caption_of(table), {.size_pt = 11, .weight = "italic", .color = MUTED});
}

// Code points of numeric type "digit" that are not decimal digits
// (superscripts, subscripts, circled and parenthesised digits, ...).
constexpr std::array<std::pair<char32_t, char32_t>, 22> OTHER_DIGITS{{
    {0x00B2, 0x00B3}, {0x00B9, 0x00B9}, {0x1369, 0x1371}, {0x19DA, 0x19DA}, {0x2070, 0x2070},
    {0x2074, 0x2079}, {0x2080, 0x2089}, {0x2460, 0x2468}, {0x2474, 0x247C}, {0x2488, 0x2490},
    {0x24EA, 0x24EA}, {0x24F5, 0x24FD}, {0x24FF, 0x24FF}, {0x2776, 0x277E}, {0x2780, 0x2788},
    {0x278A, 0x2792}, {0x10A40, 0x10A43}, {0x10E60, 0x10E68}, {0x11052, 0x1105A}, {0x1F100, 0x1F10A},
    {0x1E8C7, 0x1E8CF}, {0x10B58, 0x10B5F},
}};

bool digit(char32_t c) {
    if (g_unichar_type(static_cast<gunichar>(c)) == G_UNICODE_DECIMAL_NUMBER) return true;
    return std::any_of(OTHER_DIGITS.begin(), OTHER_DIGITS.end(),
                       [c](const auto& r) { return c >= r.first && c <= r.second; });
}

}  // namespace

namespace detail {

bool numeric_cell(std::string_view text) {
    std::u32string t = code_points(text);
    std::replace(t.begin(), t.end(), U'\u2212', U'-');
    if (auto dot = t.find(U'.'); dot != std::u32string::npos) t.erase(dot, 1);
    if (auto minus = t.find(U'-'); minus != std::u32string::npos) t.erase(minus, 1);
    std::erase(t, U'\u00D7');
    std::size_t k = 0;
    while (k < t.size() && g_unichar_isspace(static_cast<gunichar>(t[k]))) ++k;
    return k < t.size() && digit(t[k]);
}

}  // namespace detail

TableBlock::TableBlock(std::shared_ptr<const core::Value> table_record, std::optional<std::vector<core::Value>> given,
                       bool show)
    : table(std::move(table_record)), show_caption(show) {
    if (!table) throw core::ValueError("a table block needs a table");
    caption_ = std::make_shared<const TextBlock>(caption_block(*table));
    if (given) {
        given_rows_ = std::make_shared<const std::vector<core::Value>>(std::move(*given));
        rows = *given_rows_;
    } else if (const core::Value* r = table->find("rows"); r != nullptr && !r->is_null()) {
        // (The record is shared and never changed: the block shows its rows
        // where they are.)
        rows = r->as_list();
    }
}

namespace {

// The rows a table's columns are measured over: the record's, so that the
// pieces of a split table keep one set of column widths (and so one height
// for each row); a block given rows of a record without any measures its own.
std::span<const core::Value> measured_rows(const core::Value& table, std::span<const core::Value> own) {
    if (const core::Value* r = table.find("rows"); r != nullptr && !r->is_null() && !r->as_list().empty())
        return r->as_list();
    return own;
}

// The widest word of a text: what its column keeps so that the text wraps
// between words only.
double widest_word(std::string_view text, const std::function<double(std::string_view)>& advance) {
    double widest = 0.0;
    std::size_t a = 0;
    while (a < text.size()) {
        const std::size_t b = std::min(text.find_first_of(" \n", a), text.size());
        if (b > a) widest = std::max(widest, advance(text.substr(a, b - a)));
        a = b + 1;
    }
    return widest;
}

}  // namespace

namespace detail {

std::vector<std::string> cell_lines(std::string_view text, double room,
                                    const std::function<double(std::string_view)>& advance) {
    if (advance(text) <= room && text.find('\n') == std::string_view::npos) return {std::string(text)};
    std::vector<std::string> out;
    for (const std::string& line : wrap(text, advance, room)) {
        if (advance(line) <= room) {
            out.push_back(line);
            continue;
        }
        // A word wider than the column: broken between its code points,
        // each line as long as fits and at least one code point.
        const std::u32string t = code_points(line);
        std::size_t from = 0;
        while (from < t.size()) {
            std::size_t to = from + 1;
            while (to < t.size() && advance(utf8(t.substr(from, to + 1 - from))) <= room) ++to;
            out.push_back(utf8(t.substr(from, to - from)));
            from = to;
        }
    }
    if (out.empty()) out.emplace_back();
    return out;
}

}  // namespace detail

std::shared_ptr<const TableBlock::Layout> TableBlock::columns(double s) const {
    const std::lock_guard<std::mutex> hold(columns_->lock);
    if (columns_->layout && columns_->s == s) return columns_->layout;
    auto out = std::make_shared<Layout>();
    out->cols = column_titles(*table);
    const std::size_t n = std::max<std::size_t>(1, out->cols.size());
    const double size = cell_size(n);
    const double avail = CONTENT_W * s;
    const std::span<const core::Value> all = measured_rows(*table, rows);
    // What a column keeps when the table must shrink: its heading and its
    // numbers whole, and the first column, which names the rows ("Non-sway",
    // "Sway case 1"), whole while it takes no more than a quarter of the
    // width; the other text cells give up the room, down to their widest
    // word where the table has room for that, and wrap onto more lines.
    std::vector<double> keep(n, 0.0), words(n, 0.0);
    double total = 0.0, kept = 0.0;
    const auto measure = [&](int px) {
        out->f = fonts::font(px);
        out->fb = fonts::font(px, "serif", "bold");
        const auto body = [&](std::string_view t) { return out->f->advance(t); };
        out->widths.assign(n, 0.0);
        keep.assign(n, 0.0);
        words.assign(n, 0.0);
        for (std::size_t k = 0; k < n; ++k) {
            double widest = out->fb->advance(k < out->cols.size() ? out->cols[k] : std::string());
            keep[k] = widest;
            for (const core::Value& row : all) {
                const std::string text = cell(row, k);
                const double w = out->f->advance(text);
                widest = std::max(widest, w);
                if (detail::numeric_cell(text))
                    keep[k] = std::max(keep[k], w);
                else if (w > words[k])
                    words[k] = std::max(words[k], widest_word(text, body));
            }
            if (k == 0 && n > 1 && widest <= ROW_NAMES_KEPT * avail) keep[k] = widest;
            out->widths[k] = widest + 12 * s;
            keep[k] += 12 * s;
            words[k] = std::max(keep[k], std::min(out->widths[k], words[k] + 12 * s));
        }
        total = 0.0;
        kept = 0.0;
        for (double w : out->widths) total += w;
        for (double w : keep) kept += w;
    };
    const int px = page_px(size, s);
    measure(px);
    // Headings and numbers that do not fit whole even then: a smaller font
    // (down to 60 %) rather than numbers broken onto two lines.
    for (int smaller = px - 1; kept > avail && smaller >= static_cast<int>(std::ceil(0.6 * px)); --smaller) {
        measure(smaller);
    }
    double whole_words = 0.0;
    for (double w : words) whole_words += w;
    if (whole_words < avail) {
        keep = words;
        kept = whole_words;
    }
    const core::Value* frac = table->find("width_frac");
    const double width_frac = frac != nullptr && frac->is_number() ? frac->as_number() : 0.0;
    if (total > avail && kept < avail) {
        const double k = (avail - kept) / (total - kept);
        for (std::size_t c = 0; c < n; ++c) out->widths[c] = keep[c] + (out->widths[c] - keep[c]) * k;
    } else if (total > avail) {
        for (double& w : out->widths) w = w * avail / total;
    } else if (width_frac != 0.0 && total < avail * width_frac) {
        for (double& w : out->widths) w = w * avail * width_frac / total;
    }
    out->row_h = row_height(*table, s);
    out->pitch = out->f->size_px() * LINE_PITCH;
    columns_->s = s;
    columns_->layout = out;
    return out;
}

TableBlock::Sized TableBlock::measured(double s) const {
    const std::lock_guard<std::mutex> hold(own_->lock);
    if (own_->layout && own_->s == s) return {own_->layout, own_->first};
    auto out = std::make_shared<Layout>(*columns(s));
    const std::size_t n = out->widths.size();
    // Each cell's lines, and each row as tall as its cell of most lines.
    const auto lines_of = [&](std::size_t r) {
        const bool header = r == 0;
        const FontPtr& font = header ? out->fb : out->f;
        const auto advance = [&font](std::string_view t) { return font->advance(t); };
        std::vector<std::vector<std::string>> cells(n);
        std::size_t most = 1;
        for (std::size_t k = 0; k < n; ++k) {
            const std::string text =
                header ? (k < out->cols.size() ? out->cols[k] : std::string()) : cell(rows[r - 1], k);
            cells[k] = detail::cell_lines(text, out->widths[k] - 6 * s, advance);
            most = std::max(most, cells[k].size());
        }
        out->lines.push_back(std::move(cells));
        out->heights.push_back(out->row_h + static_cast<double>(most - 1) * out->pitch);
    };
    out->lines.reserve(rows.size() + 1);
    out->heights.reserve(rows.size() + 1);
    for (std::size_t r = 0; r <= rows.size(); ++r) lines_of(r);
    own_->s = s;
    own_->layout = out;
    own_->first = 0;
    return {out, 0};
}

TableBlock::Layout TableBlock::layout(double s) const {
    const Sized lay = measured(s);
    if (lay.first == 0 && lay.layout->heights.size() == rows.size() + 1) return *lay.layout;
    Layout out{lay.layout->cols, lay.layout->widths, lay.layout->row_h, lay.layout->pitch,
               lay.layout->f,    lay.layout->fb,     {},                {}};
    for (std::size_t r = 0; r <= rows.size(); ++r) {
        out.lines.push_back(lay.lines(r));
        out.heights.push_back(lay.height(r));
    }
    return out;
}

double TableBlock::height(double s) const {
    const Sized lay = measured(s);
    double h = 10 * s;
    for (std::size_t r = 0; r <= rows.size(); ++r) h += lay.height(r);
    if (show_caption) h += caption_->height(s);
    return h;
}

// Rows a heading keeps with its table at least, and the last piece of a
// split table with its caption.
constexpr std::size_t FIRST_ROWS = 3;

// The rows a split leaves for the next piece at least: FIRST_ROWS, or all
// of a shorter table's (which then does not split).
namespace {
std::size_t last_rows(std::size_t rows) { return std::min(FIRST_ROWS, rows); }
}  // namespace

double TableBlock::min_height(double s) const {
    // A table too short to keep FIRST_ROWS above a cut and as many below
    // begins only where it fits whole.
    if (rows.size() < FIRST_ROWS + last_rows(rows.size())) return height(s);
    const Sized lay = measured(s);
    double h = 10 * s;
    for (std::size_t r = 0; r <= FIRST_ROWS; ++r) h += lay.height(r);
    return h;
}

std::optional<std::pair<std::unique_ptr<TableBlock>, std::unique_ptr<TableBlock>>> TableBlock::split(
    double s, double avail) const {
    const Sized lay = measured(s);
    // The rows that fit below the heading row.
    std::size_t fit = 0;
    for (double used = lay.height(0) + 10 * s; fit < rows.size() && used + lay.height(fit + 1) <= avail; ++fit)
        used += lay.height(fit + 1);
    // (A row that does not fit makes the whole table too tall: the whole
    // is summed only when every row fits, so a break costs its page's rows.)
    if (fit == rows.size()) {
        double whole = 10 * s;
        for (std::size_t r = 0; r <= rows.size(); ++r) whole += lay.height(r);
        if (show_caption) whole += caption_->height(s);
        if (whole <= avail) return std::nullopt;
    }
    if (fit < 2) return std::nullopt;
    // The rows that go on carry FIRST_ROWS with them, so that the next page
    // never holds a lone row and the caption (as when all rows fit here but
    // the caption does not).
    const std::size_t cut_rows = std::min(fit, rows.size() - last_rows(rows.size()));
    if (cut_rows < 2) return std::nullopt;
    // Each piece shows its run of these rows and takes their lines as
    // measured here (a row's lines are its own): a long table split page by
    // page is measured once, and neither its rows nor their lines are
    // copied for what is left at each page.
    const auto piece = [&](std::size_t from, std::size_t to, bool caption) {
        auto out = std::make_unique<TableBlock>(table, std::nullopt, caption);
        out->given_rows_ = given_rows_;
        out->rows = rows.subspan(from, to - from);
        out->columns_ = columns_;
        out->caption_ = caption_;
        out->own_->s = s;
        out->own_->layout = lay.layout;
        out->own_->first = lay.first + from;
        return out;
    };
    return std::pair{piece(0, cut_rows, false), piece(cut_rows, rows.size(), true)};
}

void TableBlock::draw(Page& page, double x, double y, double s, const DrawContext* ctx) const {
    const Sized sized = measured(s);
    const Layout& lay = *sized.layout;
    Image& raster = page.image.raster();
    double total = 0.0;
    for (double w : lay.widths) total += w;
    const double x0 = x + (CONTENT_W * s - total) / 2;
    double yy = y + 4 * s;
    {
        platform::gfx::RgbPainter painter(raster);
        painter.fill(x0, yy, x0 + total, yy + sized.height(0), HEADER_FILL);
    }
    for (std::size_t r = 0; r <= rows.size(); ++r) {
        const bool header = r == 0;
        const FontPtr& font = header ? lay.fb : lay.f;
        const double h = sized.height(r);
        double xx = x0;
        for (std::size_t k = 0; k < lay.widths.size(); ++k) {
            const double w = lay.widths[k];
            const std::vector<std::string>& lines = sized.lines(r)[k];
            // The cell's lines centred in the row's height.
            const double block = lay.row_h + static_cast<double>(lines.size() - 1) * lay.pitch;
            double mid = yy + (h - block) / 2 + lay.row_h / 2;
            const bool right = !header && lines.size() == 1 && detail::numeric_cell(lines.front());
            for (const std::string& text : lines) {
                if (right)
                    font->draw(raster, xx + w - 5 * s, mid, text, INK, "rm");
                else
                    font->draw(raster, xx + 5 * s, mid, text, INK, "lm");
                mid += lay.pitch;
            }
            platform::gfx::RgbPainter(raster).outline(xx, yy, xx + w, yy + h, GRID, 1);
            xx += w;
        }
        yy += h;
    }
    if (truthy(table->find("matrix"))) {
        const int bar = std::max(1, static_cast<int>(std::trunc(2 * s)));
        const double top = y + 4 * s + sized.height(0);
        platform::gfx::RgbPainter painter(raster);
        painter.line(x0 - 6 * s, top, x0 - 6 * s, yy, INK, bar);
        painter.line(x0 + total + 6 * s, top, x0 + total + 6 * s, yy, INK, bar);
    }
    if (show_caption && !caption_of(*table).empty()) caption_->draw(page, x, yy + 3 * s, s, ctx);
}

bool table_can_begin(const std::vector<std::shared_ptr<Block>>& unit, const std::vector<double>& heights,
                     double room, double s) {
    double before = 0.0;
    for (std::size_t k = 0; k < unit.size() && k < heights.size(); ++k) {
        if (const auto* table = dynamic_cast<const TableBlock*>(unit[k].get()))
            return before + table->min_height(s) <= room;
        before += heights[k];
    }
    return false;
}

std::vector<core::Value> table_panels(const core::Value& table) {
    std::vector<core::Value> out;
    const std::vector<std::string> cols = column_titles(table);
    const std::size_t n = cols.size();
    if (n <= PANEL_COLUMNS + 1 || truthy(table.find("matrix"))) {
        out.push_back(table);
        return out;
    }
    const core::Value::List& all_columns = table.get("columns").as_list();
    static const core::Value::List NO_ROWS;
    const core::Value* given_rows = table.find("rows");
    const core::Value::List& rows = given_rows != nullptr && !given_rows->is_null() ? given_rows->as_list() : NO_ROWS;
    // The table's entries in their order, which every panel keeps; its
    // columns and rows are left empty here, to be the panel's own: a panel
    // never copies the whole table's cells (a wide table has many panels).
    core::Value::Map rest;
    for (const auto& [key, value] : table.as_map())
        rest.insert_or_assign(key, key == "columns" || key == "rows" ? core::Value() : value);
    std::string prefix = caption_of(table);
    {
        const std::size_t a = prefix.find_first_not_of(" \t\n\r\v\f");
        const std::size_t b = prefix.find_last_not_of(" \t\n\r\v\f");
        prefix = a == std::string::npos ? std::string() : prefix.substr(a, b - a + 1) + " ";
    }
    for (std::size_t first = 1; first < n; first += PANEL_COLUMNS) {
        const std::size_t last = std::min(n - 1, first + PANEL_COLUMNS - 1);
        core::Value panel(rest);
        core::Value::List panel_columns{all_columns[0]};
        for (std::size_t k = first; k <= last; ++k) panel_columns.push_back(all_columns[k]);
        core::Value::List panel_rows;
        for (const core::Value& row : rows) {
            core::Value::List cells;
            const core::Value::List* src = row.is_null() ? nullptr : &row.as_list();
            auto at = [&](std::size_t k) {
                return src != nullptr && k < src->size() ? (*src)[k] : core::Value(std::string());
            };
            cells.push_back(at(0));
            for (std::size_t k = first; k <= last; ++k) cells.push_back(at(k));
            panel_rows.emplace_back(std::move(cells));
        }
        panel["columns"] = core::Value(std::move(panel_columns));
        panel["rows"] = core::Value(std::move(panel_rows));
        panel["caption"] = core::Value(prefix + "Columns " + core::num::integer(static_cast<std::int64_t>(first)) +
                                       "\u2013" + core::num::integer(static_cast<std::int64_t>(last)) + " of " +
                                       core::num::integer(static_cast<std::int64_t>(n - 1)) + ".");
        out.push_back(std::move(panel));
    }
    return out;
}

std::vector<std::unique_ptr<TableBlock>> table_blocks(const core::Value& table) {
    std::vector<std::unique_ptr<TableBlock>> out;
    for (core::Value& panel : table_panels(table))
        out.push_back(std::make_unique<TableBlock>(std::make_shared<const core::Value>(std::move(panel))));
    return out;
}

}  // namespace ui_tk::paged_layout
