// The pieces the indeterminate and approximate method builders share.  Their
// tables show the active display system, as the working beside them does.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <string>
#include <vector>

#include "core/numtext.hpp"
#include "core/text.hpp"
#include "solution/builder.hpp"
#include "solution/method_sections_internal.hpp"
#include "solution/numbers.hpp"
#include "solution/stiffness_gap.hpp"
#include "solver/deflection/beam_line.hpp"
#include "units.hpp"

namespace solution::method_sections {

namespace {

std::string near_far(const builder::Ctx& ctx, int member, const std::string& end) {
    const auto& m = ctx.model.member(member);
    const bool at_i = end == "i";
    const int near = at_i ? m.i() : m.j();
    const int far = at_i ? m.j() : m.i();
    return labels::pair_name(ctx.labels.n(near), ctx.labels.n(far));
}

// The formulas of the caption hold for a load toward a member's right-hand
// side, looking from i to j.  A member drawn from right to left under a
// downward load (or any member loaded toward its left) takes each moment
// with the other sign, and the table's near column is that of the joint
// it is drawn from: the note names such members and their ends.
std::string turned_note(const builder::Ctx& ctx, const solver::methods::displacement::DisplacementSetup& setup) {
    std::unordered_set<int> toward_left;
    for (const auto& ld : ctx.model.member_loads()) {
        if (ld.kind() == "moment" || !setup.members.contains(ld.member()) || toward_left.contains(ld.member()))
            continue;
        // The load's share along the member's y' (to its left, looking from
        // i to j), as the solver takes it.
        const auto geo = ctx.model.geometry(ctx.model.member(ld.member()));
        const double across = -ld.dx() * geo.s + ld.dy() * geo.c;
        if (across > 1e-12 * std::hypot(ld.dx(), ld.dy())) toward_left.insert(ld.member());
    }
    std::vector<int> turned;
    for (const auto& [id, info] : setup.members) {
        if (toward_left.contains(id)) turned.push_back(id);
    }
    if (turned.empty()) return {};
    std::string out =
        " These signs hold for a load toward a member's right-hand side, looking from i to j (downward on a member "
        "drawn left to right); ";
    if (turned.size() > 6) {
        return out + "on " + core::num::integer(static_cast<std::int64_t>(turned.size())) +
               " members here loads act toward their left, so their signs turn.";
    }
    for (std::size_t k = 0; k < turned.size(); ++k) {
        const auto& m = ctx.model.member(turned[k]);
        if (k > 0) out += k + 1 == turned.size() ? " and " : ", ";
        out += "on " + ctx.labels.m(m.id()) + ", drawn from " + ctx.labels.n(m.i()) + " to " + ctx.labels.n(m.j());
    }
    return out + (turned.size() == 1 ? ", the load acts toward its left, so its signs turn."
                                     : ", loads act toward their left, so their signs turn.");
}

// The caption of the fixed-end moment table: the formulas of the load
// shapes that stand on the members of the table, and only those.
std::string fem_caption(const builder::Ctx& ctx,
                        const solver::methods::displacement::DisplacementSetup& setup) {
    bool uniform = false, rising = false, falling = false, trapezoid = false, point = false, other = false;
    for (const auto& ld : ctx.model.member_loads()) {
        if (!setup.members.contains(ld.member())) continue;
        const double L = setup.members.at(ld.member()).L;
        if (ld.kind() == "point") {
            point = true;
            continue;
        }
        const double w = std::max(std::abs(ld.w1()), std::abs(ld.w2()));
        const double reach = 1e-9 * std::max(1.0, L);
        const bool whole = ld.kind() == "linear" && std::abs(ld.a()) <= reach && ld.b() &&
                           std::abs(*ld.b() - L) <= reach;
        const double tol = 1e-9 * w;
        if (whole && std::abs(ld.w1() - ld.w2()) <= tol) {
            uniform = true;
        } else if (whole && std::abs(ld.w1()) <= tol) {
            rising = true;
        } else if (whole && std::abs(ld.w2()) <= tol) {
            falling = true;
        } else if (whole && ld.kind() == "linear") {
            trapezoid = true;
        } else {
            other = true;
        }
    }
    std::vector<std::string> parts;
    if (uniform) parts.push_back("\u2212wL\u00b2/12 and +wL\u00b2/12 for a downward uniform load");
    if (rising) {
        parts.push_back("\u2212wL\u00b2/30 and +wL\u00b2/20 for a downward load rising from zero at "
                        "i to w at j");
    }
    if (falling) {
        parts.push_back("\u2212wL\u00b2/20 and +wL\u00b2/30 for a downward load falling from w at "
                        "i to zero at j");
    }
    if (trapezoid) {
        // A uniform part wi and a triangle rising by wj − wi.
        parts.push_back("\u2212wiL\u00b2/12 \u2212 (wj \u2212 wi)L\u00b2/30 and +wiL\u00b2/12 + (wj \u2212 "
                        "wi)L\u00b2/20 for a downward trapezoidal load from wi at i to wj at j");
    }
    if (point) parts.push_back("\u2212Pab\u00b2/L\u00b2 and +Pa\u00b2b/L\u00b2 for a point load");
    if (other) {
        parts.push_back("for part-span or parabolic loads and couples, those of their own shape");
    }
    const std::string head = "Fixed-end moments (clockwise positive)";
    if (parts.empty()) return head + ": no load acts between the joints, so every one is zero.";
    std::string out = head + ", i the near and j the far end of a member: ";
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) out += "; ";
        // The first formula names the two moments it gives.
        if (k == 0 && parts[k].rfind("for ", 0) != 0) {
            const std::size_t cut = parts[k].find(" and ");
            out += "FEMij = " + parts[k].substr(0, cut) + " and FEMji = " + parts[k].substr(cut + 5);
        } else {
            out += parts[k];
        }
    }
    return out + "." + turned_note(ctx, setup);
}

