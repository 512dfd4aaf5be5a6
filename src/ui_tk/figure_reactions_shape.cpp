// Reactions' shapes: where each one's arrow or arc stands at its joint,
// clear of the members and the support's symbol, and how far a label's
// place lies from it (figure_reactions_parts.hpp).
#include "ui_tk/figure_reactions_parts.hpp"

#include "solution/scene_keys.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <limits>
#include <optional>

namespace ui_tk::figure_render::pass {

namespace k = solution::scene_keys;
using namespace detail;

namespace {

// The last few things a label's search measured its places against, each
// kept with what it was made from: a crowded figure's places ask of the
// same few arrows and arcs over and over, and each costs a handful of
// sines and cosines to make.  Made from the same numbers, they are the
// same numbers.  (Each is known by the bits of the numbers it was made
// from.)
template <class Key, class Value, std::size_t N = 8>
class RecentlyMade {
public:
    template <class Make>
    const Value& get(const Key& key, const Make& make) {
        for (std::size_t k = 0; k < filled_; ++k)
            if (std::memcmp(keys_[k].data(), key.data(), sizeof(Key)) == 0) return values_[k];
        const std::size_t at = next_;
        next_ = (next_ + 1) % N;
        filled_ = std::max(filled_, at + 1);
        keys_[at] = key;
        make(values_[at]);
        return values_[at];
    }

private:
    std::array<Key, N> keys_{};
    std::array<Value, N> values_{};
    std::size_t next_ = 0, filled_ = 0;
};

}  // namespace

ArrowStrokes arrow_strokes(Pt tail, Pt tip, double head) {
    const double ang = std::atan2(tip.y - tail.y, tip.x - tail.x);
    // (The head's sides as offsets from its tip, the products the points
    // below were always made of: a shape's search lays many arrows the
    // same way, and asks these of each.)
    using Key = std::array<double, 2>;
    using Sides = std::array<double, 4>;
    thread_local RecentlyMade<Key, Sides, 4> made;
    const Sides& o = made.get(Key{ang, head}, [&](Sides& out) {
        out = {head * std::cos(ang + 0.85 * PI), head * std::sin(ang + 0.85 * PI), head * std::cos(ang - 0.85 * PI),
               head * std::sin(ang - 0.85 * PI)};
    });
    const Pt l{tip.x + o[0], tip.y + o[1]};
    const Pt r{tip.x + o[2], tip.y + o[3]};
    return {{{tail, tip}, {tip, l}, {l, r}, {r, tip}}};
}

std::vector<std::pair<Pt, Pt>> arrow_segments(Pt tail, Pt tip, double head) {
    const ArrowStrokes a = arrow_strokes(tail, tip, head);
    return {a.begin(), a.end()};
}

ReactionShape reaction_shape(const SceneReaction& r, Pt J, double s, const std::vector<Pt>& members,
                             bool free_body, const std::vector<std::pair<Pt, Pt>>& all_members, bool moment_here,
                             bool touch, const std::vector<Stroke>& glyph,
                             const std::vector<Stroke>& arc, const std::vector<Pt>& rings,
                             std::size_t member_lines) {
    ReactionShape sh;
    sh.J = J;
    if (need(r.type, "type") == k::TYPE_MOMENT) {
        sh.moment = true;
        sh.ccw = !r.value || *r.value >= 0.0;
        sh.ring = {sh.ccw ? 135.0 : 45.0, 18.0 * s, 230.0};
        return sh;
    }
    const double dx = need(r.dx, "dx"), dy = -need(r.dy, "dy");
    const double L = 42.0 * s;
    // A free body's supports are replaced by their reactions: a vertical or
    // inclined one acts at its joint, its near end touching the joint's
    // disc (3 px round) rather than beyond the support's faint symbol;
    // unless it would then run within 2.5 px of a member leaving the joint.
    // Where the joint has a moment too, it runs in through the opening of
    // the moment's arc, which is turned to keep clear of it (see
    // reaction_layer); only where no turn of the arc does (not `touch`)
    // does it start outside the arc.
    const auto at_disc = [&](Pt tail, Pt tip) {
        if (!free_body || (moment_here && !touch)) return false;
        const ArrowStrokes strokes = arrow_strokes(tail, tip, 9.0 * s);
        for (const Pt& v : members)
            for (const auto& [p, q] : strokes)
                if (gap_below(p, q, J, J + v, 2.5 * s)) return false;
        return true;
    };
    // Within a degree of an image axis, it is drawn along the axis.
    const double axis = std::sin(PI / 180.0);
    const double len = std::hypot(dx, dy);
    if (len > 0.0 && std::fabs(dx) > axis * len && std::fabs(dy) > axis * len) {
        sh.inclined = true;
        const Pt u{dx / len, dy / len};
        // The support stands where the reaction comes from when it pushes
        // (a value not negative) and where it points when it pulls.
        const bool pulls = r.value && *r.value < 0.0;
        const Pt n = pulls ? u : Pt{-u.x, -u.y};
        for (const double out : {3.0 * s, 28.0 * s}) {
            const Pt near = J + out * n, far = J + (out + L) * n;
            sh.tail = pulls ? near : far;
            sh.tip = pulls ? far : near;
            if (out > 3.0 * s || at_disc(sh.tail, sh.tip)) break;
        }
        return sh;
    }
    if (std::fabs(dy) > 0.5) {
        sh.vertical = true;
        // (Where a member leaving the joint comes within 2.5 px of the
        // arrow at the disc, the arrow stands off the joint only as far as
        // it needs to, a px at a time, so that its head still meets the
        // joint it acts at rather than leaving room for the joint's letter
        // between them; 28 px out at most.)
        for (double out = 3.0 * s;; out = std::min(out + 1.0 * s, 28.0 * s)) {
            sh.tail = {J.x, J.y + out + L};
            sh.tip = {J.x, J.y + out};
            if (dy > 0.0) std::swap(sh.tail, sh.tip);
            if (out >= 28.0 * s || at_disc(sh.tail, sh.tip)) break;
            if (out == 3.0 * s && (!free_body || (moment_here && !touch))) out = 28.0 * s - 1.0 * s;
        }
        // Where the arrow below the joint would meet a member that does not
        // leave the joint, or reach a joint below (the upper of two pins on
        // one wall, the lower pin's chord under it), it stands on the
        // joint's vertical above it instead, as far out, pulling up or
        // pushing down on the joint, so that it reads as acting there and
        // as no other support's.
        // (Nor does it run past another joint on its way out, under that
        // joint's own support.)
        const auto meets_other = [&](Pt tail, Pt tip) {
            const double lo = std::min({J.y, tail.y, tip.y}) - 9.0 * s, hi = std::max({J.y, tail.y, tip.y}) + 9.0 * s;
            const ArrowStrokes strokes = arrow_strokes(tail, tip, 9.0 * s);
            for (std::size_t n = 0; n < all_members.size(); ++n) {
                const auto& [p, q] = all_members[n];
                const bool leaves = std::hypot(p.x - J.x, p.y - J.y) < 0.5 || std::hypot(q.x - J.x, q.y - J.y) < 0.5;
                if (leaves) continue;
                // (A joint is a member's end, not the end of another
                // reaction's arrow reaching under this joint.)
                if (n < member_lines)
                    for (const Pt& e : {p, q})
                        if (std::fabs(e.x - J.x) < 12.0 * s && e.y > lo && e.y < hi &&
                            std::hypot(e.x - J.x, e.y - J.y) >= 0.5)
                            return true;
                for (const auto& [u, v] : strokes)
                    if (gap_below(u, v, p, q, 3.0 * s)) return true;
            }
            return false;
        };
        // So does it beside a symbol drawn over its joint (a pin turned
        // half round, clear of the members under it).
        const bool glyph_above = !glyph.empty() && std::all_of(glyph.begin(), glyph.end(), [&](const Stroke& g) {
            return std::max(g.a.y, g.b.y) <= J.y + 0.5 * s;
        });
        // (An arrow stood off only a little is judged as it would stand
        // 28 px out: its tail just short of the lower pin of two on one
        // wall would read as that pin's.)
        Pt far_tail{J.x, J.y + 28.0 * s + L}, far_tip{J.x, J.y + 28.0 * s};
        if (dy > 0.0) std::swap(far_tail, far_tip);
        if (glyph_above || meets_other(sh.tail, sh.tip) || meets_other(far_tail, far_tip)) {
            const double out = std::min(std::fabs(sh.tail.y - J.y), std::fabs(sh.tip.y - J.y));
            Pt tail{J.x, J.y - out}, tip{J.x, J.y - out - L};
            if (dy > 0.0) std::swap(tail, tip);
            if (!meets_other(tail, tip)) sh.tail = tail, sh.tip = tip;
        }
        return sh;
    }
    // How far below the joint a level shaft runs: under the support's base,
    // or on a free body at the joint's own level where one member alone
    // leaves the joint, sloping by 10 to 80 degrees (the shaft then runs
    // clear of it; a level member or a column beside a neighbour's would
    // take the shaft's line).
    const double slope = std::tan(10.0 * PI / 180.0);
    const bool sloping = members.size() == 1 && std::fabs(members[0].y) > slope * std::fabs(members[0].x) &&
                         std::fabs(members[0].x) > slope * std::fabs(members[0].y);
    // The room on one side: how far the arrow may reach along the members
    // leaving the joint that way before it comes under the joint they run
    // to (none: all the room there is).
    const auto room = [&](double side) {
        double out = 1e300;
        for (const Pt& v : members) {
            const double len = std::hypot(v.x, v.y);
            if (len > 0.0 && v.x * side > 0.3 * len) out = std::min(out, std::fabs(v.x));
        }
        return out;
    };
    // Whether a level shaft `drop` below the joint, 16 to 58 px out on one
    // side, would meet a member leaving the joint that way (a cable
    // falling from its support).
    const auto crossed = [&](double side, double drop) {
        for (const Pt& v : members) {
            const double len = std::hypot(v.x, v.y);
            if (len <= 0.0 || v.x * side <= 0.3 * len) continue;
            for (double t = 16.0 * s; t <= 58.0 * s && t <= std::fabs(v.x); t += 1.0)
                if (std::fabs(v.y * t / std::fabs(v.x) - drop) < 3.0 * s) return true;
        }
        return false;
    };
    const double from = dx > 0.0 ? -1.0 : 1.0;  // the side a pushing arrow comes from
    const double need = (16.0 + 42.0 + 4.0) * s;
    // The side the arrow lies on with its shaft `drop` below the joint
    // (`want`: the room it takes on the side it comes from):
    // where a member leaves the joint on the side a pushing arrow comes
    // from and none the other way (the end of a beam or of a truss's
    // chord), it pulls from the open side: it starts at its support, not
    // under the span, and its value has the room beyond it.
    const auto side_at = [&](double drop, double want) {
        const bool open_other = room(-from) >= 1e299 && room(from) < 1e299;
        if ((open_other || room(from) < want || crossed(from, drop)) && room(-from) > room(from) &&
            !crossed(-from, drop))
            return -from;
        return from;
    };
    // The arrow on `side`, its near end `gap` from the joint's vertical.
    // (Its tail and tip.)
    // (`shaft`: its length, 42 px but where a shorter one keeps it clear.)
    double shaft = L;
    const auto ends = [&](double side, double drop, double gap) {
        if (side == from) {
            const Pt tip{J.x - gap * dx, J.y + drop};
            return std::pair{Pt{tip.x - dx * shaft, J.y + drop}, tip};
        }
        const Pt tail{J.x + gap * dx, J.y + drop};
        return std::pair{tail, Pt{tail.x + dx * shaft, J.y + drop}};
    };
    const auto lay = [&](double side, double drop, double gap) {
        std::tie(sh.tail, sh.tip) = ends(side, drop, gap);
        return sh;
    };
    if (free_body) {
        // A free body's reaction acts at its joint: its shaft at the
        // joint's level, on a side where it meets no member of the figure
        // (a level member leaving the joint would take its line, the
        // neighbouring column of a frame its value's room) nor the line of
        // the vertical dimensions, the open side first; clear of the
        // joint's moment arc where it has one.  Only where both sides are
        // taken near the joint (a pin inside a beam, a truss's bearing
        // beside the dimension of its depth) does it run under the
        // support's base.
        // Its head or tail touches the joint's disc (3 px round), unless
        // its arrow would then come within 2.5 px of a member leaving the
        // joint (one sloping that way, which the shaft would run along):
        // then it starts as little further out as keeps it clear, a px at
        // a time, so that it still meets its joint, `gap` out at most; or
        // the joint's moment arc leaves it no way through (not `touch`):
        // then it starts `gap` out.
        const double gap = (moment_here ? 26.0 : 16.0) * s;
        const auto near_end = [&](double side) {
            if (!touch) return gap;
            for (double out = 3.0 * s; out < gap; out += 1.0 * s) {
                const auto [tail, tip] = ends(side, 0.0, out);
                const ArrowStrokes strokes = arrow_strokes(tail, tip, 9.0 * s);
                bool clear = true;
                for (const Pt& v : members)
                    for (const auto& [p, q] : strokes)
                        if (gap_below(p, q, J, J + v, 2.5 * s)) clear = false;
                if (clear) return out;
            }
            return gap;
        };
        // Whether the shaft on `side`, from its near end out to `reach`,
        // meets a member (a neighbouring column's foot closer than `gap`
        // takes the side too); a member leaving the joint is judged from
        // `gap` out, where it has left the joint.
        const auto meets = [&](double side, double reach) {
            const Pt a{J.x + side * near_end(side), J.y}, past{J.x + side * gap, J.y}, b{J.x + side * reach, J.y};
            // (A member whose box lies farther than that from the shaft's
            // is passed over untested: a large frame has hundreds.)
            const double x_lo = std::min({a.x, past.x, b.x}) - 4.0 * s, x_hi = std::max({a.x, past.x, b.x}) + 4.0 * s;
            for (const auto& [p, q] : all_members) {
                if (std::max(p.x, q.x) < x_lo || std::min(p.x, q.x) > x_hi || std::max(p.y, q.y) < J.y - 4.0 * s ||
                    std::min(p.y, q.y) > J.y + 4.0 * s)
                    continue;
                const bool leaves = std::hypot(p.x - J.x, p.y - J.y) < 0.5 || std::hypot(q.x - J.x, q.y - J.y) < 0.5;
                if (gap_below(leaves ? past : a, b, p, q, 3.0 * s)) return true;
            }
            return false;
        };
        // (Nor does it reach under a joint a member leaving its joint runs
        // to.)
        const double first = side_at(0.0, need);
        for (double side : {first, -first})
            if (!meets(side, 1e6) && room(side) >= gap + L + 4.0 * s) return lay(side, 0.0, near_end(side));
        for (double side : {first, -first})
            if (!meets(side, gap + L + 30.0 * s) && room(side) >= gap + L + 4.0 * s)
                return lay(side, 0.0, near_end(side));
        // (Where only its value's room beyond it is taken, as by the
        // dimension of a truss's depth beside its bearing, the arrow still
        // acts at the joint, shorter down to 28 px where it must; its value
        // finds room elsewhere.)
        for (double side : {first, -first}) {
            if (room(side) < gap + L + 4.0 * s) continue;
            const double near = near_end(side);
            for (double len = L; len >= 28.0 * s; len -= 2.0 * s) {
                if (meets(side, near + len + 4.0 * s)) continue;
                lay(side, 0.0, near);
                Pt& far = side == from ? sh.tail : sh.tip;
                const Pt& close = side == from ? sh.tip : sh.tail;
                far = close + (len / L) * (far - close);
                return sh;
            }
        }
        if (sloping) return lay(first, 0.0, 16.0 * s);
        // Else, where members leave the joint both ways (a pin inside a
        // beam), it runs just under the support's base (its hatching
        // reaches 18 px down), its near end on the joint's vertical, where
        // it acts, its head clear of the hatching and of the head of the
        // joint's vertical force (28 px down).  (Under a column's foot it
        // keeps off the column's line, as below.)
        if (room(-1.0) < 1e299 && room(1.0) < 1e299) {
            const double below = 23.0 * s;
            return lay(side_at(below, L + 4.0 * s), below, 0.0);
        }
    }
    if (!free_body) {
        // Beside its drawn support a level reaction acts at its joint as
        // well: on the joint's level, its head or tail by the joint's disc
        // (3 px round), or a little further out where the support's symbol
        // would come within a pixel of it (the slope of a pin's triangle);
        // where the joint's moment arc leaves it no way through (not
        // `touch`), outside the arc, 26 px out.
        // Where the symbol runs through the joint's level (a fixed
        // support's plate), it lies just over it (else under it), its near
        // end by the joint's vertical: its near end at the first of the
        // places up to 8 px off the level and 3 px further aside, nearest
        // first, that leaves it clear.  It takes a side where no member
        // leaves the joint within 45 degrees of the level (it would run
        // along it), and keeps a pixel clear of the members, the symbol and
        // the vertical dimensions; nor does it reach under a joint a member
        // leaving its joint runs to.
        const double member_half = 1.5 * s, shaft_half = 1.0 * s, clearance = 1.0 * s;
        const auto along_member = [&](double side) {
            for (const Pt& v : members)
                if (v.x * side > 0.0 && std::fabs(v.y) <= std::fabs(v.x)) return true;
            return false;
        };
        // (The members and lines within its reach, but those leaving the
        // joint.)
        const double least = (touch ? 3.0 : 26.0) * s;
        std::vector<std::pair<Pt, Pt>> others;
        for (const auto& [a, b] : all_members) {
            const bool leaves = std::hypot(a.x - J.x, a.y - J.y) < 0.5 || std::hypot(b.x - J.x, b.y - J.y) < 0.5;
            if (!leaves && seg_distance(J, a, b) < least + L + 24.0 * s) others.push_back({a, b});
        }
        const auto clear = [&](double side, Pt tail, Pt tip, double reach, bool off_arc) {
            if (room(side) < reach + 4.0 * s) return false;
            const ArrowStrokes segs = arrow_strokes(tail, tip, 9.0 * s);
            for (std::size_t q = 0; q < segs.size(); ++q) {
                const auto& [p, e] = segs[q];
                const double half = q == 0 ? shaft_half : 0.0;
                if (off_arc)
                    for (const Stroke& g : arc)
                        if (gap_below(p, e, g.a, g.b, half + g.half + clearance)) return false;
                for (const Pt& v : members)
                    if (gap_below(p, e, J, J + v, half + member_half + clearance)) return false;
                for (const Stroke& g : glyph)
                    if (gap_below(p, e, g.a, g.b, half + g.half + clearance)) return false;
                for (const auto& [a, b] : others)
                    if (gap_below(p, e, a, b, 3.0 * s)) return false;
            }
            return true;
        };
        // On each side, the side it comes from first (or the open one, see
        // side_at), its near end as near the joint as leaves it clear.
        struct Near {
            double drop, gap;
            double reach = std::hypot(drop, gap);  // (sorted by, measured once)
        };
        std::vector<Near> nears;
        for (int lift = 0; lift <= 16; ++lift)
            for (int gap = 0; gap <= 6; ++gap) {
                nears.push_back({-0.5 * s * lift, least + 0.5 * s * gap});
                if (lift > 0) nears.push_back({0.5 * s * lift, least + 0.5 * s * gap});
            }
        std::stable_sort(nears.begin(), nears.end(), [](const Near& a, const Near& b) { return a.reach < b.reach; });
        // A side where it passes through the opening of the joint's moment
        // arc as moment_arc draws it comes first: the arc then keeps its
        // usual place, and its value the places over it.
        // Where the first side's nearest clear place leaves its near end
        // more than 8 px from the joint (an inclined leg leaning over it
        // pushes the arrow out along the plate of a fixed foot), and the
        // other side has a nearer one, it takes the other side: an arrow
        // that far off reads as acting beside the joint, not at it.
        // Where neither side is clear at its full length (the arrow of the
        // next joint's reaction, or a neighbouring column, within its
        // reach), a shorter arrow, down to 28 px, that is.  And a shorter
        // arrow on the joint's level (within half a pixel, times s) comes
        // before a longer one off it (the tick of the depth's dimension
        // beside a truss's bearing, level with it, within the full arrow's
        // reach).
        const auto off_rings = [&](Pt tail, Pt tip) {
            if (rings.empty()) return true;
            const ArrowStrokes strokes = arrow_strokes(tail, tip, 9.0 * s);
            for (const Pt& o : rings)
                for (const auto& [p, e] : strokes)
                    if (seg_distance(o, p, e) < 21.0 * s) return false;
            return true;
        };
        const auto along_drawn = [&](double side) {
            for (const Pt& v : members)
                if (v.x * side > 0.0 && std::fabs(v.y) < std::fabs(v.x) - 1.0) return true;
            return false;
        };
        const bool plate = std::any_of(glyph.begin(), glyph.end(), [&](const Stroke& g) {
            return std::fabs(g.a.y - J.y) <= 0.5 * s && std::fabs(g.b.y - J.y) <= 0.5 * s &&
                   std::min(g.a.x, g.b.x) < J.x - 0.5 && std::max(g.a.x, g.b.x) > J.x + 0.5;
        });
        // So does one beside a symbol turned to stand beside its joint (a
        // pin on a wall), whose base crosses the joint's level: it starts
        // past the base's hatching.
        const bool sideways = std::any_of(glyph.begin(), glyph.end(), [&](const Stroke& g) {
            return std::min(g.a.y, g.b.y) < J.y - 0.5 * s && std::max(g.a.y, g.b.y) > J.y + 0.5 * s &&
                   std::min(std::fabs(g.a.x - J.x), std::fabs(g.b.x - J.x)) > 2.0 * s;
        });
        // A place off the joint's level whose near end lies more than 8 px
        // from the joint reads as acting beside it: where the joint's arc
        // or its support's plate lets the arrow out along the level past
        // the symbol (below), that place comes first; the one off the
        // level is kept for where it does not.
        const bool along_level = moment_here || plate || sideways;
        struct Aside {
            double shaft, side, drop, gap;
        };
        std::optional<Aside> aside;
        const double first = side_at(0.0, need);
        // The nearest clear place by the joint (`keep_off_rings`: out of
        // the other joints' moment arcs, below).
        const auto by_joint = [&](bool keep_off_rings) -> std::optional<ReactionShape> {
            for (const bool on_level : {true, false})
            for (shaft = L; shaft >= 28.0 * s - 1e-9; shaft -= 2.0 * s)
            for (bool off_arc : {true, false}) {
                if (off_arc && arc.empty()) continue;
                std::optional<Near> found[2];
                for (int q = 0; q < 2; ++q) {
                    const double side = q == 0 ? first : -first;
                    if (along_member(side)) continue;
                    for (const Near& n : nears) {
                        if (on_level && std::fabs(n.drop) > 0.5 * s + 1e-9) continue;
                        const auto [tail, tip] = ends(side, n.drop, n.gap);
                        if (clear(side, tail, tip, n.gap + shaft, off_arc) && (!keep_off_rings || off_rings(tail, tip))) {
                            found[q] = n;
                            break;
                        }
                    }
                    if (q == 0 && found[0] && std::hypot(found[0]->drop, found[0]->gap) <= 8.0 * s) break;
                }
                const auto reach = [](const Near& n) { return std::hypot(n.drop, n.gap); };
                const int q = found[0] && !(found[1] && reach(*found[1]) + 1e-9 < reach(*found[0])) ? 0 : 1;
                if (!found[q]) continue;
                if (along_level && std::fabs(found[q]->drop) > 0.5 * s + 1e-9 && reach(*found[q]) > 8.0 * s + 1e-9) {
                    if (!aside) aside = Aside{shaft, q == 0 ? first : -first, found[q]->drop, found[q]->gap};
                    continue;
                }
                return lay(q == 0 ? first : -first, found[q]->drop, found[q]->gap);
            }
            return std::nullopt;
        };
        if (const auto near = by_joint(true)) return *near;
        // Where the joint's moment arc rings it, or its support's plate
        // runs along the joint's level through the joint (a fixed foot,
        // whose moment may be nil and draw no arc), and no place by its
        // disc is clear (a fixed foot between two braces at 45 degrees: the
        // plate's ends and the braces leave it no way through there), it
        // still acts at its joint: on the joint's level, further out past
        // the support's symbol, up to outside the arc (26 px), the nearest
        // place that is clear, at its full length first; the arc then
        // opens toward it (or it starts outside the arc, see
        // reaction_layer).  That reads nearer its joint than a shaft under
        // the base.  Out there a member leaving at 45 degrees, drawn a
        // pixel under it (its ends rounded to the pixel), leans away from
        // the shaft rather than running along it (the shaft stays clear of
        // it as of every member); the neighbouring foot's level arrow may
        // take the room on the other side.  Nor does it reach into the ring
        // of another joint's moment arc (18 px round, and the 3 px that
        // keep an arc clear of an arrow), where it would read as acting
        // there.
        if (moment_here || plate || sideways)
            for (shaft = L; shaft >= 28.0 * s - 1e-9; shaft -= 2.0 * s)
                for (double gap = least + 3.5 * s; gap <= 26.0 * s + 1e-9; gap += 0.5 * s)
                    for (const double side : {first, -first}) {
                        if (along_drawn(side)) continue;
                        const auto [tail, tip] = ends(side, 0.0, gap);
                        if (clear(side, tail, tip, gap + shaft, false) && off_rings(tail, tip))
                            return lay(side, 0.0, gap);
                    }
        if (aside) {
            shaft = aside->shaft;
            return lay(aside->side, aside->drop, aside->gap);
        }
        // (Where every place by the joint reaches into another's arc, the
        // nearest clear one all the same.)
        if (const auto near = by_joint(false)) return *near;
        if (aside) {
            shaft = aside->shaft;
            return lay(aside->side, aside->drop, aside->gap);
        }
        // Where no place by the joint is clear it runs under the support's
        // base (below), 16 px aside; but where that would take it past
        // another joint (the next foot's column a short bay off, the arrows
        // and arcs of the supports beside it taking the room at the level
        // on both sides), where it would read as that support's, its near
        // end stands on the joint's vertical just under the symbol instead,
        // so that it still acts at its joint, on a side where it reaches
        // under no other joint and runs into no other reaction's arrow,
        // shorter down to 28 px where it must.  (The joints it keeps clear
        // of: those about its joint's level or below it, where the next
        // supports stand, not those its column rises to.)
        const auto past_joint = [&](Pt tail, Pt tip, double margin, double below) {
            const double x0 = std::min(tail.x, tip.x) - margin, x1 = std::max(tail.x, tip.x) + margin;
            for (std::size_t n = 0; n < all_members.size() && n < member_lines; ++n)
                for (const Pt& e : {all_members[n].first, all_members[n].second})
                    if (std::hypot(e.x - J.x, e.y - J.y) >= 0.5 && e.x > x0 && e.x < x1 && e.y > J.y - 12.0 * s &&
                        e.y < J.y + below)
                        return true;
            return false;
        };
        shaft = L;
        const auto [aside_tail, aside_tip] = ends(side_at(18.0 * s, need), 18.0 * s, 16.0 * s);
        // (Just under the symbol's lowest stroke: a fixed foot's hatching
        // reaches 6 px down, a pin's ground line further.)
        double under = 18.0 * s;
        if (!glyph.empty()) {
            double low = J.y;
            for (const Stroke& g : glyph) low = std::max(low, std::max(g.a.y, g.b.y) + g.half);
            under = std::max(low - J.y + shaft_half + clearance + 2.0 * s, 6.0 * s);
        }
        const auto under_clear = [&](Pt tail, Pt tip) {
            if (past_joint(tail, tip, 12.0 * s, under + 40.0 * s)) return false;
            const ArrowStrokes strokes = arrow_strokes(tail, tip, 9.0 * s);
            for (const auto& [a, b] : all_members) {
                const bool leaves = std::hypot(a.x - J.x, a.y - J.y) < 0.5 || std::hypot(b.x - J.x, b.y - J.y) < 0.5;
                if (leaves) continue;
                for (const auto& [u, v] : strokes)
                    if (gap_below(u, v, a, b, 3.0 * s)) return false;
            }
            return off_rings(tail, tip);
        };
        if (past_joint(aside_tail, aside_tip, -2.0 * s, 40.0 * s)) {
            for (shaft = L; shaft >= 28.0 * s - 1e-9; shaft -= 2.0 * s)
                for (const double side : {first, -first}) {
                    const auto [tail, tip] = ends(side, under, 0.0);
                    if (under_clear(tail, tip)) return lay(side, under, 0.0);
                }
        }
    }
    shaft = L;
    const double drop = 18.0 * s;
    return lay(side_at(drop, need), drop, 16.0 * s);
}

namespace {

// Whether two lists hold the same numbers, bit for bit.
template <class T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof(double)) == 0; }

