// Sections without a material: the members keep their ratio of I, and
// every deflection method gives the one answer over EI, EI that of the
// least I.  Hand values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "solution/builder.hpp"
#include "solution/labels.hpp"
#include "solver/methods/entry.hpp"

namespace {

namespace ms = model::structure;

// A cantilever fixed at A (0, 0): AB of I = 2e-4 m⁴ to B (3, 0), BC of
// I = 1e-4 m⁴ to the tip C (6, 0), 10 kN down at C; A and I given, no E.
// By hand, EI that of BC: the tip falls ∫M m/EI = 10·∫₀³(6 − x)²dx/2EI +
// 10·∫₀³(3 − x)²dx/EI = 315/EI + 90/EI = 405/EI (one EI for both members
// would give 720/EI); B falls 10·∫₀³(6 − x)(3 − x)dx/2EI = 112.5/EI.
TEST(SectionsWithoutAMaterial, EveryDeflectionMethodKeepsTheRatioOfI) {
    const ms::StructuralModel model(
        {ms::Node(1, 0, 0), ms::Node(2, 3, 0), ms::Node(3, 6, 0)},
        {ms::Member(1, 1, 2, "auto", false, false, std::nullopt, 0.01, 2e-4),
         ms::Member(2, 2, 3, "auto", false, false, std::nullopt, 0.01, 1e-4)},
        {ms::Support(1, "fixed")}, {ms::NodalLoad(1, 3, 0.0, -10.0)}, {});
    const auto cls = engine::classify(model);
    ASSERT_TRUE(cls);
    const auto labels = solution::labels::make_labels(model);
    for (const char* method : {"double_integration", "moment_area", "conjugate_beam", "unit_load",
                               "from_displacement_method"}) {
        SCOPED_TRACE(method);
        const auto result = solver::methods::run(model, *cls, "classical_equilibrium", std::string(method));
        ASSERT_TRUE(result.ok) << result.message;
        ASSERT_TRUE(result.deflection.has_value());
        ASSERT_TRUE(result.deflection->ok) << result.deflection->message;
        EXPECT_NEAR(result.displacements->at(3).uy, -405.0, 1e-6 * 405.0);
        EXPECT_NEAR(result.displacements->at(2).uy, -112.5, 1e-6 * 112.5);
        const auto doc = solution::builder::build(model, *cls, result, "instructor");
        const auto* section = doc.section("deflection");
        ASSERT_NE(section, nullptr);
        bool answered = false;
        for (const auto& st : section->steps) {
            if (st.answer && st.answer->find("405.00") != std::string::npos) answered = true;
            if (st.title == "Stiffness") {
                EXPECT_EQ(st.explanation.find("E and I are not assigned"), std::string::npos) << st.explanation;
                EXPECT_NE(st.explanation.find("E is not assigned"), std::string::npos) << st.explanation;
                EXPECT_NE(st.explanation.find("member " + labels.m(2)), std::string::npos) << st.explanation;
            }
            if (st.title == "Member contributions" && st.table) {
                // AB's rigidity is twice BC's: 2EI beside EI.
                const auto& rows = st.table->get("rows");
                ASSERT_EQ(rows.size(), 2u);
                EXPECT_EQ(rows.at(0).as_list().at(2).as_text(), "2EI");
                EXPECT_EQ(rows.at(1).as_list().at(2).as_text(), "EI");
            }
        }
        EXPECT_TRUE(answered) << "no answer of 405.00/EI";
    }
}

}  // namespace
