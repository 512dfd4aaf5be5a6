#include "platform/gfx/resample.hpp"

#include "core/errors.hpp"
#include "platform/gfx/gfx.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace platform::gfx {

namespace {

double sinc(double x) {
    if (x == 0.0) return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

double lanczos3(double x) { return (x > -3.0 && x < 3.0) ? sinc(x) * sinc(x / 3.0) : 0.0; }

// Weights of every output position along one axis: first source index and
// normalised weights.
struct Taps {
    std::vector<int> first;
    std::vector<std::vector<double>> weights;
};

Taps taps(int in, int out) {
    Taps t;
    const double scale = static_cast<double>(in) / out;
    const double filter_scale = std::max(1.0, scale);
    const double support = 3.0 * filter_scale;
    for (int i = 0; i < out; ++i) {
        const double centre = (i + 0.5) * scale;
        const int lo = std::max(0, static_cast<int>(std::floor(centre - support)));
        const int hi = std::min(in, static_cast<int>(std::ceil(centre + support)));
        std::vector<double> w;
        double sum = 0.0;
        for (int k = lo; k < hi; ++k) {
            const double v = lanczos3((k + 0.5 - centre) / filter_scale);
            w.push_back(v);
            sum += v;
        }
        if (sum != 0.0)
            for (double& v : w) v /= sum;
        t.first.push_back(lo);
        t.weights.push_back(std::move(w));
    }
    return t;
}

std::uint8_t clamp_byte(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

namespace {

// Separable Lanczos-3 over `channels` 8-bit channels of 32-bit pixels: the
// channel k of a pixel word is (word >> shift[k]) & 0xFF.
template <int Channels>
std::vector<double> resample_words(const std::uint32_t* words, std::size_t row_words, int sw, int sh, int width,
                                   int height, const int (&shift)[Channels]) {
    const Taps tx = taps(sw, width);
    const Taps ty = taps(sh, height);
    std::vector<double> mid(static_cast<std::size_t>(width) * sh * Channels);
    for (int y = 0; y < sh; ++y) {
        const std::uint32_t* row = words + static_cast<std::size_t>(y) * row_words;
        for (int x = 0; x < width; ++x) {
            double acc[Channels] = {};
            const auto& w = tx.weights[x];
            for (std::size_t k = 0; k < w.size(); ++k) {
                const std::uint32_t p = row[tx.first[x] + static_cast<int>(k)];
                for (int c = 0; c < Channels; ++c) acc[c] += w[k] * ((p >> shift[c]) & 0xFF);
            }
            double* m = &mid[(static_cast<std::size_t>(y) * width + x) * Channels];
            for (int c = 0; c < Channels; ++c) m[c] = acc[c];
        }
    }
    std::vector<double> out(static_cast<std::size_t>(width) * height * Channels);
    for (int y = 0; y < height; ++y) {
        const auto& w = ty.weights[y];
        for (int x = 0; x < width; ++x) {
            double acc[Channels] = {};
            for (std::size_t k = 0; k < w.size(); ++k) {
                const double* m =
                    &mid[(static_cast<std::size_t>(ty.first[y] + static_cast<int>(k)) * width + x) * Channels];
                for (int c = 0; c < Channels; ++c) acc[c] += w[k] * m[c];
            }
            double* o = &out[(static_cast<std::size_t>(y) * width + x) * Channels];
            for (int c = 0; c < Channels; ++c) o[c] = acc[c];
        }
    }
    return out;
}

}  // namespace

RgbImage lanczos3_resize(const RgbImage& source, int width, int height) {
    if (width < 1 || height < 1) throw core::ValueError("invalid image size");
    if (source.width() < 1 || source.height() < 1) throw core::ValueError("cannot resample an empty image");
    const int shift[3] = {16, 8, 0};
    const std::vector<double> v = resample_words<3>(source.words(), static_cast<std::size_t>(source.width()),
                                                    source.width(), source.height(), width, height, shift);
    RgbImage out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double* p = &v[(static_cast<std::size_t>(y) * width + x) * 3];
            out.set(x, y, Rgb8{clamp_byte(p[0]), clamp_byte(p[1]), clamp_byte(p[2])});
        }
    return out;
}

Image lanczos3_resize(const Image& source, int width, int height) {
    if (width < 1 || height < 1) throw core::ValueError("invalid image size");
    if (source.width() < 1 || source.height() < 1) throw core::ValueError("cannot resample an empty image");
    // Premultiplied channels are filtered as they are, so transparent
    // pixels add no colour to the edges; a colour is then held at or below
    // its alpha, as premultiplication requires.
    const int shift[4] = {24, 16, 8, 0};
    const std::vector<double> v =
        resample_words<4>(reinterpret_cast<const std::uint32_t*>(source.data()),
                          static_cast<std::size_t>(source.stride()) / 4, source.width(), source.height(), width,
                          height, shift);
    Image out(width, height);
    std::uint8_t* rows = out.data();
    const std::size_t stride = static_cast<std::size_t>(out.stride());
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(rows + stride * static_cast<std::size_t>(y));
        for (int x = 0; x < width; ++x) {
            const double* p = &v[(static_cast<std::size_t>(y) * width + x) * 4];
            const std::uint8_t a = clamp_byte(p[0]);
            const std::uint32_t r = std::min(clamp_byte(p[1]), a);
            const std::uint32_t g = std::min(clamp_byte(p[2]), a);
            const std::uint32_t b = std::min(clamp_byte(p[3]), a);
            row[x] = (std::uint32_t{a} << 24) | (r << 16) | (g << 8) | b;
        }
    }
    out.mark_dirty();
    return out;
}

}  // namespace platform::gfx
