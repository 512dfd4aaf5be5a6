#include "style/side_panels_tk.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "core/numtext.hpp"
#include "core/text.hpp"
#include "style/side_panels_common_tk.hpp"

namespace style::style {

namespace tk = platform::tk;

// ---- shared Tk helpers ----------------------------------------------------------

namespace side_panels {

tk::Widget make_table(tk::Interp& t, const tk::Widget& path, std::span<const Column> columns, int height,
                      std::string_view style, std::string_view anchor, std::vector<tk::Obj> options) {
    std::vector<tk::Obj> keys;
    for (const Column& c : columns) keys.emplace_back(c.key);
    std::vector<tk::Obj> words = {"ttk::treeview", path, "-columns", tk::Obj(keys), "-show", "headings",
                                  "-height", height, "-style", style};
    for (tk::Obj& o : options) words.push_back(std::move(o));
    t.call(words);
    for (const Column& c : columns) {
        t.call({path, "heading", c.key, "-text", c.heading});
        t.call({path, "column", c.key, "-width", c.width, "-anchor", anchor});
    }
    return path;
}

std::vector<std::string> selection(tk::Interp& t, const tk::Widget& tree) {
    return t.call({tree, "selection"}).as_strings();
}

void clear_rows(tk::Interp& t, const tk::Widget& tree) {
    const tk::Obj items = t.call({tree, "children", ""});
    if (!items.as_list().empty()) t.call({tree, "delete", items});
}

void insert_row(tk::Interp& t, const tk::Widget& tree, const std::string& id, std::vector<tk::Obj> values,
                std::string_view tag) {
    std::vector<tk::Obj> words = {tree, "insert", "", "end", "-id", id, "-values", tk::Obj(values)};
    if (!tag.empty()) {
        words.emplace_back("-tags");
        words.emplace_back(tk::Obj::list({tag}));
    }
    t.call(words);
}

void share_three_columns(tk::Interp& t, Handles& h, const tk::Widget& frame, std::vector<tk::Widget> buttons) {
    for (int col = 0; col < 3; ++col)
        t.call({"grid", "columnconfigure", frame, col, "-weight", 1, "-uniform", "buttons"});
    struct Fit {
        tk::Widget button;
        int text = 0;    // the text's width on one line
        int chrome = 0;  // padding, border and ring around it, and the grid gap
    };
    std::vector<Fit> fits;
    for (const tk::Widget& b : buttons) {
        const int text = static_cast<int>(
            t.call({"font", "measure", t.call({b, "cget", "-font"}), t.call({b, "cget", "-text"})}).as_int());
        const int req = static_cast<int>(t.call({"winfo", "reqwidth", b}).as_int());
        int gap = 0;
        const std::vector<tk::Obj> info = t.call({"grid", "info", b}).as_list();
        for (std::size_t i = 0; i + 1 < info.size(); i += 2) {
            if (info[i].str() != "-padx") continue;
            const std::vector<long long> pads = info[i + 1].as_ints();
            for (long long p : pads) gap += static_cast<int>(p);
            if (pads.size() == 1) gap *= 2;
        }
        fits.push_back({b, text, std::max(0, req - text) + gap});
    }
    tk::Interp* tp = &t;
    h.bindings.push_back(t.bind(
        frame, "<Configure>",
        [tp, fits = std::move(fits)](const tk::Event& e) {
            const int cell = e.width / 3;
            for (const Fit& f : fits) {
                const int room = std::max(30, cell - f.chrome);
                tp->call({f.button, "configure", "-wraplength", f.text <= room ? 0 : room});
            }
        },
        true));
}

void configure_panel_styles(tk::Interp& t) {
    t.call({"ttk::style", "configure", CHECK_STYLE, "-background", FACE});
    t.call({"ttk::style", "map", CHECK_STYLE, "-background", tk::Obj::list({"active", FACE})});
    t.call({"ttk::style", "configure", FRAME_STYLE, "-background", FACE});
}

tk::Obj Handles::command(tk::Interp& t, std::function<void()> fn) {
    commands.push_back(t.command(std::move(fn)));
    return commands.back();
}

tk::Obj slot_command(app::QuorvaneApp& app, Handles& h, std::function<const app::AppFn&(app::QuorvaneApp&)> get) {
    return h.command(app.tk, [&app, get = std::move(get)] {
        const app::AppFn& fn = get(app);
        if (fn) {
            fn(app);
        } else {
            app.todo();
        }
    });
}

tk::Obj slot_command(app::QuorvaneApp& app, Handles& h, app::AppFn app::SidePanelHooks::*slot) {
    return slot_command(app, h, [slot](app::QuorvaneApp& a) -> const app::AppFn& { return a.hooks.side_panels.*slot; });
}

}  // namespace side_panels

// ---- what the tables show ------------------------------------------------------

std::string table_number(double value) { return core::num::general(value + 0.0, 6); }

namespace {

struct Restraint {
    std::string_view restrains;
    int reactions;
    bool directional;
};

const std::map<std::string, Restraint>& support_restraints() {
    static const std::map<std::string, Restraint> table = {
        {"fixed", {"X, Y and rotation", 3, false}},
        {"hinge", {"X and Y", 2, false}},
        {"pin", {"X and Y", 2, false}},
        {"roller", {"Normal direction", 1, true}},
        {"link", {"Along the link", 1, true}},
        {"cable", {"Along the cable (tension)", 1, true}},
    };
    return table;
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return out;
}

std::string_view trim_blanks(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// An optional sign and ASCII digits only.
std::optional<std::int64_t> whole_number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    bool negative = false;
    if (s.front() == '+' || s.front() == '-') {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s.size() > 18) return std::nullopt;
    std::int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return negative ? -v : v;
}

}  // namespace

std::vector<SupportTableRow> support_rows(const draw::DrawingStore& dg) {
    std::map<draw::Id, std::pair<double, double>> joints;
    for (const draw::NodeRow& n : dg.nodes) joints[n.id] = {n.x, n.y};
    std::vector<draw::SupportRow> supports = dg.supports;
    std::stable_sort(supports.begin(), supports.end(),
                     [](const draw::SupportRow& a, const draw::SupportRow& b) { return a.node < b.node; });
    std::vector<SupportTableRow> rows;
    rows.reserve(supports.size());
    for (const draw::SupportRow& s : supports) {
        const auto known = support_restraints().find(lower_ascii(s.type));
        const Restraint r = known != support_restraints().end() ? known->second : Restraint{s.type, 0, true};
        SupportTableRow row;
        row.node = s.node;
        row.label = "N" + core::num::integer(s.node);
        row.type = core::text::title_case(s.type);
        row.restrains = std::string(r.restrains);
        row.reactions = std::to_string(r.reactions);
        row.direction = r.directional ? core::num::general(s.angle, 6) + "\u00b0" : std::string("\u2014");
        const auto j = joints.find(s.node);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        row.x = j != joints.end() ? j->second.first + 0.0 : nan;
        row.y = j != joints.end() ? -j->second.second + 0.0 : nan;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<std::int64_t> row_record_id(std::string_view row) {
    const auto dash = row.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    return whole_number(row.substr(dash + 1));
}

std::optional<std::int64_t> release_member_id(std::string_view text) {
    std::string_view s = trim_blanks(text);
    while (!s.empty() && (s.front() == 'M' || s.front() == 'm')) s.remove_prefix(1);
    return whole_number(trim_blanks(s));
}

ReleaseCells release_cells(bool release_i, bool release_j) {
    ReleaseCells c;
    c.start = release_i ? "Pin" : "Rigid";
    c.end = release_j ? "Pin" : "Rigid";
    c.connection = release_i && release_j ? "Pinned at both ends"
                   : release_i            ? "Pinned at start"
                   : release_j            ? "Pinned at end"
                                          : "Rigid";
    return c;
}

std::string material_detail_text(const logic::Material& m) {
    std::string strength = "Strength not set";
    if (m.Fy_MPa && *m.Fy_MPa != 0.0) {
        strength = "Fy=" + core::num::general(*m.Fy_MPa, 6) + " MPa";
    } else if (m.fc_MPa && *m.fc_MPa != 0.0) {
        strength = "f'c=" + core::num::general(*m.fc_MPa, 6) + " MPa";
    }
    const std::string source = m.elastic_modulus_source.empty() ? "User-defined" : m.elastic_modulus_source;
    return m.name + " \u2014 " + m.type + "\nE=" + core::num::general(m.E_MPa, 6) + " MPa   Density=" +
           core::num::general(m.density_kNpm3, 6) + " kN/m\u00b3\n" + m.specification + " " + m.grade + "  " +
           strength + "\n" + source;
}

}  // namespace style::style
