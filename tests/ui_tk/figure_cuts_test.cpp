// The internal forces drawn at a beam's section cut sit clear of every other
// mark of the figure: the moment's arc and the shear's arrow (and their
// letters "M" and "V") touch no support, joint glyph, load arrow, couple or
// reaction arrow, and the cut's zigzag crosses no applied couple's arc.
// Beams are built with cuts next to supports, next to point loads, inside a
// uniform load, next to a couple and on a Gerber beam; each cut figure of
// their worked solutions is drawn on a recording canvas with the real
// fonts at the sizes the program draws it (620 x 330, 880 x 420 and its
// block on a page, at the scales of the viewer and the PDF), and checked
// by geometry.
//
// QV_CUTS_PNG=<folder> writes the figures checked there, at the PDF's
// scale, to be looked at.
#include "support/structures.hpp"
#include "ui_tk/figure_render_detail.hpp"

#include "app/commands.hpp"
#include "core/json.hpp"
#include "core/numtext.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/worked_solutions.hpp"
#include "ui_tk/figure_recording.hpp"
#include "figure_corpus_generator.hpp"
#include "figure_cut_checks.hpp"
#include "figure_cuts_shared.hpp"
#include "draw/truss_templates.hpp"
#include "ui_tk/paged_layout.hpp"
#include "units.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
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
using namespace figure_test::cut_figures;

ms::Member bar(int id, int i, int j, bool rel_i = false, bool rel_j = false) {
    return ms::Member(id, i, j, "auto", rel_i, rel_j, 200e6, 0.01, 80e-6);
}

ms::MemberLoad udl(int id, int member, double a, double b, double w) {
    return ms::MemberLoad(id, member, "linear", a, b, 0.0, -1.0, 0.0, w, w);
}
ms::MemberLoad point(int id, int member, double a, double p) {
    return ms::MemberLoad(id, member, "point", a, std::nullopt, 0.0, -1.0, p);
}
ms::MemberLoad couple(int id, int member, double a, double m) {
    return ms::MemberLoad(id, member, "moment", a, std::nullopt, 0.0, -1.0, m);
}

struct Case {
    std::string name;
    ms::StructuralModel model;
};

// Beams whose regions are short beside a support, a point load, a couple,
// under a uniform load and on a Gerber beam, so that each region's cut
// stands close to the marks that bound it.
std::vector<Case> cases() {
    std::vector<Case> out;
    // A 10 m beam on a pin and a roller with 20 kN 1 m from A and 15 kN
    // 1 m from B: the first and last regions are 1 m long, their cuts 0.5 m
    // from a support and a point load.
    out.push_back({"cuts next to supports and point loads",
                   ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 10, 0)}, {bar(1, 1, 2)},
                                       {ms::Support(1, "pin"), ms::Support(2, "roller")}, {},
                                       {point(1, 1, 1.0, 20.0), point(2, 1, 9.0, 15.0)})});
    // A 12 m beam under 10 kN/m over its whole length, with 30 kN at
    // 1.5 m: every cut is inside the uniform load.
    out.push_back({"cuts inside a uniform load",
                   ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 12, 0)}, {bar(1, 1, 2)},
                                       {ms::Support(1, "pin"), ms::Support(2, "roller")}, {},
                                       {udl(1, 1, 0.0, 12.0, 10.0), point(2, 1, 1.5, 30.0)})});
    // A 9 m beam with a couple of 40 kN·m at 1.2 m and 8 kN/m from 1.2 m on:
    // the first region's cut stands 0.6 m from the couple.
    out.push_back({"cut next to a couple",
                   ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 9, 0)}, {bar(1, 1, 2)},
                                       {ms::Support(1, "pin"), ms::Support(2, "roller")}, {},
                                       {couple(1, 1, 1.2, 40.0), udl(2, 1, 1.2, 9.0, 8.0)})});
    // A 4 m cantilever fixed at A with a 12 kN load 0.8 m from its tip.
    out.push_back({"cantilever with a load near its tip",
                   ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 4, 0)}, {bar(1, 1, 2)},
                                       {ms::Support(1, "fixed")}, {}, {point(1, 1, 3.2, 12.0), udl(2, 1, 0.0, 4.0, 5.0)})});
    // A Gerber beam: a pin at A, a roller at B (6 m), a hinge C 1.5 m past
    // B and a roller at D (12 m), 10 kN/m throughout; the cut between B and
    // C stands 0.75 m from the roller at B.
    out.push_back({"Gerber beam with a roller at B",
                   ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 6, 0), ms::Node(3, 7.5, 0), ms::Node(4, 12, 0)},
                                       {bar(1, 1, 2), bar(2, 2, 3, false, true), bar(3, 3, 4)},
                                       {ms::Support(1, "pin"), ms::Support(2, "roller"), ms::Support(4, "roller")}, {},
                                       {udl(1, 1, 0.0, 6.0, 10.0), udl(2, 2, 0.0, 1.5, 10.0), udl(3, 3, 0.0, 4.5, 10.0)})});
    // An overhanging beam: a pin at A, a roller at B (8 m), 1 m overhang
    // to C with 10 kN at its tip, 6 kN/m on the span.
    out.push_back({"overhang beside a roller",
                   ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 8, 0), ms::Node(3, 9, 0)},
                                       {bar(1, 1, 2), bar(2, 2, 3)},
                                       {ms::Support(1, "pin"), ms::Support(2, "roller")}, {},
                                       {udl(1, 1, 0.0, 8.0, 6.0), point(2, 2, 1.0, 10.0)})});
    return out;
}

// --- geometry ----------------------------------------------------------------

bool meets(const Box& a, const Box& b) {
    return std::min(a.x1, b.x1) - std::max(a.x0, b.x0) > 0.5 && std::min(a.y1, b.y1) - std::max(a.y0, b.y0) > 0.5;
}

double to_segment(Pt c, Pt a, Pt b) { return dt::seg_distance(c, a, b); }

