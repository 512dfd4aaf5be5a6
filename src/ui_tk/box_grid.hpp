// A grid of boxes that change: items, named by a small number, are put in
// and taken out again while labels are placed and moved, and a query finds
// the items whose boxes may meet a box without looking at the others.
//
//     BoxGrid grid(48.0);
//     grid.insert(3, {10, 10, 40, 20});
//     grid.visit({0, 0, 12, 12}, [&](std::uint32_t id) { return hits(id); });  // true: some item hits
//     grid.erase(3, {10, 10, 40, 20});  // the box it was put in with
//
// Given the extent most boxes lie in (a figure's), the cells over it are
// kept in an array and found without hashing; cells beyond it still work.
//
// A query visits each item whose box meets the query's (closed boxes) once,
// in no set order, and possibly some near it; the caller tests each.  An
// item with a box that is not finite, or too large for the grid, is looked
// at by every query.  Single-threaded: a grid is one placement's own.
#pragma once

#include "draw/placement.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace ui_tk::box_grid {

using draw::placement::Box;
using draw::placement::Pt;

// The smallest box holding both points.
inline Box span(Pt a, Pt b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

class BoxGrid {
public:
    explicit BoxGrid(double cell) : cell_(cell > 0.0 && std::isfinite(cell) ? cell : 32.0) {}
    BoxGrid(double cell, const Box& extent) : BoxGrid(cell) {
        Range r;
        if (!range(extent, r)) return;
        const std::int64_t w = r.cx1 - r.cx0 + 1, h = r.cy1 - r.cy0 + 1;
        if (w * h > (std::int64_t{1} << 20)) return;
        dx0_ = r.cx0, dy0_ = r.cy0, dw_ = w, dh_ = h;
        dense_.resize(static_cast<std::size_t>(w * h));
    }

    void insert(std::uint32_t id, const Box& b) {
        grow_to(id);
        Range r;
        if (!range(b, r)) {
            loose_.push_back(id);
            return;
        }
        for (std::int64_t cx = r.cx0; cx <= r.cx1; ++cx)
            for (std::int64_t cy = r.cy0; cy <= r.cy1; ++cy) {
                std::vector<std::uint32_t>& ids = dense(cx, cy) ? dense_[slot(cx, cy)] : cells_[key(cx, cy)];
                if (ids.empty()) ++occupied_;
                ids.push_back(id);
            }
    }

    // Takes out the item put in with box `b` (the same box).
    void erase(std::uint32_t id, const Box& b) {
        Range r;
        if (!range(b, r)) {
            drop(loose_, id);
            return;
        }
        for (std::int64_t cx = r.cx0; cx <= r.cx1; ++cx)
            for (std::int64_t cy = r.cy0; cy <= r.cy1; ++cy) {
                if (dense(cx, cy)) {
                    std::vector<std::uint32_t>& ids = dense_[slot(cx, cy)];
                    if (ids.empty()) continue;
                    drop(ids, id);
                    if (ids.empty()) --occupied_;
                    continue;
                }
                const auto it = cells_.find(key(cx, cy));
                if (it == cells_.end()) continue;
                drop(it->second, id);
                if (it->second.empty()) {
                    cells_.erase(it);
                    --occupied_;
                }
            }
    }

    // Calls stop(id) for the items that may meet `q` until it answers true;
    // returns whether it did.
    template <class F>
    bool visit(const Box& q, F&& stop) const {
        if (++query_ == 0) {
            std::fill(stamp_.begin(), stamp_.end(), 0);
            query_ = 1;
        }
        const auto first = [this](std::uint32_t id) {
            if (stamp_[id] == query_) return false;
            stamp_[id] = query_;
            return true;
        };
        for (const std::uint32_t id : loose_)
            if (first(id) && stop(id)) return true;
        Range r;
        if (!range(q, r) || r.count() > static_cast<std::int64_t>(occupied_)) {
            // Not gridded, or more cells than the grid holds: every cell.
            for (const std::vector<std::uint32_t>& ids : dense_)
                for (const std::uint32_t id : ids)
                    if (first(id) && stop(id)) return true;
            for (const auto& [k, ids] : cells_)
                for (const std::uint32_t id : ids)
                    if (first(id) && stop(id)) return true;
            return false;
        }
        for (std::int64_t cx = r.cx0; cx <= r.cx1; ++cx)
            for (std::int64_t cy = r.cy0; cy <= r.cy1; ++cy) {
                const std::vector<std::uint32_t>* ids = nullptr;
                if (dense(cx, cy)) {
                    ids = &dense_[slot(cx, cy)];
                } else {
                    const auto it = cells_.find(key(cx, cy));
                    if (it == cells_.end()) continue;
                    ids = &it->second;
                }
                for (const std::uint32_t id : *ids)
                    if (first(id) && stop(id)) return true;
            }
        return false;
    }

    // The ids `visit` finds for `q`, ascending.
    std::vector<std::uint32_t> near(const Box& q) const {
        std::vector<std::uint32_t> out;
        visit(q, [&out](std::uint32_t id) {
            out.push_back(id);
            return false;
        });
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    struct Range {
        std::int64_t cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
        std::int64_t count() const { return (cx1 - cx0 + 1) * (cy1 - cy0 + 1); }
    };
    static constexpr double LIMIT = 1e6;        // cells from the origin
    static constexpr std::int64_t MOST = 4096;  // cells of one item

    bool range(const Box& b, Range& r) const {
        const double v[] = {b.x0 / cell_, b.y0 / cell_, b.x1 / cell_, b.y1 / cell_};
        for (const double c : v)
            if (!std::isfinite(c) || std::fabs(c) > LIMIT) return false;
        // (Within LIMIT cells: the floor worked out inline, as exactly as
        // std::floor gives it, which is a call on the processors built for.)
        r.cx0 = draw::placement::detail::floor_int(std::min(v[0], v[2]));
        r.cx1 = draw::placement::detail::floor_int(std::max(v[0], v[2]));
        r.cy0 = draw::placement::detail::floor_int(std::min(v[1], v[3]));
        r.cy1 = draw::placement::detail::floor_int(std::max(v[1], v[3]));
        return r.count() <= MOST;
    }
    bool dense(std::int64_t cx, std::int64_t cy) const {
        return cx >= dx0_ && cy >= dy0_ && cx - dx0_ < dw_ && cy - dy0_ < dh_;
    }
    std::size_t slot(std::int64_t cx, std::int64_t cy) const {
        return static_cast<std::size_t>((cy - dy0_) * dw_ + (cx - dx0_));
    }
    static std::uint64_t key(std::int64_t cx, std::int64_t cy) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cx)) << 32) |
               static_cast<std::uint64_t>(static_cast<std::uint32_t>(cy));
    }
    static void drop(std::vector<std::uint32_t>& ids, std::uint32_t id) {
        const auto it = std::find(ids.begin(), ids.end(), id);
        if (it == ids.end()) return;
        *it = ids.back();
        ids.pop_back();
    }
    void grow_to(std::uint32_t id) {
        if (stamp_.size() <= id) stamp_.resize(static_cast<std::size_t>(id) + 1, 0);
    }

    double cell_;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells_;  // beyond the extent
    std::vector<std::vector<std::uint32_t>> dense_;                          // over it, row by row
    std::int64_t dx0_ = 0, dy0_ = 0, dw_ = 0, dh_ = 0;
    std::size_t occupied_ = 0;  // cells holding an item
    std::vector<std::uint32_t> loose_;
    mutable std::vector<std::uint32_t> stamp_;
    mutable std::uint32_t query_ = 0;
};

