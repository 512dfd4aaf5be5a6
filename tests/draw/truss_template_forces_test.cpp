// The predefined bridge and roof trusses carry gravity loads the way their
// names say: each template is placed into an empty drawing, loaded with
// equal joint loads on its loaded chord and solved by the method of joints.
// A Pratt's diagonals are in tension and its verticals in compression; a
// Howe's diagonals are in compression and its verticals in tension.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "draw/template_insert.hpp"
#include "model/structure.hpp"
#include "solver/methods/truss.hpp"
#include "support/structures.hpp"

namespace {

namespace ms = model::structure;
namespace tr = draw::truss;
using tr::Point;

// 6 panels over 12 m, 3 m high, centred at (0, 0): panels of 2 m.
constexpr int N = 6;
constexpr double SPAN = 12.0, HEIGHT = 3.0, LOAD = 10.0;

struct Solved {
    tr::Template layout;  // names the joints: B_i = layout.bottom[i], T_i = layout.top[i]
    std::shared_ptr<draw::DrawingStore> dg = std::make_shared<draw::DrawingStore>();
    solver::result::AnalysisResult result;
    std::map<draw::Id, int> model_node;  // drawing joint id -> model joint id

    std::optional<draw::Id> member(Point a, Point b) const {
        const auto same = [](double u, double v) { return std::abs(u - v) <= 1e-9; };
        for (const auto& m : dg->members) {
            if ((same(m.x0, a.x) && same(m.y0, a.y) && same(m.x1, b.x) && same(m.y1, b.y)) ||
                (same(m.x0, b.x) && same(m.y0, b.y) && same(m.x1, a.x) && same(m.y1, a.y))) {
                return m.id;
            }
        }
        return std::nullopt;
    }
    // Axial force (tension positive) of the member from a to b.
    double force(Point a, Point b) const {
        const auto id = member(a, b);
        if (!id) {
            ADD_FAILURE() << "no member (" << a.x << ", " << a.y << ") - (" << b.x << ", " << b.y << ")";
            return std::nan("");
        }
        return axial(*id);
    }
    double axial(draw::Id id) const { return result.axial.at(static_cast<int>(id)); }
    Point B(int i) const { return layout.bottom.at(static_cast<std::size_t>(i)); }
    Point T(int i) const { return layout.top.at(static_cast<std::size_t>(i)); }
};

// Places `kind` on an empty drawing (hinge left, roller right), puts LOAD kN
// down on every interior joint of the loaded chord and solves it.
Solved place_and_solve(const char* kind, bool load_top_chord) {
    Solved s;
    s.layout = tr::build_template(kind, 0.0, 0.0, N, SPAN, HEIGHT);
    draw::TemplateHost host = draw::TemplateHost::plain(s.dg);
    if (!draw::insert_predefined_truss_at(host, kind, 0.0, 0.0, N, SPAN, HEIGHT)) {
        ADD_FAILURE() << kind << " was not placed";
        return s;
    }
    std::vector<ms::Node> nodes;
    int next = 1;
    for (const auto& n : s.dg->nodes) {
        s.model_node[n.id] = next;
        nodes.emplace_back(next++, n.x, -n.y);  // the drawing's y grows downward
    }
    const auto joint_at = [&](double x, double y) {
        for (const auto& n : s.dg->nodes) {
            if (std::abs(n.x - x) <= 1e-9 && std::abs(n.y - y) <= 1e-9) return s.model_node.at(n.id);
        }
        ADD_FAILURE() << "no joint at " << x << ", " << y;
        return 0;
    };
    std::vector<ms::Member> members;
    for (const auto& m : s.dg->members) {
        members.emplace_back(static_cast<int>(m.id), joint_at(m.x0, m.y0), joint_at(m.x1, m.y1), "truss");
    }
    std::vector<ms::Support> supports;
    for (const auto& sup : s.dg->supports) {
        supports.emplace_back(s.model_node.at(sup.node), sup.type == "Hinge" ? "pin" : "roller");
    }
    std::vector<ms::NodalLoad> loads;
    for (int i = 1; i < N; ++i) {
        const Point p = load_top_chord ? s.T(i) : s.B(i);
        loads.emplace_back(i, joint_at(p.x, p.y), 0.0, -LOAD);
    }
    const ms::StructuralModel model(nodes, members, supports, loads);
    s.result = solver::methods::truss::solve_joints(model, test_support::classification("truss", 0), {});
    EXPECT_TRUE(s.result.ok) << kind << ": " << s.result.message;
    return s;
}

enum class Sense { Tension, Compression };

// Every web member of the drawing: verticals and diagonals by their ends.
struct Webs {
    std::vector<std::pair<draw::Id, std::pair<Point, Point>>> verticals, diagonals;
};
Webs webs_of(const Solved& s) {
    Webs w;
    for (const auto& m : s.dg->members) {
        const auto role = s.dg->member_roles.find(m.id);
        if (role == s.dg->member_roles.end() || role->second != "web") continue;
        auto& list = std::abs(m.x0 - m.x1) <= 1e-9 ? w.verticals : w.diagonals;
        list.push_back({m.id, {Point{m.x0, m.y0}, Point{m.x1, m.y1}}});
    }
    return w;
}

bool is(double force, Sense sense) { return sense == Sense::Tension ? force > 1e-6 : force < -1e-6; }
// A vertical of the other sense may also carry nothing (an unloaded joint
// between straight chord members).
bool is_or_zero(double force, Sense sense) { return std::abs(force) <= 1e-9 || is(force, sense); }

}  // namespace

