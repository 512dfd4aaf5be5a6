// The TeX-math typesetter: one inline formula to a transparent image.
//
// Everything that shapes the picture is a parameter (font set, size,
// resolution, colour), so calls on different threads do not disturb each
// other.  A formula the typesetter cannot set comes back as a failure with
// its reason, never as an exception or a crash.
//
//     mathtex::Options o{mathtex::FontSet::DejaVuSans, 12.0, 96.0, ink};
//     mathtex::Outcome r = mathtex::typeset("M_{A} = \\dfrac{wL^2}{8}", o);
//     if (r.ok()) use(r.result->image);      // else r.error, r.offset
#pragma once

#include "mathtex/fonts.hpp"
#include "mathtex/layout.hpp"
#include "platform/gfx/gfx.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mathtex {

struct Options {
    FontSet font_set = FontSet::DejaVuSans;
    double size_pt = 12.0;
    double dpi = 96.0;
    platform::gfx::Color color{15 / 255.0, 23 / 255.0, 42 / 255.0, 1.0};
};

// One box of the laid-out formula in image pixels (y down).
struct PlacedBox {
    BoxKind kind = BoxKind::HBox;
    std::string tag;
    char32_t cp = 0;
    double left = 0.0;
    double right = 0.0;
    double top = 0.0;
    double bottom = 0.0;
    double baseline = 0.0;
    int depth = 0;  // nesting level in the box tree (0 = the formula)
};

struct Typeset {
    // Premultiplied ARGB, transparent where nothing is drawn; the formula's
    // logical and ink boxes plus a margin of 1/16 em (at least 1 pixel).
    platform::gfx::Image image;
    // Row of the formula's baseline.
    double baseline = 0.0;
    // The box tree, parents before their children.
    std::vector<PlacedBox> boxes;
};

struct Outcome {
    std::optional<Typeset> result;
    std::string error;
    std::size_t offset = 0;
    bool ok() const { return result.has_value(); }
};

// Largest image side the typesetter makes; a bigger formula fails.
inline constexpr int MAX_IMAGE_SIDE = 32767;

// Typesets `src` (TeX-style maths without dollar signs) as one inline
// formula.  Errors of the font files themselves (a missing shipped DejaVu
// file) are failures too.
Outcome typeset(std::string_view src, const Options& options);

// The same for a formula parsed already (see parse.hpp), so a caller that
// tries several font sets parses once.
Outcome typeset(const std::vector<Atom>& formula, const Options& options);

// The size of the image `typeset` makes of `formula`, found without
// drawing it (a small part of the work), or none where `typeset` would
// fail before drawing.  A page layout measures its equations so.
struct ImageSize {
    int width = 0;
    int height = 0;
};
std::optional<ImageSize> measure(const std::vector<Atom>& formula, const Options& options);

}  // namespace mathtex
