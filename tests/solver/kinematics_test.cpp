// Cantilever pruning and sway modes.
#include "solver/kinematics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "model/structure.hpp"

namespace {

using namespace model::structure;
using solver::kinematics::Cantilever;
using solver::kinematics::prune_cantilevers;
using solver::kinematics::sway_modes;
using solver::kinematics::SwayMode;

constexpr int A = 1, B = 2, C = 3, D = 4;

Member mem(int id, int i, int j) { return Member(id, i, j); }

std::vector<int> member_ids(const StructuralModel& m) {
    std::vector<int> ids;
    for (const Member& x : m.members()) ids.push_back(x.id());
    return ids;
}

// ---------------------------------------------------------------------------
// Cantilever pruning

ModelPtr chain(std::vector<Support> supports) {
    return make_model(std::vector<Node>{Node(A, 0, 0), Node(B, 4, 0), Node(C, 6, 0), Node(D, 8, 0)},
                      std::vector<Member>{mem(1, A, B), mem(2, B, C), mem(3, C, D)},
                      std::move(supports), std::vector<NodalLoad>{NodalLoad(1, D, 0, -5, 0)},
                      std::vector<MemberLoad>{
                          MemberLoad(1, 1, "point", 2.0, std::nullopt, 0, -1, 3.0),
                          MemberLoad(2, 3, "point", 1.0, std::nullopt, 0, -1, 4.0),
                      });
}

TEST(PruneCantilevers, NothingToRemoveGivesTheSameModel) {
    const ModelPtr beam = make_model(std::vector<Node>{Node(A, 0, 0), Node(B, 4, 0)},
                                     std::vector<Member>{mem(1, A, B)},
                                     std::vector<Support>{Support(A, "pin"), Support(B, "roller")});
    auto [pruned, removed] = prune_cantilevers(beam);
    EXPECT_EQ(pruned.get(), beam.get());
    EXPECT_TRUE(removed.empty());

    // A single member fixed at one end and free at the other stays.
    const ModelPtr cantilever = make_model(std::vector<Node>{Node(A, 0, 0), Node(B, 4, 0)},
                                           std::vector<Member>{mem(1, A, B)},
                                           std::vector<Support>{Support(A, "fixed")});
    std::tie(pruned, removed) = prune_cantilevers(cantilever);
    EXPECT_EQ(pruned.get(), cantilever.get());
    EXPECT_TRUE(removed.empty());
}

TEST(PruneCantilevers, ChainIsRemovedFromTheFreeEndInward) {
    const ModelPtr m = chain({Support(A, "pin"), Support(B, "roller")});
    const auto [pruned, removed] = prune_cantilevers(m);
    EXPECT_EQ(removed, (std::vector<Cantilever>{{3, C, D}, {2, B, C}}));
    EXPECT_EQ(member_ids(*pruned), std::vector<int>{1});
    // Loads on removed members go; joint loads at removed tips stay; the
    // rest of the model is carried over.
    ASSERT_EQ(pruned->member_loads().size(), 1u);
    EXPECT_EQ(pruned->member_loads()[0].member(), 1);
    EXPECT_EQ(pruned->nodal_loads(), m->nodal_loads());
    EXPECT_EQ(pruned->nodes(), m->nodes());
    EXPECT_EQ(pruned->supports(), m->supports());
    // The given model is untouched.
    EXPECT_EQ(m->members().size(), 3u);
}

TEST(PruneCantilevers, SupportedTipKeepsItsMember) {
    const ModelPtr m = chain({Support(A, "pin"), Support(B, "roller"), Support(D, "roller")});
    const auto [pruned, removed] = prune_cantilevers(m);
    EXPECT_TRUE(removed.empty());
    EXPECT_EQ(pruned.get(), m.get());
}

TEST(PruneCantilevers, MemberDrawnFromItsFreeEndNamesTheFreeJointAsTip) {
    const ModelPtr m = make_model(
        std::vector<Node>{Node(A, 0, 0), Node(B, 4, 0), Node(C, 6, 0)},
        std::vector<Member>{mem(1, A, B), mem(2, C, B)},
        std::vector<Support>{Support(A, "pin"), Support(B, "roller")});
    const auto [pruned, removed] = prune_cantilevers(m);
    EXPECT_EQ(removed, (std::vector<Cantilever>{{2, B, C}}));
    EXPECT_EQ(member_ids(*pruned), std::vector<int>{1});
}

TEST(PruneCantilevers, TwoOverhangsAtOneJointGoInModelOrder) {
    // A beam 1–2 on two supports; members 5 and 4 hang from joint 2.
    const ModelPtr m = make_model(
        std::vector<Node>{Node(1, 0, 0), Node(2, 4, 0), Node(3, 6, 0), Node(4, 4, -2)},
        std::vector<Member>{mem(1, 1, 2), mem(5, 2, 3), mem(4, 2, 4)},
        std::vector<Support>{Support(1, "pin"), Support(2, "roller")});
    const auto [pruned, removed] = prune_cantilevers(m);
    EXPECT_EQ(removed, (std::vector<Cantilever>{{5, 2, 3}, {4, 2, 4}}));
    EXPECT_EQ(member_ids(*pruned), std::vector<int>{1});
}

TEST(PruneCantilevers, UnsupportedTreesKeepOneMemberPerGroup) {
    // A star around joint 2 and a separate single member 5–6.
    const ModelPtr m = make_model(
        std::vector<Node>{Node(1, 0, 0), Node(2, 1, 0), Node(3, 2, 0), Node(4, 1, 1), Node(5, 9, 0),
                          Node(6, 9, 1)},
        std::vector<Member>{mem(1, 1, 2), mem(2, 2, 3), mem(3, 2, 4), mem(4, 5, 6)},
        std::vector<Support>{});
    const auto [pruned, removed] = prune_cantilevers(m);
    EXPECT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0], (Cantilever{1, 2, 1}));  // end j (2) is shared: tip is end i
    EXPECT_EQ(member_ids(*pruned), (std::vector<int>{3, 4}));
}

