// The moment conditions at released member ends of frames propped by
// pin-ended struts.  A released end on a closed loop of members (column,
// beam and strut) gives no condition about its joint where the side the
// walk finds is rigidly joined there: the side carries a moment at the
// joint.  A bracket propped by a strut is solved by the determinate method
// and its worked reactions are those found by hand; seeded braced frames,
// by every method offered for them, build their worked solution, every
// reaction it works out is the analysis's, and every condition the
// reactions' working may take holds for the analysis's reactions.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "solution/builder.hpp"
#include "solution/equations.hpp"
#include "solution/labels.hpp"
#include "solution/printed_beams.hpp"
#include "solution/printed_reading.hpp"
#include "solution/seeded_structures.hpp"
#include "solver/methods/entry.hpp"
#include "support/solution_ctx.hpp"

namespace {

namespace ms = model::structure;
using seeded::chance;
using seeded::one_of;
using seeded::pick;
using seeded::Rng;

// The bracket: column A (0, 0)–B (0, 1.5)–C (0, 4) fixed at A; beam
// C–D (2.5, 4)–E (4, 4) released at C; strut B–D.  6 kN/m down on C–D and
// D–E, 20 kN down at E (or only the 20 kN).  The strut is a truss bar, or
// a frame member released at both ends.
enum class Strut { bar, released };
ms::StructuralModel bracket(Strut strut, bool distributed) {
    std::vector<ms::MemberLoad> loads;
    if (distributed) {
        loads.emplace_back(1, 3, "linear", 0.0, 2.5, 0.0, -1.0, 0.0, 6.0, 6.0);
        loads.emplace_back(2, 4, "linear", 0.0, 1.5, 0.0, -1.0, 0.0, 6.0, 6.0);
    }
    loads.emplace_back(3, 4, "point", 1.5, std::nullopt, 0.0, -1.0, 20.0);
    const ms::Member bd = strut == Strut::bar ? ms::Member(5, 2, 4, "truss") : ms::Member(5, 2, 4, "auto", true, true);
    return ms::StructuralModel({{1, 0.0, 0.0}, {2, 0.0, 1.5}, {3, 0.0, 4.0}, {4, 2.5, 4.0}, {5, 4.0, 4.0}},
                               {ms::Member(1, 1, 2), ms::Member(2, 2, 3), ms::Member(3, 3, 4, "auto", true, false),
                                ms::Member(4, 4, 5), bd},
                               {{1, "fixed"}}, {}, loads);
}

// The reactions the worked solution works out, each held against the
// analysis to half a unit of its last printed digit; the count of them.
std::size_t expect_worked_reactions(const ms::StructuralModel& model, const solver::result::AnalysisResult& result,
                                    const solution::schema::SolutionDocument& doc, const std::string& what) {
    const auto labels = solution::labels::make_labels(model);
    const auto unknowns = solution::equations::reaction_unknowns(model, labels, "frame");
    std::size_t checked = 0;
    for (const auto& section : doc.sections) {
        if (section.key != "reactions") continue;
        for (const auto& step : section.steps) {
            if (step.title == "Support reactions") continue;  // the analysis's own values
            std::vector<std::string> results;
            if (step.answer && !step.answer->empty()) results.push_back(*step.answer);
            for (const auto& e : step.equations)
                if (e.role == "result") results.push_back(e.latex);
            for (const std::string& line : results) {
                const auto printed_line = printed::printed_value(line);
                const auto& symbol = printed_line.first;
                const auto& p = printed_line.second;
                const auto u = std::find_if(unknowns.begin(), unknowns.end(),
                                            [&](const auto& x) { return x.symbol == symbol; });
                if (u == unknowns.end()) {
                    ADD_FAILURE() << what << ": no reaction is written " << symbol << ": " << line;
                    continue;
                }
                const double ref = result.reaction(u->node, u->component);
                EXPECT_LE(std::abs(p.value - ref), p.half_unit * printed::TIE + 1e-9) << what << ": " << line;
                ++checked;
            }
        }
    }
    return checked;
}

// Every moment condition the reactions' working may take holds for the
// analysis's reactions: its sum, with them put in, is zero beside the
// moments it adds up.
void expect_true_conditions(const ms::StructuralModel& model, const engine::types::Classification& cls,
                            const solver::result::AnalysisResult& result, const std::string& what) {
    test_support::CtxFixture f(model, cls, result);
    const auto unknowns = solution::equations::reaction_unknowns(f.model, f.ctx.labels, "frame");
    for (const auto& eq : solution::builder::hinge_side_equations(f.ctx, unknowns)) {
        double sum = eq.constant();
        double size = std::abs(eq.constant());
        for (const auto& t : eq.terms_k) size += std::abs(t.value);
        for (const auto& u : unknowns) {
            const double term = eq.coefs.get(u.key, 0.0) * result.reaction(u.node, u.component);
            sum += term;
            size += std::abs(term);
        }
        EXPECT_LE(std::abs(sum), 1e-9 * (1.0 + size)) << what << ": about " << eq.about << " (" << eq.body << ")";
    }
}

TEST(StrutPropsABracket, TheDeterminateMethodWorksOutTheReactionsFoundByHand) {
    struct Case {
        const char* what;
        Strut strut;
        bool distributed;
        double Ay, MA, strut_force;
    };
    // By hand: the beam C–E turns about C, so the strut's vertical share at
    // D balances the moment about C of the beam's loads, and the wall takes
    // the rest: Ax = 0, Ay = the load, MA its moment about A.
    //   6·4 + 20 = 44 kN, 6·4·2 + 20·4 = 128 kN·m; strut (128/2.5)·√2 = 72.41 kN.
    //   20 kN, 80 kN·m; strut (80/2.5)·√2 = 45.25 kN.
    const std::vector<Case> cases{
        {"strut as a bar", Strut::bar, true, 44.0, 128.0, 128.0 / 2.5 * std::sqrt(2.0)},
        {"strut released at both ends", Strut::released, true, 44.0, 128.0, 128.0 / 2.5 * std::sqrt(2.0)},
        {"point load only", Strut::bar, false, 20.0, 80.0, 80.0 / 2.5 * std::sqrt(2.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ms::StructuralModel model = bracket(c.strut, c.distributed);
        const auto cls = engine::classify(model);
        ASSERT_TRUE(cls);
        EXPECT_EQ(cls->degree(), 0);
        const auto primary = cls->recommended();
        ASSERT_TRUE(primary.has_value());
        ASSERT_EQ(primary->code(), "classical_equilibrium");
        const auto result = solver::methods::run(model, *cls, primary->code(), std::nullopt);
        ASSERT_TRUE(result.ok) << result.message;
        EXPECT_NEAR(result.reaction(1, "Rx"), 0.0, 1e-9);
        EXPECT_NEAR(result.reaction(1, "Ry"), c.Ay, 1e-9);
        EXPECT_NEAR(result.reaction(1, "Mz"), c.MA, 1e-9);
        if (c.strut == Strut::bar) {
            EXPECT_NEAR(result.axial.get(5, 0.0), -c.strut_force, 1e-9);
        }

        solution::schema::SolutionDocument doc;
        ASSERT_NO_THROW(doc = solution::builder::build(model, *cls, result, "instructor"));
        EXPECT_EQ(expect_worked_reactions(model, result, doc, c.what), 3u);
        // The released ends at B and D lie on the loop B–C–D, whose sides
        // are rigidly joined at B and at D; the beam's hinge at C lies on it
        // as well: no condition about any of them.
        test_support::CtxFixture f(model, *cls, result);
        EXPECT_TRUE(solution::builder::hinge_side_equations(
                        f.ctx, solution::equations::reaction_unknowns(f.model, f.ctx.labels, "frame"))
                        .empty());
        const printed::Solved s{model, result, doc};
        printed::check_reaction_steps(s, c.what);
    }
}

// A portal with knee struts on pinned bases: A (0, 0), B (0, h − k),
// C (0, h); D (k, h), M (s/2, h), G (s − k, h); H (s, h), I (s, h − k),
// J (s, 0).  Knee struts B–D and I–G (bars, or members released at both
// ends); the beam hinged at M or not, the column heads released or not; w
// down on the whole beam, p to the right at C and p down at M.
seeded::Generated knee_braced_portal(double h, double s, double k, bool crown, bool heads, bool bars, double w,
                                     double p) {
    const auto strut = [&](int id, int i, int j) {
        return bars ? ms::Member(id, i, j, "truss") : ms::Member(id, i, j, "auto", true, true);
    };
    const std::vector<ms::Node> nodes{{1, 0.0, 0.0}, {2, 0.0, h - k}, {3, 0.0, h}, {4, k, h},    {5, s / 2, h},
                                      {6, s - k, h}, {7, s, h},       {8, s, h - k}, {9, s, 0.0}};
    const std::vector<ms::Member> members{ms::Member(1, 1, 2),
                                          ms::Member(2, 2, 3, "auto", false, heads),
                                          ms::Member(3, 3, 4),
                                          ms::Member(4, 4, 5, "auto", false, crown),
                                          ms::Member(5, 5, 6),
                                          ms::Member(6, 6, 7),
                                          ms::Member(7, 7, 8, "auto", heads, false),
                                          ms::Member(8, 8, 9),
                                          strut(9, 2, 4),
                                          strut(10, 8, 6)};
    std::vector<ms::MemberLoad> loads;
    for (const int m : {3, 4, 5, 6})
        loads.emplace_back(m, m, "linear", 0.0, m == 4 || m == 5 ? s / 2 - k : k, 0.0, -1.0, 0.0, w, w);
    const std::string name = "knee-braced portal, h " + core::num::fixed(h, 1) + ", span " + core::num::fixed(s, 1) +
                             ", knee " + core::num::fixed(k, 1) + (crown ? ", hinged at mid-span" : "") +
                             (heads ? ", column heads released" : "");
    return {name, ms::StructuralModel(nodes, members, {ms::Support(1, "pin"), ms::Support(9, "pin")},
                                      {ms::NodalLoad(1, 3, p, 0.0), ms::NodalLoad(2, 5, 0.0, -p)}, loads)};
}

// Frames propped or braced by pin-ended struts, from a column to a beam:
// a bracket (fixed or pinned at its foot, the strut a bar or a member
// released at both ends, the beam's end at the column released or not, its
// tip free or on a roller), and a portal with knee struts on pinned bases,
// its beam hinged at mid-span or not, its column heads released or not.
// Every loop through a strut closes through released ends.
seeded::Generated braced_frame(Rng& rng) {
    const auto strut = [&](int id, int i, int j) {
        return chance(rng, 0.5) ? ms::Member(id, i, j, "truss") : ms::Member(id, i, j, "auto", true, true);
    };
    const double w = one_of(rng, std::vector<double>{4.0, 6.0, 10.0});
    const double p = one_of(rng, std::vector<double>{10.0, 20.0});
    if (chance(rng, 0.5)) {
        const double b = pick(rng, 1, 3) * 0.5;
        const double h = b + pick(rng, 2, 4) * 0.5;
        const double d = pick(rng, 2, 5) * 0.5;
        const double L = d + pick(rng, 0, 3) * 0.5;
        const bool tip_strut = L == d;
        const bool fixed = chance(rng, 0.6);
        const bool beam_hinge = chance(rng, 0.6);
        const bool roller = !fixed || chance(rng, 0.3);  // a bracket on a pin turns without one
        std::vector<ms::Node> nodes{{1, 0.0, 0.0}, {2, 0.0, b}, {3, 0.0, h}, {4, d, h}};
        std::vector<ms::Member> members{ms::Member(1, 1, 2), ms::Member(2, 2, 3),
                                        ms::Member(3, 3, 4, "auto", beam_hinge, false), strut(4, 2, 4)};
        std::vector<ms::MemberLoad> loads{ms::MemberLoad(1, 3, "linear", 0.0, d, 0.0, -1.0, 0.0, w, w)};
        int tip = 4;
        if (!tip_strut) {
            nodes.emplace_back(5, L, h);
            members.emplace_back(5, 4, 5);
            loads.emplace_back(2, 5, "linear", 0.0, L - d, 0.0, -1.0, 0.0, w, w);
            tip = 5;
        }
        std::vector<ms::Support> supports{ms::Support(1, fixed ? "fixed" : "pin")};
        if (roller) supports.emplace_back(tip, "roller", 90.0);
        std::vector<ms::NodalLoad> point{ms::NodalLoad(1, tip, 0.0, -p)};
        if (chance(rng, 0.4)) point.emplace_back(2, 3, p / 2.0, 0.0);
        const std::string name = std::string("bracket ") + (fixed ? "fixed" : "pinned") + ", b " +
                                 core::num::fixed(b, 1) + ", h " + core::num::fixed(h, 1) + ", strut to x " +
                                 core::num::fixed(d, 1) + " of " + core::num::fixed(L, 1) +
                                 (beam_hinge ? ", beam released at the column" : "") +
                                 (roller ? ", tip on a roller" : "") + (members[3].role() == "truss" ? ", bar" : "");
        return {name, ms::StructuralModel(nodes, members, supports, point, loads)};
    }
    // Spans whose half, less a knee, puts a load's centroid at an arm that
    // two decimals do not write exactly (6.5 m and a 1 m knee: 1.125 m).
    const double h = pick(rng, 6, 10) * 0.5;
    const double s = one_of(rng, std::vector<double>{6.5, 7.3, 8.0, 9.5, 10.0, 11.7, 14.0});
    const double k = pick(rng, 2, 3) * 0.5;
    const bool crown = chance(rng, 0.6);
    const bool heads = chance(rng, 0.3);
    const bool bars = chance(rng, 0.5);
    return knee_braced_portal(h, s, k, crown, heads, bars, w, p);
}

TEST(StrutPropsAFrame, SeededBracedFramesWorkOutTheAnalysisReactionsByEveryMethod) {
    Rng rng(20270102u);
    std::size_t determinate = 0, worked = 0;
    for (int n = 0; n < 40; ++n) {
        const seeded::Generated g = braced_frame(rng);
        const auto cls = engine::classify(g.model);
        ASSERT_TRUE(cls) << g.name;
        if (!cls->can_analyze() || cls->stability() != "Stable") continue;
        if (cls->degree() == 0) ++determinate;
        for (const auto& offer : cls->methods()) {
            if (offer.category() != "primary" || !offer.selectable()) continue;
            const std::string what = g.name + " by " + offer.code();
            const auto result = solver::methods::run(g.model, *cls, offer.code(), std::nullopt);
            ASSERT_TRUE(result.ok) << what << ": " << result.message;
            solution::schema::SolutionDocument doc;
            ASSERT_NO_THROW(doc = solution::builder::build(g.model, *cls, result, "instructor")) << what;
            worked += expect_worked_reactions(g.model, result, doc, what);
            if (offer.code() == "classical_equilibrium") {
                expect_true_conditions(g.model, *cls, result, what);
                printed::check_reaction_steps(printed::Solved{g.model, result, doc}, what);
            }
        }
    }
    EXPECT_GT(determinate, 5u);
    EXPECT_GT(worked, 0u);
}

// A knee-braced portal of 6.5 m span on 3 m columns, hinged at mid-span,
// its column heads released: the load on the beam's half from the knee to
// the hinge acts 1.125 m from the hinge, an arm that two decimals round.
// Each reaction's equation, worked with its printed numbers, gives the
// printed reaction.  By hand, 4 kN/m and 20 kN: Ay = (4·6.5·3.25 + 20·3.25
// − 20·3)/6.5 = 13.769 kN, and about the hinge 3 Ax = 3.25 Ay − 4·2.75 −
// 9·1.125, Ax = 7.875 kN (printed 7.88, which 1.13 for the arm would make
// 7.86).
TEST(StrutPropsAFrame, AKneeBracedPortalsArmsPrintWithTheFiguresTheirAnswersNeed) {
    struct Case {
        double s, k, w, p;
        bool bars;
    };
    const Case cases[] = {{6.5, 1.0, 4.0, 20.0, true}, {6.5, 1.0, 4.0, 20.0, false}, {7.3, 1.5, 4.0, 10.0, true}};
    for (const Case& c : cases) {
        const seeded::Generated g = knee_braced_portal(3.0, c.s, c.k, true, true, c.bars, c.w, c.p);
        SCOPED_TRACE(g.name);
        const auto cls = engine::classify(g.model);
        ASSERT_TRUE(cls);
        ASSERT_EQ(cls->degree(), 0);
        const auto result = solver::methods::run(g.model, *cls, "classical_equilibrium", std::nullopt);
        ASSERT_TRUE(result.ok) << result.message;
        solution::schema::SolutionDocument doc;
        ASSERT_NO_THROW(doc = solution::builder::build(g.model, *cls, result, "instructor"));
        if (c.s == 6.5) {
            EXPECT_NEAR(result.reaction(1, "Ry"), (4.0 * 6.5 * 3.25 + 20.0 * 3.25 - 20.0 * 3.0) / 6.5, 1e-9);
            EXPECT_NEAR(result.reaction(1, "Rx"), 7.875, 1e-9);
        }
        EXPECT_EQ(expect_worked_reactions(g.model, result, doc, g.name), 4u);
        printed::check_reaction_steps(printed::Solved{g.model, result, doc}, g.name);
    }
}

}  // namespace

namespace {

// Two bodies on pins, A (0, 0)–B (0, 4)–F (3, 2) and E (6, 0)–D (6, 4)–C (3, 4),
// joined by the links B–C and F–D (each released at both its ends): every
// released end lies on the loop B–C–D–F, so no moment sum about a hinge
// holds for a portion of the structure, and the whole structure's three
// equations leave one of the four reactions open.  10 kN down at C, 5 kN to
// the right at B.
ms::StructuralModel linked_bodies() {
    return ms::StructuralModel({{1, 0.0, 0.0}, {2, 0.0, 4.0}, {3, 3.0, 4.0}, {4, 6.0, 4.0}, {5, 6.0, 0.0}, {6, 3.0, 2.0}},
                               {ms::Member(1, 1, 2), ms::Member(2, 2, 3, "auto", true, true), ms::Member(3, 3, 4),
                                ms::Member(4, 4, 5), ms::Member(5, 2, 6, "auto", false, true),
                                ms::Member(6, 6, 4, "auto", false, true)},
                               {{1, "pin"}, {5, "pin"}}, {ms::NodalLoad(1, 3, 0.0, -10.0), ms::NodalLoad(2, 2, 5.0, 0.0)});
}

TEST(StrutPropsAFrame, ReactionsNoConditionFixesAreTakenFromTheAnalysis) {
    const ms::StructuralModel model = linked_bodies();
    const auto cls = engine::classify(model);
    ASSERT_TRUE(cls);
    ASSERT_EQ(cls->stability(), "Stable");
    ASSERT_EQ(cls->degree(), 0);
    const auto result = solver::methods::run(model, *cls, "classical_equilibrium", std::nullopt);
    ASSERT_TRUE(result.ok) << result.message;
    // By hand: the link F–D's line passes through A, so the moments about A
    // of the body A–B–F give the link B–C's force, 5·4 + 4 T = 0, T = −5 kN;
    // the whole structure's moments about A, 6 Ey − 10·3 − 5·4 = 0, give Ey
    // = 8.33 kN; then Ay = 10 − Ey = 1.67 kN, and the body's horizontal sum
    // with the link F–D's share (3/2 of its vertical share, −Ay) gives Ax = 2.5 kN and
    // Ex = −7.5 kN.
    EXPECT_NEAR(result.reaction(1, "Rx"), 2.5, 1e-9);
    EXPECT_NEAR(result.reaction(1, "Ry"), 5.0 / 3.0, 1e-9);
    EXPECT_NEAR(result.reaction(5, "Rx"), -7.5, 1e-9);
    EXPECT_NEAR(result.reaction(5, "Ry"), 25.0 / 3.0, 1e-9);
    solution::schema::SolutionDocument doc;
    ASSERT_NO_THROW(doc = solution::builder::build(model, *cls, result, "instructor"));
    EXPECT_EQ(expect_worked_reactions(model, result, doc, "linked bodies"), 4u);
    bool taken = false;
    for (const auto& section : doc.sections)
        for (const auto& step : section.steps)
            if (step.title == "Reactions from the equilibrium of the joints") {
                taken = true;
                EXPECT_NE(step.explanation.find("closed loops"), std::string::npos) << step.explanation;
            }
    EXPECT_TRUE(taken);
    printed::check_reaction_steps(printed::Solved{model, result, doc}, "linked bodies");
}

}  // namespace
