#include "solver/matrix.hpp"
#include "core/angle.hpp"
#include "core/cancel.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/errors.hpp"
#include "core/parallel.hpp"
#include "core/sparse.hpp"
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

// Reduced systems of at most this many unknowns may leave a doubtful
// stability verdict to the dense eigenvalue test, which takes well under
// half a second there (its decompositions cannot stop for a cancel); larger
// ones are settled by the sparse test alone.
constexpr Index DENSE_TEST_UP_TO = 400;
constexpr double kGrowthLimit = 1e12;

// Models with at least this many members find the work-equivalent joint
// loads of their members on worker threads, each a contiguous run of
// members writing only its own members' slots; they read nothing but the
// model, which stays unchanged meanwhile.  The first error in member order
// is raised, as one after the other would.
constexpr std::size_t PARALLEL_LOADS_FROM = 512;
constexpr std::size_t LOADS_PER_WORKER = 256;

template <typename Fn>
void each_member(std::size_t n, const Fn& fn) {
    const std::size_t workers = core::parallel::workers_for(n, PARALLEL_LOADS_FROM, LOADS_PER_WORKER);
    if (workers <= 1) {
        for (std::size_t e = 0; e < n; ++e) fn(e);
        return;
    }
    std::vector<std::exception_ptr> errors(workers);
    core::parallel::split(workers, [&](std::size_t w) {
        const auto [lo, hi] = core::parallel::bounds(n, workers, w);
        for (std::size_t e = lo; e < hi; ++e) {
            try {
                fn(e);
            } catch (...) {
                errors[w] = std::current_exception();
                return;
            }
        }
    });
    for (std::size_t w = 0; w < workers; ++w)
        if (errors[w]) std::rethrow_exception(errors[w]);
}

// The global stiffness from the members' m × m blocks (row-major, one after
// the other) at their DOFs, column by column: column c holds, for every
// member with a DOF c, that member's entries in the rows of its DOFs, an
// entry shared by several members summed in member order (the first value,
// then each further one added), rows ascending, stored zeros kept.  Entry for
// entry the compressed sum of the members' triplets (row, column, value)
// listed member by member, without sorting them.
SparseMatrix assemble_stiffness(Index n_dof, const std::vector<std::vector<Index>>& dofs,
                                const std::vector<double>& blocks, int m) {
    const auto n = static_cast<std::size_t>(n_dof);
    const auto mm = static_cast<std::size_t>(m * m);
    // The (member, local column) pairs at each DOF, members ascending.
    std::vector<std::size_t> start(n + 1, 0);
    for (const std::vector<Index>& d : dofs)
        for (const Index c : d) ++start[static_cast<std::size_t>(c) + 1];
    for (std::size_t c = 0; c < n; ++c) start[c + 1] += start[c];
    std::vector<std::pair<std::size_t, int>> at(start[n]);
    {
        std::vector<std::size_t> next(start.begin(), start.end() - 1);
        for (std::size_t e = 0; e < dofs.size(); ++e)
            for (int q = 0; q < m; ++q)
                at[next[static_cast<std::size_t>(dofs[e][static_cast<std::size_t>(q)])]++] = {e, q};
    }
    std::vector<int> outer(n + 1, 0);
    std::vector<int> inner;
    std::vector<double> values;
    inner.reserve(dofs.size() * mm);
    values.reserve(dofs.size() * mm);
    struct Item {
        Index row;
        double value;
    };
    std::vector<Item> items;
    for (std::size_t c = 0; c < n; ++c) {
        items.clear();
        for (std::size_t k = start[c]; k < start[c + 1]; ++k) {
            const auto [e, q] = at[k];
            const double* block = blocks.data() + e * mm;
            for (int p = 0; p < m; ++p)
                items.push_back({dofs[e][static_cast<std::size_t>(p)], block[p * m + q]});
        }
        // Rows ascending, members in their order within a row (a stable
        // insertion sort: the lists are short).
        for (std::size_t i = 1; i < items.size(); ++i) {
            const Item item = items[i];
            std::size_t j = i;
            for (; j > 0 && items[j - 1].row > item.row; --j) items[j] = items[j - 1];
            items[j] = item;
        }
        for (std::size_t i = 0; i < items.size();) {
            double sum = items[i].value;
            std::size_t j = i + 1;
            for (; j < items.size() && items[j].row == items[i].row; ++j) sum = sum + items[j].value;
            inner.push_back(static_cast<int>(items[i].row));
            values.push_back(sum);
            i = j;
        }
        outer[c + 1] = static_cast<int>(inner.size());
    }
    return SparseMatrix(Eigen::Map<const SparseMatrix>(n_dof, n_dof, static_cast<Index>(inner.size()),
                                                       outer.data(), inner.data(), values.data()));
}

MatrixResult refusal(std::string message, std::string_view kind) {
    MatrixResult r;
    r.ok = false;
    r.message = std::move(message);
    r.kind = std::string(kind);
    return r;
}

}  // namespace

