#include "solution/verification.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/angle.hpp"
#include "core/cancel.hpp"
#include "core/numtext.hpp"
#include "solution/builder.hpp"
#include "solution/deflection_sections.hpp"
#include "solution/equations.hpp"
#include "solution/method_sections_internal.hpp"
#include "solution/numbers.hpp"
#include "solution/parallel.hpp"
#include "solution/post_sections.hpp"
#include "solution/residue.hpp"
#include "solution/scenes.hpp"
#include "units.hpp"

namespace solution::verification {
namespace {

namespace eq = solution::equations;
using numbers::num;
using numbers::plain;
using numbers::q;
using numbers::unit_text;
using post::member_fields::MemberFields;
using post::polynomial::Piecewise;
using post::polynomial::Side;
using solver::deflection::Record;

const std::string EM_DASH = "\u2014";

std::string heading(int number, std::string_view title) {
    return "STEP " + core::num::integer(number) + " " + EM_DASH + " " + std::string(title);
}

// The deflection record of the result, or nullptr when none was asked for.
const Record* deflection_of(const builder::Ctx& ctx) {
    return ctx.result.deflection.has_value() ? &*ctx.result.deflection : nullptr;
}

// True when the result's record holds "displacements_real" false; a missing
// or non-boolean entry counts as real displacements.
bool displacements_real(const builder::Ctx& ctx) {
    const core::Value& record = ctx.result.record;
    if (!record.is_map()) return true;
    const core::Value* real = record.find("displacements_real");
    return real == nullptr || !real->is_bool() || real->as_bool();
}

bool symbolic(const builder::Ctx& ctx) {
    const Record* d = deflection_of(ctx);
    return d != nullptr && d->symbolic;
}

}  // namespace

// ---------------------------------------------------------------------------
// Deformed shape

schema::Section deformed_section(builder::Ctx& ctx, int number) {
    core::cancel::check();
    core::Value deformed = scenes::deformed_scene(ctx.model, ctx.labels, ctx.result);
    double scale = 0.0;
    if (const core::Value* s = deformed.find("scale"); s != nullptr && s->is_number()) {
        scale = s->as_number();
    }
    scenes::SceneOptions options;
    options.loads = false;
    options.dims = false;
    options.extra.insert_or_assign("deformed", std::move(deformed));
    schema::FigureScene scene = ctx.scene(std::move(options));

    std::string text =
        "The original geometry is drawn thin; the deformed shape is drawn with a magnification "
        "of " +
        // Below 1 the magnification is 1, 2 or 5 tenths, hundredths, …:
        // written with the decimals it has and no trailing zero, as the
        // figure writes it on the drawing ("0.01×"), never in the exponent
        // form, which reads badly before "×"; none at all reads "0×".
        (scale >= 1.0 || !(scale > 0.0) ? plain(scale, 0)
                      : numbers::fixed_text(scale, static_cast<int>(std::ceil(-std::log10(scale) - 1e-9)))) +
        "\u00D7. The magnification affects the drawing only, not the calculated values.";
    if (!displacements_real(ctx)) {
        std::string why = method_sections::stiffness_gap(ctx).clause;
        if (why.starts_with("The ")) why[0] = 't';
        text += " Because " + why + ", the drawing shows the shape only.";
    }
    ctx.gates.insert_or_assign("deformed_shape", true);

    schema::Section section{"deformed", heading(number, "Deformed Shape"), {}};
    schema::Step step;
    step.title = "Deformed shape";
    step.explanation = std::move(text);
    step.figure = ctx.fig("deflected", std::move(scene), "Deformed shape.");
    section.steps.push_back(std::move(step));
    return section;
}

// ---------------------------------------------------------------------------
// Verification

schema::Section verification_section(builder::Ctx& ctx, int number) {
    // The checks are written in the display system: positions, loads and
    // reactions converted before the equations are made.
    const std::vector<eq::Unknown> unknowns = eq::in_display(
        eq::reaction_unknowns(ctx.model, ctx.labels, ctx.truss() ? "truss" : "frame"));
    const std::vector<eq::Force> forces =
        eq::in_display(eq::known_forces(ctx.model, &ctx.labels, ctx.lbl));
    eq::KeyValues known;
    eq::KeySymbols symbols;
    for (const eq::Unknown& u : unknowns) {
        known.insert_or_assign(u.key, units::to_display(ctx.result.reaction(u.node, u.component),
                                                        u.component == "Mz" ? "moment" : "force"));
        symbols.insert_or_assign(u.key, u.symbol);
    }

    // Moments about the support farthest in +X (the first listed on a tie).
    int point = 0;
    const auto& supports = ctx.model.supports();
    if (!supports.empty()) {
        std::vector<std::size_t> order(supports.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return -ctx.model.node(supports[a].node()).x() <
                   -ctx.model.node(supports[b].node()).x();
        });
        point = supports[order.front()].node();
    } else {
        const std::vector<int>& used = ctx.model.used_node_ids();
        if (!used.empty()) point = used.front();
    }
    const std::string letter = ctx.labels.n(point);
    std::pair<double, double> xy{0.0, 0.0};
    if (!supports.empty() || !ctx.model.used_node_ids().empty()) {
        const auto& node = ctx.model.node(point);
        xy = {units::to_display(node.x(), "length"), units::to_display(node.y(), "length")};
    }

