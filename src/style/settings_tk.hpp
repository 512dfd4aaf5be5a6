// The Settings workspace: a page with a dark header, four scrolling tabs
// (General, Exports & Reports, Drafting, Appearance) and an action bar with
// the status line, "Restore defaults" and "Save settings".  Every field
// edits a Tk variable of the form; nothing reaches the saved preferences or
// the main window until Save, which validates, writes, stores the project
// title and pushes the saved values into the window (app::apply_to_app).
//
// One page per main window, built by the chrome on the first switch to the
// workspace (build_page) and refreshed from the saved preferences on every
// later one (refresh).  The page lives as long as its container's children:
// building again on the same container replaces it.
//
//     style::style::install_settings_hooks(hooks);   // fills the chrome's two slots
//     ...
//     style::settings::SettingsPage* page = style::settings::settings_page(app);
//     page->var("drafting", "grid_spacing").set("0,5");
//     page->save();                                  // grid spacing 0.5 applied
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/value.hpp"
#include "platform/tk/bridge.hpp"
#include "style/settings_previews.hpp"

namespace app {
class QuorvaneApp;
struct Hooks;
}  // namespace app

namespace style::settings {

// Unsaved-changes and result texts of the status line.
inline constexpr std::string_view UNSAVED_NOTICE = "Unsaved changes \u2014 press Save settings to apply.";
inline constexpr std::string_view DEFAULTS_NOTICE =
    "Defaults restored in the form \u2014 press Save settings to apply them.";
inline constexpr std::string_view SAVED_NOTICE = "Settings saved and applied.";
inline constexpr std::string_view TITLE_NOTICE = " Project title updated \u2014 save the project to keep it.";
inline constexpr std::string_view SAVE_FAILED = "Settings could not be saved: ";

class SettingsPage {
public:
    using Key = std::pair<std::string, std::string>;  // (section, key)

    // Empties `parent` (a frame laid out with pack) and builds the page in it,
    // filled from the saved preferences and the project's title.
    SettingsPage(app::QuorvaneApp& app, const platform::tk::Widget& parent);
    ~SettingsPage();
    SettingsPage(const SettingsPage&) = delete;
    SettingsPage& operator=(const SettingsPage&) = delete;

    // -- form state and saving
    void fill(const core::Value& prefs);
    core::Value collect() const;
    void on_change();
    void set_status(std::string_view text, std::string_view color = pal::MUTED);
    void update_footer_preview();
    // Fills the form from the saved preferences, the units row from the
    // system the window runs in.
    void refresh();
    core::Value shown_preferences() const;
    void restore_defaults();
    bool save();
    bool save_project_title();
    void browse();
    void open_folder();
    void check_updates();

    // -- colours and previews
    std::string col(std::string_view section, std::string_view key) const;
    void draw_canvas_preview();
    void draw_diagram_preview();

    // -- what the page holds
    platform::tk::Var& var(std::string_view section, std::string_view key);
    platform::tk::Var& project_title() { return project_title_; }
    std::vector<Key> var_keys() const;
    bool is_boolean(std::string_view section, std::string_view key) const;
    // The text field of (section, key); ("project", "title") for the title.
    std::optional<platform::tk::Widget> entry(std::string_view section, std::string_view key) const;
    std::optional<platform::tk::Widget> swatch(std::string_view section, std::string_view key) const;
    const platform::tk::Widget& status() const { return status_; }
    const platform::tk::Widget& save_button() const { return save_button_; }
    const platform::tk::Widget& restore_button() const { return restore_button_; }
    const platform::tk::Widget& notebook() const { return notebook_; }
    // Tab key ("general", "export", "drafting", "appearance") -> page frame
    // and scrolling body, in tab order.
    const std::vector<std::pair<std::string, platform::tk::Widget>>& tab_frames() const { return tab_frames_; }
    const std::vector<std::pair<std::string, platform::tk::Widget>>& tab_bodies() const { return tab_bodies_; }
    const platform::tk::Widget& canvas_preview() const { return canvas_preview_; }
    const platform::tk::Widget& diagram_preview() const { return diagram_preview_; }
    std::vector<platform::tk::Widget> footer_preview() const { return {pv_left_, pv_mid_, pv_right_}; }
    // The named buttons of the page: "Check for updates", "Browse…",
    // "Open", "Clear".
    std::optional<platform::tk::Widget> button(std::string_view text) const;
    bool filling() const { return filling_; }

