#include "analysis_engine/member_diagrams.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "core/plain_record.hpp"
#include "utils/angles.hpp"

namespace analysis_engine {

namespace pr = core::plain_record;
using core::Value;

namespace {

using MemberMap = std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>>;

// Where a load of the model acts, as the analysis counts it.
struct Placed {
    enum Kind { NodeForce, NodeCouple, MemberLoad, MemberCouple } kind = NodeForce;
    std::int64_t target = 0;  // joint or member
    const Value* load = nullptr;
    double couple = 0.0;      // kN·m CCW
};

double along(const Value& load, double L) {
    const Value& xv = required(load, "x");
    const double a = xv.is_null() ? L / 2.0 : pr::to_real(xv);
    return std::max(0.0, std::min(L, a));
}

}  // namespace

std::optional<Resultant> member_load_resultant(const Value& load, std::int64_t member_id, const Value& model) {
    const Nodes nodes = read_nodes(model.get("nodes"));
    for (const Value& row : pr::list_or_empty(model, "members")) {
        if (pr::to_int(row.at(0)) != member_id) continue;
        const XY& a = nodes.at(pr::to_int(row.at(1)));
        const XY& b = nodes.at(pr::to_int(row.at(2)));
        return member_load_force(load, a, b);
    }
    return std::nullopt;
}

Value classical_member_diagrams(const Value& model, const Value& result, int samples) {
    const Value* nodes_value = pr::field(model, "nodes");
    const Nodes nodes = (nodes_value && !nodes_value->is_null()) ? read_nodes(*nodes_value) : Nodes{};
    const Value::List& member_rows = pr::list_or_empty(model, "members");
    const Value::List& reactions = pr::list_or_empty(result, "reactions");
    if (nodes.order.empty() || member_rows.empty() || reactions.empty()) return Value::Map{};

    std::map<std::int64_t, std::vector<std::pair<std::int64_t, std::int64_t>>> adjacency;
    for (std::int64_t id : nodes.order) adjacency[id];
    MemberMap member_map;
    std::vector<std::array<std::int64_t, 3>> members;
    for (const Value& row : member_rows) {
        if (row.size() != 3) throw core::ValueError("member entry must be (id, i, j)");
        const std::int64_t m = pr::to_int(row.at(0));
        const std::int64_t i = pr::to_int(row.at(1));
        const std::int64_t j = pr::to_int(row.at(2));
        if (!nodes.contains(i) || !nodes.contains(j)) return Value::Map{};
        adjacency[i].emplace_back(m, j);
        adjacency[j].emplace_back(m, i);
        member_map[m] = {i, j};
        members.push_back({m, i, j});
    }
    std::map<std::int64_t, double> support_angle;
    for (const Value& s : pr::list_or_empty(model, "supports")) {
        support_angle[pr::to_int(s.at(0))] = pr::to_real(s.at(2));
    }
    const int count = std::max(21, samples);

    // Every load the analysis counts, placed once.
    std::vector<Placed> placed;
    for (const Value& load : pr::list_or_empty(model, "loads")) {
        const std::string typ = lower(pr::to_text(required(load, "type")));
        const std::string scope = lower(pr::to_text(required(load, "scope")));
        if (typ == "moment") {
            const double c = moment_ccw(load);
            if (scope == "node") {
                const auto node = exact_id(required(load, "node_id"));
                if (node && nodes.contains(*node)) {
                    placed.push_back({Placed::NodeCouple, *node, &load, c});
                    continue;
                }
            } else if (scope == "member") {
                const auto member = exact_id(required(load, "member_id"));
                if (member && member_map.count(*member)) {
                    placed.push_back({Placed::MemberCouple, *member, &load, c});
                    continue;
                }
            }
            return Value::Map{};  // a couple of the analysis that no cut can place
        }
        if (scope == "node") {
            const auto node = exact_id(required(load, "node_id"));
            if (node && nodes.contains(*node)) placed.push_back({Placed::NodeForce, *node, &load, 0.0});
        } else if (scope == "member") {
            const auto member = exact_id(required(load, "member_id"));
            if (member && member_map.count(*member)) placed.push_back({Placed::MemberLoad, *member, &load, 0.0});
        }
    }

    Value::Map out;
    for (const auto& [member, i, j] : members) {
        // The free body of end i: everything still joined to i without this member.
        std::set<std::int64_t> side{i};
        std::vector<std::int64_t> stack{i};
        while (!stack.empty()) {
            const std::int64_t n = stack.back();
            stack.pop_back();
            for (const auto& [m, other] : adjacency[n]) {
                if (m == member || side.count(other)) continue;
                side.insert(other);
                stack.push_back(other);
            }
        }
        if (side.count(j)) return Value::Map{};
        const double xi = nodes.at(i).first;
        const double yi = nodes.at(i).second;
        const double xj = nodes.at(j).first;
        const double yj = nodes.at(j).second;
        const double L = std::hypot(xj - xi, yj - yi);
        if (L <= EPS) return Value::Map{};
        const double tx = (xj - xi) / L;
        const double ty = (yj - yi) / L;
        const double nx = -ty;
        const double ny = tx;

        double Fx = 0.0, Fy = 0.0, Mi = 0.0;
        for (const Value& entry : reactions) {
            const std::int64_t node = pr::to_int(pr::value(entry, "node", -1));
            if (!side.count(node)) continue;
            const double value = pr::to_real(pr::value(entry, "value", 0.0));
            const std::string component = lower(pr::to_text(pr::value(entry, "component", "")));
            double rx = 0.0, ry = 0.0, rm = 0.0;
            if (component == "r_x" || component == "rx") {
                rx = value;
            } else if (component == "ry" || component == "r_y") {
                ry = value;
            } else if (component == "r_n" || component == "rn") {
                const auto it = support_angle.find(node);
                const auto [dx, dy] = utils::angles::screen_angle_components(it == support_angle.end() ? 90.0 : it->second);
                rx = value * dx;
                ry = value * dy;
            } else if (component == "m") {
                rm = value;
            }
            const auto [x, y] = nodes.at(node);
            Fx += rx;
            Fy += ry;
            Mi += (x - xi) * ry - (y - yi) * rx + rm;
        }
        const auto add_force = [&](double fx, double fy, double x, double y) {
            Fx += fx;
            Fy += fy;
            Mi += (x - xi) * fy - (y - yi) * fx;
        };
        for (const Placed& p : placed) {
            switch (p.kind) {
                case Placed::NodeCouple:
                    if (side.count(p.target)) Mi += p.couple;
                    break;
                case Placed::NodeForce:
                    if (side.count(p.target)) {
                        const auto [x, y] = nodes.at(p.target);
                        const double P = number_or_zero(required(*p.load, "P_kN"));
                        const auto [dx, dy] = load_direction(*p.load);
                        add_force(P * dx, P * dy, x, y);
                    }
                    break;
                case Placed::MemberCouple:
                case Placed::MemberLoad: {
                    if (p.target == member) break;
                    const auto [a, b] = member_map.at(p.target);
                    if (!side.count(a) || !side.count(b)) break;
                    if (p.kind == Placed::MemberCouple) {
                        Mi += p.couple;
                    } else if (const auto r = member_load_force(*p.load, nodes.at(a), nodes.at(b))) {
                        add_force(r->fx, r->fy, r->x, r->y);
                    }
                    break;
                }
            }
        }
        const double Ni = Fx * tx + Fy * ty;
        const double Vi = Fx * nx + Fy * ny;
        std::vector<double> xs(count), axial(count, Ni), shear(count, Vi), moment(count);
        for (int k = 0; k < count; ++k) {
            xs[k] = L * k / (count - 1);
            moment[k] = -Mi + Vi * xs[k];
        }
        double q = 0.0;
        bool piecewise = false;
        for (const Placed& p : placed) {
            if (p.target != member || (p.kind != Placed::MemberLoad && p.kind != Placed::MemberCouple)) continue;
            const Value& load = *p.load;
            if (p.kind == Placed::MemberCouple) {
                piecewise = true;
                const double a = along(load, L);
                for (int k = 0; k < count; ++k) {
                    if (xs[k] >= a) moment[k] -= p.couple;
                }
                continue;
            }
            const auto [dx, dy] = load_direction(load);
            const double transverse = dx * nx + dy * ny;
            const auto profile = distributed_profile(load, L);
            if (!profile) {  // a point load
                piecewise = true;
                const double a = along(load, L);
                const double P = number_or_zero(required(load, "P_kN")) * transverse;
                for (int k = 0; k < count; ++k) {
                    if (xs[k] >= a) {
                        shear[k] += P;
                        moment[k] += P * (xs[k] - a);
                    }
                }
                continue;
            }
            const Distributed& d = *profile;
            const double s = d.start;
            const double e = d.end;
            const double span = e - s;
            const bool uniform = !d.parabolic && d.w1 == d.w2;
            if (uniform && s <= EPS && std::abs(e - L) <= EPS) {
                q += d.w1 * transverse;
            } else {
                piecewise = true;
            }
            for (int k = 0; k < count; ++k) {
                const double l = std::max(0.0, std::min(xs[k], e) - s);
                if (l == 0.0) continue;
                const double dd = xs[k] - s;
                double force = 0.0;
                double mom = 0.0;
                if (uniform) {
                    force = d.w1 * l;
                    mom = d.w1 * l * (xs[k] - (s + l / 2.0));
                } else if (d.parabolic) {
                    const double a1 = 4.0 * d.peak / span;
                    const double a2 = 4.0 * d.peak / (span * span);
                    force = a1 * l * l / 2.0 - a2 * l * l * l / 3.0;
                    mom = a1 * (dd * l * l / 2.0 - l * l * l / 3.0) - a2 * (dd * l * l * l / 3.0 - l * l * l * l / 4.0);
                } else {
                    const double slope = (d.w2 - d.w1) / span;
                    force = d.w1 * l + slope * l * l / 2.0;
                    mom = d.w1 * (l * dd - l * l / 2.0) + slope * (dd * l * l / 2.0 - l * l * l / 3.0);
                }
                shear[k] += force * transverse;
                moment[k] += mom * transverse;
            }
        }
        for (const std::vector<double>* v : {&axial, &shear, &moment}) {
            for (double x : *v) {
                if (!std::isfinite(x)) return Value::Map{};  // never a diagram that is not a number
            }
        }
        const auto scaled = [](const std::vector<double>& v) {
            Value::List l;
            l.reserve(v.size());
            for (double x : v) l.emplace_back(x * 1000.0);
            return l;
        };
        out.insert_or_assign(pr::id_key(member),
                             Value::Map{{"member", member},
                                        {"i", i},
                                        {"j", j},
                                        {"length_m", L},
                                        {"x_m", Value::List(xs.begin(), xs.end())},
                                        {"axial_N", scaled(axial)},
                                        {"shear_N", scaled(shear)},
                                        {"moment_Nm", scaled(moment)},
                                        {"deflection_m", Value::List{}},
                                        {"axial_i_N", Ni * 1000.0},
                                        {"shear_i_N", Vi * 1000.0},
                                        {"moment_i_Nm", Mi * 1000.0},
                                        {"qy_Npm", q * 1000.0},
                                        {"load_profile", piecewise ? "piecewise" : "uniform"},
                                        {"v_i_m", 0.0},
                                        {"theta_i_rad", 0.0},
                                        {"v_j_m", 0.0},
                                        {"theta_j_rad", 0.0}});
    }
    return out;
}

std::optional<Value> double_integrate_moment_ordinates(const Value& x_m, const Value& moment_Nm, const Value& EI_kNm2,
                                                       const Value& deflection_i_m, const Value& deflection_j_m,
                                                       const Value& slope_i_rad) {
    std::vector<double> x, M;
    double EI = 0.0, v_i = 0.0;
    std::optional<double> v_j, theta_i;
    try {
        for (const Value& v : x_m.as_list()) x.push_back(pr::to_real(v));
        for (const Value& v : moment_Nm.as_list()) M.push_back(pr::to_real(v) / 1000.0);
        EI = pr::to_real(EI_kNm2);
        v_i = pr::to_real(deflection_i_m);
        if (!deflection_j_m.is_null()) v_j = pr::to_real(deflection_j_m);
        if (!slope_i_rad.is_null()) theta_i = pr::to_real(slope_i_rad);
    } catch (const core::Error&) {
        return std::nullopt;
    }
    const std::size_t n = x.size();
    if (n < 2 || M.size() != n || !(EI > EPS)) return std::nullopt;
    for (std::size_t k = 1; k < n; ++k) {
        if (!(x[k] > x[k - 1])) return std::nullopt;
    }
    std::vector<double> S(n, 0.0), D(n, 0.0);
    for (std::size_t k = 1; k < n; ++k) {
        const double dx = x[k] - x[k - 1];
        S[k] = S[k - 1] + (M[k - 1] + M[k]) * dx / 2.0;
        D[k] = D[k - 1] + (S[k - 1] + S[k]) * dx / 2.0;
    }
    const double span = x[n - 1] - x[0];
    const double c2 = EI * v_i;
    const double c1 = theta_i ? EI * *theta_i : (EI * v_j.value_or(0.0) - c2 - D[n - 1]) / span;
    Value::List slope, deflection;
    for (std::size_t k = 0; k < n; ++k) {
        slope.emplace_back((S[k] + c1) / EI);
        deflection.emplace_back((D[k] + c1 * (x[k] - x[0]) + c2) / EI);
    }
    return Value(Value::Map{{"deflection_m", std::move(deflection)},
                            {"slope_rad", std::move(slope)},
                            {"integration_C1_kNm2", c1},
                            {"integration_C2_kNm3", c2}});
}

}  // namespace analysis_engine
