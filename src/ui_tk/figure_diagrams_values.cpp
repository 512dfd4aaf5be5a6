// Which values a force diagram gives and where each may go: a value the
// same along a run of members or a flat run inside one given once, the
// same value at a joint once, the places tried round each ordinate's
// end, the bands each value reads against, and the sides of a jump.
#include "ui_tk/figure_diagrams_parts.hpp"

#include "solution/diagram_runs.hpp"
#include "solution/residue.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <tuple>

namespace ui_tk::figure_render::diagram_parts {

using namespace pass;

TextMetrics scaled_metrics(const TextMeasurer& measurer, double s, double px, std::string_view text) {
    const TextMetrics one = measurer.metrics({px, "sans", "bold"}, text);
    return TextMetrics{one.ascent * s, one.descent * s, one.advance * s};
}

namespace {

// A value the same all along a member (an axial force, the shear
// between two loads) is given once, at its member's middle; and where
// the run goes on in a line through joints no other member meets, with
// the same value, once for the whole run, on its middle member: the
// constant members whose run is labelled on another.
std::set<const DiagramMember*> runs_labelled_elsewhere(const View& view, const SceneDiagram& diag, double peak) {
    const auto is_constant = [&](const DiagramMember* m) {
        bool constant = m->labels.size() > 1;
        for (const DiagramLabel& l : m->labels) constant = constant && l.text == m->labels.front().text;
        return constant && solution::diagram_runs::constant(m->points, peak);
    };
    std::set<const DiagramMember*> in_longer_run;  // constant members whose run is labelled on another
    const std::vector<const DiagramMember*> ms = detail::unique_members(diag);
    std::map<std::string, std::vector<std::size_t>> at;  // joint -> members there
    for (std::size_t k = 0; k < ms.size(); ++k) {
        at[ms[k]->i].push_back(k);
        if (ms[k]->j != ms[k]->i) at[ms[k]->j].push_back(k);
    }
    std::vector<std::size_t> group(ms.size());
    for (std::size_t k = 0; k < ms.size(); ++k) group[k] = k;
    const std::function<std::size_t(std::size_t)> root = [&](std::size_t k) {
        return group[k] == k ? k : group[k] = root(group[k]);
    };
    const auto dir = [&](const DiagramMember* m) {
        const Pt A = view.at_node(m->i), B = view.at_node(m->j);
        const double L = std::hypot(B.x - A.x, B.y - A.y);
        return L > 0.0 ? Pt{(B.x - A.x) / L, (B.y - A.y) / L} : Pt{0.0, 0.0};
    };
    for (const auto& [joint, there] : at) {
        if (there.size() != 2) continue;
        const DiagramMember* a = ms[there[0]];
        const DiagramMember* b = ms[there[1]];
        if (!is_constant(a) || !is_constant(b) || a->labels.front().text != b->labels.front().text) continue;
        const Pt u = dir(a), v = dir(b);
        if (std::fabs(u.x * v.y - u.y * v.x) > 1e-6 || (u.x == 0.0 && u.y == 0.0) || (v.x == 0.0 && v.y == 0.0))
            continue;
        group[root(there[0])] = root(there[1]);
    }
    std::map<std::size_t, std::vector<std::size_t>> runs;
    for (std::size_t k = 0; k < ms.size(); ++k)
        if (is_constant(ms[k])) runs[root(k)].push_back(k);
    for (const auto& [r, run] : runs) {
        if (run.size() < 2) continue;
        // The member whose middle lies nearest the middle of the run.
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (const std::size_t k : run)
            for (const std::string& e : {ms[k]->i, ms[k]->j}) {
                const Pt p = view.at_node(e);
                x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
            }
        const Pt mid{(x0 + x1) / 2.0, (y0 + y1) / 2.0};
        std::size_t keep = run.front();
        double best = 1e300;
        for (const std::size_t k : run) {
            const Pt A = view.at_node(ms[k]->i), B = view.at_node(ms[k]->j);
            const double d = std::hypot((A.x + B.x) / 2.0 - mid.x, (A.y + B.y) / 2.0 - mid.y);
            if (d < best - 1e-12) best = d, keep = k;
        }
        for (const std::size_t k : run)
            if (k != keep) in_longer_run.insert(ms[k]);
    }
    return in_longer_run;
}

// The size about each member of the diagram: the largest magnitude it
// draws on the member and on the members that meet it at its joints,
// beside which a value is rounding residue (solution::residue::beside, by
// which the scene judged the values of a solved structure alike).
std::map<const DiagramMember*, double> sizes_about(const SceneDiagram& diag) {
    std::map<std::string, double> at_joint;
    const std::vector<const DiagramMember*> ms = detail::unique_members(diag);
    for (const DiagramMember* m : ms) {
        double own = 0.0;
        for (const auto& p : m->points)
            if (std::isfinite(p.second)) own = std::max(own, std::fabs(p.second));
        for (const DiagramLabel& l : m->labels)
            if (std::isfinite(l.value)) own = std::max(own, std::fabs(l.value));
        for (const std::string& joint : {m->i, m->j}) at_joint[joint] = std::max(at_joint[joint], own);
    }
    std::map<const DiagramMember*, double> out;
    for (const DiagramMember* m : ms) out[m] = std::max(at_joint[m->i], at_joint[m->j]);
    return out;
}

// Where a value the same all along a member (of `length`, between its
// engineering points A and B) is given: at the middle, but where members
// cross it there without a joint (an X-braced panel's braces), at the
// middle of the longest stretch between crossings (the one nearer its
// first end of two as long), where its band is its own.  `lines` holds
// the diagram's members by their boxes (pixels), `ends` their lines.
// `crossings`: where the others cross it, as parts of its length.
double constant_station(const View& view, Pt A, Pt B, double length, const box_grid::BoxGrid& lines,
                        const std::vector<std::pair<Pt, Pt>>& ends, std::vector<double>& crossings) {
    const Pt P = view.p(A), Q = view.p(B);
    const double dx = Q.x - P.x, dy = Q.y - P.y;
    std::vector<double>& cuts = crossings;
    cuts = {0.0, 1.0};
    lines.visit(box_grid::span(P, Q), [&](std::uint32_t k) {
        const auto [U, V] = ends[k];
        const double ex = V.x - U.x, ey = V.y - U.y, den = dx * ey - dy * ex;
        if (std::fabs(den) <= 1e-9 * std::hypot(dx, dy) * std::hypot(ex, ey)) return false;
        const double t = ((U.x - P.x) * ey - (U.y - P.y) * ex) / den, u = ((U.x - P.x) * dy - (U.y - P.y) * dx) / den;
        // (A crossing well inside both: members meeting at a joint, or
        // one ending on the other, are not crossings.)
        if (t > 0.02 && t < 0.98 && u > 0.02 && u < 0.98) cuts.push_back(t);
        return false;
    });
    if (cuts.size() == 2) return 0.5 * length;
    std::sort(cuts.begin(), cuts.end());
    double best = 0.5, widest = -1.0;
    for (std::size_t k = 1; k < cuts.size(); ++k)
        if (cuts[k] - cuts[k - 1] > widest + 1e-6) widest = cuts[k] - cuts[k - 1], best = 0.5 * (cuts[k] + cuts[k - 1]);
    return best * length;
}

}  // namespace

std::vector<Pending> pending_values(const View& view, const SceneDiagram& diag, double s, const TextMeasurer& measurer,
                                    box_grid::BoxGrid& source_grid, const CutSides& leads, const Bands* bands) {
    const double peak = diagram_peak(diag);
    const double amp = ordinate_scale(view, diag, s);
    // (Measured once for each size and text: a large frame's values repeat
    // from bay to bay.)
    std::map<std::pair<double, std::string>, TextMetrics, std::less<>> measured, measured_whole;
    const auto scaled = [&](double px, std::string_view text) {
        auto it = measured.find(std::pair{px, std::string(text)});
        if (it == measured.end()) it = measured.emplace(std::pair{px, std::string(text)}, scaled_metrics(measurer, s, px, text)).first;
        return it->second;
    };
    const auto whole_px = [&](double px, const std::string& text) {
        auto it = measured_whole.find(std::pair{px, text});
        if (it == measured_whole.end())
            it = measured_whole.emplace(std::pair{px, text}, measurer.metrics({px, "sans", "bold"}, text)).first;
        return it->second;
    };
    auto box_at = [&](Pt c, std::string_view text, double size = 1.0) {
        const Box b = place_text(scaled(std::trunc(DIAGRAM_LABEL_MEASURE * size), text), c, "mm").box;
        return grow(b, 5.0 * s, 4.0 * s);
    };
    // (joint, text) labelled at a member end -> the ways those members run
    // from the joint.
    std::map<std::pair<std::string, std::string>, std::vector<Pt>> joint_values;
    const std::set<const DiagramMember*> in_longer_run = runs_labelled_elsewhere(view, diag, peak);
    const std::map<const DiagramMember*, double> about = sizes_about(diag);
    std::vector<Pending> pending;
    // The members' lines (pixels), for the crossings of constant members.
    std::vector<std::pair<Pt, Pt>> member_ends;
    box_grid::BoxGrid member_lines(40.0 * std::max(s, 0.25));
    // (Each value's ordinate's end, by its index in `pending`.)
    box_grid::BoxGrid end_grid(40.0 * std::max(s, 0.25));
    for (const DiagramMember* m : detail::unique_members(diag)) {
        const Pt P = view.p(view.at_node(m->i)), Q = view.p(view.at_node(m->j));
        member_lines.insert(static_cast<std::uint32_t>(member_ends.size()), box_grid::span(P, Q));
        member_ends.emplace_back(P, Q);
    }
    // The offsets of a value's places from its ordinate's end, outward and
    // along its member, with the distance each is counted at, nearest
    // first: by (first place out, a label's step out and along, places
    // inside its ordinate).
    std::map<std::tuple<double, double, double, std::size_t>, std::shared_ptr<std::vector<PlaceOffset>>> offsets_of;
    for (const DiagramMember* m : detail::unique_members(diag)) {
        detail::stop_point();
        if (in_longer_run.count(m) != 0) continue;
        const Pt A = view.at_node(m->i), B = view.at_node(m->j);
        const double length = std::hypot(B.x - A.x, B.y - A.y);
        if (length <= 0.0) continue;
        const double tx = (B.x - A.x) / length, ty = (B.y - A.y) / length;
        const double nx = -ty, ny = tx;
        // A value the same all along the member (an axial force) is given
        // once, at the member's middle (constant_station: off a crossing).
        bool constant = m->labels.size() > 1;
        for (const DiagramLabel& l : m->labels) constant = constant && l.text == m->labels.front().text;
        constant = constant && solution::diagram_runs::constant(m->points, peak);
        // A flat run inside the member (the shear from an end to a point
        // load, or between two loads), whose two ends carry the one value,
        // is given once, at the run's middle (stations compared to a part
        // of the member's model length: A and B are engineering points).
        std::vector<double> at_x;
        std::vector<bool> in_run(m->labels.size(), false);
        for (const DiagramLabel& l : m->labels) at_x.push_back(l.x);
        const auto flat_between = [&](double xa, double xb, double value) {
            return solution::diagram_runs::flat_between(m->points, xa, xb, value, length, peak);
        };
        for (std::size_t idx = 0; !constant && idx < m->labels.size(); ++idx) {
            const DiagramLabel& l = m->labels[idx];
            std::size_t last = idx;
            while (last + 1 < m->labels.size() && m->labels[last + 1].text == l.text &&
                   flat_between(l.x, m->labels[last + 1].x, l.value))
                ++last;
            if (last == idx) continue;
            at_x[idx] = 0.5 * (l.x + m->labels[last].x);
            for (std::size_t k = idx + 1; k <= last; ++k) in_run[k] = true;
            idx = last;
        }
        for (std::size_t idx = 0; idx < m->labels.size(); ++idx) {
            if (constant && idx > 0) break;
            if (in_run[idx]) continue;
            const DiagramLabel& l = m->labels[idx];
            const double v = l.value;
            // A zero (below the floor of the texts), or what rounding left
            // of one beside the values about the member, gets no label.
            if ((std::fabs(v) < 1e-6 * peak && std::fabs(v) < 1e-6) || solution::residue::beside(v, about.at(m)) == 0.0)
                continue;
            std::vector<double> crossings;
            double lx = constant ? constant_station(view, A, B, length, member_lines, member_ends, crossings) : at_x[idx];
            // Where the ordinate's end there lies in another member's band
            // as washed (a column's axial force at its middle under a
            // brace's band), its leader would start over that band and
            // tie it to that member: it stands at the ordinate nearest the
            // middle whose end lies clear of every other band, off the
            // crossings (where there is none, at its middle still).
            if (constant && bands != nullptr) {
                const auto ordinate_end = [&](double x) {
                    const Pt b = view.p(A.x + tx * x, A.y + ty * x);
                    return Pt{b.x + nx * v * amp, b.y - ny * v * amp};
                };
                const double clear = 2.0 * s;
                // (Its own band as washed reaching it: where a cut there
                // takes the end away, the value would stand by nothing
                // drawn of its own.)
                const auto own = bands->band_of.find(m->member);
                const auto buried = [&](Pt p) {
                    if (own == bands->band_of.end()) return true;
                    const BandShape& mine = bands->bands[own->second];
                    if (mine.fill.size() < 3 || beyond_band(p, mine.fill, mine.fill_runs, 0.5 * s)) return true;
                    return bands->fill_boxes.visit({p.x - clear, p.y - clear, p.x + clear, p.y + clear}, [&](std::uint32_t k) {
                        const BandShape& b = bands->bands[k];
                        return b.member != m->member && b.fill.size() >= 3 && !beyond_band(p, b.fill, b.fill_runs, clear);
                    });
                };
                if (buried(ordinate_end(lx))) {
                    const double drawn = std::hypot(view.p(B).x - view.p(A).x, view.p(B).y - view.p(A).y);
                    for (const double t : {0.375, 0.625, 0.25, 0.75, 0.125, 0.875}) {
                        // (A crossing's bands lie about it: 12 px (times s) off one.)
                        if (std::any_of(crossings.begin() + 1, crossings.end() - 1,
                                        [&](double c) { return std::fabs(c - t) * drawn < 12.0 * s; }))
                            continue;
                        if (!buried(ordinate_end(t * length))) {
                            lx = t * length;
                            break;
                        }
                    }
                }
            }
            const Pt base = view.p(A.x + tx * lx, A.y + ty * lx);
            const Pt end{base.x + nx * v * amp, base.y - ny * v * amp};
            const double dd = v >= 0.0 ? 1.0 : -1.0;
            // Outward on screen, and along the member on screen.
            const Pt out_dir{dd * nx, -dd * ny};
            // Where its band is cut at its joint short of its ordinate's
            // end (which then stands on another member's side of the cut),
            // it stands by its own band's outline where that comes out of
            // the cut, and is led to from there; so too where its whole
            // band's end touches a neighbour's band's edge, on that
            // neighbour's line.
            Pt source = end;
            if (const auto cut = leads.find(m->member); cut != leads.end())
                if (const auto at = lead_at_cut(*m, v, end, out_dir, view, cut->second, amp, s)) source = *at;
            // At a knee too the value stands at its own end ordinate,
            // across its member from the joint.
            // The same value at the ends of two members meeting straight on
            // at a joint (a continuous beam's support moment) is labelled
            // once: their ordinates meet there.  At a knee each member's
            // ordinate stands square to its own member, apart from the
            // other's, and each is labelled by its own band.
            const double tol = 1e-6 * length;
            const std::string at_joint = constant               ? std::string()
                                         : std::fabs(lx) <= tol ? m->i
                                         : std::fabs(lx - length) <= tol ? m->j
                                                                          : std::string();
            if (!at_joint.empty()) {
                const Pt away = at_joint == m->i ? Pt{tx, ty} : Pt{-tx, -ty};
                std::vector<Pt>& ways = joint_values[{at_joint, l.text}];
                if (std::any_of(ways.begin(), ways.end(), [&](Pt w) { return w.x * away.x + w.y * away.y < -0.999; }))
                    continue;
                ways.push_back(away);
            }
            if (end_grid.visit({end.x - 3.0 * s, end.y - 3.0 * s, end.x + 3.0 * s, end.y + 3.0 * s},
                               [&](std::uint32_t k) {
                                   const Pending& r = pending[k];
                                   return r.member->member != m->member && r.label->text == l.text &&
                                          std::hypot(r.end.x - end.x, r.end.y - end.y) < 3.0 * s;
                               }))
                continue;
            const Pt along{tx, -ty};
            const Box probe = box_at(source, l.text);
            const double w = probe.x1 - probe.x0, h = probe.y1 - probe.y0;
            // Half the label's extent across the member, and one label step
            // along each direction.
            const double half = 0.5 * (std::fabs(out_dir.x) * w + std::fabs(out_dir.y) * h);
            const double step_out = std::fabs(out_dir.x) * w + std::fabs(out_dir.y) * h;
            const double step_along = std::fabs(along.x) * w + std::fabs(along.y) * h;
            const double first = std::max(12.0 * s, half);
            // The places nearest the first come first.  Outward from the
            // ordinate's end, or just inside the band at it, and along the
            // member either way: in quarter-label steps up to two labels
            // off, then in half-label steps up to four.  (Their offsets in
            // that order are the same for every value of one label size,
            // way and number of places inside its ordinate: found once.)
            const double ordinate = std::hypot(end.x - base.x, end.y - base.y);
            std::size_t inside = 0;
            for (double in = first + 0.25 * step_out; in <= ordinate; in += 0.25 * step_out) ++inside;
            std::shared_ptr<std::vector<PlaceOffset>>& shared = offsets_of[{first, step_out, step_along, inside}];
            if (!shared) {
                shared = std::make_shared<std::vector<PlaceOffset>>();
                std::vector<PlaceOffset>& offsets = *shared;
                std::vector<double> steps{0.0};
                for (int k = 1; k <= 8; ++k) steps.push_back(0.25 * k);
                for (int k = 5; k <= 8; ++k) steps.push_back(0.5 * k);
                for (double a : steps)
                    for (double sign : {-1.0, 1.0}) {
                        if (a == 0.0 && sign > 0.0) continue;
                        const double shift = sign * a * step_along;
                        // Inside the band (k = -2), level with the ordinate's
                        // end to either side of it (k = -1: a beam's end
                        // value whose ordinate runs down a column), then
                        // outward.
                        for (int k = -2; k < static_cast<int>(steps.size()); ++k) {
                            if (k == -1 && a == 0.0) continue;
                            const double o = k == -2 ? -first : k == -1 ? 0.0 : first + steps[static_cast<std::size_t>(k)] * step_out;
                            const double cost = k == -2 ? 2.0 * first : k == -1 ? first : steps[static_cast<std::size_t>(k)] * step_out;
                            offsets.push_back({std::hypot(cost, shift), o, shift});
                        }
                        // Deeper inside a long ordinate, toward its member
                        // (at a knee the two members' bands fill the corner,
                        // and each value goes nearer its own member).
                        for (double in = first + 0.25 * step_out; in <= ordinate; in += 0.25 * step_out)
                            offsets.push_back({std::hypot(first + in, shift), -in, shift});
                    }
                std::stable_sort(offsets.begin(), offsets.end(),
                                 [](const PlaceOffset& p, const PlaceOffset& q) { return p.distance < q.distance; });
            }
            Places places(shared, source, out_dir, along);
            std::vector<Box> smaller;
            for (std::size_t k = 1; k < std::size(LABEL_SIZES); ++k) smaller.push_back(box_at(source, l.text, LABEL_SIZES[k]));
            source_grid.insert(static_cast<std::uint32_t>(pending.size()), {source.x, source.y, source.x, source.y});
            end_grid.insert(static_cast<std::uint32_t>(pending.size()), {end.x, end.y, end.x, end.y});
            pending.push_back({m, idx, &l, source, out_dir, probe, end, std::move(smaller), step_along, first,
                               std::move(places)});
            pending.back().sorted = pending.back().places.size();
            for (std::size_t k = 0; k < std::size(LABEL_SIZES); ++k)
            {
                pending.back().drawn[k] = scaled(std::trunc(FIGURE_LABEL_SIZE * LABEL_SIZES[k]), l.text);
                pending.back().whole[k] = whole_px(std::trunc(FIGURE_LABEL_SIZE * s * LABEL_SIZES[k]), l.text);
            }
        }
    }
    return pending;
}

std::vector<int> value_priorities(const View& view, const SceneDiagram& diag, const std::vector<Pending>& pending,
                                  const std::vector<bool>& at_knee, const std::set<std::string>& supported,
                                  double amp) {
    // The text of the largest value of each sign among `labels` (empty
    // where there is none of that sign).
    const auto largest = [](const std::vector<const DiagramLabel*>& labels) {
        const DiagramLabel *hi = nullptr, *lo = nullptr;
        for (const DiagramLabel* l : labels) {
            if (l->value > 0.0 && (!hi || l->value > hi->value)) hi = l;
            if (l->value < 0.0 && (!lo || l->value < lo->value)) lo = l;
        }
        return std::pair{hi ? hi->text : std::string(), lo ? lo->text : std::string()};
    };
    std::vector<const DiagramLabel*> all;
    for (const Pending& q : pending) all.push_back(q.label);
    const auto [figure_hi, figure_lo] = largest(all);
    // Each member's largest of each sign, with the point it stands at (a
    // value at a joint is given once, perhaps on another member there).
    std::unordered_map<const DiagramMember*, std::pair<std::string, std::string>> of_member;
    // (By text and whole pixel, so that finding one costs what is there.)
    std::map<std::tuple<std::string, long, long>, std::vector<Pt>> extremes;
    const auto cell = [](const std::string& text, Pt p, long dx = 0, long dy = 0) {
        return std::tuple{text, std::lround(std::floor(p.x)) + dx, std::lround(std::floor(p.y)) + dy};
    };
    for (const DiagramMember* m : detail::unique_members(diag)) {
        std::vector<const DiagramLabel*> own;
        for (const DiagramLabel& l : m->labels) own.push_back(&l);
        const auto texts = largest(own);
        of_member[m] = texts;
        const Pt A = view.at_node(m->i), B = view.at_node(m->j);
        const double length = std::hypot(B.x - A.x, B.y - A.y);
        if (length <= 0.0) continue;
        for (const DiagramLabel& l : m->labels)
            if (!l.text.empty() && (l.text == texts.first || l.text == texts.second))
                if (const Pt p = view.p(A.x + (B.x - A.x) * l.x / length, A.y + (B.y - A.y) * l.x / length);
                    std::isfinite(p.x) && std::isfinite(p.y))
                    extremes[cell(l.text, p)].push_back(p);
    }
    std::vector<int> out(pending.size(), 2);
    for (std::size_t n = 0; n < pending.size(); ++n) {
        const Pending& q = pending[n];
        const std::string& text = q.label->text;
        if ((q.label->value > 0.0 && text == figure_hi) || (q.label->value < 0.0 && text == figure_lo)) {
            out[n] = 0;
            continue;
        }
        const double ordinate = std::fabs(q.label->value) * amp;
        const Pt foot{q.end.x - q.out_dir.x * ordinate, q.end.y - q.out_dir.y * ordinate};
        const auto& own = of_member[q.member];
        bool extreme = text == own.first || text == own.second;
        for (long dx = -1; dx <= 1 && !extreme && std::isfinite(foot.x) && std::isfinite(foot.y); ++dx)
            for (long dy = -1; dy <= 1 && !extreme; ++dy)
                if (const auto there = extremes.find(cell(text, foot, dx, dy)); there != extremes.end())
                    for (const Pt& e : there->second) extreme = extreme || std::hypot(e.x - foot.x, e.y - foot.y) < 0.5;
        const auto at_end = [&](const std::string& node) {
            const Pt J = view.p(view.at_node(node));
            return std::hypot(J.x - foot.x, J.y - foot.y) < 0.5 && supported.count(node) != 0;
        };
        const bool at_support = at_end(q.member->i) || at_end(q.member->j);
        if (extreme || at_knee[n] || at_support) out[n] = 1;
    }
    return out;
}

Bands diagram_bands(const View& view, const SceneDiagram& diag, double amp, const CutSides& cuts) {
    Bands out;
    auto& bands = out.bands;
    auto& band_boxes = out.band_boxes;
    auto& fill_boxes = out.fill_boxes;
    auto& band_of = out.band_of;
    auto& meeting = out.meeting;
    auto& values_of = out.values_of;
    for (const DiagramMember* m : detail::unique_members(diag)) {
        detail::stop_point();
        const Pt A = view.at_node(m->i), B = view.at_node(m->j);
        const double length = std::hypot(B.x - A.x, B.y - A.y);
        if (length <= 0.0) continue;
        const double tx = (B.x - A.x) / length, ty = (B.y - A.y) / length;
        BandShape band{m->member, {}, view.p(A), view.p(B), {}, {}, {}};
        std::vector<Pt> ords;
        for (const auto& [x, v] : m->points) {
            const Pt base = view.p(A.x + tx * x, A.y + ty * x);
            band.poly.push_back(base);
            ords.push_back({base.x - ty * v * amp, base.y - tx * v * amp});
        }
        band.poly.insert(band.poly.end(), ords.rbegin(), ords.rend());
        band.fill = band.poly;
        // (As washed: cut at its joints; a value reads against it so.)
        if (const auto cut = cuts.find(m->member); cut != cuts.end()) band.fill = clip_to(band.fill, cut->second);
        band.poly = band.fill;
        band.runs = band_runs(band.poly);
        band.fill_runs = band_runs(band.fill);
        for (const DiagramLabel& l : m->labels) {
            const Pt base = view.p(A.x + tx * l.x, A.y + ty * l.x);
            values_of[m->member].emplace_back(l.text, Pt{base.x - ty * l.value * amp, base.y - tx * l.value * amp}, base);
        }
        ++meeting[m->i];
        ++meeting[m->j];
        if (band.poly.size() < 3) continue;
        Box bb{1e300, 1e300, -1e300, -1e300};
        for (const Pt& q : band.poly) bb = {std::min(bb.x0, q.x), std::min(bb.y0, q.y), std::max(bb.x1, q.x), std::max(bb.y1, q.y)};
        band_of.try_emplace(m->member, bands.size());
        band_boxes.push_back(bb);
        Box fb{1e300, 1e300, -1e300, -1e300};
        for (const Pt& q : band.fill) fb = {std::min(fb.x0, q.x), std::min(fb.y0, q.y), std::max(fb.x1, q.x), std::max(fb.y1, q.y)};
        fill_boxes.push_back(fb);
        bands.push_back(std::move(band));
    }
    return out;
}

bool meets_band(const Box& b, Pt c, const std::vector<Pt>& poly) {
    bool in = false;
    for (std::size_t a = 0, e = poly.size() - 1; a < poly.size(); e = a++) {
        const Pt p = poly[a], q = poly[e];
        if (detail::seg_hits_box(q, p, b)) return true;
        if ((p.y > c.y) != (q.y > c.y) && c.x < (q.x - p.x) * (c.y - p.y) / (q.y - p.y) + p.x) in = !in;
    }
    return in;
}

bool meets_band_exactly(const Box& b, Pt c, const std::vector<Pt>& poly) {
    bool in = false;
    for (std::size_t a = 0, e = poly.size() - 1; a < poly.size(); e = a++) {
        const Pt p = poly[a], q = poly[e];
        if (draw::placement::seg_meets_box(q, p, b)) return true;
        if ((p.y > c.y) != (q.y > c.y) && c.x < (q.x - p.x) * (c.y - p.y) / (q.y - p.y) + p.x) in = !in;
    }
    return in;
}

std::vector<Box> band_runs(const std::vector<Pt>& poly) {
    std::vector<Box> out;
    const std::size_t n = poly.size();
    for (std::size_t from = 0; from < n; from += BAND_RUN) {
        Box e{1e300, 1e300, -1e300, -1e300};
        for (std::size_t a = from; a < std::min(n, from + BAND_RUN); ++a)
            for (const Pt& q : {poly[a], poly[a == 0 ? n - 1 : a - 1]})
                e = {std::min(e.x0, q.x), std::min(e.y0, q.y), std::max(e.x1, q.x), std::max(e.y1, q.y)};
        out.push_back(e);
    }
    return out;
}

namespace {

// The distance from c to the outline, where it is at most `within` (0
// inside it); else some distance beyond `within`.
double band_distance(Pt c, const std::vector<Pt>& poly, const std::vector<Box>& runs, double within) {
    bool in = false;
    double best = 1e300;
    const double reach = within * within * (1.0 + 1e-9);
    const std::size_t n = poly.size();
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const Box& e = runs[r];
        // A level line through c crosses no edge of a run wholly above or
        // below it, and no edge of a run is nearer than its extent.
        const bool crossing = !(c.y < e.y0) && c.y < e.y1;
        const double dx = std::max({e.x0 - c.x, 0.0, c.x - e.x1}), dy = std::max({e.y0 - c.y, 0.0, c.y - e.y1});
        const double off = dx * dx + dy * dy;
        const bool nearer = off <= best * (1.0 + 1e-9) && off <= reach;
        if (!crossing && !nearer) continue;
        for (std::size_t a = r * BAND_RUN; a < std::min(n, (r + 1) * BAND_RUN); ++a) {
            const Pt p = poly[a], q = poly[a == 0 ? n - 1 : a - 1];
            if ((p.y > c.y) != (q.y > c.y) && c.x < (q.x - p.x) * (c.y - p.y) / (q.y - p.y) + p.x) in = !in;
            if (!nearer) continue;
            const double L2 = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
            const double t =
                L2 == 0.0 ? 0.0 : std::clamp(((c.x - p.x) * (q.x - p.x) + (c.y - p.y) * (q.y - p.y)) / L2, 0.0, 1.0);
            const double ex = c.x - p.x - t * (q.x - p.x), ey = c.y - p.y - t * (q.y - p.y);
            best = std::min(best, ex * ex + ey * ey);
        }
    }
    return in ? 0.0 : std::sqrt(best);
}

}  // namespace

