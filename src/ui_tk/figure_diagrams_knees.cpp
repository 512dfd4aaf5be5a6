// A force diagram's end values at a frame's knees: the places such a
// value takes, beside its ordinate's end and beside its own band's
// outline along its member, and whether a place reads as its own
// member's (used by the layout, figure_diagrams_layout.cpp).
#include "ui_tk/figure_diagrams_parts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace ui_tk::figure_render::diagram_parts {

using namespace pass;

namespace {

// A member's diagram value at x along it, read linearly between its
// stations (0 past its last).
double value_along(const std::vector<std::pair<double, double>>& points, double x) {
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        const auto [x0, v0] = points[k];
        const auto [x1, v1] = points[k + 1];
        if (x >= x0 && x <= x1) return x1 > x0 ? v0 + (v1 - v0) * (x - x0) / (x1 - x0) : v1;
    }
    return 0.0;
}

}  // namespace

void add_line_twins(Pending& q, const View& view, const std::vector<std::pair<Pt, Pt>>& lines,
                    const box_grid::BoxGrid& line_grid, double amp, double s) {
    // (Each twin tried after all the places, where those leave it no room.)
    const double ordinate = std::fabs(q.label->value) * amp;
    const Pt foot{q.end.x - q.out_dir.x * ordinate, q.end.y - q.out_dir.y * ordinate};
    const Pt A = view.p(view.at_node(q.member->i)), B = view.p(view.at_node(q.member->j));
    const bool at_i = std::hypot(A.x - foot.x, A.y - foot.y) < 0.5;
    const Pt J = at_i ? A : B, far = at_i ? B : A;
    const double L = std::hypot(far.x - J.x, far.y - J.y);
    if (L <= 0.0) return;
    const Pt into{(far.x - J.x) / L, (far.y - J.y) / L};
    // (Only where the ordinate runs along another member's line at J.)
    std::vector<std::pair<Pt, Pt>> others;
    for (const std::uint32_t k : line_grid.near({J.x - 1.0, J.y - 1.0, J.x + 1.0, J.y + 1.0})) {
        const auto& [a, b] = lines[k];
        const bool from_j = std::hypot(a.x - J.x, a.y - J.y) < 0.5, to_j = std::hypot(b.x - J.x, b.y - J.y) < 0.5;
        const Pt o = from_j ? b : a;
        const double lo = std::hypot(o.x - J.x, o.y - J.y);
        if ((from_j || to_j) && std::hypot(o.x - far.x, o.y - far.y) >= 0.5 && lo > 0.0 &&
            std::fabs(q.out_dir.x * (o.y - J.y) - q.out_dir.y * (o.x - J.x)) < 0.1 * lo)
            others.emplace_back(J, o);
    }
    if (others.empty()) return;
    // (A line's extent first, as seg_hits_box takes it: most places
    // are well clear of the line.)
    const auto on_other = [&](const Box& b) {
        return std::any_of(others.begin(), others.end(), [&](const auto& line) {
            const auto& [a, e] = line;
            if (std::max(a.x, e.x) < b.x0 || std::min(a.x, e.x) > b.x1 || std::max(a.y, e.y) < b.y0 ||
                std::min(a.y, e.y) > b.y1)
                return false;
            return detail::seg_hits_box(a, e, b);
        });
    };
    std::vector<Places::value_type> twins;
    for (const auto& [d, c] : q.places) {
        if (d > 74.0 * s) break;
        const Box b{q.probe.x0 + c.x - q.source.x, q.probe.y0 + c.y - q.source.y, q.probe.x1 + c.x - q.source.x,
                    q.probe.y1 + c.y - q.source.y};
        if (!on_other(b)) continue;
        // Back until its box clears each line it meets by 3 px (times
        // s): the line as drawn, whose width the labels keep off.
        double back = 0.0;
        for (const auto& [a, e] : others) {
            const double l = std::hypot(e.x - a.x, e.y - a.y);
            Pt nl{-(e.y - a.y) / l, (e.x - a.x) / l};
            if (nl.x * into.x + nl.y * into.y < 0.0) nl = {-nl.x, -nl.y};
            const double rate = nl.x * into.x + nl.y * into.y;
            if (rate < 0.1) continue;
            double lowest = 1e300;
            for (const Pt& p : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x1, b.y1}, Pt{b.x0, b.y1}})
                lowest = std::min(lowest, (p.x - a.x) * nl.x + (p.y - a.y) * nl.y);
            back = std::max(back, (3.0 * std::max(1.0, s) - lowest) / rate);
        }
        if (back > 0.0 && back <= q.step_along) twins.push_back({d, {c.x + back * into.x, c.y + back * into.y}});
    }
    for (const Places::value_type& t : twins) q.places.push_back(t);
}

