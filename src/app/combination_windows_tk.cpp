#include "app/combination_windows_tk.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <tuple>
#include <utility>

#include "app/app.hpp"
#include "app/combination_commands_tk.hpp"
#include "app/combination_lectures_tk.hpp"
#include "app/load_edits_tk.hpp"
#include "core/guarded.hpp"
#include "core/numtext.hpp"
#include "draw/load_overlays_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/stores.hpp"
#include "style/controls_tk.hpp"
#include "ui_tk/messages.hpp"
#include "ui_tk/technical_dialog.hpp"

namespace app {

namespace tk = platform::tk;
namespace lc = logic::load_combinations;

namespace {

constexpr std::string_view FACE = "#edf3fa";

void redraw(QuorvaneApp& app) {
    if (app.hooks.view.redraw) {
        app.hooks.view.redraw(app);
    } else {
        draw::draw_load_overlays(app);
    }
}

using core::guarded;

void store_cases(QuorvaneApp& app, const std::vector<lc::PatternCase>& cases) {
    app.loads.live_load_patterns = lc::pattern_cases_to_value(cases);
}

void set_active_case(QuorvaneApp& app, const lc::PatternCase& ids, std::int64_t number) {
    show_live_load_case_view(app);
    core::Value::List list;
    for (const auto id : ids) list.emplace_back(id);
    app.loads.active_live_pattern = core::Value(std::move(list));
    app.loads.active_live_pattern_id = std::to_string(number);
}

void clear_active_case(QuorvaneApp& app) {
    app.loads.active_live_pattern.reset();
    app.loads.active_live_pattern_id.reset();
}

std::vector<std::string> selected_rows(tk::Interp& t, const tk::Widget& tree) {
    return t.call({tree, "selection"}).as_strings();
}

bool truthy(const std::string& v) { return !(v.empty() || v == "0" || v == "false"); }

}  // namespace

// ---------------------------------------------------------------------------
// Generated live-load pattern panel

namespace {

struct PatternPanel {
    std::map<std::int64_t, logic::LoadPtr> live_placements;
    std::vector<std::string> pattern_labels;
    tk::Widget table;
    tk::Var show_live_only;
    std::vector<tk::Command> commands;
    std::vector<tk::Binding> bindings;
};

std::string target_for(const logic::Load& load, const draw::Names& names) {
    if (load.member_id) return names.member(*load.member_id);
    if (load.node_id) return names.joint(*load.node_id);
    return "Unassigned";
}

std::string arrangement(const PatternPanel& p, std::size_t index) {
    if (index < p.pattern_labels.size()) return p.pattern_labels[index];
    return "Generated case " + std::to_string(index + 1);
}

void rebuild_rows(QuorvaneApp& app, PatternPanel& p) {
    tk::Interp& t = app.tk;
    const tk::Obj items = t.call({p.table, "children", ""});
    if (!items.as_list().empty()) t.call({p.table, "delete", items});
    const auto cases = stored_pattern_cases(app);
    const draw::Names names = draw::names(app);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::string targets;
        for (const auto id : cases[i]) {  // ascending
            const auto hit = p.live_placements.find(id);
            if (hit == p.live_placements.end()) continue;
            targets += (targets.empty() ? "" : ", ") + target_for(*hit->second, names);
        }
        t.call({p.table, "insert", "", "end", "-id", std::to_string(i), "-values",
                tk::Obj::list({"Pattern " + std::to_string(i + 1), arrangement(p, i), targets})});
    }
}

tk::Widget stale_label(const tk::Widget& sidebar) { return sidebar.child("stale"); }

void delete_selected(QuorvaneApp& app, PatternPanel& p) {
    tk::Interp& t = app.tk;
    const auto rows = selected_rows(t, p.table);
    if (rows.empty()) {
        ui_tk::messages::showwarning(t, "Delete Pattern", "Select a pattern in the summary table first.");
        return;
    }
    const auto index = core::num::parse_integer(rows.front());
    auto cases = stored_pattern_cases(app);
    if (!index || *index < 0 || static_cast<std::size_t>(*index) >= cases.size()) return;
    const auto at = static_cast<std::size_t>(*index);
    cases.erase(cases.begin() + static_cast<std::ptrdiff_t>(at));
    store_cases(app, cases);
    if (auto& labels = app.loads.live_load_pattern_labels; labels && at < labels->size())
        labels->erase(labels->begin() + static_cast<std::ptrdiff_t>(at));
    clear_active_case(app);
    redraw(app);
    if (!cases.empty()) {
        open_generated_live_load_patterns(app);  // destroys this panel: `p` is gone after it
        return;
    }
    guarded([&] {
        if (app.installed.set_live_pattern_sidebar_visible) app.installed.set_live_pattern_sidebar_visible(false);
    });
    guarded([&] {
        if (app.installed.set_live_pattern_menu_visible) app.installed.set_live_pattern_menu_visible(false);
    });
}

void delete_all(QuorvaneApp& app) {
    if (!ui_tk::messages::askyesno(app.tk, "Delete All Patterns",
                                   "Delete all generated patterns? Defined Live Loads are kept."))
        return;
    app.loads.live_load_patterns = core::Value(core::Value::List{});
    app.loads.live_load_pattern_labels = std::vector<std::string>{};
    clear_active_case(app);
    redraw(app);
    guarded([&] {
        if (app.installed.set_live_pattern_sidebar_visible) app.installed.set_live_pattern_sidebar_visible(false);
    });
    guarded([&] {
        if (app.installed.set_live_pattern_menu_visible) app.installed.set_live_pattern_menu_visible(false);
    });
}

}  // namespace

