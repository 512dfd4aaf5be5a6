// The figures of a worked solution in reading order: the problem's, then
// each step's (of the steps shown in `mode`, where one is given).
#pragma once

#include <string_view>
#include <vector>

#include "solution/schema.hpp"

namespace test_support {

inline std::vector<const solution::schema::Figure*> figures_of(const solution::schema::SolutionDocument& doc,
                                                               std::string_view mode = {}) {
    std::vector<const solution::schema::Figure*> out;
    if (doc.problem.figure) out.push_back(&*doc.problem.figure);
    for (const solution::schema::Section& section : doc.sections)
        for (const solution::schema::Step& step : section.steps)
            if (step.figure && (mode.empty() || step.visible_in(mode))) out.push_back(&*step.figure);
    return out;
}

}  // namespace test_support
