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
// A reader tells which arc a text names by which it stands nearer.  And
// where the couple acts on the fixed joint itself, the two curved arrows,
// heads and all, keep apart (see CoupleAtAFixedJoint below).
//
// QV_COUPLE_ARCS_PNG=<folder> writes the figures checked, at the PDF's
// scale (the fixed joint's at each scale checked), to be looked at.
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
#include <memory>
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

// A couple applied at the fixed joint itself: the support's moment rings
// the joint outside the couple's arc.  Each curved arrow, its arc and its
// head, keeps clear of the other by more than a pixel between their
// strokes on every figure of the worked solution, at the viewer's pages
// at 50 % (0.75), at 100 % and at the PDF's scale: two heads side by side
// at the same end, or a ring drawn over the couple's arc, read as one
// arrow.  (The beams carry a load along them, at their tip or a step
// from the joint, so that the section cuts crowd the fixed end with their
// own marks.)
struct Arrowed {
    std::vector<std::pair<Pt, Pt>> strokes;  // the arc as chords, the head's edges
    double width = 0.0;
};

std::vector<Arrowed> curved_arrows(const std::vector<Op>& ops, Rgb color) {
    std::vector<Arrowed> out;
    for (std::size_t k = 0; k + 2 < ops.size(); ++k) {
        const Op& a = ops[k];
        if (a.kind != "arc" || a.color != color) continue;
        Arrowed c{{}, a.width};
        const std::vector<Pt> along = arc_points(a);
        for (std::size_t n = 1; n < along.size(); ++n) c.strokes.push_back({along[n - 1], along[n]});
        // (Its head: the shaft's line and the filled triangle drawn next.)
        const Op& head = ops[k + 2];
        if (ops[k + 1].kind == "line" && head.kind == "polygon" && head.pts.size() == 3)
            for (std::size_t n = 0; n < 3; ++n) c.strokes.push_back({head.pts[n], head.pts[(n + 1) % 3]});
        out.push_back(std::move(c));
    }
    return out;
}

double strokes_apart(const Arrowed& a, const Arrowed& b) {
    const auto to_seg = [](Pt p, Pt u, Pt v) {
        const double dx = v.x - u.x, dy = v.y - u.y, l2 = dx * dx + dy * dy;
        const double t = l2 > 0.0 ? std::clamp(((p.x - u.x) * dx + (p.y - u.y) * dy) / l2, 0.0, 1.0) : 0.0;
        return std::hypot(p.x - u.x - t * dx, p.y - u.y - t * dy);
    };
    const auto crosses = [](Pt p, Pt q, Pt u, Pt v) {
        const auto side = [](Pt o, Pt a, Pt b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
        return (side(u, v, p) > 0.0) != (side(u, v, q) > 0.0) && (side(p, q, u) > 0.0) != (side(p, q, v) > 0.0);
    };
    double best = 1e300;
    for (const auto& [p, q] : a.strokes)
        for (const auto& [u, v] : b.strokes)
            best = std::min(best, crosses(p, q, u, v) ? 0.0
                                                      : std::min({to_seg(p, u, v), to_seg(q, u, v), to_seg(u, p, q),
                                                                  to_seg(v, p, q)}));
    return best;
}

// Seeded beams fixed at their left end, a couple on the fixed joint
// (either sense), free or on a roller at the right, with a load along the
// beam from the joint (uniform, rising or falling), at the tip or a step
// from the joint.
std::vector<Beam> fixed_joint_couples() {
    std::vector<Beam> out;
    std::mt19937 rng(19);
    for (int k = 0; k < 24; ++k) {
        const double L = 1.5 + 0.5 * static_cast<double>(rng() % 6);
        const double c = (rng() % 2 == 0 ? 1.0 : -1.0) * (5.0 + static_cast<double>(rng() % 26));
        const int extra = static_cast<int>(rng() % 5);
        const bool propped = rng() % 3 == 0;
        std::vector<ms::MemberLoad> loads;
        if (extra == 0) loads.push_back(test_support::linear_load(1, 1, 0.0, L, 8.0, 8.0));
        if (extra == 1) loads.push_back(test_support::linear_load(1, 1, 0.0, L, 0.0, 12.0));
        if (extra == 2) loads.push_back(test_support::linear_load(1, 1, 0.0, L, 12.0, 2.0));
        if (extra == 3) loads.push_back(test_support::point_load(1, 1, L, 15.0));
        if (extra == 4) loads.push_back(test_support::point_load(1, 1, 0.5, 20.0));
        std::vector<ms::Support> supports{ms::Support(1, "fixed")};
        if (propped) supports.emplace_back(2, "roller");
        ms::StructuralModel m({ms::Node(1, 0.0, 0.0), ms::Node(2, L, 0.0)}, {test_support::steel(1, 1, 2)}, supports,
                              {ms::NodalLoad(1, 1, 0.0, 0.0, c)}, loads);
        out.push_back({"couple " + std::to_string(c) + " on the fixed joint, L " + std::to_string(L) + " m, load " +
                           std::to_string(extra) + (propped ? ", propped" : ""),
                       std::move(m)});
    }
    return out;
}

class CoupleAtAFixedJoint : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CoupleAtAFixedJoint, TheTwoCurvedArrowsKeepApart) {
    const Beam b = fixed_joint_couples()[GetParam()];
    const sch::DocumentPtr doc = solved(b.model);
    ASSERT_NE(doc, nullptr) << b.what;
    int pairs = 0, index = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        ++index;
        for (const double s : {0.75, 1.0, 2.0}) {
            if (const char* folder = std::getenv("QV_COUPLE_ARCS_PNG"); folder != nullptr && *folder != 0)
                figure_test::write_figure_png(folder,
                                              "fixed joint " + std::to_string(GetParam()) + " " + std::to_string(index) +
                                                  " at " + std::to_string(s),
                                              *f, block.w(), block.h(), s);
            auto [canvas, band] =
                dt::render_on(f->scene.value(), block.w(), block.h(), s, f->highlights, [](int cw, int ch) {
                    return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
                });
            const auto& ops = static_cast<const FontRecordingCanvas&>(*canvas).ops;
            for (const Arrowed& applied : curved_arrows(ops, colours.load))
                for (const Arrowed& reaction : curved_arrows(ops, colours.react)) {
                    ++pairs;
                    EXPECT_GE(strokes_apart(applied, reaction), (applied.width + reaction.width) / 2.0 + 1.0)
                        << b.what << ", \"" << f->caption << "\" at scale " << s;
                }
        }
    }
    EXPECT_GT(pairs, 0) << b.what;
}

INSTANTIATE_TEST_SUITE_P(Seeded, CoupleAtAFixedJoint, ::testing::Range<std::size_t>(0, 24));

}  // namespace