// Parallel chords, 2 m panels, 3 m deep: each diagonal is √13 m long and
// carries the panel shear times √13/3 (shears 25, 15 and 5 kN left of
// mid-span).  Pratt diagonals fall from the top chord toward mid-span:
// T0–B1 = +25·√13/3 = +30.05, T1–B2 = +18.03, T2–B3 = +6.01; joint B1 gives
// the vertical 10 − 25 = −15, joint B2 10 − 15 = −5, the end posts −25.
// Howe diagonals rise from the bottom chord toward mid-span: B0–T1 = −30.05,
// B1–T2 = −18.03, B2–T3 = −6.01; verticals B1–T1 = +25, B2–T2 = +15, and
// B3–T3 = +10 takes the load at B3.
TEST(TrussTemplateForces, PrattAndHoweBridgesUnderBottomChordLoads) {
    const double k = std::sqrt(13.0) / 3.0;
    {
        SCOPED_TRACE("Bridge:Pratt");
        const Solved s = place_and_solve("Bridge:Pratt", false);
        const Webs w = webs_of(s);
        ASSERT_EQ(w.diagonals.size(), 6u);
        ASSERT_EQ(w.verticals.size(), 7u);
        for (const auto& [id, ends] : w.diagonals) EXPECT_TRUE(is(s.axial(id), Sense::Tension)) << id;
        for (const auto& [id, ends] : w.verticals) {
            EXPECT_TRUE(is_or_zero(s.axial(id), Sense::Compression)) << id;
        }
        EXPECT_NEAR(s.force(s.T(0), s.B(1)), 25.0 * k, 1e-9);
        EXPECT_NEAR(s.force(s.T(0), s.B(1)), 30.05, 0.005);
        EXPECT_NEAR(s.force(s.T(1), s.B(2)), 15.0 * k, 1e-9);
        EXPECT_NEAR(s.force(s.T(2), s.B(3)), 5.0 * k, 1e-9);
        EXPECT_NEAR(s.force(s.T(6), s.B(5)), 25.0 * k, 1e-9);
        EXPECT_NEAR(s.force(s.B(0), s.T(0)), -25.0, 1e-9);
        EXPECT_NEAR(s.force(s.B(1), s.T(1)), -15.0, 1e-9);
        EXPECT_NEAR(s.force(s.B(2), s.T(2)), -5.0, 1e-9);
        EXPECT_NEAR(s.force(s.B(3), s.T(3)), 0.0, 1e-9);
    }
    {
        SCOPED_TRACE("Bridge:Howe");
        const Solved s = place_and_solve("Bridge:Howe", false);
        const Webs w = webs_of(s);
        ASSERT_EQ(w.diagonals.size(), 6u);
        ASSERT_EQ(w.verticals.size(), 7u);
        for (const auto& [id, ends] : w.diagonals) {
            EXPECT_TRUE(is(s.axial(id), Sense::Compression)) << id;
        }
        for (const auto& [id, ends] : w.verticals) {
            EXPECT_TRUE(is_or_zero(s.axial(id), Sense::Tension)) << id;
        }
        EXPECT_NEAR(s.force(s.B(0), s.T(1)), -25.0 * k, 1e-9);
        EXPECT_NEAR(s.force(s.B(0), s.T(1)), -30.05, 0.005);
        EXPECT_NEAR(s.force(s.B(1), s.T(2)), -15.0 * k, 1e-9);
        EXPECT_NEAR(s.force(s.B(2), s.T(3)), -5.0 * k, 1e-9);
        EXPECT_NEAR(s.force(s.B(6), s.T(5)), -25.0 * k, 1e-9);
        EXPECT_NEAR(s.force(s.B(1), s.T(1)), 25.0, 1e-9);
        EXPECT_NEAR(s.force(s.B(2), s.T(2)), 15.0, 1e-9);
        EXPECT_NEAR(s.force(s.B(3), s.T(3)), 10.0, 1e-9);
        EXPECT_NEAR(s.force(s.B(0), s.T(0)), 0.0, 1e-9);
    }
}

