// A truss from a wall: two pins on one vertical line carry a cantilever
// truss of 2 to 8 panels out to its tip.  Every figure of its worked
// solution that draws its reactions, as the Diagrams tab draws it (620 x
// 330 at scale 1) and as the PDF does (its page block at scale 2):
//   - each reaction's value lies nearer its own arrow than any other
//     reaction's arrow;
//   - a value on a leader: the leader runs from its own arrow and meets
//     no other reaction's arrow;
//   - a reaction of zero is drawn on an arrow of its own, as any other;
//   - no support's symbol lies over a member's line;
//   - a lever arm's length stands by the arms' lines (its own, or a
//     leader from it) and over no member's line, other mark or text.
// The trusses are seeded: pins at the left or the right end, chords level
// or tapering (a level chord at a pin leaves that pin's vertical force
// zero), diagonals falling or rising, loads down or inclined.
#include "ui_tk/figure_render_detail.hpp"

#include "app/commands.hpp"
#include "core/json.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/worked_solutions.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/paged_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace ui_tk::figure_render;
using figure_test::FontRecordingCanvas;
using figure_test::Op;
using figure_test::RecordingCanvas;
namespace ac = app::commands;
namespace ms = model::structure;
namespace sch = solution::schema;
namespace dt = ui_tk::figure_render::detail;
namespace pl = ui_tk::paged_layout;

ms::Member bar(int id, int i, int j) { return ms::Member(id, i, j, "truss", false, false, 200e6, 0.003, 1e-6); }

// A truss from a wall of `n` panels of `a` m: its bottom chord from the
// lower pin (0, 0), rising by `rise` to the tip; its top chord from the
// upper pin (0, h), falling by `fall` to the last top joint; a vertical
// at each inner panel point, a diagonal in every panel (falling from the
// top chord toward the tip where `down`, else rising) and the last top
// joint braced to the tip.  Mirrored (the wall at the right) where
// `right`.  Loads: `p` kN at the tip at `tilt` degrees off the downward
// vertical, and `q` kN down at each inner bottom joint.
struct Wall {
    int n;
    double a, h, rise, fall;
    bool down, right;
    double p, tilt, q;
};

ms::StructuralModel wall_truss(const Wall& w) {
    std::vector<ms::Node> nodes;
    const double L = w.n * w.a;
    const auto x_of = [&](double x) { return w.right ? L - x : x; };
    // Bottom joints 1 .. n+1 (tip n+1), top joints n+2 .. 2n+1.
    for (int k = 0; k <= w.n; ++k) nodes.emplace_back(k + 1, x_of(k * w.a), w.rise * k / w.n);
    for (int k = 0; k < w.n; ++k) nodes.emplace_back(w.n + 2 + k, x_of(k * w.a), w.h - w.fall * k / std::max(1, w.n - 1));
    std::vector<ms::Member> members;
    int id = 1;
    const auto add = [&](int i, int j) { members.push_back(bar(id++, i, j)); };
    for (int k = 0; k < w.n; ++k) add(k + 1, k + 2);
    for (int k = 0; k + 1 < w.n; ++k) add(w.n + 2 + k, w.n + 3 + k);
    for (int k = 1; k < w.n; ++k) add(k + 1, w.n + 2 + k);
    for (int k = 0; k + 1 < w.n; ++k) w.down ? add(w.n + 2 + k, k + 2) : add(k + 1, w.n + 3 + k);
    add(2 * w.n + 1, w.n + 1);
    std::vector<ms::NodalLoad> loads;
    const double t = w.tilt * std::acos(-1.0) / 180.0;
    loads.emplace_back(1, w.n + 1, (w.right ? -1.0 : 1.0) * w.p * std::sin(t), -w.p * std::cos(t));
    if (w.q > 0.0)
        for (int k = 1; k < w.n; ++k) loads.emplace_back(static_cast<int>(loads.size()) + 1, k + 1, 0.0, -w.q);
    return ms::StructuralModel(nodes, members, {ms::Support(1, "pin"), ms::Support(w.n + 2, "pin")}, loads);
}