// Whether segments p–q and u–v cross or touch (within `gap` px).
bool segments_meet(Pt p, Pt q, Pt u, Pt v, double gap) {
    const auto cross = [](Pt o, Pt a, Pt b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    const double d1 = cross(u, v, p), d2 = cross(u, v, q), d3 = cross(p, q, u), d4 = cross(p, q, v);
    if (((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0)) && d1 != 0 && d2 != 0 && d3 != 0 && d4 != 0) return true;
    return to_segment(p, u, v) < gap || to_segment(q, u, v) < gap || to_segment(u, p, q) < gap ||
           to_segment(v, p, q) < gap;
}

bool segment_meets_box(Pt p, Pt q, const Box& b) { return dt::seg_hits_box(p, q, b); }

// One mark of the drawing as segments, or a disc's box.
struct Mark {
    std::string what;
    std::vector<std::pair<Pt, Pt>> segs;
    std::optional<Box> disc;
    Rgb color{};
};

std::vector<std::pair<Pt, Pt>> arc_segments(const Op& op) {
    std::vector<std::pair<Pt, Pt>> out;
    const double cx = (op.box.x0 + op.box.x1) / 2.0, cy = (op.box.y0 + op.box.y1) / 2.0;
    const double r = (op.box.x1 - op.box.x0) / 2.0;
    Pt last{};
    for (int k = 0; k <= 24; ++k) {
        const double a = (op.start + (op.end - op.start) * k / 24.0) * std::numbers::pi / 180.0;
        const Pt q{cx + r * std::cos(a), cy + r * std::sin(a)};
        if (k > 0) out.push_back({last, q});
        last = q;
    }
    return out;
}

bool light(Rgb c) { return c.r > 175 && c.g > 175 && c.b > 175; }

Mark mark_of(const Op& op) {
    Mark m;
    m.color = op.color;
    if (op.kind == "line" || op.kind == "polyline") {
        m.what = op.kind;
        for (std::size_t p = 0; p + 1 < op.pts.size(); ++p) m.segs.push_back({op.pts[p], op.pts[p + 1]});
    } else if (op.kind == "polygon") {
        if (op.alpha < 1.0) return m;
        if (op.outline ? light(*op.outline) && (!op.fill || light(*op.fill)) : (!op.fill || light(*op.fill)))
            return m;
        m.what = "polygon";
        if (op.fill) m.color = *op.fill;
        if (op.outline) m.color = *op.outline;
        for (std::size_t p = 0; p < op.pts.size(); ++p) m.segs.push_back({op.pts[p], op.pts[(p + 1) % op.pts.size()]});
    } else if (op.kind == "arc") {
        m.what = "arc";
        m.segs = arc_segments(op);
    } else if (op.kind == "ellipse") {
        m.what = "ellipse";
        m.disc = op.box;
        if (op.outline) m.color = *op.outline;
    }
    return m;
}

bool marks_meet(const Mark& a, const Mark& b, double gap) {
    for (const auto& [p, q] : a.segs) {
        for (const auto& [u, v] : b.segs)
            if (segments_meet(p, q, u, v, gap)) return true;
        if (b.disc) {
            const Box g{b.disc->x0 - gap, b.disc->y0 - gap, b.disc->x1 + gap, b.disc->y1 + gap};
            if (segment_meets_box(p, q, g)) return true;
        }
    }
    if (a.disc)
        for (const auto& [u, v] : b.segs) {
            const Box g{a.disc->x0 - gap, a.disc->y0 - gap, a.disc->x1 + gap, a.disc->y1 + gap};
            if (segment_meets_box(u, v, g)) return true;
        }
    return false;
}

std::string show(const Op& t) {
    std::ostringstream o;
    o << '"' << t.text << "\" at (" << std::lround(t.box.x0) << ", " << std::lround(t.box.y0) << ")";
    return o.str();
}

std::string where(const Mark& m) {
    double x0 = 1e300, y0 = 1e300;
    for (const auto& [p, q] : m.segs) x0 = std::min({x0, p.x, q.x}), y0 = std::min({y0, p.y, q.y});
    if (m.disc) x0 = m.disc->x0, y0 = m.disc->y0;
    std::ostringstream o;
    o << m.what << " at (" << std::lround(x0) << ", " << std::lround(y0) << ")";
    return o.str();
}

// The faults of one drawn cut figure: the internal forces' marks (drawn in
// the colour of unknowns) meeting another mark, other than the member they
// act on; their letters meeting any other mark, or standing against another
// label; the cut's zigzag (drawn in the highlight colour) meeting a
// couple's arc.
std::string cut_faults(const Scene& model_scene, const std::vector<Op>& ops, int W, int H, double s) {
    // (As the figure draws it: a cut figure is a sketch.)
    const Scene scene = ui_tk::figure_render::as_drawn(model_scene, W, H, s);
    const Palette pal;
    const View view(scene, W, H, s);
    std::vector<std::pair<Pt, Pt>> members;
    for (const SceneMember& m : scene.members) members.push_back(dt::member_points(view, scene, m.key));
    for (auto& [a, b] : members) a = view.p(a), b = view.p(b);
    // A line along a member (the member itself) is no other mark: the arc
    // turns about a point of the member and the shear stands on it.
    const auto on_member = [&](const std::pair<Pt, Pt>& seg) {
        for (const auto& [a, b] : members)
            if (to_segment(seg.first, a, b) < 3.0 * s && to_segment(seg.second, a, b) < 3.0 * s) return true;
        return false;
    };
    std::vector<Mark> own, zigzag, others;
    for (const Op& op : ops) {
        if (op.kind == "text" || op.kind == "rectangle" || op.kind == "grow") continue;
        Mark m = mark_of(op);
        if (m.what.empty()) continue;
        if (op.color == pal.unknown || (op.kind == "polygon" && op.fill && *op.fill == pal.unknown))
            own.push_back(std::move(m));
        else if (op.kind == "polyline" && op.color == pal.hil)
            zigzag.push_back(std::move(m));
        else {
            std::erase_if(m.segs, on_member);
            if (!m.segs.empty() || m.disc) others.push_back(std::move(m));
        }
    }
    std::ostringstream out;
    const double gap = 1.5 * s;
    for (const Mark& a : own)
        for (const Mark& b : others)
            if (marks_meet(a, b, gap)) {
                out << "  the cut's " << where(a) << " meets a " << where(b) << "\n";
                break;
            }
    for (const Mark& z : zigzag)
        for (const Mark& b : others)
            if (b.what == "arc" && b.color == pal.load && marks_meet(z, b, gap))
                out << "  the cut's zigzag crosses the couple's " << where(b) << "\n";
    // The cut's moment arc apart from every other arc (a couple's, a fixed
    // end's reaction) by a gap a reader sees: one inside the other, or
    // nearly touching, reads as one mark.
    for (const Op& a : ops) {
        if (a.kind != "arc" || a.color != pal.unknown) continue;
        const double ra = (a.box.x1 - a.box.x0) / 2.0;
        for (const Op& b : ops) {
            if (b.kind != "arc" || b.color == pal.unknown) continue;
            const double rb = (b.box.x1 - b.box.x0) / 2.0;
            const double d = std::hypot((a.box.x0 + a.box.x1 - b.box.x0 - b.box.x1) / 2.0,
                                        (a.box.y0 + a.box.y1 - b.box.y0 - b.box.y1) / 2.0);
            if (d < ra + rb + 3.0 * s)
                out << "  the cut's arc at (" << std::lround(a.box.x0) << ", " << std::lround(a.box.y0)
                    << ") stands within 3 px of the arc at (" << std::lround(b.box.x0) << ", " << std::lround(b.box.y0)
                    << ")" << (d + ra < rb ? ", inside it" : "") << "\n";
        }
    }
    // The part the cut discards lies beyond its zigzag: a load acting there
    // is drawn faint as the rest of that part, its arrow and its name
    // wherever they reach; and the letters V and M stand before the
    // zigzag, on the segment whose forces they name.
    double z_right = -1e300, z_left = 1e300;
    for (const Mark& z : zigzag)
        for (const auto& [p, q] : z.segs) z_right = std::max({z_right, p.x, q.x}), z_left = std::min({z_left, p.x, q.x});
    // (A load acts beyond the cut however near it stands: past the
    // zigzag's middle.)
    const double z_mid = (z_left + z_right) / 2.0 + 1.0;
    if (!zigzag.empty()) {
        for (const SceneLoad& ld : scene.loads) {
            std::vector<Pt> at;
            if (ld.node) at.push_back(view.p(view.at_node(*ld.node)));
            if (ld.member && ld.a) at.push_back(view.p(dt::at(view, scene, *ld.member, *ld.a).point));
            if (ld.member && ld.b) at.push_back(view.p(dt::at(view, scene, *ld.member, *ld.b).point));
            if (at.empty() || !std::all_of(at.begin(), at.end(), [&](Pt q) { return q.x > z_mid; }))
                continue;
            for (std::size_t k = 0; k < ops.size(); ++k) {
                const Op& op = ops[k];
                if (op.color != pal.load && !(op.kind == "polygon" && op.fill && *op.fill == pal.load)) continue;
                std::vector<Pt> pts = op.pts;
                bool own = false;
                if (op.kind == "text") {
                    // (The legend under the drawing is no part of the
                    // discarded segment.)
                    if (op.box.y0 >= H) continue;
                    // (A name also of a load on the kept part is no one's.)
                    own = ld.label && (op.text == *ld.label || op.text.rfind(*ld.label + " = ", 0) == 0) &&
                          std::none_of(scene.loads.begin(), scene.loads.end(), [&](const SceneLoad& o) {
                              return o.label == ld.label && o.member && o.a &&
                                     view.p(dt::at(view, scene, *o.member, *o.a).point).x <= z_mid;
                          });
                    pts = {{op.box.x0 + 1.0, op.box.y0 + 1.0}, {op.box.x1 - 1.0, op.box.y1 - 1.0}};
                } else if (op.kind == "line" || op.kind == "polyline" || op.kind == "polygon") {
                    for (std::size_t p = 0; p + 1 < op.pts.size(); ++p)
                        for (const Pt& q : at) own = own || to_segment(q, op.pts[p], op.pts[p + 1]) < 2.0 * s;
                }
                if (own && !veiled(ops, k, pts))
                    out << "  a " << op.kind << (op.kind == "text" ? " \"" + op.text + "\"" : "")
                        << " of the load acting beyond the cut drawn in full\n";
            }
        }
    }
    for (const Op& t : ops) {
        if (t.kind != "text" || t.color != pal.unknown) continue;
        const Box box{t.box.x0 + 1.0, t.box.y0 + 1.0, t.box.x1 - 1.0, t.box.y1 - 1.0};
        for (const Op& op : ops) {
            if (&op == &t) continue;
            if (op.kind == "text") {
                if (op.text.empty()) continue;
                // A letter against another label reads as part of it
                // ("M P1 = 20.00 kN"): a clear 4 px between them.
                const double apart = std::max({op.box.x0 - t.box.x1, t.box.x0 - op.box.x1, op.box.y0 - t.box.y1,
                                               t.box.y0 - op.box.y1});
                if (meets(box, op.box))
                    out << "  " << show(t) << " overlaps " << show(op) << "\n";
                else if ((t.text == "V" || t.text == "M") && apart < 4.0 * s)
                    out << "  " << show(t) << " stands against " << show(op) << "\n";
                continue;
            }
            const Mark m = mark_of(op);
            bool hit = m.disc && meets(*m.disc, box);
            for (const auto& [p, q] : m.segs) hit = hit || segment_meets_box(p, q, box);
            if (hit) out << "  " << show(t) << " lies on a " << where(m) << "\n";
        }
        if (t.text == "V" && !zigzag.empty() && t.box.x1 > z_right + 1.0)
            out << "  " << show(t) << " stands past the cut's zigzag, on the part it discards\n";
    }
    return out.str();
}

// Where a beam cut and its forces stand: the moment's arc on the kept
// (left) segment's side of the cut with no support between them, apart
// from the shear's arrow; the letters V and M nearer their own marks than
// each other's and the reactions' arrows; the zigzag clear of the
// supports' glyphs; and the cut no nearer an end of its region than a
// fifth of its length (the caption's "(x0 ≤ x < x1 m)").
std::string cut_placement_faults(const Scene& model_scene, const std::vector<Op>& ops, int W, int H, double s,
                                 const std::string& caption, bool letters) {
    // (As the figure draws it: a cut figure is a sketch.)
    const Scene scene = ui_tk::figure_render::as_drawn(model_scene, W, H, s);
    const Palette pal;
    const View view(scene, W, H, s);
    std::vector<std::pair<Pt, Pt>> zig, arc, shear, react, leaders;
    Box arc_box{1e300, 1e300, -1e300, -1e300};
    for (const Op& op : ops) {
        if (op.kind == "polyline" && op.color == pal.hil)
            for (std::size_t p = 0; p + 1 < op.pts.size(); ++p) zig.push_back({op.pts[p], op.pts[p + 1]});
        if (op.kind == "arc" && op.color == pal.unknown) {
            for (const auto& g : arc_segments(op)) arc.push_back(g);
            arc_box = {std::min(arc_box.x0, op.box.x0), std::min(arc_box.y0, op.box.y0),
                       std::max(arc_box.x1, op.box.x1), std::max(arc_box.y1, op.box.y1)};
        }
        // (A thin line in that colour is a letter's leader.)
        if (op.kind == "line" && op.color == pal.unknown) {
            if (op.width <= std::max(1.0, std::trunc(s)))
                leaders.push_back({op.pts[0], op.pts[1]});
            else
                shear.push_back({op.pts[0], op.pts[1]});
        }
        if (op.kind == "line" && op.color == pal.react) react.push_back({op.pts[0], op.pts[1]});
    }
    // The arcs' own arrowheads are drawn as lines or polygons in the same
    // colour: the shear's arrow is the longest line.
    std::erase_if(shear, [&](const std::pair<Pt, Pt>& g) {
        for (const auto& a : arc)
            if (to_segment(g.first, a.first, a.second) < 1.0 || to_segment(g.second, a.first, a.second) < 1.0)
                return true;
        return false;
    });
    std::ostringstream out;
    if (zig.empty() || arc.empty() || shear.empty()) return "  no cut with its shear and moment\n";
    double zx = 0.0;
    for (const auto& g : zig) zx += (g.first.x + g.second.x) / 2.0;
    zx /= static_cast<double>(zig.size());
    if ((arc_box.x0 + arc_box.x1) / 2.0 > zx) out << "  the moment's arc stands beyond the cut\n";
    for (const SceneSupport& sup : scene.supports) {
        const Pt J = view.p(view.at_node(sup.node));
        if (J.x > arc_box.x0 - 1.0 && J.x < zx)
            out << "  the moment's arc stands at or beyond the support at " << sup.node << " from the cut\n";
    }
    double apart = 1e300;
    for (const auto& [p, q] : arc)
        for (const auto& [u, v] : shear)
            apart = std::min({apart, to_segment(p, u, v), to_segment(q, u, v), to_segment(u, p, q),
                              to_segment(v, p, q)});
    if (apart < 4.0 * s) out << "  the moment's arc and the shear's arrow run together (" << apart << " px)\n";
    // The supports' glyphs: marks in ink below their joint and round it.
    for (const SceneSupport& sup : scene.supports) {
        const Pt J = view.p(view.at_node(sup.node));
        for (const Op& op : ops) {
            if (op.kind == "text" || op.kind == "rectangle" || op.color != pal.ink) continue;
            const Mark m = mark_of(op);
            bool glyph = !m.segs.empty() || m.disc;
            for (const auto& [p, q] : m.segs)
                for (const Pt& e : {p, q})
                    glyph = glyph && std::hypot(e.x - J.x, e.y - J.y) < 30.0 * s && e.y > J.y - 4.0 * s;
            if (m.disc) glyph = glyph && std::hypot((m.disc->x0 + m.disc->x1) / 2.0 - J.x,
                                                    (m.disc->y0 + m.disc->y1) / 2.0 - J.y) < 5.0 * s;
            Mark z;
            z.segs = zig;
            if (glyph && marks_meet(z, m, 1.5 * s)) {
                out << "  the cut's zigzag touches the support at " << sup.node << "\n";
                break;
            }
        }
    }
    const auto dist = [](const Box& b, const std::vector<std::pair<Pt, Pt>>& segs) {
        double best = 1e300;
        const Pt c{(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0};
        for (const auto& [p, q] : segs) {
            if (segment_meets_box(p, q, b)) return 0.0;
            for (const Pt& e : {c, Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x0, b.y1}, Pt{b.x1, b.y1}})
                best = std::min(best, to_segment(e, p, q));
        }
        return best;
    };
    for (const Op& t : ops) {
        if (!letters || t.kind != "text" || t.color != pal.unknown || (t.text != "V" && t.text != "M")) continue;
        const auto& own = t.text == "V" ? shear : arc;
        const auto& other = t.text == "V" ? arc : shear;
        // On a leader from its own mark, it says whose it is.
        const bool led = std::any_of(leaders.begin(), leaders.end(), [&](const std::pair<Pt, Pt>& g) {
            const Box b{t.box.x0 - 3.0 * s, t.box.y0 - 3.0 * s, t.box.x1 + 3.0 * s, t.box.y1 + 3.0 * s};
            const auto in = [&](Pt q) { return q.x >= b.x0 && q.x <= b.x1 && q.y >= b.y0 && q.y <= b.y1; };
            return std::any_of(own.begin(), own.end(), [&](const std::pair<Pt, Pt>& o) {
                return (in(g.first) && to_segment(g.second, o.first, o.second) < 1.5) ||
                       (in(g.second) && to_segment(g.first, o.first, o.second) < 1.5);
            });
        });
        if (led) continue;
        const double d_own = dist(t.box, own);
        if (dist(t.box, other) <= d_own || dist(t.box, react) <= d_own)
            out << "  \"" << t.text << "\" stands nearer another arrow than its own\n";
    }
    // The discarded part (beyond the zigzag) is drawn faint: every mark or
    // text lying wholly past it in the full colours of the members, loads
    // and reactions lies under a veil of white, while the kept part's
    // reactions are drawn in full.
    double z_right = -1e300;
    for (const auto& [p, q] : zig) z_right = std::max({z_right, p.x, q.x});
    std::set<std::string> full_beyond;
    bool kept_reaction = false;
    for (std::size_t k = 0; k < ops.size(); ++k) {
        const Op& op = ops[k];
        if (op.kind == "rectangle" || op.kind == "grow") continue;
        // (The legend under the drawing is no part of the discarded
        // segment: a load named alone over its kept run has its value
        // there.)
        if (op.kind == "text" && op.box.y0 >= H) continue;
        std::vector<Pt> pts = op.pts;
        if (op.kind == "text" || op.kind == "arc" || op.kind == "ellipse")
            pts = {{op.box.x0, op.box.y0}, {op.box.x1, op.box.y1}};
        if (pts.empty()) continue;
        const bool beyond = std::all_of(pts.begin(), pts.end(), [&](Pt q) { return q.x > z_right + 10.0 * s; });
        const bool before = std::all_of(pts.begin(), pts.end(), [&](Pt q) { return q.x < z_right - 10.0 * s; });
        std::vector<Rgb> colours;
        if (op.kind == "polygon" || op.kind == "ellipse") {
            if (op.fill) colours.push_back(*op.fill);
            if (op.outline) colours.push_back(*op.outline);
        } else {
            colours.push_back(op.color);
        }
        // (A reaction of a support on the kept part is that part's,
        // wherever its arrow or name reaches.)
        const auto kept_reaction_mark = [&] {
            double best = 1e300, jx = 0.0;
            for (const SceneSupport& sup : scene.supports) {
                const Pt J = view.p(view.at_node(sup.node));
                for (const Pt& e : pts)
                    if (const double d = std::hypot(e.x - J.x, e.y - J.y); d < best) best = d, jx = J.x;
            }
            return best < 1e299 && jx < z_right - 10.0 * s;
        };
        for (const Rgb& c : colours) {
            if (before && c == pal.react) kept_reaction = true;
            if (beyond && (c == pal.ink || c == pal.load || (c == pal.react && !kept_reaction_mark())) &&
                !veiled(ops, k, pts))
                full_beyond.insert(op.kind == "text" ? "\"" + op.text + "\"" : op.kind);
        }
    }
    for (const std::string& what : full_beyond) out << "  a " << what << " beyond the cut drawn in full\n";
    const bool kept_support = std::any_of(scene.supports.begin(), scene.supports.end(), [&](const SceneSupport& sup) {
        return view.p(view.at_node(sup.node)).x < z_right - 10.0 * s;
    });
    if (kept_support && !kept_reaction) out << "  no reaction of the kept segment in full colour\n";
    double x0 = 0.0, x1 = 0.0;
    const std::size_t open = caption.find('(');
    if (open != std::string::npos && std::sscanf(caption.c_str() + open + 1, "%lf", &x0) == 1) {
        const std::size_t lt = caption.find('<', open);
        if (lt != std::string::npos && std::sscanf(caption.c_str() + lt + 1, "%lf", &x1) == 1 && x1 > x0) {
            // (Its ends where the sketch draws them.)
            const double x = (zx - view.p(0.0, 0.0).x) / view.scale;
            x0 = ui_tk::figure_render::drawn_x(scene, x0);
            x1 = ui_tk::figure_render::drawn_x(scene, x1);
            if (std::min(x - x0, x1 - x) < 0.2 * (x1 - x0))
                out << "  the cut stands at x = " << x << " m, within a fifth of its region's length of an end\n";
        }
    }
    return out.str();
}

class CutFigure : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CutFigure, TheInternalForcesSitClearOfTheOtherMarks) {
    const Case c = cases()[GetParam()];
    const sch::DocumentPtr doc = solved(c.model);
    ASSERT_TRUE(doc) << c.name;
    int cuts = 0;
    const std::string found = faults_of_figures(*doc, "cut", c.name, [](const Drawn& d) {
        return cut_faults(d.scene, d.ops, d.W, d.H, d.s);
    }, cuts);
    EXPECT_GT(cuts, 0) << c.name;
    EXPECT_EQ(found, "") << c.name;
}

