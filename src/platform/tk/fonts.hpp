// Fonts: the interface names Windows font families; on other systems they
// are looked up in one alias table of installed stand-ins.
#pragma once

#include <string>
#include <string_view>

namespace platform::tk {

// The installed family to use for a Windows family name the interface asks
// for: "Segoe UI" -> "Liberation Sans", "Consolas" -> "DejaVu Sans Mono",
// "Times New Roman" -> "Liberation Serif", "Arial" -> "Liberation Sans"
// (names match without regard to case).  Other names, and every name on
// Windows, come back unchanged.
std::string font_family(std::string_view windows_name);

}  // namespace platform::tk
