// The checks of the figure corpus (figure_corpus_checks.hpp): the geometry
// of the recorded drawing, the symbols of a drawing and what they say, the
// checks of one drawn figure and of a case's figures, and the faults known
// and being mended elsewhere.  The checks of each family that one figure's
// checks run are in figure_corpus_checks_loads.cpp,
// figure_corpus_checks_values.cpp and figure_corpus_checks_diagrams.cpp.
#include "figure_corpus_checks_detail.hpp"

#include "core/numtext.hpp"
#include "figure_cut_checks.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "solution/scene_keys.hpp"
#include "support/document_figures.hpp"
#include "support/worked_solutions.hpp"
#include "units.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace figure_corpus {

// The force a member-force figure prints for a member: the scene's text,
// else its value as the renderer writes it.
std::string printed_force(const Scene& scene, const std::string& member) {
    if (const auto t = scene.axial_texts.find(member); t != scene.axial_texts.end()) return t->second;
    const auto it = scene.axial->find(member);
    return dt::axial_text(it == scene.axial->end() ? 0.0 : it->second);
}

// --- geometry of the recorded drawing ----------------------------------------

bool meets(const Box& a, const Box& b) {
    return std::min(a.x1, b.x1) - std::max(a.x0, b.x0) > 0.5 && std::min(a.y1, b.y1) - std::max(a.y0, b.y0) > 0.5;
}

// The ink part of a text box: its logical box less a pixel all round.
Box inner(const Box& b) { return {b.x0 + 1.0, b.y0 + 1.0, b.x1 - 1.0, b.y1 - 1.0}; }

bool light(Rgb c) { return c.r > 175 && c.g > 175 && c.b > 175; }

namespace {

// The marks of a drawing: everything but texts, white backgrounds, the
// light fills of diagram bands and the outline of a force diagram, which a
// value label may sit on.
std::vector<Mark> marks_of(const std::vector<Op>& ops, std::optional<Rgb> diagram_outline) {
    std::vector<Mark> out;
    for (const Op& op : ops) {
        Mark m;
        if (op.kind == "line" || op.kind == "polyline") {
            if (op.kind == "polyline" && diagram_outline && op.color == *diagram_outline) continue;
            m.what = op.kind;
            for (std::size_t p = 0; p + 1 < op.pts.size(); ++p) m.segments.push_back({op.pts[p], op.pts[p + 1]});
        } else if (op.kind == "polygon") {
            // A light fill, or a wash of colour over what is drawn (a
            // diagram's band), is no mark.
            if (op.alpha < 1.0) continue;
            if (op.outline ? light(*op.outline) && (!op.fill || light(*op.fill)) : (!op.fill || light(*op.fill)))
                continue;
            m.what = "polygon";
            for (std::size_t p = 0; p < op.pts.size(); ++p)
                m.segments.push_back({op.pts[p], op.pts[(p + 1) % op.pts.size()]});
        } else if (op.kind == "arc") {
            m.what = "arc";
            const double cx = (op.box.x0 + op.box.x1) / 2.0, cy = (op.box.y0 + op.box.y1) / 2.0;
            const double r = (op.box.x1 - op.box.x0) / 2.0;
            Pt last{};
            for (int k = 0; k <= 24; ++k) {
                const double a = (op.start + (op.end - op.start) * k / 24.0) * std::numbers::pi / 180.0;
                const Pt q{cx + r * std::cos(a), cy + r * std::sin(a)};
                if (k > 0) m.segments.push_back({last, q});
                last = q;
            }
        } else if (op.kind == "ellipse") {
            if (op.box.x1 - op.box.x0 > 40.0) continue;  // a free body's centre ring is drawn under its labels
            m.what = "ellipse";
            m.disc = op.box;
        } else {
            continue;
        }
        out.push_back(std::move(m));
    }
    return out;
}

}  // namespace

std::string show(const Op& t) {
    std::ostringstream o;
    o << '"' << t.text << "\" at (" << std::lround(t.box.x0) << ", " << std::lround(t.box.y0) << ")";
    return o.str();
}

std::vector<Leader> leaders_of(const std::vector<Op>& ops, double s) {
    std::vector<Leader> out;
    for (const Op& line : ops) {
        if (line.kind != "line" || line.pts.size() != 2 || line.width > std::max(1.0, std::trunc(s))) continue;
        // (The background its end is drawn to, on its edge: where its start
        // touches another's, a value's beside its ordinate's end, the
        // nearer.)
        std::optional<Leader> best;
        double nearest = 0.0;
        for (std::size_t r = 0; r < ops.size(); ++r) {
            const Op& bg = ops[r];
            if (bg.kind != "rectangle" || bg.color != WHITE) continue;
            // Its label is the text drawn right after the background.
            const Op* label = nullptr;
            if (r + 1 < ops.size() && ops[r + 1].kind == "text") label = &ops[r + 1];
            if (label == nullptr || label->font.family != "sans" || label->color != line.color) continue;
            const Pt a = line.pts[0], b = line.pts[1];
            const double da = distance(bg.box, a), db = distance(bg.box, b);
            const bool a_on = da <= 1.5, b_on = db <= 1.5;
            if (a_on == b_on) continue;
            if (!best || std::min(da, db) < nearest) best = Leader{a_on ? b : a, a_on ? a : b, label}, nearest = std::min(da, db);
        }
        if (best) out.push_back(*best);
    }
    return out;
}

// Whether segments p–q and u–v cross or touch, other than at an end they
// share.
bool lines_cross(Pt p, Pt q, Pt u, Pt v) {
    auto same = [](Pt a, Pt b) { return std::hypot(a.x - b.x, a.y - b.y) < 0.5; };
    if (same(p, u) || same(p, v) || same(q, u) || same(q, v)) return false;
    auto side = [](Pt a, Pt b, Pt c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); };
    const double d1 = side(u, v, p), d2 = side(u, v, q), d3 = side(p, q, u), d4 = side(p, q, v);
    if (((d1 > 0.0 && d2 < 0.0) || (d1 < 0.0 && d2 > 0.0)) && ((d3 > 0.0 && d4 < 0.0) || (d3 < 0.0 && d4 > 0.0)))
        return true;
    // Collinear and overlapping.
    auto within = [](Pt a, Pt b, Pt c) {
        return std::min(a.x, b.x) <= c.x && c.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= c.y &&
               c.y <= std::max(a.y, b.y);
    };
    return (d1 == 0.0 && within(u, v, p)) || (d2 == 0.0 && within(u, v, q)) || (d3 == 0.0 && within(p, q, u)) ||
           (d4 == 0.0 && within(p, q, v));
}

