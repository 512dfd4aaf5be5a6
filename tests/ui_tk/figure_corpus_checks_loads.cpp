// The checks of the figure corpus on the reactions, the loads and the
// couples of a figure and their labels, and on the labels of a joint's free
// body (figure_corpus_checks_detail.hpp).
#include "figure_corpus_checks_detail.hpp"

#include "core/numtext.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace figure_corpus {

std::string reaction_misreads(const Scene& scene, const View& view, const std::vector<Op>& ops, double s) {
    std::ostringstream out;
    std::vector<const Op*> texts;
    for (const Op& op : ops)
        if (op.kind == "text") texts.push_back(&op);
    std::vector<std::pair<Pt, Pt>> arrows;
    std::vector<const SceneReaction*> of;
    for (const SceneReaction& r : scene.reactions) {
        auto it = view.node.find(r.node);
        if (it == view.node.end() || !r.type || *r.type == "moment" || !r.dx || !r.dy) continue;
        const Pt J = view.p(it->second);
        if (std::fabs(*r.dy) > 0.5) {
            arrows.push_back({{J.x, J.y + 28.0 * s}, {J.x, J.y + 70.0 * s}});
        } else {
            const Palette pal;
            std::optional<std::pair<Pt, Pt>> level;
            double nearest = 80.0 * s;
            for (const Op& op : ops)
                if (op.kind == "line" && op.pts.size() == 2 && (op.color == pal.react || op.color == pal.hil) &&
                    std::fabs(op.pts[0].y - op.pts[1].y) < 0.01 && std::fabs(op.pts[0].x - op.pts[1].x) > 20.0 * s)
                    for (const Pt& e : op.pts)
                        if (const double d = std::hypot(e.x - J.x, e.y - J.y); d < nearest)
                            nearest = d, level = std::pair{op.pts[0], op.pts[1]};
            if (!level) continue;  // (a reaction of zero: its label alone)
            arrows.push_back(*level);
        }
        of.push_back(&r);
    }
    auto to_arrow = [](Pt c, const std::pair<Pt, Pt>& a) {
        const auto [p, q] = a;
        const double L2 = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
        const double u =
            L2 == 0.0 ? 0.0 : std::clamp(((c.x - p.x) * (q.x - p.x) + (c.y - p.y) * (q.y - p.y)) / L2, 0.0, 1.0);
        return std::hypot(c.x - p.x - u * (q.x - p.x), c.y - p.y - u * (q.y - p.y));
    };
    for (std::size_t k = 0; k < of.size(); ++k) {
        if (!of[k]->label || std::fabs(*of[k]->dy) <= 0.5) continue;
        for (const Op* t : texts) {
            if (t->text != *of[k]->label) continue;
            const Pt c{(t->box.x0 + t->box.x1) / 2.0, (t->box.y0 + t->box.y1) / 2.0};
            const double own = to_arrow(c, arrows[k]);
            for (std::size_t o = 0; o < of.size(); ++o)
                if (of[o]->node != of[k]->node && to_arrow(c, arrows[o]) + 1.0 < own) {
                    out << "  " << show(*t) << " sits nearer the arrow of \"" << of[o]->label.value_or("")
                        << "\"\n";
                    break;
                }
        }
    }
    return out.str();
}

namespace {

// A reaction's symbol as drawn: its arrow's shaft or its arc's chords, by
// its joint.
struct Symbol {
    const SceneReaction* r;
    Pt J;
    std::vector<std::pair<Pt, Pt>> mark;  // empty: a moment of zero, its joint stands for it
};

// The reactions' symbols, each found among the drawing's marks; what is
// not drawn the way it acts is written to `out`.
std::vector<Symbol> reaction_symbols(const Scene& scene, const View& view, const std::vector<Op>& ops, double s,
                                     std::ostream& out) {
    const Palette pal;
    const auto ours = [&](Rgb c) { return c == pal.react || c == pal.hil; };
    // The reactions' symbols in the order they are drawn, which is the
    // order of the scene's reactions (those of a joint on the figure, but
    // a moment of zero, drawn as its label alone): an arc with the arrow
    // of its head, or an arrow.  (Where supports stand close, one
    // support's arrow may reach past its neighbour's joint: which is whose
    // cannot be told by distance.)
    struct Drawn {
        std::optional<DrawnArc> arc;
        std::optional<DrawnArrow> arrow;
    };
    std::vector<Drawn> drawn;
    {
        const std::vector<DrawnArrow> all_arrows = arrows_of(ops);
        const std::vector<DrawnArc> all_arcs = arcs_of(ops);
        std::set<std::size_t> heads;
        for (const DrawnArc& a : all_arcs)
            if (a.head) heads.insert(a.head->op);
        std::map<std::size_t, const DrawnArc*> arc_at;
        for (const DrawnArc& a : all_arcs)
            if (a.head) arc_at[a.head->op - 1] = &a;
        std::map<std::size_t, const DrawnArrow*> arrow_at;
        for (const DrawnArrow& a : all_arrows) arrow_at[a.op] = &a;
        for (std::size_t k = 0; k < ops.size(); ++k) {
            if (const auto it = arc_at.find(k); it != arc_at.end() && ours(it->second->color))
                drawn.push_back({*it->second, std::nullopt});
            if (const auto it = arrow_at.find(k); it != arrow_at.end() && ours(it->second->color) && heads.count(k) == 0)
                drawn.push_back({std::nullopt, *it->second});
        }
    }
    std::vector<Symbol> symbols;
    std::size_t next = 0;
    for (const SceneReaction& r : scene.reactions) {
        const auto it = view.node.find(r.node);
        if (it == view.node.end() || !r.label || !r.type) continue;
        const Pt J = view.p(it->second);
        Symbol sym{&r, J, {}};
        const bool zero = r.value && *r.value == 0.0 && *r.type == "moment";
        if (zero) {
            symbols.push_back(std::move(sym));
            continue;
        }
        const Drawn* d = next < drawn.size() ? &drawn[next++] : nullptr;
        if (*r.type == "moment") {
            if (d == nullptr || !d->arc || std::hypot(d->arc->c.x - J.x, d->arc->c.y - J.y) > 1.0) {
                out << "  \"" << *r.label << "\" has no arc at its joint\n";
            } else {
                const bool ccw = !r.value || *r.value >= 0.0;
                if (const std::string why = arc_sense_fault(*d->arc, ccw); !why.empty())
                    out << "  the arc of \"" << *r.label << "\" (" << (ccw ? "counter-clockwise" : "clockwise")
                        << ") " << why << "\n";
                sym.mark = d->arc->chords;
            }
        } else if (r.dx && r.dy) {
            // Along its direction, the way it acts, beside its joint.
            const Pt u{*r.dx, -*r.dy};
            if (d == nullptr || !d->arrow || to_segment(J, d->arrow->tail, d->arrow->tip) > 80.0 * s ||
                angle_between(d->arrow->tip - d->arrow->tail, u) > 3.0)
                out << "  \"" << *r.label << "\" has no arrow along its direction (" << *r.dx << ", " << *r.dy
                    << ")\n";
            else
                sym.mark = {{d->arrow->tail, d->arrow->tip}};
        }
        symbols.push_back(std::move(sym));
    }
    return symbols;
}

// A force's arrow keeps out of another joint's moment arc where it has
// room to: a level arrow whose shaft runs into the ring of the next
// support's moment, the other side of its own joint open (no member
// leaving it along the level, no moment's ring within an arrow's reach),
// reads as acting at that support (two fixed feet a short bay apart).
// (A free body's reactions act at their joints' discs: not asked here.)
std::string arrow_in_ring_faults(const Scene& scene, const View& view, const std::vector<Symbol>& symbols, double s) {
    std::ostringstream out;
    if (scene.free_body) return out.str();
    const auto open_side = [&](const Symbol& own, double side) {
        for (const SceneMember& m : scene.members)
            if (m.i == own.r->node || m.j == own.r->node) {
                const Pt v = view.p(view.at_node(m.i == own.r->node ? m.j : m.i)) - own.J;
                if (v.x * side > 0.0 && std::fabs(v.y) <= std::fabs(v.x)) return false;
            }
        // (Nor another joint's arrow standing there.)
        const Box there{std::min(own.J.x, own.J.x + side * 66.0 * s), own.J.y - 20.0 * s,
                        std::max(own.J.x, own.J.x + side * 66.0 * s), own.J.y + 20.0 * s};
        for (const Symbol& o : symbols) {
            if (o.mark.empty() || o.r->node == own.r->node) continue;
            if (*o.r->type != "moment") {
                if (box_to_segment(there, o.mark.front().first, o.mark.front().second) <= 0.0) return false;
                continue;
            }
            const double dx = (o.J.x - own.J.x) * side;
            if (dx > 1.0 && dx < 66.0 * s && std::fabs(o.J.y - own.J.y) < 20.0 * s) return false;
        }
        return true;
    };
    for (const Symbol& own : symbols) {
        if (own.mark.size() != 1 || *own.r->type == "moment") continue;
        const auto [p, q] = own.mark.front();
        if (std::fabs(p.y - q.y) > 0.5) continue;
        for (const Symbol& o : symbols) {
            if (*o.r->type != "moment" || o.mark.empty() || std::hypot(o.J.x - own.J.x, o.J.y - own.J.y) < 1.0) continue;
            const double r = std::hypot(o.mark.front().first.x - o.J.x, o.mark.front().first.y - o.J.y);
            if (to_segment(o.J, p, q) < r && open_side(own, o.J.x > own.J.x ? -1.0 : 1.0))
                out << "  the arrow of \"" << *own.r->label << "\" reaches into the arc of \"" << *o.r->label << "\"\n";
        }
    }
    return out.str();
}

}  // namespace