bool same_bits(const std::optional<double>& a, const std::optional<double>& b) {
    return a.has_value() == b.has_value() && (!a || same_bits(*a, *b));
}

// A shape reaction_shape made, with all that it was made from.
struct ShapeMade {
    std::optional<std::string> type;
    std::optional<double> value, dx, dy;
    Pt J{};
    double s = 0.0;
    std::vector<Pt> members;
    bool free_body = false;
    std::vector<std::pair<Pt, Pt>> all_members;
    bool moment_here = false, touch = false;
    std::vector<Stroke> glyph, arc;
    std::vector<Pt> rings;
    std::size_t member_lines = 0;
    ReactionShape shape;
};

}  // namespace

ReactionShape kept_reaction_shape(const SceneReaction& r, Pt J, double s, const std::vector<Pt>& members,
                                  bool free_body, const std::vector<std::pair<Pt, Pt>>& all_members,
                                  bool moment_here, bool touch, const std::vector<Stroke>& glyph,
                                  const std::vector<Stroke>& arc, const std::vector<Pt>& rings,
                                  std::size_t member_lines) {
    // (The shapes made last on this thread, up to a bound on what they
    // hold: a figure's passes at one size ask the same shapes of the same
    // numbers again and again.)
    thread_local std::vector<ShapeMade> made;
    thread_local std::size_t held = 0;
    for (const ShapeMade& m : made)
        if (same_bits(m.J.x, J.x) && same_bits(m.J.y, J.y) && same_bits(m.dx, r.dx) && same_bits(m.dy, r.dy) &&
            same_bits(m.value, r.value) && same_bits(m.s, s) && m.free_body == free_body &&
            m.moment_here == moment_here && m.touch == touch && m.member_lines == member_lines &&
            m.type == r.type && same_bits(m.members, members) && same_bits(m.glyph, glyph) &&
            same_bits(m.arc, arc) && same_bits(m.rings, rings) && same_bits(m.all_members, all_members))
            return m.shape;
    ReactionShape shape =
        reaction_shape(r, J, s, members, free_body, all_members, moment_here, touch, glyph, arc, rings, member_lines);
    const std::size_t size = 1 + members.size() + all_members.size() + glyph.size() + arc.size() + rings.size();
    if (made.size() >= 512 || held + size > (std::size_t{1} << 17)) made.clear(), held = 0;
    made.push_back({r.type, r.value, r.dx, r.dy, J, s, members, free_body, all_members, moment_here, touch, glyph, arc,
                    rings, member_lines, shape});
    held += size;
    return shape;
}

