// Code load combinations, their display merge, story-by-span live-load
// patterns and the older definition-by-definition pattern generator.
//
// Expected values are worked by hand from the NSCP 2015 / ACI 318-25 rows
// (1.4D; 1.2D + 1.6L; 1.2D + f1 L; 1.2D ± 1W + f1 L; ...) and from the
// story-by-span rules on small frames drawn for the purpose.
#include "logic/load_combinations.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "logic/session.hpp"

namespace {

using namespace logic::load_combinations;
using core::Value;
using logic::Load;
using logic::LoadPtr;
using Texts = std::vector<std::string>;
using Ids = std::set<std::int64_t>;

// --- fixtures -----------------------------------------------------------------------

LoadPtr member_udl(std::int64_t id, std::optional<std::string> category, std::int64_t member, double w,
                   double start = 0.0, double end = 6.0) {
    auto l = std::make_shared<Load>(id, "udl", "member");
    l->category = std::move(category);
    l->member_id = member;
    l->definition_id = 1000 + id;
    l->start = start;
    l->end = end;
    l->w_kNpm = w;
    l->axis_dir = "down";
    l->ref_mode = "global";
    return l;
}

LoadPtr node_point(std::int64_t id, std::string category, std::int64_t node, double p) {
    auto l = std::make_shared<Load>(id, "point", "node");
    l->category = std::move(category);
    l->node_id = node;
    l->definition_id = 1000 + id;
    l->P_kN = p;
    l->axis_dir = "right";
    return l;
}

// An unplaced library definition: never part of a combination.
LoadPtr definition(std::int64_t id, std::string category) {
    auto l = std::make_shared<Load>(id, "udl", "member");
    l->category = std::move(category);
    l->w_kNpm = 99.0;
    return l;
}

// The loads of the worked set: M1 carries D 10 kN/m (id 1) and L 5 kN/m
// (id 2) over the same stretch; joint N3 carries W 3 kN (id 3) and E 4 kN
// (id 4) to the right.
std::vector<LoadPtr> worked_set() {
    return {member_udl(1, "Dead", 1, 10.0), member_udl(2, "Live", 1, 5.0), node_point(3, "Wind", 3, 3.0),
            node_point(4, "Seismic", 3, 4.0), definition(50, "Dead")};
}

Texts names(const std::vector<GeneratedCombination>& combos) {
    Texts out;
    for (const auto& c : combos) out.push_back(c.name);
    return out;
}

Texts formulas(const std::vector<GeneratedCombination>& combos) {
    Texts out;
    for (const auto& c : combos) out.push_back(c.formula);
    return out;
}

CombinationLoad scaled(const LoadPtr& l, double factor = 1.0, const char* name = "C") {
    return scale_load_for_combination(*l, factor, name);
}

// --- scaling ---------------------------------------------------------------------------

TEST(ScaleLoadForCombination, ScalesMagnitudesOnlyAndMarksTheCopy) {
    auto wind = node_point(7, "Wind", 3, 3.0);
    wind->M_kNm = 2.0;
    const Load before = *wind;
    const CombinationLoad c = scale_load_for_combination(*wind, -1.0, "NSCP-04-");
    EXPECT_EQ(*wind, before);  // the basic load is untouched
    EXPECT_EQ(c.load.id, -7);
    EXPECT_EQ(c.load.P_kN, -3.0);
    EXPECT_EQ(c.load.M_kNm, -2.0);
    EXPECT_FALSE(c.load.w_kNpm);  // an empty magnitude stays empty
    EXPECT_FALSE(c.load.wmax_kNpm);
    EXPECT_EQ(c.load.axis_dir, "right");  // a "-" row reverses by sign, not by direction
    EXPECT_EQ(c.load.node_id, 3);
    EXPECT_EQ(c.load.category, "Wind");
    EXPECT_EQ(c.combination_name, "NSCP-04-");
    EXPECT_EQ(c.combination_factor, -1.0);
    EXPECT_EQ(c.source_load_id, 7);
    EXPECT_FALSE(c.combined_source_labels);

    auto trap = std::make_shared<Load>(0, "trapezoid", "member");
    trap->w1_kNpm = 2.0;
    trap->w2_kNpm = 4.0;
    const CombinationLoad t = scale_load_for_combination(*trap, 1.5, "X");
    EXPECT_EQ(t.load.id, 0);
    EXPECT_EQ(t.source_load_id, 0);
    EXPECT_EQ(t.load.w1_kNpm, 3.0);
    EXPECT_EQ(t.load.w2_kNpm, 6.0);
    EXPECT_EQ(scale_load_for_combination(*trap, 1.0, "X").load.id, 0);

    auto huge = node_point(8, "Dead", 1, std::numeric_limits<double>::max());
    EXPECT_THROW(scale_load_for_combination(*huge, 1.4, "X"), core::ValueError);
}

// --- display merge -----------------------------------------------------------------

TEST(MergeCombinationUdls, SamePlacementBecomesOneDisplayCopy) {
    EXPECT_TRUE(merge_compatible_combination_udls({}).empty());

    // Dead 12 and Live 8 on the same stretch of M1 → one copy of 20 kN/m.
    const auto dead = scaled(member_udl(1, "Dead", 1, 12.0), 1.0, "NSCP-02-1");
    const auto live = scaled(member_udl(2, "Live", 1, 8.0), 1.0, "NSCP-02-1");
    const auto point = scaled(node_point(3, "Wind", 3, 3.0));
    const auto shown = merge_compatible_combination_udls({dead, point, live});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].load.w_kNpm, 20.0);
    EXPECT_EQ(shown[0].load.id, -1);
    EXPECT_EQ(shown[0].load.category, "Custom: Combined");
    EXPECT_EQ(shown[0].combined_source_labels, (Texts{"DL", "LL"}));
    EXPECT_EQ(shown[0].combined_source_label, "DL + LL");
    EXPECT_EQ(shown[0].combination_name, "NSCP-02-1");
    EXPECT_EQ(summary_line(shown[0]), "DL + LL M1 = 20 kN/m down");
    EXPECT_EQ(shown[1], point);  // passes through with every mark
    // The inputs are not changed.
    EXPECT_EQ(dead.load.w_kNpm, 12.0);
    EXPECT_EQ(dead.load.category, "Dead");
}

