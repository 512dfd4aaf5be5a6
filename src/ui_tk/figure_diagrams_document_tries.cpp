// The tries that place a document figure's left-out values
// (figure_diagrams_document.cpp searches each one's place): the values
// taken in turn and again in other orders, the best drawing kept.
#include "ui_tk/figure_diagrams_document.hpp"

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
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ui_tk::figure_render {

namespace diagram_parts {

using namespace detail;
using pass::DrawnAside;
using pass::grow;

void place_by_tries(LeftOutSearch& search) {
    RenderContext& ctx = search.ctx;
    Canvas& d = search.d;
    const View& view = search.view;
    const double s = search.s;
    std::vector<DiagramLabelRecord>& layout = search.layout;
    const std::shared_ptr<LeaderAnswers>& answers = search.answers;
    const std::map<std::string, std::pair<Pt, Pt>>& line_of = search.line_of;
    const box_grid::BoxGrid& line_grid = search.line_grid;
    const std::vector<std::pair<Pt, Pt>>& member_lines = search.member_lines;
    const bool& crowded = search.crowded;
    const double& reach = search.reach;
    const double& touch = search.touch;
    const FontSpec& font = search.font;
    std::vector<std::vector<Pt>>& alternatives = search.alternatives;
    std::vector<bool>& keeps_end = search.keeps_end;
    std::vector<bool>& crossed_at = search.crossed_at;
    std::vector<bool>& refuse_far = search.refuse_far;
    std::vector<std::optional<BandLead>>& band_leads = search.band_leads;
    const std::vector<bool>& shares_start = search.shares_start;
    std::vector<Led>& given = search.given;
    std::vector<Led>& led = search.led;
    int& fine = search.fine;
    std::vector<bool>& finer = search.finer;
    std::vector<std::vector<Box>>& given_up = search.given_up;
    double& found_within = search.found_within;
    bool& strict = search.strict;
    std::vector<bool>& strict_found_none = search.strict_found_none;
    const std::vector<Pt>*& aim = search.aim;
    const auto& box_on_fill = search.box_on_fill;
    const auto& over_others = search.over_others;
    const auto& over_fills = search.over_fills;
    const auto& nearer_far_end = search.nearer_far_end;
    const auto& outline_for = search.outline_for;
    const auto& outline_start = search.outline_start;
    const auto& along_own_member = search.along_own_member;
    const auto& nil_ordinate_of = search.nil_ordinate_of;
    const auto& crosses_led = search.crosses_led;
    const auto& crosses_over_led = search.crosses_over_led;
    const auto& find = search.find;
    const double& leaders_apart = search.leaders_apart;
    std::vector<std::optional<std::vector<Pt>>>& near_outline_starts = search.near_outline_starts;
    bool& keep_apart = search.keep_apart;
    std::vector<bool>& yet_to_come = search.yet_to_come;
    const auto& run_together = search.run_together;
    // The values taken in `order`, each at the place `find` gives it
    // with those before it drawn (then those that found none from the
    // other ordinates along their members, one round for each), on a
    // copy of the figure's stores and a canvas kept aside: which found
    // none, and where the others go, from which ordinate.
    struct Attempt {
        RenderContext c;
        std::unique_ptr<DrawnAside> drawn;
        std::vector<std::optional<LeaderFit>> fits;  // by layout index
        std::vector<Pt> from;                        // by layout index
        std::vector<std::size_t> missed;             // in `order`
        bool given_up = false;                       // stopped short (see attempt)
        std::vector<std::size_t> order;              // as taken
    };
    // Every try starts from the same stores and adds to them only the
    // values it takes (each a label, its leader and the leader kept in
    // `led`), so what a search reads differs between two tries only by
    // the values one took and the other did not (and, between the
    // drawing's tries with other neighbours freed, which share what was
    // found, by what differs in the stores each began with).  A search reads those
    // only within its reach of its start: a place whose background lies
    // beyond `reach`, or whose leader is longer, is refused whatever
    // lies there, and a place within it is tested over its box (grown by
    // a few px), its leader and the cells of the cover grid they meet.
    // (Where its first look found a place on the rings round its start,
    // those it tried before lay no farther off than that place: it read
    // nothing beyond it.)  So a search asked again (the same value from
    // the same start, as finely, with the same places given up) where
    // every value taken in one and not the other lies farther off than
    // that finds what it found then, and is not made again.  Nor is one
    // that found no place, where every value taken then (but those so
    // far off) is taken now as well: the values taken since only add
    // labels and leaders to what it refuses, and a search finds no
    // place among more marks that it missed among fewer.
    using Took = LeaderAnswers::Took;
    const auto same_took = [](const Took& a, const Took& b) {
        const auto same_box = [](const Box& p, const Box& q) {
            return p.x0 == q.x0 && p.y0 == q.y0 && p.x1 == q.x1 && p.y1 == q.y1;
        };
        return a.n == b.n && a.fit.fit.point.x == b.fit.fit.point.x && a.fit.fit.point.y == b.fit.fit.point.y &&
               same_box(a.fit.fit.box, b.fit.fit.box) && a.fit.fit.free == b.fit.fit.free &&
               a.fit.from.x == b.fit.from.x && a.fit.from.y == b.fit.from.y && a.fit.to.x == b.fit.to.x &&
               a.fit.to.y == b.fit.to.y && a.placed.has_value() == b.placed.has_value() &&
               (!a.placed || same_box(*a.placed, *b.placed));
    };
    // The stores this call's tries begin with (and the leaders given
    // already, which `led` starts with), each item a kind and its box,
    // sorted; and what differs from each earlier call's, asked once.
    std::vector<std::array<double, 5>> stores;
    for (const Box& b : ctx.placed.items()) stores.push_back({0.0, b.x0, b.y0, b.x1, b.y1});
    for (const auto& [p, q] : ctx.segments.items()) stores.push_back({1.0, p.x, p.y, q.x, q.y});
    for (const auto& [p, q] : ctx.marks.items()) stores.push_back({2.0, p.x, p.y, q.x, q.y});
    for (const Box& b : ctx.discs.items()) stores.push_back({3.0, b.x0, b.y0, b.x1, b.y1});
    for (const Box& b : ctx.values.items()) stores.push_back({4.0, b.x0, b.y0, b.x1, b.y1});
    for (const Box& b : ctx.words.items()) stores.push_back({5.0, b.x0, b.y0, b.x1, b.y1});
    for (const Led& l : given) stores.push_back({6.0, l.from.x, l.from.y, l.to.x, l.to.y});
    std::sort(stores.begin(), stores.end());
    std::size_t base = answers->bases.size();
    for (std::size_t k = 0; k < answers->bases.size() && base == answers->bases.size(); ++k)
        if (answers->bases[k] == stores) base = k;
    if (base == answers->bases.size()) answers->bases.push_back(std::move(stores));
    const std::vector<std::array<double, 5>>& began = answers->bases[base];
    // What this call's stores hold that an earlier call's did not
    // (`more`), and what they lack (`fewer`), each item by its box.
    struct Differs {
        std::vector<Box> more, fewer;
    };
    std::map<std::size_t, Differs> differs;  // by earlier base
    const auto differing = [&](std::size_t other) -> const Differs& {
        auto [it, added] = differs.try_emplace(other);
        if (added && other != base) {
            const auto& them = answers->bases[other];
            const auto boxes = [](const std::vector<std::array<double, 5>>& items, std::vector<Box>& out) {
                for (const auto& e : items)
                    out.push_back({std::min(e[1], e[3]), std::min(e[2], e[4]), std::max(e[1], e[3]),
                                   std::max(e[2], e[4])});
            };
            std::vector<std::array<double, 5>> more, fewer;
            std::set_difference(began.begin(), began.end(), them.begin(), them.end(), std::back_inserter(more));
            std::set_difference(them.begin(), them.end(), began.begin(), began.end(), std::back_inserter(fewer));
            boxes(more, it->second.more);
            boxes(fewer, it->second.fewer);
        }
        return it->second;
    };
    std::vector<Took> took;  // by the try being made, in order
    // (How far off a value taken leaves a search as it was: beyond its
    // reach, or the places it tried, a text's width and height twice
    // over and the cells of the cover grid its boxes meet, to spare.)
    const double cover_cell = 2.0 * std::max(s, 0.25);
    const auto apart = [&](std::size_t n, double within) {
        const TextMetrics tm = d.measurer().metrics(font, layout[n].text);
        const Box probe = place_text(tm, {0.0, 0.0}, "mm").box;
        return std::min(reach, within) + 2.0 * std::hypot(probe.x1 - probe.x0, probe.y1 - probe.y0) + 16.0 * s +
               8.0 + 4.0 * cover_cell;
    };
    const auto far_from = [](const Box& b, Pt at, double by) {
        const double dx = std::max({b.x0 - at.x, 0.0, at.x - b.x1}), dy = std::max({b.y0 - at.y, 0.0, at.y - b.y1});
        return dx * dx + dy * dy > by * by;
    };
    // (Each value taken in `one` and not in `other`: lying where `leaves`
    // says it leaves the search as it was.)
    const auto only_where = [&](const std::vector<Took>& one, const std::vector<Took>& other, const auto& leaves) {
        return std::all_of(one.begin(), one.end(), [&](const Took& t) {
            return leaves(t.around) ||
                   std::any_of(other.begin(), other.end(), [&](const Took& o) { return same_took(t, o); });
        });
    };
    const auto only_far = [&](const std::vector<Took>& one, const std::vector<Took>& other, Pt at, double by) {
        return only_where(one, other, [&](const Box& b) { return far_from(b, at, by); });
    };
    // Whether box b lies clear of what a search reads of the place f
    // it found: its box and its leader, by the cover grid's cells and
    // the few px (times s) any test of them grows them by, to spare.
    const auto clear_of_fit = [&](const LeaderFit& f, const Box& b) {
        const double by = 16.0 * s + 8.0 + 4.0 * cover_cell;
        const auto gap_over = [&](const Box& o) {
            const double dx = std::max({b.x0 - o.x1, 0.0, o.x0 - b.x1});
            const double dy = std::max({b.y0 - o.y1, 0.0, o.y0 - b.y1});
            return dx * dx + dy * dy > by * by;
        };
        return gap_over(grow(f.fit.box, 3.0, 2.0)) && gap_over(box_grid::span(f.from, f.to));
    };
    // (The places given up compare box by box: the tries with other
    // neighbours freed each give up their own.)
    const auto same_boxes = [](const std::vector<Box>& a, const std::vector<Box>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Box& p, const Box& q) {
            return p.x0 == q.x0 && p.y0 == q.y0 && p.x1 == q.x1 && p.y1 == q.y1;
        });
    };
    const auto find_again = [&](RenderContext& c, std::size_t n, Pt at) -> std::optional<LeaderFit> {
        const DiagramLabelRecord& r = layout[n];
        const std::vector<Box>& up = given_up[n];
        static const std::vector<std::size_t> none;
        for (const std::size_t asked : n < answers->asked_of.size() ? answers->asked_of[n] : none) {
            const LeaderAnswers::Asked& e = answers->asked[asked];
            if (e.n != n || e.at.x != at.x || e.at.y != at.y || e.fine != fine || !same_boxes(e.given_up, up) ||
                e.keeps_end != keeps_end[n] || e.crowded != crowded || e.lead.x != r.lead_x ||
                e.lead.y != r.lead_y || e.source.x != r.source_x || e.source.y != r.source_y || e.text != r.text ||
                e.key != r.key || e.member != r.member || e.leaders_apart != keep_apart ||
                (keep_apart && e.yet_to_come != yet_to_come))
                continue;
            // What it read lacks nothing now but what lay beyond it; and
            // what was added since lies beyond it too, or (the short
            // cuts on) refuses only more: where it found none, anything;
            // where it found a place on the rings, what lies clear of
            // that place (the nearer ones it refused are refused still,
            // that one taken still).
            const Differs& moved = differing(e.base);
            const auto far = [&](const Box& b) { return far_from(b, at, e.apart); };
            const auto added_leaves = [&](const Box& b) {
                return far(b) || (leader_short_cuts() && (!e.found || (e.on_rings && clear_of_fit(*e.found, b))));
            };
            if (std::all_of(moved.fewer.begin(), moved.fewer.end(), far) &&
                std::all_of(moved.more.begin(), moved.more.end(), added_leaves) &&
                only_far(e.before, took, at, e.apart) && only_where(took, e.before, added_leaves))
                return e.found;
        }
        std::optional<LeaderFit> f = find(c, r, at);
        answers->asked.push_back({n, r.key, r.member, r.text, {r.lead_x, r.lead_y}, {r.source_x, r.source_y}, at,
                                  keeps_end[n], crowded, fine, up, apart(n, f ? found_within : reach), base, took,
                                  f, f && std::isfinite(found_within), keep_apart,
                                  keep_apart ? yet_to_come : std::vector<bool>{}});
        if (answers->asked_of.size() <= n) answers->asked_of.resize(n + 1);
        answers->asked_of[n].push_back(answers->asked.size() - 1);
        return f;
    };
    const auto led_again = [&](const RenderContext& c, std::size_t n, const LeaderFit& f) -> std::optional<LeaderFit> {
        const Box bg = grow(f.fit.box, 3.0, 2.0);
        for (const Pt& p : outline_for(n)) {
            const Pt to{std::clamp(p.x, bg.x0, bg.x1), std::clamp(p.y, bg.y0, bg.y1)};
            const double L = std::hypot(to.x - p.x, to.y - p.y);
            if (L <= 14.0 * s || L > reach) continue;
            const LeaderFit g{f.fit, p, to};
            if (over_fills(n, g) > touch || crosses_led(p, to) || crosses_over_led(p, f.fit.box) ||
                (nil_ordinate_of(layout[n]) &&
                 along_own_member(p, to, layout[n].key.substr(0, layout[n].key.rfind(':')), layout[n].member)))
                continue;
            // (Past its first 4 px, times s, from its start on its band.)
            const Pt a{p.x + (to.x - p.x) * 4.0 * s / L, p.y + (to.y - p.y) * 4.0 * s / L};
            const Box span = grow(box_grid::span(a, to), 1.0, 1.0);
            const auto crosses = [&](const auto& store) {
                return store.visit(span, [&](std::uint32_t k) {
                    const auto& [u, v] = store.items()[k];
                    return draw::placement::segments_cross(a, to, u, v);
                });
            };
            if (crosses(c.segments) || crosses(c.marks) ||
                c.placed.visit(span, [&](std::uint32_t k) {
                    return draw::placement::seg_hits_box(a, to, grow(c.placed.items()[k], 1.0 * s, 1.0 * s));
                }))
                continue;
            return g;
        }
        return std::nullopt;
    };
    // The places inside the triangles of the crossed panel of value n's
    // member on its ordinate's side (each between its member, the brace
    // crossing it and that brace's end on that side), on a grid a pixel
    // (times s) apart, whose text lies off the labels, lines, marks and
    // fills drawn in `c`.
    const auto panel_places = [&](RenderContext& c, std::size_t n) {
        std::vector<Pt> out;
        const DiagramLabelRecord& r = layout[n];
        const auto own = line_of.find(r.key.substr(0, r.key.rfind(':')));
        if (own == line_of.end() || alternatives[n].empty()) return out;
        const auto [A, B] = own->second;
        const auto side = [&](Pt p) { return (B.x - A.x) * (p.y - A.y) - (B.y - A.y) * (p.x - A.x); };
        const double mine = side(alternatives[n].front());
        if (mine == 0.0) return out;
        const TextMetrics tm = d.measurer().metrics(font, r.text);
        const double step = std::max(s, 1.0), edge = 4.0 * s;
        std::vector<std::array<Pt, 3>> triangles;
        line_grid.visit(box_grid::span(A, B), [&](std::uint32_t k) {
            const auto& [P, Q] = member_lines[k];
            for (const Pt& e : {P, Q})
                for (const Pt& o : {A, B})
                    if (std::hypot(e.x - o.x, e.y - o.y) < 1.0 * s) return false;
            if (!draw::placement::segments_cross(A, B, P, Q)) return false;
            const double sp = side(P), sq = side(Q);
            const Pt E = (sp > 0.0) == (mine > 0.0) ? P : Q;
            const double t = sp / (sp - sq);
            const Pt X{P.x + (Q.x - P.x) * t, P.y + (Q.y - P.y) * t};
            triangles.push_back({A, X, E});
            triangles.push_back({B, X, E});
            return false;
        });
        for (const auto& [T0, T1, T2] : triangles) {
            const auto cross = [](Pt a, Pt b, Pt p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); };
            const double turn = cross(T0, T1, T2);
            if (turn == 0.0) continue;
            const double x0 = std::min({T0.x, T1.x, T2.x}), x1 = std::max({T0.x, T1.x, T2.x});
            const double y0 = std::min({T0.y, T1.y, T2.y}), y1 = std::max({T0.y, T1.y, T2.y});
            for (double y = y0 + step; y < y1; y += step)
                for (double x = x0 + step; x < x1; x += step) {
                    const Pt p{x, y};
                    if (cross(T0, T1, p) * turn <= 0.0 || cross(T1, T2, p) * turn <= 0.0 || cross(T2, T0, p) * turn <= 0.0)
                        continue;
                    const Box b = place_text(tm, p, "mm").box;
                    if (b.x0 < edge || b.y0 < edge || b.x1 > d.width() - edge || b.y1 > d.height() - edge) continue;
                    if (!draw::placement::overlaps_any(c, b, 3.0 * s) &&
                        draw::placement::free_of_lines_off_marks(c, b, true, 2.0 * s) && !box_on_fill(grow(b, 1.5, 1.0)))
                        out.push_back(p);
                }
        }
        return out;
    };
    // (With `stop_at`, a try that is of use only where it leaves out
    // fewer values than that: it stops, given up, at the value that
    // makes that many finding no place from their ordinates' ends nor
    // from any of their other starts with the values taken so far,
    // which the rest of it would only add to: each stays left out.)
    constexpr std::size_t to_the_end = std::numeric_limits<std::size_t>::max();
    // (With `keeping`, a try takes each value but those `moving` (by
    // layout index) where that drawing placed it, searching for none.)
    const Attempt* keeping = nullptr;
    std::vector<bool> moving(layout.size(), false);
    const auto attempt = [&](const std::vector<std::size_t>& order, std::size_t stop_at) {
        Attempt a{ctx, std::make_unique<DrawnAside>(d), std::vector<std::optional<LeaderFit>>(layout.size()),
                  std::vector<Pt>(layout.size()), {}, false, {}};
        a.order = order;
        led = given;
        took.clear();
        const auto take = [&](std::size_t n, Pt at) {
            const DiagramLabelRecord& r = layout[n];
            // (A value kept where the drawing `keeping` placed it: see
            // below.)
            if (keeping != nullptr && !moving[n]) {
                if (!keeping->fits[n]) return false;
                a.fits[n] = keeping->fits[n];
                at = keeping->from[n];
            } else {
                yet_to_come[n] = false;
                fine = finer[n] ? 3 : 1;
                // (One whose start another member's value shares is led to
                // from inside its own band first: see shares_start.)
                std::optional<LeaderFit> apart_start;
                if (shares_start[n] && at.x == r.lead_x && at.y == r.lead_y) {
                    std::vector<Pt> starts{band_leads[n]->lead};
                    starts.insert(starts.end(), band_leads[n]->farther.begin(), band_leads[n]->farther.end());
                    for (const Pt& from : starts)
                        if (std::optional<LeaderFit> g = find_again(a.c, n, from); g && over_fills(n, *g) <= touch) {
                            apart_start = g;
                            at = from;
                            break;
                        }
                }
                a.fits[n] = apart_start ? apart_start : find_again(a.c, n, at);
                if (a.fits[n] && band_leads[n] && at.x == r.lead_x && at.y == r.lead_y && over_others(n, *a.fits[n]) > touch) {
                    std::vector<Pt> starts{band_leads[n]->lead};
                    starts.insert(starts.end(), band_leads[n]->farther.begin(), band_leads[n]->farther.end());
                    for (const Pt& from : starts)
                        if (std::optional<LeaderFit> g = find_again(a.c, n, from); g && over_others(n, *g) <= touch) {
                            a.fits[n] = g;
                            at = from;
                            break;
                        }
                }
                if (a.fits[n] && at.x == r.lead_x && at.y == r.lead_y && over_fills(n, *a.fits[n]) > touch) {
                    bool moved = false;
                    for (const Pt& from : outline_for(n))
                        if (std::optional<LeaderFit> g = find_again(a.c, n, from); g && over_fills(n, *g) <= touch) {
                            a.fits[n] = g;
                            at = from;
                            moved = true;
                            break;
                        }
                    // (Where no place is found from there, the place found
                    // stays, led to from the first of those points whose
                    // leader to it runs over no other fill and crosses no
                    // line, label or leader.)
                    if (!moved)
                        if (const std::optional<LeaderFit> g = led_again(a.c, n, *a.fits[n])) {
                            a.fits[n] = g;
                            at = g->from;
                        }
                }
                // A place whose leader runs over another member's fill still
                // ties the value to that band: it gives way to the nearest
                // whose leader runs over none, from its ordinate's end, else
                // from its other starts (the first few along its member, its
                // band lead, the first few of its band's outline, the
                // nearest first; then the rest of them, and its band leads
                // farther along, where a neighbour's band lies over those
                // first few: a small end value at a braced knee), where one
                // is free (else it stays: the value is given still).
                if (a.fits[n] && !strict_found_none[n] && over_fills(n, *a.fits[n]) > touch) {
                    std::vector<Pt> starts{{r.lead_x, r.lead_y}};
                    const auto add = [&](const std::vector<Pt>& more, std::size_t from, std::size_t to) {
                        for (std::size_t k = from; k < more.size() && k < to; ++k) starts.push_back(more[k]);
                    };
                    const std::size_t all = std::numeric_limits<std::size_t>::max();
                    add(alternatives[n], 0, 4);
                    if (band_leads[n]) starts.push_back(band_leads[n]->lead);
                    add(outline_for(n), 0, 4);
                    add(alternatives[n], 4, all);
                    if (band_leads[n]) add(band_leads[n]->farther, 0, all);
                    add(outline_for(n), 4, all);
                    strict = true;
                    fine = 3;  // (among the finer places round each too)
                    strict_found_none[n] = true;
                    for (const Pt& from : starts)
                        if (std::optional<LeaderFit> g = find(a.c, r, from)) {
                            a.fits[n] = g;
                            at = from;
                            strict_found_none[n] = false;
                            break;
                        }
                    // (A value of a brace in a crossed panel, whose rings
                    // step over the narrow room its panel's triangles on its
                    // side leave between the bands, is led from its
                    // ordinates along its member to the places there.)
                    if (strict_found_none[n] && crossed_at[n]) {
                        const std::vector<Pt> room = panel_places(a.c, n);
                        aim = &room;
                        for (std::size_t k = 0; k < alternatives[n].size() && !room.empty(); ++k)
                            if (const Pt from = alternatives[n][k]; std::optional<LeaderFit> g = find(a.c, r, from)) {
                                a.fits[n] = g;
                                at = from;
                                strict_found_none[n] = false;
                                break;
                            }
                        aim = nullptr;
                    }
                    strict = false;
                }
                // (Kept apart from the others' leaders, a value with no
                // place from its ordinate's end, whose every way out
                // passes by another's start at its station (the two
                // values of a jump), is led to from a point of its own
                // band's outline nearer its own ordinate's end than any
                // other value's.)
                if (!a.fits[n] && keep_apart && at.x == r.lead_x && at.y == r.lead_y)
                    for (const Pt& from : outline_for(n)) {
                        const double own = std::hypot(from.x - r.lead_x, from.y - r.lead_y);
                        const bool nearer_another =
                            std::any_of(layout.begin(), layout.end(), [&](const DiagramLabelRecord& o) {
                                return &o != &r && std::hypot(from.x - o.lead_x, from.y - o.lead_y) <= own;
                            });
                        if (nearer_another) continue;
                        if (std::optional<LeaderFit> g = find_again(a.c, n, from); g && over_fills(n, *g) <= touch) {
                            a.fits[n] = g;
                            at = from;
                            break;
                        }
                    }
                fine = 1;
                if (!a.fits[n]) return false;
            }
            a.from[n] = at;
            const std::size_t placed_before = a.c.placed.size();
            label_box(a.c, *a.drawn, {a.fits[n]->fit.point}, r.text, FIGURE_LABEL_SIZE * s, r.color);
            draw_leader(a.c, *a.drawn, *a.fits[n], r.color);
            led.push_back({a.fits[n]->from, a.fits[n]->to, a.fits[n]->fit.box});
            Took t{n, *a.fits[n], std::nullopt, grow(a.fits[n]->fit.box, 3.0, 2.0)};
            const auto add = [&](const Box& b) {
                t.around = {std::min(t.around.x0, b.x0), std::min(t.around.y0, b.y0), std::max(t.around.x1, b.x1),
                            std::max(t.around.y1, b.y1)};
            };
            if (a.c.placed.size() > placed_before) {
                t.placed = a.c.placed.back();
                for (std::size_t k = placed_before; k < a.c.placed.size(); ++k) add(a.c.placed[k]);
            }
            add(box_grid::span(t.fit.from, t.fit.to));
            took.push_back(std::move(t));
            return true;
        };
        const auto placed_later = [&](std::size_t n) {
            fine = finer[n] ? 3 : 1;
            bool any = false;
            for (std::size_t k = 0; k < alternatives[n].size() && k < 7 && !any; ++k)
                any = find_again(a.c, n, alternatives[n][k]).has_value();
            fine = 1;
            return any;
        };
        // (Those left out are asked whether they find no place from
        // their other starts either only once as many are left out as
        // would stop it: with the values taken since, a value that
        // finds none then would have found none at its turn, and finds
        // none in the rounds after.)
        std::size_t without_place = 0;
        std::vector<std::size_t> unasked;
        for (const std::size_t n : order)
            if (!take(n, {layout[n].lead_x, layout[n].lead_y})) {
                a.missed.push_back(n);
                if (stop_at == to_the_end) continue;
                unasked.push_back(n);
                if (without_place + unasked.size() < stop_at) continue;
                for (const std::size_t k : unasked)
                    if (!placed_later(k)) ++without_place;
                unasked.clear();
                if (without_place >= stop_at) {
                    a.given_up = true;
                    return a;
                }
            }
        for (std::size_t round = 1; round <= 7 && !a.missed.empty(); ++round)
            std::erase_if(a.missed, [&](std::size_t n) {
                return alternatives[n].size() >= round && take(n, alternatives[n][round - 1]);
            });
        a.c.values_left_out += static_cast<std::int64_t>(a.missed.size());
        return a;
    };
    std::vector<std::size_t> order;
    for (std::size_t n = 0; n < layout.size(); ++n)
        if (layout[n].left_out) order.push_back(n);
    // The tries below take the values in other orders, or among finer
    // places: each helps only a value that some try can place.  One
    // that finds no place from any of its starts with none of the
    // others taken, among the usual places nor the finer, finds none
    // in any order: a try that takes others first only adds their
    // labels and leaders to what the search refuses, and a search
    // finds no place among more marks that it missed among fewer.
    // Where every value the first try left out is so, no try leaves
    // fewer out than it did, and none is made; nor where so many are
    // that the drawing leaves out as many as make it of no use
    // (answers_of_use_below).
    // (A try of one value alone takes nothing before it finds a place:
    // each of its starts is asked of the stores as they are, in the
    // order that try asks them, with no copy of them made.)
    const auto placed_alone = [&](std::size_t n) {
        led = given;
        took.clear();
        fine = finer[n] ? 3 : 1;
        bool any = find_again(ctx, n, {layout[n].lead_x, layout[n].lead_y}).has_value();
        for (std::size_t k = 0; k < alternatives[n].size() && k < 7 && !any; ++k)
            any = find_again(ctx, n, alternatives[n][k]).has_value();
        fine = 1;
        return any;
    };
    const auto without_room = [&](std::size_t n) {
        const bool was = finer[n];
        bool none = true;
        for (const bool fine_places : {false, true}) {
            finer[n] = fine_places;
            none = none && !placed_alone(n);
        }
        finer[n] = was;
        return none;
    };
    const bool short_cuts = leader_short_cuts();
    const std::int64_t of_use_below = ctx.leader_answers && short_cuts ? ctx.leader_answers->of_use_below
                                                                       : std::numeric_limits<std::int64_t>::max();
    // (A try with a neighbour freed leaves out again first the values
    // the best drawing so far left out: where as many of them as make
    // it of no use find no place alone, it is not drawn, and counts
    // every value it would give as left out.)
    if (ctx.leader_answers && of_use_below <= static_cast<std::int64_t>(order.size())) {
        const std::vector<std::string>& before = ctx.leader_answers->missed_before;
        std::int64_t none_alone = 0;
        for (std::size_t k = 0; k < order.size() && none_alone < of_use_below; ++k)
            if (std::find(before.begin(), before.end(), layout[order[k]].key) != before.end() &&
                without_room(order[k]))
                ++none_alone;
        if (none_alone >= of_use_below) {
            ctx.values_left_out += static_cast<std::int64_t>(order.size());
            return;
        }
    }
    Attempt best = attempt(order, to_the_end);
    bool may_help = true;
    if (short_cuts && !best.missed.empty() && best.missed.size() <= RETRIED_LEFT_OUT) {
        const auto missed = static_cast<std::int64_t>(best.missed.size());
        const std::int64_t enough = std::min(missed, of_use_below);
        std::int64_t none_alone = 0;
        for (std::int64_t k = 0; k < missed && none_alone < enough && none_alone + (missed - k) >= enough; ++k)
            if (without_room(best.missed[static_cast<std::size_t>(k)])) ++none_alone;
        may_help = none_alone < enough;
    }
    // Where a value finds no place because those given before it took
    // the room its leader reaches (an arch's crown, its neighbours'
    // values placed first), they are taken again with it first, then
    // with those that found none then first, a few times: the values
    // that have the least room choose first.  (Only a value with one
    // of them placed within its leader's reach can be helped so; and
    // a figure leaving out more than a few is too crowded for it.)
    const auto fenced = [&](const Attempt& a, std::size_t n) {
        const Pt at{layout[n].lead_x, layout[n].lead_y};
        const TextMetrics tm = d.measurer().metrics(font, layout[n].text);
        const Box probe = place_text(tm, {0.0, 0.0}, "mm").box;
        const double within = reach + std::hypot(probe.x1 - probe.x0, probe.y1 - probe.y0) + 8.0 * s;
        for (std::size_t o = 0; o < a.fits.size(); ++o) {
            if (!a.fits[o]) continue;
            const LeaderFit& f = *a.fits[o];
            if (box_within(grow(f.fit.box, 3.0, 2.0), at, within) ||
                box_within(box_grid::span(f.from, f.to), at, within))
                return true;
        }
        return false;
    };
    std::vector<std::size_t> first;
    std::optional<Attempt> last;
    for (int round = 0; may_help && round < 4 && !best.missed.empty() && best.missed.size() <= RETRIED_LEFT_OUT;
         ++round) {
        const Attempt& from = last ? *last : best;
        std::vector<std::size_t> now;
        for (const std::size_t n : from.missed)
            if (fenced(from, n) && std::find(first.begin(), first.end(), n) == first.end()) now.push_back(n);
        if (now.empty()) break;
        first.insert(first.begin(), now.begin(), now.end());
        std::vector<std::size_t> again = first;
        for (const std::size_t n : order)
            if (std::find(first.begin(), first.end(), n) == first.end()) again.push_back(n);
        // (The last round's try is of use only where it leaves out fewer
        // than the best: nothing after reads it else.)
        last = attempt(again, short_cuts && round == 3 ? best.missed.size() : to_the_end);
        if (last->missed.size() < best.missed.size() && !last->given_up) {
            best = std::move(*last);
            last.reset();
        }
    }
    // Last, the values still without a place are taken again first,
    // each among finer places round its ordinate's end (a third of a
    // label's height apart, three times as many round each ring), then
    // with those that found none then first too: where a couple's jump
    // and a load's start crowd one span, the narrow way out between
    // the neighbours' texts and the member to the room beyond lies
    // between the usual places.
    first = best.missed;
    for (int round = 0; may_help && round < 2 && !best.missed.empty() && best.missed.size() <= RETRIED_LEFT_OUT;
         ++round) {
        for (const std::size_t n : first) finer[n] = true;
        std::vector<std::size_t> again = first;
        for (const std::size_t n : order)
            if (std::find(first.begin(), first.end(), n) == first.end()) again.push_back(n);
        // (The last round's try, where the best leaves out two or more,
        // is of use only where it leaves out fewer: nothing after it
        // reads it else, as the try below is made only where the best
        // leaves out one.)
        const std::size_t most = best.missed.size();
        Attempt a = attempt(again, short_cuts && round == 1 && most >= 2 ? most : to_the_end);
        if (a.given_up) break;
        const std::vector<std::size_t> missed = a.missed;
        if (a.missed.size() < best.missed.size()) best = std::move(a);
        if (best.missed.empty()) break;
        std::vector<std::size_t> now;
        for (const std::size_t n : missed)
            if (std::find(first.begin(), first.end(), n) == first.end()) now.push_back(n);
        if (now.empty()) break;
        first.insert(first.begin(), now.begin(), now.end());
    }
    // Where one is still left out because the neighbour whose leader
    // starts nearest its own took the room its leader needed (two
    // values whose leaders leave by one narrow way, the first taking
    // the nearest place beyond it, across the other's way), the
    // neighbour is taken first and gives up the place it took, and
    // then the next, a few times, each time with the value after it:
    // a place a little farther off may leave the way free.
    if (may_help && best.missed.size() == 1) {
        const std::size_t n = best.missed.front();
        const Pt at{layout[n].lead_x, layout[n].lead_y};
        std::optional<std::size_t> neighbour;
        double nearest = 40.0 * s;
        for (std::size_t o = 0; o < best.fits.size(); ++o)
            if (best.fits[o] && std::hypot(best.from[o].x - at.x, best.from[o].y - at.y) < nearest)
                nearest = std::hypot(best.from[o].x - at.x, best.from[o].y - at.y), neighbour = o;
        if (neighbour) {
            finer[n] = finer[*neighbour] = true;
            std::vector<std::size_t> again{*neighbour, n};
            for (const std::vector<std::size_t>* list : {&first, &order})
                for (const std::size_t o : *list)
                    if (std::find(again.begin(), again.end(), o) == again.end()) again.push_back(o);
            for (int tries = 0; tries < 8; ++tries) {
                Attempt a = attempt(again, short_cuts ? 1 : to_the_end);
                if (a.missed.empty()) {
                    best = std::move(a);
                    break;
                }
                if (!a.fits[*neighbour]) break;
                given_up[*neighbour].push_back(a.fits[*neighbour]->fit.box);
            }
        }
    }
    // A value left on a leader over another member's fill, every start
    // it has fenced in by the leaders and labels of neighbours taken
    // before it (a beam's end value in a knee's corner, its band's
    // outline boxed in by the column's value led up beside it), is
    // taken first instead, the others after it: the drawing is kept
    // where it leaves no more out and fewer leaders run over others'
    // fills.
    {
        const auto over_count = [&](const Attempt& a, std::vector<std::size_t>* which) {
            std::size_t count = 0;
            for (std::size_t n = 0; n < layout.size(); ++n)
                if (a.fits[n] && over_fills(n, *a.fits[n]) > touch) {
                    ++count;
                    if (which != nullptr) which->push_back(n);
                }
            return count;
        };
        std::vector<std::size_t> over;
        const std::size_t before = over_count(best, &over);
        if (before > 0 && before <= RETRIED_LEFT_OUT && !best.given_up) {
            std::vector<std::size_t> again = over;
            for (const std::size_t n : best.order)
                if (std::find(over.begin(), over.end(), n) == over.end()) again.push_back(n);
            Attempt a = attempt(again, to_the_end);
            if (!a.given_up && a.missed.size() <= best.missed.size() && over_count(a, nullptr) < before)
                best = std::move(a);
        }
    }
    // An end value led to from a point of its own band's outline that
    // stands nearer the ordinate at its member's other end than its
    // own (a short column's band, reaching past its middle, beside a
    // neighbour's fill at its joint) reads as that end's value: the
    // values are taken again with those last, each refusing such
    // points, and the drawing is kept where it leaves no more out and
    // each of them now has a place whose leader starts nearer its own
    // end and runs over no other fill by more than a pixel (times s),
    // off the joints' letters' room.
    // (Taken last, they take no room the others had.)
    std::vector<std::size_t> far_tied;
    std::set<std::string> letters_for_ends;
    for (std::size_t n = 0; n < layout.size(); ++n)
        if (best.fits[n] && outline_start(n, best.from[n]) && nearer_far_end(layout[n], best.fits[n]->from))
            far_tied.push_back(n);
    if (!far_tied.empty() && !best.given_up) {
        for (const std::size_t n : far_tied) refuse_far[n] = true;
        std::vector<std::size_t> again;
        for (const std::size_t n : best.order)
            if (std::find(far_tied.begin(), far_tied.end(), n) == far_tied.end()) again.push_back(n);
        again.insert(again.end(), far_tied.begin(), far_tied.end());
        // (Nor where one of them now stands in the room by a joint where
        // the joint's letter goes, 20 px (times s) round its dot, which
        // the letter, placed after the values, would leave for a place
        // far from its joint; a letter placed before the values has its
        // place already, which the values keep off.)
        std::set<std::string> rooms_taken;
        const auto by_a_joint = [&](const Box& b) {
            bool by = false;
            for (const auto& [key, at] : view.node) {
                if (ctx.letters_first.count(key) != 0) continue;
                const Pt J = view.p(at);
                if (std::hypot(std::clamp(J.x, b.x0, b.x1) - J.x, std::clamp(J.y, b.y0, b.y1) - J.y) < 20.0 * s) {
                    rooms_taken.insert(key);
                    by = true;
                }
            }
            return by;
        };
        // Where taken last they find no such place (the one place by
        // their own end's joint taken by a neighbour's value, led there
        // from farther off: a column's tiny end moment at a floor,
        // its band there under the beam's fill, the room over the joint
        // taken by the next joint's value), they are taken first.
        std::vector<std::size_t> ahead = far_tied;
        for (const std::size_t n : again)
            if (std::find(far_tied.begin(), far_tied.end(), n) == far_tied.end()) ahead.push_back(n);
        for (const std::vector<std::size_t>* way : {&again, &ahead}) {
            Attempt a = attempt(*way, to_the_end);
            rooms_taken.clear();
            bool own_ends = !a.given_up && a.missed.size() <= best.missed.size();
            bool but_rooms = own_ends;  // (all but the letters' room)
            bool placed = own_ends;
            for (const std::size_t n : far_tied) {
                if (!a.fits[n] || nearer_far_end(layout[n], a.fits[n]->from) || over_fills(n, *a.fits[n]) > 2.0 * touch) {
                    placed = own_ends = but_rooms = false;
                    break;
                }
                if (by_a_joint(a.fits[n]->fit.box)) own_ends = false;
            }
            if (own_ends) {
                best = std::move(a);
                far_tied.clear();
            } else if (but_rooms) {
                // (Those joints' letters, placed before the values, leave
                // them their places by their own ends: render_on draws the
                // figure again so.)
                letters_for_ends.insert(rooms_taken.begin(), rooms_taken.end());
            }
            if (placed) break;
        }
    }
    // Where the leaders of two values of one member run together (see
    // run_together: one passing by the other's start, as a jump's two
    // values led from its one station, or the two side by side), the
    // values of those pairs alone are placed again, after the rest,
    // each keeping its leader apart from every other; every other value
    // stays where it is.  (Two from one point alone, and two of members
    // meeting at a knee, each leaving its corner along its own band,
    // are not taken again for that.)  The drawing is kept where it
    // leaves no more out, each value moved is placed as well as it was
    // (see below) and fewer pairs run together.  (Only in a drawing
    // that leaves no value out: one that does is drawn again, with
    // neighbours freed or larger.)
    if (!best.given_up && best.missed.empty()) {
        std::vector<bool> of_a_pair(layout.size(), false);
        const auto member_of = [](const DiagramLabelRecord& r) {
            return std::string_view(r.key).substr(0, r.key.rfind(':'));
        };
        const auto together = [&](const Attempt& a) {
            std::vector<std::pair<Pt, Pt>> lines;
            std::vector<std::size_t> whose;
            for (const Led& l : given) lines.push_back({l.from, l.to}), whose.push_back(layout.size());
            for (std::size_t n = 0; n < layout.size(); ++n)
                if (a.fits[n]) lines.push_back({a.fits[n]->from, a.fits[n]->to}), whose.push_back(n);
            // (Each with those whose spans start no farther right than
            // its own ends, by 4 px: the rest lie too far off.)
            std::vector<std::size_t> by_left(lines.size());
            std::iota(by_left.begin(), by_left.end(), std::size_t{0});
            const auto left = [&](std::size_t k) { return std::min(lines[k].first.x, lines[k].second.x); };
            std::sort(by_left.begin(), by_left.end(), [&](std::size_t p, std::size_t q) { return left(p) < left(q); });
            std::size_t count = 0;
            for (std::size_t i = 0; i < by_left.size(); ++i) {
                const std::size_t p = by_left[i];
                const double right = std::max(lines[p].first.x, lines[p].second.x) + leaders_apart;
                for (std::size_t j = i + 1; j < by_left.size() && left(by_left[j]) <= right; ++j) {
                    const std::size_t q = by_left[j];
                    if (!run_together(lines[p].first, lines[p].second, lines[q].first, lines[q].second, true)) continue;
                    ++count;
                    if (whose[p] < layout.size() && whose[q] < layout.size() &&
                        member_of(layout[whose[p]]) == member_of(layout[whose[q]]) &&
                        run_together(lines[p].first, lines[p].second, lines[q].first, lines[q].second, false))
                        of_a_pair[whose[p]] = of_a_pair[whose[q]] = true;
                }
            }
            // (And two values whose leaders cross over, each text plainly
            // nearer the other's start than its own, by more than a
            // seventh of the way to it: a student pairs each with the
            // other's ordinate.  Both are placed again, refused such
            // places: see crosses_over_led.)
            const auto off = [](const Box& b, Pt p) {
                return std::hypot(std::max({b.x0 - p.x, 0.0, p.x - b.x1}), std::max({b.y0 - p.y, 0.0, p.y - b.y1}));
            };
            for (std::size_t p = 0; p < layout.size(); ++p) {
                if (!a.fits[p]) continue;
                const Box& bp = a.fits[p]->fit.box;
                const Pt fp = a.fits[p]->from;
                for (std::size_t q = p + 1; q < layout.size(); ++q) {
                    if (!a.fits[q]) continue;
                    const Box& bq = a.fits[q]->fit.box;
                    const Pt fq = a.fits[q]->from;
                    if (off(bp, fq) < 0.85 * off(bp, fp) && off(bq, fp) < 0.85 * off(bq, fq)) {
                        ++count;
                        of_a_pair[p] = of_a_pair[q] = true;
                    }
                }
            }
            return count;
        };
        if (const std::size_t before = together(best);
            before > 0 && std::find(of_a_pair.begin(), of_a_pair.end(), true) != of_a_pair.end()) {
            // (Where the drawing so made is refused only for a value
            // standing in a joint's room it did not stand in before, they
            // are placed apart again, each giving up those rooms.)
            const std::vector<bool> pairs = of_a_pair;
            const auto apart = [&](bool rooms) {
                moving = pairs;
                std::vector<std::size_t> again;
                for (const bool last : {false, true})
                    for (const std::size_t n : best.order)
                        if (moving[n] == last) again.push_back(n);
                // (None of them led from a point of its band's outline
                // nearer its member's other end: see far_tied.)
                const std::vector<bool> refused_far = refuse_far;
                for (std::size_t n = 0; n < layout.size(); ++n)
                    if (moving[n] && !refuse_far[n]) refuse_far[n] = true, near_outline_starts[n].reset();
                // (With `rooms`, nor does one stand in a joint's room for its
                // letter, 20 px (times s) each way from its dot, where it did
                // not before: each gives up that room.)
                const std::vector<std::vector<Box>> gave_up_before = given_up;
                for (std::size_t n = 0; n < layout.size() && rooms; ++n) {
                    if (!moving[n] || !best.fits[n]) continue;
                    const Box& was = best.fits[n]->fit.box;
                    std::vector<Box> joint_rooms;
                    bool by_one = false;
                    for (const auto& [key, at] : view.node) {
                        if (ctx.letters_first.count(key) != 0) continue;
                        const Pt J = view.p(at);
                        by_one = by_one || std::hypot(std::clamp(J.x, was.x0, was.x1) - J.x,
                                                      std::clamp(J.y, was.y0, was.y1) - J.y) < 20.0 * s;
                        joint_rooms.push_back({J.x - 20.0 * s, J.y - 20.0 * s, J.x + 20.0 * s, J.y + 20.0 * s});
                    }
                    if (!by_one) given_up[n].insert(given_up[n].end(), joint_rooms.begin(), joint_rooms.end());
                }
                keep_apart = true;
                keeping = &best;
                // (Where one of them then finds no place, they are taken
                // again with those that found none first; and where one
                // still finds none, it stays where it was and the others
                // move off its leader: twice.)
                std::optional<Attempt> tried;
                for (int round = 0; round < 5; ++round) {
                    if (round % 2 == 0 && round > 0)
                        for (const std::size_t n : tried->missed) moving[n] = false;
                    yet_to_come = moving;
                    Attempt next = attempt(again, to_the_end);
                    const bool fewer = !tried || next.missed.size() < tried->missed.size();
                    const std::vector<std::size_t> missed = next.missed;
                    if (fewer) tried = std::move(next);
                    if (tried->missed.size() <= best.missed.size()) break;
                    std::vector<std::size_t> first;
                    for (const std::size_t n : missed)
                        if (moving[n]) first.push_back(n);
                    if (first.empty()) break;
                    std::erase_if(again, [&](std::size_t n) { return std::find(first.begin(), first.end(), n) != first.end(); });
                    const auto from = std::find_if(again.begin(), again.end(), [&](std::size_t n) { return moving[n]; });
                    again.insert(from, first.begin(), first.end());
                }
                Attempt& a = *tried;
                keeping = nullptr;
                keep_apart = false;
                given_up = gave_up_before;
                std::fill(yet_to_come.begin(), yet_to_come.end(), false);
                for (std::size_t n = 0; n < layout.size(); ++n)
                    if (refuse_far[n] != refused_far[n]) refuse_far[n] = false, near_outline_starts[n].reset();
                // (Each value moved runs over others' fills no farther than
                // it did, is led from no point of its outline nearer its
                // member's other end, and takes no joint's room for its
                // letter, 20 px (times s) round its dot, that it did not
                // take before: the letters, placed after the values, would
                // find no place by their joints.)
                const auto by_a_joint = [&](const Box& b) {
                    return std::any_of(view.node.begin(), view.node.end(), [&](const auto& node) {
                        if (ctx.letters_first.count(node.first) != 0) return false;
                        const Pt J = view.p(node.second);
                        return std::hypot(std::clamp(J.x, b.x0, b.x1) - J.x, std::clamp(J.y, b.y0, b.y1) - J.y) < 20.0 * s;
                    });
                };
                bool took_a_room = false;
                const bool placed_as_well = std::all_of(layout.begin(), layout.end(), [&](const DiagramLabelRecord& r) {
                    const std::size_t n = static_cast<std::size_t>(&r - layout.data());
                    if (!a.fits[n] || !best.fits[n] || !moving[n]) return true;
                    if (!(over_fills(n, *a.fits[n]) <= over_fills(n, *best.fits[n]) &&
                          !(outline_start(n, a.from[n]) && nearer_far_end(r, a.fits[n]->from))))
                        return false;
                    took_a_room = took_a_room || (by_a_joint(a.fits[n]->fit.box) && !by_a_joint(best.fits[n]->fit.box));
                    return true;
                }) && !took_a_room;
                const bool but_rooms = a.missed.size() <= best.missed.size() && !placed_as_well && took_a_room &&
                                       together(a) < before;
                if (a.missed.size() <= best.missed.size() && placed_as_well && together(a) < before) best = std::move(a);
                return but_rooms;
            };
            if (apart(false)) apart(true);
        }
    }
    // (Those still led over another member's fill are counted: the
    // figure is drawn larger for them, see render_on.)
    for (std::size_t n = 0; n < layout.size(); ++n)
        if (best.fits[n] && over_fills(n, *best.fits[n]) > touch) ++best.c.values_over_fills;
    ctx = std::move(best.c);
    for (const std::size_t n : far_tied) ctx.ends_far_tied.insert(layout[n].key);
    ctx.letters_for_ends.insert(letters_for_ends.begin(), letters_for_ends.end());
    best.drawn->replay();
    for (std::size_t n = 0; n < layout.size(); ++n) {
        if (!best.fits[n]) continue;
        DiagramLabelRecord& r = layout[n];
        // (Led to from elsewhere along its band: its leader starts
        // there.)
        if ((best.from[n].x != r.lead_x || best.from[n].y != r.lead_y) && !keeps_end[n] && !outline_start(n, best.from[n]))
            r.source_x = best.from[n].x, r.source_y = best.from[n].y;
        r.lead_x = best.from[n].x, r.lead_y = best.from[n].y;
        r.x = best.fits[n]->fit.point.x, r.y = best.fits[n]->fit.point.y;
        r.size = 1.0;
        r.leader = true;
        r.left_out = false;
        r.over_fill = false;
    }
}

}  // namespace diagram_parts

}  // namespace ui_tk::figure_render
