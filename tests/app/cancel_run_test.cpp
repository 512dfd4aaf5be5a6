// A "Run analysis" under a cancel token, as the method dialog's worker makes
// it (the method, its deflection method and the worked solution): a cancel
// that arrives at any of its checks ends the run with core::Cancelled —
// never a result, a refusal or a document — for every method and deflection
// method the classification offers, on a frame, a truss and a beam.  An
// untouched token changes nothing.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "core/cancel.hpp"
#include "core/errors.hpp"
#include "model/structure.hpp"
#include "support/indeterminate_frames.hpp"
#include "support/structures.hpp"

namespace cc = core::cancel;
using model::structure::StructuralModel;

namespace {

// The whole run; throws what the run throws.
solution::schema::DocumentPtr run_all(const StructuralModel& m, const engine::types::ClassificationPtr& cls,
                                      const std::string& code, const std::optional<std::string>& dcode) {
    const auto r = app::commands::run_analysis(m, code, dcode, std::nullopt, cls);
    if (!r->ok) return nullptr;
    return app::commands::build_solution(m, *r, "student", cls);
}

struct Structure {
    const char* name;
    StructuralModel model;
};

}  // namespace

TEST(CancelledRun, EveryCheckOfEveryOfferedMethodEndsTheRun) {
    const Structure structures[] = {
        // The predefined moment frame's shape, 3 bays by 3 storeys.
        {"frame 3 x 3", test_support::storey_frame(3, 3, 3.5, 6.0, 10.0, 10.0, 0.0)},
        {"Pratt truss", test_support::pratt_truss(4, 5.0)},
        {"two-span beam", test_support::two_span_beam()},
    };
    for (const Structure& s : structures) {
        const auto cls = app::commands::classify(s.model);
        std::vector<std::optional<std::string>> deflections{std::nullopt};
        for (const auto& o : cls->options("deflection")) deflections.emplace_back(o.code());
        std::set<std::string> run_methods;
        for (const char* category : {"primary", "approximate"}) {
            for (const auto& primary : cls->options(category)) {
                if (!primary.selectable()) continue;
                for (const auto& dcode : deflections) {
                    SCOPED_TRACE(std::string(s.name) + ": " + primary.code() + " / " + dcode.value_or("none"));
                    // Uncancelled, under a token: the checks it passes.
                    cc::Token counting;
                    solution::schema::DocumentPtr doc;
                    {
                        const cc::Scope scope(counting);
                        doc = run_all(s.model, cls, primary.code(), dcode);
                    }
                    if (!doc) continue;  // the method refuses this model
                    run_methods.insert(primary.code());
                    const std::uint64_t total = counting.checks();
                    ASSERT_GT(total, 0u) << "a run with no check cannot be cancelled";
                    // A cancel at the first, some middle and the last check.
                    for (const std::uint64_t at : std::set<std::uint64_t>{1, (total + 2) / 3, (2 * total + 2) / 3, total}) {
                        cc::Token token;
                        std::uint64_t seen = 0;
                        token.also_when([&seen, at] { return ++seen >= at; });
                        const cc::Scope scope(token);
                        EXPECT_THROW(run_all(s.model, cls, primary.code(), dcode), core::Cancelled)
                            << "cancelled at check " << at << " of " << total;
                    }
                }
            }
        }
        EXPECT_FALSE(run_methods.empty()) << s.name;
    }
}

// A live token leaves the numbers as they are: the stiffness run of the
// frame gives the same reactions with and without one.
TEST(CancelledRun, LiveTokenLeavesTheResult) {
    const StructuralModel m = test_support::storey_frame(3, 3, 3.5, 6.0, 10.0, 10.0, 0.0);
    const auto cls = app::commands::classify(m);
    const auto plain = app::commands::run_analysis(m, "direct_stiffness", std::string("unit_load"), std::nullopt, cls);
    cc::Token token;
    solver::result::AnalysisResultPtr tokened;
    {
        const cc::Scope scope(token);
        tokened = app::commands::run_analysis(m, "direct_stiffness", std::string("unit_load"), std::nullopt, cls);
    }
    ASSERT_TRUE(plain->ok);
    ASSERT_TRUE(tokened->ok);
    ASSERT_EQ(plain->reactions.size(), tokened->reactions.size());
    for (std::size_t k = 0; k < plain->reactions.size(); ++k) {
        EXPECT_EQ(plain->reactions[k].value, tokened->reactions[k].value);
    }
    ASSERT_TRUE(plain->deflection && tokened->deflection);
    EXPECT_EQ(plain->deflection->value, tokened->deflection->value);
    EXPECT_GT(token.checks(), 0u);
}
