// Overlays of a drafting canvas drawn on any draw::CanvasOps: a grid with
// minor and major lines, axes and axis labels (world y up), a dashed
// crosshair, the member preview line and a snap marker.  Each overlay
// carries one tag ("grid", "crosshair", "preview", "snap") and drawing it
// again replaces it.  Tk-free.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>

#include "draw/canvas_ops.hpp"

namespace draw {

class CanvasView {
public:
    using Transform = std::function<std::array<double, 2>(double wx, double wy)>;

    CanvasView(CanvasOps& canvas, Transform world_to_canvas);

    void apply_view(double scale, std::array<double, 2> offset_px);
    void set_theme(const std::map<std::string, std::string>& theme);
    void clear_grid();
    void clear_crosshair();
    void clear_preview();
    void clear_snap();
    void draw_grid();
    void draw_crosshair(double x, double y, int size_pct = 100);
    void draw_preview_line(std::array<double, 2> p1, std::array<double, 2> p2);
    void draw_snap_marker(double wx, double wy);

    CanvasOps& canvas;
    Transform world_to_canvas;
    std::map<std::string, std::string> theme;
    double scale = 60.0;
    std::array<double, 2> offset_px{80.0, 520.0};
    double grid_minor_factor = 0.5;

    static const std::map<std::string, std::string>& default_theme();
};

}  // namespace draw