Pt nearest_on(Pt c, Pt a, Pt b) {
    const double L2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    const double t = L2 > 0.0 ? std::clamp(((c.x - a.x) * (b.x - a.x) + (c.y - a.y) * (b.y - a.y)) / L2, 0.0, 1.0) : 0.0;
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
}

double to_reaction(Pt c, const ReactionShape& sh, bool zero) {
    if (zero) return std::hypot(c.x - sh.J.x, c.y - sh.J.y);
    if (sh.moment) {
        // The arc as drawn (see ReactionShape).
        const double r = sh.ring.radius;
        const double start = arc_start(sh) * PI / 180.0, span = sh.ring.span * PI / 180.0;
        double a = std::atan2(c.y - sh.J.y, c.x - sh.J.x) - start;
        a -= 2.0 * PI * std::floor(a / (2.0 * PI));
        if (a <= span) return std::fabs(std::hypot(c.x - sh.J.x, c.y - sh.J.y) - r);
        const Pt e0{sh.J.x + r * std::cos(start), sh.J.y + r * std::sin(start)};
        const Pt e1{sh.J.x + r * std::cos(start + span), sh.J.y + r * std::sin(start + span)};
        return std::min(std::hypot(c.x - e0.x, c.y - e0.y), std::hypot(c.x - e1.x, c.y - e1.y));
    }
    return seg_distance(c, sh.tail, sh.tip);
}

