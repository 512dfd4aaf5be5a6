#include "app/analysis_model.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>

#include "app/app.hpp"
#include "core/numtext.hpp"
#include "core/text.hpp"
#include "logic/model_check.hpp"
#include "logic/stores.hpp"

namespace app {

namespace {

const draw::DrawingStore& drawing_or_empty(const QuorvaneApp& app) {
    static const draw::DrawingStore empty;
    return app.dg ? *app.dg : empty;
}

std::string cable_kind_text(const core::Value& kind) {
    if (kind.is_text()) return kind.as_text();
    if (kind.is_null()) return "None";
    if (kind.is_int()) return core::num::integer(kind.as_int());
    return "";
}

}  // namespace

model::from_canvas::AnalysisDict analysis_model(QuorvaneApp& app) {
    const draw::DrawingStore& state = drawing_or_empty(app);

    // Rows, not converted members: a member with a loose end still protects
    // its loads.
    std::vector<std::int64_t> member_ids, node_ids;
    member_ids.reserve(state.members.size());
    node_ids.reserve(state.nodes.size());
    for (const auto& m : state.members) member_ids.push_back(m.id);
    for (const auto& n : state.nodes) node_ids.push_back(n.id);
    const auto removed = logic::remove_orphaned_load_placements(member_ids, node_ids);
    if (!removed.empty()) app.update_status(removed_placements_text(removed));

    auto loads = model::from_canvas::select_loads(logic::list_loads(), app.loads);
    const model::from_canvas::TrussScope scope = truss_analysis_scope(app);
    if (scope.is_scope) loads = model::from_canvas::scope_loads(loads, scope.member_ids, scope.node_ids);
    return model::from_canvas::build_model_from_canvas(scope.effective(state), std::move(loads));
}

model::from_canvas::TrussScope truss_analysis_scope(QuorvaneApp& app) {
    return model::from_canvas::truss_analysis_scope_from_canvas(drawing_or_empty(app));
}

const core::Value* active_generated_load_combination(const QuorvaneApp& app) {
    return model::from_canvas::active_combination(app.loads);
}

std::vector<std::string> analysis_member_types(const draw::DrawingStore* state, bool is_truss_scope) {
    if (is_truss_scope) return {"truss"};
    const std::string text = structure_type_panel_text(state);
    if (text == "Beam") return {"beam"};
    if (text == "Frame") return {"frame"};
    if (text == "Truss") return {"truss"};
    if (text == "Combined Truss + Frame") return {"truss", "frame"};
    return {};
}

std::string structure_type_panel_text(const draw::DrawingStore* state) {
    static const draw::DrawingStore empty;
    const draw::DrawingStore& dg = state ? *state : empty;
    if (dg.members.empty()) return "No structure drawn";

    if (dg.cable.is_map()) {
        const core::Value* nodes = dg.cable.find("nodes");
        const std::size_t count = nodes && nodes->is_list() ? nodes->as_list().size() : 0;
        if (dg.members.size() + 1 == count) {
            const core::Value* kind = dg.cable.find("kind");
            return core::text::title_case(kind ? cable_kind_text(*kind) : "None") + " cable";
        }
    }

    std::set<draw::Id> ids;
    for (const auto& m : dg.members) ids.insert(m.id);
    std::size_t truss = 0;
    for (const auto& [id, role] : dg.member_roles) {
        if (ids.contains(id)) ++truss;
    }
    // A declared type is what the analysis takes the drawing as, so it is
    // what every surface reads.  A truss (declared, or every member a truss
    // member) on a fixed support is analysed as a beam or frame; a declared
    // beam or frame without truss members is one.
    const std::string declared = dg.structure_type_or_default();
    const bool fixed = std::any_of(dg.supports.begin(), dg.supports.end(),
                                   [](const draw::SupportRow& s) { return s.type == "Fixed"; });
    const bool all_truss = truss == ids.size();
    const bool as_truss = declared == "truss" || all_truss;
    if (as_truss && !fixed) return "Truss";
    if ((declared == "beam" || declared == "frame") && truss == 0) return declared == "beam" ? "Beam" : "Frame";
    if (truss > 0 && !(as_truss && fixed)) {
        std::vector<std::string> tags{"truss"};
        if (truss < ids.size()) tags.push_back("frame");
        const std::string label = logic::classify_structure_member_types(tags).label.value_or("");
        return label.empty() ? "Truss" : label;
    }

    bool have = false;
    double bx = 0.0, by = 0.0;
    bool parallel = true;
    for (const auto& m : dg.members) {
        const double dx = m.x1 - m.x0, dy = m.y1 - m.y0;
        const double length = std::sqrt(dx * dx + dy * dy);
        if (!(length > 1e-9)) continue;
        const double x = dx / length, y = dy / length;
        if (!have) {
            have = true;
            bx = x;
            by = y;
        } else if (!(std::abs(bx * y - by * x) <= 1e-6)) {
            parallel = false;
        }
    }
    if (!have) return "Structure geometry incomplete";
    return parallel ? "Beam" : "Frame";
}

std::string member_role_text(const std::string& panel_text, bool truss_role) {
    if (panel_text == "Truss") return "Truss";
    if (panel_text == "Beam" || panel_text == "Frame") return "Beam/Frame";
    return truss_role ? "Truss" : "Beam/Frame";
}

std::string removed_placements_text(const std::vector<logic::LoadPtr>& removed) {
    std::string text = "Removed obsolete load placement(s): ";
    for (std::size_t k = 0; k < removed.size(); ++k) {
        if (k > 0) text += ", ";
        text += "#" + core::num::integer(removed[k]->id);
    }
    return text;
}

}  // namespace app