// The whole pixels inside `b`, [x0, x1) × [y0, y1), within a w × h figure;
// false when there are none.
inline bool whole_pixels(const Box& b, int w, int h, int& x0, int& y0, int& x1, int& y1) {
    if (!std::isfinite(b.x0) || !std::isfinite(b.y0) || !std::isfinite(b.x1) || !std::isfinite(b.y1)) return false;
    // ceil(v) and floor(v) held to [0, hi], for a finite v: past either
    // end the end, else the whole part (a step up for ceil where v has a
    // fraction).  (The large frames' labels ask millions of times.)
    const auto ceil_in = [](double v, int hi) {
        if (!(v > 0.0)) return 0;
        if (v >= static_cast<double>(hi)) return hi;
        const int t = static_cast<int>(v);
        return static_cast<double>(t) < v ? t + 1 : t;
    };
    const auto floor_in = [](double v, int hi) {
        if (!(v > 0.0)) return 0;
        if (v >= static_cast<double>(hi)) return hi;
        return static_cast<int>(v);
    };
    x0 = ceil_in(b.x0, w);
    y0 = ceil_in(b.y0, h);
    x1 = floor_in(b.x1, w);
    y1 = floor_in(b.y1, h);
    return x0 < x1 && y0 < y1;
}

// Which whole pixels of a w × h figure are certainly covered: those lying
// inside a box put in (with area), and those holding a point put in.  A
// box that holds a covered pixel whole therefore meets a box put in, or
// holds a point put in, which `covers` answers in constant time; a box for
// which it answers false may still meet one (the caller then tests it).
class CoverMask {
public:
    CoverMask() = default;
    CoverMask(int w, int h) : w_(std::max(0, w)), h_(std::max(0, h)), bits_(static_cast<std::size_t>(w_) * h_, 0) {}

