// The Sections & Materials panel's pages: the saved sections (and the
// members that use them), the material library, and the member-end
// releases ("End hinges") read from the drawing store.
#include <memory>

#include "core/numtext.hpp"
#include "draw/view_tk.hpp"
#include "logic/stores.hpp"
#include "style/controls_tk.hpp"
#include "style/side_panels_common_tk.hpp"
#include "style/text_tips_tk.hpp"
#include "style/side_panels_tk.hpp"
#include "style/workspace_switch_tk.hpp"

namespace style::style {

namespace {

using namespace side_panels;

constexpr Column SECTION_COLUMNS[] = {
    {"id", "ID", 38}, {"name", "Name", 80}, {"material", "Material", 95}, {"members", "Applied to", 145}};
constexpr Column MATERIAL_COLUMNS[] = {{"id", "ID", 36},
                                       {"name", "Name", 82},
                                       {"category", "Category", 86},
                                       {"grade", "Grade", 54},
                                       {"elastic_modulus", "E (MPa)", 76}};
constexpr Column RELEASE_COLUMNS[] = {
    {"member", "Member", 70}, {"start", "Start", 70}, {"end", "End", 70}, {"connection", "Connection", 130}};

constexpr std::string_view NO_SECTIONS =
    "No sections yet. Without them the classical methods (force method, slope-deflection, moment distribution) take "
    "the same EI for every member and give deflections in terms of EI; the stiffness method needs E, A and I for "
    "every member, or the method dialog's default values. Once one member has a section, every member needs one. "
    "Use Create section on the ribbon above.";
constexpr std::string_view SECTION_HINT = "Click a section to select it; double-click to see or edit it.";
constexpr std::string_view MATERIAL_HINT = "Select a material to view its properties.";
constexpr std::string_view NO_MATERIALS = "No saved materials. Use Add/Edit Materials in the Specifications menu.";

struct SectionState {
    Handles h;
    tk::Widget section_table, material_table, release_table, release_member;
    tk::Var section_detail, material_detail, release_member_var, release_i, release_j, release_detail;
    // What the End hinges list and its member choice show, as last filled
    // (each row: its id, then its cells).
    std::vector<std::string> release_choices;
    std::vector<std::vector<std::string>> release_rows;
};

bool var_true(const tk::Var& v) {
    const std::string s = v.get();
    return !(s.empty() || s == "0" || s == "false");
}

// The last selected row's record id.
std::optional<std::int64_t> last_selected(tk::Interp& t, const tk::Widget& table) {
    const std::vector<std::string> rows = selection(t, table);
    if (rows.empty()) return std::nullopt;
    return row_record_id(rows.back());
}

tk::Widget bordered(tk::Interp& t, const tk::Widget& border, const std::string& name, std::span<const Column> columns,
                    int height, bool expand) {
    t.call({"frame", border, "-bg", BORDER});
    const tk::Widget table = make_table(t, border.child(name), columns, height, "Geometry.Treeview", "center");
    t.call({"pack", table, "-fill", expand ? "both" : "x", "-expand", expand ? 1 : 0, "-padx", 1, "-pady", 1});
    return table;
}

// ---- Sections ----

void refresh_sections(app::QuorvaneApp& app, SectionState& s) {
    tk::Interp& t = app.tk;
    clear_rows(t, s.section_table);
    const auto sections = logic::list_sections();
    const auto materials = logic::list_materials();
    const draw::Names names = draw::names(app);
    for (const logic::SectionPtr& sec : sections) {
        std::string material = "Not linked";
        if (sec->material_id) {
            for (const logic::Material& m : materials)
                if (m.id == *sec->material_id) material = m.name;
        }
        std::string members;
        for (const std::int64_t id : logic::members_assigned_to_section(sec->id)) {
            if (!members.empty()) members += ", ";
            members += names.member(id);
        }
        insert_row(t, s.section_table, "section-" + core::num::integer(sec->id),
                   {sec->id, sec->name, material, members.empty() ? "Not applied" : members});
    }
    if (sections.empty()) {
        s.section_detail.set(NO_SECTIONS);
    } else if (s.section_detail.get() == NO_SECTIONS) {
        // A section was saved: the empty-list note no longer holds.
        s.section_detail.set(SECTION_HINT);
    }
    // The chosen section stays chosen through a refill (and one just saved
    // is chosen): its row selected and in view, so the buttons that act on
    // it stay usable.
    if (const auto id = app.installed.selected_section_id) {
        const std::string row = "section-" + core::num::integer(*id);
        if (t.call({s.section_table, "exists", row}).as_bool()) {
            t.call({s.section_table, "selection", "set", tk::Obj::list({row})});
            t.call({s.section_table, "focus", row});
            t.call({s.section_table, "see", row});
        }
    }
}

void show_section_detail(app::QuorvaneApp& app, SectionState& s) {
    const auto id = last_selected(app.tk, s.section_table);
    if (!id) return;
    app.installed.selected_section_id = *id;
    for (const logic::SectionPtr& sec : logic::list_sections()) {
        if (sec->id == *id) {
            s.section_detail.set(sec->name + " selected. Double-click to view complete properties or edit it.");
            return;
        }
    }
}

void build_sections(app::QuorvaneApp& app, SectionState& s, const tk::Widget& tab) {
    tk::Interp& t = app.tk;
    t.call({"grid", "columnconfigure", tab, 0, "-weight", 1});
    t.call({"grid", "rowconfigure", tab, 0, "-weight", 1});
    const tk::Widget border = tab.child("section_table_border");
    s.section_table = bordered(t, border, "section_table", SECTION_COLUMNS, 13, true);
    t.call({"grid", border, "-row", 0, "-column", 0, "-sticky", "nsew", "-padx", 8, "-pady", tk::Obj::list({8, 7})});
    s.section_detail = t.var(std::string(SECTION_HINT));
    const tk::Widget detail = tab.child("detail");
    t.call({"label", detail, "-textvariable", s.section_detail, "-bg", FACE, "-fg", TEXT, "-font",
            controls::tk_font("Segoe UI", 9), "-anchor", "w", "-justify", "left", "-wraplength", 350, "-padx", 2,
            "-pady", 4});
    t.call({"grid", detail, "-row", 1, "-column", 0, "-sticky", "ew", "-padx", 8, "-pady", tk::Obj::list({0, 7})});
    app.installed.selected_section_id = std::nullopt;
    SectionState* sp = &s;
    // Plain binding first: the detail line, then the two gates.
    s.h.bindings.push_back(
        t.bind(s.section_table, "<<TreeviewSelect>>", [&app, sp](const tk::Event&) { show_section_detail(app, *sp); }));
    s.h.bindings.push_back(t.bind(s.section_table, "<Double-1>", [&app, sp](const tk::Event&) {
        const auto id = last_selected(app.tk, sp->section_table);
        if (!id) return;
        if (app.hooks.side_panels.open_section_dialog) {
            app.hooks.side_panels.open_section_dialog(app, *id);
        } else {
            app.todo();
        }
    }));
    const tk::Widget actions = tab.child("section_actions");
    t.call({"frame", actions, "-bg", FACE});
    t.call({"grid", actions, "-row", 3, "-column", 0, "-sticky", "ew", "-padx", 8, "-pady", tk::Obj::list({0, 8})});
    const tk::Widget give = actions.child("give");
    t.call({"label", give, "-text", "Give the selected section to:", "-bg", FACE, "-fg", TEXT, "-font",
            controls::tk_font("Segoe UI", 9, true), "-anchor", "w"});
    t.call({"grid", give, "-row", 0, "-column", 0, "-columnspan", 3, "-sticky", "ew", "-pady", tk::Obj::list({0, 3})});
    const std::pair<const char*, app::AppFn app::SidePanelHooks::*> gives[] = {
        {"Selected members", &app::SidePanelHooks::apply_selected_sidebar_section_to_selected_members},
        {"Choose members\u2026", &app::SidePanelHooks::apply_selected_sidebar_section_to_multiple_members},
        {"All members", &app::SidePanelHooks::apply_selected_sidebar_section_to_all_members},
    };
    const tk::Obj padx[] = {tk::Obj::list({0, 3}), 3, tk::Obj::list({3, 0})};
    std::vector<tk::Widget> give_buttons;
    for (int col = 0; col < 3; ++col) {
        const tk::Widget b = controls::secondary(t, actions.child("give" + std::to_string(col)), gives[col].first,
                                                 slot_command(app, s.h, gives[col].second));
        t.call({"grid", b, "-row", 1, "-column", col, "-sticky", "ew", "-padx", padx[col]});
        give_buttons.push_back(b);
    }
    controls::enable_on_selection(t, s.section_table, give_buttons);
    const tk::Widget edit = controls::secondary(t, actions.child("edit"), "Edit section",
                                                slot_command(app, s.h, &app::SidePanelHooks::edit_selected_sidebar_section));
    t.call({"grid", edit, "-row", 2, "-column", 0, "-sticky", "ew", "-padx", tk::Obj::list({0, 3}), "-pady",
            tk::Obj::list({8, 0})});
    const tk::Widget remove = controls::danger(
        t, actions.child("delete"), "Delete section",
        slot_command(app, s.h, &app::SidePanelHooks::delete_selected_sidebar_section));
    t.call({"grid", remove, "-row", 2, "-column", 1, "-sticky", "ew", "-padx", 3, "-pady", tk::Obj::list({8, 0})});
    controls::enable_on_selection(t, s.section_table, {edit, remove});
    give_buttons.push_back(edit);
    give_buttons.push_back(remove);
    share_three_columns(t, s.h, actions, give_buttons);
    app.installed.refresh_section_details_table = [&app, sp] { refresh_sections(app, *sp); };
}

// ---- Materials ----

void refresh_materials(app::QuorvaneApp& app, SectionState& s) {
    tk::Interp& t = app.tk;
    try {
        clear_rows(t, s.material_table);
        const auto materials = logic::list_materials();
        for (const logic::Material& m : materials) {
            insert_row(t, s.material_table, "material-" + core::num::integer(m.id),
                       {m.id, m.name, m.category.empty() ? m.type : m.category, m.grade.empty() ? "-" : m.grade,
                        core::num::general(m.E_MPa, 6)});
        }
        if (materials.empty()) {
            s.material_detail.set(NO_MATERIALS);
        } else if (s.material_detail.get() == NO_MATERIALS) {
            s.material_detail.set(MATERIAL_HINT);
        }
    } catch (const std::exception&) {
        // A failed refill ends quietly; the rows made so far stay.
    }
}

void show_material_detail(app::QuorvaneApp& app, SectionState& s) {
    const auto id = last_selected(app.tk, s.material_table);
    if (!id) return;
    app.installed.selected_material_id = *id;
    try {
        for (const logic::Material& m : logic::list_materials()) {
            if (m.id == *id) {
                s.material_detail.set(material_detail_text(m));
                return;
            }
        }
    } catch (const std::exception&) {
    }
}

void build_materials(app::QuorvaneApp& app, SectionState& s, const tk::Widget& tab) {
    tk::Interp& t = app.tk;
    const tk::Widget heading = tab.child("heading");
    t.call({"label", heading, "-text", "Materials", "-bg", FACE, "-fg", TEXT, "-font",
            controls::tk_font("Segoe UI", 9, true)});
    t.call({"pack", heading, "-anchor", "w", "-padx", 2, "-pady", tk::Obj::list({2, 4})});
    const tk::Widget hint = tab.child("hint");
    t.call({"label", hint, "-text", "Double-click a material to edit it.", "-bg", FACE, "-fg", TEXT, "-font",
            controls::tk_font("Segoe UI", 9)});
    t.call({"pack", hint, "-anchor", "w", "-padx", 2, "-pady", tk::Obj::list({0, 4})});
    const tk::Widget create = controls::primary(
        t, tab.child("create"), "+ Create a material",
        slot_command(app, s.h,
                     [](app::QuorvaneApp& a) -> const app::AppFn& {
                         return a.hooks.ribbon_commands.open_materials_sections_dialog;
                     }),
        {.pady = 6});
    t.call({"pack", create, "-fill", "x", "-padx", 8, "-pady", tk::Obj::list({0, 7})});
    const tk::Widget border = tab.child("material_table_border");
    s.material_table = bordered(t, border, "material_table", MATERIAL_COLUMNS, 13, true);
    fit_headings(t, s.material_table, "name");
    text_tips::tree_tips(t, s.material_table);
    t.call({"pack", border, "-fill", "both", "-expand", 1, "-padx", 8, "-pady", tk::Obj::list({0, 7})});
    s.material_detail = t.var(std::string(MATERIAL_HINT));
    const tk::Widget detail = tab.child("detail");
    t.call({"ttk::label", detail, "-textvariable", s.material_detail, "-background", FACE, "-foreground", TEXT,
            "-justify", "left", "-wraplength", 370});
    t.call({"pack", detail, "-fill", "x", "-padx", 10, "-pady", tk::Obj::list({0, 8})});
    app.installed.selected_material_id = std::nullopt;
    SectionState* sp = &s;
    s.h.bindings.push_back(t.bind(s.material_table, "<<TreeviewSelect>>",
                                  [&app, sp](const tk::Event&) { show_material_detail(app, *sp); }));
    s.h.bindings.push_back(t.bind(s.material_table, "<Double-1>", [&app, sp](const tk::Event&) {
        const auto id = last_selected(app.tk, sp->material_table);
        if (!id) return;
        if (app.hooks.side_panels.edit_material) {
            app.hooks.side_panels.edit_material(app, *id);
        } else {
            app.todo();
        }
    }));
    const tk::Widget actions = tab.child("material_actions");
    t.call({"frame", actions, "-bg", FACE});
    t.call({"pack", actions, "-fill", "x", "-padx", 8, "-pady", tk::Obj::list({0, 8})});
    const tk::Widget edit = controls::secondary(
        t, actions.child("edit"), "Edit material",
        slot_command(app, s.h, &app::SidePanelHooks::edit_selected_sidebar_material));
    t.call({"grid", edit, "-row", 0, "-column", 0, "-sticky", "ew", "-padx", tk::Obj::list({0, 3})});
    const tk::Widget remove = controls::danger(
        t, actions.child("delete"), "Delete material",
        slot_command(app, s.h, &app::SidePanelHooks::delete_selected_sidebar_material));
    t.call({"grid", remove, "-row", 0, "-column", 1, "-sticky", "ew", "-padx", 3});
    controls::enable_on_selection(t, s.material_table, {edit, remove});
    share_three_columns(t, s.h, actions, {edit, remove});
    app.installed.refresh_material_details_table = [&app, sp] { refresh_materials(app, *sp); };
}

// ---- End hinges ----

draw::Release stored_release(const draw::DrawingStore& dg, draw::Id member) {
    const auto it = dg.member_releases.find(member);
    return it != dg.member_releases.end() ? it->second : draw::Release{};
}

// The member a text of the End hinges list names: its letters as the
// drawing shows them, or "M" and its drawing id.
std::optional<draw::Id> named_member(const draw::Names& names, std::string_view text) {
    if (auto id = names.member_id(text)) return id;
    return release_member_id(text);
}

void refresh_releases(app::QuorvaneApp& app, SectionState& s) {
    tk::Interp& t = app.tk;
    const draw::DrawingStore empty;
    const draw::DrawingStore& dg = app.dg ? *app.dg : empty;
    const draw::Names names = draw::names(app);
    std::vector<std::string> choices;
    choices.reserve(dg.members.size());
    for (const draw::MemberRow& m : dg.members) choices.push_back(names.member(m.id));
    if (choices != s.release_choices) {
        t.call({s.release_member, "configure", "-values", tk::Obj(std::vector<tk::Obj>(choices.begin(), choices.end()))});
        s.release_choices = std::move(choices);
    }
    auto exists = [&dg](draw::Id id) {
        for (const draw::MemberRow& m : dg.members)
            if (m.id == id) return true;
        return false;
    };
    // The member kept, else the one selected on the canvas, else the first.
    const std::optional<draw::Id> typed = named_member(names, s.release_member_var.get());
    bool have = false;
    draw::Id chosen_id = 0;
    if (typed.has_value() && exists(typed.value())) {
        have = true;
        chosen_id = typed.value();
    } else if (dg.sel_members.size() == 1 && exists(*dg.sel_members.begin())) {
        have = true;
        chosen_id = *dg.sel_members.begin();
    } else if (!dg.members.empty()) {
        have = true;
        chosen_id = dg.members.front().id;
    }
    s.release_member_var.set(have ? names.member(chosen_id) : std::string());
    std::vector<std::vector<std::string>> rows;
    rows.reserve(dg.members.size());
    for (const draw::MemberRow& m : dg.members) {
        const draw::Release r = stored_release(dg, m.id);
        const ReleaseCells c = release_cells(r.i, r.j);
        rows.push_back({"release-" + core::num::integer(m.id), names.member(m.id), c.start, c.end, c.connection});
    }
    // The rows as they stand are not filled again (a redraw of a large
    // model would spend more on this list than on the canvas); a list
    // built again under the same path starts empty.
    const auto holds = [&] {
        const std::vector<std::string> ids = t.call({s.release_table, "children", ""}).as_strings();
        if (ids.size() != s.release_rows.size()) return false;
        for (std::size_t k = 0; k < ids.size(); ++k)
            if (ids[k] != s.release_rows[k].front()) return false;
        return true;
    };
    if (rows != s.release_rows || !holds()) {
        s.release_rows.clear();
        clear_rows(t, s.release_table);
        for (const std::vector<std::string>& row : rows)
            insert_row(t, s.release_table, row.front(), std::vector<tk::Obj>(row.begin() + 1, row.end()));
        s.release_rows = std::move(rows);
    }
    const draw::Release r = have ? stored_release(dg, chosen_id) : draw::Release{};
    s.release_i.set(r.i);
    s.release_j.set(r.j);
}

void load_release_selection(app::QuorvaneApp& app, SectionState& s) {
    const std::vector<std::string> rows = selection(app.tk, s.release_table);
    if (rows.empty()) return;
    const auto id = row_record_id(rows.back());
    if (!id) return;
    s.release_member_var.set(draw::names(app).member(*id));
    const draw::Release r = app.dg ? stored_release(*app.dg, *id) : draw::Release{};
    s.release_i.set(r.i);
    s.release_j.set(r.j);
}

void apply_release(app::QuorvaneApp& app, SectionState& s) {
    const draw::Names names = draw::names(app);
    const auto id = named_member(names, s.release_member_var.get());
    if (!id) {
        s.release_detail.set("Draw or select a member first.");
        return;
    }
    const auto& fn = app.hooks.side_panels.set_member_end_releases;
    if (!fn) {
        app.todo();
        return;
    }
    if (fn(app, *id, var_true(s.release_i), var_true(s.release_j)))
        s.release_detail.set(names.member(*id) + " updated. A pinned end has Mz = 0.");
}

constexpr std::string_view RELEASE_HINT = "Select a beam or frame member, then choose the end to pin.";

// Nothing on the pages speaks of the model before: the lines start again,
// and the lists, filled anew, word them for the model now held (the
// empty-list notes included).
void reset_status_lines(app::QuorvaneApp& app, SectionState& s) {
    app.installed.selected_section_id = std::nullopt;
    app.installed.selected_material_id = std::nullopt;
    s.section_detail.set(SECTION_HINT);
    s.material_detail.set(MATERIAL_HINT);
    s.release_detail.set(RELEASE_HINT);
    s.release_member_var.set("");
    refresh_sections(app, s);
    refresh_materials(app, s);
}

void build_releases(app::QuorvaneApp& app, SectionState& s, const tk::Widget& tab) {
    tk::Interp& t = app.tk;
    const tk::Widget header = tab.child("header");
    t.call({"label", header, "-text", "End hinges", "-bg", "#1d4ed8", "-fg", "#ffffff", "-font",
            controls::tk_font("Segoe UI", 10, true), "-pady", 7});
    t.call({"pack", header, "-fill", "x", "-padx", 8, "-pady", tk::Obj::list({8, 7})});
    const tk::Widget note = tab.child("note");
    t.call({"label", note, "-text",
            "Pin a member end by releasing its local Mz rotation. The member still transfers axial and shear force; "
            "other members at the same joint are unchanged.",
            "-bg", FACE, "-fg", TEXT, "-font", controls::tk_font("Segoe UI", 9), "-justify", "left", "-wraplength",
            350});
    t.call({"pack", note, "-anchor", "w", "-padx", 10, "-pady", tk::Obj::list({0, 8})});
    const tk::Widget border = tab.child("release_table_border");
    s.release_table = bordered(t, border, "release_table", RELEASE_COLUMNS, 8, false);
    t.call({"pack", border, "-fill", "x", "-padx", 8, "-pady", tk::Obj::list({0, 8})});
    const tk::Widget editor = tab.child("release_editor");
    t.call({"frame", editor, "-bg", FACE});
    t.call({"pack", editor, "-fill", "x", "-padx", 10, "-pady", tk::Obj::list({0, 8})});
    const tk::Widget member_label = editor.child("member_label");
    t.call({"label", member_label, "-text", "Member", "-bg", FACE, "-fg", "#1f2937", "-font",
            controls::tk_font("Segoe UI", 9, true)});
    t.call({"grid", member_label, "-row", 0, "-column", 0, "-sticky", "w"});
    s.release_member_var = t.var("");
    s.release_member = editor.child("member");
    t.call({"ttk::combobox", s.release_member, "-textvariable", s.release_member_var, "-state", "readonly", "-width",
            12});
    t.call({"grid", s.release_member, "-row", 0, "-column", 1, "-sticky", "ew", "-padx", tk::Obj::list({8, 0})});
    s.release_i = t.var(false);
    s.release_j = t.var(false);
    const tk::Widget pin_i = editor.child("pin_i");
    configure_panel_styles(t);
    t.call({"ttk::checkbutton", pin_i, "-text", "Pin start end (i)", "-variable", s.release_i, "-style", CHECK_STYLE});
    t.call({"grid", pin_i, "-row", 1, "-column", 0, "-columnspan", 2, "-sticky", "w", "-pady", tk::Obj::list({8, 0})});
    const tk::Widget pin_j = editor.child("pin_j");
    t.call({"ttk::checkbutton", pin_j, "-text", "Pin end (j)", "-variable", s.release_j, "-style", CHECK_STYLE});
    t.call({"grid", pin_j, "-row", 2, "-column", 0, "-columnspan", 2, "-sticky", "w"});
    t.call({"grid", "columnconfigure", editor, 1, "-weight", 1});
    s.release_detail = t.var(std::string(RELEASE_HINT));
    const tk::Widget detail = tab.child("detail");
    t.call({"ttk::label", detail, "-textvariable", s.release_detail, "-background", FACE, "-foreground", TEXT,
            "-justify", "left", "-wraplength", 350});
    t.call({"pack", detail, "-fill", "x", "-padx", 10, "-pady", tk::Obj::list({0, 8})});
    SectionState* sp = &s;
    s.h.bindings.push_back(t.bind(s.release_table, "<<TreeviewSelect>>",
                                  [&app, sp](const tk::Event&) { load_release_selection(app, *sp); }));
    s.h.bindings.push_back(t.bind(s.release_member, "<<ComboboxSelected>>",
                                  [&app, sp](const tk::Event&) { refresh_releases(app, *sp); }));
    const tk::Widget actions = tab.child("release_actions");
    t.call({"frame", actions, "-bg", FACE});
    t.call({"pack", actions, "-fill", "x", "-padx", 10, "-pady", tk::Obj::list({0, 8})});
    const tk::Widget apply = controls::primary(t, actions.child("apply"), "Apply release",
                                               s.h.command(t, [&app, sp] { apply_release(app, *sp); }));
    t.call({"pack", apply, "-side", "left", "-fill", "x", "-expand", 1});
    const tk::Widget refresh = actions.child("refresh");
    t.call({"ttk::button", refresh, "-text", "Refresh", "-command",
            s.h.command(t, [&app, sp] { refresh_releases(app, *sp); })});
    t.call({"pack", refresh, "-side", "left", "-padx", tk::Obj::list({7, 0})});
    app.installed.refresh_release_table = [&app, sp] { refresh_releases(app, *sp); };
    app.installed.reset_section_panel_status = [&app, sp] { reset_status_lines(app, *sp); };
}

}  // namespace

void build_section_pages(app::QuorvaneApp& app, DockedPanel& panel) {
    auto s = std::make_shared<SectionState>();
    keep_with_workspace(app, s);
    const tk::Widget section_tab = panel.add_page("sections", "Sections");
    const tk::Widget material_tab = panel.add_page("materials", "Materials");
    const tk::Widget release_tab = panel.add_page("releases", "End hinges");
    build_sections(app, *s, section_tab);
    build_materials(app, *s, material_tab);
    build_releases(app, *s, release_tab);
}

}  // namespace style::style
