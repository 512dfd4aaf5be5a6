// A docked panel: a fixed-width column at the right edge of the workspace
// with a dark header (centred title and fold button), a notebook of pages
// and, for the Loads and Geometry panels, a resize grip along its left edge.
// The fold narrows the panel to a 42-pixel rail and opens it again at its
// open width, in one geometry step whose completion runs from the idle
// queue; while that completion is pending further folds and drags are
// refused, and a folded panel cannot be resized.
//
//     DockedPanel::Config c{.name = "load_panel", .title = "Loads", .open_width = 400, .tabs_pad = 6};
//     auto panel = std::make_shared<DockedPanel>(app, frames.main, frames.sidebar, c);
//     tk::Widget library = panel->add_page("library", "Library");
//     panel->set_accordion(true);    // the rail
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "platform/tk/bridge.hpp"

namespace style::style {

class DockedPanel {
public:
    struct Config {
        std::string name;   // widget name of the panel frame in `main`
        std::string title;  // header text
        int open_width = 400;
        int tabs_pad = 6;   // the notebook's padding on every side
        bool grip = true;   // a resize grip on the left edge
    };
    static constexpr int RAIL_WIDTH = 42;
    static constexpr std::string_view OPEN_BG = "#edf3fa";
    static constexpr std::string_view FOLDED_BG = "#111c2d";
    static constexpr std::string_view GRIP_REST = "#cbd5e1";
    static constexpr std::string_view GRIP_HOVER = "#60a5fa";
    static constexpr std::string_view GRIP_DRAG = "#2563eb";

    // Builds the frame (not packed), header, notebook and grip in `main`.
    DockedPanel(app::QuorvaneApp& app, const platform::tk::Widget& main, const platform::tk::Widget& sidebar,
                Config config);
    DockedPanel(const DockedPanel&) = delete;
    DockedPanel& operator=(const DockedPanel&) = delete;

    // A page of the notebook: a frame in the panel's face colour.
    platform::tk::Widget add_page(const std::string& name, const std::string& text);

    // Folds (true) or opens (false) the panel; none applies the recorded
    // state again.  Ignored while a change is pending.
    void set_accordion(std::optional<bool> collapsed);
    // The grip: press at screen x, motion to screen x, release.  Each
    // answers whether it acted (a folded or changing panel refuses).
    bool begin_resize(int x_root);
    bool resize(int x_root);
    void finish_resize();
    // Sets the open width within the room beside the drafting sidebar and
    // answers the width applied.
    int set_width(int requested);

    // Packed at the right of `main` unless it is packed already.
    void dock();
    void undock();
    bool docked() const;

    const platform::tk::Widget& frame() const { return frame_; }
    const platform::tk::Widget& tabs() const { return tabs_; }
    const platform::tk::Widget& title() const { return title_; }
    const platform::tk::Widget& toggle() const { return toggle_; }
    const std::optional<platform::tk::Widget>& grip() const { return grip_; }
    int open_width() const { return open_width_; }
    bool collapsed() const { return collapsed_; }
    bool animating() const { return animating_; }

private:
    int current_width() const;
    void change_width(int start, int end, std::function<void()> complete);

    app::QuorvaneApp& app_;
    platform::tk::Interp& tk_;
    Config config_;
    platform::tk::Widget main_, sidebar_, frame_, header_, title_, toggle_, tabs_;
    std::optional<platform::tk::Widget> grip_;
    int open_width_;
    bool collapsed_ = false;
    bool animating_ = false;
    int start_x_ = 0;
    int start_width_;
    platform::tk::Command toggle_command_;
    std::vector<platform::tk::Binding> bindings_;
    platform::tk::Timer completion_;
};

}  // namespace style::style