    const std::vector<std::pair<std::string, eq::LinEq>> equations = {
        {"Horizontal equilibrium", eq::force_eq("Fx", unknowns, forces)},
        {"Vertical equilibrium", eq::force_eq("Fy", unknowns, forces)},
        {"Moment equilibrium about " + letter, eq::moment_eq(xy, letter, unknowns, forces)},
    };

    schema::Section section{"verification", heading(number, "Verification"), {}};
    bool all = true;
    for (const auto& [title, e] : equations) {
        double r = e.constant();
        double scale = 1.0;
        for (const eq::KnownTerm& t : e.terms_k) scale += std::abs(t.value);
        for (const auto& [key, coef] : e.coefs) {
            const double v = known.contains(key) ? known.at(key) : 0.0;
            r += coef * v;
            scale += std::abs(coef * v);
        }
        const bool passed = std::abs(r) <= 1e-6 * scale;
        all = all && passed;

        schema::Step step;
        step.title = title;
        step.equations.push_back(schema::Equation{e.governing, std::nullopt, "governing"});
        // The line as the other steps write it, or, where its printed
        // numbers would not sum to zero at two decimals (feet and kips that
        // are not round), with the figures of a coefficient, and more where
        // the terms are large enough for their roundings to add up past
        // half a unit of the second decimal (131.211 kN at 11.00 m alone
        // may leave 0.0055).
        const auto sums_to_zero = [](const eq::PrintedLine& l) { return std::abs(l.constant) < 0.005 * (1.0 - 1e-6); };
        eq::PrintedLine line = eq::printed_line(e, known, symbols, {}, false);
        for (int digits = numbers::COEF_DIGITS; passed && !sums_to_zero(line) && digits <= 15; ++digits) {
            line = eq::printed_line(e, known, symbols, {}, true, digits);
        }
        step.equations.push_back(schema::Equation{line.latex, std::nullopt, "substituted"});
        step.equations.push_back(
            schema::Equation{passed ? "0 = 0" : num(r) + " \\neq 0", std::nullopt, "result"});
        step.checks.push_back(passed ? schema::Check{"\\checkmark\\ \\mathrm{Satisfied}", true}
                                     : schema::Check{"Not satisfied", false});
        section.steps.push_back(std::move(step));
    }

