// A cable's sag, the load over it and its chain where they are, and its
// labels on a sloping chord, drawn as the PDF export draws each figure
// (its page block at scale 2) and as the Diagrams tab does (620 x 330 at
// scale 1), and at a few sizes more:
//   - the sag line stands at the sag point, ticked on the chord and on the
//     cable, its value beside it (or by its foot under the cable);
//   - a uniform load's name hides none of its arrows and not the chord;
//     the span's chain ticks at every joint;
//   - every figure of a cable on a sloping chord writes its loads' labels
//     clear of the members, the other arrows and the chord, a uniform
//     load's intensity above or beside its band, and the sag's name by
//     its line.
#include "cable_truss_figures.hpp"

#include "solution/scene_keys.hpp"
#include "support/structures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace cable_truss_figures;
using figure_test::distance;
using figure_test::to_segment;
using test_support::cable_through;
using test_support::funicular_cable;

}  // namespace

// --- a cable's sag, load and chain where they are -------------------------------------

namespace {

// A cable, and its largest tension worked out by hand with the support
// where it acts: H from the sag f below the chord (w L^2 / (8 f) at
// mid-span under a uniform load, M(x_s) / f under point loads, M the
// moment of the simple beam of the same span and loads), each support's
// vertical force its beam reaction less (A) or plus (B) H h / L, h the
// rise of B over A, and T = sqrt(H^2 + V^2) at each.  (`at` is empty where
// the two are the same, on a level cable: either will do.)
struct SagCase {
    std::string name;
    ms::StructuralModel model;
    double t_max = 0.0;
    std::string at;
};

SagCase largest_at_support(std::string name, ms::StructuralModel model, double H, double ra, double rb, double rise,
                           double span) {
    const double ta = std::hypot(H, ra - H * rise / span), tb = std::hypot(H, rb + H * rise / span);
    const bool same = std::fabs(ta - tb) <= 1e-9 * ta;
    return {std::move(name), std::move(model), std::max(ta, tb), same ? "" : ta > tb ? "A" : "B"};
}

// A parabolic cable through the joints at `xs`, `w` per horizontal metre.
SagCase uniform_cable(std::string name, const std::vector<double>& xs, double rise, double sag, double w) {
    const double L = xs.back();
    return largest_at_support(std::move(name), cable_through(xs, rise, sag, w), w * L * L / (8.0 * sag), w * L / 2.0,
                              w * L / 2.0, rise, L);
}

// A cable on the funicular shape of the point loads `p` at its inner joints.
SagCase point_cable(std::string name, const std::vector<double>& xs, const std::vector<double>& p, double rise,
                    double sag, double sag_x) {
    const double L = xs.back();
    double ra = 0.0, rb = 0.0, m = 0.0;
    for (std::size_t k = 0; k < p.size(); ++k) {
        ra += p[k] * (L - xs[k + 1]) / L, rb += p[k] * xs[k + 1] / L;
        if (xs[k + 1] < sag_x) m -= p[k] * (sag_x - xs[k + 1]);
    }
    m += ra * sag_x;
    return largest_at_support(std::move(name), funicular_cable(xs, p, rise, sag, sag_x), m / sag, ra, rb, rise, L);
}

// 30 m with 12, 18 and 10 kN at 8, 16 and 24 m, B 3 m above A, 4 m sag at
// the 18 kN load (x_s = 16 m); 40 m in eight 5 m segments, B 4 m below A,
// 5 m sag at mid-span, 8 kN/m; the four loads of a 36 m cable, B 4 m
// below A, 5 m sag at the 14 kN load.
std::vector<SagCase> sag_cases() {
    std::vector<SagCase> cases;
    cases.push_back(point_cable("three loads on a chord rising 3 m", {0, 8, 16, 24, 30}, {12, 18, 10}, 3.0, 4.0, 16.0));
    cases.push_back(uniform_cable("parabolic, 40 m, B 4 m lower", {0, 5, 10, 15, 20, 25, 30, 35, 40}, -4.0, 5.0, 8.0));
    cases.push_back(point_cable("four loads, B 4 m lower", {0, 6, 14, 22, 30, 36}, {8, 14, 20, 10}, -4.0, 5.0, 14.0));
    return cases;
}

// Where figures are written to be looked at (QV_FIGURE_PNG), each case's
// go to a folder of their own, named by its number.
struct CaseFolder {
    std::string base;
    explicit CaseFolder(std::size_t k) {
        if (const char* dump = std::getenv("QV_FIGURE_PNG"); dump != nullptr && *dump != 0) {
            base = dump;
            setenv("QV_FIGURE_PNG", (base + "/" + std::to_string(k)).c_str(), 1);
        }
    }
    ~CaseFolder() {
        if (!base.empty()) setenv("QV_FIGURE_PNG", base.c_str(), 1);
    }
};

// The scene's sag record, and the chord's and the drawn cable's pixel
// heights at its position; and the drawn sag line's abscissa (an upright
// of the dimension colour as long as the sag, the nearest the sag point
// within 16 px, times s), the sag point's where none is drawn.
struct SagAt {
    double x = 0.0, chord = 0.0, cable = 0.0;
    double line = 0.0;
    bool drawn = false;
    std::string label;
    Pt a{}, b{};  // the chord's ends
};

std::optional<SagAt> sag_at(const Drawing& d) {
    for (const SceneDimension& dim : d.scene.dimensions) {
        if (dim.axis != solution::scene_keys::SAG || !dim.at) continue;
        SagAt out;
        out.label = dim.label;
        out.a = d.view.p(d.view.at_node(dim.i));
        out.b = d.view.p(d.view.at_node(dim.j));
        out.x = d.view.p(*dim.at, 0.0).x;
        out.chord = out.a.y + (out.b.y - out.a.y) * (out.x - out.a.x) / (out.b.x - out.a.x);
        // The drawn cable: its segments, one of which spans the sag point.
        for (const auto& [p, q] : members_of(d))
            if (std::min(p.x, q.x) <= out.x + 1e-9 && out.x <= std::max(p.x, q.x) + 1e-9 && p.x != q.x)
                out.cable = p.y + (q.y - p.y) * (out.x - p.x) / (q.x - p.x);
        out.line = out.x;
        const Palette pal;
        double nearest = 16.0 * d.s;
        for (const Op& op : d.ops) {
            if (op.kind != "line" || op.color != pal.dim || op.pts.size() != 2) continue;
            const Pt p = op.pts[0], q = op.pts[1];
            if (std::fabs(p.x - q.x) > 0.5 || std::fabs(std::fabs(p.y - q.y) - (out.cable - out.chord)) > 2.0) continue;
            if (std::fabs(p.x - out.x) <= nearest) nearest = std::fabs(p.x - out.x), out.line = p.x, out.drawn = true;
        }
        return out;
    }
    return std::nullopt;
}

// Whether a text at `box` reads as the sag's: within 12 px (times s) of
// its line, or under the cable by the line's foot within 40 px (times s),
// across it or tied to it by a leader, a thin line of the dimension colour
// from the text up to the foot.
bool by_sag_line(const Drawing& d, const SagAt& sag, const Box& box) {
    if (box_to_segment(box, {sag.line, sag.chord}, {sag.line, sag.cable}) <= 12.0 * d.s) return true;
    if (box.y0 < sag.cable || distance(box, {sag.line, sag.cable}) > 40.0 * d.s) return false;
    if (box.x0 <= sag.line && sag.line <= box.x1) return true;
    const Palette pal;
    for (const Op& op : d.ops)
        if (op.kind == "line" && op.color == pal.dim && op.pts.size() == 2)
            for (const auto& [p, q] : {std::pair{op.pts[0], op.pts[1]}, std::pair{op.pts[1], op.pts[0]}})
                if (distance(box, p) <= 1.5 * d.s && std::fabs(q.x - sag.line) < 1.0 && q.y > sag.cable &&
                    q.y - sag.cable < 4.0 * d.s)
                    return true;
    return false;
}

// Each case solved by the cable method and handed to `check` with its
// document, the figures it writes to be looked at (QV_FIGURE_PNG) in a
// folder of its own.
template <class Check>
void each_solved(const std::vector<SagCase>& cases, Check&& check) {
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const SagCase& c = cases[k];
        const CaseFolder folder(k + 1);
        const auto [doc, why] = solved(c.model, "cable_analysis");
        ASSERT_TRUE(doc) << c.name << ": " << why;
        check(c, *doc);
    }
}