double box_to_band(const Box& b, const std::vector<Pt>& poly, const std::vector<Box>& runs, double within) {
    const std::size_t n = poly.size();
    if (n < 3) return std::numeric_limits<double>::infinity();
    const Pt mid{0.5 * (b.x0 + b.x1), 0.5 * (b.y0 + b.y1)};
    const Box near = grow(b, within, within);
    const auto to_box2 = [&](Pt p) {
        const double dx = std::max({b.x0 - p.x, 0.0, p.x - b.x1}), dy = std::max({b.y0 - p.y, 0.0, p.y - b.y1});
        return dx * dx + dy * dy;
    };
    const auto to_segment2 = [](Pt c, Pt p, Pt q) {
        const double ux = q.x - p.x, uy = q.y - p.y, l2 = ux * ux + uy * uy;
        const double t = l2 == 0.0 ? 0.0 : std::clamp(((c.x - p.x) * ux + (c.y - p.y) * uy) / l2, 0.0, 1.0);
        const double dx = c.x - p.x - t * ux, dy = c.y - p.y - t * uy;
        return dx * dx + dy * dy;
    };
    bool in = false;
    double best = std::numeric_limits<double>::infinity();  // squared
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const Box& e = runs[r];
        // (A run may hold an edge that a level line from the box's centre
        // to the right crosses, or one within reach of the box.)
        const bool crossing = !(mid.y < e.y0) && !(mid.y > e.y1) && !(e.x1 < mid.x);
        const bool close = e.x0 <= near.x1 && near.x0 <= e.x1 && e.y0 <= near.y1 && near.y0 <= e.y1;
        if (!crossing && !close) continue;
        for (std::size_t a = r * BAND_RUN; a < std::min(n, (r + 1) * BAND_RUN); ++a) {
            const Pt p = poly[a], q = poly[a == 0 ? n - 1 : a - 1];
            if ((p.y > mid.y) != (q.y > mid.y) && mid.x < (q.x - p.x) * (mid.y - p.y) / (q.y - p.y) + p.x) in = !in;
            if (!close || std::max(p.x, q.x) < near.x0 || std::min(p.x, q.x) > near.x1 || std::max(p.y, q.y) < near.y0 ||
                std::min(p.y, q.y) > near.y1)
                continue;
            // (An edge whose extent lies farther off the box than the
            // nearest found, by more than the rounding of the distances
            // below, neither meets the box nor comes nearer.)
            const double gx = std::max({b.x0 - std::max(p.x, q.x), 0.0, std::min(p.x, q.x) - b.x1});
            const double gy = std::max({b.y0 - std::max(p.y, q.y), 0.0, std::min(p.y, q.y) - b.y1});
            if (const double gap = gx * gx + gy * gy; gap > best + 1e-6 + 1e-9 * gap) continue;
            if (draw::placement::seg_meets_box(q, p, b)) return 0.0;
            for (const Pt& k : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x1, b.y1}, Pt{b.x0, b.y1}})
                best = std::min(best, to_segment2(k, p, q));
            best = std::min({best, to_box2(p), to_box2(q)});
        }
    }
    if (in) return 0.0;
    return std::sqrt(best);
}