bool preview_live_load_pattern(QuorvaneApp& app, std::int64_t index) {
    const auto cases = stored_pattern_cases(app);
    if (index < 0 || static_cast<std::size_t>(index) >= cases.size()) return false;
    set_active_case(app, cases[static_cast<std::size_t>(index)], index + 1);
    redraw(app);
    app.update_status("Previewing Load Pattern " + std::to_string(index + 1) + " on canvas");
    return true;
}

void refresh_live_pattern_mark(QuorvaneApp& app) {
    if (!app.installed.live_pattern_sidebar) return;
    tk::Interp& t = app.tk;
    const tk::Widget mark = stale_label(*app.installed.live_pattern_sidebar);
    if (!t.exists(mark)) return;
    const bool stale = live_load_patterns_out_of_date(app);
    if (stale && !t.managed(mark)) {
        const tk::Widget before = app.installed.live_pattern_sidebar->child("show_live_only");
        t.call({"pack", mark, "-anchor", "w", "-padx", 10, "-pady", tk::Obj::list({0, 6}), "-before", before});
    } else if (!stale && t.managed(mark)) {
        t.call({"pack", "forget", mark});
    }
}

void open_generated_live_load_patterns(QuorvaneApp& app) {
    tk::Interp& t = app.tk;
    const auto cases = stored_pattern_cases(app);
    if (cases.empty()) {
        ui_tk::messages::showinfo(t, std::string(GENERATED_PATTERNS_TITLE), std::string(NO_GENERATED_PATTERNS));
        return;
    }
    if (app.installed.live_pattern_view_var) app.installed.live_pattern_view_var->set("generated");
    guarded([&] {
        if (app.installed.set_live_pattern_menu_visible) app.installed.set_live_pattern_menu_visible(true);
    });
    if (!app.installed.live_pattern_sidebar) return;
    const tk::Widget frame = *app.installed.live_pattern_sidebar;
    for (const std::string& child : t.call({"winfo", "children", frame}).as_strings()) t.call({"destroy", child});

    auto panel = std::make_shared<PatternPanel>();
    PatternPanel& p = *panel;
    for (const auto& load : logic::list_loads()) {
        if (!load || load->category.value_or("Dead") != "Live") continue;
        if (load->member_id || load->node_id) p.live_placements[load->id] = load;
    }
    p.pattern_labels = app.loads.live_load_pattern_labels.value_or(std::vector<std::string>{});

    namespace ct = style::controls;
    const tk::Widget title = frame.child("title");
    t.call({"label", title, "-text", "Live load patterns", "-bg", FACE, "-fg", "#1e293b", "-font",
            ct::tk_font("Segoe UI", 10, true)});
    t.call({"pack", title, "-anchor", "w", "-padx", 10, "-pady", tk::Obj::list({10, 2})});
    std::string description = "Click a pattern to draw it.";
    if (const auto& d = app.loads.live_load_pattern_dimensions)
        description = "Generated from " + std::to_string(d->first) + " story(s) \u00d7 " + std::to_string(d->second) +
                      " span(s). " + description;
    const tk::Widget desc = frame.child("description");
    t.call({"label", desc, "-text", description, "-bg", FACE, "-fg", "#334155", "-wraplength", 360, "-justify",
            "left", "-font", ct::tk_font("Segoe UI", 9)});
    t.call({"pack", desc, "-anchor", "w", "-padx", 10, "-pady", tk::Obj::list({0, 6})});
    // Shown while the Live loads differ from those the cases were made of.
    t.call({"label", stale_label(frame), "-text", PATTERNS_OUT_OF_DATE_MARK, "-bg", FACE, "-fg", "#b45309",
            "-wraplength", 360, "-justify", "left", "-font", ct::tk_font("Segoe UI", 9, true)});

    p.show_live_only = t.var(app.loads.generated_pattern_show_live_only);
    PatternPanel* pp = panel.get();
    p.commands.push_back(t.command([&app, pp] {
        set_generated_pattern_show_live_only(app, truthy(pp->show_live_only.get()));
    }));
    const tk::Widget check = frame.child("show_live_only");
    t.call({"ttk::checkbutton", check, "-text", "Show Live Loads Only", "-variable", p.show_live_only, "-command",
            p.commands.back(), "-style", "SidePanel.TCheckbutton"});
    t.call({"pack", check, "-anchor", "w", "-padx", 10, "-pady", tk::Obj::list({0, 7})});

    // The row of actions goes to the bottom first, so the table takes the rest.
    const tk::Widget actions = frame.child("actions");
    t.call({"frame", actions, "-bg", FACE});
    p.table = frame.child("table");
    t.call({"ttk::treeview", p.table, "-columns", tk::Obj::list({"pattern", "arrangement", "targets"}), "-show",
            "headings", "-height", 11, "-style", "Patterns.Treeview", "-selectmode", "extended"});
    const std::tuple<const char*, const char*, int> columns[] = {
        {"pattern", "Pattern", 82}, {"arrangement", "Arrangement", 112}, {"targets", "Frame targets", 160}};
    for (const auto& [key, heading, width] : columns) {
        t.call({p.table, "heading", key, "-text", heading, "-anchor", "w"});
        t.call({p.table, "column", key, "-width", width, "-anchor", "w"});
    }
    t.call({"pack", actions, "-side", "bottom", "-fill", "x", "-padx", 8, "-pady", tk::Obj::list({0, 9})});
    t.call({"pack", p.table, "-fill", "both", "-expand", 1, "-padx", 8, "-pady", tk::Obj::list({3, 8})});

    p.commands.push_back(t.command([&app] { open_live_load_pattern_lecture(app); }));
    const tk::Widget lecture = ct::secondary(t, actions.child("lecture"), "How patterns are made", p.commands.back());
    p.commands.push_back(t.command([&app, pp] { delete_selected(app, *pp); }));
    const tk::Widget remove = ct::danger(t, actions.child("delete"), "Delete pattern", p.commands.back());
    p.commands.push_back(t.command([&app] { delete_all(app); }));
    const tk::Widget remove_all = ct::danger(t, actions.child("delete_all"), "Delete all", p.commands.back());
    // Three equal columns; a narrow panel wraps the buttons' texts.
    const tk::Obj gaps[] = {tk::Obj::list({0, 6}), 0, tk::Obj::list({6, 0})};
    const std::vector<tk::Widget> buttons = {lecture, remove, remove_all};
    for (int col = 0; col < 3; ++col) {
        t.call({"grid", buttons[col], "-row", 0, "-column", col, "-sticky", "nsew", "-padx", gaps[col]});
        t.call({"grid", "columnconfigure", actions, col, "-weight", 1, "-uniform", "actions"});
    }
    p.bindings.push_back(t.bind(actions, "<Configure>", [&t, buttons](const tk::Event& e) {
        for (const tk::Widget& b : buttons)
            if (t.exists(b)) t.call({b, "configure", "-wraplength", std::max(40, e.width / 3 - 24)});
    }));

    p.bindings.push_back(t.bind(p.table, "<<TreeviewSelect>>", [&app, pp](const tk::Event&) {
        const auto rows = selected_rows(app.tk, pp->table);
        if (rows.empty()) return;
        if (const auto index = core::num::parse_integer(rows.front())) preview_live_load_pattern(app, *index);
    }));
    // The texts wrap to the panel's width, at most their own.
    p.bindings.push_back(t.bind(frame, "<Configure>", [&t, desc, stale = stale_label(frame)](const tk::Event& e) {
        for (const auto& [label, widest] : {std::pair{desc, 360}, std::pair{stale, 360}})
            if (t.exists(label)) t.call({label, "configure", "-wraplength", std::clamp(e.width - 24, 120, widest)});
    }));
    t.keep_while_exists(title, panel);

    rebuild_rows(app, p);
    refresh_live_pattern_mark(app);
    guarded([&] {
        if (app.installed.set_live_pattern_sidebar_visible) app.installed.set_live_pattern_sidebar_visible(true);
    });
    t.call({p.table, "selection", "set", tk::Obj::list({"0"})});
    t.call({p.table, "focus", "0"});
    preview_live_load_pattern(app, 0);
}

