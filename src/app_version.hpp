// The program's version and product identity, in one place.  The project
// writer stamps saved projects with `VERSION`, the About and Settings pages
// show it, the update check compares releases with it and offers `HOMEPAGE`;
// the executable's version resource is made from `version_tuple()`, the
// names and the copyright line.  Depends on nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace app_version {

// Dot-separated decimal numbers, optionally a pre-release tag after "-" and
// a build tag after "+".
inline constexpr std::string_view VERSION = "1.0.9";
inline constexpr std::string_view APP_NAME = "Quorvane";
// The display name as one word: internal and executable file names.
inline constexpr std::string_view APP_ID = "Quorvane";
inline constexpr std::string_view PUBLISHER = "Talvenor";
inline constexpr std::string_view COPYRIGHT = "Copyright (c) 2026 Talvenor";
inline constexpr std::string_view HOMEPAGE = "https://talvenor.example/quorvane";
inline constexpr std::string_view FILE_EXTENSION = ".qvn";

// The four numbers of a Windows version resource.  Each is 16 bits there, so
// a part beyond 65535 is clamped to 65535.
using VersionTuple = std::array<std::uint32_t, 4>;

// The numbers of `version`: what stands before the first "+" or "-" is cut
// at every "."; a part of decimal digits only gives its value, any other
// part (empty, or with another character) gives 0; the first four values
// are kept, missing ones are 0.  Never fails.
constexpr VersionTuple version_tuple(std::string_view version = VERSION) {
    std::string_view core = version.substr(0, version.find('+'));
    core = core.substr(0, core.find('-'));
    VersionTuple out{0, 0, 0, 0};
    std::size_t index = 0;
    std::size_t start = 0;
    while (index < out.size()) {
        const std::size_t dot = core.find('.', start);
        const std::string_view part =
            core.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        bool digits = !part.empty();
        std::uint32_t value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') {
                digits = false;
                break;
            }
            const std::uint32_t next = value * 10u + static_cast<std::uint32_t>(c - '0');
            value = next > 65535u ? 65535u : next;  // value <= 65535, so no overflow
        }
        out[index++] = digits ? value : 0u;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return out;
}

}  // namespace app_version
