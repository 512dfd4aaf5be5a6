// Rounding residue is never printed as a value: the terms of the force
// method's compatibility lines, of moment distribution's sway equations and
// the matrix stiffness method's tables of displacements and end forces,
// each judged beside the values of its kind at its place, read 0 where a
// solve left a few parts in 10⁹ of a zero, in SI and US units alike.
#include <gtest/gtest.h>

#include <string>

#include "solution/printed_methods.hpp"
#include "solution/printed_page_checks.hpp"
#include "solution/printed_reading.hpp"
#include "solution/seeded_structures.hpp"
#include "support/solution_ctx.hpp"
#include "support/structures.hpp"

namespace {

using namespace printed;
namespace ms = model::structure;
using test_support::steel;

// Two storeys of 4 m on fixed feet 6 m apart, the roof beam in two halves
// joined by a hinge at E, sideways loads of 10 and 20 kN at the floor and
// the roof.  Three sway modes: each storey sideways, and E up or down.  The
// frame is symmetric and its loads act sideways only, so no load and no
// sideways case gives the hinge's mode a shear: its multiplier is zero.
ms::StructuralModel storeys_with_a_roof_hinge() {
    return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 6, 0), ms::Node(3, 0, 4), ms::Node(4, 6, 4),
                                ms::Node(5, 0, 8), ms::Node(6, 6, 8), ms::Node(7, 3, 8)},
                               {steel(1, 1, 3), steel(2, 2, 4), steel(3, 3, 4), steel(4, 3, 5), steel(5, 4, 6),
                                steel(6, 5, 7, false, true), steel(7, 7, 6)},
                               {ms::Support(1, "fixed"), ms::Support(2, "fixed")},
                               {ms::NodalLoad(1, 3, 10, 0), ms::NodalLoad(2, 5, 20, 0)}, {});
}

// Beam 15 of the beams' seed (77), of three spans: fixed at an end, so its
// compatibility lines hold an axial redundant, beside which the unit cases
// of the bending redundants leave 10⁻²² of axial flexibility.
seeded::Generated seeded_beam(bool us) {
    seeded::Rng rng(77);
    seeded::Generated g = seeded::beam(rng, seeded::Scale{us});
    for (int k = 1; k <= 15; ++k) g = seeded::beam(rng, seeded::Scale{us});
    return g;
}

// A fixed-ended 8 m beam under a load rising to 12 kN/m and 20 kN at 3 m.
ms::StructuralModel fixed_beam() {
    return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 8, 0)}, {steel(1, 1, 2)},
                               {ms::Support(1, "fixed"), ms::Support(2, "fixed")}, {},
                               {test_support::linear_load(1, 1, 0, 8, 0, 12), test_support::point_load(2, 1, 3, 20)});
}

std::string line_starting(const Solved& s, const std::string& key, const std::string& start) {
    for (const Equation& e : lines_of(s.doc, key))
        if (starts_with(e.latex, start)) return e.latex;
    return {};
}

TEST(PrintedResidue, SwayEquationsOfAModeNoLoadReachesHoldItsMultiplierAtZero) {
    for (const char* system : {"SI", "US"}) {
        const test_support::UnitsGuard units(system);
        const Solved s = solve(storeys_with_a_roof_hinge(), "moment_distribution", "unit_load");
        const std::string what = std::string("two storeys with a roof hinge (") + system + ")";
        check_no_residue(s, what);
        check_sway_correction(s, what);
        check_md_superposition(s, what);
        // λ₃ is 0, and the page says why.
        EXPECT_EQ(line_starting(s, "moment_distribution", "\\lambda_{3} = "), "\\lambda_{3} = 0") << what;
        for (const auto& st : s.doc.section("moment_distribution")->steps) {
            if (st.title == "Sway correction") {
                EXPECT_NE(st.explanation.find("\u03bb3 is identically zero"), std::string::npos) << st.explanation;
            }
        }
    }
}

