#include "solver/methods/approximate.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/errors.hpp"

namespace {

using model::structure::Member;
using model::structure::Node;
using model::structure::StructuralModel;
using model::structure::Support;
namespace ap = solver::methods::approximate;

std::vector<int> ids(const std::vector<Member>& members) {
    std::vector<int> out;
    for (const Member& m : members) out.push_back(m.id());
    return out;
}

// A member with end releases.
Member hinged(int id, int i, int j, bool ri, bool rj) { return Member(id, i, j, "auto", ri, rj); }

// Single-bay portal: bases 1 (0, 0) and 4 (6, 0), knees 2 (0, 4) and 3 (6, 4).
// The right column (drawn from its base up) is listed before the left one
// (drawn from its top down), so the story must sort them by x.
StructuralModel portal(const std::string& left_base, const std::string& right_base,
                       bool left_foot_released = false) {
    return StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0)},
                           {Member(3, 4, 3), Member(2, 2, 3),
                            hinged(1, 2, 1, false, left_foot_released)},
                           {Support(1, left_base), Support(4, right_base)});
}

// Two storeys of 4 m, one bay of 6 m: bases 1, 2; floor 3, 4; roof 5, 6.
StructuralModel two_storey(const std::string& base_kind) {
    return StructuralModel(
        {Node(1, 0, 0), Node(2, 6, 0), Node(3, 0, 4), Node(4, 6, 4), Node(5, 0, 8), Node(6, 6, 8)},
        {Member(1, 1, 3), Member(2, 2, 4), Member(3, 3, 4), Member(4, 3, 5), Member(5, 4, 6),
         Member(6, 5, 6)},
        {Support(1, base_kind), Support(2, base_kind)});
}

std::string refusal(const StructuralModel& model, const ap::JointNamer& namer = {}) {
    try {
        ap::_frame_layout(model, namer);
    } catch (const core::ValueError& e) {
        return e.what();
    }
    return "(accepted)";
}

const std::string kNotOrthogonal =
    "Approximate methods need vertical columns and horizontal beams.";
const std::string kMixed =
    "The ground-story column bases mix fixed and pinned supports, so the inflection points of "
    "that story are not defined by the approximate methods. Use an exact method.";
const std::string kTruss =
    "The approximate methods need rigid joints; pin-ended (truss) members are not allowed.";
const std::string kHinge =
    "The approximate methods need rigid joints; internal hinges (member-end releases) other "
    "than at the column bases are not allowed.";

std::string base_message(const std::string& joint, const std::string& what) {
    return "The column base at joint " + joint + " is " + what +
           ". The portal and cantilever methods need every ground-story column base to be fixed "
           "or pinned.";
}
std::string support_message(const std::string& joint) {
    return "The support at joint " + joint +
           " is not at a ground-story column base; the approximate methods apply only to "
           "frames supported at their column bases.";
}

// ---------------------------------------------------------------------------

TEST(FrameLayoutTest, PortalFrameOnFixedAndPinnedBases) {
    const ap::FrameLayout fixed = ap::_frame_layout(portal("fixed", "fixed"));
    EXPECT_EQ(ids(fixed.cols), (std::vector<int>{3, 1}));
    EXPECT_EQ(ids(fixed.beams), (std::vector<int>{2}));
    EXPECT_EQ(fixed.levels, (std::vector<double>{4.0}));
    ASSERT_EQ(fixed.stories.size(), 1u);
    const ap::Story& s = fixed.stories[0];
    EXPECT_EQ(s.bottom, 0.0);
    EXPECT_EQ(s.top, 4.0);
    EXPECT_EQ(ids(s.columns), (std::vector<int>{1, 3}));  // left column first
    EXPECT_EQ(s.h, 4.0);
    EXPECT_EQ(s.y0, 2.0);  // mid-height on fixed bases
    EXPECT_EQ(s.base, std::optional<std::string>("fixed"));

    const ap::FrameLayout pinned = ap::_frame_layout(portal("pin", "pin"));
    EXPECT_EQ(pinned.stories[0].y0, 0.0);  // at the pinned base itself
    EXPECT_EQ(pinned.stories[0].base, std::optional<std::string>("pinned"));

    // A fixed support under a released column foot acts as a pin.
    const ap::FrameLayout released = [] {
        StructuralModel m({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0)},
                          {hinged(1, 1, 2, true, false), Member(2, 2, 3),
                           hinged(3, 3, 4, false, true)},
                          {Support(1, "fixed"), Support(4, "fixed")});
        return ap::_frame_layout(m);
    }();
    EXPECT_EQ(released.stories[0].base, std::optional<std::string>("pinned"));
    EXPECT_EQ(released.stories[0].y0, 0.0);
}

