// The minus sign of a number in the prose of a worked solution (titles,
// explanations, notes, captions, checks, given data) and in its tables is the
// typographic "−" (U+2212) that the equations and figures print, so one
// value reads alike everywhere on a page.  The equations themselves are math
// markup and keep the ASCII "-", which the typesetter draws as "−".
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "solution/printed_reading.hpp"
#include "support/indeterminate_frames.hpp"
#include "support/structures.hpp"

namespace {

using namespace printed;
namespace sch = solution::schema;

constexpr std::string_view MINUS = "\u2212";

// Whether `text` holds an ASCII hyphen used as a minus: a "-" before a digit
// (or a decimal point) that starts the text or follows a space, a bracket,
// "=", "," or "/".  A hyphen inside a word or a name ("x-axis", "A-B") is
// none.
bool has_ascii_minus(std::string_view text) {
    for (std::size_t k = 0; k + 1 < text.size(); ++k) {
        if (text[k] != '-') continue;
        const char next = text[k + 1];
        if (!(next >= '0' && next <= '9') && next != '.') continue;
        if (k == 0) return true;
        const char before = text[k - 1];
        if (before == ' ' || before == '(' || before == '[' || before == '=' || before == ',' || before == '/')
            return true;
    }
    return false;
}

// Every text of the document that is prose or a table cell, not markup.
std::vector<std::string> prose_and_cells(const sch::SolutionDocument& doc) {
    std::vector<std::string> out(doc.problem.given.begin(), doc.problem.given.end());
    out.insert(out.end(), doc.problem.required.begin(), doc.problem.required.end());
    const auto table = [&](const core::Value& t) {
        if (const core::Value* caption = t.find("caption"); caption && caption->is_text())
            out.push_back(caption->as_text());
        if (const core::Value* rows = t.find("rows"))
            for (const core::Value& row : rows->as_list())
                for (const core::Value& cell : row.as_list())
                    if (cell.is_text()) out.push_back(cell.as_text());
    };
    for (const sch::Section& section : doc.sections) {
        for (const sch::Step& step : section.steps) {
            out.push_back(step.title);
            out.push_back(step.explanation);
            if (step.note) out.push_back(*step.note);
            if (step.figure) out.push_back(step.figure->caption);
            if (step.table) table(*step.table);
            for (const sch::Check& c : step.checks) out.push_back(c.statement);
        }
    }
    for (const core::Value& t : doc.final_tables) table(t);
    return out;
}

// Two spans of 8 m and 6 m under 15 kN/m: by the three-moment equation
// 28·M_B = −(15·8³ + 15·6³)/4, M_B = −97.5 kN·m (hogging).  The sentences
// and table cells that state it print "−97.50", and no prose or cell of the
// solution, by any of these methods, prints a negative number with "-".
TEST(PrintedSigns, ProseAndTablesPrintTheMinusSignTheEquationsPrint) {
    const std::string hogging = std::string(MINUS) + "97.50";
    for (const char* method : {"slope_deflection", "moment_distribution", "force_method", "three_moment"}) {
        SCOPED_TRACE(method);
        const Solved s = solve(test_support::two_span_beam(false), method);
        bool in_cell = false;
        bool in_text = false;
        std::string ascii;
        for (const std::string& text : prose_and_cells(s.doc)) {
            if (has_ascii_minus(text)) ascii += "  " + text + "\n";
            if (text == hogging) in_cell = true;
            else if (text.find(hogging) != std::string::npos) in_text = true;
        }
        EXPECT_EQ(ascii, "") << "texts with an ASCII minus";
        EXPECT_TRUE(in_cell) << "no table cell reads " << hogging;
        EXPECT_TRUE(in_text) << "no sentence states " << hogging;
    }
}

// A truss's compressed members and a frame's sway moments are negative
// numbers in other sections' sentences and tables.
TEST(PrintedSigns, TrussAndFrameTextsPrintTheTextMinus) {
    struct Case {
        const char* name;
        ms::StructuralModel model;
        const char* method;
    };
    const std::vector<Case> cases = {
        {"pratt truss", test_support::pratt_truss(), "method_of_joints"},
        {"portal", test_support::portal(), "slope_deflection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Solved s = solve(c.model, c.method);
        std::string ascii;
        bool text_minus = false;
        for (const std::string& text : prose_and_cells(s.doc)) {
            if (has_ascii_minus(text)) ascii += "  " + text + "\n";
            if (text.find(MINUS) != std::string::npos) text_minus = true;
        }
        EXPECT_EQ(ascii, "");
        EXPECT_TRUE(text_minus);
    }
}

}  // namespace
