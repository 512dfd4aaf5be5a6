#include "logic/load_combinations.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <variant>
#include <tuple>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/numtext.hpp"
#include "core/text.hpp"
#include "logic/load_categories.hpp"
#include "logic/session.hpp"

namespace logic::load_combinations {

using core::Value;

namespace {

constexpr const char* COMBINATION_NAME = "_combination_name";
constexpr const char* COMBINATION_FACTOR = "_combination_factor";
constexpr const char* SOURCE_LOAD_ID = "_source_load_id";
constexpr const char* COMBINED_SOURCE_LABELS = "_combined_source_labels";
constexpr const char* COMBINED_SOURCE_LABEL = "_combined_source_label";

// A stored category: missing or empty reads as "Dead".
std::string category_of(const Load& load) {
    if (!load.category || load.category->empty()) return "Dead";
    return *load.category;
}

bool is_applied(const Load& load) { return load.definition_id || load.member_id || load.node_id; }

using core::text::join;

[[noreturn]] void wrong_mark(const char* key, const Value& v) {
    throw core::TypeError(std::string("'") + key + "' cannot be " + v.type_name());
}

std::string two_digits(std::size_t n) {
    std::string s = core::num::integer(static_cast<std::int64_t>(n));
    return s.size() < 2 ? "0" + s : s;
}

std::string load_id_text(const Load& load) { return core::num::integer(load.id); }

}  // namespace

// --- copies of loads ------------------------------------------------------------

Value CombinationLoad::to_record() const {
    Value record = load_to_record(load);
    Value::Map& r = record.as_map();
    if (combination_name) r.insert_or_assign(COMBINATION_NAME, Value(*combination_name));
    if (combination_factor) r.insert_or_assign(COMBINATION_FACTOR, Value(*combination_factor));
    if (source_load_id) r.insert_or_assign(SOURCE_LOAD_ID, Value(*source_load_id));
    if (combined_source_labels) {
        Value::List labels;
        for (const auto& l : *combined_source_labels) labels.emplace_back(l);
        r.insert_or_assign(COMBINED_SOURCE_LABELS, Value(std::move(labels)));
    }
    if (combined_source_label) r.insert_or_assign(COMBINED_SOURCE_LABEL, Value(*combined_source_label));
    return record;
}

namespace {

// The id of a factored copy, or the refusal's account of it: "(1.5); ids run
// from -2147483647 to 2147483647.".
std::variant<std::int64_t, std::string> read_copy_id(const Value& record) {
    const Value* id = record.is_map() ? record.find("id") : nullptr;
    if (id == nullptr || id->is_null()) return std::int64_t{0};
    const auto max = static_cast<double>(MAX_MODEL_ID);
    std::string shown;
    if (id->is_int()) {
        if (std::abs(id->as_int()) <= MAX_MODEL_ID) return id->as_int();
        shown = core::num::integer(id->as_int());
    } else if (id->is_real()) {
        const double d = id->as_real();
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) <= max) return static_cast<std::int64_t>(d);
        shown = core::num::general(d, 17);
    } else {
        shown = id->repr();
    }
    return "(" + shown + "); ids run from " + core::num::integer(-MAX_MODEL_ID) + " to " +
           core::num::integer(MAX_MODEL_ID) + ".";
}

}  // namespace

std::int64_t copy_id(const Value& record) {
    auto id = read_copy_id(record);
    if (auto* refusal = std::get_if<std::string>(&id))
        throw core::ValueError("A load combination record has an id out of range " + *refusal);
    return std::get<std::int64_t>(id);
}

std::string copy_id_refusal(const Value& record) {
    auto id = read_copy_id(record);
    if (auto* refusal = std::get_if<std::string>(&id)) return *refusal;
    return {};
}

