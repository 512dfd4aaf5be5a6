// The load overlay pass drawn again with its memo: a redraw that changes
// nothing keeps the load items and their stacking, one that changes them
// changes them in place, a joint name moved off a load goes back when the
// load is gone, and the labels keep the places of the last pass exactly
// while what those were found from stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "draw/load_overlays.hpp"
#include "draw/render.hpp"
#include "load_overlay_fixture.hpp"
#include "support/recording_canvas.hpp"
#include "updating_canvas.hpp"

namespace {

using namespace load_overlay_fixture;
using test_support::UpdatingCanvas;

}  // namespace

namespace {

// A beam of four spans with a uniform load on each and a point load on a
// joint, drawn as a redraw draws it: the structure with its joint names,
// then the loads.
struct Redrawn {
    draw::DrawingStore dg;
    draw::ViewState view;
    draw::LoadSetState sets;
    std::vector<LoadPtr> library;

    Redrawn() {
        for (int k = 0; k <= 4; ++k) dg.nodes.push_back({k + 1, 3.0 * k, 0.0});
        for (int k = 0; k < 4; ++k) {
            dg.members.push_back({k + 1, 3.0 * k, 0.0, 3.0 * (k + 1), 0.0});
            auto udl = on_member(k + 1, "udl", k + 1);
            udl->w_kNpm = 10.0;
            library.push_back(udl);
        }
        library.push_back(point_on_node(5, 3, 20.0));
        view.zoom = 60.0;
        view.origin = {-100.0, -300.0};
    }
    void redraw(RecordingCanvas& canvas, draw::LoadOverlayMemo* memo) {
        draw::RenderContext rc{dg, view, canvas, "SI", draw::make_letter_labels(dg), {}};
        draw::render(rc);
        draw::LoadOverlayContext ctx{dg, view, sets, canvas, library, "SI", memo};
        draw::draw_load_overlays(ctx);
    }
};

// The items as a person sees them: kind, place and options, bottom first.
std::vector<std::tuple<ItemKind, std::vector<double>, draw::ItemOptions>> seen(const RecordingCanvas& c) {
    std::vector<std::tuple<ItemKind, std::vector<double>, draw::ItemOptions>> out;
    for (const auto& it : c.items) out.emplace_back(it.kind, it.coords, it.options);
    return out;
}

std::vector<long long> load_ids(const RecordingCanvas& c) {
    std::vector<long long> out;
    for (const auto& it : c.items)
        if (it.has_tag(draw::LOAD_TAG)) out.push_back(it.id);
    return out;
}

TEST(LoadOverlays, ARedrawThatChangesNothingKeepsTheLoadItemsAndTheirStacking) {
    Redrawn r;
    RecordingCanvas fresh, kept;
    draw::LoadOverlayMemo memo;
    r.redraw(fresh, nullptr);
    r.redraw(kept, &memo);
    const auto first_ids = load_ids(kept);
    ASSERT_FALSE(first_ids.empty());
    EXPECT_EQ(seen(kept), seen(fresh));

    // Stacking as when the pass drew straight onto the canvas: the load
    // marks under the joint names' backings, the names over those, the
    // load labels over the names.
    auto first_of = [&](auto pred) {
        const auto it = std::find_if(kept.items.begin(), kept.items.end(), pred);
        return std::distance(kept.items.begin(), it);
    };
    auto last_of = [&](auto pred) {
        const auto it = std::find_if(kept.items.rbegin(), kept.items.rend(), pred);
        return std::distance(kept.items.begin(), it.base()) - 1;
    };
    const auto is_mark = [](const RecordedItem& i) { return i.has_tag(draw::LOAD_TAG) && i.kind == ItemKind::Line; };
    const auto is_label = [](const RecordedItem& i) { return i.has_tag(draw::LOAD_TAG) && i.kind == ItemKind::Text; };
    const auto is_back = [](const RecordedItem& i) { return i.has_tag("joint_name_back"); };
    const auto is_name = [](const RecordedItem& i) { return i.has_tag("joint_name"); };
    ASSERT_LT(first_of(is_back), std::ptrdiff_t(kept.items.size()));
    ASSERT_LT(first_of(is_label), std::ptrdiff_t(kept.items.size()));
    EXPECT_LT(last_of(is_mark), first_of(is_back));
    EXPECT_LT(last_of(is_back), first_of(is_name));
    EXPECT_LT(last_of(is_name), first_of(is_label));

    // The same redraw again: the load items are the same ones, the canvas
    // looks as a fresh pass leaves it.
    r.redraw(fresh, nullptr);
    r.redraw(kept, &memo);
    EXPECT_EQ(memo.kept, 1u);
    EXPECT_EQ(load_ids(kept), first_ids);
    EXPECT_EQ(seen(kept), seen(fresh));

    // What changes a few items in place (a load selected, another one
    // selected instead) draws those anew where they stood and keeps the rest;
    // what moves them (a zoom) or load items removed by someone else draws
    // them all anew.
    auto ids_of = [&](const char* tag) {
        std::vector<long long> out;
        for (const auto& it : kept.items)
            if (it.has_tag(tag)) out.push_back(it.id);
        return out;
    };
    const struct {
        std::function<void()> change;
        bool in_place;
    } changes[] = {
        {[&] { r.dg.sel_loads = {1}; }, true},
        {[&] {
             r.dg.sel_loads.clear();
             r.sets.selected_load_id = "5";
         },
         true},
        {[&] { r.view.zoom = 80.0; }, false},
        {[&] { kept.remove("load_2"); }, false},
    };
    std::size_t kept_passes = memo.kept;
    for (std::size_t k = 0; k < std::size(changes); ++k) {
        const auto before = load_ids(kept);
        const auto load_2 = ids_of("load_2");
        changes[k].change();
        r.redraw(fresh, nullptr);
        r.redraw(kept, &memo);
        EXPECT_EQ(seen(kept), seen(fresh)) << k;
        const auto after = load_ids(kept);
        const auto common = std::count_if(after.begin(), after.end(), [&](long long id) {
            return std::find(before.begin(), before.end(), id) != before.end();
        });
        if (changes[k].in_place) {
            EXPECT_EQ(memo.kept, ++kept_passes) << k;
            EXPECT_GT(common, 0) << k;
            EXPECT_LT(std::size_t(common), after.size()) << k;
        } else {
            EXPECT_EQ(memo.kept, kept_passes) << k;
            EXPECT_EQ(common, 0) << k;
        }
        if (changes[k].in_place) { EXPECT_EQ(ids_of("load_2"), load_2) << "a load whose look stayed keeps its items"; }
    }
    // Hidden loads leave none behind, and the next pass draws them again.
    r.sets.loads_visible = false;
    r.redraw(kept, &memo);
    EXPECT_TRUE(load_ids(kept).empty());
    r.sets.loads_visible = true;
    r.redraw(fresh, nullptr);
    r.redraw(kept, &memo);
    EXPECT_EQ(seen(kept), seen(fresh));
}

// On a canvas that can change items in place, a zoom, a pan, a selection
// or the same loads under new ids (an undo that puts placements back) keeps
// every load item and changes it where it stands (a zoom draws the arrows
// a distributed load's longer span now holds at the canvas's spacing); a
// pan moves the layer in one step.  The canvas looks as a fresh pass
// leaves it.
TEST(LoadOverlays, ARedrawChangesTheLoadItemsInPlace) {
    Redrawn r;
    RecordingCanvas fresh;
    UpdatingCanvas kept;
    draw::LoadOverlayMemo memo;
    r.redraw(kept, &memo);
    const struct {
        const char* what;
        std::function<void()> change;
        bool one_move;  // the layer moved in one step
        bool respaced = false;  // the distributed loads' arrows spaced anew
    } changes[] = {
        {"zoom", [&] { r.view.zoom = 80.0; }, false, true},
        {"pan", [&] { r.view.origin[0] += 40.0; }, true},
        {"pan back and up", [&] {
             r.view.origin[0] -= 40.0;
             r.view.origin[1] -= 25.0;
         },
         true},
        {"a load selected", [&] { r.dg.sel_loads = {2}; }, false},
        {"the same loads under new ids", [&] {
             r.dg.sel_loads.clear();
             for (auto& l : r.library) {
                 auto copy = std::make_shared<Load>(*l);
                 copy->id += 100;
                 l = copy;
             }
         },
         false},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        const auto before = load_ids(kept);
        const std::size_t created = kept.created, moves = kept.moves, passes = memo.kept;
        c.change();
        fresh.items.clear();
        r.redraw(fresh, nullptr);
        r.redraw(kept, &memo);
        EXPECT_EQ(seen(kept), seen(fresh));
        EXPECT_EQ(memo.kept, passes + 1);
        if (c.respaced) {
            // Every item of the last pass kept, the new arrows drawn.
            const auto now = load_ids(kept);
            for (const auto id : before) EXPECT_TRUE(std::find(now.begin(), now.end(), id) != now.end()) << id;
            EXPECT_EQ(kept.created - created, now.size() - before.size());
            EXPECT_GT(memo.updated, 0u);
            continue;
        }
        EXPECT_EQ(load_ids(kept), before) << "the same items";
        EXPECT_EQ(memo.drawn, 0u);
        EXPECT_EQ(kept.created, created) << "no load item drawn anew";
        if (c.one_move) {
            EXPECT_GT(kept.moves, moves);
            EXPECT_LT(memo.updated, before.size() / 2);
        } else {
            EXPECT_GT(memo.updated, 0u);
        }
    }
    // A load taken away: its items go (the others' arrows spaced anew,
    // the run they stood in broken).
    const auto before = load_ids(kept);
    const std::string gone = "load_" + std::to_string(r.library[1]->id);
    r.library.erase(r.library.begin() + 1);
    fresh.items.clear();
    r.redraw(fresh, nullptr);
    r.redraw(kept, &memo);
    EXPECT_EQ(seen(kept), seen(fresh));
    for (const auto& it : kept.items) EXPECT_FALSE(it.has_tag(gone));
}

// The joint names as they stand, in stacking order.
std::vector<std::vector<double>> joint_names(const RecordingCanvas& c) {
    std::vector<std::vector<double>> out;
    for (const auto& it : c.items)
        if (it.has_tag("joint_name")) out.push_back(it.coords);
    return out;
}

// A joint name moved off a load's marks goes back where the drawing put it
// once the load is gone, whether the loads are removed (an undo, a
// delete) or hidden, on a pass that redraws the loads alone; shown again,
// they move it as a fresh pass does.
TEST(LoadOverlays, AJointNameMovedOffALoadGoesBackWhenTheLoadIsGone) {
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "loads hidden" : "loads removed");
        Redrawn r;
        // Spans of alternate intensities: the end arrows stand inside
        // their own spans, beside the joints, through the names there.
        for (int k = 0; k < 4; ++k) r.library[std::size_t(k)]->w_kNpm = k % 2 ? 30.0 : 10.0;
        const auto library = r.library;
        RecordingCanvas bare, fresh, kept;
        draw::LoadOverlayMemo memo;
        r.library.clear();
        r.redraw(bare, nullptr);
        r.library = library;
        r.redraw(fresh, nullptr);
        r.redraw(kept, &memo);
        ASSERT_NE(joint_names(fresh), joint_names(bare)) << "no joint name stood in a load's way";
        EXPECT_EQ(joint_names(kept), joint_names(fresh));