namespace {

// The distance of a point from a box, given how far it lies outside the
// box across and down (each 0 or more): along one axis alone it is that
// axis's (as hypot gives it, exactly).
inline double outside_by(double dx, double dy) {
    if (dx == 0.0) return dy;
    if (dy == 0.0) return dx;
    return std::hypot(dx, dy);
}

// The least of `best` (0 or more) and the distance of point p from box
// b, its root taken only where it may be less: the distance is no less
// than its larger part along an axis (hypot's, within an ulp, no less
// than that part less a hair), so that where that part passes `best` by
// more than the hair the least is `best`.
inline double nearer(double best, const Box& b, Pt p) {
    const double dx = std::max({b.x0 - p.x, 0.0, p.x - b.x1}), dy = std::max({b.y0 - p.y, 0.0, p.y - b.y1});
    if (std::max(dx, dy) > best + best * 1e-12) return best;
    return std::min(best, outside_by(dx, dy));
}

}  // namespace

double box_to_shaft(const Box& b, const ReactionShape& sh) {
    if (draw::placement::seg_hits_box(sh.tail, sh.tip, b)) return 0.0;
    const auto to_box = [&](Pt p) {
        return outside_by(std::max({b.x0 - p.x, 0.0, p.x - b.x1}), std::max({b.y0 - p.y, 0.0, p.y - b.y1}));
    };
    const double from_tail = to_box(sh.tail);
    double best = nearer(from_tail, b, sh.tip);
    for (const Pt& c : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x0, b.y1}, Pt{b.x1, b.y1}})
        best = std::min(best, seg_distance(c, sh.tail, sh.tip));
    return best;
}

