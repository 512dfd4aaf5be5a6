#include "solver/deflection/methods.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "core/cancel.hpp"
#include "core/errors.hpp"
#include "core/linalg.hpp"
#include "core/numtext.hpp"
#include "post/member_fields.hpp"
#include "solver/loads.hpp"
#include "solver/methods/force_method.hpp"
#include "solver/statics.hpp"

namespace solver::deflection {

using engine::types::Classification;
using model::structure::Member;
using model::structure::MemberLoad;
using model::structure::NodalLoad;
using model::structure::StructuralModel;
using post::polynomial::Piecewise;
using post::polynomial::Poly;
using result::AnalysisResult;

namespace {

[[noreturn]] void refuse(std::string_view message) {
    throw core::DeflectionUnavailable(std::string(message));
}

// The one-piece polynomial `p` over the whole beam [0, L].
Piecewise over_beam(const BeamLine& line, const Poly& p) {
    return Piecewise({0.0, line.length}, {p});
}

bool every_member_has_EI(const StructuralModel& model) {
    return std::all_of(model.members().begin(), model.members().end(),
                       [](const Member& m) { return m.has_EI(); });
}

bool no_member_has_EI(const StructuralModel& model) {
    return std::none_of(model.members().begin(), model.members().end(),
                        [](const Member& m) { return m.has_EI(); });
}

// The beam coordinate of the deflection the options ask for, nullopt when
// they ask for none.  A joint's vertical displacement is asked at its place
// on a level beam; a point off the beam, a joint not on it or a displacement
// along the beam is refused.
std::optional<double> asked_x(const BeamLine& line, const methods::AnalysisOptions& options) {
    if (!options.deflection_target.has_value()) return std::nullopt;
    const methods::DeflectionTarget& t = *options.deflection_target;
    if (t.kind == "node") {
        if (!line.X.contains(t.node)) refuse(TARGET_OFF_BEAM);
        if (t.component != "y" || std::abs(line.s) > 1e-9) refuse(TARGET_ALONG_BEAM);
        return line.X.at(t.node);
    }
    if (t.kind != "beam") refuse(TARGET_OFF_BEAM);
    const double tol = 1e-9 * std::max(1.0, line.length);
    if (!std::isfinite(t.x) || t.x < -tol || t.x > line.length + tol) refuse(TARGET_OFF_BEAM);
    return std::clamp(t.x, 0.0, line.length);
}

}  // namespace

// ---------------------------------------------------------------------------
// Elastic curve of a beam line

Curve solve_curve(const BeamLine& line) {
    const Piecewise theta0 = line.curv.cumulative(0.0);
    const Piecewise v0 = theta0.cumulative(0.0);
    std::vector<double> xh;
    for (int h : line.hinges) xh.push_back(line.X.at(h));
    const std::size_t unknowns = 2 + xh.size();

    // Condition rows [C1, C2, jump per hinge]: deflections first, then slopes.
    struct Row {
        std::vector<double> a;
        double rhs;
        Condition label;
    };
    std::vector<Row> rows;
    for (int n : line.vsup) {
        const double x = line.X.at(n);
        Row r{{x, 1.0}, -v0(x), {"v", n}};
        for (double h : xh) r.a.push_back(std::max(0.0, x - h));
        rows.push_back(std::move(r));
    }
    for (int n : line.fixed) {
        const double x = line.X.at(n);
        Row r{{1.0, 0.0}, -theta0(x), {"theta", n}};
        for (double h : xh) r.a.push_back(x > h ? 1.0 : 0.0);
        rows.push_back(std::move(r));
    }

    // Greedy choice of the rows that raise the rank.
    std::vector<const Row*> chosen;
    for (const Row& r : rows) {
        core::linalg::Matrix trial(static_cast<core::linalg::Index>(chosen.size() + 1),
                                   static_cast<core::linalg::Index>(unknowns));
        for (std::size_t i = 0; i <= chosen.size(); ++i) {
            const Row& src = i < chosen.size() ? *chosen[i] : r;
            for (std::size_t j = 0; j < unknowns; ++j) {
                trial(static_cast<core::linalg::Index>(i), static_cast<core::linalg::Index>(j)) =
                    src.a[j];
            }
        }
        if (core::linalg::matrix_rank(trial) > static_cast<core::linalg::Index>(chosen.size())) {
            chosen.push_back(&r);
        }
        if (chosen.size() == unknowns) break;
    }
    if (chosen.size() < unknowns) refuse(CURVE_NOT_FIXED);

    const auto n = static_cast<core::linalg::Index>(unknowns);
    core::linalg::Matrix A(n, n);
    core::linalg::Vector b(n);
    for (core::linalg::Index i = 0; i < n; ++i) {
        const Row& r = *chosen[static_cast<std::size_t>(i)];
        for (core::linalg::Index j = 0; j < n; ++j) A(i, j) = r.a[static_cast<std::size_t>(j)];
        b(i) = r.rhs;
    }
    const core::linalg::Vector sol = core::linalg::solve(A, b);

    Curve out;
    out.C1 = sol(0);
    out.C2 = sol(1);
    for (std::size_t k = 0; k < xh.size(); ++k) {
        out.hinge_jumps.insert_or_assign(line.hinges[k],
                                         sol(static_cast<core::linalg::Index>(2 + k)));
    }

    // The curves piece by piece; a hinge acts on the pieces whose midpoint
    // lies right of it.
    const std::vector<double>& br = line.curv.breaks();
    std::vector<Poly> tp;
    std::vector<Poly> vp;
    for (std::size_t k = 0; k + 1 < br.size(); ++k) {
        const double mid = (br[k] + br[k + 1]) / 2;
        Poly t = theta0.pieces()[k] + Poly::of(out.C1);
        Poly v = v0.pieces()[k] + Poly::of(out.C2, out.C1);
        for (std::size_t h = 0; h < xh.size(); ++h) {
            if (mid > xh[h]) {
                const double H = sol(static_cast<core::linalg::Index>(2 + h));
                t = t + Poly::of(H);
                v = v + Poly::of(-H * xh[h], H);
            }
        }
        tp.push_back(std::move(t));
        vp.push_back(std::move(v));
    }
    out.theta = Piecewise(br, tp);
    out.v = Piecewise(br, vp);

    for (const Row& r : rows) out.all_conditions.push_back(r.label);
    for (const Row* r : chosen) out.conditions_used.push_back(r->label);
    double residual = 0.0;
    for (int nv : line.vsup) residual = std::max(residual, std::abs(out.v(line.X.at(nv))));
    for (int nf : line.fixed) residual = std::max(residual, std::abs(out.theta(line.X.at(nf))));
    out.residual = residual;
    return out;
}

std::vector<ReportPoint> critical(const BeamLine& /*line*/, const Piecewise& v) {
    std::vector<ReportPoint> out;
    const std::vector<double>& br = v.breaks();
    for (std::size_t k = 0; k + 1 < br.size(); ++k) {
        const Poly& p = v.pieces()[k];
        for (double r : p.derivative().roots_in(br[k], br[k + 1])) out.push_back({r, p(r)});
    }
    for (double x : br) out.push_back({x, v(x)});
    return out;
}

std::pair<std::vector<ReportPoint>, ReportPoint> _summary_points(const BeamLine& line,
                                                                 const Curve& curve) {
    std::vector<ReportPoint> pts = critical(line, curve.v);
    ReportPoint best{0.0, 0.0};
    if (!pts.empty()) {
        best = pts.front();
        for (const ReportPoint& p : pts) {
            if (std::abs(p.v) > std::abs(best.v)) best = p;
        }
    }
    return {std::move(pts), best};
}

// ---------------------------------------------------------------------------
// Dispatch helpers

EiStatus _ei_status(const StructuralModel& model, std::string_view stype) {
    const bool truss = stype == "truss";
    std::vector<int> missing;
    bool any = false;
    for (const Member& m : model.members()) {
        const bool have = m.has_properties(truss);
        any = any || have;
        if (!have) missing.push_back(m.id());
    }
    if (missing.empty()) return {"real", {}};
    if (any) return {"missing", std::move(missing)};
    return {"symbolic", {}};
}

void _beam_only(const Classification& cls) {
    if (cls.structure_type() != "beam") refuse(BEAMS_ONLY);
}

// ---------------------------------------------------------------------------
// Double integration

Record double_integration(const StructuralModel& model, const Classification& cls,
                          const AnalysisResult& result,
                          const methods::AnalysisOptions& /*options*/) {
    _beam_only(cls);
    const auto line = std::make_shared<const BeamLine>(model, result);
    Curve curve = solve_curve(*line);
    auto [points, best] = _summary_points(*line, curve);
    std::vector<Term> terms;
    if (line->constant_EI) terms = macaulay_terms(model, *line, result);

    // The singularity form against the exact moment at 13 points.
    double check = 0.0;
    for (int k = 0; k <= 12; ++k) {
        const double x = k * line->length / 12;
        if (!terms.empty()) check = std::max(check, std::abs(eval_terms(terms, x) - line->M(x)));
    }
    const bool macaulay_ok = !terms.empty() && check <= 1e-06 * (1 + line->M.max_abs());

    Record rec;
    rec.method = "double_integration";
    rec.max = best;
    DoubleIntegration di;
    di.line = line;
    di.curve = std::move(curve);
    di.terms = std::move(terms);
    di.macaulay_ok = macaulay_ok;
    di.points = std::move(points);
    if (line->constant_EI) di.EI = line->EI(0.0);
    rec.payload = std::move(di);
    return rec;
}

// ---------------------------------------------------------------------------
// Moment-area and conjugate beam

Record moment_area(const StructuralModel& model, const Classification& cls,
                   const AnalysisResult& result, const methods::AnalysisOptions& options) {
    _beam_only(cls);
    const auto line = std::make_shared<const BeamLine>(model, result);
    if (!line->hinges.empty()) refuse(MOMENT_AREA_HINGES);
    const std::optional<double> asked = asked_x(*line, options);
    Curve curve = solve_curve(*line);
    auto [points, best] = _summary_points(*line, curve);
    const double x_T = asked.value_or(best.x);

    MomentArea ma;
    ma.asked = asked.has_value();
    if (!line->fixed.empty()) {
        ma.reference = line->fixed.front();
        ma.x_ref = line->X.at(line->fixed.front());
        ma.theta_ref = 0.0;
    } else {
        std::vector<double> s;
        for (int n : line->vsup) s.push_back(line->X.at(n));
        double x_A = s.front();
        for (double p : s) {
            if (p <= x_T + 1e-9) x_A = p;
        }
        std::optional<double> x_B;
        for (double p : s) {
            if (p > x_A + 1e-9) {
                x_B = p;
                break;
            }
        }
        if (!x_B) {
            x_A = s[s.size() - 2];
            x_B = s.back();
        }
        const double t_BA =
            (line->curv * over_beam(*line, Poly::of(*x_B, -1.0))).integrate(x_A, *x_B);
        ma.span = std::pair<double, double>{x_A, *x_B};
        ma.t_BA = t_BA;
        ma.theta_ref = -t_BA / (*x_B - x_A);
        ma.x_ref = x_A;
        ma.reference = line->node_at(x_A);
    }
    const double x_A = ma.x_ref;
    const double sigma = x_T >= x_A ? 1.0 : -1.0;
    const double lo = std::min(x_A, x_T);
    const double hi = std::max(x_A, x_T);
    ma.area_ref_to_target = sigma * line->curv.integrate(lo, hi);
    ma.t_target = sigma * (line->curv * over_beam(*line, Poly::of(x_T, -1.0))).integrate(lo, hi);
    ma.value_check = curve.v(x_T);
    ma.target_x = x_T;
    ma.line = line;
    ma.curve = std::move(curve);
    ma.points = std::move(points);

    Record rec;
    rec.method = "moment_area";
    rec.max = best;
    rec.value = ma.theta_ref * (x_T - x_A) + ma.t_target;
    rec.payload = std::move(ma);
    return rec;
}

Record conjugate_beam(const StructuralModel& model, const Classification& cls,
                      const AnalysisResult& result, const methods::AnalysisOptions& options) {
    _beam_only(cls);
    if (cls.degree() != 0) refuse(CONJUGATE_DETERMINATE);
    Record rec = moment_area(model, cls, result, options);
    rec.method = "conjugate_beam";
    MomentArea& ma = std::get<MomentArea>(rec.payload);
    const BeamLine& line = *ma.line;

    std::map<int, std::string> kind_at;  // a later support at a joint replaces
    for (const auto& sup : model.supports()) kind_at[sup.node()] = sup.kind();
    core::OrderedMap<int, std::string> conj;
    for (int n : line.order) {
        const auto found = kind_at.find(n);
        const bool end = n == line.order.front() || n == line.order.back();
        if (found != kind_at.end() && found->second == "fixed") {
            conj.insert_or_assign(n, "free");
        } else if (found == kind_at.end()) {
            if (end) conj.insert_or_assign(n, "fixed");
        } else if (found->second == "pin") {
            conj.insert_or_assign(n, end ? "pin" : "internal hinge");
        } else {
            conj.insert_or_assign(n, end ? "roller" : "internal hinge");
        }
    }
    ma.conjugate_supports = std::move(conj);
    return rec;
}

// ---------------------------------------------------------------------------
// Deflection target and unit load

methods::DeflectionTarget _target(const StructuralModel& model, const Classification& cls,
                                  const AnalysisResult& result,
                                  const methods::AnalysisOptions& options) {
    if (options.deflection_target.has_value()) return *options.deflection_target;
    if (cls.structure_type() == "beam") {
        const BeamLine line(model, result);
        if (every_member_has_EI(model) || no_member_has_EI(model)) {
            const Curve curve = solve_curve(line);
            const std::vector<ReportPoint> pts = critical(line, curve.v);
            ReportPoint best = pts.front();
            for (const ReportPoint& p : pts) {
                if (std::abs(p.v) > std::abs(best.v)) best = p;
            }
            return methods::DeflectionTarget::beam(best.x);
        }
        return methods::DeflectionTarget::beam(line.length / 2.0);
    }
    std::optional<methods::DeflectionTarget> kept;
    double size = 0.0;
    if (result.displacements.has_value()) {
        for (const auto& [node, d] : *result.displacements) {
            for (const auto& [comp, value] :
                 {std::pair<const char*, double>{"x", d.ux}, {"y", d.uy}}) {
                if (!kept || std::abs(value) > size) {
                    kept = methods::DeflectionTarget::at_node(node, comp);
                    size = std::abs(value);
                }
            }
        }
    }
    if (kept) return *kept;
    const std::vector<int>& used = model.used_node_ids();
    if (used.empty()) refuse(NO_JOINT);
    return methods::DeflectionTarget::at_node(used.back(), "y");
}

Record unit_load(const StructuralModel& model, const Classification& cls,
                 const AnalysisResult& result, const methods::AnalysisOptions& options) {
    const std::string& stype = cls.structure_type();
    const std::string kind = stype == "truss" ? "truss" : "frame";
    const methods::DeflectionTarget target = _target(model, cls, result, options);

    // The primary structure: the force method's released structure when
    // the model is indeterminate.
    std::vector<methods::Redundant> reds;
    model::structure::ModelPtr released;
    if (cls.degree() > 0) {
        reds = methods::force_method::choose_redundants(model, stype, cls.degree());
        released = methods::force_method::apply_releases(model, reds);
    }
    const StructuralModel& primary = released ? *released : model;
    model::structure::ModelChanges strip;
    strip.nodal_loads = std::vector<NodalLoad>{};
    strip.member_loads = std::vector<MemberLoad>{};
    const model::structure::ModelPtr base = primary.replace(strip);

    // The unit load, id −1.
    std::pair<double, double> direction{0.0, 1.0};
    model::structure::ModelChanges unit;
    if (target.kind == "beam") {
        const BeamLine line(model, result);
        direction = {-line.s, line.c};
        const double x = target.x;
        if (const std::optional<int> node = line.node_at(x)) {
            unit.nodal_loads =
                std::vector<NodalLoad>{NodalLoad(-1, *node, direction.first, direction.second)};
        } else {
            std::optional<int> loaded;
            double a = 0.0;
            for (const auto& [id, span] : line.member_span) {
                if (span.lo - 1e-9 <= x && x <= span.hi + 1e-9) {
                    loaded = id;
                    a = span.flip ? span.hi - x : x - span.lo;
                    break;
                }
            }
            if (!loaded) refuse(TARGET_OFF_BEAM);
            const bool kept = std::any_of(primary.members().begin(), primary.members().end(),
                                          [&](const Member& m) { return m.id() == *loaded; });
            if (!kept) refuse(RELEASED_MEMBER);
            unit.member_loads = std::vector<MemberLoad>{MemberLoad(
                -1, *loaded, "point", a, std::nullopt, direction.first, direction.second, 1.0)};
        }
    } else {
        direction = target.component == "x" ? std::pair<double, double>{1.0, 0.0}
                                            : std::pair<double, double>{0.0, 1.0};
        // The load points the way the joint moves, as the analysis found it,
        // so that the displacement found is positive in the load's sense.
        if (result.displacements.has_value()) {
            if (result.displacements->contains(target.node)) {
                const auto& d = result.displacements->at(target.node);
                const double moved = target.component == "x" ? d.ux : d.uy;
                if (moved < 0.0) direction = {-direction.first, -direction.second};
            }
        }
        unit.nodal_loads =
            std::vector<NodalLoad>{NodalLoad(-1, target.node, direction.first, direction.second)};
    }
    const model::structure::ModelPtr unit_model = base->replace(unit);
    const statics::DeterminateResult sol = statics::solve_determinate(*unit_model, kind);

    core::Value::List rows;
    double total = 0.0;
    const std::optional<RelativeRigidity> relative = relative_rigidity(model);
    // A bar's share: N n L / EA (N n L over EA when symbolic), its row
    // marked "bar" in a frame, whose other members bend and do not stretch.
    const auto bar_row = [&](const Member& m) {
        const double n = sol.axial.get(m.id(), 0.0);
        double N = result.axial.get(m.id(), 0.0);
        const double L = model.geometry(m).L;
        if (!model.loads_on(m.id()).empty() && result.fields.contains(m.id()) && L > 0.0) {
            N = result.fields.at(m.id()).N.integrate(0.0, L) / L;
        }
        const double EA = m.has_EA() ? *m.E() * *m.A() : 1.0;
        const double value = N * n * L / EA;
        total += value;
        core::Value::Map row;
        row.insert_or_assign("member", core::Value(m.id()));
        row.insert_or_assign("N", core::Value(N));
        row.insert_or_assign("n", core::Value(n));
        row.insert_or_assign("L", core::Value(L));
        row.insert_or_assign("EA", core::Value(EA));
        row.insert_or_assign("value", core::Value(value));
        if (kind != "truss") row.insert_or_assign("bar", core::Value(true));
        rows.emplace_back(std::move(row));
    };
    if (kind == "truss") {
        for (const Member& m : model.members()) bar_row(m);
    } else {
        for (const Member& m : model.members()) {
            core::cancel::check();
            // A truss member of a statically determinate frame stretches;
            // an indeterminate frame's are taken as axially rigid, as the
            // classical methods take them.
            if (m.axial_only() && cls.degree() == 0) {
                bar_row(m);
                continue;
            }
            if (!sol.end_forces.contains(m.id())) continue;
            const result::EndForces& ef = sol.end_forces.at(m.id());
            const solver::loads::LocalLoads ll = solver::loads::local_loads(*unit_model, m.id());
            const Piecewise mfield =
                post::member_fields::transverse_fields(ll, ef.V_i, ef.M_i).second;
            if (!result.fields.contains(m.id())) {
                throw core::DeflectionUnavailable(
                    "The analysis has no bending moment for every member, so the unit-load "
                    "deflection cannot be formed.");
            }
            const double EI = rigidity(m, relative);
            const double integral = (result.fields.at(m.id()).M * mfield).integrate();
            const double value = integral / EI;
            total += value;
            core::Value::Map row;
            row.insert_or_assign("member", core::Value(m.id()));
            row.insert_or_assign("integral", core::Value(integral));
            row.insert_or_assign("EI", core::Value(EI));
            row.insert_or_assign("value", core::Value(value));
            row.insert_or_assign("m", methods::force_method::piecewise_value(mfield));
            rows.emplace_back(std::move(row));
        }
    }

    UnitLoad ul;
    ul.target = Target{target.kind, target.x, target.node, target.component};
    ul.direction = direction;
    ul.rows = core::Value(std::move(rows));
    core::Value::List red_list;
    for (const methods::Redundant& r : reds) red_list.push_back(methods::force_method::to_value(r));
    ul.redundants = core::Value(std::move(red_list));
    ul.unit_solution = methods::force_method::statics_value(sol);

    Record rec;
    rec.method = "unit_load";
    rec.value = total;
    rec.payload = std::move(ul);
    return rec;
}

// ---------------------------------------------------------------------------
// Deflections from the joint displacements

std::optional<Peak> _max_in_members(const StructuralModel& model, const AnalysisResult& result,
                                    const result::Displacements& disp) {
    std::optional<Peak> best;
    const result::JointDisplacement zero{};
    for (const Member& m : model.members()) {
        if (!result.fields.contains(m.id())) continue;
        const post::member_fields::MemberFields& f = result.fields.at(m.id());
        if (!f.v.has_value()) continue;
        const auto geo = model.geometry(m);
        const double L = geo.L;
        if (L <= 0.0) continue;
        const result::JointDisplacement ui = disp.get(m.i(), zero);
        const result::JointDisplacement uj = disp.get(m.j(), zero);
        const double ai = ui.ux * geo.c + ui.uy * geo.s;
        const double aj = uj.ux * geo.c + uj.uy * geo.s;
        const Poly u_poly = Poly::of(ai, (aj - ai) / L);
        const Piecewise& v = *f.v;
        const Piecewise u(v.breaks(), std::vector<Poly>(v.pieces().size(), u_poly));
        const Piecewise mag2 = u * u + v * v;
        const auto [x, peak] = mag2.max();
        const double val = std::max(peak, 0.0);
        if (best && !(val > best->magnitude * best->magnitude)) continue;
        const double ua = u_poly(x);
        const double va = v(x);
        Peak p;
        p.member = m.id();
        p.x = x;
        if (x <= 1e-9 * L) {
            p.node = m.i();
        } else if (x >= 0.999999999 * L) {
            p.node = m.j();
        }
        p.ux = ua * geo.c - va * geo.s;
        p.uy = ua * geo.s + va * geo.c;
        p.rz = f.theta.has_value() ? (*f.theta)(x) : 0.0;
        p.magnitude = std::pow(val, 0.5);
        best = p;
    }
    return best;
}

Record from_displacement_method(const StructuralModel& model, const Classification& /*cls*/,
                                const AnalysisResult& result,
                                const methods::AnalysisOptions& /*options*/) {
    const result::Displacements disp = result.displacements.value_or(result::Displacements{});
    core::OrderedMap<int, double> rot;
    if (const core::Value* r = result.record.is_map() ? result.record.find("rotations") : nullptr;
        r != nullptr && r->is_map()) {
        for (const auto& [key, value] : r->as_map()) {
            const std::optional<std::int64_t> id = core::num::parse_integer(key);
            if (id) rot.insert_or_assign(static_cast<int>(*id), value.as_number());
        }
    }

    FromDisplacement fd;
    const result::JointDisplacement zero{};
    for (int n : model.used_node_ids()) {
        const result::JointDisplacement d = disp.get(n, zero);
        fd.rows.push_back({n, d.ux, d.uy, rot.contains(n) ? rot.at(n) : d.rz});
    }
    double best_len = 0.0;
    for (const JointRow& row : fd.rows) {
        const double len = std::hypot(row.ux, row.uy);
        if (!fd.max_joint || len > best_len) {
            fd.max_joint = row;
            best_len = len;
        }
    }
    std::optional<Peak> peak = _max_in_members(model, result, disp);
    if (fd.max_joint) {
        Peak joint;
        joint.node = fd.max_joint->node;
        joint.ux = fd.max_joint->ux;
        joint.uy = fd.max_joint->uy;
        joint.rz = fd.max_joint->rz;
        joint.magnitude = best_len;
        if (!peak || joint.magnitude >= peak->magnitude) peak = joint;
    }
    fd.peak = peak;
    const core::Value* real =
        result.record.is_map() ? result.record.find("displacements_real") : nullptr;
    fd.real = real == nullptr || !real->is_bool() || real->as_bool();

    Record rec;
    rec.method = "from_displacement_method";
    rec.payload = std::move(fd);
    return rec;
}

}  // namespace solver::deflection