namespace {

// One support constraint C·d = 0 as a row of at most two entries: `ca` at
// DOF `a`, and `cb` at DOF `b` when b ≥ 0 (the two translations of an
// inclined component).
struct ConstraintRow {
    Index a = 0;
    double ca = 0.0;
    Index b = -1;
    double cb = 0.0;
};

struct ReactionDef {
    int node;
    std::string component;
};

// Everything the analysis has assembled before it works in the free space.
struct Assembled {
    Index n_dof = 0;
    Index per = 3;
    std::vector<int> used;
    std::unordered_map<int, Index> index;
    std::vector<std::string> labels;
    std::vector<MemberRecord> members;
    std::vector<std::vector<Index>> member_dofs;
    std::vector<Eigen::Matrix<double, 6, 1>> eq_local;
    SparseMatrix K;
    Vector P;
    std::vector<ConstraintRow> rows;
    std::vector<ReactionDef> reaction_defs;  // one per support row (the locks follow)
};

Matrix dense_constraints(const Assembled& s) {
    Matrix C = Matrix::Zero(static_cast<Index>(s.rows.size()), s.n_dof);
    for (std::size_t r = 0; r < s.rows.size(); ++r) {
        const ConstraintRow& row = s.rows[r];
        C(static_cast<Index>(r), row.a) = row.ca;
        if (row.b >= 0) C(static_cast<Index>(r), row.b) = row.cb;
    }
    return C;
}

SparseMatrix sparse_constraints(const Assembled& s) {
    std::vector<core::sparse::Triplet> t;
    for (std::size_t r = 0; r < s.rows.size(); ++r) {
        const ConstraintRow& row = s.rows[r];
        if (row.ca != 0.0) t.emplace_back(static_cast<Index>(r), row.a, row.ca);
        if (row.b >= 0 && row.cb != 0.0) t.emplace_back(static_cast<Index>(r), row.b, row.cb);
    }
    SparseMatrix C(static_cast<Index>(s.rows.size()), s.n_dof);
    C.setFromTriplets(t.begin(), t.end());
    return C;
}

// The support constraints of one joint's translations, as directions (cx, cy)
// with their row numbers.
struct JointRows {
    std::vector<std::pair<double, double>> dirs;
    std::vector<std::size_t> rows;
};

// The free space as a sparse orthonormal basis, when the constraints allow
// one without a decomposition: every constraint a unit row or an inclined
// component at one joint, at most one constraint per rotation and at most
// two independent ones per joint's translations.  Then each column of Z is a
// unit vector (a DOF the constraints leave alone) or, at a joint with one
// inclined component, the unit direction along the support.  Any other
// constraint set gives nullopt (the dense null-space path).
struct SparseBasis {
    SparseMatrix Z;
    std::vector<JointRows> joints;           // per joint
    std::vector<std::optional<Index>> rot;   // row of the rotation constraint
};

std::optional<SparseBasis> sparse_basis(const Assembled& s) {
    const Index nj = static_cast<Index>(s.used.size());
    SparseBasis out;
    out.joints.resize(static_cast<std::size_t>(nj));
    std::vector<int> rot_count(static_cast<std::size_t>(nj), 0);
    for (std::size_t r = 0; r < s.rows.size(); ++r) {
        const ConstraintRow& row = s.rows[r];
        const Index k = row.a / s.per;
        if (row.a >= s.per * nj) return std::nullopt;
        const Index comp = row.a % s.per;
        JointRows& jr = out.joints[static_cast<std::size_t>(k)];
        if (row.b >= 0) {
            if (comp != 0 || row.b != row.a + 1) return std::nullopt;
            jr.dirs.emplace_back(row.ca, row.cb);
            jr.rows.push_back(r);
        } else if (comp == 2) {
            if (++rot_count[static_cast<std::size_t>(k)] > 1) return std::nullopt;
        } else {
            jr.dirs.emplace_back(comp == 0 ? row.ca : 0.0, comp == 1 ? row.ca : 0.0);
            jr.rows.push_back(r);
        }
    }
    out.rot.assign(static_cast<std::size_t>(nj), std::nullopt);
    for (std::size_t r = 0; r < s.rows.size(); ++r)
        if (s.rows[r].b < 0 && s.rows[r].a % s.per == 2 && s.per == 3)
            out.rot[static_cast<std::size_t>(s.rows[r].a / 3)] = static_cast<Index>(r);

    std::vector<core::sparse::Triplet> t;
    Index col = 0;
    for (Index k = 0; k < nj; ++k) {
        const JointRows& jr = out.joints[static_cast<std::size_t>(k)];
        const Index ux = s.per * k;
        const Index uy = ux + 1;
        if (jr.dirs.empty()) {
            t.emplace_back(ux, col++, 1.0);
            t.emplace_back(uy, col++, 1.0);
        } else if (jr.dirs.size() == 1) {
            const auto [cx, cy] = jr.dirs[0];
            if (std::abs(cx * cx + cy * cy - 1.0) > 1e-12) return std::nullopt;
            if (cy == 0.0) {
                t.emplace_back(uy, col++, 1.0);
            } else if (cx == 0.0) {
                t.emplace_back(ux, col++, 1.0);
            } else {
                t.emplace_back(ux, col, -cy);
                t.emplace_back(uy, col++, cx);
            }
        } else if (jr.dirs.size() == 2) {
            const auto [c1, s1] = jr.dirs[0];
            const auto [c2, s2] = jr.dirs[1];
            if (std::abs(c1 * c1 + s1 * s1 - 1.0) > 1e-12 || std::abs(c2 * c2 + s2 * s2 - 1.0) > 1e-12)
                return std::nullopt;
            if (std::abs(c1 * s2 - s1 * c2) <= 1e-6) return std::nullopt;
        } else {
            return std::nullopt;
        }
        if (s.per == 3 && !out.rot[static_cast<std::size_t>(k)]) t.emplace_back(3 * k + 2, col++, 1.0);
    }
    for (Index q = s.per * nj; q < s.n_dof; ++q) t.emplace_back(q, col++, 1.0);
    out.Z = SparseMatrix(s.n_dof, col);
    out.Z.setFromTriplets(t.begin(), t.end());
    return out;
}

// The member results from the solved displacement vector.
void member_results(const Assembled& s, const Vector& d, MatrixResult& result) {
    const Index per = s.per;
    result.displacements.reserve(result.displacements.size() + s.used.size());
    result.axial.reserve(result.axial.size() + s.members.size());
    result.end_forces.reserve(result.end_forces.size() + s.members.size());
    if (per != 2) result.end_rotations.reserve(result.end_rotations.size() + 2 * s.members.size());
    for (int id : s.used) {
        const Index k = s.index.at(id);
        result.displacements.insert_or_assign(
            id, result::JointDisplacement{d(per * k), d(per * k + 1), per == 3 ? d(3 * k + 2) : 0.0});
    }
    for (std::size_t e = 0; e < s.members.size(); ++e) {
        const MemberRecord& r = s.members[e];
        const std::vector<Index>& dofs = s.member_dofs[e];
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
        const Eigen::Matrix<double, 6, 1> fl = frame_k(r.E, r.A, r.I, r.L) * dl - s.eq_local[e];
        result.end_forces.insert_or_assign(
            id, result::EndForces{fl(0), fl(1), fl(2), fl(3), fl(4), fl(5)});
        result.end_rotations.insert_or_assign(result::MemberEnd{id, "i"}, d(dofs[2]));
        result.end_rotations.insert_or_assign(result::MemberEnd{id, "j"}, d(dofs[5]));
        result.axial.insert_or_assign(id, -fl(0));
    }
}

// Multipliers and end actions of a finite solution can still overflow.
bool all_finite(const MatrixResult& result) {
    for (const auto& r : result.reactions)
        if (!std::isfinite(r.value)) return false;
    for (const auto& [id, ef] : result.end_forces) {
        for (std::string_view key : solver::result::EndForces::keys)
            if (!std::isfinite(ef.at(key))) return false;
    }
    return true;
}

void push_reaction(const StructuralModel& model, const ReactionDef& def, double value,
                   MatrixResult& result) {
    result::ReactionEntry entry{def.node, def.component, value, {}};
    if (def.component != "Rx" && def.component != "Ry" && def.component != "Mz") {
        const auto sup = model.support_at(def.node);
        entry.angle_deg = sup ? sup->angle_deg() : 90.0;
    }
    result.reactions.push_back(std::move(entry));
}

// A mode from its displacement vector over every DOF: divided by its peak
// magnitude (1 when it is zero), entries of at most 1e-9 of the peak left
// out.
MechanismMode mechanism_mode(const Vector& full, const std::vector<std::string>& labels) {
    double peak = max_abs(full);
    if (peak == 0.0) peak = 1.0;
    MechanismMode mode;
    for (Index q = 0; q < full.size(); ++q) {
        if (std::abs(full(q)) > 1e-09 * peak)
            mode.insert_or_assign(labels[static_cast<std::size_t>(q)], full(q) / peak);
    }
    return mode;
}

// Whether every eigenvalue of the symmetric A exceeds 1e-9 of its
// Gershgorin bound (itself at least the largest eigenvalue), by a Cholesky
// factorisation of A shifted by that much: ten times the eigenvalue test's
// limit, far above the factorisation's rounding, so the test can only find
// it stable (the sparse path's first test, dense).
bool stable_beyond_doubt(const Matrix& A) {
    const double bound = A.cwiseAbs().rowwise().sum().maxCoeff();
    if (!(bound > 0.0) || !std::isfinite(bound)) return false;
    const Matrix shifted = A - (1e-9 * bound) * Matrix::Identity(A.rows(), A.cols());
    const Eigen::LLT<Matrix> llt(shifted);
    return llt.info() == Eigen::Success && llt.matrixLLT().diagonal().allFinite();
}

// ---------------------------------------------------------------------------
// Kinematic confirmation of zero-energy directions
//
// With unit properties the eigenvalue test compares the smallest eigenvalue
// of the reduced stiffness with the largest, and a long chain of short
// members (a beam drawn as hundreds of segments) brings a stable structure's
// smallest bending eigenvalue under that limit although nothing can move:
// the largest eigenvalue grows with the cube of the number of members and
// the smallest falls with its first power.  So a candidate direction is
// judged again by the deformations it gives the members, each weighted by
// its share of the structure, against the motion's own size weighted
// likewise: the measure of a continuous structure, which does not change
// when a member is divided.  A direction whose measure stays within
// kRigidLimit is a mechanism (a real one has none at all; a support whose
// reaction passes within some thousandths of a radian of where it would
// hold nothing, or a panel almost flat, has a small one); a smooth bending
// shape of a beam has one of order one however many members draw it.

// Weighted deformation, relative to the weighted size of the motion, at or
// below which a direction counts as a mechanism.
constexpr double kRigidLimit = 1e-3;

// The weights of the measure.  `length` (ℓ) puts translations beside
// rotations: the diagonal of the joints' extent, at least the longest
// member.  Per DOF, the square root of its share of the structure (half the
// length of each member at a joint, over ℓ; half its own member's for a
// released end's rotation), over ℓ again for a translation; per member, the
// square root of L/ℓ for its strain and of ℓ/L for its end rotations less
// the chord's (the member's strain and curvature energy in units of ℓ).
struct MotionWeights {
    double length = 1.0;
    Vector dof;
    std::vector<double> strain;
    std::vector<double> bending;
};

// Whether DOF q is a joint translation (every other DOF is a rotation).
bool translation_dof(const Assembled& s, Index q) {
    return q < s.per * static_cast<Index>(s.used.size()) && q % s.per < 2;
}

MotionWeights motion_weights(const StructuralModel& model, const Assembled& s) {
    MotionWeights w;
    double lo_x = INFINITY, lo_y = INFINITY, hi_x = -INFINITY, hi_y = -INFINITY;
    for (const int id : s.used) {
        const auto& n = model.node(id);
        lo_x = std::min(lo_x, n.x());
        hi_x = std::max(hi_x, n.x());
        lo_y = std::min(lo_y, n.y());
        hi_y = std::max(hi_y, n.y());
    }
    double length = std::hypot(hi_x - lo_x, hi_y - lo_y);
    for (const MemberRecord& r : s.members) length = std::max(length, r.L);
    if (!std::isfinite(length) || !(length > 0.0)) length = 1.0;
    w.length = length;
    Vector share = Vector::Zero(s.n_dof);
    const Index joint_dofs = s.per * static_cast<Index>(s.used.size());
    for (std::size_t e = 0; e < s.members.size(); ++e) {
        const MemberRecord& r = s.members[e];
        const std::vector<Index>& d = s.member_dofs[e];
        const double half = 0.5 * r.L / length;
        const Index a = d[0] / s.per, b = (s.per == 3 ? d[3] : d[2]) / s.per;
        for (Index q = 0; q < s.per; ++q) {
            share(s.per * a + q) += half;
            share(s.per * b + q) += half;
        }
        if (s.per == 3) {
            for (const Index theta : {d[2], d[5]})
                if (theta >= joint_dofs) share(theta) += half;
        }
        w.strain.push_back(std::sqrt(r.L / length));
        w.bending.push_back(std::sqrt(length / r.L));
    }
    w.dof = share.cwiseSqrt();
    for (Index q = 0; q < s.n_dof; ++q) {
        // (A joint rotation no member reaches: a locked or a driven one.)
        if (!(w.dof(q) > 0.0)) w.dof(q) = 1.0;
        if (translation_dof(s, q)) w.dof(q) /= length;
    }
    return w;
}

// The member deformations that the members' stiffness resists, weighted,
// one row per deformation: each member's strain (where E·A > 0) and, in a
// frame, its two end rotations less its chord rotation (where E·I > 0).
// `emit(row, dof, coefficient)` receives the coefficients of each row.
template <typename Emit>
Index member_deformation_rows(const Assembled& s, const MotionWeights& w, const Emit& emit) {
    Index row = 0;
    for (std::size_t e = 0; e < s.members.size(); ++e) {
        const MemberRecord& r = s.members[e];
        const std::vector<Index>& d = s.member_dofs[e];
        const bool frame = s.per == 3;
        const Index ui = d[0], vi = d[1];
        const Index uj = frame ? d[3] : d[2];
        const Index vj = frame ? d[4] : d[3];
        if (r.E * r.A > 0.0) {
            const double f = w.strain[e] / r.L;
            emit(row, ui, -r.c * f);
            emit(row, vi, -r.s * f);
            emit(row, uj, r.c * f);
            emit(row, vj, r.s * f);
            ++row;
        }
        if (frame && r.E * r.I > 0.0) {
            const double g = w.bending[e];
            const double f = g / r.L;
            for (const Index theta : {d[2], d[5]}) {
                emit(row, theta, g);
                emit(row, ui, -r.s * f);
                emit(row, vi, r.c * f);
                emit(row, uj, r.s * f);
                emit(row, vj, -r.c * f);
                ++row;
            }
        }
    }
    return row;
}

// The part of the span of V's columns (displacements over every DOF) whose
// weighted member deformations stay within kRigidLimit of its weighted
// size: V itself when all of it does, else an orthonormal basis of that
// part, most nearly rigid first (no column when none of it does).
Matrix rigid_part(const Assembled& s, const MotionWeights& w, const Matrix& V) {
    const Index k = V.cols();
    if (k == 0) return V;
    Matrix G = Matrix::Zero(member_deformation_rows(s, w, [](Index, Index, double) {}), k);
    member_deformation_rows(s, w, [&](Index row, Index dof, double c) { G.row(row) += c * V.row(dof); });
    if (G.rows() == 0) return V;
    const Matrix scaled = w.dof.asDiagonal() * V;
    // With scaled = Q·R, a combination V·x has the size |R·x|: the rigid
    // directions are the small singular directions of G·R⁻¹.
    const Eigen::HouseholderQR<Matrix> qr(scaled);
    const Matrix R = qr.matrixQR().topRows(k).triangularView<Eigen::Upper>();
    if (!R.diagonal().allFinite() || (R.diagonal().array() == 0.0).any()) return V;
    // (At least k rows, zeros added where there are fewer, so that the thin
    // decomposition has every right singular vector.)
    Matrix M = Matrix::Zero(std::max(G.rows(), k), k);
    M.topRows(G.rows()) = R.triangularView<Eigen::Upper>().solve<Eigen::OnTheRight>(G);
    if (!M.allFinite()) return V;
    const la::Svd svd = la::svd(M, false);
    std::vector<Index> rigid;
    for (Index q = k - 1; q >= 0; --q)
        if (svd.s(q) <= kRigidLimit) rigid.push_back(q);
    if (static_cast<Index>(rigid.size()) == k) return V;
    if (rigid.empty()) return Matrix(V.rows(), 0);
    Matrix Y(k, static_cast<Index>(rigid.size()));
    for (std::size_t c = 0; c < rigid.size(); ++c) Y.col(static_cast<Index>(c)) = svd.Vt.row(rigid[c]).transpose();
    const Matrix X = R.triangularView<Eigen::Upper>().solve(Y);
    const Matrix D = V * X;
    // An orthonormal basis of the same directions, in the same order.
    const Eigen::HouseholderQR<Matrix> basis(D);
    return basis.householderQ() * Matrix::Identity(D.rows(), D.cols());
}

// The motions that strain no member and break no constraint, by the
// left-looking elimination of core::sparse over the DOFs in order: the
// member deformation rows (each times its member's length, so that no entry
// carries the length's reciprocal) and the constraint rows.  Each dependent
// column gives one; an orthonormal basis of them (none for a structure
// without a free motion).
Matrix free_motions(const Assembled& s) {
    MotionWeights unit;
    for (const MemberRecord& r : s.members) {
        unit.strain.push_back(r.L);
        unit.bending.push_back(r.L);
    }
    std::vector<core::sparse::Triplet> entries;
    Index row = member_deformation_rows(s, unit, [&](Index r, Index dof, double c) {
        if (c != 0.0) entries.emplace_back(r, dof, c);
    });
    for (const ConstraintRow& c : s.rows) {
        if (c.ca != 0.0) entries.emplace_back(row, c.a, c.ca);
        if (c.b >= 0 && c.cb != 0.0) entries.emplace_back(row, c.b, c.cb);
        ++row;
    }
    SparseMatrix A(row, s.n_dof);
    A.setFromTriplets(entries.begin(), entries.end());
    A.makeCompressed();
    std::vector<Index> order(static_cast<std::size_t>(s.n_dof));
    for (Index q = 0; q < s.n_dof; ++q) order[static_cast<std::size_t>(q)] = q;
    const core::sparse::ColumnDependences dep = core::sparse::column_dependences(A, order, 1e-9, 1e-9);
    Matrix free(s.n_dof, static_cast<Index>(dep.null_vectors.size()));
    for (std::size_t k = 0; k < dep.null_vectors.size(); ++k) free.col(static_cast<Index>(k)) = dep.null_vectors[k];
    if (free.cols() == 0) return free;
    const Eigen::HouseholderQR<Matrix> qr(free);
    return qr.householderQ() * Matrix::Identity(free.rows(), free.cols());
}

// The widest block of candidate directions that the sparse path's search
// for a mechanism that leaves some strain (below kRigidLimit) takes: beyond
// it the eigenvalues below the limit are the smooth shapes of a very long
// chain, and a structure without a free motion counts as stable.
constexpr Index CANDIDATES_UP_TO = 24;

// The eigenvalue test of the symmetric reduced stiffness A on the basis Z:
// the eigenvalues below 1e-10 of the largest magnitude (at least 1e-30) are
// the candidate zero-energy directions, and those of their directions that
// move every member as a rigid body (rigid_part) are mechanisms; with any,
// `result` becomes the mechanism with their modes (the eigenvectors, formed
// only then, or a basis of their rigid part where only part is rigid).
void decide_by_eigenvalues(const Matrix& A, const Matrix& Z, const Assembled& s, const MotionWeights& w,
                           MatrixResult& result) {
    const Vector values = la::eigvalsh(A);
    const double lam = std::max(max_abs(values), 1e-30);
    std::vector<Index> zero;
    for (Index k = 0; k < values.size(); ++k)
        if (values(k) < 1e-10 * lam) zero.push_back(k);
    if (zero.empty()) return;
    const la::Eigh eig = la::eigh(A);
    Matrix V(Z.rows(), static_cast<Index>(zero.size()));
    for (std::size_t c = 0; c < zero.size(); ++c) V.col(static_cast<Index>(c)) = Z * eig.vectors.col(zero[c]);
    const Matrix modes = rigid_part(s, w, V);
    if (modes.cols() == 0) return;
    for (Index k = 0; k < modes.cols(); ++k) result.mechanism_modes.push_back(mechanism_mode(modes.col(k), s.labels));
    result.ok = false;
    result.message = std::string(UNSTABLE_MESSAGE);
}

SolveOptions check_options(const SolveOptions& options) {
    // Stability does not depend on the stiffnesses: decide with unit
    // properties and the eigenvalue test (the same constraints, locks and
    // joint couples; no axial stiffening).
    SolveOptions check;
    check.unit_properties = true;
    check.check_only = true;
    check.extra_nodal = options.extra_nodal;
    check.include_member_loads = options.include_member_loads;
    check.dense = options.dense;
    check.dense_up_to = options.dense_up_to;
    return check;
}

// The verdict of the stability test (`solve` under check_options) once it
// has been asked for: it reads neither stiffnesses nor loads, so two
// analyses that differ only in their members' properties share it.
struct StabilityMemo {
    std::optional<bool> stable{};
};

// Whether the stability test finds the model stable, asked once per memo.
bool passes_stability_test(const StructuralModel& model, std::string_view kind, const SolveOptions& options,
                           StabilityMemo* memo) {
    if (memo && memo->stable) return *memo->stable;
    const bool stable = solve(model, kind, check_options(options)).ok;
    if (memo) memo->stable = stable;
    return stable;
}

// Whether every constraint holds a single degree of freedom with the
// coefficient 1 (supports along the axes, locked rotations): the only
// constraints whose free space can come out of the decomposition as columns
// of ±1 and zeros.
bool axis_constraints(const Assembled& s) {
    for (const ConstraintRow& row : s.rows)
        if (row.ca != 1.0 || (row.b >= 0 && row.cb != 0.0)) return false;
    return true;
}

// Zᵀ·K·Z for the dense path.  Where every column of Z holds one entry +1 or
// −1 and zeros elsewhere (the free space of supports along the axes, which
// `axis` says may be so) and K is finite, each entry of the product is a
// single product with ±1, the very number the multiplication gives, and is
// read from K directly; any other basis is multiplied out.
Matrix reduced_dense(const Matrix& K, const Matrix& Z, bool axis) {
    const Index n = Z.cols();
    std::vector<Index> row(static_cast<std::size_t>(n));
    std::vector<double> sign(static_cast<std::size_t>(n));
    bool unit = axis && K.allFinite();
    for (Index c = 0; c < n && unit; ++c) {
        Index at = -1;
        for (Index r = 0; r < Z.rows(); ++r) {
            const double z = Z(r, c);
            if (z == 0.0) continue;
            if ((z != 1.0 && z != -1.0) || at >= 0) {
                unit = false;
                break;
            }
            at = r;
        }
        if (at < 0) unit = false;
        row[static_cast<std::size_t>(c)] = at;
        sign[static_cast<std::size_t>(c)] = unit ? Z(at, c) : 0.0;
    }
    if (!unit) return Z.transpose() * K * Z;
    Matrix Kr(n, n);
    for (Index j = 0; j < n; ++j) {
        const auto uj = static_cast<std::size_t>(j);
        for (Index i = 0; i < n; ++i) {
            const auto ui = static_cast<std::size_t>(i);
            // (+ 0.0: a zero comes out +0, as the multiplication's sum.)
            Kr(i, j) = sign[ui] * (K(row[ui], row[uj]) * sign[uj]) + 0.0;
        }
    }
    return Kr;
}

// The members' global stiffness matrices (m × m each, m = 4 for a truss
// and 6 for a frame), in member order.
std::vector<double> member_blocks(const Assembled& s) {
    const int m = s.per == 2 ? 4 : 6;
    std::vector<double> blocks(s.members.size() * static_cast<std::size_t>(m * m));
    for (std::size_t e = 0; e < s.members.size(); ++e) {
        const MemberRecord& r = s.members[e];
        double* block = blocks.data() + e * static_cast<std::size_t>(m * m);
        if (s.per == 2) {
            const double f = (r.E * r.A) / r.L;
            const double cc = r.c * r.c, cs = r.c * r.s, ss = r.s * r.s;
            const double k[4][4] = {{f * cc, f * cs, f * -cc, f * -cs},
                                    {f * cs, f * ss, f * -cs, f * -ss},
                                    {f * -cc, f * -cs, f * cc, f * cs},
                                    {f * -cs, f * -ss, f * cs, f * ss}};
            for (int p = 0; p < 4; ++p)
                for (int q = 0; q < 4; ++q) block[p * 4 + q] = k[p][q];
            continue;
        }
        const Matrix6 T = transformation(r.c, r.s);
        const Matrix6 kl = frame_k(r.E, r.A, r.I, r.L);
        const Matrix6 kg = T.transpose() * kl * T;
        for (int p = 0; p < 6; ++p)
            for (int q = 0; q < 6; ++q) block[p * 6 + q] = kg(p, q);
    }
    return blocks;
}

// The global stiffness of the members' records at their DOFs, entries
// summed in member order, as a dense accumulation would.
SparseMatrix member_stiffness(const Assembled& s) {
    const int m = s.per == 2 ? 4 : 6;
    const std::vector<double> blocks = member_blocks(s);
    core::cancel::check();
    return assemble_stiffness(s.n_dof, s.member_dofs, blocks, m);
}

// The residual Zᵀ·(P − K·Z·q) of the reduced equations, for their
// refinement, with K·d summed member by member from each member's own
// matrix rather than read from the assembled K: in compensated sums
// (`exact`) or in plain arithmetic (the cheap screen of
// core::linalg::refine).  Each entry of the assembled K rounds the sum of
// several members' entries, and in a long chain of short members those
// roundings are springs to the ground far stiffer than the chain's own
// bending: a solution refined against them would keep their error, and a
// screen that read them would not see it.  Each member's own matrix keeps
// a rigid translation free of force.
// The plain one works in each member's own axes (its end displacements
// turned into them, its local matrix, the forces turned back), which needs
// no matrix stored per member; the compensated one makes the members'
// global matrices at its first call.
template <class Basis>
core::linalg::Residual member_residual(const Assembled& s, const Basis& Z, bool exact) {
    auto made = std::make_shared<std::vector<double>>();
    return [&s, &Z, exact, made](const Vector& q) {
        const Vector d = Z * q;
        const int m = s.per == 2 ? 4 : 6;
        Vector out(s.n_dof);
        if (exact) {
            if (made->empty()) *made = member_blocks(s);
            const std::vector<double>& blocks = *made;
            std::vector<core::linalg::CompensatedSum> f;
            f.reserve(static_cast<std::size_t>(s.n_dof));
            for (Index i = 0; i < s.n_dof; ++i) f.emplace_back(s.P(i));
            for (std::size_t e = 0; e < s.member_dofs.size(); ++e) {
                const std::vector<Index>& dofs = s.member_dofs[e];
                const double* block = blocks.data() + e * static_cast<std::size_t>(m * m);
                for (int p = 0; p < m; ++p) {
                    core::linalg::CompensatedSum& fp = f[static_cast<std::size_t>(dofs[static_cast<std::size_t>(p)])];
                    for (int c = 0; c < m; ++c) fp.add_product(-block[p * m + c], d(dofs[static_cast<std::size_t>(c)]));
                }
            }
            for (Index i = 0; i < s.n_dof; ++i) out(i) = f[static_cast<std::size_t>(i)].value();
        } else {
            out = s.P;
            for (std::size_t e = 0; e < s.member_dofs.size(); ++e) {
                const std::vector<Index>& dofs = s.member_dofs[e];
                const MemberRecord& r = s.members[e];
                const auto at = [&dofs](int k) { return dofs[static_cast<std::size_t>(k)]; };
                if (s.per == 2) {
                    const double f = (r.E * r.A) / r.L *
                                     ((r.c * d(at(2)) + r.s * d(at(3))) - (r.c * d(at(0)) + r.s * d(at(1))));
                    out(at(0)) += r.c * f;
                    out(at(1)) += r.s * f;
                    out(at(2)) -= r.c * f;
                    out(at(3)) -= r.s * f;
                    continue;
                }
                double u[6];
                for (int end = 0; end < 6; end += 3) {
                    u[end] = r.c * d(at(end)) + r.s * d(at(end + 1));
                    u[end + 1] = -r.s * d(at(end)) + r.c * d(at(end + 1));
                    u[end + 2] = d(at(end + 2));
                }
                const Matrix6 kl = frame_k(r.E, r.A, r.I, r.L);
                double f[6];
                for (int p = 0; p < 6; ++p) {
                    double sum = 0.0;
                    for (int c = 0; c < 6; ++c) sum += kl(p, c) * u[c];
                    f[p] = sum;
                }
                for (int end = 0; end < 6; end += 3) {
                    out(at(end)) -= r.c * f[end] - r.s * f[end + 1];
                    out(at(end + 1)) -= r.s * f[end] + r.c * f[end + 1];
                    out(at(end + 2)) -= f[end + 2];
                }
            }
        }
        return Vector(Z.transpose() * out);
    };
}

// The reference path: dense matrices, the free space from a full SVD of C,
// the eigenvalue mechanism test, a partial-pivot LU and minimum-norm
// multipliers.
MatrixResult solve_dense(const StructuralModel& model, std::string_view kind,
                         const SolveOptions& options, Assembled& s, StabilityMemo* memo = nullptr) {
    const Matrix K(s.K);
    const Vector& P = s.P;
    const Matrix C = dense_constraints(s);
    const Index n_dof = s.n_dof;
    Matrix Z = null_space(C, n_dof);
    core::cancel::check();  // each dense step of a large model takes seconds
    const Matrix Kr = reduced_dense(K, Z, axis_constraints(s));
    core::cancel::check();

    MatrixResult result;
    result.ok = true;
    result.kind = std::string(kind);

    auto unstable = [&result]() {
        result.ok = false;
        result.message = std::string(UNSTABLE_MESSAGE);
    };

    // --- mechanism test --------------------------------------------------------
    if (Kr.size() > 0 && (options.check_only || options.unit_properties)) {
        const Matrix sym = (Kr + Kr.transpose()) / 2.0;
        if (stable_beyond_doubt(sym)) {
            if (options.check_only) return result;
        } else {
            decide_by_eigenvalues(sym, Z, s, motion_weights(model, s), result);
            if (!result.ok) return result;
        }
    }
    if (options.check_only) return result;

    // --- reduced solution ------------------------------------------------------
    // Stiffnesses or loads that overflowed leave nothing to solve.
    if (!K.allFinite() || !P.allFinite()) return refusal(std::string(result::TOO_LARGE), kind);
    // A failed solve is a mechanism, unless the structure is stable: then
    // the numbers overflowed on their way.
    const auto unstable_or_too_large = [&]() {
        if (!options.unit_properties && passes_stability_test(model, kind, options, memo)) {
            result.ok = false;
            result.message = std::string(result::TOO_LARGE);
        } else {
            unstable();
        }
    };
    const Vector Pr = Z.transpose() * P;
    Vector q(0);
    if (Kr.size() > 0) {
        try {
            la::Refined refined = la::solve_refined(Kr, Pr, member_residual(s, Z, true), member_residual(s, Z, false));
            if (!refined.settled) {
                if (!options.unit_properties && !passes_stability_test(model, kind, options, memo)) {
                    unstable();
                    return result;
                }
                return refusal(std::string(result::ILL_CONDITIONED), kind);
            }
            q = std::move(refined.x);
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
        if (!passes_stability_test(model, kind, options, memo)) {
            unstable();
            return result;
        }
    }
    result.residual = residual;

    // --- reactions: the multipliers of the constraints -------------------------
    if (!s.rows.empty()) {
        // Minimum-norm multipliers; singular values of Cᵀ at or below
        // ε·max(rows, cols)·σmax count as zero.
        const Matrix Ct = C.transpose();
        const double rcond = la::eps * static_cast<double>(std::max(Ct.rows(), Ct.cols()));
        const la::LstsqResult lam = la::lstsq(Ct, R, rcond);
        for (std::size_t r = 0; r < s.reaction_defs.size(); ++r)
            push_reaction(model, s.reaction_defs[r], lam.x(static_cast<Index>(r)), result);
    }

    member_results(s, d, result);
    if (!all_finite(result)) return refusal(std::string(result::TOO_LARGE), kind);
    result.system = MatrixSystem{std::move(s.K), std::move(s.P), std::move(s.labels), std::move(d),
                                 Z.sparseView(), sparse_constraints(s)};
    return result;
}

// Zᵀ·K·Z.  Where every column of Z is a unit vector whose one lies in a later
// row than the column before's (no inclined support), the product is the
// block of K at those rows and columns, entry for entry (each a single
// product with ones; stored entries of value zero stay stored, so the
// pattern is the product's too), and is taken out of K directly; any other
// basis is multiplied out.
SparseMatrix reduced_stiffness(const SparseMatrix& K, const SparseMatrix& Z) {
    std::vector<Index> column_of(static_cast<std::size_t>(K.rows()), -1);
    Index last_row = -1;
    for (Index c = 0; c < Z.outerSize(); ++c) {
        SparseMatrix::InnerIterator it(Z, c);
        if (!it || it.value() != 1.0 || it.row() <= last_row)
            return SparseMatrix(Z.transpose() * K * Z);
        last_row = it.row();
        if (++it) return SparseMatrix(Z.transpose() * K * Z);
        column_of[static_cast<std::size_t>(last_row)] = c;
    }
    const Index n = Z.cols();
    // (Nothing free: an empty system, which Eigen cannot compress.)
    if (n == 0) return SparseMatrix(0, 0);
    Eigen::VectorXi counts = Eigen::VectorXi::Zero(n);
    for (Index c = 0; c < K.outerSize(); ++c) {
        if (column_of[static_cast<std::size_t>(c)] < 0) continue;
        for (SparseMatrix::InnerIterator it(K, c); it; ++it)
            if (column_of[static_cast<std::size_t>(it.row())] >= 0)
                ++counts(column_of[static_cast<std::size_t>(c)]);
    }
    SparseMatrix Kr(n, n);
    Kr.reserve(counts);
    for (Index c = 0; c < K.outerSize(); ++c) {
        const Index rc = column_of[static_cast<std::size_t>(c)];
        if (rc < 0) continue;
        for (SparseMatrix::InnerIterator it(K, c); it; ++it) {
            const Index rr = column_of[static_cast<std::size_t>(it.row())];
            if (rr >= 0) Kr.insert(rr, rc) = it.value();
        }
    }
    Kr.makeCompressed();
    return Kr;
}

// The reactions, the multipliers of the constraints, joint by joint from
// the out-of-balance forces R = K·d − P of the solution on a sparse basis:
// there each joint's constraints stand apart from every other joint's, so
// these are the minimum-norm multipliers.
void push_joint_reactions(const StructuralModel& model, const Assembled& s, const SparseBasis& basis,
                          const Vector& R, MatrixResult& result) {
    std::vector<double> lambda(s.rows.size(), 0.0);
    const Index nj = static_cast<Index>(s.used.size());
    for (Index k = 0; k < nj; ++k) {
        const JointRows& jr = basis.joints[static_cast<std::size_t>(k)];
        const double Rx = R(s.per * k);
        const double Ry = R(s.per * k + 1);
        if (jr.dirs.size() == 1) {
            const auto [cx, cy] = jr.dirs[0];
            lambda[jr.rows[0]] = (cx * Rx + cy * Ry) / (cx * cx + cy * cy);
        } else if (jr.dirs.size() == 2) {
            const auto [c1, s1] = jr.dirs[0];
            const auto [c2, s2] = jr.dirs[1];
            const double det = c1 * s2 - s1 * c2;
            lambda[jr.rows[0]] = (Rx * s2 - c2 * Ry) / det;
            lambda[jr.rows[1]] = (c1 * Ry - s1 * Rx) / det;
        }
        if (const auto r = basis.rot[static_cast<std::size_t>(k)])
            lambda[static_cast<std::size_t>(*r)] = R(3 * k + 2);
    }
    for (std::size_t r = 0; r < s.reaction_defs.size(); ++r)
        push_reaction(model, s.reaction_defs[r], lambda[r], result);
}

// Zᵀ·K·Z as a dense matrix for the stability test of a small system: the
// block of K where Z selects rows of K, else from the few entries of each
// column of Z (one or two for a joint's basis): K·Z column by column (K is
// symmetric: its column is its row), then Zᵀ·(K·Z).  The sums may round
// otherwise than the sparse product's; the test that reads it only ever
// finds a structure stable with a margin far above that rounding, and every
// other answer is the reference path's.
Matrix reduced_stiffness_dense(const SparseMatrix& K, const SparseMatrix& Z) {
    const Index n = Z.cols();
    // A basis that selects rows of K: the block of K itself.
    std::vector<Index> column_of(static_cast<std::size_t>(K.rows()), -1);
    bool selects = true;
    Index last_row = -1;
    for (Index c = 0; c < n && selects; ++c) {
        SparseMatrix::InnerIterator it(Z, c);
        if (!it || it.value() != 1.0 || it.row() <= last_row) {
            selects = false;
            break;
        }
        last_row = it.row();
        column_of[static_cast<std::size_t>(last_row)] = c;
        if (++it) selects = false;
    }
    if (selects) {
        Matrix Kr = Matrix::Zero(n, n);
        for (Index c = 0; c < K.outerSize(); ++c) {
            const Index rc = column_of[static_cast<std::size_t>(c)];
            if (rc < 0) continue;
            for (SparseMatrix::InnerIterator it(K, c); it; ++it) {
                const Index rr = column_of[static_cast<std::size_t>(it.row())];
                if (rr >= 0) Kr(rr, rc) = it.value();
            }
        }
        return Kr;
    }
    Matrix KZ = Matrix::Zero(K.rows(), n);
    for (Index c = 0; c < n; ++c) {
        for (SparseMatrix::InnerIterator z(Z, c); z; ++z)
            for (SparseMatrix::InnerIterator k(K, z.row()); k; ++k)
                KZ(k.row(), c) += z.value() * k.value();
    }
    Matrix Kr = Matrix::Zero(n, n);
    for (Index i = 0; i < n; ++i) {
        for (SparseMatrix::InnerIterator z(Z, i); z; ++z)
            for (Index j = 0; j < n; ++j) Kr(i, j) += z.value() * KZ(z.row(), j);
    }
    return Kr;
}

// The sparse path: Zᵀ·K·Z as a sparse matrix, an L·D·Lᵀ factorisation with a
// fill-reducing ordering, and the multipliers joint by joint.  It answers
// only where its answer is the reference's: any doubt about stability is
// decided by the eigenvalue test, and a reduced system that the sparse
// factorisation cannot settle goes to the dense path.
MatrixResult solve_sparse(const StructuralModel& model, std::string_view kind,
                          const SolveOptions& options, Assembled& s, SparseBasis& basis,
                          StabilityMemo* memo = nullptr) {
    const SparseMatrix& Z = basis.Z;
    core::cancel::check();
    const SparseMatrix Kr = reduced_stiffness(s.K, Z);
    core::cancel::check();

    MatrixResult result;
    result.ok = true;
    result.kind = std::string(kind);
    auto unstable = [&result]() {
        result.ok = false;
        result.message = std::string(UNSTABLE_MESSAGE);
    };

    // --- mechanism test ----------------------------------------------------
    // Stable for certain when every eigenvalue exceeds a shift ten times the
    // eigenvalue test's limit (1e-10 of the largest eigenvalue) taken on the
    // Gershgorin bound, itself at least the largest eigenvalue: a margin of
    // ten or more, far above the factorisation's rounding (about n·ε of the
    // largest).  For the stability test alone (check_only), failing that,
    // twice the limit taken on a closer bound of the largest eigenvalue
    // (core::sparse::eigenvalue_bound) is still a margin far above that
    // rounding and above the eigenvalue test's own (some n·ε of the
    // largest): a structure released until it hangs from one support has
    // its smallest eigenvalue within ten times the limit.  (A solve keeps the
    // wider band: with so small an eigenvalue its numbers are the reference
    // path's.)  Anything else is decided, with its modes, by the eigenvalue
    // test.
    //
    // A system too large for the dense test within a moment is settled here
    // whatever its eigenvalues: the largest eigenvalue is bracketed closely
    // (core::sparse::largest_eigenvalue), and the structure is stable when
    // every eigenvalue exceeds the limit taken on the bracket's lower end, the
    // largest Ritz value (with so close a bracket the two ends give one
    // verdict but for eigenvalues within a thousandth of the limit, inside
    // the rounding of any eigenvalue test).  Otherwise the members and
    // constraints decide: a sparse elimination (free_motions, which costs
    // about what the factorisation does) finds the motions that strain no
    // member, each a mechanism mode; without one, the eigenvectors below the
    // limit are found by subspace iteration (core::sparse::modes_below, a
    // block of at most CANDIDATES_UP_TO) and those that strain the members
    // by little enough (rigid_part) are the mechanism modes.  A long chain
    // of short members has eigenvalues below the limit although nothing
    // moves, and none of them passes.
    if (Kr.rows() > 0 && (options.check_only || options.unit_properties)) {
        const bool dense_fits = Kr.rows() <= DENSE_TEST_UP_TO;
        const double bound = core::sparse::gershgorin_bound(Kr);
        if (!(bound > 0.0) || !std::isfinite(bound)) {
            if (dense_fits || !std::isfinite(bound)) return solve_dense(model, kind, options, s, memo);
        }
        if (!(bound > 0.0) || !core::sparse::positive_definite_above(Kr, 1e-9 * bound)) {
            if (dense_fits && !options.check_only) return solve_dense(model, kind, options, s, memo);
            if (dense_fits) {
                const double closer = core::sparse::eigenvalue_bound(Kr);
                if (!(closer < bound) || !core::sparse::positive_definite_above(Kr, 2e-10 * closer))
                    return solve_dense(model, kind, options, s, memo);
            } else {
                const core::sparse::EigenvalueBracket top = core::sparse::largest_eigenvalue(Kr);
                const double limit = 1e-10 * std::max(top.lower, 1e-30);
                if (!core::sparse::positive_definite_above(Kr, limit)) {
                    // Eigenvalues below the limit: a mechanism only where the
                    // weighted measure finds one too.
                    const Matrix free = free_motions(s);
                    const MotionWeights w = motion_weights(model, s);
                    Matrix modes = rigid_part(s, w, free);
                    if (free.cols() == 0) {
                        if (const std::optional<core::sparse::LowModes> low =
                                core::sparse::modes_below(Kr, limit, CANDIDATES_UP_TO))
                            modes = rigid_part(s, w, Matrix(Z * low->vectors));
                    }
                    if (modes.cols() > 0 || free.cols() > 0) {
                        for (Index k = 0; k < modes.cols(); ++k)
                            result.mechanism_modes.push_back(mechanism_mode(Vector(modes.col(k)), s.labels));
                        unstable();
                        return result;
                    }
                }
            }
        }
    }
    if (options.check_only) return result;

    // --- reduced solution ----------------------------------------------------
    // Overflowed stiffnesses or loads: the reference path gives its refusal.
    if (!s.K.coeffs().allFinite() || !s.P.allFinite())
        return solve_dense(model, kind, options, s, memo);
    const Vector Pr = Z.transpose() * s.P;
    std::optional<core::linalg::Refined> refined = core::sparse::solve_spd_refined(Kr, Pr, member_residual(s, Z, true), member_residual(s, Z, false));
    core::cancel::check();
    // A solution that refinement cannot settle is no answer: refused, unless
    // the structure turns out to be a mechanism.
    if (refined && !refined->settled) {
        if (!options.unit_properties && !passes_stability_test(model, kind, options, memo)) {
            unstable();
            return result;
        }
        return refusal(std::string(result::ILL_CONDITIONED), kind);
    }
    const std::optional<Vector> q = refined ? std::optional<Vector>(std::move(refined->x)) : std::nullopt;
    Vector d;
    Vector R;
    double residual = 0.0;
    bool settled = q.has_value();
    if (settled) {
        d = Z * *q;
        R = s.K * d - s.P;
        residual = Kr.rows() > 0 ? max_abs(Vector(Z.transpose() * R)) : 0.0;
        settled = std::isfinite(residual);
    }
    if (!settled) {
        // A zero or non-positive pivot, or a non-finite answer: a mechanism
        // when the eigenvalue test says so, else a system for the dense path.
        if (!options.unit_properties && !passes_stability_test(model, kind, options, memo)) {
            unstable();
            return result;
        }
        return solve_dense(model, kind, options, s, memo);
    }
    const double load = max_abs(Pr);
    const bool doubtful = residual > kResidualLimit * load ||
                          core::sparse::max_abs(Kr) * max_abs(*q) > kGrowthLimit * load;
    if (Kr.rows() > 0 && !options.unit_properties && doubtful) {
        if (!passes_stability_test(model, kind, options, memo)) {
            unstable();
            return result;
        }
    }
    result.residual = residual;

    // --- reactions: the multipliers, joint by joint --------------------------
    push_joint_reactions(model, s, basis, R, result);

    core::cancel::check();
    member_results(s, d, result);
    core::cancel::check();
    if (!all_finite(result)) return refusal(std::string(result::TOO_LARGE), kind);
    result.system = MatrixSystem{std::move(s.K), std::move(s.P), std::move(s.labels), std::move(d),
                                 std::move(basis.Z), sparse_constraints(s)};
    core::cancel::check();
    return result;
}

// The solve of a small system on a free space that needs no decomposition
// (sparse_basis): Zᵀ·K·Z dense, factorised by Cholesky, and the multipliers
// joint by joint, as the sparse path takes them.  A solution beyond the
// residual or growth limits stands, as on the reference path, only when the
// stability test finds the structure stable.  A factorisation that cannot go
// on, a structure that test does not find stable, or results that do not
// stay finite leave the whole solve to the reference path, whose rules then
// decide as they always did.  Its numbers are the reference path's but for
// rounding.
std::optional<MatrixResult> solve_small(const StructuralModel& model, std::string_view kind,
                                        const SolveOptions& options, Assembled& s, SparseBasis& basis,
                                        StabilityMemo* memo = nullptr) {
    if (!s.K.coeffs().allFinite() || !s.P.allFinite()) return std::nullopt;
    const SparseMatrix& Z = basis.Z;
    if (Z.cols() == 0) return std::nullopt;
    const Matrix Kr = reduced_stiffness_dense(s.K, Z);
    const Vector Pr = Z.transpose() * s.P;
    std::optional<la::Refined> refined = la::solve_spd_refined(Kr, Pr, member_residual(s, Z, true), member_residual(s, Z, false));
    if (!refined || !refined->settled) return std::nullopt;
    const std::optional<Vector> q = std::move(refined->x);
    Vector d = Z * *q;
    const Vector R = s.K * d - s.P;
    const double residual = max_abs(Vector(Z.transpose() * R));
    if (!std::isfinite(residual) || !d.allFinite() || !R.allFinite()) return std::nullopt;
    const double load = max_abs(Pr);
    const bool doubtful = residual > kResidualLimit * load || max_abs(Kr) * max_abs(*q) > kGrowthLimit * load;
    if (doubtful && !passes_stability_test(model, kind, options, memo)) return std::nullopt;

    MatrixResult result;
    result.ok = true;
    result.kind = std::string(kind);
    result.residual = residual;
    push_joint_reactions(model, s, basis, R, result);
    member_results(s, d, result);
    if (!all_finite(result)) return std::nullopt;
    result.system = MatrixSystem{std::move(s.K), std::move(s.P), std::move(s.labels), std::move(d),
                                 std::move(basis.Z), sparse_constraints(s)};
    return result;
}

// Holds still a joint rotation that no member stiffens and no load drives
// (every member end at the joint released), so that it is not taken for a
// mechanism: a constraint row after the supports' rows.  `ensure_loads`
// assembles the load vector where it is not yet.
void add_rotation_locks(const StructuralModel& model, Assembled& s, const std::function<void()>& ensure_loads) {
    if (s.per != 3) return;
    const Index n_dof = s.n_dof;
    std::set<Index> restrained_rot;
    for (const Support& sup : model.supports()) {
        const auto it = s.index.find(sup.node());
        if (it == s.index.end()) continue;
        const auto comps = sup.components();
        if (std::find(comps.begin(), comps.end(), "Mz") != comps.end()) restrained_rot.insert(it->second);
    }
    Vector row_max = Vector::Zero(n_dof);
    for (Index c = 0; c < s.K.outerSize(); ++c)
        for (SparseMatrix::InnerIterator it(s.K, c); it; ++it)
            row_max(it.row()) = std::max(row_max(it.row()), std::abs(it.value()));
    const double scale = std::max(1.0, max_abs(row_max));
    for (Index k = 0; k < static_cast<Index>(s.used.size()); ++k) {
        if (restrained_rot.count(k)) continue;
        const Index j = 3 * k + 2;
        if (!(row_max(j) <= 1e-12 * scale)) continue;
        ensure_loads();
        if (std::abs(s.P(j)) <= 1e-12 * scale) {
            ConstraintRow row;
            row.a = j;
            row.ca = 1.0;
            s.rows.push_back(row);
        }
    }
}

// The model's degrees of freedom, stiffness, loads and constraints, or the
// refusal of a model without members or with a zero-length member.
std::optional<MatrixResult> assemble(const StructuralModel& model, std::string_view kind,
                                     const SolveOptions& options, Assembled& s) {
    core::cancel::check();
    // --- degrees of freedom --------------------------------------------------
    s.used = model.used_node_ids();
    if (s.used.empty()) return refusal(std::string(NO_MEMBERS_MESSAGE), kind);
    for (std::size_t k = 0; k < s.used.size(); ++k) s.index[s.used[k]] = static_cast<Index>(k);
    auto position = [&s](int node) -> std::optional<Index> {
        const auto it = s.index.find(node);
        if (it == s.index.end()) return std::nullopt;
        return it->second;
    };

    const bool truss = kind == "truss";
    const Index per = truss ? 2 : 3;
    s.per = per;
    Index n_dof = per * static_cast<Index>(s.used.size());
    std::vector<std::string>& labels = s.labels;
    labels.reserve(s.used.size() * 3);
    for (int n : s.used) {
        labels.push_back("ux@" + id_text(n));
        labels.push_back("uy@" + id_text(n));
        if (per == 3) labels.push_back("rz@" + id_text(n));
    }

    // Own rotations of released ends, keyed by member position in `members`.
    std::vector<std::array<std::optional<Index>, 2>> extra_dofs;
    std::vector<MemberRecord>& members = s.members;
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
    s.n_dof = n_dof;

    // --- assembly ------------------------------------------------------------
    s.P = Vector::Zero(n_dof);
    s.member_dofs.resize(members.size());
    s.eq_local.assign(members.size(), Eigen::Matrix<double, 6, 1>::Zero());
    for (std::size_t e = 0; e < members.size(); ++e) {
        const MemberRecord& r = members[e];
        const Index a = s.index.at(r.m->i());
        const Index b = s.index.at(r.m->j());
        if (per == 2) {
            s.member_dofs[e] = {2 * a, 2 * a + 1, 2 * b, 2 * b + 1};
        } else {
            s.member_dofs[e] = {3 * a, 3 * a + 1, extra_dofs[e][0].value_or(3 * a + 2), 3 * b, 3 * b + 1,
                                extra_dofs[e][1].value_or(3 * b + 2)};
        }
    }
    core::cancel::check();
    s.K = member_stiffness(s);
    core::cancel::check();

    // The load vector: the work-equivalent joint loads of the member loads
    // (frames), member by member, then the joint loads, then the further
    // ones.  The stability test reads it only at a joint rotation that no
    // member stiffens, so there it is assembled only when such a rotation
    // exists (below).
    const auto assemble_loads = [&]() {
        Vector& P = s.P;
        P = Vector::Zero(n_dof);
        if (per == 3) {
            if (options.include_member_loads) {
                each_member(members.size(), [&](std::size_t e) {
                    const int id = members[e].m->id();
                    if (model.loads_on(id).empty()) return;
                    const auto feq = loads::equivalent_nodal_loads(loads::local_loads(model, id));
                    for (int p = 0; p < 6; ++p) s.eq_local[e](p) = feq[static_cast<std::size_t>(p)];
                });
            }
            for (std::size_t e = 0; e < members.size(); ++e) {
                const MemberRecord& r = members[e];
                const Eigen::Matrix<double, 6, 1>& f = s.eq_local[e];
                const Eigen::Matrix<double, 6, 1> fg = transformation(r.c, r.s).transpose() * f;
                const std::vector<Index>& dofs = s.member_dofs[e];
                for (int p = 0; p < 6; ++p) P(dofs[static_cast<std::size_t>(p)]) += fg(p);
            }
        }
        auto add_joint_load = [&](int node, double fx, double fy, double mz) {
            const auto k = position(node);
            if (!k) return;
            P(per * *k) += fx;
            P(per * *k + 1) += fy;
            if (per == 3) P(3 * *k + 2) += mz;
        };
        for (const auto& ld : model.nodal_loads())
            add_joint_load(ld.node(), ld.fx(), ld.fy(), ld.mz());
        if (options.extra_nodal) {
            for (const auto& [node, load] : *options.extra_nodal)
                add_joint_load(node, load[0], load[1], load[2]);
        }
    };
    bool loads_assembled = !options.check_only;
    if (loads_assembled) assemble_loads();
    core::cancel::check();

    // --- support constraints -------------------------------------------------
    for (const Support& sup : model.supports()) {
        const auto k = position(sup.node());
        if (!k) continue;
        for (const std::string& name : sup.components()) {
            ConstraintRow row;
            if (name == "Rx") {
                row.a = per * *k;
                row.ca = 1.0;
            } else if (name == "Ry") {
                row.a = per * *k + 1;
                row.ca = 1.0;
            } else if (name == "Mz") {
                if (per == 2) continue;
                row.a = 3 * *k + 2;
                row.ca = 1.0;
            } else {
                const auto [dx, dy] = support_dir(sup.angle_deg());
                row.a = per * *k;
                row.ca = dx;
                row.b = per * *k + 1;
                row.cb = dy;
            }
            s.rows.push_back(row);
            s.reaction_defs.push_back({sup.node(), name});
        }
    }

    add_rotation_locks(model, s, [&]() {
        if (!loads_assembled) assemble_loads();
        loads_assembled = true;
    });
    return std::nullopt;
}

// The analysis of the assembled model `s` (constraints and all).
MatrixResult solve_assembled(const StructuralModel& model, std::string_view kind, const SolveOptions& options,
                             Assembled& s, StabilityMemo* memo = nullptr) {
    const Index n_dof = s.n_dof;
    // Small systems (every classroom model) take the dense reference path:
    // the sparse machinery only pays off on large ones.
    if (!options.dense && n_dof > options.dense_up_to) {
        if (std::optional<SparseBasis> basis = sparse_basis(s))
            return solve_sparse(model, kind, options, s, *basis, memo);
    }
    // A small system's solve on a free space that needs no decomposition,
    // where its Cholesky factorisation settles it.
    if (!options.dense && n_dof <= options.dense_up_to && !options.check_only && !options.unit_properties) {
        if (std::optional<SparseBasis> basis = sparse_basis(s)) {
            if (std::optional<MatrixResult> small = solve_small(model, kind, options, s, *basis, memo)) return std::move(*small);
        }
    }
    // The stability test of a small system whose free space needs no
    // decomposition: stable beyond doubt on that basis is stable on the
    // reference path's too (the reduced stiffness on another orthonormal
    // basis of the same space has the same eigenvalues, and its Gershgorin
    // bound is at least the largest of them on every basis), so only a
    // doubtful system takes the SVD basis, which also gives the modes.
    if (options.check_only && !options.dense) {
        if (const std::optional<SparseBasis> basis = sparse_basis(s)) {
            const Matrix Kr = reduced_stiffness_dense(s.K, basis->Z);
            if (Kr.size() > 0 && stable_beyond_doubt((Kr + Kr.transpose()) / 2.0)) {
                MatrixResult result;
                result.ok = true;
                result.kind = std::string(kind);
                return result;
            }
        }
    }
    return solve_dense(model, kind, options, s, memo);
}

}  // namespace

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
