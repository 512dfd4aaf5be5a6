// The canvas's own marks lie over nothing drawn, on the seeded corpus of
// structures with their loads (canvas_corpus.hpp):
//   - with a tool armed, its mode banner meets no label, line or fill, at
//     the view the program fits; zoomed in, it does wherever the canvas
//     has a free place for it along its top or bottom edge;
//   - the axis mark likewise, at the fitted view, zoomed out and zoomed in;
//   - the length shown while a member is drawn stands beside its
//     rubber-band line, within draw::LABEL_REACH, over no other label,
//     line or fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "canvas_corpus.hpp"
#include "canvas_reading.hpp"
#include "core/numtext.hpp"
#include "draw/load_overlays.hpp"
#include "draw/mode_banner.hpp"
#include "draw/placement.hpp"
#include "draw/render.hpp"
#include "draw/template_insert.hpp"

namespace {

using namespace canvas_corpus;

// The first of the items drawn (labels, lines, fills, backings) a box of
// the canvas meets, in words; empty where it meets nothing.
std::string what_meets(const Box& b, const Drawn& d) {
    for (const auto* group : {&d.load_labels, &d.joint_names, &d.other_texts})
        for (const Label& l : *group)
            if (meet(b, l.box)) return "label " + show(l);
    for (const auto& [load, segs] : d.load_marks)
        for (const Segment& s : segs)
            if (gap_within(b, s, 0.0) == 0.0) return "a mark of load " + core::num::integer(load);
    for (const Segment& s : d.lines)
        if (gap_within(b, s, 0.0) == 0.0)
            return "a line (" + core::num::fixed(s[0], 0) + ", " + core::num::fixed(s[1], 0) + " to " +
                   core::num::fixed(s[2], 0) + ", " + core::num::fixed(s[3], 0) + ")";
    for (const auto& [s, z] : d.dimension_lines)
        if (gap_within(b, s, 0.0) == 0.0) return "a dimension line";
    for (const auto& f : d.fills)
        if (over_fill(b, f)) return "a fill";
    for (const Box& k : d.backings)
        if (meet(b, k)) return "a label's backing or the note";
    return "";
}

// Whether the banner's box, grown by the room kept round it, is free
// somewhere along its own row at the canvas's top or the same row at the
// bottom (every 2 px from the edges).
bool room_along_edges(const Box& banner, const Drawn& d, double W, double H) {
    const double pad = draw::MODE_BANNER_PAD, w = banner[2] - banner[0] + 2 * pad, h = banner[3] - banner[1] + 2 * pad;
    const double top = std::min(banner[1] - pad, H - banner[3] - pad);
    for (const double y : {top, H - top - h})
        for (double x = draw::MODE_BANNER_EDGE; x + w <= W - draw::MODE_BANNER_EDGE; x += 2.0)
            if (what_meets({x, y, x + w, y + h}, d).empty()) return true;
    return false;
}

// With a tool armed, the banner that names it stands over no joint letter,
// load label, member, support, load mark or fill: at the view the program
// fits (the canvas of a laptop and of a large screen), where the top-left
// joint and the loads of the top storey come nearest the canvas's top-left
// corner; and zoomed in, wherever the canvas's edges have room for it.
TEST(CanvasLabelCorpus, ModeBannerLiesOverNothingDrawn) {
    std::vector<Drawing> corpus;
    for (const std::uint64_t seed : {11u, 29u, 47u, 83u}) {
        Rng r(seed);
        for (int k = 0; k < 3; ++k) {
            corpus.push_back(beam(r, seed * 10 + k));
            corpus.push_back(frame(r, seed * 10 + k));
            corpus.push_back(truss(r, seed * 10 + k));
            corpus.push_back(cable(r, seed * 10 + k));
        }
    }
    corpus.push_back(storey_frame(30, 25, "udl", 37));
    corpus.push_back(storey_frame(3, 2, "mixed", 5));
    corpus.push_back(storey_frame(1, 1, "udl", 1));
    const struct {
        double W, H;
    } canvases[] = {{1400, 900}, {980, 560}};
    for (Drawing& d : corpus)
        for (const auto& c : canvases)
            for (const char* text : {"PLACE TRAPEZOIDAL LOAD", "PLACE POINT LOAD"})
                for (const double factor : {1.0, 2.5}) {
                    draw::ViewState view;
                    draw::fit_view_to(*d.dg, c.W, c.H, view);
                    view.dimensions_visible = true;
                    const double mx = c.W / 2, my = c.H / 2, wx = (mx + view.origin[0]) / view.zoom,
                                 wy = (my + view.origin[1]) / view.zoom;
                    view.zoom *= factor;
                    view.origin = {wx * view.zoom - mx, wy * view.zoom - my};
                    IndexedCanvas canvas;
                    canvas.canvas_size = {int(c.W), int(c.H)};
                    draw::RenderContext rc{*d.dg, view, canvas, "SI", draw::make_letter_labels(*d.dg), {}};
                    draw::render(rc);
                    draw::LoadSetState sets;
                    draw::LoadOverlayContext ctx{*d.dg, view, sets, canvas, d.loads};
                    draw::draw_load_overlays(ctx);
                    draw::draw_mode_banner(canvas, text, "#16a34a");
                    const Drawn drawn = read(canvas, {});
                    ASSERT_TRUE(drawn.banner.has_value()) << d.name;
                    const Box b = *drawn.banner;
                    const std::string where = d.name + ", " + core::num::integer(std::int64_t(c.W)) + " x " +
                                              core::num::integer(std::int64_t(c.H)) + " canvas, " +
                                              core::num::fixed(factor, 1) + "x the fitted zoom, \"" + text + "\"";
                    EXPECT_TRUE(b[0] >= 0 && b[1] >= 0 && b[2] <= c.W && b[3] <= c.H) << where << ": banner off the canvas";
                    const std::string met = what_meets(b, drawn);
                    if (factor == 1.0) {
                        EXPECT_EQ(met, "") << where;
                    } else if (!met.empty()) {
                        EXPECT_FALSE(room_along_edges(b, drawn, c.W, c.H)) << where << ": meets " << met;
                    }
                }
}

// The corpus the canvas's own marks are checked on: the generated families
// at four seeds and the predefined storey frames, small to the largest.
std::vector<Drawing> edge_corpus() {
    std::vector<Drawing> corpus;
    for (const std::uint64_t seed : {11u, 29u, 47u, 83u}) {
        Rng r(seed);
        for (int k = 0; k < 3; ++k) {
            corpus.push_back(beam(r, seed * 10 + k));
            corpus.push_back(frame(r, seed * 10 + k));
            corpus.push_back(truss(r, seed * 10 + k));
            corpus.push_back(cable(r, seed * 10 + k));
        }
    }
    corpus.push_back(storey_frame(30, 25, "udl", 37));
    corpus.push_back(storey_frame(3, 2, "mixed", 5));
    corpus.push_back(storey_frame(1, 1, "udl", 1));
    // A predefined bridge truss, unloaded: rubber bands across its panels
    // cross members on either side wherever they run.
    Drawing pratt;
    pratt.name = "6-panel Pratt truss";
    EXPECT_TRUE(draw::insert_predefined_truss_at(draw::TemplateHost::plain(pratt.dg), "Pratt", 6.0, -1.5, 6, 12.0, 3.0));
    corpus.push_back(std::move(pratt));
    return corpus;
}

// The drawing with its letters, supports, dimensions and loads on a
// W x H canvas.
void draw_structure(Drawing& d, const draw::ViewState& view, IndexedCanvas& canvas, double W, double H) {
    canvas.canvas_size = {int(W), int(H)};
    draw::RenderContext rc{*d.dg, view, canvas, "SI", draw::make_letter_labels(*d.dg), {}};
    draw::render(rc);
    draw::LoadSetState sets;
    draw::LoadOverlayContext ctx{*d.dg, view, sets, canvas, d.loads};
    draw::draw_load_overlays(ctx);
}

// The axis mark stands over no joint letter, load label, member, support,
// load mark, dimension or fill: at the view the program fits and zoomed out
// (where the drawing leaves the canvas's corners free), and zoomed in
// wherever the canvas's top or bottom edge has room for it.  The banner
// drawn after it keeps off it at the fitted view.
TEST(CanvasLabelCorpus, AxisMarkLiesOverNothingDrawn) {
    std::vector<Drawing> corpus = edge_corpus();
    const struct {
        double W, H;
    } canvases[] = {{1400, 900}, {980, 560}};
    for (Drawing& d : corpus)
        for (const auto& c : canvases)
            for (const double factor : {0.4, 1.0, 2.5, 6.0}) {
                const draw::ViewState view = program_view(*d.dg, c.W, c.H, factor);
                IndexedCanvas canvas;
                draw_structure(d, view, canvas, c.W, c.H);
                const Drawn before = read(canvas, {});
                const auto mark = draw::draw_axis_mark(canvas, "#e5e7eb");
                const std::string where = place_name(d, c.W, c.H, factor);
                ASSERT_TRUE(mark.has_value()) << where;
                const Box b = *mark;
                EXPECT_TRUE(b[0] >= 0 && b[1] >= 0 && b[2] <= c.W && b[3] <= c.H) << where << ": axis mark off the canvas";
                const std::string met = what_meets(b, before);
                if (factor <= 1.0) {
                    EXPECT_EQ(met, "") << where;
                } else if (!met.empty()) {
                    EXPECT_FALSE(room_along_edges(b, before, c.W, c.H)) << where << ": axis mark meets " << met;
                }
                if (factor == 1.0) {
                    draw::draw_mode_banner(canvas, "PLACE TRAPEZOIDAL LOAD", "#16a34a");
                    const Drawn with_mark = read(canvas, {});
                    ASSERT_TRUE(with_mark.banner.has_value()) << where;
                    EXPECT_EQ(what_meets(*with_mark.banner, with_mark), "") << where << ": the banner";
                }
            }
}

// What of a drawing lies in a part of the canvas, for searches that look
// at one place many times.
Drawn within(const Drawn& d, const Box& r) {
    const auto seg_in = [&](const Segment& s) {
        return std::max(s[0], s[2]) >= r[0] && std::min(s[0], s[2]) <= r[2] && std::max(s[1], s[3]) >= r[1] &&
               std::min(s[1], s[3]) <= r[3];
    };
    Drawn out;
    for (const auto* group : {&d.load_labels, &d.joint_names, &d.other_texts})
        for (const Label& l : *group)
            if (meet(l.box, r)) out.other_texts.push_back(l);
    for (const auto& [load, segs] : d.load_marks)
        for (const Segment& s : segs)
            if (seg_in(s)) out.load_marks[load].push_back(s);
    for (const Segment& s : d.lines)
        if (seg_in(s)) out.lines.push_back(s);
    for (const auto& [s, z] : d.dimension_lines)
        if (seg_in(s)) out.dimension_lines.push_back({s, z});
    for (const auto& f : d.fills) {
        Box fb{f[0], f[1], f[0], f[1]};
        for (std::size_t k = 0; k + 1 < f.size(); k += 2)
            fb = {std::min(fb[0], f[k]), std::min(fb[1], f[k + 1]), std::max(fb[2], f[k]), std::max(fb[3], f[k + 1])};
        if (fb[0] <= r[2] && r[0] <= fb[2] && fb[1] <= r[3] && r[1] <= fb[3]) out.fills.push_back(f);
    }
    for (const Box& k : d.backings)
        if (meet(k, r)) out.backings.push_back(k);
    return out;
}

// The gap from a box to the nearest of `lines`, infinity where none is
// within `limit`.
double nearest_length_line(const Box& b, const std::vector<Segment>& lines, double limit) {
    double g = std::numeric_limits<double>::infinity();
    for (const Segment& s : lines) g = std::min(g, gap_within(b, s, std::min(g, limit)));
    return g;
}

// Whether a w x h box has a clear place beside the segment: its middle by
// the segment's middle draw::LENGTH_PREVIEW_SPAN, off it and within
// draw::LABEL_REACH of it, on the canvas, with 3 px round it free of
// everything drawn (looked for every 3 px along the segment and away from
// it); given `length_lines`, one where each of them stands 3 px farther
// off than the segment.
bool room_beside(const Segment& band, double w, double h, const Drawn& d, double W, double H,
                 const std::vector<Segment>* length_lines = nullptr) {
    const double reach = draw::LABEL_REACH;
    const Drawn near = within(d, {std::min(band[0], band[2]) - reach - w, std::min(band[1], band[3]) - reach - h,
                                  std::max(band[0], band[2]) + reach + w, std::max(band[1], band[3]) + reach + h});
    const double L = std::hypot(band[2] - band[0], band[3] - band[1]);
    const double nx = -(band[3] - band[1]) / std::max(L, 1.0), ny = (band[2] - band[0]) / std::max(L, 1.0);
    const double end = (1.0 + draw::LENGTH_PREVIEW_SPAN) / 2 * L;
    for (double s = (1.0 - draw::LENGTH_PREVIEW_SPAN) / 2 * L; s <= end; s += 3.0)
        for (double off = 0.0; off <= reach + (w + h) / 2; off += 3.0)
            for (const double side : {1.0, -1.0}) {
                const double cx = band[0] + (band[2] - band[0]) * s / std::max(L, 1.0) + side * nx * off;
                const double cy = band[1] + (band[3] - band[1]) * s / std::max(L, 1.0) + side * ny * off;
                const Box b{cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
                if (b[0] < 0 || b[1] < 0 || b[2] > W || b[3] > H) continue;
                const double gap = draw::box_gap(b, band);
                const Box clear{b[0] - 3, b[1] - 3, b[2] + 3, b[3] + 3};
                if (gap > 3.0 && gap <= reach && what_meets(clear, near).empty() &&
                    (!length_lines || nearest_length_line(b, *length_lines, gap + 3.0) >= gap + 3.0))
                    return true;
            }
    return false;
}

// The texts of a drawing alone: its labels, joint letters and the others.
Drawn texts_of(const Drawn& d) {
    Drawn out;
    out.load_labels = d.load_labels;
    out.joint_names = d.joint_names;
    out.other_texts = d.other_texts;
    return out;
}

// While a member is drawn, its length stands beside the dashed line from
// the joint it starts at to the joint under the pointer: by the line's
// middle, within reach of it and off it, on the canvas; over no joint
// letter, load label, dimension, member, support, load mark or fill
// wherever such a place beside the line is free; and with no member or
// dimension line nearer it (which the length would be read as) wherever
// such a place is free.  Over no other text at all: only where every place
// within reach meets one does it stand farther off.  The lines run between
// joints picked from each drawing, across it as well as between
// neighbours, on a large canvas and on one the size of a laptop's drafting
// area.
TEST(CanvasLabelCorpus, LengthWhileDrawingStandsBesideItsLineOverNothingElse) {
    std::vector<Drawing> corpus = edge_corpus();
    int checked = 0;
    for (Drawing& d : corpus)
        for (const auto& [W, H, factor] : {std::array<double, 3>{1400, 900, 1.0}, {1400, 900, 2.5}, {745, 600, 1.0}}) {
            const draw::ViewState view = program_view(*d.dg, W, H, factor);
            IndexedCanvas canvas;
            draw_structure(d, view, canvas, W, H);
            const Drawn drawn = read(canvas, {});
            const Drawn texts = texts_of(drawn);
            // The lines a length would be read as: the members' (their
            // middle lines) and the dimension lines.
            std::vector<Segment> length_lines;
            for (const auto& m : d.dg->members) {
                const auto a = draw::to_canvas(view, m.x0, m.y0), b = draw::to_canvas(view, m.x1, m.y1);
                length_lines.push_back({double(a[0]), double(a[1]), double(b[0]), double(b[1])});
            }
            for (const auto* it : canvas.with_tag("dimension"))
                if (it->kind == ItemKind::Line)
                    for (const Segment& s : segments_of(*it)) length_lines.push_back(s);
            Rng r(d.dg->nodes.size() * 31 + std::uint64_t(factor * 10));
            const int n = int(d.dg->nodes.size());
            for (int k = 0; k < 8; ++k) {
                // From the first joint, then between any two.
                const auto& p = d.dg->nodes[k < 3 ? 0 : std::size_t(r.integer(0, n - 1))];
                const auto& q = d.dg->nodes[std::size_t(r.integer(0, n - 1))];
                if (p.id == q.id) continue;
                const auto a = draw::to_canvas(view, p.x, p.y), b = draw::to_canvas(view, q.x, q.y);
                const std::array<double, 2> pa{double(a[0]), double(a[1])}, pb{double(b[0]), double(b[1])};
                if (std::min({pa[0], pb[0], pa[1], pb[1]}) < 0 || std::max(pa[0], pb[0]) > W || std::max(pa[1], pb[1]) > H)
                    continue;
                const Segment band{pa[0], pa[1], pb[0], pb[1]};
                const std::string text = draw::format_length("SI", std::hypot(q.x - p.x, q.y - p.y));
                canvas.remove("preview");
                canvas.remove("hover");
                draw::ItemOptions line;
                line.tags = {"preview"};
                line.fill = "#7dd3fc";
                line.dash = {4, 3};
                canvas.create(ItemKind::Line, {band[0], band[1], band[2], band[3]}, line);
                const auto label = draw::draw_length_preview(canvas, pa, pb, text, "#e5e7eb");
                const std::string where = place_name(d, W, H, factor) + ", \"" + text + "\" from (" +
                                          core::num::fixed(pa[0], 0) + ", " + core::num::fixed(pa[1], 0) + ") to (" +
                                          core::num::fixed(pb[0], 0) + ", " + core::num::fixed(pb[1], 0) + ")";
                ASSERT_TRUE(label.has_value()) << where;
                const Box& l = *label;
                EXPECT_TRUE(l[0] >= 0 && l[1] >= 0 && l[2] <= W && l[3] <= H) << where << ": off the canvas";
                const double gap = draw::box_gap(l, band);
                EXPECT_GT(gap, 0.0) << where << ": its own line runs through it";
                EXPECT_EQ(what_meets(l, texts), "") << where << ": over another text";
                if (gap > draw::LABEL_REACH) {
                    EXPECT_FALSE(room_beside(band, l[2] - l[0], l[3] - l[1], texts, W, H))
                        << where << ": too far from its line (" << gap << " px)";
                }
                // Beside the line's middle, not by the joint at either end.
                const double L = std::hypot(band[2] - band[0], band[3] - band[1]);
                const double along = ((l[0] + l[2]) / 2 - band[0]) * (band[2] - band[0]) / L +
                                     ((l[1] + l[3]) / 2 - band[1]) * (band[3] - band[1]) / L;
                EXPECT_LE(std::fabs(along / L - 0.5), draw::LENGTH_PREVIEW_SPAN / 2 + 1.0 / L)
                    << where << ": by an end of its line";
                const std::string met = what_meets(l, drawn);
                if (!met.empty()) {
                    EXPECT_FALSE(room_beside(band, l[2] - l[0], l[3] - l[1], drawn, W, H)) << where << ": meets " << met;
                } else if (nearest_length_line(l, length_lines, gap) < gap - 3.0) {
                    // Read as the new member's: no member or dimension nearer.
                    EXPECT_FALSE(room_beside(band, l[2] - l[0], l[3] - l[1], drawn, W, H, &length_lines))
                        << where << ": a member or dimension line runs nearer it than its own";
                }
                ++checked;
            }
        }
    EXPECT_GT(checked, 100);
}

}  // namespace