bool over_any_fill(const Bands& bands, const Box& b) {
    if (b.x1 <= b.x0 || b.y1 <= b.y0) return false;
    return bands.fill_boxes.visit(b, [&](std::uint32_t k) {
        return box_to_band(b, bands.bands[k].fill, bands.bands[k].fill_runs, 0.0) == 0.0;
    });
}

bool reads_as_own(const Bands& bands, std::size_t own, const Pending& q, Pt c, std::size_t size, double amp, double s) {
    // (Its text as measured at scale 1 and times s, a pixel in from its
    // edges, and its white box: a layout reads the same at every scale.)
    const Box drawn = place_text(q.drawn[size], c, "mm").box;
    const Box t = grow(drawn, -1.0 * s, -1.0 * s);
    const BandShape& mine_band = bands.bands[own];
    const double mine = box_to_band(t, mine_band.fill, mine_band.fill_runs, KNEE_TOUCH * s);
    if (mine > KNEE_TOUCH * s) return false;
    // Its white box clear of the outlines it would cut (their width and a
    // little more): of its own band, unless it stands over the band (the
    // last resort), and of every other.
    const Box bg = grow(drawn, 3.0 * s, 2.0 * s);
    const double clear = 2.5 * s;
    if (box_to_band(bg, mine_band.fill, mine_band.fill_runs, clear) < clear &&
        !over_any_fill(bands, grow(bg, -clear, -clear)))
        return false;
    // (A value whose ordinate's end its band's cut leaves on another
    // member's side stands by its own band's outline where that comes out
    // of the cut, often where the two outlines cross: there it reads as
    // its own only where every other band whose value at the joint reads
    // otherwise stands plainly farther, twice as far as its own.)
    const double r = mine + 1.0 * s;
    const bool end_cut_off = std::hypot(q.source.x - q.end.x, q.source.y - q.end.y) > 0.5;
    const double plain = end_cut_off ? std::max(r, 2.0 * mine) : r;
    const double ordinate = std::fabs(q.label->value) * amp;
    const Pt foot{q.end.x - q.out_dir.x * ordinate, q.end.y - q.out_dir.y * ordinate};
    return !bands.fill_boxes.visit(grow(bg, plain, plain), [&](std::uint32_t k) {
        if (k == own) return false;
        double within = plain;
        if (const auto theirs = bands.values_of.find(bands.bands[k].member); theirs != bands.values_of.end())
            for (const auto& [text, end, at] : theirs->second)
                if (text == q.label->text) {
                    if (gives_it_too(q, end, at, amp, s)) return false;
                    if (std::hypot(at.x - foot.x, at.y - foot.y) < 0.5) within = r;
                }
        const BandShape& other = bands.bands[k];
        return box_to_band(t, other.fill, other.fill_runs, within) <= within ||
               box_to_band(bg, other.fill, other.fill_runs, clear) < clear;
    });
}

