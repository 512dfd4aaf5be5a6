// The shared machinery of the displacement methods: preparation (pruning,
// member data, end status by method, rotation unknowns, constant EI), the
// virtual work of the loads in a sway mode, the slope-deflection end-moment
// forms, the final statics and the record form of the setup.
#include "solver/methods/displacement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/value.hpp"
#include "model/structure.hpp"
#include "support/indeterminate_frames.hpp"
#include "support/structures.hpp"

namespace {

namespace ms = model::structure;
namespace dp = solver::methods::displacement;
using dp::Cantilever;
using dp::DisplacementSetup;
using dp::MemberInfo;
using ms::Member;
using ms::MemberLoad;
using ms::NodalLoad;
using ms::Node;
using ms::StructuralModel;
using ms::Support;
using test_support::member;
using test_support::steel;
using test_support::udl;

ms::ModelPtr share(StructuralModel m) {
    return std::make_shared<const StructuralModel>(std::move(m));
}

// Fixed A (0,0), roller B (6,0), 10 kN/m down; optional couple at B and a
// release at B.
StructuralModel propped(double couple_at_B = 0.0, bool released_at_B = false) {
    std::vector<NodalLoad> loads;
    if (couple_at_B != 0.0) loads.emplace_back(1, 2, 0.0, 0.0, couple_at_B);
    return StructuralModel({Node(1, 0, 0), Node(2, 6, 0)}, {steel(1, 1, 2, false, released_at_B)},
                           {Support(1, "fixed"), Support(2, "roller")}, loads,
                           {udl(1, 1, 6.0, 10.0)});
}

// ---------------------------------------------------------------------------
// Setup

TEST(DisplacementSetup, MemberDataOfATwoSpanBeam) {
    const DisplacementSetup s = dp::prepare(share(test_support::fixed_roller_fixed()));
    ASSERT_EQ(s.members.size(), 2u);
    // wL²/12 = 12·25/12 = 25, counter-clockwise at end i.
    const MemberInfo& m1 = s.members.at(1);
    EXPECT_EQ(m1.i, 1);
    EXPECT_EQ(m1.j, 2);
    EXPECT_DOUBLE_EQ(m1.L, 5.0);
    EXPECT_DOUBLE_EQ(m1.EI, 20000.0);
    EXPECT_NEAR(m1.fem_i, 25.0, 1e-12);
    EXPECT_NEAR(m1.fem_j, -25.0, 1e-12);
    EXPECT_DOUBLE_EQ(m1.K(), 4000.0);
    const MemberInfo& m2 = s.members.at(2);
    EXPECT_EQ(m2.fem_i, 0.0);
    EXPECT_EQ(m2.fem_j, 0.0);
    EXPECT_FALSE(m1.zero_i || m1.zero_j || m2.zero_i || m2.zero_j);
    EXPECT_EQ(s.rot_nodes, std::vector<int>{2});
    EXPECT_TRUE(s.modes.empty());
    EXPECT_TRUE(s.work.empty());
    EXPECT_TRUE(s.cantilevers.empty());
    EXPECT_FALSE(s.constant_EI);
    EXPECT_EQ(s.pruned, s.model);
}

// The end at a terminal roller, by each method's options.
TEST(DisplacementSetup, TerminalRollerEndByMethod) {
    struct Row {
        const char* what;
        StructuralModel model;
        bool terminal_known;
        bool rigid_terminal_releases;
        bool zero_j;
        double known_j;
        std::vector<int> rot_nodes;
    };
    const std::vector<Row> rows = {
        {"slope-deflection", propped(), false, false, false, 0.0, {2}},
        {"moment distribution", propped(), true, false, true, 0.0, {}},
        {"moment distribution, couple 7 at B", propped(7.0), true, false, true, 7.0, {}},
        {"Kani", propped(), false, true, false, 0.0, {2}},
        // A release at the terminal roller stays a zero end …
        {"released, slope-deflection", propped(0.0, true), false, false, true, 0.0, {}},
        {"released, moment distribution", propped(0.0, true), true, false, true, 0.0, {}},
        // … except for Kani, where it counts as continuous.
        {"released, Kani", propped(0.0, true), false, true, false, 0.0, {2}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const DisplacementSetup s =
            dp::prepare(share(r.model), r.terminal_known, r.rigid_terminal_releases);
        const MemberInfo& m = s.members.at(1);
        EXPECT_FALSE(m.zero_i);
        EXPECT_EQ(m.zero_j, r.zero_j);
        EXPECT_EQ(m.known_j, r.known_j);
        EXPECT_EQ(s.rot_nodes, r.rot_nodes);
        EXPECT_TRUE(!m.released_j || m.zero_j);
    }
}

TEST(DisplacementSetup, HingesTrussMembersAndRotationRestraint) {
    // 1 fixed (0,0) – 2 (4,0) – 3 roller (8,0) – 4 (12,0) pin; member 1 is
    // released at 2, member 3 is a truss member.
    const StructuralModel m(
        {Node(1, 0, 0), Node(2, 4, 0), Node(3, 8, 0), Node(4, 12, 0)},
        {steel(1, 1, 2, false, true), steel(2, 2, 3), steel(3, 3, 4, false, false, "truss")},
        {Support(1, "fixed"), Support(3, "roller"), Support(4, "pin")});
    for (bool kani : {false, true}) {
        SCOPED_TRACE(kani ? "Kani" : "slope-deflection");
        const DisplacementSetup s = dp::prepare(share(m), false, kani);
        EXPECT_TRUE(s.members.at(1).zero_j);
        EXPECT_TRUE(s.members.at(3).zero_i);
        EXPECT_TRUE(s.members.at(3).zero_j);
        EXPECT_TRUE(s.members.at(3).released_i && s.members.at(3).released_j);
        // Joint 2 keeps member 2's continuous end, joint 3 too; joint 4 has
        // only the truss member's zero end.
        EXPECT_EQ(s.rot_nodes, (std::vector<int>{2, 3}));
    }

    // A fixed support whose moment is released does not hold the rotation.
    const StructuralModel hinged_base({Node(1, 0, 0), Node(2, 5, 0)}, {steel(1, 1, 2)},
                                      {Support(1, "fixed", 90.0, {"Mz"}), Support(2, "fixed")});
    EXPECT_EQ(dp::prepare(share(hinged_base)).rot_nodes, std::vector<int>{1});
}

TEST(DisplacementSetup, OverhangIsPrunedWithItsRootAction) {
    const DisplacementSetup s = dp::prepare(share(test_support::two_span_with_overhang()), true);
    ASSERT_EQ(s.cantilevers.size(), 1u);
    EXPECT_EQ(s.cantilevers[0], (Cantilever{3, 3, 4}));
    EXPECT_EQ(s.members.size(), 2u);
    EXPECT_FALSE(s.members.contains(3));
    // 20 kN down, 2 m to the right of C: Fy −20, Mz = 2·(−20).
    ASSERT_TRUE(s.extra.contains(3));
    EXPECT_NEAR(s.extra.at(3)[0], 0.0, 1e-12);
    EXPECT_NEAR(s.extra.at(3)[1], -20.0, 1e-12);
    EXPECT_NEAR(s.extra.at(3)[2], -40.0, 1e-12);
    // The tip load's joint keeps its (zero) couple entry, then the root.
    EXPECT_EQ(s.applied.keys(), (std::vector<int>{4, 3}));
    EXPECT_NEAR(s.applied_at(3), -40.0, 1e-12);
    // Moment distribution knows end C of span BC: the overhang's moment.
    EXPECT_TRUE(s.members.at(2).zero_j);
    EXPECT_NEAR(s.members.at(2).known_j, -40.0, 1e-12);
    EXPECT_TRUE(s.members.at(1).zero_i);
    EXPECT_EQ(s.members.at(1).known_i, 0.0);
    EXPECT_EQ(s.rot_nodes, std::vector<int>{2});
}

TEST(DisplacementSetup, ChainOfCantileversCarriesInward) {
    // Span 1–2 fixed–fixed with a column 2–5 down to a pin, and a chain
    // 2–3–4 hanging from joint 2 with 10 kN down at 3 and at 4.
    const StructuralModel m(
        {Node(1, 0, 0), Node(2, 4, 0), Node(3, 6, 0), Node(4, 9, 0), Node(5, 4, -3)},
        {steel(1, 1, 2), steel(2, 2, 3), steel(3, 3, 4), steel(4, 2, 5)},
        {Support(1, "fixed"), Support(5, "pin")},
        {NodalLoad(1, 3, 0.0, -10.0), NodalLoad(2, 4, 0.0, -10.0)});
    const DisplacementSetup s = dp::prepare(share(m));
    ASSERT_EQ(s.cantilevers.size(), 2u);
    EXPECT_EQ(s.cantilevers[0], (Cantilever{3, 3, 4}));
    EXPECT_EQ(s.cantilevers[1], (Cantilever{2, 2, 3}));
    // At 3: 10 kN 3 m out → (0, −10, −30).  At 2: 20 kN, moment −10·2 − 10·5.
    EXPECT_EQ(s.extra.keys(), (std::vector<int>{3, 2}));
    EXPECT_NEAR(s.extra.at(3)[2], -30.0, 1e-12);
    EXPECT_NEAR(s.extra.at(2)[1], -20.0, 1e-12);
    EXPECT_NEAR(s.extra.at(2)[2], -70.0, 1e-12);
    EXPECT_NEAR(s.applied_at(2), -70.0, 1e-12);
    // Joint 3 no longer carries a member; its couple entry stays.
    EXPECT_TRUE(s.applied.contains(3));
    EXPECT_EQ(s.rot_nodes, (std::vector<int>{2, 5}));
}

TEST(DisplacementSetup, LoneCantileverKeepsItsFreeJoint) {
    const StructuralModel m({Node(1, 0, 0), Node(2, 3, 0)}, {steel(1, 1, 2)}, {Support(1, "fixed")},
                            {NodalLoad(1, 2, 0.0, -5.0)});
    for (bool md : {false, true}) {
        const DisplacementSetup s = dp::prepare(share(m), md);
        EXPECT_TRUE(s.cantilevers.empty());
        EXPECT_EQ(s.rot_nodes, std::vector<int>{2});
        EXPECT_EQ(s.modes.size(), 1u);
    }
}

TEST(DisplacementSetup, ConstantEIOnlyWhenNoMemberHasEI) {
    const DisplacementSetup none = dp::prepare(share(test_support::two_span_beam(false)));
    EXPECT_TRUE(none.constant_EI);
    EXPECT_EQ(none.members.at(1).EI, 1.0);
    EXPECT_EQ(none.members.at(2).EI, 1.0);

    const StructuralModel mixed({Node(1, 0, 0), Node(2, 8, 0), Node(3, 14, 0)},
                                {steel(1, 1, 2), member(2, 2, 3)},
                                {Support(1, "pin"), Support(2, "roller"), Support(3, "roller")});
    const DisplacementSetup s = dp::prepare(share(mixed));
    EXPECT_FALSE(s.constant_EI);
    EXPECT_EQ(s.members.at(1).EI, test_support::kEI);
    EXPECT_EQ(s.members.at(2).EI, 1.0);
    // E present but I zero counts as missing.
    EXPECT_EQ(dp::EI(Member(1, 1, 2, "auto", false, false, 2e8, 0.01, 0.0)), 1.0);
}

// ---------------------------------------------------------------------------
// Sway-mode virtual work

TEST(ModeWork, LoadsOnAMovingColumn) {
    // Column from a fixed base 1 (0,0) up to 2 (0,4), propped sideways free:
    // the only mode moves joint 2 by 1 along X; ψ = −1/4.
    const auto column = [](std::vector<NodalLoad> joint_loads, std::vector<MemberLoad> loads) {
        return StructuralModel({Node(1, 0, 0), Node(2, 0, 4)}, {steel(1, 1, 2)},
                               {Support(1, "fixed")}, std::move(joint_loads), std::move(loads));
    };
    struct Row {
        const char* what;
        StructuralModel model;
        double W;
    };
    const std::vector<Row> rows = {
        // w·h/2 = 6·4/2.
        {"uniform load along +X", column({}, {test_support::linear_load(1, 1, 0, 4, 6, 6, 1, 0)}),
         12.0},
        // Only [1, 3] is loaded: ∫ 6·x/4 dx from 1 to 3 = 6.
        {"part-length load", column({}, {test_support::linear_load(1, 1, 1, 3, 6, 6, 1, 0)}), 6.0},
        // A joint load P along X at the top adds P; its couple adds nothing.
        {"joint load", column({NodalLoad(1, 2, 9.0, -3.0, 5.0)}, {}), 9.0},
        // A point load at the top end: py·(un + ψ·L) with py = −P·… = 7.
        {"point load at end j", column({}, {test_support::point_load(1, 1, 4.0, 7.0, 1.0, 0.0)}),
         7.0},
        {"point load at end i", column({}, {test_support::point_load(1, 1, 0.0, 7.0, 1.0, 0.0)}),
         0.0},
        // A couple C does C·ψ = 8·(−1/4) wherever it stands.
        {"couple", column({}, {test_support::couple_load(1, 1, 1.5, 8.0)}), -2.0},
        {"vertical load on a column", column({}, {test_support::point_load(1, 1, 2.0, 7.0)}), 0.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const DisplacementSetup s = dp::prepare(share(r.model));
        ASSERT_EQ(s.modes.size(), 1u);
        EXPECT_NEAR(dp::psi_of(s.modes[0], 1), -0.25, 1e-15);
        EXPECT_NEAR(s.work.at(0), r.W, 1e-12);
        EXPECT_EQ(dp::mode_work(s, s.modes[0]), s.work[0]);
    }
}

TEST(ModeWork, PortalModesAndCantileverRootForces) {
    // 30 kN at the beam level moving with the mode: W = 30; the 54 kN
    // beam load moves across the beam's axis by nothing: W stays 30.
    for (bool beam_load : {false, true}) {
        const DisplacementSetup s = dp::prepare(share(test_support::portal("fixed", beam_load)));
        ASSERT_EQ(s.modes.size(), 1u);
        EXPECT_EQ(s.modes[0].reference, "ux@2");
        EXPECT_NEAR(s.work[0], 30.0, 1e-12);
    }
    // A bracket 3–5 off the portal's top right corner, 6 kN along +X at its
    // tip: the root force moves with joint 3 (W = 30 + 6), its moment not.
    const StructuralModel base = test_support::portal("fixed");
    auto nodes = base.nodes();
    nodes.emplace_back(5, 11, 3);
    auto members = base.members();
    members.push_back(steel(4, 3, 5));
    auto loads = base.nodal_loads();
    loads.emplace_back(2, 5, 6.0, -4.0);
    const DisplacementSetup s =
        dp::prepare(share(StructuralModel(nodes, members, base.supports(), loads)));
    ASSERT_EQ(s.cantilevers.size(), 1u);
    EXPECT_NEAR(s.work.at(0), 36.0, 1e-12);
    // No load at all: exactly zero.
    const StructuralModel unloaded(base.nodes(), base.members(), base.supports());
    EXPECT_EQ(dp::prepare(share(unloaded)).work.at(0), 0.0);
}

// ---------------------------------------------------------------------------
// Slope-deflection forms

TEST(SlopeDeflectionForms, OrdinaryModifiedAndKnownMembers) {
    DisplacementSetup s;
    solver::kinematics::SwayMode mode;
    mode.psi.insert_or_assign(1, 0.25);
    s.modes.push_back(mode);
    MemberInfo info{1, 10, 20, 5.0, 20000.0, 10.0, -10.0, false, false};
    const dp::IndexMap theta{{10, 0}, {20, 1}};
    const dp::IndexMap delta{{0, 2}};

    // k2 = 8000: {θi 16000, θj 8000, Δ −3·8000·0.25}.
    const dp::MemberForms f = dp::sd_moment_forms(s, info, theta, delta);
    EXPECT_EQ(f.i.coef, (dp::Coefficients{{0, 16000.0}, {1, 8000.0}, {2, -6000.0}}));
    EXPECT_EQ(f.j.coef, (dp::Coefficients{{0, 8000.0}, {1, 16000.0}, {2, -6000.0}}));
    EXPECT_EQ(f.i.constant, 10.0);
    EXPECT_EQ(f.j.constant, -10.0);
    EXPECT_DOUBLE_EQ(f.i.value({1.0, 2.0, 3.0}), 16000.0 + 16000.0 - 18000.0 + 10.0);

    // End j zero (known 0): k3 = 12000, constant 10 + (0 + 10)/2; the
    // rotation of joint 20 enters neither form.
    info.zero_j = true;
    const dp::MemberForms m = dp::sd_moment_forms(s, info, theta, delta);
    EXPECT_EQ(m.i.coef, (dp::Coefficients{{0, 12000.0}, {2, -3000.0}}));
    EXPECT_EQ(m.i.constant, 15.0);
    EXPECT_TRUE(m.j.coef.empty());
    EXPECT_EQ(m.j.constant, 0.0);

    // The mirror image, with a known moment 4 at end i.
    info.zero_j = false;
    info.zero_i = true;
    info.known_i = 4.0;
    const dp::MemberForms r = dp::sd_moment_forms(s, info, theta, delta);
    EXPECT_TRUE(r.i.coef.empty());
    EXPECT_EQ(r.i.constant, 4.0);
    EXPECT_EQ(r.j.coef, (dp::Coefficients{{1, 12000.0}, {2, -3000.0}}));
    EXPECT_EQ(r.j.constant, -10.0 + (4.0 - 10.0) / 2.0);

    // Both ends known: constants only.
    info.zero_j = true;
    info.known_j = -2.0;
    const dp::MemberForms k = dp::sd_moment_forms(s, info, theta, delta);
    EXPECT_TRUE(k.i.coef.empty() && k.j.coef.empty());
    EXPECT_EQ(k.i.constant, 4.0);
    EXPECT_EQ(k.j.constant, -2.0);
}

TEST(SlopeDeflectionForms, ZeroContributionsMakeNoEntry) {
    DisplacementSetup s;
    solver::kinematics::SwayMode mode;
    mode.psi.insert_or_assign(1, -0.0);
    s.modes.push_back(mode);
    s.modes.push_back(solver::kinematics::SwayMode{});  // no entry for the member
    const MemberInfo info{1, 10, 20, 5.0, 20000.0, 0.0, 0.0, false, false};
    const dp::MemberForms f = dp::sd_moment_forms(s, info, {}, {{0, 0}, {1, 1}});
    EXPECT_TRUE(f.i.coef.empty());
    EXPECT_TRUE(f.j.coef.empty());

    dp::Coefficients c;
    dp::add(c, 3, 0.0);
    dp::add(c, 3, -0.0);
    EXPECT_TRUE(c.empty());
    dp::add(c, 3, 2.0);
    dp::add(c, 3, -2.0);
    EXPECT_EQ(c, (dp::Coefficients{{3, 0.0}}));

    // Every mode position must be numbered.
    EXPECT_THROW(dp::sd_moment_forms(s, info, {}, {{0, 0}}), core::KeyError);
}

TEST(SlopeDeflectionForms, ZeroLengthIsADivisionByZero) {
    const DisplacementSetup s;
    const MemberInfo info{1, 10, 20, 0.0, 20000.0, 0.0, 0.0, false, false};
    EXPECT_THROW(info.K(), core::ZeroDivisionError);
    EXPECT_THROW(dp::sd_moment_forms(s, info, {}, {}), core::ZeroDivisionError);
    EXPECT_THROW(dp::per_length(1.0, 0.0), core::ZeroDivisionError);
    EXPECT_EQ(dp::per_length(6.0, 3.0), 2.0);
}

// ---------------------------------------------------------------------------
// Final statics

TEST(Finalize, OverhangActionsAndAnImbalance) {
    const DisplacementSetup s = dp::prepare(share(test_support::two_span_with_overhang()));
    const double MB = 1245.0 / 14.0;
    dp::EndMoments moments{{1, {0.0, -MB}}, {2, {MB, -40.0}}};
    const auto sol = dp::finalize(s, moments);
    // The overhang: 20 kN shear and 40 kN·m at C, nothing at the tip.
    const auto& ef = sol.end_forces.at(3);
    EXPECT_NEAR(ef.V_i, 20.0, 1e-9);
    EXPECT_NEAR(ef.M_i, 40.0, 1e-9);
    EXPECT_NEAR(ef.M_j, 0.0, 1e-9);
    EXPECT_LT(sol.residual, 1e-12);

    // Moments off balance by 0.5 at B still give a result, with a residual.
    moments.insert_or_assign(2, std::pair<double, double>{MB + 0.5, -40.0});
    const auto off = dp::finalize(s, moments);
    EXPECT_GT(off.residual, 1e-6);
}

// ---------------------------------------------------------------------------
// Record values

TEST(DisplacementRecords, SetupRoundTripsWithoutItsModels) {
    const DisplacementSetup s = dp::prepare(share(test_support::two_span_with_overhang()), true);
    const core::Value v = s.to_value();
    std::vector<std::string> keys;
    for (const auto& [k, x] : v.as_map()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"cantilevers", "extra", "members", "rot_nodes",
                                              "modes", "applied", "work", "constant_EI"}));
    EXPECT_EQ(v.get("members").get("2").get("known_j").as_number(), s.members.at(2).known_j);
    EXPECT_EQ(v.get("cantilevers").at(0).get("member").as_int(), 3);

    DisplacementSetup expected = s;
    expected.model.reset();
    expected.pruned.reset();
    EXPECT_EQ(DisplacementSetup::from_value(v), expected);

    const DisplacementSetup sway = dp::prepare(share(test_support::portal("pin", true)));
    DisplacementSetup sway_expected = sway;
    sway_expected.model.reset();
    sway_expected.pruned.reset();
    EXPECT_EQ(DisplacementSetup::from_value(sway.to_value()), sway_expected);
    EXPECT_EQ(sway.to_value().get("modes").at(0).get("psi").get("1").as_number(), -1.0 / 3.0);
}

TEST(DisplacementRecords, MemberEndKeysAndNegativeZero) {
    EXPECT_EQ(dp::end_key({12, "j"}), "12:j");
    EXPECT_EQ(dp::parse_end_key("12:j"), (solver::result::MemberEnd{12, "j"}));
    EXPECT_THROW(dp::parse_end_key("12:k"), core::ValueError);
    EXPECT_THROW(dp::parse_end_key("12"), core::ValueError);

    dp::EndMap m;
    m.insert_or_assign({2, "j"}, -0.0);
    m.insert_or_assign({1, "i"}, 3.5);
    const core::Value v = dp::end_map_value(m);
    EXPECT_EQ(v.as_map().keys(), (std::vector<std::string>{"2:j", "1:i"}));
    EXPECT_FALSE(std::signbit(v.get("2:j").as_real()));
    EXPECT_EQ(dp::end_map_from_value(v), m);  // −0.0 == 0.0
    EXPECT_THROW(dp::end_map_from_value(core::Value(core::Value::List{})), core::TypeError);
}

}  // namespace
