// The layout of a force diagram's value labels (diagram_label_layout):
// each value at the nearest free place by its ordinate, on a
// short leader where it must, else left out, searched within a budget.
#include "ui_tk/figure_diagrams_parts.hpp"

#include "core/numtext.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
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

std::vector<DiagramLabelRecord> layout_labels(const Scene& scene, const View& view, double s, const RenderContext* marks,
                                              std::vector<bool>* room, const NoteBox* note, bool* noted) {
    if (noted != nullptr) *noted = false;
    std::vector<DiagramLabelRecord> out;
    if (!scene.diagram || scene.diagram->members.empty()) return out;
    const SceneDiagram& diag = *scene.diagram;
    const double peak = diagram_peak(diag);
    const double amp = 46.0 * s / peak;
    const Palette palette;
    const auto [pos, neg] = detail::diagram_colors(palette, diag.quantity);
    const Rgb positive = detail::darker(pos);
    // Every label is measured in the larger of the two fonts it is drawn
    // in (the figure's, and the viewer's canvas text), with its white
    // background and a gap.  It starts just beyond the end of its ordinate
    // and takes the nearest free place among steps outward along the
    // member's normal and to either side along the member: on no other
    // label, no joint letter's place and no member line, inside the figure.
    // The measure is a whole number of pixels at scale 1 and that many
    // times s at scale s, as the viewer's text grows with its zoom: a
    // layout reads the same at every scale.
    const FontMeasurer measurer;
    std::vector<std::pair<Pt, Pt>> lines;
    for (const SceneMember& m : scene.members) {
        const auto a = view.node.find(m.i), b = view.node.find(m.j);
        if (a != view.node.end() && b != view.node.end()) lines.emplace_back(view.p(a->second), view.p(b->second));
    }
    // The joint letters go right beside their joints, after the labels in
    // a figure and under them in the viewer: the labels keep off them.
    std::vector<Box> taken;
    if (marks != nullptr) taken = marks->placed;
    const std::size_t letters_from = taken.size();
    for (const auto& [key, q] : view.node) {
        const Pt J = view.p(q);
        taken.push_back({J.x - 21.0 * s, J.y - 21.0 * s, J.x + 21.0 * s, J.y + 21.0 * s});
    }
    const std::size_t letters_to = taken.size();
    // The supports' glyphs, which no leader crosses.
    // (Each stroke once: a glyph's outline drawn over its fill gives its
    // edges twice, and a leader's way out crosses one edge.)
    const std::vector<std::pair<Pt, Pt>> glyphs = support_glyph_strokes_once(scene, view, s, measurer);
    // The member lines and the boxes kept off are found through grids, so
    // that a label's test costs what is near it, not the whole figure.
    const double grid_cell = 40.0 * std::max(s, 0.25);
    const Box extent{0.0, 0.0, static_cast<double>(view.width), static_cast<double>(view.height)};
    box_grid::BoxGrid line_grid(grid_cell, extent), taken_grid(grid_cell, extent);
    for (std::size_t k = 0; k < lines.size(); ++k)
        line_grid.insert(static_cast<std::uint32_t>(k), box_grid::span(lines[k].first, lines[k].second));
    for (std::size_t k = 0; k < taken.size(); ++k) taken_grid.insert(static_cast<std::uint32_t>(k), taken[k]);
    box_grid::BoxGrid glyph_grid(grid_cell, extent);
    for (std::size_t k = 0; k < glyphs.size(); ++k)
        glyph_grid.insert(static_cast<std::uint32_t>(k), box_grid::span(glyphs[k].first, glyphs[k].second));
    const auto through_glyph = [&](Pt a, Pt b) {
        return glyph_grid.visit(box_grid::span(a, b), [&](std::uint32_t k) {
            return leader_crosses_stroke(a, b, glyphs[k].first, glyphs[k].second);
        });
    };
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
    std::vector<Pt> joints;
    for (const SceneSupport& sup : scene.supports)
        if (const auto it = view.node.find(sup.node); it != view.node.end()) joints.push_back(view.p(it->second));
    // (Found through a grid: a large frame has a support under every
    // column, and each value far off asks whether it stands by one.)
    box_grid::BoxGrid joint_grid(40.0 * std::max(s, 0.25));
    for (std::size_t k = 0; k < joints.size(); ++k)
        joint_grid.insert(static_cast<std::uint32_t>(k), {joints[k].x, joints[k].y, joints[k].x, joints[k].y});
    // The strokes the segment a-b crosses.
    const auto strokes_crossed = [&](Pt a, Pt b) {
        std::vector<std::uint32_t> out;
        glyph_grid.visit(box_grid::span(a, b), [&](std::uint32_t k) {
            if (leader_crosses_stroke(a, b, glyphs[k].first, glyphs[k].second)) out.push_back(k);
            return false;
        });
        return out;
    };
    // Whether p lies inside a glyph's outline: a level line from it
    // crosses the glyph's strokes an odd number of times to either side.
    const auto in_outline = [&](Pt p) {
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
    };
    const auto out_of_glyph = [&](Pt a, Pt b) {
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
    };
    // In a crowded figure most places are on a member line or a joint's
    // letter: the pixels those certainly cover answer that at once.
    box_grid::CoverMask covered(static_cast<int>(std::ceil(std::max(0.0, static_cast<double>(view.width)))),
                                static_cast<int>(std::ceil(std::max(0.0, static_cast<double>(view.height)))));
    for (const Box& o : taken) covered.box(o);
    for (const auto& [a, b] : lines)
        for (int kk = 0; kk <= 16; ++kk) {
            // The points seg_hits_box tries along the line.
            const double t = kk / 16.0;
            covered.point({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    covered.finish();
    // The pixels the note of the values left out covers, where the layout
    // keeps its place (below).
    std::optional<box_grid::CoverMask> note_covered;
    const auto covers = [&](const Box& b) { return covered.covers(b) || (note_covered && note_covered->covers(b)); };
    // Measured at scale 1 and times s, so that a layout reads the same at
    // every scale.
    auto inside = [&](const Box& b) {
        return view.width <= 0 || (b.x0 >= 0.0 && b.y0 >= 0.0 && b.x1 <= view.width && b.y1 <= view.height);
    };
    std::optional<RenderContext> own_marks;
    if (marks == nullptr) {
        own_marks.emplace();
        detail::collect_marks(*own_marks, scene, view.width, view.height, s, {}, measurer);
        marks = &*own_marks;
    }
    auto meets = [](const Box& b, const Box& o) { return b.x0 < o.x1 && o.x0 < b.x1 && b.y0 < o.y1 && o.y0 < b.y1; };
    // Free of everything but the other value labels.
    // The places tested so far (see the budget below): against the marks
    // (off the pixels certainly covered, each once), or against the values
    // placed.
    std::size_t probes = 0;
    auto is_free = [&](const Box& b) {
        if (covers(b)) return false;
        ++probes;
        if (taken_grid.visit(b, [&](std::uint32_t k) { return meets(b, taken[k]); })) return false;
        if (line_grid.visit(b, [&](std::uint32_t k) { return detail::seg_hits_box(lines[k].first, lines[k].second, b); }))
            return false;
        return !detail::on_mark(*marks, b);
    };
    std::vector<std::pair<std::string, std::pair<Pt, Pt>>> diagram_lines;
    for (const DiagramMember* m : detail::unique_members(diag))
        diagram_lines.push_back({m->member, {view.p(view.at_node(m->i)), view.p(view.at_node(m->j))}});
    std::unordered_map<std::string, std::size_t> diagram_line_of;  // each member's first line
    for (std::size_t k = 0; k < diagram_lines.size(); ++k) diagram_line_of.try_emplace(diagram_lines[k].first, k);
    std::set<std::pair<std::string, std::string>> joint_values;  // (joint, text) labelled at a member end
    // A label stays on its own member's side: its centre lies over the
    // member's length (give or take half the label) and on the side its
    // ordinate is drawn to, inside the band or beyond it.
    // (`line`: the member's first line, where it has one.)
    auto own_side_of = [&](std::optional<std::size_t> line, Pt c, Pt out_dir, double half_along) {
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
    };
    auto own_side = [&](const std::string& member, Pt c, Pt out_dir, double half_along) {
        const auto line = diagram_line_of.find(member);
        return own_side_of(line == diagram_line_of.end() ? std::nullopt : std::optional<std::size_t>(line->second), c,
                           out_dir, half_along);
    };
    // A leader runs along no member line and crosses none: it would read
    // as part of the member, or lead the eye to another member's value.
    auto leader_on_member = [&](Pt a, Pt b) {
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
    };
    box_grid::BoxGrid source_grid(grid_cell, extent);  // the pending labels' ordinate ends
    std::vector<Pending> pending = pending_values(view, diag, s, measurer, source_grid);
    const auto knee_sides_of = knee_sides(view, diag);
    // The search is bounded: a figure with more values than room (a large
    // frame's diagram, nearly all of whose values end far off and are left
    // out) would otherwise try the places of every pair of neighbours again
    // and again.  Once the places tested reach the budget, the labels not
    // yet placed go far off without a search and the later rounds stop; a
    // figure with room for its values stays well inside it.  (What a place
    // meets that does not move is worked out once; a value with no room
    // at all is left out before the search.)
    const std::size_t budget = PROBE_BUDGET_BASE + PROBE_BUDGET_PER_LABEL * pending.size();
    const auto spent = [&] { return probes >= budget; };
    // A label's place is by its ordinate (no leader), a short way off
    // with a leader, or far off: the worse, the higher.
    enum Reach { BY_ORDINATE = 0, ON_LEADER = 1, FAR_OFF = 2 };
    struct Choice {
        Pt centre;
        Reach reach = FAR_OFF;
        std::size_t size = 0;  // index into LABEL_SIZES
    };
    Bands band_shapes = diagram_bands(view, diag, amp, knee_sides_of);
    const auto& bands = band_shapes.bands;
    const auto& band_boxes = band_shapes.band_boxes;
    const auto& fill_boxes = band_shapes.fill_boxes;
    const auto& band_of = band_shapes.band_of;
    auto& meeting = band_shapes.meeting;
    const auto& values_of = band_shapes.values_of;
    // Whether a label's box (its white background) lies over a band's fill,
    // its own member's or another's: it would hide the band under it.
    // (Touching a band's edge is not over it.)
    auto over_fill = [&](const Box& box) {
        const Box b = grow(box, -1.0 * s, -1.0 * s);
        if (b.x1 <= b.x0 || b.y1 <= b.y0) return false;
        const Pt c{0.5 * (b.x0 + b.x1), 0.5 * (b.y0 + b.y1)};
        return fill_boxes.visit(b, [&](std::uint32_t k) {
            return meets_band(b, c, bands[k].fill);
        });
    };
    // Whether value `q`'s box lies over the fill of a band other than band
    // `own` (and than those of members with the same value at its point:
    // a continuous beam's support moment, given once for both): a value
    // over a fill stands over its own, or it would read as that band's.
    auto over_other_fill = [&](const Box& box, std::optional<std::size_t> own, const DiagramLabel& label, Pt source,
                               Pt foot) {
        const Box b = grow(box, -1.0 * s, -1.0 * s);
        if (b.x1 <= b.x0 || b.y1 <= b.y0) return false;
        const Pt c{0.5 * (b.x0 + b.x1), 0.5 * (b.y0 + b.y1)};
        return fill_boxes.visit(b, [&](std::uint32_t k) {
            if (own && k == *own) return false;
            if (const auto theirs = values_of.find(bands[k].member); theirs != values_of.end())
                for (const auto& [text, end, at] : theirs->second)
                    if (text == label.text && (std::hypot(end.x - source.x, end.y - source.y) < 3.0 * s ||
                                               std::hypot(at.x - foot.x, at.y - foot.y) < 0.5))
                        return false;
            return meets_band(b, c, bands[k].fill);
        });
    };
    // At a knee the bands of the members meeting there overlap inside the
    // corner, and each member's end ordinate runs along or over the other's
    // band: there an end value reads as its own member's where it stands by
    // its own end ordinate (within 36 px of it) and nearer it than the end
    // ordinate at that joint of the other member, which meets it at an
    // angle.  (u: its own member's direction; to_own_end: the distance from
    // c to its own end ordinate.)
    auto knee_end_owned = [&](Pt c, Pt J, double to_own_end, Pt u, const BandShape& other) {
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
                if (std::hypot(at.x - J.x, at.y - J.y) < 0.5) theirs = std::min(theirs, detail::seg_distance(c, J, end));
        return to_own_end + 0.5 * std::max(1.0, s) < theirs;
    };
    // Each pending label's own band (or none) and how many members of the
    // diagram meet at its member's ends; each band's values.
    struct Owner {
        std::optional<std::size_t> band;
        int at_i = 0, at_j = 0;
    };
    std::vector<Owner> owner(pending.size());
    // Each pending label's own member's first line (looked up once: each
    // place asks which side it stands on).
    std::vector<std::optional<std::size_t>> own_line(pending.size());
    for (std::size_t n = 0; n < pending.size(); ++n)
        if (const auto line = diagram_line_of.find(pending[n].member->member); line != diagram_line_of.end())
            own_line[n] = line->second;
    for (std::size_t n = 0; n < pending.size(); ++n) {
        if (const auto b = band_of.find(pending[n].member->member); b != band_of.end()) owner[n].band = b->second;
        owner[n].at_i = meeting[pending[n].member->i];
        owner[n].at_j = meeting[pending[n].member->j];
    }
    std::vector<const std::vector<std::tuple<std::string, Pt, Pt>>*> band_values(bands.size(), nullptr);
    for (std::size_t k = 0; k < bands.size(); ++k)
        if (const auto v = values_of.find(bands[k].member); v != values_of.end()) band_values[k] = &v->second;
    // The values whose leaders may leave the glyph their ordinate ends in.
    std::vector<bool> leaves_glyph(pending.size(), false);
    // The end values at a knee that take only places beside their own
    // band's outline (below).
    std::vector<bool> knee_beside(pending.size(), false);
    // A value at a joint given once for two members in line (a continuous
    // beam's moment at a support) reads as either's: where its leader
    // leaves a glyph, it may stand on the other member's side as well, and
    // that member's band is its own too.  (Each value's other members,
    // with the way their ordinate there goes.)
    std::vector<std::vector<std::pair<std::string, Pt>>> in_line_with(pending.size());
    // (Found when the value's leader may leave a glyph: the members of the
    // diagram at each joint.)
    std::unordered_map<std::string, std::vector<const DiagramMember*>> members_at;
    for (const DiagramMember* m : detail::unique_members(diag)) {
        members_at[m->i].push_back(m);
        if (m->j != m->i) members_at[m->j].push_back(m);
    }
    const auto find_in_line = [&](std::size_t n) {
        const Pending& q = pending[n];
        in_line_with[n].clear();
        const double ordinate = std::fabs(q.label->value) * amp;
        const Pt foot{q.source.x - q.out_dir.x * ordinate, q.source.y - q.out_dir.y * ordinate};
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
    };
    const auto in_line = [&](std::size_t n, const std::string& member) {
        return leaves_glyph[n] && std::any_of(in_line_with[n].begin(), in_line_with[n].end(),
                                              [&](const auto& other) { return other.first == member; });
    };
    const bool document = marks != nullptr && marks->document;
    // Each band's member's length (pixels).
    std::vector<double> band_length(bands.size());
    for (std::size_t k = 0; k < bands.size(); ++k)
        band_length[k] = std::hypot(bands[k].b.x - bands[k].a.x, bands[k].b.y - bands[k].a.y);
    auto owned = [&](const Pending& q, Pt c) {
        const Owner& who = owner[static_cast<std::size_t>(&q - pending.data())];
        if (!who.band) return true;
        const BandShape& own = bands[*who.band];
        const double L = band_length[*who.band];
        const Pt u{(own.b.x - own.a.x) / L, (own.b.y - own.a.y) / L};
        const double ts = (q.source.x - own.a.x) * u.x + (q.source.y - own.a.y) * u.y;
        const double tc = (c.x - own.a.x) * u.x + (c.y - own.a.y) * u.y;
        // (Beyond its member's end at a joint, over a member in line with
        // the same value there, it is that member's.)
        const std::size_t n = static_cast<std::size_t>(&q - pending.data());
        const bool shared = leaves_glyph[n] && !in_line_with[n].empty();
        if (!shared && ((std::fabs(ts) <= 2.0 * s && tc < -1.0 * s && who.at_i >= 2) ||
                        (std::fabs(ts - L) <= 2.0 * s && tc > L + 1.0 * s && who.at_j >= 2)))
            return false;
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
            // The same value at the same point, or at the same joint (a
            // knee's moment, given once for the members meeting there).
            const double ordinate = std::fabs(q.label->value) * amp;
            const Pt foot{q.source.x - q.out_dir.x * ordinate, q.source.y - q.out_dir.y * ordinate};
            bool same = false;
            if (const auto* theirs = band_values[k])
                for (const auto& [text, end, at] : *theirs)
                    same = same || (text == q.label->text &&
                                    (std::hypot(end.x - q.source.x, end.y - q.source.y) < 3.0 * s ||
                                     std::hypot(at.x - foot.x, at.y - foot.y) < 0.5));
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
    };
    std::vector<std::optional<Box>> placed(pending.size());  // the labels placed so far
    // The labels placed, their leaders and their drawn leaders, in grids
    // kept true by settle and unsettle below.
    box_grid::BoxGrid placed_grid(grid_cell, extent), leader_grid(grid_cell, extent), drawn_grid(grid_cell, extent);
    std::vector<std::optional<Jump>> jump_of = jumps_of(pending, view, peak, amp, s);
    // Whether box b meets that quarter-plane of label n's jump by more
    // than half a pixel.
    const auto across_jump = [&](std::size_t n, const Box& b) { return jump_of[n] && across(*jump_of[n], b); };
    // Whether a label centred at c sits on its own member's side, or so
    // close to its ordinate's end that it plainly is its own even where
    // another member passes close by: measured on the text as the figure
    // draws it.  Below scale 1 the font's whole pixels fall short of the
    // text at scale 1 times s, and that is measured instead: a label keeps
    // the places it has at scale 1.
    // Whether c stands on a side value n may take: its own member's, or
    // (leaving a glyph) that of a member in line with the same value there;
    // which member's (none where neither).
    const auto side_of = [&](std::size_t n, Pt c, double half) -> const std::string* {
        const Pending& q = pending[n];
        if (own_side_of(own_line[n], c, q.out_dir, half)) return &q.member->member;
        if (leaves_glyph[n])
            for (const auto& [member, dir] : in_line_with[n])
                if (own_side(member, c, dir, half)) return &member;
        return nullptr;
    };
    auto sided = [&](const Pending& q, Pt c, std::size_t size) {
        const TextMetrics& m = q.drawn[size];
        const Box b = place_text(m, c, "mm").box;
        const std::size_t n = static_cast<std::size_t>(&q - pending.data());
        // (Its white box, both as measured and at the font's whole pixels.)
        if (jump_of[n] && (across_jump(n, grow(b, 3.0 * s, 2.0 * s)) ||
                           across_jump(n, grow(place_text(q.whole[size], c, "mm").box, 3.0, 2.0))))
            return false;
        const double half = 0.5 * (std::fabs(q.out_dir.y) * (b.x1 - b.x0) + std::fabs(q.out_dir.x) * (b.y1 - b.y0));
        return (side_of(n, c, half) != nullptr || box_within(b, q.source, 10.0 * s)) && owned(q, c);
    };
    auto box_of = [&](const Pending& q, Pt c, std::size_t size = 0) {
        const Box& p = size == 0 ? q.probe : q.smaller[size - 1];
        return Box{p.x0 + c.x - q.source.x, p.y0 + c.y - q.source.y, p.x1 + c.x - q.source.x, p.y1 + c.y - q.source.y};
    };
    std::vector<std::optional<std::pair<Pt, Pt>>> leaders(pending.size());  // of the labels placed so far
    // On another label or its leader.
    auto on_label = [&](const Box& b, std::size_t self, std::optional<std::size_t> also = std::nullopt) {
        ++probes;
        if (placed_grid.visit(b, [&](std::uint32_t n) {
                return n != self && n != also && placed[n] && meets(b, *placed[n]);
            }))
            return true;
        return leader_grid.visit(b, [&](std::uint32_t n) {
            return n != self && n != also && leaders[n] &&
                   detail::seg_hits_box(leaders[n]->first, leaders[n]->second, b);
        });
    };
    // The leader the figure draws to each label placed on one, from its
    // ordinate's end to the nearest point of the text's background
    // (diagram_labels).  No two cross: the eye would follow one to the
    // other's value.  (A label by its ordinate may get a short leader as
    // well, which the figure leaves out where it would cross another.)
    std::vector<std::optional<std::pair<Pt, Pt>>> drawn_leader(pending.size());
    auto drawn_at = [&](const Pending& q, Pt c, std::size_t size) {
        const Box bg = grow(place_text(q.drawn[size], c, "mm").box,
                            3.0 * s, 2.0 * s);
        return std::pair{q.source, Pt{std::clamp(q.source.x, bg.x0, bg.x1), std::clamp(q.source.y, bg.y0, bg.y1)}};
    };
    // Whether label q's white background, at c and LABEL_SIZES[size], lies
    // over a band's fill.
    auto on_fill = [&](const Pending& q, Pt c, std::size_t size) {
        return over_fill(grow(place_text(q.drawn[size], c, "mm").box,
                              3.0 * s, 2.0 * s));
    };
    // Whether label n at c, at LABEL_SIZES[size] and on a leader, has its
    // leader cross no other (but that of `also`).
    auto leader_crosses = [&](std::size_t n, Pt c, std::size_t size, std::optional<std::size_t> also = std::nullopt) {
        const auto [from, to] = drawn_at(pending[n], c, size);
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
    };
    auto leader_of = [&](const Pending& q, const Box& b) {
        const Box ink = grow(b, -5.0 * s, -4.0 * s);
        return std::pair{q.source, Pt{std::clamp(q.source.x, ink.x0, ink.x1), std::clamp(q.source.y, ink.y0, ink.y1)}};
    };
    // Whether the place needs a leader, and whether one can reach it: no
    // longer than 74 px, along or across no member line and over no other
    // label (a joint letter keeps off the leader instead).
    // (Measured from the text as the figure draws it, in the smaller of
    // its two fonts: the farther from the ordinate.)
    auto leader_at = [&](const Pending& q, Pt c, std::size_t size, bool& reaches) {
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
        return true;
    };
    // What a label's place meets that does not move while the labels are
    // placed (the figure's marks and lines, the bands, its own member's
    // side, the reach of a leader past them) is worked out once for each
    // place and size, the first time it is asked: the rounds below ask
    // again and again.
    enum : std::uint16_t {
        FREE_KNOWN = 1 << 0, FREE = 1 << 1, FILL_KNOWN = 1 << 2, FILL = 1 << 3, SIDED_KNOWN = 1 << 4,
        SIDED = 1 << 5, LEAD_KNOWN = 1 << 6, LED = 1 << 7, REACHES = 1 << 8, ALONG_KNOWN = 1 << 9, ALONG = 1 << 10,
        OTHER_KNOWN = 1 << 11, OTHER = 1 << 12, OWN_KNOWN = 1 << 13, OWN = 1 << 14,
    };
    constexpr std::size_t SIZES = std::size(LABEL_SIZES);
    std::vector<std::vector<std::uint16_t>> memo(pending.size());
    // (And of an end value at a knee taking its places as any other value
    // does, kept apart: it may turn to those again and again.)
    std::vector<std::vector<std::uint16_t>> plain_memo(pending.size());
    const auto known = [&](std::size_t n, std::size_t i, std::size_t size, std::uint16_t bit, std::uint16_t value,
                           const auto& test) {
        // (Grown as far as asked: most values are placed from their first
        // few places.)
        std::vector<std::uint16_t>& m = memo[n];
        const std::size_t at = i * SIZES + size;
        if (m.size() <= at) m.resize(std::min(std::max(at + 1, 2 * m.size()), pending[n].places.size() * SIZES), 0);
        std::uint16_t& k = m[at];
        if ((k & bit) == 0) {
            const bool yes = test();  // may set bits of its own first
            k = static_cast<std::uint16_t>(k | bit | (yes ? value : 0));
        }
        return (k & value) != 0;
    };
    // Label n at its place i, at LABEL_SIZES[size]: free of everything but
    // the other values; over a band's fill; on its own member's side.
    const auto free_at = [&](std::size_t n, std::size_t i, std::size_t size = 0) {
        return known(n, i, size, FREE_KNOWN, FREE,
                     [&] { return is_free(box_of(pending[n], pending[n].places[i].second, size)); });
    };
    const auto fill_at = [&](std::size_t n, std::size_t i, std::size_t size = 0) {
        return known(n, i, size, FILL_KNOWN, FILL, [&] {
            const Pending& q = pending[n];
            // (An end value at a knee beside its own band, which may stand
            // close by its long straight edges, as over_any_fill tells.)
            if (knee_beside[n])
                return over_any_fill(band_shapes,
                                     grow(place_text(q.drawn[size], q.places[i].second, "mm").box, 2.0 * s, 1.0 * s));
            return on_fill(q, q.places[i].second, size);
        });
    };
    // An end value at a knee (a joint another member of the diagram meets
    // at an angle), whose ordinate's end the other member's band may
    // surround: over that band is its last resort.
    std::vector<bool> at_knee(pending.size(), false);
    for (std::size_t n = 0; n < pending.size(); ++n) {
        const Pending& q = pending[n];
        const auto kn = knee_sides_of.find(q.member->member);
        if (kn == knee_sides_of.end()) continue;
        const double ordinate = std::fabs(q.label->value) * amp;
        const Pt foot{q.source.x - q.out_dir.x * ordinate, q.source.y - q.out_dir.y * ordinate};
        for (const auto& side : kn->second)
            at_knee[n] = at_knee[n] || std::hypot(side.J.x - foot.x, side.J.y - foot.y) < 0.5;
        if (!at_knee[n]) continue;
        // (A beam's end value, whose places by its ordinate down the
        // column touch the column's line, gets twins clear of it.)
        add_line_twins(pending[n], view, lines, line_grid, amp, s);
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
    const auto own_at = [&](std::size_t n, std::size_t i, std::size_t size = 0) {
        return known(n, i, size, OWN_KNOWN, OWN, [&] {
            return owner[n].band && reads_as_own(band_shapes, *owner[n].band, pending[n], pending[n].places[i].second,
                                                 size, amp, s);
        });
    };
    // Whether place c of end value n of a document figure stands nearer
    // its own end than its member's middle (within a quarter of the length
    // of that end; owned asks it of the other places): beside
    // its own band's outline farther along, a knee's end value reads as a
    // value along the member.  (A member shorter than a few labels, an
    // overhang's, has its values over most of it.)
    const auto toward_own_end = [&](std::size_t n, Pt c) {
        if (!document || !owner[n].band) return true;
        const BandShape& own = bands[*owner[n].band];
        const double L = band_length[*owner[n].band];
        if (L <= 80.0 * s) return true;
        const Pt u{(own.b.x - own.a.x) / L, (own.b.y - own.a.y) / L};
        const double ts = (pending[n].source.x - own.a.x) * u.x + (pending[n].source.y - own.a.y) * u.y;
        const double tc = (c.x - own.a.x) * u.x + (c.y - own.a.y) * u.y;
        return !((std::fabs(ts) <= 2.0 * s && tc > 0.25 * L) || (std::fabs(ts - L) <= 2.0 * s && tc < 0.75 * L));
    };
    std::vector<std::size_t> places_before(pending.size(), 0);
    std::vector<std::optional<std::pair<Places, std::size_t>>> knee_had(pending.size());
    for (std::size_t n = 0; n < pending.size(); ++n) {
        if (!at_knee[n]) continue;
        places_before[n] = pending[n].places.size();
        add_outline_places(pending[n], view, amp, s);
    }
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
            knee_beside[n] = toward_own_end(n, c) && side_of(n, c, half) != nullptr && free_at(n, i) && own_at(n, i);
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
    // The values a student needs most, placed first where they compete
    // for room (0 the most).
    std::set<std::string> supported;
    for (const SceneSupport& sup : scene.supports) supported.insert(sup.node);
    const std::vector<int> priority = value_priorities(view, diag, pending, at_knee, supported, amp);
    // Over another member's band's fill.
    const auto other_at = [&](std::size_t n, std::size_t i, std::size_t size = 0) {
        if (at_knee[n]) return false;
        return known(n, i, size, OTHER_KNOWN, OTHER, [&] {
            const Pending& q = pending[n];
            const double ordinate = std::fabs(q.label->value) * amp;
            const Pt foot{q.source.x - q.out_dir.x * ordinate, q.source.y - q.out_dir.y * ordinate};
            return over_other_fill(grow(place_text(q.drawn[size], q.places[i].second, "mm").box, 3.0 * s, 2.0 * s),
                                   owner[n].band, *q.label, q.source, foot);
        });
    };
    const auto sided_at = [&](std::size_t n, std::size_t i, std::size_t size = 0) {
        return known(n, i, size, SIDED_KNOWN, SIDED, [&] {
            const Pending& q = pending[n];
            const Pt c = q.places[i].second;
            if (!knee_beside[n]) return sided(q, c, size);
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
                   side_of(n, c, half) != nullptr && own_at(n, i, size);
        });
    };
    // leader_at for label n at its place i, and whether a leader reaching
    // it passes over another label placed so far.
    const auto lead_at = [&](std::size_t n, std::size_t i, std::size_t size, bool& reaches) {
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
    };
    // Whether the leader to label n's place i, from its ordinate's end to
    // the text, runs along a member line.
    const auto along_at = [&](std::size_t n, std::size_t i) {
        return known(n, i, 0, ALONG_KNOWN, ALONG, [&] {
            const Pending& q = pending[n];
            const auto [from, to] = leader_of(q, box_of(q, q.places[i].second));
            return leader_on_member(from, to);
        });
    };
    // The nearest free place of label n that a leader can reach, else the
    // nearest free place, else the nearest on its own side.  With `clear`,
    // only a place over no band's fill, by the ordinate or on a leader
    // (else FAR_OFF: none); without, over no other member's band's fill.
    auto choose_in = [&](std::size_t n, bool clear) {
        const Pending& q = pending[n];
        std::optional<Pt> fallback, far_off;
        bool far_off_along = false;  // whose leader runs along a member line
        for (std::size_t i = 0; i < q.places.size(); ++i) {
            const auto& [distance, c] = q.places[i];
            const Box b = box_of(q, c);
            if (!inside(b)) continue;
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
    };
    // A value goes beside its ordinate over no band where there is room,
    // on a short leader if need be; over its own band (on its white box)
    // only where no such place is free.
    // (An end value at a knee with no place beside its own band free, the
    // others taking the room there, keeps by its ordinate as any other
    // value: what its places meet is found again for that, and after.)
    auto choose = [&](std::size_t n) {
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
    };
    // In the diagram's order, each label takes its nearest free place.
    std::vector<Choice> chosen(pending.size());
    // A label none of whose places within a leader's reach, at any size,
    // lies inside the figure, free of the marks and on its own side, with
    // a leader able to reach it where it needs one (a crowded frame's,
    // whose members leave no room between them), has no room: it is left
    // out at once, without a search, and holds no place that another
    // could take.  The pixels the member lines and the joints' letters
    // certainly cover answer most places at once.
    std::vector<bool> has_room(pending.size(), false);
    // (Of the places in their order by distance d, none from the first
    // beyond `beyond` lies within the leader's reach: each stands at least
    // d less the first place out from the ordinate's end (its distance is
    // counted from the first place out, or from the end a place inside
    // the band stands that far from), and its box reaches no nearer than
    // that less the probe's largest reach from its centre, `spread`.)
    const auto room_of = [&](std::size_t n) {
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
                const Box b = box_of(q, q.places[i].second, size);
                const double dx = std::max({b.x0 - q.source.x, 0.0, q.source.x - b.x1});
                const double dy = std::max({b.y0 - q.source.y, 0.0, q.source.y - b.y1});
                if (dx * dx + dy * dy >= 74.0 * 74.0 * s * s || !inside(b) || covers(b)) continue;
                bool reaches = true;
                // (Its side first: in a crowded frame nearly every place
                // off the lines is another member's.)
                if (sided_at(n, i, size) && free_at(n, i, size) && (lead_at(n, i, size, reaches), reaches)) return true;
            }
        }
        return false;
    };
    const bool hinted = room != nullptr && room->size() == pending.size();
    for (std::size_t n = 0; n < pending.size(); ++n)
        if (!hinted || (*room)[n]) has_room[n] = room_of(n);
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
                                 static_cast<int>(std::ceil(std::max(0.0, static_cast<double>(view.height)))));
            note_covered->box(*box);
            note_covered->finish();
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
    // Takes label n off the figure for a while.
    auto unsettle = [&](std::size_t n) {
        const auto id = static_cast<std::uint32_t>(n);
        if (placed[n]) placed_grid.erase(id, *placed[n]);
        if (leaders[n]) leader_grid.erase(id, box_grid::span(leaders[n]->first, leaders[n]->second));
        if (drawn_leader[n]) drawn_grid.erase(id, box_grid::span(drawn_leader[n]->first, drawn_leader[n]->second));
        placed[n].reset();
        leaders[n].reset();
        drawn_leader[n].reset();
    };
    auto settle = [&](std::size_t n, const Choice& c) {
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
    };
    // The one label placed at a box, if only one is.
    auto single_holder = [&](const Box& b, std::size_t self) {
        std::optional<std::size_t> holder;
        bool several = false;
        placed_grid.visit(b, [&](std::uint32_t o) {
            if (o == self || !placed[o] || !meets(b, *placed[o])) return false;
            several = holder.has_value();
            holder = o;
            return several;
        });
        return several ? std::optional<std::size_t>() : holder;
    };
    // Where label o, moved out of a far-off label n's way, finds no place
    // of its own, it may take a place (by its ordinate or on a leader)
    // that a third label holds, when that one then finds a place: the
    // three end with none far off.  Its leader may pass another leader.
    auto pass_on = [&](std::size_t n, std::size_t o) {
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
    };
    // The labels placed in `order`, each at its nearest free place, then
    // moved where that brings them nearer their ordinates.
    auto run = [&](const std::vector<std::size_t>& order) {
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
                std::optional<std::size_t> holder;
                bool several = false;
                placed_grid.visit(b, [&](std::uint32_t o) {
                    if (o == n || !placed[o] || !meets(b, *placed[o])) return false;
                    several = holder.has_value();
                    holder = o;
                    return several;
                });
                if (several || !holder || on_label(b, n, holder)) continue;
                ++tried;
                const std::size_t o = *holder;
                const Choice was_n = chosen[n], was_o = chosen[o];
                unsettle(o);
                settle(n, {c, BY_ORDINATE});
                const Choice now_o = choose(o);
                if (now_o.reach < was_n.reach + was_o.reach) {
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
    };
    // How well a run placed them: the fewest of the most needed values far
    // off, then of the next, then the fewest far off, then on leaders,
    // then the nearest their ordinates.
    using Score = std::tuple<int, int, int, int, double>;
    auto score = [&] {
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
    };
    // Whether a run leaves fewer values far off than another, the most
    // needed counted first.
    const auto fewer_far = [](const Score& a, const Score& b) {
        return std::tie(std::get<0>(a), std::get<1>(a), std::get<2>(a)) <
               std::tie(std::get<0>(b), std::get<1>(b), std::get<2>(b));
    };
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
    // A label still far off and a neighbour of it (their ordinates' ends
    // within a leader's reach: the two values at a frame's knee, whose
    // bands fill the corner) are placed again together: the best two
    // places, by the ordinates or on leaders, that keep off each other and
    // everything else.
    // (`touch`: how far its box may reach into another label's, whose
    // margins keep the two apart still.)
    auto options = [&](std::size_t n, double touch = 0.0) {
        std::vector<Choice> out;
        const Pending& q = pending[n];
        for (std::size_t size = 0; size < std::size(LABEL_SIZES) && out.size() < 64; ++size)
            for (std::size_t i = 0; i < q.places.size(); ++i) {
                const auto& [distance, c] = q.places[i];
                if (distance > 110.0 * s || out.size() >= 64) break;
                const Box b = box_of(q, c, size);
                if (!inside(b) || !free_at(n, i, size) || other_at(n, i, size) || on_label(grow(b, -touch, -touch), n) ||
                    !sided_at(n, i, size))
                    continue;
                bool reaches = true;
                const bool led = lead_at(n, i, size, reaches);
                if (!reaches || (led && leader_crosses(n, c, size))) continue;
                out.push_back({c, led ? ON_LEADER : BY_ORDINATE, size});
            }
        return out;
    };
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
    const auto drawn_over_fill = [&](const Pending& q, Pt c, std::size_t size) {
        const Box bg = grow(place_text(q.whole[size], c, "mm").box, 3.0, 2.0);
        const Box b = grow(bg, -1.0, -1.0);
        if (b.x1 <= b.x0 || b.y1 <= b.y0) return false;
        const Pt mid{0.5 * (b.x0 + b.x1), 0.5 * (b.y0 + b.y1)};
        return fill_boxes.visit(b, [&](std::uint32_t k) {
            const std::vector<Pt>& poly = bands[k].fill;
            bool in = false;
            for (std::size_t a = 0, e = poly.size() - 1; a < poly.size(); e = a++) {
                const Pt p = poly[a], r = poly[e];
                if (draw::placement::seg_meets_box(r, p, b)) return true;
                if ((p.y > mid.y) != (r.y > mid.y) && mid.x < (r.x - p.x) * (mid.y - p.y) / (r.y - p.y) + p.x) in = !in;
            }
            return in;
        });
    };
    // Either way: as the layout measures a place, or as the figure draws it.
    const auto any_fill = [&](const Pending& q, Pt c, std::size_t size) {
        return on_fill(q, c, size) || drawn_over_fill(q, c, size);
    };
    // Whether the leader label o would take to place b passes within 3 px
    // of another value's ordinate's end (at a couple's jump, the other end
    // of the jump): it would lead the eye to that value's point.
    const auto leads_past_a_value = [&](std::size_t o, const Choice& b) {
        const auto [from, to] = drawn_at(pending[o], b.centre, b.size);
        const double by = 3.0 * s;
        const Box span = grow(box_grid::span(from, to), by, by);
        for (const std::uint32_t m : source_grid.near(span))
            if (m != o && detail::seg_distance(pending[m].source, from, to) < by) return true;
        return false;
    };
    // (With `keep_clear`, a neighbour clear of the fills stays clear, and
    // may take a leader to make room: a value on a fill reads worse.)
    auto place_together = [&](std::size_t n, std::size_t o, double touch, bool off_fills, bool keep_clear = false) {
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
    };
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
                       chosen[n].centre.x, chosen[n].centre.y, q.label->text, v, q.source.x, q.source.y,
                       v >= 0.0 ? positive : neg, LABEL_SIZES[chosen[n].size], chosen[n].reach == ON_LEADER,
                       chosen[n].reach == FAR_OFF});
        // (Beside its own band where it took such a place.)
        out.back().beside_own_band = knee_beside[n] && chosen[n].reach == BY_ORDINATE && owner[n].band &&
                                     reads_as_own(band_shapes, *owner[n].band, q, chosen[n].centre, chosen[n].size, amp, s);
        // Over a fill as the figure draws it: the text at its whole pixels
        // on its white background, against the bands' edges exactly.
        out.back().over_fill = chosen[n].reach != FAR_OFF && drawn_over_fill(q, chosen[n].centre, chosen[n].size);
    }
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
