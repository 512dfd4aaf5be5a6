// The main window's support and end-release commands: arming the Support
// tool with a kind, the pop-up picker of the five kinds, the "Change
// Support" dialog of one existing support, and the moment releases at the
// ends of one beam or frame member (one undo entry each).
//
//     app::Hooks hooks = app::standard_hooks();
//     draw::install_support_command_hooks(hooks);   // fills tools.change_selected_support
//     ...
//     draw::change_selected_support(window, 4);     // the dialog of joint 4's support
//     draw::set_member_end_releases(window, 2, true, false);  // pins the start of M2
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "draw/store.hpp"

namespace ui_tk {
class TechnicalDialog;
}

namespace draw {

// Fills hooks.tools.change_selected_support, hooks.tools.change_support_as and
// hooks.side_panels.set_member_end_releases.
void install_support_command_hooks(app::Hooks& hooks);

// ---- supports ----

// The kinds in the order the picker and the dialog offer them.
inline constexpr std::string_view SUPPORT_KINDS[] = {"Fixed", "Hinge", "Roller", "Link", "Cable"};
// The line the Change Support dialog shows under its form for a kind;
// empty for a kind it does not know.
std::string support_description(std::string_view kind);

// Arms the Support tool (made active by the caller) with `type` and
// `angle_deg`: the kind placed next, the "SUPPORT_<TYPE>" button
// highlighted, the mode label "SUPPORT <type>".
void arm_support_type(app::QuorvaneApp& app, const std::string& type, double angle_deg = 90.0);

// The pop-up menu of the five kinds, rebuilt on each call (the previous one
// and its commands are destroyed); posted at the screen point, else at the
// pointer.  Answers the menu.
platform::tk::Widget open_support_picker(app::QuorvaneApp& app, std::optional<std::pair<int, int>> screen = {});
// The picker's choice: the Support tool active, armed with `kind`, and the
// status "<kind> support selected — click a node to place it.".
void choose_support_kind(app::QuorvaneApp& app, const std::string& kind, double angle_deg = 90.0);

// The "Change Support — <joint>" dialog of the joint's support (the joint
// named as drawn); without an id the one selected support.  The support
// type starts at `preset_kind` when that is a support kind (the Support
// tool's armed kind), else at the support's own.  Answers the dialog, or
// none when an information box told why there is nothing to edit.
ui_tk::TechnicalDialog* change_selected_support(app::QuorvaneApp& app, std::optional<Id> node_id = std::nullopt,
                                                const std::optional<std::string>& preset_kind = std::nullopt);

// ---- member end releases ----

// Sets (or, both false, clears) the moment releases of a beam or frame
// member; false with the reason on the status line when refused (not a
// whole number, no such member, a truss member).  One undo entry "Set
// member-end release" that puts the whole release map back.
bool set_member_end_releases(app::QuorvaneApp& app, std::string_view member_id, bool release_i, bool release_j);
bool set_member_end_releases(app::QuorvaneApp& app, Id member_id, bool release_i, bool release_j);
// Whether the drawing holds any release.
bool has_member_end_releases(const app::QuorvaneApp& app);

}  // namespace draw
