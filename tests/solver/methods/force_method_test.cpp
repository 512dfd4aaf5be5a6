// The force method: redundant candidates and choice, primary structure,
// unit cases, and whole analyses held against hand-worked textbook results
// (consistent deformation worked on paper, EI = 20 000 kN·m² unless stated).
#include "solver/methods/force_method.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/value.hpp"
#include "engine/engine.hpp"
#include "model/structure.hpp"
#include "solver/methods/entry.hpp"
#include "solver/statics.hpp"
#include "support/structures.hpp"

namespace {

using namespace model::structure;
using solver::methods::AnalysisOptions;
using solver::methods::Redundant;
using solver::result::AnalysisResult;
namespace fm = solver::methods::force_method;

using test_support::beam_member;
using test_support::member;
using test_support::point_load;
using test_support::udl;

constexpr double EI = test_support::kE * test_support::kI;  // 20 000 kN·m²

Redundant R(int node, const char* comp) { return Redundant::reaction(node, comp); }
Redundant Rel(int m, const char* end) { return Redundant::release(m, end); }
Redundant Mem(int m) { return Redundant::axial_member(m); }

AnalysisResult run(const StructuralModel& m, const std::string& code = "force_method",
                   std::optional<AnalysisOptions> options = std::nullopt) {
    return solver::methods::run(m, *engine::classify(m), code, std::nullopt, options);
}

fm::ForceRecord record_of(const AnalysisResult& r) { return fm::ForceRecord::from_value(r.record); }

// Pin A (x 0), rollers B and C; spans L1 and L2; uniform w on both;
// an optional overhang beyond C with a tip load.
StructuralModel two_spans(double L1, double L2, double w, bool props = true) {
    auto mem = [&](int id, int i, int j) { return props ? beam_member(id, i, j) : member(id, i, j); };
    return StructuralModel({Node(1, 0, 0), Node(2, L1, 0), Node(3, L1 + L2, 0)},
                           {mem(1, 1, 2), mem(2, 2, 3)},
                           {Support(1, "pin"), Support(2, "roller"), Support(3, "roller")}, {},
                           {udl(1, 1, L1, w), udl(2, 2, L2, w)});
}

// Portal: 1 (0, 0) fixed or pin, 2 (0, h), 3 (L, h), 4 (L, 0) pin.
StructuralModel portal(double L, double h, const std::string& base1, bool props = true) {
    auto mem = [&](int id, int i, int j) { return props ? beam_member(id, i, j) : member(id, i, j); };
    return StructuralModel({Node(1, 0, 0), Node(2, 0, h), Node(3, L, h), Node(4, L, 0)},
                           {mem(1, 1, 2), mem(2, 2, 3), mem(3, 3, 4)},
                           {Support(1, base1), Support(4, "pin")});
}

// Square panel 4 × 3 m with both diagonals: 1 (0,0), 2 (4,0), 3 (4,3),
// 4 (0,3); members 1–2, 2–3, 3–4, 4–1, 1–3, 2–4 as ids 1–6.
StructuralModel panel(const std::string& support2, std::vector<NodalLoad> loads, bool props) {
    std::vector<Member> members;
    const int ends[6][2] = {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {1, 3}, {2, 4}};
    for (int k = 0; k < 6; ++k) {
        members.push_back(props ? beam_member(k + 1, ends[k][0], ends[k][1])
                                : member(k + 1, ends[k][0], ends[k][1]));
    }
    return StructuralModel({Node(1, 0, 0), Node(2, 4, 0), Node(3, 4, 3), Node(4, 0, 3)},
                           std::move(members), {Support(1, "pin"), Support(2, support2)},
                           std::move(loads), {}, std::string("truss"));
}

// ---------------------------------------------------------------------------
// Candidates

TEST(ForceMethodCandidates, FollowTheOrderOfPreference) {
    const auto fixed_roller = StructuralModel({Node(1, 0, 0), Node(2, 6, 0)}, {member(1, 1, 2)},
                                              {Support(1, "fixed"), Support(2, "roller")});
    const auto two = StructuralModel({Node(1, 0, 0), Node(2, 5, 0), Node(3, 12, 0)},
                                     {member(1, 1, 2), member(2, 2, 3)},
                                     {Support(1, "pin"), Support(2, "roller"), Support(3, "roller")});
    const auto two_reversed = StructuralModel(
        {Node(1, 0, 0), Node(2, 5, 0), Node(3, 12, 0)}, {member(1, 2, 1), member(2, 2, 3)},
        {Support(1, "pin"), Support(2, "roller"), Support(3, "roller")});
    const auto frf = StructuralModel({Node(1, 0, 0), Node(2, 4, 0), Node(3, 10, 0)},
                                     {member(1, 1, 2), member(2, 2, 3)},
                                     {Support(1, "fixed"), Support(2, "roller"), Support(3, "fixed")});
    auto portal_released = StructuralModel(
        {Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0)},
        {member(1, 1, 2), member(2, 2, 3, false, true), member(3, 3, 4)},
        {Support(1, "fixed"), Support(4, "pin")});
    const std::vector<Redundant> portal_list = {
        R(4, "Rx"),   R(1, "Rx"),   R(4, "Ry"),   R(1, "Ry"),   R(1, "Mz"),
        Rel(1, "j"), Rel(1, "i"), Rel(2, "j"), Rel(2, "i"), Rel(3, "j"), Rel(3, "i")};
    std::vector<Redundant> portal_released_list = portal_list;
    portal_released_list.erase(portal_released_list.begin() + 7);

