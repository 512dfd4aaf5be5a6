// The main window object: one per process, built on the Tk root window and
// used on the UI thread only.  It holds the state the whole interface
// shares, grouped by the subsystem that owns it (`view`, `edit`, `loads`,
// `analysis`, `project`, ...), and the shell's own operations as members.
// Other subsystems' operations are free functions taking QuorvaneApp&, in
// their own folders; those not built yet are reached through `hooks`
// (app/hooks.hpp).
//
//     platform::tk::Interp tk;
//     app::QuorvaneApp window(tk, app::standard_hooks());   // status "Ready"
//     window.set_tool(app::Tool::MEMBER);                    // "Tool: MEMBER"
//
// State that starts absent is std::optional and is read with its default
// (`view.panning_or_default()`, `analysis.v1_mode_or_default()`).  A kept
// worked solution is named by its run number (analysis.analysis_result).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/hooks.hpp"
#include "core/ordered_map.hpp"
#include "draw/edit_state.hpp"
#include "draw/load_set_state.hpp"
#include "draw/view_state.hpp"
#include "persistence/project_state.hpp"
#include "platform/tk/bridge.hpp"
#include "results/analysis_state.hpp"
#include "style/screen_profile.hpp"
#include "ui_schema/ui_schema.hpp"
#include "ui_tk/technical_dialog.hpp"
#include "ui_tk/viewer_host.hpp"

namespace draw {
class DrawingStore;  // the drawing store, defined by its own library
}

