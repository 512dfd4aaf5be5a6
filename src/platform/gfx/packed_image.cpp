#include "platform/gfx/packed_image.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace platform::gfx {

namespace {

// Shortest repeat worth a run of its own inside literal pixels.
constexpr std::size_t MIN_RUN = 3;

void put_count(std::vector<std::uint8_t>& out, std::uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(v));
}

void put_pixel(std::vector<std::uint8_t>& out, std::uint32_t w) {
    out.push_back(static_cast<std::uint8_t>(w >> 16));
    out.push_back(static_cast<std::uint8_t>(w >> 8));
    out.push_back(static_cast<std::uint8_t>(w));
}

// Past the run of p[k]'s colour that starts at k: the first index from
// k + 1 on whose colour differs (the unused top byte plays no part), or n.
// Eight pixels at a time while they all match: most of a page is long
// runs of white.
std::size_t run_end(const std::uint32_t* p, std::size_t k, std::size_t n) {
    typedef std::uint32_t Words __attribute__((vector_size(16)));
    const std::uint32_t c = p[k] & 0xFFFFFFu;
    const Words colour = {c, c, c, c};
    const Words rgb = {0xFFFFFFu, 0xFFFFFFu, 0xFFFFFFu, 0xFFFFFFu};
    std::size_t j = k + 1;
    for (; j + 8 <= n; j += 8) {
        Words a, b;
        std::memcpy(&a, p + j, sizeof a);
        std::memcpy(&b, p + j + 4, sizeof b);
        const Words d = ((a ^ colour) | (b ^ colour)) & rgb;
        std::uint64_t both[2];
        std::memcpy(both, &d, sizeof both);
        if ((both[0] | both[1]) != 0) break;
    }
    while (j < n && ((p[j] ^ c) & 0xFFFFFFu) == 0) ++j;
    return j;
}

}  // namespace

PackedImage::PackedImage(const RgbImage& image) : width_(image.width()), height_(image.height()) {
    const std::uint32_t* p = image.words();
    const std::size_t n = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    std::size_t k = 0;
    std::size_t literal_start = 0;
    auto flush_literals = [&](std::size_t end) {
        if (end <= literal_start) return;
        put_count(bytes_, static_cast<std::uint64_t>(end - literal_start) << 1);
        // (Written in place, three bytes a pixel: a drawing brought back
        // to its size is mostly pixels unlike their neighbours.)
        const std::size_t at = bytes_.size();
        bytes_.resize(at + 3 * (end - literal_start));
        std::uint8_t* out = bytes_.data() + at;
        for (std::size_t i = literal_start; i < end; ++i, out += 3) {
            const std::uint32_t w = p[i];
            out[0] = static_cast<std::uint8_t>(w >> 16);
            out[1] = static_cast<std::uint8_t>(w >> 8);
            out[2] = static_cast<std::uint8_t>(w);
        }
    };
    while (k < n) {
        // Cairo may leave anything in the unused top byte of a pixel.
        // (A pixel unlike the next is a run of one, found at once.)
        const std::size_t run =
            k + 1 < n && ((p[k + 1] ^ p[k]) & 0xFFFFFFu) != 0 ? 1 : run_end(p, k, n) - k;
        if (run >= MIN_RUN) {
            flush_literals(k);
            put_count(bytes_, (static_cast<std::uint64_t>(run) << 1) | 1u);
            put_pixel(bytes_, p[k]);
            k += run;
            literal_start = k;
        } else {
            k += run;
        }
    }
    flush_literals(n);
    bytes_.shrink_to_fit();
}

RgbImage PackedImage::unpack() const {
    // The image starts white, so a run of white needs no writing (most of
    // a page is).
    RgbImage out(width_, height_);
    const std::uint32_t white = pack(WHITE_RGB);
    std::uint32_t* p = out.words();
    const std::size_t n = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    std::size_t k = 0;
    std::size_t i = 0;
    auto byte = [&]() -> std::uint32_t {
        if (i >= bytes_.size()) throw std::logic_error("packed image is truncated");
        return bytes_[i++];
    };
    auto pixel = [&] {
        const std::uint32_t r = byte(), g = byte(), b = byte();
        return (r << 16) | (g << 8) | b;
    };
    while (k < n) {
        std::uint64_t v = 0;
        for (int shift = 0;; shift += 7) {
            const std::uint32_t c = byte();
            v |= static_cast<std::uint64_t>(c & 0x7F) << shift;
            if ((c & 0x80) == 0) break;
        }
        const std::uint64_t count = v >> 1;
        if (count > n - k) throw std::logic_error("packed image overruns its size");
        if (v & 1u) {
            const std::uint32_t w = pixel();
            if (w == white) k += count;
            else
                for (std::uint64_t c = 0; c < count; ++c) p[k++] = w;
        } else {
            for (std::uint64_t c = 0; c < count; ++c) p[k++] = pixel();
        }
    }
    return out;
}

std::uint32_t PackedImage::Rows::byte() {
    if (at_ >= image_.bytes_.size()) throw std::logic_error("packed image is truncated");
    return image_.bytes_[at_++];
}

void PackedImage::Rows::next(std::uint32_t* row) {
    if (rows_ >= static_cast<std::size_t>(image_.height_)) throw std::logic_error("no rows are left in the packed image");
    ++rows_;
    const auto pixel = [this] {
        const std::uint32_t r = byte(), g = byte(), b = byte();
        return (r << 16) | (g << 8) | b;
    };
    for (std::size_t x = 0, n = static_cast<std::size_t>(image_.width_); x < n;) {
        if (left_ == 0) {
            std::uint64_t v = 0;
            for (int shift = 0;; shift += 7) {
                const std::uint32_t c = byte();
                v |= static_cast<std::uint64_t>(c & 0x7F) << shift;
                if ((c & 0x80) == 0) break;
            }
            left_ = v >> 1;
            repeat_ = (v & 1u) != 0;
            if (repeat_) pixel_ = pixel();
            if (left_ == 0) continue;
        }
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left_, n - x));
        if (repeat_) std::fill(row + x, row + x + take, pixel_);
        else
            for (std::size_t k = 0; k < take; ++k) row[x + k] = pixel();
        x += take;
        left_ -= take;
    }
}

}  // namespace platform::gfx
