// The values written at a joint read as that joint's:
//   - a cable's largest tension, at the support where it acts, stands
//     beside that joint, nearer it than any other joint or joint letter,
//     and over no member, value or support;
//   - each reaction's value has its own reaction's arrow (or arc) nearer
//     it than any other reaction's, its own support's other arrows too.
#include "ui_tk/figure_render_detail.hpp"

#include "cable_truss_figures.hpp"
#include "app/commands.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/structures.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/paged_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace ui_tk::figure_render;
using figure_test::FontRecordingCanvas;
using figure_test::Op;
namespace ac = app::commands;
namespace ms = model::structure;
namespace sch = solution::schema;
namespace dt = ui_tk::figure_render::detail;
namespace pl = ui_tk::paged_layout;
using cable_truss_figures::solved;

struct Drawing {
    std::vector<Op> ops;
    Scene scene;
    View view;
    double s;
    std::string where;
    bool tiny = false;
};

// The figure drawn as the PDF draws it (its page block at scale 2), as the
// Diagrams tab does (620 x 330 at scale 1), wider (880 x 420), narrow
// (420 x 240, at scales 1 and 2) and smaller still (320 x 200, `tiny`).
// (`name`: of the structure, to name the files QV_FIGURE_PNG writes.)
std::vector<Drawing> drawings(const sch::Figure& f, const std::string& name) {
    const pl::FigureBlock block(std::make_shared<const sch::Figure>(f));
    std::vector<Drawing> out;
    for (const auto& [w, h, s] : {std::tuple{block.w(), block.h(), 2.0}, std::tuple{620, 330, 1.0},
                                  std::tuple{880, 420, 1.0}, std::tuple{420, 240, 1.0}, std::tuple{420, 240, 2.0},
                                  std::tuple{320, 200, 1.0}}) {
        auto [canvas, band] = dt::render_on(f.scene.value(), w, h, s, f.highlights, [](int cw, int ch) {
            return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
        });
        // QV_FIGURE_PNG=<folder> writes each figure there as drawn.
        if (const char* dump = std::getenv("QV_FIGURE_PNG"); dump != nullptr && *dump != 0) {
            const std::string file = name + " " + f.caption.substr(0, 30) + " " + std::to_string(w) + " x" + std::to_string(s);
            figure_test::write_figure_png(dump, file, f, w, h, s);
        }
        const Scene scene = read_scene(f.scene.value());
        const View view(scene, static_cast<int>(std::trunc(w * s)), static_cast<int>(std::trunc(h * s)), s);
        std::ostringstream where;
        where << "\"" << f.caption << "\" at " << w << " x " << h << " scale " << s;
        out.push_back({static_cast<const FontRecordingCanvas&>(*canvas).ops, scene, view, s, where.str(), w < 400});
    }
    return out;
}

using figure_test::distance;

using figure_test::gap;

using figure_test::to_segment;

// Whether the segment p-q passes through the box (sampled finely).
bool meets(const Box& b, Pt p, Pt q) {
    for (int k = 0; k <= 200; ++k) {
        const Pt c{p.x + (q.x - p.x) * k / 200.0, p.y + (q.y - p.y) * k / 200.0};
        if (c.x >= b.x0 && c.x <= b.x1 && c.y >= b.y0 && c.y <= b.y1) return true;
    }
    return false;
}

// The segments of every mark drawn but texts and their white grounds:
// members, supports, arrows, joint dots (as their boxes' edges).
std::vector<std::pair<Pt, Pt>> marks_of(const std::vector<Op>& ops, const Op* but) {
    std::vector<std::pair<Pt, Pt>> out;
    for (const Op& o : ops) {
        if (&o == but) continue;
        if (o.kind == "line" || o.kind == "polyline")
            for (std::size_t k = 0; k + 1 < o.pts.size(); ++k) out.emplace_back(o.pts[k], o.pts[k + 1]);
        if (o.kind == "polygon" && o.alpha == 1.0)
            for (std::size_t k = 0; k < o.pts.size(); ++k) out.emplace_back(o.pts[k], o.pts[(k + 1) % o.pts.size()]);
        if (o.kind == "ellipse" || o.kind == "arc") {
            const Box& b = o.box;
            const Pt c[4] = {{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}};
            for (int k = 0; k < 4; ++k) out.emplace_back(c[k], c[(k + 1) % 4]);
        }
    }
    return out;
}