// ---------------------------------------------------------------------------
// Combination member-target editor

namespace {

using Signature = std::tuple<std::string, std::string, double, std::optional<double>, std::optional<double>,
                             std::optional<double>, std::optional<double>, std::optional<double>,
                             std::optional<double>, std::optional<std::string>, std::optional<std::string>,
                             std::optional<std::string>, std::optional<double>, std::optional<double>,
                             std::optional<std::string>, std::optional<std::int64_t>>;

Signature signature_of(const lc::CombinationLoad& c) {
    const logic::Load& l = c.load;
    return {l.type.value_or(""),  l.category.value_or(""), c.combination_factor.value_or(1.0),
            l.P_kN,               l.M_kNm,                 l.w_kNpm,
            l.w1_kNpm,            l.w2_kNpm,               l.wmax_kNpm,
            l.direction,          l.curvature,             l.axis_dir,
            l.angle_global_deg,   l.angle_local_deg,       l.ref_mode,
            l.sign};
}

}  // namespace

std::string current_member_targets(const lc::GeneratedCombination& combination, const draw::Names& names) {
    std::vector<std::int64_t> seen;
    for (const auto& c : combination.loads)
        if (c.load.member_id && std::find(seen.begin(), seen.end(), *c.load.member_id) == seen.end())
            seen.push_back(*c.load.member_id);
    std::string out;
    for (const auto id : seen) out += (out.empty() ? "" : ", ") + names.member(id);
    return out;
}

