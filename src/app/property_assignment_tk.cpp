#include "app/property_assignment_tk.hpp"

#include <algorithm>
#include <functional>
#include <set>

#include "app/app.hpp"
#include "app/material_dialog_tk.hpp"
#include "app/section_dialog_tk.hpp"
#include "app/undo_history.hpp"
#include "core/numtext.hpp"
#include "draw/store.hpp"
#include "logic/section_shapes.hpp"
#include "logic/stores.hpp"
#include "materials.hpp"
#include "ui_tk/messages.hpp"
#include "ui_tk/technical_dialog.hpp"

namespace app {

namespace tk = platform::tk;

namespace {

// Index of `key` in `map`, or its size when absent.
template <class V>
std::size_t place_of(const core::OrderedMap<std::int64_t, V>& map, std::int64_t key) {
    std::size_t i = 0;
    for (const auto& [k, v] : map) {
        if (k == key) return i;
        ++i;
    }
    return i;
}

// Puts `value` back under `key` at `place` among the other entries, or
// removes `key` when there is no value.
template <class V>
void put_at(core::OrderedMap<std::int64_t, V>& map, std::int64_t key, const std::optional<V>& value,
            std::size_t place) {
    core::OrderedMap<std::int64_t, V> out;
    std::size_t i = 0;
    bool done = !value.has_value();
    for (const auto& [k, v] : map) {
        if (k == key) continue;
        if (!done && i == place) {
            out.insert_or_assign(key, *value);
            done = true;
        }
        out.insert_or_assign(k, v);
        ++i;
    }
    if (!done) out.insert_or_assign(key, *value);
    map = std::move(out);
}

// A member as the canvas names it ("AB", or "M3" without letters).
std::string member_name(QuorvaneApp& app, std::int64_t id) {
    return app.hooks.view.member_name ? app.hooks.view.member_name(app, id) : "M" + core::num::integer(id);
}

// "member AB" for one, "members AB, BC and CD" for more: the members as
// the canvas names them, for a status line.
std::string spoken_members(QuorvaneApp& app, const std::vector<std::int64_t>& ids) {
    std::string out = ids.size() == 1 ? "member " : "members ";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) out += i + 1 == ids.size() ? " and " : ", ";
        out += member_name(app, ids[i]);
    }
    return out;
}

// "member AB" or "members AB, BC, CD" with at most twelve names, for a
// dialog's subtitle.
std::string listed_members(QuorvaneApp& app, const std::vector<std::int64_t>& ids) {
    return (ids.size() == 1 ? "member " : "members ") +
           member_list_text(std::vector<long long>(ids.begin(), ids.end()), 12, [&app](long long id) { return member_name(app, id); });
}

std::vector<std::int64_t> sorted_unique(std::vector<std::int64_t> ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

void warn(QuorvaneApp& app, const std::string& title, const std::string& message) {
    ui_tk::messages::showwarning(app.tk, title, message, {.parent = app.root});
}

logic::SectionPtr find_section(std::int64_t id) {
    for (const auto& s : logic::list_sections()) {
        if (s->id == id) return s;
    }
    return nullptr;
}

std::optional<logic::Material> find_material(std::int64_t id) {
    for (const auto& m : logic::list_materials()) {
        if (m.id == id) return m;
    }
    return std::nullopt;
}

}  // namespace

// --- undo snapshots ----------------------------------------------------------------------

PropertySnapshot PropertySnapshot::take(const std::vector<std::int64_t>& section_ids,
                                        const std::vector<std::int64_t>& material_ids,
                                        const std::vector<std::int64_t>& member_ids) {
    PropertySnapshot s;
    const auto& st = logic::stores();
    s.next_section_id_ = st.next_section_id;
    for (std::int64_t id : sorted_unique(section_ids)) {
        SectionSlot slot{id, std::nullopt, place_of(st.sections, id)};
        if (st.sections.contains(id)) slot.record = *st.sections.at(id);
        s.sections_.push_back(std::move(slot));
    }
    const auto library = materials::list_materials();
    if (!material_ids.empty()) {
        for (const auto& m : library) s.library_ids_.push_back(m.id);
    }
    for (std::int64_t id : sorted_unique(material_ids)) {
        MaterialSlot slot{id, std::nullopt, library.size()};
        for (std::size_t i = 0; i < library.size(); ++i) {
            if (library[i].id == id) {
                slot.record = library[i];
                slot.place = i;
                break;
            }
        }
        s.materials_.push_back(std::move(slot));
    }
    for (std::int64_t id : sorted_unique(member_ids)) {
        MemberSlot slot;
        slot.id = id;
        if (st.member_section.contains(id)) slot.section = st.member_section.at(id);
        if (st.member_material.contains(id)) slot.material = st.member_material.at(id);
        slot.section_place = place_of(st.member_section, id);
        slot.material_place = place_of(st.member_material, id);
        s.members_.push_back(slot);
    }
    return s;
}

