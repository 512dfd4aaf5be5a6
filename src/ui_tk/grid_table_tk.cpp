#include "ui_tk/grid_table_tk.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <numeric>
#include <string_view>

#include "style/controls_tk.hpp"

namespace ui_tk {

namespace tk = platform::tk;
using tk::Obj;
using tk::Widget;

namespace grid_table {

std::vector<int> widths(const std::vector<int>& natural, int avail) {
    long long total = 0;
    for (int w : natural) total += w;
    if (total >= avail || total == 0) return natural;
    const long long extra = avail - total;
    std::vector<int> out;
    out.reserve(natural.size());
    for (int w : natural) out.push_back(w + static_cast<int>(std::min<long long>(extra * w / total, MAX_STRETCH)));
    return out;
}

std::pair<int, int> row_height_and_pad(int row_height, int linespace) {
    const double scale = std::max(1.0, linespace / 15.0);
    return {static_cast<int>(row_height * scale), static_cast<int>(8 * scale)};
}

}  // namespace grid_table

std::shared_ptr<GridTable> GridTable::create(tk::Interp& tk, const Widget& path, std::vector<std::string> columns,
                                             std::vector<std::vector<std::string>> rows,
                                             std::set<std::string, std::less<>> text_columns, int row_height) {
    std::shared_ptr<GridTable> g(new GridTable(tk));
    g->frame = path;
    tk.call({"frame", path, "-background", "#ffffff"});
    g->columns = std::move(columns);
    g->rows = std::move(rows);
    g->text_columns = std::move(text_columns);
    // A bold copy of the default font, under a name of this table's own.
    g->bold = tk.call({"font", "create"}).str();
    const Obj actual = tk.call({"font", "actual", g->font});
    std::vector<Obj> configure{Obj("font"), Obj("configure"), Obj(g->bold)};
    for (const Obj& word : actual.as_list()) configure.push_back(word);
    tk.call(configure);
    tk.call({"font", "configure", g->bold, "-weight", "bold"});
    const int linespace = static_cast<int>(tk.call({"font", "metrics", g->font, "-linespace"}).as_int());
    std::tie(g->row_h, g->pad) = grid_table::row_height_and_pad(row_height, linespace);

    g->canvas = path.child("canvas");
    tk.call({"canvas", g->canvas, "-background", "#ffffff", "-highlightthickness", 0});
    const Widget vbar = path.child("vbar"), hbar = path.child("hbar");
    tk.call({"ttk::scrollbar", vbar, "-orient", "vertical", "-command", Obj::list({g->canvas, "yview"})});
    tk.call({"ttk::scrollbar", hbar, "-orient", "horizontal", "-command", Obj::list({g->canvas, "xview"})});
    tk.call({g->canvas, "configure", "-yscrollcommand", style::controls::autohide(tk, vbar), "-xscrollcommand",
             style::controls::autohide(tk, hbar)});
    tk.call({"pack", hbar, "-side", "bottom", "-fill", "x"});
    tk.call({"pack", vbar, "-side", "right", "-fill", "y"});
    tk.call({"pack", g->canvas, "-fill", "both", "-expand", 1});
    g->natural = g->natural_widths();

    GridTable* self = g.get();
    g->bindings_.push_back(tk.bind(g->canvas, "<Configure>", [self](const tk::Event&) { self->redraw(); }));
    // The wheel scrolls one unit per notch; with Shift it scrolls sideways
    // (on X11 the notches arrive as buttons 4 and 5, Shift held or not).
    g->bindings_.push_back(tk.bind_wheel(g->canvas, [self](const tk::Event& e) {
        const int units = -e.delta / 120;  // truncated toward zero
        if (units == 0) return;
        self->tk.call({self->canvas, (e.state & 1) != 0 ? "xview" : "yview", "scroll", units, "units"});
    }));
    g->bindings_.push_back(tk.bind(g->canvas, "<Shift-MouseWheel>", [self](const tk::Event& e) {
        const int units = -e.delta / 120;
        if (units != 0) self->tk.call({self->canvas, "xview", "scroll", units, "units"});
    }));
    // The bold font goes with the canvas; the frame keeps the object.
    const std::string bold = g->bold;
    g->bindings_.push_back(tk.bind(g->canvas, "<Destroy>", [&tk, bold](const tk::Event&) {
        try {
            tk.call({"font", "delete", bold});
        } catch (const tk::TclError&) {
        }
    }));
    tk.keep_while_exists(path, g);
    return g;
}

GridTable::~GridTable() = default;

bool GridTable::is_text(std::size_t k) const {
    return k == 0 || (k < columns.size() && text_columns.contains(columns[k]));
}

namespace {

// Text widths in one font without a call per cell: each character measured
// once (Tk's width of a text is the sum of its characters' advances).
class CharWidths {
public:
    CharWidths(tk::Interp& tk, std::string font) : tk_(tk), font_(std::move(font)) {}
    int text(std::string_view s) {
        int w = 0;
        for (std::size_t k = 0; k < s.size();) {
            const auto lead = static_cast<unsigned char>(s[k]);
            const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            const std::string_view ch = s.substr(k, n);
            k += n;
            if (n == 1) {
                int& known = ascii_[lead];
                if (known < 0) known = exact(std::string(ch));
                w += known;
                continue;
            }
            auto found = widths_.find(ch);
            if (found == widths_.end())
                found = widths_.emplace(std::string(ch), static_cast<int>(tk_.call({"font", "measure", font_, std::string(ch)}).as_int())).first;
            w += found->second;
        }
        return w;
    }
    int exact(const std::string& s) { return static_cast<int>(tk_.call({"font", "measure", font_, s}).as_int()); }

private:
    tk::Interp& tk_;
    std::string font_;
    std::array<int, 128> ascii_ = filled();
    std::map<std::string, int, std::less<>> widths_;
    static std::array<int, 128> filled() {
        std::array<int, 128> a{};
        a.fill(-1);
        return a;
    }
};

}  // namespace

std::vector<int> GridTable::natural_widths() const {
    CharWidths plain(tk, font), heading(tk, bold);
    std::vector<int> out;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        int w = heading.exact(columns[k]);
        // The widest cell by its characters' sum, measured whole.
        const std::string* widest = nullptr;
        int widest_sum = -1;
        for (const auto& row : rows) {
            if (k >= row.size()) continue;
            const int sum = plain.text(row[k]);
            if (sum > widest_sum) widest_sum = sum, widest = &row[k];
        }
        if (widest) w = std::max({w, widest_sum, plain.exact(*widest)});
        out.push_back(std::max(grid_table::MIN_WIDTH, w + 2 * pad));
    }
    return out;
}

