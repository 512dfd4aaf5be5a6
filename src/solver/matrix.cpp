#include "solver/matrix.hpp"
#include "core/angle.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <unordered_map>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "solver/loads.hpp"

namespace solver::matrix {

namespace la = core::linalg;
using model::structure::Member;
using model::structure::StructuralModel;
using model::structure::Support;

// ---------------------------------------------------------------------------
// Member matrices and support directions

Matrix6 frame_k(double E, double A, double I, double L) {
    const double a = (E * A) / L;
    const double b = E * I;
    // L raised to the powers 2 and 3 (a correctly rounded power, not L·L·L,
    // whose two roundings can differ from it in the last bit).
    const double L2 = std::pow(L, 2.0);
    const double L3 = std::pow(L, 3.0);
    const double k12 = (12.0 * b) / L3;
    const double k6 = (6.0 * b) / L2;
    const double k4 = (4.0 * b) / L;
    const double k2 = (2.0 * b) / L;
    const double m12 = (-12.0 * b) / L3;
    const double m6 = (-6.0 * b) / L2;
    Matrix6 k;
    // clang-format off
    k <<  a,   0.0, 0.0, -a,  0.0, 0.0,
         0.0,  k12,  k6, 0.0, m12,  k6,
         0.0,  k6,   k4, 0.0, m6,   k2,
         -a,   0.0, 0.0,  a,  0.0, 0.0,
         0.0,  m12,  m6, 0.0, k12,  m6,
         0.0,  k6,   k2, 0.0, m6,   k4;
    // clang-format on
    return k;
}

Matrix6 transformation(double c, double s) {
    Matrix6 T = Matrix6::Zero();
    for (int b = 0; b < 6; b += 3) {
        T(b, b) = c;
        T(b, b + 1) = s;
        T(b + 1, b) = -s;
        T(b + 1, b + 1) = c;
        T(b + 2, b + 2) = 1.0;
    }
    return T;
}

std::pair<double, double> support_dir(double angle_deg) {
    const double phi = core::radians(angle_deg);
    return {std::cos(phi), std::sin(phi)};
}

Matrix null_space(const Matrix& C, Index n, double tol) {
    // The shared facility applies exactly this rule: identity for an empty
    // C, otherwise a full SVD with rank = #σ > tol·max(1, σmax).
    return la::null_space(C, n, tol);
}

// ---------------------------------------------------------------------------
// The analysis

namespace {

std::string id_text(int id) { return core::num::integer(id); }

// The effective properties of one member.
struct MemberRecord {
    const Member* m;
    double L, c, s, E, A, I;
};

double pick(const std::optional<double>& own, bool unit, double fallback) {
    if (!unit && own.has_value() && *own != 0.0) return *own;
    return fallback;
}

double max_abs(const Matrix& M) { return M.size() == 0 ? 0.0 : M.cwiseAbs().maxCoeff(); }
double max_abs(const Vector& v) { return v.size() == 0 ? 0.0 : v.cwiseAbs().maxCoeff(); }

// A mechanism does not always leave an exactly zero pivot: rounding leaves
// a tiny one, and the factorisation returns a finite answer that either
// fails its own equations (a load drives the mechanism) or drifts without
// bound along it (no load does).  Badly scaled stable structures (very
// short members beside long ones, axially stiffened members) can show
// similar symptoms in milder form, so a solution beyond either limit is
// judged by the stability test instead of by a threshold.
//   kResidualLimit: out-of-balance force of the reduced equations relative
//                   to the largest reduced load;
//   kGrowthLimit:   largest stiffness × largest displacement relative to the
//                   largest reduced load (a condition-number-like ratio).
constexpr double kResidualLimit = 1e-10;
constexpr double kGrowthLimit = 1e12;

MatrixResult refusal(std::string message, std::string_view kind) {
    MatrixResult r;
    r.ok = false;
    r.message = std::move(message);
    r.kind = std::string(kind);
    return r;
}

}  // namespace

MatrixResult solve(const StructuralModel& model, std::string_view kind,
                   const SolveOptions& options) {
    // --- degrees of freedom --------------------------------------------------
    const std::vector<int> used = model.used_node_ids();
    if (used.empty()) return refusal(std::string(NO_MEMBERS_MESSAGE), kind);

    std::unordered_map<int, Index> index;
    for (std::size_t k = 0; k < used.size(); ++k) index[used[k]] = static_cast<Index>(k);
    auto position = [&index](int node) -> std::optional<Index> {
        const auto it = index.find(node);
        if (it == index.end()) return std::nullopt;
        return it->second;
    };

    const bool truss = kind == "truss";
    const Index per = truss ? 2 : 3;
    Index n_dof = per * static_cast<Index>(used.size());
    std::vector<std::string> labels;
    labels.reserve(used.size() * 3);
    for (int n : used) {
        labels.push_back("ux@" + id_text(n));
        labels.push_back("uy@" + id_text(n));
        if (per == 3) labels.push_back("rz@" + id_text(n));
    }

    // Own rotations of released ends, keyed by member position in `members`.
    std::vector<std::array<std::optional<Index>, 2>> extra_dofs;
    std::vector<MemberRecord> members;
    members.reserve(model.members().size());
    for (const Member& m : model.members()) {
        const auto g = model.geometry(m);
        if (g.L <= 1e-12) return refusal("Member " + id_text(m.id()) + " has zero length.", kind);
        const double E = pick(m.E(), options.unit_properties, options.default_E);
        const double A =
            pick(m.A(), options.unit_properties, options.default_A) * options.axial_scale;
        const double I = pick(m.I(), options.unit_properties, options.default_I);
        const bool as_bar = m.role() == "truss" && !truss;
        const bool rel_i = m.release_i() || as_bar;
        const bool rel_j = m.release_j() || as_bar;
        std::array<std::optional<Index>, 2> own{};
        if (per == 3) {
            if (rel_i) {
                own[0] = n_dof++;
                labels.push_back("rz@" + id_text(m.id()) + "i");
            }
            if (rel_j) {
                own[1] = n_dof++;
                labels.push_back("rz@" + id_text(m.id()) + "j");
            }
        }
        extra_dofs.push_back(own);
        members.push_back({&m, g.L, g.c, g.s, E, A, I});
    }

    // --- assembly ------------------------------------------------------------
    Matrix K = Matrix::Zero(n_dof, n_dof);
    Vector P = Vector::Zero(n_dof);
    std::vector<std::vector<Index>> member_dofs(members.size());
    std::vector<Eigen::Matrix<double, 6, 1>> eq_local(members.size(),
                                                      Eigen::Matrix<double, 6, 1>::Zero());

    for (std::size_t e = 0; e < members.size(); ++e) {
        const MemberRecord& r = members[e];
        const Index a = index.at(r.m->i());
        const Index b = index.at(r.m->j());
        if (per == 2) {
            const double f = (r.E * r.A) / r.L;
            const double cc = r.c * r.c, cs = r.c * r.s, ss = r.s * r.s;
            const double k[4][4] = {{f * cc, f * cs, f * -cc, f * -cs},
                                    {f * cs, f * ss, f * -cs, f * -ss},
                                    {f * -cc, f * -cs, f * cc, f * cs},
                                    {f * -cs, f * -ss, f * cs, f * ss}};
            const std::vector<Index> dofs = {2 * a, 2 * a + 1, 2 * b, 2 * b + 1};
            for (int p = 0; p < 4; ++p)
                for (int q = 0; q < 4; ++q) K(dofs[p], dofs[q]) += k[p][q];
            member_dofs[e] = dofs;
            continue;
        }
        const Index ri = extra_dofs[e][0].value_or(3 * a + 2);
        const Index rj = extra_dofs[e][1].value_or(3 * b + 2);
        const std::vector<Index> dofs = {3 * a, 3 * a + 1, ri, 3 * b, 3 * b + 1, rj};
        const Matrix6 T = transformation(r.c, r.s);
        const Matrix6 kl = frame_k(r.E, r.A, r.I, r.L);
        const Matrix6 kg = T.transpose() * kl * T;
        Eigen::Matrix<double, 6, 1> f = Eigen::Matrix<double, 6, 1>::Zero();
        if (options.include_member_loads && !model.loads_on(r.m->id()).empty()) {
            const auto feq = loads::equivalent_nodal_loads(loads::local_loads(model, r.m->id()));
            for (int p = 0; p < 6; ++p) f(p) = feq[static_cast<std::size_t>(p)];
        }
        eq_local[e] = f;
        const Eigen::Matrix<double, 6, 1> fg = T.transpose() * f;
        for (int p = 0; p < 6; ++p) {
            P(dofs[p]) += fg(p);
            for (int q = 0; q < 6; ++q) K(dofs[p], dofs[q]) += kg(p, q);
        }
        member_dofs[e] = dofs;
    }

    auto add_joint_load = [&](int node, double fx, double fy, double mz) {
        const auto k = position(node);
        if (!k) return;
        P(per * *k) += fx;
        P(per * *k + 1) += fy;
        if (per == 3) P(3 * *k + 2) += mz;
    };
    for (const auto& ld : model.nodal_loads()) add_joint_load(ld.node(), ld.fx(), ld.fy(), ld.mz());
    if (options.extra_nodal) {
        for (const auto& [node, load] : *options.extra_nodal)
            add_joint_load(node, load[0], load[1], load[2]);
    }

    // --- support constraints -------------------------------------------------
    std::vector<Vector> rows;
    struct ReactionDef {
        int node;
        std::string component;
    };
    std::vector<ReactionDef> reaction_defs;
    for (const Support& sup : model.supports()) {
        const auto k = position(sup.node());
        if (!k) continue;
        for (const std::string& name : sup.components()) {
            Vector row = Vector::Zero(n_dof);
            if (name == "Rx") {
                row(per * *k) = 1.0;
            } else if (name == "Ry") {
                row(per * *k + 1) = 1.0;
            } else if (name == "Mz") {
                if (per == 2) continue;
                row(3 * *k + 2) = 1.0;
            } else {
                const auto [dx, dy] = support_dir(sup.angle_deg());
                row(per * *k) = dx;
                row(per * *k + 1) = dy;
            }
            rows.push_back(std::move(row));
            reaction_defs.push_back({sup.node(), name});
        }
    }

    // Hold still a joint rotation that no member stiffens and no load drives
    // (every member end at the joint released), so that it is not taken for
    // a mechanism.
    if (per == 3) {
        std::set<Index> restrained_rot;
        for (const Support& sup : model.supports()) {
            const auto k = position(sup.node());
            if (!k) continue;
            const auto comps = sup.components();
            if (std::find(comps.begin(), comps.end(), "Mz") != comps.end()) restrained_rot.insert(*k);
        }
        const double scale = std::max(1.0, max_abs(K));
        for (Index k = 0; k < static_cast<Index>(used.size()); ++k) {
            if (restrained_rot.count(k)) continue;
            const Index j = 3 * k + 2;
            const double row_max = K.row(j).cwiseAbs().maxCoeff();
            if (row_max <= 1e-12 * scale && std::abs(P(j)) <= 1e-12 * scale) {
                Vector row = Vector::Zero(n_dof);
                row(j) = 1.0;
                rows.push_back(std::move(row));
            }
        }
    }

    Matrix C(static_cast<Index>(rows.size()), n_dof);
    for (std::size_t r = 0; r < rows.size(); ++r) C.row(static_cast<Index>(r)) = rows[r].transpose();
    Matrix Z = null_space(C, n_dof);
    const Matrix Kr = Z.transpose() * K * Z;

    MatrixResult result;
    result.ok = true;
    result.kind = std::string(kind);

    auto unstable = [&result]() {
        result.ok = false;
        result.message = std::string(UNSTABLE_MESSAGE);
    };
    auto too_large = [&result]() {
        result.ok = false;
        result.message = std::string(solver::result::TOO_LARGE);
    };

    // --- mechanism test --------------------------------------------------------
    if (Kr.size() > 0 && (options.check_only || options.unit_properties)) {
        const Matrix sym = (Kr + Kr.transpose()) / 2.0;
        const la::Eigh eig = la::eigh(sym);
        const double lam = std::max(max_abs(eig.values), 1e-30);
        std::vector<Index> zero;
        for (Index k = 0; k < eig.values.size(); ++k)
            if (eig.values(k) < 1e-10 * lam) zero.push_back(k);
        if (!zero.empty()) {
            for (Index k : zero) {
                const Vector full = Z * eig.vectors.col(k);
                double peak = max_abs(full);
                if (peak == 0.0) peak = 1.0;
                MechanismMode mode;
                for (Index q = 0; q < n_dof; ++q) {
                    if (std::abs(full(q)) > 1e-09 * peak)
                        mode.insert_or_assign(labels[static_cast<std::size_t>(q)], full(q) / peak);
                }
                result.mechanism_modes.push_back(std::move(mode));
            }
            unstable();
            return result;
        }
    }
    if (options.check_only) return result;

    // --- reduced solution ------------------------------------------------------
    // Stiffnesses or loads that overflowed leave nothing to solve.
    if (!K.allFinite() || !P.allFinite()) {
        too_large();
        return result;
    }
    // A failed solve is a mechanism, unless the structure is stable: then
    // the numbers overflowed on their way.
    const auto unstable_or_too_large = [&]() {
        SolveOptions check;
        check.unit_properties = true;
        check.check_only = true;
        check.extra_nodal = options.extra_nodal;
        check.include_member_loads = options.include_member_loads;
        if (!options.unit_properties && solve(model, kind, check).ok) {
            too_large();
        } else {
            unstable();
        }
    };
    const Vector Pr = Z.transpose() * P;
    Vector q(0);
    if (Kr.size() > 0) {
        try {
            q = la::solve(Kr, Pr);
        } catch (const core::SingularMatrixError&) {
            unstable_or_too_large();
            return result;
        }
    }
    Vector d = Kr.size() > 0 ? Vector(Z * q) : Vector(Vector::Zero(n_dof));
    const Vector R = K * d - P;
    const double residual = Kr.size() > 0 ? max_abs(Vector(Z.transpose() * R)) : 0.0;
    if (!std::isfinite(residual) || !d.allFinite() || !R.allFinite()) {
        unstable_or_too_large();
        return result;
    }
    const double load = max_abs(Pr);
    const bool doubtful = residual > kResidualLimit * load ||
                          max_abs(Kr) * max_abs(q) > kGrowthLimit * load;
    if (Kr.size() > 0 && !options.unit_properties && doubtful) {
        // Stability does not depend on the stiffnesses: decide with unit
        // properties and the eigenvalue test (the same constraints, locks
        // and joint couples; no axial stiffening).
        SolveOptions check;
        check.unit_properties = true;
        check.check_only = true;
        check.extra_nodal = options.extra_nodal;
        check.include_member_loads = options.include_member_loads;
        if (!solve(model, kind, check).ok) {
            unstable();
            return result;
        }
    }
    result.residual = residual;

    // --- reactions: the multipliers of the constraints -------------------------
    if (!rows.empty()) {
        // Minimum-norm multipliers; singular values of Cᵀ at or below
        // ε·max(rows, cols)·σmax count as zero.
        const Matrix Ct = C.transpose();
        const double rcond = la::eps * static_cast<double>(std::max(Ct.rows(), Ct.cols()));
        const la::LstsqResult lam = la::lstsq(Ct, R, rcond);
        for (std::size_t r = 0; r < reaction_defs.size(); ++r) {
            const ReactionDef& def = reaction_defs[r];
            result::ReactionEntry entry{def.node, def.component, lam.x(static_cast<Index>(r)), {}};
            if (def.component != "Rx" && def.component != "Ry" && def.component != "Mz") {
                const auto sup = model.support_at(def.node);
                entry.angle_deg = sup ? sup->angle_deg() : 90.0;
            }
            result.reactions.push_back(std::move(entry));
        }
    }

    // --- joint displacements ---------------------------------------------------
    for (int id : used) {
        const Index k = index.at(id);
        result.displacements.insert_or_assign(
            id, result::JointDisplacement{d(per * k), d(per * k + 1), per == 3 ? d(3 * k + 2) : 0.0});
    }

    // --- member end actions ----------------------------------------------------
    for (std::size_t e = 0; e < members.size(); ++e) {
        const MemberRecord& r = members[e];
        const std::vector<Index>& dofs = member_dofs[e];
        const int id = r.m->id();
        if (per == 2) {
            const double ui = d(dofs[0]), vi = d(dofs[1]), uj = d(dofs[2]), vj = d(dofs[3]);
            const double elong = -r.c * ui - r.s * vi + r.c * uj + r.s * vj;
            const double N = ((r.E * r.A) / r.L) * elong;
            result.axial.insert_or_assign(id, N);
            result.end_forces.insert_or_assign(id, result::EndForces{-N, 0.0, 0.0, N, 0.0, 0.0});
            continue;
        }
        Eigen::Matrix<double, 6, 1> dg;
        for (int p = 0; p < 6; ++p) dg(p) = d(dofs[static_cast<std::size_t>(p)]);
        const Eigen::Matrix<double, 6, 1> dl = transformation(r.c, r.s) * dg;
        const Eigen::Matrix<double, 6, 1> fl = frame_k(r.E, r.A, r.I, r.L) * dl - eq_local[e];
        result.end_forces.insert_or_assign(
            id, result::EndForces{fl(0), fl(1), fl(2), fl(3), fl(4), fl(5)});
        result.end_rotations.insert_or_assign(result::MemberEnd{id, "i"}, d(dofs[2]));
        result.end_rotations.insert_or_assign(result::MemberEnd{id, "j"}, d(dofs[5]));
        result.axial.insert_or_assign(id, -fl(0));
    }

    // Multipliers and end actions of a finite solution can still overflow.
    bool finite = true;
    for (const auto& r : result.reactions) finite = finite && std::isfinite(r.value);
    for (const auto& [id, ef] : result.end_forces) {
        for (std::string_view key : solver::result::EndForces::keys) {
            finite = finite && std::isfinite(ef.at(key));
        }
    }
    if (!finite) return refusal(std::string(solver::result::TOO_LARGE), kind);

    result.system = MatrixSystem{std::move(K), std::move(P), std::move(labels), std::move(d),
                                 std::move(Z), std::move(C)};
    return result;
}

Stability is_stable(const StructuralModel& model, std::string_view kind) {
    SolveOptions opts;
    opts.unit_properties = true;
    opts.check_only = true;
    MatrixResult r = solve(model, kind, opts);
    return Stability{r.ok, std::move(r.mechanism_modes)};
}

}  // namespace solver::matrix
