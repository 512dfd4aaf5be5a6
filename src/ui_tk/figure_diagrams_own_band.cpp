// A document figure's value that the layout left out, on a leader through
// its own band (figure_diagrams_document.cpp places it): how a leader
// lies against the bands' outlines, the search through the value's own
// band and the ordinates of a value the same all along its member.
#include "ui_tk/figure_diagrams_own_band.hpp"

#include "core/numtext.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ui_tk::figure_render {

namespace diagram_parts {

using namespace detail;
using pass::DrawnAside;
using pass::grow;

bool near_outline(Pt p, const std::vector<Pt>& poly, double tol) {
    const double tol2 = tol * tol;
    for (std::size_t a = 0, e = poly.size() - 1; a < poly.size(); e = a++) {
        const Pt u = poly[e], v = poly[a];
        const double dx = v.x - u.x, dy = v.y - u.y, L2 = dx * dx + dy * dy;
        const double t = L2 == 0.0 ? 0.0 : std::clamp(((p.x - u.x) * dx + (p.y - u.y) * dy) / L2, 0.0, 1.0);
        const double ex = p.x - u.x - t * dx, ey = p.y - u.y - t * dy;
        if (ex * ex + ey * ey < tol2) return true;
    }
    return false;
}

bool inside_band(Pt c, const std::vector<Pt>& poly, const std::vector<Box>& runs) {
    bool in = false;
    const std::size_t n = poly.size();
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const Box& e = runs[r];
        if (c.y < e.y0 || c.y > e.y1 || e.x1 < c.x) continue;
        for (std::size_t a = r * BAND_RUN; a < std::min(n, (r + 1) * BAND_RUN); ++a) {
            const Pt p = poly[a], q = poly[a == 0 ? n - 1 : a - 1];
            if ((p.y > c.y) != (q.y > c.y) && c.x < (q.x - p.x) * (c.y - p.y) / (q.y - p.y) + p.x) in = !in;
        }
    }
    return in;
}

double length_inside(Pt a, Pt b, const std::vector<Pt>& poly, const std::vector<Box>& runs, double most) {
    const std::size_t n = poly.size();
    if (n < 3) return 0.0;
    const Box span = box_grid::span(a, b);
    const double dx = b.x - a.x, dy = b.y - a.y, L = std::hypot(dx, dy);
    if (!(L > 0.0)) return 0.0;
    thread_local std::vector<double> at;
    at.assign({0.0, 1.0});
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const Box& e = runs[r];
        if (e.x1 < span.x0 || e.x0 > span.x1 || e.y1 < span.y0 || e.y0 > span.y1) continue;
        for (std::size_t k = r * BAND_RUN; k < std::min(n, (r + 1) * BAND_RUN); ++k) {
            const Pt p = poly[k], q = poly[k == 0 ? n - 1 : k - 1];
            if (std::max(p.x, q.x) < span.x0 || std::min(p.x, q.x) > span.x1 || std::max(p.y, q.y) < span.y0 ||
                std::min(p.y, q.y) > span.y1)
                continue;
            if (const auto t = crossing_along(a, dx, dy, p, q)) at.push_back(*t);
        }
    }
    std::sort(at.begin(), at.end());
    double inside = 0.0;
    for (std::size_t k = 1; k < at.size() && inside <= most; ++k) {
        const double piece = (at[k] - at[k - 1]) * L;
        if (piece <= 1e-6) continue;
        const double m = 0.5 * (at[k - 1] + at[k]);
        if (inside_band({a.x + m * dx, a.y + m * dy}, poly, runs)) inside += piece;
    }
    return inside;
}

bool runs_inside(Pt a, Pt b, const std::vector<Pt>& poly, const std::vector<Box>& runs) {
    return length_inside(a, b, poly, runs, 0.0) > 0.0;
}

namespace {

// Where the segment a-b runs inside `box`: its parameters
// interval [u0, u1] on it, empty where u0 > u1.
std::pair<double, double> inside(Pt a, Pt b, const Box& box) {
    double u0 = 0.0, u1 = 1.0;
    const double dx = b.x - a.x, dy = b.y - a.y;
    for (const auto& [p, q] : {std::pair{-dx, a.x - box.x0}, std::pair{dx, box.x1 - a.x}, std::pair{-dy, a.y - box.y0},
                              std::pair{dy, box.y1 - a.y}}) {
        if (p == 0.0) {
            if (q < 0.0) return {1.0, 0.0};
            continue;
        }
        const double u = q / p;
        if (p < 0.0) u0 = std::max(u0, u);
        else u1 = std::min(u1, u);
    }
    return {u0, u1};
}

}  // namespace

