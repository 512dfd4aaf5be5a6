// Kani's method: rotation factors, restraining moments, the Gauss–Seidel
// sweep and its order, the per-cycle sway step, the compact cycle table,
// the refusals and the cycle limit.
#include "solver/methods/kani.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/value.hpp"
#include "support/end_maps.hpp"
#include "support/indeterminate_frames.hpp"
#include "support/structures.hpp"

namespace {

namespace ms = model::structure;
namespace dp = solver::methods::displacement;
namespace kani = solver::methods::kani;
using dp::EndMap;
using ms::NodalLoad;
using ms::Node;
using ms::StructuralModel;
using ms::Support;
using solver::methods::AnalysisOptions;
using test_support::classification;
using test_support::expect_ends;
using test_support::steel;

kani::KaniRecord solved(const StructuralModel& m, const char* stype = "frame") {
    const auto r = kani::solve(m, classification(stype, 1), AnalysisOptions{});
    EXPECT_TRUE(r.ok) << r.message;
    return kani::KaniRecord::from_value(r.record);
}

// Fixed 1 – roller 2 – fixed 3, 5 m spans, 12 kN/m on span 1: u = −½·½ at
// joint 2, M_F = −25, M′ = 6.25 after the first cycle and unchanged in the
// second, which settles.
TEST(KaniIteration, OneJointSettlesInTheSecondCycle) {
    const auto r = kani::solve(test_support::fixed_roller_fixed(), classification("beam", 2),
                               AnalysisOptions{});
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.record.as_map().keys(),
              (std::vector<std::string>{"method", "setup", "u", "MF", "rows", "Mp", "sway", "mu",
                                        "moments", "order"}));
    const auto rec = kani::KaniRecord::from_value(r.record);
    expect_ends(rec.u, {{{1, "j"}, -0.25}, {{2, "i"}, -0.25}}, 1e-12);
    EXPECT_EQ(rec.MF.keys(), std::vector<int>{2});
    EXPECT_NEAR(rec.MF.at(2), -25.0, 1e-12);
    EXPECT_EQ(rec.order, std::vector<int>{2});
    ASSERT_EQ(rec.rows.size(), 2u);
    EXPECT_EQ(rec.rows[0].cycle, 1);
    expect_ends(rec.row_values(0),
                {{{1, "i"}, 0.0}, {{1, "j"}, 6.25}, {{2, "i"}, 6.25}, {{2, "j"}, 0.0}}, 1e-12);
    EXPECT_TRUE(rec.rows[0].sway.empty());
    EXPECT_EQ(rec.rows[1].values, rec.rows[0].values);
    EXPECT_EQ(rec.row_values(1), rec.Mp);
    EXPECT_TRUE(rec.sway.empty());
    EXPECT_TRUE(rec.mu.empty());
    // 25 + 2·0 + 6.25 and −25 + 2·6.25 + 0.
    EXPECT_NEAR(rec.moments.at(1).first, 31.25, 1e-12);
    EXPECT_NEAR(rec.moments.at(1).second, -12.5, 1e-12);
    EXPECT_NEAR(rec.moments.at(2).second, 6.25, 1e-12);
    // The cycle table is stored one list per cycle, in the order of "Mp".
    EXPECT_EQ(r.record.get("rows").at(0).get("values").size(), 4u);
    EXPECT_EQ(r.record.get("Mp").as_map().keys(),
              (std::vector<std::string>{"1:i", "1:j", "2:i", "2:j"}));
    EXPECT_EQ(kani::KaniRecord::from_value(rec.to_value()), rec);
}

