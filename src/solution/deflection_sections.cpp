#include "solution/deflection_sections.hpp"

#include <algorithm>
#include <functional>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/cancel.hpp"
#include "core/errors.hpp"
#include "core/linalg.hpp"
#include "core/numtext.hpp"
#include "engine/method_catalog.hpp"
#include "solution/builder.hpp"
#include "solution/method_sections_internal.hpp"
#include "solution/numbers.hpp"
#include "solution/post_sections.hpp"
#include "solution/scene_keys.hpp"
#include "solution/scenes.hpp"
#include "solver/deflection/beam_line.hpp"
#include "solver/deflection/methods.hpp"
#include "solver/methods/force_method.hpp"
#include "units.hpp"

namespace solution::deflection_sections {

namespace {

namespace sd = solver::deflection;
using numbers::num;
using numbers::plain;
using numbers::q;
using numbers::qt;
using numbers::sci_text;
using schema::Equation;
using schema::Step;

// Why the deflection is given in terms of EI (a truss's in terms of AE),
// and what to do about it.
std::string stiffness_note(const builder::Ctx& ctx) {
    const method_sections::StiffnessGap gap = method_sections::stiffness_gap(ctx);
    return gap.clause +
           (ctx.truss() ? ", so the deflection is expressed in terms of AE. "
                        : ", so the deflection is expressed in terms of EI (or AE). ") +
           gap.remedy;
}

// With sections but no material: E alone is missing, and the members keep
// their ratio of I.
std::string relative_stiffness_note(const builder::Ctx& ctx, const sd::RelativeRigidity& relative) {
    return "E is not assigned, so the deflection is expressed in terms of EI, with I that of member " +
           ctx.labels.m(relative.member) + " (" + numbers::plain(relative.I * 1e12 / 1e6, 2) +
           " \u00D7 10\u2076 mm\u2074); each other member's rigidity is EI times the ratio of its I to that one. "
           "Assign a material to obtain numerical values.";
}

// Whether the student chose Castigliano's theorem for the deflection.
bool castigliano(const builder::Ctx& ctx) {
    return ctx.result.deflection_method.value_or("") == "castigliano_deflection";
}

bool symbolic(const builder::Ctx& ctx) {
    return ctx.result.deflection.has_value() && ctx.result.deflection->symbolic;
}

// On a US page the E·I that the working divides by is in kip·ft², while
// the given E and I read in GPa and mm⁴: the sentence that takes a reader
// from those to the number (" E·I = 200.0 GPa × 80.00 × 10⁶ mm⁴ =
// 38717.2 kip·ft²."), empty in SI or without E and I.
std::string rigidity_note(const builder::Ctx& ctx) {
    return symbolic(ctx) ? std::string() : method_sections::stiffness_conversion(ctx);
}

Equation eq(std::string latex, std::string role, std::optional<int> number = std::nullopt) {
    Equation e;
    e.latex = std::move(latex);
    e.role = std::move(role);
    e.number = number;
    return e;
}

// A value of `kind` (internal unit) in the active display system.
double shown(double value, std::string_view kind) { return units::to_display(value, kind); }

// The term with its coefficient (kN·m^(1−n)) and position (m) in the display
// system, so that M(x) and its integrals read in its units with x in its
// length unit.
sd::Term in_display(sd::Term t) {
    const double f_length = units::quantity("length").factor;
    t.coef = t.coef * units::quantity("moment").factor / std::pow(f_length, t.n);
    t.a = t.a * f_length;
    return t;
}

template <typename T>
const T& payload(const sd::Record& d) {
    const T* p = d.payload_if<T>();
    if (p == nullptr) throw core::KeyError("'" + d.method + "' record without its working");
    return *p;
}

double value_of(const sd::Record& d) {
    if (!d.value) throw core::KeyError("'value'");
    return *d.value;
}

// "<_v>\quad \mathrm{at}\ x = <length>"
// The largest deflection of a beam by its size and its direction (v is
// upward positive).
std::string delta_max(const builder::Ctx& ctx, double v) {
    return _v(ctx, std::abs(v), "\\delta_{max}") + numbers::deflection_direction(v);
}

std::string max_line(const builder::Ctx& ctx, double v, double x) {
    return _v(ctx, v, "v_{max}") + "\\quad \\mathrm{at}\\ x = " + q(x, "length");
}

// The point the moment-area and conjugate-beam working sums the deflection
// at: the asked point by its position, or the point of largest deflection.
struct TargetWords {
    std::string title;   // "the point of maximum deflection" / "x = 18.00 m"
    std::string v;       // the deflection's symbol: v_{max} / v
    std::string M;       // the conjugate moment's: \bar{M}_{max} / \bar{M}
};
TargetWords target_words(const sd::MomentArea& ma) {
    if (!ma.asked) return {"the point of maximum deflection", "v_{max}", "\\bar{M}_{max}"};
    return {"x = " + qt(ma.target_x, "length"), "v", "\\bar{M}"};
}

// The result line and the answer of the deflection at the target.
std::string target_line(const builder::Ctx& ctx, const sd::MomentArea& ma, double v) {
    if (!ma.asked) return max_line(ctx, v, ma.target_x);
    return _v(ctx, v, "v") + "\\quad \\mathrm{at}\\ x = " + q(ma.target_x, "length");
}
std::string target_answer(const builder::Ctx& ctx, const sd::MomentArea& ma, double v) {
    if (!ma.asked) return delta_max(ctx, v);
    return _v(ctx, std::abs(v), "\\delta") + numbers::deflection_direction(v) + "\\ \\mathrm{at}\\ x = " +
           q(ma.target_x, "length");
}

std::string letter_or_A(const builder::Ctx& ctx, const std::optional<int>& node) {
    return node ? ctx.labels.n(*node) : std::string("A");
}

core::Value table(core::Value::List columns, core::Value::List rows, const std::string& caption) {
    core::Value::Map tab;
    tab.insert_or_assign("columns", core::Value(std::move(columns)));
    tab.insert_or_assign("rows", core::Value(std::move(rows)));
    tab.insert_or_assign("caption", core::Value(caption));
    return core::Value(std::move(tab));
}

// ---------------------------------------------------------------------------
// Double integration

// The text of C_1 and C_2 (EI times the constants, in the display system).
std::string constant_text(double value, std::string_view kind) { return num(shown(value, kind), 3); }

// The coefficient of `term` integrated `extra` times as printed with
// `digits` figures, in the display system.
double printed_coefficient(const sd::Term& term, int extra, int digits) {
    const sd::Term t = in_display(term);
    const double divisor = extra == 1 ? t.n + 1.0 : (t.n + 1.0) * (t.n + 2.0);
    const double v = t.coef / divisor;
    const double printed = numbers::read_back(numbers::coef(std::abs(v), 3, digits)).value;
    return v < 0.0 ? -printed : printed;
}

// A position along the beam (internal length) as the Macaulay lines print it.
std::string at_text(double x, int digits) { return numbers::coef(shown(x, "length"), 2, digits); }
double printed_at(double x, int digits) { return numbers::read_back(at_text(x, digits)).value; }

// The unknowns of the elastic curve, EI times them in the display system:
// C_1, C_2 and the slope jump at each internal hinge, what the solve left of
// a zero written 0.
struct Unknown {
    double value = 0.0;  // display units
    std::string kind;    // "rigidity" or "rigidity_length"
};
std::vector<Unknown> unknowns_of(const sd::DoubleIntegration& di, const sd::BeamLine& line) {
    // Solved from the singularity terms themselves (which the page prints),
    // with the conditions that fix them: the curve of the analysis may
    // differ from the terms by the rounding of an iterative method.
    const std::size_t n = 2 + line.hinges.size();
    const auto& conditions = di.curve.conditions_used;
    std::vector<double> u(n, 0.0);
    if (conditions.size() == n) {
        using core::linalg::Index;
        core::linalg::Matrix A(static_cast<Index>(n), static_cast<Index>(n));
        core::linalg::Vector b(static_cast<Index>(n));
        for (std::size_t r = 0; r < n; ++r) {
            const auto R = static_cast<Index>(r);
            const double x = line.X.at(conditions[r].node);
            const bool slope = conditions[r].kind == "theta";
            A(R, 0) = slope ? 1.0 : x;
            A(R, 1) = slope ? 0.0 : 1.0;
            for (std::size_t h = 0; h < line.hinges.size(); ++h) {
                const double xh = line.X.at(line.hinges[h]);
                A(R, static_cast<Index>(2 + h)) = x >= xh ? (slope ? 1.0 : x - xh) : 0.0;
            }
            b(R) = -sd::eval_terms(di.terms, x, slope ? 1 : 2);
        }
        if (std::abs(core::linalg::det(A)) > 1e-12) {
            const core::linalg::Vector sol = core::linalg::solve(A, b);
            for (std::size_t k = 0; k < n; ++k) u[k] = sol(static_cast<Index>(k));
        }
    }
    const double ei = *di.EI;
    const double slope = di.curve.theta.max_abs() * ei;
    const double deflection = di.curve.v.max_abs() * ei;
    std::vector<Unknown> out{{shown(numbers::clean_beside(u[0], slope), "rigidity"), "rigidity"},
                             {shown(numbers::clean_beside(u[1], deflection), "rigidity_length"), "rigidity_length"}};
    for (std::size_t h = 0; h < line.hinges.size(); ++h) {
        out.push_back({shown(numbers::clean_beside(u[2 + h], slope), "rigidity"), "rigidity"});
    }
    return out;
}
std::string unknown_text(const Unknown& u, int digits) { return numbers::coef(u.value, 3, digits); }

// EI v(x) (or EI θ(x) with `slope`) as printed with `digits` figures, at x
// in the display length unit, the unknowns as printed.
double printed_curve(const sd::DoubleIntegration& di, const sd::BeamLine& line, const std::vector<double>& u,
                     int digits, double x, bool slope) {
    double sum = slope ? u[0] : u[0] * x + u[1];
    for (const sd::Term& term : di.terms) {
        const sd::Term t = in_display(term);
        const double a = printed_at(term.a, digits);
        if (x > a) sum += printed_coefficient(term, slope ? 1 : 2, digits) * std::pow(x - a, t.n + (slope ? 1 : 2));
    }
    for (std::size_t h = 0; h < line.hinges.size() && 2 + h < u.size(); ++h) {
        const double xh = printed_at(line.X.at(line.hinges[h]), digits);
        if (x >= xh) sum += u[2 + h] * (slope ? 1.0 : x - xh);
    }
    return sum;
}

// The figures, from COEF_DIGITS up, of the Macaulay coefficients, the
// positions and the unknowns, with which the reader's work holds: the
// support conditions that fix the unknowns, EI θ(x) = … + Σ EI Δθ_h⟨x −
// x_h⟩⁰ + C_1 = 0 and EI v(x) = … + Σ EI Δθ_h⟨x − x_h⟩ + C_1 x + C_2 = 0
// read with the printed numbers, give the printed unknowns; and the printed
// curve, with the printed unknowns, gives the deflection that the final
// table prints at each member's ends and middle and at each extreme.
struct Figures {
    int terms = numbers::COEF_DIGITS;     // coefficients and positions
    int unknowns = numbers::COEF_DIGITS;  // C_1, C_2 and the jumps
};
Figures macaulay_digits(const sd::DoubleIntegration& di, const sd::BeamLine& line, bool symbolic_values) {
    const auto& conditions = di.curve.conditions_used;
    const std::size_t unknowns = 2 + line.hinges.size();
    if (conditions.size() != unknowns || !di.EI) return {};
    const std::vector<Unknown> exact = unknowns_of(di, line);
    std::vector<double> exact_values;
    for (const Unknown& u : exact) exact_values.push_back(u.value);
    // The table's stations (internal length), what it prints there and the
    // value it prints (the table's unit).
    struct Station {
        double x;
        numbers::ReadBack shown;
        double exact;
    };
    std::vector<Station> stations;
    const double ei = *di.EI;
    const auto table_text = [&](double v) {
        return symbolic_values ? num(shown(v, "rigidity_length"), 2) : num(shown(v, "deflection"), 3);
    };
    std::vector<double> xs;
    for (const auto& [id, sp] : line.member_span) xs.insert(xs.end(), {sp.lo, (sp.lo + sp.hi) / 2.0, sp.hi});
    for (const sd::ReportPoint& p : di.points) xs.push_back(p.x);
    const double size = di.curve.v.max_abs();
    for (const double x : xs) {
        const double v = numbers::clean_beside(di.curve.v(x), size);
        const double exact = symbolic_values ? shown(v, "rigidity_length") : shown(v, "deflection");
        stations.push_back({x, numbers::read_back(table_text(v)), exact});
    }
    // EI v in the display system to the table's unit.
    const double to_table = symbolic_values ? 1.0
                                            : units::quantity("deflection").factor / units::quantity("length").factor /
                                                  shown(ei, "rigidity");
    using core::linalg::Index;
    // The unknowns are printed to figures of their own, fewer than the
    // terms they are solved from.
    std::optional<Figures> system_holds;
    for (int figures = numbers::COEF_DIGITS; figures <= 12; ++figures)
    for (int digits = figures; digits <= 15; ++digits) {
        std::vector<double> printed, halves;
        for (const Unknown& u : exact) {
            const numbers::ReadBack r = numbers::read_back(unknown_text(u, figures));
            printed.push_back(r.value);
            halves.push_back(r.half_unit);
        }
        // The conditions as printed: A u = −(the curve without its unknowns).
        std::vector<std::vector<double>> A(unknowns, std::vector<double>(unknowns, 0.0));
        std::vector<double> b(unknowns, 0.0);
        const std::vector<double> none(unknowns, 0.0);
        for (std::size_t r = 0; r < unknowns; ++r) {
            const sd::Condition& c = conditions[r];
            const double x = printed_at(line.X.at(c.node), digits);
            const bool slope = c.kind == "theta";
            A[r][0] = slope ? 1.0 : x;
            A[r][1] = slope ? 0.0 : 1.0;
            for (std::size_t h = 0; h < line.hinges.size(); ++h) {
                const double xh = printed_at(line.X.at(line.hinges[h]), digits);
                A[r][2 + h] = x >= xh ? (slope ? 1.0 : x - xh) : 0.0;
            }
            b[r] = -printed_curve(di, line, none, digits, x, slope);
        }
        if (!numbers::solves_to(A, b, exact_values, printed, halves)) continue;
        if (!system_holds) system_holds = Figures{digits, figures};
        bool holds = true;
        for (const Station& st : stations) {
            const double got = printed_curve(di, line, printed, digits, shown(st.x, "length"), false) * to_table;
            // A value on a rounding tie of its printed digit is held to the
            // exact value instead, within a thousandth of half a unit.
            const double half = st.shown.half_unit;
            const bool tie = std::abs(std::abs(st.exact - st.shown.value) - half) <= 1e-9 * (1.0 + std::abs(st.exact));
            if (tie ? std::abs(got - st.exact) > 1e-3 * half : std::abs(got - st.shown.value) > half) {
                holds = false;
                break;
            }
        }
        if (holds) return {digits, figures};
    }
    // The analysis's own curve may stand a rounding of an iterative method
    // off the terms': the conditions hold as printed all the same.
    return system_holds.value_or(Figures{});
}

// The figures, from `figures` up, with which EI θ(x) = 0 as printed has its
// root within half a unit of the printed x of the maximum.
int root_digits(const sd::DoubleIntegration& di, const sd::BeamLine& line, Figures figures, double x_max) {
    // The x of the maximum as max_line() writes it.
    const numbers::ReadBack x = numbers::read_back(num(shown(x_max, "length"), 2));
    std::vector<double> u;
    for (const Unknown& e : unknowns_of(di, line)) u.push_back(numbers::read_back(unknown_text(e, figures.unknowns)).value);
    for (int digits = figures.terms; digits <= 15; ++digits) {
        const double below = printed_curve(di, line, u, digits, x.value - x.half_unit, true);
        const double above = printed_curve(di, line, u, digits, x.value + x.half_unit, true);
        if (below * above <= 0.0) return digits;
    }
    return figures.terms;
}

// Whether the slope is zero at x (internal length) of the beam line.
bool stationary(const sd::DoubleIntegration& di, double x) {
    const double slope = std::max(std::abs(di.curve.theta(x, post::polynomial::Side::Left)),
                                  std::abs(di.curve.theta(x, post::polynomial::Side::Right)));
    return numbers::clean_beside(slope, di.curve.theta.max_abs()) == 0.0;
}

std::vector<Step> double_integration(builder::Ctx& ctx, const sd::Record& d) {
    const auto& di = payload<sd::DoubleIntegration>(d);
    if (!di.line) throw core::KeyError("'line'");
    const sd::BeamLine& line = *di.line;
    std::vector<Step> steps;

    const bool constant = di.EI.has_value() && *di.EI != 0.0;
    const bool macaulay = !di.terms.empty() && di.macaulay_ok;
    // The figures of the Macaulay lines: their coefficients, positions and
    // unknowns.
    Figures fig;
    if (macaulay && constant) {
        fig = macaulay_digits(di, line, symbolic(ctx));
        if (d.max && stationary(di, d.max->x)) fig.terms = root_digits(di, line, fig, d.max->x);
    }
    const int figures = fig.terms;
    const std::vector<Unknown> unknowns = constant && macaulay ? unknowns_of(di, line) : std::vector<Unknown>{};
    // The slope jump at each internal hinge is an unknown of its own, beside
    // C_1 and C_2: Δθ⟨x − x_h⟩⁰ in θ(x) and Δθ⟨x − x_h⟩ in v(x).
    struct Jump {
        std::string symbol;  // "\Delta\theta_{C}"
        std::string at;      // the hinge's x as printed
        double value = 0.0;  // θ⁺ − θ⁻, rad (EI times it without E and I)
        std::string text;    // EI times it as printed, with one EI
    };
    std::vector<Jump> jumps;
    for (std::size_t h = 0; h < line.hinges.size(); ++h) {
        const int node = line.hinges[h];
        jumps.push_back({"\\Delta\\theta_{" + ctx.labels.n(node) + "}", at_text(line.X.at(node), figures),
                         di.curve.hinge_jumps.contains(node) ? di.curve.hinge_jumps.at(node) : 0.0,
                         !constant ? std::string()
                         : macaulay ? unknown_text(unknowns[2 + h], fig.unknowns)
                                    : constant_text(di.curve.hinge_jumps.contains(node) ? di.curve.hinge_jumps.at(node) * *di.EI : 0.0,
                                                    "rigidity")});
    }
    std::string th_expr;  // EI θ(x) without C_1, the jumps by their values, when the singularity form is shown
    if (macaulay) {
        std::string m_expr, th_line, v_expr;
        for (std::size_t k = 0; k < di.terms.size(); ++k) {
            const sd::Term t = in_display(di.terms[k]);
            m_expr += tt(t, k == 0, 0);
            th_line += tt(t, k == 0, 1, figures);
            v_expr += tt(t, k == 0, 2, figures);
        }
        th_expr = th_line;
        std::string th_jumps, v_jumps;
        for (const Jump& j : jumps) {
            const std::string bracket = "\\langle x - " + j.at + " \\rangle";
            th_jumps += " + EI\\," + j.symbol + bracket + "^{0}";
            v_jumps += " + EI\\," + j.symbol + bracket;
            if (constant && j.text != "0") {
                th_expr += (j.text.front() == '-' ? " - " + j.text.substr(1) : " + " + j.text) + bracket + "^{0}";
            }
        }
        Step m;
        m.title = "Bending moment in singularity (Macaulay) form";
        m.explanation =
            "One expression for M(x) represents every region; a bracket \u27e8x \u2212 a\u27e9 is "
            "zero when x < a.";
        m.equations.push_back(eq("M(x) = " + m_expr, "governing", ctx.n()));
        steps.push_back(std::move(m));

        Step integ;
        integ.title = "Integrate twice";
        integ.explanation = "The elastic-curve equation EI v\u2033 = M(x) is integrated twice.";
        if (!jumps.empty()) {
            integ.explanation +=
                " The slope may change abruptly at an internal hinge: the jump \u0394\u03b8 there is one more "
                "unknown, written \u0394\u03b8\u27e8x \u2212 a\u27e9\u2070 in \u03b8(x) and "
                "\u0394\u03b8\u27e8x \u2212 a\u27e9 in v(x), a being the hinge's position.";
        }
        integ.equations.push_back(eq("EI\\frac{d^{2}v}{dx^{2}} = M(x)", "governing", ctx.n()));
        integ.equations.push_back(eq("EI\\,\\theta(x) = " + th_line + th_jumps + " + C_1", "substituted", ctx.n()));
        integ.equations.push_back(eq("EI\\,v(x) = " + v_expr + v_jumps + " + C_1 x + C_2", "substituted", ctx.n()));
        steps.push_back(std::move(integ));
    } else {
        Step curve;
        curve.title = "Elastic curve";
        curve.explanation =
            "EI v\u2033 = M(x) is integrated region by region with continuity of slope and "
            "deflection between regions.";
        if (!jumps.empty()) {
            curve.explanation += " At an internal hinge the deflection is continuous and the slope may jump by "
                                 "\u0394\u03b8, one more unknown.";
        }
        curve.equations.push_back(eq("EI\\frac{d^{2}v}{dx^{2}} = M(x)", "governing", ctx.n()));
        steps.push_back(std::move(curve));
    }

    Step bc;
    bc.title = "Boundary conditions";
    bc.explanation =
        "The deflection is zero at every support; the slope is also zero at a fixed support. These "
        "conditions give the integration constants";
    bc.explanation += jumps.empty() ? std::string(".")
                                    : std::string(" and the slope jump") + (jumps.size() > 1 ? "s" : "") +
                                          " at the hinge" + (jumps.size() > 1 ? "s." : ".");
    for (const sd::Condition& c : di.curve.all_conditions) {
        const std::string head = c.kind == "theta" ? "\\theta(" : "v(";
        bc.equations.push_back(eq(head + at_text(line.X.at(c.node), figures) + ") = 0\\quad \\mathrm{(support\\ " +
                                      ctx.labels.n(c.node) + ")}",
                                  "governing"));
    }
    if (constant) {
        const std::string c1 = macaulay ? unknown_text(unknowns[0], fig.unknowns) : constant_text(di.curve.C1 * *di.EI, "rigidity");
        const std::string c2 = macaulay ? unknown_text(unknowns[1], fig.unknowns)
                                        : constant_text(di.curve.C2 * *di.EI, "rigidity_length");
        bc.equations.push_back(eq("C_1 = " + c1 + "\\ " + numbers::unit("rigidity") + ",\\quad C_2 = " + c2 + "\\ " +
                                      numbers::unit("rigidity_length"),
                                  "result"));
        for (const Jump& j : jumps) {
            bc.equations.push_back(eq("EI\\," + j.symbol + " = " + j.text + "\\ " + numbers::unit("rigidity"), "result"));
        }
    } else {
        // EI varies: the constants are the slope and deflection at x = 0 themselves.
        bc.equations.push_back(eq("C_1 = \\theta(0) = " + num(di.curve.C1, 3) +
                                      "\\ \\mathrm{rad},\\quad C_2 = v(0) = " +
                                      num(shown(di.curve.C2, "length"), 3) + "\\ " +
                                      numbers::unit("length"),
                                  "result"));
        for (const Jump& j : jumps) bc.equations.push_back(eq(j.symbol + " = " + num(j.value, 3) + "\\ \\mathrm{rad}", "result"));
    }
    steps.push_back(std::move(bc));

    if (!d.max) throw core::KeyError("'max'");
    Step mx;
    mx.title = "Maximum deflection";
    mx.explanation =
        "The maximum deflection occurs where the slope is zero, or else at a free end or an internal hinge." +
        rigidity_note(ctx);
    // Where the slope is zero there the equation θ(x) = 0 gives x; at a free
    // end or a hinge the slope is not zero and the line says so.
    if (!stationary(di, d.max->x)) {
        const std::optional<int> joint = line.node_at(d.max->x);
        std::string where = "x = " + q(d.max->x, "length");
        if (joint) {
            const bool hinge = std::find(line.hinges.begin(), line.hinges.end(), *joint) != line.hinges.end();
            const bool end = *joint == line.order.front() || *joint == line.order.back();
            if (hinge) where = "the\\ hinge\\ " + ctx.labels.n(*joint);
            else if (end) where = "the\\ free\\ end\\ " + ctx.labels.n(*joint);
            else where = "joint\\ " + ctx.labels.n(*joint);
        }
        mx.equations.push_back(eq("\\mathrm{The\\ largest\\ deflection\\ is\\ at\\ " + where +
                                      ",\\ where\\ the\\ slope\\ is\\ not\\ zero}",
                                  "governing"));
    } else if (!th_expr.empty() && constant) {
        const std::string c1 = unknown_text(unknowns[0], fig.unknowns);
        const std::string tail = c1 == "0" ? std::string() : c1.front() == '-' ? " - " + c1.substr(1) : " + " + c1;
        mx.equations.push_back(eq("EI\\,\\theta(x) = " + th_expr + tail + " = 0", "substituted"));
    } else {
        mx.equations.push_back(eq("\\theta(x) = 0\\ \\mathrm{where\\ the\\ deflection\\ is\\ a\\ maximum}", "governing"));
    }
    mx.equations.push_back(eq(max_line(ctx, d.max->v, d.max->x), "result"));
    mx.answer = delta_max(ctx, d.max->v);
    steps.push_back(std::move(mx));
    return steps;
}

// ---------------------------------------------------------------------------
// The deflection at the target as a sum

// A first moment of the M/EI area (a deviation from a tangent): a numerator
// over EI when the beam has one EI, else a length.  Each deviation is
// printed for a later line to use, and carries the figures from which that
// line's printed result follows (numbers::carried): t_{C/B} gives the slope
// θ_B = −t_{C/B}/L, t_{x/B} the deflection v = θ_B(x − x_B) + t_{x/B}.
struct Deviation {
    const builder::Ctx& ctx;
    const sd::MomentArea& ma;

