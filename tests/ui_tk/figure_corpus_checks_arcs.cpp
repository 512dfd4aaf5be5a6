// Curved arrows apart from the other marks: a couple's arc, with its head,
// touches no load's arrow, no hinge's circle and no other curved arrow (a
// support's moment, a section cut's internal moment, another couple), and
// the couple's name stands nearer its own arc than any of those.  An arc
// over a load's arrow reads as that force turning, one over a hinge as a
// couple at the hinge, two arcs that touch as one; a name nearer another
// mark reads as that mark's.  (The hinges are looked at everywhere, the
// arrows and the other arcs where arcs_clear_checked says, and there a
// section cut's moment off the hinges too.)  Each other curved arrow is
// told by what it is: a couple, a support's moment or a cut's.
#include "figure_corpus_checks_detail.hpp"
#include "core/numtext.hpp"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace figure_corpus {

namespace {

using Segs = std::vector<std::pair<Pt, Pt>>;

double segs_apart(const Segs& a, const Segs& b) {
    double best = 1e300;
    for (const auto& [p, q] : a)
        for (const auto& [u, v] : b)
            best = std::min(best, lines_cross(p, q, u, v) ? 0.0
                                                          : std::min({to_segment(p, u, v), to_segment(q, u, v),
                                                                      to_segment(u, p, q), to_segment(v, p, q)}));
    return best;
}

Segs triangle(const std::vector<Pt>& tri) {
    Segs out;
    for (std::size_t k = 0; k < tri.size(); ++k) out.push_back({tri[k], tri[(k + 1) % tri.size()]});
    return out;
}

std::string at(Pt p) { return "(" + core::num::general(p.x, 4) + ", " + core::num::general(p.y, 4) + ")"; }

}  // namespace