// Fixed-base portal h 4, L 8 (EI 20 000), 12 kN at joint 2.
TEST(KaniIteration, SwayPortal) {
    const auto rec = solved(test_support::small_portal());
    // K: columns 5000, beam 2500.
    expect_ends(rec.u, {{{1, "j"}, -1.0 / 3.0},
                        {{2, "i"}, -1.0 / 6.0},
                        {{2, "j"}, -1.0 / 6.0},
                        {{3, "i"}, -1.0 / 3.0}},
                1e-12);
    EXPECT_EQ(rec.MF.at(2), 0.0);
    EXPECT_EQ(rec.MF.at(3), 0.0);
    EXPECT_EQ(rec.order, (std::vector<int>{2, 3}));
    // μ = −6EIψ/L = 6·20000·0.25/4; the beam does not rotate.
    ASSERT_EQ(rec.mu.size(), 1u);
    EXPECT_NEAR(rec.mu[0].at(1), 7500.0, 1e-9);
    EXPECT_NEAR(rec.mu[0].at(3), 7500.0, 1e-9);
    EXPECT_NEAR(rec.mu[0].at(2), 0.0, 1e-9);
    // Every row carries the amplitude after its sway step; the last is final.
    ASSERT_GT(rec.rows.size(), 2u);
    EXPECT_EQ(rec.rows.back().sway, rec.sway);
    EXPECT_NEAR(rec.sway.at(0), 0.0028, 1e-12);
    EXPECT_NEAR(rec.moments.at(1).first, 15.0, 1e-8);
    EXPECT_NEAR(rec.moments.at(1).second, 9.0, 1e-8);
    EXPECT_NEAR(rec.moments.at(2).first, -9.0, 1e-8);
    EXPECT_NEAR(rec.moments.at(3).second, 15.0, 1e-8);
}

// A μ of a member that does not rotate is written as 0.0, never −0.0.
TEST(KaniIteration, NoNegativeZeroInTheRecord) {
    const auto r =
        kani::solve(test_support::small_portal(), classification("frame", 3), AnalysisOptions{});
    ASSERT_TRUE(r.ok);
    for (const auto& [id, mu] : r.record.get("mu").at(0).as_map()) {
        EXPECT_FALSE(std::signbit(mu.as_real()) && mu.as_real() == 0.0) << id;
    }
}

// The same portals numbered so that joint order and geometric order differ:
// the sweep runs by x, then y, and the answer does not change.
TEST(KaniIteration, SweepOrderIsGeometric) {
    const StructuralModel mirrored({Node(1, 8, 0), Node(2, 8, 4), Node(3, 0, 4), Node(4, 0, 0)},
                                   {steel(1, 1, 2), steel(2, 2, 3), steel(3, 3, 4)},
                                   {Support(1, "fixed"), Support(4, "fixed")},
                                   {NodalLoad(1, 3, 12.0, 0.0)});
    const auto rec = solved(mirrored);
    EXPECT_EQ(rec.setup.rot_nodes, (std::vector<int>{2, 3}));
    EXPECT_EQ(rec.order, (std::vector<int>{3, 2}));
    EXPECT_NEAR(rec.moments.at(3).second, 15.0, 1e-8);

    // A column 3 (0,0) fixed – 2 (0,4) – 1 (0,8) held sideways at 1 and 2,
    // 20 kN/m across its upper part: swept bottom to top.
    const StructuralModel column(
        {Node(1, 0, 8), Node(2, 0, 4), Node(3, 0, 0)}, {steel(1, 3, 2), steel(2, 2, 1)},
        {Support(3, "fixed"), Support(2, "roller", 0.0), Support(1, "roller", 0.0)}, {},
        {test_support::linear_load(1, 2, 0, 4, 20, 20, 1, 0)});
    const auto c = solved(column);
    EXPECT_EQ(c.setup.rot_nodes, (std::vector<int>{1, 2}));
    EXPECT_EQ(c.order, (std::vector<int>{2, 1}));
    // The top end is a pin in effect: its moment settles at zero.
    EXPECT_NEAR(c.moments.at(2).second, 0.0, 1e-8);
}

// Fixed at both ends: no rotation joint, one cycle, FEMs unchanged.
TEST(KaniIteration, NoRotationJoints) {
    const StructuralModel fixed({Node(1, 0, 0), Node(2, 5, 0)}, {steel(1, 1, 2)},
                                {Support(1, "fixed"), Support(2, "fixed")}, {},
                                {test_support::udl(1, 1, 5.0, 12.0)});
    const auto f = solved(fixed, "beam");
    EXPECT_EQ(f.rows.size(), 1u);
    EXPECT_TRUE(f.u.empty());
    EXPECT_NEAR(f.moments.at(1).first, 25.0, 1e-12);
}

