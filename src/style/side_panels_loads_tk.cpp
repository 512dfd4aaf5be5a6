// The Loads panel's pages: the Library (hint, "+ Create a load", the load
// table and the placing and editing buttons), the Display page (which load
// categories are drawn) and the Combos page (generated combinations).  The
// rows and the commands belong to the load subsystems, through
// app.hooks.side_panels.
#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "app/combination_commands_tk.hpp"
#include "core/numtext.hpp"
#include "core/text.hpp"
#include "draw/load_overlays_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/load_categories.hpp"
#include "logic/load_combinations.hpp"
#include "logic/stores.hpp"
#include "style/controls_tk.hpp"
#include "style/side_panels_common_tk.hpp"
#include "style/side_panels_tk.hpp"
#include "style/text_tips_tk.hpp"
#include "style/workspace_switch_tk.hpp"

namespace style::style {

namespace {

using namespace side_panels;

constexpr Column LOAD_COLUMNS[] = {{"id", "ID", 36},
                                   {"type", "Load", 44},
                                   {"load_type", "Type / Combo", 100},
                                   {"target", "Applied to", 100},
                                   {"magnitude", "Value", 64}};
constexpr Column COMBINATION_COLUMNS[] = {
    {"name", "Combo", 62}, {"formula", "Factors", 90}, {"loads", "Rows", 42}, {"summary", "Factored loads", 170}};

// The padding of the load tables' headings: one pixel beside the text
// rather than the theme's three, so that the five headings of the Load
// Library fit the panel's width with their values.
constexpr std::string_view HEADING_PADDING = "1 3";

constexpr std::string_view APPLY_HINT =
    "1. Create a load.  2. Click it in the list.  3. Click on drawing, then click a joint (point loads) or a "
    "member: it is placed once. Click several places it on each one you click, until Esc.";

struct LoadState {
    Handles h;
    tk::Widget load_table, display_filters, combination_table, combination_stale;
    // The combinations refill and its own selection events, until the idle
    // queue runs after it.
    bool combinations_refreshing = false;
    long long combinations_generation = 0;
    tk::Timer combinations_settled;
    // The load table's refill guard, as the Geometry tables': the selection
    // a refill restores is not taken for the user's pick.
    bool loads_refreshing = false;
    bool loads_settling = false;
    long long loads_generation = 0;
    tk::Timer loads_settled;
};

tk::Widget label(tk::Interp& t, const tk::Widget& path, std::string_view text, std::string_view fg, int size,
                 bool bold, std::vector<tk::Obj> more = {}) {
    std::vector<tk::Obj> words = {"label", path, "-text", text, "-bg", FACE, "-fg", fg, "-font",
                                  controls::tk_font("Segoe UI", size, bold)};
    for (tk::Obj& o : more) words.push_back(std::move(o));
    t.call(words);
    return path;
}

// The library's bind tag first on `widget` and every widget inside it.
void attach_wheel(tk::Interp& t, const tk::Widget& widget, const std::string& tag) {
    std::vector<tk::Obj> tags = t.call({"bindtags", widget}).as_list();
    bool present = false;
    for (const tk::Obj& o : tags) present = present || o.str() == tag;
    if (!present) {
        tags.insert(tags.begin(), tk::Obj(tag));
        t.call({"bindtags", widget, tk::Obj(tags)});
    }
    for (const std::string& child : t.call({"winfo", "children", widget}).as_strings())
        attach_wheel(t, tk::Widget(child), tag);
}

void refresh_display_filters(app::QuorvaneApp& app, LoadState& s) {
    tk::Interp& t = app.tk;
    for (const std::string& child : t.call({"winfo", "children", s.display_filters}).as_strings())
        t.call({"destroy", child});
    if (logic::list_loads().empty()) {
        const tk::Widget empty = s.display_filters.child("empty");
        t.call({"label", empty, "-text", "Create a load to add its type here.", "-bg", FACE, "-fg", "#64748b",
                "-wraplength", 280, "-justify", "left", "-font", controls::tk_font("Segoe UI", 9)});
        t.call({"pack", empty, "-anchor", "w"});
        return;
    }
    if (app.hooks.side_panels.refresh_load_display_filters)
        app.hooks.side_panels.refresh_load_display_filters(app, s.display_filters);
}

void refresh_combinations(app::QuorvaneApp& app, LoadState& s);

void refresh_load_table(app::QuorvaneApp& app, LoadState& s) {
    s.loads_refreshing = true;
    auto settle = [&app, &s] {
        s.loads_refreshing = false;
        s.loads_settling = true;
        const long long generation = ++s.loads_generation;
        LoadState* sp = &s;
        try {
            s.loads_settled = app.tk.after_idle([sp, generation] {
                if (sp->loads_generation == generation) sp->loads_settling = false;
            });
        } catch (const std::exception&) {
            s.loads_settling = false;
        }
    };
    try {
        if (app.hooks.side_panels.refresh_load_assignment_table)
            app.hooks.side_panels.refresh_load_assignment_table(app, s.load_table);
    } catch (...) {
        settle();
        throw;
    }
    settle();
    refresh_display_filters(app, s);
    // A change of the loads may put the generated combinations out of date.
    try {
        refresh_combinations(app, s);
    } catch (const std::exception&) {
    }
}

// ---- the load table's rows and picks ----

std::optional<std::int64_t> as_id(const std::optional<std::string>& text) {
    return text ? core::num::parse_integer(*text) : std::nullopt;
}

// `column` of `tree` no narrower than its widest text with the cell's
// padding (at most `widest`), so a value such as "10 → 30 kN/m down" or a
// name such as "NSCP-03+" reads whole, and asking for room for its heading
// as well; never narrower than it was made.  Where the page is narrower
// than the columns together they give up their spare padding, then scroll
// sideways: a heading or a text is never cut below its own width, except a
// text past `widest` (its tip shows it whole).
void fit_column(tk::Interp& t, const tk::Widget& tree, const Column& column, const std::vector<std::string>& texts,
                long long widest = WIDEST_FITTED_COLUMN) {
    const std::string font = text_tips::tree_font(t, tree, false);
    long long text = 0;
    for (const std::string& cell : texts) text = std::max(text, t.call({"font", "measure", font, cell}).as_int());
    const long long heading = t.call({"font", "measure", text_tips::tree_font(t, tree, true), column.heading}).as_int();
    const long long need = std::min(text > 0 ? text + 14 : 0, widest);
    // The least room a text takes whole, as the theme draws it: four pixels
    // each side of a cell, and of a heading with the narrow padding these
    // tables' heading styles give it (HEADING_PADDING).
    const long long least = std::max(heading + 8, std::min(text > 0 ? text + 8 : 0, widest));
    t.call({tree, "column", column.key, "-width", std::max<long long>({column.width, need, need > 0 ? heading + 14 : 0}),
            "-minwidth", least});
}

// The widest the load table's "Applied to" column grows: a few names; more
// targets are counted, and a longer cell shows whole in its tip.
constexpr long long WIDEST_TARGETS_COLUMN = 160;

// What a load table shows, as last filled: its rows and the font its
// columns were fitted to.
struct ShownLoadTable {
    std::string font;
    std::vector<LoadTableRow> rows;
};

// By table path: the table is built once per workspace and filled only here.
std::map<std::string, ShownLoadTable>& shown_load_tables() {
    static std::map<std::string, ShownLoadTable> shown;
    return shown;
}

// Whether `table` holds exactly the rows of `shown`, in order (a table
// built again under the same path starts empty).
bool holds(tk::Interp& t, const tk::Widget& table, const ShownLoadTable& shown) {
    const std::vector<std::string> ids = t.call({table, "children", ""}).as_strings();
    if (ids.size() != shown.rows.size()) return false;
    for (std::size_t k = 0; k < ids.size(); ++k)
        if (ids[k] != shown.rows[k].id) return false;
    return true;
}

// Whether `w` is on the screen once its window is drawn: it and every
// window above it are managed by a geometry manager (a panel taken off the
// window by "pack forget" is not, and neither is what it holds).
bool placed_on_screen(tk::Interp& t, const tk::Widget& w) {
    std::string path = w.path();
    while (!path.empty() && path != ".") {
        if (t.call({"winfo", "manager", tk::Widget(path)}).str().empty()) return false;
        const std::size_t dot = path.rfind('.');
        path.resize(dot == std::string::npos ? 0 : dot);
    }
    return true;
}

void fill_load_table(app::QuorvaneApp& app, const tk::Widget& table) {
    tk::Interp& t = app.tk;
    if (!placed_on_screen(t, table)) {
        // A table off the screen is filled when it is shown again (showing
        // the Loads panel fills it): a definition placed on every member of
        // a large frame names them all in one cell.  Until then it names no
        // current load, as a refill that finds none leaves it, and the
        // commands take the window's selected load.
        if (!t.call({table, "selection"}).as_list().empty()) t.call({table, "selection", "set", tk::Obj::list({})});
        return;
    }
    std::optional<std::int64_t> selected = as_id(app.loads.selected_load_definition_id);
    if (!selected) selected = as_id(app.loads.selected_load_id);
    const std::vector<draw::MemberRow> members = app.dg ? app.dg->members : std::vector<draw::MemberRow>{};
    std::vector<LoadTableRow> rows = load_table_rows(logic::list_loads(), app.loads.generated_load_combinations,
                                                     selected, draw::names(app), members);
    const std::string font = text_tips::tree_font(t, table, false);
    ShownLoadTable& shown = shown_load_tables()[table.path()];
    // The rows as they stand need no filling again: a redraw of a large
    // model would spend more on this table than on the canvas.
    // An empty table is always filled again (cheap): a table built again
    // under the same path is empty too.
    const bool refill = rows.empty() || shown.font != font || shown.rows != rows || !holds(t, table, shown);
    if (refill) {
        shown = {};
        clear_rows(t, table);
        std::vector<std::vector<std::string>> columns(std::size(LOAD_COLUMNS));
        for (const LoadTableRow& row : rows) {
            std::vector<tk::Obj> cells(row.cells.begin(), row.cells.end());
            for (std::size_t c = 0; c < columns.size(); ++c) columns[c].push_back(row.cells[c]);
            insert_row(t, table, row.id, std::move(cells), row.selected ? "selected_load" : "");
        }
        // A combination's name ("NSCP-02-1") and its "COMB" stand in the first
        // two columns: every column shows its texts whole, the table scrolls.
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const bool targets = std::string_view(LOAD_COLUMNS[c].key) == "target";
            fit_column(t, table, LOAD_COLUMNS[c], columns[c], targets ? WIDEST_TARGETS_COLUMN : WIDEST_FITTED_COLUMN);
        }
        shown = {font, std::move(rows)};
    }
    if (selected) {
        const std::string id = core::num::integer(*selected);
        if (t.call({table, "exists", id}).as_bool()) {
            t.call({table, "selection", "set", tk::Obj::list({id})});
            t.call({table, "focus", id});
            return;
        }
    }
    // As a refill leaves it: nothing selected.
    if (!refill && !t.call({table, "selection"}).as_list().empty())
        t.call({table, "selection", "set", tk::Obj::list({})});
}

template <class F>
void quietly(F&& f) {
    try {
        f();
    } catch (const std::exception&) {
    }
}

void select_load_from_panel(app::QuorvaneApp& app, const tk::Widget& table) {
    tk::Interp& t = app.tk;
    const std::vector<std::string> picked_rows = selection(t, table);
    if (picked_rows.empty()) return;
    const std::string picked = picked_rows.front();
    if (picked.starts_with("combination:")) {
        quietly([&] {
            const auto second = picked.find(':', 12);
            if (second == std::string::npos) return;
            app.loads.selected_load_id.reset();
            const auto index = core::num::parse_integer(picked.substr(12, second - 12));
            if (!index) return;
            if (app.hooks.side_panels.select_generated_load_combination)
                app.hooks.side_panels.select_generated_load_combination(app, *index);
            app.update_status("Selected generated load combination; its factored loads are displayed on the canvas.");
        });
        return;
    }
    const auto id = core::num::parse_integer(picked);
    if (!id) return;
    app.loads.selected_load_id = picked;
    app.loads.selected_load_definition_id = picked;
    bool placed = true;
    std::vector<std::string> kept;
    quietly([&] {
        std::set<draw::Id> related, members, nodes;
        bool point = false, spread = false;
        std::string direction = "down";
        for (const logic::LoadPtr& load : logic::list_loads()) {
            if (!load) continue;
            if (load->id == *id && !load->definition_id) {
                point = load->type == "point";
                spread = load->type == "udl" || load->type == "triangle" || load->type == "trapezoid" ||
                         load->type == "parabola";
                if (load->axis_dir && !load->axis_dir->empty()) direction = core::text::lower(*load->axis_dir);
            }
            if (load->id != *id && load->definition_id != *id) continue;
            related.insert(load->id);
            if (load->member_id) members.insert(*load->member_id);
            if (load->node_id) nodes.insert(*load->node_id);
        }
        if (app.installed.load_apply_reason_var)
            app.installed.load_apply_reason_var->set(
                point    ? "Point load: Apply One/Multiple, then click a node for an N# joint load or a member for a "
                           "span position."
                : spread ? "Click on drawing and Click several lay this load at right angles to each member you "
                           "click (\u22a5 in the list; right-click the member to rotate it); On selected members "
                           "keeps its direction (" +
                               direction + "). Select members first (Select \u2192 Members) for bulk application."
                         : "Select members first (Select \u2192 Members) for bulk application.");
        draw::DrawingStore& dg = draw::store(app);
        dg.sel_loads = related;
        placed = related.size() > 1;
        // A load placed nowhere has no targets to show: the members and
        // joints picked for it stay selected, for On selected members.
        if (placed) {
            dg.sel_members = members;
            dg.sel_nodes = nodes;
        }
        dg.sel_supports = {};
        const draw::Names names = draw::names(app);
        for (const draw::Id m : dg.sel_members) kept.push_back(names.member(m));
    });
    for (const std::string& row : t.call({table, "children", ""}).as_strings()) {
        t.call({table, "item", row, "-tags", row == picked ? tk::Obj::list({"selected_load"}) : tk::Obj::list({})});
    }
    quietly([&] { draw::render(app); });
    quietly([&] { draw::draw_load_overlays(app); });
    if (placed) {
        app.update_status("Selected load #" + picked + "; all of its applied targets are highlighted.");
    } else {
        // A few members by name, as the status line of a placement names
        // them (up to eight); a whole model selected by its number.
        constexpr std::size_t MAX_NAMED = 8;
        const std::string on = kept.size() <= MAX_NAMED
                                   ? draw::spoken_list(kept)
                                   : "the " + core::num::integer(static_cast<std::int64_t>(kept.size())) +
                                         " selected members";
        app.update_status("Selected load #" + picked + "; it is not placed yet." +
                          (kept.empty() ? "" : " On selected members puts it on " + on + "."));
    }
}

// The categories of every load record, an empty one read as "Dead", in
// code point order.
std::set<std::string> categories_in_use() {
    std::set<std::string> out;
    for (const logic::LoadPtr& load : logic::list_loads()) {
        if (!load) continue;
        const std::string c = load->category.value_or("");
        out.insert(c.empty() ? "Dead" : c);
    }
    return out;
}

void fill_display_filters(app::QuorvaneApp& app, const tk::Widget& frame) {
    tk::Interp& t = app.tk;
    configure_panel_styles(t);
    for (const std::string& category : categories_in_use()) {
        struct Switch {
            tk::Var value;
            tk::Command command;
        };
        auto sw = std::make_shared<Switch>();
        sw->value = t.var(draw::is_load_category_visible(app, category));
        Switch* raw = sw.get();
        sw->command = t.command([&app, category, raw] {
            const std::string v = raw->value.get();
            draw::set_load_category_visible(app, category, !(v.empty() || v == "0" || v == "false"));
        });
        const tk::Widget box = t.unique_child(frame, "category");
        t.call({"ttk::checkbutton", box, "-text",
                "Show " + logic::load_category_code(category) + " \u2014 " + category, "-variable", sw->value,
                "-command", sw->command, "-style", CHECK_STYLE});
        t.call({"pack", box, "-anchor", "w", "-pady", 3});
        t.keep_while_exists(box, sw);
    }
}

void set_all_load_categories_visible(app::QuorvaneApp& app, bool visible) {
    try {
        for (const std::string& category : categories_in_use()) app.loads.load_category_visibility[category] = visible;
        draw::draw_load_overlays(app);
    } catch (const std::exception&) {
        return;
    }
    app.update_status(visible ? "All load categories shown" : "All load categories hidden");
}

void fill_combinations_table(app::QuorvaneApp& app, const tk::Widget& table) {
    tk::Interp& t = app.tk;
    try {
        clear_rows(t, table);
        const std::vector<core::Value> combinations = app.loads.generated_load_combinations;
        const draw::Names names = draw::names(app);
        std::vector<std::string> shown_names;
        for (std::size_t index = 0; index < combinations.size(); ++index) {
            const CombinationRow row = combination_row(combinations[index], index, names);
            insert_row(t, table, std::to_string(index), {row.name, row.formula, row.loads, row.preview});
            shown_names.push_back(row.name);
        }
        fit_column(t, table, COMBINATION_COLUMNS[0], shown_names);
        if (const auto active = app.loads.active_load_combination_id) {
            const std::string id = std::to_string(*active);
            if (t.call({table, "exists", id}).as_bool()) {
                t.call({table, "selection", "set", tk::Obj::list({id})});
                t.call({table, "focus", id});
            }
        }
    } catch (const std::exception&) {
        // What was filled stays.
    }
}

void open_load_table_item(app::QuorvaneApp& app, const std::string& row) {
    // The combination's target editor belongs to the combination commands.
    const app::AppFn& edit = app.hooks.side_panels.edit_selected_load_entry;
    if (!row.starts_with("combination:") && edit) {
        edit(app);
    } else {
        app.todo();
    }
}

std::vector<std::string> out_of_date_rows(tk::Interp& t, const tk::Widget& table) {
    return t.call({table, "tag", "has", std::string(app::OUT_OF_DATE_TAG)}).as_strings();
}

void refresh_combinations(app::QuorvaneApp& app, LoadState& s) {
    s.combinations_refreshing = true;
    try {
        if (app.hooks.side_panels.refresh_load_combinations_table)
            app.hooks.side_panels.refresh_load_combinations_table(app, s.combination_table);
    } catch (...) {
        s.combinations_refreshing = false;
        throw;
    }
    // The combination commands tag the rows of out-of-date combinations.
    const bool stale = !out_of_date_rows(app.tk, s.combination_table).empty();
    if (stale && !app.tk.managed(s.combination_stale)) {
        app.tk.call({"pack", s.combination_stale, "-anchor", "w", "-padx", 10, "-pady", tk::Obj::list({0, 6}),
                     "-before", s.combination_table});
    } else if (!stale && app.tk.managed(s.combination_stale)) {
        app.tk.call({"pack", "forget", s.combination_stale});
    }
    const long long generation = ++s.combinations_generation;
    LoadState* sp = &s;
    s.combinations_settled = app.tk.after_idle([sp, generation] {
        if (sp->combinations_generation == generation) sp->combinations_refreshing = false;
    });
}

void build_library(app::QuorvaneApp& app, LoadState& s, const tk::Widget& content) {
    tk::Interp& t = app.tk;
    const tk::Widget hint = label(
        t, content.child("hint"),
        "Your loads and where they act. The Point, UDL \u2026 buttons on the ribbon open the same form with that "
        "type already picked.",
        TEXT, 9, false, {"-justify", "left", "-wraplength", 340});
    t.call({"pack", hint, "-anchor", "w", "-padx", 10, "-pady", tk::Obj::list({8, 4})});
    const tk::Widget create =
        controls::primary(t, content.child("create"), "+ Create a load",
                          slot_command(app, s.h, &app::SidePanelHooks::open_load_creator), {.pady = 6});
    t.call({"pack", create, "-fill", "x", "-padx", 8, "-pady", tk::Obj::list({0, 7})});
    for (const char* prefix : {"Library", "Combos", "Patterns"}) {
        t.call({"ttk::style", "configure", std::string(prefix) + ".Treeview.Heading", "-background", "#e2e8f0",
                "-foreground", "#1e293b", "-font", controls::tk_font("Segoe UI", 9, true), "-padding",
                tk::Obj(HEADING_PADDING)});
    }
    s.load_table = make_table(t, content.child("load_table"), LOAD_COLUMNS, 7, "Library.Treeview", "center");
    t.call({"pack", s.load_table, "-fill", "both", "-expand", 1, "-padx", 8, "-pady", tk::Obj::list({0, 8})});
    {
        // Columns fitted to their texts may be wider together than the page.
        const tk::Widget bar = content.child("load_xbar");
        t.call({"ttk::scrollbar", bar, "-orient", "horizontal", "-command", tk::Obj::list({s.load_table, "xview"})});
        t.call({"pack", bar, "-fill", "x", "-padx", 8, "-after", s.load_table});
        t.call({s.load_table, "configure", "-xscrollcommand", controls::autohide(t, bar)});
    }
    t.call({s.load_table, "tag", "configure", "selected_load", "-background", "#bfdbfe", "-foreground", "#0f172a"});
    const tk::Widget controls_frame = content.child("controls");
    t.call({"frame", controls_frame, "-bg", FACE});
    t.call({"pack", controls_frame, "-fill", "x", "-padx", 8, "-pady", tk::Obj::list({0, 9})});
    const tk::Widget place = label(t, controls_frame.child("place"), "Place the selected load:", TEXT, 9, true,
                                   {"-anchor", "w"});
    t.call({"grid", place, "-row", 0, "-column", 0, "-columnspan", 3, "-sticky", "ew", "-pady", tk::Obj::list({0, 3})});
    const std::pair<const char*, app::AppFn app::SidePanelHooks::*> placing[] = {
        {"Click on drawing", &app::SidePanelHooks::apply_selected_load_to_member},
        {"Click several", &app::SidePanelHooks::apply_selected_load_to_multiple_members},
        {"On selected members", &app::SidePanelHooks::apply_selected_load_to_selected_members},
    };
    const tk::Obj padx[] = {tk::Obj::list({0, 3}), 3, tk::Obj::list({3, 0})};
    std::vector<tk::Widget> place_buttons;
    for (int col = 0; col < 3; ++col) {
        const tk::Widget b = controls::secondary(t, controls_frame.child("place" + std::to_string(col)),
                                                 placing[col].first, slot_command(app, s.h, placing[col].second));
        t.call({"grid", b, "-row", 1, "-column", col, "-sticky", "ew", "-padx", padx[col]});
        place_buttons.push_back(b);
    }
    controls::enable_on_selection(t, s.load_table, place_buttons);
    app.installed.load_apply_reason_var = t.var(APPLY_HINT);
    const tk::Widget apply_hint = controls_frame.child("apply_hint");
    t.call({"label", apply_hint, "-textvariable", *app.installed.load_apply_reason_var, "-bg", FACE, "-fg",
            "#475569", "-justify", "left", "-anchor", "w", "-wraplength", 330, "-font",
            controls::tk_font("Segoe UI", 9)});
    t.call({"grid", apply_hint, "-row", 2, "-column", 0, "-columnspan", 3, "-sticky", "ew", "-pady",
            tk::Obj::list({3, 6})});
    bind_load_hint_rewrap(app, controls_frame, apply_hint);
    const tk::Widget edit = controls::secondary(t, controls_frame.child("edit"), "Edit load",
                                                slot_command(app, s.h, &app::SidePanelHooks::edit_selected_load_entry));
    t.call({"grid", edit, "-row", 3, "-column", 0, "-sticky", "ew", "-padx", tk::Obj::list({0, 3})});
    const tk::Widget remove =
        controls::danger(t, controls_frame.child("delete"), "Delete load",
                         slot_command(app, s.h, &app::SidePanelHooks::delete_selected_load_definition));
    t.call({"grid", remove, "-row", 3, "-column", 1, "-sticky", "ew", "-padx", 3});
    controls::enable_on_selection(t, s.load_table, {edit, remove});
    place_buttons.push_back(edit);
    place_buttons.push_back(remove);
    share_three_columns(t, s.h, controls_frame, place_buttons);
}

void build_display(app::QuorvaneApp& app, LoadState& s, const tk::Widget& tab) {
    tk::Interp& t = app.tk;
    t.call({"pack", label(t, tab.child("title"), "Which loads to draw", "#1e293b", 10, true), "-anchor", "w", "-padx",
            10, "-pady", tk::Obj::list({10, 2})});
    t.call({"pack",
            label(t, tab.child("note"), "Hidden loads are still used in the analysis.", "#475569", 9, false,
                  {"-justify", "left", "-wraplength", 370}),
            "-anchor", "w", "-padx", 10, "-pady", tk::Obj::list({0, 9})});
    app.installed.load_combinations_only_var = t.var(app.loads.show_load_combinations_only);
    const tk::Obj only = s.h.command(t, [&app] {
        const std::string v = app.installed.load_combinations_only_var->get();
        const bool enabled = !(v.empty() || v == "0" || v == "false");
        if (app.hooks.side_panels.set_show_load_combinations_only) {
            app.hooks.side_panels.set_show_load_combinations_only(app, enabled);
        } else {
            app.todo();
        }
    });
    const tk::Widget check = tab.child("combinations_only");
    configure_panel_styles(t);
    t.call({"ttk::checkbutton", check, "-text", "Show load combinations only", "-variable",
            *app.installed.load_combinations_only_var, "-command", only, "-style", CHECK_STYLE});
    t.call({"pack", check, "-anchor", "w", "-padx", 10, "-pady", tk::Obj::list({0, 8})});
    const tk::Widget actions = tab.child("display_actions");
    t.call({"ttk::frame", actions, "-style", FRAME_STYLE});
    t.call({"pack", actions, "-fill", "x", "-padx", 10, "-pady", tk::Obj::list({0, 8})});
    s.display_filters = tab.child("display_filters");
    t.call({"frame", s.display_filters, "-bg", FACE});
    t.call({"pack", s.display_filters, "-fill", "both", "-expand", 1, "-padx", 10, "-pady", tk::Obj::list({0, 10})});
    LoadState* sp = &s;
    for (const bool visible : {true, false}) {
        const tk::Obj cmd = s.h.command(t, [&app, sp, visible] {
            if (app.hooks.side_panels.set_all_load_categories_visible) {
                app.hooks.side_panels.set_all_load_categories_visible(app, visible);
                refresh_display_filters(app, *sp);
            } else {
                app.todo();
            }
        });
        const tk::Widget b = controls::secondary(t, actions.child(visible ? "show_all" : "hide_all"),
                                                 visible ? "Show all" : "Hide all", cmd);
        t.call({"pack", b, "-side", "left", "-fill", "x", "-expand", 1, "-padx",
                visible ? tk::Obj::list({0, 3}) : tk::Obj::list({3, 0})});
    }
}

void build_combinations(app::QuorvaneApp& app, LoadState& s, const tk::Widget& tab) {
    tk::Interp& t = app.tk;
    t.call({"pack", label(t, tab.child("title"), "Load combinations", "#1e293b", 10, true), "-anchor", "w", "-padx",
            10, "-pady", tk::Obj::list({10, 2})});
    t.call({"pack",
            label(t, tab.child("note"), "Click a combination to draw its factored loads.", "#475569", 9, false,
                  {"-justify", "left", "-wraplength", 370}),
            "-anchor", "w", "-padx", 10, "-pady", tk::Obj::list({0, 8})});
    // The templates leave some of the code's forms out: the list says so.
    t.call({"pack",
            label(t, tab.child("not_generated"), logic::load_combinations::NOT_GENERATED_NOTE, "#475569", 8, false,
                  {"-justify", "left", "-wraplength", 370}),
            "-anchor", "w", "-padx", 10, "-pady", tk::Obj::list({0, 6})});
    s.combination_table =
        make_table(t, tab.child("combination_table"), COMBINATION_COLUMNS, 15, "Combos.Treeview", "w");
    t.call({"pack", s.combination_table, "-fill", "both", "-expand", 1, "-padx", 8, "-pady", tk::Obj::list({0, 8})});
    {
        const tk::Widget bar = tab.child("combination_xbar");
        t.call({"ttk::scrollbar", bar, "-orient", "horizontal", "-command",
                tk::Obj::list({s.combination_table, "xview"})});
        t.call({"pack", bar, "-fill", "x", "-padx", 8, "-after", s.combination_table});
        t.call({s.combination_table, "configure", "-xscrollcommand", controls::autohide(t, bar)});
    }
    t.call({s.combination_table, "tag", "configure", std::string(app::OUT_OF_DATE_TAG), "-foreground", "#94a3b8"});
    s.combination_stale = label(t, tab.child("stale"), app::COMBINATIONS_OUT_OF_DATE_MARK, "#b45309", 9, true,
                                {"-justify", "left", "-wraplength", 370});
    const tk::Widget stale = s.combination_stale;
    s.h.bindings.push_back(t.bind(tab, "<Configure>", [&t, stale](const tk::Event& e) {
        if (t.exists(stale)) t.call({stale, "configure", "-wraplength", std::clamp(e.width - 24, 120, 370)});
    }));
    LoadState* sp = &s;
    s.h.bindings.push_back(t.bind(s.combination_table, "<<TreeviewSelect>>", [&app, sp](const tk::Event&) {
        if (sp->combinations_refreshing) return;
        const std::vector<std::string> rows = selection(app.tk, sp->combination_table);
        if (rows.empty()) return;
        const auto index = core::num::parse_integer(rows.front());
        if (!index) return;
        if (app.hooks.side_panels.select_generated_load_combination) {
            app.hooks.side_panels.select_generated_load_combination(app, *index);
        } else {
            app.todo();
        }
    }));
}

}  // namespace