TEST(MergeCombinationUdls, WhatMergesAndWhatStaysApart) {
    struct Case {
        const char* what;
        std::vector<CombinationLoad> loads;
        std::vector<std::optional<double>> intensities;  // w_kNpm of each output, in order
        std::vector<Texts> labels;                      // _combined_source_labels (empty: none)
    };
    auto with = [](LoadPtr l, auto change) {
        change(*l);
        return scaled(l);
    };
    auto d12 = [] { return member_udl(1, "Dead", 1, 12.0); };
    auto tri = std::make_shared<Load>(5, "triangle", "member");
    tri->member_id = 1;
    tri->start = 0.0;
    tri->end = 6.0;
    tri->wmax_kNpm = 4.0;
    auto joint_udl = std::make_shared<Load>(6, "udl", "node");
    joint_udl->node_id = 2;
    joint_udl->w_kNpm = 1.0;
    const std::vector<Case> cases = {
        {"single udl", {scaled(d12())}, {12.0}, {{"DL"}}},
        {"different end", {scaled(d12()), scaled(member_udl(2, "Live", 1, 8.0, 0.0, 5.0))}, {12.0, 8.0},
         {{"DL"}, {"LL"}}},
        {"different axis", {scaled(d12()), with(member_udl(2, "Live", 1, 8.0), [](Load& l) { l.axis_dir = "up"; })},
         {12.0, 8.0}, {{"DL"}, {"LL"}}},
        {"different angle", {scaled(d12()), with(member_udl(2, "Live", 1, 8.0), [](Load& l) { l.angle_local_deg = 30.0; })},
         {12.0, 8.0}, {{"DL"}, {"LL"}}},
        {"different member", {scaled(d12()), scaled(member_udl(2, "Live", 2, 8.0))}, {12.0, 8.0}, {{"DL"}, {"LL"}}},
        {"signs add", {scaled(d12()), scaled(member_udl(2, "Wind", 1, 3.0), -1.0)}, {9.0}, {{"DL", "W"}}},
        {"empty intensity counts 0",
         {with(member_udl(1, "Dead", 1, 0.0), [](Load& l) { l.w_kNpm.reset(); }), scaled(member_udl(2, "Live", 1, 5.0))},
         {5.0}, {{"DL", "LL"}}},
        {"other kinds never merge", {scaled(d12()), scaled(tri), scaled(joint_udl)}, {12.0, std::nullopt, 1.0},
         {{"DL"}, {}, {}}},
        {"order of first arrival", {scaled(d12()), scaled(member_udl(2, "Live", 2, 8.0)), scaled(member_udl(3, "Live", 1, 1.0)),
          scaled(member_udl(4, "Dead", 2, 2.0))},
         {13.0, 10.0}, {{"DL", "LL"}, {"LL", "DL"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto shown = merge_compatible_combination_udls(c.loads);
        ASSERT_EQ(shown.size(), c.intensities.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].load.w_kNpm, c.intensities[i]) << i;
            EXPECT_EQ(shown[i].combined_source_labels.value_or(Texts{}), c.labels[i]) << i;
        }
    }
}

TEST(MergeCombinationUdls, TwoDeadLoadsKeepOneLabelAndShowCombined) {
    const auto shown =
        merge_compatible_combination_udls({scaled(member_udl(1, "Dead", 4, 5.0)), scaled(member_udl(2, "", 4, 7.5))});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].combined_source_labels, Texts{"DL"});
    EXPECT_FALSE(shown[0].combined_source_label);
    EXPECT_EQ(shown[0].load.category, "Custom: Combined");
    EXPECT_EQ(summary_line(shown[0]), "Combined M4 = 12.5 kN/m down");
    // A copy that merged nothing keeps its own category.
    const auto alone = merge_compatible_combination_udls({scaled(member_udl(1, "Live", 4, 5.0))});
    EXPECT_EQ(alone[0].load.category, "Live");
    EXPECT_FALSE(alone[0].combined_source_label);
}

TEST(SummaryLine, MagnitudeByKind) {
    auto make = [](const char* type, std::optional<std::int64_t> member, std::optional<std::int64_t> node) {
        CombinationLoad c;
        c.load = Load(1, type, member ? "member" : "node");
        c.load.member_id = member;
        c.load.node_id = node;
        c.load.P_kN = 10.0;
        c.load.M_kNm = -2.25;
        c.load.w_kNpm = 12.5;
        c.load.w1_kNpm = 1.0;
        c.load.w2_kNpm = 9.0;
        c.load.wmax_kNpm = 4.0;
        return c;
    };
    struct Case {
        CombinationLoad load;
        std::string line;
    };
    CombinationLoad zero = make("point", 2, std::nullopt);
    zero.load.P_kN.reset();
    CombinationLoad crane = make("udl", 5, std::nullopt);
    crane.load.category = "Custom: Crane";
    CombinationLoad small = make("point", std::nullopt, 8);
    small.load.P_kN = 1.0 / 3.0;
    // Each line gives the size with the way the load acts (down without a
    // direction word; a negative couple is counter-clockwise).
    const std::vector<Case> cases = {
        {make("point", std::nullopt, 3), "DL N3 = 10 kN down"},
        {make("udl", 4, std::nullopt), "DL M4 = 12.5 kN/m down"},
        {make("triangle", 4, std::nullopt), "DL M4 = 4 kN/m down"},
        {make("parabola", 4, std::nullopt), "DL M4 = 4 kN/m down"},
        {make("trapezoid", 4, std::nullopt), "DL M4 = 1 \u2192 9 kN/m down"},  // both ends
        {make("moment", 6, 2), "DL M6 = 2.25 kN.m counter-clockwise"},        // a member target wins
        {zero, "DL M2 = 0 kN"},  // a zero acts no way
        {crane, "Crane M5 = 12.5 kN/m down"},
        {small, "DL N8 = 0.333333 kN down"},
    };
    for (const auto& c : cases) EXPECT_EQ(summary_line(c.load), c.line);
}