// A load that slants to its member, as the fixed-end moment formulas take
// it: its component square to the member, w⊥ = w·Δx/L for a vertical load,
// w·Δy/L for a horizontal one (`by` the run or rise in the display unit,
// `over_L` true), w·cos θ for any other (`by` the cosine).
struct Slant {
    int member = 0;
    std::size_t at = 0;  // the member's place in the table
    const model::structure::MemberLoad* load = nullptr;
    double by = 0.0;
    bool over_L = false;
    char rule = 'o';            // 'v' vertical, 'h' horizontal, 'o' other
    bool whole_uniform = false;  // the member's one load, uniform over its length
};

std::vector<Slant> slants(const builder::Ctx& ctx, const solver::methods::displacement::DisplacementSetup& setup) {
    const auto shown = [](double v, std::string_view kind) { return units::to_display(v, kind); };
    std::unordered_map<int, std::vector<const model::structure::MemberLoad*>> on;
    for (const auto& ld : ctx.model.member_loads()) {
        if (ld.kind() != "moment" && setup.members.contains(ld.member())) on[ld.member()].push_back(&ld);
    }
    std::vector<Slant> out;
    std::size_t k = 0;
    for (const auto& [id, info] : setup.members) {
        const std::size_t at = k++;
        const auto found = on.find(id);
        if (found == on.end()) continue;
        const auto& loads = found->second;
        const auto geo = ctx.model.geometry(ctx.model.member(id));
        for (const auto* ld : loads) {
            // The load's share across the member, as the solver takes it.
            const double across = -ld->dx() * geo.s + ld->dy() * geo.c;
            const double size = std::hypot(ld->dx(), ld->dy());
            if (!(size > 0.0) || std::fabs(std::fabs(across) - size) <= 1e-12 * size) continue;
            Slant sl{id, at, ld, 0.0, false, 'o', false};
            if (ld->dx() == 0.0 && std::fabs(ld->dy()) == 1.0) {
                sl.by = shown(std::fabs(geo.L * geo.c), "length");
                sl.over_L = true;
                sl.rule = 'v';
            } else if (ld->dy() == 0.0 && std::fabs(ld->dx()) == 1.0) {
                sl.by = shown(std::fabs(geo.L * geo.s), "length");
                sl.over_L = true;
                sl.rule = 'h';
            } else {
                sl.by = std::fabs(across);
            }
            const double reach = 1e-9 * std::max(1.0, geo.L);
            sl.whole_uniform = loads.size() == 1 && ld->kind() == "linear" && ld->w1() == ld->w2() &&
                               std::fabs(ld->a()) <= reach && ld->b() && std::fabs(*ld->b() - geo.L) <= reach;
            out.push_back(std::move(sl));
        }
    }
    return out;
}

