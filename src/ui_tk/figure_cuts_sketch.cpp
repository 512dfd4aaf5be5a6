// A beam's section-cut figure drawn as a sketch: a short region widened
// until its cut, its forces and their letters have room, the rest of the
// beam kept to its drawn lengths.
#include "ui_tk/figure_pass.hpp"

#include "solution/scene_keys.hpp"

#include <array>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <tuple>

namespace ui_tk::figure_render {

double drawn_x(const Scene& scene, double x) {
    const auto& kn = scene.sketch;
    if (kn.size() < 2) return x;
    if (x <= kn.front().first) return kn.front().second + (x - kn.front().first);
    if (x >= kn.back().first) return kn.back().second + (x - kn.back().first);
    std::size_t k = 0;
    while (k + 2 < kn.size() && kn[k + 1].first <= x) ++k;
    return kn[k].second + (x - kn[k].first) * (kn[k + 1].second - kn[k].second) / (kn[k + 1].first - kn[k].first);
}

namespace {

// The room a reaction's value takes in a span beside its width: the gap
// from its arrow, and the gap to the next support's arrow and head, with
// the value's middle nearer its own arrow (px at scale 1).
constexpr double SPAN_VALUE_MARGIN = 24.0;

// A beam's spans between supports as drawn keep the order of their lengths
// (a longer span is never drawn shorter, equal spans are drawn equal), the
// sketch's widths `w` of its stretches (between `knot`s) changed as little
// as that takes: spans drawn out of order are drawn as wide as the mean of
// their run (sorted by length), their widths still adding up to what they
// had, no stretch narrower than its `floor` (the first of `floors` that
// leaves room for that, each no wider than its stretch).  A span's floor
// holds for every longer span too, so that the span the cut stands in,
// widened for the cut's forces, has the longer ones drawn at least as wide
// as it.  An overhang (a span with a free end) is kept out of the order:
// its letter, its loads and the value of the support it leaves need their
// room, not its length's share; it gives room with the others, down to its
// floor.  Where no floors leave room, the `held` ones do: the cut's span's
// for itself alone, the others' for the longer spans too, or where that
// too takes more, each span's for itself alone; the spans keep their order
// where those floors let them, the ones held at their floors (the cut's
// span among them) drawn as wide as those need, wider than a longer span
// if need be.  `supports` are the supports' x, sorted; `lo` and `hi` the
// beam's ends; `D` its length.  True where no floors left room for the
// whole order.
bool keep_span_order(std::vector<double>& w, const std::vector<double>& knot, const std::vector<double>& supports,
                     double lo, double hi, double cut_x, const std::vector<std::vector<double>>& floors,
                     const std::vector<double>& held, double D) {
    const std::size_t n = w.size();
    // The spans' ends (the supports and the beam's ends, once each; a
    // joint between them lies inside a span), each stretch's span (the one
    // its middle is in), each span's true length and whether it has a
    // free end.
    std::vector<double> ends{lo};
    for (const double x : supports)
        if (x - ends.back() > 1e-9 * D && hi - x > 1e-9 * D) ends.push_back(x);
    ends.push_back(hi);
    const auto supported = [&](double x) {
        return std::any_of(supports.begin(), supports.end(), [&](double y) { return std::fabs(x - y) <= 1e-9 * D; });
    };
    const std::size_t m = ends.size() - 1;
    std::vector<double> length(m);
    std::vector<bool> free(m);
    for (std::size_t j = 0; j < m; ++j) {
        length[j] = ends[j + 1] - ends[j];
        free[j] = !supported(ends[j]) || !supported(ends[j + 1]);
    }
    const auto span_at = [&](double x) {
        const auto past = static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), x) - ends.begin());
        return std::clamp<std::size_t>(past, 1, m) - 1;
    };
    std::vector<std::size_t> span_of(n);
    for (std::size_t k = 0; k < n; ++k) span_of[k] = span_at(0.5 * (knot[k] + knot[k + 1]));
    std::vector<double> width(m, 0.0);
    for (std::size_t k = 0; k < n; ++k) width[span_of[k]] += w[k];
    const std::size_t cut_span = span_at(cut_x);
    // The spans between supports by length, equal ones together.
    std::vector<std::size_t> order;
    for (std::size_t j = 0; j < m; ++j)
        if (!free[j]) order.push_back(j);
    if (order.size() < 2) return false;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return length[a] < length[b]; });
    std::vector<std::vector<std::size_t>> groups;
    for (const std::size_t j : order)
        if (!groups.empty() && length[j] - length[groups.back().front()] <= 1e-9 * D)
            groups.back().push_back(j);
        else
            groups.push_back({j});
    const std::size_t g = groups.size();
    bool in_order = true;
    for (std::size_t a = 0; a < g; ++a) {
        for (const std::size_t j : groups[a])
            in_order = in_order && std::fabs(width[j] - width[groups[a].front()]) <= 1e-9 * D;
        in_order = in_order && (a == 0 || width[groups[a].front()] >= width[groups[a - 1].front()] - 1e-9 * D);
    }
    if (in_order) return false;
    // The widths the spans take: their means by group, made monotone by
    // pooling neighbours out of order (each group weighs its count); an
    // overhang its own width.
    std::vector<double> target = width;
    {
        std::vector<std::pair<double, double>> blocks;  // (mean, weight)
        std::vector<std::size_t> count;
        for (std::size_t a = 0; a < g; ++a) {
            const auto weight = static_cast<double>(groups[a].size());
            double mean = 0.0;
            for (const std::size_t j : groups[a]) mean += width[j];
            blocks.emplace_back(mean / weight, weight);
            count.push_back(1);
            while (blocks.size() > 1 && blocks[blocks.size() - 2].first > blocks.back().first) {
                auto& [m1, w1] = blocks[blocks.size() - 2];
                const auto [m2, w2] = blocks.back();
                m1 = (m1 * w1 + m2 * w2) / (w1 + w2);
                w1 += w2;
                count[count.size() - 2] += count.back();
                blocks.pop_back();
                count.pop_back();
            }
        }
        std::size_t a = 0;
        for (std::size_t b = 0; b < blocks.size(); ++b)
            for (std::size_t c = 0; c < count[b]; ++c, ++a)
                for (const std::size_t j : groups[a]) target[j] = blocks[b].first;
    }
    const double room = std::accumulate(width.begin(), width.end(), 0.0);
    // The spans' widths with the stretches' floors: the targets less a
    // common amount, none below its floor (but for `alone`, the widest
    // floor of the spans between supports no longer than it), so that they
    // add up to their room; none where the floors take more.  `alone`: none
    // (m), the cut's span (its floor holds for itself alone), or all (the
    // floors hold for their own spans alone).
    constexpr std::size_t ALL = static_cast<std::size_t>(-1);
    const auto spread = [&](const std::vector<double>& floor, std::size_t alone) -> std::optional<std::vector<double>> {
        std::vector<double> least(m, 0.0);
        for (std::size_t k = 0; k < n; ++k) least[span_of[k]] += floor[k];
        if (alone != ALL) {
            double below = 0.0;
            for (std::size_t a = 0; a < g; ++a) {
                for (const std::size_t j : groups[a])
                    if (j != alone) below = std::max(below, least[j]);
                for (const std::size_t j : groups[a]) least[j] = std::max(least[j], below);
            }
        }
        if (std::accumulate(least.begin(), least.end(), 0.0) > room * (1.0 + 1e-12)) return std::nullopt;
        const auto at = [&](double less, std::size_t j) { return std::max(target[j] - less, least[j]); };
        const auto sum = [&](double less) {
            double t = 0.0;
            for (std::size_t j = 0; j < m; ++j) t += at(less, j);
            return t;
        };
        double lo_less = 0.0, hi_less = *std::max_element(target.begin(), target.end());
        for (int it = 0; it < 200 && hi_less - lo_less > 1e-15 * D; ++it) {
            const double mid = 0.5 * (lo_less + hi_less);
            (sum(mid) > room ? lo_less : hi_less) = mid;
        }
        std::vector<double> out(m);
        for (std::size_t j = 0; j < m; ++j) out[j] = at(hi_less, j);
        // Each span's stretches: the part over their floors narrowed, or
        // the stretches widened, in proportion; those beside the cut's
        // span last (the marks round the cut are placed against what they
        // carry).
        std::vector<double> over(m, 0.0), far(m, 0.0), own(m, 0.0);
        const auto beside_cut = [&](std::size_t k) {
            return std::fabs(knot[k + 1] - ends[cut_span]) <= 1e-9 * D ||
                   std::fabs(knot[k] - ends[cut_span + 1]) <= 1e-9 * D;
        };
        for (std::size_t k = 0; k < n; ++k) {
            over[span_of[k]] += w[k] - floor[k];
            own[span_of[k]] += floor[k];
            if (!beside_cut(k)) far[span_of[k]] += w[k];
        }
        std::vector<double> next(n);
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t j = span_of[k];
            if (out[j] >= width[j] && far[j] > 0.0)
                next[k] = beside_cut(k) ? w[k] : w[k] * (1.0 + (out[j] - width[j]) / far[j]);
            else if (out[j] >= width[j])
                next[k] = w[k] * out[j] / width[j];
            else
                next[k] = floor[k] + (over[j] > 0.0 ? (w[k] - floor[k]) * (out[j] - own[j]) / over[j] : 0.0);
        }
        return next;
    };
    for (const std::vector<double>& floor : floors)
        if (const std::optional<std::vector<double>> next = spread(floor, m)) {
            w = *next;
            return false;
        }
    // (The floors that hold, no wider than their stretches, always leave
    // room for each span alone.)
    if (const std::optional<std::vector<double>> next = spread(held, cut_span)) w = *next;
    else if (const std::optional<std::vector<double>> alone = spread(held, ALL)) w = *alone;
    return true;
}