CombinationLoad CombinationLoad::from_record(const Value& record) {
    if (!record.is_map()) throw core::TypeError(std::string("a load record must be a map, not ") + record.type_name());
    // Copies carry ids ≤ 0, which a stored load may not: read the record
    // under a stand-in id and give it back its own.
    const std::int64_t own_id = copy_id(record);
    Value copy = record;
    copy["id"] = std::int64_t{1};
    CombinationLoad out;
    out.load = *load_from_record(copy);
    out.load.id = own_id;

    if (const Value* v = record.find(COMBINATION_NAME); v && !v->is_null()) {
        if (!v->is_text()) wrong_mark(COMBINATION_NAME, *v);
        out.combination_name = v->as_text();
    }
    if (const Value* v = record.find(COMBINATION_FACTOR); v && !v->is_null()) {
        if (!v->is_number()) wrong_mark(COMBINATION_FACTOR, *v);
        out.combination_factor = v->as_number();
    }
    if (const Value* v = record.find(SOURCE_LOAD_ID); v && !v->is_null()) {
        if (!v->is_int()) wrong_mark(SOURCE_LOAD_ID, *v);
        out.source_load_id = v->as_int();
    }
    if (const Value* v = record.find(COMBINED_SOURCE_LABELS); v && !v->is_null()) {
        if (!v->is_list()) wrong_mark(COMBINED_SOURCE_LABELS, *v);
        std::vector<std::string> labels;
        for (const Value& l : v->as_list()) {
            if (!l.is_text()) wrong_mark(COMBINED_SOURCE_LABELS, l);
            labels.push_back(l.as_text());
        }
        out.combined_source_labels = std::move(labels);
    }
    if (const Value* v = record.find(COMBINED_SOURCE_LABEL); v && !v->is_null()) {
        if (!v->is_text()) wrong_mark(COMBINED_SOURCE_LABEL, *v);
        out.combined_source_label = v->as_text();
    }
    return out;
}

CombinationLoad scale_load_for_combination(const Load& load, double factor, std::string_view combination_name) {
    CombinationLoad out;
    out.load = load;
    for (std::optional<double> Load::*field :
         {&Load::P_kN, &Load::M_kNm, &Load::w_kNpm, &Load::w1_kNpm, &Load::w2_kNpm, &Load::wmax_kNpm}) {
        std::optional<double>& v = out.load.*field;
        if (!v) continue;
        *v = *v * factor;
        if (!std::isfinite(*v)) {
            throw core::ValueError("Load " + load_id_text(load) +
                                   " has a magnitude that does not give a finite factored value.");
        }
    }
    out.load.id = load.id <= 0 ? load.id : -load.id;  // −|id| without overflow
    out.combination_name = std::string(combination_name);
    out.combination_factor = factor;
    out.source_load_id = load.id;
    return out;
}

std::vector<CombinationLoad> merge_compatible_combination_udls(const std::vector<CombinationLoad>& loads) {
    using Key = std::tuple<std::optional<std::int64_t>, std::optional<std::string>, std::optional<double>,
                           std::optional<double>, std::optional<std::string>, std::optional<double>,
                           std::optional<double>>;
    auto is_nan = [](const std::optional<double>& v) { return v && std::isnan(*v); };
    std::vector<CombinationLoad> out;
    std::map<Key, std::size_t> position;
    for (const CombinationLoad& item : loads) {
        const Load& l = item.load;
        if (l.type.value_or("") != "udl" || l.scope.value_or("") != "member") {
            out.push_back(item);
            continue;
        }
        const std::string label = displayed_load_category(l.category);
        Key key{l.member_id, l.axis_dir, l.angle_global_deg, l.angle_local_deg, l.ref_mode, l.start, l.end};
        // A NaN in the placement equals nothing, so such a load stands alone.
        const bool keyable = !is_nan(l.angle_global_deg) && !is_nan(l.angle_local_deg) && !is_nan(l.start) &&
                             !is_nan(l.end);
        auto found = keyable ? position.find(key) : position.end();
        if (found == position.end()) {
            CombinationLoad copy;
            copy.load = l;
            copy.combination_name = item.combination_name;
            copy.combined_source_labels = std::vector<std::string>{label};
            out.push_back(std::move(copy));
            if (keyable) position.emplace(std::move(key), out.size() - 1);
            continue;
        }
        CombinationLoad& shown = out[found->second];
        const double sum = shown.load.w_kNpm.value_or(0.0) + l.w_kNpm.value_or(0.0);
        if (!std::isfinite(sum)) {
            throw core::ValueError("The distributed loads on member " + core::num::integer_or_none(l.member_id) +
                                   " do not add up to a finite intensity.");
        }
        shown.load.w_kNpm = sum;
        auto& labels = *shown.combined_source_labels;
        if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(label);
        shown.load.category = "Custom: Combined";
    }
    for (CombinationLoad& shown : out) {
        if (shown.combined_source_labels && shown.combined_source_labels->size() > 1)
            shown.combined_source_label = join(*shown.combined_source_labels, " + ");
    }
    return out;
}

