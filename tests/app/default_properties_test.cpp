// Default member properties and the chord inference of trusses: which
// members receive defaults, which materials and sections are reused or
// created, and which truss members are chords by the outline of the truss.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "app/default_properties.hpp"
#include "core/errors.hpp"
#include "draw/store.hpp"
#include "logic/section_store.hpp"
#include "logic/stores.hpp"

namespace {

using app::apply_default_properties;
using app::DefaultAssignmentResult;
using Seg = std::array<double, 4>;

draw::DrawingStore drawing(const std::vector<Seg>& segments) {
    draw::DrawingStore dg;
    for (const Seg& s : segments) dg.append_member_direct(s[0], s[1], s[2], s[3]);
    return dg;
}

std::set<std::int64_t> ids(std::initializer_list<std::int64_t> list) { return std::set<std::int64_t>(list); }

// ---- chord inference --------------------------------------------------------

struct ChordCase {
    const char* name;
    std::vector<Seg> members;  // ids 1, 2, ... in this order
    std::set<std::int64_t> chords;
};

TEST(InferredChords, OutlineOfTheDrawing) {
    const std::vector<ChordCase> cases = {
        {"no members", {}, {}},
        {"one horizontal member", {{0, 0, 5, 0}}, ids({1})},
        {"one vertical member", {{0, 0, 0, 5}}, {}},
        {"zero-length member", {{2, 2, 2, 2}}, {}},
        {"two members between the same two points", {{0, 0, 4, 1}, {4, 1, 0, 0}}, ids({1, 2})},
        {"L shape: horizontal only", {{0, 0, 4, 0}, {4, 0, 4, -3}}, ids({1})},
        {"collinear inclined line, every member",
         {{0, 0, 1, -1}, {1, -1, 2, -2}, {2, -2, 3, -3}},
         ids({1, 2, 3})},
        {"all on one vertical line", {{0, 0, 0, 1}, {0, 1, 0, 2}}, {}},
        // Bottom 1-2, top 3-4, posts 5-7, diagonal 8.
        {"rectangular panel truss",
         {{0, 0, 3, 0}, {3, 0, 6, 0}, {0, -3, 3, -3}, {3, -3, 6, -3},
          {0, 0, 0, -3}, {3, 0, 3, -3}, {6, 0, 6, -3}, {0, 0, 3, -3}},
         ids({1, 2, 3, 4})},
        // Bottom chord 1-4, top runs 5-8 (intermediate joints inside the runs),
        // verticals 9-11, diagonals 12-13.
        {"pitched truss",
         {{0, 0, 3, 0}, {3, 0, 6, 0}, {6, 0, 9, 0}, {9, 0, 12, 0},
          {0, 0, 3, -2}, {3, -2, 6, -4}, {6, -4, 9, -2}, {9, -2, 12, 0},
          {3, 0, 3, -2}, {6, 0, 6, -4}, {9, 0, 9, -2},
          {3, -2, 6, 0}, {6, 0, 9, -2}},
         ids({1, 2, 3, 4, 5, 6, 7, 8})},
        {"the same pitched truss in tenths of a unit",
         {{0, 0, 0.3, 0}, {0.3, 0, 0.6, 0}, {0.6, 0, 0.9, 0}, {0.9, 0, 1.2, 0},
          {0, 0, 0.3, -0.2}, {0.3, -0.2, 0.6, -0.4}, {0.6, -0.4, 0.9, -0.2}, {0.9, -0.2, 1.2, 0},
          {0.3, 0, 0.3, -0.2}, {0.6, 0, 0.6, -0.4}, {0.9, 0, 0.9, -0.2},
          {0.3, -0.2, 0.6, 0}, {0.6, 0, 0.9, -0.2}},
         ids({1, 2, 3, 4, 5, 6, 7, 8})},
        {"hull edge to interior point is no chord",
         {{0, 0, 6, 0}, {6, 0, 3, -4}, {3, -4, 0, 0}, {1, 0, 3, -1}},
         ids({1, 2, 3})},
        {"member covering part of a hull edge",
         {{0, 0, 6, 0}, {6, 0, 3, -4}, {3, -4, 0, 0}, {1, 0, 4, 0}},
         ids({1, 2, 3, 4})},
        {"member cutting a corner joins two edges",
         {{0, 0, 4, 0}, {4, 0, 4, -4}, {4, -4, 0, -4}, {0, -4, 0, 0}, {2, 0, 4, -2}},
         ids({1, 3})},
        {"almost vertical member under the tolerance",
         {{0, 0, 6, 0}, {6, 0, 6 + 1e-9, -6}, {6 + 1e-9, -6, 0, 0}},
         ids({1, 3})},
    };
    for (const ChordCase& c : cases) {
        const draw::DrawingStore dg = drawing(c.members);
        EXPECT_EQ(app::detail::inferred_chord_ids(&dg), c.chords) << c.name;
    }
    EXPECT_TRUE(app::detail::inferred_chord_ids(nullptr).empty());
}

TEST(InferredChords, DuplicateIdsCountOnce) {
    draw::DrawingStore dg = drawing({{0, 0, 6, 0}, {6, 0, 3, -4}, {3, -4, 0, 0}});
    dg.members.push_back({1, 3, 0, 3, -1});  // the same id again, not on the outline
    EXPECT_EQ(app::detail::inferred_chord_ids(&dg), ids({1, 2, 3}));
}

// ---- default properties -------------------------------------------------------

class DefaultProperties : public ::testing::Test {
protected:
    void SetUp() override { logic::reset_stores(); }
    void TearDown() override { logic::reset_stores(); }

