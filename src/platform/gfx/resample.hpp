// Lanczos-3 resampling of RGB and RGBA images (separable, with the filter widened by
// the shrink factor so a reduction averages every source pixel it covers).
#pragma once

#include "platform/gfx/rgb_image.hpp"

namespace platform::gfx {

// A new image of `width` x `height` (each at least 1; throws
// core::ValueError otherwise or for an empty source).  `info` is not copied.
RgbImage lanczos3_resize(const RgbImage& source, int width, int height);

class Image;
// The same for an image with transparency, filtered on its premultiplied
// pixels (no dark fringes where opaque meets transparent).
Image lanczos3_resize(const Image& source, int width, int height);

}  // namespace platform::gfx