void add_outline_places(Pending& q, const View& view, double amp, double s) {
    const DiagramMember* m = q.member;
    const Pt A = view.at_node(m->i), B = view.at_node(m->j);
    const double length = std::hypot(B.x - A.x, B.y - A.y);
    if (length <= 0.0 || m->points.empty()) return;
    const double tx = (B.x - A.x) / length, ty = (B.y - A.y) / length;
    const double ordinate = std::fabs(q.label->value) * amp;
    const Pt foot{q.end.x - q.out_dir.x * ordinate, q.end.y - q.out_dir.y * ordinate};
    const Pt pa = view.p(A);
    const bool at_i = std::hypot(pa.x - foot.x, pa.y - foot.y) < 0.5;
    const double sign = q.label->value > 0.0 ? 1.0 : -1.0;
    const double w = q.drawn[0].advance, h = q.drawn[0].ascent + q.drawn[0].descent;
    const double half = 0.5 * (std::fabs(q.out_dir.x) * w + std::fabs(q.out_dir.y) * h);
    const Pt along{q.out_dir.y, -q.out_dir.x};
    const double half_along = 0.5 * (std::fabs(along.x) * w + std::fabs(along.y) * h);
    const double reach = KNEE_REACH * s + 0.5 * std::max(w, h);
    const double ox = std::fabs(q.out_dir.x), oy = std::fabs(q.out_dir.y);
    const double ray = std::min(ox > 1e-9 ? 0.5 * w / ox : 1e300, oy > 1e-9 ? 0.5 * h / oy : 1e300);
    std::optional<std::pair<Pt, Pt>> last;  // (station on the member, its ordinate's end)
    double last_x = 0.0, last_v = 0.0;
    // (None whose box comes within 3 px, times s, of its own member's
    // line, where its band is thin: what the line's stroke covers of the
    // figure's whole pixels there turns on a pixel, and the value would
    // take such a place at one scale and not at another.)
    const Pt pb = view.p(B);
    const Box probe_at_source = q.probe;
    const auto clear_of_line = [&](Pt c) {
        const Box b = grow(Box{probe_at_source.x0 + c.x - q.source.x, probe_at_source.y0 + c.y - q.source.y,
                               probe_at_source.x1 + c.x - q.source.x, probe_at_source.y1 + c.y - q.source.y},
                           3.0 * s, 3.0 * s);
        return !detail::seg_hits_box(pa, pb, b);
    };
    for (std::size_t k = 0; k < m->points.size(); ++k) {
        auto [x, v] = m->points[at_i ? k : m->points.size() - 1 - k];
        // (As far as the band's zero where its sign turns.)
        const bool turns = v * sign <= 0.0;
        if (turns && !last) break;
        if (turns && last_v * sign > 0.0) {
            x = last_x + last_v / (last_v - v) * (x - last_x);
            v = 0.0;
        }
        last_x = x, last_v = v;
        const Pt base = view.p(A.x + tx * x, A.y + ty * x);
        const Pt end{base.x - ty * v * amp, base.y - tx * v * amp};
        // (Beyond the reach, the samples stop at it.)
        const double off = std::hypot(base.x - foot.x, base.y - foot.y);
        // (Centred on the station or with a corner at it, a few pixels
        // out: beside a sloping outline one corner comes nearest it.  Off
        // a sloping member, whose ordinates run aslant, a box centred half
        // its extent out stands farther off its station than that: also a
        // few pixels out from where the ordinate's line leaves the box.)
        const auto beside = [&](Pt e) {
            for (const double g : {5.0, 7.0, 9.0}) {
                for (const double a : {0.0, -half_along, half_along}) {
                    const Pt c{e.x + q.out_dir.x * (half + g * s) + along.x * a,
                               e.y + q.out_dir.y * (half + g * s) + along.y * a};
                    if (clear_of_line(c)) q.places.push_back({std::hypot(c.x - q.source.x, c.y - q.source.y), c});
                }
                if (ray < half - 0.5 * s) {
                    const Pt c{e.x + q.out_dir.x * (ray + g * s), e.y + q.out_dir.y * (ray + g * s)};
                    if (clear_of_line(c)) q.places.push_back({std::hypot(c.x - q.source.x, c.y - q.source.y), c});
                }
            }
        };
        if (!last) {
            beside(end);
        } else {
            const double step = std::hypot(base.x - last->first.x, base.y - last->first.y);
            const double from = std::hypot(last->first.x - foot.x, last->first.y - foot.y);
            const double upto = off > reach && off > from ? (reach - from) / (off - from) : 1.0;
            const int parts = std::max(1, pass::trunc_int(std::ceil(upto * step / (2.0 * s))));
            for (int j = 1; j <= parts; ++j) {
                const double t = upto * static_cast<double>(j) / parts;
                beside({last->second.x + t * (end.x - last->second.x), last->second.y + t * (end.y - last->second.y)});
            }
        }
        if (off > reach || turns) break;
        last = {base, end};
    }
}