// The run or rise with the figures of the table's L, or the cosine.
std::string by_text(const Slant& sl, int figures) {
    return numbers::coef_text(sl.by, 2, sl.over_L ? figures : 9);
}

// The size of a load in the display unit, with the figures of the table's
// L: "12.00" as the load reads, 0.8222635 kip/ft for 12 kN/m.
std::string load_text(const model::structure::MemberLoad& ld, double w, int figures) {
    return numbers::coef_text(units::to_display(std::fabs(w), ld.kind() == "point" ? "force" : "intensity"), 2,
                              figures);
}

// The sentence that states the component of each slanting load, worked
// from the printed load, run or rise and the table's L.  A member whose one
// load spans it uniformly gets its w⊥ with the figures that give the
// table's moments by w⊥L²/12.  Empty when no load slants to its member.
std::string slant_note(const builder::Ctx& ctx, const std::vector<Slant>& list, int figures,
                       const std::vector<std::string>& L_text, const std::vector<std::string>& fem_text) {
    if (list.empty()) return {};
    std::vector<std::string> parts;
    bool vertical = false, horizontal = false, other = false, spreads = false, points = false;
    for (const Slant& sl : list) {
        const auto& ld = *sl.load;
        const double L_read = numbers::read_back(L_text[sl.at]).value;
        const std::string by = by_text(sl, figures);
        const double by_read = numbers::read_back(by).value;
        const double factor_read = sl.over_L ? by_read / L_read : by_read;
        const std::string factor = " \u00d7 " + by + (sl.over_L ? "/" + L_text[sl.at] : std::string());
        vertical = vertical || sl.rule == 'v';
        horizontal = horizontal || sl.rule == 'h';
        other = other || sl.rule == 'o';
        spreads = spreads || ld.kind() != "point";
        points = points || ld.kind() == "point";
        const bool point = ld.kind() == "point";
        const std::string unit = numbers::unit_text(point ? "force" : "intensity");
        const auto one = [&](const std::string& symbol, double w) {
            const std::string w_text = load_text(ld, w, figures);
            const double value = numbers::read_back(w_text).value * factor_read;
            std::string result;
            if (sl.whole_uniform) {
                const numbers::ReadBack fem = numbers::read_back(fem_text[2 * sl.at]);
                result = numbers::carried_text(
                    value, 2, [L_read](double v) { return v * L_read * L_read / 12.0; },
                    numbers::ReadBack{std::fabs(fem.value), fem.half_unit});
            } else {
                result = numbers::coef_text(value);
            }
            return symbol + "\u22a5 = " + w_text + factor + " = " + result + " " + unit;
        };
        std::string text = ctx.labels.m(sl.member) + ": ";
        if (point) {
            text += one("P", ld.p());
        } else if (ld.kind() == "linear" && ld.w1() != ld.w2()) {
            text += one("wi", ld.w1()) + ", " + one("wj", ld.w2());
        } else {
            text += one("w", std::max(std::fabs(ld.w1()), std::fabs(ld.w2())));
        }
        parts.push_back(text);
    }
    std::vector<std::string> rules;
    // "w⊥ = w·Δx/L", "P⊥ = P·Δx/L" or both, as the loads listed are.
    const auto rule = [&](const std::string& times) {
        std::string r;
        if (spreads) r = "w\u22a5 = w\u00b7" + times;
        if (points) r += std::string(spreads ? " and " : "") + "P\u22a5 = P\u00b7" + times;
        return r;
    };
    if (vertical) rules.push_back(rule("\u0394x/L") + " for a vertical load, \u0394x the member's run");
    if (horizontal) rules.push_back(rule("\u0394y/L") + " for a horizontal load, \u0394y the member's rise");
    if (other) rules.push_back(rule("cos \u03b8") + " for a load at \u03b8 to the square to the member");
    std::string out = std::string(" On a member that slants to its load, ") +
                      (spreads && points ? "w and P" : spreads ? "w" : "P") + " above " +
                      (spreads && points ? "are" : "is") + " the load's component square to the member" +
                      (!spreads  ? ""
                       : points ? ", w per unit length of the member"
                                : ", per unit length of the member") +
                      " (its share along the member bends nothing): ";
    for (std::size_t r = 0; r < rules.size(); ++r) out += (r > 0 ? "; " : "") + rules[r];
    out += ". ";
    for (std::size_t r = 0; r < parts.size(); ++r) out += (r > 0 ? "; " : "") + parts[r];
    return out + ".";
}

}  // namespace

