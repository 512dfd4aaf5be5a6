// A document figure's search for a place on a leader that asks the
// caller's refusal of each place early (before the covered cells its box
// and leader meet) finds the very place the search that asks it last
// finds, or none where that finds none: on seeded frames crowded with
// labels and marks, for a label that may stand only nearer its own point
// than any of a few others (as a reaction's value by its own support), at
// the usual and the finer rings, with and without leaders across members.
#include "ui_tk/figure_render_detail.hpp"

#include "ui_tk/figure_recording.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <vector>

namespace {

using namespace ui_tk::figure_render;
namespace dt = ui_tk::figure_render::detail;
using P = draw::placement::Pt;

// The distance from a box to a point (zero inside it).
double to_box(const Box& b, P p) {
    return std::hypot(std::max({b.x0 - p.x, 0.0, p.x - b.x1}), std::max({b.y0 - p.y, 0.0, p.y - b.y1}));
}

TEST(LeaderPlaceRefusal, AskedEarlyFindsThePlaceAskedLastFinds) {
    std::mt19937 rng(20270105);
    const auto in = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    int found = 0, none = 0, moved = 0;
    for (int round = 0; round < 12; ++round) {
        const double s = round % 3 == 2 ? 1.5 : 1.0;
        const int W = static_cast<int>(in(500.0, 900.0)), H = static_cast<int>(in(350.0, 600.0));
        figure_test::FontRecordingCanvas canvas(W, H);
        RenderContext ctx;
        ctx.s = s;
        ctx.document = true;
        // A frame of 2 to 5 bays on a row of feet, its lines the members.
        const int bays = 2 + round % 4, storeys = 1 + round % 3;
        const double x0 = in(60.0, 120.0), y_foot = H - in(90.0, 140.0);
        const double bw = (W - 2.0 * x0) / bays, sh = (y_foot - 60.0) / storeys;
        std::vector<P> feet;
        for (int i = 0; i <= bays; ++i) {
            feet.push_back({x0 + i * bw, y_foot});
            for (int j = 0; j < storeys; ++j) {
                ctx.segments.push_back({P{x0 + i * bw, y_foot - j * sh}, P{x0 + i * bw, y_foot - (j + 1) * sh}});
                if (i < bays)
                    ctx.segments.push_back({P{x0 + i * bw, y_foot - (j + 1) * sh}, P{x0 + (i + 1) * bw, y_foot - (j + 1) * sh}});
            }
        }
        // Labels and marks strewn over it, thicker by the feet.
        for (int k = 0; k < 8 + 4 * round; ++k) {
            const bool by_feet = k % 2 == 0;
            const double x = in(0.0, W), y = by_feet ? in(y_foot - 60.0, y_foot + 80.0) : in(0.0, H);
            ctx.placed.push_back({x, y, x + in(20.0, 80.0) * s, y + in(10.0, 16.0) * s});
            const P a{in(0.0, W), by_feet ? in(y_foot - 40.0, y_foot + 60.0) : in(0.0, H)};
            ctx.marks.push_back({a, P{a.x + in(-40.0, 40.0), a.y + in(-40.0, 40.0)}});
        }
        const Box structure{x0, 60.0, x0 + bays * bw, y_foot};
        for (std::size_t own = 0; own < feet.size(); ++own) {
            const P J = feet[own];
            const std::function<bool(const Box&)> nearer_other = [&](const Box& b) {
                const double mine = to_box(b, J);
                for (std::size_t o = 0; o < feet.size(); ++o)
                    if (o != own && to_box(b, feet[o]) < mine) return true;
                return false;
            };
            const P from{J.x - in(10.0, 40.0) * s, J.y + in(-4.0, 4.0)};
            for (const int fine : {1, 3})
                for (const bool across : {false, true}) {
                    const double within = across ? 80.0 * s : std::numeric_limits<double>::infinity();
                    const FontSpec font{std::trunc(12.0 * s), "serif", "bold"};
                    const auto search = [&](bool early) {
                        return dt::leader_place(ctx, canvas, from, "Bx = 2.49 kN", font, structure, nearer_other, {},
                                                true, across, fine, within, nullptr, early);
                    };
                    const std::optional<dt::LeaderFit> last = search(false), early = search(true);
                    ASSERT_EQ(early.has_value(), last.has_value())
                        << "round " << round << " foot " << own << " fine " << fine << " across " << across;
                    if (!last) {
                        ++none;
                        continue;
                    }
                    ++found;
                    EXPECT_EQ(early->fit.box.x0, last->fit.box.x0) << "round " << round << " foot " << own;
                    EXPECT_EQ(early->fit.box.y0, last->fit.box.y0) << "round " << round << " foot " << own;
                    EXPECT_EQ(early->to.x, last->to.x);
                    EXPECT_EQ(early->to.y, last->to.y);
                    EXPECT_EQ(early->tried_within, last->tried_within);
                    // (Whether the refusal moved it off the place found
                    // with none.)
                    const std::optional<dt::LeaderFit> free =
                        dt::leader_place(ctx, canvas, from, "Bx = 2.49 kN", font, structure, {}, {}, true, across, fine,
                                         within);
                    if (!free || free->fit.box.x0 != last->fit.box.x0 || free->fit.box.y0 != last->fit.box.y0) ++moved;
                }
        }
    }
    // (The fixtures reach both outcomes, and places the refusal bites on.)
    EXPECT_GT(found, 0);
    EXPECT_GT(none, 0);
    EXPECT_GT(moved, 0);
}

}  // namespace
