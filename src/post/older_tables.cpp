#include "post/older_tables.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "core/plain_record.hpp"
#include "core/text.hpp"

namespace post::older_tables {

namespace {

using core::Value;
namespace pr = core::plain_record;

const char* const kDash = "\xE2\x80\x94";  // —

// Missing, null, zero, or an empty text, list or record.
bool unset(const Value* v) { return v == nullptr || !core::truthy(*v); }

// The field's text, or `fallback` when it is unset.
std::string text_or(const Value& record, const std::string& key, const std::string& fallback) {
    const Value* v = pr::field(record, key);
    return unset(v) ? fallback : pr::to_text(*v);
}

// A field that is present and not null.
const Value* present(const Value& record, const std::string& key) {
    const Value* v = pr::field(record, key);
    return (v == nullptr || v->is_null()) ? nullptr : v;
}

// A field that is present, not null and not an empty text.
const Value* given(const Value& record, const std::string& key) {
    const Value* v = present(record, key);
    return (v != nullptr && v->is_text() && v->as_text().empty()) ? nullptr : v;
}

using core::text::lower;

std::string trim(const std::string& s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    std::size_t a = 0;
    std::size_t b = s.size();
    while (a < b && blank(s[a])) ++a;
    while (b > a && blank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

Value opt(const std::optional<double>& v) { return v ? Value(*v) : Value(); }

// Element k of the list under `key` as a number, none beyond its end.
std::optional<double> sample(const Value& record, const std::string& key, std::size_t k) {
    const Value* list = pr::field(record, key);
    if (list == nullptr || !list->is_list() || list->size() <= k) return std::nullopt;
    return number(list->at(k));
}

std::optional<double> scaled(std::optional<double> v, double divisor) {
    if (v) *v /= divisor;
    return v;
}

// (magnitude text, unit) of one applied load.
std::pair<std::string, std::string> load_magnitude(const Value& load) {
    const std::string type = lower(text_or(load, "type", ""));
    const auto field_number = [&](const std::string& key) {
        const Value* v = pr::field(load, key);
        return v == nullptr ? std::nullopt : number(*v);
    };
    if (type == "moment") {
        const auto m = field_number("M_kNm");
        return m ? std::pair{number_text(*m), std::string("kN*m")} : std::pair{std::string(kDash), std::string()};
    }
    if (type == "point") {
        const auto p = field_number("P_kN");
        return p ? std::pair{number_text(*p), std::string("kN")} : std::pair{std::string(kDash), std::string()};
    }
    if (type == "trapezoid") {
        const auto w1 = field_number("w1_kNpm");
        const auto w2 = field_number("w2_kNpm");
        if (w1 || w2) {
            return {(w1 ? number_text(*w1) : kDash) + std::string(" to ") + (w2 ? number_text(*w2) : kDash), "kN/m"};
        }
    }
    auto w = field_number("w_kNpm");
    if (!w) w = field_number("wmax_kNpm");
    return w ? std::pair{number_text(*w), std::string("kN/m")} : std::pair{std::string(kDash), std::string()};
}

struct Candidate {
    double value;
    std::string location;
    std::optional<double> x_m;
};

constexpr std::array<std::pair<const char*, const char*>, 6> kQuantities{{
    {"Reaction force", "kN"},
    {"Reaction moment", "kN*m"},
    {"Shear", "kN"},
    {"Moment", "kN*m"},
    {"Axial", "kN"},
    {"Deflection", "m"},
}};
enum Quantity { ReactionForce, ReactionMoment, Shear, Moment, Axial, Deflection };

bool has_value(const Value& row, const std::string& key) { return present(row, key) != nullptr; }

Value with_location(const Value& row, const char* location) {
    Value copy = row;
    copy["location"] = location;
    return copy;
}

}  // namespace

std::optional<double> number(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Int:
        case Value::Kind::Real:
            return v.as_number();
        case Value::Kind::Bool:
            return v.as_bool() ? 1.0 : 0.0;
        case Value::Kind::Text:
            return core::num::parse_real(v.as_text());
        default:
            return std::nullopt;
    }
}

std::string number_text(double v) {
    // The shared general form writes no sign on a zero; these tables do.
    if (v == 0.0 && std::signbit(v)) return "-0";
    return core::num::general(v, 6);
}

std::string formatted(const Value& v) {
    if (v.is_null()) return kDash;
    if (v.is_number() || v.is_bool()) return number_text(*number(v));
    if (v.is_text()) {
        const auto n = core::num::parse_real(v.as_text());
        if (!n) throw core::ValueError("could not convert string to float: " + core::repr_text(v.as_text()));
        return number_text(*n);
    }
    throw core::ValueError(std::string("cannot show a ") + v.type_name() + " as a number");
}

Value::List start_mid_max_end_rows(const Value::List& response_rows, const std::string& value_key) {
    // 1. Groups by member, in order of first appearance.
    std::vector<std::pair<Value, std::vector<const Value*>>> groups;
    for (const Value& row : response_rows) {
        if (!has_value(row, value_key)) continue;
        const Value& member = row.get("member");
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == member; });
        if (it == groups.end()) {
            groups.emplace_back(member, std::vector<const Value*>{});
            it = groups.end() - 1;
        }
        it->second.push_back(&row);
    }