std::string _end(const builder::Ctx& ctx, int member, const std::string& end) {
    return "M_{" + near_far(ctx, member, end) + "}";
}

std::string _plain_end(const builder::Ctx& ctx, int member, const std::string& end) {
    return "M" + near_far(ctx, member, end);
}

core::Value::List rows_value(const std::vector<Row>& rows) {
    core::Value::List body;
    body.reserve(rows.size());
    for (const auto& r : rows) {
        core::Value::List cells;
        cells.reserve(r.size());
        for (const auto& c : r) cells.emplace_back(c);
        body.emplace_back(std::move(cells));
    }
    return body;
}

core::Value make_table(const std::vector<std::string>& columns, core::Value::List rows,
                       const std::string& caption, bool matrix) {
    core::Value::List cols;
    cols.reserve(columns.size());
    for (const auto& c : columns) cols.emplace_back(c);
    core::Value::Map t;
    t.reserve(4);
    t.insert_or_assign("columns", core::Value(std::move(cols)));
    t.insert_or_assign("rows", core::Value(std::move(rows)));
    if (!caption.empty()) t.insert_or_assign("caption", core::Value(caption));
    if (matrix) t.insert_or_assign("matrix", core::Value(true));
    return core::Value(std::move(t));
}

core::Value make_table(const std::vector<std::string>& columns, const std::vector<Row>& rows,
                       const std::string& caption, bool matrix) {
    return make_table(columns, rows_value(rows), caption, matrix);
}

std::vector<std::string> written_alike(const std::vector<double>& values, int decimals, int digits) {
    std::vector<std::string> out;
    out.reserve(values.size());
    int most = decimals;
    for (const double v : values) {
        const std::string t = numbers::coef_text(v, decimals, digits);
        if (t.find("\u00d7") != std::string::npos) {
            for (const double w : values) out.push_back(numbers::coef_text(w, decimals, digits));
            return out;
        }
        const std::size_t dot = t.find('.');
        if (dot != std::string::npos) most = std::max(most, static_cast<int>(t.size() - dot - 1));
    }
    for (const double v : values) out.push_back(numbers::fixed_text(v, most));
    return out;
}

