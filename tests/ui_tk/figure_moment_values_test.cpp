// A moment's value stands at its own arc: on the figures of a member picked
// out of its structure ("Member … highlighted") and on the section cuts, a
// couple's value ("C1 = 15.00 kN·m"), a moment reaction's ("MA = …") and
// the cut's moment letter stand within 12 px of their own arc (by its
// arrow head or round its outside, as a textbook writes them) wherever a
// free place lies that near, and nearer it than any other arc, where a
// value 25 px off reads as loose or as the next mark's.  Over seeded beams
// and frames with couples at supports, at fixed ends and by forces, beams
// and Gerber beams with loads by their cuts and hinges, and generated
// beams and frames, each figure drawn at the viewer's sizes and at its
// block's on a page at the PDF's scale, on a recording canvas with the
// real fonts.
//
// QV_MOMENT_VALUES_PNG=<folder> writes the figures checked there, at the
// PDF's scale, to be looked at.
#include "ui_tk/figure_render_detail.hpp"

#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "ui_tk/couple_figures.hpp"
#include "ui_tk/figure_corpus_generator.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/paged_layout.hpp"
#include "ui_tk/seeded_figures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace ui_tk::figure_render;
using figure_test::FontRecordingCanvas;
using figure_test::GeneratedStructure;
using figure_test::Op;
namespace sch = solution::schema;
namespace dt = ui_tk::figure_render::detail;
namespace pl = ui_tk::paged_layout;

const Palette colours;

// How far (px at scale 1) a moment's value may stand from its own arc's
// ink, where free room lies within ROOM_WITHIN of it (a figure tries the
// places round an arc a few pixels apart).
constexpr double AT_ITS_ARC = 12.0;
constexpr double ROOM_WITHIN = 10.0;

using figure_test::seeded::beams_and_frames;
using figure_test::seeded::Family;

// Beams and Gerber beams with loads at and by the places they are cut,
// and couples by them, at supports and at hinges.
std::vector<GeneratedStructure> loads_by_cuts() {
    std::vector<GeneratedStructure> out = figure_test::generated_loads_by_cuts(16, 8);
    for (GeneratedStructure& g : figure_test::generated_gerber_loads_by_cuts(16, 8)) out.push_back(std::move(g));
    return out;
}

const Family FAMILIES[] = {
    {"couples at supports", [] { return figure_test::generated_couples_at_supports(16, 8); }},
    {"couples by forces", [] { return figure_test::generated_couples_by_forces(16, 8); }},
    {"couples at fixed ends", [] { return figure_test::generated_couples_at_fixed_ends(16, 8); }},
    {"loads by cuts", loads_by_cuts},
    {"beams and frames", beams_and_frames},
};

// A figure the check is about: a member picked out of its structure, or a
// section cut.
bool checked_figure(const std::string& caption) {
    return caption.find(" highlighted") != std::string::npos || caption.find("Section cut") != std::string::npos;
}

// Whether a drawn text is a moment's value ("C1 = 15.00 kN·m", "MA = …"),
// or the cut's moment letter.
bool moment_text(const Op& t) {
    if (t.color == colours.unknown && t.text == "M") return true;
    const auto eq = t.text.find(" = ");
    return eq != std::string::npos && t.text.find("\u00b7", eq) != std::string::npos;
}

// How far a box lies from an arc's ink (its centre line less half its
// width; 0 where they meet).
double box_to_arc(const Box& b, const Op& arc) {
    double best = 1e300;
    for (const Pt& p : figure_test::couples::arc_points(arc)) best = std::min(best, figure_test::distance(b, p));
    return std::max(0.0, best - arc.width / 2.0);
}

