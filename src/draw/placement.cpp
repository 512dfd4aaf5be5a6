#include "draw/placement.hpp"

#include "core/errors.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>

namespace draw::placement {

namespace {

// Coordinates are gridded within ±2^30 pixels; an item or a query beyond
// that, or spanning more than MAX_CELLS cells, is not.
constexpr double CELL_LIMIT = 1073741824.0;
constexpr double MAX_CELLS = 4096.0;
// Segments are entered in every cell they pass within this distance of,
// so that a point computed on a segment (rounded) still finds it.
constexpr double SEG_MARGIN = 1.0;

struct CellRange {
    std::int64_t cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
};

std::uint64_t cell_key(std::int64_t cx, std::int64_t cy) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cx)) << 32) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(cy));
}

// The cells the closed box meets (its corners in either order), or
// nothing when it is not gridded: a coordinate that is not finite, too
// far out or too many cells.
std::optional<CellRange> cells_of(const Box& b) {
    for (double v : {b.x0, b.y0, b.x1, b.y1})
        if (!(std::fabs(v) < CELL_LIMIT)) return std::nullopt;  // also NaN
    const double fx0 = std::floor(std::min(b.x0, b.x1) / CELL), fy0 = std::floor(std::min(b.y0, b.y1) / CELL);
    const double fx1 = std::floor(std::max(b.x0, b.x1) / CELL), fy1 = std::floor(std::max(b.y0, b.y1) / CELL);
    if ((fx1 - fx0 + 1.0) * (fy1 - fy0 + 1.0) > MAX_CELLS) return std::nullopt;
    return CellRange{static_cast<std::int64_t>(fx0), static_cast<std::int64_t>(fy0), static_cast<std::int64_t>(fx1),
                     static_cast<std::int64_t>(fy1)};
}

Box bounds(const Box& b) { return b; }
Box bounds(const Seg& s) {
    return {std::min(s.first.x, s.second.x), std::min(s.first.y, s.second.y), std::max(s.first.x, s.second.x),
            std::max(s.first.y, s.second.y)};
}

// Whether segment a–b passes through the closed box (Liang–Barsky).
bool seg_meets(Pt a, Pt b, const Box& r) {
    double t0 = 0.0, t1 = 1.0;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - r.x0, r.x1 - a.x, a.y - r.y0, r.y1 - a.y};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0) return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    return true;
}

bool in_cell(const Box&, std::int64_t, std::int64_t) { return true; }
bool in_cell(const Seg& s, std::int64_t cx, std::int64_t cy) {
    const Box cell{cx * CELL - SEG_MARGIN, cy * CELL - SEG_MARGIN, (cx + 1) * CELL + SEG_MARGIN,
                   (cy + 1) * CELL + SEG_MARGIN};
    return seg_meets(s.first, s.second, cell);
}

Box grow(const Box& b, double dx, double dy) { return {b.x0 - dx, b.y0 - dy, b.x1 + dx, b.y1 + dy}; }

bool boxes_meet(const Box& c, const Box& t) { return c.x0 < t.x1 && t.x0 < c.x1 && c.y0 < t.y1 && t.y0 < c.y1; }

}  // namespace

template <class T>
void Indexed<T>::push_back(const T& item) {
    const auto k = static_cast<std::uint32_t>(items_.size());
    items_.push_back(item);
    Box b = bounds(item);
    if constexpr (std::is_same_v<T, Seg>) b = grow(b, SEG_MARGIN, SEG_MARGIN);
    const std::optional<CellRange> r = cells_of(b);
    if (!r) {
        loose_.push_back(k);
        return;
    }
    for (std::int64_t cx = r->cx0; cx <= r->cx1; ++cx)
        for (std::int64_t cy = r->cy0; cy <= r->cy1; ++cy)
            if (in_cell(item, cx, cy)) cells_[cell_key(cx, cy)].push_back(k);
}

template <class T>
void Indexed<T>::clear() {
    items_.clear();
    cells_.clear();
    loose_.clear();
}

template <class T>
void Indexed<T>::check_at_end(const_iterator pos) const {
    if (pos != items_.end()) throw core::ValueError("items are only added at the end of a placement store");
}