core::Value _fem_table(const builder::Ctx& ctx,
                       const solver::methods::displacement::DisplacementSetup& setup, int digits,
                       std::optional<int> decimals) {
    using numbers::cell;
    using numbers::coef_text;
    using numbers::column;
    const auto shown = [](double v, std::string_view kind) { return units::to_display(v, kind); };
    // The moments of both columns with one count of decimals: `decimals`
    // when given, else as written_alike() writes them, so that 8.33333
    // never stands beside 16.00.
    std::vector<double> fem;
    for (const auto& [id, info] : setup.members) {
        fem.push_back(shown(-info.fem_i, "moment"));
        fem.push_back(shown(-info.fem_j, "moment"));
    }
    std::vector<std::string> fem_text;
    if (decimals) {
        for (const double v : fem) fem_text.push_back(numbers::fixed_text(v, *decimals));
    } else {
        fem_text = written_alike(fem, 2, digits);
    }
    const std::vector<Slant> slant = slants(ctx, setup);
    // A reader forms each stiffness K = k·EI/L (k = 4 or 3 for moment
    // distribution, 1 for Kani) from this table's L and EI, so they carry
    // the figures that give K as the pages print it (numbers::coef): more
    // than the displayed length's two decimals where a length in feet is
    // not round.
    const auto read = [](const std::string& text) { return numbers::read_back(text).value; };
    const auto multiple_read = [&read](const std::string& text) {
        return text == "EI" ? 1.0 : read(text.substr(0, text.size() - 2));
    };
    int figures = numbers::COEF_DIGITS;
    for (; figures < 12; ++figures) {
        bool holds = true;
        for (const auto& [id, info] : setup.members) {
            const double L = shown(info.L, "length");
            // Without a material EI is a symbol, each member's rigidity a
            // multiple of it (1 when no member has a section).
            const double EI = setup.constant_EI ? info.EI : shown(info.EI, "rigidity");
            if (!(L > 0.0) || !std::isfinite(EI)) continue;
            const double L_read = read(numbers::coef(L, 2, figures));
            const double EI_read = setup.constant_EI ? multiple_read(numbers::rigidity_multiple(EI, figures))
                                                     : read(numbers::coef(EI, 0, figures));
            for (const double k : {1.0, 3.0, 4.0}) {
                const numbers::ReadBack K = numbers::read_back(numbers::coef(k * EI / L));
                holds = holds && std::fabs(k * EI_read / L_read - K.value) <= K.half_unit * (1.0 - 1e-6);
            }
            // Ratios of stiffnesses (distribution and rotation factors, of
            // six figures) stay true to their last figure too.
            holds = holds && std::fabs(EI_read / L_read - EI / L) <= 1e-7 * std::fabs(EI / L);
        }
        // A slanting load's w⊥, worked from this L, gives the moments by
        // w⊥L²/12 when written with figures enough.
        for (const Slant& sl : slant) {
            if (!sl.whole_uniform) continue;
            const double L_read = read(coef_text(shown(setup.members.at(sl.member).L, "length"), 2, figures));
            const double by = read(by_text(sl, figures));
            const double w = read(load_text(*sl.load, sl.load->w1(), figures)) * (sl.over_L ? by / L_read : by);
            const numbers::ReadBack M = numbers::read_back(fem_text[2 * sl.at]);
            holds = holds && std::fabs(w * L_read * L_read / 12.0 - std::fabs(M.value)) <= M.half_unit * (1.0 - 1e-6);
        }
        if (holds) break;
    }
    std::vector<Row> rows;
    std::vector<std::string> L_text;
    std::size_t k = 0;
    for (const auto& [id, info] : setup.members) {
        L_text.push_back(coef_text(shown(info.L, "length"), 2, figures));
        rows.push_back({ctx.labels.m(info.id), L_text.back(),
                        setup.constant_EI ? numbers::rigidity_multiple(info.EI, figures)
                                          : coef_text(shown(info.EI, "rigidity"), 0, figures),
                        fem_text[k], fem_text[k + 1]});
        k += 2;
    }
    return make_table({"Member", column("L", "length"), column("EI", "rigidity"), column("FEM near", "moment"),
                       column("FEM far", "moment")},
                      rows,
                      fem_caption(ctx, setup) + slant_note(ctx, slant, figures, L_text, fem_text) +
                          (setup.constant_EI ? std::string() : stiffness_conversion(ctx)));
}

std::string rigidity_multiples(const builder::Ctx& ctx) {
    if (ctx.truss()) return {};
    const auto relative = solver::deflection::relative_rigidity(ctx.model);
    if (!relative) return {};
    std::vector<std::string> each;
    for (const auto& m : ctx.model.members()) {
        if (m.axial_only()) continue;
        each.push_back(numbers::rigidity_multiple(solver::deflection::rigidity(m, relative)) + " for " +
                       ctx.labels.m(m.id()));
    }
    return " Each member's term is over its own rigidity: " + core::text::join(each, ", ") + ".";
}

std::string stiffness_conversion(const builder::Ctx& ctx) {
    std::vector<std::pair<double, double>> pairs;
    const bool truss = ctx.truss();
    for (const auto& m : ctx.model.members()) {
        if (truss ? !m.has_EA() : !m.has_EI()) continue;
        pairs.emplace_back(*m.E(), truss ? *m.A() : *m.I());
    }
    const std::string note = truss ? numbers::axial_conversion(pairs) : numbers::rigidity_conversion(pairs);
    return note.empty() ? note : " " + note;
}

StiffnessGap stiffness_gap(const builder::Ctx& ctx) {
    return solution::stiffness_gap(ctx.model, ctx.labels, ctx.truss());
}

std::string step_heading(int number, const std::string& title) {
    return "STEP " + core::num::integer(number) + " \u2014 " + title;
}

schema::Section reactions_from_members(builder::Ctx& ctx, int number, const std::string& expl) {
    schema::Step first;
    // A truss member carries no shear: its end forces are axial.
    first.title = ctx.truss() ? "Member forces and support reactions" : "Member shears and support reactions";
    first.explanation = expl;
    schema::Step summary = builder::summary_step(ctx);
    ctx.gates.insert_or_assign("reactions", true);
    return schema::Section{"reactions", step_heading(number, "Support Reactions"),
                           schema::moved_list(std::move(first), std::move(summary))};
}

}  // namespace solution::method_sections
