#include "engine/engine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/analysis_checks.hpp"
#include "engine/method_catalog.hpp"
#include "solution/labels.hpp"
#include "support/structures.hpp"

namespace {

namespace ms = model::structure;
using engine::types::Classification;
using engine::types::MethodState;
using ms::CableSpec;
using ms::Member;
using ms::MemberLoad;
using ms::NodalLoad;
using ms::Node;
using ms::StructuralModel;
using ms::Support;
using test_support::propped_cantilever;
using test_support::steel;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// A member without section data.
Member bare(int id, int i, int j, std::string role = "auto") {
    return Member(id, i, j, std::move(role));
}

MemberLoad udl(int id, int member, double L, double w = 10.0) {
    return test_support::udl(id, member, L, w);
}

Classification run(const StructuralModel& m) {
    const auto c = engine::classify(m);
    EXPECT_NE(c, nullptr);
    return *c;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

bool any_contains(const std::vector<std::string>& v, const std::string& part) {
    return std::any_of(v.begin(), v.end(),
                       [&](const std::string& s) { return s.find(part) != std::string::npos; });
}

// ---------------------------------------------------------------------------
// Textbook structures with known answers

StructuralModel simply_supported() {
    return StructuralModel({Node(1, 0, 0), Node(2, 6, 0)}, {steel(1, 1, 2)},
                           {Support(1, "pin"), Support(2, "roller")}, {}, {udl(1, 1, 6)});
}

StructuralModel fixed_fixed() {
    return StructuralModel({Node(1, 0, 0), Node(2, 6, 0)}, {steel(1, 1, 2)},
                           {Support(1, "fixed"), Support(2, "fixed")}, {}, {udl(1, 1, 6)});
}

StructuralModel two_span() {
    return StructuralModel({Node(1, 0, 0), Node(2, 5, 0), Node(3, 10, 0)},
                           {steel(1, 1, 2), steel(2, 2, 3)},
                           {Support(1, "pin"), Support(2, "roller"), Support(3, "roller")}, {},
                           {udl(1, 1, 5), udl(2, 2, 5)});
}

StructuralModel three_hinged_frame() {
    return StructuralModel(
        {Node(1, 0, 0), Node(2, 0, 4), Node(3, 3, 5), Node(4, 6, 4), Node(5, 6, 0)},
        {steel(1, 1, 2), steel(2, 2, 3, false, true), steel(3, 3, 4, true, false),
         steel(4, 5, 4)},
        {Support(1, "pin"), Support(5, "pin")}, {NodalLoad(1, 3, 0.0, -20.0)});
}

StructuralModel portal(std::vector<NodalLoad> loads) {
    return StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0)},
                           {steel(1, 1, 2), steel(2, 2, 3), steel(3, 4, 3)},
                           {Support(1, "fixed"), Support(4, "fixed")}, std::move(loads));
}

// Pratt truss of 4 panels of 3 m and height 3 m on a pin and a roller.
StructuralModel pratt(std::vector<MemberLoad> member_loads = {}, std::string role = "auto",
                      bool with_sections = true) {
    std::vector<Node> nodes;
    for (int k = 0; k <= 4; ++k) nodes.emplace_back(k + 1, 3.0 * k, 0.0);
    for (int k = 1; k <= 3; ++k) nodes.emplace_back(k + 5, 3.0 * k, 3.0);
    const std::vector<std::pair<int, int>> ends{{1, 2},  {2, 3}, {3, 4}, {4, 5}, {6, 7},
                                                {7, 8},  {1, 6}, {8, 5}, {2, 6}, {3, 7},
                                                {4, 8},  {6, 3}, {8, 3}};
    std::vector<Member> members;
    for (std::size_t k = 0; k < ends.size(); ++k) {
        const int id = static_cast<int>(k) + 1;
        members.push_back(with_sections ? steel(id, ends[k].first, ends[k].second, false, false,
                                                role)
                                        : bare(id, ends[k].first, ends[k].second, role));
    }
    return StructuralModel(nodes, members, {Support(1, "pin"), Support(5, "roller")},
                           {NodalLoad(1, 2, 0, -10), NodalLoad(2, 3, 0, -10),
                            NodalLoad(3, 4, 0, -10)},
                           std::move(member_loads));
}