// How far a box lies from the ink of a drawn mark other than a text (a
// line's or an outline's strokes, an arc, a dot; 0 inside a filled shape).
double box_to_mark(const Box& b, const Op& o) {
    using figure_test::box_to_segment;
    if (o.kind == "line" || o.kind == "polyline") {
        double best = 1e300;
        for (std::size_t k = 0; k + 1 < o.pts.size(); ++k)
            best = std::min(best, box_to_segment(b, o.pts[k], o.pts[k + 1]));
        return std::max(0.0, best - o.width / 2.0);
    }
    if (o.kind == "polygon") {
        const Pt c{(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0};
        bool in = false;
        for (std::size_t k = 0, j = o.pts.size() - 1; k < o.pts.size(); j = k++)
            if ((o.pts[k].y > c.y) != (o.pts[j].y > c.y) &&
                c.x < (o.pts[j].x - o.pts[k].x) * (c.y - o.pts[k].y) / (o.pts[j].y - o.pts[k].y) + o.pts[k].x)
                in = !in;
        if (in) return 0.0;
        double best = 1e300;
        for (std::size_t k = 0; k < o.pts.size(); ++k)
            best = std::min(best, box_to_segment(b, o.pts[k], o.pts[(k + 1) % o.pts.size()]));
        return best;
    }
    if (o.kind == "arc") return box_to_arc(b, o);
    if (o.kind == "ellipse") return figure_test::gap(b, o.box);
    return 1e300;
}

// Whether a box the size of `t`'s lies free within `within` px of its own
// arc's ink: 2 px (times s) or more off that arc, 3 px off every other
// mark, 4.5 px off every other text and an em from any on its line,
// inside the drawing by 2 px, and nearer its own arc than any other arc or
// any arrow or line of its colour (a distributed load's outline beside a
// couple), from its box and from its middle; nor nearer another moment's
// value than that value stands to its own arc, where the two values
// stacked read either way ("MA = …" close under "C1 = …" by their rings).
// The free room the check asks a value to use.
bool free_near(const std::vector<Op>& ops, const Op& t, const Op& own, double s, double W, double drawing,
               double within) {
    const double w = t.box.x1 - t.box.x0, h = t.box.y1 - t.box.y0;
    const Pt c{(own.box.x0 + own.box.x1) / 2.0, (own.box.y0 + own.box.y1) / 2.0};
    const double r = (own.box.x1 - own.box.x0) / 2.0;
    std::vector<const Op*> others;
    for (const Op& o : ops)
        if (&o != &t && &o != &own && o.kind != "grow" && o.kind != "rectangle") others.push_back(&o);
    // How far each other moment's value stands from its own arc (the
    // nearest of its colour).
    std::vector<std::pair<const Op*, double>> values;
    for (const Op* o : others) {
        if (o->kind != "text" || !moment_text(*o)) continue;
        double d = 1e300;
        for (const Op& a : ops)
            if (a.kind == "arc" && a.color == o->color) d = std::min(d, box_to_arc(o->box, a));
        if (d < 1e300) values.push_back({o, d});
    }
    const auto free = [&](const Box& b) {
        if (b.x0 < 2.0 * s || b.y0 < 2.0 * s || b.x1 > W - 2.0 * s || b.y1 > drawing - 2.0 * s) return false;
        const double mine = box_to_arc(b, own);
        if (mine < 2.0 * s || mine > within) return false;
        // (A text reads as the mark nearest its middle too.)
        const Pt mid{(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0};
        const Box at_mid{mid.x, mid.y, mid.x, mid.y};
        const double mine_mid = box_to_arc(at_mid, own);
        for (const auto& [o, d] : values)
            if (figure_test::gap(b, o->box) <= d) return false;
        for (const Op* o : others) {
            if (o->kind == "text") {
                if (o->text.find_first_not_of(' ') == std::string::npos || o->box.y0 >= drawing) continue;
                if (figure_test::gap(b, o->box) < 4.5 * s) return false;
                const double shared = std::min(b.y1, o->box.y1) - std::max(b.y0, o->box.y0);
                if (shared >= 0.5 * std::min(h, o->box.y1 - o->box.y0) &&
                    std::max(o->box.x0 - b.x1, b.x0 - o->box.x1) < 12.0 * s)
                    return false;
                continue;
            }
            const double d = box_to_mark(b, *o);
            if (d < 3.0 * s) return false;
            if ((o->kind == "arc" || (o->color == t.color && (o->kind == "line" || o->kind == "polyline"))) &&
                (d <= mine || box_to_mark(at_mid, *o) <= mine_mid))
                return false;
        }
        return true;
    };
    for (int k = 0; k < 72; ++k) {
        const double a = k * std::numbers::pi / 36.0;
        const Pt u{std::cos(a), std::sin(a)};
        for (double g = 3.0 * s; g <= within; g += 3.0 * s) {
            const Pt p{c.x + u.x * (r + g), c.y + u.y * (r + g)};
            // The box touching p from outside the circle: by its corner,
            // or by the middle of a side, or along a side.
            for (const double ax : {0.0, 0.5, 1.0})
                for (const double ay : {0.0, 0.5, 1.0}) {
                    const double x0 = p.x - ax * w + (u.x > 0.3 ? ax * w : u.x < -0.3 ? -(1.0 - ax) * w : 0.0);
                    const double y0 = p.y - ay * h + (u.y > 0.3 ? ay * h : u.y < -0.3 ? -(1.0 - ay) * h : 0.0);
                    if (free(Box{x0, y0, x0 + w, y0 + h})) return true;
                }
        }
    }
    return false;
}

class FigureMomentValues : public ::testing::TestWithParam<Family> {};

TEST_P(FigureMomentValues, EachStandsAtItsOwnArc) {
    const Family& family = GetParam();
    double worst = 0.0;
    std::string worst_where;
    int checked = 0;
    figure_test::seeded::each_drawn(family, "QV_MOMENT_VALUES_PNG", checked_figure, [&](const figure_test::seeded::Drawn& d) {
        const std::vector<Op>& ops = d.ops;
        std::ostringstream where;
        where << d.structure.name << ", figure " << d.index << " \"" << d.figure.caption << "\" at " << d.size.w << " x "
              << d.size.h << " scale " << d.size.s;
        for (const Op& t : ops) {
            if (t.kind != "text" || t.box.y0 >= d.drawing || !moment_text(t)) continue;
            // Its own arc: the nearest of its colour.
            const Op* own = nullptr;
            double mine = 1e300;
            for (const Op& a : ops) {
                if (a.kind != "arc" || a.color != t.color) continue;
                if (const double dist = box_to_arc(t.box, a); dist < mine) mine = dist, own = &a;
            }
            if (own == nullptr) continue;
            ++checked;
            if (mine > worst) worst = mine, worst_where = where.str() + ": \"" + t.text + "\"";
            if (mine > AT_ITS_ARC * d.size.s && free_near(ops, t, *own, d.size.s, d.width, d.drawing, ROOM_WITHIN * d.size.s))
                ADD_FAILURE() << where.str() << ": \"" << t.text << "\" stands " << mine << " px from its arc, with room nearer";
            for (const Op& a : ops) {
                if (a.kind != "arc" || a.color == t.color) continue;
                EXPECT_LT(mine, box_to_arc(t.box, a))
                    << where.str() << ": \"" << t.text << "\" stands nearer another arc than its own";
            }
        }
    });
    std::printf("%s: %d moment values checked, the farthest %.1f px from its arc (%s)\n", family.what, checked, worst,
                worst_where.c_str());
    EXPECT_GT(checked, 0) << family.what;
}

INSTANTIATE_TEST_SUITE_P(Seeded, FigureMomentValues, ::testing::ValuesIn(FAMILIES), figure_test::seeded::family_name);

}  // namespace