// What keeps a joint's note from reading as its own, in one drawing: it
// stands within 30 px (times s) of its joint and nearer it than any other
// joint or any other joint's letter, or it is joined to its joint by a
// leader that crosses no member; over no mark (member, support, arrow,
// joint) and no other text.
// A tiny figure may give it in its legend instead, as "<note> at <joint>".
std::string note_faults(const Drawing& d, const std::string& node, const std::string& note) {
    const Palette pal;
    std::ostringstream out;
    const Op* shown = nullptr;
    for (const Op& o : d.ops)
        if (o.kind == "text" && o.text == note) shown = &o;
    if (shown == nullptr) {
        // A figure too small for it gives it in its legend, with its joint.
        for (const Op& o : d.ops)
            if (d.tiny && o.kind == "text" && o.text == note + " at " + node && o.box.y0 >= d.view.height) return "";
        return "  \"" + note + "\" is not drawn\n";
    }
    const Box& b = shown->box;
    const Pt J = d.view.p(d.view.at_node(node));
    // A leader: a line of the note's colour from its joint to its box.
    const Op* leader = nullptr;
    for (const Op& o : d.ops)
        if (o.kind == "line" && o.color == pal.tension && o.width < 2.0 * d.s)
            for (int end = 0; end < 2; ++end)
                if (std::hypot(o.pts[end].x - J.x, o.pts[end].y - J.y) < 8.0 * d.s &&
                    distance(b, o.pts[1 - end]) < 4.0 * d.s)
                    leader = &o;
    const double mine = distance(b, J);
    if (leader == nullptr) {
        if (mine > 30.0 * d.s) out << "  \"" << note << "\" is " << mine << " px from " << node << "\n";
        for (const auto& [key, at] : d.view.node) {
            if (key == node) continue;
            const Pt P = d.view.p(at);
            if (distance(b, P) <= mine)
                out << "  \"" << note << "\" is nearer " << key << " than " << node << "\n";
        }
        for (const Op& o : d.ops)
            if (o.kind == "text" && o.text != node && d.view.node.count(o.text) != 0 && gap(b, o.box) <= mine)
                out << "  \"" << note << "\" is nearer the letter " << o.text << " than " << node << "\n";
    } else {
        for (const SceneMember& m : d.scene.members) {
            const Pt p = d.view.p(d.view.at_node(m.i)), q = d.view.p(d.view.at_node(m.j));
            const Pt a = leader->pts[0], e = leader->pts[1];
            const auto side = [](Pt o, Pt u, Pt v) { return (u.x - o.x) * (v.y - o.y) - (u.y - o.y) * (v.x - o.x); };
            if ((side(p, q, a) > 0) != (side(p, q, e) > 0) && (side(a, e, p) > 0) != (side(a, e, q) > 0))
                out << "  the leader of \"" << note << "\" crosses a member\n";
        }
    }
    for (const auto& [p, q] : marks_of(d.ops, leader))
        if (meets(b, p, q)) {
            out << "  \"" << note << "\" lies over a mark (" << p.x << ", " << p.y << ") - (" << q.x << ", " << q.y
                << ")\n";
            break;
        }
    for (const Op& o : d.ops)
        if (o.kind == "text" && &o != shown && !o.text.empty() && gap(b, o.box) == 0.0)
            out << "  \"" << note << "\" lies over \"" << o.text << "\"\n";
    return out.str();
}

// Cables whose largest tension acts at a support, with it worked out by
// hand: H = w L^2 / (8 f) at a sag f below the chord at mid-span, the
// higher support's vertical force w L / 2 + H h / L, T = sqrt(H^2 + V^2).
//   40 m, 3 m rise, f = 4 m, 12 kN/m: H = 600, V = 240 + 45 = 285 kN,
//     T = 664.25 kN at the higher support (B, or A where B is the lower);
//   40 m, 5 m rise, f = 6 m, 12 kN/m: H = 400, V = 290, T = 494.06 kN;
//   16 m, 3 m rise, 12, 16 and 10 kN at the quarter points, 3 m sag:
//     H = 36 kN, By = 25.25 kN, T = 43.97 kN at B.
// The largest tension is written beside the support where it acts, in
// every figure that writes it and at every size.
TEST(JointNotes, TheLargestTensionOfACableStandsBesideItsSupport) {
    const struct {
        const char* name;
        ms::StructuralModel model;
        const char* node;
        const char* note;
    } cases[] = {
        {"40 m, B 3 m higher", test_support::cable_through({0, 8, 16, 24, 32, 40}, 3.0, 4.0, 12.0), "B",
         "Tmax = 664.25 kN"},
        {"40 m, B 3 m lower", test_support::cable_through({0, 8, 16, 24, 32, 40}, -3.0, 4.0, 12.0), "A",
         "Tmax = 664.25 kN"},
        {"40 m in 5 m segments, B 5 m higher",
         test_support::cable_through({0, 5, 10, 15, 20, 25, 30, 35, 40}, 5.0, 6.0, 12.0), "B", "Tmax = 494.06 kN"},
        {"16 m under three loads, B 3 m higher",
         test_support::cable_through({0, 4, 8, 12, 16}, 3.0, 3.0, 0.0, {12.0, 16.0, 10.0}), "B", "Tmax = 43.97 kN"},
    };
    for (const auto& c : cases) {
        const auto [doc, why] = solved(c.model, "cable_analysis");
        ASSERT_TRUE(doc) << c.name << ": " << why;
        int figures = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            for (const Drawing& d : drawings(*f, c.name)) {
                if (d.scene.joint_notes.empty()) continue;
                ++figures;
                ASSERT_EQ(d.scene.joint_notes.size(), 1u) << c.name;
                EXPECT_EQ(d.scene.joint_notes[0].first, c.node) << c.name;
                EXPECT_EQ(note_faults(d, c.node, c.note), "") << c.name << ", " << d.where;
            }
        }
        EXPECT_GT(figures, 0) << c.name << ": no figure writes the largest tension";
    }
}