    bool constant() const { return ma.line->constant_EI; }
    bool sym() const { return symbolic(ctx); }
    // The number printed for a deviation t (m): EI·t over EI, or t itself.
    double shown_number(double t) const {
        return constant() ? shown(t * EI(ma.line), "rigidity_length") : shown(t, "length");
    }
    // The EI a numerical numerator is divided by, as the page prints it.
    std::string EI_text() const { return num(shown(EI(ma.line), "rigidity"), 0); }
    // The deviation in the display length unit (EI times it when EI is a
    // symbol) from its printed number.
    double length_of(double number) const {
        return constant() && !sym() ? number / numbers::read_back(EI_text()).value : number;
    }
    // The number of deviation t written with the figures at which `next` of
    // it, as it reads back, gives `target`.
    std::string number(double t, const std::function<double(double)>& next, const numbers::ReadBack& target) const {
        const double x = shown_number(t);
        // A numerator over EI keeps the figures of a value over a stiffness
        // symbol (numbers::figures) at the least.
        if (constant()) {
            const std::string text = numbers::carried(x, 3, next, target);
            const std::string least = numbers::figures(x, 3);
            return numbers::read_back(least).half_unit < numbers::read_back(text).half_unit ? least : text;
        }
        return numbers::carried(x, 3, next, target);
    }
    std::string text(const std::string& number) const {
        return constant() ? number + "/EI" : number + "\\ " + numbers::unit("length");
    }

