#include "solver/methods/kani.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>

#include "core/cancel.hpp"
#include "core/parallel.hpp"
#include "core/errors.hpp"
#include "core/linalg.hpp"
#include "core/numtext.hpp"

namespace solver::methods::kani {

namespace dp = displacement;
using dp::MemberInfo;
using result::MemberEnd;

std::string not_settled_message(int limit) {
    return "Kani's iteration did not settle after " + core::num::integer(limit) +
           " cycles; use Slope-Deflection or Moment Distribution.";
}

// ---------------------------------------------------------------------------
// Record

EndMap KaniRecord::row_values(std::size_t row) const {
    const std::vector<double>& values = rows.at(row).values;
    if (values.size() != Mp.size()) throw core::ValueError("a Kani cycle row does not fit Mp");
    EndMap out;
    std::size_t k = 0;
    for (const auto& [end, v] : Mp) out.insert_or_assign(end, values[k++]);
    return out;
}

core::Value KaniRecord::to_value() const {
    core::Value::List rows_v;
    rows_v.reserve(rows.size());
    for (const KaniRow& row : rows) {
        core::cancel::check();
        core::Value::Map m;
        m.insert_or_assign("cycle", core::Value(row.cycle));
        m.insert_or_assign("values", dp::reals_value(row.values));
        m.insert_or_assign("sway", dp::reals_value(row.sway));
        rows_v.emplace_back(std::move(m));
    }
    core::Value::List mu_v;
    for (const auto& m : mu) {
        core::cancel::check();
        mu_v.push_back(dp::id_reals_value(m));
    }
    core::cancel::check();

    core::Value::Map m;
    m.insert_or_assign("method", core::Value("kani"));
    m.insert_or_assign("setup", setup.to_value());
    m.insert_or_assign("u", dp::end_map_value(u));
    m.insert_or_assign("MF", dp::id_reals_value(MF));
    m.insert_or_assign("rows", core::Value(std::move(rows_v)));
    m.insert_or_assign("Mp", dp::end_map_value(Mp));
    m.insert_or_assign("sway", dp::reals_value(sway));
    m.insert_or_assign("mu", core::Value(std::move(mu_v)));
    m.insert_or_assign("moments", dp::moments_value(moments));
    m.insert_or_assign("order", dp::ids_value(order));
    return core::Value(std::move(m));
}

KaniRecord KaniRecord::from_value(const core::Value& v) {
    dp::expect_method(v, "kani");
    KaniRecord r;
    r.setup = DisplacementSetup::from_value(v.get("setup"));
    r.u = dp::end_map_from_value(v.get("u"));
    r.MF = dp::id_reals_from_value(v.get("MF"));
    for (const core::Value& row : v.get("rows").as_list()) {
        core::cancel::check();
        r.rows.push_back(KaniRow{static_cast<int>(row.get("cycle").as_int()),
                                 dp::reals_from_value(row.get("values")),
                                 dp::reals_from_value(row.get("sway"))});
    }
    r.Mp = dp::end_map_from_value(v.get("Mp"));
    r.sway = dp::reals_from_value(v.get("sway"));
    for (const core::Value& m : v.get("mu").as_list()) {
        core::cancel::check();
        r.mu.push_back(dp::id_reals_from_value(m));
    }
    core::cancel::check();
    r.moments = dp::moments_from_value(v.get("moments"));
    r.order = dp::ids_from_value(v.get("order"));
    return r;
}

// ---------------------------------------------------------------------------
// The method

result::AnalysisResult solve(const model::structure::StructuralModel& model,
                             const engine::types::Classification& cls,
                             const AnalysisOptions& options) {
    if (cls.structure_type() == "truss") return dp::refusal(std::string(TRUSS_REFUSAL));
    DisplacementSetup setup =
        dp::prepare(std::make_shared<const model::structure::StructuralModel>(model), false, true);
    for (const auto& [id, info] : setup.members) {
        if (info.zero_i || info.zero_j) return dp::refusal(std::string(HINGE_REFUSAL));
    }

    // Members by position; end 2m is (member m, "i"), end 2m + 1 is "j".
    std::vector<const MemberInfo*> members;
    for (const auto& [id, info] : setup.members) members.push_back(&info);
    const std::size_t nm = members.size();
    std::vector<double> K(nm);
    for (std::size_t m = 0; m < nm; ++m) K[m] = members[m]->K();
    const auto end_of = [&members](std::size_t e) {
        return MemberEnd{members[e / 2]->id, e % 2 == 0 ? "i" : "j"};
    };

    core::OrderedMap<int, std::vector<std::size_t>> ends_at;
    for (std::size_t m = 0; m < nm; ++m) {
        ends_at[members[m]->i].push_back(2 * m);
        ends_at[members[m]->j].push_back(2 * m + 1);
    }

    KaniRecord rec;
    std::vector<double> u(2 * nm, 0.0);
    for (int joint : setup.rot_nodes) {
        const std::vector<std::size_t>& list = ends_at.at(joint);
        double total = 0.0;
        for (std::size_t e : list) total += K[e / 2];
        if (total == 0.0) throw core::ZeroDivisionError("float division by zero");
        for (std::size_t e : list) {
            u[e] = (-0.5 * K[e / 2]) / total;
            rec.u.insert_or_assign(end_of(e), u[e]);
        }
    }
    for (int joint : setup.rot_nodes) {
        double sum = 0.0;
        for (std::size_t e : ends_at.at(joint)) {
            sum += e % 2 == 0 ? members[e / 2]->fem_i : members[e / 2]->fem_j;
        }
        rec.MF.insert_or_assign(joint, sum - setup.applied_at(joint));
    }
    std::vector<double> Mp(2 * nm, 0.0);

    // Sway data.
    const std::size_t n_modes = setup.modes.size();
    std::vector<std::vector<double>> mu(n_modes, std::vector<double>(nm, 0.0));
    std::vector<std::vector<double>> psi(n_modes, std::vector<double>(nm, 0.0));
    double mu_max = 0.0;
    for (std::size_t k = 0; k < n_modes; ++k) {
        core::OrderedMap<int, double> row;
        for (std::size_t m = 0; m < nm; ++m) {
            const MemberInfo& info = *members[m];
            psi[k][m] = dp::psi_of(setup.modes[k], info.id);
            mu[k][m] = dp::per_length((-6.0 * info.EI) * psi[k][m], info.L);
            mu_max = std::max(mu_max, std::abs(mu[k][m]));
            row.insert_or_assign(info.id, mu[k][m]);
        }
        rec.mu.push_back(std::move(row));
    }
    std::vector<double> s(n_modes, 0.0);
    const auto sway_mm = [&](std::size_t m) {
        double mm = 0.0;
        for (std::size_t k = 0; k < n_modes; ++k) mm += mu[k][m] * s[k];
        return mm;
    };

    // Sweep order: x, then y, then id.
    rec.order = setup.rot_nodes;
    const model::structure::StructuralModel& pm = *setup.pruned;
    std::stable_sort(rec.order.begin(), rec.order.end(), [&pm](int a, int b) {
        const auto& na = pm.node(a);
        const auto& nb = pm.node(b);
        return std::tuple(na.x(), na.y(), a) < std::tuple(nb.x(), nb.y(), b);
    });
    std::vector<std::pair<double, const std::vector<std::size_t>*>> sweep;
    for (int joint : rec.order) sweep.emplace_back(rec.MF.at(joint), &ends_at.at(joint));

    // The convergence test: the largest change of a cycle against 1e-10
    // times the largest restraining moment, or against 1e-12 times the
    // largest contribution the cycle holds.  Joint loads on a sway
    // structure leave every M_F small while the moments they cause are
    // large, and the contributions then change by a few units in their last
    // place from cycle to cycle however long the iteration runs; against
    // M_F alone such a cycle never settles.
    double scale = 1.0;
    for (const auto& [joint, v] : rec.MF) scale = std::max(scale, std::abs(v));
    const int limit = std::max(options.max_iterations, MAX_CYCLES);

    bool converged = false;
    for (int cycle = 1; cycle <= limit; ++cycle) {
        core::cancel::check();
        double change = 0.0;
        for (const auto& [MF, list] : sweep) {
            double far_sum = 0.0;
            for (std::size_t e : *list) far_sum += (Mp[e ^ 1U] + sway_mm(e / 2));
            const double base = MF + far_sum;
            for (std::size_t e : *list) {
                const double next = u[e] * base;
                change = std::max(change, std::abs(next - Mp[e]));
                Mp[e] = next;
            }
        }
        if (n_modes > 0) {
            const auto size = static_cast<core::linalg::Index>(n_modes);
            core::linalg::Matrix A = core::linalg::Matrix::Zero(size, size);
            core::linalg::Vector b = core::linalg::Vector::Zero(size);
            for (std::size_t k = 0; k < n_modes; ++k) {
                const auto r = static_cast<core::linalg::Index>(k);
                for (std::size_t m = 0; m < nm; ++m) {
                    const double p = psi[k][m];
                    if (std::abs(p) < 1e-14) continue;
                    const MemberInfo& info = *members[m];
                    b(r) -= (info.fem_i + info.fem_j + 3.0 * (Mp[2 * m] + Mp[2 * m + 1])) * p;
                    for (std::size_t t = 0; t < n_modes; ++t) {
                        A(r, static_cast<core::linalg::Index>(t)) += 2.0 * mu[t][m] * p;
                    }
                }
                b(r) -= setup.work.at(k);
            }
            const core::linalg::Vector next = core::linalg::solve(A, b);
            double ds = 0.0;
            for (std::size_t k = 0; k < n_modes; ++k) {
                ds = std::max(ds, std::abs(next(static_cast<core::linalg::Index>(k)) - s[k]));
            }
            change = std::max(change, ds * mu_max);
            for (std::size_t k = 0; k < n_modes; ++k) {
                s[k] = next(static_cast<core::linalg::Index>(k));
            }
        }
        rec.rows.push_back(KaniRow{cycle, Mp, s});
        double held = 0.0;
        for (double v : Mp) held = std::max(held, std::abs(v));
        for (std::size_t m = 0; m < nm; ++m) held = std::max(held, std::abs(sway_mm(m)));
        if (change <= 1e-10 * scale || change <= 1e-12 * held) {
            converged = true;
            break;
        }
    }
    if (!converged) return dp::refusal(not_settled_message(limit));

    for (std::size_t m = 0; m < nm; ++m) {
        const MemberInfo& info = *members[m];
        const double mm = sway_mm(m);
        const double Mi = ((info.fem_i + 2.0 * Mp[2 * m]) + Mp[2 * m + 1]) + mm;
        const double Mj = ((info.fem_j + 2.0 * Mp[2 * m + 1]) + Mp[2 * m]) + mm;
        rec.moments.insert_or_assign(info.id, std::pair<double, double>{Mi, Mj});
        rec.Mp.insert_or_assign(end_of(2 * m), Mp[2 * m]);
        rec.Mp.insert_or_assign(end_of(2 * m + 1), Mp[2 * m + 1]);
    }
    rec.sway = s;
    core::cancel::check();
    statics::DeterminateResult sol = dp::finalize(setup, rec.moments);
    core::cancel::check();
    rec.setup = std::move(setup);

    core::Value record = rec.to_value();
    // The record of a large frame takes a while to free: the freeing
    // thread does it.
    core::parallel::release_later(std::make_shared<const KaniRecord>(std::move(rec)));
    return dp::solved(std::move(sol), std::move(record));
}

}  // namespace solver::methods::kani
