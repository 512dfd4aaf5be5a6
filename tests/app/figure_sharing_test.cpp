// The figures of a worked solution share the structure they draw: a frame
// of about a hundred members gets one free-body figure per member, a truss
// solved by the method of joints one figure per joint, and every figure of
// the document (and of its copies and quiz form) holds the same joint,
// member and support records instead of a copy each, which would make the
// document grow with the square of its members.  A member's figure draws
// the part of the frame round it, with the few records of that part.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/commands.hpp"
#include "support/document_figures.hpp"
#include "solution/quiz.hpp"
#include "solution/scene_keys.hpp"
#include "solution/schema.hpp"
#include "support/structures.hpp"
#include "support/worked_solutions.hpp"

namespace {

namespace ac = app::commands;
namespace sch = solution::schema;
namespace K = solution::scene_keys;

using test_support::figures_of;

// The distinct records held under `key` by the figures.
std::set<const core::Value*> records(const std::vector<const sch::Figure*>& figures, const char* key) {
    std::set<const core::Value*> out;
    for (const sch::Figure* f : figures)
        if (const auto entry = f->scene.entry(key)) out.insert(entry.get());
    return out;
}

TEST(FigureSharing, FrameFiguresHoldOneStructureRecord) {
    // Five storeys of ten bays: 55 columns and 50 beams.
    const auto model = test_support::storey_frame(5, 10, 3.5, 6.0, 8.0, 15.0);
    ASSERT_EQ(model.members().size(), 105u);
    const sch::DocumentPtr doc = test_support::worked_solution(model);
    ASSERT_TRUE(doc);

    const std::vector<const sch::Figure*> figures = figures_of(*doc);
    // The member figures draw each member with the part of the frame round
    // it, records of their own that do not grow with the frame; the other
    // figures draw the whole frame.
    const auto member_figures_of = [](const std::vector<const sch::Figure*>& all) {
        std::pair<std::vector<const sch::Figure*>, std::vector<const sch::Figure*>> out;
        for (const sch::Figure* f : all)
            (f->caption.find(" highlighted") != std::string::npos ? out.first : out.second).push_back(f);
        return out;
    };
    const auto [member_figures, whole] = member_figures_of(figures);
    ASSERT_EQ(member_figures.size(), 105u);  // one free body per member
    ASSERT_FALSE(whole.empty());

    for (const char* key : {K::NODES, K::MEMBERS, K::SUPPORTS}) {
        EXPECT_EQ(records(whole, key).size(), 1u) << key;
    }
    // The loads as given, by their resultants (the free-body diagram), and
    // the empty list of the figures drawn without them.
    EXPECT_EQ(records(whole, K::LOADS).size(), 3u);

    // A member figure holds the records of the part it draws (three floors
    // of four joints at most) and which member it is about.
    for (const sch::Figure* f : member_figures) {
        EXPECT_LE(f->scene.get(K::NODES).size(), 12u) << f->caption;
        EXPECT_LE(f->scene.get(K::MEMBERS).size(), 17u) << f->caption;
    }
    const sch::Figure& first = *member_figures.front();
    const core::Value& styles = first.scene.get(K::STYLES);
    EXPECT_EQ(styles.get(K::OTHERS), core::Value(K::STYLE_FADED));
    ASSERT_EQ(styles.get(K::MEMBERS).size(), 1u);
    EXPECT_EQ(styles.get(K::MEMBERS).as_map().begin()->second, core::Value(K::STYLE_NORMAL));

    // A copy of the document and its quiz form still share them, the
    // member figures' records too.
    const sch::SolutionDocument copy = *doc;
    const sch::SolutionDocument quiz = solution::quiz::quiz_document(*doc);
    for (const sch::SolutionDocument* other : {&copy, &quiz}) {
        const std::vector<const sch::Figure*> theirs = figures_of(*other);
        ASSERT_FALSE(theirs.empty());
        const auto [their_members, their_whole] = member_figures_of(theirs);
        std::vector<const sch::Figure*> all = whole;
        all.insert(all.end(), their_whole.begin(), their_whole.end());
        EXPECT_EQ(records(all, K::NODES).size(), 1u);
        EXPECT_EQ(records(all, K::MEMBERS).size(), 1u);
        std::vector<const sch::Figure*> details = member_figures;
        details.insert(details.end(), their_members.begin(), their_members.end());
        EXPECT_EQ(records(details, K::NODES).size(), member_figures.size());
    }
    EXPECT_EQ(copy, *doc);
}

TEST(FigureSharing, TrussJointFiguresHoldOneStructureRecord) {
    // The method of joints draws the whole truss at every joint.
    const auto model = test_support::pratt_truss(12);
    const sch::DocumentPtr doc = test_support::worked_solution(model, "method_of_joints");
    ASSERT_TRUE(doc);

    const std::vector<const sch::Figure*> figures = figures_of(*doc);
    std::size_t joints = 0;
    for (const sch::Figure* f : figures) {
        if (f->kind != "joint_fbd") continue;
        ++joints;
        // Its unknowns highlighted, every other member faded.
        EXPECT_EQ(f->scene.get(K::STYLES).get(K::OTHERS), core::Value(K::STYLE_FADED));
        EXPECT_LE(f->scene.get(K::STYLES).get(K::MEMBERS).size(), 2u);
    }
    EXPECT_GE(joints, 10u);
    for (const char* key : {K::NODES, K::MEMBERS, K::SUPPORTS}) {
        EXPECT_EQ(records(figures, key).size(), 1u) << key;
    }
}

}  // namespace
