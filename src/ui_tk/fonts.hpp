// The one source of TrueType fonts for the images the program draws (page
// text, equation numbers, figures, plain-text equations).
//
// Families "serif" and "sans", weights "regular", "bold", "italic"
// (compared exactly).  On Windows the Times New Roman / Segoe UI / Arial
// files of the Windows fonts folder come first; everywhere the DejaVu files
// of the program's data folder (fonts/ttf) follow; then the default font.
// Lookups never fail for a missing file; both the file search and the
// loaded fonts are cached (fonts: the 256 most recently used).  Safe on any
// thread; a returned font is shared and only measured and drawn with.
//
//     auto f = ui_tk::fonts::font(12 * PT * s, "sans");
//     f->draw(page.image, right, mid, "(3)", INK_RGB, "rm");
#pragma once

#include "platform/gfx/truetype.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace ui_tk::fonts {

// The font file for a family and weight, or nullopt when none is found.
std::optional<std::filesystem::path> path(std::string_view family = "serif", std::string_view weight = "regular");

// The font at the whole part of `size_px` pixels (at least 6): the file of
// `path`, else the same family's regular file, else the default font.
// A file that exists but cannot be loaded throws core::ValueError and is
// not cached.
std::shared_ptr<const platform::gfx::TrueTypeFont> font(double size_px, std::string_view family = "serif",
                                                        std::string_view weight = "regular");

namespace detail {
// Pixel size used for a requested size: whole part, at least 6.
int pixel_size(double size_px);
// `path` without the cache, searching `windows_fonts` (when set) and then
// `fallback_folder`.
std::optional<std::filesystem::path> find(const std::optional<std::filesystem::path>& windows_fonts,
                                          const std::filesystem::path& fallback_folder, std::string_view family,
                                          std::string_view weight);
}  // namespace detail

}  // namespace ui_tk::fonts
