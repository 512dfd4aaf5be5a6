// The stability test on long chains of members and on large frames: its
// verdict against an independent kinematic one (the rigid bodies between
// hinges, their hinges, links and supports, ranked in a small matrix), and
// the analysis of a finely divided beam against its coarse twin and against
// beam theory.
#include "solver/matrix.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "core/linalg.hpp"
#include "model/structure.hpp"

namespace {

using namespace model::structure;
using solver::matrix::Matrix;
using solver::matrix::MatrixResult;
using solver::matrix::MechanismMode;

// ---------------------------------------------------------------------------
// Independent kinematic verdict
//
// A structure described as rigid bodies: each body moves by (u, v, ω) about
// the origin, so that its point (x, y) moves by (u − ω·y, v + ω·x).  Hinges
// make a point of two bodies move alike, links (a bar between two bodies)
// keep the distance of their points, supports hold a point of one body (a
// fixed one its rotation too).  The number of independent motions that all
// of them allow is the number of mechanisms.
struct Kinematic {
    struct Point {
        int body;
        double x, y;
    };
    int bodies = 0;
    double length = 1.0;  // rotations enter as ω·length
    std::vector<std::vector<double>> rows;

    std::vector<double> velocity_row(const Point& p, double dx, double dy) const {
        std::vector<double> row(static_cast<std::size_t>(3 * bodies), 0.0);
        const auto b = static_cast<std::size_t>(3 * p.body);
        row[b] = dx;
        row[b + 1] = dy;
        row[b + 2] = (-p.y * dx + p.x * dy) / length;
        return row;
    }
    void hinge(int a, int b, double x, double y) {
        for (const auto& [dx, dy] : {std::pair{1.0, 0.0}, std::pair{0.0, 1.0}}) {
            auto row = velocity_row({a, x, y}, dx, dy);
            const auto other = velocity_row({b, x, y}, dx, dy);
            for (std::size_t k = 0; k < row.size(); ++k) row[k] -= other[k];
            rows.push_back(row);
        }
    }
    void link(const Point& p, const Point& q) {
        const double L = std::hypot(q.x - p.x, q.y - p.y);
        const double tx = (q.x - p.x) / L, ty = (q.y - p.y) / L;
        auto row = velocity_row(q, tx, ty);
        const auto other = velocity_row(p, tx, ty);
        for (std::size_t k = 0; k < row.size(); ++k) row[k] -= other[k];
        rows.push_back(row);
    }
    void support(const Point& p, const std::string& kind, double angle_deg = 90.0) {
        if (kind == "roller") {
            const double a = angle_deg * std::numbers::pi / 180.0;
            rows.push_back(velocity_row(p, std::cos(a), std::sin(a)));
            return;
        }
        rows.push_back(velocity_row(p, 1.0, 0.0));
        rows.push_back(velocity_row(p, 0.0, 1.0));
        if (kind == "fixed") {
            std::vector<double> row(static_cast<std::size_t>(3 * bodies), 0.0);
            row[static_cast<std::size_t>(3 * p.body + 2)] = 1.0;
            rows.push_back(row);
        }
    }
    int mechanisms() const {
        Matrix A = Matrix::Zero(static_cast<Eigen::Index>(rows.size()), 3 * bodies);
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size(); ++c)
                A(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(c)) = rows[r][c];
        const double top = rows.empty() ? 0.0 : core::linalg::singular_values(A).maxCoeff();
        return 3 * bodies - static_cast<int>(core::linalg::matrix_rank(A, 1e-9 * std::max(top, 1.0)));
    }
};

