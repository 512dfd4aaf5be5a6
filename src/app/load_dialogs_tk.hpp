// The load dialogs of the main window: the Create Load form with its type
// switching, and the three prompts that ask where a load placed on a member
// acts (point position, moment position, loaded span).  The prompts block
// the caller in a nested event loop until their window is gone; a click or
// Esc meanwhile does no harm, and the caller checks the armed load again.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logic/records.hpp"
#include "platform/tk/bridge.hpp"

namespace app {

class QuorvaneApp;

// The Create Load form's note for a distributed load, shown before the load
// is placed, and its note in the US display.
inline constexpr std::string_view DISTRIBUTED_PLACEMENT_NOTE =
    "A click on a member lays a distributed load at right angles to that member, on the side this direction "
    "points to, so on a rafter or a column it does not act in this direction. On selected members keeps this "
    "direction.";
inline constexpr std::string_view SI_ENTRY_NOTE =
    "Enter loads in SI units (kN, kN/m, kN\u00b7m) as labelled; results are shown in US customary units.";

// The Create Load form.  `initial_type`: "point", "udl", "triangle",
// "trapezoid", "parabola", "moment" or "lateral" (anything else: Point).
// `preset` keys: "type", "category", "magnitude", "magnitude_2",
// "zero_intensity_at".
void open_load_creator(QuorvaneApp& app, const std::string& initial_type = "point",
                       const std::map<std::string, std::string>& preset = {});

// The distance of a point load from the member start for a location
// choice ("support_a", "midspan", "support_b", "custom"); core::ValueError
// "member has zero length" or "enter a distance from 0 to <L> m".
double resolve_member_point_location(std::string_view choice, double length, std::string_view custom = "");

// The prompts: they fill the load's position and answer false when
// cancelled.  `length` none: the length of the member row.
bool configure_member_point_location(QuorvaneApp& app, std::int64_t member_id, logic::Load& load,
                                     std::optional<double> length = std::nullopt);
// The one question of a point load placed on several members at once:
// where it acts on each of them.  `choice` is a location choice as above,
// `custom` the distance typed, which the prompt has checked against the
// shortest of the members.  None when cancelled.
struct PointLocationAnswer {
    std::string choice, custom;
};
std::optional<PointLocationAnswer> ask_point_location_for_members(QuorvaneApp& app,
                                                                  const std::vector<std::int64_t>& member_ids);
bool configure_member_moment_location(QuorvaneApp& app, std::int64_t member_id, logic::Load& load,
                                      std::optional<double> length = std::nullopt);
bool configure_member_load_span(QuorvaneApp& app, std::int64_t member_id, logic::Load& load,
                                std::optional<double> length = std::nullopt);

// The load items window (not modal): every library definition with its
// targets; "Add Load" opens the Create Load form, "Delete Selected" deletes
// the selected definitions with their placements, "Apply Selected to
// Canvas" arms the first selected one for canvas clicks.  Answers the
// window.
platform::tk::Widget open_load_items(QuorvaneApp& app);

// The quick-add form's definition: type "point", "udl" or "moment", "Apply
// to" "node" or "member", the target id (a whole number, blanks around it
// allowed) and the magnitude (a finite number).  A "udl" always loads a
// member; a moment keeps its sign and no direction.  None when the id or
// the magnitude does not read, or the magnitude passes what any structure
// carries (logic::load_magnitude_refusal).
std::optional<logic::Load> quick_add_load_record(const std::string& type, const std::string& scope,
                                                 const std::string& target, const std::string& magnitude,
                                                 const std::string& direction);

// The load items window's quick-add form (modal on `items_window`): Type,
// Apply to, Node / member ID, Magnitude, Direction and "Add Load", which
// stores the definition, closes the form, calls `refresh` and redraws.  No
// control of the load items window opens it; answers the form.
platform::tk::Widget open_quick_add_load(QuorvaneApp& app, const platform::tk::Widget& items_window,
                                         std::function<void()> refresh);

}  // namespace app
