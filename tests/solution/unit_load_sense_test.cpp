// The unit load at the joint that moves most points the way that joint
// moves, so the displacement it gives is positive and the text's senses
// agree: a truss under gravity takes it downward, one lifted takes it
// upward.  The shallow truss: pin A (0, 0), roller B (8, 0), apex C (4, 1);
// P at C.  By hand (EA = 200e6 · 0.001 = 2e5 kN): the rafters carry
// ∓(P/2)·√17 and AB +2P, and a unit load at C along P gives n = −√17/2 in
// each rafter and +2 in AB, so Δ_C = [2·(P/2)(√17)(√17/2)·√17 + 2P·2·8]/EA
// = (17√17/2 + 32)·|P|/EA along P, while B slides only 16|P|/EA.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "solution/printed_reading.hpp"
#include "solver/deflection/record.hpp"

namespace {

namespace ms = model::structure;

ms::StructuralModel shallow_truss(double p) {
    const auto bar = [](int id, int i, int j) { return ms::Member(id, i, j, "truss", false, false, 200e6, 0.001); };
    return ms::StructuralModel({{1, 0.0, 0.0}, {2, 8.0, 0.0}, {3, 4.0, 1.0}}, {bar(1, 1, 2), bar(2, 1, 3), bar(3, 2, 3)},
                               {{1, "pin"}, {2, "roller", 90.0}}, {ms::NodalLoad(1, 3, 0.0, p)});
}

TEST(UnitLoadSense, TheUnitLoadPointsAlongTheMotionOfTheJointThatMovesMost) {
    struct Case {
        const char* what;
        double p;
        const char* sense;
    };
    for (const Case& c : {Case{"under gravity", -10.0, "downward"}, Case{"lifted", 10.0, "upward"}}) {
        SCOPED_TRACE(c.what);
        for (const std::string deflection : {"unit_load", "castigliano_deflection"}) {
            SCOPED_TRACE(deflection);
            const printed::Solved s = printed::solve(shallow_truss(c.p), "method_of_joints", deflection);
            ASSERT_TRUE(s.result.deflection.has_value());
            ASSERT_TRUE(s.result.deflection->ok) << s.result.deflection->message;
            const auto* ul = s.result.deflection->payload_if<solver::deflection::UnitLoad>();
            ASSERT_NE(ul, nullptr);
            EXPECT_EQ(ul->target.kind, "node");
            EXPECT_EQ(ul->target.node, 3);
            EXPECT_EQ(ul->target.component, "y");
            EXPECT_EQ(ul->direction.second, c.p < 0.0 ? -1.0 : 1.0);
            const double hand = (17.0 * std::sqrt(17.0) / 2.0 + 32.0) * std::abs(c.p) / 2e5;
            ASSERT_TRUE(s.result.deflection->value.has_value());
            EXPECT_NEAR(*s.result.deflection->value, hand, 1e-9 * hand);

            bool stated = false, answered = false;
            for (const auto& section : s.doc.sections) {
                if (section.key != "deflection") continue;
                for (const auto& step : section.steps) {
                    if (step.explanation.find("(a joint that moves most, along its larger translation) in the "
                                              "vertical direction, pointing " +
                                              std::string(c.sense) + ".") != std::string::npos)
                        stated = true;
                    std::vector<std::string> lines;
                    if (step.answer) lines.push_back(*step.answer);
                    for (const auto& e : step.equations) lines.push_back(e.latex);
                    for (const std::string& line : lines) {
                        if (line.find("\\mathrm{(" + std::string(c.sense) + ")}") == std::string::npos) continue;
                        answered = true;
                        EXPECT_EQ(line.find("= -"), std::string::npos) << line;
                    }
                }
            }
            EXPECT_TRUE(stated);
            EXPECT_TRUE(answered);
        }
    }
}

}  // namespace
