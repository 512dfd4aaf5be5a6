// An RgbImage kept run-length packed in memory: finished page images are
// mostly white, so a page shrinks from 4 bytes per pixel to a few percent
// of that, and is unpacked only when it is shown, copied or saved.
//
// The packed form is a sequence of runs over the pixels in row order; a
// run is a count (LEB128) whose lowest bit tells a repeated pixel (one
// R, G, B triple follows) from literal pixels (count triples follow).
// Packing and unpacking are exact: unpack() gives the same pixels back.
//
//     PackedImage packed(page);      // page: RgbImage
//     RgbImage again = packed.unpack();
#pragma once

#include "platform/gfx/rgb_image.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::gfx {

class PackedImage {
public:
    PackedImage() = default;  // 0 x 0
    explicit PackedImage(const RgbImage& image);

    int width() const { return width_; }
    int height() const { return height_; }
    RgbImage unpack() const;
    // Bytes held by the packed pixels.
    std::size_t size_bytes() const { return bytes_.size(); }

    // The pixels row by row, top to bottom, without the whole image: each
    // `next` writes the next row's width() words (0x00RRGGBB).  The image
    // must outlive the reader.  std::logic_error past the last row or for
    // packed bytes that do not hold the image's pixels.
    class Rows {
    public:
        explicit Rows(const PackedImage& image) : image_(image) {}
        void next(std::uint32_t* row);

    private:
        std::uint32_t byte();
        const PackedImage& image_;
        std::size_t at_ = 0;     // the next packed byte
        std::size_t rows_ = 0;   // rows written
        std::uint64_t left_ = 0;  // pixels left in the run under way
        bool repeat_ = false;
        std::uint32_t pixel_ = 0;  // the repeated pixel
    };

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace platform::gfx
