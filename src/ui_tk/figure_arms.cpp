// The lever arms of a moment equation's figure: each force's perpendicular
// distance from the moment point drawn as a dimension line beside the
// perpendicular, from the point's level to the force's line of action,
// and labelled with its length as the equation prints it.
#include "ui_tk/figure_cuts_parts.hpp"
#include "ui_tk/figure_reactions_parts.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <tuple>

namespace ui_tk::figure_render::pass {

using namespace detail;

namespace {

// How many rows a broken arm's line keeps for passes drawn again.
constexpr std::size_t ARM_ROW_CHOICES = 3;

// One arm as drawn: its line, the two extension lines and the end ticks.
struct DrawnArm {
    std::vector<std::pair<Pt, Pt>> segs;
};

// (An open arm, from a point off a part of a long truss drawn in parts,
// runs in from the figure's edge: no extension line or tick at its start,
// whose strokes are left empty.)
DrawnArm arm_marks(Pt P, Pt F, Pt n, double off, double s, bool open = false) {
    const Pt a = off * n;
    const Pt p = P + a, f = F + a;
    const double L = std::hypot(f.x - p.x, f.y - p.y);
    const Pt u{(f.x - p.x) / L, (f.y - p.y) / L};
    const double start = std::min(5.0 * s, off / 2.0);
    DrawnArm out;
    out.segs.push_back({p, f});
    out.segs.push_back(open ? std::pair{p, p} : std::pair{P + start * n, p + 5.0 * s * n});
    out.segs.push_back({F + start * n, f + 5.0 * s * n});
    // Slanted ticks at the ends, as the dimension chains draw them.
    const auto tick = [&](Pt e) { return std::pair{e - 4.0 * s * u + 4.0 * s * n, e + 4.0 * s * u - 4.0 * s * n}; };
    out.segs.push_back(open ? std::pair{p, p} : tick(p));
    out.segs.push_back(tick(f));
    return out;
}

// (But for the label `but`, where one is given, and those of `also`.)
bool meets_labels(const Pass& ps, const std::vector<std::pair<Pt, Pt>>& segs, double gap,
                  const std::optional<Box>& but = std::nullopt, const std::vector<Box>* also = nullptr) {
    std::vector<std::uint32_t> near;
    const auto same = [](const Box& a, const Box& b) {
        return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
    };
    for (const auto& [p, q] : segs) {
        const Box reach{std::min(p.x, q.x) - gap, std::min(p.y, q.y) - gap, std::max(p.x, q.x) + gap,
                        std::max(p.y, q.y) + gap};
        near.clear();
        ps.ctx.placed.near(reach, near);
        for (const std::uint32_t k : near) {
            const Box& b = ps.ctx.placed[k];
            if ((but && same(*but, b)) ||
                (also != nullptr && std::any_of(also->begin(), also->end(), [&](const Box& o) { return same(o, b); })))
                continue;
            if (seg_hits_box(p, q, grow(b, gap, gap))) return true;
        }
    }
    return false;
}

// Whether the segment p-q runs along another mark of the figure (within
// `gap` px of one less than 20 degrees off parallel, as a row of another
// dimension or a member would), or leaves the figure.  Crossing a mark
// square on (a reaction's arrow, a load's line) is how a dimension line
// reads.  With `crossing`, a mark the segment crosses in an X, at 5
// degrees or more, the stretch where the two run within `gap` of each
// other lying whole inside both, away from their ends, is crossed rather
// than run along: a skew arm over a sloping truss crossing a level row
// of the other arms, or a chord, between their ticks and joints.
bool runs_along_marks(const Pass& ps, Pt p, Pt q, double gap, bool crossing = false) {
    for (const Pt& e : {p, q})
        if (e.x < 0.0 || e.y < 0.0 || e.x > ps.W || e.y > ps.H) return true;
    const double L = std::hypot(q.x - p.x, q.y - p.y);
    if (L <= 0.0) return false;
    const Pt u{(q.x - p.x) / L, (q.y - p.y) / L};
    std::vector<std::uint32_t> near;
    ps.ctx.marks.near({std::min(p.x, q.x) - gap, std::min(p.y, q.y) - gap, std::max(p.x, q.x) + gap,
                       std::max(p.y, q.y) + gap},
                      near);
    for (const std::uint32_t k : near) {
        const auto& [a, b] = ps.ctx.marks[k];
        const double l = std::hypot(b.x - a.x, b.y - a.y);
        if (l < 1.0) continue;
        const Pt v{(b.x - a.x) / l, (b.y - a.y) / l};
        const double sine = std::fabs(u.x * v.y - u.y * v.x);
        if (sine > std::sin(20.0 * PI / 180.0)) continue;
        if (seg_gap(p, q, a, b) >= gap) continue;
        if (crossing && sine >= std::sin(5.0 * PI / 180.0) && draw::placement::segments_cross(p, q, a, b)) {
            // Where they cross, and how far either way along each the two
            // stay within `gap` of each other, with room for a tick beyond.
            const double den = u.x * v.y - u.y * v.x;
            const double t = ((a.x - p.x) * v.y - (a.y - p.y) * v.x) / den;
            const double r = ((a.x - p.x) * u.y - (a.y - p.y) * u.x) / den;
            const double reach = gap / sine + 8.0 * ps.s;
            if (t >= reach && L - t >= reach && r >= reach && l - r >= reach) continue;
        }
        return true;
    }
    return false;
}

// The first point of p-q, from p, past the marks that run along it
// within 2 px.
Pt past_marks_along(const Pass& ps, Pt p, Pt q, double s) {
    const double L = std::hypot(q.x - p.x, q.y - p.y);
    if (L <= 0.0) return p;
    const Pt u{(q.x - p.x) / L, (q.y - p.y) / L};
    double t = 0.0;
    for (bool moved = true; moved;) {
        moved = false;
        std::vector<std::uint32_t> near;
        const Pt e = p + t * u;
        ps.ctx.marks.near({e.x - 3.0 * s, e.y - 3.0 * s, e.x + 3.0 * s, e.y + 3.0 * s}, near);
        for (const std::uint32_t k : near) {
            const auto& [a, b] = ps.ctx.marks[k];
            const double l = std::hypot(b.x - a.x, b.y - a.y);
            if (l < 1.0 || std::fabs(u.x * (b.y - a.y) - u.y * (b.x - a.x)) / l > 0.1) continue;
            if (seg_distance(e, a, b) > 2.0 * s) continue;
            const double far = std::max((a.x - p.x) * u.x + (a.y - p.y) * u.y, (b.x - p.x) * u.x + (b.y - p.y) * u.y);
            if (far + 2.0 * s > t + 0.5 && far + 2.0 * s < L) {
                t = far + 2.0 * s;
                moved = true;
            }
        }
    }
    return p + t * u;
}

// The pieces of p-q outside the labels placed (and 1.5 px round them).
std::vector<std::pair<Pt, Pt>> round_labels(const Pass& ps, Pt p, Pt q, double s) {
    const double L = std::hypot(q.x - p.x, q.y - p.y);
    std::vector<std::pair<Pt, Pt>> out;
    if (L <= 0.0) return out;
    const Pt u{(q.x - p.x) / L, (q.y - p.y) / L};
    std::vector<std::uint32_t> near;
    ps.ctx.placed.near({std::min(p.x, q.x) - 2.0 * s, std::min(p.y, q.y) - 2.0 * s, std::max(p.x, q.x) + 2.0 * s,
                        std::max(p.y, q.y) + 2.0 * s},
                       near);
    const auto inside = [&](Pt e) {
        return std::any_of(near.begin(), near.end(), [&](std::uint32_t k) {
            const Box b = grow(ps.ctx.placed[k], 1.5 * s, 1.5 * s);
            return e.x >= b.x0 && e.x <= b.x1 && e.y >= b.y0 && e.y <= b.y1;
        });
    };
    double from = -1.0;  // where the piece outside began, below 0 inside one
    const double step = 0.5;
    for (double t = 0.0;; t = std::min(L, t + step)) {
        const bool in = inside(p + t * u);
        if (!in && from < 0.0) from = t;
        if ((in || t >= L) && from >= 0.0) {
            if (t - from > 1.0) out.push_back({p + from * u, p + t * u});
            from = -1.0;
        }
        if (t >= L) break;
    }
    return out;
}

// The reactions' arrows beside which a stroke along `u` would run: those
// within 5 degrees of parallel to it.
std::vector<std::pair<Pt, Pt>> shafts_along(const Pass& ps, Pt u) {
    std::vector<std::pair<Pt, Pt>> out;
    for (const auto& [tail, tip] : ps.ctx.reaction_arrows) {
        const double l = std::hypot(tip.x - tail.x, tip.y - tail.y);
        if (l >= 1.0 && std::fabs(u.x * (tip.y - tail.y) - u.y * (tip.x - tail.x)) / l <= std::sin(5.0 * PI / 180.0))
            out.push_back({tail, tip});
    }
    return out;
}

// The pieces of p-q off the shafts of the reactions' arrows it would run
// along (within 3 px of one, 2 px past its ends): drawn over a shaft, an
// extension line recolours the arrow, which then reads as a dimension.
std::vector<std::pair<Pt, Pt>> off_shafts(const Pass& ps, Pt p, Pt q, double s) {
    const double L = std::hypot(q.x - p.x, q.y - p.y);
    if (L <= 0.0) return {};
    const Pt u{(q.x - p.x) / L, (q.y - p.y) / L};
    std::vector<std::pair<double, double>> taken;
    for (const auto& [tail, tip] : shafts_along(ps, u)) {
        const auto t_of = [&](Pt e) { return (e.x - p.x) * u.x + (e.y - p.y) * u.y; };
        const double across = std::fabs((tail.x - p.x) * u.y - (tail.y - p.y) * u.x);
        if (across >= 3.0 * s) continue;
        const double a = std::min(t_of(tail), t_of(tip)) - 2.0 * s, b = std::max(t_of(tail), t_of(tip)) + 2.0 * s;
        if (b > 0.0 && a < L) taken.push_back({std::max(a, 0.0), std::min(b, L)});
    }
    std::sort(taken.begin(), taken.end());
    std::vector<std::pair<Pt, Pt>> out;
    double from = 0.0;
    for (const auto& [a, b] : taken) {
        if (a - from > 1.0) out.push_back({p + from * u, p + a * u});
        from = std::max(from, b);
    }
    if (L - from > 1.0) out.push_back({p + from * u, q});
    return out;
}

// Whether q lies on the figure, clear of its edges and of its bottom line,
// where its notes stand.
bool on_figure(const Pass& ps, Pt q) {
    const double s = ps.s;
    return q.x >= 4.0 * s && q.y >= 4.0 * s && q.x <= ps.W - 4.0 * s && q.y <= ps.H - 22.0 * s;
}

}  // namespace

void arms_layer(Pass& ps) {
    if (ps.ctx.collecting || ps.scene.arms.empty()) return;
    const double s = ps.s;
    // The joints' letters and the loads' names, which a pass drawn again
    // may place elsewhere by their own marks (render_at), and the arms'
    // own labels as placed.
    std::vector<Box> movable = ps.ctx.letter_boxes;
    movable.insert(movable.end(), ps.ctx.load_names.begin(), ps.ctx.load_names.end());
    std::vector<Box> own_labels;
    const double w = std::max(1.0, std::trunc(s));
    const FontSpec font{10.0 * s, "serif", "regular"};
    // (In a darker tone of the highlight colour: of a kind with the moment
    // point, which the figure is about, yet read as dimensions and never
    // taken for a highlighted load; the dimension chains keep their own
    // colour.)
    const Rgb color = darker(ps.ctx.palette.hil);
    struct Arm {
        const SceneArm* arm;
        Pt P, F;
        double length;
        Pt u, n1;  // along the arm; across it, below or right of it first
        bool open = false;  // from a point off the figure (arm_marks)
    };
    std::vector<Arm> arms;
    for (const SceneArm& a : ps.scene.arms) {
        Pt P = ps.view.p(a.from);
        const Pt F = ps.view.p(a.to);
        // A part of a long truss drawn in parts on following figures draws
        // an arm from a point in another part from its own edge, towards
        // the force, with the arm's whole length.
        bool open = false;
        if (ps.scene.part_of && !on_figure(ps, P) && on_figure(ps, F) && std::fabs(F.x - P.x) > 1e-9) {
            const double edge = P.x < F.x ? 6.0 * s : ps.W - 6.0 * s;
            const double t = (edge - P.x) / (F.x - P.x);
            if (t > 0.0 && t < 1.0) {
                P = P + t * (F - P);
                open = on_figure(ps, P);
            }
        }
        const double L = std::hypot(F.x - P.x, F.y - P.y);
        // (An arm too short to draw is the equation's alone, and so is one
        // whose foot falls off the figure: a leaning force's line of action
        // passing far from the point.)
        if (L < 4.0 * s || !on_figure(ps, P) || !on_figure(ps, F)) continue;
        const Pt u{(F.x - P.x) / L, (F.y - P.y) / L};
        Pt n1{-u.y, u.x};
        if (n1.y < -1e-9 || (std::fabs(n1.y) <= 1e-9 && n1.x < 0.0)) n1 = -1.0 * n1;
        // Two forces on one line of action at one arm (a load's two
        // components at one point, a force and a reaction in line) share
        // its drawing.
        if (std::any_of(arms.begin(), arms.end(), [&](const Arm& o) {
                return std::hypot(o.P.x - P.x, o.P.y - P.y) < 0.5 && std::hypot(o.F.x - F.x, o.F.y - F.y) < 0.5 &&
                       o.arm->text == a.text;
            }))
            continue;
        arms.push_back({&a, P, F, L, u, n1, open});
    }
    // The shortest nearest the structure.
    std::stable_sort(arms.begin(), arms.end(), [](const Arm& x, const Arm& y) { return x.length < y.length; });
    const auto reach_along = [&](const Arm& arm, Pt n) {
        const Box tb = ps.d.text_box({0.0, 0.0}, "mm", arm.arm->text, font);
        return std::fabs(n.x) * (tb.x1 - tb.x0) / 2.0 + std::fabs(n.y) * (tb.y1 - tb.y0) / 2.0;
    };
    // The reactions' arrows as drawn, shafts and heads: a length on one
    // would read as the reaction's value.
    std::vector<std::pair<Pt, Pt>> reaction_strokes;
    for (const auto& [tail, tip] : ps.ctx.reaction_arrows)
        for (const auto& g : arrow_segments(tail, tip, 9.0 * s)) reaction_strokes.push_back(g);
    // The box a label at q takes, with a pixel round it.
    const auto box_at = [&](const Arm& arm, Pt q, const FontSpec& f) {
        return grow(ps.d.text_box(q, "mm", arm.arm->text, f), 1.0 * s, 1.0 * s);
    };
    const auto off_arrows = [&](const Box& b) {
        return std::none_of(reaction_strokes.begin(), reaction_strokes.end(),
                            [&](const auto& g) { return seg_hits_box(g.first, g.second, b); });
    };
    // Whether a label's box meets no member's line (nor the pixel of its
    // stroke either side), no mark and no joint's disc, to the pixel: the
    // placement's cost samples a long line and may pass the corner of a
    // box it clips, and a length over a member reads as the member's.
    std::vector<std::uint32_t> near;
    const auto off_marks = [&](const Box& b) {
        const auto meets = [&](const auto& store, const Box& q) {
            near.clear();
            store.near(q, near);
            return std::any_of(near.begin(), near.end(), [&](std::uint32_t k) {
                return draw::placement::seg_meets_box(store[k].first, store[k].second, q);
            });
        };
        if (meets(ps.ctx.segments, grow(b, 1.0 * s, 1.0 * s)) || meets(ps.ctx.marks, b)) return false;
        near.clear();
        ps.ctx.discs.near(b, near);
        return std::none_of(near.begin(), near.end(), [&](std::uint32_t k) {
            const Box& o = ps.ctx.discs[k];
            return o.x0 <= b.x1 && b.x0 <= o.x1 && o.y0 <= b.y1 && b.y0 <= o.y1;
        });
    };
    // Whether a label's box keeps off `segs`, the reactions' arrows and
    // every other mark, and inside the figure (where the placement would
    // move it in, away from its line).
    const auto off_segs = [&](const Box& b, const std::vector<std::pair<Pt, Pt>>& segs) {
        if (b.x0 < 2.0 * s || b.y0 < 2.0 * s || b.x1 > ps.W - 2.0 * s || b.y1 > ps.H - 2.0 * s) return false;
        return std::none_of(segs.begin(), segs.end(), [&](const auto& g) { return seg_hits_box(g.first, g.second, b); }) &&
               off_arrows(b) && off_marks(b);
    };
    // (Or on its line within an em of one, where the two lengths would
    // read as one text, "15.31 ft 17.50 ft", and the second would find
    // its place taken when it is written: `b` is grown by a pixel, the
    // boxes by two.)
    const auto meets_any = [s](const Box& b, const std::vector<Box>& boxes) {
        return std::any_of(boxes.begin(), boxes.end(), [&](const Box& o) {
            if (o.x0 < b.x1 && b.x0 < o.x1 && o.y0 < b.y1 && b.y0 < o.y1) return true;
            return std::min(o.y1, b.y1) - std::max(o.y0, b.y0) > 3.0 * s &&
                   std::max(o.x0 - b.x1, b.x0 - o.x1) + 3.0 * s < 12.0 * s;
        });
    };
    // The first free place of `places` for the label of `arm` off `segs`
    // and the boxes `taken` (labels to be placed with it), at its size or
    // smaller down to 8 px, and that size.
    const auto free_place = [&](const Arm& arm, const std::vector<Pt>& places,
                                const std::vector<std::pair<Pt, Pt>>& segs,
                                const std::vector<Box>& taken) -> std::optional<std::pair<Fit, double>> {
        for (double sz = font.size; sz >= std::trunc(8.0 * s); sz -= 1.0) {
            const FontSpec f{sz, "serif", "regular"};
            std::vector<Pt> apart;
            for (const Pt& q : places)
                if (const Box b = box_at(arm, q, f); off_segs(b, segs) && !meets_any(b, taken)) apart.push_back(q);
            if (apart.empty()) continue;
            const Fit fit_at = fit(ps.ctx, ps.d, apart, arm.arm->text, f, "mm", 2.0 * s, true);
            if (!fit_at.free) continue;
            if (const Box b = box_at(arm, fit_at.point, f); off_segs(b, segs) && !meets_any(b, taken))
                return std::pair{fit_at, sz};
        }
        return std::nullopt;
    };
    const auto put = [&](const Arm& arm, const Fit& at, double size) {
        text(ps.ctx, ps.d, at.point, arm.arm->text, size, color, "mm", "regular", "serif");
        ps.ctx.placed.push_back(grow(at.box, 2.0 * s, 2.0 * s));
        own_labels.push_back(ps.ctx.placed.items().back());
    };
    // The label of `arm` at the first free place of `places` off `segs`;
    // else on a leader from its own line (`tick`, its end on its row) to
    // the nearest free place, at its size or smaller; else where the
    // placement finds room round the first.
    const auto write = [&](const Arm& arm, const std::vector<Pt>& places, const std::vector<std::pair<Pt, Pt>>& segs,
                           Pt tick, const std::vector<Pt>& at_start = {}) {
        if (const auto at = free_place(arm, places, segs, {})) {
            put(arm, at->first, at->second);
            return;
        }
        // (Else by the start of its line, where the row begins at the
        // moment point: a skew arm's row across a long truss's panels
        // leaves no room by its tick nor along it, and the point's side,
        // out of the truss, often does.)
        if (const auto at = free_place(arm, at_start, segs, {})) {
            put(arm, at->first, at->second);
            return;
        }
        const Box structure = structure_box(ps.view);
        const auto refuse = [&](const Box& b) { return !off_segs(grow(b, 1.0 * s, 1.0 * s), segs); };
        // (From its tick, else from a point of its own line nearer the
        // moment point: the middle, three quarters or a quarter along;
        // last, from a line inside a closed panel of a truss, out across
        // the members round it where no way out between them is free.)
        const Pt start = tick - arm.length * arm.u;
        for (const bool across : {false, true})
            for (const double along : {1.0, 0.5, 0.75, 0.25})
                for (double sz = font.size; sz >= std::trunc(8.0 * s); sz -= 1.0 * s) {
                    const FontSpec f{std::trunc(sz), "serif", "regular"};
                    const Pt from = start + along * (tick - start);
                    if (const std::optional<LeaderFit> led =
                            leader_place(ps.ctx, ps.d, from, arm.arm->text, f, structure, refuse, {}, false, across)) {
                        draw_leader(ps.ctx, ps.d, *led, color);
                        put(arm, led->fit, f.size);
                        return;
                    }
                }
        // (No free place by its own line: at the least covered of them, at
        // the smallest size, rather than anywhere it would read as
        // another's; of those off the reactions' arrows where any is.)
        const FontSpec small{std::trunc(8.0 * s), "serif", "regular"};
        std::vector<Pt> clear;
        for (const Pt& q : places)
            if (off_arrows(box_at(arm, q, small))) clear.push_back(q);
        const Fit f = fit(ps.ctx, ps.d, clear.empty() ? places : clear, arm.arm->text, small, "mm", 2.0 * s, true);
        put(arm, f, small.size);
    };
    const auto draw_segs = [&](const std::vector<std::pair<Pt, Pt>>& segs, bool extensions_from_points) {
        for (std::size_t k = 0; k < segs.size(); ++k) {
            auto [p, q] = segs[k];
            if (p.x == q.x && p.y == q.y) continue;  // (an open arm's start)
            // (An extension line starts past the marks it runs along from
            // its point, a reaction's arrow there: over it, it would
            // recolour it; and breaks round the labels it passes.)
            if (extensions_from_points && (k == 1 || k == 2)) {
                p = past_marks_along(ps, p, q, s);
                for (const auto& [c, e] : off_shafts(ps, p, q, s))
                    for (const auto& [a, b] : round_labels(ps, c, e, s)) {
                        ps.d.line(a, b, color, w);
                        ps.ctx.marks.push_back({a, b});
                    }
                continue;
            }
            ps.d.line(p, q, color, w);
            ps.ctx.marks.push_back({p, q});
        }
    };
    // Every stroke inside the figure and above its bottom line, where its
    // notes stand.
    const auto within = [&](const std::vector<std::pair<Pt, Pt>>& segs) {
        return std::all_of(segs.begin(), segs.end(), [&](const auto& g) {
            for (const Pt& e : {g.first, g.second})
                if (e.x < 2.0 * s || e.y < 2.0 * s || e.x > ps.W - 2.0 * s || e.y > ps.H - 22.0 * s) return false;
            return true;
        });
    };
    // Each arm on a row of its own where one is clear: its line off the
    // other marks' lines and the labels, its label beside its middle (or
    // past its end) off every mark; the rest share a row by direction.
    std::vector<const Arm*> deferred;
    // The lines the extension lines of the arms not yet drawn may take:
    // from each one's force, across its arm either way, to the figure's
    // edge.  A label written on one, the extension line drawn later would
    // break round it, and the label would read as that arm's length.
    // (Its row unknown as yet, a label keeps off both ways where a row
    // leaves it room, and stands as before where none does.)
    const auto on_extension_to_come = [&](const Box& b, std::size_t from) {
        const double far = ps.W + ps.H;
        for (std::size_t k = from; k < arms.size(); ++k)
            for (const double side : {1.0, -1.0}) {
                const Pt n = side * arms[k].n1;
                if (seg_hits_box(arms[k].F + 5.0 * s * n, arms[k].F + far * n, b)) return true;
            }
        return std::any_of(deferred.begin(), deferred.end(), [&](const Arm* a) {
            return seg_hits_box(a->F - far * a->n1, a->F + far * a->n1, b);
        });
    };
    for (std::size_t index = 0; index < arms.size(); ++index) {
        const Arm& arm = arms[index];
        const Pt mid{(arm.P.x + arm.F.x) / 2.0, (arm.P.y + arm.F.y) / 2.0};
        bool done = false;
        for (const bool shy : {true, false})
        for (double off = 12.0; off <= 280.0 && !done; off += 4.0)
            for (const Pt& n : {arm.n1, -1.0 * arm.n1}) {
                const DrawnArm d = arm_marks(arm.P, arm.F, n, off * s, s, arm.open);
                if (!within(d.segs)) continue;
                const std::vector<std::pair<Pt, Pt>> line_and_ticks{d.segs[0], d.segs[3], d.segs[4]};
                if (runs_along_marks(ps, d.segs[0].first, d.segs[0].second, 5.0 * s) ||
                    meets_labels(ps, line_and_ticks, 1.0 * s))
                    continue;
                const Pt at = mid + (off * s + 3.0 * s + reach_along(arm, n)) * n;
                std::vector<Pt> places{at};
                for (const double slide : {12.0, -12.0, 24.0, -24.0, 36.0, -36.0})
                    if (std::fabs(slide) * s < arm.length / 2.0) places.push_back(at + slide * s * arm.u);
                // (A label wider than its arm: on the line's row past its
                // end at the force's side, where the row leaves room.)
                places.push_back(arm.F + off * s * n + (reach_along(arm, arm.u) + 6.0 * s) * arm.u);
                // (Keeping off the extension lines to come, by its tick
                // inside the row's end as well, either side of the row: a
                // skew arm whose foot falls by a level arm's force, whose
                // label past its tick would stand on that arm's extension.)
                if (shy)
                    for (const double side : {1.0, -1.0})
                        places.push_back(arm.F + off * s * n + side * (reach_along(arm, n) + 4.0 * s) * n -
                                         (reach_along(arm, arm.u) + 3.0 * s) * arm.u);
                const auto takes = [&](Pt q) {
                    const Box b = box_at(arm, q, font);
                    return off_segs(b, d.segs) && !(shy && on_extension_to_come(b, index + 1));
                };
                std::vector<Pt> apart;
                for (const Pt& q : places)
                    if (takes(q)) apart.push_back(q);
                if (apart.empty()) continue;
                const Fit f = fit(ps.ctx, ps.d, apart, arm.arm->text, font, "mm", 2.0 * s, true);
                if (!f.free || !takes(f.point)) continue;
                draw_segs(d.segs, true);
                put(arm, f, font.size);
                done = true;
                break;
            }
        if (!done) deferred.push_back(&arm);
    }
    // The rest, from one moment point along one direction, on one row as
    // baseline dimensions: a line from the point to each force's line of
    // action, all along the row, with a tick and an extension line at each
    // force and its label by its tick.
    while (!deferred.empty()) {
        const Arm& first = *deferred.front();
        std::vector<const Arm*> group, rest;
        for (const Arm* a : deferred)
            (std::hypot(a->P.x - first.P.x, a->P.y - first.P.y) < 0.5 && a->u.x * first.u.x + a->u.y * first.u.y > 0.999
                 ? group
                 : rest)
                .push_back(a);
        deferred = std::move(rest);
        const Arm* far = group.front();
        for (const Arm* a : group)
            if (a->length > far->length) far = a;
        // The places of a's label by its tick on the row `off` out along
        // n: either side of the row, before or past the tick, within a
        // line's height of the row, or on the row past it.
        const auto places_of = [&](const Arm& a, double off, Pt n) {
            const Pt tick = a.F + off * n;
            std::vector<Pt> places;
            for (const double lift : {0.0, 5.0})
                for (const double side : {1.0, -1.0}) {
                    const double r = reach_along(a, n) + (4.0 + lift) * s;
                    const Pt base = tick + side * r * n;
                    places.push_back(base - (reach_along(a, a.u) + 3.0 * s) * a.u);
                    places.push_back(base + (reach_along(a, a.u) + 3.0 * s) * a.u);
                    places.push_back(base);
                }
            // (On the row only past its tick: before it, its own line
            // would break at the label and stop short of its end.)
            places.push_back(tick + (reach_along(a, a.u) + 5.0 * s) * a.u);
            // (Last, either side of the middle of its own stretch of the
            // row, from the tick of the next shorter arm to its own.)
            double shorter = 0.0;
            for (const Arm* o : group)
                if (o->length < a.length) shorter = std::max(shorter, o->length);
            const double stretch = a.length - shorter;
            const Pt mid = tick - stretch / 2.0 * a.u;
            for (const double side : {1.0, -1.0}) places.push_back(mid + side * (reach_along(a, n) + 4.0 * s) * n);
            // (Then farther along that stretch either way, where it is long
            // enough to hold the label a label's width off either end: a
            // row high over a sloping truss's loads passes their labels
            // near its middle and by its tick.)
            const double half = reach_along(a, a.u) + 4.0 * s;
            for (const double t : {0.25, 0.75, 0.125, 0.875}) {
                const double back = t * stretch;
                if (back < half || stretch - back < half) continue;
                for (const double side : {1.0, -1.0})
                    places.push_back(tick - back * a.u + side * (reach_along(a, n) + 4.0 * s) * n);
            }
            return places;
        };
        std::stable_sort(group.begin(), group.end(), [](const Arm* x, const Arm* y) { return x->length < y->length; });
        // The places by the start of the row, before it or either side of
        // it: the shortest arm's alone, whose stretch of the row begins
        // there (by any other's label it would read as the shortest's);
        // each by the line's first stroke, past a letter the line breaks
        // round by the point.
        const auto places_at_start = [&](const Arm& a, double off, Pt n) {
            std::vector<Pt> places;
            if (&a != group.front() || a.open) return places;
            const Pt start = a.P + off * n;
            // (A stroke too short to read, between the tick and the letter,
            // is no line's start.)
            const std::vector<std::pair<Pt, Pt>> pieces = round_labels(ps, start, a.F + off * n, s);
            const auto readable = std::find_if(pieces.begin(), pieces.end(), [&](const auto& g) {
                return std::hypot(g.second.x - g.first.x, g.second.y - g.first.y) >= 3.0 * s;
            });
            if (readable == pieces.end()) return places;
            const Pt first = readable->first;
            const double before = reach_along(a, a.u) + 5.0 * s;
            std::vector<Pt> all{start - before * a.u};
            for (const double lift : {0.0, 5.0})
                for (const double side : {1.0, -1.0}) {
                    const Pt base = start + side * (reach_along(a, n) + (4.0 + lift) * s) * n;
                    all.push_back(base - (before - 2.0 * s) * a.u);
                    all.push_back(base + (reach_along(a, a.u) + 3.0 * s) * a.u);
                }
            for (const Pt& q : all) {
                const Box b = ps.d.text_box(q, "mm", a.arm->text, font);
                const double dx = std::max({b.x0 - first.x, 0.0, first.x - b.x1});
                const double dy = std::max({b.y0 - first.y, 0.0, first.y - b.y1});
                if (std::hypot(dx, dy) <= 10.0 * s) places.push_back(q);
            }
            return places;
        };
        // How many labels of the group find a free place by their ticks on
        // the row `off` out along n.
        const auto labels_fit = [&](double off, Pt n, bool with_start) {
            std::vector<Box> taken;
            std::size_t fitting = 0;
            for (const Arm* a : group) {
                std::vector<Pt> places = places_of(*a, off, n);
                if (with_start)
                    for (const Pt& q : places_at_start(*a, off, n)) places.push_back(q);
                if (const auto at = free_place(*a, places, {}, taken)) {
                    taken.push_back(grow(at->first.box, 2.0 * s, 2.0 * s));
                    ++fitting;
                }
            }
            return fitting;
        };
        // Its row: clear of the other lines and the labels, the nearest
        // (within 120 px) where its labels find free places by their ticks,
        // else, the shortest's label by the row's start as well, the
        // nearest where they do; else the clear one where the most do by
        // their ticks (the nearest of those); else the one inside the
        // figure that meets the fewest.
        std::optional<std::pair<double, Pt>> row, clear_row;
        std::size_t most = 0;
        std::optional<std::tuple<int, double, Pt>> least;
        // (Where none of those rows is clear, the rows between them, a
        // pixel apart from 8 px out, where the labels find free places:
        // a row that meets a joint's letter by a pixel, to be broken round
        // it into two lines, often has a clear one beside it.)
        // (Out to the figure's far edge, but for the rows between: a tall
        // roof truss whose loads' lines stand in narrow panels, where no row
        // across the panels nor below the rows of the other arms leaves room
        // by a tick, has room above its loads' names.)
        // (Last, where every row is refused, those rows again that cross
        // a near-parallel line in an X (runs_along_marks), where every
        // label fits: a skew arm over a sloping truss, whose rows across
        // or below it cross a chord or the level row of another arm a few
        // degrees off and whose rows above it meet the letters and the
        // loads' names, reads whole crossing the line rather than broken
        // round a letter.)
        const double farthest = std::max(280.0, std::max(ps.W, ps.H) / s);
        // (The moment point's letter: the letter nearest the point, by it.)
        std::optional<Box> point_letter;
        double nearest_letter = 18.0 * s;
        for (const Box& b : ps.ctx.letter_boxes) {
            const double d = std::hypot(std::max({b.x0 - first.P.x, 0.0, first.P.x - b.x1}),
                                        std::max({b.y0 - first.P.y, 0.0, first.P.y - b.y1}));
            if (d <= nearest_letter) nearest_letter = d, point_letter = b;
        }
        // (A search that takes the joints' letters and the loads' names
        // for moved off its rows, `relaxed`, takes a row only where every
        // label fits, and no other.)
        const std::vector<Box>* relaxed = nullptr;
        std::vector<std::pair<double, Pt>> found;  // (the rows it took before)
        const auto search = [&] {
        for (const bool crossing : {false, true})
        for (const bool fine : {false, true})
        for (const bool with_start : {false, true}) {
            if (crossing && (row || clear_row || (!fine && with_start))) break;
            if (fine && (row || clear_row)) break;
            for (double off = fine ? 8.0 : 12.0; off <= (fine ? 280.0 : farthest) && !row; off += fine ? 1.0 : 4.0)
                for (const Pt& n : {first.n1, -1.0 * first.n1}) {
                    if (fine && off >= 12.0 && std::fmod(off - 12.0, 4.0) == 0.0) continue;
                    const Pt p = first.P + off * s * n, q = far->F + off * s * n;
                    if (relaxed != nullptr && std::any_of(found.begin(), found.end(), [&](const auto& f) {
                            return f.first == off * s && f.second.x == n.x && f.second.y == n.y;
                        }))
                        continue;
                    // (Its lines inside the figure, and by each tick room for
                    // the label on one side of the row at least.)
                    bool inside = true;
                    for (const Arm* a : group) {
                        inside = inside && within(arm_marks(a->P, a->F, n, off * s, s, a->open).segs);
                        bool room = false;
                        for (const double side : {1.0, -1.0}) {
                            const Pt c = a->F + off * s * n + side * (reach_along(*a, n) + 4.0 * s) * n;
                            const Box b = ps.d.text_box(c, "mm", a->arm->text, font);
                            room = room || (b.x0 >= 2.0 * s && b.y0 >= 2.0 * s && b.x1 <= ps.W - 2.0 * s && b.y1 <= ps.H - 2.0 * s);
                        }
                        inside = inside && room;
                    }
                    if (!inside) continue;
                    // (Of the rows between, and of those that cross a
                    // line, the line may break round the point's letter by
                    // its start, as a line from a point begins past its
                    // letter, and round no other label: broken round a
                    // joint's letter or a load's name it reads as two
                    // lines.)
                    const bool past_letter = fine || crossing;
                    int faults = (runs_along_marks(ps, p, q, 5.0 * s, crossing) ? 2 : 0) +
                                 (meets_labels(ps, {{p, q}}, (past_letter ? 2.0 : 1.0) * s,
                                               past_letter ? point_letter : std::nullopt, relaxed)
                                      ? 1
                                      : 0);
                    // (Nor its extension lines at the forces through
                    // another's label: a line traded for another broken.)
                    if ((fine || crossing) && faults == 0)
                        for (const Arm* a : group)
                            if (meets_labels(ps, {arm_marks(a->P, a->F, n, off * s, s, a->open).segs[2]}, 1.0 * s,
                                             std::nullopt, relaxed))
                                faults = 1;
                    // (Worst, a row whose line meets a label at an arm's end:
                    // broken round it there, it would stop short of its tick,
                    // and the arm's length would not be shown.)
                    if (faults > 0)
                        for (const Arm* a : group) {
                            const DrawnArm d = arm_marks(a->P, a->F, n, off * s, s, a->open);
                            const Pt tick = d.segs[0].second;
                            if (meets_labels(ps, {{tick - 8.0 * s * a->u, tick}, d.segs[4]}, 1.0 * s, std::nullopt,
                                             relaxed)) {
                                faults += 4;
                                break;
                            }
                        }
                    if (faults == 0) {
                        // (Farther out, every third row is tried: one clear
                        // of a truss's panels and under its loads' arrows,
                        // where a label stands by its tick, rather than a
                        // nearer one across the panels whose label would go on
                        // a leader far from its arm.)
                        const bool tried = fine || off <= 120.0 || std::fmod(off - 120.0, 12.0) == 0.0;
                        const std::size_t fitting = tried ? labels_fit(off * s, n, with_start) : 0;
                        if (with_start) {
                            if (fitting == group.size()) {
                                row = {off * s, n};
                                break;
                            }
                            continue;
                        }
                        if (fine || crossing || relaxed != nullptr) {
                            // (One of those only where every label fits.)
                            if (fitting == group.size()) {
                                row = {off * s, n};
                                break;
                            }
                            continue;
                        }
                        if (!clear_row || fitting > most) clear_row = {off * s, n}, most = fitting;
                        if (fitting == group.size()) {
                            row = clear_row;
                            break;
                        }
                        continue;
                    }
                    if (with_start || fine || crossing || relaxed != nullptr) continue;
                    if (!least || std::pair{faults, off} < std::pair{std::get<0>(*least), std::get<1>(*least)})
                        least = std::tuple{faults, off, n};
                }
        }
        };
        search();
        if (!row) row = clear_row;
        const bool crossed = !row && least;  // a row that meets other marks
        if (!row && least) row = {std::get<1>(*least) * s, std::get<2>(*least)};
        if (!row) row = {12.0 * s, first.n1};
        const auto [off, n] = *row;
        // Its lines broken round a label but the point's letter and the
        // arms' own: each such line reads as two lines, two arms.  Where
        // some are, the row every label fits on with the joints' letters
        // and the loads' names elsewhere, its lines, extension lines and
        // ticks at the forces, and a band round each line, are kept for a
        // pass drawn again to place its labels off (render_at).
        int broken = 0;
        for (const Arm* a : group)
            if (meets_labels(ps, {{a->P + off * n, a->F + off * n}}, 1.5 * s, point_letter, &own_labels)) ++broken;
        ps.ctx.arms_broken += broken;
        // (A few such rows, the nearest first, each for a pass of its own:
        // a load's name may find no other place of its own off the first.)
        for (std::size_t k = 0; broken > 0 && ps.ctx.arm_rows_before.empty() && k < ARM_ROW_CHOICES; ++k) {
            row.reset(), clear_row.reset(), least.reset(), most = 0;
            relaxed = &movable;
            search();
            relaxed = nullptr;
            if (!row) break;
            found.push_back(*row);
            if (ps.ctx.arm_rows.size() <= k) ps.ctx.arm_rows.resize(k + 1);
            for (const Arm* a : group) {
                const DrawnArm d = arm_marks(a->P, a->F, row->second, row->first, s, a->open);
                const auto [p, q] = d.segs[0];
                for (const double side : {0.0, 3.0, -3.0})
                    ps.ctx.arm_rows[k].push_back({p + side * s * row->second, q + side * s * row->second});
                ps.ctx.arm_rows[k].push_back(d.segs[2]);
                ps.ctx.arm_rows[k].push_back(d.segs[4]);
            }
        }
        // The labels first, each by its tick off the other marks and
        // labels; then the lines, ticks and extension lines, broken round
        // every label they pass (the row is not clear: a line drawn
        // through a label would strike it out).
        std::vector<std::pair<Pt, Pt>> all;
        for (const Arm* a : group) {
            const DrawnArm d = arm_marks(a->P, a->F, n, off, s, a->open);
            all.insert(all.end(), d.segs.begin(), d.segs.end());
        }
        for (const Arm* a : group) {
            // (On a row broken round other labels, where the first free
            // place stands off the line, the free place nearest the tick:
            // the line's pieces say little of whose length it is, the tick
            // does.)
            const Pt tick = a->F + off * n;
            const auto off_line = [&](const Box& b) {
                const Pt from = a->P + off * n;
                const double L = std::hypot(tick.x - from.x, tick.y - from.y);
                double nearest = 1e300;
                for (double t = 0.0; t <= L; t += 2.0) {
                    const Pt e = from + t * a->u;
                    nearest = std::min(nearest, std::hypot(std::max({b.x0 - e.x, 0.0, e.x - b.x1}),
                                                           std::max({b.y0 - e.y, 0.0, e.y - b.y1})));
                }
                return nearest > 14.0 * s;
            };
            const auto first_free = crossed ? free_place(*a, places_of(*a, off, n), {}, {}) : std::nullopt;
            if (first_free && off_line(first_free->first.box)) {
                std::vector<Pt> near_tick = places_of(*a, off, n);
                const auto away = [&](Pt q) {
                    const Box b = box_at(*a, q, font);
                    return std::hypot(std::max({b.x0 - tick.x, 0.0, tick.x - b.x1}), std::max({b.y0 - tick.y, 0.0, tick.y - b.y1}));
                };
                std::stable_sort(near_tick.begin(), near_tick.end(), [&](Pt x, Pt y) { return away(x) < away(y); });
                bool put_near = false;
                for (const Pt& q : near_tick)
                    if (const auto at = free_place(*a, {q}, {}, {}); at && at->second == font.size) {
                        put(*a, at->first, at->second);
                        put_near = true;
                        break;
                    }
                if (put_near) continue;
            }
            write(*a, places_of(*a, off, n), {}, a->F + off * n, places_at_start(*a, off, n));
        }
        for (std::size_t k = 0; k < all.size(); ++k) {
            // (Each arm's extension lines, the second and third of its
            // strokes, start past the marks they run along from their
            // points, a member up to a row over a truss, and keep off the
            // reactions' shafts.)
            auto [p, q] = all[k];
            if (p.x == q.x && p.y == q.y) continue;  // (an open arm's start)
            const bool extension = k % 5 == 1 || k % 5 == 2;
            if (extension) p = past_marks_along(ps, p, q, s);
            const std::vector<std::pair<Pt, Pt>> pieces =
                extension ? off_shafts(ps, p, q, s) : std::vector<std::pair<Pt, Pt>>{{p, q}};
            for (const auto& [c, e] : pieces)
                for (const auto& [pa, pb] : round_labels(ps, c, e, s)) {
                    ps.d.line(pa, pb, color, w);
                    ps.ctx.marks.push_back({pa, pb});
                }
        }
    }
}

}  // namespace ui_tk::figure_render::pass