double to_band(Pt c, const std::vector<Pt>& poly, const std::vector<Box>& runs) {
    return band_distance(c, poly, runs, 1e150);
}

bool beyond_band(Pt c, const std::vector<Pt>& poly, const std::vector<Box>& runs, double r) {
    if (!(r >= 0.0 && r < 1e150)) return to_band(c, poly, runs) > r;
    return band_distance(c, poly, runs, r) > r;
}

std::vector<std::optional<Jump>> jumps_of(std::vector<Pending>& pending, const View& view, double peak, double amp,
                                          double s) {
    std::vector<std::optional<Jump>> jump_of(pending.size());
    for (std::size_t n = 0; n < pending.size(); ++n) {
        const Pending& q = pending[n];
        const DiagramMember* m = q.member;
        const Pt A = view.at_node(m->i), B = view.at_node(m->j);
        const double length = std::hypot(B.x - A.x, B.y - A.y);
        if (length <= 0.0) continue;
        const double tx = (B.x - A.x) / length, ty = (B.y - A.y) / length;
        const double tol_x = 1e-6 * length, tol_v = 1e-9 * peak;
        const DiagramLabel& l = *q.label;
        for (std::size_t k = 0; k + 1 < m->points.size(); ++k) {
            const auto& [x0, v0] = m->points[k];
            const auto& [x1, v1] = m->points[k + 1];
            if (std::fabs(x1 - x0) > tol_x || std::fabs(v1 - v0) <= tol_v) continue;
            // (Its ordinate's end is one of the two there: a flat run's
            // value stands at the run's middle, not at its ends.)
            const Pt foot = view.p(A.x + tx * x0, A.y + ty * x0);
            const auto end_of = [&](double v) { return Pt{foot.x - ty * v * amp, foot.y - tx * v * amp}; };
            const auto at = [&](double v) {
                const Pt e = end_of(v);
                return std::hypot(e.x - q.end.x, e.y - q.end.y) < 0.5;
            };
            if (!at(v0) && !at(v1)) continue;
            const bool earlier = at(v0) && std::fabs(l.value - v0) <= std::fabs(l.value - v1);
            const double other = earlier ? v1 : v0;
            if (std::fabs(other) <= tol_v) break;
            const double way = earlier ? 1.0 : -1.0, sign = other > 0.0 ? 1.0 : -1.0;
            const Jump J{foot, {way * tx, -way * ty}, {-sign * ty, -sign * tx}};
            jump_of[n] = J;
            // Each place that would reach across the jump has a twin moved
            // back along the member to stand just clear of it (beside its
            // own ordinate, as near as it can be), tried right after it.
            std::vector<Places::value_type> with_twins;
            for (const auto& [d, c] : q.places) {
                with_twins.push_back({d, c});
                double past = -1e300;
                for (const Box& b : {grow(place_text(q.drawn[0], c, "mm").box, 3.0 * s, 2.0 * s),
                                     grow(place_text(q.whole[0], c, "mm").box, 3.0, 2.0)})
                    for (const Pt& p : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x1, b.y1}, Pt{b.x0, b.y1}})
                        past = std::max(past, (p.x - J.foot.x) * J.to_other.x + (p.y - J.foot.y) * J.to_other.y);
                if (past > 0.0)
                    with_twins.push_back({d, {c.x - (past + 1.0) * J.to_other.x, c.y - (past + 1.0) * J.to_other.y}});
            }
            pending[n].places.assign(std::move(with_twins));
            pending[n].sorted = 0;
            break;
        }
    }
    return jump_of;
}

bool across(const Jump& J, const Box& b) {
    const auto a_of = [&](Pt p) { return (p.x - J.foot.x) * J.to_other.x + (p.y - J.foot.y) * J.to_other.y; };
    const auto w_of = [&](Pt p) { return (p.x - J.foot.x) * J.toward.x + (p.y - J.foot.y) * J.toward.y; };
    const Pt corners[4] = {{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}};
    const double margin = 0.5;
    // The box's part past the foot along the member, and whether any
    // of it lies toward the other side's ordinate.
    for (std::size_t k = 0; k < 4; ++k) {
        const Pt p = corners[k], r = corners[(k + 1) % 4];
        const double ap = a_of(p) - margin, ar = a_of(r) - margin;
        if (ap > 0.0 && w_of(p) > margin) return true;
        if ((ap > 0.0) != (ar > 0.0)) {
            const double t = ap / (ap - ar);
            if (w_of({p.x + t * (r.x - p.x), p.y + t * (r.y - p.y)}) > margin) return true;
        }
    }
    return false;
}

}  // namespace ui_tk::figure_render::diagram_parts