// --- combinations ---------------------------------------------------------------------

TEST(GeneratedCombinations, WorkedSetNscpHalfLiveFactor) {
    auto loads = worked_set();
    std::vector<Load> before;
    for (const auto& l : loads) before.push_back(*l);
    const auto combos = build_generated_load_combinations(loads, "NSCP 2015", 0.5);
    for (std::size_t i = 0; i < loads.size(); ++i) EXPECT_EQ(*loads[i], before[i]);

    EXPECT_EQ(names(combos), (Texts{"NSCP-01", "NSCP-02-1", "NSCP-03-1", "NSCP-04+", "NSCP-04-", "NSCP-05+",
                                    "NSCP-05-", "NSCP-06+", "NSCP-06-", "NSCP-07+", "NSCP-07-"}));
    EXPECT_EQ(formulas(combos),
              (Texts{"1.4D", "1.2D + 1.6L", "1.2D + 0.5L", "1.2D + 1W + 0.5L", "1.2D + -1W + 0.5L", "1.2D + 1E + 0.5L",
                     "1.2D + -1E + 0.5L", "0.9D + 1W", "0.9D + -1W", "0.9D + 1E", "0.9D + -1E"}));
    // The sizes by hand (1.2·10 + 1.6·5 = 20, 1.2·10 + 0.5·5 = 14.5, 0.9·10 = 9);
    // a wind or earthquake force taken with −1 acts to the left.
    const std::vector<Texts> summaries = {
        {"DL M1 = 14 kN/m down"},
        {"DL + LL M1 = 20 kN/m down"},
        {"DL + LL M1 = 14.5 kN/m down"},
        {"DL + LL M1 = 14.5 kN/m down", "W N3 = 3 kN right"},
        {"DL + LL M1 = 14.5 kN/m down", "W N3 = 3 kN left"},
        {"DL + LL M1 = 14.5 kN/m down", "EQ N3 = 4 kN right"},
        {"DL + LL M1 = 14.5 kN/m down", "EQ N3 = 4 kN left"},
        {"DL M1 = 9 kN/m down", "W N3 = 3 kN right"},
        {"DL M1 = 9 kN/m down", "W N3 = 3 kN left"},
        {"DL M1 = 9 kN/m down", "EQ N3 = 4 kN right"},
        {"DL M1 = 9 kN/m down", "EQ N3 = 4 kN left"},
    };
    ASSERT_EQ(combos.size(), summaries.size());
    for (std::size_t i = 0; i < combos.size(); ++i) {
        SCOPED_TRACE(combos[i].name);
        EXPECT_EQ(combos[i].summary, summaries[i]);
        EXPECT_EQ(combos[i].code, "NSCP 2015");
        EXPECT_FALSE(combos[i].pattern);
        for (const auto& l : combos[i].loads) EXPECT_EQ(l.combination_name, combos[i].name);
    }

    // NSCP-02-1 keeps the factored copies apart for the analysis.
    const auto& c2 = combos[1];
    ASSERT_EQ(c2.loads.size(), 2u);
    EXPECT_DOUBLE_EQ(*c2.loads[0].load.w_kNpm, 12.0);
    EXPECT_DOUBLE_EQ(*c2.loads[1].load.w_kNpm, 8.0);
    EXPECT_EQ(c2.loads[0].load.id, -1);
    EXPECT_EQ(c2.loads[1].source_load_id, 2);
    EXPECT_EQ(c2.terms, (std::vector<CombinationTerm>{{"Dead", 1.2}, {"Live", 1.6}}));
    ASSERT_EQ(c2.display_loads.size(), 1u);
    EXPECT_DOUBLE_EQ(*c2.display_loads[0].load.w_kNpm, 20.0);
    // Term order in the loads: D, W, L.
    const auto& c4 = combos[3];
    ASSERT_EQ(c4.loads.size(), 3u);
    EXPECT_EQ(c4.loads[1].source_load_id, 3);
    EXPECT_EQ(c4.loads[1].load.P_kN, 3.0);
    EXPECT_EQ(c4.loads[2].source_load_id, 2);
    EXPECT_EQ(combos[4].loads[1].load.P_kN, -3.0);
}

TEST(GeneratedCombinations, LiveFactorOneAndAci) {
    auto loads = worked_set();
    const auto full = build_generated_load_combinations(loads, "NSCP 2015", 1.0);
    ASSERT_EQ(full.size(), 11u);
    EXPECT_EQ(full[2].name, "NSCP-03-1");
    EXPECT_EQ(full[2].formula, "1.2D + 1L");
    EXPECT_EQ(full[2].summary, Texts{"DL + LL M1 = 17 kN/m down"});
    EXPECT_EQ(full[3].formula, "1.2D + 1W + 1L");

    for (double f1 : {0.5, 1.0}) {
        const auto aci = build_generated_load_combinations(loads, "ACI 318-25", f1);
        ASSERT_EQ(aci.size(), 11u);
        EXPECT_EQ(names(aci), (Texts{"ACI-01", "ACI-02-1", "ACI-03-1", "ACI-04+", "ACI-04-", "ACI-05+", "ACI-05-",
                                     "ACI-06+", "ACI-06-", "ACI-07+", "ACI-07-"}));
        EXPECT_EQ(formulas(aci), (Texts{"1.4D", "1.2D + 1.6L", "1.2D + 1L", "1.2D + 1W + 1L", "1.2D + -1W + 1L",
                                        "1.2D + 1E + 1L", "1.2D + -1E + 1L", "0.9D + 1W", "0.9D + -1W", "0.9D + 1E",
                                        "0.9D + -1E"}));
        EXPECT_EQ(aci[2].summary, Texts{"DL + LL M1 = 17 kN/m down"});
        EXPECT_EQ(aci[0].code, "ACI 318-25");
    }
    // Only the exact text selects ACI.
    EXPECT_EQ(names(build_generated_load_combinations(loads, "aci 318-25", 0.5)), names(full));
}

