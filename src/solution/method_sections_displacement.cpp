// The derivations of the displacement methods: slope-deflection, moment
// distribution and Kani's method.  The solvers keep end moments, joint
// rotations and chord rotations counter-clockwise positive; these sections
// show them clockwise positive by reversing their sign, while sway
// translations, stiffness and distribution factors, rotation factors and the
// sway-equation coefficients keep their stored signs.
//
// The equation lines are written in the display unit system: every number is
// scaled by the display factor of its own dimension (a moment, a moment per
// unknown, a force for the sway equations, a chord rotation per unit of
// translation), so that each line still balances and reads in the units
// written after its results.  The tables are written in the same system.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/cancel.hpp"
#include "core/parallel.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "core/text.hpp"
#include "solution/builder.hpp"
#include "solution/method_sections.hpp"
#include "solution/method_sections_internal.hpp"
#include "solution/numbers.hpp"
#include "solution/parallel.hpp"
#include "solver/methods/kani.hpp"
#include "solver/methods/moment_distribution.hpp"
#include "solver/methods/slope_deflection.hpp"
#include "units.hpp"

namespace solution::method_sections {

namespace {

// The most significant figures the coefficients of the slope-deflection
// equations are written with: more than a reader uses by hand.
constexpr int MOST_FIGURES = 8;

using core::num::integer;
using numbers::coef;
using numbers::coef_term;
using numbers::coef_text;
using numbers::num;
using numbers::plain;
using numbers::q;
using numbers::sci;
using schema::Equation;
using schema::Section;
using schema::Step;
namespace dp = solver::methods::displacement;
using EndKey = solver::result::MemberEnd;

Equation line(std::string latex, std::optional<int> number, std::string role) {
    return Equation{std::move(latex), number, std::move(role)};
}

// The largest end moment of `moments` at the joints of each member (the
// member's own and those of the members that meet it there), made in one
// pass over the moments: a frame's table asks it of every end.
class MomentsAbout {
public:
    MomentsAbout(const builder::Ctx& ctx, const dp::EndMap& moments) : ctx_(ctx) {
        for (const auto& [end, v] : moments) {
            const auto& o = ctx.model.member(end.first);
            for (const int joint : {o.i(), o.j()}) {
                double& size = at_joint_[joint];
                size = std::max(size, std::abs(v));
            }
        }
    }
    double operator()(int id) const {
        const auto& m = ctx_.model.member(id);
        return std::max(at(m.i()), at(m.j()));
    }

private:
    double at(int joint) const {
        const auto it = at_joint_.find(joint);
        return it == at_joint_.end() ? 0.0 : it->second;
    }
    const builder::Ctx& ctx_;
    std::unordered_map<int, double> at_joint_;
};

// The end moments of members as the sections show them: clockwise
// positive, and 0 where a moment is rounding beside the end moments that
// meet at the member's joints (a pinned end the solver left at 1e-9 kN·m,
// the free end of a rafter at a hinge that an iteration stopped short of
// zero).  The largest moment at each joint is found once, in one pass over
// the moments: every end of a large frame asks for its own.
class ShownEndMoments {
public:
    ShownEndMoments(const builder::Ctx& ctx, const dp::EndMoments& moments) : ctx_(ctx), moments_(moments) {
        for (const auto& [id, ends] : moments) {
            const auto& m = ctx.model.member(id);
            const double size = std::max(std::abs(ends.first), std::abs(ends.second));
            for (const int joint : {m.i(), m.j()}) {
                double& at = at_joint_[joint];
                at = std::max(at, size);
            }
        }
    }
    // Member `id`'s moment at end i (`at_i`) or j; core::KeyError for a
    // member without moments.
    double operator()(int id, bool at_i) const {
        if (!moments_.contains(id)) throw core::KeyError(integer(id));
        const auto& pair = moments_.at(id);
        const auto& m = ctx_.model.member(id);
        const double size = std::max(at(m.i()), at(m.j()));
        return numbers::clean_beside(-(at_i ? pair.first : pair.second), size);
    }

private:
    double at(int joint) const {
        const auto it = at_joint_.find(joint);
        return it == at_joint_.end() ? 0.0 : it->second;
    }
    const builder::Ctx& ctx_;
    const dp::EndMoments& moments_;
    std::unordered_map<int, double> at_joint_;
};

// One result line per member: both end moments, clockwise positive.
std::vector<Equation> final_moment_lines(const builder::Ctx& ctx, const dp::EndMoments& moments) {
    const ShownEndMoments shown(ctx, moments);
    std::vector<Equation> out;
    for (const auto& [id, pair] : moments) {
        core::cancel::check();
        out.push_back(line(_end(ctx, id, "i") + " = " + q(shown(id, true), "moment") + ",\\quad " +
                               _end(ctx, id, "j") + " = " + q(shown(id, false), "moment"),
                           std::nullopt, "result"));
    }
    return out;
}

std::string theta_sym(const builder::Ctx& ctx, int node) {
    return "\\theta_{" + ctx.labels.n(node) + "}";
}

std::string delta_sym(std::size_t k) {
    return "\\Delta_{" + integer(static_cast<std::int64_t>(k) + 1) + "}";
}

// The display factor of a quantity kind in the active system.
double factor(std::string_view kind) { return units::quantity(kind).factor; }

using core::text::join;

// The pivot translation of a sway mode, "ux@<joint>" or "uy@<joint>", as
// words and the joint's letter: ("horizontal", "C").
std::pair<std::string, std::string> sway_pivot(const builder::Ctx& ctx, const solver::kinematics::SwayMode& mode) {
    const std::string& ref = mode.reference;
    const auto at = ref.find('@');
    const std::optional<std::int64_t> joint =
        at == std::string::npos ? std::nullopt : core::num::parse_integer(ref.substr(at + 1));
    if (!joint || (ref.compare(0, at, "ux") != 0 && ref.compare(0, at, "uy") != 0)) {
        throw core::ValueError("malformed sway-mode reference '" + ref + "'");
    }
    return {ref[1] == 'x' ? "horizontal" : "vertical", ctx.labels.n(static_cast<int>(*joint))};
}

// What each sway unknown is: "Δ1 is the horizontal translation of joint C
// and Δ2 the horizontal translation of joint D (positive to the right); ..."
std::string sway_unknowns_text(const builder::Ctx& ctx, const std::vector<solver::kinematics::SwayMode>& modes) {
    std::vector<std::string> parts;
    bool across = false, up = false;
    for (std::size_t k = 0; k < modes.size(); ++k) {
        const auto [dir, joint] = sway_pivot(ctx, modes[k]);
        (dir == "horizontal" ? across : up) = true;
        parts.push_back("\u0394" + integer(static_cast<std::int64_t>(k) + 1) + (k == 0 ? " is" : "") + " the " +
                        dir + " translation of joint " + joint);
    }
    std::string out = " " + join(parts, parts.size() > 2 ? ", " : " and ");
    if (parts.size() > 2) {
        const std::size_t last = out.rfind(", ");
        out.replace(last, 2, " and ");
    }
    out += std::string(" (positive ") + (across && up ? "to the right and upward" : across ? "to the right" : "upward") +
           "); the other joints move with them as the members, which do not stretch, require.";
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Slope-deflection

std::vector<Section> sd_sections(builder::Ctx& ctx, int start) {
    const auto rec = solver::methods::slope_deflection::SlopeDeflectionRecord::from_value(
        ctx.result.record);
    const auto& setup = rec.setup;
    const std::string ei = ctx.result.assumes_constant_EI ? "EI" : "";
    // Display factors: a moment, a force (the sway equations, in moment per
    // unit translation), a length, and each kind of unknown (E·I·θ and
    // E·I·Δ when E·I stays a symbol, θ and Δ otherwise).
    const double f_moment = factor("moment");
    const double f_length = factor("length");
    const double f_force = factor("force");
    const double f_theta = ei.empty() ? 1.0 : factor("rigidity");
    const double f_delta = ei.empty() ? f_length : factor("rigidity_length");

    std::vector<std::string> unknowns;
    for (int node : setup.rot_nodes) unknowns.push_back(theta_sym(ctx, node));
    for (std::size_t k = 0; k < setup.modes.size(); ++k) unknowns.push_back(delta_sym(k));
    core::OrderedMap<int, std::string> inv;
    for (const auto& [node, index] : rec.theta_index) inv.insert_or_assign(index, theta_sym(ctx, node));
    std::set<int> is_delta;
    for (const auto& [k, index] : rec.delta_index) {
        inv.insert_or_assign(index, delta_sym(static_cast<std::size_t>(k)));
        is_delta.insert(index);
    }
    const auto sym_of = [&](int index) -> const std::string& {
        if (!inv.contains(index)) throw core::KeyError(integer(index));
        return inv.at(index);
    };

    // The displacements are substituted back into the printed member-end
    // equations to give the printed end moments, so each is written with as
    // many figures as that takes (x_digits), and the coefficients with as
    // many as solving the printed equations for those figures takes
    // (c_digits).  Both are found in display units, as the lines read.
    const std::size_t n_unknowns = rec.solution.size();
    const auto kind_of = [&](std::size_t k) -> std::string {
        const bool delta = is_delta.count(static_cast<int>(k)) != 0;
        if (ei == "EI") return delta ? "rigidity_length" : "rigidity";
        return delta ? "length" : "rotation";
    };
    // The unknowns in display units as the printed system gives them, where
    // its coefficients are held to MOST_FIGURES (below); else the solution.
    std::optional<std::vector<double>> from_printed_system;
    const auto unknown_text = [&](std::size_t k, int digits) {
        const bool delta = is_delta.count(static_cast<int>(k)) != 0;
        const double shown = delta ? rec.solution[k] : -rec.solution[k];
        const std::string kind = kind_of(k);
        const double v = from_printed_system ? (*from_printed_system)[k]
                                             : kind == "rotation" ? shown : units::to_display(shown, kind);
        return ei == "EI" ? coef(v, 4, digits) : numbers::coef_sci(v, digits);
    };
    const auto written = [&](int digits) {
        std::vector<double> x;
        for (std::size_t k = 0; k < n_unknowns; ++k) {
            x.push_back(numbers::read_back(unknown_text(k, digits)).value);
        }
        return x;
    };
    const auto form_constant = [&](const dp::LinearForm& f) { return -f.constant * f_moment; };
    const auto form_coef = [&](int index, double c) {
        const bool delta = is_delta.count(index) != 0;
        return (delta ? -c : c) * f_moment / (delta ? f_delta : f_theta);
    };
    // The joint and sway equations as a reader takes them from the page:
    // the member-end lines' numbers and the equations' own, written with
    // `digits` figures, in the display unknowns.
    const auto read = [](const std::string& text) { return numbers::read_back(text).value; };
    // A form's printed coefficients by unknown (each unknown once), and its
    // printed constant.
    const auto printed_form = [&](const dp::LinearForm& f, int digits) {
        std::pair<std::vector<std::pair<std::size_t, double>>, double> out{{}, 0.0};
        for (const auto& [index, c] : f.coef) {
            if (index < 0 || static_cast<std::size_t>(index) >= n_unknowns) continue;
            const double shown = form_coef(index, c);
            // A coefficient of one is printed as the bare symbol.
            out.first.emplace_back(static_cast<std::size_t>(index),
                                   0.0 + (std::abs(std::abs(shown) - 1.0) < 1e-12 ? shown
                                                                                  : read(coef(shown, 3, digits))));
        }
        if (std::abs(f.constant) > 1e-12) out.second = read(coef(form_constant(f), 2, digits));
        return out;
    };
    const auto form_of = [&](int member, const std::string& end) -> const dp::LinearForm& {
        if (!rec.forms.contains(member)) throw core::KeyError(integer(member));
        return end == "i" ? rec.forms.at(member).i : rec.forms.at(member).j;
    };
    // Each equation reaches the unknowns of a joint and its neighbours (a
    // sway equation those of a storey): its coefficients by unknown, the
    // others zero.
    // `sway_digits` those of the chord rotations and the work term of a sway
    // equation (`digits` when none is given).
    const auto printed_system = [&](int digits, std::optional<int> sway_digits = std::nullopt) {
        const int s_digits = sway_digits.value_or(digits);
        std::vector<numbers::SparseForm> a;
        std::vector<double> b;
        for (const auto& e : rec.equations) {
            core::cancel::check();
            std::map<std::size_t, double> row;
            double rhs = 0.0;
            const auto add = [&](const dp::LinearForm& f, double factor) {
                const auto [coefs, constant] = printed_form(f, digits);
                for (const auto& [k, c] : coefs) row[k] += factor * c;
                rhs -= factor * constant;
            };
            if (const auto* je = std::get_if<solver::methods::slope_deflection::JointEquation>(&e)) {
                for (const auto& [m, end] : je->terms) add(form_of(m, end), 1.0);
                rhs += read(coef(-je->applied * f_moment, 2, digits));
            } else {
                const auto& se = std::get<solver::methods::slope_deflection::SwayEquation>(e);
                for (const auto& [m, p] : se.terms) {
                    const double psi = read(coef(-p / f_length, 4, s_digits));
                    add(form_of(m, "i"), psi);
                    add(form_of(m, "j"), psi);
                }
                rhs -= read(coef(se.work * f_force, 3, s_digits));
            }
            a.emplace_back(row.begin(), row.end());
            b.push_back(rhs);
        }
        return std::pair{std::move(a), std::move(b)};
    };
    int x_digits = 4;
    int c_digits = numbers::COEF_DIGITS;
    // The unknowns as printed at x_digits, and half a unit of each one's
    // last printed figure.
    const auto printed_unknowns = [&] {
        std::pair<std::vector<double>, std::vector<double>> out;
        for (std::size_t k = 0; k < n_unknowns; ++k) {
            const numbers::ReadBack shown = numbers::read_back(unknown_text(k, x_digits));
            out.first.push_back(shown.value);
            out.second.push_back(shown.half_unit);
        }
        return out;
    };
    const ShownEndMoments shown_final(ctx, rec.moments);
    // The fewest figures of the coefficients at which the member-end lines,
    // worked with the printed unknowns, give the printed end moments: an end
    // moment on a rounding tie (23.175 printed 23.18) moves off it by the
    // rounding of 1.33333 for 4/3, and is held there by the figures that
    // bring the line within a thousandth of half a unit of it.
    int c_least = numbers::COEF_DIGITS;
    // (One pass more once the unknowns are taken from the printed system,
    // for the figures they are written with.)
    for (int pass = 0; pass < (from_printed_system ? 4 : 3); ++pass) {
        core::cancel::check();
        // Each end's form reaches a few unknowns: its printed coefficients
        // by unknown, in order, the others zero.
        std::vector<numbers::SparseForm> a;
        std::vector<double> constant, target, half, exact;
        for (const auto& [member, forms] : rec.forms) {
            core::cancel::check();
            if (!rec.moments.contains(member)) continue;
            for (const auto* end : {"i", "j"}) {
                const bool at_i = std::string(end) == "i";
                const dp::LinearForm& f = at_i ? forms.i : forms.j;
                std::map<std::size_t, double> row;
                for (const auto& [index, c] : f.coef) {
                    if (index >= 0 && static_cast<std::size_t>(index) < n_unknowns) {
                        row[static_cast<std::size_t>(index)] += read(coef(form_coef(index, c), 3, c_digits));
                    }
                }
                a.emplace_back(row.begin(), row.end());
                constant.push_back(std::abs(f.constant) > 1e-12
                                       ? read(coef(form_constant(f), 2, c_digits))
                                       : 0.0);
                exact.push_back(shown_final(member, at_i) * f_moment);
                const std::string moment = num(exact.back(), 2);
                target.push_back(read(moment));
                half.push_back(numbers::read_back(moment).half_unit);
            }
        }
        x_digits = numbers::substitution_digits(a, n_unknowns, constant, written, target, half);
        if (c_digits < MOST_FIGURES) {
            const std::vector<double> x = written(x_digits);
            bool holds = true;
            for (std::size_t r = 0; r < a.size() && holds; ++r) {
                double v = constant[r];
                for (const auto& [k, c] : a[r]) v += c * x[k];
                holds = numbers::gives_printed(v, exact[r], target[r], half[r]);
            }
            if (!holds) {
                c_least = ++c_digits;
                --pass;  // the same pass with the finer coefficients
                continue;
            }
        }
        if (from_printed_system) break;
        const std::vector<double> x_exact = written(15);
        const auto [x_printed, x_half] = printed_unknowns();
        int digits = c_least;
        for (; digits <= MOST_FIGURES; ++digits) {
            core::cancel::check();  // a solve of the printed system each
            const auto [a_printed, b_printed] = printed_system(digits);
            if (numbers::solves_to(a_printed, n_unknowns, b_printed, x_exact, x_printed, x_half)) break;
        }
        if (digits > MOST_FIGURES) {
            // An answer a hair from its rounding boundary would take the
            // coefficients to fifteen figures, which no reader uses: they
            // keep MOST_FIGURES, and the unknowns are printed as that printed
            // system gives them (the end moments they give are checked in
            // the next pass).
            digits = MOST_FIGURES;
            const auto [a_printed, b_printed] = printed_system(digits);
            from_printed_system = numbers::solution_of(a_printed, n_unknowns, b_printed);
            c_digits = digits;
            if (from_printed_system) continue;
        }
        if (digits == c_digits) break;
        c_digits = digits;
    }
    // The chord rotations and the work of a sway equation take the fewest
    // figures, from four up, at which the printed system still gives the
    // printed unknowns: no more than the member-end rows they multiply need.
    int sway_digits = 4;
    {
        const std::vector<double> x_exact = written(15);
        const auto [x_printed, x_half] = printed_unknowns();
        for (; sway_digits < c_digits; ++sway_digits) {
            core::cancel::check();
            const auto [a_printed, b_printed] = printed_system(c_digits, sway_digits);
            if (numbers::solves_to(a_printed, n_unknowns, b_printed, x_exact, x_printed, x_half)) break;
        }
    }

    // Where the unknowns are those the printed system gives, the end moments
    // are those they give in the printed member-end lines: the solution of
    // the printed equations and the exact one part by some 10⁻¹⁰, which a
    // moment that is the small difference of large terms shows in its
    // fourth figure (0.0059645 against 0.005965 kN·m of 178 kN·m terms).
    dp::EndMoments final_moments = rec.moments;
    if (from_printed_system) {
        const std::vector<double> x = written(x_digits);
        for (const auto& [member, forms] : rec.forms) {
            core::cancel::check();
            if (!final_moments.contains(member)) continue;
            for (const bool at_i : {true, false}) {
                const auto [coefs, constant] = printed_form(at_i ? forms.i : forms.j, c_digits);
                double v = constant;
                for (const auto& [k, c] : coefs) v += c * x[k];
                const double exact = shown_final(member, at_i) * f_moment;
                const numbers::ReadBack printed = numbers::read_back(num(exact, 2));
                if (numbers::gives_printed(v, exact, printed.value, printed.half_unit)) continue;
                auto pair = final_moments.at(member);
                (at_i ? pair.first : pair.second) = -v / f_moment;
                final_moments.insert_or_assign(member, pair);
            }
        }
    }

    std::vector<Step> steps;
    steps.push_back(Step{"Sign convention",
                         "Member-end moments and joint rotations are taken as positive when "
                         "clockwise."});
    {
        std::string expl = "The unknowns are the rotations of the joints that are free to rotate";
        if (!setup.modes.empty()) {
            expl += " and " + integer(static_cast<std::int64_t>(setup.modes.size())) +
                    " sidesway translation(s)";
        }
        expl += ". Fixed supports have zero rotation.";
        if (!setup.modes.empty()) expl += sway_unknowns_text(ctx, setup.modes);
        const std::string l =
            unknowns.empty() ? "\\mathrm{none}" : "\\mathrm{Unknowns:}\\ " + join(unknowns, ",\\ ");
        steps.push_back(Step{"Unknown displacements", expl, {line(l, std::nullopt, "governing")}});
    }
    if (!setup.cantilevers.empty()) {
        std::vector<std::string> names;
        for (const auto& c : setup.cantilevers) names.push_back(ctx.labels.m(c.member));
        steps.push_back(Step{"Cantilever overhangs",
                             "Member(s) " + join(names, ", ") +
                                 " are statically determinate overhangs. Their end moments are "
                                 "found by statics and applied to the joints they support."});
    }
    {
        Step s{"Fixed-end moments", ""};
        // With the figures of the member-end lines below, whose constants
        // they are.
        s.table = _fem_table(ctx, setup, c_digits);
        steps.push_back(std::move(s));
    }
    {
        std::vector<Equation> eqs;
        eqs.push_back(line("M_{ij} = FEM_{ij} + \\frac{2EI}{L}\\left(2\\theta_i + \\theta_j - "
                           "3\\psi\\right)",
                           ctx.n(), "governing"));
        // One line per member whose chord turns, its rotation the sum over
        // the sway modes, ψ = Σ ψ_k·Δ_k, as the end-moment lines below use it.
        std::vector<std::string> psi_lines;
        const auto psi_line = [&](int member) {
            std::string body;
            for (std::size_t k = 0; k < setup.modes.size(); ++k) {
                const auto& psi = setup.modes[k].psi;
                if (!psi.contains(member) || std::abs(psi.at(member)) <= 1e-12) continue;
                body += coef_term(-psi.at(member) / f_length, delta_sym(k), body.empty(), 4,
                                  c_digits);
            }
            if (!body.empty()) psi_lines.push_back("\\psi_{" + ctx.labels.m(member) + "} = " + body);
        };
        std::set<int> listed;
        for (const auto& [member, info] : setup.members) {
            psi_line(member);
            listed.insert(member);
        }
        for (const auto& mode : setup.modes) {
            for (const auto& [member, v] : mode.psi) {
                if (listed.insert(member).second) psi_line(member);
            }
        }
        if (!psi_lines.empty()) eqs.push_back(line(join(psi_lines, ",\\ "), std::nullopt, "governing"));
        for (const auto& [member, forms] : rec.forms) {
            core::cancel::check();
            for (const auto* end : {"i", "j"}) {
                const dp::LinearForm& f = std::string(end) == "i" ? forms.i : forms.j;
                std::string body;
                if (std::abs(f.constant) > 1e-12) body = coef(form_constant(f), 2, c_digits);
                for (const auto& [index, c] : f.coef) {
                    body += coef_term(form_coef(index, c), ei + sym_of(index), body.empty(), 3,
                                      c_digits);
                }
                eqs.push_back(line(_end(ctx, member, end) + " = " + (body.empty() ? "0" : body),
                                   std::nullopt, "substituted"));
            }
        }
        steps.push_back(Step{"Slope-deflection equations",
                             "One equation is written for each member end.", std::move(eqs)});
    }
    {
        std::vector<Equation> eqs;
        for (const auto& e : rec.equations) {
            core::cancel::check();
            std::string l;
            if (const auto* je = std::get_if<solver::methods::slope_deflection::JointEquation>(&e)) {
                std::vector<std::string> ends;
                for (const auto& [m, end] : je->terms) ends.push_back(_end(ctx, m, end));
                l = "\\mathrm{Joint\\ " + ctx.labels.n(je->node) + ":}\\ " + join(ends, " + ") +
                    " = " + coef(-je->applied * f_moment, 2, c_digits);
            } else {
                const auto& se = std::get<solver::methods::slope_deflection::SwayEquation>(e);
                std::vector<std::string> pieces;
                for (const auto& [m, p] : se.terms) {
                    pieces.push_back("(" + _end(ctx, m, "i") + " + " + _end(ctx, m, "j") + ")(" +
                                     coef(-p / f_length, 4, sway_digits) + ")");
                }
                l = "\\mathrm{Sway\\ " + integer(se.mode + 1) + ":}\\ " + join(pieces, " + ") +
                    " + (" + coef(se.work * f_force, 3, sway_digits) + ") = 0";
            }
            eqs.push_back(line(std::move(l), ctx.n(), "governing"));
        }
        for (std::size_t k = 0; k < n_unknowns; ++k) {
            const std::string value = unknown_text(k, x_digits) + "\\ " + numbers::unit(kind_of(k));
            eqs.push_back(line(ei + sym_of(static_cast<int>(k)) + " = " + value, std::nullopt,
                               "result"));
        }
        // The story-shear condition only where the joints can sway.
        steps.push_back(Step{"Equilibrium equations",
                             std::string("The member-end moments at each free joint must balance any applied "
                                         "moment.") +
                                 (setup.modes.empty()
                                      ? ""
                                      : " For each sidesway mode, the virtual work of the end moments "
                                        "through the chord rotations plus that of the loads must vanish "
                                        "(this is the story-shear condition)."),
                             std::move(eqs)});
    }
    steps.push_back(Step{"Final member-end moments",
                         "Substituting the displacements into the slope-deflection equations "
                         "(clockwise positive):",
                         final_moment_lines(ctx, final_moments)});

    std::vector<Section> out;
    out.push_back(Section{"slope_deflection", step_heading(start, "Slope-Deflection Method"),
                          std::move(steps)});
    out.push_back(reactions_from_members(
        ctx, start + 1,
        "With the end moments known, each member's end shears follow from its moment "
        "equilibrium, and the reactions from equilibrium of the joints."));
    return out;
}

// ---------------------------------------------------------------------------
// Moment distribution

std::vector<Section> md_sections(builder::Ctx& ctx, int start) {
    // A large frame's record takes a good part of a second to free: that
    // goes on a thread of its own once the sections are made (or given up).
    const core::parallel::FreedLater held(
        solver::methods::moment_distribution::MomentDistributionRecord::from_value(ctx.result.record));
    const auto& rec = *held;
    const auto& setup = rec.setup;

    std::vector<EndKey> keys;
    std::vector<std::string> head{"Row"};
    for (const auto& [id, info] : setup.members) {
        core::cancel::check();
        for (const auto* end : {"i", "j"}) {
            keys.emplace_back(info.id, end);
            head.push_back(_plain_end(ctx, info.id, end));
        }
    }
    // An overhang is worked by statics: the moment it holds its joint with
    // is known and stays, so it is a column of its own (FEM and Final), and
    // each joint's columns balance as the table's text says.
    struct Overhang {
        EndKey end;
        double moment = 0.0;  // clockwise positive on the overhang
    };
    std::vector<Overhang> overhangs;
    {
        std::set<int> joints;
        for (const auto& [id, info] : setup.members) joints.insert({info.i, info.j});
        for (const auto& c : setup.cantilevers) {
            if (!joints.contains(c.root) || !ctx.result.end_forces.contains(c.member)) continue;
            const auto& m = ctx.model.member(c.member);
            const bool at_i = m.i() == c.root;
            const auto& ef = ctx.result.end_forces.at(c.member);
            overhangs.push_back({EndKey{c.member, at_i ? "i" : "j"}, -(at_i ? ef.M_i : ef.M_j)});
            head.push_back(_plain_end(ctx, c.member, at_i ? "i" : "j"));
        }
    }
    const std::set<int> rotating(setup.rot_nodes.begin(), setup.rot_nodes.end());
    // A couple applied at a joint that is balanced (or at a pinned end,
    // released) enters that joint's unbalanced moment: it is a column of
    // its own at the joint, holding the couple counter-clockwise positive in
    // the first and the last rows, so that each joint's columns add up to
    // zero once it is balanced and every unbalanced moment is the sum of the
    // columns above.  Below it the sway correction, which moves the joints
    // alone, has no such column.
    struct Couple {
        int joint = 0;
        double moment = 0.0;  // kN·m, counter-clockwise positive
    };
    std::vector<Couple> couples;
    const std::vector<std::string> sway_head = head;
    {
        std::map<int, double> at;
        for (const auto& ld : ctx.model.nodal_loads()) {
            if (ld.mz() != 0.0) at[ld.node()] += ld.mz();
        }
        for (const auto& [joint, mz] : at) {
            bool released = false, end = false;
            for (const auto& [id, info] : setup.members) {
                if (info.i == joint) {
                    end = true;
                    released = released || info.zero_i;
                }
                if (info.j == joint) {
                    end = true;
                    released = released || info.zero_j;
                }
            }
            if (mz == 0.0 || !end || !(rotating.contains(joint) || released)) continue;
            couples.push_back({joint, mz});
            head.push_back("Couple at " + ctx.labels.n(joint));
        }
    }
    // The stiffness of each end as it is used: 3EI/L where the far end is a
    // pinned end, released first, else 4EI/L.
    bool modified = false;
    Row form_row{"K ="};
    Row k_row{"K"};
    std::vector<std::optional<double>> df_values;  // a column's DF, none where it has none
    for (const auto& key : keys) {
        core::cancel::check();
        const auto& info = setup.members.at(key.first);
        const bool far_pinned = key.second == "i" ? info.zero_j : info.zero_i;
        if (rec.K.contains(key)) {
            form_row.push_back(far_pinned ? "3EI/L" : "4EI/L");
            modified = modified || far_pinned;
        } else {
            form_row.push_back("\u2014");
        }
        // K and DF with the figures of a coefficient: a reader forms DF
        // from the printed K and multiplies the unbalanced moment by it.
        k_row.push_back(rec.K.contains(key)
                            ? (setup.constant_EI ? numbers::coef_text(rec.K.at(key) / factor("length")) + "\u00b7EI"
                                                 : numbers::coef_text(rec.K.at(key) * factor("moment")))
                            : "\u2014");
        df_values.push_back(rec.DF.contains(key) ? std::optional<double>(rec.DF.at(key)) : std::nullopt);
    }
    for (const Overhang& o : overhangs) {
        const auto& m = ctx.model.member(o.end.first);
        const int root = o.end.second == "i" ? m.i() : m.j();
        form_row.push_back("\u2014");
        k_row.push_back("0");
        df_values.push_back(rotating.contains(root) ? std::optional<double>(0.0) : std::nullopt);
    }
    for (std::size_t k = 0; k < couples.size(); ++k) {
        form_row.push_back("\u2014");
        k_row.push_back("\u2014");
        df_values.push_back(std::nullopt);
    }
    // The DF row with `digits` figures.
    const auto df_row = [&](int digits) {
        Row row{"DF"};
        for (const auto& v : df_values) row.push_back(v ? numbers::coef_text(*v, 3, digits) : "\u2014");
        return row;
    };
    const std::string factors_caption =
        "Member stiffnesses K (" +
        (setup.constant_EI ? "\u00d7EI, per " + numbers::unit_text("length") : numbers::unit_text("moment")) +
        ") and distribution factors.";
    std::size_t factors_at = 0;  // the step of the factors, its table written once the decimals are known

    std::vector<Step> steps;
    steps.push_back(Step{"Sign convention", "Member-end moments are clockwise positive."});
    // The fixed-end moments' table is written below, with the distribution's decimals.
    const std::size_t fem_at = steps.size();
    steps.push_back(Step{"Fixed-end moments", ""});
    {
        std::string text =
            "K = 4EI/L for a member whose far end is fixed or continuous, and 3EI/L when the far "
            "end is pinned (the pinned end is released first and receives no carry-over). The "
            "distribution factor is DF = K / \u03a3K at each joint that is balanced; a fixed end "
            "and a pinned end are never balanced, so they have none. The carry-over factor is "
            "\u00bd.";
        if (!overhangs.empty()) {
            text += " An overhang has no stiffness at its joint: it takes no share of a balancing "
                    "moment.";
        }
        const std::string stiffness =
            modified ? "K = \\frac{4EI}{L}\\ \\mathrm{(far\\ end\\ fixed)},\\quad K = "
                       "\\frac{3EI}{L}\\ \\mathrm{(far\\ end\\ pinned)}"
                     : "K = \\frac{4EI}{L}";
        Step s{"Stiffness and distribution factors", text,
               {line(stiffness + ",\\qquad DF_{ij} = \\frac{K_{ij}}{\\sum K_i}", ctx.n(),
                     "governing")}};
        // Its table is written below, once the figures of the factors are known.
        factors_at = steps.size();
        steps.push_back(std::move(s));
    }
    {
        // The table's cells, clockwise positive in the display system: each
        // row's moments at the member ends it holds, an overhang's moment in
        // the first and the last row only, where it stands from the start to
        // the end.  The last row is the distribution's final moments, the
        // rounding left beside the moments about a joint written 0.
        const std::size_t width = keys.size() + overhangs.size() + couples.size();
        std::vector<std::vector<std::optional<double>>> cells;
        std::vector<std::string> labels;
        bool released = false;
        const bool swaying = !rec.sway_cases.empty();
        for (std::size_t r = 0; r < rec.rows.size(); ++r) {
            core::cancel::check();
            const auto& row = rec.rows[r];
            const bool last = r + 1 == rec.rows.size() && row.label == "Final";
            std::vector<std::optional<double>> values;
            values.reserve(width);
            const std::optional<MomentsAbout> about =
                last ? std::optional<MomentsAbout>(std::in_place, ctx, row.values) : std::nullopt;
            for (const auto& key : keys) {
                const auto it = row.values.find(key);
                if (it == row.values.end()) {
                    values.emplace_back();
                    continue;
                }
                const double v = -it->second;
                values.emplace_back((about ? numbers::clean_beside(v, (*about)(key.first)) : v) * factor("moment"));
            }
            const bool kept = row.label == "FEM" || last;
            for (const Overhang& o : overhangs) {
                values.push_back(kept ? std::optional<double>(o.moment * factor("moment")) : std::nullopt);
            }
            for (const Couple& c : couples) {
                values.push_back(kept ? std::optional<double>(c.moment * factor("moment")) : std::nullopt);
            }
            released = released || row.label == solver::methods::moment_distribution::RELEASE_LABEL;
            labels.push_back(row.label);
            cells.push_back(std::move(values));
        }
        // Each column, the rows above the last added as printed, gives the
        // last row as printed (the final moments, two decimals): the other
        // rows take one count of decimals, as many as that sum needs.  Rows
        // at the end whose every change rounds to 0 add nothing and are left
        // out.
        const bool has_final = !labels.empty() && labels.back() == "Final";
        const std::size_t body = has_final ? cells.size() - 1 : cells.size();
        std::vector<double> all;
        for (std::size_t r = 0; r < body; ++r) {
            core::cancel::check();
            for (const auto& v : cells[r]) {
                if (v) all.push_back(*v);
            }
        }
        // The count of decimals of each count of figures, and the cells as
        // read back at each count of decimals, found once: the search for
        // the figures below asks for both at every count it tries.
        std::map<int, int> decimals_at;
        const auto decimals_of = [&](int digits) {
            const auto it = decimals_at.find(digits);
            if (it != decimals_at.end()) return it->second;
            const int d = numbers::column_decimals(all, 2, digits).value_or(9);
            decimals_at.emplace(digits, d);
            return d;
        };
        std::map<int, std::vector<double>> cells_at;
        const auto written = [&](double v, int decimals) { return numbers::read_back(numbers::fixed_text(v, decimals)).value; };
        // Column c adds up values c·body … c·body + body − 1: each form
        // reaches its own column alone.
        std::vector<numbers::SparseForm> forms(width);
        std::vector<double> targets, halves;
        for (std::size_t c = 0; c < width; ++c) {
            core::cancel::check();
            forms[c].reserve(body);
            for (std::size_t r = 0; r < body; ++r) forms[c].emplace_back(c * body + r, 1.0);
            const std::optional<double> final_value = has_final ? cells.back()[c] : std::nullopt;
            const numbers::ReadBack shown = numbers::read_back(num(final_value.value_or(0.0)));
            targets.push_back(shown.value);
            halves.push_back(shown.half_unit);
        }
        int decimals = 2;
        if (has_final) {
            // The smallest figures of the largest cell from which the count of
            // decimals reaches two.
            int first = 1;
            while (first < 15) {
                core::cancel::check();  // each a pass over every cell
                if (decimals_of(first) >= 2) break;
                ++first;
            }
            const int figures = numbers::substitution_digits(
                forms, width * body, std::vector<double>(width, 0.0),
                [&](int digits) {
                    const int d = decimals_of(digits);
                    if (const auto it = cells_at.find(d); it != cells_at.end()) return it->second;
                    std::vector<double> x(width * body, 0.0);
                    for (std::size_t c = 0; c < width; ++c) {
                        core::cancel::check();
                        for (std::size_t r = 0; r < body; ++r) {
                            if (cells[r][c]) x[c * body + r] = written(*cells[r][c], d);
                        }
                    }
                    return cells_at.emplace(d, std::move(x)).first->second;
                },
                targets, halves, first);
            decimals = decimals_of(figures);
        }
        // The distribution factors carry the figures with which a balancing
        // moment, the printed DF times an unbalanced moment, gives the
        // printed cell: their rounding times the largest moment stays below
        // a tenth of the cells' last unit.
        {
            double largest = 0.0;
            for (const double v : all) largest = std::max(largest, std::abs(v));
            const double allowed = 0.05 * std::pow(10.0, -decimals);
            int digits = numbers::COEF_DIGITS;
            const auto holds = [&](int d) {
                for (const auto& v : df_values) {
                    if (v && std::abs(numbers::read_back(numbers::coef(*v, 3, d)).value - *v) * largest > allowed)
                        return false;
                }
                return true;
            };
            while (digits < 15 && !holds(digits)) ++digits;
            steps[factors_at].table = make_table(head, {form_row, k_row, df_row(digits)}, factors_caption);
            // The fixed-end moments as the distribution's first row reads them.
            steps[fem_at].table = _fem_table(ctx, setup, numbers::COEF_DIGITS, decimals);
        }
        std::size_t shown_rows = body;
        while (shown_rows > 1) {
            core::cancel::check();
            bool nothing = true;
            for (const auto& v : cells[shown_rows - 1]) nothing = nothing && (!v || written(*v, decimals) == 0.0);
            if (!nothing) break;
            --shown_rows;
        }
        const bool cut = shown_rows < body;
        std::vector<Row> rows;
        for (std::size_t r = 0; r < cells.size(); ++r) {
            if (r >= shown_rows && r < body) continue;
            core::cancel::check();
            const bool last = has_final && r + 1 == cells.size();
            // With sway the distribution ends at the moments of the held
            // frame: the sway correction below makes them final.
            Row row{last && swaying ? std::string("Non-sway") : labels[r]};
            row.reserve(1 + cells[r].size());
            for (const auto& v : cells[r]) {
                row.push_back(!v ? std::string() : last ? numbers::plain(*v) : numbers::fixed_text(*v, decimals));
            }
            rows.push_back(std::move(row));
        }
        std::string text =
            "At every cycle each joint is balanced by distributing the negative of its "
            "unbalanced moment, then half of each distributed moment is carried over to the far "
            "end.";
        if (released) {
            text += " A pinned end is released first: its joint is balanced once, the end taking "
                    "the whole unbalanced moment, so that the end moment becomes what the joint "
                    "carries there (zero at a bare pin, else what an overhang or a couple applies), "
                    "and half of that change is carried over to the far end.";
        }
        if (!overhangs.empty()) {
            text += " The moment of an overhang follows from statics; it is known from the start "
                    "and does not change.";
        }
        for (const Couple& c : couples) {
            const std::string joint = ctx.labels.n(c.joint);
            text += " The couple applied at " + joint + ", " + numbers::qt(std::abs(c.moment), "moment") +
                    (c.moment > 0.0 ? " counter-clockwise" : " clockwise") + ", is held by the member ends there: they "
                    "add up to " + numbers::qt(c.moment, "moment") + " counter-clockwise once " + joint +
                    " is balanced. Its column, Couple at " + joint + ", holds it counter-clockwise positive from "
                    "the start to the end, so that it counts in every unbalanced moment of " + joint +
                    " and the columns at " + joint + " add up to zero.";
        }
        // A long table keeps its first rows and its last; the rows between
        // are given as one row, their sum as printed, so that each column
        // still adds up to its last row.
        std::string summed;
        if (_rows_shortened(ctx, rows.size())) {
            const std::size_t from = static_cast<std::size_t>(MAX_ROWS_STUDENT), to = rows.size() - 1;
            summed = rows[from].front() + " to " + rows[to - 1].front();
            Row sum{"Sum of " + summed};
            for (std::size_t c = 1; c < rows[from].size(); ++c) {
                double total = 0.0;
                bool any = false;
                for (std::size_t r = from; r < to; ++r) {
                    const std::string& cell = rows[r][c];
                    if (cell.empty()) continue;
                    total += numbers::read_back(cell).value;
                    any = true;
                }
                sum.push_back(any ? numbers::fixed_text(total, decimals) : std::string());
            }
            rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(from), rows.begin() + static_cast<std::ptrdiff_t>(to));
            rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(from), std::move(sum));
        }
        text += std::string(swaying ? " Each column of the table adds up to the moment at its end with sway held "
                                      "(the last row); the sway correction below adds the rest"
                                    : " Each column of the table adds up to the final moment at its end") +
                ": the moments are written with " + integer(decimals) + " decimals, as many as that sum needs, and " +
                (swaying ? "the last row's" : "the final moments") + " with 2" +
                (cut ? "; the cycles after which every change rounds to 0 are left out" : "") +
                (summed.empty() ? std::string(".")
                                : "; the rows " + summed + " are given as one row, their sum as written, so the columns " +
                                      "still add up.");
        Step s{"Moment distribution table", text};
        s.table = make_table(head, rows_value(rows),
                             "Distribution (" + numbers::unit_text("moment") + ", clockwise positive).");
        steps.push_back(std::move(s));
    }
    if (!rec.sway_cases.empty()) {
        if (!rec.sway) throw core::KeyError("'sway'");
        const auto& sw = *rec.sway;
        const std::size_t n = rec.sway_cases.size();
        const auto at = [](const auto& seq, std::size_t k) -> const auto& {
            if (k >= seq.size()) throw core::IndexError("list index out of range");
            return seq[k];
        };
        // The arbitrary translation of each case gives 100 kN·m at its largest
        // fixed-end moment; the sway equations are residual story shears.
        const double f_force = factor("force");
        std::string unit = numbers::unit("moment");
        if (unit.rfind("\\mathrm{", 0) == 0 && unit.back() == '}') unit = unit.substr(8, unit.size() - 9);
        std::string fem_max = core::num::fixed(units::to_display(100.0, "moment"), 2);
        while (fem_max.back() == '0') fem_max.pop_back();
        if (fem_max.back() == '.') fem_max.pop_back();
        fem_max += "\\ " + unit;
        // The moments without sway and of every sway case, tabulated with the
        // multipliers to the figures that M = Mnonsway + Σ λ·Msway, read with
        // the printed numbers, takes to give the printed final moments.
        const auto moment_of = [&](const dp::EndMap& m, const MomentsAbout& about, const EndKey& key) {
            const auto it = m.find(key);
            return it != m.end() ? numbers::clean_beside(-it->second, about(key.first)) * factor("moment") : 0.0;
        };
        // The moments of the table below, clockwise positive: row 0 without
        // sway, row k + 1 of sway case k, each in the order of `keys`.
        std::vector<std::vector<double>> case_moments(n + 1);
        for (std::size_t c = 0; c <= n; ++c) {
            const dp::EndMap& m = c == 0 ? rec.nonsway : rec.sway_cases[c - 1].moments;
            core::cancel::check();
            const MomentsAbout about(ctx, m);
            case_moments[c].reserve(keys.size());
            for (const auto& key : keys) case_moments[c].push_back(moment_of(m, about, key));
        }
        // Each term of sway equation k (its constant, or the coefficient of
        // a case) is a sum of (M_i + M_j)ψ over the members the mode turns,
        // and the constant adds the loads' work: beside the largest of those
        // parts, what the sum leaves is the rounding of a zero.
        const auto largest_part = [&](const dp::EndMap& m, std::size_t k) {
            double size = 0.0;
            if (k >= setup.modes.size()) return size;
            for (const auto& [member, psi] : setup.modes[k].psi) {
                if (!(std::abs(psi) > 1e-14)) continue;
                for (const char* end : {"i", "j"}) {
                    if (const auto it = m.find(EndKey{member, end}); it != m.end())
                        size = std::max(size, std::abs(it->second * psi));
                }
            }
            return size;
        };
        std::vector<std::vector<double>> a_full(n);
        std::vector<double> r_full;
        for (std::size_t k = 0; k < n; ++k) {
            const double work = k < setup.work.size() ? std::abs(setup.work[k]) : 0.0;
            r_full.push_back(numbers::clean_beside(at(sw.R, k), std::max(largest_part(rec.nonsway, k), work)));
            for (std::size_t j = 0; j < n; ++j)
                a_full[k].push_back(
                    numbers::clean_beside(at(at(sw.A, k), j), largest_part(rec.sway_cases[j].moments, k)));
        }
        // A mode to which neither the loads nor any other sway case give a
        // shear has an equation of its own multiplier alone, without a
        // constant: that λ is identically zero (what the solve found for it
        // is the rounding of a zero).  Where its own case gives it no shear
        // either, and none to any other mode, the equation reads 0 = 0 and
        // is left out of the system.
        std::vector<bool> zero(n, false), idle(n, false);
        for (std::size_t k = 0; k < n; ++k) {
            bool alone = r_full[k] == 0.0;
            for (std::size_t j = 0; j < n && alone; ++j) alone = j == k || a_full[k][j] == 0.0;
            zero[k] = alone;
            bool none = alone && a_full[k][k] == 0.0;
            for (std::size_t j = 0; j < n && none; ++j) none = a_full[j][k] == 0.0;
            idle[k] = none;
        }
        std::vector<std::size_t> kept;
        for (std::size_t k = 0; k < n; ++k)
            if (!idle[k]) kept.push_back(k);
        const auto lambda_of = [&](std::size_t k) { return zero[k] ? 0.0 : rec.sway_cases[k].lambda; };
        std::vector<double> final_printed;
        std::vector<double> final_half;
        const ShownEndMoments shown_final(ctx, rec.moments);
        for (const auto& key : keys) {
            core::cancel::check();
            const auto back = numbers::read_back(
                num(shown_final(key.first, key.second == "i") * factor("moment")));
            final_printed.push_back(back.value);
            final_half.push_back(back.half_unit);
        }
        const std::size_t block = n + 1;
        std::vector<numbers::SparseForm> pick(keys.size());
        for (std::size_t r = 0; r < keys.size(); ++r) {
            pick[r].reserve(block);
            for (std::size_t c = 0; c < block; ++c) pick[r].emplace_back(r * block + c, 1.0);
        }
        // Each member end's terms as printed (the moment without sway, then
        // each λ times its case's moment), made for many ends on several
        // threads.
        const auto written = [&](int d) {
            std::vector<double> lambda_back(n);
            for (std::size_t k = 0; k < n; ++k) {
                lambda_back[k] = numbers::read_back(coef(lambda_of(k), 6, d)).value;
            }
            const std::vector<std::vector<double>> terms = parallel::in_order(keys.size(), [&](std::size_t e) {
                std::vector<double> t;
                t.reserve(block);
                t.push_back(numbers::read_back(coef(case_moments[0][e], 2, d)).value);
                for (std::size_t k = 0; k < n; ++k) {
                    t.push_back(lambda_back[k] * numbers::read_back(coef(case_moments[k + 1][e], 2, d)).value);
                }
                return t;
            });
            std::vector<double> x;
            x.reserve(keys.size() * block);
            for (const std::vector<double>& t : terms) x.insert(x.end(), t.begin(), t.end());
            return x;
        };
        const int figures = numbers::substitution_digits(
            pick, keys.size() * block, std::vector<double>(keys.size(), 0.0), written, final_printed,
            final_half, numbers::COEF_DIGITS);
        // The sway equations as printed; their coefficients get the figures
        // that this system needs to give the printed multipliers.
        std::vector<std::vector<double>> printed_a(kept.size());
        std::vector<double> printed_rhs;
        std::vector<double> printed_lambda;
        std::vector<double> printed_half;
        for (std::size_t p = 0; p < kept.size(); ++p) {
            const std::size_t k = kept[p];
            for (const std::size_t j : kept) printed_a[p].push_back(a_full[k][j] * f_force);
            printed_rhs.push_back(-r_full[k] * f_force);
            const numbers::ReadBack shown = numbers::read_back(coef(lambda_of(k), 6, figures));
            printed_lambda.push_back(shown.value);
            printed_half.push_back(shown.half_unit);
        }
        // Rounded as the lines below print them.
        const int digits = numbers::system_digits(printed_a, printed_rhs, printed_lambda, printed_half,
                                                  [](double v, int d) { return numbers::read_back(coef(v, 3, d)).value; });
        std::vector<Equation> eqs;
        for (std::size_t k = 1; k <= n; ++k) {
            eqs.push_back(line("\\mathrm{Sway\\ case\\ " + integer(static_cast<std::int64_t>(k)) +
                                   ":\\ arbitrary\\ translation\\ giving\\ |FEM|_{max} = " +
                                   fem_max + "}",
                               std::nullopt, "governing"));
        }
        // Each sway equation as the slope-deflection method writes it, in the
        // final moments; the λ equations below are it with M = Mnonsway +
        // Σ λ·Msway.
        const double f_length = factor("length");
        for (std::size_t k = 0; k < n && k < setup.modes.size(); ++k) {
            std::vector<std::string> pieces;
            for (const auto& [member, psi] : setup.modes[k].psi) {
                if (std::abs(psi) < 1e-14 || !setup.members.contains(member)) continue;
                pieces.push_back("(" + _end(ctx, member, "i") + " + " + _end(ctx, member, "j") + ")(" +
                                 coef(-psi / f_length, 4, digits) + ")");
            }
            const double work = k < setup.work.size() ? setup.work[k] : 0.0;
            eqs.push_back(line("\\mathrm{Sway\\ " + integer(static_cast<std::int64_t>(k) + 1) + ":}\\ " +
                                   join(pieces, " + ") + " + (" + coef(work * f_force, 3, digits) + ") = 0",
                               std::nullopt, "governing"));
        }
        // A case whose coefficient is 0 has no term in the equation.
        for (std::size_t p = 0; p < kept.size(); ++p) {
            std::vector<std::string> terms;
            for (std::size_t q = 0; q < kept.size(); ++q) {
                if (printed_a[p][q] == 0.0) continue;
                terms.push_back("(" + coef(printed_a[p][q], 3, digits) + ")\\lambda_{" +
                                integer(static_cast<std::int64_t>(kept[q]) + 1) + "}");
            }
            eqs.push_back(line(coef(-printed_rhs[p], 3, digits) + (terms.empty() ? "" : " + " + join(terms, " + ")) +
                                   " = 0",
                               ctx.n(), "substituted"));
        }
        for (std::size_t k = 0; k < n; ++k) {
            eqs.push_back(line("\\lambda_{" + integer(static_cast<std::int64_t>(k) + 1) +
                                   "} = " + coef(lambda_of(k), 6, figures),
                               std::nullopt, "result"));
        }
        // An overhang's moment belongs to the loads: the moments without
        // sway hold it, and a sway case, which moves the joints alone,
        // adds nothing to it.
        std::vector<Row> cases;
        for (std::size_t c = 0; c <= n; ++c) {
            core::cancel::check();
            Row row{c == 0 ? std::string("Non-sway") : "Sway case " + integer(static_cast<std::int64_t>(c))};
            for (const double v : case_moments[c]) row.push_back(coef_text(v, 2, figures));
            for (const Overhang& o : overhangs)
                row.push_back(c == 0 ? coef_text(o.moment * factor("moment"), 2, figures) : std::string("0"));
            cases.push_back(std::move(row));
        }
        // Which joint each case moves: the pivot of its sway mode, every
        // other case's pivot held.
        std::vector<std::string> moves;
        for (std::size_t k = 0; k < n && k < setup.modes.size(); ++k) {
            const auto [dir, joint] = sway_pivot(ctx, setup.modes[k]);
            const std::string adverb = dir == "horizontal" ? "horizontally" : "vertically";
            moves.push_back(k == 0 ? "Sway case 1 moves joint " + joint + " " + adverb
                                   : "sway case " + integer(static_cast<std::int64_t>(k) + 1) + " joint " +
                                         joint + " " + adverb);
        }
        std::string sway_text =
            "The first distribution holds the joints against translation. Each "
            "sway mode is then given an arbitrary translation and distributed in "
            "the same way. The multipliers \u03bb are chosen so that the sway "
            "(story-shear) equations are satisfied: M = Mnonsway + \u03a3 \u03bb "
            "Msway. Each sway equation, written with the end moments and chord rotations as in "
            "the slope-deflection method, takes this M: its constant is the sum for the non-sway "
            "moments together with the load term, and the coefficient of each \u03bb the sum for "
            "that case's moments.";
        if (!moves.empty()) {
            sway_text += " " + join(moves, ", ") + (moves.size() > 1 ? ", each with the other cases' joints held" : "") +
                         "; the other joints move with them as the members, which do not stretch, require.";
        }
        for (std::size_t k = 0; k < n; ++k) {
            if (!zero[k]) continue;
            const std::string c = integer(static_cast<std::int64_t>(k) + 1);
            sway_text += idle[k] ? " Sway equation " + c + " reads 0 = 0: neither the loads nor any sway case give mode " +
                                       c + " a shear, and sway case " + c + " gives none to the other modes, so \u03bb" +
                                       c + " is identically zero and sway case " + c + " adds nothing."
                                 : " Neither the loads nor the other sway cases give mode " + c +
                                       " a shear, so its equation holds \u03bb" + c + " alone: \u03bb" + c +
                                       " is identically zero and sway case " + c + " adds nothing.";
        }
        Step s{"Sway correction", sway_text, std::move(eqs)};
        s.table = make_table(sway_head, cases,
                             "Final moments without sway and of each sway case (" +
                                 numbers::unit_text("moment") + ", clockwise positive).");
        steps.push_back(std::move(s));
    }
    {
        std::vector<Equation> finals = final_moment_lines(ctx, rec.moments);
        for (const Overhang& o : overhangs) {
            const auto& ef = ctx.result.end_forces.at(o.end.first);
            const double size = std::max(std::abs(ef.M_i), std::abs(ef.M_j));
            finals.push_back(line(_end(ctx, o.end.first, "i") + " = " +
                                      q(numbers::clean_beside(-ef.M_i, size), "moment") + ",\\quad " +
                                      _end(ctx, o.end.first, "j") + " = " +
                                      q(numbers::clean_beside(-ef.M_j, size), "moment") +
                                      "\\quad \\mathrm{(overhang,\\ by\\ statics)}",
                                  std::nullopt, "result"));
        }
        steps.push_back(Step{"Final member-end moments", "", std::move(finals)});
    }

