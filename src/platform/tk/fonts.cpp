#include "platform/tk/fonts.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace platform::tk {

namespace {

struct FontAlias {
    std::string_view windows;
    std::string_view installed;
};

// Stand-ins close in shape and width: the Liberation fonts share the metrics
// of Arial and Times New Roman, so text laid out for them keeps its size.
constexpr std::array<FontAlias, 5> FONT_ALIASES{{
    {"Segoe UI", "Liberation Sans"},
    {"Consolas", "DejaVu Sans Mono"},
    {"Courier New", "Liberation Mono"},
    {"Times New Roman", "Liberation Serif"},
    {"Arial", "Liberation Sans"},
}};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::string font_family(std::string_view windows_name) {
#ifndef _WIN32
    for (const FontAlias& alias : FONT_ALIASES) {
        if (same_name(alias.windows, windows_name)) return std::string(alias.installed);
    }
#endif
    return std::string(windows_name);
}

Obj font_spec(std::string_view windows_name, int size, std::string_view style) {
    std::vector<Obj> spec{Obj(font_family(windows_name)), Obj(size)};
    // Each style word is an element of its own ("bold italic" -> bold, italic).
    for (std::size_t at = 0; at < style.size();) {
        const std::size_t end = std::min(style.find(' ', at), style.size());
        if (end > at) spec.emplace_back(std::string(style.substr(at, end - at)));
        at = end + 1;
    }
    return Obj(spec);
}

}  // namespace platform::tk
