// A force diagram's bands as the figure washes them: each member's band
// cut, at every joint where its member meets another at an angle, at the
// bisector of each corner it makes with its neighbours round the joint
// (its own side of it), so that no two share a pixel there; but not at a
// corner no other band reaches into (the neighbour's band stands on its
// member's far side), and two whose bands are each deeper than their own
// members are long (a crowded frame's) are not cut at a sharp corner:
// they overlap along the members.
#pragma once

#include "ui_tk/figure_render.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace figure_test {

// A member's band on the figure: its ends (pixels), its polygon, its
// largest ordinate (pixels) and its ordinates at its ends a and b (from
// the member's axis out, pixels; none given: taken as none there).
struct JointBand {
    ui_tk::figure_render::Pt a, b;
    std::vector<ui_tk::figure_render::Pt> poly;
    double depth = 0.0;
    ui_tk::figure_render::Pt ord_a{}, ord_b{};
};

// Whether two bands at a joint reach into the corner between their
// members, running from the joint the ways u and v with their ordinates
// there d and e: a band stands in the quarter turn from its member toward
// its ordinate, and the two share a corner where those quarters overlap.
// A band with no ordinate there shares it.
inline bool corner_shared(ui_tk::figure_render::Pt u, ui_tk::figure_render::Pt d, ui_tk::figure_render::Pt v,
                          ui_tk::figure_render::Pt e) {
    const auto cross = [](ui_tk::figure_render::Pt p, ui_tk::figure_render::Pt q) { return p.x * q.y - p.y * q.x; };
    const double pi = 3.14159265358979323846;
    if (std::hypot(d.x, d.y) < 1e-9 || std::hypot(e.x, e.y) < 1e-9) return true;
    // The middle of each band's quarter turn, and how far apart they are.
    const double a = std::atan2(u.y, u.x) + (cross(u, d) > 0.0 ? 1.0 : -1.0) * pi / 4.0;
    const double b = std::atan2(v.y, v.x) + (cross(v, e) > 0.0 ? 1.0 : -1.0) * pi / 4.0;
    return std::fabs(std::remainder(a - b, 2.0 * pi)) < pi / 2.0 - 1e-9;
}

// Whether both bands are deeper than their own members are long, and
// their members, running from their joint the ways u and v, meet there at
// a corner sharper than 135 degrees (where two meet nearly straight on, an
// arch's, each is cut however deep).
inline bool crowded(const JointBand& p, const JointBand& q, ui_tk::figure_render::Pt u, ui_tk::figure_render::Pt v) {
    const double lp = std::hypot(p.b.x - p.a.x, p.b.y - p.a.y), lq = std::hypot(q.b.x - q.a.x, q.b.y - q.a.y);
    return p.depth > lp && q.depth > lq && u.x * v.x + u.y * v.y > -std::sqrt(0.5);
}

// Whether band p, on the side `way` of its member running from J the way
// u (+1 turning from u the way the angles grow), reaches within `near`
// pixels of band q on its side -way of its member running the way v (a
// pixel grid over both, off the whole pixels; each polygon even-odd).
inline bool bands_meet(const JointBand& p, const JointBand& q, ui_tk::figure_render::Pt J, ui_tk::figure_render::Pt u,
                       ui_tk::figure_render::Pt v, int way, double near) {
    using ui_tk::figure_render::Pt;
    const auto inside = [](const std::vector<Pt>& poly, Pt c) {
        bool in = false;
        for (std::size_t a = 0, b = poly.size() - 1; a < poly.size(); b = a++) {
            const Pt e = poly[a], f = poly[b];
            if ((e.y > c.y) != (f.y > c.y) && c.x < (f.x - e.x) * (c.y - e.y) / (f.y - e.y) + e.x) in = !in;
        }
        return in;
    };
    const auto side = [&](Pt w, Pt c) { return w.x * (c.y - J.y) - w.y * (c.x - J.x); };
    if (p.poly.size() < 3 || q.poly.size() < 3) return false;
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300, qx0 = 1e300, qy0 = 1e300, qx1 = -1e300, qy1 = -1e300;
    for (const Pt& c : p.poly) x0 = std::min(x0, c.x), y0 = std::min(y0, c.y), x1 = std::max(x1, c.x), y1 = std::max(y1, c.y);
    for (const Pt& c : q.poly) qx0 = std::min(qx0, c.x), qy0 = std::min(qy0, c.y), qx1 = std::max(qx1, c.x), qy1 = std::max(qy1, c.y);
    const int r = static_cast<int>(std::ceil(near)) + 1;
    x0 = std::floor(std::max(x0, qx0 - r)), y0 = std::floor(std::max(y0, qy0 - r));
    x1 = std::min(x1, qx1 + r), y1 = std::min(y1, qy1 + r);
    if (x1 < x0 || y1 < y0) return false;
    const int nx = static_cast<int>(x1 - x0) + 1, ny = static_cast<int>(y1 - y0) + 1;
    // (The grid's points in each band's part facing the corner.)
    std::vector<unsigned char> in_p(static_cast<std::size_t>(nx) * ny, 0), in_q(in_p.size(), 0);
    for (int iy = 0; iy < ny; ++iy)
        for (int ix = 0; ix < nx; ++ix) {
            const Pt c{x0 + ix + 0.5137, y0 + iy + 0.5291};
            const std::size_t at = static_cast<std::size_t>(iy) * nx + ix;
            in_p[at] = way * side(u, c) > 0.0 && inside(p.poly, c);
            in_q[at] = -way * side(v, c) > 0.0 && inside(q.poly, c);
        }
    for (int iy = 0; iy < ny; ++iy)
        for (int ix = 0; ix < nx; ++ix) {
            if (!in_p[static_cast<std::size_t>(iy) * nx + ix]) continue;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const int jx = ix + dx, jy = iy + dy;
                    if (jx < 0 || jy < 0 || jx >= nx || jy >= ny || std::hypot(dx, dy) > near + 1.0) continue;
                    if (in_q[static_cast<std::size_t>(jy) * nx + jx]) return true;
                }
        }
    return false;
}

