#include "solution/equations.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "model/structure.hpp"
#include "post/polynomial.hpp"
#include "solution/labels.hpp"
#include "support/structures.hpp"

namespace {

using namespace solution::equations;
namespace ms = model::structure;
using solution::labels::Labels;
using solution::labels::make_labels;
using solution::schema::Equation;
using test_support::linear_load;
using test_support::point_load;

const std::string KN = "\\mathrm{kN}";
constexpr double RAD = std::numbers::pi / 180.0;

// A horizontal beam from joint 1 (0, 0) to joint 2 (L, 0): pin at 1, roller
// at 2 with a vertical reaction.
ms::StructuralModel pin_roller_beam(double L, std::vector<ms::MemberLoad> loads,
                                    std::vector<ms::NodalLoad> nodal = {}) {
    return ms::StructuralModel({{1, 0.0, 0.0}, {2, L, 0.0}}, {{1, 1, 2}},
                               {{1, "pin"}, {2, "roller", 90.0}}, std::move(nodal),
                               std::move(loads));
}

// A bare equation for the ordering and solving tests: only kind, coefs and
// the known values matter there.
LinEq bare(std::string kind, KeyValues coefs, std::vector<double> known_values = {}) {
    LinEq eq{std::move(kind), "", std::move(coefs), {}, {}};
    for (double v : known_values) eq.terms_k.push_back({v, "", ""});
    return eq;
}

std::vector<std::string> latex_of(const std::vector<Equation>& lines) {
    std::vector<std::string> out;
    for (const Equation& e : lines) out.push_back(e.latex);
    return out;
}

KeySymbols symbols_of(const std::vector<Unknown>& unknowns) {
    KeySymbols s;
    for (const Unknown& u : unknowns) s.insert_or_assign(u.key, u.symbol);
    return s;
}

// ---------------------------------------------------------------------------
// Records

TEST(EquilibriumRecords, DefaultsAndConstant) {
    const Force f{"load:n1", "P", 1.0, 2.0};
    EXPECT_EQ(f.fx, 0.0);
    EXPECT_EQ(f.fy, 0.0);
    EXPECT_EQ(f.mz, 0.0);

    const Unknown u{"Mz@1", "M_{A}", 1, "Mz", 0.0, 0.0};
    EXPECT_EQ(u.dx, 0.0);
    EXPECT_EQ(u.dy, 0.0);
    EXPECT_TRUE(u.hl.empty());

    LinEq eq{"Fy", "\\sum F_y = 0", KeyValues{{"Ry@1", 1.0}}, {{"Ry@1", 1.0, "A_y"}}, {}};
    EXPECT_TRUE(eq.about.empty());
    EXPECT_EQ(eq.body, "whole");
    EXPECT_TRUE(eq.highlights.empty());
    EXPECT_EQ(eq.constant(), 0.0);

    // The unknowns never enter the constant.
    eq.terms_k = {
        {10.0, "10.00", "load:m1"}, {-30.0, "30.00", "load:m2"}, {2.5, "2.50", "load:m3"}};
    EXPECT_DOUBLE_EQ(eq.constant(), -17.5);
}

// The beam of the records' reference example: pin at A (0), roller at B (6),
// 10 kN downward at 3 m.
TEST(EquilibriumRecords, ReferenceBeamRecordsAndEquations) {
    const auto model = pin_roller_beam(6.0, {point_load(1, 1, 3.0, 10.0)});
    const Labels labels = make_labels(model);
    const LoadLabels lbl = load_labels(model, &labels);
    const auto forces = known_forces(model, &labels, lbl);
    ASSERT_EQ(forces.size(), 1u);
    EXPECT_EQ(forces[0], (Force{"load:m1", "P_{1}", 3.0, 0.0, 0.0, -10.0, 0.0}));

    const auto unknowns = reaction_unknowns(model, labels);
    ASSERT_EQ(unknowns.size(), 3u);
    EXPECT_EQ(unknowns[0], (Unknown{"Rx@1", "A_x", 1, "Rx", 0.0, 0.0, 1.0, 0.0, "reaction:A:x"}));
    EXPECT_EQ(unknowns[1], (Unknown{"Ry@1", "A_y", 1, "Ry", 0.0, 0.0, 0.0, 1.0, "reaction:A:y"}));
    EXPECT_EQ(unknowns[2], (Unknown{"Rn@2", "B_y", 2, "Rn", 6.0, 0.0,
                                    std::cos(std::numbers::pi / 2), 1.0, "reaction:B:n"}));

    const LinEq fy = force_eq("Fy", unknowns, forces);
    EXPECT_EQ(fy.governing, "\\sum F_y = 0");
    EXPECT_EQ(fy.coefs, (KeyValues{{"Ry@1", 1.0}, {"Rn@2", 1.0}}));
    EXPECT_EQ(fy.terms_u, (std::vector<UnknownTerm>{{"Ry@1", 1.0, "A_y"}, {"Rn@2", 1.0, "B_y"}}));
    EXPECT_EQ(fy.terms_k, (std::vector<KnownTerm>{{-10.0, "10.00", "load:m1"}}));
    EXPECT_TRUE(fy.about.empty());
    EXPECT_TRUE(fy.highlights.empty());
    EXPECT_EQ(fy.constant(), -10.0);

    // The roller's x direction (6.1e-17) is below the threshold.
    const LinEq fx = force_eq("Fx", unknowns, forces);
    EXPECT_EQ(fx.governing, "\\sum F_x = 0");
    EXPECT_EQ(fx.coefs, (KeyValues{{"Rx@1", 1.0}}));
    EXPECT_TRUE(fx.terms_k.empty());
    EXPECT_EQ(fx.constant(), 0.0);

    const LinEq ma = moment_eq({0.0, 0.0}, "A", unknowns, forces);
    EXPECT_EQ(ma.kind, "M");
    EXPECT_EQ(ma.governing, "\\sum M_{A} = 0");
    EXPECT_EQ(ma.coefs, (KeyValues{{"Rn@2", 6.0}}));
    EXPECT_EQ(ma.terms_u, (std::vector<UnknownTerm>{{"Rn@2", 6.0, "B_y(6.00)"}}));
    EXPECT_EQ(ma.terms_k, (std::vector<KnownTerm>{{-30.0, "10.00(3.00)", "load:m1"}}));
    EXPECT_EQ(ma.about, "A");
    EXPECT_EQ(ma.body, "whole");
    EXPECT_EQ(ma.highlights, (std::vector<std::string>{"point:A", "arm:A:reaction:B:n"}));
    EXPECT_EQ(ma.constant(), -30.0);
}

// ---------------------------------------------------------------------------
// Load labels

TEST(LoadLabels, NumberedByPositionWithinEachKind) {
    // Listed at x = 6 then x = 2: the one at 2 is P_{1}; the table iterates
    // in numbering order.
    const auto beam =
        pin_roller_beam(10.0, {point_load(1, 1, 6.0, 5.0), point_load(2, 1, 2.0, 5.0)});
    const LoadLabels t = load_labels(beam);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t.keys(), (std::vector<LoadKey>{{"m", 2}, {"m", 1}}));
    EXPECT_EQ(t.at({"m", 2}), "P_{1}");
    EXPECT_EQ(t.at({"m", 1}), "P_{2}");

    // On a column (equal x) the lowest load comes first.
    const ms::StructuralModel column(
        {{1, 0.0, 0.0}, {2, 0.0, 5.0}}, {{1, 1, 2}}, {{1, "fixed"}}, {},
        {point_load(1, 1, 4.0, 1.0, 1.0, 0.0), point_load(2, 1, 1.0, 1.0, 1.0, 0.0)});
    const LoadLabels tc = load_labels(column);
    EXPECT_EQ(tc.at({"m", 2}), "P_{1}");
    EXPECT_EQ(tc.at({"m", 1}), "P_{2}");

    EXPECT_TRUE(load_labels(pin_roller_beam(6.0, {})).empty());
}