// Whether segment p–q passes through the box (its inside, not its edge).
bool segment_meets_box(Pt p, Pt q, const Box& b) {
    double t0 = 0.0, t1 = 1.0;
    const double dx = q.x - p.x, dy = q.y - p.y;
    const double dir[4] = {-dx, dx, -dy, dy};
    const double room[4] = {p.x - b.x0, b.x1 - p.x, p.y - b.y0, b.y1 - p.y};
    for (int k = 0; k < 4; ++k) {
        if (dir[k] == 0.0) {
            if (room[k] <= 0.0) return false;
            continue;
        }
        const double t = room[k] / dir[k];
        if (dir[k] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    return t1 - t0 > 1e-9;
}

// How far segment a-b comes to a box: 0 where it passes through it.
double box_to_segment(const Box& box, Pt a, Pt b) {
    if (segment_meets_box(a, b, box)) return 0.0;
    double best = std::min(distance(box, a), distance(box, b));
    for (const Pt& c : {Pt{box.x0, box.y0}, Pt{box.x1, box.y0}, Pt{box.x0, box.y1}, Pt{box.x1, box.y1}})
        best = std::min(best, to_segment(c, a, b));
    return best;
}

// --- the symbols of a drawing and what they say ------------------------------

Pt operator-(Pt a, Pt b) { return {a.x - b.x, a.y - b.y}; }
Pt unit(Pt v) {
    const double l = std::hypot(v.x, v.y);
    return l == 0.0 ? Pt{0.0, 0.0} : Pt{v.x / l, v.y / l};
}

Pt centre_of(const Box& b) { return {(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0}; }

std::vector<DrawnArrow> arrows_of(const std::vector<Op>& ops) {
    std::vector<DrawnArrow> out;
    for (std::size_t k = 0; k + 1 < ops.size(); ++k) {
        const Op &line = ops[k], &head = ops[k + 1];
        if (line.kind != "line" || head.kind != "polygon" || head.pts.size() != 3 || !head.fill ||
            *head.fill != line.color)
            continue;
        if (std::hypot(head.pts[0].x - line.pts[1].x, head.pts[0].y - line.pts[1].y) > 0.01) continue;
        out.push_back({line.pts[0], line.pts[1], line.color, k,
                       std::hypot(head.pts[1].x - head.pts[0].x, head.pts[1].y - head.pts[0].y)});
    }
    return out;
}

std::vector<DrawnArc> arcs_of(const std::vector<Op>& ops) {
    const std::vector<DrawnArrow> arrows = arrows_of(ops);
    std::vector<DrawnArc> out;
    for (std::size_t k = 0; k < ops.size(); ++k) {
        const Op& op = ops[k];
        if (op.kind != "arc") continue;
        DrawnArc a{centre_of(op.box), (op.box.x1 - op.box.x0) / 2.0, op.start, op.end, op.color, std::nullopt, {}};
        for (const DrawnArrow& h : arrows)
            if (h.op == k + 1 && h.color == op.color) a.head = h;
        Pt last{};
        for (int n = 0; n <= 24; ++n) {
            const double t = (op.start + (op.end - op.start) * n / 24.0) * std::numbers::pi / 180.0;
            const Pt q{a.c.x + a.r * std::cos(t), a.c.y + a.r * std::sin(t)};
            if (n > 0) a.chords.push_back({last, q});
            last = q;
        }
        if (a.head) a.chords.push_back({a.head->tail, a.head->tip});
        out.push_back(std::move(a));
    }
    return out;
}

// What is wrong with the sense of a curved arrow meant to turn
// counter-clockwise (as seen) when `ccw`: its head lies at the end of the
// arc it closes and points on along it.  Empty when nothing is.
std::string arc_sense_fault(const DrawnArc& a, bool ccw) {
    if (!a.head) return "has no head";
    const Pt tip = a.head->tip;
    const double phi = std::atan2(tip.y - a.c.y, tip.x - a.c.x);
    // Onward along the circle, counter-clockwise as seen: the screen angle
    // falls.
    const Pt onward = ccw ? Pt{std::sin(phi), -std::cos(phi)} : Pt{-std::sin(phi), std::cos(phi)};
    const double hx = tip.x - a.head->tail.x, hy = tip.y - a.head->tail.y, hl = std::hypot(hx, hy);
    if (hl == 0.0 || (hx * onward.x + hy * onward.y) / hl < 0.9)
        return std::string("has its head pointing ") + (ccw ? "clockwise" : "counter-clockwise");
    // The end of the arc that the turn comes to: its start (the smallest
    // screen angle) for a counter-clockwise turn, its end for a clockwise
    // one.
    const double at = (ccw ? a.start : a.end) * std::numbers::pi / 180.0;
    const double off = std::fabs(std::remainder(phi - at, 2.0 * std::numbers::pi)) * a.r;
    if (off > 2.0) return "has its head away from the end of its arc";
    return "";
}

// A mark's distance from a point: the nearest of its segments.
double to_mark(Pt c, const std::vector<std::pair<Pt, Pt>>& segs) {
    double best = 1e300;
    for (const auto& [a, b] : segs) best = std::min(best, to_segment(c, a, b));
    return best;
}

double angle_between(Pt u, Pt v) {
    const double lu = std::hypot(u.x, u.y), lv = std::hypot(v.x, v.y);
    if (lu == 0.0 || lv == 0.0) return 180.0;
    return std::acos(std::clamp((u.x * v.x + u.y * v.y) / (lu * lv), -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

std::string faults(const sch::Figure& f, const std::vector<Op>& ops, int width, int height, double s, bool cable,
                   const std::vector<DiagramLabelRecord>& layout) {
    std::ostringstream out;
    // (As the figure draws it: a beam's cut figure is a sketch, a long
    // truss's member forces its left end.)
    const Scene scene = ui_tk::figure_render::as_drawn(read_scene(f.scene.value()), static_cast<int>(std::trunc(width * s)),
                                                       static_cast<int>(std::trunc(height * s)), s);
    std::optional<Rgb> outline;
    if (scene.diagram) outline = dt::darker(dt::diagram_colors(Palette{}, scene.diagram->quantity).first);
    std::vector<const Op*> texts;
    for (const Op& op : ops)
        if (op.kind == "text" && !op.text.empty() && op.text.find_first_not_of(' ') != std::string::npos)
            texts.push_back(&op);
    for (std::size_t a = 0; a < texts.size(); ++a)
        for (std::size_t b = a + 1; b < texts.size(); ++b)
            if (meets(texts[a]->box, texts[b]->box))
                out << "  " << show(*texts[a]) << " overlaps " << show(*texts[b]) << "\n";
    const std::vector<Mark> marks = marks_of(ops, outline);
    // The reactions' values are written in one size: a smaller one reads
    // as a lesser kind of value.
    {
        const Palette pal;
        std::set<double> sizes;
        for (const Op* t : texts)
            if (t->color == pal.react && t->font.family == "serif" && t->font.weight == "bold")
                sizes.insert(t->font.size);
        if (sizes.size() > 1)
            out << "  the reaction values are written in " << sizes.size() << " sizes, "
                << core::num::general(*sizes.begin(), 3) << " to " << core::num::general(*sizes.rbegin(), 3)
                << " px\n";
    }
    // Every mark lies on the figure: a dimension line or an arrow drawn
    // past its edge leaves its label with nothing to read it by.
    {
        const double W = std::trunc(width * s), H = std::trunc(height * s);
        for (const Mark& m : marks) {
            bool off = m.disc && (m.disc->x0 < -1.0 || m.disc->y0 < -1.0 || m.disc->x1 > W + 1.0 || m.disc->y1 > H + 1.0);
            for (const auto& [p, q] : m.segments)
                for (const Pt& e : {p, q})
                    if (e.x < -1.0 || e.y < -1.0 || e.x > W + 1.0 || e.y > H + 1.0) off = true;
            if (off) {
                out << "  a " << m.what << " runs off the figure\n";
                break;
            }
        }
    }
    // No two leaders cross, and no leader passes through a label other than
    // its own: the eye would follow the wrong line to a value.
    {
        const std::vector<Leader> leaders = leaders_of(ops, s);
        for (std::size_t a = 0; a < leaders.size(); ++a) {
            for (std::size_t b = a + 1; b < leaders.size(); ++b)
                if (lines_cross(leaders[a].from, leaders[a].to, leaders[b].from, leaders[b].to))
                    out << "  the leaders of " << show(*leaders[a].label) << " and " << show(*leaders[b].label)
                        << " cross\n";
            for (const Op* t : texts)
                if (t != leaders[a].label && segment_meets_box(leaders[a].from, leaders[a].to, t->box))
                    out << "  the leader of " << show(*leaders[a].label) << " passes through " << show(*t) << "\n";
        }
    }
    for (const Op* t : texts) {
        const Box box = inner(t->box);
        for (const Mark& m : marks) {
            bool hit = m.disc && meets(*m.disc, box);
            for (const auto& [p, q] : m.segments)
                if (!hit && dt::seg_hits_box(p, q, box)) hit = true;
            if (hit) {
                out << "  a " << m.what << " runs through " << show(*t) << "\n";
                break;
            }
        }
    }
    if (scene.joint) return out.str() + joint_label_faults(scene, ops, s);
    const int W = static_cast<int>(std::trunc(width * s)), H = static_cast<int>(std::trunc(height * s));
    const View view(scene, W, H, s);
    out << released_support_faults(f.scene.value(), view, ops, s) << load_scale_faults(scene, view, ops, s);
    // A beam's distributed loads' arrows at one spacing, along each run of
    // loads continuing one another as along one load (a cut's figure,
    // which washes the part it discards, aside).
    const bool level = !scene.nodes.empty() && std::all_of(scene.nodes.begin(), scene.nodes.end(), [&](const SceneNode& n) {
        return n.y == scene.nodes.front().y;
    });
    if (scene.cuts.empty() && level) {
        if (const std::string spacing = figure_test::arrow_run_faults(ops, Palette{}.load, s); !spacing.empty())
            out << "  the loads' arrows: " << spacing << "\n";
    }
    // A crowded figure or a deformed shape may leave out joint letters
    // and reaction labels that find no free place, when it says how many:
    // exactly those that are missing.
    auto stated = [&](const char* what) {
        long long n = 0;
        const std::regex note(std::string("(\\d+) ") + what + "s? left out for room");
        for (const Op* t : texts)
            for (std::sregex_iterator m(t->text.begin(), t->text.end(), note), end; m != end; ++m)
                n += std::stoll((*m)[1].str());
        return n;
    };
    long long letters_missing = 0, reactions_missing = 0;
    // A reaction's label (MZ, the moment at Z) may read as a joint's key.
    std::set<std::string> reaction_labels;
    for (const SceneReaction& r : scene.reactions)
        if (r.label) reaction_labels.insert(*r.label);
    // (A joint stands where the shape drawn puts it: a cable's on its
    // loaded shape; a magnified deformed shape names its joints where they
    // stand.)
    const auto joint_at = [&](const SceneNode& n) {
        if (scene.deformed && !(scene.deformed->scale > 0.0))
            if (const auto it = scene.deformed->joints_at.find(n.key); it != scene.deformed->joints_at.end())
                return view.p(it->second);
        return view.p(n.x, n.y);
    };
    for (const SceneNode& n : scene.nodes) {
        const Pt J = joint_at(n);
        double best = 1e300;
        for (const Op* t : texts)
            if (t->text == n.key && t->font.weight == "bold" && reaction_labels.count(n.key) == 0)
                best = std::min(best, distance(t->box, J));
        if (best == 1e300)
            ++letters_missing;
        else if (best > 30.0 * s)
            out << "  the letter " << n.key << " is " << best << " px from its joint\n";
        // Read as its own joint's: no other joint nearer the letter's
        // middle.
        for (const Op* t : texts) {
            if (t->text != n.key || t->font.weight != "bold" || reaction_labels.count(n.key) != 0) continue;
            const Pt c{(t->box.x0 + t->box.x1) / 2.0, (t->box.y0 + t->box.y1) / 2.0};
            const double own = std::hypot(c.x - J.x, c.y - J.y);
            for (const SceneNode& o : scene.nodes) {
                const Pt K = joint_at(o);
                if (o.key != n.key && std::hypot(c.x - K.x, c.y - K.y) + 1.0 < own) {
                    out << "  the letter " << n.key << " sits nearer the joint " << o.key << "\n";
                    break;
                }
            }
            // A cable's joints stand in one row a segment apart: a letter
            // between two of them reads as either's unless it is plainly
            // nearer its own, half as far again from every other.
            if (cable)
                for (const SceneNode& o : scene.nodes) {
                    const Pt K = joint_at(o);
                    if (const double other = std::hypot(c.x - K.x, c.y - K.y); o.key != n.key && other < 1.5 * own) {
                        out << "  the letter " << n.key << " stands " << core::num::general(own, 3) << " px from its joint and "
                            << core::num::general(other, 3) << " px from the joint " << o.key << "\n";
                        break;
                    }
                }
        }
    }
    if (letters_missing != stated("joint letter"))
        out << "  " << letters_missing << " joint letters are missing, the figure says " << stated("joint letter")
            << "\n";
    for (const SceneReaction& r : scene.reactions) {
        if (!r.label) continue;
        auto it = view.node.find(r.node);
        if (it == view.node.end()) continue;
        const Pt J = view.p(it->second);
        double best = 1e300;
        bool led = false;
        for (const Op* t : texts)
            if (t->text == *r.label) {
                best = std::min(best, distance(t->box, J));
                // A leader from just below the lower end of its arrow to
                // the value's top.
                for (const Op& op : ops)
                    if (op.kind == "line" && op.pts.size() == 2 &&
                        std::hypot(op.pts[0].x - J.x, op.pts[0].y - J.y - 73.0 * s) < 1.0 &&
                        distance(t->box, op.pts[1]) < 3.0 * s)
                        led = true;
            }
        if (best == 1e300)
            ++reactions_missing;
        else if (best > (led ? 110.0 : 80.0) * s)
            out << "  \"" << *r.label << "\" is " << best << " px from its joint\n";
    }
    if (reactions_missing != stated("reaction label"))
        out << "  " << reactions_missing << " reaction labels are missing, " << stated("reaction label")
            << " said to be left out\n";
    out << reaction_label_room_faults(scene, texts, s, W, H);
    if (scene.diagram) {
        std::vector<std::pair<Pt, Pt>> members;
        std::vector<std::string> keys;
        for (const DiagramMember* m : dt::unique_members(*scene.diagram)) {
            members.push_back({view.p(view.at_node(m->i)), view.p(view.at_node(m->j))});
            keys.push_back(m->member);
        }
        const FontMeasurer fonts;
        // The values not drawn, by text: as many as the figure says it
        // leaves out.
        long long values_missing = 0;
        {
            std::map<std::string, long long> wanted;
            for (const DiagramLabelRecord& l : layout) ++wanted[l.text];
            for (const Op* t : texts)
                if (t->font.family == "sans" && wanted.count(t->text) != 0) --wanted[t->text];
            for (const auto& [text, n] : wanted) values_missing += std::max(0LL, n);
        }
        if (values_missing != stated("value"))
            out << "  " << values_missing << " diagram values are left out, the figure says " << stated("value") << "\n";
        const KneeEndsBesideTheirBands knee_ends(scene, view, s);
        for (std::size_t a = 0; a < layout.size(); ++a) {
            const DiagramLabelRecord& l = layout[a];
            if (l.left_out) continue;
            const Box b = place_text(fonts.metrics({std::trunc(10.5 * s), "sans", "bold"}, l.text), {l.x, l.y}, "mm").box;
            // (Its ordinate's end as drawn: where a band is cut at a joint
            // short of an end value's ordinate, the point of its band its
            // leader starts from.)
            const Pt source{l.lead_x, l.lead_y};
            // Near its ordinate, or a short way off and joined to it by a
            // leader line in its own colour that starts at the ordinate's
            // end (a member line starts there too where the ordinate is
            // under a pixel long), or an end value at a knee beside its own
            // band's outline (KneeEndsBesideTheirBands).
            auto is_leader = [&](const Op& op) {
                return op.kind == "line" && op.color == l.color &&
                       std::hypot(op.pts[0].x - source.x, op.pts[0].y - source.y) < 1.0;
            };
            const bool leader = std::any_of(ops.begin(), ops.end(), is_leader);
            if (distance(b, source) > (leader ? 80.0 : 30.0) * s && !knee_ends.beside_own(l))
                out << "  \"" << l.text << "\" (" << l.key << ") is " << distance(b, source)
                    << " px from its ordinate\n";
            // A leader runs along no member and crosses none: it would read
            // as part of that member or lead to its side.  Lines are drawn
            // at least a pixel wide at every scale, so a leader leaving its
            // member's line at a slant meets it over its first pixels at
            // any scale: those 4 px (4·s above scale 1) are not looked at.
            for (const Op& op : ops) {
                if (!is_leader(op)) continue;
                const Pt p = op.pts[0], q = op.pts[1];
                const double len = std::hypot(q.x - p.x, q.y - p.y);
                bool along = false;
                for (double t = 4.0 * std::max(1.0, s); t <= len && !along; t += 1.0)
                    for (const auto& [m0, m1] : members) {
                        const Pt e{p.x + (q.x - p.x) * t / len, p.y + (q.y - p.y) * t / len};
                        const double L2 = (m1.x - m0.x) * (m1.x - m0.x) + (m1.y - m0.y) * (m1.y - m0.y);
                        const double u = std::clamp(((e.x - m0.x) * (m1.x - m0.x) + (e.y - m0.y) * (m1.y - m0.y)) / L2, 0.0, 1.0);
                        if (std::hypot(e.x - m0.x - u * (m1.x - m0.x), e.y - m0.y - u * (m1.y - m0.y)) < 1.0) along = true;
                    }
                if (along) out << "  the leader of \"" << l.text << "\" (" << l.key << ") runs along a member\n";
            }
            // On its own member's side: over the member's length, give or
            // take half the label and 8 px, and on the side its ordinate
            // goes to.  (That of its ordinate's end: a leader led to from
            // its own member's line, where its band is cut at the joint
            // short of that end, starts on neither side.)
            const Pt c{l.x, l.y};
            const Pt tip{l.source_x, l.source_y};
            bool own_side = true;
            for (std::size_t k = 0; k < members.size(); ++k) {
                if (keys[k] != l.member) continue;
                const auto [p0, p1] = members[k];
                const double L = std::hypot(p1.x - p0.x, p1.y - p0.y);
                const Pt u{(p1.x - p0.x) / L, (p1.y - p0.y) / L};
                const double t = (c.x - p0.x) * u.x + (c.y - p0.y) * u.y;
                const double half = 0.5 * (std::fabs(u.x) * (b.x1 - b.x0) + std::fabs(u.y) * (b.y1 - b.y0));
                const double ts = (tip.x - p0.x) * u.x + (tip.y - p0.y) * u.y;
                const Pt foot{p0.x + ts * u.x, p0.y + ts * u.y};
                const Pt cf{p0.x + t * u.x, p0.y + t * u.y};
                own_side = t >= -half - 8.0 * s && t <= L + half + 8.0 * s &&
                           (c.x - cf.x) * (tip.x - foot.x) + (c.y - cf.y) * (tip.y - foot.y) >= 0.0;
            }
            if (!own_side && distance(b, source) > 12.0 * s) out << "  \"" << l.text << "\" (" << l.key << ") sits by another member\n";
            for (std::size_t b2 = a + 1; b2 < layout.size(); ++b2)
                if (layout[b2].member != l.member && layout[b2].text == l.text &&
                    std::hypot(layout[b2].source_x - l.source_x, layout[b2].source_y - l.source_y) < 3.0 * s)
                    out << "  \"" << l.text << "\" is labelled twice at one joint\n";
        }
    }
    // A member force reads as its own member's.  Its box lies over its
    // own member's span (the box's extent along the member within the
    // member's length), beside it (within 40 px of its line) and nearer
    // it than any member of another force (members of equal force may
    // share the nearest place); or a leader joins the middle fifth of its
    // member to the box.
    if (scene.axial && scene.axial_labels) {
        struct Bar {
            Pt a, b;
            std::string text;
        };
        std::vector<Bar> bars;
        for (const SceneMember& m : scene.members) {
            bars.push_back({view.p(view.at_node(m.i)), view.p(view.at_node(m.j)), printed_force(scene, m.key)});
        }
        auto to_line = [](Pt c, const Bar& bar) {
            const double L2 = (bar.b.x - bar.a.x) * (bar.b.x - bar.a.x) + (bar.b.y - bar.a.y) * (bar.b.y - bar.a.y);
            const double u = L2 == 0.0 ? 0.0
                                       : std::clamp(((c.x - bar.a.x) * (bar.b.x - bar.a.x) +
                                                     (c.y - bar.a.y) * (bar.b.y - bar.a.y)) / L2,
                                                    0.0, 1.0);
            return std::hypot(c.x - bar.a.x - u * (bar.b.x - bar.a.x), c.y - bar.a.y - u * (bar.b.y - bar.a.y));
        };
        // The box's distance to the member's line, and its extent along the
        // member measured from the member's first end.
        auto beside = [](const Box& b, const Bar& bar, double& lo, double& hi) {
            const double L = std::hypot(bar.b.x - bar.a.x, bar.b.y - bar.a.y);
            const Pt u{(bar.b.x - bar.a.x) / L, (bar.b.y - bar.a.y) / L};
            lo = 1e300, hi = -1e300;
            double across_lo = 1e300, across_hi = -1e300;
            for (const Pt& q : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x0, b.y1}, Pt{b.x1, b.y1}}) {
                const double along = (q.x - bar.a.x) * u.x + (q.y - bar.a.y) * u.y;
                const double across = -(q.x - bar.a.x) * u.y + (q.y - bar.a.y) * u.x;
                lo = std::min(lo, along), hi = std::max(hi, along);
                across_lo = std::min(across_lo, across), across_hi = std::max(across_hi, across);
            }
            return across_lo > 0.0 ? across_lo : across_hi < 0.0 ? -across_hi : 0.0;
        };
        for (const Op* t : texts) {
            if (t->font.family != "sans") continue;
            const Box box = inner(t->box);
            const Pt c{(t->box.x0 + t->box.x1) / 2.0, (t->box.y0 + t->box.y1) / 2.0};
            double nearest = 1e300, own = 1e300;
            bool over_span = false, led = false;
            for (const Bar& bar : bars) {
                const double dd = to_line(c, bar);
                nearest = std::min(nearest, dd);
                if (bar.text != t->text) continue;
                own = std::min(own, dd);
                double lo = 0.0, hi = 0.0;
                const double off = beside(box, bar, lo, hi);
                const double L = std::hypot(bar.b.x - bar.a.x, bar.b.y - bar.a.y);
                if (lo >= -1.0 && hi <= L + 1.0 && off <= 40.0 * s) over_span = true;
                // A cable's segment is shorter than its value: the value's
                // middle lies over the segment, close beside it.
                if (cable && (lo + hi) / 2.0 >= 0.0 && (lo + hi) / 2.0 <= L && off <= 24.0 * s + 1.0)
                    over_span = true;
                // A leader from the middle fifth of the member to the box.
                const Pt u{(bar.b.x - bar.a.x) / L, (bar.b.y - bar.a.y) / L};
                for (const Op& op : ops)
                    if (op.kind == "line" && op.pts.size() == 2)
                        for (int e = 0; e < 2; ++e) {
                            const Pt p = op.pts[e];
                            const double along = (p.x - bar.a.x) * u.x + (p.y - bar.a.y) * u.y;
                            const double across = -(p.x - bar.a.x) * u.y + (p.y - bar.a.y) * u.x;
                            if (std::fabs(across) < 1.5 && along >= 0.4 * L - 1.0 && along <= 0.6 * L + 1.0 &&
                                distance(t->box, op.pts[1 - e]) < 4.0)
                                led = true;
                        }
            }
            if (led) continue;
            if (!over_span) out << "  " << show(*t) << " lies over no member of its force\n";
            else if (own > nearest + 1.0) out << "  " << show(*t) << " sits nearer a member of another force\n";
        }
    }
    // The name of a sideways load reads as its own arrow's: the arrows of
    // the storeys of a frame lie close above each other, and a name nearer
    // another storey's arrow than its own would be read as that one's.
    {
        struct Sideways {
            std::string full, name;
            Pt tail, tip;
        };
        std::vector<Sideways> arrows;
        for (const SceneLoad& ld : scene.loads) {
            if (ld.type != "point" || !ld.node || !ld.label || !ld.dy || std::fabs(*ld.dy) >= 0.5) continue;
            const auto it = view.node.find(*ld.node);
            if (it == view.node.end()) continue;
            // Its shaft: the level line that ends nearest the joint.
            const Pt J = view.p(it->second);
            const Op* best = nullptr;
            double near = 10.0 * s;
            for (const Op& op : ops)
                if (op.kind == "line" && op.pts.size() == 2 && std::fabs(op.pts[0].y - op.pts[1].y) < 0.01 &&
                    std::fabs(op.pts[0].x - op.pts[1].x) > 8.0 * s && op.color == Palette{}.load)
                    for (const Pt& e : op.pts)
                        if (const double dd = std::hypot(e.x - J.x, e.y - J.y); dd < near) near = dd, best = &op;
            if (best == nullptr) continue;
            const std::string& full = *ld.label;
            arrows.push_back({full, full.substr(0, full.find(" = ")), best->pts[0], best->pts[1]});
        }
        auto to_segment = [](Pt c, Pt a, Pt b) {
            const double L2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
            const double u = L2 == 0.0 ? 0.0 : std::clamp(((c.x - a.x) * (b.x - a.x) + (c.y - a.y) * (b.y - a.y)) / L2, 0.0, 1.0);
            return std::hypot(c.x - a.x - u * (b.x - a.x), c.y - a.y - u * (b.y - a.y));
        };
        for (const Sideways& own : arrows)
            for (const Op* t : texts) {
                // (The legend below the figure gives the loads' values.)
                if ((t->text != own.full && t->text != own.name) || t->box.y0 >= H) continue;
                const Pt c{(t->box.x0 + t->box.x1) / 2.0, (t->box.y0 + t->box.y1) / 2.0};
                const double d_own = to_segment(c, own.tail, own.tip);
                for (const Sideways& other : arrows)
                    if (other.name != own.name && to_segment(c, other.tail, other.tip) + 0.5 < d_own) {
                        out << "  " << show(*t) << " sits nearer the arrow of " << other.name << "\n";
                        break;
                    }
            }
    }
    out << reaction_faults(scene, view, ops, s, H);
    if (!scene.axial || scene.axial_show_loads) out << load_faults(scene, view, ops, s, H, stated("load label"));
    if (!scene.axial || scene.axial_show_loads) out << couple_crossing_faults(scene, view, ops, s);
    if (!scene.axial || scene.axial_show_loads) out << couple_name_faults(scene, view, ops, s, H);
    if (!scene.axial || scene.axial_show_loads) out << couple_at_load_end_faults(scene, view, ops, s);
    if (!scene.axial || scene.axial_show_loads) out << arc_clear_faults(scene, view, ops, s, H);
    if (!scene.axial || scene.axial_show_loads) out << name_by_distributed_load_faults(scene, ops, s, H);
    if (!scene.axial || scene.axial_show_loads) out << left_out_with_room_faults(scene, view, ops, texts, marks, s, W, H);
    out << run_together(texts, s);
    out << value_runs_into(texts, s, H);
    // A beam cut's internal moment crosses no force's arrow, couple's arc
    // or name, nor its shear a point load's arrow or name, where its region
    // ("(x0 ≤ x < x1 m)") is 40 px long or more on the figure: a shorter
    // one leaves no room behind the cut for the moment's arc.
    if (f.kind == "cut" && std::none_of(scene.loads.begin(), scene.loads.end(), [](const SceneLoad& ld) { return ld.unknown; })) {
        double x0 = 0.0, x1 = 0.0;
        const std::size_t open = f.caption.find('('), lt = f.caption.find('<', open);
        const bool read = open != std::string::npos && lt != std::string::npos &&
                          std::sscanf(f.caption.c_str() + open + 1, "%lf", &x0) == 1 &&
                          std::sscanf(f.caption.c_str() + lt + 1, "%lf", &x1) == 1;
        const double metres = f.caption.find(" ft)") != std::string::npos ? 0.3048 : 1.0;
        if (!read || (x1 - x0) * metres * view.scale >= 40.0 * s) out << figure_test::cut_force_faults(ops, s);
    }
    out << member_force_faults(scene, view, ops, H, s, stated("member force"));
    out << cut_name_row_faults(scene, ops, H, s);
    out << diagram_value_faults(scene, view, s, layout);
    out << support_under_diagram_faults(scene, view, ops, s);
    out << diagram_leader_and_fill_faults(scene, view, ops, s, layout);
    out << leader_over_fill_faults(scene, view, ops, s, layout);
    out << jump_side_faults(scene, view, ops, s, layout);
    out << end_value_owner_faults(scene, view, ops, s, layout);
    out << joint_faults(scene, view, ops, s, layout, false);
    out << facing_band_faults(scene, view, s);
    out << end_value_end_faults(scene, view, ops, s, layout, false);
    out << dimension_faults(scene, view, ops, s);
    out << chain_value_faults(scene, view, ops, s);
    if (!scene.axial || scene.axial_show_loads) out << joint_load_place_faults(scene, view, ops, s);
    for (const SceneDimension& d : scene.dimensions) {
        const std::string& t = d.label;
        const auto dot = t.find('.');
        const auto end = t.find_first_not_of("0123456789", dot == std::string::npos ? 0 : dot + 1);
        if (dot == std::string::npos || end - dot - 1 != 2)
            out << "  the dimension \"" << t << "\" does not have two decimals\n";
    }
    return out.str();
}

namespace {

// The member forces a drawing prints, as (text, how many).
std::map<std::string, int> forces_printed(const Scene& scene, const std::vector<Op>& ops) {
    std::map<std::string, int> wanted, printed;
    for (const SceneMember& m : scene.members) {
        ++wanted[printed_force(scene, m.key)];
    }
    for (const Op& op : ops)
        if (op.kind == "text" && op.font.family == "sans" && wanted.count(op.text) != 0) ++printed[op.text];
    return printed;
}

// A member-force figure on the pages leaves no value out while the page
// has room: the figure block of a crowded one grows to the widest a figure
// is drawn, and only a crowded one grows.
std::string page_width_faults(const sch::Figure& f) {
    const Scene scene = read_scene(f.scene.value());
    if (!scene.axial || !scene.axial_labels || scene.members.empty()) return "";
    const pl::FigureBlock block(std::make_shared<const sch::Figure>(f));
    auto printed_at = [&](int w, int h) {
        auto [canvas, band] = dt::render_on(f.scene.value(), w, h, 1.0, f.highlights, [](int cw, int ch) {
            return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
        });
        int n = 0;
        for (const auto& [text, count] : forces_printed(scene, static_cast<const FontRecordingCanvas&>(*canvas).ops))
            n += count;
        return n;
    };
    const int members = static_cast<int>(scene.members.size());
    const int content = static_cast<int>(std::trunc(pl::CONTENT_W * 0.92));
    std::ostringstream out;
    if (const int n = printed_at(block.w(), block.h()); n < members && block.w() < pl::FIGURE_MAX_W)
        out << "  " << members - n << " member forces left out at " << block.w() << " x " << block.h()
            << " while the page has room\n";
    if (block.w() > content && printed_at(content, block.h()) == members)
        out << "  the figure is " << block.w() << " wide though all its forces fit at " << content << "\n";
    return out.str();
}

}  // namespace

std::pair<std::vector<std::string>, std::vector<std::string>> offered_methods(const ms::StructuralModel& model) {
    std::pair<std::vector<std::string>, std::vector<std::string>> out;
    const auto cls = ac::classify(model);
    if (cls->stability() != "Stable") return out;
    for (const auto& m : cls->methods())
        if (m.selectable()) (m.category() == "deflection" ? out.second : out.first).push_back(m.code());
    return out;
}

MethodsGiven least_used_methods(
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>>& offers, std::size_t apart) {
    MethodsGiven out;
    std::map<std::string, int>& used = out.used;
    std::map<std::string, int> offered_to[2];
    for (std::size_t k = 0; k < offers.size(); ++k)
        for (const auto* codes : {&offers[k].first, &offers[k].second})
            for (const std::string& code : *codes) {
                ++offered_to[k < apart ? 0 : 1][code];
                used.try_emplace(code, 0);
            }
    const auto least_used = [&](const std::vector<std::string>& codes, std::size_t k) {
        std::map<std::string, int>& offered = offered_to[k < apart ? 0 : 1];
        std::string best;
        for (const std::string& code : codes)
            if (best.empty() || std::pair(used[code], offered[code]) < std::pair(used[best], offered[best]))
                best = code;
        if (!best.empty()) ++used[best];
        return best;
    };
    for (std::size_t k = 0; k < offers.size(); ++k) {
        std::string method = least_used(offers[k].first, k);
        out.chosen.emplace_back(std::move(method), least_used(offers[k].second, k));
    }
    return out;
}

Case by_method(std::string name, ms::StructuralModel model, bool us, const std::string& method,
               const std::string& deflection) {
    if (!method.empty()) name += " by " + method + (deflection.empty() ? "" : " and " + deflection);
    return {std::move(name), std::move(model), method, 0, true, us, deflection};
}

std::pair<sch::DocumentPtr, std::string> solved(const ms::StructuralModel& model, const std::string& method,
                                                bool us, const std::string& deflection) {
    // The labels' units are fixed when the scenes are built.
    const figure_test::UnitSystemScope system(us);
    const auto cls = ac::classify(model);
    // No method named: the one recommended for the structure, as a
    // student would take it.
    std::string code = method;
    if (code.empty()) {
        if (cls->stability() != "Stable") return {nullptr, "unstable: " + cls->stability()};
        for (const auto& m : cls->methods())
            if (m.category() == "primary" && m.state() == engine::types::MethodState::RECOMMENDED) {
                code = m.code();
                break;
            }
        if (code.empty())
            for (const auto& m : cls->methods())
                if (m.category() == "primary" && m.selectable()) {
                    code = m.code();
                    break;
                }
        if (code.empty()) return {nullptr, "no method offered"};
    }
    std::string why;
    const sch::DocumentPtr doc = test_support::worked_solution(
        model, code,
        {.deflection = deflection.empty() ? std::nullopt : std::optional(deflection), .why = &why, .cls = cls});
    return {doc, why};
}

// --- faults known and being mended elsewhere ---------------------------------

namespace {

// KNOWN FAULTS: faults the corpus finds that are being mended in other
// work.  Each keeps its structures in the corpus; a fault line of a figure
// of the kind whose caption and text match is not counted.  Remove an
// entry once its mend is in, and the corpus holds those figures again.
struct KnownFault {
    const char* owner;      // the work that mends it
    const char* structure;  // a pattern of the structure's name, "" for any
    const char* kind;       // the figure's kind
    const char* caption;  // a pattern of the figure's caption
    const char* fault;    // a pattern of the fault line
    const char* what;     // what is wrong
};

const std::vector<KnownFault> KNOWN_FAULTS = {
};

}  // namespace

// The fault lines of a figure not known to be mended elsewhere.
std::string unknown_faults(const std::string& structure, const sch::Figure& f, const std::string& found) {
    std::ostringstream out;
    std::istringstream in(found);
    for (std::string line; std::getline(in, line);) {
        bool known = false;
        for (const KnownFault& k : KNOWN_FAULTS)
            known = known || (std::regex_search(structure, std::regex(k.structure)) &&
                              std::regex_match(f.kind, std::regex(*k.kind ? k.kind : ".*")) &&
                              std::regex_search(f.caption, std::regex(k.caption)) &&
                              std::regex_search(line, std::regex(k.fault)));
        if (!known) out << line << "\n";
    }
    return out.str();
}

namespace {

// A deformed shape draws each joint where its members' deflected lines
// meet: the deflected curves of a joint's members end together (each
// member's curve in the scene runs from its end i to its end j), and the
// joint's dot stands there, whatever else the scene says of where its
// joints are drawn.  (The letters are measured from where the joints
// stand, above.)
std::string deformed_joint_faults(const sch::Figure& f, const std::vector<Op>& ops, int width, int height, double s) {
    if (f.kind != "deflected") return "";
    const core::Value whole = f.scene.value();
    const core::Value* deformed = whole.find(solution::scene_keys::DEFORMED);
    const core::Value* curves = deformed != nullptr && deformed->is_map() ? deformed->find(solution::scene_keys::CURVES)
                                                                         : nullptr;
    if (curves == nullptr || !curves->is_map()) return "";
    const Scene scene = read_scene(whole);
    const View view(scene, static_cast<int>(std::trunc(width * s)), static_cast<int>(std::trunc(height * s)), s);
    std::map<std::string, Pt> ends;
    std::ostringstream out;
    const auto end_at = [&](const std::string& joint, Pt p) {
        const auto [it, first] = ends.try_emplace(joint, p);
        if (!first && std::hypot(it->second.x - p.x, it->second.y - p.y) > 1.5)
            out << "  the deflected members do not meet at the joint " << joint << "\n";
    };
    for (const SceneMember& m : scene.members) {
        const core::Value* curve = curves->find(m.key);
        if (curve == nullptr || curve->size() < 2) continue;  // a cable's shape is no member's
        const auto at = [&](const core::Value& p) { return view.p(p.at(0).as_number(), p.at(1).as_number()); };
        end_at(m.i, at(curve->at(0)));
        end_at(m.j, at(curve->at(curve->size() - 1)));
    }
    const Palette pal;
    // A joint is drawn by its dot, a hinge by its open circle.
    std::vector<Pt> dots;
    for (const Op& op : ops)
        if (op.kind == "ellipse" && op.fill && (*op.fill == pal.ink || *op.fill == WHITE) &&
            op.box.x1 - op.box.x0 < 10.0 * s)
            dots.push_back({(op.box.x0 + op.box.x1) / 2.0, (op.box.y0 + op.box.y1) / 2.0});
    for (const auto& [key, D] : ends)
        if (std::none_of(dots.begin(), dots.end(), [&D = D](Pt c) { return std::hypot(c.x - D.x, c.y - D.y) < 1.5; }))
            out << "  the joint " << key << " is not drawn where its deflected members meet\n";
    return out.str();
}

}  // namespace

std::string figure_faults(const Case& c, double s, bool page_only) {
    const auto [doc, why] = solved(c.model, c.method, c.us, c.deflection);
    if (!doc) return "  not solved: " + why + "\n";
    std::ostringstream out;
    if (s == (page_only ? 0.75 : 1.0)) out << unstated_values(c.name, *doc, c.us, c.figures);
    // QV_CORPUS_VALUES_ONLY=1 checks the values alone (a quick run by hand).
    if (const char* only = std::getenv("QV_CORPUS_VALUES_ONLY"); only != nullptr && *only == '1') return out.str();
    int index = 0;
    // QV_CORPUS_PNG=<folder> writes every figure of the corpus there, to be
    // looked at; at scale 1, or at QV_CORPUS_SCALE (the files then end in
    // "_x<scale>.png").
    const char* dump = std::getenv("QV_CORPUS_PNG");
    const char* dump_scale = std::getenv("QV_CORPUS_SCALE");
    const double ds = dump_scale != nullptr && *dump_scale != 0 ? core::num::parse_real(dump_scale).value_or(1.0) : 1.0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        if (c.figures != 0 && static_cast<std::size_t>(index) >= c.figures) break;
        ++index;
        // The figure block of a page: the size the viewer, the PDF and the
        // printed pages draw the figure at (at their own scale).
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        // (The generated corpus, checked at the page size alone, writes its
        // page figures once, on its first scale.)
        if (dump != nullptr && *dump != 0 && s == (page_only ? 0.75 : 1.0)) {
            for (const auto& [w, h] : {std::pair{620, 330}, std::pair{880, 420}, std::pair{block.w(), block.h()}}) {
                if (page_only && (w != block.w() || h != block.h())) continue;
                std::string file = c.name + " " + std::to_string(index) + " " +
                                   (h == block.h() && w == block.w() ? "page" : std::to_string(w)) +
                                   (ds == 1.0 ? std::string() : "_x" + core::num::general(ds, 3));
                for (char& ch : file)
                    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != '.') ch = '_';
                file += ".png";
                const std::string png = platform::gfx::png_bytes(render(f->scene.value(), w, h, ds, f->highlights));
                std::FILE* fp = std::fopen((std::string(dump) + "/" + file).c_str(), "wb");
                if (fp != nullptr) {
                    std::fwrite(png.data(), 1, png.size(), fp);
                    std::fclose(fp);
                }
            }
        }
        if (s == 1.0 && !page_only)
            if (const std::string found = page_width_faults(*f); !found.empty())
                out << " figure " << index << " \"" << f->caption << "\" on the page:\n" << found;
        for (const auto& [w, h, page] :
             {std::tuple{620, 330, false}, std::tuple{880, 420, false}, std::tuple{block.w(), block.h(), true}}) {
            if ((!c.both_sizes || page_only) && w == 880 && !page) continue;
            if (page_only && !page) continue;
            RenderContext last;
            auto [canvas, band] = dt::render_on(
                f->scene.value(), w, h, s, f->highlights,
                [](int cw, int ch) { return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch)); }, &last);
            const std::vector<Op>& ops = static_cast<const FontRecordingCanvas&>(*canvas).ops;
            const std::string found = unknown_faults(
                c.name, *f,
                faults(*f, ops, w, h, s, c.model.cable().has_value(), last.diagram_layout) +
                    deformed_joint_faults(*f, ops, w, h, s) + arms_cuts_and_forces_faults(*doc, *f, ops, w, h, s) +
                    // (Of the generated corpus: some listed by hand, long
                    // trusses at their widths, still have values about as
                    // near two bars.)
                    (page_only ? member_forces_between_bars_faults(*f, ops, w, h, s) : std::string()));
            if (!found.empty())
                out << " figure " << index << " \"" << f->caption << "\" at " << w << " x " << h
                    << (s == 1.0 ? std::string() : " scale " + core::num::general(s, 4)) << ":\n"
                    << found;
        }
    }
    return out.str();
}

// (Out of line: drawn inline into an optional guard, the compiler cannot
// tell that the one it destroys was made.)
OptInGuard::OptInGuard(OptInCheck& check) : check_(check), was_(check.on) { check.on = true; }

OptInGuard::~OptInGuard() { check_.on = was_; }

}  // namespace figure_corpus