std::string reaction_ring_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s) {
    std::ostringstream discard;
    return arrow_in_ring_faults(scene, view, reaction_symbols(scene, view, ops, s, discard), s);
}

OptInCheck opt_in::reaction_leaders{"QV_CORPUS_REACTION_LEADERS"};
OptInCheck opt_in::reaction_leaders_nearest{"QV_CORPUS_REACTION_LEADERS_NEAREST"};

// A reaction's label led off from its symbol reads as its leader's only
// where it stands by its own support: its text no nearer another
// support's joint than its own by more than 40 px (times the scale), where
// the reader takes it for that support's, whatever the leader says (a
// long leader from one foot of a row to under the next).  A leader that
// keeps its text about as near the two reads as its own.  (Checked
// nearest, no nearer another support's joint than its own at all.)
std::string reaction_leader_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s, int H) {
    std::ostringstream out, discard;
    const double margin = opt_in::reaction_leaders_nearest.checked() ? 0.0 : 40.0 * s;
    const std::vector<Symbol> symbols = reaction_symbols(scene, view, ops, s, discard);
    for (const Symbol& own : symbols) {
        if (own.mark.empty() || !own.r->label) continue;
        for (const Op& t : ops) {
            if (t.kind != "text" || t.text != *own.r->label || t.box.y0 >= H) continue;
            // Its leader: a line of its colour from its symbol to its text.
            bool led = false;
            for (const Op& op : ops) {
                if (op.kind != "line" || op.pts.size() != 2 || op.color != t.color) continue;
                for (int e = 0; e < 2 && !led; ++e)
                    led = distance(t.box, op.pts[e]) < 3.0 * s && to_mark(op.pts[1 - e], own.mark) < 4.0 * s;
            }
            if (!led) continue;
            const double d_own = distance(t.box, own.J);
            const Symbol* nearest = nullptr;
            for (const Symbol& other : symbols)
                if (other.r->node != own.r->node && distance(t.box, other.J) + margin < d_own &&
                    (nearest == nullptr || distance(t.box, other.J) < distance(t.box, nearest->J)))
                    nearest = &other;
            if (nearest != nullptr)
                out << "  " << show(t) << " stands on a leader by the support at " << nearest->r->node
                    << ", nearer its joint than its own\n";
        }
    }
    return out.str();
}

// Every reaction is drawn the way it acts, along its own direction, a
// couple turning the way its value says; and every reaction's label reads
// as its own: nearer its own arrow or arc than any other reaction's symbol
// (of its own support or another), and beside it.
std::string reaction_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s, int H) {
    std::ostringstream out;
    const std::vector<Symbol> symbols = reaction_symbols(scene, view, ops, s, out);
    out << arrow_in_ring_faults(scene, view, symbols, s);
    // A level reaction acts at its joint: its head or tail within 8 px
    // (times the scale) of the joint, its disc and the gap that keeps the
    // arrow clear of the support's symbol, or on the joint's level outside
    // the joint's moment arc (within 30 px), where the arc leaves it no way
    // through, or just past a fixed support's plate (within 8 px of its
    // end), where the plate and the members leave it none; unless there is no room for it at the joint's level: on
    // either side a member leaves the joint within 45 degrees of the level
    // (a pin inside a beam), the support's symbol stands (a roller turned
    // to the level) or another member stands within 50 px (the
    // neighbouring columns of a crowded frame), where it runs under the
    // support's base.  One under the base with its near end on the joint's
    // vertical, within 26 px below it, acts at its joint too.
    // (A free body's supports are replaced by their reactions: its own
    // checks are in figure_support_reactions_test.)
    if (!scene.free_body)
        for (const Symbol& own : symbols) {
            if (own.mark.size() != 1 || *own.r->type == "moment") continue;
            const auto [p, q] = own.mark.front();
            if (std::fabs(p.y - q.y) > 0.5) continue;
            const Pt J = own.J;
            const auto gap_between = [](Pt p0, Pt p1, Pt a, Pt b) {
                return lines_cross(p0, p1, a, b) ? 0.0
                                                 : std::min({to_segment(p0, a, b), to_segment(p1, a, b),
                                                             to_segment(a, p0, p1), to_segment(b, p0, p1)});
            };
            const auto no_room = [&](double side) {
                for (const SceneSupport& sup : scene.supports) {
                    const double th = sup.angle_deg * std::numbers::pi / 180.0;
                    if (sup.node == own.r->node && -std::cos(th) * side > std::sqrt(0.5)) return true;
                }
                for (const SceneMember& m : scene.members) {
                    const Pt a = view.p(view.at_node(m.i)), b = view.p(view.at_node(m.j));
                    if (m.i == own.r->node || m.j == own.r->node) {
                        const Pt v = (m.i == own.r->node ? b : a) - J;
                        if (v.x * side > 0.0 && std::fabs(v.y) <= std::fabs(v.x)) return true;
                        continue;
                    }
                    for (const double dy : {0.0, -7.0 * s})
                        if (gap_between({J.x + side * 3.0 * s, J.y + dy}, {J.x + side * 50.0 * s, J.y + dy}, a, b) <
                            3.0 * s)
                            return true;
                }
                return false;
            };
            const bool crowded = no_room(-1.0) && no_room(1.0);
            // Nor, where it has room on a side, does it reach past another
            // support's joint, over it or under its base: it would read as
            // that support's.  (Where the next columns stand close on both
            // sides, a storey frame's row of feet, no arrow keeps short of
            // them.)
            if (!crowded) {
                std::set<std::string> passed;
                for (const Symbol& o : symbols) {
                    if (o.r->node == own.r->node || passed.count(o.r->node) != 0) continue;
                    if (o.J.x > std::min(p.x, q.x) + 2.0 * s && o.J.x < std::max(p.x, q.x) - 2.0 * s &&
                        std::fabs(o.J.y - p.y) <= 40.0 * s) {
                        passed.insert(o.r->node);
                        out << "  the level arrow of \"" << *own.r->label << "\" reaches past the support at "
                            << o.r->node << "\n";
                    }
                }
            }
            const Pt& near_end = std::hypot(p.x - J.x, p.y - J.y) < std::hypot(q.x - J.x, q.y - J.y) ? p : q;
            if (std::fabs(near_end.x - J.x) <= 1.0 && near_end.y > J.y && near_end.y - J.y <= 26.0 * s) continue;
            if (crowded) continue;
            bool arc = false;
            for (const Symbol& o : symbols)
                arc = arc || (o.r->node == own.r->node && *o.r->type == "moment" && !o.mark.empty());
            // (A couple applied at the joint rings it as well.)
            for (const SceneLoad& ld : scene.loads)
                arc = arc || (ld.type == "moment" && ld.node && *ld.node == own.r->node);
            // (A fixed support's plate runs along the level 13 px each way:
            // there the arrow starts just past the plate's end.)
            bool plate = false;
            for (const SceneSupport& sup : scene.supports)
                plate = plate || (sup.node == own.r->node && sup.kind == "fixed" &&
                                  std::fabs(std::sin(sup.angle_deg * std::numbers::pi / 180.0)) > std::cos(std::numbers::pi / 180.0));
            const double end = std::min(std::hypot(p.x - J.x, p.y - J.y), std::hypot(q.x - J.x, q.y - J.y));
            const bool on_level = std::fabs(p.y - J.y) <= 1.0;
            if (end > 8.0 * s && !(arc && on_level && end <= 30.0 * s) && !(plate && on_level && end <= (13.0 + 8.0) * s))
                out << "  the level arrow of \"" << *own.r->label << "\" ends " << std::lround(end) << " px from its joint\n";
        }
    // A force's arrow runs clear of the members: one drawn along a member
    // or across it (a cable's segment, a truss's chord) reads as part of
    // it, and reaches under the next joint.
    {
        std::vector<std::pair<Pt, Pt>> members;
        for (const SceneMember& m : scene.members) members.push_back({view.p(view.at_node(m.i)), view.p(view.at_node(m.j))});
        for (const Symbol& own : symbols) {
            if (own.mark.size() != 1 || *own.r->type == "moment") continue;
            const auto [p, q] = own.mark.front();
            for (std::size_t k = 0; k < members.size(); ++k) {
                const auto [a, b] = members[k];
                const double gap = lines_cross(p, q, a, b) ? 0.0
                                                           : std::min({to_segment(p, a, b), to_segment(q, a, b),
                                                                       to_segment(a, p, q), to_segment(b, p, q)});
                if (gap < 2.0 * s) {
                    out << "  the arrow of \"" << *own.r->label << "\" meets member " << scene.members[k].key << "\n";
                    break;
                }
            }
            // A level arrow at the end of the structure (every member
            // leaving its joint one way: a truss's chord, a cable) reaches
            // along those members under none of the joints they run to:
            // it has all the room on the other side.
            bool one_way = true;
            {
                int left = 0, right = 0;
                const Pt J = view.p(view.at_node(own.r->node));
                for (const SceneMember& m : scene.members)
                    if (m.i == own.r->node || m.j == own.r->node) {
                        const Pt K = view.p(view.at_node(m.i == own.r->node ? m.j : m.i));
                        if (K.x < J.x - 1.0) ++left;
                        if (K.x > J.x + 1.0) ++right;
                    }
                one_way = left == 0 || right == 0;
            }
            if (std::fabs(p.y - q.y) < 0.5 && one_way)
                for (const SceneMember& m : scene.members) {
                    if (m.i != own.r->node && m.j != own.r->node) continue;
                    const SceneNode& n = *std::find_if(scene.nodes.begin(), scene.nodes.end(), [&](const SceneNode& o) {
                        return o.key == (m.i == own.r->node ? m.j : m.i);
                    });
                    const Pt K = view.p(n.x, n.y);
                    if (std::fabs(K.y - p.y) > 30.0 * s) continue;
                    if (K.x > std::min(p.x, q.x) - 2.0 * s && K.x < std::max(p.x, q.x) + 2.0 * s) {
                        out << "  the arrow of \"" << *own.r->label << "\" reaches under joint " << n.key << "\n";
                        break;
                    }
                }
        }
    }
    for (const Symbol& own : symbols)
        for (const Op& t : ops) {
            if (t.kind != "text" || t.text != *own.r->label || t.box.y0 >= H) continue;
            const Pt c = centre_of(t.box);
            // A force not vertical lies beside its own arrow: within 24 px
            // of its shaft, or on a leader from it.  (A vertical one may
            // take a row by its tail, which reads as its own.)
            if (own.mark.size() == 1 && *own.r->type != "moment" && own.r->dx && std::fabs(*own.r->dx) > 0.02) {
                const auto [p, q] = own.mark.front();
                const Box& b = t.box;
                double gap = segment_meets_box(p, q, b) ? 0.0 : std::min(distance(b, p), distance(b, q));
                for (const Pt& corner : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x0, b.y1}, Pt{b.x1, b.y1}})
                    gap = std::min(gap, to_segment(corner, p, q));
                bool led = false;
                for (const Op& op : ops)
                    if (op.kind == "line" && op.pts.size() == 2 && op.color == t.color && distance(b, op.pts[1]) < 3.0 * s &&
                        to_segment(op.pts[0], p, q) < 4.0 * s)
                        led = true;
                if (!led && gap > 24.0 * s + 1.0)
                    out << "  " << show(t) << " is " << std::lround(gap) << " px from its arrow\n";
            }
            const double d_own = own.mark.empty() ? std::hypot(c.x - own.J.x, c.y - own.J.y) : to_mark(c, own.mark);
            // Another reaction of its own support counts too ("Bx" nearer
            // the By arrow reads as By's value), measured from the label's
            // box: its support's symbols all stand by it, and a wide value
            // beside a short shaft has its middle far out.  A reaction of
            // zero is drawn as its label alone, by its joint: its support's
            // other symbols are no other mark for it, nor it for them.
            const auto box_gap = [&](const std::vector<std::pair<Pt, Pt>>& mark) {
                double g = 1e300;
                for (const auto& [p, q] : mark) g = std::min(g, box_to_segment(t.box, p, q));
                return g;
            };
            for (const Symbol& other : symbols) {
                if (other.r == own.r) continue;
                if (other.r->node == own.r->node) {
                    if (other.mark.empty() || own.mark.empty()) continue;
                    if (box_gap(other.mark) + 1.0 < box_gap(own.mark)) {
                        out << "  " << show(t) << " sits nearer the symbol of \"" << *other.r->label
                            << "\" at its own support than its own\n";
                        break;
                    }
                    continue;
                }
                const double d_other =
                    other.mark.empty() ? std::hypot(c.x - other.J.x, c.y - other.J.y) : to_mark(c, other.mark);
                if (d_other + 1.0 < d_own) {
                    out << "  " << show(t) << " sits nearer the " << (other.mark.empty() ? "joint" : "symbol")
                        << " of \"" << *other.r->label << "\" than its own\n";
                    break;
                }
            }
        }
    return out.str();
}

