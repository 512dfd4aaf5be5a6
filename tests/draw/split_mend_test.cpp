// A member cut by a new joint hands its assignments and loads on to the
// two pieces; the undo puts everything back.
#include <gtest/gtest.h>

#include "draw/split_mend.hpp"
#include "logic/stores.hpp"

namespace {

logic::LoadPtr place(const char* type, std::int64_t member) {
    auto l = std::make_shared<logic::Load>(0, type, "member");
    l->member_id = member;
    return logic::save_load(l);
}

TEST(SplitMend, AssignmentsAndLoadsFollowThePieces) {
    logic::reset_stores();
    auto& s = logic::stores();
    s.member_section.insert_or_assign(1, 5);
    s.member_material.insert_or_assign(1, 2);
    auto point = place("point", 1);
    point->x = 7.0;
    auto left = place("udl", 1);
    left->start = 0.0;
    left->end = 3.0;
    auto trap = place("trapezoid", 1);
    trap->start = 2.0;
    trap->end = 10.0;
    trap->w1_kNpm = 2.0;
    trap->w2_kNpm = 10.0;
    auto tri = place("triangle", 1);
    tri->start = 0.0;
    tri->end = 10.0;
    auto whole = place("udl", 1);  // no positions: the whole member
    const logic::Load trap_before = *trap;

    draw::DrawingStore dg;
    dg.append_member_direct(0, 0, 10, 0);
    const auto split = draw::split_members_at_point(dg, 4, 0, 0.24);
    const auto mend = draw::SplitMend::apply(split, 4, 0);

    EXPECT_EQ(s.member_section.at(2), 5);
    EXPECT_EQ(s.member_section.at(3), 5);
    EXPECT_EQ(s.member_material.at(3), 2);
    EXPECT_FALSE(s.member_section.contains(1));
    EXPECT_EQ(point->member_id, 3);
    EXPECT_DOUBLE_EQ(*point->x, 3.0);
    EXPECT_EQ(left->member_id, 2);
    EXPECT_DOUBLE_EQ(*left->end, 3.0);
    // Trapezoid 2→10 m, 2→10 kN/m: 4 kN/m at the cut (4 m).
    EXPECT_EQ(trap->member_id, 2);
    EXPECT_DOUBLE_EQ(*trap->end, 4.0);
    EXPECT_DOUBLE_EQ(*trap->w2_kNpm, 4.0);
    ASSERT_EQ(s.loads.size(), 7u);
    std::vector<logic::LoadPtr> on_b;
    for (const auto& [id, l] : s.loads) {
        if (l->member_id == 3 && l->type == std::optional<std::string>("trapezoid")) on_b.push_back(l);
    }
    ASSERT_EQ(on_b.size(), 1u);
    EXPECT_DOUBLE_EQ(*on_b[0]->start, 0.0);
    EXPECT_DOUBLE_EQ(*on_b[0]->end, 6.0);
    EXPECT_DOUBLE_EQ(*on_b[0]->w1_kNpm, 4.0);
    EXPECT_DOUBLE_EQ(*on_b[0]->w2_kNpm, 10.0);
    // The triangle stays on the retired member and is reported.
    EXPECT_EQ(tri->member_id, 1);
    EXPECT_EQ(mend.unsplit_loads(), (std::vector<std::int64_t>{tri->id}));
    EXPECT_EQ(whole->member_id, 2);  // 0…10 is across the cut: split
    EXPECT_DOUBLE_EQ(*whole->end, 4.0);

    // An assignment made since, on another member, outlives the undo.
    s.member_section.insert_or_assign(9, 4);
    mend.undo();
    EXPECT_EQ(s.member_section.at(9), 4);
    EXPECT_EQ(s.member_section.at(1), 5);
    EXPECT_FALSE(s.member_section.contains(2));
    EXPECT_EQ(*trap, trap_before);
    EXPECT_EQ(point->member_id, 1);
    EXPECT_DOUBLE_EQ(*point->x, 7.0);
    EXPECT_EQ(s.loads.size(), 5u);
    logic::reset_stores();
}

}  // namespace
