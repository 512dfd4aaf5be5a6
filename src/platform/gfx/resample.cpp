// Lanczos-3 resampling of images.
#include "platform/gfx/resample.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/errors.hpp"
#include "platform/gfx/gfx.hpp"
#include "platform/gfx/packed_image.hpp"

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
// normalised weights from there on (`count` of them), and those summed:
// the same from `sum_first` on, without the zero weights at either end
// (the filter's lobes end within the support's first and last pixels).
// A sum without them is the same sum: each would add a zero product.
// (Where a pixel's taps reach, and so where it sums at all, is that of
// every tap.)
struct Taps {
    int first = 0;
    int count = 0;
    int sum_first = 0;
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
        t.count = static_cast<int>(t.weights.size());
        std::size_t lead = 0, trail = t.weights.size();
        while (lead < trail && t.weights[lead] == 0.0) ++lead;
        while (trail > lead && t.weights[trail - 1] == 0.0) --trail;
        t.sum_first = lo + static_cast<int>(lead);
        t.weights.erase(t.weights.begin() + static_cast<std::ptrdiff_t>(trail), t.weights.end());
        t.weights.erase(t.weights.begin(), t.weights.begin() + static_cast<std::ptrdiff_t>(lead));
    }
    return taps;
}

// The taps from `src` to `dst` pixels, kept for the last few sizes asked
// on this thread: every page of an export is fitted from one size to one
// other, and the weights take a sine each.
std::shared_ptr<const std::vector<Taps>> taps_for(int src, int dst) {
    struct Kept {
        int src = 0, dst = 0;
        std::shared_ptr<const std::vector<Taps>> taps;
    };
    constexpr std::size_t KEEP = 4;
    thread_local std::vector<Kept> kept;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        if (kept[k].src == src && kept[k].dst == dst) {
            std::rotate(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(k),
                        kept.begin() + static_cast<std::ptrdiff_t>(k) + 1);
            return kept.front().taps;
        }
    }
    if (kept.size() == KEEP) kept.pop_back();
    kept.insert(kept.begin(), Kept{src, dst, std::make_shared<const std::vector<Taps>>(make_taps(src, dst))});
    return kept.front().taps;
}

#if !defined(__SSE2__)
// 0 for a value not above 0 (or not a number), 255 from 255 on, else the
// nearest level, a half up.
std::uint8_t clamp_byte(double v) {
    const double low = v > 0.0 ? v : 0.0;
    const double c = low < 255.0 ? low : 255.0;
    return static_cast<std::uint8_t>(static_cast<int>(c + 0.5));
}
#endif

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

// A half-open range [lo, hi) of output columns.
struct Span {
    int lo = 0;
    int hi = 0;
};

// Ranges given in ascending order of their starts, joined where they meet
// and appended to `out` (at the latest by `done`).
class Spans {
public:
    explicit Spans(std::vector<Span>& out) : out_(out) {}
    void add(int lo, int hi) {
        if (lo >= hi) return;
        if (hi_ > lo_ && lo <= hi_) {
            hi_ = std::max(hi_, hi);
            return;
        }
        done();
        lo_ = lo;
        hi_ = hi;
    }
    void done() {
        if (hi_ > lo_) out_.push_back({lo_, hi_});
        lo_ = hi_ = 0;
    }

private:
    std::vector<Span>& out_;
    int lo_ = 0, hi_ = 0;
};

// A set of output columns, one bit each.
using Columns = std::vector<std::uint64_t>;

void set_columns(Columns& set, int lo, int hi) {
    while (lo < hi) {
        const int word = lo >> 6, bit = lo & 63;
        const int n = std::min(64 - bit, hi - lo);
        const std::uint64_t ones = n == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << n) - 1) << bit;
        set[static_cast<std::size_t>(word)] |= ones;
        lo += n;
    }
}

// The first column from `x` on that is in the set (`in`) or not in it,
// or `end` for none.
int next_column(const Columns& set, int x, int end, bool in) {
    if (x >= end) return end;
    std::size_t word = static_cast<std::size_t>(x >> 6);
    std::uint64_t bits = (in ? set[word] : ~set[word]) & (~std::uint64_t{0} << (x & 63));
    while (bits == 0) {
        if (++word >= set.size()) return end;
        bits = in ? set[word] : ~set[word];
    }
    return std::min(end, static_cast<int>(word * 64) + std::countr_zero(bits));
}