std::string summary_line(const CombinationLoad& display_load) {
    return summary_line(display_load, [](bool member, std::int64_t id) {
        return (member ? "M" : "N") + core::num::integer(id);
    });
}

std::string summary_line(const CombinationLoad& display_load, const TargetName& target_name) {
    const Load& l = display_load.load;
    const std::string source =
        display_load.combined_source_label ? *display_load.combined_source_label : displayed_load_category(l.category);
    const std::string target = l.member_id ? target_name(true, *l.member_id)
                               : l.node_id ? target_name(false, *l.node_id)
                                           : "N" + core::num::integer_or_none(l.node_id);
    return source + " " + target + " = " + load_value_text(l);
}

// --- combinations --------------------------------------------------------------

Value GeneratedCombination::to_value() const {
    Value::Map r;
    r.insert_or_assign("name", Value(name));
    r.insert_or_assign("code", Value(code));
    r.insert_or_assign("formula", Value(formula));
    Value::List term_list;
    for (const auto& t : terms) term_list.emplace_back(Value::List{Value(t.category), Value(t.factor)});
    r.insert_or_assign("terms", Value(std::move(term_list)));
    r.insert_or_assign("pattern", pattern ? Value(*pattern) : Value());
    Value::List load_list;
    for (const auto& l : loads) load_list.push_back(l.to_record());
    r.insert_or_assign("loads", Value(std::move(load_list)));
    Value::List display_list;
    for (const auto& l : display_loads) display_list.push_back(l.to_record());
    r.insert_or_assign("display_loads", Value(std::move(display_list)));
    Value::List lines;
    for (const auto& s : summary) lines.emplace_back(s);
    r.insert_or_assign("summary", Value(std::move(lines)));
    return Value(std::move(r));
}

GeneratedCombination GeneratedCombination::from_value(const Value& record) {
    if (!record.is_map())
        throw core::TypeError(std::string("a load combination must be a map, not ") + record.type_name());
    GeneratedCombination out;
    auto text = [&](const char* key) -> std::string {
        const Value* v = record.find(key);
        if (!v || v->is_null()) return {};
        if (!v->is_text()) wrong_mark(key, *v);
        return v->as_text();
    };
    auto list = [&](const char* key) -> const Value::List* {
        const Value* v = record.find(key);
        if (!v || v->is_null()) return nullptr;
        if (!v->is_list()) wrong_mark(key, *v);
        return &v->as_list();
    };
    out.name = text("name");
    out.code = text("code");
    out.formula = text("formula");
    if (const auto* terms = list("terms")) {
        for (const Value& t : *terms) {
            if (!t.is_list() || t.size() != 2 || !t.at(0).is_text() || !t.at(1).is_number()) wrong_mark("terms", t);
            out.terms.push_back({t.at(0).as_text(), t.at(1).as_number()});
        }
    }
    if (const Value* p = record.find("pattern"); p && !p->is_null()) {
        if (!p->is_text()) wrong_mark("pattern", *p);
        out.pattern = p->as_text();
    }
    if (const auto* loads = list("loads"))
        for (const Value& l : *loads) out.loads.push_back(CombinationLoad::from_record(l));
    if (const auto* shown = list("display_loads"))
        for (const Value& l : *shown) out.display_loads.push_back(CombinationLoad::from_record(l));
    if (const auto* lines = list("summary")) {
        for (const Value& s : *lines) {
            if (!s.is_text()) wrong_mark("summary", s);
            out.summary.push_back(s.as_text());
        }
    }
    return out;
}

std::string case_label(std::string_view category) {
    static const std::map<std::string, std::string, std::less<>> letters = {
        {"Dead", "D"},     {"Live", "L"},    {"Roof Live Load", "Lr"},
        {"Rain", "R"},     {"Wind", "W"},    {"Seismic", "E"},
        {"Fluid", "F"},    {"Lateral Earth Pressure", "H"},
        {"Temperature / Settlement", "T"},
    };
    if (auto it = letters.find(category); it != letters.end()) return it->second;
    return load_category_code(category);
}

