// Finds a metric unit in a line of worked-solution text, typeset or plain:
// "kN" in any of its compounds, "MPa", or a metre or millimetre written as a
// unit, either as "\mathrm{m}" (or "mm", or a power of it), after a number
// and a blank ("8.00 m") or in a column heading ("L (m)", "(kN, m)"), so
// that the symbols m, m_{1} and M m and the words of the prose do not
// count.  Used to check that a solution in US units reads
// kip and ft throughout its working and its tables.
#pragma once

#include <regex>
#include <string>
#include <vector>

#include "solution/schema.hpp"

namespace test_support {

// The first metric unit in `text`, or "" when it has none.  The conversion
// of the given data's E, I and A ("E·I = 200.0 GPa × 80.00 × 10⁶ mm⁴ =
// 38717.2 kip·ft²", "E·A = … mm² = …", and an area's "A = 2000 mm² =
// 3.100 in²") names their pinned SI units on purpose and is left out.
inline std::string si_unit_in(std::string text) {
    static const std::regex pinned(
        R"(E\xC2\xB7[IA] = .*? = [0-9.]+ kip\S*|A = [0-9]+ mm\xC2\xB2 = [0-9.]+ in\xC2\xB2)");
    text = std::regex_replace(text, pinned, "");
    static const std::regex unit(
        R"(kN|MPa|\d (?:mm|m)(?![A-Za-z0-9_{])|\\mathrm\{(?:mm|m)[}^ ]|\((?:mm|m)(?:[) ,]|\xC2\xB2|\xC2\xB3)|, m[),])");
    std::smatch m;
    return std::regex_search(text, m, unit) ? m.str() : std::string();
}

// "<where>: <text>" for every caption, column heading and cell of a table
// that carries a metric unit.
inline void si_units_in_table(const std::string& where, const core::Value& t, std::vector<std::string>& out) {
    const auto look = [&](const std::string& text) {
        if (!si_unit_in(text).empty()) out.push_back(where + ": " + text);
    };
    for (const char* key : {"title", "caption"}) {
        if (const core::Value* v = t.find(key); v != nullptr && v->is_text()) look(v->as_text());
    }
    if (const core::Value* cols = t.find("columns")) {
        for (const auto& c : cols->as_list()) look(c.as_text());
    }
    if (const core::Value* rows = t.find("rows")) {
        for (const auto& r : rows->as_list()) {
            for (const auto& c : r.as_list()) look(c.as_text());
        }
    }
}

// "<step title>: <text>" for every explanation, equation line and table text
// of the sections that carries a metric unit.
inline std::vector<std::string> si_units_in_working(const std::vector<solution::schema::Section>& secs) {
    std::vector<std::string> out;
    for (const auto& s : secs) {
        for (const auto& st : s.steps) {
            std::vector<std::string> texts{st.explanation};
            for (const auto& e : st.equations) texts.push_back(e.latex);
            for (const auto& t : texts) {
                if (!si_unit_in(t).empty()) out.push_back(st.title + ": " + t);
            }
            if (st.table) si_units_in_table(st.title, *st.table, out);
        }
    }
    return out;
}

// The same over a whole document: the given data and required results,
// every heading, step title, explanation, equation line, answer, note,
// figure caption, table (caption, columns, cells) and check, the final
// answers and the final tables.  Left out are a member's E, I and A in the
// given data ("; E = ... GPa, I = ... mm⁴", or "; I = ... mm⁴ (2EI)" without
// a material), which are written in SI units in either system.
inline std::vector<std::string> si_units_in_document(const solution::schema::SolutionDocument& doc) {
    std::vector<std::string> out;
    const auto look = [&](const std::string& where, const std::string& text) {
        if (!si_unit_in(text).empty()) out.push_back(where + ": " + text);
    };
    const auto look_table = [&](const std::string& where, const core::Value& t) {
        si_units_in_table(where, t, out);
    };
    for (std::string g : doc.problem.given) {
        for (const char* property : {"; E = ", "; I = "}) {
            if (const auto e = g.find(property); e != std::string::npos) {
                const auto next = g.find("; ", e + 2);
                g.erase(e, next == std::string::npos ? std::string::npos : next - e);
            }
        }
        look("given", g);
    }
    for (const auto& r : doc.problem.required) look("required", r);
    for (const auto& s : doc.sections) {
        look("heading", s.heading);
        for (const auto& st : s.steps) {
            look(st.title, st.title);
            look(st.title, st.explanation);
            for (const auto& e : st.equations) look(st.title, e.latex);
            if (st.answer) look(st.title, *st.answer);
            if (st.note) look(st.title, *st.note);
            if (st.figure) look(st.title, st.figure->caption);
            if (st.table) look_table(st.title, *st.table);
            for (const auto& c : st.checks) look(st.title, c.statement);
        }
    }
    for (const auto& a : doc.final_answers) look("final answer", a);
    for (const auto& t : doc.final_tables) look_table("final table", t);
    return out;
}

}  // namespace test_support
