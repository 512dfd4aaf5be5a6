// A force diagram's bands as the figure washes them: each member's band
// cut, at every joint where its member meets another at an angle, at the
// line each corner it makes with its neighbours round the joint parts the
// two bands along (its own side of it), so that no two share a pixel
// there: the bisector, or where both stand in the corner, the line through
// the crossing of their far edges (a strip's join), turned back toward
// the bisector where a band would keep a part overlapping the band of a
// member meeting at neither of its joints; but not at a
// corner no other band reaches into (the neighbour's band stands on its
// member's far side), and two whose bands are each deeper than their own
// members are long (a crowded frame's) are not cut at a sharp corner:
// they overlap along the members.
#pragma once

#include "ui_tk/figure_render.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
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
// A band with no ordinate there shares it (a member with no band at all
// is left out of its joint before).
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

// The parts of band b (its polygon along the axis and back out along the
// ordinates' ends) on the side `way` of its member running from J the way
// u (+1 turning from u the way the angles grow): between each two
// stations, split where its ordinate turns to the other side.
inline std::vector<std::vector<ui_tk::figure_render::Pt>> band_parts(const JointBand& b, ui_tk::figure_render::Pt u,
                                                                     int way) {
    using ui_tk::figure_render::Pt;
    std::vector<std::vector<Pt>> out;
    const std::size_t n = b.poly.size() / 2;
    if (n < 2 || b.poly.size() != 2 * n) return out;
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const Pt b0 = b.poly[k], b1 = b.poly[k + 1], e0 = b.poly[2 * n - 1 - k], e1 = b.poly[2 * n - 2 - k];
        const double s0 = way * (u.x * (e0.y - b0.y) - u.y * (e0.x - b0.x));
        const double s1 = way * (u.x * (e1.y - b1.y) - u.y * (e1.x - b1.x));
        if ((s0 > 0.0 && s1 < 0.0) || (s0 < 0.0 && s1 > 0.0)) {
            const double t = s0 / (s0 - s1);
            const Pt z{b0.x + t * (b1.x - b0.x), b0.y + t * (b1.y - b0.y)};
            out.push_back(s0 > 0.0 ? std::vector<Pt>{b0, e0, z} : std::vector<Pt>{z, e1, b1});
        } else if (s0 + s1 > 0.0) {
            out.push_back({b0, e0, e1, b1});
        }
    }
    return out;
}