// The problem figure of each case of sag_cases(), at each size it is
// checked at, with its sag, checked by `faults` (what it finds wrong, ""
// for nothing).
template <class Faults>
void each_sag_figure(Faults&& faults) {
    each_solved(sag_cases(), [&](const SagCase& c, const sch::SolutionDocument& doc) {
        ASSERT_TRUE(doc.problem.figure);
        for (const Drawing& d : drawings(*doc.problem.figure)) {
            const std::optional<SagAt> sag = sag_at(d);
            ASSERT_TRUE(sag) << c.name;
            EXPECT_EQ(faults(d, *sag), "") << c.name << ", " << d.where;
        }
    });
}

}  // namespace

// A cable's sag line stands at the sag point from the chord down to the
// cable, ticked at both ends, or (moved off a load's arrow there) a few
// pixels beside it, each end tied back to the sag point by an extension
// line; and its value "f = ..." stands beside it, never only in the
// legend while the figure has room for it.
TEST(CableSag, TheSagLineStandsAtTheSagPointWithItsValueBesideIt) {
    const Palette pal;
    each_sag_figure([&](const Drawing& d, const SagAt& sag) {
        std::ostringstream out;
        const double off = std::fabs(sag.line - sag.x);
        if (!sag.drawn) {
            out << "  no sag line\n";
        } else if (off > 1.0) {
            // Extension lines: thin level lines of the dimension colour at
            // the chord's and the cable's heights, from within 4 px (times
            // s) of the sag point to the line, or just beyond it.
            for (const auto& [what, y] : {std::pair{"chord", sag.chord}, std::pair{"cable", sag.cable}}) {
                bool tied = false;
                for (const Op& op : d.ops) {
                    if (op.kind != "line" || op.color != pal.dim || op.pts.size() != 2) continue;
                    const Pt p = op.pts[0], q = op.pts[1];
                    if (std::fabs(p.y - y) > 1.0 || std::fabs(q.y - y) > 1.0) continue;
                    const double near = std::min(std::fabs(p.x - sag.x), std::fabs(q.x - sag.x));
                    const double lo = std::min(p.x, q.x), hi = std::max(p.x, q.x);
                    if (near <= 4.0 * d.s && lo <= sag.line + 0.5 && sag.line - 0.5 <= hi) tied = true;
                }
                if (!tied) out << "  the sag line stands " << off << " px off the sag point, not tied to the " << what << " there\n";
            }
            if (off > 12.0 * d.s) out << "  the sag line stands " << off << " px off the sag point\n";
        }
        // Its ticks: slashes of the dimension colour centred on the
        // line's ends, at the chord's and the cable's heights.
        for (const auto& [what, y] : {std::pair{"chord", sag.chord}, std::pair{"cable", sag.cable}}) {
            bool ticked = false;
            for (const Op& op : d.ops)
                if (op.kind == "line" && op.color == pal.dim && op.pts.size() == 2 &&
                    std::fabs(std::fabs(op.pts[0].x - op.pts[1].x) - std::fabs(op.pts[0].y - op.pts[1].y)) < 0.5 &&
                    std::fabs(op.pts[0].x - op.pts[1].x) > 2.0 &&
                    std::hypot((op.pts[0].x + op.pts[1].x) / 2.0 - sag.line, (op.pts[0].y + op.pts[1].y) / 2.0 - y) < 1.0)
                    ticked = true;
            if (!ticked) out << "  no tick at the " << what << "'s height on the sag line\n";
        }
        // Its value, whole, beside it (see by_sag_line): where the
        // arrows of a load over the cable leave no room beside the
        // line, under the cable by its foot.
        bool beside = false;
        for (const Op* t : texts_of(d.ops))
            if (t->text == sag.label && by_sag_line(d, sag, t->box)) beside = true;
        if (!beside && d.s >= 2.0) out << "  \"" << sag.label << "\" is not written beside the sag line\n";
        return out.str();
    });
}

