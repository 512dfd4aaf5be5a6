// The matrix stiffness method, alone and through the solver entry, against
// textbook results for beams and trusses.
#include "solver/methods/stiffness.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/value.hpp"
#include "engine/types.hpp"
#include "model/structure.hpp"
#include "solver/methods/common.hpp"
#include "solver/methods/entry.hpp"
#include "solver/methods/options.hpp"
#include "solver/result.hpp"
#include "support/structures.hpp"

namespace {

using namespace model::structure;
using solver::methods::AnalysisOptions;
using solver::result::AnalysisResult;
namespace stiffness = solver::methods::stiffness;

using test_support::beam_member;
using test_support::classification;
using test_support::kA;
using test_support::kE;
using test_support::kI;
using test_support::propped_cantilever;
using test_support::udl;

int position(const core::Value& labels, const std::string& name) {
    for (std::size_t k = 0; k < labels.size(); ++k) {
        if (labels.at(k).as_text() == name) return static_cast<int>(k);
    }
    ADD_FAILURE() << "no degree of freedom " << name;
    return -1;
}

bool contains(const core::Value& list, int value) {
    for (const core::Value& v : list.as_list()) {
        if (v.as_int() == value) return true;
    }
    return false;
}

TEST(DirectStiffness, ProppedCantileverUnderUniformLoad) {
    // w = 10 kN/m, L = 6 m: R_A = 5wL/8 = 37.5, R_B = 3wL/8 = 22.5,
    // M_A = wL²/8 = 45 kN·m counter-clockwise.
    const AnalysisResult r =
        solver::methods::run(propped_cantilever(), classification("beam"), "direct_stiffness");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.primary_method, "direct_stiffness");
    EXPECT_NEAR(r.reaction(1, "Ry"), 37.5, 1e-9);
    EXPECT_NEAR(r.reaction(1, "Mz"), 45.0, 1e-9);
    EXPECT_NEAR(r.reaction(1, "Rx"), 0.0, 1e-9);
    EXPECT_NEAR(r.reaction(2, "Rn"), 22.5, 1e-9);
    const auto& ef = r.end_forces.at(1);
    EXPECT_NEAR(ef.M_i, 45.0, 1e-9);
    EXPECT_NEAR(ef.V_i, 37.5, 1e-9);
    EXPECT_NEAR(ef.V_j, 22.5, 1e-9);
    EXPECT_NEAR(ef.M_j, 0.0, 1e-9);

    // The worked record: the method's seven keys, then the finishing's.
    const std::vector<std::string> keys = r.record.as_map().keys();
    ASSERT_GE(keys.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 7),
              (std::vector<std::string>{"method", "labels", "K", "P", "d", "free", "kind"}));
    EXPECT_EQ(r.record.get("method").as_text(), "direct_stiffness");
    EXPECT_EQ(r.record.get("kind").as_text(), "frame");
    const std::size_t n = r.record.get("labels").size();
    EXPECT_EQ(r.record.get("K").size(), n);
    EXPECT_EQ(r.record.get("K").at(0).size(), n);
    EXPECT_EQ(r.record.get("P").size(), n);
    EXPECT_EQ(r.record.get("d").size(), n);
    // Free: the rotation at the fixed end is not; both the rotation and the
    // horizontal translation at the roller are.
    const core::Value& labels = r.record.get("labels");
    EXPECT_FALSE(contains(r.record.get("free"), position(labels, "rz@1")));
    EXPECT_TRUE(contains(r.record.get("free"), position(labels, "rz@2")));
    EXPECT_TRUE(contains(r.record.get("free"), position(labels, "ux@2")));
    EXPECT_FALSE(contains(r.record.get("free"), position(labels, "uy@2")));
    // θ_B = wL³/48EI (counter-clockwise) at the propped end.
    const double theta_B = 10.0 * 216.0 / (48.0 * kE * kI);
    EXPECT_NEAR(r.displacements->at(2).rz, theta_B, 1e-12);
    EXPECT_NEAR(r.record.get("d").at(position(labels, "rz@2")).as_number(), theta_B, 1e-12);

    // Finishing: displacements kept, checks satisfied, axial note, no cross-check.
    EXPECT_TRUE(r.checks.get("all_satisfied").as_bool());
    EXPECT_FALSE(r.crosscheck.has_value());
    ASSERT_EQ(r.record.get("notes").size(), 1u);
    EXPECT_EQ(r.record.get("notes").at(0).as_text(), solver::methods::common::AXIAL_NOTE);
    EXPECT_TRUE(r.record.get("displacements_real").as_bool());
}

