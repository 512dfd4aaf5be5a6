// The hooks table of the main window: every operation that the shell calls
// of a subsystem whose own library is not built yet is one named slot here,
// grouped by the subsystem that owns it.
//
// Rules
// -----
// * A slot is a nullable std::function.  The shell tests it before calling:
//   an empty slot does nothing visible, and a user command whose slot is
//   empty writes "Not implemented" on the status line (QuorvaneApp::todo).
//   A slot never pretends to have done the work.
// * The owning subsystem fills its slots: it writes a function
//   `void install_<owner>_hooks(app::Hooks&)` in its own folder and program
//   entry calls it before the window is built (the constructor already
//   calls the chrome, workspace and drawing slots).
// * standard_hooks() gives the table the program starts with today: empty
//   slots, and three stand-ins that claim nothing more than they do: the
//   chrome only sizes the window, the workspace makes a drafting canvas and
//   a status line, and exit destroys the root window (nothing can be
//   unsaved yet).
// * Event handlers answer whether the event is finished (true: Tk "break").
//
// Example
// -------
//     app::Hooks hooks = app::standard_hooks();
//     hooks.project.save = [](app::QuorvaneApp& a) { return persistence::save(a); };
//     app::QuorvaneApp window(tk, std::move(hooks));
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tk/bridge.hpp"
#include "style/chrome_theme.hpp"
#include "style/ribbon_kit_tk.hpp"
#include "style/style_tk.hpp"

namespace core {
class Value;
}
namespace logic {
struct Load;
}