    struct Case {
        const char* name;
        StructuralModel model;
        const char* stype;
        std::vector<Redundant> expected;
    };
    const std::vector<Case> cases = {
        {"propped cantilever", fixed_roller, "beam", {R(2, "Rn"), R(1, "Ry"), R(1, "Mz"), R(1, "Rx")}},
        {"two spans", two, "beam", {R(2, "Rn"), R(3, "Rn"), R(1, "Ry"), R(1, "Rx")}},
        // Positions measured leftward from joint 2: 1 at 5, 2 at 0, 3 at −7.
        {"two spans, first member reversed", two_reversed, "beam",
         {R(2, "Rn"), R(1, "Ry"), R(3, "Rn"), R(1, "Rx")}},
        {"fixed-roller-fixed", frf, "beam",
         {R(2, "Rn"), R(3, "Ry"), R(1, "Ry"), R(3, "Mz"), R(1, "Mz"), R(3, "Rx"), R(1, "Rx")}},
        {"portal", portal(6, 4, "fixed", false), "frame", portal_list},
        {"portal, member 2 released at j", portal_released, "frame", portal_released_list},
        {"truss panel", panel("pin", {}, false), "truss",
         {Mem(6), Mem(5), Mem(4), Mem(3), Mem(2), Mem(1), R(2, "Rx"), R(1, "Rx")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fm::candidates(c.model, c.stype), c.expected);
    }
}

TEST(ForceMethodCandidates, ReleasedComponentsAndMissingSupports) {
    // A pin released in Rx gives only Ry in a beam, nothing in a truss.
    const auto beam = StructuralModel({Node(1, 0, 0), Node(2, 6, 0)}, {member(1, 1, 2)},
                                      {Support(1, "pin", 90.0, {"Rx"}), Support(2, "roller")});
    EXPECT_EQ(fm::candidates(beam, "beam"), (std::vector<Redundant>{R(2, "Rn"), R(1, "Ry")}));
    const auto none = StructuralModel({Node(1, 0, 0), Node(2, 6, 0)}, {member(1, 1, 2)}, {});
    EXPECT_TRUE(fm::candidates(none, "beam").empty());
    EXPECT_EQ(fm::candidates(none, "frame"), (std::vector<Redundant>{Rel(1, "j"), Rel(1, "i")}));
}

// ---------------------------------------------------------------------------
// Choice of redundants and the primary structure

TEST(ForceMethodChoice, KeepsCandidatesThatLeaveAStableDeterminateStructure) {
    // Fixed–fixed beam, degree 3: Ry@2 kept, Ry@1 unstable, Mz@2 kept,
    // Mz@1 unstable, Rx@2 kept.
    const auto ff = StructuralModel({Node(1, 0, 0), Node(2, 6, 0)}, {beam_member(1, 1, 2)},
                                    {Support(1, "fixed"), Support(2, "fixed")});
    EXPECT_EQ(fm::choose_redundants(ff, "beam", 3),
              (std::vector<Redundant>{R(2, "Ry"), R(2, "Mz"), R(2, "Rx")}));
    // Truss with two pins, degree 2: member 6 kept, 5, 4, 3, 2 leave a
    // mechanism, member 1 kept.
    EXPECT_EQ(fm::choose_redundants(panel("pin", {}, false), "truss", 2),
              (std::vector<Redundant>{Mem(6), Mem(1)}));
    // Portal fixed at 1, pinned at 4 (degree 2): Rx@4, then Ry@4.
    EXPECT_EQ(fm::choose_redundants(portal(8, 4, "fixed"), "frame", 2),
              (std::vector<Redundant>{R(4, "Rx"), R(4, "Ry")}));
}

TEST(ForceMethodChoice, ImposedSetIsReturnedUncheckedAndExhaustionFails) {
    const auto m = test_support::propped_cantilever();
    const std::vector<Redundant> forced{R(7, "Mz"), R(7, "Mz")};
    EXPECT_EQ(fm::choose_redundants(m, "beam", 1, forced), forced);
    // An empty imposed set starts the search.
    EXPECT_EQ(fm::choose_redundants(m, "beam", 1, std::vector<Redundant>{}),
              (std::vector<Redundant>{R(2, "Rn")}));
    for (const int degree : {0, 9}) {
        try {
            fm::choose_redundants(m, "beam", degree);
            ADD_FAILURE() << "degree " << degree << " found redundants";
        } catch (const core::ValueError& e) {
            EXPECT_EQ(std::string(e.what()), fm::NO_SUITABLE_REDUNDANTS);
        }
    }
}

TEST(ForceMethodChoice, ApplyReleasesBuildsThePrimaryStructure) {
    // Member 6 out with its load; release at 1:j; Rx of joint 1 released.
    auto m = panel("pin", {NodalLoad(1, 4, 10.0)}, false);
    m = *m.replace({.member_loads = std::vector<MemberLoad>{point_load(1, 6, 2.5, 1.0),
                                                            point_load(2, 1, 2.0, 1.0)}});
    const auto p = fm::apply_releases(m, {Mem(6), Rel(1, "j"), R(1, "Rx"), R(99, "Ry")});
    ASSERT_EQ(p->members().size(), 5u);
    EXPECT_EQ(p->members()[0].id(), 1);
    EXPECT_TRUE(p->members()[0].release_j());
    EXPECT_FALSE(p->members()[0].release_i());
    EXPECT_EQ(p->member_loads().size(), 1u);
    EXPECT_EQ(p->member_loads()[0].member(), 1);
    EXPECT_EQ(p->supports()[0].components(), (std::vector<std::string>{"Ry"}));
    EXPECT_EQ(p->nodes(), m.nodes());
    EXPECT_EQ(p->nodal_loads(), m.nodal_loads());

    // A support at a joint that no remaining member reaches goes.
    const auto cantilever = StructuralModel({Node(1, 0, 0), Node(2, 4, 0), Node(3, 8, 0)},
                                            {member(1, 1, 2), member(2, 2, 3)},
                                            {Support(1, "fixed"), Support(3, "roller")});
    const auto q = fm::apply_releases(cantilever, {Mem(2)});
    ASSERT_EQ(q->supports().size(), 1u);
    EXPECT_EQ(q->supports()[0].node(), 1);
    EXPECT_EQ(q->nodes().size(), 3u);
}

// ---------------------------------------------------------------------------
// Unit cases, moment fields, model size

TEST(ForceMethodUnitCases, UnitLoadsOfEveryKindOfRedundant) {
    auto m = test_support::propped_cantilever();
    const auto primary = fm::apply_releases(m, {R(2, "Rn")});

    const auto rn = fm::unit_case(m, *primary, R(2, "Rn"));
    ASSERT_EQ(rn->nodal_loads().size(), 1u);
    EXPECT_EQ(rn->nodal_loads()[0].id(), -1);
    EXPECT_EQ(rn->nodal_loads()[0].fx(), 6.123233995736766e-17);  // cos 90° in doubles
    EXPECT_EQ(rn->nodal_loads()[0].fy(), 1.0);
    EXPECT_TRUE(rn->member_loads().empty());
    EXPECT_EQ(rn->supports(), primary->supports());

    const auto rel = fm::unit_case(m, *primary, Rel(1, "j"));
    ASSERT_EQ(rel->member_loads().size(), 1u);
    EXPECT_EQ(rel->member_loads()[0].kind(), "moment");
    EXPECT_EQ(rel->member_loads()[0].a(), 6.0);
    EXPECT_EQ(rel->member_loads()[0].p(), 1.0);
    EXPECT_EQ(rel->nodal_loads()[0].node(), 2);
    EXPECT_EQ(rel->nodal_loads()[0].mz(), -1.0);

    const auto truss = panel("pin", {}, false);
    const auto tp = fm::apply_releases(truss, {Mem(5)});
    const auto mem = fm::unit_case(truss, *tp, Mem(5));
    ASSERT_EQ(mem->nodal_loads().size(), 2u);
    EXPECT_EQ(mem->nodal_loads()[0].node(), 1);
    EXPECT_DOUBLE_EQ(mem->nodal_loads()[0].fx(), 0.8);
    EXPECT_DOUBLE_EQ(mem->nodal_loads()[0].fy(), 0.6);
    EXPECT_EQ(mem->nodal_loads()[1].id(), -2);
    EXPECT_DOUBLE_EQ(mem->nodal_loads()[1].fx(), -0.8);
}

TEST(ForceMethodUnitCases, ModelSizeIsTheLargerExtent) {
    struct Case {
        const char* name;
        StructuralModel model;
        double size;
    };
    const std::vector<Case> cases = {
        {"short beam", StructuralModel({Node(1, 0, 0), Node(2, 0.5, 0)}, {member(1, 1, 2)}, {}), 1.0},
        {"frame 6 × 3, far joint unused",
         StructuralModel({Node(1, 0, 0), Node(2, 0, 3), Node(3, 6, 3), Node(9, 100, 100)},
                         {member(1, 1, 2), member(2, 2, 3)}, {}),
         6.0},
        {"vertical cantilever", StructuralModel({Node(1, 0, 0), Node(2, 0, 4)}, {member(1, 1, 2)}, {}),
         4.0},
        {"no member", StructuralModel({Node(1, 0, 0), Node(2, 9, 0)}, {}, {}), 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fm::detail::model_size(c.model), c.size);
    }
}

// ---------------------------------------------------------------------------
// Whole analyses

TEST(ForceMethodAnalysis, ProppedCantileverWithAndWithoutSectionData) {
    // Fixed 1 (0), roller 2 (8), 6 kN/m: f = 512/(3EI), Δ0 = −3072/EI,
    // X = Rn@2 = 18; Ry@1 = 30, Mz@1 = 48.
    for (const bool props : {true, false}) {
        SCOPED_TRACE(props ? "EI 20 000" : "no section data");
        const auto m = StructuralModel({Node(1, 0, 0), Node(2, 8, 0)},
                                       {props ? beam_member(1, 1, 2) : member(1, 1, 2)},
                                       {Support(1, "fixed"), Support(2, "roller")}, {},
                                       {udl(1, 1, 8.0, 6.0)});
        const double ei = props ? EI : 1.0;
        const AnalysisResult r = run(m);
        ASSERT_TRUE(r.ok) << r.message;
        const auto rec = record_of(r);
        EXPECT_EQ(rec.redundants, (std::vector<Redundant>{R(2, "Rn")}));
        EXPECT_NEAR(rec.f[0][0] * ei, 512.0 / 3.0, 1e-9);
        EXPECT_NEAR(rec.delta0[0] * ei, -3072.0, 1e-8);
        EXPECT_NEAR(rec.X[0], 18.0, 1e-10);
        EXPECT_NEAR(r.reaction(1, "Ry"), 30.0, 1e-9);
        EXPECT_NEAR(r.reaction(1, "Mz"), 48.0, 1e-9);
        EXPECT_NEAR(r.reaction(2, "Rn"), 18.0, 1e-10);
        EXPECT_NEAR(r.end_forces.at(1).M_i, 48.0, 1e-9);
        EXPECT_NEAR(r.end_forces.at(1).M_j, 0.0, 1e-9);
        EXPECT_EQ(rec.constant, !props);
        ASSERT_TRUE(rec.common_flex.has_value());
        EXPECT_EQ(*rec.common_flex, ei);
        ASSERT_EQ(rec.integrals.size(), 2u);
        EXPECT_EQ(rec.integrals[1].a, 1);
        EXPECT_EQ(rec.integrals[1].b, 1);
        ASSERT_TRUE(r.crosscheck.has_value());
        EXPECT_TRUE(r.crosscheck->passed);
    }
}

TEST(ForceMethodAnalysis, TwoSpanBeamByAllThreeCodes) {
    // 8 m + 6 m, 15 kN/m: redundant By; f11 = 384/(7EI), Δ10 = −7320/EI,
    // X = 2135/16; R 47.8125, 133.4375, 28.75; M_B = −97.5.
    const auto m = two_spans(8, 6, 15);
    const AnalysisResult first = run(m, "force_method");
    ASSERT_TRUE(first.ok) << first.message;
    const auto rec = record_of(first);
    EXPECT_EQ(rec.redundants, (std::vector<Redundant>{R(2, "Rn")}));
    EXPECT_NEAR(rec.f[0][0] * EI, 384.0 / 7.0, 1e-9);
    EXPECT_NEAR(rec.delta0[0] * EI, -7320.0, 1e-8);
    EXPECT_NEAR(rec.X[0], 2135.0 / 16.0, 1e-9);
    EXPECT_NEAR(first.reaction(1, "Ry"), 47.8125, 1e-9);
    EXPECT_NEAR(first.reaction(2, "Rn"), 133.4375, 1e-9);
    EXPECT_NEAR(first.reaction(3, "Rn"), 28.75, 1e-9);
    EXPECT_NEAR(first.end_forces.at(1).M_j, -97.5, 1e-9);
    EXPECT_NEAR(first.end_forces.at(2).M_i, 97.5, 1e-9);
    EXPECT_TRUE(first.checks.get("all_satisfied").as_bool());
    ASSERT_TRUE(first.crosscheck.has_value());
    EXPECT_TRUE(first.crosscheck->passed);

    for (const char* code : {"flexibility_matrix", "castigliano"}) {
        SCOPED_TRACE(code);
        const AnalysisResult r = run(m, code);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.primary_method, code);
        EXPECT_EQ(r.record.get("method").as_text(), "force_method");
        EXPECT_EQ(r.reactions, first.reactions);
        EXPECT_EQ(r.end_forces, first.end_forces);
        EXPECT_EQ(fm::ForceRecord::from_value(r.record), rec);
    }
}

