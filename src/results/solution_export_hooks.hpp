// The main window's print and export commands of the worked solution.
//
//     results::solution_export::install_solution_export_hooks(hooks);  // at program start
//
// Fills hooks.viewer.print_doc (Ctrl+P, "Print Solution…") and
// hooks.ribbon_commands.export_solution (the Project menu's Export entries
// and the older report's button): both go to the open viewer, which asks
// its questions and writes the files.
#pragma once

namespace app {
struct Hooks;
}

namespace results::solution_export {

void install_solution_export_hooks(app::Hooks& hooks);

}  // namespace results::solution_export