TEST(FrameLayoutTest, TwoStoreyFrame) {
    for (const std::string kind : {"fixed", "pin"}) {
        SCOPED_TRACE(kind);
        const ap::FrameLayout layout = ap::_frame_layout(two_storey(kind));
        EXPECT_EQ(ids(layout.cols), (std::vector<int>{1, 2, 4, 5}));
        EXPECT_EQ(ids(layout.beams), (std::vector<int>{3, 6}));
        EXPECT_EQ(layout.levels, (std::vector<double>{4.0, 8.0}));
        ASSERT_EQ(layout.stories.size(), 2u);
        const ap::Story& ground = layout.stories[0];
        const ap::Story& upper = layout.stories[1];
        EXPECT_EQ(ids(ground.columns), (std::vector<int>{1, 2}));
        EXPECT_EQ(ids(upper.columns), (std::vector<int>{4, 5}));
        EXPECT_EQ(ground.bottom, 0.0);
        EXPECT_EQ(upper.bottom, 4.0);
        EXPECT_EQ(upper.top, 8.0);
        EXPECT_EQ(upper.h, 4.0);
        // Only the ground story's inflection depends on the bases.
        EXPECT_EQ(ground.y0, kind == "pin" ? 0.0 : 2.0);
        EXPECT_EQ(upper.y0, 2.0);
        EXPECT_EQ(ground.base, std::optional<std::string>(kind == "pin" ? "pinned" : "fixed"));
        EXPECT_EQ(upper.base, std::nullopt);
    }
}

