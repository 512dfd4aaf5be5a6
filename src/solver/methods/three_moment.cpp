#include "solver/methods/three_moment.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>

#include "core/errors.hpp"
#include "core/linalg.hpp"
#include "core/numtext.hpp"
#include "engine/analysis_checks.hpp"
#include "solver/deflection/beam_line.hpp"
#include "solver/loads.hpp"
#include "solver/methods/force_method.hpp"
#include "solver/statics.hpp"

namespace solver::methods::three_moment {

using model::structure::Member;
using model::structure::MemberLoad;
using model::structure::NodalLoad;
using model::structure::Node;
using post::polynomial::Poly;
using AxisMap = core::OrderedMap<int, double>;

namespace {

constexpr double ZERO = 1e-12;
constexpr double TOL = 1e-9;

double divide(double num, double den) {
    if (den == 0.0) throw core::ZeroDivisionError("float division by zero");
    return num / den;
}

std::string id_key(int id) { return core::num::integer(id); }

int id_from_key(const std::string& key) {
    const auto v = core::num::parse_integer(key);
    if (!v.has_value()) throw core::ValueError("not a joint or member id: '" + key + "'");
    return static_cast<int>(*v);
}

core::Value ints(const std::vector<int>& v) {
    core::Value::List out;
    for (const int x : v) out.emplace_back(x);
    return core::Value(std::move(out));
}

std::vector<int> ints_from(const core::Value& v) {
    std::vector<int> out;
    for (const core::Value& x : v.as_list()) out.push_back(static_cast<int>(x.as_int()));
    return out;
}

core::Value keys_value(const std::vector<MomentKey>& keys) {
    core::Value::List out;
    for (const MomentKey& k : keys) out.emplace_back(key_text(k));
    return core::Value(std::move(out));
}

std::vector<MomentKey> keys_from(const core::Value& v) {
    std::vector<MomentKey> out;
    for (const core::Value& x : v.as_list()) out.push_back(key_from_text(x.as_text()));
    return out;
}

core::Value id_map_value(const core::OrderedMap<int, double>& m) {
    core::Value::Map out;
    for (const auto& [id, v] : m) out.insert_or_assign(id_key(id), core::Value(v));
    return core::Value(std::move(out));
}

core::OrderedMap<int, double> id_map_from(const core::Value& v) {
    core::OrderedMap<int, double> out;
    for (const auto& [k, x] : v.as_map()) out.insert_or_assign(id_from_key(k), x.as_number());
    return out;
}

using KeyMap = core::OrderedMap<MomentKey, double, MomentKeyHash>;

core::Value key_map_value(const KeyMap& m) {
    core::Value::Map out;
    for (const auto& [k, v] : m) out.insert_or_assign(key_text(k), core::Value(v));
    return core::Value(std::move(out));
}

KeyMap key_map_from(const core::Value& v) {
    KeyMap out;
    for (const auto& [k, x] : v.as_map()) out.insert_or_assign(key_from_text(k), x.as_number());
    return out;
}

// A moment on one side of a support as a linear form in the unknowns.
struct LinearForm {
    core::OrderedMap<int, double> coef{};
    double constant = 0.0;
};

}  // namespace

std::string key_text(const MomentKey& key) { return id_key(key.first) + ":" + key.second; }

MomentKey key_from_text(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) throw core::ValueError("not a moment key: '" + text + "'");
    return {id_from_key(text.substr(0, colon)), text.substr(colon + 1)};
}

// ---------------------------------------------------------------------------
// Record

