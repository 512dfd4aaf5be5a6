#include "solver/methods/moment_distribution.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/cancel.hpp"
#include "core/parallel.hpp"
#include "core/errors.hpp"
#include "core/linalg.hpp"
#include "core/numtext.hpp"

namespace solver::methods::moment_distribution {

namespace dp = displacement;
using dp::MemberInfo;
using result::MemberEnd;

std::string not_settled_message(int max_iterations) {
    return "The distribution did not settle after " + core::num::integer(max_iterations) +
           " cycles. Use Slope-Deflection or the Matrix Stiffness Method for this structure.";
}

// ---------------------------------------------------------------------------
// Ends, stiffness, start moments

std::vector<ActiveEnd> _ends(const DisplacementSetup& setup) {
    std::vector<ActiveEnd> out;
    for (const auto& [id, info] : setup.members) {
        if (!info.zero_i) out.push_back(ActiveEnd{id, "i", info.i});
        if (!info.zero_j) out.push_back(ActiveEnd{id, "j", info.j});
    }
    return out;
}

std::pair<EndMap, EndMap> stiffness_and_carry(const DisplacementSetup& setup) {
    EndMap K;
    EndMap cof;
    for (const auto& [id, info] : setup.members) {
        const std::pair<bool, bool> ends[2] = {{info.zero_i, info.zero_j},
                                               {info.zero_j, info.zero_i}};
        const char* codes[2] = {"i", "j"};
        for (int k = 0; k < 2; ++k) {
            const auto [zero_end, zero_far] = ends[k];
            if (zero_end) continue;
            const MemberEnd e{id, codes[k]};
            if (zero_far) {
                K.insert_or_assign(e, dp::per_length(3.0 * info.EI, info.L));
                cof.insert_or_assign(e, 0.0);
            } else {
                K.insert_or_assign(e, dp::per_length(4.0 * info.EI, info.L));
                cof.insert_or_assign(e, 0.5);
            }
        }
    }
    return {std::move(K), std::move(cof)};
}

EndMap initial_moments(const DisplacementSetup& setup) {
    EndMap M;
    for (const auto& [id, info] : setup.members) {
        const double fi = info.fem_i;
        const double fj = info.fem_j;
        if (info.zero_i && info.zero_j) {
            M.insert_or_assign({id, "i"}, info.known_i);
            M.insert_or_assign({id, "j"}, info.known_j);
        } else if (info.zero_j) {
            M.insert_or_assign({id, "i"}, fi + (info.known_j - fj) / 2.0);
            M.insert_or_assign({id, "j"}, info.known_j);
        } else if (info.zero_i) {
            M.insert_or_assign({id, "j"}, fj + (info.known_i - fi) / 2.0);
            M.insert_or_assign({id, "i"}, info.known_i);
        } else {
            M.insert_or_assign({id, "i"}, fi);
            M.insert_or_assign({id, "j"}, fj);
        }
    }
    return M;
}

// ---------------------------------------------------------------------------
// Distribution cycles

namespace {

double largest_magnitude(const EndMap& m) {
    double out = 0.0;
    for (const auto& [e, v] : m) out = std::max(out, std::abs(v));
    return out;
}

MemberEnd far_end(const MemberEnd& e) { return {e.first, e.second == "i" ? "j" : "i"}; }

// A balanced end that carries nothing over.
constexpr std::size_t NO_CARRY = std::numeric_limits<std::size_t>::max();

// What every distribution of one setup shares: the stiffness, carry-over
// and distribution factors, the balanced ends joint by joint (in the order
// of the joints' first active ends) and the carry-over ends in the order
// the balanced ends first reach them.
struct Plan {
    EndMap K;
    EndMap cof;
    EndMap DF;
    struct Joint {
        int id = 0;
        std::size_t first = 0, last = 0;  // its ends among the balanced ends
    };
    std::vector<Joint> joints;
    EndMap bal_row;  // the balanced ends, in order (a row's keys)
    std::vector<double> bal_df;
    std::vector<std::size_t> co_of;  // carry-over end of each balanced end, or NO_CARRY
    std::vector<double> co_factor;
    EndMap co_row;  // the carry-over ends, in order
};

Plan plan_of(const DisplacementSetup& setup) {
    Plan plan;
    std::tie(plan.K, plan.cof) = stiffness_and_carry(setup);
    const std::set<int> rot(setup.rot_nodes.begin(), setup.rot_nodes.end());
    core::OrderedMap<int, std::vector<MemberEnd>> at_node;
    for (const ActiveEnd& e : _ends(setup)) {
        if (rot.contains(e.node)) at_node[e.node].push_back({e.member, e.end});
    }
    for (const auto& [joint, list] : at_node) {
        core::cancel::check();
        double total = 0.0;
        for (const MemberEnd& e : list) total += plan.K.at(e);
        Plan::Joint j{joint, plan.bal_df.size(), plan.bal_df.size()};
        for (const MemberEnd& e : list) {
            const double df = total != 0.0 ? plan.K.at(e) / total : 0.0;
            plan.DF.insert_or_assign(e, df);
            plan.bal_row.insert_or_assign(e, 0.0);
            plan.bal_df.push_back(df);
        }
        j.last = plan.bal_df.size();
        plan.joints.push_back(j);
    }
    plan.co_of.assign(plan.bal_df.size(), NO_CARRY);
    plan.co_factor.assign(plan.bal_df.size(), 0.0);
    std::size_t k = 0;
    for (const auto& [e, unused] : plan.bal_row) {
        const double c = plan.cof.get(e, 0.0);
        if (c != 0.0) {
            const auto it = plan.co_row.try_emplace(far_end(e), 0.0).first;
            plan.co_of[k] = static_cast<std::size_t>(it - plan.co_row.begin());
            plan.co_factor[k] = c;
        }
        ++k;
    }
    return plan;
}

// A row of a table: the row's keys with these values.
EndMap row_of(const EndMap& keys_of_row, const std::vector<double>& values) {
    EndMap r = keys_of_row;
    std::size_t k = 0;
    for (auto& [e, v] : r) v = values[k++];
    return r;
}

// distribute() on a plan; the factors (DF, K) only `with_factors`.
Distribution distribute_by(const Plan& plan, const EndMap& M0, const core::OrderedMap<int, double>& applied,
                           int max_cycles, double tol_rel, bool keep_cycles, bool with_factors) {
    Distribution out;
    if (with_factors) out.DF = plan.DF;
    out.rows.push_back(TableRow{"FEM", M0});
    double scale = 1.0;
    for (const auto& [e, v] : M0) scale = std::max(scale, std::abs(v));
    for (const auto& [joint, v] : applied) scale = std::max(scale, std::abs(v));
    const double limit = tol_rel * scale;
    if (max_cycles < 1) {
        out.M = M0;
        out.rows.push_back(TableRow{"Final", out.M});
        if (with_factors) out.K = plan.K;
        return out;
    }

    // The cycles work on plain arrays: the moments in the order of M0, then
    // any carry-over end that M0 lacks (in the carry-over order, as a map of
    // moments would take it in the first cycle).  Each moment takes the
    // same additions in the same order as in a map of ends.
    std::vector<double> moments;
    moments.reserve(M0.size());
    for (const auto& [e, v] : M0) moments.push_back(v);
    const auto place = [&](const EndMap::const_iterator it) {
        return static_cast<std::size_t>(it - M0.begin());
    };
    std::vector<std::size_t> bal_at;
    bal_at.reserve(plan.bal_df.size());
    for (const auto& [e, unused] : plan.bal_row) {
        const auto it = M0.find(e);
        if (it == M0.end()) (void)M0.at(e);  // the missing end's KeyError
        bal_at.push_back(place(it));
    }
    std::vector<std::size_t> co_at;
    co_at.reserve(plan.co_row.size());
    std::vector<MemberEnd> added;  // carry-over ends that M0 lacks
    for (const auto& [e, unused] : plan.co_row) {
        const auto it = M0.find(e);
        if (it != M0.end()) {
            co_at.push_back(place(it));
        } else {
            co_at.push_back(moments.size());
            moments.push_back(0.0);
            added.push_back(e);
        }
    }
    std::vector<double> couples;
    couples.reserve(plan.joints.size());
    for (const Plan::Joint& j : plan.joints) couples.push_back(applied.get(j.id, 0.0));

    core::cancel::check();
    std::vector<double> bal(bal_at.size(), 0.0);
    std::vector<double> co(co_at.size(), 0.0);
    for (int cycle = 1; cycle <= max_cycles; ++cycle) {
        core::cancel::check();
        // Every joint from the moments at the start of the cycle.
        for (std::size_t q = 0; q < plan.joints.size(); ++q) {
            const Plan::Joint& j = plan.joints[q];
            double sum = 0.0;
            for (std::size_t k = j.first; k < j.last; ++k) sum += moments[bal_at[k]];
            const double U = sum - couples[q];
            for (std::size_t k = j.first; k < j.last; ++k) bal[k] = (-plan.bal_df[k]) * U;
        }
        std::fill(co.begin(), co.end(), 0.0);
        for (std::size_t k = 0; k < bal.size(); ++k) {
            const std::size_t c = plan.co_of[k];
            if (c != NO_CARRY) co[c] = co[c] + plan.co_factor[k] * bal[k];
        }
        for (std::size_t k = 0; k < bal.size(); ++k) moments[bal_at[k]] = moments[bal_at[k]] + bal[k];
        const std::string n = core::num::integer(cycle);
        if (keep_cycles) out.rows.push_back(TableRow{"Bal " + n, row_of(plan.bal_row, bal)});
        double biggest = 0.0;
        for (const double v : bal) biggest = std::max(biggest, std::abs(v));
        double biggest_co = 0.0;
        if (!co.empty()) {
            for (std::size_t k = 0; k < co.size(); ++k) moments[co_at[k]] = moments[co_at[k]] + co[k];
            if (keep_cycles) out.rows.push_back(TableRow{"CO " + n, row_of(plan.co_row, co)});
            for (const double v : co) biggest_co = std::max(biggest_co, std::abs(v));
        }
        if (biggest <= limit && biggest_co <= limit) {
            out.converged = true;
            break;
        }
    }
    out.M = M0;
    {
        std::size_t k = 0;
        for (auto& [e, v] : out.M) v = moments[k++];
        for (const MemberEnd& e : added) out.M.insert_or_assign(e, moments[k++]);
    }
    out.rows.push_back(TableRow{"Final", out.M});
    if (with_factors) out.K = plan.K;
    return out;
}

}  // namespace

Distribution distribute(const DisplacementSetup& setup, const EndMap& M0,
                        const core::OrderedMap<int, double>& applied, int max_cycles,
                        double tol_rel, bool keep_cycles) {
    return distribute_by(plan_of(setup), M0, applied, max_cycles, tol_rel, keep_cycles, true);
}

double sway_residual(const DisplacementSetup& setup, const EndMap& M, std::size_t k,
                     bool include_work) {
    const dp::SwayMode& mode = setup.modes.at(k);
    double r = 0.0;
    for (const auto& [id, psi] : mode.psi) {
        if (!(std::abs(psi) > 1e-14)) continue;
        r = r + (M.at({id, "i"}) + M.at({id, "j"})) * psi;
    }
    return include_work ? r + setup.work.at(k) : r + 0.0;
}

// ---------------------------------------------------------------------------
// Record

core::Value rows_value(const std::vector<TableRow>& rows) {
    core::Value::List out;
    out.reserve(rows.size());
    for (const TableRow& row : rows) {
        core::cancel::check();
        core::Value::Map m;
        m.reserve(2);
        m.insert_or_assign("label", core::Value(row.label));
        m.insert_or_assign("values", dp::end_map_value(row.values));
        out.emplace_back(std::move(m));
    }
    return core::Value(std::move(out));
}

std::vector<TableRow> rows_from_value(const core::Value& v) {
    std::vector<TableRow> out;
    out.reserve(v.as_list().size());
    for (const core::Value& row : v.as_list()) {
        core::cancel::check();
        out.push_back(
            TableRow{row.get("label").as_text(), dp::end_map_from_value(row.get("values"))});
    }
    return out;
}

core::Value MomentDistributionRecord::to_value() const {
    core::Value::List cases;
    for (const SwayCase& c : sway_cases) {
        core::cancel::check();
        core::Value::Map m;
        m.insert_or_assign("mode", core::Value(c.mode));
        m.insert_or_assign("fem", dp::moments_value(c.fem));
        m.insert_or_assign("scale", dp::real_value(c.scale));
        m.insert_or_assign("moments", dp::end_map_value(c.moments));
        m.insert_or_assign("rows", rows_value(c.rows));
        m.insert_or_assign("lambda", dp::real_value(c.lambda));
        cases.emplace_back(std::move(m));
    }
    core::Value sway_v;
    if (sway.has_value()) {
        core::Value::Map m;
        m.insert_or_assign("R", dp::reals_value(sway->R));
        m.insert_or_assign("A", dp::matrix_value(sway->A));
        m.insert_or_assign("lambda", dp::reals_value(sway->lambda));
        sway_v = core::Value(std::move(m));
    }

    core::Value::Map m;
    m.insert_or_assign("method", core::Value("moment_distribution"));
    m.insert_or_assign("setup", setup.to_value());
    m.insert_or_assign("rows", rows_value(rows));
    m.insert_or_assign("DF", dp::end_map_value(DF));
    m.insert_or_assign("K", dp::end_map_value(K));
    m.insert_or_assign("initial", dp::end_map_value(initial));
    m.insert_or_assign("nonsway", dp::end_map_value(nonsway));
    m.insert_or_assign("sway_cases", core::Value(std::move(cases)));
    m.insert_or_assign("sway", std::move(sway_v));
    m.insert_or_assign("moments", dp::moments_value(moments));
    return core::Value(std::move(m));
}

MomentDistributionRecord MomentDistributionRecord::from_value(const core::Value& v) {
    dp::expect_method(v, "moment_distribution");
    MomentDistributionRecord r;
    r.setup = DisplacementSetup::from_value(v.get("setup"));
    r.rows = rows_from_value(v.get("rows"));
    r.DF = dp::end_map_from_value(v.get("DF"));
    r.K = dp::end_map_from_value(v.get("K"));
    r.initial = dp::end_map_from_value(v.get("initial"));
    r.nonsway = dp::end_map_from_value(v.get("nonsway"));
    for (const core::Value& c : v.get("sway_cases").as_list()) {
        core::cancel::check();
        SwayCase sc;
        sc.mode = static_cast<int>(c.get("mode").as_int());
        sc.fem = dp::moments_from_value(c.get("fem"));
        sc.scale = c.get("scale").as_number();
        sc.moments = dp::end_map_from_value(c.get("moments"));
        sc.rows = rows_from_value(c.get("rows"));
        sc.lambda = c.get("lambda").as_number();
        r.sway_cases.push_back(std::move(sc));
    }
    const core::Value& sway = v.get("sway");
    if (!sway.is_null()) {
        r.sway =
            SwayRecord{dp::reals_from_value(sway.get("R")), dp::matrix_from_value(sway.get("A")),
                       dp::reals_from_value(sway.get("lambda"))};
    }
    r.moments = dp::moments_from_value(v.get("moments"));
    return r;
}

// ---------------------------------------------------------------------------
// The method

namespace {

// The table as presented: FEM, the release row (when anything was
// released), then the distribution after its own FEM row, without rows
// whose every value is within 1e-12 of zero (FEM and Final always stay).
std::vector<TableRow> presented_table(const DisplacementSetup& setup, const EndMap& M0,
                                      const std::vector<TableRow>& rows) {
    EndMap fem;
    for (const auto& [id, info] : setup.members) {
        fem.insert_or_assign({id, "i"}, info.fem_i);
        fem.insert_or_assign({id, "j"}, info.fem_j);
    }
    EndMap release;
    for (const auto& [e, f] : fem) {
        const double d = M0.at(e) - f;
        if (std::abs(d) > 1e-12) release.insert_or_assign(e, d);
    }
    // The rows in order (FEM, the release, then the cycles after their own
    // FEM row), each copied only when it is kept.
    const auto kept = [](const TableRow& row) {
        return row.label == "FEM" || row.label == "Final" || largest_magnitude(row.values) > 1e-12;
    };
    std::vector<TableRow> out;
    TableRow fem_row{"FEM", std::move(fem)};
    if (kept(fem_row)) out.push_back(std::move(fem_row));
    if (!release.empty()) {
        TableRow release_row{std::string(RELEASE_LABEL), std::move(release)};
        if (kept(release_row)) out.push_back(std::move(release_row));
    }
    for (std::size_t k = rows.empty() ? 0 : 1; k < rows.size(); ++k) {
        core::cancel::check();
        if (kept(rows[k])) out.push_back(rows[k]);
    }
    return out;
}

// Raw fixed-end moments of a unit sway in `mode`: −6EIψ/L at both ends,
// −3EIψ/L at the active end of a member with one zero-moment end, none for
// a member with two.
EndMoments sway_fem(const DisplacementSetup& setup, const dp::SwayMode& mode) {
    EndMoments out;
    for (const auto& [id, info] : setup.members) {
        const double psi = dp::psi_of(mode, id);
        std::pair<double, double> pair{0.0, 0.0};
        if (info.zero_i && info.zero_j) {
            // Nothing: a member with two zero-moment ends takes no sway moment.
        } else if (info.zero_i || info.zero_j) {
            const double v = dp::per_length((-3.0 * info.EI) * psi, info.L);
            pair = info.zero_j ? std::pair{v, 0.0} : std::pair{0.0, v};
        } else {
            const double v = dp::per_length((-6.0 * info.EI) * psi, info.L);
            pair = {v, v};
        }
        out.insert_or_assign(id, pair);
    }
    return out;
}

}  // namespace

result::AnalysisResult solve(const model::structure::StructuralModel& model,
                             const engine::types::Classification& cls,
                             const AnalysisOptions& options) {
    if (cls.structure_type() == "truss") return dp::refusal(std::string(TRUSS_REFUSAL));
    DisplacementSetup setup =
        dp::prepare(std::make_shared<const model::structure::StructuralModel>(model), true);
    core::cancel::check();
    const EndMap M0 = initial_moments(setup);
    // Every distribution of the setup shares its factors.
    const Plan plan = plan_of(setup);
    Distribution nonsway =
        distribute_by(plan, M0, setup.applied, options.max_iterations, SETTLE_TOLERANCE, true, true);

    MomentDistributionRecord rec;
    core::cancel::check();
    rec.rows = presented_table(setup, M0, nonsway.rows);
    // The cycles' own rows, many on a large frame, are freed meanwhile.
    core::parallel::release_later(std::make_shared<const std::vector<TableRow>>(std::move(nonsway.rows)));
    core::cancel::check();
    if (!nonsway.converged) return dp::refusal(not_settled_message(options.max_iterations));

    EndMap combined = nonsway.M;
    if (!setup.modes.empty()) {
        const std::size_t n = setup.modes.size();
        SwayRecord sway;
        sway.R.resize(n);
        for (std::size_t k = 0; k < n; ++k) sway.R[k] = sway_residual(setup, nonsway.M, k, true);
        sway.A.assign(n, std::vector<double>(n, 0.0));

        for (std::size_t s = 0; s < n; ++s) {
            core::cancel::check();
            EndMoments fem = sway_fem(setup, setup.modes[s]);
            double peak = 1e-30;
            for (const auto& [id, pair] : fem) {
                peak = std::max({peak, std::abs(pair.first), std::abs(pair.second)});
            }
            const double scale = 100.0 / peak;
            EndMap start;
            for (auto& [id, pair] : fem) {
                pair = {pair.first * scale, pair.second * scale};
                const MemberInfo& info = setup.members.at(id);
                start.insert_or_assign({id, "i"}, info.zero_i ? 0.0 : pair.first);
                start.insert_or_assign({id, "j"}, info.zero_j ? 0.0 : pair.second);
            }
            // Only the case's start and final moments are kept.
            Distribution sc = distribute_by(plan, start, {}, options.max_iterations, SETTLE_TOLERANCE,
                                            false, false);
            if (!sc.converged) return dp::refusal(std::string(SWAY_NOT_SETTLED));
            core::cancel::check();
            for (std::size_t k = 0; k < n; ++k) {
                sway.A[k][s] = sway_residual(setup, sc.M, k, false);
            }
            rec.sway_cases.push_back(SwayCase{static_cast<int>(s), std::move(fem), scale,
                                              std::move(sc.M), std::move(sc.rows), 0.0});
        }

        const auto size = static_cast<core::linalg::Index>(n);
        core::linalg::Matrix A(size, size);
        core::linalg::Vector minus_R(size);
        for (core::linalg::Index r = 0; r < size; ++r) {
            for (core::linalg::Index c = 0; c < size; ++c) {
                A(r, c) = sway.A[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            }
            minus_R(r) = -sway.R[static_cast<std::size_t>(r)];
        }
        const core::linalg::Vector lambda = core::linalg::solve(A, minus_R);
        sway.lambda.assign(lambda.data(), lambda.data() + lambda.size());
        for (std::size_t k = 0; k < rec.sway_cases.size(); ++k) {
            SwayCase& c = rec.sway_cases[k];
            c.lambda = sway.lambda[k];
            for (const auto& [e, v] : c.moments) {
                combined.insert_or_assign(e, combined.get(e, 0.0) + c.lambda * v);
            }
        }
        rec.sway = std::move(sway);
    }

    EndMoments moments;
    for (const auto& [id, info] : setup.members) {
        moments.insert_or_assign(
            id, std::pair<double, double>{combined.at({id, "i"}), combined.at({id, "j"})});
    }
    core::cancel::check();
    statics::DeterminateResult sol = dp::finalize(setup, moments);
    core::cancel::check();

    rec.setup = std::move(setup);
    rec.DF = std::move(nonsway.DF);
    rec.K = std::move(nonsway.K);
    rec.initial = M0;
    rec.nonsway = std::move(nonsway.M);
    rec.moments = std::move(moments);

    core::Value record = rec.to_value();
    // The record of a large frame takes a while to free: the freeing
    // thread does it.
    core::parallel::release_later(std::make_shared<const MomentDistributionRecord>(std::move(rec)));
    return dp::solved(std::move(sol), std::move(record));
}

}  // namespace solver::methods::moment_distribution
