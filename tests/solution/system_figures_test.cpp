// The figures of a printed system of equations: no coefficient prints more
// figures than a reader can use, and the system solved with its printed
// numbers still gives the printed answers.
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include "engine/engine.hpp"
#include "model/structure.hpp"
#include "solution/builder.hpp"
#include "solution/printed_methods.hpp"
#include "solution/printed_reading.hpp"
#include "solver/methods/entry.hpp"
#include "support/solution_ctx.hpp"
#include "support/structures.hpp"
#include "units.hpp"

namespace {

using namespace printed;
namespace ms = model::structure;

// The significant figures of the longest number written in `line` (leading
// zeros not counted, an exponent's digits a number of their own).
int most_figures(std::string_view line) {
    int most = 0;
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] < '0' || line[i] > '9') {
            ++i;
            continue;
        }
        int figures = 0;
        bool leading = true;
        for (; i < line.size() && ((line[i] >= '0' && line[i] <= '9') || line[i] == '.'); ++i) {
            if (line[i] == '.') continue;
            if (leading && line[i] == '0') continue;
            leading = false;
            ++figures;
        }
        most = std::max(most, figures);
    }
    return most;
}

// A 20 × 12 ft portal on fixed feet, 2 kip/ft on the beam and 5 kip
// sideways at the left knee, typed in SI (29.18778 kN/m, 22.24111 kN), no E
// or I: the rotation θC = 192.976456 kip·ft² lies 6e-6 from the rounding
// boundary of its four printed decimals, and the slope-deflection equations
// printed their coefficients to fifteen figures ("0.0833333333333333Δ1",
// "−66.666607567985", the work "(5.0000004324644)") to reach it.
ms::StructuralModel us_portal() {
    const double w = 6.096, h = 3.6576;
    return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 0, h), ms::Node(3, w, h), ms::Node(4, w, 0)},
                               {ms::Member(1, 1, 2), ms::Member(2, 2, 3), ms::Member(3, 3, 4)},
                               {ms::Support(1, "fixed"), ms::Support(4, "fixed")},
                               {ms::NodalLoad(1, 2, 22.24111, 0.0)}, {test_support::udl(1, 2, w, 29.18778)});
}

// The printed system keeps eight figures; its answers, printed as that
// system gives them, lie on the other side of the boundary from the exact
// ones (EIθ exact 594.782660, printed 594.7826), and every line still reads
// true: the printed equations give the printed unknowns, which give the
// printed end moments.
TEST(SystemFigures, SlopeDeflectionCoefficientsKeepFewFiguresAndSolveToTheAnswers) {
    const test_support::UnitsGuard us("US");
    const Solved s = solve(us_portal(), "slope_deflection", "unit_load");
    check_slope_deflection(s, "US portal");
    check_sd_substitution(s, "US portal");
    const auto eqs = lines_of(s.doc, "slope_deflection");
    ASSERT_FALSE(eqs.empty());
    for (const Equation& e : eqs) EXPECT_LE(most_figures(e.latex), 8) << e.latex;
}

}  // namespace
