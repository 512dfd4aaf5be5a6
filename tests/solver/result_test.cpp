// The common result record of the analysis methods.
#include "solver/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using solver::result::AnalysisResult;
using solver::result::EndForces;
using solver::result::JointDisplacement;
using solver::result::ReactionEntry;

TEST(AnalysisResult, FailedRecordFromTwoValuesHasEveryDefault) {
    const AnalysisResult r{false, "No stable structure."};
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "No stable structure.");
    EXPECT_EQ(r.primary_method, "");
    EXPECT_FALSE(r.deflection_method.has_value());
    EXPECT_EQ(r.structure_type, "beam");
    EXPECT_TRUE(r.reactions.empty());
    EXPECT_EQ(r.end_forces.size(), 0u);
    EXPECT_EQ(r.axial.size(), 0u);
    EXPECT_FALSE(r.displacements.has_value());
    EXPECT_EQ(r.end_rotations.size(), 0u);
    EXPECT_EQ(r.fields.size(), 0u);
    // The free-form records are empty keyed maps, not absent values.
    EXPECT_FALSE(r.deflection.has_value());
    for (const core::Value* v : {&r.record, &r.checks}) {
        ASSERT_TRUE(v->is_map());
        EXPECT_EQ(v->size(), 0u);
    }
    EXPECT_FALSE(r.crosscheck.has_value());
    EXPECT_FALSE(r.assumes_constant_EI);
    EXPECT_EQ(r.load_case_name, "");
    EXPECT_TRUE(r.warnings.empty());

    const AnalysisResult refused{false, "Not available.", "kani"};
    EXPECT_EQ(refused.primary_method, "kani");
}

TEST(AnalysisResult, ReactionLookupTakesTheFirstExactMatch) {
    AnalysisResult r{true};
    EXPECT_EQ(r.reaction(1, "Rx"), 0.0);
    r.reactions = {
        {1, "Rx", -3.0, {}},
        {2, "Ry", 5.0, {}},
        {2, "Ry", 7.0, {}},
        {3, "Rn", 8.5, 60.0},
    };
    struct Case {
        int node;
        const char* component;
        double expected;
    };
    const std::vector<Case> cases = {
        {1, "Rx", -3.0},  // stored value unchanged
        {2, "Ry", 5.0},   // duplicates are not summed: the first wins
        {3, "Ry", 0.0},   // an "Rn" is not resolved into x and y
        {3, "Rn", 8.5},
        {1, "Mz", 0.0},   // a component the support does not give
        {4, "Rx", 0.0},   // a joint without a support
        {1, "rx", 0.0},   // names compare exactly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.node) + c.component);
        EXPECT_EQ(r.reaction(c.node, c.component), c.expected);
    }
}

TEST(AnalysisResult, DefaultContainersAreNeverShared) {
    AnalysisResult a{true};
    const AnalysisResult b{true};
    a.reactions.push_back({1, "Ry", 1.0, {}});
    a.record["method"] = "x";
    a.warnings.push_back("w");
    a.axial.insert_or_assign(1, 2.0);
    EXPECT_TRUE(b.reactions.empty());
    EXPECT_EQ(b.record.size(), 0u);
    EXPECT_TRUE(b.warnings.empty());
    EXPECT_EQ(b.axial.size(), 0u);
}

TEST(AnalysisResult, EqualityCoversEveryField) {
    AnalysisResult base{true, "", "classical_equilibrium"};
    base.reactions = {{1, "Ry", 5.0, {}}};
    base.end_forces.insert_or_assign(1, EndForces{0, 5, 0, 0, -5, 0});
    base.record["method"] = "classical_equilibrium";
    EXPECT_EQ(base, base);

    using Edit = void (*)(AnalysisResult&);
    const std::vector<std::pair<const char*, Edit>> edits = {
        {"ok", [](AnalysisResult& r) { r.ok = false; }},
        {"deflection_method", [](AnalysisResult& r) { r.deflection_method = "double_integration"; }},
        {"reaction value", [](AnalysisResult& r) { r.reactions[0].value = 5.5; }},
        {"end force", [](AnalysisResult& r) { r.end_forces.at(1).M_j = 1.0; }},
        // Absent and present-but-empty displacements are different records.
        {"displacements", [](AnalysisResult& r) { r.displacements.emplace(); }},
        {"end rotation", [](AnalysisResult& r) { r.end_rotations.insert_or_assign({1, "j"}, 0.1); }},
        {"record", [](AnalysisResult& r) { r.record["notes"] = core::Value::List{}; }},
        {"crosscheck", [](AnalysisResult& r) { r.crosscheck = solver::result::Crosscheck{}; }},
        {"constant EI", [](AnalysisResult& r) { r.assumes_constant_EI = true; }},
        {"warnings", [](AnalysisResult& r) { r.warnings.push_back("careful"); }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        AnalysisResult changed = base;
        edit(changed);
        EXPECT_NE(changed, base);
    }
}

TEST(AnalysisResult, SharedReadOnlyRecord) {
    AnalysisResult r{true};
    r.displacements = solver::result::Displacements{};
    r.displacements->insert_or_assign(3, JointDisplacement{0.001, -0.002, 0.0});
    const solver::result::AnalysisResultPtr shared =
        std::make_shared<const AnalysisResult>(std::move(r));
    EXPECT_EQ(shared->displacements->at(3).uy, -0.002);
}

TEST(ResultEntries, EndForcesByNameAndAsMap) {
    const EndForces f{-1, 2, 3, 1, -2, 4};
    EXPECT_EQ(f.at("N_i"), -1);
    EXPECT_EQ(f.at("V_j"), -2);
    EXPECT_EQ(f.at("M_j"), 4);
    EXPECT_THROW(f.at("M_k"), core::KeyError);
    const auto m = f.as_map();
    EXPECT_EQ(m.keys(), (std::vector<std::string>{"N_i", "V_i", "M_i", "N_j", "V_j", "M_j"}));
    EXPECT_EQ(m.at("M_i"), 3);
}

TEST(ResultEntries, InclinedReactionDirection) {
    EXPECT_EQ((ReactionEntry{1, "Rn", 2.0, {}}).direction_deg(), 90.0);
    EXPECT_EQ((ReactionEntry{1, "Rn", 2.0, 30.0}).direction_deg(), 30.0);
}

}  // namespace
