#include "solution/deflection_sections.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/cancel.hpp"
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "engine/method_catalog.hpp"
#include "solution/builder.hpp"
#include "solution/deflection_sections_internal.hpp"
#include "solution/method_sections_internal.hpp"
#include "solution/numbers.hpp"
#include "solver/deflection/beam_line.hpp"
#include "solver/deflection/methods.hpp"
#include "units.hpp"

namespace solution::deflection_sections {

namespace {

// Why the deflection is given in terms of EI (a truss's in terms of AE),
// and what to do about it.
std::string stiffness_note(const builder::Ctx& ctx) {
    const method_sections::StiffnessGap gap = method_sections::stiffness_gap(ctx);
    return gap.clause +
           (ctx.truss() ? ", so the deflection is expressed in terms of AE. "
                        : ", so the deflection is expressed in terms of EI (or AE). ") +
           gap.remedy;
}

// With sections but no material: E alone is missing, and the members keep
// their ratio of I.
std::string relative_stiffness_note(const builder::Ctx& ctx, const sd::RelativeRigidity& relative) {
    return "E is not assigned, so the deflection is expressed in terms of EI, with I that of member " +
           ctx.labels.m(relative.member) + " (" + numbers::plain(relative.I * 1e12 / 1e6, 2) +
           " \u00D7 10\u2076 mm\u2074); each other member's rigidity is EI times the ratio of its I to that one. "
           "Assign a material to obtain numerical values.";
}

using Builder = std::vector<Step> (*)(builder::Ctx&, const sd::Record&);

Builder builder_of(const std::string& code) {
    if (code == "double_integration") return &double_integration;
    if (code == "moment_area") return &moment_area;
    if (code == "conjugate_beam") return &conjugate;
    if (code == "unit_load" || code == "castigliano_deflection") return &unit_load;
    if (code == "from_displacement_method") return &from_displacement;
    throw core::KeyError("'" + code + "'");
}

}  // namespace

// Whether the student chose Castigliano's theorem for the deflection.
bool castigliano(const builder::Ctx& ctx) {
    return ctx.result.deflection_method.value_or("") == "castigliano_deflection";
}

bool symbolic(const builder::Ctx& ctx) {
    return ctx.result.deflection.has_value() && ctx.result.deflection->symbolic;
}

// On a US page the E·I that the working divides by is in kip·ft², while
// the given E and I read in GPa and mm⁴: the sentence that takes a reader
// from those to the number (" E·I = 200.0 GPa × 80.00 × 10⁶ mm⁴ =
// 38717.2 kip·ft²."), empty in SI or without E and I.
std::string rigidity_note(const builder::Ctx& ctx) {
    return symbolic(ctx) ? std::string() : method_sections::stiffness_conversion(ctx);
}

Equation eq(std::string latex, std::string role, std::optional<int> number) {
    Equation e;
    e.latex = std::move(latex);
    e.role = std::move(role);
    e.number = number;
    return e;
}

// A value of `kind` (internal unit) in the active display system.
double shown(double value, std::string_view kind) { return units::to_display(value, kind); }

double value_of(const sd::Record& d) {
    if (!d.value) throw core::KeyError("'value'");
    return *d.value;
}

// "<_v>\quad \mathrm{at}\ x = <length>"
// The largest deflection of a beam by its size and its direction (v is
// upward positive).
std::string delta_max(const builder::Ctx& ctx, double v) {
    return _v(ctx, std::abs(v), "\\delta_{max}") + numbers::deflection_direction(v);
}

std::string max_line(const builder::Ctx& ctx, double v, double x) {
    return _v(ctx, v, "v_{max}") + "\\quad \\mathrm{at}\\ x = " + q(x, "length");
}

core::Value table(core::Value::List columns, core::Value::List rows, const std::string& caption) {
    core::Value::Map tab;
    tab.insert_or_assign("columns", core::Value(std::move(columns)));
    tab.insert_or_assign("rows", core::Value(std::move(rows)));
    tab.insert_or_assign("caption", core::Value(caption));
    return core::Value(std::move(tab));
}

std::string _v(const builder::Ctx& ctx, double value, std::string_view sym) {
    const std::string s(sym);
    if (symbolic(ctx)) {
        const bool truss = ctx.truss();
        // A·Δ in kN·m (a force times a length, as a moment); E·I·Δ in kN·m³.
        const std::string kind = truss ? "moment" : "rigidity_length";
        return s + " = \\frac{" + numbers::figures(shown(value, kind), 2) + "\\ " + numbers::unit(kind) + "}{" +
               (truss ? "AE" : "EI") + "}";
    }
    // The length carries the figures from which the deflection unit's
    // value beside it follows: "−0.1246 ft = −1.495 in", not "−0.12 ft".
    const double small = shown(value, "deflection");
    const double per_length = shown(1.0, "deflection") / shown(1.0, "length");
    const std::string length = numbers::carried(
        shown(value, "length"), 2, [per_length](double x) { return x * per_length; },
        numbers::read_back(num(small, 3)));
    return s + " = " + length + "\\ " + numbers::unit("length") + " = " + q(value, "deflection");
}

std::string _theta(const builder::Ctx& ctx, double value) {
    if (symbolic(ctx)) return "\\frac{" + numbers::figures(shown(value, "rigidity"), 3) + "}{EI}";
    return numbers::sci(value) + "\\ \\mathrm{rad}";
}

double EI(const sd::BeamLinePtr& line) {
    if (!line) throw core::KeyError("'line'");
    return line->constant_EI ? line->EI(0.0) : 1.0;
}

std::string tt(const sd::Term& t, bool first, int extra, int digits) {
    const int np = t.n + extra;
    double divisor = 1.0;
    for (int k = 1; k <= extra; ++k) divisor *= static_cast<double>(t.n + k);
    const double c = t.coef / divisor;
    const bool negative = c < 0.0;
    const bool bracket = std::abs(t.a) > 1e-12;
    const std::string base = bracket ? "\\langle x - " + numbers::coef(t.a, 2, digits) + " \\rangle" : "x";
    std::string body = numbers::coef(std::abs(c), 3, digits);
    if (np > 1)
        body += base + "^{" + core::num::integer(np) + "}";
    else if (np == 1)
        body += base;
    else if (bracket)
        body += base + "^{0}";
    const std::string prefix = first ? (negative ? "-" : "") : (negative ? " - " : " + ");
    return prefix + body;
}

std::vector<schema::Section> sections(builder::Ctx& ctx, int start) {
    const std::string gate = ctx.truss() ? "joint_deflection" : "deflection";
    if (!ctx.result.deflection.has_value()) {
        if (ctx.stype() == "frame") ctx.gates.insert_or_assign("deflection", true);
        return {};
    }
    const sd::Record& d = *ctx.result.deflection;
    const std::string step_no = "STEP " + core::num::integer(start) + " \u2014 Deflection";

    // A deflection method that failed: one section that says why.
    if (!d.ok) {
        Step step;
        step.title = "Deflection";
        step.explanation = d.message;
        // A beam's problem asks for its largest deflection, and the final
        // tables still give each member's: say where they come from, as no
        // step here derives them.
        bool every_v = !ctx.truss() && ctx.stype() != "frame" && !ctx.result.fields.empty();
        for (const auto& [id, f] : ctx.result.fields) every_v = every_v && f.v.has_value();
        if (every_v) {
            step.explanation += std::string(step.explanation.empty() ? "" : " ") +
                                "The deflections in the final tables come instead from the joint "
                                "displacements of the analysis: along each member, M/EI is integrated "
                                "twice from the rotation and the displacement of its first end.";
        }
        ctx.gates.insert_or_assign(gate, true);
        return schema::moved_list(schema::Section{"deflection", step_no, schema::moved_list(std::move(step))});
    }

    core::cancel::check();
    const Builder make = builder_of(d.method);
    std::vector<Step> steps = make(ctx, d);
    core::cancel::check();
    if (d.symbolic) {
        Step st;
        st.title = "Stiffness";
        st.explanation = stiffness_note(ctx);
        // (A section or material assigned with a zero value is named as
        // such; the ratio of I is kept where E alone was never given.)
        const bool zero_assigned = method_sections::stiffness_gap(ctx).assigned;
        if (const auto relative =
                ctx.truss() || zero_assigned ? std::nullopt : sd::relative_rigidity(ctx.model)) {
            st.explanation = relative_stiffness_note(ctx, *relative);
        }
        steps.push_back(std::move(st));
    }
    ctx.gates.insert_or_assign(gate, true);
    // The unit-load routine serves Castigliano's theorem too and writes its
    // own code into the record: the heading names the method the steps
    // work, the one the student chose.
    const std::string shown_method =
        d.method == "unit_load" && castigliano(ctx) ? "castigliano_deflection" : d.method;
    return {schema::Section{"deflection",
                            step_no + " (" +
                                std::string(engine::method_catalog::title_of(shown_method)) + ")",
                            std::move(steps)}};
}

std::string displacement_sense(const sd::UnitLoad& ul, double value) {
    if (!(value != 0.0) || (ul.direction.first == 0.0 && ul.direction.second == 0.0)) return {};
    const double sign = value > 0.0 ? 1.0 : -1.0;
    std::string word = numbers::direction_word(sign * ul.direction.first, sign * ul.direction.second);
    std::string out = "\\ \\mathrm{(";
    for (const char c : word) out += c == ' ' ? std::string("\\ ") : std::string(1, c);
    return out + ")}";
}

}  // namespace solution::deflection_sections