namespace app {

// The drafting tools, 1 to 8 in this order.
enum class Tool : int { SELECT = 1, POINT = 2, MEMBER = 3, SUPPORT = 4, LOAD_POINT = 5, PAN = 6, ZOOM_IN = 7, ZOOM_OUT = 8 };

// "SELECT", "POINT", ... "ZOOM_OUT".
std::string_view tool_name(Tool tool);

// The shell's share of the state: the tools and the ribbon's tool buttons.
struct ToolState {
    std::optional<Tool> active_tool;          // none until a drawing tool is chosen
    std::optional<std::string> select_mode;   // "node", "member", "support", "load"
    // Ribbon tool buttons by key ("POINT", "SELECT_NODE", ...), in order of
    // first registration.
    core::OrderedMap<std::string, platform::tk::Widget> tool_btns;
};

// The handles of the workspace: the widgets, Tk variables and operations
// the workspace builder installs (each set once, in the order of its
// regions) and the chrome's switches.  Each is empty until installed and
// callers test it.  The Tk variables are unset with the window.
struct Installed {
    // -- drafting sidebar
    std::optional<platform::tk::Widget> drafting_sidebar;
    platform::tk::Var* snap_var = nullptr;                  // the sidebar's "Snap to grid"
    platform::tk::Var* dimension_visibility_var = nullptr;  // the sidebar's "Dimensions"
    platform::tk::Var* joint_names_var = nullptr;           // the sidebar's "Joint names"
    platform::tk::Var* member_names_var = nullptr;          // the sidebar's "Member names"
    std::optional<platform::tk::Var> selection_heading_var;  // "Selection"
    std::optional<platform::tk::Var> selection_detail_var;   // "Nothing selected"
    std::optional<platform::tk::Var> structure_type_var;     // "No structure drawn"
    std::function<void(bool collapsed)> set_drafting_sidebar_collapsed;
    std::function<bool()> drafting_sidebar_collapsed;
    // Takes the drafting sidebar off the screen (false) or puts it back.
    std::function<void(bool visible)> set_drafting_rail_visible;
    // -- live-load pattern bar (the canvas is app.canvas)
    std::optional<platform::tk::Var> live_pattern_view_var;                // "original" or "generated"
    std::optional<platform::tk::Var> generated_live_pattern_analysis_var;  // "Add to analysis"
    std::optional<platform::tk::Widget> live_pattern_menu;
    std::function<void(bool visible)> set_live_pattern_menu_visible;
    // -- workspaces
    // Shows the worked solution of the held result; false (nothing changed)
    // when there is nothing to show.
    std::function<bool()> show_analysis_workspace;
    std::function<void()> show_drafting_workspace;
    std::function<bool()> show_help_workspace;
    // A page of the help workspace: "shortcuts", "geometry", "learn", "about".
    std::function<bool(const std::string& page, std::optional<std::string> section_id)> show_help_page;
    std::function<bool()> show_about;
    std::function<bool()> show_settings_workspace;
    std::function<bool(std::optional<std::string> section_id)> show_learn_workspace;
    // -- docked Loads panel
    std::optional<platform::tk::Widget> load_sidebar;
    std::function<void(std::optional<bool> collapsed)> set_load_sidebar_accordion;
    std::optional<platform::tk::Widget> live_pattern_sidebar;  // the Patterns page
    bool live_pattern_panel_active = false;
    std::optional<platform::tk::Var> load_apply_reason_var;
    std::optional<platform::tk::Var> load_combinations_only_var;
    std::function<std::optional<std::int64_t>()> current_load_library_definition_id;
    std::function<void()> refresh_load_assignment_table;
    std::function<void()> refresh_load_display_filters;
    // Puts the panel's status line back to its opening text (New and Open).
    std::function<void()> reset_load_panel_status;
    std::function<void()> refresh_load_combinations_table;
    std::function<void(bool visible)> set_load_sidebar_visible;
    std::function<void(bool visible)> set_live_pattern_sidebar_visible;
    // -- docked Geometry panel
    std::optional<platform::tk::Widget> geometry_sidebar;
    std::optional<platform::tk::Widget> geometry_resize_grip;
    std::function<int(int requested)> set_geometry_sidebar_width;  // answers the width applied
    std::optional<platform::tk::Widget> geometry_sample_button;
    std::function<void()> refresh_geometry_tables;
    std::function<void(bool visible)> set_geometry_sidebar_visible;
    std::function<void(std::optional<bool> collapsed)> set_geometry_sidebar_accordion;
    // -- docked Sections & Materials panel
    std::optional<platform::tk::Widget> section_sidebar;
    std::optional<std::int64_t> selected_section_id;
    std::function<void()> refresh_section_details_table;
    std::optional<std::int64_t> selected_material_id;
    std::function<void()> refresh_material_details_table;
    std::function<void()> refresh_release_table;
    // Puts the pages' status lines back to their opening texts and forgets
    // the chosen section and material (New and Open).
    std::function<void()> reset_section_panel_status;
    std::function<void(bool visible)> set_section_sidebar_visible;
    std::function<void(std::optional<bool> collapsed)> set_section_sidebar_accordion;
    // -- status bar (the message is app.status_var)
    std::optional<platform::tk::Var> status_coords_var;
    std::optional<platform::tk::Var> status_snap_var;  // "Snap: ON" / "Snap: OFF"
    std::optional<platform::tk::Var> status_toolstep_var;
    // -- refreshed after model changes
    std::function<void()> refresh_side_panels;
    // -- ribbon
    platform::tk::Var* ribbon_dimension_var = nullptr;  // the Geometry ribbon's dimensions switch
    platform::tk::Var* ribbon_snap_var = nullptr;       // the Geometry ribbon's "Snap Grid (F8)"
    // The View ribbon's "Node labels", "Member labels" and "Letters (A, B, AB)".
    platform::tk::Var* ribbon_node_labels_var = nullptr;
    platform::tk::Var* ribbon_member_labels_var = nullptr;
    platform::tk::Var* ribbon_letter_labels_var = nullptr;
    std::optional<platform::tk::Widget> units_button;
};

// What the window chrome shares with the rest of the program.  The chrome's
// own widgets, fonts, scroll records, hit boxes and photos stay in `state`.
struct ChromeGroup {
    // The notebook of ribbon pages, never placed: its selected page is the
    // current ribbon page; select an index of ribbon_workspace_indices on it
    // to change the stage.
    std::optional<platform::tk::Widget> ribbon;
    core::OrderedMap<std::string, int> ribbon_workspace_indices;  // page name -> notebook index
    std::vector<std::string> ribbon_tab_names;                    // the six pages in notebook order
    // The stage label the strip marks as current; none until first set.
    std::optional<std::string> ribbon_header_active;
    bool stage_compact = false;                    // the strip in its compact form
    std::optional<std::string> stage_active_name;  // ribbon page last drawn as active
    std::optional<style::screen::DeviceProfile> ui_profile;
    // Shows a ribbon page by name without changing the notebook's selection.
    std::function<void(const std::string& page)> show_ribbon_tab;
    // The Analysis page's "What happens" group, once that page is built.
    std::optional<platform::tk::Widget> analysis_hint_group;
    std::shared_ptr<void> state;
};

// The frames of the workspace below the ribbon, made by the workspace
// builder: the drafting sidebar (first child of `main`) with its top strip,
// and the workspace container `canvas_frame` whose children are exchanged.
struct WorkspaceFrames {
    platform::tk::Widget main;
    platform::tk::Widget sidebar;
    platform::tk::Widget rail_top;
    platform::tk::Widget rail_toggle;
    platform::tk::Widget drafting_options;  // the switch rows
    platform::tk::Widget canvas_frame;
    platform::tk::Widget analysis_workspace;
    platform::tk::Widget help_workspace;
    platform::tk::Widget settings_workspace;
    platform::tk::Widget live_pattern_menu;
};

// Where the reader is in a worked-solution viewer: its zoom, and the top of
// its view as the page there and how far below that page's top (in page
// pixels at zoom 1), with the left edge of the horizontal view, and the
// document read (a page of it means nothing in another).
struct ReadingPlace {
    double zoom = 1.0;
    std::size_t page = 0;
    double below = 0.0;
    double x_fraction = 0.0;
    std::weak_ptr<const solution::schema::SolutionDocument> document;
};

// The workspaces' records, shared by the switches.
struct WorkspaceGroup {
    std::optional<WorkspaceFrames> frames;
    // The result whose view the analysis workspace holds: its run number and
    // the canonical text of the wind and seismic cases; none: rebuild.
    std::optional<std::string> result_token;
    // The reader's place in the viewer that a run or an edit took away: the
    // next viewer opens there (the first one fits the page width).
    std::optional<ReadingPlace> reading_place;
    bool live_menu_visible = false;  // the live-pattern menu was shown when analysis was last entered
    bool settings_built = false;
    bool help_built = false;
    struct PackedChild {
        platform::tk::Widget widget;
        std::vector<platform::tk::Obj> pack_options;  // "-side" "left" ... without "-in"
    };
    bool rail_collapsed = false;
    std::vector<PackedChild> rail_packed;  // what a collapse took off the sidebar, in packing order
    std::shared_ptr<void> state;           // the switches' own bindings and photos
};

// Texts the shell writes.
inline constexpr std::string_view STATUS_READY = "Ready";
inline constexpr std::string_view NOT_IMPLEMENTED = "Not implemented";
inline constexpr std::string_view PRINT_NEEDS_ANALYSIS = "Run an analysis first; the detailed solution is printed.";
inline constexpr std::string_view FINITE_NUMBER_MESSAGE = "Enter a finite number (NaN and infinity are not allowed).";
inline constexpr std::string_view UNITS_LABEL_SI = "SI (kN, m)";
inline constexpr std::string_view UNITS_LABEL_EN = "US customary (kip, ft)";
// Said once on the switch to the US display, after UNITS_LABEL_EN: what it
// changes and what not.
inline constexpr std::string_view US_ENTRY_NOTE =
    " for results; geometry, loads and sections are still entered in SI (m, kN, kN/m, MPa, mm).";

// Handlers that take an event of the main window over for a while (the
// section-cut pick takes the canvas's left button and the window's Enter and
// Escape).  The handler pushed last for a target and sequence runs instead
// of the window's own handling, and its answer ends the event or not (true:
// Tk "break"); popping it gives the event back to what ran before.
// Targets: "canvas" (the drafting canvas) and "root" (every widget of the
// main window, not its dialogs).
class EventOverrides {
public:
    using Token = std::uint64_t;
    Token push(std::string target, std::string sequence, EventHandler handler);
    // Removes the one entry of `token`; an unknown token does nothing.
    void pop(Token token);
    // The answer of the latest handler for (target, sequence); none when
    // there is none.  The handler may push or pop while it runs.
    std::optional<bool> dispatch(QuorvaneApp& app, std::string_view target, std::string_view sequence,
                                 const platform::tk::Event& event) const;
    bool empty() const noexcept { return entries_.empty(); }

private:
    struct Entry {
        Token token = 0;
        std::string target;
        std::string sequence;
        EventHandler handler;
    };
    std::vector<Entry> entries_;
    Token next_ = 1;
};

// What the ribbon pages leave on the main window for the rest of the
// program; each is absent until its page is first built.
struct RibbonWidgets {
    // The Loads page's "Seismic" and "Wind" buttons (the lateral-load tools
    // enable them by the kind of structure drawn).
    std::optional<platform::tk::Widget> lateral_seismic_button, lateral_wind_button;
    // The Loads page's "Show loads on canvas" switch ("1"/"0"); set it with
    // the visibility so the tick follows.
    platform::tk::Var* load_visibility_var = nullptr;
    // The Specifications page's label switches.
    platform::tk::Var* show_section_labels_var = nullptr;
    platform::tk::Var* show_material_labels_var = nullptr;
    // The hidden ortho switch's state; absent until it is used.
    std::optional<bool> ortho_enabled;
    // The pages' own handles (variables, commands, bindings, timers, photos).
    std::shared_ptr<void> state;
};

class QuorvaneApp : public ui_tk::DialogHost, public ui_tk::ViewerHost {
public:
    static constexpr int VIEW_FRAME_MS = 16;
    static constexpr int VIEW_SETTLE_MS = 250;
    static constexpr int MODEL_CHANGE_DEBOUNCE_MS = 300;
    // The shortcut rows (keys, description) in the Help page's order.
    static const std::vector<ui_schema::ShortcutPair>& SHORTCUTS();