TEST(ForceMethodAnalysis, FixedRollerFixedBeamWithAnAxialOnlyRedundant) {
    // Fixed A (0), roller B (5), fixed C (12); EI on AB, 2EI on BC; 18 kN/m.
    // M_A = −1023/34, M_B = −1779/34, M_C = −2859/34; R 40.553, 107.909,
    // 67.538.  Rx@C bends nothing: its equation is axial, and X = 0.
    const auto m = test_support::fixed_roller_fixed_stepped();
    const AnalysisResult r = run(m);
    ASSERT_TRUE(r.ok) << r.message;
    const auto rec = record_of(r);
    EXPECT_EQ(rec.redundants,
              (std::vector<Redundant>{R(2, "Rn"), R(3, "Ry"), R(3, "Mz"), R(3, "Rx")}));
    EXPECT_EQ(rec.axial_only, std::vector<int>{3});
    EXPECT_NEAR(rec.X[3], 0.0, 1e-9);
    EXPECT_FALSE(rec.constant);
    EXPECT_FALSE(rec.common_flex.has_value());
    EXPECT_NEAR(r.end_forces.at(1).M_i, 1023.0 / 34.0, 1e-8);    // hogging at A
    EXPECT_NEAR(r.end_forces.at(1).M_j, -1779.0 / 34.0, 1e-8);   // hogging at B
    EXPECT_NEAR(r.end_forces.at(2).M_j, -2859.0 / 34.0, 1e-8);   // hogging at C
    EXPECT_NEAR(r.reaction(1, "Ry"), 40.553, 1e-3);
    EXPECT_NEAR(r.reaction(2, "Rn"), 107.909, 1e-3);
    EXPECT_NEAR(r.reaction(3, "Ry"), 67.538, 1e-3);
    ASSERT_TRUE(r.crosscheck.has_value());
    EXPECT_TRUE(r.crosscheck->passed);
}