// The seeded trusses: the first three as they were seen to fail, then
// drawn at random.
std::vector<Wall> walls() {
    std::vector<Wall> out{{5, 3.0, 2.0, 0.0, 0.0, true, false, 10.0, 0.0, 0.0},
                          {4, 2.0, 1.5, 0.0, 0.0, false, false, 10.0, 0.0, 0.0},
                          {2, 3.0, 3.0, 0.0, 0.0, true, false, 10.0, 0.0, 0.0},
                          // (Its upper reaction's arrow stood over the joint
                          // reached into the member-force figure's title.)
                          {4, 2.5, 2.5, 0.0, 0.0, true, false, 15.0, 0.0, 10.0}};
    std::mt19937 rng(118);
    const auto pick = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    for (int k = 0; k < 9; ++k) {
        Wall w;
        w.n = std::uniform_int_distribution<int>(2, 8)(rng);
        w.a = std::round(pick(1.5, 4.0) * 2.0) / 2.0;
        w.h = std::round(pick(1.0, 4.0) * 2.0) / 2.0;
        const int shape = k % 3;  // both chords level, the top one tapering, both
        w.fall = shape >= 1 ? std::round(w.h * pick(0.2, 0.5) * 2.0) / 2.0 : 0.0;
        w.rise = shape == 2 ? std::round(w.h * pick(0.1, 0.3) * 4.0) / 4.0 : 0.0;
        if (w.rise + w.fall > 0.8 * w.h) w.rise = 0.0;
        w.down = (k / 3) % 2 == 0;
        w.right = k % 2 == 1;
        w.p = std::round(pick(5.0, 30.0));
        w.tilt = k % 4 == 2 ? std::round(pick(-60.0, 60.0)) : 0.0;
        w.q = k % 4 == 3 ? std::round(pick(2.0, 10.0)) : 0.0;
        out.push_back(w);
    }
    return out;
}

std::string name_of(const Wall& w) {
    std::ostringstream o;
    o << w.n << " panels of " << w.a << " m, " << w.h << " m deep (rise " << w.rise << ", fall " << w.fall << "), "
      << (w.down ? "diagonals falling" : "diagonals rising") << ", wall at the " << (w.right ? "right" : "left")
      << ", " << w.p << " kN at " << w.tilt << " deg" << (w.q > 0.0 ? ", loads along" : "");
    return o.str();
}

struct Drawing {
    std::vector<Op> ops;
    Scene scene;
    View view;
    double s;
    std::string where;
    std::int64_t reactions_left_out = 0;  // and said so
};

void dump(const sch::Figure& f, const std::string& tag, int w, int h, double s, bool document,
          const RenderOptions& options = {}) {
    const char* folder = std::getenv("QV_FIGURE_PNG");
    if (folder == nullptr || *folder == 0) return;
    std::string name = tag + " " + f.caption.substr(0, 30) + (document ? " document" : " viewer");
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    const std::string png = platform::gfx::png_bytes(
        render(f.scene.value(), w, h, s, f.highlights, options));
    if (std::FILE* fp = std::fopen((std::string(folder) + "/" + name + ".png").c_str(), "wb"); fp != nullptr) {
        std::fwrite(png.data(), 1, png.size(), fp);
        std::fclose(fp);
    }
}

// The figure as the viewer draws it and as the PDF draws it.
std::vector<Drawing> drawings(const sch::Figure& f, const std::string& tag) {
    std::vector<Drawing> out;
    {
        RenderContext last;
        const auto [canvas, band] = dt::render_on(
            f.scene.value(), 620, 330, 1.0, f.highlights,
            [](int cw, int ch) { return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch)); }, &last);
        dump(f, tag, 620, 330, 1.0, false);
        const Scene scene = dt::drawn_part(read_scene(f.scene.value()), 620, 1.0);
        out.push_back({static_cast<const FontRecordingCanvas&>(*canvas).ops, scene, View(scene, 620, 330, 1.0), 1.0,
                       "\"" + f.caption + "\" at 620 x 330", last.reactions_left_out});
    }
    const pl::FigureBlock block(std::make_shared<const sch::Figure>(f));
    constexpr double s = 2.0;
    RenderContext last;
    const RenderOptions options{.document = true, .max_width = pl::FIGURE_MAX_W, .max_height = pl::figure_room(block.h())};
    const auto [canvas, band] = dt::render_on(
        f.scene.value(), block.w(), block.h(), s, f.highlights,
        [](int cw, int ch) { return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch)); }, &last, options);
    dump(f, tag, block.w(), block.h(), s, true, options);
    const int W = canvas->width(), H = canvas->height() - band;
    Scene scene = as_drawn(read_scene(f.scene.value()), W, H, s);
    if (last.in_rows)
        scene = dt::drawn_rows(std::move(scene), static_cast<int>(std::trunc(last.drawn_width * s)),
                               static_cast<int>(std::trunc(last.drawn_height * s)), s);
    // (A document figure leaves nothing out.)
    out.push_back({static_cast<const FontRecordingCanvas&>(*canvas).ops, scene, View(scene, W, H, s), s,
                   "\"" + f.caption + "\" as the PDF draws it", 0});
    return out;
}

