// The Tk-free rules of the Diagrams tab and its zoomable figure views.
//
// * which figures of a worked solution the tab shows (`shown_figures`) and
//   the caption each box reads (`caption_text`);
// * the zoom arithmetic of a view: `diagram_zoom` bounds and rounds a zoom,
//   `zoom_text` is its read-out, `label_font_size` and `leader_width` follow
//   the zoom, `view_fraction` keeps the point under the pointer in place;
// * the tags of a movable value label (`label_tag`, `leader_tag`) and its
//   colour (`hex_colour`);
// * `diagram_png`, the PNG file of one figure for "Export PNG…": the figure
//   drawn anew at 880 x 420 and scale 3.125 (2750 x 1312 pixels), stating
//   300 dots per inch.
//
// Numbers go through core::num: rounding is on the binary value, halves to
// the even neighbour.  Callable from any thread.
#pragma once

#include <optional>

#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/rgb_image.hpp"
#include "solution/schema.hpp"

namespace ui_tk::diagram_views {

// The figure's base size at zoom 1.0 ("100%").
inline constexpr int WIDTH = 880;
inline constexpr int HEIGHT = 420;
inline constexpr double ZOOM_STEP = 1.2;
// The exported image: drawn at 3.125 (300 pixels per inch on a 96 base).
inline constexpr double EXPORT_SCALE = 3.125;
inline constexpr double EXPORT_DPI = 300.0;

// `value` rounded to 3 decimals and held within [0.5, 4.0]; a value that is
// not a number gives 0.5.
double diagram_zoom(double value);
// The zoom in per cent, rounded half-even, then "%": 1.2 → "120%".
std::string zoom_text(double zoom);
// max(8, nearest integer to 10 × zoom), points.
int label_font_size(double zoom);
// max(1, nearest integer to zoom), pixels.
int leader_width(double zoom);
// Where a view's left (top) edge goes, as a fraction of the image, so that
// the figure point `world` (zoom-1 pixels) lies under widget point `anchor`
// at `new_zoom`; never below 0.
double view_fraction(double world, double new_zoom, double anchor, double image_extent);

// "diagram_value_" / "diagram_leader_" + the key with ":" and " " made "_".
std::string label_tag(std::string_view key);
std::string leader_tag(std::string_view key);
// "#rrggbb", lower-case.
std::string hex_colour(int r, int g, int b);

// The caption without its leading "Figure N. " (everything up to and
// including the first ". "); a caption without ". " is kept whole.
std::string caption_text(std::string_view caption);

// The figure kinds the tab shows.
bool shown_kind(std::string_view kind);
// The figures of the tab in order: the problem figure, then every step's
// figure in document order, each kind once (its first figure), a solved
// free-body figure (one with a reaction value) preferred to unsolved ones.
std::vector<const solution::schema::Figure*> shown_figures(const solution::schema::SolutionDocument& doc);

// The members a force diagram's scene draws one by one (as
// solution::scenes::isolated_diagram_scenes names them, each once, in
// diagram order); none for a scene without a member diagram.
std::vector<std::string> isolated_member_keys(const core::Value& scene);
// The same read in place from a figure's scene (nothing copied).
std::vector<std::string> isolated_member_keys(const solution::schema::FigureScene& scene);
// Up to this many members, a force diagram's box has a tab for each
// member; past it, one "Member" tab with a member box.
inline constexpr std::size_t MEMBER_TABS_MAX = 12;
// The scene of that one member's diagram, the same as
// isolated_diagram_scenes gives for it, made without making the others;
// none when the scene has no diagram of that member.
std::optional<core::Value> isolated_member_scene(const core::Value& scene, std::string_view key);

// The figure as it is exported: its own scene and highlights, nothing of a
// view's zoom or moved labels.
platform::gfx::RgbImage export_image(const solution::schema::Figure& figure);
// The PNG file of export_image, stating EXPORT_DPI.
std::string diagram_png(const solution::schema::Figure& figure);

}  // namespace ui_tk::diagram_views