std::vector<TemplateRow> combination_template(std::string_view code, double f1) {
    using Alt = std::vector<CombinationTerm>;
    const std::string D = "Dead", L = "Live", Lr = "Roof Live Load", R = "Rain", W = "Wind", E = "Seismic",
                      F = "Fluid", H = "Lateral Earth Pressure", T = "Temperature / Settlement";
    if (code == ACI_CODE) {
        return {
            {"01", {Alt{{D, 1.4}}}},
            {"02", {Alt{{D, 1.2}, {L, 1.6}}, Alt{{D, 1.2}, {L, 1.6}, {Lr, 0.5}}, Alt{{D, 1.2}, {L, 1.6}, {R, 0.5}}}},
            {"03", {Alt{{D, 1.2}, {Lr, 1.6}, {L, 1.0}}, Alt{{D, 1.2}, {R, 1.6}, {L, 1.0}}}},
            {"04+", {Alt{{D, 1.2}, {W, 1.0}, {L, 1.0}}}},
            {"04-", {Alt{{D, 1.2}, {W, -1.0}, {L, 1.0}}}},
            {"05+", {Alt{{D, 1.2}, {E, 1.0}, {L, 1.0}}}},
            {"05-", {Alt{{D, 1.2}, {E, -1.0}, {L, 1.0}}}},
            {"06+", {Alt{{D, 0.9}, {W, 1.0}}}},
            {"06-", {Alt{{D, 0.9}, {W, -1.0}}}},
            {"07+", {Alt{{D, 0.9}, {E, 1.0}}}},
            {"07-", {Alt{{D, 0.9}, {E, -1.0}}}},
        };
    }
    const Alt row02{{D, 1.2}, {F, 1.2}, {T, 1.2}, {L, 1.6}, {H, 1.6}};
    Alt row02_roof = row02;
    row02_roof.push_back({Lr, 0.5});
    Alt row02_rain = row02;
    row02_rain.push_back({R, 0.5});
    return {
        {"01", {Alt{{D, 1.4}, {F, 1.4}}}},
        {"02", {row02, row02_roof, row02_rain}},
        {"03", {Alt{{D, 1.2}, {Lr, 1.6}, {L, f1}}, Alt{{D, 1.2}, {R, 1.6}, {L, f1}}}},
        {"04+", {Alt{{D, 1.2}, {W, 1.0}, {L, f1}}}},
        {"04-", {Alt{{D, 1.2}, {W, -1.0}, {L, f1}}}},
        {"05+", {Alt{{D, 1.2}, {E, 1.0}, {L, f1}}}},
        {"05-", {Alt{{D, 1.2}, {E, -1.0}, {L, f1}}}},
        {"06+", {Alt{{D, 0.9}, {W, 1.0}, {H, 1.6}}}},
        {"06-", {Alt{{D, 0.9}, {W, -1.0}, {H, 1.6}}}},
        {"07+", {Alt{{D, 0.9}, {E, 1.0}, {H, 1.6}}}},
        {"07-", {Alt{{D, 0.9}, {E, -1.0}, {H, 1.6}}}},
    };
}