    void box(const Box& b) {
        int x0, y0, x1, y1;
        if (!whole(b, x0, y0, x1, y1)) return;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) bits_[static_cast<std::size_t>(y) * w_ + x] = 1;
    }
    void point(Pt p) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || p.x < 0.0 || p.y < 0.0 || p.x >= w_ || p.y >= h_) return;
        bits_[static_cast<std::size_t>(p.y) * w_ + static_cast<std::size_t>(p.x)] = 1;
    }
    // Sums the pixels put in; call once, after the last box and point.
    void finish() {
        const int bw = (w_ + BLOCK - 1) / BLOCK, bh = (h_ + BLOCK - 1) / BLOCK;
        std::vector<std::uint8_t> blocks(static_cast<std::size_t>(bw) * bh, 0);
        sums_.assign(static_cast<std::size_t>(w_ + 1) * (h_ + 1), 0);
        const std::size_t stride = static_cast<std::size_t>(w_) + 1;
        for (int y = 0; y < h_; ++y) {
            const std::uint8_t* bits = bits_.data() + static_cast<std::size_t>(y) * w_;
            const std::uint32_t* above = sums_.data() + static_cast<std::size_t>(y) * stride;
            std::uint32_t* sums = sums_.data() + static_cast<std::size_t>(y + 1) * stride;
            // (The pixels left of a row's first covered one add nothing to
            // the row above: most of a figure's rows cover none at all.)
            const auto* first = static_cast<const std::uint8_t*>(std::memchr(bits, 1, static_cast<std::size_t>(w_)));
            const int from = first == nullptr ? w_ : static_cast<int>(first - bits);
            std::copy(above + 1, above + 1 + from, sums + 1);
            std::uint32_t row = 0;
            std::uint8_t* held = blocks.data() + static_cast<std::size_t>(y / BLOCK) * bw;
            for (int x = from; x < w_; ++x) {
                row += bits[x];
                sums[x + 1] = above[x + 1] + row;
                held[x / BLOCK] |= bits[x];
            }
        }
        bits_.clear();
        bits_.shrink_to_fit();
        // The blocks that hold a covered pixel, summed as the pixels are.
        bw_ = bw, bh_ = bh;
        block_sums_.assign(static_cast<std::size_t>(bw + 1) * (bh + 1), 0);
        for (int by = 0; by < bh; ++by) {
            std::uint32_t row = 0;
            for (int bx = 0; bx < bw; ++bx) {
                row += blocks[static_cast<std::size_t>(by) * bw + bx];
                block_sums_[static_cast<std::size_t>(by + 1) * (bw + 1) + bx + 1] =
                    block_sums_[static_cast<std::size_t>(by) * (bw + 1) + bx + 1] + row;
            }
        }
    }
    // Whether `b` holds a covered pixel whole.
    bool covers(const Box& b) const {
        if (sums_.empty()) return false;
        int x0, y0, x1, y1;
        if (!whole(b, x0, y0, x1, y1)) return false;
        // The blocks first, their table a sixty-fourth of the pixels' (a
        // large figure's pixel sums lie far apart in memory): a block
        // wholly inside that holds a covered pixel answers yes, and no
        // block the pixels lie in holding one answers no.  (A block at the
        // figure's right or lower edge ends there.)
        const auto in_blocks = [this](int bx0, int by0, int bx1, int by1) {
            const auto at = [this](int x, int y) { return block_sums_[static_cast<std::size_t>(y) * (bw_ + 1) + x]; };
            return at(bx1, by1) - at(bx0, by1) - at(bx1, by0) + at(bx0, by0);
        };
        const int ix0 = (x0 + BLOCK - 1) / BLOCK, iy0 = (y0 + BLOCK - 1) / BLOCK;
        const int ix1 = x1 == w_ ? bw_ : x1 / BLOCK, iy1 = y1 == h_ ? bh_ : y1 / BLOCK;
        if (ix0 < ix1 && iy0 < iy1 && in_blocks(ix0, iy0, ix1, iy1) > 0) return true;
        if (in_blocks(x0 / BLOCK, y0 / BLOCK, (x1 - 1) / BLOCK + 1, (y1 - 1) / BLOCK + 1) == 0) return false;
        const auto at = [this](int x, int y) { return sums_[static_cast<std::size_t>(y) * (w_ + 1) + x]; };
        return at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0) > 0;
    }