    // The printed slope at the reference, as it reads back (its numerator
    // over EI when EI is a symbol).
    numbers::ReadBack printed_theta() const {
        return numbers::read_back(sym() ? numbers::figures(shown(ma.theta_ref, "rigidity"), 3)
                                        : numbers::sci(ma.theta_ref));
    }
    // The printed deflection `value` in the display length unit (times EI
    // when EI is a symbol).
    numbers::ReadBack printed_value(double value) const {
        if (sym()) return numbers::read_back(numbers::figures(shown(value, "rigidity_length"), 2));
        const double to_length = shown(1.0, "length") / shown(1.0, "deflection");
        const auto printed = numbers::read_back(num(shown(value, "deflection"), 3));
        return {printed.value * to_length, printed.half_unit * to_length};
    }

    // t_{C/B}, from which θ_B = −t_{C/B}/L follows.
    std::string far_support() const {
        const double L = shown(ma.span->second - ma.span->first, "length");
        return number(*ma.t_BA, [this, L](double x) { return -length_of(x) / L; }, printed_theta());
    }
    // t_{x/B}, from which the deflection follows with the slope's exact
    // value: the slope's own figures (slope_and_deviation) then close in on
    // the printed deflection.
    std::string target(double value) const {
        const bool slope = ma.span.has_value() && ma.theta_ref != 0.0;
        const double theta = slope ? (sym() ? shown(ma.theta_ref, "rigidity") : ma.theta_ref) : 0.0;
        const double arm = shown(ma.target_x, "length") - shown(ma.x_ref, "length");
        return number(ma.t_target, [this, theta, arm](double x) { return theta * arm + length_of(x); },
                      printed_value(value));
    }
};

// θ_ref(x − x_ref) + t_x/ref with the numbers (EI times it when EI is a
// symbol): the deflection at the target as the moment-area method and the
// conjugate beam sum it, the deviation as its own line prints it.  The
// slope and the positions carry as many figures as the product takes to
// give the printed deflection `value`.
std::string slope_and_deviation(const builder::Ctx& ctx, const sd::MomentArea& ma, double value) {
    const Deviation dev{ctx, ma};
    const bool sym = dev.sym();
    const bool slope = ma.span.has_value() && ma.theta_ref != 0.0;
    const std::string t_number = dev.target(value);
    std::string t_text = t_number;
    const double t_value = dev.length_of(numbers::read_back(t_number).value);
    if (dev.constant() && !sym) t_text = "\\frac{" + t_number + "}{" + dev.EI_text() + "}";
    const numbers::ReadBack printed = dev.printed_value(value);
    const auto theta_text = [&](int d) {
        return sym ? numbers::coef(shown(ma.theta_ref, "rigidity"), 3, d) : numbers::coef_sci(ma.theta_ref, d);
    };
    const auto x_text = [&](double x, int d) { return numbers::coef(shown(x, "length"), 2, d); };
    const int figures = numbers::substitution_digits(
        {{1.0}}, {t_value},
        [&](int d) {
            return std::vector<double>{numbers::read_back(theta_text(d)).value *
                                       (numbers::read_back(x_text(ma.target_x, d)).value -
                                        numbers::read_back(x_text(ma.x_ref, d)).value)};
        },
        {printed.value}, {printed.half_unit}, numbers::COEF_DIGITS);
    std::string rhs;
    if (slope) {
        rhs = "(" + theta_text(figures) + ")(" + x_text(ma.target_x, figures) + " - " + x_text(ma.x_ref, figures) +
              ")";
    }
    // A negative deviation reads "- a" or "- \frac{a}{b}".
    std::string magnitude = t_text;
    bool negative = false;
    if (magnitude.rfind("-", 0) == 0) {
        negative = true;
        magnitude = magnitude.substr(1);
    } else if (magnitude.rfind("\\frac{-", 0) == 0) {
        negative = true;
        magnitude = "\\frac{" + magnitude.substr(7);
    }
    if (rhs.empty()) {
        rhs = (negative ? "-" : "") + magnitude;
    } else {
        rhs += (negative ? " - " : " + ") + magnitude;
    }
    return rhs;
}

// ---------------------------------------------------------------------------
// Conjugate beam

std::vector<Step> conjugate(builder::Ctx& ctx, const sd::Record& d) {
    const auto& ma = payload<sd::MomentArea>(d);
    if (!ma.conjugate_supports) throw core::KeyError("'conjugate_supports'");
    const double value = value_of(d);
    std::vector<Step> steps;

    Step cb;
    cb.title = "Conjugate beam";
    cb.explanation =
        "The conjugate beam has the same length and is loaded by the M/EI diagram. A fixed end "
        "becomes free, a free end becomes fixed, end pins and rollers stay, and an interior "
        "support becomes an internal hinge. The shear in the conjugate beam equals the real slope, "
        "and its moment equals the real deflection.";
    // Upright text sets no blank of its own: each of the kind's is written.
    for (const auto& [node, kind] : *ma.conjugate_supports) {
        std::string words;
        for (const char c : kind) words += c == ' ' ? std::string("\\ ") : std::string(1, c);
        cb.equations.push_back(eq("\\mathrm{" + ctx.labels.n(node) + ":\\ " + words + "}", "governing"));
    }
    steps.push_back(std::move(cb));

    const std::string ref = letter_or_A(ctx, ma.reference);
    Step cr;
    cr.title = "Conjugate reactions";
    cr.equations.push_back(eq("\\bar{V}_{" + ref + "} = \\theta_{" + ref + "} = " +
                                  _theta(ctx, ma.theta_ref),
                              "result"));
    steps.push_back(std::move(cr));

    // Moments about the point x of the conjugate beam between the reference
    // support and x: its reaction times the arm, and the M/EI load between
    // them by its first moment about x (the deviation t_x/ref).  The moment
    // there is zero, so the sum is the conjugate moment at x.
    const TargetWords at = target_words(ma);
    Step cm;
    cm.title = "Conjugate moment at " + at.title;
    cm.explanation = "Taking moments about the point x of the conjugate beam, of the part between " +
                     ref + " and x: the conjugate reaction at " + ref +
                     " times its arm, plus the moment of the M/EI load on that part about x. The "
                     "conjugate moment there equals the real deflection." + rigidity_note(ctx);
    cm.equations.push_back(eq("\\bar{M}_{x} = \\bar{V}_{" + ref + "}(x - x_{" + ref +
                                  "}) + \\int_{x_{" + ref +
                                  "}}^{x} \\frac{M}{EI}(x - \\xi)\\,d\\xi = v(x)",
                              "governing", ctx.n()));
    cm.equations.push_back(eq("\\int_{x_{" + ref + "}}^{x} \\frac{M}{EI}(x - \\xi)\\,d\\xi = " +
                                  Deviation{ctx, ma}.text(Deviation{ctx, ma}.target(value)),
                              "substituted"));
    cm.equations.push_back(eq((symbolic(ctx) ? "EI\\," : "") + at.M + " = " + slope_and_deviation(ctx, ma, value),
                              "substituted"));
    cm.equations.push_back(eq(target_line(ctx, ma, value), "result"));
    cm.answer = target_answer(ctx, ma, value);
    steps.push_back(std::move(cm));
    return steps;
}

// ---------------------------------------------------------------------------
// Moment area

std::vector<Step> moment_area(builder::Ctx& ctx, const sd::Record& d) {
    const auto& ma = payload<sd::MomentArea>(d);
    if (!ma.line) throw core::KeyError("'line'");
    const double value = value_of(d);
    // With one EI a deviation reads as a numerator over it; when EI varies it
    // is written in metres.
    const Deviation dev{ctx, ma};
    std::vector<Step> steps;

    Step th;
    th.title = "Moment-area theorems";
    th.explanation =
        "Theorem 1: the change in slope between two points equals the area of the M/EI diagram "
        "between them. Theorem 2: the deviation of a point from the tangent at another equals the "
        "first moment of that area about the point.";
    th.equations.push_back(
        eq("\\theta_B - \\theta_A = \\int_A^B \\frac{M}{EI}\\,dx", "governing", ctx.n()));
    th.equations.push_back(
        eq("t_{B/A} = \\int_A^B \\frac{M}{EI}(x_B - x)\\,dx", "governing", ctx.n()));
    scenes::SceneOptions opt;
    opt.loads = false;
    opt.dims = false;
    opt.extra.insert_or_assign(scene_keys::DIAGRAM,
                               scenes::diagram_scene(ctx.model, ctx.labels, ctx.result.fields, "M",
                                                     numbers::unit_text("moment")));
    // The figure plots M itself (EI may be unassigned or vary), so its
    // caption says how it is read.
    th.figure = ctx.fig("mdiagram", ctx.scene(std::move(opt)),
                        "M diagram (divide by EI) used with the moment-area theorems.");
    if (const std::string marks = scenes::diagram_values_text(th.figure->scene.get(scene_keys::DIAGRAM));
        !marks.empty())
        th.explanation += " " + marks;
    steps.push_back(std::move(th));

    const std::string ref = letter_or_A(ctx, ma.reference);
    Step sl;
    if (ma.span) {
        if (!ma.t_BA) throw core::KeyError("'t_BA'");
        // The deviation is that of the far support from the tangent at the
        // reference one: t_{C/B} for a tangent at B.
        const std::optional<int> far_node = ma.line->node_at(ma.span->second);
        const std::string far = far_node ? ctx.labels.n(*far_node) : std::string("B");
        const std::string t_far = "t_{" + far + "/" + ref + "}";
        sl.title = "Slope at " + ref;
        sl.explanation = "The tangent at " + ref + " deviates from the support at x = " +
                         qt(ma.span->second, "length") +
                         " by t" + far + "/" + ref +
                         "; because that support does not deflect, the slope at the left "
                         "support follows.";
        sl.equations.push_back(eq(t_far + " = " + dev.text(dev.far_support()), "substituted"));
        sl.equations.push_back(eq("\\theta_{" + ref + "} = -\\frac{" + t_far + "}{L} = " +
                                      _theta(ctx, ma.theta_ref),
                                  "result"));
    } else {
        sl.title = "Reference tangent at " + ref;
        sl.explanation =
            "The slope at the fixed support " + ref + " is zero, so its tangent is horizontal.";
    }
    steps.push_back(std::move(sl));

    const TargetWords at = target_words(ma);
    Step dv;
    dv.title = "Deflection at " + at.title;
    if (const std::string note = rigidity_note(ctx); !note.empty()) dv.explanation = note.substr(1);
    dv.equations.push_back(eq("v(x) = \\theta_{" + ref + "}(x - x_{" + ref + "}) + t_{x/" + ref + "}",
                              "governing"));
    dv.equations.push_back(eq("t_{x/" + ref + "} = " + dev.text(dev.target(value)), "substituted"));
    dv.equations.push_back(eq((symbolic(ctx) ? "EI\\," : "") + at.v + " = " + slope_and_deviation(ctx, ma, value),
                              "substituted"));
    dv.equations.push_back(eq(target_line(ctx, ma, value), "result"));
    dv.answer = target_answer(ctx, ma, value);
    steps.push_back(std::move(dv));
    return steps;
}

// ---------------------------------------------------------------------------
// Unit load and Castigliano

// The virtual system: the structure the unit load is applied to (the force
// method's primary structure when the real one is indeterminate), with no
// other load, carrying one unit of force of the display system at the
// target along the unit load, and the reactions that hold it there.
struct VirtualSystem {
    model::structure::ModelPtr model;
    solver::result::Reactions reactions;
};

VirtualSystem virtual_system(const builder::Ctx& ctx, const sd::UnitLoad& ul) {
    namespace fm = solver::methods::force_method;
    namespace ms = model::structure;
    std::vector<solver::methods::Redundant> reds;
    if (ul.redundants.is_list())
        for (const core::Value& r : ul.redundants.as_list()) reds.push_back(fm::redundant_from_value(r));
    const ms::ModelPtr released = reds.empty() ? nullptr : fm::apply_releases(ctx.model, reds);
    const ms::StructuralModel& primary = released ? *released : ctx.model;
    // One kN, or one kip in US units: the unit the page reads.
    const double one = 1.0 / units::quantity("force").factor;
    const auto [dx, dy] = ul.direction;
    ms::ModelChanges changes;
    changes.nodal_loads = std::vector<ms::NodalLoad>{};
    changes.member_loads = std::vector<ms::MemberLoad>{};
    if (ul.target.kind == "beam") {
        const sd::BeamLine line(ctx.model, ctx.result);
        if (const std::optional<int> node = line.node_at(ul.target.x)) {
            changes.nodal_loads = std::vector<ms::NodalLoad>{ms::NodalLoad(-1, *node, dx * one, dy * one)};
        } else {
            for (const auto& [id, span] : line.member_span) {
                if (span.lo - 1e-9 <= ul.target.x && ul.target.x <= span.hi + 1e-9) {
                    const double a = span.flip ? span.hi - ul.target.x : ul.target.x - span.lo;
                    changes.member_loads =
                        std::vector<ms::MemberLoad>{ms::MemberLoad(-1, id, "point", a, std::nullopt, dx, dy, one)};
                    break;
                }
            }
        }
    } else {
        changes.nodal_loads = std::vector<ms::NodalLoad>{ms::NodalLoad(-1, ul.target.node, dx * one, dy * one)};
    }
    VirtualSystem out{primary.replace(changes), fm::statics_from_value(ul.unit_solution).reactions};
    for (solver::result::ReactionEntry& r : out.reactions) r.value *= one;
    return out;
}

// A polynomial of x in m with values of `kind` per unit load (a moment per
// unit force is a length), as the page writes it: x in the display length
// unit, values in the display unit of `kind`.
post::polynomial::Poly displayed(const post::polynomial::Poly& p, std::string_view kind) {
    const double f_length = units::quantity("length").factor;
    std::vector<double> c = p.c();
    double f = units::quantity(kind).factor;
    for (double& v : c) {
        v *= f;
        f /= f_length;
    }
    return post::polynomial::Poly(std::move(c));
}

// A polynomial as its reader takes it from poly_latex(p, "x'", 2, digits).
post::polynomial::Poly read_as_printed(const post::polynomial::Poly& p, int digits) {
    std::vector<double> c = p.c();
    for (double& v : c) {
        if (std::abs(v) < 1e-10) {
            v = 0.0;
            continue;
        }
        const double r = numbers::read_back(digits ? numbers::coef(std::abs(v), 2, digits) : num(std::abs(v))).value;
        v = v < 0.0 ? -r : r;
    }
    return post::polynomial::Poly(std::move(c));
}

// Each member's real moment M(x') and the moment m(x') of the virtual
// system, piece by piece, x' from the member's first joint, in the display
// system: written with the figures with which the printed polynomials,
// multiplied and integrated between the printed limits, give the member's
// printed integral `printed` (the contributions table's), and that line.
std::vector<Equation> moment_lines(const std::string& member, const std::string& start,
                                   const post::polynomial::Piecewise& M, const post::polynomial::Piecewise& m,
                                   const std::string& printed, const std::string& m_name) {
    using post::polynomial::Poly;
    const post::polynomial::Piecewise Mr = M.refine(m.breaks()), mr = m.refine(M.breaks());
    std::vector<double> breaks = Mr.breaks();
    std::vector<Poly> Mp = Mr.pieces(), mp;
    if (mr.breaks().size() == breaks.size()) {
        mp = mr.pieces();
    } else {
        for (std::size_t k = 0; k + 1 < breaks.size(); ++k) mp.push_back(m.pieces()[m.index((breaks[k] + breaks[k + 1]) / 2.0)]);
    }
    // What rounding left of a cancelled term, beside the largest term of
    // its piece over the member, is no coefficient.
    const double reach = std::max(1.0, breaks.back() * units::quantity("length").factor);
    const auto clean = [&](Poly p) {
        std::vector<double> c = p.c();
        double largest = 0.0;
        for (std::size_t k = 0; k < c.size(); ++k) largest = std::max(largest, std::abs(c[k]) * std::pow(reach, k));
        for (std::size_t k = 0; k < c.size(); ++k)
            if (numbers::clean_beside(c[k] * std::pow(reach, k), largest) == 0.0) c[k] = 0.0;
        return Poly(std::move(c));
    };
    for (Poly& p : Mp) p = clean(displayed(p, "moment"));
    for (Poly& p : mp) p = clean(displayed(p, "length"));
    const numbers::ReadBack want = numbers::read_back(printed);
    const double f_length = units::quantity("length").factor;
    const auto position = [&](double x, int digits) {
        return digits ? numbers::coef(x * f_length, 2, digits) : num(x * f_length);
    };
    const auto total = [&](int digits) {
        double sum = 0.0;
        for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
            const Poly product = read_as_printed(Mp[k], digits) * read_as_printed(mp[k], digits);
            const Poly integral = product.integral();
            const double a = numbers::read_back(position(breaks[k], digits)).value;
            const double b = numbers::read_back(position(breaks[k + 1], digits)).value;
            sum += integral(b) - integral(a);
        }
        return sum;
    };
    int digits = numbers::COEF_DIGITS;
    while (digits < 12 && !(std::abs(total(digits) - want.value) <= want.half_unit * (1.0 + 1e-6))) ++digits;
    std::vector<Equation> out;
    for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
        const std::string head = k == 0 && !start.empty()
                                     ? "\\mathrm{" + member + "}\\ (x'\\ \\mathrm{from}\\ " + start + "):\\ "
                                     : "\\mathrm{" + member + "}:\\ ";
        out.push_back(eq(head + "M(x') = " +
                             equations::poly_latex(read_as_printed(Mp[k], digits), "x'", 2, digits) +
                             "\\ " + numbers::unit("moment") + ",\\quad " + m_name + "(x') = " +
                             equations::poly_latex(read_as_printed(mp[k], digits), "x'", 2, digits) +
                             "\\ " + numbers::unit("length") + "\\quad (" + position(breaks[k], digits) +
                             " \\leq x' \\leq " + position(breaks[k + 1], digits) + ")",
                         "substituted"));
    }
    out.push_back(eq("\\int_{\\mathrm{" + member + "}} M\\," + m_name + "\\,dx' = " + printed + "\\ " +
                         numbers::unit("rigidity_length"),
                     "result"));
    return out;
}