INSTANTIATE_TEST_SUITE_P(Beams, CutFigure, ::testing::Range<std::size_t>(0, 6),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string n = cases()[info.param].name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// A cut inside a distributed load: the moment's arc and "M" stand clear of
// the load's arrows and out of the area they cover (the arc had stood
// between two of them over the member, "M" among them), on the 12 m beam
// under 10 kN/m throughout and on the 9 m beam whose 8 kN/m starts at the
// couple.
TEST(CutFigure, TheMomentAndItsLetterStandClearOfADistributedLoadOverTheCut) {
    for (const std::size_t k : {std::size_t{1}, std::size_t{2}}) {
        const Case c = cases()[k];
        const sch::DocumentPtr doc = solved(c.model);
        ASSERT_TRUE(doc) << c.name;
        int cuts = 0;
        const std::string found = faults_of_figures(*doc, "cut", c.name, [](const Drawn& d) {
            return figure_test::cut_in_distributed_load_faults(d.ops, d.s);
        }, cuts);
        EXPECT_GT(cuts, 0) << c.name;
        EXPECT_EQ(found, "") << c.name;
    }
}

// A continuous beam of three spans (4, 6 and 5 m) with a 1.5 m overhang,
// 5 → 15 kN/m on the first span, a 30 kN·m couple 2.5 m into the middle
// span and 20 kN at 60° below the horizontal 2 m into the last, solved by
// slope-deflection.  Each cut figure keeps its internal forces clear of
// the other marks (as above) and draws the moment's arc on the kept
// segment's side of the cut, with no support between them, apart from the
// shear's arrow; each letter nearer its own mark than the other's and the
// reactions' arrows; the zigzag clear of every support; and each cut in
// the middle half of its region, where these all fit there.
std::string continuous_beam_faults(bool letters) {
    const ms::StructuralModel model = test_support::continuous_beam_with_a_couple(80e-6);
    std::string why;
    const sch::DocumentPtr doc = test_support::worked_solution(model, "slope_deflection", {.why = &why});
    if (!doc) return why;
    std::ostringstream out;
    int index = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        ++index;
        const Scene scene = read_scene(f->scene.value());
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        for (const auto& [w, h, s] : {std::tuple{620, 330, 1.0}, std::tuple{block.w(), block.h(), 2.0}}) {
            const std::vector<Op> ops = recorded(*f, w, h, s);
            const int W = static_cast<int>(std::trunc(w * s)), H = static_cast<int>(std::trunc(h * s));
            std::string found;
            if (f->kind == "cut") {
                dump("continuous beam", index, *f, w, h);
                found += letters ? cut_placement_faults(scene, ops, W, H, s, f->caption, true)
                                 : cut_faults(scene, ops, W, H, s) +
                                       cut_placement_faults(scene, ops, W, H, s, f->caption, false);
            }
            if (!found.empty())
                out << " figure " << index << " \"" << f->caption << "\" at " << w << " x " << h << " scale "
                    << core::num::general(s, 3) << ":\n"
                    << found;
        }
    }
    return out.str();
}