// ---------------------------------------------------------------------------
// Sway modes

// A joint a mode does not list stays put; a member it does not list keeps
// its chord.
std::pair<double, double> translation(const SwayMode& m, int node) {
    return m.translations.get(node, std::pair<double, double>{0.0, 0.0});
}
double psi(const SwayMode& m, int member) { return m.psi.get(member, 0.0); }

void expect_translation(const SwayMode& m, int node, double ux, double uy, double tol = 0.0) {
    SCOPED_TRACE("joint " + std::to_string(node));
    EXPECT_EQ(m.translations.contains(node), ux != 0.0 || uy != 0.0);
    const auto [x, y] = translation(m, node);
    if (tol == 0.0) {
        EXPECT_EQ(x, ux);
        EXPECT_EQ(y, uy);
    } else {
        EXPECT_NEAR(x, ux, tol);
        EXPECT_NEAR(y, uy, tol);
    }
}

TEST(SwayModes, StableLayoutsHaveNone) {
    const StructuralModel none({Node(1, 0, 0)}, {}, {Support(1, "fixed")});
    EXPECT_TRUE(sway_modes(none).empty());
    const StructuralModel beam({Node(1, 0, 0), Node(2, 5, 0)}, {mem(1, 1, 2)},
                               {Support(1, "pin"), Support(2, "roller")});
    EXPECT_TRUE(sway_modes(beam).empty());
    const StructuralModel truss({Node(1, 0, 0), Node(2, 8, 0), Node(3, 4, 3)},
                                {mem(1, 1, 2), mem(2, 2, 3), mem(3, 3, 1)},
                                {Support(1, "pin"), Support(2, "roller")});
    EXPECT_TRUE(sway_modes(truss).empty());
}

TEST(SwayModes, BeamOnRollersSlidesAsAWhole) {
    const StructuralModel m({Node(7, 0, 0), Node(8, 4, 0), Node(9, 9, 0)},
                            {mem(1, 7, 8), mem(2, 8, 9)},
                            {Support(7, "roller"), Support(8, "roller"), Support(9, "roller")});
    const auto modes = sway_modes(m);
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0].reference, "ux@7");
    for (int n : {7, 8, 9}) expect_translation(modes[0], n, 1.0, 0.0, 1e-12);
    EXPECT_EQ(translation(modes[0], 7).first, 1.0);  // the pivot is exact
    for (const auto& [id, p] : modes[0].psi) EXPECT_NEAR(p, 0.0, 1e-12);
}

