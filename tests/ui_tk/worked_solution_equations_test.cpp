// Every equation and final answer of real worked solutions typesets without
// the plain-text fallback.
#include "app/commands.hpp"
#include "support/structures.hpp"
#include "support/typeset_check.hpp"

#include <gtest/gtest.h>

namespace ac = app::commands;

namespace {

int expect_all_typeset(const model::structure::StructuralModel& m, const char* method, const char* name) {
    SCOPED_TRACE(name);
    const auto r = ac::run_analysis(m, method);
    EXPECT_TRUE(r->ok) << method << ": " << r->message;
    if (!r->ok) return 0;
    int count = 0;
    for (const char* mode : {"student", "instructor"}) {
        const auto doc = ac::build_solution(m, *r, mode);
        if (!doc) {
            ADD_FAILURE() << "no document";
            return count;
        }
        count += test_support::expect_markup_typesets(*doc);
    }
    EXPECT_GT(count, 0);
    return count;
}

}  // namespace

TEST(WorkedSolutionEquations, BeamsAndFrames) {
    int total = 0;
    total += expect_all_typeset(test_support::simple_beam(), "classical_equilibrium", "simple beam, equilibrium");
    total += expect_all_typeset(test_support::simple_beam(), "direct_stiffness", "simple beam, stiffness");
    total += expect_all_typeset(test_support::propped_cantilever(), "direct_stiffness", "propped cantilever");
    total += expect_all_typeset(test_support::storey_frame(2, 2, 3.0, 5.0, 10.0, 12.0), "direct_stiffness", "frame");
    EXPECT_GT(total, 30);
}

TEST(WorkedSolutionEquations, TrussesByEveryHandMethod) {
    for (const char* method : {"method_of_joints", "method_of_sections", "tension_coefficients",
                               "equilibrium_matrix"}) {
        expect_all_typeset(test_support::pratt_truss(), method, "Pratt truss");
        expect_all_typeset(test_support::warren_truss(), method, "Warren truss");
    }
}
