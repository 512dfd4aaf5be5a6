// Tests of the classification checks: input checks, basic issues, structure
// type, shape predicates, stability reasons, characteristics, beam axis.
#include "engine/analysis_checks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "solution/labels.hpp"
#include "support/structures.hpp"

namespace {

namespace ac = engine::analysis_checks;
using model::structure::Member;
using model::structure::MemberLoad;
using model::structure::NodalLoad;
using model::structure::Node;
using model::structure::StructuralModel;
using model::structure::Support;
using solution::labels::make_labels;
using Strings = std::vector<std::string>;
using Tags = std::set<std::string>;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Members with section and material values (`steel`), so that no "missing_"
// tag appears unless a test wants one.
using test_support::steel;

// A member without properties.
Member plain(int id, int i, int j) { return Member(id, i, j); }

StructuralModel build(std::vector<Node> nodes, std::vector<Member> members,
                      std::vector<Support> supports, std::vector<NodalLoad> nodal = {},
                      std::vector<MemberLoad> mloads = {},
                      std::optional<std::string> declared = std::nullopt) {
    return StructuralModel(std::move(nodes), std::move(members), std::move(supports),
                           std::move(nodal), std::move(mloads), std::move(declared));
}

// Simply supported beam: pin at 1 (0,0), roller at 2 (6,0), one member.
StructuralModel simple_beam() {
    return build({Node(1, 0, 0), Node(2, 6, 0)}, {steel(1, 1, 2)},
                 {Support(1, "pin"), Support(2, "roller")}, {NodalLoad(1, 2, 0, -10, 0, "P")});
}

// Triangle truss on a pin and a roller, loaded at its apex.
StructuralModel triangle(std::vector<Support> supports = {Support(1, "pin"),
                                                         Support(2, "roller")}) {
    return build({Node(1, 0, 0), Node(2, 6, 0), Node(3, 3, 4)},
                 {plain(1, 1, 2), plain(2, 2, 3), plain(3, 3, 1)}, std::move(supports),
                 {NodalLoad(1, 3, 0, -10, 0, "P")});
}

// Square of four members without a diagonal, on a pin and a roller.
StructuralModel square() {
    return build({Node(1, 0, 0), Node(2, 4, 0), Node(3, 4, 4), Node(4, 0, 4)},
                 {plain(1, 1, 2), plain(2, 2, 3), plain(3, 3, 4), plain(4, 4, 1)},
                 {Support(1, "pin"), Support(2, "roller")}, {NodalLoad(1, 3, 5, 0, 0, "H")});
}

// ---------------------------------------------------------------------------
// Input checks

TEST(Finite, AbsentPassesNonFiniteFails) {
    EXPECT_TRUE(ac::_finite({}));
    EXPECT_TRUE(ac::_finite({std::nullopt, std::nullopt}));
    EXPECT_TRUE(ac::_finite({1.0, -2.5, std::nullopt, 0.0}));
    EXPECT_FALSE(ac::_finite({1.0, NaN}));
    EXPECT_FALSE(ac::_finite({Inf}));
    EXPECT_FALSE(ac::_finite({std::nullopt, -Inf}));
}

TEST(InputChecks, SoundModelPassesOwnIssuesFirst) {
    const auto sound = simple_beam();
    const auto labels = make_labels(sound);
    EXPECT_EQ(ac::_input_checks(sound, labels), (ac::InputChecks{{}, false}));

    auto f = sound.fields();
    f.input_issues = {"first own issue", "second own issue"};
    const StructuralModel with_own(f);
    EXPECT_EQ(ac::_input_checks(with_own, labels),
              (ac::InputChecks{{"first own issue", "second own issue"}, false}));
}

struct InputCase {
    const char* name;
    StructuralModel model;
    Strings issues;
    bool fatal;
};

TEST(InputChecks, MessagesAndFatalFlag) {
    const std::vector<Node> nodes{Node(1, 0, 0), Node(2, 6, 0)};
    const std::vector<Support> supports{Support(1, "pin"), Support(2, "roller")};
    std::vector<InputCase> cases{
        {"absent properties are no error",
         build(nodes, {plain(1, 1, 2)}, supports), {}, false},
        {"NaN modulus is not fatal",
         build(nodes, {Member(1, 1, 2, "auto", false, false, NaN, 0.01, 1e-4)}, supports),
         {"Member AB has an invalid section or material value (not a finite number)."}, false},
        {"missing end joint, then infinite I",
         build(nodes, {Member(1, 1, 9, "auto", false, false, 1.0, 1.0, Inf)}, supports),
         {"Member {m1} refers to a joint that does not exist.",
          "Member {m1} has an invalid section or material value (not a finite number)."},
         true},
        {"support at a missing joint hides its angle",
         build(nodes, {plain(1, 1, 2)}, {Support(1, "pin"), Support(7, "roller", NaN)}),
         {"A support refers to joint J7, which does not exist."}, true},
        {"support with an infinite angle",
         build(nodes, {plain(1, 1, 2)}, {Support(1, "pin"), Support(2, "roller", Inf)}),
         {"The support at joint B has an invalid angle."}, true},
        {"load at a joint no member touches",
         build({Node(1, 0, 0), Node(2, 6, 0), Node(4, 9, 9)}, {plain(1, 1, 2)}, supports,
               {NodalLoad(1, 4, 0, -1, 0, "P1")}),
         {"Load P1 is applied at joint J4, which is not connected to any member. Connect the "
          "joint or move the load."},
         false},
        {"unnamed load at a missing joint with a NaN force",
         build(nodes, {plain(1, 1, 2)}, supports, {NodalLoad(3, 9, NaN, 0, 0, "")}),
         {"Load 3 is applied at joint J9, which does not exist.",
          "Load 3 has an invalid magnitude (not a finite number)."},
         true},
        {"member load on a missing member, b absent",
         build(nodes, {plain(1, 1, 2)}, supports, {},
               {MemberLoad(5, 12, "point", 1.0, std::nullopt, 0, -1, 10, 0, 0, "Q")}),
         {"Load Q is applied to member M12, which does not exist."}, true},
        {"member load with a NaN intensity",
         build(nodes, {plain(1, 1, 2)}, supports, {},
               {MemberLoad(6, 1, "linear", 0.0, 6.0, 0, -1, 0, NaN, 1, "")}),
         {"Load 6 has an invalid value (not a finite number)."}, true},
        {"joint with a NaN coordinate",
         build({Node(1, 0, 0), Node(2, 6, 0), Node(5, NaN, 0)}, {plain(1, 1, 2)}, supports),
         {"Joint J5 has an invalid coordinate (not a finite number)."}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto labels = make_labels(c.model);
        // "{m1}" stands for the name of member 1 (with "?" for a missing end).
        Strings expected = c.issues;
        for (auto& e : expected) {
            if (const auto at = e.find("{m1}"); at != std::string::npos) {
                e.replace(at, 4, labels.m(1));
            }
        }
        const auto got = ac::_input_checks(c.model, labels);
        EXPECT_EQ(got.issues, expected);
        EXPECT_EQ(got.fatal, c.fatal);
    }
}

TEST(InputChecks, JointsBeforeMembersBeforeSupportsBeforeLoads) {
    const auto m = build({Node(1, 0, 0), Node(2, 6, 0), Node(3, Inf, 0)},
                         {plain(1, 1, 2), plain(2, 2, 8)}, {Support(6, "pin")},
                         {NodalLoad(1, 9, 0, 0, 0, "N")},
                         {MemberLoad(1, 4, "point", 0.0, std::nullopt, 0, -1, 1, 0, 0, "L")});
    const auto got = ac::_input_checks(m, make_labels(m));
    ASSERT_EQ(got.issues.size(), 5u);
    EXPECT_EQ(got.issues[0].rfind("Joint J3 ", 0), 0u);
    EXPECT_EQ(got.issues[1].rfind("Member ", 0), 0u);
    EXPECT_EQ(got.issues[2].rfind("A support refers to joint J6", 0), 0u);
    EXPECT_EQ(got.issues[3].rfind("Load N is applied at joint J9", 0), 0u);
    EXPECT_EQ(got.issues[4].rfind("Load L is applied to member M4", 0), 0u);
    EXPECT_TRUE(got.fatal);
}

// ---------------------------------------------------------------------------
// Basic issues

TEST(BasicIssues, NoMembersStopsAtOnce) {
    auto f = build({Node(1, 0, 0)}, {}, {}).fields();
    f.input_issues = {"own issue"};
    f.input_warnings = {"own warning"};
    const StructuralModel m(f);
    const auto got = ac::basic_issues(m, make_labels(m));
    EXPECT_EQ(got.issues, (Strings{"Draw at least one member.", "own issue"}));
    EXPECT_EQ(got.warnings, (Strings{"own warning"}));
}

TEST(BasicIssues, FatalInputReturnsDistinctMessagesOnly) {
    // No supports and no nodal loads either: those checks must not run.
    auto f = build({Node(1, 0, 0), Node(2, 6, 0)}, {plain(1, 1, 2)}, {}, {},
                   {MemberLoad(1, 12, "point", 1.0, std::nullopt, 0, -1, 1, 0, 0, "Q"),
                    MemberLoad(2, 12, "point", 2.0, std::nullopt, 0, -1, 1, 0, 0, "Q")})
                 .fields();
    f.input_issues = {"own issue", "own issue"};
    f.input_warnings = {"own warning"};
    const StructuralModel m(f);
    const auto got = ac::basic_issues(m, make_labels(m));
    EXPECT_EQ(got.issues,
              (Strings{"own issue", "Load Q is applied to member M12, which does not exist."}));
    EXPECT_EQ(got.warnings, (Strings{"own warning"}));
}

TEST(BasicIssues, NonFatalRepeatsStayAndSupportsAndLoadsAreChecked) {
    const auto m = build({Node(1, 0, 0), Node(2, 6, 0), Node(4, 3, 3)}, {plain(1, 1, 2)}, {},
                         {NodalLoad(1, 4, 0, -1, 0, "P"), NodalLoad(2, 4, 0, -1, 0, "P")});
    const auto got = ac::basic_issues(m, make_labels(m));
    const std::string loose =
        "Load P is applied at joint J4, which is not connected to any member. Connect the joint "
        "or move the load.";
    EXPECT_EQ(got.issues,
              (Strings{loose, loose, "Add supports so the structure cannot move freely."}));
    EXPECT_TRUE(got.warnings.empty());

    const auto bare = build({Node(1, 0, 0), Node(2, 6, 0)}, {plain(1, 1, 2)}, {});
    const auto got2 = ac::basic_issues(bare, make_labels(bare));
    EXPECT_EQ(got2.issues, (Strings{"Add supports so the structure cannot move freely."}));
    EXPECT_EQ(got2.warnings, (Strings{"No loads are applied; all results will be zero."}));
}

TEST(BasicIssues, ZeroLengthBoundIncluded) {
    const auto m = build({Node(1, 0, 0), Node(2, 1e-9, 0), Node(3, 1e-9, 2e-9), Node(4, 0, 0)},
                         {plain(1, 1, 2), plain(2, 2, 3), plain(3, 3, 4), plain(4, 4, 1)},
                         {Support(1, "pin")}, {NodalLoad(1, 1, 0, -1, 0, "P")});
    const auto labels = make_labels(m);
    const auto got = ac::basic_issues(m, labels);
    // Member 1 is exactly 1e-9 m long, member 4 joins two joints at one
    // point; member 2 is 2e-9 m long and member 3 is about 2.2e-9 m.
    EXPECT_EQ(got.issues, (Strings{"Member " + labels.m(1) + " has zero length.",
                                   "Member " + labels.m(4) + " has zero length."}));
}

TEST(BasicIssues, SeparatePiecesNameTheMembersAwayFromTheFirst) {
    // No supports: joints are lettered by x, so 1..5 are A..E.
    const std::vector<Node> nodes{Node(1, 0, 0), Node(2, 4, 0), Node(3, 8, 0), Node(4, 20, 0),
                                  Node(5, 24, 0)};
    const Member ab = plain(1, 1, 2), bc = plain(2, 2, 3), de = plain(3, 4, 5);
    const std::string pieces = "The structure is in separate pieces. Connect member(s) ";

    const std::string no_support = "Add supports so the structure cannot move freely.";
    const auto first_ab = build(nodes, {ab, bc, de}, {}, {NodalLoad(1, 2, 0, -1, 0)});
    const auto labels = make_labels(first_ab);
    ASSERT_EQ(labels.m(1), "AB");
    ASSERT_EQ(labels.m(2), "BC");
    ASSERT_EQ(labels.m(3), "DE");
    EXPECT_EQ(ac::basic_issues(first_ab, labels).issues,
              (Strings{no_support, pieces + "DE to the rest of the structure."}));

    const auto first_de = build(nodes, {de, ab, bc}, {}, {NodalLoad(1, 2, 0, -1, 0)});
    EXPECT_EQ(ac::basic_issues(first_de, make_labels(first_de)).issues,
              (Strings{no_support, pieces + "AB, BC to the rest of the structure."}));

    // Three pieces: one message, the others' members together and sorted.
    const auto three = build(nodes, {bc, de, ab}, {Support(1, "pin"), Support(3, "roller")},
                             {NodalLoad(1, 2, 0, -1, 0)});
    auto f = three.fields();
    f.members = {plain(2, 2, 3), plain(3, 4, 5), plain(1, 1, 1)};
    f.nodes.push_back(Node(6, 30, 0));
    f.members.push_back(plain(4, 6, 1));
    // Pieces: {2,3} (first), {4,5}, {1,6}.
    const StructuralModel three_pieces(f);
    const auto l3 = make_labels(three_pieces);
    Strings names{l3.m(1), l3.m(3), l3.m(4)};
    std::sort(names.begin(), names.end());
    const auto issues = ac::basic_issues(three_pieces, l3).issues;
    ASSERT_FALSE(issues.empty());
    EXPECT_EQ(issues.back(), pieces + names[0] + ", " + names[1] + ", " + names[2] +
                                 " to the rest of the structure.");
}

TEST(BasicIssues, SupportedJointWithoutMembersIsNoPiece) {
    const auto m = build({Node(1, 0, 0), Node(2, 6, 0), Node(3, 20, 0)}, {plain(1, 1, 2)},
                         {Support(1, "pin"), Support(2, "roller"), Support(3, "pin")},
                         {NodalLoad(1, 2, 0, -1, 0)});
    const auto got = ac::basic_issues(m, make_labels(m));
    EXPECT_TRUE(got.issues.empty());
    EXPECT_TRUE(got.warnings.empty());
}

TEST(BasicIssues, LoadsBeyondTheMember) {
    struct Case {
        double a;
        std::optional<double> b;
        bool beyond;
    };
    const std::vector<Case> cases{
        {-0.5, 3.0, true},         {-5e-10, 6.0 + 5e-10, false}, {2.0, 7.0, true},
        {6.2, std::nullopt, true}, {6.0, std::nullopt, false},   {0.0, 6.0, false},
        {-2e-9, 1.0, true},        {6.0 + 2e-9, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        const auto m = build({Node(1, 0, 0), Node(2, 6, 0)}, {plain(1, 1, 2)},
                             {Support(1, "pin"), Support(2, "roller")}, {},
                             {MemberLoad(1, 1, c.b ? "linear" : "point", c.a, c.b, 0, -1, 5, 5,
                                         5)});
        const auto got = ac::basic_issues(m, make_labels(m));
        if (c.beyond) {
            EXPECT_EQ(got.issues,
                      (Strings{"A load on member AB extends beyond the member (L = 6.00 m)."}));
        } else {
            EXPECT_TRUE(got.issues.empty());
        }
        // A member load alone is a load: no warning.
        EXPECT_TRUE(got.warnings.empty());
    }
}

TEST(BasicIssues, OwnWarningsComeFirst) {
    auto f = build({Node(1, 0, 0), Node(2, 6, 0)}, {plain(1, 1, 2)},
                   {Support(1, "pin"), Support(2, "roller")})
                 .fields();
    f.input_warnings = {"w1", "w2"};
    const StructuralModel m(f);
    EXPECT_EQ(ac::basic_issues(m, make_labels(m)).warnings,
              (Strings{"w1", "w2", "No loads are applied; all results will be zero."}));
}

// ---------------------------------------------------------------------------
// Structure type

TEST(DetectType, DeclarationRolesAndInference) {
    const std::string note(ac::TRUSS_AS_FRAME_NOTE);
    auto with = [](StructuralModel m, auto edit) {
        auto f = m.fields();
        edit(f);
        return StructuralModel(f);
    };
    auto all_truss = [](StructuralModel::Fields& f) {
        for (auto& m : f.members) m = ac::_as_truss(m);
    };
    struct Case {
        const char* name;
        StructuralModel model;
        std::string type;
        bool note;
    };
    const auto tri = triangle();
    const auto line = build({Node(1, 0, 0), Node(2, 4, 0), Node(3, 8, 0)},
                            {plain(1, 1, 2), plain(2, 2, 3)},
                            {Support(1, "fixed"), Support(3, "roller")});
    std::vector<Case> cases{
        {"triangle on pin and roller", tri, "truss", false},
        {"triangle with a member load",
         with(tri, [](auto& f) { f.member_loads = {MemberLoad(1, 1, "point", 3.0)}; }), "frame",
         false},
        {"triangle with a fixed support",
         with(tri, [](auto& f) { f.supports[0] = Support(1, "fixed"); }), "frame", false},
        {"triangle with a joint couple",
         with(tri, [](auto& f) { f.nodal_loads.push_back(NodalLoad(2, 3, 0, 0, 5.0)); }),
         "frame", false},
        {"triangle with an end release",
         with(tri, [](auto& f) { f.members[1] = plain(2, 2, 3).with([](auto& g) {
                                    g.release_j = true;
                                }); }),
         "frame", false},
        {"zero couple with forces is no couple",
         with(tri, [](auto& f) { f.nodal_loads.push_back(NodalLoad(2, 3, 4, 0, 0.0)); }),
         "truss", false},
        {"square without diagonal", square(), "frame", false},
        {"free stub", with(tri, [](auto& f) {
             f.nodes.push_back(Node(4, 3, 8));
             f.members.push_back(plain(4, 3, 4));
         }),
         "frame", false},
        {"declared truss mechanism",
         with(square(), [](auto& f) { f.declared_type = "truss"; }), "truss", false},
        {"declared truss on one line with a fixed support",
         with(line, [](auto& f) { f.declared_type = "truss"; }), "beam", true},
        {"declared truss off line with a joint couple",
         with(tri, [](auto& f) {
             f.declared_type = "truss";
             f.nodal_loads.push_back(NodalLoad(2, 3, 0, 0, -2.0));
         }),
         "frame", true},
        {"declared frame, all members truss", with(tri, [&](auto& f) {
             f.declared_type = "frame";
             all_truss(f);
         }),
         "truss", false},
        {"all members truss with fixed support off line", with(tri, [&](auto& f) {
             all_truss(f);
             f.supports[0] = Support(1, "fixed");
         }),
         "frame", true},
        {"declared beam off line", with(tri, [](auto& f) { f.declared_type = "beam"; }), "beam",
         false},
        {"declared frame on one line", with(line, [](auto& f) { f.declared_type = "frame"; }),
         "frame", false},
        {"declared unknown goes to inference",
         with(tri, [](auto& f) { f.declared_type = "unknown"; }), "truss", false},
        {"on one line, whatever else", with(line, [](auto& f) {
             f.members[0] = f.members[0].with([](auto& g) { g.release_j = true; });
         }),
         "beam", false},
        {"roles all beam off line", with(square(), [](auto& f) {
             for (auto& m : f.members) m = m.with([](auto& g) { g.role = "beam"; });
         }),
         "beam", false},
        {"mixed truss and auto roles infer", with(tri, [](auto& f) {
             f.members[0] = ac::_as_truss(f.members[0]);
         }),
         "truss", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = ac::detect_type(c.model);
        EXPECT_EQ(got.type, c.type);
        EXPECT_EQ(got.notes, c.note ? Strings{note} : Strings{});
    }
}

// ---------------------------------------------------------------------------
// Shape predicates

TEST(Collinear, ToleranceScalesWithTheFirstMember) {
    auto three = [](double L0, double off) {
        return build({Node(1, 0, 0), Node(2, L0, 0), Node(3, L0 + 1.0, off)},
                     {plain(1, 1, 2), plain(2, 2, 3)}, {});
    };
    EXPECT_FALSE(ac::_collinear(three(1.0, 2e-9)));
    EXPECT_TRUE(ac::_collinear(three(1.0, 5e-10)));
    EXPECT_TRUE(ac::_collinear(three(10.0, 2e-9)));
    EXPECT_FALSE(ac::_collinear(three(10.0, 2e-8)));
    EXPECT_FALSE(ac::_collinear(build({}, {}, {})));
    EXPECT_TRUE(ac::_collinear(build({Node(1, 0, 0), Node(2, 3, 4)}, {plain(1, 1, 2)}, {})));
    // An unused joint far off the line does not count.
    EXPECT_TRUE(ac::_collinear(build({Node(1, 0, 0), Node(2, 3, 4), Node(3, 50, -50)},
                                     {plain(1, 1, 2)}, {})));
    // Inclined line: (6, 8) lies on the line through (0,0) and (3,4).
    EXPECT_TRUE(ac::_collinear(
        build({Node(1, 0, 0), Node(2, 3, 4), Node(3, 6, 8)}, {plain(1, 1, 2), plain(2, 2, 3)},
              {})));
}

TEST(Collinear, ZeroLengthFirstMemberUsesTheHorizontal) {
    const auto on = build({Node(1, 2, 5), Node(2, 2, 5), Node(3, 9, 5 + 5e-10)},
                          {plain(1, 1, 2), plain(2, 2, 3)}, {});
    const auto off = build({Node(1, 2, 5), Node(2, 2, 5), Node(3, 9, 5 + 2e-9)},
                           {plain(1, 1, 2), plain(2, 2, 3)}, {});
    EXPECT_TRUE(ac::_collinear(on));
    EXPECT_FALSE(ac::_collinear(off));
}

TEST(Triangulated, PinJointedStability) {
    EXPECT_TRUE(ac::_triangulated(triangle()));
    EXPECT_FALSE(ac::_triangulated(square()));
    EXPECT_FALSE(ac::_triangulated(triangle({Support(1, "roller")})));
    EXPECT_FALSE(ac::_triangulated(build({}, {}, {})));
    // Frame members with releases are judged pin-ended all the same.
    const auto framed = build({Node(1, 0, 0), Node(2, 6, 0), Node(3, 3, 4)},
                              {steel(1, 1, 2, true, false), steel(2, 2, 3), steel(3, 3, 1)},
                              {Support(1, "pin"), Support(2, "roller")});
    EXPECT_TRUE(ac::_triangulated(framed));
}

TEST(AsTruss, ChangesOnlyTheRole) {
    const Member m(4, 1, 2, "auto", true, false, 1.0, 2.0, 3.0, "S", "M");
    const Member t = ac::_as_truss(m);
    EXPECT_EQ(t.role(), "truss");
    EXPECT_EQ(t.with([](auto& f) { f.role = "auto"; }), m);
}

TEST(Symmetric, MirrorAboutTheMiddleOfTheExtent) {
    auto portal = [](double top_right_x) {
        return build({Node(1, 0, 0), Node(2, 0, 4), Node(3, top_right_x, 4), Node(4, 6, 0)},
                     {plain(1, 1, 2), plain(2, 2, 3), plain(3, 3, 4)},
                     {Support(1, "pin"), Support(4, "roller")},
                     {NodalLoad(1, 2, 10, 0, 0)});
    };
    EXPECT_TRUE(ac::_symmetric(portal(6.0)));
    EXPECT_FALSE(ac::_symmetric(portal(6.001)));
    EXPECT_FALSE(ac::_symmetric(build({Node(1, 0, 0)}, {}, {})));
    // (−0.1 + 0.3)/2 is a hair below 0.1, so the mirror of x = 0.2 comes out
    // as a tiny negative number: rounded it is −0.0 and must match x = 0.
    const auto fine = build({Node(1, -0.1, 0), Node(2, 0, 0), Node(3, 0.2, 0), Node(4, 0.3, 0)},
                            {plain(1, 1, 2), plain(2, 2, 3), plain(3, 3, 4)}, {});
    EXPECT_TRUE(ac::_symmetric(fine));
}

// ---------------------------------------------------------------------------
// Stability

const std::string HORIZONTAL =
    "The supports do not prevent the structure from sliding in the horizontal direction.";
const std::string VERTICAL =
    "The supports do not prevent the structure from sliding in the vertical direction.";
const std::string INCLINED =
    "The supports do not prevent the structure from sliding in the inclined direction.";
const std::string ROTATES =
    "All support reactions pass through one point or are parallel, so the structure can rotate "
    "as a rigid body.";
const std::string GENERIC = "The structure contains a mechanism; check hinges and releases.";

TEST(Stability, StableModel) {
    const auto m = simple_beam();
    EXPECT_EQ(ac::stability(m, "beam", make_labels(m)), (ac::StabilityResult{"Stable", {}, {}}));
    const auto t = triangle();
    EXPECT_EQ(ac::stability(t, "truss", make_labels(t)), (ac::StabilityResult{"Stable", {}, {}}));
}

TEST(Stability, RigidBodyMotionsOfBeams) {
    struct Case {
        const char* name;
        std::vector<Node> nodes;
        std::vector<Support> supports;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"two vertical rollers", {Node(1, 0, 0), Node(2, 6, 0)},
         {Support(1, "roller"), Support(2, "roller")}, HORIZONTAL},
        {"a single pin", {Node(1, 0, 0), Node(2, 6, 0)}, {Support(1, "pin")}, ROTATES},
        {"two rollers at 45 degrees", {Node(1, 0, 0), Node(2, 6, 0)},
         {Support(1, "roller", 45), Support(2, "roller", 45)}, INCLINED},
        {"column on two horizontal rollers", {Node(1, 0, 0), Node(2, 0, 5)},
         {Support(1, "roller", 0), Support(2, "roller", 180)}, VERTICAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = build(c.nodes, {steel(1, 1, 2)}, c.supports);
        const auto got = ac::stability(m, "beam", make_labels(m));
        EXPECT_EQ(got.status, "Unstable");
        EXPECT_EQ(got.reasons, (Strings{c.reason}));
        EXPECT_EQ(got.modes.size(), 1u);
    }
}

TEST(Stability, FinelyDividedBeamIsStableUnlessHinged) {
    // A 40 m simple beam drawn as 400 rigidly joined members of 0.1 m: as
    // stable as the same beam in one member; with a hinge at mid-span it
    // drops there, one mechanism.
    for (const bool hinge : {false, true}) {
        SCOPED_TRACE(hinge);
        std::vector<Node> nodes;
        std::vector<Member> members;
        for (int k = 0; k <= 400; ++k) nodes.emplace_back(k + 1, 0.1 * k, 0.0);
        for (int e = 1; e <= 400; ++e) members.push_back(steel(e, e, e + 1, false, hinge && e == 200));
        const auto m = build(nodes, members, {Support(1, "pin"), Support(401, "roller")});
        const auto got = ac::stability(m, "beam", make_labels(m));
        EXPECT_EQ(got.status, hinge ? "Unstable" : "Stable");
        EXPECT_EQ(got.modes.size(), hinge ? 1u : 0u);
    }
}

TEST(Stability, InternalMechanismOfASquareTruss) {
    // Supported joints are lettered first: 1 A, 2 B; then 4 (0,4) C, 3 (4,4) D.
    const auto m = square();
    const auto labels = make_labels(m);
    ASSERT_EQ(labels.n(4), "C");
    ASSERT_EQ(labels.n(3), "D");
    const auto got = ac::stability(m, "truss", labels);
    EXPECT_EQ(got.status, "Unstable");
    EXPECT_EQ(got.reasons,
              (Strings{"Joint C (and joint D) can move without resistance. The structure contains "
                       "an internal mechanism; check the hinges, releases and bracing at C."}));
    EXPECT_EQ(got.modes.size(), 1u);
}

TEST(Stability, NoReasonWithoutModes) {
    const auto none = build({Node(1, 0, 0)}, {}, {Support(1, "pin")});
    EXPECT_EQ(ac::stability(none, "frame", make_labels(none)),
              (ac::StabilityResult{"Unstable", {}, {}}));
    const auto zero =
        build({Node(1, 0, 0), Node(2, 0, 0)}, {steel(1, 1, 2)}, {Support(1, "fixed")});
    EXPECT_EQ(ac::stability(zero, "beam", make_labels(zero)),
              (ac::StabilityResult{"Unstable", {}, {}}));
}

TEST(Stability, FailedCheckGivesTheOneFixedReason) {
    // A support direction that is no number makes the check itself fail.
    const auto m = build({Node(1, 0, 0), Node(2, 6, 0)}, {steel(1, 1, 2)},
                         {Support(1, "pin"), Support(2, "roller", NaN)});
    EXPECT_EQ(ac::stability(m, "beam", make_labels(m)),
              (ac::StabilityResult{
                  "Unstable", {"The supports and connections do not hold the structure in place."},
                  {}}));
}

TEST(Stability, AtMostThreeDistinctReasonsButEveryMode) {
    // Truss check: a bar on one roller (2 modes) and a free bar (3 modes).
    const auto m = build({Node(1, 0, 0), Node(2, 4, 0), Node(3, 10, 0), Node(4, 14, 3)},
                         {plain(1, 1, 2), plain(2, 3, 4)}, {Support(1, "roller")});
    const auto got = ac::stability(m, "truss", make_labels(m));
    EXPECT_EQ(got.status, "Unstable");
    EXPECT_EQ(got.modes.size(), 5u);
    EXPECT_GE(got.reasons.size(), 1u);
    EXPECT_LE(got.reasons.size(), 3u);
    const std::set<std::string> distinct(got.reasons.begin(), got.reasons.end());
    EXPECT_EQ(distinct.size(), got.reasons.size());
}

// A straight chain of joints 1..n along x with no supports: joint k gets
// the letter of position k−1 (A, B, …, Z, AA, AB …).
StructuralModel chain(int n) {
    std::vector<Node> nodes;
    std::vector<Member> members;
    for (int k = 1; k <= n; ++k) {
        nodes.emplace_back(k, static_cast<double>(k), 0.0);
        if (k > 1) members.push_back(plain(k - 1, k - 1, k));
    }
    return build(nodes, members, {});
}

TEST(ModeReason, FreeRotations) {
    const auto m = chain(4);
    const auto labels = make_labels(m);
    struct Case {
        solver::matrix::MechanismMode mode;
        std::string subject;
    };
    const std::string tail =
        " can rotate freely: every member there is released and nothing holds it. Remove one "
        "release or add a moment-resisting connection.";
    const std::vector<Case> cases{
        {{{"rz@3", 1.0}}, "Joint C"},
        {{{"rz@2i", -1.0}}, "a released joint"},
        {{{"rz@1", 0.3}, {"rz@2j", 1.0}, {"rz@3", 1.0}}, "a released joint"},
        {{{"rz@4", -0.31}, {"rz@2j", 1.0}}, "Joint D"},
        {{{"rz@77", 1.0}}, "Joint J77"},
        {{{"ux@1", 5e-10}, {"rz@1", 1.0}}, "Joint A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ac::_mode_reason(m, c.mode, labels), c.subject + tail);
    }
    EXPECT_EQ(ac::_mode_reason(m, {{"rz@1", 0.3}, {"rz@2", -0.2}}, labels), GENERIC);
    EXPECT_EQ(ac::_mode_reason(m, {}, labels), GENERIC);
}

TEST(ModeReason, SlidingDirections) {
    const auto m = build({Node(1, 0, 0), Node(2, 8, 0), Node(3, 8, 3)},
                         {plain(1, 1, 2), plain(2, 2, 3)}, {});
    const auto labels = make_labels(m);
    auto slide = [&](double angle) {
        const double ux = std::cos(angle), uy = std::sin(angle);
        const double peak = std::max(std::abs(ux), std::abs(uy));
        solver::matrix::MechanismMode mode;
        for (int id : {1, 2, 3}) {
            const std::string k = std::to_string(id);
            mode.insert_or_assign("ux@" + k, ux / peak);
            mode.insert_or_assign("uy@" + k, uy / peak);
        }
        return ac::_mode_reason(m, mode, labels);
    };
    const double pi = std::numbers::pi;
    EXPECT_EQ(slide(0.0), HORIZONTAL);
    EXPECT_EQ(slide(pi), HORIZONTAL);           // to the left
    EXPECT_EQ(slide(0.049), HORIZONTAL);
    EXPECT_EQ(slide(-0.049), HORIZONTAL);       // just below the horizontal
    EXPECT_EQ(slide(pi - 0.049), HORIZONTAL);
    EXPECT_EQ(slide(0.051), INCLINED);
    EXPECT_EQ(slide(pi / 2), VERTICAL);
    EXPECT_EQ(slide(-pi / 2), VERTICAL);        // downward
    EXPECT_EQ(slide(pi / 2 + 0.049), VERTICAL);
    EXPECT_EQ(slide(pi / 2 - 0.051), INCLINED);
    EXPECT_EQ(slide(3 * pi / 4), INCLINED);

    // A small rigid rotation about (4, 0): ux = −w·y, uy = w·(x − 4).
    solver::matrix::MechanismMode turn{{"ux@1", 0.0},  {"uy@1", -1.0}, {"ux@2", 0.0},
                                       {"uy@2", 1.0},  {"ux@3", -0.75}, {"uy@3", 1.0}};
    EXPECT_EQ(ac::_mode_reason(m, turn, labels), ROTATES);
}

TEST(ModeReason, InternalMechanismNamesUpToFourJointsSortedAsText) {
    const auto m = chain(30);
    const auto labels = make_labels(m);
    ASSERT_EQ(labels.n(2), "B");
    ASSERT_EQ(labels.n(27), "AA");
    const std::string mid =
        " can move without resistance. The structure contains an internal mechanism; check the "
        "hinges, releases and bracing at ";
    auto moving = [&](std::vector<int> ids) {
        solver::matrix::MechanismMode mode;
        for (int id : ids) mode.insert_or_assign("uy@" + std::to_string(id), 1.0);
        // A joint that moves, but not more than 0.3 of the peak.
        mode.insert_or_assign("uy@10", 0.3);
        return ac::_mode_reason(m, mode, labels);
    };
    EXPECT_EQ(moving({2}), "Joint B" + mid + "B.");
    EXPECT_EQ(moving({2, 27}), "Joint AA (and joint B)" + mid + "AA.");
    EXPECT_EQ(moving({3, 2, 5}), "Joint B (and joints C, E)" + mid + "B.");
    EXPECT_EQ(moving({5, 4, 3, 2}), "Joint B (and joints C, D, E)" + mid + "B.");
    EXPECT_EQ(moving({6, 5, 4, 3, 2, 28}), "Joint AB (and joints B, C, D)" + mid + "AB.");
}

TEST(Size, LargerExtentWithAFloorOfOne) {
    const auto frame = build({Node(1, 0, 0), Node(2, 0, 4), Node(3, 12, 4), Node(4, 12, 0)},
                             {plain(1, 1, 2), plain(2, 2, 3), plain(3, 3, 4)}, {});
    EXPECT_DOUBLE_EQ(ac::_size(frame), 12.0);
    const auto small = build({Node(1, 0.2, 0.1), Node(2, 0.9, 0.7)}, {plain(1, 1, 2)}, {});
    EXPECT_DOUBLE_EQ(ac::_size(small), 1.0);
    const auto tall = build({Node(1, 0, 0), Node(2, 1, 7.5), Node(9, 100, 100)},
                            {plain(1, 1, 2)}, {});
    EXPECT_DOUBLE_EQ(ac::_size(tall), 7.5);
}

// ---------------------------------------------------------------------------
// Characteristics

struct BeamCase {
    const char* name;
    std::vector<double> xs;  // joints 1..n along the beam, members between neighbours
    std::vector<Support> supports;
    int h;
    Tags tags;  // besides "symmetric", which is checked separately
    int spans;
    std::string config;
};

TEST(Characteristics, Beams) {
    const std::vector<BeamCase> cases{
        {"simply supported", {0, 6}, {Support(1, "pin"), Support(2, "roller")}, 0, {}, 1,
         "Simply Supported Beam"},
        {"cantilever", {0, 5}, {Support(1, "fixed")}, 0,
         {"fixed_ended", "overhang", "cantilever"}, 1, "Cantilever Beam"},
        {"cantilever fixed at the right", {0, 5}, {Support(2, "fixed")}, 0,
         {"fixed_ended", "overhang", "cantilever"}, 1, "Cantilever Beam"},
        {"propped cantilever", {0, 8}, {Support(1, "fixed"), Support(2, "roller")}, 0,
         {"fixed_ended", "propped_cantilever"}, 1, "Propped Cantilever"},
        {"fixed-fixed", {0, 8}, {Support(1, "fixed"), Support(2, "fixed")}, 0,
         {"fixed_ended", "fixed_fixed"}, 1, "Fixed-Fixed Beam"},
        {"two-span continuous", {0, 5, 10},
         {Support(1, "pin"), Support(2, "roller"), Support(3, "roller")}, 0, {"continuous"}, 2,
         "Continuous Beam (2 spans)"},
        {"three-span continuous", {0, 5, 10, 16},
         {Support(1, "pin"), Support(2, "roller"), Support(3, "roller"), Support(4, "roller")},
         0, {"continuous"}, 3, "Continuous Beam (3 spans)"},
        {"continuous with an overhang", {0, 5, 10, 12},
         {Support(1, "pin"), Support(2, "roller"), Support(3, "roller")}, 0,
         {"continuous", "overhang"}, 2, "Continuous Beam (2 spans)"},
        {"interior fixed supports", {0, 2, 8, 10}, {Support(2, "fixed"), Support(3, "fixed")}, 0,
         {"overhang"}, 1, "Overhanging Beam"},
        {"horizontal roller is no vertical support", {0, 6},
         {Support(1, "pin"), Support(2, "roller", 0)}, 0, {"overhang"}, 1, "Overhanging Beam"},
        {"no vertical support", {0, 6}, {Support(1, "roller", 0)}, 0, {}, 1,
         "Simply Supported Beam"},
        {"internal hinge wins", {0, 5, 10}, {Support(1, "fixed"), Support(3, "roller")}, 1,
         {"internal_hinge", "fixed_ended", "propped_cantilever"}, 1,
         "Beam with Internal Hinge(s)"},
        // Two supports at one joint: the later one gives the joint its kind,
        // and two support records are no cantilever.
        {"later support decides the kind", {0, 4}, {Support(1, "fixed"), Support(1, "pin")}, 0,
         {"overhang"}, 1, "Overhanging Beam"},
        {"later fixed support", {0, 4}, {Support(1, "pin"), Support(1, "fixed")}, 0,
         {"fixed_ended", "overhang"}, 1, "Overhanging Beam"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Node> nodes;
        std::vector<Member> members;
        for (std::size_t k = 0; k < c.xs.size(); ++k) {
            const int id = static_cast<int>(k) + 1;
            nodes.emplace_back(id, c.xs[k], 0.0);
            if (k > 0) members.push_back(steel(id - 1, id - 1, id));
        }
        const auto m = build(nodes, members, c.supports, {NodalLoad(1, 1, 0, -1, 0)});
        const auto got = ac::characteristics(m, "beam", c.h, make_labels(m));
        Tags tags = got.tags;
        tags.erase("symmetric");
        EXPECT_EQ(tags, c.tags);
        EXPECT_EQ(got.spans, c.spans);
        EXPECT_EQ(got.config, c.config);
    }
}

TEST(Characteristics, SymmetricAndMissingStiffnessTags) {
    const auto m = build({Node(1, 0, 0), Node(2, 6, 0)}, {plain(1, 1, 2)},
                         {Support(1, "pin"), Support(2, "roller")});
    const auto got = ac::characteristics(m, "beam", 0, make_labels(m));
    EXPECT_EQ(got.tags, (Tags{"missing_EA:AB", "missing_EI:AB", "symmetric"}));

    // E and A without I still lacks EI; a truss member with E and A is fine.
    const auto t = build({Node(1, 0, 0), Node(2, 6, 0), Node(3, 2, 4)},
                         {Member(1, 1, 2, "auto", false, false, 1.0, 1.0),
                          plain(2, 2, 3), plain(3, 3, 1)},
                         {Support(1, "pin"), Support(2, "roller")});
    const auto labels = make_labels(t);
    const auto truss = ac::characteristics(t, "truss", 0, labels);
    EXPECT_EQ(truss.tags, (Tags{"missing_EA:" + labels.m(2), "missing_EA:" + labels.m(3)}));
    EXPECT_EQ(truss.spans, 3);
    EXPECT_EQ(truss.config, "Plane Truss");
    const auto as_frame = ac::characteristics(t, "frame", 0, labels);
    EXPECT_TRUE(as_frame.tags.contains("missing_EI:" + labels.m(1)));
    EXPECT_TRUE(as_frame.tags.contains("inclined_members"));
}

// Fixed-base portal: columns 1–2 and 4–3, beam 2–3, 6 m wide, 4 m high.
StructuralModel portal(std::vector<NodalLoad> nodal, std::vector<MemberLoad> mloads = {},
                       std::vector<Support> supports = {Support(1, "fixed"),
                                                        Support(4, "fixed")}) {
    return build({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0)},
                 {steel(1, 1, 2), steel(2, 2, 3), steel(3, 4, 3)}, std::move(supports),
                 std::move(nodal), std::move(mloads));
}

TEST(Characteristics, PortalUnderHorizontalLoad) {
    const auto m = portal({NodalLoad(1, 2, 10, 0, 0)});
    const auto got = ac::characteristics(m, "frame", 0, make_labels(m));
    EXPECT_EQ(got.tags, (Tags{"sway_possible", "orthogonal", "lateral_load", "lateral_only",
                              "regular_building_frame", "symmetric"}));
    EXPECT_EQ(got.spans, 3);
    EXPECT_EQ(got.config, "Unbraced Rigid Frame (sidesway possible)");

    // Any vertical load or couple removes only "lateral_only".
    const std::vector<StructuralModel> gravity{
        portal({NodalLoad(1, 2, 10, 0, 0), NodalLoad(2, 3, 0, -5, 0)}),
        portal({NodalLoad(1, 2, 10, 0, 0), NodalLoad(2, 3, 0, 0, 2)}),
        portal({NodalLoad(1, 2, 10, 0, 0)}, {MemberLoad(1, 2, "moment", 3.0, std::nullopt, 0, 0,
                                                        4.0)}),
        portal({NodalLoad(1, 2, 10, 0, 0)}, {MemberLoad(1, 2, "linear", 0.0, 6.0, 0, -1, 0, 2, 2)}),
    };
    for (const auto& g : gravity) {
        auto tags = got.tags;
        tags.erase("lateral_only");
        EXPECT_EQ(ac::characteristics(g, "frame", 0, make_labels(g)).tags, tags);
    }
}

TEST(Characteristics, LateralLoadBoundIsStrict) {
    const auto at_bound = portal({NodalLoad(1, 2, 1e-12, -5, 0)});
    EXPECT_FALSE(
        ac::characteristics(at_bound, "frame", 0, make_labels(at_bound)).tags.contains(
            "lateral_load"));
    const auto above = portal({NodalLoad(1, 2, -2e-12, -5, 0)});
    EXPECT_TRUE(ac::characteristics(above, "frame", 0, make_labels(above))
                    .tags.contains("lateral_load"));
    const auto member_side = portal({}, {MemberLoad(1, 1, "point", 2.0, std::nullopt, 1, 0, 5)});
    EXPECT_TRUE(ac::characteristics(member_side, "frame", 0, make_labels(member_side))
                    .tags.contains("lateral_load"));
}

TEST(Characteristics, FrameConfigurations) {
    const auto pinned = portal({NodalLoad(1, 2, 0, -10, 0)}, {},
                               {Support(1, "pin"), Support(4, "pin")});
    const auto labels = make_labels(pinned);
    EXPECT_EQ(ac::characteristics(pinned, "frame", 1, labels).config, "Three-Hinged Frame");
    EXPECT_EQ(ac::characteristics(pinned, "frame", 2, labels).config, "Rigid Frame with Hinges");

    // Three supports: the hinged texts do not apply.
    auto f = pinned.fields();
    f.supports.push_back(Support(2, "roller", 0));
    const StructuralModel three(f);
    const auto got3 = ac::characteristics(three, "frame", 1, make_labels(three));
    EXPECT_TRUE(got3.tags.contains("internal_hinge"));
    EXPECT_FALSE(got3.tags.contains("sway_possible"));
    EXPECT_EQ(got3.config, "Rigid Frame");

    // Two stories: beams at 4 m and 7 m.
    const auto two = build(
        {Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0), Node(5, 0, 7), Node(6, 6, 7)},
        {steel(1, 1, 2), steel(2, 2, 3), steel(3, 4, 3), steel(4, 2, 5), steel(5, 5, 6),
         steel(6, 3, 6)},
        {Support(1, "fixed"), Support(4, "fixed")}, {NodalLoad(1, 5, 8, 0, 0)});
    const auto got2 = ac::characteristics(two, "frame", 0, make_labels(two));
    EXPECT_EQ(got2.tags, (Tags{"sway_possible", "orthogonal", "multistory", "lateral_load",
                               "lateral_only", "regular_building_frame", "symmetric"}));
    EXPECT_EQ(got2.config, "Multistory Rigid Frame");
    EXPECT_EQ(got2.spans, 6);

    // A horizontal member at the support level is one of the heights.
    const auto tie = build({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0)},
                           {steel(1, 1, 2), steel(2, 2, 3), steel(3, 4, 3), steel(4, 1, 4)},
                           {Support(1, "pin"), Support(4, "roller")}, {NodalLoad(1, 2, 0, -1, 0)});
    const auto got_tie = ac::characteristics(tie, "frame", 0, make_labels(tie));
    EXPECT_TRUE(got_tie.tags.contains("multistory"));
    EXPECT_FALSE(got_tie.tags.contains("regular_building_frame"));
    EXPECT_EQ(got_tie.config, "Multistory Rigid Frame");

    // A braced portal (diagonal) cannot sway and is no orthogonal frame.
    const auto braced = build({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0)},
                              {steel(1, 1, 2), steel(2, 2, 3), steel(3, 4, 3), steel(4, 1, 3)},
                              {Support(1, "fixed"), Support(4, "fixed")},
                              {NodalLoad(1, 2, 0, -1, 0)});
    const auto got_b = ac::characteristics(braced, "frame", 0, make_labels(braced));
    EXPECT_EQ(got_b.tags, (Tags{"inclined_members", "symmetric"}));
    EXPECT_EQ(got_b.config, "Rigid Frame");
}

TEST(Characteristics, IrregularFramesLackTheRegularTag) {
    // Supports at two heights.
    const auto stepped = build({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 1)},
                               {steel(1, 1, 2), steel(2, 2, 3), steel(3, 4, 3)},
                               {Support(1, "fixed"), Support(4, "fixed")},
                               {NodalLoad(1, 2, 10, 0, 0)});
    EXPECT_FALSE(ac::characteristics(stepped, "frame", 0, make_labels(stepped))
                     .tags.contains("regular_building_frame"));
    // A release above the bases: the frame layout refuses it.
    const auto hinged = build({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0)},
                              {steel(1, 1, 2), steel(2, 2, 3, true, false), steel(3, 4, 3)},
                              {Support(1, "fixed"), Support(4, "fixed")},
                              {NodalLoad(1, 2, 10, 0, 0)});
    const auto got = ac::characteristics(hinged, "frame", 1, make_labels(hinged));
    EXPECT_TRUE(got.tags.contains("orthogonal"));
    EXPECT_FALSE(got.tags.contains("regular_building_frame"));
    // Gable frame: inclined rafters.
    const auto gable = build({Node(1, 0, 0), Node(2, 0, 4), Node(3, 4, 6), Node(4, 8, 4),
                              Node(5, 8, 0)},
                             {steel(1, 1, 2), steel(2, 2, 3), steel(3, 3, 4), steel(4, 5, 4)},
                             {Support(1, "fixed"), Support(5, "fixed")},
                             {NodalLoad(1, 3, 0, -10, 0)});
    const auto got_g = ac::characteristics(gable, "frame", 0, make_labels(gable));
    EXPECT_TRUE(got_g.tags.contains("inclined_members"));
    EXPECT_FALSE(got_g.tags.contains("orthogonal"));
    EXPECT_FALSE(got_g.tags.contains("regular_building_frame"));
}