TEST(ForceMethodAnalysis, TwoHingedPortalByAllThreeCodes) {
    // h 3, L 9, equal EI, 20 kN/m on the beam: redundant Rx at the right
    // base, f11 = 99/EI, Δ10 = 3645/EI, X = −405/11 (H = wL³/[4h(3L + 2h)] =
    // 36.82 kN inward), corner moments 1215/11 = 110.45 kN·m.
    auto m = portal(9, 3, "pin");
    m = *m.replace({.member_loads = std::vector<MemberLoad>{udl(1, 2, 9, 20)}});
    for (const char* code : {"force_method", "flexibility_matrix", "castigliano"}) {
        SCOPED_TRACE(code);
        const AnalysisResult r = run(m, code);
        ASSERT_TRUE(r.ok) << r.message;
        const auto rec = record_of(r);
        EXPECT_EQ(rec.redundants, (std::vector<Redundant>{R(4, "Rx")}));
        EXPECT_NEAR(rec.f[0][0] * EI, 99.0, 1e-9);
        EXPECT_NEAR(rec.delta0[0] * EI, 3645.0, 1e-8);
        EXPECT_NEAR(rec.X[0], -405.0 / 11.0, 1e-9);
        EXPECT_NEAR(r.reaction(4, "Rx"), -405.0 / 11.0, 1e-9);
        EXPECT_NEAR(r.reaction(1, "Rx"), 405.0 / 11.0, 1e-9);
        EXPECT_NEAR(std::abs(r.end_forces.at(2).M_i), 1215.0 / 11.0, 1e-8);
        EXPECT_NEAR(std::abs(r.end_forces.at(2).M_j), 1215.0 / 11.0, 1e-8);
        EXPECT_TRUE(r.checks.get("all_satisfied").as_bool());
        ASSERT_TRUE(r.crosscheck.has_value());
        EXPECT_TRUE(r.crosscheck->passed);
    }
}