namespace app {

class QuorvaneApp;
enum class Tool : int;

using AppFn = std::function<void(QuorvaneApp&)>;
using AppBoolFn = std::function<bool(QuorvaneApp&)>;
using EventHandler = std::function<bool(QuorvaneApp&, const platform::tk::Event&)>;

// A ribbon page builder: fills `parent`, the page's inner frame, with its
// command groups (made with helpers.group).
using PageBuilder =
    std::function<void(QuorvaneApp&, const platform::tk::Widget& parent, const style::style::Helpers& helpers)>;

// Window chrome and workspace switching.
struct ChromeHooks {
    AppFn build_chrome;  // theme, stage tabs, ribbon; sets the window's size
    // The ribbon pages' builders; an empty slot leaves its page empty.
    PageBuilder populate_geometry, populate_loading, populate_specification, populate_analysis;
    // Makes, in `parent`, the Project menu that the "Project" stage tab
    // posts, coloured from the chrome palette, and answers the menu widget.
    // Empty: the tab writes "Not implemented".
    std::function<platform::tk::Widget(QuorvaneApp&, const platform::tk::Widget& parent,
                                       const style::theme::ChromePalette& colors)>
        build_project_menu;
    // The Settings page: built into `parent` on the first settings switch,
    // refreshed from the saved preferences on every later one.
    std::function<void(QuorvaneApp&, const platform::tk::Widget& parent, const style::style::Helpers& helpers)>
        build_settings_page;
    AppFn refresh_settings_page;
};

// Workspace builder.
struct WorkspaceHooks {
    AppFn build_workspace;  // sidebars, canvas, panels, status bar: sets canvas and status_var
    // The help workspace's content, built into `parent` on its first show;
    // empty: the frame stays empty and the status says "Not implemented".
    std::function<void(QuorvaneApp&, const platform::tk::Widget& parent)> build_help_workspace;
    // Selects a page of the built help workspace ("shortcuts", "geometry",
    // "learn", "about"), at a section of the Learn book when one is given;
    // false when the page has no tab.
    std::function<bool(QuorvaneApp&, const std::string& page, const std::optional<std::string>& section_id)>
        select_help_page;
};

// The generated live-load patterns (the bar above the canvas).
struct LivePatternHooks {
    AppFn show_original_live_loads;
    AppFn show_generated_live_load_patterns;
    std::function<void(QuorvaneApp&, bool included)> set_generated_live_patterns_in_analysis;
};

// The docked side panels' bodies (table refills, selection handlers, the
// coordinate editor) and the load, section and material commands of their
// buttons.  A refill slot fills the table it is given (an empty slot leaves
// it empty); a button whose slot is empty writes "Not implemented".
struct SidePanelHooks {
    // -- Loads panel
    // Refills the load table: definition rows (id: the load id as text),
    // then "combination:<c>:<g>" rows; tag "selected_load" on the selected
    // definition's row.
    std::function<void(QuorvaneApp&, const platform::tk::Widget& table)> refresh_load_assignment_table;
    // Fills the emptied Display frame with one switch per load category in
    // use (only called while a load exists).
    std::function<void(QuorvaneApp&, const platform::tk::Widget& frame)> refresh_load_display_filters;
    // Refills the combinations table (id: the combination's index as text);
    // its own selection events are ignored meanwhile.
    std::function<void(QuorvaneApp&, const platform::tk::Widget& table)> refresh_load_combinations_table;
    // The load table's selection changed; a double-click on row `row`.
    std::function<void(QuorvaneApp&, const platform::tk::Widget& table)> select_load_from_panel;
    std::function<void(QuorvaneApp&, const platform::tk::Widget& table, const std::string& row)>
        open_load_table_item;
    std::function<void(QuorvaneApp&, std::int64_t index)> select_generated_load_combination;
    // "Show all" / "Hide all"; the panel rebuilds the switches afterwards.
    std::function<void(QuorvaneApp&, bool visible)> set_all_load_categories_visible;
    std::function<void(QuorvaneApp&, bool enabled)> set_show_load_combinations_only;
    AppFn open_load_creator;  // "+ Create a load": the form with no type picked
    AppFn apply_selected_load_to_member, apply_selected_load_to_multiple_members,
        apply_selected_load_to_selected_members, edit_selected_load_entry, delete_selected_load_definition;
    // -- Geometry panel
    // The joints ("node") or members ("member") whose rows the user
    // selected, in table order.
    std::function<void(QuorvaneApp&, const std::string& kind, const std::vector<std::int64_t>& ids)>
        select_table_geometry;
    // The texts typed into the Nodes table's "New" row; it lives as long as
    // the panel and the refill shows it.
    struct CoordinateDraft {
        std::string x, y;
    };
    // The in-cell editor over column "#2" (X) or "#3" (Y) of `row`
    // ("node-<id>" or "new-coordinate") of the Nodes table; `refresh`
    // refills the Geometry tables.
    std::function<void(QuorvaneApp&, const platform::tk::Widget& table, const std::string& row,
                       const std::string& column, CoordinateDraft& draft, const std::function<void()>& refresh)>
        open_coordinate_editor;
    AppFn import_geometry_nodes_from_excel, show_geometry_excel_sample;
    // -- Sections & Materials panel
    std::function<void(QuorvaneApp&, std::int64_t section_id)> open_section_dialog;  // view or edit one
    AppFn apply_selected_sidebar_section_to_selected_members, apply_selected_sidebar_section_to_multiple_members,
        apply_selected_sidebar_section_to_all_members, edit_selected_sidebar_section, delete_selected_sidebar_section;
    std::function<void(QuorvaneApp&, std::int64_t material_id)> edit_material;  // "Edit Material" on one
    AppFn edit_selected_sidebar_material, delete_selected_sidebar_material;
    // Stores a member's end releases (both false: none); false, with the
    // reason on the status line, when refused.
    std::function<bool(QuorvaneApp&, std::int64_t member_id, bool release_i, bool release_j)>
        set_member_end_releases;
};

// Drawing store (init), canvas rendering (labels) and canvas tools.
struct DrawingHooks {
    AppFn init;                                  // creates the drawing store `dg`
    std::function<void(QuorvaneApp&, Tool)> set_tool;  // drops the member preview and start joint
    AppFn select_all;                            // Ctrl+A
    AppFn toggle_node_labels;                    // Ctrl+Alt+N
    AppFn toggle_member_labels;                  // Ctrl+Alt+M
};

// Canvas view and settings.
struct ViewHooks {
    AppFn draw_grid;
    AppFn redraw;
    // After a change of the loads alone: their overlays and panels, not the
    // structure or the geometry tables.
    AppFn redraw_loads;
    AppFn request_view_redraw;  // coalesced canvas redraw (resize during construction)
    std::function<void(QuorvaneApp&, int x, int y, int direction)> zoom_at;
    std::function<void(QuorvaneApp&, const std::string& text)> show_mode_label;
    EventHandler on_mouse_wheel;
    EventHandler on_pan_start, on_pan_move, on_pan_end;
    AppFn fit_view;  // F
    // Snap to grid on (true), off (false) or toggled (none): F8 and the
    // sidebar's switch; keeps the switches and the status line in step.
    std::function<void(QuorvaneApp&, std::optional<bool> enabled)> toggle_snap;
    // Dimension lines shown or hidden (the sidebar's switch, the ribbon).
    std::function<void(QuorvaneApp&, bool visible)> toggle_dimensions;
    // The dimension lines' colour (a non-empty text; `units` has no
    // effect), then a full redraw: the ribbon's "Display Dimensions" after
    // switching them on, with "#7dd3fc" and "SI".
    std::function<void(QuorvaneApp&, const std::string& color, const std::optional<std::string>& units)>
        set_dimension_style;
    AppFn open_crosshair_settings;  // "Crosshair Settings" (no caller in the window)
    // A member's name as the canvas shows it ("AB", or "M3" without letters).
    std::function<std::string(QuorvaneApp&, std::int64_t member_id)> member_name;
    // The member a text names by the drawing's lettering (read even while
    // the letter view is off): "BC" (any case), "BC2" for BC₂, or "M3";
    // none when the text names no member.
    std::function<std::optional<std::int64_t>(QuorvaneApp&, std::string_view name)> member_id;
    // The same reading with the lettering taken once, for many names in a
    // row (a lookup through `member_id` takes it afresh each time).
    std::function<std::function<std::optional<std::int64_t>(std::string_view name)>(QuorvaneApp&)> member_reader;
};

// Canvas editing commands (besides the undo history, which is built).
struct EditingHooks {
    EventHandler on_mouse_move, on_left_click, on_left_drag, on_left_release, on_right_button,
        on_canvas_double_click;
    // Esc; when empty, Esc still closes the dialog that has the focus.
    EventHandler on_escape;
    EventHandler on_delete_key;
    AppFn copy, paste;               // Ctrl+C, Ctrl+V
    AppFn offset_selected_geometry;  // O
};

// What the canvas tools ask of other subsystems; each may stay empty.
struct ToolHooks {
    AppFn set_load_select_mode;  // selection switched to loads
    // The position dialogs of a load placed on a member: they fill the
    // load's position and answer false when cancelled.
    std::function<bool(QuorvaneApp&, std::int64_t member_id, logic::Load& load)> configure_member_point_location,
        configure_member_moment_location, configure_member_load_span;
    // Change Support dialog; no id: the one selected support.
    std::function<void(QuorvaneApp&, std::optional<std::int64_t> node_id)> change_selected_support;
    // The same dialog for a joint's support, preset to `kind` (the kind the
    // Support tool has armed).
    std::function<void(QuorvaneApp&, std::int64_t node_id, const std::string& kind)> change_support_as;
    std::function<bool(QuorvaneApp&, int x, int y)> on_right_click;  // context menu; true when shown
    // Places the armed predefined structure (app.loads.pending_predef) at a
    // drawing point; gives the note that follows "Placed KIND" on the status
    // line (empty for most), or none when refused.
    std::function<std::optional<std::string>(QuorvaneApp&, const core::Value& predef, double wx, double wy)>
        insert_predefined_at;
    AppBoolFn cut_pick_active;  // a section-cut pick is waiting for a click
    std::function<bool(QuorvaneApp&, bool ok)> cut_pick_finish;
};

// Section dialogs.
struct SectionHooks {
    // Create Section (C, the ribbon), or the Section Properties of one
    // section (the Sections table).
    std::function<void(QuorvaneApp&, std::optional<std::int64_t> section_id)> open_section_dialog;
};

// Lateral load dialogs.
struct LateralLoadHooks {
    AppFn refresh_lateral_load_tool_buttons;
};

// Analysis request in the main window.
struct AnalysisHooks {
    AppFn open_analysis_dialog;  // F5, ribbon and sidebar "Analyse"
    AppFn check_model;           // the model check command and its window
    // Opens the worked-solution viewer for the held document inside `parent`
    // (replacing what it held) or, without one, in a new "Detailed Solution"
    // window; without a document, the older results window.
    std::function<void(QuorvaneApp&, std::optional<platform::tk::Widget> parent)> open_results_view;
    // Why the held solution no longer matches the drawing, or none.
    std::function<std::optional<std::string>(QuorvaneApp&)> solution_stale_message;
    // Discards the held results (closing the viewer) after a model change.
    std::function<void(QuorvaneApp&, const std::string& reason)> invalidate_analysis_results;
    // Offers default material and section properties for the members named
    // in `issues`; calls `on_applied` (when set) after assigning them.
    std::function<void(QuorvaneApp&, const std::string& structure_type, const std::vector<std::string>& issues,
                       std::function<void()> on_applied)>
        offer_default_analysis_properties;
    // Selects the members named in `issues` and opens the Specifications tab.
    std::function<void(QuorvaneApp&, const std::vector<std::string>& issues)> open_elastic_properties_workspace;
};

// Project files and autosave.
struct ProjectHooks {
    AppFn new_project;
    AppFn open_dialog;
    std::function<void(QuorvaneApp&, const std::string& path)> open_recent;
    AppBoolFn save;     // true when written
    AppBoolFn save_as;  // true when written
    AppFn properties;
    AppFn request_exit;  // asks about unsaved work, then destroys the root
    AppFn start_timers;  // title, autosave, recovery offer
    std::function<bool(QuorvaneApp&, const std::string& absolute_path)> open_path;
};

// Solution viewer and worked-solution export.
struct ViewerHooks {
    AppFn print_doc;                  // the open viewer prints the held document
    AppFn refresh_appearance;         // re-reads the practice lock, colours and footer
};

// DXF drawing export: writes the drawing store and the member property
// assignments to `destination`.  Throws std::system_error or
// core::ValueError with a message for the user.
struct ExportHooks {
    std::function<void(QuorvaneApp&, const std::string& destination)> export_dxf;
};

// Update check.
struct UpdateHooks {
    AppFn schedule_auto_check;
    // The interactive check ("Check for updates"): reports every outcome.
    AppFn check_for_updates;
};

// Ribbon icon drawing: empty gives text-only ribbon buttons.
struct IconHooks {
    style::ribbon_kit::IconFn icon;
};

// Ribbon commands whose owners are not built yet (the Geometry, Loads and
// Specifications pages and the Project menu's solution export).  An empty
// slot makes its control write "Not implemented".
struct RibbonCommandHooks {
    // Truss role of the members: scope "selected" or "all"; as_truss false
    // gives them back the beam/frame role.
    std::function<void(QuorvaneApp&, const std::string& scope, bool as_truss)> set_truss_members;
    AppFn offset_node, offset_member;  // the offset dialogs of the selection
    AppFn open_grid_settings;          // "Grid and Dimension Settings"
    // Predefined structures: the beam or frame label, the truss kind with
    // its "Bridge:" or "Roof:" prefix, the cable kind ("catenary",
    // "parabolic").  Each asks the dimensions and arms a click placement.
    std::function<void(QuorvaneApp&, const std::string& kind)> insert_predefined_beam, insert_predefined_truss,
        insert_predefined_frame, insert_predefined_cable;
    AppFn open_structure_wizard;  // the predefined menu's "Structure Wizard…"
    // The load creator opened on a load kind ("point", "udl", "triangle",
    // "trapezoid", "moment", "lateral").
    std::function<void(QuorvaneApp&, const std::string& kind)> open_load_creator;
    // Shows or hides the loads on the canvas (keeps the Loads page's switch in step).
    std::function<void(QuorvaneApp&, bool visible)> toggle_load_visibility;
    AppFn generate_live_load_patterns, generate_load_combinations;
    AppFn open_seismic_load_dialog, open_wind_load_dialog, open_load_combinations_lecture;
    AppFn assign_section;                  // a stored section to the selected members
    AppFn open_materials_sections_dialog;  // the material form, empty
    std::function<void(QuorvaneApp&, const std::string& category, const std::string& preset_match)>
        open_common_material_preset;
    // Exports the worked solution the open viewer shows: "docx", "pdf", "xlsx".
    std::function<void(QuorvaneApp&, const std::string& kind)> export_solution;
};

struct Hooks {
    ChromeHooks chrome;
    WorkspaceHooks workspace;
    LivePatternHooks live_patterns;
    SidePanelHooks side_panels;
    DrawingHooks drawing;
    ViewHooks view;
    EditingHooks editing;
    ToolHooks tools;
    SectionHooks sections;
    LateralLoadHooks lateral;
    AnalysisHooks analysis;
    ProjectHooks project;
    ViewerHooks viewer;
    ExportHooks exports;
    UpdateHooks update;
    IconHooks icons;
    RibbonCommandHooks ribbon_commands;
};

// The table the program starts with (see the rules above).
Hooks standard_hooks();

namespace standin {
// 1280x760, minimum 1024 x 640.
void build_chrome(QuorvaneApp& app);
// A frame with the drafting canvas and a status line under it.
void build_workspace(QuorvaneApp& app);
// Destroys the root window.
void request_exit(QuorvaneApp& app);
}  // namespace standin

}  // namespace app