void retarget_combination_members(lc::GeneratedCombination& combination, const std::vector<std::int64_t>& targets,
                                  const std::map<std::int64_t, draw::MemberRow>& rows) {
    std::vector<lc::CombinationLoad> loads;
    std::vector<const lc::CombinationLoad*> templates;
    std::set<Signature> seen;
    for (const auto& c : combination.loads) {
        if (!c.load.member_id) {
            loads.push_back(c);
        } else if (seen.insert(signature_of(c)).second) {
            templates.push_back(&c);
        }
    }
    for (const auto* tpl : templates) {
        for (const auto id : targets) {
            const draw::MemberRow& row = rows.at(id);
            const double length = std::hypot(row.x1 - row.x0, row.y1 - row.y0);
            lc::CombinationLoad clone = *tpl;
            clone.load.member_id = id;
            clone.load.node_id.reset();
            clone.load.scope = "member";
            const std::string type = clone.load.type.value_or("");
            if (type == "point") {
                clone.load.x = length / 2.0;
            } else if (type == "moment") {
                clone.load.x = 0.0;
            } else if (type == "udl" || type == "triangle" || type == "trapezoid" || type == "parabola") {
                clone.load.start = 0.0;
                clone.load.end = length;
            }
            loads.push_back(std::move(clone));
        }
    }
    combination.display_loads = lc::merge_compatible_combination_udls(loads);
    combination.loads = std::move(loads);
    combination.summary.clear();
    for (const auto& d : combination.display_loads) combination.summary.push_back(lc::summary_line(d));
}

