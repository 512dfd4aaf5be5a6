// Opening the worked-solution viewer from the main window.
//
//     app::install_viewer_hooks(hooks);                  // at program start
//     app::show_solution(window, results_container);     // or no parent: own window
//
// The viewer shows the window's held document (analysis.v1_document) and
// is kept in analysis.v1_viewer until its window closes.
#pragma once

#include <memory>
#include <optional>

#include "platform/tk/bridge.hpp"

namespace ui_tk {
class SolutionViewer;
}

namespace app {

class QuorvaneApp;
struct Hooks;

// ui_tk::show for the main window: fills `parent` (emptied first) or a new
// "Detailed Solution" window with a viewer of the held document, keeps it
// in app.analysis.v1_viewer and returns it.  Needs a held document.
std::shared_ptr<ui_tk::SolutionViewer> show_solution(QuorvaneApp& app,
                                                     std::optional<platform::tk::Widget> parent = std::nullopt);

// Fills the viewer slots: refresh_appearance re-reads the practice-first
// lock and lays the pages out again.  Printing stays with the export slot.
void install_viewer_hooks(Hooks& hooks);

}  // namespace app
