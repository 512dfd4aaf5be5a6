// The Help workspace: a header band and a notebook of four pages,
// "Shortcuts", "Geometry Excel Format", "Learn" and "About", built into the
// workspace builder's help frame the first time Help is shown and kept for
// the life of the window.  The About page presents the product, the three
// mission tiles, the maker with its mark, the contact links and the notice
// on engineering use; its links open through the one desktop launcher
// (platform/os/launcher.hpp).
//
//     style::style::install_help_hooks(hooks);          // the builder's two help slots
//     app.installed.show_help_page("about", std::nullopt);
//     style::help::HelpWorkspace* help = style::help::help_workspace(app);
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/tk/bridge.hpp"

namespace app {
class QuorvaneApp;
struct Hooks;
}  // namespace app

namespace style::help {

// ---------------------------------------------------------------------------
// About page text

inline constexpr std::string_view GOAL =
    "To strengthen fundamental engineering knowledge and analytical skills through interactive structural analysis, "
    "visualization, and practice-based learning.";
inline constexpr std::string_view VISION =
    "To empower future engineers to understand, verify, and critically evaluate computational results, ensuring that "
    "engineering fundamentals and sound judgment remain essential in the age of artificial intelligence.";
inline constexpr std::string_view PHILOSOPHY = "Technology should strengthen engineering understanding, not replace it.";
inline constexpr std::string_view SUPPORT_EMAIL = "support@talvenor.example";
inline constexpr std::string_view WEBSITE = "https://talvenor.example/softwares/Quorvane/";
inline constexpr std::string_view PUBLISHER_NAME = "Talvenor Engineering Software";
inline constexpr std::array<std::string_view, 3> MISSION_HEADINGS = {"Goal", "Vision", "Guiding Philosophy"};

// The page text as (heading, body) pairs: "Quorvane", "Goal", "Vision",
// "Guiding Philosophy", "About the Developer", "Contact and Support",
// "Engineering Use".  `version` none reads the program's version.
std::vector<std::pair<std::string, std::string>> about_sections(std::optional<std::string_view> version = std::nullopt);
// The host of WEBSITE ("talvenor.example"): the web-site link's text.
std::string website_host();

// About palette.
namespace about_pal {
inline constexpr std::string_view INK = "#0f172a";
inline constexpr std::string_view MUTED = "#475569";
inline constexpr std::string_view ACCENT = "#1e3a5f";
inline constexpr std::string_view CARD = "#ffffff";
inline constexpr std::string_view BG = "#f1f5f9";
inline constexpr std::string_view TILE = "#f8fafc";
inline constexpr std::string_view TILE_EDGE = "#dbe3ee";
inline constexpr std::string_view BLUE = "#2563eb";
}  // namespace about_pal

// The wheel step of the About page: -delta / 120 truncated, at least one
// unit in the wheel's direction (negative scrolls up).
int about_wheel_units(int delta);

// ---------------------------------------------------------------------------

class HelpWorkspace {
public:
    // Empties `parent` and builds the header, the notebook and the
    // Shortcuts, Geometry Excel Format and About pages in it.
    HelpWorkspace(app::QuorvaneApp& app, const platform::tk::Widget& parent);
    ~HelpWorkspace();
    HelpWorkspace(const HelpWorkspace&) = delete;
    HelpWorkspace& operator=(const HelpWorkspace&) = delete;

    // Selects the tab of `page` ("shortcuts", "geometry", "learn", "about")
    // and builds it when needed; false for another page key.  A Learn
    // section is opened once the Learn page exists.
    bool select_page(const std::string& page, const std::optional<std::string>& section_id);
    // The notebook's tab-changed handler: builds the Learn page
    // (style/learn_page_tk) on the first selection of its tab.
    void build_selected_page();

    const platform::tk::Widget& book() const { return book_; }
    std::optional<platform::tk::Widget> page(std::string_view key) const;
    const platform::tk::Widget& shortcut_table() const { return shortcut_table_; }
    const platform::tk::Widget& shortcut_bar() const { return shortcut_bar_; }
    const platform::tk::Widget& sample_sheet() const { return sample_; }
    const platform::tk::Widget& import_button() const { return import_button_; }
    // The About page's scrolling canvas, its content frame, its links in
    // page order and the tile labels.
    const platform::tk::Widget& about_canvas() const { return about_canvas_; }
    const platform::tk::Widget& about_inner() const { return about_inner_; }
    const std::vector<std::pair<platform::tk::Widget, std::string>>& links() const { return links_; }
    const std::vector<platform::tk::Widget>& tile_labels() const { return tile_labels_; }
    // Pictures shown on the About page (icon first, then the mark).
    std::size_t image_count() const { return images_.size(); }
    bool learn_built() const { return learn_built_; }

    // Loads an asset picture about `size` pixels tall: smooth resampling of
    // the decoded PNG, else the toolkit's reader shrunk by a whole factor.
    // Throws when neither can read the file.
    platform::tk::Photo load_image(const std::string& relative, int size);

private:
    platform::tk::Widget make(std::string_view stem, const platform::tk::Widget& parent);
    platform::tk::Widget label(const platform::tk::Widget& parent, std::string_view text, std::string_view bg,
                               std::string_view fg, const platform::tk::Obj& font);
    void build_shortcuts(const platform::tk::Widget& tab);
    void build_excel_guide(const platform::tk::Widget& tab);
    void build_about(const platform::tk::Widget& tab);
    void heading(const platform::tk::Widget& parent, std::string_view text, std::string_view bg,
                 std::pair<int, int> pady);
    platform::tk::Widget link(const platform::tk::Widget& parent, std::string_view text, std::string url);
    void mission_tiles(const platform::tk::Widget& card, const std::vector<std::pair<std::string, std::string>>& texts);

    app::QuorvaneApp& app_;
    platform::tk::Interp& tk_;
    platform::tk::Widget parent_, book_;
    std::vector<std::pair<std::string, platform::tk::Widget>> pages_;
    platform::tk::Widget shortcut_table_, shortcut_bar_, sample_, import_button_;
    platform::tk::Widget about_canvas_, about_inner_;
    std::vector<std::pair<platform::tk::Widget, std::string>> links_;
    std::vector<platform::tk::Widget> tile_labels_;
    std::vector<platform::tk::Photo> images_;
    std::vector<platform::tk::Command> commands_;
    std::vector<platform::tk::Binding> bindings_;
    platform::tk::Binding wheel_;
    bool learn_built_ = false;
};

// The Help workspace of `app`, or null before it is built.
HelpWorkspace* help_workspace(app::QuorvaneApp& app);
HelpWorkspace& build_help_workspace(app::QuorvaneApp& app, const platform::tk::Widget& parent);

}  // namespace style::help

namespace style::style {
// Fills the workspace builder's build_help_workspace and select_help_page slots.
void install_help_hooks(app::Hooks& hooks);
}  // namespace style::style
