// A layer put on a canvas over the last pass's items: which items are
// kept, changed in place or drawn anew, and that the canvas ends as a
// fresh pass leaves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "draw/kept_items.hpp"
#include "support/recording_canvas.hpp"
#include "updating_canvas.hpp"

namespace {

using draw::ItemKind;
using draw::KeptItems;
using test_support::RecordingCanvas;
using test_support::UpdatingCanvas;

// An arrow (a line) or a label (a text) of load `owner` at x.
KeptItems::Item mark(int owner, double x, ItemKind kind = ItemKind::Line, const char* fill = "#22c55e") {
    KeptItems::Item it;
    it.kind = kind;
    it.coords = kind == ItemKind::Text ? std::vector<double>{x, 10.0} : std::vector<double>{x, 0.0, x, 20.0};
    it.options.fill = fill;
    if (kind == ItemKind::Text) it.options.text = "w = " + std::to_string(owner);
    it.options.tags = {"layer", "load_" + std::to_string(owner)};
    return it;
}
KeptItems::Item label(int owner, double x) { return mark(owner, x, ItemKind::Text); }

std::vector<std::tuple<ItemKind, std::vector<double>, draw::ItemOptions>> seen(const RecordingCanvas& c) {
    std::vector<std::tuple<ItemKind, std::vector<double>, draw::ItemOptions>> out;
    for (const auto& it : c.items) out.emplace_back(it.kind, it.coords, it.options);
    return out;
}

TEST(KeptItems, EachItemIsKeptChangedInPlaceOrDrawnAnewAsLittleAsItMust) {
    using Layer = std::vector<KeptItems::Item>;
    const Layer three{mark(1, 0), label(1, 0), mark(2, 50), label(2, 50), mark(3, 100), label(3, 100)};
    Layer first_left_out = three;
    first_left_out.erase(first_left_out.begin() + 1);
    Layer shifted, renamed, recoloured = three, thicker = three;
    for (const auto& it : three) {
        auto s = it;
        for (std::size_t k = 0; k < s.coords.size(); k += 2) s.coords[k] += 40.0;
        shifted.push_back(s);
        auto r = it;
        r.options.tags[1] += "0";  // the same loads under new ids
        renamed.push_back(r);
    }
    recoloured[2].options.fill = "#f97316";
    Layer shared{mark(1, 0), label(1, 0), mark(2, 50), label(2, 50)};
    shared[0].added_tags = {"load_2"};
    Layer shared_renamed = shared;
    for (auto& it : shared_renamed) {
        it.options.tags[1] += "0";
        for (auto& t : it.added_tags) t += "0";
    }
    for (auto& it : thicker) it.options.width = 3.0;  // only a new item takes it
    // Loads placed on more members: their marks come after the marks kept
    // and under the labels, or between the marks kept.
    const Layer placed{mark(1, 0), mark(2, 50), mark(3, 100), label(1, 0), label(2, 50), label(3, 100)};
    const Layer placed_more{mark(1, 0),   mark(2, 50),  mark(3, 100), mark(4, 150), mark(5, 200),
                            mark(6, 250), mark(7, 300), label(1, 0),  label(2, 50), label(3, 100)};
    const Layer spread{mark(1, 0), mark(3, 100), label(1, 0), label(3, 100)};
    const Layer spread_more{mark(1, 0),   mark(2, 50),  mark(3, 100), mark(4, 150),
                            mark(5, 200), mark(6, 250), label(1, 0),  label(3, 100)};
    struct Case {
        const char* what;
        Layer before, after;
        std::size_t updated, drawn;  // items changed in place, drawn anew
        bool kept;                   // the layer kept at all
        std::size_t calls = 0;       // changes of one item asked of the canvas
    };
    const Case cases[] = {
        {"the same", three, three, 0, 0, true},
        // The label that found room again is the one item drawn; the
        // others are matched to their own, not to their neighbours'.
        {"a label back", first_left_out, three, 0, 1, true},
        {"a label left out", three, first_left_out, 0, 0, true},
        {"moved by whole pixels", three, shifted, 0, 0, true},
        {"one recoloured", three, recoloured, 1, 0, true, 1},
        {"new owners", three, renamed, 6, 0, true, 6},
        // The mark both loads share takes its two new tags in their order.
        {"new owners of a shared mark", shared, shared_renamed, 4, 0, true, 4},
        {"another width", three, thicker, 0, 6, false},
        // Only the new loads' items are drawn, however many.
        {"four loads more under the labels", placed, placed_more, 0, 4, true},
        {"loads more between and above", spread, spread_more, 0, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UpdatingCanvas canvas;
        canvas.counted = "layer";
        canvas.adds_tags = true;
        KeptItems memo;
        const auto ids_before = draw::put_items(canvas, "layer", c.before, &memo);
        const std::size_t created = canvas.created;
        const auto ids = draw::put_items(canvas, "layer", c.after, &memo);
        UpdatingCanvas fresh;
        fresh.adds_tags = true;
        draw::put_items(fresh, "layer", c.after, nullptr);
        EXPECT_EQ(seen(canvas), seen(fresh));
        EXPECT_EQ(memo.kept, c.kept ? 1u : 0u);
        EXPECT_EQ(memo.updated, c.updated);
        EXPECT_EQ(memo.drawn, c.drawn);
        EXPECT_EQ(canvas.created - created, c.drawn);
        EXPECT_EQ(canvas.updates, c.calls);
        std::size_t same = 0;
        for (const long long id : ids) same += std::count(ids_before.begin(), ids_before.end(), id);
        EXPECT_EQ(same, c.after.size() - c.drawn);
    }
}

// Items deleted by another hand leave the memo unusable: drawn anew.
TEST(KeptItems, ALayerSomeoneElseChangedIsDrawnAnew) {
    UpdatingCanvas canvas;
    canvas.counted = "layer";
    KeptItems memo;
    const std::vector<KeptItems::Item> layer{mark(1, 0), label(1, 0), mark(2, 50)};
    draw::put_items(canvas, "layer", layer, &memo);
    canvas.remove("load_2");
    draw::put_items(canvas, "layer", layer, &memo);
    EXPECT_EQ(memo.kept, 0u);
    EXPECT_EQ(canvas.created, 6u);
    EXPECT_EQ(canvas.with_tag("layer").size(), 3u);
}

}  // namespace