    // -- seams for tests (the toolkit's dialogs by default)
    // The folder chooser: the initial folder or none; answers the chosen
    // folder or none when cancelled.
    std::function<std::optional<std::string>(const std::optional<std::string>& initial_dir)> choose_directory;
    // The colour chooser: initial colour or none, title; answers "#rrggbb"
    // or none when cancelled.
    std::function<std::optional<std::string>(const std::optional<std::string>& initial, const std::string& title)>
        choose_colour;

private:
    struct Row {
        Key key;
        bool boolean = false;
        platform::tk::Var var;
    };
    struct ScrollBody;

    void build();
    platform::tk::Widget make(std::string_view stem, const platform::tk::Widget& parent);
    // The form kit.
    std::pair<platform::tk::Widget, platform::tk::Widget> card(const platform::tk::Widget& parent,
                                                               std::string_view title, std::string_view subtitle = {});
    void label(const platform::tk::Widget& parent, std::string_view text, int row);
    void check(const platform::tk::Widget& parent, std::string_view text, platform::tk::Var& var, int row);
    platform::tk::Widget text_field(const platform::tk::Widget& parent, platform::tk::Var& var, int width = 0);
    platform::tk::Widget button(const platform::tk::Widget& parent, std::string_view text,
                                std::function<void()> command, bool primary = false);
    platform::tk::Widget scrollable_body(const platform::tk::Widget& parent);
    platform::tk::Widget hint(const platform::tk::Widget& parent, std::string_view text, bool wrapped);
    platform::tk::Widget colour_card(const platform::tk::Widget& parent, const std::string& section,
                                     std::string_view title, std::string_view subtitle);
    void pick(platform::tk::Var& var, const std::string& label);
    void build_general(const platform::tk::Widget& body);
    void build_export(const platform::tk::Widget& body);
    void build_drafting(const platform::tk::Widget& body);
    void build_appearance(const platform::tk::Widget& body);
    void reset_rings();
    void draw(const platform::tk::Widget& canvas, const Preview& preview);
    Row* row(std::string_view section, std::string_view key);
    const Row* row(std::string_view section, std::string_view key) const;

    app::QuorvaneApp& app_;
    platform::tk::Interp& tk_;
    platform::tk::Widget parent_;
    std::vector<Row> rows_;
    platform::tk::Var project_title_;
    std::vector<std::pair<Key, platform::tk::Widget>> entries_;
    std::vector<std::pair<Key, platform::tk::Widget>> swatches_;
    std::vector<std::pair<std::string, platform::tk::Widget>> buttons_;
    std::vector<std::pair<std::string, platform::tk::Widget>> tab_frames_, tab_bodies_;
    platform::tk::Widget status_, save_button_, restore_button_, notebook_, canvas_preview_, diagram_preview_;
    platform::tk::Widget pv_left_, pv_mid_, pv_right_;
    bool filling_ = false;
    std::vector<platform::tk::Command> commands_;
    std::vector<platform::tk::Binding> bindings_;
    std::vector<std::unique_ptr<ScrollBody>> bodies_;
    platform::tk::Binding wheel_;  // the application-wide wheel while the pointer is over a tab
};

// The page built on `app`, or null before the first build.
SettingsPage* settings_page(app::QuorvaneApp& app);
// Builds (or builds again) the page of `app` in `parent`.
SettingsPage& build_page(app::QuorvaneApp& app, const platform::tk::Widget& parent);

}  // namespace style::settings

namespace style::style {
// Fills the chrome's build_settings_page and refresh_settings_page slots.
void install_settings_hooks(app::Hooks& hooks);
}  // namespace style::style
