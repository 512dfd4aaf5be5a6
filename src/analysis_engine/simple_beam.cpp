#include "analysis_engine/simple_beam.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "analysis_engine/records.hpp"
#include "core/plain_record.hpp"

namespace analysis_engine {

namespace pr = core::plain_record;
using core::Value;

double bracket(double x, double start, int power) {
    double d = x - start;
    if (0.0 >= d) d = 0.0;
    return std::pow(d, power);
}

double SimpleSpan::total_load() const {
    double p = 0.0;
    for (const auto& [a, P] : points) p += P;
    double u = 0.0;
    for (const Udl& l : udls) u += (l.end - l.start) * l.w;
    return p + u;
}

double SimpleSpan::right_reaction() const {
    double p = 0.0;
    for (const auto& [a, P] : points) p += a * P;
    double u = 0.0;
    for (const Udl& l : udls) u += ((l.start + l.end) * 0.5) * (l.end - l.start) * l.w;
    return (p + u) / L;
}

double SimpleSpan::slope_without_c1(double x) const {
    double value = left_reaction() * x * x / 2.0;
    for (const auto& [a, P] : points) value -= P * bracket(x, a, 2) / 2.0;
    for (const Udl& l : udls) value -= l.w * (bracket(x, l.start, 3) - bracket(x, l.end, 3)) / 6.0;
    return value;
}

double SimpleSpan::elastic_without_constants(double x) const {
    double value = left_reaction() * x * x * x / 6.0;
    for (const auto& [a, P] : points) value -= P * bracket(x, a, 3) / 6.0;
    for (const Udl& l : udls) value -= l.w * (bracket(x, l.start, 4) - bracket(x, l.end, 4)) / 24.0;
    return value;
}

double value_at(const std::vector<double>& xs, const std::vector<double>& values, double x) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < xs.size(); ++i) {
        if (std::abs(xs[i] - x) < std::abs(xs[best] - x)) best = i;
    }
    return values[best];
}

namespace {

bool is_pin(const std::string& kind) { return kind == "hinge" || kind == "pin"; }

// Index of the first entry of largest magnitude.
std::size_t largest(const std::vector<double>& v) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < v.size(); ++i) {
        if (std::abs(v[i]) > std::abs(v[best])) best = i;
    }
    return best;
}

std::optional<std::int64_t> id_or_none(const Value& v) {
    if (v.is_null()) return std::nullopt;
    return pr::to_int(v);
}

}  // namespace

std::optional<SimpleSpan> simple_span(const Value& model) {
    const Value::List& members = pr::list_or_empty(model, "members");
    const Value::List& supports = pr::list_or_empty(model, "supports");
    if (members.size() != 1 || supports.size() != 2) return std::nullopt;
    const Nodes nodes = read_nodes(model.get("nodes"));
    const Value& row = members[0];
    if (row.size() != 3) throw core::ValueError("member entry must be (id, i, j)");
    const std::int64_t member = pr::to_int(row.at(0));
    const std::int64_t left = pr::to_int(row.at(1));
    const std::int64_t right = pr::to_int(row.at(2));
    if (!nodes.contains(left) || !nodes.contains(right)) return std::nullopt;
    const auto [x0, y0] = nodes.at(left);
    const auto [x1, y1] = nodes.at(right);
    if (std::abs(y1 - y0) > EPS || x1 <= x0 + EPS) return std::nullopt;
    std::string left_kind, right_kind;
    std::set<std::int64_t> support_nodes;
    for (const Value& s : supports) {
        const std::int64_t node = pr::to_int(s.at(0));
        support_nodes.insert(node);
        const std::string kind = lower(pr::to_text(s.at(1)));
        if (node == left) left_kind = kind;
        if (node == right) right_kind = kind;
    }
    if (support_nodes != std::set<std::int64_t>{left, right}) return std::nullopt;
    if (!((is_pin(left_kind) && right_kind == "roller") || (left_kind == "roller" && is_pin(right_kind)))) {
        return std::nullopt;
    }
    SimpleSpan span;
    span.L = x1 - x0;
    const double L = span.L;
    for (const Value& load : pr::list_or_empty(model, "loads")) {
        const Value* axis_value = pr::field(load, "axis_dir");
        const std::string axis = axis_value ? lower(pr::to_text(*axis_value)) : "down";
        const Value* angle = pr::field(load, "angle_global_deg");
        const std::string typ = lower(pr::to_text(pr::value(load, "type", "")));
        const std::string scope = lower(pr::to_text(pr::value(load, "scope", "")));
        if ((angle && !angle->is_null()) || (axis != "down" && axis != "up") || typ == "moment") return std::nullopt;
        const double sign = axis == "down" ? 1.0 : -1.0;
        const auto member_id = id_or_none(pr::value(load, "member_id"));
        const auto node_id = id_or_none(pr::value(load, "node_id"));
        const auto real_or = [&](const char* key, double fallback) {
            const Value v = pr::value(load, key);
            return v.is_null() ? fallback : pr::to_real(v);
        };
        if (typ == "point" && scope == "member" && member_id == member) {
            const double d = real_or("x", L / 2.0);
            if (d < -EPS || d > L + EPS) return std::nullopt;
            span.points.emplace_back(std::max(0.0, std::min(L, d)), sign * real_or("P_kN", 0.0));
        } else if (typ == "point" && scope == "node" && (node_id == left || node_id == right)) {
            span.points.emplace_back(node_id == left ? 0.0 : L, sign * real_or("P_kN", 0.0));
        } else if (typ == "udl" && scope == "member" && member_id == member) {
            const double a = std::max(0.0, real_or("start", 0.0));
            const double b = std::min(L, real_or("end", L));
            if (b < a - EPS) return std::nullopt;
            span.udls.push_back({a, b, sign * real_or("w_kNpm", 0.0)});
        } else {
            return std::nullopt;
        }
    }
    return span;
}

