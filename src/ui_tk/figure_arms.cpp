// The lever arms of a moment equation's figure: each force's perpendicular
// distance from the moment point drawn as a dimension line beside the
// perpendicular, from the point's level to the force's line of action,
// and labelled with its length as the equation prints it.
#include "ui_tk/figure_cuts_parts.hpp"

#include <algorithm>
#include <numeric>
#include <optional>
#include <tuple>

namespace ui_tk::figure_render::pass {

using namespace detail;

namespace {

// One arm as drawn: its line, the two extension lines and the end ticks.
struct DrawnArm {
    std::vector<std::pair<Pt, Pt>> segs;
};

DrawnArm arm_marks(Pt P, Pt F, Pt n, double off, double s) {
    const Pt a = off * n;
    const Pt p = P + a, f = F + a;
    const double L = std::hypot(f.x - p.x, f.y - p.y);
    const Pt u{(f.x - p.x) / L, (f.y - p.y) / L};
    const double start = std::min(5.0 * s, off / 2.0);
    DrawnArm out;
    out.segs.push_back({p, f});
    out.segs.push_back({P + start * n, p + 5.0 * s * n});
    out.segs.push_back({F + start * n, f + 5.0 * s * n});
    // Slanted ticks at the ends, as the dimension chains draw them.
    for (const Pt& e : {p, f}) out.segs.push_back({e - 4.0 * s * u + 4.0 * s * n, e + 4.0 * s * u - 4.0 * s * n});
    return out;
}

bool meets_labels(const Pass& ps, const std::vector<std::pair<Pt, Pt>>& segs, double gap) {
    std::vector<std::uint32_t> near;
    for (const auto& [p, q] : segs) {
        const Box reach{std::min(p.x, q.x) - gap, std::min(p.y, q.y) - gap, std::max(p.x, q.x) + gap,
                        std::max(p.y, q.y) + gap};
        near.clear();
        ps.ctx.placed.near(reach, near);
        for (const std::uint32_t k : near)
            if (seg_hits_box(p, q, grow(ps.ctx.placed[k], gap, gap))) return true;
    }
    return false;
}

// Whether the segment p-q runs along another mark of the figure (within
// `gap` px of one less than 20 degrees off parallel, as a row of another
// dimension or a member would), or leaves the figure.  Crossing a mark
// square on (a reaction's arrow, a load's line) is how a dimension line
// reads.
bool runs_along_marks(const Pass& ps, Pt p, Pt q, double gap) {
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
        if (std::fabs(u.x * v.y - u.y * v.x) > std::sin(20.0 * PI / 180.0)) continue;
        if (seg_gap(p, q, a, b) < gap) return true;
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
    std::optional<double> from;
    const double step = 0.5;
    for (double t = 0.0;; t = std::min(L, t + step)) {
        const bool in = inside(p + t * u);
        if (!in && !from) from = t;
        if ((in || t >= L) && from) {
            if (t - *from > 1.0) out.push_back({p + *from * u, p + t * u});
            from.reset();
        }
        if (t >= L) break;
    }
    return out;
}

}  // namespace

void arms_layer(Pass& ps) {
    if (ps.ctx.collecting || ps.scene.arms.empty()) return;
    const double s = ps.s;
    const double w = std::max(1.0, std::trunc(s));
    const FontSpec font{10.0 * s, "serif", "regular"};
    // The shortest nearest the structure.
    struct Arm {
        const SceneArm* arm;
        Pt P, F;
        double length;
    };
    std::vector<Arm> arms;
    for (const SceneArm& a : ps.scene.arms) {
        const Pt P = ps.view.p(a.from), F = ps.view.p(a.to);
        const double L = std::hypot(F.x - P.x, F.y - P.y);
        // (An arm too short to draw is the equation's alone.)
        if (L >= 4.0 * s) arms.push_back({&a, P, F, L});
    }
    std::stable_sort(arms.begin(), arms.end(), [](const Arm& x, const Arm& y) { return x.length < y.length; });
    // Two forces on one line of action at one arm (a load's two components
    // at one point, a force and a reaction in line) share its drawing.
    std::vector<std::tuple<Pt, Pt, std::string>> drawn;
    for (const Arm& arm : arms) {
        const auto same = [&](const auto& d) {
            return std::hypot(std::get<0>(d).x - arm.P.x, std::get<0>(d).y - arm.P.y) < 0.5 &&
                   std::hypot(std::get<1>(d).x - arm.F.x, std::get<1>(d).y - arm.F.y) < 0.5 &&
                   std::get<2>(d) == arm.arm->text;
        };
        if (std::any_of(drawn.begin(), drawn.end(), same)) continue;
        drawn.emplace_back(arm.P, arm.F, arm.arm->text);
        // (In the highlight colour, as the moment point: the figure is
        // about them, and the dimension chains keep their own colour.)
        const Rgb color = ps.ctx.palette.hil;
        const Pt u{(arm.F.x - arm.P.x) / arm.length, (arm.F.y - arm.P.y) / arm.length};
        // Below or right of the arm first (the loads take the room above
        // a beam), then the other side, each further off step by step.
        Pt n1{-u.y, u.x};
        if (n1.y < -1e-9 || (std::fabs(n1.y) <= 1e-9 && n1.x < 0.0)) n1 = -1.0 * n1;
        const Pt mid{(arm.P.x + arm.F.x) / 2.0, (arm.P.y + arm.F.y) / 2.0};
        // How far the label's box reaches from its middle along n.
        const Box tb = ps.d.text_box({0.0, 0.0}, "mm", arm.arm->text, font);
        const auto reach_along = [&](Pt n) {
            return std::fabs(n.x) * (tb.x1 - tb.x0) / 2.0 + std::fabs(n.y) * (tb.y1 - tb.y0) / 2.0;
        };
        struct Choice {
            double off;
            Pt n;
            Fit label;
        };
        std::optional<Choice> chosen;
        std::optional<std::tuple<int, double, Choice>> least;
        for (double off = 12.0; off <= 160.0 && !chosen; off += 4.0)
            for (const Pt& n : {n1, -1.0 * n1}) {
                const DrawnArm d = arm_marks(arm.P, arm.F, n, off * s, s);
                // (The line itself and the ticks clear of the other marks
                // and labels; the extension lines clear of the labels.)
                const std::vector<std::pair<Pt, Pt>> line(d.segs.begin(), d.segs.begin() + 1);
                const bool line_clear = !runs_along_marks(ps, line[0].first, line[0].second, 5.0 * s);
                // (The extension lines break round the labels they pass.)
                const std::vector<std::pair<Pt, Pt>> line_and_ticks{d.segs[0], d.segs[3], d.segs[4]};
                const bool labels_clear = !meets_labels(ps, line_and_ticks, 1.0 * s);
                // The label beside the line's middle, on its far side.
                const Pt at = mid + (off * s + 3.0 * s + reach_along(n)) * n;
                std::vector<Pt> places{at};
                for (const double slide : {12.0, -12.0, 24.0, -24.0, 36.0, -36.0})
                    if (std::fabs(slide) * s < arm.length / 2.0) places.push_back(at + slide * s * u);
                // (A label wider than its arm: on the line's row past its
                // end at the force's side, where the row leaves room.)
                places.push_back(arm.F + off * s * n + (reach_along(u) + 6.0 * s) * u);
                // (Only places off its own lines: a label wider than its arm
                // would meet the extension lines.)
                const auto off_own = [&](Pt q) {
                    const Box b = grow(ps.d.text_box(q, "mm", arm.arm->text, font), 1.0 * s, 1.0 * s);
                    return std::none_of(d.segs.begin(), d.segs.end(),
                                        [&](const auto& g) { return seg_hits_box(g.first, g.second, b); });
                };
                std::vector<Pt> apart;
                for (const Pt& q : places)
                    if (off_own(q)) apart.push_back(q);
                const Fit f = apart.empty() ? Fit{places.front(), ps.d.text_box(places.front(), "mm", arm.arm->text, font), false}
                                            : fit(ps.ctx, ps.d, apart, arm.arm->text, font, "mm", 2.0 * s, true);
                const bool box_clear = f.free && off_own(f.point);
                if (line_clear && labels_clear && box_clear) {
                    chosen = Choice{off * s, n, f};
                    break;
                }
                const int faults = (line_clear ? 0 : 2) + (labels_clear ? 0 : 2) + (box_clear ? 0 : 1);
                if (!least || std::pair{faults, off} < std::pair{std::get<0>(*least), std::get<1>(*least)})
                    least = std::tuple{faults, off, Choice{off * s, n, f}};
            }
        const Choice c = chosen ? *chosen : std::get<2>(*least);
        const DrawnArm d = arm_marks(arm.P, arm.F, c.n, c.off, s);
        for (std::size_t k = 0; k < d.segs.size(); ++k) {
            auto [p, q] = d.segs[k];
            // (An extension line starts past the marks it runs along from
            // its point, a reaction's arrow there: over it, it would
            // recolour it.)
            if (k == 1 || k == 2) {
                p = past_marks_along(ps, p, q, s);
                for (const auto& [a, b] : round_labels(ps, p, q, s)) {
                    ps.d.line(a, b, color, w);
                    ps.ctx.marks.push_back({a, b});
                }
                continue;
            }
            ps.d.line(p, q, color, w);
            ps.ctx.marks.push_back({p, q});
        }
        if (c.label.free) {
            text(ps.ctx, ps.d, c.label.point, arm.arm->text, font.size, color, "mm", "regular", "serif");
            ps.ctx.placed.push_back(grow(c.label.box, 2.0 * s, 2.0 * s));
        } else {
            const Pt at = mid + (c.off + 3.0 * s + reach_along(c.n)) * c.n;
            text(ps.ctx, ps.d, at, arm.arm->text, font.size, color, "mm", "regular", "serif",
                 {12.0 * s * u, -12.0 * s * u, 8.0 * s * c.n, 16.0 * s * c.n}, false, 8.0 * s, 5);
        }
    }
}

}  // namespace ui_tk::figure_render::pass
