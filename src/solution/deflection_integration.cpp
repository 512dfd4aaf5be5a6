#include "solution/deflection_sections_internal.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/linalg.hpp"
#include "solution/builder.hpp"
#include "solution/numbers.hpp"
#include "solution/post_sections.hpp"
#include "solver/deflection/beam_line.hpp"
#include "solver/deflection/methods.hpp"
#include "units.hpp"

namespace solution::deflection_sections {

namespace {

// The term with its coefficient (kN·m^(1−n)) and position (m) in the display
// system, so that M(x) and its integrals read in its units with x in its
// length unit.
sd::Term in_display(sd::Term t) {
    const double f_length = units::quantity("length").factor;
    t.coef = t.coef * units::quantity("moment").factor / std::pow(f_length, t.n);
    t.a = t.a * f_length;
    return t;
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


}  // namespace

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
        // A load that runs on across a joint ends and starts again there:
        // the two brackets cancel (and read alike, so the printed curve is
        // the same without them) and are not written.
        const std::vector<sd::Term> written = post_sections::detail::without_cancelling_pairs(di.terms);
        for (std::size_t k = 0; k < written.size(); ++k) {
            const sd::Term t = in_display(written[k]);
            m_expr += tt(t, k == 0, 0);
            th_line += tt(t, k == 0, 1, figures);
            v_expr += tt(t, k == 0, 2, figures);
        }
        if (written.empty()) m_expr = th_line = v_expr = "0";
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
    } else if (symbolic(ctx)) {
        // Each member's rigidity a multiple of the symbol EI: the constants
        // are EI times the slope and the deflection at x = 0.
        bc.equations.push_back(eq("C_1 = EI\\,\\theta(0) = " + constant_text(di.curve.C1, "rigidity") + "\\ " +
                                      numbers::unit("rigidity") + ",\\quad C_2 = EI\\,v(0) = " +
                                      constant_text(di.curve.C2, "rigidity_length") + "\\ " +
                                      numbers::unit("rigidity_length"),
                                  "result"));
        for (const Jump& j : jumps) {
            bc.equations.push_back(eq("EI\\," + j.symbol + " = " + constant_text(j.value, "rigidity") + "\\ " +
                                          numbers::unit("rigidity"),
                                      "result"));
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

}  // namespace solution::deflection_sections
