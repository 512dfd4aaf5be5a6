#include "solver/statics.hpp"
#include "core/angle.hpp"
#include "core/cancel.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <unordered_map>

#include "core/numtext.hpp"
#include "core/sparse.hpp"

namespace solver::statics {

namespace ms = model::structure;
namespace la = core::linalg;
using post::polynomial::Piecewise;
using post::polynomial::Poly;

namespace {

[[noreturn]] void fail() { throw StaticsError(std::string(STATICS_MESSAGE)); }

[[noreturn]] void too_large() { throw core::OverflowError(std::string(result::TOO_LARGE)); }

// Calls f(x0, x1, piece) for each interval of a piecewise field, pairing the
// consecutive breaks with the pieces in order and stopping at the shorter of
// the two runs.
template <typename F>
void for_each_piece(const Piecewise& field, F&& f) {
    const std::vector<double>& br = field.breaks();
    const std::vector<Poly>& pieces = field.pieces();
    const std::size_t n_intervals = br.empty() ? 0 : br.size() - 1;
    const std::size_t n = std::min(n_intervals, pieces.size());
    for (std::size_t k = 0; k < n; ++k) f(br[k], br[k + 1], pieces[k]);
}

// Position of each joint in the list of used joints.
using JointIndex = std::unordered_map<int, Index>;

Index joint_position(const JointIndex& index, int node_id) {
    const auto it = index.find(node_id);
    if (it == index.end()) throw core::KeyError(core::num::integer(node_id));
    return it->second;
}

// Systems of at least this many unknowns (no classroom structure: some
// forty frame members or a hundred truss bars) are solved sparse, by
// core::sparse::SparseLu, when its elimination is beyond doubt: every
// remainder above SPARSE_DOUBT of its column.  Below, and wherever the
// elimination is in doubt, the minimum-norm least squares of the dense rules
// decides.
constexpr Index SPARSE_FROM = 120;
constexpr double SPARSE_DOUBT = 1e-7;

using core::sparse::Triplet;

// The last large system factorised, taken again for a matrix equal to it
// bit for bit (the force method's primary structure and its unit cases:
// one matrix under other loads), so that the factor is the very one a new
// factorisation would make.  Immutable once made, replaced under a lock;
// solves of one factor may run on several threads.
struct KnownFactor {
    core::sparse::SparseMatrix A;
    core::sparse::SparseLu lu;
};
std::mutex known_mutex;
std::shared_ptr<const KnownFactor> known_factor;

bool same_bits(const core::sparse::SparseMatrix& a, const core::sparse::SparseMatrix& b) {
    if (a.rows() != b.rows() || a.cols() != b.cols() || a.nonZeros() != b.nonZeros() ||
        !a.isCompressed() || !b.isCompressed()) {
        return false;
    }
    const auto nnz = static_cast<std::size_t>(a.nonZeros());
    const auto outer = static_cast<std::size_t>(a.outerSize()) + 1;
    return std::memcmp(a.outerIndexPtr(), b.outerIndexPtr(), outer * sizeof(int)) == 0 &&
           std::memcmp(a.innerIndexPtr(), b.innerIndexPtr(), nnz * sizeof(int)) == 0 &&
           std::memcmp(a.valuePtr(), b.valuePtr(), nnz * sizeof(double)) == 0;
}

std::optional<core::sparse::SparseLu> sparse_factor(const core::sparse::SparseMatrix& A) {
    std::shared_ptr<const KnownFactor> known;
    {
        const std::lock_guard<std::mutex> lock(known_mutex);
        known = known_factor;
    }
    if (known && same_bits(known->A, A)) return known->lu;
    std::optional<core::sparse::SparseLu> lu = core::sparse::SparseLu::factor(A, SPARSE_DOUBT);
    if (lu) {
        auto made = std::make_shared<const KnownFactor>(KnownFactor{A, *lu});
        const std::lock_guard<std::mutex> lock(known_mutex);
        known_factor = std::move(made);
    }
    return lu;
}

Index column_of(const std::map<MemberColumn, Index>& col_index, const std::string& comp,
                int member_id) {
    const auto it = col_index.find(MemberColumn{comp, member_id});
    if (it == col_index.end()) throw core::KeyError(core::num::integer(member_id));
    return it->second;
}

}  // namespace

// ---------------------------------------------------------------------------
// Member end-action relations

LoadSums load_sums(const LocalLoads& ll) {
    double sx = 0.0;
    double sy = 0.0;
    for (const auto& p : ll.points) sx += p.px;
    for (const auto& p : ll.points) sy += p.py;
    double moment_points = 0.0;
    for (const auto& p : ll.points) moment_points += p.py * p.x;
    double moment_couples = 0.0;
    for (const auto& cp : ll.couples) moment_couples += cp.C;
    double mi = moment_points + moment_couples;

    for_each_piece(ll.qx, [&](double x0, double x1, const Poly& q) {
        const Poly Q = q.integral();
        sx += Q(x1) - Q(x0);
    });
    const Poly x_poly = Poly::of(0.0, 1.0);
    for_each_piece(ll.qy, [&](double x0, double x1, const Poly& q) {
        const Poly Q = q.integral();
        sy += Q(x1) - Q(x0);
        const Poly Qx = (q * x_poly).integral();
        mi += Qx(x1) - Qx(x0);
    });
    return {sx, sy, mi};
}

EndActions end_j_from_i(const LocalLoads& ll, double N_i, double V_i, double M_i) {
    const LoadSums s = load_sums(ll);
    const double N_j = (-N_i) - s.sx;
    const double V_j = (-V_i) - s.sy;
    const double M_j = ((-M_i) - V_j * ll.L) - s.mi;
    return {N_j, V_j, M_j};
}

std::pair<double, double> shears_from_end_moments(const LocalLoads& ll, double M_i, double M_j) {
    const LoadSums s = load_sums(ll);
    if (ll.L == 0.0) throw core::ZeroDivisionError("float division by zero");
    const double V_j = -((M_i + M_j) + s.mi) / ll.L;
    const double V_i = (-V_j) - s.sy;
    return {V_i, V_j};
}

Eigen::Matrix2d _rot(double c, double s) {
    Eigen::Matrix2d R;
    R(0, 0) = c;
    R(0, 1) = -s;
    R(1, 0) = s;
    R(1, 1) = c;
    return R;
}

// ---------------------------------------------------------------------------
// Equilibrium matrix

DeterminateResult solve_determinate(const ms::StructuralModel& model, std::string_view kind,
                                    const StaticsOptions& options) {
    core::cancel::check();
    // Moment arguments: conditions on members whose two end moments are
    // known are dropped.
    const KnownMoments& known = options.known_moments;
    EndMoments end_moments;
    for (const auto& [key, value] : options.end_moments) {
        if (!known.contains(key.first)) end_moments.insert_or_assign(key, value);
    }

    // Joints and equations per joint.
    const std::vector<int>& used = model.used_node_ids();
    JointIndex index;
    for (std::size_t k = 0; k < used.size(); ++k) index[used[k]] = static_cast<Index>(k);
    const Index per = kind == "truss" ? 2 : 3;

    // Member columns.
    std::vector<MemberColumn> cols;
    for (const ms::Member& m : model.members()) {
        if (per == 2 || known.contains(m.id())) {
            cols.emplace_back("N", m.id());
        } else {
            cols.emplace_back("N", m.id());
            cols.emplace_back("V", m.id());
            cols.emplace_back("M", m.id());
        }
    }

    // Reaction columns.  Each column keeps the direction of its own
    // support, so that two one-component supports at one joint (two links)
    // act in their own directions.
    std::vector<ReactionColumn> reaction_cols;
    std::vector<double> reaction_angles;
    for (const ms::Support& sup : model.supports()) {
        if (!index.contains(sup.node())) continue;
        for (const std::string& comp : sup.components()) {
            if (per == 2 && comp == "Mz") continue;
            reaction_cols.emplace_back(sup.node(), comp);
            reaction_angles.push_back(sup.angle_deg());
        }
    }

    const Index n_member_cols = static_cast<Index>(cols.size());
    const Index ncol = n_member_cols + static_cast<Index>(reaction_cols.size());
    std::map<MemberColumn, Index> col_index;
    for (Index k = 0; k < n_member_cols; ++k) col_index[cols[static_cast<std::size_t>(k)]] = k;
    const Index n_joint_rows = per * static_cast<Index>(used.size());
    // The entries of the equations in the order they are written: added
    // (member terms; an entry written twice is their sum, in that order) or
    // placed (reaction and condition entries, each written once).
    std::vector<Triplet> added;
    std::vector<Triplet> placed;
    const auto add = [&added](Index r, Index c, double v) { added.emplace_back(r, c, v); };
    Vector b = Vector::Zero(n_joint_rows);
    MemberLoadsMap lls;

    // Member contributions to the joint rows.
    for (const ms::Member& m : model.members()) {
        const ms::Geometry g = model.geometry(m);
        const double L = g.L;
        const double c = g.c;
        const double s = g.s;
        const Eigen::Matrix2d R = _rot(c, s);
        const Index ki = joint_position(index, m.i());
        const Index kj = joint_position(index, m.j());

        if (per == 2) {
            // Truss: the member's tension pulls end i towards end j and end j
            // towards end i.
            const Index k = column_of(col_index, "N", m.id());
            add(2 * ki, k, c);
            add(2 * ki + 1, k, s);
            add(2 * kj, k, -c);
            add(2 * kj + 1, k, -s);
            continue;
        }

        lls.insert_or_assign(m.id(), loads::local_loads(model, m.id()));
        const LocalLoads& ll = lls.at(m.id());
        const LoadSums ls = load_sums(ll);
        const Index ri = 3 * ki;
        const Index rj = 3 * kj;

        if (const auto kn = known.find(m.id()); kn != known.end()) {
            // Known end moments: only N_i is unknown; the shears and moments
            // go to the right-hand side.
            const auto [M_i, M_j] = kn->second;
            const auto [V_i, V_j] = shears_from_end_moments(ll, M_i, M_j);
            const Index kN = column_of(col_index, "N", m.id());
            add(ri, kN, -R(0, 0));
            add(ri + 1, kN, -R(1, 0));
            b(ri) += -s * V_i;
            b(ri + 1) += c * V_i;
            b(ri + 2) += M_i;
            add(rj, kN, R(0, 0));
            add(rj + 1, kN, R(1, 0));
            b(rj) += -c * ls.sx - s * V_j;
            b(rj + 1) += -s * ls.sx + c * V_j;
            b(rj + 2) += M_j;
            continue;
        }

        // Ordinary frame member: unknowns N_i, V_i, M_i.  The member pushes
        // on each end joint with the opposite of its end action there; at
        // end j those are written through the end-i unknowns.
        const Index kN = column_of(col_index, "N", m.id());
        const Index kV = column_of(col_index, "V", m.id());
        const Index kM = column_of(col_index, "M", m.id());
        add(ri, kN, -R(0, 0));
        add(ri, kV, -R(0, 1));
        add(ri + 1, kN, -R(1, 0));
        add(ri + 1, kV, -R(1, 1));
        add(ri + 2, kM, -1.0);
        add(rj, kN, R(0, 0));
        add(rj, kV, R(0, 1));
        add(rj + 1, kN, R(1, 0));
        add(rj + 1, kV, R(1, 1));
        b(rj) += -(c * ls.sx - s * ls.sy);
        b(rj + 1) += -(s * ls.sx + c * ls.sy);
        add(rj + 2, kV, -L);
        add(rj + 2, kM, 1.0);
        b(rj + 2) += ls.sy * L - ls.mi;
    }

    // Joint loads: moved to the right-hand side.
    auto apply_joint_load = [&](int node, double fx, double fy, double mz) {
        const auto it = index.find(node);
        if (it == index.end()) return;
        const Index k = it->second;
        b(per * k) -= fx;
        b(per * k + 1) -= fy;
        if (per == 3) b(3 * k + 2) -= mz;
    };
    for (const ms::NodalLoad& ld : model.nodal_loads()) apply_joint_load(ld.node(), ld.fx(), ld.fy(), ld.mz());
    for (const auto& [node, f] : options.extra_nodal) apply_joint_load(node, f[0], f[1], f[2]);

    // Reaction entries.
    for (std::size_t k = 0; k < reaction_cols.size(); ++k) {
        const auto& [node, comp] = reaction_cols[k];
        const Index col = n_member_cols + static_cast<Index>(k);
        const Index p = joint_position(index, node);
        if (comp == "Rx") {
            placed.emplace_back(per * p, col, 1.0);
        } else if (comp == "Ry") {
            placed.emplace_back(per * p + 1, col, 1.0);
        } else if (comp == "Mz") {
            placed.emplace_back(3 * p + 2, col, 1.0);
        } else {
            const double theta = core::radians(reaction_angles[k]);
            placed.emplace_back(per * p, col, std::cos(theta));
            placed.emplace_back(per * p + 1, col, std::sin(theta));
        }
    }

    // Condition rows (frames only), after the joint rows: released ends,
    // then prescribed moments.
    std::vector<double> extra_b;
    if (per == 3) {
        const auto condition = [&](std::initializer_list<std::pair<Index, double>> entries, double rhs) {
            const Index r = n_joint_rows + static_cast<Index>(extra_b.size());
            for (const auto& [c, v] : entries) placed.emplace_back(r, c, v);
            extra_b.push_back(rhs);
        };
        for (const ms::Member& m : model.members()) {
            if (known.contains(m.id())) continue;
            const LocalLoads& ll = lls.at(m.id());
            const LoadSums ls = load_sums(ll);
            const bool rel_i = m.release_i() || m.role() == "truss";
            const bool rel_j = m.release_j() || m.role() == "truss";
            if (rel_i) condition({{column_of(col_index, "M", m.id()), 1.0}}, 0.0);
            if (rel_j) {
                condition({{column_of(col_index, "M", m.id()), -1.0},
                           {column_of(col_index, "V", m.id()), ll.L}},
                          -(ls.sy * ll.L - ls.mi));
            }
        }
        for (const auto& [key, value] : end_moments) {
            const int mid = key.first;
            const LocalLoads& ll = lls.at(mid);
            const LoadSums ls = load_sums(ll);
            if (key.second == "i") {
                condition({{column_of(col_index, "M", mid), 1.0}}, value);
            } else {
                condition({{column_of(col_index, "M", mid), -1.0}, {column_of(col_index, "V", mid), ll.L}},
                          value - (ls.sy * ll.L - ls.mi));
            }
        }
    }
    const Index nrow = n_joint_rows + static_cast<Index>(extra_b.size());
    if (!extra_b.empty()) {
        Vector rhs(nrow);
        rhs.head(n_joint_rows) = b;
        for (std::size_t r = 0; r < extra_b.size(); ++r) rhs(n_joint_rows + static_cast<Index>(r)) = extra_b[r];
        b = std::move(rhs);
    }

    // A large system is solved sparse when its elimination is beyond doubt;
    // every other one, and any the elimination cannot settle, by the dense
    // rules below.
    Vector x;
    std::optional<Matrix> dense;
    std::optional<core::sparse::SparseMatrix> sparse;
    if (ncol >= SPARSE_FROM) {
        std::vector<Triplet> all = added;
        all.insert(all.end(), placed.begin(), placed.end());
        sparse.emplace(nrow, ncol);
        sparse->setFromTriplets(all.begin(), all.end());
        // Loads so large that their sums or moments overflowed leave nothing
        // to solve.
        if (!sparse->coeffs().allFinite() || !b.allFinite()) too_large();
        if (const auto lu = sparse_factor(*sparse)) {
            if (const auto solved = lu->solve(b)) x = *solved;
        }
        if (x.size() == 0) sparse.reset();
    }
    if (!sparse) {
        Matrix& A = dense.emplace(Matrix::Zero(nrow, ncol));
        for (const Triplet& t : added) A(t.row(), t.col()) += t.value();
        for (const Triplet& t : placed) A(t.row(), t.col()) = t.value();

        // Loads so large that their sums or moments overflowed leave nothing
        // to solve.
        if (!A.allFinite() || !b.allFinite()) too_large();

        // Minimum-norm least squares; singular values not greater than
        // eps·max(rows, columns)·σmax count as zero.  A truss whose square
        // system has full rank beyond doubt (every determinate truss of a
        // classroom) is solved by one LU factorisation, closer to the exact
        // forces than the SVD's; the SVD decides every other system.
        const double rcond = la::eps * static_cast<double>(std::max(A.rows(), ncol));
        Index rank = ncol;
        std::optional<Vector> regular;
        if (per == 2) regular = la::solve_if_clearly_regular(A, b, rcond);
        if (regular) {
            x = std::move(*regular);
        } else {
            la::LstsqResult ls = la::lstsq(A, b, rcond);
            x = std::move(ls.x);
            rank = ls.rank;
        }
        if (!x.allFinite()) too_large();

        const bool prescribed = !known.empty() || !end_moments.empty();
        if (rank < ncol) {
            if (!prescribed || per == 2) fail();
            x = _axially_compatible(model, A, x, rank, cols, reaction_cols, lls);
        }
    }

    // Residual check, absolute below a right-hand side of 1 and relative
    // above.
    double residual = 0.0;
    double scale = 1.0;
    if (b.size() > 0) {
        const Vector r = sparse ? Vector(*sparse * x - b) : Vector(*dense * x - b);
        residual = r.cwiseAbs().maxCoeff();
        scale = std::max(1.0, b.cwiseAbs().maxCoeff());
    }
    if (options.check && residual > options.tol * scale) fail();

    DeterminateResult out;
    out.residual = residual / scale;

    for (std::size_t k = 0; k < reaction_cols.size(); ++k) {
        const auto& [node, comp] = reaction_cols[k];
        result::ReactionEntry entry{node, comp, x(n_member_cols + static_cast<Index>(k)), {}};
        if (comp == "Rn") entry.angle_deg = reaction_angles[k];
        out.reactions.push_back(std::move(entry));
    }

    for (const ms::Member& m : model.members()) {
        if (per == 2) {
            const double N = x(column_of(col_index, "N", m.id()));
            out.axial.insert_or_assign(m.id(), N);
            out.end_forces.insert_or_assign(m.id(), result::EndForces{-N, 0.0, 0.0, N, 0.0, 0.0});
            continue;
        }
        const LocalLoads& ll = lls.at(m.id());
        double N_i = 0.0;
        double V_i = 0.0;
        double M_i = 0.0;
        if (const auto kn = known.find(m.id()); kn != known.end()) {
            N_i = x(column_of(col_index, "N", m.id()));
            M_i = kn->second.first;
            V_i = shears_from_end_moments(ll, kn->second.first, kn->second.second).first;
        } else {
            N_i = x(column_of(col_index, "N", m.id()));
            V_i = x(column_of(col_index, "V", m.id()));
            M_i = x(column_of(col_index, "M", m.id()));
        }
        const EndActions j = end_j_from_i(ll, N_i, V_i, M_i);
        out.end_forces.insert_or_assign(m.id(), result::EndForces{N_i, V_i, M_i, j.N, j.V, j.M});
        out.axial.insert_or_assign(m.id(), -N_i);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Axially compatible solution

core::OrderedMap<int, double> axial_rigidities(const ms::StructuralModel& model) {
    const auto& members = model.members();
    const bool real = std::all_of(members.begin(), members.end(),
                                  [](const ms::Member& m) { return m.has_properties(false); });
    core::OrderedMap<int, double> out;
    for (const ms::Member& m : members) {
        if (real) {
            const double A = (m.A().has_value() && *m.A() != 0.0) ? *m.A() : 1.0;
            out.insert_or_assign(m.id(), *m.E() * A);
        } else {
            out.insert_or_assign(m.id(), 1.0);
        }
    }
    return out;
}

double _axial_load_integral(const LocalLoads& ll) {
    const double L = ll.L;
    double total = 0.0;
    const Poly lever = Poly::of(L, -1.0);
    for_each_piece(ll.qx, [&](double x0, double x1, const Poly& q) {
        const Poly P = (q * lever).integral();
        total += P(x1) - P(x0);
    });
    for (const auto& p : ll.points) total += p.px * (L - p.x);
    return total;
}

Vector _axially_compatible(const ms::StructuralModel& model, const Matrix& A, const Vector& x,
                           Index rank, const std::vector<MemberColumn>& cols,
                           const std::vector<ReactionColumn>& reaction_cols,
                           const MemberLoadsMap& lls) {
    const Index n = A.cols();
    const Index n_free = n - rank;
    const la::Svd dec = la::svd(A, true);
    const Matrix Z = dec.Vt.bottomRows(n_free).transpose();

    // Columns a free self-stress state may move: axial forces and force
    // reactions.
    const Index n_member_cols = static_cast<Index>(cols.size());
    std::vector<Index> axial;
    std::vector<bool> allowed(static_cast<std::size_t>(n), false);
    for (Index c = 0; c < n_member_cols; ++c) {
        if (cols[static_cast<std::size_t>(c)].first == "N") {
            axial.push_back(c);
            allowed[static_cast<std::size_t>(c)] = true;
        }
    }
    for (std::size_t k = 0; k < reaction_cols.size(); ++k) {
        if (reaction_cols[k].second != "Mz")
            allowed[static_cast<std::size_t>(n_member_cols) + k] = true;
    }
    double worst = 0.0;
    for (Index c = 0; c < n; ++c) {
        if (allowed[static_cast<std::size_t>(c)]) continue;
        for (Index k = 0; k < n_free; ++k) worst = std::max(worst, std::abs(Z(c, k)));
    }
    if (worst > 1e-08) fail();

    const core::OrderedMap<int, double> EA = axial_rigidities(model);
    const Index na = static_cast<Index>(axial.size());
    Vector weight(na);
    Vector load(na);
    Matrix Zn(na, n_free);
    Vector x_axial(na);
    for (Index k = 0; k < na; ++k) {
        const Index c = axial[static_cast<std::size_t>(k)];
        const int mid = cols[static_cast<std::size_t>(c)].second;
        const double ea = EA.at(mid);
        const double L = model.geometry(model.member(mid)).L;
        weight(k) = L / ea;
        load(k) = _axial_load_integral(lls.at(mid)) / ea;
        Zn.row(k) = Z.row(c);
        x_axial(k) = x(c);
    }

    // Stationarity of Σ ∫ N²/EA dx in the free coefficients.
    const Matrix H = Zn.transpose() * (weight.asDiagonal() * Zn);
    const Vector g = Zn.transpose() * (weight.cwiseProduct(x_axial) + load);
    const double rcond = la::eps * static_cast<double>(n_free);
    const Vector coeff = la::lstsq(H, -g, rcond).x;
    return x + Z * coeff;
}

// ---------------------------------------------------------------------------
// Cantilever root action

std::array<double, 3> cantilever_root_action(const ms::StructuralModel& model, int member_id,
                                             int root, int tip,
                                             const std::array<double, 3>& tip_extra) {
    const ms::Member& m = model.member(member_id);
    const LocalLoads ll = loads::local_loads(model, member_id);
    const ms::Geometry g = model.geometry(m);
    const double c = g.c;
    const double s = g.s;
    const ms::Node& tip_node = model.node(tip);
    const ms::Node& root_node = model.node(root);
    const double xr = root_node.x();
    const double yr = root_node.y();
    const double xt = tip_node.x();
    const double yt = tip_node.y();

    double fx = 0.0;
    double fy = 0.0;
    double mz = 0.0;

    // Joint loads at the tip.
    for (const ms::NodalLoad& ld : model.nodal_loads_at(tip)) {
        fx += ld.fx();
        fy += ld.fy();
        mz += ld.mz() + (xt - xr) * ld.fy() - (yt - yr) * ld.fx();
    }

    // Actions already carried to the tip.
    const auto [tx, ty, tm] = tip_extra;
    fx += tx;
    fy += ty;
    mz += tm + (xt - xr) * ty - (yt - yr) * tx;

    const ms::Node& i_node = model.node(m.i());
    const double xi = i_node.x();
    const double yi = i_node.y();

    // Point loads, turned to global components at their global positions.
    for (const auto& p : ll.points) {
        const double gx = p.px * c - p.py * s;
        const double gy = p.px * s + p.py * c;
        const double X = xi + p.x * c;
        const double Y = yi + p.x * s;
        fx += gx;
        fy += gy;
        mz += (X - xr) * gy - (Y - yr) * gx;
    }

    // Couples act the same wherever they are.
    for (const auto& cp : ll.couples) mz += cp.C;

    // Transverse distributed load: exact resultant and first moment about
    // end i of each piece.
    const Poly x_poly = Poly::of(0.0, 1.0);
    for_each_piece(ll.qy, [&](double x0, double x1, const Poly& q) {
        const Poly Q = q.integral();
        const Poly Qx = (q * x_poly).integral();
        const double W = Q(x1) - Q(x0);
        const double Wx = Qx(x1) - Qx(x0);
        if (std::abs(W) < 1e-15 && std::abs(Wx) < 1e-15) return;
        const double gx = -W * s;
        const double gy = W * c;
        fx += gx;
        fy += gy;
        mz += (xi - xr) * gy - (yi - yr) * gx + Wx * (c * c + s * s);
    });

    // Axial distributed load: along the axis through end i, so no first
    // moment about end i.
    for_each_piece(ll.qx, [&](double x0, double x1, const Poly& q) {
        const Poly Q = q.integral();
        const double W = Q(x1) - Q(x0);
        const double gx = W * c;
        const double gy = W * s;
        fx += gx;
        fy += gy;
        mz += (xi - xr) * gy - (yi - yr) * gx;
    });

    return {fx, fy, mz};
}

}  // namespace solver::statics
