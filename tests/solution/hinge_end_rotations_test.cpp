// The joint table of the deflection from the joint displacements gives each
// member end at a hinge its own rotation.  Hand values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "solution/builder.hpp"
#include "solution/labels.hpp"
#include "solver/methods/entry.hpp"

namespace {

namespace ms = model::structure;

// A Gerber beam without E, A and I: AB fixed at A (0, 0), a hinge at
// B (3, 0) (AB's end released), BC on a roller at C (6, 0); 10 kN down at
// the middle of BC.  By hand: the hinge passes 5 kN to the cantilever AB,
// so B falls 5·3³/3EI = 45/EI and AB's end there turns 5·3²/2EI =
// 22.5/EI clockwise; BC turns rigidly by 45/3 = 15/EI counter-clockwise
// about C and bends by PL²/16EI = 5.625/EI clockwise at B: 9.375/EI.
TEST(FromDisplacementTable, EachMemberEndAtAHingeHasItsOwnRotation) {
    const ms::StructuralModel model(
        {ms::Node(1, 0.0, 0.0), ms::Node(2, 3.0, 0.0), ms::Node(3, 6.0, 0.0)},
        {ms::Member(1, 1, 2, "auto", false, true), ms::Member(2, 2, 3)},
        {ms::Support(1, "fixed"), ms::Support(3, "roller")}, {},
        {ms::MemberLoad(1, 2, "point", 1.5, std::nullopt, 0.0, -1.0, 10.0)});
    const auto cls = engine::classify(model);
    ASSERT_TRUE(cls);
    const auto result = solver::methods::run(model, *cls, "classical_equilibrium", std::string("from_displacement_method"));
    ASSERT_TRUE(result.ok) << result.message;
    const auto doc = solution::builder::build(model, *cls, result, "instructor");
    const auto* section = doc.section("deflection");
    ASSERT_NE(section, nullptr);
    const solution::schema::Step* joints = nullptr;
    for (const auto& st : section->steps) {
        if (st.title == "Joint displacements") joints = &st;
    }
    ASSERT_NE(joints, nullptr);
    const auto labels = solution::labels::make_labels(model);
    const core::Value& table = *joints->table;
    ASSERT_EQ(table.get("columns").at(1).as_text(), "Member end");
    std::vector<std::vector<std::string>> rows;
    for (const core::Value& r : table.get("rows").as_list()) {
        std::vector<std::string> cells;
        for (const core::Value& c : r.as_list()) cells.push_back(c.as_text());
        rows.push_back(cells);
    }
    const std::string B = labels.n(2);
    const std::vector<std::vector<std::string>> hinge{
        {B, labels.m(1), "0", "\u221245.000/EI", "\u221222.500/EI"},
        {B, labels.m(2), "0", "\u221245.000/EI", "9.375/EI"},
    };
    int found = 0;
    for (const auto& want : hinge) {
        for (const auto& row : rows) found += row == want ? 1 : 0;
    }
    EXPECT_EQ(found, 2) << "the hinge's rows";
    for (const auto& row : rows) {
        if (row[0] == B) EXPECT_NE(row[1], "\u2014") << "the hinge has no single rotation";
        else EXPECT_EQ(row[1], "\u2014");
    }
    EXPECT_NE(joints->explanation.find("at a hinge rotate separately"), std::string::npos);
}

}  // namespace
