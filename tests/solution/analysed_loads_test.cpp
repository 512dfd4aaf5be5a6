// The words that name the loads an analysis solves, as the method dialog and
// the worked solution's problem statement give them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/structure.hpp"
#include "solution/builder.hpp"
#include "solver/result.hpp"

namespace {

namespace ms = model::structure;
using solution::builder::analysed_loads;

ms::StructuralModel beam(std::string load_case) {
    return ms::StructuralModel({{1, 0.0, 0.0}, {2, 6.0, 0.0}},
                               {ms::Member(1, 1, 2, "auto", false, false, 2.0e8, std::nullopt, 8.0e-5)},
                               {{1, "pin"}, {2, "roller", 90.0}}, {}, {}, std::nullopt, std::move(load_case));
}

}  // namespace

TEST(AnalysedLoads, NamesTheBasicLoadsACombinationOrALiveLoadCase) {
    struct Case {
        const char* what;
        bool combination;
        std::string name, formula, expected;
    };
    const std::vector<Case> cases = {
        {"the model's default case", false, ms::DEFAULT_LOAD_CASE_NAME, "", "basic loads"},
        {"no case name", false, "", "", "basic loads"},
        // The case solves the other loads with the pattern's Live loads.
        {"a live-load case", false, "Live-load pattern 2", "", "dead load + live-load pattern 2 (unfactored)"},
        {"a live-load case without its number", false, "Live-load pattern", "",
         "dead load + live-load pattern (unfactored)"},
        {"a case of its own name", false, "Crane on span 2", "", "Crane on span 2"},
        {"a combination with its formula", true, "NSCP-02-1", "1.2D + 1.6L", "load combination NSCP-02-1 (1.2D + 1.6L)"},
        {"a combination without a formula", true, "LC1", "\u2014", "load combination LC1"},
        {"a combination, formula empty", true, "LC1", "", "load combination LC1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(analysed_loads(c.combination, c.name, c.formula), c.expected);
    }
}

TEST(AnalysedLoads, ReadsTheSolvedCaseFromTheResultRecord) {
    solver::result::AnalysisResult result;
    EXPECT_EQ(analysed_loads(beam(ms::DEFAULT_LOAD_CASE_NAME), result), "basic loads");
    EXPECT_EQ(analysed_loads(beam("Live-load pattern 3"), result),
              "dead load + live-load pattern 3 (unfactored)");
    result.record["load_case_type"] = "Basic loads";
    EXPECT_EQ(analysed_loads(beam(ms::DEFAULT_LOAD_CASE_NAME), result), "basic loads");
    result.record["load_case_type"] = "Load combination";
    result.record["load_combination_name"] = "NSCP-03-1";
    result.record["load_combination_formula"] = "1.2D + 0.5L";
    EXPECT_EQ(analysed_loads(beam("NSCP-03-1"), result), "load combination NSCP-03-1 (1.2D + 0.5L)");
    // Without a name in the record the model's case name stands.
    result.record = core::Value(core::Value::Map{{"load_case_type", "Load combination"}});
    EXPECT_EQ(analysed_loads(beam("1.4D"), result), "load combination 1.4D");
}
