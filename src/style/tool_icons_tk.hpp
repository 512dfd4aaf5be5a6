// The Select and Draw tool icons as Tk photos, made once per family, kind
// and size and shared by every caller.
#pragma once

#include <memory>
#include <string_view>

#include "platform/tk/bridge.hpp"
#include "style/tool_icons.hpp"

namespace style::tool_icons {

// The photo of `family` ("select" or "draw") and `kind` at `size` pixels.
// The same photo is returned for the same family, kind and size while Tk
// still knows it (whatever the master); one that was deleted is drawn
// again.  Callers keep the returned handle on the widget that shows it.
std::shared_ptr<platform::tk::Photo> icon(platform::tk::Interp& tk, std::string_view family, std::string_view kind,
                                          int size = 24, const platform::tk::Widget& master = {});

// The number of cached photos (for tests and diagnostics).
std::size_t cache_size();

}  // namespace style::tool_icons
