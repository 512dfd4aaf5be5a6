// A beam's section-cut figure drawn as a sketch ("Not to scale") keeps the
// order of the beam's spans between supports wherever it has room for
// that: a longer span is never drawn shorter, equal spans are drawn equal
// (a 6 m span had been drawn shorter than the 4 m one beside it, the cut's
// part kept to its widths and the discarded part narrowed); an overhang is
// kept out of the order and keeps its room (it had been narrowed to 26 px
// on the page to keep it).  Where the room is too little for the order,
// in the narrow viewer above all, the cut's forces and the labels keep
// theirs (the cut figure tests check them there).  Seeded beams (simple, continuous,
// overhanging, cantilevers; point loads, uniform and triangular loads over
// parts, couples) are solved, and each cut figure of their worked solutions
// is sketched at the sizes the program draws it.
#include "figure_cut_checks.hpp"
#include "figure_cuts_shared.hpp"

#include "ui_tk/figure_scene.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ui_tk::figure_render;
namespace ms = model::structure;
namespace sch = solution::schema;

struct Beam {
    std::string name;
    ms::StructuralModel model;
};

// A beam of one to four spans, lengths in half metres (so that some are
// equal), on a pin and rollers, with an overhang, or fixed at its left
// end; now and then a joint inside a span; one to four loads.
Beam seeded_beam(std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    const auto integer = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const auto halves = [&](int lo, int hi) { return 0.5 * integer(2 * lo, 2 * hi); };
    const int kind = integer(0, 3);  // simple, continuous, overhanging, cantilever
    const int spans = kind == 1 ? integer(2, 4) : kind == 2 ? 2 : 1;
    std::vector<double> xs{0.0};
    std::vector<bool> supported{true};
    for (int k = 0; k < spans; ++k) {
        xs.push_back(xs.back() + (kind == 2 && k == 1 ? halves(1, 3) : halves(1, 8)));
        supported.push_back(kind != 3 && !(kind == 2 && k == 1));
    }
    if (integer(0, 2) == 0) {
        const auto at = static_cast<std::size_t>(integer(0, spans - 1));
        const double inside = xs[at] + 0.5 * std::round(2.0 * (xs[at + 1] - xs[at]) / 3.0);
        if (inside > xs[at] && inside < xs[at + 1]) {
            xs.insert(xs.begin() + static_cast<std::ptrdiff_t>(at) + 1, inside);
            supported.insert(supported.begin() + static_cast<std::ptrdiff_t>(at) + 1, false);
        }
    }
    std::vector<ms::Node> nodes;
    std::vector<ms::Member> members;
    std::vector<ms::Support> supports;
    for (std::size_t k = 0; k < xs.size(); ++k) {
        const int id = static_cast<int>(k) + 1;
        nodes.emplace_back(id, xs[k], 0.0);
        if (k + 1 < xs.size()) members.emplace_back(id, id, id + 1, "auto", false, false, 200e6, 0.01, 80e-6);
        if (supported[k]) supports.emplace_back(id, k == 0 ? (kind == 3 ? "fixed" : "pin") : "roller");
    }
    std::vector<ms::MemberLoad> loads;
    std::ostringstream name;
    name << (kind == 0 ? "simple" : kind == 1 ? "continuous" : kind == 2 ? "overhanging" : "cantilever") << " beam, joints at";
    for (const double x : xs) name << " " << x;
    const int count = integer(1, 4);
    for (int q = 0; q < count; ++q) {
        const auto m = static_cast<std::size_t>(integer(0, static_cast<int>(members.size()) - 1));
        const double L = xs[m + 1] - xs[m];
        const auto quarter = [&] { return 0.25 * std::round(4.0 * L * std::uniform_real_distribution<double>(0.0, 1.0)(rng)); };
        const int id = q + 1, member = static_cast<int>(m) + 1;
        switch (integer(0, 3)) {
        case 0: {
            const double a = std::clamp(quarter(), 0.25, L - 0.25);
            if (a <= 0.0 || a >= L) break;
            loads.emplace_back(id, member, "point", a, std::nullopt, 0.0, -1.0, 5.0 * integer(1, 6));
            name << ", P at " << xs[m] + a;
            break;
        }
        case 1:
        case 2: {
            double a = quarter(), b = quarter();
            if (a > b) std::swap(a, b);
            if (b - a < 0.25) a = 0.0, b = L;
            const double w = 2.0 * integer(1, 6);
            const bool uniform = integer(0, 1) == 0;
            loads.emplace_back(id, member, "linear", a, b, 0.0, -1.0, 0.0, uniform ? w : 0.0, w);
            name << ", " << (uniform ? "w" : "triangle") << " from " << xs[m] + a << " to " << xs[m] + b;
            break;
        }
        default: {
            const double a = std::clamp(quarter(), 0.25, L - 0.25);
            if (a <= 0.0 || a >= L) break;
            loads.emplace_back(id, member, "moment", a, std::nullopt, 0.0, -1.0, 10.0 * integer(1, 4));
            name << ", couple at " << xs[m] + a;
            break;
        }
        }
    }
    return {name.str(), ms::StructuralModel(nodes, members, supports, {}, loads)};
}

