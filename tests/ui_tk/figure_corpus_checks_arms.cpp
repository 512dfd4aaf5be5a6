// The checks of a figure against what its step uses (figure_corpus_checks.hpp
// declares them):
//   - a "Moments about" figure draws every lever arm its equation prints
//     ("B_y(6.00)", "25.98(3.00)", "A_n(0.866)"): a line in a darker tone
//     of the highlight colour (the arms' own, apart from the loads') from the moment point's level (or a little past it, broken
//     round the point's letter) to a point as far off as the arm (at the
//     figure's scale), in one stroke or in pieces along one line, and
//     beside it a label that starts with the arm as printed (an arm whose
//     foot falls off the figure is the equation's alone);
//     its line is broken round no text but the arms' own labels and the
//     point's letter by its start (broken round a joint's letter or a
//     load's name it reads as two lines, two arms), and no arm's label
//     stands on another arm's extension line, where
//     arm_lines_whole_checked();
//     no stroke of the arms runs along a reaction's arrow;
//   - every distance a step's moment equations use is on its figure, as a
//     label (an arm, a length of the chain) or a tick of the chain that far
//     from the moment point (moment_distance_faults);
//   - a beam cut whose step solves for N draws it (an arrow along the
//     member in the unknowns' colour, named N), and every beam cut names
//     V and M;
//   - a member force's value lies nearer its own bar than any other, not
//     between two: its box a clear 3 px (times s) nearer its own bar than
//     any bar of another value (member_forces_between_bars_faults).
#include "figure_corpus_checks_detail.hpp"

#include "core/numtext.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <regex>
#include <set>
#include <sstream>

