// The main window's chrome: the dark top bar with the stage strip, the white
// ribbon content area with its lazily built, sideways-scrolling pages, and
// the hidden notebook whose selected page is the current stage.
//
//     app::Hooks hooks = app::standard_hooks();
//     style::style::install_chrome_hooks(hooks);   // chrome, workspace, drawn icons
//     app::QuorvaneApp window(tk, std::move(hooks));
//     window.select_ribbon_page("Create Loads");   // the page-change event shows it
//
// `build_chrome` fills `app.chrome` (the notebook, page indices and names,
// the stage label, compact flag, profile and the page switch) and keeps its
// own widgets, fonts, scroll records, hit boxes and photos in
// `app.chrome.state`, which lives as long as the main window.  Every stage
// change ends in one call of the page switch (`app.chrome.show_ribbon_tab`),
// which builds the page on first show, docks the stage's side panel, shows
// its workspace and redraws the strip.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "platform/tk/bridge.hpp"
#include "style/chrome_layout.hpp"

namespace style::style {

// Builds the chrome on `app.root` (once, from the main window's
// constructor, before the workspace).  Tk errors, a failing page builder
// and a failing theme reach the caller.
void build_chrome(app::QuorvaneApp& app);

// Fills `hooks.chrome.build_chrome`, and the drawn ribbon icons when
// `hooks.icons.icon` is empty.
void install_chrome_hooks(app::Hooks& hooks);

// The stage icons read from "assets/icons/stage_<name>_<16|24>.png" (24 from
// 140 pixels per inch up), loaded once per main window: stage label to
// photo, only the labels whose file could be read.  Later calls return the
// same map.
const std::map<std::string, std::shared_ptr<platform::tk::Photo>>& stage_icons(app::QuorvaneApp& app);

// What tests and the workspace read of the chrome's own state.
struct ChromeView {
    platform::tk::Widget topbar;
    platform::tk::Widget stage_strip;
    platform::tk::Widget ribbon_content_area;
    int strip_h = 0;
    double ui_k = 1.0;
    std::string stage_font;  // the named Tk font of the strip
    std::vector<chrome::Hitbox> hitboxes;
    int ribbon_height = 0;   // the common height of the built pages
    std::map<std::string, bool> built;
    std::map<std::string, platform::tk::Widget> pages;  // page name -> page frame
    // Once built: the page's canvas, its sideways bar and the inner frame.
    struct Scroll {
        platform::tk::Widget canvas, bar, inner;
    };
    std::map<std::string, Scroll> scroll;
};
// None before build_chrome.
std::optional<ChromeView> chrome_view(app::QuorvaneApp& app);

// The stage switch's handlers, reachable for tests and for the rare caller
// that has no event: the strip's click at canvas x, the top bar's fit, and
// the strip redraw with a page active.
void on_stage_click(app::QuorvaneApp& app, const platform::tk::Event& event);
void fit_topbar(app::QuorvaneApp& app);
void draw_stage_tabs(app::QuorvaneApp& app, const std::string& active_name);

}  // namespace style::style
