#include "solver/direct_stiffness.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>
#include <utility>

#include "core/text.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "core/plain_record.hpp"
#include "solver/result.hpp"

namespace solver::direct_stiffness {

namespace pr = core::plain_record;
using core::AnalysisError;
using core::Value;

namespace {

// The threshold below which a cable force counts as compression (newtons in
// the model builder's units); a threshold of its own, not TOL.
constexpr double CABLE_COMPRESSION = 1e-7;
// The equilibrium check's tolerance, relative to max(1, ‖P‖∞).
constexpr double EQUILIBRIUM_TOL = 1e-7;

std::string id_text(std::int64_t id) { return core::num::integer(id); }

using core::text::lower;

std::string trimmed(const std::string& s) {
    constexpr std::string_view blanks = " \t\n\r\f\v";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

bool contains(const std::string& text, std::string_view word) {
    return text.find(word) != std::string::npos;
}

Value list_of(const Vector& v) {
    Value::List out;
    out.reserve(v.size());
    for (double x : v) out.emplace_back(x);
    return Value(std::move(out));
}

Value list_of(const Matrix& m) {
    Value::List out;
    out.reserve(m.size());
    for (const Vector& row : m) out.push_back(list_of(row));
    return Value(std::move(out));
}

Value list_of(const std::vector<std::size_t>& v) {
    Value::List out;
    out.reserve(v.size());
    for (std::size_t x : v) out.emplace_back(static_cast<std::int64_t>(x));
    return Value(std::move(out));
}

std::int64_t node_reference(const Value& record) {
    return pr::to_int(pr::value_of(record, {"node", "node_id"}));
}

// The member's id as the model holds it, or the text "i-j".
Value member_id(const Value& member, const detail::Geometry& g) {
    return pr::value(member, "id", Value(id_text(g.i) + "-" + id_text(g.j)));
}

void require_finite(const Vector& v) {
    for (double x : v) {
        if (!std::isfinite(x)) throw AnalysisError(std::string(solver::result::TOO_LARGE));
    }
}

}  // namespace

namespace detail {

// ---------------------------------------------------------------------------
// Model reading

NodeTable nodes(const Value& model) {
    NodeTable table;
    for (const Value& entry : pr::list_or_empty(model, "nodes")) {
        std::int64_t id = 0;
        double x = 0.0;
        double y = 0.0;
        try {
            const Value* vid = pr::field(entry, "id");
            const Value* vx = pr::field(entry, "x");
            const Value* vy = pr::field(entry, "y");
            if (vid == nullptr || vx == nullptr || vy == nullptr) {
                throw core::KeyError("node field missing");
            }
            id = pr::to_int(*vid);
            x = pr::to_real(*vx);
            y = pr::to_real(*vy);
        } catch (const core::Error&) {
            throw AnalysisError("Each node requires id, x, and y.");
        }
        if (table.index.contains(id)) {
            throw AnalysisError("Duplicate node id " + id_text(id) + ".");
        }
        table.index.emplace(id, table.ids.size());
        table.ids.push_back(id);
        table.coords.emplace_back(x, y);
    }
    if (table.ids.empty()) throw AnalysisError("No nodes defined.");
    return table;
}

Geometry member_geometry(const Value& member, const NodeTable& nodes) {
    Geometry g;
    g.i = pr::to_int(pr::value_of(member, {"i", "start_node"}));
    g.j = pr::to_int(pr::value_of(member, {"j", "end_node"}));
    const auto pi = nodes.index.find(g.i);
    const auto pj = nodes.index.find(g.j);
    if (pi == nodes.index.end() || pj == nodes.index.end()) {
        throw AnalysisError("Member references missing node " + id_text(g.i) + "->" + id_text(g.j) +
                            ".");
    }
    const auto [xi, yi] = nodes.coords[pi->second];
    const auto [xj, yj] = nodes.coords[pj->second];
    const double dx = xj - xi;
    const double dy = yj - yi;
    g.L = std::hypot(dx, dy);
    if (g.L <= TOL) {
        throw AnalysisError("Member " + id_text(g.i) + "->" + id_text(g.j) + " has zero length.");
    }
    g.c = dx / g.L;
    g.s = dy / g.L;
    return g;
}

Vector load_vector(const Value& model, const NodeIndex& index, int per_node) {
    const auto per = static_cast<std::size_t>(per_node);
    Vector P(per * index.size(), 0.0);
    for (const Value& load : pr::list_or_empty(model, "nodal_loads")) {
        const std::int64_t id = node_reference(load);
        const auto at = index.find(id);
        if (at == index.end()) {
            throw AnalysisError("Nodal load references missing node " + id_text(id) + ".");
        }
        const std::size_t b = per * at->second;
        P[b] += pr::to_real(pr::value(load, "fx", 0.0));
        P[b + 1] += pr::to_real(pr::value(load, "fy", 0.0));
        if (per_node == 3) P[b + 2] += pr::to_real(pr::value(load, "mz", 0.0));
    }
    return P;
}

// ---------------------------------------------------------------------------
// Supports

Restraints constraints(const Value& model, const NodeIndex& index, int per_node) {
    static constexpr const char* COMPONENTS[3] = {"ux", "uy", "rz"};
    const auto per = static_cast<std::size_t>(per_node);
    Restraints out;
    for (const Value& support : pr::list_or_empty(model, "supports")) {
        const std::int64_t id = node_reference(support);
        const auto at = index.find(id);
        if (at == index.end()) {
            throw AnalysisError("Support references missing node " + id_text(id) + ".");
        }
        const std::size_t base = per * at->second;
        const std::string kind = lower(pr::to_text(pr::value(support, "type", "")));
        bool inferred[3] = {false, false, false};
        if (contains(kind, "fixed")) {
            inferred[0] = inferred[1] = true;
            inferred[2] = per_node == 3;
        } else if (contains(kind, "pin") || contains(kind, "hinge")) {
            inferred[0] = inferred[1] = true;
        } else if (contains(kind, "roller")) {
            inferred[1] = true;
        }
        for (std::size_t k = 0; k < per; ++k) {
            const std::string name = COMPONENTS[k];
            const Value* flag = pr::field(support, name);
            const bool restrained = flag != nullptr ? pr::to_bool(*flag) : inferred[k];
            if (!restrained) continue;
            const std::size_t dof = base + k;
            out.fixed.push_back(dof);
            out.prescribed[dof] = pr::to_real(pr::value(support, name + "_value", 0.0));
        }
    }
    std::sort(out.fixed.begin(), out.fixed.end());
    out.fixed.erase(std::unique(out.fixed.begin(), out.fixed.end()), out.fixed.end());
    return out;
}

std::vector<Directional> directional_support_constraints(const Value& model, const NodeIndex& index,
                                                         int per_node) {
    std::vector<Directional> out;
    for (const Value& support : pr::list_or_empty(model, "supports")) {
        const std::string kind = lower(trimmed(pr::to_text(pr::value(support, "type", ""))));
        if (kind != "link" && kind != "cable") continue;
        const std::int64_t id = node_reference(support);
        const auto at = index.find(id);
        if (at == index.end()) {
            throw AnalysisError("Support references missing node " + id_text(id) + ".");
        }
        const std::string bad_angle = std::string(kind == "link" ? "Link" : "Cable") +
                                      " support at node " + id_text(id) +
                                      " needs a valid direction angle.";
        double angle = 0.0;
        try {
            angle = pr::to_real(pr::value_of(support, {"angle_deg", "angle"}, 90.0));
        } catch (const core::TypeError&) {
            throw AnalysisError(bad_angle);
        } catch (const core::ValueError&) {
            throw AnalysisError(bad_angle);
        }
        // An infinite or undefined angle names no direction either.
        if (!std::isfinite(angle)) throw AnalysisError(bad_angle);
        const double theta = (angle * std::numbers::pi) / 180.0;
        Directional d;
        d.node = id;
        d.type = kind;
        d.dof = static_cast<std::size_t>(per_node) * at->second;
        d.cx = std::cos(theta);
        d.cy = std::sin(theta);
        d.value = 0.0;
        out.push_back(std::move(d));
    }
    return out;
}

std::pair<Vector, Vector> solve_with_directional_constraints(
    const Matrix& K, const Vector& P, const std::vector<std::size_t>& fixed,
    const std::map<std::size_t, double>& prescribed, const std::vector<Directional>& directional) {
    const std::size_t ndof = P.size();
    std::vector<bool> is_fixed(ndof, false);
    for (std::size_t dof : fixed) is_fixed.at(dof) = true;
    std::vector<std::size_t> free;
    for (std::size_t dof = 0; dof < ndof; ++dof) {
        if (!is_fixed[dof]) free.push_back(dof);
    }
    if (fixed.empty() && directional.empty()) {
        throw AnalysisError("No support restraints were found. Add supports before analysis.");
    }
    const auto imposed = [&prescribed](std::size_t dof) {
        const auto it = prescribed.find(dof);
        return it == prescribed.end() ? 0.0 : it->second;
    };
    const std::size_t n = free.size();
    Matrix Kff(n, Vector(n, 0.0));
    Vector rhs(n, 0.0);
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = 0; b < n; ++b) Kff[a][b] = K[free[a]][free[b]];
        double moved = 0.0;
        for (std::size_t c : fixed) moved += K[free[a]][c] * imposed(c);
        rhs[a] = P[free[a]] - moved;
    }
    Vector solved;
    Vector multipliers;
    if (directional.empty()) {
        solved = solve(Kff, rhs);
    } else {
        const std::size_t m = directional.size();
        Matrix G(m, Vector(n, 0.0));
        Vector target(m, 0.0);
        for (std::size_t k = 0; k < m; ++k) {
            const Directional& con = directional[k];
            const std::pair<std::size_t, double> entries[2] = {{con.dof, con.cx},
                                                               {con.dof + 1, con.cy}};
            double moved = 0.0;
            for (const auto& [dof, coef] : entries) {
                if (is_fixed.at(dof)) moved += coef * imposed(dof);
            }
            target[k] = con.value - moved;
            for (std::size_t i = 0; i < n; ++i) {
                for (const auto& [dof, coef] : entries) {
                    if (dof == free[i]) G[k][i] = coef;
                }
            }
        }
        Matrix augmented;
        augmented.reserve(n + m);
        for (std::size_t i = 0; i < n; ++i) {
            Vector row = Kff[i];
            for (std::size_t k = 0; k < m; ++k) row.push_back(G[k][i]);
            augmented.push_back(std::move(row));
        }
        for (std::size_t k = 0; k < m; ++k) {
            Vector row = G[k];
            row.resize(n + m, 0.0);
            augmented.push_back(std::move(row));
        }
        Vector b = rhs;
        b.insert(b.end(), target.begin(), target.end());
        const Vector x = solve(augmented, b);
        solved.assign(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n));
        multipliers.assign(x.begin() + static_cast<std::ptrdiff_t>(n), x.end());
    }
    Vector d(ndof, 0.0);
    for (std::size_t dof = 0; dof < ndof; ++dof) d[dof] = imposed(dof);
    for (std::size_t i = 0; i < n; ++i) d[free[i]] = solved[i];
    return {std::move(d), std::move(multipliers)};
}