void GridTable::redraw() {
    using namespace grid_table;
    fill_.cancel();
    tk.call({canvas, "delete", "all"});
    const int avail = std::max(1, static_cast<int>(tk.call({"winfo", "width", canvas}).as_int()) - 2);
    const auto ws = widths(avail);
    xs_.assign(1, 1);
    for (int w : ws) xs_.push_back(xs_.back() + w);
    const int total_h = row_h * static_cast<int>(rows.size() + 1);
    tk.call({canvas, "configure", "-scrollregion", Obj::list({0, 0, xs_.back() + 1, total_h + 1})});
    // The rows in view (and as many again) at once; the rest a run at a
    // time from the event loop, so a long table shows at once.
    const int shown = static_cast<int>(tk.call({"winfo", "height", canvas}).as_int()) / std::max(1, row_h) + 1;
    draw_rows(0, std::min(rows.size() + 1, static_cast<std::size_t>(std::max(2 * shown, FIRST_ROWS))));
}

bool GridTable::filling() const { return fill_.pending(); }

void GridTable::draw_rows(std::size_t from, std::size_t to) {
    using namespace grid_table;
    const int h = row_h;
    const int first = xs_.front(), last = xs_.back();
    for (std::size_t r = from; r < to; ++r) {
        const int y0 = static_cast<int>(r) * h;
        if (r == 0)
            tk.call({canvas, "create", "rectangle", first, 0, last, h, "-fill", HEADER_BG, "-outline", ""});
        else if (r % 2 == 0)
            tk.call({canvas, "create", "rectangle", first, y0, last, y0 + h, "-fill", STRIPE, "-outline", ""});
        const std::vector<std::string>& values = r == 0 ? columns : rows[r - 1];
        const double y = y0 + h / 2.0;
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const std::string text = k < values.size() ? values[k] : std::string();
            const bool left = is_text(k);
            tk.call({canvas, "create", "text", left ? xs_[k] + pad : xs_[k + 1] - pad, y, "-anchor", left ? "w" : "e",
                     "-text", text, "-font", r == 0 ? bold : font, "-fill", r == 0 ? HEADER_FG : INK});
        }
    }
    // The rules of these rows, over their stripes: the columns' from the
    // run's top to its bottom, a line under each row (and over the first).
    const int top = static_cast<int>(from) * h, bottom = static_cast<int>(to) * h;
    const std::size_t end = to == rows.size() + 1 ? to + 1 : to;
    for (int x : xs_) tk.call({canvas, "create", "line", x, top, x, bottom, "-fill", GRID});
    for (std::size_t r = from; r <= end && r <= rows.size() + 1; ++r) {
        const int y = static_cast<int>(r) * h;
        tk.call({canvas, "create", "line", first, y, last, y, "-fill", GRID});
    }
    if (from == 0) tk.call({canvas, "create", "line", first, h, last, h, "-fill", RULE, "-width", 2});
    if (to >= rows.size() + 1) return;
    const std::size_t next = std::min(rows.size() + 1, to + FILL_ROWS);
    fill_ = tk.after(0, [this, to, next] {
        if (tk.exists(canvas)) draw_rows(to, next);
    });
}

}  // namespace ui_tk