StructuralModel portal(const std::string& base, bool right_column_downward) {
    const double h = 4, b = 6;
    return StructuralModel({Node(1, 0, 0), Node(2, 0, h), Node(3, b, h), Node(4, b, 0)},
                           {mem(1, 1, 2), mem(2, 2, 3), right_column_downward ? mem(3, 3, 4) : mem(3, 4, 3)},
                           {Support(1, base), Support(4, base)});
}

TEST(SwayModes, PortalHasOneSidesway) {
    const double h = 4;
    for (const std::string base : {"fixed", "pin"}) {
        for (bool downward : {false, true}) {
            SCOPED_TRACE(base + (downward ? " 3→4" : " 4→3"));
            const auto modes = sway_modes(portal(base, downward));
            ASSERT_EQ(modes.size(), 1u);
            const SwayMode& m = modes[0];
            EXPECT_EQ(m.reference, "ux@2");
            // The knees move and the columns turn; the feet and the beam
            // stay as they are and are not listed.
            EXPECT_EQ(m.translations.keys(), (std::vector<int>{2, 3}));
            expect_translation(m, 1, 0.0, 0.0);
            expect_translation(m, 4, 0.0, 0.0);
            expect_translation(m, 2, 1.0, 0.0);
            expect_translation(m, 3, 1.0, 0.0, 1e-12);
            EXPECT_EQ(m.psi.keys(), (std::vector<int>{1, 3}));
            EXPECT_NEAR(psi(m, 1), -1.0 / h, 1e-12);
            EXPECT_NEAR(psi(m, 3), -1.0 / h, 1e-12);
        }
    }
}

TEST(SwayModes, RectangleWithoutDiagonalLeansOver) {
    const double b = 3, h = 2;
    const StructuralModel m({Node(1, 0, 0), Node(2, b, 0), Node(3, b, h), Node(4, 0, h)},
                            {mem(1, 1, 2), mem(2, 2, 3), mem(3, 3, 4), mem(4, 4, 1)},
                            {Support(1, "pin"), Support(2, "roller")});
    const auto modes = sway_modes(m);
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0].reference, "ux@3");
    expect_translation(modes[0], 1, 0.0, 0.0);
    expect_translation(modes[0], 2, 0.0, 0.0);
    expect_translation(modes[0], 3, 1.0, 0.0);
    expect_translation(modes[0], 4, 1.0, 0.0, 1e-12);
    EXPECT_NEAR(psi(modes[0], 2), -1.0 / h, 1e-12);
    EXPECT_NEAR(psi(modes[0], 4), -1.0 / h, 1e-12);
    EXPECT_NEAR(psi(modes[0], 1), 0.0, 1e-12);
    EXPECT_NEAR(psi(modes[0], 3), 0.0, 1e-12);
}

TEST(SwayModes, FreeMemberHasThreeModesInPivotOrder) {
    const double L = 5;
    const StructuralModel m({Node(1, 0, 0), Node(2, L, 0), Node(3, 1, 1)}, {mem(1, 1, 2)},
                            {Support(3, "fixed")});  // a support at an unused joint changes nothing
    const auto modes = sway_modes(m);
    ASSERT_EQ(modes.size(), 3u);
    const std::vector<std::string> refs = {"ux@1", "uy@1", "uy@2"};
    const std::vector<std::pair<std::pair<double, double>, std::pair<double, double>>> tr = {
        {{1, 0}, {1, 0}}, {{0, 1}, {0, 0}}, {{0, 0}, {0, 1}}};
    const std::vector<double> chord = {0.0, -1.0 / L, 1.0 / L};
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(refs[k]);
        EXPECT_EQ(modes[k].reference, refs[k]);
        EXPECT_FALSE(modes[k].translations.contains(3));
        expect_translation(modes[k], 1, tr[k].first.first, tr[k].first.second, 1e-12);
        expect_translation(modes[k], 2, tr[k].second.first, tr[k].second.second, 1e-12);
        EXPECT_NEAR(psi(modes[k], 1), chord[k], 1e-12);
    }
}