std::optional<Pt> lead_at_cut(const DiagramMember& member, double value, Pt source, Pt out_dir, const View& view,
                              const std::vector<KneeSide>& sides, double amp, double s, bool from_band) {
    const DiagramMember* m = &member;
    const Pt A = view.at_node(m->i), B = view.at_node(m->j);
    const double length = std::hypot(B.x - A.x, B.y - A.y);
    if (length <= 0.0 || m->points.size() < 2) return std::nullopt;
    const double ordinate = std::fabs(value) * amp;
    const Pt foot{source.x - out_dir.x * ordinate, source.y - out_dir.y * ordinate};
    std::vector<KneeSide> here;
    for (const KneeSide& h : sides)
        if (std::hypot(h.J.x - foot.x, h.J.y - foot.y) < 0.5) here.push_back(h);
    if (here.empty()) return std::nullopt;
    // (How far a point stands inside its own side of every cut there.)
    const auto inside = [&](Pt p) {
        double least = std::numeric_limits<double>::infinity();
        for (const KneeSide& h : here) least = std::min(least, h.of(p));
        return least;
    };
    const double in = 4.0 * s;
    // (An end inside its own side stays; so does one under the joint's
    // dot, a small value's, which stands by no band more than another.
    // An end on a cut, or on the line between two members meeting
    // straight on, stands by both bands alike: it is led to from inside
    // its own; so is a whole band's end less than `in` off a neighbour's
    // line, on that neighbour's band's edge or all but.  With `from_band`
    // every end is, the one under the dot too, whose leader from there
    // would start in the wedge of every band that meets its own at the
    // joint.)
    // (Its own member's line, which a neighbour's whole band reaches,
    // leads nothing: its own ordinate stands square to it.)
    const double tx = (B.x - A.x) / length, ty = (B.y - A.y) / length;
    const auto along_own = [&](const KneeSide& h) { return std::fabs(h.b.x * ty + h.b.y * tx) < 1e-6; };
    bool led = false;
    for (const KneeSide& h : here) led = led || (h.line ? !along_own(h) && h.of(source) < in : h.of(source) <= 0.0);
    if (!from_band && (!led || ordinate < JOINT_DOT * s)) return std::nullopt;
    const bool at_i = std::hypot(view.p(A).x - foot.x, view.p(A).y - foot.y) < 0.5;
    // (No farther along its member than a quarter of it: beyond, the value
    // would stand nearer its member's middle than its end.)
    const Pt J = at_i ? view.p(A) : view.p(B);
    const Pt into = at_i ? Pt{view.p(B).x - J.x, view.p(B).y - J.y} : Pt{view.p(A).x - J.x, view.p(A).y - J.y};
    const double drawn_length = std::hypot(into.x, into.y);
    const double reach = 0.25 * drawn_length;
    Pt last = source;
    double was = value;
    for (std::size_t k = 0; k < m->points.size(); ++k) {
        const auto [x, v] = m->points[at_i ? k : m->points.size() - 1 - k];
        const Pt base = view.p(A.x + tx * x, A.y + ty * x);
        const Pt end{base.x - ty * v * amp, base.y - tx * v * amp};
        // (Its outline only so far as it stays on its ordinate's side: where
        // it crosses its member first, a small end value's band all in the
        // cut, it stands by no band of the other sign beyond.)
        const bool crosses = v * value < 0.0;
        const double t_cross = crosses ? was / (was - v) : 1.0;
        const Pt stop{last.x + t_cross * (end.x - last.x), last.y + t_cross * (end.y - last.y)};
        was = v;
        if (inside(stop) >= in) {
            // (Where along the piece it first gets so far in: the least of
            // the cuts' distances rises, then falls, along a straight piece.)
            double lo = 0.0, hi = 1.0;
            for (int it = 0; it < 40; ++it) {
                const double mid = 0.5 * (lo + hi);
                (inside({last.x + mid * (stop.x - last.x), last.y + mid * (stop.y - last.y)}) >= in ? hi : lo) = mid;
            }
            const Pt at{last.x + hi * (stop.x - last.x), last.y + hi * (stop.y - last.y)};
            if (std::fabs((at.x - J.x) * tx - (at.y - J.y) * ty) > reach) break;
            return at;
        }
        if (crosses) break;
        last = end;
    }
    // Else (its outline crosses its member first, or gets so far in only
    // beyond the reach) the point of its member's line, as near the joint
    // as it stands so far inside every cut there: under the line its band
    // runs along, and its own band's alone.
    if (drawn_length <= 0.0) return std::nullopt;
    const Pt u{into.x / drawn_length, into.y / drawn_length};
    const auto on_line = [&](double t) { return Pt{J.x + t * u.x, J.y + t * u.y}; };
    if (inside(on_line(reach)) >= in) {
        double lo = 0.0, hi = reach;
        for (int it = 0; it < 40; ++it) {
            const double mid = 0.5 * (lo + hi);
            (inside(on_line(mid)) >= in ? hi : lo) = mid;
        }
        return on_line(hi);
    }
    // Where a neighbour's whole band reaches its member's line there (its
    // end ordinate run along the member), the line is that band's edge:
    // the point inside its own band, as near the joint along its member
    // and then as near its member as it stands so far inside every line
    // and cut there, within the reach (half-pixel steps, times s); a band
    // too shallow for that, the point of it farthest inside them, where
    // that is a pixel (times s) or more.
    // (With `from_band`, so too at any joint: where its outline crosses
    // its member first and its line lies on a cut, the point inside its
    // band beyond the cuts may still lie within the reach.)
    if (!from_band && std::none_of(here.begin(), here.end(), [&](const KneeSide& h) { return h.line && along_own(h); }))
        return std::nullopt;
    // (Its value at a distance t (pixels) along its member from the joint.)
    const auto value_at = [&](double t) {
        return value_along(m->points, at_i ? t / drawn_length * length : length - t / drawn_length * length);
    };
    const double step = 0.5 * s;
    std::optional<Pt> best;
    double most = s;
    for (double t = 0.0; t <= reach; t += step) {
        const double v = value_at(t);
        if (v * value <= 0.0) break;
        for (double d = step; d <= std::fabs(v) * amp; d += step) {
            const Pt p{J.x + t * u.x + d * out_dir.x, J.y + t * u.y + d * out_dir.y};
            const double depth = inside(p);
            if (depth >= in) return p;
            if (depth >= most) most = depth, best = p;
        }
    }
    // A band thinner than that by its member's line (a small end value's
    // beside a neighbour's band reaching the line): the first point of
    // its outline so far inside the joint's other sides, within the
    // reach, with `from_band`.
    if (!best && from_band)
        for (double t = step; t <= reach; t += step) {
            const double v = value_at(t);
            if (v * value <= 0.0) break;
            const Pt p{J.x + t * u.x + std::fabs(v) * amp * out_dir.x, J.y + t * u.y + std::fabs(v) * amp * out_dir.y};
            if (std::all_of(here.begin(), here.end(), [&](const KneeSide& h) { return (h.line && along_own(h)) || h.of(p) >= in; }))
                return p;
        }
    return best;
}