// Where the sag point is a loaded joint (the 18 kN load of the first case,
// the 14 kN load of the third), the sag line and the load's arrow both
// stand upright over the same joint: drawn along one another, the arrow
// reads as the dimension's line and the sag's value as the load's.  The
// sag line keeps clear of the arrow, a few pixels to one side, as a
// textbook moves a dimension off a force.  (The ends of a uniform load's
// runs meet at the sag joint of the parabolic case, their arrows there
// too.)
TEST(CableSag, TheSagLineKeepsOffALoadsArrowAtTheSagPoint) {
    const Palette pal;
    each_sag_figure([&](const Drawing& d, const SagAt& sag) {
        std::ostringstream out;
        const double top = std::min(sag.chord, sag.cable), low = std::max(sag.chord, sag.cable);
        for (const Op& op : d.ops) {
            if (op.kind != "line" || op.color != pal.load || op.pts.size() != 2) continue;
            const Pt p = op.pts[0], q = op.pts[1];
            if (std::fabs(p.x - q.x) > 0.5) continue;  // upright arrows only
            const double along = std::min(low, std::max(p.y, q.y)) - std::max(top, std::min(p.y, q.y));
            if (std::fabs(p.x - sag.line) < 3.0 * d.s && along > 4.0 * d.s)
                out << "  a load's arrow runs " << along << " px along the sag line, " << std::fabs(p.x - sag.line)
                    << " px from it\n";
        }
        return out.str();
    });
}

// A cable's uniform load is named where its label's white box hides none
// of the load's arrows and not the chord; and its span chain ticks at
// every joint, inside a run "8 × 5.00 m" too.
TEST(CableSag, TheLoadsNameHidesNoArrowAndTheChainTicksAtEveryJoint) {
    const Palette pal;
    each_sag_figure([&](const Drawing& d, const SagAt& sag) {
        std::ostringstream out;
        std::vector<Arrow> load;
        for (const Arrow& a : arrows_of(d.ops))
            if (a.color == pal.load) load.push_back(a);
        for (const Op* t : texts_of(d.ops)) {
            if (t->color != pal.load || t->text.rfind("w", 0) != 0) continue;
            // (The white box drawn under a load's label.)
            const Box white{t->box.x0 - 3.0, t->box.y0 - 2.0, t->box.x1 + 3.0, t->box.y1 + 2.0};
            for (const Arrow& a : load)
                if (dt::seg_hits_box(a.tail, a.tip, white)) {
                    out << "  \"" << t->text << "\" hides a load's arrow at x = " << a.tip.x << "\n";
                    break;
                }
            if (dt::seg_hits_box(sag.a, sag.b, white)) out << "  \"" << t->text << "\" hides the chord\n";
        }
        const std::vector<double> ticks = chain_ticks(d);
        for (const SceneNode& n : d.scene.nodes) {
            const double px = d.view.p(n.x, 0.0).x;
            if (std::none_of(ticks.begin(), ticks.end(), [&](double t) { return std::fabs(t - px) < 1.0; }))
                out << "  no tick at joint " << n.key << "\n";
        }
        return out.str();
    });
}