    // Builds the whole window on the (hidden) root window; ends with the
    // status "Ready".  Failures of the chrome, workspace, bindings or status
    // propagate.
    QuorvaneApp(platform::tk::Interp& tk, Hooks hooks);
    ~QuorvaneApp() override;
    QuorvaneApp(const QuorvaneApp&) = delete;
    QuorvaneApp& operator=(const QuorvaneApp&) = delete;

    // DialogHost
    platform::tk::Interp& interp() override { return tk; }
    platform::tk::Widget root_window() const override { return root; }
    void center_dialog(const platform::tk::Widget& window) override;
    // ViewerHost (app/viewer_host_tk.cpp): the held worked solution, its
    // rebuild in another audience mode, the stale check and method notes.
    solution::schema::DocumentPtr document() override;
    solution::schema::DocumentPtr rebuild_document(std::string_view mode) override;
    std::function<solution::schema::DocumentPtr()> document_maker(std::string_view mode) override;
    void adopt_document(std::string_view mode, const solution::schema::DocumentPtr& doc) override;
    std::optional<std::string> solution_stale_message() override;
    std::vector<std::string> method_notes() override;
    model::structure::ModelPtr held_model() override { return analysis.v1_model; }
    engine::types::ClassificationPtr held_classification() override { return analysis.v1_cls; }
    solver::result::AnalysisResultPtr held_result() override { return analysis.v1_result; }
    std::string unit_code() override { return units; }
    // The viewer's save questions go through the window's own seam.
    std::string ask_save_path(const core::Value& options) override { return ask_save_filename(options); }
    void keep_viewer(const std::shared_ptr<ui_tk::SolutionViewer>& viewer) override;
    void viewer_closed(const ui_tk::SolutionViewer& viewer) override;

