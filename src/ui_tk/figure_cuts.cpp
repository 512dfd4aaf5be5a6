// Section cuts: where each is drawn, clear of the other marks, with the
// internal forces of the segment it keeps, and their labels.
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

// A beam's section cut as a sketch (as_drawn); any other scene as it is.
Scene sketched(Scene scene, int W, int H, double s) {
    const double least = 52.0 * s;
    if (scene.cuts.size() != 1 || !scene.cuts[0].keep || !scene.cuts[0].a || scene.nodes.size() < 2 || scene.diagram ||
        scene.deformed || scene.truss_cut || !scene.surroundings.empty())
        return scene;
    // A beam: its joints on one level, its members along it.
    std::map<std::string, double> x_of;
    double lo = scene.nodes[0].x, hi = lo;
    for (const SceneNode& n : scene.nodes) {
        x_of[n.key] = n.x;
        lo = std::min(lo, n.x);
        hi = std::max(hi, n.x);
    }
    const double D = hi - lo;
    if (!(D > 0.0)) return scene;
    for (const SceneNode& n : scene.nodes)
        if (std::fabs(n.y - scene.nodes[0].y) > 1e-9 * D) return scene;
    std::map<std::string, std::pair<double, double>> ends;  // a member's x at i, and its sense along x
    for (const SceneMember& m : scene.members) {
        if (x_of.count(m.i) == 0 || x_of.count(m.j) == 0 || x_of[m.i] == x_of[m.j]) return scene;
        ends[m.key] = {x_of[m.i], x_of[m.j] > x_of[m.i] ? 1.0 : -1.0};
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
    // forces stand in it, beside what its other end carries), others
    // narrowed in proportion to keep the length.
    const double m = least / View(scene, W, H, s).scale;
    std::vector<double> d(n), w(n), low(n, m);
    for (std::size_t k = 0; k < n; ++k) {
        d[k] = knot[k + 1] - knot[k];
        if (std::fabs(knot[k + 1] - cut_x) <= 1e-9 * D) low[k] = 1.6 * m;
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
    if (beyond.empty() || !share(beyond, D - kept_sum)) {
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
            std::sort(supports.begin(), supports.end());
            low = own;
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
    bool moved = false;
    for (std::size_t k = 0; k < n; ++k) moved = moved || std::fabs(w[k] - d[k]) > 1e-3 * D;
    if (!moved) return scene;
    std::vector<double> to{lo};
    for (std::size_t k = 0; k < n; ++k) to.push_back(to.back() + w[k]);
    to.back() = hi;
    for (std::size_t k = 0; k <= n; ++k) scene.sketch.emplace_back(knot[k], to[k]);
    const auto f = [&](double x) { return drawn_x(scene, x); };
    // The positions along members, read against the joints as they were.
    const auto along = [&](const std::string& member, double a) {
        const auto& [xi, sense] = ends.at(member);
        return sense * (f(xi + sense * a) - f(xi));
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
    return sketched(detail::drawn_part(std::move(scene), W, s), W, H, s);
}

}  // namespace ui_tk::figure_render

namespace ui_tk::figure_render::pass {

namespace k = solution::scene_keys;
using namespace detail;

// The zigzag across a member of direction `dir` at `c`.
std::vector<Pt> cut_zigzag(Pt c, Pt dir, double s) {
    const double tx = dir.x, ty = dir.y;
    const double nx = -ty, ny = -tx;
    std::vector<Pt> pts;
    for (int kk = 0; kk <= 6; ++kk) {
        const double off = (kk - 3) * 6.0 * s;
        const double jog = kk % 2 == 0 ? -4.0 * s : 4.0 * s;
        pts.push_back({c.x + nx * off + tx * jog, c.y + ny * off - ty * jog});
    }
    return pts;
}

namespace {

// How far the shear's arrow keeps from a point load's arrow (px at scale
// 1, between their strokes' centre lines): its ink a clear 6 px off, so
// that the two never read as one stroke, nor the shear as the load's arrow
// carried on across the member.
constexpr double SHEAR_OFF_ARROWS = 8.0;

// Whether an arrow from `tail` to `tip` runs in line with one of the
// load's arrows `shafts` (tail, tip), or beside one: within 20 degrees of
// parallel, its ends within 10 px (at scale `s`) of that arrow's line, and
// less than 40 px from that arrow along it, where it reads as that arrow
// carried on (across the member) or doubled.
bool in_line_with(Pt tail, Pt tip, const std::vector<std::pair<Pt, Pt>>& shafts, double s) {
    const double lv = std::hypot(tip.x - tail.x, tip.y - tail.y);
    if (lv <= 0.0) return false;
    const Pt uv{(tip.x - tail.x) / lv, (tip.y - tail.y) / lv};
    for (const auto& [a, b] : shafts) {
        const double lf = std::hypot(b.x - a.x, b.y - a.y);
        if (lf <= 0.0) continue;
        const Pt u{(b.x - a.x) / lf, (b.y - a.y) / lf};
        if (std::fabs(uv.x * u.y - uv.y * u.x) > std::sin(20.0 * PI / 180.0)) continue;
        const auto across = [&](Pt e) { return std::fabs((e.x - a.x) * u.y - (e.y - a.y) * u.x); };
        const auto along = [&](Pt e) { return (e.x - a.x) * u.x + (e.y - a.y) * u.y; };
        if (across(tail) >= 10.0 * s || across(tip) >= 10.0 * s) continue;
        const double lo = std::min(along(tail), along(tip)), hi = std::max(along(tail), along(tip));
        const double apart = std::max({lo - lf, 0.0 - hi, 0.0});
        if (apart < 40.0 * s) return true;
    }
    return false;
}

// The internal forces of a cut at sh.point that keeps a segment, in their
// first places: V just behind the face, M 24 px behind it (nearer where a
// joint on the kept segment, its support's symbol, stands close behind).
// False where the cut keeps none.
bool cut_geometry(const View& view, const SceneCut& cut, double s, CutShape& sh) {
    if (!cut.keep || *cut.keep != "left" || !cut.from || view.node.count(*cut.from) == 0 || !cut.a) return false;
    const Pt c = sh.point;
    const Pt O = view.p(view.at_node(*cut.from));
    const double L = std::hypot(c.x - O.x, c.y - O.y);
    if (L <= 0.0) return false;
    sh.keeps = true;
    sh.along = {(c.x - O.x) / L, (c.y - O.y) / L};
    const Pt n1{sh.along.y, -sh.along.x}, n2{-sh.along.y, sh.along.x};
    sh.up = n2.y < n1.y ? n2 : n1;
    const Pt face = c - 7.0 * s * sh.along;
    // Downward from the face, below the segment (the loads take the room
    // above it).
    sh.v_tail = face - 4.0 * s * sh.up;
    sh.v_tip = face - 30.0 * s * sh.up;
    double behind = L;
    for (const auto& [key, at] : view.node) {
        const Pt J = view.p(at);
        const double t = (c.x - J.x) * sh.along.x + (c.y - J.y) * sh.along.y;
        const double off = std::fabs((c.x - J.x) * sh.along.y - (c.y - J.y) * sh.along.x);
        if (t > 1.0 && off < 2.0) behind = std::min(behind, t);
    }
    const double arm = std::clamp(behind - 26.0 * s, 16.0 * s, 24.0 * s);
    sh.m_centre = c - arm * sh.along;
    // Sagging on the face that looks along `along`: the turn from `along`
    // toward `up`, counter-clockwise on the page where `along` points right.
    sh.ccw = sh.along.x * sh.up.y - sh.along.y * sh.up.x < 0.0;
    // As far below as a row of dimensions stands under reaction arrows
    // (below the rows of a beam's reaction values), where the figure has
    // that room (none where those values take a second row).
    const double drop = (view.beam_reactions ? 114.0 : 92.0) * s;
    const double lowest = std::max(O.y, c.y) - drop * sh.up.y;
    sh.x_dimension = !view.crowded_reactions && lowest + 16.0 * s <= view.height;
    sh.x_from = O - drop * sh.up;
    sh.x_to = c - drop * sh.up;
    return true;
}

// The moment's arc of a cut as drawn: as moment_arc draws it, or turned,
// on a smaller ring or shorter where that keeps it off a load's arrow.
void cut_moment_arc(Canvas& d, const CutShape& sh, Rgb color, double s) {
    const double r = sh.m_radius > 0.0 ? sh.m_radius : 10.0 * s;
    if (sh.m_gap < 0.0) moment_arc(d, sh.m_centre, r, sh.ccw, color, s);
    else turned_arc(d, sh.m_centre, r, sh.ccw, color, s, sh.m_gap, sh.m_span);
}

// How far apart segments p–q and u–v are (0 where they cross).
double seg_gap(Pt p, Pt q, Pt u, Pt v) {
    const auto side = [](Pt o, Pt a, Pt b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    const double d1 = side(u, v, p), d2 = side(u, v, q), d3 = side(p, q, u), d4 = side(p, q, v);
    if (((d1 < 0.0 && d2 > 0.0) || (d1 > 0.0 && d2 < 0.0)) && ((d3 < 0.0 && d4 > 0.0) || (d3 > 0.0 && d4 < 0.0)))
        return 0.0;
    return std::min({seg_distance(p, u, v), seg_distance(q, u, v), seg_distance(u, p, q), seg_distance(v, p, q)});
}

// Whether `segs` keep `gap` px clear of the figure's marks other than the
// lines along its members (a cut's forces act on its member), of `also`,
// and inside the figure.
bool clear_of_marks(const Pass& ps, const std::vector<std::pair<Pt, Pt>>& segs,
                    const std::vector<std::pair<Pt, Pt>>& also, double gap, double also_gap = -1.0) {
    if (also_gap < 0.0) also_gap = gap;
    const double s = ps.s;
    std::vector<std::pair<Pt, Pt>> members;
    for (const SceneMember& m : ps.scene.members)
        members.emplace_back(ps.view.p(ps.view.at_node(m.i)), ps.view.p(ps.view.at_node(m.j)));
    const auto along_member = [&](const std::pair<Pt, Pt>& g) {
        for (const auto& [a, b] : members)
            if (seg_distance(g.first, a, b) < 3.5 * s && seg_distance(g.second, a, b) < 3.5 * s) return true;
        return false;
    };
    std::vector<std::uint32_t> near;
    for (const auto& [p, q] : segs) {
        for (const Pt& e : {p, q})
            if (e.x < 0.0 || e.y < 0.0 || e.x > ps.W || e.y > ps.H) return false;
        const Box reach{std::min(p.x, q.x) - gap, std::min(p.y, q.y) - gap, std::max(p.x, q.x) + gap,
                        std::max(p.y, q.y) + gap};
        near.clear();
        ps.ctx.marks.near(reach, near);
        for (const std::uint32_t kk : near) {
            const auto& m = ps.ctx.marks[kk];
            if (seg_gap(p, q, m.first, m.second) < gap && !along_member(m)) return false;
        }
        near.clear();
        ps.ctx.discs.near(reach, near);
        for (const std::uint32_t kk : near) {
            const Box& b = ps.ctx.discs[kk];
            if (seg_hits_box(p, q, {b.x0 - gap, b.y0 - gap, b.x1 + gap, b.y1 + gap})) return false;
        }
        for (const auto& [u, v] : also)
            if (seg_gap(p, q, u, v) < also_gap) return false;
    }
    return true;
}

// Where the cut is drawn: at its point, else the nearest place along its
// member, within the stretch between the joints and the load points round
// it (the region its x runs over), where its zigzag crosses no other mark
// (a couple's arc, a load's arrow); and its forces V and M where each keeps
// clear of every other mark of the figure and of each other: V at the face,
// below the member, else a little further behind the face, else above the
// member pointing at it; M round a point of the member behind the face,
// else a little above or below it.  A mark with no free place keeps its
// first one.
CutShape place_cut(const Pass& ps, const SceneCut& cut) {
    const double s = ps.s;
    const double a = need(cut.a, "a");
    const AtResult r = at(ps.view, ps.scene, cut.member, a);
    const double gap = 2.0 * s;
    const Rgb color = ps.ctx.palette.unknown;
    const auto zigzag = [&](Pt c) {
        std::vector<std::pair<Pt, Pt>> z;
        const std::vector<Pt> pts = cut_zigzag(c, r.dir, s);
        for (std::size_t kk = 0; kk + 1 < pts.size(); ++kk) z.emplace_back(pts[kk], pts[kk + 1]);
        return z;
    };
    const auto trace = [&](const std::function<void(Canvas&)>& draw) {
        Traced t(ps.W, ps.H, ps.d.measurer());
        draw(t);
        return t.segs;
    };
    // The cut at `c` with its forces at their first free places; how many
    // of the zigzag, V and M have one.
    // The couples' arcs (16 px round their centres): the moment's arc
    // stands apart from each by a clear gap, never inside one, where it
    // would read as part of it.
    std::vector<Pt> couples;
    for (const SceneLoad& ld : ps.scene.loads)
        if (ld.type == k::TYPE_MOMENT && (ld.node || (ld.member && ld.a && ps.members.count(*ld.member) != 0)))
            couples.push_back(couple_centre(ps.view, ps.scene, ld, s));
    const auto apart_from_couples = [&](Pt m, double radius) {
        return std::all_of(couples.begin(), couples.end(), [&](Pt o) {
            return std::hypot(m.x - o.x, m.y - o.y) >= 16.0 * s + radius + 5.0 * s;
        });
    };
    // The point loads' tails, by which their names stand: the moment's arc
    // keeps off them where it can, so that a name there has its place and
    // is not read as the moment's value.
    std::vector<Pt> tails;
    for (const SceneLoad& ld : ps.scene.loads) {
        if (ld.type != k::TYPE_POINT || !ld.dx || !ld.dy) continue;
        const double len = std::hypot(*ld.dx, *ld.dy);
        if (len <= 0.0) continue;
        Pt p{};
        if (ld.node && ps.view.node.count(*ld.node) != 0) p = ps.view.p(ps.view.at_node(*ld.node));
        else if (ld.member && ld.a && ps.members.count(*ld.member) != 0) p = ps.view.p(at(ps.view, ps.scene, *ld.member, *ld.a).point);
        else continue;
        tails.push_back(p - (44.0 * s / len) * Pt{*ld.dx, -*ld.dy});
    }
    const auto apart_from_tails = [&](Pt m, double radius) {
        return std::all_of(tails.begin(), tails.end(),
                           [&](Pt t) { return std::hypot(m.x - t.x, m.y - t.y) >= radius + 18.0 * s; });
    };
    // How much of a mark drawn as `segs` comes onto the loads' arrows (its
    // strokes within 3.5 px of one: an arc over an arrow reads as that force
    // turning), onto the other marks, and by the places the point loads'
    // names take first; fewest first.
    using Cost = std::tuple<int, int, int>;
    // (Counted only while below `bound`, the least so far; the shear's
    // arrow counted onto a load's arrow within SHEAR_OFF_ARROWS.)
    const auto cost_of = [&](const std::vector<std::pair<Pt, Pt>>& segs, const std::vector<std::pair<Pt, Pt>>& arrows,
                             const std::vector<std::pair<Pt, Pt>>& own, Cost bound = {1 << 30, 0, 0},
                             double arrow_gap = 3.5) {
        Cost out{0, 0, 0};
        for (const auto& g : segs) {
            if (out >= bound) break;
            if (std::any_of(arrows.begin(), arrows.end(),
                            [&](const auto& e) { return seg_gap(g.first, g.second, e.first, e.second) < arrow_gap * s; }))
                ++std::get<0>(out);
            else if (!clear_of_marks(ps, {g}, own, 3.5 * s, gap))
                ++std::get<1>(out);
            else if (!std::all_of(tails.begin(), tails.end(), [&](Pt t) {
                         return seg_distance(t, g.first, g.second) >= 14.0 * s;
                     }))
                ++std::get<2>(out);
        }
        return out;
    };
    // With `turn`, where the moment's arc has no free place as moment_arc
    // draws it, it turns, shrinks or shortens as a couple's arc does (its
    // sense kept) round the centres it may take; and where none of those
    // is free either, it takes the one that comes onto the loads' arrows
    // least, then onto the other marks least.  So does the shear's arrow
    // where none of its places is free.
    const auto shape_at = [&](Pt c, int& free, bool turn = false) {
        CutShape sh;
        sh.dir = r.dir;
        sh.point = c;
        std::vector<std::pair<Pt, Pt>> own = zigzag(c);
        free = clear_of_marks(ps, own, {}, gap) ? 2 : 0;
        if (!cut_geometry(ps.view, cut, s, sh)) return sh;
        // The kept segment's stretch next to the cut: up to the nearest
        // support behind it.  The forces at the cut stand within it, so
        // that none reads as acting beyond that support.
        double room = 1e300;
        for (const SceneSupport& sup : ps.scene.supports) {
            const auto it = ps.view.node.find(sup.node);
            if (it == ps.view.node.end()) continue;
            const Pt J = ps.view.p(it->second);
            const double t = (c.x - J.x) * sh.along.x + (c.y - J.y) * sh.along.y;
            const double off = std::fabs((c.x - J.x) * sh.along.y - (c.y - J.y) * sh.along.x);
            if (t > 1.0 && off < 2.0) room = std::min(room, t);
        }
        // The point loads' arrows round the cut: the forces at the cut keep
        // a clear gap from them (more than from the other marks), so that
        // none seems to touch a load's arrow.
        const std::vector<std::pair<Pt, Pt>> arrows = load_arrows_near(ps, c, 90.0 * s);
        const std::vector<std::pair<Pt, Pt>> shafts = load_shafts_near(ps, c, 90.0 * s);
        const auto off_arrows = [&](const std::vector<std::pair<Pt, Pt>>& segs, double apart = 3.5) {
            return arrows.empty() || least_gap(segs, arrows) >= apart * s;
        };
        // V: its first place, then further behind the face, then above the
        // member, pointing down at it.
        std::vector<std::pair<Pt, Pt>> places;
        for (const double t : {7.0, 10.0, 13.0, 16.0, 20.0})
            if (t * s + 6.0 * s <= room)
                places.push_back({c - t * s * sh.along - 4.0 * s * sh.up, c - t * s * sh.along - 30.0 * s * sh.up});
        for (const double t : {7.0, 10.0, 13.0, 16.0, 20.0})
            if (t * s + 6.0 * s <= room)
                places.push_back({c - t * s * sh.along + 30.0 * s * sh.up, c - t * s * sh.along + 4.0 * s * sh.up});
        // (Then shorter, either side, a little further behind the face.)
        for (const double t : {7.0, 10.0, 13.0, 16.0, 20.0, 24.0, 28.0})
            if (t * s + 6.0 * s <= room) {
                places.push_back({c - t * s * sh.along - 4.0 * s * sh.up, c - t * s * sh.along - 24.0 * s * sh.up});
                places.push_back({c - t * s * sh.along + 24.0 * s * sh.up, c - t * s * sh.along + 4.0 * s * sh.up});
            }
        bool v_free = false;
        for (const auto& [tail, tip] : places) {
            const auto segs = trace([&](Canvas& d) { arrow(d, tail, tip, color, width_of(2.0, s), 7.0 * s); });
            if (clear_of_marks(ps, segs, own, gap) && off_arrows(segs, SHEAR_OFF_ARROWS) && !in_line_with(tail, tip, shafts, s)) {
                sh.v_tail = tail;
                sh.v_tip = tip;
                ++free;
                v_free = true;
                break;
            }
        }
        if (turn && !v_free) {
            // (Also nearer the face, where a support stands close behind
            // it: above the member, clear of the support's glyph below.)
            places.insert(places.begin(), {sh.v_tail, sh.v_tip});
            for (const double t : {7.0, 5.0, 3.0})
                if (t * s + 1.0 * s <= room || room > 1e299) {
                    places.push_back({c - t * s * sh.along + 30.0 * s * sh.up, c - t * s * sh.along + 4.0 * s * sh.up});
                    places.push_back({c - t * s * sh.along + 24.0 * s * sh.up, c - t * s * sh.along + 4.0 * s * sh.up});
                }
            std::optional<std::pair<Cost, std::pair<Pt, Pt>>> least;
            for (const auto& place : places) {
                const auto segs = trace([&](Canvas& d) { arrow(d, place.first, place.second, color, width_of(2.0, s), 7.0 * s); });
                Cost here = cost_of(segs, arrows, own, {1 << 30, 0, 0}, SHEAR_OFF_ARROWS);
                // (In line with a load's arrow, as onto it.)
                if (in_line_with(place.first, place.second, shafts, s)) ++std::get<0>(here);
                if (!least || here < least->first) least = {here, place};
            }
            sh.v_tail = least->second.first;
            sh.v_tip = least->second.second;
        }
        const Pt tail = sh.v_tail, tip = sh.v_tip;
        for (const auto& g : trace([&](Canvas& d) { arrow(d, tail, tip, color, width_of(2.0, s), 7.0 * s); }))
            own.push_back(g);
        // M: its first place, then round other points of the member behind
        // the face, then a little off it.
        // (Over the kept segment: its centre between the segment's first
        // joint and the face.)
        const double first = std::hypot(c.x - sh.m_centre.x, c.y - sh.m_centre.y);
        const Pt O = ps.view.p(ps.view.at_node(*cut.from));
        const double kept = std::min(std::hypot(c.x - O.x, c.y - O.y) - 4.0 * s, room);
        std::vector<Pt> centres{sh.m_centre};
        for (double t = 16.0; t <= 44.0; t += 3.0)
            if (std::fabs(t * s - first) > 0.5 && t * s <= kept) centres.push_back(c - t * s * sh.along);
        for (const double off : {18.0, -18.0, 26.0, 34.0, 42.0})
            for (double t = 4.0; t <= 30.0; t += 3.0)
                if (t * s <= kept) centres.push_back(c - t * s * sh.along + off * s * sh.up);
        for (double t = 47.0; t <= 80.0; t += 3.0)
            if (t * s <= kept) centres.push_back(c - t * s * sh.along);
        // Where the kept segment is too short for it, a smaller arc.
        // (The whole arc before the nearest support, and apart from the
        // shear's arrow and the zigzag, so that the three read as three.)
        // (Where the arc fits nowhere apart from them, at least clear of
        // them, and only then counted as placed.)
        for (double t = 10.0; t <= 30.0; t += 1.0)
            if (t * s <= kept) centres.push_back(c - t * s * sh.along);
        bool placed = false;
        for (const bool shy : {true, false})
        for (const auto& [radius, own_gap] :
             {std::pair{10.0, 4.5}, std::pair{7.0, 4.5}, std::pair{5.5, 4.5}, std::pair{7.0, 2.0}}) {
            if (placed) break;
            for (const Pt& m : centres) {
                // (On or below the member, clear of the support's symbol
                // too, 11 px each side of its joint.)
                const double back = (c.x - m.x) * sh.along.x + (c.y - m.y) * sh.along.y;
                const bool above = (m.x - c.x) * sh.up.x + (m.y - c.y) * sh.up.y > 1.0;
                if (back + radius * s + (above || room > 1e299 ? 3.0 : 12.0) * s > kept) continue;
                if (!apart_from_couples(m, radius * s) || (shy && !apart_from_tails(m, radius * s))) continue;
                const auto segs = trace([&](Canvas& d) { moment_arc(d, m, radius * s, sh.ccw, color, s); });
                if (clear_of_marks(ps, segs, own, gap, own_gap * s) && off_arrows(segs)) {
                    sh.m_centre = m;
                    sh.m_radius = radius * s;
                    if (own_gap > 2.0) ++free;
                    sh.m_free = own_gap > 2.0;
                    placed = true;
                    break;
                }
            }
        }
        // The centres the arc may take round them (as above, before the
        // nearest support, apart from the couples).
        const auto may_centre = [&](Pt m, double radius) {
            const double back = (c.x - m.x) * sh.along.x + (c.y - m.y) * sh.along.y;
            const bool above = (m.x - c.x) * sh.up.x + (m.y - c.y) * sh.up.y > 1.0;
            // (Well above a free end, where a load's arrow stands at the
            // tip, the arc may reach past it: its centre over the kept
            // stretch.)
            const double lift = (m.x - c.x) * sh.up.x + (m.y - c.y) * sh.up.y;
            const double reach = room > 1e299 && lift > 30.0 * s ? 0.0 : radius + (above || room > 1e299 ? 3.0 : 12.0) * s;
            return back + reach <= kept && apart_from_couples(m, radius);
        };
        if (turn && !sh.m_free) {
            const CoupleRing usual{sh.ccw ? 135.0 : 45.0, 10.0 * s, 230.0};
            for (const Pt& m : centres) {
                if (!may_centre(m, usual.radius * 10.0 / 16.0)) continue;
                const auto clear = [&](const CoupleRing& ring) {
                    if (!may_centre(m, ring.radius)) return false;
                    const auto segs = trace([&](Canvas& d) { turned_arc(d, m, ring.radius, sh.ccw, color, s, ring.gap, ring.span); });
                    return clear_of_marks(ps, segs, own, gap, 4.5 * s) && off_arrows(segs) && apart_from_tails(m, ring.radius);
                };
                const CoupleRing ring = first_clear_ring(usual, clear);
                if (!clear(ring)) continue;
                sh.m_centre = m;
                sh.m_radius = ring.radius;
                sh.m_gap = ring.gap;
                sh.m_span = ring.span;
                sh.m_free = true;
                ++free;
                placed = true;
                break;
            }
        }
        // With no free place before the support, the first free place
        // further behind the face on the kept segment (a support between
        // the arc and the cut rather than the arc over a load's arrow);
        // with none, still at the cut: a small arc above the member just
        // behind the face.
        const double whole = std::hypot(c.x - O.x, c.y - O.y) - 4.0 * s;
        for (double t = 16.0; t <= 80.0 && sh.m_radius == 0.0 && whole > kept; t += 3.0) {
            if (t * s + 13.0 * s <= kept || t * s > whole) continue;
            const Pt m = c - t * s * sh.along;
            if (!apart_from_couples(m, 7.0 * s)) continue;
            const auto segs = trace([&](Canvas& d) { moment_arc(d, m, 7.0 * s, sh.ccw, color, s); });
            if (clear_of_marks(ps, segs, own, gap) && off_arrows(segs)) {
                sh.m_centre = m;
                sh.m_radius = 7.0 * s;
            }
        }
        if (sh.m_radius == 0.0) {
            const double back = (c.x - sh.m_centre.x) * sh.along.x + (c.y - sh.m_centre.y) * sh.along.y;
            if (back + 13.0 * s > kept) {
                // (Behind a free end, nothing lies beyond it: the arc
                // stands wholly behind the face, clear of the zigzag.)
                const double behind = room > 1e299 ? 13.0 * s : std::max(0.0, std::min(7.0 * s, kept - 10.0 * s));
                sh.m_centre = c - behind * sh.along + 18.0 * s * sh.up;
                sh.m_radius = 7.0 * s;
            }
        }
        if (turn && !sh.m_free) {
            const auto arc_of = [&](Pt m, const CoupleRing& ring) {
                return trace([&](Canvas& d) { turned_arc(d, m, ring.radius, sh.ccw, color, s, ring.gap, ring.span); });
            };
            const auto now = trace([&](Canvas& d) { cut_moment_arc(d, sh, color, s); });
            Cost least = cost_of(now, arrows, own);
            // (Round its place and the nearest dozen others.)
            std::vector<Pt> round{sh.m_centre};
            for (const Pt& m : centres)
                if (round.size() < 13 && may_centre(m, 5.5 * s)) round.push_back(m);
            for (const Pt& m : round) {
                if (least == Cost{0, 0, 0}) break;
                for (double span : {230.0, 210.0, 190.0})
                    for (double radius : {10.0 * s, 7.0 * s, 5.5 * s})
                        for (int step = 0; step < 24; ++step) {
                            const CoupleRing ring{(sh.ccw ? 135.0 : 45.0) + 15.0 * step, radius, span};
                            if (&m != &round.front() && !may_centre(m, radius)) continue;
                            const Cost here = cost_of(arc_of(m, ring), arrows, own, least);
                            if (here < least) {
                                least = here;
                                sh.m_centre = m;
                                sh.m_radius = ring.radius;
                                sh.m_gap = ring.gap;
                                sh.m_span = ring.span;
                            }
                        }
            }
        }
        return sh;
    };
    int best_free = 0;
    CutShape best = shape_at(ps.view.p(r.point), best_free);
    const int all = best.keeps ? 4 : 2;
    if (best_free == all) return best;
    // The stretch of the member the cut may move over.
    double lo = 0.0, hi = r.length;
    for (const SceneLoad& ld : ps.scene.loads) {
        if (!ld.member || *ld.member != cut.member) continue;
        for (const std::optional<double>& e : {ld.a, ld.b})
            if (e) {
                if (*e < a - 1e-9) lo = std::max(lo, *e);
                if (*e > a + 1e-9) hi = std::min(hi, *e);
            }
    }
    const double px = ps.view.scale;  // pixels per unit of length
    if (px <= 0.0 || r.length <= 0.0) return best;
    // Clear of the loads that bound the stretch, and of a support's glyph
    // at a member's end.
    const auto supported = [&](const std::string& node) {
        return std::any_of(ps.scene.supports.begin(), ps.scene.supports.end(),
                           [&](const SceneSupport& sp) { return sp.node == node; });
    };
    const auto mk = ps.members.find(cut.member);
    const bool i_support = mk != ps.members.end() && supported(mk->second->i);
    const bool j_support = mk != ps.members.end() && supported(mk->second->j);
    // (A free end, or a joint with no support, only its dot.)
    const auto end_margin = [&](bool at_end, bool support) { return (!at_end ? 10.0 : support ? 18.0 : 6.0) * s / px; };
    const double lo_margin = end_margin(lo == 0.0, i_support);
    const double hi_margin = end_margin(hi == r.length, j_support);
    // Where the zigzag comes onto a couple's arc (a stroke within the
    // arc's reach, 24 px round its centre, meeting a mark), of the places
    // that free as much, one where it does not, else the one farthest from
    // the couples: there their arcs have the most room to turn or shrink
    // off it.
    const auto couple_room = [&](Pt c) {
        double d = 1e300;
        for (const Pt& o : couples) d = std::min(d, std::hypot(c.x - o.x, c.y - o.y));
        return d;
    };
    const auto on_couple = [&](Pt c) {
        if (couples.empty() || couple_room(c) > 24.0 * s + 18.0 * s) return false;
        for (const auto& g : zigzag(c)) {
            const bool near = std::any_of(couples.begin(), couples.end(), [&](Pt o) {
                return seg_distance(o, g.first, g.second) < 24.0 * s;
            });
            if (near && !clear_of_marks(ps, {g}, {}, gap)) return true;
        }
        return false;
    };
    bool best_on = on_couple(best.point);
    // Nearest the region's middle first (where the scene puts the cut).
    for (int step = 1; step <= 40 && best_free < all; ++step)
        for (const double sign : {1.0, -1.0}) {
            const double t = a + sign * step * 3.0 * s / px;
            if (t < lo + lo_margin || t > hi - hi_margin) continue;
            int free = 0;
            CutShape sh = shape_at(ps.view.p(at(ps.view, ps.scene, cut.member, t).point), free);
            const bool on = best_on || free >= best_free ? on_couple(sh.point) : false;
            if (free > best_free ||
                (free == best_free && best_on && (!on || couple_room(sh.point) > couple_room(best.point) + 0.5))) {
                best = sh;
                best_free = free;
                best_on = on;
                if (free == all) break;
            }
        }
    // Where some force found no free place, each turns or gives way as
    // above, at the cut's place so far and at its first one (the middle of
    // its region): the one whose forces come onto the loads' arrows and
    // the other marks least is drawn.
    if (best_free < all && best.keeps) {
        const auto drawn_cost = [&](const CutShape& sh) {
            const std::vector<std::pair<Pt, Pt>> arrows = load_arrows_near(ps, sh.point, 90.0 * s);
            const auto z = zigzag(sh.point);
            const auto v = trace([&](Canvas& d) { arrow(d, sh.v_tail, sh.v_tip, color, width_of(2.0, s), 7.0 * s); });
            std::vector<std::pair<Pt, Pt>> own = z;
            own.insert(own.end(), v.begin(), v.end());
            const Cost cm = cost_of(trace([&](Canvas& d) { cut_moment_arc(d, sh, color, s); }), arrows, own);
            Cost cv = cost_of(v, arrows, z, {1 << 30, 0, 0}, SHEAR_OFF_ARROWS);
            if (in_line_with(sh.v_tail, sh.v_tip, load_shafts_near(ps, sh.point, 90.0 * s), s)) ++std::get<0>(cv);
            return Cost{std::get<0>(cm) + std::get<0>(cv), std::get<1>(cm) + std::get<1>(cv), std::get<2>(cm) + std::get<2>(cv)};
        };
        // (A zigzag over a couple's arc weighs first: the cut's place is
        // read from it; then, over one, the room the couples have beside
        // it.)
        const auto zigzag_over = [&](const CutShape& sh) {
            return !on_couple(sh.point) ? std::pair{0, 0.0} : std::pair{1, -std::min(couple_room(sh.point), 1e6)};
        };
        int free = 0;
        const Pt first = ps.view.p(r.point);
        CutShape turned = shape_at(best.point, free, true);
        Cost least = drawn_cost(turned);
        const auto over = zigzag_over(turned);
        if (std::hypot(first.x - best.point.x, first.y - best.point.y) > 0.5 && (least != Cost{0, 0, 0} || over.first > 0)) {
            int at_first = 0;
            CutShape there = shape_at(first, at_first, true);
            if (const Cost c = drawn_cost(there); std::pair{zigzag_over(there), c} < std::pair{over, least}) turned = there;
        }
        best = turned;
    }
    return best;
}

}  // namespace

// The labels "V", "M" and "x" of the section cuts that keep a segment.
void cut_labels(Pass& ps) {
    const double s = ps.s;
    for (const CutShape& cs : ps.cut_shapes) {
        if (!cs.keeps) continue;
        const CutShape* sh = &cs;
        const Rgb color = ps.ctx.palette.unknown;
        // Beside its arrow or arc, else all round it (relative to `from`,
        // `centre` the middle of the mark), smaller down to 8 px.
        const auto around_it = [&](std::vector<Pt> first, Pt from, Pt centre, double reach) {
            for (const double r : {reach + 9.0 * s, reach + 15.0 * s, reach + 22.0 * s, reach + 30.0 * s})
                for (int k = 0; k < 12; ++k) {
                    const double ang = k * PI / 6.0;
                    first.push_back({centre.x + r * std::cos(ang) - from.x, centre.y + r * std::sin(ang) - from.y});
                }
            for (const Pt& o : ring(9.0 * s, 3)) first.push_back(o);
            // Last, every place close round it, nearest first: where the
            // places above are all taken (a short overhang, a support's
            // letter beside the cut), the letter still stands by its own
            // mark rather than by the other force's.
            for (double r = 4.0 * s; r <= reach + 50.0 * s; r += 2.0 * s)
                for (int k = 0; k < 24; ++k) {
                    const double ang = k * PI / 12.0;
                    first.push_back({centre.x + r * std::cos(ang) - from.x, centre.y + r * std::sin(ang) - from.y});
                }
            return first;
        };
        // A letter keeps 4.5 px clear of the other labels: against a label
        // it reads as part of it ("M P1 = 20.00 kN").
        const double clear = 4.5 * s;
        // Wholly before the zigzag's far jogs (4 px past the cut).
        const auto kept_side = [&](const Box& b) {
            for (const Pt& e : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x0, b.y1}, Pt{b.x1, b.y1}})
                if ((e.x - sh->point.x) * sh->along.x + (e.y - sh->point.y) * sh->along.y > 3.0 * s) return false;
            return true;
        };
        // The places of a letter in four tiers: where it reads as its own
        // mark's (nearer its arrow or arc, by 3 px, than any other mark: the
        // other force's, a reaction's arrow, a load's; the member it acts on
        // aside) and stands clear of the other labels; where it reads as
        // its own but stands close to a label; where it stands clear but
        // nearer another mark; and the rest.  The first two keep their
        // order, the last two nearest their own mark first.
        const auto own_places = [&](Pt xy, std::vector<Pt> offsets, std::string_view letter,
                                    const std::vector<std::pair<Pt, Pt>>& own) {
            std::vector<Pt> all{xy};
            for (const Pt& o : offsets) all.push_back(xy + o);
            const FontSpec font{12.0 * s, "serif", "italic"};
            const auto to_segs = [](const Box& b, Pt p, Pt q) {
                if (seg_hits_box(p, q, b)) return 0.0;
                double best = seg_distance({(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0}, p, q);
                for (const Pt& e : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x0, b.y1}, Pt{b.x1, b.y1}})
                    best = std::min(best, seg_distance(e, p, q));
                return best;
            };
            const auto is_own = [&](const std::pair<Pt, Pt>& g) {
                for (const auto& [p, q] : own)
                    if (seg_distance(g.first, p, q) < 0.5 && seg_distance(g.second, p, q) < 0.5) return true;
                return false;
            };
            const auto crowds = [&](const Box& b) {
                const Box g{b.x0 - clear, b.y0 - clear, b.x1 + clear, b.y1 + clear};
                return std::any_of(ps.ctx.placed.begin(), ps.ctx.placed.end(), [&](const Box& o) {
                    return std::min(g.x1, o.x1) > std::max(g.x0, o.x0) && std::min(g.y1, o.y1) > std::max(g.y0, o.y0);
                });
            };
            std::vector<Pt> tiers[4], past;
            std::vector<signed char> skip;
            std::vector<double> off[2];
            std::vector<std::uint32_t> near;
            for (Pt q : all) {
                // (Moved inside the figure as the label's fit moves it.)
                Box b = ps.d.text_box(q, "mm", letter, font);
                const double edge = 2.0 * s;
                if (b.x1 - b.x0 <= ps.W - 2.0 * edge && b.y1 - b.y0 <= ps.H - 2.0 * edge) {
                    q.x += b.x0 < edge ? edge - b.x0 : b.x1 > ps.W - edge ? ps.W - edge - b.x1 : 0.0;
                    q.y += b.y0 < edge ? edge - b.y0 : b.y1 > ps.H - edge ? ps.H - edge - b.y1 : 0.0;
                    b = ps.d.text_box(q, "mm", letter, font);
                }
                double mine = 1e300;
                for (const auto& [p, r] : own) mine = std::min(mine, to_segs(b, p, r));
                near.clear();
                const double reach = mine + 3.0 * s + 1.0;
                ps.ctx.marks.near({b.x0 - reach, b.y0 - reach, b.x1 + reach, b.y1 + reach}, near);
                bool owned = true;
                for (const std::uint32_t kk : near) {
                    const auto& g = ps.ctx.marks[kk];
                    // (Whether a mark is the letter's own or along a member
                    // is worked out once for all the places.)
                    if (kk >= skip.size()) skip.resize(ps.ctx.marks.size(), -1);
                    if (skip[kk] < 0) {
                        bool on_member = is_own(g);
                        for (const auto& [p, r] : ps.ends)
                            if (seg_distance(g.first, p, r) < 3.5 * s && seg_distance(g.second, p, r) < 3.5 * s)
                                on_member = true;
                        skip[kk] = on_member ? 1 : 0;
                    }
                    if (skip[kk] == 0 && to_segs(b, g.first, g.second) <= mine + 3.0 * s) {
                        owned = false;
                        break;
                    }
                }
                // (On the kept segment's side of the zigzag: past it, a
                // letter reads as the discarded part's.  The shear's arrow
                // always has room there; the moment's letter stands past
                // the zigzag only beside its own arc where no place before
                // it is free.)
                if (!kept_side(b)) {
                    if (letter == "V") {
                        past.push_back(q);
                        continue;
                    }
                    owned = false;
                }
                const bool crowded = crowds(b);
                tiers[(owned ? 0 : 2) + (crowded ? 1 : 0)].push_back(q);
                if (!owned) (crowded ? off[1] : off[0]).push_back(mine);
            }
            // (The others nearest their own mark first.)
            for (const std::size_t t : {2, 3}) {
                const std::vector<double>& d = off[t - 2];
                std::vector<std::size_t> by(tiers[t].size());
                for (std::size_t kk = 0; kk < by.size(); ++kk) by[kk] = kk;
                std::stable_sort(by.begin(), by.end(), [&](std::size_t x, std::size_t y) { return d[x] < d[y]; });
                std::vector<Pt> sorted;
                for (const std::size_t kk : by) sorted.push_back(tiers[t][kk]);
                tiers[t] = std::move(sorted);
            }
            tiers[3].insert(tiers[3].end(), past.begin(), past.end());
            return std::array<std::vector<Pt>, 4>{std::move(tiers[0]), std::move(tiers[1]), std::move(tiers[2]),
                                                  std::move(tiers[3])};
        };
        // The letter at the first free place, at its full size or smaller
        // down to 8 px, of its own places clear of the labels; else on a
        // leader (below); else of the places clear of them, else of its own
        // places; else at the first place (or the least covered) of them all.
        // Where no place by its mark is free and clear of the labels: the
        // letter at the nearest such place round it, at its full size or
        // 10 px, on a short leader from its mark that crosses no other mark
        // and no label (which says whose it is where a free place would
        // stand nearer another mark).
        // With `along`, the leader may start on its mark beside the member
        // (over the member's outline), never crossing it.
        const auto on_leader = [&](std::string_view letter, const std::vector<std::pair<Pt, Pt>>& own, bool along = false) {
            if (own.empty()) return false;
            Box ob{1e300, 1e300, -1e300, -1e300};
            for (const auto& [p, q] : own)
                ob = {std::min({ob.x0, p.x, q.x}), std::min({ob.y0, p.y, q.y}), std::max({ob.x1, p.x, q.x}),
                      std::max({ob.y1, p.y, q.y})};
            const Pt cm{(ob.x0 + ob.x1) / 2.0, (ob.y0 + ob.y1) / 2.0};
            const double reach = std::hypot(ob.x1 - ob.x0, ob.y1 - ob.y0) / 2.0;
            const auto is_own = [&](const std::pair<Pt, Pt>& g) {
                for (const auto& [p, q] : own)
                    if (seg_distance(g.first, p, q) < 0.5 && seg_distance(g.second, p, q) < 0.5) return true;
                return false;
            };
            std::optional<Fit> best;
            double best_len = 1e300, best_size = 0.0;
            Pt from{}, to{};
            std::vector<std::uint32_t> near;
            for (const double size : {std::trunc(12.0 * s), std::trunc(10.0 * s)}) {
                const FontSpec font{size, "serif", "italic"};
                for (double r = reach + 12.0 * s; r <= reach + (along ? 88.0 : 64.0) * s && !best; r += 4.0 * s)
                    for (int kk = 0; kk < 24; ++kk) {
                        const Pt q{cm.x + r * std::cos(kk * PI / 12.0), cm.y + r * std::sin(kk * PI / 12.0)};
                        const Fit f = fit(ps.ctx, ps.d, {q}, letter, font, "mm", 2.0 * s, true);
                        if (!f.free || !kept_side(f.box)) continue;
                        const Box g{f.box.x0 - clear, f.box.y0 - clear, f.box.x1 + clear, f.box.y1 + clear};
                        if (std::any_of(ps.ctx.placed.begin(), ps.ctx.placed.end(), [&](const Box& o) {
                                return std::min(g.x1, o.x1) > std::max(g.x0, o.x0) &&
                                       std::min(g.y1, o.y1) > std::max(g.y0, o.y0);
                            }))
                            continue;
                        // From the mark's point nearest the letter to its box.
                        const Box lb = grow(f.box, 2.0 * s, 2.0 * s);
                        const Pt mid{(lb.x0 + lb.x1) / 2.0, (lb.y0 + lb.y1) / 2.0};
                        Pt a{}, b{};
                        double len = 1e300;
                        for (const auto& [p, e] : own) {
                            const double dx = e.x - p.x, dy = e.y - p.y, l2 = dx * dx + dy * dy;
                            const double t = l2 > 0.0 ? std::clamp(((mid.x - p.x) * dx + (mid.y - p.y) * dy) / l2, 0.0, 1.0) : 0.0;
                            const Pt on{p.x + t * dx, p.y + t * dy};
                            const Pt edge{std::clamp(on.x, lb.x0, lb.x1), std::clamp(on.y, lb.y0, lb.y1)};
                            const double d = std::hypot(edge.x - on.x, edge.y - on.y);
                            if (d < len) len = d, a = on, b = edge;
                        }
                        if (len < 6.0 * s || len >= best_len) continue;
                        bool crosses = false;
                        near.clear();
                        ps.ctx.marks.near({std::min(a.x, b.x) - 2.0 * s, std::min(a.y, b.y) - 2.0 * s,
                                           std::max(a.x, b.x) + 2.0 * s, std::max(a.y, b.y) + 2.0 * s},
                                          near);
                        const auto along_member = [&](const std::pair<Pt, Pt>& g) {
                            return std::any_of(ps.ends.begin(), ps.ends.end(), [&](const auto& m) {
                                return seg_distance(g.first, m.first, m.second) < 3.0 * s &&
                                       seg_distance(g.second, m.first, m.second) < 3.0 * s;
                            });
                        };
                        for (const std::uint32_t m : near) {
                            const auto& gm = ps.ctx.marks[m];
                            if (!is_own(gm) && !(along && along_member(gm)) && seg_gap(a, b, gm.first, gm.second) < 2.0 * s)
                                crosses = true;
                        }
                        for (const auto& [p, e] : ps.ends)
                            if (along ? seg_gap(a, b, p, e) == 0.0 || seg_distance(b, p, e) < 2.0 * s
                                      : seg_gap(a, b, p, e) < 2.0 * s)
                                crosses = true;
                        for (const Box& o : ps.ctx.placed)
                            if (seg_hits_box(a, b, grow(o, 3.0 * s, 3.0 * s))) crosses = true;
                        near.clear();
                        ps.ctx.discs.near({std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)},
                                          near);
                        for (const std::uint32_t m : near)
                            if (seg_hits_box(a, b, grow(ps.ctx.discs[m], 2.0 * s, 2.0 * s))) crosses = true;
                        if (crosses) continue;
                        best = f;
                        best_len = len;
                        best_size = size;
                        from = a;
                        to = b;
                    }
            }
            if (!best) return false;
            ps.d.line(from, to, color, std::max(1.0, std::trunc(s)));
            ps.ctx.marks.push_back({from, to});
            text(ps.ctx, ps.d, best->point, letter, best_size, color, "mm", "italic", "serif");
            ps.ctx.placed.push_back(grow(best->box, clear, clear));
            return true;
        };
        const auto write = [&](std::string_view letter, const std::array<std::vector<Pt>, 4>& tiers, std::size_t near,
                               const std::vector<std::pair<Pt, Pt>>& own) {
            // (Its own places by a label: at a smaller size where that
            // keeps it clear of the label.)
            const auto own_and_apart = [&] {
                for (double sz = std::trunc(11.0 * s); sz >= std::trunc(8.0 * s); sz -= 1.0) {
                    const FontSpec small{sz, "serif", "italic"};
                    std::vector<Pt> apart;
                    for (const Pt& q : tiers[1]) {
                        const Box b = ps.d.text_box(q, "mm", letter, small);
                        const Box g{b.x0 - clear, b.y0 - clear, b.x1 + clear, b.y1 + clear};
                        if (std::none_of(ps.ctx.placed.begin(), ps.ctx.placed.end(), [&](const Box& o) {
                                return std::min(g.x1, o.x1) > std::max(g.x0, o.x0) &&
                                       std::min(g.y1, o.y1) > std::max(g.y0, o.y0);
                            }))
                            apart.push_back(q);
                    }
                    if (apart.empty()) continue;
                    const Fit f = fit(ps.ctx, ps.d, apart, letter, small, "mm", 2.0 * s, true);
                    if (!f.free) continue;
                    text(ps.ctx, ps.d, f.point, letter, sz, color, "mm", "italic", "serif");
                    ps.ctx.placed.push_back(grow(f.box, clear, clear));
                    return true;
                }
                return false;
            };
            for (const std::size_t tier : {0, 2, 1}) {
                if (tier == 2 && on_leader(letter, own)) return;
                if (tier == 2) {
                    // (Else on a leader from beside the member.)
                    if (on_leader(letter, own, true)) return;
                    // (Else by its own mark, smaller, rather than where it
                    // reads as another's.)
                    if (!tiers[1].empty() && own_and_apart()) return;
                }
                if (tiers[tier].empty()) continue;
                for (double sz = std::trunc(12.0 * s); sz >= std::trunc(8.0 * s); sz -= 1.0) {
                    const Fit f = fit(ps.ctx, ps.d, tiers[tier], letter, {sz, "serif", "italic"}, "mm", 2.0 * s, true);
                    if (f.free) {
                        text(ps.ctx, ps.d, f.point, letter, sz, color, "mm", "italic", "serif");
                        // (The labels placed later keep as clear of it.)
                        ps.ctx.placed.push_back(grow(f.box, clear, clear));
                        return;
                    }
                }
            }
            std::vector<Pt> ordered;
            for (const auto& tier : tiers) ordered.insert(ordered.end(), tier.begin(), tier.end());
            std::vector<Pt> rel;
            for (std::size_t kk = 1; kk < ordered.size(); ++kk) rel.push_back(ordered[kk] - ordered[0]);
            text(ps.ctx, ps.d, ordered[0], letter, 12.0 * s, color, "mm", "italic", "serif", rel, false, 8.0 * s, near);
            if (!ps.ctx.placed.empty()) ps.ctx.placed.push_back(grow(ps.ctx.placed.back(), clear, clear));
        };
        const auto traced = [&](const std::function<void(Canvas&)>& draw) {
            Traced tr(ps.W, ps.H, ps.d.measurer());
            draw(tr);
            return tr.segs;
        };
        const auto v_segs = traced([&](Canvas& d) { arrow(d, sh->v_tail, sh->v_tip, color, width_of(2.0, s), 7.0 * s); });
        const Pt m = sh->m_centre;
        const double mr = sh->m_radius > 0.0 ? sh->m_radius : 10.0 * s;
        const auto m_segs = traced([&](Canvas& d) { cut_moment_arc(d, *sh, color, s); });
        const Pt t{(sh->v_tail.x + sh->v_tip.x) / 2.0, (sh->v_tail.y + sh->v_tip.y) / 2.0};
        const auto v_tiers =
            own_places({t.x - 10.0 * s, t.y},
                       around_it({{20.0 * s, 0.0}, {0.0, 18.0 * s}, {20.0 * s, 18.0 * s}}, {t.x - 10.0 * s, t.y}, t,
                                 6.0 * s),
                       "V", v_segs);
        write("V", v_tiers, 4, v_segs);
        // Below the beam first: its loads take the room above it.
        const Pt m_first{m.x - 16.0 * s, m.y + 16.0 * s};
        const auto m_tiers = own_places(
            m_first,
            around_it({{0.0, -30.0 * s}, {-8.0 * s, 8.0 * s}, {-8.0 * s, -38.0 * s}, {32.0 * s, -38.0 * s}}, m_first, m,
                      mr),
            "M", m_segs);
        write("M", m_tiers, 5, m_segs);
        if (!sh->x_dimension) continue;
        const Pt mid{(sh->x_from.x + sh->x_to.x) / 2.0, (sh->x_from.y + sh->x_to.y) / 2.0};
        text(ps.ctx, ps.d, mid - 9.0 * s * sh->up, "x", 13.0 * s, ps.ctx.palette.dim, "mm", "italic", "serif",
             {9.0 * s * sh->up + 9.0 * s * sh->up, 14.0 * s * sh->along, -14.0 * s * sh->along});
    }
}

namespace {

// A beam cut as drawn: its zigzag, and where it keeps a segment, the shear
// and moment on the kept segment's face, in their positive senses, and the
// distance x from the beam's first joint, dimensioned below the reaction
// arrows.
void draw_cut(const Pass& ps, Canvas& d, const CutShape& sh) {
    const double s = ps.s;
    d.polyline(cut_zigzag(sh.point, sh.dir, s), ps.ctx.palette.hil, width_of(2.0, s));
    if (!sh.keeps) return;
    const Rgb color = ps.ctx.palette.unknown;
    arrow(d, sh.v_tail, sh.v_tip, color, width_of(2.0, s), 7.0 * s);
    cut_moment_arc(d, sh, color, s);
    if (!sh.x_dimension) return;
    const Rgb dim = ps.ctx.palette.dim;
    const double w = std::max(1.0, std::trunc(s));
    d.line(sh.x_from, sh.x_to, dim, w);
    for (const Pt& e : {sh.x_from, sh.x_to}) {
        d.line(e - 7.0 * s * sh.up, e + 7.0 * s * sh.up, dim, w);
        d.line(e - 4.0 * s * sh.along + 4.0 * s * sh.up, e + 4.0 * s * sh.along - 4.0 * s * sh.up, dim, w);
    }
}

}  // namespace

void cut_places(Pass& ps) {
    // The pass that finds the marks leaves the beam cuts out: each is
    // placed against the others' marks and adds its own once placed.
    ps.cut_shapes.clear();
    // (The loads' arrows are found as drawn, against the members' ends:
    // those member_layer keeps, here before it draws them.)
    const bool ends_before = ps.ends.empty();
    if (ends_before)
        for (const SceneMember& m : ps.scene.members)
            ps.ends.emplace_back(ps.view.p(ps.view.at_node(m.i)), ps.view.p(ps.view.at_node(m.j)));
    for (const SceneCut& cut : ps.scene.cuts) {
        if (ps.members.count(cut.member) == 0 || ps.ctx.collecting) continue;
        ps.cut_shapes.push_back(place_cut(ps, cut));
        Traced marks(ps.W, ps.H, ps.d.measurer());
        draw_cut(ps, marks, ps.cut_shapes.back());
        for (const auto& g : marks.segs) ps.ctx.marks.push_back(g);
    }
    if (ends_before) ps.ends.clear();
    // What lies beyond the first cut that keeps a segment is the part it
    // discards: drawn faint, past the zigzag, with the loads acting on it
    // (their arrows and names wherever they reach).
    if (ps.faint != nullptr)
        for (const CutShape& sh : ps.cut_shapes)
            if (sh.keeps) {
                ps.faint->set(sh.point, sh.along, 8.0 * ps.s);
                std::set<std::string> kept_names, gone_names;
                for (const SceneLoad& ld : ps.scene.loads)
                    if (ld.label) (acts_beyond_cut(ps, ld) ? gone_names : kept_names).insert(*ld.label);
                for (const std::string& name : gone_names)
                    if (kept_names.count(name) == 0) ps.faint->veil_text(name);
                break;
            }
    // A truss section's discarded part lies beyond its section line (drawn
    // through the cut members' middles), away from the kept joints.
    if (ps.faint == nullptr || !ps.scene.truss_cut || ps.scene.truss_side.empty()) return;
    std::vector<Pt> pts;
    for (const std::string& key : *ps.scene.truss_cut) {
        if (ps.members.count(key) == 0) continue;
        const auto [a, b] = member_points(ps.view, ps.scene, key);
        pts.push_back(ps.view.p((a.x + b.x) / 2.0, (a.y + b.y) / 2.0));
    }
    if (pts.empty()) return;
    std::stable_sort(pts.begin(), pts.end(), [](Pt p, Pt q) { return p.y < q.y; });
    const Pt top = pts.front(), bot = pts.back();
    Pt n{0.0, 0.0};
    const double len = std::hypot(bot.x - top.x, bot.y - top.y);
    if (len < 1e-9) n = {1.0, 0.0};
    else n = {(bot.y - top.y) / len, -(bot.x - top.x) / len};
    Pt kept_mid{0.0, 0.0};
    for (const std::string& j : ps.scene.truss_side)
        kept_mid = kept_mid + (1.0 / static_cast<double>(ps.scene.truss_side.size())) * ps.view.p(ps.view.at_node(j));
    if ((kept_mid.x - top.x) * n.x + (kept_mid.y - top.y) * n.y > 0.0) n = -1.0 * n;
    ps.faint->set(top, n, 6.0 * ps.s, true);
}

bool acts_beyond_cut(const Pass& ps, const SceneLoad& ld) {
    if (ps.faint == nullptr) return false;
    // (Past the cut's line, however near it: the cut stands between the
    // loads that bound its region.)
    if (ld.node) return ps.view.node.count(*ld.node) != 0 && ps.faint->past(ps.view.p(ps.view.at_node(*ld.node)));
    if (!ld.member || !ld.a || ps.members.count(*ld.member) == 0) return false;
    for (const std::optional<double>& e : {ld.a, ld.b})
        if (e && !ps.faint->past(ps.view.p(at(ps.view, ps.scene, *ld.member, *e).point))) return false;
    return true;
}

void cut_layer(Pass& ps) {
    const double s = ps.s;
    std::size_t next = 0;
    for (const SceneCut& cut : ps.scene.cuts) {
        if (ps.members.count(cut.member) == 0 || ps.ctx.collecting || next >= ps.cut_shapes.size()) continue;
        const CutShape& sh = ps.cut_shapes[next++];
        // The cut member beyond the zigzag, faint as the rest of the part
        // the cut discards (drawn whole with the kept part's members).
        if (sh.keeps && ps.faint != nullptr) {
            const auto mk = ps.members.find(cut.member);
            const Pt a = ps.view.p(ps.view.at_node(mk->second->i)), b = ps.view.p(ps.view.at_node(mk->second->j));
            const auto ahead = [&](Pt q) { return (q.x - sh.point.x) * sh.along.x + (q.y - sh.point.y) * sh.along.y; };
            const Pt far = ahead(a) > ahead(b) ? a : b;
            if (ahead(far) > 9.0 * s) solid(ps.d, sh.point + 9.0 * s * sh.along, far, ps.ctx.palette.ink, ps.lw);
        }
        draw_cut(ps, ps.d, sh);
    }
    // A sketch says so.
    if (!ps.scene.sketch.empty() && !ps.ctx.collecting) ps.ctx.legend.push_back({"Not to scale", ps.ctx.palette.dim});
    if (ps.scene.truss_cut) {
        std::vector<Pt> pts;
        for (const std::string& key : *ps.scene.truss_cut) {
            const auto [a, b] = member_points(ps.view, ps.scene, key);
            pts.push_back(ps.view.p((a.x + b.x) / 2.0, (a.y + b.y) / 2.0));
        }
        if (pts.empty()) return;
        std::stable_sort(pts.begin(), pts.end(), [](Pt p, Pt q) { return p.y < q.y; });
        const Pt top{pts.front().x, pts.front().y - 30.0 * s};
        const Pt bot{pts.back().x, pts.back().y + 30.0 * s};
        const std::set<std::string> kept(ps.scene.truss_side.begin(), ps.scene.truss_side.end());
        // Which side of the section line a point is on, and the kept
        // portion's side (that of its joints' middle).
        const auto side = [&](Pt q) { return (bot.x - top.x) * (q.y - top.y) - (bot.y - top.y) * (q.x - top.x); };
        Pt kept_mid{0.0, 0.0};
        for (const std::string& j : ps.scene.truss_side)
            kept_mid = kept_mid + (1.0 / static_cast<double>(ps.scene.truss_side.size())) * ps.view.p(ps.view.at_node(j));
        const double kept_side = ps.scene.truss_side.empty() ? 0.0 : side(kept_mid);
        // (Wholly, or at least its middle: a name across the section line
        // still reads as the kept portion's.)
        const auto on_kept_side = [&](const Box& b, bool wholly = true) {
            if (kept_side == 0.0) return true;
            if (!wholly) return side({(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0}) * kept_side > 0.0;
            for (const Pt& e : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x0, b.y1}, Pt{b.x1, b.y1}})
                if (side(e) * kept_side < 0.0) return false;
            return true;
        };
        // A cut member is highlighted on the kept portion only: from the
        // section line on to its other joint it is drawn as the rest of
        // the discarded part.
        for (const std::string& key : *ps.scene.truss_cut) {
            const auto found = ps.members.find(key);
            if (found == ps.members.end() || ps.hl.count(key) != 0) continue;
            const SceneMember& m = *found->second;
            const bool i_kept = kept.count(m.i) != 0, j_kept = kept.count(m.j) != 0;
            if (i_kept == j_kept) continue;
            const Pt a = ps.view.p(ps.view.at_node(i_kept ? m.i : m.j));
            const Pt b = ps.view.p(ps.view.at_node(i_kept ? m.j : m.i));
            const double sa = side(a), sb = side(b);
            const double t = sa != sb ? std::clamp(sa / (sa - sb), 0.0, 1.0) : 0.5;
            const Pt at = a + t * (b - a);
            solid(ps.d, at, b, WHITE, width_of(4.0, s) + 2.0);
            solid(ps.d, at, b, ps.ctx.palette.fade, ps.lw);
        }
        dashed(ps.d, top, bot, ps.ctx.palette.hil, width_of(2.5, s), 9.0 * s);
        // The cut members' forces and their names are the kept part's,
        // wherever they stand.
        struct Hold {
            FaintBeyond* f;
            explicit Hold(FaintBeyond* f) : f(f) { if (f) f->hold(true); }
            ~Hold() { if (f) f->hold(false); }
            Hold(const Hold&) = delete;
            Hold& operator=(const Hold&) = delete;
        } hold(ps.faint);
        // Each cut member's force on the kept portion, drawn as tension: an
        // arrow on the member's kept half pointing at the cut, away from
        // its kept joint, named beside it.
        struct CutArrow {
            std::string key;
            Pt tail, tip, u, n, c;
        };
        std::vector<CutArrow> arrows;
        for (const std::string& key : *ps.scene.truss_cut) {
            const auto found = ps.members.find(key);
            if (found == ps.members.end()) continue;
            const SceneMember& m = *found->second;
            const bool i_kept = kept.count(m.i) != 0, j_kept = kept.count(m.j) != 0;
            if (i_kept == j_kept) continue;
            const Pt a = ps.view.p(ps.view.at_node(i_kept ? m.i : m.j));
            const Pt b = ps.view.p(ps.view.at_node(i_kept ? m.j : m.i));
            const double len = std::hypot(b.x - a.x, b.y - a.y);
            if (len < 1e-9) continue;
            const Pt u{(b.x - a.x) / len, (b.y - a.y) / len};
            const Pt mid{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
            const double gap = 6.0 * s, shaft = std::min(30.0 * s, 0.3 * len);
            const Pt tip{mid.x - u.x * gap, mid.y - u.y * gap};
            const Pt tail{tip.x - u.x * shaft, tip.y - u.y * shaft};
            arrow(ps.d, tail, tip, ps.ctx.palette.unknown, width_of(2.0, s), 8.0 * s);
            arrows.push_back({key, tail, tip, u, {-u.y, u.x}, {(tail.x + tip.x) / 2.0, (tail.y + tip.y) / 2.0}});
        }
        const FontSpec font{11.0 * s, "serif", "regular"};
        // How far a name's box lies from an arrow's shaft.
        const auto to_shaft = [](const Box& b, const CutArrow& ar) {
            if (seg_hits_box(ar.tail, ar.tip, b)) return 0.0;
            double best = seg_distance({(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0}, ar.tail, ar.tip);
            for (const Pt& e : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x0, b.y1}, Pt{b.x1, b.y1}})
                best = std::min(best, seg_distance(e, ar.tail, ar.tip));
            return best;
        };
        // A name reads as its own force's where its own arrow is nearer it
        // than any other cut member's.
        // Nor nearer a member of the kept portion (wholly on its side),
        // where it reads as that member's force.
        std::vector<std::pair<Pt, Pt>> kept_members;
        for (const SceneMember& m : ps.scene.members)
            if (kept.count(m.i) != 0 && kept.count(m.j) != 0)
                kept_members.push_back({ps.view.p(ps.view.at_node(m.i)), ps.view.p(ps.view.at_node(m.j))});
        const auto to_line = [](const Box& b, Pt p, Pt q) {
            if (seg_hits_box(p, q, b)) return 0.0;
            double best = 1e300;
            for (const Pt& e : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x0, b.y1}, Pt{b.x1, b.y1}})
                best = std::min(best, seg_distance(e, p, q));
            for (const Pt& e : {p, q})
                best = std::min(best, std::hypot(std::max({b.x0 - e.x, 0.0, e.x - b.x1}),
                                                 std::max({b.y0 - e.y, 0.0, e.y - b.y1})));
            return best;
        };
        const auto owns = [&](const Box& b, const CutArrow& ar) {
            const double own = to_shaft(b, ar);
            return std::all_of(arrows.begin(), arrows.end(),
                               [&](const CutArrow& o) { return &o == &ar || own + 2.0 * s < to_shaft(b, o); }) &&
                   std::all_of(kept_members.begin(), kept_members.end(),
                               [&](const auto& m) { return own < to_line(b, m.first, m.second); });
        };
        // "F" with the member's name as its subscript, as the equations
        // write it, centred where the plain name's box stands (which holds
        // it: the subscript is smaller).
        const FontSpec f_font{11.0 * s, "serif", "italic"}, sub_font{0.82 * 11.0 * s, "serif", "regular"};
        const auto write = [&](const Fit& f, const std::string& key) {
            ps.ctx.placed.push_back(f.box);
            took_text(ps.ctx, f.box, key);
            ps.d.rectangle(grow(f.box, 3.0, 2.0), WHITE);
            const double wf = ps.d.advance("F", f_font), wk = ps.d.advance(key, sub_font);
            const double x = f.point.x - (wf + wk) / 2.0;
            ps.d.text({x, f.point.y - 1.0 * s}, "lm", "F", f_font, ps.ctx.palette.unknown);
            ps.d.text({x + wf, f.point.y + 2.0 * s}, "lm", key, sub_font, ps.ctx.palette.unknown);
        };
        // The box of a name as written at `at`, the subscript with it.
        const auto box_at = [&](Pt at, const std::string& name) {
            const std::string key = name.substr(1);
            const double wf = ps.d.advance("F", f_font), wk = ps.d.advance(key, sub_font);
            const double x = at.x - (wf + wk) / 2.0;
            const Box a = ps.d.text_box({x, at.y - 1.0 * s}, "lm", "F", f_font);
            const Box b = ps.d.text_box({x + wf, at.y + 2.0 * s}, "lm", key, sub_font);
            return Box{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
        };
        // The diagonals' names first: they have the least room.
        std::vector<const CutArrow*> order;
        for (const CutArrow& ar : arrows)
            if (std::fabs(ar.u.x) > 0.1 && std::fabs(ar.u.y) > 0.1) order.push_back(&ar);
        for (const CutArrow& ar : arrows)
            if (!(std::fabs(ar.u.x) > 0.1 && std::fabs(ar.u.y) > 0.1)) order.push_back(&ar);
        for (const CutArrow* pa : order) {
            const CutArrow& ar = *pa;
            const std::string name = "F" + ar.key;
            const Pt u = ar.u, n = ar.n, c = ar.c;
            // Beside the shaft on either side, further off, then behind
            // the tail; where the section line, the other cut members and
            // their names take all of those, further out still.
            std::vector<Pt> around;
            for (const double side : {-1.0, 1.0})
                for (const double off : {14.0, 22.0, 30.0})
                    for (const double back : {0.0, 12.0, -8.0})
                        around.push_back({side * n.x * off * s - u.x * back * s - n.x * 14.0 * s,
                                          side * n.y * off * s - u.y * back * s - n.y * 14.0 * s});
            for (const double back : {24.0, 34.0})
                around.push_back({-u.x * back * s - n.x * 14.0 * s, -u.y * back * s - n.y * 14.0 * s});
            for (const double side : {-1.0, 1.0})
                for (const double off : {40.0, 50.0})
                    for (const double back : {0.0, 16.0, 32.0})
                        around.push_back({side * n.x * off * s - u.x * back * s - n.x * 14.0 * s,
                                          side * n.y * off * s - u.y * back * s - n.y * 14.0 * s});
            // Last, ahead of the head toward the cut, on either side: in the
            // corner a diagonal makes with the chord or post it meets.
            for (const double side : {1.0, -1.0})
                for (const double ahead : {16.0, 24.0, 32.0})
                    for (const double off : {18.0, 26.0, 34.0})
                        around.push_back({side * n.x * off * s + u.x * ahead * s - n.x * 14.0 * s,
                                          side * n.y * off * s + u.y * ahead * s - n.y * 14.0 * s});
            const Pt first{c.x + n.x * 14.0 * s, c.y + n.y * 14.0 * s};
            std::vector<Pt> places{first};
            for (const Pt& o : around) places.push_back(first + o);
            // Where it reads as its own force's, and is free.
            if (!ps.ctx.collecting) {
                // On the kept portion's side of the section line first,
                // then across it.
                bool written = false;
                for (const int level : {0, 1, 2}) {
                    std::vector<Pt> owned;
                    for (const Pt& q : places) {
                        const Box b = box_at(q, name);
                        if ((owns(b, ar) || owns(ps.d.text_box(q, "mm", name, font), ar)) && (level == 2 || on_kept_side(b, level == 0))) owned.push_back(q);
                    }
                    if (owned.empty()) continue;
                    const Fit f = fit(ps.ctx, ps.d, owned, name, font, "mm", 2.0 * s, true);
                    if (f.free) {
                        write(f, ar.key);
                        written = true;
                        break;
                    }
                }
                if (written) continue;
                // Else the nearest free place round the arrow, on a leader
                // from its shaft that says whose name it is: the leader
                // crosses no member of the kept part (the faint discarded
                // part and the section line it may), no other name, and
                // keeps clear of the other cut members' arrows.
                std::optional<Fit> best;
                Pt from{}, to{};
                double best_d = 1e300;
                // (On the kept portion's side first.)
                for (int pass_no = 0; pass_no < 2 && !best; ++pass_no)
                for (double r = 26.0; r <= 122.0 && !best; r += 8.0)
                    for (int kk = 0; kk < 24; ++kk) {
                        const double a = kk * PI / 12.0;
                        const Pt q{c.x + r * s * std::cos(a), c.y + r * s * std::sin(a)};
                        const Fit f = fit(ps.ctx, ps.d, {q}, name, font, "mm", 2.0 * s, true);
                        if (!f.free || (pass_no == 0 && !on_kept_side(f.box, false))) continue;
                        const Box bg = grow(box_at(f.point, name), 3.0, 2.0);
                        // The leader: from the shaft's point nearest the box
                        // to the box's edge.
                        const Pt mid{(bg.x0 + bg.x1) / 2.0, (bg.y0 + bg.y1) / 2.0};
                        const double t = std::clamp(((mid.x - ar.tail.x) * u.x + (mid.y - ar.tail.y) * u.y) /
                                                        std::max(1e-9, std::hypot(ar.tip.x - ar.tail.x, ar.tip.y - ar.tail.y)),
                                                    0.0, 1.0);
                        const Pt on = ar.tail + t * (ar.tip - ar.tail);
                        const Pt edge{std::clamp(on.x, bg.x0, bg.x1), std::clamp(on.y, bg.y0, bg.y1)};
                        const double dd = std::hypot(edge.x - on.x, edge.y - on.y);
                        if (dd >= best_d) continue;
                        bool crosses = false;
                        for (std::size_t mk = 0; mk < ps.scene.members.size() && !crosses; ++mk) {
                            const SceneMember& m = ps.scene.members[mk];
                            if (m.key == ar.key || m.style == k::STYLE_FADED) continue;
                            const auto [p, q2] = ps.ends[mk];
                            crosses = seg_gap(on, edge, p, q2) < 1.0 && seg_distance(on, p, q2) > 1.0;
                        }
                        for (const Box& o : ps.ctx.placed)
                            if (!crosses && seg_hits_box(on, edge, o)) crosses = true;
                        for (const CutArrow& o : arrows)
                            if (!crosses && &o != &ar && seg_gap(on, edge, o.tail, o.tip) < 6.0 * s) crosses = true;
                        if (crosses) continue;
                        best = f;
                        best_d = dd;
                        from = on;
                        to = edge;
                    }
                if (best) {
                    ps.d.line(from, to, ps.ctx.palette.unknown, std::max(1.0, std::trunc(s)));
                    block(ps.ctx, from, to, 1.0 * s);
                    write(*best, ar.key);
                    continue;
                }
            }
            if (ps.ctx.collecting) continue;
            std::vector<Pt> rest{first};
            for (const Pt& o : around) rest.push_back(first + o);
            for (double r = 40.0; r <= 120.0; r += 8.0)
                for (int kk = 0; kk < 24; ++kk)
                    rest.push_back({ar.c.x + r * s * std::cos(kk * PI / 12.0), ar.c.y + r * s * std::sin(kk * PI / 12.0)});
            write(fit(ps.ctx, ps.d, rest, name, font, "mm", 2.0 * s, true), ar.key);
        }
    }
}

}  // namespace ui_tk::figure_render::pass
