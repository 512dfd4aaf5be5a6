// A frame with a truss member in it: the member needs E and A, never I.
// A bracket beam pinned to a wall and propped at its tip by a strut is
// offered every method, its deflection is calculated and agrees with the
// hand sum, and seeded brackets give the unit-load deflection that their
// joint table prints.  And what a truss without E and A is worked over:
// AE, never EI.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>

#include "engine/engine.hpp"
#include "solution/builder.hpp"
#include "solution/labels.hpp"
#include "solution/numbers.hpp"
#include "solution/seeded_structures.hpp"
#include "solver/methods/entry.hpp"
#include "support/structures.hpp"

namespace {

using namespace seeded;

// A (0, 0) pinned, B (0, 3) pinned, C (4, 3): strut AC (E 200 GPa,
// A 2000 mm², no I), beam BC (E 200 GPa, A 0.01 m², I 1e-4 m⁴); 10 kN down
// at C, 5 kN/m down on BC.
ms::StructuralModel bracket() {
    return ms::StructuralModel(
        {ms::Node(1, 0.0, 0.0), ms::Node(2, 0.0, 3.0), ms::Node(3, 4.0, 3.0)},
        {ms::Member(1, 1, 3, "truss", false, false, 200e6, 0.002, std::nullopt),
         ms::Member(2, 2, 3, "auto", false, false, 200e6, 0.01, 1e-4)},
        {ms::Support(1, "pin"), ms::Support(2, "pin")}, {ms::NodalLoad(1, 3, 0.0, -10.0)},
        {ms::MemberLoad(1, 2, "linear", 0.0, 4.0, 0.0, -1.0, 0.0, 5.0, 5.0)});
}

const solution::schema::Section* deflection_section(const solution::schema::SolutionDocument& doc) {
    for (const auto& s : doc.sections) {
        if (s.key.find("deflection") != std::string::npos) return &s;
    }
    return nullptr;
}

bool refused(const solution::schema::SolutionDocument& doc) {
    for (const auto& s : doc.sections) {
        for (const auto& st : s.steps) {
            if (st.explanation.find("cannot be calculated") != std::string::npos) return true;
        }
    }
    return false;
}

// By hand: the beam is simply supported by the wall pin and the strut, so
// the strut carries the tip's vertical load 10 + 5·4/2 = 20 kN: its force
// is 20·5/3 = 33.333 kN compression, and the beam's tension 20·4/3 =
// 26.667 kN.  A unit load down at C: strut −5/3, beam +4/3, no moment in
// the beam.  With the beam axially rigid, as the classical methods take
// it, Δ = N n L/EA of the strut = (100/3)(5/3)(5)/(200e6·0.002) =
// 6.944e-4 m down; with the beam's stretch as well (the stiffness method)
// 26.667·(4/3)·4/(200e6·0.01) = 7.11e-5 m more: 7.655e-4 m.
// The problem statement says what the figure draws: the strut is pinned at
// both its ends (it carries axial force only), the beam is not.
TEST(TrussMemberInAFrame, TheGivenSaysTheStrutIsPinnedAtBothEnds) {
    const ms::StructuralModel model = bracket();
    const auto cls = engine::classify(model);
    ASSERT_TRUE(cls);
    const auto primary = cls->recommended();
    ASSERT_TRUE(primary.has_value());
    const auto result = solver::methods::run(model, *cls, primary->code(), std::nullopt);
    ASSERT_TRUE(result.ok) << result.message;
    const auto doc = solution::builder::build(model, *cls, result, "student");
    std::string strut, beam;
    for (const std::string& line : doc.problem.given) {
        if (line.rfind("Member AC:", 0) == 0) strut = line;
        if (line.rfind("Member BC:", 0) == 0) beam = line;
    }
    EXPECT_EQ(strut, "Member AC: length 5.00 m; pinned (moment release) at A and C");
    EXPECT_EQ(beam.find("pinned"), std::string::npos) << beam;
}

TEST(TrussMemberInAFrame, ABracketProppedByAStrutIsSolvedAndItsDeflectionCalculated) {
    const ms::StructuralModel model = bracket();
    const auto cls = engine::classify(model);
    ASSERT_TRUE(cls);
    const auto stiffness = cls->find("direct_stiffness");
    ASSERT_TRUE(stiffness.has_value());
    EXPECT_TRUE(stiffness->selectable()) << "the stiffness method waits for data";
    for (const auto& m : cls->methods()) EXPECT_TRUE(m.needs().empty()) << m.code() << " needs " << m.needs().front();

    const double strut = (100.0 / 3.0) * (5.0 / 3.0) * 5.0 / (200e6 * 0.002);
    const double beam = (80.0 / 3.0) * (4.0 / 3.0) * 4.0 / (200e6 * 0.01);
    const auto primary = cls->recommended();
    ASSERT_TRUE(primary.has_value());
    const auto result = solver::methods::run(model, *cls, primary->code(), std::string("unit_load"));
    ASSERT_TRUE(result.ok) << result.message;
    ASSERT_TRUE(result.deflection.has_value());
    ASSERT_TRUE(result.deflection->ok) << result.deflection->message;
    ASSERT_TRUE(result.deflection->value.has_value());
    // C moves down, and the unit load points that way.
    EXPECT_NEAR(*result.deflection->value, strut, 1e-9 * strut);
    EXPECT_NEAR(result.displacements->at(3).uy, -strut, 1e-6 * strut);
    const auto doc = solution::builder::build(model, *cls, result, "instructor");
    EXPECT_FALSE(refused(doc));
    const auto* section = deflection_section(doc);
    ASSERT_NE(section, nullptr);
    // The strut's share stands in a table of its own, and the sum says so.
    bool governing = false, strut_row = false;
    for (const auto& st : section->steps) {
        for (const auto& e : st.equations) {
            if (e.role == "governing") governing = e.latex.find("\\sum \\frac{N n L}{AE}") != std::string::npos;
        }
        if (st.title != "Truss members" || !st.table) continue;
        const auto& rows = st.table->get("rows");
        ASSERT_EQ(rows.size(), 1u);
        const std::string last = rows.at(0).as_list().back().as_text();
        const auto read = solution::numbers::read_back(last);
        EXPECT_NEAR(read.value, strut * 1000.0, read.half_unit) << last;
        strut_row = true;
    }
    EXPECT_TRUE(governing);
    EXPECT_TRUE(strut_row);

    const auto matrix = solver::methods::run(model, *cls, "direct_stiffness", std::string("from_displacement_method"));
    ASSERT_TRUE(matrix.ok) << matrix.message;
    EXPECT_NEAR(matrix.displacements->at(3).uy, -(strut + beam), 1e-9 * strut);
    EXPECT_NEAR(matrix.displacements->at(3).ux, 26.667 * 4.0 / 2e6, 1e-4 * 26.667 * 4.0 / 2e6);
    ASSERT_TRUE(matrix.deflection.has_value());
    EXPECT_TRUE(matrix.deflection->ok) << matrix.deflection->message;
}

// A fixed column A (0, 0) – G (0, 1.5) – B (0, 4), a beam B – E (3, 4) –
// C (5, 4), a truss strut from G to E (A 3000 mm²); 8 kN/m down on the
// beam, 10 kN down at its tip.  By hand, with the strut's force X as the
// redundant and every member axially rigid: the cantilever's M0 is
// −(10s + 4s²) along the beam (s from the tip) and −150 in the column, the
// unit case's m = −(2.5/Ls)(3 − x) on BE and (3(4 − y) − 7.5)/Ls on GB
// (Ls = √15.25); Δ10 = ∫M0·m/EI, f11 = ∫m²/EI give X = −98.409 kN and the
// beam's moment at B −150 + 98.409·7.5/Ls = 39.00 kN·m.  The strut's
// own N·n·L/AE term, Ls/(EA) = 0.1302/EI beside f11 = 6.7623/EI, would
// give 35.43: the page says it is left out.  With the beam's and the
// column's axial terms as well (unit case: −3/Ls in BE, −2.5/Ls in GB, the
// column's N0 = −50) X = −96.276 and the moment at B is 34.9037, the
// stiffness method's.
ms::StructuralModel strut_frame() {
    using test_support::steel;
    return ms::StructuralModel(
        {ms::Node(1, 0, 0), ms::Node(2, 0, 1.5), ms::Node(3, 0, 4), ms::Node(4, 3, 4), ms::Node(5, 5, 4)},
        {steel(1, 1, 2), steel(2, 2, 3), steel(3, 3, 4), steel(4, 4, 5),
         ms::Member(5, 2, 4, "truss", false, false, 200e6, 0.003, std::nullopt)},
        {ms::Support(1, "fixed")}, {ms::NodalLoad(1, 5, 0, -10)},
        {ms::MemberLoad(1, 3, "linear", 0, 3.0, 0, -1, 0, 8, 8),
         ms::MemberLoad(2, 4, "linear", 0, 2.0, 0, -1, 0, 8, 8)});
}

TEST(TrussMemberInAFrame, TheForceMethodSaysItNeglectsTheStrutsShortening) {
    const ms::StructuralModel model = strut_frame();
    const auto cls = engine::classify(model);
    ASSERT_TRUE(cls);
    const std::string strut = solution::labels::make_labels(model).m(5);
    using Step = std::pair<std::string, std::string>;  // method, the step of its terms
    for (const auto& [code, title] :
         {Step{"force_method", "Displacements by virtual work"}, Step{"castigliano", "Theorem of least work"}}) {
        SCOPED_TRACE(code);
        const auto result = solver::methods::run(model, *cls, code, std::nullopt);
        ASSERT_TRUE(result.ok) << result.message;
        EXPECT_NEAR(std::fabs(result.end_forces.at(3).M_i), 39.0, 1e-6);
        const auto doc = solution::builder::build(model, *cls, result, "student");
        std::string said;
        for (const auto& s : doc.sections) {
            for (const auto& st : s.steps) {
                if (st.title == title) said = st.explanation;
            }
        }
        EXPECT_NE(said.find("the members' axial shortening is neglected, as the classical methods take every member "
                            "as axially rigid."),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("So is that of the truss member " + strut +
                            ", although it carries axial force only: its term N\u00b7n\u00b7L/AE is left out"),
                  std::string::npos)
            << said;
    }
    // The stiffness method counts every member's axial shortening, the
    // strut's with it.
    const auto matrix = solver::methods::run(model, *cls, "direct_stiffness", std::nullopt);
    ASSERT_TRUE(matrix.ok) << matrix.message;
    EXPECT_NEAR(std::fabs(matrix.end_forces.at(3).M_i), 34.9037, 1e-4);
}

// What the deflection asks for names each member's own need: a truss
// member's A and E, a beam's E and I; without any stiffness at all a frame
// with a truss member gets no deflection over EI alone.
TEST(TrussMemberInAFrame, TheRefusalNamesWhatEachMemberLacks) {
    struct Case {
        const char* what;
        bool strut_EA, beam_EI;
        std::string message;
    };
    const std::vector<Case> cases{
        {"strut without A", false, true, "A and E have not been assigned to member(s) AC."},
        {"beam without I", true, false, "E and I have not been assigned to member(s) BC."},
        {"nothing", false, false, "E and I have not been assigned to member(s) BC, nor A and E to member(s) AC."},
    };
    for (const Case& c : cases) {
        const ms::StructuralModel model = test_support::without_properties(
            bracket(), [&](const ms::Member& m) { return !(m.axial_only() ? c.strut_EA : c.beam_EI); });
        const auto cls = engine::classify(model);
        ASSERT_TRUE(cls);
        const auto result = solver::methods::run(model, *cls, "classical_equilibrium", std::string("unit_load"));
        ASSERT_TRUE(result.ok) << c.what << ": " << result.message;
        ASSERT_TRUE(result.deflection.has_value()) << c.what;
        EXPECT_FALSE(result.deflection->ok) << c.what;
        EXPECT_EQ(result.deflection->message, "Deflection cannot be calculated because " + c.message) << c.what;
    }
}

// Seeded brackets, by every method that takes them: the unit-load
// deflection is calculated and is the translation the joint table prints.
TEST(TrussMemberInAFrame, SeededBracketsGiveTheUnitLoadDeflectionTheirJointTablePrints) {
    Rng rng(31337u);
    int compared = 0;
    for (int k = 0; k < 10; ++k) {
        const Generated g = strut_bracket(rng, Scale{false});
        const auto cls = engine::classify(g.model);
        ASSERT_TRUE(cls) << g.name;
        ASSERT_TRUE(cls->find("direct_stiffness").has_value()) << g.name;
        EXPECT_TRUE(cls->find("direct_stiffness")->selectable()) << g.name;
        for (const std::string& method : FRAME_METHODS) {
            // Every method offered solves it (the classical methods of an
            // indeterminate bracket take its strut as axially rigid, as
            // their matrix check does).
            const auto offer = cls->find(method);
            if (!offer || !offer->selectable()) continue;
            const std::string what = g.name + " by " + method;
            const auto result = solver::methods::run(g.model, *cls, method, std::string("unit_load"));
            ASSERT_TRUE(result.ok) << what << ": " << result.message;
            ASSERT_TRUE(result.deflection.has_value()) << what;
            ASSERT_TRUE(result.deflection->ok) << what << ": " << result.deflection->message;
            const auto doc = solution::builder::build(g.model, *cls, result, "instructor");
            EXPECT_FALSE(refused(doc)) << what;
            const auto* ul = result.deflection->payload_if<solver::deflection::UnitLoad>();
            ASSERT_NE(ul, nullptr) << what;
            if (ul->target.kind != "node" || method == "direct_stiffness") continue;
            const auto& d = result.displacements->at(ul->target.node);
            const double u = ul->target.component == "x" ? d.ux : d.uy;
            const double along = ul->target.component == "x" ? ul->direction.first : ul->direction.second;
            // The unit load points the way the joint moves.  (A bracket
            // fixed at the wall and propped at its tip by a rigid strut has
            // no joint that moves: there both are rounding, far below a
            // nanometre.)
            EXPECT_GE(u * along, 0.0) << what;
            EXPECT_NEAR(*result.deflection->value, u * along, 1e-6 * std::abs(u) + 1e-9) << what;
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
}

// A Pratt truss without E and A, determinate or with a second diagonal in
// its second panel: the deflection and the analysis say AE, and name no EI.
TEST(StiffnessWords, ATrussWithoutPropertiesIsWorkedOverAe) {
    for (const bool redundant : {false, true}) {
        SCOPED_TRACE(redundant ? "indeterminate" : "determinate");
        const ms::StructuralModel plain = test_support::without_properties(test_support::pratt_truss());
        std::vector<ms::Member> members = plain.members();
        if (redundant) members.emplace_back(22, 2, 9, "truss");
        ms::ModelChanges changes;
        changes.members = members;
        const auto model = plain.replace(changes);
        const auto cls = engine::classify(*model);
        ASSERT_TRUE(cls);
        const auto result = solver::methods::run(*model, *cls, redundant ? "force_method" : "method_of_joints",
                                                 std::string("unit_load"));
        ASSERT_TRUE(result.ok) << result.message;
        const auto doc = solution::builder::build(*model, *cls, result, "instructor");
        bool stiffness = false, assumption = false;
        for (const auto& s : doc.sections) {
            for (const auto& st : s.steps) {
                if (st.title == "Stiffness") {
                    stiffness = true;
                    EXPECT_EQ(st.explanation,
                              "E and A are not assigned, so the deflection is expressed in terms of AE. Assign a "
                              "section and material to obtain numerical values.");
                }
                if (st.title == "Stiffness assumption") {
                    assumption = true;
                    EXPECT_EQ(st.explanation.find("EI"), std::string::npos) << st.explanation;
                }
            }
        }
        EXPECT_TRUE(stiffness);
        EXPECT_EQ(assumption, redundant);
    }
}

}  // namespace
