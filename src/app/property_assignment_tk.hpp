// Section and material commands of the main window: the dialogs' entry
// points, deleting sections and materials, giving a saved section or
// material to the selected members, and the undo entries of all of them.
//
//   app::Hooks hooks = app::standard_hooks();
//   app::install_property_hooks(hooks);   // C key, ribbon slots, member menu
//
// Every command that changes the section store, the material library or the
// member assignments records one undo entry that puts back exactly what it
// changed: the records under their ids and places, section-material links
// and the touched members' entries.  A refused or cancelled command records
// nothing.  UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/hooks.hpp"
#include "logic/records.hpp"
#include "ui_tk/technical_dialog.hpp"

namespace app {

class QuorvaneApp;

// What some sections, materials and members' assignments hold now, to be
// put back by restore().
class PropertySnapshot {
public:
    // Sections and materials by id (absent ones are removed again on
    // restore), members by id (both assignment maps).
    static PropertySnapshot take(const std::vector<std::int64_t>& section_ids,
                                 const std::vector<std::int64_t>& material_ids,
                                 const std::vector<std::int64_t>& member_ids);
    void restore() const;

private:
    struct SectionSlot {
        std::int64_t id = 0;
        std::optional<logic::Section> record;
        std::size_t place = 0;
    };
    struct MaterialSlot {
        std::int64_t id = 0;
        std::optional<logic::Material> record;
        std::size_t place = 0;
    };
    struct MemberSlot {
        std::int64_t id = 0;
        std::optional<std::int64_t> section, material;
        std::size_t section_place = 0, material_place = 0;
    };
    std::vector<SectionSlot> sections_;
    std::vector<MaterialSlot> materials_;
    std::vector<MemberSlot> members_;
    std::vector<std::int64_t> library_ids_;  // the material ids held when taken
    std::int64_t next_section_id_ = 1;
};

// Pushes the undo entry `label` that restores `before`, refreshes the side
// panels' section and material tables.
void record_property_change(QuorvaneApp& app, const std::string& label, PropertySnapshot before);

// The member ids of the drawing, ascending; the selected ones.
std::vector<std::int64_t> drawing_member_ids(const QuorvaneApp& app);
std::vector<std::int64_t> selected_member_ids(const QuorvaneApp& app);

// Refreshes the Sections and Materials tables (errors ignored).
void refresh_property_tables(QuorvaneApp& app);

// --- commands --------------------------------------------------------------------

// Without an id the Create Section dialog; with one the Section Properties
// dialog of that section, or the warning that it no longer exists.
void open_section_dialog(QuorvaneApp& app, std::optional<std::int64_t> section_id = std::nullopt);
// Create mode (no id; optional category and preset match) or edit mode.
void open_material_dialog(QuorvaneApp& app, std::optional<std::int64_t> material_id = std::nullopt,
                          const std::string& category = {}, const std::string& preset_match = {});
// Asks, then deletes; undo puts everything back.
void delete_section_command(QuorvaneApp& app, std::int64_t section_id);
void delete_material_command(QuorvaneApp& app, std::int64_t material_id);
// Gives the section to the members (section and its linked material).
void apply_section_to_members(QuorvaneApp& app, std::int64_t section_id, const std::vector<std::int64_t>& members);
void apply_material_to_members(QuorvaneApp& app, std::int64_t material_id, const std::vector<std::int64_t>& members);
// The member property assignment dialog on the selected members: "section"
// or "material" (a list of the saved ones, "Assign").
void open_assignment_dialog(QuorvaneApp& app, const std::string& kind);

// The library panel's commands on its selected section or material (a
// warning when none is selected or it is gone).
void edit_selected_sidebar_section(QuorvaneApp& app);
void delete_selected_sidebar_section(QuorvaneApp& app);
void edit_selected_sidebar_material(QuorvaneApp& app);
void delete_selected_sidebar_material(QuorvaneApp& app);
void apply_selected_sidebar_section_to_selected_members(QuorvaneApp& app);
void apply_selected_sidebar_section_to_multiple_members(QuorvaneApp& app);
void apply_selected_sidebar_section_to_all_members(QuorvaneApp& app);

// The member picker: "M<id>" rows of `members` (multiple choice, at most
// 10 rows visible), the canvas-selected ones chosen.  The caller adds the
// footer and shows it.
std::pair<ui_tk::TechnicalDialog&, platform::tk::Widget> member_picker_dialog(
    QuorvaneApp& app, const std::string& title, const std::string& subtitle, const std::vector<std::int64_t>& members);

// One material and one section given together: to the given members (the
// dialog "Property Library — …"), the selected ones, all, or those chosen
// in the member picker.
void assign_props_to_members(QuorvaneApp& app, const std::vector<std::int64_t>& member_ids,
                             const std::string& title = {});
void assign_props(QuorvaneApp& app);
void assign_props_to_all(QuorvaneApp& app);
void assign_props_to_multiple(QuorvaneApp& app);

// Fills the section slot of the C key, the Specifications ribbon's section
// and material slots.
void install_property_hooks(Hooks& hooks);
// Fills the Sections & Materials panel's section and material slots with the
// commands above (for a program entry whose panel leaves them to us).
void install_property_panel_slots(Hooks& hooks);

}  // namespace app
