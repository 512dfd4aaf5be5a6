// The analysis method dialog, the classification dialog and the analysis
// run they end in.  The dialogs and the run live on the user-interface
// thread and take the main window object.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/types.hpp"
#include "model/structure.hpp"

namespace app {
class QuorvaneApp;
}

namespace ui_tk::method_dialog {

// Runs `code` (and the deflection method `dcode`, when one was chosen) on
// `model`, builds its worked solution and keeps both on the main window;
// shows what went wrong in a message box instead.
void run_and_show(app::QuorvaneApp& app, model::structure::ModelPtr model, engine::types::ClassificationPtr cls,
                  const std::string& code, const std::optional<std::string>& dcode,
                  std::optional<std::vector<int>> cut = std::nullopt);

// The "Choose Analysis Method" dialog for the drawing as it is now; the
// classification dialog instead when the model cannot be analysed.
void open_method_dialog(app::QuorvaneApp& app);

// The non-modal "Model Classification" dialog; builds and classifies the
// model itself when none is given.
void open_classification_dialog(app::QuorvaneApp& app, model::structure::ModelPtr model = nullptr,
                                engine::types::ClassificationPtr cls = nullptr);

}  // namespace ui_tk::method_dialog
