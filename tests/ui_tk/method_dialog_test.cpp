// The method dialog's tables, sizing, preselection, deflection order and
// cut texts, and the classification dialog's facts, without a display.
#include "ui_tk/method_dialog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "solution/labels.hpp"
#include "solver/methods/truss.hpp"
#include "support/structures.hpp"
#include "ui_tk/technical_dialog.hpp"

namespace md = ui_tk::method_dialog;
using engine::types::Classification;
using engine::types::Determinacy;
using engine::types::MethodOption;
using engine::types::MethodState;

namespace {

MethodOption opt(const std::string& code, const std::string& category, MethodState state, int rank) {
    return MethodOption(code, code + " title", category, state, "because", {}, rank);
}

Classification with_methods(std::vector<MethodOption> methods, int degree = 0, int h = 0,
                            std::string stability = "Stable", std::string stype = "beam") {
    return Classification(std::move(stype), "Propped Cantilever", std::move(stability), {},
                          Determinacy(4, 1, 2, h, degree, degree, 0, "r + 3m = 7 > 3j + h = 6"), {}, 1,
                          std::move(methods), {}, {}, true);
}

TEST(MethodDialogSize, FitsTheScreen) {
    struct Case {
        long long sw, sh, req;
        int w, h;
    };
    // Width min(720, sw - 48) but not below 320; height max(420, req)
    // within sh - 96 but not below 300.
    for (const Case& c : {Case{800, 600, 900, 720, 504}, Case{700, 900, 500, 652, 500}, Case{300, 200, 900, 320, 300},
                          Case{800, 900, 300, 720, 420}, Case{1920, 1080, 620, 720, 620}}) {
        const auto [w, h] = md::bounded_method_dialog_size(c.sw, c.sh, c.req);
        EXPECT_EQ(w, c.w) << c.sw << "x" << c.sh << " " << c.req;
        EXPECT_EQ(h, c.h) << c.sw << "x" << c.sh << " " << c.req;
    }
    // Wrap widths: 700 px screen → dialog 652 → 542; 300 px → 320 → 260.
    EXPECT_EQ(md::method_dialog_wrap_width(652), 542);
    EXPECT_EQ(md::method_dialog_wrap_width(320), 260);
}

TEST(MethodDialogSize, PlacedClearOfTheScreensEdges) {
    struct Case {
        const char* what;
        long long sw, sh, ox, oy, ow, oh;
        int w, h, x, y;
    };
    for (const Case& c : {
             // Centred over a main window as tall as the screen: 48 px above
             // and below the 664 px dialog, 323 at the sides.
             Case{"1366x760 under a 1280x760 window", 1366, 760, 0, 0, 1280, 760, 720, 664, 280, 48},
             // A main window moved down or off the screen's left edge:
             // kept 48 px from the foot and 24 from the left.
             Case{"window moved down", 1024, 640, 0, 300, 1280, 760, 720, 544, 280, 48},
             Case{"window moved left", 1024, 640, -600, 0, 1280, 760, 720, 544, 24, 48},
             Case{"small over a large window", 1920, 1080, 100, 100, 1600, 900, 720, 420, 540, 340},
             // Too tall for the margins: centred on the screen.
             Case{"tiny screen", 300, 200, 0, 0, 300, 200, 320, 300, 0, 0},
             Case{"barely larger", 800, 380, 0, 0, 800, 380, 720, 300, 40, 40},
         }) {
        const auto [x, y] = md::method_dialog_position(c.sw, c.sh, c.ox, c.oy, c.ow, c.oh, c.w, c.h);
        EXPECT_EQ(x, c.x) << c.what;
        EXPECT_EQ(y, c.y) << c.what;
    }
}

TEST(MethodDialogTables, BadgesAndSets) {
    EXPECT_EQ(md::badge_label(MethodState::RECOMMENDED), "Recommended");
    EXPECT_EQ(md::badge_label(MethodState::NEEDS_DATA), "Needs data");
    EXPECT_EQ(md::badge_label(MethodState::NOT_APPLICABLE), "Not applicable");
    EXPECT_EQ(md::badge_label(MethodState::AVAILABLE), "");
    EXPECT_EQ(md::BADGE.at(MethodState::RECOMMENDED), "#15803d");
    EXPECT_EQ(md::BADGE.at(MethodState::NEEDS_DATA), "#92400e");
    EXPECT_EQ(md::BADGE.at(MethodState::NOT_APPLICABLE), "#64748b");
    EXPECT_FALSE(md::BADGE.contains(MethodState::AVAILABLE));
    EXPECT_TRUE(md::ADVANCED.contains("direct_stiffness"));
    EXPECT_FALSE(md::ADVANCED.contains("slope_deflection"));
    EXPECT_TRUE(md::DISPLACEMENT.contains("kani"));
    EXPECT_FALSE(md::DISPLACEMENT.contains("force_method"));
    EXPECT_EQ(md::BG, ui_tk::SURFACE);
    EXPECT_EQ(md::title_case("beam"), "Beam");
    EXPECT_EQ(md::title_case("tRUSS frame"), "Truss Frame");
}

TEST(ClassificationFacts, RowsAndTexts) {
    const auto facts = md::classification_facts(with_methods({}, 2, 2));
    ASSERT_EQ(facts.size(), 6u);
    const std::vector<std::pair<std::string, std::string>> want = {
        {"Structure type", "Beam"},
        {"Configuration", "Propped Cantilever"},
        {"Stability", "Stable"},
        {"Static condition", "Statically indeterminate (degree 2)"},
        {"Determinacy", "r + 3m = 7 > 3j + h = 6"},
        {"Internal hinges", "2"},
    };
    EXPECT_EQ(facts, want);
    EXPECT_EQ(md::classification_facts(with_methods({}, 0, 0))[3].second, "Statically determinate");
    EXPECT_EQ(md::classification_facts(with_methods({}, 0, 0))[5].second, "None");
    EXPECT_EQ(md::classification_facts(with_methods({}, -1, 0))[3].second, "Too few supports or members (1 short)");

    EXPECT_EQ(md::stability_colour("Stable"), ui_tk::SUCCESS);
    EXPECT_EQ(md::stability_colour("Unstable"), ui_tk::ERROR);
    EXPECT_EQ(md::stability_colour("Potential mechanism"), ui_tk::WARNING);
    EXPECT_EQ(md::stability_colour("Wobbly"), ui_tk::INK);
}

TEST(MethodDialogSubtitle, JoinsTypeConfigurationStabilityAndCondition) {
    EXPECT_EQ(md::method_dialog_subtitle(with_methods({}, 0)),
              "Beam \u00b7 Propped Cantilever \u00b7 Stable \u00b7 Statically determinate");
    EXPECT_EQ(md::method_dialog_subtitle(with_methods({}, 2)),
              "Beam \u00b7 Propped Cantilever \u00b7 Stable \u00b7 Statically indeterminate (degree 2)");
}

TEST(MethodDialogPreselection, Rules) {
    using S = MethodState;
    const Classification cls = with_methods({
        opt("moment_distribution", "primary", S::NEEDS_DATA, 2),
        opt("force_method", "primary", S::RECOMMENDED, 3),
        opt("slope_deflection", "primary", S::AVAILABLE, 4),
        opt("portal_method", "approximate", S::AVAILABLE, 1),
        opt("cantilever_method", "approximate", S::NOT_APPLICABLE, 2),
    });
    // A last choice that now needs data gives way to the first selectable.
    EXPECT_EQ(md::preselected_primary(cls, "moment_distribution"), "force_method");
    // A selectable last choice stays, also among the approximate methods.
    EXPECT_EQ(md::preselected_primary(cls, "slope_deflection"), "slope_deflection");
    EXPECT_EQ(md::preselected_primary(cls, "portal_method"), "portal_method");
    EXPECT_EQ(md::preselected_primary(cls, "cantilever_method"), "force_method");
    // Without a last choice an approximate method is never chosen.
    EXPECT_EQ(md::preselected_primary(cls, std::nullopt), "force_method");
    EXPECT_EQ(md::preselected_primary(cls, ""), "force_method");

    // First by rank not applicable, second available: the second.
    const Classification second = with_methods({
        opt("b_available", "primary", S::AVAILABLE, 2),
        opt("a_not_applicable", "primary", S::NOT_APPLICABLE, 1),
    });
    EXPECT_EQ(md::preselected_primary(second, std::nullopt), "b_available");
    // None selectable: the first by rank all the same.
    const Classification none = with_methods({
        opt("later", "primary", S::NEEDS_DATA, 5),
        opt("first", "primary", S::NOT_APPLICABLE, 1),
    });
    EXPECT_EQ(md::preselected_primary(none, "later"), "first");
    // No primary option at all.
    EXPECT_EQ(md::preselected_primary(with_methods({opt("portal_method", "approximate", S::AVAILABLE, 1)}),
                                      std::nullopt),
              "");
}

std::vector<std::string> codes(const std::vector<MethodOption>& offers) {
    std::vector<std::string> out;
    for (const auto& o : offers) out.push_back(o.code());
    return out;
}

TEST(MethodDialogDeflection, DisplacementMethodsPutTheirOwnResultsFirst) {
    using S = MethodState;
    const Classification cls = with_methods({
        opt("slope_deflection", "primary", S::RECOMMENDED, 1),
        opt("force_method", "primary", S::AVAILABLE, 2),
        opt("virtual_work", "deflection", S::AVAILABLE, 3),
        opt("double_integration", "deflection", S::RECOMMENDED, 1),
        opt("from_displacement_method", "deflection", S::AVAILABLE, 9),
        opt("moment_area", "deflection", S::NOT_APPLICABLE, 2),
    });
    const std::vector<std::string> displacement = {"from_displacement_method", "double_integration", "moment_area",
                                                   "virtual_work"};
    const std::vector<std::string> other = {"double_integration", "moment_area", "virtual_work"};
    EXPECT_EQ(codes(md::deflection_options(cls, "slope_deflection")), displacement);
    EXPECT_EQ(codes(md::deflection_options(cls, "direct_stiffness")), displacement);
    EXPECT_EQ(codes(md::deflection_options(cls, "force_method")), other);
    EXPECT_EQ(codes(md::deflection_options(cls, "")), other);

    // A choice still offered is kept; one no longer offered falls to the
    // first offer; nothing offered gives "".
    const auto disp = md::deflection_options(cls, "slope_deflection");
    EXPECT_EQ(md::settled_deflection(disp, "virtual_work"), "virtual_work");
    EXPECT_EQ(md::settled_deflection(disp, ""), "from_displacement_method");
    const auto plain = md::deflection_options(cls, "force_method");
    EXPECT_EQ(md::settled_deflection(plain, "from_displacement_method"), "double_integration");
    EXPECT_EQ(md::settled_deflection({}, "virtual_work"), "");

    // A cable offers no deflection method.
    EXPECT_TRUE(md::deflection_options(with_methods({opt("cable_analysis", "primary", S::RECOMMENDED, 1)}, 0, 0,
                                                    "Stable", "cable"),
                                       "cable_analysis")
                    .empty());
}

// Without E and the section a beam or frame's deflection is over EI, a
// truss's over EA: the note names what the structure needs.
TEST(MethodDialogDeflection, ConstantStiffnessNoteNamesWhatTheStructureNeeds) {
    EXPECT_EQ(md::constant_stiffness_note("truss"), "E and A are not assigned: the deflection will be shown in terms of EA.");
    for (const char* stype : {"beam", "frame"}) {
        EXPECT_EQ(md::constant_stiffness_note(stype),
                  "E and I are not assigned: the deflection will be shown in terms of EI.");
    }
}

// A section assigned with A = 0 and I = 0 is no missing section: the note
// names it and its zero values.
TEST(MethodDialogDeflection, ConstantStiffnessNoteNamesAZeroSection) {
    using model::structure::Member;
    using model::structure::Node;
    using model::structure::Support;
    const model::structure::StructuralModel zero({Node(1, 0, 0), Node(2, 6, 0)},
                                                 {Member(1, 1, 2, "auto", false, false, 200e6, 0.0, 0.0, "W", "S")},
                                                 {Support(1, "pin"), Support(2, "roller")});
    EXPECT_EQ(md::constant_stiffness_note(zero, "beam"),
              "The section \"W\" (member AB) has A = 0 and I = 0: the deflection will be shown in terms of EI.");
    EXPECT_EQ(md::constant_stiffness_note(zero, "truss"),
              "The section \"W\" (member AB) has A = 0: the deflection will be shown in terms of EA.");
    const model::structure::StructuralModel bare({Node(1, 0, 0), Node(2, 6, 0)}, {Member(1, 1, 2)},
                                                 {Support(1, "pin"), Support(2, "roller")});
    EXPECT_EQ(md::constant_stiffness_note(bare, "beam"),
              "E and I are not assigned: the deflection will be shown in terms of EI.");
}

TEST(MethodDialogCut, PickRulesAndCutLine) {
    std::vector<int> picked;
    EXPECT_TRUE(md::add_cut_member(picked, 2));
    EXPECT_TRUE(md::add_cut_member(picked, 1));
    EXPECT_FALSE(md::add_cut_member(picked, 2));  // a second click does not toggle
    EXPECT_TRUE(md::add_cut_member(picked, 5));
    EXPECT_TRUE(md::add_cut_member(picked, 7));   // a K panel is cut through four
    EXPECT_FALSE(md::add_cut_member(picked, 8));  // a fifth member is ignored
    EXPECT_EQ(picked, (std::vector<int>{2, 1, 5, 7}));

    // A two-span beam on joints 1 (x 0), 2 (x 4) and 3 (x 8), supported at 1
    // and 3: supported joints letter first, so 1 is A, 3 is B and 2 is C;
    // a member's name puts its two letters in alphabetical order.
    using namespace model::structure;
    const StructuralModel model({Node(1, 0, 0), Node(2, 4, 0), Node(3, 8, 0)},
                                {test_support::member(1, 1, 2), test_support::member(2, 2, 3)},
                                {Support(1, "pin"), Support(3, "roller")});
    EXPECT_EQ(md::cut_line_text(model, {}), "Cut members: not selected (a section near mid-span is chosen)");
    // A cut the method refuses says why at once; one it takes reads bare.
    EXPECT_EQ(md::cut_line_text(model, {2, 1}),
              "Cut members: BC, AC \u2014 " + std::string(solver::methods::truss::NOT_TWO_PARTS));
    EXPECT_EQ(md::cut_line_text(model, {9}),
              "Cut members: M9 \u2014 " + std::string(solver::methods::truss::SELECT_ONE_TO_FOUR));
    const StructuralModel k = test_support::k_truss();
    const auto labels = solution::labels::make_labels(k);
    EXPECT_EQ(md::cut_line_text(k, {2, 6, 20, 21}), "Cut members: EH, GI, FI, FH");
    const std::string three = md::cut_line_text(k, {2, 6, 20});
    EXPECT_EQ(three.rfind("Cut members: EH, GI, FI \u2014 This cut does not divide the truss", 0), 0u) << three;
    EXPECT_NE(three.find("also crosses member " + labels.m(21)), std::string::npos) << three;
    EXPECT_EQ(md::needs_text({"E for Member 1", "I for Member 2"}), "Needs: E for Member 1; I for Member 2");
    // A large frame without sections: one need per member reads as one
    // item, its members listed up to a count.
    std::vector<std::string> many;
    for (int k = 1; k <= 1025; ++k) many.push_back("E, A and I for Member M" + std::to_string(k));
    many.push_back("a load case");
    EXPECT_EQ(md::needs_text(many),
              "Needs: E, A and I for Members M1, M2, M3, M4, M5, M6, M7, M8, M9, M10, M11, M12 \u2026 "
              "(+1013 more); a load case");
    EXPECT_EQ(md::needs_text({"E and I for Member AB", "E and I for Member BC", "E and A for Member CD"}),
              "Needs: E and I for Members AB, BC; E and A for Member CD");
}

}  // namespace

