// The load labels as a pass: every load's label, the distributed loads'
// first and the couples' last, at their full texts or, where one finds no
// free place, all in their short forms; and the force diagram's bands as
// drawn, which those labels keep off.
#include "ui_tk/figure_loads_parts.hpp"

#include "ui_tk/figure_diagrams_parts.hpp"
#include "ui_tk/figure_pass.hpp"

#include "solution/scene_keys.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>

namespace ui_tk::figure_render::pass {

namespace k = solution::scene_keys;
using namespace detail;

// The bands of the scene's force diagram as drawn (each member's, from its
// line to its ordinates), in pixels; none without a diagram.
std::vector<std::vector<Pt>> diagram_fills(const Pass& ps) {
    std::vector<std::vector<Pt>> out;
    if (!ps.scene.diagram) return out;
    double peak = 0.0;
    for (const DiagramMember* m : unique_members(*ps.scene.diagram))
        for (const auto& [x, v] : m->points) peak = std::max(peak, std::fabs(v));
    if (peak <= 0.0) return out;
    const double amp = diagram_parts::ordinate_scale(ps.view, *ps.scene.diagram, ps.s);
    for (const DiagramMember* m : unique_members(*ps.scene.diagram)) {
        if (ps.view.node.count(m->i) == 0 || ps.view.node.count(m->j) == 0 || m->points.empty()) continue;
        const Pt A = ps.view.at_node(m->i), B = ps.view.at_node(m->j);
        const double L = std::hypot(B.x - A.x, B.y - A.y);
        if (L <= 0.0) continue;
        const double tx = (B.x - A.x) / L, ty = (B.y - A.y) / L;
        std::vector<Pt> poly, ords;
        for (const auto& [x, v] : m->points) {
            const Pt base = ps.view.p(A.x + tx * x, A.y + ty * x);
            poly.push_back(base);
            ords.push_back({base.x - ty * v * amp, base.y - tx * v * amp});
        }
        poly.insert(poly.end(), ords.rbegin(), ords.rend());
        out.push_back(std::move(poly));
    }
    return out;
}

// Whether box `b` and polygon `poly` overlap (more than touch).
bool point_in_polygon(Pt p, const std::vector<Pt>& poly) {
    bool in = false;
    if (poly.empty()) return in;
    for (std::size_t a = 0, c = poly.size() - 1; a < poly.size(); c = a++)
        if ((poly[a].y > p.y) != (poly[c].y > p.y) &&
            p.x < (poly[c].x - poly[a].x) * (p.y - poly[a].y) / (poly[c].y - poly[a].y) + poly[a].x)
            in = !in;
    return in;
}

bool box_meets_polygon(const Box& b, const std::vector<Pt>& poly) {
    const auto inside = [&](Pt p) { return point_in_polygon(p, poly); };
    if (poly.size() < 3) return false;
    const Box inner{b.x0 + 1.0, b.y0 + 1.0, b.x1 - 1.0, b.y1 - 1.0};
    for (const Pt& p : {Pt{inner.x0, inner.y0}, Pt{inner.x1, inner.y0}, Pt{inner.x0, inner.y1},
                        Pt{inner.x1, inner.y1}, Pt{(inner.x0 + inner.x1) / 2.0, (inner.y0 + inner.y1) / 2.0}})
        if (inside(p)) return true;
    for (std::size_t a = 0; a < poly.size(); ++a) {
        const Pt p = poly[a], q = poly[(a + 1) % poly.size()];
        if (std::hypot(q.x - p.x, q.y - p.y) > 0.5 && seg_hits_box(p, q, inner)) return true;
    }
    return false;
}

std::vector<Pt> places_across_member(const Pass& ps, const SceneLoad& ld, Pt tail, Pt tip, Pt outer,
                                     const std::string& full) {
    std::vector<Pt> places;
    if (!ld.member || ld.node || ld.stack != 0) return places;
    const double s = ps.s;
    // (The name as the figure writes it: alone where it writes every
    // load by its name.)
    const auto eq = full.find(" = ");
    const std::string shown = ps.ctx.short_all && eq != std::string::npos ? full.substr(0, eq) : full;
    const double half_w = ps.d.advance(shown, {12.0 * s, "serif", "regular"}) / 2.0;
    const Pt d = tip - tail;
    const double len = std::hypot(d.x, d.y);
    const Pt inner = outer == tip ? tail : tip;
    const Pt mid{(tail.x + tip.x) / 2.0, (tail.y + tip.y) / 2.0};
    for (std::size_t mk = 0; mk < ps.ends.size() && mk < ps.scene.members.size() && len > 0.0; ++mk) {
        if (ps.scene.members[mk].key == *ld.member) continue;
        const auto [p, q] = ps.ends[mk];
        const Pt e = q - p;
        const double me = std::hypot(e.x, e.y);
        // In line with the shaft (within 10 degrees), its middle less than
        // 14 px (times s) off the member's line, and over the member for
        // more than half its length.
        if (me <= 0.0 || std::fabs(d.x * e.y - d.y * e.x) > std::sin(10.0 * PI / 180.0) * len * me) continue;
        const double side = ((mid.x - p.x) * e.y - (mid.y - p.y) * e.x) / me;
        if (std::fabs(side) >= 14.0 * s) continue;
        const double t0 = ((tail.x - p.x) * e.x + (tail.y - p.y) * e.y) / me;
        const double t1 = ((tip.x - p.x) * e.x + (tip.y - p.y) * e.y) / me;
        if (std::min(std::max(t0, t1), me) - std::max(std::min(t0, t1), 0.0) <= 0.5 * len) continue;
        // Across the member from the shaft, the text's near edge 4 px
        // (times s) past the member's line.
        const Pt n = ((side > 0.0 ? -1.0 : 1.0) / me) * Pt{e.y, -e.x};
        const double off = std::fabs(side) + 4.0 * s + half_w;
        for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) places.push_back(outer + t * (inner - outer) + off * n);
    }
    return places;
}