    if (ctx.result.crosscheck.has_value()) {
        schema::Step step;
        step.title = "Independent check (instructor)";
        step.explanation =
            "The same structure was analysed independently by the matrix stiffness method "
            "(axially rigid members). Largest difference in reactions and end forces: " +
            numbers::sci_text(numbers::clean(ctx.result.crosscheck->max_difference)) + ".";
        step.modes = schema::INSTRUCTOR_MODES;
        section.steps.push_back(std::move(step));
    }

    ctx.gates.insert_or_assign("verification", all);
    return section;
}

// ---------------------------------------------------------------------------
// Final answers

namespace detail {

std::string defl_text(const builder::Ctx& ctx, double value, std::string_view sym) {
    if (symbolic(ctx)) {
        // A·E·Δ is a force times a length (written as a moment), E·I·Δ a
        // rigidity times a length.
        const char* kind = ctx.truss() ? "moment" : "rigidity_length";
        const std::string den = ctx.truss() ? "AE" : "EI";
        return std::string(sym) + " = \\frac{" + numbers::figures(units::to_display(std::abs(value), kind), 2) + "\\ " +
               numbers::unit(kind) + "}{" + den + "}";
    }
    return std::string(sym) + " = " + q(std::abs(value), "deflection");
}

}  // namespace detail

std::vector<std::string> final_answers(builder::Ctx& ctx) {
    std::vector<std::string> lines;
    // Nothing here may throw: the builder does not guard this call, so a
    // failure would lose the whole document.
    for (const solver::result::ReactionEntry& r : ctx.result.reactions) {
        try {
            const std::string sym = ctx.labels.reaction(r.node, r.component, r.direction_deg());
            lines.push_back(sym + " = " + q(r.value, r.component == "Mz" ? "moment" : "force"));
        } catch (const std::exception&) {
            // A reaction that cannot be named (a non-finite angle) is left out.
        }
    }

    if (ctx.truss()) {
        for (const auto& m : ctx.model.members()) {
            const double N = ctx.result.axial.contains(m.id()) ? ctx.result.axial.at(m.id()) : 0.0;
            const std::string tag =
                N > 1e-9 ? "(T)" : (N < -1e-9 ? "(C)" : "\\mathrm{(zero\\ force)}");
            lines.push_back("F_{" + ctx.labels.m(m.id()) + "} = " + q(std::abs(N), "force") +
                            "\\ " + tag);
        }
    } else {
        std::optional<std::pair<int, double>> mmax, mmin;
        std::optional<double> vmax;
        // What each member's candidates give, found on several threads and
        // weighed below in member order as one loop over them all would:
        // the greatest and least bending moment, and of the shears' sizes
        // the first and the greatest (a NaN first one is the answer, as no
        // size compares greater).
        struct Peaks {
            std::optional<std::pair<double, double>> M;  // hi, lo; none without candidates
            std::optional<double> V_first;
            std::optional<double> V_max;
        };
        std::vector<std::pair<int, const post::member_fields::MemberFields*>> fields;
        fields.reserve(ctx.result.fields.size());
        for (const auto& [id, f] : ctx.result.fields) fields.emplace_back(id, &f);
        const std::vector<Peaks> peaks = parallel::in_order(fields.size(), [&](std::size_t k) {
            Peaks out;
            const post::member_fields::MemberFields& f = *fields[k].second;
            try {
                // The greatest and least values of one list of candidates, as
                // max() and min() find them; a field without breaks has none.
                const std::vector<post::polynomial::Point> candidates = f.M.extrema();
                if (!candidates.empty()) {
                    double hi = candidates.front().second;
                    double lo = hi;
                    for (const auto& c : candidates) {
                        if (c.second > hi) hi = c.second;
                        if (c.second < lo) lo = c.second;
                    }
                    out.M = std::pair{hi, lo};
                }
            } catch (const std::exception&) {
                // A field without breaks has no extreme point.
            }
            for (const auto& [x, v] : f.V.extrema()) {
                if (!out.V_first) out.V_first = std::abs(v);
                if (!std::isnan(v) && (!out.V_max || std::abs(v) > *out.V_max)) out.V_max = std::abs(v);
            }
            return out;
        });
        // A member's moment takes the place of the one found so far only
        // where it prints otherwise: members equal at the printed digits
        // (mirror images in a symmetric structure, whose last bits the solve
        // leaves to rounding) give the first in model order.
        const auto prints_as = [](double a, double b) { return q(a, "moment") == q(b, "moment"); };
        for (std::size_t k = 0; k < fields.size(); ++k) {
            const int id = fields[k].first;
            const Peaks& p = peaks[k];
            if (p.M) {
                if (!mmax || (p.M->first > mmax->second && !prints_as(p.M->first, mmax->second)))
                    mmax = std::pair{id, p.M->first};
                if (!mmin || (p.M->second < mmin->second && !prints_as(p.M->second, mmin->second)))
                    mmin = std::pair{id, p.M->second};
            }
            if (!vmax) {
                vmax = p.V_first && std::isnan(*p.V_first) ? p.V_first : p.V_max;
            } else if (!std::isnan(*vmax) && p.V_max && *p.V_max > *vmax) {
                vmax = p.V_max;
            }
        }
        if (mmax && mmax->second > 1e-9) {
            lines.push_back("M_{max}^{+} = " + q(mmax->second, "moment") +
                            "\\ \\mathrm{(member\\ " + ctx.labels.m(mmax->first) + ")}");
        }
        if (mmin && mmin->second < -1e-9) {
            lines.push_back("M_{max}^{-} = " + q(mmin->second, "moment") +
                            "\\ \\mathrm{(member\\ " + ctx.labels.m(mmin->first) + ")}");
        }
        if (vmax) lines.push_back("|V|_{max} = " + q(*vmax, "force"));
    }

    if (const Record* d = deflection_of(ctx); d != nullptr && d->ok) {
        const bool curve = d->method == "double_integration" || d->method == "moment_area" ||
                           d->method == "conjugate_beam";
        const bool unit = d->method == "unit_load" || d->method == "castigliano_deflection";
        if (curve && d->max) {
            lines.push_back(detail::defl_text(ctx, d->max->v, "\\delta_{max}") +
                            numbers::deflection_direction(d->max->v) + "\\ \\mathrm{at}\\ x = " +
                            q(d->max->x, "length"));
        } else if (unit && d->value) {
            const auto* ul = d->payload_if<solver::deflection::UnitLoad>();
            lines.push_back(detail::defl_text(ctx, *d->value, "|\\Delta|") +
                            (ul ? deflection_sections::displacement_sense(*ul, *d->value) : std::string()));
        }
    }
    return lines;
}

