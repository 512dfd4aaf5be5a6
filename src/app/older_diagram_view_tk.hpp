// The older diagram view: the window "Structural and Analysis Diagrams"
// of the last older result record, with the pages "Structural Model",
// "Diagrams" (free-body diagram, interactive shear, moment and deflection
// graphs) and "Download Excel" (the calculation workbook).
//
//     auto view = app::open_diagram_view_legacy(app);   // none: "Run Analysis first."
//     view->panels[0]->evaluate();                      // the first graph's typed distance
//
// Each window keeps the record it opened with (a shared, read-only copy)
// and its panels; they live until the window is destroyed, and photos of a
// graph's curve are freed at every redraw and with the canvas.  The graphs
// are drawn by post::legacy (Tk-free); pointer motion moves only the
// cross-hair's items.  UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/value.hpp"
#include "platform/tk/bridge.hpp"
#include "post/legacy_summary.hpp"

namespace app {

class QuorvaneApp;

inline constexpr const char* DIAGRAM_VIEW_TITLE = "Structural and Analysis Diagrams";
inline constexpr const char* EXCEL_LIBRARY_MISSING = "Excel export requires the libxlsxwriter package.";

// One response graph panel: a titled frame with the distance entry, the
// readout, the "Evaluate" button and the graph canvas.
struct ResponseGraphPanel {
    ResponseGraphPanel(platform::tk::Interp& tk) : tk(tk) {}
    platform::tk::Interp& tk;
    platform::tk::Widget box, entry, readout, button, canvas;
    platform::tk::Var distance;
    std::string title, colour, unit, unavailable, symbol;
    std::vector<double> xs, values;
    post::legacy::GraphState state;
    // The photos the current drawing shows; replaced at every drawing.
    std::vector<std::shared_ptr<platform::tk::Photo>> images;
    platform::tk::Command evaluate_command;
    std::vector<platform::tk::Binding> bindings;

    void draw();
    void evaluate();
    void show_crosshair(int px);
    void leave();
};

// A new panel packed in `parent` (drawn once before it is laid out).
std::shared_ptr<ResponseGraphPanel> response_graph(platform::tk::Interp& tk, const platform::tk::Widget& parent,
                                                   const std::string& title, const std::vector<double>& xs,
                                                   const std::vector<double>& values, const std::string& colour,
                                                   const std::string& unit,
                                                   const std::string& unavailable = post::legacy::NO_SOLVED_ORDINATES);

struct DiagramView {
    platform::tk::Widget window, tabs;
    std::vector<platform::tk::Widget> pages;  // Structural Model, Diagrams, Download Excel
    std::shared_ptr<const core::Value> result;
    std::vector<std::shared_ptr<ResponseGraphPanel>> panels;
    std::vector<platform::tk::Binding> bindings;
    platform::tk::Command download_command;
};

// Opens a new view of `app.analysis.older_result`; none, after the box
// "Diagrams" / "Run Analysis first.", without a record.
std::shared_ptr<DiagramView> open_diagram_view_legacy(QuorvaneApp& app);

// The "Download Excel Workbook" command: the save question, then the
// workbook written synchronously, the status line and a message box.
void download_excel(QuorvaneApp& app, const core::Value& result, const platform::tk::Widget& window);

// What the view uses of other subsystems; tests replace them.
struct DiagramViewSeams {
    std::function<void(const core::Value& result, const std::string& path)> export_workbook;
    std::function<void(QuorvaneApp&, const platform::tk::Widget& parent, const std::string& title,
                       const std::string& message)>
        showinfo, showerror;
};
DiagramViewSeams& diagram_view_seams();

}  // namespace app
