// End to end without a user interface: building frames under lateral load
// by the portal and cantilever methods, and cables, classified and solved
// through the analysis commands and held against hand results.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/commands.hpp"
#include "engine/types.hpp"
#include "solver/methods/approximate.hpp"
#include "support/indeterminate_frames.hpp"
#include "support/temp_log.hpp"

namespace {

namespace ac = app::commands;
namespace ap = solver::methods::approximate;
using model::structure::StructuralModel;

[[maybe_unused]] const auto* const kLog = test_support::temp_log();

double moment(const solver::result::AnalysisResult& r, const char* member, int end) {
    return r.record.get("moments").get(member).at(static_cast<std::size_t>(end)).as_number();
}

TEST(ApproximateAnalysis, TwoBayFrameByThePortalMethod) {
    const StructuralModel m = test_support::two_bay_frame(true);
    const auto cls = ac::classify(m);
    ASSERT_TRUE(cls->can_analyze());
    EXPECT_EQ(cls->structure_type(), "frame");
    const auto r = ac::run_analysis(m, "portal_method", std::nullopt, std::nullopt, cls);
    ASSERT_TRUE(r->ok) << r->message;
    EXPECT_EQ(r->primary_method, "portal_method");
    // Column shears 11.25, 22.5, 11.25 at mid-height: end moments 33.75,
    // 67.5, 33.75; beams 33.75 at every end (clockwise on the beam).
    EXPECT_NEAR(moment(*r, "1", 0), 33.75, 1e-9);
    EXPECT_NEAR(moment(*r, "2", 1), 67.5, 1e-9);
    EXPECT_NEAR(moment(*r, "3", 0), 33.75, 1e-9);
    EXPECT_NEAR(moment(*r, "4", 0), -33.75, 1e-9);
    EXPECT_NEAR(moment(*r, "5", 1), -33.75, 1e-9);
    EXPECT_NEAR(r->reaction(1, "Ry"), -11.25, 1e-9);
    EXPECT_NEAR(r->reaction(2, "Ry"), 3.75, 1e-9);
    EXPECT_NEAR(r->reaction(3, "Ry"), 7.5, 1e-9);
    EXPECT_NEAR(r->reaction(2, "Rx"), -22.5, 1e-9);
    // The finishing checks equilibrium and adds fields; the approximate
    // methods are not held against the matrix analysis.
    EXPECT_TRUE(r->checks.get("all_satisfied").as_bool());
    EXPECT_FALSE(r->crosscheck.has_value());
    EXPECT_TRUE(r->fields.contains(4));
    EXPECT_TRUE(ac::build_solution(m, *r, "student", cls));
}

TEST(ApproximateAnalysis, TwoBayFrameByTheCantileverMethod) {
    const StructuralModel m = test_support::two_bay_frame(true);
    const auto cls = ac::classify(m);
    const auto r = ac::run_analysis(m, "cantilever_method", std::nullopt, std::nullopt, cls);
    ASSERT_TRUE(r->ok) << r->message;
    const ap::CantileverRecord rec = ap::CantileverRecord::from_value(r->record);
    // x̄ = 7, Σ A(x − x̄)² = 114, Mot = 45·3 = 135.
    EXPECT_NEAR(rec.stories.at(0).xbar, 7.0, 1e-12);
    EXPECT_NEAR(rec.stories.at(0).Mot, 135.0, 1e-12);
    EXPECT_NEAR(rec.stories[0].columns.at(0).N, 8.289, 5e-4);
    EXPECT_NEAR(rec.stories[0].columns.at(1).N, 1.184, 5e-4);
    EXPECT_NEAR(rec.stories[0].columns.at(2).N, -9.474, 5e-4);
    EXPECT_NEAR(moment(*r, "4", 0), -24.87, 5e-3);
    EXPECT_NEAR(moment(*r, "5", 1), -42.63, 5e-3);
    // Column shears 8.29, 22.50, 14.21 are the base reactions.
    EXPECT_NEAR(r->reaction(1, "Rx"), -8.29, 5e-3);
    EXPECT_NEAR(r->reaction(2, "Rx"), -22.5, 1e-9);
    EXPECT_NEAR(r->reaction(3, "Rx"), -14.21, 5e-3);
    EXPECT_TRUE(r->checks.get("all_satisfied").as_bool());
    EXPECT_TRUE(ac::build_solution(m, *r, "student", cls));
}

TEST(ApproximateAnalysis, RefusalsReachTheStudent) {
    // An inclined member: the layout's value error becomes the message.
    const StructuralModel m({model::structure::Node(1, 0, 0), model::structure::Node(2, 3, 4),
                             model::structure::Node(3, 8, 4)},
                            {test_support::steel(1, 1, 2), test_support::steel(2, 2, 3)},
                            {model::structure::Support(1, "fixed"),
                             model::structure::Support(3, "pin")},
                            {model::structure::NodalLoad(1, 2, 10.0, 0.0)});
    const auto r = ac::run_analysis(m, "portal_method");
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->message, "Approximate methods need vertical columns and horizontal beams.");
    EXPECT_EQ(r->primary_method, "portal_method");
}

}  // namespace
