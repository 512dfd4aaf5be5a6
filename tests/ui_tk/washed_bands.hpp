// A force diagram's bands as the figure washes them: each member's band
// cut, at every joint where its member meets another at an angle, at the
// bisector of each corner it makes with its neighbours round the joint
// (its own side of it), so that no two share a pixel there; but two whose
// bands are each deeper than their own members are long (a crowded
// frame's) are not cut at a sharp corner: they overlap along the members.
#pragma once

#include "ui_tk/figure_render.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace figure_test {

// A member's band on the figure: its ends (pixels), its polygon and its
// largest ordinate (pixels).
struct JointBand {
    ui_tk::figure_render::Pt a, b;
    std::vector<ui_tk::figure_render::Pt> poly;
    double depth = 0.0;
};

// Whether both bands are deeper than their own members are long, and
// their members, running from their joint the ways u and v, meet there at
// a corner sharper than 135 degrees (where two meet nearly straight on, an
// arch's, each is cut however deep).
inline bool crowded(const JointBand& p, const JointBand& q, ui_tk::figure_render::Pt u, ui_tk::figure_render::Pt v) {
    const double lp = std::hypot(p.b.x - p.a.x, p.b.y - p.a.y), lq = std::hypot(q.b.x - q.a.x, q.b.y - q.a.y);
    return p.depth > lp && q.depth > lq && u.x * v.x + u.y * v.y > -std::sqrt(0.5);
}

// `bands` with each polygon cut at its joints.
inline std::vector<JointBand> cut_at_joints(std::vector<JointBand> bands) {
    using ui_tk::figure_render::Pt;
    const auto unit = [](Pt from, Pt to) {
        const double l = std::hypot(to.x - from.x, to.y - from.y);
        return l > 0.0 ? Pt{(to.x - from.x) / l, (to.y - from.y) / l} : Pt{0.0, 0.0};
    };
    std::map<std::pair<double, double>, std::vector<std::pair<std::size_t, Pt>>> arms;  // joint -> (band, way out)
    for (std::size_t k = 0; k < bands.size(); ++k) {
        if (std::hypot(bands[k].b.x - bands[k].a.x, bands[k].b.y - bands[k].a.y) <= 0.0) continue;
        arms[{bands[k].a.x, bands[k].a.y}].push_back({k, unit(bands[k].a, bands[k].b)});
        arms[{bands[k].b.x, bands[k].b.y}].push_back({k, unit(bands[k].b, bands[k].a)});
    }
    for (auto& [at, list] : arms) {
        if (list.size() < 2) continue;
        const Pt J{at.first, at.second};
        std::sort(list.begin(), list.end(), [](const auto& p, const auto& q) {
            return std::atan2(p.second.y, p.second.x) < std::atan2(q.second.y, q.second.x);
        });
        const std::size_t n = list.size();
        for (std::size_t k = 0; k < n; ++k) {
            const Pt u = list[k].second;
            for (const std::size_t nb : {(k + n - 1) % n, (k + 1) % n}) {
                const Pt v = list[nb].second;
                if (nb == k || crowded(bands[list[k].first], bands[list[nb].first], u, v)) continue;
                const Pt sum{u.x + v.x, u.y + v.y};
                if (std::hypot(sum.x, sum.y) < 1e-6) continue;  // straight on
                const auto side = [&](Pt p) { return sum.x * (p.y - J.y) - sum.y * (p.x - J.x); };
                const double keep = side({J.x + u.x, J.y + u.y}) >= 0.0 ? 1.0 : -1.0;
                std::vector<Pt>& poly = bands[list[k].first].poly;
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
