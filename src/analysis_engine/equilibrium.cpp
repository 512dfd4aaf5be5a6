#include "analysis_engine/equilibrium.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "core/numtext.hpp"
#include "core/plain_record.hpp"
#include "solver/direct_stiffness_kernel.hpp"
#include "solver/result.hpp"
#include "utils/angles.hpp"

namespace analysis_engine {

namespace pr = core::plain_record;
using core::Value;

namespace {

std::string f3(double v) { return core::num::fixed(v, 3); }

bool all_finite(const std::vector<double>& values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

Value step(std::string title, std::string latex, std::string text) {
    return Value::Map{{"title", std::move(title)}, {"latex", std::move(latex)}, {"text", std::move(text)}};
}

Value failure(std::string message) {
    return Value::Map{{"ok", false}, {"message", std::move(message)}, {"steps", Value::List{}},
                      {"reactions", Value::List{}}};
}

const std::string CABLE_TAIL =
    " would carry compression. A cable is tension-only; change its direction, use a link, or revise the structure.";

// The first reaction at a cable support pushing by more than EPS.
std::optional<std::int64_t> compressed_cable(const Value& supports, const Value::List& reactions) {
    std::set<std::int64_t> cable_nodes;
    for (const Value& s : supports.as_list()) {
        if (lower(pr::to_text(s.at(1))).find("cable") != std::string::npos) cable_nodes.insert(pr::to_int(s.at(0)));
    }
    for (const Value& r : reactions) {
        const std::int64_t node = pr::to_int(r.get("node"));
        if (cable_nodes.count(node) && r.get("component").as_text() == "R_n" && pr::to_real(r.get("value")) < -EPS) {
            return node;
        }
    }
    return std::nullopt;
}

Value reaction_record(const Unknown& u, double value, bool truss) {
    const std::string unit = (!truss && u.name == "M") ? "kN\u00b7m" : "kN";
    return Value::Map{{"node", u.node}, {"component", u.name}, {"value", value}, {"unit", unit}};
}

Value truss_branch(const Value& model, const FreeBody& fb) {
    const Value::List& members = model.get("members").as_list();
    std::vector<std::int64_t> joints = fb.nodes.order;
    std::sort(joints.begin(), joints.end());
    joints.erase(std::unique(joints.begin(), joints.end()), joints.end());
    std::map<std::int64_t, std::size_t> index;
    for (std::size_t k = 0; k < joints.size(); ++k) index[joints[k]] = k;

    const std::size_t m = members.size();
    const std::size_t r = fb.unknowns.size();
    const std::size_t j = joints.size();
    if (m + r != 2 * j) {
        return failure("Method of joints needs m + r = 2j; this truss has " + core::num::integer(std::int64_t(m)) +
                       " + " + core::num::integer(std::int64_t(r)) + " \u2260 2(" +
                       core::num::integer(std::int64_t(j)) + ").");
    }
    const std::size_t n = 2 * j;
    std::vector<std::vector<double>> A(n, std::vector<double>(n, 0.0));
    std::vector<double> b(n, 0.0);
    for (const Force& f : fb.forces) {
        for (std::int64_t id : fb.nodes.order) {
            const XY& p = fb.nodes.at(id);
            if (std::abs(p.first - f.x) < EPS && std::abs(p.second - f.y) < EPS) {
                const std::size_t k = index.at(id);
                b[2 * k] -= f.fx;
                b[2 * k + 1] -= f.fy;
                break;
            }
        }
    }
    for (std::size_t c = 0; c < m; ++c) {
        const Value& row = members[c];
        if (row.size() != 3) throw core::ValueError("member entry must be (id, i, j)");
        const std::int64_t i = pr::to_int(row.at(1));
        const std::int64_t jj = pr::to_int(row.at(2));
        const XY& a = fb.nodes.at(i);
        const XY& e = fb.nodes.at(jj);
        const double L = std::hypot(e.first - a.first, e.second - a.second);
        if (L < EPS) continue;
        const double dx = (e.first - a.first) / L;
        const double dy = (e.second - a.second) / L;
        const std::size_t ki = index.at(i);
        const std::size_t kj = index.at(jj);
        A[2 * ki][c] += dx;
        A[2 * ki + 1][c] += dy;
        A[2 * kj][c] += -dx;
        A[2 * kj + 1][c] += -dy;
    }
    for (std::size_t u = 0; u < r; ++u) {
        const std::size_t k = index.at(fb.unknowns[u].node);
        A[2 * k][m + u] = fb.unknowns[u].dx;
        A[2 * k + 1][m + u] = fb.unknowns[u].dy;
    }
    const auto values = solve(A, b);
    if (!values) return failure("Joint equilibrium equations are singular. Check truss geometry and supports.");
    if (!all_finite(*values)) return failure(std::string(solver::result::TOO_LARGE));

    Value::List member_forces;
    Value::List reactions;
    for (std::size_t c = 0; c < m; ++c) {
        const double v = (*values)[c];
        member_forces.push_back(Value::Map{
            {"member", members[c].at(0)}, {"value", v}, {"state", v >= 0.0 ? "Tension" : "Compression"}});
    }
    for (std::size_t u = 0; u < r; ++u) reactions.push_back(reaction_record(fb.unknowns[u], (*values)[m + u], true));
    if (const auto node = compressed_cable(model.get("supports"), reactions)) {
        return failure("Cable support at node " + core::num::integer(*node) + CABLE_TAIL);
    }

    Value::List steps;
    steps.push_back(step("Method of Joints setup", "\\\\sum F_x=0,\\\\qquad \\\\sum F_y=0",
                         "Two equilibrium equations are written at each joint. Positive axial force means tension."));
    for (const Value& s : fb.load_steps.as_list()) steps.push_back(s);
    for (const Value& rec : reactions) {
        steps.push_back(step("Reaction at node " + core::num::integer(rec.get("node").as_int()),
                             rec.get("component").as_text() + "=" + f3(rec.get("value").as_real()) +
                                 "\\\\,\\\\mathrm{kN}",
                             "Obtained from the assembled joint-equilibrium equations."));
    }
    for (const Value& rec : member_forces) {
        const std::string id = pr::to_text(rec.get("member"));
        const std::string state = lower(rec.get("state").as_text());
        steps.push_back(step("Member " + id, "N_{" + id + "}=" + f3(rec.get("value").as_real()) + "\\\\,\\\\mathrm{kN}",
                             "Positive is tension; this result is " + state + "."));
    }
    double rx = 0.0;
    double ry = 0.0;
    for (const Force& f : fb.forces) {
        rx += f.fx;
        ry += f.fy;
    }
    for (std::size_t u = 0; u < r; ++u) {
        rx += (*values)[m + u] * fb.unknowns[u].dx;
        ry += (*values)[m + u] * fb.unknowns[u].dy;
    }
    return Value::Map{{"ok", true},
                      {"message", "Analysis completed using the method of joints."},
                      {"steps", std::move(steps)},
                      {"reactions", std::move(reactions)},
                      {"member_forces", std::move(member_forces)},
                      {"structure", "truss"},
                      {"checks", Value::Map{{"sum_fx", rx}, {"sum_fy", ry}}}};
}

Value rigid_body_branch(const Value& model, const FreeBody& fb) {
    const std::size_t count = fb.unknowns.size();
    if (count > 3) {
        return failure("Classical equilibrium alone has 3 equations but this model has " +
                       core::num::integer(std::int64_t(count)) +
                       " reaction unknowns. The structure is statically indeterminate; select a compatibility method "
                       "such as Force Method, Slope-Deflection, Moment Distribution, Castigliano, or Matrix Stiffness.");
    }
    if (count < 3) {
        return failure("Classical equilibrium needs exactly 3 reaction unknowns but this model has " +
                       core::num::integer(std::int64_t(count)) +
                       ". Add or change supports so the structure is stable.");
    }
    double fx = 0.0;
    double fy = 0.0;
    for (const Force& f : fb.forces) {
        fx += f.fx;
        fy += f.fy;
    }
    const double xr = fb.unknowns[0].x;
    const double yr = fb.unknowns[0].y;
    double mz = 0.0;
    for (const Force& f : fb.forces) mz += (f.x - xr) * f.fy - (f.y - yr) * f.fx;
    double mc = 0.0;
    for (const auto& [c, label] : fb.couples) mc += c;
    mz += mc;
    std::vector<double> dxs, dys, moment_coeffs;
    for (const Unknown& u : fb.unknowns) {
        dxs.push_back(u.dx);
        dys.push_back(u.dy);
        moment_coeffs.push_back(u.name == "M" ? 1.0 : (u.x - xr) * u.dy - (u.y - yr) * u.dx);
    }
    const std::vector<std::vector<double>> A{dxs, dys, moment_coeffs};
    const std::vector<double> rhs{-fx, -fy, -mz};
    const auto values = solve(A, rhs);
    if (!values) return failure("The equilibrium equations are singular. Check support directions and geometry.");
    if (!all_finite(*values)) return failure(std::string(solver::result::TOO_LARGE));
    Value::List reactions;
    for (std::size_t u = 0; u < count; ++u) reactions.push_back(reaction_record(fb.unknowns[u], (*values)[u], false));
    if (const auto node = compressed_cable(model.get("supports"), reactions)) {
        return failure("Cable support at node " + core::num::integer(*node) + CABLE_TAIL);
    }
    std::vector<std::string> names;
    for (const Unknown& u : fb.unknowns) names.push_back(u.name + "_{" + core::num::integer(u.node) + "}");
    const auto equation = [&](const std::vector<double>& coefficients, double b, const std::string& symbol) {
        std::string terms;
        for (std::size_t k = 0; k < coefficients.size(); ++k) {
            if (std::abs(coefficients[k]) > EPS) {
                if (!terms.empty()) terms += " + ";
                terms += "(" + f3(coefficients[k]) + ")" + names[k];
            }
        }
        if (terms.empty()) terms = "0";
        return "\\\\sum " + symbol + "=0:\\quad " + terms + " = " + f3(b);
    };
    Value::List steps;
    steps.push_back(step("Free-body diagram", "\\\\sum F_x=0,\\\\qquad \\\\sum F_y=0,\\\\qquad \\\\sum M_A=0",
                         "Replace distributed loads by their equivalent resultants and solve the three independent "
                         "equilibrium equations. Moments are taken about labeled support A."));
    for (const Value& s : fb.load_steps.as_list()) steps.push_back(s);
    steps.push_back(step("Applied loads",
                         "\\\\sum F_x^{load}=" + f3(fx) + "\\\\;\\\\mathrm{kN},\\\\quad \\\\sum F_y^{load}=" + f3(fy) +
                             "\\\\;\\\\mathrm{kN}",
                         "Global directions are +X to the right and +Y upward."));
    steps.push_back(step("Applied-load resultant moment about A",
                         "\\\\sum M_A^{load}=" + f3(mz) + "\\\\;\\\\mathrm{kN\\\\,m}",
                         "Moments include each force's perpendicular lever arm plus applied couples."));
    steps.push_back(step("Horizontal equilibrium equation", equation(dxs, -fx, "F_x"),
                         "Substitute the horizontal components of the unknown reactions."));
    steps.push_back(step("Vertical equilibrium equation", equation(dys, -fy, "F_y"),
                         "Substitute the vertical components of the unknown reactions."));
    steps.push_back(step("Moment equilibrium equation", equation(moment_coeffs, -mz, "M_A"),
                         "Moments are taken about labeled support A; reactions at A have zero lever arm."));
    for (std::size_t u = 0; u < count; ++u) {
        const std::string unit = fb.unknowns[u].name == "M" ? "kN\\,m" : "kN";
        steps.push_back(step("Solve " + names[u], names[u] + "=" + f3((*values)[u]) + "\\\\,\\\\mathrm{" + unit + "}",
                             "Value obtained by solving the three simultaneous equilibrium equations."));
    }
    double rx = fx;
    double ry = fy;
    double rm = mz;
    double sx = 0.0, sy = 0.0, sm = 0.0;
    for (std::size_t u = 0; u < count; ++u) {
        sx += (*values)[u] * dxs[u];
        sy += (*values)[u] * dys[u];
        sm += (*values)[u] * moment_coeffs[u];
    }
    rx += sx;
    ry += sy;
    rm += sm;
    Value::List forces;
    for (const Force& f : fb.forces) {
        forces.push_back(Value::Map{{"x", f.x}, {"y", f.y}, {"fx", f.fx}, {"fy", f.fy}, {"label", f.label}});
    }
    Value::List matrix;
    for (const auto& row : A) matrix.push_back(Value::List(row.begin(), row.end()));
    Value::List unknown_names;
    for (const Unknown& u : fb.unknowns) unknown_names.push_back(u.name + "_" + core::num::integer(u.node));
    const bool has_members = !model.get("members").as_list().empty();
    return Value::Map{
        {"ok", true},
        {"message", "Analysis completed using planar rigid-body equilibrium."},
        {"steps", std::move(steps)},
        {"reactions", std::move(reactions)},
        {"forces", std::move(forces)},
        {"structure", has_members ? "beam" : "structure"},
        {"equilibrium_system", Value::Map{{"coefficient_matrix", std::move(matrix)},
                                          {"right_hand_side", Value::List{-fx, -fy, -mz}},
                                          {"unknowns", std::move(unknown_names)},
                                          {"moment_reference", "A"}}},
        {"checks", Value::Map{{"sum_fx", rx}, {"sum_fy", ry}, {"sum_m", rm}}}};
}

}  // namespace

std::vector<Unknown> support_unknowns(const Value& support, const Nodes& nodes) {
    if (support.size() != 3) throw core::ValueError("support entry must be (joint, kind, angle)");
    const std::int64_t node = pr::to_int(support.at(0));
    const XY& p = nodes.at(node);
    const std::string kind = lower(support.at(1).as_text());
    if (kind.find("fixed") != std::string::npos) {
        return {{node, "R_x", p.first, p.second, 1.0, 0.0},
                {node, "R_y", p.first, p.second, 0.0, 1.0},
                {node, "M", p.first, p.second, 0.0, 0.0}};
    }
    if (kind.find("hinge") != std::string::npos || kind.find("pin") != std::string::npos) {
        return {{node, "R_x", p.first, p.second, 1.0, 0.0}, {node, "R_y", p.first, p.second, 0.0, 1.0}};
    }
    const auto [c, s] = utils::angles::screen_angle_components(pr::to_real(support.at(2)));
    return {{node, "R_n", p.first, p.second, c, s}};
}

std::optional<std::vector<double>> solve(const std::vector<std::vector<double>>& A, const std::vector<double>& b) {
    return solver::direct_stiffness::gauss_jordan(A, b, solver::direct_stiffness::Pivot::Absolute);
}

FreeBody free_body(const Value& model) {
    FreeBody fb;
    fb.nodes = read_nodes(model.get("nodes"));
    const Value::List& members = model.get("members").as_list();
    const Value::List& supports = model.get("supports").as_list();
    const Value::List& loads = model.get("loads").as_list();
    std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> member_map;
    for (const Value& row : members) {
        if (row.size() != 3) throw core::ValueError("member entry must be (id, i, j)");
        member_map[pr::to_int(row.at(0))] = {pr::to_int(row.at(1)), pr::to_int(row.at(2))};
    }
    Value::List steps;
    for (const Value& load : loads) {
        const std::string typ = lower(pr::to_text(required(load, "type")));
        const std::string scope = lower(pr::to_text(required(load, "scope")));
        const std::string id = pr::to_text(required(load, "id"));
        if (typ == "moment") {
            fb.couples.emplace_back(moment_ccw(load), "M_" + id);
            continue;
        }
        if (scope == "node") {
            const auto node = exact_id(required(load, "node_id"));
            if (node && fb.nodes.contains(*node)) {
                const XY& p = fb.nodes.at(*node);
                const double mag = number_or_zero(required(load, "P_kN"));
                const auto [dx, dy] = load_direction(load);
                fb.forces.push_back({p.first, p.second, mag * dx, mag * dy, "P_" + id});
            }
            continue;
        }
        if (scope == "member") {
            const auto member = exact_id(required(load, "member_id"));
            if (member && member_map.count(*member)) {
                const auto [i, j] = member_map.at(*member);
                const auto r = member_load_force(load, fb.nodes.at(i), fb.nodes.at(j));
                if (r) fb.forces.push_back({r->x, r->y, r->fx, r->fy, "P_" + id});
            }
        }
    }
    for (const Force& f : fb.forces) {
        steps.push_back(step("Load " + f.label,
                             f.label + "=(" + f3(f.fx) + "\\\\,\\\\mathrm{kN},\\," + f3(f.fy) +
                                 "\\\\,\\\\mathrm{kN})\\\\quad @\\\\quad (" + f3(f.x) + ",\\," + f3(f.y) + ")",
                             "This is the force used in the free-body diagram. Distributed loads are first replaced by "
                             "their statically equivalent resultant."));
    }
    fb.load_steps = std::move(steps);
    for (const Value& s : supports) {
        if (s.size() != 3) throw core::ValueError("support entry must be (joint, kind, angle)");
        if (!fb.nodes.contains(pr::to_int(s.at(0)))) continue;
        for (Unknown& u : support_unknowns(s, fb.nodes)) fb.unknowns.push_back(std::move(u));
    }
    return fb;
}

Value analyze(const Value& model) {
    const FreeBody fb = free_body(model);
    std::set<long long> all_y;
    for (std::int64_t id : fb.nodes.order) all_y.insert(std::llround(fb.nodes.at(id).second * 1e9));
    bool has_fixed = false;
    for (const Value& s : model.get("supports").as_list()) {
        if (lower(pr::to_text(s.at(1))).find("fixed") != std::string::npos) has_fixed = true;
    }
    bool all_node_scope = true;
    for (const Value& load : model.get("loads").as_list()) {
        const Value* scope = pr::field(load, "scope");
        if (!(scope && scope->is_text() && scope->as_text() == "node")) all_node_scope = false;
    }
    const bool is_truss = all_y.size() > 1 && !has_fixed && fb.couples.empty() && all_node_scope;
    return is_truss ? truss_branch(model, fb) : rigid_body_branch(model, fb);
}

}  // namespace analysis_engine
