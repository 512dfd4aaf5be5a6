// The Geometry and Specifications ribbons' own drawn icons: small one-colour
// pictures (node, member, grid, snap, dimension, offsets, the predefined
// beam, truss, frame and cable, the six support symbols) and the
// Specifications pictures (I-section, materials, concrete, reinforcement,
// plate).  They are drawn crisp at their final size: no supersampling, no
// antialiasing, no resampling, so every pixel is either fully transparent
// or the icon's colour at full opacity.
//
// Coordinates given to the drawers are pixel indices: a box (x0, y0, x1, y1)
// names its top-left and bottom-right pixel, both inside the shape; a line
// runs between the two pixels named.  `PixelGridSink` turns them into the
// icon canvas's continuous coordinates.  Tk-free; the photos and their
// cache are in geometry_ribbon_tk.hpp.
//
//     platform::gfx::IconRecorder rec;
//     style::geometry::draw_node(rec, 24, style::geometry::fg_of("node"));
//     // rec.shapes: square (8, 8, 16, 16), two arms of width 2
//     auto image = style::geometry::render_builtin("support-roller", 24);
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "platform/gfx/icon_canvas.hpp"

namespace style::geometry {

using platform::gfx::Color;
using platform::gfx::IconSink;

// One drawer: emits the icon's shapes at `size` pixels in colour `fg`.
using IconDrawer = void (*)(IconSink& d, int size, const Color& fg);

// Drafting tools.
void draw_offset_node(IconSink& d, int size, const Color& fg);
void draw_offset_member(IconSink& d, int size, const Color& fg);
void draw_node(IconSink& d, int size, const Color& fg);
void draw_beam(IconSink& d, int size, const Color& fg);
void draw_grid(IconSink& d, int size, const Color& fg);
void draw_snap(IconSink& d, int size, const Color& fg);
void draw_dimension(IconSink& d, int size, const Color& fg);
// Predefined structures.
void draw_predef_beam(IconSink& d, int size, const Color& fg);
void draw_predef_truss(IconSink& d, int size, const Color& fg);
void draw_predef_frame(IconSink& d, int size, const Color& fg);
void draw_predef_cable(IconSink& d, int size, const Color& fg);
// Supports.
void draw_support_hinge(IconSink& d, int size, const Color& fg);
void draw_support_roller(IconSink& d, int size, const Color& fg);
void draw_support_fixed(IconSink& d, int size, const Color& fg);
// Solid diagonal link: one axial restraint along its own axis.
void draw_support_link(IconSink& d, int size, const Color& fg);
// Dashed diagonal cable: axial tension restraint only.
void draw_support_cable(IconSink& d, int size, const Color& fg);
// Circular arrows communicate changing an existing support.
void draw_change_support(IconSink& d, int size, const Color& fg);

// A built-in icon: its name, its drawer and the drawer's own colour.
struct BuiltinIcon {
    std::string_view name;
    IconDrawer draw;
    std::string_view fg;
};
// The 19 built-in icons in table order ("node" ... "change-support").
extern const std::array<BuiltinIcon, 19> BUILTIN_DRAWERS;

// The entry of `name`, or nullptr.
const BuiltinIcon* find_builtin(std::string_view name);
// The default colour of the built-in icon `name` (throws core::KeyError).
Color fg_of(std::string_view name);

// Forwards pixel-index shapes to a canvas of the same size: boxes grow by
// one pixel to the right and down, points move to pixel centres and line
// ends reach the outer edge of their end pixels.
class PixelGridSink final : public IconSink {
public:
    explicit PixelGridSink(IconSink& target) : target_(target) {}
    void line(std::span<const platform::gfx::Point> points, const Color& color, double width,
              bool curve = false) override;
    void polygon(std::span<const platform::gfx::Point> points, const std::optional<Color>& fill,
                 const std::optional<Color>& outline = std::nullopt, double width = 0.0) override;
    void rectangle(double x0, double y0, double x1, double y1, const std::optional<Color>& fill,
                   const std::optional<Color>& outline = std::nullopt, double width = 0.0) override;
    void ellipse(double x0, double y0, double x1, double y1, const std::optional<Color>& fill,
                 const std::optional<Color>& outline = std::nullopt, double width = 0.0) override;
    void arc(double x0, double y0, double x1, double y1, double start, double end, const Color& color,
             double width) override;

private:
    IconSink& target_;
};

// The picture of `drawer` at `size` in `fg`, crisp, on transparent ground.
// Throws core::ValueError for a size below 1.
platform::gfx::Image render_drawer(IconDrawer drawer, int size, const Color& fg);
// The built-in icon `name` in its own colour; nullopt for an unknown name.
std::optional<platform::gfx::Image> render_builtin(std::string_view name, int size = 24);

// The icon edge for Tk's scaling (pixels per point): base x scaling rounded
// half to even, kept within [min_px, max_px]; no scaling reads as 1.0.
int icon_size_for(std::optional<double> scaling, int base = 24, int min_px = 20, int max_px = 40);

// ---- Specifications ribbon pictures ----------------------------------------

inline constexpr std::string_view SPEC_INK = "#20333d";
inline constexpr std::string_view SPEC_SHADE = "#8ba0aa";
inline constexpr std::string_view SPEC_ACCENT = "#1570a6";
inline constexpr std::array<std::string_view, 7> SPEC_KINDS = {"steel",    "section",       "assign", "materials",
                                                               "concrete", "reinforcement", "plate"};

// Emits the picture of `kind` at `size` (a kind outside SPEC_KINDS draws
// nothing).
void draw_spec_icon(IconSink& d, std::string_view kind, int size = 32);
// The crisp picture; a blank size x size image for an unknown kind; nullopt
// when it cannot be drawn.
std::optional<platform::gfx::Image> render_spec_icon(std::string_view kind, int size = 32) noexcept;

}  // namespace style::geometry