namespace figure_corpus {

namespace {

const sch::Step* step_of(const sch::SolutionDocument& doc, const sch::Figure& f) {
    for (const sch::Section& section : doc.sections)
        for (const sch::Step& step : section.steps)
            if (step.figure && (&*step.figure == &f || *step.figure == f)) return &step;
    return nullptr;
}

// The lever arms a moment equation prints: the numbers in parentheses of
// its substituted line.
std::set<std::string> printed_arms(const sch::Step& step) {
    std::set<std::string> out;
    static const std::regex arm(R"(\(([0-9]+\.[0-9]+)\))");
    for (const sch::Equation& e : step.equations) {
        if (e.role != "substituted") continue;
        for (auto it = std::sregex_iterator(e.latex.begin(), e.latex.end(), arm); it != std::sregex_iterator(); ++it)
            if (core::num::parse_real((*it)[1].str()).value_or(0.0) != 0.0) out.insert((*it)[1].str());
        break;
    }
    return out;
}

// The text, not an arm's own label, that a line drawn in pieces of
// `lines` along p-q is broken round between p and q: the gaps between
// its pieces there, past a pixel or two, each over such a text (the
// moment point's letter, `point`, by the line's start, is how it begins).
std::string broken_round(const std::vector<Op>& ops, const std::vector<const Op*>& lines, Pt p, Pt q,
                         const std::string& point, const Palette& pal, double s) {
    const double L = std::hypot(q.x - p.x, q.y - p.y);
    if (L < 1.0) return "";
    const Pt u{(q.x - p.x) / L, (q.y - p.y) / L};
    std::vector<std::pair<double, double>> pieces;
    for (const Op* l : lines) {
        const auto across = [&](Pt e) { return std::fabs((e.x - p.x) * u.y - (e.y - p.y) * u.x); };
        if (across(l->pts[0]) > 1.0 || across(l->pts[1]) > 1.0) continue;
        const double a = (l->pts[0].x - p.x) * u.x + (l->pts[0].y - p.y) * u.y;
        const double b = (l->pts[1].x - p.x) * u.x + (l->pts[1].y - p.y) * u.y;
        if (std::max(a, b) > 0.0 && std::min(a, b) < L) pieces.push_back({std::max(0.0, std::min(a, b)), std::min(L, std::max(a, b))});
    }
    std::sort(pieces.begin(), pieces.end());
    double reached = 0.0;
    for (const auto& [a, b] : pieces) {
        if (a - reached > 2.0) {
            // (The gap's middle by the text: a letter's room is its box
            // and a margin.)
            const Pt mid{p.x + (reached + a) / 2.0 * u.x, p.y + (reached + a) / 2.0 * u.y};
            for (const Op& t : ops)
                if (t.kind == "text" && t.color != dt::darker(pal.hil) && t.text != point &&
                    distance(t.box, mid) <= 4.0 * s)
                    return t.text;
        }
        reached = std::max(reached, b);
    }
    return "";
}

std::string arm_faults(const sch::Step& step, const Scene& scene, const View& view, const std::vector<Op>& ops,
                       double s) {
    std::ostringstream out;
    std::optional<Pt> P;
    std::string point;
    for (const std::string& h : scene.highlights)
        if (h.rfind("point:", 0) == 0 && view.node.count(h.substr(6)) != 0)
            P = view.p(view.at_node(h.substr(6))), point = h.substr(6);
    if (!P) return "  the moment point is not marked\n";
    const Palette pal;
    std::vector<const Op*> lines;
    for (const Op& op : ops)
        if (op.kind == "line" && op.color == dt::darker(pal.hil) && op.pts.size() == 2) lines.push_back(&op);
    // (An arm whose foot falls off the figure, a leaning force's line of
    // action passing far from the point, is the equation's alone.)
    const auto off_figure = [&](const std::string& arm) {
        return std::any_of(scene.arms.begin(), scene.arms.end(), [&](const SceneArm& a) {
            const Pt F = view.p(a.to);
            return a.text.rfind(arm + " ", 0) == 0 &&
                   (F.x < 4.0 * s || F.y < 4.0 * s || F.x > view.width - 4.0 * s || F.y > view.height - 22.0 * s);
        });
    };
    for (const std::string& arm : printed_arms(step)) {
        if (off_figure(arm)) continue;
        const double value = core::num::parse_real(arm).value_or(0.0);
        bool found = false;
        Pt reached_end{};  // where the line reaches the arm's length
        for (const Op& t : ops) {
            if (found) break;
            if (t.kind != "text" || t.text.rfind(arm, 0) != 0 || (t.text.size() > arm.size() && t.text[arm.size()] != ' '))
                continue;
            // (The unit the label gives says the figure's length per metre.)
            const double per_m = t.text.find(" ft") != std::string::npos ? 1.0 / 0.3048 : 1.0;
            const double px = value / per_m * view.scale;
            // A line from the point's level to the force's line of action:
            // one stroke, or pieces along one line (broken round the labels
            // it passes), from one level with the point to one as far off
            // as the arm.
            for (const Op* l : lines) {
                const Pt a = l->pts[0], b = l->pts[1];
                const double len = std::hypot(b.x - a.x, b.y - a.y);
                if (len < 1.0) continue;
                const Pt u{(b.x - a.x) / len, (b.y - a.y) / len};
                const auto along = [&](Pt e) { return (e.x - P->x) * u.x + (e.y - P->y) * u.y; };
                const auto on_line = [&](Pt e) { return std::fabs((e.x - a.x) * u.y - (e.y - a.y) * u.x) < 0.75; };
                // (Its first piece may begin past a label by the point, the
                // point's letter, that the line breaks round.)
                const double near_a = std::fabs(along(a)), near_b = std::fabs(along(b));
                if (std::min(near_a, near_b) >= 2.0 + (l->pts.size() == 2 ? 24.0 * s : 0.0)) continue;
                const Pt start = near_a < near_b ? a : b;
                const double sign = along(near_a < near_b ? b : a) >= 0.0 ? 1.0 : -1.0;
                for (const Op* m : lines) {
                    if (!on_line(m->pts[0]) || !on_line(m->pts[1])) continue;
                    for (const Pt& e : {m->pts[0], m->pts[1]}) {
                        if (found || std::fabs(sign * along(e) - px) > 2.0 + 0.01 * px) continue;
                        if (box_to_segment(t.box, start, e) <= 14.0 * s) found = true, reached_end = e;
                    }
                }
                // (Or the label stands on the line at the arm's end, the
                // line broken round it there.)
                const double to_end = sign * px - along(start);
                const Pt end{start.x + to_end * u.x, start.y + to_end * u.y};
                const Box g{t.box.x0 - 3.0 * s, t.box.y0 - 3.0 * s, t.box.x1 + 3.0 * s, t.box.y1 + 3.0 * s};
                if (!found && end.x >= g.x0 && end.x <= g.x1 && end.y >= g.y0 && end.y <= g.y1)
                    found = true, reached_end = end;
                if (found) {
                    // Its line whole from its first stroke to its tick, or
                    // broken only round the arms' own labels: broken round
                    // a joint's letter or a load's name it reads as two
                    // lines, two arms.
                    // (Along the arm as the scene gives it: a short first
                    // stroke, by the point's letter, says its direction to
                    // a pixel only.)
                    Pt dir = u;
                    for (const SceneArm& sa : scene.arms)
                        if (sa.text.rfind(arm + " ", 0) == 0) {
                            const Pt f = view.p(sa.from), g = view.p(sa.to);
                            const double d = std::hypot(g.x - f.x, g.y - f.y);
                            if (d > 1.0) dir = {(g.x - f.x) / d, (g.y - f.y) / d};
                        }
                    // (From the point's level to where the line reaches
                    // the arm's length, along the arm.)
                    const Pt from{reached_end.x - px * dir.x, reached_end.y - px * dir.y};
                    if (const std::string round =
                            arm_lines_whole_checked() ? broken_round(ops, lines, from, reached_end, point, pal, s) : "";
                        !round.empty())
                        out << "  the lever arm " << arm << "'s line is broken round \"" << round << "\"\n";
                    break;
                }
            }
        }
        if (!found) out << "  the lever arm " << arm << " is not drawn and labelled\n";
    }
    // Where arm_lines_whole_checked(), no arm's label stands on another
    // arm's extension line, that line broken round it or drawn through
    // it: there it reads as that arm's length.  (Each extension line runs
    // across its arm from the force's point: the pieces on that line, from
    // the first to the last, span it.)
    if (arm_lines_whole_checked())
        for (const SceneArm& sa : scene.arms) {
            const Pt f = view.p(sa.from), F = view.p(sa.to);
            const double d = std::hypot(F.x - f.x, F.y - f.y);
            if (d < 4.0 * s) continue;
            const Pt n{-(F.y - f.y) / d, (F.x - f.x) / d};
            for (const double side : {1.0, -1.0}) {
                double lo = 1e300, hi = -1e300;
                for (const Op* l : lines) {
                    const auto across = [&](Pt e) { return std::fabs((e.x - F.x) * n.y - (e.y - F.y) * n.x); };
                    if (across(l->pts[0]) > 1.0 || across(l->pts[1]) > 1.0) continue;
                    for (const Pt& e : {l->pts[0], l->pts[1]}) {
                        const double t = side * ((e.x - F.x) * n.x + (e.y - F.y) * n.y);
                        // (Its own side of the force's point, and a line
                        // no longer than a row is far out.)
                        if (t < 0.0 || t > 300.0 * s) continue;
                        lo = std::min(lo, t), hi = std::max(hi, t);
                    }
                }
                if (hi - lo < 1.0) continue;
                const Pt a{F.x + side * lo * n.x, F.y + side * lo * n.y}, b{F.x + side * hi * n.x, F.y + side * hi * n.y};
                for (const Op& t : ops)
                    if (t.kind == "text" && t.color == dt::darker(pal.hil) && t.text.rfind(sa.text, 0) != 0 &&
                        box_to_segment(Box{t.box.x0 + 1.0, t.box.y0 + 1.0, t.box.x1 - 1.0, t.box.y1 - 1.0}, a, b) <= 0.0)
                        out << "  the arm " << show(t) << " stands on the extension line of the arm " << sa.text << "\n";
            }
        }
    // No stroke of the arms (an extension line) runs along a reaction's
    // arrow: drawn over its shaft it recolours it, and the arrow reads as
    // a dimension.  (Crossing a shaft square on is how a dimension reads.)
    for (const DrawnArrow& r : arrows_of(ops)) {
        if (!(r.color == pal.react || r.color == pal.hil)) continue;
        const double rl = std::hypot(r.tip.x - r.tail.x, r.tip.y - r.tail.y);
        if (rl < 1.0) continue;
        const Pt v{(r.tip.x - r.tail.x) / rl, (r.tip.y - r.tail.y) / rl};
        for (const Op* l : lines) {
            const Pt a = l->pts[0], b = l->pts[1];
            const double len = std::hypot(b.x - a.x, b.y - a.y);
            const double skew = len < 1.0 ? 1.0 : std::fabs(((b.x - a.x) * v.y - (b.y - a.y) * v.x) / len);
            if (skew > std::sin(5.0 * std::numbers::pi / 180.0)) continue;
            // (The stretch of the line beside the shaft, within 2 px of it.)
            const auto t_of = [&](Pt e) { return (e.x - r.tail.x) * v.x + (e.y - r.tail.y) * v.y; };
            const double t0 = std::max(0.0, std::min(t_of(a), t_of(b))), t1 = std::min(rl, std::max(t_of(a), t_of(b)));
            const double off = std::fabs((a.x - r.tail.x) * v.y - (a.y - r.tail.y) * v.x);
            if (t1 - t0 > 2.0 * s && off < 2.0 * s) {
                out << "  a lever arm's line runs along a reaction's arrow for " << std::lround(t1 - t0) << " px\n";
                break;
            }
        }
    }
    return out.str();
}

// Every distance a step's moment equations use is on its figure: each
// number in parentheses written right after a force or a symbol
// ("25.98(3.00)", "B_y(6.00)", "(12.50)(6.00)"; a known value put in,
// "+ (12.50)", is no distance) of the lines after a "\sum M_{P}" reads
// on the figure as a label that starts with it (an arm, a length of the
// chain), or as a tick of the chain that far from P, the lengths between
// them given (chain_value_faults).
std::string moment_distance_faults(const sch::Step& step, const Scene& scene, const View& view,
                                   const std::vector<Op>& ops, double s) {
    std::ostringstream out;
    const Palette pal;
    static const std::regex about(R"(\\sum M_\{([A-Za-z0-9']+)\})");
    static const std::regex arm(R"(([0-9A-Za-z}\)])\(([0-9]+\.[0-9]+)\))");
    Pt P{};
    bool has_p = false;  // a moment point named and drawn
    std::set<std::string> said;
    for (const sch::Equation& e : step.equations) {
        std::smatch m;
        if (e.role == "governing") {
            has_p = std::regex_search(e.latex, m, about) && view.node.count(m[1].str()) != 0;
            if (has_p) P = view.at_node(m[1].str());
            continue;
        }
        if (!has_p || e.role != "substituted") continue;
        for (auto it = std::sregex_iterator(e.latex.begin(), e.latex.end(), arm); it != std::sregex_iterator(); ++it) {
            const std::string d = (*it)[2].str();
            const double value = core::num::parse_real(d).value_or(0.0);
            if (value == 0.0 || !said.insert(d).second) continue;
            // (To the digits either prints: "19.070" as "19.07 m".)
            const auto same = [&](const std::string& text) {
                const auto sp = text.find(' ');
                const auto v = core::num::parse_real(text.substr(0, sp));
                return v && std::fabs(*v - value) <= 0.0051 + 1e-9 * value;
            };
            const bool labelled = std::any_of(ops.begin(), ops.end(), [&](const Op& o) {
                return o.kind == "text" && same(o.text);
            });
            // (An arm whose foot falls off the figure, a leaning force's
            // line passing far from the point, is the equation's alone:
            // arm_faults says which the figure draws.)
            const bool an_arm = std::any_of(scene.arms.begin(), scene.arms.end(), [&](const SceneArm& a) { return same(a.text); });
            if (labelled || an_arm) continue;
            // A tick of a chain that far from the point (the chain's unit:
            // its labels' own).
            bool feet = false;
            for (const SceneDimension& dim : scene.dimensions) feet = feet || dim.label.find(" ft") != std::string::npos;
            const double metres = value * (feet ? 0.3048 : 1.0);
            const Pt p = view.p(P);
            bool ticked = false;
            for (const Op& o : ops) {
                if (ticked || o.kind != "line" || o.color != pal.dim || o.pts.size() != 2) continue;
                const Pt a = o.pts[0], b = o.pts[1];
                if (std::fabs(a.x - b.x) < 0.5 && std::fabs(a.y - b.y) <= 16.0 * s)
                    ticked = std::fabs(std::fabs(a.x - p.x) - metres * view.scale) <= 1.5;
                else if (std::fabs(a.y - b.y) < 0.5 && std::fabs(a.x - b.x) <= 16.0 * s)
                    ticked = std::fabs(std::fabs(a.y - p.y) - metres * view.scale) <= 1.5;
            }
            if (!ticked) out << "  the distance " << d << " its moment equation uses is not on the figure\n";
        }
    }
    return out.str();
}

std::string cut_faults(const sch::Step& step, const Scene& scene, const std::vector<Op>& ops, double s) {
    if (scene.cuts.empty() || !scene.cuts.front().keep) return "";
    const bool solves_n = std::any_of(step.equations.begin(), step.equations.end(),
                                      [](const sch::Equation& e) { return e.latex.rfind("N(x) = ", 0) == 0; });
    const Palette pal;
    std::ostringstream out;
    const auto letter = [&](const std::string& name) -> const Op* {
        for (const Op& t : ops)
            if (t.kind == "text" && t.text == name && t.color == pal.unknown) return &t;
        return nullptr;
    };
    for (const char* name : {"V", "M"})
        if (letter(name) == nullptr) out << "  the cut does not name " << name << "\n";
    if (!solves_n) return out.str();
    const Op* n = letter("N");
    if (n == nullptr) out << "  the cut does not name N, which its step solves for\n";
    // N's arrow: along the member at the zigzag (square to the zigzag's
    // run; a sketch of a short region draws its member where the view
    // would not), from beside it, on the member's line or just off it, in
    // the unknowns' colour.
    const Op* zig = nullptr;
    for (const Op& op : ops)
        if (op.kind == "polyline" && op.color == pal.hil && op.pts.size() == 7) zig = &op;
    if (zig == nullptr) return out.str() + "  the cut draws no zigzag\n";
    // (Its middle: the box of all its points, its jogs either side of the
    // cut; its two ends jog alike to one side.)
    Box zb{1e300, 1e300, -1e300, -1e300};
    for (const Pt& q : zig->pts) zb = {std::min(zb.x0, q.x), std::min(zb.y0, q.y), std::max(zb.x1, q.x), std::max(zb.y1, q.y)};
    const Pt c = centre_of(zb);
    const Pt across = unit(zig->pts.back() - zig->pts.front());
    const Pt along{-across.y, across.x};
    std::optional<DrawnArrow> axial;
    for (const DrawnArrow& ar : arrows_of(ops)) {
        if (ar.color != pal.unknown) continue;
        const Pt d = unit(ar.tip - ar.tail);
        if (std::fabs(d.x * along.y - d.y * along.x) < 0.05 && std::hypot(ar.tail.x - c.x, ar.tail.y - c.y) < 12.0 * s)
            axial = ar;
    }
    if (!axial) {
        out << "  the cut does not draw N, which its step solves for\n";
        return out.str();
    }
    // Drawn as tension, as the step says: pulling the kept segment's face,
    // from beside the zigzag away from it, on the side away from the kept
    // segment (where V and M are not).
    const auto ahead = [&](Pt q) { return (q.x - c.x) * along.x + (q.y - c.y) * along.y; };
    const Op* v = letter("V");
    if (std::fabs(ahead(axial->tip)) <= std::fabs(ahead(axial->tail)))
        out << "  N is drawn pushing on the cut's face, not as tension\n";
    else if (v != nullptr && ahead(axial->tip) * ahead(centre_of(v->box)) > 0.0)
        out << "  N is drawn on the kept segment's side of the cut, not pulling its face\n";
    if (n != nullptr) {
        // Its name by its arrow (within 30 px, as a diagram's value by
        // its ordinate), or on a leader from it: a line in its colour from
        // beside its box to the arrow.
        const double mine = box_to_segment(n->box, axial->tail, axial->tip);
        const bool led = std::any_of(ops.begin(), ops.end(), [&](const Op& op) {
            if (op.kind != "line" || op.pts.size() != 2 || op.color != pal.unknown) return false;
            for (int e = 0; e < 2; ++e)
                if (distance(n->box, op.pts[e]) <= 4.0 * s && to_segment(op.pts[1 - e], axial->tail, axial->tip) <= 1.5)
                    return true;
            return false;
        });
        if (mine > 30.0 * s && !led) out << "  N stands " << core::num::fixed(mine, 1) << " px off its arrow\n";
    }
    return out.str();
}

std::string between_bars_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s, int H) {
    // (A long truss drawn in part places its values by rules of its own,
    // which member_force_faults checks.)
    if (!scene.axial || !scene.axial_labels || scene.members_not_drawn > 0) return "";
    struct Bar {
        std::string key, text;
        Pt a, b;
    };
    std::vector<Bar> bars;
    for (const SceneMember& m : scene.members)
        bars.push_back({m.key, printed_force(scene, m.key), view.p(view.at_node(m.i)), view.p(view.at_node(m.j))});
    std::ostringstream out;
    const auto leader_ends_at = [&](const Op& t) {
        return std::any_of(ops.begin(), ops.end(), [&](const Op& op) {
            return op.kind == "line" && op.pts.size() == 2 && op.color == t.color && distance(t.box, op.pts[1]) < 4.0;
        });
    };
    for (const Op& t : ops) {
        if (t.kind != "text" || t.font.family != "sans" || t.box.y0 >= H) continue;
        if (std::none_of(bars.begin(), bars.end(), [&](const Bar& b) { return b.text == t.text; })) continue;
        if (leader_ends_at(t)) continue;
        // Its own bar: the nearest of its value.
        const Bar* own = nullptr;
        double mine = 1e300;
        for (const Bar& b : bars)
            if (b.text == t.text)
                if (const double d = box_to_segment(t.box, b.a, b.b); d < mine) mine = d, own = &b;
        // (A value far from every bar of its value, or over its bar, is
        // not one beside a bar: the other checks say whose it is.)
        if (own == nullptr || mine > 40.0 * s || mine <= 0.0) continue;
        for (const Bar& o : bars) {
            if (o.text == t.text || (to_segment(o.a, own->a, own->b) < 1.5 && to_segment(o.b, own->a, own->b) < 1.5))
                continue;
            if (const double other = box_to_segment(t.box, o.a, o.b); other < mine + 3.0 * s) {
                out << "  " << show(t) << " stands between member " << own->key << " (" << core::num::fixed(mine, 1)
                    << " px) and member " << o.key << " (" << o.text << ", " << core::num::fixed(other, 1) << " px)\n";
                break;
            }
        }
    }
    return out.str();
}

}  // namespace

