// Force diagrams: their colours and bands, kept within their sectors at
// the knees, and their value labels as drawn (placed by
// diagram_label_layout, figure_diagrams_layout.cpp).
#include "ui_tk/figure_diagrams_parts.hpp"

#include "core/numtext.hpp"
#include "solution/scene_keys.hpp"
#include "ui_tk/box_grid.hpp"
#include "utils/preferences.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace ui_tk::figure_render {

using namespace pass;
using namespace diagram_parts;

namespace {

// A diagram's bands are washed over the supports under them at the
// opacity that gives their tint over white (tint()): the band reads whole
// over a support's white triangle, and the support shows through.
constexpr double BAND_OPACITY = 0.28;

}  // namespace

namespace detail {

// ---------------------------------------------------------------------------
// Force diagrams

std::pair<Rgb, Rgb> diagram_colors(const Palette& palette, std::string_view quantity) {
    try {
        const auto [p, n] = utils::preferences::diagram_colors(quantity);
        auto rgb = [](const utils::preferences::Rgb& c) {
            return Rgb{static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]),
                       static_cast<std::uint8_t>(c[2])};
        };
        return {rgb(p), rgb(n)};
    } catch (const std::exception&) {
        return {palette.pos, palette.neg};
    }
}

Rgb darker(Rgb c, double factor) {
    auto f = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::trunc(v * factor)); };
    return {f(c.r), f(c.g), f(c.b)};
}

Rgb tint(Rgb c) {
    auto f = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::floor(255.0 - (255.0 - v) * 0.28)); };
    return {f(c.r), f(c.g), f(c.b)};
}

std::vector<const DiagramMember*> unique_members(const SceneDiagram& diag) {
    std::vector<const DiagramMember*> out;
    std::unordered_map<std::string_view, std::size_t> at;  // member -> its place in out
    at.reserve(diag.members.size());
    for (const DiagramMember& m : diag.members) {
        const auto [it, fresh] = at.try_emplace(m.member, out.size());
        if (fresh)
            out.push_back(&m);
        else
            out[it->second] = &m;
    }
    return out;
}

}  // namespace detail

