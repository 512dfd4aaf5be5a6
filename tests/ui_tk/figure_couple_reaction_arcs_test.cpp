// A couple beside a fixed support: two arcs near one another, the applied
// couple's and the support's moment reaction.  On every figure of the
// worked solution of seeded beams (a couple 0.5 to 3 m from a fixed end,
// either sense, with and without other loads; by the default method and by
// the force method), at the viewer's size and at the PDF's,
//   - the couple's value ("C1 = 18.00 kN·m", or its name alone) stands
//     nearer its own arc than the support's moment arc;
//   - the moment reaction's name or value ("MA", "MA = 0.89 kN·m") stands
//     nearer its own arc than the couple's arc;
//   - the couple, wherever drawn in full, has its value or name by its arc
//     (within 40 px of it).
// A reader tells which arc a text names by which it stands nearer.
//
// QV_COUPLE_ARCS_PNG=<folder> writes the figures checked, at the PDF's
// scale, to be looked at.
#include "app/commands.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/structures.hpp"
#include "ui_tk/couple_figures.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/figure_render_detail.hpp"
#include "ui_tk/paged_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>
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

constexpr double PI = std::numbers::pi;
const Palette colours;

struct Beam {
    std::string what;
    ms::StructuralModel model;
};

// Seeded beams: fixed at one end (left or right), a roller at the other
// end or at 6 m with an overhang, one couple a from the fixed end, and
// maybe a uniform or trapezoidal load on the span or a point load.
std::vector<Beam> beams() {
    std::vector<Beam> out;
    std::mt19937 rng(14);
    const double offsets[] = {0.5, 1.0, 1.5, 2.0, 2.5, 3.0};
    for (int k = 0; k < 12; ++k) {
        const double a = offsets[k % 6];
        const bool left = (k / 6) % 2 == 0;
        const double c = (rng() % 2 == 0 ? 1.0 : -1.0) * (10.0 + static_cast<double>(rng() % 20));
        const int extra = static_cast<int>(rng() % 3);
        const double L = 6.0;
        const double at = left ? a : L - a;
        std::vector<ms::MemberLoad> loads{test_support::couple_load(1, 1, at, c)};
        if (extra == 1) loads.push_back(test_support::linear_load(2, 1, 0.0, L, 3.0, 9.0));
        if (extra == 2) loads.push_back(test_support::point_load(2, 1, L / 2.0 + 0.5, 12.0));
        ms::StructuralModel m({ms::Node(1, 0.0, 0.0), ms::Node(2, L, 0.0)}, {test_support::steel(1, 1, 2)},
                              {ms::Support(1, left ? "fixed" : "roller"), ms::Support(2, left ? "roller" : "fixed")},
                              {}, loads);
        out.push_back({"couple " + std::to_string(c) + " at " + std::to_string(at) + " m, fixed " +
                           (left ? "left" : "right") + ", extra " + std::to_string(extra),
                       std::move(m)});
    }
    return out;
}

using figure_test::couples::arc_points;
using figure_test::couples::Drawn;
using figure_test::couples::solved;

std::vector<Drawn> figures(const sch::SolutionDocument& doc, const std::string& what) {
    return figure_test::couples::figures(doc, what, "QV_COUPLE_ARCS_PNG");
}

double nearest(const Box& b, const std::vector<Pt>& along) {
    double best = 1e300;
    for (const Pt& p : along) best = std::min(best, figure_test::distance(b, p));
    return best;
}

bool names_couple(const std::string& t) {
    return (t.rfind("C1", 0) == 0 || t.rfind("M1", 0) == 0) && (t.size() == 2 || t.compare(2, 3, " = ") == 0);
}

bool names_support_moment(const std::string& t) {
    return (t.rfind("MA", 0) == 0 || t.rfind("MB", 0) == 0) && (t.size() == 2 || t.compare(2, 3, " = ") == 0);
}

class CoupleBesideAFixedSupport : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CoupleBesideAFixedSupport, EachArcsTextStandsNearerItsOwnArc) {
    const Beam b = beams()[GetParam()];
    int pairs = 0;
    for (const std::string method : {"", "force_method"}) {
        const sch::DocumentPtr doc = solved(b.model, method);
        ASSERT_NE(doc, nullptr) << b.what << " by " << method;
        for (const Drawn& d : figures(*doc, b.what + " " + method)) {
            std::vector<Pt> couple, reaction;
            for (const Op& o : d.ops) {
                if (o.kind != "arc") continue;
                if (o.color == colours.load) couple = arc_points(o);
                if (o.color == colours.react) reaction = arc_points(o);
            }
            if (couple.empty()) continue;
            // The couple drawn in full is named by its arc (its value, or
            // its name alone with the value in the legend): an arc with no
            // name reads as any couple's.
            double by_arc = 1e300;
            for (const Op& o : d.ops)
                if (o.kind == "text" && o.box.y0 < d.h && o.color == colours.load && names_couple(o.text))
                    by_arc = std::min(by_arc, nearest(o.box, couple));
            EXPECT_LE(by_arc, 40.0 * d.s) << b.what << " by " << (method.empty() ? "default" : method) << ", "
                                          << d.where() << ": the couple's arc has no name beside it";
            if (reaction.empty()) continue;
            ++pairs;
            for (const Op& o : d.ops) {
                if (o.kind != "text" || o.box.y0 >= d.h) continue;
                if (names_couple(o.text) && o.color == colours.load) {
                    EXPECT_LT(nearest(o.box, couple), nearest(o.box, reaction))
                        << b.what << " by " << (method.empty() ? "default" : method) << ", " << d.where() << ": \""
                        << o.text << "\" stands " << nearest(o.box, couple) << " px from its arc and "
                        << nearest(o.box, reaction) << " px from the support's moment arc";
                }
                if (names_support_moment(o.text) && o.color == colours.react) {
                    EXPECT_LT(nearest(o.box, reaction), nearest(o.box, couple))
                        << b.what << " by " << (method.empty() ? "default" : method) << ", " << d.where() << ": \""
                        << o.text << "\" stands " << nearest(o.box, reaction) << " px from its arc and "
                        << nearest(o.box, couple) << " px from the couple's arc";
                }
            }
        }
    }
    EXPECT_GT(pairs, 0) << b.what;
}

INSTANTIATE_TEST_SUITE_P(Seeded, CoupleBesideAFixedSupport, ::testing::Range<std::size_t>(0, 12));

}  // namespace