// The spans of a beam's cut figure: from support to support, or from a
// support to the beam's free end (an overhang; a joint between them lies
// inside a span), with their lengths and their drawn lengths (in the
// beam's units and in px), whether the cut stands in them and whether they
// are overhangs; and the least room they take in a sketch: their
// stretches' (from event to event: joints, loads' ends, the cut), 52 px
// each at scale 1 in an overhang and half that between supports, the one
// ending at the cut 1.6 times 52 px, so the one starting there where the
// cut draws N; or, a span of the kept part
// between supports, where more, the room of the value of the support at
// its left end (written right of its arrow in bold 12 px type, 24 px
// clear, at scale 1; a value at the beam's end stands beyond it), no more
// than its width to scale.
struct Span {
    double length, drawn, px, scale_px, least_px;
    bool cut, overhang;
};

std::vector<Span> spans_of(const Scene& scene, const Scene& drawn, const View& view, double s) {
    std::vector<double> all;
    for (const SceneNode& n : scene.nodes) all.push_back(n.x);
    const auto [lo, hi] = std::minmax_element(all.begin(), all.end());
    const double D = *hi - *lo;
    std::vector<double> held;
    for (const SceneSupport& sp : scene.supports)
        for (const SceneNode& n : scene.nodes)
            if (n.key == sp.node) held.push_back(n.x);
    std::vector<double> ends{*lo, *hi};
    ends.insert(ends.end(), held.begin(), held.end());
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end(), [&](double a, double b) { return b - a <= 1e-9 * D; }), ends.end());
    const auto supported = [&](double x) {
        return std::any_of(held.begin(), held.end(), [&](double y) { return std::fabs(x - y) <= 1e-9 * D; });
    };
    // Where the cut stands along the beam.
    double cut_x = 0.0;
    {
        const SceneCut& c = scene.cuts.at(0);
        const auto m = std::find_if(scene.members.begin(), scene.members.end(),
                                    [&](const SceneMember& sm) { return sm.key == c.member; });
        const auto x_of = [&](const std::string& key) {
            return std::find_if(scene.nodes.begin(), scene.nodes.end(), [&](const SceneNode& n) { return n.key == key; })->x;
        };
        const double xi = x_of(m->i), xj = x_of(m->j);
        cut_x = xi + (xj > xi ? 1.0 : -1.0) * c.a.value();
    }
    std::vector<double> events{cut_x};
    for (const SceneNode& n : scene.nodes) events.push_back(n.x);
    for (const SceneLoad& ld : scene.loads) {
        const auto m = std::find_if(scene.members.begin(), scene.members.end(),
                                    [&](const SceneMember& sm) { return ld.member && sm.key == *ld.member; });
        if (m == scene.members.end()) continue;
        const auto x_of = [&](const std::string& key) {
            return std::find_if(scene.nodes.begin(), scene.nodes.end(), [&](const SceneNode& n) { return n.key == key; })->x;
        };
        const double xi = x_of(m->i), xj = x_of(m->j);
        for (const std::optional<double>& e : {ld.a, ld.b})
            if (e) events.push_back(std::clamp(xi + (xj > xi ? 1.0 : -1.0) * *e, *lo, *hi));
    }
    std::sort(events.begin(), events.end());
    events.erase(std::unique(events.begin(), events.end(), [&](double a, double b) { return b - a <= 1e-9 * D; }),
                 events.end());
    std::vector<Span> spans;
    for (std::size_t k = 0; k + 1 < ends.size(); ++k) {
        const double length = ends[k + 1] - ends[k], along = drawn_x(drawn, ends[k + 1]) - drawn_x(drawn, ends[k]);
        const bool overhang = !supported(ends[k]) || !supported(ends[k + 1]);
        double least = 0.0;
        for (std::size_t e = 0; e + 1 < events.size(); ++e) {
            const double mid = 0.5 * (events[e] + events[e + 1]);
            if (mid < ends[k] || mid > ends[k + 1]) continue;
            const bool cut = std::fabs(events[e + 1] - cut_x) <= 1e-9 * D ||
                             (scene.cuts.at(0).axial && std::fabs(events[e] - cut_x) <= 1e-9 * D);
            least += (cut ? 1.6 : overhang ? 1.0 : 0.5) * 52.0 * s;
        }
        if (!overhang && ends[k] > *lo + 1e-9 * D && ends[k + 1] <= cut_x + 1e-9 * D) {
            const ui_tk::figure_render::FontSpec bold{std::trunc(12.0 * s), "serif", "bold"};
            const ui_tk::figure_render::FontMeasurer fonts;
            double value = 0.0;
            for (const SceneReaction& r : scene.reactions) {
                const auto at = std::find_if(scene.nodes.begin(), scene.nodes.end(),
                                             [&](const SceneNode& n) { return n.key == r.node; });
                if (!r.label || at == scene.nodes.end() || std::fabs(at->x - ends[k]) > 1e-9 * D ||
                    r.type == std::string("moment") || std::fabs(r.dy.value_or(0.0)) <= 0.5)
                    continue;
                std::istringstream lines(*r.label);
                for (std::string line; std::getline(lines, line);) value = std::max(value, fonts.metrics(bold, line).advance);
            }
            if (value > 0.0) least = std::max(least, std::min(value + 24.0 * s, length * view.scale));
        }
        spans.push_back({length, along, along * view.scale, length * view.scale, least, cut_x > ends[k] && cut_x < ends[k + 1],
                         overhang});
    }
    return spans;
}