std::vector<Step> unit_load(builder::Ctx& ctx, const sd::Record& d) {
    const auto& ul = payload<sd::UnitLoad>(d);
    const double value = value_of(d);
    const bool sym = symbolic(ctx);
    const bool truss = ctx.truss();
    std::vector<Step> steps;

    std::string where, dirw;
    if (ul.target.kind == "beam") {
        where = "x = " + qt(ul.target.x, "length") + " from the left end of the beam";
        dirw = "vertical";
    } else {
        where = "joint " + ctx.labels.n(ul.target.node);
        dirw = ul.target.component == "x" ? "horizontal" : "vertical";
    }
    // Why there: the point the analysis finds deflecting most (a beam's
    // elastic curve, or the largest joint translation of a frame or truss).
    bool largest = false;
    if (ul.target.kind == "beam") {
        try {
            const sd::BeamLine line(ctx.model, ctx.result);
            const sd::Curve curve = sd::solve_curve(line);
            std::optional<sd::ReportPoint> best;
            for (const sd::ReportPoint& p : sd::critical(line, curve.v))
                if (!best || std::abs(p.v) > std::abs(best->v)) best = p;
            largest = best && std::abs(best->x - ul.target.x) <= 1e-9 * (1.0 + line.length);
        } catch (const core::DeflectionUnavailable&) {
            largest = false;
        }
    } else if (ctx.result.displacements) {
        double most = 0.0, here = 0.0;
        for (const auto& [node, dj] : *ctx.result.displacements) {
            most = std::max({most, std::abs(dj.ux), std::abs(dj.uy)});
            if (node == ul.target.node) here = std::abs(ul.target.component == "x" ? dj.ux : dj.uy);
        }
        largest = most > 0.0 && here >= most;
    }
    if (largest) {
        where += ul.target.kind == "beam" ? " (where the beam deflects most)"
                                          : " (a joint that moves most, along its larger translation)";
    }

    // The sense the load points in, and the other.
    const std::string sense = numbers::direction_word(ul.direction.first, ul.direction.second);
    const std::string opposite = numbers::direction_word(-ul.direction.first, -ul.direction.second);
    const std::string one_point =
        " The method gives the displacement at that one point along that one direction; the displacement "
        "at another point, or along another direction, takes a load of its own there.";

    Step first;
    const bool energy = castigliano(ctx);
    // A frame's truss members add their stretch to the sum.
    bool frame_bars = false;
    for (const core::Value& r : ul.rows.as_list()) frame_bars = frame_bars || (!truss && r.contains("bar"));
    if (energy) {
        first.title = "Castigliano's theorem";
        first.explanation =
            "A dummy load Q is applied at " + where + " in the " + dirw + " direction, pointing " + sense +
            ". The displacement there along Q is the derivative of the strain energy with respect to "
            "Q, evaluated at Q = 0. " +
            (truss ? std::string("Because \u2202N/\u2202Q = n (the axial force due to a unit load), the result is "
                                 "the same sum as the unit-load method.")
                   : std::string("Because \u2202M/\u2202Q = m (the moment due to a unit load), the result is "
                                 "the same integral as the unit-load method.")) +
            one_point;
        first.equations.push_back(
            eq(truss ? "\\Delta = \\sum \\frac{N L}{AE}\\frac{\\partial N}{\\partial Q}"
                     : "\\Delta = \\frac{\\partial U}{\\partial Q}\\Big|_{Q=0} = \\sum \\int "
                       "\\frac{M}{EI}\\frac{\\partial M}{\\partial Q}dx" +
                           std::string(frame_bars ? " + \\sum \\frac{N L}{AE}\\frac{\\partial N}{\\partial Q}" : ""),
               "governing", ctx.n()));
    } else {
        first.title = "Unit-load method";
        first.explanation = "A unit load is applied at " + where + " in the " + dirw + " direction, pointing " +
                            sense + "." + one_point;
        first.equations.push_back(eq(truss ? "\\Delta = \\sum \\frac{N n L}{AE}"
                                           : std::string("\\Delta = \\sum \\int \\frac{M m}{EI} dx") +
                                                 (frame_bars ? " + \\sum \\frac{N n L}{AE}" : ""),
                                     "governing", ctx.n()));
    }
    std::string virtual_text;
    std::optional<schema::Figure> virtual_figure;
    // The virtual system drawn: the unit load where it acts, located by the
    // chain of lengths, and the reactions that hold it, each with its
    // value, stated in the text.
    {
        const VirtualSystem vs = virtual_system(ctx, ul);
        core::Value loads = scenes::loads_scene(*vs.model, ctx.labels, equations::LoadLabels{});
        // Castigliano's Q is a symbol set to 0 once the derivative is taken;
        // what the figure draws is the load that gives that derivative, ∂M/∂Q
        // = m: a load of 1 in Q's place, never "Q = 1".
        const std::string one = "1 " + numbers::unit_text("force");
        for (core::Value& entry : loads.as_list()) entry[scene_keys::LABEL] = core::Value(one);
        scenes::SceneOptions opt;
        opt.loads = false;
        // (Its chain gives the unit load's place.)
        opt.reactions = vs.reactions;
        opt.extra.insert_or_assign(scene_keys::LOADS, std::move(loads));
        core::Value scene = scenes::structure_scene(*vs.model, ctx.labels, equations::LoadLabels{}, opt);
        // A reaction of zero has no arrow to stand by: its value, written
        // alone, would read as a label of the span it falls in, so the
        // figure leaves it out (the text lists the reactions drawn).
        if (core::Value* rs = scene.find(scene_keys::REACTIONS); rs != nullptr && rs->is_list()) {
            core::Value::List kept;
            for (core::Value& r : rs->as_list()) {
                const core::Value* value = r.find(scene_keys::VALUE);
                const core::Value* label = r.find(scene_keys::LABEL);
                const bool zero = value != nullptr && value->is_number() &&
                                  (value->as_number() == 0.0 ||
                                   (label != nullptr && label->is_text() &&
                                    label->as_text().find(" = 0 ") != std::string::npos));
                if (!zero) kept.push_back(std::move(r));
            }
            *rs = core::Value(std::move(kept));
        }
        const std::string drawn = scenes::reactions_drawn_text(scene.get(scene_keys::REACTIONS));
        const std::string unit = numbers::unit_text("force");
        virtual_text =
            (energy ? std::string(truss ? " \u2202N/\u2202Q is the axial force n" : " \u2202M/\u2202Q is the moment m") +
                          " that a load of 1 " + unit + " in the place of Q causes alone: the virtual system carries " +
                          "that load and no other (Q itself is 0)."
                    : " The virtual system carries a load of 1 " + unit + " there and no other load.") +
            (drawn.empty() ? "" : " " + drawn);
        virtual_figure = ctx.fig("unit_load", std::move(scene),
                                 std::string("Virtual system: ") + (energy ? "a load of 1 " : "the unit load of 1 ") +
                                     unit + " at the point whose displacement is sought" +
                                     (energy ? ", in the place of the dummy load Q," : "") + " and its reactions.");
    }
    if (!(ul.redundants.is_list() && !ul.redundants.as_list().empty())) {
        first.explanation += virtual_text;
        first.figure = std::move(virtual_figure);
    }
    steps.push_back(std::move(first));

    if (ul.redundants.is_list() && !ul.redundants.as_list().empty()) {
        Step vs;
        vs.title = "Virtual system";
        vs.explanation =
            std::string("For an indeterminate structure the ") +
            (energy ? "dummy load Q" : "unit load") +
            " may be applied to any stable released (primary) structure; " +
            (truss ? "the real member forces N are the final member forces."
                   : "the real moments M are the final moments.");
        // The one used here: the force method's, with its redundants named.
        std::vector<std::string> released;
        for (const core::Value& r : ul.redundants.as_list()) {
            released.push_back(method_sections::_txt(method_sections::_redundant_symbol(
                ctx, solver::methods::force_method::redundant_from_value(r))));
        }
        std::string names;
        for (std::size_t k = 0; k < released.size(); ++k) {
            if (k > 0) names += k + 1 == released.size() ? " and " : ", ";
            names += released[k];
        }
        vs.explanation += " Here it is the primary structure of the force method, with " + names + " released." +
                          virtual_text;
        vs.figure = std::move(virtual_figure);
        steps.push_back(std::move(vs));
    }

    // Over a symbolic stiffness the contribution is A·E·Δ (a force times a
    // length) or E·I·Δ (a rigidity times a length).
    const std::string over = truss ? "moment" : "rigidity_length";
    const std::string kind = sym ? over : "deflection";
    // The contributions take the figures with which, added as printed, they
    // give the printed displacement.
    std::vector<double> contributions;
    for (const core::Value& r : ul.rows.as_list()) contributions.push_back(shown(r.get("value").as_number(), kind));
    const numbers::ReadBack total =
        numbers::read_back(sym ? numbers::figures(shown(value, kind), 2) : num(shown(value, kind), 3));
    // Each column is written alike: one count of decimals, that of its
    // largest value with `digits` figures.
    // (The count of decimals of each number of figures is found once.)
    std::map<int, std::optional<int>> decimals_of;
    const auto written = [&](double c, int digits, bool text) {
        auto known = decimals_of.find(digits);
        if (known == decimals_of.end())
            known = decimals_of.emplace(digits, numbers::column_decimals(contributions, 4, digits)).first;
        const std::optional<int>& decimals = known->second;
        return decimals ? numbers::fixed_text(c, *decimals)
                        : text ? numbers::coef_text(c, 4, digits) : numbers::coef(c, 4, digits);
    };
    const int figures = numbers::substitution_digits(
        {std::vector<double>(contributions.size(), 1.0)}, {0.0},
        [&](int digits) {
            std::vector<double> x;
            for (const double c : contributions) x.push_back(numbers::read_back(written(c, digits, false)).value);
            return x;
        },
        {total.value}, {total.half_unit}, numbers::COEF_DIGITS);
    // A bar's factors N, n, L and AE take the figures with which their
    // product, N·n·L/AE as printed, gives its printed contribution; each
    // column is written alike, with one count of decimals
    // (numbers::column_text).
    const double per_length = shown(1.0, "deflection") / shown(1.0, "length");
    int factor_digits = numbers::COEF_DIGITS;
    struct Factors {
        std::vector<std::string> N, n, L, EA;
    };
    // A truss member of a frame stretches and does not bend: its row
    // ("bar") is a bar's row, in a table of its own.
    const auto is_bar = [&](const core::Value& r) { return truss || r.contains("bar"); };
    bool bars = false;
    for (const core::Value& r : ul.rows.as_list()) bars = bars || is_bar(r);
    std::vector<double> N_values, n_values, L_values, EA_values;
    if (bars) {
        for (const core::Value& r : ul.rows.as_list()) {
            if (!is_bar(r)) continue;
            N_values.push_back(shown(r.get("N").as_number(), "force"));
            n_values.push_back(r.get("n").as_number());
            L_values.push_back(shown(r.get("L").as_number(), "length"));
            EA_values.push_back(sym ? 0.0 : shown(r.get("EA").as_number(), "force"));
        }
    }
    const auto factors = [&](int d) {
        return Factors{numbers::column_text(N_values, 2, d), numbers::column_text(n_values, 4, d),
                       numbers::column_text(L_values, 2, d), numbers::column_text(EA_values, 0, d)};
    };
    if (bars) {
        const auto read = [](const std::string& t) { return numbers::read_back(t).value; };
        const auto holds = [&](int d) {
            const Factors f = factors(d);
            std::size_t k = 0;
            for (const core::Value& r : ul.rows.as_list()) {
                if (!is_bar(r)) continue;
                const numbers::ReadBack c =
                    numbers::read_back(written(shown(r.get("value").as_number(), kind), figures, false));
                double v = read(f.N[k]) * read(f.n[k]) * read(f.L[k]);
                if (!sym) {
                    const double ae = read(f.EA[k]);
                    if (ae == 0.0) return false;
                    v = v / ae * per_length;
                }
                ++k;
                if (std::abs(v - c.value) > c.half_unit * (1.0 + 1e-6)) return false;
            }
            return true;
        };
        while (factor_digits < 12 && !holds(factor_digits)) ++factor_digits;
    }
    const Factors bar_factors = bars ? factors(factor_digits) : Factors{};
    std::vector<double> integrals;
    for (const core::Value& r : ul.rows.as_list()) {
        if (!is_bar(r)) integrals.push_back(shown(r.get("integral").as_number(), "rigidity_length"));
    }
    const std::vector<std::string> integral_text = numbers::column_text(integrals, 4);
    core::Value::List rows, bar_rows;
    for (const core::Value& r : ul.rows.as_list()) {
        core::cancel::check();
        const std::string member = ctx.labels.m(static_cast<int>(r.get("member").as_int()));
        const double v = r.get("value").as_number();
        const std::string last = written(shown(v, kind), figures, true);
        if (is_bar(r)) {
            const std::size_t k = bar_rows.size();
            bar_rows.push_back(core::Value(core::Value::List{member, bar_factors.N[k], bar_factors.n[k],
                                                             bar_factors.L[k], sym ? std::string("AE") : bar_factors.EA[k],
                                                             last}));
        } else {
            // With sections but no material a member's rigidity is a
            // multiple of EI, EI that of the least I.
            const double EI = r.get("EI").as_number();
            const std::string sym_EI = EI == 1.0 ? std::string("EI") : core::num::general(EI, 4) + "EI";
            rows.push_back(core::Value(core::Value::List{
                member, integral_text[rows.size()],
                sym ? sym_EI : numbers::cell(EI, "rigidity", 0), last}));
        }
    }
    if (truss) rows = std::move(bar_rows);
    const std::string ratio_head =
        sym ? "(\u00d71/" + std::string(truss ? "AE" : "EI") + ", " +
                  numbers::unit_text(truss ? "moment" : "rigidity_length") + ")"
            : "(" + numbers::unit_text("deflection") + ")";
    const std::string n_head = energy ? "\u2202N/\u2202Q" : "n";
    const std::string ratio = truss ? (energy ? "N(\u2202N/\u2202Q)L/AE " : "NnL/AE ")
                                    : (energy ? "\u222bM(\u2202M/\u2202Q)/EI dx " : "\u222bMm/EI dx ");
    // Castigliano's sum names m by what it is there: the derivative of the
    // member action with respect to the dummy load.
    core::Value::List columns =
        truss ? core::Value::List{"Member", numbers::column("N", "force"), n_head, numbers::column("L", "length"),
                                  numbers::column("AE", "force"), ratio + ratio_head}
              : core::Value::List{"Member",
                                  numbers::column(energy ? "\u222bM(\u2202M/\u2202Q) dx" : "\u222bMm dx",
                                                  "rigidity_length"),
                                  numbers::column("EI", "rigidity"), ratio + ratio_head};
    Step mc;
    mc.title = "Member contributions";
    mc.table = table(std::move(columns), std::move(rows),
                     std::string(energy ? "Strain-energy derivative, summed over the members at Q = 0."
                                        : "Virtual-work sum.") +
                         (sym ? std::string() : method_sections::stiffness_conversion(ctx)));
    if (!truss) {
        // Each integral from the functions it multiplies, as printed.
        const std::string m_name = energy ? "\\frac{\\partial M}{\\partial Q}" : "m";
        mc.explanation = std::string("Each member's real moment M(x') and the moment ") +
                         (energy ? "\u2202M/\u2202Q" : "m(x')") + " of the virtual system " +
                         (energy ? "(per unit of Q)" : "(per unit load)") +
                         ", x' measured along the member from its first joint: their product integrated along the "
                         "member is its entry in the table.";
        std::size_t k = 0;
        for (const core::Value& r : ul.rows.as_list()) {
            if (is_bar(r)) continue;
            const int id = static_cast<int>(r.get("member").as_int());
            const std::string text = integral_text[k++];
            if (!ctx.result.fields.contains(id) || !r.contains("m")) continue;
            const std::string start = ctx.labels.n(ctx.model.member(id).i());
            for (Equation& e : moment_lines(ctx.labels.m(id), start, ctx.result.fields.at(id).M,
                                            solver::methods::force_method::piecewise_from_value(r.get("m")), text,
                                            m_name))
                mc.equations.push_back(std::move(e));
        }
    }
    steps.push_back(std::move(mc));
    if (!truss && !bar_rows.empty()) {
        // The truss members of a frame: their stretch, N n L/AE.
        Step tm;
        tm.title = "Truss members";
        tm.explanation = std::string("A truss member carries axial force only and does not bend: its share is ") +
                         (energy ? "N(\u2202N/\u2202Q)L/AE" : "NnL/AE") + ", N and " + n_head +
                         " its axial forces (tension positive) under the real loads and " +
                         (energy ? "per unit of Q" : "under the unit load") +
                         ". The other members bend and, as the method takes them, do not stretch.";
        tm.table = table(core::Value::List{"Member", numbers::column("N", "force"), n_head,
                                           numbers::column("L", "length"), numbers::column("AE", "force"),
                                           (energy ? "N(\u2202N/\u2202Q)L/AE " : "NnL/AE ") + ratio_head},
                         std::move(bar_rows), "The truss members' share of the sum.");
        steps.push_back(std::move(tm));
    }

    Step ds;
    ds.title = "Displacement";
    ds.explanation = std::string("A positive value is a displacement ") + sense + ", the way the " +
                     (energy ? "dummy load Q" : "unit load") + " points; a negative one is " + opposite + ".";
    ds.equations.push_back(eq(_v(ctx, value, "\\Delta"), "result"));
    ds.answer = _v(ctx, std::abs(value), "|\\Delta|") + displacement_sense(ul, value);
    steps.push_back(std::move(ds));
    return steps;
}

