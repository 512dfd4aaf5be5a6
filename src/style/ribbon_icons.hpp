// The drawn ribbon icons: line pictures in a 32 x 32 design grid, painted at
// four times the icon's size and reduced (platform/gfx/icon_canvas.hpp).
// The Tk side (`icon`, returning a photo) is in ribbon_kit_tk.hpp.
#pragma once

#include <array>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/gfx/icon_canvas.hpp"

namespace style::ribbon_kit {

// Palette.
inline constexpr std::string_view INK = "#20333d";     // structure lines
inline constexpr std::string_view ACCENT = "#1570a6";  // tool marks, signs, streamlines
inline constexpr std::string_view LOAD = "#c2410c";    // loads and load arrows

// Stroke width in canvas pixels: 2 icon pixels at any size.
inline constexpr int STROKE = 8;

// Maps design-grid units to canvas pixels: v * side / 32.
class GridMap {
public:
    explicit GridMap(int side) : side_(side) {}
    double operator()(double v) const { return v * side_ / 32.0; }
    platform::gfx::Point operator()(double x, double y) const { return {(*this)(x), (*this)(y)}; }
    // A flat run x0, y0, x1, y1, ... mapped value by value.
    std::vector<double> flat(std::initializer_list<double> values) const;
    // A flat run of pairs as points (an odd last value is dropped).
    std::vector<platform::gfx::Point> points(std::initializer_list<double> xy) const;
    int side() const { return side_; }

private:
    int side_;
};

// arrow_down(x, y0, y1, color) and beam(y) as handed to a drawing function.
using ArrowFn = std::function<void(double x, double y0, double y1, std::string_view color)>;
using BeamFn = std::function<void(double y)>;

using DrawFn = void (*)(platform::gfx::IconSink& d, const GridMap& p, int w, const ArrowFn& arrow,
                        const BeamFn& beam);

struct IconEntry {
    std::string_view kind;
    DrawFn draw;
};

// Every kind and its drawing function, in ribbon order.
extern const std::array<IconEntry, 22> DRAW;
extern const std::array<std::string_view, 22> ICON_KINDS;

// The shared routines: a downward arrow whose tip is at (x, y1), and the
// beam line (3, y)-(29, y) in INK.
void arrow_down(platform::gfx::IconSink& d, const GridMap& p, int w, double x, double y0, double y1,
                std::string_view color = LOAD);
void beam(platform::gfx::IconSink& d, const GridMap& p, int w, double y = 26);

// Emits the shapes of `kind` for an icon of `size` pixels (canvas side
// 4 * size).  Returns false, drawing nothing, for an unknown kind.
bool draw_icon(std::string_view kind, int size, platform::gfx::IconSink& d);

// The finished icon, size x size; nullopt for an unknown kind or when it
// cannot be drawn.
std::optional<platform::gfx::Image> render_icon(std::string_view kind, int size = 32);

}  // namespace style::ribbon_kit