namespace diagram_parts {

double diagram_peak(const SceneDiagram& diag) {
    double peak = 1e-12;
    for (const DiagramMember& m : diag.members)
        for (const auto& [x, v] : m.points) peak = std::max(peak, std::fabs(v));
    return peak;
}

// Where members of the diagram meet at a joint at an angle (a frame's knee
// or T), each one's band, which would reach along its neighbours and fill
// the corners between them, is kept within its own sector: on its own
// side of the bisector of the corner it makes with each neighbour round
// the joint (across from a member straight on, of the line through the
// joint square to it).  Each member's band and values then read as its
// own.
KneeSides knee_sides(const View& view, const SceneDiagram& diag) {
    std::unordered_map<std::string, std::vector<const DiagramMember*>> at;
    const std::vector<const DiagramMember*> members = detail::unique_members(diag);
    for (const DiagramMember* m : members) {
        if (m->i == m->j) continue;
        at[m->i].push_back(m);
        at[m->j].push_back(m);
    }
    KneeSides out;
    for (const auto& [joint, ms] : at) {
        if (ms.size() < 2) continue;
        const Pt J = view.p(view.at_node(joint));
        struct Arm {
            const DiagramMember* m;
            Pt u;
            double angle;
        };
        std::vector<Arm> arms;
        for (const DiagramMember* m : ms) {
            const Pt o = view.p(view.at_node(m->i == joint ? m->j : m->i));
            const double L = std::hypot(o.x - J.x, o.y - J.y);
            if (L <= 0.0) continue;
            const Pt u{(o.x - J.x) / L, (o.y - J.y) / L};
            arms.push_back({m, u, std::atan2(u.y, u.x)});
        }
        if (arms.size() < 2) continue;
        std::sort(arms.begin(), arms.end(), [](const Arm& a, const Arm& b) { return a.angle < b.angle; });
        const std::size_t n = arms.size();
        for (std::size_t k = 0; k < n; ++k) {
            const Arm& own = arms[k];
            bool straight_only = true;
            std::vector<KneeSide> sides;
            for (const std::size_t nb : {(k + n - 1) % n, (k + 1) % n}) {
                if (nb == k) continue;
                const Pt v = arms[nb].u;
                const double bl = std::hypot(own.u.x + v.x, own.u.y + v.y);
                KneeSide side{J, {}, 1.0};
                if (bl < 0.25) {
                    // Straight on: the line through the joint square to it.
                    side.b = {-own.u.y, own.u.x};
                } else {
                    side.b = {(own.u.x + v.x) / bl, (own.u.y + v.y) / bl};
                    straight_only = false;
                }
                side.keep = side.of({J.x + own.u.x, J.y + own.u.y}) >= 0.0 ? 1.0 : -1.0;
                if (std::none_of(sides.begin(), sides.end(), [&](const KneeSide& o) {
                        return std::fabs(o.b.x - side.b.x) < 1e-12 && std::fabs(o.b.y - side.b.y) < 1e-12 && o.keep == side.keep;
                    }))
                    sides.push_back(side);
            }
            // A continuous beam's members meet straight on: nothing to cut.
            if (straight_only) continue;
            auto& list = out[own.m->member];
            list.insert(list.end(), sides.begin(), sides.end());
        }
    }
    return out;
}

std::vector<Pt> clip_to(std::vector<Pt> poly, const std::vector<KneeSide>& sides) {
    for (const KneeSide& h : sides) {
        std::vector<Pt> kept;
        for (std::size_t a = 0; a < poly.size(); ++a) {
            const Pt p = poly[a], q = poly[(a + 1) % poly.size()];
            const double sp = h.of(p), sq = h.of(q);
            if (sp >= 0.0) kept.push_back(p);
            if ((sp >= 0.0) != (sq >= 0.0)) {
                const double t = sp / (sp - sq);
                kept.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
            }
        }
        poly = std::move(kept);
        if (poly.empty()) break;
    }
    return poly;
}

std::vector<std::pair<Pt, Pt>> support_glyph_strokes(const Scene& scene, const View& view, double s,
                                                     const TextMeasurer& measurer) {
    Traced t(view.width, view.height, measurer);
    for (const SceneSupport& sup : scene.supports)
        if (view.node.count(sup.node) != 0) detail::support(t, view, sup, s, Rgb{});
    return std::move(t.segs);
}

bool leader_along_stroke(Pt a, Pt b, Pt c, Pt d) {
    const double l = std::hypot(b.x - a.x, b.y - a.y);
    if (l <= 0.0) return false;
    // (Only a stroke lying along the leader's line can run along it.)
    const auto off_line = [&](Pt p) { return std::fabs((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / l; };
    if (off_line(c) >= 1.0 || off_line(d) >= 1.0) return false;
    int run = 0;
    for (double t = 0.0; t <= l; t += 1.0)
        if (detail::seg_distance({a.x + (b.x - a.x) * t / l, a.y + (b.y - a.y) * t / l}, c, d) < 1.0) {
            if (++run > 4) return true;
        } else {
            run = 0;
        }
    return false;
}

// An ordinate ending right by a stroke's end (a small value at a support,
// by the apex of its glyph) would share that end with the stroke and pass
// for crossing nothing, though it may run along the stroke and cross it
// farther on: it is taken from a pixel and a half along its way.
bool leader_crosses_stroke(Pt a, Pt b, Pt c, Pt d) {
    const double L = std::hypot(b.x - a.x, b.y - a.y);
    const auto by = [&](Pt p) { return std::hypot(p.x - a.x, p.y - a.y) < 0.5; };
    if (L > 1.5 && (by(c) || by(d))) a = {a.x + 1.5 * (b.x - a.x) / L, a.y + 1.5 * (b.y - a.y) / L};
    return draw::placement::segments_cross(a, b, c, d) || leader_along_stroke(a, b, c, d);
}

}  // namespace diagram_parts

namespace detail {

void diagram(RenderContext& ctx, Canvas& d, const View& view, const Scene& scene, double s) {
    // The bands and the outline are no marks for the labels to keep off:
    // a value label sits on its own band.
    if (ctx.collecting) return;
    const SceneDiagram& diag = *scene.diagram;
    const double peak = diagram_peak(diag);
    const double amp = 46.0 * s / peak;
    const auto [pos, neg] = diagram_colors(ctx.palette, diag.quantity);
    const Rgb line_color = darker(pos);
    // Where members meet at an angle (a frame's knee), each member's band
    // runs to its own end, whose ordinate is the end value: where two
    // bands overlap inside the corner the overlap shows in both washes,
    // and each end ordinate is outlined from the joint.
    const auto knees = knee_sides(view, diag);
    const double width = std::max(1.0, std::floor(1.6 * s));
    for (const DiagramMember* m : unique_members(diag)) {
        const bool at_knee = knees.count(m->member) > 0;
        const auto wash = [&](const std::vector<Pt>& piece, Rgb c) { d.wash(piece, c, BAND_OPACITY); };
        const Pt A = view.at_node(m->i), B = view.at_node(m->j);
        const double L = std::hypot(B.x - A.x, B.y - A.y);
        if (L <= 0.0) continue;
        const double tx = (B.x - A.x) / L, ty = (B.y - A.y) / L;
        const double nx = -ty, ny = tx;
        std::vector<Pt> base, ord;
        std::vector<double> vals;
        for (const auto& [x, v] : m->points) {
            const Pt b = view.p(A.x + tx * x, A.y + ty * x);
            base.push_back(b);
            ord.push_back({b.x + nx * v * amp, b.y - ny * v * amp});
            vals.push_back(v);
        }
        for (std::size_t kk = 0; kk + 1 < base.size(); ++kk) {
            const double v0 = vals[kk], v1 = vals[kk + 1];
            const bool jump = base[kk].x == base[kk + 1].x && base[kk].y == base[kk + 1].y;
            if (!jump && ((v0 > 0.0 && v1 < 0.0) || (v0 < 0.0 && v1 > 0.0))) {
                // The ordinate changes sign inside the piece: each side of
                // the zero takes the colour of its own sign.
                const double t = v0 / (v0 - v1);
                const Pt z{base[kk].x + t * (base[kk + 1].x - base[kk].x), base[kk].y + t * (base[kk + 1].y - base[kk].y)};
                wash({base[kk], ord[kk], z}, v0 > 0.0 ? pos : neg);
                wash({z, ord[kk + 1], base[kk + 1]}, v1 > 0.0 ? pos : neg);
                continue;
            }
            const Rgb c = v0 + v1 >= 0.0 ? pos : neg;
            wash({base[kk], ord[kk], ord[kk + 1], base[kk + 1]}, c);
        }
        if (!ord.empty()) d.polyline(ord, line_color, width);
        if (at_knee && !ord.empty()) {
            const std::size_t last = ord.size() - 1;
            const Pt pi = view.p(A), pj = view.p(B);
            for (const auto& [k, end] : {std::pair{std::size_t{0}, pi}, std::pair{last, pj}}) {
                const bool at_end = std::hypot(base[k].x - end.x, base[k].y - end.y) <= 0.5;
                if (at_end && std::hypot(ord[k].x - base[k].x, ord[k].y - base[k].y) > 0.5)
                    d.polyline({base[k], ord[k]}, line_color, width);
            }
        }
    }
}

void diagram_labels(RenderContext& ctx, Canvas& d, const View& view, const Scene& scene, double s) {
    if (ctx.collecting) return;
    std::vector<bool> room;
    std::vector<DiagramLabelRecord> layout = layout_labels(scene, view, s, &ctx, &room);
    // Values left out for room are counted in a note at the figure's top
    // right, whose place the values keep off.
    const auto left_out = [&] {
        return std::count_if(layout.begin(), layout.end(), [](const DiagramLabelRecord& r) { return r.left_out; });
    };
    const auto note_of = [](std::int64_t n) {
        return core::num::integer(n) + (n == 1 ? " value" : " values") + " left out for room: see the tables.";
    };
    const FontSpec note_font{11.0 * s, "serif", "regular"};
    const Pt note_at{d.width() - 10.0 * s, 12.0 * s};
    std::optional<Box> note_box;
    if (const std::int64_t n = left_out(); n > 0) {
        // Room for a count of more digits than it may come to.
        note_box = d.text_box(note_at, "rm", note_of(10 * n + 9), note_font);
        ctx.placed.push_back(*note_box);
        // Where every value is left out, the note's place takes none's.
        if (n < static_cast<std::int64_t>(layout.size())) layout = layout_labels(scene, view, s, &ctx, &room);
    }
    // Each label's leader as it will be drawn, from its ordinate's end to
    // the nearest point of its background, where that is more than 14 px.
    auto leader_to = [&](const DiagramLabelRecord& r) -> std::optional<std::pair<Pt, Pt>> {
        const FontSpec f{std::trunc(FIGURE_LABEL_SIZE * s * r.size), "sans", "bold"};
        const Box bg = grow(place_text(d.measurer().metrics(f, r.text), {r.x, r.y}, "mm").box, 3.0, 2.0);
        const Pt near{std::clamp(r.source_x, bg.x0, bg.x1), std::clamp(r.source_y, bg.y0, bg.y1)};
        if (std::hypot(near.x - r.source_x, near.y - r.source_y) <= 14.0 * s) return std::nullopt;
        return std::pair{Pt{r.source_x, r.source_y}, near};
    };
    // The leaders of the labels placed on one stay; of the short ones of
    // labels by their ordinates, those that would cross another are left
    // out, the shorter of two first: its label is the nearer its mark.
    // A leader crosses no support's glyph: it would read as part of the
    // support (a value at a support, whose ordinate ends inside its
    // glyph, stands by its ordinate without one).
    const std::vector<std::pair<Pt, Pt>> glyphs = support_glyph_strokes(scene, view, s, d.measurer());
    box_grid::BoxGrid glyph_grid(40.0 * std::max(s, 0.25));
    for (std::size_t k = 0; k < glyphs.size(); ++k)
        glyph_grid.insert(static_cast<std::uint32_t>(k), box_grid::span(glyphs[k].first, glyphs[k].second));
    const auto through_glyph = [&](Pt a, Pt b) {
        return glyph_grid.visit(box_grid::span(a, b), [&](std::uint32_t k) {
            return leader_crosses_stroke(a, b, glyphs[k].first, glyphs[k].second);
        });
    };
    std::vector<std::pair<Pt, Pt>> kept, drawn;
    std::vector<std::pair<double, std::size_t>> short_ones;
    for (std::size_t k = 0; k < layout.size(); ++k)
        if (const auto l = leader_to(layout[k])) {
            if (layout[k].leader)
                kept.push_back(*l);
            else
                short_ones.push_back({-std::hypot(l->second.x - l->first.x, l->second.y - l->first.y), k});
        }
    std::stable_sort(short_ones.begin(), short_ones.end());
    std::vector<bool> may_lead(layout.size(), true);
    for (const auto& [minus_length, k] : short_ones) {
        const auto [a, b] = *leader_to(layout[k]);
        may_lead[k] = std::none_of(kept.begin(), kept.end(), [&](const std::pair<Pt, Pt>& o) {
            return draw::placement::segments_cross(a, b, o.first, o.second);
        });
        if (may_lead[k]) kept.push_back({a, b});
    }
    for (std::size_t n = 0; n < layout.size(); ++n) {
        const DiagramLabelRecord& r = layout[n];
        // A value with no place by its ordinate or on a leader is left out:
        // far off, it would read as another's.
        if (r.left_out) {
            ++ctx.values_left_out;
            continue;
        }
        const std::size_t before = ctx.placed.size();
        label_box(ctx, d, {{r.x, r.y}}, r.text, FIGURE_LABEL_SIZE * s * r.size, r.color);
        if (ctx.placed.size() == before) continue;
        // A label that had to move away from its ordinate is joined to it
        // by a thin leader, from the ordinate's end to the nearest point of
        // the label's box.
        const Box& b = ctx.placed.back();
        const Pt source{r.source_x, r.source_y};
        const Pt near{std::clamp(source.x, b.x0, b.x1), std::clamp(source.y, b.y0, b.y1)};
        if (std::hypot(near.x - source.x, near.y - source.y) <= 14.0 * s) continue;
        // A label the layout placed on a leader has its leader clear of the
        // other labels and leaders; a short one is checked here.
        bool clear = true;
        for (std::size_t k = 0; k + 1 < ctx.placed.size() && !r.leader; ++k)
            if (seg_hits_box(source, near, grow(ctx.placed[k], 1.0, 1.0))) clear = false;
        // A short leader (of a value by its ordinate) passes through no
        // value placed after it either.
        for (std::size_t k = n + 1; k < layout.size() && clear && !r.leader; ++k) {
            const DiagramLabelRecord& o = layout[k];
            const FontSpec f{std::trunc(FIGURE_LABEL_SIZE * s * o.size), "sans", "bold"};
            const Box ob = grow(place_text(d.measurer().metrics(f, o.text), {o.x, o.y}, "mm").box, 3.0, 2.0);
            if (seg_hits_box(source, near, grow(ob, 1.0, 1.0))) clear = false;
        }
        // A label by its ordinate does without its short leader where that
        // would cross another.
        if (!r.leader) {
            clear = clear && may_lead[n] && !through_glyph(source, near);
            for (const auto& [a, e] : drawn)
                if (draw::placement::segments_cross(source, near, a, e)) clear = false;
        }
        if (!clear) continue;
        d.line(source, near, r.color, std::max(1.0, std::trunc(s)));
        ctx.marks.emplace_back(source, near);
        drawn.push_back({source, near});
    }
    if (note_box && ctx.values_left_out > 0) d.text(note_at, "rm", note_of(ctx.values_left_out), note_font, ctx.palette.dim);
    ctx.diagram_layout = std::move(layout);
}

}  // namespace detail

}  // namespace ui_tk::figure_render