namespace {

// The 25 points of an arc about `o` of radius r from `from` degrees
// through `span`, as box_to_couple_arc and box_to_symbol measure it.
using ArcKey = std::array<double, 5>;
using ArcPoints = std::array<Pt, 25>;

const ArcPoints& couple_arc_points(Pt o, double from, double r, double span) {
    thread_local RecentlyMade<ArcKey, ArcPoints> made;
    return made.get(ArcKey{o.x, o.y, from, r, span}, [&](ArcPoints& out) {
        for (int k = 0; k <= 24; ++k) {
            const double a = (from + span * k / 24.0) * PI / 180.0;
            out[static_cast<std::size_t>(k)] = {o.x + r * std::cos(a), o.y + r * std::sin(a)};
        }
    });
}

const ArcPoints& symbol_arc_points(const ReactionShape& sh) {
    thread_local RecentlyMade<ArcKey, ArcPoints> made;
    const double r = sh.ring.radius;
    const double start = arc_start(sh) * PI / 180.0, span = sh.ring.span * PI / 180.0;
    return made.get(ArcKey{sh.J.x, sh.J.y, start, r, span}, [&](ArcPoints& out) {
        for (int k = 0; k <= 24; ++k) {
            const double a = start + span * k / 24.0;
            out[static_cast<std::size_t>(k)] = {sh.J.x + r * std::cos(a), sh.J.y + r * std::sin(a)};
        }
    });
}

}  // namespace

