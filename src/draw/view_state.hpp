// The canvas view's share of the main window's state: zoom, pan, grid,
// snap, dimensions and the colours of the drawing, with their start values.
// A drawing point (x, y) in metres (y down) is shown at canvas point
// (x * zoom - origin[0], y * zoom - origin[1]).  Members that start absent
// are std::optional; read them with the *_or() helpers or the named
// defaults.  Tk-free.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace draw {

struct ViewState {
    // Set when the window is built.
    std::string crosshair_color = "#4ade80";
    std::string grid_color = "#1a1f29";
    bool grid_visible = true;
    std::string snap_fill = "#86f5a6";
    int base_grid_step = 25;                 // pixels per grid step at the start zoom
    double zoom = 25.0;                      // pixels per metre
    std::array<double, 2> origin{0.0, 0.0};  // pan offset, pixels
    double grid_step_world = 1.0;            // metres
    int grid_step = 25;                      // pixels; recomputed when the grid is drawn
    bool snap_enabled = false;
    bool dimensions_visible = false;
    std::string dimension_color = "#7dd3fc";
    double dimension_offset_world = 1.0;     // metres
    double dimension_ext_world = 0.1;        // metres
    std::string mode_label_text;

    // Set by the saved preferences (absent until then; defaults below).
    std::optional<std::string> member_color, truss_member_color, node_color, support_color, label_color,
        selection_color, load_color;

    // Label switches of the drawing.
    bool show_node_labels = true;
    bool show_member_labels = false;
    bool show_section_labels = false;
    bool show_material_labels = false;
    std::optional<bool> crosshair_visible, crosshair_dashed, crosshair_small;

    // Set by later commands.
    std::optional<bool> panning;               // false while absent
    std::optional<std::string> mode_label_color;
    std::optional<bool> letter_labels;         // true while absent
    std::array<double, 2> pan_start{0.0, 0.0};     // pointer at the pan press
    std::array<double, 2> origin_start{0.0, 0.0};  // origin at the pan press
    std::string pointer_status;                    // last "Pointer at ..." text written

    bool panning_or_default() const { return panning.value_or(false); }
    std::string mode_label_color_or_default() const { return mode_label_color.value_or("#16a34a"); }
    bool letter_labels_or_default() const { return letter_labels.value_or(true); }
};

// A listener of model changes: answers whether it stays registered.  Only
// an explicit Remove unregisters it.
enum class ListenerAnswer { Keep, Remove };
using ModelChangeListener = std::function<ListenerAnswer()>;

struct ModelChangeState {
    // Absent until the first registration; the same listener may stand twice.
    std::optional<std::vector<std::shared_ptr<ModelChangeListener>>> listeners;
    // One more for every notification: what shows the model can tell
    // whether anything changed since it was last filled.
    std::uint64_t generation = 0;
};

}  // namespace draw
