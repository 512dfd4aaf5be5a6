// The drawing and its load sets turned into the model of the analysed case:
// the canvas adapter (analysis dict of the drawing store), the roof-truss
// scope, the choice of the analysed case's loads and the model entry that
// adds roles, declared type, case name and title.
//
//   auto [dict, scope] = model::from_canvas::analysis_dict(dg, logic::list_loads(), app.loads);
//   auto m = model::from_canvas::structural_model(dict, dg, logic::member_property_assignments(), scope);
//
// Pure: reads the drawing store and the load settings, changes neither.
// The roof-truss and cable records come from project files; their ids are
// read only from finite whole numbers (else: no scope).
#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/value.hpp"
#include "draw/load_set_state.hpp"
#include "draw/store.hpp"
#include "model/from_canvas/from_canvas.hpp"

namespace model::from_canvas {

// The analysis dict of a drawing: joints in engineering axes (y up), members
// by their end joints (first joint row within EPS per axis; a member whose
// end meets no joint is left out), supports, the given loads, releases and
// the drawn cable.
AnalysisDict build_model_from_canvas(const draw::DrawingStore& dg, std::vector<logic::LoadPtr> loads);

// A whole number read from a value of outside origin: an integer, a finite
// whole real or whole-number text, within ±2^53; none otherwise.
std::optional<std::int64_t> whole_id(const core::Value& v);

struct TrussScope {
    std::optional<draw::DrawingStore> scoped;  // set when a scope applies
    std::set<std::int64_t> member_ids, node_ids;
    bool is_scope = false;
    // The drawing the analysis uses: the scoped copy, else the drawing itself.
    const draw::DrawingStore& effective(const draw::DrawingStore& dg) const { return scoped ? *scoped : dg; }
};
// The roof truss set on a frame: its members and joints alone, on a hinge
// and a roller at its two bearings.  No scope unless the record names
// members that all still exist, exactly two distinct bearing joints, and
// every joint of the scope exists.
TrussScope truss_analysis_scope_from_canvas(const draw::DrawingStore& dg);

inline const std::string BASIC_CASE = "Current basic load case";

// The active generated combination (index 0 ≤ i < count), or none.
const core::Value* active_combination(const draw::LoadSetState& sets);
// The loads of the analysed case, in store order.
std::vector<logic::LoadPtr> select_loads(const std::vector<logic::LoadPtr>& library_loads,
                                         const draw::LoadSetState& sets);
// The loads acting on a roof-truss scope.
std::vector<logic::LoadPtr> scope_loads(const std::vector<logic::LoadPtr>& loads,
                                        const std::set<std::int64_t>& member_ids,
                                        const std::set<std::int64_t>& node_ids);
// The analysis dict of the analysed case and whether a roof-truss scope applies.
std::pair<AnalysisDict, bool> analysis_dict(const draw::DrawingStore& dg,
                                            const std::vector<logic::LoadPtr>& library_loads,
                                            const draw::LoadSetState& sets);
std::string case_name(const draw::LoadSetState& sets);
// The model: truss roles from the drawing (or every member under a scope),
// declared type from the drawing ("truss" under a scope).
structure::ModelPtr structural_model(const AnalysisDict& analysis, const draw::DrawingStore& dg,
                                     const Assignments& assignments, bool is_truss_scope,
                                     const std::string& load_case = BASIC_CASE, const std::string& title = {});

}  // namespace model::from_canvas
