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

}  // namespace