// Whether any of the parts `ps` and `qs` overlap (a corner of one inside
// the other, or two sides crossing) or a side of one passes within `near`
// pixels of a corner of the other.
inline bool parts_meet(const std::vector<std::vector<ui_tk::figure_render::Pt>>& ps,
                       const std::vector<std::vector<ui_tk::figure_render::Pt>>& qs, double near) {
    using ui_tk::figure_render::Pt;
    const auto cross = [](Pt o, Pt a, Pt b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    const auto to_side = [](Pt c, Pt a, Pt b) {
        const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
        const double t = l2 > 0.0 ? std::clamp(((c.x - a.x) * dx + (c.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
        return std::hypot(c.x - a.x - t * dx, c.y - a.y - t * dy);
    };
    const auto inside = [](const std::vector<Pt>& poly, Pt c) {
        bool in = false;
        for (std::size_t a = 0, b = poly.size() - 1; a < poly.size(); b = a++) {
            const Pt e = poly[a], f = poly[b];
            if ((e.y > c.y) != (f.y > c.y) && c.x < (f.x - e.x) * (c.y - e.y) / (f.y - e.y) + e.x) in = !in;
        }
        return in;
    };
    const auto meet = [&](const std::vector<Pt>& a, const std::vector<Pt>& b) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (inside(b, a[i])) return true;
            const Pt a0 = a[i], a1 = a[(i + 1) % a.size()];
            for (std::size_t k = 0; k < b.size(); ++k) {
                const Pt b0 = b[k], b1 = b[(k + 1) % b.size()];
                const double c0 = cross(a0, a1, b0), c1 = cross(a0, a1, b1), c2 = cross(b0, b1, a0), c3 = cross(b0, b1, a1);
                if (((c0 > 0.0 && c1 < 0.0) || (c0 < 0.0 && c1 > 0.0)) && ((c2 > 0.0 && c3 < 0.0) || (c2 < 0.0 && c3 > 0.0)))
                    return true;
                if (to_side(a0, b0, b1) <= near || to_side(b0, a0, a1) <= near) return true;
            }
        }
        return false;
    };
    // (Each part's extent, widened by `near`.)
    const auto extent = [&](const std::vector<Pt>& a) {
        std::array<double, 4> e{1e300, 1e300, -1e300, -1e300};
        for (const Pt& c : a) e = {std::min(e[0], c.x - near), std::min(e[1], c.y - near), std::max(e[2], c.x + near), std::max(e[3], c.y + near)};
        return e;
    };
    for (const auto& a : ps) {
        if (a.size() < 3) continue;
        const auto ea = extent(a);
        for (const auto& b : qs) {
            if (b.size() < 3) continue;
            const auto eb = extent(b);
            if (ea[0] > eb[2] || eb[0] > ea[2] || ea[1] > eb[3] || eb[1] > ea[3]) continue;
            if (meet(a, b) || meet(b, a)) return true;
        }
    }
    return false;
}

// The part of polygon `part` where `of` is not negative, `of` being linear
// along each of its sides (the side of a line a point lies on).
template <class Side>
std::vector<ui_tk::figure_render::Pt> clip_to(const std::vector<ui_tk::figure_render::Pt>& part, const Side& of) {
    using ui_tk::figure_render::Pt;
    std::vector<Pt> kept;
    for (std::size_t k = 0; k < part.size(); ++k) {
        const Pt c = part[k], d = part[(k + 1) % part.size()];
        const double sc = of(c), sd = of(d);
        if (sc >= 0.0) kept.push_back(c);
        if ((sc >= 0.0) != (sd >= 0.0)) kept.push_back({c.x + sc / (sc - sd) * (d.x - c.x), c.y + sc / (sc - sd) * (d.y - c.y)});
    }
    return kept;
}

// The area two convex polygons share (square pixels): one clipped to each
// side of the other in turn.
inline double shared_area(std::vector<ui_tk::figure_render::Pt> a, const std::vector<ui_tk::figure_render::Pt>& b) {
    using ui_tk::figure_render::Pt;
    const auto twice_area = [](const std::vector<Pt>& poly) {
        double t = 0.0;
        for (std::size_t k = 0, z = poly.size() - 1; k < poly.size(); z = k++) t += poly[z].x * poly[k].y - poly[k].x * poly[z].y;
        return t;
    };
    // (A polygon of no area, a part clipped down to a line, shares none.)
    if (a.size() < 3 || b.size() < 3 || !(std::fabs(twice_area(b)) > 2e-6)) return 0.0;
    const double turn = twice_area(b) > 0.0 ? 1.0 : -1.0;
    for (std::size_t e = 0; e < b.size() && a.size() >= 3; ++e) {
        const Pt p = b[e], q = b[(e + 1) % b.size()];
        a = clip_to(a, [&](Pt c) { return turn * ((q.x - p.x) * (c.y - p.y) - (q.y - p.y) * (c.x - p.x)); });
    }
    return a.size() >= 3 ? 0.5 * std::fabs(twice_area(a)) : 0.0;
}

// Whether band p, on the side `way` of its member running from its joint
// the way u (+1 turning from u the way the angles grow), reaches within
// `near` pixels of band q on its side -way of its member running the way
// v.
inline bool bands_meet(const JointBand& p, const JointBand& q, ui_tk::figure_render::Pt u, ui_tk::figure_render::Pt v,
                       int way, double near) {
    return parts_meet(band_parts(p, u, way), band_parts(q, v, -way), near);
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
        double slope = 0.0;  // how fast its band deepens along its member from the joint (pixels per pixel)
    };
    std::map<std::pair<double, double>, std::vector<Arm>> arms;  // by joint
    double deepest = 0.0;
    for (const JointBand& b : bands) deepest = std::max(deepest, b.depth);
    // (A band turning to its member's other side within the half of it
    // nearer an end stands on both sides there: it shares the corner its
    // turned part stands in where that part reaches the neighbour's band,
    // at a knee of two members and at a joint of more alike.
    // It turns at an ordinate of that half, or between two, where the
    // ordinate at the member's middle tells.  Its polygon runs along the
    // axis and back out along the ordinates' ends.  An ordinate of no
    // length but for the rounding of the pixels, a zero at the member's
    // middle, turns nowhere.)
    const auto near_end = [&deepest](const JointBand& b, Pt end, Pt ord) {
        const std::size_t n = b.poly.size() / 2;
        const double l = std::hypot(b.b.x - b.a.x, b.b.y - b.a.y);
        const auto away = [&](Pt base) { return std::hypot(base.x - end.x, base.y - end.y); };
        const auto ordinate = [&](std::size_t k) {
            return Pt{b.poly[2 * n - 1 - k].x - b.poly[k].x, b.poly[2 * n - 1 - k].y - b.poly[k].y};
        };
        const auto turned = [&](Pt o) { return o.x * ord.x + o.y * ord.y < 0.0 && std::hypot(o.x, o.y) > 1e-9 * deepest; };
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
    // (Over its outline's first piece from the end, to the first station
    // a pixel or more along: its ordinates' lengths, those turned to the
    // other side counted less than none.)
    const auto slope_at = [](const JointBand& b, Pt end, Pt ord) {
        const std::size_t n = b.poly.size() / 2;
        const double e = std::hypot(ord.x, ord.y);
        if (n < 2 || b.poly.size() != 2 * n || e <= 0.0) return 0.0;
        const bool from_a = std::hypot(b.poly[0].x - end.x, b.poly[0].y - end.y) < 1e-9;
        const Pt at = b.poly[from_a ? 0 : n - 1];
        for (std::size_t step = 1; step < n; ++step) {
            const std::size_t k = from_a ? step : n - 1 - step;
            const double along = std::hypot(b.poly[k].x - at.x, b.poly[k].y - at.y);
            if (along < 1.0) continue;
            const Pt o{b.poly[2 * n - 1 - k].x - b.poly[k].x, b.poly[2 * n - 1 - k].y - b.poly[k].y};
            const double deep = std::hypot(o.x, o.y) * (o.x * ord.x + o.y * ord.y >= 0.0 ? 1.0 : -1.0);
            return (deep - e) / along;
        }
        return 0.0;
    };
    for (std::size_t k = 0; k < bands.size(); ++k) {
        if (std::hypot(bands[k].b.x - bands[k].a.x, bands[k].b.y - bands[k].a.y) <= 0.0) continue;
        // (A member with no band at all has nothing to cut: the bands
        // round it meet as if it were not there.)
        if (bands[k].depth <= 1e-9 * deepest) continue;
        arms[{bands[k].a.x, bands[k].a.y}].push_back({k, unit(bands[k].a, bands[k].b), bands[k].ord_a,
                                                     near_end(bands[k], bands[k].a, bands[k].ord_a),
                                                     slope_at(bands[k], bands[k].a, bands[k].ord_a)});
        arms[{bands[k].b.x, bands[k].b.y}].push_back({k, unit(bands[k].b, bands[k].a), bands[k].ord_b,
                                                     near_end(bands[k], bands[k].b, bands[k].ord_b),
                                                     slope_at(bands[k], bands[k].b, bands[k].ord_b)});
    }
    // (The bands uncut at any joint, for those turning near one.)
    const std::vector<JointBand> uncut = bands;
    std::vector<std::array<double, 4>> extents;  // (each one's, found when first asked)
    const auto extent_of = [](const std::vector<Pt>& poly) {
        std::array<double, 4> e{1e300, 1e300, -1e300, -1e300};
        for (const Pt& c : poly) e = {std::min(e[0], c.x), std::min(e[1], c.y), std::max(e[2], c.x), std::max(e[3], c.y)};
        return e;
    };
    // (Whether the part of band b, on its side `way` of its member running
    // from J the way u, that a cut at the bisector of its corner with the
    // member running the way v takes off reaches within `near` of the band
    // of a member meeting neither at J, on the corner's side of v's.)
    const auto reaches_past = [&](Pt J, std::size_t b, Pt u, Pt v, int way) {
        const Pt sum{u.x + v.x, u.y + v.y};
        const auto side = [&](Pt p) { return sum.x * (p.y - J.y) - sum.y * (p.x - J.x); };
        const double off = side({J.x + v.x, J.y + v.y}) > 0.0 ? 1.0 : -1.0;
        // (Parts cut to the side of a line through J that `of` tells, where
        // they keep some area.)
        const auto clip = [](const std::vector<std::vector<Pt>>& parts, const auto& of) {
            std::vector<std::vector<Pt>> out;
            for (const std::vector<Pt>& part : parts) {
                std::vector<Pt> kept = clip_to(part, of);
                double twice = 0.0;
                for (std::size_t a = 0, z = kept.size() - 1; a < kept.size(); z = a++)
                    twice += kept[z].x * kept[a].y - kept[a].x * kept[z].y;
                if (kept.size() >= 3 && std::fabs(twice) > 2e-6) out.push_back(std::move(kept));
            }
            return out;
        };
        const std::vector<std::vector<Pt>> taken = clip(band_parts(uncut[b], u, way), [&](Pt p) { return off * side(p); });
        // (The other bands' parts on the corner's side of v's member: one
        // on its far side meets this one only along it.)
        const auto facing = [&](Pt p) { return -way * (v.x * (p.y - J.y) - v.y * (p.x - J.x)); };
        if (taken.empty()) return false;
        std::array<double, 4> reach{1e300, 1e300, -1e300, -1e300};
        for (const std::vector<Pt>& part : taken) {
            const auto e = extent_of(part);
            reach = {std::min(reach[0], e[0] - near), std::min(reach[1], e[1] - near), std::max(reach[2], e[2] + near),
                     std::max(reach[3], e[3] + near)};
        }
        if (extents.empty())
            for (const JointBand& o : uncut) extents.push_back(extent_of(o.poly));
        for (std::size_t k = 0; k < uncut.size(); ++k) {
            const JointBand& o = uncut[k];
            if ((o.a.x == J.x && o.a.y == J.y) || (o.b.x == J.x && o.b.y == J.y)) continue;
            const auto& e = extents[k];
            if (e[0] > reach[2] || e[2] < reach[0] || e[1] > reach[3] || e[3] < reach[1]) continue;
            const Pt w = unit(o.a, o.b);
            std::vector<std::vector<Pt>> all = band_parts(o, w, 1), other = band_parts(o, w, -1);
            all.insert(all.end(), other.begin(), other.end());
            if (parts_meet(taken, clip(all, facing), near)) return true;
        }
        return false;
    };
    // (Whether the part of band b, on its side `way` of its member running
    // from J the way u, beyond the bisector of its corner with the member
    // running the way v, and on its own side of the line from J the way d,
    // overlaps by more than a square pixel the band of a member meeting
    // neither at J nor at b's far joint, on the corner's side of v's.)
    const auto overlaps_past = [&](Pt J, std::size_t b, Pt u, Pt v, int way, Pt d) {
        const Pt sum{u.x + v.x, u.y + v.y};
        const auto across = [&](Pt line, Pt p) { return line.x * (p.y - J.y) - line.y * (p.x - J.x); };
        const double off = across(sum, {J.x + v.x, J.y + v.y}) > 0.0 ? 1.0 : -1.0;
        const double own = across(d, {J.x + u.x, J.y + u.y}) >= 0.0 ? 1.0 : -1.0;
        std::vector<std::vector<Pt>> taken;
        for (const std::vector<Pt>& part : band_parts(uncut[b], u, way)) {
            std::vector<Pt> c = clip_to(clip_to(part, [&](Pt p) { return off * across(sum, p); }),
                                        [&](Pt p) { return own * across(d, p); });
            if (c.size() >= 3) taken.push_back(std::move(c));
        }
        if (taken.empty()) return false;
        const JointBand& self = uncut[b];
        const Pt far = self.a.x == J.x && self.a.y == J.y ? self.b : self.a;
        const auto at = [](const JointBand& o, Pt p) { return (o.a.x == p.x && o.a.y == p.y) || (o.b.x == p.x && o.b.y == p.y); };
        for (const JointBand& o : uncut) {
            if (at(o, J) || at(o, far)) continue;
            const Pt w = unit(o.a, o.b);
            std::vector<std::vector<Pt>> all = band_parts(o, w, 1), other = band_parts(o, w, -1);
            all.insert(all.end(), other.begin(), other.end());
            for (const std::vector<Pt>& part : all) {
                const std::vector<Pt> f = clip_to(part, [&](Pt p) { return -way * across(v, p); });
                if (f.size() < 3) continue;
                for (const std::vector<Pt>& t : taken)
                    if (shared_area(t, f) > 1.0) return true;
            }
        }
        return false;
    };
    // (The line two arms' bands part along at their joint: where each one's
    // ordinate there points to the other's side of its member, in a corner
    // of 135 degrees or less, neither turning near the joint and one at
    // least of one value there, the line through the point where the
    // bands' far edges cross, each its outline from its ordinate's tip
    // there: p + t·(u + g·p/|p|) = r + w·(v + h·r/|r|) for ordinates p and
    // r there deepening g and h pixels per pixel along u and v; but no
    // farther round than either ordinate, square to its member.  The
    // bisector elsewhere, where the crossing lies in no corner, and where
    // a band is less than half as deep at the crossing as at the joint.
    // Turned back toward the bisector where what a band keeps beyond it
    // would overlap another band, as overlaps_past tells.)
    const auto parting_line = [&](Pt J, const Arm& p, const Arm& q, int way) {
        const auto cross = [](Pt a, Pt b) { return a.x * b.y - a.y * b.x; };
        const Pt u = p.u, v = q.u, sum{u.x + v.x, u.y + v.y};
        if (p.turns || q.turns || !(cross(u, p.ord) * cross(u, v) > 0.0) || !(cross(v, q.ord) * cross(v, u) > 0.0) ||
            u.x * v.x + u.y * v.y < -std::sqrt(0.5) - 1e-12)
            return sum;
        if (std::fabs(p.slope) > 1e-6 && std::fabs(q.slope) > 1e-6) return sum;
        const double dp = std::hypot(p.ord.x, p.ord.y), dq = std::hypot(q.ord.x, q.ord.y);
        const Pt np{p.ord.x / dp, p.ord.y / dp}, nq{q.ord.x / dq, q.ord.y / dq};
        const Pt ep{u.x + p.slope * np.x, u.y + p.slope * np.y}, eq{v.x + q.slope * nq.x, v.y + q.slope * nq.y};
        const double det = cross(ep, eq);
        if (std::fabs(det) < 1e-9) return sum;
        const Pt gap{q.ord.x - p.ord.x, q.ord.y - p.ord.y};
        const double t = cross(gap, eq) / det, w = cross(gap, ep) / det;
        const Pt line{p.ord.x + t * ep.x, p.ord.y + t * ep.y};
        if (!(line.x * np.x + line.y * np.y > 0.0) || !(line.x * nq.x + line.y * nq.y > 0.0)) return sum;
        if (dp + p.slope * t < 0.5 * dp || dq + q.slope * w < 0.5 * dq) return sum;
        Pt c = line.x * u.x + line.y * u.y < 0.0 ? p.ord : line.x * v.x + line.y * v.y < 0.0 ? q.ord : line;
        // (Where what either keeps beyond the bisector would overlap a band
        // of a member meeting neither at the joint, the line turns back
        // toward the bisector as far as it must, found by halving.)
        const auto norm = [](Pt d) {
            const double l = std::hypot(d.x, d.y);
            return Pt{d.x / l, d.y / l};
        };
        c = norm(c);
        const Pt bis = norm(sum);
        const auto overlaps = [&](Pt d) {
            return overlaps_past(J, p.band, u, v, way, d) || overlaps_past(J, q.band, v, u, -way, d);
        };
        if (!overlaps(c)) return c;
        const auto toward = [&](double f) { return norm({(1.0 - f) * c.x + f * bis.x, (1.0 - f) * c.y + f * bis.y}); };
        double lo = 0.0, hi = 1.0;
        for (int it = 0; it < 12; ++it) {
            const double mid = 0.5 * (lo + hi);
            (overlaps(toward(mid)) ? lo : hi) = mid;
        }
        return hi >= 1.0 ? bis : toward(hi);
    };
    for (auto& [at, list] : arms) {
        if (list.size() < 2) continue;
        const Pt J{at.first, at.second};
        std::sort(list.begin(), list.end(),
                  [](const Arm& p, const Arm& q) { return std::atan2(p.u.y, p.u.x) < std::atan2(q.u.y, q.u.x); });
        const std::size_t n = list.size();
        for (std::size_t k = 0; k < n; ++k) {
            const Pt u = list[k].u;
            for (const auto& [nb, way] : {std::pair{(k + n - 1) % n, -1}, std::pair{(k + 1) % n, 1}}) {
                const Pt v = list[nb].u;
                if (nb == k || crowded(bands[list[k].band], bands[list[nb].band], u, v)) continue;
                if (!corner_shared(u, list[k].ord, v, list[nb].ord) &&
                    !((list[k].turns || list[nb].turns) &&
                      (bands_meet(uncut[list[k].band], uncut[list[nb].band], u, v, way, near) ||
                       (list[k].turns && reaches_past(J, list[k].band, u, v, way)) ||
                       (list[nb].turns && reaches_past(J, list[nb].band, v, u, -way)))))
                    continue;
                if (std::hypot(u.x + v.x, u.y + v.y) < 1e-6) continue;  // straight on
                const Pt sum = parting_line(J, list[k], list[nb], way);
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