OptInCheck opt_in::arm_lines_whole{"QV_CORPUS_WHOLE_ARM_LINES"};

std::string arms_cuts_and_forces_faults(const sch::SolutionDocument& doc, const sch::Figure& f,
                                        const std::vector<Op>& ops, int width, int height, double s) {
    const Scene scene = read_scene(f.scene.value());
    const int W = static_cast<int>(std::trunc(width * s)), H = static_cast<int>(std::trunc(height * s));
    const View view(scene, W, H, s);
    std::string out;
    const sch::Step* step = step_of(doc, f);
    if (f.kind == "moment_arms" && step != nullptr) out += arm_faults(*step, scene, view, ops, s);
    if (step != nullptr) out += moment_distance_faults(*step, scene, view, ops, s);
    if (f.kind == "cut" && step != nullptr) out += cut_faults(*step, scene, ops, s);
    return out;
}

std::string member_forces_between_bars_faults(const sch::Figure& f, const std::vector<Op>& ops, int width, int height,
                                              double s) {
    const Scene scene = read_scene(f.scene.value());
    const int W = static_cast<int>(std::trunc(width * s)), H = static_cast<int>(std::trunc(height * s));
    return between_bars_faults(scene, View(scene, W, H, s), ops, s, H);
}

}  // namespace figure_corpus