TEST(ForceMethodAnalysis, PortalWithTwoRedundants) {
    // Fixed 1, pin 4, beam 8 m at 4 m, 12 kN +X at joint 2:
    // f·EI = [[512/3, 192], [192, 1280/3]], Δ0·EI = [−128, −768],
    // X = [−204/79, 234/79]; Mz@1 = 1920/79.
    auto m = portal(8, 4, "fixed");
    m = *m.replace({.nodal_loads = std::vector<NodalLoad>{NodalLoad(1, 2, 12.0)}});
    const AnalysisResult r = run(m);
    ASSERT_TRUE(r.ok) << r.message;
    const auto rec = record_of(r);
    EXPECT_NEAR(rec.f[0][0] * EI, 512.0 / 3.0, 1e-9);
    EXPECT_NEAR(rec.f[0][1] * EI, 192.0, 1e-9);
    EXPECT_NEAR(rec.f[1][0] * EI, 192.0, 1e-9);
    EXPECT_NEAR(rec.f[1][1] * EI, 1280.0 / 3.0, 1e-9);
    EXPECT_NEAR(rec.delta0[0] * EI, -128.0, 1e-9);
    EXPECT_NEAR(rec.delta0[1] * EI, -768.0, 1e-9);
    EXPECT_NEAR(rec.X[0], -204.0 / 79.0, 1e-10);
    EXPECT_NEAR(rec.X[1], 234.0 / 79.0, 1e-10);
    EXPECT_NEAR(r.reaction(1, "Mz"), 1920.0 / 79.0, 1e-9);
    EXPECT_NEAR(r.end_forces.at(2).M_i, -1056.0 / 79.0, 1e-9);
    // Contributions per member: (0,1), (1,1), (1,2), (0,2), (2,2).
    ASSERT_EQ(rec.integrals.size(), 15u);
    const int ab[5][2] = {{0, 1}, {1, 1}, {1, 2}, {0, 2}, {2, 2}};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(rec.integrals[k].a, ab[k][0]);
        EXPECT_EQ(rec.integrals[k].b, ab[k][1]);
    }
    EXPECT_NEAR(rec.integrals[0].value, -0.0064, 1e-15);
    ASSERT_TRUE(r.crosscheck.has_value());
    EXPECT_TRUE(r.crosscheck->passed);
}