private:
    // The whole pixels inside `b` within the figure (whole_pixels).
    bool whole(const Box& b, int& x0, int& y0, int& x1, int& y1) const {
        return whole_pixels(b, w_, h_, x0, y0, x1, y1);
    }

    // The side of a block of pixels, in pixels.
    static constexpr int BLOCK = 8;
    int w_ = 0, h_ = 0;
    std::vector<std::uint8_t> bits_;
    std::vector<std::uint32_t> sums_;
    // The blocks (columns, rows) and their sums (a block counts once where
    // it holds a covered pixel).
    int bw_ = 0, bh_ = 0;
    std::vector<std::uint32_t> block_sums_;
};

// What a CoverMask of a w × h figure holding one box alone answers (the
// box's whole pixels within the figure), without its tables: whether a box
// holds one of those pixels whole is whether the two boxes' pixels meet.
class OneBoxMask {
public:
    OneBoxMask(int w, int h, const Box& b) : w_(std::max(0, w)), h_(std::max(0, h)) {
        some_ = whole_pixels(b, w_, h_, x0_, y0_, x1_, y1_);
    }
    bool covers(const Box& b) const {
        int x0, y0, x1, y1;
        if (!some_ || !whole_pixels(b, w_, h_, x0, y0, x1, y1)) return false;
        return std::max(x0, x0_) < std::min(x1, x1_) && std::max(y0, y0_) < std::min(y1, y1_);
    }

private:
    int w_, h_;
    bool some_ = false;
    int x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;
};

