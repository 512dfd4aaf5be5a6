// End to end without a user interface: building frames under lateral load
// by the portal and cantilever methods, and cables, classified and solved
// through the analysis commands and held against hand results.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "engine/types.hpp"
#include "solver/methods/approximate.hpp"
#include "solver/methods/cable.hpp"
#include "support/indeterminate_frames.hpp"
#include "support/temp_log.hpp"

namespace {

namespace ac = app::commands;
namespace ap = solver::methods::approximate;
namespace mc = solver::methods::cable;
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
    const StructuralModel m(
        {model::structure::Node(1, 0, 0), model::structure::Node(2, 3, 4),
         model::structure::Node(3, 8, 4)},
        {test_support::steel(1, 1, 2), test_support::steel(2, 2, 3)},
        {model::structure::Support(1, "fixed"), model::structure::Support(3, "pin")},
        {model::structure::NodalLoad(1, 2, 10.0, 0.0)});
    const auto r = ac::run_analysis(m, "portal_method");
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->message, "Approximate methods need vertical columns and horizontal beams.");
    EXPECT_EQ(r->primary_method, "portal_method");
}

// A cable of span 80 between pins at joints 1 and 5 (5 `rise` higher), joints
// every 20 m drawn on a parabola 5 m below the chord at mid-span.
StructuralModel cable80(const std::string& kind, double sag, double w, double rise = 0.0,
                        std::vector<model::structure::NodalLoad> loads = {}) {
    using namespace model::structure;
    std::vector<Node> nodes;
    for (int k = 0; k <= 4; ++k) {
        const double x = 20.0 * k;
        nodes.emplace_back(k + 1, x, rise * x / 80 - 20.0 * x * (80 - x) / 6400);
    }
    return StructuralModel(
        nodes, {Member(1, 1, 2), Member(2, 2, 3), Member(3, 3, 4), Member(4, 4, 5)},
        {Support(1, "pin"), Support(5, "pin")}, std::move(loads), {}, std::nullopt,
        DEFAULT_LOAD_CASE_NAME, "", CableSpec(kind, {1, 2, 3, 4, 5}, sag, 40.0, w));
}

TEST(CableAnalysis, ParabolicAndCatenaryCables) {
    struct Case {
        const char* name;
        StructuralModel model;
        double H, V_a, V_b, T_a, T_b, T_max, length;
    };
    const std::vector<Case> cases = {
        // H = wL²/8d = 1600; V = wL/2 ∓ H·rise/L; T = √(H² + V²); length the
        // arc ∫√(1 + y′²) dx (80.8257 level, 80.9227 inclined).
        {"parabola", cable80("parabolic", 5.0, 10.0), 1600, 400, 400, 1649.242, 1649.242, 1649.242,
         80.826},
        {"parabola inclined", cable80("parabolic", 5.0, 10.0, 4.0), 1600, 320, 480, 1631.686,
         1670.449, 1670.449, 80.923},
        // c·(cosh(40/c) − 1) = 8 with c = H/w; T_max = H + w·f.
        {"catenary", cable80("catenary", 8.0, 0.5), 50.653, 20.524, 20.524, 54.653, 54.653, 54.653,
         82.095},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cls = ac::classify(c.model);
        ASSERT_TRUE(cls->can_analyze());
        EXPECT_EQ(cls->structure_type(), "cable");
        const auto r = ac::run_analysis(c.model, "cable_analysis", std::nullopt, std::nullopt, cls);
        ASSERT_TRUE(r->ok) << r->message;
        EXPECT_EQ(r->primary_method, "cable_analysis");
        EXPECT_EQ(r->structure_type, "cable");
        // No shared finishing for a cable.
        EXPECT_TRUE(r->fields.empty());
        EXPECT_FALSE(r->crosscheck.has_value());
        EXPECT_FALSE(r->deflection_method.has_value());
        const mc::CableRecord rec = mc::CableRecord::from_value(r->record);
        EXPECT_NEAR(rec.H, c.H, 1e-3);
        EXPECT_NEAR(rec.V_a, c.V_a, 1e-3);
        EXPECT_NEAR(rec.V_b, c.V_b, 1e-3);
        EXPECT_NEAR(rec.T_a, c.T_a, 1e-3);
        EXPECT_NEAR(rec.T_b, c.T_b, 1e-3);
        EXPECT_NEAR(rec.T_max, c.T_max, 1e-3);
        EXPECT_NEAR(rec.length, c.length, 1e-3);
        // Equilibrium: ΣRx = 0 and the supports carry the load.
        EXPECT_NEAR(r->reaction(1, "Rx") + r->reaction(5, "Rx"), 0.0, 1e-12);
        EXPECT_NEAR(r->reaction(1, "Ry") + r->reaction(5, "Ry"), rec.total_down, 1e-6);
        EXPECT_NEAR(rec.sag_found, rec.sag, 1e-7);
    }
    // The parabola lies 3.75 m below the chord at the quarter point.
    const auto r = ac::run_analysis(cable80("parabolic", 5.0, 10.0), "cable_analysis");
    EXPECT_NEAR(mc::CableRecord::from_value(r->record).rows.at(1).y, -3.75, 1e-9);
}

TEST(CableAnalysis, TwoPointLoads) {
    // 20 kN at 10 and 20 m on a 30 m cable, sag 3 at 10 m: H = 200/3, V = 20.
    using namespace model::structure;
    const StructuralModel m(
        {Node(1, 0, 0), Node(2, 10, -3), Node(3, 20, -3), Node(4, 30, 0)},
        {Member(1, 1, 2), Member(2, 2, 3), Member(3, 3, 4)}, {Support(1, "pin"), Support(4, "pin")},
        {NodalLoad(1, 2, 0.0, -20.0), NodalLoad(2, 3, 0.0, -20.0)}, {}, std::nullopt,
        DEFAULT_LOAD_CASE_NAME, "", CableSpec("parabolic", {1, 2, 3, 4}, 3.0, 10.0, 0.0));
    const auto r = ac::run_analysis(m, "cable_analysis");
    ASSERT_TRUE(r->ok) << r->message;
    const mc::CableRecord rec = mc::CableRecord::from_value(r->record);
    EXPECT_NEAR(rec.H, 66.67, 5e-3);
    EXPECT_NEAR(rec.V_a, 20.0, 1e-9);
    EXPECT_NEAR(rec.T_max, 69.60, 5e-3);
    EXPECT_NEAR(rec.reshaped, 0.0, 1e-9);
    EXPECT_NEAR(r->axial.at(2), 200.0 / 3.0, 1e-9);  // level middle segment
}

}  // namespace
