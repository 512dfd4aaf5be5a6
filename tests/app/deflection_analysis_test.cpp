// End to end without a user interface: every deflection method requested
// beside a primary method, through the analysis commands, held against
// hand-worked beam, frame and truss deflections (EI = 40 000 kN·m²,
// EA = 500 000 kN unless stated).
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "solver/deflection/beam_line.hpp"
#include "solver/deflection/record.hpp"
#include "support/indeterminate_frames.hpp"
#include "support/structures.hpp"
#include "support/temp_log.hpp"

namespace {

namespace ac = app::commands;
namespace sd = solver::deflection;
using model::structure::Member;
using model::structure::NodalLoad;
using model::structure::Node;
using model::structure::StructuralModel;
using model::structure::Support;
using solver::methods::AnalysisOptions;
using solver::methods::DeflectionTarget;

[[maybe_unused]] const auto* const kLog = test_support::temp_log();

constexpr double kE = 200e6;
constexpr double kI = 2e-4;  // EI = 40 000 kN·m²
constexpr double kEI = kE * kI;

Member beam(int id, int i, int j, bool section = true) {
    return section ? Member(id, i, j, "auto", false, false, kE, 0.01, kI)
                   : Member(id, i, j, "auto", false, false);
}

// Simply supported, 8 m, 15 kN/m: 5wL⁴/384 = 800 over EI at mid-span,
// θ_A = wL³/24 = 320 over EI.
StructuralModel simple_span(bool section = true) {
    return StructuralModel({Node(1, 0, 0), Node(2, 8, 0)}, {beam(1, 1, 2, section)},
                           {Support(1, "pin"), Support(2, "roller")}, {},
                           {test_support::udl(1, 1, 8.0, 15.0)});
}

// Cantilever fixed at 1, 3 m, 40 kN down at the tip: PL³/3 = 360, PL²/2 = 180.
StructuralModel cantilever() {
    return StructuralModel({Node(1, 0, 0), Node(2, 3, 0)}, {beam(1, 1, 2)}, {Support(1, "fixed")},
                           {NodalLoad(1, 2, 0.0, -40.0)});
}

// Simply supported, 9 m, 36 kN at 3 m: Pa(L² − a²)^{3/2}/(9√3·L) = 192√6 at
// √24 m from the far support (4.101 m from A); Pa²b²/3L = 432 under the load.
StructuralModel off_centre() {
    return StructuralModel({Node(1, 0, 0), Node(2, 9, 0)}, {beam(1, 1, 2)},
                           {Support(1, "pin"), Support(2, "roller")}, {},
                           {test_support::point_load(1, 1, 3.0, 36.0)});
}

// Fixed at both ends, 8 m, 15 kN/m: wL⁴/384 = 160 at mid-span.
StructuralModel fixed_fixed() {
    return StructuralModel({Node(1, 0, 0), Node(2, 8, 0)}, {beam(1, 1, 2)},
                           {Support(1, "fixed"), Support(2, "fixed")}, {},
                           {test_support::udl(1, 1, 8.0, 15.0)});
}

// L-frame: column 1 (0, 0) → 2 (0, 5) fixed at its base, beam 2 → 3 (4, 5),
// 12 kN down at 3: down PL³/3 + PL²h = 256 + 960 = 1216, right PLh²/2 = 600.
StructuralModel l_frame() {
    return StructuralModel({Node(1, 0, 0), Node(2, 0, 5), Node(3, 4, 5)},
                           {beam(1, 1, 2), beam(2, 2, 3)}, {Support(1, "fixed")},
                           {NodalLoad(1, 3, 0.0, -12.0)});
}

struct Analysed {
    solver::result::AnalysisResultPtr result;
    const sd::Record& record() const { return *result->deflection; }
};

Analysed run(const StructuralModel& m, const char* primary, const char* deflection,
             std::optional<AnalysisOptions> options = std::nullopt) {
    Analysed r{ac::run_analysis(m, primary, std::string(deflection), options)};
    EXPECT_TRUE(r.result->ok) << r.result->message;
    EXPECT_EQ(r.result->deflection_method, std::string(deflection));
    EXPECT_TRUE(r.result->deflection.has_value());
    return r;
}

// The deflection at the point of largest deflection, as each beam method
// reports it.
double beam_value(const sd::Record& rec) {
    if (rec.value) return *rec.value;
    if (const auto* fd = rec.payload_if<sd::FromDisplacement>()) {
        return fd->peak ? fd->peak->uy : 0.0;
    }
    return rec.max ? rec.max->v : 0.0;
}

const char* const kBeamMethods[] = {"double_integration",     "moment_area",
                                    "conjugate_beam",         "unit_load",
                                    "castigliano_deflection", "from_displacement_method"};

TEST(DeflectionAnalysis, SimpleSpanByEveryMethod) {
    for (const char* method : kBeamMethods) {
        SCOPED_TRACE(method);
        const Analysed r = run(simple_span(), "classical_equilibrium", method);
        const sd::Record& rec = r.record();
        ASSERT_TRUE(rec.ok) << rec.message;
        EXPECT_FALSE(rec.symbolic);
        EXPECT_NEAR(beam_value(rec), -800.0 / kEI, 1e-12);  // 20.000 mm down
    }
    const sd::Record di =
        run(simple_span(), "classical_equilibrium", "double_integration").record();
    const auto* p = di.payload_if<sd::DoubleIntegration>();
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->curve.theta(0.0), -320.0 / kEI, 1e-12);
    EXPECT_NEAR(di.max->x, 4.0, 1e-9);
    EXPECT_TRUE(p->macaulay_ok);
    ASSERT_TRUE(p->EI.has_value());
    EXPECT_EQ(*p->EI, kEI);
    const sd::Record ma = run(simple_span(), "classical_equilibrium", "moment_area").record();
    const auto* m = ma.payload_if<sd::MomentArea>();
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(m->theta_ref, -320.0 / kEI, 1e-12);
    EXPECT_NEAR(m->value_check, -800.0 / kEI, 1e-12);
    EXPECT_EQ(m->reference, 1);
    // The Castigliano code runs the unit load and says so in its record.
    EXPECT_EQ(run(simple_span(), "classical_equilibrium", "castigliano_deflection").record().method,
              "unit_load");
}