// A polygon that many boxes are tested against (a diagram's band): whether
// a box overlaps it, more than touches, with the answer and the arithmetic
// of the plain test over every edge (figure_loads_labels.cpp's box_meets_polygon:
// the box shrunk a pixel meets an edge longer than half a pixel, or holds
// a corner or its middle inside the polygon), but looking only at the
// edges in the box's rows of the polygon.
//
// A point's inside-ness counts the edges across its level; such an edge
// spans the point's row, and a level edge never crosses, so each row keeps
// the edges not level that span it.  An edge the box meets spans one of
// the box's rows.  A polygon with a coordinate not finite has every edge
// looked at.
//
// Each row keeps its edges' own copies with their extents, one after
// another: a box beside an edge is passed over without the edge's test,
// an edge wholly left of a point crosses its level right of it (and one
// wholly right of it, left), beyond any rounding of where it crosses, and
// the corners at one level are counted in one pass.
class RowedPolygon {
public:
    explicit RowedPolygon(const std::vector<Pt>& poly, double row = 8.0) {
        const std::size_t n = poly.size();
        if (n < 3) return;
        edges_.reserve(n);
        for (std::size_t k = 0; k < n; ++k) {
            const Pt p = poly[k], q = poly[(k + 1) % n];
            edges_.push_back({p, q, std::hypot(q.x - p.x, q.y - p.y) > 0.5});
            y0_ = std::min({y0_, p.y, q.y});
            y1_ = std::max({y1_, p.y, q.y});
            x0_ = std::min({x0_, p.x, q.x});
            x1_ = std::max({x1_, p.x, q.x});
            finite_ = finite_ && std::isfinite(p.x) && std::isfinite(p.y);
        }
        if (!finite_) return;
        row_ = row > 0.0 && std::isfinite(row) ? row : 8.0;
        // At most a few thousand rows: a taller polygon has taller rows.
        row_ = std::max(row_, (y1_ - y0_) / 4096.0);
        rows_ = static_cast<std::size_t>(std::floor((y1_ - y0_) / row_)) + 1;
        // (Beyond any rounding of where an edge crosses a level.)
        margin_ = 1.0 + 1e-6 * std::max({std::fabs(x0_), std::fabs(x1_), std::fabs(y0_), std::fabs(y1_)});
        std::vector<std::uint32_t> across(rows_ + 1, 0), hit(rows_ + 1, 0);
        const auto rows_of = [&](const Edge& e) {
            return std::pair{static_cast<std::size_t>(row_of(std::min(e.p.y, e.q.y))),
                             static_cast<std::size_t>(row_of(std::max(e.p.y, e.q.y)))};
        };
        for (const Edge& e : edges_) {
            const auto [r0, r1] = rows_of(e);
            for (std::size_t r = r0; r <= r1; ++r) {
                if (e.p.y != e.q.y) ++across[r + 1];
                if (e.long_) ++hit[r + 1];
            }
        }
        for (std::size_t r = 0; r < rows_; ++r) across[r + 1] += across[r], hit[r + 1] += hit[r];
        across_at_ = across;
        hit_at_ = hit;
        across_.resize(across.back());
        hit_.resize(hit.back());
        for (const Edge& e : edges_) {
            const auto [r0, r1] = rows_of(e);
            const double lx = std::min(e.p.x, e.q.x), hx = std::max(e.p.x, e.q.x);
            const double ly = std::min(e.p.y, e.q.y), hy = std::max(e.p.y, e.q.y);
            for (std::size_t r = r0; r <= r1; ++r) {
                if (e.p.y != e.q.y) across_[across[r]++] = {e.q, e.p, lx - margin_, hx + margin_};
                if (e.long_) hit_[hit[r]++] = {e.p, e.q, lx, hx, ly, hy, static_cast<std::uint32_t>(r0)};
            }
        }
    }