TEST(CutFigure, AContinuousBeamWithACoupleOnASpan) { EXPECT_EQ(continuous_beam_faults(false), ""); }

// The beams the corpus generator makes at seeds 6 and 7 (overhangs at one
// or both ends, hinges, couples and loads at supports), each solved by
// every method it is offered: on their cut figures the letters V and M
// stand on no other mark and against no other label, also where a region
// of 0.3 m lies beside a fixed end or under two loads' values (there on a
// leader where no place by the mark is free).  A cut figure drawn alike
// by several methods is checked once.  One case a beam, so the beams are
// checked side by side.
class GeneratedCutBeams : public ::testing::TestWithParam<std::tuple<std::uint64_t, std::size_t>> {};

TEST_P(GeneratedCutBeams, KeepTheirLettersClear) {
    const auto [seed, k] = GetParam();
    std::vector<figure_test::GeneratedStructure> beams;
    for (figure_test::GeneratedStructure& g : figure_test::generated_structures(seed, 12))
        if (g.name.rfind("generated beam", 0) == 0) beams.push_back(std::move(g));
    ASSERT_LT(k, beams.size()) << "the generator makes twelve beams a seed";
    const figure_test::GeneratedStructure& g = beams[k];
    const auto cls = ac::classify(g.model);
    if (cls->stability() != "Stable") GTEST_SKIP() << g.name << " is not stable";
    std::ostringstream out;
    int cuts = 0;
    std::set<std::string> seen;
    for (const auto& m : cls->methods()) {
        if (!m.selectable() || m.category() == "deflection") continue;
        const sch::DocumentPtr doc = solved(g.model, m.code().c_str());
        if (!doc) continue;
        int index = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            ++index;
            if (f->kind != "cut") continue;
            std::string drawn = core::json::dump(f->scene.value());
            for (const std::string& h : f->highlights) drawn += "\n" + h;
            if (!seen.insert(drawn).second) continue;
            ++cuts;
            const Scene scene = read_scene(f->scene.value());
            const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
            for (const auto& [w, h, s] : {std::tuple{620, 330, 1.0}, std::tuple{block.w(), block.h(), 2.0}}) {
                dump(g.name + " " + m.code(), index, *f, w, h);
                // (The letters' faults.)
                std::istringstream all(cut_faults(scene, recorded(*f, w, h, s),
                                                  static_cast<int>(std::trunc(w * s)),
                                                  static_cast<int>(std::trunc(h * s)), s));
                std::string found;
                for (std::string line; std::getline(all, line);)
                    if (line.rfind("  \"V\"", 0) == 0 || line.rfind("  \"M\"", 0) == 0) found += line + "\n";
                if (!found.empty())
                    out << " " << g.name << " by " << m.code() << ", figure " << index << " \"" << f->caption
                        << "\" at " << w << " x " << h << " scale " << core::num::general(s, 3) << ":\n"
                        << found;
            }
        }
    }
    EXPECT_GT(cuts, 0) << g.name;
    EXPECT_EQ(out.str(), "");
}

INSTANTIATE_TEST_SUITE_P(SeedsSixAndSeven, GeneratedCutBeams,
                         ::testing::Combine(::testing::Values<std::uint64_t>(6, 7), ::testing::Range<std::size_t>(0, 12)));

// The couple's value on the cut figures stands nearer its own arc than the
// cut's internal moment, beside which it would read as that moment's value.
TEST(CutFigure, ACouplesValueStandsByItsOwnArcNotTheCutsMoment) {
    const ms::StructuralModel model = test_support::continuous_beam_with_a_couple(80e-6);
    const sch::DocumentPtr doc = test_support::worked_solution(model, "slope_deflection");
    ASSERT_TRUE(doc);
    std::ostringstream out;
    int checked = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        if (f->kind != "cut") continue;
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        for (const auto& [w, h, s] : {std::tuple{620, 330, 1.0}, std::tuple{block.w(), block.h(), 2.0}}) {
            const std::vector<Op> ops = recorded(*f, w, h, s);
            // The couple's arc is drawn 16 px (times the scale) round its
            // centre, the cut's moment on a smaller ring.
            const auto ring = [](const Op& o, Pt q) {
                const Pt c{(o.box.x0 + o.box.x1) / 2.0, (o.box.y0 + o.box.y1) / 2.0};
                return std::fabs(std::hypot(q.x - c.x, q.y - c.y) - (o.box.x1 - o.box.x0) / 2.0);
            };
            for (const Op& t : ops) {
                // (Its name and value, or its name alone, by its arc; not
                // the legend's copy under the drawing.)
                if (t.kind != "text" || (t.text != "M1 = 30.00 kN\u00b7m" && t.text != "M1") || t.pts.empty() ||
                    t.box.y0 >= std::trunc(h * s))
                    continue;
                double own = 1e300, cut = 1e300;
                for (const Op& a : ops) {
                    if (a.kind != "arc") continue;
                    const bool couple = (a.box.x1 - a.box.x0) / 2.0 > 13.0 * s;
                    (couple ? own : cut) = std::min(couple ? own : cut, ring(a, t.pts[0]));
                }
                ++checked;
                if (cut < own)
                    out << " \"" << f->caption << "\" at " << w << " x " << h << " scale " << core::num::general(s, 3) << ": "
                        << core::num::fixed(cut, 1) << " px from the cut's moment, " << core::num::fixed(own, 1)
                        << " px from its own arc\n";
            }
        }
    }
    EXPECT_GT(checked, 0);
    EXPECT_EQ(out.str(), "");
}

// The letters V and M each nearer its own mark than the other's and the
// reactions' arrows, also on the 1.5 m overhang, where the support's
// letter D takes the place beside the shear's arrow and the arc stands
// just above it.
TEST(CutFigure, AContinuousBeamsCutLettersStandByTheirOwnMarks) {
    EXPECT_EQ(continuous_beam_faults(true), "");
}

// A 2 m overhang at the left (tip D free, pin A at 2 m), spans of 5 and
// 6 m on rollers at B and C; 20 kN 60 degrees below the horizontal,
// pointing left, 0.5 m from the tip; a 24 kN·m clockwise couple 2 m into
// AB; 16 kN·m counter-clockwise at B; 0 -> 12 kN/m over BC.  Solved by
// moment distribution, its five regions' cuts stand next to a point load,
// a pin, a couple and a roller with a couple at its joint.  Just past the
// pin, the shear's arrow is short and the letter A, the force's arrow and
// the reaction Ax take the places beside it: its letter stands by its
// own arrow (or on a leader from it), not beside the moment's arc.
ms::StructuralModel overhang_at_the_left() {
    const double c = std::cos(std::numbers::pi / 3.0), s = std::sin(std::numbers::pi / 3.0);
    return ms::StructuralModel(
        {ms::Node(1, 0.0, 0.0), ms::Node(2, 2.0, 0.0), ms::Node(3, 7.0, 0.0), ms::Node(4, 13.0, 0.0)},
        {test_support::steel(1, 1, 2), test_support::steel(2, 2, 3), test_support::steel(3, 3, 4)},
        {ms::Support(2, "pin"), ms::Support(3, "roller"), ms::Support(4, "roller")}, {ms::NodalLoad(1, 3, 0.0, 0.0, 16.0)},
        {test_support::point_load(1, 1, 0.5, 20.0, -c, -s), test_support::couple_load(2, 2, 2.0, -24.0),
         test_support::linear_load(3, 3, 0.0, 6.0, 0.0, 12.0)});
}

