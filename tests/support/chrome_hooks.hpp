// The hooks of a main window with its chrome, as the display tests of the
// docked panels, the ribbon and the whole program window install them: the
// standard hooks, the chrome's, with `Ribbon` the ribbon's, then the
// drawing's and the tools'.  A test installs its own subsystem's after.
// (A template, so that a test without the ribbon needs no ribbon library.)
#pragma once

#include "app/app.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "style/ribbons_tk.hpp"
#include "style/window_chrome_tk.hpp"

namespace test_support {

template <bool Ribbon = false>
app::Hooks chrome_hooks() {
    app::Hooks hooks = app::standard_hooks();
    style::style::install_chrome_hooks(hooks);
    if constexpr (Ribbon) style::style::install_ribbon_hooks(hooks);
    draw::install_draw_hooks(hooks);
    draw::install_tool_hooks(hooks);
    return hooks;
}

}  // namespace test_support
