// Distributed loads: their outlines as drawn (the arrows and the line over
// them, lifted over the loads under them), the places of their labels
// beside their outlines or over a run of members, and their drawing.
#include "ui_tk/figure_loads_parts.hpp"

#include "draw/load_spacing.hpp"
#include "solution/scene_keys.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <optional>

namespace ui_tk::figure_render::pass {

namespace k = solution::scene_keys;
using namespace detail;

namespace {

// The height of a distributed load's arrows drawn at its own peak, as a
// share of their full height: its peak over the figure's largest (`peak`),
// but never below LEAST_SHARE, so that a small load is still seen.  Every
// load of a figure is drawn to one scale where that least share does not
// lift it: a load entered in pieces (a triangle split at a beam's hinges)
// rises as one.
constexpr double LEAST_SHARE = 0.2;

double own_peak(const SceneLoad& ld) {
    return std::max(std::fabs(ld.w1.value_or(0.0)), std::fabs(ld.w2.value_or(0.0)));
}

double drawn_share(const SceneLoad& ld, double peak) {
    const double own = own_peak(ld);
    if (!(own > 0.0) || !(peak > 0.0)) return 1.0;
    return std::max(std::min(own / peak, 1.0), LEAST_SHARE);
}

// A load's run along its member as drawn, in pixels.
double span_of(const Pass& ps, const SceneLoad& ld) {
    const std::string& mkey = need(ld.member, "member");
    const Pt as = ps.view.p(at(ps.view, ps.scene, mkey, need(ld.a, "a")).point);
    const Pt bs = ps.view.p(at(ps.view, ps.scene, mkey, need(ld.b, "b")).point);
    return std::hypot(bs.x - as.x, bs.y - as.y);
}

// The one spacing of a figure's arrows: about 38 px, a little more or
// less so that the longest load (`longest` px) holds a whole number of
// spaces, the others then as near as their lengths allow.
double pitch_of(const Pass& ps, double longest) {
    return draw::load_spacing::pitch_for(longest, 38.0 * ps.s, 2.0 * (ps.W + ps.H));
}

// A distributed load's strip as drawn: its run along its member (lifted
// over the loads under it) from a to b, the way its arrows point (`dir`, on
// the page), their full height and its share of it at its peak.
struct Strip {
    Pt as, bs, dir;
    double tall = 0.0, share = 1.0, wmax = 1.0;
    bool parabolic = false;
};

Strip strip_of(const Pass& ps, const SceneLoad& ld, double peak) {
    const double s = ps.s;
    Strip out;
    out.dir = {need(ld.dx, "dx"), -need(ld.dy, "dy")};
    const std::string& mkey = need(ld.member, "member");
    out.as = ps.view.p(at(ps.view, ps.scene, mkey, need(ld.a, "a")).point);
    out.bs = ps.view.p(at(ps.view, ps.scene, mkey, need(ld.b, "b")).point);
    const double lift = ps.view.loads_on_members ? 0.0 : ld.stack * (36.0 * s + 26.0 * s) * ps.view.stack_k;
    // On its member, the arrows take part of the room above it, however
    // little; the label is then given once for all loads of its value.
    out.tall = 36.0 * s;
    if (ps.view.loads_on_members) {
        const auto rm = ps.view.room.find(mkey);
        if (rm != ps.view.room.end()) out.tall = std::min(out.tall, std::max(0.4 * rm->second, 6.0 * s));
    }
    out.as = out.as - lift * out.dir;
    out.bs = out.bs - lift * out.dir;
    out.parabolic = ld.type == "parabolic";
    out.wmax = std::max({std::fabs(ld.w1.value_or(0.0)), std::fabs(ld.w2.value_or(0.0)), 1e-09});
    out.share = drawn_share(ld, peak);
    return out;
}

// The height of a strip's arrow a share `t` of the way from a to b.
double height_at(const SceneLoad& ld, const Strip& st, double t) {
    const double w = st.share * (st.parabolic ? 4.0 * t * (1.0 - t)
                                              : (need(ld.w1, "w1") * (1.0 - t) + need(ld.w2, "w2") * t) / st.wmax);
    return st.tall * std::fabs(w);
}

// A strip's stations at the shares `ts` of the way from a to b (rising),
// an arrow drawn at those `arrows` marks.
Spread spread_at(const SceneLoad& ld, const Strip& st, const std::vector<double>& ts, const std::vector<bool>& arrows) {
    Spread out;
    for (std::size_t k = 0; k < ts.size(); ++k) {
        const double t = ts[k], h = height_at(ld, st, t);
        const Pt base = st.as + t * (st.bs - st.as);
        out.at.push_back(t);
        out.bases.push_back(base);
        out.tops.push_back(base - h * st.dir);
        out.lengths.push_back(h);
        out.arrows.push_back(arrows[k]);
    }
    return out;
}

// How many spaces of the figure's spacing (`pitch`) a stretch `length` px
// long is drawn with: as many as it holds to the nearest, one at least;
// no more than the canvas's perimeter holds (at the view's smallest scale
// a load spans millions of pixels).
int spaces_in(const Pass& ps, double length, double pitch) {
    return draw::load_spacing::spaces_in(length, pitch, 38.0 * ps.s, 2.0 * (ps.W + ps.H));
}

// A load's stations spaced on its own: as many spaces as its length holds
// (one too short for one and a half spaces has an arrow at each end only);
// a parabolic load keeps five stations, for its curve.
Spread spread_of(const Pass& ps, const SceneLoad& ld, const Strip& st, double pitch) {
    const int n = std::max(st.parabolic ? 4 : 1, spaces_in(ps, std::hypot(st.bs.x - st.as.x, st.bs.y - st.as.y), pitch));
    std::vector<double> ts;
    for (int k = 0; k <= n; ++k) ts.push_back(static_cast<double>(k) / n);
    return spread_at(ld, st, ts, std::vector<bool>(ts.size(), true));
}

Spread spread_of(const Pass& ps, const SceneLoad& ld, double peak, double pitch) {
    return spread_of(ps, ld, strip_of(ps, ld, peak), pitch);
}

// The loads that continue one another along a straight line, each run in
// order along it: each a strip's place and the end (0: a, 1: b) it starts
// from.  Two strips continue one another where they act the same way,
// neither is parabolic, one ends where the other begins (their bases and
// their arrows' tops meeting, within half a pixel) and they run on from
// there the opposite ways along one line.  A strip continued by none is a
// run of its own.  (The strips' ends are found through a grid of 1 px
// cells, never against every other strip.)
std::vector<std::vector<std::pair<std::size_t, int>>> runs_of(const std::vector<const SceneLoad*>& loads,
                                                             const std::vector<Strip>& strips) {
    std::vector<draw::load_spacing::Piece> pieces;
    pieces.reserve(strips.size());
    for (std::size_t i = 0; i < strips.size(); ++i)
        pieces.push_back({{strips[i].as.x, strips[i].as.y},
                          {strips[i].bs.x, strips[i].bs.y},
                          {strips[i].dir.x, strips[i].dir.y},
                          height_at(*loads[i], strips[i], 0.0),
                          height_at(*loads[i], strips[i], 1.0),
                          !strips[i].parabolic});
    return draw::load_spacing::runs_of(pieces);
}

// The stations of a run of strips (runs_of) spaced as one load, evenly,
// near the figure's spacing `pitch`: of the numbers of spaces whose
// spacing lies within 0.75 to 1.35 of it, the one nearest it that puts every
// joint where two of its strips meet on a station (pieces of 2, 2, 4, 2
// and 2 m in six spaces); where none does, as many as the run holds to the
// nearest.  A joint within a quarter of the spacing of a station takes it
// (its arrow drawn once, by the strip before it), where that leaves it 0.6
// of the spacing or more from the stations beside it; every other joint
// has no arrow of its own (the strips' lines, their shapes, meet there).
// Each strip's stations, the ends of its line among them, as shares of the
// way from its a to its b.
std::vector<Spread> spread_run(const Pass& ps, const std::vector<const SceneLoad*>& loads,
                               const std::vector<Strip>& strips, const std::vector<std::pair<std::size_t, int>>& run,
                               double pitch) {
    std::vector<double> lengths;
    std::vector<bool> from_b;
    for (const auto& [i, e] : run) {
        lengths.push_back(std::hypot(strips[i].bs.x - strips[i].as.x, strips[i].bs.y - strips[i].as.y));
        from_b.push_back(e != 0);
    }
    const auto stations = draw::load_spacing::run_stations(lengths, from_b, pitch, 38.0 * ps.s, 2.0 * (ps.W + ps.H));
    std::vector<Spread> out;
    for (std::size_t k = 0; k < run.size(); ++k)
        out.push_back(spread_at(*loads[run[k].first], strips[run[k].first], stations[k].at, stations[k].arrows));
    return out;
}

// The point a share `t` of the way along a load's stations `pts` (its
// `tops` or its `bases`), from a to b, between two stations where `t`
// falls between them: a load with an arrow at each end alone has its
// middle between them, not at its far end.
Pt station_at(const Spread& sp, const std::vector<Pt>& pts, double t) {
    t = std::clamp(t, 0.0, 1.0);
    const auto up = std::upper_bound(sp.at.begin(), sp.at.end(), t);
    const std::size_t k1 = std::min(static_cast<std::size_t>(up - sp.at.begin()), pts.size() - 1);
    const std::size_t k0 = k1 > 0 ? k1 - 1 : 0;
    const double d = sp.at[k1] - sp.at[k0];
    return pts[k0] + (d > 0.0 ? std::clamp((t - sp.at[k0]) / d, 0.0, 1.0) : 0.0) * (pts[k1] - pts[k0]);
}

// Whether a load is drawn as a distributed load's outline: spread along
// its member from a to b, acting along (dx, dy).
bool spread_load(const SceneLoad& o) {
    return o.type != k::TYPE_POINT && o.type != k::TYPE_MOMENT && o.member && o.a && o.b && o.dx && o.dy;
}

}  // namespace

const LoadOutlines& outlines_of(const Pass& ps) {
    if (ps.outlines) return *ps.outlines;
    auto out = std::make_shared<LoadOutlines>();
    const double s = ps.s;
    out->of_load.assign(ps.scene.loads.size(), LoadOutlines::NONE);
    out->peak = ps.scene.load_peak;
    std::vector<std::pair<Pt, Pt>> strokes;
    std::vector<Box> boxes;
    for (const SceneLoad& o : ps.scene.loads)
        if (spread_load(o)) out->peak = std::max(out->peak, own_peak(o));
    // Loads that continue one another along a line (a load entered in
    // pieces, one a member, split at a beam's hinges) are spaced as one,
    // the longest of those runs holding a whole number of spaces.
    std::vector<const SceneLoad*> spread;
    std::vector<Strip> strips;
    for (const SceneLoad& o : ps.scene.loads)
        if (spread_load(o)) {
            spread.push_back(&o);
            strips.push_back(strip_of(ps, o, out->peak));
        }
    const auto runs = runs_of(spread, strips);
    double longest = 0.0;
    for (const auto& run : runs) {
        double length = 0.0;
        for (const auto& [i, e] : run) length += std::hypot(strips[i].bs.x - strips[i].as.x, strips[i].bs.y - strips[i].as.y);
        longest = std::max(longest, length);
    }
    out->pitch = pitch_of(ps, longest);
    std::vector<Spread> spaced(spread.size());
    for (const auto& run : runs) {
        if (run.size() == 1) {
            spaced[run[0].first] = spread_of(ps, *spread[run[0].first], strips[run[0].first], out->pitch);
            continue;
        }
        std::vector<Spread> pieces = spread_run(ps, spread, strips, run, out->pitch);
        for (std::size_t k = 0; k < run.size(); ++k) spaced[run[k].first] = std::move(pieces[k]);
    }
    for (std::size_t at_load = 0, next = 0; at_load < ps.scene.loads.size(); ++at_load) {
        const SceneLoad& o = ps.scene.loads[at_load];
        if (!spread_load(o)) continue;
        const std::size_t me = out->spreads.size();
        out->of_load[at_load] = me;
        Spread sp = std::move(spaced[next++]);
        for (std::size_t q = 0; q + 1 < sp.tops.size(); ++q) {
            strokes.emplace_back(sp.tops[q], sp.tops[q + 1]);
            out->stroke_of.push_back(me);
        }
        for (std::size_t q = 0; q < sp.tops.size(); ++q)
            if (sp.arrow(q, s)) {
                strokes.emplace_back(sp.tops[q], sp.bases[q]);
                out->stroke_of.push_back(me);
            }
        out->lines.emplace_back(ps.view.p(at(ps.view, ps.scene, *o.member, *o.a).point),
                                ps.view.p(at(ps.view, ps.scene, *o.member, *o.b).point));
        out->lifts.push_back(ps.view.loads_on_members ? 0.0 : o.stack * 62.0 * s * ps.view.stack_k);
        std::vector<Pt> area = sp.bases;
        area.insert(area.end(), sp.tops.rbegin(), sp.tops.rend());
        Box b{1e300, 1e300, -1e300, -1e300};
        for (const Pt& q : area) b = {std::min(b.x0, q.x), std::min(b.y0, q.y), std::max(b.x1, q.x), std::max(b.y1, q.y)};
        boxes.push_back(area.empty() ? Box{} : b);
        out->areas.push_back(std::move(area));
        out->spreads.push_back(std::move(sp));
    }
    out->strokes = strokes;
    out->area_boxes = boxes;
    ps.outlines = std::move(out);
    return *ps.outlines;
}

namespace {

// The strokes of the distributed loads within `reach` px of `c` (by their
// centre lines), in the order they were drawn: their positions among
// outlines_of's strokes.  (The grid's cells a whole pixel wider than
// `reach`, so that none within it is missed.)
std::vector<std::uint32_t> strokes_near(const LoadOutlines& lo, Pt c, double reach) {
    std::vector<std::uint32_t> ks;
    const double r = reach + 1.0;
    lo.strokes.near({c.x - r, c.y - r, c.x + r, c.y + r}, ks);
    std::sort(ks.begin(), ks.end());
    std::erase_if(ks, [&](std::uint32_t k) { return !(seg_distance(c, lo.strokes[k].first, lo.strokes[k].second) <= reach); });
    return ks;
}

// The places for a distributed load's label: of its usual ones (over
// its middle), those whose middle stands nearer its own outline than any
// other load's; then further ones, nearest its outline first, for where
// those are taken (a label wider than the room the arrows leave over it,
// a lateral load on a column with its text across the arrows, a short
// load by another one): the label's box a gap off a point of its outline
// (its ends, its middle, its quarter points) beyond the outline, or
// beyond its ends along the member, or round the corners there; only
// where the box keeps off every load's outline and arrows, stands nearer
// its own outline than any other load's (a label nearer another load
// would be read as that one's) and leaves the room round each support to
// its reactions' values.
//
// With `sweep`, the places are sought all round its outline instead, for a
// label that would else be left out: every box centre on a grid of 2 px
// whose box lies within 24 px of its outline and reads as its own as
// above, the nearest its outline first.  None stands inside its own band,
// among its arrows, but with `among_arrows` (a load over a section's cut
// with no other place on the kept side).  With `usual_first`, only the
// first of those places: its usual ones whose middle stands over its own
// run, without the search round its outline.
std::vector<Pt> beside_outline(const Pass& ps, const SceneLoad& ld, const Spread& own, const std::string& text,
                               const std::vector<Pt>& usual, bool sweep = false, bool among_arrows = false,
                               bool usual_first = false) {
    const double s = ps.s;
    const FontSpec font{12.0 * s, "serif", "regular"};
    const Box at0 = ps.d.text_box({0.0, 0.0}, "mm", text, font);
    const double hw = (at0.x1 - at0.x0) / 2.0, hh = (at0.y1 - at0.y0) / 2.0;
    std::vector<std::pair<Pt, Pt>> mine;
    for (std::size_t q = 0; q + 1 < own.tops.size(); ++q) mine.emplace_back(own.tops[q], own.tops[q + 1]);
    for (std::size_t q = 0; q < own.tops.size(); ++q) mine.emplace_back(own.tops[q], own.bases[q]);
    const LoadOutlines& lo = outlines_of(ps);
    const auto at_load = static_cast<std::size_t>(&ld - ps.scene.loads.data());
    const std::size_t self = at_load < lo.of_load.size() ? lo.of_load[at_load] : LoadOutlines::NONE;
    const auto to_box = [](const Box& b, Pt p, Pt q) {
        if (seg_hits_box(p, q, b)) return 0.0;
        double best = 1e300;
        for (const Pt& e : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x0, b.y1}, Pt{b.x1, b.y1}})
            best = std::min(best, seg_distance(e, p, q));
        for (const Pt& e : {p, q})
            best = std::min(best, std::hypot(std::max({b.x0 - e.x, 0.0, e.x - b.x1}), std::max({b.y0 - e.y, 0.0, e.y - b.y1})));
        return best;
    };
    // A bound below to_box(b, p, q), by the box round p–q (a hair under,
    // so that rounding never drops a stroke that is the nearest): a stroke
    // whose bound passes the nearest so far cannot be nearer.
    const auto beyond = [](const Box& b, Pt p, Pt q, double best) {
        const double gx = std::max({b.x0 - std::max(p.x, q.x), std::min(p.x, q.x) - b.x1, 0.0});
        const double gy = std::max({b.y0 - std::max(p.y, q.y), std::min(p.y, q.y) - b.y1, 0.0});
        const double lo = best + 1e-6;
        return gx * gx + gy * gy > lo * lo;
    };
    // How far box `b` lies from the nearest stroke of another load (another
    // distributed load's outline, a point load's shaft), where that is
    // within `bound`; else some distance beyond it.
    const auto near_other_to = [&](const Box& b, double bound) {
        double best = 1e300;
        const Box around = grow(b, bound + 1.0, bound + 1.0);
        lo.strokes.visit(around, [&](std::uint32_t k) {
            const auto& [p, q] = lo.strokes[k];
            if (lo.stroke_of[k] != self && !beyond(b, p, q, best)) best = std::min(best, to_box(b, p, q));
            return false;
        });
        ps.forces.visit(around, [&](std::uint32_t k) {
            const auto& [p, q] = ps.forces[k];
            if (!beyond(b, p, q, best)) best = std::min(best, to_box(b, p, q));
            return false;
        });
        return best;
    };
    const std::size_t n = own.tops.size();
    if (n < 2) return sweep ? std::vector<Pt>{} : usual;
    // How far box `b` lies from its own outline; once under `enough`, some
    // distance under it, and where it lies beyond `most`, some distance
    // beyond.  (The stroke whose box lies nearest first, so that the
    // others' bounds mostly pass it.)
    const auto near_own_to = [&](const Box& b, double enough = 0.0, double most = 1e300) {
        std::size_t at = 0;
        double lo2 = 1e300;
        for (std::size_t k = 0; k < mine.size(); ++k) {
            const auto& [a, e] = mine[k];
            const double gx = std::max({b.x0 - std::max(a.x, e.x), std::min(a.x, e.x) - b.x1, 0.0});
            const double gy = std::max({b.y0 - std::max(a.y, e.y), std::min(a.y, e.y) - b.y1, 0.0});
            if (gx * gx + gy * gy < lo2) lo2 = gx * gx + gy * gy, at = k;
        }
        if (mine.empty() || lo2 > (most + 1e-6) * (most + 1e-6)) return 1e300;
        double best = to_box(b, mine[at].first, mine[at].second);
        for (std::size_t k = 0; k < mine.size() && !(best < enough); ++k)
            if (k != at && !beyond(b, mine[k].first, mine[k].second, best))
                best = std::min(best, to_box(b, mine[k].first, mine[k].second));
        return best;
    };
    // (Its middle, too, nearer its own outline than any other's: a box
    // over the place two loads meet stands as near both.)
    const auto middle_nearer_own = [&](Pt c) {
        const Box b{c.x, c.y, c.x, c.y};
        const double near_own = near_own_to(b);
        return near_own + 2.0 * s < near_other_to(b, near_own + 2.0 * s);
    };
    const Pt first = own.tops.front(), last = own.tops.back();
    const double run = std::hypot(last.x - first.x, last.y - first.y);
    if (run <= 0.0) return sweep ? std::vector<Pt>{} : usual;
    const Pt along{(last.x - first.x) / run, (last.y - first.y) / run};
    // Away from the member: from the arrows' heads to their tails.
    Pt away = station_at(own, own.tops, 0.5) - station_at(own, own.bases, 0.5);
    if (const double a = std::hypot(away.x, away.y); a > 0.0) away = {away.x / a, away.y / a};
    else away = {-along.y, along.x};
    std::vector<std::pair<Pt, Pt>> anchors;  // a point of the outline and the way out from it
    for (const double t : {0.5, 0.25, 0.75, 0.0, 1.0}) anchors.emplace_back(station_at(own, own.tops, t), away);
    for (const Pt& u : {-1.0 * along, along}) {
        const Pt end = u.x * along.x + u.y * along.y < 0.0 ? first : last;
        const Pt base = u.x * along.x + u.y * along.y < 0.0 ? own.bases.front() : own.bases.back();
        anchors.emplace_back(end, u);
        anchors.emplace_back(Pt{(end.x + base.x) / 2.0, (end.y + base.y) / 2.0}, u);
        const Pt corner{u.x + away.x, u.y + away.y};
        const double c = std::hypot(corner.x, corner.y);
        anchors.emplace_back(end, Pt{corner.x / c, corner.y / c});
    }
    struct Place {
        double own;
        Pt c;
    };
    std::vector<Place> found;
    // (Never inside its own band, between the line over its arrows and
    // the member: a label among its arrows reads as none of theirs.)
    std::vector<Pt> band = own.bases;
    band.insert(band.end(), own.tops.rbegin(), own.tops.rend());
    // (A box clear of the band's extents, by a pixel, has no point in it.)
    Box band_box{1e300, 1e300, -1e300, -1e300};
    for (const Pt& q : band)
        band_box = {std::min(band_box.x0, q.x - 1.0), std::min(band_box.y0, q.y - 1.0), std::max(band_box.x1, q.x + 1.0),
                    std::max(band_box.y1, q.y + 1.0)};
    const auto in_band = [&](const Box& b) {
        if (band.size() < 3 || among_arrows) return false;
        if (b.x1 < band_box.x0 || b.x0 > band_box.x1 || b.y1 < band_box.y0 || b.y0 > band_box.y1) return false;
        for (const Pt& q : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x0, b.y1}, Pt{b.x1, b.y1}, Pt{(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0}})
            if (point_in_polygon(q, band)) return true;
        return false;
    };
    // A box centred at `c` where it reads as the load's own (up to `most`
    // px off its outline), kept with its distance from the outline.
    const auto keep_if_own = [&](Pt c, double most) {
        const Box b{c.x - hw, c.y - hh, c.x + hw, c.y + hh};
        if (in_band(b)) return;
        const double near_own = near_own_to(b, 3.0 * s, most);
        if (near_own < 3.0 * s || near_own > most) return;
        // (Only another load as near as its own outline, or nearer than
        // 3 px, can take the place.)
        const double near_other = near_other_to(b, near_own + 2.0 * s);
        if (near_other < 3.0 * s || near_own + 2.0 * s > near_other) return;
        if (!middle_nearer_own(c)) return;
        // Nor by a support, where its reactions' values go.
        if (std::any_of(ps.scene.supports.begin(), ps.scene.supports.end(), [&](const SceneSupport& sup) {
                if (ps.view.node.count(sup.node) == 0) return false;
                const Pt J = ps.view.p(ps.view.at_node(sup.node));
                return std::hypot(std::max({b.x0 - J.x, 0.0, J.x - b.x1}), std::max({b.y0 - J.y, 0.0, J.y - b.y1})) <
                       36.0 * s;
            }))
            return;
        found.push_back({near_own, c});
    };
    if (usual_first) {
    } else if (sweep) {
        Box span{1e300, 1e300, -1e300, -1e300};
        for (const auto& [a, e] : mine)
            for (const Pt& q : {a, e})
                span = {std::min(span.x0, q.x), std::min(span.y0, q.y), std::max(span.x1, q.x), std::max(span.y1, q.y)};
        const double most = 24.0 * s;
        for (double y = span.y0 - most - hh; y <= span.y1 + most + hh; y += 2.0)
            for (double x = span.x0 - most - hw; x <= span.x1 + most + hw; x += 2.0) keep_if_own({x, y}, most);
    } else {
        for (const double gap : {6.0 * s, 14.0 * s, 26.0 * s})
            for (const auto& [p, u] : anchors) {
                // The box's centre a gap off `p` the way `u` goes: its near
                // side (or corner) the gap from it.
                const double reach = hw * std::fabs(u.x) + hh * std::fabs(u.y);
                keep_if_own(p + (gap + reach) * u, 40.0 * s);
            }
    }
    // Nearest first (to half a pixel), else in the order above.
    std::stable_sort(found.begin(), found.end(),
                     [](const Place& a, const Place& b) { return std::floor(2.0 * a.own) < std::floor(2.0 * b.own); });
    // (The label is placed by its middle: its box's centre may stand off
    // that a little.)
    const Pt centre{(at0.x0 + at0.x1) / 2.0, (at0.y0 + at0.y1) / 2.0};
    // Those whose middle stands over its own run first, the usual ones
    // then the further ones, and only then the others: a label past its
    // load's end reads as the next load's, or as none's.
    const auto over_run = [&](Pt c) {
        const double t = (c.x - first.x) * along.x + (c.y - first.y) * along.y;
        return t >= 0.0 && t <= run;
    };
    // None past its end over another load's run, where the label is no
    // longer than its own run: there it reads as that load's.
    const bool fits = 2.0 * (hw * std::fabs(along.x) + hh * std::fabs(along.y)) <= run;
    const auto over_other = [&](Pt c) {
        const double across = 40.0 * s + hh;
        const double r = across + 36.0 * s;
        return lo.area_boxes.visit({c.x - r, c.y - r, c.x + r, c.y + r}, [&](std::uint32_t o) {
            if (o == self) return false;
            const auto& [pa, pb] = lo.lines[o];
            const double len = std::hypot(pb.x - pa.x, pb.y - pa.y);
            if (!(len > 0.0)) return false;
            const Pt u{(pb.x - pa.x) / len, (pb.y - pa.y) / len};
            const double t = (c.x - pa.x) * u.x + (c.y - pa.y) * u.y;
            return t > 1.0 && t < len - 1.0 && std::fabs((c.x - pa.x) * u.y - (c.y - pa.y) * u.x) <= across + lo.lifts[o];
        });
    };
    const auto kept = [&](Pt c, bool over) { return over_run(c) == over && (over || !fits || !over_other(c)); };
    std::vector<Pt> out;
    for (const bool over : {true, false}) {
        for (const Pt& c : usual)
            if (kept(c + centre, over) && middle_nearer_own(c) &&
                !in_band({c.x + at0.x0, c.y + at0.y0, c.x + at0.x1, c.y + at0.y1}))
                out.push_back(c);
        if (usual_first) return out;
        for (const Place& f : found)
            if (kept(f.c, over)) out.push_back(f.c - centre);
    }
    if (!out.empty() || sweep || usual.empty()) return out;
    // (With none, its usual places still, but those past its end over
    // another load's run.)
    for (const Pt& c : usual)
        if (over_run(c + centre) || !fits || !over_other(c + centre)) out.push_back(c);
    return out.empty() ? std::vector<Pt>{usual.front()} : out;
}

}  // namespace

