// Pushes the saved preferences into the main window: canvas colours and
// background, grid spacing, snap, crosshair style and the display units.
// At start-up (`startup` true) it only sets state: no redraw, no preference
// written, no viewer touched.  After Save Settings it also repaints the
// canvas and refreshes an open solution viewer.
#pragma once

#include <optional>

#include "core/value.hpp"

namespace app {

class QuorvaneApp;

// `prefs`: a complete preferences map, or none/empty to load the saved one.
void apply_to_app(QuorvaneApp& app, const std::optional<core::Value>& prefs = std::nullopt, bool startup = false);

}  // namespace app
