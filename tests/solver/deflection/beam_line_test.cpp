// The beam line and the singularity-function terms, against hand values.

#include "solver/deflection/beam_line.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "post/member_fields.hpp"
#include "post/polynomial.hpp"

namespace {

namespace ms = model::structure;
using post::polynomial::Piecewise;
using post::polynomial::Poly;
using solver::deflection::BeamLine;
using solver::deflection::eval_terms;
using solver::deflection::macaulay_terms;
using solver::deflection::Span;
using solver::deflection::Term;
using solver::deflection::TermSource;
using solver::result::AnalysisResult;

ms::Member plain(int id, int i, int j, bool rel_i = false, bool rel_j = false) {
    return ms::Member(id, i, j, "auto", rel_i, rel_j);
}

// Member fields whose moment is the given field (the rest is zero).
post::member_fields::MemberFields moment_only(int id, Piecewise M) {
    const double L = M.L();
    return post::member_fields::MemberFields{id, L, Piecewise::zero(L), Piecewise::zero(L),
                                             std::move(M)};
}

TEST(BeamLine, FlippedMemberIsMirroredWithItsSignReversed) {
    // m1 A(0,0)→B(4,0), m2 C(10,0)→B: m2's M(x') = 2x' on [0, 6] lands on
    // [4, 10] as 2x − 20 (−12 at B, 0 at C).
    const ms::StructuralModel model({ms::Node(1, 0, 0), ms::Node(2, 4, 0), ms::Node(3, 10, 0)},
                                    {plain(1, 1, 2), plain(2, 3, 2)},
                                    {ms::Support(1, "pin"), ms::Support(3, "roller")}, {}, {});
    AnalysisResult r;
    r.fields.insert_or_assign(1, moment_only(1, Piecewise({0.0, 4.0}, {Poly::of(0.0)})));
    r.fields.insert_or_assign(2, moment_only(2, Piecewise({0.0, 6.0}, {Poly::of(0.0, 2.0)})));
    const BeamLine line(model, r);
    EXPECT_EQ(line.order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(line.length, 10.0);
    EXPECT_EQ(line.member_span.at(1), (Span{0.0, 4.0, false}));
    EXPECT_EQ(line.member_span.at(2), (Span{4.0, 10.0, true}));
    EXPECT_EQ(line.M.breaks(), (std::vector<double>{0.0, 4.0, 10.0}));
    EXPECT_DOUBLE_EQ(line.M(4.0), -12.0);
    EXPECT_DOUBLE_EQ(line.M(10.0), 0.0);
    EXPECT_TRUE(line.constant_EI);  // no E and I: EI 1.0 everywhere
    EXPECT_EQ(line.curv, line.M);
    EXPECT_EQ(line.vsup, (std::vector<int>{1, 3}));
    EXPECT_TRUE(line.fixed.empty());
    EXPECT_TRUE(line.hinges.empty());
    EXPECT_EQ(line.node_at(4.0 + 5e-10), std::optional<int>(2));
    EXPECT_EQ(line.node_at(4.1), std::nullopt);
}

TEST(BeamLine, HingesFixedSupportsAndExactStiffness) {
    // Cantilever-like line fixed at A with a released end at B; EI differs
    // in the last bit between the two members.
    const ms::StructuralModel model(
        {ms::Node(1, 0, 0), ms::Node(2, 3, 0), ms::Node(3, 6, 0)},
        {ms::Member(1, 1, 2, "auto", false, true, 200e6, 0.01, 1e-4),
         ms::Member(2, 2, 3, "auto", false, false, 200e6, 0.01, std::nextafter(1e-4, 1.0))},
        {ms::Support(1, "fixed"), ms::Support(3, "roller")}, {}, {});
    AnalysisResult r;
    r.fields.insert_or_assign(1, moment_only(1, Piecewise::zero(3.0)));
    r.fields.insert_or_assign(2, moment_only(2, Piecewise::zero(3.0)));
    const BeamLine line(model, r);
    EXPECT_EQ(line.fixed, (std::vector<int>{1}));
    EXPECT_EQ(line.vsup, (std::vector<int>{1, 3}));
    EXPECT_EQ(line.hinges, (std::vector<int>{2}));
    EXPECT_FALSE(line.constant_EI);
}

// Sections without a material: I of 1e-4 and 2e-4 m⁴, no E.  The line
// keeps the ratio of I: EI is E times the least I, and the second member's
// is twice it, so its curvature is half its moment; the relative rigidity
// names that least I and the member that has it.
TEST(BeamLine, SectionsWithoutAMaterialKeepTheirRatioOfI) {
    const ms::StructuralModel model(
        {ms::Node(1, 0, 0), ms::Node(2, 3, 0), ms::Node(3, 6, 0)},
        {ms::Member(1, 1, 2, "auto", false, false, std::nullopt, 0.01, 1e-4),
         ms::Member(2, 2, 3, "auto", false, false, std::nullopt, 0.01, 2e-4)},
        {ms::Support(1, "pin"), ms::Support(3, "roller")}, {}, {});
    AnalysisResult r;
    r.fields.insert_or_assign(1, moment_only(1, Piecewise({0.0, 3.0}, {Poly::of(0.0, 4.0)})));
    r.fields.insert_or_assign(2, moment_only(2, Piecewise({0.0, 3.0}, {Poly::of(12.0, -4.0)})));
    const BeamLine line(model, r);
    EXPECT_FALSE(line.constant_EI);
    EXPECT_DOUBLE_EQ(line.EI(1.0), 1.0);
    EXPECT_DOUBLE_EQ(line.EI(4.0), 2.0);
    EXPECT_DOUBLE_EQ(line.curv(1.5), 6.0);
    EXPECT_DOUBLE_EQ(line.curv(4.5), 3.0);  // M = 6 over 2EI
    const auto ref = solver::deflection::relative_rigidity(model);
    ASSERT_TRUE(ref.has_value());
    EXPECT_EQ(ref->member, 1);
    EXPECT_DOUBLE_EQ(ref->I, 1e-4);
    EXPECT_DOUBLE_EQ(solver::deflection::rigidity(model.members()[1], ref), 2.0);
    // With E on a member, or an I missing, no ratio is taken.
    const ms::StructuralModel one_missing(
        {ms::Node(1, 0, 0), ms::Node(2, 3, 0), ms::Node(3, 6, 0)},
        {ms::Member(1, 1, 2, "auto", false, false, std::nullopt, 0.01, 1e-4), plain(2, 2, 3)},
        {ms::Support(1, "pin"), ms::Support(3, "roller")}, {}, {});
    EXPECT_FALSE(solver::deflection::relative_rigidity(one_missing).has_value());
}

TEST(MacaulayTerms, UniformLoadOnASimpleBeam) {
    // 6 m, 10 kN/m down, 30 kN up at each end: −5⟨x⟩² then 30⟨x⟩¹; the right
    // reaction and the closing load terms at 6 are dropped.  M(3) = 45,
    // ∫₀⁶ M = wL³/12 = 180.
    const ms::StructuralModel model(
        {ms::Node(1, 0, 0), ms::Node(2, 6, 0)}, {plain(1, 1, 2)},
        {ms::Support(1, "pin"), ms::Support(2, "roller")}, {},
        {ms::MemberLoad(7, 1, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 10.0, 10.0)});
    AnalysisResult r;
    r.reactions = {
        {1, "Rx", 0.0, std::nullopt}, {1, "Ry", 30.0, std::nullopt}, {2, "Rn", 30.0, 90.0}};
    r.fields.insert_or_assign(1, moment_only(1, Piecewise::zero(6.0)));
    const BeamLine line(model, r);
    const std::vector<Term> terms = macaulay_terms(model, line, r);
    ASSERT_EQ(terms.size(), 2u);
    EXPECT_EQ(terms[0].n, 2);
    EXPECT_DOUBLE_EQ(terms[0].coef, -5.0);
    EXPECT_EQ(terms[0].source, (TermSource{"load", 7, ""}));
    EXPECT_EQ(terms[1], (Term{30.0, 0.0, 1, {"reaction", 1, "Ry"}}));
    EXPECT_DOUBLE_EQ(eval_terms(terms, 3.0), 45.0);
    EXPECT_DOUBLE_EQ(eval_terms(terms, 6.0, 1), 180.0);
    EXPECT_EQ(eval_terms(terms, -1.0), 0.0);
    EXPECT_EQ(eval_terms({}, 2.0, 2), 0.0);
}

TEST(MacaulayTerms, SortByPositionThenDescendingPowerStable) {
    // At joint B (x = 3): a reaction Ry, a reaction couple, a joint force
    // and couple, and a linear load starting there rising from 0 to 6 kN/m
    // at x = 6 … on a 9 m line: (a, −n) order, generation order on ties.
    const ms::StructuralModel model(
        {ms::Node(1, 0, 0), ms::Node(2, 3, 0), ms::Node(3, 9, 0)}, {plain(1, 1, 2), plain(2, 2, 3)},
        {ms::Support(1, "pin"), ms::Support(2, "fixed")}, {ms::NodalLoad(4, 2, 0.0, -5.0, 2.0)},
        {ms::MemberLoad(8, 2, "linear", 0.0, 3.0, 0.0, -1.0, 0.0, 0.0, 6.0),
         ms::MemberLoad(9, 1, "moment", 1.5, std::nullopt, 0.0, -1.0, 12.0)});
    AnalysisResult r;
    r.reactions = {{2, "Ry", 7.0, std::nullopt}, {2, "Mz", 0.0, std::nullopt}};
    r.fields.insert_or_assign(1, moment_only(1, Piecewise::zero(3.0)));
    r.fields.insert_or_assign(2, moment_only(2, Piecewise::zero(6.0)));
    const BeamLine line(model, r);
    const std::vector<Term> t = macaulay_terms(model, line, r);
    ASSERT_EQ(t.size(), 8u);
    EXPECT_EQ(t[0], (Term{-12.0, 1.5, 0, {"load", 9, ""}}));  // couple: −C
    // q(x) = −2(x − 3) from 3: −1/3⟨x−3⟩³; closing at 6: +1/3⟨x−6⟩³, +3⟨x−6⟩².
    EXPECT_EQ(t[1].a, 3.0);
    EXPECT_EQ(t[1].n, 3);
    EXPECT_NEAR(t[1].coef, -1.0 / 3.0, 1e-15);
    EXPECT_EQ(t[2], (Term{7.0, 3.0, 1, {"reaction", 2, "Ry"}}));
    EXPECT_EQ(t[3], (Term{-5.0, 3.0, 1, {"nodal", 4, ""}}));
    EXPECT_EQ(t[4], (Term{-0.0, 3.0, 0, {"reaction", 2, "Mz"}}));
    EXPECT_EQ(t[5], (Term{-2.0, 3.0, 0, {"nodal", 4, ""}}));
    EXPECT_EQ(t[6].n, 3);
    EXPECT_NEAR(t[6].coef, 1.0 / 3.0, 1e-15);
    EXPECT_EQ(t[7].n, 2);
    EXPECT_NEAR(t[7].coef, 3.0, 1e-14);
    // The couple counts from 1.5 − 1e-12 on, not at 1.499999.
    EXPECT_EQ(eval_terms({t[0]}, 1.5 - 0.5e-12), -12.0);
    EXPECT_EQ(eval_terms({t[0]}, 1.499999), 0.0);
    // Past x = 6 the three load terms are the 9 kN resultant at x = 5:
    // −9(x − 5).
    EXPECT_NEAR(eval_terms({t[1], t[6], t[7]}, 8.0), -27.0, 1e-12);
}

}  // namespace
