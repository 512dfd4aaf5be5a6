#include "solution/deflection_sections_internal.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/cancel.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "solution/builder.hpp"
#include "solution/method_sections_internal.hpp"
#include "solution/numbers.hpp"
#include "solution/residue.hpp"
#include "solution/scene_keys.hpp"
#include "solution/scenes.hpp"
#include "solver/deflection/beam_line.hpp"
#include "solver/deflection/methods.hpp"
#include "solver/methods/force_method.hpp"
#include "units.hpp"

namespace solution::deflection_sections {

namespace {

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
// `about` is the largest moment about the member (residue::FieldSizes, in
// internal units): a moment the solve left as rounding beside it (Kani's
// iteration stops a few parts in 10⁹ short of a zero) is written 0.
std::vector<Equation> moment_lines(const std::string& member, const std::string& start,
                                   const post::polynomial::Piecewise& M, const post::polynomial::Piecewise& m,
                                   const std::string& printed, const std::string& m_name, double about) {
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
    const auto clean = [&](Poly p, double floor) {
        std::vector<double> c = p.c();
        double largest = floor;
        for (std::size_t k = 0; k < c.size(); ++k) largest = std::max(largest, std::abs(c[k]) * std::pow(reach, k));
        for (std::size_t k = 0; k < c.size(); ++k)
            if (numbers::clean_beside(c[k] * std::pow(reach, k), largest) == 0.0) c[k] = 0.0;
        return Poly(std::move(c));
    };
    for (Poly& p : Mp) p = clean(displayed(p, "moment"), std::abs(units::to_display(about, "moment")));
    for (Poly& p : mp) p = clean(displayed(p, "length"), 0.0);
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


}  // namespace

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
    // largest value with `digits` figures (at least the two of a result),
    // as the integrals beside them are.
    // (The count of decimals of each number of figures is found once.)
    std::map<int, std::optional<int>> decimals_of;
    const auto written = [&](double c, int digits, bool text) {
        auto known = decimals_of.find(digits);
        if (known == decimals_of.end())
            known = decimals_of.emplace(digits, numbers::column_decimals(contributions, 2, digits)).first;
        const std::optional<int>& decimals = known->second;
        return decimals ? numbers::fixed_text(c, *decimals)
                        : text ? numbers::coef_text(c, 2, digits) : numbers::coef(c, 2, digits);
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
    // The integrals with the figures of a coefficient (at least two
    // decimals), as the moments that give them are written.
    const std::vector<std::string> integral_text = numbers::column_text(integrals, 2);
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
            const std::string sym_EI = numbers::rigidity_multiple(EI);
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
        const residue::FieldSizes sizes(ctx.model, ctx.result.fields);
        for (const core::Value& r : ul.rows.as_list()) {
            if (is_bar(r)) continue;
            const int id = static_cast<int>(r.get("member").as_int());
            const std::string text = integral_text[k++];
            if (!ctx.result.fields.contains(id) || !r.contains("m")) continue;
            const std::string start = ctx.labels.n(ctx.model.member(id).i());
            for (Equation& e : moment_lines(ctx.labels.m(id), start, ctx.result.fields.at(id).M,
                                            solver::methods::force_method::piecewise_from_value(r.get("m")), text,
                                            m_name, sizes.about(id, residue::Field::M)))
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

}  // namespace solution::deflection_sections