    platform::tk::Interp& tk;
    platform::tk::Widget root;
    Hooks hooks;

    // ---- state (start values as the window is built) ----
    std::optional<platform::tk::Var> status_var;  // set by the workspace
    std::optional<platform::tk::Widget> canvas;   // set by the workspace
    std::string units = "SI";                     // "SI" or "EN"
    draw::LoadSetState loads;
    bool auto_select_enabled = true;
    ToolState tools;
    draw::ViewState view;
    draw::EditState edit;
    draw::ModelChangeState model_change;
    platform::tk::Timer model_change_job;  // the pending run of the listeners
    platform::tk::Timer argv_open_job;     // the opening of the command line's project
    std::shared_ptr<draw::DrawingStore> dg;
    Installed installed;
    ChromeGroup chrome;
    WorkspaceGroup workspace;
    RibbonWidgets ribbon_widgets;
    results::AnalysisState analysis;
    persistence::ProjectState project;
    EventOverrides overrides;  // consulted by the canvas's <Button-1> and the root's <Return>/<Escape>

    // ---- the shell's operations ----
    void bind_events();
    // Whether `widget` is a text widget (entry, text, combobox, spinbox).
    bool is_text_widget(std::string_view widget);
    bool close_dialog_on_escape(std::string_view widget);
    bool on_toggle_snap_shortcut();
    bool on_offset_shortcut(const platform::tk::Event& event);
    bool on_create_section_shortcut(const platform::tk::Event& event);
    void toggle_developer_mode();

