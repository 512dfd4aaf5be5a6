#include "solver/methods/common.hpp"
#include "core/angle.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/cancel.hpp"
#include "core/errors.hpp"
#include "core/parallel.hpp"
#include "engine/method_catalog.hpp"
#include "post/member_fields.hpp"
#include "solution/equations.hpp"
#include "solver/deflection/beam_line.hpp"
#include "solver/deflection/deflection.hpp"
#include "solver/loads.hpp"
#include "solver/truss_member_loads.hpp"
#include "utils/applog.hpp"

namespace solver::methods::common {

using model::structure::Member;
using model::structure::ModelChanges;
using model::structure::NodalLoad;
using result::EndForces;
using result::ReactionEntry;

namespace {

constexpr double REL_TOL = 1e-6;

// Global (x, y) components of a force reaction entry ("Rn" and any other
// non-Rx/Ry/Mz component act along its direction, 90° when none is given).
std::pair<double, double> reaction_force(const ReactionEntry& r) {
    if (r.component == "Rx") return {r.value, 0.0};
    if (r.component == "Ry") return {0.0, r.value};
    const double a = core::radians(r.direction_deg());
    return {r.value * std::cos(a), r.value * std::sin(a)};
}

bool is_truss(std::string_view kind) { return kind == "truss"; }

// The fields of the given members in their order, up to the first member
// whose fields cannot be built; that member's error is kept in `failure`.
struct FieldsBuilt {
    std::vector<std::optional<post::member_fields::MemberFields>> fields;
    std::exception_ptr failure;
};

// Models with at least this many members share the field building among
// worker threads, each taking a contiguous run of members, while the
// calling thread does `beside` (the equilibrium checks, which read the same
// result but not the fields): the fields of one member depend on nothing
// but the model, its own end actions and the joint displacements, all of
// which stay unchanged while the workers run, and each worker writes only
// its own slots.  The outcome (fields, order, first error) is that of
// building them one after the other and doing `beside` afterwards.
constexpr std::size_t PARALLEL_FIELDS_FROM = 256;
constexpr std::size_t FIELDS_PER_WORKER = 128;

template <typename Fn, typename Beside>
FieldsBuilt each_member_fields(const std::vector<const Member*>& members, const Fn& fields_of,
                               const Beside& beside) {
    const std::size_t n = members.size();
    std::vector<std::optional<post::member_fields::MemberFields>> slots(n);
    // Builds the slots [lo, hi) and returns the position of the first
    // failure (hi when none) with its error.
    const auto run = [&](std::size_t lo, std::size_t hi, std::exception_ptr& error) {
        for (std::size_t k = lo; k < hi; ++k) {
            try {
                slots[k].emplace(fields_of(*members[k]));
            } catch (...) {
                error = std::current_exception();
                return k;
            }
        }
        return hi;
    };

    const std::size_t workers = core::parallel::workers_for(n, PARALLEL_FIELDS_FROM, FIELDS_PER_WORKER);
    std::vector<std::size_t> stop(workers, 0);
    std::vector<std::exception_ptr> errors(workers);
    if (workers <= 1) {
        stop[0] = run(0, n, errors[0]);
        beside();
    } else {
        core::parallel::split(
            workers,
            [&](std::size_t w) {
                const auto [lo, hi] = core::parallel::bounds(n, workers, w);
                stop[w] = run(lo, hi, errors[w]);
            },
            beside, false);
    }

    FieldsBuilt out;
    std::size_t end = n;
    for (std::size_t w = 0; w < workers; ++w) {
        if (errors[w]) {
            end = stop[w];
            out.failure = errors[w];
            break;
        }
    }
    slots.resize(end);
    out.fields = std::move(slots);
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Deformation model

std::pair<ModelPtr, bool> deformation_model(const StructuralModel& model, std::string_view stype) {
    const bool truss = stype == "truss";
    bool real = true;
    for (const Member& m : model.members()) {
        if (!m.has_properties(truss)) {
            real = false;
            break;
        }
    }
    if (real && truss) {
        // The model itself, without taking ownership of it.
        return {ModelPtr(ModelPtr{}, &model), true};
    }
    // Sections without a material keep their ratio of I (the deflections
    // take it too).
    const std::optional<deflection::RelativeRigidity> relative =
        real || truss ? std::nullopt : deflection::relative_rigidity(model);
    std::vector<Member> members;
    members.reserve(model.members().size());
    for (const Member& m : model.members()) {
        if (members.size() % 256 == 0) core::cancel::check();
        if (relative) {
            members.push_back(m.with([&](Member::Fields& f) {
                f.E = 1.0;
                f.A = 1.0;
                f.I = deflection::rigidity(m, relative);
            }));
            continue;
        }
        if (real) {
            const bool no_area = !m.A().has_value() || *m.A() == 0.0;
            members.push_back(no_area ? m.with([](Member::Fields& f) { f.A = 1.0; }) : m);
        } else {
            members.push_back(m.with([](Member::Fields& f) {
                f.E = 1.0;
                f.A = 1.0;
                f.I = 1.0;
            }));
        }
    }
    ModelChanges changes;
    changes.members = std::move(members);
    return {model.replace(changes), real};
}

namespace {

// The axial and bending stiffnesses of the members as the matrix analysis
// reads them (absent or zero values: 1.0), and the multiples of the largest
// bending stiffness between which the rigid members' axial stiffnesses are
// held.
struct RigidSurvey {
    struct Stiffness {
        double E, A, L, axial;
    };
    std::vector<Stiffness> st;
    double bending = 0.0;      // largest 12·E·I/L³
    double bending_min = 0.0;  // smallest 12·E·I/L³
    double axial_min = 0.0;
    double axial_max = 0.0;
    double multiple_min = RIGID_AXIAL_MIN;
    double multiple_max = RIGID_AXIAL_MAX;
};

RigidSurvey survey_rigid(const StructuralModel& model, bool bars_stretch) {
    const auto own = [](const std::optional<double>& v) {
        return v.has_value() && *v != 0.0 ? *v : 1.0;
    };
    RigidSurvey s;
    s.st.reserve(model.members().size());
    for (const Member& m : model.members()) {
        const double L = model.geometry(m).L;
        const double E = own(m.E());
        const double A = own(m.A());
        const double ka = L > 1e-12 ? (E * A) / L : 0.0;
        s.st.push_back({E, A, L, ka});
        // An axial-only bar that stretches keeps its own stiffness.
        if (bars_stretch && m.axial_only()) continue;
        if (!(ka > 0.0) || !std::isfinite(ka)) continue;
        const double kb = 12.0 * E * own(m.I()) / std::pow(L, 3.0);
        s.bending = std::max(s.bending, kb);
        s.bending_min = s.bending_min == 0.0 ? kb : std::min(s.bending_min, kb);
        s.axial_min = s.axial_min == 0.0 ? ka : std::min(s.axial_min, ka);
        s.axial_max = std::max(s.axial_max, ka);
    }
    // A rigid member's axial stiffness and a bending stiffness `spread`
    // times smaller meet in the same equations (a tall column's sway beside
    // the beam's axial term at the knee): the rounding of the large term
    // takes about 2⁻⁵²·multiple·spread of the small one.  Where that comes
    // within a tenth of the cross-check's tolerance (a spread of some 45: a
    // column 3.6 times its beam's span), the multiple is lowered to
    // (10³·2⁻⁵²·spread)^(−1/3), which balances the rounding against the
    // 1/multiple² the rigid limit keeps when extrapolated from the stiffness
    // and twice it (`rigid_limit`).  Below that the usual multiples stand:
    // their rigid limit leaves a joint on a column from a fixed base no
    // printed rise.  (The rounding comes out
    // some ten times its estimate, and the extrapolation triples it: hence
    // 10³.  A portal of 1234 m columns on a 10 m beam, spread 1.9e6, then
    // takes a multiple of about 130 and its reactions come within 1e-7.)
    if (s.bending > 0.0 && s.bending_min > 0.0) {
        const double spread = s.bending / s.bending_min;
        const double eps = std::numeric_limits<double>::epsilon();
        if (std::isfinite(spread) && eps * RIGID_AXIAL_MAX * spread > CROSSCHECK_TOL / 10.0) {
            s.multiple_max = std::max(1.0, std::cbrt(1.0 / (1e3 * eps * spread)));
            s.multiple_min = s.multiple_max / (RIGID_AXIAL_MAX / RIGID_AXIAL_MIN);
        }
    }
    return s;
}

}  // namespace

bool rigid_needs_limit(const StructuralModel& model, bool bars_stretch) {
    return survey_rigid(model, bars_stretch).multiple_max < RIGID_AXIAL_MAX;
}

matrix::MatrixResult rigid_limit(matrix::MatrixResult first, const matrix::MatrixResult& stiffer) {
    if (!first.ok || !stiffer.ok) return first;
    const auto limit = [](double u, double u2) { return u2 - (u - u2); };
    for (auto& [id, d] : first.displacements) {
        if (!stiffer.displacements.contains(id)) continue;
        const auto& d2 = stiffer.displacements.at(id);
        d = solver::result::JointDisplacement{limit(d.ux, d2.ux), limit(d.uy, d2.uy), limit(d.rz, d2.rz)};
    }
    for (auto& [end, r] : first.end_rotations) {
        if (stiffer.end_rotations.contains(end)) r = limit(r, stiffer.end_rotations.at(end));
    }
    if (first.reactions.size() == stiffer.reactions.size()) {
        for (std::size_t k = 0; k < first.reactions.size(); ++k) {
            ReactionEntry& r = first.reactions[k];
            const ReactionEntry& r2 = stiffer.reactions[k];
            if (r.node == r2.node && r.component == r2.component) r.value = limit(r.value, r2.value);
        }
    }
    for (auto& [id, ef] : first.end_forces) {
        if (!stiffer.end_forces.contains(id)) continue;
        const EndForces& e2 = stiffer.end_forces.at(id);
        ef = EndForces{limit(ef.N_i, e2.N_i), limit(ef.V_i, e2.V_i), limit(ef.M_i, e2.M_i),
                       limit(ef.N_j, e2.N_j), limit(ef.V_j, e2.V_j), limit(ef.M_j, e2.M_j)};
    }
    for (auto& [id, n] : first.axial) {
        if (stiffer.axial.contains(id)) n = limit(n, stiffer.axial.at(id));
    }
    return first;
}

ModelPtr axially_rigid(const StructuralModel& model, bool bars_stretch, double stiffer) {
    const RigidSurvey survey = survey_rigid(model, bars_stretch);
    using Stiffness = RigidSurvey::Stiffness;
    const std::vector<Stiffness>& st = survey.st;
    const double bending = survey.bending;
    const double axial_min = survey.axial_min;
    const double axial_max = survey.axial_max;

    double scale = RIGID_AXIAL_SCALE;
    const double lo = survey.multiple_min * bending;
    const double hi = survey.multiple_max * bending;
    const bool bounded = bending > 0.0 && std::isfinite(hi) && axial_max > 0.0;
    if (bounded) {
        if (scale * axial_max > hi) {
            scale = hi / axial_max;
        } else if (scale * axial_min < lo) {
            scale = std::min(lo / axial_min, hi / axial_max);
        }
    }

    std::vector<Member> members;
    members.reserve(model.members().size());
    for (std::size_t k = 0; k < model.members().size(); ++k) {
        const Member& m = model.members()[k];
        const Stiffness& s = st[k];
        if (bars_stretch && m.axial_only()) {
            members.push_back(m);
            continue;
        }
        double A = s.A * RIGID_AXIAL_SCALE;
        if (bounded && s.axial > 0.0 && std::isfinite(s.axial)) {
            A = std::clamp(scale * s.axial, lo, hi) * s.L / s.E;
        }
        A *= stiffer;
        members.push_back(m.with([A](Member::Fields& f) { f.A = A; }));
    }
    ModelChanges changes;
    changes.members = std::move(members);
    return model.replace(changes);
}

// ---------------------------------------------------------------------------
// Equilibrium checks

std::tuple<double, double, double> _scales(const StructuralModel& model) {
    std::vector<int> ids = model.used_node_ids();
    if (ids.empty()) {
        for (const auto& n : model.nodes()) ids.push_back(n.id());
    }
    double ref_len = 1e-9;
    if (!ids.empty()) {
        double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
        bool first = true;
        for (int id : ids) {
            const auto& n = model.node(id);
            if (first) {
                xmin = xmax = n.x();
                ymin = ymax = n.y();
                first = false;
            } else {
                xmin = std::min(xmin, n.x());
                xmax = std::max(xmax, n.x());
                ymin = std::min(ymin, n.y());
                ymax = std::max(ymax, n.y());
            }
        }
        ref_len = std::max({xmax - xmin, ymax - ymin, 1e-9});
    }

    double F = 0.0;
    double M = 0.0;
    for (const NodalLoad& p : model.nodal_loads()) {
        F += std::abs(p.fx()) + std::abs(p.fy());
        M += std::abs(p.mz());
    }
    for (const auto& ld : model.member_loads()) {
        if (ld.kind() == "moment") {
            M += std::abs(ld.p());
        } else {
            const double W = loads::resultant(ld).first;
            F += std::abs(W) * (std::abs(ld.dx()) + std::abs(ld.dy()));
        }
    }
    const double force_scale = std::max({1.0, F, M / ref_len});
    const double moment_scale = force_scale * std::max(1.0, ref_len);
    return {force_scale, moment_scale, ref_len};
}

bool too_large(const StructuralModel& model) {
    try {
        const auto [force_scale, moment_scale, ref_len] = _scales(model);
        (void)ref_len;
        return !std::isfinite(force_scale) || !std::isfinite(moment_scale);
    } catch (const core::ValueError&) {
        return false;
    }
}

namespace {

// The smallest and the largest size of the model's loads (a force by its
// magnitude, a couple over the reference length of `_scales`), and that
// length; nothing when the model has no scales.  Both sizes are 0 without
// a load of any size.
struct LoadSizes {
    double smallest = 0.0;
    double largest = 0.0;
    double ref_len = 1.0;
};

std::optional<LoadSizes> load_sizes(const StructuralModel& model) {
    LoadSizes out;
    try {
        out.ref_len = std::get<2>(_scales(model));
    } catch (const core::ValueError&) {
        return std::nullopt;  // its analysis says what cannot be computed
    }
    double smallest = std::numeric_limits<double>::infinity();
    double largest = 0.0;
    const auto take = [&](double size) {
        if (!(size > 0.0) || !std::isfinite(size)) return;
        smallest = std::min(smallest, size);
        largest = std::max(largest, size);
    };
    for (const NodalLoad& p : model.nodal_loads()) {
        take(std::hypot(p.fx(), p.fy()));
        take(std::abs(p.mz()) / out.ref_len);
    }
    for (const auto& ld : model.member_loads()) {
        if (ld.kind() == "moment") {
            take(std::abs(ld.p()) / out.ref_len);
            continue;
        }
        try {
            take(std::abs(loads::resultant(ld).first) * std::hypot(ld.dx(), ld.dy()));
        } catch (const core::ValueError&) {
            // A load without a size takes no part.
        }
    }
    if (largest > 0.0) {
        out.smallest = smallest;
        out.largest = largest;
    }
    return out;
}

}  // namespace

bool loads_beyond_resolution(const StructuralModel& model) {
    const std::optional<LoadSizes> sizes = load_sizes(model);
    if (!sizes || sizes->largest == 0.0) return false;
    return sizes->largest > LOAD_RATIO_LIMIT * sizes->smallest;
}

std::pair<core::Value::List, bool> _joint_checks(const StructuralModel& model,
                                                 const AnalysisResult& result,
                                                 std::string_view kind, double tol_f,
                                                 double tol_m) {
    core::Value::List rows;
    bool all_ok = true;
    const auto& ef_all = result.end_forces;
    if (ef_all.empty()) return {rows, true};

    // The members (each once, in model order) and the reaction entries (in
    // their order) at every joint, gathered in one pass over each list.
    std::unordered_map<int, std::vector<const Member*>> members_at;
    for (const Member& m : model.members()) {
        members_at[m.i()].push_back(&m);
        if (m.j() != m.i()) members_at[m.j()].push_back(&m);
    }
    std::unordered_map<int, std::vector<const ReactionEntry*>> reactions_at;
    for (const ReactionEntry& r : result.reactions) reactions_at[r.node].push_back(&r);
    const std::vector<const ReactionEntry*> no_reactions;

    const std::vector<int>& used = model.used_node_ids();
    rows.reserve(used.size());
    for (int joint : used) {
        const auto found = members_at.find(joint);
        if (found == members_at.end()) continue;
        const std::vector<const Member*>& members = found->second;
        const bool complete = std::all_of(members.begin(), members.end(), [&](const Member* m) {
            return ef_all.contains(m->id());
        });
        if (!complete) continue;

        double gx = 0.0, gy = 0.0, gm = 0.0;
        for (const Member* member : members) {
            const Member& m = *member;
            const EndForces& ef = ef_all.at(m.id());
            const bool end_i = m.i() == joint;
            const double N = end_i ? ef.N_i : ef.N_j;
            const double V = end_i ? ef.V_i : ef.V_j;
            const double Mo = end_i ? ef.M_i : ef.M_j;
            const auto g = model.geometry(m);
            gx -= N * g.c - V * g.s;
            gy -= N * g.s + V * g.c;
            gm -= Mo;
        }
        for (const NodalLoad& p : model.nodal_loads_at(joint)) {
            gx += p.fx();
            gy += p.fy();
            gm += p.mz();
        }
        const auto at = reactions_at.find(joint);
        for (const ReactionEntry* entry : at == reactions_at.end() ? no_reactions : at->second) {
            const ReactionEntry& r = *entry;
            if (r.component == "Mz") {
                gm += r.value;
            } else {
                const auto [fx, fy] = reaction_force(r);
                gx += fx;
                gy += fy;
            }
        }
        if (is_truss(kind)) gm = 0.0;
        const bool ok = std::max(std::abs(gx), std::abs(gy)) <= tol_f && std::abs(gm) <= tol_m;
        core::Value::Map row;
        row.reserve(5);
        row.insert_or_assign("node", core::Value(joint));
        row.insert_or_assign("fx", core::Value(gx));
        row.insert_or_assign("fy", core::Value(gy));
        row.insert_or_assign("m", core::Value(gm));
        row.insert_or_assign("satisfied", core::Value(ok));
        rows.emplace_back(std::move(row));
        all_ok = all_ok && ok;
    }
    return {std::move(rows), all_ok};
}

std::pair<core::Value::List, bool> _hinge_checks(const StructuralModel& model,
                                                 const AnalysisResult& result,
                                                 std::string_view kind, double tol_m) {
    core::Value::List rows;
    bool all_ok = true;
    if (is_truss(kind)) return {rows, true};
    for (const Member& m : model.members()) {
        if (!result.end_forces.contains(m.id())) continue;
        const EndForces& ef = result.end_forces.at(m.id());
        const bool pin_ended = m.role() == "truss";
        const std::array<std::pair<const char*, bool>, 2> ends{{
            {"i", m.release_i() || pin_ended},
            {"j", m.release_j() || pin_ended},
        }};
        for (const auto& [end, tested] : ends) {
            if (!tested) continue;
            const double M = end[0] == 'i' ? ef.M_i : ef.M_j;
            const bool ok = std::abs(M) <= tol_m;
            core::Value::Map row;
            row.reserve(4);
            row.insert_or_assign("member", core::Value(m.id()));
            row.insert_or_assign("end", core::Value(end));
            row.insert_or_assign("M", core::Value(M));
            row.insert_or_assign("satisfied", core::Value(ok));
            rows.emplace_back(std::move(row));
            all_ok = all_ok && ok;
        }
    }
    return {std::move(rows), all_ok};
}

core::Value equilibrium_checks(const StructuralModel& model, const AnalysisResult& result,
                               std::string_view kind) {
    const auto [force_scale, moment_scale, ref_len] = _scales(model);
    (void)ref_len;
    const double tol_f = REL_TOL * force_scale;
    const double tol_m = REL_TOL * moment_scale;

    double ax = 0.0, ay = 0.0;
    if (!model.supports().empty()) {
        const auto& n = model.node(model.supports().front().node());
        ax = n.x();
        ay = n.y();
    } else {
        const std::vector<int>& used = model.used_node_ids();
        if (used.empty()) {
            throw core::IndexError(
                "equilibrium checks need a support or a member to take moments about");
        }
        const auto& n = model.node(used.front());
        ax = n.x();
        ay = n.y();
    }

    double sfx = 0.0, sfy = 0.0, sm = 0.0;
    for (const ReactionEntry& r : result.reactions) {
        const auto& n = model.node(r.node);
        if (r.component == "Mz") {
            sm += r.value;
            continue;
        }
        const auto [gx, gy] = reaction_force(r);
        sfx += gx;
        sfy += gy;
        sm += (n.x() - ax) * gy - (n.y() - ay) * gx;
    }
    const std::vector<solution::equations::Force> forces =
        solution::equations::known_forces(model, nullptr, solution::equations::LoadLabels{},
                                          std::nullopt, std::nullopt, true);
    for (const auto& f : forces) {
        sfx += f.fx;
        sfy += f.fy;
        sm += f.mz + (f.x - ax) * f.fy - (f.y - ay) * f.fx;
    }
    const bool satisfied =
        std::max(std::abs(sfx), std::abs(sfy)) <= tol_f && std::abs(sm) <= tol_m;

    auto [joints, joints_ok] = _joint_checks(model, result, kind, tol_f, tol_m);
    auto [hinges, hinges_ok] = _hinge_checks(model, result, kind, tol_m);

    double max_joint = 0.0;
    for (const core::Value& row : joints) {
        max_joint = std::max({max_joint, std::abs(row.get("fx").as_number()),
                              std::abs(row.get("fy").as_number()),
                              std::abs(row.get("m").as_number())});
    }
    double max_residual = std::max({std::abs(sfx), std::abs(sfy), std::abs(sm), max_joint});
    for (const core::Value& row : hinges) {
        max_residual = std::max(max_residual, std::abs(row.get("M").as_number()));
    }

    core::Value::Map rec;
    rec.insert_or_assign("sum_fx", core::Value(sfx));
    rec.insert_or_assign("sum_fy", core::Value(sfy));
    rec.insert_or_assign("sum_m", core::Value(sm));
    rec.insert_or_assign("satisfied", core::Value(satisfied));
    rec.insert_or_assign("tolerance_force", core::Value(tol_f));
    rec.insert_or_assign("tolerance_moment", core::Value(tol_m));
    rec.insert_or_assign("joints", core::Value(std::move(joints)));
    rec.insert_or_assign("joints_satisfied", core::Value(joints_ok));
    rec.insert_or_assign("hinges", core::Value(std::move(hinges)));
    rec.insert_or_assign("hinges_satisfied", core::Value(hinges_ok));
    rec.insert_or_assign("max_joint_residual", core::Value(max_joint));
    rec.insert_or_assign("max_residual", core::Value(max_residual));
    rec.insert_or_assign("all_satisfied", core::Value(satisfied && joints_ok && hinges_ok));
    return core::Value(std::move(rec));
}

// ---------------------------------------------------------------------------
// Matrix cross-check

std::string _crosscheck_message(std::string_view method) {
    const std::string_view found = engine::method_catalog::title_of(method);
    const std::string title = found.empty() ? std::string("selected method") : std::string(found);
    const std::string alternatives = method == "slope_deflection"
                                         ? "Moment Distribution or the Matrix Stiffness Method"
                                         : "Slope-Deflection or the Matrix Stiffness Method";
    return "The " + title +
           " result for this structure did not agree with the independent matrix stiffness "
           "check, so it is not shown. Use " +
           alternatives + " for this structure.";
}

void _log_crosscheck_failure(const AnalysisResult& result, double difference,
                             double scale) noexcept {
    try {
        utils::applog::warning(
            "Cross-check failed: method=%s structure=%s max_difference=%.6g scale=%.6g",
            result.primary_method, result.structure_type, difference, scale);
    } catch (...) {
        // The log line is a diagnostic only; the analysis goes on without it.
    }
}

bool _crosscheck(AnalysisResult& result, bool mixed, const matrix::MatrixResult& disp,
                 const StructuralModel& ref_model, std::string_view ref_kind,
                 bool disp_is_reference) {
    const std::string& method = result.primary_method;
    const bool exempt = method == "direct_stiffness" || method == "portal_method" ||
                        method == "cantilever_method";
    if (!mixed && exempt) return false;

    matrix::MatrixResult fresh;
    const matrix::MatrixResult* ref = &disp;
    if (!mixed && !disp_is_reference) {
        // A truss as it is; a beam or frame with axially rigid members.
        if (is_truss(ref_kind)) {
            fresh = matrix::solve(ref_model, ref_kind);
        } else if (rigid_needs_limit(ref_model)) {
            // Members of very different bending stiffness: the rigid limit
            // is extrapolated from the stiffness and twice it.
            auto [first, stiffer] = matrix::solve_pair(*axially_rigid(ref_model),
                                                       *axially_rigid(ref_model, false, 2.0), ref_kind);
            fresh = rigid_limit(std::move(first), stiffer);
        } else {
            fresh = matrix::solve(*axially_rigid(ref_model), ref_kind);
        }
        ref = &fresh;
    }
    if (!ref->ok) return false;

    static constexpr std::array<std::string_view, 6> MIXED_KEYS{"N_i", "N_j", "M_i",
                                                                "M_j", "V_i", "V_j"};
    static constexpr std::array<std::string_view, 1> TRUSS_KEYS{"N_j"};
    static constexpr std::array<std::string_view, 4> FRAME_KEYS{"M_i", "M_j", "V_i", "V_j"};
    std::vector<std::string_view> keys;
    if (mixed) {
        keys.assign(MIXED_KEYS.begin(), MIXED_KEYS.end());
    } else if (is_truss(ref_kind)) {
        keys.assign(TRUSS_KEYS.begin(), TRUSS_KEYS.end());
    } else {
        keys.assign(FRAME_KEYS.begin(), FRAME_KEYS.end());
    }

    std::vector<double> diffs;
    std::vector<double> sizes;
    for (const ReactionEntry& r : ref->reactions) {
        diffs.push_back(std::abs(r.value - result.reaction(r.node, r.component)));
        sizes.push_back(std::abs(r.value));
    }
    for (const auto& [member_id, ef] : result.end_forces) {
        if (!ref->end_forces.contains(member_id)) continue;
        const EndForces& rf = ref->end_forces.at(member_id);
        for (std::string_view key : keys) {
            diffs.push_back(std::abs(ef.at(key) - rf.at(key)));
            sizes.push_back(std::abs(rf.at(key)));
        }
    }
    double scale = 1.0;
    for (double s : sizes) scale = std::max(scale, s);
    double mx = 0.0;
    for (double d : diffs) mx = std::max(mx, d);
    const bool passed = mx <= CROSSCHECK_TOL * scale;
    result.crosscheck = result::Crosscheck{passed, mx, static_cast<int>(diffs.size()), scale};
    if (passed) return false;

    result.checks["crosscheck_failed"] = true;
    _log_crosscheck_failure(result, mx, scale);
    if (mx > CROSSCHECK_REJECT * scale) {
        result.ok = false;
        result.message = _crosscheck_message(result.primary_method);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Shared finishing

namespace {

// A reaction no larger than the rounding of the actions that meet at its own
// support is rounding left by the solution (0.4 kN beside loads of
// 1e15 kN/m): it is made an exact zero.  A force is judged against the
// forces there (the joint's loads, the support's other force components and
// the end forces of the members framing into the joint), a couple against
// the moments there (the joint's couple, those members' end moments, and
// the joint's force scale times the longest of them).  Loads elsewhere in
// the model say nothing about the rounding at one support, however many.
void zero_rounding_reactions(const StructuralModel& model, AnalysisResult& result) {
    static_assert(solver::result::REACTION_ZERO_TOL == REL_TOL);
    // The least scale a support is judged against: 1 kN (1 kN·m), or the
    // size of the model's largest load when that is smaller, so that the
    // reactions of small loads (1e-5 kN) are never taken for rounding.
    double floor_force = 1.0;
    double floor_moment = 1.0;
    if (const std::optional<LoadSizes> sizes = load_sizes(model); sizes && sizes->largest > 0.0) {
        floor_force = std::min(1.0, sizes->largest);
        floor_moment = std::min(1.0, sizes->largest * std::max(1.0, sizes->ref_len));
    }
    struct Local {
        double force = 0.0;   // kN
        double moment = 0.0;  // kN·m
        double end_moment = 0.0;
        double length = 0.0;
    };
    std::unordered_map<int, Local> at;
    for (const ReactionEntry& r : result.reactions) {
        Local& l = at[r.node];
        l.force = std::max(l.force, floor_force);
        if (r.component != "Mz") l.force = std::max(l.force, std::abs(r.value));
    }
    if (at.empty()) return;
    for (const NodalLoad& p : model.nodal_loads()) {
        const auto it = at.find(p.node());
        if (it == at.end()) continue;
        it->second.force = std::max({it->second.force, std::abs(p.fx()), std::abs(p.fy())});
        it->second.end_moment = std::max(it->second.end_moment, std::abs(p.mz()));
    }
    for (const Member& m : model.members()) {
        const auto ii = at.find(m.i());
        const auto jj = at.find(m.j());
        if (ii == at.end() && jj == at.end()) continue;
        const auto ef = result.end_forces.find(m.id());
        double force = 0.0, moment = 0.0;
        if (ef != result.end_forces.end()) {
            const EndForces& e = ef->second;
            force = std::max({std::abs(e.N_i), std::abs(e.V_i), std::abs(e.N_j), std::abs(e.V_j)});
            moment = std::max(std::abs(e.M_i), std::abs(e.M_j));
        }
        const double length = model.geometry(m).L;
        for (const auto& it : {ii, jj}) {
            if (it == at.end()) continue;
            Local& l = it->second;
            l.force = std::max(l.force, force);
            l.end_moment = std::max(l.end_moment, moment);
            l.length = std::max(l.length, length);
        }
    }
    for (auto& [node, l] : at) l.moment = std::max({floor_moment, l.end_moment, l.force * l.length});
    for (ReactionEntry& r : result.reactions) {
        const Local& l = at.at(r.node);
        r.value = solver::result::zero_if_rounding(r.value, r.component == "Mz" ? l.moment : l.force);
    }
}

// A bar's force no larger than the rounding of the forces that meet at its
// ends is rounding left by the solution (1.129e-9 kN beside forces of tens
// to hundreds of kN in a long truss solved by stiffness): it is made an
// exact zero, a zero-force member.  The bar is judged against the forces at
// each of its two joints (the other bars' forces there, the joint's loads
// and its reactions) with the reactions' tolerance and least scale; forces
// elsewhere in the model say nothing about the rounding at one joint.
void zero_rounding_bar_forces(const StructuralModel& model, AnalysisResult& result) {
    double floor_force = 1.0;
    if (const std::optional<LoadSizes> sizes = load_sizes(model); sizes && sizes->largest > 0.0)
        floor_force = std::min(1.0, sizes->largest);
    // The two largest bar forces at each joint, so that a bar is judged
    // against the others there and never against itself.
    struct Local {
        double first = 0.0, second = 0.0;  // kN, bars
        double other = 0.0;                // kN, loads and reactions
        void add(double f) {
            if (f > first) second = first, first = f;
            else second = std::max(second, f);
        }
    };
    std::unordered_map<int, Local> at;
    for (const Member& m : model.members()) {
        const auto n = result.axial.find(m.id());
        if (n == result.axial.end()) continue;
        at[m.i()].add(std::abs(n->second));
        at[m.j()].add(std::abs(n->second));
    }
    for (const NodalLoad& p : model.nodal_loads())
        if (const auto it = at.find(p.node()); it != at.end())
            it->second.other = std::max({it->second.other, std::abs(p.fx()), std::abs(p.fy())});
    for (const ReactionEntry& r : result.reactions)
        if (const auto it = at.find(r.node); it != at.end() && r.component != "Mz")
            it->second.other = std::max(it->second.other, std::abs(r.value));
    for (const Member& m : model.members()) {
        const auto n = result.axial.find(m.id());
        if (n == result.axial.end() || n->second == 0.0) continue;
        const double own = std::abs(n->second);
        double scale = floor_force;
        for (const int joint : {m.i(), m.j()}) {
            const Local& l = at.at(joint);
            scale = std::max({scale, l.other, l.first == own ? l.second : l.first});
        }
        if (solver::result::zero_if_rounding(n->second, scale) != 0.0) continue;
        n->second = 0.0;
        if (const auto ef = result.end_forces.find(m.id()); ef != result.end_forces.end()) {
            ef->second.N_i = 0.0;
            ef->second.N_j = 0.0;
        }
    }
}

}  // namespace

void finish(const StructuralModel& model, const Classification& cls, AnalysisResult& result,
            const std::optional<std::string>& deflection, const AnalysisOptions& options) {
    // Kind, deformation model, axial stiffness, loads between truss joints.
    const std::string& stype = cls.structure_type();
    const bool truss = stype == "truss";
    const std::string kind = truss ? "truss" : "frame";
    const auto [dmodel, real] = deformation_model(model, stype);
    // Beams and frames are analysed with practically axially rigid members,
    // as the classical methods assume, unless the real axial stiffness is
    // asked for (or the method is the matrix stiffness method).
    const bool rigid = !(truss || options.include_axial_deformation ||
                         result.primary_method == "direct_stiffness");
    const bool mixed = truss && !model.member_loads().empty();
    core::cancel::check();

    // The displacement analysis.
    ModelPtr ref_model = dmodel;
    std::string ref_kind = kind;
    if (mixed) {
        ref_model = truss_member_loads::pin_jointed(*dmodel);
        ref_kind = "frame";
    }
    // It is solved only where its answers are read: for the joint
    // displacements of a method that gave none, and with loads between
    // truss joints for the end rotations and the cross-check of the
    // pin-jointed frame.  (The direct stiffness method, and every method
    // that gives its own displacements, need no second solution.)
    matrix::MatrixResult disp;  // ok false: not solved
    const bool solved = !result.displacements.has_value() || mixed;
    if (solved) {
        // A truss member of a statically determinate frame stretches: its
        // stretch is all its deformation, and the forces do not depend on
        // it.  (The classical methods take an indeterminate frame's truss
        // members as axially rigid, as they take every member.)
        //
        // The stiffness that stands in for a rigid member leaves it a
        // shortening of about N·L/EA, up to 10⁻⁵ of the translations where
        // the axial forces are large beside the bending: of a translation
        // that is 0 by the methods' assumption (a joint on a column from a
        // fixed base does not move up).  Solved again with that stiffness
        // doubled, u(2R) − (u(R) − u(2R)) is the rigid limit to about the
        // square of that, far below the rounding of the printed values.  The
        // two solutions share their loads, supports and stability test.
        if (rigid) {
            const bool bars_stretch = cls.degree() == 0;
            auto [first, stiffer] = matrix::solve_pair(*axially_rigid(*ref_model, bars_stretch),
                                                       *axially_rigid(*ref_model, bars_stretch, 2.0), ref_kind);
            // The forces, which the cross-check reads, are taken to the same
            // limit.
            disp = rigid_limit(std::move(first), stiffer);
        } else {
            disp = matrix::solve(*ref_model, ref_kind);
        }
    }
    // Displacements that cannot be computed accurately are no displacements
    // to show: the analysis is refused with the reason.
    if (solved && !disp.ok && disp.message == result::ILL_CONDITIONED) {
        result = AnalysisResult{false, disp.message, result.primary_method};
        return;
    }
    // Without loads between truss joints, that analysis is the cross-check's
    // reference itself where it was solved as the cross-check would solve it
    // (a truss as it is, a beam or frame with axially rigid members).
    const bool disp_is_reference = solved && !mixed && (truss || rigid);

    // Joint displacements where the method gave none.  (The cross-check
    // reads only the verdict, reactions and end forces of `disp`.)
    if (!result.displacements.has_value() && disp.ok) {
        result.displacements = std::move(disp.displacements);
        result.end_rotations = std::move(disp.end_rotations);
    } else if (mixed && disp.ok) {
        result.end_rotations = std::move(disp.end_rotations);
    }

    // Record keys.
    if (result.record.is_null()) result.record = result::empty_record();
    if (!result.record.contains("displacements_real")) {
        result.record["displacements_real"] = real;
    }
    if (result.primary_method == "direct_stiffness" && !truss) {
        if (!result.record.contains("notes")) result.record["notes"] = core::Value::List{};
        core::Value& notes = result.record["notes"];
        const core::Value note{std::string(AXIAL_NOTE)};
        bool present = false;
        for (const core::Value& n : notes.as_list()) {
            if (n == note) {
                present = true;
                break;
            }
        }
        if (!present) notes.push_back(note);
    }

    // A bar's force left by rounding is no force: the fields, the checks
    // and every figure read the zero-force member.
    if (truss && !mixed) zero_rounding_bar_forces(model, result);

    // Member fields.
    const bool have_disp = result.displacements.has_value() && !result.displacements->empty();
    const std::optional<deflection::RelativeRigidity> relative =
        real || truss ? std::nullopt : deflection::relative_rigidity(model);
    std::vector<const Member*> with_forces;
    with_forces.reserve(model.members().size());
    for (const Member& m : model.members()) {
        if (result.end_forces.contains(m.id())) with_forces.push_back(&m);
    }
    const auto fields_of = [&](const Member& m) {
        core::cancel::check();
        const EndForces& ef = result.end_forces.at(m.id());
        const loads::LocalLoads ll = loads::local_loads(model, m.id());
        const auto g = model.geometry(m);

        post::member_fields::FieldOptions fo;
        if (m.has_EI()) {
            fo.EI = *m.E() * *m.I();
        } else if (!truss) {
            fo.EI = deflection::rigidity(m, relative);
        }
        if (truss && !(mixed && !model.loads_on(m.id()).empty())) fo.EI.reset();
        if (m.has_EA()) fo.EA = *m.E() * *m.A();

        if (have_disp && result.displacements->contains(m.i())) {
            const result::JointDisplacement& d = result.displacements->at(m.i());
            fo.u_i = d.ux * g.c + d.uy * g.s;
            fo.v_i = -d.ux * g.s + d.uy * g.c;
            const result::MemberEnd end_i{m.id(), "i"};
            fo.theta_i =
                result.end_rotations.contains(end_i) ? result.end_rotations.at(end_i) : d.rz;
        }
        fo.member_id = m.id();
        return post::member_fields::build_fields(ll, ef.as_map(), fo);
    };
    // Equilibrium checks, beside the fields (they read neither the fields
    // nor anything the fields change).
    core::Value checks;
    std::exception_ptr checks_failure;
    const auto check_equilibrium = [&]() {
        try {
            checks = equilibrium_checks(model, result, kind);
        } catch (...) {
            checks_failure = std::current_exception();
        }
    };
    FieldsBuilt built = each_member_fields(with_forces, fields_of, check_equilibrium);
    for (std::size_t k = 0; k < built.fields.size(); ++k)
        result.fields.insert_or_assign(with_forces[k]->id(), std::move(*built.fields[k]));
    if (built.failure) std::rethrow_exception(built.failure);
    if (checks_failure) std::rethrow_exception(checks_failure);
    result.checks = std::move(checks);

    // The matrix cross-check; a withheld result ends the finishing.
    if (_crosscheck(result, mixed, disp, *ref_model, ref_kind, disp_is_reference)) return;
    zero_rounding_reactions(model, result);

    // The deflection method.
    if (deflection.has_value() && !deflection->empty()) {
        auto failure = [&](const std::exception& e) {
            result.deflection = deflection::Record::refusal(*deflection, e.what());
        };
        try {
            core::cancel::stage("Computing the deflections");
            result.deflection = deflection::compute(model, cls, result, *deflection, options);
        } catch (const core::ValueError& e) {
            failure(e);
        } catch (const core::ArithmeticError& e) {
            failure(e);
        }
    }

    // The chosen deflection code, also when none was chosen.
    result.deflection_method = deflection;
}

}  // namespace solver::methods::common