TEST(DeflectionAnalysis, WithoutSectionsEveryDeflectionIsOverEI) {
    for (const char* method : kBeamMethods) {
        SCOPED_TRACE(method);
        const sd::Record rec = run(simple_span(false), "classical_equilibrium", method).record();
        ASSERT_TRUE(rec.ok) << rec.message;
        EXPECT_TRUE(rec.symbolic);
        if (std::string(method) == "from_displacement_method") continue;  // drawn shape only
        EXPECT_NEAR(beam_value(rec), -800.0, 1e-7);
    }
}

TEST(DeflectionAnalysis, MembersWithoutPropertiesAreNamed) {
    // Two members, only the first with E and I.
    const StructuralModel m(
        {Node(1, 0, 0), Node(2, 4, 0), Node(3, 8, 0)}, {beam(1, 1, 2), beam(2, 2, 3, false)},
        {Support(1, "pin"), Support(3, "roller")}, {}, {test_support::udl(1, 1, 4.0, 15.0)});
    const sd::Record rec = run(m, "classical_equilibrium", "unit_load").record();
    EXPECT_FALSE(rec.ok);
    EXPECT_EQ(rec.method, "unit_load");
    EXPECT_EQ(rec.message,
              "Deflection cannot be calculated because E and I have not been assigned to "
              "member(s) BC.");
}

