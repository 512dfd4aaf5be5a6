// The slope-deflection method: the equation system (numbering, joint and
// sway rows, thresholds), the solve and its record.
#include "solver/methods/slope_deflection.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <Eigen/Dense>

#include "core/errors.hpp"
#include "core/value.hpp"
#include "support/indeterminate_frames.hpp"
#include "support/structures.hpp"

namespace {

namespace ms = model::structure;
namespace dp = solver::methods::displacement;
namespace sd = solver::methods::slope_deflection;
using dp::DisplacementSetup;
using dp::MemberInfo;
using solver::methods::AnalysisOptions;
using test_support::classification;
using test_support::kEI;

ms::ModelPtr share(ms::StructuralModel m) {
    return std::make_shared<const ms::StructuralModel>(std::move(m));
}

sd::SlopeDeflectionRecord solved(const ms::StructuralModel& m, const char* stype = "beam") {
    const auto r = sd::solve(m, classification(stype, 1), AnalysisOptions{});
    EXPECT_TRUE(r.ok) << r.message;
    return sd::SlopeDeflectionRecord::from_value(r.record);
}

TEST(SlopeDeflectionSystem, OneRotationJoint) {
    const sd::System sys = sd::build_system(dp::prepare(share(test_support::fixed_roller_fixed())));
    EXPECT_EQ(sys.theta_index, (dp::IndexMap{{2, 0}}));
    EXPECT_TRUE(sys.delta_index.empty());
    // 4EI/5 from each side; b = −(fem_j of 1 + fem_i of 2) = 25.
    ASSERT_EQ(sys.A.size(), 1u);
    EXPECT_DOUBLE_EQ(sys.A(0, 0), 32000.0);
    EXPECT_NEAR(sys.b[0], 25.0, 1e-12);
    ASSERT_EQ(sys.eq_info.size(), 1u);
    const auto& eq = std::get<sd::JointEquation>(sys.eq_info[0]);
    EXPECT_EQ(eq.node, 2);
    EXPECT_EQ(eq.terms, (std::vector<solver::result::MemberEnd>{{1, "j"}, {2, "i"}}));
    EXPECT_EQ(eq.applied, 0.0);
    EXPECT_EQ(sys.forms.keys(), (std::vector<int>{1, 2}));
}

TEST(SlopeDeflectionSystem, SwayPortal) {
    const DisplacementSetup s = dp::prepare(share(test_support::small_portal()));
    const sd::System sys = sd::build_system(s);
    EXPECT_EQ(sys.theta_index, (dp::IndexMap{{2, 0}, {3, 1}}));
    EXPECT_EQ(sys.delta_index, (dp::IndexMap{{0, 2}}));
    // Columns: k2 = 2·20000/4 = 10000, −3·k2·ψ = 7500; beam k2 = 5000.
    // The mode's chord rotations come out of an elimination: compare
    // within a few units in the last place.
    EXPECT_EQ(sys.forms.at(1).i.coef.keys(), (std::vector<int>{0, 2}));
    EXPECT_DOUBLE_EQ(sys.forms.at(1).i.coef.at(2), 7500.0);
    EXPECT_DOUBLE_EQ(sys.forms.at(1).j.coef.at(0), 20000.0);
    const std::vector<std::vector<double>> A = {
        {30000.0, 5000.0, 7500.0}, {5000.0, 30000.0, 7500.0}, {-7500.0, -7500.0, -7500.0}};
    ASSERT_EQ(sys.A.size(), 3u);
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(sys.A(r, c), A[r][c], 1e-9) << r << c;
    }
    EXPECT_EQ(sys.b[0], 0.0);
    EXPECT_EQ(sys.b[1], 0.0);
    EXPECT_NEAR(sys.b[2], -12.0, 1e-12);
    const auto& sway = std::get<sd::SwayEquation>(sys.eq_info[2]);
    EXPECT_EQ(sway.mode, 0);
    ASSERT_EQ(sway.terms.size(), 2u);
    EXPECT_EQ(sway.terms[0].first, 1);
    EXPECT_EQ(sway.terms[1].first, 3);
    EXPECT_DOUBLE_EQ(sway.terms[0].second, -0.25);
    EXPECT_DOUBLE_EQ(sway.terms[1].second, -0.25);
    EXPECT_NEAR(sway.work, 12.0, 1e-12);

