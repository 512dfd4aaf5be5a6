// Internal to the post-analysis sections (post_sections*.cpp): the helpers
// their families share and the families' entry points.
#pragma once

#include "core/text.hpp"
#include "solution/post_sections.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/cancel.hpp"
#include "core/angle.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "solution/builder.hpp"
#include "solution/equations.hpp"
#include "solution/member_surroundings.hpp"
#include "solution/numbers.hpp"
#include "solution/parallel.hpp"
#include "solution/scene_keys.hpp"
#include "solution/scenes.hpp"
#include "solver/deflection/beam_line.hpp"
#include "solver/matrix.hpp"
#include "solver/truss_member_loads.hpp"
#include "units.hpp"

namespace solution::post_sections::internal {


using core::Value;
using numbers::num;
using numbers::plain;
using numbers::q;
using numbers::qt;
using numbers::unit;
using numbers::unit_text;
using post::polynomial::Piecewise;
using post::polynomial::Poly;
using post::polynomial::Side;
using solver::deflection::BeamLine;
using solver::deflection::Term;

inline const std::string EM_DASH = "\u2014";

inline std::string heading(int number, std::string_view title) {
    return "STEP " + core::num::integer(number) + " " + EM_DASH + " " + std::string(title);
}

// The derivation lines and the tables convert their numbers and polynomials
// to the display system first (dv, in_display, numbers::cell) and write its
// unit names (numbers::unit, numbers::column).
using numbers::cell;
using numbers::column;

inline Value texts(const std::vector<std::string>& list) {
    Value::List out;
    out.reserve(list.size());
    for (const auto& s : list) out.emplace_back(s);
    return Value(std::move(out));
}

inline Value make_table(const std::vector<std::string>& columns,
                 const std::vector<std::vector<std::string>>& rows, const std::string& caption) {
    Value::Map t;
    t.reserve(3);
    t.insert_or_assign("caption", Value(caption));
    t.insert_or_assign("columns", texts(columns));
    Value::List body;
    body.reserve(rows.size());
    for (const auto& r : rows) body.push_back(texts(r));
    t.insert_or_assign("rows", Value(std::move(body)));
    return Value(std::move(t));
}

inline std::string strip_braces(std::string s) {
    std::erase_if(s, [](char c) { return c == '{' || c == '}' || c == '_'; });
    return s;
}

using core::text::join;

inline schema::Equation line_eq(std::string latex, std::string role, std::optional<int> number = {}) {
    return schema::Equation{std::move(latex), number, std::move(role)};
}

// A value of `kind` in the active display system.
inline double dv(double value, std::string_view kind) { return units::to_display(value, kind); }

// The factor that turns the coefficient of x^n of a polynomial of x in m
// with values of `kind` into that of x in the display length unit with
// values in the display unit of `kind`: f / g^n (exactly one under SI).
inline double coef_factor(std::string_view kind, int n) {
    const double g = dv(1.0, "length");
    double f = dv(1.0, kind);
    for (int k = 0; k < n; ++k) f /= g;
    return f;
}

// `p`, a polynomial of x in m with values of `kind`, as a polynomial of x in
// the display length unit with values in the display unit of `kind`.
inline Poly in_display(const Poly& p, std::string_view kind) {
    std::vector<double> c = p.c();
    for (std::size_t k = 0; k < c.size(); ++k) c[k] *= coef_factor(kind, static_cast<int>(k));
    return Poly(std::move(c));
}

// The largest term c_k·x^k of the polynomial `p` on 0 … reach, or of
// `largest` when that is larger.
inline double largest_term(const Poly& p, double reach, double largest = 0.0) {
    const double r = std::max(1.0, std::abs(reach));
    for (std::size_t k = 0; k < p.c().size(); ++k) {
        largest = std::max(largest, std::abs(p.c()[k]) * std::pow(r, k));
    }
    return largest;
}

// The largest term c_k·x^k of the polynomials `parts` on 0 … reach.
inline double largest_term(const std::vector<Poly>& parts, double reach) {
    double largest = 0.0;
    for (const Poly& p : parts) largest = largest_term(p, reach, largest);
    return largest;
}

// `p` on 0 … reach (or the stretch a region covers, reach its far end)
// without the coefficients that rounding left where terms cancel: a term
// c_k·x^k that is rounding beside `size`, the largest term of the parts
// that make p there (numbers::clean_beside), is dropped.
inline Poly without_noise(const Poly& p, double reach, double size) {
    std::vector<double> c = p.c();
    const double r = std::max(1.0, std::abs(reach));
    const double largest = std::max(size, largest_term(p, reach));
    for (std::size_t k = 0; k < c.size(); ++k) {
        if (numbers::clean_beside(c[k] * std::pow(r, k), largest) == 0.0) c[k] = 0.0;
    }
    return Poly(std::move(c));
}

// One piece of a member's field (internal units) as its result line
// writes it: in the display system, without the rounding left beside the
// field's largest value `size`, with the figures that give the values at
// the piece's ends (display units) as the end-force table prints them.
inline std::string member_line(const Poly& piece, std::string_view kind, double size, const std::vector<double>& ends) {
    const Poly shown = without_noise(in_display(piece, kind), ends.back(), dv(size, kind));
    return equations::poly_latex(shown, "x'", 2, equations::poly_digits(shown, ends));
}

// The position of an extreme `value` of `field` (internal units) as its
// line writes it, "10.39\ \mathrm{ft}": with two decimals, or, where the
// field at the position so written would print otherwise than the extreme
// (a length in feet that is not round), with the figures of a coefficient
// that print it.
inline std::string extreme_position(const Piecewise& field, double x, double value, std::string_view kind) {
    const std::string want = num(dv(value, kind));
    const double shown = dv(x, "length");
    std::string text = num(shown);
    for (int digits = numbers::COEF_DIGITS - 1; digits <= 12; ++digits) {
        if (digits >= numbers::COEF_DIGITS) text = numbers::coef(shown, 2, digits);
        const double read = units::from_display(numbers::read_back(text).value, "length");
        if (num(dv(field(read, Side::Left), kind)) == want || num(dv(field(read, Side::Right), kind)) == want) break;
    }
    return text;
}
// The figures with which a position `shown` (display units) is written:
// 0 for two decimals, or the significant figures of a coefficient, the
// fewest from two decimals up for which `holds` of the position as it
// reads is true (a length in feet that is not round may need more).
inline int position_digits(double shown, const std::function<bool(const numbers::ReadBack&)>& holds) {
    if (holds(numbers::read_back(num(shown)))) return 0;
    for (int digits = 3; digits <= 12; ++digits) {
        if (holds(numbers::read_back(numbers::coef(shown, 2, digits)))) return digits;
    }
    return 12;
}
// The position so written, typeset and as text.
inline std::string position_tex(double shown, int digits) {
    return digits == 0 ? num(shown) : numbers::coef(shown, 2, digits);
}
inline std::string position_plain(double shown, int digits) {
    return digits == 0 ? plain(shown) : numbers::coef_text(shown, 2, digits);
}

// A polynomial as the reader takes it from poly_latex(p, "x", 2, digits):
// each coefficient as its text reads.
inline Poly as_printed(const Poly& p, int digits) {
    std::vector<double> c = p.c();
    for (double& v : c) {
        if (std::abs(v) < 1e-10) {
            v = 0.0;
            continue;
        }
        const double shown =
            numbers::read_back(digits ? numbers::coef(std::abs(v), 2, digits) : num(std::abs(v))).value;
        v = v < 0.0 ? -shown : shown;
    }
    return Poly(std::move(c));
}

// The root of `p` next to `x0` by Newton's method, or x0 where it does not
// settle close by.
inline double root_near(const Poly& p, double x0) {
    const Poly d = p.derivative();
    double x = x0;
    for (int it = 0; it < 60; ++it) {
        const double slope = d(x);
        if (slope == 0.0 || !std::isfinite(slope)) break;
        const double step = p(x) / slope;
        x -= step;
        if (std::abs(step) <= 1e-15 * std::max(1.0, std::abs(x))) break;
    }
    return std::isfinite(x) && std::abs(x - x0) <= 1e-3 * (1.0 + std::abs(x0)) ? x : x0;
}

// Whether `got` reads as the printed value of `exact` with two decimals
// (0 where it is rounding beside `scale`), a hair inside half a unit of its
// last digit.
inline bool reads_as_printed(double got, double exact, double scale) {
    const numbers::ReadBack want = numbers::read_back(num(exact, 2, scale));
    // A "0" is held to the two decimals of its kind.
    const double half = want.value == 0.0 ? numbers::half_unit(0.0) : want.half_unit;
    return std::abs(got - want.value) <= half * (1.0 - 1e-6);
}

inline std::string extreme_at(const Piecewise& field, double x, double value, std::string_view kind) {
    return extreme_position(field, x, value, kind) + "\\ " + unit("length");
}

// A piece of a member's fields, each given as (piece, kind, the field's
// largest value), and the ends of its stretch (display units).
struct PieceFields {
    std::vector<std::tuple<const Poly*, std::string_view, double>> fields;
    std::vector<double> ends;
};

// The ends of a piece as its range "(0 ≤ x' ≤ L)" writes them: with two
// decimals, or, where a field evaluated at an end so written would print
// otherwise than at the end itself (a length in feet that is not round),
// with the figures of a coefficient that read alike.  `read` holds the
// ends as those texts read.
struct WrittenEnds {
    std::vector<std::string> text;
    std::vector<double> read;
};
inline WrittenEnds written_ends(const PieceFields& piece) {
    std::vector<std::pair<Poly, double>> shown;
    for (const auto& [poly, kind, size] : piece.fields) {
        shown.emplace_back(without_noise(in_display(*poly, kind), piece.ends.back(), dv(size, kind)), dv(size, kind));
    }
    // Both values are weighed beside the field's largest: a field that is
    // zero at the end (a hinge, a free end) reads alike where the written
    // end leaves it below a millionth of that, as the end-force table
    // prints it; asking for the rounding of the solve instead wrote the
    // end to ten decimals.
    const auto alike = [](double at_read, double at_end, double size) {
        return num(numbers::clean_beside(at_read, size)) == num(numbers::clean_beside(at_end, size));
    };
    WrittenEnds out;
    for (const double x : piece.ends) {
        std::string text = num(x);
        for (int digits = numbers::COEF_DIGITS - 1; digits <= 12; ++digits) {
            if (digits >= numbers::COEF_DIGITS) text = numbers::coef(x, 2, digits);
            const double read = numbers::read_back(text).value;
            const bool holds = std::all_of(shown.begin(), shown.end(), [&](const auto& field) {
                return alike(field.first(read), field.first(x), field.second);
            });
            if (holds) break;
        }
        out.text.push_back(text);
        out.read.push_back(numbers::read_back(text).value);
    }
    return out;
}

// The figure of one internal-force diagram: the structure without loads or
// dimensions, with the diagram of `quantity` (values in the unit of `kind`).
inline schema::FigureScene diagram_figure_scene(const builder::Ctx& ctx, std::string_view quantity,
                                         std::string_view kind) {
    scenes::SceneOptions options;
    options.loads = false;
    options.dims = false;
    options.extra.insert_or_assign(
        std::string(scene_keys::DIAGRAM),
        scenes::diagram_scene(ctx.model, ctx.labels, ctx.result.fields, quantity, unit_text(kind)));
    return ctx.scene(std::move(options));
}

// The step of a diagram figure states the values the diagram marks (its
// ends, jumps and extremes), so that every number drawn is read in the text
// beside it; of a diagram on many members, with `end_tables_step` (the step
// whose tables give each member's end values), it names that step for the
// ends and states the values inside the members.
inline void state_marks(schema::Step& step, std::optional<int> end_tables_step = std::nullopt) {
    if (!step.figure) return;
    const core::Value* diagram = step.figure->scene.find(scene_keys::DIAGRAM);
    if (diagram == nullptr) return;
    const std::string marks = scenes::diagram_values_text(*diagram, end_tables_step);
    if (!marks.empty()) step.explanation += (step.explanation.empty() ? "" : " ") + marks;
}


// ---------------------------------------------------------------------------
// Frame sections


inline const std::string XP = "x'";

inline bool displacements_real(const builder::Ctx& ctx) {
    const Value& record = ctx.result.record;
    if (!record.is_map()) return true;
    const Value* real = record.find("displacements_real");
    return real == nullptr || !real->is_bool() || real->as_bool();
}

// The transfer record of loads between truss joints, read into its typed
// form; nullopt when the result holds none (or an empty one).
inline std::optional<solver::truss_member_loads::TransferInfo> transfer(const builder::Ctx& ctx) {
    const Value& record = ctx.result.record;
    if (!record.is_map()) return std::nullopt;
    const Value* info = record.find("member_load_transfer");
    if (info == nullptr || info->is_null() || (info->is_map() && info->as_map().empty())) {
        return std::nullopt;
    }
    return solver::truss_member_loads::from_value(*info);
}

// The sizes beside which a member's actions are weighed, in its table and
// its lines alike: its forces beside the largest of its axial force, shear
// and moment over its length; its moments beside the largest moment or
// those forces times its length.  An axial force an iterative method leaves
// at rounding level beside the shear so reads as the 0 it is.
struct ActionSizes {
    double forces = 0.0;
    double moments = 0.0;
};
inline ActionSizes action_sizes(const post::member_fields::MemberFields& f) {
    const double L = f.M.L();
    const double forces = std::max({f.N.max_abs(), f.V.max_abs(), L > 0.0 ? f.M.max_abs() / L : 0.0});
    return {forces, std::max(f.M.max_abs(), forces * L)};
}

// One end-force table: end i just inside (right of 0), end j (left of L).
inline Value end_table(const builder::Ctx& ctx, const model::structure::Member& m,
                const post::member_fields::MemberFields& f, bool zero_moments,
                const std::string& caption) {
    const double L = f.M.L();
    const ActionSizes sizes = action_sizes(f);
    const double forces = sizes.forces, moments = sizes.moments;
    const auto cell_f = [&](double v) { return cell(numbers::clean_beside(v, forces), "force"); };
    const auto cell_m = [&](double v) { return cell(zero_moments ? 0.0 : numbers::clean_beside(v, moments), "moment"); };
    return make_table({"End", column("N", "force"), column("V", "force"), column("M", "moment")},
                      {{ctx.labels.n(m.i()), cell_f(f.N(0.0, Side::Right)), cell_f(f.V(0.0, Side::Right)),
                        cell_m(f.M(0.0, Side::Right))},
                       {ctx.labels.n(m.j()), cell_f(f.N(L, Side::Left)), cell_f(f.V(L, Side::Left)),
                        cell_m(f.M(L, Side::Left))}},
                      caption);
}

inline const post::member_fields::MemberFields& fields_of(const builder::Ctx& ctx, int id) {
    if (!ctx.result.fields.contains(id)) {
        throw core::KeyError("no member fields for member " + ctx.labels.m(id));
    }
    return ctx.result.fields.at(id);
}


// The storey-drift step of a frame's displacement section, or none when no
// floor stands above the base.  `trans` writes a translation as the joint
// table does, `over` puts a coefficient over EI where the values are such.
std::optional<schema::Step> storey_drift_step(builder::Ctx& ctx, const solver::result::Displacements& disp,
                                              bool real, const std::function<std::string(double)>& trans,
                                              const std::function<std::string(const std::string&)>& over);

// The sections of a beam (section cuts, diagrams), of a frame's members
// and of a truss's members.
std::vector<schema::Section> beam_sections(builder::Ctx& ctx, int start);
std::vector<schema::Section> frame_sections(builder::Ctx& ctx, int start);
std::vector<schema::Section> truss_sections(builder::Ctx& ctx, int start);

}  // namespace solution::post_sections::internal
