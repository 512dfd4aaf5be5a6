// The support reactions as the worked solution states them: a reaction of
// zero (also one that equilibrium makes zero under huge loads) is written 0
// with no arrow or sense, in the summary lines and in the figure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/structure.hpp"
#include "solution/builder.hpp"
#include "solution/scene_keys.hpp"
#include "solver/methods/entry.hpp"
#include "support/structures.hpp"

namespace {

using namespace model::structure;
using test_support::beam_member;
namespace sk = solution::scene_keys;

// Pin A, rollers B and C under w on both spans (6 m and 4 m).
StructuralModel two_span(double w) {
    return StructuralModel({Node(1, 0, 0), Node(2, 6, 0), Node(3, 10, 0)}, {beam_member(1, 1, 2), beam_member(2, 2, 3)},
                           {Support(1, "pin"), Support(2, "roller"), Support(3, "roller")}, {},
                           {test_support::udl(1, 1, 6.0, w), test_support::udl(2, 2, 4.0, w)});
}

TEST(ReactionLines, ZeroIsWrittenWithoutArrowOrSense) {
    for (const double w : {10.0, 1e15}) {
        SCOPED_TRACE(w);
        const auto cls = test_support::classification("beam", 1);
        const auto r = solver::methods::run(two_span(w), cls, "direct_stiffness");
        ASSERT_TRUE(r.ok) << r.message;
        const auto doc = solution::builder::build(two_span(w), cls, r, "student");
        const solution::schema::Step* summary = nullptr;
        for (const auto& s : doc.sections)
            for (const auto& st : s.steps)
                if (st.title == "Support reactions") summary = &st;
        ASSERT_NE(summary, nullptr);
        ASSERT_FALSE(summary->equations.empty());
        EXPECT_EQ(summary->equations[0].latex, "A_x = 0\\ \\mathrm{kN}");
        EXPECT_NE(summary->equations[1].latex.find("\\uparrow"), std::string::npos);
        ASSERT_TRUE(summary->figure.has_value());
        const core::Value& drawn = summary->figure->scene.get(sk::REACTIONS);
        bool found = false;
        for (const auto& e : drawn.as_list()) {
            if (e.get(sk::KEY).as_text() != sk::reaction_key("A", "x")) continue;
            found = true;
            EXPECT_EQ(e.get(sk::VALUE).as_number(), 0.0);
            EXPECT_EQ(e.get(sk::LABEL).as_text(), "Ax = 0 kN");
        }
        EXPECT_TRUE(found);
    }
}

}  // namespace
