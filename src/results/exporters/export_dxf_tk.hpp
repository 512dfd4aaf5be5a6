// Fills the main window's DXF export slot: the Export Project window's
// "CAD File (.dxf)" option writes the window's drawing store and the member
// property assignments through export_dxf.
//
//     app::Hooks hooks = app::standard_hooks();
//     results::exporters::install_export_hooks(hooks);
#pragma once

#include "app/hooks.hpp"

namespace results::exporters {

void install_export_hooks(app::Hooks& hooks);

}  // namespace results::exporters
