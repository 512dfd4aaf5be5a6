// The model as the matrix analysis assembles it: its degrees of freedom,
// the members' stiffness summed in member order, the work-equivalent joint
// loads, the support constraints and the locks of joint rotations that
// nothing stiffens, and the free space those constraints leave.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <exception>
#include <functional>
#include <set>
#include <vector>

#include "core/cancel.hpp"
#include "core/numtext.hpp"
#include "core/parallel.hpp"
#include "solver/loads.hpp"
#include "solver/matrix_internal.hpp"

namespace solver::matrix::internal {

namespace {

std::string id_text(int id) { return core::num::integer(id); }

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

}  // namespace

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

}  // namespace solver::matrix::internal
