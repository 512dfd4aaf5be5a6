// The layout of a force diagram's value labels: whether a place reads as
// its value's own member's (on its own side, nearer its own band than any
// other, over no other band's fill, on its own side of a jump, and at a
// knee beside its own band's outline), and the knees' end values' places.
#include "ui_tk/figure_diagrams_parts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>
#include <unordered_map>

namespace ui_tk::figure_render {

using namespace pass;

namespace diagram_parts {

// A label stays on its own member's side: its centre lies over the
// member's length (give or take half the label) and on the side its
// ordinate is drawn to, inside the band or beyond it.
// (`line`: the member's first line, where it has one.)
bool LabelLayout::own_side_of(std::optional<std::size_t> line, Pt c, Pt out_dir, double half_along) {
    if (line) {
        const auto& seg = diagram_lines[*line].second;
        const Pt a = seg.first, b = seg.second;
        const double L = std::hypot(b.x - a.x, b.y - a.y);
        if (L <= 0.0) return true;
        const double t = ((c.x - a.x) * (b.x - a.x) + (c.y - a.y) * (b.y - a.y)) / L;
        const double slack = half_along + 6.0 * s;
        if (t < -slack || t > L + slack) return false;
        const Pt foot{a.x + (b.x - a.x) * t / L, a.y + (b.y - a.y) * t / L};
        return (c.x - foot.x) * out_dir.x + (c.y - foot.y) * out_dir.y >= 0.0;
    }
    return true;
}

bool LabelLayout::own_side(const std::string& member, Pt c, Pt out_dir, double half_along) {
    const auto line = diagram_line_of.find(member);
    return own_side_of(line == diagram_line_of.end() ? std::nullopt : std::optional<std::size_t>(line->second), c,
                       out_dir, half_along);
}

// Whether value `q`'s box lies over the fill of a band other than band
// `own` (and than those of members with the same value at its point:
// a continuous beam's support moment, given once for both): a value
// over a fill stands over its own, or it would read as that band's.
bool LabelLayout::over_other_fill(const Box& box, std::optional<std::size_t> own, const DiagramLabel& label, Pt source,
                                  Pt foot, double inset) {
    const Box b = grow(box, -inset, -inset);
    if (b.x1 <= b.x0 || b.y1 <= b.y0) return false;
    const Pt c{0.5 * (b.x0 + b.x1), 0.5 * (b.y0 + b.y1)};
    return fill_boxes.visit(b, [&](std::uint32_t k) {
        if (own && k == *own) return false;
        if (const auto theirs = values_of.find(bands[k].member); theirs != values_of.end())
            for (const auto& [text, end, at] : theirs->second)
                if (text == label.text && (std::hypot(end.x - source.x, end.y - source.y) < 3.0 * s ||
                                           std::hypot(at.x - foot.x, at.y - foot.y) < 0.5))
                    return false;
        return meets_band_exactly(b, c, bands[k].fill);
    });
}

// At a knee the bands of the members meeting there overlap inside the
// corner, and each member's end ordinate runs along or over the other's
// band: there an end value reads as its own member's where it stands by
// its own end ordinate (within 36 px of it) and nearer it than the end
// ordinate at that joint of the other member, which meets it at an
// angle.  (u: its own member's direction; to_own_end: the distance from
// c to its own end ordinate.)
bool LabelLayout::knee_end_owned(Pt c, Pt J, double to_own_end, Pt u, const BandShape& other) {
    Pt far_end;
    if (std::hypot(other.a.x - J.x, other.a.y - J.y) < 0.5) far_end = other.b;
    else if (std::hypot(other.b.x - J.x, other.b.y - J.y) < 0.5) far_end = other.a;
    else return false;
    const double lo = std::hypot(far_end.x - J.x, far_end.y - J.y);
    if (lo <= 0.0 || std::fabs(u.x * (far_end.y - J.y) - u.y * (far_end.x - J.x)) / lo < 0.25) return false;
    if (to_own_end > 36.0 * s) return false;
    double theirs = std::hypot(c.x - J.x, c.y - J.y);
    if (const auto values = values_of.find(other.member); values != values_of.end())
        for (const auto& [text, end, at] : values->second)
            if (std::hypot(at.x - J.x, at.y - J.y) < 0.5) {
                // (Its end ordinate as drawn: to where its leader starts.)
                Pt drawn = end;
                if (const auto leads = lead_of.find(other.member); leads != lead_of.end())
                    for (const auto& [e, from] : leads->second)
                        if (std::hypot(e.x - end.x, e.y - end.y) < 0.5) drawn = from;
                theirs = std::min(theirs, detail::seg_distance(c, J, drawn));
            }
    return to_own_end + 0.5 * std::max(1.0, s) < theirs;
}

void LabelLayout::find_in_line(std::size_t n) {
    const Pending& q = pending[n];
    in_line_with[n].clear();
    const double ordinate = std::fabs(q.label->value) * amp;
    const Pt foot{q.end.x - q.out_dir.x * ordinate, q.end.y - q.out_dir.y * ordinate};
    const auto own = diagram_line_of.find(q.member->member);
    if (own == diagram_line_of.end() || ordinate <= 0.0) return;
    const auto [a, b] = diagram_lines[own->second].second;
    const std::string& joint = std::hypot(a.x - foot.x, a.y - foot.y) < 0.5   ? q.member->i
                               : std::hypot(b.x - foot.x, b.y - foot.y) < 0.5 ? q.member->j
                                                                              : std::string();
    const auto there = members_at.find(joint);
    if (joint.empty() || there == members_at.end()) return;
    for (const DiagramMember* m : there->second) {
        if (m->member == q.member->member) continue;
        const Pt c = view.p(view.at_node(m->i)), d = view.p(view.at_node(m->j));
        const double la = std::hypot(b.x - a.x, b.y - a.y), lc = std::hypot(d.x - c.x, d.y - c.y);
        if (la <= 0.0 || lc <= 0.0 ||
            std::fabs((b.x - a.x) * (d.y - c.y) - (b.y - a.y) * (d.x - c.x)) > 1e-6 * la * lc)
            continue;
        const Pt A = view.at_node(m->i), B = view.at_node(m->j);
        const double L = std::hypot(B.x - A.x, B.y - A.y);
        const double tx = (B.x - A.x) / L, ty = (B.y - A.y) / L;
        for (const auto& [x, v] : m->points) {
            const Pt at = view.p(A.x + tx * x, A.y + ty * x);
            if (std::hypot(at.x - foot.x, at.y - foot.y) >= 0.5 || std::fabs(v - q.label->value) > 1e-9 * peak)
                continue;
            const Pt end{at.x - ty * v * amp, at.y - tx * v * amp};
            const double l = std::hypot(end.x - at.x, end.y - at.y);
            if (l > 0.0) in_line_with[n].push_back({m->member, {(end.x - at.x) / l, (end.y - at.y) / l}});
            break;
        }
    }
}

bool LabelLayout::in_line(std::size_t n, const std::string& member) {
    return leaves_glyph[n] && std::any_of(in_line_with[n].begin(), in_line_with[n].end(),
                                          [&](const auto& other) { return other.first == member; });
}

// Whether value n, given once for its member and one in line with it at
// a joint, stands at c nearer that joint than the far end of the member in
// line it stands over, where that member's value there differs (an
// overhang's free end, its moment nought): past the joint so far it reads
// as the value at the far end.
bool LabelLayout::beside_joint(std::size_t n, Pt c) {
    const Pending& q = pending[n];
    const double ordinate = std::fabs(q.label->value) * amp;
    const Pt foot{q.end.x - q.out_dir.x * ordinate, q.end.y - q.out_dir.y * ordinate};
    const Pt I = view.p(view.at_node(q.member->i)), J = view.p(view.at_node(q.member->j));
    const std::string& joint = std::hypot(I.x - foot.x, I.y - foot.y) < 0.5   ? q.member->i
                               : std::hypot(J.x - foot.x, J.y - foot.y) < 0.5 ? q.member->j
                                                                              : std::string();
    const auto there = members_at.find(joint);
    if (joint.empty() || there == members_at.end()) return true;
    for (const auto& [member, dir] : in_line_with[n])
        for (const DiagramMember* m : there->second) {
            if (m->member != member || m->points.empty()) continue;
            const bool from_i = m->i == joint;
            const double far_value = from_i ? m->points.back().second : m->points.front().second;
            if (std::fabs(far_value - q.label->value) <= 1e-9 * peak) continue;
            const Pt F = view.p(view.at_node(from_i ? m->j : m->i));
            const double l = std::hypot(F.x - foot.x, F.y - foot.y);
            if (l > 0.0 && ((c.x - foot.x) * (F.x - foot.x) + (c.y - foot.y) * (F.y - foot.y)) / l >= 0.5 * l) return false;
        }
    return true;
}

bool LabelLayout::owned(const Pending& q, Pt c) {
    const Owner& who = owner[static_cast<std::size_t>(&q - pending.data())];
    if (!who.band) return true;
    const BandShape& own = bands[*who.band];
    const double L = band_length[*who.band];
    const Pt u{(own.b.x - own.a.x) / L, (own.b.y - own.a.y) / L};
    const double ts = (q.end.x - own.a.x) * u.x + (q.end.y - own.a.y) * u.y;
    const double tc = (c.x - own.a.x) * u.x + (c.y - own.a.y) * u.y;
    // (Beyond its member's end at a joint, over a member in line with
    // the same value there, it is that member's.)
    const std::size_t n = static_cast<std::size_t>(&q - pending.data());
    const bool shared = leaves_glyph[n] && !in_line_with[n].empty();
    if (!shared && ((std::fabs(ts) <= 2.0 * s && tc < -1.0 * s && who.at_i >= 2) ||
                    (std::fabs(ts - L) <= 2.0 * s && tc > L + 1.0 * s && who.at_j >= 2)))
        return false;
    if (shared && !beside_joint(n, c)) return false;
    // A document figure's end value stands nearer its own end than its
    // member's middle (within a quarter of the length of that end),
    // where a reader cannot zoom to see which ordinate it is by: it
    // takes a leader rather than a place farther along.  (A member
    // shorter than a few labels, an overhang's, has its values over
    // most of it.)
    if (document && !shared && L > 80.0 * s &&
        ((std::fabs(ts) <= 2.0 * s && tc > 0.25 * L) || (std::fabs(ts - L) <= 2.0 * s && tc < 0.75 * L)))
        return false;
    // An end value at a knee: the joint, and its own end ordinate.
    std::optional<Pt> knee;
    if (std::fabs(ts) <= 2.0 * s && who.at_i >= 2) knee = own.a;
    else if (std::fabs(ts - L) <= 2.0 * s && who.at_j >= 2) knee = own.b;
    const double to_own_end = knee ? detail::seg_distance(c, *knee, q.source) : 0.0;
    // Whether band k takes the place from its own: as near as its own
    // band, give or take `nearer`.
    const auto takes = [&](std::uint32_t k, double nearer) {
        if (k == *who.band) return false;
        const BandShape& other = bands[k];
        if (in_line(n, other.member)) return false;
        // Only a band as near as its own counts (its extent first).
        // (No nearer than it is off along either axis.)
        const Box& e = band_boxes[k];
        const double ox = std::max({e.x0 - c.x, 0.0, c.x - e.x1}), oy = std::max({e.y0 - c.y, 0.0, c.y - e.y1});
        if (std::max(ox, oy) > nearer || ox * ox + oy * oy > nearer * nearer) return false;
        if (beyond_band(c, other.poly, other.runs, nearer)) return false;
        if (knee && knee_end_owned(c, *knee, to_own_end, u, other)) return false;
        // The same value given by a member that gives it too
        // (gives_it_too: in line with its own, or at a ridge).
        bool same = false;
        if (const auto* theirs = band_values[k])
            for (const auto& [text, end, at] : *theirs)
                same = same || (text == q.label->text && gives_it_too(q, end, at, amp, s));
        return !same;
    };
    // A band no farther from the place than its own band's extent, give
    // or take a hair, takes it however near its own band is: looked for
    // first, among the bands whose extents are that near, before its own
    // band's distance (most places of a crowded frame's values lie over
    // or by other members' bands).  (Its own band lies no nearer than
    // its extent, less a hair for the rounding of either; the hair is no
    // wider than the slack below, nor than the pixel the search below
    // reaches beyond that distance.)
    const double hair = std::min(0.5 * std::max(1.0, s), 1.0);
    double below = 0.0;
    if (!shared) {
        const Box& e = band_boxes[*who.band];
        const double ox = std::max({e.x0 - c.x, 0.0, c.x - e.x1}), oy = std::max({e.y0 - c.y, 0.0, c.y - e.y1});
        below = std::max(0.0, std::hypot(ox, oy) * (1.0 - 1e-9) - 1e-9);
    }
    if (const double r = below + hair;
        std::isfinite(r) && band_boxes.visit({c.x - r, c.y - r, c.x + r, c.y + r}, [&](std::uint32_t k) { return takes(k, r); }))
        return false;
    double mine = to_band(c, own.poly, own.runs);
    if (shared)
        for (const auto& [member, dir] : in_line_with[n])
            if (const auto b = band_of.find(member); b != band_of.end())
                mine = std::min(mine, to_band(c, bands[b->second].poly, bands[b->second].runs));
    const double nearer = mine + 0.5 * std::max(1.0, s);
    const Box near{c.x - mine - 1.0, c.y - mine - 1.0, c.x + mine + 1.0, c.y + mine + 1.0};
    return !band_boxes.visit(near, [&](std::uint32_t k) { return takes(k, nearer); });
}

// Whether box b meets that quarter-plane of label n's jump by more
// than half a pixel.
bool LabelLayout::across_jump(std::size_t n, const Box& b) {
    return jump_of[n] && across(*jump_of[n], b);
}

// Whether a label centred at c sits on its own member's side, or so
// close to its ordinate's end that it plainly is its own even where
// another member passes close by: measured on the text as the figure
// draws it.  Below scale 1 the font's whole pixels fall short of the
// text at scale 1 times s, and that is measured instead: a label keeps
// the places it has at scale 1.
// Whether c stands on a side value n may take: its own member's, or
// (leaving a glyph) that of a member in line with the same value there;
// which member's (none where neither).
const std::string* LabelLayout::side_of(std::size_t n, Pt c, double half) {
    const Pending& q = pending[n];
    if (own_side_of(own_line[n], c, q.out_dir, half)) return &q.member->member;
    if (leaves_glyph[n])
        for (const auto& [member, dir] : in_line_with[n])
            if (own_side(member, c, dir, half)) return &member;
    return nullptr;
}

bool LabelLayout::sided(const Pending& q, Pt c, std::size_t size) {
    const TextMetrics& m = q.drawn[size];
    const Box b = place_text(m, c, "mm").box;
    const std::size_t n = static_cast<std::size_t>(&q - pending.data());
    // (Its white box, both as measured and at the font's whole pixels.)
    if (jump_of[n] && (across_jump(n, grow(b, 3.0 * s, 2.0 * s)) ||
                       across_jump(n, grow(place_text(q.whole[size], c, "mm").box, 3.0, 2.0))))
        return false;
    const double half = 0.5 * (std::fabs(q.out_dir.y) * (b.x1 - b.x0) + std::fabs(q.out_dir.x) * (b.y1 - b.y0));
    return (side_of(n, c, half) != nullptr || box_within(b, q.source, 10.0 * s)) && owned(q, c);
}

// An end value at a knee reads as its own member's, as a textbook sets
// it, where its text stands beside its own band's outline, off every
// other member's band and nearer its own (reads_as_own): by its
// ordinate's end on the side away from the other member, or slid along
// its own member out of the corner where the other's band surrounds
// that end (add_outline_places).  Such a value takes only such places,
// within a leader's reach of its ordinate's end and without a leader
// (its own band's outline leads from it to that end, and a leader would
// run from the end into the corner), where it has one free of the
// marks; else it keeps by its ordinate as any other value.
bool LabelLayout::own_at(std::size_t n, std::size_t i, std::size_t size) {
    return known(n, i, size, OWN_KNOWN, OWN, [&] {
        return owner[n].band && reads_as_own(band_shapes, *owner[n].band, pending[n], pending[n].places[i].second,
                                             size, amp, s);
    });
}

// Whether place c of end value n of a document figure stands nearer
// its own end than its member's middle (within a quarter of the length
// of that end; owned asks it of the other places): beside
// its own band's outline farther along, a knee's end value reads as a
// value along the member.  (A member shorter than a few labels, an
// overhang's, has its values over most of it.)
bool LabelLayout::toward_own_end(std::size_t n, Pt c) {
    if (!document || !owner[n].band) return true;
    const BandShape& own = bands[*owner[n].band];
    const double L = band_length[*owner[n].band];
    if (L <= 80.0 * s) return true;
    const Pt u{(own.b.x - own.a.x) / L, (own.b.y - own.a.y) / L};
    const double ts = (pending[n].end.x - own.a.x) * u.x + (pending[n].end.y - own.a.y) * u.y;
    const double tc = (c.x - own.a.x) * u.x + (c.y - own.a.y) * u.y;
    return !((std::fabs(ts) <= 2.0 * s && tc > 0.25 * L) || (std::fabs(ts - L) <= 2.0 * s && tc < 0.75 * L));
}

// Over another member's band's fill.
bool LabelLayout::other_at(std::size_t n, std::size_t i, std::size_t size) {
    if (at_knee[n]) return false;
    return known(n, i, size, OTHER_KNOWN, OTHER, [&] {
        const Pending& q = pending[n];
        const double ordinate = std::fabs(q.label->value) * amp;
        const Pt foot{q.end.x - q.out_dir.x * ordinate, q.end.y - q.out_dir.y * ordinate};
        // (Both as measured and as the figure draws it: its white box at
        // whole pixels, touching a band's edge by a pixel and a quarter
        // (times the scale, above 1), is not over it.)
        // (Each exact: the box as drawn, where it lies inside the one
        // measured, is clear where that is.)
        const Pt c = q.places[i].second;
        const Box measured = grow(place_text(q.drawn[size], c, "mm").box, 3.0 * s, 2.0 * s);
        const Box drawn = grow(place_text(q.whole[size], c, "mm").box, 3.0, 2.0);
        const double inset = 1.25 * std::max(1.0, s);
        if (over_other_fill(measured, owner[n].band, *q.label, q.end, foot, 1.0 * s)) return true;
        return !within(grow(drawn, -inset, -inset), grow(measured, -1.0 * s, -1.0 * s)) &&
               over_other_fill(drawn, owner[n].band, *q.label, q.end, foot, inset);
    });
}

// Whether end value n centred at c would read as another member's (at a
// knee, where the two members' bands meet in the corner, above all):
// its text (as drawn, a little grown) over another member's band as
// washed (cut at the joint), or by its ordinate (no
// leader) as near another's band as its own; but for a member with the
// same value at that joint, given once for both.  Nor, by its ordinate,
// as near its member's other end's ordinate as its own, where the two
// ends' values differ (it would read as that end's): it takes a leader
// there.
bool LabelLayout::misread_end_value(std::size_t n, std::size_t i, std::size_t size) {
    const Owner& who = owner[n];
    if (!who.band) return false;
    const Pending& q = pending[n];
    const BandShape& own = bands[*who.band];
    const double L = band_length[*who.band];
    if (L <= 0.0) return false;
    const double ts = ((q.end.x - own.a.x) * (own.b.x - own.a.x) + (q.end.y - own.a.y) * (own.b.y - own.a.y)) / L;
    // (A value the same all along its member, given once for it, reads
    // as its own member's by the same tests, away from its ends too.)
    const bool constant = q.member->labels.size() > 1 &&
                          std::all_of(q.member->labels.begin(), q.member->labels.end(),
                                      [&](const DiagramLabel& l) { return l.text == q.label->text; });
    // (An end value given once for the flat run from its end, at the
    // run's middle, is that end's still: its station is the end's.)
    const Pt A = view.at_node(q.member->i), B = view.at_node(q.member->j);
    const double length = std::hypot(B.x - A.x, B.y - A.y);
    const bool at_i = std::fabs(ts) <= 2.0 * s || std::fabs(q.label->x) <= 1e-6 * length;
    const bool at_j = std::fabs(ts - L) <= 2.0 * s || std::fabs(q.label->x - length) <= 1e-6 * length;
    if (!constant && !at_i && !at_j) return false;
    const Box ink = place_text(q.drawn[size], q.places[i].second, "mm").box;
    const Box t = grow(ink, 0.5 * s, 0.5 * s);
    const double margin = 1.0 * s;
    const double ordinate = std::fabs(q.label->value) * amp;
    const Pt foot{q.end.x - q.out_dir.x * ordinate, q.end.y - q.out_dir.y * ordinate};
    // (A band with the same value there is its own too; so, for a value
    // the same all along, is one with that value all along, which it is
    // given for too.)
    const auto same = [&](const BandShape& other) {
        if (const auto theirs = values_of.find(other.member); theirs != values_of.end()) {
            if (constant && std::all_of(theirs->second.begin(), theirs->second.end(),
                                        [&](const auto& v) { return std::get<0>(v) == q.label->text; }))
                return true;
            for (const auto& [text, end, at] : theirs->second)
                if (text == q.label->text && gives_it_too(q, end, at, amp, s)) return true;
        }
        return false;
    };
    if (fill_boxes.visit(grow(t, margin, margin), [&](std::uint32_t k) {
            return k != *who.band && box_to_band(t, bands[k].fill, bands[k].fill_runs, margin) < margin &&
                   !same(bands[k]);
        }))
        return true;
    // By its ordinate, nearer its own band than any other (the nearer of
    // its own and those with the same value there): both as measured and
    // as the figure draws its text, at the font's whole pixels, a pixel
    // inside its extent.
    const double reach = 240.0 * s;
    const auto nearer_other = [&](const Box& b) {
        // (Its own band asked near the box first: a distance found within
        // that reach is the one found within the whole reach, each edge
        // nearer than it being asked either way.)
        const double close = 16.0 * s;
        double own_distance = box_to_band(b, own.fill, own.fill_runs, close);
        if (!(own_distance <= close)) own_distance = box_to_band(b, own.fill, own.fill_runs, reach);
        double nearest = std::min(own_distance, reach);
        const double r = nearest + margin;
        // (The nearest of the others is all that is compared.)
        double other = std::numeric_limits<double>::infinity();
        fill_boxes.visit(grow(b, r, r), [&](std::uint32_t k) {
            if (k == *who.band) return false;
            const double d = box_to_band(b, bands[k].fill, bands[k].fill_runs, r);
            if (d > r) return false;
            if (same(bands[k])) nearest = std::min(nearest, d);
            else other = std::min(other, d);
            return false;
        });
        return other <= nearest + margin;
    };
    // Nor, by its ordinate, nearer its member's other end's ordinate than
    // its own, where the two ends' values differ (both as measured and as
    // drawn): a value over the middle of a short member, or slid along it
    // toward its other end, reads as that end's.  (Its own reaches through
    // its support's glyph to a text straight across past it.)
    const auto nearer_other_end = [&](const Box& b) {
        const auto to = [&](Pt a, Pt e) {
            if (detail::seg_hits_box(a, e, b)) return 0.0;
            const auto off = [&](Pt p) {
                return std::hypot(std::max({b.x0 - p.x, 0.0, p.x - b.x1}), std::max({b.y0 - p.y, 0.0, p.y - b.y1}));
            };
            double d = std::min(off(a), off(e));
            for (const Pt& k : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x0, b.y1}, Pt{b.x1, b.y1}})
                d = std::min(d, detail::seg_distance(k, a, e));
            return d;
        };
        // (Past its support's glyph, straight across from its ordinate's
        // end, the glyph carries its ordinate on to the text.)
        const std::optional<Pt> exit = past_glyph(q, q.places[i].second, size);
        const double mine = to(foot, exit ? *exit : q.end) + margin;
        const DiagramLabel* far = nullptr;
        for (const DiagramLabel& l : q.member->labels)
            if (std::fabs(at_i ? l.x - length : l.x) <= 1e-6 * length) far = &l;
        if (far != nullptr && far->text != q.label->text) {
            const Pt far_foot = at_i ? own.b : own.a;
            const double by = (q.label->value >= 0.0 ? 1.0 : -1.0) * far->value * amp;
            const Pt far_end{far_foot.x + q.out_dir.x * by, far_foot.y + q.out_dir.y * by};
            if (to(far_foot, far_end) <= mine) return true;
        }
        // (A value given once for its member and one in line with it, at
        // the joint between, is either's: nor nearer that one's other end.)
        if (!leaves_glyph[n] || in_line_with[n].empty()) return false;
        const auto there = members_at.find(at_i ? q.member->i : q.member->j);
        if (there == members_at.end()) return false;
        for (const DiagramMember* o : there->second) {
            if (o == q.member || !in_line(n, o->member)) continue;
            const Pt oa = view.at_node(o->i), ob = view.at_node(o->j);
            const double lo = std::hypot(ob.x - oa.x, ob.y - oa.y);
            if (lo <= 0.0) continue;
            const bool from_i = o->i == there->first;
            for (const DiagramLabel& l : o->labels) {
                if (std::fabs(from_i ? l.x - lo : l.x) > 1e-6 * lo || l.text == q.label->text) continue;
                const Pt at = view.p(oa.x + (ob.x - oa.x) * l.x / lo, oa.y + (ob.y - oa.y) * l.x / lo);
                const Pt e{at.x - (ob.y - oa.y) / lo * l.value * amp, at.y - (ob.x - oa.x) / lo * l.value * amp};
                if (to(at, e) <= mine) return true;
            }
        }
        return false;
    };
    const Box drawn = grow(place_text(q.whole[size], q.places[i].second, "mm").box, -1.0, -1.0);
    if (!nearer_other(t) && !nearer_other_end(t) &&
        (drawn.x1 <= drawn.x0 || drawn.y1 <= drawn.y0 || (!nearer_other(drawn) && !nearer_other_end(drawn))))
        return false;
    // (A place on a leader, which tells whose it is, keeps off the other
    // fills alone: asked last, a leader's search costs the most.)
    if (knee_beside[n] || box_within(ink, q.source, 28.0 * s)) return true;
    bool reaches = true;
    return !lead_at(n, i, size, reaches);
}