std::vector<Pt> farther_leads(const DiagramMember& member, double value, Pt source, Pt lead, const View& view,
                              const std::vector<KneeSide>& sides, double amp, double s) {
    std::vector<Pt> out;
    const DiagramMember* m = &member;
    const Pt A = view.at_node(m->i), B = view.at_node(m->j);
    const double length = std::hypot(B.x - A.x, B.y - A.y);
    if (length <= 0.0 || m->points.size() < 2 || value == 0.0) return out;
    const double tx = (B.x - A.x) / length, ty = (B.y - A.y) / length;
    // (Its ordinate's foot: the joint.)
    const Pt pa = view.p(A), pb = view.p(B);
    const Pt n{-ty, -tx};  // a positive ordinate's way, pixels
    const double sign = value > 0.0 ? 1.0 : -1.0;
    const double ordinate = std::fabs(value) * amp;
    const Pt foot{source.x - sign * n.x * ordinate, source.y - sign * n.y * ordinate};
    const bool at_i = std::hypot(pa.x - foot.x, pa.y - foot.y) < 0.5;
    if (!at_i && std::hypot(pb.x - foot.x, pb.y - foot.y) >= 0.5) return out;
    const Pt J = at_i ? pa : pb, far = at_i ? pb : pa;
    const double drawn = std::hypot(far.x - J.x, far.y - J.y);
    if (drawn <= 0.0) return out;
    const Pt u{(far.x - J.x) / drawn, (far.y - J.y) / drawn};
    std::vector<KneeSide> here;
    for (const KneeSide& h : sides)
        if (std::hypot(h.J.x - J.x, h.J.y - J.y) < 0.5) here.push_back(h);
    const auto inside = [&](Pt p) {
        double least = std::numeric_limits<double>::infinity();
        for (const KneeSide& h : here) least = std::min(least, h.of(p));
        return least;
    };
    const double first = (lead.x - J.x) * u.x + (lead.y - J.y) * u.y;
    if (here.empty() || first <= 0.0) return out;
    // (The value at a distance t (pixels) along the member from the joint.)
    const auto value_at = [&](double t) {
        return value_along(m->points, at_i ? t / drawn * length : length - t / drawn * length);
    };
    const double in = 4.0 * s;
    for (const double f : {1.5, 2.0, 3.0, 4.0}) {
        const double t = f * first;
        if (t > 0.5 * drawn) break;
        const Pt base{J.x + t * u.x, J.y + t * u.y};
        const double v = value_at(t);
        // (Its band's outline there first, where that is of its sign.)
        if (v * value > 0.0) {
            const Pt end{base.x + sign * n.x * std::fabs(v) * amp, base.y + sign * n.y * std::fabs(v) * amp};
            if (inside(end) >= in) out.push_back(end);
        }
        if (inside(base) >= in) out.push_back(base);
    }
    return out;
}

