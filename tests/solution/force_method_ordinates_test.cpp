// The consistent-deformation steps state the ordinates their M0 and m
// diagrams draw, and a released support moment's unit couple turns the
// sense the text takes as positive: checked against hand results for a
// propped cantilever and a beam fixed at both ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/types.hpp"
#include "model/structure.hpp"
#include "solution/builder.hpp"
#include "solution/equations.hpp"
#include "solution/labels.hpp"
#include "solution/method_sections.hpp"
#include "solver/methods/entry.hpp"
#include "support/solution_ctx.hpp"
#include "support/structures.hpp"
#include "support/temp_log.hpp"

namespace {

namespace ms = model::structure;
using solution::schema::Section;
using solution::schema::Step;

[[maybe_unused]] const auto* const kLog = test_support::temp_log();


std::vector<Section> force_sections_of(const ms::StructuralModel& model, int degree) {
    const engine::types::Classification cls("beam", "Test structure", "Stable", {},
                                            engine::types::Determinacy(0, 0, 0, 0, degree, 0, 0, ""), {}, 1, {},
                                            {}, {}, true, true);
    const auto result = solver::methods::run(model, cls, "force_method");
    EXPECT_TRUE(result.ok) << result.message;
    auto labels = solution::labels::make_labels(model);
    auto lbl = solution::equations::load_labels(model, &labels);
    solution::builder::Ctx ctx(model, cls, result, "student", std::move(labels), std::move(lbl), 0);
    return solution::method_sections::sections(ctx, 3);
}

const Step* step_of(const std::vector<Section>& secs, const std::string& title) {
    for (const Section& s : secs)
        for (const Step& st : s.steps)
            if (st.title == title) return &st;
    return nullptr;
}

std::string lines_of(const Step& st) {
    std::string out;
    for (const auto& e : st.equations) out += e.latex + "\n";
    return out;
}

// A 6 m beam under 10 kN/m, fixed at A, on a roller at B (or fixed at B).
ms::StructuralModel beam(const char* right) {
    return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 6, 0)}, {test_support::beam_member(1, 1, 2)},
                               {ms::Support(1, "fixed"), ms::Support(2, right)}, {},
                               {test_support::udl(1, 1, 6.0, 10.0)});
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ForceMethodOrdinates, TheProppedCantileverStatesItsDiagramsOrdinates) {
    const auto secs = force_sections_of(beam("roller"), 1);
    const Step* m0 = step_of(secs, "Moment diagram of the primary structure (real loads)");
    const Step* m1 = step_of(secs, "Unit value of X1");
    ASSERT_NE(m0, nullptr);
    ASSERT_NE(m1, nullptr);
    const std::string t0 = lines_of(*m0), t1 = lines_of(*m1);
    if (has(t1, "B_y") || step_of(secs, "Selection of redundants")->equations[0].latex == "X_{1} = B_y") {
        // Released at B, a cantilever from A: M0 = −w L²/2 = −180 kN·m at
        // A, 0 at B; a unit upward force at B gives m1 = +6 m at A.
        EXPECT_TRUE(has(t0, "\\mathrm{at}\\ A = -180.00")) << t0;
        EXPECT_TRUE(has(t1, "\\mathrm{at}\\ A = 6.00")) << t1;
    } else {
        // Released at the fixed end: simply supported, M0 = w L²/8 = 45
        // kN·m at midspan; a unit couple at A, counter-clockwise as M_A is
        // taken positive, hogs the beam there: m1 = −1 at A, 0 at B.
        EXPECT_TRUE(has(t0, "= 45.00")) << t0;
        EXPECT_TRUE(has(t1, "\\mathrm{at}\\ A = -1.00")) << t1;
        EXPECT_TRUE(has(t1, "\\mathrm{at}\\ B = 0.00")) << t1;
    }
}

TEST(ForceMethodOrdinates, TheFixedBeamsUnitCoupleTurnsTheWayItsRedundantIsPositive) {
    // Released at B (Bx, By and MB): a cantilever from A.  The unit couple
    // MB = 1 acts counter-clockwise, as the text takes MB, and bends the
    // whole cantilever by +1 (sagging); the unit By = 1 gives +6 m at A.
    const auto secs = force_sections_of(beam("fixed"), 3);
    const Step* sel = step_of(secs, "Selection of redundants");
    ASSERT_NE(sel, nullptr);
    std::string all;
    for (std::size_t k = 1; k <= 3; ++k) {
        const Step* st = step_of(secs, "Unit value of X" + std::to_string(k));
        ASSERT_NE(st, nullptr);
        const std::string red = sel->equations[k - 1].latex;
        const std::string t = lines_of(*st);
        if (has(red, "M_")) {
            EXPECT_TRUE(has(t, "\\mathrm{at}\\ A = 1.00") && has(t, "\\mathrm{at}\\ B = 1.00")) << red << "\n" << t;
            // The couple in the figure: counter-clockwise (p > 0), the
            // sense the redundant is positive in.
            ASSERT_TRUE(st->figure.has_value());
            bool ccw = false;
            for (const auto& ld : st->figure->scene.get("loads").as_list())
                if (ld.get("type").as_text() == "moment") ccw = ld.get("p").as_number() > 0.0;
            EXPECT_TRUE(ccw) << red;
        } else if (has(red, "B_y")) {
            EXPECT_TRUE(has(t, "\\mathrm{at}\\ A = 6.00")) << red << "\n" << t;
        }
        all += red + "\n" + t;
    }
    EXPECT_TRUE(has(all, "M_")) << all;
}

TEST(ForceMethodOrdinates, BothSidesOfACouplesJumpAreNamed) {
    // 10 kN/m over 6 m, fixed at A, roller at B, and an 18 kN·m
    // counter-clockwise couple 2.5 m from A.  Released at B (a cantilever
    // from A): M0 = −10(6 − x)²/2 just right of the couple, −61.25 kN·m, and
    // 18 kN·m more just left of it, −43.25 kN·m.  Released at A (simply
    // supported): R_A = 30 + 18/6 = 33 kN, M0 = 33(2.5) − 10(2.5)²/2 = 51.25
    // just left, 51.25 − 18 = 33.25 kN·m just right.
    auto m = beam("roller");
    ms::ModelChanges changes;
    changes.member_loads = std::vector<ms::MemberLoad>{test_support::udl(1, 1, 6.0, 10.0),
                                                       ms::MemberLoad(2, 1, "moment", 2.5, std::nullopt, 0, -1, 18.0)};
    const auto secs = force_sections_of(*m.replace(changes), 1);
    const Step* m0 = step_of(secs, "Moment diagram of the primary structure (real loads)");
    ASSERT_NE(m0, nullptr);
    const std::string t0 = lines_of(*m0);
    const bool cantilever = has(t0, "-43.25");
    const std::string left = cantilever ? "-43.25" : "51.25", right = cantilever ? "-61.25" : "33.25";
    EXPECT_TRUE(has(t0, "\\mathrm{from}\\ A = " + left + "\\ \\mathrm{just\\ left},\\ " + right +
                            "\\ \\mathrm{just\\ right}"))
        << t0;
}

}  // namespace