// Parker and Camelback take the Pratt diagonals under a sloping top chord,
// which carries part of the shear.  Parker (top at 1.65, 2.1, 2.55 and 3 m,
// each top chord member rising 0.45 m over 2 m, length 2.05 m): the section
// through panel 0, moments about B1, gives the top chord −50·2.05/4.2 =
// −24.40 kN, whose rise takes 5.36 kN of the 25 kN shear, so T0–B1 =
// 19.64·2.593/1.65 = +30.87.  Through panel 2, moments about B3: top chord
// −90·2.05/6 = −30.75, its rise takes 6.75 kN, more than the 5 kN shear, so
// T2–B3 = −1.75·3.241/2.55 = −2.22: the two diagonals that meet at B3 are in
// compression.  Camelback (top at 1.35, 2.1, 3, 3 m): T0–B1 =
// (25 − 8.93)·2.413/1.35 = +28.72 and every diagonal in tension.
TEST(TrussTemplateForces, ParkerAndCamelbackTakeThePrattDiagonals) {
    struct Case {
        const char* kind;
        double end_diagonal;
        std::vector<int> compression_bottom_joints;  // diagonals ending there are in compression
    };
    const Case cases[] = {
        {"Bridge:Parker", (25.0 - 50.0 * 0.45 / 4.2) * std::sqrt(4.0 + 1.65 * 1.65) / 1.65, {3}},
        {"Bridge:Camelback", (25.0 - 50.0 * 0.75 / 4.2) * std::sqrt(4.0 + 1.35 * 1.35) / 1.35, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const Solved s = place_and_solve(c.kind, false);
        const Webs w = webs_of(s);
        ASSERT_EQ(w.diagonals.size(), 6u);
        for (const auto& [id, ends] : w.diagonals) {
            bool flipped = false;
            for (int j : c.compression_bottom_joints) {
                flipped = flipped || ends.first == s.B(j) || ends.second == s.B(j);
            }
            EXPECT_TRUE(is(s.axial(id), flipped ? Sense::Compression : Sense::Tension)) << id;
        }
        EXPECT_NEAR(s.force(s.T(0), s.B(1)), c.end_diagonal, 1e-9);
        EXPECT_NEAR(s.force(s.T(6), s.B(5)), c.end_diagonal, 1e-9);
    }
    const Solved parker = place_and_solve("Bridge:Parker", false);
    EXPECT_NEAR(parker.force(parker.T(2), parker.B(3)), -1.75 * std::sqrt(4.0 + 2.55 * 2.55) / 2.55, 1e-9);
    EXPECT_NEAR(parker.force(parker.T(4), parker.B(3)), -1.75 * std::sqrt(4.0 + 2.55 * 2.55) / 2.55, 1e-9);
}

// Roofs of 6 panels over 12 m, 3 m at the apex, 10 kN at each interior top
// joint; the top chord rises 1 m per 2 m panel.  Pratt Roof: the top chord
// is straight through T1, so B1–T1 = −10; joint B1 then gives B1–T2 =
// +10·√2; across the straight chord at T2 the vertical is −15.  Howe Roof:
// B1 holds only the chord and B1–T1 (zero); at T1, along and across the
// chord, T1–B2 = −√5·10/2 = −11.18; joint B2 gives B2–T2 = +5.
TEST(TrussTemplateForces, PrattAndHoweRoofsUnderTopChordLoads) {
    {
        SCOPED_TRACE("Roof:Pratt Roof");
        const Solved s = place_and_solve("Roof:Pratt Roof", true);
        const Webs w = webs_of(s);
        ASSERT_EQ(w.diagonals.size(), 4u);
        ASSERT_EQ(w.verticals.size(), 5u);
        for (const auto& [id, ends] : w.diagonals) EXPECT_TRUE(is(s.axial(id), Sense::Tension)) << id;
        for (const auto& [id, ends] : w.verticals) {
            EXPECT_TRUE(is_or_zero(s.axial(id), Sense::Compression)) << id;
        }
        EXPECT_NEAR(s.force(s.B(1), s.T(2)), 10.0 * std::sqrt(2.0), 1e-9);
        EXPECT_NEAR(s.force(s.B(5), s.T(4)), 10.0 * std::sqrt(2.0), 1e-9);
        EXPECT_NEAR(s.force(s.B(1), s.T(1)), -10.0, 1e-9);
        EXPECT_NEAR(s.force(s.B(2), s.T(2)), -15.0, 1e-9);
    }
    {
        SCOPED_TRACE("Roof:Howe Roof");
        const Solved s = place_and_solve("Roof:Howe Roof", true);
        const Webs w = webs_of(s);
        ASSERT_EQ(w.diagonals.size(), 4u);
        ASSERT_EQ(w.verticals.size(), 5u);
        for (const auto& [id, ends] : w.diagonals) {
            EXPECT_TRUE(is(s.axial(id), Sense::Compression)) << id;
        }
        for (const auto& [id, ends] : w.verticals) {
            EXPECT_TRUE(is_or_zero(s.axial(id), Sense::Tension)) << id;
        }
        EXPECT_NEAR(s.force(s.T(1), s.B(2)), -std::sqrt(5.0) * 5.0, 1e-9);
        EXPECT_NEAR(s.force(s.T(5), s.B(4)), -std::sqrt(5.0) * 5.0, 1e-9);
        EXPECT_NEAR(s.force(s.B(1), s.T(1)), 0.0, 1e-9);
        EXPECT_NEAR(s.force(s.B(2), s.T(2)), 5.0, 1e-9);
    }
}