core::Value ThreeMomentRecord::to_value() const {
    core::Value::List span_list;
    for (const SpanRecord& sp : spans) {
        core::Value::Map e;
        e.insert_or_assign("left", core::Value(sp.left));
        e.insert_or_assign("right", core::Value(sp.right));
        e.insert_or_assign("L", core::Value(sp.L));
        e.insert_or_assign("EI", core::Value(sp.EI));
        e.insert_or_assign("Ms", force_method::piecewise_value(sp.Ms));
        e.insert_or_assign("Ax_left", core::Value(sp.Ax_left));
        e.insert_or_assign("Ax_right", core::Value(sp.Ax_right));
        span_list.emplace_back(std::move(e));
    }
    core::Value::List over;
    for (const OverhangRecord& o : overhangs) {
        core::Value::Map e;
        e.insert_or_assign("support", core::Value(o.support));
        e.insert_or_assign("tip", core::Value(o.tip));
        e.insert_or_assign("side", core::Value(o.side));
        e.insert_or_assign("M", core::Value(o.M));
        over.emplace_back(std::move(e));
    }
    core::Value::List eqs;
    for (const EquationRecord& q : equations) {
        core::Value::List terms;
        for (const auto& [k, coef] : q.terms) {
            terms.emplace_back(core::Value::List{core::Value(key_text(k)), core::Value(coef)});
        }
        core::Value::Map e;
        e.insert_or_assign("support", core::Value(q.support));
        e.insert_or_assign("kind", core::Value(q.kind));
        e.insert_or_assign("terms", core::Value(std::move(terms)));
        e.insert_or_assign("rhs", core::Value(q.rhs));
        eqs.emplace_back(std::move(e));
    }
    core::Value::List rows;
    for (const auto& row : A) rows.push_back(force_method::numbers_value(row));

    core::Value::Map out;
    out.insert_or_assign("method", core::Value(METHOD_CODE));
    out.insert_or_assign("spans", core::Value(std::move(span_list)));
    out.insert_or_assign("supports", ints(supports));
    out.insert_or_assign("overhangs", core::Value(std::move(over)));
    out.insert_or_assign("fixed", ints(fixed));
    out.insert_or_assign("couples", id_map_value(couples));
    out.insert_or_assign("unknowns", keys_value(unknowns));
    out.insert_or_assign("equations", core::Value(std::move(eqs)));
    out.insert_or_assign("A", core::Value(std::move(rows)));
    out.insert_or_assign("b", force_method::numbers_value(b));
    out.insert_or_assign("sides", key_map_value(sides));
    out.insert_or_assign("known", keys_value(known));
    out.insert_or_assign("split", ints(split));
    out.insert_or_assign("support_moments", id_map_value(support_moments));
    out.insert_or_assign("end_moments", key_map_value(end_moments));
    out.insert_or_assign("X", id_map_value(X));
    return core::Value(std::move(out));
}

ThreeMomentRecord ThreeMomentRecord::from_value(const core::Value& record) {
    if (record.get("method").as_text() != METHOD_CODE) {
        throw core::ValueError("not a three-moment record");
    }
    ThreeMomentRecord out;
    for (const core::Value& e : record.get("spans").as_list()) {
        out.spans.push_back({static_cast<int>(e.get("left").as_int()),
                             static_cast<int>(e.get("right").as_int()), e.get("L").as_number(),
                             e.get("EI").as_number(), force_method::piecewise_from_value(e.get("Ms")),
                             e.get("Ax_left").as_number(), e.get("Ax_right").as_number()});
    }
    out.supports = ints_from(record.get("supports"));
    for (const core::Value& e : record.get("overhangs").as_list()) {
        out.overhangs.push_back({static_cast<int>(e.get("support").as_int()),
                                 static_cast<int>(e.get("tip").as_int()), e.get("side").as_text(),
                                 e.get("M").as_number()});
    }
    out.fixed = ints_from(record.get("fixed"));
    out.couples = id_map_from(record.get("couples"));
    out.unknowns = keys_from(record.get("unknowns"));
    for (const core::Value& e : record.get("equations").as_list()) {
        EquationRecord q;
        q.support = static_cast<int>(e.get("support").as_int());
        q.kind = e.get("kind").as_text();
        for (const core::Value& t : e.get("terms").as_list()) {
            q.terms.emplace_back(key_from_text(t.at(0).as_text()), t.at(1).as_number());
        }
        q.rhs = e.get("rhs").as_number();
        out.equations.push_back(std::move(q));
    }
    for (const core::Value& row : record.get("A").as_list()) {
        out.A.push_back(force_method::numbers_from_value(row));
    }
    out.b = force_method::numbers_from_value(record.get("b"));
    out.sides = key_map_from(record.get("sides"));
    out.known = keys_from(record.get("known"));
    out.split = ints_from(record.get("split"));
    out.support_moments = id_map_from(record.get("support_moments"));
    out.end_moments = key_map_from(record.get("end_moments"));
    out.X = id_map_from(record.get("X"));
    return out;
}

