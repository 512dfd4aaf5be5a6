#include "solution/schema.hpp"

#include "core/errors.hpp"
#include "core/parallel.hpp"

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

// Frees `doc`: the figures and tables, most of a large document, are let
// go on several threads first, each thread taking every workers-th step
// (and final table), then the rest here.  Nothing in a document depends
// on the order its parts are freed in; figures that share a scene entry
// let go of it through its atomic count.
void release(SolutionDocument* doc) noexcept {
    std::size_t steps = 0;
    for (const Section& section : doc->sections) steps += section.steps.size();
    const std::size_t items = 1 + steps + doc->final_tables.size();
    const std::size_t workers = core::parallel::workers_for(items, 256, 32);
    if (workers > 1) {
        try {
            core::parallel::split(workers, [doc, workers](std::size_t w) {
                std::size_t k = 0;
                const auto mine = [&k, w, workers] { return k++ % workers == w; };
                if (mine()) doc->problem.figure.reset();
                for (Section& section : doc->sections) {
                    for (Step& step : section.steps) {
                        if (!mine()) continue;
                        step.figure.reset();
                        step.table.reset();
                    }
                }
                for (core::Value& table : doc->final_tables) {
                    if (mine()) table = core::Value();
                }
            });
        } catch (...) {
            // No thread to be had: everything goes below.
        }
    }
    delete doc;
}

}  // namespace

DocumentPtr share(SolutionDocument doc) {
    return DocumentPtr(new SolutionDocument(std::move(doc)),
                       [](const SolutionDocument* d) { release(const_cast<SolutionDocument*>(d)); });
}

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

// ---------------------------------------------------------------------------
// Figure scenes

FigureScene::FigureScene(core::Value record) {
    if (record.is_null()) return;
    *this = FigureScene(std::move(record.as_map()));  // TypeError when not a map
}

FigureScene::FigureScene(core::Value::Map record) {
    entries_.reserve(record.size());
    for (auto& [key, value] : record) set(key, std::move(value));
}

void FigureScene::share(const std::string& key, Entry value) {
    if (!value) throw core::ValueError("a shared scene entry needs a value");
    entries_.insert_or_assign(key, Slot{std::move(value), false});
}

void FigureScene::set(const std::string& key, core::Value value) {
    entries_.insert_or_assign(key, Slot{std::make_shared<core::Value>(std::move(value)), true});
}

const core::Value* FigureScene::find(const std::string& key) const {
    const auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second.value.get();
}

const core::Value& FigureScene::get(const std::string& key) const {
    return *entries_.at(key).value;
}

FigureScene::Entry FigureScene::entry(const std::string& key) const {
    const auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second.value;
}

std::vector<std::string> FigureScene::keys() const { return entries_.keys(); }

core::Value FigureScene::value() const {
    core::Value::Map out;
    out.reserve(entries_.size());
    for (const auto& [key, slot] : entries_) out.insert_or_assign(key, *slot.value);
    return core::Value(std::move(out));
}

core::Value& FigureScene::operator[](const std::string& key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        set(key, core::Value());
        it = entries_.find(key);
    } else if (!it->second.own || it->second.value.use_count() != 1) {
        // Shared with another figure or a copy of this one: write to a copy.
        it->second = Slot{std::make_shared<core::Value>(*it->second.value), true};
    }
    // Made by this scene with make_shared<core::Value> and held by it alone.
    return const_cast<core::Value&>(*it->second.value);
}

bool operator==(const FigureScene& a, const FigureScene& b) {
    if (a.entries_.size() != b.entries_.size()) return false;
    for (const auto& [key, slot] : a.entries_) {
        const auto it = b.entries_.find(key);
        if (it == b.entries_.end()) return false;
        if (slot.value != it->second.value && !(*slot.value == *it->second.value)) return false;
    }
    return true;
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
