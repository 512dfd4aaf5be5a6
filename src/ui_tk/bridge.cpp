// The bridge holds no engineering rule: the conversion (axes, units, roles,
// declared type, roof-truss override) lives in model/from_canvas.  Here the
// window's state is gathered, in a fixed order, and the load case named.
#include "ui_tk/bridge.hpp"

#include "app/analysis_model.hpp"
#include "app/app.hpp"
#include "core/json.hpp"
#include "logic/stores.hpp"
#include "model/from_canvas/project_model.hpp"
#include "ui_tk/bridge_detail.hpp"

namespace ui_tk::bridge {

namespace detail {

std::string load_case_name(bool show_combinations_only, const core::Value* active) {
    if (show_combinations_only && active != nullptr && active->is_map() && active->size() > 0) {
        const core::Value* name = active->find("name");
        if (name == nullptr) return "Active load combination";
        return name->is_text() ? name->as_text() : core::json::dump(*name);
    }
    return model::from_canvas::BASIC_CASE;
}

}  // namespace detail

model::structure::ModelPtr build_structural_model(app::QuorvaneApp& app) {
    // Removes orphaned load placements first (and says so on the status line).
    const model::from_canvas::AnalysisDict analysis = app::analysis_model(app);

    static const draw::DrawingStore empty;
    const draw::DrawingStore& state = app.dg ? *app.dg : empty;

    bool is_truss_scope = false;
    try {
        is_truss_scope = app::truss_analysis_scope(app).is_scope;
    } catch (...) {
        is_truss_scope = false;  // a failing scope test counts as no scope
    }

    const core::Value* active = nullptr;
    try {
        active = app::active_generated_load_combination(app);
    } catch (...) {
        active = nullptr;  // a failing lookup counts as no active combination
    }
    std::string load_case;
    try {
        load_case = detail::load_case_name(app.loads.show_load_combinations_only, active);
    } catch (...) {
        load_case = model::from_canvas::BASIC_CASE;
    }
    // Outside the combination view an active live-load case decides which
    // Live loads are solved: the case is named after it.
    const auto& sets = app.loads;
    if (load_case == model::from_canvas::BASIC_CASE && sets.active_live_pattern &&
        !sets.active_live_pattern->is_null()) {
        load_case = sets.generated_live_patterns_in_analysis
                        ? "Live-load pattern " + sets.active_live_pattern_id.value_or("")
                        : std::string("Basic loads without the Live loads");
        while (!load_case.empty() && load_case.back() == ' ') load_case.pop_back();
    }

    const auto assignments = logic::member_property_assignments();
    const std::string title = app.project.project_title_or_default();
    return model::from_canvas::structural_model(analysis, state, assignments, is_truss_scope, load_case, title);
}

}  // namespace ui_tk::bridge