std::optional<tk::Widget> edit_generated_load_combination_targets(QuorvaneApp& app, std::int64_t index) {
    tk::Interp& t = app.tk;
    const std::string title(EDIT_COMBINATION_TITLE);
    const auto& records = app.loads.generated_load_combinations;
    if (index < 0 || static_cast<std::size_t>(index) >= records.size()) {
        ui_tk::messages::showwarning(t, title, std::string(COMBINATION_GONE));
        return std::nullopt;
    }
    const core::Value record = records[static_cast<std::size_t>(index)];
    const auto combination = std::make_shared<lc::GeneratedCombination>(lc::GeneratedCombination::from_value(record));
    if (combination->loads.empty()) {
        ui_tk::messages::showwarning(t, title, std::string(NO_EDITABLE_LOADS));
        return std::nullopt;
    }
    if (std::none_of(combination->loads.begin(), combination->loads.end(),
                     [](const lc::CombinationLoad& c) { return c.load.member_id.has_value(); })) {
        ui_tk::messages::showwarning(t, title, std::string(ONLY_NODAL_LOADS));
        return std::nullopt;
    }
    std::string subtitle = "Load Combination";
    if (const core::Value* f = record.is_map() ? record.find("formula") : nullptr; f && f->is_text()) {
        subtitle = f->as_text();
    } else if (const core::Value* n = record.is_map() ? record.find("name") : nullptr; n && n->is_text()) {
        subtitle = n->as_text();
    }
    auto& dlg = ui_tk::TechnicalDialog::open(app, "Edit Combination Members", {.subtitle = subtitle});
    const draw::Names names = draw::names(app);
    auto& targets = dlg.var(current_member_targets(*combination, names));
    const tk::Widget entry = dlg.field("Applied members", targets, {.width = 36});
    dlg.text(names.members_lettered() ? "Enter existing members by name or ID, for example: AB, BC or M1, M2. The original "
                             "service loads are not changed."
                           : "Enter existing member IDs, for example: M1, M2, M3. The original service loads are not "
                             "changed.");
    dlg.actions("Save Members", [&app, &dlg, &targets, entry, combination, index, names] {
        const MemberTargets parsed = parse_member_targets(targets.get(), names);
        if (!parsed.ids) return dlg.set_error(*parsed.message, entry);
        if (parsed.ids->empty()) return dlg.set_error(NO_MEMBER_TARGET, entry);
        const ValidatedMembers valid = validate_member_targets(draw::store(app), *parsed.ids, names);
        if (!valid.rows) return dlg.set_error(*valid.message, entry);
        auto& list = app.loads.generated_load_combinations;
        if (static_cast<std::size_t>(index) >= list.size()) return dlg.set_error(COMBINATION_GONE, entry);
        lc::GeneratedCombination edited = *combination;
        retarget_combination_members(edited, *parsed.ids, *valid.rows);
        list[static_cast<std::size_t>(index)] = edited.to_value();
        app.loads.active_load_combination_id = static_cast<std::size_t>(index);
        set_show_load_combinations_only(app, true);
        guarded([&] {
            if (app.installed.refresh_load_assignment_table) app.installed.refresh_load_assignment_table();
            if (app.installed.refresh_load_combinations_table) app.installed.refresh_load_combinations_table();
        });
        dlg.close();
        redraw(app);
        app.update_status("Updated generated combination member targets.");
    });
    dlg.show(entry);
    return dlg.window();
}

// ---------------------------------------------------------------------------
// Older live-load pattern generator