namespace {

// Whether members, or a member and the joint's support, run from the joint
// both ways along the line of direction `u` (pixels).
bool blocked_both_ways(const Scene& scene, const View& view, const std::string& node, Pt u) {
    const Pt J = view.p(view.at_node(node));
    bool ahead = false, behind = false;
    for (const SceneMember& m : scene.members) {
        if (m.i != node && m.j != node) continue;
        const Pt o = view.p(view.at_node(m.i == node ? m.j : m.i));
        const double a = angle_between(o - J, u);
        ahead = ahead || a < 14.0;
        behind = behind || a > 166.0;
    }
    for (const SceneSupport& sup : scene.supports)
        if (sup.node == node) {
            const double th = sup.angle_deg * std::numbers::pi / 180.0;
            ahead = ahead || angle_between({-std::cos(th), std::sin(th)}, u) < 60.0;
        }
    return ahead && behind;
}

// Whether a load on member `key` acting along `u` (on screen) runs along
// the member: from its point the member goes both ways along its line.
bool runs_along_member(const Scene& scene, const View& view, const std::string& key, Pt u) {
    for (const SceneMember& m : scene.members)
        if (m.key == key) {
            const double a = angle_between(view.p(view.at_node(m.j)) - view.p(view.at_node(m.i)), u);
            return a < 14.0 || a > 166.0;
        }
    return false;
}

}  // namespace

