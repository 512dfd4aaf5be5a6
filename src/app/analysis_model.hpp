// The analysis model of the main window: what the user drew, with exactly
// the loads of the analysed case, as the record every analysis starts from.
//
//     auto dict = app::analysis_model(window);          // may drop orphaned placements
//     auto types = app::analysis_member_types(window.dg.get(), app::truss_analysis_scope(window).is_scope);
//
// `analysis_model` is the one place that decides which loads an analysis
// sees: the placed loads, the active generated combination, or the placed
// loads narrowed by the active live-load pattern, and for a roof truss
// seated on a frame only the loads on the truss.  On the way it deletes,
// for good, placed loads whose member or joint no longer exists and says so
// in the status line.  The model check, the model bridge of the method
// dialog and the older result path all build their model here.
//
// A window without a drawing store reads as an empty drawing; the load-set
// settings read as their start values until a command sets them.  Nothing
// here catches an error: a failure of the stores or the conversion reaches
// the caller.  UI thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "draw/store.hpp"
#include "logic/records.hpp"
#include "model/from_canvas/project_model.hpp"

namespace app {

class QuorvaneApp;

// The analysis model record of the window's drawing: joints in engineering
// axes, members by their end joints, supports, the selected loads, end
// releases and the drawn cable (see model::from_canvas::build_model_from_canvas).
model::from_canvas::AnalysisDict analysis_model(QuorvaneApp& app);

// The roof-truss scope of the window's drawing (the whole drawing, no ids
// and false when none applies).
model::from_canvas::TrussScope truss_analysis_scope(QuorvaneApp& app);

// The active generated load combination of the window's load sets (the
// record at the active index when that index lies inside the list), or
// null.  The pointer is into `app.loads` and lives until the next change
// of the load sets.
const core::Value* active_generated_load_combination(const QuorvaneApp& app);

// The member kinds the drawing declares to the model check: ["truss"] under
// a roof-truss scope, else by the sidebar's structure-type text: "Beam" →
// ["beam"], "Frame" → ["frame"], "Truss" → ["truss"], "Combined Truss +
// Frame" → ["truss", "frame"], anything else → [].  Null reads as an
// empty drawing.
std::vector<std::string> analysis_member_types(const draw::DrawingStore* state, bool is_truss_scope);

// The sidebar's one-line structure type of a drawing: "No structure drawn",
// "<Kind> cable" for a predefined cable; then the type the analysis takes:
// "Truss" when declared a truss or every member has the truss role, unless
// a support is fixed; "Beam" / "Frame" when so declared and no member has
// the truss role; "Truss" / "Combined Truss + Frame" by the truss roles
// (a fixed support under an all-truss drawing skips this reading); else
// "Beam" when every member with a direction is
// parallel to the first, "Frame" when not, "Structure geometry incomplete"
// when no member is longer than 1e-9 m.  Null reads as an empty drawing.
std::string structure_type_panel_text(const draw::DrawingStore* state);

// The role the analysis gives a member, as the member table shows it, from
// the drawing's structure_type_panel_text and whether the member has the
// truss role: "Truss" for every member of a drawing that reads "Truss",
// "Beam/Frame" for every member of one that reads "Beam" or "Frame" (a
// truss on a fixed support is analysed as a frame), else "Truss" for a
// member with the truss role and "Beam/Frame" for any other.
std::string member_role_text(const std::string& panel_text, bool truss_role);

// "Removed obsolete load placement(s): #7, #12" for the placements given,
// in their order; no full stop.
std::string removed_placements_text(const std::vector<logic::LoadPtr>& removed);

}  // namespace app