TEST(Classify, TextbookStructures) {
    struct Case {
        const char* name;
        StructuralModel model;
        std::string type;
        std::string configuration;
        int degree;
        std::string stability;
        std::string recommended;
    };
    const std::vector<Case> cases{
        {"simply supported beam", simply_supported(), "beam", "Simply Supported Beam", 0,
         "Stable", "classical_equilibrium"},
        {"propped cantilever", propped_cantilever(), "beam", "Propped Cantilever", 1, "Stable",
         "force_method"},
        {"two-span continuous beam", two_span(), "beam", "Continuous Beam (2 spans)", 1,
         "Stable", "three_moment"},
        {"fixed-fixed beam", fixed_fixed(), "beam", "Fixed-Fixed Beam", 3, "Stable",
         "force_method"},
        {"three-hinged frame", three_hinged_frame(), "frame", "Three-Hinged Frame", 0, "Stable",
         "classical_equilibrium"},
        {"fixed-base portal under a lateral load", portal({NodalLoad(1, 2, 10.0, 0.0)}), "frame",
         "Unbraced Rigid Frame (sidesway possible)", 3, "Stable", "slope_deflection"},
        {"Pratt truss", pratt(), "truss", "Plane Truss", 0, "Stable", "method_of_joints"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const Classification c = run(tc.model);
        EXPECT_EQ(c.structure_type(), tc.type);
        EXPECT_EQ(c.configuration(), tc.configuration);
        EXPECT_EQ(c.degree(), tc.degree);
        EXPECT_EQ(c.stability(), tc.stability);
        EXPECT_TRUE(c.stability_reasons().empty());
        EXPECT_TRUE(c.issues().empty());
        EXPECT_TRUE(c.warnings().empty()) << (c.warnings().empty() ? "" : c.warnings()[0]);
        EXPECT_TRUE(c.can_analyze());
        EXPECT_FALSE(c.assumes_constant_EI());
        ASSERT_TRUE(c.recommended().has_value());
        EXPECT_EQ(c.recommended()->code(), tc.recommended);
        EXPECT_EQ(c.recommended()->state(), MethodState::RECOMMENDED);
        ASSERT_TRUE(c.recommended("deflection").has_value());
        EXPECT_EQ(c.recommended("deflection")->code(), "from_displacement_method");
        EXPECT_EQ(c.methods(), engine::method_catalog::build(tc.type, tc.degree,
                                                             c.characteristics(), c.spans(), 0,
                                                             true)
                                   .methods);
    }
}

TEST(Classify, DeterminateBeamTitlesAndDeflectionOffers) {
    const Classification c = run(simply_supported());
    EXPECT_EQ(c.find("classical_equilibrium")->title(), "Classical Determinate Beam Analysis");
    EXPECT_EQ(c.find("double_integration")->state(), MethodState::RECOMMENDED);
    EXPECT_EQ(c.spans(), 1);
    EXPECT_EQ(c.determinacy().formula(),
              "r + 3m \u2212 3j \u2212 h = 3 + 3(1) \u2212 3(2) \u2212 0 = 0");
    EXPECT_EQ(run(three_hinged_frame()).find("classical_equilibrium")->title(),
              "Classical Determinate Frame Analysis");
}

// The stiffness method of a beam or frame needs E, A and I of every member:
// a member with E and I but no A makes it wait, saying what is missing,
// while the methods that need only E and I stay open.  A truss member needs
// E and A only.
TEST(Classify, AMemberWithoutAreaHoldsBackOnlyTheStiffnessMethod) {
    const Member no_area(1, 1, 2, "auto", false, false, test_support::kE, std::nullopt, test_support::kI);
    const struct {
        const char* name;
        StructuralModel model;
    } cases[] = {
        {"propped cantilever", StructuralModel({Node(1, 0, 0), Node(2, 6, 0)}, {no_area},
                                               {Support(1, "fixed"), Support(2, "roller")}, {}, {udl(1, 1, 6.0)})},
        {"simple beam", StructuralModel({Node(1, 0, 0), Node(2, 6, 0)}, {no_area},
                                        {Support(1, "pin"), Support(2, "roller")}, {}, {udl(1, 1, 6.0)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Classification got = run(c.model);
        const auto stiffness = got.find("direct_stiffness");
        ASSERT_TRUE(stiffness.has_value());
        EXPECT_EQ(stiffness->state(), MethodState::NEEDS_DATA);
        EXPECT_FALSE(stiffness->selectable());
        EXPECT_EQ(stiffness->needs(), std::vector<std::string>{"E, A and I for Member AB"});
        for (const auto& o : got.methods()) {
            if (o.code() != "direct_stiffness") { EXPECT_TRUE(o.needs().empty()) << o.code(); }
        }
        EXPECT_TRUE(got.recommended().has_value());
    }
}

TEST(Classify, PortalUnderLateralLoadOnlyOffersTheApproximateMethods) {
    const Classification c = run(portal({NodalLoad(1, 2, 10.0, 0.0)}));
    for (const char* tag : {"sway_possible", "orthogonal", "lateral_load", "lateral_only"})
        EXPECT_TRUE(c.characteristics().contains(tag)) << tag;
    EXPECT_TRUE(c.characteristics().contains("regular_building_frame"));
    ASSERT_TRUE(c.recommended("approximate").has_value());
    EXPECT_EQ(c.recommended("approximate")->code(), "portal_method");
    EXPECT_EQ(c.recommended("approximate")->state(), MethodState::RECOMMENDED);
    EXPECT_EQ(c.options("approximate").size(), 2u);
    // A vertical load takes the lateral-only tag and the approximate offers away.
    const Classification g = run(portal({NodalLoad(1, 2, 10.0, -5.0)}));
    EXPECT_FALSE(g.characteristics().contains("lateral_only"));
    EXPECT_TRUE(g.options("approximate").empty());
}

TEST(Classify, UnstableStructuresGiveReasonsAndNoRecommendation) {
    // Square of four pin-ended bars without a diagonal: a mechanism.
    const StructuralModel square(
        {Node(1, 0, 0), Node(2, 4, 0), Node(3, 4, 4), Node(4, 0, 4)},
        {steel(1, 1, 2, false, false, "truss"), steel(2, 2, 3, false, false, "truss"),
         steel(3, 3, 4, false, false, "truss"), steel(4, 4, 1, false, false, "truss")},
        {Support(1, "pin"), Support(2, "roller")}, {NodalLoad(1, 4, 5.0, 0.0)});
    const Classification sq = run(square);
    EXPECT_EQ(sq.structure_type(), "truss");
    EXPECT_EQ(sq.degree(), -1);
    EXPECT_EQ(sq.stability(), "Unstable");
    ASSERT_FALSE(sq.stability_reasons().empty());
    EXPECT_TRUE(any_contains(sq.stability_reasons(), "mechanism"));
    EXPECT_FALSE(sq.can_analyze());
    EXPECT_TRUE(sq.options("primary").empty());
    EXPECT_FALSE(sq.recommended().has_value());
    for (const auto& m : sq.methods()) EXPECT_EQ(m.state(), MethodState::AVAILABLE);

    // A beam on two vertical rollers slides sideways.
    const StructuralModel rollers({Node(1, 0, 0), Node(2, 6, 0)}, {steel(1, 1, 2)},
                                  {Support(1, "roller"), Support(2, "roller")}, {},
                                  {udl(1, 1, 6)});
    const Classification r = run(rollers);
    EXPECT_EQ(r.structure_type(), "beam");
    EXPECT_EQ(r.degree(), -1);
    EXPECT_EQ(r.stability(), "Unstable");
    EXPECT_EQ(r.stability_reasons(),
              (std::vector<std::string>{
                  "The supports do not prevent the structure from sliding in the horizontal "
                  "direction."}));
    EXPECT_FALSE(r.can_analyze());
    for (const auto& m : r.methods()) EXPECT_NE(m.state(), MethodState::RECOMMENDED);
    // Nothing recommended, but the first available offer by rank is still offered.
    ASSERT_TRUE(r.recommended().has_value());
    EXPECT_EQ(r.recommended()->state(), MethodState::AVAILABLE);
}

TEST(Classify, UnstableWithEnoughRestraintsIsAPotentialMechanism) {
    // Triangle truss on a pin and a roller whose reaction runs through the
    // pin: three reactions (degree 0) that cannot stop a rotation about it.
    const StructuralModel tri(
        {Node(1, 0, 0), Node(2, 4, 0), Node(3, 2, 3)},
        {steel(1, 1, 2, false, false, "truss"), steel(2, 2, 3, false, false, "truss"),
         steel(3, 3, 1, false, false, "truss")},
        {Support(1, "pin"), Support(2, "roller", 0.0)}, {NodalLoad(1, 3, 0.0, -10.0)});
    const Classification c = run(tri);
    EXPECT_EQ(c.degree(), 0);
    EXPECT_EQ(c.stability(), "Potential mechanism");
    EXPECT_FALSE(c.stability_reasons().empty());
    EXPECT_FALSE(c.can_analyze());
    // Built as for an unstable structure: nothing recommended.
    for (const auto& m : c.methods()) EXPECT_NE(m.state(), MethodState::RECOMMENDED);
    EXPECT_TRUE(c.find("method_of_joints").has_value());
}

TEST(Classify, BlockingIssuesStillTypeCountAndCatalogue) {
    // A sound simply supported beam with a load beyond its end.
    const StructuralModel m({Node(1, 0, 0), Node(2, 6, 0)}, {steel(1, 1, 2)},
                            {Support(1, "pin"), Support(2, "roller")}, {},
                            {MemberLoad(1, 1, "point", 7.0, std::nullopt, 0.0, -1.0, 5.0)});
    const Classification c = run(m);
    ASSERT_EQ(c.issues().size(), 1u);
    EXPECT_NE(c.issues()[0].find("extends beyond the member (L = 6.00 m)."), std::string::npos);
    EXPECT_EQ(c.structure_type(), "beam");
    EXPECT_EQ(c.configuration(), "Simply Supported Beam");
    EXPECT_EQ(c.degree(), 0);
    EXPECT_EQ(c.stability(), "Unstable");  // degree 0, yet not a potential mechanism
    EXPECT_TRUE(c.stability_reasons().empty());
    EXPECT_FALSE(c.can_analyze());
    ASSERT_FALSE(c.methods().empty());
    for (const auto& o : c.methods()) EXPECT_NE(o.state(), MethodState::RECOMMENDED);

    // Without supports: the support issue, a negative degree, still "Unstable".
    const StructuralModel free({Node(1, 0, 0), Node(2, 6, 0)}, {steel(1, 1, 2)}, {}, {},
                               {udl(1, 1, 6)});
    const Classification f = run(free);
    EXPECT_TRUE(contains(f.issues(), "Add supports so the structure cannot move freely."));
    EXPECT_EQ(f.degree(), -3);
    EXPECT_EQ(f.stability(), "Unstable");
    EXPECT_TRUE(f.stability_reasons().empty());
    EXPECT_FALSE(f.methods().empty());
}

TEST(Classify, EmptyModel) {
    StructuralModel::Fields f;
    f.nodes = {Node(1, 0, 0)};
    f.supports = {Support(1, "pin")};
    f.input_issues = {"Issue from the drawing."};
    f.input_warnings = {"Remark from the drawing."};
    const Classification c = run(StructuralModel(f));
    EXPECT_EQ(c.structure_type(), "unknown");
    EXPECT_EQ(c.configuration(), "Empty model");
    EXPECT_EQ(c.stability(), "Unstable");
    EXPECT_TRUE(c.stability_reasons().empty());
    EXPECT_EQ(c.determinacy(), engine::types::Determinacy(0, 0, 0, 0, 0, 0, 0, ""));
    EXPECT_TRUE(c.characteristics().empty());
    EXPECT_EQ(c.spans(), 0);
    EXPECT_TRUE(c.methods().empty());
    EXPECT_EQ(c.issues(),
              (std::vector<std::string>{"Draw at least one member.", "Issue from the drawing."}));
    EXPECT_EQ(c.warnings(), (std::vector<std::string>{"Remark from the drawing."}));
    EXPECT_FALSE(c.can_analyze());
    EXPECT_FALSE(c.assumes_constant_EI());

    const Classification none = run(StructuralModel({}, {}, {}));
    EXPECT_EQ(none.structure_type(), "unknown");
    EXPECT_EQ(none.issues(), (std::vector<std::string>{"Draw at least one member."}));
}

TEST(Classify, AllMissingTagFollowsTheSectionDataOfTheType) {
    // Truss: E and A.
    const Classification bare_truss = run(pratt({}, "auto", false));
    EXPECT_EQ(bare_truss.structure_type(), "truss");
    EXPECT_TRUE(bare_truss.characteristics().contains("all_missing"));
    EXPECT_FALSE(bare_truss.assumes_constant_EI());  // determinate: no assumption needed
    EXPECT_EQ(bare_truss.find("direct_stiffness")->state(), MethodState::NEEDS_DATA);

    StructuralModel::Fields one = pratt({}, "auto", false).fields();
    one.members[4] = Member(5, 6, 7, "auto", false, false, 200e6, 0.01, std::nullopt);
    EXPECT_FALSE(run(StructuralModel(one)).characteristics().contains("all_missing"));

    // Beam: E and I; E and A alone are not enough.
    const StructuralModel ea_only({Node(1, 0, 0), Node(2, 6, 0)},
                                  {Member(1, 1, 2, "auto", false, false, 200e6, 0.01)},
                                  {Support(1, "fixed"), Support(2, "roller")}, {},
                                  {udl(1, 1, 6)});
    const Classification b = run(ea_only);
    EXPECT_TRUE(b.characteristics().contains("all_missing"));
    EXPECT_TRUE(b.assumes_constant_EI());
    ASSERT_FALSE(b.warnings().empty());
    EXPECT_EQ(b.warnings().back(),
              "EI is taken as constant for all members; the reactions and moments do not depend "
              "on its value. Deflections require E and I.");
    EXPECT_EQ(b.recommended()->code(), "force_method");
    EXPECT_TRUE(b.can_analyze());

    // Sections without a material: E alone is missing, and the members
    // keep their ratio of I.
    const StructuralModel sections({Node(1, 0, 0), Node(2, 6, 0)},
                                   {Member(1, 1, 2, "auto", false, false, std::nullopt, 0.01, 1e-4)},
                                   {Support(1, "fixed"), Support(2, "roller")}, {}, {udl(1, 1, 6)});
    const Classification c = run(sections);
    EXPECT_TRUE(c.assumes_constant_EI());
    ASSERT_FALSE(c.warnings().empty());
    EXPECT_EQ(c.warnings().back(),
              "E is not assigned, so it is taken as common to all members, each keeping its own I; the "
              "reactions and moments do not depend on its value. Deflections require E.");
}

TEST(Classify, IndeterminateTrussWithoutSectionsGetsTheAENoteLast) {
    // Pratt truss with one extra diagonal: degree 1, no member with E and A.
    StructuralModel::Fields f = pratt({}, "auto", false).fields();
    f.members.push_back(bare(14, 2, 7));
    const Classification c = run(StructuralModel(f));
    EXPECT_EQ(c.structure_type(), "truss");
    EXPECT_EQ(c.degree(), 1);
    EXPECT_TRUE(c.assumes_constant_EI());
    ASSERT_FALSE(c.warnings().empty());
    EXPECT_EQ(c.warnings().back(),
              "AE is taken as constant for all members; member forces do not depend on its "
              "value. Deflections require E and A.");
    EXPECT_EQ(c.recommended()->code(), "force_method");
}

TEST(Classify, WarningsComeInStageOrder) {
    // Declared truss with a fixed support: typed as a frame with a note; no
    // loads; no member has E and I, so EI is taken as constant (degree 4).
    StructuralModel::Fields f;
    f.nodes = {Node(1, 0, 0), Node(2, 4, 0), Node(3, 2, 3)};
    f.members = {bare(1, 1, 2), bare(2, 2, 3), bare(3, 3, 1)};
    f.supports = {Support(1, "fixed"), Support(2, "roller")};
    f.declared_type = "truss";
    f.input_warnings = {"First remark.", "Second remark."};
    const Classification c = run(StructuralModel(f));
    EXPECT_EQ(c.structure_type(), "frame");
    EXPECT_EQ(c.degree(), 4);
    ASSERT_EQ(c.warnings().size(), 5u);
    EXPECT_EQ(c.warnings()[0], "First remark.");
    EXPECT_EQ(c.warnings()[1], "Second remark.");
    EXPECT_EQ(c.warnings()[2], "No loads are applied; all results will be zero.");
    EXPECT_EQ(c.warnings()[3], engine::analysis_checks::TRUSS_AS_FRAME_NOTE);
    EXPECT_EQ(c.warnings()[4],
              "EI is taken as constant for all members; the reactions and moments do not depend "
              "on its value. Deflections require E and I.");
    EXPECT_TRUE(c.issues().empty());
}

TEST(Classify, NotesOnLoadsBetweenTrussJoints) {
    const std::vector<MemberLoad> chord_load{
        MemberLoad(1, 2, "point", 1.5, std::nullopt, 0.0, -1.0, 12.0)};
    const StructuralModel loaded = pratt(chord_load, "truss");
    const Classification c = run(loaded);
    EXPECT_EQ(c.structure_type(), "truss");
    EXPECT_TRUE(c.issues().empty());
    const std::string name = solution::labels::make_labels(loaded).m(2);
    ASSERT_EQ(c.warnings().size(), 2u);
    EXPECT_EQ(c.warnings()[0].rfind("Member " + name + " carries load between the joints", 0),
              0u)
        << c.warnings()[0];
    EXPECT_EQ(c.warnings()[1],
              "All other members are axial-only truss members (no shear or bending). Joints "
              "remain pinned; no joint is made rigid.");
    EXPECT_TRUE(c.can_analyze());

    // The notes follow the warnings of the basic checks.
    StructuralModel::Fields w = loaded.fields();
    w.input_warnings = {"Remark."};
    const Classification with_remark = run(StructuralModel(w));
    ASSERT_EQ(with_remark.warnings().size(), 3u);
    EXPECT_EQ(with_remark.warnings()[0], "Remark.");
    EXPECT_EQ(with_remark.warnings()[1], c.warnings()[0]);

    // The same truss with a blocking issue has none of the notes.
    StructuralModel::Fields f = loaded.fields();
    f.input_issues = {"Blocked."};
    const Classification blocked = run(StructuralModel(f));
    EXPECT_EQ(blocked.issues(), (std::vector<std::string>{"Blocked."}));
    EXPECT_TRUE(blocked.warnings().empty());
    EXPECT_FALSE(blocked.can_analyze());
}

TEST(Classify, LoadNotesLeftOutWhenTheLoadsCannotBeCondensed) {
    // A distributed load without an end position: nothing blocks the
    // classification, but the loads cannot be moved to the joints.
    const StructuralModel m =
        pratt({MemberLoad(1, 2, "linear", 1.0, std::nullopt, 0.0, -1.0, 0.0, 5.0, 5.0)},
              "truss");
    engine::types::ClassificationPtr c;
    ASSERT_NO_THROW(c = engine::classify(m));
    EXPECT_EQ(c->structure_type(), "truss");
    EXPECT_TRUE(c->issues().empty());
    EXPECT_TRUE(c->warnings().empty());
    EXPECT_EQ(c->stability(), "Stable");
}

TEST(Classify, SwayCountFailureIsNoMode) {
    // A frame whose sway analysis fails (a zero-length member) is still classified.
    const StructuralModel m({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0),
                             Node(5, 6, 4)},
                            {steel(1, 1, 2), steel(2, 2, 3), steel(3, 4, 3), steel(4, 3, 5)},
                            {Support(1, "fixed"), Support(4, "fixed")},
                            {NodalLoad(1, 2, 10.0, 0.0)});
    Classification c = run(m);
    EXPECT_TRUE(contains(c.issues(), "Member " + solution::labels::make_labels(m).m(4) +
                                         " has zero length."));
    EXPECT_EQ(c.structure_type(), "frame");
    EXPECT_FALSE(c.can_analyze());
}

TEST(Classify, ResultIsAFreshImmutableValue) {
    const StructuralModel m = two_span();
    const auto a = engine::classify(m);
    const auto b = engine::classify(m);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_EQ(m, two_span());
}

// ---------------------------------------------------------------------------
// Damaged models: classify completes, keeps the input-check messages and
// refuses the analysis.

TEST(Classify, DamagedModelsNeverThrow) {
    struct Case {
        const char* name;
        StructuralModel model;
        std::string expected_issue_part;
    };
    const auto beam_nodes = std::vector<Node>{Node(1, 0, 0), Node(2, 6, 0), Node(3, 12, 0)};
    const auto beam_members = std::vector<Member>{steel(1, 1, 2), steel(2, 2, 3)};
    const auto beam_supports =
        std::vector<Support>{Support(1, "pin"), Support(2, "roller"), Support(3, "roller")};
    const std::vector<Case> cases{
        {"member end at a missing joint",
         StructuralModel(beam_nodes, {steel(1, 1, 2), steel(2, 2, 9)}, beam_supports, {},
                         {udl(1, 1, 6)}),
         "refers to a joint that does not exist."},
        {"first member starts at a missing joint",
         StructuralModel(beam_nodes, {steel(1, 9, 2), steel(2, 2, 3)}, beam_supports, {},
                         {udl(1, 2, 6)}),
         "refers to a joint that does not exist."},
        {"every member dangling",
         StructuralModel(beam_nodes, {steel(1, 8, 9), steel(2, 7, 6)}, beam_supports, {},
                         {udl(1, 1, 6)}),
         "refers to a joint that does not exist."},
        {"members but no joints at all",
         StructuralModel({}, beam_members, {}, {}, {}),
         "refers to a joint that does not exist."},
        {"joint coordinate NaN",
         StructuralModel({Node(1, 0, 0), Node(2, NaN, 0), Node(3, 12, 0)}, beam_members,
                         beam_supports, {}, {udl(1, 1, 6)}),
         "has an invalid coordinate (not a finite number)."},
        {"joint coordinate infinite in a frame",
         StructuralModel({Node(1, 0, 0), Node(2, 0, Inf), Node(3, 6, 4), Node(4, 6, 0)},
                         {steel(1, 1, 2), steel(2, 2, 3), steel(3, 4, 3)},
                         {Support(1, "fixed"), Support(4, "fixed")}, {NodalLoad(1, 2, 5, 0)}),
         "has an invalid coordinate (not a finite number)."},
        {"joint coordinate NaN in a declared truss",
         [] {
             StructuralModel::Fields f = pratt().fields();
             f.nodes[6] = Node(7, 6.0, NaN);
             f.declared_type = "truss";
             return StructuralModel(f);
         }(),
         "has an invalid coordinate (not a finite number)."},
        {"support at a missing joint",
         StructuralModel(beam_nodes, beam_members,
                         {Support(1, "pin"), Support(7, "roller"), Support(3, "roller")}, {},
                         {udl(1, 1, 6)}),
         "A support refers to joint J7, which does not exist."},
        {"support angle infinite",
         StructuralModel(beam_nodes, beam_members,
                         {Support(1, "pin"), Support(2, "roller", Inf), Support(3, "roller")},
                         {}, {udl(1, 1, 6)}),
         "has an invalid angle."},
        {"support angle NaN in a frame",
         StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0)},
                         {steel(1, 1, 2), steel(2, 2, 3), steel(3, 4, 3)},
                         {Support(1, "fixed"), Support(4, "roller", NaN)},
                         {NodalLoad(1, 2, 5, 0)}),
         "has an invalid angle."},
        {"nodal load not finite",
         StructuralModel(beam_nodes, beam_members, beam_supports,
                         {NodalLoad(1, 2, 0.0, -Inf, 0.0, "P1")}),
         "Load P1 has an invalid magnitude (not a finite number)."},
        {"nodal load at a missing joint",
         StructuralModel(beam_nodes, beam_members, beam_supports,
                         {NodalLoad(3, 9, 0.0, -10.0)}),
         "Load 3 is applied at joint J9, which does not exist."},
        {"member load on a missing member",
         StructuralModel(beam_nodes, beam_members, beam_supports, {}, {udl(1, 12, 6)}),
         "Load 1 is applied to member M12, which does not exist."},
        {"member load value not finite",
         StructuralModel(beam_nodes, beam_members, beam_supports, {},
                         {MemberLoad(1, 1, "point", NaN, std::nullopt, 0.0, -1.0, 5.0)}),
         "Load 1 has an invalid value (not a finite number)."},
        {"member section value not finite",
         StructuralModel(beam_nodes,
                         {Member(1, 1, 2, "auto", false, false, NaN, 0.01, 1e-4), steel(2, 2, 3)},
                         beam_supports, {}, {udl(1, 1, 6)}),
         "has an invalid section or material value (not a finite number)."},
        {"member load on a missing member of a truss-role model",
         pratt({udl(1, 99, 3)}, "truss"),
         "Load 1 is applied to member M99, which does not exist."},
        {"everything broken at once",
         StructuralModel({Node(1, NaN, Inf), Node(2, 6, 0)},
                         {steel(1, 1, 2, true, true), steel(2, 2, 5), steel(3, 5, 6)},
                         {Support(4, "fixed"), Support(2, "roller", NaN)},
                         {NodalLoad(1, 8, NaN, 0, Inf)},
                         {udl(1, 3, 6), MemberLoad(2, 77, "moment", Inf)}),
         "refers to a joint that does not exist."},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        engine::types::ClassificationPtr c;
        ASSERT_NO_THROW(c = engine::classify(tc.model));
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(any_contains(c->issues(), tc.expected_issue_part));
        EXPECT_FALSE(c->can_analyze());
        EXPECT_EQ(c->stability(), "Unstable");
        EXPECT_TRUE(c->stability_reasons().empty());
        EXPECT_NE(c->structure_type(), "unknown");
        EXPECT_FALSE(c->methods().empty());
    }
}