// Every load is drawn the way it acts, at its own point: a force's arrow
// along its direction, ending at its joint (or its point on its member),
// along no member; a couple turning the way its value says.  Every load's
// name is on the figure (or counted among those the figure leaves out) and
// reads as its own load's: nearer its own symbol than any other load's.
std::string load_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s, int H,
                        long long stated_left_out) {
    std::ostringstream out;
    const Palette pal;
    // (Loads, highlighted loads and the unknown actions on a primary
    // structure, where a figure has them: a section's internal forces are
    // drawn in that colour too.)
    const bool unknowns = std::any_of(scene.loads.begin(), scene.loads.end(), [](const SceneLoad& ld) { return ld.unknown; });
    const auto ours = [&](Rgb c) { return c == pal.load || c == pal.hil || (unknowns && c == pal.unknown); };
    // The arrows of forces (heads of 8 px), not those of distributed loads
    // (6 px).
    std::vector<DrawnArc> arcs;
    std::set<std::size_t> heads;
    for (const DrawnArc& a : arcs_of(ops))
        if (ours(a.color)) {
            arcs.push_back(a);
            if (a.head) heads.insert(a.head->op);
        }
    std::vector<DrawnArrow> arrows;
    for (const DrawnArrow& a : arrows_of(ops))
        if (ours(a.color) && a.head > 7.5 * s && heads.count(a.op) == 0) arrows.push_back(a);
    std::size_t next_force = 0;
    std::vector<std::pair<Pt, Pt>> members;
    std::vector<std::string> member_keys;
    for (const SceneMember& m : scene.members) {
        members.push_back({view.p(view.at_node(m.i)), view.p(view.at_node(m.j))});
        member_keys.push_back(m.key);
    }
    struct Symbol {
        std::string name, full;
        std::vector<std::pair<Pt, Pt>> mark;
    };
    std::vector<Symbol> symbols;
    // The loads standing at their own points beside a member in line with them.
    std::vector<std::string> beside_column;
    long long missing = 0;
    for (const SceneLoad& ld : scene.loads) {
        if ((ld.type != "point" && ld.type != "moment") || !ld.label) continue;
        // Its point: the joint, or the place on its member.
        Pt P;
        if (ld.node) {
            const auto it = view.node.find(*ld.node);
            if (it == view.node.end()) continue;
            P = view.p(it->second);
        } else if (ld.member && ld.a && view.member.count(*ld.member) != 0) {
            P = view.p(dt::at(view, scene, *ld.member, *ld.a).point);
        } else {
            continue;
        }
        const std::string& full = *ld.label;
        Symbol sym{full.substr(0, full.find(" = ")), full, {}};
        if (ld.type == "moment") {
            // (Its arc's centre: a couple of a pair at one joint turns a
            // little inside its own member.)
            P = dt::couple_centre(view, scene, ld, s);
            for (const DrawnArc& a : arcs)
                if (std::hypot(a.c.x - P.x, a.c.y - P.y) < 1.0) {
                    const bool ccw = ld.p.value_or(0.0) >= 0.0;
                    if (const std::string why = arc_sense_fault(a, ccw); !why.empty())
                        out << "  the arc of the couple " << sym.name << " (" << (ccw ? "counter-clockwise" : "clockwise")
                            << ") " << why << "\n";
                    sym.mark = a.chords;
                }
            if (sym.mark.empty()) out << "  the couple " << sym.name << " has no arc at its point\n";
        } else if (ld.dx && ld.dy) {
            // Its arrow: the next force's arrow drawn, as the loads are drawn
            // in the scene's order (by distance alone, where the loads on
            // the members of a large frame stand close, which is whose
            // cannot be told).  At the first level of its stack it ends at
            // its point, whichever way it is drawn (pushing on the point or
            // pulling it), and runs along no member; where members (or a
            // member and its support) run from the joint both ways along the
            // load's line, no arrow ending there can keep off them, and it
            // stands a little aside instead.
            const Pt u{*ld.dx, -*ld.dy};
            const DrawnArrow* own = next_force < arrows.size() ? &arrows[next_force++] : nullptr;
            const double end = own == nullptr ? 1e300
                                              : std::min(std::hypot(own->tip.x - P.x, own->tip.y - P.y),
                                                         std::hypot(own->tail.x - P.x, own->tail.y - P.y));
            const bool aside = ld.node ? blocked_both_ways(scene, view, *ld.node, u)
                                       : ld.member && ld.a && runs_along_member(scene, view, *ld.member, u);
            // An unknown action at a joint a couple's arc rings ends at the
            // arc, 20 px out.
            const bool ringed = ld.unknown && ld.node && std::any_of(scene.loads.begin(), scene.loads.end(), [&](const SceneLoad& o) {
                return o.type == "moment" && o.node == ld.node;
            });
            if (own == nullptr || angle_between(own->tip - own->tail, u) > 3.0) {
                out << "  the arrow of " << sym.name << " does not point along its direction\n";
            } else if (ld.stack == 0 && end > (aside ? 10.0 * s : ringed ? 20.0 * s + 3.0 : 3.0 * std::max(1.0, s))) {
                out << "  the arrow of " << sym.name << " does not end at its point\n";
            } else {
                // The whole shaft of a dashed arrow: the dashes in line
                // with its head, behind it, each within a dash's gap of the
                // shaft so far (not those of another resultant in line with
                // it, a storey up, beyond a longer gap).
                Pt tail = own->tail;
                const Pt dir = unit(own->tip - own->tail);
                for (bool grown = ld.dashed; grown;) {
                    grown = false;
                    const double now = (own->tip.x - tail.x) * dir.x + (own->tip.y - tail.y) * dir.y;
                    for (const Op& op : ops) {
                        if (op.kind != "line" || op.color != own->color || op.pts.size() != 2) continue;
                        const auto along = [&](const Pt& e) { return (own->tip.x - e.x) * dir.x + (own->tip.y - e.y) * dir.y; };
                        const auto off = [&](const Pt& e) {
                            return std::fabs((e.x - own->tip.x) * dir.y - (e.y - own->tip.y) * dir.x);
                        };
                        const Pt& near_end = along(op.pts[0]) < along(op.pts[1]) ? op.pts[0] : op.pts[1];
                        const Pt& far_end = &near_end == &op.pts[0] ? op.pts[1] : op.pts[0];
                        if (off(near_end) >= 0.5 || off(far_end) >= 0.5 || along(far_end) <= now + 0.5) continue;
                        if (along(near_end) > now + 12.0 * s + 1.0 || along(far_end) >= 80.0 * s) continue;
                        tail = far_end;
                        grown = true;
                        break;
                    }
                }
                sym.mark = {{tail, own->tip}};
                const Pt d = own->tip - tail;
                const double len = std::hypot(d.x, d.y);
                // (A load on a member just beside a joint whose column runs
                // on from it, the load's line, stands at its own point on
                // its member, as near the column as it acts; so drawn it
                // carries its name, by which it reads apart from the column.)
                const bool at_own_point = ld.member && !ld.node && ld.stack == 0 && !aside && end <= 3.0 * std::max(1.0, s);
                for (std::size_t k = 0; k < members.size() && len > 0.0 && ld.stack == 0 && (!aside || !ld.node); ++k) {
                    const auto [a, b] = members[k];
                    const Pt e = b - a;
                    const double L = std::hypot(e.x, e.y);
                    if (L == 0.0) continue;
                    const double ang = angle_between(d, e);
                    if (std::min(ang, 180.0 - ang) > 10.0) continue;
                    // Across the member's line, at the shaft's middle; and how
                    // much of the shaft lies over the member's length.
                    const Pt mid{(tail.x + own->tip.x) / 2.0, (tail.y + own->tip.y) / 2.0};
                    const double across = std::fabs((mid.x - a.x) * e.y - (mid.y - a.y) * e.x) / L;
                    const double t0 = ((tail.x - a.x) * e.x + (tail.y - a.y) * e.y) / L;
                    const double t1 = ((own->tip.x - a.x) * e.x + (own->tip.y - a.y) * e.y) / L;
                    const double over = std::min(std::max(t0, t1), L) - std::max(std::min(t0, t1), 0.0);
                    // (One standing aside of its member keeps a few pixels off it.)
                    if (!(across < (aside ? 5.0 : 10.0) * s && over > 0.5 * len)) continue;
                    const double across_point = std::fabs((P.x - a.x) * e.y - (P.y - a.y) * e.x) / L;
                    if (at_own_point && member_keys[k] != *ld.member && std::fabs(across_point - across) < 1.5 &&
                        across >= 3.0 * s) {
                        beside_column.push_back(sym.name);
                        continue;
                    }
                    out << "  the arrow of " << sym.name << " runs along member " << member_keys[k] << "\n";
                }
            }
        }
        // Its label on the figure, as written or by its name.
        bool shown = false;
        for (const Op& t : ops)
            if (t.kind == "text" && t.box.y0 < H && (t.text == full || t.text == sym.name)) shown = true;
        // (The two couples of a pair at a released end are one unknown,
        // named once: a name left out is counted once.)
        if (!shown && std::none_of(symbols.begin(), symbols.end(), [&](const Symbol& o) { return o.name == sym.name; }))
            ++missing;
        if (!shown && std::find(beside_column.begin(), beside_column.end(), sym.name) != beside_column.end())
            out << "  " << sym.name << ", whose arrow stands beside a member at its own point, has no label\n";
        symbols.push_back(std::move(sym));
    }
    if (missing > stated_left_out)
        out << "  " << missing << " point loads or couples have no label on the figure, " << stated_left_out
            << " said to be left out\n";
    // A label that names several loads alike (two couples of one value,
    // written as their value alone) reads as the nearest of them.
    for (const Op& t : ops) {
        if (t.kind != "text" || t.box.y0 >= H) continue;
        const Pt c = centre_of(t.box);
        std::optional<std::string> own_name;
        double d_own = 1e300;
        for (const Symbol& own : symbols)
            if (!own.mark.empty() && (t.text == own.full || t.text == own.name)) {
                own_name = own.name;
                d_own = std::min(d_own, to_mark(c, own.mark));
            }
        if (!own_name) continue;
        for (const Symbol& other : symbols)
            if (other.name != *own_name && !other.mark.empty() && to_mark(c, other.mark) + 0.5 < d_own) {
                out << "  " << show(t) << " sits nearer the symbol of " << other.name << " than its own\n";
                break;
            }
    }
    return out.str();
}

