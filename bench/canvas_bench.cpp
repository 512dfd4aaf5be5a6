// The drafting canvas on the predefined multi-storey moment frame with a
// uniform load on every member (or seismic and wind loads at its joints):
// one redraw with the loads shown (the
// drawing pass and the load overlays with their label separation), fresh
// and over the last pass's items as the window redraws, and the
// store work of placing one load on every member at once and deleting the
// placements again, in bulk and one call at a time.  Drawn on test_support::IndexedCanvas, whose item
// queries cost what the Tk canvas's do, so the figures are the drawing
// code's own.  One row per size: bays × storeys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/default_properties.hpp"
#include "core/ordered_map.hpp"
#include "draw/load_overlays.hpp"
#include "draw/render.hpp"
#include "draw/template_insert.hpp"
#include "logic/stores.hpp"
#include "support/indexed_canvas.hpp"

namespace {

struct Frame {
    std::shared_ptr<draw::DrawingStore> dg = std::make_shared<draw::DrawingStore>();
    draw::ViewState view;
};

// The frame as the template inserts it, the view fitted to a 1400 × 900
// canvas the way the window's fit does (a margin of 40 px).
Frame make_frame(int bays, int storeys) {
    Frame f;
    core::OrderedMap<std::string, double> params;
    params.insert_or_assign("bay", 6.0);
    params.insert_or_assign("height", 3.5);
    params.insert_or_assign("bays", double(bays));
    params.insert_or_assign("storeys", double(storeys));
    draw::insert_predefined_frame_at(draw::TemplateHost::plain(f.dg), "Moment Frame (Multi-Storey)", 0.0, 0.0,
                                     params);
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const auto& n : f.dg->nodes) {
        x0 = std::min(x0, n.x), x1 = std::max(x1, n.x), y0 = std::min(y0, n.y), y1 = std::max(y1, n.y);
    }
    f.view.zoom = std::min((1400.0 - 80.0) / (x1 - x0), (900.0 - 80.0) / (y1 - y0));
    f.view.origin = {x0 * f.view.zoom - 40.0, y0 * f.view.zoom - 40.0};
    return f;
}

logic::LoadPtr dead_udl() {
    auto def = std::make_shared<logic::Load>(0, "udl", "member");
    def->w_kNpm = 10.0;
    def->axis_dir = "down";
    return logic::save_load(def);
}

// One placement of a 10 kN/m dead load on every member.
void load_every_member(const Frame& f) {
    logic::reset_stores();
    const auto def = dead_udl();
    for (const auto& m : f.dg->members) {
        auto copy = logic::copy_load_for_application(*def);
        copy->start = 0.0;
        copy->end = std::hypot(m.x1 - m.x0, m.y1 - m.y0);
        logic::apply_load_to_member(m.id, copy);
    }
}

void canvas_redraw_with_loads(benchmark::State& state) {
    Frame f = make_frame(int(state.range(0)), int(state.range(1)));
    load_every_member(f);
    draw::LoadSetState sets;
    test_support::IndexedCanvas canvas;
    for (auto _ : state) {
        draw::RenderContext rc{*f.dg, f.view, canvas, "SI", draw::make_letter_labels(*f.dg), {}};
        draw::render(rc);
        draw::LoadOverlayContext lc{*f.dg, f.view, sets, canvas, logic::list_loads()};
        draw::draw_load_overlays(lc);
    }
    state.counters["members"] = double(f.dg->members.size());
    state.counters["items"] = double(canvas.item_count());
}

// One redraw with a seismic and a wind joint load at every joint above the
// base, both to the right (as the lateral load cases place them, the
// force growing with the height): the lanes, the arrows of a crowded
// fitted view and their labels.
void canvas_redraw_with_lateral_loads(benchmark::State& state) {
    Frame f = make_frame(int(state.range(0)), int(state.range(1)));
    logic::reset_stores();
    double base = -1e300, top = 1e300;
    for (const auto& n : f.dg->nodes) base = std::max(base, n.y), top = std::min(top, n.y);
    std::vector<logic::LoadPtr> loads;
    std::int64_t id = 1;
    for (const auto& n : f.dg->nodes) {
        if (!(base - n.y > 1e-6)) continue;
        for (const char* category : {"Seismic", "Wind"}) {
            auto l = std::make_shared<logic::Load>(id++, "point", "node");
            l->node_id = n.id;
            l->P_kN = 0.5 + 4.0 * (base - n.y) / (base - top);
            l->axis_dir = "right";
            l->category = category;
            loads.push_back(l);
        }
    }
    draw::LoadSetState sets;
    test_support::IndexedCanvas canvas;
    for (auto _ : state) {
        draw::RenderContext rc{*f.dg, f.view, canvas, "SI", draw::make_letter_labels(*f.dg), {}};
        draw::render(rc);
        draw::LoadOverlayContext lc{*f.dg, f.view, sets, canvas, loads};
        draw::draw_load_overlays(lc);
    }
    state.counters["loads"] = double(loads.size());
    state.counters["items"] = double(canvas.item_count());
}