void PropertySnapshot::restore() const {
    auto& st = logic::stores();
    for (const SectionSlot& slot : sections_) {
        std::optional<logic::SectionPtr> value;
        if (slot.record) value = std::make_shared<logic::Section>(*slot.record);
        put_at(st.sections, slot.id, value, slot.place);
    }
    if (!materials_.empty()) {
        std::vector<logic::Material> library = materials::list_materials();
        for (const MaterialSlot& slot : materials_) {
            library.erase(std::remove_if(library.begin(), library.end(),
                                         [&](const logic::Material& m) { return m.id == slot.id; }),
                          library.end());
            if (slot.record) {
                library.insert(library.begin() + static_cast<std::ptrdiff_t>(std::min(slot.place, library.size())),
                               *slot.record);
            }
        }
        // A default the library put back because the command took its key
        // away goes again with the record that carries that key.
        const auto same_key = [](const logic::Material& a, const logic::Material& b) {
            return a.category == b.category && a.specification == b.specification && a.grade == b.grade;
        };
        library.erase(std::remove_if(library.begin(), library.end(),
                                     [&](const logic::Material& m) {
                                         if (std::find(library_ids_.begin(), library_ids_.end(), m.id) !=
                                             library_ids_.end())
                                             return false;
                                         return std::any_of(materials_.begin(), materials_.end(),
                                                            [&](const MaterialSlot& slot) {
                                                                return slot.record && slot.record->id != m.id &&
                                                                       same_key(*slot.record, m);
                                                            });
                                     }),
                      library.end());
        std::vector<core::Value> records;
        for (const auto& m : library) records.push_back(materials::material_to_record(m));
        materials::load_materials(records);
    }
    for (const MemberSlot& slot : members_) {
        put_at(st.member_section, slot.id, slot.section, slot.section_place);
        put_at(st.member_material, slot.id, slot.material, slot.material_place);
    }
    // The counter goes back only when nothing else has taken an id since.
    bool counter_free = true;
    for (const auto& [id, s] : st.sections) counter_free = counter_free && id < next_section_id_;
    if (counter_free) st.next_section_id = next_section_id_;
}

void refresh_property_tables(QuorvaneApp& app) {
    for (const auto& fn : {app.installed.refresh_section_details_table, app.installed.refresh_material_details_table}) {
        try {
            if (fn) fn();
        } catch (...) {
            log_swallowed("property table refresh failed", true);
        }
    }
}

void record_property_change(QuorvaneApp& app, const std::string& label, PropertySnapshot before) {
    QuorvaneApp* window = &app;
    push_undo(app, label, [window, before = std::move(before)] {
        before.restore();
        refresh_property_tables(*window);
    });
}

std::vector<std::int64_t> drawing_member_ids(const QuorvaneApp& app) {
    std::vector<std::int64_t> ids;
    if (app.dg) {
        for (const auto& m : app.dg->members) ids.push_back(m.id);
    }
    return sorted_unique(std::move(ids));
}

std::vector<std::int64_t> selected_member_ids(const QuorvaneApp& app) {
    std::vector<std::int64_t> ids;
    if (app.dg) ids.assign(app.dg->sel_members.begin(), app.dg->sel_members.end());
    return sorted_unique(std::move(ids));
}

// --- dialogs ---------------------------------------------------------------------------------

void open_section_dialog(QuorvaneApp& app, std::optional<std::int64_t> section_id) {
    if (!section_id) {
        CreateSectionDialog::open(app);
        return;
    }
    if (logic::SectionPtr existing = find_section(*section_id)) {
        SectionPropertiesDialog::open(app, existing);
        return;
    }
    warn(app, "Section", "The selected section no longer exists.");
}

void open_material_dialog(QuorvaneApp& app, std::optional<std::int64_t> material_id, const std::string& category,
                          const std::string& preset_match) {
    if (material_id) {
        const auto m = find_material(*material_id);
        if (!m) {
            warn(app, "Materials", "The selected material no longer exists.");
            return;
        }
        MaterialDialog::open(app, logic::MaterialForm::edit(*m), m->id);
        return;
    }
    MaterialDialog::open(app, logic::MaterialForm::create(category, preset_match), std::nullopt);
}