TEST(SwayModes, TwoStoreyFrameHasOneModePerFloor) {
    const double h = 3, b = 5;
    const StructuralModel m(
        {Node(1, 0, 0), Node(2, 0, h), Node(3, 0, 2 * h), Node(4, b, 0), Node(5, b, h), Node(6, b, 2 * h)},
        {mem(1, 1, 2), mem(2, 2, 3), mem(3, 4, 5), mem(4, 5, 6), mem(5, 2, 5), mem(6, 3, 6)},
        {Support(1, "fixed"), Support(4, "fixed")});
    const auto modes = sway_modes(m);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].reference, "ux@2");
    EXPECT_EQ(modes[1].reference, "ux@3");
    // Lower floor moves alone.
    expect_translation(modes[0], 2, 1, 0, 1e-12);
    expect_translation(modes[0], 5, 1, 0, 1e-12);
    expect_translation(modes[0], 3, 0, 0, 1e-12);
    expect_translation(modes[0], 6, 0, 0, 1e-12);
    EXPECT_NEAR(psi(modes[0], 1), -1 / h, 1e-12);
    EXPECT_NEAR(psi(modes[0], 3), -1 / h, 1e-12);
    EXPECT_NEAR(psi(modes[0], 2), 1 / h, 1e-12);
    EXPECT_NEAR(psi(modes[0], 4), 1 / h, 1e-12);
    // Upper floor moves alone.
    expect_translation(modes[1], 3, 1, 0, 1e-12);
    expect_translation(modes[1], 6, 1, 0, 1e-12);
    expect_translation(modes[1], 2, 0, 0, 1e-12);
    EXPECT_NEAR(psi(modes[1], 2), -1 / h, 1e-12);
    EXPECT_NEAR(psi(modes[1], 4), -1 / h, 1e-12);
    EXPECT_NEAR(psi(modes[1], 1), 0.0, 1e-12);
    for (const SwayMode& mode : modes) {
        EXPECT_NEAR(psi(mode, 5), 0.0, 1e-12);
        EXPECT_NEAR(psi(mode, 6), 0.0, 1e-12);
    }
}

TEST(SwayModes, StoreySwayListsOnlyItsFloorAndTheColumnsBesideIt) {
    // Three storeys of 4 m over four bays of 5 m on fixed feet: joints
    // 1–5 at the feet, 6–10, 11–15 and 16–20 floor by floor; columns 1–5,
    // 6–10, 11–15 storey by storey, then the beams.  Mode k slides floor k
    // by 1 with every other floor held, so its columns below turn by −1/4
    // and those above by +1/4; nothing else moves.
    const int storeys = 3, bays = 4;
    const double h = 4, b = 5;
    std::vector<Node> nodes;
    std::vector<Member> members;
    std::vector<Support> supports;
    const auto joint = [&](int level, int col) { return level * (bays + 1) + col + 1; };
    for (int lv = 0; lv <= storeys; ++lv)
        for (int c = 0; c <= bays; ++c) nodes.emplace_back(joint(lv, c), c * b, lv * h);
    int id = 1;
    for (int lv = 0; lv < storeys; ++lv)
        for (int c = 0; c <= bays; ++c) members.push_back(mem(id++, joint(lv, c), joint(lv + 1, c)));
    for (int lv = 1; lv <= storeys; ++lv)
        for (int c = 0; c < bays; ++c) members.push_back(mem(id++, joint(lv, c), joint(lv, c + 1)));
    for (int c = 0; c <= bays; ++c) supports.emplace_back(joint(0, c), "fixed");
    const auto modes = sway_modes(StructuralModel(nodes, members, supports));
    ASSERT_EQ(modes.size(), 3u);
    const auto column = [&](int storey, int c) { return (storey - 1) * (bays + 1) + c + 1; };
    for (int k = 1; k <= storeys; ++k) {
        SCOPED_TRACE("mode " + std::to_string(k));
        const SwayMode& m = modes[static_cast<std::size_t>(k - 1)];
        std::vector<int> floor, turned;
        for (int c = 0; c <= bays; ++c) floor.push_back(joint(k, c));
        for (int c = 0; c <= bays; ++c) turned.push_back(column(k, c));
        if (k < storeys)
            for (int c = 0; c <= bays; ++c) turned.push_back(column(k + 1, c));
        EXPECT_EQ(m.translations.keys(), floor);
        EXPECT_EQ(m.psi.keys(), turned);
        for (int c = 0; c <= bays; ++c) {
            expect_translation(m, joint(k, c), 1.0, 0.0, 1e-12);
            EXPECT_NEAR(psi(m, column(k, c)), -1.0 / h, 1e-12);
            if (k < storeys) {
                EXPECT_NEAR(psi(m, column(k + 1, c)), 1.0 / h, 1e-12);
            }
        }
    }
}

