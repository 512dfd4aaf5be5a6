// Default member properties: gives a default material and cross-section to
// every member of the drawing whose assignment is incomplete, for the main
// window's offer of analysis-ready defaults.
//
//     auto r = app::apply_default_properties(app.dg.get(), "beam", "steel");
//     // r.member_ids {1, 2}, r.material "ASTM A992", r.sections {"Default Steel W300x200"}
//
// A truss always receives steel: double angles on its chords, single angles
// on its web and side members.  A member is a chord by its role in the
// drawing ("top", "bottom", "chord", ...) or, without a web role, when it
// lies along a non-vertical edge of the convex hull of all member ends.
//
// Existing materials and sections are reused: a material of the wanted kind
// (for steel one named "A992" first, for concrete one with f'c first) and a
// section of the default's name.  Only usable ones are reused (a material
// with E > 0; a section with A > 0 and Ixx > 0 whose linked material, if
// any, is usable): an unusable default left in the store gets a fresh,
// numbered default beside it, so the result never reports defaults that
// leave the member unusable.
//
// Reads the drawing store, reads and writes the property stores (logic);
// Tk-free, UI thread only.  Applying defaults pushes no undo entry.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace draw {
class DrawingStore;
}

namespace app {

struct DefaultAssignmentResult {
    std::vector<std::int64_t> member_ids;  // ascending; empty when nothing was assigned
    std::string material;                  // name of the material assigned, "" when none
    std::vector<std::string> sections;     // names of the sections assigned, in order
    bool operator==(const DefaultAssignmentResult&) const = default;
};

inline constexpr const char* BAD_MATERIAL_KIND = "material_kind must be 'steel' or 'concrete'";

// `state` null or without members: the empty result.  `structure_type`
// "truss" in any case selects the truss defaults (`material_kind` is then
// ignored); otherwise `material_kind` "steel" (also when absent or "") or
// "concrete" in any case, else core::ValueError(BAD_MATERIAL_KIND) before
// anything is read or changed.  `member_ids` absent or empty: every member.
DefaultAssignmentResult apply_default_properties(const draw::DrawingStore* state,
                                                 const std::optional<std::string>& structure_type,
                                                 const std::optional<std::string>& material_kind = "steel",
                                                 const std::optional<std::vector<std::int64_t>>& member_ids = {});

// The status text after an assignment: "Default properties assigned to N
// member(s): <sections>. Review them in Specifications before design.".
std::string default_assignment_status(const DefaultAssignmentResult& result);

namespace detail {
// The ids of the members lying along a non-vertical edge of the convex hull
// of all member ends (drawing coordinates as stored).
std::set<std::int64_t> inferred_chord_ids(const draw::DrawingStore* state);
}  // namespace detail

}  // namespace app