TEST(DeflectionAnalysis, Cantilever) {
    for (const char* method : kBeamMethods) {
        SCOPED_TRACE(method);
        const sd::Record rec = run(cantilever(), "classical_equilibrium", method).record();
        ASSERT_TRUE(rec.ok) << rec.message;
        EXPECT_NEAR(beam_value(rec), -360.0 / kEI, 1e-12);  // 9.000 mm
    }
    const sd::Record di = run(cantilever(), "classical_equilibrium", "double_integration").record();
    EXPECT_NEAR(di.payload_if<sd::DoubleIntegration>()->curve.theta(3.0), -180.0 / kEI, 1e-12);
    const sd::Record cb = run(cantilever(), "classical_equilibrium", "conjugate_beam").record();
    const auto& conj = *cb.payload_if<sd::MomentArea>()->conjugate_supports;
    EXPECT_EQ(conj.at(1), "free");
    EXPECT_EQ(conj.at(2), "fixed");
}

TEST(DeflectionAnalysis, OffCentrePointLoad) {
    const double peak = 192.0 * std::sqrt(6.0);
    ASSERT_NEAR(peak, 470.30, 5e-3);
    for (const char* method : kBeamMethods) {
        SCOPED_TRACE(method);
        const sd::Record rec = run(off_centre(), "classical_equilibrium", method).record();
        ASSERT_TRUE(rec.ok) << rec.message;
        EXPECT_NEAR(beam_value(rec), -peak / kEI, 1e-12);
    }
    const sd::Record ma = run(off_centre(), "classical_equilibrium", "moment_area").record();
    EXPECT_NEAR(ma.payload_if<sd::MomentArea>()->target_x, 9.0 - std::sqrt(24.0), 1e-9);
    // Under the load, by the unit load placed there.
    AnalysisOptions at_load;
    at_load.deflection_target = DeflectionTarget::beam(3.0);
    const sd::Record ul = run(off_centre(), "classical_equilibrium", "unit_load", at_load).record();
    EXPECT_NEAR(*ul.value, -432.0 / kEI, 1e-12);
}

TEST(DeflectionAnalysis, FixedFixedBeam) {
    for (const char* method : kBeamMethods) {
        SCOPED_TRACE(method);
        const Analysed r = run(fixed_fixed(), "slope_deflection", method);
        const sd::Record& rec = r.record();
        if (std::string(method) == "conjugate_beam") {
            EXPECT_FALSE(rec.ok);
            EXPECT_EQ(rec.message,
                      "The conjugate-beam method is applied here to statically determinate beams.");
            continue;
        }
        ASSERT_TRUE(rec.ok) << rec.message;
        EXPECT_NEAR(beam_value(rec), -160.0 / kEI, 1e-12);
    }
}

TEST(DeflectionAnalysis, LFrameByUnitLoad) {
    AnalysisOptions down;
    down.deflection_target = DeflectionTarget::at_node(3, "y");
    AnalysisOptions right;
    right.deflection_target = DeflectionTarget::at_node(3, "x");
    for (const char* method : {"unit_load", "castigliano_deflection"}) {
        SCOPED_TRACE(method);
        // The tip moves down, and the unit load points the way it moves.
        const Analysed d = run(l_frame(), "classical_equilibrium", method, down);
        EXPECT_NEAR(*d.record().value, 1216.0 / kEI, 1e-12);
        EXPECT_EQ(d.record().payload_if<sd::UnitLoad>()->direction, (std::pair<double, double>{0.0, -1.0}));
        const Analysed r = run(l_frame(), "classical_equilibrium", method, right);
        EXPECT_NEAR(*r.record().value, 600.0 / kEI, 1e-12);
        // The finishing's matrix displacements are the axially rigid limit,
        // to the rounding of a solve with very stiff members.
        const auto& disp = d.result->displacements->at(3);
        EXPECT_NEAR(disp.uy, -1216.0 / kEI, 1e-6 * 1216.0 / kEI);
        EXPECT_NEAR(disp.ux, 600.0 / kEI, 1e-6 * 600.0 / kEI);
    }
    // Without a target the largest translation is taken: the tip, downward.
    const sd::Record any = run(l_frame(), "classical_equilibrium", "unit_load").record();
    const auto* ul = any.payload_if<sd::UnitLoad>();
    EXPECT_EQ(ul->target, (sd::Target{"node", 0.0, 3, "y"}));
    EXPECT_EQ(ul->direction, (std::pair<double, double>{0.0, -1.0}));
    EXPECT_NEAR(*any.value, 1216.0 / kEI, 1e-12);
    // Beam-only methods refuse a frame.
    const sd::Record di = run(l_frame(), "classical_equilibrium", "double_integration").record();
    EXPECT_FALSE(di.ok);
    EXPECT_EQ(di.message,
              "This deflection method applies to beams; use the unit-load method for frames.");
}

