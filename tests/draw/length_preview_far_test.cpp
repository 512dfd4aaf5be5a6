// The length shown beside a member being drawn where the view is zoomed so
// far in that its line runs millions of pixels past the canvas: the length
// is placed among the places on the canvas, its search bounded by the
// canvas (it tried a place every 3 px of the whole line, some 10^12 of
// them, and ran out of memory).
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "draw/mode_banner.hpp"
#include "support/recording_canvas.hpp"

namespace {

using draw::Box;
using test_support::RecordingCanvas;

TEST(LengthPreview, ALineFarPastTheCanvasHasItsLengthOnIt) {
    const struct {
        const char* what;
        std::array<double, 2> a, b;
    } cases[] = {
        // Its middle on the canvas, its ends 2e12 px off either side.
        {"across the canvas", {-2e12, 150}, {2e12 + 400, 150}},
        {"slanting across it", {200 - 2e12, 150 - 1e12}, {200 + 2e12, 150 + 1e12}},
        // A line on the canvas as the usual check: its length by its middle.
        {"on the canvas", {100, 150}, {300, 150}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingCanvas canvas;
        canvas.canvas_size = {400, 300};
        const auto label = draw::draw_length_preview(canvas, c.a, c.b, "4.000 m", "#e5e7eb");
        ASSERT_TRUE(label.has_value());
        const Box& l = *label;
        EXPECT_GE(l[0], 0.0);
        EXPECT_GE(l[1], 0.0);
        EXPECT_LE(l[2], 400.0);
        EXPECT_LE(l[3], 300.0);
        // Beside the middle, a few pixels off the line (its middle at
        // x = 200 on each).
        EXPECT_NEAR((l[0] + l[2]) / 2, 200.0, 30.0);
        EXPECT_LE(canvas.items.size(), 4u);
    }
}

}  // namespace