TEST(GeneratedCombinations, CategoryMixes) {
    struct Case {
        const char* what;
        std::vector<LoadPtr> loads;
        std::string code;
        Texts names, formulas;
    };
    const std::vector<Case> cases = {
        {"nothing placed", {definition(1, "Dead")}, "NSCP 2015", {}, {}},
        {"only snow, ash, custom",
         {member_udl(1, "Snow", 1, 1.0), member_udl(2, "Ash", 1, 1.0), member_udl(3, "Custom: Crane", 1, 1.0)},
         "NSCP 2015", {}, {}},
        {"dead only", {member_udl(1, "Dead", 1, 10.0)}, "NSCP 2015", {"NSCP-01", "NSCP-02-1", "NSCP-06+"},
         {"1.4D", "1.2D", "0.9D"}},
        {"empty and missing category read as Dead", {member_udl(1, "", 1, 10.0), member_udl(2, std::nullopt, 2, 1.0)},
         "NSCP 2015", {"NSCP-01", "NSCP-02-1", "NSCP-06+"}, {"1.4D", "1.2D", "0.9D"}},
        {"dead and live", {member_udl(1, "Dead", 1, 10.0), member_udl(2, "Live", 1, 5.0)}, "NSCP 2015",
         {"NSCP-01", "NSCP-02-1", "NSCP-03-1", "NSCP-06+"}, {"1.4D", "1.2D + 1.6L", "1.2D + 0.5L", "0.9D"}},
        {"dead and live, ACI", {member_udl(1, "Dead", 1, 10.0), member_udl(2, "Live", 1, 5.0)}, "ACI 318-25",
         {"ACI-01", "ACI-02-1", "ACI-03-1", "ACI-06+"}, {"1.4D", "1.2D + 1.6L", "1.2D + 1L", "0.9D"}},
        {"dead and wind", {member_udl(1, "Dead", 1, 10.0), node_point(2, "Wind", 2, 3.0)}, "NSCP 2015",
         {"NSCP-01", "NSCP-02-1", "NSCP-04+", "NSCP-04-", "NSCP-06+", "NSCP-06-", "NSCP-07+"},
         {"1.4D", "1.2D", "1.2D + 1W", "1.2D + -1W", "0.9D + 1W", "0.9D + -1W", "0.9D"}},
        {"live only", {member_udl(1, "Live", 1, 5.0)}, "NSCP 2015", {"NSCP-02-1", "NSCP-03-1"}, {"1.6L", "0.5L"}},
        {"roof live, rain, fluid, earth, temperature",
         {member_udl(1, "Dead", 1, 1.0), member_udl(2, "Live", 1, 1.0), member_udl(3, "Roof Live Load", 1, 1.0),
          member_udl(4, "Rain", 1, 1.0), member_udl(5, "Fluid", 1, 1.0), member_udl(6, "Lateral Earth Pressure", 1, 1.0),
          member_udl(7, "Temperature / Settlement", 1, 1.0)},
         "NSCP 2015",
         {"NSCP-01", "NSCP-02-1", "NSCP-02-2", "NSCP-02-3", "NSCP-03-1", "NSCP-03-2", "NSCP-04+", "NSCP-06+"},
         {"1.4D + 1.4F", "1.2D + 1.2F + 1.2T + 1.6L + 1.6H", "1.2D + 1.2F + 1.2T + 1.6L + 1.6H + 0.5Lr",
          "1.2D + 1.2F + 1.2T + 1.6L + 1.6H + 0.5R", "1.2D + 1.6Lr + 0.5L", "1.2D + 1.6R + 0.5L", "1.2D + 0.5L",
          "0.9D + 1.6H"}},
        {"fluid and earth are not in the ACI rows",
         {member_udl(1, "Fluid", 1, 1.0), member_udl(2, "Lateral Earth Pressure", 1, 1.0)}, "ACI 318-25", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto combos = build_generated_load_combinations(c.loads, c.code, 0.5);
        EXPECT_EQ(names(combos), c.names);
        EXPECT_EQ(formulas(combos), c.formulas);
    }
}

TEST(GeneratedCombinations, LivePatternsMultiplyLiveRowsOnly) {
    // D on M1; Live 2 on M1 and Live 3 on M2; case A loads 2, case B loads 3.
    const std::vector<LoadPtr> loads = {member_udl(1, "Dead", 1, 10.0), member_udl(2, "Live", 1, 5.0),
                                        member_udl(3, "Live", 2, 5.0)};
    const auto combos = build_generated_load_combinations(loads, "NSCP 2015", 0.5, {{2}, {3}}, {"A", "B"});
    ASSERT_EQ(combos.size(), 6u);
    EXPECT_EQ(names(combos), (Texts{"NSCP-01", "NSCP-02-1-P02", "NSCP-02-1-P03", "NSCP-03-1-P04", "NSCP-03-1-P05",
                                    "NSCP-06+"}));
    EXPECT_EQ(formulas(combos), (Texts{"1.4D", "1.2D + 1.6L  [A]", "1.2D + 1.6L  [B]", "1.2D + 0.5L  [A]",
                                       "1.2D + 0.5L  [B]", "0.9D"}));
    EXPECT_FALSE(combos[0].pattern);
    EXPECT_EQ(combos[1].pattern, "A");
    EXPECT_EQ(combos[2].pattern, "B");
    EXPECT_FALSE(combos[5].pattern);
    ASSERT_EQ(combos[2].loads.size(), 2u);
    EXPECT_EQ(combos[2].loads[1].source_load_id, 3);
    EXPECT_EQ(combos[2].summary, (Texts{"DL M1 = 12 kN/m down", "LL M2 = 8 kN/m down"}));

    // Without patterns the same loads give one run per live row.
    EXPECT_EQ(names(build_generated_load_combinations(loads, "NSCP 2015", 0.5)),
              (Texts{"NSCP-01", "NSCP-02-1", "NSCP-03-1", "NSCP-06+"}));
}

TEST(GeneratedCombinations, PatternEdgeCases) {
    const std::vector<LoadPtr> loads = {member_udl(1, "Dead", 1, 10.0), member_udl(2, "Live", 1, 5.0),
                                        member_udl(3, "Live", 2, 5.0)};
    // A case that matches no Live load drops the L term; its 03 run repeats 1.2D.
    auto combos = build_generated_load_combinations(loads, "NSCP 2015", 0.5, {{2}, {99}}, {"A", "Z"});
    ASSERT_EQ(combos.size(), 5u);
    EXPECT_EQ(names(combos), (Texts{"NSCP-01", "NSCP-02-1-P02", "NSCP-02-1-P03", "NSCP-03-1-P04", "NSCP-06+"}));
    EXPECT_EQ(combos[2].formula, "1.2D  [Z]");
    EXPECT_EQ(combos[2].terms, (std::vector<CombinationTerm>{{"Dead", 1.2}}));

    // Empty cases are skipped but keep their place for the default label;
    // two cases with the same loads give one record, named after the first.
    combos = build_generated_load_combinations(loads, "NSCP 2015", 0.5, {{}, {2, 3}, {3, 2}}, {"first"});
    EXPECT_EQ(formulas(combos), (Texts{"1.4D", "1.2D + 1.6L  [Pattern 2]", "1.2D + 0.5L  [Pattern 2]", "0.9D"}));
    EXPECT_EQ(names(combos), (Texts{"NSCP-01", "NSCP-02-1-P02", "NSCP-03-1-P03", "NSCP-06+"}));

    // Only empty cases, or no Live load at all: no pattern applies.
    EXPECT_EQ(names(build_generated_load_combinations(loads, "NSCP 2015", 0.5, {{}, {}}, {"A", "B"})),
              (Texts{"NSCP-01", "NSCP-02-1", "NSCP-03-1", "NSCP-06+"}));
    EXPECT_EQ(names(build_generated_load_combinations({loads[0]}, "NSCP 2015", 0.5, {{2}}, {"A"})),
              (Texts{"NSCP-01", "NSCP-02-1", "NSCP-06+"}));
}

TEST(GeneratedCombinations, RecordsSurviveTheirStoredForm) {
    const auto combos = build_generated_load_combinations(worked_set(), "NSCP 2015", 0.5, {}, {});
    ASSERT_EQ(combos.size(), 11u);
    const Value v = combos[1].to_value();
    EXPECT_EQ(v.as_map().keys(),
              (Texts{"name", "code", "formula", "terms", "pattern", "loads", "display_loads", "summary"}));
    EXPECT_EQ(v.get("name"), Value("NSCP-02-1"));
    EXPECT_TRUE(v.get("pattern").is_null());
    EXPECT_EQ(v.get("terms"), Value(Value::List{Value::List{"Dead", 1.2}, Value::List{"Live", 1.6}}));
    EXPECT_EQ(v.get("summary"), Value(Value::List{"DL + LL M1 = 20 kN/m down"}));

    // A factored copy: the stored load record plus its three marks.
    const Value& copy = v.get("loads").at(1);
    Texts keys(logic::LOAD_FIELDS.begin(), logic::LOAD_FIELDS.end());
    keys.insert(keys.end(), {"_combination_name", "_combination_factor", "_source_load_id"});
    EXPECT_EQ(copy.as_map().keys(), keys);
    EXPECT_EQ(copy.get("id"), Value(-2));
    EXPECT_EQ(copy.get("_combination_name"), Value("NSCP-02-1"));
    EXPECT_EQ(copy.get("_combination_factor"), Value(1.6));
    EXPECT_EQ(copy.get("_source_load_id"), Value(2));
    // A display copy: its combination name and the merged labels.
    const Value& shown = v.get("display_loads").at(0);
    EXPECT_EQ(shown.get("_combination_name"), Value("NSCP-02-1"));
    EXPECT_EQ(shown.get("_combined_source_labels"), Value(Value::List{"DL", "LL"}));
    EXPECT_EQ(shown.get("_combined_source_label"), Value("DL + LL"));
    EXPECT_EQ(shown.get("category"), Value("Custom: Combined"));

    // The store's reader takes such a record as a plain load.
    Value readable = copy;
    readable["id"] = 5;
    Load expected = combos[1].loads[1].load;
    expected.id = 5;
    EXPECT_EQ(*logic::load_from_record(readable), expected);

    for (const auto& c : combos) EXPECT_EQ(GeneratedCombination::from_value(c.to_value()), c) << c.name;
    const auto patterned = build_generated_load_combinations(worked_set(), "NSCP 2015", 0.5, {{2}}, {"A"});
    ASSERT_GE(patterned.size(), 2u);
    EXPECT_EQ(GeneratedCombination::from_value(patterned[1].to_value()), patterned[1]);
    EXPECT_EQ(combinations_to_values(patterned).size(), patterned.size());

    Value bad = v;
    bad["terms"] = Value::List{Value::List{"Dead"}};
    EXPECT_THROW(GeneratedCombination::from_value(bad), core::TypeError);
    bad = v;
    bad.get("loads").at(0)["_source_load_id"] = "two";
    EXPECT_THROW(GeneratedCombination::from_value(bad), core::TypeError);
    EXPECT_THROW(GeneratedCombination::from_value(Value("x")), core::TypeError);
}

TEST(GeneratedCombinations, CaseLettersAndLeftOutCategories) {
    EXPECT_EQ(case_label("Roof Live Load"), "Lr");
    EXPECT_EQ(case_label("Temperature / Settlement"), "T");
    EXPECT_EQ(case_label("Snow"), "S");  // the classroom code
    EXPECT_EQ(case_label("Custom: Crane"), "C");

    const std::vector<LoadPtr> loads = {member_udl(1, "Dead", 1, 1.0),   member_udl(2, "Snow", 1, 1.0),
                                        member_udl(3, "Custom: Crane", 1, 1.0), definition(4, "Ash"),
                                        member_udl(5, "Ash", 1, 1.0),    member_udl(6, "Fluid", 1, 1.0),
                                        member_udl(7, "Snow", 2, 1.0)};
    EXPECT_EQ(categories_left_out(loads, "NSCP 2015"), (Texts{"Snow", "Custom: Crane", "Ash"}));
    EXPECT_EQ(categories_left_out(loads, "ACI 318-25"), (Texts{"Snow", "Custom: Crane", "Ash", "Fluid"}));
}

TEST(GeneratedCombinations, FingerprintFollowsTheAppliedLoads) {
    const auto loads = worked_set();
    const std::string print = applied_loads_fingerprint(loads);
    EXPECT_EQ(print.size(), 16u);
    EXPECT_EQ(applied_loads_fingerprint(worked_set()), print);  // fresh, equal records
    EXPECT_NE(applied_loads_fingerprint({}), print);

    auto changed = [&](auto edit) {
        auto copy = worked_set();
        edit(copy);
        return applied_loads_fingerprint(copy);
    };
    EXPECT_NE(changed([](auto& v) { v[1]->w_kNpm = 5.5; }), print);
    EXPECT_NE(changed([](auto& v) { v[2]->node_id = 4; }), print);
    EXPECT_NE(changed([](auto& v) { v.erase(v.begin() + 3); }), print);
    EXPECT_NE(changed([](auto& v) { v.push_back(member_udl(9, "Live", 2, 1.0)); }), print);
    EXPECT_NE(changed([](auto& v) { std::swap(v[0], v[1]); }), print);
    // An unplaced definition takes no part.
    EXPECT_EQ(changed([](auto& v) { v[4]->w_kNpm = 1.0; }), print);
}

TEST(PatternCases, StoredForm) {
    const Value stored = Value::List{Value::List{3, 1, 3}, Value::List{2.0, "x", 1.5}, Value("bad"), Value::List{}};
    EXPECT_EQ(pattern_cases_from_value(stored), (std::vector<PatternCase>{{1, 3}, {2}, {}, {}}));
    EXPECT_TRUE(pattern_cases_from_value(Value()).empty());
    EXPECT_EQ(pattern_cases_to_value({{3, 1}, {2}}), Value(Value::List{Value::List{1, 3}, Value::List{2}}));
}

// --- story-by-span patterns ---------------------------------------------------------

// A frame drawn with y downward: story s (1 = top) at y = -3·(stories − s),
// so the lowest floor lies at y = 0.  Beams are entered bottom first and
// right to left, between columns, so the numbering has to sort them.  The
// beam of cell (s, j) is member 10·s + j and carries the Live load 100·s + j.
struct Frame {
    std::vector<FrameMember> members;
    std::vector<LoadPtr> loads;
};

LoadPtr live_on(std::int64_t id, std::optional<std::int64_t> member, std::optional<std::int64_t> node = std::nullopt) {
    auto l = std::make_shared<Load>(id, "udl", member ? "member" : "node");
    l->category = "Live";
    l->member_id = member;
    l->node_id = node;
    return l;
}

Frame grid(int stories, int spans) {
    Frame f;
    std::int64_t column = 900;
    for (int s = stories; s >= 1; --s) {
        const double y = -3.0 * (stories - s);
        for (int j = spans; j >= 1; --j) {
            f.members.push_back({10 * s + j, 4.0 * j, y, 4.0 * (j - 1), y});
            f.members.push_back({column++, 4.0 * j, y, 4.0 * j, y + 3.0});
        }
        f.members.push_back({column++, 0.0, y, 0.0, y + 3.0});
    }
    for (int s = 1; s <= stories; ++s)
        for (int j = 1; j <= spans; ++j) f.loads.push_back(live_on(100 * s + j, 10 * s + j));
    return f;
}

TEST(StorySpanPatterns, RegularFrames) {
    struct Case {
        int stories, spans;
        std::vector<std::pair<std::string, Ids>> expected;
    };
    const std::vector<Case> cases = {
        {1, 1, {{"All stories / all spans", {101}}}},
        {1, 3,
         {{"All stories / all spans", {101, 102, 103}},
          {"Odd-numbered spans", {101, 103}},
          {"Even-numbered spans", {102}},
          {"Span 1 only", {101}},
          {"Span 3 only", {103}},
          {"Adjacent spans 1-2", {101, 102}},
          {"Adjacent spans 2-3", {102, 103}}}},
        {2, 3,
         {{"All stories / all spans", {101, 102, 103, 201, 202, 203}},
          {"Odd-numbered spans", {101, 103, 201, 203}},
          {"Even-numbered spans", {102, 202}},
          {"Span 1 only", {101, 201}},
          {"Span 3 only", {103, 203}},
          {"Adjacent spans 1-2", {101, 102, 201, 202}},
          {"Adjacent spans 2-3", {102, 103, 202, 203}},
          {"Odd-numbered stories", {101, 102, 103}},
          {"Even-numbered stories", {201, 202, 203}},
          {"Odd stories / odd spans", {101, 103}},
          {"Odd stories / even spans", {102}},
          {"Even stories / odd spans", {201, 203}},
          {"Even stories / even spans", {202}}}},
        {3, 1,
         {{"All stories / all spans", {101, 201, 301}},
          {"Odd-numbered stories", {101, 301}},
          {"Even-numbered stories", {201}},
          {"Story 1 only", {101}},  // the top beam
          {"Story 3 only", {301}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.stories) + " x " + std::to_string(c.spans));
        const Frame f = grid(c.stories, c.spans);
        const auto p = build_story_span_live_load_patterns(f.members, f.loads);
        EXPECT_EQ(p.story_count, c.stories);
        EXPECT_EQ(p.span_count, c.spans);
        EXPECT_TRUE(p.ignored_load_ids.empty());
        ASSERT_EQ(p.labels.size(), c.expected.size());
        ASSERT_EQ(p.patterns.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(p.labels[i], c.expected[i].first);
            EXPECT_EQ(p.patterns[i], c.expected[i].second) << p.labels[i];
        }
    }
}

TEST(StorySpanPatterns, ThreeStoriesFourSpansDropOnlyStoryTwo) {
    const Frame f = grid(3, 4);
    const auto p = build_story_span_live_load_patterns(f.members, f.loads);
    ASSERT_EQ(p.patterns.size(), 18u);
    EXPECT_EQ(p.labels,
              (Texts{"All stories / all spans", "Odd-numbered spans", "Even-numbered spans", "Span 1 only", "Span 2 only",
                     "Span 3 only", "Span 4 only", "Adjacent spans 1-2", "Adjacent spans 2-3", "Adjacent spans 3-4",
                     "Odd-numbered stories", "Even-numbered stories", "Odd stories / odd spans",
                     "Odd stories / even spans", "Even stories / odd spans", "Even stories / even spans",
                     "Story 1 only", "Story 3 only"}));
    EXPECT_EQ(p.patterns[14], (Ids{201, 203}));
    EXPECT_EQ(p.patterns[16], (Ids{101, 102, 103, 104}));
}

TEST(StorySpanPatterns, IrregularFrameNumbersSpansFromTheLeftOfEachLevel) {
    // One beam on top over the middle bay, three below.
    Frame f;
    f.members = {{21, 0, 0, 4, 0}, {22, 4, 0, 8, 0}, {23, 8, 0, 12, 0}, {11, 4, -3, 8, -3},
                 {901, 4, 0, 4, -3}, {902, 8, 0, 8, -3}};
    for (auto [load, member] : std::vector<std::pair<int, int>>{{101, 11}, {201, 21}, {202, 22}, {203, 23}})
        f.loads.push_back(live_on(load, member));
    const auto p = build_story_span_live_load_patterns(f.members, f.loads);
    EXPECT_EQ(p.story_count, 2);
    EXPECT_EQ(p.span_count, 3);
    const std::vector<std::pair<std::string, Ids>> expected = {
        {"All stories / all spans", {101, 201, 202, 203}},
        {"Odd-numbered spans", {101, 201, 203}},
        {"Even-numbered spans", {202}},
        {"Span 1 only", {101, 201}},
        {"Span 3 only", {203}},
        {"Adjacent spans 1-2", {101, 201, 202}},
        {"Adjacent spans 2-3", {202, 203}},
        {"Odd-numbered stories", {101}},
        {"Even-numbered stories", {201, 202, 203}},
        {"Even stories / odd spans", {201, 203}},
    };
    ASSERT_EQ(p.labels.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(p.labels[i], expected[i].first);
        EXPECT_EQ(p.patterns[i], expected[i].second);
    }
}

TEST(StorySpanPatterns, LoadsOffTheCells) {
    Frame f = grid(1, 2);
    f.members.push_back({50, 0, 0, 4, -3});  // inclined brace
    auto dead = live_on(7, 11);
    dead->category = "Dead";
    auto uncategorised = live_on(8, 11);
    uncategorised->category.reset();
    auto lower = live_on(9, 12);
    lower->category = "live";
    f.loads = {live_on(5, 900), live_on(101, 11), live_on(1, std::nullopt, 4), live_on(3, std::nullopt),
               live_on(6, 50),  live_on(102, 11), dead, uncategorised, lower, live_on(4, 777), nullptr};
    const auto p = build_story_span_live_load_patterns(f.members, f.loads);
    EXPECT_EQ(p.ignored_load_ids, (std::vector<std::int64_t>{5, 1, 6, 4}));
    // Two live loads on one beam are always together; span 2 has none.
    EXPECT_EQ(p.labels, (Texts{"All stories / all spans"}));
    EXPECT_EQ(p.patterns, (std::vector<PatternCase>{{101, 102}}));
}

TEST(StorySpanPatterns, NoFrameOrNoLiveLoad) {
    const std::vector<LoadPtr> loads = {live_on(1, 3), live_on(2, std::nullopt, 4), live_on(3, std::nullopt)};
    auto p = build_story_span_live_load_patterns({}, loads);
    EXPECT_EQ(p.story_count, 0);
    EXPECT_EQ(p.span_count, 0);
    EXPECT_TRUE(p.patterns.empty());
    EXPECT_TRUE(p.labels.empty());
    EXPECT_EQ(p.ignored_load_ids, (std::vector<std::int64_t>{1, 2}));

    p = build_story_span_live_load_patterns({{3, 0, 0, 0, 3}}, loads);  // a column alone
    EXPECT_EQ(p.story_count, 0);
    EXPECT_EQ(p.ignored_load_ids, (std::vector<std::int64_t>{1, 2}));

    const Frame f = grid(2, 2);
    p = build_story_span_live_load_patterns(f.members, {});
    EXPECT_EQ(p.story_count, 2);
    EXPECT_EQ(p.span_count, 2);
    EXPECT_TRUE(p.patterns.empty());
}

TEST(StorySpanPatterns, LevelsAndSpanOrder) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Member 1 rises by 1e-6 m and is horizontal; 3 rises by 2e-6 m and is
    // not.  Means 5.0000001 and 5.0000004 round to one level, 5.0000006 to
    // the next.  Members 7 and 4 share a centre x on the top level (y −1)
    // and go by id.  A NaN row is skipped.
    const std::vector<FrameMember> members = {
        {1, 0, 0.0, 4, 1e-6}, {3, 4, 0.0, 8, 2e-6},
        {5, 0, 5.0000001, 4, 5.0000001}, {6, 8, 5.0000004, 12, 5.0000004}, {8, 4, 5.0000006, 8, 5.0000006},
        {7, 0, -1, 4, -1}, {4, 1, -1, 3, -1},  {9, 0, nan, 4, nan},
    };
    std::vector<LoadPtr> loads;
    for (std::int64_t m : {1, 3, 5, 6, 8, 7, 4, 9}) loads.push_back(live_on(m, m));
    const auto p = build_story_span_live_load_patterns(members, loads);
    EXPECT_EQ(p.story_count, 4);  // y −1 (top), 0, 5, 5.000001
    EXPECT_EQ(p.span_count, 2);
    EXPECT_EQ(p.ignored_load_ids, (std::vector<std::int64_t>{3, 9}));
    std::map<std::string, Ids> by_label;
    for (std::size_t i = 0; i < p.labels.size(); ++i) by_label[p.labels[i]] = p.patterns[i];
    EXPECT_EQ(by_label["Odd-numbered spans"], (Ids{1, 4, 5, 8}));
    EXPECT_EQ(by_label["Story 1 only"], (Ids{4, 7}));
    EXPECT_EQ(by_label["Story 2 only"], (Ids{1}));
    EXPECT_EQ(by_label["Story 3 only"], (Ids{5, 6}));
    EXPECT_EQ(by_label["Story 4 only"], (Ids{8}));
    EXPECT_EQ(by_label["Odd stories / odd spans"], (Ids{4, 5}));
}

TEST(StorySpanPatterns, SideBySideFramesShareStories) {
    Frame f;
    f.members = {{1, 0, 0, 4, 0}, {2, 20, 0, 24, 0}, {3, 0, -3, 4, -3}, {4, 20, -3, 24, -3}};
    for (std::int64_t m = 1; m <= 4; ++m) f.loads.push_back(live_on(m, m));
    const auto p = build_story_span_live_load_patterns(f.members, f.loads);
    EXPECT_EQ(p.story_count, 2);
    EXPECT_EQ(p.span_count, 2);
    ASSERT_GE(p.patterns.size(), 2u);
    EXPECT_EQ(p.patterns[1], (Ids{1, 3}));  // "Odd-numbered spans": the left frame
    EXPECT_EQ(p.labels[1], "Odd-numbered spans");
}

// --- older pattern generator ------------------------------------------------------

LoadPtr live_definition(std::int64_t id, Texts targets, std::string category = "Live") {
    auto l = std::make_shared<Load>(id, "udl", "member");
    l->category = std::move(category);
    l->applied_targets = std::move(targets);
    return l;
}

LoadPtr copy_of(std::int64_t id, std::int64_t definition, std::string category = "Live") {
    auto l = std::make_shared<Load>(id, "udl", "member");
    l->category = std::move(category);
    l->definition_id = definition;
    l->member_id = 1;
    return l;
}

TEST(LegacyLiveLoadPatterns, EveryNonEmptyUnionOfDefinitions) {
    const std::vector<LoadPtr> store = {
        live_definition(1, {"M1", "M2"}), copy_of(4, 1), copy_of(5, 1),
        live_definition(2, {"N3"}),       copy_of(6, 2, "Dead"),  // a copy counts whatever its category
        live_definition(8, {"M4"}, "Dead"), copy_of(9, 8, "Dead"),
        live_definition(3, {"M7"}),       copy_of(7, 3),
    };
    const auto r = legacy_live_load_patterns(store);
    ASSERT_FALSE(r.warning);
    EXPECT_EQ(r.definition_count, 3u);
    EXPECT_EQ(r.patterns, (std::vector<PatternCase>{{4, 5}, {6}, {4, 5, 6}, {7}, {4, 5, 7}, {6, 7}, {4, 5, 6, 7}}));
    EXPECT_EQ(r.heading(), "3 defined Live loads \u2192 7 non-empty load patterns.");
    ASSERT_EQ(r.rows.size(), 7u);
    EXPECT_EQ(r.rows[4].id, "5");
    EXPECT_EQ(r.rows[4].pattern, "Pattern 5");
    // Each active definition once, by its library number, not by the ids
    // of its placed copies.
    EXPECT_EQ(r.rows[4].active_loads, "L1, L3");
    EXPECT_EQ(r.rows[4].targets, "L1 \u2192 M1, M2; L3 \u2192 M7");
    EXPECT_EQ(r.rows[1].targets, "L2 \u2192 N3");
    // The window's names for the targets.
    const auto named = legacy_live_load_patterns(store, [](std::string_view t) {
        return t == "M1" ? std::string("AB") : t == "M2" ? std::string("BC") : std::string(t);
    });
    EXPECT_EQ(named.rows[0].targets, "L1 \u2192 AB, BC");
    EXPECT_EQ(named.patterns, r.patterns);
}

TEST(LegacyLiveLoadPatterns, Refusals) {
    auto many = [](int n, bool last_unapplied) {
        std::vector<LoadPtr> store;
        for (int i = 1; i <= n; ++i) {
            store.push_back(live_definition(i, last_unapplied && i == n ? Texts{} : Texts{"M1"}));
            store.push_back(copy_of(100 + i, i));
        }
        return store;
    };
    struct Case {
        const char* what;
        std::vector<LoadPtr> store;
        std::string warning;
    };
    const std::string unapplied = "Live load(s) [3, 5] have not been applied to the frame yet.";
    const std::vector<Case> cases = {
        {"empty store", {}, std::string(LEGACY_NO_LIVE_DEFINITION)},
        {"dead only", {live_definition(1, {"M1"}, "Dead")}, std::string(LEGACY_NO_LIVE_DEFINITION)},
        {"live copies without a live definition", {copy_of(2, 1)}, std::string(LEGACY_NO_LIVE_DEFINITION)},
        {"letter case", {live_definition(1, {"M1"}, "live")}, std::string(LEGACY_NO_LIVE_DEFINITION)},
        {"two unapplied", {live_definition(1, {"M1"}), live_definition(3, {}), live_definition(5, {})}, unapplied},
        {"thirteen", many(13, false), std::string(LEGACY_TOO_MANY)},
        {"thirteen, one unapplied", many(13, true), "Live load(s) [13] have not been applied to the frame yet."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = legacy_live_load_patterns(c.store);
        EXPECT_EQ(r.warning, c.warning);
        EXPECT_TRUE(r.patterns.empty());
        EXPECT_TRUE(r.rows.empty());
    }
    const auto twelve = legacy_live_load_patterns(many(12, false));
    EXPECT_FALSE(twelve.warning);
    ASSERT_EQ(twelve.patterns.size(), 4095u);
    EXPECT_EQ(twelve.patterns.back().size(), 12u);
    EXPECT_EQ(twelve.rows.back().pattern, "Pattern 4095");
}

TEST(LegacyLiveLoadPatterns, DefinitionWithoutCopiesGivesEmptyPatterns) {
    const auto r = legacy_live_load_patterns({live_definition(1, {"M1"})});
    ASSERT_FALSE(r.warning);
    EXPECT_EQ(r.patterns, (std::vector<PatternCase>{{}}));
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0].active_loads, "");
    EXPECT_EQ(r.rows[0].targets, "");
    EXPECT_EQ(r.heading(), "1 defined Live loads \u2192 1 non-empty load patterns.");
}

}  // namespace
