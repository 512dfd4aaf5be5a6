// The analysis command's Tk-free rules: the statics-only gate, the member
// numbers read back from issue texts, and the report changes and texts.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/analysis_gates.hpp"
#include "core/json.hpp"

namespace {

using core::Value;
namespace an = app::analysis;

Value json(const char* text) { return core::json::parse(text); }

TEST(StaticsOnlyGate, Table) {
    struct Case {
        const char* report;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {R"({"classification": {"degree": 0}})", false},                                       // no flag
        {R"({"can_analyze_without_properties": false, "classification": {"degree": 0}})", false},
        {R"({"can_analyze_without_properties": 1, "classification": {"degree": 0}})", false},  // not true
        {R"({"can_analyze_without_properties": true, "classification": {"degree": 0}})", true},
        {R"({"can_analyze_without_properties": true, "classification": {"degree": 1}})", false},
        {R"({"can_analyze_without_properties": true, "classification": {"degree": -1}})", false},
        {R"({"can_analyze_without_properties": true, "stability": {"determinacy": {"degree": 0}}})", true},
        {R"({"can_analyze_without_properties": true, "stability": {"determinacy": {"degree": 2}}})", false},
        {R"({"can_analyze_without_properties": true, "classification": {},
             "stability": {"determinacy": {"degree": 1}}})", false},
        {R"({"can_analyze_without_properties": true})", true},  // a degree nowhere counts as 0
        {R"({"can_analyze_without_properties": true, "classification": {"degree": "0"}})", true},
        {R"({"can_analyze_without_properties": true, "classification": {"degree": "x"}})", false},
        {R"({"can_analyze_without_properties": true, "classification": {"degree": [0]}})", false},
        {R"({"can_analyze_without_properties": true, "classification": {"degree": 0},
             "stability": "unstable"})", false},  // the fallback path is read in every case
        {R"({"can_analyze_without_properties": true, "classification": {"degree": 0},
             "stability": {"determinacy": 3}})", false},
        {R"({"can_analyze_without_properties": true, "classification": "text"})", false},
        {R"({"can_analyze_without_properties": true, "classification": {"degree": 0}, "stability": ""})", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(an::statics_only_run_allowed(json(c.report)), c.allowed) << c.report;
    }
}

TEST(StaticsOnlyGate, DegreeReadsClassificationBeforeStability) {
    EXPECT_EQ(an::report_degree(json(R"({"classification": {"degree": 2},
                                         "stability": {"determinacy": {"degree": 0}}})")),
              2);
    EXPECT_EQ(an::report_degree(json(R"({"stability": {"determinacy": {"degree": -3}}})")), -3);
    EXPECT_EQ(an::report_degree(json(R"({"classification": {"degree": 1.9}})")), 1);
    EXPECT_EQ(an::report_degree(json(R"({"classification": {"degree": null}})")), 0);
    EXPECT_EQ(an::report_degree(json(R"({"classification": {"degree": "1e3"}})")), std::nullopt);
}

TEST(IssueMemberNumbers, DefaultOfferPattern) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> id;
    };
    const std::vector<Case> cases = {
        {"Member 12 has no section assignment.", 12},
        {"M7 needs a section with positive area and Ixx.", 7},
        {"member\t3 has no material assignment.", 3},
        {"m4 needs…", 4},
        {"E and A for Member AB", std::nullopt},
        {"Needs EI for 2 members", 2},         // the first whole number, whatever it names
        {"x12 and M12a then 5 more", 5},       // numbers glued to letters are no whole numbers
        {"Member M3 has no section.", 3},
        {"Span 2.5 m", 2},
        {"", std::nullopt},
        {"Members 9", 9},
        {"M×4", 4},                            // × is no word character
    };
    for (const Case& c : cases) EXPECT_EQ(an::offer_member_id(c.text), c.id) << c.text;
    EXPECT_EQ(an::offer_member_ids({"Member 4 has no material assignment.", "no number", "Member 9 x",
                                    "Member 4 has no section assignment."}),
              (std::vector<std::int64_t>{4, 9, 4}));
}

TEST(IssueMemberNumbers, HandOffPattern) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> id;
    };
    const std::vector<Case> cases = {
        {"member 5 has no section assignment.", 5},
        {"Member 12 has no section assignment.", 12},
        {"MEMBER  7", 7},
        {"M5 needs a section", std::nullopt},
        {"5 members", std::nullopt},
        {"Members 3", std::nullopt},
        {"Submember 3", std::nullopt},
        {"Member 3a", std::nullopt},
        {"E for Member AB, then Member 8", 8},
    };
    for (const Case& c : cases) EXPECT_EQ(an::handoff_member_id(c.text), c.id) << c.text;
}