std::vector<GeneratedCombination> build_generated_load_combinations(
    const std::vector<LoadPtr>& loads, std::string_view code, double accompanying_live_factor,
    const std::vector<PatternCase>& live_load_patterns, const std::vector<std::string>& live_load_pattern_labels) {
    // Step 1: the applied loads by category, store order kept.
    std::map<std::string, std::vector<const Load*>> groups;
    for (const auto& l : loads) {
        if (l && is_applied(*l)) groups[category_of(*l)].push_back(l.get());
    }
    auto group = [&](const std::string& category) -> const std::vector<const Load*>& {
        static const std::vector<const Load*> none;
        auto it = groups.find(category);
        return it == groups.end() ? none : it->second;
    };
    const bool has_live = !group("Live").empty();

    // Step 2.
    const std::vector<TemplateRow> rows = combination_template(code, accompanying_live_factor);
    const std::string prefix = code == ACI_CODE ? "ACI" : "NSCP";

    // Step 3: the runs of a live-load alternative.
    struct Run {
        const PatternCase* ids = nullptr;  // null: no pattern applies
        std::string label;
    };
    std::vector<Run> patterns{Run{}};
    if (has_live && !live_load_patterns.empty()) {
        std::vector<Run> cases;
        for (std::size_t i = 0; i < live_load_patterns.size(); ++i) {
            if (live_load_patterns[i].empty()) continue;
            cases.push_back({&live_load_patterns[i], i < live_load_pattern_labels.size()
                                                         ? live_load_pattern_labels[i]
                                                         : "Pattern " + core::num::integer(static_cast<std::int64_t>(i + 1))});
        }
        if (!cases.empty()) patterns = std::move(cases);
    }

    // Steps 4 and 5.
    std::vector<GeneratedCombination> output;
    std::set<std::vector<std::pair<std::int64_t, double>>> seen;
    const std::vector<Run> single{Run{}};
    for (const TemplateRow& row : rows) {
        for (std::size_t a = 0; a < row.alternatives.size(); ++a) {
            const auto& alternative = row.alternatives[a];
            const bool uses_live =
                has_live && std::any_of(alternative.begin(), alternative.end(),
                                        [](const CombinationTerm& t) { return t.category == "Live"; });
            for (const Run& run : uses_live ? patterns : single) {
                std::string suffix;
                if (row.alternatives.size() > 1) suffix = "-" + core::num::integer(static_cast<std::int64_t>(a + 1));
                if (!run.label.empty()) suffix += "-P" + two_digits(output.size() + 1);
                GeneratedCombination combo;
                combo.name = prefix + "-" + row.id + suffix;
                for (const CombinationTerm& term : alternative) {
                    std::vector<const Load*> chosen;
                    for (const Load* l : group(term.category)) {
                        if (term.category == "Live" && run.ids && !run.ids->count(l->id)) continue;
                        chosen.push_back(l);
                    }
                    if (chosen.empty()) continue;
                    combo.terms.push_back(term);
                    for (const Load* l : chosen)
                        combo.loads.push_back(scale_load_for_combination(*l, term.factor, combo.name));
                }
                if (combo.loads.empty()) continue;

                std::vector<std::pair<std::int64_t, double>> signature;
                for (const auto& c : combo.loads)
                    signature.emplace_back(c.source_load_id.value_or(c.load.id), c.combination_factor.value_or(1.0));
                std::sort(signature.begin(), signature.end());
                if (!seen.insert(std::move(signature)).second) continue;

                std::vector<std::string> parts;
                for (const auto& t : combo.terms) parts.push_back(core::num::general(t.factor) + case_label(t.category));
                combo.formula = join(parts, " + ");
                if (!run.label.empty()) combo.formula += "  [" + run.label + "]";
                combo.code = std::string(code);
                if (run.ids) combo.pattern = run.label;
                combo.display_loads = merge_compatible_combination_udls(combo.loads);
                for (const auto& d : combo.display_loads) combo.summary.push_back(summary_line(d));
                output.push_back(std::move(combo));
            }
        }
    }
    return output;
}

std::vector<Value> combinations_to_values(const std::vector<GeneratedCombination>& combinations) {
    std::vector<Value> out;
    out.reserve(combinations.size());
    for (const auto& c : combinations) out.push_back(c.to_value());
    return out;
}

std::vector<std::string> categories_left_out(const std::vector<LoadPtr>& loads, std::string_view code) {
    std::set<std::string> used;
    for (const auto& row : combination_template(code, 0.5))
        for (const auto& alternative : row.alternatives)
            for (const auto& t : alternative) used.insert(t.category);
    std::vector<std::string> out;
    for (const auto& l : loads) {
        if (!l || !is_applied(*l)) continue;
        const std::string category = category_of(*l);
        if (!used.count(category) && std::find(out.begin(), out.end(), category) == out.end())
            out.push_back(category);
    }
    return out;
}

std::string applied_loads_fingerprint(const std::vector<LoadPtr>& loads) {
    Value::List records;
    for (const auto& l : loads)
        if (l && is_applied(*l)) records.push_back(load_to_record(*l));
    // FNV-1a, 64 bits, over the records' JSON text.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : core::json::dump(Value(std::move(records)))) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4) out[static_cast<std::size_t>(i)] = digits[hash & 0xF];
    return out;
}