// The slow-method note's estimate as a person reads it: whole seconds below
// a minute and a half, then whole minutes, then hours; never "0".
TEST(SlowDeflection, DurationText) {
    struct Case {
        double seconds;
        const char* text;
    };
    for (const Case& c : {Case{0.2, "about 1 second"}, Case{2.2, "about 2 seconds"}, Case{89.0, "about 89 seconds"},
                          Case{90.0, "about 2 minutes"}, Case{1191.0, "about 20 minutes"},
                          Case{5399.0, "about 90 minutes"}, Case{5400.0, "about 2 hours"}}) {
        EXPECT_EQ(md::duration_text(c.seconds), c.text) << c.seconds;
    }
}

// Where the displacement method's results are not offered, a slow default
// stays (the note then says so); where they are, they replace it; a quick
// one stays either way.
TEST(SlowDeflection, DefaultDeflection) {
    const std::vector<MethodOption> with_displacements = {opt("from_displacement_method", "deflection", MethodState::AVAILABLE, 0),
                                                          opt("unit_load", "deflection", MethodState::RECOMMENDED, 1)};
    const std::vector<MethodOption> without = {opt("unit_load", "deflection", MethodState::RECOMMENDED, 1),
                                               opt("castigliano_deflection", "deflection", MethodState::AVAILABLE, 2)};
    const auto slow = [](std::string_view code) { return code == "unit_load"; };
    const auto quick = [](std::string_view) { return false; };
    EXPECT_EQ(md::default_deflection(with_displacements, "unit_load", slow), "from_displacement_method");
    EXPECT_EQ(md::default_deflection(with_displacements, "unit_load", quick), "unit_load");
    EXPECT_EQ(md::default_deflection(without, "unit_load", slow), "unit_load");
    EXPECT_EQ(md::default_deflection(without, "", slow), "unit_load");
    EXPECT_EQ(md::default_deflection({}, "unit_load", slow), "");
}

