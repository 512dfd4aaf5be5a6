// The main window's result commands on the older result path: the response
// tables (a header band and a notebook of seven compact tables of one older
// result record), the "Analysis Tables" window, the routing of the four
// opening commands (a page of the worked-solution viewer when a worked
// solution exists, the older views otherwise) and the report export.
//
//     app::older_views::add_results_tab(app, page, *app.analysis.older_result);
//     app::older_views::open_results_table(app);      // viewer "Tables", or the tables window
//     app::older_views::export_analysis_report(app);  // viewer DOCX, or the older report
//
// No ribbon, menu or key calls these commands: the older "Detailed
// Solution" window's toolbar does.  The older result record
// (`app.analysis.older_result`) is only read.  UI thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/value.hpp"
#include "platform/tk/bridge.hpp"

namespace app {
class QuorvaneApp;
}

namespace app::older_views {

inline constexpr const char* PRACTICE_LOCKED_STATUS =
    "Practice first is on: finish the practice questions to open this tab.";
inline constexpr const char* RUN_ANALYSIS_FIRST = "Run Analysis first.";
inline constexpr const char* REPORT_EXPORTED =
    "Report exported with calculation evidence, tables, diagrams, and the Quorvane footer.";

// Fills `tab` (an empty container laid out by packing) with the header band
// "RESULTS" and a notebook of the pages "Cases & Loads", "Reactions",
// "Shear", "Moment", "Axial", "Deflection" and "Extremes", built from
// post::older_tables::build_results_table_data of `result` and the
// window's generated load combinations.  The record is built before any
// widget; its errors (and a table cell that is not a number where one is
// due) reach the caller.
void add_results_tab(QuorvaneApp& app, const platform::tk::Widget& tab, const core::Value& result);

// Selects viewer page `index` (0 "Detailed solution", 1 "Diagrams",
// 2 "Tables", 3 "Practice") after bringing the analysis stage forward;
// false, without a message, when there is no worked solution or any step
// fails.  Under the Practice-first lock a refused page writes
// PRACTICE_LOCKED_STATUS and still answers true.
bool show_v1_tab(QuorvaneApp& app, int index);

// The viewer page, or the older view when show_v1_tab answers false: the
// analysis workspace or the results view; the older diagram window; the
// tables window; the box "Practice" / "Run Analysis first.".
void open_detailed_view(QuorvaneApp& app);
void open_diagram_view(QuorvaneApp& app);
void open_results_table(QuorvaneApp& app);
void open_practice_view(QuorvaneApp& app);

// A new "Analysis Tables" window (1080 x 680, at least 780 x 500, transient
// for the root) with the tables of the older result; none, after the box
// "Result Tables" / "Run Analysis first.", without one.
std::optional<platform::tk::Widget> open_results_table_legacy(QuorvaneApp& app);

// The viewer's Word export when a viewer and a worked solution exist, else
// the older report.
void export_analysis_report(QuorvaneApp& app);
// The older report: the save question "Export Quorvane report" (.docx or
// .pdf, through the window's save seam and the preferred export folder),
// the writer, then "Report exported: <path>" and REPORT_EXPORTED; a failure
// shows "Could not export the report:\n<message>".
void export_analysis_report_legacy(QuorvaneApp& app);

// The pages of the older diagram window, whatever the record and report.
std::vector<std::string> diagram_tab_plan(const core::Value& result,
                                          const std::optional<core::Value>& report = std::nullopt);

// What these commands use of subsystems built elsewhere, and the message
// boxes; tests replace them.
struct Seams {
    // The older diagram window; empty: the command writes "Not implemented".
    std::function<void(QuorvaneApp&)> open_diagram_view_legacy;
    // The older report writer (results::analysis_report::export_report).
    std::function<void(const core::Value& result, const std::string& path)> export_report;
    // Boxes owned by the root window.
    std::function<void(QuorvaneApp&, const std::string&title, const std::string&message)> showinfo, showerror;
};
Seams& seams();

}  // namespace app::older_views