TEST(PrintedResidue, ForceMethodLinesHoldNoResidueCoefficients) {
    for (const char* system : {"SI", "US"}) {
        const test_support::UnitsGuard units(system);
        const seeded::Generated beam = seeded_beam(std::string(system) == "US");
        ASSERT_NE(beam.name.find("3-span beam"), std::string::npos) << beam.name;
        for (const auto& [name, model] : {std::pair{beam.name, beam.model}, std::pair{std::string("fixed beam"), fixed_beam()}}) {
            for (const char* method : {"force_method", "flexibility_matrix", "castigliano"}) {
                const Solved s = solve(model, method, "unit_load");
                const std::string what = std::string(name) + " by " + method + " (" + system + ")";
                check_no_residue(s, what);
                check_force_method(s, what);
            }
        }
    }
}

// The fixed beam's horizontal redundant acts axially alone; no load acts
// along the beam, so its load term is 0.  Given the residue a solve of the
// primary structure leaves there (4.85201 × 10⁻²¹ m), the axial line still
// writes the term 0: the line reads 0 + f·X = 0, true of the X printed 0,
// as the page says ("With no axial load they are zero").
TEST(PrintedResidue, AxialLineWithoutAnAxialLoadWritesItsLoadTermZero) {
    const ms::StructuralModel m = fixed_beam();
    const auto cls = engine::classify(m);
    for (const char* system : {"SI", "US"}) {
        const test_support::UnitsGuard units(system);
        Solved s{m, solver::methods::run(m, *cls, "force_method", std::string("unit_load")), {}};
        ASSERT_TRUE(s.result.ok) << s.result.message;
        const core::Value::List axial = s.result.record.get("axial_only").as_list();
        ASSERT_EQ(axial.size(), 1U);
        core::Value::List delta0 = s.result.record.get("delta0").as_list();
        const auto k = static_cast<std::size_t>(axial.front().as_int());
        ASSERT_EQ(delta0[k].as_number(), 0.0);
        delta0[k] = core::Value(4.85201e-21);
        s.result.record["delta0"] = core::Value(std::move(delta0));
        s.doc = solution::builder::build(s.model, *cls, s.result, "instructor");
        const std::string what = std::string("fixed beam (") + system + ")";
        check_no_residue(s, what);
        check_force_method(s, what);
        const std::string line = line_starting(s, "force_method", "\\mathrm{Axial:}");
        EXPECT_TRUE(starts_with(line, "\\mathrm{Axial:}\\ 0 + ")) << line;
    }
}

// A two-span beam A–B–C fixed at both ends, 10 kN/m on AB: B moves down
// and turns, but neither along the beam, and no member carries an axial
// force.  The solve is given residue there: 2.019 × 10⁻¹¹ m in B's
// horizontal translation, which would take 1.7 × 10⁻⁵ kN to hold against
// the beam's axial stiffness (EA/L of 8.3 × 10⁵ kN/m) beside shears of
// some 20 kN, and 1.192 × 10⁻⁷ kN in AB's axial force: the matrix stiffness
// tables and the joint table write both 0, in SI and US units alike (where
// an absolute floor in the printed unit wrote a translation 0 in metres and
// a value in feet).
TEST(PrintedResidue, StiffnessTablesWriteTheResidueOfASolveAsZero) {
    const ms::StructuralModel m({ms::Node(1, 0, 0), ms::Node(2, 4, 0), ms::Node(3, 10, 0)},
                                {steel(1, 1, 2), steel(2, 2, 3)},
                                {ms::Support(1, "fixed"), ms::Support(3, "fixed")}, {},
                                {test_support::udl(1, 1, 4, 10)});
    const auto cls = engine::classify(m);
    for (const char* system : {"SI", "US"}) {
        const test_support::UnitsGuard units(system);
        Solved s{m, solver::methods::run(m, *cls, "direct_stiffness", std::string("unit_load")), {}};
        ASSERT_TRUE(s.result.ok) << s.result.message;
        s.result.end_forces.at(1).N_i = -1.192e-7;
        s.result.end_forces.at(1).N_j = 1.192e-7;
        core::Value::List labels = s.result.record.get("labels").as_list();
        core::Value::List d = s.result.record.get("d").as_list();
        bool injected = false;
        for (std::size_t k = 0; k < labels.size(); ++k) {
            if (labels[k].as_text() != "ux@2") continue;
            ASSERT_EQ(d[k].as_number(), 0.0);
            d[k] = core::Value(-2.019e-11);
            injected = true;
        }
        ASSERT_TRUE(injected);
        s.result.record["d"] = core::Value(std::move(d));
        s.doc = solution::builder::build(s.model, *cls, s.result, "instructor");
        const std::string what = std::string("two-span fixed beam (") + system + ")";
        check_no_residue(s, what);
        const core::Value::List& first = table_of(s.doc, "direct_stiffness", "Member end forces")
                                             .get("rows").as_list().front().as_list();
        EXPECT_EQ(first[1].as_text(), "0") << what;
        EXPECT_EQ(first[4].as_text(), "0") << what;
        // The row of joint 2, the far end of member 1 ("AC": joint C).
        const std::string joint = "u" + first[0].as_text().substr(1);
        int rows = 0;
        for (const core::Value& row : table_of(s.doc, "direct_stiffness", "Joint displacements").get("rows").as_list()) {
            if (row.as_list().front().as_text() != joint) continue;
            EXPECT_EQ(row.as_list()[1].as_text(), "0") << what;
            ++rows;
        }
        EXPECT_EQ(rows, 1) << what;
    }
}