// ---------------------------------------------------------------------------
// Cables

StructuralModel::Fields cable_fields(const std::string& kind = "parabolic") {
    StructuralModel::Fields f;
    for (int k = 0; k < 5; ++k) f.nodes.emplace_back(k + 1, 5.0 * k, k == 0 || k == 4 ? 0.0 : -1.0);
    for (int k = 1; k < 5; ++k) f.members.push_back(bare(k, k, k + 1));
    f.supports = {Support(1, "pin"), Support(5, "pin")};
    f.nodal_loads = {NodalLoad(1, 2, 0, -10), NodalLoad(2, 3, 0, -10), NodalLoad(3, 4, 0, -10)};
    f.cable = CableSpec(kind, {1, 2, 3, 4, 5}, 2.0, 10.0, 0.0);
    return f;
}

TEST(ClassifyCable, SoundCables) {
    for (const auto& [kind, config] : std::vector<std::pair<std::string, std::string>>{
             {"parabolic", "Parabolic cable"}, {"catenary", "Catenary cable"}}) {
        SCOPED_TRACE(kind);
        const Classification c = run(StructuralModel(cable_fields(kind)));
        EXPECT_EQ(c.structure_type(), "cable");
        EXPECT_EQ(c.configuration(), config);
        EXPECT_EQ(c.stability(), "Stable");
        EXPECT_TRUE(c.stability_reasons().empty());
        EXPECT_EQ(c.determinacy(),
                  engine::types::Determinacy(4, 4, 5, 0, 0, 0, 0,
                                             "4 reactions = 3 equilibrium equations + 1 known "
                                             "sag"));
        EXPECT_TRUE(c.characteristics().empty());
        EXPECT_EQ(c.spans(), 4);
        ASSERT_EQ(c.methods().size(), 1u);
        const auto& m = c.methods()[0];
        EXPECT_EQ(m, engine::types::MethodOption(
                         "cable_analysis", "Cable Analysis (General Cable Theorem and Catenary)",
                         "primary", MethodState::RECOMMENDED,
                         "Applicable because the structure is a flexible cable. It carries only "
                         "tension, and its known sag supplies the fourth equation.",
                         {}, 1));
        EXPECT_TRUE(c.issues().empty());
        EXPECT_TRUE(c.warnings().empty());
        EXPECT_TRUE(c.can_analyze());
        EXPECT_FALSE(c.assumes_constant_EI());
    }
}