namespace {

// Every load's label, the distributed loads' first and the couples' last:
// a distributed load's label stands over its own run, on its arrows' side,
// where a force's may stand anywhere round its arrow's tail, and a
// couple's name and value anywhere round its arc; each takes the room the
// ones before it leave.  Then the inclined forces' angles, but
// those of `angles_first`, drawn before every label.  The loads whose angle
// found no room.
std::vector<const SceneLoad*> each_label(Pass& ps, const std::vector<const SceneLoad*>& angles_first = {}) {
    angle_labels_of(ps, angles_first);
    for (const SceneLoad& ld : ps.scene.loads)
        if (ld.type != k::TYPE_MOMENT && ld.type != k::TYPE_POINT) draw_load(ps, ld, false, true);
    for (const SceneLoad& ld : ps.scene.loads)
        if (ld.type == k::TYPE_POINT) draw_load(ps, ld, false, true);
    for (const SceneLoad& ld : ps.scene.loads)
        if (ld.type == k::TYPE_MOMENT) draw_load(ps, ld, false, true);
    return angle_labels(ps, angles_first);
}

}  // namespace

// The load labels.  A pass that may need the short labels (stop_when_short)
// draws them aside at their full texts first; where one finds no free
// place, those drawn are forgotten with the places they took, and every
// label is placed again in its short form, on what the pass has drawn
// before them (the marks, arrows and letters are the same either way).
// So is a figure with inclined forces: where a force's angle finds no room
// after the labels (by a support's joint, the force's own name over the
// one place its angle has), the labels are placed again after that angle,
// finding their places round it.
void load_labels(Pass& ps) {
    RenderContext& ctx = ps.ctx;
    const bool inclined = !ctx.collecting && std::any_of(ps.scene.loads.begin(), ps.scene.loads.end(), [](const SceneLoad& ld) {
        return ld.type == k::TYPE_POINT && ld.dx && ld.dy && !ld.unknown && *ld.dx != 0.0 && *ld.dy != 0.0;
    });
    if (!ctx.stop_when_short && !inclined) {
        each_label(ps);
        return;
    }
    // The context as it stands before the first label, to start from
    // again; the marks, members and discs, which no label changes, are
    // kept aside meanwhile rather than copied.
    const auto marks_aside = [&ctx] {
        return std::make_tuple(std::move(ctx.marks), std::move(ctx.segments), std::move(ctx.discs));
    };
    const auto marks_back = [&ctx](auto&& kept) {
        std::tie(ctx.marks, ctx.segments, ctx.discs) = std::move(kept);
    };
    auto kept = marks_aside();
    const RenderContext before = ctx;
    marks_back(std::move(kept));
    // (The marks a round's leaders and angles add are its own: the next
    // round starts from the marks as they stood.)
    const std::size_t marks_before = ctx.marks.size();
    std::vector<const SceneLoad*> angles_first;
    // (What a round leaves out: a round with angles first that leaves out
    // more than the one before it gives its angles up again.)
    const auto left_out = [&ctx] {
        return ctx.load_labels_left_out + ctx.reactions_left_out + ctx.forces_left_out + ctx.letters_left_out +
               ctx.values_left_out;
    };
    std::int64_t left_before = 0;
    // (A round drawn aside is kept where it needs neither the short labels
    // nor another angle first; the third is drawn as it comes.)
    for (int round = 0; round < 3; ++round) {
        if (round > 0) {
            const bool short_all = ctx.short_all, stop = ctx.stop_when_short;
            if (ctx.marks.size() > marks_before)
                ctx.marks = std::vector<draw::placement::Seg>(ctx.marks.begin(), ctx.marks.begin() + static_cast<std::ptrdiff_t>(marks_before));
            kept = marks_aside();
            ctx = before;
            marks_back(std::move(kept));
            ctx.short_all = short_all;
            ctx.stop_when_short = stop;
        }
        if (round == 2) {
            ctx.stop_when_short = false;
            each_label(ps, angles_first);
            return;
        }
        DrawnAside aside(ps.d);
        Pass full{ps.ctx, aside, ps.scene, ps.view, ps.s, ps.W, ps.H, ps.hl, ps.lw, std::move(ps.members),
                  std::move(ps.ends), std::move(ps.sideways), std::move(ps.forces), std::move(ps.couples),
                  std::move(ps.couple_gaps), std::move(ps.cut_shapes), ps.faint, std::move(ps.couple_rings), ps.outlines,
                  ps.ends_grid, ps.couple_names};
        bool shorten = false;
        std::vector<const SceneLoad*> missed;
        try {
            missed = each_label(full, angles_first);
        } catch (const ShortLabelsNeeded&) {
            shorten = true;
        }
        ps.members = std::move(full.members);
        ps.ends = std::move(full.ends);
        ps.sideways = std::move(full.sideways);
        ps.forces = std::move(full.forces);
        ps.couples = std::move(full.couples);
        ps.couple_gaps = std::move(full.couple_gaps);
        ps.couple_rings = std::move(full.couple_rings);
        ps.cut_shapes = std::move(full.cut_shapes);
        ps.outlines = std::move(full.outlines);
        ps.ends_grid = std::move(full.ends_grid);
        if (!shorten && !angles_first.empty() && left_out() > left_before) {
            angles_first.clear();
            round = 1;
            continue;
        }
        if (!shorten && (missed.empty() || !angles_first.empty())) {
            ctx.stop_when_short = false;
            ps.couple_names = std::move(full.couple_names);
            aside.replay();
            return;
        }
        if (shorten) {
            ctx.short_all = true;
            ctx.stop_when_short = false;
        } else {
            angles_first = std::move(missed);
            left_before = left_out();
        }
    }
}

}  // namespace ui_tk::figure_render::pass
