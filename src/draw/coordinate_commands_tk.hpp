// Joints typed as engineering coordinates (+Y up, metres, exact: no
// snapping): the Geometry panel's node table moves one joint or creates
// joints from (x, y) rows, and the node workbook imports rows from a
// spreadsheet or writes an example one and opens it.
//
//     draw::add_geometry_coordinate_rows(window, {{"3", "4"}, {5.0, 4.0}});  // (2, 0)
//     draw::set_geometry_node_coordinates(window, "1", "3", "4.5");         // moves N1
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "draw/view_tk.hpp"

namespace draw {

// Fills hooks.side_panels.import_geometry_nodes_from_excel and
// show_geometry_excel_sample.
void install_coordinate_command_hooks(app::Hooks& hooks);

// Creates joints at the rows that read as finite numbers (a y of each row
// is turned into the store's −y); rows that do not read, and duplicates,
// are skipped.  Status "Created <n> coordinate node(s)[; skipped <k>
// duplicate/invalid row(s)]"; answers (created, skipped).
std::pair<int, int> add_geometry_coordinate_rows(app::QuorvaneApp& app,
                                                 const std::vector<std::array<CoordinateValue, 2>>& rows);

// Moves one joint to (x, y), +Y up; false when refused (status
// "Coordinate row is incomplete or invalid; no change made" for an id or a
// value that does not read as a finite number, else the store's reason).
bool set_geometry_node_coordinates(app::QuorvaneApp& app, const CoordinateValue& node_id, const CoordinateValue& x,
                                   const CoordinateValue& y);

// The seams of the workbook commands: the open-file question (answers ""
// when cancelled), the program that opens a file (throws when it cannot be
// started) and the error box (title, text; owned by the root window).
// Tests replace them.
struct WorkbookSeams {
    std::function<std::string(app::QuorvaneApp&)> ask_open_path;
    std::function<void(const std::filesystem::path&)> open_file;
    std::function<void(app::QuorvaneApp&, const std::string& title, const std::string& text)> show_error;
};
WorkbookSeams& workbook_seams();

// "xdg-open <path>" as an argument vector (no shell); the child is reaped
// by a detached waiter.  Throws std::system_error when it cannot start.
void open_with_desktop(const std::filesystem::path& path);

// Import node coordinates from a workbook (columns A and B from row 3): all
// rows or none; failures in an "Import Nodes" error box.
void import_geometry_nodes_from_excel(app::QuorvaneApp& app);

// Writes the example workbook into a new file of the private temporary
// folder and opens it; answers its path (empty when it could not be written).
std::filesystem::path show_geometry_excel_sample(app::QuorvaneApp& app);

}  // namespace draw
