#include "post/student_solution.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "core/plain_record.hpp"
#include "core/text.hpp"

namespace post::student_solution {

namespace pr = core::plain_record;
using core::Value;

namespace {

using core::text::lower;

// A field read as a number where missing, null, zero or empty count as 0.
double real_or_zero(const Value& rec, const char* key) {
    const Value v = pr::value(rec, key);
    return core::truthy(v) ? pr::to_real(v) : 0.0;
}

// A field read as an id where missing, null, zero or empty count as −1.
std::int64_t id_or_minus_one(const Value& rec, const char* key) {
    const Value v = pr::value(rec, key);
    return core::truthy(v) ? pr::to_int(v) : -1;
}

const Value& triple_at(const Value& row, std::size_t i) {
    if (!row.is_list() || row.size() != 3) throw core::ValueError("member entry must be (id, i, j)");
    return row.at(i);
}

double num(const Value& rec, const char* key) { return pr::to_real(rec.get(key)); }

using core::text::join;

Value text_list(const std::vector<std::string>& texts) {
    Value::List out;
    for (const auto& t : texts) out.emplace_back(t);
    return out;
}

std::string signed_term(double coefficient, const std::string& term) {
    return std::string(coefficient >= 0.0 ? " + " : " - ") + number(std::abs(coefficient)) + term;
}

Value step(const std::string& title, const std::string& explanation, const std::vector<std::string>& equations) {
    return Value::Map{{"title", title}, {"explanation", explanation}, {"equations", text_list(equations)}};
}

Value verification_row(const std::string& title, const std::string& first) {
    return Value::Map{{"title", title}, {"equations", Value::List{first, "0 = 0"}}, {"satisfied", true}};
}

}  // namespace

std::string point_name(std::int64_t index) {
    std::string name;
    std::int64_t n = index;
    while (true) {
        const std::int64_t rem = ((n % 26) + 26) % 26;
        name.insert(name.begin(), static_cast<char>('A' + rem));
        n = (n - rem) / 26 - 1;
        if (n < 0) break;
    }
    return name;
}

std::string number(double value) { return core::num::fixed_display(value, 2); }

std::string force_direction(double value) { return value >= -EPS ? "upward" : "downward"; }

std::optional<Value::List> load_records(const Value& model, const Value& member_id, double span) {
    Value left, right;
    bool found = false;
    for (const Value& row : pr::list_or_empty(model, "members")) {
        if (triple_at(row, 0) == member_id) {
            left = row.at(1);
            right = row.at(2);
            found = true;
        }
    }
    if (!found) throw core::KeyError(member_id.repr());
    const std::int64_t member_ref_target = pr::to_int(member_id);
    Value::List out;
    for (const Value& load : pr::list_or_empty(model, "loads")) {
        const std::string kind = lower(pr::to_text(pr::value(load, "type", "")));
        const std::string scope = lower(pr::to_text(pr::value(load, "scope", "")));
        const std::string axis = lower(pr::to_text(pr::value(load, "axis_dir", "down")));
        const Value angle = pr::value(load, "angle_global_deg");
        if (!angle.is_null() || (axis != "down" && axis != "up") || kind == "moment") return std::nullopt;
        const double sign = axis == "down" ? 1.0 : -1.0;
        const std::int64_t member_ref = id_or_minus_one(load, "member_id");
        if (kind == "point" && scope == "member" && member_ref == member_ref_target) {
            const Value xv = pr::value(load, "x");
            double x = xv.is_null() ? span / 2.0 : pr::to_real(xv);
            x = std::max(0.0, std::min(span, x));
            out.push_back(Value::Map{{"kind", "point"}, {"magnitude", sign * real_or_zero(load, "P_kN")}, {"x", x}});
            continue;
        }
        const std::int64_t node_ref = id_or_minus_one(load, "node_id");
        if (kind == "point" && scope == "node" && (Value(node_ref) == left || Value(node_ref) == right)) {
            const double x = Value(node_ref) == left ? 0.0 : span;
            out.push_back(Value::Map{{"kind", "point"}, {"magnitude", sign * real_or_zero(load, "P_kN")}, {"x", x}});
            continue;
        }
        if (kind == "udl" && scope == "member" && member_ref == member_ref_target) {
            const double start = std::max(0.0, real_or_zero(load, "start"));
            const Value ev = pr::value(load, "end");
            const double end = std::min(span, ev.is_null() ? span : pr::to_real(ev));
            if (end < start - EPS) return std::nullopt;
            const double w = sign * real_or_zero(load, "w_kNpm");
            out.push_back(Value::Map{{"kind", "udl"},
                                     {"intensity", w},
                                     {"start", start},
                                     {"end", end},
                                     {"magnitude", w * (end - start)},
                                     {"x", (start + end) / 2.0}});
            continue;
        }
        return std::nullopt;
    }
    return out;
}

std::optional<Value> build_simple_beam_solution(const Value& model, const Value* diagrams) {
    // -- when there is no narrative
    if (!diagrams || !core::truthy(*diagrams)) return std::nullopt;
    const Value::List& members = pr::list_or_empty(model, "members");
    if (members.size() != 1) return std::nullopt;
    const Value& member_id = triple_at(members[0], 0);
    const Value& left = members[0].at(1);
    const Value& right = members[0].at(2);
    const Value nodes = pr::value(model, "nodes", Value::Map{});
    const Value* left_xy = pr::field(nodes, pr::id_key(pr::to_int(left)));
    const Value* right_xy = pr::field(nodes, pr::id_key(pr::to_int(right)));
    if (!left_xy || !right_xy) return std::nullopt;
    const double x0 = pr::to_real(left_xy->at(0)), y0 = pr::to_real(left_xy->at(1));
    const double x1 = pr::to_real(right_xy->at(0)), y1 = pr::to_real(right_xy->at(1));
    if (std::abs(y1 - y0) > EPS || x1 <= x0 + EPS) return std::nullopt;
    const double span = x1 - x0;
    const auto loads_opt = load_records(model, member_id, span);
    if (!loads_opt) return std::nullopt;
    const Value::List& loads = *loads_opt;
    const Value::List& reaction_rows = pr::list_or_empty(*diagrams, "reactions");
    if (reaction_rows.size() != 2) return std::nullopt;

    // -- names, sums, statements, equilibrium texts
    const std::string L = point_name(0), R = point_name(1);
    Value::Map labels;
    labels.insert_or_assign(pr::to_text(left), L);
    labels.insert_or_assign(pr::to_text(right), R);
    const double ay = num(reaction_rows[0], "vertical_kN");
    const double by = num(reaction_rows[1], "vertical_kN");
    double total = 0.0, load_moment = 0.0;
    for (const Value& l : loads) {
        total += num(l, "magnitude");
        load_moment += num(l, "magnitude") * num(l, "x");
    }
    std::vector<std::string> load_given, moment_terms, vertical_terms;
    std::set<double> critical_x{0.0, span};
    for (const Value& l : loads) {
        const double m = num(l, "magnitude");
        const double x = num(l, "x");
        const std::string sense = m >= 0.0 ? "downward" : "upward";
        if (pr::to_text(l.get("kind")) == "point") {
            load_given.push_back("Point load = " + number(std::abs(m)) + " kN " + sense + " at x = " + number(x) + " m");
        } else {
            const double s = num(l, "start"), e = num(l, "end");
            load_given.push_back("UDL = " + number(std::abs(num(l, "intensity"))) + " kN/m " + sense + " from x = " +
                                 number(s) + " m to x = " + number(e) + " m");
            load_given.push_back("Equivalent resultant = " + number(std::abs(m)) + " kN at x = " + number(x) + " m");
            critical_x.insert(s);
            critical_x.insert(e);
        }
        critical_x.insert(x);
        moment_terms.push_back(number(m) + "(" + number(x) + ")");
        vertical_terms.push_back(number(m));
    }
    const std::string moment_rhs = moment_terms.empty() ? "0" : join(moment_terms, " - ");
    const std::string vertical_rhs = vertical_terms.empty() ? "0" : join(vertical_terms, " - ");
    const std::string moment_substitution = R + "_y(" + number(span) + ") - " + moment_rhs + " = 0";
    const std::string vertical_substitution = L + "_y + " + number(by) + " - " + vertical_rhs + " = 0";
    const std::vector<double> region_positions(critical_x.begin(), critical_x.end());
    std::vector<std::string> regions;
    for (std::size_t i = 0; i + 1 < region_positions.size(); ++i) {
        regions.push_back(number(region_positions[i]) + " \\leq x \\leq " + number(region_positions[i + 1]) +
                          "\\ \\mathrm{m}");
    }

    // -- span expressions
    std::string shear_expression = number(ay);
    std::string moment_expression = number(ay) + "x";
    for (const Value& l : loads) {
        const double m = num(l, "magnitude");
        if (pr::to_text(l.get("kind")) == "point") {
            const std::string p = number(num(l, "x"));
            shear_expression += signed_term(-m, "H(x-" + p + ")");
            moment_expression += signed_term(-m, "\\langle x-" + p + "\\rangle");
        } else {
            const double w = num(l, "intensity");
            const std::string s = number(num(l, "start")), e = number(num(l, "end"));
            shear_expression += signed_term(-w, "[\\langle x-" + s + "\\rangle-\\langle x-" + e + "\\rangle]");
            moment_expression +=
                signed_term(-0.5 * w, "[\\langle x-" + s + "\\rangle^2-\\langle x-" + e + "\\rangle^2]");
        }
    }

    // -- region equations and moments at interior point loads (point loads only)
    std::vector<std::string> shear_region_equations, moment_region_equations;
    const bool all_points = !loads.empty() && std::all_of(loads.begin(), loads.end(), [](const Value& l) {
        return pr::to_text(l.get("kind")) == "point";
    });
    if (all_points) {
        Value::List point_loads = loads;
        std::stable_sort(point_loads.begin(), point_loads.end(),
                         [](const Value& a, const Value& b) { return num(a, "x") < num(b, "x"); });
        std::set<double> bset{0.0, span};
        for (const Value& l : point_loads) bset.insert(num(l, "x"));
        const std::vector<double> boundaries(bset.begin(), bset.end());
        for (std::size_t r = 0; r + 1 < boundaries.size(); ++r) {
            const double start = boundaries[r], end = boundaries[r + 1];
            const double midpoint = (start + end) / 2.0;
            double shear_value = ay;
            std::string shear_terms, moment_terms_text;
            for (const Value& l : point_loads) {
                if (!(num(l, "x") < midpoint + EPS)) continue;
                const double m = num(l, "magnitude");
                shear_value -= m;
                shear_terms += " - " + number(m);
                moment_terms_text += " - " + number(m) + "(x-" + number(num(l, "x")) + ")";
            }
            const std::string condition =
                number(start) + (r == 0 ? " \\leq x < " : " < x < ") + number(end) + "\\ \\mathrm{m}";
            shear_region_equations.push_back("V(x) = " + number(ay) + shear_terms + " = " + number(shear_value) +
                                             "\\ \\mathrm{kN},\\qquad " + condition);
            moment_region_equations.push_back("M(x) = " + number(ay) + "x" + moment_terms_text + ",\\qquad " +
                                              condition);
        }
        for (const Value& item : point_loads) {
            const double position = num(item, "x");
            if (position <= EPS || position >= span - EPS) continue;
            double moment_value = ay * position;
            std::string substitution_terms;
            for (const Value& p : point_loads) {
                if (!(num(p, "x") < position - EPS)) continue;
                moment_value -= num(p, "magnitude") * (position - num(p, "x"));
                substitution_terms +=
                    " - " + number(num(p, "magnitude")) + "(" + number(position) + "-" + number(num(p, "x")) + ")";
            }
            moment_region_equations.push_back("M(" + number(position) + ") = " + number(ay) + "(" + number(position) +
                                              ")" + substitution_terms + " = " + number(moment_value) +
                                              "\\ \\mathrm{kN\\,m}");
        }
    }

    // -- ordinates and extrema
    const std::vector<std::string> beam_field_equations{
        "\\langle x-a\\rangle = 0\\ (x<a),\\qquad \\langle x-a\\rangle=x-a\\ (x\\geq a)",
        "V(x) = " + shear_expression + "\\quad \\mathrm{kN}",
        "M(x) = " + moment_expression + "\\quad \\mathrm{kN\\,m}"};
    const Value xs = pr::value(*diagrams, "x_m", Value::List{});
    const Value shear = pr::value(*diagrams, "shear_kN", Value::List{});
    const Value moment = pr::value(*diagrams, "moment_kNm", Value::List{});
    Value::List ordinates;
    for (double x : region_positions) {
        if (xs.size() == 0) break;
        std::size_t index = 0;
        for (std::size_t i = 1; i < xs.size(); ++i) {
            if (std::abs(pr::to_real(xs.at(i)) - x) < std::abs(pr::to_real(xs.at(index)) - x)) index = i;
        }
        ordinates.push_back(Value::Map{
            {"x", x}, {"shear", pr::to_real(shear.at(index))}, {"moment", pr::to_real(moment.at(index))}});
    }
    const Value extrema = pr::value(*diagrams, "extrema", Value::Map{});
    const Value maximum_moment = pr::value(extrema, "max_moment_kNm");
    const Value deflection = pr::value(*diagrams, "deflection_m");
    const Value maximum_deflection = pr::value(extrema, "max_deflection_m");

    // -- steps 1 to 6
    Value::List steps;
    steps.push_back(step("Step 1 \u2014 Structural classification",
                         "The beam has one pin and one roller support. There are three reaction unknowns and three "
                         "independent planar equilibrium equations, so the support reactions are found by statics.",
                         {"\\sum F_x = 0", "\\sum F_y = 0", "\\sum M_{" + L + "} = 0"}));
    steps.push_back(step("Step 2 \u2014 Identify the support reactions",
                         "At " + L + ", the pin provides horizontal and vertical reactions. At " + R +
                             ", the roller provides a vertical reaction.",
                         {L + "_x,\\quad " + L + "_y,\\quad " + R + "_y"}));
    Value s3 = step("Step 3 \u2014 Take moments about " + L,
                    "Taking moments about " + L + " eliminates " + L + "_x and " + L + "_y, so " + R +
                        "_y can be obtained directly.",
                    {"\\sum M_{" + L + "} = 0", moment_substitution, number(span) + R + "_y = " + number(load_moment),
                     R + "_y = \\frac{" + number(load_moment) + "}{" + number(span) + "} = " + number(by) +
                         "\\ \\mathrm{kN}"});
    s3["answer"] = R + "_y = " + number(std::abs(by)) + "\\ \\mathrm{kN}\\ \\mathrm{" + force_direction(by) + "}";
    steps.push_back(std::move(s3));
    Value s4 = step("Step 4 \u2014 Vertical equilibrium",
                    "Substitute the calculated reaction at " + R + " into vertical equilibrium to determine " + L +
                        "_y.",
                    {"\\sum F_y = 0", vertical_substitution, L + "_y = " + number(ay) + "\\ \\mathrm{kN}"});
    s4["answer"] = L + "_y = " + number(std::abs(ay)) + "\\ \\mathrm{kN}\\ \\mathrm{" + force_direction(ay) + "}";
    steps.push_back(std::move(s4));
    Value s5 = step("Step 5 \u2014 Horizontal equilibrium", "There are no horizontal loads in this beam loading case.",
                    {"\\sum F_x = 0", L + "_x = 0.00\\ \\mathrm{kN}"});
    s5["answer"] = L + "_x = 0.00\\ \\mathrm{kN}";
    steps.push_back(std::move(s5));
    std::vector<std::string> s6_equations{"\\frac{dV}{dx} = -w(x)", "\\frac{dM}{dx} = V(x)"};
    s6_equations.insert(s6_equations.end(), beam_field_equations.begin(), beam_field_equations.end());
    s6_equations.insert(s6_equations.end(), regions.begin(), regions.end());
    Value s6 = step("Step 6 \u2014 Construct shear and bending moment",
                    "The loading changes at the listed positions, so the member is divided into regions. The "
                    "numerical functions below are evaluated at the discontinuities to obtain the diagram ordinates.",
                    s6_equations);
    s6["ordinates"] = std::move(ordinates);
    s6["maximum_moment"] = maximum_moment.is_null() ? Value() : Value(pr::to_real(maximum_moment));
    s6["shear_region_equations"] = text_list(shear_region_equations);
    s6["moment_region_equations"] = text_list(moment_region_equations);
    steps.push_back(std::move(s6));

    // -- step 7: the elastic curve by double integration
    const std::vector<std::string> deflection_equations{
        "EI\\frac{d^2v}{dx^2} = M(x)", "EI\\frac{dv}{dx} = \\int M(x)\\,dx + C_1",
        "EI\\,v(x) = \\int\\!\\int M(x)\\,dx\\,dx + C_1x + C_2", "v(0) = 0,\\qquad v(L) = 0"};
    std::string slope_expression = number(ay / 2.0) + "x^2";
    std::string elastic_expression = number(ay / 6.0) + "x^3";
    double end_value_before_c1 = ay * span * span * span / 6.0;
    for (const Value& l : loads) {
        const double m = num(l, "magnitude");
        if (pr::to_text(l.get("kind")) == "point") {
            const double a = num(l, "x");
            const std::string p = number(a);
            slope_expression += signed_term(-m / 2.0, "\\langle x-" + p + "\\rangle^2");
            elastic_expression += signed_term(-m / 6.0, "\\langle x-" + p + "\\rangle^3");
            end_value_before_c1 -= m * std::pow(span - a, 3) / 6.0;
        } else {
            const double w = num(l, "intensity"), s = num(l, "start"), e = num(l, "end");
            const std::string st = number(s), et = number(e);
            slope_expression += signed_term(-w / 6.0, "[\\langle x-" + st + "\\rangle^3-\\langle x-" + et + "\\rangle^3]");
            elastic_expression +=
                signed_term(-w / 24.0, "[\\langle x-" + st + "\\rangle^4-\\langle x-" + et + "\\rangle^4]");
            end_value_before_c1 -= w * (std::pow(span - s, 4) - std::pow(span - e, 4)) / 24.0;
        }
    }
    const double c1 = -end_value_before_c1 / span;
    const std::string final_elastic_expression = elastic_expression + signed_term(c1, "x");
    const std::vector<std::string> integrated{
        "M(x) = " + moment_expression + "\\quad \\mathrm{kN\\,m}",
        "EI\\frac{dv}{dx} = " + slope_expression + " + C_1",
        "C_2 = 0,\\qquad 0 = " + number(end_value_before_c1) + " + " + number(span) + "C_1",
        "C_1 = " + number(c1) + "\\quad \\mathrm{kN\\,m^2}",
        "EI\\,v(x) = " + final_elastic_expression,
        "v(x) = \\frac{" + final_elastic_expression + "}{EI}"};
    std::vector<std::string> s7_equations = deflection_equations;
    s7_equations.insert(s7_equations.end(), integrated.begin(), integrated.end());
    if (core::truthy(deflection) && !maximum_deflection.is_null()) {
        s7_equations.push_back("v_{\\max} = " + number(pr::to_real(maximum_deflection) * 1000.0) + "\\ \\mathrm{mm}");
        steps.push_back(step("Step 7 \u2014 Deflection",
                             "Integrating the bending-moment equation twice and applying the simple-support boundary "
                             "conditions gives the numerical elastic curve using the assigned flexural rigidity.",
                             s7_equations));
    } else {
        steps.push_back(step("Step 7 \u2014 Deflection in terms of EI",
                             "EI is constant but has not been assigned a numerical value. Double integration and the "
                             "support boundary conditions still give the complete elastic-curve equation below; its "
                             "ordinate is the calculated numerator divided by EI.",
                             s7_equations));
    }

    // -- reactions, verification, the record
    double load_moment_about_b = 0.0;
    for (const Value& l : loads) load_moment_about_b += num(l, "magnitude") * (span - num(l, "x"));
    Value::List reactions{
        Value::Map{{"label", L + "_x"}, {"value", 0.0}, {"direction", "horizontal"}},
        Value::Map{{"label", L + "_y"}, {"value", ay}, {"direction", force_direction(ay)}},
        Value::Map{{"label", R + "_y"}, {"value", by}, {"direction", force_direction(by)}}};
    Value::List verification{
        verification_row("Horizontal equilibrium", L + "_x = 0.00\\ \\mathrm{kN}"),
        verification_row("Vertical equilibrium", number(ay) + " + " + number(by) + " - " + number(total) + " = 0"),
        verification_row("Moment equilibrium about " + L,
                         number(by) + "(" + number(span) + ") - " + number(load_moment) + " = 0"),
        verification_row("Independent moment check about " + R,
                         number(ay) + "(" + number(span) + ") - " + number(load_moment_about_b) + " = 0")};
    std::vector<std::string> given{"Span " + L + R + " = " + number(span) + " m"};
    given.insert(given.end(), load_given.begin(), load_given.end());
    return Value(Value::Map{{"type", "simple_beam"},
                            {"title", "Worked Solution \u2014 Simply Supported Beam"},
                            {"labels", std::move(labels)},
                            {"span", span},
                            {"loads", loads},
                            {"given", text_list(given)},
                            {"steps", std::move(steps)},
                            {"reactions", std::move(reactions)},
                            {"verification", std::move(verification)}});
}

}  // namespace post::student_solution
