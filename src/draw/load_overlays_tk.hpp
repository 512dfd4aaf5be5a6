// The load overlay pass on the main window's drafting canvas, and the
// switches that hide or show loads there without changing any load.
#pragma once

#include <optional>
#include <string>

namespace app {
class QuorvaneApp;
}

namespace draw {

// Draws every shown load over the structure (nothing before the canvas and
// the drawing store exist); the dimensions are redrawn after it even when
// drawing fails, and the failure then passes on.
void draw_load_overlays(app::QuorvaneApp& app);

// The master switch: none toggles.  Redraws the overlays and reports
// "Loads shown" / "Loads hidden".
void toggle_load_visibility(app::QuorvaneApp& app, std::optional<bool> visible = std::nullopt);
// A category's switch (an empty category is "Dead"; a missing entry is shown).
bool is_load_category_visible(const app::QuorvaneApp& app, const std::string& category);
// Stores the switch; turning a category on leaves the combination-only view.
void set_load_category_visible(app::QuorvaneApp& app, const std::string& category, bool visible);

}  // namespace draw
