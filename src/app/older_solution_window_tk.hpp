// The older "Detailed Solution" window: the worked calculation report of
// the last older analysis run (cover page, the report through
// app::LegacyReportWriter, the closing summary) on a paged document, with
// its toolbar, its result tables and the lateral-load calculation tabs.
//
//     app::open_results_view_legacy(app);                 // a window of its own
//     app::open_results_view_legacy(app, workspace_frame); // a notebook inside it
//
// The record read is `app.analysis.older_result`, the run's shared record:
// a single-member beam without a stored narrative gets one built, and the
// narrative and its beam diagrams are written back into that record only
// when both exist.  Everything one opening makes (the writer, the document,
// the equation photos, the button commands) lives with its window and goes
// with it.  Every call builds new widgets.  UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/value.hpp"
#include "platform/tk/bridge.hpp"

namespace app {

class QuorvaneApp;
class LegacyReportWriter;

// Opens the older worked solution (see the file comment).  With nothing to
// show (no older record and no seismic or wind calculation) only the box
// "Detailed Solution" is shown.  Errors of the writers end the report where
// it stands (the pages written so far are numbered) and reach the caller.
void open_results_view_legacy(QuorvaneApp& app, std::optional<platform::tk::Widget> parent = std::nullopt);

// Makes app::analysis::open_results_view open this window on the older path.
void install_older_solution_window();

namespace older_solution {

// The shared state of one opening, kept with its window.
struct Opening {
    std::shared_ptr<core::Value> record;  // the record it opened with
    std::vector<platform::tk::Photo> formula_images;
    std::unique_ptr<LegacyReportWriter> writer;
    std::vector<platform::tk::Command> commands;
    platform::tk::Widget window;                      // the separate window, when one was made
    std::optional<platform::tk::Widget> book;         // the notebook, when one was made
    std::optional<platform::tk::Widget> win;          // the report container
    std::optional<platform::tk::Widget> zoom_label;   // the zoom read-out
    std::optional<platform::tk::Widget> cover;        // the cover frame
    long document_number = -1;                        // PagedSolutionDocument::find's key
    // The report's own blocks in order ("heading|…", "equation|…",
    // "page", "writer|insert_classification", …), for reading back what
    // was written.
    std::vector<std::string> trace;
    ~Opening();
};

// The last opening, while its window exists.
std::shared_ptr<Opening> last_opening();

// What this window uses of neighbours that tests replace.
struct Seams {
    // The final results summary; empty: app::insert_final_results_summary.
    std::function<void(LegacyReportWriter&)> insert_final_results_summary;
    // The box of the nothing-to-show path; empty: the toolkit's box.
    std::function<void(QuorvaneApp&, const std::string& title, const std::string& message)> showinfo;
};
Seams& seams();

// "{round_half_even(factor·100)}%".
std::string zoom_text(double factor);
// The cover's structure and method names ("moment_area" → "Moment Area").
std::string cover_structure_label(const core::Value& result);
std::string cover_method_label(const core::Value& result);

}  // namespace older_solution

}  // namespace app