// How a sketch was laid out: whether its spans between supports keep the
// order of their lengths only where the floors of its stretches let them,
// and the least part of its own width a stretch under a sloped load by a
// couple keeps (1 where there is none).
struct SketchFit {
    bool gave = false;
    double true_kept = 1.0;
};

// A beam's section cut as a sketch (as_drawn); any other scene as it is.
Scene sketched(Scene scene, int W, int H, double s, bool narrow, SketchFit* fit = nullptr) {
    const double least = 52.0 * s;
    if (scene.cuts.size() != 1 || !scene.cuts[0].keep || !scene.cuts[0].a || scene.nodes.size() < 2 || scene.diagram ||
        scene.deformed || scene.truss_cut || !scene.surroundings.empty())
        return scene;
    // A beam (drawn flat: its joints level or sloping a little), its
    // members along it; the sketch widens its stretches across, each joint
    // keeping its height.
    std::map<std::string, double> x_of, y_of;
    double lo = scene.nodes[0].x, hi = lo, y_lo = scene.nodes[0].y, y_hi = y_lo;
    for (const SceneNode& n : scene.nodes) {
        x_of[n.key] = n.x;
        y_of[n.key] = n.y;
        lo = std::min(lo, n.x);
        hi = std::max(hi, n.x);
        y_lo = std::min(y_lo, n.y);
        y_hi = std::max(y_hi, n.y);
    }
    const double D = hi - lo;
    if (!(D > 0.0) || !drawn_flat(D, y_hi - y_lo)) return scene;
    // A member's x at i, and how far across a unit along it goes (its
    // sense along x, less a little where it slopes).
    std::map<std::string, std::pair<double, double>> ends;
    for (const SceneMember& m : scene.members) {
        if (x_of.count(m.i) == 0 || x_of.count(m.j) == 0 || x_of[m.i] == x_of[m.j]) return scene;
        const double across = x_of[m.j] - x_of[m.i];
        ends[m.key] = {x_of[m.i], across / std::hypot(across, y_of[m.j] - y_of[m.i])};
    }
    const auto x_on = [&](const std::string& member, double a) {
        const auto& [xi, sense] = ends.at(member);
        return xi + sense * a;
    };
    if (ends.count(scene.cuts[0].member) == 0) return scene;
    // The events along the beam.
    std::vector<double> events;
    for (const SceneNode& n : scene.nodes) events.push_back(n.x);
    for (const SceneLoad& ld : scene.loads) {
        if (!ld.member || ends.count(*ld.member) == 0) continue;
        for (const std::optional<double>& e : {ld.a, ld.b})
            if (e) events.push_back(std::clamp(x_on(*ld.member, *e), lo, hi));
    }
    events.push_back(std::clamp(x_on(scene.cuts[0].member, *scene.cuts[0].a), lo, hi));
    const double cut_x = events.back();
    std::sort(events.begin(), events.end());
    std::vector<double> knot{events[0]};
    for (const double e : events)
        if (e - knot.back() > 1e-9 * D) knot.push_back(e);
    knot.back() = hi;
    const std::size_t n = knot.size() - 1;
    if (n < 2) return scene;
    // Each stretch at least `least` px (in the beam's units at the view's
    // scale), the one that ends at the cut 1.6 times that (the cut's
    // forces stand in it, beside what its other end carries), and so the
    // one that starts there where the cut draws N (its arrow and letter
    // stand in it), others narrowed in proportion to keep the length.
    // (At the scale the sketch is drawn at: within narrower margins where
    // `narrow`, see View.)
    const double m = least / [&] {
        if (!narrow) return View(scene, W, H, s).scale;
        Scene as_sketch = scene;
        as_sketch.sketch = {{lo, lo}, {hi, hi}};
        as_sketch.sketch_narrow = true;
        return View(as_sketch, W, H, s).scale;
    }();
    std::vector<double> d(n), w(n), low(n, m);
    for (std::size_t k = 0; k < n; ++k) {
        d[k] = knot[k + 1] - knot[k];
        if (std::fabs(knot[k + 1] - cut_x) <= 1e-9 * D) low[k] = 1.6 * m;
        if (scene.cuts[0].axial && std::fabs(knot[k] - cut_x) <= 1e-9 * D) low[k] = 1.6 * m;
    }
    // A couple's arc is placed against the load beside it as that load
    // would stand at scale: the stretches under a sloped distributed load
    // that has a couple at an end or within it keep at least their own
    // widths (all of them: the load's line runs straight between its
    // drawn ends), so the slope beside the arc is no steeper than the
    // true one and the arc keeps its usual length.
    std::vector<double> couples;
    std::vector<bool> true_width(n, false);
    for (const SceneLoad& ld : scene.loads) {
        if (ld.type != solution::scene_keys::TYPE_MOMENT) continue;
        if (ld.node && x_of.count(*ld.node) != 0) couples.push_back(x_of[*ld.node]);
        else if (ld.member && ld.a && ends.count(*ld.member) != 0) couples.push_back(x_on(*ld.member, *ld.a));
    }
    // N's arrow keeps off a couple's ring by the ring's reach, 20 px round
    // its centre: where the stretch it stands in ends at a couple, that
    // stretch is the wider by as much (taken from the rest of the
    // discarded part: below).
    std::optional<std::size_t> ringed;
    if (scene.cuts[0].axial)
        for (std::size_t k = 0; k < n; ++k)
            if (std::fabs(knot[k] - cut_x) <= 1e-9 * D &&
                std::any_of(couples.begin(), couples.end(), [&](double c) { return std::fabs(c - knot[k + 1]) <= 1e-9 * D; }))
                ringed = k;
    const double ring_reach = 20.0 * s * m / least;
    const double ringed_least = ringed ? low[*ringed] : 0.0;
    if (ringed) low[*ringed] += ring_reach;
    for (const SceneLoad& ld : scene.loads) {
        if (ld.type == solution::scene_keys::TYPE_MOMENT || ld.type == solution::scene_keys::TYPE_POINT || !ld.member || !ld.a || !ld.b ||
            ends.count(*ld.member) == 0)
            continue;
        const bool sloped = ld.type == "parabolic" || (ld.w1 && ld.w2 && std::fabs(*ld.w1 - *ld.w2) > 1e-9 * std::max(std::fabs(*ld.w1), std::fabs(*ld.w2)));
        if (!sloped) continue;
        const double x1 = std::min(x_on(*ld.member, *ld.a), x_on(*ld.member, *ld.b));
        const double x2 = std::max(x_on(*ld.member, *ld.a), x_on(*ld.member, *ld.b));
        if (std::none_of(couples.begin(), couples.end(), [&](double c) { return c >= x1 - 1e-9 * D && c <= x2 + 1e-9 * D; }))
            continue;
        for (std::size_t k = 0; k < n; ++k) {
            if (knot[k] < x1 - 1e-9 * D || knot[k + 1] > x2 + 1e-9 * D) continue;
            low[k] = std::max(low[k], d[k]);
            true_width[k] = true;
        }
    }
    // (Each stretch's least as it stands here, before the kept spans below
    // take theirs.)
    const std::vector<double> own_least = low;
    // The stretches `of` take `total` between them, each at least its
    // least, the rest in proportion; false where their least take more.
    const auto share = [&](const std::vector<std::size_t>& of, double total) {
        double least_sum = 0.0;
        for (const std::size_t k : of) least_sum += low[k];
        if (least_sum > total) return false;
        std::vector<bool> fixed(n, false);
        for (bool changed = true; changed;) {
            changed = false;
            double rest = total, free_sum = 0.0;
            for (const std::size_t k : of)
                if (fixed[k]) rest -= low[k];
                else free_sum += d[k];
            const double f = free_sum > 0.0 ? rest / free_sum : 0.0;
            for (const std::size_t k : of) {
                if (!fixed[k] && d[k] * f < low[k]) fixed[k] = changed = true;
                w[k] = fixed[k] ? low[k] : d[k] * f;
            }
        }
        return true;
    };
    // The room each kept span between two supports takes for the value of
    // the support at its left end at its full size (written right of its
    // arrow, clear of the next support's), and each distributed load's run
    // there for its name, spread over their stretches in proportion; none
    // elsewhere.
    const auto value_floors = [&] {
        std::vector<double> supports;
        for (const SceneReaction& r : scene.reactions)
            if (x_of.count(r.node) != 0 && x_of[r.node] <= cut_x + 1e-9 * D) supports.push_back(x_of[r.node]);
        std::sort(supports.begin(), supports.end());
        std::vector<double> floor(n, 0.0);
        const FontSpec font{std::trunc(12.0 * s), "serif", "bold"};
        const FontMeasurer fonts;
        const auto widest_value = [&](double x) {
            double widest = 0.0;
            for (const SceneReaction& r : scene.reactions) {
                if (!r.label || x_of.count(r.node) == 0 || std::fabs(x_of[r.node] - x) > 1e-9 * D) continue;
                if (r.type == std::string("moment") || std::fabs(r.dy.value_or(0.0)) <= 0.5) continue;
                for (std::size_t from = 0; from <= r.label->size();) {
                    const std::size_t end = std::min(r.label->find('\n', from), r.label->size());
                    widest = std::max(widest, fonts.metrics(font, std::string_view(*r.label).substr(from, end - from)).advance);
                    from = end + 1;
                }
            }
            return widest;
        };
        const double px = least / m;  // px a unit of the beam
        for (std::size_t q = 0; q + 1 < supports.size(); ++q) {
            const double xa = supports[q], xb = supports[q + 1];
            if (!(xb - xa > 1e-9 * D)) continue;
            // (A value at the beam's end goes beyond it, into the
            // figure's margin; a span never needs more than its true
            // width, where its value stood when drawn to scale.)
            const double value = xa <= lo + 1e-9 * D ? 0.0 : widest_value(xa);
            if (!(value > 0.0)) continue;
            const double need = std::min((value + SPAN_VALUE_MARGIN * s) / px, xb - xa);
            for (std::size_t k = 0; k < n; ++k)
                if (knot[k] >= xa - 1e-9 * D && knot[k + 1] <= xb + 1e-9 * D) floor[k] = need * d[k] / (xb - xa);
        }
        // A distributed load's run in the kept part keeps the room of its
        // name (its label stands centred over it, 8 px clear either side),
        // no more than its true width.
        const FontSpec name_font{12.0 * s, "serif", "regular"};
        for (const SceneLoad& ld : scene.loads) {
            if (ld.type == solution::scene_keys::TYPE_MOMENT || ld.type == solution::scene_keys::TYPE_POINT || !ld.member ||
                !ld.a || !ld.b || !ld.label || ends.count(*ld.member) == 0)
                continue;
            const double x1 = std::clamp(std::min(x_on(*ld.member, *ld.a), x_on(*ld.member, *ld.b)), lo, hi);
            const double x2 = std::clamp(std::max(x_on(*ld.member, *ld.a), x_on(*ld.member, *ld.b)), lo, hi);
            if (!(x2 - x1 > 1e-9 * D)) continue;
            const std::string name = ld.label->substr(0, ld.label->find(" = "));
            const double need = std::min((fonts.metrics(name_font, name).advance + 16.0 * s) / px, x2 - x1);
            for (std::size_t k = 0; k < n; ++k)
                if (knot[k] >= x1 - 1e-9 * D && knot[k + 1] <= x2 + 1e-9 * D)
                    floor[k] = std::max(floor[k], need * d[k] / (x2 - x1));
        }
        return floor;
    };
    // The part the cut discards gives the room first, so that the kept
    // part's supports, whose reactions are written with their values, keep
    // theirs; then every stretch.
    std::vector<std::size_t> kept, beyond;
    double kept_sum = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        if (knot[k] < cut_x - 1e-9 * D) {
            kept.push_back(k);
            w[k] = std::max(d[k], low[k]);
            kept_sum += w[k];
        } else {
            beyond.push_back(k);
        }
    }
    bool ring_taken = false;
    if (beyond.empty() || !share(beyond, D - kept_sum)) {
        // (The ring's reach is then taken from the discarded part alone,
        // once the widths are found.)
        if (ringed) {
            low[*ringed] = true_width[*ringed] ? std::max(ringed_least, d[*ringed]) : ringed_least;
            ring_taken = true;
        }
        // The discarded part cannot give all the room: every stretch gives
        // some, except the kept spans between supports, whose reactions are
        // written with their values by their arrows; they keep their true
        // widths.
        std::vector<double> supports;
        for (const SceneReaction& r : scene.reactions)
            if (x_of.count(r.node) != 0 && x_of[r.node] <= cut_x + 1e-9 * D) supports.push_back(x_of[r.node]);
        const std::vector<double> own = low;
        for (const std::size_t k : kept) {
            bool left = false, right = false;
            for (const double x : supports) {
                left = left || x <= knot[k] + 1e-9 * D;
                right = right || x >= knot[k + 1] - 1e-9 * D;
            }
            if (left && right) low[k] = std::max(low[k], d[k]);
        }
        std::vector<std::size_t> all(n);
        std::iota(all.begin(), all.end(), std::size_t{0});
        if (!share(all, D)) {
            // Too little room for that too: every stretch narrows below its
            // least, but a kept span between two supports keeps the room
            // the value of the support at its left end takes at its full
            // size (written right of its arrow, clear of the next
            // support's), spread over its stretches in proportion.
            low = own;
            std::vector<double> floor = value_floors();
            // The stretches under a sloped load beside a couple give at
            // most a tenth of their widths here, where the others are left
            // at least half their least: the usual arc beside the load is
            // sized for its true slope and still keeps clear of it a little
            // steeper, not much more.
            {
                double kept_floor = 0.0, others = 0.0;
                for (std::size_t k = 0; k < n; ++k)
                    if (true_width[k]) kept_floor += std::max(floor[k], 0.9 * d[k]);
                    else others += std::max(floor[k], 0.5 * low[k]);
                if (kept_floor + others <= D)
                    for (std::size_t k = 0; k < n; ++k)
                        if (true_width[k]) floor[k] = std::max(floor[k], 0.9 * d[k]);
            }
            // Each stretch in proportion to its least, a span's no
            // narrower than its floor (the floors, no wider than the spans,
            // leave the rest some room).
            std::vector<bool> fixed(n, false);
            for (bool changed = true; changed;) {
                changed = false;
                double rest = D, free_sum = 0.0;
                for (std::size_t k = 0; k < n; ++k)
                    if (fixed[k]) rest -= floor[k];
                    else free_sum += low[k];
                const double f = free_sum > 0.0 && rest > 0.0 ? rest / free_sum : 0.0;
                for (std::size_t k = 0; k < n; ++k) {
                    if (!fixed[k] && low[k] * f < floor[k]) fixed[k] = changed = true;
                    w[k] = fixed[k] ? floor[k] : low[k] * f;
                }
            }
            if (const double sum = std::accumulate(w.begin(), w.end(), 0.0); sum > 0.0 && std::fabs(sum - D) > 1e-9 * D)
                for (double& x : w) x *= D / sum;
        }
    }
    // (From the discarded part's other stretches, each giving in proportion
    // to what it has over half its least, so that the kept part's widths,
    // and the room its reactions' values took there, stay as they are; but
    // not those beside a couple, whose arc has no more room to give.)
    if (ringed && ring_taken) {
        const auto by_couple = [&](double x) {
            return std::any_of(couples.begin(), couples.end(), [&](double c) { return std::fabs(c - x) <= 1e-9 * D; });
        };
        std::vector<double> gives(n, 0.0);
        double spare = 0.0;
        for (std::size_t k = *ringed + 1; k < n; ++k)
            if (!by_couple(knot[k]) && !by_couple(knot[k + 1]))
                spare += gives[k] = std::max(0.0, w[k] - 0.5 * low[k]);
        const double take = std::min(ring_reach, spare);
        if (take > 0.0) {
            for (std::size_t k = *ringed + 1; k < n; ++k) w[k] -= take * gives[k] / spare;
            w[*ringed] += take;
        }
    }
    // The spans between supports keep the order of their lengths, the
    // cut's among them: the discarded part gives the room for that first,
    // but the stretches by the cut (its forces' arrows stand by the loads
    // there), then every other stretch down to its least, then those by
    // the cut down to theirs, then those of the spans between supports but
    // the cut's own to half theirs, then the overhangs' too, the cut's own
    // to three quarters of theirs; the kept spans keep the room of their
    // supports' values and their loads' names.  Where that leaves too
    // little, the spans keep the order the floors before the last let them
    // keep: the cut's forces and the labels come first.
    {
        std::vector<double> supports;
        for (const SceneSupport& sp : scene.supports)
            if (x_of.count(sp.node) != 0) supports.push_back(x_of[sp.node]);
        std::sort(supports.begin(), supports.end());
        std::vector<double> values = value_floors();
        // (No stretch drawn narrower than a quarter of its least, where it
        // was no narrower: a joint or a load's end keeps apart from the next;
        // nor one under a sloped load by a couple narrower than it is, where
        // the couple's arc is placed against the load at its true slope.)
        for (std::size_t k = 0; k < n; ++k)
            values[k] = std::min(w[k], std::max({values[k], 0.25 * own_least[k], true_width[k] ? d[k] : 0.0}));
        // (The cut's forces stand in the stretch that ends at it, and N's
        // arrow in the one that starts there where the cut draws N.)
        std::vector<double> discarded_gives(n), others_give(n), cut_gives(n), half_least(n), all_half(n);
        for (std::size_t k = 0; k < n; ++k) {
            const bool ends_at = std::fabs(knot[k + 1] - cut_x) <= 1e-9 * D;
            const bool starts_at = std::fabs(knot[k] - cut_x) <= 1e-9 * D;
            const bool holds = ends_at || (starts_at && scene.cuts[0].axial);
            cut_gives[k] = std::min(w[k], std::max(own_least[k], values[k]));
            others_give[k] = ends_at || starts_at ? w[k] : cut_gives[k];
            discarded_gives[k] = knot[k] < cut_x - 1e-9 * D ? w[k] : others_give[k];
            // (An overhang's stretches keep their least: its letter, its
            // loads and the value of the support it leaves stand there.)
            const double mid = 0.5 * (knot[k] + knot[k + 1]);
            const bool overhang = supports.empty() || mid < supports.front() || mid > supports.back();
            all_half[k] = std::min(w[k], std::max((holds ? 0.75 : 0.5) * own_least[k], values[k]));
            half_least[k] = holds || overhang ? cut_gives[k] : all_half[k];
        }
        const bool gave = keep_span_order(w, knot, supports, lo, hi, cut_x,
                                          {discarded_gives, others_give, cut_gives, half_least, all_half}, half_least, D);
        if (fit != nullptr) {
            fit->gave = gave;
            for (std::size_t k = 0; k < n; ++k)
                if (true_width[k] && d[k] > 0.0) fit->true_kept = std::min(fit->true_kept, w[k] / d[k]);
        }
    }
    bool moved = false;
    for (std::size_t k = 0; k < n; ++k) moved = moved || std::fabs(w[k] - d[k]) > 1e-3 * D;
    if (!moved) return scene;
    std::vector<double> to{lo};
    for (std::size_t k = 0; k < n; ++k) to.push_back(to.back() + w[k]);
    to.back() = hi;
    for (std::size_t k = 0; k <= n; ++k) scene.sketch.emplace_back(knot[k], to[k]);
    scene.sketch_narrow = narrow;
    const auto f = [&](double x) { return drawn_x(scene, x); };
    // The positions along members, read against the joints as they were
    // (along a sloping member, as far along it as the point is across).
    std::map<std::string, double> drawn_cos;  // of a member as sketched, signed as its sense
    for (const SceneMember& m : scene.members) {
        const double across = f(x_of[m.j]) - f(x_of[m.i]);
        drawn_cos[m.key] = across / std::hypot(across, y_of[m.j] - y_of[m.i]);
    }
    const auto along = [&](const std::string& member, double a) {
        const auto& [xi, sense] = ends.at(member);
        return (f(xi + sense * a) - f(xi)) / drawn_cos.at(member);
    };
    for (SceneLoad& ld : scene.loads) {
        if (!ld.member || ends.count(*ld.member) == 0) continue;
        for (std::optional<double>* e : {&ld.a, &ld.b})
            if (*e) **e = along(*ld.member, **e);
    }
    for (SceneCut& c : scene.cuts)
        if (c.a && ends.count(c.member) != 0) c.a = along(c.member, *c.a);
    // The lengths along the beam are not drawn: a chain drawn over the
    // sketch would join its short lengths by where they are drawn and
    // print their sum at a wrong length.
    scene.dimensions.erase(std::remove_if(scene.dimensions.begin(), scene.dimensions.end(),
                                          [](const SceneDimension& dm) { return dm.axis == "x"; }),
                           scene.dimensions.end());
    for (SceneNode& nd : scene.nodes) nd.x = f(nd.x);
    return scene;
}

}  // namespace

Scene as_drawn(Scene scene, int W, int H, double s) {
    // A sketch whose spans keep their order only in part at the usual
    // margins, its stretches' floors leaving too little room, is drawn
    // within a whole beam's narrower ones where they then keep it whole
    // (where it then keeps its true lengths, it is drawn as first laid
    // out).
    // (But not where the stretches under a sloped load by a couple keep
    // less of their widths there: the couple's arc is placed against the
    // load at its true slope.)
    scene = detail::drawn_part(std::move(scene), W, s);
    SketchFit at_usual, at_narrow;
    Scene usual = sketched(scene, W, H, s, false, &at_usual);
    if (!at_usual.gave) return usual;
    Scene narrow = sketched(std::move(scene), W, H, s, true, &at_narrow);
    if (narrow.sketch.empty() || at_narrow.gave || at_narrow.true_kept < at_usual.true_kept - 1e-9) return usual;
    return narrow;
}

}  // namespace ui_tk::figure_render