// Whether a sketch has the room to draw its spans between supports in
// order, each with its stretches' least room, the longer ones at least as
// wide as the shorter ones need, and its overhangs with theirs.
bool room_for_order(const std::vector<Span>& spans) {
    double total = 0.0, need = 0.0;
    for (const Span& a : spans) {
        total += a.px;
        double most = a.least_px;
        if (!a.overhang)
            for (const Span& b : spans)
                if (!b.overhang && b.length <= a.length * (1.0 + 1e-9)) most = std::max(most, b.least_px);
        need += most;
    }
    return need <= total;
}

// The order faults of a sketched cut figure: where it has `room` for its
// order, every pair of its spans from support to support
// whose drawn lengths do not keep the order of their lengths, the span the
// cut stands in among them (its number goes to `cut_span`); and every
// overhang drawn narrower than `overhang` px or, where less, its width to
// scale (an overhang keeps room for its letter and what it carries rather
// than its length's share).
std::string order_faults(const std::vector<Span>& spans, double overhang, bool room, std::size_t& cut_span) {
    double D = 0.0;
    for (std::size_t k = 0; k < spans.size(); ++k) {
        D += spans[k].length;
        if (spans[k].cut) cut_span = k;
    }
    const auto name = [](const Span& a) {
        return "span " + core::num::general(a.length, 6) + " m" + (a.cut ? " (the cut's)" : "") + (a.overhang ? " (an overhang)" : "") +
               " drawn " + core::num::general(a.drawn, 6);
    };
    std::ostringstream out;
    for (std::size_t p = 0; p < spans.size(); ++p)
        for (std::size_t q = p + 1; q < spans.size(); ++q) {
            const Span &a = spans[p], &b = spans[q];
            if (!room || a.overhang || b.overhang) continue;
            const bool equal = std::fabs(a.length - b.length) <= 1e-9 * D;
            const Span& longer = a.length > b.length ? a : b;
            const Span& shorter = a.length > b.length ? b : a;
            // (A longer span drawn no narrower, equal ones drawn equal.)
            const bool fault = equal ? std::fabs(a.drawn - b.drawn) > 1e-6 * D : longer.drawn < shorter.drawn - 1e-6 * D;
            if (fault) out << "  " << name(a) << ", " << name(b) << "\n";
        }
    for (const Span& a : spans)
        if (a.overhang && a.px < std::min(a.scale_px, overhang) - 0.5)
            out << "  " << name(a) << ": " << core::num::general(a.px, 4) << " px, to scale "
                << core::num::general(a.scale_px, 4) << " px\n";
    return out.str();
}

// What the sketches of a set of cut figures were: how many of beams of two
// or more spans were sketched, how many of those had room for their order,
// and the spans the cuts stood in.
struct Tally {
    int sketched = 0, with_room = 0;
    std::set<std::size_t> cut_spans;
};

