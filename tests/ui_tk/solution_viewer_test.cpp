// The viewer's arithmetic, without a display: zoom steps and bounds, sheet
// placement, visibility, reading position and the texts derived from them.
#include "ui_tk/solution_viewer.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace sv = ui_tk::solution_viewer;

TEST(ViewerZoom, PercentRoundsHalvesToEven) {
    EXPECT_EQ(sv::zoom_percent(0.75), 112);  // 112.5
    EXPECT_EQ(sv::zoom_percent(1.0 / 1.5), 100);
    EXPECT_EQ(sv::zoom_percent(sv::ZOOM_MAX), 200);
    EXPECT_EQ(sv::zoom_percent(sv::ZOOM_MIN), 50);
    EXPECT_EQ(sv::zoom_percent(0.25), 38);   // 37.5 -> even 38
}

TEST(ViewerZoom, StepsGoToTheNextMultipleOfTen) {
    struct Case {
        double percent;
        int direction;
        int expected;
    };
    const Case cases[] = {{112.5, +1, 120}, {112.5, -1, 110}, {110, +1, 120}, {110, -1, 100},
                          {109.99999999, +1, 120}, {109.99999999, -1, 100}, {50, -1, 40}, {200, +1, 210}};
    for (const Case& c : cases) {
        const double z = sv::step_zoom(c.percent / 150.0, c.direction);
        EXPECT_EQ(sv::zoom_percent(z), c.expected) << c.percent << " " << c.direction;
    }
    // The bounds hold once the request is clamped.
    EXPECT_EQ(sv::zoom_percent(sv::clamp_zoom(sv::step_zoom(sv::ZOOM_MIN, -1))), 50);
    EXPECT_EQ(sv::zoom_percent(sv::clamp_zoom(sv::step_zoom(sv::ZOOM_MAX, +1))), 200);
}