std::optional<LeaderFit> through_own_band(RenderContext& ctx, const Canvas& d, Pt from, const std::string& text,
                                          const TextMetrics& m, const std::vector<std::pair<double, Pt>>& places, const OwnBand& band,
                                          const std::vector<Box>& own_boxes,
                                          const std::function<bool(const Box&)>& off_side,
                                          std::optional<std::pair<Pt, Pt>> across,
                                          const std::function<bool(const Box&)>& misread,
                                          const std::function<bool()>& quiet,
                                          const std::function<bool(Pt, Pt)>& refuse_leader) {
    const double s = ctx.s;
    const auto& fills = band.fills;
    const auto& own = band.own;
    // (Which of its own, shared and about-its-end fills each fill is, as
    // bits by its index: asked of every fill each leader's piece meets.)
    enum : std::uint8_t { OWN = 1, SHARED = 2, AROUND = 4 };
    std::vector<std::uint8_t> fill_is(fills.size(), 0);
    for (const std::size_t k : own) fill_is[k] |= OWN;
    for (const std::size_t k : band.shared) fill_is[k] |= SHARED;
    const auto is_own = [&](std::size_t k) { return (fill_is[k] & OWN) != 0; };
    // The other bands its ordinate's end stands in or on (at a knee, where
    // the other member's band surrounds it or meets its own there): its
    // leader may leave them within `leave` of its start.
    std::vector<std::size_t> around;
    const double touch = 2.0 * s;
    band.fill_grid.visit({from.x - touch, from.y - touch, from.x + touch, from.y + touch}, [&](std::uint32_t k) {
        const Box& b = band.fill_boxes[k];
        if (from.x < b.x0 - touch || from.x > b.x1 + touch || from.y < b.y0 - touch || from.y > b.y1 + touch)
            return false;
        if (!is_own(k) && (inside_band(from, fills[k], band.fill_runs[k]) || near_outline(from, fills[k], touch)))
            around.push_back(k);
        return false;
    });
    const double leave = 30.0 * s;
    for (const std::size_t k : around) fill_is[k] |= AROUND;
    const auto is_around = [&](std::size_t k) { return (fill_is[k] & AROUND) != 0; };
    // Where a-b crosses p-q.
    const auto crossing = [](Pt a, Pt b, Pt p, Pt q) {
        const double dx = b.x - a.x, dy = b.y - a.y, ex = q.x - p.x, ey = q.y - p.y;
        const double den = dx * ey - dy * ex;
        if (den == 0.0) return a;
        const double u = ((p.x - a.x) * ey - (p.y - a.y) * ex) / den;
        return Pt{a.x + u * dx, a.y + u * dy};
    };
    // Whether p lies within `by` of the box of fill k (cheaper than its
    // outline's distance, which only such a point needs).
    const auto near_box = [&](Pt p, std::size_t k, double by) {
        const Box& b = band.fill_boxes[k];
        return p.x >= b.x0 - by && p.x <= b.x1 + by && p.y >= b.y0 - by && p.y <= b.y1 + by;
    };
    // A stroke of its own band's outline (both its ends on that outline),
    // or of a band about its end crossed near its start.
    // (What each mark is, found once for all the value's places, by its
    // place in the store: 1 a stroke of its own band, 2 of a band about
    // its end, 3 neither, 0 not asked yet.)
    std::vector<std::uint8_t> stroke_of(ctx.marks.size(), 0);
    const auto band_stroke = [&](std::uint32_t mark, Pt p, Pt q, Pt X) {
        std::uint8_t& kind = stroke_of[mark];
        if (kind == 0) {
            kind = 3;
            const auto on = [&](std::size_t k) {
                return near_box(p, k, 1.0 * s) && near_box(q, k, 1.0 * s) && near_outline(p, fills[k], 1.0 * s) &&
                       near_outline(q, fills[k], 1.0 * s);
            };
            if (std::any_of(own.begin(), own.end(), on)) kind = 1;
            else if (std::any_of(around.begin(), around.end(), on)) kind = 2;
        }
        return kind == 1 || (kind == 2 && std::hypot(X.x - from.x, X.y - from.y) < leave);
    };
    // A stroke of its own member's line (both ends by it), crossed away
    // from its joints, where it may cross it.
    bool crossing_member = false;
    const auto member_stroke = [&](Pt p, Pt q, Pt X) {
        if (!crossing_member) return false;
        const auto [A, B] = *across;
        const double by = 4.0 * s, clear = 10.0 * s;
        return seg_distance(p, A, B) < by && seg_distance(q, A, B) < by && std::hypot(X.x - A.x, X.y - A.y) > clear &&
               std::hypot(X.x - B.x, X.y - B.y) > clear;
    };
    // A small value at a support has its ordinate's end inside the
    // support's glyph, from which every leader crosses the glyph: it may
    // cross it by the joint (within twice the end's distance from it, and
    // a couple of pixels), where it reads as starting at the joint.
    std::optional<Pt> joint;
    for (const Pt& J : band.supported)
        if (std::hypot(from.x - J.x, from.y - J.y) < 12.0 * s &&
            (!joint || std::hypot(from.x - J.x, from.y - J.y) < std::hypot(from.x - joint->x, from.y - joint->y)))
            joint = J;
    // (A glyph's stroke: not one of a member's, which it crosses at the
    // joint no more than elsewhere.)
    const auto by_joint = [&](Pt p, Pt q, Pt X) {
        if (!joint) return false;
        const double in = std::hypot(from.x - joint->x, from.y - joint->y);
        if (std::hypot(X.x - joint->x, X.y - joint->y) >= 2.0 * in + 2.0 * s) return false;
        return !band.line_grid.visit(grow(box_grid::span(p, q), 4.0 * s, 4.0 * s), [&](std::uint32_t k) {
            const auto& [A, B] = band.lines[k];
            return seg_distance(p, A, B) < 4.0 * s && seg_distance(q, A, B) < 4.0 * s;
        });
    };
    // Where a stroke or another band lies over its own band (inside its
    // outline, off its strokes and its member's line), the leader
    // crossing it there is still read as coming out of its own band (a
    // column's end ordinate run along the beam, over the beam's and the
    // braces' bands; a shear band drawn down over the braces below).
    const auto in_own = [&](Pt p) {
        return std::any_of(own.begin(), own.end(), [&](std::size_t k) {
            return near_box(p, k, 0.0) && inside_band(p, fills[k], band.fill_runs[k]) &&
                   !near_outline(p, fills[k], 1.5 * s);
        });
    };
    // (A stroke of some band's outline or along a member's line, both its
    // ends on it: not another value's leader, a glyph or a load, which no
    // leader crosses.)
    const auto band_or_member_stroke = [&](Pt p, Pt q) {
        const Box span = grow(box_grid::span(p, q), 4.0 * s, 4.0 * s);
        return band.line_grid.visit(span,
                                    [&](std::uint32_t k) {
                                        const auto& [A, B] = band.lines[k];
                                        return seg_distance(p, A, B) < 4.0 * s && seg_distance(q, A, B) < 4.0 * s;
                                    }) ||
               band.fill_grid.visit(span, [&](std::uint32_t k) {
                   return near_box(p, k, 1.0 * s) && near_box(q, k, 1.0 * s) && near_outline(p, fills[k], 1.0 * s) &&
                          near_outline(q, fills[k], 1.0 * s);
               });
    };
    // The leader runs over no other member's fill (each asked exactly, from
    // its start); a fill of a member giving its value at that joint too
    // (`shared`) it may leave near its start, and cross where it lies over
    // its own band.  Only where no place is so clear, the last resort, may
    // it run so over any other member's fill (`over_others`).
    const auto is_shared = [&](std::size_t k) { return (fill_is[k] & SHARED) != 0; };
    // (How far p0-p1 runs over them, once more than `most` some length
    // beyond it.)
    const auto over_other_fill = [&](Pt p0, Pt p1, double most) {
        const Box span = box_grid::span(p0, p1);
        double over = 0.0;
        band.fill_grid.visit(span, [&](std::uint32_t k) {
            const Box& e = band.fill_boxes[k];
            if (e.x0 <= span.x1 && span.x0 <= e.x1 && e.y0 <= span.y1 && span.y0 <= e.y1 && !is_own(k) &&
                !is_shared(k))
                over += length_inside(p0, p1, fills[k], band.fill_runs[k], most - over);
            return over > most;
        });
        return over;
    };
    // (Its start on its own band's edge at a cut may touch the other
    // band beyond the cut, by half a pixel in all.)
    const double touch_by = 0.5 * std::max(1.0, s);
    const auto through_other_band = [&](Pt a, Pt b, double t0, double t1, double L, bool over_others) {
        if (!over_others && band.shared.empty()) return false;
        for (double t = t0; t < t1; t += 1.5 * s) {
            const Pt p{a.x + (b.x - a.x) * t / L, a.y + (b.y - a.y) * t / L};
            if (band.fill_grid.visit({p.x, p.y, p.x, p.y}, [&](std::uint32_t k) {
                    return !is_own(k) && (over_others || is_shared(k)) && !(t < leave && is_around(k)) &&
                           near_box(p, k, 0.0) && inside_band(p, fills[k], band.fill_runs[k]) && !in_own(p);
                }))
                return true;
        }
        return false;
    };
    // (Past its first 4 px: it starts on its ordinate's end, or by it.
    // Asked piece by piece, 24 px (times s) at a time: a long leader's box
    // would take in much that lies nowhere near it.)  CLEAR; else, where
    // it is clear but that it runs over other members' fills, TOUCHING
    // (by touch_by at most) or OVER_OTHERS: each only where `wanted` is
    // no better; else BLOCKED.
    enum Clear { BLOCKED, OVER_OTHERS, TOUCHING, CLEAR };
    // (The mark that last turned a leader down, asked first of the next:
    // the places lie round one start, and a leader turned down is mostly
    // turned down by a mark by that start.  It crosses the leader where it
    // turns it down, inside one of the pieces below, whose look would
    // meet it and turn the leader down too.)
    std::int64_t stopped_by = -1;
    // Whether mark k2 turns down the leader's part past its first 4 px, a-b.
    const auto mark_turns_down = [&](std::uint32_t k2, Pt a, Pt b) {
        const auto& [p, q] = ctx.marks.items()[k2];
        if (!draw::placement::segments_cross(a, b, p, q)) return false;
        const Pt X = crossing(a, b, p, q);
        return !band_stroke(k2, p, q, X) && !by_joint(p, q, X) && !member_stroke(p, q, X) &&
               !(in_own(X) && band_or_member_stroke(p, q));
    };
    // Whether that mark turns down the leader to b, as leader_clear asks
    // it first.
    const auto stopped_again = [&](Pt b) {
        const double L = std::hypot(b.x - from.x, b.y - from.y), start = 4.0 * s;
        if (stopped_by < 0 || L <= start) return false;
        const Pt a{from.x + (b.x - from.x) * start / L, from.y + (b.y - from.y) * start / L};
        return mark_turns_down(static_cast<std::uint32_t>(stopped_by), a, b);
    };
    const auto leader_clear = [&](Pt b, Clear wanted) {
        const double L = std::hypot(b.x - from.x, b.y - from.y), start = 4.0 * s;
        if (L <= start) return CLEAR;
        double over = 0.0;    // over other members' fills
        bool others = false;  // by more than touch_by
        const Pt a{from.x + (b.x - from.x) * start / L, from.y + (b.y - from.y) * start / L};
        const auto mark_stops = [&](std::uint32_t k2) { return mark_turns_down(k2, a, b); };
        if (stopped_by >= 0 && mark_stops(static_cast<std::uint32_t>(stopped_by))) return BLOCKED;
        const int pieces = std::max(1, static_cast<int>(std::ceil((L - start) / (24.0 * s))));
        for (int k = 0; k < pieces; ++k) {
            const double t0 = start + (L - start) * k / pieces, t1 = start + (L - start) * (k + 1) / pieces;
            const Pt p0{from.x + (b.x - from.x) * t0 / L, from.y + (b.y - from.y) * t0 / L};
            const Pt p1{from.x + (b.x - from.x) * t1 / L, from.y + (b.y - from.y) * t1 / L};
            const Box span = grow(box_grid::span(p0, p1), 1.0, 1.0);
            // (The marks first: a leader turned down is mostly turned down by
            // one by its start.)
            if (ctx.marks.visit(span, [&](std::uint32_t k2) {
                    if (!mark_stops(k2)) return false;
                    stopped_by = k2;
                    return true;
                }))
                return BLOCKED;
            if (ctx.segments.visit(span, [&](std::uint32_t k2) {
                    const auto& [p, q] = ctx.segments.items()[k2];
                    return draw::placement::segments_cross(from, b, p, q) &&
                           (seg_distance(from, p, q) > 1.5 * s || draw::placement::segments_cross(a, b, p, q)) &&
                           !member_stroke(p, q, crossing(from, b, p, q)) && !in_own(crossing(from, b, p, q));
                }))
                return BLOCKED;
            if (ctx.placed.visit(span, [&](std::uint32_t k2) {
                    return draw::placement::seg_hits_box(a, b, grow(ctx.placed.items()[k2], 1.0 * s, 1.0 * s));
                }))
                return BLOCKED;
            if (!others) {
                const double most = wanted == CLEAR ? 0.0 : touch_by;
                over += over_other_fill(k == 0 ? from : p0, p1, most - over);
                if (over > most) {
                    if (wanted != OVER_OTHERS) return BLOCKED;
                    others = true;
                }
            }
            if (through_other_band(from, b, k == 0 ? start : t0, t1, L, others)) return BLOCKED;
        }
        return others ? OVER_OTHERS : over > 0.0 ? TOUCHING : CLEAR;
    };
    // The part of a leader from `from` to `to` that runs outside the boxes
    // of its own band and member, past where it may leave a glyph or a
    // knee's other band, crosses no covered cell.
    const double skip = 40.0 * s, pad = 3.0 * s;
    std::vector<std::pair<double, double>> in;  // the pieces inside, by their parameters (one list for every place)
    in.reserve(own_boxes.size());
    const auto outside_free = [&](Pt to) {
        const double L = std::hypot(to.x - from.x, to.y - from.y);
        if (L <= skip) return true;
        in.clear();
        for (const Box& b : own_boxes)
            if (const auto [u0, u1] = inside(from, to, grow(b, pad, pad)); u0 < u1) in.push_back({u0, u1});
        std::sort(in.begin(), in.end());
        double u = skip / L;
        const auto at = [&](double t) { return Pt{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}; };
        for (const auto& [u0, u1] : in) {
            if (u0 > u && ctx.cover.segment_covered(at(u), at(u0))) return false;
            u = std::max(u, u1);
        }
        return u >= 1.0 || !ctx.cover.segment_covered(at(u), to);
    };
    const double W = d.width(), H = d.height(), edge = 4.0 * s;
    // (The places free but for their leaders, nearest first, for the last
    // resort: each asked once of all else.)
    std::vector<LeaderFit> last;
    // (The first place of each pass clear but for other members' fills,
    // touching them and else running over them: the last resorts, after
    // every clear place of both passes, in that order.)
    std::optional<LeaderFit> resort[2];
    Clear resort_is[2] = {BLOCKED, BLOCKED};
    const auto better_than = [](Clear c) { return c == BLOCKED ? OVER_OTHERS : c == OVER_OTHERS ? TOUCHING : CLEAR; };
    const bool value = gives_value(text);
    // (The covered cells by the middles first, as leader_place asks them:
    // the search before this one made them.)
    const std::shared_ptr<const CoverGrid::Middles> mids =
        leader_short_cuts() ? ctx.cover.middles(0.5 * m.advance + 2.0 * s, 0.5 * (m.ascent + m.descent) + 2.0 * s)
                            : std::make_shared<const CoverGrid::Middles>();
    // Last, the nearest whose leader crosses its own member, and so does
    // the line from its ordinate's end to its text's middle, which the eye
    // follows: else it would read as standing beside the member's end, on
    // the side away from its ordinate.
    // (Its member's length, asked of every place: found once.)
    const double across_length =
        across ? std::hypot(across->second.x - across->first.x, across->second.y - across->first.y) : 0.0;
    const auto centre_across = [&](const LeaderFit& f) {
        const Pt A = across->first, B = across->second;
        const double L = across_length;
        if (L <= 0.0) return false;
        const Pt c{(f.fit.box.x0 + f.fit.box.x1) / 2.0, (f.fit.box.y0 + f.fit.box.y1) / 2.0};
        const auto side = [&](Pt q) { return (B.x - A.x) * (q.y - A.y) - (B.y - A.y) * (q.x - A.x); };
        const double sf = side(from), sc = side(c);
        if (!(sf * sc < 0.0)) return false;
        const double w = sf / (sf - sc);
        const Pt X{from.x + w * (c.x - from.x), from.y + w * (c.y - from.y)};
        const double t = ((X.x - A.x) * (B.x - A.x) + (X.y - A.y) * (B.y - A.y)) / L;
        return t > 0.0 && t < L;
    };
    for (const auto& [dist, c] : places) {
        if (mids->covered(c)) continue;
        const Box b0 = place_text(m, c, "mm").box;
        if (b0.x0 < edge || b0.y0 < edge || b0.x1 > W - edge || b0.y1 > H - edge) continue;
        if (ctx.cover.box_covered(grow(b0, 2.0 * s, 2.0 * s))) continue;
        const Box bg = grow(b0, 3.0, 2.0);
        const Pt to{std::clamp(from.x, bg.x0, bg.x1), std::clamp(from.y, bg.y0, bg.y1)};
        if (refuse_leader && refuse_leader(from, to)) continue;
        // (A place whose leader a mark turns down, and which is none of the
        // last resorts across its own member, is of no use whatever the
        // tests below tell: where those tests' asking of its side tells
        // the search nothing more (see `quiet`), it is passed over before
        // them, by the mark that turned the last leader down first.  Most
        // places of a value without room are.)
        const bool of_no_use_if_led_out =
            quiet() && !(across && centre_across(LeaderFit{Fit{c, b0, true}, from, to}));
        if (of_no_use_if_led_out && stopped_again(to)) continue;
        if (!outside_free(to)) continue;
        std::optional<Clear> told;
        if (of_no_use_if_led_out) {
            told = leader_clear(to, better_than(resort_is[0]));
            if (*told == BLOCKED) continue;
        }
        if (draw::placement::overlaps_any(ctx, b0, 3.0 * s)) continue;
        // (fit_box's test of the one place, inside the edges and off the
        // placed labels: where it is free, it stays at c, with that box;
        // and off the marks by 2 px (times s) more, in the same look.)
        if (!draw::placement::free_of_lines_off_marks(ctx, b0, value, 2.0 * s)) continue;
        const Fit f{c, b0, true};
        if (band.box_on_fill(f.box)) continue;
        // (Off the joints' letters' places, right beside their joints: the
        // letters are placed after the values.)
        if (band.joint_grid.visit(grow(f.box, 14.0 * s, 14.0 * s),
                                  [&](std::uint32_t k) { return box_within(f.box, band.joints[k], 14.0 * s); }))
            continue;
        if (!off_side(f.box)) {
            const Clear clear = told ? *told : leader_clear(to, better_than(resort_is[0]));
            if (clear == CLEAR) return LeaderFit{f, from, to};
            if (clear > resort_is[0]) resort[0] = LeaderFit{f, from, to}, resort_is[0] = clear;
        }
        if (across) last.push_back(LeaderFit{f, from, to});
    }
    crossing_member = true;
    for (const LeaderFit& f : last) {
        if (!centre_across(f) || misread(f.fit.box)) continue;
        const Clear clear = leader_clear(f.to, better_than(std::max(resort_is[0], resort_is[1])));
        if (clear == CLEAR) return f;
        if (clear > std::max(resort_is[0], resort_is[1])) resort[1] = f, resort_is[1] = clear;
    }
    return resort_is[0] >= resort_is[1] ? resort[0] : resort[1];
}

std::vector<Pt> constant_ordinates(const View& view, const DiagramMember& m, const DiagramLabelRecord& r, double amp) {
    std::vector<Pt> out;
    if (m.points.empty() || view.node.count(m.i) == 0 || view.node.count(m.j) == 0) return out;
    const double v = m.points.front().second;
    for (const auto& [x, w] : m.points)
        if (std::fabs(w - v) > 1e-9 * std::max(1.0, std::fabs(v))) return out;
    const Pt A = view.at_node(m.i), B = view.at_node(m.j);
    const double L = std::hypot(B.x - A.x, B.y - A.y);
    if (L <= 0.0) return out;
    const double tx = (B.x - A.x) / L, ty = (B.y - A.y) / L;
    for (const double t : {0.375, 0.625, 0.25, 0.75, 0.125, 0.875, 0.5}) {
        const Pt base = view.p(A.x + tx * t * L, A.y + ty * t * L);
        const Pt at{base.x - ty * v * amp, base.y - tx * v * amp};
        if (std::hypot(at.x - r.source_x, at.y - r.source_y) > 1.0) out.push_back(at);
    }
    return out;
}

}  // namespace diagram_parts

}  // namespace ui_tk::figure_render