// --- deletions -----------------------------------------------------------------------------------

void delete_section_command(QuorvaneApp& app, std::int64_t section_id) {
    const logic::SectionPtr section = find_section(section_id);
    if (!section) return;
    const auto assigned = logic::members_assigned_to_section(section_id);
    const std::string count = core::num::integer(static_cast<std::int64_t>(assigned.size()));
    const std::string detail = assigned.empty() ? "" : " It will be unassigned from " + count + " member(s).";
    if (!ui_tk::messages::askyesno(app.tk, "Delete Section", "Delete section \"" + section->name + "\"?" + detail,
                                   {.parent = app.root})) {
        return;
    }
    const PropertySnapshot before = PropertySnapshot::take({section_id}, {}, assigned);
    logic::delete_section(section_id);
    if (app.installed.selected_section_id == section_id) app.installed.selected_section_id.reset();
    record_property_change(app, "Delete section", before);
    refresh_property_tables(app);
    app.update_status("Deleted section " + section->name +
                      (assigned.empty() ? "" : " and cleared " + count + " member assignment(s)"));
}

void delete_material_command(QuorvaneApp& app, std::int64_t material_id) {
    const auto material = find_material(material_id);
    if (!material) return;
    std::vector<std::int64_t> linked;
    for (const auto& s : logic::list_sections()) {
        if (s->material_id && *s->material_id == material_id) linked.push_back(s->id);
    }
    std::vector<std::int64_t> members;
    for (const auto& [member, props] : logic::member_property_assignments()) {
        if (props.material && props.material->id == material_id) members.push_back(member);
    }
    std::vector<std::string> impacts;
    if (!linked.empty()) impacts.push_back("unlink " + core::num::integer(std::ssize(linked)) + " section(s)");
    if (!members.empty()) {
        impacts.push_back("clear " + core::num::integer(std::ssize(members)) + " member material assignment(s)");
    }
    const auto joined = [&](const std::string& sep) {
        std::string out;
        for (std::size_t i = 0; i < impacts.size(); ++i) out += (i > 0 ? sep : "") + impacts[i];
        return out;
    };
    const std::string detail = impacts.empty() ? "" : " This will " + joined(" and ") + ".";
    if (!ui_tk::messages::askyesno(app.tk, "Delete Material",
                                   "Delete material \"" + material->name + "\"?" + detail, {.parent = app.root})) {
        return;
    }
    std::vector<std::int64_t> touched = members;
    for (const auto& [member, mat] : logic::stores().member_material) {
        if (mat == material_id) touched.push_back(member);
    }
    const PropertySnapshot before = PropertySnapshot::take(linked, {material_id}, touched);
    logic::delete_material(material_id);
    if (app.installed.selected_material_id == material_id) app.installed.selected_material_id.reset();
    record_property_change(app, "Delete material", before);
    refresh_property_tables(app);
    app.update_status("Deleted material " + material->name + (impacts.empty() ? "" : " and " + joined("; ")));
}

// --- assignments ---------------------------------------------------------------------------------

void apply_section_to_members(QuorvaneApp& app, std::int64_t section_id, const std::vector<std::int64_t>& members) {
    const logic::SectionPtr section = find_section(section_id);
    const auto selection = sorted_unique(members);
    if (!section || selection.empty()) return;
    const PropertySnapshot before = PropertySnapshot::take({}, {}, selection);
    logic::assign_section_to_members(section_id, selection);
    record_property_change(app, "Assign section", before);
    refresh_property_tables(app);
    app.update_status("Assigned section " + section->name + " to " + spoken_members(app, selection));
}

void apply_material_to_members(QuorvaneApp& app, std::int64_t material_id, const std::vector<std::int64_t>& members) {
    const auto material = find_material(material_id);
    const auto selection = sorted_unique(members);
    if (!material || selection.empty()) return;
    const PropertySnapshot before = PropertySnapshot::take({}, {}, selection);
    logic::assign_material_to_members(material_id, selection);
    record_property_change(app, "Assign material", before);
    refresh_property_tables(app);
    app.update_status("Assigned material " + material->name + " to " + spoken_members(app, selection));
}

