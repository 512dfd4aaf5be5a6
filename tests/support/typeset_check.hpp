// Checks that a worked solution's markup typesets: every final answer and
// every step equation goes through the equation typesetter (sans-serif STIX
// fonts) without falling back to plain text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mathtex/typeset.hpp"
#include "solution/schema.hpp"

namespace test_support {

// Typesets the final answers and step equations of `doc`, one failure per
// piece of markup that does not typeset; gives how many were tried.
inline int expect_markup_typesets(const solution::schema::SolutionDocument& doc) {
    std::vector<std::string> markup(doc.final_answers.begin(), doc.final_answers.end());
    for (const auto& section : doc.sections) {
        for (const auto& step : section.steps) {
            for (const auto& eq : step.equations) markup.push_back(eq.latex);
        }
    }
    int count = 0;
    for (const std::string& tex : markup) {
        mathtex::Options o;
        o.font_set = mathtex::FontSet::StixSans;
        const mathtex::Outcome out = mathtex::typeset(tex, o);
        EXPECT_TRUE(out.ok()) << tex << ": " << out.error;
        ++count;
    }
    return count;
}

}  // namespace test_support