// ---------------------------------------------------------------------------
// From the displacement method

std::vector<Step> from_displacement(builder::Ctx& ctx, const sd::Record& d) {
    const auto& fd = payload<sd::FromDisplacement>(d);
    const bool numeric = fd.real && !symbolic(ctx);
    // Without E and I a translation is E·I·u (kN·m³): a length once divided
    // by E·I (kN·m²); a rotation E·I·θ (kN·m²).  Nothing over EI is 0.
    const auto over_EI = [](const std::string& value) { return value == "0" ? value : value + "/EI"; };
    // A displacement is judged against those about its joint: beside them,
    // what the solve left of a zero is 0.
    std::map<int, sd::JointRow> by_node;
    for (const sd::JointRow& r : fd.rows) by_node.insert_or_assign(r.node, r);
    const auto size = [&](int node, bool rotation) {
        return post_sections::detail::size_about(ctx.model, node, [&](int j) {
            if (!by_node.contains(j)) return 0.0;
            const sd::JointRow& o = by_node.at(j);
            return rotation ? std::abs(o.rz) : std::max(std::abs(o.ux), std::abs(o.uy));
        });
    };
    // At a hinge the member ends turn by different angles: such a joint
    // gets one row per member end, named by its member, with that end's
    // own rotation.
    const auto ends_at = [&](int node) {
        std::vector<solver::result::MemberEnd> ends;
        bool released = false;
        for (const auto& m : ctx.model.members_at(node)) {
            if (m.i() == node) {
                ends.emplace_back(m.id(), "i");
                released = released || m.release_i();
            }
            if (m.j() == node) {
                ends.emplace_back(m.id(), "j");
                released = released || m.release_j();
            }
        }
        if (!released) ends.clear();
        return ends;
    };
    bool hinged = false;
    for (const sd::JointRow& r : fd.rows) hinged = hinged || !ends_at(r.node).empty();
    core::Value::List rows;
    for (sd::JointRow r : fd.rows) {
        core::cancel::check();
        const double t = size(r.node, false);
        r.ux = numbers::clean_beside(r.ux, t);
        r.uy = numbers::clean_beside(r.uy, t);
        const double turn = size(r.node, true);
        const auto row = [&](const std::string& end, double rz) {
            rz = numbers::clean_beside(rz, std::max(turn, std::abs(rz)));
            core::Value::List out{ctx.labels.n(r.node)};
            if (hinged) out.emplace_back(end);
            if (numeric) {
                out.emplace_back(numbers::cell(r.ux, "deflection", 3));
                out.emplace_back(numbers::cell(r.uy, "deflection", 3));
                out.emplace_back(sci_text(rz));
            } else {
                out.emplace_back(over_EI(numbers::cell_figures(r.ux, "rigidity_length", 3)));
                out.emplace_back(over_EI(numbers::cell_figures(r.uy, "rigidity_length", 3)));
                out.emplace_back(over_EI(numbers::cell_figures(rz, "rigidity", 3)));
            }
            rows.push_back(core::Value(std::move(out)));
        };
        const std::vector<solver::result::MemberEnd> ends = ends_at(r.node);
        if (ends.empty()) row("\u2014", r.rz);
        for (const solver::result::MemberEnd& end : ends) {
            row(ctx.labels.m(end.first),
                ctx.result.end_rotations.contains(end) ? ctx.result.end_rotations.at(end) : r.rz);
        }
    }
    const std::string length = numeric ? "deflection" : "length";
    std::vector<Step> steps;
    Step jd;
    jd.title = "Joint displacements";
    // Where the values come from: the unknowns of the stiffness and the
    // slope-deflection methods; for any other method, which finds member
    // forces and not joint displacements, the stiffness method's solution of
    // the same structure, as the other method assumes it.
    const std::string& primary = ctx.result.primary_method;
    std::string source;
    if (primary == "direct_stiffness") {
        source = "The joint rotations and translations are the unknowns of the stiffness method, so they are read "
                 "directly from its solution";
    } else if (primary == "slope_deflection") {
        source = "The joint rotations and the sway translations are the unknowns of the slope-deflection method, so "
                 "they are read from its solution, the other translations following from them as the members, "
                 "which do not stretch, require";
    } else {
        source = std::string("This method finds the member forces, not the joint displacements: the joint rotations and "
                             "translations are those that the stiffness method gives for the same structure") +
                 (ctx.truss() ? "" : " with axially rigid members, as this method assumes") +
                 ", whose member forces agree with this method's";
    }
    jd.explanation = source + " (translations in " + numbers::unit_text(length) +
                     (numeric ? "" : " with EI in " + numbers::unit_text("rigidity")) +
                     ", rotations in rad, counter-clockwise positive).";
    if (hinged) {
        jd.explanation += " The member ends at a hinge rotate separately, so each has its own row, named by its member.";
    }
    core::Value::List columns{"Joint"};
    if (hinged) columns.emplace_back("Member end");
    for (std::string c : {numbers::column("u\u2093", length), numbers::column("uy", length), std::string("\u03b8 (rad)")})
        columns.emplace_back(std::move(c));
    jd.table = table(std::move(columns), std::move(rows), "Joint displacements.");
    steps.push_back(std::move(jd));

    if (ctx.stype() == "beam") {
        // The maximum is worked out here for the section only; the shared
        // analysis result keeps its own record.  A beam line that cannot fix
        // its elastic curve leaves the step out rather than the document.
        std::optional<sd::ReportPoint> best;
        try {
            const sd::BeamLine line(ctx.model, ctx.result);
            const sd::Curve curve = sd::solve_curve(line);
            for (const sd::ReportPoint& p : sd::critical(line, curve.v))
                if (!best || std::abs(p.v) > std::abs(best->v)) best = p;
        } catch (const core::DeflectionUnavailable&) {
            best.reset();
        }
        if (best) {
            Step mx;
            mx.title = "Maximum deflection";
            mx.explanation =
                "Inside each member the elastic curve follows from the end displacements and the "
                "member loads.";
            mx.equations.push_back(eq(max_line(ctx, best->v, best->x), "result"));
            mx.answer = delta_max(ctx, best->v);
            steps.push_back(std::move(mx));
        }
    }
    return steps;
}

