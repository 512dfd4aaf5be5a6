#include "solver/kinematics.hpp"

#include <cmath>
#include <cstddef>
#include <set>
#include <unordered_map>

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

std::vector<SwayMode> sway_modes(const StructuralModel& model) {
    using core::linalg::Index;
    using core::linalg::Matrix;

    const std::vector<int> used = model.used_node_ids();
    std::unordered_map<int, Index> index;
    for (std::size_t k = 0; k < used.size(); ++k) index[used[k]] = static_cast<Index>(k);
    const Index n = 2 * static_cast<Index>(used.size());
    auto position = [&index](int node) -> Index {
        const auto it = index.find(node);
        if (it == index.end()) throw core::KeyError(core::num::integer(node));
        return it->second;
    };

    std::vector<std::vector<double>> rows;
    for (const Support& s : model.supports()) {
        const auto it = index.find(s.node());
        if (it == index.end()) continue;
        const Index k = it->second;
        if (s.kind() == "fixed" || s.kind() == "pin") {
            std::vector<double> rx(static_cast<std::size_t>(n), 0.0);
            rx[static_cast<std::size_t>(2 * k)] = 1.0;
            std::vector<double> ry(static_cast<std::size_t>(n), 0.0);
            ry[static_cast<std::size_t>(2 * k + 1)] = 1.0;
            rows.push_back(std::move(rx));
            rows.push_back(std::move(ry));
        } else {
            const auto [dx, dy] = matrix::support_dir(s.angle_deg());
            std::vector<double> r(static_cast<std::size_t>(n), 0.0);
            r[static_cast<std::size_t>(2 * k)] = dx;
            r[static_cast<std::size_t>(2 * k + 1)] = dy;
            rows.push_back(std::move(r));
        }
    }

    struct MemberGeometry {
        int id;
        Index p, q;
        double L, c, s;
    };
    std::vector<MemberGeometry> geo;
    for (const Member& m : model.members()) {
        const auto g = model.geometry(m);
        const Index p = position(m.i());
        const Index q = position(m.j());
        std::vector<double> r(static_cast<std::size_t>(n), 0.0);
        r[static_cast<std::size_t>(2 * p)] = -g.c;
        r[static_cast<std::size_t>(2 * p + 1)] = -g.s;
        r[static_cast<std::size_t>(2 * q)] = g.c;
        r[static_cast<std::size_t>(2 * q + 1)] = g.s;
        rows.push_back(std::move(r));
        geo.push_back({m.id(), p, q, g.L, g.c, g.s});
    }

    Matrix C(static_cast<Index>(rows.size()), n);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (Index c = 0; c < n; ++c) C(static_cast<Index>(r), c) = rows[r][static_cast<std::size_t>(c)];
    const Matrix Z = matrix::null_space(C, n);
    const Index d = Z.cols();
    if (d == 0) return {};

    // Reduced row-echelon form of the basis (Gauss–Jordan, partial pivoting).
    Matrix B = Z.transpose();
    std::vector<Index> pivots;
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

    // Rows left without a pivot (dependent constraints at the 1e-9 level)
    // have no translation to name them by and are left out.
    std::vector<SwayMode> modes;
    for (Index k = 0; k < static_cast<Index>(pivots.size()); ++k) {
        std::vector<double> vec(static_cast<std::size_t>(n));
        for (Index c = 0; c < n; ++c) {
            const double v = B(k, c);
            vec[static_cast<std::size_t>(c)] = std::abs(v) < 1e-12 ? 0.0 : v;
        }
        SwayMode mode;
        for (int id : used) {
            const auto p = static_cast<std::size_t>(index.at(id));
            mode.translations.insert_or_assign(id, std::make_pair(vec[2 * p], vec[2 * p + 1]));
        }
        for (const MemberGeometry& g : geo) {
            const auto ti = std::make_pair(vec[static_cast<std::size_t>(2 * g.p)],
                                           vec[static_cast<std::size_t>(2 * g.p + 1)]);
            const auto tj = std::make_pair(vec[static_cast<std::size_t>(2 * g.q)],
                                           vec[static_cast<std::size_t>(2 * g.q + 1)]);
            if (g.L == 0.0) throw core::ZeroDivisionError("float division by zero");
            const double psi = ((tj.first - ti.first) * (-g.s) + (tj.second - ti.second) * g.c) / g.L;
            mode.psi.insert_or_assign(g.id, psi);
        }
        const Index col = pivots[static_cast<std::size_t>(k)];
        mode.reference = std::string(col % 2 == 0 ? "ux@" : "uy@") +
                         core::num::integer(used[static_cast<std::size_t>(col / 2)]);
        modes.push_back(std::move(mode));
    }
    return modes;
}

}  // namespace solver::kinematics