// The reactions on a cut figure: each reaction's name is drawn as its
// arrow is, both faint beyond the cut or both in full; and the arrows of
// the kept part's supports (those before the zigzag) in full wherever
// they reach.  A name's arrow is the reaction-coloured line nearest it,
// an arrow's support the one whose joint is nearest its tail or head.
std::string reaction_veil_faults(const Scene& model_scene, const std::vector<Op>& ops, int W, int H, double s) {
    // (As the figure draws it: a cut figure is a sketch.)
    const Scene scene = ui_tk::figure_render::as_drawn(model_scene, W, H, s);
    const Palette pal;
    const View view(scene, W, H, s);
    double z_right = -1e300;
    for (const Op& op : ops)
        if (op.kind == "polyline" && op.color == pal.hil)
            for (const Pt& q : op.pts) z_right = std::max(z_right, q.x);
    std::ostringstream out;
    for (std::size_t k = 0; k < ops.size(); ++k) {
        const Op& a = ops[k];
        if (a.kind != "line" || a.color != pal.react || a.pts.size() != 2) continue;
        double best = 1e300;
        std::string node;
        for (const SceneSupport& sup : scene.supports) {
            const Pt J = view.p(view.at_node(sup.node));
            for (const Pt& e : a.pts)
                if (const double d = std::hypot(e.x - J.x, e.y - J.y); d < best) best = d, node = sup.node;
        }
        const Pt J = view.p(view.at_node(node));
        const bool faint = veiled(ops, k, a.pts);
        if (J.x < z_right - 10.0 * s && faint)
            out << "  the arrow of a reaction at " << node << ", on the kept part, drawn faint\n";
        if (J.x > z_right + 10.0 * s && !faint)
            out << "  the arrow of a reaction at " << node << ", beyond the cut, drawn in full\n";
    }
    for (std::size_t k = 0; k < ops.size(); ++k) {
        const Op& t = ops[k];
        if (t.kind != "text" || t.color != pal.react || t.text.empty()) continue;
        const Box b{t.box.x0 + 1.0, t.box.y0 + 1.0, t.box.x1 - 1.0, t.box.y1 - 1.0};
        const Pt c{(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0};
        double best = 1e300;
        std::size_t arrow = ops.size();
        for (std::size_t j = 0; j < ops.size(); ++j) {
            const Op& a = ops[j];
            if (a.kind != "line" || a.color != pal.react || a.pts.size() != 2) continue;
            const double d = to_segment(c, a.pts[0], a.pts[1]);
            if (d < best) best = d, arrow = j;
        }
        if (arrow == ops.size() || best > 60.0 * s) continue;
        const bool name_faint = veiled(ops, k, {{b.x0, b.y0}, {b.x1, b.y1}});
        const bool arrow_faint = veiled(ops, arrow, ops[arrow].pts);
        if (name_faint != arrow_faint)
            out << "  " << show(t) << " drawn " << (name_faint ? "faint" : "in full") << ", its arrow "
                << (arrow_faint ? "faint" : "in full") << "\n";
    }
    return out.str();
}

// The cut's moment arc stands within reach of its zigzag: its centre no
// further behind the face than 40 px (at the scale) or a third of a
// metre, whichever is more, so that it reads as the moment at the cut.
std::string arc_reach_faults(const Scene& model_scene, const std::vector<Op>& ops, int W, int H, double s) {
    // (As the figure draws it: a cut figure is a sketch.)
    const Scene scene = ui_tk::figure_render::as_drawn(model_scene, W, H, s);
    const Palette pal;
    const View view(scene, W, H, s);
    double zx = 0.0;
    int n = 0;
    for (const Op& op : ops)
        if (op.kind == "polyline" && op.color == pal.hil)
            for (const Pt& q : op.pts) zx += q.x, ++n;
    if (n == 0) return "";
    zx /= n;
    std::ostringstream out;
    for (const Op& a : ops) {
        if (a.kind != "arc" || a.color != pal.unknown) continue;
        const double cx = (a.box.x0 + a.box.x1) / 2.0;
        if (std::fabs(zx - cx) > std::max(40.0 * s, view.scale / 3.0))
            out << "  the cut's arc stands " << core::num::fixed(std::fabs(zx - cx) / view.scale, 2)
                << " m from the cut\n";
    }
    return out.str();
}

// A load's value goes to the legend only where no place by its mark is
// free: on this beam's cut figures the space above the force of 20 kN at
// the overhang is free, and its value stands there, above the beam.
std::string legend_faults(const Scene& model_scene, const std::vector<Op>& ops, int W, int H, double s) {
    // (As the figure draws it: a cut figure is a sketch.)
    const Scene scene = ui_tk::figure_render::as_drawn(model_scene, W, H, s);
    const View view(scene, W, H, s);
    const double beam_y = view.p(0.0, 0.0).y;
    std::ostringstream out;
    for (const Op& t : ops)
        if (t.kind == "text" && t.text.rfind("P1 = ", 0) == 0 && t.box.y1 > beam_y)
            out << "  " << show(t) << " sent to the legend\n";
    return out.str();
}

TEST(CutFigure, AnOverhangAtTheLeft) {
    const ms::StructuralModel model = overhang_at_the_left();
    const sch::DocumentPtr doc = solved(model, "moment_distribution");
    ASSERT_TRUE(doc);
    std::ostringstream out;
    int index = 0, cuts = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        ++index;
        if (f->kind != "cut") continue;
        ++cuts;
        const Scene scene = read_scene(f->scene.value());
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        for (const auto& [w, h, s] : {std::tuple{620, 330, 1.0}, std::tuple{block.w(), block.h(), 2.0}}) {
            dump("overhang at the left", index, *f, w, h);
            const std::vector<Op> ops = recorded(*f, w, h, s);
            const int W = static_cast<int>(std::trunc(w * s)), H = static_cast<int>(std::trunc(h * s));
            const std::string found = cut_faults(scene, ops, W, H, s) +
                                      cut_placement_faults(scene, ops, W, H, s, f->caption, true) +
                                      reaction_veil_faults(scene, ops, W, H, s) +
                                      arc_reach_faults(scene, ops, W, H, s) + legend_faults(scene, ops, W, H, s);
            if (!found.empty())
                out << " figure " << index << " \"" << f->caption << "\" at " << w << " x " << h << " scale "
                    << core::num::general(s, 3) << ":\n"
                    << found;
        }
    }
    EXPECT_EQ(cuts, 5);
    EXPECT_EQ(out.str(), "");
}

// The same beam's reaction Ax: the load's part along the beam, 20 cos 60°
// = 10 kN to the left, is taken by the pin A alone, so Ax = 10.00 kN.  A
// cut figure whose kept segment holds A names it with that value, as it
// does Ay, and the step's text says so; one whose kept segment stops
// short of A (the regions on the overhang) names it without one.  The
// label is also drawn, not left out for room.
TEST(CutFigure, AReactionAlongTheBeamOnTheKeptSegmentIsNamedWithItsValue) {
    const sch::DocumentPtr doc = solved(overhang_at_the_left(), "moment_distribution");
    ASSERT_TRUE(doc);
    int kept = 0, short_of_a = 0;
    for (const sch::Section& section : doc->sections)
        for (const sch::Step& step : section.steps) {
            if (!step.figure || step.figure->kind != "cut") continue;
            const sch::Figure& f = *step.figure;
            const std::string& caption = f.caption;
            SCOPED_TRACE(caption);
            // "Section cut in region k (x0 ≤ x < x1 m)."
            const double x0 = std::stod(caption.substr(caption.find('(') + 1));
            const bool holds_a = x0 >= 2.0;
            (holds_a ? kept : short_of_a) += 1;
            const Scene scene = read_scene(f.scene.value());
            std::string ax, ay;
            for (const SceneReaction& r : scene.reactions)
                if (r.label && r.label->rfind("Ax", 0) == 0) ax = *r.label;
                else if (r.label && r.label->rfind("Ay", 0) == 0) ay = *r.label;
            EXPECT_EQ(ax, holds_a ? "Ax = 10.00 kN" : "Ax");
            EXPECT_EQ(ay.find(" = ") != std::string::npos, holds_a) << ay;
            EXPECT_EQ(step.explanation.find("Ax = 10.00 kN") != std::string::npos, holds_a) << step.explanation;
            const std::vector<Op> ops = recorded(f, 620, 330, 1.0);
            EXPECT_TRUE(std::any_of(ops.begin(), ops.end(), [&](const Op& op) { return op.kind == "text" && op.text == ax; }))
                << "\"" << ax << "\" not drawn";
        }
    EXPECT_EQ(short_of_a, 2);
    EXPECT_EQ(kept, 3);
}

