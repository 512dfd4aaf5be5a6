// Geometry of the window chrome, checked against hand-worked figures.
#include "style/chrome_layout.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "core/errors.hpp"

namespace {

using namespace style::chrome;

// ---- Lengths from the display scale ------------------------------------------

struct LengthCase {
    double ui_k;
    ChromeLengths expected;  // slant, pad, gap, min width, linespace addend
};

TEST(ChromeLengths, FollowTheScaleWithTiesToEven) {
    // 6 x 1.25 = 7.5 -> 8, 6 x 1.75 = 10.5 -> 10, 9 x 1.5 = 13.5 -> 14,
    // 5 x 1.5 = 7.5 -> 8: rounding half away from zero would give 11 at 1.75.
    const LengthCase cases[] = {
        {1.0, {9, 6, 5, 48, 16}},  {1.25, {11, 8, 6, 60, 20}}, {1.5, {14, 9, 8, 72, 24}},
        {1.75, {16, 10, 9, 84, 28}}, {2.0, {18, 12, 10, 96, 32}},
    };
    for (const auto& c : cases) EXPECT_EQ(chrome_lengths(c.ui_k), c.expected) << "ui_k " << c.ui_k;
}

TEST(ChromeLengths, ScaleFromDensityNeverBelowOne) {
    EXPECT_DOUBLE_EQ(ui_k_from_dpi(72.0), 1.0);
    EXPECT_DOUBLE_EQ(ui_k_from_dpi(96.0), 1.0);
    EXPECT_DOUBLE_EQ(ui_k_from_dpi(120.0), 1.25);
    EXPECT_DOUBLE_EQ(ui_k_from_dpi(168.0), 1.75);
    EXPECT_DOUBLE_EQ(ui_k_from_dpi(std::nullopt), 1.0);  // query failed
    EXPECT_DOUBLE_EQ(ui_k_from_dpi(std::numeric_limits<double>::quiet_NaN()), 1.0);
    EXPECT_DOUBLE_EQ(ui_k_from_dpi(std::numeric_limits<double>::infinity()), 1.0);
}

TEST(ChromeLengths, StripHeightHasAFloorOf38) {
    EXPECT_EQ(strip_height(15, 1.0), 38);   // 15 + 16 = 31
    EXPECT_EQ(strip_height(22, 1.0), 38);   // exactly 38
    EXPECT_EQ(strip_height(25, 1.0), 41);
    EXPECT_EQ(strip_height(25, 1.25), 45);  // 25 + 20
}

TEST(ChromeLengths, CommonPageHeightOnlyGrows) {
    EXPECT_EQ(common_page_height(0, 60, 1.0), 78);    // floor 78 beats 60 + 2
    EXPECT_EQ(common_page_height(0, 120, 1.0), 122);  // 120 + 2 beats the floor
    EXPECT_EQ(common_page_height(0, 0, 1.25), 98);    // 97.5 -> 98
    EXPECT_EQ(common_page_height(0, 0, 1.5), 117);
    EXPECT_EQ(common_page_height(0, 0, 2.0), 156);
    EXPECT_EQ(common_page_height(122, 60, 1.0), 122);  // a smaller page never shrinks it
}

// ---- Stage strip layout ------------------------------------------------------------

TEST(StageTables, PagesLabelsAndIcons) {
    EXPECT_EQ(page_index("Geometry"), 0u);
    EXPECT_EQ(page_index("Help"), 5u);
    EXPECT_EQ(page_index("Loads"), std::nullopt);  // a stage label, not a page
    EXPECT_EQ(default_stage_label("Create Loads"), "Loads");
    EXPECT_EQ(default_stage_label("Specifications"), "Specs");
    EXPECT_EQ(default_stage_label("Analysis and Design"), "Analysis & Results");
    EXPECT_EQ(default_stage_label("Settings"), "Settings");
    EXPECT_THROW(default_stage_label("Project"), core::KeyError);
    EXPECT_EQ(stage_text("Analysis & Results", true), "Analysis");
    EXPECT_EQ(stage_text("Analysis & Results", false), "Analysis & Results");
    EXPECT_EQ(stage_text("Geometry", true), "Geometry");
    EXPECT_EQ(stage_icon_size(140.0), 24);
    EXPECT_EQ(stage_icon_size(139.9), 16);
    EXPECT_EQ(stage_icon_size(std::nullopt), 16);
    EXPECT_EQ(stage_icon_path(STAGE_ICON_NAMES[5].second, 16), "assets/icons/stage_tools_16.png");
    EXPECT_EQ(STAGE_ICON_NAMES[5].first, "Settings");
}

// Every text 40 px wide, every stage with a 16-px icon.
StageLayout uniform_layout(bool compact, double ui_k = 1.0) {
    return stage_layout(
        compact, chrome_lengths(ui_k), [](std::string_view) { return 40; },
        [](std::string_view) { return std::optional<int>(16); });
}

TEST(StageLayout, WidthsAndStepsAtScaleOne) {
    // content 40 + 16 + 5 = 61, width max(48, 61 + 2 (9 + 6)) = 91, and the
    // next tab starts 91 - 9 + 2 = 84 further right.
    const StageLayout lay = uniform_layout(false);
    ASSERT_EQ(lay.tabs.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(lay.tabs[i].left, 1 + 84 * static_cast<int>(i));
        EXPECT_EQ(lay.tabs[i].width, 91);
        EXPECT_EQ(lay.tabs[i].icon_width, 16);
    }
    // 5 + 7 x 91 - 7 (9 - 2) = 593 = last running x (1 + 7 x 84) + 4.
    EXPECT_EQ(lay.width, 593);
    // The last tab's lower-right corner lies slant - 6 = 3 px past the strip.
    EXPECT_EQ(lay.tabs[6].left + lay.tabs[6].width - lay.width, 3);
    EXPECT_EQ(lay.tabs[0].target, std::nullopt);
    EXPECT_EQ(lay.tabs[4].target, "Analysis and Design");
}

TEST(StageLayout, ScaledLengthsAndMinimumWidth) {
    // ui_k 1.75 with no icons: content 40 + 2 (16 + 10) = 92; step 92 - 16 + 2.
    const StageLayout lay = stage_layout(
        false, chrome_lengths(1.75), [](std::string_view) { return 40; },
        [](std::string_view) { return std::optional<int>(); });
    EXPECT_EQ(lay.tabs[0].width, 92);
    EXPECT_EQ(lay.tabs[1].left, 1 + 78);
    EXPECT_EQ(lay.tabs[0].icon_width, std::nullopt);

    // A 10-px text gets the minimum width round(48 x 1.25) = 60, not 10 + 38.
    const StageLayout narrow = stage_layout(
        false, chrome_lengths(1.25), [](std::string_view) { return 10; }, nullptr);
    EXPECT_EQ(narrow.tabs[3].width, 60);
    EXPECT_EQ(narrow.tabs[1].left, 1 + 60 - 11 + 2);
}

TEST(StageLayout, CompactModeHasShortTextAndNoIcons) {
    std::map<std::string, int> measured;
    auto measure = [&](std::string_view text) {
        measured[std::string(text)] += 1;
        return 6 * static_cast<int>(text.size());
    };
    auto no_icon_query = [](std::string_view) -> std::optional<int> {
        ADD_FAILURE() << "icons are not read in compact mode";
        return 16;
    };
    const StageLayout lay = stage_layout(true, chrome_lengths(1.0), measure, no_icon_query);
    EXPECT_EQ(lay.tabs[4].text, "Analysis");
    EXPECT_EQ(lay.tabs[4].label, "Analysis & Results");
    EXPECT_EQ(lay.tabs[4].width, 6 * 8 + 30);
    EXPECT_EQ(measured.count("Analysis & Results"), 0u);
    for (const auto& t : lay.tabs) EXPECT_EQ(t.icon_width, std::nullopt);
    // "Help": 24 + 30 = 54; "Loads": 30 + 30 = 60; "Specs" 60.
    EXPECT_EQ(lay.tabs[6].width, 54);
}

TEST(StageStrip, ShapesAndContentAtScaleOne) {
    const StripMetrics m = strip_metrics(38);
    EXPECT_EQ(m.tab_height, 35);
    EXPECT_EQ(m.mid_y, 17);
    EXPECT_EQ(strip_metrics(41).mid_y, 18);  // 41 div 2 - 2

    const StageLayout lay = uniform_layout(false);
    const auto paints = paint_entries(lay, "Geometry", std::nullopt);
    const auto plain = tab_shapes(paints, 9, m.tab_height, 1);
    ASSERT_EQ(plain.size(), 7u);
    // First tab: corners (1,1), (83,1), (92,34), (10,34); highlight (1,2)-(82,2).
    const std::array<Point, 4> corners{Point{1, 1}, Point{83, 1}, Point{92, 34}, Point{10, 34}};
    EXPECT_EQ(plain[0].corners, corners);
    EXPECT_EQ(plain[0].highlight[0], (Point{1, 2}));
    EXPECT_EQ(plain[0].highlight[1], (Point{82, 2}));
    EXPECT_EQ(plain[0].line_width, 1);

    // At four times the size every coordinate and the line width scale.
    const auto big = tab_shapes(paints, 9, m.tab_height, 4);
    const std::array<Point, 4> big_corners{Point{4, 4}, Point{332, 4}, Point{368, 136}, Point{40, 136}};
    EXPECT_EQ(big[0].corners, big_corners);
    EXPECT_EQ(big[0].highlight[1], (Point{328, 8}));
    EXPECT_EQ(big[0].line_width, 4);

    // Content 61 centred in 91: starts at 1 + 15; icon centre (16 + 8, 18);
    // text after icon and gap at (37, 17).
    const ContentPlacement place = place_tab_content(lay.tabs[0], 40, 5, m.mid_y);
    ASSERT_TRUE(place.icon_centre.has_value());
    EXPECT_EQ(*place.icon_centre, (Point{24, 18}));
    EXPECT_EQ(place.text_anchor, (Point{37, 17}));

    // A short text-only tab is centred in the minimum width: 1 + (48 - 10) div 2.
    TabEntry small{1, 48, "Help", "Help", "Help", std::nullopt};
    EXPECT_EQ(place_tab_content(small, 10, 5, 17).text_anchor, (Point{20, 17}));
    EXPECT_FALSE(place_tab_content(small, 10, 5, 17).icon_centre.has_value());
}

TEST(StageStrip, CurrentTab) {
    const StageLayout lay = uniform_layout(false);
    auto selected = [](const std::vector<PaintEntry>& p) {
        std::vector<std::string_view> out;
        for (const auto& e : p)
            if (e.selected) out.push_back(e.label);
        return out;
    };
    // Default for the page.
    auto loads = paint_entries(lay, "Create Loads", std::nullopt);
    EXPECT_EQ(selected(loads), std::vector<std::string_view>{"Loads"});
    EXPECT_EQ(loads[2].fill, "#39718c");
    EXPECT_EQ(loads[2].outline, "#8fa0a8");
    EXPECT_EQ(loads[2].highlight, "#d5e2e7");
    EXPECT_EQ(loads[0].fill, "#27343b");
    EXPECT_EQ(loads[0].outline, "#51616a");
    EXPECT_EQ(loads[0].highlight, "#7b8a91");
    // A header wins whatever page is passed.
    auto run = paint_entries(lay, "Geometry", std::string_view("Analysis & Results"));
    EXPECT_EQ(selected(run), std::vector<std::string_view>{"Analysis & Results"});
    EXPECT_EQ(run[4].fill, "#39718c");
    // A header naming no tab leaves none current.
    EXPECT_TRUE(selected(paint_entries(lay, "Help", std::string_view(""))).empty());
    // The page is looked up even with a header.
    EXPECT_THROW(paint_entries(lay, "Loads", std::string_view("Loads")), core::KeyError);
}

TEST(StageStrip, HitTestPicksTheLeftTabInTheOverlap) {
    const auto boxes = stage_hitboxes(paint_entries(uniform_layout(false), "Geometry", std::nullopt));
    ASSERT_EQ(boxes.size(), 7u);
    EXPECT_EQ(boxes[0].left, 1);
    EXPECT_EQ(boxes[0].right, 92);
    EXPECT_EQ(boxes[1].left, 85);
    EXPECT_EQ(boxes[0].right - boxes[1].left, 7);  // neighbours overlap by slant - 2
    EXPECT_EQ(hit_stage(boxes, 84.9), 0u);
    EXPECT_EQ(hit_stage(boxes, 85), 0u);
    EXPECT_EQ(hit_stage(boxes, 92), 0u);  // exact right bound of the first box
    EXPECT_EQ(hit_stage(boxes, 92.5), 1u);
    EXPECT_EQ(hit_stage(boxes, 0.5), std::nullopt);
    EXPECT_EQ(hit_stage(boxes, 1), 0u);
    EXPECT_EQ(hit_stage(boxes, 596), 6u);
    EXPECT_EQ(hit_stage(boxes, 597), std::nullopt);
    EXPECT_EQ(boxes[0].target, std::nullopt);  // "Project" opens the menu
    EXPECT_EQ(hit_stage({}, 10), std::nullopt);
}

TEST(StageStrip, CompactBelowFullWidthPlus13) {
    EXPECT_EQ(compact_for_width(606, 593), false);  // exactly full + 13 keeps the full strip
    EXPECT_EQ(compact_for_width(605, 593), true);
    EXPECT_EQ(compact_for_width(1, 593), std::nullopt);  // not laid out yet
    EXPECT_EQ(compact_for_width(0, 593), std::nullopt);
    EXPECT_EQ(compact_for_width(2, 593), true);
}

// ---- Docked panels ---------------------------------------------------------------------

struct ClampCase {
    int requested, workspace, rail, expected;
};

TEST(DockedPanel, WidthClamp) {
    const ClampCase cases[] = {
        {500, 1200, 240, 500},  {900, 1200, 240, 640},  // max 1200 - 240 - 320
        {100, 1200, 240, 280},  {1000, 1200, 0, 880},
        {100, 800, 240, 240},   {900, 800, 240, 240},   // minimum shrinks to the maximum
        {100, 500, 240, 1},     {900, 500, 240, 1},     // maximum never below 1
        {500, 1200, -50, 500},  {2000, 1200, -50, 880},  // a negative rail counts as 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(clamp_docked_panel_width(c.requested, c.workspace, c.rail), c.expected)
            << c.requested << " in " << c.workspace << " beside " << c.rail;
    // Extreme inputs stay defined.
    EXPECT_EQ(clamp_docked_panel_width(INT_MAX, INT_MAX, INT_MIN), INT_MAX - 320);
    EXPECT_EQ(clamp_docked_panel_width(INT_MIN, INT_MIN, INT_MAX), 1);
    EXPECT_EQ(clamp_docked_panel_width(400, 2000, 0, 100, 1600), 400);
}

TEST(DockedPanel, WidthChangeIsOneStep) {
    EXPECT_EQ(plan_panel_width_change(300, 300), (PanelWidthChange{std::nullopt, true}));
    EXPECT_EQ(plan_panel_width_change(300, 0), (PanelWidthChange{0, false}));
    EXPECT_EQ(plan_panel_width_change(0, 320), (PanelWidthChange{320, false}));
}

TEST(DockedPanel, HintWrapLength) {
    EXPECT_EQ(load_hint_wraplength(150), 200);
    EXPECT_EQ(load_hint_wraplength(208), 200);
    EXPECT_EQ(load_hint_wraplength(209), 201);
    EXPECT_EQ(load_hint_wraplength(500), 492);
}

}  // namespace