TEST(KaniSolve, Refusals) {
    const auto hinge_message = std::string(kani::HINGE_REFUSAL);
    struct Row {
        const char* what;
        StructuralModel model;
    };
    const std::vector<Row> hinged = {
        {"internal hinge", StructuralModel({Node(1, 0, 0), Node(2, 4, 0), Node(3, 8, 0)},
                                           {steel(1, 1, 2, false, true), steel(2, 2, 3)},
                                           {Support(1, "fixed"), Support(3, "fixed")})},
        {"released at a fixed support",
         StructuralModel({Node(1, 0, 0), Node(2, 4, 0)}, {steel(1, 1, 2, true)},
                         {Support(1, "fixed"), Support(2, "fixed")})},
        {"truss member",
         StructuralModel({Node(1, 0, 0), Node(2, 4, 0), Node(3, 2, 2)},
                         {steel(1, 1, 2), steel(2, 2, 3, false, false, "truss")},
                         {Support(1, "fixed"), Support(2, "roller"), Support(3, "pin")})},
    };
    for (const Row& r : hinged) {
        SCOPED_TRACE(r.what);
        const auto res = kani::solve(r.model, classification("beam", 1), AnalysisOptions{});
        EXPECT_FALSE(res.ok);
        EXPECT_EQ(res.message, hinge_message);
        EXPECT_EQ(res.record, solver::result::empty_record());
    }

    // A release at a terminal roller changes nothing: solved, moment 0 there.
    const StructuralModel propped({Node(1, 0, 0), Node(2, 6, 0)}, {steel(1, 1, 2, false, true)},
                                  {Support(1, "fixed"), Support(2, "roller")}, {},
                                  {test_support::udl(1, 1, 6.0, 10.0)});
    const auto p = solved(propped, "beam");
    EXPECT_NEAR(p.moments.at(1).first, 45.0, 1e-8);
    EXPECT_NEAR(p.moments.at(1).second, 0.0, 1e-8);

    const auto truss = kani::solve(propped, classification("truss"), AnalysisOptions{});
    EXPECT_FALSE(truss.ok);
    EXPECT_EQ(truss.message, kani::TRUSS_REFUSAL);

    const StructuralModel sliding({Node(1, 0, 0), Node(2, 6, 0)}, {steel(1, 1, 2)},
                                  {Support(1, "roller"), Support(2, "roller")});
    EXPECT_THROW(kani::solve(sliding, classification("beam"), AnalysisOptions{}),
                 core::SingularMatrixError);
}

// Ten storeys of 3 m, one bay of 6 m, beams a thousand times more flexible
// than the columns: about 6 800 cycles would be needed.  The limit is
// never below MAX_CYCLES, and a larger max_iterations raises it.
StructuralModel slender_tower() {
    std::vector<Node> nodes;
    std::vector<ms::Member> members;
    std::vector<NodalLoad> loads;
    const auto id = [](int level, int col) { return level * 2 + col + 1; };
    for (int lv = 0; lv <= 10; ++lv) {
        for (int c = 0; c < 2; ++c) nodes.emplace_back(id(lv, c), 6.0 * c, 3.0 * lv);
    }
    int mid = 1;
    for (int lv = 0; lv < 10; ++lv) {
        for (int c = 0; c < 2; ++c) members.push_back(steel(mid++, id(lv, c), id(lv + 1, c)));
    }
    for (int lv = 1; lv <= 10; ++lv) {
        members.emplace_back(mid++, id(lv, 0), id(lv, 1), "auto", false, false, test_support::kE,
                             test_support::kA, test_support::kI * 1e-3);
        loads.emplace_back(lv, id(lv, 0), 10.0, 0.0);
    }
    return StructuralModel(nodes, members, {Support(1, "fixed"), Support(2, "fixed")}, loads);
}