// A propped cantilever of 6 m, a roller at A and a fixed end at B, with
// 30 kN at 3.00 m leaning 60 degrees below the horizontal toward B: its
// part along the beam, 30 cos 60° = 15.00 kN, is taken by B alone, so the
// beam left of the load carries no axial force and right of it 15.00 kN of
// compression.  Each cut's step solves for N, drawn as tension; its figure
// draws N as its text says, with V and M: an arrow in the unknowns' colour
// along the member from beside the zigzag, pointing away from the face on
// the side away from the kept segment, named "N" nearer it than any other
// mark (and V and M each by its own mark), at the viewer's sizes and the
// page's.
TEST(CutFigure, AnInclinedLoadsCutDrawsItsAxialForceAsTensionWithShearAndMoment) {
    const double c = std::cos(std::numbers::pi / 3.0), sn = std::sin(std::numbers::pi / 3.0);
    const ms::StructuralModel model({ms::Node(1, 0, 0), ms::Node(2, 6, 0)}, {bar(1, 1, 2)},
                                    {ms::Support(1, "roller"), ms::Support(2, "fixed")}, {},
                                    {ms::MemberLoad(1, 1, "point", 3.0, std::nullopt, c, -sn, 30.0)});
    const sch::DocumentPtr doc = solved(model, "moment_distribution");
    ASSERT_TRUE(doc);
    int compressed = 0;
    for (const sch::Section& section : doc->sections)
        for (const sch::Step& step : section.steps) {
            if (!step.figure || step.figure->kind != "cut") continue;
            SCOPED_TRACE(step.figure->caption);
            EXPECT_NE(step.explanation.find("The axial force N at the cut is drawn as tension."), std::string::npos);
            const double x0 = std::stod(step.figure->caption.substr(step.figure->caption.find('(') + 1));
            std::string n_result, n_sum;
            for (const sch::Equation& e : step.equations) {
                if (e.role == "result" && e.latex.rfind("N(x) = ", 0) == 0) n_result = e.latex;
                if (e.role == "substituted" && e.latex.rfind("N(x)", 0) == 0) n_sum = e.latex;
            }
            if (x0 >= 3.0) {
                // The printed sum solved gives the printed N, sign and all.
                EXPECT_EQ(n_sum, "N(x) + 15.00 = 0");
                EXPECT_EQ(n_result.rfind("N(x) = -15.00", 0), 0u) << n_result;
                EXPECT_NE(n_result.find("compression"), std::string::npos) << n_result;
                ++compressed;
            } else {
                EXPECT_EQ(n_result.rfind("N(x) = 0", 0), 0u) << n_result;
            }
        }
    EXPECT_EQ(compressed, 1);
    const Palette pal;
    int cuts = 0;
    const std::string found = faults_of_figures(*doc, "cut", "inclined load on a propped cantilever", [&](const Drawn& d) {
        std::ostringstream out;
        const auto letter = [&](const char* name) -> const Op* {
            for (const Op& t : d.ops)
                if (t.kind == "text" && t.text == name && t.color == pal.unknown) return &t;
            return nullptr;
        };
        for (const char* name : {"N", "V", "M"})
            if (letter(name) == nullptr) out << "  no \"" << name << "\" drawn\n";
        const Op* zig = nullptr;
        for (const Op& op : d.ops)
            if (op.kind == "polyline" && op.color == pal.hil && op.pts.size() == 7) zig = &op;
        if (zig == nullptr) return out.str() + "  no zigzag drawn\n";
        Pt mid{0.0, 0.0};
        for (const Pt& q : zig->pts) mid = {mid.x + q.x / 7.0, mid.y + q.y / 7.0};
        // (The beam is level and the kept segment is on the left.)
        int axial = 0;
        for (std::size_t k = 0; k + 1 < d.ops.size(); ++k) {
            const Op &line = d.ops[k], &head = d.ops[k + 1];
            if (line.kind != "line" || line.color != pal.unknown || head.kind != "polygon" || !head.fill ||
                *head.fill != pal.unknown || line.pts.size() != 2)
                continue;
            const Pt tail = line.pts[0], tip = line.pts[1];
            if (std::fabs(tip.y - tail.y) > 0.5 || std::fabs(tail.y - mid.y) > 10.0 * d.s) continue;
            if (tail.x > mid.x + 3.0 * d.s && tip.x > tail.x + 10.0 * d.s && tail.x < mid.x + 12.0 * d.s) ++axial;
        }
        if (axial != 1) out << "  " << axial << " arrows along the beam pulling the cut's face, not 1\n";
        out << cut_faults(d.scene, d.ops, d.W, d.H, d.s) << figure_test::cut_crowding_faults(d.ops, d.s);
        return out.str();
    }, cuts);
    EXPECT_EQ(cuts, 2);
    EXPECT_EQ(found, "");
}

// A beam with a 2 m overhang D–A (5 kN down at the tip D), rollers at A
// (2 m) and B (8 m) and a fixed end at C (14 m); a clockwise couple of
// 15 kN·m at 4 m, 4 -> 10 kN/m over 5..8 m and 10 kN 60 degrees below the
// horizontal at 11 m (EI = 20,000 kN·m²), solved by slope-deflection.
// The region 4 <= x < 5 lies between the couple and the distributed load,
// 1 m long: its cut stands where the zigzag, the shear's arrow and the
// moment's arc keep off the couple's arc (at the region's middle, 0.5 m
// from the couple, the arc's head touched the zigzag and the shear's
// arrow started under the arc).  Every cut figure of it is checked as the
// generated ones are, and as the beams above.
ms::StructuralModel couple_between_rollers() {
    const double c = std::cos(std::numbers::pi / 3.0), s = std::sin(std::numbers::pi / 3.0);
    return ms::StructuralModel(
        {ms::Node(1, 0.0, 0.0), ms::Node(2, 2.0, 0.0), ms::Node(3, 8.0, 0.0), ms::Node(4, 14.0, 0.0)},
        {test_support::beam_member(1, 1, 2), test_support::beam_member(2, 2, 3), test_support::beam_member(3, 3, 4)},
        {ms::Support(2, "roller"), ms::Support(3, "roller"), ms::Support(4, "fixed")}, {ms::NodalLoad(1, 1, 0.0, -5.0, 0.0)},
        {test_support::couple_load(1, 2, 2.0, -15.0), test_support::linear_load(2, 2, 3.0, 6.0, 4.0, 10.0),
         test_support::point_load(3, 3, 3.0, 10.0, c, -s)});
}

TEST(CutFigure, ACutBesideACoupleKeepsOffItsArc) {
    const ms::StructuralModel model = couple_between_rollers();
    const sch::DocumentPtr doc = solved(model, "slope_deflection");
    ASSERT_TRUE(doc);
    std::ostringstream out;
    int index = 0, cuts = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        ++index;
        if (f->kind != "cut") continue;
        ++cuts;
        const Scene scene = read_scene(f->scene.value());
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        for (const auto& [w, h, s] : {std::tuple{620, 330, 1.0}, std::tuple{880, 420, 0.75}, std::tuple{block.w(), block.h(), 2.0}}) {
            const std::vector<Op> ops = recorded(*f, w, h, s);
            const int W = static_cast<int>(std::trunc(w * s)), H = static_cast<int>(std::trunc(h * s));
            const std::string found = figure_test::cut_force_faults(ops, s) + figure_test::cut_crowding_faults(ops, s) +
                                      cut_faults(scene, ops, W, H, s);
            if (const char* folder = std::getenv("QV_CUTS_PNG"); folder != nullptr && *folder != 0)
                figure_test::write_figure_png(folder, "couple between rollers " + std::to_string(index) + " " +
                                                          std::to_string(w) + " " + core::num::general(s, 3), *f, w, h, s);
            if (!found.empty())
                out << " figure " << index << " \"" << f->caption << "\" at " << w << " x " << h << " scale "
                    << core::num::general(s, 3) << ":\n"
                    << found;
        }
    }
    EXPECT_EQ(cuts, 6);
    EXPECT_EQ(out.str(), "");
}

// Beams whose point loads stand at and near the places their worked
// solutions cut, as a seeded generator makes them (two forces a short way
// apart, upright or leaning either way, one by a support, one at an
// overhang's tip; couples by them, at a support and at a Gerber beam's
// hinge): on every cut figure, by a method offered for each in turn, the
// moment's arc crosses no force's arrow (a resultant's dashes taken as one
// shaft), no couple's or reaction's arc and no load's name, nor does the
// shear's arrow cross a point load's arrow or name, at the viewer's sizes
// and the page's.
// The faults of a beam-cut figure's kept part as named (empty where there
// are none): a distributed load over the cut acts on the kept part too, so
// its name (with its value or without) stands in full colour, its middle
// on the kept side of the zigzag, not over the faint discarded run; and a
// reaction drawn in full colour carries its value ("Ax = 8.00 kN", not
// "Ax" alone; a zero one acts on the kept part not at all and is not
// drawn).  A figure with no single cut is not looked at.
std::string kept_part_name_faults(const std::vector<Op>& ops, double s, const Scene& scene) {
    const Palette pal;
    const Op* zig = nullptr;
    for (const Op& z : ops)
        if (z.kind == "polyline" && z.color == pal.hil && z.pts.size() == 7) {
            if (zig != nullptr) return "";
            zig = &z;
        }
    if (zig == nullptr || scene.cuts.size() != 1 || !scene.cuts[0].a || !scene.cuts[0].keep) return "";
    const SceneCut& cut = scene.cuts[0];
    double zx = 0.0;
    for (const Pt& q : zig->pts) zx += q.x / static_cast<double>(zig->pts.size());
    const bool kept_left = *cut.keep == "left";
    const auto box_pts = [](const Box& b) { return std::vector<Pt>{{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}}; };
    // (The legend below the drawing, under its lowest mark, names them all.)
    double lowest = -1e300;
    for (const Op& op : ops)
        if (op.kind != "text" && op.kind != "rectangle")
            for (const Pt& q : op.kind == "arc" || op.kind == "ellipse" ? std::vector<Pt>{{op.box.x0, op.box.y1}} : op.pts)
                lowest = std::max(lowest, q.y);
    std::ostringstream out;
    for (const SceneLoad& ld : scene.loads) {
        if (!ld.label || !ld.member || *ld.member != cut.member || !ld.a || !ld.b || ld.unknown) continue;
        if (!(std::min(*ld.a, *ld.b) < *cut.a - 1e-9 && std::max(*ld.a, *ld.b) > *cut.a + 1e-9)) continue;
        const std::string& full = *ld.label;
        const std::string name = full.substr(0, full.find(" = "));
        for (std::size_t k = 0; k < ops.size(); ++k) {
            const Op& t = ops[k];
            if (t.kind != "text" || t.color == pal.unknown || (t.text != full && t.text != name) || t.box.y0 > lowest) continue;
            const double mid = (t.box.x0 + t.box.x1) / 2.0;
            if (veiled(ops, k, box_pts(t.box)))
                out << "  \"" << t.text << "\" of a load over the cut is drawn faint\n";
            else if (kept_left ? mid > zx + 1.0 * s : mid < zx - 1.0 * s)
                out << "  \"" << t.text << "\" of a load over the cut stands over the discarded part, " << std::lround(std::fabs(mid - zx))
                    << " px past the cut\n";
        }
    }
    for (std::size_t k = 0; k < ops.size(); ++k) {
        const Op& t = ops[k];
        if (t.kind != "text" || t.color != pal.react || t.text.empty() || t.text.find(" = ") != std::string::npos ||
            t.box.y0 > lowest)
            continue;
        if (veiled(ops, k, box_pts(t.box))) continue;
        out << "  the reaction \"" << t.text << "\" is drawn without its value\n";
    }
    return out.str();
}