// `bands` with each polygon cut at its joints (`near`: how near, in
// pixels, a band turning to its member's other side near a joint must
// come to a neighbour's band there to share the corner).
inline std::vector<JointBand> cut_at_joints(std::vector<JointBand> bands, double near = 2.0) {
    using ui_tk::figure_render::Pt;
    const auto unit = [](Pt from, Pt to) {
        const double l = std::hypot(to.x - from.x, to.y - from.y);
        return l > 0.0 ? Pt{(to.x - from.x) / l, (to.y - from.y) / l} : Pt{0.0, 0.0};
    };
    struct Arm {
        std::size_t band;
        Pt u, ord;  // its way out from the joint, and its ordinate there
        bool turns = false;
    };
    std::map<std::pair<double, double>, std::vector<Arm>> arms;  // by joint
    // (A band turning to its member's other side within the half of it
    // nearer an end stands on both sides there: at a knee of two members
    // it shares the corner its turned part stands in where that part
    // reaches the neighbour's band; at a joint of more, every corner.
    // It turns at an ordinate of that half, or between two, where the
    // ordinate at the member's middle tells.  Its polygon runs along the
    // axis and back out along the ordinates' ends.)
    const auto near_end = [](const JointBand& b, Pt end, Pt ord) {
        const std::size_t n = b.poly.size() / 2;
        const double l = std::hypot(b.b.x - b.a.x, b.b.y - b.a.y);
        const auto away = [&](Pt base) { return std::hypot(base.x - end.x, base.y - end.y); };
        const auto ordinate = [&](std::size_t k) {
            return Pt{b.poly[2 * n - 1 - k].x - b.poly[k].x, b.poly[2 * n - 1 - k].y - b.poly[k].y};
        };
        const auto turned = [&](Pt o) { return o.x * ord.x + o.y * ord.y < 0.0; };
        for (std::size_t k = 0; k < n && b.poly.size() == 2 * n; ++k) {
            if (away(b.poly[k]) <= 0.5 * l && turned(ordinate(k))) return true;
            if (k + 1 < n) {
                const double d0 = away(b.poly[k]), d1 = away(b.poly[k + 1]);
                if ((d0 < 0.5 * l) != (d1 < 0.5 * l) && d0 != d1) {
                    const double t = (0.5 * l - d0) / (d1 - d0);
                    const Pt o0 = ordinate(k), o1 = ordinate(k + 1);
                    if (turned({o0.x + t * (o1.x - o0.x), o0.y + t * (o1.y - o0.y)})) return true;
                }
            }
        }
        return false;
    };
    for (std::size_t k = 0; k < bands.size(); ++k) {
        if (std::hypot(bands[k].b.x - bands[k].a.x, bands[k].b.y - bands[k].a.y) <= 0.0) continue;
        arms[{bands[k].a.x, bands[k].a.y}].push_back(
            {k, unit(bands[k].a, bands[k].b), bands[k].ord_a, near_end(bands[k], bands[k].a, bands[k].ord_a)});
        arms[{bands[k].b.x, bands[k].b.y}].push_back(
            {k, unit(bands[k].b, bands[k].a), bands[k].ord_b, near_end(bands[k], bands[k].b, bands[k].ord_b)});
    }
    for (auto& [at, list] : arms) {
        if (list.size() < 2) continue;
        const Pt J{at.first, at.second};
        std::sort(list.begin(), list.end(),
                  [](const Arm& p, const Arm& q) { return std::atan2(p.u.y, p.u.x) < std::atan2(q.u.y, q.u.x); });
        const std::size_t n = list.size();
        // (The uncut bands, for those turning near the joint.)
        const std::vector<JointBand> uncut = bands;
        for (std::size_t k = 0; k < n; ++k) {
            const Pt u = list[k].u;
            for (const auto& [nb, way] : {std::pair{(k + n - 1) % n, -1}, std::pair{(k + 1) % n, 1}}) {
                const Pt v = list[nb].u;
                if (nb == k || crowded(bands[list[k].band], bands[list[nb].band], u, v)) continue;
                if (!corner_shared(u, list[k].ord, v, list[nb].ord) &&
                    !((list[k].turns || list[nb].turns) &&
                      (n > 2 || bands_meet(uncut[list[k].band], uncut[list[nb].band], J, u, v, way, near))))
                    continue;
                const Pt sum{u.x + v.x, u.y + v.y};
                if (std::hypot(sum.x, sum.y) < 1e-6) continue;  // straight on
                const auto side = [&](Pt p) { return sum.x * (p.y - J.y) - sum.y * (p.x - J.x); };
                const double keep = side({J.x + u.x, J.y + u.y}) >= 0.0 ? 1.0 : -1.0;
                std::vector<Pt>& poly = bands[list[k].band].poly;
                std::vector<Pt> kept;
                for (std::size_t a = 0; a < poly.size(); ++a) {
                    const Pt p = poly[a], q = poly[(a + 1) % poly.size()];
                    const double sp = keep * side(p), sq = keep * side(q);
                    if (sp >= 0.0) kept.push_back(p);
                    if ((sp >= 0.0) != (sq >= 0.0))
                        kept.push_back({p.x + sp / (sp - sq) * (q.x - p.x), p.y + sp / (sp - sq) * (q.y - p.y)});
                }
                poly = std::move(kept);
            }
        }
    }
    return bands;
}

}  // namespace figure_test