// --- a cable's labels on a sloping chord ------------------------------------------------

namespace {

// Cables on sloping chords: those of the worked examples (a parabolic
// cable of 40 m, B 4 m lower, 8 kN/m; four loads of 8, 14, 20 and 10 kN on
// 36 m, B 4 m lower, 5 m sag at the 14 kN load; 12, 18 and 10 kN on 30 m,
// B 3 m higher, 4 m sag at the 18 kN load), then a seeded set of
// uniformly loaded cables (6 to 12 segments, B up to 6 m higher or lower,
// sags of 3 to 7 m, 4 to 15 kN/m) and of cables under two to five point
// loads on their funicular shapes, sagging at one of the loads.
std::vector<SagCase> sloping_cables() {
    std::vector<SagCase> out;
    out.push_back(uniform_cable("parabolic, 40 m, B 4 m lower", {0, 5, 10, 15, 20, 25, 30, 35, 40}, -4.0, 5.0, 8.0));
    out.push_back(point_cable("four loads, B 4 m lower", {0, 6, 14, 22, 30, 36}, {8, 14, 20, 10}, -4.0, 5.0, 14.0));
    out.push_back(point_cable("three loads, B 3 m higher", {0, 8, 16, 24, 30}, {12, 18, 10}, 3.0, 4.0, 16.0));
    std::mt19937 gen(8207);
    const auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(gen); };
    const auto whole = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(gen); };
    const auto tenth = [](double v) { return std::round(10.0 * v) / 10.0; };
    for (int k = 0; k < 6; ++k) {
        const int segments = whole(6, 12);
        const double span = tenth(uniform(24.0, 60.0)), rise = tenth(uniform(-6.0, 6.0)), sag = tenth(uniform(3.0, 7.0));
        const double w = tenth(uniform(4.0, 15.0));
        std::vector<double> xs;
        for (int q = 0; q <= segments; ++q) xs.push_back(span * q / segments);
        std::ostringstream name;
        name << "uniform #" << k << ": " << segments << " segments over " << span << " m, rise " << rise << " m, sag "
             << sag << " m, " << w << " kN/m";
        out.push_back(uniform_cable(name.str(), xs, rise, sag, w));
    }
    for (int k = 0; k < 6; ++k) {
        const int loads = whole(2, 5);
        std::vector<double> xs{0.0}, p;
        for (int q = 0; q <= loads; ++q) xs.push_back(xs.back() + whole(4, 9));
        for (int q = 0; q < loads; ++q) p.push_back(whole(5, 25));
        const double rise = tenth(uniform(-6.0, 6.0)), sag = tenth(uniform(3.0, 6.0));
        const double at = xs[static_cast<std::size_t>(whole(1, loads))];
        std::ostringstream name;
        name << "points #" << k << ": " << loads << " loads over " << xs.back() << " m, rise " << rise << " m, sag "
             << sag << " m at " << at << " m";
        out.push_back(point_cable(name.str(), xs, p, rise, sag, at));
    }
    return out;
}

