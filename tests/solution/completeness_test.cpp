#include "solution/completeness.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace solution::completeness;

using Entries = std::vector<std::pair<std::string, bool>>;

Entries entries(const Completeness& c) {
    Entries out;
    for (const auto& [name, ok] : c) out.emplace_back(name, ok);
    return out;
}

Gates all_of(const std::string& type) {
    Gates gates;
    for (const auto& name : REQUIRED().at(type)) gates[name] = true;
    return gates;
}

TEST(Completeness, TablesHoldTheirTypesInOrder) {
    EXPECT_EQ(REQUIRED().keys(), (std::vector<std::string>{"beam", "frame", "truss", "cable"}));
    EXPECT_EQ(REQUIRED().at("beam").size(), 12u);
    EXPECT_EQ(REQUIRED().at("frame").size(), 11u);
    EXPECT_EQ(REQUIRED().at("truss").size(), 10u);
    EXPECT_EQ(REQUIRED().at("cable").size(), 7u);
    EXPECT_EQ(FORBIDDEN().at("truss"), (GateList{"sfd", "bmd"}));
    EXPECT_EQ(FORBIDDEN().size(), 1u);
}

TEST(Completeness, RequiredGateNamesOfFramesTrussesAndCables) {
    // The builders set these exact names; a misspelt one would never be met.
    EXPECT_EQ(REQUIRED().at("frame"),
              (GateList{"structural_diagram", "fbd", "reactions", "member_forces", "afd", "sfd",
                        "bmd", "displacements", "deformed_shape", "verification",
                        "final_answers"}));
    EXPECT_EQ(REQUIRED().at("truss"),
              (GateList{"structural_diagram", "fbd", "reactions", "member_axial_forces",
                        "tc_classification", "member_force_diagram", "joint_deflection",
                        "deformed_shape", "verification", "final_answers"}));
    EXPECT_EQ(REQUIRED().at("cable"),
              (GateList{"structural_diagram", "fbd", "reactions", "tension", "shape",
                        "verification", "final_answers"}));
}

TEST(Completeness, FullBeamIsCompleteAndAMissingGateIsNot) {
    Gates gates = all_of("beam");
    const Completeness full = evaluate("beam", gates);
    EXPECT_EQ(entries(full),
              (Entries{{"structural_diagram", true}, {"fbd", true}, {"reactions", true},
                       {"regions", true}, {"shear_equations", true}, {"moment_equations", true},
                       {"sfd", true}, {"bmd", true}, {"deflection", true},
                       {"deformed_shape", true}, {"verification", true},
                       {"final_answers", true}}));
    EXPECT_TRUE(is_complete(full));

    gates.erase("deflection");
    const Completeness missing = evaluate("beam", gates);
    EXPECT_FALSE(missing.at("deflection"));
    EXPECT_FALSE(is_complete(missing));

    // A gate set to false counts as absent.
    gates["deflection"] = false;
    EXPECT_FALSE(evaluate("beam", gates).at("deflection"));
}

TEST(Completeness, TrussWithoutLoadedMembersMustNotShowDiagrams) {
    Gates gates = all_of("truss");
    Completeness c = evaluate("truss", gates);
    ASSERT_EQ(c.size(), 12u);
    EXPECT_EQ(c.keys().back(), "no_bmd");
    EXPECT_EQ(c.keys()[10], "no_sfd");
    EXPECT_TRUE(c.at("no_sfd"));
    EXPECT_TRUE(c.at("no_bmd"));
    EXPECT_TRUE(is_complete(c));

    gates["sfd"] = true;
    c = evaluate("truss", gates);
    EXPECT_FALSE(c.at("no_sfd"));
    EXPECT_TRUE(c.at("no_bmd"));
    EXPECT_FALSE(is_complete(c));
}

TEST(Completeness, TrussWithLoadedMembersRequiresDiagrams) {
    Gates gates = all_of("truss");
    gates["beam_columns"] = true;
    gates["sfd"] = true;
    gates["bmd"] = true;
    Completeness c = evaluate("truss", gates);
    ASSERT_EQ(c.size(), 12u);
    EXPECT_TRUE(c.at("sfd"));
    EXPECT_TRUE(c.at("bmd"));
    EXPECT_FALSE(c.contains("no_sfd"));
    EXPECT_FALSE(c.contains("beam_columns"));
    EXPECT_TRUE(is_complete(c));

    gates.erase("bmd");
    c = evaluate("truss", gates);
    EXPECT_FALSE(c.at("bmd"));
    EXPECT_FALSE(is_complete(c));

    // beam_columns set to false is absent: the forbidden rule applies again.
    gates["beam_columns"] = false;
    c = evaluate("truss", gates);
    EXPECT_TRUE(c.contains("no_sfd"));
    EXPECT_FALSE(c.at("no_sfd"));
}

TEST(Completeness, OtherTypes) {
    Gates frame = all_of("frame");
    frame["beam_columns"] = true;
    const Completeness c = evaluate("frame", frame);
    EXPECT_EQ(c.size(), 11u);
    EXPECT_TRUE(is_complete(c));

    EXPECT_EQ(evaluate("cable", {}).size(), 7u);
    EXPECT_FALSE(is_complete(evaluate("cable", {})));

    const Completeness unknown = evaluate("unknown", all_of("beam"));
    EXPECT_TRUE(unknown.empty());
    EXPECT_TRUE(is_complete(unknown));
}

}  // namespace