// The order faults of each cut figure of `doc` sketched at the sizes the
// program draws it (in the viewer, in the narrow viewer and on the page),
// under the figure's caption and size, counted in `tally`; an overhang
// keeps `overhang` times the least room a sketch gives a stretch (52 px at
// scale 1).  The order is asked for where the sketch has room for it, or,
// `wherever`, at every size but the narrow viewer's.
std::string sketch_order_faults(const sch::SolutionDocument& doc, const std::string& tag, double overhang, Tally& tally,
                                bool wherever = false) {
    std::ostringstream out;
    for (const sch::Figure* f : test_support::figures_of(doc)) {
        if (f->kind != "cut") continue;
        const Scene scene = read_scene(f->scene.value());
        const ui_tk::paged_layout::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        for (const auto& [w, h, s] : {std::tuple{620, 330, 1.0}, std::tuple{880, 420, 1.0}, std::tuple{500, 300, 1.25},
                                      std::tuple{block.w(), block.h(), 2.0}}) {
            const int W = static_cast<int>(w * s), H = static_cast<int>(h * s);
            const Scene drawn = as_drawn(scene, W, H, s);
            if (drawn.sketch.empty()) continue;
            const std::vector<Span> spans = spans_of(scene, drawn, View(drawn, W, H, s), s);
            if (scene.nodes.size() > 2) {
                ++tally.sketched;
                if (room_for_order(spans)) ++tally.with_room;
            }
            std::size_t cut_span = 0;
            const bool narrow = w == 500 && h == 300;
            const std::string faults =
                order_faults(spans, overhang * 52.0 * s, wherever ? !narrow : room_for_order(spans), cut_span);
            tally.cut_spans.insert(cut_span);
            // (QV_SKETCH_PNG=<folder>: the figures found wanting, as checked.)
            if (const char* folder = std::getenv("QV_SKETCH_PNG"); folder != nullptr && *folder != 0 && !faults.empty())
                figure_test::write_figure_png(folder, tag + " " + f->caption.substr(0, 40) + " " + std::to_string(w) + " " +
                                                          core::num::general(s, 3),
                                              *f, w, h, s);
            if (!faults.empty())
                out << " \"" << f->caption << "\" at " << w << " x " << h << " scale " << s << ":\n" << faults;
        }
    }
    return out.str();
}

// Seeded beams, solved by equilibrium where they are statically
// determinate, else by slope-deflection.
TEST(CutSketch, KeepsTheOrderOfTheBeamsSpansWhereverItHasRoom) {
    Tally tally;
    int solved = 0;
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        const Beam beam = seeded_beam(seed);
        sch::DocumentPtr doc = figure_test::cut_figures::solved(beam.model);
        if (!doc) doc = figure_test::cut_figures::solved(beam.model, "slope_deflection");
        if (!doc) continue;
        ++solved;
        EXPECT_EQ(sketch_order_faults(*doc, "seed " + std::to_string(seed), 0.5, tally), "")
            << "seed " << seed << ": " << beam.name;
    }
    EXPECT_GT(solved, 50);
    EXPECT_GT(tally.sketched, 100) << "figures of beams of two or more spans sketched";
    EXPECT_GT(tally.with_room, tally.sketched / 2);
}

// A propped beam with an overhang: fixed at A, on rollers at B and C, AB
// 6 m, BC 4 m, CD 1.5 m beyond C, 4 to 10 kN/m over AB.  Each cut's sketch
// draws AB no shorter than BC wherever it has room for that, the cut's own
// span as the other (a cut in BC had drawn AB at 158 px and BC at 411 on
// the page), and CD with at least a stretch's room of 52 px.
TEST(CutSketch, AProppedBeamWithAnOverhangKeepsItsSpansInOrderWhereverItIsCut) {
    const auto member = [](int id) { return ms::Member(id, id, id + 1, "auto", false, false, 200e6, 0.01, 80e-6); };
    const ms::StructuralModel beam({ms::Node(1, 0, 0), ms::Node(2, 6, 0), ms::Node(3, 10, 0), ms::Node(4, 11.5, 0)},
                                   {member(1), member(2), member(3)},
                                   {ms::Support(1, "fixed"), ms::Support(2, "roller"), ms::Support(3, "roller")}, {},
                                   {ms::MemberLoad(1, 1, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 4.0, 10.0)});
    const sch::DocumentPtr doc = figure_test::cut_figures::solved(beam, "slope_deflection");
    ASSERT_TRUE(doc);
    Tally tally;
    EXPECT_EQ(sketch_order_faults(*doc, "propped", 1.0, tally, true), "");
    EXPECT_EQ(tally.cut_spans, (std::set<std::size_t>{0, 1, 2})) << "a cut sketched in each span";
    // In the narrow viewer, too small for the order with a cut in the
    // overhang, the cut's forces and their letters keep their room first.
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        if (f->kind != "cut") continue;
        EXPECT_EQ(figure_test::cut_crowding_faults(figure_test::cut_figures::recorded(*f, 500, 300, 1.25), 1.25), "")
            << f->caption;
    }
}

}  // namespace