void open_assignment_dialog(QuorvaneApp& app, const std::string& kind) {
    const bool sections = kind == "section";
    const std::string title = sections ? "Assign Section" : "Change Material";
    const auto selection = selected_member_ids(app);
    if (selection.empty()) {
        warn(app, title, "Select one or more members first.");
        return;
    }
    std::vector<std::string> rows;
    std::vector<std::int64_t> ids;
    if (sections) {
        for (const auto& s : logic::list_sections()) {
            rows.push_back(core::num::integer(s->id) + ": " + s->name + " \u2014 A=" + core::num::fixed(s->A_mm2, 0) +
                           " mm\u00b2, Ixx=" + core::num::general(s->Ixx_mm4, 3) + " mm\u2074");
            ids.push_back(s->id);
        }
        if (rows.empty()) {
            warn(app, title, "Create a section first.");
            return;
        }
    } else {
        for (const auto& m : logic::list_materials()) {
            rows.push_back(core::num::integer(m.id) + ": " + m.name + " \u2014 " + m.type +
                           ", E=" + core::num::general(m.E_MPa) + " MPa");
            ids.push_back(m.id);
        }
    }
    auto& dialog = ui_tk::TechnicalDialog::open(
        app, title + " \u2014 Selected Members",
        {.subtitle = std::string(sections ? "Apply a section to " : "Apply a material to ") +
                     listed_members(app, selection)});
    if (sections) {
        dialog.text("The section supplies I. Until a material supplies E, deflection is displayed symbolically as EI.");
    }
    const tk::Widget list = dialog.listbox(rows, false, static_cast<int>(std::min<std::size_t>(8, rows.size())), 56);
    app.tk.call({list, "selection", "set", 0});
    QuorvaneApp* window = &app;
    ui_tk::TechnicalDialog* dlg = &dialog;
    dialog.actions(sections ? "Assign Section" : "Assign Material", [window, dlg, list, ids, selection, sections] {
        const auto chosen = window->tk.call({list, "curselection"}).as_ints();
        if (chosen.empty()) {
            dlg->set_error(sections ? "Choose a section to assign." : "Choose a material to assign.");
            return;
        }
        const std::int64_t id = ids.at(static_cast<std::size_t>(chosen.front()));
        if (sections) {
            apply_section_to_members(*window, id, selection);
        } else {
            apply_material_to_members(*window, id, selection);
        }
        dlg->close();
    });
    dialog.show(list);
}

// --- library panel commands ---------------------------------------------------------------------

namespace {

logic::SectionPtr selected_sidebar_section(QuorvaneApp& app) {
    if (!app.installed.selected_section_id) {
        warn(app, "Specifications", "Select a saved section in the right-side library first.");
        return nullptr;
    }
    if (auto s = find_section(*app.installed.selected_section_id)) return s;
    app.installed.selected_section_id.reset();
    warn(app, "Specifications",
         "The selected section no longer exists. Refresh the library and choose another section.");
    return nullptr;
}

std::optional<logic::Material> selected_sidebar_material(QuorvaneApp& app) {
    if (!app.installed.selected_material_id) {
        warn(app, "Materials", "Select a material in the right-side library first.");
        return std::nullopt;
    }
    if (auto m = find_material(*app.installed.selected_material_id)) return m;
    app.installed.selected_material_id.reset();
    warn(app, "Materials", "The selected material no longer exists. Refresh the library and choose another material.");
    return std::nullopt;
}

void apply_sidebar_section(QuorvaneApp& app, const std::vector<std::int64_t>& members, const std::string& action) {
    const auto section = selected_sidebar_section(app);
    if (!section) return;
    const auto selection = sorted_unique(members);
    if (selection.empty()) {
        warn(app, action, "Choose one or more members first.");
        return;
    }
    const PropertySnapshot before = PropertySnapshot::take({}, {}, selection);
    logic::assign_section_to_members(section->id, selection);
    record_property_change(app, "Apply section", before);
    refresh_property_tables(app);
    app.update_status("Applied section " + section->name +
                      (section->material_id ? " and its linked material" : "") + " to " + spoken_members(app, selection));
}

}  // namespace

void edit_selected_sidebar_section(QuorvaneApp& app) {
    if (auto s = selected_sidebar_section(app)) open_section_dialog(app, s->id);
}

void delete_selected_sidebar_section(QuorvaneApp& app) {
    if (auto s = selected_sidebar_section(app)) delete_section_command(app, s->id);
}

void edit_selected_sidebar_material(QuorvaneApp& app) {
    if (auto m = selected_sidebar_material(app)) open_material_dialog(app, m->id);
}