TEST(SwayModes, GablePortalHasTwo) {
    const StructuralModel m({Node(1, 0, 0), Node(2, 0, 4), Node(3, 5, 6), Node(4, 10, 4), Node(5, 10, 0)},
                            {mem(1, 1, 2), mem(2, 2, 3), mem(3, 3, 4), mem(4, 5, 4)},
                            {Support(1, "fixed"), Support(5, "fixed")});
    const auto modes = sway_modes(m);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].reference, "ux@2");
    EXPECT_EQ(modes[1].reference, "ux@3");
    // Each mode keeps every member's length: (uj − ui)·(c, s) = 0.
    for (const SwayMode& mode : modes) {
        for (const Member& x : m.members()) {
            const auto g = m.geometry(x);
            const auto ti = translation(mode, x.i());
            const auto tj = translation(mode, x.j());
            EXPECT_NEAR((tj.first - ti.first) * g.c + (tj.second - ti.second) * g.s, 0.0, 1e-12);
        }
    }
    // In the first mode the ridge stays in place horizontally; in the
    // second the left knee does.
    EXPECT_NEAR(translation(modes[0], 3).first, 0.0, 1e-12);
    EXPECT_NEAR(translation(modes[1], 2).first, 0.0, 1e-12);
}

TEST(SwayModes, HorizontalRollerLeavesVerticalMotion) {
    const double L = 4;
    const StructuralModel m({Node(1, 0, 0), Node(2, L, 0)}, {mem(1, 1, 2)},
                            {Support(1, "pin"), Support(2, "roller", 0.0)});
    const auto modes = sway_modes(m);
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0].reference, "uy@2");
    expect_translation(modes[0], 2, 0.0, 1.0);
    EXPECT_NEAR(psi(modes[0], 1), 1.0 / L, 1e-12);
}

TEST(SwayModes, NoTranslationIsNegativeZero) {
    for (const auto& m : {portal("fixed", true), portal("pin", false)}) {
        for (const SwayMode& mode : sway_modes(m)) {
            for (const auto& [id, t] : mode.translations) {
                if (t.first == 0.0) {
                    EXPECT_FALSE(std::signbit(t.first)) << id;
                }
                if (t.second == 0.0) {
                    EXPECT_FALSE(std::signbit(t.second)) << id;
                }
            }
        }
    }
}

TEST(SwayModes, FaultyMembersFail) {
    // A member naming a joint the model lacks.
    const StructuralModel missing({Node(1, 0, 0), Node(2, 4, 0)}, {mem(1, 1, 2), mem(2, 2, 9)},
                                  {Support(1, "pin"), Support(2, "roller")});
    EXPECT_THROW(sway_modes(missing), core::KeyError);
    // A zero-length member: a division by zero once a mode exists.
    const StructuralModel zero({Node(1, 0, 0), Node(2, 4, 0), Node(3, 4, 0)},
                               {mem(1, 1, 2), mem(2, 2, 3)}, {Support(1, "pin"), Support(2, "pin")});
    EXPECT_THROW(sway_modes(zero), core::ZeroDivisionError);
    const StructuralModel held({Node(1, 0, 0), Node(2, 4, 0), Node(3, 4, 0)},
                               {mem(1, 1, 2), mem(2, 2, 3)},
                               {Support(1, "pin"), Support(2, "pin"), Support(3, "pin")});
    EXPECT_TRUE(sway_modes(held).empty());
}

}  // namespace
