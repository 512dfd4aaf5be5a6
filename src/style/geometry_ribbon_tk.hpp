// The Geometry ribbon page: Structure Type (the declared type and what the
// classifier reads the drawing as), a hidden Tools group, Select, Draw new
// (with the truss-member menu), Supports and Predefined, left to right.
// The chrome calls `populate` once, from the main window's constructor,
// before the drawing store and the workspace exist: the page touches
// neither while it is built.  Commands call the main window's operations or
// its hook slots; an empty slot writes "Not implemented".
//
//     hooks.chrome.populate_geometry = style::geometry::populate;
//
// Also here: the built-in icon photos (cached per "name:size"), the
// ribbon's black hover tooltips and the polling helper.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <array>
#include <utility>

#include "app/app.hpp"
#include "platform/tk/bridge.hpp"
#include "style/style_tk.hpp"

namespace style::geometry {

// Builds the page in `parent`.  A Helpers table without a group maker
// throws core::KeyError("group") before anything is built; other failures
// reach the chrome, leaving the groups made before.
void populate(app::QuorvaneApp& app, const platform::tk::Widget& parent, const ::style::style::Helpers& helpers);

// The built-in icon `name` (geometry_icons.hpp) at `size` as a photo: one
// photo per "name:size" while Tk still knows it (checked with "image
// width"); nullptr for an unknown name, the cache unchanged.
std::shared_ptr<platform::tk::Photo> builtin_icon(platform::tk::Interp& tk, std::string_view name, int size = 24);
std::size_t builtin_icon_cache_size();

// A hover tooltip: <Enter> shows a borderless window 10 px in from the
// widget's left edge and 2 px below it (black "#111", white text), once;
// <Leave> destroys it.  Lives as long as the widget.
void tooltip(platform::tk::Interp& tk, const platform::tk::Widget& widget, std::string text);

// Calls fn now and again `ms` after each run until it answers false (an
// empty answer goes on) or the root window is gone; the pending run is
// held in `slot` (the caller keeps it alive).
void legacy_poll(app::QuorvaneApp& app, std::function<std::optional<bool>()> fn, platform::tk::Timer& slot,
                 int ms = 1500);

// The labels of the Structure Type selector and the codes they store.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> STRUCTURE_TYPE_CODES = {{
    {"Auto (detect)", "auto"},
    {"Beam", "beam"},
    {"Frame", "frame"},
    {"Truss", "truss"},
}};
// The label of a stored code; any other code reads "Auto (detect)".
std::string_view structure_type_label(std::string_view code);
inline constexpr int STRUCTURE_TYPE_FALLBACK_MS = 10000;

// What tests and other pages read of the built page.
struct GeometryRibbonView {
    platform::tk::Widget structure_type_box;  // the read-only combobox
    platform::tk::Var* structure_type_var = nullptr;
    platform::tk::Var* detected_var = nullptr;  // "Reads as a beam", ...
    platform::tk::Widget tools_group;           // built, never packed
    platform::tk::Widget truss_role_button, truss_role_menu;
    platform::tk::Widget change_support_button, link_cable_button;
    platform::tk::Widget predefined_beam, predefined_truss, predefined_frame, predefined_cable;
    platform::tk::Widget truss_bridge_menu, truss_roof_menu;
    // Runs the Structure Type refresh now (false once the selector is gone).
    std::function<bool()> refresh_detected;
};
// None before the page is built.
std::optional<GeometryRibbonView> geometry_ribbon_view(app::QuorvaneApp& app);

}  // namespace style::geometry