// Every label of a joint's free body reads as its own arrow's: each
// member's force ("F" with the member as its subscript and the rest of
// the text) lies nearer its own arrow than any other member's, and each
// load's or reaction's nearer its own than any other force's.  The arrows
// are drawn in the joint record's order, its members' first; a member
// found to carry no force is drawn as a bare line along its stub, with no
// head, which stands for its arrow here.
std::string joint_label_faults(const Scene& scene, const std::vector<Op>& ops, double s) {
    const SceneJoint& joint = *scene.joint;
    const std::vector<DrawnArrow> headed = arrows_of(ops);
    const std::size_t n = joint.members.size() + joint.forces.size();
    std::vector<DrawnArrow> arrows;
    std::optional<Pt> centre;  // the joint's dot, drawn last
    for (const Op& op : ops)
        if (op.kind == "ellipse") centre = Pt{(op.box.x0 + op.box.x1) / 2.0, (op.box.y0 + op.box.y1) / 2.0};
    std::size_t next = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const bool member = k < joint.members.size();
        const JointMember* m = member ? &joint.members[k] : nullptr;
        if (member && m->value && (m->text ? *m->text == "0" : std::fabs(*m->value) <= 1e-9) && centre) {
            const Pt u{std::cos(m->angle_deg * std::numbers::pi / 180.0), -std::sin(m->angle_deg * std::numbers::pi / 180.0)};
            for (std::size_t q = 0; q < ops.size(); ++q) {
                const Op& op = ops[q];
                const bool heads = q + 1 < ops.size() && ops[q + 1].kind == "polygon";
                if (op.kind != "line" || heads || op.color == Palette().fade || op.pts.size() != 2) continue;
                const Pt v{op.pts[1].x - centre->x, op.pts[1].y - centre->y};
                if (v.x * u.x + v.y * u.y > 0.0 && std::fabs(v.x * u.y - v.y * u.x) < 1.0) {
                    arrows.push_back({op.pts[0], op.pts[1], op.color, q, 0.0});
                    break;
                }
            }
        } else if (next < headed.size()) {
            arrows.push_back(headed[next++]);
        }
    }
    if (arrows.size() != n || next != headed.size())
        return "  " + std::to_string(headed.size()) + " arrows drawn for " + std::to_string(n) + " forces\n";
    std::ostringstream out;
    auto check = [&](const std::string& what, const Box& box, std::size_t own) {
        const double d_own = box_to_segment(box, arrows[own].tail, arrows[own].tip);
        const bool member = own < joint.members.size();
        for (std::size_t o = member ? 0 : joint.members.size(); o < (member ? joint.members.size() : n); ++o)
            if (o != own && box_to_segment(box, arrows[o].tail, arrows[o].tip) + 0.5 < d_own) {
                out << "  the label of " << what << " sits nearer the arrow of "
                    << (o < joint.members.size() ? "F" + joint.members[o].member : joint.forces[o - joint.members.size()].text)
                    << " than its own\n";
                return;
            }
    };
    const double sub_size = 0.82 * 13.0 * s;
    for (std::size_t k = 0; k < joint.members.size(); ++k)
        for (std::size_t t = 1; t + 1 < ops.size(); ++t) {
            const Op& sub = ops[t];
            if (sub.kind != "text" || sub.text != joint.members[k].member || std::fabs(sub.font.size - sub_size) > 1e-6)
                continue;
            // "F", the subscript, the rest: one label.
            const Box& f = ops[t - 1].box;
            const Box& rest = ops[t + 1].box;
            check("F" + joint.members[k].member,
                  {std::min({f.x0, sub.box.x0, rest.x0}), std::min({f.y0, sub.box.y0, rest.y0}),
                   std::max({f.x1, sub.box.x1, rest.x1}), std::max({f.y1, sub.box.y1, rest.y1})},
                  k);
        }
    for (std::size_t k = 0; k < joint.forces.size(); ++k)
        for (const Op& t : ops)
            if (t.kind == "text" && t.text == joint.forces[k].text) check("\"" + t.text + "\"", t.box, joint.members.size() + k);
    return out.str();
}

// A couple's name (or its whole label) stands by its own arc: its box
// within 36 px of the arc as drawn (times s), or at the end of a leader
// from it, and its middle nearer that arc than any other couple's.  (The two
// halves of a pair at a released end are one unknown: its name stands by
// either.)  A name written where the whole label had room, a label's
// width from the arc, would stand loose, or by the next mark.
std::string couple_name_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s, int H) {
    std::ostringstream out;
    const Palette pal;
    const bool unknowns = std::any_of(scene.loads.begin(), scene.loads.end(), [](const SceneLoad& ld) { return ld.unknown; });
    const auto ours = [&](Rgb c) { return c == pal.load || c == pal.hil || (unknowns && c == pal.unknown); };
    struct Couple {
        std::string name, full;
        std::vector<std::pair<Pt, Pt>> arc;
    };
    std::vector<Couple> couples;
    const std::vector<DrawnArc> arcs = arcs_of(ops);
    for (const SceneLoad& ld : scene.loads) {
        if (ld.type != "moment" || !ld.label) continue;
        const Pt c = dt::couple_centre(view, scene, ld, s);
        for (const DrawnArc& a : arcs)
            if (ours(a.color) && std::hypot(a.c.x - c.x, a.c.y - c.y) < 1.0) {
                // (The arc alone: its head's shaft lies along it.)
                std::vector<std::pair<Pt, Pt>> arc = a.chords;
                if (a.head && !arc.empty()) arc.pop_back();
                couples.push_back({ld.label->substr(0, ld.label->find(" = ")), *ld.label, std::move(arc)});
            }
    }
    if (couples.empty()) return "";
    const auto to_arc = [](const Box& b, const std::vector<std::pair<Pt, Pt>>& arc) {
        double best = 1e300;
        for (const auto& [p, q] : arc) best = std::min(best, box_to_segment(b, p, q));
        return best;
    };
    const auto near_arc = [&](Pt p, const std::vector<std::pair<Pt, Pt>>& arc) {
        for (const auto& [a, b] : arc)
            if (to_segment(p, a, b) <= 2.0 * s + 1.0) return true;
        return false;
    };
    // The load-coloured straight strokes: a leader (in one or two pieces)
    // runs from the arc to the label's background, or to within 14 px
    // (times s) of it, where the figure draws no stroke that short.
    std::vector<std::pair<Pt, Pt>> lines;
    for (const Op& op : ops)
        if (op.kind == "line" && op.pts.size() == 2 && ours(op.color)) lines.push_back({op.pts[0], op.pts[1]});
    const auto led_from = [&](const Box& b, const std::vector<std::pair<Pt, Pt>>& arc) {
        for (const auto& [p, q] : lines)
            for (const auto& [at_box, out] : {std::pair{p, q}, std::pair{q, p}}) {
                if (distance(b, at_box) > 14.0 * s + 4.0) continue;
                if (near_arc(out, arc)) return true;
                for (const auto& [u, v] : lines)
                    for (const auto& [joined, start] : {std::pair{u, v}, std::pair{v, u}})
                        if (std::hypot(joined.x - out.x, joined.y - out.y) < 1.0 && near_arc(start, arc)) return true;
            }
        return false;
    };
    for (const Op& t : ops) {
        // (The legend below the figure gives the couples' values.)
        if (t.kind != "text" || t.box.y0 >= H) continue;
        double own = 1e300;
        bool led = false;
        std::string name;
        for (const Couple& c : couples)
            if (t.text == c.full || t.text == c.name) {
                own = std::min(own, to_arc(t.box, c.arc));
                led = led || led_from(t.box, c.arc);
                name = c.name;
            }
        if (name.empty() || led) continue;
        if (own > 36.0 * s + 1.0) {
            out << "  " << show(t) << " stands " << core::num::general(own / s, 3) << " px (at scale 1) from the arc of "
                << name << "\n";
            continue;
        }
        // (Nearer, by its middle, as a load's name is told.)
        double own_mid = 1e300;
        for (const Couple& c : couples)
            if (c.name == name) own_mid = std::min(own_mid, to_mark(centre_of(t.box), c.arc));
        for (const Couple& c : couples)
            if (c.name != name && to_mark(centre_of(t.box), c.arc) + 0.5 < own_mid) {
                out << "  " << show(t) << " stands nearer the arc of " << c.name << " than its own ("
                    << core::num::general(to_mark(centre_of(t.box), c.arc) / s, 3) << " px against "
                    << core::num::general(own_mid / s, 3) << " px at scale 1)\n";
                break;
            }
    }
    return out.str();
}