TEST(IssueMemberNumbers, LetterNamesReadByTheLettering) {
    // A lettering where the drawing ids differ from the names: AB is 1, BC
    // is 3 and the repeated AB₂ is 5; "M" and an id name a member too.
    const an::MemberNameReader read = [](std::string_view name) -> std::optional<std::int64_t> {
        if (name == "AB") return 1;
        if (name == "BC" || name == "bc") return 3;
        if (name == "AB₂") return 5;
        if (name == "M7") return 7;
        return std::nullopt;
    };
    struct Case {
        const char* text;
        std::optional<std::int64_t> id;
    };
    const std::vector<Case> cases = {
        {"E and A for Member BC", 3},
        {"E, A and I for Member bc.", 3},
        {"E and I for Member AB₂", 5},
        {"E and A for Member M7", 7},
        {"E for Member XY, then Member AB", 1},  // an unknown name is passed over
        {"Member 3 has no material assignment.", std::nullopt},
        {"BC needs E", std::nullopt},  // a name without the word Member
        {"Members BC", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(an::named_member_id(c.text, read), c.id) << c.text;
    EXPECT_EQ(an::named_member_id("E and A for Member BC", {}), std::nullopt);

    // Over issues, the letter name comes first and the id rules stay.
    const std::vector<std::string> issues = {"E and A for Member BC", "Member 4 has no material assignment.",
                                             "M6 needs a section", "E and A for Member BC"};
    EXPECT_EQ(an::offer_member_ids(issues, read), (std::vector<std::int64_t>{3, 4, 6, 3}));
    EXPECT_EQ(an::handoff_member_ids(issues, read), (std::set<std::int64_t>{3, 4}));
    EXPECT_EQ(an::handoff_member_ids({"E and A for Member BC"}), std::set<std::int64_t>{});
}

TEST(IssueMemberNumbers, LongTextIsScannedInOnePass) {
    std::string text(200000, ' ');
    text += "Member 77";
    EXPECT_EQ(an::handoff_member_id(text), 77);
    EXPECT_EQ(an::offer_member_id(std::string(100000, 'M') + " 3"), 3);
}

TEST(ReportChanges, BeamPropertyIssuesBlockTheRun) {
    Value report = json(R"({"passed": true, "structure_type": "beam", "issues": [], "warnings": [],
                            "can_analyze": true})");
    an::add_property_issues(report, {"Member 1 has no section assignment."});
    EXPECT_EQ(report.get("can_analyze_without_properties"), Value(true));
    EXPECT_EQ(report.get("issues"), json(R"(["Member 1 has no section assignment."])"));
    EXPECT_EQ(report.get("elastic_property_issues"), json(R"(["Member 1 has no section assignment."])"));
    EXPECT_EQ(report.get("passed"), Value(false));
    EXPECT_EQ(report.get("can_analyze"), Value(false));
    // The new keys follow the check's own, in this order.
    const auto& map = report.as_map();
    std::vector<std::string> keys;
    for (const auto& [k, v] : map) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"passed", "structure_type", "issues", "warnings", "can_analyze",
                                              "can_analyze_without_properties", "elastic_property_issues"}));

    Value untouched = json(R"({"can_analyze": true})");
    an::add_property_issues(untouched, {});
    EXPECT_EQ(untouched, json(R"({"can_analyze": true})"));

    an::add_roof_scope_warning(report);
    EXPECT_EQ(report.get("warnings").as_list().back().as_text(), std::string(an::ROOF_SCOPE_WARNING));
}

TEST(ReportChanges, StaticsOnlyReportDropsOnlyThePropertyIssues) {
    const Value report = json(R"({"passed": false, "issues": ["A", "Member 1 has no section assignment.", "B"],
                                  "elastic_property_issues": ["Member 1 has no section assignment."],
                                  "can_analyze_without_properties": true, "can_analyze": false})");
    const Value out = an::statics_only_report(report, {"Member 1 has no section assignment."});
    EXPECT_EQ(out.get("issues"), json(R"(["A", "B"])"));
    EXPECT_EQ(out.get("can_analyze"), Value(true));
    EXPECT_EQ(out.get("passed"), Value(true));
    EXPECT_EQ(out.get("elastic_property_issues"), report.get("elastic_property_issues"));
    EXPECT_EQ(out.get("can_analyze_without_properties"), Value(true));
    EXPECT_EQ(report.get("passed"), Value(false));  // the old record is not changed
}

TEST(ReportChanges, RefusalText) {
    EXPECT_EQ(an::refusal_message(json(R"({"issues": ["No loads defined.", "No supports defined."]})")),
              "\u2022 No loads defined.\n\u2022 No supports defined.");
    EXPECT_EQ(an::refusal_message(json(R"({"issues": []})")), "\u2022 The model is not stable enough to analyse.");
    EXPECT_EQ(an::refusal_message(json("{}")), "\u2022 The model is not stable enough to analyse.");
}

TEST(ReportChanges, ModelCheckFacts) {
    const auto facts = an::model_check_facts(json(R"({"structure_type": "truss_frame",
                                                      "stability": {"status": "Unstable"}, "classification": {}})"));
    ASSERT_EQ(facts.size(), 4U);
    EXPECT_EQ(facts[0], (std::pair<std::string, std::string>{"Structure type", "Truss_Frame"}));
    EXPECT_EQ(facts[1].second, "General 2-D structure");
    EXPECT_EQ(facts[2].second, "Unstable");
    EXPECT_EQ(facts[3].second, "Not assessed");
    const auto full = an::model_check_facts(json(R"({"structure_type": "beam",
        "classification": {"configuration": "Single-Span Beam", "stability": "Stable",
                           "static_condition": "Statically Determinate"}})"));
    EXPECT_EQ(full[0].second, "Beam");
    EXPECT_EQ(full[1].second, "Single-Span Beam");
    EXPECT_EQ(full[2].second, "Stable");
    EXPECT_EQ(full[3].second, "Statically Determinate");
    EXPECT_EQ(an::title_case("combined truss + frame"), "Combined Truss + Frame");
    EXPECT_EQ(an::invalidated_status(an::DEFAULT_REASON), "Structure changed; run analysis again to refresh results");
}

}  // namespace
