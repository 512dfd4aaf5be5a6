// The letters of the beam cuts: V, M and N beside their own arrows and arc,
// and x over the cut's distance, each clear of the figure's other marks.
#include "ui_tk/figure_cuts_parts.hpp"

#include "solution/scene_keys.hpp"

#include <array>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <tuple>

namespace ui_tk::figure_render::pass {

namespace k = solution::scene_keys;
using namespace detail;

// The labels "V", "M" and "x" of the section cuts that keep a segment, or
// with `axial`, "N" of those that draw it.
void cut_letters(Pass& ps, bool axial) {
    const double s = ps.s;
    for (CutShape& cs : ps.cut_shapes) {
        if (!cs.keeps || (axial && !cs.axial)) continue;
        const CutShape* sh = &cs;
        // What the letters are drawn on: the figure, or for N, kept to be
        // drawn with its arrow.
        Canvas* pen = &ps.d;
        const Rgb color = ps.ctx.palette.unknown;
        // Beside its arrow or arc, else all round it (relative to `from`,
        // `centre` the middle of the mark), smaller down to 8 px.
        const auto around_it = [&](std::vector<Pt> first, Pt from, Pt centre, double reach, bool fine = false) {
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
            // With `fine`, the places between those, close round it: a
            // letter between a label and another letter close by its arc
            // finds the gap the coarser steps pass over.
            if (fine)
                for (double r = 4.0 * s; r <= reach + 16.0 * s; r += 2.0 * s)
                    for (int k = 0; k < 24; ++k) {
                        const double ang = (k + 0.5) * PI / 12.0;
                        first.push_back({centre.x + r * std::cos(ang) - from.x, centre.y + r * std::sin(ang) - from.y});
                    }
            return first;
        };
        // A letter keeps 4.5 px clear of the other labels: against a label
        // it reads as part of it ("M P1 = 20.00 kN").
        const double clear = 4.5 * s;
        // Nor does it stand among a distributed load's arrows, where it
        // reads as that load's name.
        const std::vector<std::vector<Pt>> spread_areas = distributed_areas_near(ps, sh->point, 160.0 * s);
        const auto in_spread = [&](const Box& b) {
            return std::any_of(spread_areas.begin(), spread_areas.end(),
                               [&](const std::vector<Pt>& a) { return box_meets_polygon(b, a); });
        };
        // Wholly before the zigzag's far jogs (4 px past the cut).
        const auto kept_side = [&](const Box& b) {
            for (const Pt& e : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x0, b.y1}, Pt{b.x1, b.y1}})
                if ((e.x - sh->point.x) * sh->along.x + (e.y - sh->point.y) * sh->along.y > 3.0 * s) return false;
            return true;
        };
        // N's letter stands past the zigzag, by its arrow: back over the
        // kept segment it would read as the shear's or the moment's.
        const auto ahead_side = [&](const Box& b) {
            for (const Pt& e : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x0, b.y1}, Pt{b.x1, b.y1}})
                if ((e.x - sh->point.x) * sh->along.x + (e.y - sh->point.y) * sh->along.y < 4.0 * s) return false;
            return true;
        };
        const auto own_side = [&](std::string_view letter, const Box& b) {
            return letter == "N" ? ahead_side(b) : kept_side(b);
        };
        // The places of a letter in four tiers: where it reads as its own
        // mark's (nearer its arrow or arc, by 3 px, than any other mark: the
        // other force's, a reaction's arrow, a load's; the member it acts on
        // aside) and stands clear of the other labels; where it reads as
        // its own but stands close to a label; where it stands clear but
        // nearer another mark; and the rest.  The first two keep their
        // order (the moment's, nearest its arc first, see below), the last
        // two nearest their own mark first.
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
            std::vector<Pt> tiers[4], past, beside;
            std::vector<signed char> skip;
            std::vector<double> off[2], by_own[2], by_beside;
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
                // the zigzag only close beside its own arc, where no place
                // before it lies as near (below), else where no place
                // before it is free.)
                if (letter == "N") {
                    if (!ahead_side(b)) {
                        past.push_back(q);
                        continue;
                    }
                } else if (!kept_side(b)) {
                    if (letter == "V") {
                        past.push_back(q);
                        continue;
                    }
                    if (owned && !in_spread(b) && !crowds(b) && mine <= 12.0 * s) {
                        beside.push_back(q);
                        by_beside.push_back(mine);
                        continue;
                    }
                    owned = false;
                }
                if (in_spread(b)) owned = false;
                const bool crowded = crowds(b);
                tiers[(owned ? 0 : 2) + (crowded ? 1 : 0)].push_back(q);
                (owned ? by_own : off)[crowded ? 1 : 0].push_back(mine);
            }
            // The moment's letter stands by its arc as a textbook writes
            // it: its own places within 4 px steps of the arc first, in
            // their order (one 12 px off the arc with a place free beside
            // it reads as loose).  Beside the arc's far side its box may
            // reach past the zigzag: where no place before the zigzag lies
            // within 12 px of the arc, one there, as near it and clear of
            // the rest, comes before those further off.
            if (letter == "M")
                for (const std::size_t t : {0, 1}) {
                    std::vector<Pt> pts = tiers[t];
                    std::vector<double> d = by_own[t];
                    if (t == 0) {
                        pts.insert(pts.end(), beside.begin(), beside.end());
                        d.insert(d.end(), by_beside.begin(), by_beside.end());
                    }
                    const auto step = [&](std::size_t kk) { return std::floor(d[kk] / (4.0 * s)); };
                    const auto within = [&](std::size_t kk) { return d[kk] <= 12.0 * s; };
                    const std::size_t kept = tiers[t].size();
                    std::vector<std::size_t> by(pts.size());
                    for (std::size_t kk = 0; kk < by.size(); ++kk) by[kk] = kk;
                    std::stable_sort(by.begin(), by.end(), [&](std::size_t x, std::size_t y) {
                        return std::tuple{!within(x), x >= kept, step(x)} < std::tuple{!within(y), y >= kept, step(y)};
                    });
                    std::vector<Pt> sorted;
                    for (const std::size_t kk : by) sorted.push_back(pts[kk]);
                    tiers[t] = std::move(sorted);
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
                        if (!f.free || !own_side(letter, f.box) || in_spread(f.box)) continue;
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
                        // (A letter's box is kept with its clear margin
                        // round it: beside the shear's letter, under its
                        // arrow, the leader runs down by it.)
                        for (const Box& o : ps.ctx.placed)
                            if (seg_hits_box(a, b, grow(o, 1.0 * s, 1.0 * s))) crosses = true;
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
            pen->line(from, to, color, std::max(1.0, std::trunc(s)));
            ps.ctx.marks.push_back({from, to});
            text(ps.ctx, *pen, best->point, letter, best_size, color, "mm", "italic", "serif");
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
                    text(ps.ctx, *pen, f.point, letter, sz, color, "mm", "italic", "serif");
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
                        text(ps.ctx, *pen, f.point, letter, sz, color, "mm", "italic", "serif");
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
            text(ps.ctx, *pen, ordered[0], letter, 12.0 * s, color, "mm", "italic", "serif", rel, false, 8.0 * s, near);
            if (!ps.ctx.placed.empty()) ps.ctx.placed.push_back(grow(ps.ctx.placed.back(), clear, clear));
        };
        const auto traced = [&](const std::function<void(Canvas&)>& draw) {
            Traced tr(ps.W, ps.H, ps.d.measurer());
            draw(tr);
            return tr.segs;
        };
        // N beside its arrow's middle, below it first (the loads take the
        // room above), then above, then past its head, then all round it;
        // drawn with its arrow (cut_axial_forces).
        if (axial) {
            const auto n_segs =
                traced([&](Canvas& d) { arrow(d, sh->n_tail, sh->n_tip, color, width_of(2.0, s), 7.0 * s); });
            const Pt n_mid{(sh->n_tail.x + sh->n_tip.x) / 2.0, (sh->n_tail.y + sh->n_tip.y) / 2.0};
            std::vector<Pt> offsets;
            for (const double off : {11.0, 15.0, 20.0})
                for (const double side : {-1.0, 1.0})
                    for (const double slide : {0.0, 4.0, 8.0, -3.0})
                        offsets.push_back(off * s * side * sh->up + slide * s * sh->along);
            for (const double past : {9.0, 14.0})
                for (const double side : {0.0, -8.0, 8.0})
                    offsets.push_back(sh->n_tip - n_mid + past * s * sh->along + side * s * sh->up);
            const double reach = std::hypot(sh->n_tip.x - sh->n_tail.x, sh->n_tip.y - sh->n_tail.y) / 2.0;
            const auto n_tiers = own_places(n_mid, around_it(offsets, n_mid, n_mid, reach, true), "N", n_segs);
            // (Kept to be drawn once the discarded part it stands over is
            // faint.)
            DrawnAside later(ps.d);
            pen = &later;
            write("N", n_tiers, 8, n_segs);
            pen = &ps.d;
            cs.n_letter = later.take();
            continue;
        }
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
                      mr, true),
            "M", m_segs);
        write("M", m_tiers, 5, m_segs);
        if (!sh->x_dimension) continue;
        const Pt mid{(sh->x_from.x + sh->x_to.x) / 2.0, (sh->x_from.y + sh->x_to.y) / 2.0};
        text(ps.ctx, ps.d, mid - 9.0 * s * sh->up, "x", 13.0 * s, ps.ctx.palette.dim, "mm", "italic", "serif",
             {9.0 * s * sh->up + 9.0 * s * sh->up, 14.0 * s * sh->along, -14.0 * s * sh->along});
    }
}

void cut_labels(Pass& ps) { cut_letters(ps, false); }

void cut_axial_forces(Pass& ps) {
    if (ps.ctx.collecting) return;
    const double s = ps.s;
    for (const CutShape& sh : ps.cut_shapes) {
        if (!sh.keeps || !sh.axial) continue;
        arrow(ps.d, sh.n_tail, sh.n_tip, ps.ctx.palette.unknown, width_of(2.0, s), 7.0 * s);
        for (const auto& draw : sh.n_letter) draw(ps.d);
    }
}

}  // namespace ui_tk::figure_render::pass