// The faults of a cable figure's labels on a sloping chord:
//   - a load's label (its name or value, a uniform load's intensity) meets
//     no member and no load's arrow or line but the one it names;
//   - a load's label keeps a gap off the chord: its white ground, 2 px
//     round it, and 2 px (times s) more;
//   - a uniform load's intensity stands above its band (no arrow of it
//     within half the text's width, 24 px (times s) at least, on either
//     side of the text reaches up to the text's height: among them it
//     reads as one of the arrows' values) or beside it, beyond its end
//     arrows;
//   - the sag's value, or its symbol, stands by its own line (see
//     by_sag_line), and nowhere else in the figure (the legend under it
//     aside), and is named in the figure, never in the legend alone.
std::string cable_label_faults(const Drawing& d) {
    // (The figure's own height: the legend's band lies below it.)
    const double figure_h = d.view.height;
    const Palette pal;
    std::ostringstream out;
    const std::optional<SagAt> sag = sag_at(d);
    std::vector<Arrow> load;
    for (const Arrow& a : arrows_of(d.ops))
        if (a.color == pal.load) load.push_back(a);
    std::vector<std::pair<Pt, Pt>> top_line;
    for (const Op& op : d.ops)
        if (op.kind == "polyline" && op.color == pal.load)
            for (std::size_t k = 0; k + 1 < op.pts.size(); ++k) top_line.emplace_back(op.pts[k], op.pts[k + 1]);
    const auto is_udl_arrow = [&](const Arrow& a) {
        return std::any_of(top_line.begin(), top_line.end(), [&](const auto& e) { return to_segment(a.tail, e.first, e.second) < 0.5; });
    };
    double band_x0 = 1e300, band_x1 = -1e300;
    for (const Arrow& a : load)
        if (is_udl_arrow(a)) band_x0 = std::min(band_x0, a.tail.x), band_x1 = std::max(band_x1, a.tail.x);
    for (const Op* t : texts_of(d.ops)) {
        if (t->box.y0 >= figure_h) continue;  // the legend
        const double g = 1.5 * d.s;
        if (t->color == pal.load) {
            for (const auto& [p, q] : members_of(d))
                if (box_to_segment(t->box, p, q) < g) out << "  \"" << t->text << "\" meets a member\n";
            // (Its white ground reaches 2 px beyond it: a gap of 2 px,
            // times s, shows between that and the chord.)
            if (sag && box_to_segment(t->box, sag->a, sag->b) < 2.0 + 2.0 * d.s)
                out << "  \"" << t->text << "\" stands on the chord, " << box_to_segment(t->box, sag->a, sag->b)
                    << " px off it\n";
            // Its own arrow: the nearest one.  A point load's name stands
            // beyond its arrow's tail; the others keep off.
            const Arrow* own = nullptr;
            double own_d = 1e300;
            for (const Arrow& a : load)
                if (const double dd = box_to_segment(t->box, a.tail, a.tip); dd < own_d) own_d = dd, own = &a;
            for (const Arrow& a : load)
                if (&a != own && box_to_segment(t->box, a.tail, a.tip) < g)
                    out << "  \"" << t->text << "\" meets an arrow at x = " << a.tip.x << "\n";
            const bool udl = t->text == "w" || t->text.rfind("w = ", 0) == 0;
            if (!udl) continue;
            for (const auto& [p, q] : top_line)
                if (box_to_segment(t->box, p, q) < g) {
                    out << "  \"" << t->text << "\" meets the line over the load's arrows\n";
                    break;
                }
            const bool beside = t->box.x1 + g <= band_x0 || t->box.x0 - g >= band_x1;
            if (beside) continue;
            const double reach = std::max(24.0 * d.s, (t->box.x1 - t->box.x0) / 2.0);
            for (const Arrow& a : load) {
                if (!is_udl_arrow(a) || a.tail.x < t->box.x0 - reach || a.tail.x > t->box.x1 + reach) continue;
                if (a.tail.y < t->box.y1 + g) {
                    out << "  \"" << t->text << "\" stands among the load's arrows (one at x = " << a.tail.x
                        << " reaches up to " << a.tail.y << ", the text's foot at " << t->box.y1 << ")\n";
                    break;
                }
            }
        } else if (t->color == pal.dim && sag && (t->text == "f" || t->text.rfind("f = ", 0) == 0)) {
            if (!by_sag_line(d, *sag, t->box)) out << "  \"" << t->text << "\" stands away from the sag line\n";
        }
    }
    // Two loads' values side by side on one line (their middles less than
    // half a line apart, less than 18 px, times s, between them) read as
    // one text: "P1 = 12.00 kN P2 = 18.00 kN".
    std::vector<const Op*> values;
    for (const Op* t : texts_of(d.ops))
        if (t->box.y0 < figure_h && t->color == pal.load && t->text.find(" = ") != std::string::npos) values.push_back(t);
    for (std::size_t a = 0; a < values.size(); ++a)
        for (std::size_t b = a + 1; b < values.size(); ++b) {
            const Box &p = values[a]->box, &q = values[b]->box;
            const double h = std::min(p.y1 - p.y0, q.y1 - q.y0);
            if (std::fabs((p.y0 + p.y1) / 2.0 - (q.y0 + q.y1) / 2.0) < 0.5 * h &&
                std::max(q.x0 - p.x1, p.x0 - q.x1) < 18.0 * d.s)
                out << "  \"" << values[a]->text << "\" and \"" << values[b]->text << "\" read as one text\n";
        }
    // The sag is named in the figure, by its line: the legend alone leaves
    // the line unread.  (Only in a figure narrower than the page's and the
    // Diagrams tab's (under 500 px, times s), where a uniform load's arrows
    // stand on both sides of the line and the joint letters under the
    // cable crowd the line's foot (one across it, or one within 8 px,
    // times s, on each side, their tops within 40 px of the cable), may
    // the legend alone give it: a leader from under the cable would run
    // through or against them, and a text among the arrows would read as
    // the load's.)
    if (sag) {
        bool shown = false, across = false, left = false, right = false;
        for (const Op* t : texts_of(d.ops)) {
            if (t->box.y0 < figure_h && t->color == pal.dim && (t->text == "f" || t->text == sag->label)) shown = true;
            if (t->color != pal.ink || t->box.y1 <= sag->cable || t->box.y0 - sag->cable >= 40.0 * d.s) continue;
            if (t->box.x0 - 2.0 * d.s <= sag->x && sag->x <= t->box.x1 + 2.0 * d.s) across = true;
            if (t->box.x1 < sag->x && sag->x - t->box.x1 < 8.0 * d.s) left = true;
            if (t->box.x0 > sag->x && t->box.x0 - sag->x < 8.0 * d.s) right = true;
        }
        const bool narrow = d.view.width < 500.0 * d.s;
        if (!shown && !(narrow && (across || (left && right)) && !top_line.empty()))
            out << "  the sag is named only in the legend\n";
    }
    return out.str();
}

}  // namespace

