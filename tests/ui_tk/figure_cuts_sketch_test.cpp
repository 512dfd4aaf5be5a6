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

// The order faults of a sketched cut figure: every pair of its spans whose
// drawn lengths do not keep the order of their lengths.  The span the cut
// stands in is widened for the cut's forces: it may be drawn wider than a
// longer span, never narrower than one no longer than it.
std::string order_faults(const Scene& scene, const Scene& drawn) {
    std::vector<double> joints;
    for (const SceneNode& n : scene.nodes) joints.push_back(n.x);
    std::sort(joints.begin(), joints.end());
    const double D = joints.back() - joints.front();
    joints.erase(std::unique(joints.begin(), joints.end(), [&](double a, double b) { return b - a <= 1e-9 * D; }),
                 joints.end());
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
    for (std::size_t k = 0; k + 1 < joints.size(); ++k)
        spans.push_back({joints[k + 1] - joints[k], drawn_x(drawn, joints[k + 1]) - drawn_x(drawn, joints[k]),
                         cut_x > joints[k] && cut_x < joints[k + 1]});
    std::ostringstream out;
    for (std::size_t p = 0; p < spans.size(); ++p)
        for (std::size_t q = 0; q < spans.size(); ++q) {
            const Span &a = spans[p], &b = spans[q];
            if (p == q) continue;
            const bool equal = std::fabs(a.length - b.length) <= 1e-9 * D;
            if (!equal && a.length < b.length) continue;
            // (a no shorter than b: drawn no narrower, unless b is the
            // cut's; equal ones drawn equal, unless one is the cut's.)
            const bool fault = (!b.cut && a.drawn < b.drawn - 1e-6 * D) ||
                               (equal && !a.cut && !b.cut && std::fabs(a.drawn - b.drawn) > 1e-6 * D);
            if (fault)
                out << "  span " << core::num::general(a.length, 6) << " m" << (a.cut ? " (the cut's)" : "")
                    << " drawn " << core::num::general(a.drawn, 6) << ", span " << core::num::general(b.length, 6)
                    << " m" << (b.cut ? " (the cut's)" : "") << " drawn " << core::num::general(b.drawn, 6) << "\n";
        }
    return out.str();
}

TEST(CutSketch, KeepsTheOrderOfTheBeamsSpans) {
    int sketched = 0;
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        const Beam beam = seeded_beam(seed);
        const sch::DocumentPtr doc = figure_test::cut_figures::solved(beam.model);
        if (!doc) continue;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            if (f->kind != "cut") continue;
            const Scene scene = read_scene(f->scene.value());
            const ui_tk::paged_layout::FigureBlock block(std::make_shared<const sch::Figure>(*f));
            for (const auto& [w, h, s] : {std::tuple{620, 330, 1.0}, std::tuple{880, 420, 1.0},
                                          std::tuple{block.w(), block.h(), 2.0}}) {
                const int W = static_cast<int>(w * s), H = static_cast<int>(h * s);
                const Scene drawn = as_drawn(scene, W, H, s);
                if (drawn.sketch.empty()) continue;
                if (scene.nodes.size() > 2) ++sketched;
                const std::string faults = order_faults(scene, drawn);
                EXPECT_EQ(faults, "") << "seed " << seed << ": " << beam.name << ", \"" << f->caption << "\" at " << w
                                      << " x " << h << " scale " << s;
            }
        }
    }
    EXPECT_GT(sketched, 100) << "figures of beams of two or more spans sketched";
}

}  // namespace
