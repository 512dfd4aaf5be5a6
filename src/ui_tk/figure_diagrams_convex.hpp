// Internal to the force diagrams' files (figure_diagrams*.cpp): the convex
// pieces a band is washed in and cut at the joints.
#pragma once

#include "ui_tk/figure_diagrams_parts.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>

namespace ui_tk::figure_render::diagram_parts {

// A convex polygon of a band's piece, or a part of one, held in place:
// the pieces are cut many times over at a large frame's joints.  (A
// piece has four corners at most, and each cut by a line adds one at
// most; a part that would take more is kept whole.)
struct Convex {
    static constexpr std::size_t MOST = 16;
    std::array<Pt, MOST> pt{};
    std::size_t n = 0;
    Box extent() const {
        Box b{1e300, 1e300, -1e300, -1e300};
        for (std::size_t k = 0; k < n; ++k)
            b = {std::min(b.x0, pt[k].x), std::min(b.y0, pt[k].y), std::max(b.x1, pt[k].x), std::max(b.y1, pt[k].y)};
        return b;
    }
    double area() const {
        if (n < 3) return 0.0;
        double twice = 0.0;
        for (std::size_t a = 0, b = n - 1; a < n; b = a++) twice += pt[b].x * pt[a].y - pt[a].x * pt[b].y;
        return std::fabs(twice) / 2.0;
    }
};

inline Convex convex(std::initializer_list<Pt> corners) {
    Convex c;
    for (const Pt& p : corners) c.pt[c.n++] = p;
    return c;
}

inline Box hull(const Box& a, const Box& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// `in` cut to the side h keeps (as clip_to); false where the part would
// have more corners than a Convex holds.
inline bool cut(const Convex& in, const KneeSide& h, Convex& out) {
    out.n = 0;
    for (std::size_t a = 0; a < in.n; ++a) {
        const Pt p = in.pt[a], q = in.pt[(a + 1) % in.n];
        const double sp = h.of(p), sq = h.of(q);
        if (sp >= 0.0) {
            if (out.n == Convex::MOST) return false;
            out.pt[out.n++] = p;
        }
        if ((sp >= 0.0) != (sq >= 0.0)) {
            if (out.n == Convex::MOST) return false;
            const double t = sp / (sp - sq);
            out.pt[out.n++] = {p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)};
        }
    }
    return true;
}

}  // namespace ui_tk::figure_render::diagram_parts
