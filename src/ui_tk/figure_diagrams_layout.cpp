// The layout of a force diagram's value labels (diagram_label_layout):
// each value at the nearest free place by its ordinate, on a
// short leader where it must, else left out, searched within a budget.
#include "ui_tk/figure_diagrams_parts.hpp"

#include "core/numtext.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

namespace ui_tk::figure_render {

using namespace pass;

namespace diagram_parts {

std::vector<DiagramLabelRecord> layout_labels(const Scene& scene, const View& view, double s, const RenderContext* marks,
                                              std::vector<bool>* room, const NoteBox* note, bool* noted,
                                              LayoutKept* kept, TopAsked* top) {
    if (noted != nullptr) *noted = false;
    if (top != nullptr) top->asked.clear(), top->exact = false;
    if (!scene.diagram || scene.diagram->members.empty()) return {};
    LabelLayout layout(scene, view, s, marks, kept, top);
    return layout.place(room, note, noted);
}

bool LabelLayout::spent() {
    return probes >= budget;
}

// The nearest free place of label n that a leader can reach, else the
// nearest free place, else the nearest on its own side.  With `clear`,
// only a place over no band's fill, by the ordinate or on a leader
// (else FAR_OFF: none); without, over no other member's band's fill.
LabelLayout::Choice LabelLayout::choose_in(std::size_t n, bool clear) {
    const Pending& q = pending[n];
    std::optional<Pt> fallback, far_off;
    bool far_off_along = false;  // whose leader runs along a member line
    // (What is known of a place already, asked first: a place the tests
    // below would turn down from what they know, asking nothing new, is
    // passed over before its box is made.  Most of a crowded figure's
    // places are, the fallback found.)
    const auto known_out = [&](std::size_t i) {
        const std::uint16_t k = told(n, i);
        if (fallback) {
            if ((k & FREE_KNOWN) == 0) return false;
            if ((k & FREE) == 0) return true;
        }
        const bool over = clear ? (k & FILL_KNOWN) != 0 : at_knee[n] || (k & OTHER_KNOWN) != 0;
        if (!over) return false;
        if (clear ? (k & FILL) != 0 : !at_knee[n] && (k & OTHER) != 0) return true;
        return told_no(k, SIDED_KNOWN, SIDED);
    };
    for (std::size_t i = 0; i < q.places.size(); ++i) {
        if (known_out(i)) continue;
        const auto& [distance, c] = q.places[i];
        const Box b = box_of(q, c);
        if (!inside(tier[n] == Tier::TIGHT ? tight_box(q, c, 0) : b)) continue;
        // Once the fallback is known, only a free place serves.
        if (fallback && !free_at(n, i)) continue;
        if (clear ? fill_at(n, i) : other_at(n, i)) continue;
        if (!sided_at(n, i)) continue;
        if (!fallback) fallback = c;
        if (!free_at(n, i) || on_label(b, n)) continue;
        bool reaches = true;
        const bool led = lead_at(n, i, 0, reaches);
        if (!reaches) {
            // Far off, the first place whose leader keeps off the
            // member lines: one along a member reads as part of it.
            if (!far_off || far_off_along) {
                const bool along = along_at(n, i);
                if (!far_off || !along) far_off = c, far_off_along = along;
            }
            continue;
        }
        if (led && leader_crosses(n, c, 0)) continue;
        return Choice{c, led ? ON_LEADER : BY_ORDINATE};
    }
    return Choice{far_off    ? *far_off
                  : fallback ? *fallback
                             : Pt{q.source.x + q.first * q.out_dir.x, q.source.y + q.first * q.out_dir.y},
                  FAR_OFF};
}

// A value goes beside its ordinate over no band where there is room,
// on a short leader if need be; over its own band (on its white box)
// only where no such place is free.
// (An end value at a knee with no place beside its own band free, the
// others taking the room there, keeps by its ordinate as any other
// value: what its places meet is found again for that, and after.)
LabelLayout::Choice LabelLayout::choose(std::size_t n) {
    if (const Choice c = choose_in(n, true); c.reach != FAR_OFF) return c;
    const Choice c = choose_in(n, false);
    if (c.reach != FAR_OFF || !knee_beside[n]) return c;
    knee_beside[n] = false;
    std::swap(memo[n], plain_memo[n]);
    Choice plain = choose_in(n, true);
    if (plain.reach == FAR_OFF) plain = choose_in(n, false);
    knee_beside[n] = true;
    std::swap(memo[n], plain_memo[n]);
    return plain.reach != FAR_OFF ? plain : c;
}

// (Of the places in their order by distance d, none from the first
// beyond `beyond` lies within the leader's reach: each stands at least
// d less the first place out from the ordinate's end (its distance is
// counted from the first place out, or from the end a place inside
// the band stands that far from), and its box reaches no nearer than
// that less the probe's largest reach from its centre, `spread`.)
bool LabelLayout::room_of(std::size_t n) {
    const Pending& q = pending[n];
    for (std::size_t size = 0; size < SIZES; ++size) {
        const Box& probe = size == 0 ? q.probe : q.smaller[size - 1];
        const double spread = std::max(std::hypot(std::max(q.source.x - probe.x0, probe.x1 - q.source.x),
                                                  std::max(q.source.y - probe.y0, probe.y1 - q.source.y)),
                                       0.0);
        const double beyond = 74.0 * s + q.first + spread + 1.0;
        for (std::size_t i = 0; i < q.places.size(); ++i) {
            if (i < q.sorted && q.places[i].first > beyond) {
                i = q.sorted - 1;
                continue;
            }
            // (Passed over where its side or its freedom is known to fail:
            // the tests before those ask nothing new.)
            if (const std::uint16_t k = told(n, i, size);
                told_no(k, SIDED_KNOWN, SIDED) || ((k & SIDED) != 0 && told_no(k, FREE_KNOWN, FREE)))
                continue;
            const Box b = box_of(q, q.places[i].second, size);
            const double dx = std::max({b.x0 - q.source.x, 0.0, q.source.x - b.x1});
            const double dy = std::max({b.y0 - q.source.y, 0.0, q.source.y - b.y1});
            const bool tight = tier[n] == Tier::TIGHT;
            if (dx * dx + dy * dy >= 74.0 * 74.0 * s * s || !inside(tight ? tight_box(q, q.places[i].second, size) : b) ||
                (!tight && covers(b)))
                continue;
            bool reaches = true;
            // (Its side first: in a crowded frame nearly every place
            // off the lines is another member's.)
            if (sided_at(n, i, size) && free_at(n, i, size) && (lead_at(n, i, size, reaches), reaches)) return true;
        }
    }
    return false;
}

// Takes label n off the figure for a while.
void LabelLayout::unsettle(std::size_t n) {
    const auto id = static_cast<std::uint32_t>(n);
    if (placed[n]) placed_grid.erase(id, *placed[n]);
    if (leaders[n]) leader_grid.erase(id, box_grid::span(leaders[n]->first, leaders[n]->second));
    if (drawn_leader[n]) drawn_grid.erase(id, box_grid::span(drawn_leader[n]->first, drawn_leader[n]->second));
    placed[n].reset();
    leaders[n].reset();
    drawn_leader[n].reset();
}

void LabelLayout::settle(std::size_t n, const Choice& c) {
    unsettle(n);
    const auto id = static_cast<std::uint32_t>(n);
    chosen[n] = c;
    if (!has_room[n]) return;
    placed[n] = box_of(pending[n], c.centre, c.size);
    placed_grid.insert(id, *placed[n]);
    if (c.reach == ON_LEADER) {
        leaders[n] = leader_of(pending[n], *placed[n]);
        leader_grid.insert(id, box_grid::span(leaders[n]->first, leaders[n]->second));
        drawn_leader[n] = drawn_at(pending[n], c.centre, c.size);
        drawn_grid.insert(id, box_grid::span(drawn_leader[n]->first, drawn_leader[n]->second));
    }
}

// The one label placed at a box, if only one is.
std::optional<std::size_t> LabelLayout::single_holder(const Box& b, std::size_t self) {
    std::optional<std::size_t> holder;
    bool several = false;
    placed_grid.visit(b, [&](std::uint32_t o) {
        if (o == self || !placed[o] || !meets(b, *placed[o])) return false;
        several = holder.has_value();
        holder = o;
        return several;
    });
    return several ? std::optional<std::size_t>() : holder;
}

// Where label o, moved out of a far-off label n's way, finds no place
// of its own, it may take a place (by its ordinate or on a leader)
// that a third label holds, when that one then finds a place: the
// three end with none far off.  Its leader may pass another leader.
bool LabelLayout::pass_on(std::size_t n, std::size_t o) {
    const Pending& q = pending[o];
    int tried = 0;
    for (std::size_t i = 0; i < q.places.size(); ++i) {
        const auto& [distance, c] = q.places[i];
        if (tried >= 24 || distance > 64.0 * s) break;
        const Box b = box_of(q, c);
        if (!inside(b) || !free_at(o, i) || !sided_at(o, i) || other_at(o, i)) continue;
        const std::optional<std::size_t> p = single_holder(b, o);
        if (!p || *p == n || on_label(b, o, p)) continue;
        const Choice was_p = chosen[*p];
        unsettle(*p);
        bool reaches = true;
        const bool led = lead_at(o, i, 0, reaches);
        if (reaches && !(led && leader_crosses(o, c, 0))) {
            ++tried;
            settle(o, {c, led ? ON_LEADER : BY_ORDINATE});
            const Choice now_p = choose(*p);
            if (now_p.reach != FAR_OFF) {
                settle(*p, now_p);
                return true;
            }
            unsettle(o);
        }
        settle(*p, was_p);
    }
    return false;
}

// The labels placed in `order`, each at its nearest free place, then
// moved where that brings them nearer their ordinates.
void LabelLayout::run(const std::vector<std::size_t>& order) {
    for (std::size_t n = 0; n < pending.size(); ++n) {
        unsettle(n);
        chosen[n] = Choice{};
    }
    for (std::size_t n : order)
        settle(n, (detail::stop_point(), spent() || !has_room[n]) ? Choice{{pending[n].source.x + pending[n].first * pending[n].out_dir.x,
                                    pending[n].source.y + pending[n].first * pending[n].out_dir.y},
                                   FAR_OFF}
                          : choose(n));
// Then a label that found no place by its ordinate takes one that a
// single label placed before it holds, where that label finds another
// place and the two together end nearer their ordinates.
for (int round = 0; round < 2; ++round)
    for (std::size_t n : order) {
        detail::stop_point();
        if (spent()) break;
        if (chosen[n].reach == BY_ORDINATE || !has_room[n]) continue;
        const Pending& q = pending[n];
        int tried = 0;
        for (std::size_t i = 0; i < q.places.size(); ++i) {
            const auto& [distance, c] = q.places[i];
            if (tried >= 24 || distance > 64.0 * s) break;  // no longer by the ordinate
            const Box b = box_of(q, c);
            if (!inside(b) || !free_at(n, i) || other_at(n, i)) continue;
            if (!sided_at(n, i)) continue;
            bool reaches = true;
            if (lead_at(n, i, 0, reaches) || !reaches) continue;
            const std::optional<std::size_t> holder = single_holder(b, n);
            if (!holder || on_label(b, n, holder)) continue;
            ++tried;
            const std::size_t o = *holder;
            const Choice was_n = chosen[n], was_o = chosen[o];
            unsettle(o);
            settle(n, {c, BY_ORDINATE});
            const Choice now_o = choose(o);
            // (Never leaving out a value a student needs more than this
            // one: a knee's corner may hold only one of the two.)
            if (now_o.reach < was_n.reach + was_o.reach && !(now_o.reach == FAR_OFF && priority[o] < priority[n])) {
                settle(o, now_o);
                break;
            }
            if (was_n.reach == FAR_OFF && pass_on(n, o)) break;
            settle(o, was_o);
            settle(n, was_n);
        }
    }
// Last, a label still far off takes the nearest place a leader reaches
// where the labels in its way (two at most: on the place, on its
// leader, or whose leader it would cross) find other places as near
// their ordinates as before: by the ordinate, or on
// a leader where they were on one.
for (std::size_t n : order) {
    if (spent()) break;
    if (chosen[n].reach != FAR_OFF || !has_room[n]) continue;
    const Pending& q = pending[n];
    for (std::size_t i = 0; i < q.places.size(); ++i) {
            const auto& [distance, c] = q.places[i];
        if (distance > 74.0 * s) break;
        const Box b = box_of(q, c);
        if (!inside(b) || !free_at(n, i) || !sided_at(n, i) || other_at(n, i)) continue;
        const auto [from, to] = leader_of(q, b);
        const auto [lfrom, lto] = drawn_at(q, c, 0);
        std::vector<std::size_t> in_way;
        // In the labels' order: only those near the place or its
        // leaders can be in the way.
        std::vector<std::uint32_t> near_ones = placed_grid.near(b);
        for (const std::uint32_t o : placed_grid.near(box_grid::span(from, to))) near_ones.push_back(o);
        for (const std::uint32_t o : leader_grid.near(b)) near_ones.push_back(o);
        for (const std::uint32_t o : drawn_grid.near(box_grid::span(lfrom, lto))) near_ones.push_back(o);
        std::sort(near_ones.begin(), near_ones.end());
        near_ones.erase(std::unique(near_ones.begin(), near_ones.end()), near_ones.end());
        for (const std::size_t o : near_ones) {
            if (o == n || !placed[o]) continue;
            const auto& lo = leaders[o];
            const auto& dl = drawn_leader[o];
            const bool on_place = meets(b, *placed[o]) || (lo && detail::seg_hits_box(lo->first, lo->second, b));
            const bool on_leader = detail::seg_hits_box(from, to, *placed[o]) ||
                                   (dl && draw::placement::segments_cross(lfrom, lto, dl->first, dl->second));
            if (on_place || on_leader) in_way.push_back(o);
        }
        if (in_way.empty() || in_way.size() > 2) continue;
        std::vector<Choice> was;
        for (std::size_t o : in_way) {
            was.push_back(chosen[o]);
            unsettle(o);
        }
        bool reaches = true;
        const bool led = lead_at(n, i, 0, reaches);
        bool done = false;
        if (reaches && !on_label(b, n) && !(led && leader_crosses(n, c, 0))) {
            const Choice was_n = chosen[n];
            settle(n, {c, led ? ON_LEADER : BY_ORDINATE});
            done = true;
            // None ends far off, and together they end nearer their
            // ordinates (one by its ordinate may go on a leader where
            // that takes the far one in).
            int before = was_n.reach, after = led ? ON_LEADER : BY_ORDINATE;
            for (std::size_t k = 0; k < in_way.size(); ++k) {
                const Choice now_o = choose(in_way[k]);
                settle(in_way[k], now_o);
                done = done && now_o.reach != FAR_OFF;
                before += was[k].reach;
                after += now_o.reach;
            }
            done = done && after < before;
            if (!done) {
                for (std::size_t o : in_way) unsettle(o);
                settle(n, was_n);
            }
        }
        if (done) break;
        for (std::size_t k = 0; k < in_way.size(); ++k) settle(in_way[k], was[k]);
    }
}
}

// How well a run placed them: the fewest of the most needed values far
// off, then of the next, then the fewest far off, then on leaders,
// then the nearest their ordinates.
LabelLayout::Score LabelLayout::score() {
    Score sc{0, 0, 0, 0, 0.0};
    for (std::size_t n = 0; n < pending.size(); ++n) {
        const bool far = chosen[n].reach == FAR_OFF;
        std::get<0>(sc) += far && priority[n] == 0;
        std::get<1>(sc) += far && priority[n] == 1;
        std::get<2>(sc) += far;
        std::get<3>(sc) += chosen[n].reach == ON_LEADER;
        std::get<4>(sc) += std::hypot(chosen[n].centre.x - pending[n].source.x, chosen[n].centre.y - pending[n].source.y);
    }
    return sc;
}

// Whether a run leaves fewer values far off than another, the most
// needed counted first.
bool LabelLayout::fewer_far(const Score& a, const Score& b) {
    return std::tie(std::get<0>(a), std::get<1>(a), std::get<2>(a)) <
           std::tie(std::get<0>(b), std::get<1>(b), std::get<2>(b));
}

// A label still far off and a neighbour of it (their ordinates' ends
// within a leader's reach: the two values at a frame's knee, whose
// bands fill the corner) are placed again together: the best two
// places, by the ordinates or on leaders, that keep off each other and
// everything else.
// (`touch`: how far its box may reach into another label's, whose
// margins keep the two apart still.)
std::vector<LabelLayout::Choice> LabelLayout::options(std::size_t n, double touch) {
    std::vector<Choice> out;
    const Pending& q = pending[n];
    for (std::size_t size = 0; size < std::size(LABEL_SIZES) && out.size() < 64; ++size)
        for (std::size_t i = 0; i < q.places.size(); ++i) {
            const auto& [distance, c] = q.places[i];
            if (distance > 110.0 * s || out.size() >= 64) break;
            // (Passed over where what is known turns it down: not free, or
            // over another's fill; or, inside, free and over none, on no
            // side of its own, where on_label would be asked, and counted,
            // all the same.)
            const std::uint16_t k = told(n, i, size);
            if (told_no(k, FREE_KNOWN, FREE) ||
                (told_yes(k, FREE_KNOWN, FREE) && !at_knee[n] && told_yes(k, OTHER_KNOWN, OTHER)))
                continue;
            const Box b = box_of(q, c, size);
            if (told_yes(k, FREE_KNOWN, FREE) && (at_knee[n] || told_no(k, OTHER_KNOWN, OTHER)) &&
                told_no(k, SIDED_KNOWN, SIDED)) {
                if (inside(b)) ++probes;
                continue;
            }
            if (!inside(b) || !free_at(n, i, size) || other_at(n, i, size) || on_label(grow(b, -touch, -touch), n) ||
                !sided_at(n, i, size))
                continue;
            bool reaches = true;
            const bool led = lead_at(n, i, size, reaches);
            if (!reaches || (led && leader_crosses(n, c, size))) continue;
            out.push_back({c, led ? ON_LEADER : BY_ORDINATE, size});
        }
    return out;
}

// Whether the leader label o would take to place b passes within 3 px
// of another value's ordinate's end (at a couple's jump, the other end
// of the jump): it would lead the eye to that value's point.
bool LabelLayout::leads_past_a_value(std::size_t o, const Choice& b) {
    const auto [from, to] = drawn_at(pending[o], b.centre, b.size);
    const double by = 3.0 * s;
    const Box span = grow(box_grid::span(from, to), by, by);
    for (const std::uint32_t m : source_grid.near(span))
        if (m != o && detail::seg_distance(pending[m].source, from, to) < by) return true;
    return false;
}

// (With `keep_clear`, a neighbour clear of the fills stays clear, and
// may take a leader to make room: a value on a fill reads worse.)
bool LabelLayout::place_together(std::size_t n, std::size_t o, double touch, bool off_fills, bool keep_clear) {
    const Choice was_o = chosen[o];
    const bool o_clear = keep_clear && !any_fill(pending[o], was_o.centre, was_o.size);
    unsettle(o);
    std::optional<std::pair<double, std::pair<Choice, Choice>>> best;
    for (const Choice& a : options(n, touch)) {
        if (off_fills && spent()) break;
        if (off_fills && (keep_clear ? any_fill(pending[n], a.centre, a.size) : on_fill(pending[n], a.centre, a.size)))
            continue;
        settle(n, a);
        for (const Choice& b : options(o)) {
            if (b.reach > (keep_clear ? std::max(was_o.reach, ON_LEADER) : was_o.reach)) continue;
            if (o_clear && any_fill(pending[o], b.centre, b.size)) continue;
            if (keep_clear && b.reach == ON_LEADER && was_o.reach != ON_LEADER && leads_past_a_value(o, b)) continue;
            // (Made room for, the two take the fewest leaders first.)
            const double cost = (keep_clear ? 1e4 * static_cast<double>(a.reach + b.reach) : 0.0) +
                                std::hypot(a.centre.x - pending[n].source.x, a.centre.y - pending[n].source.y) +
                                std::hypot(b.centre.x - pending[o].source.x, b.centre.y - pending[o].source.y);
            if (!best || cost < best->first) best = {cost, {a, b}};
        }
        unsettle(n);
    }
    if (!best) {
        settle(o, was_o);
        return false;
    }
    settle(n, best->second.first);
    settle(o, best->second.second);
    return true;
}

// A value of the TIGHT tier may stand nearer its ordinate's end than
// its first place out, its text just clear of the band's outline: the
// places between, a pixel (times s) apart outward and an eighth of a
// label apart along its member, within a label of its ordinate, after
// its others (a value with no room at the usual margin, by a brace
// across the panel under a thin band, has a gap only a few pixels wide).
void LabelLayout::add_tight_places(std::size_t n) {
    Pending& q = pending[n];
    const Box t = place_text(q.whole[0], q.source, "mm").box;
    const Box m = place_text(q.drawn[0], q.source, "mm").box;
    const double w = std::max(t.x1 - t.x0, m.x1 - m.x0), h = std::max(t.y1 - t.y0, m.y1 - m.y0);
    const double half = 0.5 * (std::fabs(q.out_dir.x) * w + std::fabs(q.out_dir.y) * h);
    const Pt along{-q.out_dir.y, q.out_dir.x};
    std::vector<Places::value_type> nearer;
    for (double o = half + 1.0 * s; o < q.first; o += 1.0 * s)
        for (int k = -8; k <= 8; ++k) {
            const double shift = k * q.step_along / 8.0;
            nearer.push_back({std::hypot(q.first - o, shift), {q.source.x + o * q.out_dir.x + shift * along.x,
                                                               q.source.y + o * q.out_dir.y + shift * along.y}});
        }
    std::stable_sort(nearer.begin(), nearer.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& p : nearer) q.places.push_back(p);
}

// A value that found no place of its own by its ordinate, every free one
// over another member's band (a beam's value in a crossed panel, whose
// braces' bands leave a gap under it only a few pixels wider than the
// text), may take a place between its others: from just clear of its
// own band out to a label past its first place, a pixel (times s)
// apart outward and a sixteenth of a label apart along its member
// within half a label either way, after its others.
void LabelLayout::add_fine_places(std::size_t n) {
    Pending& q = pending[n];
    const Box m = place_text(q.drawn[0], q.source, "mm").box;
    const double half = 0.5 * (std::fabs(q.out_dir.x) * (m.x1 - m.x0) + std::fabs(q.out_dir.y) * (m.y1 - m.y0));
    const double step_out = 2.0 * half;
    const Pt along{-q.out_dir.y, q.out_dir.x};
    std::vector<Places::value_type> finer;
    for (double o = half + 1.0 * s; o <= q.first + step_out + 1e-9; o += 1.0 * s)
        for (int k = -8; k <= 8; ++k) {
            const double shift = k * q.step_along / 16.0;
            finer.push_back({std::hypot(o - q.first, shift), {q.source.x + o * q.out_dir.x + shift * along.x,
                                                              q.source.y + o * q.out_dir.y + shift * along.y}});
        }
    std::stable_sort(finer.begin(), finer.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& p : finer) q.places.push_back(p);
}

namespace {

// How much of segment a-b lies inside the polygon.
double length_inside(Pt a, Pt b, const std::vector<Pt>& poly) {
    std::vector<double> at{0.0, 1.0};
    const double dx = b.x - a.x, dy = b.y - a.y;
    for (std::size_t k = 0, j = poly.size() - 1; k < poly.size(); j = k++)
        if (const auto t = crossing_along(a, dx, dy, poly[j], poly[k])) at.push_back(*t);
    std::sort(at.begin(), at.end());
    double inside = 0.0;
    for (std::size_t k = 1; k < at.size(); ++k) {
        const double t = 0.5 * (at[k - 1] + at[k]);
        if (point_in_polygon({a.x + t * dx, a.y + t * dy}, poly)) inside += at[k] - at[k - 1];
    }
    return inside * std::hypot(dx, dy);
}

}  // namespace

// Whether label n, by its ordinate, takes its place beside its own band
// (an end value at a knee, drawn with no leader).
bool LabelLayout::beside_own(std::size_t n) {
    return knee_beside[n] && chosen[n].reach == BY_ORDINATE && owner[n].band &&
           reads_as_own(band_shapes, *owner[n].band, pending[n], chosen[n].centre, chosen[n].size, amp, s);
}

// Whether label n's leader keeps off `band`'s fill: another member's
// band, but for one with the same value at the joint n's ordinate stands
// at (the value given once for both).
bool LabelLayout::keeps_off(std::size_t n, const BandShape& band) {
    const Pending& q = pending[n];
    if (band.member == q.member->member || band.fill.size() < 3) return false;
    const double ordinate = std::fabs(q.label->value) * amp;
    const Pt foot{q.end.x - q.out_dir.x * ordinate, q.end.y - q.out_dir.y * ordinate};
    if (const auto it = values_of.find(band.member); it != values_of.end())
        for (const auto& [text, end, at] : it->second)
            if (text == q.label->text && std::hypot(at.x - foot.x, at.y - foot.y) < 1.0) return false;
    return true;
}

// How far the leader a-b of label n runs over the fill of another
// member's band it keeps off (keeps_off).
double LabelLayout::over_others(std::size_t n, Pt a, Pt b) {
    double most = 0.0;
    fill_boxes.visit(box_grid::span(a, b), [&](std::uint32_t k) {
        if (keeps_off(n, bands[k])) most = std::max(most, length_inside(a, b, bands[k].fill));
        return false;
    });
    return most;
}

// Where each label's leader starts: where its place was found from (its
// ordinate's end, or inside its own band where that is cut at its joint);
// but where the leader the figure draws from there to its text would run
// over another member's fill, and so tie it to that band, the point of
// its own band's outline, as filled, nearest its ordinate's end from
// which a leader the figure draws reaches it over no other fill, label,
// leader or mark, nor along a member line (nor starts by another band).
// (Where there is none, it takes another place such a leader reaches,
// else it keeps its place and start.)  `beside`: which labels stand
// beside their own bands, with no leader.
std::vector<Pt> LabelLayout::clear_leads(const std::vector<bool>& beside) {
    std::vector<Pt> leads;
    for (const Pending& q : pending) leads.push_back(q.source);
    const double over = 1.0 * std::max(1.0, s);
    const auto background = [&](std::size_t n) {
        return grow(place_text(pending[n].whole[chosen[n].size], chosen[n].centre, "mm").box, 3.0, 2.0);
    };
    const auto drawn_from = [&](std::size_t n, Pt from) -> std::optional<std::pair<Pt, Pt>> {
        if (chosen[n].reach == FAR_OFF || beside[n]) return std::nullopt;
        const Box bg = background(n);
        const Pt to{std::clamp(from.x, bg.x0, bg.x1), std::clamp(from.y, bg.y0, bg.y1)};
        if (std::hypot(to.x - from.x, to.y - from.y) <= 14.0 * s) return std::nullopt;
        return std::pair{from, to};
    };
    for (std::size_t n = 0; n < pending.size(); ++n) {
        const auto drawn = drawn_from(n, leads[n]);
        if (!drawn || !owner[n].band || over_others(n, drawn->first, drawn->second) <= over) continue;
        const std::vector<Pt>& own = bands[*owner[n].band].fill;
        if (own.size() < 3) continue;
        const Box bg = background(n);
        const Pending& q = pending[n];
        // (Its outline's points a pixel (times s) apart, nearest its
        // ordinate's end first.)
        std::vector<std::pair<double, Pt>> starts;
        for (std::size_t k = 0, j = own.size() - 1; k < own.size(); j = k++) {
            const Pt a = own[j], b = own[k];
            const int steps = std::max(1, static_cast<int>(std::ceil(std::hypot(b.x - a.x, b.y - a.y) / s)));
            for (int i = 0; i < steps; ++i) {
                const Pt p{a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps};
                starts.push_back({std::hypot(p.x - q.end.x, p.y - q.end.y), p});
            }
        }
        std::stable_sort(starts.begin(), starts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // (An end value's start nearer its own ordinate than the ordinate
        // at its member's other end: farther along, it would read as that
        // end's.  A value the same all along its member is the whole
        // member's.)
        const Pt A = view.at_node(q.member->i), B = view.at_node(q.member->j);
        const Pt pa = view.p(A), pb = view.p(B);
        const double run = std::hypot(pb.x - pa.x, pb.y - pa.y), L = std::hypot(B.x - A.x, B.y - A.y);
        const auto& labels = q.member->labels;
        const bool constant = std::all_of(labels.begin(), labels.end(), [&](const DiagramLabel& l) { return l.text == q.label->text; });
        const bool at_i = std::fabs(q.label->x) <= 1e-6 * L, at_j = std::fabs(q.label->x - L) <= 1e-6 * L;
        const auto& points = q.member->points;
        const bool ended = !constant && run > 0.0 && L > 0.0 && !points.empty() && at_i != at_j;
        // (The other end's ordinate: a positive value off its member's
        // left in the model, the pixels' y running down.)
        const Pt far_foot = at_i ? pb : pa;
        const double far_value = ended ? (at_i ? points.back().second : points.front().second) : 0.0;
        const Pt far_tip{far_foot.x - (ended ? (B.y - A.y) / L : 0.0) * far_value * amp,
                         far_foot.y - (ended ? (B.x - A.x) / L : 0.0) * far_value * amp};
        const Pt own_foot = at_i ? pa : pb;
        const auto by_own_end = [&](Pt p) {
            return !ended || detail::seg_distance(p, own_foot, q.end) < detail::seg_distance(p, far_foot, far_tip);
        };
        // (Pixels across its member's line, signed: one side positive.)
        const auto side_of_own = [&](Pt c) {
            return run > 0.0 ? ((pb.x - pa.x) * (c.y - pa.y) - (pb.y - pa.y) * (c.x - pa.x)) / run : 0.0;
        };
        const double by = 2.0 * std::max(1.0, s);
        // Whether a leader the figure draws from p to the background bg
        // serves: `outline`, from a point of its own band's outline, off
        // the other bands there too.
        const auto serves = [&](Pt p, const Box& bg, bool outline) {
            if (!by_own_end(p)) return false;
            const Pt to{std::clamp(p.x, bg.x0, bg.x1), std::clamp(p.y, bg.y0, bg.y1)};
            // (One the figure draws: with none, the value would be told by
            // its text alone, which stands by the other band.)
            const double length = std::hypot(to.x - p.x, to.y - p.y);
            if (length <= 14.0 * s || length > 74.0 * s) return false;
            // (Off the other bands at its start, and over none of them.  A
            // band wholly across its own member's line from it, a
            // neighbour's whose end ordinate runs along that line, is
            // parted from it by the line: a start on a thin band beside
            // the line reads as its own still.)
            if (over_others(n, p, to) > 0.0 ||
                (outline && fill_boxes.visit({p.x - by, p.y - by, p.x + by, p.y + by}, [&](std::uint32_t k) {
                    const BandShape& band = bands[k];
                    if (band.member == q.member->member || band.fill.size() < 3) return false;
                    if (point_in_polygon(p, band.fill)) return true;
                    if (const double mine = side_of_own(p); std::fabs(mine) > 0.0 &&
                        std::all_of(band.fill.begin(), band.fill.end(), [&](Pt c) { return side_of_own(c) * mine <= 0.25; }))
                        return false;
                    return !beyond_band(p, band.fill, band.fill_runs, by);
                })))
                return false;
            // (Nor along a member line, through a glyph or over a mark.)
            if (leader_on_member(p, to) || (leaves_glyph[n] ? out_of_glyph(p, to) : through_glyph(p, to)) ||
                taken_grid.visit(box_grid::span(p, to), [&](std::uint32_t k) {
                    return (k < letters_from || k >= letters_to) && detail::seg_hits_box(p, to, taken[k]);
                }))
                return false;
            if (top_asked != nullptr) top_asked->ask(box_grid::span(p, to));
            for (std::size_t o = 0; o < pending.size(); ++o) {
                if (o == n || chosen[o].reach == FAR_OFF) continue;
                if (detail::seg_hits_box(p, to, grow(background(o), 1.0, 1.0))) return false;
                const auto other = drawn_from(o, leads[o]);
                if (other && draw::placement::segments_cross(p, to, other->first, other->second)) return false;
            }
            return true;
        };
        bool led = false;
        for (const auto& [away, p] : starts)
            if (serves(p, bg, true)) {
                leads[n] = p;
                led = true;
                break;
            }
        if (led) continue;
        // Where none serves its place, the value takes the nearest of its
        // other places, clear of the fills, the marks and the other
        // values and their leaders, that a leader reaches so from its
        // ordinate's end or one of those points (a small end value at a
        // knee, whose ordinate ends where the other member's band begins:
        // from further along its own band, past the other, to a place a
        // leader's length from there).  Else it keeps its place.
        const Choice was = chosen[n];
        unsettle(n);
        for (std::size_t i = 0; i < q.places.size() && !led; ++i) {
            const Pt c = q.places[i].second;
            const Box b = box_of(q, c);
            const Box to_bg = grow(place_text(q.whole[0], c, "mm").box, 3.0, 2.0);
            if (!box_within(to_bg, q.end, 74.0 * s + 40.0 * s) || !inside(b) || !free_at(n, i) || fill_at(n, i) ||
                !sided_at(n, i) || on_label(b, n))
                continue;
            bool crossed = false;
            for (std::size_t o = 0; o < pending.size() && !crossed; ++o)
                if (const auto other = o == n ? std::nullopt : drawn_from(o, leads[o]))
                    crossed = detail::seg_hits_box(other->first, other->second, grow(to_bg, 1.0, 1.0));
            if (crossed) continue;
            chosen[n] = Choice{c, ON_LEADER, 0};
            if (serves(q.source, to_bg, false)) {
                led = true;
                break;
            }
            for (const auto& [away, p] : starts) {
                if (away > 40.0 * s) break;
                if (serves(p, to_bg, true)) {
                    leads[n] = p;
                    led = true;
                    break;
                }
            }
        }
        settle(n, led ? chosen[n] : was);
        if (led) continue;
        // Last, where the leader from its ordinate's end runs over another
        // member's fill only where it starts (the tip of a neighbour's band
        // that its ordinate's end lies on, a pixel or two deep), it starts
        // a pixel past that fill, by its own band: it reads as its own
        // band's, touching none other.
        const Pt a = drawn->first, e = drawn->second;
        const double dx = e.x - a.x, dy = e.y - a.y, length = std::hypot(dx, dy);
        double past = 0.0;  // the fraction of the leader at which it last leaves another fill
        fill_boxes.visit(box_grid::span(a, e), [&](std::uint32_t k) {
            const BandShape& band = bands[k];
            if (!keeps_off(n, band)) return false;
            std::vector<double> at{0.0, 1.0};
            for (std::size_t c = 0, j = band.fill.size() - 1; c < band.fill.size(); j = c++)
                if (const auto t = crossing_along(a, dx, dy, band.fill[j], band.fill[c])) at.push_back(*t);
            std::sort(at.begin(), at.end());
            for (std::size_t c = 1; c < at.size(); ++c) {
                const double t = 0.5 * (at[c - 1] + at[c]);
                if (point_in_polygon({a.x + t * dx, a.y + t * dy}, band.fill)) past = std::max(past, at[c]);
            }
            return false;
        });
        const double step = 1.0 * std::max(1.0, s);
        const double from = past * length + step;
        if (past <= 0.0 || from > 4.0 * std::max(1.0, s) || length - from <= 14.0 * s) continue;
        const Pt p{a.x + dx * from / length, a.y + dy * from / length};
        if (beyond_band(p, own, bands[*owner[n].band].fill_runs, 2.0 * std::max(1.0, s)) || over_others(n, p, e) > 0.0)
            continue;
        leads[n] = p;
    }
    return leads;
}

// A value the same all along its member, still far off with no room on
// its own side (a column whose band all but fills a narrow bay, with the
// value as wide as the band is deep; a short beam in a narrow bay, its
// neighbours' bands beside its own), stands across its own member instead,
// its text just beside the member's line: over no band, on no mark, label
// or outline, and nearer its own band (right across the line) than any
// other.  It stands in the member's middle half, away from its joints,
// where it finds a place there; else anywhere along the member, a short
// member's text centred on it where it is longer, taking the room either
// joint keeps for its letter (the letter, placed after the values, takes
// another place by its joint), and a few pixels farther off the line
// where a hinge's circle stands by it.
// It reads as that member's, and needs no leader: where one is so placed,
// the point of its member's line nearest its text, where its leader would
// start (none is drawn, so near).  A document figure stands so only the
// value of a short piece of a beam beside a hinge, whose leader would
// bring it out past the hinge's circle and its joints' letters into the
// bay beside a neighbour's band, nearer that band than its own; any other
// it gives on a longer leader.  (The values of a member with a jump keep
// to their sides.)
std::vector<std::optional<Pt>> LabelLayout::across_own_members(const std::set<const DiagramMember*>& jumping) {
    std::vector<std::optional<Pt>> out(pending.size());
    for (std::size_t n = 0; n < pending.size(); ++n) {
        const Pending& q = pending[n];
        if (chosen[n].reach != FAR_OFF || at_knee[n] || jumping.count(q.member) != 0 || !(q.source == q.end) ||
            !owner[n].band || q.member->points.size() < 2)
            continue;
        const double v = q.label->value;
        if (std::any_of(q.member->points.begin(), q.member->points.end(),
                        [&](const std::pair<double, double>& p) { return std::fabs(p.second - v) > 1e-9 * std::fabs(v); }))
            continue;
        const BandShape& own = bands[*owner[n].band];
        const double length = std::hypot(own.b.x - own.a.x, own.b.y - own.a.y);
        if (length <= 0.0) continue;
        const double ordinate = std::fabs(v) * amp;
        const Pt foot{q.end.x - ordinate * q.out_dir.x, q.end.y - ordinate * q.out_dir.y};
        const Pt along{(own.b.x - own.a.x) / length, (own.b.y - own.a.y) / length};
        const Box t = place_text(q.whole[0], foot, "mm").box, m = place_text(q.drawn[0], foot, "mm").box;
        const double w = std::max(t.x1 - t.x0, m.x1 - m.x0), h = std::max(t.y1 - t.y0, m.y1 - m.y0);
        const double half_across = 0.5 * (std::fabs(q.out_dir.x) * w + std::fabs(q.out_dir.y) * h);
        const double half_along = 0.5 * (std::fabs(along.x) * w + std::fabs(along.y) * h);
        // (Short: no longer than three of its texts along it; beside a
        // hinge: one at either of its joints.)
        if (document) {
            const auto hinge_at = [&](const std::string& node) {
                return std::any_of(scene.members.begin(), scene.members.end(), [&](const SceneMember& m) {
                    return (m.release_i && m.i == node) || (m.release_j && m.j == node);
                });
            };
            if (length > 6.0 * half_along || !(hinge_at(q.member->i) || hinge_at(q.member->j))) continue;
        }
        // (Its white box clear of the member's line, as wide as the figure
        // draws it, by a pixel, times s.)
        const double gap = 4.0 * s + 3.0;
        const double at = (foot.x - own.a.x) * along.x + (foot.y - own.a.y) * along.y;
        // Free of everything, or (not `letters_too`) of everything but the
        // room its own joints keep for their letters.
        const Pt ends[] = {view.p(view.at_node(q.member->i)), view.p(view.at_node(q.member->j))};
        const auto free_of = [&](const Box& b, bool letters_too) {
            if (letters_too) return is_free(b);
            const auto own_letter = [&](std::uint32_t k) {
                if (k < letters_from || k >= letters_to) return false;
                const Pt c{0.5 * (taken[k].x0 + taken[k].x1), 0.5 * (taken[k].y0 + taken[k].y1)};
                return std::any_of(std::begin(ends), std::end(ends),
                                   [&](Pt e) { return std::hypot(c.x - e.x, c.y - e.y) < 0.5; });
            };
            if (note_covered && note_covered->covers(b)) return false;
            ++probes;
            return !taken_grid.visit(b, [&](std::uint32_t k) { return !own_letter(k) && meets(b, taken[k]); }) &&
                   !line_grid.visit(b, [&](std::uint32_t k) {
                       return detail::seg_hits_box(lines[k].first, lines[k].second, b);
                   }) &&
                   !detail::on_mark(*marks, b);
        };
        // Whether its text, as the figure draws it, stands on the line of
        // another value placed, or of a text the figure placed before its
        // values, less than an em from it: the figure would write it
        // smaller there.
        const double em = 12.0 * s;
        const auto runs_into = [&](const Box& ink) {
            if (draw::placement::runs_into(*marks, ink, true)) return true;
            for (std::size_t o = 0; o < pending.size(); ++o) {
                if (o == n || chosen[o].reach == FAR_OFF) continue;
                const Box other = place_text(pending[o].drawn[chosen[o].size], chosen[o].centre, "mm").box;
                if (std::min(ink.y1, other.y1) - std::max(ink.y0, other.y0) > 0.0 &&
                    std::max(other.x0 - ink.x1, ink.x0 - other.x1) < em)
                    return true;
            }
            return false;
        };
        // Its text from `from` to `to` along the member, shifted by
        // `steps`ths of its step along, up to twice its step either way or
        // as far as reaches either end of that span.
        const auto try_within = [&](double from, double to, int steps, bool letters_too, double farther) {
            const double pitch = q.step_along / steps;
            const double reach = std::max(std::fabs(at - from), std::fabs(to - at));
            const int last = pitch > 0.0 ? std::max(4 * steps, static_cast<int>(std::ceil(2.0 * reach / pitch))) : 0;
            for (int k = 0; k <= last; ++k) {
                const double shift = (k % 2 == 0 ? 1.0 : -1.0) * ((k + 1) / 2) * q.step_along / steps;
                const double mid = at + shift;
                if (mid - half_along < from || mid + half_along > to) continue;
                const double off = gap + farther + half_across;
                const Pt c{foot.x - off * q.out_dir.x + shift * along.x, foot.y - off * q.out_dir.y + shift * along.y};
                const Box text = tight_box(q, c, 0);
                const Box bg = grow(place_text(q.drawn[0], c, "mm").box, 3.0 * s, 2.0 * s);
                if (!inside(text) || !free_of(text, letters_too) || across_outline(q, c, 0) || over_fill(bg) ||
                    on_label(bg, n) || runs_into(place_text(q.drawn[0], c, "mm").box))
                    continue;
                // Its middle plainly nearer its own band, as washed, than
                // any other's.
                const auto to_fill = [&](const BandShape& b) {
                    return b.fill.size() >= 3 ? to_band(c, b.fill, b.fill_runs) : to_band(c, b.poly, b.runs);
                };
                const double mine = to_fill(own);
                bool nearer = true;
                for (std::size_t b = 0; b < bands.size() && nearer; ++b)
                    if (b != *owner[n].band && bands[b].poly.size() >= 3 && to_fill(bands[b]) <= mine + 2.0 * s)
                        nearer = false;
                if (!nearer) continue;
                has_room[n] = true;
                settle(n, Choice{c, BY_ORDINATE, 0});
                // (The point of the line nearest its text: across a
                // sloping member, by the text's corner nearest the line.)
                const Box ink = place_text(q.drawn[0], c, "mm").box;
                double nearest = std::numeric_limits<double>::infinity();
                for (const Pt corner : {Pt{ink.x0, ink.y0}, Pt{ink.x1, ink.y0}, Pt{ink.x0, ink.y1}, Pt{ink.x1, ink.y1}}) {
                    const double u = (corner.x - own.a.x) * along.x + (corner.y - own.a.y) * along.y;
                    const Pt on{own.a.x + u * along.x, own.a.y + u * along.y};
                    if (const double d = std::hypot(corner.x - on.x, corner.y - on.y); d < nearest) nearest = d, out[n] = on;
                }
                return true;
            }
            return false;
        };
        if (try_within(0.25 * length, 0.75 * length, 8, true, 0.0)) continue;
        // (Farther off by pixel steps, times s, while its text's box stands
        // within 11 px, times s, of the line: as near its band as a value
        // by its ordinate stands.)
        // (A text longer than its member stands within 2 px, times s, of
        // the member's middle.)
        const double from = std::min(0.0, 0.5 * length - half_along - 2.0 * s);
        const double to = std::max(length, 0.5 * length + half_along + 2.0 * s);
        for (double farther = 0.0; gap + farther <= 11.0 * s; farther += s)
            if (try_within(from, to, 32, false, farther)) break;
    }
    return out;
}

std::vector<DiagramLabelRecord> LabelLayout::place(std::vector<bool>* room, const NoteBox* note, bool* noted) {
    std::vector<DiagramLabelRecord> out;
    const Palette palette;
    const auto [pos, neg] = detail::diagram_colors(palette, diag.quantity);
    const Rgb positive = detail::darker(pos);
    const bool hinted = room != nullptr && room->size() == pending.size();
    for (std::size_t n = 0; n < pending.size(); ++n)
        if (!hinted || (*room)[n]) has_room[n] = room_of(n);
    // A value a student needs (a largest one, a member's extreme, one at
    // a support) with no room at the usual margin (its band narrow at the
    // figure's edge) may stand closer to the lines, over its own band,
    // rather than be left out of the viewer's figure.  (A document figure
    // gives a value left out on a longer leader; an end value at a knee
    // has the knee's last resorts, and the values of a member with a jump
    // keep to their sides.)
    std::set<const DiagramMember*> jumping;
    for (std::size_t n = 0; n < pending.size(); ++n)
        if (jump_of[n]) jumping.insert(pending[n].member);
    for (std::size_t n = 0; n < pending.size(); ++n) {
        if (document || at_knee[n] || jumping.count(pending[n].member) != 0 || priority[n] > 1 || has_room[n] ||
            (hinted && !(*room)[n]))
            continue;
        tier[n] = Tier::TIGHT;
        add_tight_places(n);
        constexpr auto unfree = static_cast<std::uint16_t>(~(FREE_KNOWN | FREE));
        for (std::uint16_t& k : memo[n]) k = static_cast<std::uint16_t>(k & unfree);
        for (std::uint16_t& k : plain_memo[n]) k = static_cast<std::uint16_t>(k & unfree);
        has_room[n] = room_of(n);
    }
    // Where the values with no room at all leave some out for certain, the
    // note that counts them (diagram_labels) may be placed now, before the
    // search: it is then a mark like the others, and the values that had
    // room are looked at again with it (a mark more leaves none more
    // room), each place's tests made afresh and the places tested counted
    // from none, as a layout given the note among its marks does.
    if (note != nullptr && *note) {
        const auto fewest = static_cast<std::size_t>(std::count(has_room.begin(), has_room.end(), false));
        if (const std::optional<Box> box = (*note)(fewest, pending.size())) {
            taken.push_back(*box);
            taken_grid.insert(static_cast<std::uint32_t>(taken.size() - 1), *box);
            note_covered.emplace(static_cast<int>(std::ceil(std::max(0.0, static_cast<double>(view.width)))),
                                 static_cast<int>(std::ceil(std::max(0.0, static_cast<double>(view.height)))), *box);
            // (What a place meets but for the marks, the note among them,
            // stays known: its bands, its side, its leader along a member.)
            constexpr auto unmoved = static_cast<std::uint16_t>(FILL_KNOWN | FILL | SIDED_KNOWN | SIDED | ALONG_KNOWN |
                                                                ALONG | OTHER_KNOWN | OTHER | OWN_KNOWN | OWN);
            for (std::vector<std::uint16_t>& m : memo)
                for (std::uint16_t& k : m) k = static_cast<std::uint16_t>(k & unmoved);
            for (std::vector<std::uint16_t>& m : plain_memo)
                for (std::uint16_t& k : m) k = static_cast<std::uint16_t>(k & unmoved);
            probes = 0;
            for (std::size_t n = 0; n < pending.size(); ++n)
                if (has_room[n]) has_room[n] = room_of(n);
            if (noted != nullptr) *noted = true;
        }
    }
    if (room != nullptr) *room = has_room;
    // In the diagram's order; where that leaves some far off (a frame's
    // corner, where the members' bands meet and a value has few places
    // of its own), again with the values a student needs most first and
    // the labels of fewest free places first among each kind, and the
    // better of the two is kept.
    std::vector<std::size_t> order(pending.size());
    for (std::size_t n = 0; n < order.size(); ++n) order[n] = n;
    run(order);
    if (std::get<2>(score()) > 0 && !spent()) {
        std::vector<Choice> best = chosen;
        Score best_score = score();
        const auto keep_better = [&] {
            // Kept only where it leaves fewer far off: between two runs
            // alike in that, a single label's place turning on a pixel (at
            // a corner, by a mark) would move every other label between
            // scales.
            if (fewer_far(score(), best_score)) {
                best = chosen;
                best_score = score();
            }
        };
        std::vector<int> room(pending.size(), 0);
        for (std::size_t n = 0; n < pending.size(); ++n)
            for (std::size_t i = 0; i < pending[n].places.size(); ++i) {
                const auto& [distance, c] = pending[n].places[i];
                if (!has_room[n]) break;
                const Box b = box_of(pending[n], c);
                if (inside(b) && free_at(n, i) && sided_at(n, i)) ++room[n];
            }
        // The values a student needs most first, and among each kind the
        // labels of fewest free places.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return std::pair{priority[a], room[a]} < std::pair{priority[b], room[b]};
        });
        run(order);
        keep_better();
        for (std::size_t n = 0; n < pending.size(); ++n) unsettle(n);
        for (std::size_t n = 0; n < pending.size(); ++n) settle(n, best[n]);
    }
    for (std::size_t n = 0; n < pending.size(); ++n) {
        if (chosen[n].reach != FAR_OFF || !has_room[n]) continue;
        const Pt at = pending[n].source;
        const double reach = 120.0 * s;
        const std::vector<std::uint32_t> neighbours =
            source_grid.near({at.x - reach, at.y - reach, at.x + reach, at.y + reach});
        for (std::size_t k = 0; k < neighbours.size() && chosen[n].reach == FAR_OFF && !spent(); ++k) {
            const std::size_t o = neighbours[k];
            if (o == n || !has_room[o] || farther_than(pending[o].source, pending[n].source, 120.0 * s))
                continue;
            const Choice was_n = chosen[n], was_o = chosen[o];
            unsettle(n);
            unsettle(o);
            const std::vector<Choice> mine = options(n);
            std::optional<std::pair<std::pair<int, double>, std::pair<Choice, Choice>>> best;
            for (const Choice& a : mine) {
                if (spent()) break;
                settle(n, a);
                for (const Choice& b : options(o)) {
                    const std::pair<int, double> cost{
                        a.reach + b.reach,
                        std::hypot(a.centre.x - pending[n].source.x, a.centre.y - pending[n].source.y) +
                            std::hypot(b.centre.x - pending[o].source.x, b.centre.y - pending[o].source.y)};
                    if (!best || cost < best->first) best = {cost, {a, b}};
                }
                unsettle(n);
            }
            if (best && best->first.first < was_n.reach + was_o.reach) {
                settle(n, best->second.first);
                settle(o, best->second.second);
            } else {
                settle(n, was_n);
                settle(o, was_o);
            }
        }
    }
    // Last, a value still far off whose ordinate ends inside a support's
    // glyph may take a place left free, clear of the bands, on a leader
    // that leaves the glyph by its joint; the others stay where they are.
    std::map<std::tuple<double, double, double>, std::vector<PlaceOffset>> finer_of;
    for (std::size_t n = 0; n < pending.size(); ++n) {
        if (spent()) break;
        if (chosen[n].reach != FAR_OFF) continue;
        const Pt at = pending[n].source;
        const double by = 12.0 * s;
        if (!joint_grid.visit({at.x - by, at.y - by, at.x + by, at.y + by},
                              [&](std::uint32_t k) { return nearer_than(at, joints[k], by); }))
            continue;
        const bool had_room = has_room[n];
        const Choice was = chosen[n];
        leaves_glyph[n] = true;
        find_in_line(n);
        // Finer places too (an eighth of a label apart, within a leader's
        // reach), after the others: the one way out of a glyph may pass
        // between two of those.
        {
            Pending& p = pending[n];
            const double w = p.probe.x1 - p.probe.x0, h = p.probe.y1 - p.probe.y0;
            const Pt along{-p.out_dir.y, p.out_dir.x};
            const double step_out = std::fabs(p.out_dir.x) * w + std::fabs(p.out_dir.y) * h;
            // (Their offsets in that order are the same for every value of
            // one label size and first place out: found once.)
            std::vector<PlaceOffset>& finer = finer_of[{p.step_along, p.first, step_out}];
            if (finer.empty()) {
                for (int k = -32; k <= 32; ++k)
                    for (int j = 0; j <= 24; ++j) {
                        if (k % 2 == 0 && j % 2 == 0) continue;
                        const double shift = k * p.step_along / 8.0, o = p.first + j * step_out / 8.0;
                        if (std::hypot(shift, o) > 90.0 * s) continue;
                        finer.push_back({std::hypot(o - p.first, shift), o, shift});
                    }
                std::stable_sort(finer.begin(), finer.end(),
                                 [](const PlaceOffset& a, const PlaceOffset& b) { return a.distance < b.distance; });
            }
            for (const PlaceOffset& f : finer)
                p.places.push_back({f.distance, {p.source.x + f.out * p.out_dir.x + f.shift * along.x,
                                                 p.source.y + f.out * p.out_dir.y + f.shift * along.y}});
        }
        // What its places meet stays known; only its leaders and the sides
        // it may take change.
        for (std::uint16_t& k : memo[n]) k = static_cast<std::uint16_t>(k & ~(LEAD_KNOWN | LED | REACHES | SIDED_KNOWN | SIDED));
        plain_memo[n].clear();
        // The places it could take were the other values elsewhere, and
        // what a value there would be in the way of: the place, the leader
        // to its text and the leader the figure draws.  Where there are
        // none, no search finds one.
        const Pending& q = pending[n];
        const double reach = 2.0 * std::max(1.0, s);
        std::vector<Box> zones;
        for (std::size_t size = 0; size < SIZES; ++size)
            for (std::size_t i = 0; i < q.places.size(); ++i) {
                const Pt c = q.places[i].second;
                const Box b = box_of(q, c, size);
                // (The cheaper tests first; beyond a leader's reach none serves.)
                const double dx = std::max({b.x0 - q.source.x, 0.0, q.source.x - b.x1});
                const double dy = std::max({b.y0 - q.source.y, 0.0, q.source.y - b.y1});
                if (dx * dx + dy * dy >= 74.0 * 74.0 * s * s || !inside(b) || covers(b) || !sided_at(n, i, size) ||
                    !free_at(n, i, size))
                    continue;
                bool reaches = true;
                lead_at(n, i, size, reaches);
                if ((memo[n][i * SIZES + size] & REACHES) == 0 || fill_at(n, i, size)) continue;
                const Box ink = place_text(q.drawn[size], c, "mm").box;
                const Pt near_pt{std::clamp(q.source.x, ink.x0, ink.x1), std::clamp(q.source.y, ink.y0, ink.y1)};
                const auto [from, to] = drawn_at(q, c, size);
                const Box lead = box_grid::span(q.source, near_pt), drawn = grow(box_grid::span(from, to), reach, reach);
                zones.push_back({std::min({b.x0, lead.x0, drawn.x0}), std::min({b.y0, lead.y0, drawn.y0}),
                                 std::max({b.x1, lead.x1, drawn.x1}), std::max({b.y1, lead.y1, drawn.y1})});
            }
        if (zones.empty()) {
            leaves_glyph[n] = false;
            for (std::uint16_t& k : memo[n]) k = static_cast<std::uint16_t>(k & ~(LEAD_KNOWN | LED | REACHES | SIDED_KNOWN | SIDED));
            plain_memo[n].clear();
            continue;
        }
        has_room[n] = true;
        unsettle(n);
        if (const Choice c = choose_in(n, true); c.reach != FAR_OFF) {
            settle(n, c);
            continue;
        }
        // Or one whose neighbour then finds another place as near its own
        // ordinate (over its own band where none clear of the bands is
        // left): only a neighbour in the way of one of its places.
        const auto in_way = [&](std::size_t o) {
            const auto meets_zone = [&](const Box& b) {
                return std::any_of(zones.begin(), zones.end(), [&](const Box& z) { return meets(b, z); });
            };
            return (placed[o] && meets_zone(*placed[o])) ||
                   (leaders[o] && meets_zone(grow(box_grid::span(leaders[o]->first, leaders[o]->second), 1.0, 1.0))) ||
                   (drawn_leader[o] &&
                    meets_zone(grow(box_grid::span(drawn_leader[o]->first, drawn_leader[o]->second), reach, reach)));
        };
        bool done = false;
        for (const std::uint32_t o : source_grid.near({at.x - 120.0 * s, at.y - 120.0 * s, at.x + 120.0 * s, at.y + 120.0 * s})) {
            if (o == n || chosen[o].reach == FAR_OFF || spent() || !in_way(o)) continue;
            const Choice was_o = chosen[o];
            unsettle(o);
            if (const Choice c = choose_in(n, true); c.reach != FAR_OFF) {
                settle(n, c);
                if (const Choice co = choose(o); co.reach != FAR_OFF && co.reach <= was_o.reach) {
                    settle(o, co);
                    done = true;
                    break;
                }
                unsettle(n);
            }
            settle(o, was_o);
        }
        // Or the two placed again together (as for neighbours far off
        // above), the value clear of the bands, the neighbour by its
        // ordinate where it was by it.
        for (const std::uint32_t o : source_grid.near({at.x - 120.0 * s, at.y - 120.0 * s, at.x + 120.0 * s, at.y + 120.0 * s})) {
            if (done || o == n || chosen[o].reach == FAR_OFF || spent() || !in_way(o)) continue;
            done = place_together(n, o, 0.5 * std::max(1.0, s), true);
        }
        if (done) continue;
        has_room[n] = had_room;
        settle(n, was);
    }
    // A value that found no place clear of the bands and stands on its
    // own band's white box (three values a few pixels apart, where a
    // couple's jump and a load's start crowd one span) is placed again
    // together with a neighbour whose place is in the way of its clear
    // places: the value clear of the fills, the neighbour as near its
    // ordinate as it was and, where it was clear of them, still clear.
    for (std::size_t n = 0; n < pending.size(); ++n) {
        if (spent()) break;
        if (chosen[n].reach == FAR_OFF || !has_room[n] || knee_beside[n] ||
            !any_fill(pending[n], chosen[n].centre, chosen[n].size))
            continue;
        const Pt at = pending[n].source;
        const Choice was = chosen[n];
        unsettle(n);
        if (const Choice c = choose_in(n, true); c.reach != FAR_OFF && !drawn_over_fill(pending[n], c.centre, c.size)) {
            settle(n, c);
            continue;
        }
        settle(n, was);
        bool done = false;
        for (const std::uint32_t o : source_grid.near({at.x - 120.0 * s, at.y - 120.0 * s, at.x + 120.0 * s, at.y + 120.0 * s})) {
            if (done || o == n || chosen[o].reach == FAR_OFF || !has_room[o] || knee_beside[o] || spent()) continue;
            unsettle(n);
            done = place_together(n, o, 0.0, true, true);
            if (!done) settle(n, was);
        }
    }
    // An end value at a knee that kept by its ordinate as any other value
    // takes a place beside its own band where one is free now.
    for (std::size_t n = 0; n < pending.size(); ++n) {
        if (!knee_beside[n] || chosen[n].reach == FAR_OFF || !owner[n].band ||
            reads_as_own(band_shapes, *owner[n].band, pending[n], chosen[n].centre, chosen[n].size, amp, s))
            continue;
        const Choice was = chosen[n];
        unsettle(n);
        Choice c = choose_in(n, true);
        if (c.reach == FAR_OFF) c = choose_in(n, false);
        if (c.reach != FAR_OFF) {
            settle(n, c);
            continue;
        }
        // Or it and a neighbour (the other value at the knee) placed again
        // together, each by its ordinate where it was.
        bool done = false;
        const Pt at = pending[n].source;
        for (const std::uint32_t o : source_grid.near({at.x - 120.0 * s, at.y - 120.0 * s, at.x + 120.0 * s, at.y + 120.0 * s})) {
            if (done || o == n || chosen[o].reach == FAR_OFF || spent()) continue;
            done = place_together(n, o, 0.0, false);
        }
        if (!done) settle(n, was);
    }
    // A value of the viewer's figure still far off, with room by its
    // ordinate but none off the other members' bands, looks among finer
    // places there (add_fine_places) rather than be left out.  (A
    // document figure gives it on a longer leader; an end value at a
    // knee has the knee's last resorts, and the values of a member with
    // a jump keep to their sides.)
    for (std::size_t n = 0; n < pending.size(); ++n) {
        if (document || chosen[n].reach != FAR_OFF || !has_room[n] || at_knee[n] ||
            jumping.count(pending[n].member) != 0)
            continue;
        const Choice was = chosen[n];
        unsettle(n);
        add_fine_places(n);
        Choice c = choose_in(n, true);
        if (c.reach == FAR_OFF) c = choose_in(n, false);
        settle(n, c.reach != FAR_OFF ? c : was);
    }
    // An end value at a knee that found no place beside its own band free
    // (another value there took the room) keeps by its ordinate as any
    // other value, where it has room for that.
    for (std::size_t n = 0; n < pending.size(); ++n) {
        if (!knee_beside[n] || chosen[n].reach != FAR_OFF || !knee_had[n]) continue;
        knee_beside[n] = false;
        pending[n].places = std::move(knee_had[n]->first);
        pending[n].sorted = knee_had[n]->second;
        memo[n].clear();
        plain_memo[n].clear();
        unsettle(n);
        has_room[n] = room_of(n);
        settle(n, has_room[n] ? choose(n) : chosen[n]);
    }
    const std::vector<std::optional<Pt>> across = across_own_members(jumping);
    std::vector<bool> beside(pending.size());
    for (std::size_t n = 0; n < pending.size(); ++n) beside[n] = beside_own(n);
    std::vector<Pt> leads = clear_leads(beside);
    for (std::size_t n = 0; n < pending.size(); ++n)
        if (across[n]) leads[n] = *across[n];
    for (std::size_t n = 0; n < pending.size(); ++n) {
        const Pending& q = pending[n];
        const double v = q.label->value;
        // (The member whose side it stands on: another in line with it
        // where its leader leaves a glyph to that side.)
        const std::string* member = &q.member->member;
        if (leaves_glyph[n] && chosen[n].reach != FAR_OFF) {
            const Box b = place_text(q.drawn[chosen[n].size], chosen[n].centre, "mm").box;
            const double half = 0.5 * (std::fabs(q.out_dir.y) * (b.x1 - b.x0) + std::fabs(q.out_dir.x) * (b.y1 - b.y0));
            if (const std::string* side = side_of(n, chosen[n].centre, half)) member = side;
        }
        out.push_back({q.member->member + ":" + core::num::integer(static_cast<std::int64_t>(q.idx)), *member,
                       chosen[n].centre.x, chosen[n].centre.y, q.label->text, v, q.end.x, q.end.y,
                       v >= 0.0 ? positive : neg, LABEL_SIZES[chosen[n].size], chosen[n].reach == ON_LEADER,
                       chosen[n].reach == FAR_OFF});
        out.back().lead_x = leads[n].x, out.back().lead_y = leads[n].y;
        // (Beside its own band where it took such a place.)
        out.back().beside_own_band = beside[n];
        // Over a fill as the figure draws it: the text at its whole pixels
        // on its white background, against the bands' edges exactly.
        out.back().over_fill = chosen[n].reach != FAR_OFF && drawn_over_fill(q, chosen[n].centre, chosen[n].size);
    }
    // (A viewer's figure may give a value with no room at the usual margin
    // places nearer the lines, and so gains room where another layout is
    // given its room: only a document figure's ends as it did.)
    if (top_asked != nullptr) top_asked->exact = document && probes < budget;
    return out;
}

}  // namespace diagram_parts

std::vector<DiagramLabelRecord> diagram_label_layout(const Scene& scene, const View& view, double s,
                                                     const RenderContext* marks) {
    return diagram_parts::layout_labels(scene, view, s, marks, nullptr, nullptr, nullptr);
}

std::vector<DiagramLabelRecord> diagram_label_layout(const core::Value& scene_value, int width, int height, double s,
                                                     const View* view) {
    const Scene scene = read_scene(scene_value);
    if (!scene.diagram || scene.diagram->members.empty()) return {};
    if (view != nullptr) return diagram_label_layout(scene, *view, s);
    const View own(scene, static_cast<int>(std::trunc(width * s)), static_cast<int>(std::trunc(height * s)), s);
    return diagram_label_layout(scene, own, s);
}

}  // namespace ui_tk::figure_render