TEST(ClassifyCable, IssuesInOrderAndOnlyTheFirstFailingCheck) {
    const std::string not_finite =
        "A cable dimension or load is not a finite number. Enter real numbers only.";
    const std::string vertical_only =
        "Cable analysis takes vertical loads only. Remove the horizontal or inclined load.";
    struct Case {
        const char* name;
        std::function<void(StructuralModel::Fields&)> edit;
        std::vector<std::string> issues;
    };
    const std::vector<Case> cases{
        {"input issues first; number check still runs; geometry and loads not",
         [](StructuralModel::Fields& f) {
             f.input_issues = {"One.", "Two."};
             f.cable = CableSpec("parabolic", {1, 2, 3, 4, 5}, NaN, 10.0);
             f.nodal_loads.emplace_back(9, 3, 5.0, 0.0);  // horizontal: not examined
         },
         {"One.", "Two.", not_finite}},
        {"input issues alone",
         [](StructuralModel::Fields& f) {
             f.input_issues = {"One."};
             f.supports = {Support(1, "fixed")};
         },
         {"One."}},
        {"infinite sag",
         [](StructuralModel::Fields& f) {
             f.cable = CableSpec("parabolic", {1, 2, 3, 4, 5}, Inf, 10.0);
         },
         {not_finite}},
        {"NaN member-load position",
         [](StructuralModel::Fields& f) {
             f.member_loads = {MemberLoad(1, 1, "point", NaN, std::nullopt, 0.0, -1.0, 3.0)};
         },
         {not_finite}},
        {"point load without end position passes the number check",
         [](StructuralModel::Fields& f) {
             f.member_loads = {MemberLoad(1, 2, "point", 2.0, std::nullopt, 0.0, -1.0, 3.0)};
         },
         {}},
        {"horizontal joint load",
         [](StructuralModel::Fields& f) { f.nodal_loads.emplace_back(9, 3, 5.0, -1.0); },
         {vertical_only}},
        {"moment member load",
         [](StructuralModel::Fields& f) {
             f.member_loads = {MemberLoad(1, 2, "moment", 2.0, std::nullopt, 0.0, 0.0, 3.0)};
         },
         {"A cable cannot resist a moment. Remove the moment load."}},
        {"geometry problem hides the moment load",
         [](StructuralModel::Fields& f) {
             f.supports = {Support(1, "pin"), Support(3, "roller"), Support(5, "pin")};
             f.nodal_loads.emplace_back(9, 3, 0.0, 0.0, 4.0);
         },
         {"A cable needs a hinge at both ends and no other support."}},
        {"sag outside the span",
         [](StructuralModel::Fields& f) {
             f.cable = CableSpec("parabolic", {1, 2, 3, 4, 5}, 2.0, 25.0);
         },
         {"The sag location no longer lies between the two supports. Insert the cable again."}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        StructuralModel::Fields f = cable_fields();
        tc.edit(f);
        const Classification c = run(StructuralModel(f));
        EXPECT_EQ(c.issues(), tc.issues);
        EXPECT_EQ(c.can_analyze(), tc.issues.empty());
        EXPECT_EQ(c.stability(), "Stable");
        ASSERT_EQ(c.methods().size(), 1u);
        EXPECT_EQ(c.methods()[0].state(), MethodState::RECOMMENDED);
        EXPECT_TRUE(c.warnings().empty());
    }
}

TEST(ClassifyCable, TakesPrecedenceOverEverythingElseInTheModel) {
    StructuralModel::Fields f = cable_fields();
    f.input_warnings = {"Remark."};
    f.declared_type = "frame";
    f.members.clear();  // no members: still a cable, not an empty model
    const Classification c = run(StructuralModel(f));
    EXPECT_EQ(c.structure_type(), "cable");
    EXPECT_TRUE(c.warnings().empty());
    EXPECT_TRUE(c.issues().empty());
    EXPECT_EQ(c, engine::pipeline::_classify_cable(StructuralModel(f)));
}

TEST(ClassifyCable, MissingJointsAndMembersAreReportedNotRaised) {
    const std::vector<std::function<void(StructuralModel::Fields&)>> edits{
        [](StructuralModel::Fields& f) {
            f.cable = CableSpec("parabolic", {1, 2, 3, 4, 42}, 2.0, 10.0);
        },
        [](StructuralModel::Fields& f) { f.nodal_loads.emplace_back(9, 42, 0.0, -3.0); },
        [](StructuralModel::Fields& f) {
            f.member_loads = {MemberLoad(1, 42, "point", 1.0, std::nullopt, 0.0, -1.0, 3.0)};
        },
    };
    for (std::size_t k = 0; k < edits.size(); ++k) {
        SCOPED_TRACE(k);
        StructuralModel::Fields f = cable_fields();
        edits[k](f);
        engine::types::ClassificationPtr c;
        ASSERT_NO_THROW(c = engine::classify(StructuralModel(f)));
        EXPECT_EQ(c->issues(), (std::vector<std::string>{
                                   "The cable model refers to a joint or member that does not "
                                   "exist."}));
        EXPECT_FALSE(c->can_analyze());
    }
}

}  // namespace