    std::vector<Section> out;
    out.push_back(
        Section{"moment_distribution", step_heading(start, "Moment Distribution"), std::move(steps)});
    out.push_back(reactions_from_members(
        ctx, start + 1,
        "With the end moments known, member end shears follow from member equilibrium and the "
        "reactions from joint equilibrium."));
    return out;
}

// ---------------------------------------------------------------------------
// Kani

std::vector<Section> kani_sections(builder::Ctx& ctx, int start) {
    const core::parallel::FreedLater held(solver::methods::kani::KaniRecord::from_value(ctx.result.record));
    const auto& rec = *held;

    // The rotation factors and the joint sums, each a column written alike.
    std::vector<double> us, sums;
    for (const auto& [key, u] : rec.u) us.push_back(u);
    for (const auto& [node, mf] : rec.MF) sums.push_back(-mf * factor("moment"));
    const std::vector<std::string> u_text = written_alike(us, 4);
    const std::vector<std::string> sum_text = written_alike(sums, 2);
    std::vector<Row> u_rows;
    for (const auto& [key, u] : rec.u) u_rows.push_back({_plain_end(ctx, key.first, key.second), u_text[u_rows.size()]});
    std::vector<Row> joint_rows;
    for (const auto& [node, mf] : rec.MF) joint_rows.push_back({ctx.labels.n(node), sum_text[joint_rows.size()]});
    std::vector<EndKey> cols = rec.u.keys();
    std::sort(cols.begin(), cols.end());
    std::vector<std::string> head{"Cycle"};
    for (const auto& key : cols) head.push_back(_plain_end(ctx, key.first, key.second));

    // M'' of each member that a sway mode rotates, the same at both of its
    // ends (internal units, counter-clockwise positive).
    core::OrderedMap<int, double> sway_moment;
    for (const auto& [id, info] : rec.setup.members) {
        core::cancel::check();
        double m2 = 0.0;
        bool sways = false;
        for (std::size_t k = 0; k < rec.mu.size() && k < rec.sway.size(); ++k) {
            if (!rec.mu[k].contains(info.id) || rec.mu[k].at(info.id) == 0.0) continue;
            sways = true;
            m2 += rec.mu[k].at(info.id) * rec.sway[k];
        }
        if (sways) sway_moment.insert_or_assign(info.id, m2);
    }
    // The final moments are FEM + 2M'ij + M'ji + M'' with the fixed-end
    // moments, the last cycle and the sway contributions as tabulated, so
    // these are written with as many figures as that sum takes to give the
    // printed final moments.
    const dp::EndMap last = rec.rows.empty() ? dp::EndMap{} : rec.row_values(rec.rows.size() - 1);
    const auto shown = [&](double v) { return -v * factor("moment"); };
    std::vector<numbers::SparseForm> forms;
    std::vector<double> finals, final_half;
    std::vector<std::array<double, 4>> parts;  // FEM, M'ij, M'ji, M'' of each end, shown
    const ShownEndMoments shown_final(ctx, rec.moments);
    for (const auto& [id, info] : rec.setup.members) {
        core::cancel::check();
        if (!rec.moments.contains(info.id)) continue;
        for (const bool at_i : {true, false}) {
            const EndKey near{info.id, at_i ? "i" : "j"};
            const EndKey far{info.id, at_i ? "j" : "i"};
            parts.push_back({shown(at_i ? info.fem_i : info.fem_j), last.contains(near) ? shown(last.at(near)) : 0.0,
                             last.contains(far) ? shown(last.at(far)) : 0.0,
                             sway_moment.contains(info.id) ? shown(sway_moment.at(info.id)) : 0.0});
            const numbers::ReadBack printed = numbers::read_back(
                num(shown_final(info.id, at_i) * factor("moment")));
            finals.push_back(printed.value);
            final_half.push_back(printed.half_unit);
        }
    }
    // Each end's form reaches its own four parts only.
    for (std::size_t r = 0; r < parts.size(); ++r) {
        forms.push_back({{4 * r, 1.0}, {4 * r + 1, 2.0}, {4 * r + 2, 1.0}, {4 * r + 3, 1.0}});
    }
    // The iteration's cells take one count of decimals, that of its largest
    // value with the figures the final moments need.
    // The count follows from the largest cell alone, so that cell stands
    // for them all: the count is asked for at every cell written.
    double largest_cell = 0.0;
    for (std::size_t r = 0; r < rec.rows.size(); ++r) {
        core::cancel::check();
        for (const auto& [key, v] : rec.row_values(r)) {
            const double shown = -v * factor("moment");
            if (std::isfinite(shown) && std::fabs(shown) > std::fabs(largest_cell)) largest_cell = shown;
        }
    }
    const std::vector<double> cells{largest_cell};
    const auto contribution = [&](double v, int d) {
        const std::optional<int> decimals = numbers::column_decimals(cells, 3, d);
        return decimals ? numbers::fixed_text(v, *decimals) : coef_text(v, 3, d);
    };
    const int figures = numbers::substitution_digits(
        forms, 4 * parts.size(), std::vector<double>(parts.size(), 0.0),
        [&](int d) {
            // The count of decimals is the same for every cell.
            const std::optional<int> decimals = numbers::column_decimals(cells, 3, d);
            std::vector<double> x;
            x.reserve(4 * parts.size());
            for (const auto& p : parts) {
                x.push_back(numbers::read_back(coef(p[0], 2, d)).value);
                for (std::size_t k = 1; k < 4; ++k) {
                    x.push_back(numbers::read_back(decimals ? numbers::fixed_text(p[k], *decimals) : coef(p[k], 3, d)).value);
                }
            }
            return x;
        },
        finals, final_half, numbers::COEF_DIGITS);
    const double f_moment = factor("moment");
    const auto it_row = [&](std::size_t r) {
        const dp::EndMap values = rec.row_values(r);
        Row row{integer(rec.rows[r].cycle)};
        for (const auto& key : cols) {
            const auto it = values.find(key);
            if (it == values.end()) {
                throw core::KeyError("(" + integer(key.first) + ", '" + key.second + "')");
            }
            row.push_back(contribution(-it->second * f_moment, figures));
        }
        return row;
    };

    std::vector<Step> steps;
    steps.push_back(Step{"Sign convention", "Moments are clockwise positive."});
    {
        Step s{"Fixed-end moments", ""};
        s.table = _fem_table(ctx, rec.setup, figures);
        steps.push_back(std::move(s));
    }
    {
        Step s{"Rotation factors",
               "uij = \u2212\u00bd Kij / \u03a3Ki with K = EI/L.",
               {line("u_{ij} = -\\frac{1}{2}\\frac{K_{ij}}{\\sum K_i}", ctx.n(), "governing")}};
        s.table = make_table({"Member end", "u"}, u_rows, "Rotation factors.");
        steps.push_back(std::move(s));
    }
    {
        // The sum at a joint also holds what acts on it from outside the
        // iterated members: an overhang's moment and a joint couple.
        std::vector<std::string> overhangs;
        for (const auto& c : rec.setup.cantilevers) overhangs.push_back(ctx.labels.m(c.member));
        bool couples = false;
        for (const auto& ld : ctx.model.nodal_loads()) couples = couples || ld.mz() != 0.0;
        std::string caption = "Sum of fixed-end moments at each joint";
        if (!overhangs.empty() || couples) {
            caption += std::string(", with the moment") +
                       (overhangs.empty() ? " that a joint couple"
                                          : " that the overhang " + join(overhangs, ", ") +
                                                (couples ? " or a joint couple" : "")) +
                       " applies there (clockwise positive)";
        }
        Step s{"Joint fixed-end moment sums", ""};
        s.table = make_table({"Joint", numbers::column("\u03a3FEM", "moment")}, joint_rows, caption + ".");
        steps.push_back(std::move(s));
    }
    {
        std::string expl =
            "M\u2032ij = uij (\u03a3FEMi + \u03a3 M\u2032ki + \u03a3 M\u2033ik) is repeated "
            "joint by joint until the values stop changing.";
        if (!rec.setup.modes.empty()) {
            expl += " Sway contributions M\u2033 are updated from the story equations in every cycle.";
        }
        // A frame that sways takes its members' sway contributions in each
        // joint's sum, as the numbers of the table do.
        const std::string sum = rec.setup.modes.empty() ? "M_{Fi} + \\sum M'_{ki}"
                                                        : "M_{Fi} + \\sum M'_{ki} + \\sum M''_{ik}";
        Step s{"Iteration of rotation contributions", expl,
               {line("M'_{ij} = u_{ij}\\left(" + sum + "\\right)", ctx.n(), "governing")}};
        s.table = make_table(head, _rows_limit(ctx, rec.rows.size(), it_row), "Rotation contributions M\u2032 (" + numbers::unit_text("moment") + ").");
        steps.push_back(std::move(s));
    }
    if (!rec.setup.modes.empty()) {
        // M″ = Σ μ·s of each member that a sway mode rotates, the same at both
        // of its ends, so that the final moments follow from the printed
        // numbers.
        std::vector<Row> sway_rows;
        for (const auto& [id, m2] : sway_moment) {
            // Written as the final moments' sums above read them: with the
            // decimals of the iteration's cells.
            sway_rows.push_back({ctx.labels.m(id), contribution(shown(m2), figures)});
        }
        Step s{"Sway contributions",
               "M\u2033 of each member that sways, after the last cycle; it is the same at both "
               "ends of the member."};
        s.table = make_table({"Member", numbers::column("M\u2033", "moment")}, sway_rows,
                             "Sway contributions M\u2033.");
        steps.push_back(std::move(s));
    }
    {
        std::vector<Equation> eqs{
            line("M_{ij} = FEM_{ij} + 2M'_{ij} + M'_{ji} + M''_{ij}", ctx.n(), "governing")};
        for (auto& e : final_moment_lines(ctx, rec.moments)) eqs.push_back(std::move(e));
        steps.push_back(Step{"Final member-end moments", "", std::move(eqs)});
    }

    std::vector<Section> out;
    out.push_back(Section{"kani", step_heading(start, "Kani's Method"), std::move(steps)});
    out.push_back(reactions_from_members(
        ctx, start + 1,
        "Member end shears follow from member equilibrium and the reactions from joint "
        "equilibrium."));
    return out;
}

}  // namespace solution::method_sections