constexpr std::uint64_t LOADS_BY_CUTS_SEEDS[] = {82, 3, 11};
constexpr int LOADS_BY_CUTS_PER_SEED = 12;

// The faults `check` finds on every cut figure of the generated beam `k`
// of `seed`, solved by a method offered for it (each beam by another in
// turn), at the viewer's sizes and the page's; "" where there are none.
// How many cut figures it has goes to `cuts`.
// (Of the structure `g`, solved by the method `turn` picks of those
// offered, counted round; with `narrow`, also in a narrow viewer on a
// screen of 1.25 px a point, where the sketch has the least room.)
template <typename Check>
std::string structure_cut_faults(const figure_test::GeneratedStructure& g, std::size_t turn, const Check& check, int& cuts,
                                 bool narrow = false) {
    const auto cls = ac::classify(g.model);
    if (cls->stability() != "Stable") return g.name + " is not stable";
    std::vector<std::string> methods;
    for (const auto& m : cls->methods())
        if (m.selectable() && m.category() != "deflection") methods.push_back(m.code());
    if (methods.empty()) return g.name + " has no method";
    const std::string method = methods[turn % methods.size()];
    const sch::DocumentPtr doc = solved(g.model, method.c_str());
    if (!doc) return g.name + " is not solved by " + method;
    std::ostringstream out;
    int index = 0;
    cuts = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        ++index;
        if (f->kind != "cut") continue;
        ++cuts;
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        std::vector<std::tuple<int, int, double>> sizes{{620, 330, 1.0}, {880, 420, 0.75}, {block.w(), block.h(), 2.0}};
        if (narrow) sizes.emplace_back(500, 300, 1.25);
        for (const auto& [w, h, s] : sizes) {
            const std::vector<Op> ops = recorded(*f, w, h, s);
            std::string found;
            if constexpr (std::is_invocable_v<const Check&, const std::vector<Op>&, double, const Scene&>)
                found = check(ops, s, read_scene(f->scene.value()));
            else
                found = check(ops, s);
            // (QV_CUTS_PNG: the figures found wanting, as checked.)
            if (const char* folder = std::getenv("QV_CUTS_PNG"); folder != nullptr && *folder != 0 && !found.empty())
                figure_test::write_figure_png(folder, g.name + " " + std::to_string(index) + " " + std::to_string(w) + " " +
                                                          core::num::general(s, 3), *f, w, h, s);
            if (!found.empty())
                out << " figure " << index << " \"" << f->caption << "\" at " << w << " x " << h << " scale "
                    << core::num::general(s, 3) << ":\n"
                    << found;
        }
    }
    return out.str().empty() ? "" : g.name + " by " + method + ":\n" + out.str();
}

template <typename Check>
std::string generated_cut_faults(std::uint64_t seed, int k, const Check& check, int& cuts) {
    return structure_cut_faults(figure_test::generated_loads_by_cuts(seed, LOADS_BY_CUTS_PER_SEED)[static_cast<std::size_t>(k)],
                                static_cast<std::size_t>(k + static_cast<int>(seed)), check, cuts);
}

class LoadsByCuts : public ::testing::TestWithParam<std::tuple<std::uint64_t, int>> {};

TEST_P(LoadsByCuts, TheInternalForcesKeepOffTheLoadsArrowsAndNames) {
    const auto [seed, k] = GetParam();
    int cuts = 0;
    // (And the loads on the discarded part are drawn faint, names and all.)
    const auto check = [](const std::vector<Op>& ops, double s, const Scene& scene) {
        return figure_test::cut_force_faults(ops, s) + figure_test::cut_discarded_part_load_faults(ops, s, scene);
    };
    EXPECT_EQ(generated_cut_faults(seed, k, check, cuts), "");
    EXPECT_GT(cuts, 0);
}

// Nor do they crowd: the shear's arrow meets no couple's arc nor reaction,
// the zigzag no couple's arc, and each letter stands nearer its own mark
// than any other force's, also in the short regions beside a support that
// carries a couple or a load (the figure, a sketch, gives each stretch
// between its events room of its own).
TEST_P(LoadsByCuts, TheInternalForcesAndTheirLettersHaveRoomOfTheirOwn) {
    const auto [seed, k] = GetParam();
    int cuts = 0;
    EXPECT_EQ(generated_cut_faults(seed, k, figure_test::cut_crowding_faults, cuts), "");
    EXPECT_GT(cuts, 0);
}

// The kept part of every cut figure names what acts on it in full: a
// distributed load over the cut, its name beside the kept run (it had stood
// faint over the discarded one), each reaction with its value (a pin's
// zero level reaction stood as "Ax").
TEST_P(LoadsByCuts, TheKeptPartsLoadsAndReactionsAreNamedInFull) {
    const auto [seed, k] = GetParam();
    int cuts = 0;
    EXPECT_EQ(generated_cut_faults(seed, k, kept_part_name_faults, cuts), "");
    EXPECT_GT(cuts, 0);
}

// A cut figure is a free body sketched: on a 10 m beam with a load 0.3 m
// from A and the cut halfway to it, the stretch behind the cut is drawn
// 1.6 x 52 px wide and the one ahead of it 52 px (at the figure's scale),
// the rest of the beam narrowed to keep its length; the load and the cut
// move with their stretches, and its lengths are not dimensioned.  A beam
// whose stretches all have that room is drawn to scale, its dimensions
// kept.
TEST(CutFigure, AShortRegionIsSketchedWideEnoughForItsCut) {
    const auto beam = [](double load_at, double cut_at) {
        Scene sc;
        sc.nodes = {{"A", 0.0, 0.0}, {"B", 10.0, 0.0}};
        SceneMember m;
        m.key = "1";
        m.i = "A";
        m.j = "B";
        sc.members = {m};
        sc.supports = {{"A", "pin"}, {"B", "roller"}};
        SceneLoad p;
        p.type = "point";
        p.member = "1";
        p.a = load_at;
        p.dx = 0.0;
        p.dy = -20.0;
        sc.loads = {p};
        SceneCut c;
        c.member = "1";
        c.a = cut_at;
        c.keep = "left";
        c.from = "A";
        sc.cuts = {c};
        for (const auto& [from, to] : {std::pair{0.0, load_at}, std::pair{load_at, 10.0}}) {
            SceneDimension dm;
            dm.axis = "x";
            dm.from = from;
            dm.to = to;
            dm.label = core::num::fixed_display(to - from, 2) + " m";
            sc.dimensions.push_back(dm);
        }
        return sc;
    };
    for (const auto& [w, h, s] : {std::tuple{620, 330, 1.0}, std::tuple{574, 170, 2.0}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + " at " + std::to_string(s));
        const int W = static_cast<int>(w * s), H = static_cast<int>(h * s);
        const Scene sketch = as_drawn(beam(0.3, 0.15), W, H, s);
        ASSERT_FALSE(sketch.sketch.empty());
        const double px = View(sketch, W, H, s).scale;
        const double cut = drawn_x(sketch, 0.15), load = drawn_x(sketch, 0.3);
        EXPECT_NEAR(cut * px, 1.6 * 52.0 * s, 1e-9 * W);
        EXPECT_NEAR((load - cut) * px, 52.0 * s, 1e-9 * W);
        EXPECT_DOUBLE_EQ(drawn_x(sketch, 10.0), 10.0);
        EXPECT_NEAR(*sketch.cuts[0].a, cut, 1e-12);
        EXPECT_NEAR(*sketch.loads[0].a, load, 1e-12);
        // (The rest narrowed in proportion: its middle halfway along it.)
        EXPECT_NEAR(drawn_x(sketch, 5.15), (load + 10.0) / 2.0, 1e-12);
        // (A chain of lengths over it would not read true.)
        EXPECT_TRUE(sketch.dimensions.empty());
        const Scene to_scale = as_drawn(beam(6.0, 3.0), W, H, s);
        EXPECT_TRUE(to_scale.sketch.empty());
        EXPECT_EQ(*to_scale.cuts[0].a, 3.0);
        EXPECT_EQ(to_scale.dimensions.size(), 2u);
    }
}

// A sketched cut figure says it is not to scale, in its legend; one drawn
// to scale does not.  (On the 12 m beam under a uniform load with 30 kN at
// 1.5 m, 880 px wide: the stretch behind the first region's cut is 0.75 m,
// well short of its 83 px at under 75 px a metre; the second's stretches
// are 1.5 m and 5.25 m long, each wider than 52 px.)
TEST(CutFigure, ASketchedCutFigureSaysItIsNotToScale) {
    const Case c = cases()[1];
    const sch::DocumentPtr doc = solved(c.model);
    ASSERT_TRUE(doc);
    std::vector<bool> noted;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        if (f->kind != "cut") continue;
        const std::vector<Op> ops = recorded(*f, 880, 420, 1.0);
        noted.push_back(std::any_of(ops.begin(), ops.end(), [](const Op& op) {
            return op.kind == "text" && op.text.find("Not to scale") != std::string::npos;
        }));
    }
    EXPECT_EQ(noted, (std::vector<bool>{true, false}));
}