std::string arc_clear_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s, int H) {
    const Palette pal;
    const bool unknowns = std::any_of(scene.loads.begin(), scene.loads.end(), [](const SceneLoad& ld) { return ld.unknown; });
    const auto ours = [&](Rgb c) { return c == pal.load || c == pal.hil || (unknowns && c == pal.unknown); };
    // Every curved arrow drawn (an arc with a head), whoever's it is.
    struct Curved {
        std::size_t op;
        Pt c;
        double width;
        Segs arc, whole;  // the arc alone; the arc, its head's shaft and its head
        std::string couple;  // the couple's name, where it is one
        Rgb color;
    };
    // What a curved arrow is, as a reader tells it: a couple by its name, a
    // support's moment by the reactions' colour, a section cut's by the
    // unknowns'.
    const auto kind = [&](const Curved& b) {
        if (!b.couple.empty()) return "the couple " + b.couple + "'s arc";
        if (b.color == pal.react) return std::string("the support's moment");
        if (b.color == pal.unknown) return std::string("the section cut's moment");
        return std::string("the curved arrow");
    };
    std::vector<Curved> curved;
    std::set<std::size_t> heads;
    for (const DrawnArc& a : arcs_of(ops)) {
        if (!a.head) continue;
        std::size_t op = a.head->op - 1;
        Curved c{op, a.c, ops[op].width, a.chords, a.chords, {}, a.color};
        c.arc.pop_back();
        for (const auto& e : triangle(ops[a.head->op + 1].pts)) c.whole.push_back(e);
        heads.insert(a.head->op);
        if (ours(a.color))
            for (const SceneLoad& ld : scene.loads) {
                if (ld.type != "moment") continue;
                const Pt o = dt::couple_centre(view, scene, ld, s);
                if (std::hypot(o.x - a.c.x, o.y - a.c.y) < 1.0)
                    c.couple = ld.label ? ld.label->substr(0, ld.label->find(" = ")) : "at " + at(o);
            }
        curved.push_back(std::move(c));
    }
    // (A section cut's moment is looked at off the hinges where
    // arcs_clear_checked says.)
    const auto cut_arc = [&](const Curved& c) { return c.couple.empty() && c.color == pal.unknown; };
    if (std::none_of(curved.begin(), curved.end(),
                     [&](const Curved& c) { return !c.couple.empty() || (arcs_clear_checked() && cut_arc(c)); }))
        return "";
    // The loads' straight arrows, a distributed load's as well as a force's:
    // each shaft and head.
    struct Straight {
        Segs segs;
        double width;
        Pt tip;
    };
    std::vector<Straight> arrows;
    for (const DrawnArrow& a : arrows_of(ops)) {
        if (!ours(a.color) || heads.count(a.op) != 0) continue;
        Straight st{{{a.tail, a.tip}}, ops[a.op].width, a.tip};
        for (const auto& e : triangle(ops[a.op + 1].pts)) st.segs.push_back(e);
        arrows.push_back(std::move(st));
    }
    // The hinges' and releases' circles: 4.5 px (times s) round a released
    // joint, or 9 px along a member from its released end.
    struct Circle {
        Pt c;
        double r, width;
    };
    std::vector<Circle> circles;
    for (const Op& op : ops) {
        if (op.kind != "ellipse" || std::fabs(op.box.x1 - op.box.x0 - 9.0 * s) > 0.5) continue;
        const Pt c = centre_of(op.box);
        const bool released = std::any_of(scene.members.begin(), scene.members.end(), [&](const SceneMember& m) {
            for (const auto& [key, rel] : {std::pair{m.i, m.release_i}, std::pair{m.j, m.release_j}}) {
                if (!rel || view.node.count(key) == 0) continue;
                const Pt J = view.p(view.at_node(key));
                if (std::hypot(J.x - c.x, J.y - c.y) <= 9.0 * s + 1.0) return true;
            }
            return false;
        });
        if (released) circles.push_back({c, 4.5 * s, op.width});
    }
    const bool all = arcs_clear_checked();
    std::ostringstream out;
    for (const Curved& a : curved) {
        // (A cut's moment over a hinge reads as the hinge turning, or the
        // cut there.)
        if (all && cut_arc(a))
            for (const Circle& h : circles)
                if (const double d = to_mark(h.c, a.whole) - h.r; d < (a.width + h.width) / 2.0 + 1.0)
                    out << "  the section cut's moment round " << at(a.c) << " touches the hinge's circle at " << at(h.c)
                        << " (" << core::num::general(d, 3) << " px)\n";
        if (a.couple.empty()) continue;
        const std::string what = "the arc of the couple " + a.couple;
        // (Strokes less than a pixel apart touch.)
        if (all)
            for (const Straight& st : arrows)
                if (const double d = segs_apart(a.whole, st.segs); d < (a.width + st.width) / 2.0 + 1.0)
                    out << "  " << what << " touches the load's arrow to " << at(st.tip) << " ("
                        << core::num::general(d, 3) << " px)\n";
        for (const Circle& h : circles) {
            const double d = to_mark(h.c, a.whole) - h.r;
            if (d < (a.width + h.width) / 2.0 + 1.0)
                out << "  " << what << " touches the hinge's circle at " << at(h.c) << " (" << core::num::general(d, 3)
                    << " px)\n";
        }
        for (const Curved& b : curved)
            if (all && b.op != a.op && !(b.couple == a.couple && b.op < a.op))
                if (const double d = segs_apart(a.whole, b.whole); d < (a.width + b.width) / 2.0 + 1.0)
                    out << "  " << what << " touches " << kind(b) << " round " << at(b.c) << " ("
                        << core::num::general(d, 3) << " px)\n";
    }
    // The couples' names, by their middles, as the loads' names are told
    // (one led from its arc aside: the leader says whose it is).
    std::vector<std::pair<Pt, Pt>> lines;
    for (const Op& op : ops)
        if (op.kind == "line" && op.pts.size() == 2 && ours(op.color)) lines.push_back({op.pts[0], op.pts[1]});
    for (const Op& t : ops) {
        if (t.kind != "text" || t.box.y0 >= H) continue;
        std::string name;
        for (const SceneLoad& ld : scene.loads)
            if (ld.type == "moment" && ld.label && (t.text == *ld.label || t.text == ld.label->substr(0, ld.label->find(" = "))))
                name = ld.label->substr(0, ld.label->find(" = "));
        if (name.empty()) continue;
        const Pt m = centre_of(t.box);
        double own = 1e300;
        for (const Curved& a : curved)
            if (a.couple == name) own = std::min(own, to_mark(m, a.arc));
        if (own == 1e300) continue;
        const auto concentric = [&](Pt o) {
            return std::any_of(curved.begin(), curved.end(), [&](const Curved& a) {
                return a.couple == name && std::hypot(a.c.x - o.x, a.c.y - o.y) < 1.0;
            });
        };
        const bool led = std::any_of(lines.begin(), lines.end(), [&](const auto& e) {
            return distance(t.box, e.first) <= 14.0 * s + 4.0 || distance(t.box, e.second) <= 14.0 * s + 4.0;
        });
        if (led) continue;
        // (A ring round its own arc, a support's moment at the couple's
        // joint, is told from it by its colour: the name stands outside
        // both.)
        for (const Curved& b : curved)
            if (all && b.couple != name && !concentric(b.c) && to_mark(m, b.arc) + 0.5 < own) {
                out << "  " << show(t) << " stands nearer " << kind(b) << " round " << at(b.c) << " than its own arc ("
                    << core::num::general(to_mark(m, b.arc) / s, 3) << " px against " << core::num::general(own / s, 3)
                    << " px at scale 1)\n";
                break;
            }
        for (const Circle& h : circles)
            if (std::max(0.0, std::hypot(m.x - h.c.x, m.y - h.c.y) - h.r) + 0.5 < own) {
                out << "  " << show(t) << " stands nearer the hinge's circle at " << at(h.c) << " than its own arc\n";
                break;
            }
    }
    return out.str();
}

OptInCheck opt_in::arcs_clear{"QV_CORPUS_ARCS_CLEAR"};

}  // namespace figure_corpus