using Builder = std::vector<Step> (*)(builder::Ctx&, const sd::Record&);

Builder builder_of(const std::string& code) {
    if (code == "double_integration") return &double_integration;
    if (code == "moment_area") return &moment_area;
    if (code == "conjugate_beam") return &conjugate;
    if (code == "unit_load" || code == "castigliano_deflection") return &unit_load;
    if (code == "from_displacement_method") return &from_displacement;
    throw core::KeyError("'" + code + "'");
}

}  // namespace

std::string _v(const builder::Ctx& ctx, double value, std::string_view sym) {
    const std::string s(sym);
    if (symbolic(ctx)) {
        const bool truss = ctx.truss();
        // A·Δ in kN·m (a force times a length, as a moment); E·I·Δ in kN·m³.
        const std::string kind = truss ? "moment" : "rigidity_length";
        return s + " = \\frac{" + numbers::figures(shown(value, kind), 2) + "\\ " + numbers::unit(kind) + "}{" +
               (truss ? "AE" : "EI") + "}";
    }
    // The length carries the figures from which the deflection unit's
    // value beside it follows: "−0.1246 ft = −1.495 in", not "−0.12 ft".
    const double small = shown(value, "deflection");
    const double per_length = shown(1.0, "deflection") / shown(1.0, "length");
    const std::string length = numbers::carried(
        shown(value, "length"), 2, [per_length](double x) { return x * per_length; },
        numbers::read_back(num(small, 3)));
    return s + " = " + length + "\\ " + numbers::unit("length") + " = " + q(value, "deflection");
}

