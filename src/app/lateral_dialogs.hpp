// The seismic and wind load dialogs of the main window and the state of
// their two ribbon buttons.
//
//     app::lateral::install_lateral_hooks(hooks);   // before the window is built
//     app::lateral::open_seismic_dialog(window);     // what the "Seismic" button runs
//
// Each dialog checks the drawing's structure type word and reads its
// levels (a message box titled "Compute Seismic" / "Compute Wind" over the
// root window when it cannot), then opens a CodeLoadDialog with the initial
// values (nothing is carried over from a stored case).  Its action builds
// the input record from the texts (trimmed, each "," read as "."), runs the
// calculation, ties each level to the joints of its drawn level and hands
// the record to replace_lateral_case_loads, which replaces that case's
// loads and stores it in window.loads.lateral_load_cases; the status line
// then counts the loads and the form closes.  A calculation error stays in
// the form's error line with the Coefficients page brought forward.  No
// undo entry is pushed: the loads are ordinary load-store records and the
// stored case is project content.  UI thread only.
#pragma once

#include <string>
#include <string_view>

#include "platform/tk/bridge.hpp"

namespace app {
class QuorvaneApp;
struct Hooks;
}  // namespace app

namespace app::lateral {

inline constexpr std::string_view SEISMIC_TITLE = "NSCP 2015 \u2014 Seismic Static Force";
inline constexpr std::string_view SEISMIC_SUBTITLE = "Equivalent static force for a 2-D frame";
inline constexpr std::string_view SEISMIC_BOX_TITLE = "Compute Seismic";
inline constexpr std::string_view SEISMIC_FRAME_ONLY =
    "Seismic static-force loading is available only for a drawn 2-D frame.";
inline constexpr std::string_view DYNAMIC_REQUIRED =
    "Dynamic analysis is required. Select Educational demonstration only to continue with this 2-D static "
    "calculation.";
inline constexpr std::string_view WIND_TITLE = "NSCP 2015 \u2014 Wind MWFRS";
inline constexpr std::string_view WIND_SUBTITLE = "MWFRS wind loading for a 2-D frame or truss";
inline constexpr std::string_view WIND_BOX_TITLE = "Compute Wind";
inline constexpr std::string_view WIND_FRAME_OR_TRUSS =
    "Wind loading is available only for a drawn 2-D frame or truss.";
inline constexpr std::string_view COMPUTE_AND_APPLY = "Compute and Apply";

// Fills hooks.lateral.refresh_lateral_load_tool_buttons and the Loads
// ribbon's slots hooks.ribbon_commands.open_seismic_load_dialog and
// open_wind_load_dialog.
void install_lateral_hooks(Hooks& hooks);

// Sets the Loads ribbon's buttons (app.ribbon_widgets.lateral_seismic_button
// and lateral_wind_button): the seismic one "normal" for a "frame", the
// wind one for a "frame" or "truss", "disabled" otherwise.  A button not
// built yet (or gone) is skipped.  Errors of the drawing store or of Tk
// reach the caller.
void refresh_lateral_load_tool_buttons(QuorvaneApp& app);

// The "Seismic" and "Wind" buttons' commands.
void open_seismic_dialog(QuorvaneApp& app);
void open_wind_dialog(QuorvaneApp& app);

// The text a dialog passes on for a typed number: blanks trimmed, every
// "," replaced by ".".
std::string number_text(std::string_view typed);

}  // namespace app::lateral