// ---------------------------------------------------------------------------
// Span model, span rigidity, overhangs

Axis beam_axis_of(const StructuralModel& model) {
    const std::vector<int> order = engine::analysis_checks::beam_axis(model);
    if (model.members().empty() || order.empty()) {
        throw core::IndexError("a beam without members has no axis");
    }
    const auto g = model.geometry(model.members().front());
    const Node& first = model.node(order.front());
    return Axis{first.x(), first.y(), g.c, g.s};
}

std::pair<ModelPtr, std::vector<MemberLoad>> span_model(const StructuralModel& model, double x0,
                                                         double x1, const Axis& axis) {
    auto ax = [&](int nid) {
        const Node& n = model.node(nid);
        return (n.x() - axis.ox) * axis.c + (n.y() - axis.oy) * axis.s;
    };
    const double L = x1 - x0;
    std::vector<MemberLoad> loads;
    int lid = 1;

    for (const Member& m : model.members()) {
        const double p = ax(m.i());
        const double q = ax(m.j());
        const double lo = std::min(p, q);
        const double hi = std::max(p, q);
        if (hi <= x0 + TOL || lo >= x1 - TOL) continue;
        const bool flip = p > q;
        const double Lm = hi - lo;
        auto pos = [&](double t) { return lo + (flip ? Lm - t : t) - x0; };
        for (const MemberLoad& ld : model.loads_on(m.id())) {
            if (ld.kind() == "point" || ld.kind() == "moment") {
                loads.emplace_back(lid, 1, ld.kind(), pos(ld.a()), std::nullopt, ld.dx(), ld.dy(),
                                   ld.p());
            } else {
                double aa = pos(ld.a());
                double bb = pos(ld.b().value_or(ld.a()));
                double w1 = ld.w1();
                double w2 = ld.w2();
                if (aa > bb) {
                    std::swap(aa, bb);
                    if (ld.kind() != "parabolic") std::swap(w1, w2);
                }
                loads.emplace_back(lid, 1, ld.kind(), aa, bb, ld.dx(), ld.dy(), 0.0, w1, w2);
            }
            ++lid;
        }
    }

    for (const NodalLoad& ld : model.nodal_loads()) {
        const double t = ax(ld.node()) - x0;
        if (!(TOL < t && t < L - TOL)) continue;
        const double mag = std::pow(ld.fx() * ld.fx() + ld.fy() * ld.fy(), 0.5);
        if (mag > 0.0) {
            loads.emplace_back(lid, 1, "point", t, std::nullopt, ld.fx() / mag, ld.fy() / mag, mag);
            ++lid;
        }
        if (std::abs(ld.mz()) > 0.0) {
            loads.emplace_back(lid, 1, "moment", t, std::nullopt, 0.0, -1.0, ld.mz());
            ++lid;
        }
    }

    auto sm = model::structure::make_model(
        std::vector<Node>{Node(1, axis.ox + axis.c * x0, axis.oy + axis.s * x0),
                          Node(2, axis.ox + axis.c * x1, axis.oy + axis.s * x1)},
        std::vector<Member>{Member(1, 1, 2)}, std::vector<model::structure::Support>{},
        std::vector<NodalLoad>{}, loads);
    return {std::move(sm), std::move(loads)};
}

