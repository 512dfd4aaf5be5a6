// From the main window's drawing to the structural model of the analysed
// load case.
#pragma once

#include "model/structure.hpp"

namespace app {
class QuorvaneApp;
}

namespace ui_tk::bridge {

// The canonical model of the load case being analysed, built from the
// drawing, the active load set, the property assignments and the project
// title.  Raises what the conversion raises.
model::structure::ModelPtr build_structural_model(app::QuorvaneApp& app);

}  // namespace ui_tk::bridge
