// Lanczos-3 resampling of images.
#include "platform/gfx/resample.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <optional>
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

void check_size(int sw, int sh, int width, int height) {
    if (width < 1 || height < 1 || width > 32767 || height > 32767) {
        throw core::ValueError("resize needs a size between 1 and 32767 pixels");
    }
    if (sw < 1 || sh < 1) throw core::ValueError("cannot resize an empty image");
}

// Two doubles, two byte channels of a pixel, summed lane by lane: the same
// products and sums in the same order as separate sums, so the bytes come
// out the same, only two at once.
typedef double Lanes __attribute__((vector_size(16)));

inline Lanes load(const double* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store(double* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

// Resamples rows of 32-bit pixels as four byte channels (bits 24, 16, 8, 0).
// With `premultiplied`, the top byte is alpha and the colour bytes are kept
// within it, since the filter's lobes ring past the source values.
// Each output channel is the sum over the taps in ascending order; the
// loops run over raw rows (the horizontal pass over the row's channels
// read into doubles once, the vertical pass pixel by pixel over the
// window's rows) so the memory is read in order.
//
// The vertical pass reads a window of horizontally filtered rows that only
// moves down the image, so a ring as deep as the widest window holds every
// row it still needs: each row is filtered once, when the window first
// reaches it, into the slot of the row the window has left behind.  (A
// whole image of filtered rows, in doubles, would be eight times the size
// of the source for every page of an export.)
//
// Where every tap of a sum reads one and the same colour, the sum is that
// colour again (the weights sum to one): such pixels are copied, not
// summed.  Each filtered row keeps its `base` colour (its first pixel) and
// the span of output columns whose taps did not all read that colour; a
// window of rows of one base colour sums only over the union of their
// spans and copies the base colour elsewhere (most rows of a page are
// white, or white beyond a narrow band of ink).
void resample_words(const std::uint32_t* src, int sw, int sh, std::ptrdiff_t src_row_words,
                    std::uint32_t* dst, int width, int height, std::ptrdiff_t dst_row_words,
                    bool premultiplied) {
    const std::vector<Taps> htaps = make_taps(sw, width);
    const std::vector<Taps> vtaps = make_taps(sh, height);
    const std::size_t row_values = static_cast<std::size_t>(width) * 4;
    std::size_t depth = 1;
    for (const Taps& t : vtaps) depth = std::max(depth, t.weights.size());
    std::vector<double> ring(depth * row_values);
    struct Span {
        std::uint32_t base = 0;
        int lo = 0;  // output columns [lo, hi) were summed; the others are `base`
        int hi = 0;
    };
    std::vector<Span> spans(depth);
    // For each filtered value of a row, the source colour it copies (with
    // bit 32 set) or 0 where it was summed.  A row of one colour has its
    // channels written to the ring only when a sum first needs them.  A pixel whose window rows all copy one colour
    // is that colour, as a sum of it would give: the weights sum to one,
    // and the rounding is far below half a level.  (With `premultiplied`,
    // only a colour within its alpha, which a sum leaves as it is.)
    std::vector<std::uint64_t> copies(depth * static_cast<std::size_t>(width));
    std::vector<char> written(depth, 0);
    constexpr std::uint64_t COPY = std::uint64_t{1} << 32;
    const auto keeps = [premultiplied](std::uint32_t px) {
        if (!premultiplied) return true;
        const std::uint32_t a = px >> 24;
        return ((px >> 16) & 0xFFu) <= a && ((px >> 8) & 0xFFu) <= a && (px & 0xFFu) <= a;
    };
    std::vector<double> source_row(static_cast<std::size_t>(sw) * 4);
    std::vector<int> run_end(static_cast<std::size_t>(sw));
    const auto slot_of = [&](int y) { return static_cast<std::size_t>(y) % depth; };
    const auto slot = [&](int y) { return ring.data() + slot_of(y) * row_values; };
    const auto put = [](double* out, std::uint32_t px) {
        out[0] = static_cast<double>((px >> 24) & 0xFFu);
        out[1] = static_cast<double>((px >> 16) & 0xFFu);
        out[2] = static_cast<double>((px >> 8) & 0xFFu);
        out[3] = static_cast<double>(px & 0xFFu);
    };
    const auto filter_row = [&](int y) {
        const std::uint32_t* row = src + y * src_row_words;
        double* out = slot(y);
        std::uint64_t* copied = copies.data() + slot_of(y) * static_cast<std::size_t>(width);
        Span& span = spans[slot_of(y)];
        span.base = row[0];
        span.lo = width;
        span.hi = 0;
        const bool one_colour = std::all_of(row, row + sw, [c = row[0]](std::uint32_t px) { return px == c; });
        if (one_colour) {
            span.lo = 0;
            std::fill(copied, copied + width, COPY | row[0]);
            written[slot_of(y)] = 0;
            return;
        }
        written[slot_of(y)] = 1;
        // Where each run of one colour ends: the taps from `first` read one
        // colour where its run reaches past them.
        run_end[static_cast<std::size_t>(sw - 1)] = sw;
        for (int x = sw - 2; x >= 0; --x)
            run_end[static_cast<std::size_t>(x)] = row[x] == row[x + 1] ? run_end[static_cast<std::size_t>(x + 1)] : x + 1;
        // The row's channels are read into doubles only where a sum reads
        // them: the taps' first index never goes back, so the pixels from
        // the last tap's first index up to `read_hi` are read already.
        int read_hi = 0;
        for (int x = 0; x < width; ++x, out += 4) {
            const Taps& t = htaps[static_cast<std::size_t>(x)];
            const double* w = t.weights.data();
            const std::size_t n = t.weights.size();
            const std::uint32_t* p = row + t.first;
            if (run_end[static_cast<std::size_t>(t.first)] >= t.first + static_cast<int>(n)) {
                put(out, p[0]);
                copied[x] = COPY | p[0];
                if (p[0] == span.base) continue;
            } else {
                copied[x] = 0;
                const int need = t.first + static_cast<int>(n);
                read_hi = std::max(read_hi, t.first);
                for (; read_hi < need; ++read_hi)
                    put(source_row.data() + static_cast<std::size_t>(read_hi) * 4, row[read_hi]);
                const double* v = source_row.data() + static_cast<std::size_t>(t.first) * 4;
                Lanes a01 = {0.0, 0.0}, a23 = {0.0, 0.0};
                for (std::size_t k = 0; k < n; ++k) {
                    a01 += w[k] * load(v + 4 * k);
                    a23 += w[k] * load(v + 4 * k + 2);
                }
                store(out, a01);
                store(out + 2, a23);
            }
            span.lo = std::min(span.lo, x);
            span.hi = x + 1;
        }
        if (span.lo > span.hi) span.lo = span.hi = 0;
    };

    std::vector<const double*> window(depth);
    std::vector<const std::uint64_t*> copy_window(depth);
    int filtered = 0;  // rows [0, filtered) have been filtered
    for (int y = 0; y < height; ++y) {
        const Taps& t = vtaps[static_cast<std::size_t>(y)];
        const int n = static_cast<int>(t.weights.size());
        const int end = t.first + n;
        while (filtered < end) filter_row(filtered++);
        std::uint32_t* row = dst + y * dst_row_words;
        // The columns to sum: all of them, or where the rows share a base
        // colour only those some row summed.
        const Span& top = spans[slot_of(t.first)];
        int lo = top.lo, hi = top.hi;
        bool one_base = true;
        for (int k = 1; k < n; ++k) {
            const Span& s = spans[slot_of(t.first + k)];
            one_base = one_base && s.base == top.base;
            if (s.lo < s.hi) {
                if (lo < hi) {
                    lo = std::min(lo, s.lo);
                    hi = std::max(hi, s.hi);
                } else {
                    lo = s.lo;
                    hi = s.hi;
                }
            }
        }
        if (!one_base) {
            lo = 0;
            hi = width;
        } else {
            std::fill(row, row + lo, top.base);
            std::fill(row + hi, row + width, top.base);
            if (lo >= hi) continue;
        }
        // Each pixel's sums over the window's rows in registers, tap by tap
        // in ascending order.
        for (int k = 0; k < n; ++k) {
            const std::size_t at = slot_of(t.first + k);
            if (!written[at]) {
                double* out = slot(t.first + k);
                for (int x = 0; x < width; ++x, out += 4) put(out, spans[at].base);
                written[at] = 1;
            }
            window[static_cast<std::size_t>(k)] = slot(t.first + k);
            copy_window[static_cast<std::size_t>(k)] =
                copies.data() + slot_of(t.first + k) * static_cast<std::size_t>(width);
        }
        const double* wk = t.weights.data();
        for (int x = lo; x < hi; ++x) {
            const std::uint64_t c0 = copy_window[0][x];
            if (c0 != 0 && keeps(static_cast<std::uint32_t>(c0))) {
                int k = 1;
                while (k < n && copy_window[static_cast<std::size_t>(k)][x] == c0) ++k;
                if (k == n) {
                    row[x] = static_cast<std::uint32_t>(c0);
                    continue;
                }
            }
            const std::size_t i = static_cast<std::size_t>(x) * 4;
            Lanes a01 = {0.0, 0.0}, a23 = {0.0, 0.0};
            for (int k = 0; k < n; ++k) {
                const double* c = window[static_cast<std::size_t>(k)] + i;
                a01 += wk[k] * load(c);
                a23 += wk[k] * load(c + 2);
            }
            double a[4];
            store(a, a01);
            store(a + 2, a23);
            std::uint8_t bytes[4];
            for (int ch = 0; ch < 4; ++ch) bytes[ch] = clamp_byte(a[ch]);
            if (premultiplied) {
                for (int ch = 1; ch < 4; ++ch) bytes[ch] = std::min(bytes[ch], bytes[0]);
            }
            row[x] = (static_cast<std::uint32_t>(bytes[0]) << 24) |
                     (static_cast<std::uint32_t>(bytes[1]) << 16) |
                     (static_cast<std::uint32_t>(bytes[2]) << 8) | bytes[3];
        }
    }
}

}  // namespace

Image resize_lanczos3(const Image& source, int width, int height) {
    check_size(source.width(), source.height(), width, height);
    Image result(width, height);
    resample_words(reinterpret_cast<const std::uint32_t*>(source.data()), source.width(),
                   source.height(), source.stride() / 4,
                   reinterpret_cast<std::uint32_t*>(result.data()), width, height,
                   result.stride() / 4, true);
    result.mark_dirty();
    return result;
}

RgbImage resize_lanczos3(const RgbImage& source, int width, int height) {
    check_size(source.width(), source.height(), width, height);
    RgbImage result(width, height);
    resample_words(source.words(), source.width(), source.height(), source.width(),
                   result.words(), width, height, width, false);
    return result;
}

void resize_lanczos3_into(const RgbImage& source, RgbImage& dst, int x, int y, int width, int height) {
    check_size(source.width(), source.height(), width, height);
    if (x < 0 || y < 0 || x + width > dst.width() || y + height > dst.height())
        throw core::ValueError("the resized image must lie inside its destination");
    resample_words(source.words(), source.width(), source.height(), source.width(),
                   dst.words() + static_cast<std::ptrdiff_t>(y) * dst.width() + x, width, height, dst.width(), false);
}

}  // namespace platform::gfx
