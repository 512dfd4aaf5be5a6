// Figure scenes of the worked solution: plain nested records (core::Value
// maps and lists) that say what a figure shows — joints, members, supports,
// loads with their stacking levels, reaction arrows, dimension chains, force
// diagrams and the deformed shape.  The figure renderer draws them; the
// result tabs cut them into one-member views and animation frames.
//
//   core::Value s = structure_scene(model, labels, lbl, {.reactions = std::string("assumed")});
//   s.get(scene_keys::NODES)      // [{key 'A', id 1, x 0.0, y 0.0}, …]
//
//   SceneOptions o{.loads = false, .dims = false};
//   o.extra.insert_or_assign(scene_keys::DIAGRAM,
//                            diagram_scene(model, labels, result.fields, "M",
//                            unit_text("moment")));
//
// Every key name lives in solution/scene_keys.hpp; key orders are fixed and
// part of the format (readers may rely on them).  Numbers are in internal
// units (kN, kN·m, kN/m, m) and model coordinates (+Y up); only the label
// texts are in the display unit system active when the scene is built.
// Pairs (x, y) or (x, value) are lists of two reals.  "Absent" and
// "present but empty" are distinct: a reader tests for a key's presence.
//
// The figures of one document draw one structure many times over; they
// take its records from one `StructureParts`, which builds each record
// once and shares it, immutable, with every figure scene it makes:
//
//   StructureParts parts;
//   schema::FigureScene a = parts.scene(model, labels, lbl, {.dims = false});
//   a.entry(scene_keys::NODES) == parts.scene(model, labels, lbl).entry(scene_keys::NODES)
//
// Every other builder is pure: it keeps no state, changes none of its
// arguments (but `detail::assign_stack_levels`, which fills in its list)
// and may run on any thread.  Errors of the model, the labels or the fields
// pass unchanged.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/value.hpp"
#include "model/structure.hpp"
#include "solution/equations.hpp"
#include "solution/labels.hpp"
#include "solution/scene_keys.hpp"
#include "solution/schema.hpp"
#include "solver/result.hpp"