TEST(LoadLabels, JointLoadsKindsAndCouples) {
    // A joint load and a member load at the same point: the joint load first.
    const ms::StructuralModel with_joint({{1, 0.0, 0.0}, {2, 3.0, 0.0}, {3, 6.0, 0.0}},
                                         {{1, 1, 3}, {2, 2, 3}}, {{1, "pin"}, {3, "roller"}},
                                         {ms::NodalLoad(9, 2, 0.0, -5.0)},
                                         {point_load(1, 1, 3.0, 4.0)});
    const LoadLabels t1 = load_labels(with_joint);
    EXPECT_EQ(t1.at({"n", 9}), "P_{1}");
    EXPECT_EQ(t1.at({"m", 1}), "P_{2}");

    // A force and a couple in one joint load take one label of each kind;
    // a zero joint load none; a zero member load one; point and distributed
    // loads at the same point are numbered apart.
    const auto mixed = [](std::vector<ms::Support> supports) {
        return ms::StructuralModel(
            {{1, 0.0, 0.0}, {2, 6.0, 0.0}}, {{1, 1, 2}}, std::move(supports),
            {ms::NodalLoad(1, 2, 10.0, 0.0, 5.0), ms::NodalLoad(2, 1, 0.0, 0.0, 0.0)},
            {point_load(3, 1, 1.0, 0.0), linear_load(4, 1, 1.0, 3.0, 2.0, 2.0),
             ms::MemberLoad(5, 1, "moment", 2.0, std::nullopt, 0.0, -1.0, 7.0)});
    };
    const LoadLabels pinned = load_labels(mixed({{1, "pin"}, {2, "roller"}}));
    EXPECT_EQ(pinned.keys(),
              (std::vector<LoadKey>{{"m", 3}, {"n", 1}, {"m", 4}, {"m", 5}, {"nm", 1}}));
    EXPECT_EQ(pinned.at({"m", 3}), "P_{1}");
    EXPECT_EQ(pinned.at({"n", 1}), "P_{2}");
    EXPECT_EQ(pinned.at({"m", 4}), "w_{1}");
    EXPECT_EQ(pinned.at({"m", 5}), "M_{1}");
    EXPECT_EQ(pinned.at({"nm", 1}), "M_{2}");
    EXPECT_FALSE(pinned.contains({"n", 2}));
    EXPECT_FALSE(pinned.contains({"nm", 2}));

    // Any fixed support, even with its couple released, writes couples as C.
    const LoadLabels fixed = load_labels(mixed({{1, "fixed", 90.0, {"Mz"}}}));
    EXPECT_EQ(fixed.at({"m", 5}), "C_{1}");
    EXPECT_EQ(fixed.at({"nm", 1}), "C_{2}");
}

TEST(LoadLabels, DistributedLoadsPlacedAtTheirStart) {
    // [2, 3] listed first, [1, 5] second: the start positions decide, not the
    // centroids (2.5 and 3) nor the list order.
    const LoadLabels t = load_labels(pin_roller_beam(
        6.0, {linear_load(1, 1, 2.0, 3.0, 1.0, 1.0), linear_load(2, 1, 1.0, 5.0, 1.0, 1.0)}));
    EXPECT_EQ(t.at({"m", 2}), "w_{1}");
    EXPECT_EQ(t.at({"m", 1}), "w_{2}");
}

TEST(LoadLabels, PositionsRoundedToSixDecimals) {
    // Equal after rounding: list order holds.
    const LoadLabels same = load_labels(
        pin_roller_beam(6.0, {point_load(1, 1, 1.0000002, 1.0), point_load(2, 1, 1.0000001, 1.0)}));
    EXPECT_EQ(same.at({"m", 1}), "P_{1}");
    EXPECT_EQ(same.at({"m", 2}), "P_{2}");
    // Different in the sixth decimal: position decides.
    const LoadLabels apart = load_labels(
        pin_roller_beam(6.0, {point_load(1, 1, 1.000002, 1.0), point_load(2, 1, 1.000001, 1.0)}));
    EXPECT_EQ(apart.at({"m", 2}), "P_{1}");
    EXPECT_EQ(apart.at({"m", 1}), "P_{2}");
}

TEST(LoadLabels, TenthForceAndRepeatedIds) {
    std::vector<ms::MemberLoad> ten;
    for (int k = 1; k <= 10; ++k) ten.push_back(point_load(k, 1, 0.5 * k, 1.0));
    EXPECT_EQ(load_labels(pin_roller_beam(6.0, ten)).at({"m", 10}), "P_{10}");

    // Two loads with one id: both are numbered, the key keeps the later symbol.
    const LoadLabels t =
        load_labels(pin_roller_beam(6.0, {point_load(7, 1, 1.0, 1.0), point_load(7, 1, 2.0, 1.0)}));
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t.at({"m", 7}), "P_{2}");
}

TEST(LoadLabels, MissingMemberIsALookupError) {
    EXPECT_THROW(load_labels(pin_roller_beam(6.0, {point_load(1, 99, 1.0, 1.0)})), core::KeyError);
    EXPECT_THROW(load_labels(pin_roller_beam(6.0, {}, {ms::NodalLoad(1, 42, 1.0)})),
                 core::KeyError);
}

// ---------------------------------------------------------------------------
// Known forces

TEST(KnownForces, JointLoads) {
    const auto model = pin_roller_beam(
        6.0, {},
        {ms::NodalLoad(1, 2, 5.0, 0.0, 0.0), ms::NodalLoad(2, 2, 0.0, 0.0, 3.0),
         ms::NodalLoad(3, 2, 1e-13, 0.0, 0.0), ms::NodalLoad(4, 2, 2e-12, 1e-13, 0.0)});
    const auto forces = known_forces(model, nullptr, LoadLabels{});
    ASSERT_EQ(forces.size(), 3u);
    EXPECT_EQ(forces[0], (Force{"load:n1", "P", 6.0, 0.0, 5.0, 0.0, 0.0}));
    EXPECT_EQ(forces[1], (Force{"load:n2", "M", 6.0, 0.0, 0.0, 0.0, 3.0}));
    // The tiny component travels unchanged next to the one that counts.
    EXPECT_EQ(forces[2], (Force{"load:n4", "P", 6.0, 0.0, 2e-12, 1e-13, 0.0}));

    // Force and couple of one load: same key, force first, labels by tag.
    const auto both = pin_roller_beam(6.0, {}, {ms::NodalLoad(12, 1, 0.0, -4.0, 2.5)});
    const auto bf = known_forces(both, nullptr, load_labels(both));
    ASSERT_EQ(bf.size(), 2u);
    EXPECT_EQ(bf[0], (Force{"load:n12", "P_{1}", 0.0, 0.0, 0.0, -4.0, 0.0}));
    EXPECT_EQ(bf[1], (Force{"load:n12", "M_{1}", 0.0, 0.0, 0.0, 0.0, 2.5}));
}

TEST(KnownForces, MemberLoadsInGlobalAxes) {
    // Inclined member (0, 0) -> (4, 3): c = 0.8, s = 0.6.
    const ms::StructuralModel inclined({{1, 0.0, 0.0}, {2, 4.0, 3.0}}, {{1, 1, 2}},
                                       {{1, "pin"}, {2, "roller"}}, {},
                                       {point_load(1, 1, 2.0, 10.0)});
    const auto fi = known_forces(inclined, nullptr, LoadLabels{});
    ASSERT_EQ(fi.size(), 1u);
    EXPECT_EQ(fi[0].label, "P");
    EXPECT_DOUBLE_EQ(fi[0].x, 1.6);
    EXPECT_DOUBLE_EQ(fi[0].y, 1.2);
    EXPECT_EQ(fi[0].fx, 0.0);
    EXPECT_EQ(fi[0].fy, -10.0);

    struct Case {
        const char* what;
        ms::MemberLoad load;
        double x, fx, fy, mz;
    };
    // Resultants by hand: uniform w·(b − a) at the middle; triangle w·(b − a)/2
    // at a + 2(b − a)/3; parabola 2·w·(b − a)/3 at the middle.
    const std::vector<Case> cases = {
        {"uniform", linear_load(1, 1, 0.0, 6.0, 5.0, 5.0), 3.0, 0.0, -30.0, 0.0},
        {"triangle", linear_load(1, 1, 0.0, 3.0, 0.0, 6.0), 2.0, 0.0, -9.0, 0.0},
        {"parabola", ms::MemberLoad(1, 1, "parabolic", 0.0, 4.0, 0.0, -1.0, 0.0, 3.0), 2.0, 0.0,
         -8.0, 0.0},
        {"sideways", ms::MemberLoad(1, 1, "linear", 1.0, 3.0, 1.0, 0.0, 0.0, 2.0, 2.0), 2.0, 4.0,
         0.0, 0.0},
        // 2 → −2 over [0, 2]: no total, but down on the left half and up on
        // the right, each half 1 kN at 2/3 m from the middle: a couple of
        // 2·1·(2/3) = 4/3 kN·m counter-clockwise, placed at the middle.
        {"self-cancelling", linear_load(1, 1, 0.0, 2.0, 2.0, -2.0), 1.0, 0.0, 0.0, 4.0 / 3.0},
        // −4 → 6 kN/m over [0, 4]: W = 1·4 = 4, first moment −4·16/2 + 10·16/3
        // = 64/3, so the centroid 16/3 lies beyond b.
        {"sign change", linear_load(1, 1, 0.0, 4.0, -4.0, 6.0), 16.0 / 3.0, 0.0, -4.0, 0.0},
        {"past the end", linear_load(1, 1, 5.0, 9.0, 3.0, 3.0), 7.0, 0.0, -12.0, 0.0},
        {"couple", ms::MemberLoad(1, 1, "moment", 2.0, std::nullopt, 0.0, -1.0, -7.0), 2.0, 0.0,
         0.0, -7.0},
        {"zero point load", point_load(1, 1, 4.0, 0.0), 4.0, 0.0, -0.0, 0.0},
    };
    for (const Case& c : cases) {
        const auto model = pin_roller_beam(6.0, {c.load});
        const auto f = known_forces(model, nullptr, LoadLabels{});
        ASSERT_EQ(f.size(), 1u) << c.what;
        EXPECT_EQ(f[0].key, "load:m1") << c.what;
        EXPECT_EQ(f[0].label, "P") << c.what;
        EXPECT_NEAR(f[0].x, c.x, 1e-12) << c.what;
        EXPECT_EQ(f[0].y, 0.0) << c.what;
        EXPECT_NEAR(f[0].fx, c.fx, 1e-12) << c.what;
        EXPECT_NEAR(f[0].fy, c.fy, 1e-12) << c.what;
        EXPECT_NEAR(f[0].mz, c.mz, 1e-12) << c.what;
    }
}

