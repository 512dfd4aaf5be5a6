// A document figure settled for the page breaks may be laid out only, its
// painting left for the page that shows it: that painting is the drawing a
// figure settled and painted at once has, pixel for pixel, at the same
// size; the distances a reaction's label measures to the moment arcs
// and arrow heads near it are those of the arcs and heads themselves,
// however many it measured against before; and a reaction's shape kept
// from the same numbers is the shape made of them.
#include "ui_tk/figure_reactions_parts.hpp"
#include "ui_tk/paged_layout.hpp"

#include "app/commands.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "support/document_figures.hpp"
#include "support/structures.hpp"
#include "support/worked_solutions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace pl = ui_tk::paged_layout;
namespace sch = solution::schema;
namespace fr = ui_tk::figure_render;

namespace {

struct Case {
    const char* name;
    model::structure::StructuralModel (*model)();
    const char* method;
};

bool same_pixels(const platform::gfx::RgbImage& a, const platform::gfx::RgbImage& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    const std::size_t n = static_cast<std::size_t>(a.width()) * static_cast<std::size_t>(a.height());
    return std::equal(a.words(), a.words() + n, b.words(), [](std::uint32_t p, std::uint32_t q) {
        return (p & 0xFFFFFFu) == (q & 0xFFFFFFu);
    });
}

TEST(SettledFigure, PaintedLaterIsTheDrawingPaintedAtOnce) {
    const Case cases[] = {
        {"simple beam", [] { return test_support::simple_beam(); }, "direct_stiffness"},
        {"Warren truss", [] { return test_support::warren_truss(); }, "method_of_joints"},
        {"gable frame", [] { return test_support::gable_frame(); }, "direct_stiffness"},
        {"2 x 2 frame", [] { return test_support::storey_frame(2, 2, 3.5, 6.0, 8.0, 15.0); }, "direct_stiffness"},
    };
    for (const Case& c : cases) {
        const auto model = c.model();
        const sch::DocumentPtr doc = test_support::worked_solution(model, c.method);
        ASSERT_TRUE(doc) << c.name;
        const std::vector<const sch::Figure*> figures = test_support::figures_of(*doc);
        ASSERT_GE(figures.size(), 3u) << c.name;
        // The loaded structure, the first step's figure and the last (a
        // diagram with its values placed).
        for (const sch::Figure* f : {figures.front(), figures[1], figures.back()}) {
            for (const double s : {1.0, 1.5}) {
                const auto [w, h] = pl::FigureBlock::first_size(*f);
                const pl::detail::SettledFigure now = pl::detail::settle_figure(*f, w, h, s, true);
                const pl::detail::SettledFigure later = pl::detail::settle_figure(*f, w, h, s, false);
                const std::string what = std::string(c.name) + ", " + f->caption + " at " + std::to_string(s);
                ASSERT_TRUE(now.image.has_value()) << what;
                EXPECT_FALSE(later.image.has_value()) << what;
                ASSERT_TRUE(static_cast<bool>(later.paint)) << what;
                EXPECT_EQ(later.w, now.w) << what;
                EXPECT_EQ(later.h, now.h) << what;
                const platform::gfx::RgbImage painted = later.paint();
                EXPECT_EQ(painted.width(), static_cast<int>(std::trunc(now.w * s))) << what;
                EXPECT_EQ(painted.height(), static_cast<int>(std::trunc(now.h * s))) << what;
                EXPECT_TRUE(same_pixels(painted, now.image->unpack())) << what;
                // (Painted again, the same once more.)
                EXPECT_TRUE(same_pixels(later.paint(), painted)) << what;
            }
        }
    }
}

// A moment reaction's arc: ring of radius r about J, from its start through
// its span (ReactionShape), 25 points along it as it is measured.
fr::pass::ReactionShape moment_at(fr::Pt J, double r, double gap, double span) {
    fr::pass::ReactionShape sh;
    sh.moment = true;
    sh.J = J;
    sh.ring = {gap, r, span};
    return sh;
}

TEST(ReactionDistances, EachArcAndHeadIsMeasuredAsItselfAmongMany) {
    // A box whose nearest corner stands d beyond the arc's k-th point, out
    // along its radius: its distance from the arc is d (the arc's other
    // points lie farther off), whichever arcs were measured before it.
    std::mt19937 gen(20270103);
    std::uniform_real_distribution<double> coord(50.0, 700.0), radius(12.0, 30.0), gap(0.0, 360.0), off(2.0, 15.0);
    struct Probe {
        fr::pass::ReactionShape sh;
        fr::Box box;
        double expected;
    };
    std::vector<Probe> probes;
    // (Arcs at a few joints, several at each: a joint's arcs differ only
    // in their radius or their turn.)
    const fr::Pt joints[] = {{coord(gen), coord(gen)}, {coord(gen), coord(gen)}, {coord(gen), coord(gen)}};
    for (int n = 0; n < 24; ++n) {
        const double r = n % 2 == 0 ? 18.0 : radius(gen);
        const double turn = n % 3 == 0 ? 135.0 : n % 3 == 1 ? 45.0 : gap(gen);
        const fr::pass::ReactionShape sh = moment_at(joints[n % 3], r, turn, n % 4 == 0 ? 200.0 : 230.0);
        // The arc's middle point (k = 12), pointing outward along its
        // radius; the box's corner nearest it lies on that ray.
        const double start = fr::pass::arc_start(sh) * std::numbers::pi / 180.0;
        const double a = start + sh.ring.span * std::numbers::pi / 180.0 * 12.0 / 24.0;
        const double d = off(gen);
        const fr::Pt u{std::cos(a), std::sin(a)};
        const fr::Pt corner{sh.J.x + (sh.ring.radius + d) * u.x, sh.J.y + (sh.ring.radius + d) * u.y};
        // The box lies beyond the corner on both axes (away from J).
        const double bw = 30.0, bh = 12.0;
        const fr::Box box{u.x >= 0.0 ? corner.x : corner.x - bw, u.y >= 0.0 ? corner.y : corner.y - bh,
                          u.x >= 0.0 ? corner.x + bw : corner.x, u.y >= 0.0 ? corner.y + bh : corner.y};
        probes.push_back({sh, box, d});
    }
    // Interleaved: each asked among the others, several rounds.
    for (int round = 0; round < 3; ++round)
        for (std::size_t k = 0; k < probes.size(); ++k) {
            const Probe& p = probes[(k * 7 + static_cast<std::size_t>(round)) % probes.size()];
            EXPECT_NEAR(fr::pass::box_to_symbol(p.box, p.sh), p.expected, 1e-9) << "round " << round << ", probe " << k;
            // (And from its points made once for a layer, with the box
            // that holds them.)
            const fr::pass::SymbolPoints pts = fr::pass::symbol_points(p.sh, 1.0);
            EXPECT_NEAR(fr::pass::box_to_symbol(p.box, p.sh, pts), p.expected, 1e-9) << "round " << round << ", probe " << k;
            for (const fr::Pt& q : pts.arc)
                EXPECT_TRUE(q.x >= pts.reach.x0 && q.x <= pts.reach.x1 && q.y >= pts.reach.y0 && q.y <= pts.reach.y1);
        }
    // An arrow's head (9 px, times s): a box straight beyond its tip along
    // the shaft lies as far from the head as from the tip; one straight
    // beside the tail lies as far from the shaft, the head farther.
    for (int n = 0; n < 12; ++n) {
        fr::pass::ReactionShape arrow;
        const double len = 40.0;
        arrow.tail = {coord(gen), coord(gen)};
        arrow.tip = {arrow.tail.x + len, arrow.tail.y};
        const double d = off(gen);
        const fr::Box beyond_tip{arrow.tip.x + d, arrow.tip.y - 3.0, arrow.tip.x + d + 20.0, arrow.tip.y + 3.0};
        EXPECT_NEAR(fr::pass::box_to_head(beyond_tip, arrow, 1.0), d, 1e-9) << n;
        const fr::Box beside_tail{arrow.tail.x - 2.0, arrow.tail.y + 12.0 + d, arrow.tail.x + 2.0,
                                  arrow.tail.y + 20.0 + d};
        EXPECT_NEAR(fr::pass::box_to_shaft(beside_tail, arrow), 12.0 + d, 1e-9) << n;
        EXPECT_GT(fr::pass::box_to_head(beside_tail, arrow, 1.0), 12.0 + d) << n;
        const fr::pass::SymbolPoints pts = fr::pass::symbol_points(arrow, 1.0);
        EXPECT_NEAR(fr::pass::box_to_head(beyond_tip, pts), d, 1e-9) << n;
        EXPECT_GT(fr::pass::box_to_head(beside_tail, pts), 12.0 + d) << n;
        // (The head's barbs reach 9 px back from the tip, a little across.)
        EXPECT_NEAR(pts.reach.x0, arrow.tail.x, 1e-9) << n;
        EXPECT_NEAR(pts.reach.x1, arrow.tip.x, 1e-9) << n;
        EXPECT_GT(pts.reach.y1 - pts.reach.y0, 2.0) << n;
    }
}

// A reaction's shape kept from the last time it was made of the same
// numbers is the shape made afresh, and one asked of numbers that differ
// in any one input (a member's end moved a hair, another joint's arrow, a
// stroke of the support's symbol, the scale) is made of those: seeded
// reactions of each kind at joints with members, supports and other
// arrows round them, asked in turn, each again after a neighbour.
TEST(ReactionShapes, KeptShapeIsTheShapeOfTheSameNumbers) {
    std::mt19937 gen(20270104);
    std::uniform_real_distribution<double> coord(100.0, 600.0), off(-80.0, 80.0), unit(-1.0, 1.0);
    struct Asked {
        fr::SceneReaction r;
        fr::Pt J;
        double s;
        std::vector<fr::Pt> members;
        bool free_body;
        std::vector<std::pair<fr::Pt, fr::Pt>> all;
        bool moment_here, touch;
        std::vector<fr::pass::Stroke> glyph, arc;
        std::vector<fr::Pt> rings;
    };
    const auto same = [](const fr::pass::ReactionShape& a, const fr::pass::ReactionShape& b) {
        return a.moment == b.moment && a.ccw == b.ccw && a.inclined == b.inclined && a.vertical == b.vertical &&
               a.J == b.J && a.tail == b.tail && a.tip == b.tip && a.ring.gap == b.ring.gap &&
               a.ring.radius == b.ring.radius && a.ring.span == b.ring.span;
    };
    std::vector<Asked> asked;
    for (int n = 0; n < 24; ++n) {
        Asked a;
        a.r.node = "N" + std::to_string(n);
        const int kind = n % 4;  // level, vertical, inclined, moment
        a.r.type = kind == 3 ? "moment" : "force";
        a.r.dx = kind == 0 ? 1.0 : kind == 1 ? 0.0 : 0.6;
        a.r.dy = kind == 0 ? 0.0 : kind == 1 ? 1.0 : 0.8;
        a.r.value = n % 5 == 0 ? -12.5 : 20.0;
        a.J = {coord(gen), coord(gen)};
        a.s = n % 3 == 0 ? 1.5 : 1.0;
        a.free_body = n % 2 == 1;
        for (int m = 0; m < 1 + n % 3; ++m) a.members.push_back({off(gen), off(gen)});
        for (const fr::Pt& v : a.members) a.all.push_back({a.J, {a.J.x + v.x, a.J.y + v.y}});
        for (int m = 0; m < 6; ++m) {
            const fr::Pt p{a.J.x + off(gen), a.J.y + off(gen)};
            a.all.push_back({p, {p.x + 60.0 * unit(gen), p.y + 60.0 * unit(gen)}});
        }
        a.moment_here = n % 6 == 2;
        a.touch = n % 7 != 3;
        if (!a.free_body) {
            // A fixed foot's plate through the joint and its hatching.
            a.glyph.push_back({{a.J.x - 14.0, a.J.y + 1.0}, {a.J.x + 14.0, a.J.y + 1.0}, 1.0});
            a.glyph.push_back({{a.J.x - 10.0, a.J.y + 1.0}, {a.J.x - 16.0, a.J.y + 8.0}, 0.5});
        }
        if (a.moment_here) a.arc.push_back({{a.J.x + 18.0, a.J.y}, {a.J.x, a.J.y - 18.0}, 1.0});
        if (n % 4 == 1) a.rings.push_back({a.J.x + 50.0, a.J.y});
        asked.push_back(a);
    }
    // Each one's neighbour: the same but for one input.
    std::vector<Asked> moved = asked;
    for (std::size_t n = 0; n < moved.size(); ++n) {
        Asked& a = moved[n];
        switch (n % 5) {
            case 0: a.all.back().second.x = std::nextafter(a.all.back().second.x, 1e9); break;
            case 1:
                // (Lines boxing the joint in 22 px round: a neighbour's
                // column either side, a beam over and under it.)
                for (const double x : {-22.0, 22.0}) a.all.push_back({{a.J.x + x, a.J.y - 90.0}, {a.J.x + x, a.J.y + 90.0}});
                for (const double y : {-22.0, 22.0}) a.all.push_back({{a.J.x - 90.0, a.J.y + y}, {a.J.x + 90.0, a.J.y + y}});
                break;
            case 2: a.members.front() = {-a.members.front().x, -a.members.front().y}; break;
            case 3: a.s += 0.5; break;
            default:
                // (The support's symbol turned over the joint, its plate
                // gone from the joint's level.)
                a.glyph = {{{a.J.x - 8.0, a.J.y - 12.0}, {a.J.x + 8.0, a.J.y - 12.0}, 1.0}};
                break;
        }
    }
    const auto shape = [](const Asked& a, bool kept) {
        return kept ? fr::pass::kept_reaction_shape(a.r, a.J, a.s, a.members, a.free_body, a.all, a.moment_here,
                                                    a.touch, a.glyph, a.arc, a.rings, a.members.size())
                    : fr::pass::reaction_shape(a.r, a.J, a.s, a.members, a.free_body, a.all, a.moment_here, a.touch,
                                               a.glyph, a.arc, a.rings, a.members.size());
    };
    int differ[5] = {};
    for (int round = 0; round < 3; ++round)
        for (std::size_t n = 0; n < asked.size(); ++n)
            for (const Asked* a : {&asked[n], &moved[n], &asked[n]}) {
                EXPECT_TRUE(same(shape(*a, true), shape(*a, false))) << "round " << round << ", reaction " << n;
                if (a == &moved[n] && !same(shape(moved[n], false), shape(asked[n], false))) ++differ[n % 5];
            }
    // (The neighbours' inputs matter: of each kind of change but the
    // hair's, some shapes differ.)
    for (int k = 1; k < 5; ++k) EXPECT_GT(differ[k], 0) << "change " << k;
}

}  // namespace