TEST(DeflectionAnalysis, PrattTrussByUnitLoad) {
    // E·A = 200e6 · 0.0025 = 500 000 kN on every member.
    const StructuralModel base = test_support::pratt_truss();
    std::vector<Member> members;
    for (const Member& m : base.members()) {
        members.emplace_back(m.id(), m.i(), m.j(), "truss", false, false, 200e6, 0.0025);
    }
    model::structure::ModelChanges ch;
    ch.members = members;
    const StructuralModel m = *base.replace(ch);
    AnalysisOptions at_L3;
    at_L3.deflection_target = DeflectionTarget::at_node(4, "y");
    const Analysed r = run(m, "method_of_joints", "unit_load", at_L3);
    const sd::Record& rec = r.record();
    ASSERT_TRUE(rec.ok) << rec.message;
    EXPECT_FALSE(rec.symbolic);
    // ΣNnL = 6186.67 kN·m: 12.373 mm down at L3, along the unit load.
    EXPECT_NEAR(*rec.value, 6186.666666666667 / 500000.0, 1e-12);
    EXPECT_NEAR(r.result->displacements->at(4).uy, -*rec.value, 1e-12);
    EXPECT_EQ(rec.payload_if<sd::UnitLoad>()->rows.size(), 21u);
    // The default target is the same joint (the largest translation).
    const sd::Record any = run(m, "method_of_joints", "unit_load").record();
    EXPECT_NEAR(*any.value, *rec.value, 1e-12);
}

TEST(DeflectionAnalysis, TwoSpanBeamFromTheDisplacementMethod) {
    // Slope-deflection, M_B = 97.5 hogging: the largest deflection of span
    // AB, 417.25 over EI at 3.558 m from A.
    const Analysed r =
        run(test_support::two_span_beam(), "slope_deflection", "from_displacement_method");
    const sd::Record& rec = r.record();
    ASSERT_TRUE(rec.ok) << rec.message;
    const auto* fd = rec.payload_if<sd::FromDisplacement>();
    ASSERT_NE(fd, nullptr);
    EXPECT_TRUE(fd->real);
    ASSERT_TRUE(fd->peak.has_value());
    EXPECT_EQ(fd->peak->member, 1);
    EXPECT_NEAR(*fd->peak->x, 3.558, 5e-4);
    EXPECT_NEAR(fd->peak->magnitude * test_support::kEI, 417.25, 5e-3);
    EXPECT_EQ(fd->peak->node, std::nullopt);
    ASSERT_EQ(fd->rows.size(), 3u);
    // The joints of a beam on supports do not move.
    EXPECT_NEAR(fd->max_joint->uy, 0.0, 1e-12);
    // The same point from the elastic curve.
    const sd::Record di =
        run(test_support::two_span_beam(), "slope_deflection", "double_integration").record();
    EXPECT_NEAR(di.max->x, fd->peak->x.value(), 1e-6);
    EXPECT_NEAR(-di.max->v, fd->peak->magnitude, 1e-9);
}

}  // namespace