TEST(KaniSolve, CycleLimitIsAtLeastFiveThousand) {
    const StructuralModel tower = slender_tower();
    for (const auto& [option, limit] :
         std::vector<std::pair<int, int>>{{200, 5000}, {6000, 6000}}) {
        const auto r = kani::solve(tower, classification("frame", 30),
                                   AnalysisOptions{.max_iterations = option});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, kani::not_settled_message(limit));
    }
    EXPECT_EQ(kani::not_settled_message(5000),
              "Kani's iteration did not settle after 5000 cycles; use Slope-Deflection or Moment "
              "Distribution.");
}

// A fixed parabolic arch of 12 straight members, 12 m span, 2.4 m rise, its
// right springing 1 m higher, with loads at four joints (kN, down): the
// restraining moments are zero, every moment comes through the sway
// equations.  Scaled by `k`, with the generated member loads too when asked.
StructuralModel loaded_arch(double k, bool member_loads) {
    std::vector<Node> nodes;
    std::vector<ms::Member> members;
    for (int q = 0; q <= 12; ++q) {
        const double x = q;
        nodes.emplace_back(q + 1, x, 4.0 * 2.4 * x * (12.0 - x) / 144.0 + x / 12.0);
        if (q > 0) members.emplace_back(q, q, q + 1, "auto", false, false, 2e8, 0.01, 8e-5);
    }
    const auto L = [&nodes](int m) {
        return std::hypot(nodes[m].x() - nodes[m - 1].x(), nodes[m].y() - nodes[m - 1].y());
    };
    std::vector<ms::MemberLoad> spans;
    if (member_loads) {
        int id = 1;
        for (const auto& [m, w] : std::vector<std::pair<int, double>>{{1, 5}, {3, 12}, {5, 13}, {6, 9}})
            spans.push_back(test_support::udl(id++, m, L(m), k * w));
    }
    return StructuralModel(nodes, members, {Support(1, "fixed"), Support(13, "fixed")},
                           {NodalLoad(1, 3, 0, -50 * k), NodalLoad(2, 5, 0, -35 * k),
                            NodalLoad(3, 7, 0, -20 * k), NodalLoad(4, 9, 0, -15 * k)},
                           spans);
}

// Joint loads on a sway structure leave the restraining moments zero while
// the moments run to tens or thousands of kN·m: the contributions then
// change by a few units in their last place from cycle to cycle, and the
// iteration must still settle, at any size of load, to the moments of a
// stiffness solve of the same arch, worked independently of this program
// (with EA 1e3 and 1e4 times the members', extrapolated to an inextensible
// arch).
TEST(KaniSolve, SettlesWhereSwayCarriesTheMoments) {
    struct Row {
        double k;
        bool member_loads;
        std::vector<std::pair<double, double>> moments;  // members 1, 6, 12
    };
    const std::vector<Row> rows{
        {1.0, false, {{33.141141, -12.097761}, {-4.922380, -0.110929}, {-6.492455, 37.167118}}},
        {100.0, false, {{3314.1141, -1209.7761}, {-492.2380, -11.0929}, {-649.2455, 3716.7118}}},
        {1.0, true, {{44.592883, -17.242234}, {-13.373517, 0.798169}, {-10.346988, 54.292205}}},
    };
    for (const Row& row : rows) {
        const auto r = kani::solve(loaded_arch(row.k, row.member_loads), classification("frame", 3),
                                   AnalysisOptions{});
        ASSERT_TRUE(r.ok) << r.message << " (loads x" << row.k << ")";
        const auto rec = kani::KaniRecord::from_value(r.record);
        EXPECT_LT(rec.rows.size(), 1000u);
        std::size_t at = 0;
        for (int m : {1, 6, 12}) {
            const auto [Mi, Mj] = row.moments[at++];
            EXPECT_NEAR(rec.moments.at(m).first, Mi, 5e-6 * row.k) << "member " << m << " x" << row.k;
            EXPECT_NEAR(rec.moments.at(m).second, Mj, 5e-6 * row.k) << "member " << m << " x" << row.k;
        }
    }
}

}  // namespace
