// The checks of the figure corpus where a force diagram's members meet at
// a joint: the bands' washes apart, each end value by its own member's
// ordinate, and the figure's leaders neither crossing, crossing over nor
// running together (figure_corpus_checks_detail.hpp).
#include "figure_corpus_checks_detail.hpp"

#include "ui_tk/washed_bands.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace figure_corpus {

namespace {

// Each two of a figure's leaders that cross, a line each; and, with
// `over` (a beam's figure, whose leaders all run to one line), that cross
// over, each value's text plainly nearer the other's ordinate end than
// its own leader's start (by more than a seventh of that): a reader pairs
// each value with the other's ordinate (two long leaders from either side
// of a beam that would cross if drawn on, one value above the beam led to
// the farther support, the other below it to the nearer).
// How much of segment p–q runs within `by` of segment u–v.
double length_beside(Pt p, Pt q, Pt u, Pt v, double by) {
    if (std::min(p.x, q.x) > std::max(u.x, v.x) + by || std::min(u.x, v.x) > std::max(p.x, q.x) + by ||
        std::min(p.y, q.y) > std::max(u.y, v.y) + by || std::min(u.y, v.y) > std::max(p.y, q.y) + by)
        return 0.0;
    const double L = std::hypot(q.x - p.x, q.y - p.y);
    const int steps = std::max(1, static_cast<int>(std::ceil(L / 0.25)));
    double beside = 0.0;
    for (int k = 0; k < steps; ++k) {
        const double t = (k + 0.5) / steps;
        if (to_segment({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t}, u, v) <= by) beside += L / steps;
    }
    return beside;
}

std::string crossing_leaders(const std::vector<Leader>& drawn, double s, bool over, bool apart) {
    std::ostringstream out;
    for (std::size_t a = 0; a < drawn.size(); ++a)
        for (std::size_t b = a + 1; b < drawn.size(); ++b) {
            const Leader &p = drawn[a], &q = drawn[b];
            const Box pb = inner(p.label->box), qb = inner(q.label->box);
            // (With `apart`, nor do two run side by side, within 4 px
            // (times s) of each other over more than 10 px, nor one pass
            // within 4 px of the other's start 4 px or more from its own,
            // nor two start within 2 px of each other: the eye cannot tell
            // which ordinate's end each leads from.)
            const double by = 4.0 * s;
            const auto together = [&]() -> std::optional<std::pair<double, double>> {
                const double beside =
                    std::max(length_beside(p.from, p.to, q.from, q.to, by), length_beside(q.from, q.to, p.from, p.to, by));
                const double starts = std::hypot(p.from.x - q.from.x, p.from.y - q.from.y);
                const double passes = starts < 2.0 * s ? starts
                                      : starts >= by   ? std::min(to_segment(p.from, q.from, q.to), to_segment(q.from, p.from, p.to))
                                                       : by;
                if (passes < by || beside > 10.0 * s) return std::pair{beside, starts};
                return std::nullopt;
            };
            std::optional<std::pair<double, double>> run;
            if (lines_cross(p.from, p.to, q.from, q.to))
                out << "  the leaders of " << show(*p.label) << " and " << show(*q.label) << " cross\n";
            else if (apart && (run = together()))
                out << "  the leaders of " << show(*p.label) << " and " << show(*q.label) << " run together: "
                    << run->first / s << " px (over s) of them within " << by / s << " px, their starts "
                    << run->second / s << " px apart\n";
            else if (over && distance(pb, q.from) < 0.85 * distance(pb, p.from) &&
                     distance(qb, p.from) < 0.85 * distance(qb, q.from))
                out << "  the leaders of " << show(*p.label) << " and " << show(*q.label)
                    << " cross over: each value stands nearer the other's ordinate than its own (" << distance(pb, q.from) / s
                    << " and " << distance(qb, p.from) / s << " px over s, against " << distance(pb, p.from) / s << " and "
                    << distance(qb, q.from) / s << ")\n";
        }
    return out.str();
}

}  // namespace