namespace detail {

double EI_between(const StructuralModel& model, const AxisMap& X, int a, int b) {
    std::set<double> values;
    const std::optional<deflection::RelativeRigidity> relative = deflection::relative_rigidity(model);
    for (const Member& m : model.members()) {
        const double lo = std::min(X.at(m.i()), X.at(m.j()));
        const double hi = std::max(X.at(m.i()), X.at(m.j()));
        if (lo >= X.at(a) - TOL && hi <= X.at(b) + TOL) {
            values.insert(core::num::round_to(deflection::rigidity(m, relative), 6));
        }
    }
    if (values.size() != 1) throw core::ValueError(std::string(SPAN_EI_VARIES));
    return *values.begin();
}

double overhang_moment(const StructuralModel& model, const Axis& axis, const AxisMap& X,
                       int support, int tip, std::string_view side) {
    const bool left = side == "left";
    const double lo = left ? X.at(tip) : X.at(support);
    const double hi = left ? X.at(support) : X.at(tip);
    const ModelPtr sm = span_model(model, lo, hi, axis).first;
    const auto ll = loads::local_loads(*sm, 1);
    const double Lc = hi - lo;

    double T = 0.0;
    double C_tip = 0.0;
    for (const NodalLoad& ld : model.nodal_loads_at(tip)) {
        T += -ld.fx() * axis.s + ld.fy() * axis.c;
        C_tip += ld.mz();
    }

    const auto& breaks = ll.qy.breaks();
    const auto& pieces = ll.qy.pieces();
    const Poly arm = left ? Poly::of(Lc, -1.0) : Poly::of(0.0, 1.0);
    double M = 0.0;
    for (const auto& pt : ll.points) M += pt.py * (left ? Lc - pt.x : pt.x);
    for (const auto& c : ll.couples) M += left ? -c.C : c.C;
    for (std::size_t k = 0; k + 1 < breaks.size() && k < pieces.size(); ++k) {
        const Poly P = (pieces[k] * arm).integral();
        M += P(breaks[k + 1]) - P(breaks[k]);
    }
    return left ? M + T * Lc - C_tip : M + T * Lc + C_tip;
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Analysis

result::AnalysisResult solve(const StructuralModel& model, const engine::types::Classification& cls,
                             const AnalysisOptions& /*options*/) {
    if (cls.structure_type() != "beam" || cls.characteristics().contains("internal_hinge")) {
        return result::AnalysisResult{false, std::string(NOT_A_CONTINUOUS_BEAM)};
    }

    // Axis and axis coordinates.
    const std::vector<int> order = engine::analysis_checks::beam_axis(model);
    const Axis axis = beam_axis_of(model);
    ThreeMomentRecord rec;
    for (const int n : order) {
        const Node& node = model.node(n);
        rec.X.insert_or_assign(n, (node.x() - axis.ox) * axis.c + (node.y() - axis.oy) * axis.s);
    }
    const AxisMap& X = rec.X;

    // Vertical supports from left to right.
    const std::vector<int> vsup = engine::analysis_checks::vertical_supports(model);
    const std::unordered_set<int> vset(vsup.begin(), vsup.end());
    for (const int n : order) {
        if (vset.contains(n)) rec.supports.push_back(n);
    }
    const std::vector<int>& vs = rec.supports;
    if (vs.size() < 2) return result::AnalysisResult{false, std::string(NEEDS_TWO_SUPPORTS)};
    const std::size_t last = vs.size() - 1;

    // Spans.
    for (std::size_t p = 0; p < last; ++p) {
        const int a = vs[p];
        const int b = vs[p + 1];
        const ModelPtr sm = span_model(model, X.at(a), X.at(b), axis).first;
        SpanRecord sp;
        sp.left = a;
        sp.right = b;
        sp.Ms = loads::simple_span_moment(loads::local_loads(*sm, 1));
        sp.L = X.at(b) - X.at(a);
        sp.Ax_left = (sp.Ms * Piecewise({0.0, sp.L}, {Poly::of(0.0, 1.0)})).integrate();
        sp.Ax_right = (sp.Ms * Piecewise({0.0, sp.L}, {Poly::of(sp.L, -1.0)})).integrate();
        sp.EI = detail::EI_between(model, X, a, b);
        rec.spans.push_back(std::move(sp));
    }

    // Fixed supports and joint couples.
    std::set<int> fixed;
    for (const int n : vs) {
        const auto sup = model.support_at(n);
        if (sup.has_value()) {
            const auto comps = sup->components();
            if (std::find(comps.begin(), comps.end(), "Mz") != comps.end()) fixed.insert(n);
        }
        double C = 0.0;
        for (const NodalLoad& ld : model.nodal_loads_at(n)) C += ld.mz();
        if (std::abs(C) > ZERO) rec.couples.insert_or_assign(n, C);
    }
    rec.fixed.assign(fixed.begin(), fixed.end());

    // Overhangs beyond the end supports.
    KeyMap outer;
    outer.insert_or_assign(MomentKey{vs.front(), "L"}, 0.0);
    outer.insert_or_assign(MomentKey{vs.back(), "R"}, 0.0);
    const std::array<std::tuple<int, int, std::string>, 2> ends{
        {{vs.front(), order.front(), "left"}, {vs.back(), order.back(), "right"}}};
    for (const auto& [support, tip, side] : ends) {
        if (tip == support) continue;
        const double M = detail::overhang_moment(model, axis, X, support, tip, side);
        outer.insert_or_assign(MomentKey{support, side == "left" ? "L" : "R"}, M);
        rec.overhangs.push_back({support, tip, side, M});
    }

    // Moment forms.
    core::OrderedMap<MomentKey, LinearForm, MomentKeyHash> form;
    auto unknown = [&](const MomentKey& key) {
        const int index = static_cast<int>(rec.unknowns.size());
        rec.unknowns.push_back(key);
        LinearForm lf;
        lf.coef.insert_or_assign(index, 1.0);
        form.insert_or_assign(key, lf);
        return index;
    };
    auto known = [&](const MomentKey& key, double value) {
        form.insert_or_assign(key, LinearForm{{}, value});
    };
    for (std::size_t p = 0; p <= last; ++p) {
        const int n = vs[p];
        const double C = rec.couples.get(n, 0.0);
        if (fixed.contains(n)) {
            for (const auto& [side, has_span] :
                 {std::pair<std::string, bool>{"L", p > 0}, {"R", p < last}}) {
                if (has_span) {
                    unknown({n, side});
                } else {
                    known({n, side}, outer.at({n, side}));
                }
            }
        } else if (p == 0) {
            known({n, "L"}, outer.at({n, "L"}));
            known({n, "R"}, outer.at({n, "L"}) - C);
        } else if (p == last) {
            known({n, "R"}, outer.at({n, "R"}));
            known({n, "L"}, outer.at({n, "R"}) + C);
        } else {
            const int k = unknown({n, "L"});
            LinearForm lf;
            lf.coef.insert_or_assign(k, 1.0);
            lf.constant = -C;
            form.insert_or_assign(MomentKey{n, "R"}, lf);
        }
    }

    // Equations, one per unknown.
    for (std::size_t p = 0; p <= last; ++p) {
        const int n = vs[p];
        const SpanRecord* left = p > 0 ? &rec.spans[p - 1] : nullptr;
        const SpanRecord* right = p < last ? &rec.spans[p] : nullptr;
        const bool is_fixed = fixed.contains(n);
        std::vector<std::pair<MomentKey, double>> terms;
        double rhs = 0.0;
        if (left != nullptr && (is_fixed || right != nullptr)) {
            const double f1 = divide(left->L, left->EI);
            terms.emplace_back(MomentKey{left->left, "R"}, f1);
            terms.emplace_back(MomentKey{n, "L"}, 2.0 * f1);
            rhs -= divide(6.0 * left->Ax_left, left->EI * left->L);
        }
        if (is_fixed && !terms.empty()) {
            rec.equations.push_back({n, "fixed_left", std::move(terms), rhs});
            terms = {};
            rhs = 0.0;
        }
        if (right != nullptr && (is_fixed || left != nullptr)) {
            const double f2 = divide(right->L, right->EI);
            terms.emplace_back(MomentKey{n, "R"}, 2.0 * f2);
            terms.emplace_back(MomentKey{right->right, "L"}, f2);
            rhs -= divide(6.0 * right->Ax_right, right->EI * right->L);
        }
        if (!terms.empty()) {
            rec.equations.push_back(
                {n, is_fixed ? "fixed_right" : "continuity", std::move(terms), rhs});
        }
    }

    // Assembly: known moments move to the right side.
    const std::size_t nu = rec.unknowns.size();
    using core::linalg::Index;
    core::linalg::Matrix A = core::linalg::Matrix::Zero(static_cast<Index>(nu), static_cast<Index>(nu));
    core::linalg::Vector b = core::linalg::Vector::Zero(static_cast<Index>(nu));
    for (std::size_t row = 0; row < rec.equations.size() && row < nu; ++row) {
        const EquationRecord& q = rec.equations[row];
        const auto r = static_cast<Index>(row);
        b(r) = q.rhs;
        for (const auto& [key, coef] : q.terms) {
            const LinearForm& lf = form.at(key);
            for (const auto& [index, v] : lf.coef) A(r, static_cast<Index>(index)) += coef * v;
            b(r) -= coef * lf.constant;
        }
    }
    const core::linalg::Vector sol = nu > 0 ? core::linalg::solve(A, b) : core::linalg::Vector();
    for (std::size_t r = 0; r < nu; ++r) {
        std::vector<double> row;
        for (std::size_t c = 0; c < nu; ++c) row.push_back(A(static_cast<Index>(r), static_cast<Index>(c)));
        rec.A.push_back(std::move(row));
        rec.b.push_back(b(static_cast<Index>(r)));
    }

    // Both sides of every support.
    for (const auto& [key, lf] : form) {
        double v = lf.constant;
        for (const auto& [index, c] : lf.coef) v += c * sol(static_cast<Index>(index));
        rec.sides.insert_or_assign(key, v);
        if (lf.coef.empty()) rec.known.push_back(key);
    }

    // Support moments as member-end conditions.
    statics::EndMoments end_moments;
    for (const SpanRecord& sp : rec.spans) {
        for (const Member& m : model.members()) {
            const double xi = X.at(m.i());
            const double xj = X.at(m.j());
            if (std::min(xi, xj) < X.at(sp.left) - TOL || std::max(xi, xj) > X.at(sp.right) + TOL) {
                continue;
            }
            const double o = xi < xj ? 1.0 : -1.0;
            for (const auto& [end, joint] : {std::pair<std::string, int>{"i", m.i()}, {"j", m.j()}}) {
                double M = 0.0;
                if (joint == sp.left) {
                    M = rec.sides.at({sp.left, "R"});
                } else if (joint == sp.right) {
                    M = rec.sides.at({sp.right, "L"});
                } else {
                    continue;
                }
                end_moments.insert_or_assign(MomentKey{m.id(), end}, end == "i" ? -o * M : o * M);
            }
        }
    }
    rec.end_moments = end_moments;

    statics::StaticsOptions so;
    so.check = false;
    so.end_moments = end_moments;
    statics::DeterminateResult st = statics::solve_determinate(model, "frame", so);

    // Supports where the moments just left and right may differ.
    std::set<int> overhang_supports;
    for (const OverhangRecord& o : rec.overhangs) overhang_supports.insert(o.support);
    for (std::size_t p = 0; p <= last; ++p) {
        const int n = vs[p];
        if (((0 < p && p < last) || overhang_supports.contains(n)) &&
            (fixed.contains(n) || rec.couples.contains(n))) {
            rec.split.push_back(n);
        }
    }
    for (std::size_t p = 0; p <= last; ++p) {
        const int n = vs[p];
        rec.support_moments.insert_or_assign(n, rec.sides.at({n, p == 0 ? "R" : "L"}));
    }

    result::AnalysisResult out{true};
    out.reactions = std::move(st.reactions);
    out.end_forces = std::move(st.end_forces);
    out.axial = std::move(st.axial);
    out.record = rec.to_value();
    return out;
}

}  // namespace solver::methods::three_moment
