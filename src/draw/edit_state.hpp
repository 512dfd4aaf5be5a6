// The canvas editing commands' share of the main window's state: the
// clipboard, the undo history and the member tool's working points.
// Tk-free.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/value.hpp"

namespace draw {

// One undo entry: the label shown after taking it back, and the action
// that restores what the edit changed.
// The drawing's id counters as they stood before the edit (0: not known)
// are put back with it, so that an undone edit leaves the drawing, and the
// file saved from it, as they were.
struct UndoEntry {
    std::string label;
    std::function<void()> undo;
    std::int64_t next_node_before = 0;
    std::int64_t next_member_before = 0;
};

// Most entries the history keeps; the oldest goes first.
inline constexpr std::size_t UNDO_CAPACITY = 200;

using CanvasPoint = std::array<double, 2>;

struct EditState {
    core::Value clipboard = core::Value::Map{};  // "geometry" or "point"
    std::deque<UndoEntry> undo_stack;             // oldest first
    // The drawing's id counters after the newest push, undo or clear: what
    // the next edit starts from (0: not known).
    std::int64_t undo_next_node_seen = 0;
    std::int64_t undo_next_member_seen = 0;
    std::optional<CanvasPoint> last_snap;
    std::vector<core::Value> nodes;
    std::vector<core::Value> members;
    std::int64_t next_node_id = 1;
    std::int64_t next_member_id = 1;
    std::optional<CanvasPoint> member_start;
};

}  // namespace draw
