// The marks in the canvas's free room, on a recording canvas: the length
// shown beside a member being drawn where texts crowd round its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "draw/load_overlays.hpp"
#include "draw/mode_banner.hpp"
#include "support/recording_canvas.hpp"

namespace {

using draw::Box;
using draw::ItemKind;
using test_support::RecordedItem;
using test_support::RecordingCanvas;

bool overlap(const Box& a, const Box& b) { return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3]; }

// A rubber band from (100, 150) to (220, 150) with texts ("ab", 14 x 12 px)
// tiled 2 px apart round it, from x 13 to 307 and from y 96 to 204, so that
// no place within draw::LABEL_REACH of the band is free; tiles whose box
// meets `clear` are left out.
void crowd(RecordingCanvas& canvas, const Box& clear) {
    canvas.canvas_size = {400, 300};
    draw::ItemOptions label;
    label.tags = {"entities", "load_label"};
    label.fill = "#e5e7eb";
    label.text = "ab";
    for (double x = 20; x <= 300; x += 16)
        for (double y = 102; y <= 198; y += 14) {
            const Box tile{x - 7, y - 6, x + 7, y + 6};
            if (!overlap(tile, clear)) canvas.create(ItemKind::Text, {x, y}, label);
        }
    draw::ItemOptions band;
    band.tags = {"preview"};
    band.dash = {4, 3};
    canvas.create(ItemKind::Line, {100, 150, 220, 150}, band);
}

// Where no place beside the line is free, the length goes where it meets
// no other text: over a line there on a backing when that is within reach
// of its own line, else farther off to a free place; by the line's middle
// part either way.
TEST(LengthPreview, CrowdedLineKeepsTheLengthOffEveryOtherText) {
    struct Case {
        const char* name;
        Box clear;             // the tiles left out
        bool member;           // a member up through the clearing at x = 205
        double max_gap;        // the farthest the length may stand off its line
        bool backed;           // on a backing
    };
    const Case cases[] = {
        // Nothing free within reach: the nearest free row, just above or
        // below the tiles, whose edges stand 54 px off the band.
        {"texts all round", {0, 0, 0, 0}, false, 57.0, false},
        // A clearing above the band's right part, a member through it: the
        // length over the member, on a backing, not over the texts.
        {"a member through the only clearing", {176, 0, 236, 149}, true, draw::LABEL_REACH, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCanvas canvas;
        crowd(canvas, c.clear);
        if (c.member) {
            draw::ItemOptions m;
            m.tags = {"entities"};
            m.width = 2;
            canvas.create(ItemKind::Line, {205, 60, 205, 150}, m);
        }
        std::vector<Box> texts;
        for (const RecordedItem& it : canvas.items)
            if (it.kind == ItemKind::Text) texts.push_back(test_support::item_box(it.kind, it.coords, it.options));
        const auto label = draw::draw_length_preview(canvas, {100, 150}, {220, 150}, "4.000 m", "#e5e7eb");
        ASSERT_TRUE(label.has_value());
        const Box& l = *label;
        for (const Box& t : texts)
            EXPECT_FALSE(overlap(l, t)) << "over the text at (" << (t[0] + t[2]) / 2 << ", " << (t[1] + t[3]) / 2
                                        << "); the length at (" << (l[0] + l[2]) / 2 << ", " << (l[1] + l[3]) / 2 << ")";
        const double gap = std::max(150.0 - l[3], l[1] - 150.0);
        EXPECT_GT(gap, 0.0);
        EXPECT_LE(gap, c.max_gap);
        const double mid = (l[0] + l[2]) / 2;
        EXPECT_LE(std::fabs(mid - 160.0), draw::LENGTH_PREVIEW_SPAN / 2 * 120.0 + 1.0) << "by an end of its line";
        const bool backing = std::any_of(canvas.items.begin(), canvas.items.end(), [](const RecordedItem& it) {
            return it.kind == ItemKind::Rectangle && it.has_tag("hover");
        });
        EXPECT_EQ(backing, c.backed);
        if (c.member) {
            EXPECT_TRUE(l[0] < 205 && 205 < l[2]) << "the clearing is where the member runs";
        }
    }
}

}  // namespace