// No couple's arc crosses or touches a force's arrow, its shaft or its
// head, nor a resultant's dashed line: arc and arrow would read as one
// symbol (a force turning round a point), and which value is whose could
// not be told.  Strokes less than a pixel apart touch.
std::string couple_crossing_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s) {
    std::ostringstream out;
    const Palette pal;
    const bool unknowns = std::any_of(scene.loads.begin(), scene.loads.end(), [](const SceneLoad& ld) { return ld.unknown; });
    const auto ours = [&](Rgb c) { return c == pal.load || c == pal.hil || (unknowns && c == pal.unknown); };
    std::vector<std::pair<Pt, std::string>> centres;
    for (const SceneLoad& ld : scene.loads)
        if (ld.type == "moment") {
            const std::string name = ld.label ? ld.label->substr(0, ld.label->find(" = ")) : "a couple";
            centres.push_back({dt::couple_centre(view, scene, ld, s), name});
        }
    if (centres.empty()) return "";
    // The couples' arcs (with their heads' shafts, and the heads' edges).
    struct Couple {
        std::string name;
        double width;
        std::vector<std::pair<Pt, Pt>> segs;
    };
    std::vector<Couple> couples;
    std::set<std::size_t> heads;
    for (const DrawnArc& a : arcs_of(ops)) {
        if (!ours(a.color)) continue;
        const auto at = std::find_if(centres.begin(), centres.end(), [&](const auto& c) {
            return std::hypot(c.first.x - a.c.x, c.first.y - a.c.y) < 1.0;
        });
        if (at == centres.end()) continue;
        Couple c{at->second, 0.0, a.chords};
        for (const Op& op : ops)
            if (op.kind == "arc" && std::hypot(centre_of(op.box).x - a.c.x, centre_of(op.box).y - a.c.y) < 0.01 &&
                op.start == a.start && op.end == a.end)
                c.width = op.width;
        if (a.head) {
            heads.insert(a.head->op);
            const std::vector<Pt>& tri = ops[a.head->op + 1].pts;
            for (std::size_t k = 0; k < tri.size(); ++k) c.segs.push_back({tri[k], tri[(k + 1) % tri.size()]});
        }
        couples.push_back(std::move(c));
    }
    const auto apart = [](Pt p, Pt q, Pt u, Pt v) {
        if (lines_cross(p, q, u, v)) return 0.0;
        return std::min({to_segment(p, u, v), to_segment(q, u, v), to_segment(u, p, q), to_segment(v, p, q)});
    };
    for (const DrawnArrow& a : arrows_of(ops)) {
        if (!ours(a.color) || a.head <= 7.5 * s || heads.count(a.op) != 0) continue;
        // Its shaft, run back along the dashes in line behind its head (a
        // resultant's: each at most a dash's length from the last), and its head.
        const Op& shaft = ops[a.op];
        const Pt dir = unit(a.tip - a.tail);
        const auto back_of = [&](Pt e) { return (a.tip.x - e.x) * dir.x + (a.tip.y - e.y) * dir.y; };
        const auto off_line = [&](Pt e) { return std::fabs((e.x - a.tip.x) * dir.y - (e.y - a.tip.y) * dir.x); };
        std::vector<std::pair<double, double>> dashes;  // (near end, far end) back from the tip
        for (const Op& op : ops)
            if (op.kind == "line" && op.color == a.color && op.width == shaft.width && op.pts.size() == 2 &&
                off_line(op.pts[0]) < 0.5 && off_line(op.pts[1]) < 0.5)
                dashes.push_back(std::minmax(back_of(op.pts[0]), back_of(op.pts[1])));
        std::sort(dashes.begin(), dashes.end());
        double back_most = back_of(a.tail);
        for (const auto& [from, to] : dashes)
            if (from > -0.5 && from <= back_most + 10.0 * s) back_most = std::max(back_most, to);
        const Pt tail{a.tip.x - back_most * dir.x, a.tip.y - back_most * dir.y};
        std::vector<std::pair<Pt, Pt>> segs{{tail, a.tip}};
        const std::vector<Pt>& tri = ops[a.op + 1].pts;
        for (std::size_t k = 0; k < tri.size(); ++k) segs.push_back({tri[k], tri[(k + 1) % tri.size()]});
        for (const Couple& c : couples) {
            double nearest = 1e300;
            for (const auto& [p, q] : c.segs)
                for (std::size_t k = 0; k < segs.size(); ++k)
                    nearest = std::min(nearest, apart(p, q, segs[k].first, segs[k].second) -
                                                    (k == 0 ? shaft.width / 2.0 : 0.0));
            if (nearest < c.width / 2.0 + 1.0)
                out << "  the arc of the couple " << c.name << " crosses the arrow from (" << core::num::general(tail.x, 4)
                    << ", " << core::num::general(tail.y, 4) << ") to (" << core::num::general(a.tip.x, 4) << ", "
                    << core::num::general(a.tip.y, 4) << ")\n";
        }
    }
    return out.str();
}

// A couple at a support where a distributed load ends (the only one there,
// with no force at the joint) keeps its arc and head a pixel or more off
// that load's arrows and the line over them: an arc over the load's end
// arrow reads as neither.
std::string couple_at_load_end_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s) {
    std::ostringstream out;
    const Palette pal;
    const auto ours = [&](Rgb c) { return c == pal.load || c == pal.hil; };
    const auto spread = [](const SceneLoad& o) {
        return o.type != "point" && o.type != "moment" && o.member && o.a && o.b && o.stack == 0;
    };
    const std::vector<DrawnArc> arcs = arcs_of(ops);
    std::set<std::size_t> heads;  // the couples' heads
    for (const DrawnArc& a : arcs)
        if (a.head) heads.insert(a.head->op);
    std::vector<std::pair<Pt, Pt>> strokes;  // the distributed loads' arrows and lines as drawn
    for (const DrawnArrow& a : arrows_of(ops))
        if (ours(a.color) && a.head <= 7.5 * s && heads.count(a.op) == 0) {
            strokes.push_back({a.tail, a.tip});
            const std::vector<Pt>& tri = ops[a.op + 1].pts;
            for (std::size_t k = 0; k < tri.size(); ++k) strokes.push_back({tri[k], tri[(k + 1) % tri.size()]});
        }
    for (const Op& o : ops)
        if (o.kind == "polyline" && ours(o.color) && o.pts.size() >= 2)
            for (std::size_t k = 0; k + 1 < o.pts.size(); ++k) strokes.push_back({o.pts[k], o.pts[k + 1]});
    for (const SceneLoad& ld : scene.loads) {
        if (ld.type != "moment" || !ld.node || ld.unknown || view.node.count(*ld.node) == 0) continue;
        if (std::none_of(scene.supports.begin(), scene.supports.end(), [&](const SceneSupport& sup) { return sup.node == *ld.node; }))
            continue;
        if (std::any_of(scene.loads.begin(), scene.loads.end(), [&](const SceneLoad& o) { return o.type == "point" && o.node == ld.node; }))
            continue;
        const Pt J = view.p(view.at_node(*ld.node));
        int ending = 0, near = 0;
        for (const SceneLoad& o : scene.loads) {
            if (o.type == "point" || o.type == "moment" || !o.member || !o.a || !o.b) continue;
            const Pt a = view.p(dt::at(view, scene, *o.member, *o.a).point), b = view.p(dt::at(view, scene, *o.member, *o.b).point);
            if (dt::seg_distance(J, a, b) < 60.0 * s) ++near;
            if (spread(o) && (std::hypot(a.x - J.x, a.y - J.y) < 0.5 || std::hypot(b.x - J.x, b.y - J.y) < 0.5)) ++ending;
        }
        if (ending != 1 || near != 1) continue;
        for (const DrawnArc& arc : arcs) {
            if (!ours(arc.color) || std::hypot(arc.c.x - J.x, arc.c.y - J.y) > 0.5) continue;
            std::vector<std::pair<Pt, Pt>> mine = arc.chords;
            if (arc.head) {
                const std::vector<Pt>& tri = ops[arc.head->op + 1].pts;
                for (std::size_t k = 0; k < tri.size(); ++k) mine.push_back({tri[k], tri[(k + 1) % tri.size()]});
            }
            double nearest = 1e300;
            for (const auto& [p, q] : mine)
                for (const auto& [u, v] : strokes)
                    nearest = std::min(nearest, lines_cross(p, q, u, v)
                                                    ? 0.0
                                                    : std::min({to_segment(p, u, v), to_segment(q, u, v), to_segment(u, p, q),
                                                                to_segment(v, p, q)}));
            // (Half the arc's width, half an arrow's, and a pixel.)
            if (nearest < 2.0 * s + 1.0)
                out << "  the arc of the couple at " << *ld.node << " meets the distributed load ending there ("
                    << core::num::general(nearest, 3) << " px)\n";
        }
    }
    return out.str();
}

// The name of a point load or a couple lies nearer a force's arrow or a
// couple's arc than any distributed load's line or arrows: over the end of
// a distributed load it would read as that load's.
std::string name_by_distributed_load_faults(const Scene& scene, const std::vector<Op>& ops, double s, int H) {
    std::ostringstream out;
    const Palette pal;
    const auto ours = [&](Rgb c) { return c == pal.load || c == pal.hil; };
    std::vector<std::pair<Pt, Pt>> forces, spreads;
    std::set<std::size_t> couple_heads;
    for (const DrawnArc& a : arcs_of(ops))
        if (ours(a.color)) {
            forces.insert(forces.end(), a.chords.begin(), a.chords.end());
            if (a.head) couple_heads.insert(a.head->op);
        }
    std::set<std::size_t> arrow_ops;
    for (const DrawnArrow& a : arrows_of(ops)) {
        if (!ours(a.color) || couple_heads.count(a.op) != 0) continue;
        arrow_ops.insert(a.op);
        (a.head > 7.5 * s ? forces : spreads).push_back({a.tail, a.tip});
    }
    for (std::size_t k = 0; k < ops.size(); ++k) {
        const Op& op = ops[k];
        if (!ours(op.color)) continue;
        // (A section cut's zigzag is drawn in the highlight's colour.)
        if (op.kind == "polyline" && op.pts.size() > 2 && op.color == pal.load)
            for (std::size_t q = 0; q + 1 < op.pts.size(); ++q) spreads.push_back({op.pts[q], op.pts[q + 1]});
        // (A resultant's dashes are its own force's.)
        if (op.kind == "line" && op.pts.size() == 2 && arrow_ops.count(k) == 0) forces.push_back({op.pts[0], op.pts[1]});
    }
    if (spreads.empty() || forces.empty()) return "";
    std::set<std::string> names;
    for (const SceneLoad& ld : scene.loads)
        if ((ld.type == "point" || ld.type == "moment") && ld.label) {
            names.insert(*ld.label);
            names.insert(ld.label->substr(0, ld.label->find(" = ")));
        }
    for (const Op& t : ops) {
        if (t.kind != "text" || t.box.y0 >= H || !ours(t.color) || names.count(t.text) == 0) continue;
        const Pt c = centre_of(t.box);
        if (to_mark(c, spreads) + 0.5 < to_mark(c, forces))
            out << "  " << show(t) << " sits nearer a distributed load's line or arrows than any force or couple\n";
    }
    return out.str();
}

