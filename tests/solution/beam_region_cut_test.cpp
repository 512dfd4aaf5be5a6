// The section cut of a beam region and the causes of a shear change on
// members drawn either way along the beam: a member whose end i lies at the
// right measures its distances from that end.  Hand values throughout.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/types.hpp"
#include "model/structure.hpp"
#include "post/member_fields.hpp"
#include "solution/post_sections.hpp"
#include "solver/deflection/beam_line.hpp"
#include "solver/result.hpp"
#include "support/solution_ctx.hpp"

namespace {

namespace ms = model::structure;
namespace et = engine::types;
namespace ps = solution::post_sections;
using post::polynomial::Piecewise;
using solver::result::AnalysisResult;

et::Classification beam_cls() {
    return et::Classification("beam", "Test", "Stable", {}, et::Determinacy(3, 1, 2, 0, 0, 0, 0, ""), {}, 1, {},
                              {}, {}, true);
}

// Zero member fields of the given lengths: the cut and the causes read
// only the geometry of the beam line.
AnalysisResult zero_fields(const std::vector<std::pair<int, double>>& lengths) {
    AnalysisResult r;
    for (const auto& [id, L] : lengths) {
        r.fields.insert_or_assign(id, post::member_fields::MemberFields{id, L, Piecewise::zero(L), Piecewise::zero(L),
                                                                         Piecewise::zero(L)});
    }
    return r;
}

struct CutCase {
    const char* name;
    double x;
    int member;  // 0: no cut
    double a;
};

void expect_cuts(const test_support::CtxFixture& f, const std::vector<CutCase>& cases) {
    const solver::deflection::BeamLine line(f.model, f.result);
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const core::Value cut = ps::detail::cut_at(line, f.ctx, c.x);
        if (c.member == 0) {
            EXPECT_TRUE(cut.as_map().empty());
            continue;
        }
        std::vector<std::string> keys;
        for (const auto& [k, v] : cut.as_map()) keys.push_back(k);
        EXPECT_EQ(keys, (std::vector<std::string>{"member", "a", "keep", "from"}));
        EXPECT_EQ(cut.get("member").as_text(), f.ctx.labels.m(c.member));
        EXPECT_NEAR(cut.get("a").as_number(), c.a, 1e-15);
        EXPECT_EQ(cut.get("keep").as_text(), "left");
        // The distance x is measured from the beam's left end, joint 1 at x = 0.
        EXPECT_EQ(cut.get("from").as_text(), f.ctx.labels.n(1));
    }
}

// A (0) → B (4) drawn with the beam, C (10) → B drawn against it.
TEST(BeamRegionCut, SecondMemberDrawnRightToLeft) {
    const ms::StructuralModel model({{1, 0.0, 0.0}, {2, 4.0, 0.0}, {3, 10.0, 0.0}},
                                    {ms::Member(1, 1, 2), ms::Member(2, 3, 2)}, {{1, "pin"}, {3, "roller", 90.0}},
                                    {}, {});
    const test_support::CtxFixture f(model, beam_cls(), zero_fields({{1, 4.0}, {2, 6.0}}));
    expect_cuts(f, {
                       {"inside AB: a = x − lo = 2.5", 2.5, 1, 2.5},
                       {"shared joint B: the left member, its full length", 4.0, 1, 4.0},
                       // From end i at C: 10 − 5 = 5 (x − lo would give 1).
                       {"inside CB: a = hi − x", 5.0, 2, 5.0},
                       {"at C, end i of CB", 10.0, 2, 0.0},
                       {"5e-10 before A still cuts AB", -5e-10, 1, -5e-10},
                       {"5e-10 beyond C still cuts CB", 10.0 + 5e-10, 2, 10.0 - (10.0 + 5e-10)},
                       {"0.1 beyond C: no cut", 10.1, 0, 0.0},
                       {"2e-9 before A: no cut", -2e-9, 0, 0.0},
                   });
}

// B (4) → C (10) drawn with the beam, B → A (0) against it: the left
// member's end i is at the shared joint.
TEST(BeamRegionCut, FirstMemberDrawnRightToLeft) {
    const ms::StructuralModel model({{1, 0.0, 0.0}, {2, 4.0, 0.0}, {3, 10.0, 0.0}},
                                    {ms::Member(1, 2, 3), ms::Member(2, 2, 1)}, {{1, "pin"}, {3, "roller", 90.0}},
                                    {}, {});
    const test_support::CtxFixture f(model, beam_cls(), zero_fields({{1, 6.0}, {2, 4.0}}));
    expect_cuts(f, {
                       {"inside BA: a = hi − x = 4 − 1", 1.0, 2, 3.0},
                       {"shared joint B: the left member BA, a = 0", 4.0, 2, 0.0},
                       {"inside BC: a = x − lo = 5 − 4", 5.0, 1, 1.0},
                   });
}

// Loads on C → B (end i at x = 10): a point load 2 m from C acts at
// x = 10 − 2 = 8, a load over 0.5…1.5 m from C runs from 9.5 to 8.5, a
// couple 3 m from C at x = 7 bounds a region and moves no shear.
TEST(BeamRegionCut, LoadsOnAMemberDrawnRightToLeft) {
    const ms::StructuralModel model(
        {{1, 0.0, 0.0}, {2, 4.0, 0.0}, {3, 10.0, 0.0}}, {ms::Member(1, 1, 2), ms::Member(2, 3, 2)},
        {{1, "pin"}, {3, "roller", 90.0}}, {},
        {ms::MemberLoad(1, 2, "point", 2.0, std::nullopt, 0.0, -1.0, 8.0),
         ms::MemberLoad(2, 2, "linear", 0.5, 1.5, 0.0, -1.0, 0.0, 2.0, 2.0),
         ms::MemberLoad(3, 2, "moment", 3.0, std::nullopt, 0.0, -1.0, 5.0)});
    const test_support::CtxFixture f(model, beam_cls(), zero_fields({{1, 4.0}, {2, 6.0}}));
    const solver::deflection::BeamLine line(f.model, f.result);
    struct Case {
        double x;
        const char* cause;
    };
    const Case cases[] = {
        {8.0, "load P1"},
        {6.0, "\u2014"},  // lo + a: where a member drawn with the beam would carry it
        {9.5, "start/end of distributed load"},
        {8.5, "start/end of distributed load"},
        {7.0, "couple M1 (no jump)"},
        {3.0, "\u2014"},
        {4.5, "\u2014"},
        {5.5, "\u2014"},
    };
    for (const Case& c : cases) EXPECT_EQ(ps::detail::cause_at(f.ctx, line, c.x), c.cause) << c.x;
}

}  // namespace
