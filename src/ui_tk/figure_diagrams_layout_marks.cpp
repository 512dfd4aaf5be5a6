// The layout of a force diagram's value labels: the figure's marks, lines
// and bands it gathers, and what a label's place meets among them (the
// glyphs a leader may not cross, the member lines, the other labels and
// their leaders, the bands' fills), each asked once per place.
#include "ui_tk/figure_diagrams_parts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <unordered_map>

namespace ui_tk::figure_render {

using namespace pass;

namespace diagram_parts {

namespace {

// The places a diagram's label layout tries at most: this many, and this
// many more per value.
constexpr std::size_t PROBE_BUDGET_BASE = 250000;
constexpr std::size_t PROBE_BUDGET_PER_LABEL = 500;

}  // namespace

LabelLayout::LabelLayout(const Scene& sc, const View& v, double scale, const RenderContext* given, LayoutKept* kept,
                         TopAsked* top)
    : scene(sc), view(v), s(scale), marks(given), diag(*sc.diagram), peak(diagram_peak(diag)), amp(ordinate_scale(view, diag, s)),
      grid_cell(40.0 * std::max(s, 0.25)),
      extent{0.0, 0.0, static_cast<double>(view.width), static_cast<double>(view.height)},
      line_grid(grid_cell, extent), taken_grid(grid_cell, extent), glyph_grid(grid_cell, extent),
      outline_grid(grid_cell, extent), joint_grid(40.0 * std::max(s, 0.25)), source_grid(grid_cell, extent), placed_grid(grid_cell, extent), leader_grid(grid_cell, extent),
      drawn_grid(grid_cell, extent) {
    top_asked = top;
    if (top != nullptr) top_below = top->below;
    // Every label is measured in the larger of the two fonts it is drawn
    // in (the figure's, and the viewer's canvas text), with its white
    // background and a gap.  It starts just beyond the end of its ordinate
    // and takes the nearest free place among steps outward along the
    // member's normal and to either side along the member: on no other
    // label, no joint letter's place and no member line, inside the figure.
    // The measure is a whole number of pixels at scale 1 and that many
    // times s at scale s, as the viewer's text grows with its zoom: a
    // layout reads the same at every scale.
    for (const SceneMember& m : scene.members) {
        const auto a = view.node.find(m.i), b = view.node.find(m.j);
        if (a != view.node.end() && b != view.node.end()) lines.emplace_back(view.p(a->second), view.p(b->second));
    }
    // The joint letters go right beside their joints, after the labels in
    // a figure and under them in the viewer: the labels keep off them.
    if (marks != nullptr) taken = marks->placed;
    letters_from = taken.size();
    for (const auto& [key, q] : view.node) {
        const Pt J = view.p(q);
        taken.push_back({J.x - 21.0 * s, J.y - 21.0 * s, J.x + 21.0 * s, J.y + 21.0 * s});
    }
    letters_to = taken.size();
    // The supports' glyphs, which no leader crosses.
    // (Each stroke once: a glyph's outline drawn over its fill gives its
    // edges twice, and a leader's way out crosses one edge.)
    glyphs = support_glyph_strokes_once(scene, view, s, measurer);
    // The member lines and the boxes kept off are found through grids, so
    // that a label's test costs what is near it, not the whole figure.
    for (std::size_t k = 0; k < lines.size(); ++k)
        line_grid.insert(static_cast<std::uint32_t>(k), box_grid::span(lines[k].first, lines[k].second));
    for (std::size_t k = 0; k < taken.size(); ++k) taken_grid.insert(static_cast<std::uint32_t>(k), taken[k]);
    for (std::size_t k = 0; k < glyphs.size(); ++k)
        glyph_grid.insert(static_cast<std::uint32_t>(k), box_grid::span(glyphs[k].first, glyphs[k].second));
    // A leader from an ordinate's end that may leave a glyph: a small
    // value at a support has its end inside the support's glyph, from
    // which every leader crosses the glyph's outline on its way out.
    // Where such a value has no other room, its leader may leave the glyph
    // in any direction free of the glyph's other strokes: it crosses one
    // stroke of the outline its end lies inside (its way out) and no
    // other; or it crosses the glyph by the joint (within twice the end's
    // distance from it), where it reads as starting at the joint, and
    // beyond crosses none.  (The supported joints: a joint without a
    // support has no glyph.)
    for (const SceneSupport& sup : scene.supports)
        if (const auto it = view.node.find(sup.node); it != view.node.end()) joints.push_back(view.p(it->second));
    // (Found through a grid: a large frame has a support under every
    // column, and each value far off asks whether it stands by one.)
    for (std::size_t k = 0; k < joints.size(); ++k)
        joint_grid.insert(static_cast<std::uint32_t>(k), {joints[k].x, joints[k].y, joints[k].x, joints[k].y});
    // What the layouts of one drawing share comes from the first (kept).
    const bool same_figure = kept != nullptr && kept->scene == &scene && kept->view == &view && kept->s == s;
    if (kept != nullptr && !same_figure) {
        *kept = LayoutKept{};
        kept->scene = &scene, kept->view = &view, kept->s = s;
    }
    // In a crowded figure most places are on a member line or a joint's
    // letter: the pixels those certainly cover answer that at once.
    covered = PixelMask(static_cast<int>(std::ceil(std::max(0.0, static_cast<double>(view.width)))),
                        static_cast<int>(std::ceil(std::max(0.0, static_cast<double>(view.height)))));
    for (const Box& o : taken) covered.box(o);
    for (const auto& [a, b] : lines)
        for (int kk = 0; kk <= 16; ++kk) {
            // The points seg_hits_box tries along the line.
            const double t = kk / 16.0;
            covered.point({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    if (marks == nullptr) {
        own_marks.emplace();
        detail::collect_marks(*own_marks, scene, view.width, view.height, s, {}, measurer);
        marks = &*own_marks;
    }
    for (const DiagramMember* m : detail::unique_members(diag))
        diagram_lines.push_back({m->member, {view.p(view.at_node(m->i)), view.p(view.at_node(m->j))}});
    // Each band's outline: from its first ordinate's foot out along the
    // ordinates' ends and back to the member at its last; or, where an
    // axial band is cut at a strut's foot, its strokes as the figure draws
    // them.
    knee_sides_of = knee_sides(view, diag, amp, s);
    const CutSides leads = lead_sides(view, diag, amp, s);
    const CutSides cuts = cuts_of(leads);
    const auto add_outline = [&](Pt a, Pt b) {
        if (std::hypot(b.x - a.x, b.y - a.y) <= 0.0) return;
        outline_grid.insert(static_cast<std::uint32_t>(outline_segments.size()), box_grid::span(a, b));
        outline_segments.emplace_back(a, b);
    };
    for (const DiagramMember* m : detail::unique_members(diag)) {
        const Pt A = view.at_node(m->i), B = view.at_node(m->j);
        const double L = std::hypot(B.x - A.x, B.y - A.y);
        if (L <= 0.0 || m->points.empty()) continue;
        const double tx = (B.x - A.x) / L, ty = (B.y - A.y) / L;
        const auto foot = [&](double x) { return view.p(A.x + tx * x, A.y + ty * x); };
        const auto end = [&](double x, double v) {
            const Pt b = foot(x);
            return Pt{b.x - ty * v * amp, b.y - tx * v * amp};
        };
        std::vector<Pt> line{foot(m->points.front().first)};
        for (const auto& [x, v] : m->points) line.push_back(end(x, v));
        line.push_back(foot(m->points.back().first));
        if (const auto cut = cuts.find(m->member); cut != cuts.end()) {
            const BandLine drawn = band_line(view, *m, amp);
            for (const std::vector<Pt>& stroke : cut_outlines(view, *m, drawn.base, drawn.ord, cut->second, knee_sides_of))
                for (std::size_t k = 1; k < stroke.size(); ++k) add_outline(stroke[k - 1], stroke[k]);
        } else {
            for (std::size_t k = 1; k < line.size(); ++k) add_outline(line[k - 1], line[k]);
        }
        whole_bands.emplace_back(m, std::move(line));
    }
    for (std::size_t k = 0; k < diagram_lines.size(); ++k) diagram_line_of.try_emplace(diagram_lines[k].first, k);
    // (An end value whose ordinate's end its band's cut at the joint
    // leaves on another member's side stands by its own band as washed.)
    // (Kept with the places the jumps and knees add, below.)
    const bool pending_kept = same_figure && kept->pending;
    if (same_figure && kept->bands) {
        band_shapes = *kept->bands;
    } else {
        band_shapes = diagram_bands(view, diag, amp, cuts);
        if (kept != nullptr) kept->bands = band_shapes;
    }
    if (pending_kept) {
        pending = *kept->pending;
        source_grid = kept->sources;
    } else {
        pending = pending_values(view, diag, s, measurer, source_grid, leads, &band_shapes);
    }
    for (const Pending& q : pending) lead_of[q.member->member].emplace_back(q.end, q.source);
    tier.assign(pending.size(), Tier::USUAL);
    // The search is bounded: a figure with more values than room (a large
    // frame's diagram, nearly all of whose values end far off and are left
    // out) would otherwise try the places of every pair of neighbours again
    // and again.  Once the places tested reach the budget, the labels not
    // yet placed go far off without a search and the later rounds stop; a
    // figure with room for its values stays well inside it.  (What a place
    // meets that does not move is worked out once; a value with no room
    // at all is left out before the search.)
    budget = PROBE_BUDGET_BASE + PROBE_BUDGET_PER_LABEL * pending.size();
    owner.resize(pending.size());
    own_line.resize(pending.size());
    for (std::size_t n = 0; n < pending.size(); ++n)
        if (const auto line = diagram_line_of.find(pending[n].member->member); line != diagram_line_of.end())
            own_line[n] = line->second;
    for (std::size_t n = 0; n < pending.size(); ++n) {
        if (const auto b = band_of.find(pending[n].member->member); b != band_of.end()) owner[n].band = b->second;
        owner[n].at_i = meeting[pending[n].member->i];
        owner[n].at_j = meeting[pending[n].member->j];
    }
    band_values.assign(bands.size(), nullptr);
    for (std::size_t k = 0; k < bands.size(); ++k)
        if (const auto v = values_of.find(bands[k].member); v != values_of.end()) band_values[k] = &v->second;
    // The values whose leaders may leave the glyph their ordinate ends in.
    leaves_glyph.assign(pending.size(), false);
    // The end values at a knee that take only places beside their own
    // band's outline (below).
    knee_beside.assign(pending.size(), false);
    // A value at a joint given once for two members in line (a continuous
    // beam's moment at a support) reads as either's: where its leader
    // leaves a glyph, it may stand on the other member's side as well, and
    // that member's band is its own too.  (Each value's other members,
    // with the way their ordinate there goes.)
    in_line_with.resize(pending.size());
    // (Found when the value's leader may leave a glyph: the members of the
    // diagram at each joint.)
    for (const DiagramMember* m : detail::unique_members(diag)) {
        members_at[m->i].push_back(m);
        if (m->j != m->i) members_at[m->j].push_back(m);
    }
    document = marks != nullptr && marks->document;
    // Each band's member's length (pixels).
    band_length.resize(bands.size());
    for (std::size_t k = 0; k < bands.size(); ++k)
        band_length[k] = std::hypot(bands[k].b.x - bands[k].a.x, bands[k].b.y - bands[k].a.y);
    placed.resize(pending.size());
    jump_of = pending_kept ? kept->jumps : jumps_of(pending, view, peak, amp, s);
    leaders.resize(pending.size());
    // The leader the figure draws to each label placed on one, from its
    // ordinate's end to the nearest point of the text's background
    // (diagram_labels).  No two cross: the eye would follow one to the
    // other's value.  (A label by its ordinate may get a short leader as
    // well, which the figure leaves out where it would cross another.)
    drawn_leader.resize(pending.size());
    memo.resize(pending.size());
    // (And of an end value at a knee taking its places as any other value
    // does, kept apart: it may turn to those again and again.)
    plain_memo.resize(pending.size());
    if (pending_kept) {
        at_knee = kept->at_knee;
        places_before = kept->places_before;
    } else {
        find_knees();
        if (kept != nullptr) {
            kept->pending = pending;
            kept->sources = source_grid;
            kept->jumps = jump_of;
            kept->at_knee = at_knee;
            kept->places_before = places_before;
        }
    }
    prepare_knees();
    // The values a student needs most, placed first where they compete
    // for room (0 the most).
    std::set<std::string> supported;
    for (const SceneSupport& sup : scene.supports) supported.insert(sup.node);
    priority = value_priorities(view, diag, pending, at_knee, supported, amp);
    // In the diagram's order, each label takes its nearest free place.
    chosen.resize(pending.size());
    // A label none of whose places within a leader's reach, at any size,
    // lies inside the figure, free of the marks and on its own side, with
    // a leader able to reach it where it needs one (a crowded frame's,
    // whose members leave no room between them), has no room: it is left
    // out at once, without a search, and holds no place that another
    // could take.  The pixels the member lines and the joints' letters
    // certainly cover answer most places at once.
    has_room.assign(pending.size(), false);
}

bool LabelLayout::through_glyph(Pt a, Pt b) {
    return glyph_grid.visit(box_grid::span(a, b), [&](std::uint32_t k) {
        return leader_crosses_stroke(a, b, glyphs[k].first, glyphs[k].second);
    });
}

// The strokes the segment a-b crosses.
std::vector<std::uint32_t> LabelLayout::strokes_crossed(Pt a, Pt b) {
    std::vector<std::uint32_t> out;
    glyph_grid.visit(box_grid::span(a, b), [&](std::uint32_t k) {
        if (leader_crosses_stroke(a, b, glyphs[k].first, glyphs[k].second)) out.push_back(k);
        return false;
    });
    return out;
}

// Whether p lies inside a glyph's outline: a level line from it
// crosses the glyph's strokes an odd number of times to either side.
bool LabelLayout::in_outline(Pt p) {
    const double reach = 40.0 * std::max(s, 0.25);
    // (A hair off p's height, so that the line meets no stroke's end.)
    const double y = p.y + 0.013;
    int left = 0, right = 0;
    glyph_grid.visit({p.x - reach, y, p.x + reach, y}, [&](std::uint32_t k) {
        const Pt c = glyphs[k].first, d = glyphs[k].second;
        if ((c.y > y) == (d.y > y)) return false;
        const double x = c.x + (y - c.y) / (d.y - c.y) * (d.x - c.x);
        if (std::fabs(x - p.x) <= reach) ++(x < p.x ? left : right);
        return false;
    });
    return left % 2 == 1 && right % 2 == 1;
}

bool LabelLayout::out_of_glyph(Pt a, Pt b) {
    // (Nor does it run along a stroke there.)
    if (glyph_grid.visit(box_grid::span(a, b), [&](std::uint32_t k) {
            return leader_along_stroke(a, b, glyphs[k].first, glyphs[k].second);
        }))
        return true;
    for (const Pt& J : joints) {
        const double in = std::hypot(a.x - J.x, a.y - J.y);
        if (in >= 12.0 * s) continue;
        if (const std::vector<std::uint32_t> crossed = strokes_crossed(a, b); crossed.size() <= 1 && in_outline(a)) {
            // All along, inside the outline and past its way out, it
            // keeps 2 px clear of the glyph's strokes but those of the
            // outline it leaves (which meet the edge it crosses):
            // closer, it would read as running into them (a roller's
            // wheel by the corner of the base it leaves through).  A
            // leader crossing nothing keeps clear of them from 2 px
            // out.
            const double clear = 2.0 * s;
            const double L = std::hypot(b.x - a.x, b.y - a.y);
            bool near_other = false;
            if (!crossed.empty() || L > clear) {
                const Pt p = !crossed.empty() ? a : Pt{a.x + (b.x - a.x) * clear / L, a.y + (b.y - a.y) * clear / L};
                near_other = glyph_grid.visit(grow(box_grid::span(p, b), clear, clear), [&](std::uint32_t k) {
                    const Pt c = glyphs[k].first, d = glyphs[k].second;
                    if (!crossed.empty()) {
                        const Pt e = glyphs[crossed[0]].first, f = glyphs[crossed[0]].second;
                        const auto at = [](Pt u, Pt v) { return std::hypot(u.x - v.x, u.y - v.y) < 0.01; };
                        if (k == crossed[0] || at(c, e) || at(c, f) || at(d, e) || at(d, f)) return false;
                    }
                    return draw::placement::segments_cross(p, b, c, d) ||
                           std::min({detail::seg_distance(c, p, b), detail::seg_distance(d, p, b),
                                     detail::seg_distance(p, c, d), detail::seg_distance(b, c, d)}) < clear;
                });
            }
            if (!near_other) return false;
        }
        // Where the leader leaves the circle of radius r round the joint.
        const double r = 2.0 * in + 2.0 * s;
        const double dx = b.x - a.x, dy = b.y - a.y, fx = a.x - J.x, fy = a.y - J.y;
        const double A = dx * dx + dy * dy, B = fx * dx + fy * dy, C = fx * fx + fy * fy - r * r;
        if (A <= 0.0) return false;
        const double t = (-B + std::sqrt(std::max(0.0, B * B - A * C))) / A;
        if (t >= 1.0) return false;
        a = {a.x + t * dx, a.y + t * dy};
        break;
    }
    return through_glyph(a, b);
}

// Free of everything but the other value labels.
// The places tested so far (see the budget below): against the marks
// (off the pixels certainly covered, each once), or against the values
// placed.
bool LabelLayout::is_free(const Box& b) {
    if (covered_by_marks(b)) return false;
    ++probes;
    if (taken_grid.visit(b, [&](std::uint32_t k) { return meets(b, taken[k]); })) return false;
    if (line_grid.visit(b, [&](std::uint32_t k) { return detail::seg_hits_box(lines[k].first, lines[k].second, b); }))
        return false;
    if (detail::on_mark(*marks, b)) return false;
    if (b.y0 < top_below) top_asked->asked.push_back(b);
    return true;
}

// A leader runs along no member line and crosses none: it would read
// as part of the member, or lead the eye to another member's value.
bool LabelLayout::leader_on_member(Pt a, Pt b) {
    const double L = std::hypot(b.x - a.x, b.y - a.y);
    if (L <= 0.0) return false;
    std::vector<std::pair<Pt, Pt>> near_lines;
    for (const std::uint32_t k : line_grid.near(grow(box_grid::span(a, b), 2.0 * s, 2.0 * s)))
        near_lines.push_back(lines[k]);
    for (double t = 3.0 * s; t <= L; t += 1.5 * s) {
        const Pt p{a.x + (b.x - a.x) * t / L, a.y + (b.y - a.y) * t / L};
        for (const auto& [u, w] : near_lines) {
            const double l2 = (w.x - u.x) * (w.x - u.x) + (w.y - u.y) * (w.y - u.y);
            const double k = l2 == 0.0 ? 0.0
                                       : std::clamp(((p.x - u.x) * (w.x - u.x) + (p.y - u.y) * (w.y - u.y)) / l2,
                                                    0.0, 1.0);
            const double dx = p.x - u.x - k * (w.x - u.x), dy = p.y - u.y - k * (w.y - u.y);
            if (dx * dx + dy * dy < 4.0 * s * s) return true;
        }
    }
    return false;
}

// Whether a label's box (its white background) lies over a band's fill,
// its own member's or another's: it would hide the band under it.
// (Touching a band's edge is not over it.)
bool LabelLayout::over_fill(const Box& box) {
    const Box b = grow(box, -1.0 * s, -1.0 * s);
    if (b.x1 <= b.x0 || b.y1 <= b.y0) return false;
    const Pt c{0.5 * (b.x0 + b.x1), 0.5 * (b.y0 + b.y1)};
    return fill_boxes.visit(b, [&](std::uint32_t k) { return meets_band_exactly(b, c, bands[k].fill); });
}

// On another label or its leader.
bool LabelLayout::on_label(const Box& b, std::size_t self, std::optional<std::size_t> also) {
    ++probes;
    if (placed_grid.visit(b, [&](std::uint32_t n) {
            return n != self && n != also && placed[n] && meets(b, *placed[n]);
        }))
        return true;
    return leader_grid.visit(b, [&](std::uint32_t n) {
        return n != self && n != also && leaders[n] &&
               detail::seg_hits_box(leaders[n]->first, leaders[n]->second, b);
    });
}

std::pair<Pt, Pt> LabelLayout::drawn_at(const Pending& q, Pt c, std::size_t size) {
    const Box bg = grow(place_text(q.drawn[size], c, "mm").box,
                        3.0 * s, 2.0 * s);
    return std::pair{q.source, Pt{std::clamp(q.source.x, bg.x0, bg.x1), std::clamp(q.source.y, bg.y0, bg.y1)}};
}

// Whether label q's white background, at c and LABEL_SIZES[size], lies
// over a band's fill.
bool LabelLayout::on_fill(const Pending& q, Pt c, std::size_t size) {
    return over_fill(grow(place_text(q.drawn[size], c, "mm").box,
                          3.0 * s, 2.0 * s));
}

// Whether label n at c, at LABEL_SIZES[size] and on a leader, has its
// leader cross no other (but that of `also`).
bool LabelLayout::leader_crosses(std::size_t n, Pt c, std::size_t size, std::optional<std::size_t> also) {
    const auto drawn = drawn_at(pending[n], c, size);
    const Pt from = drawn.first, to = drawn.second;
    // One starting on the other (an ordinate's end on another value's
    // leader, as at a frame's knee) reads as a crossing too.
    const auto starts_on = [&](Pt p, Pt a, Pt b) {
        const double l2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
        const double k = l2 == 0.0 ? 0.0 : std::clamp(((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y)) / l2, 0.0, 1.0);
        return std::hypot(p.x - a.x - k * (b.x - a.x), p.y - a.y - k * (b.y - a.y)) < 1.5 * std::max(1.0, s);
    };
    const double reach = 2.0 * std::max(1.0, s);
    return drawn_grid.visit(grow(box_grid::span(from, to), reach, reach), [&](std::uint32_t m) {
        return m != n && m != also && drawn_leader[m] &&
               (draw::placement::segments_cross(from, to, drawn_leader[m]->first, drawn_leader[m]->second) ||
                starts_on(from, drawn_leader[m]->first, drawn_leader[m]->second) ||
                starts_on(drawn_leader[m]->first, from, to));
    });
}

std::pair<Pt, Pt> LabelLayout::leader_of(const Pending& q, const Box& b) {
    const Box ink = grow(b, -5.0 * s, -4.0 * s);
    return std::pair{q.source, Pt{std::clamp(q.source.x, ink.x0, ink.x1), std::clamp(q.source.y, ink.y0, ink.y1)}};
}

// A value at a support whose ordinate ends inside the support's glyph
// stands by its ordinate just past the glyph, straight across from its
// ordinate's end, as near it past the glyph's last stroke as any value
// stands by its ordinate (the figure draws no leader through a glyph):
// where its text at c stands so, in a document figure, the point where its
// way out crosses the glyph's last stroke.  (Not along a member: a beam's
// end ordinate at a supported knee runs down the column.)
std::optional<Pt> LabelLayout::past_glyph(const Pending& q, Pt c, std::size_t size) {
    if (!document) return std::nullopt;
    const Box ink = place_text(q.drawn[size], c, "mm").box;
    const Pt near_pt{std::clamp(q.source.x, ink.x0, ink.x1), std::clamp(q.source.y, ink.y0, ink.y1)};
    if (leader_on_member(q.source, near_pt)) return std::nullopt;
    const double dx = near_pt.x - q.source.x, dy = near_pt.y - q.source.y, len = std::hypot(dx, dy);
    const double by = 12.0 * s;
    if (len <= 28.0 * s || std::fabs(dx * q.out_dir.y - dy * q.out_dir.x) >= 0.5 ||
        !joint_grid.visit({q.source.x - by, q.source.y - by, q.source.x + by, q.source.y + by},
                          [&](std::uint32_t k) { return nearer_than(q.source, joints[k], by); }))
        return std::nullopt;
    // Where the way out crosses the glyph's last stroke.
    double last = -1.0;
    glyph_grid.visit(box_grid::span(q.source, near_pt), [&](std::uint32_t k) {
        const Pt p = glyphs[k].first, d = glyphs[k].second;
        const double ex = d.x - p.x, ey = d.y - p.y, den = dx * ey - dy * ex;
        if (den == 0.0) return false;
        const double u = ((p.x - q.source.x) * ey - (p.y - q.source.y) * ex) / den;
        const double v = ((p.x - q.source.x) * dy - (p.y - q.source.y) * dx) / den;
        if (u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0) last = std::max(last, u);
        return false;
    });
    if (last < 0.0 || (1.0 - last) * len > 28.0 * s) return std::nullopt;
    return Pt{q.source.x + last * dx, q.source.y + last * dy};
}

// Whether the place needs a leader, and whether one can reach it: no
// longer than 74 px, along or across no member line and over no other
// label (a joint letter keeps off the leader instead).
// (Measured from the text as the figure draws it, in the smaller of
// its two fonts: the farther from the ordinate.)
bool LabelLayout::leader_at(const Pending& q, Pt c, std::size_t size, bool& reaches) {
    const bool leaves = leaves_glyph[static_cast<std::size_t>(&q - pending.data())];
    // (An end value at a knee beside its own band's outline needs none:
    // the outline leads from it to its ordinate's end.)
    if (knee_beside[static_cast<std::size_t>(&q - pending.data())]) {
        reaches = true;
        return false;
    }
    const auto through = [&](Pt a, Pt b) { return leaves ? out_of_glyph(a, b) : through_glyph(a, b); };
    const Box ink = place_text(q.drawn[size], c, "mm").box;
    reaches = true;
    const Pt near_pt{std::clamp(q.source.x, ink.x0, ink.x1), std::clamp(q.source.y, ink.y0, ink.y1)};
    if (past_glyph(q, c, size)) {
        reaches = true;
        return false;
    }
    if (box_within(ink, q.source, 28.0 * s)) {
        // By its ordinate, but the short leader the figure draws where
        // the text's background is more than 14 px off would run along
        // a member (a beam's end ordinate at a knee runs down the
        // column): no place for it.
        const Box bg = grow(ink, 3.0 * s, 2.0 * s);
        const Pt near_bg{std::clamp(q.source.x, bg.x0, bg.x1), std::clamp(q.source.y, bg.y0, bg.y1)};
        if (std::hypot(near_bg.x - q.source.x, near_bg.y - q.source.y) > 14.0 * s &&
            leader_on_member(q.source, near_bg))
            reaches = false;
        return false;
    }
    reaches = box_within(ink, q.source, 74.0 * s, true) && !leader_on_member(q.source, near_pt) &&
              !through(q.source, near_pt);
    if (reaches) {
        // Both as measured here and as the figure draws it (its white
        // background 3 by 2 px round the text at whole pixels).
        const auto [from, to] = drawn_at(q, c, size);
        const Box bg = grow(place_text(q.whole[size], c, "mm").box, 3.0, 2.0);
        reaches = !through(from, to) &&
                  !through(q.source, {std::clamp(q.source.x, bg.x0, bg.x1), std::clamp(q.source.y, bg.y0, bg.y1)});
    }
    const Box reach_box = box_grid::span(q.source, near_pt);
    if (reaches && taken_grid.visit(reach_box, [&](std::uint32_t k) {
            return (k < letters_from || k >= letters_to) && detail::seg_hits_box(q.source, near_pt, taken[k]);
        }))
        reaches = false;
    else if (reaches && top_asked != nullptr)
        top_asked->ask(reach_box);
    return true;
}

// Label n at its place i, at LABEL_SIZES[size]: free of everything but
// the other values; over a band's fill; on its own member's side.
bool LabelLayout::free_at(std::size_t n, std::size_t i, std::size_t size) {
    return known(n, i, size, FREE_KNOWN, FREE, [&] {
        const Pending& q = pending[n];
        const Pt c = q.places[i].second;
        if (tier[n] != Tier::TIGHT) return is_free(box_of(q, c, size)) && !across_outline(q, c, size);
        // (Near the lines, its white box as the figure draws it, at whole
        // pixels, over no other member's band: a value of this tier is
        // rare, and each band is looked at.)
        const Box wb = grow(place_text(q.whole[size], c, "mm").box, 1.5, 0.5);
        const Pt mid{0.5 * (wb.x0 + wb.x1), 0.5 * (wb.y0 + wb.y1)};
        return is_free(tight_box(q, c, size)) && !across_outline(q, c, size) &&
               std::none_of(whole_bands.begin(), whole_bands.end(), [&](const auto& band) {
                   return band.first->member != q.member->member && band.second.size() >= 3 &&
                          meets_band_exactly(wb, mid, band.second);
               });
    });
}

// Label q's text at c, at LABEL_SIZES[size], as the figure draws it, a
// pixel (times s) round: the room a value of the TIGHT tier takes.
Box LabelLayout::tight_box(const Pending& q, Pt c, std::size_t size) {
    return grow(place_text(q.whole[size], c, "mm").box, 1.0 * s, 1.0 * s);
}

// Whether label q's text at c, at LABEL_SIZES[size], stands across a
// band's outline: it would read as cut by the line, on both sides of it.
bool LabelLayout::across_outline(const Pending& q, Pt c, std::size_t size) {
    // (As measured here and as the figure draws it, at whole pixels.)
    const Box m = place_text(q.drawn[size], c, "mm").box, w = place_text(q.whole[size], c, "mm").box;
    const Box t{std::min(m.x0, w.x0), std::min(m.y0, w.y0), std::max(m.x1, w.x1), std::max(m.y1, w.y1)};
    return outline_grid.visit(t, [&](std::uint32_t k) {
        return draw::placement::seg_meets_box(outline_segments[k].first, outline_segments[k].second, t);
    });
}

bool LabelLayout::fill_at(std::size_t n, std::size_t i, std::size_t size) {
    return known(n, i, size, FILL_KNOWN, FILL, [&] {
        const Pending& q = pending[n];
        // (An end value at a knee beside its own band, which may stand
        // close by its long straight edges, as over_any_fill tells.)
        if (knee_beside[n])
            return over_any_fill(band_shapes,
                                 grow(place_text(q.drawn[size], q.places[i].second, "mm").box, 2.0 * s, 1.0 * s));
        return any_fill(q, q.places[i].second, size);
    });
}

// leader_at for label n at its place i, and whether a leader reaching
// it passes over another label placed so far.
bool LabelLayout::lead_at(std::size_t n, std::size_t i, std::size_t size, bool& reaches) {
    const Pending& q = pending[n];
    const Pt c = q.places[i].second;
    bool r = true;
    const bool led = known(n, i, size, LEAD_KNOWN, LED, [&] {
        const bool l = leader_at(q, c, size, r);
        std::vector<std::uint16_t>& m = memo[n];
        if (r) m[i * SIZES + size] = static_cast<std::uint16_t>(m[i * SIZES + size] | REACHES);
        return l;
    });
    reaches = (memo[n][i * SIZES + size] & REACHES) != 0;
    if (led && reaches) {
        const Box ink = place_text(q.drawn[size], c, "mm").box;
        const Pt near_pt{std::clamp(q.source.x, ink.x0, ink.x1), std::clamp(q.source.y, ink.y0, ink.y1)};
        reaches = !placed_grid.visit(box_grid::span(q.source, near_pt), [&](std::uint32_t o) {
            return o != n && placed[o] && detail::seg_hits_box(q.source, near_pt, *placed[o]);
        });
    }
    return led;
}

// Whether the leader to label n's place i, from its ordinate's end to
// the text, runs along a member line.
bool LabelLayout::along_at(std::size_t n, std::size_t i) {
    return known(n, i, 0, ALONG_KNOWN, ALONG, [&] {
        const Pending& q = pending[n];
        const auto [from, to] = leader_of(q, box_of(q, q.places[i].second));
        return leader_on_member(from, to);
    });
}

// A value and a neighbour placed again together: the value at one of
// its places once the neighbour is lifted (`touch` as for options; off
// the bands' fills and only while the search's budget lasts, where
// `off_fills`: a knee's last try takes its places whatever is spent),
// the neighbour at one of its own no farther off than the one it had,
// the pair nearest their ordinates' ends.  Whether they were; else the
// neighbour keeps its place.
// Whether label q at c and LABEL_SIZES[size] lies over a fill as the
// figure draws it: the text at its whole pixels on its white
// background, against the bands' edges exactly.
bool LabelLayout::drawn_over_fill(const Pending& q, Pt c, std::size_t size) {
    const Box bg = grow(place_text(q.whole[size], c, "mm").box, 3.0, 2.0);
    const Box b = grow(bg, -1.0, -1.0);
    if (b.x1 <= b.x0 || b.y1 <= b.y0) return false;
    const Pt mid{0.5 * (b.x0 + b.x1), 0.5 * (b.y0 + b.y1)};
    return fill_boxes.visit(b, [&](std::uint32_t k) { return meets_band_exactly(b, mid, bands[k].fill); });
}

// Either way: as the layout measures a place, or as the figure draws it.
// (Both exact: where the box as drawn lies inside the one measured, clear
// of the fills, it is clear of them too, as at a document's scale.)
bool LabelLayout::any_fill(const Pending& q, Pt c, std::size_t size) {
    if (on_fill(q, c, size)) return true;
    const Box measured = grow(place_text(q.drawn[size], c, "mm").box, 2.0 * s, 1.0 * s);
    const Box drawn = grow(place_text(q.whole[size], c, "mm").box, 2.0, 1.0);
    return !within(drawn, measured) && drawn_over_fill(q, c, size);
}

}  // namespace diagram_parts

}  // namespace ui_tk::figure_render
