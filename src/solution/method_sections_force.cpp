// The derivation of the force method in its three presentations
// (consistent deformation, flexibility matrix, Castigliano / least work):
// redundants, primary structure, unit cases, virtual-work contributions,
// compatibility, the flexibility matrix and superposition.  The primary
// structure and the unit cases are rebuilt from the analysed model and the
// stored redundants; the member fields of the diagrams from the stored end
// forces.
//
// The compatibility equations are written in the display unit system: each
// is a displacement at one redundant (a length at a force, a rotation at a
// moment, times E·I or A·E when that is common and factored out), so its
// numbers are rescaled by that displacement's display factor and every
// flexibility coefficient also by the inverse factor of the redundant it
// multiplies.  The tables hold the same numbers: the virtual-work
// contributions add up to the equations' coefficients and the flexibility
// matrix is theirs.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/cancel.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "engine/method_catalog.hpp"
#include "post/member_fields.hpp"
#include "solution/builder.hpp"
#include "solution/method_sections.hpp"
#include "solution/method_sections_internal.hpp"
#include "solution/numbers.hpp"
#include "solution/scene_keys.hpp"
#include "solution/scenes.hpp"
#include "solver/loads.hpp"
#include "solver/methods/force_method.hpp"
#include "units.hpp"

namespace solution::method_sections {

namespace {

using core::num::integer;
using numbers::num;
using numbers::plain;
using numbers::q;
using schema::Equation;
using schema::Section;
using schema::Step;
namespace fm = solver::methods::force_method;
using solver::methods::Redundant;

std::string idx(std::size_t k) { return integer(static_cast<std::int64_t>(k) + 1); }

template <class T>
const T& at(const std::vector<T>& seq, std::size_t k) {
    if (k >= seq.size()) throw core::IndexError("list index out of range");
    return seq[k];
}

// Moment-field fields of every member of `model` from the stored end forces.
solver::result::FieldsMap fields_of(const model::structure::StructuralModel& model,
                                    const solver::statics::DeterminateResult& sol) {
    solver::result::FieldsMap out;
    for (const auto& m : model.members()) {
        if (!sol.end_forces.contains(m.id())) throw core::KeyError(integer(m.id()));
        out.insert_or_assign(m.id(), post::member_fields::build_fields(
                                         solver::loads::local_loads(model, m.id()),
                                         sol.end_forces.at(m.id()).as_map()));
    }
    return out;
}

// The primary structure under `scale` times its loads, with the matching
// solution: a unit case drawn as one unit of the display system (1 kip, or
// 1 kip·ft, rather than 1 kN that reads 0.22 kip), so that its diagram is m
// per unit of the redundant in the units the page reads.
std::pair<model::structure::StructuralModel, solver::statics::DeterminateResult> scaled_case(
    const model::structure::StructuralModel& model, const solver::statics::DeterminateResult& sol, double scale) {
    std::vector<model::structure::NodalLoad> nodal;
    for (const auto& ld : model.nodal_loads()) {
        nodal.push_back(ld.with([scale](auto& f) {
            f.fx *= scale;
            f.fy *= scale;
            f.mz *= scale;
        }));
    }
    std::vector<model::structure::MemberLoad> member;
    for (const auto& ld : model.member_loads()) {
        member.push_back(ld.with([scale](auto& f) {
            f.p *= scale;
            f.w1 *= scale;
            f.w2 *= scale;
        }));
    }
    model::structure::ModelChanges changes;
    changes.nodal_loads = std::move(nodal);
    changes.member_loads = std::move(member);
    solver::statics::DeterminateResult out = sol;
    for (auto& [id, ef] : out.end_forces) {
        ef.N_i *= scale;
        ef.V_i *= scale;
        ef.M_i *= scale;
        ef.N_j *= scale;
        ef.V_j *= scale;
        ef.M_j *= scale;
    }
    return {*model.replace(changes), std::move(out)};
}

// The quantity kind of a redundant's value: a moment for a released support
// moment or member end, a force otherwise.
std::string red_kind(const Redundant& r) {
    if ((r.kind == "reaction" && r.component == "Mz") || r.kind == "release") return "moment";
    return "force";
}

// The ordinates a moment diagram's figure writes, stated member by member
// as the figure prints them: "AB: m_{1} at A = 6.00, at 2.00 m from A =
// 3.00, at B = 0.00", so that every value drawn is one the step states.
std::vector<Equation> ordinate_lines(const core::Value& diagram, const std::string& sym) {
    namespace K = solution::scene_keys;
    std::vector<Equation> out;
    for (const core::Value& entry : diagram.get(K::MEMBERS).as_list()) {
        const auto& points = entry.get(K::POINTS).as_list();
        const auto& marks = entry.get(K::LABELS).as_list();
        if (points.empty() || marks.empty()) continue;
        const double L = points.back().at(0).as_number();
        const std::string& i = entry.get(K::I).as_text();
        const std::string& j = entry.get(K::J).as_text();
        std::string line = "\\mathrm{" + i + j + ":}\\ " + sym;
        // Along the member, from end i (the figure's labels come ends and
        // breaks first, then the peaks between them).
        std::vector<const core::Value*> along;
        for (const core::Value& mark : marks) along.push_back(&mark);
        std::stable_sort(along.begin(), along.end(), [&](const core::Value* a, const core::Value* b) {
            return a->get(K::X).as_number() < b->get(K::X).as_number();
        });
        // Two values at one place are the two sides of a jump (a couple):
        // the diagram gives the left one first, and the line says which is
        // which.
        const auto same_place = [&](std::size_t a, std::size_t b) {
            return std::fabs(along[a]->get(K::X).as_number() - along[b]->get(K::X).as_number()) <=
                   1e-9 * std::max(1.0, L);
        };
        bool first = true;
        for (std::size_t k = 0; k < along.size(); ++k) {
            const core::Value& mark = *along[k];
            const double x = mark.get(K::X).as_number();
            std::string where;
            if (std::fabs(x) <= 1e-9 * std::max(1.0, L)) {
                where = i;
            } else if (std::fabs(x - L) <= 1e-9 * std::max(1.0, L)) {
                where = j;
            } else {
                where = q(x, "length") + "\\ \\mathrm{from}\\ " + i;
            }
            line += std::string(first ? "" : ",") + "\\ \\mathrm{at}\\ " + where + " = " +
                    mark.get(K::TEXT).as_text();
            if (k + 1 < along.size() && same_place(k, k + 1)) {
                line += "\\ \\mathrm{just\\ left},\\ " + along[k + 1]->get(K::TEXT).as_text() +
                        "\\ \\mathrm{just\\ right}";
                ++k;
            }
            first = false;
        }
        out.push_back(Equation{std::move(line), std::nullopt, "result"});
    }
    return out;
}

// The name a figure gives redundant k: "X₁", "X₂", … "X₁₂".
std::string unknown_name(std::size_t k) {
    static const char* const digits[] = {"\u2080", "\u2081", "\u2082", "\u2083", "\u2084",
                                         "\u2085", "\u2086", "\u2087", "\u2088", "\u2089"};
    std::string out = "X";
    for (const char c : idx(k)) out += digits[c - '0'];
    return out;
}

// What the bending terms of a beam or frame leave out: the members'
// axial shortening, which the classical methods neglect, taking every
// member as axially rigid; said for a frame, and for any structure with
// truss members in it, whose shortening is then neglected too although
// they carry axial force only.  Empty for a truss, whose terms are axial.
std::string axial_neglect(const builder::Ctx& ctx, bool axial_redundants) {
    if (ctx.truss()) return {};
    std::vector<std::string> struts;
    for (const auto& m : ctx.model.members()) {
        if (m.role() == "truss") struts.push_back(ctx.labels.m(m.id()));
    }
    if (ctx.stype() != "frame" && struts.empty()) return {};
    std::string out = std::string(" Only bending enters ") +
                      (axial_redundants ? "the terms of the bending redundants" : "these terms") +
                      ": the members' axial shortening is neglected, as the classical methods take every "
                      "member as axially rigid.";
    if (!struts.empty()) {
        const bool one = struts.size() == 1;
        std::string names;
        for (std::size_t k = 0; k < struts.size(); ++k) {
            if (k) names += k + 1 == struts.size() ? " and " : ", ";
            names += struts[k];
        }
        out += std::string(one ? " So is that of the truss member " : " So is that of the truss members ") + names +
               (one ? ", although it carries axial force only: its term"
                    : ", although they carry axial force only: their terms") +
               " N\u00b7n\u00b7L/AE " + (one ? "is" : "are") +
               " left out, and a method that includes axial deformation (the matrix stiffness method) gives "
               "somewhat different results.";
    }
    return out;
}

}  // namespace

std::string _redundant_symbol(const builder::Ctx& ctx, const Redundant& r) {
    if (r.kind == "reaction") {
        const auto sup = ctx.model.support_at(r.node);
        return ctx.labels.reaction(r.node, r.component, sup ? sup->angle_deg() : 90.0);
    }
    if (r.kind == "member") return "F_{" + ctx.labels.m(r.member) + "}";
    return _end(ctx, r.member, r.end);
}

std::string _txt(const std::string& s) {
    std::string out = s;
    for (const std::string from : {"_{", "{", "}", "_"}) {
        std::size_t pos = 0;
        while ((pos = out.find(from, pos)) != std::string::npos) out.erase(pos, from.size());
    }
    return out;
}

std::string _runit(const Redundant& r) { return numbers::unit(red_kind(r)); }

std::vector<Section> force_sections(builder::Ctx& ctx, int start) {
    const auto rec = fm::ForceRecord::from_value(ctx.result.record);
    const std::string& code = ctx.result.primary_method;
    const bool truss = ctx.truss();
    const auto& reds = rec.redundants;
    const std::size_t n = reds.size();
    std::vector<std::string> syms;
    for (const auto& r : reds) syms.push_back(_redundant_symbol(ctx, r));
    const std::string ei = truss ? "AE" : "EI";
    const bool common = rec.common_flex.has_value();
    const double sc = common && *rec.common_flex != 0.0 ? *rec.common_flex : 1.0;
    // Members of different stiffness enter the terms with their own E·I (or
    // A·E) in the display units: on a US page the terms' table says how the
    // given E, I and A make them.  A common stiffness is factored out.
    const std::string rigidities = common ? std::string() : stiffness_conversion(ctx) + rigidity_multiples(ctx);
    const auto models = fm::rebuild_models(ctx.model, rec);
    const auto& prim = *models.primary;
    std::vector<Step> steps;

    // Stage one: redundants, primary structure, M0 and the unit cases.
    {
        std::vector<Equation> red_lines;
        for (std::size_t k = 0; k < n; ++k) {
            red_lines.push_back(Equation{"X_{" + idx(k) + "} = " + syms[k], std::nullopt, "governing"});
        }
        const std::string deg = integer(static_cast<std::int64_t>(n));
        steps.push_back(Step{"Selection of redundants",
                             "The structure is indeterminate to degree " + deg + ", so " + deg +
                                 " redundant(s) are chosen. Removing them leaves a stable, "
                                 "statically determinate primary structure.",
                             std::move(red_lines)});
    }
    {
        scenes::SceneOptions opt;
        opt.reactions = std::string("assumed");
        Step s{"Primary structure",
               "The redundants are released; the primary structure carries the actual loads."};
        // The redundants stand on it as the unknown actions they are, each
        // named as the text names it, in its positive sense.
        core::Value scene = scenes::structure_scene(prim, ctx.labels, ctx.lbl, opt);
        core::Value& loads = scene[scene_keys::LOADS];
        for (std::size_t k = 0; k < std::min(n, models.cases.size()); ++k) {
            core::Value unknowns = scenes::redundant_loads(*models.cases[k], ctx.labels, unknown_name(k), true);
            for (core::Value& entry : unknowns.as_list()) loads.push_back(std::move(entry));
        }
        scenes::detail::assign_stack_levels(prim, ctx.labels, loads);
        s.figure = ctx.fig("primary_structure", std::move(scene),
                           "Primary (released) structure with the actual loads.");
        steps.push_back(std::move(s));
    }
    if (!truss) {
        const auto d0 = scenes::diagram_scene(prim, ctx.labels, fields_of(prim, rec.sol0), "M",
                                              numbers::unit_text("moment"));
        scenes::SceneOptions opt;
        opt.loads = false;
        opt.dims = false;
        opt.extra.insert_or_assign("diagram", d0);
        Step s{"Moment diagram of the primary structure (real loads)",
               "The bending moment M\u2080 of the primary structure is found by statics; its "
               "ordinates at the member ends and at the points the diagram marks are:",
               ordinate_lines(d0, "M_{0}")};
        s.figure = ctx.fig("mdiagram", scenes::structure_scene(prim, ctx.labels, ctx.lbl, opt),
                           "M\u2080 diagram.");
        steps.push_back(std::move(s));
    }
    for (std::size_t k = 0; k < std::min(n, models.cases.size()); ++k) {
        Step s{"Unit value of X" + idx(k),
               "A unit value of X" + idx(k) + " = " + _txt(syms[k]) +
                   " is applied to the primary structure in its positive direction; the "
                   "resulting internal forces are " + (truss ? "n" : "m") +
                   idx(k) + "."};
        if (!truss) {
            const double one = 1.0 / units::quantity(red_kind(at(reds, k))).factor;
            const auto [the_case, sol] = scaled_case(*models.cases[k], at(rec.sols, k), one);
            const auto dk = scenes::diagram_scene(the_case, ctx.labels, fields_of(the_case, sol), "M",
                                                  numbers::unit_text("moment"));
            scenes::SceneOptions opt;
            opt.dims = false;
            opt.loads = false;
            opt.extra.insert_or_assign(scene_keys::LOADS,
                                       scenes::redundant_loads(the_case, ctx.labels, unknown_name(k), false));
            opt.extra.insert_or_assign("diagram", dk);
            s.explanation += " Its ordinates, per unit of X" + idx(k) + ":";
            s.equations = ordinate_lines(dk, "m_{" + idx(k) + "}");
            s.figure = ctx.fig("unit_load",
                               scenes::structure_scene(the_case, ctx.labels, equations::LoadLabels{}, opt),
                               "Primary structure under X" + idx(k) + " = 1 and its moment diagram m" +
                                   idx(k) + ".");
        }
        s.modes = schema::DETAIL_MODES;
        steps.push_back(std::move(s));
    }
    // Display factors: of the redundant's value, of the displacement at it,
    // and of the common stiffness (E·I in kN·m², A·E in kN) the equations
    // are multiplied by.
    const auto f_value = [&](std::size_t k) { return units::quantity(red_kind(at(reds, k))).factor; };
    const auto f_disp = [&](std::size_t k) {
        return red_kind(at(reds, k)) == "moment" ? 1.0 : units::quantity("length").factor;
    };
    const double f_common = common ? units::quantity(truss ? "force" : "rigidity").factor : 1.0;
    std::vector<Row> rows;
    std::vector<std::string> cols;
    // The redundants of a truss are substituted into N = N0 + Σ Xk·nk with
    // the printed N0 and nk of the table below to give the printed member
    // forces: N0 and nk are written as coefficients, and the redundants with
    // as many figures as that substitution takes.
    int x_digits = 0;
    const auto x_text = [&](std::size_t k, int digits) {
        const double v = units::to_display(at(rec.X, k), red_kind(at(reds, k)));
        return digits > 0 ? numbers::coef(v, 2, digits) : num(v);
    };
    if (truss) {
        cols = {"Member", numbers::column("N\u2080", "force")};
        for (std::size_t k = 0; k < n; ++k) cols.push_back("n" + idx(k));
        cols.push_back(numbers::column("L", "length"));
        std::vector<std::vector<double>> printed_n;
        std::vector<double> printed_n0, printed_force, force_half;
        // Each column written alike (written_alike), and read back as
        // printed: N0 in the display system, each n a force per unit
        // redundant force, the same in either system.
        const std::size_t n_members = ctx.model.members().size();
        std::vector<double> n0s;
        std::vector<std::vector<double>> nks(n);
        for (const auto& m : ctx.model.members()) {
            n0s.push_back(units::to_display(rec.sol0.axial.get(m.id(), 0.0), "force"));
            for (std::size_t k = 0; k < n; ++k) {
                const auto& axial = at(rec.sols, k).axial;
                double nk = 0.0;
                if (axial.contains(m.id())) {
                    nk = axial.at(m.id());
                } else if (reds[k].kind == "member" && reds[k].member == m.id()) {
                    nk = 1.0;
                }
                nks[k].push_back(nk);
            }
        }
        const auto read_column = [](const std::vector<double>& values, int decimals) {
            std::vector<std::string> texts = written_alike(values, decimals);
            std::vector<double> read;
            for (std::size_t r = 0; r < values.size(); ++r) {
                const bool exponent = texts[r].find("\u00d7") != std::string::npos;
                read.push_back(numbers::read_back(exponent ? numbers::coef(values[r], decimals) : texts[r]).value);
            }
            return std::pair{std::move(texts), std::move(read)};
        };
        const auto [n0_text, n0_read] = read_column(n0s, 2);
        std::vector<std::pair<std::vector<std::string>, std::vector<double>>> nk_columns;
        for (std::size_t k = 0; k < n; ++k) nk_columns.push_back(read_column(nks[k], 4));
        for (std::size_t r = 0; r < n_members; ++r) {
            const auto& m = ctx.model.members()[r];
            Row row{ctx.labels.m(m.id()), n0_text[r]};
            printed_n0.push_back(n0_read[r]);
            std::vector<double> n_row;
            for (std::size_t k = 0; k < n; ++k) {
                row.push_back(nk_columns[k].first[r]);
                n_row.push_back(nk_columns[k].second[r]);
            }
            printed_n.push_back(std::move(n_row));
            const double N = ctx.result.axial.contains(m.id()) ? ctx.result.axial.at(m.id()) : 0.0;
            const numbers::ReadBack shown = numbers::read_back(num(units::to_display(std::abs(N), "force")));
            printed_force.push_back(N < 0.0 ? -shown.value : shown.value);
            force_half.push_back(shown.half_unit);
            row.push_back(numbers::cell(ctx.model.geometry(m).L, "length"));
            rows.push_back(std::move(row));
        }
        x_digits = numbers::substitution_digits(
            printed_n, printed_n0,
            [&](int digits) {
                std::vector<double> x;
                for (std::size_t k = 0; k < n; ++k) {
                    x.push_back(numbers::read_back(x_text(k, digits)).value);
                }
                return x;
            },
            printed_force, force_half);
    } else {
        cols = {"Member", "Term", common ? "Value (\u00d71/" + ei + ")" : std::string("Value")};
    }
    const auto& f = rec.f;
    const auto& delta0 = rec.delta0;
    const std::vector<int> axial = rec.axial_only;
    std::vector<std::size_t> bending;
    for (std::size_t k = 0; k < n; ++k) {
        if (std::find(axial.begin(), axial.end(), static_cast<int>(k)) == axial.end()) {
            bending.push_back(k);
        }
    }
    // f is the matrix of the unit cases' products, so a coupling f_kl is at
    // most √(f_kk·f_ll): beside that, what the sum of its members' parts
    // leaves is the rounding of a zero (the axial force that a bending
    // redundant's unit case leaves in a beam).
    const auto fkl = [&](std::size_t k, std::size_t l) {
        const double v = at(at(f, k), l);
        if (k == l) return v;
        return numbers::clean_beside(v, std::sqrt(std::abs(at(at(f, k), k) * at(at(f, l), l))));
    };
    // Δk0 beside the terms f_kl·X_l of its line, the redundants as printed:
    // where every one of those is 0 the loads give that line nothing (an
    // axial line without an axial load), and Δk0 is what the sums left of 0.
    std::vector<double> x_printed;
    x_printed.reserve(n);
    for (std::size_t l = 0; l < n; ++l) x_printed.push_back(numbers::read_back(x_text(l, x_digits)).value);
    const auto load_term = [&](std::size_t k) {
        double size = 0.0;
        for (std::size_t l = 0; l < n; ++l) {
            if (x_printed[l] != 0.0) size = std::max(size, std::abs(fkl(k, l) * f_disp(k) / f_value(l) * x_printed[l]));
        }
        const double d = at(delta0, k);
        return size == 0.0 || numbers::clean_beside(d * f_disp(k), size) == 0.0 ? 0.0 : d;
    };
    // The bending lines as printed (display units, scaled by the common
    // stiffness) form one system; its coefficients get the figures that
    // system needs to give the printed redundants.
    std::vector<std::vector<double>> printed_f;
    std::vector<double> printed_rhs;
    std::vector<double> printed_x;
    std::vector<double> printed_half;
    for (std::size_t k : bending) {
        const double row = f_disp(k) * f_common;
        std::vector<double> line;
        for (std::size_t l : bending) line.push_back(fkl(k, l) * sc * row / f_value(l));
        printed_f.push_back(std::move(line));
        printed_rhs.push_back(-load_term(k) * sc * row);
        const numbers::ReadBack shown = numbers::read_back(x_text(k, x_digits));
        printed_x.push_back(shown.value);
        printed_half.push_back(shown.half_unit);
    }
    // Rounded as the lines below print them.
    const int digits = numbers::system_digits(printed_f, printed_rhs, printed_x, printed_half, [](double v, int d) {
        return numbers::read_back(numbers::coef(v, 4, d)).value;
    });
    // The table of the terms: the rows above for a truss, else one row per
    // virtual-work contribution, made only where the mode shows it (a
    // large frame has hundreds of thousands).
    const auto contribution = [&](std::size_t k) -> Row {
        const fm::Contribution& c = rec.integrals[k];
        // The indices one after the other (Δ20, f12), with a comma between
        // them where one has two digits: f1,12 and f11,2 are two terms.
        const std::string comma = c.a >= 10 || c.b >= 10 ? "," : "";
        const std::string name =
            c.a == 0 ? "\u0394" + integer(c.b) + comma + "0" : "f" + integer(c.a) + comma + integer(c.b);
        // Each contribution in the unit of the displacement it adds to: Δk0
        // that of the displacement at redundant k, fkl that per unit of
        // redundant l.
        const std::size_t k_of = static_cast<std::size_t>(c.a == 0 ? c.b : c.a) - 1;
        double factor = f_disp(k_of) * f_common;
        if (c.a != 0) factor /= f_value(static_cast<std::size_t>(c.b) - 1);
        // With the figures of the compatibility lines, where they take more,
        // so that a flexibility a single member makes reads alike in both.
        return {ctx.labels.m(c.member), name,
                numbers::coef_text(c.value * sc * factor, 4, std::max(numbers::COEF_DIGITS, digits))};
    };
    const auto term_rows = [&]() -> core::Value::List {
        const bool limited = ctx.mode == "student";
        if (truss) return limited ? _rows_limit(ctx, rows_value(rows)) : rows_value(rows);
        if (limited) return _rows_limit(ctx, rec.integrals.size(), contribution);
        std::vector<Row> every;
        every.reserve(rec.integrals.size());
        for (std::size_t k = 0; k < rec.integrals.size(); ++k) {
            core::cancel::check();
            every.push_back(contribution(k));
        }
        return rows_value(every);
    };

    // Stage two: least work or virtual work, compatibility, superposition.
    if (code == "castigliano") {
        std::vector<Equation> eqs;
        eqs.push_back(Equation{truss ? "U = \\sum \\frac{N^{2}L}{2AE}"
                                     : "U = \\sum \\int \\frac{M^{2}}{2EI} dx",
                               ctx.n(), "governing"});
        std::string exp = truss ? "N = N_0 + " : "M = M_0 + ";
        for (std::size_t k = 0; k < n; ++k) {
            if (k) exp += " + ";
            exp += "X_{" + idx(k) + (truss ? "}n_{" : "}m_{") + idx(k) + "}";
        }
        eqs.push_back(Equation{exp, std::nullopt, "governing"});
        eqs.push_back(Equation{truss ? "\\frac{\\partial U}{\\partial X_k} = \\sum \\frac{N L}{AE}"
                                       "\\frac{\\partial N}{\\partial X_k} = 0"
                                     : "\\frac{\\partial U}{\\partial X_k} = \\sum \\int "
                                       "\\frac{M}{EI}\\frac{\\partial M}{\\partial X_k} dx = 0",
                               ctx.n(), "governing"});
        Step s{"Theorem of least work",
               std::string("The redundants make the strain energy stationary. Since ") +
                   (truss ? "\u2202N/\u2202Xk = nk" : "\u2202M/\u2202Xk = mk") +
                   ", the conditions are the compatibility equations below. Substituting " +
                   (truss ? "N = N\u2080 + \u03a3 Xl nl" : "M = M\u2080 + \u03a3 Xl ml") +
                   " writes each as \u0394k0 + \u03a3 fkl Xl = 0, with the terms of the table." +
                   axial_neglect(ctx, !axial.empty()),
               std::move(eqs)};
        // The terms the equations are made of, member by member.
        s.table = make_table(cols, term_rows(),
                             truss ? "N\u2080 and nk of every member: \u0394k0 = \u03a3 N\u2080nkL/AE and "
                                     "fkl = \u03a3 nknlL/AE."
                                   : "Terms of the equations: \u0394k0 = \u03a3\u222bM\u2080mk/EI dx and fkl = "
                                     "\u03a3\u222bmkml/EI dx." + rigidities);
        steps.push_back(std::move(s));
    } else {
        Step s{"Displacements by virtual work",
               "The displacement at each redundant caused by the real loads (\u0394k0) and by unit "
               "redundants (flexibility coefficients fkl) are computed member by member." +
                   axial_neglect(ctx, !axial.empty()),
               {Equation{truss ? "\\Delta_{k0} = \\sum \\frac{N_0 n_k L}{AE},\\quad f_{kl} = \\sum "
                                 "\\frac{n_k n_l L}{AE}"
                               : "\\Delta_{k0} = \\sum \\int \\frac{M_0 m_k}{EI} dx,\\quad f_{kl} = "
                                 "\\sum \\int \\frac{m_k m_l}{EI} dx",
                         ctx.n(), "governing"}}};
        s.table = make_table(cols, term_rows(),
                             "Virtual-work contributions (" + numbers::unit_text("force") + ", " +
                                 numbers::unit_text("length") + ")." + rigidities);
        steps.push_back(std::move(s));
    }

    if ((code == "flexibility_matrix" || n > 2) && !bending.empty()) {
        // The numbers of the compatibility equations below.
        std::vector<Row> rows_f;
        for (std::size_t p = 0; p < bending.size(); ++p) {
            core::cancel::check();
            Row row;
            for (std::size_t q = 0; q < bending.size(); ++q) {
                row.push_back(numbers::coef_text(printed_f[p][q], 4, digits));
            }
            row.push_back(numbers::coef_text(printed_rhs[p], 4, digits));
            rows_f.push_back(std::move(row));
        }
        std::vector<std::string> fcols;
        for (std::size_t l : bending) fcols.push_back("X" + idx(l));
        fcols.emplace_back("\u2212\u0394\u2080");
        Step s{"Flexibility matrix", "In matrix form the compatibility conditions are [f]{X} = \u2212{\u0394\u2080}.",
               {Equation{"[f]\\{X\\} = -\\{\\Delta_0\\}", ctx.n(), "governing"}}};
        s.table = make_table(fcols, rows_f,
                             std::string("Flexibility matrix [f] and load vector") +
                                 (common ? " (\u00d71/" + ei + ", " : " (") + numbers::unit_text("force") +
                                 ", " + numbers::unit_text("length") + ").",
                             true);
        steps.push_back(std::move(s));
    }
    if (!axial.empty()) {
        // Prose takes the symbols as plain text: "Bx and Cy".
        std::string names;
        for (std::size_t p = 0; p < axial.size(); ++p) {
            if (p) names += p + 1 == axial.size() ? " and " : ", ";
            names += _txt(at(syms, static_cast<std::size_t>(axial[p])));
        }
        steps.push_back(Step{"Axial redundants",
                             "Redundant(s) " + names +
                                 " cause no bending, so they follow from axial compatibility "
                                 "instead: \u03a3\u222bN\u00b7n/AE dx = 0, where N = N\u2080 + "
                                 "\u03a3X\u00b7n is the axial force along each member. With no "
                                 "axial load they are zero.",
                             {Equation{"\\sum \\int \\frac{N\\,n_k}{AE}\\,dx = 0", ctx.n(), "governing"}}});
    }
    // The compatibility step follows the matrix and axial steps, so its
    // lines take their numbers after theirs.
    std::vector<Equation> comp_lines;
    for (std::size_t p = 0; p < bending.size(); ++p) {
        core::cancel::check();
        std::string body = numbers::coef(-printed_rhs[p], 4, digits);
        for (std::size_t q = 0; q < bending.size(); ++q) {
            body += numbers::coef_term(printed_f[p][q], "X_{" + idx(bending[q]) + "}", false, 4, digits);
        }
        const std::string l = common ? "\\frac{1}{" + ei + "}\\left(" + body + "\\right) = 0"
                                     : body + " = 0";
        comp_lines.push_back(Equation{l, ctx.n(), "substituted"});
    }
    for (int ks : axial) {
        if (ks < 0) throw core::IndexError("list index out of range");
        const auto k = static_cast<std::size_t>(ks);
        // An axial flexibility L/(AE) is exact however small (a very stiff
        // member), so it is written as it is, never as the 0 of rounding:
        // the line must still give its unknown.
        std::string body = numbers::exponent_form(load_term(k) * f_disp(k));
        for (std::size_t l = 0; l < n; ++l) {
            const double c = fkl(k, l) * f_disp(k) / f_value(l);
            if (c == 0.0) continue;
            body += std::string(" ") + (c < 0 ? "-" : "+") + " " + numbers::exponent_form(std::abs(c)) + "X_{" + idx(l) + "}";
        }
        comp_lines.push_back(Equation{"\\mathrm{Axial:}\\ " + body + " = 0", ctx.n(), "substituted"});
    }
    for (std::size_t k = 0; k < n; ++k) {
        comp_lines.push_back(Equation{"X_{" + idx(k) + "} = " + syms[k] + " = " +
                                          x_text(k, x_digits) + "\\ " + _runit(reds[k]),
                                      std::nullopt, "result"});
    }
    steps.push_back(Step{"Compatibility equations",
                         "The total displacement at every released redundant must be zero in the "
                         "real structure.",
                         std::move(comp_lines)});
    {
        std::vector<Equation> eqs{Equation{truss ? "N = N_0 + \\sum X_k n_k" : "M = M_0 + \\sum X_k m_k",
                                           std::nullopt, "governing"}};
        for (const auto& r : ctx.result.reactions) {
            eqs.push_back(Equation{ctx.labels.reaction(r.node, r.component, r.direction_deg()) + " = " +
                                       q(r.value, r.component == "Mz" ? "moment" : "force"),
                                   std::nullopt, "result"});
        }
        steps.push_back(Step{"Superposition",
                             "Final forces = primary-structure forces + \u03a3 Xk \u00d7 (forces due "
                             "to Xk = 1).",
                             std::move(eqs)});
    }

    std::vector<Section> out;
    out.push_back(Section{"force_method",
                          step_heading(start, std::string(engine::method_catalog::title_of(code))),
                          std::move(steps)});
    out.push_back(reactions_from_members(
        ctx, start + 1,
        "The reactions and member end forces follow by superposition of the primary and "
        "unit-redundant solutions."));
    return out;
}

}  // namespace solution::method_sections
