// The classical equilibrium method: refusal of indeterminate structures,
// the choice of truss or frame equations, and the result it hands over.
#include "solver/methods/equilibrium.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/value.hpp"
#include "engine/types.hpp"
#include "model/structure.hpp"
#include "solver/methods/options.hpp"
#include "solver/result.hpp"
#include "solver/statics.hpp"
#include "support/structures.hpp"

namespace {

namespace ms = model::structure;
namespace eq = solver::methods::equilibrium;
using solver::methods::AnalysisOptions;
using test_support::classification;

core::Value method_record() {
    core::Value::Map m;
    m.insert_or_assign("method", core::Value("classical_equilibrium"));
    return core::Value(std::move(m));
}

// L = 6 between a pin and a vertical roller, P = 12 down at 2 m from the
// pin: reactions Pb/L = 8 and Pa/L = 4.
ms::StructuralModel simple_beam() {
    return ms::StructuralModel({{1, 0.0, 0.0}, {2, 6.0, 0.0}}, {ms::Member(1, 1, 2)},
                               {ms::Support(1, "pin"), ms::Support(2, "roller")}, {},
                               {ms::MemberLoad(1, 1, "point", 2.0, std::nullopt, 0.0, -1.0, 12.0)});
}

// A(0,0) pin, B(8,0) roller, C(4,3) with 12 down: AB +8, AC = BC = −10.
ms::StructuralModel triangle() {
    return ms::StructuralModel({{1, 0.0, 0.0}, {2, 8.0, 0.0}, {3, 4.0, 3.0}},
                               {ms::Member(1, 1, 2), ms::Member(2, 1, 3), ms::Member(3, 2, 3)},
                               {ms::Support(1, "pin"), ms::Support(2, "roller")},
                               {ms::NodalLoad(1, 3, 0.0, -12.0)});
}

void expect_failed_and_empty(const solver::result::AnalysisResult& r) {
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.reactions.empty());
    EXPECT_TRUE(r.end_forces.empty());
    EXPECT_TRUE(r.axial.empty());
    EXPECT_EQ(r.record, solver::result::empty_record());
    EXPECT_EQ(r.primary_method, "");
}

TEST(ClassicalEquilibrium, SolvesASimplySupportedBeamAsAFrame) {
    for (const char* stype : {"beam", "frame"}) {
        SCOPED_TRACE(stype);
        const auto r = eq::solve(simple_beam(), classification(stype, 0), AnalysisOptions{});
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.message, "");
        ASSERT_EQ(r.reactions.size(), 3u);
        EXPECT_EQ(r.reactions[0].component, "Rx");
        EXPECT_EQ(r.reactions[1].component, "Ry");
        EXPECT_EQ(r.reactions[2].component, "Rn");
        EXPECT_EQ(r.reactions[2].angle_deg, std::optional<double>(90.0));
        EXPECT_NEAR(r.reaction(1, "Ry"), 8.0, 1e-9);
        EXPECT_NEAR(r.reaction(2, "Rn"), 4.0, 1e-9);
        ASSERT_EQ(r.end_forces.size(), 1u);
        EXPECT_NEAR(r.end_forces.at(1).V_i, 8.0, 1e-9);
        EXPECT_NEAR(r.end_forces.at(1).V_j, 4.0, 1e-9);
        EXPECT_EQ(r.record, method_record());
        // The entry stamps these; the method leaves them at their defaults.
        EXPECT_EQ(r.primary_method, "");
        EXPECT_EQ(r.structure_type, "beam");
        EXPECT_EQ(r.load_case_name, "");
    }
}

TEST(ClassicalEquilibrium, RefusesAnIndeterminateStructure) {
    // The model is not even looked at: this one has a member whose end
    // joint does not exist.
    const ms::StructuralModel broken({{1, 0.0, 0.0}}, {ms::Member(1, 1, 9)}, {});
    struct Case {
        int degree;
        const char* message;
    };
    for (const Case c : {Case{1, "This structure is statically indeterminate (degree 1); "
                                 "equilibrium alone is insufficient. Choose one of the "
                                 "indeterminate methods listed for it."},
                         Case{-2, "This structure is statically indeterminate (degree -2); "
                                  "equilibrium alone is insufficient. Choose one of the "
                                  "indeterminate methods listed for it."}}) {
        const auto r = eq::solve(broken, classification("beam", c.degree), AnalysisOptions{});
        expect_failed_and_empty(r);
        EXPECT_EQ(r.message, c.message);
    }
}

TEST(ClassicalEquilibrium, OnlyTheTrussTypeSelectsTrussEquations) {
    // As a truss the pin-jointed triangle is determinate.
    const auto truss = eq::solve(triangle(), classification("truss", 0), AnalysisOptions{});
    ASSERT_TRUE(truss.ok) << truss.message;
    EXPECT_NEAR(truss.axial.at(1), 8.0, 1e-9);
    EXPECT_NEAR(truss.axial.at(2), -10.0, 1e-9);
    for (const auto& [mid, f] : truss.end_forces) {
        EXPECT_EQ(f.N_i, -truss.axial.at(mid));
        EXPECT_EQ(f.N_j, truss.axial.at(mid));
        EXPECT_EQ(f.V_i, 0.0);
        EXPECT_EQ(f.M_j, 0.0);
    }
    // As a frame the same triangle is a closed rigid ring, which
    // equilibrium alone cannot solve: the statics' message comes back.
    const auto frame = eq::solve(triangle(), classification("frame", 0), AnalysisOptions{});
    expect_failed_and_empty(frame);
    EXPECT_EQ(frame.message, solver::statics::STATICS_MESSAGE);
}

TEST(ClassicalEquilibrium, OptionsAreNotReadAndRecordsAreNotShared) {
    AnalysisOptions other;
    other.max_iterations = 3;
    other.include_axial_deformation = true;
    other.section_cut = std::vector<int>{1, 2};
    auto a = eq::solve(simple_beam(), classification("beam", 0), AnalysisOptions{});
    const auto b = eq::solve(simple_beam(), classification("beam", 0), other);
    EXPECT_EQ(a, b);
    a.record["extra"] = core::Value(1.0);
    EXPECT_EQ(b.record, method_record());
}

}  // namespace