std::optional<Value> simple_beam_diagrams(const Value& model, std::optional<double> EI_kNm2, int samples) {
    const auto span_opt = simple_span(model);
    if (!span_opt) return std::nullopt;
    const SimpleSpan& span = *span_opt;
    const double L = span.L;
    const double total = span.total_load();
    const double RB = span.right_reaction();
    const double RA = total - RB;
    const int count = std::max(21, samples);
    std::vector<double> xs(count), V, M, numer;
    for (int i = 0; i < count; ++i) xs[i] = L * i / (count - 1);
    for (double x : xs) {
        double v = RA;
        double m = RA * x;
        for (const auto& [a, p] : span.points) {
            if (x >= a) {
                v -= p;
                m -= p * (x - a);
            }
        }
        for (const SimpleSpan::Udl& u : span.udls) {
            const double l = std::max(0.0, std::min(x, u.end) - u.start);
            if (l != 0.0) {
                v -= u.w * l;
                m -= u.w * l * (x - u.start - l / 2.0);
            }
        }
        V.push_back(v);
        M.push_back(m);
    }
    const double C1 = -span.elastic_without_constants(L) / L;
    for (double x : xs) numer.push_back(span.elastic_without_constants(x) + C1 * x);
    for (const std::vector<double>* v : {&V, &M, &numer}) {
        for (double x : *v) {
            if (!std::isfinite(x)) return std::nullopt;
        }
    }
    const bool with_deflection = EI_kNm2 && *EI_kNm2 > EPS;
    std::vector<double> deflections;
    if (with_deflection) {
        for (double n : numer) deflections.push_back(n / *EI_kNm2);
    }
    std::vector<double> candidates{0.0, L / 2.0, L, xs[largest(V)], xs[largest(M)]};
    if (with_deflection) candidates.push_back(xs[largest(deflections)]);
    const std::set<double> critical(candidates.begin(), candidates.end());
    Value::List table;
    for (double x : critical) {
        table.push_back(Value::Map{
            {"x_m", x},
            {"shear_kN", value_at(xs, V, x)},
            {"moment_kNm", value_at(xs, M, x)},
            {"deflection_m", with_deflection ? Value(value_at(xs, deflections, x)) : Value()},
            {"elastic_curve_numerator_kNm3", value_at(xs, numer, x)}});
    }
    const auto list = [](const std::vector<double>& v) { return Value::List(v.begin(), v.end()); };
    const Value::List& row = pr::list_or_empty(model, "members").at(0).as_list();
    return Value(Value::Map{
        {"span_m", L},
        {"x_m", list(xs)},
        {"shear_kN", list(V)},
        {"moment_kNm", list(M)},
        {"deflection_m", with_deflection ? Value(list(deflections)) : Value()},
        {"elastic_curve_numerator_kNm3", list(numer)},
        {"integration_C1_kNm2", C1},
        {"integration_C2_kNm3", 0.0},
        {"reactions", Value::List{Value::Map{{"node", row.at(1)}, {"vertical_kN", RA}},
                                  Value::Map{{"node", row.at(2)}, {"vertical_kN", RB}}}},
        {"table", std::move(table)},
        {"extrema", Value::Map{{"max_shear_kN", V[largest(V)]},
                               {"max_moment_kNm", M[largest(M)]},
                               {"max_deflection_m", with_deflection ? Value(deflections[largest(deflections)]) : Value()},
                               {"max_elastic_curve_numerator_kNm3", numer[largest(numer)]}}},
        {"verification", Value::Map{{"vertical_equilibrium_kN", RA + RB - total}, {"right_end_moment_kNm", M.back()}}}});
}

}  // namespace analysis_engine
