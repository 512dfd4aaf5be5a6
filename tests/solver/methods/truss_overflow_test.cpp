// Truss loads so large that the joint-by-joint working overflows are
// refused with the one overflow message of the analysis, never as a
// geometry fault.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/structure.hpp"
#include "solver/methods/entry.hpp"
#include "solver/methods/truss.hpp"
#include "solver/result.hpp"
#include "support/structures.hpp"

namespace {

namespace ms = model::structure;

// The Pratt truss of the textbook fixtures with every panel load scaled.
ms::StructuralModel pratt_loaded(double scale) {
    ms::StructuralModel::Fields f = test_support::pratt_truss().fields();
    std::vector<ms::NodalLoad> loads;
    for (const ms::NodalLoad& l : f.nodal_loads) loads.emplace_back(l.id(), l.node(), l.fx() * scale, l.fy() * scale);
    f.nodal_loads = std::move(loads);
    return ms::StructuralModel(f);
}

TEST(TrussOverflow, HugeLoadsGiveTheOverflowMessage) {
    const auto cls = test_support::classification("truss", 0);
    for (const char* method : {"method_of_joints", "tension_coefficients"}) {
        SCOPED_TRACE(method);
        // 20 kN × 5e198 = 1e200 kN at each lower panel joint.
        const solver::result::AnalysisResult huge = solver::methods::run(pratt_loaded(5e198), cls, method);
        EXPECT_FALSE(huge.ok);
        EXPECT_EQ(huge.message, std::string(solver::result::TOO_LARGE));
        // The same truss under ordinary loads solves: 50 kN at each support.
        const solver::result::AnalysisResult fine = solver::methods::run(pratt_loaded(1.0), cls, method);
        ASSERT_TRUE(fine.ok) << fine.message;
        EXPECT_NEAR(fine.reaction(1, "Ry"), 50.0, 1e-9);
    }
}

}  // namespace