TEST(DirectStiffness, ItsAnswerPassesTheMatrixCrosscheckUnderAnotherCode) {
    const std::vector<solver::methods::RegistryEntry> registry{
        {"slope_deflection", "slope_deflection", "solve", &stiffness::solve}};
    const AnalysisResult r = solver::methods::detail::run_with(
        registry, propped_cantilever(), classification("beam"), "slope_deflection");
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_TRUE(r.crosscheck.has_value());
    EXPECT_TRUE(r.crosscheck->passed);
    EXPECT_LE(r.crosscheck->max_difference, 1e-9);
    EXPECT_FALSE(r.checks.contains("crosscheck_failed"));
}

TEST(DirectStiffness, FixedFixedBeamRestrainsEveryDegreeOfFreedom) {
    // End moments wL²/12 = 30 kN·m, shears wL/2 = 30 kN.
    const StructuralModel m({Node(1, 0, 0), Node(2, 6, 0)}, {beam_member(1, 1, 2)},
                            {Support(1, "fixed"), Support(2, "fixed")}, {}, {udl(1, 1, 6.0, 10.0)});
    const AnalysisResult r = stiffness::solve(m, classification("beam"), AnalysisOptions{});
    ASSERT_TRUE(r.ok) << r.message;
    const auto& ef = r.end_forces.at(1);
    EXPECT_NEAR(ef.M_i, 30.0, 1e-9);
    EXPECT_NEAR(ef.M_j, -30.0, 1e-9);
    EXPECT_NEAR(ef.V_i, 30.0, 1e-9);
    EXPECT_NEAR(ef.V_j, 30.0, 1e-9);
    EXPECT_EQ(r.record.get("free").size(), 0u);
    for (const core::Value& d : r.record.get("d").as_list()) EXPECT_EQ(d.as_number(), 0.0);
    // The method leaves the stamps to the entry.
    EXPECT_EQ(r.primary_method, "");
    EXPECT_EQ(r.load_case_name, "");
}

