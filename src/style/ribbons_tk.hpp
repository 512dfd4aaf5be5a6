// The Create Loads, Specifications and Analysis and Design ribbon pages,
// the View "Labels" group (built by no page), and the install of every
// ribbon page builder and of the Project menu into the chrome's slots.
//
//     app::Hooks hooks = app::standard_hooks();
//     style::style::install_chrome_hooks(hooks);
//     style::style::install_ribbon_hooks(hooks);   // the pages and the menu
//
// Each page is built once, on its first show.  Buttons call the main
// window's operations or its hook slots (found when the page is built,
// except where noted); an empty slot writes "Not implemented".
#pragma once

#include "app/app.hpp"
#include "platform/tk/bridge.hpp"
#include "style/style_tk.hpp"

namespace style::ribbons {

// "Create Loads": six load kinds, Generate, NSCP 2015 Tools and the
// "Show loads on canvas" switch; leaves the seismic and wind buttons and the
// switch's variable in app.ribbon_widgets.
void populate_loading(app::QuorvaneApp& app, const platform::tk::Widget& parent,
                      const ::style::style::Helpers& helpers);
// "Specifications": Sections, Materials, Common materials and the label
// switches ("Section labels: ON").
void populate_specification(app::QuorvaneApp& app, const platform::tk::Widget& parent,
                            const ::style::style::Helpers& helpers);
// "Analysis and Design": Check model, Run analysis and the "What happens"
// group, kept as app.chrome.analysis_hint_group.
void populate_analysis(app::QuorvaneApp& app, const platform::tk::Widget& parent,
                       const ::style::style::Helpers& helpers);
// The "Labels" group: node labels, member labels and letter names.
void populate_view(app::QuorvaneApp& app, const platform::tk::Widget& parent, const ::style::style::Helpers& helpers);

// "Common materials" in "Common Materials" style: first letter upper, the
// rest lower.
std::string capitalised(std::string_view title);

}  // namespace style::ribbons

namespace style::style {

// Fills the chrome's page builders and its Project-menu maker.
void install_ribbon_hooks(app::Hooks& hooks);

}  // namespace style::style