// ---------------------------------------------------------------------------
// Final tables

namespace {

const std::string CAP =
    "x is measured along the member from its first joint. Where a load acts exactly at "
    "midspan, the values just left / right of it are given.";
const std::string CAP_D = CAP +
                          " Deflection is measured perpendicular to the member; for a horizontal "
                          "member, negative means downward.";

// A value in internal units as table text: converted to the display system
// when `kind` is given, `d` decimals.
std::string val(double v, std::optional<std::string_view> kind, int d = 2) {
    if (kind) v *= units::quantity(*kind).factor;
    return plain(v, d);
}

using FieldOf = std::function<const Piecewise*(const MemberFields&)>;

// The rows of one member quantity table, each row's four cells handed to
// `as_row` (on any thread) for the form the caller keeps.
using Cells = std::array<std::string, 4>;

template <typename AsRow>
auto rows_of_members(const builder::Ctx& ctx, const FieldOf& field_of,
                     std::optional<std::string_view> kind, const std::string& plus,
                     const std::string& minus, int d, const AsRow& as_row)
    -> std::vector<std::invoke_result_t<const AsRow&, Cells>> {
    using Rows = std::vector<std::invoke_result_t<const AsRow&, Cells>>;
    // The members that have the field, in model order; each one's rows are
    // made from the shared, unchanging fields alone.
    std::vector<std::pair<const model::structure::Member*, const Piecewise*>> listed;
    for (const auto& m : ctx.model.members()) {
        if (!ctx.result.fields.contains(m.id())) continue;
        const Piecewise* f = field_of(ctx.result.fields.at(m.id()));
        if (f == nullptr) continue;
        listed.emplace_back(&m, f);
    }
    // Forces and moments are judged beside the end actions of the members
    // that meet at each joint: the largest of them at every joint, found
    // once for the table.
    const bool end_actions = kind && (*kind == "force" || *kind == "moment");
    const bool moments = kind && *kind == "moment";
    std::unordered_map<int, double> joint_size;
    if (end_actions) {
        for (const auto& other : ctx.model.members()) {
            if (!ctx.result.end_forces.contains(other.id())) continue;
            const auto& ef = ctx.result.end_forces.at(other.id());
            const double own = moments ? std::max(std::abs(ef.M_i), std::abs(ef.M_j))
                                       : std::max({std::abs(ef.V_i), std::abs(ef.V_j), std::abs(ef.N_i),
                                                   std::abs(ef.N_j)});
            for (const int end : {other.i(), other.j()}) {
                const auto [at, fresh] = joint_size.try_emplace(end, own);
                if (!fresh) at->second = std::max(at->second, own);
            }
        }
    }
    // And every value beside the same field of the members that meet the
    // member at its joints (a link whose own values are all residue is
    // judged beside the members it joins).
    std::unordered_map<int, double> field_size;
    for (const auto& [m, f] : listed) {
        const double own = f->max_abs();
        if (!std::isfinite(own)) continue;
        for (const int end : {m->i(), m->j()}) {
            const auto [at, fresh] = field_size.try_emplace(end, own);
            if (!fresh) at->second = std::max(at->second, own);
        }
    }
    // Five rows a member, each member's written in its own place.
    constexpr std::size_t kStations = 5;
    Rows rows(kStations * listed.size());
    (void)parallel::in_order(listed.size(), [&](std::size_t item) {
        const model::structure::Member& m = *listed[item].first;
        const Piecewise* f = listed[item].second;
        const double L = f->L();
        // A value is judged against those of its kind about the member: the
        // field's own and, for a deflection, the translations of the
        // member's ends.  Beside them, what the solve left of a zero is 0.
        double size = f->max_abs();
        for (const int end : {m.i(), m.j()}) {
            if (const auto at = field_size.find(end); at != field_size.end()) size = std::max(size, at->second);
        }
        // Forces and moments beside the end actions of the members that
        // meet the member at its joints.
        if (end_actions) {
            for (const int end : {m.i(), m.j()}) {
                if (const auto at = joint_size.find(end); at != joint_size.end()) size = std::max(size, at->second);
            }
        }
        if (kind && *kind != "force" && *kind != "moment" && ctx.result.displacements) {
            for (const int end : {m.i(), m.j()}) {
                if (!ctx.result.displacements->contains(end)) continue;
                const auto& d = ctx.result.displacements->at(end);
                size = std::max({size, std::abs(d.ux), std::abs(d.uy)});
            }
        }
        const auto clean = [size](double v) { return residue::beside(v, size); };
        const double scale = std::max(f->max_abs(), 1e-12);
        // The greatest and least candidates (the first of equal values), as
        // max() and min() give them, from one list of candidates.
        const std::vector<post::polynomial::Point> candidates = f->extrema();
        if (candidates.empty()) (void)f->max();  // the field's own error
        post::polynomial::Point most = candidates.front();
        post::polynomial::Point least = candidates.front();
        for (const post::polynomial::Point& c : candidates) {
            if (c.second > most.second) most = c;
            if (c.second < least.second) least = c;
        }
        const auto [xp, vp] = most;
        const auto [xn, vn] = least;
        struct Station {
            std::string loc;
            std::optional<double> x;
            std::optional<double> v;
        };
        const std::array<Station, kStations> stations = {
            Station{"End " + ctx.labels.n(m.i()), 0.0, clean((*f)(0.0, Side::Right))},
            Station{"Midspan", L / 2.0, clean((*f)(L / 2.0, Side::Right))},
            Station{"End " + ctx.labels.n(m.j()), L, clean((*f)(L, Side::Left))},
            clean(vp) > 0.0 ? Station{plus, xp, vp} : Station{plus, std::nullopt, std::nullopt},
            clean(vn) < 0.0 ? Station{minus, xn, vn} : Station{minus, std::nullopt, std::nullopt},
        };
        for (std::size_t k = 0; k < stations.size(); ++k) {
            const Station& s = stations[k];
            std::string value = s.v ? val(*s.v, kind, d) : EM_DASH;
            if (s.loc == "Midspan") {
                const double left = clean((*f)(*s.x, Side::Left));
                const double right = clean((*f)(*s.x, Side::Right));
                if (std::abs(left - right) > 1e-6 * scale) {
                    value = val(left, kind, d) + " / " + val(right, kind, d);
                }
            }
            rows[kStations * item + k] = as_row(Cells{k == 0 ? ctx.labels.m(m.id()) : "", s.loc,
                                                      s.x ? val(*s.x, "length") : EM_DASH, std::move(value)});
        }
        return 0;  // the rows are the result
    });
    return rows;
}

}  // namespace