namespace {

// A large model's stability is tested on a worker thread beside the rest
// of the classification: the verdict and the reasons are those of the test
// on its own, for a stable frame and for one whose ground storey sways
// freely (pinned bases, every ground-storey column hinged at its top).
TEST(Classify, LargeModelsGetTheVerdictOfTheStabilityTest) {
    const StructuralModel stable = test_support::storey_frame(12, 12, 3.5, 6.0, 8.0, 15.0);
    std::vector<Member> members = stable.members();
    for (Member& m : members) {
        // Columns 1 … 13 are the ground storey (numbered first).
        if (m.id() <= 13) m = m.with([](Member::Fields& f) { f.release_j = true; });
    }
    std::vector<Support> pins;
    for (const Support& s : stable.supports()) pins.emplace_back(s.node(), "pin");
    ms::ModelChanges changes;
    changes.members = members;
    changes.supports = pins;
    const StructuralModel sway = *stable.replace(changes);
    ASSERT_GE(sway.members().size(), 256u);

    for (const StructuralModel* model : {&stable, &sway}) {
        const auto cls = engine::classify(*model);
        const auto on_its_own = engine::analysis_checks::stability(
            *model, cls->structure_type(), solution::labels::make_labels(*model));
        EXPECT_EQ(cls->stability_reasons(), on_its_own.reasons);
        if (model == &stable) {
            EXPECT_EQ(cls->stability(), "Stable");
            EXPECT_TRUE(cls->can_analyze());
        } else {
            EXPECT_EQ(on_its_own.status, "Unstable");
            EXPECT_NE(cls->stability(), "Stable");
            EXPECT_FALSE(on_its_own.reasons.empty());
            EXPECT_FALSE(cls->can_analyze());
        }
    }
}

}  // namespace