// A distributed load's label is left out (its value given in the legend,
// or counted among the labels left out for room) only where no room beside
// its own outline is free: a box of the text it would show (its name where
// it has one, else its value), in the label's font, anywhere within 3 to
// 24 px of its own outline (the line over its arrows, and its arrows), its
// middle and the box itself nearer that outline than any other load's
// (another distributed load's outline, a force's arrow, a couple's arc) by
// 2 px, inside the figure, with its white background on no other text,
// 4 px clear of every mark and of the box round each of the loads'
// strokes and couples' rings, off the line of another load's value (where
// the two would read as one text), more than 36 px from a support's
// joint, whose reactions' values take the room there, and, for a text no
// longer than its load's run, its middle not past its load's end over
// another load's run (there it reads as that load's).  The room is sought
// on a grid of 2 px, each of those bounds with a pixel and a half to
// spare, so that a place found is room whichever point of a 2 px grid a
// label is tried at.
//
// The loads' outlines are read from the drawing: the distributed loads
// draw their lines over their arrows in the scene's order, each arrow from
// a point of its line.  A load whose value is given once in the legend for
// every member it loads ("w1–w6 = 15.00 kN/m on every beam") has no label
// to leave out.
std::string left_out_with_room_faults(const Scene& scene, const View& view, const std::vector<Op>& ops,
                                      const std::vector<const Op*>& texts, const std::vector<Mark>& marks, double s,
                                      int W, int H) {
    const Palette pal;
    const bool unknowns = std::any_of(scene.loads.begin(), scene.loads.end(), [](const SceneLoad& ld) { return ld.unknown; });
    const auto ours = [&](Rgb c) { return c == pal.load || c == pal.hil || (unknowns && c == pal.unknown); };
    using Segs = std::vector<std::pair<Pt, Pt>>;
    const auto grow = [](const Box& b, double dx, double dy) { return Box{b.x0 - dx, b.y0 - dy, b.x1 + dx, b.y1 + dy}; };
    std::vector<const SceneLoad*> spread;
    for (const SceneLoad& ld : scene.loads)
        if (ld.type != "point" && ld.type != "moment" && ld.member && ld.a && ld.b && ld.dx && ld.dy)
            spread.push_back(&ld);
    if (spread.empty()) return "";
    // The lines over the arrows, in the order drawn (a section cut's
    // zigzag, turning back and forth at every point, is none).
    std::vector<const Op*> lines;
    for (const Op& op : ops) {
        if (op.kind != "polyline" || op.pts.size() < 5 || !ours(op.color)) continue;
        int turns = 0;
        for (std::size_t q = 1; q + 1 < op.pts.size(); ++q) {
            const Pt u = op.pts[q] - op.pts[q - 1], v = op.pts[q + 1] - op.pts[q];
            if (angle_between(u, v) > 60.0) ++turns;
        }
        if (turns + 2 < static_cast<int>(op.pts.size())) lines.push_back(&op);
    }
    // (A drawing whose lines cannot be told load by load is not judged.)
    if (lines.size() != spread.size()) return "";
    std::vector<Segs> outline(spread.size());
    for (std::size_t k = 0; k < spread.size(); ++k) {
        const std::vector<Pt>& top = lines[k]->pts;
        for (std::size_t q = 0; q + 1 < top.size(); ++q) outline[k].push_back({top[q], top[q + 1]});
    }
    // Every other stroke in a load's colour is a force's (a shaft, its
    // head's stroke, a resultant's dashes).
    Segs forces;
    for (const Op& op : ops) {
        if (op.kind != "line" || op.pts.size() != 2 || !ours(op.color)) continue;
        bool from_line = false;
        for (std::size_t k = 0; k < spread.size() && !from_line; ++k)
            for (const Pt& q : lines[k]->pts)
                if (std::hypot(q.x - op.pts[0].x, q.y - op.pts[0].y) < 0.5) {
                    outline[k].push_back({op.pts[0], op.pts[1]});
                    from_line = true;
                    break;
                }
        if (!from_line) forces.push_back({op.pts[0], op.pts[1]});
    }
    for (const DrawnArc& a : arcs_of(ops))
        if (ours(a.color)) forces.insert(forces.end(), a.chords.begin(), a.chords.end());
    const auto box_to = [](const Box& b, const Segs& segs) {
        double best = 1e300;
        for (const auto& [p, q] : segs) best = std::min(best, box_to_segment(b, p, q));
        return best;
    };
    // Each load's label on the figure: every text of it (as written or by
    // its name) goes to the nearest of the loads it may name.
    std::vector<bool> labelled(spread.size(), false);
    for (const Op* t : texts) {
        if (t->box.y0 >= H || !ours(t->color)) continue;
        std::optional<std::size_t> nearest;
        double best = 1e300;
        for (std::size_t k = 0; k < spread.size(); ++k) {
            const std::string& full = spread[k]->label.value_or("");
            const std::size_t eq = full.find(" = ");
            if (full.empty() || (t->text != full && (eq == std::string::npos || t->text != full.substr(0, eq)))) continue;
            if (labelled[k]) continue;
            if (const double d = box_to(t->box, outline[k]); d < best) best = d, nearest = k;
        }
        if (nearest) labelled[*nearest] = true;
    }
    std::vector<Pt> supports;
    for (const SceneSupport& sup : scene.supports)
        if (const auto it = view.node.find(sup.node); it != view.node.end()) supports.push_back(view.p(it->second));
    // A beam cut's zigzag, across a level member (the part left of it
    // kept): a load over both parts is the kept part's, named beside its
    // kept run, never over the faint part past the cut.
    std::optional<double> cut_x;
    for (const Op& z : ops)
        if (z.kind == "polyline" && z.color == pal.hil && z.pts.size() == 7 && std::fabs(z.pts.front().x - z.pts.back().x) <= 1.0)
            cut_x = cut_x ? std::optional<double>{} : std::optional<double>{z.pts.front().x};
    const FontMeasurer fonts;
    std::ostringstream out;
    for (std::size_t k = 0; k < spread.size(); ++k) {
        const std::string& full = spread[k]->label.value_or("");
        if (full.empty() || labelled[k]) continue;
        const std::size_t eq = full.find(" = ");
        const std::string value = eq == std::string::npos ? full : full.substr(eq + 3);
        if (std::any_of(texts.begin(), texts.end(),
                        [&](const Op* t) { return t->text.find(" = " + value + " on every ") != std::string::npos; }))
            continue;
        const std::string shown = eq == std::string::npos ? full : full.substr(0, eq);
        const TextMetrics m = fonts.metrics({12.0 * s, "serif", "regular"}, shown);
        const Box at0 = place_text(m, {0.0, 0.0}, "mm").box;
        const double hw = (at0.x1 - at0.x0) / 2.0, hh = (at0.y1 - at0.y0) / 2.0;
        Box around{1e300, 1e300, -1e300, -1e300};
        for (const auto& [p, q] : outline[k])
            for (const Pt& e : {p, q})
                around = {std::min(around.x0, e.x), std::min(around.y0, e.y), std::max(around.x1, e.x), std::max(around.y1, e.y)};
        const double reach = 24.0 * s;
        around = {around.x0 - reach - 2.0 * hw, around.y0 - reach - 2.0 * hh, around.x1 + reach + 2.0 * hw,
                  around.y1 + reach + 2.0 * hh};
        // What lies near enough to matter: the other loads' symbols, the
        // texts and marks.  (A box centred in `around` lies within its
        // half-width and half-height and 24 px of its outline.)
        const double margin = hw + hh + 30.0 * s + 4.0;
        const Box wide = grow(around, margin, margin);
        Segs others = forces;
        for (std::size_t o = 0; o < spread.size(); ++o)
            if (o != k) others.insert(others.end(), outline[o].begin(), outline[o].end());
        const auto near_box = [&](Pt p, Pt q) { return box_to_segment(wide, p, q) < 1.0; };
        std::erase_if(others, [&](const auto& e) { return !near_box(e.first, e.second); });
        Segs lines_near;
        std::vector<Box> discs;
        for (const Mark& mk : marks) {
            for (const auto& [p, q] : mk.segments)
                if (near_box(p, q)) lines_near.push_back({p, q});
            if (mk.disc && meets(*mk.disc, wide)) discs.push_back(*mk.disc);
        }
        // (The box round each stroke of a load, and each couple's ring.)
        std::vector<Box> rooms;
        const auto stroke_room = [&](Pt p, Pt q) {
            const Box r = grow({std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)}, 4.0 * s, 4.0 * s);
            if (meets(r, wide)) rooms.push_back(r);
        };
        for (const Segs& o : outline)
            for (const auto& [p, q] : o) stroke_room(p, q);
        for (const auto& [p, q] : forces) stroke_room(p, q);
        for (const DrawnArc& a : arcs_of(ops))
            if (ours(a.color)) rooms.push_back({a.c.x - a.r, a.c.y - a.r, a.c.x + a.r, a.c.y + a.r});
        std::vector<const Op*> texts_near;
        for (const Op* t : texts)
            if (t->box.y0 < H && meets(t->box, wide)) texts_near.push_back(t);
        const double edge = 2.0 * s;
        // (Where it acts, along its member: its kept run may be too short
        // to tell by its line.)
        bool kept_part = false, discarded_part = false;
        if (cut_x)
            for (const std::optional<double>& e : {spread[k]->a, spread[k]->b}) {
                const double x = view.p(dt::at(view, scene, *spread[k]->member, *e).point).x;
                (x < *cut_x - 1.0 ? kept_part : discarded_part) = true;
            }
        const bool kept_side_only = kept_part && discarded_part;
        const double spare_run = 1.5;
        // (Nor, for a label no longer than its run, past its end over
        // another load's run, where it would read as that one's.)
        const auto run_of_load = [&](const SceneLoad& o) {
            return std::pair{view.p(dt::at(view, scene, *o.member, *o.a).point), view.p(dt::at(view, scene, *o.member, *o.b).point)};
        };
        const auto own_run_ends = run_of_load(*spread[k]);
        const Pt own_a = own_run_ends.first, own_e = own_run_ends.second;
        const double own_run = std::hypot(own_e.x - own_a.x, own_e.y - own_a.y);
        const Pt own_u = own_run > 0.0 ? Pt{(own_e.x - own_a.x) / own_run, (own_e.y - own_a.y) / own_run} : Pt{1.0, 0.0};
        const bool fits_run = 2.0 * (hw * std::fabs(own_u.x) + hh * std::fabs(own_u.y)) <= own_run;
        const auto past_end_over_other = [&](Pt c) {
            const double t = (c.x - own_a.x) * own_u.x + (c.y - own_a.y) * own_u.y;
            if (!fits_run || (t >= spare_run && t <= own_run - spare_run)) return false;
            for (std::size_t o = 0; o < spread.size(); ++o) {
                if (o == k) continue;
                const auto [pa, pb] = run_of_load(*spread[o]);
                const double len = std::hypot(pb.x - pa.x, pb.y - pa.y);
                if (!(len > 0.0)) continue;
                const Pt u{(pb.x - pa.x) / len, (pb.y - pa.y) / len};
                const double along = (c.x - pa.x) * u.x + (c.y - pa.y) * u.y;
                const double lift = spread[o]->stack * 62.0 * s * view.stack_k;
                if (along > 1.0 - spare_run && along < len - 1.0 + spare_run &&
                    std::fabs((c.x - pa.x) * u.y - (c.y - pa.y) * u.x) <= 40.0 * s + hh + lift + spare_run)
                    return true;
            }
            return false;
        };
        std::optional<Pt> room;
        for (double y = std::max(around.y0, edge + hh); y <= std::min(around.y1, H - edge - hh) && !room; y += 2.0)
            for (double x = std::max(around.x0, edge + hw); x <= std::min(around.x1, W - edge - hw) && !room; x += 2.0) {
                if (kept_side_only && x > *cut_x) continue;
                const Box b{x - hw, y - hh, x + hw, y + hh};
                const double spare = 1.5;
                if (past_end_over_other({x, y})) continue;
                const double own = box_to(b, outline[k]);
                if (own < 3.0 * s + spare || own > reach - spare) continue;
                const Pt c{x, y};
                if (box_to(b, others) < own + 2.0 * s + 2.0 * spare ||
                    !(to_mark(c, outline[k]) + 2.0 * s + 2.0 * spare < to_mark(c, others)))
                    continue;
                if (std::any_of(supports.begin(), supports.end(), [&](Pt J) { return distance(b, J) <= 36.0 * s + spare; })) continue;
                const Box pad = grow(b, 4.0 * s + spare, 4.0 * s + spare), bg = grow(b, 3.0, 2.0);
                if (std::any_of(lines_near.begin(), lines_near.end(), [&](const auto& e) { return dt::seg_hits_box(e.first, e.second, pad); }) ||
                    std::any_of(discs.begin(), discs.end(), [&](const Box& d) { return meets(d, pad); }) ||
                    std::any_of(rooms.begin(), rooms.end(), [&](const Box& r) { return meets(r, grow(b, spare, spare)); }))
                    continue;
                const bool taken = std::any_of(texts_near.begin(), texts_near.end(), [&](const Op* t) {
                    if (meets(grow(t->box, 3.0, 2.0), bg)) return true;
                    // (The label is a value: any text on its line keeps an
                    // em off it.)
                    if (std::min(b.y1, t->box.y1) - std::max(b.y0, t->box.y0) > -spare &&
                        std::max(t->box.x0 - b.x1, b.x0 - t->box.x1) < 12.0 * s + spare)
                        return true;
                    if (t->text.find(" = ") == std::string::npos) return false;
                    const double h = std::min(b.y1 - b.y0, t->box.y1 - t->box.y0);
                    const double gap = std::max(t->box.x0 - b.x1, b.x0 - t->box.x1);
                    const bool in_line = std::fabs(centre_of(b).y - centre_of(t->box).y) <= 0.25 * h + spare &&
                                         gap < 18.0 * s + spare;
                    const bool corner = gap < 4.0 * s + spare && std::max(t->box.y0 - b.y1, b.y0 - t->box.y1) < 4.0 * s + spare;
                    return in_line || corner;
                });
                if (!taken) room = c;
            }
        if (room)
            out << "  the label of the distributed load \"" << full << "\" is left out, but room beside its outline is free at ("
                << core::num::general(room->x, 4) << ", " << core::num::general(room->y, 4) << ")\n";
    }
    return out.str();
}

