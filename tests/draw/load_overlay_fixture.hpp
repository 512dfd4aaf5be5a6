// The fixture of the load overlay tests: a point load at a joint, a load on
// a member, and a drawing with its view and load sets whose overlay pass
// draws on a recording canvas, its items read back by load.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "draw/load_overlays.hpp"
#include "logic/records.hpp"
#include "support/recording_canvas.hpp"

namespace load_overlay_fixture {

using draw::ItemKind;
using logic::Load;
using logic::LoadPtr;
using test_support::RecordedItem;
using test_support::RecordingCanvas;

inline LoadPtr point_on_node(std::int64_t id, std::int64_t node, double p, const char* axis = "down") {
    auto l = std::make_shared<Load>(id, "point", "node");
    l->node_id = node;
    l->P_kN = p;
    l->axis_dir = axis;
    return l;
}

inline LoadPtr on_member(std::int64_t id, const char* type, std::int64_t member) {
    auto l = std::make_shared<Load>(id, type, "member");
    l->member_id = member;
    return l;
}

struct Fixture {
    draw::DrawingStore dg;
    draw::ViewState view;
    draw::LoadSetState sets;
    RecordingCanvas canvas;
    std::vector<LoadPtr> library;

    void run() {
        draw::LoadOverlayContext ctx{dg, view, sets, canvas, library};
        draw::draw_load_overlays(ctx);
    }
    std::vector<RecordedItem> of(std::int64_t id, ItemKind kind) const {
        std::vector<RecordedItem> out;
        for (const auto& it : canvas.with_tag("load_" + std::to_string(id))) {
            if (it.kind == kind && it.options.fill != draw::LABEL_BACKING_COLOR) out.push_back(it);
        }
        return out;
    }
    // A horizontal member 1 from (0, 0) to (len, 0): canvas x = 25·m.
    void beam(double len = 6.0) {
        dg.nodes = {{1, 0.0, 0.0}, {2, len, 0.0}};
        dg.members = {{1, 0.0, 0.0, len, 0.0}};
    }
};

}  // namespace load_overlay_fixture