// Every figure of a cable on a sloping chord (the problem, the free body,
// the tension and the shape figures) writes its loads' labels clear of
// the members, of the other arrows and of the chord, a uniform load's
// intensity above or beside its band, and the sag's name by its line; at
// the page's size, at the Diagrams tab's and at a few others.
TEST(CableLabels, StandClearOfTheChordAndTheArrowsAndTheSagByItsLine) {
    each_solved(sloping_cables(), [&](const SagCase& c, const sch::SolutionDocument& doc) {
        std::vector<const sch::Figure*> figures;
        if (doc.problem.figure) figures.push_back(&*doc.problem.figure);
        for (const sch::Figure* f : test_support::figures_of(doc))
            if (f->kind == "fbd" || f->kind == "member_force" || f->kind == "deflected") figures.push_back(f);
        ASSERT_GE(figures.size(), 3u) << c.name;
        for (const sch::Figure* f : figures) {
            for (const Drawing& d : drawings(*f, {{760, 330, 1.0}, {480, 300, 1.0}, {620, 330, 2.0}})) {
                EXPECT_EQ(cable_label_faults(d), "") << c.name << ", " << d.where;
            }
        }
    });
}

// --- a cable's tensions -------------------------------------------------------------

namespace {

// Cables of each kind the program solves: those on sloping chords, with
// level ones under a uniform load and under point loads, and one under a
// single load on a steep chord.
std::vector<SagCase> tensioned_cables() {
    std::vector<SagCase> out = sloping_cables();
    out.push_back(uniform_cable("parabolic, 40 m, B 6 m higher", {0, 5, 10, 15, 20, 25, 30, 35, 40}, 6.0, 5.0, 12.0));
    out.push_back(uniform_cable("level, 60 m in ten", {0, 6, 12, 18, 24, 30, 36, 42, 48, 54, 60}, 0.0, 4.5, 14.0));
    out.push_back(point_cable("three loads, level", {0, 4, 8, 12, 16}, {12, 16, 10}, 0.0, 3.0, 8.0));
    out.push_back(point_cable("one load, B 7.3 m higher", {0, 7, 14}, {10}, 7.3, 4.8, 7.0));
    return out;
}

// The number a value prints ("1,234.56 (T)", "Tmax = 572.49 kN").
double printed(std::string text) {
    if (const std::size_t eq = text.find(" = "); eq != std::string::npos) text = text.substr(eq + 3);
    std::erase(text, ',');
    return std::stod(text);
}

// The faults of a cable's tension figure:
//   - every segment's value is drawn (or the figure's foot says how many
//     it leaves out), all in one size, close beside its own segment
//     (within 24 px, times s) and nearer it than any other segment (or one
//     of the same value), or on a leader from its own segment;
//   - no value meets a line of the figure (a member, an arrow, a support)
//     or comes within 2 px (times s) of another text, nor within 12 px on
//     its line, where the two read as one;
//   - the largest tension, "Tmax = ...", is the hand value, at the support
//     where it acts (its nearest joint, or the one its leader starts from;
//     either support on a level cable), no less than any segment's value,
//     clear of the lines and the texts as the values are, and 4 px (times
//     s) inside the figure's edges.
std::string tension_faults(const Drawing& d, const SagCase& c) {
    std::ostringstream out;
    const double figure_h = d.view.height, W = d.view.width;
    std::vector<std::pair<std::pair<Pt, Pt>, std::string>> segments;
    std::multiset<std::string> expected;
    for (const SceneMember& m : d.scene.members) {
        const auto it = d.scene.axial_texts.find(m.key);
        if (it == d.scene.axial_texts.end()) continue;
        segments.push_back({{d.view.p(d.view.at_node(m.i)), d.view.p(d.view.at_node(m.j))}, it->second});
        expected.insert(it->second);
    }
    struct Line {
        Pt p, q;
        const Op* op;
    };
    std::vector<Line> lines;
    for (const Op& op : d.ops) {
        if (op.kind == "line" || op.kind == "polyline")
            for (std::size_t k = 0; k + 1 < op.pts.size(); ++k) lines.push_back({op.pts[k], op.pts[k + 1], &op});
        if (op.kind == "polygon")
            for (std::size_t k = 0; k < op.pts.size(); ++k)
                lines.push_back({op.pts[k], op.pts[(k + 1) % op.pts.size()], &op});
    }
    const std::vector<const Op*> texts = texts_of(d.ops);
    std::vector<const Op*> values;
    const Op* note = nullptr;
    for (const Op* t : texts) {
        if (t->box.y0 >= figure_h) continue;  // the legend
        if (expected.count(t->text) != 0) values.push_back(t);
        if (t->text.rfind("Tmax = ", 0) == 0) note = t;
    }
    std::multiset<std::string> drawn;
    for (const Op* v : values) drawn.insert(v->text);
    // (A figure too small for them all says at its foot how many it
    // leaves to the Member forces table.)
    std::size_t missing = 0;
    for (const std::string& e : std::set<std::string>(expected.begin(), expected.end()))
        missing += expected.count(e) - std::min(expected.count(e), drawn.count(e));
    const std::string said =
        std::to_string(missing) + (missing == 1 ? " member force" : " member forces") + " left out";
    if (missing > 0 &&
        std::none_of(texts.begin(), texts.end(), [&](const Op* t) { return t->text.rfind(said, 0) == 0; }))
        out << "  " << missing << " of the segments' values are not drawn, and the figure does not say so\n";
    const auto room_faults = [&](const Op* t) {
        for (const auto& [p, q, op] : lines)
            // (But its own leader, a thin line of its colour ending at it.)
            if (box_to_segment(t->box, p, q) < 1.0 * d.s &&
                !(op->kind == "line" && op->color == t->color && op->width < 2.0 * d.s &&
                  std::min(distance(t->box, p), distance(t->box, q)) < 4.0 * d.s)) {
                out << "  \"" << t->text << "\" meets a line (" << p.x << ", " << p.y << ") - (" << q.x << ", "
                    << q.y << ")\n";
                break;
            }
        for (const Op* o : texts) {
            if (o == t || o->box.y0 >= figure_h) continue;
            const double g = figure_test::gap(t->box, o->box);
            const double h = std::min(t->box.y1 - t->box.y0, o->box.y1 - o->box.y0);
            const bool line = std::min(t->box.y1, o->box.y1) - std::max(t->box.y0, o->box.y0) >= 0.5 * h;
            if (g < 2.0 * d.s || (line && g < 12.0 * d.s)) {
                out << "  \"" << t->text << "\" crowds \"" << o->text << "\" (" << g << " px apart)\n";
                break;
            }
        }
    };
    for (const Op* v : values) {
        if (v->font.size != values.front()->font.size)
            out << "  \"" << v->text << "\" is drawn at " << v->font.size << " px, \"" << values.front()->text
                << "\" at " << values.front()->font.size << "\n";
        // Or further off on a leader: a thin line of its colour from its
        // own segment to its box.
        bool led = false;
        for (const Op& op : d.ops)
            if (op.kind == "line" && op.color == v->color && op.width < 2.0 * d.s)
                for (int end = 0; end < 2; ++end)
                    for (const auto& [seg, text] : segments)
                        if (text == v->text && to_segment(op.pts[end], seg.first, seg.second) < 1.5 * d.s &&
                            distance(v->box, op.pts[1 - end]) < 4.0 * d.s)
                            led = true;
        double own = 1e300, other = 1e300;
        for (const auto& [seg, text] : segments) {
            const double g = box_to_segment(v->box, seg.first, seg.second);
            (text == v->text ? own : other) = std::min(text == v->text ? own : other, g);
        }
        if (!led && own > 24.0 * d.s + 1.0) out << "  \"" << v->text << "\" stands " << own << " px from its segment\n";
        if (!led && other <= own) out << "  \"" << v->text << "\" stands nearer another segment\n";
        if (led && other < 2.0 * d.s) out << "  \"" << v->text << "\" on its leader touches another segment\n";
        room_faults(v);
    }
    if (note == nullptr) {
        out << "  the largest tension is not drawn on the figure\n";
        return out.str();
    }
    const double t = printed(note->text);
    if (std::fabs(t - c.t_max) > 0.006 * std::max(1.0, c.t_max / 1000.0))
        out << "  \"" << note->text << "\": by hand Tmax = " << c.t_max << "\n";
    for (const Op* v : values)
        if (printed(v->text) > t + 1e-9) out << "  \"" << v->text << "\" exceeds \"" << note->text << "\"\n";
    // Its joint: the nearest, or the one its leader starts from.
    std::string nearest;
    double best = 1e300;
    for (const auto& [key, at] : d.view.node)
        if (const double g = distance(note->box, d.view.p(at)); g < best) best = g, nearest = key;
    for (const Op& op : d.ops)
        if (op.kind == "line" && op.color == note->color && op.width < 2.0 * d.s)
            for (int end = 0; end < 2; ++end)
                for (const auto& [key, at] : d.view.node) {
                    const Pt J = d.view.p(at);
                    if (std::hypot(op.pts[end].x - J.x, op.pts[end].y - J.y) < 8.0 * d.s &&
                        distance(note->box, op.pts[1 - end]) < 4.0 * d.s)
                        nearest = key;
                }
    if (c.at.empty() ? nearest != "A" && nearest != "B" : nearest != c.at)
        out << "  \"" << note->text << "\" stands by " << nearest << ", not by " << c.at << "\n";
    room_faults(note);
    const double inside = std::min({note->box.x0, note->box.y0, W - note->box.x1, figure_h - note->box.y1});
    if (inside < 4.0 * d.s - 0.05)
        out << "  \"" << note->text << "\" stands " << inside << " px inside the figure's edge\n";
    return out.str();
}

}  // namespace