// --- reactions ----------------------------------------------------------------

// A reaction's symbol as drawn in the reactions' colour: an arrow (its
// shaft and its head's edges) or an arc (as chords).
struct Symbol {
    std::vector<std::pair<Pt, Pt>> edges;
    Pt tail, tip;  // an arc's: its centre
    bool arc = false;
    double radius = 0.0;
};

std::vector<Symbol> reaction_symbols(const std::vector<Op>& ops) {
    const Palette pal;
    std::vector<Symbol> out;
    for (std::size_t k = 0; k < ops.size(); ++k) {
        const Op& o = ops[k];
        if (o.kind == "line" && o.color == pal.react && k + 1 < ops.size() && ops[k + 1].kind == "polygon" &&
            ops[k + 1].pts.size() == 3 && ops[k + 1].fill && *ops[k + 1].fill == pal.react) {
            Symbol sym{{{o.pts[0], o.pts[1]}}, o.pts[0], o.pts[1], false};
            const auto& h = ops[k + 1].pts;
            for (std::size_t e = 0; e < 3; ++e) sym.edges.emplace_back(h[e], h[(e + 1) % 3]);
            out.push_back(sym);
        }
        if (o.kind == "arc" && o.color == pal.react) {
            Symbol sym;
            sym.arc = true;
            const double cx = (o.box.x0 + o.box.x1) / 2.0, cy = (o.box.y0 + o.box.y1) / 2.0, r = (o.box.x1 - o.box.x0) / 2.0;
            Pt last{};
            for (int q = 0; q <= 24; ++q) {
                const double a = (o.start + (o.end - o.start) * q / 24.0) * std::numbers::pi / 180.0;
                const Pt p{cx + r * std::cos(a), cy + r * std::sin(a)};
                if (q > 0) sym.edges.emplace_back(last, p);
                last = p;
            }
            sym.tail = sym.tip = {cx, cy};
            sym.radius = r;
            out.push_back(sym);
        }
    }
    // An arc's head (a stub of a shaft and its triangle at the arc's end)
    // is part of the arc.
    std::vector<Symbol> kept;
    for (const Symbol& sym : out) {
        Symbol* arc = nullptr;
        if (!sym.arc && std::hypot(sym.tip.x - sym.tail.x, sym.tip.y - sym.tail.y) < 4.0)
            for (Symbol& o : out)
                if (o.arc && std::fabs(std::hypot(sym.tip.x - o.tail.x, sym.tip.y - o.tail.y) - o.radius) < 4.0) arc = &o;
        if (arc != nullptr)
            arc->edges.insert(arc->edges.end(), sym.edges.begin(), sym.edges.end());
        else
            kept.push_back(sym);
    }
    for (Symbol& sym : kept)
        if (sym.arc)
            for (const Symbol& o : out)
                if (o.arc && o.tail == sym.tail && o.radius == sym.radius) sym.edges = o.edges;
    return kept;
}

double box_to_edge(const Box& b, Pt p, Pt q) {
    if (meets(b, p, q)) return 0.0;
    double best = std::min(distance(b, p), distance(b, q));
    for (const Pt& c : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x1, b.y1}, Pt{b.x0, b.y1}})
        best = std::min(best, to_segment(c, p, q));
    return best;
}

double box_to_symbol(const Box& b, const Symbol& sym) {
    double best = 1e300;
    for (const auto& [p, q] : sym.edges) best = std::min(best, box_to_edge(b, p, q));
    return best;
}

