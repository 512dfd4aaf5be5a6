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

namespace solution::post_sections {
namespace {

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

const std::string EM_DASH = "\u2014";

std::string heading(int number, std::string_view title) {
    return "STEP " + core::num::integer(number) + " " + EM_DASH + " " + std::string(title);
}

// The derivation lines and the tables convert their numbers and polynomials
// to the display system first (dv, in_display, numbers::cell) and write its
// unit names (numbers::unit, numbers::column).
using numbers::cell;
using numbers::column;

Value texts(const std::vector<std::string>& list) {
    Value::List out;
    for (const auto& s : list) out.emplace_back(s);
    return Value(std::move(out));
}

Value make_table(const std::vector<std::string>& columns,
                 const std::vector<std::vector<std::string>>& rows, const std::string& caption) {
    Value::Map t;
    t.insert_or_assign("caption", Value(caption));
    t.insert_or_assign("columns", texts(columns));
    Value::List body;
    for (const auto& r : rows) body.push_back(texts(r));
    t.insert_or_assign("rows", Value(std::move(body)));
    return Value(std::move(t));
}

std::string strip_braces(std::string s) {
    std::erase_if(s, [](char c) { return c == '{' || c == '}' || c == '_'; });
    return s;
}

std::string join(const std::vector<std::string>& items, std::string_view sep) {
    std::string out;
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (k > 0) out += sep;
        out += items[k];
    }
    return out;
}

schema::Equation line_eq(std::string latex, std::string role, std::optional<int> number = {}) {
    return schema::Equation{std::move(latex), number, std::move(role)};
}

// A value of `kind` in the active display system.
double dv(double value, std::string_view kind) { return units::to_display(value, kind); }

// The factor that turns the coefficient of x^n of a polynomial of x in m
// with values of `kind` into that of x in the display length unit with
// values in the display unit of `kind`: f / g^n (exactly one under SI).
double coef_factor(std::string_view kind, int n) {
    const double g = dv(1.0, "length");
    double f = dv(1.0, kind);
    for (int k = 0; k < n; ++k) f /= g;
    return f;
}

// `p`, a polynomial of x in m with values of `kind`, as a polynomial of x in
// the display length unit with values in the display unit of `kind`.
Poly in_display(const Poly& p, std::string_view kind) {
    std::vector<double> c = p.c();
    for (std::size_t k = 0; k < c.size(); ++k) c[k] *= coef_factor(kind, static_cast<int>(k));
    return Poly(std::move(c));
}

// The largest term c_k·x^k of the polynomials `parts` on 0 … reach.
double largest_term(const std::vector<Poly>& parts, double reach) {
    const double r = std::max(1.0, std::abs(reach));
    double largest = 0.0;
    for (const Poly& p : parts) {
        for (std::size_t k = 0; k < p.c().size(); ++k) {
            largest = std::max(largest, std::abs(p.c()[k]) * std::pow(r, k));
        }
    }
    return largest;
}

// `p` on 0 … reach (or the stretch a region covers, reach its far end)
// without the coefficients that rounding left where terms cancel: a term
// c_k·x^k that is rounding beside `size`, the largest term of the parts
// that make p there (numbers::clean_beside), is dropped.
Poly without_noise(const Poly& p, double reach, double size) {
    std::vector<double> c = p.c();
    const double r = std::max(1.0, std::abs(reach));
    const double largest = std::max(size, largest_term({p}, reach));
    for (std::size_t k = 0; k < c.size(); ++k) {
        if (numbers::clean_beside(c[k] * std::pow(r, k), largest) == 0.0) c[k] = 0.0;
    }
    return Poly(std::move(c));
}

// One piece of a member's field (internal units) as its result line
// writes it: in the display system, without the rounding left beside the
// field's largest value `size`, with the figures that give the values at
// the piece's ends (display units) as the end-force table prints them.
std::string member_line(const Poly& piece, std::string_view kind, double size, const std::vector<double>& ends) {
    const Poly shown = without_noise(in_display(piece, kind), ends.back(), dv(size, kind));
    return equations::poly_latex(shown, "x'", 2, equations::poly_digits(shown, ends));
}

// The position of an extreme `value` of `field` (internal units) as its
// line writes it, "10.39\ \mathrm{ft}": with two decimals, or, where the
// field at the position so written would print otherwise than the extreme
// (a length in feet that is not round), with the figures of a coefficient
// that print it.
std::string extreme_position(const Piecewise& field, double x, double value, std::string_view kind) {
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
int position_digits(double shown, const std::function<bool(const numbers::ReadBack&)>& holds) {
    if (holds(numbers::read_back(num(shown)))) return 0;
    for (int digits = 3; digits <= 12; ++digits) {
        if (holds(numbers::read_back(numbers::coef(shown, 2, digits)))) return digits;
    }
    return 12;
}
// The position so written, typeset and as text.
std::string position_tex(double shown, int digits) {
    return digits == 0 ? num(shown) : numbers::coef(shown, 2, digits);
}
std::string position_plain(double shown, int digits) {
    return digits == 0 ? plain(shown) : numbers::coef_text(shown, 2, digits);
}

// A polynomial as the reader takes it from poly_latex(p, "x", 2, digits):
// each coefficient as its text reads.
Poly as_printed(const Poly& p, int digits) {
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
double root_near(const Poly& p, double x0) {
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
bool reads_as_printed(double got, double exact, double scale) {
    const numbers::ReadBack want = numbers::read_back(num(exact, 2, scale));
    // A "0" is held to the two decimals of its kind.
    const double half = want.value == 0.0 ? numbers::half_unit(0.0) : want.half_unit;
    return std::abs(got - want.value) <= half * (1.0 - 1e-6);
}

std::string extreme_at(const Piecewise& field, double x, double value, std::string_view kind) {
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
WrittenEnds written_ends(const PieceFields& piece) {
    std::vector<Poly> shown;
    for (const auto& [poly, kind, size] : piece.fields) {
        shown.push_back(without_noise(in_display(*poly, kind), piece.ends.back(), dv(size, kind)));
    }
    WrittenEnds out;
    for (const double x : piece.ends) {
        std::string text = num(x);
        for (int digits = numbers::COEF_DIGITS - 1; digits <= 12; ++digits) {
            if (digits >= numbers::COEF_DIGITS) text = numbers::coef(x, 2, digits);
            const double read = numbers::read_back(text).value;
            const bool holds = std::all_of(shown.begin(), shown.end(),
                                           [&](const Poly& p) { return num(p(read)) == num(p(x)); });
            if (holds) break;
        }
        out.text.push_back(text);
        out.read.push_back(numbers::read_back(text).value);
    }
    return out;
}

// The figure of one internal-force diagram: the structure without loads or
// dimensions, with the diagram of `quantity` (values in the unit of `kind`).
schema::FigureScene diagram_figure_scene(const builder::Ctx& ctx, std::string_view quantity,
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
// beside it.
void state_marks(schema::Step& step) {
    if (!step.figure) return;
    const core::Value* diagram = step.figure->scene.find(scene_keys::DIAGRAM);
    if (diagram == nullptr) return;
    const std::string marks = scenes::diagram_values_text(*diagram);
    if (!marks.empty()) step.explanation += (step.explanation.empty() ? "" : " ") + marks;
}

}  // namespace

// ---------------------------------------------------------------------------
// Region equation text

namespace detail {

std::string shift_text(double a, int digits) {
    if (std::abs(a) < 1e-12) return "x";
    return "(x - " + numbers::coef(a, 2, std::max(digits, numbers::COEF_DIGITS)) + ")";
}

std::string term_text(double coef, double a, int n, bool first, int digits) {
    const std::string sign = coef < 0.0 ? "-" : "+";
    std::string body = digits ? numbers::coef(std::abs(coef), 2, digits) : num(std::abs(coef));
    if (n == 1) {
        body += shift_text(a, digits);
    } else if (n >= 2) {
        body += shift_text(a, digits) + "^{" + core::num::integer(n) + "}";
    }
    if (first) return sign == "-" ? "-" + body : body;
    return " " + sign + " " + body;
}

Poly poly_from_terms(const std::vector<Term>& terms, int deriv) {
    Poly sum = Poly::of(0.0);
    for (const Term& t : terms) {
        Poly p = Poly::shifted_power(t.a, t.n, t.coef);
        for (int k = 0; k < deriv; ++k) p = p.derivative();
        sum = sum + p;
    }
    return sum;
}

std::vector<std::string> source_names(const builder::Ctx& ctx, const std::vector<Term>& terms) {
    std::vector<std::string> names;
    for (const Term& t : terms) {
        std::string name;
        if (t.source.kind == "reaction") {
            name = ctx.labels.reaction(t.source.id, t.source.component);
        } else if (t.source.kind == "nodal") {
            if (ctx.lbl.contains({"n", t.source.id})) {
                name = ctx.lbl.at({"n", t.source.id});
            } else if (ctx.lbl.contains({"nm", t.source.id})) {
                name = ctx.lbl.at({"nm", t.source.id});
            } else {
                name = "P";
            }
        } else {
            name = ctx.lbl.contains({"m", t.source.id}) ? ctx.lbl.at({"m", t.source.id}) : "w";
        }
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

// ---------------------------------------------------------------------------
// Causes and cuts at a point

Value cut_at(const BeamLine& line, const builder::Ctx& ctx, double xg) {
    Value::Map cut;
    for (const auto& [id, sp] : line.member_span) {
        if (sp.lo - 1e-9 <= xg && xg <= sp.hi + 1e-9) {
            cut.insert_or_assign("member", Value(ctx.labels.m(id)));
            cut.insert_or_assign("a", Value(sp.flip ? sp.hi - xg : xg - sp.lo));
            cut.insert_or_assign("keep", Value(std::string("left")));
            // The distance x is measured from the beam's first joint.
            if (!line.order.empty()) cut.insert_or_assign("from", Value(ctx.labels.n(line.order.front())));
            break;
        }
    }
    return Value(std::move(cut));
}

std::string cause_at(const builder::Ctx& ctx, const BeamLine& line, double x) {
    std::vector<std::string> causes;
    if (const std::optional<int> n = line.node_at(x)) {
        for (const auto& r : ctx.result.reactions) {
            // Only the part of a reaction across the beam makes its shear
            // jump: a reaction along the axis (Ax of a level beam) does not.
            const double d = core::radians(r.line_deg());
            const double across = r.value * (line.c * std::sin(d) - line.s * std::cos(d));
            if (r.node == *n && r.component != "Mz" && std::abs(across) > 1e-9 * std::max(1.0, std::abs(r.value))) {
                causes.push_back("reaction " +
                                 ctx.labels.reaction_text(*n, r.component, r.direction_deg()));
            }
        }
        for (const auto& ld : ctx.model.nodal_loads_at(*n)) {
            if (ctx.lbl.contains({"n", ld.id()}) && !ctx.lbl.at({"n", ld.id()}).empty()) {
                causes.push_back("load " + strip_braces(ctx.lbl.at({"n", ld.id()})));
            }
        }
    }
    for (const auto& ld : ctx.model.member_loads()) {
        const auto& sp = line.member_span.at(ld.member());
        const double pos = sp.flip ? sp.hi - ld.a() : sp.lo + ld.a();
        if (ld.kind() == "point" && std::abs(pos - x) < 1e-9) {
            causes.push_back("load " + strip_braces(ctx.lbl.contains({"m", ld.id()})
                                                        ? ctx.lbl.at({"m", ld.id()})
                                                        : std::string("P")));
        } else if (ld.kind() == "linear" || ld.kind() == "parabolic") {
            if (!ld.b().has_value()) throw core::ValueError("distributed load without an end");
            const double a2 = sp.flip ? sp.hi - *ld.b() : sp.lo + *ld.b();
            if (std::abs(pos - x) < 1e-9 || std::abs(a2 - x) < 1e-9) {
                causes.push_back("start/end of distributed load");
            }
        }
    }
    std::vector<std::string> unique;
    for (auto& c : causes) {
        if (std::find(unique.begin(), unique.end(), c) == unique.end()) unique.push_back(c);
    }
    return unique.empty() ? EM_DASH : join(unique, ", ");
}

schema::FigureScene beam_diagram_scene(const builder::Ctx& ctx, std::string_view quantity) {
    return diagram_figure_scene(ctx, quantity, quantity == "V" ? "force" : "moment");
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Beam sections

namespace {

std::vector<schema::Section> beam_sections(builder::Ctx& ctx, int start) {
    const BeamLine line(ctx.model, ctx.result);
    const std::vector<Term> terms = solver::deflection::macaulay_terms(ctx.model, line, ctx.result);
    const Piecewise& M = line.M;
    const Piecewise V = M.derivative();
    const std::vector<double>& brk = M.breaks();
    std::vector<schema::Section> out;

    // Regions and their equations.
    schema::Section regions{
        "regions", heading(start, "Internal Forces by Section Equilibrium"), {}};
    // The division's words are written once the breaks' figures are known.
    regions.steps.push_back(schema::Step{});
    const auto division_step = [&](const std::function<std::string(std::size_t)>& at) {
        std::vector<std::string> positions;
        for (std::size_t k = 1; k + 1 < brk.size(); ++k)
            positions.push_back("x = " + at(k) + " " + unit_text("length"));
        std::string text =
            positions.empty()
                ? "The loading is continuous over the whole beam, so one region describes the "
                  "internal forces."
                : "The loading or support conditions change at " + join(positions, ", ") +
                      ". Therefore separate internal-force equations are required for each region.";
        text += " The coordinate x is measured from the left end " +
                ctx.labels.n(line.order.empty() ? 0 : line.order.front()) + ".";
        schema::Step division;
        division.title = "Division into regions";
        division.explanation = std::move(text);
        return division;
    };
    // The forces along the beam's axis, each at its position: the
    // reactions, joint loads and point loads with a part along the axis.
    // Where there are any (and no distributed load has such a part), each
    // region states its axial force from the sum of forces along the axis.
    std::vector<std::pair<double, double>> along;  // (x, force along +axis), kN
    std::vector<std::pair<double, std::string>> along_reactions;  // (x, name) of those that are reactions
    bool axial_lines = true;
    {
        const auto part = [&](double fx, double fy) { return fx * line.c + fy * line.s; };
        for (const auto& r : ctx.result.reactions) {
            if (r.component == "Mz" || !line.X.contains(r.node)) continue;
            const double a = core::radians(r.line_deg());
            const double f = part(r.value * std::cos(a), r.value * std::sin(a));
            along.emplace_back(line.X.at(r.node), f);
            if (std::abs(dv(f, "force")) >= 0.005)
                along_reactions.emplace_back(line.X.at(r.node), ctx.labels.reaction(r.node, r.component, r.direction_deg()));
        }
        for (const auto& ld : ctx.model.nodal_loads())
            if (line.X.contains(ld.node())) along.emplace_back(line.X.at(ld.node()), part(ld.fx(), ld.fy()));
        for (const auto& ld : ctx.model.member_loads()) {
            if (!line.member_span.contains(ld.member())) continue;
            const auto& sp = line.member_span.at(ld.member());
            if (ld.kind() == "point") {
                along.emplace_back(sp.flip ? sp.hi - ld.a() : sp.lo + ld.a(), part(ld.dx() * ld.p(), ld.dy() * ld.p()));
            } else if (ld.kind() != "moment" && std::abs(part(ld.dx(), ld.dy())) > 1e-9) {
                axial_lines = false;
            }
        }
        double largest = 0.0;
        for (const auto& [x, f] : along) largest = std::max(largest, std::abs(f));
        std::vector<std::pair<double, double>> kept;
        for (const auto& [x, f] : along)
            if (std::abs(dv(f, "force")) >= 0.005) kept.emplace_back(x, f);
        along = std::move(kept);
        axial_lines = axial_lines && !along.empty() && largest > 0.0;
        std::stable_sort(along.begin(), along.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    const double mscale = 1.0 + M.max_abs();
    // Each region's V(x) as printed, which the zero-shear steps repeat.
    std::vector<std::string> v_results;
    // Each region's V(x) and M(x) as printed (read back) and as computed.
    std::vector<Poly> v_shown, m_shown, v_exact, m_exact;
    for (std::size_t k = 1; k < brk.size(); ++k) {
        const double x0 = brk[k - 1];
        const double x1 = brk[k];
        std::vector<Term> active;
        for (const Term& t : terms) {
            if (t.a <= x0 + 1e-9) active.push_back(t);
        }
        Poly Mp = detail::poly_from_terms(active, 0);
        Poly Vp = detail::poly_from_terms(active, 1);
        const double xm = (x0 + x1) / 2.0;
        if (std::abs(Mp(xm) - M(xm)) > 1e-6 * mscale) {
            // The terms do not reproduce the moment here: the region's lines
            // come from the exact field and no term is listed.
            Mp = M.pieces()[k - 1];
            Vp = Mp.derivative();
            active.clear();
        }
        // The results are written with the figures of coefficients, enough
        // for a reader who evaluates them at the region's ends (and solves V
        // for a zero inside it) to get the values printed there.
        const std::vector<double> ends{dv(x0, "length"), dv(x1, "length")};
        std::vector<Poly> v_parts, m_parts;
        for (const Term& t : active) {
            const Poly part = Poly::shifted_power(t.a, t.n, t.coef);
            m_parts.push_back(in_display(part, "moment"));
            v_parts.push_back(in_display(part.derivative(), "force"));
        }
        // The results are the field's own piece (the terms agree with it to
        // rounding), so that they and the table of key shear values below
        // print one and the same value.
        const Poly field_m = M.pieces()[k - 1];
        // Noise is judged beside the terms and the end values of the members
        // the region lies on (a pinned end beside its member's far end).
        double m_size = 0.0, v_size = 0.0;
        for (const auto& [id, sp] : line.member_span) {
            if (sp.hi < x0 - 1e-9 || sp.lo > x1 + 1e-9) continue;
            m_size = std::max({m_size, std::abs(M(sp.lo, Side::Right)), std::abs(M(sp.hi, Side::Left))});
            v_size = std::max({v_size, std::abs(V(sp.lo, Side::Right)), std::abs(V(sp.hi, Side::Left))});
        }
        const Poly Vd = without_noise(in_display(field_m.derivative(), "force"), ends[1],
                                      std::max(largest_term(v_parts, ends[1]), dv(v_size, "force")));
        const Poly Md = without_noise(in_display(field_m, "moment"), ends[1],
                                      std::max(largest_term(m_parts, ends[1]), dv(m_size, "moment")));
        std::vector<double> zeros;
        for (const double z : V.zeros()) {
            if (z > x0 + 1e-9 && z < x1 - 1e-9) zeros.push_back(dv(z, "length"));
        }
        const int result_v = equations::poly_digits(Vd, ends, zeros);
        // The moment's extremes are read off this polynomial at their
        // positions as printed, when they lie in the region.
        std::vector<double> m_at = ends;
        for (const auto& [xe, ve] : {M.max(), M.min()}) {
            if (xe < x0 - 1e-9 || xe > x1 + 1e-9) continue;
            m_at.push_back(numbers::read_back(extreme_position(M, xe, ve, "moment")).value);
        }
        const int result_m = equations::poly_digits(Md, m_at);
        v_shown.push_back(as_printed(Vd, result_v));
        m_shown.push_back(as_printed(Md, result_m));
        v_exact.push_back(Vd);
        m_exact.push_back(Md);
        // The terms carry reactions found earlier; where their two decimals
        // would not add up to the printed result's coefficients, they are
        // written with the figures of an equation's coefficients instead.
        // digits = 0: num(); otherwise numbers::coef with that many figures.
        const auto adds_up = [&](int deriv, std::string_view kind, const Poly& shown_result,
                                 int result_digits, int digits) {
            Poly sum = Poly::of(0.0);
            for (const Term& t : active) {
                if (t.n < deriv) continue;
                const int n = t.n - deriv;
                const double c = t.coef * (deriv ? t.n : 1) * coef_factor(kind, n);
                const double shown =
                    numbers::read_back(digits ? numbers::coef(std::abs(c), 2, digits)
                                              : num(std::abs(c)))
                        .value;
                const double a =
                    numbers::read_back(numbers::coef(dv(t.a, "length"), 2, std::max(digits, numbers::COEF_DIGITS)))
                        .value;
                sum = sum + Poly::shifted_power(a, n, c < 0.0 ? -shown : shown);
            }
            const std::vector<double>& printed = shown_result.c();
            for (std::size_t k = 0; k < std::max(printed.size(), sum.c().size()); ++k) {
                const double want = k < printed.size() ? printed[k] : 0.0;
                const double got = k < sum.c().size() ? sum.c()[k] : 0.0;
                // A coefficient the result leaves out reads as 0.00.
                if (std::abs(want) < 1e-10) {
                    if (!(std::abs(got) <= 0.005 * (1.0 - 1e-6))) return false;
                    continue;
                }
                const numbers::ReadBack r = numbers::read_back(
                    result_digits ? numbers::coef(std::abs(want), 2, result_digits) : num(std::abs(want)));
                const double shown_want = want < 0.0 ? -r.value : r.value;
                const double margin = r.half_unit * (1.0 - 1e-6);
                // A result on a rounding tie is held to its exact value.
                const bool holds = std::abs(want - shown_want) <= margin ? std::abs(got - shown_want) <= margin
                                                                        : std::abs(got - want) <= 1e-3 * r.half_unit;
                if (!holds) return false;
            }
            return true;
        };
        const auto digits_for = [&](int deriv, std::string_view kind, const Poly& shown_result,
                                    int result_digits) {
            if (adds_up(deriv, kind, shown_result, result_digits, 0)) return 0;
            for (int digits = numbers::COEF_DIGITS; digits <= 15; ++digits) {
                if (adds_up(deriv, kind, shown_result, result_digits, digits)) return digits;
            }
            return 15;
        };
        const int digits_m = digits_for(0, "moment", Md, result_m);
        const int digits_v = digits_for(1, "force", Vd, result_v);
        std::string vsub, msub;
        bool first_v = true;
        for (const Term& t : active) {
            msub += detail::term_text(t.coef * coef_factor("moment", t.n), dv(t.a, "length"), t.n,
                                      msub.empty(), digits_m);
            if (t.n >= 1) {
                vsub += detail::term_text(t.coef * t.n * coef_factor("force", t.n - 1),
                                          dv(t.a, "length"), t.n - 1, first_v, digits_v);
                first_v = false;
            }
        }
        if (vsub.empty()) vsub = "0";
        if (msub.empty()) msub = "0";
        const std::vector<std::string> names = detail::source_names(ctx, active);
        // The reactions on the kept segment are named with the values its
        // figure draws beside them; the figure names the others only.
        std::map<std::string, std::string> reaction_values;
        std::set<std::string> kept_reactions;
        for (const Term& t : active) {
            if (t.source.kind != "reaction") continue;
            for (const auto& r : ctx.result.reactions) {
                if (r.node != t.source.id || r.component != t.source.component) continue;
                reaction_values[ctx.labels.reaction(t.source.id, t.source.component)] =
                    qt(std::fabs(r.value), r.component == "Mz" ? "moment" : "force");
                kept_reactions.insert(scenes::reaction_entry_key(ctx.labels, r.node, r.component));
            }
        }
        std::vector<std::string> plain_names;
        for (const std::string& name : names) {
            const auto value = reaction_values.find(name);
            plain_names.push_back(scenes::plain_sym(name) +
                                  (value == reaction_values.end() ? "" : " = " + value->second));
        }
        // A reaction along the axis alone counts in the axial force only:
        // the kept segment carries it too.
        if (axial_lines)
            for (const auto& [x, name] : along_reactions) {
                const std::string shown_name = scenes::plain_sym(name);
                if (x > xm || std::any_of(plain_names.begin(), plain_names.end(), [&](const std::string& p) {
                        return p == shown_name || p.rfind(shown_name + " = ", 0) == 0;
                    }))
                    continue;
                plain_names.insert(plain_names.begin(), shown_name);
            }
        const std::string forces = plain_names.empty() ? "no forces" : join(plain_names, ", ");

        schema::Step step;
        step.explanation =
            "Cut the beam at distance x and keep the left segment. The forces on it are " + forces +
            ". The shear V and moment M at the cut are drawn in their positive directions (V "
            "downward on the right face of the left segment, M sagging).";
        step.equations.push_back(line_eq("\\sum F_y = 0", "governing", ctx.n()));
        step.equations.push_back(line_eq("V(x) = " + vsub, "substituted"));
        const std::string v_text = equations::poly_latex(Vd, "x", 2, result_v);
        v_results.push_back(v_text);
        step.equations.push_back(line_eq("V(x) = " + v_text + "\\ " + unit("force"), "result"));
        step.equations.push_back(line_eq("\\sum M_{cut} = 0", "governing", ctx.n()));
        step.equations.push_back(line_eq("M(x) = " + msub, "substituted"));
        step.equations.push_back(line_eq(
            "M(x) = " + equations::poly_latex(Md, "x", 2, result_m) + "\\ " + unit("moment"), "result"));
        if (axial_lines) {
            // N drawn as tension on the right face: N plus the forces along
            // the axis on the kept segment add up to zero, each written as
            // printed with two decimals.
            std::string sum = "N(x)";
            double total = 0.0;
            for (const auto& [x, f] : along) {
                if (x > xm) break;
                const std::string shown_f = num(std::abs(dv(f, "force")));
                sum += (f < 0.0 ? " - " : " + ") + shown_f;
                total += (f < 0.0 ? -1.0 : 1.0) * numbers::read_back(shown_f).value;
            }
            const double n_value = -total;
            const std::string n_text = num(n_value);
            const bool zero = numbers::read_back(n_text).value == 0.0;
            step.equations.push_back(line_eq("\\sum F_x = 0", "governing", ctx.n()));
            step.equations.push_back(line_eq(sum + " = 0", "substituted"));
            step.equations.push_back(
                line_eq("N(x) = " + (zero ? std::string("0") : num(std::abs(n_value))) + "\\ " + unit("force") +
                            (zero ? std::string() : n_value > 0.0 ? "\\ \\mathrm{(tension)}" : "\\ \\mathrm{(compression)}"),
                        "result"));
            step.explanation += " The axial force N at the cut is drawn as tension.";
        }
        if (ctx.mode != "compact") {
            scenes::SceneOptions options;
            options.reactions = ctx.result.reactions;
            options.reaction_values = kept_reactions;
            options.dims = false;
            options.extra.insert_or_assign(std::string(scene_keys::CUTS),
                                           Value(Value::List{detail::cut_at(line, ctx, xm)}));
            step.figure = ctx.fig("cut", ctx.scene(options),
                                  "Section cut in region " +
                                      core::num::integer(static_cast<std::int64_t>(k)) + " (" +
                                      plain(dv(x0, "length")) + " \u2264 x < " +
                                      plain(dv(x1, "length")) + " " + unit_text("length") + ").");
        }
        regions.steps.push_back(std::move(step));
    }
    // The figures of each break's position in the region titles: those at
    // which the printed V(x) and M(x) of the regions meeting there give the
    // values printed at the break, the same in the two regions it ends.
    std::vector<int> break_digits(brk.size(), 0);
    {
        const auto terms_at = [](const Poly& p, double x) {
            double sum = 0.0;
            for (std::size_t n = 0; n < p.c().size(); ++n) sum += std::abs(p.c()[n] * std::pow(x, n));
            return sum;
        };
        for (std::size_t b = 0; b < brk.size(); ++b) {
            const double at = dv(brk[b], "length");
            break_digits[b] = position_digits(at, [&](const numbers::ReadBack& r) {
                for (const std::size_t region : {b - 1, b}) {
                    if (region >= v_shown.size()) continue;  // (b - 1 wraps at the first break)
                    if (!reads_as_printed(v_shown[region](r.value), v_exact[region](at), terms_at(v_exact[region], at)) ||
                        !reads_as_printed(m_shown[region](r.value), m_exact[region](at), terms_at(m_exact[region], at))) {
                        return false;
                    }
                }
                return true;
            });
        }
    }
    // A break's position as the page writes it wherever it names the break.
    const auto break_plain = [&](std::size_t b) { return position_plain(dv(brk[b], "length"), break_digits[b]); };
    const auto break_tex = [&](std::size_t b) { return position_tex(dv(brk[b], "length"), break_digits[b]); };
    const auto break_index = [&](double x) -> std::optional<std::size_t> {
        for (std::size_t b = 0; b < brk.size(); ++b) {
            if (std::abs(brk[b] - x) <= 1e-9 * (1.0 + line.length)) return b;
        }
        return std::nullopt;
    };
    regions.steps[0] = division_step(break_plain);
    // The titles, each break written alike in the two regions it ends.
    for (std::size_t k = 1; k < brk.size(); ++k) {
        regions.steps[k].title = "Region " + core::num::integer(static_cast<std::int64_t>(k)) + ": " +
                                 position_plain(dv(brk[k - 1], "length"), break_digits[k - 1]) + " \u2264 x \u2264 " +
                                 position_plain(dv(brk[k], "length"), break_digits[k]);
    }
    ctx.gates.insert_or_assign("regions", true);
    ctx.gates.insert_or_assign("shear_equations", true);
    ctx.gates.insert_or_assign("moment_equations", true);
    out.push_back(std::move(regions));

    // Shear-force diagram.
    schema::Section sfd{"sfd", heading(start + 1, "Shear-Force Diagram"), {}};
    {
        std::vector<std::vector<std::string>> rows;
        for (std::size_t k = 0; k < brk.size(); ++k) {
            const double x = brk[k];
            const double left = k == 0 ? 0.0 : V(x, Side::Left);
            const double right = k + 1 == brk.size() ? 0.0 : V(x, Side::Right);
            rows.push_back({break_plain(k), cell(left, "force"), cell(right, "force"),
                            detail::cause_at(ctx, line, x)});
        }
        schema::Step step;
        step.title = "Key shear values";
        step.explanation =
            "A concentrated force or reaction causes a vertical jump in the shear diagram equal to "
            "its magnitude. Under a distributed load dV/dx = \u2212w, so the shear varies linearly "
            "under a uniform load and parabolically under a linearly varying load.";
        step.table = make_table({column("x", "length"), column("V just left", "force"),
                                 column("V just right", "force"), "Cause"},
                                rows, "Shear values at the region boundaries.");
        sfd.steps.push_back(std::move(step));
    }
    for (const double xz : V.zeros()) {
        const std::optional<std::size_t> at_break = break_index(xz);
        schema::Step step;
        if (at_break) {
            step.title = "Shear changes sign at x = " + break_plain(*at_break) + " " + unit_text("length");
            step.explanation = "The shear jumps from " + qt(V(xz, Side::Left), "force") + " to " +
                               qt(V(xz, Side::Right), "force") +
                               " at this point, so it passes through zero here and the bending "
                               "moment has a maximum or minimum at this point.";
        } else {
            const std::size_t k = M.index(xz);
            // The position as the printed V(x) gives it: its root, written
            // with the figures at which V(x) so evaluated reads zero.
            double root = dv(xz, "length");
            int digits = 0;
            if (k < v_shown.size()) {
                const Poly& Vs = v_shown[k];
                root = root_near(Vs, root);
                // … where the zero itself reads alike.
                const double exact = dv(xz, "length");
                digits = position_digits(root, [&](const numbers::ReadBack& r) {
                    return std::abs(Vs(r.value)) <= numbers::half_unit(0.0) * (1.0 - 1e-6) &&
                           std::abs(exact - r.value) <= r.half_unit * (1.0 - 1e-6);
                });
            }
            step.title = "Zero shear at x = " + position_plain(root, digits) + " " + unit_text("length");
            step.explanation =
                "The shear is zero here, so the bending moment has a maximum or minimum at this "
                "point.";
            step.equations.push_back(line_eq(
                "V(x) = " +
                    (k < v_results.size() ? v_results[k]
                                          : equations::poly_latex(in_display(V.pieces()[k], "force"), "x", 2,
                                                                  equations::poly_digits(
                                                                      in_display(V.pieces()[k], "force"), {},
                                                                      {dv(xz, "length")}))) +
                    " = 0",
                "governing"));
            step.equations.push_back(
                line_eq("x = " + position_tex(root, digits) + "\\ " + unit("length"), "result"));
        }
        sfd.steps.push_back(std::move(step));
    }
    {
        std::optional<post::polynomial::Point> vmax;
        for (const auto& p : V.extrema()) {
            if (!vmax || std::abs(p.second) > std::abs(vmax->second)) vmax = p;
        }
        schema::Step step;
        step.title = "Shear-force diagram";
        if (vmax) {
            step.explanation = "The maximum shear magnitude is " +
                               qt(std::abs(vmax->second), "force") +
                               " at x = " +
                               (break_index(vmax->first) ? break_plain(*break_index(vmax->first)) + " " + unit_text("length")
                                                         : qt(vmax->first, "length")) +
                               ".";
        }
        step.figure = ctx.fig("sfd", detail::beam_diagram_scene(ctx, "V"),
                              "Shear-force diagram (positive shear plotted above the axis).");
        state_marks(step);
        sfd.steps.push_back(std::move(step));
    }
    ctx.gates.insert_or_assign("sfd", true);
    out.push_back(std::move(sfd));

    // Bending-moment diagram.
    schema::Section bmd{"bmd", heading(start + 2, "Bending-Moment Diagram"), {}};
    {
        schema::Step step;
        step.title = "Moments from the area of the shear diagram";
        step.explanation =
            "Because dM/dx = V, the change in moment between two points equals the area of the "
            "shear diagram between them. An applied couple causes a jump in the moment diagram.";
        // The moments near one point are weighed against those of the
        // regions meeting there: what is below their rounding is 0.
        const auto region_size = [&](std::size_t piece) {
            const double a = brk[piece];
            const double b = brk[piece + 1];
            return std::max({std::abs(M(a, Side::Right)), std::abs(M(b, Side::Left)),
                             std::abs(M((a + b) / 2.0))});
        };
        // The regions meeting at a point, and the end moments of the members
        // it lies on (a pinned end beside the moment at the member's far end).
        const auto size_at = [&](std::size_t point) {
            double size = 0.0;
            if (point > 0) size = std::max(size, region_size(point - 1));
            if (point + 1 < brk.size()) size = std::max(size, region_size(point));
            for (const auto& [id, sp] : line.member_span) {
                if (sp.lo - 1e-9 <= brk[point] && brk[point] <= sp.hi + 1e-9) {
                    size = std::max({size, std::abs(M(sp.lo, Side::Right)), std::abs(M(sp.hi, Side::Left))});
                }
            }
            return dv(size, "moment");
        };
        const auto moment = [&](double v, std::size_t point) {
            return numbers::clean(dv(v, "moment"), size_at(point));
        };
        step.equations.push_back(
            line_eq("M(0) = " + num(moment(M(0.0, Side::Right), 0)) + "\\ " + unit("moment"), "governing"));
        const double jump_tol = 1e-9 * (1.0 + M.max_abs());
        // Where a couple makes the moment jump, M(a⁻) is the moment just
        // left of a and M(a⁺) just right of it: each line names the one it
        // holds.
        const auto jumps = [&](std::size_t k) {
            return k > 0 && k + 1 < brk.size() && std::abs(M(brk[k], Side::Right) - M(brk[k], Side::Left)) > jump_tol;
        };
        for (std::size_t k = 1; k < brk.size(); ++k) {
            const double x0 = brk[k - 1];
            const double x1 = brk[k];
            const double area = numbers::clean(dv(V.integrate(x0, x1), "moment"), dv(region_size(k - 1), "moment"));
            const std::string at0 = break_tex(k - 1) + (jumps(k - 1) ? "^{+}" : "");
            const std::string at1 = break_tex(k) + (jumps(k) ? "^{-}" : "");
            // The moment carried in and the area with the figures of
            // coefficients, as many as their sum takes to read as the
            // moment printed.
            const double m0 = moment(M(x0, Side::Right), k - 1);
            const double m1 = moment(M(x1, Side::Left), k);
            const std::string m1_text = num(m1);
            const int figures = numbers::substitution_digits(
                {{1.0, 1.0}}, {0.0},
                [&](int d) {
                    return std::vector<double>{numbers::read_back(numbers::coef(m0, 2, d)).value,
                                               numbers::read_back(numbers::coef(area, 2, d)).value};
                },
                {numbers::read_back(m1_text).value}, {numbers::read_back(m1_text).half_unit},
                numbers::COEF_DIGITS);
            step.equations.push_back(
                line_eq("M(" + at1 + ") = M(" + at0 + ") + \\int V\\,dx = " + numbers::coef(m0, 2, figures) +
                            (area >= 0.0 ? " + " : " - ") + numbers::coef(std::abs(area), 2, figures) + " = " +
                            m1_text + "\\ " + unit("moment"),
                        "simplified"));
            if (jumps(k)) {
                // The moment just right: the moment just left and the jump
                // the couple makes, with the figures their sum needs.
                const double right = moment(M(x1, Side::Right), k);
                const double jump = right - m1;
                const std::string right_text = num(right);
                const int d = numbers::substitution_digits(
                    {{1.0, 1.0}}, {0.0},
                    [&](int g) {
                        return std::vector<double>{numbers::read_back(numbers::coef(m1, 2, g)).value,
                                                   numbers::read_back(numbers::coef(jump, 2, g)).value};
                    },
                    {numbers::read_back(right_text).value}, {numbers::read_back(right_text).half_unit},
                    numbers::COEF_DIGITS);
                const numbers::ReadBack shown_right = numbers::read_back(right_text);
                const bool plain_sum =
                    std::abs(numbers::read_back(m1_text).value + numbers::read_back(num(jump)).value - shown_right.value) <
                    1e-6 * shown_right.half_unit;
                const std::string left_text = plain_sum ? m1_text : numbers::coef(m1, 2, d);
                const std::string jump_text = plain_sum ? num(std::abs(jump)) : numbers::coef(std::abs(jump), 2, d);
                step.equations.push_back(line_eq("\\mathrm{Applied\\ couple:}\\ M(" + break_tex(k) + "^{+}) = M(" +
                                                     at1 + ")" + (jump >= 0.0 ? " + " : " - ") + jump_text +
                                                     " = " + left_text + (jump >= 0.0 ? " + " : " - ") + jump_text +
                                                     " = " + right_text + "\\ " + unit("moment"),
                                                 "simplified"));
            }
        }
        bmd.steps.push_back(std::move(step));
    }
    {
        schema::Step step;
        step.title = "Bending-moment diagram";
        step.explanation =
            "Between point loads the moment varies linearly; under a uniform load it is parabolic; "
            "under a linearly varying load it is cubic.";
        const auto mx = M.max();
        const auto mn = M.min();
        if (mx.second > 1e-9) {
            step.equations.push_back(line_eq("M_{max}^{+} = " + q(mx.second, "moment") +
                                                 "\\ \\mathrm{at}\\ x = " + extreme_at(M, mx.first, mx.second, "moment"),
                                             "result"));
        }
        if (mn.second < -1e-9) {
            step.equations.push_back(line_eq("M_{max}^{-} = " + q(mn.second, "moment") +
                                                 "\\ \\mathrm{at}\\ x = " + extreme_at(M, mn.first, mn.second, "moment"),
                                             "result"));
        }
        // A point of contraflexure is where M passes through zero, changing
        // its sign; at a couple M may change sign by a jump without passing
        // through zero, and the note says that apart.  A zero counts where
        // M on each side of it, up to the next zero or break, reaches beyond
        // the rounding of the moments of the member it lies on.
        std::vector<std::string> zeros, couples;
        {
            const std::vector<double> found = M.zeros();
            std::vector<double> points(M.breaks().begin(), M.breaks().end());
            points.insert(points.end(), found.begin(), found.end());
            std::sort(points.begin(), points.end());
            const double near = 1e-9 * (1.0 + line.length);
            const double jump_tol = 1e-9 * (1.0 + M.max_abs());
            const auto member_size = [&](double x) {
                double size = 0.0;
                for (const auto& [id, sp] : line.member_span) {
                    if (sp.lo - near <= x && x <= sp.hi + near) {
                        for (int k = 0; k <= 16; ++k) size = std::max(size, std::abs(M(sp.lo + (sp.hi - sp.lo) * k / 16.0)));
                        size = std::max({size, std::abs(M(sp.lo, Side::Right)), std::abs(M(sp.hi, Side::Left))});
                    }
                }
                return size;
            };
            // The moment of largest size on (a, b), with its sign.
            const auto largest = [&](double a, double b) {
                double best = 0.0;
                for (int k = 1; k < 16; ++k) {
                    const double v = M(a + (b - a) * k / 16.0);
                    if (std::abs(v) > std::abs(best)) best = v;
                }
                return best;
            };
            // The zeros, and the breaks where M is zero beside the member's
            // moments (at a hinge, say), whichever side the rounding left it.
            std::vector<double> candidates;
            for (const double b : M.breaks()) {
                const double tol = 1e-6 * member_size(b);
                if (std::abs(M(b, Side::Left)) <= tol && std::abs(M(b, Side::Right)) <= tol) candidates.push_back(b);
            }
            for (const double z : found) {
                bool known = false;
                for (const double c : candidates) known = known || std::abs(c - z) <= 1e-7 * (1.0 + line.length);
                if (!known) candidates.push_back(z);
            }
            std::sort(candidates.begin(), candidates.end());
            for (const double z : candidates) {
                if (!(z > 1e-6 && z < line.length - 1e-6)) continue;
                const double left = M(z, Side::Left);
                const double right = M(z, Side::Right);
                const double tol = 1e-6 * member_size(z);
                if (std::abs(right - left) > jump_tol) {
                    if (left * right < 0.0 && std::abs(left) > tol && std::abs(right) > tol) {
                        couples.push_back("x = " + qt(z, "length"));
                    }
                    continue;
                }
                double before = 0.0, after = line.length;
                for (const double p : points) {
                    if (p < z - 1e-7 * (1.0 + line.length)) before = p;
                    if (p > z + 1e-7 * (1.0 + line.length)) {
                        after = p;
                        break;
                    }
                }
                const double l = largest(before, z);
                const double r = largest(z, after);
                if (l * r < 0.0 && std::abs(l) > tol && std::abs(r) > tol) {
                    // The zero of the region's M(x) as printed, written with
                    // the figures at which M(x) so evaluated reads zero.
                    double shown = dv(z, "length");
                    // At a break (a hinge, say) it is the break as the
                    // region titles write it, where their M(x) read zero.
                    std::optional<std::size_t> at_break;
                    for (std::size_t b = 0; b < brk.size(); ++b) {
                        if (std::abs(brk[b] - z) <= 1e-7 * (1.0 + line.length)) at_break = b;
                    }
                    const std::size_t piece = M.index(z);
                    const bool printed = !at_break && piece < m_shown.size();
                    if (printed) shown = root_near(m_shown[piece], shown);
                    // (where the zero itself reads alike).
                    const double exact = dv(z, "length");
                    const int digits =
                        at_break ? break_digits[*at_break] : position_digits(shown, [&](const numbers::ReadBack& r) {
                            const double m = printed ? m_shown[piece](r.value)
                                                     : dv(M(units::from_display(r.value, "length")), "moment");
                            return std::abs(m) <= numbers::half_unit(0.0) * (1.0 - 1e-6) &&
                                   std::abs(exact - r.value) <= r.half_unit * (1.0 - 1e-6);
                        });
                    if (at_break) shown = dv(brk[*at_break], "length");
                    zeros.push_back("x = " + position_plain(shown, digits) + " " + unit_text("length"));
                }
            }
        }
        std::string note;
        if (!zeros.empty()) note = "Points of contraflexure (M = 0): " + join(zeros, ", ");
        if (!couples.empty()) {
            note += std::string(note.empty() ? "" : "; ") + "M changes sign at the couple" +
                    (couples.size() > 1 ? "s" : "") + " at " + join(couples, ", ") +
                    " by a jump, without passing through zero";
        }
        if (!note.empty()) step.note = note;
        step.figure = ctx.fig("bmd", detail::beam_diagram_scene(ctx, "M"),
                              "Bending-moment diagram (sagging moment plotted above the axis).");
        state_marks(step);
        bmd.steps.push_back(std::move(step));
    }
    ctx.gates.insert_or_assign("bmd", true);
    out.push_back(std::move(bmd));
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Frame sections

namespace {

const std::string XP = "x'";

bool displacements_real(const builder::Ctx& ctx) {
    const Value& record = ctx.result.record;
    if (!record.is_map()) return true;
    const Value* real = record.find("displacements_real");
    return real == nullptr || !real->is_bool() || real->as_bool();
}

// The transfer record of loads between truss joints, read into its typed
// form; nullopt when the result holds none (or an empty one).
std::optional<solver::truss_member_loads::TransferInfo> transfer(const builder::Ctx& ctx) {
    const Value& record = ctx.result.record;
    if (!record.is_map()) return std::nullopt;
    const Value* info = record.find("member_load_transfer");
    if (info == nullptr || info->is_null() || (info->is_map() && info->as_map().empty())) {
        return std::nullopt;
    }
    return solver::truss_member_loads::from_value(*info);
}

// One end-force table: end i just inside (right of 0), end j (left of L).
Value end_table(const builder::Ctx& ctx, const model::structure::Member& m,
                const post::member_fields::MemberFields& f, bool zero_moments,
                const std::string& caption) {
    const double L = f.M.L();
    // Each action beside the member's largest of its kind: its forces, and
    // its moments with those forces times its length.
    const double forces = std::max({f.N.max_abs(), f.V.max_abs(), L > 0.0 ? f.M.max_abs() / L : 0.0});
    const double moments = std::max(f.M.max_abs(), forces * L);
    const auto cell_f = [&](double v) { return cell(numbers::clean_beside(v, forces), "force"); };
    const auto cell_m = [&](double v) { return cell(zero_moments ? 0.0 : numbers::clean_beside(v, moments), "moment"); };
    return make_table({"End", column("N", "force"), column("V", "force"), column("M", "moment")},
                      {{ctx.labels.n(m.i()), cell_f(f.N(0.0, Side::Right)), cell_f(f.V(0.0, Side::Right)),
                        cell_m(f.M(0.0, Side::Right))},
                       {ctx.labels.n(m.j()), cell_f(f.N(L, Side::Left)), cell_f(f.V(L, Side::Left)),
                        cell_m(f.M(L, Side::Left))}},
                      caption);
}

const post::member_fields::MemberFields& fields_of(const builder::Ctx& ctx, int id) {
    if (!ctx.result.fields.contains(id)) {
        throw core::KeyError("no member fields for member " + ctx.labels.m(id));
    }
    return ctx.result.fields.at(id);
}

std::vector<schema::Section> frame_sections(builder::Ctx& ctx, int start);

}  // namespace

namespace detail {

std::vector<Poly> pieces(const Piecewise& pw, const std::vector<double>& breaks) {
    std::vector<Poly> out;
    for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
        out.push_back(pw.pieces()[pw.index((breaks[k] + breaks[k + 1]) / 2.0)]);
    }
    return out;
}

}  // namespace detail

namespace detail {

StiffnessParts stiffness_parts(const model::structure::StructuralModel& model) {
    // Every member E = A = I = 1 with A scaled by s: a displacement is
    // u(s) = b + a/s + c/s² + … (exactly b + a/s when the member forces do
    // not depend on the stiffnesses).  Three scales s, 2s, 4s eliminate c.
    // s keeps the axial stiffness s/L well above the bending one 12/L³ of
    // the shortest member.
    double s = 1e4;
    for (const auto& m : model.members()) {
        const double L = model.geometry(m).L;
        if (L > 1e-12) s = std::max(s, 1e4 * 12.0 / (L * L));
    }
    solver::matrix::SolveOptions opt;
    opt.unit_properties = true;
    std::array<solver::matrix::MatrixResult, 3> runs;
    for (int k = 0; k < 3; ++k) {
        opt.axial_scale = s * static_cast<double>(1 << k);
        runs[static_cast<std::size_t>(k)] = solver::matrix::solve(model, "frame", opt);
        if (!runs[static_cast<std::size_t>(k)].ok) return {};
    }
    // Coefficients (b of 1/EI, a of 1/EA) of one quantity from its three
    // values, and whether the change between them is more than rounding
    // (relative to `size`, the largest value of its kind).
    const auto split = [&](double u1, double u2, double u3, double size) {
        const double d12 = u1 - u2;
        const double d23 = u2 - u3;
        const double a = 2.0 * s * (4.0 * d23 - d12);
        const double b = u3 - a / (4.0 * s) - (d12 - 2.0 * d23) / 6.0;
        const double noise = 1e-11 * size;
        const auto zero_if_noise = [&](double v) { return std::abs(v) <= 1e-9 * size ? 0.0 : v; };
        if (std::abs(d12) <= noise && std::abs(d23) <= noise)
            return Coefficients{zero_if_noise(u3), 0.0};
        return Coefficients{zero_if_noise(b), a};
    };
    double size_u = 0.0;
    double size_r = 0.0;
    for (const auto& [id, d] : runs[0].displacements) {
        size_u = std::max({size_u, std::abs(d.ux), std::abs(d.uy)});
        size_r = std::max(size_r, std::abs(d.rz));
    }
    for (const auto& [end, r] : runs[0].end_rotations) size_r = std::max(size_r, std::abs(r));

    StiffnessParts out;
    out.ok = true;
    for (const auto& [id, d1] : runs[0].displacements) {
        if (!runs[1].displacements.contains(id) || !runs[2].displacements.contains(id)) continue;
        const auto& d2 = runs[1].displacements.at(id);
        const auto& d3 = runs[2].displacements.at(id);
        out.joints.insert_or_assign(id, JointParts{split(d1.ux, d2.ux, d3.ux, size_u),
                                                   split(d1.uy, d2.uy, d3.uy, size_u),
                                                   split(d1.rz, d2.rz, d3.rz, size_r)});
    }
    for (const auto& [end, r1] : runs[0].end_rotations) {
        if (!runs[1].end_rotations.contains(end) || !runs[2].end_rotations.contains(end)) continue;
        out.end_rotations.insert_or_assign(
            end, split(r1, runs[1].end_rotations.at(end), runs[2].end_rotations.at(end), size_r));
    }
    return out;
}

bool parts_agree(const StiffnessParts& parts, const solver::result::Displacements& disp) {
    if (disp.empty()) return false;
    double size = 0.0;
    for (const auto& [id, d] : disp) size = std::max({size, std::abs(d.ux), std::abs(d.uy)});
    const double tol = 1e-9 * size;
    // u = b + a/s for an axial stiffness s times the bending one, s ≥ 1.
    const auto agree = [&](double u, const Coefficients& c) {
        const double e = u - c.of_EI;
        if (std::abs(e) <= tol) return true;
        return (e > 0.0) == (c.of_EA > 0.0) && std::abs(e) <= std::abs(c.of_EA) * (1.0 + 1e-6) + tol;
    };
    for (const auto& [id, d] : disp) {
        if (!parts.joints.contains(id)) return false;
        const JointParts& p = parts.joints.at(id);
        if (!agree(d.ux, p.ux) || !agree(d.uy, p.uy)) return false;
    }
    return true;
}

double size_about(const model::structure::StructuralModel& model, int node,
                  const std::function<double(int)>& size_of) {
    double size = size_of(node);
    for (const auto& m : model.members_at(node)) size = std::max(size, size_of(m.i() == node ? m.j() : m.i()));
    return size;
}

std::string over_stiffness(const Coefficients& c, bool rotation) {
    // E·I·u in kN·m³ and E·A·u in kN·m; E·I·θ in kN·m² and E·A·θ in kN:
    // values of an ordinary size, written as the translations are.
    const auto value = [&](double v, std::string_view kind) { return plain(dv(v, kind), 3); };
    const char* of_EI = rotation ? "rigidity" : "rigidity_length";
    const char* of_EA = rotation ? "force" : "moment";
    std::string out;
    if (c.of_EI != 0.0) out = value(c.of_EI, of_EI) + "/EI";
    if (c.of_EA != 0.0) {
        if (out.empty()) {
            out = value(c.of_EA, of_EA) + "/EA";
        } else {
            out += (c.of_EA < 0.0 ? " - " : " + ") + value(std::abs(c.of_EA), of_EA) + "/EA";
        }
    }
    return out.empty() ? "0" : out;
}

}  // namespace detail

schema::Section displacement_section(builder::Ctx& ctx, int number) {
    const bool real = displacements_real(ctx);
    const solver::result::Displacements empty;
    const solver::result::Displacements& disp =
        ctx.result.displacements.has_value() ? *ctx.result.displacements : empty;
    // Without E, A and I each translation and rotation is written over the
    // stiffnesses it depends on: bending over EI, the members' axial
    // shortening over EA.
    const detail::StiffnessParts parts =
        real ? detail::StiffnessParts{} : detail::stiffness_parts(ctx.model);
    const bool split = !real && parts.ok && detail::parts_agree(parts, disp);
    const std::string ei = real ? "" : "/EI";
    // Over EI a translation is E·I·u (kN·m³), a length once divided by E·I
    // (kN·m²); a rotation E·I·θ (kN·m²).
    // Nothing over EI is 0.
    const auto over = [&](const std::string& value) { return value == "0" ? value : value + ei; };
    const auto trans = [&](double u) {
        return real ? cell(u, "deflection", 3) : over(cell(u, "rigidity_length", 3));
    };
    // A rotation in radians is small, so it is written in powers of ten;
    // E·I·θ is of an ordinary size and written as E·I·u is.
    const auto rot = [&](double r) {
        return real ? numbers::sci_text(numbers::clean(r)) : over(cell(r, "rigidity", 3));
    };
    const std::string len_kind = real ? "deflection" : "length";

    // At a hinge the member ends turn by different angles: such a joint
    // gets one row per member end, named by its member.
    struct Row {
        int joint;
        std::optional<solver::result::MemberEnd> end;
    };
    std::vector<Row> order;
    bool hinged = false;
    for (const int id : ctx.model.used_node_ids()) {
        const auto members = ctx.model.members_at(id);
        const bool released = std::any_of(members.begin(), members.end(), [&](const auto& m) {
            return (m.i() == id && m.release_i()) || (m.j() == id && m.release_j());
        });
        if (!released) {
            order.push_back({id, std::nullopt});
            continue;
        }
        hinged = true;
        for (const auto& m : members) {
            if (m.i() == id) order.push_back({id, solver::result::MemberEnd{m.id(), "i"}});
            if (m.j() == id) order.push_back({id, solver::result::MemberEnd{m.id(), "j"}});
        }
    }
    // A displacement is judged against those about its joint: beside them,
    // what the solve left of a zero is 0.
    const auto at = [&](int id) {
        return disp.contains(id) ? disp.at(id) : solver::result::JointDisplacement{};
    };
    const auto cleaned = [&](int id) {
        solver::result::JointDisplacement d = at(id);
        const double t = detail::size_about(ctx.model, id, [&](int j) {
            return std::max(std::abs(at(j).ux), std::abs(at(j).uy));
        });
        const double r = detail::size_about(ctx.model, id, [&](int j) { return std::abs(at(j).rz); });
        d.ux = numbers::clean_beside(d.ux, t);
        d.uy = numbers::clean_beside(d.uy, t);
        d.rz = numbers::clean_beside(d.rz, r);
        return d;
    };
    const std::vector<std::vector<std::string>> rows =
        parallel::in_order(order.size(), [&](std::size_t k) {
            const Row& row = order[k];
            const int id = row.joint;
            const solver::result::JointDisplacement d = cleaned(id);
            // The member of a hinge's row has a column of its own: names
            // that short are never cut, so two rows never read the same.
            std::vector<std::string> out{ctx.labels.n(id)};
            if (hinged) out.push_back(row.end ? ctx.labels.m(row.end->first) : "\u2014");
            if (split && parts.joints.contains(id)) {
                const detail::JointParts& p = parts.joints.at(id);
                detail::Coefficients r = p.rz;
                if (row.end && parts.end_rotations.contains(*row.end))
                    r = parts.end_rotations.at(*row.end);
                out.push_back(detail::over_stiffness(p.ux, false));
                out.push_back(detail::over_stiffness(p.uy, false));
                out.push_back(detail::over_stiffness(r, true));
                return out;
            }
            double r = d.rz;
            if (row.end && ctx.result.end_rotations.contains(*row.end))
                r = ctx.result.end_rotations.at(*row.end);
            out.push_back(trans(d.ux));
            out.push_back(trans(d.uy));
            out.push_back(rot(r));
            return out;
        });
    core::cancel::check();
    schema::Step joints;
    joints.title = "Joint displacements";
    joints.explanation =
        "Joint translations and rotations of the frame (rotation counter-clockwise positive).";
    if (hinged) {
        joints.explanation +=
            " The member ends at a hinge rotate separately, so each has its own row, named by "
            "its member.";
    }
    if (split) {
        joints.explanation +=
            " E, A and I are not assigned, so each value is given over the stiffness it depends "
            "on: bending over EI (" + unit_text("rigidity") + " units), the axial shortening of "
            "the members over EA (" + unit_text("force") + " units).";
    } else if (!real) {
        joints.explanation += " E and I are not assigned, so values are given in terms of EI (" +
                              unit_text("rigidity") + " units).";
    }
    std::vector<std::string> columns{"Joint"};
    if (hinged) columns.emplace_back("Member end");
    for (std::string c : {column("u\u2093", len_kind), column("uy", len_kind), std::string("\u03B8 (rad)")})
        columns.push_back(std::move(c));
    joints.table = make_table(columns, rows, "Joint displacements.");
    core::cancel::check();
    schema::Section section{
        "displacements", heading(number, "Joint Rotations and Translations"), {std::move(joints)}};

    const auto& tags = ctx.cls.characteristics();
    if (tags.contains("multistory") || tags.contains("sway_possible")) {
        const std::vector<int> used = ctx.model.used_node_ids();
        // A storey's drift is taken floor to floor: a level is the height of
        // a support (the base), of a horizontal member (a floor) or of a
        // joint on a vertical line of columns alone (a floor of a stick
        // model).  The joints of a sloping rafter or a brace stand at no
        // floor, so they make no level of their own.
        std::set<double> levels;
        for (const int id : used) {
            core::cancel::check();
            bool floor = ctx.model.support_at(id).has_value();
            bool columns_only = true;
            for (const auto& m : ctx.model.members_at(id)) {
                const auto g = ctx.model.geometry(m);
                const bool horizontal = std::abs(g.s) <= 1e-9;
                const bool vertical = std::abs(g.c) <= 1e-9;
                if (horizontal && m.role() != "truss") floor = true;
                if (!vertical) columns_only = false;
            }
            if (floor || columns_only) levels.insert(core::num::round_to(ctx.model.node(id).y(), 6));
        }
        std::vector<std::vector<std::string>> drift;
        std::optional<double> below;
        for (const double level : levels) {
            core::cancel::check();
            double sum = 0.0;
            int count = 0;
            for (const int id : used) {
                if (std::abs(ctx.model.node(id).y() - level) < 1e-6 && disp.contains(id)) {
                    sum += disp.at(id).ux;
                    ++count;
                }
            }
            if (count == 0) continue;
            const double mean = sum / count;
            if (below) {
                const double size = std::max(std::abs(mean), std::abs(*below));
                drift.push_back({cell(level, "length"), trans(numbers::clean_beside(mean, size)),
                                 trans(numbers::clean_beside(mean - *below, size))});
            }
            below = mean;
        }
        // Without a floor above the base there is no storey to report.
        if (!drift.empty()) {
            schema::Step step;
            step.title = "Story drift";
            step.explanation =
                "Story drift = horizontal displacement of a floor minus that of the floor below.";
            step.table = make_table({column("Level y", "length"), column("u\u2093", len_kind),
                                     column("Drift", len_kind)},
                                    drift, "Story drift.");
            section.steps.push_back(std::move(step));
        }
    }
    ctx.gates.insert_or_assign("displacements", true);
    return section;
}

namespace {

// A frame of more members draws each member's figure as a detail, and its
// caption says so.
constexpr std::size_t MEMBER_FIGURES_OF_THE_WHOLE_UP_TO = 40;
constexpr std::string_view DETAIL_CAPTION_END = " highlighted, with the part of the frame around it.";

std::vector<schema::Section> frame_sections(builder::Ctx& ctx, int start) {
    std::vector<schema::Section> out;
    schema::Section members{"members", heading(start, "Member Analysis"), {}};
    members.steps.reserve(ctx.model.members().size() + 1);
    {
        schema::Step intro;
        intro.title = "Member-by-member analysis";
        intro.explanation =
            "Each member is isolated with the end forces found above. Local axes are used: x\u2032 "
            "runs along the member from its start joint toward its end joint (each member's step "
            "names them), and y\u2032 is 90\u00B0 counter-clockwise from x\u2032. Axial force is positive in tension, shear is positive "
            "upward on the left face of a cut (in local axes), and moment is positive when it "
            "causes tension on the \u2212y\u2032 side (sagging in local axes).";
        members.steps.push_back(std::move(intro));
    }
    // Each member's step is made from the shared, unchanging model, result
    // and labels alone; the figures, which take the running figure numbers,
    // follow in model order.
    const auto& members_of_model = ctx.model.members();
    std::vector<schema::Step> made = parallel::in_order(members_of_model.size(), [&](std::size_t k) {
        const auto& m = members_of_model[k];
        const auto& f = fields_of(ctx, m.id());
        const std::string name = ctx.labels.m(m.id());
        const auto g = ctx.model.geometry(m);
        schema::Step step;
        if (m.release_i() || m.release_j()) {
            step.equations.push_back(line_eq("M = 0\\ \\mathrm{at\\ the\\ hinge}", "governing"));
        }
        const std::vector<double>& br = f.M.breaks();
        const std::vector<Poly> np = detail::pieces(f.N, br);
        const std::vector<Poly> vp = detail::pieces(f.V, br);
        step.equations.reserve(step.equations.size() + 3 * np.size());
        for (std::size_t p = 0; p + 1 < br.size(); ++p) {
            const WrittenEnds written = written_ends(
                {{{&np[p], "force", f.N.max_abs()}, {&vp[p], "force", f.V.max_abs()},
                  {&f.M.pieces()[p], "moment", f.M.max_abs()}},
                 {dv(br[p], "length"), dv(br[p + 1], "length")}});
            const std::vector<double>& ends = written.read;
            step.equations.push_back(
                line_eq("N(x') = " + member_line(np[p], "force", f.N.max_abs(), ends) + "\\ " + unit("force") +
                            "\\quad (" + written.text[0] + " \\leq x' \\leq " + written.text[1] + ")",
                        "result"));
            step.equations.push_back(
                line_eq("V(x') = " + member_line(vp[p], "force", f.V.max_abs(), ends) + "\\ " + unit("force"),
                        "result"));
            step.equations.push_back(line_eq(
                "M(x') = " + member_line(f.M.pieces()[p], "moment", f.M.max_abs(), ends) + "\\ " + unit("moment"),
                "result"));
        }
        const double angle = std::atan2(g.s, g.c) * 180.0 / std::numbers::pi;
        step.title = "Member " + name;
        step.explanation = "Member " + name + " has length " + qt(g.L, "length") + ", runs from " +
                           ctx.labels.n(m.i()) + " to " + ctx.labels.n(m.j()) + " (the direction of x\u2032)" +
                           " and is inclined at " + plain(angle, 1) +
                           "\u00B0 to the +x axis. Section equilibrium of the part between the end "
                           "and a cut at x\u2032 gives the expressions below.";
        step.table = end_table(ctx, m, f, false,
                               "Internal forces at the ends of member " + name + " (local axes).");
        return step;
    });
    if (ctx.mode != "compact" && !made.empty()) {
        // Every member figure is the structure with all members faded and
        // one drawn as it is: the scene without that one member's style,
        // copied, with the style of its member added (the records of the
        // structure are the ones every figure shares).
        // The step is about the member's internal forces: the reactions,
        // worked out before, are drawn by name.
        scenes::SceneOptions options;
        options.reactions = ctx.result.reactions;
        options.reaction_values = std::set<std::string>{};
        options.dims = false;
        options.other_style = scene_keys::STYLE_FADED;
        const schema::FigureScene faded = ctx.scene(std::move(options));
        // A large frame's member is drawn with the part of the frame around
        // it: the whole frame in each of its figures would bury the member
        // and cost every figure as much as the frame.
        const bool detail = made.size() > MEMBER_FIGURES_OF_THE_WHOLE_UP_TO;
        std::optional<scenes::MemberSurroundings> around;
        if (detail) around.emplace(faded);
        // The figures take their numbers in model order here; their scenes,
        // copies of the shared one, are made on several threads.
        for (std::size_t k = 0; k < made.size(); ++k) {
            made[k].figure = ctx.fig("fbd", {},
                                     "Member " + ctx.labels.m(members_of_model[k].id()) +
                                         std::string(detail ? DETAIL_CAPTION_END : " highlighted."));
        }
        (void)parallel::in_order(made.size(), [&](std::size_t k) {
            schema::FigureScene scene = detail ? around->around(ctx.labels.m(members_of_model[k].id())) : faded;
            scene.set(scene_keys::STYLES,
                      core::Value(core::Value::Map{
                          {scene_keys::OTHERS, core::Value(scene_keys::STYLE_FADED)},
                          {scene_keys::MEMBERS,
                           core::Value(core::Value::Map{
                               {ctx.labels.m(members_of_model[k].id()),
                                core::Value(scene_keys::STYLE_NORMAL)}})}}));
            made[k].figure->scene = std::move(scene);
            return 0;
        });
    }
    for (schema::Step& step : made) members.steps.push_back(std::move(step));
    ctx.gates.insert_or_assign("member_forces", true);
    out.push_back(std::move(members));

    struct Row {
        const char* key;
        const char* field;
        const char* kind;
        const char* title;
        const char* caption;
    };
    static constexpr Row ROWS[] = {
        {"afd", "N", "force", "Axial-Force Diagram", "Axial-force diagram (tension +)."},
        {"sfd", "V", "force", "Shear-Force Diagram", "Shear-force diagram."},
        {"bmd", "M", "moment", "Bending-Moment Diagram",
         "Bending-moment diagram drawn on the members."},
    };
    const auto& model_members = ctx.model.members();
    for (const Row& row : ROWS) {
        // Each member's largest value, found on several threads.
        const std::vector<std::optional<double>> owns = parallel::in_order(model_members.size(), [&](std::size_t k) {
            const auto& f = fields_of(ctx, model_members[k].id());
            const Piecewise& field = row.field[0] == 'N' ? f.N : (row.field[0] == 'V' ? f.V : f.M);
            std::optional<double> own;
            for (const auto& p : field.extrema()) {
                if (!own || std::abs(p.second) > std::abs(*own)) own = p.second;
            }
            return own;
        });
        std::optional<std::pair<int, double>> best;
        for (std::size_t k = 0; k < model_members.size(); ++k) {
            const std::optional<double>& own = owns[k];
            if (own && (!best || std::abs(*own) > std::abs(best->second))) {
                best = std::pair{model_members[k].id(), *own};
            }
        }
        if (!best) throw core::ValueError("no member fields to draw");
        schema::Step step;
        step.title = row.title;
        step.explanation = "The largest value is " + qt(std::abs(best->second), row.kind) +
                           " in member " + ctx.labels.m(best->first) +
                           ". Each diagram is drawn perpendicular to its own member.";
        step.figure = ctx.fig(row.key, diagram_figure_scene(ctx, row.field, row.kind), row.caption);
        state_marks(step);
        out.push_back(schema::Section{
            row.key, heading(start + static_cast<int>(out.size()), row.title), {std::move(step)}});
        ctx.gates.insert_or_assign(row.key, true);
    }
    out.push_back(displacement_section(ctx, start + 4));
    return out;
}

// ---------------------------------------------------------------------------
// Truss sections

std::vector<schema::Section> beam_column_sections(
    builder::Ctx& ctx, int start, const solver::truss_member_loads::TransferInfo& info) {
    std::vector<schema::Section> out;
    schema::Section first{
        "beam_columns", heading(start, "Shear and Bending in Loaded Members"), {}};
    {
        schema::Step intro;
        intro.title = "Pin-ended beam-columns";
        intro.explanation =
            "Each member below is isolated with its end forces. Local axes: x\u2032 runs along the "
            "member from its start joint toward its end joint (each member's step names them) and "
            "y\u2032 is 90\u00B0 counter-clockwise from x\u2032. Both end moments are zero because the ends are pinned; the moment inside the "
            "span is not. Shear is positive upward on the left face of a cut, and moment is "
            "positive when it causes tension on the \u2212y\u2032 side.";
        first.steps.push_back(std::move(intro));
    }
    for (const int id : info.beam_columns) {
        const auto& m = ctx.model.member(id);
        const auto& f = fields_of(ctx, id);
        const double L = ctx.model.geometry(m).L;
        const std::string name = ctx.labels.m(id);
        schema::Step step;
        step.equations.push_back(
            line_eq("M_{i} = M_{j} = 0\\ \\mathrm{(pinned\\ ends)}", "governing"));
        const std::vector<double>& br = f.M.breaks();
        const std::vector<Poly> vp = detail::pieces(f.V, br);
        for (std::size_t k = 0; k + 1 < br.size(); ++k) {
            const WrittenEnds written = written_ends(
                {{{&vp[k], "force", f.V.max_abs()}, {&f.M.pieces()[k], "moment", f.M.max_abs()}},
                 {dv(br[k], "length"), dv(br[k + 1], "length")}});
            const std::vector<double>& ends = written.read;
            step.equations.push_back(
                line_eq("V(x') = " + member_line(vp[k], "force", f.V.max_abs(), ends) + "\\ " + unit("force") +
                            "\\quad (" + written.text[0] + " \\leq x' \\leq " + written.text[1] + ")",
                        "result"));
            step.equations.push_back(line_eq(
                "M(x') = " + member_line(f.M.pieces()[k], "moment", f.M.max_abs(), ends) + "\\ " + unit("moment"),
                "result"));
        }
        std::optional<post::polynomial::Point> mpk;
        for (const auto& p : f.M.extrema()) {
            if (!mpk || std::abs(p.second) > std::abs(mpk->second)) mpk = p;
        }
        double vpk = std::max(std::abs(f.V(0.0, Side::Right)), std::abs(f.V(L, Side::Left)));
        for (const auto& p : f.V.extrema()) vpk = std::max(vpk, std::abs(p.second));
        const post::polynomial::Point peak = mpk.value_or(post::polynomial::Point{0.0, 0.0});
        step.title = "Member " + name;
        step.explanation = "Member " + name + " has length " + qt(L, "length") + " and runs from " +
                           ctx.labels.n(m.i()) + " to " + ctx.labels.n(m.j()) +
                           " (the direction of x\u2032). The largest bending moment is " +
                           qt(std::abs(peak.second), "moment") +
                           " at x\u2032 = " + qt(peak.first, "length") +
                           ", and the largest shear is " + qt(vpk, "force") + ".";
        step.table = end_table(ctx, m, f, true, "End forces of member " + name + " (local axes).");
        step.answer = "M_{max," + name + "} = " + q(std::abs(peak.second), "moment");
        first.steps.push_back(std::move(step));
    }
    out.push_back(std::move(first));
    struct Row {
        const char* key;
        const char* quantity;
        const char* kind;
        const char* title;
        const char* caption;
    };
    static constexpr Row ROWS[] = {
        {"sfd", "V", "force", "Shear-Force Diagram",
         "Shear-force diagram; axial-only members carry no shear."},
        {"bmd", "M", "moment", "Bending-Moment Diagram",
         "Bending-moment diagram; zero at every pinned joint."},
    };
    for (const Row& row : ROWS) {
        schema::Step step;
        step.title = row.title;
        step.explanation =
            "Only the members that carry load between their joints have shear and bending.";
        step.figure =
            ctx.fig(row.key, diagram_figure_scene(ctx, row.quantity, row.kind), row.caption);
        state_marks(step);
        out.push_back(schema::Section{
            row.key, heading(start + static_cast<int>(out.size()), row.title), {std::move(step)}});
        ctx.gates.insert_or_assign(row.key, true);
    }
    ctx.gates.insert_or_assign("beam_columns", true);
    return out;
}

std::vector<schema::Section> truss_sections(builder::Ctx& ctx, int start) {
    const auto info = transfer(ctx);
    std::set<int> bc;
    if (info) bc.insert(info->beam_columns.begin(), info->beam_columns.end());

    std::vector<std::vector<std::string>> rows;
    Value::Map axial, axial_texts;
    // A member's force as the figure prints it: as the table does, in the
    // display units, with its sense.
    const auto axial_text = [](double N) {
        return N > 1e-9 ? cell(N, "force") + " (T)" : N < -1e-9 ? cell(-N, "force") + " (C)" : std::string("0");
    };
    std::vector<std::string> force_marks;  // as the figure prints them
    for (const auto& m : ctx.model.members()) {
        const double N = ctx.result.axial.contains(m.id()) ? ctx.result.axial.at(m.id()) : 0.0;
        const std::optional<double>& A = m.A();
        std::vector<std::string> row = {
            ctx.labels.m(m.id()), cell(std::abs(N), "force"),
            N > 1e-9 ? "Tension" : (N < -1e-9 ? "Compression" : "Zero-force"),
            A.has_value() && *A != 0.0 ? cell(N / *A, "stress") : EM_DASH};
        if (info) row.push_back(bc.contains(m.id()) ? "Beam-column (pinned ends)" : "Axial-only");
        rows.push_back(std::move(row));
        axial.insert_or_assign(ctx.labels.m(m.id()), Value(N));
        axial_texts.insert_or_assign(ctx.labels.m(m.id()), Value(axial_text(N)));
        force_marks.push_back(ctx.labels.m(m.id()) + ": " + axial_text(N));
    }
    std::vector<std::string> columns = {"Member", column("Force", "force"), "State",
                                        column("Stress", "stress")};
    if (info) columns.push_back("Analysed as");
    schema::Step summary;
    summary.title = "Member forces";
    summary.explanation =
        "A positive result (tension) pulls away from the joints; a negative result means the "
        "member "
        "is in compression.";
    if (!bc.empty()) {
        summary.explanation +=
            " For a beam-column the force shown is the axial force at its start joint; its "
            "shear and bending are given in the following steps.";
    }
    summary.table = make_table(columns, rows, "Axial forces in all members.");
    ctx.gates.insert_or_assign("member_axial_forces", true);
    ctx.gates.insert_or_assign("tc_classification", true);

    scenes::SceneOptions options;
    options.reactions = ctx.result.reactions;
    options.dims = false;
    options.extra.insert_or_assign(std::string(scene_keys::AXIAL), Value(std::move(axial)));
    options.extra.insert_or_assign(std::string(scene_keys::AXIAL_TEXTS), Value(std::move(axial_texts)));
    options.extra.insert_or_assign(std::string(scene_keys::AXIAL_UNIT), Value(numbers::unit_text("force")));
    schema::Step diagram;
    diagram.title = "Member-force diagram";
    diagram.figure =
        ctx.fig("member_force", ctx.scene(std::move(options)),
                "Member-force diagram: tension blue, compression red, zero-force dashed.");
    // The step states what its figure prints: each member's force (past a
    // few dozen members the list would run for pages: the summary's table
    // gives them) and the reactions.
    if (force_marks.size() > scenes::DIAGRAM_VALUES_MAX_MEMBERS) {
        diagram.explanation = "The figure marks each member's force as the table of Step " +
                              core::num::integer(start) + " gives it, where room allows.";
    } else {
        diagram.explanation = "The figure marks these forces (" + numbers::unit_text("force") + "): " +
                              join(force_marks, "; ") + ".";
    }
    if (const core::Value* drawn = diagram.figure->scene.find(scene_keys::REACTIONS))
        if (const std::string text = scenes::reactions_drawn_text(*drawn); !text.empty())
            diagram.explanation += " " + text;
    ctx.gates.insert_or_assign("member_force_diagram", true);

    std::vector<schema::Section> out;
    out.push_back(schema::Section{
        "tc", heading(start, "Tension / Compression Summary"), {std::move(summary)}});
    out.push_back(schema::Section{
        "member_force", heading(start + 1, "Member-Force Diagram"), {std::move(diagram)}});
    if (info && !info->beam_columns.empty()) {
        for (auto& s : beam_column_sections(ctx, start + 2, *info)) out.push_back(std::move(s));
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Dispatch

schema::Section truss_behaviour(builder::Ctx& ctx) {
    // An ideal truss draws no shear-force diagram: the gate "sfd" starts
    // false unless a section has already set it.
    if (!ctx.gates.contains("sfd")) ctx.gates.insert_or_assign("sfd", false);
    const auto info = transfer(ctx);
    if (!info) {
        schema::Step step;
        step.title = "Two-force members";
        step.explanation =
            "Each member is modeled as a two-force member. Therefore, under ideal truss "
            "assumptions, the members resist axial force only. Shear force and bending moment are "
            "not member actions in the ideal truss model. Tension is taken as positive.";
        return schema::Section{
            "truss_behaviour", "STEP 2 \u2014 Ideal Truss Member Behaviour", {std::move(step)}};
    }
    std::vector<std::string> beam, axial_loaded, plain_members;
    for (const int id : info->beam_columns) beam.push_back(ctx.labels.m(id));
    for (const int id : info->axial_only_loaded) axial_loaded.push_back(ctx.labels.m(id));
    for (const auto& m : ctx.model.members()) {
        if (!info->members.contains(m.id())) plain_members.push_back(ctx.labels.m(m.id()));
    }
    std::string text =
        "All joints are pinned. A member loaded only at its joints is a two-force member: it "
        "resists axial force only, with no shear or bending. ";
    if (!beam.empty()) {
        const bool many = beam.size() > 1;
        text +=
            std::string("Member") + (many ? "s" : "") + " " + join(beam, ", ") + " also carr" +
            (many ? "y" : "ies") +
            " load between the joints. A pin-ended member is not an axial-only bar under such a "
            "load: it is a beam-column whose end moments are zero, but which keeps its bending "
            "stiffness and develops shear and bending moment along its span. ";
    }
    if (!axial_loaded.empty()) {
        text += "The load on member " + join(axial_loaded, ", ") +
                " acts along its axis and causes axial force only. ";
    }
    text += "Tension is taken as positive.";

    std::vector<std::pair<int, const solver::truss_member_loads::MemberTransfer*>> loaded;
    for (const auto& [id, t] : info->members) loaded.emplace_back(id, &t);
    std::stable_sort(loaded.begin(), loaded.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::vector<std::string>> jrows;
    for (const auto& [id, t] : loaded) {
        for (const auto& [node, load] : t->joint_loads) {
            jrows.push_back(
                {ctx.labels.m(id), ctx.labels.n(node), cell(load.first, "force"), cell(load.second, "force")});
        }
    }
    std::vector<std::vector<std::string>> trows;
    for (const auto& n : beam)
        trows.push_back({n, "Pin-ended beam-column (axial + shear + bending)"});
    for (const auto& n : axial_loaded) trows.push_back({n, "Axial-only (load along its axis)"});
    for (const auto& n : plain_members) trows.push_back({n, "Axial-only truss member"});

    schema::Step types;
    types.title = "Member types";
    types.explanation = std::move(text);
    types.table = make_table({"Member", "Analysed as"}, trows, "How each member is analysed.");
    schema::Step loads;
    loads.title = "Loads between joints \u2192 joint loads";
    loads.explanation =
        "With the joints held, each loaded member acts as a simply supported beam; condensing its "
        "two released end rotations gives its end reactions exactly. Their reversals act on the "
        "joints, and the truss is then solved under joint loads only. The member keeps its own "
        "span "
        "action, which is added back to its truss force afterwards. No load is approximated and no "
        "joint is made rigid.";
    loads.table =
        make_table({"Member", "Joint", column("F\u2093", "force"), column("Fy", "force")}, jrows,
                   "Joint loads from the loads between joints (global axes; + right, + up).");
    return schema::Section{"truss_behaviour",
                           "STEP 2 \u2014 Truss Members and Loads Between Joints",
                           {std::move(types), std::move(loads)}};
}

std::vector<schema::Section> sections(builder::Ctx& ctx, int start) {
    if (ctx.truss()) return truss_sections(ctx, start);
    if (ctx.stype() == "beam") return beam_sections(ctx, start);
    return frame_sections(ctx, start);
}

}  // namespace solution::post_sections
