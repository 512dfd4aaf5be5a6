// End to end without a user interface: indeterminate beams and frames
// classified, offered and solved by slope-deflection, moment distribution
// and Kani's method through the analysis commands, held against hand
// results and the matrix cross-check, and given a worked solution.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "engine/types.hpp"
#include "support/indeterminate_frames.hpp"
#include "support/temp_log.hpp"

namespace {

namespace ac = app::commands;
using engine::types::MethodState;
using model::structure::StructuralModel;

[[maybe_unused]] const auto* const kLog = test_support::temp_log();

const char* const kMethods[] = {"slope_deflection", "moment_distribution", "kani"};

double moment(const solver::result::AnalysisResult& r, const char* member, int end) {
    return r.record.get("moments").get(member).at(static_cast<std::size_t>(end)).as_number();
}

TEST(DisplacementAnalysis, TwoSpanBeamByEveryMethod) {
    const StructuralModel m = test_support::two_span_beam();
    const auto cls = ac::classify(m);
    ASSERT_TRUE(cls->can_analyze());
    EXPECT_EQ(cls->degree(), 1);
    for (const char* method : kMethods) {
        SCOPED_TRACE(method);
        const auto r = ac::run_analysis(m, method, std::nullopt, std::nullopt, cls);
        ASSERT_TRUE(r->ok) << r->message;
        EXPECT_EQ(r->primary_method, method);
        // 97.5 hogging at B (clockwise on the left span's end).
        EXPECT_NEAR(moment(*r, "1", 1), -97.5, 1e-7);
        EXPECT_NEAR(r->reaction(1, "Ry"), 47.8125, 1e-7);
        EXPECT_NEAR(r->reaction(2, "Rn"), 133.4375, 1e-7);
        EXPECT_NEAR(r->reaction(3, "Rn"), 28.75, 1e-7);
        ASSERT_TRUE(r->crosscheck.has_value());
        EXPECT_TRUE(r->crosscheck->passed);
        EXPECT_TRUE(r->checks.get("all_satisfied").as_bool());
        EXPECT_FALSE(r->checks.as_map().contains("crosscheck_failed"));
        // The finishing adds the member fields: the sagging peak of span AB
        // is where the shear vanishes, 47.8125/15 m from A.
        ASSERT_TRUE(r->fields.contains(1));
        const double x = 47.8125 / 15.0;
        EXPECT_NEAR(r->fields.at(1).M(x), 47.8125 * x / 2.0, 1e-6);
        const auto doc = ac::build_solution(m, *r, "student", cls);
        ASSERT_TRUE(doc);
    }
}

TEST(DisplacementAnalysis, SideswayPortalByEveryMethod) {
    const StructuralModel m = test_support::portal("fixed");
    const auto cls = ac::classify(m);
    ASSERT_TRUE(cls->can_analyze());
    EXPECT_EQ(cls->structure_type(), "frame");
    EXPECT_EQ(cls->degree(), 3);
    for (const char* method : kMethods) {
        SCOPED_TRACE(method);
        const auto r = ac::run_analysis(m, method, std::nullopt, std::nullopt, cls);
        ASSERT_TRUE(r->ok) << r->message;
        // Bases 30, tops 15 (counter-clockwise on the columns); 15 kN each.
        EXPECT_NEAR(moment(*r, "1", 0), 30.0, 1e-8);
        EXPECT_NEAR(moment(*r, "1", 1), 15.0, 1e-8);
        EXPECT_NEAR(moment(*r, "3", 1), 30.0, 1e-8);
        EXPECT_NEAR(r->reaction(1, "Rx"), -15.0, 1e-8);
        EXPECT_NEAR(r->reaction(4, "Ry"), 10.0 / 3.0, 1e-8);
        ASSERT_TRUE(r->crosscheck.has_value());
        EXPECT_TRUE(r->crosscheck->passed);
        EXPECT_TRUE(r->checks.get("all_satisfied").as_bool());
        EXPECT_TRUE(ac::build_solution(m, *r, "student", cls));
    }
}

// Offered as needing data only when some members have E and I and others
// lack them; with none at all every member has the same EI and the
// rotations come out as EI multiples.
TEST(DisplacementAnalysis, MissingSectionsInTheCatalogueAndTheAnswer) {
    const StructuralModel real = test_support::two_span_beam(true);
    const StructuralModel none = test_support::two_span_beam(false);
    auto members = real.members();
    members[1] = test_support::member(2, 2, 3);
    const StructuralModel mixed(real.nodes(), members, real.supports(), real.nodal_loads(),
                                real.member_loads());

    const auto state = [](const StructuralModel& m, const char* code) {
        const auto offer = ac::classify(m)->find(code);
        EXPECT_TRUE(offer.has_value()) << code;
        return offer ? offer->state() : MethodState::NOT_APPLICABLE;
    };
    for (const char* method : kMethods) {
        SCOPED_TRACE(method);
        EXPECT_NE(state(real, method), MethodState::NEEDS_DATA);
        EXPECT_NE(state(none, method), MethodState::NEEDS_DATA);
        EXPECT_EQ(state(mixed, method), MethodState::NEEDS_DATA);
    }

    const auto cls = ac::classify(none);
    EXPECT_TRUE(cls->assumes_constant_EI());
    for (const char* method : kMethods) {
        SCOPED_TRACE(method);
        const auto r = ac::run_analysis(none, method, std::nullopt, std::nullopt, cls);
        ASSERT_TRUE(r->ok) << r->message;
        EXPECT_TRUE(r->assumes_constant_EI);
        EXPECT_TRUE(r->record.get("setup").get("constant_EI").as_bool());
        EXPECT_NEAR(moment(*r, "2", 0), 97.5, 1e-7);
        EXPECT_TRUE(r->crosscheck.has_value() && r->crosscheck->passed);
    }
    // θ_A = −190/EI, θ_B = 60/EI, θ_C = 37.5/EI with EI = 1.
    const auto sd = ac::run_analysis(none, "slope_deflection", std::nullopt, std::nullopt, cls);
    const auto& rotations = sd->record.get("rotations");
    EXPECT_NEAR(rotations.get("1").as_number(), -190.0, 1e-7);
    EXPECT_NEAR(rotations.get("2").as_number(), 60.0, 1e-7);
    EXPECT_NEAR(rotations.get("3").as_number(), 37.5, 1e-7);
}

}  // namespace
