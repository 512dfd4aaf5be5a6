// One answer per quantity: a frame solved without E, A and I gives each
// joint's translation once, over EI, in the worked solution's joint table,
// in the Tables tab's (and the XLSX's) displacement table and in the
// unit-load deflection.  Seeded portals, gable frames and frames on a
// sliding base, by every method that takes them.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "solution/builder.hpp"
#include "solution/numbers.hpp"
#include "solution/seeded_structures.hpp"
#include "solver/methods/entry.hpp"
#include "support/structures.hpp"
#include "ui_tk/result_tables.hpp"

namespace {

using namespace seeded;

struct Read {
    double value, half;
};

Read read(const std::string& cell) {
    const solution::numbers::ReadBack r = solution::numbers::read_back(cell.substr(0, cell.find('/')));
    return {r.value, r.half_unit};
}

bool agree(const Read& a, const Read& b) {
    return std::abs(a.value - b.value) <= std::max(a.half, b.half) * (1.0 + 1e-9) + 1e-12;
}

TEST(OneAnswer, AFrameWithoutPropertiesGivesEachTranslationOnceOverEi) {
    Rng rng(424242u);
    const Scale si{false};
    int compared = 0;
    for (int k = 0; k < 18; ++k) {
        const Generated g = k % 3 == 0 ? portal(rng, si) : k % 3 == 1 ? gable(rng, si) : inclined_roller_frame(rng, si);
        const ms::StructuralModel model = test_support::without_properties(g.model);
        const auto cls = engine::classify(model);
        ASSERT_TRUE(cls) << g.name;
        for (const std::string& method : FRAME_METHODS) {
            const auto result = solver::methods::run(model, *cls, method, std::string("unit_load"));
            if (!result.ok) continue;
            const std::string what = g.name + " by " + method;
            const auto doc = solution::builder::build(model, *cls, result, "instructor");
            const auto* section = doc.section("displacements");
            ASSERT_NE(section, nullptr) << what;
            const core::Value& joints = *section->steps.at(0).table;
            const bool hinged = joints.get("columns").size() == 5;
            // The worked solution's translations, by joint label.
            std::map<std::string, std::pair<Read, Read>> solution;
            for (const core::Value& row : joints.get("rows").as_list()) {
                const auto& cells = row.as_list();
                const std::size_t at = hinged ? 2 : 1;
                solution.insert_or_assign(cells.at(0).as_text(),
                                          std::pair{read(cells.at(at).as_text()), read(cells.at(at + 1).as_text())});
            }
            // The Tables tab's (the XLSX takes the same tables).
            for (const auto& table : ui_tk::result_tables::tables(model, result, cls.get())) {
                if (table.title != "Displacements") continue;
                for (const auto& row : table.rows) {
                    ASSERT_TRUE(solution.contains(row.at(0))) << what << ": joint " << row.at(0);
                    const auto& [ux, uy] = solution.at(row.at(0));
                    EXPECT_TRUE(agree(ux, read(row.at(1)))) << what << ", joint " << row.at(0) << ": uₓ "
                                                            << ux.value << " in the solution, " << row.at(1)
                                                            << " in the Tables tab";
                    EXPECT_TRUE(agree(uy, read(row.at(2)))) << what << ", joint " << row.at(0) << ": uy "
                                                            << uy.value << " in the solution, " << row.at(2)
                                                            << " in the Tables tab";
                    ++compared;
                }
            }
            // The unit-load deflection of its target joint.
            ASSERT_TRUE(result.deflection.has_value()) << what;
            const auto* ul = result.deflection->payload_if<solver::deflection::UnitLoad>();
            // (An approximate method's moments are not those of the joint
            // displacements, which the stiffness method gives.)
            if (method == "portal_method" || method == "cantilever_method") continue;
            if (ul == nullptr || ul->target.kind != "node" || !result.deflection->value) continue;
            const std::string joint = solution::labels::make_labels(model).n(ul->target.node);
            ASSERT_TRUE(solution.contains(joint)) << what;
            const Read printed = ul->target.component == "x" ? solution.at(joint).first : solution.at(joint).second;
            EXPECT_TRUE(agree(printed, Read{*result.deflection->value, 0.0}))
                << what << ", joint " << joint << " along " << ul->target.component << ": " << printed.value
                << " in the joint table, " << *result.deflection->value << " by the unit load";
        }
    }
    EXPECT_GT(compared, 0);
}

// A determinate bracket without E, A and I: A (0, 0) and B (0, 3) pinned,
// strut AC to C (4, 3), beam BC, 10 kN down at C and 5 kN/m down on BC.  Its
// strut stretches (compression 100/3 kN, 5/3 under a unit load down at C)
// while its beam only bends, so by hand C falls (100/3)(5/3)(5)/EA =
// 277.778/EA, does not move along x (the beam takes a unit load along x
// alone), and the beam's end at C turns wL³/24EI = 13.333/EI from the load
// less 277.778/4 = 69.444/EA as C falls.  The worked solution's joint table
// and the Tables tab (whose tables the XLSX takes) print that one answer.
TEST(OneAnswer, ADeterminateFrameWithAStrutGivesEachDisplacementOnceOverEiAndEa) {
    const ms::StructuralModel model = test_support::without_properties(ms::StructuralModel(
        {ms::Node(1, 0.0, 0.0), ms::Node(2, 0.0, 3.0), ms::Node(3, 4.0, 3.0)},
        {ms::Member(1, 1, 3, "truss", false, false, 200e6, 0.002, std::nullopt),
         ms::Member(2, 2, 3, "auto", false, false, 200e6, 0.01, 1e-4)},
        {ms::Support(1, "pin"), ms::Support(2, "pin")}, {ms::NodalLoad(1, 3, 0.0, -10.0)},
        {ms::MemberLoad(1, 2, "linear", 0.0, 4.0, 0.0, -1.0, 0.0, 5.0, 5.0)}));
    const auto cls = engine::classify(model);
    ASSERT_TRUE(cls);
    ASSERT_EQ(cls->degree(), 0);
    const std::vector<std::string> hand{"0", "\u2212277.778/EA", "13.333/EI \u2212 69.444/EA"};
    // (The Tables tab writes its minus signs as the plain hyphen.)
    const auto hyphen = [](std::string t) {
        for (std::size_t at; (at = t.find("\u2212")) != std::string::npos;) t.replace(at, 3, "-");
        return t;
    };
    int compared = 0;
    for (const std::string& method : FRAME_METHODS) {
        const auto result = solver::methods::run(model, *cls, method);
        if (!result.ok) continue;
        SCOPED_TRACE(method);
        const auto doc = solution::builder::build(model, *cls, result, "instructor");
        const auto* section = doc.section("displacements");
        ASSERT_NE(section, nullptr);
        const core::Value& joints = *section->steps.at(0).table;
        std::vector<std::string> printed;
        for (const core::Value& row : joints.get("rows").as_list()) {
            const auto& cells = row.as_list();
            if (cells.at(0).as_text() != "C") continue;
            for (std::size_t k = cells.size() - 3; k < cells.size(); ++k) printed.push_back(cells.at(k).as_text());
        }
        ASSERT_EQ(printed.size(), 3u);
        EXPECT_EQ(printed[0], hand[0]);
        EXPECT_EQ(printed[1], hand[1]);
        EXPECT_EQ(printed[2], hand[2]);
        bool tabled = false;
        for (const auto& table : ui_tk::result_tables::tables(model, result, cls.get())) {
            if (table.title != "Displacements") continue;
            for (const auto& row : table.rows) {
                if (row.at(0) != "C") continue;
                tabled = true;
                EXPECT_EQ(row.at(1), hand[0]);
                EXPECT_EQ(row.at(2), hyphen(hand[1]));
                EXPECT_EQ(row.at(3), "13.333333/EI - 69.444444/EA");
            }
        }
        EXPECT_TRUE(tabled);
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

}  // namespace
