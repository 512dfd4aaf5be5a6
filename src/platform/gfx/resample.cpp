#include "platform/gfx/resample.hpp"

#include "core/errors.hpp"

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

RgbImage lanczos3_resize(const RgbImage& source, int width, int height) {
    if (width < 1 || height < 1) throw core::ValueError("invalid image size");
    if (source.width() < 1 || source.height() < 1) throw core::ValueError("cannot resample an empty image");
    const int sw = source.width();
    const int sh = source.height();
    const Taps tx = taps(sw, width);
    const Taps ty = taps(sh, height);
    // Horizontal pass into floating point, three channels.
    std::vector<double> mid(static_cast<std::size_t>(width) * sh * 3);
    for (int y = 0; y < sh; ++y) {
        const std::uint32_t* row = source.words() + static_cast<std::size_t>(y) * sw;
        for (int x = 0; x < width; ++x) {
            double r = 0, g = 0, b = 0;
            const auto& w = tx.weights[x];
            for (std::size_t k = 0; k < w.size(); ++k) {
                const std::uint32_t p = row[tx.first[x] + static_cast<int>(k)];
                r += w[k] * ((p >> 16) & 0xFF);
                g += w[k] * ((p >> 8) & 0xFF);
                b += w[k] * (p & 0xFF);
            }
            double* m = &mid[(static_cast<std::size_t>(y) * width + x) * 3];
            m[0] = r;
            m[1] = g;
            m[2] = b;
        }
    }
    RgbImage out(width, height);
    for (int y = 0; y < height; ++y) {
        const auto& w = ty.weights[y];
        for (int x = 0; x < width; ++x) {
            double r = 0, g = 0, b = 0;
            for (std::size_t k = 0; k < w.size(); ++k) {
                const double* m = &mid[(static_cast<std::size_t>(ty.first[y] + static_cast<int>(k)) * width + x) * 3];
                r += w[k] * m[0];
                g += w[k] * m[1];
                b += w[k] * m[2];
            }
            out.set(x, y, Rgb8{clamp_byte(r), clamp_byte(g), clamp_byte(b)});
        }
    }
    return out;
}

}  // namespace platform::gfx