    // Solved: θ_2 = θ_3 = −0.0006 rad, Δ = 0.0028 m.
    const auto rec = solved(test_support::small_portal(), "frame");
    ASSERT_EQ(rec.solution.size(), 3u);
    EXPECT_NEAR(rec.solution[0], -0.0006, 1e-15);
    EXPECT_NEAR(rec.solution[1], -0.0006, 1e-15);
    EXPECT_NEAR(rec.solution[2], 0.0028, 1e-15);
    EXPECT_EQ(rec.deltas, (std::vector<double>{rec.solution[2]}));
    EXPECT_NEAR(rec.moments.at(1).first, 15.0, 1e-9);
    EXPECT_NEAR(rec.moments.at(2).second, -9.0, 1e-9);
}

// A hand-made setup: members 1: 1→2, 2: 2→3, 3: 3→4 (L 5, EI 20000), joint
// 2 rotates and carries a couple 5, and two modes.
TEST(SlopeDeflectionSystem, ThresholdsCouplesAndEmptyModes) {
    DisplacementSetup s;
    for (int id : {1, 2, 3}) {
        s.members.insert_or_assign(
            id, MemberInfo{id, id, id + 1, 5.0, 20000.0, 1.0, -1.0, false, false});
    }
    s.rot_nodes = {2};
    s.applied.insert_or_assign(2, 5.0);
    solver::kinematics::SwayMode mode;
    mode.psi = {{1, 1e-15}, {2, 1e-14}, {3, -0.5}};
    s.modes = {mode, solver::kinematics::SwayMode{}};
    s.work = {7.0, 4.0};

    const sd::System sys = sd::build_system(s);
    ASSERT_EQ(sys.A.size(), 3u);
    // Joint 2: b = 5 − (fem_j of 1 + fem_i of 2) = 5.
    EXPECT_DOUBLE_EQ(sys.b[0], 5.0);
    EXPECT_EQ(std::get<sd::JointEquation>(sys.eq_info[0]).applied, 5.0);
    // Mode 0: member 1 (ψ 1e-15) is left out, member 2 (exactly 1e-14) and
    // member 3 (−0.5) enter; constants (1 − 1)·ψ add nothing.
    const auto& eq = std::get<sd::SwayEquation>(sys.eq_info[1]);
    EXPECT_EQ(eq.terms, (std::vector<std::pair<int, double>>{{2, 1e-14}, {3, -0.5}}));
    EXPECT_DOUBLE_EQ(sys.b[1], -7.0);
    // θ_2 enters member 2's forms (end i): 3·8000·1e-14.
    EXPECT_DOUBLE_EQ(sys.A(1, 0), 24000.0 * 1e-14);
    // Amplitude 0 in member 3 (ψ −0.5): −3·8000·(−0.5) per end, times −0.5,
    // twice; in member 2: (12000·1e-14)·1e-14 twice.
    EXPECT_NEAR(sys.A(1, 1), 2.0 * (-6000.0) + 2.0 * (-24000.0 * 1e-14) * 1e-14, 1e-12);
    // Mode 1 rotates nothing: a zero row (no coefficient kept), −W, no terms.
    EXPECT_TRUE(sys.A.row(2).empty());
    for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(sys.A(2, c), 0.0);
    EXPECT_EQ(sys.b[2], -4.0);
    EXPECT_TRUE(std::get<sd::SwayEquation>(sys.eq_info[2]).terms.empty());
}

TEST(SlopeDeflectionSolve, NoUnknownsMeansNoSolve) {
    const ms::StructuralModel m({ms::Node(1, 0, 0), ms::Node(2, 5, 0)},
                                {test_support::steel(1, 1, 2)},
                                {ms::Support(1, "fixed"), ms::Support(2, "fixed")}, {},
                                {test_support::udl(1, 1, 5.0, 12.0)});
    const auto r = sd::solve(m, classification("beam", 3), AnalysisOptions{});
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.record.get("A").as_list().empty());
    EXPECT_TRUE(r.record.get("b").as_list().empty());
    EXPECT_TRUE(r.record.get("solution").as_list().empty());
    EXPECT_TRUE(r.record.get("rotations").as_map().empty());
    EXPECT_TRUE(r.record.get("deltas").as_list().empty());
    const auto rec = sd::SlopeDeflectionRecord::from_value(r.record);
    EXPECT_NEAR(rec.moments.at(1).first, 25.0, 1e-12);
    EXPECT_NEAR(rec.moments.at(1).second, -25.0, 1e-12);
}