TEST(KnownForces, LoadWithoutTotalIsACouple) {
    // Inclined member (0, 0) -> (4, 3), c = 0.8, s = 0.6: 5 → −5 kN/m down
    // over its 5 m.  Each half is a triangle of 6.25 kN at 2.5·2/3 m from
    // the middle along the member, 1.333 m across: two turns of 8.333 kN·m,
    // both counter-clockwise (down on the lower left, up on the upper right).
    const ms::StructuralModel inclined({{1, 0.0, 0.0}, {2, 4.0, 3.0}}, {{1, 1, 2}},
                                       {{1, "pin"}, {2, "roller"}}, {},
                                       {linear_load(7, 1, 0.0, 5.0, 5.0, -5.0)});
    const auto f = known_forces(inclined, nullptr, load_labels(inclined));
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].key, "load:m7");
    EXPECT_EQ(f[0].label, "W_{1}");
    EXPECT_DOUBLE_EQ(f[0].x, 2.0);
    EXPECT_DOUBLE_EQ(f[0].y, 1.5);
    EXPECT_EQ(f[0].fx, 0.0);
    EXPECT_EQ(f[0].fy, 0.0);
    EXPECT_NEAR(f[0].mz, 50.0 / 3.0, 1e-12);
    ASSERT_TRUE(couple_of(inclined, inclined.member_loads()[0]).has_value());
    EXPECT_NEAR(*couple_of(inclined, inclined.member_loads()[0]), 50.0 / 3.0, 1e-12);

    // On the 6 m beam, 5 → −5 kN/m: a 30 kN·m couple, in every moment sum
    // wherever its point, and in no force sum.
    const auto beam = pin_roller_beam(6.0, {linear_load(1, 1, 0.0, 6.0, 5.0, -5.0)});
    const Labels labels = make_labels(beam);
    const auto forces = known_forces(beam, &labels, load_labels(beam));
    const auto unknowns = reaction_unknowns(beam, labels);
    for (const double px : {0.0, 6.0, 40.0}) {
        const LinEq m = moment_eq({px, 0.0}, "P", unknowns, forces);
        ASSERT_EQ(m.terms_k.size(), 1u) << px;
        EXPECT_NEAR(m.terms_k[0].value, 30.0, 1e-12) << px;
        EXPECT_EQ(m.terms_k[0].text, "30.00") << px;
        EXPECT_EQ(m.terms_k[0].key, "load:m1") << px;
    }
    EXPECT_TRUE(force_eq("Fy", unknowns, forces).terms_k.empty());
    // ΣM_A: 6 B_y + 30 = 0, so B_y = −5 kN (down) and A_y = +5 kN.
    const Presented by = present(moment_eq({0.0, 0.0}, "A", unknowns, forces), "Rn@2",
                                 KeyValues{}, symbols_of(unknowns), KN);
    EXPECT_EQ(latex_of(by.lines)[1], "B_y(6.00) + 30.00 = 0");
    EXPECT_NEAR(by.value, -5.0, 1e-12);

    // A resultant worth a term stays a force; point loads and couples are
    // never turned into couples here.
    EXPECT_FALSE(couple_of(beam, linear_load(2, 1, 0.0, 6.0, 5.0, -4.9)).has_value());
    EXPECT_FALSE(couple_of(beam, point_load(3, 1, 2.0, 0.0)).has_value());
    EXPECT_FALSE(couple_of(beam, ms::MemberLoad(4, 1, "moment", 2.0, std::nullopt, 0.0, -1.0,
                                                5.0))
                     .has_value());
}

TEST(KnownForces, ResultantTakesTheCapitalSymbol) {
    const auto model =
        pin_roller_beam(6.0, {point_load(1, 1, 1.0, 2.0), linear_load(2, 1, 0.0, 6.0, 5.0, 5.0),
                              ms::MemberLoad(3, 1, "moment", 2.0, std::nullopt, 0.0, -1.0, 4.0)});
    const auto f = known_forces(model, nullptr, load_labels(model));
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].label, "P_{1}");
    EXPECT_EQ(f[1].label, "W_{1}");
    EXPECT_EQ(f[2].label, "M_{1}");
    // The flag changes nothing.
    EXPECT_EQ(known_forces(model, nullptr, load_labels(model), std::nullopt, std::nullopt, false),
              f);
}