std::vector<Pt> outline_leads(const std::vector<const std::vector<Pt>*>& own, Pt end,
                              const std::function<bool(Pt)>& by_other, double s) {
    std::vector<std::pair<double, Pt>> along;
    for (const std::vector<Pt>* fill : own)
        for (std::size_t i = 0, j = fill->size() - 1; i < fill->size(); j = i++) {
            const Pt a = (*fill)[j], b = (*fill)[i];
            const int steps = std::max(1, static_cast<int>(std::ceil(std::hypot(b.x - a.x, b.y - a.y) / (3.0 * s))));
            for (int u = 0; u < steps; ++u) {
                const Pt p{a.x + (b.x - a.x) * u / steps, a.y + (b.y - a.y) * u / steps};
                const double away = std::hypot(p.x - end.x, p.y - end.y);
                if (away > 2.0 * s && away <= 60.0 * s && !by_other(p)) along.push_back({away, p});
            }
        }
    std::stable_sort(along.begin(), along.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Pt> out;
    for (const auto& [away, p] : along) {
        if (std::any_of(out.begin(), out.end(), [&](Pt o) { return std::hypot(o.x - p.x, o.y - p.y) < 4.0 * s; }))
            continue;
        out.push_back(p);
        if (out.size() >= 16) break;
    }
    return out;
}

}  // namespace ui_tk::figure_render::diagram_parts