TEST(SlopeDeflectionSolve, RecordOfATwoSpanBeam) {
    const auto r =
        sd::solve(test_support::fixed_roller_fixed(), classification("beam", 2), AnalysisOptions{});
    ASSERT_TRUE(r.ok);
    std::vector<std::string> keys = r.record.as_map().keys();
    EXPECT_EQ(keys, (std::vector<std::string>{"method", "setup", "theta_index", "delta_index",
                                              "forms", "equations", "A", "b", "solution",
                                              "rotations", "deltas", "moments"}));
    EXPECT_EQ(r.record.get("method").as_text(), "slope_deflection");
    EXPECT_EQ(r.record.get("equations").at(0).get("terms").at(1).at(1).as_text(), "i");
    const auto rec = sd::SlopeDeflectionRecord::from_value(r.record);
    // θ = 25/32000.
    ASSERT_EQ(rec.solution.size(), 1u);
    EXPECT_NEAR(rec.solution[0], 0.00078125, 1e-18);
    EXPECT_EQ(rec.rotations.keys(), std::vector<int>{2});
    EXPECT_EQ(rec.rotations.at(2), rec.solution[0]);
    EXPECT_NEAR(rec.moments.at(1).first, 31.25, 1e-12);
    EXPECT_NEAR(rec.moments.at(1).second, -12.5, 1e-12);
    EXPECT_NEAR(rec.moments.at(2).first, 12.5, 1e-12);
    EXPECT_NEAR(rec.moments.at(2).second, 6.25, 1e-12);
    // Reactions by statics: 12·5/2 + (31.25 − 12.5)/5 at joint 1.
    EXPECT_NEAR(r.reaction(1, "Ry"), 33.75, 1e-9);
    EXPECT_NEAR(r.reaction(3, "Mz"), 6.25, 1e-9);
    EXPECT_EQ(sd::SlopeDeflectionRecord::from_value(rec.to_value()), rec);
}

// θ_A = −190/EI, θ_B = 60/EI, θ_C = 37.5/EI for the 8 + 6 m beam;
// the portal turns its joints 22.5/EI clockwise and sways 67.5/EI.
TEST(SlopeDeflectionSolve, RotationsAndSwayAreEIMultiplesWithoutSections) {
    for (bool section : {true, false}) {
        SCOPED_TRACE(section ? "E and I given" : "no sections");
        const double EI = section ? kEI : 1.0;
        const auto beam = solved(test_support::two_span_beam(section));
        EXPECT_EQ(beam.setup.constant_EI, !section);
        ASSERT_EQ(beam.rotations.keys(), (std::vector<int>{1, 2, 3}));
        EXPECT_NEAR(beam.rotations.at(1) * EI, -190.0, 1e-9);
        EXPECT_NEAR(beam.rotations.at(2) * EI, 60.0, 1e-9);
        EXPECT_NEAR(beam.rotations.at(3) * EI, 37.5, 1e-9);

        const auto frame = solved(test_support::portal("fixed", false, section), "frame");
        ASSERT_EQ(frame.deltas.size(), 1u);
        EXPECT_NEAR(frame.deltas[0] * EI, 67.5, 1e-9);
        EXPECT_NEAR(frame.rotations.at(2) * EI, -22.5, 1e-9);
        EXPECT_NEAR(frame.rotations.at(3) * EI, -22.5, 1e-9);
    }
    // With the beam load the sway is 94.5/EI.
    EXPECT_NEAR(solved(test_support::portal("fixed", true), "frame").deltas.at(0) * kEI, 94.5,
                1e-9);
    // Pinned bases keep their rotations as unknowns.
    const auto pinned = solved(test_support::portal("pin"), "frame");
    EXPECT_EQ(pinned.theta_index.keys(), (std::vector<int>{1, 2, 3, 4}));
}