    bool meets(const Box& b) const {
        if (edges_.empty()) return false;
        const Box inner{b.x0 + 1.0, b.y0 + 1.0, b.x1 - 1.0, b.y1 - 1.0};
        if (!finite_ || !std::isfinite(b.x0) || !std::isfinite(b.y0) || !std::isfinite(b.x1) || !std::isfinite(b.y1)) {
            const Pt points[] = {{inner.x0, inner.y0}, {inner.x1, inner.y0}, {inner.x0, inner.y1},
                                 {inner.x1, inner.y1}, {(inner.x0 + inner.x1) / 2.0, (inner.y0 + inner.y1) / 2.0}};
            for (const Pt& p : points)
                if (inside_plain(p)) return true;
            for (const Edge& e : edges_)
                if (e.long_ && draw::placement::seg_hits_box(e.p, e.q, inner)) return true;
            return false;
        }
        // Clear of the extent by more than a pixel: no point inside (one
        // beside it crosses none of the edges across its level, or all,
        // an even number), no edge met.
        const double lo_x = std::min(inner.x0, inner.x1), hi_x = std::max(inner.x0, inner.x1);
        const double lo_y = std::min(inner.y0, inner.y1), hi_y = std::max(inner.y0, inner.y1);
        if (!(lo_x <= x1_ + margin_ && hi_x >= x0_ - margin_ && lo_y <= y1_ + margin_ && hi_y >= y0_ - margin_))
            return false;
        // The corners level with each other together, then the middle.
        const double xs[] = {inner.x0, inner.x1};
        if (inside_any(inner.y0, xs, 2) || inside_any(inner.y1, xs, 2)) return true;
        const double mid[] = {(inner.x0 + inner.x1) / 2.0};
        if (inside_any((inner.y0 + inner.y1) / 2.0, mid, 1)) return true;
        const std::size_t r0 = static_cast<std::size_t>(row_of(std::max(lo_y, y0_)));
        const std::size_t r1 = static_cast<std::size_t>(row_of(std::min(hi_y, y1_)));
        for (std::size_t r = r0; r <= r1; ++r)
            for (std::uint32_t at = hit_at_[r]; at < hit_at_[r + 1]; ++at) {
                const Hit& e = hit_[at];
                // (Each edge in the first of the box's rows it spans; and
                // the extents first, as seg_hits_box takes them.)
                if (r != std::max<std::size_t>(r0, e.r0)) continue;
                if (e.hx < inner.x0 || e.lx > inner.x1 || e.hy < inner.y0 || e.ly > inner.y1) continue;
                if (draw::placement::seg_hits_box(e.p, e.q, inner)) return true;
            }
        return false;
    }

private:
    struct Edge {
        Pt p, q;     // from one corner to the next
        bool long_;  // longer than half a pixel
    };
    // An edge not level as a row keeps it: its corners as the plain test
    // takes them, and its extent across widened by the margin.
    struct Across {
        Pt a, c;
        double lo, hi;
    };
    // An edge longer than half a pixel as a row keeps it, with its extent
    // and the first row it spans.
    struct Hit {
        Pt p, q;
        double lx, hx, ly, hy;
        std::uint32_t r0;
    };
    std::int64_t row_of(double y) const {
        return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor((y - y0_) / row_)), 0,
                                        static_cast<std::int64_t>(rows_ == 0 ? 0 : rows_ - 1));
    }
    // Whether any of the points (xs[k], y) is inside, by the edges across
    // y's row: the crossings right of each, counted from each edge's far
    // corner as the plain test goes round.
    bool inside_any(double y, const double* xs, int count) const {
        // (A point above or below every edge crosses none.)
        if (!(y >= y0_ && y <= y1_)) return false;
        const std::size_t r = static_cast<std::size_t>(row_of(y));
        bool in[2] = {false, false};
        for (std::uint32_t at = across_at_[r]; at < across_at_[r + 1]; ++at) {
            const Across& e = across_[at];
            const Pt a = e.a, c = e.c;
            if ((a.y > y) == (c.y > y)) continue;
            bool known = false;
            double x = 0.0;
            for (int k = 0; k < count; ++k) {
                if (xs[k] < e.lo) {
                    in[k] = !in[k];
                } else if (xs[k] <= e.hi) {
                    if (!known) x = (c.x - a.x) * (y - a.y) / (c.y - a.y) + a.x, known = true;
                    if (xs[k] < x) in[k] = !in[k];
                }
            }
        }
        return in[0] || (count > 1 && in[1]);
    }
    // Whether p is inside by every edge (the plain test).
    bool inside_plain(Pt p) const {
        bool in = false;
        for (const Edge& e : edges_) {
            const Pt a = e.q, c = e.p;
            if ((a.y > p.y) != (c.y > p.y) && p.x < (c.x - a.x) * (p.y - a.y) / (c.y - a.y) + a.x) in = !in;
        }
        return in;
    }

    std::vector<Edge> edges_;
    double x0_ = 1e300, y0_ = 1e300, x1_ = -1e300, y1_ = -1e300;
    bool finite_ = true;
    double row_ = 8.0, margin_ = 1.0;
    std::size_t rows_ = 0;
    std::vector<std::uint32_t> across_at_, hit_at_;  // where each row's edges start
    std::vector<Across> across_;                     // each row's edges not level
    std::vector<Hit> hit_;                           // each row's edges longer than half a pixel
};

}  // namespace ui_tk::box_grid
