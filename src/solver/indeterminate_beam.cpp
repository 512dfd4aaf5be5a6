#include "solver/indeterminate_beam.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/text.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "core/plain_record.hpp"
#include "post/member_diagrams.hpp"
#include "solver/result.hpp"

namespace solver::indeterminate_beam {

namespace pr = core::plain_record;
using core::Value;

namespace {

constexpr double EPS = 1e-9;

using core::text::lower;

// A sequence of exactly `n` values, or the unpacking error.
const Value::List& entry_of(const Value& v, std::size_t n) {
    const Value::List& list = v.as_list();
    if (list.size() != n) {
        throw core::ValueError("expected " + core::num::integer(static_cast<std::int64_t>(n)) +
                               " values to unpack, got " +
                               core::num::integer(static_cast<std::int64_t>(list.size())));
    }
    return list;
}

bool blank(const Value* v) {
    return v == nullptr || v->is_null() || (v->is_text() && v->as_text().empty());
}

bool blank_or_zero(const Value* v) {
    if (blank(v)) return true;
    return (v->is_number() && v->as_number() == 0.0) || (v->is_bool() && !v->as_bool());
}

std::pair<double, double> node_xy(const Value& model, std::int64_t id) {
    const Value& nodes = model.get("nodes");
    const Value::List& xy = entry_of(nodes.get(pr::id_key(id)), 2);
    return {pr::to_real(xy[0]), pr::to_real(xy[1])};
}

Value list_of(const std::vector<double>& v) {
    Value::List out;
    out.reserve(v.size());
    for (double x : v) out.emplace_back(x);
    return Value(std::move(out));
}

Value record(std::initializer_list<std::pair<const char*, Value>> entries) {
    Value::Map m;
    for (const auto& [k, v] : entries) m.insert_or_assign(k, v);
    return Value(std::move(m));
}

}  // namespace

FixedFixedUdl fixed_fixed_udl_model(const Value& model) {
    const Value::List& members = pr::list_or_empty(model, "members");
    if (members.size() != 1) {
        throw core::ValueError("This method currently supports one fixed-fixed beam span.");
    }
    const Value::List& entry = entry_of(members.front(), 3);
    FixedFixedUdl out;
    out.member = pr::to_int(entry[0]);
    out.i = pr::to_int(entry[1]);
    out.j = pr::to_int(entry[2]);

    std::map<std::int64_t, std::string> support_type;
    for (const Value& support : pr::list_or_empty(model, "supports")) {
        const Value::List& s = entry_of(support, 3);
        support_type[pr::to_int(s[0])] = lower(pr::to_text(s[1]));
    }
    const auto type_at = [&support_type](std::int64_t node) {
        const auto it = support_type.find(node);
        return it == support_type.end() ? std::string() : it->second;
    };
    if (type_at(out.i).find("fixed") == std::string::npos ||
        type_at(out.j).find("fixed") == std::string::npos) {
        throw core::ValueError("This method currently supports a fixed support at both ends.");
    }
    const auto [xi, yi] = node_xy(model, out.i);
    const auto [xj, yj] = node_xy(model, out.j);
    if (std::fabs(yj - yi) > EPS) {
        throw core::ValueError("This method currently supports a horizontal beam.");
    }
    out.L = std::fabs(xj - xi);
    if (!(out.L > 0.0) || !std::isfinite(out.L)) {
        throw core::ValueError("The member span must be positive.");
    }

    std::vector<const Value*> kept;
    for (const Value& load : pr::list_or_empty(model, "loads")) {
        if (!load.is_map()) throw core::TypeError("a load must be a record");
        if (lower(pr::to_text(pr::value(load, "type", ""))) != "udl") continue;
        if (lower(pr::to_text(pr::value(load, "scope", ""))) != "member") continue;
        // Member 0 is a member like any other; only a missing id names none.
        const Value* mid = pr::field(load, "member_id");
        const std::int64_t member = blank(mid) ? -1 : pr::to_int(*mid);
        if (member != out.member) continue;
        const Value* start = pr::field(load, "start");
        const double x0 = blank_or_zero(start) ? 0.0 : pr::to_real(*start);
        if (!(std::fabs(x0) < EPS)) continue;
        const Value* end = pr::field(load, "end");
        const double x1 = (end == nullptr || end->is_null()) ? out.L : pr::to_real(*end);
        if (!(std::fabs(x1 - out.L) < EPS)) continue;
        kept.push_back(&load);
    }
    if (kept.empty()) throw core::ValueError("This method currently supports a full-span UDL.");
    for (const Value* load : kept) {
        const Value* axis = pr::field(*load, "axis_dir");
        const std::string dir = blank(axis) ? "down" : lower(pr::to_text(*axis));
        if (dir != "down") {
            throw core::ValueError(
                "This method currently supports downward full-span UDL loading.");
        }
    }
    double w = 0.0;
    for (const Value* load : kept) {
        const Value* intensity = pr::field(*load, "w_kNpm");
        w += blank_or_zero(intensity) ? 0.0 : pr::to_real(*intensity);
    }
    out.w = w;
    return out;
}

Value solve_fixed_fixed_udl(const Value& model, double EI_kNm2, std::string_view method,
                            const Value& samples) {
    const FixedFixedUdl span = fixed_fixed_udl_model(model);
    if (!(EI_kNm2 > 0.0)) {
        throw core::ValueError(
            "Positive EI is required for the method-specific deflection calculation.");
    }
    const double L = span.L;
    const double w = span.w;
    const double EI = EI_kNm2;
    const double R = (w * L) / 2.0;
    const double Me = ((w * L) * L) / 12.0;

    const std::int64_t requested = pr::to_int(samples);
    const std::int64_t count = std::max<std::int64_t>(21, requested);
    std::vector<double> xs, shear_N, moment_Nm, deflection;
    xs.reserve(static_cast<std::size_t>(count));
    for (std::int64_t k = 0; k < count; ++k) {
        const double x = (L * static_cast<double>(k)) / static_cast<double>(count - 1);
        const double V = R - w * x;
        const double M = (-Me + R * x) - 0.5 * w * x * x;
        const double v = (-w) * x * x * (L - x) * (L - x) / (24.0 * EI);
        xs.push_back(x);
        shear_N.push_back(V * 1000.0);
        moment_Nm.push_back(M * 1000.0);
        deflection.push_back(v);
    }
    const double max_deflection = (-w) * std::pow(L, 4.0) / (384.0 * EI);
    if (!std::isfinite(R) || !std::isfinite(Me) || !std::isfinite(max_deflection)) {
        throw core::ValueError(std::string(solver::result::TOO_LARGE));
    }
    const Value critical =
        post::member_diagrams::diagram_critical_points(xs, shear_N, moment_Nm, deflection);

    const Value deflection_record = record({{"load_kNpm", Value(w)},
                                            {"span_m", Value(L)},
                                            {"EI_kNm2", Value(EI_kNm2)},
                                            {"end_moment_kNm", Value(Me)},
                                            {"max_x_m", Value(L / 2.0)},
                                            {"max_deflection_m", Value(max_deflection)}});
    const Value fixed_end_moments = record({{"M_AB", Value(-Me)}, {"M_BA", Value(Me)}});

    const std::string method_text(method);
    std::string method_name;
    Value work;
    if (method_text == "moment_distribution") {
        method_name = "Moment Distribution / Hardy Cross";
        const Value iteration = record(
            {{"iteration", Value(0)},
             {"joint", Value("A and B")},
             {"unbalanced_kNm", Value(0.0)},
             {"distributed_kNm", Value(0.0)},
             {"carry_over_kNm", Value(0.0)},
             {"M_AB_kNm", Value(-Me)},
             {"M_BA_kNm", Value(Me)},
             {"note",
              Value("Both end rotations are restrained; the fixed-end moments are final.")}});
        work = record(
            {{"type", Value("moment_distribution")},
             {"fixed_end_moments_kNm", fixed_end_moments},
             {"fixed_end_moment_inputs", record({{"w_kNpm", Value(w)}, {"span_m", Value(L)}})},
             {"member_end_stiffness_kNm_per_rad",
              record({{"AB", Value(4.0 * EI / L)}, {"BA", Value(4.0 * EI / L)}})},
             {"joint_conditions", record({{"A", Value("Fixed rotation (theta_A = 0)")},
                                          {"B", Value("Fixed rotation (theta_B = 0)")}})},
             {"distribution_factors", record({{"A", Value(0.0)}, {"B", Value(0.0)}})},
             {"iterations", Value(Value::List{iteration})},
             {"deflection", deflection_record}});
    } else if (method_text == "slope_deflection") {
        method_name = "Slope-Deflection Method";
        const std::string me = core::num::general(Me, 6);
        Value::List equations{
            Value(std::string(R"(M_{AB}=M_{AB}^F+\frac{2EI}{L}(2\theta_A+\theta_B)=-)") + me +
                  R"(\ \mathrm{kN\,m})"),
            Value(std::string(R"(M_{BA}=M_{BA}^F+\frac{2EI}{L}(2\theta_B+\theta_A)=+)") + me +
                  R"(\ \mathrm{kN\,m})"),
            Value(R"(\theta_A=\theta_B=0\quad\text{(fixed supports)})"),
        };
        work = record({{"type", Value("slope_deflection")},
                       {"fixed_end_moments_kNm", fixed_end_moments},
                       {"equations", Value(std::move(equations))},
                       {"deflection", deflection_record}});
    } else {
        throw core::ValueError("Unsupported method: " + method_text);
    }

    const auto reaction = [](std::int64_t node, const char* component, double value,
                             const char* unit) {
        return record({{"node", Value(node)},
                       {"component", Value(component)},
                       {"value", Value(value)},
                       {"unit", Value(unit)}});
    };
    Value::List reactions{
        reaction(span.i, "R_x", 0.0, "kN"), reaction(span.i, "R_y", R, "kN"),
        reaction(span.i, "M", Me, "kN m"),  reaction(span.j, "R_y", R, "kN"),
        reaction(span.j, "M", -Me, "kN m"),
    };
    const Value end_forces = record({{"N_i", Value(0.0)},
                                     {"V_i", Value(R)},
                                     {"M_i", Value(Me)},
                                     {"N_j", Value(0.0)},
                                     {"V_j", Value(R)},
                                     {"M_j", Value(-Me)}});
    const Value member_result = record({{"id", Value(span.member)},
                                        {"i", Value(span.i)},
                                        {"j", Value(span.j)},
                                        {"local_end_forces", end_forces}});
    const Value diagram = record({{"member", Value(span.member)},
                                  {"i", Value(span.i)},
                                  {"j", Value(span.j)},
                                  {"length_m", Value(L)},
                                  {"x_m", list_of(xs)},
                                  {"axial_N", list_of(std::vector<double>(xs.size(), 0.0))},
                                  {"shear_N", list_of(shear_N)},
                                  {"moment_Nm", list_of(moment_Nm)},
                                  {"deflection_m", list_of(deflection)},
                                  {"axial_i_N", Value(0.0)},
                                  {"shear_i_N", Value(R * 1000.0)},
                                  {"moment_i_Nm", Value(Me * 1000.0)},
                                  {"qy_Npm", Value((-w) * 1000.0)},
                                  {"v_i_m", Value(0.0)},
                                  {"theta_i_rad", Value(0.0)},
                                  {"v_j_m", Value(0.0)},
                                  {"theta_j_rad", Value(0.0)},
                                  {"critical_points", critical}});
    Value::Map diagrams;
    diagrams.insert_or_assign(pr::id_key(span.member), diagram);

    Value::Map out;
    out.insert_or_assign("ok", Value(true));
    out.insert_or_assign("analysis_method", Value(method_text));
    out.insert_or_assign("selected_method", Value(method_text));
    out.insert_or_assign("message", Value("Analysis completed using " + method_name + "."));
    out.insert_or_assign("method_work", std::move(work));
    out.insert_or_assign("reactions", Value(std::move(reactions)));
    out.insert_or_assign("member_results", Value(Value::List{member_result}));
    out.insert_or_assign("member_diagrams", Value(std::move(diagrams)));
    out.insert_or_assign("checks", record({{"vertical_equilibrium_kN", Value(2.0 * R - w * L)}}));
    return Value(std::move(out));
}

}  // namespace solver::indeterminate_beam
