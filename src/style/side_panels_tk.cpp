#include "style/side_panels_tk.hpp"

#include <algorithm>
#include <unordered_map>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "logic/load_categories.hpp"
#include "logic/load_combinations.hpp"
#include "core/text.hpp"
#include "draw/hit_test.hpp"
#include "model/structure.hpp"
#include "style/side_panels_common_tk.hpp"
#include "style/text_tips_tk.hpp"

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

void fit_headings(tk::Interp& t, const tk::Widget& tree, std::string_view give) {
    const std::string font = text_tips::tree_font(t, tree, true);
    // The heading's text, the cell's padding and a little air.
    auto need = [&](const std::string& key) {
        return t.call({"font", "measure", font, t.call({tree, "heading", key, "-text"})}).as_int() + 12;
    };
    long long extra = 0;
    for (const std::string& key : t.call({tree, "cget", "-columns"}).as_strings()) {
        if (key == give) continue;
        const long long width = t.call({tree, "column", key, "-width"}).as_int();
        const long long wanted = need(key);
        if (wanted <= width) continue;
        t.call({tree, "column", key, "-width", wanted});
        extra += wanted - width;
    }
    if (extra == 0 || give.empty()) return;
    const std::string key(give);
    const long long width = t.call({tree, "column", key, "-width"}).as_int();
    t.call({tree, "column", key, "-width", std::max(need(key), width - extra)});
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
    // Setting a style, even to what it holds, makes every themed widget of
    // the window lay itself out and draw again: the refills of the load
    // panel call this each time, so a style is set only where it differs
    // (a theme chosen since starts without them).
    const auto holds = [&t](std::string_view verb, std::string_view style, const std::vector<std::string>& value) {
        try {
            return t.call({"ttk::style", verb, style, "-background"}).as_strings() == value;
        } catch (const tk::TclError&) {
            return false;
        }
    };
    const std::string face(FACE);
    if (!holds("configure", CHECK_STYLE, {face})) t.call({"ttk::style", "configure", CHECK_STYLE, "-background", FACE});
    if (!holds("map", CHECK_STYLE, {"active", face}))
        t.call({"ttk::style", "map", CHECK_STYLE, "-background", tk::Obj::list({"active", FACE})});
    if (!holds("configure", FRAME_STYLE, {face})) t.call({"ttk::style", "configure", FRAME_STYLE, "-background", FACE});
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

// By the kind the model reads from the support's name.
const std::map<std::string, Restraint>& support_restraints() {
    static const std::map<std::string, Restraint> table = {
        {"fixed", {"X, Y and rotation", 3, false}},
        {"pin", {"X and Y", 2, false}},
        {"roller", {"Normal direction", 1, true}},
        {"link", {"Along the link", 1, true}},
        {"cable", {"Along the cable (tension)", 1, true}},
    };
    return table;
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
        const Restraint r = support_restraints().at(model::structure::support_kind_of(s.type));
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

std::string load_type_code(std::string_view type) {
    if (type == "point") return "PL";
    if (type == "triangle") return "TR";
    if (type == "trapezoid") return "TRP";
    if (type == "parabola") return "PRL";
    if (type == "moment") return "M";
    if (type == "lateral") return "L";
    std::string out(type);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    return out;
}

namespace {

// The main magnitude of a load by its type.
std::optional<double> main_magnitude(const logic::Load& load) {
    const std::string type = load.type.value_or("");
    if (type == "point") return load.P_kN;
    if (type == "udl") return load.w_kNpm;
    if (type == "triangle" || type == "parabola") return load.wmax_kNpm;
    if (type == "trapezoid") return load.w1_kNpm;
    return load.M_kNm;
}

double shown_magnitude(const logic::Load& load) {
    return logic::displayed_load_magnitude(load, main_magnitude(load).value_or(0.0));
}

std::string target_text(const logic::Load& load, const draw::Names& names) {
    if (load.member_id) return names.member(*load.member_id);
    if (load.node_id) return names.joint(*load.node_id);
    return "Not applied";
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : ", ") + p;
    return out;
}

// "900 members", "58 members, 2 joints", then " (12 ⊥)" for those laid
// across their member.
std::string counted_targets(std::size_t members, std::size_t joints, std::size_t across) {
    const auto count = [](std::size_t n, const char* one) {
        return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
    };
    std::string out;
    if (members) out = count(members, "member");
    if (joints) out += (out.empty() ? "" : ", ") + count(joints, "joint");
    if (across) out += " (" + std::to_string(across) + std::string(ACROSS_TARGET_MARK) + ")";
    return out;
}

const core::Value* entry(const core::Value& record, const std::string& key) {
    const core::Value* v = record.find(key);
    return v && !v->is_null() ? v : nullptr;
}

std::string combination_label(const core::Value& combination) {
    std::string label;
    const core::Value* terms = entry(combination, "terms");
    if (terms && !terms->as_list().empty()) {
        for (const core::Value& term : terms->as_list()) {
            const core::Value::List& pair = term.as_list();
            if (pair.size() != 2) throw core::ValueError("a combination term is not a pair");
            const std::optional<std::string_view> category =
                pair[0].is_null() ? std::nullopt : std::optional<std::string_view>(pair[0].as_text());
            label += (label.empty() ? "" : " + ") + core::num::general(pair[1].as_number(), 6) +
                     logic::load_category_code(category);
        }
    } else if (const core::Value* formula = entry(combination, "formula"); formula && !formula->as_text().empty()) {
        label = formula->as_text();
    } else if (const core::Value* name = entry(combination, "name"); name && !name->as_text().empty()) {
        label = name->as_text();
    } else {
        label = "Load combination";
    }
    if (const core::Value* pattern = entry(combination, "pattern"); pattern && pattern->is_text() &&
                                                                    !pattern->as_text().empty()) {
        label += " [" + pattern->as_text() + "]";
    }
    return label;
}

}  // namespace

LoadGroupKey load_group_key(const logic::Load& load, std::optional<std::string> category) {
    LoadGroupKey k;
    k.type = load.type;
    k.category = category ? category : (load.category ? load.category : std::optional<std::string>("Dead"));
    k.magnitude = shown_magnitude(load);
    k.unit = logic::load_magnitude_unit(load.type.value_or(""));
    k.scope = load.scope;
    k.x = load.x;
    k.start = load.start;
    k.end = load.end;
    k.w1_kNpm = load.w1_kNpm;
    k.w2_kNpm = load.w2_kNpm;
    k.wmax_kNpm = load.wmax_kNpm;
    k.direction = load.direction;
    k.curvature = load.curvature;
    k.axis_dir = load.axis_dir;
    k.angle_global_deg = load.angle_global_deg;
    k.angle_local_deg = load.angle_local_deg;
    k.ref_mode = load.ref_mode;
    k.sign = load.sign;
    return k;
}

std::vector<LoadTableRow> load_table_rows(const std::vector<logic::LoadPtr>& loads,
                                          const std::vector<core::Value>& combinations,
                                          std::optional<std::int64_t> selected_id, const draw::Names& names,
                                          const std::vector<draw::MemberRow>& members) {
    std::vector<LoadTableRow> rows;
    // The members by id, and each definition's copies on members: a
    // definition placed on every member of a large frame looks each up once.
    std::unordered_map<draw::Id, const draw::MemberRow*> member_at;
    member_at.reserve(members.size());
    for (const draw::MemberRow& m : members) member_at.emplace(m.id, &m);
    std::unordered_map<std::int64_t, std::vector<const logic::Load*>> copies_of;
    for (const logic::LoadPtr& copy : loads)
        if (copy && copy->definition_id && copy->member_id) copies_of[*copy->definition_id].push_back(copy.get());
    for (const logic::LoadPtr& load : loads) {
        if (!load || load->definition_id) continue;
        LoadTableRow row;
        row.id = core::num::integer(load->id);
        const std::optional<std::string_view> category =
            load->category ? std::optional<std::string_view>(*load->category) : std::nullopt;
        // The member targets on which its copy acts across the member.
        std::set<std::string> across;
        if (const auto found = copies_of.find(load->id); found != copies_of.end()) {
            for (const logic::Load* copy : found->second) {
                const auto m = member_at.find(*copy->member_id);
                if (m != member_at.end() && draw::load_turned_across_member(*m->second, *copy, load->axis_dir))
                    across.insert("M" + core::num::integer(m->first));
            }
        }
        std::string targets = "Not applied";
        if (load->applied_targets.size() > MAX_LISTED_TARGETS) {
            std::size_t members = 0;
            for (const std::string& t : load->applied_targets) members += t.starts_with('M');
            targets = counted_targets(members, load->applied_targets.size() - members, across.size());
        } else if (!load->applied_targets.empty()) {
            std::vector<std::string> shown_targets;
            for (const std::string& t : load->applied_targets)
                shown_targets.push_back(names.target(t) + (across.count(t) ? std::string(ACROSS_TARGET_MARK) : ""));
            targets = joined(shown_targets);
        }
        row.cells = {row.id, load_type_code(load->type.value_or("")), logic::load_category_code(category),
                     std::move(targets), logic::load_value_text(*load)};
        row.selected = selected_id && *selected_id == load->id;
        rows.push_back(std::move(row));
    }
    for (std::size_t ci = 0; ci < combinations.size(); ++ci) {
        const core::Value& combination = combinations[ci];
        const std::string label = combination_label(combination);
        const core::Value* name = entry(combination, "name");
        const std::string shown_name = name && name->is_text() ? name->as_text() : "LC" + std::to_string(ci + 1);
        const core::Value* display = combination.contains("display_loads") ? entry(combination, "display_loads")
                                                                            : entry(combination, "loads");
        struct Group {
            LoadGroupKey key;
            std::string value;  // size, unit and direction word
            std::vector<std::string> targets;
            std::size_t members = 0;  // of the targets
        };
        std::vector<Group> groups;
        if (display) {
            for (const core::Value& record : display->as_list()) {
                const auto copy = logic::load_combinations::CombinationLoad::from_record(record);
                const LoadGroupKey key = load_group_key(copy.load, copy.combined_source_label);
                const std::string target = target_text(copy.load, names);
                auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return x.key == key; });
                if (g == groups.end()) {
                    groups.push_back({key, logic::load_value_text(copy.load), {}});
                    g = groups.end() - 1;
                }
                if (std::find(g->targets.begin(), g->targets.end(), target) == g->targets.end()) {
                    g->targets.push_back(target);
                    g->members += copy.load.member_id.has_value();
                }
            }
        }
        for (std::size_t gi = 0; gi < groups.size(); ++gi) {
            LoadTableRow row;
            row.id = "combination:" + std::to_string(ci) + ":" + std::to_string(gi);
            const Group& g = groups[gi];
            row.cells = {shown_name, "COMB", label,
                         g.targets.size() > MAX_LISTED_TARGETS ? counted_targets(g.members, g.targets.size() - g.members, 0)
                                                               : joined(g.targets),
                         g.value};
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

CombinationRow combination_row(const core::Value& combination, std::size_t index, const draw::Names& names) {
    CombinationRow row;
    const core::Value* name = entry(combination, "name");
    row.name = name && name->is_text() && !name->as_text().empty() ? name->as_text() : "C" + std::to_string(index + 1);
    const core::Value* formula = entry(combination, "formula");
    row.formula = formula && formula->is_text() ? formula->as_text() : std::string();
    const core::Value* loads = entry(combination, "loads");
    const std::size_t count = loads ? loads->as_list().size() : 0;
    row.loads = std::to_string(count);
    std::vector<std::string> first;
    const core::Value* shown = entry(combination, "display_loads");
    if (shown && shown->is_list()) {
        const auto target = [&names](bool member, std::int64_t id) {
            return member ? names.member(id) : names.joint(id);
        };
        for (const core::Value& record : shown->as_list()) {
            if (first.size() == 3) break;
            first.push_back(logic::load_combinations::summary_line(
                logic::load_combinations::CombinationLoad::from_record(record), target));
        }
    } else if (const core::Value* summary = entry(combination, "summary")) {
        for (const core::Value& text : summary->as_list()) {
            if (first.size() == 3) break;
            first.push_back(text.str());
        }
    }
    row.preview = joined(first);
    if (count > 3) row.preview += " + " + std::to_string(count - 3) + " more";
    return row;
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
