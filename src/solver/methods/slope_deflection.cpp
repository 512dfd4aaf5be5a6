#include "solver/methods/slope_deflection.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/errors.hpp"
#include "core/cancel.hpp"
#include "core/parallel.hpp"
#include "core/linalg.hpp"
#include "core/sparse.hpp"

namespace solver::methods::slope_deflection {

namespace dp = displacement;

namespace {

// Systems of more unknowns than this are solved sparse first; the
// remainder below which a column counts as dependent on those before it.
constexpr std::size_t SPARSE_FROM = 400;
constexpr double SPARSE_DOUBT = 1e-7;

// A row's coefficients as they are summed, by unknown index.
using RowSums = std::map<int, double>;

SparseRows::Row row_of(const RowSums& sums) { return SparseRows::Row(sums.begin(), sums.end()); }

}  // namespace

double SparseRows::operator()(std::size_t r, std::size_t c) const {
    const Row& entries = rows_.at(r);
    const auto hit = std::lower_bound(entries.begin(), entries.end(), static_cast<int>(c),
                                      [](const std::pair<int, double>& e, int k) { return e.first < k; });
    return hit != entries.end() && hit->first == static_cast<int>(c) ? hit->second : 0.0;
}

// ---------------------------------------------------------------------------
// System

System build_system(const DisplacementSetup& setup) {
    System sys;
    for (std::size_t k = 0; k < setup.rot_nodes.size(); ++k) {
        sys.theta_index.insert_or_assign(setup.rot_nodes[k], static_cast<int>(k));
    }
    const int nt = static_cast<int>(sys.theta_index.size());
    for (std::size_t d = 0; d < setup.modes.size(); ++d) {
        sys.delta_index.insert_or_assign(static_cast<int>(d), nt + static_cast<int>(d));
    }

    for (const auto& [id, info] : setup.members) {
        core::cancel::check();
        sys.forms.insert_or_assign(
            id, dp::sd_moment_forms(setup, info, sys.theta_index, sys.delta_index));
    }

    // The member ends at each joint, in the members' order.
    struct End {
        int member;
        const dp::MemberForms* forms;
        bool at_i, at_j;
    };
    std::unordered_map<int, std::vector<End>> ends;
    for (const auto& [mid, f] : sys.forms) {
        const dp::MemberInfo& info = setup.members.at(mid);
        ends[info.i].push_back({mid, &f, true, info.j == info.i});
        if (info.j != info.i) ends[info.j].push_back({mid, &f, false, true});
    }

    // Joint equations.
    for (int node : setup.rot_nodes) {
        core::cancel::check();
        RowSums row;
        double constant = 0.0;
        JointEquation eq;
        eq.node = node;
        static const std::vector<End> none;
        const auto at = ends.find(node);
        for (const End& e : at == ends.end() ? none : at->second) {
            if (e.at_i) {
                for (const auto& [k, v] : e.forms->i.coef) row[k] += v;
                constant += e.forms->i.constant;
                eq.terms.emplace_back(e.member, "i");
            }
            if (e.at_j) {
                for (const auto& [k, v] : e.forms->j.coef) row[k] += v;
                constant += e.forms->j.constant;
                eq.terms.emplace_back(e.member, "j");
            }
        }
        eq.applied = setup.applied_at(node);
        sys.A.push_back(row_of(row));
        sys.b.push_back(eq.applied - constant);
        sys.eq_info.emplace_back(std::move(eq));
    }

    // Sway equations.
    for (std::size_t d = 0; d < setup.modes.size(); ++d) {
        core::cancel::check();
        const dp::SwayMode& mode = setup.modes[d];
        RowSums row;
        double constant = 0.0;
        SwayEquation eq;
        eq.mode = static_cast<int>(d);
        for (const auto& [mid, f] : sys.forms) {
            const double p = dp::psi_of(mode, mid);
            if (std::abs(p) < 1e-14) continue;
            for (const auto& [k, v] : f.i.coef) row[k] += v * p;
            for (const auto& [k, v] : f.j.coef) row[k] += v * p;
            constant += (f.i.constant + f.j.constant) * p;
            eq.terms.emplace_back(mid, p);
        }
        eq.work = setup.work.at(d);
        sys.A.push_back(row_of(row));
        sys.b.push_back(-(constant + eq.work));
        sys.eq_info.emplace_back(std::move(eq));
    }
    return sys;
}

// ---------------------------------------------------------------------------
// Equation records

core::Value equation_value(const EquationInfo& e) {
    core::Value::Map m;
    if (const auto* joint = std::get_if<JointEquation>(&e)) {
        core::Value::List terms;
        for (const auto& [mid, end] : joint->terms) {
            terms.emplace_back(core::Value::List{core::Value(mid), core::Value(end)});
        }
        m.insert_or_assign("kind", core::Value("joint"));
        m.insert_or_assign("node", core::Value(joint->node));
        m.insert_or_assign("terms", core::Value(std::move(terms)));
        m.insert_or_assign("applied", dp::real_value(joint->applied));
    } else {
        const auto& sway = std::get<SwayEquation>(e);
        core::Value::List terms;
        for (const auto& [mid, p] : sway.terms) {
            terms.emplace_back(core::Value::List{core::Value(mid), dp::real_value(p)});
        }
        m.insert_or_assign("kind", core::Value("sway"));
        m.insert_or_assign("mode", core::Value(sway.mode));
        m.insert_or_assign("terms", core::Value(std::move(terms)));
        m.insert_or_assign("work", dp::real_value(sway.work));
    }
    return core::Value(std::move(m));
}

EquationInfo equation_from_value(const core::Value& v) {
    const std::string& kind = v.get("kind").as_text();
    if (kind == "joint") {
        JointEquation eq;
        eq.node = static_cast<int>(v.get("node").as_int());
        for (const core::Value& t : v.get("terms").as_list()) {
            eq.terms.emplace_back(static_cast<int>(t.at(0).as_int()), t.at(1).as_text());
        }
        eq.applied = v.get("applied").as_number();
        return eq;
    }
    if (kind == "sway") {
        SwayEquation eq;
        eq.mode = static_cast<int>(v.get("mode").as_int());
        for (const core::Value& t : v.get("terms").as_list()) {
            eq.terms.emplace_back(static_cast<int>(t.at(0).as_int()), t.at(1).as_number());
        }
        eq.work = v.get("work").as_number();
        return eq;
    }
    throw core::ValueError("unknown equation kind '" + kind + "'");
}

// ---------------------------------------------------------------------------
// Record

core::Value SlopeDeflectionRecord::to_value() const {
    core::Value::Map forms_v;
    for (const auto& [id, f] : forms) forms_v.insert_or_assign(dp::id_key(id), dp::forms_value(f));
    core::Value::List eqs;
    for (const EquationInfo& e : equations) eqs.push_back(equation_value(e));

    core::Value::Map m;
    m.insert_or_assign("method", core::Value("slope_deflection"));
    m.insert_or_assign("setup", setup.to_value());
    m.insert_or_assign("theta_index", dp::index_map_value(theta_index));
    m.insert_or_assign("delta_index", dp::index_map_value(delta_index));
    m.insert_or_assign("forms", core::Value(std::move(forms_v)));
    m.insert_or_assign("equations", core::Value(std::move(eqs)));
    core::Value::List rows;
    rows.reserve(A.size());
    for (std::size_t r = 0; r < A.size(); ++r) {
        core::cancel::check();  // a row of a large frame's equations each
        core::Value::List entries;
        entries.reserve(A.row(r).size());
        for (const auto& [k, c] : A.row(r)) entries.emplace_back(core::Value::List{core::Value(k), dp::real_value(c)});
        rows.emplace_back(std::move(entries));
    }
    m.insert_or_assign("A", core::Value(std::move(rows)));
    m.insert_or_assign("b", dp::reals_value(b));
    m.insert_or_assign("solution", dp::reals_value(solution));
    m.insert_or_assign("rotations", dp::id_reals_value(rotations));
    m.insert_or_assign("deltas", dp::reals_value(deltas));
    m.insert_or_assign("moments", dp::moments_value(moments));
    return core::Value(std::move(m));
}

SlopeDeflectionRecord SlopeDeflectionRecord::from_value(const core::Value& v) {
    dp::expect_method(v, "slope_deflection");
    SlopeDeflectionRecord r;
    r.setup = DisplacementSetup::from_value(v.get("setup"));
    r.theta_index = dp::index_map_from_value(v.get("theta_index"));
    r.delta_index = dp::index_map_from_value(v.get("delta_index"));
    for (const auto& [key, f] : v.get("forms").as_map()) {
        core::cancel::check();
        r.forms.insert_or_assign(dp::parse_id_key(key), dp::forms_from_value(f));
    }
    for (const core::Value& e : v.get("equations").as_list()) {
        core::cancel::check();
        r.equations.push_back(equation_from_value(e));
    }
    for (const core::Value& row : v.get("A").as_list()) {
        core::cancel::check();  // a row of a large frame's equations each
        SparseRows::Row entries;
        for (const core::Value& e : row.as_list())
            entries.emplace_back(static_cast<int>(e.at(0).as_int()), e.at(1).as_number());
        r.A.push_back(std::move(entries));
    }
    r.b = dp::reals_from_value(v.get("b"));
    r.solution = dp::reals_from_value(v.get("solution"));
    r.rotations = dp::id_reals_from_value(v.get("rotations"));
    r.deltas = dp::reals_from_value(v.get("deltas"));
    r.moments = dp::moments_from_value(v.get("moments"));
    return r;
}

// ---------------------------------------------------------------------------
// Solution

result::AnalysisResult solve(const model::structure::StructuralModel& model,
                             const engine::types::Classification& cls,
                             const AnalysisOptions& /*options*/) {
    if (cls.structure_type() == "truss") return dp::refusal(std::string(TRUSS_REFUSAL));
    DisplacementSetup setup =
        dp::prepare(std::make_shared<const model::structure::StructuralModel>(model));
    System sys = build_system(setup);

    const std::size_t n = sys.theta_index.size() + sys.delta_index.size();
    std::vector<double> x;
    if (n > SPARSE_FROM && sys.A.size() == n) {
        // Each equation couples a joint with its neighbours only: a sparse
        // LU in a moment, where the dense one takes seconds without a
        // chance to stop.  A system it leaves in doubt goes to the dense
        // solve below.
        std::vector<core::sparse::Triplet> t;
        for (std::size_t r = 0; r < n; ++r) {
            if (r % 256 == 0) core::cancel::check();
            for (const auto& [c, v] : sys.A.row(r)) {
                if (v != 0.0) t.emplace_back(static_cast<core::linalg::Index>(r), static_cast<core::linalg::Index>(c), v);
            }
        }
        core::sparse::SparseMatrix S(static_cast<core::linalg::Index>(n), static_cast<core::linalg::Index>(n));
        S.setFromTriplets(t.begin(), t.end());
        if (const std::optional<core::sparse::SparseLu> lu = core::sparse::SparseLu::factor(S, SPARSE_DOUBT)) {
            const core::linalg::Vector b = Eigen::Map<const core::linalg::Vector>(
                sys.b.data(), static_cast<core::linalg::Index>(sys.b.size()));
            if (const std::optional<core::linalg::Vector> sol = lu->solve(b))
                x.assign(sol->data(), sol->data() + sol->size());
        }
    }
    if (n > 0 && x.empty()) {
        core::linalg::Matrix A = core::linalg::Matrix::Zero(static_cast<core::linalg::Index>(sys.A.size()),
                                                            static_cast<core::linalg::Index>(n));
        core::linalg::Vector b(static_cast<core::linalg::Index>(sys.b.size()));
        for (std::size_t r = 0; r < sys.A.size(); ++r) {
            for (const auto& [c, v] : sys.A.row(r))
                A(static_cast<core::linalg::Index>(r), static_cast<core::linalg::Index>(c)) = v;
            b(static_cast<core::linalg::Index>(r)) = sys.b[r];
        }
        const core::linalg::Vector sol = core::linalg::solve(A, b);
        x.assign(sol.data(), sol.data() + sol.size());
    }

    EndMoments moments;
    for (const auto& [mid, f] : sys.forms) {
        moments.insert_or_assign(mid, std::pair<double, double>{f.i.value(x), f.j.value(x)});
    }
    statics::DeterminateResult sol = dp::finalize(setup, moments);

    SlopeDeflectionRecord rec;
    for (const auto& [joint, k] : sys.theta_index) {
        rec.rotations.insert_or_assign(joint, x.at(static_cast<std::size_t>(k)));
    }
    for (const auto& [d, k] : sys.delta_index)
        rec.deltas.push_back(x.at(static_cast<std::size_t>(k)));
    rec.setup = std::move(setup);
    rec.theta_index = std::move(sys.theta_index);
    rec.delta_index = std::move(sys.delta_index);
    rec.forms = std::move(sys.forms);
    rec.equations = std::move(sys.eq_info);
    rec.A = std::move(sys.A);
    rec.b = std::move(sys.b);
    rec.solution = std::move(x);
    rec.moments = std::move(moments);

    core::Value record = rec.to_value();
    // The record of a large frame takes a while to free: the freeing
    // thread does it.
    core::parallel::release_later(std::make_shared<const SlopeDeflectionRecord>(std::move(rec)));
    return dp::solved(std::move(sol), std::move(record));
}

}  // namespace solver::methods::slope_deflection