// Every reported mode moves each member as a rigid body: no elongation and
// both end rotations equal to the chord's, to within 1e-7 of the mode's
// peak of one (joint or released-end rotations read from the labels).
void expect_rigid_members(const StructuralModel& m, const MechanismMode& mode, double extent) {
    auto get = [&mode](const std::string& label) {
        const auto it = mode.find(label);
        return it == mode.end() ? 0.0 : it->second;
    };
    auto id = [](int k) { return std::to_string(k); };
    double worst = 0.0;
    for (const Member& e : m.members()) {
        const auto g = m.geometry(e);
        const double du = get("ux@" + id(e.j())) - get("ux@" + id(e.i()));
        const double dv = get("uy@" + id(e.j())) - get("uy@" + id(e.i()));
        const double strain = (g.c * du + g.s * dv) / g.L;
        const double chord = (-g.s * du + g.c * dv) / g.L;
        const double ri = e.release_i() ? get("rz@" + id(e.id()) + "i") : get("rz@" + id(e.i()));
        const double rj = e.release_j() ? get("rz@" + id(e.id()) + "j") : get("rz@" + id(e.j()));
        worst = std::max({worst, std::abs(strain), std::abs(ri - chord), std::abs(rj - chord)});
    }
    // Translations reach rotation × extent: compare rotations with 1/extent.
    EXPECT_LT(worst * extent, 1e-7);
}

// ---------------------------------------------------------------------------
// Chains of members

// A chain of `n` equal members along a line or a parabolic arch of span
// `span` (rise `rise`), joints 1 … n+1, members 1 … n; a hinge (end j of the
// member arriving there released) at each joint of `hinges` (joint numbers
// 2 … n); the end supports as given; a point load on every member, gravity
// on each joint and a lateral load at the crown, which play no part in the
// verdict.
struct Chain {
    StructuralModel model;
    Kinematic kinematic;
};

Chain chain(int n, double span, double rise, const std::vector<int>& hinges, const std::string& left,
            const std::string& right) {
    std::vector<Node> nodes;
    std::vector<Member> members;
    std::vector<NodalLoad> loads;
    std::vector<MemberLoad> member_loads;
    auto at = [&](int k) {
        const double t = static_cast<double>(k) / n;
        return std::pair{span * t, rise * 4.0 * t * (1.0 - t)};
    };
    for (int k = 0; k <= n; ++k) nodes.emplace_back(k + 1, at(k).first, at(k).second);
    Kinematic kin;
    kin.bodies = static_cast<int>(hinges.size()) + 1;
    kin.length = span;
    int body = 0;
    for (int e = 1; e <= n; ++e) {
        const bool hinge_j = std::find(hinges.begin(), hinges.end(), e + 1) != hinges.end();
        members.emplace_back(e, e, e + 1, "auto", false, hinge_j, 2e8, 0.01, 1e-4);
        if (hinge_j) {
            kin.hinge(body, body + 1, at(e).first, at(e).second);
            ++body;
        }
        const auto [x0, y0] = at(e - 1);
        const auto [x1, y1] = at(e);
        member_loads.emplace_back(e, e, "point", 0.5 * std::hypot(x1 - x0, y1 - y0), std::nullopt, 0.0, -1.0, 1.0);
    }
    for (int k = 2; k <= n; ++k) loads.emplace_back(k, k, 0.0, -2.0, 0.0);
    loads.emplace_back(n + 1, n / 2 + 1, 5.0, 0.0, 0.0);
    kin.support({0, at(0).first, at(0).second}, left);
    kin.support({kin.bodies - 1, at(n).first, at(n).second}, right);
    StructuralModel model(nodes, members, {Support(1, left), Support(n + 1, right)}, loads, member_loads);
    return {std::move(model), std::move(kin)};
}

TEST(LongChains, VerdictIsTheKinematicOne) {
    struct Case {
        const char* name;
        double rise;
        std::vector<double> hinges;  // fractions of the span
        const char* left;
        const char* right;
    };
    const Case cases[] = {
        {"simple beam", 0.0, {}, "pin", "roller"},
        {"hinge between pin and roller", 0.0, {0.5}, "pin", "roller"},
        {"propped cantilever with a hinge", 0.0, {0.25}, "fixed", "roller"},
        {"propped cantilever with two hinges", 0.0, {0.25, 0.75}, "fixed", "roller"},
        {"three hinges in a line", 0.0, {0.5}, "pin", "pin"},
        {"fixed both ends with two hinges", 0.0, {0.3, 0.6}, "fixed", "fixed"},
        {"two-hinged arch", 10.0, {}, "pin", "pin"},
        {"three-hinged arch", 10.0, {0.5}, "pin", "pin"},
        {"arch with four hinges", 10.0, {0.25, 0.75}, "pin", "pin"},
        {"arch on a pin and a roller with a hinge", 10.0, {0.5}, "pin", "roller"},
        {"arch on a pin and a roller", 10.0, {}, "pin", "roller"},
    };
    for (const int n : {10, 100, 400, 1000, 10000}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << n << " members");
            std::vector<int> hinges;
            for (const double f : c.hinges) hinges.push_back(static_cast<int>(std::lround(f * n)) + 1);
            const Chain ch = chain(n, 40.0, c.rise, hinges, c.left, c.right);
            const int expected = ch.kinematic.mechanisms();
            const auto s = solver::matrix::is_stable(ch.model, "frame");
            EXPECT_EQ(s.ok, expected == 0);
            if (expected == 0) continue;
            EXPECT_EQ(static_cast<int>(s.modes.size()), expected);
            for (const MechanismMode& mode : s.modes) expect_rigid_members(ch.model, mode, 40.0);
        }
    }
}