// A portal of 4 m columns on fixed feet 6 m apart, 10 kN sideways at C
// and 10 kN/m on the beam CD, its members axially rigid as slope-deflection
// takes them: C does not rise.  Given 2 × 10⁻¹² m there, what would take
// 10⁻⁶ kN to hold against the column's EA/L of 5 × 10⁵ kN/m beside forces
// of some 30 kN, both joint tables write 0, in SI and US units alike.
TEST(PrintedResidue, JointTablesWriteAResidueThatHoldsNoForceAsZero) {
    const ms::StructuralModel m({ms::Node(1, 0, 0), ms::Node(2, 6, 0), ms::Node(3, 0, 4), ms::Node(4, 6, 4)},
                                {steel(1, 1, 3), steel(2, 2, 4), steel(3, 3, 4)},
                                {ms::Support(1, "fixed"), ms::Support(2, "fixed")}, {ms::NodalLoad(1, 3, 10, 0)},
                                {test_support::udl(1, 3, 6, 10)});
    const auto cls = engine::classify(m);
    for (const char* system : {"SI", "US"}) {
        const test_support::UnitsGuard units(system);
        Solved s{m, solver::methods::run(m, *cls, "slope_deflection", std::string("from_displacement_method")), {}};
        ASSERT_TRUE(s.result.ok) << s.result.message;
        s.result.displacements->at(3).uy = 2e-12;
        s.doc = solution::builder::build(s.model, *cls, s.result, "instructor");
        const std::string what = std::string("portal (") + system + ")";
        for (const char* key : {"displacements"}) {
            for (const core::Value& row : table_of(s.doc, key, "Joint displacements").get("rows").as_list()) {
                const core::Value::List& r = row.as_list();
                if (r.front().as_text() == "C") { EXPECT_EQ(r[r.size() - 2].as_text(), "0") << what << ", " << key; }
            }
        }
        check_displacements_agree(s, what);
    }
}

// An L-shaped cantilever: a column AB 4 m tall from a fixed foot A and a
// beam BC 3 m long, E = 200 GPa, I = 1 × 10⁸ mm⁴ and an area of 1,000 m²,
// near rigid axially; 10 kN sideways at B and 100 kN down at C.  By hand
// the column carries N = −100 kN and shortens by N·L/EA = −100 · 4 /
// (200 × 10⁶ · 1,000) = −2 × 10⁻⁹ m: B rises by −2.000 × 10⁻⁶ mm
// (−7.874 × 10⁻⁸ in, −6.56168 × 10⁻⁹ ft), while it sways by
// H·L³/3EI + (P·3 m)·L²/2EI = 10.667 + 120 = 130.667 mm, 10⁸ times as far.
// The shortening is real: the matrix stiffness method prints it in every
// table that holds B, in SI and US units; a method that takes the members
// as axially rigid prints 0 in each.
ms::StructuralModel near_rigid_cantilever() {
    const auto member = [](int id, int i, int j) { return ms::Member(id, i, j, "auto", false, false, 200e6, 1000.0, 1e-4); };
    return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 0, 4), ms::Node(3, 3, 4)}, {member(1, 1, 2), member(2, 2, 3)},
                               {ms::Support(1, "fixed")}, {ms::NodalLoad(1, 2, 10, 0), ms::NodalLoad(2, 3, 0, -100)}, {});
}