        // The loads alone drawn again, without them and then with them.
        draw::LoadOverlayContext without{r.dg, r.view, r.sets, kept, {}, "SI", &memo};
        if (hidden) {
            r.sets.loads_visible = false;
            without.library = library;
        }
        draw::draw_load_overlays(without);
        EXPECT_EQ(joint_names(kept), joint_names(bare));
        r.sets.loads_visible = true;
        draw::LoadOverlayContext with{r.dg, r.view, r.sets, kept, library, "SI", &memo};
        draw::draw_load_overlays(with);
        EXPECT_EQ(joint_names(kept), joint_names(fresh));
        EXPECT_EQ(seen(kept), seen(fresh));
    }
}

}  // namespace

namespace {

// A beam crowded with loads at a small zoom: two uniform loads on each
// span, a point load and a moment at each joint, so that labels are moved
// off their own places and some are left out.
struct Crowded : Redrawn {
    Crowded() {
        for (int k = 0; k < 4; ++k) {
            auto udl = on_member(11 + k, "udl", k + 1);
            udl->w_kNpm = 4.0 + k;
            library.push_back(udl);
        }
        for (int k = 0; k < 5; ++k) {
            library.push_back(point_on_node(21 + k, k + 1, 12.0 + k, k % 2 ? "left" : "down"));
            auto m = std::make_shared<Load>(31 + k, "moment", "node");
            m->node_id = k + 1;
            m->M_kNm = 5.0 + k;
            library.push_back(m);
        }
        view.zoom = 28.0;
        view.origin = {-60.0, -200.0};
    }
};

std::size_t texts(const RecordingCanvas& c) {
    return std::count_if(c.items.begin(), c.items.end(),
                         [](const RecordedItem& i) { return i.has_tag(draw::LOAD_TAG) && i.kind == ItemKind::Text; });
}

// A redraw whose labels were placed from the same room, the same boxes and
// the same canvas places them as the last pass did, without searching
// again; a change to any of those places them afresh.  Either way the
// canvas looks as a pass without the memo leaves it.
TEST(LoadOverlays, ARedrawPlacesItsLabelsAsTheLastOnlyWhenWhatTheyWereFoundFromStays) {
    Crowded r;
    RecordingCanvas fresh, kept;
    draw::LoadOverlayMemo memo;
    r.redraw(fresh, nullptr);
    r.redraw(kept, &memo);
    EXPECT_EQ(memo.labels_kept, 0u);
    const std::size_t shown = texts(fresh);
    ASSERT_GT(shown, 3u);
    ASSERT_LT(shown, r.library.size()) << "some labels left out";
    const struct {
        const char* what;
        std::function<void()> change;
        bool same_places;
    } changes[] = {
        {"nothing", [] {}, true},
        {"a load selected", [&] { r.dg.sel_loads = {3}; }, true},
        // A moment's symbol is the same whatever its size.
        {"a wider label", [&] { r.library[14]->M_kNm = 7.0625; }, false},
        {"a narrower label", [&] { r.library[7]->w_kNpm = 5.0; }, false},
        {"a smaller canvas", [&] { kept.canvas_size = fresh.canvas_size = {520, 600}; }, false},
        {"a joint moved", [&] {
             r.dg.nodes[2].x += 0.5;
             r.dg.members[1].x1 += 0.5;
             r.dg.members[2].x0 += 0.5;
         },
         false},
        {"a pan", [&] { r.view.origin[0] += 13.0; }, false},
        // A line across the labels, its ends at no joint.
        {"a member without loads", [&] { r.dg.members.push_back({9, 1.0, -2.5, 11.0, -1.5}); }, false},
        {"the joint names hidden", [&] { r.view.show_node_labels = false; }, false},
        {"a load taken away", [&] { r.library.erase(r.library.begin() + 9); }, false},
        // A label reads as its load's by which marks share its load, not
        // by the id: the places found under the old ids hold.
        {"the same loads under new ids", [&] {
             for (auto& l : r.library) {
                 auto copy = std::make_shared<Load>(*l);
                 copy->id += 100;
                 l = copy;
             }
         },
         true},
        // Two loads trading ids are drawn in another order: placed afresh.
        {"two loads trading ids", [&] { std::swap(r.library[0]->id, r.library[5]->id); }, false},
        {"nothing again", [] {}, true},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        const std::size_t passes = memo.labels_kept;
        c.change();
        fresh.items.clear();
        r.redraw(fresh, nullptr);
        r.redraw(kept, &memo);
        EXPECT_EQ(seen(kept), seen(fresh));
        EXPECT_EQ(memo.labels_kept, passes + (c.same_places ? 1 : 0));
    }
}

}  // namespace