void delete_selected_sidebar_material(QuorvaneApp& app) {
    if (auto m = selected_sidebar_material(app)) delete_material_command(app, m->id);
}

void apply_selected_sidebar_section_to_selected_members(QuorvaneApp& app) {
    apply_sidebar_section(app, selected_member_ids(app), "Apply to Selected Members");
}

void apply_selected_sidebar_section_to_all_members(QuorvaneApp& app) {
    apply_sidebar_section(app, drawing_member_ids(app), "Apply to All Members");
}

std::pair<ui_tk::TechnicalDialog&, tk::Widget> member_picker_dialog(QuorvaneApp& app, const std::string& title,
                                                                  const std::string& subtitle,
                                                                  const std::vector<std::int64_t>& members) {
    auto& dialog = ui_tk::TechnicalDialog::open(app, title, {.subtitle = subtitle});
    dialog.text("Ctrl-click or Shift-click to choose several members.");
    std::vector<std::string> rows;
    for (std::int64_t id : members) rows.push_back(member_name(app, id));
    const tk::Widget list =
        dialog.listbox(rows, true, static_cast<int>(std::min<std::size_t>(10, members.size())), 40);
    const auto selected = selected_member_ids(app);
    for (std::size_t k = 0; k < members.size(); ++k) {
        if (std::binary_search(selected.begin(), selected.end(), members[k])) {
            app.tk.call({list, "selection", "set", static_cast<long long>(k)});
        }
    }
    return {dialog, list};
}

namespace {

// The member picker with its one action: `then` gets the chosen members
// (at least one) after the picker has closed.
void pick_members(QuorvaneApp& app, const std::string& title, const std::string& subtitle,
                  const std::string& action, const std::vector<std::int64_t>& members,
                  std::function<void(QuorvaneApp&, const std::vector<std::int64_t>&)> then) {
    auto [dialog, list] = member_picker_dialog(app, title, subtitle, members);
    QuorvaneApp* window = &app;
    ui_tk::TechnicalDialog* dlg = &dialog;
    const tk::Widget picked = list;
    dialog.actions(action, [window, dlg, picked, members, then = std::move(then)] {
        std::vector<std::int64_t> chosen;
        for (long long k : window->tk.call({picked, "curselection"}).as_ints()) {
            chosen.push_back(members.at(static_cast<std::size_t>(k)));
        }
        if (chosen.empty()) {
            dlg->set_error("Choose at least one member.");
            return;
        }
        dlg->close();
        then(*window, chosen);
    });
    dialog.show(list);
}

}  // namespace

void apply_selected_sidebar_section_to_multiple_members(QuorvaneApp& app) {
    const auto members = drawing_member_ids(app);
    if (members.empty()) {
        warn(app, "Apply to Multiple Members", "Create one or more members first.");
        return;
    }
    if (!selected_sidebar_section(app)) return;
    pick_members(app, "Apply Section to Multiple Members",
                 "Choose the members that should receive the selected section.", "Apply Section", members,
                 [](QuorvaneApp& window, const std::vector<std::int64_t>& chosen) {
                     apply_sidebar_section(window, chosen, "Apply to Multiple Members");
                 });
}

// --- one material and one section together ----------------------------------------------------