TEST(PrintedResidue, AColumnsShorteningPrintsInEveryTable) {
    constexpr double rise = -2e-9;       // m, N·L/EA
    constexpr double sway = 0.392 / 3.0;  // m
    for (const char* system : {"SI", "US"}) {
        const test_support::UnitsGuard units(system);
        const double mm = units::quantity("deflection").factor;
        const double length = units::quantity("length").factor;
        for (const char* method : {"direct_stiffness", "classical_equilibrium", "slope_deflection"}) {
            const Solved s = solve(near_rigid_cantilever(), method, "from_displacement_method");
            const std::string what = std::string(method) + " (" + system + ")";
            const bool stretches = std::string(method) == "direct_stiffness";
            const auto expect_cell = [&](const std::string& cell, double want, double factor, const std::string& where) {
                if (want == 0.0) {
                    EXPECT_EQ(trim(cell), "0") << what << ", " << where;
                    return;
                }
                const Printed p = number_of(cell);
                EXPECT_NEAR(p.value, want * factor, p.half_unit * TIE) << what << ", " << where << ": " << cell;
            };
            for (const char* key : {"displacements", "deflection"}) {
                for (const core::Value& row : table_of(s.doc, key, "Joint displacements").get("rows").as_list()) {
                    const core::Value::List& r = row.as_list();
                    if (r.front().as_text() != "B") continue;
                    expect_cell(r[r.size() - 3].as_text(), sway, mm, std::string(key) + " ux of B");
                    expect_cell(r[r.size() - 2].as_text(), stretches ? rise : 0.0, mm, std::string(key) + " uy of B");
                }
            }
            if (stretches) {
                for (const core::Value& row : table_of(s.doc, "direct_stiffness", "Joint displacements").get("rows").as_list()) {
                    const core::Value::List& r = row.as_list();
                    if (r.front().as_text() == "vB") expect_cell(r[1].as_text(), rise, length, "vB");
                    if (r.front().as_text() == "uB") expect_cell(r[1].as_text(), sway, length, "uB");
                }
            }
            check_displacements_agree(s, what);
        }
    }
}

// The frames whose tables wrote some of a column's shortenings and 0 for
// others: two storeys of two bays on fixed feet, and a portal whose right
// column is hinged at its top, their members of 1,000 m².  Every joint's
// displacement reads one value in every table, and each member stretches
// by ∫N dx/EA as its ends' printed translations give it.
ms::StructuralModel with_area(const ms::StructuralModel& m, double A) {
    std::vector<ms::Member> members;
    for (const ms::Member& x : m.members()) members.push_back(x.with([A](ms::Member::Fields& f) { f.A = A; }));
    return ms::StructuralModel(m.nodes(), members, m.supports(), m.nodal_loads(), m.member_loads());
}

TEST(PrintedResidue, NearRigidFramesPrintEachDisplacementAlikeInEveryTable) {
    const ms::StructuralModel hinged_portal(
        {ms::Node(1, 0, 0), ms::Node(2, 6, 0), ms::Node(3, 0, 4), ms::Node(4, 6, 4)},
        {steel(1, 1, 3), steel(2, 2, 4, false, true), steel(3, 3, 4)}, {ms::Support(1, "fixed"), ms::Support(2, "fixed")},
        {ms::NodalLoad(1, 3, 10, 0)}, {test_support::udl(1, 3, 6, 10)});
    const std::vector<std::pair<std::string, ms::StructuralModel>> frames{
        {"two storeys of two bays", with_area(test_support::storey_frame(2, 2, 3.5, 6.0, 10.0, 10.0), 1000.0)},
        {"portal hinged at a column top", with_area(hinged_portal, 1000.0)}};
    for (const char* system : {"SI", "US"}) {
        const test_support::UnitsGuard units(system);
        for (const auto& [name, model] : frames) {
            for (const char* method : {"direct_stiffness", "slope_deflection", "moment_distribution"}) {
                const Solved s = solve(model, method, "from_displacement_method");
                const std::string what = name + " by " + method + " (" + system + ")";
                check_displacements_agree(s, what);
                check_no_residue(s, what);
            }
        }
    }
}

}  // namespace
