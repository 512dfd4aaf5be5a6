#include "solution/method_sections.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "engine/types.hpp"
#include "model/structure.hpp"
#include "solution/builder.hpp"
#include "solution/equations.hpp"
#include "solution/labels.hpp"
#include "solver/result.hpp"

namespace {

namespace ms = model::structure;
namespace et = engine::types;
namespace msec = solution::method_sections;
using solution::builder::Ctx;
using solution::schema::Section;
using solver::result::AnalysisResult;

const std::string EM = "\u2014";

// Simply supported beam A (0, 0) pin – B (6, 0) roller, 12 kN down at 2 m:
// by hand B_y = 12·2/6 = 4 kN, A_y = 8 kN, A_x = 0.
struct Fixture {
    ms::StructuralModel model{{{1, 0.0, 0.0}, {2, 6.0, 0.0}},
                              {{1, 1, 2}},
                              {{1, "pin"}, {2, "roller", 90.0}},
                              {},
                              {ms::MemberLoad(1, 1, "point", 2.0, std::nullopt, 0.0, -1.0, 12.0)}};
    et::Classification cls{"beam", "Simply Supported Beam", "Stable", {},
                           et::Determinacy(3, 1, 2, 0, 0, 0, 0, ""), {}, 1, {}, {}, {}, true};
    AnalysisResult result;
    std::optional<Ctx> ctx;

    explicit Fixture(std::string method, std::string mode = "student") {
        result.ok = true;
        result.primary_method = std::move(method);
        result.reactions = {{1, "Rx", 0.0, std::nullopt},
                            {1, "Ry", 8.0, std::nullopt},
                            {2, "Rn", 4.0, 90.0}};
        auto labels = solution::labels::make_labels(model);
        auto lbl = solution::equations::load_labels(model, &labels);
        ctx.emplace(model, cls, result, std::move(mode), std::move(labels), std::move(lbl));
    }
};

int numbered_lines(const Section& s) {
    int count = 0;
    for (const auto& st : s.steps) {
        for (const auto& e : st.equations) count += e.number.has_value() ? 1 : 0;
    }
    return count;
}

TEST(MethodSections, TableHoldsTheFifteenCodesInOrder) {
    std::vector<std::string> codes;
    for (const auto& e : msec::TABLE()) codes.emplace_back(e.code);
    EXPECT_EQ(codes, (std::vector<std::string>{
                         "classical_equilibrium", "method_of_joints", "tension_coefficients",
                         "equilibrium_matrix", "method_of_sections", "force_method",
                         "flexibility_matrix", "castigliano", "three_moment", "slope_deflection",
                         "moment_distribution", "kani", "direct_stiffness", "portal_method",
                         "cantilever_method"}));
    const auto builder_of = [](std::string_view code) {
        for (const auto& e : msec::TABLE()) {
            if (e.code == code) return e.builder;
        }
        return msec::Builder{nullptr};
    };
    EXPECT_EQ(builder_of("flexibility_matrix"), builder_of("force_method"));
    EXPECT_EQ(builder_of("castigliano"), builder_of("force_method"));
    EXPECT_EQ(builder_of("cantilever_method"), builder_of("portal_method"));
    EXPECT_EQ(builder_of("classical_equilibrium"), &msec::equilibrium_sections);
    EXPECT_NE(builder_of("force_method"), builder_of("portal_method"));
}

TEST(MethodSections, ClassicalEquilibriumHandsOffToTheReactionsSection) {
    for (const char* mode : {"compact", "student", "developer", "instructor"}) {
        Fixture f("classical_equilibrium", mode);
        f.ctx->eq_no = 2;  // numbers continue those of earlier sections
        const auto list = msec::sections(*f.ctx, 4);
        ASSERT_EQ(list.size(), 1u) << mode;
        const Section& s = list[0];
        EXPECT_EQ(s.key, "reactions");
        EXPECT_EQ(s.heading, "STEP 4 " + EM + " Support Reactions");
        ASSERT_FALSE(s.steps.empty());
        EXPECT_EQ(s.steps.front().title, "Unknown support reactions");
        EXPECT_EQ(s.steps.back().title, "Support reactions");
        int summaries = 0;
        for (const auto& st : s.steps) summaries += st.title == "Support reactions" ? 1 : 0;
        EXPECT_EQ(summaries, 1);
        EXPECT_EQ(s.steps[1].answer, "B_y = 4.00\\ \\mathrm{kN}");
        EXPECT_EQ(s.steps[2].answer, "A_y = 8.00\\ \\mathrm{kN}");
        EXPECT_TRUE(f.ctx->gates.at("reactions"));
        EXPECT_EQ(numbered_lines(s), 3);
        EXPECT_EQ(f.ctx->eq_no, 2 + 3);
        EXPECT_EQ(s.steps[1].equations.front().number, 3);
    }
}

TEST(MethodSections, DeterminateTrussMethodsReachTheirBuilders) {
    const auto builder_of = [](std::string_view code) {
        for (const auto& e : msec::TABLE()) {
            if (e.code == code) return e.builder;
        }
        return msec::Builder{nullptr};
    };
    EXPECT_EQ(builder_of("method_of_joints"), &msec::joints_sections);
    EXPECT_EQ(builder_of("tension_coefficients"), &msec::tension_sections);
    EXPECT_EQ(builder_of("equilibrium_matrix"), &msec::eqmatrix_sections);
    EXPECT_EQ(builder_of("method_of_sections"), &msec::truss_cut_sections);
    // An empty joints record still opens with the reactions.
    Fixture f("method_of_joints");
    const auto list = msec::sections(*f.ctx, 5);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].key, "reactions");
    EXPECT_EQ(list[0].heading, "STEP 5 " + EM + " Support Reactions");
}

