#include "solver/matrix.hpp"
#include "core/angle.hpp"
#include "core/cancel.hpp"

#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "solver/matrix_internal.hpp"

namespace solver::matrix {

using namespace internal;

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

namespace internal {

MatrixResult refusal(std::string message, std::string_view kind) {
    MatrixResult r;
    r.ok = false;
    r.message = std::move(message);
    r.kind = std::string(kind);
    return r;
}

}  // namespace internal

MatrixResult solve(const StructuralModel& model, std::string_view kind, const SolveOptions& options) {
    Assembled s;
    if (std::optional<MatrixResult> refused = assemble(model, kind, options, s)) return std::move(*refused);
    return solve_assembled(model, kind, options, s);
}

std::pair<MatrixResult, MatrixResult> solve_pair(const StructuralModel& model, const StructuralModel& stiffer,
                                                 std::string_view kind) {
    const SolveOptions options;
    Assembled s;
    if (std::optional<MatrixResult> refused = assemble(model, kind, options, s))
        return {std::move(*refused), MatrixResult{}};
    // The second system: the same degrees of freedom, loads and supports,
    // the stiffness of `stiffer`'s members (a model that is not the same
    // but for its members' properties is solved on its own).
    const auto& members = stiffer.members();
    bool same = members.size() == s.members.size() && stiffer.nodes() == model.nodes() &&
                stiffer.supports() == model.supports() && stiffer.nodal_loads() == model.nodal_loads() &&
                stiffer.member_loads() == model.member_loads();
    for (std::size_t e = 0; same && e < members.size(); ++e) {
        const Member& a = *s.members[e].m;
        const Member& b = members[e];
        same = a.id() == b.id() && a.i() == b.i() && a.j() == b.j() && a.role() == b.role() &&
               a.release_i() == b.release_i() && a.release_j() == b.release_j();
    }
    if (!same) {
        MatrixResult first = solve_assembled(model, kind, options, s);
        if (!first.ok) return {std::move(first), MatrixResult{}};
        return {std::move(first), solve(stiffer, kind, options)};
    }
    Assembled t;
    t.n_dof = s.n_dof;
    t.per = s.per;
    t.used = s.used;
    t.index = s.index;
    t.labels = s.labels;
    t.members = s.members;
    for (std::size_t e = 0; e < members.size(); ++e) {
        MemberRecord& r = t.members[e];
        r.m = &members[e];
        r.E = pick(r.m->E(), options.unit_properties, options.default_E);
        r.A = pick(r.m->A(), options.unit_properties, options.default_A) * options.axial_scale;
        r.I = pick(r.m->I(), options.unit_properties, options.default_I);
    }
    t.member_dofs = s.member_dofs;
    t.eq_local = s.eq_local;
    t.P = s.P;
    t.reaction_defs = s.reaction_defs;
    t.rows.assign(s.rows.begin(), s.rows.begin() + static_cast<std::ptrdiff_t>(s.reaction_defs.size()));
    t.K = member_stiffness(t);
    add_rotation_locks(stiffer, t, [] {});

    // One stability test serves both: it reads no stiffness.
    StabilityMemo memo;
    MatrixResult first = solve_assembled(model, kind, options, s, &memo);
    if (!first.ok) return {std::move(first), MatrixResult{}};
    core::cancel::check();
    return {std::move(first), solve_assembled(stiffer, kind, options, t, &memo)};
}

Stability is_stable(const StructuralModel& model, std::string_view kind) {
    SolveOptions opts;
    opts.unit_properties = true;
    opts.check_only = true;
    MatrixResult r = solve(model, kind, opts);
    return Stability{r.ok, std::move(r.mechanism_modes)};
}

}  // namespace solver::matrix