std::vector<PatternCase> pattern_cases_from_value(const Value& value) {
    std::vector<PatternCase> out;
    if (!value.is_list()) return out;
    for (const Value& entry : value.as_list()) {
        PatternCase ids;
        if (entry.is_list()) {
            for (const Value& id : entry.as_list()) {
                if (id.is_int()) {
                    ids.insert(id.as_int());
                } else if (id.is_real()) {
                    const double r = id.as_real();
                    if (std::isfinite(r) && r == std::trunc(r) && std::fabs(r) <= 9007199254740992.0)
                        ids.insert(static_cast<std::int64_t>(r));
                }
            }
        }
        out.push_back(std::move(ids));
    }
    return out;
}

Value pattern_cases_to_value(const std::vector<PatternCase>& cases) {
    Value::List out;
    for (const auto& c : cases) {
        Value::List ids;
        for (auto id : c) ids.emplace_back(id);
        out.emplace_back(std::move(ids));
    }
    return Value(std::move(out));
}

// --- story-by-span live-load patterns --------------------------------------------

StorySpanPatterns build_story_span_live_load_patterns(const std::vector<FrameMember>& members,
                                                      const std::vector<LoadPtr>& live_loads) {
    // Step 1: horizontal members by level.
    std::map<double, std::vector<std::pair<double, std::int64_t>>> horizontal_rows;
    for (const FrameMember& m : members) {
        if (!std::isfinite(m.x0) || !std::isfinite(m.y0) || !std::isfinite(m.x1) || !std::isfinite(m.y1)) continue;
        if (std::fabs(m.y1 - m.y0) > 1e-06) continue;
        const double mean = (m.y0 + m.y1) / 2.0;
        const double centre = (m.x0 + m.x1) / 2.0;
        if (!std::isfinite(mean) || !std::isfinite(centre)) continue;
        horizontal_rows[core::num::round_to(mean, 6)].emplace_back(centre, m.id);
    }

    // Step 2: story 1 is the smallest y, the top of the drawing.
    StorySpanPatterns out;
    std::map<std::int64_t, std::pair<int, int>> member_cells;
    int story = 0;
    for (auto& [level, row] : horizontal_rows) {
        ++story;
        std::sort(row.begin(), row.end());
        for (std::size_t span = 0; span < row.size(); ++span)
            member_cells[row[span].second] = {story, static_cast<int>(span + 1)};
        out.span_count = std::max(out.span_count, static_cast<int>(row.size()));
    }
    out.story_count = story;

    // Step 3: the Live loads on the cells.
    std::map<std::pair<int, int>, PatternCase> loads_by_cell;
    for (const auto& l : live_loads) {
        if (!l || l->category.value_or("Dead") != "Live") continue;
        if (l->member_id && member_cells.count(*l->member_id)) {
            loads_by_cell[member_cells.at(*l->member_id)].insert(l->id);
        } else if (l->member_id || l->node_id) {
            out.ignored_load_ids.push_back(l->id);
        }
    }

    // Step 4: the candidates, in table order.
    using Rule = std::function<bool(int, int)>;
    std::vector<std::pair<std::string, Rule>> candidates;
    auto odd = [](int n) { return n % 2 == 1; };
    auto even = [](int n) { return n % 2 == 0; };
    auto num = [](int n) { return core::num::integer(n); };
    candidates.emplace_back("All stories / all spans", [](int, int) { return true; });
    candidates.emplace_back("Odd-numbered spans", [=](int, int sp) { return odd(sp); });
    candidates.emplace_back("Even-numbered spans", [=](int, int sp) { return even(sp); });
    for (int n = 1; n <= out.span_count; ++n)
        candidates.emplace_back("Span " + num(n) + " only", [n](int, int sp) { return sp == n; });
    for (int n = 1; n <= out.span_count - 1; ++n)
        candidates.emplace_back("Adjacent spans " + num(n) + "-" + num(n + 1),
                                [n](int, int sp) { return sp == n || sp == n + 1; });
    candidates.emplace_back("Odd-numbered stories", [=](int st, int) { return odd(st); });
    candidates.emplace_back("Even-numbered stories", [=](int st, int) { return even(st); });
    candidates.emplace_back("Odd stories / odd spans", [=](int st, int sp) { return odd(st) && odd(sp); });
    candidates.emplace_back("Odd stories / even spans", [=](int st, int sp) { return odd(st) && even(sp); });
    candidates.emplace_back("Even stories / odd spans", [=](int st, int sp) { return even(st) && odd(sp); });
    candidates.emplace_back("Even stories / even spans", [=](int st, int sp) { return even(st) && even(sp); });
    for (int n = 1; n <= out.story_count; ++n)
        candidates.emplace_back("Story " + num(n) + " only", [n](int st, int) { return st == n; });

    auto collect = [&](const Rule& is_active) {
        PatternCase ids;
        for (const auto& [cell, cell_ids] : loads_by_cell)
            if (is_active(cell.first, cell.second)) ids.insert(cell_ids.begin(), cell_ids.end());
        return ids;
    };

    // Step 5.
    std::set<PatternCase> seen_signatures;
    for (const auto& [label, rule] : candidates) {
        PatternCase ids = collect(rule);
        if (ids.empty() || seen_signatures.count(ids)) continue;
        seen_signatures.insert(ids);
        out.patterns.push_back(std::move(ids));
        out.labels.push_back(label);
    }
    return out;
}