// Calls at(j) for every j in [0, n) where a[j] != b[j], in ascending order;
// a block of sixteen equal pixels (most of a run) costs one test.
template <class At>
inline void each_difference(const std::uint32_t* a, const std::uint32_t* b, int n, At at) {
    typedef std::uint32_t Words __attribute__((vector_size(16)));
    const auto words = [](const std::uint32_t* p) {
        Words v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    int j = 0;
    for (; j + 16 <= n; j += 16) {
        const Words d = ((words(a + j) ^ words(b + j)) | (words(a + j + 4) ^ words(b + j + 4))) |
                        ((words(a + j + 8) ^ words(b + j + 8)) | (words(a + j + 12) ^ words(b + j + 12)));
        std::uint64_t both[2];
        std::memcpy(both, &d, sizeof both);
        if ((both[0] | both[1]) == 0) continue;
        for (int i = j; i < j + 16; ++i)
            if (a[i] != b[i]) at(i);
    }
    for (; j < n; ++j)
        if (a[j] != b[j]) at(j);
}

inline void put(double* out, std::uint32_t px) {
    out[0] = static_cast<double>((px >> 24) & 0xFFu);
    out[1] = static_cast<double>((px >> 16) & 0xFFu);
    out[2] = static_cast<double>((px >> 8) & 0xFFu);
    out[3] = static_cast<double>(px & 0xFFu);
}

// The values of one colour in the columns [lo, hi) of a row of values.
inline void fill_values(double* row, int lo, int hi, std::uint32_t px) {
    double c[4];
    put(c, px);
    const Lanes c01 = load(c), c23 = load(c + 2);
    for (double* p = row + static_cast<std::size_t>(lo) * 4; p < row + static_cast<std::size_t>(hi) * 4; p += 4) {
        store(p, c01);
        store(p + 2, c23);
    }
}

// A pixel of four channel sums, rounded and clamped to bytes (within its
// alpha, the top byte, with `premultiplied`).
inline std::uint32_t pixel_of(Lanes a01, Lanes a23, bool premultiplied) {
#if defined(__SSE2__)
    // Each channel 0 for a value not above 0 (the maximum gives its
    // second operand, 0, for a value that is not a number and for -0),
    // 255 from 255 on, else the nearest level, a half up.
    const __m128d zero = _mm_setzero_pd(), top = _mm_set1_pd(255.0), half = _mm_set1_pd(0.5);
    const __m128i i01 = _mm_cvttpd_epi32(_mm_add_pd(_mm_min_pd(_mm_max_pd(a01, zero), top), half));
    const __m128i i23 = _mm_cvttpd_epi32(_mm_add_pd(_mm_min_pd(_mm_max_pd(a23, zero), top), half));
    __m128i b = _mm_unpacklo_epi64(i01, i23);  // the four levels as 32-bit integers, in channel order
    if (premultiplied) b = _mm_min_epi16(b, _mm_shuffle_epi32(b, 0));
    b = _mm_packus_epi16(_mm_packs_epi32(b, b), b);
    const std::uint32_t bytes = static_cast<std::uint32_t>(_mm_cvtsi128_si32(b));  // channel 0 lowest
    return __builtin_bswap32(bytes);
#else
    double a[4];
    store(a, a01);
    store(a + 2, a23);
    std::uint8_t bytes[4];
    for (int ch = 0; ch < 4; ++ch) bytes[ch] = clamp_byte(a[ch]);
    if (premultiplied) {
        for (int ch = 1; ch < 4; ++ch) bytes[ch] = std::min(bytes[ch], bytes[0]);
    }
    return (static_cast<std::uint32_t>(bytes[0]) << 24) | (static_cast<std::uint32_t>(bytes[1]) << 16) |
           (static_cast<std::uint32_t>(bytes[2]) << 8) | bytes[3];
#endif
}

// The output pixels x to x + N - 1 of a row: each the sum over the n rows
// of values in `window` with the weights `w`, row by row in ascending
// order.
template <int N>
inline void vertical_sums(const double* const* window, const double* w, int n, int x, std::uint32_t* out,
                          bool premultiplied) {
    Lanes acc[2 * N];
#pragma GCC unroll 8
    for (int i = 0; i < 2 * N; ++i) acc[i] = Lanes{0.0, 0.0};
    const std::size_t at = static_cast<std::size_t>(x) * 4;
    for (int k = 0; k < n; ++k) {
        const double* c = window[k] + at;
        const double wk = w[k];
#pragma GCC unroll 4
        for (int p = 0; p < N; ++p) {
            acc[2 * p] += wk * load(c + 4 * p);
            acc[2 * p + 1] += wk * load(c + 4 * p + 2);
        }
    }
#pragma GCC unroll 4
    for (int p = 0; p < N; ++p) out[x + p] = pixel_of(acc[2 * p], acc[2 * p + 1], premultiplied);
}

// The four channel values of one filtered pixel: the sum over its n taps
// of the weights `w` times the channels `v` (four doubles a tap), in
// ascending order.
inline void horizontal_sum(const double* w, const double* v, std::size_t n, double* out) {
    Lanes a01 = {0.0, 0.0}, a23 = {0.0, 0.0};
    for (std::size_t k = 0; k < n; ++k) {
        a01 += w[k] * load(v + 4 * k);
        a23 += w[k] * load(v + 4 * k + 2);
    }
    store(out, a01);
    store(out + 2, a23);
}

template <std::size_t N>
inline void horizontal_sum(const double* w, const double* v, double* out) {
    Lanes a01 = {0.0, 0.0}, a23 = {0.0, 0.0};
#pragma GCC unroll 8
    for (std::size_t k = 0; k < N; ++k) {
        a01 += w[k] * load(v + 4 * k);
        a23 += w[k] * load(v + 4 * k + 2);
    }
    store(out, a01);
    store(out + 2, a23);
}

#if defined(__x86_64__) && defined(__GNUC__)
// On a processor with AVX the sums take a pixel's four channels in one
// register: the same products and sums lane by lane, in the same order, so
// the same bytes, in half the instructions.
#define QV_RESAMPLE_WIDE 1
typedef double Quad __attribute__((vector_size(32)));

bool wide_sums() {
    static const bool avx = __builtin_cpu_supports("avx");
    return avx;
}

// vertical_sums for every pixel of the columns [lo, hi).
__attribute__((target("avx"))) void vertical_span_wide(const double* const* window, const double* w, int n, int lo,
                                                       int hi, std::uint32_t* out, bool premultiplied) {
    const auto pixel = [premultiplied](const Quad& a) {
        Lanes a01, a23;
        std::memcpy(&a01, &a, sizeof a01);
        std::memcpy(&a23, reinterpret_cast<const char*>(&a) + sizeof a01, sizeof a23);
        return pixel_of(a01, a23, premultiplied);
    };
    int x = lo;
    for (; x + 4 <= hi; x += 4) {
        Quad acc[4] = {};
        const std::size_t at = static_cast<std::size_t>(x) * 4;
        for (int k = 0; k < n; ++k) {
            const double* c = window[k] + at;
            const Quad wk = {w[k], w[k], w[k], w[k]};
#pragma GCC unroll 4
            for (int p = 0; p < 4; ++p) {
                Quad v;
                std::memcpy(&v, c + 4 * p, sizeof v);
                acc[p] += wk * v;
            }
        }
#pragma GCC unroll 4
        for (int p = 0; p < 4; ++p) out[x + p] = pixel(acc[p]);
    }
    for (; x < hi; ++x) {
        Quad acc = {};
        const std::size_t at = static_cast<std::size_t>(x) * 4;
        for (int k = 0; k < n; ++k) {
            const Quad wk = {w[k], w[k], w[k], w[k]};
            Quad v;
            std::memcpy(&v, window[k] + at, sizeof v);
            acc += wk * v;
        }
        out[x] = pixel(acc);
    }
}

// horizontal_sum for the columns [lo, hi), each by its taps, from the
// channels `values` (four doubles a source pixel) into `out` (four a
// column).
template <class Taps>
__attribute__((target("avx"))) void horizontal_span_wide(const Taps* taps, int lo, int hi, const double* values,
                                                         double* out) {
    for (int x = lo; x < hi; ++x) {
        const Taps& t = taps[x];
        const double* w = t.weights.data();
        const std::size_t n = t.weights.size();
        const double* v = values + static_cast<std::size_t>(t.sum_first) * 4;
        Quad a = {};
        for (std::size_t k = 0; k < n; ++k) {
            const Quad wk = {w[k], w[k], w[k], w[k]};
            Quad c;
            std::memcpy(&c, v + 4 * k, sizeof c);
            a += wk * c;
        }
        std::memcpy(out + static_cast<std::size_t>(x) * 4, &a, sizeof a);
    }
}
#endif

// Resamples rows of 32-bit pixels as four byte channels (bits 24, 16, 8, 0).
// With `premultiplied`, the top byte is alpha and the colour bytes are kept
// within it, since the filter's lobes ring past the source values.
// Each output channel is the sum over the taps in ascending order, the
// horizontal pass over a source row's channels read into doubles, the
// vertical pass over a window of horizontally filtered rows.
//
// That window only moves down the image, so a ring as deep as the widest
// window holds every row it still needs: each row is filtered once, when
// the window first reaches it, into the slot of the row the window has
// left behind.  (A whole image of filtered rows, in doubles, would be eight
// times the size of the source for every page of an export.)
//
// Where every tap of a sum reads one and the same colour, the sum is that
// colour again (the weights sum to one, and the rounding is far below half
// a level): such pixels are copied, not summed.  Most of a page is runs of
// one colour, so the work goes by the places where the colour changes:
// - a filtered value sums its taps only where they reach across a change
//   of colour along its source row; elsewhere it is the colour its taps
//   read (`sums`: the output columns that sum, found from the changes);
// - an output pixel whose window rows all copy one colour is that colour;
//   it sums only where one of the rows sums or two neighbouring rows copy
//   different colours, that is where a source pixel its taps read differs
//   from the one above it (`touched`, found the same way).
// Where each column's taps overlap the next one's, the columns between two
// that sum read one colour throughout.  A row of one colour has its values
// written to the ring only where a sum first reads them (and not again
// while its slot holds that colour).  With `premultiplied`, only a colour
// within its alpha is copied, as a sum would leave it; any other is summed
// and kept within its alpha.
//
// The source rows come from `source.row(y)`, asked once each, top to
// bottom, after `source.keep(n)`: a row stays readable until n more have
// been asked.  Output row y is written where `out.row(y)` points, asked
// top to bottom once the rows above are complete.
template <class Source, class Out>
void resample_words(Source& source, int sw, int sh, Out& out_rows, int width, int height, bool premultiplied) {
#if defined(QV_RESAMPLE_WIDE)
    const bool wide = wide_sums();
#endif
    const auto hkept = taps_for(sw, width);
    const auto vkept = taps_for(sh, height);
    const std::vector<Taps>& htaps = *hkept;
    const std::vector<Taps>& vtaps = *vkept;
    const std::size_t row_values = static_cast<std::size_t>(width) * 4;
    std::size_t depth = 1;
    for (const Taps& t : vtaps) depth = std::max(depth, static_cast<std::size_t>(t.count));
    source.keep(static_cast<int>(depth) + 1);

    // The output columns whose taps read source column c lie from
    // `reach_lo[c]` (the first whose last tap is at c or beyond) to
    // `reach_hi[c]` (past the last whose first tap is at c or before); the
    // first and last taps only move right from column to column.
    std::vector<int> first(static_cast<std::size_t>(width)), last(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        const Taps& t = htaps[static_cast<std::size_t>(x)];
        first[static_cast<std::size_t>(x)] = t.first;
        last[static_cast<std::size_t>(x)] = t.first + t.count - 1;
    }
    bool overlapping = true;
    for (int x = 0; x + 1 < width; ++x)
        overlapping = overlapping && first[static_cast<std::size_t>(x) + 1] <= last[static_cast<std::size_t>(x)];
    std::vector<int> reach_lo(static_cast<std::size_t>(sw) + 1), reach_hi(static_cast<std::size_t>(sw) + 1);
    for (int c = 0, x = 0; c <= sw; ++c) {
        while (x < width && last[static_cast<std::size_t>(x)] < c) ++x;
        reach_lo[static_cast<std::size_t>(c)] = x;
    }
    for (int c = 0, x = 0; c <= sw; ++c) {
        while (x < width && first[static_cast<std::size_t>(x)] <= c) ++x;
        reach_hi[static_cast<std::size_t>(c)] = x;
    }

    struct Row {
        const std::uint32_t* pixels = nullptr;
        bool one_colour = false;
        std::uint32_t colour = 0;   // with one_colour
        std::vector<Span> sums;  // output columns whose taps cross a change of colour
        Columns summed;          // the same as a set
        Columns touched;         // those and the columns whose taps read a pixel unlike the one above
        // The ring slot holds this row's values: all of them for a row of
        // several colours; for a row of one colour those of the columns
        // [held_lo, held_hi), all `held`.
        bool holds_colour = false;
        std::uint32_t held = 0;
        int held_lo = 0, held_hi = 0;
    };
    std::vector<double> ring(depth * row_values);
    std::vector<Row> rows(depth);
    std::vector<double> source_row(static_cast<std::size_t>(sw) * 4);
    const std::size_t words = (static_cast<std::size_t>(width) + 63) / 64;
    std::vector<Span> scratch;
    const auto keeps = [premultiplied](std::uint32_t px) {
        if (!premultiplied) return true;
        const std::uint32_t a = px >> 24;
        return ((px >> 16) & 0xFFu) <= a && ((px >> 8) & 0xFFu) <= a && (px & 0xFFu) <= a;
    };
    const auto slot_of = [&](int y) { return static_cast<std::size_t>(y) % depth; };
    const auto slot = [&](int y) { return ring.data() + slot_of(y) * row_values; };

    // The horizontal pass over source row y: where it sums, where it
    // differs from row y - 1, and (for a row of several colours) its
    // values in the ring.
    const auto filter_row = [&](int y) {
        const std::uint32_t* above = y > 0 ? rows[slot_of(y - 1)].pixels : nullptr;
        const std::uint32_t* row = source.row(y);
        const bool above_one_colour = above != nullptr && rows[slot_of(y - 1)].one_colour;
        const std::uint32_t above_colour = above != nullptr ? rows[slot_of(y - 1)].colour : 0;
        Row& r = rows[slot_of(y)];
        r.pixels = row;
        r.sums.clear();
        r.summed.assign(words, 0);
        {
            // A change between columns j and j + 1: the columns whose taps
            // read both.
            Spans sums(r.sums);
            each_difference(row, row + 1, sw - 1, [&](int j) {
                sums.add(reach_lo[static_cast<std::size_t>(j) + 1], reach_hi[static_cast<std::size_t>(j)]);
            });
            sums.done();
        }
        r.one_colour = r.sums.empty() && std::all_of(row, row + sw, [c = row[0]](std::uint32_t px) { return px == c; });
        r.colour = row[0];
        for (const Span& sp : r.sums) set_columns(r.summed, sp.lo, sp.hi);
        r.touched = r.summed;
        if (above != nullptr) {
            std::vector<Span>& differs = scratch;
            differs.clear();
            Spans join(differs);
            if (r.one_colour && above_one_colour) {
                if (above_colour != r.colour) join.add(0, width);
            } else {
                each_difference(row, above, sw, [&](int c) {
                    join.add(reach_lo[static_cast<std::size_t>(c)], reach_hi[static_cast<std::size_t>(c)]);
                });
            }
            join.done();
            for (const Span& sp : differs) set_columns(r.touched, sp.lo, sp.hi);
        }
        if (r.one_colour) {
            if (!r.holds_colour || r.held != r.colour) {
                r.holds_colour = true;
                r.held = r.colour;
                r.held_lo = r.held_hi = 0;
            }
            return;
        }
        r.holds_colour = false;
        // Every value of the row: the colour its taps read, or their sum.
        // The row's channels are read into doubles only where a sum reads
        // them: the taps' first index never goes back, so the pixels from
        // the last tap's first index up to `read_hi` are read already.
        double* out = slot(y);
        const auto copy = [&](int lo, int hi) {
            if (overlapping) {
                if (lo < hi) fill_values(out, lo, hi, row[first[static_cast<std::size_t>(lo)]]);
                return;
            }
            for (int x = lo; x < hi; ++x) fill_values(out, x, x + 1, row[first[static_cast<std::size_t>(x)]]);
        };
        int read_hi = 0;
        int x = 0;
        for (const Span& s : r.sums) {
            copy(x, s.lo);
#if defined(QV_RESAMPLE_WIDE)
            if (wide) {
                // (The channels each sum reads, read first.)
                for (x = s.lo; x < s.hi; ++x) {
                    const Taps& t = htaps[static_cast<std::size_t>(x)];
                    const int need = t.sum_first + static_cast<int>(t.weights.size());
                    read_hi = std::max(read_hi, t.sum_first);
                    for (; read_hi < need; ++read_hi)
                        put(source_row.data() + static_cast<std::size_t>(read_hi) * 4, row[read_hi]);
                }
                horizontal_span_wide(htaps.data(), s.lo, s.hi, source_row.data(), out);
                continue;
            }
#endif
            for (x = s.lo; x < s.hi; ++x) {
                const Taps& t = htaps[static_cast<std::size_t>(x)];
                const double* w = t.weights.data();
                const std::size_t n = t.weights.size();
                const int need = t.sum_first + static_cast<int>(n);
                read_hi = std::max(read_hi, t.sum_first);
                for (; read_hi < need; ++read_hi)
                    put(source_row.data() + static_cast<std::size_t>(read_hi) * 4, row[read_hi]);
                const double* v = source_row.data() + static_cast<std::size_t>(t.sum_first) * 4;
                double* to = out + static_cast<std::size_t>(x) * 4;
                // The usual counts of taps unrolled.
                if (n == 7) horizontal_sum<7>(w, v, to);
                else if (n == 8) horizontal_sum<8>(w, v, to);
                else if (n == 9) horizontal_sum<9>(w, v, to);
                else if (n == 10) horizontal_sum<10>(w, v, to);
                else horizontal_sum(w, v, n, to);
            }
        }
        copy(x, width);
    };
    // The values of a row of one colour in the columns [lo, hi) written
    // to its slot (with those between them and the ones written before).
    const auto hold = [&](int y, int lo, int hi) {
        Row& r = rows[slot_of(y)];
        if (r.held_lo < r.held_hi && lo >= r.held_lo && hi <= r.held_hi) return;
        double* out = slot(y);
        if (r.held_lo >= r.held_hi) {
            fill_values(out, lo, hi, r.held);
            r.held_lo = lo;
            r.held_hi = hi;
            return;
        }
        if (lo < r.held_lo) fill_values(out, lo, r.held_lo, r.held);
        if (hi > r.held_hi) fill_values(out, r.held_hi, hi, r.held);
        r.held_lo = std::min(r.held_lo, lo);
        r.held_hi = std::max(r.held_hi, hi);
    };

    Columns need(words);
    std::vector<const double*> window(depth);
    int filtered = 0;  // rows [0, filtered) have been filtered
    for (int y = 0; y < height; ++y) {
        const Taps& t = vtaps[static_cast<std::size_t>(y)];
        const int n = t.count;
        const int end = t.first + n;
        while (filtered < end) filter_row(filtered++);
        std::uint32_t* row = out_rows.row(y);
        const Row& top = rows[slot_of(t.first)];
        // The columns that sum: where a window row sums, or a row's pixels
        // differ from those of the row above it in the window.
        need = top.summed;
        for (int k = 1; k < n; ++k) {
            const Row& r = rows[slot_of(t.first + k)];
            for (std::size_t i = 0; i < words; ++i) need[i] |= r.touched[i];
        }
        // (The rows summed: those of the nonzero weights.)
        const int summed = static_cast<int>(t.weights.size());
        for (int k = 0; k < summed; ++k) window[static_cast<std::size_t>(k)] = slot(t.sum_first + k);
        const double* wk = t.weights.data();
        // Each pixel of the columns [lo, hi) summed over the window's rows,
        // tap by tap in ascending order, in registers, a few pixels at once.
        const auto sum = [&](int lo, int hi) {
            for (int k = 0; k < summed; ++k)
                if (rows[slot_of(t.sum_first + k)].one_colour) hold(t.sum_first + k, lo, hi);
#if defined(QV_RESAMPLE_WIDE)
            if (wide) return vertical_span_wide(window.data(), wk, summed, lo, hi, row, premultiplied);
#endif
            int x = lo;
            for (; x + 4 <= hi; x += 4) vertical_sums<4>(window.data(), wk, summed, x, row, premultiplied);
            for (; x < hi; ++x) vertical_sums<1>(window.data(), wk, summed, x, row, premultiplied);
        };
        // Elsewhere every window row copies one colour, the one the top
        // row's taps read.
        const auto copy = [&](int lo, int hi) {
            if (lo >= hi) return;
            const std::uint32_t* px = top.pixels;
            if (top.one_colour || overlapping) {
                const std::uint32_t c = top.one_colour ? top.colour : px[first[static_cast<std::size_t>(lo)]];
                if (keeps(c)) {
                    std::fill(row + lo, row + hi, c);
                    return;
                }
            }
            for (int x = lo; x < hi; ++x) {
                const std::uint32_t c = top.one_colour ? top.colour : px[first[static_cast<std::size_t>(x)]];
                if (keeps(c)) row[x] = c;
                else sum(x, x + 1);
            }
        };
        for (int x = 0; x < width;) {
            const int lo = next_column(need, x, width, true);
            copy(x, lo);
            x = next_column(need, lo, width, false);
            if (lo < x) sum(lo, x);
        }
    }
}

// The rows of an image in memory, `stride` words apart.
struct WordRows {
    const std::uint32_t* words;
    std::ptrdiff_t stride;
    void keep(int) {}
    const std::uint32_t* row(int y) const { return words + y * stride; }
};

struct OutRows {
    std::uint32_t* words;
    std::ptrdiff_t stride;
    std::uint32_t* row(int y) const { return words + y * stride; }
};

// The rows of a packed image, unpacked into a ring of the rows still read.
struct PackedRows {
    PackedImage::Rows rows;
    int width;
    std::size_t depth = 1;
    std::vector<std::uint32_t> ring;
    void keep(int n) {
        depth = static_cast<std::size_t>(n);
        ring.assign(depth * static_cast<std::size_t>(width), 0);
    }
    const std::uint32_t* row(int y) {
        std::uint32_t* at = ring.data() + (static_cast<std::size_t>(y) % depth) * static_cast<std::size_t>(width);
        rows.next(at);
        return at;
    }
};

void resample_words(const std::uint32_t* src, int sw, int sh, std::ptrdiff_t src_row_words, std::uint32_t* dst,
                    int width, int height, std::ptrdiff_t dst_row_words, bool premultiplied) {
    WordRows in{src, src_row_words};
    OutRows out{dst, dst_row_words};
    resample_words(in, sw, sh, out, width, height, premultiplied);
}

}  // namespace

void resize_lanczos3_rows(const PackedImage& source, int width, int height,
                          const std::function<std::uint32_t*(int)>& out_row) {
    check_size(source.width(), source.height(), width, height);
    PackedRows in{PackedImage::Rows(source), source.width(), 1, {}};
    if (width == source.width() && height == source.height()) {
        for (int y = 0; y < height; ++y) in.rows.next(out_row(y));
        return;
    }
    struct Out {
        const std::function<std::uint32_t*(int)>& row;
    } out{out_row};
    resample_words(in, source.width(), source.height(), out, width, height, false);
}

void resize_lanczos3_rows(const RgbImage& source, int width, int height,
                          const std::function<std::uint32_t*(int)>& out_row) {
    check_size(source.width(), source.height(), width, height);
    WordRows in{source.words(), source.width()};
    if (width == source.width() && height == source.height()) {
        for (int y = 0; y < height; ++y) std::copy_n(in.row(y), width, out_row(y));
        return;
    }
    struct Out {
        const std::function<std::uint32_t*(int)>& row;
    } out{out_row};
    resample_words(in, source.width(), source.height(), out, width, height, false);
}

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