std::string _theta(const builder::Ctx& ctx, double value) {
    if (symbolic(ctx)) return "\\frac{" + numbers::figures(shown(value, "rigidity"), 3) + "}{EI}";
    return numbers::sci(value) + "\\ \\mathrm{rad}";
}

double EI(const sd::BeamLinePtr& line) {
    if (!line) throw core::KeyError("'line'");
    return line->constant_EI ? line->EI(0.0) : 1.0;
}

std::string tt(const sd::Term& t, bool first, int extra, int digits) {
    const int np = t.n + extra;
    double divisor = 1.0;
    for (int k = 1; k <= extra; ++k) divisor *= static_cast<double>(t.n + k);
    const double c = t.coef / divisor;
    const bool negative = c < 0.0;
    const bool bracket = std::abs(t.a) > 1e-12;
    const std::string base = bracket ? "\\langle x - " + numbers::coef(t.a, 2, digits) + " \\rangle" : "x";
    std::string body = numbers::coef(std::abs(c), 3, digits);
    if (np > 1)
        body += base + "^{" + core::num::integer(np) + "}";
    else if (np == 1)
        body += base;
    else if (bracket)
        body += base + "^{0}";
    const std::string prefix = first ? (negative ? "-" : "") : (negative ? " - " : " + ");
    return prefix + body;
}

