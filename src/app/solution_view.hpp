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

// Keeps where the reader is in the window's viewer (app.analysis.v1_viewer)
// before a run or an edit takes it away: the next viewer the window keeps
// opens at that zoom and scrolls to that page once it is laid out, unless
// the reader has scrolled by then.  Nothing when no pages are on show.
void remember_reading_place(QuorvaneApp& app);

// Fills the viewer slots: refresh_appearance re-reads the practice-first
// lock and lays the pages out again.  Printing stays with the export slot.
void install_viewer_hooks(Hooks& hooks);

}  // namespace app
