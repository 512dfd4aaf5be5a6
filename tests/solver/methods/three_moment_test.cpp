// The three-moment equation: span models, span rigidity, overhang moments
// and whole continuous beams held against Clapeyron's equation worked by
// hand (EI = 20 000 kN·m² where members carry section data).
#include "solver/methods/three_moment.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/value.hpp"
#include "engine/engine.hpp"
#include "model/structure.hpp"
#include "solver/methods/entry.hpp"
#include "support/structures.hpp"

namespace {

using namespace model::structure;
using solver::methods::AnalysisOptions;
using solver::result::AnalysisResult;
namespace tm = solver::methods::three_moment;
using Key = tm::MomentKey;

using test_support::beam_member;
using test_support::couple_load;
using test_support::linear_load;
using test_support::member;
using test_support::point_load;
using test_support::udl;

constexpr double EI = test_support::kE * test_support::kI;  // 20 000 kN·m²

AnalysisResult run(const StructuralModel& m, const std::string& code = "three_moment") {
    return solver::methods::run(m, *engine::classify(m), code);
}

tm::ThreeMomentRecord record_of(const AnalysisResult& r) {
    return tm::ThreeMomentRecord::from_value(r.record);
}

// Beam along x through the given joints (ids 1, 2, …), one member per
// stretch, supports as given.
StructuralModel beam(const std::vector<double>& xs, std::vector<Support> supports,
                     std::vector<MemberLoad> loads, std::vector<NodalLoad> nodal = {},
                     bool props = true) {
    std::vector<Node> nodes;
    std::vector<Member> members;
    for (std::size_t k = 0; k < xs.size(); ++k) {
        const int id = static_cast<int>(k) + 1;
        nodes.emplace_back(id, xs[k], 0.0);
        if (k > 0) members.push_back(props ? beam_member(id - 1, id - 1, id) : member(id - 1, id - 1, id));
    }
    return StructuralModel(std::move(nodes), std::move(members), std::move(supports),
                           std::move(nodal), std::move(loads));
}

// Pin A (0), rollers B (8) and C (14), 15 kN/m on both spans.
StructuralModel two_spans(bool props = true) {
    return beam({0, 8, 14}, {Support(1, "pin"), Support(2, "roller"), Support(3, "roller")},
                {udl(1, 1, 8, 15), udl(2, 2, 6, 15)}, {}, props);
}

// ---------------------------------------------------------------------------
// Span model, span rigidity, overhangs

TEST(ThreeMomentParts, SpanModelPlacesLoadsAlongTheAxis) {
    // Member 2 drawn from right (x 10) to left (x 4): its linear load from
    // a 1 (w 2) to b 3 (w 5) lies at x 7…9 with 5 at 7 and 2 at 9; its point
    // load at a 1 lies at x 9.  The joint couple at 4 is inside (0, 10).
    const auto m = StructuralModel(
        {Node(1, 0, 0), Node(2, 4, 0), Node(3, 10, 0)}, {member(1, 1, 2), member(2, 3, 2)},
        {Support(1, "pin"), Support(3, "roller")}, {NodalLoad(1, 2, 0.0, -3.0, 7.0)},
        {linear_load(1, 2, 1, 3, 2, 5), point_load(2, 2, 1, 4)});
    const auto [sm, loads] = tm::span_model(m, 0.0, 10.0, tm::Axis{});
    ASSERT_EQ(loads.size(), 4u);
    EXPECT_EQ(sm->member_loads(), loads);
    EXPECT_EQ(sm->members().size(), 1u);
    EXPECT_TRUE(sm->supports().empty());
    EXPECT_EQ(loads[0].id(), 1);
    EXPECT_DOUBLE_EQ(loads[0].a(), 7.0);
    EXPECT_DOUBLE_EQ(*loads[0].b(), 9.0);
    EXPECT_EQ(loads[0].w1(), 5.0);
    EXPECT_EQ(loads[0].w2(), 2.0);
    EXPECT_DOUBLE_EQ(loads[1].a(), 9.0);
    EXPECT_EQ(loads[2].kind(), "point");
    EXPECT_DOUBLE_EQ(loads[2].a(), 4.0);
    EXPECT_EQ(loads[2].p(), 3.0);
    EXPECT_EQ(loads[2].dy(), -1.0);
    EXPECT_EQ(loads[3].kind(), "moment");
    EXPECT_EQ(loads[3].p(), 7.0);
    // Joint loads at the ends of the stretch are not loads of it.
    EXPECT_EQ(tm::span_model(m, 4.0, 10.0, tm::Axis{}).second.size(), 2u);
}

TEST(ThreeMomentParts, SpanRigidityMustBeOneValue) {
    const auto m = StructuralModel(
        {Node(1, 0, 0), Node(2, 4, 0), Node(3, 10, 0)},
        {beam_member(1, 1, 2), beam_member(2, 2, 3, test_support::kE, test_support::kA, 2e-4)},
        {});
    const core::OrderedMap<int, double> X{{1, 0.0}, {2, 4.0}, {3, 10.0}};
    EXPECT_EQ(tm::detail::EI_between(m, X, 1, 2), EI);
    EXPECT_EQ(tm::detail::EI_between(m, X, 2, 3), 2.0 * EI);
    try {
        tm::detail::EI_between(m, X, 1, 3);
        ADD_FAILURE() << "two rigidities in one span";
    } catch (const core::ValueError& e) {
        EXPECT_EQ(std::string(e.what()), tm::SPAN_EI_VARIES);
    }
}

TEST(ThreeMomentParts, OverhangMomentsByStatics) {
    // Support at joint 2, tip 2 m out: 10 kN down at the tip joint and a
    // 3 kN·m CCW couple on the overhang member at the support: right
    // −10·2 + 3 = −17, left −10·2 − 3 = −23.  Uniform w 6 over the whole
    // overhang: −6·2²/2 = −12; triangular from 0 at the support to 6 at the
    // tip: −6·2²/3 = −8.  Loads on the support joint never count.
    const tm::Axis axis{};
    struct Case {
        const char* name;
        bool right;
        std::vector<MemberLoad> loads;
        double tip_fy;
        double M;
    };
    const std::vector<Case> cases = {
        {"right, tip force and couple", true, {couple_load(1, 2, 0.0, 3.0)}, -10.0, -17.0},
        {"left, tip force and couple", false, {couple_load(1, 1, 2.0, 3.0)}, -10.0, -23.0},
        {"right, uniform", true, {udl(1, 2, 2, 6)}, 0.0, -12.0},
        {"left, uniform", false, {udl(1, 1, 2, 6)}, 0.0, -12.0},
        {"right, triangular", true, {linear_load(1, 2, 0, 2, 0, 6)}, 0.0, -8.0},
        {"left, triangular", false, {linear_load(1, 1, 0, 2, 6, 0)}, 0.0, -8.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Left overhang: tip 1 (x 0), support 2 (x 2); right: support 2
        // (x 2), tip 3 (x 4).
        const auto m = StructuralModel(
            {Node(1, 0, 0), Node(2, 2, 0), Node(3, 4, 0)}, {member(1, 1, 2), member(2, 2, 3)}, {},
            {NodalLoad(1, c.right ? 3 : 1, 0.0, c.tip_fy), NodalLoad(2, 2, 0.0, -50.0, 9.0)},
            c.loads);
        const core::OrderedMap<int, double> X{{1, 0.0}, {2, 2.0}, {3, 4.0}};
        EXPECT_NEAR(tm::detail::overhang_moment(m, axis, X, 2, c.right ? 3 : 1,
                                                c.right ? "right" : "left"),
                    c.M, 1e-12);
    }
}

// ---------------------------------------------------------------------------
// Whole beams

TEST(ThreeMomentAnalysis, TwoSpanBeam) {
    // 8·M_A + 28·M_B + 6·M_C = −2730 (EI as 1): M_B = −97.5;
    // R 47.8125, 133.4375, 28.75.
    for (const bool props : {false, true}) {
        SCOPED_TRACE(props ? "EI 20 000" : "no section data");
        const double ei = props ? EI : 1.0;
        const AnalysisResult r = run(two_spans(props));
        ASSERT_TRUE(r.ok) << r.message;
        const auto rec = record_of(r);
        EXPECT_EQ(rec.supports, (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(rec.unknowns, (std::vector<Key>{{2, "L"}}));
        ASSERT_EQ(rec.equations.size(), 1u);
        const auto& eq = rec.equations[0];
        EXPECT_EQ(eq.kind, "continuity");
        ASSERT_EQ(eq.terms.size(), 4u);
        EXPECT_EQ(eq.terms[0].first, (Key{1, "R"}));
        EXPECT_NEAR(eq.terms[0].second * ei, 8.0, 1e-12);
        EXPECT_NEAR(eq.terms[1].second * ei, 16.0, 1e-12);
        EXPECT_NEAR(eq.terms[2].second * ei, 12.0, 1e-12);
        EXPECT_EQ(eq.terms[3].first, (Key{3, "L"}));
        EXPECT_NEAR(eq.terms[3].second * ei, 6.0, 1e-12);
        EXPECT_NEAR(eq.rhs * ei, -2730.0, 1e-9);
        EXPECT_NEAR(rec.A[0][0] * ei, 28.0, 1e-12);
        EXPECT_NEAR(rec.b[0] * ei, -2730.0, 1e-9);
        EXPECT_NEAR(rec.support_moments.at(2), -97.5, 1e-10);
        EXPECT_EQ(rec.known, (std::vector<Key>{{1, "L"}, {1, "R"}, {3, "R"}, {3, "L"}}));
        EXPECT_NEAR(r.reaction(1, "Ry"), 47.8125, 1e-9);
        EXPECT_NEAR(r.reaction(2, "Rn"), 133.4375, 1e-9);
        EXPECT_NEAR(r.reaction(3, "Rn"), 28.75, 1e-9);
        EXPECT_NEAR(r.end_forces.at(1).M_j, -97.5, 1e-10);
        EXPECT_NEAR(r.end_forces.at(2).M_i, 97.5, 1e-10);
        EXPECT_TRUE(r.checks.get("all_satisfied").as_bool());
        ASSERT_TRUE(r.crosscheck.has_value());
        EXPECT_TRUE(r.crosscheck->passed);
    }
}

TEST(ThreeMomentAnalysis, SpanOfSeveralMembersAndAReversedMember) {
    // The two-span beam again, span AB drawn as two members meeting at x 4
    // (no support there) and span BC drawn from C to B: the same support
    // moment and reactions, end moments only at supports, and every end
    // force as the matrix stiffness method gives it.
    const auto m = StructuralModel(
        {Node(1, 0, 0), Node(2, 8, 0), Node(3, 14, 0), Node(4, 4, 0)},
        {beam_member(1, 1, 4), beam_member(2, 4, 2), beam_member(3, 3, 2)},
        {Support(1, "pin"), Support(2, "roller"), Support(3, "roller")}, {},
        {udl(1, 1, 4, 15), udl(2, 2, 4, 15), udl(3, 3, 6, 15)});
    const AnalysisResult r = run(m);
    ASSERT_TRUE(r.ok) << r.message;
    const auto rec = record_of(r);
    EXPECT_NEAR(rec.support_moments.at(2), -97.5, 1e-10);
    EXPECT_EQ(rec.end_moments.keys(),
              (std::vector<Key>{{1, "i"}, {2, "j"}, {3, "i"}, {3, "j"}}));
    EXPECT_NEAR(rec.end_moments.at({3, "j"}), 97.5, 1e-10);  // runs right to left
    EXPECT_NEAR(r.reaction(1, "Ry"), 47.8125, 1e-9);
    EXPECT_NEAR(r.reaction(2, "Rn"), 133.4375, 1e-9);
    EXPECT_NEAR(r.reaction(3, "Rn"), 28.75, 1e-9);
    const AnalysisResult k = run(m, "direct_stiffness");
    ASSERT_TRUE(k.ok) << k.message;
    for (const int id : {1, 2, 3}) {
        SCOPED_TRACE(id);
        EXPECT_NEAR(r.end_forces.at(id).M_i, k.end_forces.at(id).M_i, 1e-6);
        EXPECT_NEAR(r.end_forces.at(id).M_j, k.end_forces.at(id).M_j, 1e-6);
        EXPECT_NEAR(r.end_forces.at(id).V_i, k.end_forces.at(id).V_i, 1e-6);
    }
    ASSERT_TRUE(r.crosscheck.has_value());
    EXPECT_TRUE(r.crosscheck->passed);
}

TEST(ThreeMomentAnalysis, OverhangBeyondTheLastSupport) {
    // As above with a 2 m overhang beyond C and 20 kN at its tip:
    // M_C = −40, 28·M_B = −2730 + 240, M_B = −1245/14.
    auto m = beam({0, 8, 14, 16}, {Support(1, "pin"), Support(2, "roller"), Support(3, "roller")},
                  {udl(1, 1, 8, 15), udl(2, 2, 6, 15)}, {NodalLoad(1, 4, 0.0, -20.0)});
    const AnalysisResult r = run(m);
    ASSERT_TRUE(r.ok) << r.message;
    const auto rec = record_of(r);
    ASSERT_EQ(rec.overhangs.size(), 1u);
    EXPECT_EQ(rec.overhangs[0], (tm::OverhangRecord{3, 4, "right", -40.0}));
    EXPECT_NEAR(rec.support_moments.at(3), -40.0, 1e-12);
    EXPECT_NEAR(rec.support_moments.at(2), -1245.0 / 14.0, 1e-10);
    EXPECT_TRUE(rec.split.empty());
    ASSERT_TRUE(r.crosscheck.has_value());
    EXPECT_TRUE(r.crosscheck->passed);
}

TEST(ThreeMomentAnalysis, FixedEndsWithSpansOfDifferentRigidity) {
    // Fixed A (0), roller B (5), fixed C (12), EI on AB and 2EI on BC,
    // 18 kN/m: (×1/EI) 10M_A + 5M_B = −562.5, 5M_A + 17M_B + 3.5M_C =
    // −1334.25, 3.5M_B + 7M_C = −771.75.
    const auto m = test_support::fixed_roller_fixed_stepped();
    const AnalysisResult r = run(m);
    ASSERT_TRUE(r.ok) << r.message;
    const auto rec = record_of(r);
    EXPECT_EQ(rec.fixed, (std::vector<int>{1, 3}));
    EXPECT_EQ(rec.unknowns, (std::vector<Key>{{1, "R"}, {2, "L"}, {3, "L"}}));
    ASSERT_EQ(rec.equations.size(), 3u);
    EXPECT_EQ(rec.equations[0].kind, "fixed_right");
    EXPECT_EQ(rec.equations[1].kind, "continuity");
    EXPECT_EQ(rec.equations[2].kind, "fixed_left");
    const double A[3][3] = {{10, 5, 0}, {5, 17, 3.5}, {0, 3.5, 7}};
    const double b[3] = {-562.5, -1334.25, -771.75};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(rec.A[i][j] * EI, A[i][j], 1e-12);
        EXPECT_NEAR(rec.b[i] * EI, b[i], 1e-9);
    }
    EXPECT_NEAR(rec.support_moments.at(1), -1023.0 / 34.0, 1e-10);
    EXPECT_NEAR(rec.support_moments.at(2), -1779.0 / 34.0, 1e-10);
    EXPECT_NEAR(rec.support_moments.at(3), -2859.0 / 34.0, 1e-10);
    EXPECT_NEAR(r.reaction(1, "Ry"), 40.553, 1e-3);
    EXPECT_NEAR(r.reaction(2, "Rn"), 107.909, 1e-3);
    EXPECT_NEAR(r.reaction(3, "Ry"), 67.538, 1e-3);
    ASSERT_TRUE(r.crosscheck.has_value());
    EXPECT_TRUE(r.crosscheck->passed);

    // The force method (with the axial-only redundant Rx@C) agrees.
    const AnalysisResult f = run(m, "force_method");
    ASSERT_TRUE(f.ok) << f.message;
    for (const int id : {1, 2}) {
        EXPECT_NEAR(f.end_forces.at(id).M_i, r.end_forces.at(id).M_i, 1e-9);
        EXPECT_NEAR(f.end_forces.at(id).M_j, r.end_forces.at(id).M_j, 1e-9);
    }
}

TEST(ThreeMomentAnalysis, ThreeEqualSpans) {
    // 3 × 4 m, 25 kN/m: M_B = M_C = −wL²/10 = −40; R 40, 110, 110, 40.
    const auto m = beam({0, 4, 8, 12},
                        {Support(1, "pin"), Support(2, "roller"), Support(3, "roller"),
                         Support(4, "roller")},
                        {udl(1, 1, 4, 25), udl(2, 2, 4, 25), udl(3, 3, 4, 25)});
    const AnalysisResult r = run(m);
    ASSERT_TRUE(r.ok) << r.message;
    const auto rec = record_of(r);
    EXPECT_NEAR(rec.support_moments.at(2), -40.0, 1e-10);
    EXPECT_NEAR(rec.support_moments.at(3), -40.0, 1e-10);
    EXPECT_NEAR(r.reaction(1, "Ry"), 40.0, 1e-9);
    EXPECT_NEAR(r.reaction(2, "Rn"), 110.0, 1e-9);
    EXPECT_NEAR(r.reaction(3, "Rn"), 110.0, 1e-9);
    EXPECT_NEAR(r.reaction(4, "Rn"), 40.0, 1e-9);
}

TEST(ThreeMomentAnalysis, FixedEndInnerCoupleAndOverhang) {
    // Fixed 1 (0), rollers 2 (8) and 3 (12), tip 4 (14); 6 kN/m on member 1,
    // 40 kN at mid of member 2, 10 kN down at joint 4, 20 kN·m CCW at joint 2.
    // Overhang M −20; (×EI) 16·M1R + 8·M2L = −768, 8·M1R + 16·M2L + 8·M2R +
    // 4·M3L = −1008 with M2R = M2L − 20: M1R −38.4, M2L −19.2, M2R −39.2;
    // R 26.4, 46.4, 25.2, Mz@1 38.4.
    const auto m = beam({0, 8, 12, 14},
                        {Support(1, "fixed"), Support(2, "roller"), Support(3, "roller")},
                        {udl(1, 1, 8, 6), point_load(2, 2, 2, 40)},
                        {NodalLoad(1, 4, 0.0, -10.0), NodalLoad(2, 2, 0.0, 0.0, 20.0)});
    const AnalysisResult r = run(m);
    ASSERT_TRUE(r.ok) << r.message;
    const auto rec = record_of(r);
    EXPECT_EQ(rec.unknowns, (std::vector<Key>{{1, "R"}, {2, "L"}}));
    EXPECT_NEAR(rec.A[0][0], 8e-4, 1e-15);
    EXPECT_NEAR(rec.A[0][1], 4e-4, 1e-15);
    EXPECT_NEAR(rec.A[1][1], 1.2e-3, 1e-15);
    EXPECT_NEAR(rec.b[0], -0.0384, 1e-13);
    EXPECT_NEAR(rec.b[1], -0.0384, 1e-13);
    EXPECT_NEAR(rec.sides.at({1, "R"}), -38.4, 1e-10);
    EXPECT_NEAR(rec.sides.at({2, "L"}), -19.2, 1e-10);
    EXPECT_NEAR(rec.sides.at({2, "R"}), -39.2, 1e-10);
    EXPECT_NEAR(rec.sides.at({3, "L"}), -20.0, 1e-12);
    EXPECT_EQ(rec.couples.at(2), 20.0);
    EXPECT_EQ(rec.split, std::vector<int>{2});
    EXPECT_NEAR(r.reaction(1, "Ry"), 26.4, 1e-9);
    EXPECT_NEAR(r.reaction(2, "Rn"), 46.4, 1e-9);
    EXPECT_NEAR(r.reaction(3, "Rn"), 25.2, 1e-9);
    EXPECT_NEAR(r.reaction(1, "Mz"), 38.4, 1e-9);
    EXPECT_NEAR(r.end_forces.at(2).M_i, 39.2, 1e-9);
    ASSERT_TRUE(r.crosscheck.has_value());
    EXPECT_TRUE(r.crosscheck->passed);
}

TEST(ThreeMomentAnalysis, SupportWithoutItsVerticalComponentIsNoSpanEnd) {
    // The two-span beam with C keeping only its horizontal component: span
    // AB with the overhang BC (M_B = −15·6²/2 = −270), as the matrix
    // stiffness method finds it.
    const auto m = beam({0, 8, 14}, {Support(1, "pin"), Support(2, "roller"),
                                     Support(3, "pin", 90.0, {"Ry"})},
                        {udl(1, 1, 8, 15), udl(2, 2, 6, 15)});
    const AnalysisResult r = run(m);
    ASSERT_TRUE(r.ok) << r.message;
    const auto rec = record_of(r);
    EXPECT_EQ(rec.supports, (std::vector<int>{1, 2}));
    EXPECT_NEAR(rec.support_moments.at(2), -270.0, 1e-10);
    const AnalysisResult k = run(m, "direct_stiffness");
    ASSERT_TRUE(k.ok) << k.message;
    EXPECT_NEAR(r.reaction(1, "Ry"), k.reaction(1, "Ry"), 1e-6);
    EXPECT_NEAR(r.reaction(2, "Rn"), k.reaction(2, "Rn"), 1e-6);
    EXPECT_NEAR(r.end_forces.at(1).M_j, k.end_forces.at(1).M_j, 1e-6);
    ASSERT_TRUE(r.crosscheck.has_value());
    EXPECT_TRUE(r.crosscheck->passed);
}

TEST(ThreeMomentAnalysis, SingleSimpleSpanHasNoUnknowns) {
    const auto m = test_support::simple_beam();
    const AnalysisResult r = tm::solve(m, *engine::classify(m), AnalysisOptions{});
    ASSERT_TRUE(r.ok);
    const auto rec = record_of(r);
    EXPECT_TRUE(rec.unknowns.empty());
    EXPECT_TRUE(rec.equations.empty());
    EXPECT_TRUE(rec.A.empty());
    EXPECT_EQ(rec.known.size(), 4u);
    EXPECT_NEAR(r.reaction(1, "Ry"), 10.0, 1e-12);
}

TEST(ThreeMomentAnalysis, Refusals) {
    auto frame = StructuralModel({Node(1, 0, 0), Node(2, 0, 3), Node(3, 4, 3)},
                                 {beam_member(1, 1, 2), beam_member(2, 2, 3)},
                                 {Support(1, "fixed"), Support(3, "roller")}, {},
                                 {udl(1, 2, 4, 5)});
    auto hinge = StructuralModel({Node(1, 0, 0), Node(2, 4, 0), Node(3, 8, 0)},
                                 {Member(1, 1, 2, "auto", false, true, test_support::kE,
                                         test_support::kA, test_support::kI),
                                  beam_member(2, 2, 3)},
                                 {Support(1, "fixed"), Support(2, "roller"), Support(3, "roller")},
                                 {}, {udl(1, 1, 4, 5)});
    auto cantilever = StructuralModel({Node(1, 0, 0), Node(2, 4, 0)}, {beam_member(1, 1, 2)},
                                      {Support(1, "fixed")}, {}, {udl(1, 1, 4, 5)});
    auto varying = StructuralModel(
        {Node(1, 0, 0), Node(2, 4, 0), Node(3, 8, 0), Node(4, 12, 0)},
        {beam_member(1, 1, 2), beam_member(2, 2, 3, test_support::kE, test_support::kA, 2e-4),
         beam_member(3, 3, 4)},
        {Support(1, "pin"), Support(3, "roller"), Support(4, "roller")}, {},
        {udl(1, 1, 4, 5)});
    struct Case {
        const char* name;
        StructuralModel model;
        std::string_view message;
    };
    const std::vector<Case> cases = {
        {"frame", frame, tm::NOT_A_CONTINUOUS_BEAM},
        {"internal hinge", hinge, tm::NOT_A_CONTINUOUS_BEAM},
        {"one support", cantilever, tm::NEEDS_TWO_SUPPORTS},
        {"EI varies inside a span", varying, tm::SPAN_EI_VARIES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AnalysisResult r = run(c.model);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, c.message);
    }
}

TEST(ThreeMomentRecord, KeysAndRoundTrip) {
    const auto m = beam({0, 8, 12, 14},
                        {Support(1, "fixed"), Support(2, "roller"), Support(3, "roller")},
                        {udl(1, 1, 8, 6)},
                        {NodalLoad(1, 4, 0.0, -10.0), NodalLoad(2, 2, 0.0, 0.0, 20.0)});
    const AnalysisResult r = tm::solve(m, *engine::classify(m), AnalysisOptions{});
    ASSERT_TRUE(r.ok);
    const std::vector<std::string> keys = {
        "method", "spans", "supports", "overhangs", "fixed",           "couples",
        "unknowns", "equations", "A", "b", "sides", "known", "split", "support_moments",
        "end_moments", "X"};
    EXPECT_EQ(r.record.as_map().keys(), keys);
    EXPECT_EQ(r.record.get("unknowns").at(0).as_text(), "1:R");
    EXPECT_TRUE(r.record.get("end_moments").contains("1:j"));
    const auto rec = record_of(r);
    EXPECT_EQ(rec.to_value().as_map(), r.record.as_map());
    EXPECT_EQ(tm::key_from_text("12:L"), (Key{12, "L"}));
    EXPECT_THROW(tm::key_from_text("12L"), core::ValueError);
}

}  // namespace