namespace {

// A label beside a line keeps its place when the line passes a third of a
// pixel outside the room it keeps round its box (2 px across, 1 px up and
// down), and gives it up when the line passes that far inside: for lines
// across, along and slanting, on either side of the label, at every
// fraction of a pixel.  Beside the line the label's steps up and down are
// free, so a label that gives up its place is drawn elsewhere.
TEST(LoadOverlays, ALabelKeepsItsPlaceExactlyWhileALineStaysOutOfItsRoom) {
    enum Line { left, right, above, below, slanting };
    struct Case {
        Line line;
        double fraction;  // of a pixel, where the line lies
        double gap;       // between the line and the label's room: < 0 inside it
    };
    std::vector<Case> cases;
    for (const Line line : {left, right, above, below, slanting})
        for (const double fraction : {0.0, 0.001, 0.3, 0.5, 0.999, 1.7, 2.0, 2.6, 3.3, 3.7, 3.999})
            for (const double gap : {1.0 / 3.0, -1.0 / 3.0}) cases.push_back({line, fraction, gap});
    draw::LabelMarks marks;
    struct Expect {
        double x, y;
        bool kept;
    };
    std::vector<Expect> expected;
    // Each label in a cell of its own, 70 px wide and 130 px high; a label
    // is 35 x 12 px ("w = 1"), its room 39 x 14.
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        const double cx = 40.0 + 70.0 * double(k % 13), cy = 70.0 + 130.0 * double(k / 13);
        double x = cx, y = cy;
        const double at = std::floor(cx) + c.fraction;  // the line's place across or up
        switch (c.line) {
            case left:  // a line up the left of the room
                x = at + c.gap + 19.5;
                marks.marks.push_back({at, cy - 50.0, at, cy + 50.0});
                break;
            case right:
                x = at - c.gap - 19.5;
                marks.marks.push_back({at, cy - 50.0, at, cy + 50.0});
                break;
            case above:  // a line along the top of the room
                y = cy - 40.0 + c.fraction;
                marks.marks.push_back({cx - 30.0, y - 7.0 - c.gap, cx + 30.0, y - 7.0 - c.gap});
                break;
            case below:
                y = cy - 40.0 + c.fraction;
                marks.marks.push_back({cx - 30.0, y + 7.0 + c.gap, cx + 30.0, y + 7.0 + c.gap});
                break;
            case slanting: {
                // y − x = d along the line; the room's lower left corner
                // (x − 19.5, y + 7) lies on it for d = y − x + 26.5.
                x = at;
                const double d = y - x + 26.5 + c.gap * std::sqrt(2.0);
                marks.marks.push_back({x - 40.0, x - 40.0 + d, x + 10.0, x + 10.0 + d});
                break;
            }
        }
        draw::ItemOptions o;
        o.text = "w = 1";
        o.tags = {draw::LOAD_TAG};
        marks.pending.push_back({x, y, o, {x, y}, std::nullopt, std::nullopt});
        expected.push_back({x, y, c.gap > 0.0});
    }
    RecordingCanvas canvas;
    canvas.canvas_size = {1000, 1300};
    ASSERT_LT(expected.back().y + 60.0, 1300.0);
    draw::separate_load_labels(canvas, nullptr, draw::ViewState{}, marks);
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE("line " + std::to_string(int(cases[k].line)) + " at +" + std::to_string(cases[k].fraction) +
                     " px, gap " + std::to_string(cases[k].gap));
        const Expect& e = expected[k];
        bool at_own = false, drawn = false;
        for (const auto& it : canvas.items) {
            if (it.kind != ItemKind::Text || it.coords.size() < 2) continue;
            if (std::abs(it.coords[0] - e.x) < 1e-9 && std::abs(it.coords[1] - e.y) < 1e-9) at_own = true;
            if (std::abs(it.coords[0] - e.x) < 1e-9 && std::abs(it.coords[1] - e.y) < 140.0) drawn = true;
        }
        EXPECT_EQ(at_own, e.kept);
        EXPECT_TRUE(drawn);
    }
}

}  // namespace
