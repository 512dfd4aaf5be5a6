#include "solution/deflection_sections_internal.hpp"

#include <functional>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "solution/builder.hpp"
#include "solution/numbers.hpp"
#include "solution/scene_keys.hpp"
#include "solution/scenes.hpp"
#include "solver/deflection/beam_line.hpp"
#include "solver/deflection/methods.hpp"

namespace solution::deflection_sections {

namespace {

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

// ---------------------------------------------------------------------------
// The deflection at the target as a sum

// A first moment of the M/EI area (a deviation from a tangent): a numerator
// over EI when the beam has one EI or EI is a symbol (sections without a
// material, each member's rigidity a multiple of it), else a length.  Each deviation is
// printed for a later line to use, and carries the figures from which that
// line's printed result follows (numbers::carried): t_{C/B} gives the slope
// θ_B = −t_{C/B}/L, t_{x/B} the deflection v = θ_B(x − x_B) + t_{x/B}.
struct Deviation {
    const builder::Ctx& ctx;
    const sd::MomentArea& ma;

    bool constant() const { return ma.line->constant_EI || sym(); }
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

}  // namespace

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
    // With one EI, or EI a symbol, a deviation reads as a numerator over it;
    // when a numerical EI varies it is written in metres.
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

}  // namespace solution::deflection_sections
