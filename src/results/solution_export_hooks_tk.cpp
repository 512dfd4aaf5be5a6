#include "results/solution_export_hooks.hpp"

#include "app/app.hpp"
#include "app/hooks.hpp"
#include "ui_tk/solution_viewer_tk.hpp"

namespace results::solution_export {

void install_solution_export_hooks(app::Hooks& hooks) {
    // A local copy keeps the viewer alive while its dialogs wait.
    hooks.viewer.print_doc = [](app::QuorvaneApp& window) {
        const std::shared_ptr<ui_tk::SolutionViewer> viewer = window.analysis.v1_viewer;
        if (viewer && viewer->alive()) viewer->print_doc();
    };
    hooks.ribbon_commands.export_solution = [](app::QuorvaneApp& window, const std::string& kind) {
        const std::shared_ptr<ui_tk::SolutionViewer> viewer = window.analysis.v1_viewer;
        if (viewer && viewer->alive()) viewer->export_(kind);
    };
}

}  // namespace results::solution_export
