// The distributed loads' arrows on the drafting canvas: loads meeting end
// to end keep an end arrow each where their intensities differ and share
// one where they are equal; every distributed load's arrows stand at one
// pitch across the canvas, an arrow at each end, and a load entered in
// pieces along a line is spaced as one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "canvas_corpus.hpp"
#include "canvas_reading.hpp"
#include "core/numtext.hpp"
#include "draw/render.hpp"

namespace {

using namespace canvas_corpus;

// The intensity of a distributed load at its start (0) or end (1).
double end_intensity(const Load& l, int e) {
    const std::string t = l.type.value_or("");
    if (t == "udl") return l.w_kNpm.value_or(0.0);
    if (t == "trapezoid") return e == 0 ? l.w1_kNpm.value_or(0.0) : l.w2_kNpm.value_or(0.0);
    if (t == "triangle") return (l.direction == std::optional<std::string>("RtoL")) == (e == 0) ? l.wmax_kNpm.value_or(0.0) : 0.0;
    return 0.0;
}

// A line of two to four members (level or sloping; a beam on supports or
// a frame's beam on columns), each under a uniform, trapezoidal or
// triangular load over its whole length, neighbours' intensities at their
// shared joint now equal, now not.
Drawing loads_end_to_end(Rng& r, std::uint64_t seed) {
    Drawing d;
    d.name = "line of loads end to end, seed " + core::num::integer(static_cast<std::int64_t>(seed));
    const double slope = r.chance(0.3) ? -0.3 : 0.0, y0 = r.chance(0.4) ? -3.5 : 0.0;
    const int n = r.integer(2, 4);
    std::vector<double> xs{0.0};
    for (int k = 0; k < n; ++k) xs.push_back(xs.back() + r.stepped(1.0, 6.0, 0.5));
    const auto y_at = [&](double x) { return y0 + slope * x; };
    for (int k = 0; k < n; ++k) d.member(xs[k], y_at(xs[k]), xs[k + 1], y_at(xs[k + 1]));
    if (y0 != 0.0) {
        d.member(0.0, 0.0, 0.0, y_at(0.0));
        d.support(0.0, 0.0, "Fixed");
    } else {
        d.support(0.0, 0.0, "Hinge");
        d.support(xs.back(), y_at(xs.back()), "Roller");
    }
    double carried = r.stepped(4, 20, 2);  // the intensity the last load ended at
    for (int k = 0; k < n; ++k) {
        const draw::Id m = d.dg->members[static_cast<std::size_t>(k)].id;
        const bool same = r.chance(0.5);
        const double w_start = same ? carried : r.stepped(4, 20, 2);
        const int kind = r.integer(0, 2);
        Load& l = d.add(kind == 0 ? "udl" : kind == 1 ? "trapezoid" : "triangle", "member");
        l.member_id = m;
        l.axis_dir = "down";
        if (kind == 0) {
            l.w_kNpm = w_start;
            l.start = 0.0;
            l.end = d.length(m);
            carried = w_start;
        } else if (kind == 1) {
            l.w1_kNpm = w_start;
            l.w2_kNpm = r.stepped(4, 20, 2);
            carried = *l.w2_kNpm;
        } else {
            l.wmax_kNpm = w_start;
            l.direction = "RtoL";
            carried = 0.0;
            if (r.chance(0.5)) {
                l.wmax_kNpm = r.stepped(4, 20, 2);
                l.direction = "LtoR";
                carried = *l.wmax_kNpm;
            }
        }
    }
    return d;
}

// A distributed load's arrows as drawn (width 1, an item of its own or
// one it shares), each as its head's share of the way along its span.
struct LoadArrows {
    std::vector<double> at;                  // shares along the span, rising
    std::vector<const Arrow*> arrows;
    double span = 0.0;                       // px
    std::vector<double> points;              // point loads' heads on their line, as shares
};

LoadArrows arrows_of(const Drawn& d, const Load& l, const draw::DrawingStore& dg, const draw::ViewState& v,
                     const std::set<std::int64_t>* points_count = nullptr) {
    LoadArrows out;
    const draw::MemberRow* m = nullptr;
    for (const auto& row : dg.members)
        if (l.member_id == row.id) m = &row;
    if (!m) return out;
    const double L = std::hypot(m->x1 - m->x0, m->y1 - m->y0);
    const double s0 = std::clamp(l.start.value_or(0.0), 0.0, L), s1 = std::clamp(l.end.value_or(L), s0, L);
    const auto a = draw::to_canvas(v, m->x0 + (m->x1 - m->x0) * s0 / L, m->y0 + (m->y1 - m->y0) * s0 / L);
    const auto b = draw::to_canvas(v, m->x0 + (m->x1 - m->x0) * s1 / L, m->y0 + (m->y1 - m->y0) * s1 / L);
    const double ax = a[0], ay = a[1], vx = double(b[0]) - ax, vy = double(b[1]) - ay;
    out.span = std::hypot(vx, vy);
    if (!(out.span > 0.0)) return out;
    std::vector<std::pair<double, const Arrow*>> found;
    for (const Arrow& ar : d.arrows)
        if (std::find(ar.loads.begin(), ar.loads.end(), l.id) != ar.loads.end())
            found.push_back({((ar.x - ax) * vx + (ar.y - ay) * vy) / (out.span * out.span), &ar});
    std::sort(found.begin(), found.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
    // A point load's arrow drawn in the stead of one of them (its head
    // where theirs would be, pointing their way) counts as theirs.
    if (found.size() >= 2 && points_count) {
        const Arrow& f = *found.front().second;
        const double hx = vx, hy = vy, hl = out.span, before = found.front().first * hl;
        for (const Arrow& ar : d.arrows) {
            if (ar.loads.size() != 1 || !points_count->count(ar.loads[0]) || ar.ux * f.ux + ar.uy * f.uy < 0.996) continue;
            const double along = hl > 0 ? ((ar.x - f.x) * hx + (ar.y - f.y) * hy) / hl : 0.0;
            const double off = hl > 0 ? std::fabs((ar.x - f.x) * hy - (ar.y - f.y) * hx) / hl : std::hypot(ar.x - f.x, ar.y - f.y);
            if (off <= 3.0 && along >= -before - 3.0 && along <= hl - before + 3.0)
                out.points.push_back(((ar.x - ax) * vx + (ar.y - ay) * vy) / (out.span * out.span));
        }
    }
    for (const auto& [t, ar] : found) {
        out.at.push_back(t);
        out.arrows.push_back(ar);
    }
    return out;
}

// Loads end to end along a line, seeded, at two canvas sizes and three
// zooms: at a joint where the two intensities differ each load keeps an
// end arrow of its own there, set apart so that neither head lies over
// the other; where they are equal the two share one arrow there.
TEST(CanvasLabelCorpus, LoadsMeetingEndToEndKeepAnEndArrowEachWhereTheirIntensitiesDiffer) {
    int differ = 0, equal = 0;
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        Rng r(seed * 7727);
        Drawing d = loads_end_to_end(r, seed);
        at_each_view(d, {LARGE, LAPTOP}, {1.0, 1.5, 2.5},
                     [&](const draw::ViewState& view, const Drawn& drawn, const Outcome& o, const std::string& at,
                         const std::array<double, 2>&) {
            EXPECT_EQ(o.faults, "") << at;
            for (std::size_t k = 0; k + 1 < d.loads.size(); ++k) {
                const Load &a = *d.loads[k], &b = *d.loads[k + 1];
                const LoadArrows ea = arrows_of(drawn, a, *d.dg, view), eb = arrows_of(drawn, b, *d.dg, view);
                ASSERT_GE(ea.at.size(), 2u) << at;
                ASSERT_GE(eb.at.size(), 2u) << at;
                const Arrow &last = *ea.arrows.back(), &first = *eb.arrows.front();
                // Both stand within a few px of their joint.
                EXPECT_LT((1.0 - ea.at.back()) * ea.span, 8.0) << at << ", load " << a.id;
                EXPECT_LT(eb.at.front() * eb.span, 8.0) << at << ", load " << b.id;
                if (std::fabs(end_intensity(a, 1) - end_intensity(b, 0)) < 1e-9) {
                    ++equal;
                    // One arrow (on this canvas, which tags no item
                    // twice, two drawn exactly alike).
                    const bool one = std::hypot(last.x - first.x, last.y - first.y) < 0.01 &&
                                     std::hypot(last.tail_x - first.tail_x, last.tail_y - first.tail_y) < 0.01;
                    EXPECT_TRUE(one) << at << ": loads " << a.id << " and " << b.id
                                             << " of one intensity at their joint draw two arrows there, at ("
                                             << last.x << ", " << last.y << ") from (" << last.tail_x << ", "
                                             << last.tail_y << ") and (" << first.x << ", " << first.y << ") from ("
                                             << first.tail_x << ", " << first.tail_y << ")";
                } else {
                    ++differ;
                    EXPECT_GE(std::hypot(last.x - first.x, last.y - first.y), 7.0)
                        << at << ": the end arrows of loads " << a.id << " and " << b.id
                        << " at their joint lie one over the other";
                }
            }
        });
    }
    EXPECT_GT(differ, 30);
    EXPECT_GT(equal, 30);
}

// Every distributed load's arrows, on the seeded corpus and on loads end
// to end, at two canvas sizes and three zooms: evenly spaced, at one
// spacing near a fixed pitch for the whole canvas (about 38 px; each load
// a whole number of spaces as near it as its length allows), an arrow at
// each end; a load entered in pieces of 2, 2, 4, 2 and 2 m along a line
// is spaced as one.
TEST(CanvasLabelCorpus, DistributedLoadsAreSpacedAtOnePitchAcrossTheCanvas) {
    constexpr double PITCH = 38.0;
    std::vector<Drawing> corpus;
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        Rng r(seed * 3571);
        corpus.push_back(beam(r, seed));
        corpus.push_back(frame(r, seed));
        corpus.push_back(loads_end_to_end(r, seed));
    }
    Drawing pieces;
    pieces.name = "a load in pieces of 2, 2, 4, 2 and 2 m";
    {
        double x = 0.0;
        for (const double len : {2.0, 2.0, 4.0, 2.0, 2.0}) {
            const draw::Id m = pieces.member(x, 0.0, x + len, 0.0);
            Load& l = pieces.add("udl", "member");
            l.member_id = m;
            l.w_kNpm = 10.0;
            l.axis_dir = "down";
            x += len;
        }
        pieces.support(0.0, 0.0, "Hinge");
        pieces.support(x, 0.0, "Roller");
    }
    corpus.push_back(pieces);
    int checked = 0;
    for (Drawing& d : corpus)
        at_each_view(d, {LARGE, LAPTOP}, {1.0, 1.5, 2.5},
                     [&](const draw::ViewState& view, const Drawn& drawn, const Outcome&, const std::string& at,
                         const std::array<double, 2>&) {
            double least = 1e300, most = 0.0;
            std::vector<double> run;  // the pieces' arrows along the line
            std::set<std::int64_t> points;
            for (const auto& l : d.loads)
                if (l->type == std::optional<std::string>("point")) points.insert(l->id);
            for (const auto& l : d.loads) {
                const std::string t = l->type.value_or("");
                if (t != "udl" && t != "trapezoid" && t != "triangle") continue;
                const LoadArrows la = arrows_of(drawn, *l, *d.dg, view, &points);
                if (la.span < 2.0) continue;
                // An arrow at each end (a point load's at its place counts).
                const auto end_held = [&](double t_end, std::size_t k) {
                    if (!la.at.empty() && std::fabs(la.at[k] - t_end) * la.span < 8.0) return true;
                    return std::any_of(la.points.begin(), la.points.end(),
                                       [&](double t) { return std::fabs(t - t_end) * la.span < 8.0; });
                };
                EXPECT_TRUE(end_held(0.0, 0) || la.at.empty()) << at << ": load " << l->id << " has no arrow at its start";
                EXPECT_TRUE(!la.at.empty() && end_held(1.0, la.at.size() - 1))
                    << at << ": load " << l->id << " has no arrow at its end";
                for (std::size_t k = 0; k + 1 < la.at.size(); ++k) {
                    const double gap = (la.at[k + 1] - la.at[k]) * la.span;
                    // (A point load's arrow drawn in the stead of one.)
                    if (std::any_of(la.points.begin(), la.points.end(),
                                    [&](double t) { return t > la.at[k] + 1e-3 && t < la.at[k + 1] - 1e-3; }))
                        continue;
                    // (An end arrow may stand a few px inside its load.)
                    const bool end_gap = k == 0 || k + 2 == la.at.size();
                    if (la.span >= 1.5 * PITCH) {
                        least = std::min(least, gap + (end_gap ? 6.0 : 0.0));
                        most = std::max(most, gap - (end_gap ? 6.0 : 0.0));
                    }
                }
                if (&d == &corpus.back()) {
                    const auto a0 = draw::to_canvas(view, 0.0, 0.0);
                    for (const Arrow* ar : la.arrows) run.push_back(ar->x - double(a0[0]));
                }
                ++checked;
            }
            if (most > 0.0) {
                EXPECT_GE(least, 0.5 * PITCH) << at;
                EXPECT_LE(most, 1.75 * PITCH) << at;
                EXPECT_LE(most, 2.0 * least) << at << ": spacings from " << least << " to " << most << " px";
            }
            if (!run.empty()) {
                std::sort(run.begin(), run.end());
                run.erase(std::unique(run.begin(), run.end(), [](double a, double b) { return std::fabs(a - b) < 0.5; }),
                          run.end());
                double lo = 1e300, hi = 0.0;
                for (std::size_t k = 0; k + 1 < run.size(); ++k) {
                    lo = std::min(lo, run[k + 1] - run[k]);
                    hi = std::max(hi, run[k + 1] - run[k]);
                }
                EXPECT_LE(hi, lo * 1.05 + 1.0) << at << ": the pieces' arrows are spaced from " << lo << " to " << hi;
            }
        });
    EXPECT_GT(checked, 200);
}

}  // namespace