TEST(DirectStiffness, TrussNeedsOnlyEAndA) {
    // Two bars from (0, 0) and (4, 0) meeting at (2, 2) under 10 kN down:
    // each in compression 10/√2 kN.
    const StructuralModel m({Node(1, 0, 0), Node(2, 4, 0), Node(3, 2, 2)},
                            {beam_member(1, 1, 3, kE, kA, std::nullopt),
                             beam_member(2, 2, 3, kE, kA, std::nullopt)},
                            {Support(1, "pin"), Support(2, "pin")}, {NodalLoad(1, 3, 0, -10.0)});
    const AnalysisResult truss = stiffness::solve(m, classification("truss"), AnalysisOptions{});
    ASSERT_TRUE(truss.ok) << truss.message;
    EXPECT_EQ(truss.record.get("kind").as_text(), "truss");
    EXPECT_NEAR(truss.axial.at(1), -10.0 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(truss.axial.at(2), -10.0 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(truss.reaction(1, "Ry"), 5.0, 1e-9);
    EXPECT_EQ(truss.displacements->at(3).rz, 0.0);

    const AnalysisResult frame = stiffness::solve(m, classification("frame"), AnalysisOptions{});
    EXPECT_FALSE(frame.ok);
    EXPECT_EQ(frame.message, "The Matrix Stiffness Method needs E, A and I for every member.");
    EXPECT_TRUE(frame.reactions.empty());
    EXPECT_TRUE(frame.record.as_map().empty());
}

TEST(DirectStiffness, RefusesMissingProperties) {
    struct Case {
        const char* name;
        Member member;
        std::string stype;
    };
    const std::vector<Case> cases{
        {"zero area", beam_member(1, 1, 2, kE, 0.0, kI), "beam"},
        {"no E", beam_member(1, 1, 2, std::nullopt, kA, kI), "frame"},
        {"negative I", beam_member(1, 1, 2, kE, kA, -1.0), "beam"},
        {"truss without A", beam_member(1, 1, 2, kE, std::nullopt, kI), "truss"},
    };
    for (const Case& c : cases) {
        const StructuralModel m({Node(1, 0, 0), Node(2, 6, 0)}, {c.member},
                                {Support(1, "fixed"), Support(2, "roller")});
        const AnalysisResult r = stiffness::solve(m, classification(c.stype), AnalysisOptions{});
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.message, stiffness::NEEDS_PROPERTIES) << c.name;
    }
}

TEST(DirectStiffness, InclinedRollerFreesBothTranslations) {
    const StructuralModel m({Node(1, 0, 0), Node(2, 6, 0)}, {beam_member(1, 1, 2)},
                            {Support(1, "pin"), Support(2, "roller", 45.0)}, {},
                            {udl(1, 1, 6.0, 10.0)});
    const AnalysisResult r = stiffness::solve(m, classification("beam"), AnalysisOptions{});
    ASSERT_TRUE(r.ok) << r.message;
    const core::Value& labels = r.record.get("labels");
    const core::Value& free = r.record.get("free");
    EXPECT_TRUE(contains(free, position(labels, "ux@2")));
    EXPECT_TRUE(contains(free, position(labels, "uy@2")));
    EXPECT_FALSE(contains(free, position(labels, "ux@1")));
    EXPECT_FALSE(contains(free, position(labels, "uy@1")));
    // Ascending positions.
    for (std::size_t k = 1; k < free.size(); ++k) {
        EXPECT_LT(free.at(k - 1).as_int(), free.at(k).as_int());
    }
    // The 45° roller carries R_B·sin45 = 30 kN vertically.
    EXPECT_NEAR(r.reaction(2, "Rn"), 30.0 * std::sqrt(2.0), 1e-9);
}

TEST(DirectStiffness, MechanismAndUnusableModelGiveTheMethodsOwnMessage) {
    // Two vertical rollers cannot hold the beam horizontally.
    const StructuralModel slides({Node(1, 0, 0), Node(2, 6, 0)}, {beam_member(1, 1, 2)},
                                 {Support(1, "roller"), Support(2, "roller")}, {},
                                 {udl(1, 1, 6.0, 10.0)});
    const StructuralModel empty({Node(1, 0, 0)}, {}, {Support(1, "fixed")});
    for (const StructuralModel* m : {&slides, &empty}) {
        const AnalysisResult r = stiffness::solve(*m, classification("beam"), AnalysisOptions{});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message,
                  "The stiffness equations have no unique solution; the structure is unstable.");
    }
}

// A 40 m pin–roller beam drawn as `n` members with 50 kN at mid-span.
StructuralModel finely_divided_beam(int n) {
    std::vector<Node> nodes;
    std::vector<Member> members;
    for (int k = 0; k <= n; ++k) nodes.emplace_back(k + 1, 40.0 * k / n, 0.0);
    for (int e = 1; e <= n; ++e) members.push_back(beam_member(e, e, e + 1));
    return StructuralModel(nodes, members, {Support(1, "pin"), Support(n + 1, "roller")},
                           {NodalLoad(1, n / 2 + 1, 0.0, -50.0, 0.0)});
}

// Drawn as 1,000 members of 40 mm the beam gives R = P/2 and
// δ = PL³/48EI under the load; as 20,000 of 2 mm the method refuses with
// the reason rather than show numbers it cannot trust.
TEST(DirectStiffness, FinelyDividedBeamIsRightOrRefusedWithTheReason) {
    const AnalysisResult r = solver::methods::run(finely_divided_beam(1000), classification("beam"), "direct_stiffness");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_NEAR(r.reaction(1, "Ry"), 25.0, 25.0 * 1e-6);
    const double delta = 50.0 * 64000.0 / (48.0 * kE * kI);
    ASSERT_TRUE(r.displacements.has_value());
    EXPECT_NEAR(r.displacements->at(501).uy, -delta, delta * 1e-6);

    const AnalysisResult refused =
        solver::methods::run(finely_divided_beam(20000), classification("beam"), "direct_stiffness");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, solver::result::ILL_CONDITIONED);
    EXPECT_TRUE(refused.reactions.empty());
}

}  // namespace