bool LabelLayout::sided_at(std::size_t n, std::size_t i, std::size_t size) {
    return known(n, i, size, SIDED_KNOWN, SIDED, [&] {
        const Pending& q = pending[n];
        const Pt c = q.places[i].second;
        if (!knee_beside[n]) return sided(q, c, size) && !misread_end_value(n, i, size);
        const Box ink = place_text(q.drawn[size], c, "mm").box;
        const double half =
            0.5 * (std::fabs(q.out_dir.y) * (ink.x1 - ink.x0) + std::fabs(q.out_dir.x) * (ink.y1 - ink.y0));
        // (Over its own member's length where other members meet at its
        // ends: beyond the joint it would stand over theirs.)
        if (owner[n].band) {
            const BandShape& own = bands[*owner[n].band];
            const double L = band_length[*owner[n].band];
            const double tc =
                L > 0.0 ? ((c.x - own.a.x) * (own.b.x - own.a.x) + (c.y - own.a.y) * (own.b.y - own.a.y)) / L : 0.0;
            if ((tc < 0.0 && owner[n].at_i >= 2) || (tc > L && owner[n].at_j >= 2)) return false;
        }
        return box_within(ink, q.source, KNEE_REACH * s, true) && toward_own_end(n, c) &&
               side_of(n, c, half) != nullptr && own_at(n, i, size) && !misread_end_value(n, i, size);
    });
}