    Value::List out;
    for (auto& [member, rows] : groups) {
        const auto x_of = [](const Value* r) { return r->get("x_m").as_number(); };
        const auto v_of = [&](const Value* r) { return r->get(value_key).as_number(); };
        std::vector<const Value*> ordered = rows;
        std::stable_sort(ordered.begin(), ordered.end(),
                         [&](const Value* a, const Value* b) { return x_of(a) < x_of(b); });

        const Value* maximum = ordered.front();
        for (const Value* r : ordered) {
            if (std::fabs(v_of(r)) > std::fabs(v_of(maximum))) maximum = r;
        }

        const double mid = (x_of(ordered.front()) + x_of(ordered.back())) / 2.0;
        Value midspan;
        const auto exact = std::find_if(ordered.begin(), ordered.end(),
                                        [&](const Value* r) { return std::fabs(x_of(r) - mid) <= 1e-9; });
        if (exact != ordered.end()) {
            midspan = **exact;
        } else {
            const Value* left = nullptr;
            const Value* right = nullptr;
            for (const Value* r : ordered) {
                const double x = x_of(r);
                if (x < mid && (left == nullptr || x > x_of(left))) left = r;
                if (x > mid && (right == nullptr || x < x_of(right))) right = r;
            }
            if (left == nullptr) left = ordered.front();
            if (right == nullptr) right = ordered.back();
            const double span = x_of(right) - x_of(left);
            const double ratio = std::fabs(span) <= 1e-12 ? 0.0 : (mid - x_of(left)) / span;
            midspan = *left;
            midspan["x_m"] = mid;
            midspan[value_key] = v_of(left) + ratio * (v_of(right) - v_of(left));
        }
        out.push_back(with_location(*ordered.front(), "Start"));
        out.push_back(with_location(midspan, "Midspan"));
        out.push_back(with_location(*maximum, "Maximum"));
        out.push_back(with_location(*ordered.back(), "End"));
    }
    return out;
}

std::optional<double> interpolate_plot_ordinate(const Value::List& xs, const Value::List& values, double x_value) {
    const std::size_t count = std::min(xs.size(), values.size());
    if (count == 0) return std::nullopt;
    const auto convert = [](const Value& v) {
        const auto n = number(v);
        if (!n || v.is_null() || v.is_bool()) {
            throw core::ValueError("not a number in a sampled diagram: " + v.repr());
        }
        return *n;
    };
    std::vector<std::pair<double, double>> pairs;
    pairs.reserve(count);
    for (std::size_t i = 0; i < count; ++i) pairs.emplace_back(convert(xs[i]), convert(values[i]));
    if (x_value <= pairs.front().first) return pairs.front().second;
    if (x_value >= pairs.back().first) return pairs.back().second;
    for (std::size_t i = 1; i < count; ++i) {
        const auto [x0, y0] = pairs[i - 1];
        const auto [x1, y1] = pairs[i];
        if (x_value <= x1) {
            if (std::fabs(x1 - x0) < 1e-12) return y1;
            return y0 + (x_value - x0) / (x1 - x0) * (y1 - y0);
        }
    }
    return pairs.back().second;
}

