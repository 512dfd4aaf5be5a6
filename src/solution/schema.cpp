#include "solution/schema.hpp"

#include "core/errors.hpp"

namespace solution::schema {
namespace {

// Text of a table heading or cell (texts as they are, other values in
// their plain text form).
std::string cell_text(const core::Value& v) { return v.str(); }

// The list under `key` of a table map; absent or null counts as empty.
const core::Value::List* list_entry(const core::Value& table, const std::string& key) {
    const core::Value* v = table.find(key);
    if (v == nullptr || v->is_null()) return nullptr;
    return &v->as_list();
}

std::string text_entry(const core::Value& table, const std::string& key) {
    const core::Value* v = table.find(key);
    return v == nullptr ? std::string() : cell_text(*v);
}

// Columns, then every cell row by row.
void append_table_body(const core::Value& table, std::vector<std::string>& out) {
    if (const auto* columns = list_entry(table, "columns")) {
        for (const core::Value& c : *columns) out.push_back(cell_text(c));
    }
    if (const auto* rows = list_entry(table, "rows")) {
        for (const core::Value& row : *rows) {
            for (const core::Value& cell : row.as_list()) out.push_back(cell_text(cell));
        }
    }
}

}  // namespace

ModeSet::ModeSet(std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
        const int bit = bit_of(name);
        if (bit < 0) throw core::ValueError("Unknown audience mode '" + std::string(name) + "'");
        bits_ = static_cast<std::uint8_t>(bits_ | (1u << bit));
    }
}

std::vector<std::string> ModeSet::names() const {
    std::vector<std::string> out;
    for (std::string_view name : MODE_NAMES) {
        if (contains(name)) out.emplace_back(name);
    }
    return out;
}

bool table_has_entries(const std::optional<core::Value>& table) {
    return table.has_value() && table->is_map() && table->size() > 0;
}

const Section* SolutionDocument::section(std::string_view key) const noexcept {
    for (const Section& s : sections) {
        if (s.key == key) return &s;
    }
    return nullptr;
}

Section* SolutionDocument::section(std::string_view key) noexcept {
    for (Section& s : sections) {
        if (s.key == key) return &s;
    }
    return nullptr;
}

std::vector<std::string> SolutionDocument::iter_text() const {
    std::vector<std::string> out;
    out.push_back(title);
    out.insert(out.end(), problem.given.begin(), problem.given.end());
    out.insert(out.end(), problem.required.begin(), problem.required.end());

    for (const Section& s : sections) {
        out.push_back(s.heading);
        for (const Step& step : s.steps) {
            if (!step.visible_in(mode)) continue;
            out.push_back(step.title);
            out.push_back(step.explanation);
            for (const Equation& eq : step.equations) out.push_back(eq.latex);
            if (step.answer && !step.answer->empty()) out.push_back(*step.answer);
            if (step.note && !step.note->empty()) out.push_back(*step.note);
            if (step.figure) out.push_back(step.figure->caption);
            if (table_has_entries(step.table)) {
                out.push_back(text_entry(*step.table, "caption"));
                append_table_body(*step.table, out);
            }
            for (const Check& check : step.checks) out.push_back(check.statement);
        }
    }

    out.insert(out.end(), final_answers.begin(), final_answers.end());

    for (const core::Value& table : final_tables) {
        out.push_back(text_entry(table, "title"));
        out.push_back(text_entry(table, "caption"));
        append_table_body(table, out);
    }
    return out;
}

}  // namespace solution::schema