TEST(LongChains, HingesInARowGiveOneModeEach) {
    // Every joint hinged between a pin and a roller: n − 1 hinges, n − 1
    // mechanisms, straight or bent.
    for (const int n : {10, 60}) {
        std::vector<int> hinges;
        for (int k = 2; k <= n; ++k) hinges.push_back(k);
        for (const double rise : {0.0, 10.0}) {
            SCOPED_TRACE(testing::Message() << n << " members, rise " << rise);
            const Chain ch = chain(n, 40.0, rise, hinges, "pin", "roller");
            const int expected = ch.kinematic.mechanisms();
            EXPECT_EQ(expected, n - 1);
            const auto s = solver::matrix::is_stable(ch.model, "frame");
            EXPECT_FALSE(s.ok);
            EXPECT_EQ(static_cast<int>(s.modes.size()), expected);
            for (const MechanismMode& mode : s.modes) expect_rigid_members(ch.model, mode, 40.0);
        }
    }
}

// ---------------------------------------------------------------------------
// The finely divided simple beam

// A 40 m simply supported beam (pin at the left, roller at the right) in
// `n` equal members, with a point load of 50 kN at mid-span as a joint load.
StructuralModel divided_beam(int n) {
    std::vector<Node> nodes;
    std::vector<Member> members;
    for (int k = 0; k <= n; ++k) nodes.emplace_back(k + 1, 40.0 * k / n, 0.0);
    for (int e = 1; e <= n; ++e) members.emplace_back(e, e, e + 1, "auto", false, false, 2e8, 0.01, 1e-4);
    return StructuralModel(nodes, members, {Support(1, "pin"), Support(n + 1, "roller")},
                           {NodalLoad(1, n / 2 + 1, 0.0, -50.0, 0.0)});
}

double reaction_of(const MatrixResult& r, int node, const std::string& comp) {
    for (const auto& e : r.reactions)
        if (e.node == node && e.component == comp) return e.value;
    ADD_FAILURE() << "no reaction " << comp << " at " << node;
    return NAN;
}

TEST(LongChains, DividedBeamIsStableAndAnalysesLikeItsCoarseTwin) {
    // Beam theory: R = P/2, M = P·L/4 = 500 kN·m, δ = P·L³/(48·E·I)
    // = 50·64000/(48·2e8·1e-4) = 3.3333 m.
    const double R = 25.0, M = 500.0, delta = 50.0 * 64000.0 / (48.0 * 2e8 * 1e-4);
    for (const int n : {4, 350, 400}) {
        SCOPED_TRACE(testing::Message() << n << " members");
        const StructuralModel m = divided_beam(n);
        const auto s = solver::matrix::is_stable(m, "frame");
        EXPECT_TRUE(s.ok);
        EXPECT_TRUE(s.modes.empty());
        const MatrixResult r = solver::matrix::solve(m);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_NEAR(reaction_of(r, 1, "Ry"), R, 1e-6 * R);
        EXPECT_NEAR(reaction_of(r, n + 1, "Rn"), R, 1e-6 * R);
        EXPECT_NEAR(reaction_of(r, 1, "Rx"), 0.0, 1e-9 * R);
        // The member arriving at mid-span carries the peak moment at its end.
        EXPECT_NEAR(std::abs(r.end_forces.at(n / 2).M_j), M, 1e-6 * M);
        EXPECT_NEAR(r.displacements.at(n / 2 + 1).uy, -delta, 1e-6 * delta);
    }
}