    void new_model();
    void open_model();
    void open_recent_model(const std::string& path);
    bool save_model();
    bool save_model_as();
    void project_properties();
    void request_exit();
    void print_solution();
    void export_results();

    void set_tool(Tool tool);
    void set_select_mode(const std::string& mode);
    void register_tool_button(const std::string& key, const platform::tk::Widget& button);
    void highlight_tool(const std::optional<std::string>& active_key);
    void update_status(std::string_view message) override;
    void todo();

    // Selects `page` on the ribbon notebook (the notebook's page-change
    // event then shows it); false when there is no ribbon or no such page.
    bool select_ribbon_page(std::string_view page);

    std::string length_unit_label() const;
    void toggle_units();

    void open_shortcut_library();
    bool focus_existing_window(const std::optional<platform::tk::Widget>& window);

    // The save-file question of the CAD export (the toolkit's dialog);
    // answers "" when cancelled.  A seam for tests.
    std::function<std::string(const core::Value& options)> ask_save_filename;

private:
    void undo_shortcut();
    // Ctrl+Shift+Z and Ctrl+Y: the status says there is no redo.
    void redo_shortcut();
    // Selects all the text of an entry-like or text widget.
    void select_all_text(std::string_view widget);
    std::vector<platform::tk::Binding> bindings_;
};

// The status of the redo keys: the program keeps no redo history.
inline constexpr const char* NO_REDO_STATUS = "There is no redo: Ctrl+Z takes back one step at a time";

// Free helpers of the main window module.

// The number typed by the user (surrounding blanks ignored; no comma as
// decimal point).  core::ValueError for text that is no number, and with
// FINITE_NUMBER_MESSAGE for NaN and the infinities.
double finite_float(std::string_view text);
double finite_float(double value);
// Whether `text` reads as a finite number that `check` accepts; false on
// any core::ValueError on the way.
bool material_value_ok(std::string_view text, const std::function<bool(double)>& check);
// "M1, M2, M5", or the first `limit` and " … (+N more)"; each member as
// `name` writes it when given ("AB, BC, CD").
std::string member_list_text(const std::vector<long long>& member_ids, std::size_t limit = 12,
                             const std::function<std::string(long long)>& name = {});
// Logs a swallowed failure of a refresh (debug or warning level); never throws.
void log_swallowed(std::string_view message, bool debug = false) noexcept;
// "Units:\nUS (kip, ft)" for "EN", else "Units:\nSI (kN, m)".
std::string units_button_text(std::string_view units);
// The status line of a switch to the display system of `units` ("SI" or
// "EN"): "Units: SI (kN, m)", or for "EN" the US label and US_ENTRY_NOTE.
std::string units_switch_status(std::string_view units);

}  // namespace app