TEST(FrameLayoutTest, UnequalStoreysAndTwoBays) {
    // Bays 8 + 8 m, ground storey 6 m, upper 5 m; supports above y = 0 and
    // beam ends that round to the same level.
    const StructuralModel model(
        {Node(1, 0, 1), Node(2, 8, 1), Node(3, 16, 1), Node(4, 0, 7), Node(5, 8, 7.0000001),
         Node(6, 16, 7), Node(7, 0, 12), Node(8, 8, 12), Node(9, 16, 12)},
        {Member(1, 1, 4), Member(2, 2, 5), Member(3, 3, 6), Member(4, 4, 7), Member(5, 5, 8),
         Member(6, 6, 9), Member(7, 4, 5), Member(8, 5, 6), Member(9, 7, 8), Member(10, 8, 9)},
        {Support(3, "fixed"), Support(1, "fixed"), Support(2, "fixed")});
    const ap::FrameLayout layout = ap::_frame_layout(model);
    EXPECT_EQ(layout.levels, (std::vector<double>{7.0, 12.0}));
    ASSERT_EQ(layout.stories.size(), 2u);
    EXPECT_EQ(layout.stories[0].bottom, 1.0);
    EXPECT_EQ(layout.stories[0].h, 6.0);
    EXPECT_EQ(layout.stories[0].y0, 3.0);
    EXPECT_EQ(ids(layout.stories[0].columns), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(layout.stories[1].bottom, 7.0);
    EXPECT_EQ(layout.stories[1].h, 5.0);
    EXPECT_EQ(layout.stories[1].y0, 2.5);
    EXPECT_EQ(ids(layout.stories[1].columns), (std::vector<int>{4, 5, 6}));
}

TEST(FrameLayoutTest, RefusalsInTheirOrder) {
    struct Case {
        const char* name;
        StructuralModel model;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"inclined member before anything else",
         StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0),
                          Node(5, 3, 0)},
                         {Member(1, 1, 2), Member(2, 2, 3), Member(3, 4, 3), Member(4, 5, 3)},
                         {Support(1, "roller"), Support(4, "fixed")}),
         kNotOrthogonal},
        {"roller under a column", portal("fixed", "roller"), base_message("B", "a roller")},
        {"no support under a column",
         StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0)},
                         {Member(1, 1, 2), Member(2, 2, 3), Member(3, 4, 3)},
                         {Support(1, "fixed"), Support(2, "pin")}),
         base_message("C", "unsupported")},
        {"pin with a released component",
         StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0)},
                         {Member(1, 1, 2), Member(2, 2, 3), Member(3, 4, 3)},
                         {Support(1, "pin", 90.0, {"Rx"}), Support(4, "pin")}),
         base_message("A", "a pin")},
        {"support at an upper joint",
         StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0)},
                         {Member(1, 1, 2), Member(2, 2, 3), Member(3, 4, 3)},
                         {Support(1, "fixed"), Support(3, "roller"), Support(2, "roller"),
                          Support(4, "fixed")}),
         support_message("D")},
        {"mixed fixity", portal("fixed", "pin"), kMixed},
        {"released foot beside a fixed base", portal("fixed", "fixed", true), kMixed},
        {"truss member on a regular frame",
         StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0)},
                         {Member(1, 1, 2), Member(2, 2, 3, "truss"), Member(3, 4, 3)},
                         {Support(1, "fixed"), Support(4, "fixed")}),
         kTruss},
        {"ground-story tests come before the truss test",
         StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0)},
                         {Member(1, 1, 2), Member(2, 2, 3, "truss"), Member(3, 4, 3)},
                         {Support(1, "fixed"), Support(4, "roller")}),
         base_message("B", "a roller")},
        {"released top of a ground column",
         StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0)},
                         {hinged(1, 1, 2, false, true), Member(2, 2, 3), Member(3, 4, 3)},
                         {Support(1, "fixed"), Support(4, "fixed")}),
         kHinge},
        {"released beam end",
         StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0)},
                         {Member(1, 1, 2), hinged(2, 2, 3, true, false), Member(3, 4, 3)},
                         {Support(1, "fixed"), Support(4, "fixed")}),
         kHinge},
        {"released foot of an upper column",
         StructuralModel(
             {Node(1, 0, 0), Node(2, 6, 0), Node(3, 0, 4), Node(4, 6, 4), Node(5, 0, 8),
              Node(6, 6, 8)},
             {Member(1, 1, 3), Member(2, 2, 4), Member(3, 3, 4), hinged(4, 3, 5, true, false),
              Member(5, 4, 6), Member(6, 5, 6)},
             {Support(1, "fixed"), Support(2, "fixed")}),
         kHinge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(c.model), c.message);
    }
}

TEST(FrameLayoutTest, JointsAreNamedThroughTheNamer) {
    const ap::JointNamer letters = [](const StructuralModel&, int id) {
        return std::string(1, static_cast<char>('A' + id - 1));
    };
    EXPECT_EQ(refusal(portal("fixed", "roller"), letters), base_message("D", "a roller"));
    // A namer that fails falls back to the id.
    const ap::JointNamer failing = [](const StructuralModel&, int) -> std::string {
        throw core::KeyError("no letter");
    };
    EXPECT_EQ(refusal(portal("fixed", "roller"), failing), base_message("4", "a roller"));
    // Without a namer: the joint's letter in the worked solution (supported
    // joints first, by position: 1 A, 4 B; then 2 C, 3 D).
    EXPECT_EQ(ap::_label(portal("fixed", "fixed"), 3), "D");
    // A joint the labels do not hold gets the labels' own fallback name.
    EXPECT_EQ(ap::_label(portal("fixed", "fixed"), 99), "J99");
    EXPECT_EQ(ap::_label(portal("fixed", "fixed"), 3, letters), "C");
}