double seg_gap(Pt p, Pt q, Pt u, Pt v) {
    const auto cross = [](Pt o, Pt a, Pt b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    const double d1 = cross(u, v, p), d2 = cross(u, v, q), d3 = cross(p, q, u), d4 = cross(p, q, v);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return 0.0;
    return std::min({figure_test::to_segment(p, u, v), figure_test::to_segment(q, u, v), figure_test::to_segment(u, p, q),
                     figure_test::to_segment(v, p, q)});
}

// A reaction's arrow as drawn: its shaft and the three sides of its head.
struct Arrow {
    Pt tail, tip;
    std::vector<std::pair<Pt, Pt>> segs;
};

double box_to(const Box& b, const Arrow& a) {
    double best = 1e300;
    for (const auto& [p, q] : a.segs) best = std::min(best, figure_test::box_to_segment(b, p, q));
    return best;
}

double to_arrow(Pt c, const Arrow& a) {
    double best = 1e300;
    for (const auto& [p, q] : a.segs) best = std::min(best, figure_test::to_segment(c, p, q));
    return best;
}

std::string faults(const Drawing& d) {
    std::ostringstream out;
    const Palette pal;
    const double s = d.s;
    const auto reacts = [&](Rgb c) { return c == pal.react || c == pal.hil; };
    // The reactions' arrows: a shaft as wide as a reaction's, its head a
    // triangle from its end; the leaders: the thin lines of that colour.
    std::vector<Arrow> arrows;
    std::vector<std::pair<Pt, Pt>> leaders;
    const double wide = std::max(std::trunc(2.0 * s), 1.0);
    for (std::size_t k = 0; k < d.ops.size(); ++k) {
        const Op& op = d.ops[k];
        if (op.kind != "line" || !reacts(op.color) || op.pts.size() != 2) continue;
        const Pt a = op.pts[0], b = op.pts[1];
        const bool headed = k + 1 < d.ops.size() && d.ops[k + 1].kind == "polygon" && d.ops[k + 1].pts.size() == 3 &&
                            std::hypot(d.ops[k + 1].pts[0].x - b.x, d.ops[k + 1].pts[0].y - b.y) < 0.01;
        if (headed && op.width == wide && std::hypot(b.x - a.x, b.y - a.y) > 10.0 * s) {
            const auto& h = d.ops[k + 1].pts;
            arrows.push_back({a, b, {{a, b}, {h[0], h[1]}, {h[1], h[2]}, {h[2], h[0]}}});
        } else if (!headed && op.width == std::max(1.0, std::trunc(s))) {
            leaders.push_back({a, b});
        }
    }
    // Each force reaction (one of zero too) takes the arrow nearest its
    // joint along its own axis (the nearest pairs first).
    struct Reaction {
        const SceneReaction* r;
        Pt J;
        int arrow = -1;
        const Op* label = nullptr;
    };
    std::vector<Reaction> reactions;
    for (const SceneReaction& r : d.scene.reactions) {
        const auto it = d.view.node.find(r.node);
        if (it == d.view.node.end() || !r.type || *r.type == "moment" || !r.label) continue;
        Reaction rc{&r, d.view.p(it->second)};
        for (const Op& op : d.ops)
            if (op.kind == "text" && op.text == *r.label) rc.label = &op;
        reactions.push_back(rc);
    }
    std::vector<std::tuple<double, std::size_t, std::size_t>> pairs;
    for (std::size_t q = 0; q < reactions.size(); ++q) {
        const bool upright = std::fabs(reactions[q].r->dy.value_or(0.0)) > 0.5;
        for (std::size_t k = 0; k < arrows.size(); ++k) {
            const Arrow& a = arrows[k];
            if ((std::fabs(a.tip.x - a.tail.x) < std::fabs(a.tip.y - a.tail.y)) != upright) continue;
            pairs.push_back({figure_test::to_segment(reactions[q].J, a.tail, a.tip), q, k});
        }
    }
    std::sort(pairs.begin(), pairs.end());
    std::vector<bool> taken(arrows.size(), false);
    for (const auto& [dist, q, k] : pairs)
        if (reactions[q].arrow < 0 && !taken[k]) reactions[q].arrow = static_cast<int>(k), taken[k] = true;
    for (const Reaction& rc : reactions) {
        const std::string& label = *rc.r->label;
        if (rc.label == nullptr) {
            // (A viewer's crowded figure may leave some out, saying how
            // many.)
            if (d.reactions_left_out > 0) continue;
            out << d.where << ": \"" << label << "\" is not drawn\n";
            continue;
        }
        const Box b = rc.label->box;
        const Pt c{(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0};
        if (rc.arrow < 0) {
            out << d.where << ": \"" << label << "\" has no arrow\n";
            continue;
        }
        const Arrow& own = arrows[static_cast<std::size_t>(rc.arrow)];
        // On a leader: measured from the leader's far end.
        double mine = box_to(b, own);
        const std::pair<Pt, Pt>* lead = nullptr;
        for (const auto& l : leaders)
            for (const auto& [from, to] : {l, std::pair{l.second, l.first}})
                if (to_arrow(from, own) < 1.5 * s && figure_test::distance(b, to) < 4.0 * s) lead = &l;
        for (const Reaction& o : reactions) {
            if (&o == &rc || o.arrow < 0) continue;
            const Arrow& other = arrows[static_cast<std::size_t>(o.arrow)];
            if (lead == nullptr && box_to(b, other) <= mine + 1.0)
                out << d.where << ": \"" << label << "\" stands as near the arrow of \"" << *o.r->label
                    << "\" as its own (" << box_to(b, other) / s << " and " << mine / s << " px)\n";
            if (lead != nullptr && to_arrow(c, other) < to_arrow(c, own) && box_to(b, other) < 10.0 * s)
                out << d.where << ": \"" << label << "\" on a leader stands by the arrow of \"" << *o.r->label << "\"\n";
        }
        if (lead != nullptr)
            for (const Reaction& o : reactions) {
                if (&o == &rc || o.arrow < 0) continue;
                for (const auto& [p, q] : arrows[static_cast<std::size_t>(o.arrow)].segs)
                    if (seg_gap(lead->first, lead->second, p, q) < 1.0 * s)
                        out << d.where << ": the leader of \"" << label << "\" crosses the arrow of \"" << *o.r->label
                            << "\"\n";
            }
    }
    // No reaction's arrow runs into a text: the figure's title, a load's or
    // a member's value, a joint's letter.
    for (const Arrow& a : arrows)
        for (const Op& op : d.ops)
            if (op.kind == "text" && !op.text.empty() && box_to(op.box, a) <= 0.0)
                out << d.where << ": a reaction's arrow runs into \"" << op.text << "\"\n";
    // A lever arm's length (a text in the arms' colour) stands beside its
    // own dimension line, within 14 px of a stroke of the arms, and over
    // no other mark: no member's line, no arrow, no support's symbol, no
    // other text.
    const Rgb arm = dt::darker(pal.hil);
    for (const Op& t : d.ops) {
        if (t.kind != "text" || t.color != arm || t.text.empty()) continue;
        double own = 1e300;
        for (const Op& op : d.ops) {
            if ((op.kind != "line" && op.kind != "polyline" && op.kind != "polygon") || op.pts.size() < 2) continue;
            const bool closed = op.kind == "polygon";
            if (op.alpha < 1.0) continue;  // (a wash under the marks)
            for (std::size_t k = 0; k + 1 < op.pts.size() + (closed ? 1 : 0); ++k) {
                const Pt p = op.pts[k], q = op.pts[(k + 1) % op.pts.size()];
                const double gap = figure_test::box_to_segment(t.box, p, q);
                if (op.color == arm && !closed) {
                    own = std::min(own, gap);
                } else if (gap < std::max(op.width / 2.0, 0.5)) {
                    out << d.where << ": the lever arm's length \"" << t.text << "\" lies over a mark (" << p.x << ", "
                        << p.y << ") - (" << q.x << ", " << q.y << ")\n";
                    break;
                }
            }
        }
        if (own > 14.0 * s) out << d.where << ": the lever arm's length \"" << t.text << "\" stands " << own / s
                                << " px off the arms' lines\n";
        for (const Op& o : d.ops)
            if (&o != &t && o.kind == "text" && !o.text.empty() && figure_test::gap(t.box, o.box) <= 0.0)
                out << d.where << ": the lever arm's length \"" << t.text << "\" lies over \"" << o.text << "\"\n";
    }
    // No support's symbol over a member: its strokes, as it draws them,
    // clear of every member's line (of those leaving its joint, past the
    // joint's disc).
    for (const SceneSupport& sup : d.scene.supports) {
        const auto it = d.view.node.find(sup.node);
        if (it == d.view.node.end()) continue;
        const Pt J = d.view.p(it->second);
        RecordingCanvas glyph(100000, 100000);
        dt::support(glyph, d.view, sup, s, pal.ink);
        std::vector<std::pair<Pt, Pt>> strokes;
        for (const Op& op : glyph.ops) {
            if (op.kind == "line" && op.pts.size() == 2) strokes.push_back({op.pts[0], op.pts[1]});
            if (op.kind == "polyline" || op.kind == "polygon")
                for (std::size_t k = 0; k + 1 < op.pts.size(); ++k) strokes.push_back({op.pts[k], op.pts[k + 1]});
        }
        for (const SceneMember& m : d.scene.members) {
            const auto i = d.view.node.find(m.i), j = d.view.node.find(m.j);
            if (i == d.view.node.end() || j == d.view.node.end()) continue;
            Pt a = d.view.p(i->second), b = d.view.p(j->second);
            if (m.j == sup.node) std::swap(a, b);
            const double len = std::hypot(b.x - a.x, b.y - a.y);
            if (len <= 0.0) continue;
            if (m.i == sup.node || m.j == sup.node) a = {a.x + (b.x - a.x) * 4.0 * s / len, a.y + (b.y - a.y) * 4.0 * s / len};
            for (const auto& [p, q] : strokes)
                if (seg_gap(a, b, p, q) < 1.0 * s) {
                    out << d.where << ": the symbol of the support at " << sup.node << " lies over member " << m.key
                        << " (" << J.x << ", " << J.y << ")\n";
                    break;
                }
        }
    }
    return out.str();
}

TEST(WallTrussFigures, EachReactionReadsAsItsOwnAndNoSupportLiesOverAMember) {
    int k = 0;
    for (const Wall& w : walls()) {
        // (Its figures dumped as "wall k ...".)
        SCOPED_TRACE("wall " + std::to_string(k) + ": " + name_of(w));
        const ms::StructuralModel model = wall_truss(w);
        const sch::DocumentPtr doc = test_support::worked_solution(model, "method_of_joints");
        ASSERT_TRUE(doc);
        bool zero = false;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            // (A joint's free body draws its forces by its own routine.)
            if (f->scene.value().find("joint") != nullptr) continue;
            const Scene scene = read_scene(f->scene.value());
            if (scene.reactions.empty()) continue;
            for (const SceneReaction& r : scene.reactions) zero = zero || (r.value && *r.value == 0.0);
            for (const Drawing& d : drawings(*f, "wall " + std::to_string(k))) EXPECT_EQ(faults(d), "");
        }
        // (The trusses with level chords leave one pin's vertical force
        // zero.)
        if (w.rise == 0.0 && w.fall == 0.0) {
            EXPECT_TRUE(zero);
        }
        ++k;
    }
}

// A pin is drawn turned only where its symbol would lie over a member: the
// upper pin on a wall (its diagonal falling from it, the lower pin's chord
// under it) over its joint; a pin under a bridge's end, a pin at a wall
// whose own angle leaves its members clear, and a roller (whose way says
// which way it holds) as they are.
TEST(WallTrussFigures, APinIsTurnedOnlyWhereItsSymbolWouldLieOverAMember) {
    struct Case {
        const char* what;
        const char* supports;
        const char* node;
        double angle;
    };
    // A truss from a wall at x = 0: A (0, 0) and B (0, 2) on the wall, C
    // (3, 0) and D (3, 2); the diagonal B-C falls from B.
    const char* nodes = R"("nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 0, "y": 2},
                                     {"key": "C", "x": 3, "y": 0}, {"key": "D", "x": 3, "y": 2}],
                          "members": [{"key": "AC", "i": "A", "j": "C"}, {"key": "BD", "i": "B", "j": "D"},
                                      {"key": "CD", "i": "C", "j": "D"}, {"key": "BC", "i": "B", "j": "C"}])";
    const char* wall = R"([{"node": "A", "kind": "pin"}, {"node": "B", "kind": "pin"}])";
    for (const Case& c : {Case{"the upper pin on the wall", wall, "B", 270.0},
                          Case{"the lower pin on the wall", wall, "A", 90.0},
                          Case{"a pin drawn beside the wall", R"([{"node": "B", "kind": "pin", "angle_deg": 0}])", "B", 0.0},
                          Case{"a roller under the upper joint", R"([{"node": "B", "kind": "roller"}])", "B", 90.0},
                          Case{"a pin under the far end", R"([{"node": "C", "kind": "pin"}])", "C", 90.0}}) {
        SCOPED_TRACE(c.what);
        const Scene scene = read_scene(core::json::parse(std::string("{") + nodes + ", \"supports\": " + c.supports + "}"));
        const auto it = std::find_if(scene.supports.begin(), scene.supports.end(),
                                     [&](const SceneSupport& sup) { return sup.node == c.node; });
        ASSERT_NE(it, scene.supports.end());
        EXPECT_DOUBLE_EQ(it->angle_deg, c.angle);
    }
}