namespace detail {

std::vector<std::vector<std::string>> member_rows(const builder::Ctx& ctx, const FieldOf& field_of,
                                                  std::optional<std::string_view> kind,
                                                  const std::string& plus, const std::string& minus,
                                                  int d) {
    return rows_of_members(ctx, field_of, kind, plus, minus, d, [](Cells cells) {
        return std::vector<std::string>(std::make_move_iterator(cells.begin()), std::make_move_iterator(cells.end()));
    });
}

}  // namespace detail

std::vector<core::Value> final_tables(builder::Ctx& ctx) {
    using core::Value;
    const auto texts = [](std::vector<std::string> list) {
        Value::List out;
        out.reserve(list.size());
        for (auto& s : list) out.emplace_back(std::move(s));
        return Value(std::move(out));
    };
    const auto table = [&](const std::string& title, std::vector<std::string> columns,
                           Value::List rows, const std::string& caption) {
        Value::Map t;
        t.reserve(5);
        t.insert_or_assign("title", Value(title));
        t.insert_or_assign("columns", texts(std::move(columns)));
        t.insert_or_assign("rows", Value(std::move(rows)));
        t.insert_or_assign("caption", Value(caption));
        t.insert_or_assign("width_frac", Value(0.7));
        return t;
    };

    const auto text_rows = [&](std::vector<std::vector<std::string>> rows) {
        Value::List out;
        out.reserve(rows.size());
        for (auto& r : rows) out.push_back(texts(std::move(r)));
        return out;
    };

    std::vector<Value::Map> tables;
    const std::string length_u = unit_text("length");

    // Reactions, in their actual directions.
    std::vector<std::vector<std::string>> rrows;
    for (const solver::result::ReactionEntry& r : ctx.result.reactions) {
        std::string sym =
            scenes::plain_sym(ctx.labels.reaction(r.node, r.component, r.direction_deg()));
        std::erase(sym, '\\');
        if (r.component == "Mz") {
            rrows.push_back({ctx.labels.n(r.node), sym, val(std::abs(r.value), "moment"),
                             unit_text("moment"),
                             // No moment, so no sense to show, as for a force.
                             std::abs(r.value) > 1e-9 ? (r.value > 0.0 ? "counter-clockwise" : "clockwise")
                                                      : EM_DASH});
            continue;
        }
        double dx = 0.0, dy = 0.0;
        if (r.component == "Rx") {
            dx = 1.0;
        } else if (r.component == "Ry") {
            dy = 1.0;
        } else {
            const double a = core::radians(r.direction_deg());
            dx = std::cos(a);
            dy = std::sin(a);
        }
        if (r.value < 0.0) {
            dx = -dx;
            dy = -dy;
        }
        rrows.push_back({ctx.labels.n(r.node), sym, val(std::abs(r.value), "force"),
                         unit_text("force"),
                         std::abs(r.value) > 1e-9 ? numbers::direction_word(dx, dy) : EM_DASH});
    }
    if (!rrows.empty()) {
        tables.push_back(table("Reactions", {"Support", "Reaction", "Value", "Unit", "Acts"}, text_rows(std::move(rrows)),
                               "Values in their actual directions."));
    }

    if (ctx.truss()) {
        std::vector<std::vector<std::string>> rows;
        for (const auto& m : ctx.model.members()) {
            const double N = ctx.result.axial.contains(m.id()) ? ctx.result.axial.at(m.id()) : 0.0;
            rows.push_back({ctx.labels.m(m.id()), val(std::abs(N), "force"),
                            N > 1e-9 ? "Tension" : (N < -1e-9 ? "Compression" : "Zero force")});
        }
        tables.push_back(table(
            "Member forces", {"Member", "Force (" + unit_text("force") + ")", "State"}, text_rows(std::move(rows)), ""));
    } else {
        const auto add = [&](const std::string& title, const FieldOf& field_of,
                             std::optional<std::string_view> kind, int d, const std::string& plus,
                             const std::string& minus, const std::string& caption,
                             const std::string& header = {}) {
            Value::List rows = rows_of_members(ctx, field_of, kind, plus, minus, d, [](Cells cells) {
                Value::List row;
                row.reserve(cells.size());
                for (std::string& cell : cells) row.emplace_back(std::move(cell));
                return Value(std::move(row));
            });
            if (rows.empty()) return;
            const std::string bare = title.substr(0, title.find(" ("));
            const std::string value_head =
                !header.empty() ? header : bare + " (" + (kind ? unit_text(*kind) : "") + ")";
            tables.push_back(table(
                title, {"Member", "Location", "x (" + length_u + ")", value_head}, std::move(rows), caption));
        };
        const std::string MINUS = "Max \u2212";
        add(
            "Shear", [](const MemberFields& f) { return &f.V; }, "force", 2, "Max +", MINUS, CAP);
        add(
            "Moment", [](const MemberFields& f) { return &f.M; }, "moment", 2, "Max +", MINUS,
            CAP + " Positive moment causes sagging.");
        bool axial = false;
        bool every_v = true;
        for (const auto& [id, f] : ctx.result.fields) {
            if (f.N.max_abs() > 1e-9) axial = true;
            if (!f.v.has_value()) every_v = false;
        }
        if (axial) {
            add(
                "Axial force", [](const MemberFields& f) { return &f.N; }, "force", 2,
                "Max tension", "Max compression", CAP + " Tension positive.");
        }
        if (every_v) {
            const FieldOf v = [](const MemberFields& f) { return f.v ? &*f.v : nullptr; };
            if (displacements_real(ctx) && !symbolic(ctx)) {
                add("Deflection", v, "deflection", 3, "Max +", MINUS, CAP_D);
            } else {
                add("Deflection", v, "rigidity_length", 2, "Max +", MINUS,
                    CAP_D + " " + method_sections::stiffness_gap(ctx).clause +
                        ", so EI \u00D7 deflection is given: divide by EI (" +
                        unit_text("rigidity") + ") to get the deflection in " + unit_text("length") + ".",
                    numbers::column("EI\u00B7v", "rigidity_length"));
            }
        }
    }

    std::vector<Value> out;
    int k = 0;
    for (Value::Map& t : tables) {
        ++k;
        t.insert_or_assign(
            "title", Value("Table " + core::num::integer(k) + ": " + t.at("title").as_text()));
        t.insert_or_assign("width_frac", Value(0.7));
        out.emplace_back(std::move(t));
    }
    return out;
}

}  // namespace solution::verification
