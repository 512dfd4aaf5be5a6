#include "solver/kinematics.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "core/cancel.hpp"
#include "core/errors.hpp"
#include "core/linalg.hpp"
#include "core/numtext.hpp"
#include "solver/matrix.hpp"

namespace solver::kinematics {

using model::structure::Member;
using model::structure::MemberLoad;
using model::structure::ModelChanges;
using model::structure::ModelPtr;
using model::structure::StructuralModel;
using model::structure::Support;

// ---------------------------------------------------------------------------
// Cantilever pruning

std::pair<ModelPtr, std::vector<Cantilever>> prune_cantilevers(const ModelPtr& model) {
    std::set<int> supported;
    for (const Support& s : model->supports()) supported.insert(s.node());

    std::vector<Member> working = model->members();
    std::vector<Cantilever> removed;

    for (;;) {
        std::unordered_map<int, int> degree;
        for (const Member& m : working) {
            ++degree[m.i()];
            ++degree[m.j()];
        }
        auto deg = [&degree](int node) {
            const auto it = degree.find(node);
            return it == degree.end() ? 0 : it->second;
        };
        bool found = false;
        for (std::size_t k = 0; k < working.size() && !found; ++k) {
            const Member& m = working[k];
            const std::pair<int, int> tries[2] = {{m.j(), m.i()}, {m.i(), m.j()}};  // (tip, root)
            for (const auto& [tip, root] : tries) {
                if (deg(tip) == 1 && !supported.count(tip) && deg(root) > 1) {
                    removed.push_back(Cantilever{m.id(), root, tip});
                    working.erase(working.begin() + static_cast<std::ptrdiff_t>(k));
                    found = true;
                    break;
                }
            }
        }
        if (!found) break;
    }

    if (removed.empty()) return {model, {}};

    std::set<int> remaining_ids;
    for (const Member& m : working) remaining_ids.insert(m.id());
    std::vector<MemberLoad> loads;
    for (const MemberLoad& l : model->member_loads())
        if (remaining_ids.count(l.member())) loads.push_back(l);

    ModelChanges changes;
    changes.members = working;
    changes.member_loads = std::move(loads);
    return {model->replace(changes), std::move(removed)};
}

// ---------------------------------------------------------------------------
// Sway modes

namespace {

using core::linalg::Index;
using core::linalg::Matrix;
using SparseRow = std::map<Index, double>;
// A basis vector by its nonzero entries in column order.
using BasisVector = std::vector<std::pair<Index, double>>;
// The echelon basis of the sway modes: its vectors with the pivot column of
// each.  A frame's mode moves a few joints only, so the vectors are kept by
// their entries: the whole basis grows with the model, not with the number
// of modes times the number of joints.
struct Basis {
    std::vector<BasisVector> vectors;
    std::vector<Index> pivots;
};

// Sparse rows side by side, each in column order: entries of row r at
// [starts[r], starts[r + 1]).
struct FlatRows {
    std::vector<std::size_t> starts{0};
    std::vector<std::pair<Index, double>> entries;
    explicit FlatRows(const std::vector<SparseRow>& rows) {
        starts.reserve(rows.size() + 1);
        for (const SparseRow& row : rows) {
            entries.insert(entries.end(), row.begin(), row.end());
            starts.push_back(entries.size());
        }
    }
};

// The basis of {x : C·x = 0} in reduced row-echelon form (rows of B), with
// the pivot column of each row, by the reference route: the null space from
// a full SVD, then Gauss–Jordan with partial pivoting.
std::pair<Matrix, std::vector<Index>> echelon_dense(const std::vector<SparseRow>& rows, Index n) {
    Matrix C = Matrix::Zero(static_cast<Index>(rows.size()), n);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (const auto& [c, v] : rows[r]) C(static_cast<Index>(r), c) = v;
    const Matrix Z = matrix::null_space(C, n);
    const Index d = Z.cols();
    Matrix B = Z.transpose();
    std::vector<Index> pivots;
    if (d == 0) return {B, pivots};
    Index r = 0;
    for (Index col = 0; col < n; ++col) {
        if (r >= d) break;
        Index piv = r;
        for (Index row = r + 1; row < d; ++row)
            if (std::abs(B(row, col)) > std::abs(B(piv, col))) piv = row;
        if (std::abs(B(piv, col)) < 1e-9) continue;
        if (piv != r) B.row(r).swap(B.row(piv));
        const double lead = B(r, col);
        for (Index c = 0; c < n; ++c) B(r, c) = B(r, c) / lead;
        for (Index i = 0; i < d; ++i) {
            if (i == r) continue;
            const double f = B(i, col);
            for (Index c = 0; c < n; ++c) B(i, c) = B(i, c) - f * B(r, c);
        }
        pivots.push_back(col);
        ++r;
    }
    return {B, pivots};
}

// The same echelon basis without a decomposition of the whole matrix: the
// reduced row-echelon basis of null(C) is unique, and its pivots are the
// columns that a row-echelon reduction of C taking its pivot columns from the
// right leaves free.  Elimination with partial pivoting on sparse rows from
// the last column to the first; each basis vector is then the unit value at
// its free column with the pivot unknowns found by back-substitution.  A
// pivot that is neither clearly present (above 1e-6) nor clearly absent
// (below 1e-13), a non-finite entry or a basis that fails C·x = 0 gives
// nullopt: the reference route decides.
std::optional<Basis> echelon_sparse(std::vector<SparseRow> rows, Index n) {
    for (const SparseRow& row : rows)
        for (const auto& [c, v] : row)
            if (!std::isfinite(v)) return std::nullopt;
    const FlatRows original(rows);
    std::vector<std::set<std::size_t>> in_col(static_cast<std::size_t>(n));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (const auto& [c, v] : rows[r]) in_col[static_cast<std::size_t>(c)].insert(r);

    std::vector<std::optional<std::size_t>> pivot_row(static_cast<std::size_t>(n));
    std::vector<bool> active(rows.size(), true);
    for (Index col = n - 1; col >= 0; --col) {
        if (col % 256 == 0) core::cancel::check();
        std::set<std::size_t>& holders = in_col[static_cast<std::size_t>(col)];
        std::optional<std::size_t> best;
        double best_mag = 0.0;
        for (std::size_t r : holders) {
            if (!active[r]) continue;
            const double mag = std::abs(rows[r].at(col));
            if (mag > best_mag) {
                best_mag = mag;
                best = r;
            }
        }
        if (!best || best_mag < 1e-13) {
            // No pivot: the column stays free; rounding residue goes.
            for (std::size_t r : holders)
                if (active[r]) rows[r].erase(col);
            continue;
        }
        if (best_mag <= 1e-6) return std::nullopt;
        const std::size_t p = *best;
        active[p] = false;
        pivot_row[static_cast<std::size_t>(col)] = p;
        const SparseRow& prow = rows[p];
        const double lead = prow.at(col);
        const std::vector<std::size_t> targets(holders.begin(), holders.end());
        for (std::size_t r : targets) {
            if (!active[r]) continue;
            SparseRow& row = rows[r];
            const double f = row.at(col) / lead;
            for (const auto& [c, v] : prow) {
                if (c == col) continue;
                auto [it, fresh] = row.emplace(c, 0.0);
                it->second = it->second - f * v;
                if (fresh) in_col[static_cast<std::size_t>(c)].insert(r);
                if (std::abs(it->second) < 1e-15) {
                    row.erase(it);
                    in_col[static_cast<std::size_t>(c)].erase(r);
                }
            }
            row.erase(col);
        }
        holders.clear();
    }

    std::vector<Index> free;
    for (Index c = 0; c < n; ++c)
        if (!pivot_row[static_cast<std::size_t>(c)]) free.push_back(c);
    const Index d = static_cast<Index>(free.size());
    // The pivot rows in column order, then the basis built and checked one
    // vector at a time.
    std::vector<SparseRow> by_pivot;
    std::vector<Index> pivot_cols;
    for (Index q = 0; q < n; ++q) {
        if (const auto& pr = pivot_row[static_cast<std::size_t>(q)]) {
            by_pivot.push_back(std::move(rows[*pr]));
            pivot_cols.push_back(q);
        }
    }
    const FlatRows reduced(by_pivot);
    // The pivot row of column q holds q and columns before it only, so a
    // basis vector is nonzero at its free column and at the pivots that
    // reach it through the rows: those are found first (the rows that
    // hold each column), then solved in column order.  A storey's sway
    // reaches its own floor, so each vector costs what it moves, not the
    // size of the model.
    std::vector<std::vector<std::size_t>> reduced_at(static_cast<std::size_t>(n));
    for (std::size_t r = 0; r < pivot_cols.size(); ++r)
        for (std::size_t e = reduced.starts[r]; e < reduced.starts[r + 1]; ++e)
            if (reduced.entries[e].first != pivot_cols[r])
                reduced_at[static_cast<std::size_t>(reduced.entries[e].first)].push_back(r);
    std::vector<std::vector<std::size_t>> original_at(static_cast<std::size_t>(n));
    for (std::size_t r = 0; r + 1 < original.starts.size(); ++r)
        for (std::size_t e = original.starts[r]; e < original.starts[r + 1]; ++e)
            original_at[static_cast<std::size_t>(original.entries[e].first)].push_back(r);

    // One vector at a time in `b`, kept as its entries and cleared again.
    Basis basis;
    basis.vectors.reserve(static_cast<std::size_t>(d));
    std::vector<double> dense(static_cast<std::size_t>(n), 0.0);
    double* b = dense.data();
    std::vector<std::size_t> reached_mark(pivot_cols.size(), 0), checked_mark(original.starts.size(), 0);
    for (Index k = 0; k < d; ++k) {
        core::cancel::check();
        const Index f = free[static_cast<std::size_t>(k)];
        const std::size_t stamp = static_cast<std::size_t>(k) + 1;
        std::vector<std::size_t> reached;  // pivot rows
        std::vector<Index> stack{f};
        while (!stack.empty()) {
            const Index c = stack.back();
            stack.pop_back();
            for (const std::size_t r : reduced_at[static_cast<std::size_t>(c)]) {
                if (reached_mark[r] == stamp) continue;
                reached_mark[r] = stamp;
                reached.push_back(r);
                stack.push_back(pivot_cols[r]);
            }
        }
        std::sort(reached.begin(), reached.end());
        b[f] = 1.0;
        for (const std::size_t r : reached) {
            const Index q = pivot_cols[r];
            double sum = 0.0;
            double lead = 0.0;
            for (std::size_t e = reduced.starts[r]; e < reduced.starts[r + 1]; ++e) {
                const auto [c, v] = reduced.entries[e];
                if (c == q) {
                    lead = v;
                } else {
                    sum = sum + v * b[c];
                }
            }
            b[q] = -sum / lead;
        }
        // C·b = 0, on the constraints that hold a column b moves (every
        // other one gives exactly 0).
        BasisVector& vec = basis.vectors.emplace_back();
        vec.emplace_back(f, 1.0);
        for (const std::size_t r : reached)
            if (b[pivot_cols[r]] != 0.0) vec.emplace_back(pivot_cols[r], b[pivot_cols[r]]);
        for (const auto& [col, value] : vec) {
            for (const std::size_t r : original_at[static_cast<std::size_t>(col)]) {
                if (checked_mark[r] == stamp) continue;
                checked_mark[r] = stamp;
                double sum = 0.0;
                for (std::size_t e = original.starts[r]; e < original.starts[r + 1]; ++e)
                    sum = sum + original.entries[e].second * b[original.entries[e].first];
                if (!(std::abs(sum) <= 1e-9)) return std::nullopt;
            }
        }
        std::sort(vec.begin(), vec.end());
        b[f] = 0.0;
        for (const std::size_t r : reached) b[pivot_cols[r]] = 0.0;
    }
    basis.pivots = std::move(free);
    return basis;
}

}  // namespace

namespace {

// The sway modes (or, with `count`, only their number, left in *count).
std::vector<SwayMode> find_sway_modes(const StructuralModel& model, bool reference,
                                      std::size_t* count) {
    const std::vector<int>& used = model.used_node_ids();
    std::unordered_map<int, Index> index;
    for (std::size_t k = 0; k < used.size(); ++k) index[used[k]] = static_cast<Index>(k);
    const Index n = 2 * static_cast<Index>(used.size());
    auto position = [&index](int node) -> Index {
        const auto it = index.find(node);
        if (it == index.end()) throw core::KeyError(core::num::integer(node));
        return it->second;
    };

    std::vector<SparseRow> rows;
    for (const Support& s : model.supports()) {
        const auto it = index.find(s.node());
        if (it == index.end()) continue;
        const Index k = it->second;
        if (s.kind() == "fixed" || s.kind() == "pin") {
            rows.push_back(SparseRow{{2 * k, 1.0}});
            rows.push_back(SparseRow{{2 * k + 1, 1.0}});
        } else {
            const auto [dx, dy] = matrix::support_dir(s.angle_deg());
            SparseRow r;
            if (dx != 0.0) r[2 * k] = dx;
            if (dy != 0.0) r[2 * k + 1] = dy;
            rows.push_back(std::move(r));
        }
    }

    struct MemberGeometry {
        int id;
        Index p, q;
        double L, c, s;
    };
    std::vector<MemberGeometry> geo;
    bool degenerate = false;
    for (const Member& m : model.members()) {
        const auto g = model.geometry(m);
        const Index p = position(m.i());
        const Index q = position(m.j());
        SparseRow r;
        r[2 * p] = -g.c;
        r[2 * p + 1] = -g.s;
        r[2 * q] = g.c;
        r[2 * q + 1] = g.s;
        std::erase_if(r, [](const auto& e) { return e.second == 0.0; });
        if (p == q || g.L == 0.0) degenerate = true;
        rows.push_back(std::move(r));
        geo.push_back({m.id(), p, q, g.L, g.c, g.s});
    }

    std::optional<Basis> echelon;
    if (!reference && !degenerate) echelon = echelon_sparse(rows, n);
    if (!echelon) {
        auto [dense, pivots] = echelon_dense(rows, n);
        // Rows left without a pivot (dependent constraints at the 1e-9
        // level) have no translation to name them by and are left out.
        Basis& basis = echelon.emplace();
        for (Index k = 0; k < static_cast<Index>(pivots.size()); ++k) {
            BasisVector& vec = basis.vectors.emplace_back();
            for (Index c = 0; c < n; ++c)
                if (dense(k, c) != 0.0) vec.emplace_back(c, dense(k, c));
        }
        basis.pivots = std::move(pivots);
    }
    const std::vector<Index>& pivots = echelon->pivots;
    if (!pivots.empty())
        for (const MemberGeometry& g : geo)
            if (g.L == 0.0) throw core::ZeroDivisionError("float division by zero");
    if (count != nullptr) {
        *count = pivots.size();
        return {};
    }

    // The members at each joint, so that a mode reads only those at the
    // joints it moves: a member whose ends both stay put keeps ψ = 0.
    std::vector<std::vector<std::size_t>> members_at(used.size());
    for (std::size_t g = 0; g < geo.size(); ++g) {
        members_at[static_cast<std::size_t>(geo[g].p)].push_back(g);
        if (geo[g].q != geo[g].p) members_at[static_cast<std::size_t>(geo[g].q)].push_back(g);
    }
    std::vector<double> vec(static_cast<std::size_t>(n), 0.0);  // the mode's translations, cleared after each
    std::vector<SwayMode> modes;
    for (std::size_t k = 0; k < pivots.size(); ++k) {
        core::cancel::check();
        SwayMode mode;
        std::vector<std::size_t> moved;  // joint positions in joint order
        for (const auto& [c, v] : echelon->vectors[k]) {
            if (std::abs(v) < 1e-12) continue;
            vec[static_cast<std::size_t>(c)] = v;
            const auto p = static_cast<std::size_t>(c / 2);
            if (moved.empty() || moved.back() != p) moved.push_back(p);
        }
        std::vector<std::size_t> touched;
        for (const std::size_t p : moved) {
            mode.translations.insert_or_assign(used[p], std::make_pair(vec[2 * p], vec[2 * p + 1]));
            touched.insert(touched.end(), members_at[p].begin(), members_at[p].end());
        }
        std::sort(touched.begin(), touched.end());
        touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
        for (const std::size_t t : touched) {
            const MemberGeometry& g = geo[t];
            const auto ti = std::make_pair(vec[static_cast<std::size_t>(2 * g.p)],
                                           vec[static_cast<std::size_t>(2 * g.p + 1)]);
            const auto tj = std::make_pair(vec[static_cast<std::size_t>(2 * g.q)],
                                           vec[static_cast<std::size_t>(2 * g.q + 1)]);
            const double psi = ((tj.first - ti.first) * (-g.s) + (tj.second - ti.second) * g.c) / g.L;
            if (psi != 0.0) mode.psi.insert_or_assign(g.id, psi);
        }
        for (const std::size_t p : moved) vec[2 * p] = vec[2 * p + 1] = 0.0;
        const Index col = pivots[k];
        mode.reference = std::string(col % 2 == 0 ? "ux@" : "uy@") +
                         core::num::integer(used[static_cast<std::size_t>(col / 2)]);
        modes.push_back(std::move(mode));
    }
    return modes;
}

}  // namespace

std::vector<SwayMode> sway_modes(const StructuralModel& model) {
    return find_sway_modes(model, false, nullptr);
}

std::size_t sway_mode_count(const StructuralModel& model) {
    std::size_t count = 0;
    find_sway_modes(model, false, &count);
    return count;
}

namespace detail {

std::vector<SwayMode> sway_modes(const StructuralModel& model, bool reference) {
    return find_sway_modes(model, reference, nullptr);
}

}  // namespace detail

}  // namespace solver::kinematics