// A classical method far slower than the direct stiffness method on a large
// frame is not the dialog's own choice there: a small frame keeps the
// recommended moment distribution; the largest predefined frame, 30 x 25
// (806 joints, 2,418 joint equations), and a 40 x 30 one (1,271 joints,
// 3,813 joint equations) get the direct stiffness method, and moment
// distribution, chosen all the same, says what it costs.  By the estimate,
// moment distribution takes 0.207 s at 30 x 25 against the stiffness run's
// 0.0186 s, 11 times as long (measured: 11 times in CPU time, 12 times in
// instructions), and at 40 x 30 0.207 s (3813/2418)^1.60 = 0.4290 s against
// 0.0186 s (3813/2418)^0.99 = 0.02920 s, 15 times as long; Kani's method
// (0.12 s there) and slope-deflection (0.11 s) are under a fifth of a
// second and so not slow.
TEST(SlowPrimary, LargeFrameDefaultsToStiffnessAndNamesTheCost) {
    struct Case {
        int bays, storeys;
        const char* chosen;
        bool md_slow;
        double seconds = 0.0, stiffness_seconds = 0.0;
        const char* times = "";
    };
    for (const Case& c : {Case{3, 3, "moment_distribution", false}, Case{10, 10, "moment_distribution", false},
                          Case{30, 25, "direct_stiffness", true, 0.2070, 0.01860, "11"},
                          Case{40, 30, "direct_stiffness", true, 0.4290, 0.02920, "15"}}) {
        SCOPED_TRACE(std::to_string(c.bays) + " x " + std::to_string(c.storeys));
        const auto model = test_support::storey_frame(c.storeys, c.bays, 3.5, 6.0, 10.0, 10.0, 0.0);
        const auto cls = app::commands::classify(model);
        ASSERT_EQ(cls->recommended("primary")->code(), "moment_distribution");
        const auto slow = [&](std::string_view code) { return md::slow_primary_cost(model, *cls, code).has_value(); };
        EXPECT_EQ(md::preselected_primary(*cls, std::nullopt, slow), c.chosen);
        EXPECT_EQ(slow("moment_distribution"), c.md_slow);
        EXPECT_FALSE(slow("kani"));
        EXPECT_FALSE(slow("slope_deflection"));
        EXPECT_FALSE(slow("direct_stiffness"));
        // The last run's choice still stands.
        EXPECT_EQ(md::preselected_primary(*cls, "moment_distribution", slow), "moment_distribution");
        if (!c.md_slow) continue;
        const auto cost = md::slow_primary_cost(model, *cls, "moment_distribution");
        EXPECT_NEAR(cost->seconds, c.seconds, 0.0005);
        EXPECT_NEAR(cost->stiffness_seconds, c.stiffness_seconds, 0.00005);
        const std::string stiffness = cls->find("direct_stiffness")->title();
        const std::string times = std::string("about ") + c.times + " times as long as";
        // Beside the Recommended badge of a method the dialog does not select.
        EXPECT_EQ(md::slow_primary_note(*cost, stiffness, true),
                  "Recommended for this kind of structure, but on this model it may take less than a second, " +
                      times + " \u201c" + stiffness +
                      "\u201d (estimated from the model\u2019s size), so it is selected only when you choose it. A "
                      "running analysis can be cancelled.");
        // A method without the badge; one the dialog selects all the same.
        EXPECT_EQ(md::slow_primary_note(*cost, stiffness, false).rfind("On this model it may take less than a second, " +
                                                                       times,
                                                                       0),
                  0u);
        EXPECT_NE(md::slow_primary_note(*cost, stiffness, true, true)
                      .find(", and no quicker method can run with the data at hand. A running analysis"),
                  std::string::npos);
    }
}

