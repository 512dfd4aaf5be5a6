#include "app/older_methods.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "analysis_engine/member_diagrams.hpp"
#include "analysis_engine/simple_beam.hpp"
#include "core/numtext.hpp"
#include "core/plain_record.hpp"
#include "core/text.hpp"
#include "engine/method_catalog.hpp"

namespace app::older {

namespace pr = core::plain_record;
using core::Value;

namespace {

using core::text::lower;

Value record_or_empty(const Value& report, const std::string& key) {
    const Value v = pr::value(report, key);
    return core::truthy(v) ? v : Value(Value::Map{});
}

const char* const DIRECT = "direct_stiffness";
const char* const DIRECT_TITLE = "Matrix Stiffness Method";

}  // namespace

std::string code_title(const std::string& code) {
    std::string t = code;
    std::replace(t.begin(), t.end(), '_', ' ');
    return core::text::title_case(t);
}

std::vector<MethodEntry> available_analysis_methods(const Value& report, const std::vector<std::string>& issues,
                                                    bool has_releases) {
    const std::string kind = lower(pr::to_text(pr::value(report, "structure_type", "unknown")));
    const bool stable = pr::to_bool(pr::value(report, "can_analyze", false));
    const Value classification = record_or_empty(report, "classification");
    Value degree_value = pr::value(classification, "degree");
    if (!pr::field(classification, "degree")) {
        degree_value = pr::value(pr::value(pr::value(report, "stability", Value::Map{}), "determinacy", Value::Map{}),
                                 "degree", 0);
    }
    const std::int64_t degree = core::truthy(degree_value) ? pr::to_int(degree_value) : 0;
    const bool direct_ok = stable && issues.empty();
    const std::string direct_note = issues.empty()
                                        ? "Needs E, A, and I assignments together with compatible member loading."
                                        : "Needs additional data: " + issues.front();
    std::vector<MethodEntry> out;
    const auto add = [&](const std::string& code, const std::string& title, const std::string& state,
                         const std::string& reason) {
        out.push_back({code, title, state == "Recommended" || state == "Available", state + " \u2014 " + reason});
    };
    const std::string d = std::to_string(degree);
    if (has_releases && (kind == "beam" || kind == "frame")) {
        add(DIRECT, DIRECT_TITLE, direct_ok ? "Recommended" : "Needs data",
            "Required for the selected member-end pin releases. " + direct_note);
        return out;
    }
    if (kind == "beam") {
        if (degree == 0) {
            add("classical_equilibrium", "Classical Determinate Beam Analysis", "Recommended",
                "Overall equilibrium is followed by section equilibrium, V(x), M(x), SFD, BMD, and deflection.");
            add(DIRECT, DIRECT_TITLE, direct_ok ? "Available" : "Needs data", direct_note);
        } else {
            const Value spans_v = pr::value(classification, "spans", 1);
            const std::int64_t spans = core::truthy(spans_v) ? pr::to_int(spans_v) : 0;
            add("force_method", "Force Method / Consistent Deformation", "Recommended",
                "Suitable for this degree-" + d +
                    " indeterminate beam after selecting redundant reactions and compatibility conditions.");
            add("castigliano", "Castigliano / Least-Work Method", "Available",
                "Uses strain energy and compatibility; particularly useful for low-degree indeterminacy.");
            if (spans > 1) {
                add("three_moment", "Three-Moment Equation", "Available",
                    "Applies to consecutive continuous spans after elastic properties are assigned.");
                add("kani", "Kani's Method", "Available",
                    "An iterative joint-rotation method for continuous beams after elastic properties are assigned.");
            }
            add("slope_deflection", "Slope-Deflection Method", "Available",
                "Uses member stiffness and joint-rotation compatibility.");
            add("moment_distribution", "Moment Distribution / Hardy Cross", "Available",
                "Uses member stiffness and joint distribution factors.");
            add(DIRECT, DIRECT_TITLE, direct_ok ? "Recommended" : "Needs data", direct_note);
        }
    } else if (kind == "truss") {
        if (degree == 0) {
            add("method_of_joints", "Method of Joints", "Recommended",
                "Finds every member axial force from joint equilibrium.");
            add("method_of_sections", "Method of Sections", "Needs data",
                "Requires a selected cut and the requested member forces.");
            add("tension_coefficients", "Tension-Coefficient Method", "Needs data",
                "Requires a coordinate-based tension-coefficient setup.");
        } else {
            add("force_method", "Force Method / Consistent Deformation", "Recommended",
                "Suitable for a degree-" + d + " indeterminate truss after redundant selection.");
            add("flexibility_matrix", "Flexibility Matrix Method", "Available",
                "Uses member axial stiffness and compatibility equations.");
            add("castigliano", "Castigliano / Least-Work Method", "Available",
                "Uses strain energy and compatibility for redundant truss forces.");
        }
        add(DIRECT, DIRECT_TITLE, direct_ok ? "Available" : "Needs data", direct_note);
    } else if (kind == "frame") {
        if (degree == 0) {
            add("classical_equilibrium", "Classical Determinate Frame Analysis", "Recommended",
                "Uses whole-frame and member equilibrium, then generates axial, shear, moment, and displacement "
                "results.");
        } else {
            add("force_method", "Force Method / Consistent Deformation", "Recommended",
                "Suitable for a degree-" + d + " indeterminate frame after redundant selection.");
            add("slope_deflection", "Slope-Deflection Method", "Available",
                "Uses member stiffness and joint-rotation compatibility data.");
            add("moment_distribution", "Moment Distribution / Hardy Cross", "Available",
                "Uses member stiffness and joint distribution factors.");
            add("kani", "Kani's Method", "Available", "Uses member stiffness and iterative joint-rotation setup.");
        }
        add(DIRECT, DIRECT_TITLE, !direct_ok ? "Needs data" : (degree > 0 ? "Recommended" : "Available"),
            direct_note);
    } else {
        add("classical_equilibrium", "Classical Structural Analysis", stable ? "Available" : "Needs data",
            stable ? "Uses the validated model geometry to choose its equilibrium equations."
                   : "Define connected members, supports, and loading first.");
    }
    return out;
}

std::vector<MethodEntry> available_deflection_methods(const Value& report, const std::string& primary,
                                                      const std::vector<std::string>& issues) {
    const std::string type = lower(pr::to_text(pr::value(report, "structure_type", "beam")));
    if (primary == DIRECT) {
        return {{DIRECT, "Matrix Stiffness Deflection", true, "Uses solved joint displacements and member elastic curves."}};
    }
    if (primary == "moment_distribution" || primary == "slope_deflection") {
        return {{"method_specific", "Selected Method Deflection", true,
                 "Uses the compatibility conditions and elastic curve from the selected primary method."}};
    }
    std::vector<MethodEntry> out;
    if (type == "truss") {
        out.push_back({"unit_load", "Unit-Load Deflection Method", true,
                       "Uses the virtual-work expression \u03a3NnL/AE; it remains symbolic until A and E are assigned."});
    } else if (type == "frame") {
        out.push_back({"direct_integration", "Double Integration with Compatibility", true,
                       "Uses EI v\u2033(x) = M(x) with joint compatibility; it remains symbolic in EI until stiffness "
                       "is assigned."});
    } else {
        out.push_back({"direct_integration", "Double Integration Method", true,
                       "Integrates EI v\u2033(x) = M(x) and applies the selected support boundary conditions."});
    }
    if (type == "beam" || type == "frame") {
        out.push_back({"moment_area", "Moment Area Method", true,
                       "Uses the area and first moment of the M/EI diagram to obtain slope changes and deflection."});
    }
    out.push_back({DIRECT, "Matrix Stiffness Deflection", issues.empty(),
                   issues.empty() ? "Computes numerical joint/member displacements from assigned E, A, and I."
                                  : issues.front()});
    return out;
}

std::string progress_header(const std::optional<std::string>& method_code,
                            const std::optional<std::string>& deflection_method) {
    std::string method = method_code ? std::string(engine::method_catalog::title_of(*method_code)) : "";
    if (method.empty()) method = code_title(method_code && !method_code->empty() ? *method_code : "analysis");
    std::string header = "Method: " + method;
    if (deflection_method && !deflection_method->empty()) {
        std::string d(engine::method_catalog::title_of(*deflection_method));
        if (d.empty()) d = code_title(*deflection_method);
        header += "  |  Deflection: " + d;
    }
    return header;
}

int clamp_percent(double percent) {
    if (!(percent == percent)) return 0;
    const double t = std::trunc(percent);
    return static_cast<int>(std::max(0.0, std::min(100.0, t)));
}

std::string milestone_text(int percent, const std::string& stage) {
    return std::to_string(percent) + "% complete  \u2022  Active stage: " + stage;
}

std::string tick_text(std::int64_t frame_index, double elapsed_s) {
    static const char* const frames[] = {"Working", "Working.", "Working..", "Working..."};
    return std::string(frames[frame_index % 4]) + "  " + core::num::fixed(elapsed_s, 1) + " s elapsed";
}

std::string model_counts_text(std::size_t nodes, std::size_t members, std::size_t supports, std::size_t loads) {
    return "Nodes: " + std::to_string(nodes) + "  |  Members: " + std::to_string(members) + "\nSupports: " +
           std::to_string(supports) + "  |  Loads: " + std::to_string(loads);
}

std::string fixed_fixed_text(const std::string& member_name, double EI_kNm2) {
    return "Fixed-fixed beam: member " + member_name + "\nEI = " + core::num::general(EI_kNm2, 5) +
           " kN m\u00b2";
}

std::string stiffness_counts_text(std::size_t nodes, std::size_t members, int dof_per_node) {
    return "Nodes: " + std::to_string(nodes) + "  |  Members: " + std::to_string(members) +
           "\nApprox. active degrees of freedom: " + std::to_string(nodes * static_cast<std::size_t>(dof_per_node)) +
           "\nSolving Kd = P...";
}

std::optional<double> ei_kNm2(const Value& material, const Value& section) {
    if (material.is_null() || section.is_null()) return std::nullopt;
    const Value* e = pr::field(material, "E_MPa");
    const Value* i = pr::field(section, "Ixx_mm4");
    if (!e || !i || !e->is_number() || !i->is_number()) return std::nullopt;
    const double ei = e->as_number() * i->as_number() * 1e-9;
    if (!(ei > 0.0)) return std::nullopt;
    return ei;
}

std::vector<std::string> deflection_property_lines(const Value& result, const std::map<std::int64_t, std::string>& member_names) {
    const Value map = pr::value(result, "member_property_assignments");
    std::vector<std::pair<std::int64_t, const Value*>> entries;
    if (core::truthy(map)) {
        for (const auto& [key, pair] : map.as_map()) entries.emplace_back(pr::to_int(Value(key)), &pair);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> lines;
    for (const auto& [id, pair] : entries) {
        if (!pair->is_list() || pair->size() != 2) continue;
        const Value* e = pr::field(pair->at(0), "E_MPa");
        const Value* i = pr::field(pair->at(1), "Ixx_mm4");
        if (!e || !i || !e->is_number() || !i->is_number()) continue;
        const double modulus = e->as_number(), inertia = i->as_number();
        if (!(modulus > 0.0) || !(inertia > 0.0)) continue;
        const auto name = member_names.find(id);
        lines.push_back("Member " + (name != member_names.end() ? name->second : "M" + std::to_string(id)) + ": E = " + core::num::general(modulus, 6) + " MPa; I = " +
                        core::num::general(inertia, 6) + " mm\u2074 (Ixx)");
    }
    if (lines.empty()) lines.push_back("E and I: no complete material-and-section assignment was saved with this result.");
    return lines;
}

std::string selected_deflection_method_title(const Value& result) {
    static const std::map<std::string, std::string> titles{
        {"direct_integration", "Double Integration Method"},
        {"moment_area", "Moment Area Method"},
        {"unit_load", "Unit-Load / Virtual-Work Method"},
        {"direct_stiffness", "Matrix Stiffness Deflection Method"},
        {"slope_deflection", "Slope-Deflection Method"},
        {"moment_distribution", "Moment Distribution / Hardy Cross Method"},
        {"force_method", "Force Method"},
        {"castigliano", "Castigliano's Method"},
        {"three_moment", "Three-Moment Method"},
        {"kani", "Kani's Method"},
        {"flexibility_matrix", "Flexibility Matrix Method"}};
    const Value selected = pr::value_of(result, {"selected_method", "analysis_method"}, "");
    const std::string selected_code = lower(pr::to_text(selected));
    const std::string method_code = lower(pr::to_text(pr::value(result, "deflection_method", "direct_integration")));
    const std::string code = method_code == "method_specific" ? selected_code : method_code;
    const auto it = titles.find(code);
    if (it != titles.end()) return it->second;
    const std::string fallback = code_title(code);
    return fallback.empty() ? "Selected Method" : fallback;
}

std::string diagram_extreme_callout(const std::string& symbol, double value, const std::string& unit,
                                    double x_from_start, double span, const std::string& start_label,
                                    const std::string& end_label) {
    double x = x_from_start;
    if (span < x) x = span;
    if (0.0 > x) x = 0.0;
    double x_from_end = span - x;
    if (0.0 > x_from_end) x_from_end = 0.0;
    const std::string ordinate = std::abs(value) < 1e-10 ? "0" : core::num::general(value, 3);
    return symbol + " = " + ordinate + " " + unit + " at " + core::num::general(x, 3) + " m from " + start_label + " (" +
           core::num::general(x_from_end, 3) + " m from " + end_label + ")";
}

std::string deflection_max_callout(double value, const std::string& unit, double x_from_start, double span,
                                   const std::string& start_label, const std::string& end_label) {
    return diagram_extreme_callout("vmax", value, unit, x_from_start, span, start_label, end_label);
}

void complete_single_member_curve(std::int64_t member_id, Value& record, const Value& model,
                                  std::optional<double> EI_opt) {
    if (!EI_opt || !(*EI_opt > 0.0)) return;
    const double EI = *EI_opt;
    std::vector<double> xs;
    for (const Value& x : pr::list_or_empty(record, "x_m")) xs.push_back(pr::to_real(x));
    const Value* length_v = pr::field(record, "length_m");
    const double length = length_v ? pr::to_real(*length_v) : (xs.empty() ? 0.0 : xs.back());
    const double moment_i = pr::to_real(pr::value(record, "moment_i_Nm", 0.0)) / 1000.0;
    const double shear_i = pr::to_real(pr::value(record, "shear_i_N", 0.0)) / 1000.0;
    const double qy = pr::to_real(pr::value(record, "qy_Npm", 0.0)) / 1000.0;
    const Value* member_row = nullptr;
    for (const Value& row : pr::list_or_empty(model, "members")) {
        if (pr::to_int(row.at(0)) == member_id) {
            member_row = &row;
            break;
        }
    }
    std::map<std::int64_t, std::string> support_types;
    for (const Value& s : pr::list_or_empty(model, "supports")) {
        support_types[pr::to_int(s.at(0))] = lower(pr::to_text(s.at(1)));
    }
    const auto support_at = [&](std::size_t field) -> std::optional<std::string> {
        if (!member_row) return std::nullopt;
        const auto it = support_types.find(pr::to_int(member_row->at(field)));
        if (it == support_types.end()) return std::nullopt;
        return it->second;
    };
    const auto support_i = support_at(1), support_j = support_at(2);
    const std::set<std::string> vertical{"pin", "roller", "fixed", "hinge"};
    const auto holds = [&](const std::optional<std::string>& s) { return s && vertical.count(*s) != 0; };
    const auto exact = analysis_engine::simple_beam_diagrams(model, EI);
    const bool uniform = pr::to_text(pr::value(record, "load_profile", "")) == "uniform";
    const bool usable = !xs.empty() && length > 0.0;

    if (exact && core::truthy(*exact) && usable && !uniform) {
        record["x_m"] = exact->get("x_m");
        Value::List shear, moment;
        for (const Value& v : exact->get("shear_kN").as_list()) shear.push_back(pr::to_real(v) * 1000.0);
        for (const Value& v : exact->get("moment_kNm").as_list()) moment.push_back(pr::to_real(v) * 1000.0);
        record["shear_N"] = std::move(shear);
        record["moment_Nm"] = std::move(moment);
        const Value deflection = exact->get("deflection_m");
        record["deflection_m"] = deflection.is_null() ? Value(Value::List{}) : deflection;
        record["EI_kNm2"] = EI;
        record["integration_C1_kNm2"] = pr::to_real(exact->get("integration_C1_kNm2"));
        record["integration_C2_kNm3"] = pr::to_real(exact->get("integration_C2_kNm3"));
        const Value& d = record.get("deflection_m");
        record["v_i_m"] = d.size() ? d.at(0) : Value();
        record["v_j_m"] = d.size() ? d.at(d.size() - 1) : Value();
        record["theta_i_rad"] = 0.0;
        record["theta_j_rad"] = 0.0;
        record["double_integration_mode"] = "macaulay_exact";
        return;
    }
    if (usable && uniform && holds(support_i) && holds(support_j)) {
        const double L = length;
        const double end_without_c1 =
            -moment_i * L * L / 2.0 + shear_i * L * L * L / 6.0 + qy * L * L * L * L / 24.0;
        const double C1 = -end_without_c1 / L;
        Value::List v;
        std::vector<double> theta;
        for (double x : xs) {
            v.push_back((-moment_i * x * x / 2.0 + shear_i * x * x * x / 6.0 + qy * x * x * x * x / 24.0 + C1 * x) / EI);
            theta.push_back((-moment_i * x + shear_i * x * x / 2.0 + qy * x * x * x / 6.0 + C1) / EI);
        }
        record["EI_kNm2"] = EI;
        record["integration_C1_kNm2"] = C1;
        const Value first = v.front(), last = v.back();
        record["deflection_m"] = std::move(v);
        record["v_i_m"] = first;
        record["theta_i_rad"] = theta.front();
        record["v_j_m"] = last;
        record["theta_j_rad"] = theta.back();
        record["double_integration_mode"] = "closed_form_uniform";
        return;
    }
    if (!usable) return;
    const Value moments = pr::value(record, "moment_Nm", Value::List{});
    Value xs_v = Value::List(xs.begin(), xs.end());
    std::optional<Value> integration;
    if (holds(support_i) && holds(support_j)) {
        integration = analysis_engine::double_integrate_moment_ordinates(xs_v, moments, EI, 0.0, 0.0);
    } else if (support_i == std::optional<std::string>("fixed")) {
        integration = analysis_engine::double_integrate_moment_ordinates(xs_v, moments, EI, 0.0, Value(), 0.0);
    } else if (support_j == std::optional<std::string>("fixed")) {
        Value::List rx, rm;
        for (auto it = xs.rbegin(); it != xs.rend(); ++it) rx.push_back(length - *it);
        const Value::List& ml = moments.as_list();
        for (auto it = ml.rbegin(); it != ml.rend(); ++it) rm.push_back(*it);
        auto reversed = analysis_engine::double_integrate_moment_ordinates(rx, rm, EI, 0.0, Value(), 0.0);
        if (reversed) {
            Value copy = *reversed;
            Value::List d(reversed->get("deflection_m").as_list().rbegin(), reversed->get("deflection_m").as_list().rend());
            Value::List s;
            const Value::List& sl = reversed->get("slope_rad").as_list();
            for (auto it = sl.rbegin(); it != sl.rend(); ++it) s.push_back(-pr::to_real(*it));
            copy["deflection_m"] = std::move(d);
            copy["slope_rad"] = std::move(s);
            integration = std::move(copy);
        }
    }
    if (!integration || !core::truthy(*integration)) return;
    for (const auto& [key, value] : integration->as_map()) record[key] = value;
    const Value& d = integration->get("deflection_m");
    const Value& s = integration->get("slope_rad");
    record["v_i_m"] = d.at(0);
    record["theta_i_rad"] = s.at(0);
    record["v_j_m"] = d.at(d.size() - 1);
    record["theta_j_rad"] = s.at(s.size() - 1);
    record["double_integration_mode"] = "moment_ordinates";
}

}  // namespace app::older
