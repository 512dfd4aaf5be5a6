// The three displacement methods (slope-deflection, moment distribution,
// Kani) on textbook beams and portals, through the solver entry: the same
// hand-worked end moments and reactions by every method, balanced checks and
// a passed matrix cross-check; and the refusals they share.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/value.hpp"
#include "solver/methods/entry.hpp"
#include "solver/methods/kani.hpp"
#include "solver/methods/moment_distribution.hpp"
#include "solver/methods/options.hpp"
#include "solver/methods/slope_deflection.hpp"
#include "support/indeterminate_frames.hpp"
#include "support/structures.hpp"
#include "support/temp_log.hpp"

namespace {

namespace ms = model::structure;
namespace dp = solver::methods::displacement;
using solver::methods::AnalysisOptions;
using solver::result::AnalysisResult;
using test_support::classification;

[[maybe_unused]] const auto* const kLog = test_support::temp_log();

const char* const kMethods[] = {"slope_deflection", "moment_distribution", "kani"};

struct Reaction {
    int node;
    const char* component;
    double value;
};

struct MemberMoments {
    int member;
    double Mi;
    double Mj;
};

struct Case {
    const char* name;
    ms::StructuralModel model;
    const char* stype;
    std::vector<MemberMoments> moments;  // CCW on the member
    std::vector<Reaction> reactions;
    double tol = 1e-6;  // relative to the value (absolute below 1)
};

void expect_close(double actual, double expected, const std::string& what, double tol = 1e-6) {
    EXPECT_NEAR(actual, expected, tol * std::max(1.0, std::abs(expected))) << what;
}

std::vector<Case> textbook_cases() {
    using namespace test_support;
    const double MB = 1245.0 / 14.0;  // overhang case, hogging at B
    return {
        // M_B = 2730/28; R_A = 60 − 97.5/8, R_C = 45 − 97.5/6, R_B the rest.
        {"two spans 8 + 6 m, 15 kN/m",
         two_span_beam(),
         "beam",
         {{1, 0.0, -97.5}, {2, 97.5, 0.0}},
         {{1, "Rx", 0.0}, {1, "Ry", 47.8125}, {2, "Rn", 133.4375}, {3, "Rn", 28.75}}},
        // M_C = 20·2 = 40; R_A = 60 − M_B/8 = 5475/112; R_B = 60 + M_B/8 + 45 +
        // (M_B − 40)/6; R_C = 45 − (M_B − 40)/6 + 20.
        {"two spans with a 2 m overhang",
         two_span_with_overhang(),
         "beam",
         {{1, 0.0, -MB}, {2, MB, -40.0}, {3, 40.0, 0.0}},
         {{1, "Ry", 5475.0 / 112.0},
          {2, "Rn", 60.0 + MB / 8.0 + 45.0 + (MB - 40.0) / 6.0},
          {3, "Rn", 45.0 - (MB - 40.0) / 6.0 + 20.0}}},
        // EIθ_B = 20/1.55: M_AB = 0.4·EIθ_B + 50 = 1710/31, M_BA = 0.8·EIθ_B − 50.
        {"fixed A, rollers at 5 and 9",
         propped_two_span(),
         "beam",
         {{1, 1710.0 / 31.0, -1230.0 / 31.0}, {2, 1230.0 / 31.0, 0.0}},
         {{1, "Ry", 1956.0 / 31.0},
          {1, "Mz", 1710.0 / 31.0},
          {2, "Rn", 5383.0 / 62.0},
          {3, "Rn", 625.0 / 62.0}}},
        // θ = 22.5/EI clockwise, Δ = 67.5/EI: bases 30, tops 15; H 15 each;
        // V = (90 − 60)/9.
        {"fixed-base portal, 30 kN sideways",
         portal("fixed"),
         "frame",
         {{1, 30.0, 15.0}, {2, -15.0, -15.0}, {3, 15.0, 30.0}},
         {{1, "Rx", -15.0},
          {1, "Ry", -10.0 / 3.0},
          {1, "Mz", 30.0},
          {4, "Rx", -15.0},
          {4, "Ry", 10.0 / 3.0},
          {4, "Mz", 30.0}}},
        // FEMs 72 and 36; clockwise M_AB −90/7, M_BA 261/7, M_CB 387/7,
        // M_DC −414/7.
        {"fixed-base portal, sideways and 54 kN on the beam",
         portal("fixed", true),
         "frame",
         {{1, 90.0 / 7.0, -261.0 / 7.0},
          {2, 261.0 / 7.0, -387.0 / 7.0},
          {3, 387.0 / 7.0, 414.0 / 7.0}},
         {{1, "Rx", 57.0 / 7.0},
          {1, "Ry", 34.0},
          {1, "Mz", 90.0 / 7.0},
          {4, "Rx", -267.0 / 7.0},
          {4, "Ry", 20.0},
          {4, "Mz", 414.0 / 7.0}}},
        // Pinned bases: each column takes 15 kN, top moments 15·3 = 45;
        // V = 90/9.
        {"pinned-base portal, 30 kN sideways",
         portal("pin"),
         "frame",
         {{1, 0.0, 45.0}, {2, -45.0, -45.0}, {3, 45.0, 0.0}},
         {{1, "Rx", -15.0}, {1, "Ry", -10.0}, {4, "Rx", -15.0}, {4, "Ry", 10.0}}},
        // Two sway modes; an exact stiffness solve with rigid members, quoted
        // to six figures.
        {"two storeys, one bay",
         two_storey_frame(),
         "frame",
         {{1, 14.8017, 0.16519},
          {2, -23.8708, -27.6524},
          {3, 31.4904, 33.5427},
          {4, 40.5000, 51.0231},
          {5, 23.7056, -74.0427},
          {6, 27.6524, -51.0231}},
         {{1, "Rx", -3.74172},
          {1, "Ry", 107.715},
          {1, "Mz", 14.8017},
          {4, "Rx", -16.2583},
          {4, "Ry", 132.285},
          {4, "Mz", 31.4904}},
         1e-5},
    };
}

TEST(DisplacementMethods, TextbookCasesByEveryMethod) {
    for (const Case& c : textbook_cases()) {
        for (const char* method : kMethods) {
            SCOPED_TRACE(std::string(c.name) + " by " + method);
            const AnalysisResult r =
                solver::methods::run(c.model, classification(c.stype, 1), method);
            ASSERT_TRUE(r.ok) << r.message;
            EXPECT_EQ(r.primary_method, method);
            const core::Value& moments = r.record.get("moments");
            for (const MemberMoments& m : c.moments) {
                if (!moments.contains(dp::id_key(m.member))) {
                    // A pruned overhang has no solved moments; its end
                    // actions come from the statics.
                    const auto& ef = r.end_forces.at(m.member);
                    expect_close(ef.M_i, m.Mi, "M_i of pruned member", c.tol);
                    expect_close(ef.M_j, m.Mj, "M_j of pruned member", c.tol);
                    continue;
                }
                const core::Value& pair = moments.get(dp::id_key(m.member));
                const std::string id = dp::id_key(m.member);
                expect_close(pair.at(0).as_number(), m.Mi, "M_i of " + id, c.tol);
                expect_close(pair.at(1).as_number(), m.Mj, "M_j of " + id, c.tol);
                expect_close(r.end_forces.at(m.member).M_i, m.Mi, "end force M_i of " + id, c.tol);
                expect_close(r.end_forces.at(m.member).M_j, m.Mj, "end force M_j of " + id, c.tol);
            }
            for (const Reaction& x : c.reactions) {
                expect_close(r.reaction(x.node, x.component), x.value,
                             std::string(x.component) + " at " + dp::id_key(x.node), c.tol);
            }
            EXPECT_TRUE(r.checks.get("all_satisfied").as_bool());
            ASSERT_TRUE(r.crosscheck.has_value());
            EXPECT_TRUE(r.crosscheck->passed) << r.crosscheck->max_difference;
        }
    }
}

// What the methods cannot solve reaches the student as the entry's
// messages, and a method's own refusal comes back unchanged.
TEST(DisplacementMethods, FailuresThroughTheEntry) {
    // Two rollers: the beam slides sideways, a sway equation with no
    // member in it.
    const ms::StructuralModel sliding({ms::Node(1, 0, 0), ms::Node(2, 6, 0)},
                                      {test_support::steel(1, 1, 2)},
                                      {ms::Support(1, "roller"), ms::Support(2, "roller")});
    // A member of zero length between joints 2 and 3.
    const ms::StructuralModel zero_length(
        {ms::Node(1, 0, 0), ms::Node(2, 5, 0), ms::Node(3, 5, 0), ms::Node(4, 10, 0)},
        {test_support::steel(1, 1, 2), test_support::steel(2, 2, 3), test_support::steel(3, 3, 4)},
        {ms::Support(1, "fixed"), ms::Support(2, "roller"), ms::Support(4, "fixed")});
    for (const char* method : kMethods) {
        SCOPED_TRACE(method);
        const AnalysisResult s = solver::methods::run(sliding, classification("beam"), method);
        EXPECT_FALSE(s.ok);
        EXPECT_EQ(s.message, solver::methods::NO_UNIQUE_SOLUTION);
        EXPECT_EQ(s.primary_method, method);

        const AnalysisResult z = solver::methods::run(zero_length, classification("beam"), method);
        EXPECT_FALSE(z.ok);
        EXPECT_EQ(z.message, "float division by zero");

        const AnalysisResult t =
            solver::methods::run(test_support::portal(), classification("truss"), method);
        EXPECT_FALSE(t.ok);
        EXPECT_NE(t.message.find("applies to beams and rigid frames."), std::string::npos);
        EXPECT_EQ(t.primary_method, "");
    }
    const AnalysisResult md =
        solver::methods::run(test_support::portal(), classification("frame"), "moment_distribution",
                             std::nullopt, AnalysisOptions{.max_iterations = 1});
    EXPECT_FALSE(md.ok);
    EXPECT_EQ(md.message, solver::methods::moment_distribution::SWAY_NOT_SETTLED);
}

// Without any section every member has EI 1.0 and the answer is the same;
// with sections on some members only, the others take EI 1.0 beside them.
TEST(DisplacementMethods, MissingRigidities) {
    for (const char* method : kMethods) {
        SCOPED_TRACE(method);
        const AnalysisResult r = solver::methods::run(test_support::portal("fixed", true, false),
                                                      classification("frame"), method);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_TRUE(r.record.get("setup").get("constant_EI").as_bool());
        expect_close(r.record.get("moments").get("2").at(1).as_number(), -387.0 / 7.0, "M_CB");
        EXPECT_TRUE(r.crosscheck.has_value() && r.crosscheck->passed);
    }

    // Steel columns, a beam without a section: the beam's EI 1.0 barely
    // holds the column tops, so each column is nearly a cantilever taking
    // 15 kN: just under 15·3 = 45 at its base.
    ms::StructuralModel mixed = test_support::portal("fixed");
    auto members = mixed.members();
    members[1] = test_support::member(2, 2, 3);
    mixed = ms::StructuralModel(mixed.nodes(), members, mixed.supports(), mixed.nodal_loads());
    const auto r =
        solver::methods::slope_deflection::solve(mixed, classification("frame"), AnalysisOptions{});
    ASSERT_TRUE(r.ok);
    const auto rec = solver::methods::slope_deflection::SlopeDeflectionRecord::from_value(r.record);
    EXPECT_FALSE(rec.setup.constant_EI);
    EXPECT_EQ(rec.setup.members.at(2).EI, 1.0);
    EXPECT_EQ(rec.setup.members.at(1).EI, test_support::kEI);
    EXPECT_GT(rec.moments.at(1).first, 44.99);
    EXPECT_LT(rec.moments.at(1).first, 45.0);
}

}  // namespace