TEST(ViewerZoom, FitWidthLeavesTwentyPixelsEachSide) {
    EXPECT_DOUBLE_EQ(sv::fit_width(1000, 1224), 960.0 / 1224.0);
    EXPECT_EQ(sv::zoom_percent(sv::fit_width(1000, 1224)), 118);
    EXPECT_DOUBLE_EQ(sv::clamp_zoom(sv::fit_width(1, 1224)), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(sv::clamp_zoom(sv::fit_width(3000, 1224)), 4.0 / 3.0);
    EXPECT_EQ(sv::page_size(1224, 1584, 0.75), (sv::Size{918, 1188}));
    EXPECT_EQ(sv::page_size(1225, 1585, 0.5), (sv::Size{612, 792}));  // truncated
}

TEST(ViewerPlacement, SheetsStackCentredWithGaps) {
    const std::vector<sv::Size> sizes{{600, 800}, {600, 800}};
    const auto wide = sv::place_sheets(sizes, 1000);
    ASSERT_EQ(wide.offsets.size(), 2u);
    EXPECT_EQ(wide.offsets[0], (sv::Point{200, 16}));
    EXPECT_EQ(wide.offsets[1], (sv::Point{200, 16 + 800 + 18}));
    EXPECT_EQ(wide.scroll_width, 1000);
    EXPECT_EQ(wide.scroll_height, 16 + 2 * (800 + 18));
    // A canvas narrower than the sheets: 16 px from the left, scrollable.
    const auto narrow = sv::place_sheets(sizes, 300);
    EXPECT_EQ(narrow.offsets[0].x, 16);
    EXPECT_EQ(narrow.scroll_width, 632);
    // An odd difference rounds down: (1001 - 600) / 2 = 200.
    EXPECT_EQ(sv::place_sheets(sizes, 1001).offsets[0].x, 200);
}

TEST(ViewerPlacement, VisiblePagesIncludeTouchingEdges) {
    const std::vector<sv::Size> sizes{{600, 800}, {600, 800}, {600, 800}};
    const auto p = sv::place_sheets(sizes, 1000);  // y: 16, 834, 1652
    EXPECT_EQ(sv::visible_pages(p.offsets, sizes, 0, 500), (std::vector<int>{0}));
    EXPECT_EQ(sv::visible_pages(p.offsets, sizes, 816, 10), (std::vector<int>{0}));  // bottom at top edge
    EXPECT_EQ(sv::visible_pages(p.offsets, sizes, 817, 17), (std::vector<int>{1}));  // top at bottom edge
    EXPECT_EQ(sv::visible_pages(p.offsets, sizes, 700, 1000), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(sv::visible_pages(p.offsets, sizes, 5000, 0), (std::vector<int>{}));
}

TEST(ViewerPlacement, PagesNearTheViewComeInViewFirstThenOutwards) {
    using V = std::vector<int>;
    struct Case {
        int first, last, reach, count;
        V want;
    };
    const Case cases[] = {
        {4, 5, 2, 20, V{4, 5, 6, 3, 7, 2}},
        {0, 0, 3, 20, V{0, 1, 2, 3}},        // nothing before the cover
        {18, 19, 2, 20, V{18, 19, 17, 16}},  // nothing after the last page
        {2, 2, 0, 5, V{2}},
        {3, 2, 2, 5, V{}},  // nothing in view
        {0, 0, 2, 0, V{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sv::pages_near(c.first, c.last, c.reach, c.count), c.want) << c.first << " " << c.last;
}

TEST(ViewerContents, ActiveEntryFollowsTheReadingLine) {
    const std::vector<sv::Point> offsets{{0, 16}, {0, 1000}, {0, 2000}};
    const std::vector<sv::NavPosition> nav{{1, 100}, {1, 600}, {2, 50}, {7, 0}};
    struct Case {
        double top;
        std::optional<int> expected;
    };
    const Case cases[] = {{0, 0},            // nothing reached yet -> first entry
                          {1050, 0},         // 1000 + 100*0.5 = 1050, inclusive
                          {1299, 0},         // second heading at 1300
                          {1300, 1},
                          {2025, 2},
                          {99999, 2}};       // the entry on a missing page is skipped
    for (const Case& c : cases)
        EXPECT_EQ(sv::active_contents_at_scroll(nav, offsets, 0.5, c.top), c.expected) << c.top;
    EXPECT_EQ(sv::active_contents_at_scroll({}, offsets, 0.5, 100), std::nullopt);

    EXPECT_EQ(sv::active_contents_index({1, 1, 3}, 0), 0);
    EXPECT_EQ(sv::active_contents_index({1, 1, 3}, 2), 1);
    EXPECT_EQ(sv::active_contents_index({1, 1, 3}, 3), 2);
    EXPECT_EQ(sv::active_contents_index({}, 3), std::nullopt);
}

TEST(ViewerContents, PageLabelAndTitles) {
    std::vector<sv::Point> offsets;
    for (int k = 0; k < 9; ++k) offsets.push_back({0, 16 + k * 1000});
    EXPECT_EQ(sv::page_label(sv::current_page_index(offsets, 0 + 40), 9), "Cover page");
    EXPECT_EQ(sv::page_label(sv::current_page_index(offsets, 3016 + 10), 9), "Page 3 of 8");
    EXPECT_EQ(sv::current_page_index({}, 100), 0);

    EXPECT_EQ(sv::contents_title(std::string("STEP 1 \u2014 Structural Classification"), "s1"),
              "1  Structural Classification");
    EXPECT_EQ(sv::contents_title(std::nullopt, "problem"), "Problem");
    EXPECT_EQ(sv::contents_title(std::nullopt, "final"), "Final Answers");
    EXPECT_EQ(sv::contents_title(std::nullopt, "other"), "other");
}

TEST(ViewerTexts, ProgressEveryFivePolls) {
    const std::string tail = "\nLarge models take a few seconds. The other tabs already work.";
    EXPECT_EQ(sv::progress_text(5), "Preparing the detailed solution..   (0 s)" + tail);
    EXPECT_EQ(sv::progress_text(10), "Preparing the detailed solution...   (1 s)" + tail);
    EXPECT_EQ(sv::progress_text(15), "Preparing the detailed solution.   (1 s)" + tail);
    EXPECT_EQ(sv::progress_text(20), "Preparing the detailed solution..   (2 s)" + tail);
}

TEST(ViewerQuiz, AllPagesFitTheWidth) {
    const std::vector<sv::Size> two{{1224, 1584}, {1224, 1584}};
    struct Case {
        int canvas;
        double scale;
        int w;
        int x;
    };
    const Case cases[] = {{1000, 960.0 / 1224.0, 960, 20},
                          {1264, 1.0, 1224, 20},
                          {2000, 4.0 / 3.0, 1632, 184},
                          {250, 1.0 / 3.0, 408, 16}};
    for (const Case& c : cases) {
        const auto q = sv::quiz_placement(c.canvas, two);
        EXPECT_DOUBLE_EQ(q.scale, c.scale) << c.canvas;
        EXPECT_EQ(q.sizes[0].w, c.w) << c.canvas;
        EXPECT_EQ(q.placement.offsets[0].x, c.x) << c.canvas;
    }
    const auto q = sv::quiz_placement(1000, two);
    EXPECT_EQ(q.sizes[0].h, 1242);
    EXPECT_EQ(q.placement.scroll_height, 2536);
    EXPECT_EQ(sv::quiz_placement(250, two).width, 300);
}

TEST(ViewerTexts, ProgressWritesOnEveryFifthPollWhileNoPagesShow) {
    // Polls 100 ms apart: the text first changes at the 5th (0.5 s), then
    // every 5th; a re-layout over shown pages leaves the pages alone.
    struct Case {
        int ticks;
        bool pages_shown;
        std::optional<std::string> line;  // first line of the text written
    };
    const Case cases[] = {
        {1, false, std::nullopt},
        {4, false, std::nullopt},
        {5, false, "Preparing the detailed solution..   (0 s)"},   // 1 + 1 % 3 dots, 5 div 10 s
        {6, false, std::nullopt},
        {10, false, "Preparing the detailed solution...   (1 s)"},  // 1 + 2 % 3
        {15, false, "Preparing the detailed solution.   (1 s)"},    // 1 + 3 % 3
        {20, false, "Preparing the detailed solution..   (2 s)"},
        {95, false, "Preparing the detailed solution..   (9 s)"},   // 1 + 19 % 3
        {5, true, std::nullopt},
        {10, true, std::nullopt},
        {0, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        const auto text = sv::progress_update(c.ticks, c.pages_shown);
        ASSERT_EQ(text.has_value(), c.line.has_value());
        if (text) {
            EXPECT_EQ(text->substr(0, text->find('\n')), *c.line);
        }
    }
}

TEST(ViewerPanes, WidthsFollowTheScreenResolution) {
    struct Case {
        double ppi;
        sv::DetailPanes panes;
    };
    const Case cases[] = {
        {96.0, {1.0, 270, 200, 300}},
        {72.0, {1.0, 270, 200, 300}},    // never below 96 dpi sizes
        {144.0, {1.5, 405, 300, 450}},   // 270 x 1.5, 200 x 1.5, 300 x 1.5
        {120.0, {1.25, 337, 250, 375}},  // 337.5 truncated
        {192.0, {2.0, 540, 400, 600}},
        {std::nan(""), {1.0, 270, 200, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ppi);
        EXPECT_EQ(sv::detail_panes(c.ppi), c.panes);
    }
}

TEST(ViewerNotes, NotesComeFromTheResultRecord) {
    using core::Value;
    const std::string axial =
        "Includes axial deformation; the classical methods assume axially rigid members, so their results can "
        "differ slightly (typically well under 2 %).";
    auto record = [](Value notes) {
        Value::Map m;
        m.insert_or_assign("notes", std::move(notes));
        return Value(std::move(m));
    };
    struct Case {
        const char* name;
        Value record;
        std::vector<std::string> notes;
    };
    const Case cases[] = {
        {"no record", Value(), {}},
        {"empty record", Value(Value::Map{}), {}},
        {"record not a map", Value(Value::List{Value("a note")}), {}},
        {"empty list", record(Value(Value::List{})), {}},
        {"a single text", record(Value(axial)), {}},
        {"blanks dropped", record(Value(Value::List{Value(""), Value("   "), Value(axial)})), {axial}},
        {"kept untrimmed, in order", record(Value(Value::List{Value(" first "), Value("second")})), {" first ", "second"}},
        {"numbers as text", record(Value(Value::List{Value(2)})), {"2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sv::method_notes(c.record), c.notes);
    }
    EXPECT_EQ(sv::notes_text({"one", "two"}), "\u2139 Note: one\n\u2139 Note: two");
    EXPECT_EQ(sv::notes_text({axial}), "\u2139 Note: " + axial);
}