namespace {

// The loads a labelled distributed load is continued by: the unnamed ones
// of its kind, value and way on the members joined to its own, one after
// the other (a cable's uniform load, one a segment), its own first; none
// where it stands alone.  Each as its place among outlines_of's spreads.
std::vector<std::size_t> run_of(const Pass& ps, const SceneLoad& ld) {
    const LoadOutlines& lo = outlines_of(ps);
    const auto at_load = static_cast<std::size_t>(&ld - ps.scene.loads.data());
    if (at_load >= lo.of_load.size() || lo.of_load[at_load] == LoadOutlines::NONE || !ld.member) return {};
    const auto same = [&](const SceneLoad& o) {
        return spread_load(o) && !o.label && o.type == ld.type && o.w1 == ld.w1 && o.w2 == ld.w2 && o.dx == ld.dx &&
               o.dy == ld.dy && o.stack == ld.stack;
    };
    const auto ends = [&](const SceneLoad& o) -> std::optional<std::pair<std::string, std::string>> {
        const auto m = ps.members.find(*o.member);
        if (m == ps.members.end() || m->second == nullptr) return std::nullopt;
        return std::pair{m->second->i, m->second->j};
    };
    const auto own = ends(ld);
    if (!own) return {};
    std::vector<std::size_t> out{lo.of_load[at_load]};
    std::set<std::string> reached{own->first, own->second};
    std::vector<bool> taken(ps.scene.loads.size(), false);
    taken[at_load] = true;
    for (bool grew = true; grew;) {
        grew = false;
        for (std::size_t k = 0; k < ps.scene.loads.size(); ++k) {
            const SceneLoad& o = ps.scene.loads[k];
            if (taken[k] || lo.of_load[k] == LoadOutlines::NONE || !same(o)) continue;
            const auto e = ends(o);
            if (!e || (reached.count(e->first) == 0 && reached.count(e->second) == 0)) continue;
            taken[k] = true;
            reached.insert(e->first);
            reached.insert(e->second);
            out.push_back(lo.of_load[k]);
            grew = true;
        }
    }
    return out.size() >= 2 ? out : std::vector<std::size_t>{};
}

// The places for the label of a load continued along a run of members
// (`run`, see run_of) and acting straight down: over the band of its
// arrows, each a gap above the line over them wherever that line comes
// within half the label's width (24 px at least) of the label's sides.
// Nearer, the band rising to the label's height on a side (the end of a
// cable's load on a sloping chord, rising towards the upper support)
// stands beside it as its arrows do, and the label reads as one of
// theirs.  The places lowest over the band under them first (to 10 px,
// times s), the nearer the run's middle of those first; none off the figure, by a support
// (where its reactions' values go) or nearer another load's arrow than
// the run's own.
std::vector<Pt> over_run(const Pass& ps, const std::vector<std::size_t>& run, const std::string& text) {
    const double s = ps.s;
    const LoadOutlines& lo = outlines_of(ps);
    const FontSpec font{12.0 * s, "serif", "regular"};
    const Box at0 = ps.d.text_box({0.0, 0.0}, "mm", text, font);
    const double hw = (at0.x1 - at0.x0) / 2.0, hh = (at0.y1 - at0.y0) / 2.0;
    const Pt centre{(at0.x0 + at0.x1) / 2.0, (at0.y0 + at0.y1) / 2.0};
    std::vector<std::pair<Pt, Pt>> line, arrows;
    double x0 = 1e300, x1 = -1e300;
    for (const std::size_t r : run) {
        const Spread& sp = lo.spreads[r];
        for (std::size_t q = 0; q + 1 < sp.tops.size(); ++q) line.emplace_back(sp.tops[q], sp.tops[q + 1]);
        for (std::size_t q = 0; q < sp.tops.size(); ++q) {
            arrows.emplace_back(sp.tops[q], sp.bases[q]);
            x0 = std::min(x0, sp.tops[q].x);
            x1 = std::max(x1, sp.tops[q].x);
        }
    }
    if (line.empty() || !(x1 > x0)) return {};
    // The highest the line over the arrows stands over [a, b] (the least y
    // on the page), and where it stands at x.
    const auto highest = [&](double a, double b) {
        double best = 1e300;
        for (const auto& [p, q] : line) {
            const double lo_x = std::max(a, std::min(p.x, q.x)), hi_x = std::min(b, std::max(p.x, q.x));
            if (lo_x > hi_x) continue;
            for (const double x : {lo_x, hi_x})
                best = std::min(best, p.x == q.x ? std::min(p.y, q.y) : p.y + (q.y - p.y) * (x - p.x) / (q.x - p.x));
        }
        return best;
    };
    const double reach = std::max(24.0 * s, hw), gap = 4.0 * s;
    const double mid = (x0 + x1) / 2.0;
    struct Place {
        double lift, off;
        Pt c;
    };
    std::vector<Place> found;
    const auto own_near = [&](const Box& b) {
        double best = 1e300;
        for (const auto& [p, q] : arrows) best = std::min(best, seg_distance({(b.x0 + b.x1) / 2.0, b.y1}, p, q));
        return best;
    };
    for (double x = x0; x <= x1 + 0.5; x += 4.0 * s) {
        const double under = highest(x, x);
        const double top = highest(x - hw - reach, x + hw + reach);
        if (under >= 1e300 || top >= 1e300) continue;
        const Pt c{x, top - gap - hh};
        const Box b{c.x - hw, c.y - hh, c.x + hw, c.y + hh};
        if (b.y0 < 2.0 * s || b.x0 < 2.0 * s || b.x1 > ps.W - 2.0 * s) continue;
        if (std::any_of(ps.scene.supports.begin(), ps.scene.supports.end(), [&](const SceneSupport& sup) {
                if (ps.view.node.count(sup.node) == 0) return false;
                const Pt J = ps.view.p(ps.view.at_node(sup.node));
                return std::hypot(std::max({b.x0 - J.x, 0.0, J.x - b.x1}), std::max({b.y0 - J.y, 0.0, J.y - b.y1})) <
                       36.0 * s;
            }))
            continue;
        // (Nor nearer a point load's arrow than its own band.)
        const double mine = own_near(b);
        bool other = false;
        ps.forces.visit(grow(b, mine + 1.0, mine + 1.0), [&](std::uint32_t k) {
            const auto& [p, q] = ps.forces[k];
            if (seg_distance({(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0}, p, q) < mine) other = true;
            return other;
        });
        if (other) continue;
        found.push_back({under - b.y1, std::fabs(x - mid), c});
    }
    std::stable_sort(found.begin(), found.end(), [&](const Place& a, const Place& b) {
        const double la = std::floor(a.lift / (10.0 * s)), lb = std::floor(b.lift / (10.0 * s));
        return la != lb ? la < lb : a.off < b.off;
    });
    std::vector<Pt> out;
    for (const Place& f : found) out.push_back(f.c - centre);
    return out;
}

}  // namespace

void distributed_near(const Pass& ps, Pt c, double reach, std::vector<std::pair<Pt, Pt>>& near) {
    const double s = ps.s;
    const auto keep_near = [&](Pt p, Pt q) {
        if (seg_distance(c, p, q) <= reach) near.emplace_back(p, q);
    };
    // (Only the loads whose arrows can reach that far from their member's
    // line, lifted over the loads under them, are looked at.)
    const LoadOutlines& lo = outlines_of(ps);
    for (const std::uint32_t k : strokes_near(lo, c, reach)) {
        const std::size_t o = lo.stroke_of[k];
        const auto [a, b] = lo.lines[o];
        if (seg_distance(c, a, b) > reach + lo.lifts[o] + 36.0 * s) continue;
        keep_near(lo.strokes[k].first, lo.strokes[k].second);
    }
}

void distributed_heads_near(const Pass& ps, Pt c, double reach, std::vector<std::pair<Pt, Pt>>& near) {
    const double s = ps.s;
    const LoadOutlines& lo = outlines_of(ps);
    for (std::size_t o = 0; o < lo.spreads.size() && o < lo.area_boxes.size(); ++o) {
        const Box& b = lo.area_boxes[o];
        if (c.x < b.x0 - reach || c.x > b.x1 + reach || c.y < b.y0 - reach || c.y > b.y1 + reach) continue;
        const Spread& sp = lo.spreads[o];
        for (std::size_t q = 0; q < sp.tops.size() && q < sp.bases.size(); ++q) {
            if (!sp.arrow(q, s)) continue;
            // (As the load draws it: see draw_distributed.)
            const double head = ps.view.loads_on_members ? std::min(6.0 * s, 0.6 * sp.lengths[q]) : 6.0 * s;
            const Pt tip = sp.bases[q], top = sp.tops[q];
            if (std::hypot(tip.x - c.x, tip.y - c.y) > reach + head) continue;
            const double ang = std::atan2(tip.y - top.y, tip.x - top.x);
            const Pt l{tip.x + head * std::cos(ang + 0.85 * PI), tip.y + head * std::sin(ang + 0.85 * PI)};
            const Pt r{tip.x + head * std::cos(ang - 0.85 * PI), tip.y + head * std::sin(ang - 0.85 * PI)};
            near.emplace_back(tip, l);
            near.emplace_back(l, r);
            near.emplace_back(r, tip);
        }
    }
}

std::vector<std::vector<Pt>> distributed_areas_near(const Pass& ps, Pt c, double reach) {
    const LoadOutlines& lo = outlines_of(ps);
    std::vector<std::vector<Pt>> out;
    for (std::size_t o = 0; o < lo.areas.size(); ++o) {
        const Box& b = lo.area_boxes[o];
        if (lo.areas[o].size() < 3 || c.x < b.x0 - reach || c.x > b.x1 + reach || c.y < b.y0 - reach || c.y > b.y1 + reach)
            continue;
        out.push_back(lo.areas[o]);
    }
    return out;
}

// Whether a stroke of the distributed loads as drawn (the line over each
// one's arrows, and those arrows) lies nearer `q` than `d` by more than
// half a pixel, however far it stands from the mark the text at `q` names:
// a name nearer such a stroke than its own mark reads as that load's.
// (Only the strokes in the cells about `q` are looked at.)
bool spread_nearer(const Pass& ps, Pt q, double d) {
    const LoadOutlines& lo = outlines_of(ps);
    const double r = d + 1.0;
    return lo.strokes.visit({q.x - r, q.y - r, q.x + r, q.y + r}, [&](std::uint32_t k) {
        const auto& [a, b] = lo.strokes[k];
        return seg_distance(q, a, b) + 0.5 < d;
    });
}

std::vector<std::pair<Pt, Pt>> lead_ins_out(const Pass& ps, Pt p, Pt own) {
    std::vector<std::pair<Pt, Pt>> out;
    if (!ps.ctx.document || ps.ctx.collecting) return out;
    const LoadOutlines& lo = outlines_of(ps);
    const double s = ps.s;
    // The outline that holds a point, if any: inside it, or within the
    // room its line keeps clear.
    const double by_line = 5.0 * s;
    const auto holding = [&](Pt q) {
        std::optional<std::size_t> which;
        lo.area_boxes.visit({q.x - by_line, q.y - by_line, q.x + by_line, q.y + by_line}, [&](std::uint32_t o) {
            if (lo.areas[o].size() >= 3 && point_in_polygon(q, lo.areas[o])) which = o;
            const std::vector<Pt>& tops = lo.spreads[o].tops;
            for (std::size_t k = 0; !which && k + 1 < tops.size(); ++k)
                if (seg_distance(q, tops[k], tops[k + 1]) < by_line) which = o;
            // (On its end arrows too: a point load at a distributed load's
            // end stands on its outline's side, which holds it in as well.)
            const std::vector<Pt>& bases = lo.spreads[o].bases;
            for (const std::size_t k : {std::size_t{0}, tops.size() - 1})
                if (!which && k < tops.size() && k < bases.size() && seg_distance(q, bases[k], tops[k]) < 1.0 * s)
                    which = o;
            return which.has_value();
        });
        return which;
    };
    const std::optional<std::size_t> first = holding(p);
    if (!first) return out;
    const Spread& sp = lo.spreads[*first];
    if (sp.tops.empty()) return out;
    const std::size_t mid = sp.tops.size() / 2;
    Pt back = sp.tops[mid] - sp.bases[mid];
    if (const double l = std::hypot(back.x, back.y); l > 0.0) {
        back = (1.0 / l) * back;
    } else {
        return out;
    }
    const double own_l = std::hypot(own.x, own.y), within = std::sin(20.0 * std::numbers::pi / 180.0);
    const double edge = 4.0 * s;
    // (The nearest the way back first, 25° to 80° off it either way; the
    // first four that find their way out.)
    for (int step = 0; step <= 23 && out.size() < 4; ++step) {
        const double deg = (25.0 + 5.0 * (step / 2)) * (step % 2 == 0 ? 1.0 : -1.0);
        const double a = deg * std::numbers::pi / 180.0;
        const Pt e{back.x * std::cos(a) - back.y * std::sin(a), back.x * std::sin(a) + back.y * std::cos(a)};
        if (own_l > 0.0 && std::fabs((e.x * own.y - e.y * own.x) / own_l) < within) continue;
        // (Out past every outline about it: a load lifted over another
        // closes it in too.)
        std::optional<Pt> exit;
        for (double t = 2.0 * s; t <= 160.0 * s; t += 2.0 * s)
            if (!holding(p + t * e)) {
                exit = p + (t + 8.0 * s) * e;
                break;
            }
        if (!exit || exit->x < edge || exit->y < edge || exit->x > ps.W - edge || exit->y > ps.H - edge) continue;
        const Box span{std::min(p.x, exit->x) - 1.0, std::min(p.y, exit->y) - 1.0, std::max(p.x, exit->x) + 1.0,
                       std::max(p.y, exit->y) + 1.0};
        const auto crosses = [&](Pt u, Pt v) {
            return seg_distance(p, u, v) > 1.0 * s && draw::placement::segments_cross(p, *exit, u, v);
        };
        const bool across_arrow = lo.area_boxes.visit(span, [&](std::uint32_t o) {
            const Spread& other = lo.spreads[o];
            for (std::size_t k = 0; k < other.tops.size(); ++k)
                if (other.arrow(k, s) && crosses(other.bases[k], other.tops[k])) return true;
            return false;
        });
        if (across_arrow) continue;
        if (ps.forces.visit(span, [&](std::uint32_t k) { return crosses(ps.forces[k].first, ps.forces[k].second); }))
            continue;
        if (std::any_of(ps.ends.begin(), ps.ends.end(), [&](const auto& m) { return crosses(m.first, m.second); }))
            continue;
        // (The room the loads' lines keep, which it crosses with them, and
        // the room round its start, aside.)
        const auto line_room = [&](const Box& b) {
            if (b.x0 <= p.x && p.x <= b.x1 && b.y0 <= p.y && p.y <= b.y1) return true;
            return lo.area_boxes.visit(span, [&](std::uint32_t o) {
                const std::vector<Pt>& tops = lo.spreads[o].tops;
                for (std::size_t k = 0; k + 1 < tops.size(); ++k) {
                    const Box r{std::min(tops[k].x, tops[k + 1].x) - 3.0 * s, std::min(tops[k].y, tops[k + 1].y) - 3.0 * s,
                                std::max(tops[k].x, tops[k + 1].x) + 3.0 * s, std::max(tops[k].y, tops[k + 1].y) + 3.0 * s};
                    if (std::fabs(r.x0 - b.x0) < 0.01 && std::fabs(r.y0 - b.y0) < 0.01 && std::fabs(r.x1 - b.x1) < 0.01 &&
                        std::fabs(r.y1 - b.y1) < 0.01)
                        return true;
                }
                return false;
            });
        };
        // (Past its first 4 px, times s, as a leader: the room its own
        // arrow keeps round its end is left there.)
        const Pt past_start = p + 4.0 * s * e;
        if (ps.ctx.placed.visit(span, [&](std::uint32_t k) {
                const Box& b = ps.ctx.placed.items()[k];
                return !line_room(b) && seg_hits_box(past_start, *exit, grow(b, 1.0 * s, 1.0 * s));
            }))
            continue;
        out.emplace_back(p, *exit);
    }
    return out;
}

void draw_distributed(Pass& ps, const SceneLoad& ld, Rgb color, double dx, double dy, bool arrows, bool labels) {
    const double s = ps.s;
    const double lw = width_of(2.0, s);
    auto label = [&]() -> const std::string& { return need(ld.label, "label"); };
    const LoadOutlines& lo = outlines_of(ps);
    const auto at_load = static_cast<std::size_t>(&ld - ps.scene.loads.data());
    const bool listed = at_load < lo.of_load.size() && lo.of_load[at_load] != LoadOutlines::NONE;
    const Spread unlisted = listed ? Spread{} : spread_of(ps, ld, std::max(lo.peak, own_peak(ld)),
                                                       lo.pitch > 0.0 ? lo.pitch : pitch_of(ps, span_of(ps, ld)));
    const Spread& spread = listed ? lo.spreads[lo.of_load[at_load]] : unlisted;
    const std::vector<Pt>& tops = spread.tops;
    const int n = static_cast<int>(tops.size());
    // On a section cut's figure, a load over both parts is the kept part's
    // up to the cut: its arrows past the cut, and its line from the cut on,
    // are drawn faint with the rest of the part the cut discards, wherever
    // they stand (also just past the cut, where the rest of that part is
    // left as drawn).
    FaintBeyond* const faint = arrows && ps.faint != nullptr && !acts_beyond_cut(ps, ld) ? ps.faint : nullptr;
    const auto drawn_faint = [&](bool gone, const std::function<void()>& draw) {
        if (gone) faint->whole(true);
        draw();
        if (gone) faint->whole(false);
    };
    for (int kk = 0; kk < n; ++kk) {
        const auto at_k = static_cast<std::size_t>(kk);
        const Pt base = spread.bases[at_k], top = tops[at_k];
        const double Lk = spread.lengths[at_k];
        if (arrows && spread.arrow(at_k, s))
            drawn_faint(faint != nullptr && faint->past(base), [&] {
                arrow(ps.d, top, base, color, width_of(1.4, s),
                      ps.view.loads_on_members ? std::min(6.0 * s, 0.6 * Lk) : 6.0 * s);
            });
    }
    if (arrows) {
        if (faint == nullptr || tops.empty()) {
            ps.d.polyline(tops, color, lw);
        } else {
            // (In runs on either side of the cut, each ending where the
            // line crosses it.)
            std::vector<Pt> run{tops[0]};
            bool gone = faint->past(tops[0]);
            for (std::size_t kk = 1; kk < tops.size(); ++kk) {
                const bool here = faint->past(tops[kk]);
                if (here != gone) {
                    const Pt p = tops[kk - 1], q = tops[kk];
                    const double a = faint->ahead(p), b = faint->ahead(q);
                    const double t = b != a ? std::clamp(-a / (b - a), 0.0, 1.0) : 0.0;
                    const Pt x = p + t * (q - p);
                    run.push_back(x);
                    drawn_faint(gone, [&] { ps.d.polyline(run, color, lw); });
                    run = {x};
                    gone = here;
                }
                run.push_back(tops[kk]);
            }
            drawn_faint(gone, [&] { ps.d.polyline(run, color, lw); });
        }
        for (std::size_t kk = 0; kk + 1 < tops.size(); ++kk) block(ps.ctx, tops[kk], tops[kk + 1], 3.0 * s);
    }
    // (A load continued over the members of a run, as a cable's uniform
    // load over its segments, is named once, by the member that carries
    // its label.)
    if (labels && !ld.label) return;
    if (labels) {
        const auto eq = label().find(" = ");
        if (ps.ctx.loads_in_legend.count(eq == std::string::npos ? label() : label().substr(eq + 3)) != 0) return;
    }
    // (In a document figure, a label that would be left out goes out on a
    // leader from the line over its arrows: from its middle, else a
    // quarter of the way in from either end, else its ends; never along
    // its arrows or that line.)
    MarkPoints mark;
    if (labels && n > 0) {
        for (const double t : {0.5, 0.25, 0.75, 0.0, 1.0}) mark.starts.push_back(station_at(spread, tops, t));
        mark.not_along = {{dx, dy}, tops.back() - tops.front()};
        // (Where another load's outline closes its line in, out past it
        // first, from its middle.)
        mark.lead_ins = [&ps, at = mark.starts[0], own = Pt{dx, dy}] { return lead_ins_out(ps, at, own); };
        // (On a section cut's figure, from its kept run only.)
        if (ps.faint != nullptr && !acts_beyond_cut(ps, ld))
            std::erase_if(mark.starts, [&](Pt q) { return ps.faint->past(q); });
    }
    if (labels) {
        // A load continued along a run of members straight down (a cable's
        // uniform load) is named over the band of all its arrows.
        if (const std::vector<std::size_t> run = dx == 0.0 && dy > 0.0 ? run_of(ps, ld) : std::vector<std::size_t>{};
            !run.empty()) {
            const std::vector<Pt> places = over_run(ps, run, label());
            if (!places.empty()) {
                std::vector<Pt> then;
                for (std::size_t q = 1; q < places.size(); ++q) then.push_back(places[q] - places[0]);
                load_label(ps.ctx, ps.d, places[0], label(), 12.0 * s, color, "mm", then, false, false,
                           [&](std::string_view shown) { return over_run(ps, run, std::string(shown)); }, false,
                           mark);
                return;
            }
        }
        // On a section cut's figure, a load over both parts acts on the
        // kept one: it is named over its kept run, beside the kept part,
        // never over the faint run past the cut.
        std::vector<std::size_t> kept_tops;
        if (ps.faint != nullptr && !acts_beyond_cut(ps, ld))
            for (std::size_t q = 0; q < tops.size(); ++q)
                if (!ps.faint->past(tops[q])) kept_tops.push_back(q);
        const bool spans_cut = !kept_tops.empty() && kept_tops.size() < tops.size();
        const auto on_kept_side = [&](std::vector<Pt> places) {
            if (spans_cut) std::erase_if(places, [&](Pt q) { return ps.faint->ahead(q) > 0.0; });
            return places;
        };
        // (Its middle between two stations where it falls between them.)
        const Pt mid = spans_cut ? tops[kept_tops[kept_tops.size() / 2]] : station_at(spread, tops, 0.5);
        std::vector<Pt> around{{-14.0 * s * dx, -14.0 * s * dy}, {-28.0 * s * dx, -28.0 * s * dy}};
        for (const Pt& o : ring(12.0 * s, 1)) around.push_back(o);
        const Pt first{mid.x - 12.0 * s * dx, mid.y - 12.0 * s * dy - 4.0 * s};
        std::vector<Pt> usual{first};
        for (const Pt& o : around) usual.push_back(first + o);
        std::vector<Pt> kept_usual = on_kept_side(usual);
        if (kept_usual.empty()) kept_usual = usual;
        // A label with its value stands within its own run, over no other
        // load's: where none of its places keeps it there (it is wider
        // along the run than the run itself, or the places over the run
        // that hold it are others'), the load is named by its name alone,
        // over its own middle, its value given in the legend.
        const auto eq_at = label().find(" = ");
        const std::size_t run_first = spans_cut ? kept_tops.front() : 0;
        const std::size_t run_last = spans_cut ? kept_tops.back() : spread.bases.size() - 1;
        const auto within_run = [&](Pt c, const std::string& text) {
            if (spread.bases.size() < 2 || run_first >= run_last) return true;
            const Pt a = spread.bases[run_first], b = spread.bases[run_last];
            const double run = std::hypot(b.x - a.x, b.y - a.y);
            if (!(run > 0.0)) return true;
            const Pt u{(b.x - a.x) / run, (b.y - a.y) / run};
            const Box box = ps.d.text_box(c, "mm", text, {12.0 * s, "serif", "regular"});
            const double half = (std::fabs(u.x) * (box.x1 - box.x0) + std::fabs(u.y) * (box.y1 - box.y0)) / 2.0;
            const double along = (c.x - a.x) * u.x + (c.y - a.y) * u.y;
            return along - half >= -1.0 * s && along + half <= run + 1.0 * s;
        };
        // (Its places for the text it will show.)
        const auto places_for = [&](const std::string& text) {
            std::vector<Pt> places = beside_outline(ps, ld, spread, text, kept_usual);
            if (const std::vector<Pt> kept = on_kept_side(places); !kept.empty()) places = kept;
            // (Over a section's cut, among its arrows on the kept side rather
            // than beside the faint run past the cut; else over its kept
            // middle, or, where that is taken too, round its kept run or out
            // to the legend: never over the faint run.)
            else if (spans_cut) {
                const std::vector<Pt> among = on_kept_side(beside_outline(ps, ld, spread, text, kept_usual, false, true));
                places = among.empty() ? kept_usual : among;
            }
            return places;
        };
        // (Its name alone where every load of the figure is named by its
        // name.)
        const bool named = eq_at != std::string::npos && eq_at > 0;
        bool alone = ps.ctx.short_all && named;
        std::vector<Pt> places = places_for(alone ? label().substr(0, eq_at) : label());
        if (!alone && named) {
            std::erase_if(places, [&](Pt c) { return !within_run(c, label()); });
            if (places.empty()) {
                alone = true;
                places = places_for(label().substr(0, eq_at));
            }
        }
        if (places.empty()) places = kept_usual;
        std::vector<Pt> then;
        for (std::size_t q = 1; q < places.size(); ++q) then.push_back(places[q] - places[0]);
        // Where none of those is free and the label would be left out,
        // the room all round its outline.  (Where its value finds no room,
        // the load is named alone, as a couple is: over its middle where
        // that is free for its name, before the room all round, whose
        // nearest place may stand under the member past its end arrow.)
        // (Named alone, as where every load of the figure is: its full
        // label goes to the legend.)
        struct NamedAlone {
            RenderContext& ctx;
            bool was;
            ~NamedAlone() { ctx.short_all = was; }
        } const named_alone{ps.ctx, ps.ctx.short_all};
        if (alone) ps.ctx.short_all = true;
        load_label(ps.ctx, ps.d, places[0], label(), 12.0 * s, color, "mm", then, false, false,
                   [&](std::string_view shown) {
                       // (Its usual places over its run come first among
                       // those: where one is free it is the one taken, and
                       // the costly search round the outline is not made.)
                       const std::string text(shown);
                       std::vector<Pt> first = on_kept_side(beside_outline(ps, ld, spread, text, kept_usual, true, false, true));
                       if (!first.empty() && detail::load_label_fit(ps.ctx, ps.d, first, text, 12.0 * s, "mm").free)
                           return first;
                       return on_kept_side(beside_outline(ps, ld, spread, text, kept_usual, true));
                   },
                   true, mark);
    }
}

}  // namespace ui_tk::figure_render::pass