// Storey frames of 3 × 3 (degree 27) and 5 × 5 (degree 75) bays and
// storeys: the result is the axially rigid stiffness method's (the shared
// cross-check passes), and the shares listed add up to f and Δ0 exactly.  The
// 3 × 3 frame lists all of its 21 · (27 + 27 · 28 / 2) = 8505 shares; the
// 5 × 5 frame would have 55 · (75 + 75 · 76 / 2) = 160 875 and lists only
// those that are not exactly zero.
TEST(ForceMethodAnalysis, StoreyFramesAgreeWithTheStiffnessMethod) {
    for (const int size : {3, 5}) {
        SCOPED_TRACE(size);
        const StructuralModel m = test_support::storey_frame(size, size, 3.5, 6.0, 10.0, 10.0);
        const AnalysisResult r = run(m);
        ASSERT_TRUE(r.ok) << r.message;
        ASSERT_TRUE(r.crosscheck.has_value());
        EXPECT_TRUE(r.crosscheck->passed);
        const auto rec = record_of(r);
        const std::size_t n = rec.X.size();
        std::vector<std::vector<double>> f(n, std::vector<double>(n, 0.0));
        std::vector<double> d0(n, 0.0);
        bool zero_listed = false;
        for (const fm::Contribution& c : rec.integrals) {
            zero_listed = zero_listed || c.value == 0.0;
            if (c.a == 0) {
                d0[static_cast<std::size_t>(c.b - 1)] += c.value;
            } else {
                f[static_cast<std::size_t>(c.a - 1)][static_cast<std::size_t>(c.b - 1)] += c.value;
            }
        }
        // Summed member by member as the analysis sums them: the very numbers.
        ASSERT_TRUE(rec.axial_only.empty());
        for (std::size_t k = 0; k < n; ++k) {
            EXPECT_EQ(d0[k], rec.delta0[k]);
            for (std::size_t l = k; l < n; ++l) EXPECT_EQ(f[k][l], rec.f[k][l]);
        }
        if (size == 3) {
            EXPECT_EQ(rec.integrals.size(), 8505u);
        } else {
            EXPECT_LT(rec.integrals.size(), 160875u);
            EXPECT_FALSE(zero_listed);
        }
    }
}