template <class T>
void Indexed<T>::near(const Box& query, std::vector<std::uint32_t>& out) const {
    out.clear();
    const std::optional<CellRange> r = cells_of(query);
    if (!r || (r->cx1 - r->cx0 + 1) * (r->cy1 - r->cy0 + 1) > static_cast<std::int64_t>(cells_.size()) + 16) {
        // Not gridded, or more cells than the grid holds: look at all.
        out.resize(items_.size());
        for (std::size_t k = 0; k < items_.size(); ++k) out[k] = static_cast<std::uint32_t>(k);
        return;
    }
    out.insert(out.end(), loose_.begin(), loose_.end());
    for (std::int64_t cx = r->cx0; cx <= r->cx1; ++cx)
        for (std::int64_t cy = r->cy0; cy <= r->cy1; ++cy) {
            const auto it = cells_.find(cell_key(cx, cy));
            if (it != cells_.end()) out.insert(out.end(), it->second.begin(), it->second.end());
        }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

template class Indexed<Box>;
template class Indexed<Seg>;

// ---------------------------------------------------------------------------
// Searches

double overlap(const Stores& st, const Box& box, double pad) {
    thread_local std::vector<std::uint32_t> near;
    // Boxes within `pad` count; a pixel more keeps the rounding of the
    // sums below on the safe side.
    const double reach = std::max(pad, 0.0) + 1.0;
    st.placed.near(grow(box, reach, reach), near);
    double total = 0.0;
    for (std::uint32_t k : near) {
        const Box& p = st.placed[k];
        const double w = std::min(box.x1, p.x1) - std::max(box.x0, p.x0) + pad;
        const double h = std::min(box.y1, p.y1) - std::max(box.y0, p.y0) + pad;
        if (w > 0.0 && h > 0.0) total += w * h;
    }
    return total;
}

bool seg_hits_box(Pt a, Pt b, const Box& box) {
    if (std::max(a.x, b.x) < box.x0 || std::min(a.x, b.x) > box.x1 || std::max(a.y, b.y) < box.y0 ||
        std::min(a.y, b.y) > box.y1)
        return false;
    for (int kk = 0; kk <= 16; ++kk) {
        const double t = kk / 16.0;
        const double x = a.x + t * (b.x - a.x), y = a.y + t * (b.y - a.y);
        if (box.x0 <= x && x <= box.x1 && box.y0 <= y && y <= box.y1) return true;
    }
    const double cx = (box.x0 + box.x1) / 2.0, cy = (box.y0 + box.y1) / 2.0;
    double L = std::hypot(b.x - a.x, b.y - a.y);
    if (L == 0.0) L = 1.0;
    const double t = std::clamp(((cx - a.x) * (b.x - a.x) + (cy - a.y) * (b.y - a.y)) / (L * L), 0.0, 1.0);
    const double qx = a.x + t * (b.x - a.x), qy = a.y + t * (b.y - a.y);
    return std::fabs(qx - cx) <= (box.x1 - box.x0) / 2.0 && std::fabs(qy - cy) <= (box.y1 - box.y0) / 2.0;
}

namespace {

int segments_hitting(const Indexed<Seg>& segs, const Box& box, bool first_only) {
    thread_local std::vector<std::uint32_t> near;
    segs.near(box, near);
    int hits = 0;
    for (std::uint32_t k : near) {
        const Seg& s = segs[k];
        if (seg_hits_box(s.first, s.second, box)) {
            ++hits;
            if (first_only) break;
        }
    }
    return hits;
}

int discs_meeting(const Indexed<Box>& discs, const Box& t, bool first_only) {
    thread_local std::vector<std::uint32_t> near;
    discs.near(t, near);
    int hits = 0;
    for (std::uint32_t k : near)
        if (boxes_meet(discs[k], t)) {
            ++hits;
            if (first_only) break;
        }
    return hits;
}

}  // namespace

double line_cover(const Stores& st, const Box& box) {
    int hits = segments_hitting(st.segments, grow(box, 3.0, 2.0), false);
    // Any other mark under the text itself.
    const Box t = grow(box, 1.0, 1.0);
    hits += segments_hitting(st.marks, t, false);
    hits += discs_meeting(st.discs, t, false);
    return hits * (box.x1 - box.x0 + 6.0) * (box.y1 - box.y0 + 4.0);
}

bool on_mark(const Stores& st, const Box& box) {
    const Box t = grow(box, 1.0, 1.0);
    return segments_hitting(st.marks, t, true) > 0 || discs_meeting(st.discs, t, true) > 0;
}

void block(Stores& st, Pt a, Pt b, double half) {
    st.placed.push_back({std::min(a.x, b.x) - half, std::min(a.y, b.y) - half, std::max(a.x, b.x) + half,
                         std::max(a.y, b.y) + half});
}

Found fit_box(const Stores& st, double W, double H, const std::vector<Pt>& candidates,
              const std::function<Box(Pt)>& box_at, double pad, bool avoid_lines, bool keep_off_marks) {
    if (candidates.empty()) throw core::ValueError("no candidate places for a label");
    std::optional<std::pair<double, Found>> best;
    for (Pt xy : candidates) {
        Box box = box_at(xy);
        // A label that would run off the figure is moved back inside it
        // (when it fits at all), so a value beside a support at the edge
        // stays readable.
        const double shift_x = box.x0 < 0.0 ? -box.x0 : (box.x1 > W ? W - box.x1 : 0.0);
        const double shift_y = box.y0 < 0.0 ? -box.y0 : (box.y1 > H ? H - box.y1 : 0.0);
        const bool fits_x = box.x1 - box.x0 <= W, fits_y = box.y1 - box.y0 <= H;
        if ((shift_x != 0.0 && fits_x) || (shift_y != 0.0 && fits_y)) {
            xy = {xy.x + (fits_x ? shift_x : 0.0), xy.y + (fits_y ? shift_y : 0.0)};
            box = box_at(xy);
        }
        // Every label keeps off the figure's marks; `avoid_lines` keeps it
        // a little further from the member lines as well.
        // Text over text is the worst: any of it counts more than a mark.
        const double cover = 1e4 * overlap(st, box, pad) +
                             (avoid_lines ? line_cover(st, box)
                              : keep_off_marks && on_mark(st, box) ? (box.x1 - box.x0) * (box.y1 - box.y0)
                                                                   : 0.0);
        if (cover == 0.0) return Found{xy, box, true};
        if (!best || cover < best->first) best = {cover, Found{xy, box, false}};
    }
    return best->second;
}

}  // namespace draw::placement
