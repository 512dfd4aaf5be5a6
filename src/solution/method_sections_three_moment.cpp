// The derivation of Clapeyron's three-moment equation: the load term of every
// span, the moments that overhangs and joint couples settle, one numbered
// equation per equation of the solver's system and the support moments.
// Support moments are sagging positive as the solver keeps them.
//
// The equations are written in the display unit system.  Each is the
// solver's equation Σ c·M = rhs with its numbers rescaled together: with E·I
// left as a symbol the coefficients are lengths and the right-hand side a
// moment times a length per E·I (kN·m², kip·ft²); with real E·I the
// coefficients are rotations per moment and the right-hand side a rotation.
// The table of load terms is written in the same system, so that L, EI and
// 6Ax̄/L read from it give the equations' numbers.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "solution/builder.hpp"
#include "solution/method_sections.hpp"
#include "solution/method_sections_internal.hpp"
#include "solution/numbers.hpp"
#include "solver/methods/three_moment.hpp"
#include "units.hpp"

namespace solution::method_sections {

namespace {

using numbers::coef;
using numbers::coef_term;
using numbers::coef_text;
using numbers::q;
using numbers::qt;
using schema::Equation;
using schema::Section;
using schema::Step;
namespace tm = solver::methods::three_moment;

bool has(const std::vector<int>& list, int v) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

// A moment that the equations take as known, written with the figures of an
// equation's constant.
std::string known_moment(double value) {
    return coef(units::to_display(value, "moment")) + "\\ " + numbers::unit("moment");
}

}  // namespace

std::vector<Section> three_moment_sections(builder::Ctx& ctx, int start) {
    const auto rec = tm::ThreeMomentRecord::from_value(ctx.result.record);
    const auto sym = [&](int node, const std::string& side) {
        const std::string base = "M_{" + ctx.labels.n(node) + "}";
        return has(rec.split, node) ? base + "^{" + side + "}" : base;
    };
    const auto side_value = [&](const tm::MomentKey& key) {
        if (!rec.sides.contains(key)) throw core::KeyError("'" + tm::key_text(key) + "'");
        return rec.sides.at(key);
    };

    std::vector<Step> steps;
    {
        // L, EI and 6Ax̄/L make the equations' coefficients and right-hand
        // sides, so they are written with the figures of coefficients.
        const auto shown = [](double v, std::string_view kind) { return units::to_display(v, kind); };
        // Both 6Ax̄/L columns with one count of decimals.
        std::vector<double> terms;
        for (const auto& s : rec.spans) {
            terms.push_back(shown(6.0 * s.Ax_left / s.L, "rigidity"));
            terms.push_back(shown(6.0 * s.Ax_right / s.L, "rigidity"));
        }
        const std::vector<std::string> term_text = written_alike(terms, 2);
        std::vector<Row> rows;
        std::size_t k = 0;
        for (const auto& s : rec.spans) {
            rows.push_back({labels::pair_name(ctx.labels.n(s.left), ctx.labels.n(s.right)), coef_text(shown(s.L, "length")),
                            // With sections but no material a span's EI is
                            // a multiple of EI, EI that of the least I.
                            ctx.result.assumes_constant_EI
                                ? numbers::rigidity_multiple(s.EI)
                                : coef_text(shown(s.EI, "rigidity"), 0),
                            term_text[k], term_text[k + 1]});
            k += 2;
        }
        Step st{"Simple-span moment diagrams",
                "Each span is first treated as simply supported under its own loads. The area A of "
                "its moment diagram and the centroid distance x\u0304 enter the three-moment "
                "equation through 6Ax\u0304/L.",
                {Equation{"M_{i-1}\\frac{L_1}{E_1I_1} + 2M_i\\left(\\frac{L_1}{E_1I_1} + "
                          "\\frac{L_2}{E_2I_2}\\right) + M_{i+1}\\frac{L_2}{E_2I_2} = "
                          "-\\frac{6A_1\\bar{x}_1}{E_1I_1L_1} - \\frac{6A_2\\bar{x}_2}{E_2I_2L_2}",
                          ctx.n(), "governing"}}};
        st.table = make_table({"Span", numbers::column("L", "length"),
                               ctx.result.assumes_constant_EI ? std::string("EI")
                                                              : numbers::column("EI", "rigidity"),
                               numbers::column("6Ax\u0304/L from left", "rigidity"),
                               numbers::column("6Ax\u0304/L from right", "rigidity")},
                              rows,
                              "x\u0304\u2081 is measured from the left end of the span on the left "
                              "of a support; x\u0304\u2082 from the right end of the span on its "
                              "right." +
                                  (ctx.result.assumes_constant_EI ? std::string() : stiffness_conversion(ctx)));
        steps.push_back(std::move(st));
    }
    std::vector<tm::MomentKey> overhang_keys;
    for (const auto& o : rec.overhangs) {
        const std::string side = o.side == "left" ? "L" : "R";
        overhang_keys.emplace_back(o.support, side);
        steps.push_back(Step{"Overhang at " + ctx.labels.n(o.support),
                             "The overhang is statically determinate, so its moment at the support "
                             "is known from statics.",
                             {Equation{sym(o.support, side) + " = " + q(o.M, "moment"), std::nullopt,
                                       "result"}}});
    }
    for (const auto& [node, C] : rec.couples) {
        if (has(rec.fixed, node)) continue;
        const std::string sense = C > 0 ? "counter-clockwise" : "clockwise";
        const std::string change = C > 0 ? "drops" : "rises";
        const std::string letter = ctx.labels.n(node);
        std::string l;
        if (has(rec.split, node)) {
            const double shown = units::to_display(C, "moment");
            l = sym(node, "R") + " = " + sym(node, "L") + coef_term(-shown, "", false, 2) + "\\ " +
                numbers::unit("moment");
        } else {
            const std::string side = !rec.supports.empty() && rec.supports.front() == node ? "R" : "L";
            l = sym(node, side) + " = " + known_moment(side_value({node, side}));
        }
        const std::string mag = qt(std::abs(C), "moment");
        steps.push_back(Step{"Couple at " + letter,
                             "A " + mag + " " + sense + " couple acts at support " + letter +
                                 ", so the bending moment " + change + " by " + mag +
                                 " from just left of " + letter + " to just right of it.",
                             {Equation{l, std::nullopt, "governing"}}});
    }
    const bool symbolic_EI = ctx.result.assumes_constant_EI;
    const double f_moment = units::quantity("moment").factor;
    const double f_coef = symbolic_EI ? units::quantity("length").factor : 1.0 / f_moment;
    const double f_rhs = symbolic_EI ? units::quantity("rigidity").factor : 1.0;
    const auto is_known = [&](const tm::MomentKey& key) {
        return std::find(rec.known.begin(), rec.known.end(), key) != rec.known.end();
    };
    // The equations as a reader solves them: the known moments as printed
    // below, the others the unknowns, printed with two decimals; the
    // coefficients get the figures that take the printed answers.
    core::OrderedMap<std::string, double> known_shown;   // symbol → known moment as printed
    core::OrderedMap<std::string, double> unknown_value;  // symbol → its value (display)
    for (const auto& e : rec.equations) {
        for (const auto& [key, c] : e.terms) {
            const std::string s = sym(key.first, key.second);
            const double v = units::to_display(side_value(key), "moment");
            if (is_known(key)) {
                known_shown.insert_or_assign(s, numbers::read_back(coef(v)).value);
            } else {
                unknown_value.insert_or_assign(s, v);
            }
        }
    }
    const std::vector<std::string> unknown_syms = unknown_value.keys();
    std::vector<std::vector<double>> a_shown;
    std::vector<double> b_shown;
    for (const auto& e : rec.equations) {
        std::vector<double> row(unknown_syms.size(), 0.0);
        double rhs = e.rhs * f_rhs;
        for (const auto& [key, c] : e.terms) {
            const std::string s = sym(key.first, key.second);
            if (known_shown.contains(s)) {
                rhs -= c * f_coef * known_shown.at(s);
                continue;
            }
            for (std::size_t u = 0; u < unknown_syms.size(); ++u) {
                if (unknown_syms[u] == s) row[u] += c * f_coef;
            }
        }
        a_shown.push_back(std::move(row));
        b_shown.push_back(rhs);
    }
    std::vector<double> x_printed, x_half;
    for (const auto& [s, v] : unknown_value) {
        const numbers::ReadBack shown = numbers::read_back(numbers::num(v));
        x_printed.push_back(shown.value);
        x_half.push_back(shown.half_unit);
    }
    int digits = a_shown.size() == unknown_syms.size()
                     ? numbers::system_digits(a_shown, b_shown, x_printed, x_half,
                                              [](double v, int d) { return numbers::read_back(coef(v, 2, d)).value; })
                     : numbers::COEF_DIGITS;
    // A reader takes a known moment's term over with its printed
    // coefficient, and the right-hand side as printed: the figures hold for
    // those too, or grow until they do.
    if (!known_shown.empty() && a_shown.size() == unknown_syms.size()) {
        std::vector<numbers::SparseForm> exact_rows;
        for (const auto& row : a_shown) {
            numbers::SparseForm form;
            for (std::size_t u = 0; u < row.size(); ++u) form.emplace_back(u, row[u]);
            exact_rows.push_back(std::move(form));
        }
        const auto exact = numbers::solution_of(exact_rows, unknown_syms.size(), b_shown);
        const auto read = [](const std::string& t) { return numbers::read_back(t).value; };
        for (; exact && digits < 15; ++digits) {
            std::vector<numbers::SparseForm> rows;
            std::vector<double> rhs;
            for (const auto& e : rec.equations) {
                core::OrderedMap<std::string, double> sums;
                for (const auto& [key, c] : e.terms) {
                    const std::string s = sym(key.first, key.second);
                    sums.insert_or_assign(s, sums.get(s, 0.0) + c * f_coef);
                }
                numbers::SparseForm form;
                double b = read(coef(e.rhs * f_rhs, 2, digits));
                for (const auto& [s, c] : sums) {
                    const double printed_c = read(coef(c, 3, digits));
                    if (known_shown.contains(s)) {
                        b -= printed_c * known_shown.at(s);
                        continue;
                    }
                    for (std::size_t u = 0; u < unknown_syms.size(); ++u) {
                        if (unknown_syms[u] == s) form.emplace_back(u, printed_c);
                    }
                }
                rows.push_back(std::move(form));
                rhs.push_back(b);
            }
            if (numbers::solves_to(rows, unknown_syms.size(), rhs, *exact, x_printed, x_half)) break;
        }
    }
    std::vector<Equation> lines;
    for (const auto& e : rec.equations) {
        core::OrderedMap<std::string, double> sums;
        for (const auto& [key, c] : e.terms) {
            const std::string s = sym(key.first, key.second);
            sums.insert_or_assign(s, sums.get(s, 0.0) + c * f_coef);
        }
        std::string body;
        bool first = true;
        for (const auto& [s, c] : sums) {
            body += coef_term(c, s, first, 3, digits);
            first = false;
        }
        std::string tag;
        if (e.kind == "fixed_left") {
            tag = "\\ (fixed,\\ left\\ span)";
        } else if (e.kind == "fixed_right") {
            tag = "\\ (fixed,\\ right\\ span)";
        } else if (e.kind != "continuity") {
            throw core::KeyError("'" + e.kind + "'");
        }
        lines.push_back(Equation{"\\mathrm{Support\\ " + ctx.labels.n(e.support) + tag + ":}\\ " +
                                     body + " = " + coef(e.rhs * f_rhs, 2, digits),
                                 ctx.n(), "substituted"});
    }
    const auto known = [&](const tm::MomentKey& key) {
        return std::find(rec.known.begin(), rec.known.end(), key) != rec.known.end();
    };
    for (std::size_t p = 0; p < rec.supports.size(); ++p) {
        const int node = rec.supports[p];
        const bool split = has(rec.split, node);
        std::vector<tm::MomentKey> shown;
        if (split) {
            shown = {{node, "L"}, {node, "R"}};
        } else {
            shown = {{node, p == 0 ? "R" : "L"}};
        }
        for (const auto& key : shown) {
            const std::string name = sym(key.first, key.second) + " = ";
            if (!known(key)) {
                lines.push_back(Equation{name + q(side_value(key), "moment"), std::nullopt, "result"});
                continue;
            }
            const std::string text = name + known_moment(side_value(key));
            bool overhang =
                std::find(overhang_keys.begin(), overhang_keys.end(), key) != overhang_keys.end();
            if (!split) {
                for (const auto& o : rec.overhangs) overhang = overhang || o.support == node;
            }
            lines.push_back(Equation{text + (overhang ? "\\ \\mathrm{(overhang)}" : "\\ \\mathrm{(known)}"),
                                     std::nullopt, "governing"});
        }
    }
    steps.push_back(Step{"Three-moment equations",
                         "One equation is written for every interior support. A fixed support holds "
                         "the slope at zero, so each span beside it gets its own equation with an "
                         "imaginary span of zero length; the fixed support then takes any "
                         "difference between the moments on its two sides. The moment at a simple "
                         "end support is zero, unless a couple acts there or an overhang continues "
                         "beyond it.",
                         std::move(lines)});

    std::vector<Section> out;
    out.push_back(Section{"three_moment", step_heading(start, "Three-Moment Equation"), std::move(steps)});
    out.push_back(reactions_from_members(
        ctx, start + 1,
        "With the support moments known, each span is statically determinate. Its end shears "
        "follow from moment equilibrium of the span, and each reaction is the sum of the shears of "
        "the spans meeting at the support."));
    return out;
}

}  // namespace solution::method_sections