double box_to_head(const Box& b, const ReactionShape& sh, double s) {
    using HeadKey = std::array<double, 5>;
    using Head = std::array<std::pair<Pt, Pt>, 3>;
    thread_local RecentlyMade<HeadKey, Head> made;
    const Head& segs = made.get(HeadKey{sh.tail.x, sh.tail.y, sh.tip.x, sh.tip.y, 9.0 * s}, [&](Head& out) {
        const std::vector<std::pair<Pt, Pt>> all = arrow_segments(sh.tail, sh.tip, 9.0 * s);
        for (std::size_t k = 1; k < all.size(); ++k) out[k - 1] = all[k];
    });
    double best = 1e300;
    for (const auto& [p, q] : segs) {
        ReactionShape edge;
        edge.tail = p;
        edge.tip = q;
        best = std::min(best, box_to_shaft(b, edge));
    }
    return best;
}

double box_to_symbol(const Box& b, const ReactionShape& sh) {
    if (!sh.moment) return box_to_shaft(b, sh);
    double best = 1e300;
    for (const Pt& p : symbol_arc_points(sh)) best = nearer(best, b, p);
    return best;
}

SymbolPoints symbol_points(const ReactionShape& sh, double s) {
    SymbolPoints out;
    const auto hold = [&](Pt p) {
        out.reach = {std::min(out.reach.x0, p.x), std::min(out.reach.y0, p.y), std::max(out.reach.x1, p.x),
                     std::max(out.reach.y1, p.y)};
    };
    if (sh.moment) {
        const double r = sh.ring.radius;
        const double start = arc_start(sh) * PI / 180.0, span = sh.ring.span * PI / 180.0;
        for (int k = 0; k <= 24; ++k) {
            const double a = start + span * k / 24.0;
            out.arc[static_cast<std::size_t>(k)] = {sh.J.x + r * std::cos(a), sh.J.y + r * std::sin(a)};
        }
        out.reach = {out.arc[0].x, out.arc[0].y, out.arc[0].x, out.arc[0].y};
        for (const Pt& p : out.arc) hold(p);
        return out;
    }
    const ArrowStrokes all = arrow_strokes(sh.tail, sh.tip, 9.0 * s);
    for (std::size_t k = 1; k < all.size(); ++k) out.head[k - 1] = all[k];
    out.reach = {sh.tail.x, sh.tail.y, sh.tail.x, sh.tail.y};
    for (const auto& [p, q] : all) hold(p), hold(q);
    return out;
}