void install_load_panel_hooks(app::Hooks& hooks) {
    hooks.side_panels.refresh_load_assignment_table = fill_load_table;
    hooks.side_panels.select_load_from_panel = select_load_from_panel;
    hooks.side_panels.refresh_load_display_filters = fill_display_filters;
    hooks.side_panels.refresh_load_combinations_table = fill_combinations_table;
    hooks.side_panels.set_all_load_categories_visible = set_all_load_categories_visible;
    hooks.side_panels.open_load_table_item = [](app::QuorvaneApp& app, const tk::Widget&, const std::string& row) {
        open_load_table_item(app, row);
    };
}

void build_load_pages(app::QuorvaneApp& app, const tk::Widget& library_content, const std::string& wheel_tag,
                      const tk::Widget& combos_tab, const tk::Widget& display_tab) {
    tk::Interp& t = app.tk;
    auto s = std::make_shared<LoadState>();
    keep_with_workspace(app, s);
    LoadState* sp = s.get();
    build_library(app, *s, library_content);
    attach_wheel(t, library_content.parent(), wheel_tag);
    build_display(app, *s, display_tab);
    build_combinations(app, *s, combos_tab);
    // The selection handler after the two gates: all three run.
    s->h.bindings.push_back(t.bind(
        s->load_table, "<<TreeviewSelect>>",
        [&app, sp](const tk::Event&) {
            if (sp->loads_refreshing || sp->loads_settling) return;  // the refill's own selection
            if (app.hooks.side_panels.select_load_from_panel)
                app.hooks.side_panels.select_load_from_panel(app, sp->load_table);
        },
        true));
    app.installed.current_load_library_definition_id = [&app, sp]() -> std::optional<std::int64_t> {
        const std::vector<std::string> rows = selection(app.tk, sp->load_table);
        if (rows.empty()) return std::nullopt;
        return core::num::parse_integer(rows.front());
    };
    s->h.bindings.push_back(t.bind(s->load_table, "<Double-1>", [&app, sp](const tk::Event&) {
        const std::vector<std::string> rows = selection(app.tk, sp->load_table);
        if (rows.empty()) return;
        if (app.hooks.side_panels.open_load_table_item) {
            app.hooks.side_panels.open_load_table_item(app, sp->load_table, rows.front());
        } else {
            app.todo();
        }
    }));
    app.installed.refresh_load_assignment_table = [&app, sp] { refresh_load_table(app, *sp); };
    app.installed.refresh_load_display_filters = [&app, sp] { refresh_display_filters(app, *sp); };
    app.installed.refresh_load_combinations_table = [&app, sp] { refresh_combinations(app, *sp); };
    app.installed.reset_load_panel_status = [&app] {
        if (app.installed.load_apply_reason_var) app.installed.load_apply_reason_var->set(APPLY_HINT);
    };
}

}  // namespace style::style