void LabelLayout::find_knees() {
    // An end value at a knee (a joint another member of the diagram meets
    // at an angle), whose ordinate's end the other member's band may
    // surround: over that band is its last resort.
    at_knee.assign(pending.size(), false);
    for (std::size_t n = 0; n < pending.size(); ++n) {
        const Pending& q = pending[n];
        const auto kn = knee_sides_of.find(q.member->member);
        if (kn == knee_sides_of.end()) continue;
        const double ordinate = std::fabs(q.label->value) * amp;
        const Pt foot{q.end.x - q.out_dir.x * ordinate, q.end.y - q.out_dir.y * ordinate};
        for (const auto& side : kn->second)
            at_knee[n] = at_knee[n] || std::hypot(side.J.x - foot.x, side.J.y - foot.y) < 0.5;
        if (!at_knee[n]) continue;
        // (A beam's end value, whose places by its ordinate down the
        // column touch the column's line, gets twins clear of it.)
        add_line_twins(pending[n], view, lines, line_grid, amp, s);
    }
    places_before.assign(pending.size(), 0);
    for (std::size_t n = 0; n < pending.size(); ++n) {
        if (!at_knee[n]) continue;
        places_before[n] = pending[n].places.size();
        add_outline_places(pending[n], view, amp, s);
    }
}