double box_to_head(const Box& b, const SymbolPoints& pts) {
    double best = 1e300;
    for (const auto& [p, q] : pts.head) {
        ReactionShape edge;
        edge.tail = p;
        edge.tip = q;
        best = std::min(best, box_to_shaft(b, edge));
    }
    return best;
}

double box_to_symbol(const Box& b, const ReactionShape& sh, const SymbolPoints& pts) {
    if (!sh.moment) return box_to_shaft(b, sh);
    double best = 1e300;
    for (const Pt& p : pts.arc) best = nearer(best, b, p);
    return best;
}

double box_to_couple_arc(const Box& b, Pt o, double gap, double r, double span) {
    const double from = gap + (360.0 - span) / 2.0;
    double best = 1e300;
    for (const Pt& p : couple_arc_points(o, from, r, span)) best = nearer(best, b, p);
    return best;
}

std::vector<Cand> symbol_places(const ReactionShape& sh, double w, double h, double s) {
    std::vector<Cand> out;
    const auto sgn = [](double v) { return v > 1e-9 ? 1.0 : v < -1e-9 ? -1.0 : 0.0; };
    // The label's centre with its nearest side or corner `gap` from `at`
    // toward `u`.
    const auto off = [&](Pt at, Pt u, double gap) {
        return Cand{{at.x + u.x * gap + sgn(u.x) * w / 2.0, at.y + u.y * gap + sgn(u.y) * h / 2.0}, "mm"};
    };
    const double r = std::sqrt(0.5);
    if (sh.moment) {
        // Above or below the arc, close beside the joint's vertical (a
        // column stands over a fixed foot, a reaction arrow under it), so
        // that it stays nearer its own joint than a neighbour's.
        for (double side : {4.0, 10.0})
            for (double up : {-1.0, 1.0})
                for (double left : {-1.0, 1.0})
                    out.push_back({{sh.J.x + left * (side * s + w / 2.0),
                                    sh.J.y + up * (sh.ring.radius + 4.0 * s + h / 2.0)},
                                   "mm"});
        const Pt dirs[] = {{-r, -r}, {-1.0, 0.0}, {0.0, -1.0}, {r, -r}, {1.0, 0.0}, {-r, r}, {r, r}, {0.0, 1.0}};
        for (double gap : {4.0, 12.0, 22.0})
            for (const Pt& u : dirs)
                out.push_back(off({sh.J.x + u.x * sh.ring.radius, sh.J.y + u.y * sh.ring.radius}, u, gap * s));
        // Then those beside the vertical a little further out, still
        // within 12 px of the arc: past a joint's letter over the arc, or
        // a neighbour's label close beside it.
        for (double gap : {8.0, 12.0})
            for (double side : {4.0, 10.0})
                for (double up : {-1.0, 1.0})
                    for (double left : {-1.0, 1.0})
                        out.push_back({{sh.J.x + left * (side * s + w / 2.0),
                                        sh.J.y + up * (sh.ring.radius + gap * s + h / 2.0)},
                                       "mm"});
        // Last, those between and a little further from the vertical,
        // still within 12 px of the arc: clear of a load's arrow down the
        // vertical (the end of a distributed load over a fixed end), or of
        // the head of a reaction's arrow on it (a fixed end's vertical
        // force under its ring).
        for (double side : {7.0, 16.0})
            for (double gap : {4.0, 8.0})
                for (double up : {-1.0, 1.0})
                    for (double left : {-1.0, 1.0})
                        out.push_back({{sh.J.x + left * (side * s + w / 2.0),
                                        sh.J.y + up * (sh.ring.radius + gap * s + h / 2.0)},
                                       "mm"});
        return out;
    }
    const bool tail_out = std::hypot(sh.tail.x - sh.J.x, sh.tail.y - sh.J.y) >= std::hypot(sh.tip.x - sh.J.x, sh.tip.y - sh.J.y);
    const Pt outer = tail_out ? sh.tail : sh.tip, inner = tail_out ? sh.tip : sh.tail;
    const double len = std::hypot(outer.x - inner.x, outer.y - inner.y);
    if (len <= 0.0) return out;
    const Pt u{(outer.x - inner.x) / len, (outer.y - inner.y) / len};
    const Pt n{-u.y, u.x}, m{u.y, -u.x};
    const Pt mid{(outer.x + inner.x) / 2.0, (outer.y + inner.y) / 2.0};
    const Pt quarter{inner.x + 0.75 * (outer.x - inner.x), inner.y + 0.75 * (outer.y - inner.y)};
    for (double gap : {6.0, 14.0, 24.0}) {
        for (const Pt& side : {n, m}) out.push_back(off(mid, side, gap * s));
        out.push_back(off(outer, u, gap * s));
        for (const Pt& side : {n, m}) out.push_back(off(quarter, side, gap * s));
        for (const Pt& side : {n, m}) out.push_back(off(outer, {(u.x + side.x) * r, (u.y + side.y) * r}, gap * s));
    }
    return out;
}