Value::List directional_reactions(const std::vector<Directional>& directional,
                                  const Vector& multipliers) {
    Value::List out;
    const std::size_t n = std::min(directional.size(), multipliers.size());
    for (std::size_t k = 0; k < n; ++k) {
        const Directional& con = directional[k];
        const double force = -multipliers[k];
        if (con.type == "cable" && force < -CABLE_COMPRESSION) {
            throw AnalysisError("Cable support at node " + id_text(con.node) +
                                " would carry compression (" + core::num::general(force, 6) +
                                " N). A cable is tension-only; change its direction, use a "
                                "link, or revise the structure.");
        }
        Value::Map rec;
        rec.insert_or_assign("node", Value(con.node));
        rec.insert_or_assign("component", Value(con.type));
        rec.insert_or_assign("value", Value(force));
        out.emplace_back(std::move(rec));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Result record

Value result(const Solved& s) {
    const NodeTable& table = *s.nodes;
    const auto per = static_cast<std::size_t>(s.per_node);
    static constexpr const char* COMPONENTS[3] = {"ux", "uy", "rz"};
    static constexpr const char* LABELS[3] = {"u_x", "u_y", "theta_z"};

    Value::Map node_map;
    for (std::size_t k = 0; k < table.ids.size(); ++k) {
        node_map.insert_or_assign(
            pr::id_key(table.ids[k]),
            Value(Value::List{Value(table.coords[k].first), Value(table.coords[k].second)}));
    }

    Value::List displacements;
    for (std::size_t k = 0; k < table.ids.size(); ++k) {
        Value::Map rec;
        rec.insert_or_assign("node", Value(table.ids[k]));
        rec.insert_or_assign("ux", Value(s.d[per * k]));
        rec.insert_or_assign("uy", Value(s.d[per * k + 1]));
        if (per == 3) rec.insert_or_assign("rz", Value(s.d[per * k + 2]));
        displacements.emplace_back(std::move(rec));
    }

    Value::List reactions;
    for (std::size_t dof : s.fixed) {
        Value::Map rec;
        rec.insert_or_assign("node", Value(table.ids[dof / per]));
        rec.insert_or_assign("component", Value(COMPONENTS[dof % per]));
        rec.insert_or_assign("value", Value(s.R[dof]));
        reactions.emplace_back(std::move(rec));
    }
    for (const Value& rec : s.directional_reactions) reactions.push_back(rec);

    const std::size_t ndof = s.d.size();
    std::vector<bool> held(ndof, false);
    for (std::size_t dof : s.fixed) held[dof] = true;
    for (std::size_t dof : s.inactive_dofs) held[dof] = true;
    std::vector<std::size_t> free;
    for (std::size_t dof = 0; dof < ndof; ++dof) {
        if (!held[dof]) free.push_back(dof);
    }

    // The residual of the solved system at its free DOFs: the applied loads
    // and the link and cable forces against K·d.
    Vector support_force(ndof, 0.0);
    const std::size_t paired = std::min(s.directional.size(), s.directional_reactions.size());
    for (std::size_t k = 0; k < paired; ++k) {
        const Directional& con = s.directional[k];
        const double f = s.directional_reactions[k].get("value").as_number();
        support_force[con.dof] += f * con.cx;
        support_force[con.dof + 1] += f * con.cy;
    }
    const Vector Kd = matvec(s.K, s.d);
    double max_abs = 0.0;
    for (std::size_t dof : free) {
        const double r = (Kd[dof] - s.P[dof]) - support_force[dof];
        max_abs = std::max(max_abs, std::fabs(r));
        if (std::isnan(r)) max_abs = r;
    }
    double load_scale = 1.0;
    for (double p : s.P) load_scale = std::max(load_scale, std::fabs(p));
    const bool passed = max_abs < EQUILIBRIUM_TOL * load_scale;

    Value::List dof_order;
    for (std::size_t dof = 0; dof < ndof; ++dof) {
        dof_order.emplace_back(std::string(LABELS[dof % per]) + "(" +
                               id_text(table.ids[dof / per]) + ")");
    }
    Matrix reduced(free.size(), Vector(free.size(), 0.0));
    Vector reduced_load(free.size(), 0.0);
    for (std::size_t a = 0; a < free.size(); ++a) {
        for (std::size_t b = 0; b < free.size(); ++b) reduced[a][b] = s.K[free[a]][free[b]];
        double moved = 0.0;
        for (std::size_t c : s.fixed) moved += s.K[free[a]][c] * s.d[c];
        reduced_load[a] = s.P[free[a]] - moved;
    }

    Value::Map matrix_system;
    matrix_system.insert_or_assign("dof_order", Value(std::move(dof_order)));
    matrix_system.insert_or_assign("stiffness_matrix_Npm", list_of(s.K));
    matrix_system.insert_or_assign("load_vector_N", list_of(s.P));
    matrix_system.insert_or_assign("displacement_vector", list_of(s.d));
    matrix_system.insert_or_assign("reaction_vector_N", list_of(s.R));
    matrix_system.insert_or_assign("restrained_dofs", list_of(s.fixed));
    matrix_system.insert_or_assign("inactive_dofs", list_of(s.inactive_dofs));
    matrix_system.insert_or_assign("free_dofs", list_of(free));
    matrix_system.insert_or_assign("reduced_stiffness_matrix", list_of(reduced));
    matrix_system.insert_or_assign("reduced_load_vector_N", list_of(reduced_load));

    Value::Map residuals;
    residuals.insert_or_assign("max_abs", Value(max_abs));
    Value::Map validation;
    validation.insert_or_assign("restrained_dofs",
                                Value(static_cast<std::int64_t>(s.fixed.size())));
    validation.insert_or_assign("global_equilibrium_passed", Value(passed));
    Value::Map intermediate;
    intermediate.insert_or_assign("dof_count", Value(static_cast<std::int64_t>(ndof)));
    intermediate.insert_or_assign("free_dof_count", Value(static_cast<std::int64_t>(free.size())));
    intermediate.insert_or_assign("matrix_system", Value(std::move(matrix_system)));

    Value::Map out;
    out.insert_or_assign("ok", Value(true));
    out.insert_or_assign("analysis_method", Value(s.method));
    out.insert_or_assign("converged", Value(true));
    out.insert_or_assign("nodes", Value(std::move(node_map)));
    out.insert_or_assign("nodal_displacements", Value(std::move(displacements)));
    out.insert_or_assign("reactions", Value(std::move(reactions)));
    out.insert_or_assign("member_results", Value(s.members));
    out.insert_or_assign("equilibrium_residuals", Value(std::move(residuals)));
    out.insert_or_assign("validation", Value(std::move(validation)));
    out.insert_or_assign("intermediate_calculations", Value(std::move(intermediate)));
    return Value(std::move(out));
}

// ---------------------------------------------------------------------------
// Frame element

Matrix frame_local_stiffness(double E, double A, double I, double L) {
    if (!(E > 0.0) || !(A > 0.0) || !(I > 0.0)) {
        throw AnalysisError("Frame members require positive E, A, and I.");
    }
    const double EA = E * A / L;
    const double EI = E * I;
    const double L2 = std::pow(L, 2.0);
    const double L3 = std::pow(L, 3.0);
    Matrix k = zeros(6);
    k[0][0] = EA;
    k[0][3] = -EA;
    k[3][0] = -EA;
    k[3][3] = EA;
    k[1][1] = (12.0 * EI) / L3;
    k[1][2] = (6.0 * EI) / L2;
    k[1][4] = (-12.0 * EI) / L3;
    k[1][5] = (6.0 * EI) / L2;
    k[2][1] = (6.0 * EI) / L2;
    k[2][2] = (4.0 * EI) / L;
    k[2][4] = (-6.0 * EI) / L2;
    k[2][5] = (2.0 * EI) / L;
    k[4][1] = (-12.0 * EI) / L3;
    k[4][2] = (-6.0 * EI) / L2;
    k[4][4] = (12.0 * EI) / L3;
    k[4][5] = (-6.0 * EI) / L2;
    k[5][1] = (6.0 * EI) / L2;
    k[5][2] = (2.0 * EI) / L;
    k[5][4] = (-6.0 * EI) / L2;
    k[5][5] = (4.0 * EI) / L;
    return k;
}

Matrix transform(double c, double s) {
    Matrix T = zeros(6);
    T[0][0] = c;
    T[0][1] = s;
    T[1][0] = -s;
    T[1][1] = c;
    T[2][2] = 1.0;
    T[3][3] = c;
    T[3][4] = s;
    T[4][3] = -s;
    T[4][4] = c;
    T[5][5] = 1.0;
    return T;
}

namespace {

std::vector<std::size_t> retained_of(const std::vector<std::size_t>& released) {
    std::vector<std::size_t> out;
    for (std::size_t a = 0; a < 6; ++a) {
        if (std::find(released.begin(), released.end(), a) == released.end()) out.push_back(a);
    }
    return out;
}

Matrix released_block(const Matrix& stiffness, const std::vector<std::size_t>& released) {
    Matrix krr(released.size(), Vector(released.size(), 0.0));
    for (std::size_t m = 0; m < released.size(); ++m) {
        for (std::size_t n = 0; n < released.size(); ++n) {
            krr[m][n] = stiffness[released[m]][released[n]];
        }
    }
    return krr;
}

}  // namespace

Condensed condense_frame_end_releases(const Matrix& stiffness, const Vector& fixed_end_loads,
                                      bool release_i, bool release_j) {
    Condensed out;
    if (release_i) out.released.push_back(2);
    if (release_j) out.released.push_back(5);
    if (out.released.empty()) {
        out.stiffness = stiffness;
        out.loads = fixed_end_loads;
        return out;
    }
    const std::vector<std::size_t>& released = out.released;
    const std::vector<std::size_t> retained = retained_of(released);
    const Matrix krr = released_block(stiffness, released);
    const std::size_t nr = released.size();
    Matrix krr_inv(nr, Vector(nr, 0.0));
    for (std::size_t n = 0; n < nr; ++n) {
        Vector e(nr, 0.0);
        e[n] = 1.0;
        const Vector column = solve(krr, e);
        for (std::size_t m = 0; m < nr; ++m) krr_inv[m][n] = column[m];
    }
    out.stiffness = zeros(6);
    out.loads = Vector(6, 0.0);
    for (std::size_t a : retained) {
        for (std::size_t b : retained) {
            double correction = 0.0;
            for (std::size_t m = 0; m < nr; ++m) {
                for (std::size_t n = 0; n < nr; ++n) {
                    correction +=
                        stiffness[a][released[m]] * krr_inv[m][n] * stiffness[released[n]][b];
                }
            }
            out.stiffness[a][b] = stiffness[a][b] - correction;
        }
        double correction = 0.0;
        for (std::size_t m = 0; m < nr; ++m) {
            for (std::size_t n = 0; n < nr; ++n) {
                correction +=
                    stiffness[a][released[m]] * krr_inv[m][n] * fixed_end_loads[released[n]];
            }
        }
        out.loads[a] = fixed_end_loads[a] - correction;
    }
    return out;
}

Vector recover_released_local_displacements(const Matrix& stiffness, const Vector& fixed_end_loads,
                                            const Vector& joint_displacements,
                                            const std::vector<std::size_t>& released) {
    if (released.empty()) return joint_displacements;
    const std::vector<std::size_t> retained = retained_of(released);
    const Matrix krr = released_block(stiffness, released);
    Vector rhs;
    for (std::size_t r : released) {
        double sum = 0.0;
        for (std::size_t column : retained)
            sum += stiffness[r][column] * joint_displacements[column];
        rhs.push_back(fixed_end_loads[r] - sum);
    }
    const Vector x = solve(krr, rhs);
    Vector out = joint_displacements;
    for (std::size_t k = 0; k < released.size(); ++k) out[released[k]] = x[k];
    return out;
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Solvers

using namespace detail;

Value solve_truss_2d(const Value& model) {
    const NodeTable table = nodes(model);
    const std::size_t ndof = 2 * table.ids.size();
    Matrix K = zeros(ndof);
    const Vector P = load_vector(model, table.index, 2);

    struct Info {
        const Value* member;
        Geometry g;
    };
    std::vector<Info> infos;
    for (const Value& member : pr::list_or_empty(model, "members")) {
        const Geometry g = member_geometry(member, table);
        const double E = pr::to_real(pr::value(member, "E", 0.0));
        const double A = pr::to_real(pr::value(member, "A", 0.0));
        if (!(E > 0.0) || !(A > 0.0))
            throw AnalysisError("Truss members require positive E and A.");
        const double k = (E * A) / g.L;
        const double c = g.c;
        const double s = g.s;
        const double ke[4][4] = {
            {(k * c) * c, (k * c) * s, ((-k) * c) * c, ((-k) * c) * s},
            {(k * c) * s, (k * s) * s, ((-k) * c) * s, ((-k) * s) * s},
            {((-k) * c) * c, ((-k) * c) * s, (k * c) * c, (k * c) * s},
            {((-k) * c) * s, ((-k) * s) * s, (k * c) * s, (k * s) * s},
        };
        const std::size_t pi = table.index.at(g.i);
        const std::size_t pj = table.index.at(g.j);
        const std::size_t map[4] = {2 * pi, 2 * pi + 1, 2 * pj, 2 * pj + 1};
        for (std::size_t a = 0; a < 4; ++a) {
            for (std::size_t b = 0; b < 4; ++b) K[map[a]][map[b]] += ke[a][b];
        }
        infos.push_back({&member, g});
    }

    Restraints restraints = constraints(model, table.index, 2);
    std::vector<Directional> directional = directional_support_constraints(model, table.index, 2);
    auto [d, multipliers] = solve_with_directional_constraints(K, P, restraints.fixed,
                                                               restraints.prescribed, directional);
    const Vector Kd = matvec(K, d);
    Vector R(ndof, 0.0);
    for (std::size_t k = 0; k < ndof; ++k) R[k] = Kd[k] - P[k];

    Value::List members;
    Vector forces;
    for (const Info& info : infos) {
        const Geometry& g = info.g;
        const std::size_t pi = table.index.at(g.i);
        const std::size_t pj = table.index.at(g.j);
        const double e =
            ((((-g.c) * d[2 * pi]) - g.s * d[2 * pi + 1]) + g.c * d[2 * pj]) + g.s * d[2 * pj + 1];
        const double E = pr::to_real(pr::value(*info.member, "E"));
        const double A = pr::to_real(pr::value(*info.member, "A"));
        const double N = ((E * A) / g.L) * e;
        forces.push_back(N);
        Value::Map rec;
        rec.insert_or_assign("id", member_id(*info.member, g));
        rec.insert_or_assign("i", Value(g.i));
        rec.insert_or_assign("j", Value(g.j));
        rec.insert_or_assign("axial", Value(N));
        rec.insert_or_assign("classification", Value(N >= 0.0 ? "tension" : "compression"));
        members.emplace_back(std::move(rec));
    }
    Value::List reactions = directional_reactions(directional, multipliers);
    require_finite(d);
    require_finite(R);
    require_finite(forces);

    Solved solved;
    solved.method = "direct_stiffness_truss";
    solved.nodes = &table;
    solved.per_node = 2;
    solved.d = std::move(d);
    solved.R = std::move(R);
    solved.P = P;
    solved.K = std::move(K);
    solved.fixed = std::move(restraints.fixed);
    solved.members = std::move(members);
    solved.directional = std::move(directional);
    solved.directional_reactions = std::move(reactions);
    return result(solved);
}

Value solve_frame_2d(const Value& model) {
    const NodeTable table = nodes(model);
    const std::size_t ndof = 3 * table.ids.size();
    Matrix K = zeros(ndof);
    Vector P = load_vector(model, table.index, 3);
    const Value::List& member_loads = pr::list_or_empty(model, "member_loads");
    std::vector<Value> load_keys;
    load_keys.reserve(member_loads.size());
    for (const Value& load : member_loads)
        load_keys.push_back(pr::value_of(load, {"member", "member_id"}));

    struct Info {
        const Value* member;
        Geometry g;
        Matrix kl;
        Matrix T;
        std::size_t dofs[6];
        Vector fef;
        std::vector<std::size_t> released;
    };
    std::vector<Info> infos;
    for (const Value& member : pr::list_or_empty(model, "members")) {
        Info info;
        info.member = &member;
        info.g = member_geometry(member, table);
        const Geometry& g = info.g;
        const double E = pr::to_real(pr::value(member, "E", 0));
        const double A = pr::to_real(pr::value(member, "A", 0));
        const double I = pr::to_real(pr::value(member, "I", 0));
        info.kl = frame_local_stiffness(E, A, I, g.L);
        info.T = transform(g.c, g.s);
        const std::size_t pi = table.index.at(g.i);
        const std::size_t pj = table.index.at(g.j);
        for (std::size_t a = 0; a < 3; ++a) {
            info.dofs[a] = 3 * pi + a;
            info.dofs[3 + a] = 3 * pj + a;
        }
        info.fef = Vector(6, 0.0);
        const Value own_id = pr::value(member, "id");
        for (std::size_t n = 0; n < member_loads.size(); ++n) {
            if (!(load_keys[n] == own_id)) continue;
            const double q = pr::to_real(pr::value(member_loads[n], "qy", 0.0));
            const double L = g.L;
            const double add[6] = {0.0, (q * L) / 2.0, ((q * L) * L) / 12.0,
                                   0.0, (q * L) / 2.0, (((-q) * L) * L) / 12.0};
            for (std::size_t a = 0; a < 6; ++a) info.fef[a] += add[a];
        }
        Condensed condensed = condense_frame_end_releases(
            info.kl, info.fef, pr::to_bool(pr::value(member, "release_i", false)),
            pr::to_bool(pr::value(member, "release_j", false)));
        const Matrix Tt = transpose(info.T);
        const Matrix kg = mm(Tt, mm(condensed.stiffness, info.T));
        const Vector fg = matvec(Tt, condensed.loads);
        for (std::size_t a = 0; a < 6; ++a) {
            P[info.dofs[a]] += fg[a];
            for (std::size_t b = 0; b < 6; ++b) K[info.dofs[a]][info.dofs[b]] += kg[a][b];
        }
        info.released = std::move(condensed.released);
        infos.push_back(std::move(info));
    }

    Restraints restraints = constraints(model, table.index, 3);
    std::vector<Directional> directional = directional_support_constraints(model, table.index, 3);

    std::vector<bool> is_fixed(ndof, false);
    for (std::size_t dof : restraints.fixed) is_fixed[dof] = true;
    std::vector<std::size_t> inactive;
    for (std::size_t dof = 2; dof < ndof; dof += 3) {
        double row_scale = 1.0;
        for (double v : K[dof]) row_scale = std::max(row_scale, std::fabs(v));
        const double limit = TOL * row_scale;
        if (is_fixed[dof] || !(std::fabs(P[dof]) <= limit)) continue;
        const bool idle = std::all_of(K[dof].begin(), K[dof].end(),
                                      [limit](double v) { return std::fabs(v) <= limit; });
        if (idle) inactive.push_back(dof);
    }
    std::vector<std::size_t> solve_fixed = restraints.fixed;
    solve_fixed.insert(solve_fixed.end(), inactive.begin(), inactive.end());
    std::sort(solve_fixed.begin(), solve_fixed.end());
    solve_fixed.erase(std::unique(solve_fixed.begin(), solve_fixed.end()), solve_fixed.end());

    auto [d, multipliers] =
        solve_with_directional_constraints(K, P, solve_fixed, restraints.prescribed, directional);
    const Vector Kd = matvec(K, d);
    Vector R(ndof, 0.0);
    for (std::size_t k = 0; k < ndof; ++k) R[k] = Kd[k] - P[k];

    static constexpr const char* END_FORCES[6] = {"N_i", "V_i", "M_i", "N_j", "V_j", "M_j"};
    Value::List members;
    Vector forces;
    for (const Info& info : infos) {
        Vector global(6, 0.0);
        for (std::size_t a = 0; a < 6; ++a) global[a] = d[info.dofs[a]];
        Vector dl = matvec(info.T, global);
        dl = recover_released_local_displacements(info.kl, info.fef, dl, info.released);
        const Vector kd = matvec(info.kl, dl);
        Value::Map end_forces;
        for (std::size_t a = 0; a < 6; ++a) {
            const double f = kd[a] - info.fef[a];
            forces.push_back(f);
            end_forces.insert_or_assign(END_FORCES[a], Value(f));
        }
        Value::Map rec;
        rec.insert_or_assign("id", member_id(*info.member, info.g));
        rec.insert_or_assign("i", Value(info.g.i));
        rec.insert_or_assign("j", Value(info.g.j));
        rec.insert_or_assign("local_end_forces", Value(std::move(end_forces)));
        members.emplace_back(std::move(rec));
    }
    Value::List reactions = directional_reactions(directional, multipliers);
    require_finite(d);
    require_finite(R);
    require_finite(forces);

    Solved solved;
    solved.method = "direct_stiffness_frame";
    solved.nodes = &table;
    solved.per_node = 3;
    solved.d = std::move(d);
    solved.R = std::move(R);
    solved.P = std::move(P);
    solved.K = std::move(K);
    solved.fixed = std::move(restraints.fixed);
    solved.members = std::move(members);
    solved.directional = std::move(directional);
    solved.directional_reactions = std::move(reactions);
    solved.inactive_dofs = std::move(inactive);
    return result(solved);
}

}  // namespace solver::direct_stiffness
