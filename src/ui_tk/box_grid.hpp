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
        r.cx0 = static_cast<std::int64_t>(std::floor(std::min(v[0], v[2])));
        r.cx1 = static_cast<std::int64_t>(std::floor(std::max(v[0], v[2])));
        r.cy0 = static_cast<std::int64_t>(std::floor(std::min(v[1], v[3])));
        r.cy1 = static_cast<std::int64_t>(std::floor(std::max(v[1], v[3])));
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
        sums_.assign(static_cast<std::size_t>(w_ + 1) * (h_ + 1), 0);
        for (int y = 0; y < h_; ++y) {
            std::uint32_t row = 0;
            for (int x = 0; x < w_; ++x) {
                row += bits_[static_cast<std::size_t>(y) * w_ + x];
                sums_[static_cast<std::size_t>(y + 1) * (w_ + 1) + x + 1] = sums_[static_cast<std::size_t>(y) * (w_ + 1) + x + 1] + row;
            }
        }
        bits_.clear();
        bits_.shrink_to_fit();
    }
    // Whether `b` holds a covered pixel whole.
    bool covers(const Box& b) const {
        if (sums_.empty()) return false;
        int x0, y0, x1, y1;
        if (!whole(b, x0, y0, x1, y1)) return false;
        const auto at = [this](int x, int y) { return sums_[static_cast<std::size_t>(y) * (w_ + 1) + x]; };
        return at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0) > 0;
    }

private:
    // The whole pixels inside `b`, [x0, x1) × [y0, y1), within the figure;
    // false when there are none.
    bool whole(const Box& b, int& x0, int& y0, int& x1, int& y1) const {
        if (!std::isfinite(b.x0) || !std::isfinite(b.y0) || !std::isfinite(b.x1) || !std::isfinite(b.y1)) return false;
        const auto clampi = [](double v, int hi) { return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(hi))); };
        x0 = clampi(std::ceil(b.x0), w_);
        y0 = clampi(std::ceil(b.y0), h_);
        x1 = clampi(std::floor(b.x1), w_);
        y1 = clampi(std::floor(b.y1), h_);
        return x0 < x1 && y0 < y1;
    }

    int w_ = 0, h_ = 0;
    std::vector<std::uint8_t> bits_;
    std::vector<std::uint32_t> sums_;
};

}  // namespace ui_tk::box_grid