Value build_results_table_data(const Value& result_in, const Value::List& available_combinations) {
    const Value empty_record = Value::Map{};
    const Value& result = result_in.is_null() ? empty_record : result_in;
    if (!result.is_map())
        throw core::TypeError(std::string("a result record must be a dict, not ") + result.type_name());

    // 1. Case labels.
    const std::string load_case = text_or(result, "load_case_name", "Current basic load case");
    const std::string load_case_type = text_or(result, "load_case_type", "Basic loads");
    const bool is_combination = load_case_type == "Load combination";
    const std::string combination =
        text_or(result, "load_combination_formula", is_combination ? kDash : "Nominal applied loads");
    std::string governing = "None";
    if (is_combination) governing = combination == kDash ? load_case : load_case + ": " + combination;

    // 2. Applied loads.
    Value::List applied;
    const Value* scene = pr::field(result, "scene_model");
    if (!unset(scene)) {
        const Value* loads = pr::field(*scene, "loads");
        if (!unset(loads)) {
            std::size_t position = 0;
            for (const Value& load : loads->as_list()) {
                ++position;
                std::string type_label = text_or(load, "type", "load");
                std::replace(type_label.begin(), type_label.end(), '_', ' ');
                type_label = core::text::title_case(type_label);
                std::string target = "Model";
                if (const Value* m = given(load, "member_id")) {
                    target = "M" + pr::to_text(*m);
                } else if (const Value* n = given(load, "node_id")) {
                    target = "N" + pr::to_text(*n);
                }
                auto [magnitude, unit] = load_magnitude(load);
                const Value* id = given(load, "id");
                const std::string id_text =
                    "L" + (id == nullptr ? core::num::integer(static_cast<std::int64_t>(position)) : pr::to_text(*id));
                applied.push_back(Value::Map{{"case", load_case},
                                             {"id", id_text},
                                             {"type", type_label},
                                             {"combination", combination},
                                             {"category", text_or(load, "category", "Dead")},
                                             {"target", target},
                                             {"direction", text_or(load, "axis_dir", kDash)},
                                             {"magnitude", magnitude},
                                             {"unit", unit}});
            }
        }
    }

    // 3. Unit scale.
    const bool newtons = text_or(result, "analysis_method", "").rfind("direct_stiffness", 0) == 0;
    const double force_divisor = newtons ? 1000.0 : 1.0;

    std::array<std::vector<Candidate>, 6> candidates;

    // 4. Reactions.
    Value::List reactions;
    const Value* reaction_list = pr::field(result, "reactions");
    if (!unset(reaction_list)) {
        for (const Value& rec : reaction_list->as_list()) {
            if (!rec.is_map()) throw core::TypeError(std::string("a reaction must be a dict, not ") + rec.type_name());
            const Value* c = present(rec, "component");
            const std::string component = c == nullptr ? "R" : pr::to_text(*c);
            const std::string lc = lower(component);
            const bool moment = lc == "rz" || lc == "m" || lc == "mz" || lc == "moment";
            const Value* raw = pr::field(rec, "value");
            std::optional<double> value = raw == nullptr ? std::nullopt : number(*raw);
            if (!value) continue;
            *value /= force_divisor;
            const Value* node = given(rec, "node");
            const std::string node_text = "N" + (node == nullptr ? std::string(kDash) : pr::to_text(*node));
            reactions.push_back(Value::Map{{"case", load_case},
                                           {"node", node_text},
                                           {"component", component},
                                           {"combination", combination},
                                           {"governing_combination", governing},
                                           {"value", *value},
                                           {"unit", moment ? "kN*m" : "kN"}});
            candidates[moment ? ReactionMoment : ReactionForce].push_back({*value, node_text + " " + component, {}});
        }
    }

    // 5. Diagram sets.
    struct Set {
        std::string label;
        const Value* record;
        bool newton_units;
    };
    std::vector<Set> sets;
    const Value* member_diagrams = pr::field(result, "member_diagrams");
    const Value* beam_diagrams = pr::field(result, "beam_diagrams");
    if (member_diagrams != nullptr && member_diagrams->is_map() && member_diagrams->size() > 0) {
        std::vector<std::pair<std::int64_t, const Value*>> members;
        for (const auto& [key, record] : member_diagrams->as_map()) {
            members.emplace_back(pr::to_int(Value(key)), &record);
        }
        std::stable_sort(members.begin(), members.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [id, record] : members) sets.push_back({"M" + core::num::integer(id), record, true});
    } else if (beam_diagrams != nullptr && beam_diagrams->is_map() && beam_diagrams->size() > 0) {
        sets.push_back({"M1", beam_diagrams, false});
    }

    // 6. Response rows.
    Value::List rows;
    const auto response_row = [&](const std::string& member, double x, std::optional<double> shear,
                                  std::optional<double> moment, std::optional<double> axial,
                                  std::optional<double> deflection) {
        return Value(Value::Map{{"case", load_case},
                                {"member", member},
                                {"x_m", x},
                                {"shear_kN", opt(shear)},
                                {"combination", combination},
                                {"governing_combination", governing},
                                {"moment_kNm", opt(moment)},
                                {"axial_kN", opt(axial)},
                                {"deflection_m", opt(deflection)}});
    };
    for (const Set& set : sets) {
        const Value* xs = pr::field(*set.record, "x_m");
        if (xs == nullptr || !xs->is_list()) continue;
        const double d = set.newton_units ? 1000.0 : 1.0;
        for (std::size_t k = 0; k < xs->size(); ++k) {
            const auto x = number(xs->at(k));
            if (!x) continue;
            const auto shear = scaled(sample(*set.record, set.newton_units ? "shear_N" : "shear_kN", k), d);
            const auto moment = scaled(sample(*set.record, set.newton_units ? "moment_Nm" : "moment_kNm", k), d);
            const auto axial = scaled(sample(*set.record, set.newton_units ? "axial_N" : "axial_kN", k), d);
            const auto deflection = sample(*set.record, "deflection_m", k);
            rows.push_back(response_row(set.label, *x, shear, moment, axial, deflection));
            if (shear) candidates[Shear].push_back({*shear, set.label, *x});
            if (moment) candidates[Moment].push_back({*moment, set.label, *x});
            if (axial) candidates[Axial].push_back({*axial, set.label, *x});
            if (deflection) candidates[Deflection].push_back({*deflection, set.label, *x});
        }
    }

    // 7. Axial forces without diagrams.
    const bool any_axial =
        std::any_of(rows.begin(), rows.end(), [](const Value& r) { return has_value(r, "axial_kN"); });
    if (!any_axial) {
        struct AxialRecord {
            const Value* member;
            const Value* value;
            bool from_results;
        };
        std::vector<AxialRecord> records;
        const Value* forces = pr::field(result, "member_forces");
        if (!unset(forces)) {
            for (const Value& rec : forces->as_list()) {
                if (!rec.is_map())
                    throw core::TypeError(std::string("a member force must be a dict, not ") + rec.type_name());
                records.push_back({given(rec, "member"), pr::field(rec, "value"), false});
            }
        }
        const Value* member_results = pr::field(result, "member_results");
        if (!unset(member_results)) {
            for (const Value& rec : member_results->as_list()) {
                if (!rec.is_map())
                    throw core::TypeError(std::string("a member result must be a dict, not ") + rec.type_name());
                const Value* axial = present(rec, "axial");
                if (axial != nullptr) records.push_back({given(rec, "id"), axial, true});
            }
        }
        for (const AxialRecord& r : records) {
            std::optional<double> value = r.value == nullptr ? std::nullopt : number(*r.value);
            if (!value) continue;
            if (r.from_results) *value /= force_divisor;
            const std::string label = "M" + (r.member == nullptr ? std::string(kDash) : pr::to_text(*r.member));
            rows.push_back(response_row(label, 0.0, std::nullopt, std::nullopt, *value, std::nullopt));
            candidates[Axial].push_back({*value, label, 0.0});
        }
    }

    // 8. Reduced rows and the per-quantity lists.
    Value::List shear_rows = start_mid_max_end_rows(rows, "shear_kN");
    Value::List moment_rows = start_mid_max_end_rows(rows, "moment_kNm");
    Value::List axial_rows;
    Value::List deflection_rows;
    for (const Value& r : rows) {
        if (has_value(r, "axial_kN")) axial_rows.push_back(r);
        if (has_value(r, "deflection_m")) deflection_rows.push_back(r);
    }

    // 9. Extremes.
    Value::List extremes;
    for (std::size_t q = 0; q < kQuantities.size(); ++q) {
        const auto& list = candidates[q];
        if (list.empty()) continue;
        const Candidate* hi = &list.front();
        const Candidate* lo = &list.front();
        for (const Candidate& c : list) {
            if (c.value > hi->value) hi = &c;
            if (c.value < lo->value) lo = &c;
        }
        extremes.push_back(Value::Map{{"case", load_case},
                                      {"governing_combination", governing},
                                      {"quantity", kQuantities[q].first},
                                      {"unit", kQuantities[q].second},
                                      {"maximum", hi->value},
                                      {"maximum_location", hi->location},
                                      {"maximum_x_m", opt(hi->x_m)},
                                      {"minimum", lo->value},
                                      {"minimum_location", lo->location},
                                      {"minimum_x_m", opt(lo->x_m)}});
    }

    // 10. Available cases.
    Value::List available;
    available.push_back(Value::Map{{"load_case", load_case}, {"combination", combination}, {"status", "Analyzed"}});
    std::vector<std::string> names{load_case};
    for (const Value& entry : available_combinations) {
        if (!entry.is_map()) continue;
        const std::string name = trim(text_or(entry, "name", ""));
        if (name.empty() || std::find(names.begin(), names.end(), name) != names.end()) continue;
        names.push_back(name);
        available.push_back(Value::Map{
            {"load_case", name}, {"combination", text_or(entry, "formula", kDash)}, {"status", "Not analyzed"}});
    }

    // 11. The record.
    return Value::Map{{"load_case", load_case},
                      {"load_case_type", load_case_type},
                      {"governing_combination", governing},
                      {"available_cases", std::move(available)},
                      {"applied_loads", std::move(applied)},
                      {"reactions", std::move(reactions)},
                      {"shear", std::move(shear_rows)},
                      {"moments", std::move(moment_rows)},
                      {"axial", std::move(axial_rows)},
                      {"deflections", std::move(deflection_rows)},
                      {"extremes", std::move(extremes)}};
}

}  // namespace post::older_tables
