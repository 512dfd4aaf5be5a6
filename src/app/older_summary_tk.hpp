// The closing section of the older "Detailed Solution" report: the final
// results summary, one to three blocks each begun on a sheet of its own
// (structure and loading with the shear diagram or the truss force table;
// the moment and deflection diagrams with the response table; the
// materials and sections), placed in the writer's paged document.
//
//     app::LegacyReportWriter w(doc, images, result, app);
//     w.scene_model = ...; w.member_names = ...;   // as the window sets them
//     ...                                          // every other block
//     app::insert_final_results_summary(w);        // last, before finalising
//
// Reads the writer's `result`, `scene_model`, `member_names` and the main
// window's last model check; writes nothing else.  The rows, texts and
// plot layout come from post::older_summary (Tk-free).  UI thread only.
#pragma once

#include <string>

#include "platform/tk/bridge.hpp"

namespace app {

class LegacyReportWriter;

// Appends the summary blocks to `writer.text`.  Errors of the records (a
// force that is no number, a material without its fields) reach the
// caller; the block being built is then not placed.
void insert_final_results_summary(LegacyReportWriter& writer);

// One summary response plot (the curves of every member on a common scale)
// as a new 580 × 230 canvas packed at the bottom of `column`.  `field` is
// "shear", "moment" or "deflection".
platform::tk::Widget summary_response_plot(LegacyReportWriter& writer, const platform::tk::Widget& column,
                                           const std::string& title, const std::string& field,
                                           const std::string& unit);

}  // namespace app
