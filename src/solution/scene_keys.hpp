// The key names of figure scenes, shared by the scene builders
// (solution/scenes), the figure renderer and the result tabs.
//
// A figure scene is a core::Value map; every key and fixed text value that a
// reader looks up is spelled here once:
//
//   const core::Value* d = scene.find(scene_keys::DIAGRAM);
//   for (const core::Value& n : scene.get(scene_keys::NODES).as_list())
//       draw_joint(n.get(scene_keys::KEY).as_text(), n.get(scene_keys::X).as_number(), …);
//
// The element keys by which equations and figures point at the elements of
// a scene are made by the functions at the end.
#pragma once

#include <string>
#include <string_view>

#include "core/numtext.hpp"

namespace solution::scene_keys {

// --- top-level entries of a structure scene, in their order -----------------
inline constexpr char NODES[] = "nodes";
inline constexpr char MEMBERS[] = "members";
inline constexpr char SUPPORTS[] = "supports";
inline constexpr char LOADS[] = "loads";
inline constexpr char REACTIONS[] = "reactions";
inline constexpr char DIMENSIONS[] = "dimensions";
inline constexpr char HIGHLIGHTS[] = "highlights";

// --- further top-level entries that sections add through `extra` ------------
inline constexpr char DIAGRAM[] = "diagram";    // diagram record (diagram_scene)
inline constexpr char DEFORMED[] = "deformed";  // deformed-shape record (deformed_scene)
inline constexpr char JOINT[] = "joint";        // joint free body of the method of joints
// Its forces; when present (even empty) the figure is that joint's free body.
inline constexpr char JOINT_FORCES[] = "forces";
inline constexpr char TRUSS_CUT[] = "truss_cut";        // section of the method of sections
inline constexpr char AXIAL[] = "axial";                // member key -> axial force (kN)
inline constexpr char CUTS[] = "cuts";                  // section cuts marked on a beam
// bool in a cut record, false when absent: the axial force N at the cut is
// solved for too, and drawn with V and M.
inline constexpr char CUT_AXIAL[] = "axial";
// List of {key, from: [x, y], to: [x, y], text}: the lever arms of a moment
// equation, each from the moment point to the foot of the perpendicular on
// its force's line of action, labelled as the equation prints it; `key` is
// the arm's highlight key.
inline constexpr char ARMS[] = "arms";
inline constexpr char AXIAL_LABELS[] = "axial_labels";  // bool, true when absent
inline constexpr char AXIAL_SHOW_LOADS[] = "axial_show_loads";  // bool, false when absent
// A member-force figure of a long truss drawn in parts on following
// figures: [k, n], this figure the k-th (from 0) of n; absent: the whole.
inline constexpr char DRAWN_PART[] = "drawn_part";
// bool, false when absent: the figure is a free body, its supports replaced
// by their reactions (drawn as a faint outline only).
inline constexpr char FREE_BODY[] = "free_body";
// List of {node, text}: a value that acts at a joint (a cable's largest
// tension at its support), written beside the joint.
inline constexpr char JOINT_NOTES[] = "joint_notes";
// List of [[x0, y0], [x1, y1]]: the parts of the structure round a figure
// that shows only a part of it (a member of a large frame and the members
// near it), cut at the figure's window and drawn as light lines.
inline constexpr char SURROUNDINGS[] = "surroundings";
// [[[x, y], [dx, dy]], …]: short light lines from a joint along (dx, dy), of
// members a figure drawn in parts draws in another part (a part's view
// does not take them in).
inline constexpr char STUBS[] = "stubs";
// The printed forces of AXIAL: member key -> text in the display units
// ("8.84 (C)"), and their unit ("kip"); a member without a text is printed
// from its AXIAL value.
inline constexpr char AXIAL_TEXTS[] = "axial_texts";
inline constexpr char AXIAL_UNIT[] = "axial_unit";
// Member styles of a figure whose member records are shared with other
// figures: {others: style, members: {member key: style}}.  A member listed
// under `members` is drawn in that style, any other in `others`; the style
// in a member's own record counts only where there is no such entry.
inline constexpr char STYLES[] = "styles";
inline constexpr char OTHERS[] = "others";

// --- joint free body (under JOINT) ------------------------------------------
// {node: letter, members: [{member: name, angle_deg, known, value}],
//  forces: [{vec: [ux, uy], text, kind: "load" | "reaction"}]}
// `angle_deg` points from the joint toward the member's far end; `known` is
// the member's force as the method record had it before the joint (null for
// the joint's unknowns) and `value` the force known to the figure (null when
// none), `text` that force as printed ("8.84 kip (C)", absent with `value`);
// `vec` is the unit direction in which a force acts on the joint.
inline constexpr char KNOWN[] = "known";
inline constexpr char VEC[] = "vec";
inline constexpr char KIND_LOAD[] = "load";
inline constexpr char KIND_REACTION[] = "reaction";

// --- section cut of the method of sections (under TRUSS_CUT) ----------------
// {members: [cut member names], side: [kept joint letters]}
inline constexpr char SIDE[] = "side";

// --- joint, member and support records --------------------------------------
inline constexpr char KEY[] = "key";  // element key (joint letter, member name, load/reaction key)
inline constexpr char ID[] = "id";
inline constexpr char X[] = "x";
inline constexpr char Y[] = "y";
inline constexpr char I[] = "i";  // letter of the joint at end i
inline constexpr char J[] = "j";  // letter of the joint at end j
inline constexpr char RELEASE_I[] = "release_i";
inline constexpr char RELEASE_J[] = "release_j";
inline constexpr char STYLE[] = "style";
inline constexpr char NODE[] = "node";  // joint letter of a support, load or reaction
inline constexpr char KIND[] = "kind";
inline constexpr char ANGLE_DEG[] = "angle_deg";
inline constexpr char RELEASED[] = "released";

// Member styles.
inline constexpr char STYLE_NORMAL[] = "normal";
inline constexpr char STYLE_FADED[] = "faded";
inline constexpr char STYLE_HIGHLIGHT[] = "highlight";
inline constexpr char STYLE_CUT[] = "cut";

// --- load and reaction entries ----------------------------------------------
inline constexpr char TYPE[] = "type";
inline constexpr char MEMBER[] = "member";
inline constexpr char DX[] = "dx";
inline constexpr char DY[] = "dy";
inline constexpr char P[] = "p";
inline constexpr char A[] = "a";
inline constexpr char B[] = "b";
inline constexpr char W1[] = "w1";
inline constexpr char W2[] = "w2";
inline constexpr char LABEL[] = "label";
inline constexpr char CASE[] = "case";
inline constexpr char DASHED[] = "dashed";
inline constexpr char STACK[] = "stack";
// A load that is an unknown action (a redundant drawn on the force method's
// primary structure): bool, false when absent.
inline constexpr char UNKNOWN[] = "unknown";
inline constexpr char VALUE[] = "value";

// Entry types: loads "point", "moment", "linear", "parabolic"; reactions
// "force" and "moment".
inline constexpr char TYPE_POINT[] = "point";
inline constexpr char TYPE_MOMENT[] = "moment";
inline constexpr char TYPE_FORCE[] = "force";

// --- dimension records ------------------------------------------------------
inline constexpr char AXIS[] = "axis";  // "x" or "y", or "sag": a cable's sag at X below the chord from I to J
inline constexpr char SAG[] = "sag";
inline constexpr char FROM[] = "from";
inline constexpr char TO[] = "to";

// --- diagram record ---------------------------------------------------------
inline constexpr char QUANTITY[] = "quantity";  // "N", "V" or "M"
inline constexpr char UNIT[] = "unit";
// MEMBERS again for its member entries: MEMBER, I, J, POINTS, LABELS.
// Diagram member: [[x, value], …]; deformed record: joint letter -> [x, y].
inline constexpr char POINTS[] = "points";
inline constexpr char LABELS[] = "labels";  // [{x, value, text}, …]
inline constexpr char TEXT[] = "text";
// The largest ordinate of the whole diagram, where the record is of a part
// of a figure drawn in parts: every part draws its ordinates to that one
// scale.
inline constexpr char PEAK[] = "peak";
// And where its bands face each other across gaps, on such a part: a list
// of [gap, reach] (the gap in model units, the two ordinates facing across
// it in the quantity's), which limit that scale alike in every part.
inline constexpr char FACING[] = "facing";
// The largest intensity of the whole figure's distributed loads, on a part
// of a figure drawn in parts: every part draws its loads to that one scale.
inline constexpr char LOAD_PEAK[] = "load_peak";
// A part of a figure drawn in parts: the least width (in the model's
// length unit) its view fits, that of its widest part, so that every part
// is drawn at one length scale.
inline constexpr char VIEW_WIDTH[] = "view_width";

// --- deformed-shape record --------------------------------------------------
inline constexpr char SCALE[] = "scale";
inline constexpr char CURVES[] = "curves";          // member name -> [[x, y], …]
inline constexpr char BASE[] = "base";              // member name -> [[x, y], …] undeformed
inline constexpr char EXTENT[] = "extent";          // [[x, y], …] the view must contain (frames)
inline constexpr char SHOW_SCALE[] = "show_scale";  // bool, true when absent
// joint letter -> [x, y]: where a joint is drawn and named when the shape
// drawn is not where the joint stands (a deflected joint on the deformed
// shape, a cable's joints on its loaded shape)
inline constexpr char JOINTS_AT[] = "joints_at";
// joint letter -> [x, y]: where each joint of joints_at stands undeformed,
// from which an animation frame moves it (absent where joints_at is a shape
// of its own, as a cable's loaded shape)
inline constexpr char JOINTS_BASE[] = "joints_base";

// --- joint free-body record (JOINT): NODE, MEMBERS {MEMBER, ANGLE_DEG, VALUE},
// JOINT_FORCES {VEC ([x, y] in engineering axes), KIND, TEXT}; see above -----

// --- element keys -----------------------------------------------------------
// A joint's key is its letter and a member's its name; the others:

// "load:n<id>" for a joint load (force and couple alike).
inline std::string nodal_load_key(int load_id) {
    return "load:n" + core::num::integer(load_id);
}
// "load:m<id>" for a member load or its resultant.
inline std::string member_load_key(int load_id) {
    return "load:m" + core::num::integer(load_id);
}
// "reaction:<letter>:<axis>", axis "x", "y", "n" or "m".
inline std::string reaction_key(std::string_view letter, std::string_view axis) {
    return "reaction:" + std::string(letter) + ":" + std::string(axis);
}
// "point:<name>" for the centre of a moment equation.
inline std::string point_key(std::string_view centre) {
    return "point:" + std::string(centre);
}
// "arm:<centre>:<force key>" for a lever arm of a moment equation.
inline std::string arm_key(std::string_view centre, std::string_view force_key) {
    return "arm:" + std::string(centre) + ":" + std::string(force_key);
}

}  // namespace solution::scene_keys