namespace {

struct LegacyTable {
    tk::Widget tree;
    tk::Command use;
    tk::Binding select;
};

void preview_legacy(QuorvaneApp& app, const tk::Widget& tree) {
    const auto rows = selected_rows(app.tk, tree);
    if (rows.empty()) return;
    const auto k = core::num::parse_integer(rows.front());
    const auto cases = stored_pattern_cases(app);
    // A row from an earlier list that no longer fits it does nothing.
    if (!k || *k < 1 || static_cast<std::size_t>(*k) > cases.size()) return;
    set_active_case(app, cases[static_cast<std::size_t>(*k - 1)], *k);
    redraw(app);
    app.update_status("Previewing Live Load Pattern " + std::to_string(*k) + "; it will be used in analysis");
}

}  // namespace

std::optional<tk::Widget> generate_live_load_patterns_legacy(QuorvaneApp& app) {
    tk::Interp& t = app.tk;
    const draw::Names names = draw::names(app);
    const lc::LegacyPatterns result =
        lc::legacy_live_load_patterns(logic::list_loads(), [names](std::string_view t) { return names.target(t); });
    if (result.warning) {
        ui_tk::messages::showwarning(t, std::string(lc::LEGACY_PATTERN_TITLE), *result.warning);
        return std::nullopt;
    }
    store_cases(app, result.patterns);

    namespace ct = style::controls;
    const tk::Widget top = t.unique_child(app.root, "live_pattern_table");
    t.call({"toplevel", top});
    t.call({"wm", "title", top, "Live Load Pattern Table"});
    guarded([&] { t.call({"wm", "transient", top, app.root}); });
    t.call({"wm", "geometry", top, "680x410"});
    const tk::Widget heading = top.child("heading");
    t.call({"label", heading, "-text", result.heading(), "-font", ct::tk_font("Segoe UI", 10, true)});
    t.call({"pack", heading, "-anchor", "w", "-padx", 14, "-pady", tk::Obj::list({14, 4})});
    const tk::Widget hint = top.child("hint");
    t.call({"label", hint, "-text",
            "Select a row to preview that pattern on the canvas. The active pattern is included when you run "
            "analysis.",
            "-wraplength", 640, "-justify", "left"});
    t.call({"pack", hint, "-anchor", "w", "-padx", 14, "-pady", tk::Obj::list({0, 10})});

    auto table = std::make_shared<LegacyTable>();
    table->tree = top.child("tree");
    const tk::Widget& tree = table->tree;
    t.call({"ttk::treeview", tree, "-columns", tk::Obj::list({"pattern", "active_loads", "targets"}), "-show",
            "headings", "-height", 12});
    const std::tuple<const char*, const char*, int> columns[] = {
        {"pattern", "Pattern", 85}, {"active_loads", "Live loads", 140}, {"targets", "Applied frame targets", 400}};
    for (const auto& [key, text, width] : columns) {
        t.call({tree, "heading", key, "-text", text, "-anchor", "w"});
        t.call({tree, "column", key, "-width", width, "-anchor", "w"});
    }
    const tk::Widget button = top.child("use");
    table->use = t.command([&app, tree] { preview_legacy(app, tree); });
    t.call({"ttk::button", button, "-text", "Use Selected Pattern for Analysis", "-command", table->use});
    t.call({"pack", button, "-side", "bottom", "-anchor", "e", "-padx", 14, "-pady", 12});
    t.call({"pack", tree, "-fill", "both", "-expand", 1, "-padx", 14});
    for (const lc::LegacyPatternRow& row : result.rows)
        t.call({tree, "insert", "", "end", "-id", row.id, "-values",
                tk::Obj::list({row.pattern, row.active_loads, row.targets})});
    table->select = t.bind(tree, "<<TreeviewSelect>>", [&app, tree](const tk::Event&) { preview_legacy(app, tree); });
    t.keep_while_exists(top, table);
    guarded([&] { app.center_dialog(top); });
    app.update_status("Generated " + std::to_string(result.patterns.size()) + " live-load patterns");
    return top;
}

}  // namespace app