namespace solution::scenes {

// How the reactions are drawn: the text "none" (no arrows but for a
// support's moment that no symbol draws, by its name alone), the text
// "assumed" (every component in its positive direction, labelled with its
// symbol only), or the solved reaction list (each arrow the way the reaction
// acts, labelled with its magnitude).  Any other text is a core::ValueError.
using ReactionsOption = std::variant<std::string, solver::result::Reactions>;

// The key of the reaction entry of `component` ("Rx", "Ry", "Rn", "Mz") at
// joint `node`: scene_keys::reaction_key with axis "x", "y", "n" or "m".
std::string reaction_entry_key(const labels::Labels& labels, int node, std::string_view component);

// The sentence that states the solved reactions a figure draws with their
// values, in the figure's own texts: "The reactions drawn: Ay = 7.50 kN and
// By = 7.50 kN." ("The reaction drawn: …" for one).  `reactions` is a
// scene's reaction list; a zero reaction (drawn without an arrow) and one
// drawn by name alone are left out; empty when none is left.
std::string reactions_drawn_text(const core::Value& reactions);

// The options of a structure scene; each field not set keeps its default.
struct SceneOptions {
    bool loads = true;  // the applied loads
    ReactionsOption reactions = std::string("none");
    bool resultants = false;                // distributed loads by their resultants
    bool dims = true;                       // dimension lines
    std::map<int, std::string> styles{};    // member id -> style; others `other_style`
    std::string other_style = scene_keys::STYLE_NORMAL;  // members not in `styles`
    std::vector<std::string> highlights{};  // element keys drawn emphasised
    // The solved reactions drawn with their values ("Ay = 7.50 kN"), by their
    // entry keys (reaction_entry_key); the others are drawn by name alone
    // ("Ay"), each still the way it acts.  Unset: every one with its value.
    std::optional<std::set<std::string>> reaction_values{};
    // The reactions not drawn at all, by their entry keys (a zero reaction
    // on a section's kept segment, which acts on it not at all).
    std::set<std::string> reactions_left_out{};
    // Further top-level entries, set last in their order: a key already in
    // the scene keeps its place and takes the new value ({"loads": []}
    // empties the loads), a new key is appended.
    core::Value::Map extra{};
};

// The scene of the whole structure: exactly the entries nodes, members,
// supports, loads, reactions, dimensions, highlights in this order, then
// the entries of `options.extra`.
//   nodes:    {key, id, x, y} per joint that a member uses, in model order
//   members:  {key, id, i, j, release_i, release_j, style} per member (a
//             truss bar's end released too where it meets a member that
//             is no bar)
//   supports: {node, kind, angle_deg, released (sorted)} per support at a
//             used joint, drawn as what its released components leave of
//             it (a fixed support without Mz as a pin, one holding only Ry
//             or Rx as a roller at 90° or 0°, one holding nothing left out;
//             the figure draws one keeping its moment and one translation
//             as a slide, one keeping its moment alone as nothing)
core::Value structure_scene(const model::structure::StructuralModel& model,
                            const labels::Labels& labels, const equations::LoadLabels& lbl,
                            const SceneOptions& options = {});

// The structure scenes of one model for the figures of one document.  Each
// record of the structure (joints, members, supports, loads with or
// without resultants, assumed or solved reactions, dimensions) is built on
// first use and then shared, immutable, by every scene made here; a scene
// adds only its own highlights, member styles and `extra` entries, so a
// document's figures cost the structure once plus what each one adds.
// Every call must pass the same model, labels and load labels (they are
// read, never kept); the display unit system must not change in between.
// Not for use from two threads at once; the scenes it returns may be read
// from any thread.
class StructureParts {
public:
    // The scene structure_scene(model, labels, lbl, options) would give,
    // entries in the same order and with the same values but for member
    // styles: the member records keep style "normal" and, when `options`
    // restyle any member, the entry `styles` {others, members: {member key:
    // style}} follows the highlights (scene_keys::STYLES).  Member ids of
    // `options.styles` that the model lacks are left out.
    schema::FigureScene scene(const model::structure::StructuralModel& model,
                              const labels::Labels& labels, const equations::LoadLabels& lbl,
                              SceneOptions options = {});

private:
    using Entry = schema::FigureScene::Entry;
    Entry empty_, nodes_, members_, supports_, dims_, assumed_, unsymbolled_;
    Entry loads_[2];  // drawn as given, by resultants
    std::vector<std::pair<solver::result::Reactions, Entry>> solved_;
    std::map<int, std::string> names_;  // member id -> key, filled with members_
};

// Dimension chains: {axis, from, to, label} between the neighbouring
// distinct x levels of the used joints, then between their y levels (levels
// rounded to 9 decimals; label = qt(to − from, "length")).  `labels` is not
// used; it keeps the builders' common signature.
core::Value dimensions(const model::structure::StructuralModel& model,
                       const labels::Labels& labels);

// The load entries of the model, joint loads first, each with its label
// text and, but for couples, its stacking level.  A load that `lbl` names
// is labelled by that symbol as the worked solution's text writes it, then
// " = " and its value ("P1 = 10.00 kN", "M1 = 20.00 kN·m", "w1 = 5.00
// kN/m", "w2 = 0 → 6.00 kN/m", "W1 = 30.00 kN" for a resultant), so
// that every figure of a document calls a load what its text does; one
// that `lbl` lacks shows its value alone (a joint force "P = …").  Entry
// keys in order:
//   joint force     key type node dx dy p label case stack
//   joint couple    key type node p label
//   member point    key case member i j dx dy type a p label stack
//   member couple   key case member i j dx dy type a p label
//   resultant       key case member i j dx dy type a p dashed label stack
//   distributed     key case member i j dx dy type a b w1 w2 label stack
// With `resultants_only` every distributed load is shown by its resultant.
// A member load on a member the model lacks is a core::KeyError.
core::Value loads_scene(const model::structure::StructuralModel& model,
                        const labels::Labels& labels, const equations::LoadLabels& lbl,
                        bool resultants_only = false);

// The load entries of a force-method unit case (the primary structure
// carrying a unit value of one redundant, its only loads) named for the
// redundant `name` ("X₁"): with `unknown`, as the unknown action drawn on
// the primary structure, each labelled `name` alone, marked `unknown` true
// and keyed "redundant:<name>:<load key>"; else as the unit action, each
// labelled `name` + " = " + its magnitude ("X₁ = 1.00 kN").  Stacking
// levels are those of the case alone.
core::Value redundant_loads(const model::structure::StructuralModel& the_case,
                            const labels::Labels& labels, const std::string& name, bool unknown);

// The reaction arrows of every support at a used joint, in support and
// component order: {key, node, type "force", dx, dy, value, label} or
// {key, node, type "moment", value, label}.  Without `reactions` (or with an
// empty list) every arrow is assumed: positive direction, value null, label
// the symbol only.  With a list, a component found there points the way it
// acts (any negative value reverses it) and its label adds " = " and the
// magnitude; a missing component stays assumed; a later record wins.
core::Value reactions_scene(
    const model::structure::StructuralModel& model, const labels::Labels& labels,
    const std::optional<solver::result::Reactions>& reactions = std::nullopt);

// The diagram record of one quantity ("N", "V" or "M"):
//   {quantity, unit, members: [{member, i, j, points, labels: [{x, value, text}]}]}
// for every member that has fields, in model order.  `points` are the
// field's samples(60); labels stand at both sides of every break (and, for
// "M", at the interior peaks), duplicates removed.  A label's value that is
// rounding residue beside the field about its member (residue::FieldSizes:
// the moment at a hinge or a pinned end) is 0, and so is its text.  Values
// stay in internal units; the label texts are in the active display
// system.  `kind_unit` is stored as it is.  Another quantity is a core::KeyError at the first member
// with fields.
core::Value diagram_scene(const model::structure::StructuralModel& model,
                          const labels::Labels& labels, const solver::result::FieldsMap& fields,
                          std::string_view quantity, std::string_view kind_unit);

// The values a diagram of diagram_scene marks, member by member, each at its
// place (a member's end joint, or its distance from the start joint), in the
// texts the figure draws: "The diagram marks these values (kN·m): AB: 0.00
// at A, 26.22 at 2.50 m from A, -12.00 at B; BC: ...".  Empty without marks.
// A diagram marking more than DIAGRAM_VALUES_MAX_MEMBERS members would make
// that list run for pages: given `end_tables_step`, the number of the step
// whose tables hold every member's end values, the text sends the reader
// there for the ends and lists only what the diagram marks inside the
// members ("The diagram marks each member's end values as the tables of
// Step 6 give them, and these values inside the members (kN·m): AB: 26.22
// at 2.50 m from A; ..."); without it, empty.
inline constexpr std::size_t DIAGRAM_VALUES_MAX_MEMBERS = 40;
std::string diagram_values_text(const core::Value& diagram, std::optional<int> end_tables_step = std::nullopt);

// One variant of a diagram scene per diagram member entry whose member is in
// the scene: a copy cut down to that member, its end joints and what stands
// on them, without dimension lines, with the diagram of that member only.
// The scene itself is left unchanged.
std::vector<std::pair<std::string, core::Value>> isolated_diagram_scenes(const core::Value& scene);

// The deformed-shape record {scale, points, curves, base, joints_at,
// joints_base}: every member with a bending field as 25 stations from end i
// to end j, every other member (which stays straight) as its two ends,
// undeformed (`base`) and displaced at the magnification `scale` (1, 2 or 5 times a
// power of ten, so that the largest displacement component is drawn at
// 3.2–8 % of the structure size; a bent member whose field misses its
// joints' displacements moved by a straight line between the misses at its
// ends, so that the members meet at their joints), and every displaced
// joint (`points`); every joint of a member where the figure draws and
// names it, displaced at that magnification (`joints_at`), and where it
// stands (`joints_base`).
// Without any displacement the record is {scale 0.0, points {}, curves {}}.
core::Value deformed_scene(const model::structure::StructuralModel& model,
                           const labels::Labels& labels,
                           const solver::result::AnalysisResult& result);

// The animation frame of a deformed-shape record at the fraction `t` of its
// magnification (0 undeformed, 1 full; not clamped): `curves` interpolated
// between `base` and the full curves, `joints_at` (where the record has
// `joints_base`) between `joints_base` and the full joints, and `extent`
// holding every full and base point, the same for every t.  Other keys are
// copied.
core::Value deformed_frame(const core::Value& deformed, double t);

// A TeX-style load symbol as figure text: "_{", "{", "}" and "_" removed in
// this order ("P_{1}" -> "P1").
std::string plain_sym(std::string_view sym);

namespace detail {

// Adds `stack` levels to the load entries (all but couples): entries on one
// joint, or on one member over overlapping spans (point loads ±4 % of the
// member length), pushing the same way (direction rounded to 6 decimals),
// take the smallest level not used by an earlier such entry.
void assign_stack_levels(const model::structure::StructuralModel& model,
                         const labels::Labels& labels, core::Value& loads);

// The drawing magnification for the raw factor 0.08·size/umax: the largest
// of 1, 2 or 5 times the power of ten at or below `raw` that does not exceed
// it; a `raw` a hair below a power of ten (within 1e-15 relative) counts as
// that power.  A non-finite or non-positive `raw` is a core::AnalysisError
// that says so.
double magnification(double raw);

}  // namespace detail

}  // namespace solution::scenes