TEST(MethodSections, LongTablesAreShortenedForStudents) {
    const auto table = [](int n) {
        core::Value::List rows;
        for (int k = 1; k <= n; ++k) rows.emplace_back(core::Value::List{k, "x"});
        return rows;
    };
    Fixture student("classical_equilibrium", "student");
    EXPECT_EQ(msec::_rows_limit(*student.ctx, table(8)), table(8));
    const core::Value::List nine = msec::_rows_limit(*student.ctx, table(9));
    ASSERT_EQ(nine.size(), 8u);
    EXPECT_EQ(core::Value(nine).repr(),
              "[[1, 'x'], [2, 'x'], [3, 'x'], [4, 'x'], [5, 'x'], [6, 'x'], "
              "['\u2026', '\u2026'], [9, 'x']]");
    Fixture compact("classical_equilibrium", "compact");
    EXPECT_EQ(msec::_rows_limit(*compact.ctx, table(12)).size(), 8u);
    for (const char* mode : {"instructor", "developer"}) {
        Fixture f("classical_equilibrium", mode);
        EXPECT_EQ(msec::_rows_limit(*f.ctx, table(12)), table(12)) << mode;
    }
}

TEST(MethodSections, UnlistedCodesFailBeforeAnyBuilderRuns) {
    for (const char* code : {"", "cable_analysis", "beam_sections", "double_integration",
                             "Classical_Equilibrium"}) {
        Fixture f(code);
        f.ctx->eq_no = 7;
        f.ctx->fig_no = 2;
        try {
            (void)msec::sections(*f.ctx, 3);
            ADD_FAILURE() << "expected a lookup error for '" << code << "'";
        } catch (const core::KeyError& e) {
            EXPECT_NE(std::string(e.what()).find("'" + std::string(code) + "'"), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(f.ctx->eq_no, 7);
        EXPECT_EQ(f.ctx->fig_no, 2);
        EXPECT_TRUE(f.ctx->gates.empty());
    }
}

TEST(MethodSections, MismatchInsideTheBuilderPassesThrough) {
    Fixture f("classical_equilibrium");
    f.result.reactions[1].value = 9.0;  // the context reads the result by reference
    EXPECT_THROW(msec::sections(*f.ctx, 3), std::logic_error);
    EXPECT_FALSE(f.ctx->gates.contains("reactions"));
}

}  // namespace