std::vector<schema::Section> sections(builder::Ctx& ctx, int start) {
    const std::string gate = ctx.truss() ? "joint_deflection" : "deflection";
    if (!ctx.result.deflection.has_value()) {
        if (ctx.stype() == "frame") ctx.gates.insert_or_assign("deflection", true);
        return {};
    }
    const sd::Record& d = *ctx.result.deflection;
    const std::string step_no = "STEP " + core::num::integer(start) + " \u2014 Deflection";

    // A deflection method that failed: one section that says why.
    if (!d.ok) {
        Step step;
        step.title = "Deflection";
        step.explanation = d.message;
        // A beam's problem asks for its largest deflection, and the final
        // tables still give each member's: say where they come from, as no
        // step here derives them.
        bool every_v = !ctx.truss() && ctx.stype() != "frame" && !ctx.result.fields.empty();
        for (const auto& [id, f] : ctx.result.fields) every_v = every_v && f.v.has_value();
        if (every_v) {
            step.explanation += std::string(step.explanation.empty() ? "" : " ") +
                                "The deflections in the final tables come instead from the joint "
                                "displacements of the analysis: along each member, M/EI is integrated "
                                "twice from the rotation and the displacement of its first end.";
        }
        ctx.gates.insert_or_assign(gate, true);
        return schema::moved_list(schema::Section{"deflection", step_no, schema::moved_list(std::move(step))});
    }

    core::cancel::check();
    const Builder make = builder_of(d.method);
    std::vector<Step> steps = make(ctx, d);
    core::cancel::check();
    if (d.symbolic) {
        Step st;
        st.title = "Stiffness";
        st.explanation = stiffness_note(ctx);
        // (A section or material assigned with a zero value is named as
        // such; the ratio of I is kept where E alone was never given.)
        const bool zero_assigned = method_sections::stiffness_gap(ctx).assigned;
        if (const auto relative =
                ctx.truss() || zero_assigned ? std::nullopt : sd::relative_rigidity(ctx.model)) {
            st.explanation = relative_stiffness_note(ctx, *relative);
        }
        steps.push_back(std::move(st));
    }
    ctx.gates.insert_or_assign(gate, true);
    // The unit-load routine serves Castigliano's theorem too and writes its
    // own code into the record: the heading names the method the steps
    // work, the one the student chose.
    const std::string shown_method =
        d.method == "unit_load" && castigliano(ctx) ? "castigliano_deflection" : d.method;
    return {schema::Section{"deflection",
                            step_no + " (" +
                                std::string(engine::method_catalog::title_of(shown_method)) + ")",
                            std::move(steps)}};
}

std::string displacement_sense(const sd::UnitLoad& ul, double value) {
    if (!(value != 0.0) || (ul.direction.first == 0.0 && ul.direction.second == 0.0)) return {};
    const double sign = value > 0.0 ? 1.0 : -1.0;
    std::string word = numbers::direction_word(sign * ul.direction.first, sign * ul.direction.second);
    std::string out = "\\ \\mathrm{(";
    for (const char c : word) out += c == ' ' ? std::string("\\ ") : std::string(1, c);
    return out + ")}";
}

}  // namespace solution::deflection_sections
