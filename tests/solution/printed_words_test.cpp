// What the worked solution says in words and numbers beside its working
// reads true as printed: one number written alike wherever it stands, a
// magnification in figures a reader takes in, a moment centre described by
// what meets there.
#include <gtest/gtest.h>

#include <string>

#include "solution/printed_methods.hpp"
#include "solution/printed_reading.hpp"
#include "solution/printed_trusses.hpp"
#include "solution/scene_keys.hpp"
#include "support/solution_ctx.hpp"
#include "support/structures.hpp"

namespace {

using namespace printed;
namespace ms = model::structure;
using test_support::steel;

// An 8 m propped cantilever under 8 kN/m and 10 kN at mid-span: its
// flexibility f11 = L³/3EI = 170.666…/EI comes of one member, and the
// answer By = 27.125 kN lies on a rounding tie, so the compatibility line
// writes f11 with eight figures.
ms::StructuralModel propped_cantilever() {
    return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 8, 0)}, {steel(1, 1, 2)},
                               {ms::Support(1, "fixed"), ms::Support(2, "roller")}, {},
                               {test_support::udl(1, 1, 8, 8), test_support::point_load(2, 1, 4, 10)});
}

TEST(PrintedWords, FlexibilityOfOneMemberReadsAlikeInTheTableAndItsEquation) {
    const Solved s = solve(propped_cantilever(), "flexibility_matrix", "unit_load");
    check_force_tables(s, "propped cantilever");
    check_force_method(s, "propped cantilever");
    const core::Value& terms = table_of(s.doc, "force_method", "Displacements by virtual work");
    const core::Value& matrix = table_of(s.doc, "force_method", "Flexibility matrix");
    std::string f11;
    for (const core::Value& row : terms.get("rows").as_list())
        if (row.as_list()[1].as_text() == "f11") f11 = row.as_list()[2].as_text();
    EXPECT_EQ(f11, matrix.get("rows").as_list().front().as_list().front().as_text());
}

// A 6 m simple beam under 10 kN/m with I = 10⁻⁴ m⁴ sags 5wL⁴/384EI =
// 1.6875·10⁶/E m at midspan: its deformed shape is drawn at the largest of
// 1, 2 and 5 times a power of ten below 0.08 × 6/sag.  Below 1 the text
// writes the magnification with the decimals it has, as the figure writes
// it on the drawing ("0.01×", not "0.010×"), and never in the exponent form.
TEST(PrintedWords, MagnificationBelowOneIsWrittenWithItsDecimals) {
    struct Case {
        double E;           // kPa
        std::string shown;  // raw = 0.48·E/1.6875e6
    };
    const std::vector<Case> cases = {
        {2.109375e6, "0.5"},      // sag 0.8 m, raw 0.6
        {56250.0, "0.01"},        // sag 30 m, raw 0.016
        {10546.875, "0.002"},     // sag 160 m, raw 0.003
        {2.0, "0.0000005"},       // sag 843750 m, raw 5.69 × 10⁻⁷
    };
    for (const Case& c : cases) {
        const ms::StructuralModel m({ms::Node(1, 0, 0), ms::Node(2, 6, 0)},
                                    {ms::Member(1, 1, 2, "auto", false, false, c.E, 0.01, 1e-4)},
                                    {ms::Support(1, "pin"), ms::Support(2, "roller")}, {},
                                    {test_support::udl(1, 1, 6, 10)});
        const Solved s = solve(m, "classical_equilibrium", "double_integration");
        const auto* deformed = s.doc.section("deformed");
        ASSERT_NE(deformed, nullptr);
        const std::string& text = deformed->steps.front().explanation;
        const std::string head = "drawn with a magnification of ";
        const std::size_t at = text.find(head);
        ASSERT_NE(at, std::string::npos) << text;
        const std::string shown = text.substr(at + head.size(), text.find("\u00d7", at) - at - head.size());
        EXPECT_EQ(shown, c.shown) << text;
    }
}

