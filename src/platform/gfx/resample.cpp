// Lanczos-3 resampling of images.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#include "core/errors.hpp"
#include "platform/gfx/gfx.hpp"

namespace platform::gfx {
namespace {

constexpr double kLobes = 3.0;

double sinc(double x) {
    if (x == 0.0) return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

double lanczos3(double x) {
    if (x <= -kLobes || x >= kLobes) return 0.0;
    return sinc(x) * sinc(x / kLobes);
}

// The taps of one output position: the first source index and the
// normalised weights from there on.
struct Taps {
    int first = 0;
    std::vector<double> weights;
};

std::vector<Taps> make_taps(int src, int dst) {
    const double scale = static_cast<double>(src) / dst;
    const double widen = std::max(scale, 1.0);
    const double support = kLobes * widen;
    std::vector<Taps> taps(static_cast<std::size_t>(dst));
    for (int i = 0; i < dst; ++i) {
        const double centre = (i + 0.5) * scale;
        const int lo = std::max(0, static_cast<int>(std::floor(centre - support)));
        const int hi = std::min(src - 1, static_cast<int>(std::ceil(centre + support)));
        Taps& t = taps[static_cast<std::size_t>(i)];
        t.first = lo;
        double sum = 0.0;
        for (int j = lo; j <= hi; ++j) {
            const double w = lanczos3((j + 0.5 - centre) / widen);
            t.weights.push_back(w);
            sum += w;
        }
        if (sum != 0.0) {
            for (double& w : t.weights) w /= sum;
        }
    }
    return taps;
}

std::uint8_t clamp_byte(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 255.0) return 255;
    return static_cast<std::uint8_t>(v + 0.5);
}

}  // namespace

Image resize_lanczos3(const Image& source, int width, int height) {
    if (width < 1 || height < 1 || width > 32767 || height > 32767) {
        throw core::ValueError("resize needs a size between 1 and 32767 pixels");
    }
    const int sw = source.width();
    const int sh = source.height();
    if (sw < 1 || sh < 1) throw core::ValueError("cannot resize an empty image");

    // Channels of a premultiplied ARGB32 pixel, unpacked as (a, r, g, b).
    auto unpack = [](std::uint32_t px, double* out) {
        out[0] = static_cast<double>((px >> 24) & 0xFFu);
        out[1] = static_cast<double>((px >> 16) & 0xFFu);
        out[2] = static_cast<double>((px >> 8) & 0xFFu);
        out[3] = static_cast<double>(px & 0xFFu);
    };

    const std::uint8_t* src = source.data();
    const int sstride = source.stride();

    // Horizontal pass: sh rows of `width` pixels, 4 channels each.
    const std::vector<Taps> htaps = make_taps(sw, width);
    std::vector<double> mid(static_cast<std::size_t>(sh) * width * 4, 0.0);
    for (int y = 0; y < sh; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(src + static_cast<std::ptrdiff_t>(y) * sstride);
        for (int x = 0; x < width; ++x) {
            const Taps& t = htaps[static_cast<std::size_t>(x)];
            double acc[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                double c[4];
                unpack(row[t.first + static_cast<int>(k)], c);
                for (int ch = 0; ch < 4; ++ch) acc[ch] += t.weights[k] * c[ch];
            }
            double* out = &mid[(static_cast<std::size_t>(y) * width + x) * 4];
            std::memcpy(out, acc, sizeof acc);
        }
    }

    // Vertical pass into the result.
    Image result(width, height);
    std::uint8_t* dst = result.data();
    const int dstride = result.stride();
    const std::vector<Taps> vtaps = make_taps(sh, height);
    for (int y = 0; y < height; ++y) {
        const Taps& t = vtaps[static_cast<std::size_t>(y)];
        auto* row = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(y) * dstride);
        for (int x = 0; x < width; ++x) {
            double acc[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const double* c = &mid[(static_cast<std::size_t>(t.first + static_cast<int>(k)) * width + x) * 4];
                for (int ch = 0; ch < 4; ++ch) acc[ch] += t.weights[k] * c[ch];
            }
            // Lanczos rings: keep premultiplied colour within its alpha.
            const std::uint8_t a = clamp_byte(acc[0]);
            const std::uint8_t r = std::min(clamp_byte(acc[1]), a);
            const std::uint8_t g = std::min(clamp_byte(acc[2]), a);
            const std::uint8_t b = std::min(clamp_byte(acc[3]), a);
            row[x] = (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(r) << 16) |
                     (static_cast<std::uint32_t>(g) << 8) | b;
        }
    }
    result.mark_dirty();
    return result;
}

}  // namespace platform::gfx