void assign_props_to_members(QuorvaneApp& app, const std::vector<std::int64_t>& member_ids, const std::string& title) {
    const auto selection = sorted_unique(member_ids);
    if (selection.empty()) {
        warn(app, "Assign Properties", "Choose one or more members first.");
        return;
    }
    const auto materials = logic::list_materials();
    const auto sections = logic::list_sections();
    if (materials.empty() || sections.empty()) {
        warn(app, "Assign Properties", "Create at least one material and one section first.");
        return;
    }
    auto& dialog = ui_tk::TechnicalDialog::open(
        app, title.empty() ? "Property Library \u2014 Apply to Selected Members" : title,
        {.subtitle = "Apply one material and one section to " + listed_members(app, selection)});
    std::vector<std::string> material_rows, section_rows;
    std::vector<std::int64_t> material_ids, section_ids;
    for (const auto& m : materials) {
        material_rows.push_back(logic::material_choice_label(m));
        material_ids.push_back(m.id);
    }
    for (const auto& s : sections) {
        section_rows.push_back(core::num::integer(s->id) + ": " + s->name + " \u2014 A=" +
                               core::num::fixed(s->A_mm2, 0) + " mm\u00b2");
        section_ids.push_back(s->id);
    }
    dialog.section("Material");
    const tk::Widget material_list =
        dialog.listbox(material_rows, false, static_cast<int>(std::min<std::size_t>(8, material_rows.size())));
    dialog.section("Section");
    const tk::Widget section_list =
        dialog.listbox(section_rows, false, static_cast<int>(std::min<std::size_t>(8, section_rows.size())));
    app.tk.call({material_list, "selection", "set", 0});
    app.tk.call({section_list, "selection", "set", 0});
    QuorvaneApp* window = &app;
    ui_tk::TechnicalDialog* dlg = &dialog;
    dialog.actions("Apply Selected Properties", [=] {
        const auto m = window->tk.call({material_list, "curselection"}).as_ints();
        const auto s = window->tk.call({section_list, "curselection"}).as_ints();
        if (m.empty() || s.empty()) {
            dlg->set_error("Choose one material and one section.");
            return;
        }
        const std::int64_t mid = material_ids.at(static_cast<std::size_t>(m.front()));
        const std::int64_t sid = section_ids.at(static_cast<std::size_t>(s.front()));
        const auto material = find_material(mid);
        const auto section = find_section(sid);
        if (!material || !section) {
            dlg->set_error("Choose one material and one section.");
            return;
        }
        const PropertySnapshot before = PropertySnapshot::take({}, {}, selection);
        logic::assign_section_to_members(sid, selection);
        logic::assign_material_to_members(mid, selection);
        record_property_change(*window, "Assign properties", before);
        refresh_property_tables(*window);
        window->update_status("Assigned " + material->name + " and " + section->name + " to " +
                              spoken_members(*window, selection));
        dlg->close();
    });
    dialog.show(material_list);
}

void assign_props(QuorvaneApp& app) { assign_props_to_members(app, selected_member_ids(app), {}); }

void assign_props_to_all(QuorvaneApp& app) {
    const auto members = drawing_member_ids(app);
    if (members.empty()) {
        warn(app, "Apply to All Members", "Create one or more members first.");
        return;
    }
    assign_props_to_members(app, members, "Property Library \u2014 Apply to All Members");
}

void assign_props_to_multiple(QuorvaneApp& app) {
    const auto members = drawing_member_ids(app);
    if (members.empty()) {
        warn(app, "Apply to Multiple Members", "Create one or more members first.");
        return;
    }
    pick_members(app, "Choose Multiple Members",
                 "Choose the members that should receive the same material and section.", "Continue", members,
                 [](QuorvaneApp& window, const std::vector<std::int64_t>& chosen) {
                     assign_props_to_members(window, chosen, "Property Library \u2014 Apply to Multiple Members");
                 });
}

void install_property_hooks(Hooks& hooks) {
    hooks.sections.open_section_dialog = [](QuorvaneApp& app, std::optional<std::int64_t> id) {
        open_section_dialog(app, id);
    };
    hooks.ribbon_commands.assign_section = [](QuorvaneApp& app) { open_assignment_dialog(app, "section"); };
    hooks.ribbon_commands.open_materials_sections_dialog = [](QuorvaneApp& app) { open_material_dialog(app); };
    hooks.ribbon_commands.open_common_material_preset = [](QuorvaneApp& app, const std::string& category,
                                                           const std::string& match) {
        open_material_dialog(app, std::nullopt, category, match);
    };
}

void install_property_panel_slots(Hooks& hooks) {
    auto& p = hooks.side_panels;
    // The Sections table's double-click goes through the C key's slot with its id.
    p.open_section_dialog = [](QuorvaneApp& app, std::int64_t id) {
        if (app.hooks.sections.open_section_dialog) app.hooks.sections.open_section_dialog(app, id);
    };
    p.apply_selected_sidebar_section_to_selected_members = apply_selected_sidebar_section_to_selected_members;
    p.apply_selected_sidebar_section_to_multiple_members = apply_selected_sidebar_section_to_multiple_members;
    p.apply_selected_sidebar_section_to_all_members = apply_selected_sidebar_section_to_all_members;
    p.edit_selected_sidebar_section = edit_selected_sidebar_section;
    p.delete_selected_sidebar_section = delete_selected_sidebar_section;
    p.edit_material = [](QuorvaneApp& app, std::int64_t id) { open_material_dialog(app, id); };
    p.edit_selected_sidebar_material = edit_selected_sidebar_material;
    p.delete_selected_sidebar_material = delete_selected_sidebar_material;
}

}  // namespace app
