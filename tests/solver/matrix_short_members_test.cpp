// Beams and frames drawn as long chains of short, rigidly joined members:
// the solve gives the one-member answers (checked against the closed forms
// of elementary beam theory) however finely the chain is divided, or
// refuses with its message and no numbers.
#include "solver/matrix.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/structure.hpp"
#include "solver/result.hpp"

namespace {

using namespace model::structure;
using solver::matrix::MatrixResult;

// Steel-like section: E in kPa, A in m², I in m⁴ (EI = 2e4 kN·m²).
constexpr double kE = 200e6;
constexpr double kA = 0.01;
constexpr double kI = 1e-4;
constexpr double kEI = kE * kI;
constexpr double kEA = kE * kA;
constexpr double kP = 50.0;  // kN

// The reaction component at a joint; a roller's vertical "Rn" counts as "Ry".
double reaction(const MatrixResult& r, int node, const std::string& comp) {
    for (const auto& e : r.reactions)
        if (e.node == node && (e.component == comp || (comp == "Ry" && e.component == "Rn" && e.direction_deg() == 90.0)))
            return e.value;
    ADD_FAILURE() << "no reaction " << comp << " at " << node;
    return NAN;
}

// Joints 1 … n+1 at the given points, members 1 … n joining them in turn.
struct Chain {
    std::vector<Node> nodes;
    std::vector<Member> members;
};
Chain chain(const std::vector<std::pair<double, double>>& points, double A = kA, double I = kI) {
    Chain c;
    for (std::size_t k = 0; k < points.size(); ++k)
        c.nodes.emplace_back(static_cast<int>(k) + 1, points[k].first, points[k].second);
    for (std::size_t e = 1; e < points.size(); ++e)
        c.members.emplace_back(static_cast<int>(e), static_cast<int>(e), static_cast<int>(e) + 1, "auto", false,
                               false, kE, A, I);
    return c;
}

// A 40 m pin–roller beam of n members with P at mid-span (n even).
StructuralModel simple_beam(int n, double A = kA, double I = kI) {
    std::vector<std::pair<double, double>> pts;
    for (int k = 0; k <= n; ++k) pts.emplace_back(40.0 * k / n, 0.0);
    Chain c = chain(pts, A, I);
    return StructuralModel(std::move(c.nodes), std::move(c.members),
                           {Support(1, "pin"), Support(n + 1, "roller")}, {NodalLoad(1, n / 2 + 1, 0.0, -kP, 0.0)});
}

// A 10 m cantilever of n members, fixed at joint 1, P down at its tip.
StructuralModel cantilever(int n) {
    std::vector<std::pair<double, double>> pts;
    for (int k = 0; k <= n; ++k) pts.emplace_back(10.0 * k / n, 0.0);
    Chain c = chain(pts);
    return StructuralModel(std::move(c.nodes), std::move(c.members), {Support(1, "fixed")},
                           {NodalLoad(1, n + 1, 0.0, -kP, 0.0)});
}

// A bent cantilever: a 4 m column fixed at its foot, then a 6 m arm, each
// of n/2 members, P down at the arm's tip.
constexpr double kH = 4.0;
constexpr double kArm = 6.0;
StructuralModel bent(int n) {
    std::vector<std::pair<double, double>> pts;
    const int half = n / 2;
    for (int k = 0; k <= half; ++k) pts.emplace_back(0.0, kH * k / half);
    for (int k = 1; k <= half; ++k) pts.emplace_back(kArm * k / half, kH);
    Chain c = chain(pts);
    return StructuralModel(std::move(c.nodes), std::move(c.members), {Support(1, "fixed")},
                           {NodalLoad(1, n + 1, 0.0, -kP, 0.0)});
}

void expect_near_rel(double got, double want, double rel, const char* what) {
    EXPECT_TRUE(std::isfinite(got)) << what;
    EXPECT_LE(std::abs(got - want), rel * std::abs(want)) << what << ": " << got << " vs " << want;
}

// The closed forms, to a relative 1e-6 for chains of 10 to 10,000 members.
TEST(ShortMemberChains, AgreeWithClosedFormsHoweverFinelyDivided) {
    constexpr double rel = 1e-6;
    for (const int n : {10, 100, 1000, 10000}) {
        SCOPED_TRACE(n);
        {
            // R = P/2, M = PL/4 under the load, δ = PL³/48EI there.
            const MatrixResult r = solver::matrix::solve(simple_beam(n), "beam");
            ASSERT_TRUE(r.ok) << r.message;
            expect_near_rel(reaction(r, 1, "Ry"), kP / 2, rel, "left reaction");
            expect_near_rel(reaction(r, n + 1, "Ry"), kP / 2, rel, "right reaction");
            expect_near_rel(std::abs(r.end_forces.at(n / 2).M_j), kP * 40.0 / 4, rel, "mid-span moment");
            expect_near_rel(r.displacements.at(n / 2 + 1).uy, -kP * 64000.0 / (48 * kEI), rel, "mid-span deflection");
        }
        {
            // R = P, fixed-end moment PL, tip deflection PL³/3EI.
            const MatrixResult r = solver::matrix::solve(cantilever(n), "beam");
            ASSERT_TRUE(r.ok) << r.message;
            expect_near_rel(reaction(r, 1, "Ry"), kP, rel, "reaction");
            expect_near_rel(std::abs(reaction(r, 1, "Mz")), kP * 10.0, rel, "fixed-end moment");
            expect_near_rel(r.displacements.at(n + 1).uy, -kP * 1000.0 / (3 * kEI), rel, "tip deflection");
        }
        {
            // Column h, arm a: the tip drops Pa³/3EI + Pa²h/EI + Ph/EA and
            // sways Pah²/2EI; the foot carries P and the moment Pa.
            const MatrixResult r = solver::matrix::solve(bent(n), "frame");
            ASSERT_TRUE(r.ok) << r.message;
            const double a = kArm, h = kH;
            expect_near_rel(reaction(r, 1, "Ry"), kP, rel, "reaction");
            expect_near_rel(std::abs(reaction(r, 1, "Mz")), kP * a, rel, "foot moment");
            expect_near_rel(r.displacements.at(n + 1).uy,
                            -(kP * a * a * a / (3 * kEI) + kP * a * a * h / kEI + kP * h / kEA), rel, "tip drop");
            expect_near_rel(std::abs(r.displacements.at(n + 1).ux), kP * a * h * h / (2 * kEI), rel, "tip sway");
        }
    }
}

// Beyond what refinement can settle (2 mm members over 40 m) the solve is
// refused with its message, and gives no numbers.
TEST(ShortMemberChains, RefusedWhenTheSolutionCannotBeTrusted) {
    const MatrixResult r = solver::matrix::solve(simple_beam(20000), "beam");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, solver::result::ILL_CONDITIONED);
    EXPECT_TRUE(r.reactions.empty());
    EXPECT_TRUE(r.displacements.empty());
    EXPECT_TRUE(r.end_forces.empty());
    EXPECT_FALSE(r.system.has_value());
}

}  // namespace
