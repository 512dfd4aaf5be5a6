// Opaque RGB images for pages and equation pictures, and the operations the
// paged layout needs on them: paste, compositing a transparent picture over
// a background, PNG encoding.
//
// Pixels are stored in Cairo's RGB24 layout (one 32-bit word per pixel,
// 0x00RRGGBB in native byte order), so text and shapes can be drawn onto an
// RgbImage through a Cairo surface without converting it (see truetype.hpp).
// An RgbImage is a plain value: copying copies the pixels.  Images shared
// between threads are handed out as std::shared_ptr<const RgbImage> and
// never changed after that.
//
//     RgbImage page(816, 1056);                 // white
//     paste(page, equation, 120, 300);          // opaque copy, clipped
//     std::string png = png_bytes(page);
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::gfx {

class Image;

struct Rgb8 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Rgb8&) const = default;
};

inline constexpr Rgb8 WHITE_RGB{255, 255, 255};

class RgbImage {
public:
    // Throws core::ValueError for a negative side or one beyond 32767.
    RgbImage(int width, int height, Rgb8 fill = WHITE_RGB);

    int width() const { return width_; }
    int height() const { return height_; }

    // Throws core::IndexError outside the image.
    Rgb8 at(int x, int y) const;
    void set(int x, int y, Rgb8 colour);

    // Rows of width() words, 0x00RRGGBB; row y starts at words() + y * width().
    std::uint32_t* words() { return pixels_.data(); }
    const std::uint32_t* words() const { return pixels_.data(); }

    // Named whole-number facts about the image (a broken equation records
    // its number of lines under "lines").
    std::map<std::string, int> info;

    // Equal colours everywhere (the unused top byte of a word, which Cairo
    // may set, plays no part).
    bool same_pixels(const RgbImage& other) const {
        if (width_ != other.width_ || height_ != other.height_) return false;
        for (std::size_t k = 0; k < pixels_.size(); ++k)
            if (((pixels_[k] ^ other.pixels_[k]) & 0xFFFFFFu) != 0) return false;
        return true;
    }

private:
    // An allocator whose vectors leave the words they grow by unwritten:
    // the constructor writes every word once, with the fill colour, rather
    // than after zeros.
    template <class T>
    struct Unwritten : std::allocator<T> {
        template <class U>
        struct rebind {
            using other = Unwritten<U>;
        };
        Unwritten() = default;
        template <class U>
        Unwritten(const Unwritten<U>&) noexcept {}
        template <class U>
        void construct(U* p) noexcept {
            ::new (static_cast<void*>(p)) U;
        }
        template <class U, class... Args>
        void construct(U* p, Args&&... args) {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
    };
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t, Unwritten<std::uint32_t>> pixels_;
};

inline std::uint32_t pack(Rgb8 c) {
    return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | std::uint32_t{c.b};
}
inline Rgb8 unpack(std::uint32_t w) {
    return Rgb8{static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 8),
                static_cast<std::uint8_t>(w)};
}

// Copies `src` onto `dst` with its top-left corner at (x, y); the parts that
// fall outside `dst` are dropped.
void paste(RgbImage& dst, const RgbImage& src, int x, int y);

// The transparent picture `argb` laid over a plain background: each pixel
// becomes alpha/255 x colour + (1 - alpha/255) x background.
RgbImage over_background(const Image& argb, Rgb8 background = WHITE_RGB);

// PNG encoding (8-bit RGB).  With `dots_per_inch` the file states that
// resolution in both directions (a pHYs chunk in pixels per metre, rounded).
// Throws core::ValueError for an empty image or a resolution that is not a
// positive finite number.
std::string png_bytes(const RgbImage& image, std::optional<double> dots_per_inch = std::nullopt);

// `png` stating `dots_per_inch` in both directions: any resolution chunk it
// had is dropped and the new one stands right after the header.  Throws
// core::ValueError for a stream that is not a PNG or a resolution that is
// not a positive finite number.
std::string png_with_resolution(std::string_view png, double dots_per_inch);

}  // namespace platform::gfx