TEST(ForceMethodAnalysis, TrussPanelWithARedundantMember) {
    // Pin 1, roller 2, equal EA, 24 kN +X at 4, 36 kN down at 3: redundant
    // member 6, Δ10 = 324/EA, f11 = 17.28/EA, X = −18.75; N1 15, N2 −42.75,
    // N3 −9, N4 11.25, N5 11.25.
    const double EA = test_support::kE * test_support::kA;
    const auto m = panel("roller", {NodalLoad(1, 4, 24.0), NodalLoad(2, 3, 0.0, -36.0)}, true);
    const AnalysisResult r = run(m);
    ASSERT_TRUE(r.ok) << r.message;
    const auto rec = record_of(r);
    EXPECT_EQ(rec.redundants, std::vector<Redundant>{Mem(6)});
    EXPECT_NEAR(rec.delta0[0] * EA, 324.0, 1e-8);
    EXPECT_NEAR(rec.f[0][0] * EA, 17.28, 1e-10);
    EXPECT_NEAR(rec.X[0], -18.75, 1e-9);
    EXPECT_FALSE(rec.M0.has_value());
    EXPECT_FALSE(rec.m.has_value());
    for (const auto& c : rec.integrals) EXPECT_EQ(c.a, 0);
    const double N[6] = {15, -42.75, -9, 11.25, 11.25, -18.75};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(r.axial.at(k + 1), N[k], 1e-9) << "member " << k + 1;
    const auto& cut = r.end_forces.at(6);
    EXPECT_NEAR(cut.N_i, 18.75, 1e-9);
    EXPECT_NEAR(cut.N_j, -18.75, 1e-9);
    EXPECT_EQ(cut.V_i, 0.0);
    EXPECT_EQ(cut.M_j, 0.0);
    for (const auto& e : r.reactions) EXPECT_NE(e.component, "Mz");
    ASSERT_TRUE(r.crosscheck.has_value());
    EXPECT_TRUE(r.crosscheck->passed);
}

TEST(ForceMethodAnalysis, TrussWithTwoRedundantsWithoutSectionData) {
    // Two pins, 10 kN +X at 4, 20 kN down at 3: f = [[14.72, 0], [0, 4]],
    // Δ0 = [144, 0], X = [−225/23, 0]; N2 = −995/46.
    const auto m = panel("pin", {NodalLoad(1, 4, 10.0), NodalLoad(2, 3, 0.0, -20.0)}, false);
    const AnalysisResult r = run(m);
    ASSERT_TRUE(r.ok) << r.message;
    const auto rec = record_of(r);
    EXPECT_EQ(rec.redundants, (std::vector<Redundant>{Mem(6), Mem(1)}));
    EXPECT_NEAR(rec.f[0][0], 14.72, 1e-12);
    EXPECT_NEAR(rec.f[0][1], 0.0, 1e-12);
    EXPECT_NEAR(rec.f[1][1], 4.0, 1e-12);
    EXPECT_NEAR(rec.delta0[0], 144.0, 1e-10);
    EXPECT_NEAR(rec.X[0], -225.0 / 23.0, 1e-12);
    EXPECT_NEAR(r.axial.at(2), -995.0 / 46.0, 1e-10);
    EXPECT_NEAR(r.reaction(2, "Rx"), -180.0 / 23.0, 1e-10);
    EXPECT_TRUE(rec.constant);
}