// The same redraw again and again on one canvas with the memo the window
// keeps: the load items, the grids of the label search and the labels'
// places of the last pass used again.
void canvas_redraw_kept(benchmark::State& state) {
    Frame f = make_frame(int(state.range(0)), int(state.range(1)));
    load_every_member(f);
    draw::LoadSetState sets;
    test_support::IndexedCanvas canvas;
    draw::LoadOverlayMemo memo;
    for (auto _ : state) {
        draw::RenderContext rc{*f.dg, f.view, canvas, "SI", draw::make_letter_labels(*f.dg), {}};
        draw::render(rc);
        draw::LoadOverlayContext lc{*f.dg, f.view, sets, canvas, logic::list_loads(), "SI", &memo};
        draw::draw_load_overlays(lc);
    }
    state.counters["labels_kept"] = double(memo.labels_kept);
}

// Places one copy of a load on every member and deletes them again, either
// through the bulk calls "On selected members" and the undo use, or one
// call per member as before them (`one_at_a_time`).
void bulk_place_and_delete(benchmark::State& state, bool one_at_a_time) {
    Frame f = make_frame(int(state.range(0)), int(state.range(1)));
    logic::reset_stores();
    const auto def = dead_udl();
    std::vector<std::pair<std::int64_t, logic::LoadPtr>> plan;
    for (auto _ : state) {
        plan.clear();
        for (const auto& m : f.dg->members) {
            auto copy = logic::copy_load_for_application(*def);
            copy->start = 0.0;
            copy->end = std::hypot(m.x1 - m.x0, m.y1 - m.y0);
            plan.emplace_back(m.id, copy);
        }
        std::vector<std::int64_t> created;
        if (one_at_a_time) {
            for (const auto& [id, copy] : plan) {
                logic::apply_load_to_member(id, copy);
                created.push_back(copy->id);
            }
            for (const auto id : created) logic::delete_load(id);
        } else {
            logic::apply_loads_to_members(plan);
            for (const auto& [id, copy] : plan) created.push_back(copy->id);
            logic::delete_loads(created);
        }
    }
    state.counters["members"] = double(f.dg->members.size());
}

// "Use default values…" → steel on the loaded frame: the default section
// and material given to every member, then one redraw with the loads shown,
// as the method dialog's tile does before it opens the dialog again.
void method_dialog_defaults(benchmark::State& state) {
    Frame f = make_frame(int(state.range(0)), int(state.range(1)));
    load_every_member(f);
    draw::LoadSetState sets;
    test_support::IndexedCanvas canvas;
    const auto sections = logic::stores().member_section;
    const auto materials = logic::stores().member_material;
    for (auto _ : state) {
        state.PauseTiming();
        logic::stores().member_section = sections;
        logic::stores().member_material = materials;
        state.ResumeTiming();
        const auto r = app::apply_default_properties(f.dg.get(), "frame", "steel", std::nullopt);
        benchmark::DoNotOptimize(r);
        draw::RenderContext rc{*f.dg, f.view, canvas, "SI", draw::make_letter_labels(*f.dg), {}};
        draw::render(rc);
        draw::LoadOverlayContext lc{*f.dg, f.view, sets, canvas, logic::list_loads()};
        draw::draw_load_overlays(lc);
    }
    state.counters["members"] = double(f.dg->members.size());
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Args({15, 12})->Args({30, 25})->Args({40, 30})->Args({60, 50})->Unit(benchmark::kMillisecond);
}

BENCHMARK(canvas_redraw_with_loads)->Apply(sizes);
BENCHMARK(canvas_redraw_with_lateral_loads)->Apply(sizes);
BENCHMARK(canvas_redraw_kept)->Apply(sizes);
BENCHMARK(method_dialog_defaults)->Apply(sizes);
BENCHMARK_CAPTURE(bulk_place_and_delete, bulk, false)->Apply(sizes);
BENCHMARK_CAPTURE(bulk_place_and_delete, one_at_a_time, true)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
