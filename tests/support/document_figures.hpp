// The figures of a worked solution in reading order: the problem's, then
// each step's.
#pragma once

#include <vector>

#include "solution/schema.hpp"

namespace test_support {

inline std::vector<const solution::schema::Figure*> figures_of(const solution::schema::SolutionDocument& doc) {
    std::vector<const solution::schema::Figure*> out;
    if (doc.problem.figure) out.push_back(&*doc.problem.figure);
    for (const solution::schema::Section& section : doc.sections)
        for (const solution::schema::Step& step : section.steps)
            if (step.figure) out.push_back(&*step.figure);
    return out;
}

}  // namespace test_support