// A member of another joint lies under a pin's symbol only as near as the
// pin's own members reach: a lean-to frame (a column fixed at A (0, 0) to
// C (0, 4), a rafter rising to the pin B (6, 5.5) and on to the overhang's
// tip D (8, 6)) has its column some 47 degrees off the way down from B but
// 7 m away, and its pin stands under B as usual, not turned up into the
// rafter's load coming down on B.
TEST(WallTrussFigures, APinIsNotTurnedForAMemberFarBeyondItsOwn) {
    const Scene scene = read_scene(core::json::parse(R"({
        "nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "C", "x": 0, "y": 4},
                  {"key": "B", "x": 6, "y": 5.5}, {"key": "D", "x": 8, "y": 6}],
        "members": [{"key": "AC", "i": "A", "j": "C"}, {"key": "CB", "i": "C", "j": "B"},
                    {"key": "BD", "i": "B", "j": "D"}],
        "supports": [{"node": "A", "kind": "fixed"}, {"node": "B", "kind": "pin"}]})"));
    const auto it = std::find_if(scene.supports.begin(), scene.supports.end(),
                                 [](const SceneSupport& sup) { return sup.node == "B"; });
    ASSERT_NE(it, scene.supports.end());
    EXPECT_DOUBLE_EQ(it->angle_deg, 90.0);
}

}  // namespace