// A mono-pitch truss: bottom chord A D F B (4 m panels), top chord A C E G
// rising at 1 in 2, verticals DC, FE, BG and diagonals CF, EB; a pin at A,
// a roller at B, 10 kN down at C, E and G.  The cut through CE, CF and DF
// finds CF from moments about A, where the lines of the chords meet: A is
// an end of neither.
TEST(PrintedWords, MomentCentreOffTheCutMembersIsWhereTheirLinesMeet) {
    const auto bar = [](int id, int i, int j) { return ms::Member(id, i, j, "truss"); };
    const ms::StructuralModel m(
        {ms::Node(1, 0, 0), ms::Node(2, 4, 0), ms::Node(3, 8, 0), ms::Node(4, 12, 0), ms::Node(5, 4, 2),
         ms::Node(6, 8, 4), ms::Node(7, 12, 6)},
        {bar(1, 1, 2), bar(2, 2, 3), bar(3, 3, 4), bar(4, 1, 5), bar(5, 5, 6), bar(6, 6, 7), bar(7, 2, 5),
         bar(8, 3, 6), bar(9, 4, 7), bar(10, 5, 3), bar(11, 6, 4)},
        {ms::Support(1, "pin"), ms::Support(4, "roller")},
        {ms::NodalLoad(1, 5, 0, -10), ms::NodalLoad(2, 6, 0, -10), ms::NodalLoad(3, 7, 0, -10)});
    const Solved s = solve(m, "method_of_sections");
    check_sections(s, "mono-pitch truss");
    int centres = 0, off = 0;
    for (const auto& section : s.doc.sections) {
        for (const auto& st : section.steps) {
            const std::string& text = st.explanation;
            const std::size_t at = text.find("Taking moments about joint ");
            if (at == std::string::npos) continue;
            // "joint X, where [the lines of ]members PQ and RS meet"
            const std::string joint = text.substr(at + 27, text.find(',', at) - at - 27);
            const std::size_t named = text.find("members ", at) + 8;
            const std::string first = text.substr(named, text.find(" and ", named) - named);
            const std::size_t second_at = text.find(" and ", named) + 5;
            const std::string second = text.substr(second_at, text.find(" meet", second_at) - second_at);
            const bool ends = first.find(joint) != std::string::npos && second.find(joint) != std::string::npos;
            const bool lines = text.find(", where the lines of members ", at) == at + 27 + joint.size();
            EXPECT_NE(ends, lines) << text;
            ++centres;
            off += lines ? 1 : 0;
        }
    }
    EXPECT_GT(centres, 0);
    EXPECT_GT(off, 0) << "no moment centre off its members";
}

// Slope-deflection speaks of the story-shear condition only where the
// joints can sway: not for a two-span beam fixed at both ends, for a portal.
TEST(PrintedWords, SideswaySentenceOnlyWhereTheJointsCanSway) {
    const ms::StructuralModel beam({ms::Node(1, 0, 0), ms::Node(2, 5, 0), ms::Node(3, 11, 0)},
                                   {steel(1, 1, 2), steel(2, 2, 3)},
                                   {ms::Support(1, "fixed"), ms::Support(2, "roller"), ms::Support(3, "fixed")}, {},
                                   {test_support::udl(1, 1, 5, 12), test_support::point_load(2, 2, 2, 30)});
    const ms::StructuralModel portal({ms::Node(1, 0, 0), ms::Node(2, 0, 4), ms::Node(3, 6, 4), ms::Node(4, 6, 0)},
                                     {steel(1, 1, 2), steel(2, 2, 3), steel(3, 4, 3)},
                                     {ms::Support(1, "fixed"), ms::Support(4, "fixed")}, {ms::NodalLoad(1, 2, 10, 0)},
                                     {test_support::udl(1, 2, 6, 12)});
    for (const auto& [model, sways] : {std::pair{beam, false}, std::pair{portal, true}}) {
        const Solved s = solve(model, "slope_deflection", "unit_load");
        bool found = false;
        for (const auto& st : s.doc.section("slope_deflection")->steps) {
            if (st.title != "Equilibrium equations") continue;
            found = true;
            EXPECT_EQ(st.explanation.find("sidesway") != std::string::npos, sways) << st.explanation;
        }
        EXPECT_TRUE(found);
    }
}

// Castigliano's dummy load Q is a symbol evaluated at Q = 0: its virtual
// system is the load of 1 kN that gives ∂M/∂Q, written so, never "Q = 1".
TEST(PrintedWords, CastiglianoVirtualSystemIsNoValueOfQ) {
    const ms::StructuralModel beam({ms::Node(1, 0, 0), ms::Node(2, 6, 0)}, {steel(1, 1, 2)},
                                   {ms::Support(1, "pin"), ms::Support(2, "roller")}, {},
                                   {test_support::udl(1, 1, 6, 10)});
    for (const auto& [model, method] : {std::pair{beam, "classical_equilibrium"},
                                        std::pair{propped_cantilever(), "force_method"}}) {
        const Solved s = solve(model, method, "castigliano_deflection");
        for (const std::string& t : s.doc.iter_text()) EXPECT_EQ(t.find("Q = 1"), std::string::npos) << t;
        int figures = 0;
        for (const auto& st : s.doc.section("deflection")->steps) {
            if (!st.figure || !st.figure->scene.contains(solution::scene_keys::LOADS)) continue;
            if (st.figure->caption.find("dummy load Q") == std::string::npos) continue;
            ++figures;
            for (const core::Value& load : st.figure->scene.get(solution::scene_keys::LOADS).as_list())
                EXPECT_EQ(load.get(solution::scene_keys::LABEL).as_text(), "1 kN");
        }
        EXPECT_EQ(figures, 1) << method;
    }
}

}  // namespace