// The reaction values of one drawing whose nearest reaction symbol is not
// their own: a force's own arrow is the one along its direction nearest
// its joint, a moment's own arc the one round its joint.
std::string reaction_value_faults(const Drawing& d, int& seen) {
    const std::vector<Symbol> symbols = reaction_symbols(d.ops);
    std::ostringstream out;
    for (const SceneReaction& r : d.scene.reactions) {
        if (!r.label || !r.type || (r.value && *r.value == 0.0)) continue;
        const auto it = d.view.node.find(r.node);
        if (it == d.view.node.end()) continue;
        const Pt J = d.view.p(it->second);
        const Symbol* own = nullptr;
        double own_d = 1e300;
        for (const Symbol& sym : symbols) {
            double dj = 1e300;
            if (*r.type == "moment") {
                if (sym.arc) dj = std::hypot(sym.tail.x - J.x, sym.tail.y - J.y);
            } else if (!sym.arc) {
                const Pt u{r.dx.value_or(0.0), -r.dy.value_or(0.0)};
                const Pt v{sym.tip.x - sym.tail.x, sym.tip.y - sym.tail.y};
                const double un = std::hypot(u.x, u.y), vn = std::hypot(v.x, v.y);
                if (un > 0.0 && vn > 0.0 && std::fabs(u.x * v.x + u.y * v.y) >= 0.97 * un * vn)
                    dj = to_segment(J, sym.tail, sym.tip);
            }
            if (dj < own_d) own_d = dj, own = &sym;
        }
        if (own == nullptr) continue;
        for (const Op& t : d.ops) {
            if (t.kind != "text" || t.text != *r.label) continue;
            ++seen;
            const double mine = box_to_symbol(t.box, *own);
            for (const Symbol& sym : symbols)
                if (&sym != own && box_to_symbol(t.box, sym) <= mine)
                    out << "  \"" << t.text << "\" is " << mine << " px from its own " << (own->arc ? "arc" : "arrow")
                        << " but " << box_to_symbol(t.box, sym) << " px from another reaction's "
                        << (sym.arc ? "arc" : "arrow") << "\n";
        }
    }
    return out.str();
}

ms::Member frame_bar(int id, int i, int j) { return ms::Member(id, i, j, "auto", false, false, 200e6, 0.01, 80e-6); }

// A portal A-C-D-B: columns A (0, 0) to C (0, 4) and B (6, foot) to
// D (6, 4), beam C-D under 10 kN/m, `sideways` kN level at C.
ms::StructuralModel portal(const std::string& a, const std::string& b, double foot, double sideways) {
    std::vector<ms::NodalLoad> nodal;
    if (sideways != 0.0) nodal.emplace_back(1, 3, sideways, 0.0);
    return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 6, foot), ms::Node(3, 0, 4), ms::Node(4, 6, 4)},
                               {frame_bar(1, 1, 3), frame_bar(2, 3, 4), frame_bar(3, 2, 4)},
                               {ms::Support(1, a), ms::Support(2, b)}, nodal, {test_support::udl(1, 2, 6.0, 10.0)});
}

// A 6 m beam A-B under 10 kN/m and 20 kN at 45 degrees 2 m from A.
ms::StructuralModel beam(const std::string& a, const std::string& b) {
    return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 6, 0)}, {frame_bar(1, 1, 2)},
                               {ms::Support(1, a), ms::Support(2, b)}, {},
                               {test_support::udl(1, 1, 6.0, 10.0),
                                test_support::point_load(2, 1, 2.0, 20.0, std::sqrt(0.5), -std::sqrt(0.5))});
}

// Supports of two and three reactions (pins and fixed ends) at the feet of
// portals, one foot raised, and at the ends of beams: in every figure
// that draws the reactions each value's nearest reaction symbol is its
// own, its own support's other arrow or arc included.
TEST(ReactionValues, EachValuesNearestArrowIsItsOwn) {
    const struct {
        const char* name;
        ms::StructuralModel model;
    } cases[] = {
        {"portal fixed at A, pinned at B 1 m up", portal("fixed", "pin", 1.0, 0.0)},
        {"portal fixed at A, pinned at B 1 m up, pushed at C", portal("fixed", "pin", 1.0, 8.0)},
        {"portal pinned at both feet", portal("pin", "pin", 0.0, 8.0)},
        {"portal fixed at both feet", portal("fixed", "fixed", 0.0, 8.0)},
        {"portal pinned at A, fixed at B 1 m down", portal("pin", "fixed", -1.0, 8.0)},
        {"beam pinned and on a roller", beam("pin", "roller")},
        {"beam fixed at A, pinned at B", beam("fixed", "pin")},
        {"beam pinned at both ends", beam("pin", "pin")},
    };
    for (const auto& c : cases) {
        const auto [doc, why] = solved(c.model, "direct_stiffness");
        ASSERT_TRUE(doc) << c.name << ": " << why;
        int seen = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc))
            for (const Drawing& d : drawings(*f, c.name)) {
                if (d.tiny || d.scene.reactions.empty() || d.scene.diagram) continue;
                EXPECT_EQ(reaction_value_faults(d, seen), "") << c.name << ", " << d.where;
            }
        EXPECT_GT(seen, 0) << c.name << ": no reaction value is drawn";
    }
}

}  // namespace
