// Lanczos-3 resampling (separable, with the filter widened by the shrink
// factor so a reduction averages every source pixel it covers).  One
// filter serves both image kinds: premultiplied ARGB (`Image`, declared in
// gfx.hpp) and packed RGB (`RgbImage`).
#pragma once

#include "platform/gfx/rgb_image.hpp"

#include <cstdint>
#include <functional>

namespace platform::gfx {

class PackedImage;

// A new image of `width` x `height`, each from 1 to 32767 (core::ValueError
// otherwise or for an empty source).  `info` is not copied.
RgbImage resize_lanczos3(const RgbImage& source, int width, int height);
// The same pixels written straight into `dst` with their top left at (x, y)
// (the whole `width` x `height` must lie inside it; core::ValueError
// otherwise), as resizing and then pasting would leave them, without the
// image in between.
void resize_lanczos3_into(const RgbImage& source, RgbImage& dst, int x, int y, int width, int height);
// The same pixels as resize_lanczos3 of the unpacked image, made from the
// packed rows as they are read and handed out a row at a time: row y's
// `width` words are written where `out_row(y)` points, asked top to bottom
// once the rows above it are written (the same size as the source is the
// source's rows).  The whole image is never held.  core::ValueError as
// for resize_lanczos3.
void resize_lanczos3_rows(const PackedImage& source, int width, int height,
                          const std::function<std::uint32_t*(int)>& out_row);

}  // namespace platform::gfx