TEST(Characteristics, TrussHasOnlyTrussTags) {
    auto f = triangle().fields();
    for (auto& m : f.members) m = m.with([](auto& g) {
        g.E = 1.0;
        g.A = 1.0;
    });
    f.nodal_loads.push_back(NodalLoad(2, 3, 4, 0, 0));
    const StructuralModel t(f);
    const auto got = ac::characteristics(t, "truss", 0, make_labels(t));
    EXPECT_EQ(got.tags, (Tags{"lateral_load", "symmetric"}));
    EXPECT_EQ(got.spans, 3);
    EXPECT_EQ(got.config, "Plane Truss");
}

// ---------------------------------------------------------------------------
// Beam axis and vertical supports

TEST(BeamAxis, OrderAlongTheFirstMember) {
    const std::vector<Node> nodes{Node(1, 0, 0), Node(2, 4, 0), Node(3, 10, 0)};
    // B→C first: A lies behind the origin B.
    EXPECT_EQ(ac::beam_axis(build(nodes, {plain(1, 2, 3), plain(2, 1, 2)}, {})),
              (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ac::beam_axis(build(nodes, {plain(1, 3, 2), plain(2, 2, 1)}, {})),
              (std::vector<int>{3, 2, 1}));
    // Unused joints are left out; coincident joints keep model order.
    EXPECT_EQ(ac::beam_axis(build({Node(7, 5, 0), Node(1, 0, 0), Node(9, 3, 3), Node(2, 5, 0)},
                                  {plain(1, 1, 7), plain(2, 1, 2)}, {})),
              (std::vector<int>{1, 7, 2}));
    // An inclined beam drawn from right to left, and a vertical one, are
    // ordered along their own axis, not by x.
    EXPECT_EQ(ac::beam_axis(build({Node(1, 0, 0), Node(2, 3, -4), Node(3, -3, 4)},
                                  {plain(1, 2, 1), plain(2, 1, 3)}, {})),
              (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(ac::beam_axis(build({Node(1, 0, 0), Node(2, 0, 5), Node(3, 0, 2)},
                                  {plain(1, 1, 2), plain(2, 1, 3)}, {})),
              (std::vector<int>{1, 3, 2}));
    EXPECT_TRUE(ac::beam_axis(build({}, {}, {})).empty());
}

TEST(VerticalSupports, ByKindAndAngle) {
    const auto m = build({Node(1, 0, 0), Node(2, 2, 0), Node(3, 4, 0), Node(4, 6, 0)},
                         {plain(1, 1, 4)},
                         {Support(1, "roller", 90), Support(2, "roller", 30),
                          Support(3, "roller", 0), Support(4, "roller", 180),
                          Support(4, "pin", 0), Support(3, "fixed", 180), Support(2, "link", -90),
                          Support(1, "cable", 360), Support(2, "pin")});
    EXPECT_EQ(ac::vertical_supports(m), (std::vector<int>{1, 2, 4, 3, 2, 2}));
    EXPECT_TRUE(ac::vertical_supports(build({Node(1, 0, 0)}, {}, {})).empty());
}

// ---------------------------------------------------------------------------
// Damaged models never make the checks fail

TEST(DamagedModels, ChecksCompleteAndReportTheDamage) {
    const std::vector<Node> nodes{Node(1, 0, 0), Node(2, 6, 0), Node(3, 6, 4)};
    const std::vector<Support> supports{Support(1, "fixed"), Support(2, "roller")};
    struct Case {
        const char* name;
        StructuralModel model;
    };
    const std::vector<Case> cases{
        {"first member starts at a missing joint",
         build(nodes, {plain(1, 9, 2), plain(2, 2, 3)}, supports)},
        {"first member ends at a missing joint",
         build(nodes, {plain(1, 1, 9), plain(2, 2, 3)}, supports)},
        {"every member end missing", build(nodes, {plain(1, 8, 9)}, supports)},
        {"NaN coordinate in use",
         build({Node(1, 0, 0), Node(2, NaN, 0), Node(3, 6, 4)}, {plain(1, 1, 2), plain(2, 2, 3)},
               supports)},
        {"infinite coordinate in use",
         build({Node(1, 0, 0), Node(2, 6, Inf), Node(3, 6, 4)}, {plain(1, 1, 2), plain(2, 2, 3)},
               supports)},
        {"support at a missing joint",
         build(nodes, {plain(1, 1, 2), plain(2, 2, 3)}, {Support(1, "fixed"), Support(8, "pin")})},
        {"support with a NaN angle",
         build(nodes, {plain(1, 1, 2), plain(2, 2, 3)},
               {Support(1, "fixed"), Support(2, "roller", NaN)})},
        {"member load on a missing member",
         build(nodes, {plain(1, 1, 2), plain(2, 2, 3)}, supports, {},
               {MemberLoad(1, 5, "point", 1.0)})},
        {"NaN member load",
         build(nodes, {plain(1, 1, 2), plain(2, 2, 3)}, supports, {},
               {MemberLoad(1, 1, "linear", NaN, 2.0, 0, -1, 0, 1, 1)})},
        {"NaN joint load",
         build(nodes, {plain(1, 1, 2), plain(2, 2, 3)}, supports,
               {NodalLoad(1, 3, NaN, NaN, NaN)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NO_THROW({
            const auto labels = make_labels(c.model);
            const auto basic = ac::basic_issues(c.model, labels);
            EXPECT_FALSE(basic.issues.empty());
            const auto type = ac::detect_type(c.model);
            EXPECT_TRUE(type.type == "beam" || type.type == "frame" || type.type == "truss");
            for (const char* stype : {"beam", "frame", "truss"}) {
                for (int h : {0, 1}) {
                    const auto ch = ac::characteristics(c.model, stype, h, labels);
                    EXPECT_FALSE(ch.config.empty());
                    EXPECT_GE(ch.spans, 1);
                }
            }
            (void)ac::beam_axis(c.model);
            (void)ac::vertical_supports(c.model);
            (void)ac::_collinear(c.model);
            (void)ac::_triangulated(c.model);
            (void)ac::_symmetric(c.model);
        });
    }
}

}  // namespace