namespace {

// The gap between two boxes (0 where they meet).
double box_gap(const Box& a, const Box& b) {
    return std::hypot(std::max({a.x0 - b.x1, b.x0 - a.x1, 0.0}), std::max({a.y0 - b.y1, b.y0 - a.y1, 0.0}));
}

}  // namespace

// Every reaction's value keeps room round it: a clear gap off every other
// text, and more on its own line, where a joint letter or another value
// close beside it reads as part of it ("Ax = 2.68 kip A"); and a margin
// inside the W x H figure, whose edge would cut its ink or press it
// against the border, 10 px (times s) on all four sides.
std::string reaction_label_room_faults(const Scene& scene, const std::vector<const Op*>& texts, double s, int W,
                                       int H) {
    std::ostringstream out;
    const Palette pal;
    std::set<std::string> labels, letters;
    for (const SceneReaction& r : scene.reactions)
        if (r.label) labels.insert(*r.label);
    for (const SceneNode& n : scene.nodes) letters.insert(n.key);
    const auto is_value = [&](const Op* t) {
        return labels.count(t->text) != 0 && t->font.weight == "bold" && (t->color == pal.react || t->color == pal.hil);
    };
    // (Touching: the logical boxes closer than their air, a pixel each
    // at most, where the inks meet.)
    const double touch = std::min(2.0, 2.0 * s), on_line = 12.0 * s, margin = 10.0 * s;
    for (const Op* t : texts) {
        // (The legend below the figure is no part of it.)
        if (!is_value(t) || t->box.y0 >= H) continue;
        for (const Op* o : texts) {
            if (o == t) continue;
            const double gap = box_gap(t->box, o->box);
            // On one line: another value with its middle within a quarter
            // of the lower one's height, or a joint letter (taller) sharing
            // half of it.  Either there reads with it.
            const double h = std::min(t->box.y1 - t->box.y0, o->box.y1 - o->box.y0);
            const bool letter = letters.count(o->text) != 0 && !is_value(o);
            const bool value = is_value(o) || o->text.find(" = ") != std::string::npos;
            const bool line =
                (letter && std::min(t->box.y1, o->box.y1) - std::max(t->box.y0, o->box.y0) >= 0.5 * h) ||
                (value && std::fabs(centre_of(t->box).y - centre_of(o->box).y) <= 0.25 * h);
            if (gap < touch || (line && gap < on_line)) {
                out << "  " << show(*t) << " runs into " << show(*o) << " (" << core::num::general(gap, 3)
                    << " px apart)\n";
                break;
            }
        }
        // Its four sides keep as far in as the figure's title: a wide
        // figure's sides lie over the page's margins, and a value against
        // its top or foot reads as the text's above or below the figure.
        // (A hair for the rounding of a box moved in.)
        if (const double inside = std::min(t->box.y0, H - t->box.y1); inside < margin - 0.05)
            out << "  " << show(*t) << " stands " << core::num::general(inside, 3) << " px inside the figure's edge\n";
        if (const double side = std::min(t->box.x0, W - t->box.x1); side < margin - 0.05)
            out << "  " << show(*t) << " stands " << core::num::general(side, 3) << " px inside the figure's side\n";
    }
    return out.str();
}

}  // namespace figure_corpus