// ---------------------------------------------------------------------------
// Large frames

// A `storeys` × `bays` frame of 3.5 m storeys and 6 m bays: columns rigid
// through the floors; beams rigid, or pinned at both ends (`pinned_beams`);
// with `braced`, a pin-ended diagonal in the first bay of every storey.
// Wind as a uniform load on the windward columns and seismic forces at each
// floor growing with height.
struct Frame {
    StructuralModel model;
    Kinematic kinematic;
    double extent;
};

Frame frame(int storeys, int bays, const std::string& base, bool pinned_beams, bool braced) {
    const double h = 3.5, b = 6.0;
    std::vector<Node> nodes;
    std::vector<Member> members;
    std::vector<Support> supports;
    std::vector<NodalLoad> loads;
    std::vector<MemberLoad> member_loads;
    auto id = [bays](int lv, int c) { return lv * (bays + 1) + c + 1; };
    for (int lv = 0; lv <= storeys; ++lv)
        for (int c = 0; c <= bays; ++c) nodes.emplace_back(id(lv, c), c * b, lv * h);
    Kinematic kin;
    kin.length = std::max(storeys * h, bays * b);
    // Rigid frames are one body; with pinned beams each column is its own.
    kin.bodies = pinned_beams ? bays + 1 : 1;
    auto body_of = [&](int c) { return pinned_beams ? c : 0; };
    int mid = 1;
    for (int lv = 0; lv < storeys; ++lv) {
        for (int c = 0; c <= bays; ++c) {
            if (c == 0) member_loads.emplace_back(mid, mid, "linear", 0.0, h, 1.0, 0.0, 0.0, 1.5, 1.5);
            members.emplace_back(mid++, id(lv, c), id(lv + 1, c), "auto", false, false, 2.1e8, 0.02, 2e-4);
        }
    }
    for (int lv = 1; lv <= storeys; ++lv) {
        for (int c = 0; c < bays; ++c) {
            members.emplace_back(mid++, id(lv, c), id(lv, c + 1), "auto", pinned_beams, pinned_beams, 2.1e8,
                                 0.015, 3e-4);
            if (pinned_beams) kin.link({body_of(c), c * b, lv * h}, {body_of(c + 1), (c + 1) * b, lv * h});
        }
        if (braced) {
            members.emplace_back(mid++, id(lv - 1, 0), id(lv, 1), "truss", false, false, 2.1e8, 0.004,
                                 std::nullopt);
            if (kin.bodies > 1) kin.link({body_of(0), 0.0, (lv - 1) * h}, {body_of(1), b, lv * h});
        }
        loads.emplace_back(lv, id(lv, 0), 4.0 * lv / storeys, 0.0, 0.0);
    }
    for (int c = 0; c <= bays; ++c) {
        supports.emplace_back(id(0, c), base);
        kin.support({body_of(c), c * b, 0.0}, base);
    }
    return {StructuralModel(nodes, members, supports, loads, member_loads), std::move(kin), kin.length};
}

TEST(LargeFrames, VerdictIsTheKinematicOne) {
    struct Case {
        const char* name;
        const char* base;
        bool pinned_beams;
        bool braced;
    };
    const Case cases[] = {
        {"rigid on fixed bases", "fixed", false, false},
        {"rigid on pinned bases", "pin", false, false},
        {"pinned beams on fixed bases", "fixed", true, false},
        {"pinned beams on pinned bases", "pin", true, false},
        {"pinned beams on pinned bases, braced", "pin", true, true},
    };
    for (const auto& [storeys, bays] : {std::pair{2, 3}, std::pair{10, 10}, std::pair{30, 30}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << storeys << " x " << bays);
            const Frame f = frame(storeys, bays, c.base, c.pinned_beams, c.braced);
            const int expected = f.kinematic.mechanisms();
            const auto s = solver::matrix::is_stable(f.model, "frame");
            EXPECT_EQ(s.ok, expected == 0);
            if (expected == 0) continue;
            EXPECT_EQ(static_cast<int>(s.modes.size()), expected);
            for (const MechanismMode& mode : s.modes) expect_rigid_members(f.model, mode, f.extent);
        }
    }
}

}  // namespace
