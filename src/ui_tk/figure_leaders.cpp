// A document figure's place on a leader for a label with none by its mark:
// the search round a point (leader_place), the one from a point of the
// label's own mark (leader_from_mark), and the leaders drawn.
#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "solution/scene_keys.hpp"
#include "ui_tk/figure_render.hpp"
#include "ui_tk/box_grid.hpp"
#include "utils/preferences.hpp"
#include "ui_tk/figure_pass.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ui_tk::figure_render {

using namespace pass;

namespace {

// The length of (dx, dy), for the searches that ask it of every place
// they try (std::hypot's care with overflow is not needed at a figure's
// sizes, and costs several times as much).
inline double length(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

// cos and sin of 2πk/count, k = 0 … count − 1, made once per count.
const std::vector<std::pair<double, double>>& unit_circle(int count) {
    thread_local std::unordered_map<int, std::vector<std::pair<double, double>>> made;
    auto [it, fresh] = made.try_emplace(count);
    if (fresh) {
        it->second.reserve(static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k) {
            const double a = 2.0 * std::numbers::pi * k / count;
            it->second.emplace_back(std::cos(a), std::sin(a));
        }
    }
    return it->second;
}

// The items of a store a leader's test has met, by their positions: a
// stamp per position, the test's own number marking those it met (so
// that a new test forgets the last one's in one step).
class Met {
public:
    void begin(std::size_t items) {
        if (stamp_.size() < items) stamp_.resize(items, 0);
        if (++now_ == 0) std::fill(stamp_.begin(), stamp_.end(), 0), now_ = 1;
    }
    // Whether position k is met for the first time since begin.
    bool first(std::uint32_t k) {
        if (stamp_[k] == now_) return false;
        stamp_[k] = now_;
        return true;
    }

private:
    std::vector<std::uint32_t> stamp_;
    std::uint32_t now_ = 0;
};

// What leader_place keeps from call to call on a thread: its lists of
// places and its marks of the items each test met.
struct LeaderScratch {
    std::vector<std::pair<double, Pt>> beyond, unsorted;
    std::vector<std::uint32_t> order;
    std::vector<std::pair<double, double>> ends;
    Met seen_members, seen_marks, seen_lines, seen_rooms, seen_crossed;
    Met asked_on_member, asked_away;
    std::vector<std::uint8_t> lies_on_member, lies_away;
};

LeaderScratch& leader_scratch() {
    thread_local LeaderScratch held;
    return held;
}

}  // namespace

namespace detail {

namespace {

// leader_place, with whether it asks `refuse` early (see LeaderFit) fixed:
// the search that does not pays nothing for the one that does.
template <bool REFUSE_EARLY>
std::optional<LeaderFit> leader_search(RenderContext& ctx, const Canvas& d, Pt from, std::string_view text,
                                       const FontSpec& font, const Box& structure,
                                       const std::function<bool(const Box&)>& refuse,
                                       const std::function<bool(Pt, Pt)>& refuse_leader, bool from_mark,
                                       bool across_members, int fine, double within, const std::vector<Pt>* aimed) {
    // Each search is a stop point: a crowded figure's labels search long.
    stop_point();
    const double s = ctx.s;
    ctx.cover.update(ctx, d.width(), d.height());
    const TextMetrics m = d.measurer().metrics(font, text);
    const Box probe = place_text(m, {0.0, 0.0}, "mm").box;
    const double w = probe.x1 - probe.x0, h = probe.y1 - probe.y0;
    // The places, nearest first: rings round `from` (each a little more
    // than a label's height beyond the last), then rows beyond each side
    // of the structure.
    // (What the search keeps from call to call on this thread, asked for
    // once: a crowded figure asks this for thousands of places, and the
    // lists are as long each time.)
    LeaderScratch& scratch = leader_scratch();
    std::vector<std::pair<double, Pt>>&beyond = scratch.beyond, &unsorted = scratch.unsorted;
    std::vector<std::uint32_t>& order = scratch.order;
    beyond.clear(), unsorted.clear();
    // (With `fine`, the rings lie that many times closer, each with that
    // many times the places: each ring's places are made as they are
    // tried, ring by ring.)
    const int finer = std::max(1, fine);
    const double W = d.width(), H = d.height(), edge = 4.0 * s;
    // (The middles, the sets of clear cells and the bounds below are asked
    // once the search has tried a few dozen places, as a search that finds
    // one sooner needs none; the middles are held for the rest of it.)
    std::shared_ptr<const CoverGrid::Middles> mids;
    int boxes_asked = 0;
    const auto searching_long = [&] { return boxes_asked > 32; };
    // Whether a place's box lies within the figure's edges and over no
    // covered cell: the first tests of every place, which most places of a
    // crowded figure fail.
    const auto open = [&](Pt c) {
        // (Once the middles are made, asked of a place's middle before its
        // box is: most places of a crowded figure are refused so.)
        if (mids && mids->covered(c)) return false;
        const Box b = place_text(m, c, "mm").box;
        if (b.x0 < edge || b.y0 < edge || b.x1 > W - edge || b.y1 > H - edge) return false;
        if (!searching_long() && ++boxes_asked > 32)
            mids = ctx.cover.middles(0.5 * m.advance + 2.0 * s, 0.5 * (m.ascent + m.descent) + 2.0 * s);
        if (mids && mids->covered(c)) return false;
        if constexpr (REFUSE_EARLY)
            if (refuse(b)) return false;
        const Box bg0 = grow(b, 3.0, 2.0);
        const Pt to0{std::clamp(from.x, bg0.x0, bg0.x1), std::clamp(from.y, bg0.y0, bg0.y1)};
        const double L0 = length(to0.x - from.x, to0.y - from.y), skip = 8.0 * s;
        const bool walked = L0 > skip && !across_members;
        const Pt start = walked ? Pt{from.x + (to0.x - from.x) * skip / L0, from.y + (to0.y - from.y) * skip / L0} : from;
        // (The leader's first cell before the box's cells: round a crowded
        // start most leaders begin over a covered cell.)
        if (walked && ctx.cover.start_covered(start, to0)) return false;
        if (ctx.cover.box_covered(grow(b, 2.0 * s, 2.0 * s))) return false;
        return !(walked && ctx.cover.segment_covered(start, to0, searching_long()));
    };
    // A place too far off (see within), asked before any other test: its
    // background's distance from `from`, squared.
    const bool bounded_by_within = within < std::numeric_limits<double>::infinity();
    // (Its background's gaps from `from` across and up or down: the
    // first depends on the place's x alone, the second on its y.)
    const auto gaps = [&](Pt c) {
        const Box bg = grow(place_text(m, c, "mm").box, 3.0, 2.0);
        return std::pair{std::max({bg.x0 - from.x, 0.0, from.x - bg.x1}), std::max({bg.y0 - from.y, 0.0, from.y - bg.y1})};
    };
    const auto too_far = [&](Pt c) {
        if (!bounded_by_within) return false;
        const auto [dx, dy] = gaps(c);
        return dx * dx + dy * dy > within * within;
    };
    // (Either gap alone past `within` makes a place too far: the sum of
    // the squares is no less than either.)
    const auto too_far_by_one = [&](double gap) { return bounded_by_within && gap * gap > within * within; };
    // (A ring's places lie r from `from`, and each one's background
    // reaches no more than its half diagonal nearer: past `within` by that
    // and a pixel, every place of a ring and those beyond is too far.)
    const double bg_spread = length(0.5 * w + 3.0, 0.5 * h + 2.0);
    const auto ring_too_far = [&](double r) { return bounded_by_within && r - bg_spread - 1.0 > within; };
    // Where every leader's walk over the cover grid from 8 px (times s) out
    // (see open) starts in a closed set of clear cells or on a covered
    // one, a place opens only where its leader ends within those sets or
    // within 8 px: each place's leader ends within `reach_out` of its
    // middle (its box's half diagonal, grown as open grows it), so that
    // the places whose distance from `from` keeps them that far off every
    // span of `ends` are not asked.
    std::vector<std::pair<double, double>>& ends = scratch.ends;
    bool bound_asked = false, bounded = false;
    const double reach_out = length(0.5 * w + 3.0, 0.5 * h + 2.0) + 0.05;
    double farthest = std::numeric_limits<double>::infinity();
    const auto bound = [&] {
        if (bound_asked || !searching_long()) return;
        bound_asked = true;
        bounded = !across_members && ctx.cover.ends_within(from, 8.0 * s, ends);
        if (!bounded) return;
        farthest = -1.0;
        for (const auto& e : ends) farthest = std::max(farthest, e.second);
    };
    const auto may_open = [&](double dist) {
        bound();
        if (!bounded) return true;
        const double slack = reach_out + 1e-9 * dist;
        return std::any_of(ends.begin(), ends.end(), [&](const std::pair<double, double>& e) {
            return dist + slack >= e.first && dist - slack <= e.second;
        });
    };
    // (Made only where no ring has a free place: most labels find one.
    // Only the open places are kept and sorted: the rest would be passed
    // over in the same order.  Inlined, as a call here costs more than the
    // rows' tests in the searches that find a place among them.)
    const auto make_beyond = [&]() __attribute__((always_inline)) {
        const double gap = 10.0 * s, step = std::max(0.5 * w, 8.0 * s);
        bound();
        for (int row = 0; row < 4; ++row) {
            const double out = gap + row * (h + 4.0 * s);
            // (A row no nearer `from` than where its places may open is
            // passed over: its places are as far at least.)
            const double above = structure.y0 - out - 0.5 * h, below = structure.y1 + out + 0.5 * h;
            const double left = structure.x0 - out - 0.5 * w, right = structure.x1 + out + 0.5 * w;
            const auto beyond_reach = [&](double off) {
                return bounded && std::fabs(off) * (1.0 - 1e-9) - reach_out > farthest;
            };
            // (So is a row whose places all lie too far off (see too_far)
            // up or down, or across, for its side: one gap of theirs is
            // the same all along it; and, along a row, each place farther
            // along it than that.  Those are passed over before the rest
            // of their tests: each would fail too_far.)
            const bool passed[] = {beyond_reach(above - from.y) || too_far_by_one(gaps({from.x, above}).second),
                                   beyond_reach(below - from.y) || too_far_by_one(gaps({from.x, below}).second),
                                   beyond_reach(left - from.x) || too_far_by_one(gaps({left, from.y}).first),
                                   beyond_reach(right - from.x) || too_far_by_one(gaps({right, from.y}).first)};
            if (passed[0] && passed[1] && passed[2] && passed[3]) continue;
            for (int k = -24; k <= 24; ++k) {
                const double along = k * step;
                const Pt places[] = {Pt{from.x + along, above}, Pt{from.x + along, below},
                                     Pt{left, from.y + along * h / w}, Pt{right, from.y + along * h / w}};
                for (int side = 0; side < 4; ++side) {
                    if (passed[side]) continue;
                    const Pt c = places[side];
                    if (bounded_by_within) {
                        const auto [dx, dy] = gaps(c);
                        if (too_far_by_one(side < 2 ? dx : dy)) continue;
                    }
                    // (Within 400 px, times s: a leader longer than that
                    // leads the eye nowhere, and each place's test costs
                    // what lies along its leader.)
                    if (const double dist = length(c.x - from.x, c.y - from.y);
                        dist <= 400.0 * s && may_open(dist) && !too_far(c) && open(c))
                        unsorted.push_back({dist, c});
                }
            }
        }
        // Nearest first, equals in the order made.
        order.resize(unsorted.size());
        for (std::uint32_t k = 0; k < order.size(); ++k) order[k] = k;
        std::sort(order.begin(), order.end(), [&unsorted](std::uint32_t a, std::uint32_t b) {
            return unsorted[a].first < unsorted[b].first || (unsorted[a].first == unsorted[b].first && a < b);
        });
        beyond.reserve(order.size());
        for (const std::uint32_t k : order) beyond.push_back(unsorted[k]);
    };
    // From a point of a mark, the ways on of the strokes that end there
    // (its own and others': a force's arrow ending where a distributed
    // load's arrow does): a leader that leaves the rooms round them
    // (see leader_clear) within 20° of one would read as that stroke drawn
    // on past its end.
    bool through_room = false;
    std::vector<Pt> held;
    if (from_mark) {
        const double r = 2.0 * s;
        const Box near{from.x - r, from.y - r, from.x + r, from.y + r};
        ctx.marks.visit(near, [&](std::uint32_t m) {
            const auto& [p, q] = ctx.marks.items()[m];
            // (An arrowhead's strokes, short, aside.)
            if (std::hypot(q.x - p.x, q.y - p.y) <= 8.0 * s) return false;
            if (std::hypot(p.x - from.x, p.y - from.y) < r) held.push_back(p - q);
            if (std::hypot(q.x - from.x, q.y - from.y) < r) held.push_back(q - p);
            return false;
        });
    }
    const double within20 = std::sin(20.0 * std::numbers::pi / 180.0);
    const auto along_held = [&](Pt b) {
        const Pt w{b.x - from.x, b.y - from.y};
        const double l = std::hypot(w.x, w.y);
        return l > 0.0 && std::any_of(held.begin(), held.end(), [&](Pt v) {
                   return w.x * v.x + w.y * v.y > 0.0 &&
                          std::fabs((w.x * v.y - w.y * v.x) / (l * std::hypot(v.x, v.y))) < within20;
               });
    };
    // With `across_members` (a label whose mark lies within a truss's
    // closed panel, no way out of it free), a leader may cross at most two
    // member lines, each at 30 degrees or more and 8 px (times s) or more
    // from its ends, where it reads as passing over them; the marks drawn
    // on those lines (the members' strokes) are no others.
    Pt leader_from{}, leader_to{};
    const auto across_ok = [&](Pt p, Pt q) {
        const Pt u{leader_to.x - leader_from.x, leader_to.y - leader_from.y}, v{q.x - p.x, q.y - p.y};
        const double lu = std::hypot(u.x, u.y), lv = std::hypot(v.x, v.y);
        if (lu == 0.0 || lv == 0.0) return false;
        if (std::fabs(u.x * v.y - u.y * v.x) / (lu * lv) < 0.5) return false;
        // Where it crosses, along the member.
        const double t = ((leader_from.x - p.x) * u.y - (leader_from.y - p.y) * u.x) / (v.x * u.y - v.y * u.x);
        return t * lv >= 8.0 * s && (1.0 - t) * lv >= 8.0 * s;
    };
    const auto on_a_member = [&](Pt p, Pt q) {
        return ctx.segments.visit({std::min(p.x, q.x) - 2.0 * s, std::min(p.y, q.y) - 2.0 * s,
                                   std::max(p.x, q.x) + 2.0 * s, std::max(p.y, q.y) + 2.0 * s},
                                  [&](std::uint32_t m) {
                                      const auto& [a, b] = ctx.segments.items()[m];
                                      return seg_distance(p, a, b) < 1.5 * s && seg_distance(q, a, b) < 1.5 * s;
                                  });
    };
    // (Kept from call to call on this thread, as the places are.)
    Met &seen_members = scratch.seen_members, &seen_marks = scratch.seen_marks, &seen_lines = scratch.seen_lines,
        &seen_rooms = scratch.seen_rooms, &seen_crossed = scratch.seen_crossed;
    // Whether each mark lies on a member line, asked once in a search: the
    // stores do not change while it looks.
    Met& asked_on_member = scratch.asked_on_member;
    std::vector<std::uint8_t>& lies_on_member = scratch.lies_on_member;
    if (across_members) {
        asked_on_member.begin(ctx.marks.size());
        if (lies_on_member.size() < ctx.marks.size()) lies_on_member.resize(ctx.marks.size());
    }
    // Whether each member line lies farther than 1.5 px (times s) from
    // `from`, where every leader of the search starts: asked once, of the
    // lines a leader crosses.
    Met& asked_away = scratch.asked_away;
    std::vector<std::uint8_t>& lies_away = scratch.lies_away;
    asked_away.begin(ctx.segments.size());
    if (lies_away.size() < ctx.segments.size()) lies_away.resize(ctx.segments.size());
    const auto away_from_start = [&](Pt from_pt, std::uint32_t m) {
        const auto& [p, q] = ctx.segments.items()[m];
        if (!(from_pt == from)) return seg_distance(from_pt, p, q) > 1.5 * s;
        if (asked_away.first(m)) lies_away[m] = seg_distance(from, p, q) > 1.5 * s ? 1 : 0;
        return lies_away[m] != 0;
    };
    const auto mark_on_a_member = [&](std::uint32_t m) {
        if (asked_on_member.first(m)) {
            const auto& [p, q] = ctx.marks.items()[m];
            lies_on_member[m] = on_a_member(p, q) ? 1 : 0;
        }
        return lies_on_member[m] != 0;
    };
    // The pieces of a leader from `from_pt` to `b`, 24 px (times s) long:
    // each one's box, a little grown, asked of the stores in turn (a long
    // leader's box would take in much that lies nowhere near it).  Calls
    // piece(span) until it answers true; whether it did.
    const auto by_pieces = [&](Pt from_pt, Pt b, double L, const auto& piece) {
        const int pieces = std::max(1, static_cast<int>(std::ceil(L / (24.0 * s))));
        for (int k = 0; k < pieces; ++k) {
            const double u0 = static_cast<double>(k) / pieces, u1 = static_cast<double>(k + 1) / pieces;
            const Pt p0{from_pt.x + (b.x - from_pt.x) * u0, from_pt.y + (b.y - from_pt.y) * u0};
            const Pt p1{from_pt.x + (b.x - from_pt.x) * u1, from_pt.y + (b.y - from_pt.y) * u1};
            const Box span{std::min(p0.x, p1.x) - 1.0, std::min(p0.y, p1.y) - 1.0, std::max(p0.x, p1.x) + 1.0,
                           std::max(p0.y, p1.y) + 1.0};
            if (piece(span)) return true;
        }
        return false;
    };
    // Whether the leader crosses more than two member lines away from its
    // start (counted piece by piece, each line once, until the third).
    const auto crosses_over_two = [&](Pt from_pt, Pt b) {
        int n = 0;
        seen_crossed.begin(ctx.segments.size());
        return by_pieces(from_pt, b, length(b.x - from_pt.x, b.y - from_pt.y), [&](const Box& span) {
            return ctx.segments.visit(span, [&](std::uint32_t m) {
                if (!seen_crossed.first(m)) return false;
                const auto& [p, q] = ctx.segments.items()[m];
                if (draw::placement::segments_cross(from_pt, b, p, q) && away_from_start(from_pt, m)) ++n;
                return n > 2;
            });
        });
    };
    // A leader crosses no mark but those at its start (the mark it leads
    // from), and passes through no label.
    // (Past its first 4 px: it starts on its mark, or by it.)
    // Each piece of a leader (below) asks what lies by it of the whole
    // leader: a line or a label met by several pieces is asked once.
    const auto first_time = [](Met& seen, std::uint32_t m) { return seen.first(m); };
    // The member lines, marks, lines and rooms (see leader_clear) that
    // last stopped the leaders of this search, the latest first: the
    // places are tried round by round, and a leader mostly meets one of
    // those that stopped the few before it, which are asked before its
    // pieces are walked (each crosses it where it stops it, so that its
    // pieces would meet it too: the answer is the same).
    enum class Stopper : std::uint8_t { member, mark, line, room };
    struct Stopped {
        Stopper kind;
        std::uint32_t at;
    };
    constexpr std::size_t STOPPERS_KEPT = 8;
    std::array<Stopped, STOPPERS_KEPT> stopped_by{};
    std::size_t stoppers = 0;
    const auto stopped = [&](Stopper kind, std::uint32_t at) {
        std::size_t k = 0;
        while (k < stoppers && !(stopped_by[k].kind == kind && stopped_by[k].at == at)) ++k;
        if (k == stoppers && stoppers < STOPPERS_KEPT) ++stoppers;
        for (k = std::min(k, stoppers - 1); k > 0; --k) stopped_by[k] = stopped_by[k - 1];
        stopped_by[0] = {kind, at};
    };
    const auto leader_clear = [&](Pt from_pt, Pt b) {
        leader_from = from_pt, leader_to = b;
        // (Across members, the count of the lines it crosses is asked
        // last: it walks the whole leader, where the tests of its pieces
        // mostly find what it meets by its start.)
        const auto over_two = [&] { return across_members && crosses_over_two(from_pt, b); };
        const double L = length(b.x - from_pt.x, b.y - from_pt.y), start = 4.0 * s;
        if (L <= start) return !over_two();
        const Pt a{from_pt.x + (b.x - from_pt.x) * start / L, from_pt.y + (b.y - from_pt.y) * start / L};
        // What the leader may not cross: a member line (unless it starts on
        // it, or, `across_members`, crosses it as across_ok allows), a mark
        // (across members, one off them) and, but across members, any line.
        const auto member_stops = [&](std::uint32_t m) {
            const auto& [p, q] = ctx.segments.items()[m];
            return draw::placement::segments_cross(from_pt, b, p, q) && away_from_start(from_pt, m) &&
                   !(across_members && across_ok(p, q));
        };
        const auto mark_stops = [&](std::uint32_t m) {
            const auto& [p, q] = ctx.marks.items()[m];
            return draw::placement::segments_cross(a, b, p, q) && !(across_members && mark_on_a_member(m));
        };
        const auto line_stops = [&](std::uint32_t m) {
            const auto& [p, q] = ctx.segments.items()[m];
            return draw::placement::segments_cross(a, b, p, q);
        };
        // A room (a placed label's box, grown by 1 px, times s) stops it
        // where it passes through it; from a point of a mark, a room round
        // that point only holds it (see through_room).
        const auto room_hit = [&](const Box& r) {
            return draw::placement::seg_hits_box(a, b, grow(r, 1.0 * s, 1.0 * s));
        };
        const auto holds_start = [&](const Box& r) {
            return from_mark && r.x0 <= from_pt.x && from_pt.x <= r.x1 && r.y0 <= from_pt.y && from_pt.y <= r.y1;
        };
        // (Those that stopped the last leaders first.)
        for (std::size_t k = 0; k < stoppers; ++k) {
            const auto [kind, m] = stopped_by[k];
            const bool stops = kind == Stopper::member ? member_stops(m)
                               : kind == Stopper::mark ? mark_stops(m)
                               : kind == Stopper::line ? !across_members && line_stops(m)
                                                       : !holds_start(ctx.placed.items()[m]) && room_hit(ctx.placed.items()[m]);
            if (stops) {
                stopped(kind, m);
                return false;
            }
        }
        seen_members.begin(ctx.segments.size()), seen_lines.begin(ctx.segments.size());
        seen_marks.begin(ctx.marks.size()), seen_rooms.begin(ctx.placed.size());
        return !by_pieces(from_pt, b, L, [&](const Box& span) {
            const auto crosses = [&](const draw::placement::Indexed<draw::placement::Seg>& segs, Met& seen,
                                     const auto& stops, Stopper kind) {
                return segs.visit(span, [&](std::uint32_t m) {
                    if (!first_time(seen, m) || !stops(m)) return false;
                    stopped(kind, m);
                    return true;
                });
            };
            if (crosses(ctx.segments, seen_members, member_stops, Stopper::member)) return true;
            if (crosses(ctx.marks, seen_marks, mark_stops, Stopper::mark) ||
                (!across_members && crosses(ctx.segments, seen_lines, line_stops, Stopper::line)))
                return true;
            // (From a point of a mark, the rooms kept round the marks it
            // stands on, which hold it, aside: a distributed load's end
            // under a force's arrow leads out of both.  Whether it does.)
            return ctx.placed.visit(span, [&](std::uint32_t m) {
                if (!first_time(seen_rooms, m)) return false;
                const Box& r = ctx.placed.items()[m];
                if (!room_hit(r)) return false;
                if (holds_start(r)) {
                    through_room = true;
                    return false;
                }
                stopped(Stopper::room, m);
                return true;
            });
        }) && !over_two();
    };
    // The leader to a place that opens (see open), where the place and
    // its leader are free: a ring's place `dist` from `from`, or (not
    // `ring`) one beyond the structure.
    std::optional<bool> value;  // (whether the text gives a value, asked of the first place that gets so far)
    const auto leads_to = [&](double dist, Pt c, bool ring) -> std::optional<LeaderFit> {
        const Box b = place_text(m, c, "mm").box;
        // (Off the placed labels first: the cheapest test, and the one
        // most places of a crowded figure fail.)
        if (draw::placement::overlaps_any(ctx, b, 3.0 * s)) return std::nullopt;
        // (Across members, the leader next: most places there are free
        // but for it.  The place is taken only where it stays where it
        // is, so its leader is this one: found clear here, it is not asked
        // again below.)
        if (across_members) {
            const Box bg = grow(b, 3.0, 2.0);
            through_room = false;
            if (!leader_clear(from, {std::clamp(from.x, bg.x0, bg.x1), std::clamp(from.y, bg.y0, bg.y1)}))
                return std::nullopt;
        }
        // (fit_box's test of the one place, which lies inside the edges
        // (open) and off the placed labels: where it is free, it stays
        // at c, with that box.)
        // (And off the marks, by 2 px (times s) more, in the same look.)
        if (!value) value = gives_value(text);
        if (!draw::placement::free_of_lines_off_marks(ctx, b, *value, 2.0 * s)) return std::nullopt;
        const Fit f{c, b, true};
        if (refuse && refuse(f.box)) return std::nullopt;
        const Box bg = grow(f.box, 3.0, 2.0);
        const Pt to{std::clamp(from.x, bg.x0, bg.x1), std::clamp(from.y, bg.y0, bg.y1)};
        if (!across_members) {
            through_room = false;
            if (!leader_clear(from, to)) return std::nullopt;
        }
        if (refuse_leader && refuse_leader(from, to)) return std::nullopt;
        if (through_room && along_held(to)) return std::nullopt;
        return LeaderFit{f, from, to, ring ? dist : std::numeric_limits<double>::infinity()};
    };
    // The rings' places, nearest first, each ring's in turn; then those
    // beyond the structure.
    // (The covered cells first: a place over anything drawn, or whose
    // leader passes over it past its first few pixels, is not free; a
    // crowded figure's places mostly are.)
    for (double r = 20.0 * s; r <= 200.0 * s && !ring_too_far(r); r += std::max(h, 6.0 * s) / finer) {
        const int count =
            finer * std::clamp(static_cast<int>(std::ceil(2.0 * std::numbers::pi * r / std::max(0.5 * w, 16.0 * s))), 8, 48);
        const double dist = r;
        // (Whether its places may open is asked once for the ring, as they
        // all lie `dist` off; the rings lie ever farther out.)
        if (!may_open(dist)) {
            if (dist - reach_out - 1e-9 * dist > farthest) break;
            continue;
        }
        // (A ring more than a pixel within `within` has no place too far.)
        const bool near_ring = !bounded_by_within || dist + 1.0 < within;
        for (const auto& [cos_a, sin_a] : unit_circle(count)) {
            const Pt c{from.x + r * cos_a, from.y - r * sin_a};
            if ((!near_ring && too_far(c)) || !open(c)) continue;
            if (std::optional<LeaderFit> found = leads_to(dist, c, true)) return found;
        }
    }
    // (Then the places the caller aims at, in its order: a narrow room
    // the rings step over, narrower than the cover grid's cells tell,
    // each tested exactly.)
    if (aimed != nullptr)
        for (const Pt& c : *aimed)
            if (const Box b = place_text(m, c, "mm").box;
                !too_far(c) && b.x0 >= edge && b.y0 >= edge && b.x1 <= W - edge && b.y1 <= H - edge)
                if (std::optional<LeaderFit> found = leads_to(std::numeric_limits<double>::infinity(), c, false))
                    return found;
    make_beyond();
    for (const auto& [dist, c] : beyond)
        if (std::optional<LeaderFit> found = leads_to(dist, c, false)) return found;
    return std::nullopt;
}

}  // namespace

std::optional<LeaderFit> leader_place(RenderContext& ctx, const Canvas& d, Pt from, std::string_view text,
                                      const FontSpec& font, const Box& structure,
                                      const std::function<bool(const Box&)>& refuse,
                                      const std::function<bool(Pt, Pt)>& refuse_leader, bool from_mark,
                                      bool across_members, int fine, double within, const std::vector<Pt>* aimed,
                                      bool refuse_early) {
    return refuse_early && refuse ? leader_search<true>(ctx, d, from, text, font, structure, refuse, refuse_leader,
                                                        from_mark, across_members, fine, within, aimed)
                                  : leader_search<false>(ctx, d, from, text, font, structure, refuse, refuse_leader,
                                                         from_mark, across_members, fine, within, aimed);
}

std::optional<MarkLeader> leader_from_mark(RenderContext& ctx, const Canvas& d, const MarkPoints& mark,
                                           std::string_view text, const FontSpec& font, double least,
                                           const Box& structure) {
    const double within = std::sin(20.0 * std::numbers::pi / 180.0);
    const auto along = [&](Pt a, Pt b, Pt v) {
        const double l = std::hypot(b.x - a.x, b.y - a.y), m = std::hypot(v.x, v.y);
        return l > 0.0 && m > 0.0 && std::fabs(((b.x - a.x) * v.y - (b.y - a.y) * v.x) / (l * m)) < within;
    };
    const auto along_own = [&](Pt a, Pt b) {
        return std::any_of(mark.not_along.begin(), mark.not_along.end(), [&](Pt v) { return along(a, b, v); });
    };
    const std::function<bool(Pt, Pt)> refuse_leader =
        mark.not_along.empty() ? std::function<bool(Pt, Pt)>{} : std::function<bool(Pt, Pt)>{along_own};
    const double step = std::max(1.0, std::trunc(ctx.s));
    FontSpec at = font;
    std::optional<std::vector<std::pair<Pt, Pt>>> lead_ins;
    for (double size = font.size;; size -= step) {
        at.size = size;
        for (const bool across : {false, true}) {
            if (across && !mark.across_members) break;
            for (const Pt& from : mark.starts)
                if (std::optional<LeaderFit> f =
                        leader_place(ctx, d, from, text, at, structure, mark.refuse, refuse_leader, true, across,
                                     mark.fine, across ? mark.across_within : std::numeric_limits<double>::infinity(),
                                     nullptr, mark.refuse_early))
                    return MarkLeader{*f, at, std::nullopt};
        }
        if (!lead_ins) lead_ins = mark.lead_ins ? mark.lead_ins() : std::vector<std::pair<Pt, Pt>>{};
        // (A lead-in's leader goes on from it, turning less than a right
        // angle, and its text keeps off it.)
        for (const auto& lead_in : *lead_ins) {
            const auto& o = lead_in.first;
            const auto& e = lead_in.second;
            const auto off_lead_in = [&](const Box& b) {
                return seg_hits_box(o, e, grow(b, 2.0 * ctx.s, 2.0 * ctx.s)) || (mark.refuse && mark.refuse(b));
            };
            const auto bent = [&](Pt a, Pt b) {
                return (refuse_leader && refuse_leader(a, b)) ||
                       (b.x - a.x) * (e.x - o.x) + (b.y - a.y) * (e.y - o.y) < 0.0;
            };
            if (std::optional<LeaderFit> f = leader_place(ctx, d, e, text, at, structure, off_lead_in, bent))
                return MarkLeader{*f, at, o};
        }
        if (size - step < least - 1e-9) return std::nullopt;
    }
}

void draw_mark_leader(RenderContext& ctx, Canvas& d, const MarkLeader& f, Rgb color) {
    if (f.lead_from) {
        d.line(*f.lead_from, f.leader.from, color, std::max(1.0, std::trunc(ctx.s)));
        ctx.marks.emplace_back(*f.lead_from, f.leader.from);
    }
    draw_leader(ctx, d, f.leader, color);
}

void draw_leader(RenderContext& ctx, Canvas& d, const LeaderFit& f, Rgb color) {
    // (A label that close reads as its mark's without one: a stroke that
    // short by a text would read as a dash, "−P4".)
    if (std::hypot(f.to.x - f.from.x, f.to.y - f.from.y) <= 14.0 * ctx.s) return;
    d.line(f.from, f.to, color, std::max(1.0, std::trunc(ctx.s)));
    ctx.marks.emplace_back(f.from, f.to);
}

}  // namespace detail

}  // namespace ui_tk::figure_render