TEST(ForceMethodAnalysis, ImposedReleaseRedundantIsTheEndMoment) {
    // Propped cantilever, 8 m, 6 kN/m, with the fixed-end moment imposed as
    // the redundant: the primary structure is simply supported and the
    // member-end moment is wL²/8 = 48 kN·m, counter-clockwise on the member
    // at a fixed end i, clockwise (−48) at a fixed end j.
    struct Case {
        const char* name;
        const char* fixed_end;
        Support left, right;
        double M_i, M_j;
    };
    const std::vector<Case> cases = {
        {"fixed at end i", "i", Support(1, "fixed"), Support(2, "roller"), 48.0, 0.0},
        {"fixed at end j", "j", Support(1, "roller"), Support(2, "fixed"), 0.0, -48.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = StructuralModel({Node(1, 0, 0), Node(2, 8, 0)}, {beam_member(1, 1, 2)},
                                       {c.left, c.right}, {}, {udl(1, 1, 8.0, 6.0)});
        const AnalysisResult r =
            run(m, "force_method",
                AnalysisOptions{.redundants = std::vector<Redundant>{Rel(1, c.fixed_end)}});
        ASSERT_TRUE(r.ok) << r.message;
        const auto rec = record_of(r);
        EXPECT_NEAR(std::abs(rec.X[0]), 48.0, 1e-9);
        EXPECT_NEAR(r.end_forces.at(1).M_i, c.M_i, 1e-9);
        EXPECT_NEAR(r.end_forces.at(1).M_j, c.M_j, 1e-9);
        ASSERT_TRUE(r.crosscheck.has_value());
        EXPECT_TRUE(r.crosscheck->passed);
    }
}

TEST(ForceMethodAnalysis, RefusalsAndFailures) {
    // A determinate structure is refused before any redundant is sought,
    // even with an imposed set.
    const auto simple = test_support::simple_beam();
    const AnalysisResult det = fm::solve(simple, *engine::classify(simple),
                                         AnalysisOptions{.redundants = std::vector<Redundant>{
                                                             R(1, "Rx")}});
    EXPECT_FALSE(det.ok);
    EXPECT_EQ(det.message, fm::DETERMINATE);

    // Imposed redundants that leave a mechanism end in the statics message.
    const auto pc = test_support::propped_cantilever();
    const AnalysisResult bad =
        run(pc, "force_method",
            AnalysisOptions{.redundants = std::vector<Redundant>{R(2, "Rn"), R(1, "Ry")}});
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.message, solver::statics::STATICS_MESSAGE);

    // Imposed redundants naming a support or member the model lacks, after
    // one that leaves a determinate primary structure.
    for (const Redundant& unknown : {R(9, "Rn"), Mem(9), Rel(9, "i")}) {
        const AnalysisResult r = run(
            pc, "force_method",
            AnalysisOptions{.redundants = std::vector<Redundant>{R(2, "Rn"), unknown}});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, solver::statics::STATICS_MESSAGE);
    }

    // The same redundant twice makes the flexibility matrix singular.
    const AnalysisResult twice =
        run(pc, "force_method",
            AnalysisOptions{.redundants = std::vector<Redundant>{R(2, "Rn"), R(2, "Rn")}});
    EXPECT_FALSE(twice.ok);
    EXPECT_EQ(twice.message, solver::methods::NO_UNIQUE_SOLUTION);
}

TEST(ForceMethodRecord, RoundTripsAndRebuildsTheModels) {
    auto m = portal(8, 4, "fixed");
    m = *m.replace({.nodal_loads = std::vector<NodalLoad>{NodalLoad(1, 2, 12.0)}});
    const AnalysisResult r = fm::solve(m, *engine::classify(m), AnalysisOptions{});
    ASSERT_TRUE(r.ok);
    const std::vector<std::string> keys = {"method", "redundants", "sol0", "sols", "M0",
                                           "m", "f", "delta0", "X", "integrals",
                                           "flex", "axial_only", "constant", "common_flex"};
    EXPECT_EQ(r.record.as_map().keys(), keys);
    const auto rec = fm::ForceRecord::from_value(r.record);
    EXPECT_EQ(rec.to_value().as_map(), r.record.as_map());
    EXPECT_EQ(fm::to_value(rec.redundants[0]).as_map(),
              (core::Value::Map{{"kind", "reaction"}, {"node", 4}, {"component", "Rx"}}));

    const auto models = fm::rebuild_models(m, rec);
    EXPECT_EQ(*models.primary, *fm::apply_releases(m, rec.redundants));
    ASSERT_EQ(models.cases.size(), 2u);
    EXPECT_EQ(models.cases[1]->nodal_loads()[0].fy(), 1.0);
    EXPECT_EQ(solver::statics::solve_determinate(*models.cases[0]), rec.sols[0]);
}

}  // namespace