// Where members of a diagram meet at a joint at an angle, each reads as
// its own: no two bands' washes overlap there (nor is a patch of them
// washed in a colour of neither band's, which reads as neither's sign),
// and each end value drawn there stands nearer its own member's band at
// the joint, as washed, than any other member's there: its text by its
// ordinate, or its leader's start (its ordinate's end) where it has one.  And
// with `leaders`, no two of the figure's leaders cross, a beam's with no
// knee as well (nor cross over, a beam's always, a frame's while its
// check is on: frame_leaders_crossed_over_checked).
std::string joint_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s,
                         const std::vector<DiagramLabelRecord>& layout, bool leaders, bool apart) {
    if (!scene.diagram) return "";
    std::ostringstream out;
    const SceneDiagram& diag = *scene.diagram;
    const double amp = ordinate_scale(diag, view, s);
    const std::vector<const DiagramMember*> members = drawn_members(diag, view);
    // Each joint's members there, with the way each runs from it, and each
    // one's ordinate at the joint.
    struct End {
        const DiagramMember* m;
        Pt u;
        Pt tip;
        double value;
    };
    std::map<std::string, std::vector<End>> at;
    for (const DiagramMember* m : members) {
        if (m->points.empty()) continue;
        const Pt A = view.p(view.at_node(m->i)), B = view.p(view.at_node(m->j));
        const Pt MA = view.at_node(m->i), MB = view.at_node(m->j);
        const double L = std::hypot(MB.x - MA.x, MB.y - MA.y);
        const Pt t{(MB.x - MA.x) / L, (MB.y - MA.y) / L};
        for (const bool i_end : {true, false}) {
            const Pt J = i_end ? A : B, far = i_end ? B : A;
            const double v = i_end ? m->points.front().second : m->points.back().second;
            at[i_end ? m->i : m->j].push_back({m, unit(far - J), {J.x - t.y * v * amp, J.y - t.x * v * amp}, v});
        }
    }
    // The joints where two meet at an angle.
    std::vector<std::pair<std::string, Pt>> knees;
    for (const auto& [joint, ends] : at) {
        bool angled = false;
        for (std::size_t a = 0; a < ends.size() && !angled; ++a)
            for (std::size_t b = a + 1; b < ends.size() && !angled; ++b)
                angled = std::fabs(ends[a].u.x * ends[b].u.y - ends[a].u.y * ends[b].u.x) >= 0.1 ||
                         ends[a].u.x * ends[b].u.x + ends[a].u.y * ends[b].u.y > 0.0;
        if (angled) knees.push_back({joint, view.p(view.at_node(joint))});
    }
    // (With no knee, a beam's, only its leaders are checked, crossed over
    // too.)
    if (knees.empty()) return leaders ? crossing_leaders(leaders_of(ops, s), s, true, apart) : "";
    // (A crowded frame's joints, where two bands are each deeper than
    // their own members are long, overlap along the members: not counted.)
    const auto crowded_at = [&](const std::string& joint) {
        const std::vector<End>& ends = at[joint];
        const auto band_of = [&](const End& e) {
            const Pt A = view.p(view.at_node(e.m->i)), B = view.p(view.at_node(e.m->j));
            double depth = 0.0;
            for (const auto& [x, v] : e.m->points) depth = std::max(depth, std::fabs(v) * amp);
            return figure_test::JointBand{A, B, {}, depth};
        };
        for (std::size_t a = 0; a < ends.size(); ++a)
            for (std::size_t b = a + 1; b < ends.size(); ++b)
                if (figure_test::crowded(band_of(ends[a]), band_of(ends[b]), ends[a].u, ends[b].u)) return true;
        return false;
    };
    // The washes: each of the band's two tints, and none overlapping
    // another within a band's depth of a knee (each pixel's middle counted
    // once for each wash it lies in).
    const auto [pos, neg] = dt::diagram_colors(Palette{}, diag.quantity);
    const Rgb tints[2] = {dt::tint(pos), dt::tint(neg)};
    // (A figure drawn again, larger, on the same canvas washes its bands
    // again: each drawing's washes come in one run, counted on their own.)
    std::vector<const Op*> washes;
    std::vector<std::size_t> run_of;
    std::size_t runs = 0;
    bool in_run = false;
    for (const Op& op : ops) {
        const bool wash = op.kind == "polygon" && op.alpha < 1.0 && op.pts.size() >= 3 && op.fill;
        if (wash && !in_run) ++runs;
        in_run = wash;
        if (wash) washes.push_back(&op), run_of.push_back(runs);
    }
    bool mixed = false;
    for (const Op* w : washes)
        if (!mixed && !(*w->fill == pos) && !(*w->fill == neg) && !(*w->fill == tints[0]) && !(*w->fill == tints[1])) {
            out << "  a patch of the diagram is washed in a colour of neither sign's\n";
            mixed = true;
        }
    const double reach = 50.0 * s;
    // (Where two members cross between their joints, a crossed panel's
    // braces, their bands overlap there and not at a joint: a pixel nearer
    // such a crossing than the joint is not counted.)
    std::vector<Pt> crossings;
    for (std::size_t a = 0; a < members.size(); ++a)
        for (std::size_t b = a + 1; b < members.size(); ++b) {
            const Pt p = view.p(view.at_node(members[a]->i)), q = view.p(view.at_node(members[a]->j));
            const Pt u = view.p(view.at_node(members[b]->i)), v = view.p(view.at_node(members[b]->j));
            const double den = (q.x - p.x) * (v.y - u.y) - (q.y - p.y) * (v.x - u.x);
            if (std::fabs(den) < 1e-9) continue;
            const double t = ((u.x - p.x) * (v.y - u.y) - (u.y - p.y) * (v.x - u.x)) / den;
            const double w = ((u.x - p.x) * (q.y - p.y) - (u.y - p.y) * (q.x - p.x)) / den;
            if (t > 1e-3 && t < 1.0 - 1e-3 && w > 1e-3 && w < 1.0 - 1e-3) crossings.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
        }
    for (const auto& [joint, J] : knees) {
        if (crowded_at(joint)) continue;
        std::vector<Pt> near_crossings;
        for (const Pt& X : crossings)
            if (std::hypot(X.x - J.x, X.y - J.y) < 4.0 * reach) near_crossings.push_back(X);
        const int x0 = static_cast<int>(std::floor(J.x - reach)), y0 = static_cast<int>(std::floor(J.y - reach));
        const int n = static_cast<int>(std::ceil(2.0 * reach)) + 1;
        std::ptrdiff_t twice = 0;
        for (std::size_t run = 1; run <= runs; ++run) {
            std::vector<unsigned char> count(static_cast<std::size_t>(n) * n, 0);
            for (std::size_t k = 0; k < washes.size(); ++k) {
                if (run_of[k] != run) continue;
                const Op* w = washes[k];
                Box e{1e300, 1e300, -1e300, -1e300};
                for (const Pt& p : w->pts) e = {std::min(e.x0, p.x), std::min(e.y0, p.y), std::max(e.x1, p.x), std::max(e.y1, p.y)};
                const int cx0 = std::max(0, static_cast<int>(std::floor(e.x0)) - x0);
                const int cx1 = std::min(n - 1, static_cast<int>(std::ceil(e.x1)) - x0);
                const int cy0 = std::max(0, static_cast<int>(std::floor(e.y0)) - y0);
                const int cy1 = std::min(n - 1, static_cast<int>(std::ceil(e.y1)) - y0);
                for (int cy = cy0; cy <= cy1; ++cy)
                    for (int cx = cx0; cx <= cx1; ++cx) {
                        // (A pixel sampled a hair off its middle: a cut at
                        // 45 degrees through a joint at whole pixels runs
                        // through the middles, which the two bands cut
                        // there share as an edge.)
                        const Pt c{x0 + cx + 0.5137, y0 + cy + 0.5291};
                        bool in = false;
                        for (std::size_t a = 0, b = w->pts.size() - 1; a < w->pts.size(); b = a++) {
                            const Pt p = w->pts[a], q = w->pts[b];
                            if ((p.y > c.y) != (q.y > c.y) && c.x < (q.x - p.x) * (c.y - p.y) / (q.y - p.y) + p.x) in = !in;
                        }
                        if (in && std::none_of(near_crossings.begin(), near_crossings.end(), [&](Pt X) {
                                return std::hypot(c.x - X.x, c.y - X.y) < std::hypot(c.x - J.x, c.y - J.y);
                            }))
                            ++count[static_cast<std::size_t>(cy) * n + cx];
                    }
            }
            twice = std::max(twice, std::count_if(count.begin(), count.end(), [](unsigned char c) { return c > 1; }));
        }
        // (A few pixels along a shared edge may count for both.)
        if (static_cast<double>(twice) > 4.0 * std::max(1.0, s))
            out << "  at " << joint << " two bands' washes overlap (" << twice << " px)\n";
    }
    // The end values at the knees.
    const std::vector<Band> washed = washed_bands(diag, view, amp, s);
    const std::vector<Leader> drawn_leaders = leaders_of(ops, s);
    for (const DiagramLabelRecord& r : layout) {
        if (r.left_out) continue;
        const Op* text = nullptr;
        for (const Op& t : ops)
            if (t.kind == "text" && t.text == r.text && std::hypot(centre_of(t.box).x - r.x, centre_of(t.box).y - r.y) <= 3.0 * s)
                text = &t;
        if (text == nullptr) continue;
        const Pt source{r.source_x, r.source_y};
        for (const auto& [joint, J] : knees) {
            const std::vector<End>& ends = at[joint];
            const auto own = std::find_if(ends.begin(), ends.end(), [&](const End& e) {
                return e.m->member == r.member && std::hypot(e.tip.x - source.x, e.tip.y - source.y) < 1.0 * s;
            });
            // (An ordinate whose end lies under the joint's dot, 3 px
            // (times s) across, stands by no band more than another: its
            // value is told by its text and its leader, from the joint.)
            if (own == ends.end() || std::fabs(own->value) * amp < 3.0 * s) continue;
            // (Its leader, where the layout gave it one: another value of
            // the same text may be led to from beside it.)
            const Leader* leader = nullptr;
            for (const Leader& l : drawn_leaders)
                if (r.leader && l.label == text) leader = &l;
            const Box box = inner(text->box);
            // (The distance to a band as washed: 0 over it.)
            const auto gap = [&](const DiagramMember* m) {
                const auto band = std::find_if(washed.begin(), washed.end(), [&](const Band& b) { return b.m == m; });
                if (band == washed.end() || band->poly.size() < 3) return 1e300;
                const std::vector<Pt>& poly = band->poly;
                if (leader) return to_polygon(leader->from, poly);
                return box_to_polygon(box, poly);
            };
            const double mine = gap(own->m);
            for (const End& o : ends) {
                if (o.m == own->m || std::fabs(o.value) * amp < 0.5) continue;
                // (A value the same for both, given once there, is both's.)
                const bool same_text = std::any_of(o.m->labels.begin(), o.m->labels.end(), [&](const DiagramLabel& l) {
                    return l.text == r.text && std::fabs(std::fabs(l.value) - std::fabs(own->value)) <= 1e-6 * std::fabs(own->value);
                });
                const bool o_given = std::any_of(layout.begin(), layout.end(), [&](const DiagramLabelRecord& q) {
                    return !q.left_out && q.member == o.m->member && std::hypot(q.source_x - o.tip.x, q.source_y - o.tip.y) < 1.0 * s;
                });
                // (Nor, by its text, is one read as the other's where the
                // two give the same number there: either reads true.)
                if (same_text && (!o_given || !leader)) continue;
                const double theirs = gap(o.m);
                // (Nor where the two differ by no more than a unit in the
                // last place of its text, a rigid joint's one moment
                // rounded either way, and its leader starts where the two
                // bands meet: either reads true to its digits.)
                if (leader && std::fabs(theirs - mine) <= 0.5 * s && reads_alike(r.text, own->value, o.value)) continue;
                if (theirs <= mine)
                    out << "  the end value " << show(*text) << " of " << r.member << " at " << joint
                        << (leader ? " (its leader's start)" : "") << " stands nearer the band of " << o.m->member
                        << " (" << theirs / s << " px over s) than its own (" << mine / s << ")\n";
            }
        }
    }
    if (leaders) out << crossing_leaders(drawn_leaders, s, frame_leaders_crossed_over_checked(), apart);
    return out.str();
}

}  // namespace figure_corpus