// A cable's tension figure writes each segment's value in one size, close
// beside its own segment and clear of its neighbours and of every line,
// and the largest tension, the hand value, by the support where it acts,
// inside the figure; at the page's size, the Diagrams tab's and a few
// others.
TEST(CableTensions, EachValueBesideItsSegmentAndTheLargestByItsSupport) {
    each_solved(tensioned_cables(), [&](const SagCase& c, const sch::SolutionDocument& doc) {
        const sch::Figure* f = figure_of_kind(doc, "member_force");
        ASSERT_NE(f, nullptr) << c.name;
        for (const Drawing& d : drawings(*f, {{760, 330, 1.0}, {480, 300, 1.0}}))
            EXPECT_EQ(tension_faults(d, c), "") << c.name << ", " << d.where;
    });
}

namespace {

// Where a support's glyph stands in a drawing: the box round the strokes
// of the ink colour (its triangle, its hatching, its joint's dot) that
// keep within 28 px (times s) of the support's joint; the cable's wide
// segments leave the joint and reach further.
std::vector<std::pair<std::string, Box>> support_glyphs(const Drawing& d) {
    const Palette pal;
    std::vector<std::pair<std::string, Box>> out;
    for (const SceneSupport& sup : d.scene.supports) {
        const Pt J = d.view.p(d.view.at_node(sup.node));
        Box b{J.x, J.y, J.x, J.y};
        for (const Op& op : d.ops) {
            if ((op.kind != "line" && op.kind != "polyline" && op.kind != "polygon") || op.color != pal.ink ||
                op.pts.empty())
                continue;
            if (std::any_of(op.pts.begin(), op.pts.end(),
                            [&](Pt p) { return std::hypot(p.x - J.x, p.y - J.y) > 28.0 * d.s; }))
                continue;
            for (const Pt& p : op.pts)
                b = {std::min(b.x0, p.x), std::min(b.y0, p.y), std::max(b.x1, p.x), std::max(b.y1, p.y)};
        }
        out.push_back({sup.node, b});
    }
    return out;
}

// The 50 m cable of a look through the exported pages: B 5 m above A, a
// 6 m sag at mid-span, 9 kN/m, in ten segments; its largest segment
// tension by B.
std::vector<SagCase> lettered_cables() {
    std::vector<SagCase> out = tensioned_cables();
    out.push_back(uniform_cable("parabolic, 50 m in ten, B 5 m higher", {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50},
                                5.0, 6.0, 9.0));
    return out;
}

}  // namespace

