// A beam's section-cut figure drawn as a sketch ("Not to scale") keeps the
// the order of the beam's spans (joint to joint): a longer span is never
// drawn shorter, equal spans are drawn equal (a 6 m span had been drawn
// shorter than the 4 m one beside it, the cut's part kept to its widths and
// the discarded part narrowed).  Seeded beams (simple, continuous,
// overhanging, cantilevers; point loads, uniform and triangular loads over
// parts, couples) are solved, and each cut figure of their worked solutions
// is sketched at the sizes the program draws it.
#include "figure_cuts_shared.hpp"

#include "ui_tk/figure_scene.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// The order faults of a sketched cut figure: every pair of its spans (from
// support to support, or to the beam's free end; a joint between them lies
// inside a span) whose drawn lengths do not keep the order of their
// lengths, the span the cut stands in among them (its number goes to
// `cut_span`).
std::string order_faults(const Scene& scene, const Scene& drawn, std::size_t& cut_span) {
    std::vector<double> all;
    for (const SceneNode& n : scene.nodes) all.push_back(n.x);
    const auto [lo, hi] = std::minmax_element(all.begin(), all.end());
    const double D = *hi - *lo;
    std::vector<double> ends{*lo, *hi};
    for (const SceneSupport& sp : scene.supports)
        for (const SceneNode& n : scene.nodes)
            if (n.key == sp.node) ends.push_back(n.x);
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end(), [&](double a, double b) { return b - a <= 1e-9 * D; }), ends.end());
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
    struct Span {
        double length, drawn;
        bool cut;
    };
    std::vector<Span> spans;
    for (std::size_t k = 0; k + 1 < ends.size(); ++k)
        spans.push_back({ends[k + 1] - ends[k], drawn_x(drawn, ends[k + 1]) - drawn_x(drawn, ends[k]),
                         cut_x > ends[k] && cut_x < ends[k + 1]});
    for (std::size_t k = 0; k < spans.size(); ++k)
        if (spans[k].cut) cut_span = k;
    std::ostringstream out;
    for (std::size_t p = 0; p < spans.size(); ++p)
        for (std::size_t q = p + 1; q < spans.size(); ++q) {
            const Span &a = spans[p], &b = spans[q];
            const bool equal = std::fabs(a.length - b.length) <= 1e-9 * D;
            const Span& longer = a.length > b.length ? a : b;
            const Span& shorter = a.length > b.length ? b : a;
            // (A longer span drawn no narrower, equal ones drawn equal.)
            const bool fault = equal ? std::fabs(a.drawn - b.drawn) > 1e-6 * D : longer.drawn < shorter.drawn - 1e-6 * D;
            if (fault)
                out << "  span " << core::num::general(a.length, 6) << " m" << (a.cut ? " (the cut's)" : "")
                    << " drawn " << core::num::general(a.drawn, 6) << ", span " << core::num::general(b.length, 6)
                    << " m" << (b.cut ? " (the cut's)" : "") << " drawn " << core::num::general(b.drawn, 6) << "\n";
        }
    return out.str();
}

// The order faults of each cut figure of `doc` sketched at the sizes the
// program draws it (in the viewer and on the page), under the figure's
// caption and size; how many figures of beams of two or more spans were
// sketched goes to `sketched`, the spans the cuts stand in to `cut_spans`.
std::string sketch_order_faults(const sch::SolutionDocument& doc, int& sketched, std::set<std::size_t>& cut_spans) {
    std::ostringstream out;
    for (const sch::Figure* f : test_support::figures_of(doc)) {
        if (f->kind != "cut") continue;
        const Scene scene = read_scene(f->scene.value());
        const ui_tk::paged_layout::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        for (const auto& [w, h, s] : {std::tuple{620, 330, 1.0}, std::tuple{880, 420, 1.0},
                                      std::tuple{block.w(), block.h(), 2.0}}) {
            const int W = static_cast<int>(w * s), H = static_cast<int>(h * s);
            const Scene drawn = as_drawn(scene, W, H, s);
            if (drawn.sketch.empty()) continue;
            if (scene.nodes.size() > 2) ++sketched;
            std::size_t cut_span = 0;
            const std::string faults = order_faults(scene, drawn, cut_span);
            cut_spans.insert(cut_span);
            if (!faults.empty())
                out << " \"" << f->caption << "\" at " << w << " x " << h << " scale " << s << ":\n" << faults;
        }
    }
    return out.str();
}

// Seeded beams, solved by equilibrium where they are statically
// determinate, else by slope-deflection.
TEST(CutSketch, KeepsTheOrderOfTheBeamsSpans) {
    int sketched = 0, solved = 0;
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        const Beam beam = seeded_beam(seed);
        sch::DocumentPtr doc = figure_test::cut_figures::solved(beam.model);
        if (!doc) doc = figure_test::cut_figures::solved(beam.model, "slope_deflection");
        if (!doc) continue;
        ++solved;
        std::set<std::size_t> cut_spans;
        EXPECT_EQ(sketch_order_faults(*doc, sketched, cut_spans), "") << "seed " << seed << ": " << beam.name;
    }
    EXPECT_GT(solved, 50);
    EXPECT_GT(sketched, 100) << "figures of beams of two or more spans sketched";
}

// A propped beam with an overhang: fixed at A, on rollers at B and C, AB
// 6 m, BC 4 m, CD 1.5 m beyond C, 4 to 10 kN/m over AB.  Each cut's sketch
// draws AB no shorter than BC and BC no shorter than CD, the cut's own span
// as the others (a cut in BC had drawn AB as short as the overhang, a cut
// in the overhang had drawn it the widest).
TEST(CutSketch, AProppedBeamWithAnOverhangKeepsItsSpansInOrderWhereverItIsCut) {
    const auto member = [](int id) { return ms::Member(id, id, id + 1, "auto", false, false, 200e6, 0.01, 80e-6); };
    const ms::StructuralModel beam({ms::Node(1, 0, 0), ms::Node(2, 6, 0), ms::Node(3, 10, 0), ms::Node(4, 11.5, 0)},
                                   {member(1), member(2), member(3)},
                                   {ms::Support(1, "fixed"), ms::Support(2, "roller"), ms::Support(3, "roller")}, {},
                                   {ms::MemberLoad(1, 1, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 4.0, 10.0)});
    const sch::DocumentPtr doc = figure_test::cut_figures::solved(beam, "slope_deflection");
    ASSERT_TRUE(doc);
    int sketched = 0;
    std::set<std::size_t> cut_spans;
    EXPECT_EQ(sketch_order_faults(*doc, sketched, cut_spans), "");
    EXPECT_EQ(cut_spans, (std::set<std::size_t>{0, 1, 2})) << "a cut sketched in each span";
}

}  // namespace