    static logic::MemberProperties props(std::int64_t id) {
        const auto all = logic::member_property_assignments();
        const auto it = all.find(id);
        return it == all.end() ? logic::MemberProperties{} : it->second;
    }
    static std::string section_name(std::int64_t id) {
        const auto p = props(id);
        return p.section ? p.section->name : std::string();
    }
    static std::vector<std::string> section_names() {
        std::vector<std::string> out;
        for (const auto& s : logic::list_sections()) out.push_back(s->name);
        return out;
    }
    // A two-span beam 1, 2 and a column 3.
    draw::DrawingStore frame = drawing({{0, 0, 4, 0}, {4, 0, 8, 0}, {8, 0, 8, 3}});
};

TEST_F(DefaultProperties, SteelDefaultsGoToEveryIncompleteMember) {
    const DefaultAssignmentResult r = apply_default_properties(&frame, "Frame", "steel");
    EXPECT_EQ(r.member_ids, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(r.sections, std::vector<std::string>{"Default Steel W300x200"});
    ASSERT_FALSE(r.material.empty());
    for (std::int64_t id : {1, 2, 3}) {
        const auto p = props(id);
        ASSERT_TRUE(p.section) << id;
        ASSERT_TRUE(p.material) << id;
        EXPECT_GT(p.material->E_MPa, 0.0);
        // I-section 300 deep, flanges 200×15, web 10 thick:
        // A = 2·200·15 + 270·10; Ixx = (200·300³ − 190·270³)/12.
        EXPECT_NEAR(p.section->A_mm2, 8700.0, 1e-6);
        EXPECT_NEAR(p.section->Ixx_mm4, 138352500.0, 1e-3);
        EXPECT_EQ(p.section->family, "Analysis defaults");
    }
    EXPECT_EQ(app::default_assignment_status(r),
              "Default properties assigned to 3 member(s): Default Steel W300x200. Review them in Specifications "
              "before design.");
    // Everything is usable now: a second call assigns nothing.
    EXPECT_EQ(apply_default_properties(&frame, "frame", "steel"), DefaultAssignmentResult{});
}

TEST_F(DefaultProperties, ConcreteDefaultsAndTheRequestedMembersOnly) {
    const DefaultAssignmentResult r =
        apply_default_properties(&frame, "beam", "Concrete", std::vector<std::int64_t>{2, 9});
    EXPECT_EQ(r.member_ids, std::vector<std::int64_t>{2});
    EXPECT_EQ(r.sections, std::vector<std::string>{"Default RC 300x500"});
    const auto p = props(2);
    ASSERT_TRUE(p.section);
    EXPECT_NEAR(p.section->A_mm2, 150000.0, 1e-6);
    EXPECT_NEAR(p.section->Ixx_mm4, 300.0 * 500.0 * 500.0 * 500.0 / 12.0, 1e-3);
    ASSERT_TRUE(p.material);
    EXPECT_EQ(p.material->type, "Concrete");
    EXPECT_FALSE(props(1).section);
    EXPECT_FALSE(props(3).section);
}

TEST_F(DefaultProperties, BadKindFailsBeforeAnythingChanges) {
    EXPECT_THROW(apply_default_properties(&frame, "frame", "timber"), core::ValueError);
    EXPECT_TRUE(logic::list_sections().empty());
    EXPECT_TRUE(logic::member_property_assignments().empty());
    // A truss takes steel whatever kind is asked.
    EXPECT_NO_THROW(apply_default_properties(&frame, "Truss", "timber"));
}

TEST_F(DefaultProperties, NothingToDoCreatesNothing) {
    const draw::DrawingStore empty;
    EXPECT_EQ(apply_default_properties(&empty, "beam", "steel"), DefaultAssignmentResult{});
    EXPECT_EQ(apply_default_properties(nullptr, "beam", "steel"), DefaultAssignmentResult{});
    EXPECT_EQ(apply_default_properties(&frame, "beam", "steel", std::vector<std::int64_t>{42}),
              DefaultAssignmentResult{});
    EXPECT_TRUE(logic::list_sections().empty());
}

TEST_F(DefaultProperties, LibraryMaterialsAreReused) {
    // The library's reference materials come first: its A992 steel and its
    // concrete with f'c, not a steel saved later.
    logic::Material a992(0, "My A992", "steel", 199000.0, 77.0);
    logic::save_material(a992);
    EXPECT_EQ(apply_default_properties(&frame, "beam", "steel", std::vector<std::int64_t>{1}).material, "ASTM A992");
    EXPECT_EQ(apply_default_properties(&frame, "beam", "concrete", std::vector<std::int64_t>{2}).material,
              "Concrete f'c 21 MPa");
    EXPECT_EQ(props(1).material->name, "ASTM A992");
    EXPECT_EQ(props(2).material->name, "Concrete f'c 21 MPa");
    // Defaults reuse materials: none was created.
    for (const auto& m : logic::list_materials()) EXPECT_EQ(m.name.rfind("Default", 0), std::string::npos) << m.name;
}

TEST_F(DefaultProperties, MemberWithAUsablePairIsLeftAlone) {
    apply_default_properties(&frame, "beam", "concrete", std::vector<std::int64_t>{1});
    const DefaultAssignmentResult r = apply_default_properties(&frame, "beam", "steel");
    EXPECT_EQ(r.member_ids, (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(section_name(1), "Default RC 300x500");
    EXPECT_EQ(section_name(2), "Default Steel W300x200");
}

TEST_F(DefaultProperties, AnUnusableDefaultSectionIsNotReusedButReplaced) {
    apply_default_properties(&frame, "beam", "steel", std::vector<std::int64_t>{1});
    // The user zeroes the stored default's area: member 1 is unusable again.
    logic::list_sections().front()->A_mm2 = 0.0;
    const DefaultAssignmentResult r = apply_default_properties(&frame, "beam", "steel");
    EXPECT_EQ(r.member_ids, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(r.sections, std::vector<std::string>{"Default Steel W300x200 (2)"});
    EXPECT_GT(props(1).section->A_mm2, 0.0);
    // Reused from now on.
    apply_default_properties(&frame, "beam", "concrete");
    EXPECT_EQ(section_names().size(), 2U);
}

TEST_F(DefaultProperties, TrussChordsAndWebsFromOutlineAndRoles) {
    // The pitched truss of the chord table: 1-8 chords, 9-13 web members.
    draw::DrawingStore truss = drawing({{0, 0, 3, 0}, {3, 0, 6, 0}, {6, 0, 9, 0}, {9, 0, 12, 0},
                                        {0, 0, 3, -2}, {3, -2, 6, -4}, {6, -4, 9, -2}, {9, -2, 12, 0},
                                        {3, 0, 3, -2}, {6, 0, 6, -4}, {9, 0, 9, -2},
                                        {3, -2, 6, 0}, {6, 0, 9, -2}});
    truss.member_roles[1] = "vertical";  // a web role wins over the outline
    truss.member_roles[12] = "TOP";      // a chord role in capitals
    truss.member_roles[13] = " top";     // not a chord role: inferred (not on the outline)
    truss.member_roles[2] = "truss";     // no web role: inferred (on the outline)
    const DefaultAssignmentResult r = apply_default_properties(&truss, "Truss", "concrete");
    EXPECT_EQ(r.member_ids.size(), 13U);
    EXPECT_EQ(r.sections, (std::vector<std::string>{"Default Chord 2L100x100x10", "Default Web L75x75x8"}));
    for (std::int64_t id : {2, 3, 4, 5, 6, 7, 8, 12}) EXPECT_EQ(section_name(id), "Default Chord 2L100x100x10") << id;
    for (std::int64_t id : {1, 9, 10, 11, 13}) EXPECT_EQ(section_name(id), "Default Web L75x75x8") << id;
    EXPECT_EQ(props(1).material->type, "Steel");
    EXPECT_EQ(app::default_assignment_status(r),
              "Default properties assigned to 13 member(s): Default Chord 2L100x100x10, Default Web L75x75x8. "
              "Review them in Specifications before design.");
}

TEST_F(DefaultProperties, AllWebTrussStillCreatesTheChordSection) {
    draw::DrawingStore truss = drawing({{0, 0, 3, 0}, {3, 0, 0, -3}});
    truss.member_roles[1] = "web";
    truss.member_roles[2] = "web";
    const DefaultAssignmentResult r = apply_default_properties(&truss, "truss", std::nullopt);
    EXPECT_EQ(r.sections, std::vector<std::string>{"Default Web L75x75x8"});
    EXPECT_EQ(section_names(), (std::vector<std::string>{"Default Chord 2L100x100x10", "Default Web L75x75x8"}));
}

}  // namespace