TEST(KnownForces, FreeBodyMembership) {
    const ms::StructuralModel model(
        {{1, 0.0, 0.0}, {2, 3.0, 0.0}, {3, 6.0, 0.0}}, {{1, 1, 2}, {2, 2, 3}},
        {{1, "pin"}, {3, "roller"}},
        {ms::NodalLoad(1, 2, 0.0, -1.0), ms::NodalLoad(2, 3, 0.0, -2.0)},
        {point_load(1, 1, 1.0, 3.0), point_load(2, 2, 1.0, 4.0)});
    const auto keys = [&](std::optional<std::set<int>> members,
                          std::optional<std::set<int>> nodes) {
        std::vector<std::string> out;
        for (const Force& f : known_forces(model, nullptr, LoadLabels{}, members, nodes)) {
            out.push_back(f.key);
        }
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(keys(std::nullopt, std::nullopt), (V{"load:n1", "load:n2", "load:m1", "load:m2"}));
    EXPECT_EQ(keys(std::set<int>{}, std::set<int>{}), V{});
    EXPECT_EQ(keys(std::nullopt, std::set<int>{}), (V{"load:m1", "load:m2"}));
    // Member 1 ends at joint 2, yet the joint's load stays out unless listed.
    EXPECT_EQ(keys(std::set<int>{1}, std::set<int>{1}), (V{"load:m1"}));
    EXPECT_EQ(keys(std::set<int>{1}, std::set<int>{1, 2}), (V{"load:n1", "load:m1"}));
}

TEST(KnownForces, FailuresPropagate) {
    // A distributed load without its end.
    const auto no_end = pin_roller_beam(
        6.0, {ms::MemberLoad(1, 1, "linear", 1.0, std::nullopt, 0.0, -1.0, 0.0, 2.0, 2.0)});
    EXPECT_THROW(known_forces(no_end, nullptr, LoadLabels{}), core::ValueError);
    EXPECT_THROW(
        known_forces(pin_roller_beam(6.0, {point_load(1, 5, 1.0, 1.0)}), nullptr, LoadLabels{}),
        core::KeyError);
}

// ---------------------------------------------------------------------------
// Reaction unknowns

TEST(ReactionUnknowns, FixedSupportComponents) {
    const auto cantilever = [](std::set<std::string> released) {
        return ms::StructuralModel({{1, 0.0, 0.0}, {2, 5.0, 0.0}}, {{1, 1, 2}},
                                   {{1, "fixed", 90.0, std::move(released)}});
    };
    const auto model = cantilever({});
    const Labels labels = make_labels(model);
    const auto frame = reaction_unknowns(model, labels);
    ASSERT_EQ(frame.size(), 3u);
    EXPECT_EQ(frame[0], (Unknown{"Rx@1", "A_x", 1, "Rx", 0.0, 0.0, 1.0, 0.0, "reaction:A:x"}));
    EXPECT_EQ(frame[1], (Unknown{"Ry@1", "A_y", 1, "Ry", 0.0, 0.0, 0.0, 1.0, "reaction:A:y"}));
    EXPECT_EQ(frame[2], (Unknown{"Mz@1", "M_{A}", 1, "Mz", 0.0, 0.0, 0.0, 0.0, "reaction:A:m"}));

    EXPECT_EQ(reaction_unknowns(model, labels, "truss").size(), 2u);
    const auto released = cantilever({"Mz"});
    EXPECT_EQ(reaction_unknowns(released, make_labels(released), "frame").size(), 2u);
}

TEST(ReactionUnknowns, KeysCarryIdsSymbolsCarryLetters) {
    // Joint 7 is lettered A, joint 4 B; a pin's angle plays no part.
    const ms::StructuralModel model({{7, 0.0, 0.0}, {4, 6.0, 0.0}, {9, 9.0, 9.0}}, {{1, 7, 4}},
                                    {{7, "pin", 30.0}, {4, "roller"}, {9, "fixed"}});
    const auto u = reaction_unknowns(model, make_labels(model));
    // The support at joint 9, which no member uses, gives nothing.
    ASSERT_EQ(u.size(), 3u);
    EXPECT_EQ(u[0], (Unknown{"Rx@7", "A_x", 7, "Rx", 0.0, 0.0, 1.0, 0.0, "reaction:A:x"}));
    EXPECT_EQ(u[1], (Unknown{"Ry@7", "A_y", 7, "Ry", 0.0, 0.0, 0.0, 1.0, "reaction:A:y"}));
    EXPECT_EQ(u[2].key, "Rn@4");
    EXPECT_EQ(u[2].symbol, "B_y");
    EXPECT_EQ(u[2].hl, "reaction:B:n");
    EXPECT_EQ(u[2].x, 6.0);

    const ms::StructuralModel bare_model({{1, 0.0, 0.0}, {2, 1.0, 0.0}}, {{1, 1, 2}}, {});
    EXPECT_TRUE(reaction_unknowns(bare_model, make_labels(bare_model)).empty());
}

TEST(ReactionUnknowns, RollerDirectionsAndSymbols) {
    struct Case {
        double angle;
        double dx, dy;
        const char* symbol;
    };
    // Directions are the exact cos/sin of the angle, never snapped; the
    // symbol rounds the angle (ties to even) modulo 180.
    const std::vector<Case> cases = {
        {90.0, 6.123233995736766e-17, 1.0, "B_y"},
        {0.0, 1.0, 0.0, "B_x"},
        {180.0, -1.0, 1.2246467991473532e-16, "B_x"},
        {60.0, 0.5000000000000001, 0.8660254037844386, "B_n"},
        {-90.0, 6.123233995736766e-17, -1.0, "B_y"},
        {89.5, std::cos(89.5 * RAD), std::sin(89.5 * RAD), "B_y"},
        {90.5, std::cos(90.5 * RAD), std::sin(90.5 * RAD), "B_y"},
        {0.5, std::cos(0.5 * RAD), std::sin(0.5 * RAD), "B_x"},
        {1.5, std::cos(1.5 * RAD), std::sin(1.5 * RAD), "B_n"},
    };
    for (const Case& c : cases) {
        const ms::StructuralModel model({{1, 0.0, 0.0}, {2, 6.0, 0.0}}, {{1, 1, 2}},
                                        {{1, "pin"}, {2, "roller", c.angle}});
        const auto u = reaction_unknowns(model, make_labels(model));
        ASSERT_EQ(u.size(), 3u) << c.angle;
        EXPECT_EQ(u[2].component, "Rn") << c.angle;
        EXPECT_EQ(u[2].dx, c.dx) << c.angle;
        EXPECT_EQ(u[2].dy, c.dy) << c.angle;
        EXPECT_EQ(u[2].symbol, c.symbol) << c.angle;
    }
}

// ---------------------------------------------------------------------------
// Force and moment equations

TEST(Equations, InclinedUnknown) {
    const std::vector<Unknown> u = {{"Rn@3", "R", 3, "Rn", 4.0, 3.0, 0.6, 0.8, "reaction:C:n"}};
    const LinEq m = moment_eq({0.0, 0.0}, "O", u, {});
    // Arms: −3·0.6 = −1.8 and 4·0.8 = 3.2, one combined term.
    ASSERT_EQ(m.terms_u.size(), 1u);
    EXPECT_NEAR(m.terms_u[0].coef, 1.4, 1e-12);
    EXPECT_EQ(m.terms_u[0].coef, m.coefs.at("Rn@3"));
    EXPECT_EQ(m.terms_u[0].text, "R(1.400)");
    EXPECT_EQ(m.highlights, (std::vector<std::string>{"point:O", "arm:O:reaction:C:n"}));

    const LinEq fx = force_eq("Fx", u, {});
    EXPECT_EQ(fx.terms_u, (std::vector<UnknownTerm>{{"Rn@3", 0.6, "0.600R"}}));
    const LinEq fy = force_eq("Fy", u, {});
    EXPECT_EQ(fy.terms_u, (std::vector<UnknownTerm>{{"Rn@3", 0.8, "0.800R"}}));
}

TEST(Equations, UnknownTermsInMomentSums) {
    struct Case {
        const char* what;
        Unknown u;
        std::optional<double> coef;  // absent: takes no part
        const char* text;
    };
    const double r60x = std::cos(60.0 * RAD);
    const double r60y = std::sin(60.0 * RAD);
    const std::vector<Case> cases = {
        {"vertical at 6",
         {"Ry@2", "B_y", 2, "Ry", 6.0, 0.0, 0.0, 1.0, "reaction:B:y"},
         6.0,
         "B_y(6.00)"},
        {"leftward 2 above",
         {"Rn@2", "H", 2, "Rn", 0.0, 2.0, -1.0, 0.0, "reaction:B:n"},
         2.0,
         "H(2.00)"},
        {"vertical to the left",
         {"Ry@2", "B_y", 2, "Ry", -2.5, 0.0, 0.0, 1.0, "reaction:B:y"},
         -2.5,
         "B_y(2.50)"},
        {"60° roller, one arm",
         {"Rn@2", "B_n", 2, "Rn", 5.0, 0.0, r60x, r60y, "reaction:B:n"},
         5.0 * r60y,
         "0.866B_n(5.00)"},
        {"at the point",
         {"Rx@1", "A_x", 1, "Rx", 0.0, 0.0, 1.0, 0.0, "reaction:A:x"},
         std::nullopt,
         ""},
        {"line through the point",
         {"Rx@1", "A_x", 1, "Rx", 4.0, 0.0, 1.0, 0.0, "reaction:A:x"},
         std::nullopt,
         ""},
        {"couple anywhere",
         {"Mz@1", "M_{A}", 1, "Mz", 9.0, 9.0, 0.0, 0.0, "reaction:A:m"},
         1.0,
         "M_{A}"},
    };
    for (const Case& c : cases) {
        const LinEq m = moment_eq({0.0, 0.0}, "A", {c.u}, {});
        if (!c.coef) {
            EXPECT_TRUE(m.coefs.empty()) << c.what;
            EXPECT_TRUE(m.terms_u.empty()) << c.what;
            EXPECT_EQ(m.highlights, std::vector<std::string>{"point:A"}) << c.what;
            continue;
        }
        ASSERT_EQ(m.terms_u.size(), 1u) << c.what;
        EXPECT_NEAR(m.coefs.at(c.u.key), *c.coef, 1e-12) << c.what;
        EXPECT_EQ(m.terms_u[0].text, c.text) << c.what;
        // A couple adds no lever-arm highlight.
        EXPECT_EQ(m.highlights.size(), c.u.component == "Mz" ? 1u : 2u) << c.what;
    }

    // A reaction couple never enters a force sum.
    const Unknown couple{"Mz@1", "M_{A}", 1, "Mz", 0.0, 0.0, 0.0, 0.0, "reaction:A:m"};
    EXPECT_TRUE(force_eq("Fx", {couple}, {}).coefs.empty());
    EXPECT_TRUE(force_eq("Fy", {couple}, {}).coefs.empty());
}

TEST(Equations, KnownTermsInMomentAndForceSums) {
    const std::vector<Force> forces = {
        {"load:m1", "P_{1}", 3.0, 0.0, 0.0, -10.0, 0.0},  // downward at 3
        {"load:m2", "P_{2}", 2.0, 1.0, 3.0, -4.0, 0.0},   // both components
        {"load:n1", "M_{1}", 5.0, 5.0, 0.0, 0.0, -5.0},   // a couple
        {"load:n2", "P_{3}", 0.0, 0.0, 7.0, 7.0, 0.0},    // at the point
    };
    const LinEq m = moment_eq({0.0, 0.0}, "A", {}, forces);
    EXPECT_EQ(m.terms_k, (std::vector<KnownTerm>{{-30.0, "10.00(3.00)", "load:m1"},
                                                 {-8.0, "4.00(2.00)", "load:m2"},
                                                 {-3.0, "3.00(1.00)", "load:m2"},
                                                 {-5.0, "5.00", "load:n1"}}));
    EXPECT_EQ(m.highlights, std::vector<std::string>{"point:A"});

    const LinEq fx = force_eq("Fx", {}, forces);
    EXPECT_EQ(fx.terms_k,
              (std::vector<KnownTerm>{{3.0, "3.00", "load:m2"}, {7.0, "7.00", "load:n2"}}));
    const LinEq fy = force_eq("Fy", {}, forces);
    EXPECT_DOUBLE_EQ(fy.constant(), -10.0 - 4.0 + 7.0);
}

TEST(Equations, NumbersNamesAndEmptySums) {
    // A direction cosine of 0.004 is written in the exponent form.
    const Unknown small{"Rn@1", "R", 1, "Rn", 0.0, 0.0, 0.004, 1.0, "reaction:A:n"};
    EXPECT_EQ(force_eq("Fx", {small}, {}).terms_u[0].text, "4.000 \\times 10^{-3}R");

    const LinEq empty_f = force_eq("Fy", {}, {}, "left");
    EXPECT_EQ(empty_f.governing, "\\sum F_y = 0");
    EXPECT_EQ(empty_f.body, "left");
    EXPECT_TRUE(empty_f.terms_u.empty() && empty_f.terms_k.empty() && empty_f.coefs.empty());
    // Any kind other than "Fx" reads the y components and is stored as given.
    const LinEq odd = force_eq("Q", {small}, {});
    EXPECT_EQ(odd.kind, "Q");
    EXPECT_EQ(odd.governing, "\\sum F_y = 0");
    EXPECT_EQ(odd.terms_u, (std::vector<UnknownTerm>{{"Rn@1", 1.0, "R"}}));

    const Unknown by{"Ry@2", "B_y", 2, "Ry", 6.0, 0.0, 0.0, 1.0, "reaction:B:y"};
    EXPECT_EQ(moment_eq({3.0, 0.0}, "C", {by}, {}, "whole", std::string{}).governing,
              "\\sum M_{C} = 0");
    const LinEq renamed = moment_eq({3.0, 0.0}, "C", {by}, {}, "left", std::string{"C'"});
    EXPECT_EQ(renamed.governing, "\\sum M_{C'} = 0");
    EXPECT_EQ(renamed.about, "C");
    EXPECT_EQ(renamed.body, "left");
    EXPECT_EQ(renamed.highlights, (std::vector<std::string>{"point:C", "arm:C:reaction:B:y"}));

    EXPECT_EQ(fmt_arm(-2.5), "2.50");
    EXPECT_EQ(fmt_arm(1e-10), "0");
}

// ---------------------------------------------------------------------------
// Presenting a solution

TEST(Present, ReferenceBeamSteps) {
    const auto model = pin_roller_beam(6.0, {point_load(1, 1, 3.0, 10.0)});
    const Labels labels = make_labels(model);
    const auto forces = known_forces(model, &labels, load_labels(model));
    const auto unknowns = reaction_unknowns(model, labels);
    const KeySymbols symbols = symbols_of(unknowns);

    const LinEq ma = moment_eq({0.0, 0.0}, "A", unknowns, forces);
    const Presented p = present(ma, "Rn@2", KeyValues{}, symbols, KN, 1);
    EXPECT_EQ(latex_of(p.lines),
              (std::vector<std::string>{"\\sum M_{A} = 0", "B_y(6.00) - 10.00(3.00) = 0",
                                        "6.00B_y - 30.00 = 0", "6.00B_y = 30.00",
                                        "B_y = \\frac{30.00}{6.00}", "B_y = 5.00\\ \\mathrm{kN}"}));
    EXPECT_EQ(p.value, 5.0);
    EXPECT_EQ(p.answer, "B_y = 5.00\\ \\mathrm{kN}");
    // Only the governing line is numbered; it and the substituted line carry
    // the equation's highlights.
    const std::vector<std::string> hl = {"point:A", "arm:A:reaction:B:n"};
    EXPECT_EQ(p.lines[0], (Equation{"\\sum M_{A} = 0", 1, "governing", hl}));
    EXPECT_EQ(p.lines[1].role, "substituted");
    EXPECT_EQ(p.lines[1].number, std::nullopt);
    EXPECT_EQ(p.lines[1].highlights, hl);
    for (std::size_t i = 2; i + 1 < p.lines.size(); ++i) {
        EXPECT_EQ(p.lines[i].role, "simplified");
        EXPECT_EQ(p.lines[i].number, std::nullopt);
        EXPECT_TRUE(p.lines[i].highlights.empty());
    }
    EXPECT_EQ(p.lines.back().role, "result");
    EXPECT_TRUE(p.lines.back().highlights.empty());

    const LinEq fy = force_eq("Fy", unknowns, forces);
    const Presented q = present(fy, "Ry@1", KeyValues{{"Rn@2", 5.0}}, symbols, KN);
    EXPECT_EQ(latex_of(q.lines),
              (std::vector<std::string>{"\\sum F_y = 0", "A_y + (5.00) - 10.00 = 0",
                                        "A_y - 5.00 = 0", "A_y = 5.00\\ \\mathrm{kN}"}));
    EXPECT_EQ(q.lines[0].number, std::nullopt);
    EXPECT_EQ(q.value, 5.0);
}

TEST(Present, CoefficientAndConstantForms) {
    const KeySymbols symbols{{"Rn@2", "B_y"}};
    struct Case {
        double coef;
        double constant;
        std::vector<std::string> simplified;
        double value;
        const char* result;
        const char* kind = "M";
    };
    const std::vector<Case> cases = {
        {-1.0, 10.0, {"-B_y + 10.00 = 0"}, 10.0, "B_y = 10.00\\ \\mathrm{kN}"},
        {2.5,
         -12.0,
         {"2.50B_y - 12.00 = 0", "2.50B_y = 12.00", "B_y = \\frac{12.00}{2.50}"},
         4.8,
         "B_y = 4.80\\ \\mathrm{kN}"},
        {-2.5,
         -12.0,
         {"-2.50B_y - 12.00 = 0", "-2.50B_y = 12.00", "B_y = \\frac{12.00}{-2.50}"},
         -4.8,
         "B_y = -4.80\\ \\mathrm{kN}"},
        // A direction cosine in a force sum keeps its third decimal:
        // 12.00 / 0.707 is the 16.97 printed, where 12.00 / 0.71 would be
        // 16.90.  (A moment's coefficient is its lever arm, two decimals.)
        {std::sqrt(0.5),
         -12.0,
         {"0.707B_y - 12.00 = 0", "0.707B_y = 12.00", "B_y = \\frac{12.00}{0.707}"},
         12.0 / std::sqrt(0.5),
         "B_y = 16.97\\ \\mathrm{kN}",
         "Fy"},
        // A constant within the noise floor is not shown and reads 0.
        {6.0,
         1e-10,
         {"6.00B_y = 0", "B_y = \\frac{0}{6.00}"},
         -1e-10 / 6.0,
         "B_y = 0\\ \\mathrm{kN}"},
        {6.0, -0.0, {"6.00B_y = 0", "B_y = \\frac{0}{6.00}"}, 0.0, "B_y = 0\\ \\mathrm{kN}"},
        // A stored coefficient inside the noise floor is written as 0 while
        // the value is the true quotient 1 / 5e-10 = 2e9.
        {5e-10,
         -1.0,
         {"0B_y - 1.00 = 0", "0B_y = 1.00", "B_y = \\frac{1.00}{0}"},
         2e9,
         "B_y = 2.000 \\times 10^{9}\\ \\mathrm{kN}"},
    };
    for (const Case& c : cases) {
        LinEq eq{c.kind,
                 "\\sum M_{A} = 0",
                 KeyValues{{"Rn@2", c.coef}},
                 {{"Rn@2", c.coef, "B_y"}},
                 {{c.constant, "k", "load:m1"}}};
        const Presented p = present(eq, "Rn@2", KeyValues{}, symbols, KN);
        const std::vector<std::string> all = latex_of(p.lines);
        ASSERT_EQ(all.size(), c.simplified.size() + 3) << c.coef;
        EXPECT_EQ(std::vector<std::string>(all.begin() + 2, all.end() - 1), c.simplified) << c.coef;
        EXPECT_DOUBLE_EQ(p.value, c.value) << c.coef;
        EXPECT_EQ(all.back(), c.result) << c.coef;
        EXPECT_EQ(p.answer, c.result) << c.coef;
    }
}

TEST(Present, OtherUnknownsAndMissingTarget) {
    // 2A + 3B − C + 4 = 0 for A with B = 2 known and C open: C stays out of
    // the constant but shows in the substituted line.
    LinEq eq{"Fy",
             "\\sum F_y = 0",
             KeyValues{{"a", 2.0}, {"b", 3.0}, {"c", -1.0}},
             {{"a", 2.0, "2.000A"}, {"b", 3.0, "3.000B"}, {"c", -1.0, "C"}},
             {{4.0, "4.00", "load:n1"}}};
    const KeySymbols symbols{{"a", "A"}, {"b", "B"}, {"c", "C"}};
    const Presented p = present(eq, "a", KeyValues{{"b", 2.0}}, symbols, "\\mathrm{kN}");
    EXPECT_EQ(p.lines[1].latex, "2.000A + 3.000(2.00) - C + 4.00 = 0");
    EXPECT_EQ(p.lines[2].latex, "2.00A + 10.00 = 0");
    EXPECT_DOUBLE_EQ(p.value, -5.0);

    EXPECT_THROW(present(eq, "zz", KeyValues{}, symbols, "\\mathrm{kN}"), core::KeyError);
    EXPECT_THROW(present(eq, "a", KeyValues{}, KeySymbols{{"b", "B"}}, "\\mathrm{kN}"),
                 core::KeyError);
}

TEST(Present, SubstitutedExpressions) {
    const LinEq ma{"M",
                   "\\sum M_{A} = 0",
                   KeyValues{{"Rn@2", 6.0}},
                   {{"Rn@2", 6.0, "B_y(6.00)"}},
                   {{-30.0, "10.00(3.00)", "load:m1"}}};
    const KeySymbols symbols{{"Rn@2", "B_y"}};
    // Every unknown known: numbers only.
    EXPECT_EQ(expr(ma, KeyValues{{"Rn@2", 5.0}}, symbols), "(5.00)(6.00) - 10.00(3.00) = 0");
    // The sign follows coefficient × value.
    EXPECT_EQ(expr(ma, KeyValues{{"Rn@2", -5.0}}, symbols), "-(5.00)(6.00) - 10.00(3.00) = 0");
    // No symbol for the key: the whole product, parenthesised.
    EXPECT_EQ(expr(ma, KeyValues{{"Rn@2", -5.0}}, KeySymbols{}), "-(30.00) - 10.00(3.00) = 0");
    // A small known value in the exponent form.
    EXPECT_EQ(expr(ma, KeyValues{{"Rn@2", 0.04}}, symbols),
              "(4.000 \\times 10^{-2})(6.00) - 10.00(3.00) = 0");
    // Nothing known: the display texts as they are.
    EXPECT_EQ(expr(ma, KeyValues{}, symbols), "B_y(6.00) - 10.00(3.00) = 0");

    const LinEq negative_first{"Fx",
                               "",
                               KeyValues{{"Rx@1", -1.0}},
                               {{"Rx@1", -1.0, "A_x"}},
                               {{5.0, "5.00", "load:n1"}, {-2.0, "2.00", "load:n2"}}};
    EXPECT_EQ(expr(negative_first, KeyValues{}, KeySymbols{}), "-A_x + 5.00 - 2.00 = 0");

    EXPECT_EQ(expr(LinEq{"Fx", "", {}, {}, {}}, KeyValues{}, KeySymbols{}), "0 = 0");
}

// ---------------------------------------------------------------------------
// Solving order

TEST(GreedyOrder, PinRollerBeam) {
    const auto model = pin_roller_beam(6.0, {point_load(1, 1, 3.0, 10.0)});
    const Labels labels = make_labels(model);
    const auto forces = known_forces(model, &labels, load_labels(model));
    const auto unknowns = reaction_unknowns(model, labels);
    const std::vector<LinEq> pool = {
        moment_eq({0.0, 0.0}, "A", unknowns, forces), moment_eq({6.0, 0.0}, "B", unknowns, forces),
        force_eq("Fy", unknowns, forces), force_eq("Fx", unknowns, forces)};
    const Order o = greedy_order(pool, {"Rx@1", "Ry@1", "Rn@2"});
    ASSERT_EQ(o.order.size(), 3u);
    EXPECT_EQ(o.order[0], (OrderStep{pool[0], "Rn@2"}));
    EXPECT_EQ(o.order[1], (OrderStep{pool[1], "Ry@1"}));
    EXPECT_EQ(o.order[2], (OrderStep{pool[3], "Rx@1"}));
    EXPECT_TRUE(o.open.empty());
}

TEST(GreedyOrder, Preferences) {
    // Two moment equations with one open unknown each: the earlier first; a
    // force equation only when no moment equation qualifies, and then Fy
    // before an earlier Fx; after each pick moments are preferred again.
    const std::vector<LinEq> pool = {
        bare("Fx", {{"c", 1.0}}),
        bare("Fy", {{"c", 1.0}}),
        bare("M", {{"a", 1.0}, {"b", 2.0}, {"c", 3.0}, {"d", 1.0}}),
        bare("M", {{"a", 4.0}}),
        bare("M", {{"b", 5.0}}),
    };
    const Order o = greedy_order(pool, {"a", "b", "c", "d"});
    std::vector<std::string> keys;
    for (const OrderStep& s : o.order) keys.push_back(s.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(o.order[0].eq, pool[3]);
    EXPECT_EQ(o.order[1].eq, pool[4]);
    EXPECT_EQ(o.order[2].eq, pool[1]);
    EXPECT_EQ(o.order[3].eq, pool[2]);
}

TEST(GreedyOrder, ThresholdsAndLeftovers) {
    // A coefficient of exactly 1e-12 does not make a key open; 1.1e-12 does.
    const Order at = greedy_order({bare("M", {{"a", 1e-12}, {"b", 1.0}})}, {"a", "b"});
    ASSERT_EQ(at.order.size(), 1u);
    EXPECT_EQ(at.order[0].key, "b");
    EXPECT_EQ(at.open, std::vector<std::string>{"a"});
    const Order above = greedy_order({bare("M", {{"a", 1.1e-12}, {"b", 1.0}})}, {"a", "b"});
    EXPECT_TRUE(above.order.empty());
    EXPECT_EQ(above.open, (std::vector<std::string>{"a", "b"}));

    // An equation whose keys are all determined is never picked; an unknown
    // kind never; duplicates of open keys come back as given.
    const Order o =
        greedy_order({bare("Fy", {{"a", 1.0}}), bare("Fx", {{"a", 2.0}}), bare("Q", {{"b", 1.0}})},
                     {"a", "b", "b"});
    ASSERT_EQ(o.order.size(), 1u);
    EXPECT_EQ(o.order[0].eq.kind, "Fy");
    EXPECT_EQ(o.open, (std::vector<std::string>{"b", "b"}));

    // A key outside the list is still an unknown and counts toward the stop.
    const Order outside = greedy_order({bare("M", {{"z", 1.0}}), bare("M", {{"a", 1.0}})}, {"a"});
    ASSERT_EQ(outside.order.size(), 1u);
    EXPECT_EQ(outside.order[0].key, "z");
    EXPECT_EQ(outside.open, std::vector<std::string>{"a"});

    const Order none = greedy_order({}, {"a", "b"});
    EXPECT_TRUE(none.order.empty());
    EXPECT_EQ(none.open, (std::vector<std::string>{"a", "b"}));
    const Order no_keys = greedy_order({bare("M", {{"a", 1.0}})}, {});
    EXPECT_TRUE(no_keys.order.empty());
    EXPECT_TRUE(no_keys.open.empty());
}

// ---------------------------------------------------------------------------
// Simultaneous solution

TEST(SolveSimultaneous, PicksIndependentEquations) {
    // A + B − 3 = 0, its double, A − B − 1 = 0, A + 2B = 0: the first and
    // third are chosen; the fourth is not looked at once two are accepted.
    const std::vector<LinEq> pool = {
        bare("Fx", {{"A", 1.0}, {"B", 1.0}}, {-3.0}),
        bare("Fy", {{"A", 2.0}, {"B", 2.0}}, {-6.0}),
        bare("M", {{"A", 1.0}, {"B", -1.0}}, {-1.0}),
        bare("M", {{"A", 1.0}, {"B", 2.0}}),
    };
    const Simultaneous s = solve_simultaneous(pool, {"A", "B"}, KeyValues{});
    EXPECT_EQ(s.chosen, (std::vector<LinEq>{pool[0], pool[2]}));
    EXPECT_NEAR(s.solution.at("A"), 2.0, 1e-12);
    EXPECT_NEAR(s.solution.at("B"), 1.0, 1e-12);

    // The solution follows the order of the keys.
    const Simultaneous r = solve_simultaneous(pool, {"B", "A"}, KeyValues{});
    EXPECT_EQ(r.solution.keys(), (std::vector<std::string>{"B", "A"}));
    EXPECT_NEAR(r.solution.at("B"), 1.0, 1e-12);
}

TEST(SolveSimultaneous, KnownValuesEnterTheRightHandSide) {
    // 2A + 3B + 5 = 0 with B = 1: right-hand side −8, A = −4.  An equation
    // in known unknowns only is skipped.
    const std::vector<LinEq> pool = {bare("Fx", {{"B", 1.0}}, {-1.0}),
                                     bare("Fy", {{"A", 2.0}, {"B", 3.0}}, {5.0})};
    const Simultaneous s = solve_simultaneous(pool, {"A"}, KeyValues{{"B", 1.0}});
    EXPECT_EQ(s.chosen, std::vector<LinEq>{pool[1]});
    EXPECT_DOUBLE_EQ(s.solution.at("A"), -4.0);

    const Simultaneous none = solve_simultaneous(pool, {}, KeyValues{{"B", 1.0}});
    EXPECT_TRUE(none.chosen.empty());
    EXPECT_TRUE(none.solution.empty());
}

TEST(SolveSimultaneous, InsufficientEquations) {
    const std::vector<LinEq> pool = {bare("Fx", {{"A", 1.0}, {"B", 1.0}}, {-3.0}),
                                     bare("Fy", {{"A", 2.0}, {"B", 2.0}}, {-6.0})};
    const auto message = [&](const std::vector<std::string>& keys) -> std::string {
        try {
            solve_simultaneous(pool, keys, KeyValues{});
        } catch (const core::ValueError& e) {
            return e.what();
        }
        return "no error";
    };
    EXPECT_EQ(message({"A", "B"}), "insufficient equations");  // dependent
    EXPECT_EQ(message({"C"}), "insufficient equations");       // in no equation
    EXPECT_EQ(message({"A", "A"}), "insufficient equations");  // named twice
}

// ---------------------------------------------------------------------------
// Whole structures, checked against hand results

// Simply supported beam, span 6, 12 kN downward 2 m from A:
// B_y = 12·2/6 = 4, A_y = 12·4/6 = 8, A_x = 0.
TEST(Reactions, SimplySupportedBeamByHand) {
    const auto model = pin_roller_beam(6.0, {point_load(1, 1, 2.0, 12.0)});
    const Labels labels = make_labels(model);
    const auto forces = known_forces(model, &labels, load_labels(model));
    const auto unknowns = reaction_unknowns(model, labels);
    const KeySymbols symbols = symbols_of(unknowns);
    const std::vector<LinEq> pool = {
        moment_eq({0.0, 0.0}, "A", unknowns, forces), moment_eq({6.0, 0.0}, "B", unknowns, forces),
        force_eq("Fy", unknowns, forces), force_eq("Fx", unknowns, forces)};

    const Order o = greedy_order(pool, {"Rx@1", "Ry@1", "Rn@2"});
    ASSERT_EQ(o.order.size(), 3u);
    EXPECT_TRUE(o.open.empty());

    KeyValues known;
    std::vector<std::string> answers;
    for (const OrderStep& step : o.order) {
        const Presented p = present(step.eq, step.key, known, symbols, KN);
        known.insert_or_assign(step.key, p.value);
        answers.push_back(p.answer);
    }
    EXPECT_EQ(known.keys(), (std::vector<std::string>{"Rn@2", "Ry@1", "Rx@1"}));
    EXPECT_NEAR(known.at("Rn@2"), 4.0, 1e-12);
    EXPECT_NEAR(known.at("Ry@1"), 8.0, 1e-12);
    EXPECT_EQ(known.at("Rx@1"), 0.0);
    EXPECT_EQ(answers,
              (std::vector<std::string>{"B_y = 4.00\\ \\mathrm{kN}", "A_y = 8.00\\ \\mathrm{kN}",
                                        "A_x = 0\\ \\mathrm{kN}"}));

    // About B the roller has no arm and A_y acts 6 m to the left (clockwise).
    const Presented mb = present(pool[1], "Ry@1", KeyValues{}, symbols, KN);
    EXPECT_EQ(latex_of(mb.lines), (std::vector<std::string>{
                                      "\\sum M_{B} = 0", "-A_y(6.00) + 12.00(4.00) = 0",
                                      "-6.00A_y + 48.00 = 0", "-6.00A_y = -48.00",
                                      "A_y = \\frac{-48.00}{-6.00}", "A_y = 8.00\\ \\mathrm{kN}"}));

    // The check with every reaction known is purely numeric and balances.
    EXPECT_EQ(expr(pool[2], known, symbols), "(8.00) + (4.00) - 12.00 = 0");
}

// Three-hinged portal: pins A (0, 0) and B (8, 0), columns 4 m high, beam
// hinged at mid-span D (4, 4), 10 kN/m over the beam.  By hand: vertical
// reactions wb/2 = 40, horizontal thrust wb²/(8h) = 20 inward.
class ThreeHingedPortal : public ::testing::Test {
protected:
    ThreeHingedPortal()
        : model({{1, 0.0, 0.0}, {2, 0.0, 4.0}, {3, 4.0, 4.0}, {4, 8.0, 4.0}, {5, 8.0, 0.0}},
                {ms::Member(1, 1, 2), ms::Member(2, 2, 3, "auto", false, true), ms::Member(3, 3, 4),
                 ms::Member(4, 4, 5)},
                {{1, "pin"}, {5, "pin"}}, {},
                {linear_load(1, 2, 0.0, 4.0, 10.0, 10.0), linear_load(2, 3, 0.0, 4.0, 10.0, 10.0)}),
          labels(make_labels(model)),
          lbl(load_labels(model)),
          forces(known_forces(model, &labels, lbl)),
          unknowns(reaction_unknowns(model, labels)) {}

    // The portion left of the hinge: members 1, 2 and the support at joint 1.
    LinEq hinge_left() const {
        const auto left_forces =
            known_forces(model, &labels, lbl, std::set<int>{1, 2}, std::set<int>{1, 2});
        std::vector<Unknown> left_unknowns;
        for (const Unknown& u : unknowns) {
            if (u.node == 1) left_unknowns.push_back(u);
        }
        return moment_eq({4.0, 4.0}, labels.n(3), left_unknowns, left_forces, "left");
    }
    LinEq hinge_right() const {
        const auto right_forces =
            known_forces(model, &labels, lbl, std::set<int>{3, 4}, std::set<int>{4, 5});
        std::vector<Unknown> right_unknowns;
        for (const Unknown& u : unknowns) {
            if (u.node == 5) right_unknowns.push_back(u);
        }
        return moment_eq({4.0, 4.0}, labels.n(3), right_unknowns, right_forces, "right");
    }

    ms::StructuralModel model;
    Labels labels;
    LoadLabels lbl;
    std::vector<Force> forces;
    std::vector<Unknown> unknowns;
};

TEST_F(ThreeHingedPortal, MomentAboutSupportsThenHinge) {
    ASSERT_EQ(labels.n(1), "A");
    ASSERT_EQ(labels.n(5), "B");
    ASSERT_EQ(labels.n(3), "D");
    // Each beam half carries a 40 kN resultant at its middle.
    ASSERT_EQ(forces.size(), 2u);
    EXPECT_EQ(forces[0], (Force{"load:m1", "W_{1}", 2.0, 4.0, 0.0, -40.0, 0.0}));
    EXPECT_EQ(forces[1], (Force{"load:m2", "W_{2}", 6.0, 4.0, 0.0, -40.0, 0.0}));

    const LinEq ma = moment_eq({0.0, 0.0}, "A", unknowns, forces);
    EXPECT_EQ(ma.coefs, (KeyValues{{"Ry@5", 8.0}}));
    EXPECT_EQ(expr(ma, KeyValues{}, symbols_of(unknowns)),
              "B_y(8.00) - 40.00(2.00) - 40.00(6.00) = 0");

    const LinEq left = hinge_left();
    EXPECT_EQ(left.governing, "\\sum M_{D} = 0");
    EXPECT_EQ(left.body, "left");
    // A_x acts 4 m below D (counter-clockwise), A_y 4 m to its left.
    EXPECT_EQ(left.coefs, (KeyValues{{"Rx@1", 4.0}, {"Ry@1", -4.0}}));
    EXPECT_EQ(left.highlights,
              (std::vector<std::string>{"point:D", "arm:D:reaction:A:x", "arm:D:reaction:A:y"}));
    EXPECT_EQ(left.terms_k, (std::vector<KnownTerm>{{80.0, "40.00(2.00)", "load:m1"}}));

    const std::vector<LinEq> pool = {ma, moment_eq({8.0, 0.0}, "B", unknowns, forces),
                                     force_eq("Fy", unknowns, forces),
                                     force_eq("Fx", unknowns, forces), left};
    const Order o = greedy_order(pool, {"Rx@1", "Ry@1", "Rx@5", "Ry@5"});
    ASSERT_EQ(o.order.size(), 4u);
    EXPECT_TRUE(o.open.empty());
    const KeySymbols symbols = symbols_of(unknowns);
    KeyValues known;
    std::vector<std::string> keys;
    for (const OrderStep& step : o.order) {
        known.insert_or_assign(step.key, present(step.eq, step.key, known, symbols, KN).value);
        keys.push_back(step.key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"Ry@5", "Ry@1", "Rx@1", "Rx@5"}));
    EXPECT_EQ(o.order[2].eq, left);
    EXPECT_NEAR(known.at("Ry@5"), 40.0, 1e-12);
    EXPECT_NEAR(known.at("Ry@1"), 40.0, 1e-12);
    EXPECT_NEAR(known.at("Rx@1"), 20.0, 1e-12);
    EXPECT_NEAR(known.at("Rx@5"), -20.0, 1e-12);

    const Presented hinge = present(left, "Rx@1", KeyValues{{"Ry@1", 40.0}}, symbols, KN);
    EXPECT_EQ(
        latex_of(hinge.lines),
        (std::vector<std::string>{"\\sum M_{D} = 0", "A_x(4.00) - (40.00)(4.00) + 40.00(2.00) = 0",
                                  "4.00A_x - 80.00 = 0", "4.00A_x = 80.00",
                                  "A_x = \\frac{80.00}{4.00}", "A_x = 20.00\\ \\mathrm{kN}"}));
}

TEST_F(ThreeHingedPortal, SimultaneousWhenNoEquationHasOneUnknown) {
    // Without the moments about the supports every equation holds two open
    // unknowns, so all four are solved together.
    const std::vector<LinEq> pool = {force_eq("Fx", unknowns, forces),
                                     force_eq("Fy", unknowns, forces), hinge_left(), hinge_right()};
    const std::vector<std::string> keys = {"Rx@1", "Ry@1", "Rx@5", "Ry@5"};
    const Order o = greedy_order(pool, keys);
    EXPECT_TRUE(o.order.empty());
    EXPECT_EQ(o.open, keys);

    const Simultaneous s = solve_simultaneous(pool, o.open, KeyValues{});
    EXPECT_EQ(s.chosen.size(), 4u);
    EXPECT_EQ(s.solution.keys(), keys);
    EXPECT_NEAR(s.solution.at("Rx@1"), 20.0, 1e-9);
    EXPECT_NEAR(s.solution.at("Ry@1"), 40.0, 1e-9);
    EXPECT_NEAR(s.solution.at("Rx@5"), -20.0, 1e-9);
    EXPECT_NEAR(s.solution.at("Ry@5"), 40.0, 1e-9);
}

// A roller at 75° at the end of a 90 m span under 100 kN at 30 m: moments
// about A give B_n sin 75° (90) = 3000, sin 75° × 90 = 86.933, B_n =
// 34.51 kN.  The line that collects B_n's terms prints the coefficient the
// factors above it give: 0.966 × 90.00 is 86.94, not the 86.93 of sin 75°
// × 90.
TEST(Reactions, AnInclinedRollersCoefficientIsCollectedAsPrinted) {
    const ms::StructuralModel model({{1, 0.0, 0.0}, {2, 90.0, 0.0}}, {{1, 1, 2}},
                                    {{1, "pin"}, {2, "roller", 75.0}}, {},
                                    {point_load(1, 1, 30.0, 100.0)});
    const Labels labels = make_labels(model);
    const auto forces = known_forces(model, &labels, load_labels(model));
    const auto unknowns = reaction_unknowns(model, labels);
    const LinEq about_a = moment_eq({0.0, 0.0}, "A", unknowns, forces);
    const Presented p = present(about_a, "Rn@2", KeyValues{}, symbols_of(unknowns), KN);
    const std::vector<std::string> all = latex_of(p.lines);
    ASSERT_GE(all.size(), 4u);
    // The factor written before B_n in the substituted line, times 90.00.
    const std::string& line = all[1];
    const std::size_t at = line.find("B_n");
    ASSERT_NE(at, std::string::npos) << line;
    std::size_t from = at;
    while (from > 0 && (std::isdigit(static_cast<unsigned char>(line[from - 1])) || line[from - 1] == '.')) --from;
    const double factor = std::stod(line.substr(from, at - from));
    // The coefficient the next line prints, and the half unit of its last
    // decimal: the factor times the 90.00 arm reads as it.
    const std::string& next = all[2];
    const std::size_t end = next.find("B_n");
    ASSERT_NE(end, std::string::npos) << next;
    const std::string printed = next.substr(0, end);
    const std::size_t point = printed.find('.');
    const double half = 0.5 * std::pow(10.0, -static_cast<double>(point == std::string::npos ? 0 : printed.size() - point - 1));
    EXPECT_LE(std::fabs(factor * 90.0 - std::stod(printed)), half) << line << "\n" << next;
    EXPECT_EQ(p.answer, "B_n = 34.51\\ \\mathrm{kN}");
}

// A beam with non-dyadic spans and a 60° roller: span 0.7, 10 kN downward at
// 0.3.  By hand: A_y = 10·0.4/0.7, R·sin 60°·0.7 = 10·0.3, A_x = −R·cos 60°.
TEST(Reactions, InclinedRollerByHand) {
    const ms::StructuralModel model({{1, 0.0, 0.0}, {2, 0.7, 0.0}}, {{1, 1, 2}},
                                    {{1, "pin"}, {2, "roller", 60.0}}, {},
                                    {point_load(1, 1, 0.3, 10.0)});
    const Labels labels = make_labels(model);
    const auto forces = known_forces(model, &labels, load_labels(model));
    const auto unknowns = reaction_unknowns(model, labels);
    EXPECT_EQ(unknowns[2].symbol, "B_n");
    const std::vector<LinEq> pool = {
        moment_eq({0.0, 0.0}, "A", unknowns, forces), moment_eq({0.7, 0.0}, "B", unknowns, forces),
        force_eq("Fy", unknowns, forces), force_eq("Fx", unknowns, forces)};
    EXPECT_EQ(pool[0].terms_u[0].text, "0.866B_n(0.70)");
    EXPECT_EQ(pool[3].terms_u[1].text, "0.500B_n");

    const Order o = greedy_order(pool, {"Rx@1", "Ry@1", "Rn@2"});
    const KeySymbols symbols = symbols_of(unknowns);
    KeyValues known;
    for (const OrderStep& step : o.order) {
        known.insert_or_assign(step.key, present(step.eq, step.key, known, symbols, KN).value);
    }
    const double R = 3.0 / (0.7 * std::sin(std::numbers::pi / 3.0));
    EXPECT_NEAR(known.at("Rn@2"), R, 1e-12);
    EXPECT_NEAR(known.at("Ry@1"), 4.0 / 0.7, 1e-12);
    EXPECT_NEAR(known.at("Rx@1"), -0.5 * R, 1e-12);

    // The same reactions from the simultaneous solution of the force sums and
    // the moment about A.
    const Simultaneous s =
        solve_simultaneous({pool[2], pool[3], pool[0]}, {"Rx@1", "Ry@1", "Rn@2"}, KeyValues{});
    EXPECT_NEAR(s.solution.at("Rn@2"), R, 1e-12);
    EXPECT_NEAR(s.solution.at("Ry@1"), 4.0 / 0.7, 1e-12);
    EXPECT_NEAR(s.solution.at("Rx@1"), -0.5 * R, 1e-12);
}

// ---------------------------------------------------------------------------
// Polynomial typesetting

TEST(PolyLatex, Table) {
    using post::polynomial::Poly;
    struct Case {
        std::vector<double> c;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {{}, "0"},
        {{0.0}, "0"},
        {{5e-11, 0.0}, "0"},
        {{10.0, -5.0}, "10.00 - 5.00x"},
        {{0.0, 0.0, 1.5}, "1.50x^{2}"},
        {{0.0, -1.0}, "-x"},
        {{0.0, 1.0}, "x"},
        {{-2.0, 1.0, 0.0, 0.25}, "-2.00 + x + 0.25x^{3}"},
        {{3.0, 1e-11}, "3.00"},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2.0}, "2.00x^{10}"},
        {{0.0, 0.001}, "1.000 \\times 10^{-3}x"},
        {{-0.001}, "-1.000 \\times 10^{-3}"},
        // Kept by the 1e-10 rule but written as 0 by the number formatting.
        {{1e-10}, "0"},
        {{1.0, 5e-10}, "1.00 + 0x"},
        {{2.0e7, -3.0}, "2.000 \\times 10^{7} - 3.00x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(poly_latex(Poly(c.c)), c.expected) << c.expected;
    }
    EXPECT_EQ(poly_latex(Poly::of(2.0, -1.0, 0.5), "x'"), "2.00 - x' + 0.50x'^{2}");
    EXPECT_EQ(poly_latex(Poly::of(10.0, -5.0), "x", 3), "10.000 - 5.000x");
    // Decimals change the numbers only, never which terms are kept.
    EXPECT_EQ(poly_latex(Poly::of(0.0, 0.006), "x", 3), "0.006x");
    EXPECT_EQ(poly_latex(Poly::of(0.0, 0.006), "x", 2), "6.000 \\times 10^{-3}x");
    EXPECT_EQ(poly_latex(Poly::of(5e-11, 0.006), "x", 12), "0.006000000000x");
    // With an empty variable the first power has no symbol either: a later
    // bare number takes its own sign.
    EXPECT_EQ(poly_latex(Poly::of(2.0, -3.0), ""), "2.00 - 3.00");
    EXPECT_EQ(poly_latex(Poly::of(2.0, 0.5), ""), "2.00 + 0.50");
}

}  // namespace