namespace {

// A free body's force reaction acts at its joint: its arrow's near end
// meets the joint, standing off it only as far as keeps it clear of a
// member leaving the joint, and the joint's letter stands elsewhere than
// between the two.  The truss from a wall as it was seen: the upper pin's
// diagonal falls from it at 47 degrees, so an arrow under the pin that
// touched the joint would graze the diagonal (it stood 28 px down, the
// letter "B" between); the lower pin's chord rises at 17 degrees, so a
// level arrow there stood 16 px out.  Each is now within 10 px, at both
// sizes, and so on the seeded trusses.
TEST(WallTrussFigures, AFreeBodysReactionsMeetTheirJointsWithTheirLettersElsewhere) {
    std::vector<ms::StructuralModel> models;
    {
        std::vector<ms::Node> n = {ms::Node(1, 0, 0),       ms::Node(2, 0, 2.5),    ms::Node(3, 2, 2.5),
                                   ms::Node(4, 4, 2.5),     ms::Node(5, 6, 2.5),    ms::Node(6, 8, 2.5),
                                   ms::Node(7, 2, 0.625),   ms::Node(8, 4, 1.25),   ms::Node(9, 6, 1.875)};
        const int e[][2] = {{2, 3}, {3, 4}, {4, 5}, {5, 6}, {1, 7}, {7, 8}, {8, 9},
                            {9, 6}, {3, 7}, {4, 8}, {5, 9}, {2, 7}, {3, 8}, {4, 9}};
        std::vector<ms::Member> m;
        for (const auto& p : e) m.push_back(bar(static_cast<int>(m.size()) + 1, p[0], p[1]));
        models.emplace_back(n, m, std::vector<ms::Support>{ms::Support(1, "pin"), ms::Support(2, "pin")},
                            std::vector<ms::NodalLoad>{ms::NodalLoad(1, 3, 0, -10), ms::NodalLoad(2, 4, 0, -10),
                                                       ms::NodalLoad(3, 5, 0, -10), ms::NodalLoad(4, 6, 0, -15)});
    }
    for (const Wall& w : walls()) models.push_back(wall_truss(w));
    std::size_t checked = 0;
    for (std::size_t k = 0; k < models.size(); ++k) {
        SCOPED_TRACE("wall " + std::to_string(k));
        const sch::DocumentPtr doc = test_support::worked_solution(models[k], "method_of_joints");
        ASSERT_TRUE(doc);
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            if (f->scene.value().find("joint") != nullptr) continue;
            const Scene whole = read_scene(f->scene.value());
            if (!whole.free_body || whole.reactions.empty()) continue;
            for (const Drawing& d : drawings(*f, "wall free body " + std::to_string(k))) {
                const Palette pal;
                const double s = d.s;
                // The reactions' shafts (their heads follow them).
                std::vector<std::pair<Pt, Pt>> shafts;
                for (std::size_t q = 0; q + 1 < d.ops.size(); ++q) {
                    const Op& op = d.ops[q];
                    if (op.kind == "line" && op.color == pal.react && op.pts.size() == 2 &&
                        d.ops[q + 1].kind == "polygon" && d.ops[q + 1].pts.size() == 3 &&
                        std::hypot(d.ops[q + 1].pts[0].x - op.pts[1].x, d.ops[q + 1].pts[0].y - op.pts[1].y) < 0.01)
                        shafts.push_back({op.pts[0], op.pts[1]});
                }
                for (const SceneReaction& r : d.scene.reactions) {
                    if (!r.type || *r.type == "moment" || !r.dx || !r.dy) continue;
                    const auto at = d.view.node.find(r.node);
                    if (at == d.view.node.end()) continue;
                    const Pt J = d.view.p(at->second);
                    const bool upright = std::fabs(*r.dy) > 0.5;
                    // Its arrow: the one along its axis whose near end lies
                    // nearest the joint.
                    double near = 1e300;
                    Pt end{};
                    for (const auto& [a, b] : shafts) {
                        if ((std::fabs(b.x - a.x) < std::fabs(b.y - a.y)) != upright) continue;
                        for (const Pt& e : {a, b})
                            if (const double g = std::hypot(e.x - J.x, e.y - J.y); g < near) near = g, end = e;
                    }
                    ASSERT_LT(near, 1e300) << d.where << ": " << r.label.value_or("");
                    ++checked;
                    EXPECT_LE(near, 10.0 * s) << d.where << ": " << r.label.value_or("") << " stands off its joint";
                    for (const Op& op : d.ops)
                        if (op.kind == "text" && op.text == r.node && near > 4.0 * s) {
                            EXPECT_GT(figure_test::box_to_segment(op.box, J, end), 0.0)
                                << d.where << ": the letter " << r.node << " stands between its joint and "
                                << r.label.value_or("");
                        }
                }
            }
        }
    }
    EXPECT_GT(checked, 0u);
}

}  // namespace