// Where the stiffness method cannot run (its sections are missing) or is
// slow itself, the first method by rank that is not slow is chosen; where
// every one is slow, the recommended one stays.
TEST(SlowPrimary, FallsBackToAMethodThatIsNotSlow) {
    using S = MethodState;
    struct Case {
        S stiffness;
        std::vector<std::string> slow;
        const char* chosen;
    };
    const Case cases[] = {
        {S::AVAILABLE, {"moment_distribution"}, "direct_stiffness"},
        {S::NEEDS_DATA, {"moment_distribution"}, "kani"},
        {S::NEEDS_DATA, {"moment_distribution", "kani"}, "slope_deflection"},
        {S::AVAILABLE, {"moment_distribution", "kani", "slope_deflection", "direct_stiffness"}, "moment_distribution"},
        {S::AVAILABLE, {}, "moment_distribution"},
    };
    for (const Case& c : cases) {
        const Classification cls = with_methods({
            opt("moment_distribution", "primary", S::RECOMMENDED, 1),
            opt("kani", "primary", S::AVAILABLE, 2),
            opt("slope_deflection", "primary", S::AVAILABLE, 3),
            opt("direct_stiffness", "primary", c.stiffness, 4),
            opt("portal_method", "approximate", S::AVAILABLE, 1),
        });
        const auto slow = [&](std::string_view code) {
            return std::find(c.slow.begin(), c.slow.end(), code) != c.slow.end();
        };
        EXPECT_EQ(md::preselected_primary(cls, std::nullopt, slow), c.chosen) << c.slow.size();
        // A selectable last choice decides, slow or not.
        EXPECT_EQ(md::preselected_primary(cls, "kani", slow), "kani");
        EXPECT_EQ(md::preselected_primary(cls, "portal_method", slow), "portal_method");
    }
}