double highest_stood_arrow(const Scene& scene, const View& view, double s) {
    double top = std::numeric_limits<double>::infinity();
    std::vector<std::pair<Pt, Pt>> members;
    for (const SceneMember& m : scene.members) {
        const auto i = view.node.find(m.i), j = view.node.find(m.j);
        if (i != view.node.end() && j != view.node.end()) members.push_back({view.p(i->second), view.p(j->second)});
    }
    const FontMeasurer fonts;
    const Palette palette;
    for (const SceneReaction& r : scene.reactions) {
        if (!r.type || *r.type == k::TYPE_MOMENT || !r.dx || !r.dy) continue;
        const auto it = view.node.find(r.node);
        if (it == view.node.end()) continue;
        const Pt J = view.p(it->second);
        std::vector<Pt> leaving;
        for (const SceneMember& m : scene.members) {
            if (m.i != r.node && m.j != r.node) continue;
            const auto o = view.node.find(m.i == r.node ? m.j : m.i);
            if (o == view.node.end()) continue;
            const Pt q = view.p(o->second);
            leaving.push_back({q.x - J.x, q.y - J.y});
        }
        bool moment_here = false;
        for (const SceneReaction& o : scene.reactions)
            if (o.node == r.node && o.type && *o.type == k::TYPE_MOMENT && !(o.value && *o.value == 0.0))
                moment_here = true;
        std::vector<Stroke> glyph;
        if (!scene.free_body)
            for (const SceneSupport& sup : scene.supports)
                if (sup.node == r.node) {
                    Traced traced(view.width, view.height, fonts);
                    support(traced, view, sup, s, palette.ink);
                    traced.add_strokes(glyph);
                }
        const ReactionShape sh =
            reaction_shape(r, J, s, leaving, scene.free_body, members, moment_here, true, glyph, {}, {}, members.size());
        if (sh.vertical && std::max(sh.tail.y, sh.tip.y) < J.y) top = std::min({top, sh.tail.y, sh.tip.y});
    }
    return top;
}

}  // namespace ui_tk::figure_render::pass
