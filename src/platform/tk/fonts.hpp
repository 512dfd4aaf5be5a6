// Fonts: the interface names Windows font families; on other systems they
// are looked up in one alias table of installed stand-ins.
#pragma once

#include <string>
#include <string_view>

#include "platform/tk/bridge.hpp"

namespace platform::tk {

// The installed family to use for a Windows family name the interface asks
// for: "Segoe UI" -> "Liberation Sans", "Consolas" -> "DejaVu Sans Mono",
// "Times New Roman" -> "Liberation Serif", "Arial" -> "Liberation Sans"
// (names match without regard to case).  Other names, and every name on
// Windows, come back unchanged.
std::string font_family(std::string_view windows_name);

// A Tk font description {family size ?style?} ("bold", "italic",
// "bold italic"), the family looked up as above.
Obj font_spec(std::string_view windows_name, int size, std::string_view style = {});

}  // namespace platform::tk