void LabelLayout::prepare_knees() {
    knee_had.resize(pending.size());
    // The knee's end values that have such a place.
    for (std::size_t n = 0; n < pending.size(); ++n) {
        if (!at_knee[n]) continue;
        Pending& q = pending[n];
        for (std::size_t i = 0; i < q.places.size() && !knee_beside[n]; ++i) {
            if (i < q.sorted && q.places[i].first > KNEE_REACH * s + q.first) {
                i = q.sorted - 1;
                continue;
            }
            const Pt c = q.places[i].second;
            const Box b = box_of(q, c);
            const Box ink = place_text(q.drawn[0], c, "mm").box;
            if (!box_within(ink, q.source, KNEE_REACH * s, true) || !inside(b) || covers(b)) continue;
            const double half =
                0.5 * (std::fabs(q.out_dir.y) * (ink.x1 - ink.x0) + std::fabs(q.out_dir.x) * (ink.y1 - ink.y0));
            knee_beside[n] = toward_own_end(n, c) && side_of(n, c, half) != nullptr && free_at(n, i) && own_at(n, i) &&
                           !misread_end_value(n, i, 0);
        }
        // Its places nearest its ordinate's end first where it takes only
        // those beside its band (the places it had kept, should it find
        // none of those free); else the places it had.
        if (knee_beside[n]) {
            Places before = q.places;
            std::vector<Places::value_type> had;
            for (std::size_t i = 0; i < places_before[n]; ++i) had.push_back(before[i]);
            if (places_before[n] < before.size()) before.assign(std::move(had));
            knee_had[n] = {std::move(before), q.sorted};
        }
        std::vector<Places::value_type> all;
        const std::size_t keep = knee_beside[n] ? q.places.size() : places_before[n];
        for (std::size_t i = 0; i < keep; ++i) all.push_back(q.places[i]);
        if (knee_beside[n])
            std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        const std::size_t sorted = knee_beside[n] ? all.size() : q.sorted;
        if (keep < q.places.size() || knee_beside[n]) {
            q.places.assign(std::move(all));
            q.sorted = sorted;
            memo[n].clear();
        }
    }
}

}  // namespace diagram_parts

}  // namespace ui_tk::figure_render