TEST(FrameLayoutTest, ColumnsOutsideTheStoriesAndFramesWithoutBeams) {
    // The right column runs from the base to the roof past the floor level,
    // with no joint there: it belongs to no story, and its base support is
    // then not a ground-story column base.
    const StructuralModel tall(
        {Node(1, 0, 0), Node(2, 6, 0), Node(3, 0, 4), Node(4, 0, 8), Node(5, 6, 8),
         Node(6, 3, 0), Node(7, 3, 4)},
        {Member(1, 1, 3), Member(2, 3, 4), Member(3, 2, 5), Member(4, 4, 5), Member(5, 3, 7),
         Member(6, 6, 7)},
        {Support(1, "fixed"), Support(6, "fixed"), Support(2, "fixed")});
    // Supported joints are lettered first by position: 1 A, 6 B, 2 C.
    EXPECT_EQ(refusal(tall), support_message("C"));

    // No beams: no levels and no stories; the ground tests are skipped.
    const StructuralModel posts({Node(1, 0, 0), Node(2, 0, 4)}, {Member(1, 1, 2)},
                                {Support(1, "roller")});
    const ap::FrameLayout layout = ap::_frame_layout(posts);
    EXPECT_TRUE(layout.levels.empty());
    EXPECT_TRUE(layout.stories.empty());
    EXPECT_EQ(ids(layout.cols), (std::vector<int>{1}));
    // Without stories even a released column foot is an internal hinge.
    const StructuralModel released_post({Node(1, 0, 0), Node(2, 0, 4)},
                                        {hinged(1, 1, 2, true, false)}, {Support(1, "fixed")});
    EXPECT_EQ(refusal(released_post), kHinge);
}

TEST(FrameLayoutTest, TieBeamAtBaseLevelMakesAnEmptyFirstStory) {
    const StructuralModel tied({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0)},
                               {Member(1, 1, 2), Member(2, 2, 3), Member(3, 4, 3),
                                Member(4, 1, 4)},
                               {Support(1, "fixed"), Support(4, "roller")});
    const ap::FrameLayout layout = ap::_frame_layout(tied);
    EXPECT_EQ(layout.levels, (std::vector<double>{0.0, 4.0}));
    ASSERT_EQ(layout.stories.size(), 2u);
    EXPECT_EQ(layout.stories[0].h, 0.0);
    EXPECT_TRUE(layout.stories[0].columns.empty());
    EXPECT_EQ(layout.stories[0].base, std::nullopt);  // ground tests skipped: roller accepted
    EXPECT_EQ(ids(layout.stories[1].columns), (std::vector<int>{1, 3}));
    EXPECT_EQ(layout.stories[1].base, std::nullopt);
    EXPECT_EQ(layout.stories[1].y0, 2.0);
}

TEST(FrameLayoutTest, ColumnsAtTheSameXKeepModelOrder) {
    // Two columns side by side at x = 0 (members 5 and 1), one at x = 6.
    const StructuralModel model(
        {Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0)},
        {Member(5, 1, 2), Member(2, 2, 3), Member(3, 4, 3), Member(1, 1, 2)},
        {Support(1, "fixed"), Support(4, "fixed")});
    const ap::FrameLayout layout = ap::_frame_layout(model);
    EXPECT_EQ(ids(layout.stories[0].columns), (std::vector<int>{5, 1, 3}));
}

TEST(FrameLayoutTest, InputOutsideTheMethodsIsAValueError) {
    // No supports: no base level.
    const StructuralModel unsupported({Node(1, 0, 0), Node(2, 0, 4)}, {Member(1, 1, 2)}, {});
    EXPECT_THROW(ap::_frame_layout(unsupported), core::ValueError);
    // A member or support at a joint the model lacks.
    const StructuralModel dangling({Node(1, 0, 0), Node(2, 0, 4)},
                                   {Member(1, 1, 2), Member(2, 2, 9)}, {Support(1, "fixed")});
    EXPECT_THROW(ap::_frame_layout(dangling), core::ValueError);
    const StructuralModel dangling_support({Node(1, 0, 0), Node(2, 0, 4)}, {Member(1, 1, 2)},
                                           {Support(8, "fixed")});
    EXPECT_THROW(ap::_frame_layout(dangling_support), core::ValueError);
}

TEST(FrameLayoutTest, ColumnEnds) {
    const StructuralModel model = portal("fixed", "fixed");
    const Member& up = model.member(3);    // 4 (base) → 3 (top)
    const Member& down = model.member(1);  // 2 (top) → 1 (base)
    EXPECT_EQ(ap::_bottom(model, up), 4);
    EXPECT_EQ(ap::_top(model, up), 3);
    EXPECT_EQ(ap::_bottom(model, down), 1);
    EXPECT_EQ(ap::_top(model, down), 2);
}

}  // namespace
