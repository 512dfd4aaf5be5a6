// A model's worked solution as the program makes it: the model analysed
// by a method (direct stiffness unless another is named) and the solution
// built from that run, the model classified once for both, as the
// program's analysis commands are asked.
//
//     const auto doc = test_support::worked_solution(model);
//     ASSERT_TRUE(doc);
//     const auto doc = test_support::worked_solution(model, "moment_distribution", {.deflection = "unit_load"});
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "app/commands.hpp"
#include "engine/types.hpp"
#include "model/structure.hpp"
#include "solution/schema.hpp"

namespace test_support {

struct SolutionOptions {
    std::optional<std::string> deflection = std::nullopt;  // the deflection method run with the primary one
    std::string_view mode = "student";      // the audience the solution is written for
    // Where a run that fails puts its message; where none is given, such a
    // run fails the test.
    std::string* why = nullptr;
    // The model's classification, where the caller holds it already (to
    // choose the method by it).
    engine::types::ClassificationPtr cls = nullptr;
};

// The worked solution of `model` by `method`, or none where the run fails.
inline solution::schema::DocumentPtr worked_solution(const model::structure::StructuralModel& model,
                                                     std::string_view method = "direct_stiffness",
                                                     const SolutionOptions& options = {}) {
    const auto cls = options.cls ? options.cls : app::commands::classify(model);
    const auto run = app::commands::run_analysis(model, method, options.deflection, std::nullopt, cls);
    if (!run->ok) {
        if (options.why != nullptr)
            *options.why = run->message;
        else
            ADD_FAILURE() << "not solved by " << method << ": " << run->message;
        return nullptr;
    }
    return app::commands::build_solution(model, *run, options.mode, cls);
}

}  // namespace test_support