// Two sway modes, one per floor (exact stiffness solve, six figures).
TEST(SlopeDeflectionSolve, TwoStoreyRotationsAndSways) {
    const auto rec = solved(test_support::two_storey_frame(), "frame");
    EXPECT_EQ(rec.theta_index.keys(), (std::vector<int>{2, 3, 5, 6}));
    EXPECT_EQ(rec.delta_index, (dp::IndexMap{{0, 4}, {1, 5}}));
    EXPECT_EQ(rec.setup.modes.at(0).reference, "ux@2");
    EXPECT_EQ(rec.setup.modes.at(1).reference, "ux@3");
    ASSERT_EQ(rec.deltas.size(), 2u);
    EXPECT_NEAR(rec.deltas[0], 0.00392509, 1e-8);
    EXPECT_NEAR(rec.deltas[1], 0.00710112, 1e-8);
    EXPECT_NEAR(rec.rotations.at(2), -0.00146365, 1e-8);
    EXPECT_NEAR(rec.rotations.at(3), -0.00184180, 1e-8);
    EXPECT_NEAR(rec.rotations.at(5), 0.000205224, 1e-9);
    EXPECT_NEAR(rec.rotations.at(6), 0.00125753, 1e-8);
    ASSERT_EQ(rec.equations.size(), 6u);
    EXPECT_TRUE(std::holds_alternative<sd::SwayEquation>(rec.equations[4]));
}

TEST(SlopeDeflectionSolve, PrunedOverhangIsLeftToTheStatics) {
    const auto rec = solved(test_support::two_span_with_overhang());
    EXPECT_EQ(rec.forms.keys(), (std::vector<int>{1, 2}));
    EXPECT_EQ(rec.moments.keys(), (std::vector<int>{1, 2}));
    EXPECT_NEAR(rec.moments.at(2).second, -40.0, 1e-9);
}

TEST(SlopeDeflectionSolve, RefusalsAndSingularSystems) {
    const auto truss =
        sd::solve(test_support::two_span_beam(), classification("truss", 1), AnalysisOptions{});
    EXPECT_FALSE(truss.ok);
    EXPECT_EQ(truss.message, sd::TRUSS_REFUSAL);
    EXPECT_TRUE(truss.reactions.empty());
    EXPECT_EQ(truss.record, solver::result::empty_record());

    // A beam on two rollers slides sideways: its sway row is zero.
    const ms::StructuralModel sliding({ms::Node(1, 0, 0), ms::Node(2, 6, 0)},
                                      {test_support::steel(1, 1, 2)},
                                      {ms::Support(1, "roller"), ms::Support(2, "roller")});
    EXPECT_THROW(sd::solve(sliding, classification("beam"), AnalysisOptions{}),
                 core::SingularMatrixError);
}

// A frame of 20 bays and 20 storeys: 420 joint rotations and 20 sways.  The
// solution of its equations is the dense LU's to rounding, and solves them.
TEST(SlopeDeflectionSolve, LargeSystemIsSolvedAsTheDenseLuSolvesIt) {
    const auto rec = solved(test_support::storey_frame(20, 20, 3.5, 6.0, 10.0, 10.0), "frame");
    const auto n = static_cast<Eigen::Index>(rec.solution.size());
    ASSERT_EQ(n, 440);
    Eigen::MatrixXd A(n, n);
    Eigen::VectorXd b(n);
    for (Eigen::Index r = 0; r < n; ++r) {
        for (Eigen::Index c = 0; c < n; ++c) A(r, c) = rec.A(static_cast<std::size_t>(r), static_cast<std::size_t>(c));
        b(r) = rec.b[static_cast<std::size_t>(r)];
    }
    const Eigen::VectorXd dense = Eigen::PartialPivLU<Eigen::MatrixXd>(A).solve(b);
    const Eigen::VectorXd x = Eigen::Map<const Eigen::VectorXd>(rec.solution.data(), n);
    EXPECT_LE((A * x - b).cwiseAbs().maxCoeff(), 1e-9 * b.cwiseAbs().maxCoeff());
    EXPECT_LE((x - dense).cwiseAbs().maxCoeff(), 1e-9 * dense.cwiseAbs().maxCoeff());
}

}  // namespace