// On a cable's tension figure each segment's value keeps a gap of 4 px
// (times s) off the supports' glyphs, and stands further from each than
// from its own segment (under a support's hatching it reads as the
// support's; the largest tension, which names its support, stands by it),
// and each joint letter stands nearer its own joint than any
// other: a letter nearer the next joint names that one.
TEST(CableTensions, ValuesKeepOffTheSupportsAndEachLetterByItsOwnJoint) {
    const Palette pal;
    each_solved(lettered_cables(), [&](const SagCase& c, const sch::SolutionDocument& doc) {
        const sch::Figure* f = figure_of_kind(doc, "member_force");
        ASSERT_NE(f, nullptr) << c.name;
        for (const Drawing& d : drawings(*f, {{760, 330, 1.0}, {480, 300, 1.0}})) {
            std::ostringstream out;
            std::map<std::string, std::vector<std::pair<Pt, Pt>>> values;  // each value's segments
            for (const SceneMember& m : d.scene.members)
                if (const auto it = d.scene.axial_texts.find(m.key); it != d.scene.axial_texts.end())
                    values[it->second].push_back({d.view.p(d.view.at_node(m.i)), d.view.p(d.view.at_node(m.j))});
            const auto glyphs = support_glyphs(d);
            for (const Op* t : texts_of(d.ops)) {
                if (t->box.y0 >= d.view.height) continue;  // the legend
                if (const auto it = values.find(t->text); it != values.end()) {
                    double own = 1e300;
                    for (const auto& [p, q] : it->second) own = std::min(own, box_to_segment(t->box, p, q));
                    for (const auto& [node, g] : glyphs) {
                        const double dx = std::max({g.x0 - t->box.x1, t->box.x0 - g.x1, 0.0});
                        const double dy = std::max({g.y0 - t->box.y1, t->box.y0 - g.y1, 0.0});
                        if (std::hypot(dx, dy) < std::max(4.0 * d.s, own))
                            out << "  \"" << t->text << "\" stands " << std::hypot(dx, dy) << " px from the support at "
                                << node << ", " << own << " px from its segment\n";
                    }
                }
                if (t->color != pal.ink || d.view.node.find(t->text) == d.view.node.end()) continue;
                // (From the letter's middle, a pixel's rounding aside.)
                const Pt c{(t->box.x0 + t->box.x1) / 2.0, (t->box.y0 + t->box.y1) / 2.0};
                const Pt J = d.view.p(d.view.at_node(t->text));
                const double own = std::hypot(c.x - J.x, c.y - J.y);
                for (const auto& [key, at] : d.view.node) {
                    const Pt K = d.view.p(at);
                    if (key != t->text && std::hypot(c.x - K.x, c.y - K.y) + 1.0 < own)
                        out << "  the letter " << t->text << " stands nearer " << key << " ("
                            << std::hypot(c.x - K.x, c.y - K.y) << " px) than its own joint (" << own << " px)\n";
                }
            }
            EXPECT_EQ(out.str(), "") << c.name << ", " << d.where;
        }
    });
}