// --- older live-load pattern generator ------------------------------------------

std::string LegacyPatterns::heading() const {
    return core::num::integer(static_cast<std::int64_t>(definition_count)) + " defined Live loads \u2192 " +
           core::num::integer(static_cast<std::int64_t>(patterns.size())) + " non-empty load patterns.";
}

LegacyPatterns legacy_live_load_patterns(const std::vector<LoadPtr>& store_loads,
                                         const std::function<std::string(std::string_view)>& target_name) {
    LegacyPatterns out;
    std::vector<const Load*> definitions;
    for (const auto& l : store_loads)
        if (l && l->category.value_or("Dead") == "Live" && !l->definition_id) definitions.push_back(l.get());
    std::vector<std::string> unapplied;
    for (const Load* d : definitions)
        if (d->applied_targets.empty()) unapplied.push_back(core::num::integer(d->id));

    if (definitions.empty()) {
        out.warning = std::string(LEGACY_NO_LIVE_DEFINITION);
        return out;
    }
    if (!unapplied.empty()) {
        out.warning = "Live load(s) [" + join(unapplied, ", ") + "] have not been applied to the frame yet.";
        return out;
    }
    if (definitions.size() > static_cast<std::size_t>(LEGACY_MAX_DEFINITIONS)) {
        out.warning = std::string(LEGACY_TOO_MANY);
        return out;
    }
    out.definition_count = definitions.size();

    // The copies of each definition.
    std::vector<PatternCase> copies(definitions.size());
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        for (const auto& l : store_loads) {
            if (l && l->definition_id && *l->definition_id == definitions[i]->id) copies[i].insert(l->id);
        }
    }

    const std::size_t count = (std::size_t{1} << definitions.size()) - 1;
    out.patterns.reserve(count);
    out.rows.reserve(count);
    for (std::size_t k = 1; k <= count; ++k) {
        PatternCase ids;
        for (std::size_t i = 0; i < definitions.size(); ++i)
            if (k & (std::size_t{1} << i)) ids.insert(copies[i].begin(), copies[i].end());
        LegacyPatternRow row;
        row.id = core::num::integer(static_cast<std::int64_t>(k));
        row.pattern = "Pattern " + row.id;
        // Each active definition that is placed, by the number the Load
        // Library lists it under, with its targets as the window names them.
        std::vector<std::string> names, targets;
        for (std::size_t i = 0; i < definitions.size(); ++i) {
            if (!(k & (std::size_t{1} << i)) || copies[i].empty()) continue;
            const std::string name = "L" + core::num::integer(definitions[i]->id);
            names.push_back(name);
            std::vector<std::string> shown;
            for (const std::string& t : definitions[i]->applied_targets) shown.push_back(target_name ? target_name(t) : t);
            targets.push_back(name + " \u2192 " + join(shown, ", "));
        }
        row.active_loads = join(names, ", ");
        row.targets = join(targets, "; ");
        out.patterns.push_back(std::move(ids));
        out.rows.push_back(std::move(row));
    }
    return out;
}

}  // namespace logic::load_combinations