// Of those beams, the ones whose cut stands in a short region beside a
// couple (at a pin with a force leaning onto it, beside a roller, on a
// span): the couple's arc turns off the cut's zigzag and the shear's
// arrow, head and all, where it can do so without meeting a load's
// arrow (the arc had come onto the shear's arrow, or onto the zigzag).
TEST(CutFigure, ACoupleBesideAShortRegionsCutTurnsOffItsZigzagAndShear) {
    const auto arc_faults = [](const std::vector<Op>& ops, double s) {
        std::istringstream lines(figure_test::cut_crowding_faults(ops, s));
        std::string out;
        for (std::string line; std::getline(lines, line);)
            if (line.find("meets the load's arc") != std::string::npos) out += line + "\n";
        return out;
    };
    for (const auto& [seed, k] : {std::pair<std::uint64_t, int>{82, 2}, {11, 7}, {11, 10}}) {
        int cuts = 0;
        EXPECT_EQ(generated_cut_faults(seed, k, arc_faults, cuts), "");
        EXPECT_GT(cuts, 0);
    }
}

// Of those beams, cut figures where no place close by a letter's own mark
// reads as its own: the letter stands on a leader from its mark, also one
// that starts beside the member (over its outline, not across it), else
// smaller by its mark, clear of the labels, rather than nearer another
// force (it stood by a load's arrow, a reaction's or the other internal
// force's, 20 to 50 px from its own).  Each case: the beam, its cut's
// region, the figure's width as drawn and the letter.
TEST(CutFigure, ALetterWithNoFreePlaceByItsMarkStandsOnALeaderRatherThanByAnotherForce) {
    struct Case {
        std::uint64_t seed;
        int k;
        const char* region;
        int width;
        const char* letter;
    };
    const Case cases[] = {{11, 6, "region 6 (", 574, "M"}, {3, 7, "region 5 (", 880, "V"}, {82, 11, "region 5 (", 574, "M"},
                          {82, 7, "region 6 (", 574, "M"}, {82, 8, "region 4 (", 620, "V"}, {82, 8, "region 1 (", 574, "M"}};
    const auto letter_faults = [](const std::vector<Op>& ops, double s) {
        std::istringstream lines(figure_test::cut_crowding_faults(ops, s));
        std::string out;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("  \"", 0) == 0) out += line + "\n";
        return out;
    };
    for (const Case& c : cases) {
        int cuts = 0;
        const std::string found = generated_cut_faults(c.seed, c.k, letter_faults, cuts);
        const std::string at = " at " + std::to_string(c.width) + " x ";
        std::istringstream lines(found);
        std::string faults;
        bool in_case = false;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(" figure ", 0) == 0) in_case = line.find(c.region) != std::string::npos && line.find(at) != std::string::npos;
            if (in_case && line.rfind(std::string("  \"") + c.letter + "\"", 0) == 0) faults += line + "\n";
        }
        EXPECT_EQ(faults, "") << "beam " << c.k << " of seed " << c.seed;
        EXPECT_GT(cuts, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Generated, LoadsByCuts,
                         ::testing::Combine(::testing::ValuesIn(LOADS_BY_CUTS_SEEDS), ::testing::Range(0, LOADS_BY_CUTS_PER_SEED)),
                         [](const ::testing::TestParamInfo<std::tuple<std::uint64_t, int>>& info) {
                             return "seed_" + std::to_string(std::get<0>(info.param)) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

// Gerber beams whose loads of every kind (upright and leaning forces,
// uniform, triangular, trapezoidal and partial loads, couples) stand at
// and near their hinges and the places their worked solutions cut, as a
// seeded generator makes them, each by a method offered for it in turn, at
// the viewer's sizes, the page's and a narrow viewer's: on every cut
// figure the shear's arrow keeps a clear gap from every point load's arrow
// and stands neither in line with one nor beside it (above the member, it
// stood 3 px beside a force at the support behind the cut; below it, it
// carried on the arrow of a force just behind the cut), and the moment's
// arc and the shear's arrow cross no force's arrow nor name; a distributed
// load over the cut ends there for the kept part, its line and arrows past
// the cut faint as the rest of the discarded part (its line ran on in full
// over the faint part); and a load acting on that part is drawn faint, its
// name too where the figure writes it short (with its value in the legend:
// "P5" stood in full over the faint part).
constexpr std::uint64_t GERBER_CUTS_SEEDS[] = {82, 3, 30, 38};
constexpr int GERBER_CUTS_PER_SEED = 12;

class GerberCuts : public ::testing::TestWithParam<std::tuple<std::uint64_t, int>> {};

TEST_P(GerberCuts, TheInternalForcesKeepClearOfTheLoadsAndTheDiscardedPartIsFaint) {
    const auto [seed, k] = GetParam();
    int cuts = 0;
    const auto check = [](const std::vector<Op>& ops, double s, const Scene& scene) {
        return figure_test::cut_force_faults(ops, s) + figure_test::cut_discarded_load_faults(ops, s) +
               figure_test::cut_discarded_part_load_faults(ops, s, scene);
    };
    EXPECT_EQ(structure_cut_faults(figure_test::generated_gerber_loads_by_cuts(seed, GERBER_CUTS_PER_SEED)[static_cast<std::size_t>(k)],
                                   static_cast<std::size_t>(k + static_cast<int>(seed)), check, cuts, true),
              "");
    EXPECT_GT(cuts, 0);
}

// Nor on a Gerber beam: "Ax" stood without its value on its cut figures.
TEST_P(GerberCuts, TheKeptPartsLoadsAndReactionsAreNamedInFull) {
    const auto [seed, k] = GetParam();
    int cuts = 0;
    EXPECT_EQ(structure_cut_faults(figure_test::generated_gerber_loads_by_cuts(seed, GERBER_CUTS_PER_SEED)[static_cast<std::size_t>(k)],
                                   static_cast<std::size_t>(k + static_cast<int>(seed)), kept_part_name_faults, cuts, true),
              "");
    EXPECT_GT(cuts, 0);
}

// Nor do the cut's forces and their letters crowd the other marks there,
// in the narrow viewer (500 x 300 at 1.25 px a point) and on the page
// (574 x 232 at 2) too: beside a support, its reaction's arrow and the
// shear's arrow had left "M" no free place by its arc, and it stood 18 to
// 32 px off it, nearer the shear's or the reaction's arrow.
TEST_P(GerberCuts, TheInternalForcesAndTheirLettersHaveRoomOfTheirOwn) {
    const auto [seed, k] = GetParam();
    int cuts = 0;
    EXPECT_EQ(structure_cut_faults(figure_test::generated_gerber_loads_by_cuts(seed, GERBER_CUTS_PER_SEED)[static_cast<std::size_t>(k)],
                                   static_cast<std::size_t>(k + static_cast<int>(seed)), figure_test::cut_crowding_faults, cuts, true),
              "");
    EXPECT_GT(cuts, 0);
}

INSTANTIATE_TEST_SUITE_P(Generated, GerberCuts,
                         ::testing::Combine(::testing::ValuesIn(GERBER_CUTS_SEEDS), ::testing::Range(0, GERBER_CUTS_PER_SEED)),
                         [](const ::testing::TestParamInfo<std::tuple<std::uint64_t, int>>& info) {
                             return "seed_" + std::to_string(std::get<0>(info.param)) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace

namespace {

// How many labels the document (PDF) drawing of each cut figure of `doc`
// leaves out for room, a line for each figure that leaves any out (its
// number and caption, its load labels, reactions and joint letters).
std::string document_cut_labels_left_out(const sch::SolutionDocument& doc) {
    std::ostringstream out;
    int index = 0;
    for (const sch::Figure* f : test_support::figures_of(doc)) {
        ++index;
        if (f->kind != "cut") continue;
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        RenderContext last;
        dt::render_on(
            f->scene.value(), block.w(), block.h(), 2.0, f->highlights,
            [](int cw, int ch) { return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch)); }, &last,
            RenderOptions{.document = true});
        if (const char* folder = std::getenv("QV_CUTS_PNG"); folder != nullptr && *folder != 0) {
            const std::string png = platform::gfx::png_bytes(
                render(f->scene.value(), block.w(), block.h(), 2.0, f->highlights,
                       {.document = true}));
            if (std::FILE* fp = std::fopen((std::string(folder) + "/document cut " + std::to_string(index) + ".png").c_str(), "wb")) {
                std::fwrite(png.data(), 1, png.size(), fp);
                std::fclose(fp);
            }
        }
        if (const auto n = last.load_labels_left_out + last.reactions_left_out + last.letters_left_out; n > 0)
            out << " figure " << index << " \"" << f->caption << "\": " << last.load_labels_left_out << " load labels, "
                << last.reactions_left_out << " reactions, " << last.letters_left_out << " joint letters left out\n";
    }
    return out.str();
}

}  // namespace

// A beam of one span with overhangs at both ends (the generated corpus's
// beam 5 of seed 6, 8.5 m long): point loads at its joints, a couple at
// the pin, an inclined load and a distributed load on each part.  The
// inclined load P6 on the right overhang starts at the roller B, where the
// span's distributed load ends and the overhang's begins: its tail stands
// on their outlines' end arrows, which close it in as their lines do, so
// that its name, with no room by its arrow, goes out on a leader past
// them.  Each cut figure as the PDF draws it names every load by its mark:
// also region 2's, where P6 is the discarded part's and its tail stands
// clear of the outlines, on the end of P5's arrow and of w2's line, whose
// rooms held every leader from it in (P6 went to the legend).
TEST(CutFigure, ADocumentCutFigureNamesALoadAtADistributedLoadsEndOnALeader) {
    const auto made = figure_test::generated_structures(6, 12);
    const auto g = std::find_if(made.begin(), made.end(), [](const auto& m) { return m.name.find("beam 5 ") != std::string::npos; });
    ASSERT_NE(g, made.end());
    ASSERT_EQ(g->model.nodes().size(), 4u);
    const sch::DocumentPtr doc =
        test_support::worked_solution(g->model, "direct_stiffness", {.deflection = "conjugate_beam"});
    ASSERT_TRUE(doc);
    EXPECT_EQ(document_cut_labels_left_out(*doc), "");
}
