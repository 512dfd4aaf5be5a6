// Sections without a material: the members keep their ratio of I, and
// every deflection method gives the one answer over EI, EI that of the
// least I.  Hand values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "solution/seeded_structures.hpp"
#include "solution/builder.hpp"
#include "solution/labels.hpp"
#include "solution/printed_methods.hpp"
#include "solution/printed_reading.hpp"
#include "solver/methods/entry.hpp"
#include "support/solution_ctx.hpp"

namespace {

namespace ms = model::structure;

// A cantilever fixed at A (0, 0): AB of I = 2e-4 m⁴ to B (3, 0), BC of
// I = 1e-4 m⁴ to the tip C (6, 0), 10 kN down at C; A and I given, no E.
// By hand, EI that of BC: the tip falls ∫M m/EI = 10·∫₀³(6 − x)²dx/2EI +
// 10·∫₀³(3 − x)²dx/EI = 315/EI + 90/EI = 405/EI (one EI for both members
// would give 720/EI); B falls 10·∫₀³(6 − x)(3 − x)dx/2EI = 112.5/EI.
TEST(SectionsWithoutAMaterial, EveryDeflectionMethodKeepsTheRatioOfI) {
    const ms::StructuralModel model(
        {ms::Node(1, 0, 0), ms::Node(2, 3, 0), ms::Node(3, 6, 0)},
        {ms::Member(1, 1, 2, "auto", false, false, std::nullopt, 0.01, 2e-4),
         ms::Member(2, 2, 3, "auto", false, false, std::nullopt, 0.01, 1e-4)},
        {ms::Support(1, "fixed")}, {ms::NodalLoad(1, 3, 0.0, -10.0)}, {});
    const auto cls = engine::classify(model);
    ASSERT_TRUE(cls);
    const auto labels = solution::labels::make_labels(model);
    for (const char* method : {"double_integration", "moment_area", "conjugate_beam", "unit_load",
                               "from_displacement_method"}) {
        SCOPED_TRACE(method);
        const auto result = solver::methods::run(model, *cls, "classical_equilibrium", std::string(method));
        ASSERT_TRUE(result.ok) << result.message;
        ASSERT_TRUE(result.deflection.has_value());
        ASSERT_TRUE(result.deflection->ok) << result.deflection->message;
        EXPECT_NEAR(result.displacements->at(3).uy, -405.0, 1e-6 * 405.0);
        EXPECT_NEAR(result.displacements->at(2).uy, -112.5, 1e-6 * 112.5);
        const auto doc = solution::builder::build(model, *cls, result, "instructor");
        const auto* section = doc.section("deflection");
        ASSERT_NE(section, nullptr);
        bool answered = false;
        for (const auto& st : section->steps) {
            if (st.answer && st.answer->find("405.00") != std::string::npos) answered = true;
            if (st.title == "Stiffness") {
                EXPECT_EQ(st.explanation.find("E and I are not assigned"), std::string::npos) << st.explanation;
                EXPECT_NE(st.explanation.find("E is not assigned"), std::string::npos) << st.explanation;
                EXPECT_NE(st.explanation.find("member " + labels.m(2)), std::string::npos) << st.explanation;
            }
            if (st.title == "Member contributions" && st.table) {
                // AB's rigidity is twice BC's: 2EI beside EI.
                const auto& rows = st.table->get("rows");
                ASSERT_EQ(rows.size(), 2u);
                EXPECT_EQ(rows.at(0).as_list().at(2).as_text(), "2EI");
                EXPECT_EQ(rows.at(1).as_list().at(2).as_text(), "EI");
            }
        }
        EXPECT_TRUE(answered) << "no answer of 405.00/EI";
    }
}

// A continuous beam A (0, 0) pinned, B (6, 0) and C (12, 0) on rollers,
// AB of I = 1e-4 m⁴, BC of I = 2e-4 m⁴, no E; 10 kN/m down on AB alone.
// (Under a load on both spans of equal length the ratio of I drops out of
// the three-moment equation, so one span is loaded.)  By hand, with E
// common: M_A L₁/I₁ + 2M_B(L₁/I₁ + L₂/I₂) + M_C L₂/I₂ = −wL₁³/4I₁, so
// 2M_B(6 + 3) = −540 and M_B = −30 kN·m (one EI for both spans would give
// −22.5).  Then R_C = −30/6 = −5 kN, R_A = 30 − 5 = 25 kN, R_B = 40 kN; over
// EI of AB, θ_A = −(wL³/24 − 30·6/6)/EI = −60/EI and θ_C = −30·6/(6·2EI) =
// −15/EI.  Every method that takes it gives these, and no line says that
// I is not assigned.
TEST(SectionsWithoutAMaterial, AnIndeterminateBeamKeepsTheRatioOfI) {
    const ms::StructuralModel model(
        {ms::Node(1, 0, 0), ms::Node(2, 6, 0), ms::Node(3, 12, 0)},
        {ms::Member(1, 1, 2, "auto", false, false, std::nullopt, 0.01, 1e-4),
         ms::Member(2, 2, 3, "auto", false, false, std::nullopt, 0.01, 2e-4)},
        {ms::Support(1, "pin"), ms::Support(2, "roller"), ms::Support(3, "roller")}, {},
        {ms::MemberLoad(1, 1, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 10.0, 10.0)});
    const auto cls = engine::classify(model);
    ASSERT_TRUE(cls);
    const auto vertical = [](const solver::result::AnalysisResult& r, int node) {
        double v = 0.0;
        for (const auto& e : r.reactions) {
            if (e.node == node && e.component != "Rx" && e.component != "Mz") v += e.value;
        }
        return v;
    };
    int solved = 0;
    for (const char* method : {"three_moment", "force_method", "flexibility_matrix", "castigliano",
                               "slope_deflection", "moment_distribution", "kani"}) {
        SCOPED_TRACE(method);
        const auto offer = cls->find(method);
        if (!offer || !offer->selectable()) continue;
        const auto result = solver::methods::run(model, *cls, method);
        ASSERT_TRUE(result.ok) << result.message;
        ++solved;
        EXPECT_NEAR(vertical(result, 1), 25.0, 1e-6 * 25.0);
        EXPECT_NEAR(vertical(result, 2), 40.0, 1e-6 * 40.0);
        EXPECT_NEAR(vertical(result, 3), -5.0, 1e-6 * 5.0);
        ASSERT_TRUE(result.displacements.has_value());
        EXPECT_NEAR(result.displacements->at(1).rz, -60.0, 1e-6 * 60.0);
        EXPECT_NEAR(result.displacements->at(3).rz, -15.0, 1e-6 * 15.0);
        const auto doc = solution::builder::build(model, *cls, result, "instructor");
        for (const auto& section : doc.sections) {
            for (const auto& st : section.steps) {
                EXPECT_EQ(st.explanation.find("E and I are not assigned"), std::string::npos)
                    << section.key << " / " << st.title << ": " << st.explanation;
                EXPECT_EQ(st.explanation.find("taken as constant for every member"), std::string::npos)
                    << section.key << " / " << st.title << ": " << st.explanation;
                if (st.title == "Simple-span moment diagrams" && st.table) {
                    // BC's rigidity is twice AB's.
                    const auto& rows = st.table->get("rows");
                    ASSERT_EQ(rows.size(), 2u);
                    EXPECT_EQ(rows.at(0).as_list().at(2).as_text(), "EI");
                    EXPECT_EQ(rows.at(1).as_list().at(2).as_text(), "2EI");
                }
            }
        }
    }
    EXPECT_GE(solved, 5);
}

// Seeded portals and continuous beams whose members have I of 1, 2 or 3
// × 10⁻⁴ m⁴: without a material each method gives the reactions it gives
// with E = 200 GPa on every member (they depend on the ratio of I alone),
// and each joint's displacement over EI of the least I is that E·I times
// the displacement with E.
TEST(SectionsWithoutAMaterial, SeededIndeterminateStructuresGiveTheReactionsTheyGiveWithE) {
    seeded::Rng rng(20270102u);
    int compared = 0;
    for (int k = 0; k < 12; ++k) {
        const seeded::Generated g = k % 2 == 0 ? seeded::portal(rng, seeded::Scale{false})
                                               : seeded::beam(rng, seeded::Scale{false});
        const auto with_E = [&](std::optional<double> E) {
            std::vector<ms::Member> members;
            for (const auto& m : g.model.members()) {
                const double I = 1e-4 * static_cast<double>(1 + (m.id() * 7) % 3);
                members.push_back(m.with([&](ms::Member::Fields& f) {
                    f.E = E;
                    f.A = 0.01;
                    f.I = I;
                }));
            }
            ms::ModelChanges changes;
            changes.members = std::move(members);
            return *g.model.replace(changes);
        };
        const ms::StructuralModel sections = with_E(std::nullopt);
        const ms::StructuralModel real = with_E(200e6);
        const auto cls = engine::classify(sections);
        const auto cls_real = engine::classify(real);
        ASSERT_TRUE(cls && cls_real) << g.name;
        if (cls->degree() <= 0) continue;
        double I_least = 1e9;
        for (const auto& m : sections.members()) I_least = std::min(I_least, *m.I());
        const double EI = 200e6 * I_least;
        for (const char* method : {"three_moment", "force_method", "slope_deflection", "moment_distribution", "kani"}) {
            const auto offer = cls->find(method);
            if (!offer || !offer->selectable()) continue;
            const std::string what = g.name + " by " + method;
            const auto a = solver::methods::run(sections, *cls, method);
            const auto b = solver::methods::run(real, *cls_real, method);
            ASSERT_TRUE(a.ok && b.ok) << what << ": " << a.message << " / " << b.message;
            ASSERT_EQ(a.reactions.size(), b.reactions.size()) << what;
            double size = 0.0;
            for (const auto& r : b.reactions) size = std::max(size, std::abs(r.value));
            for (std::size_t n = 0; n < a.reactions.size(); ++n) {
                EXPECT_NEAR(a.reactions[n].value, b.reactions[n].value, 1e-6 * size)
                    << what << ": " << a.reactions[n].component << " at " << a.reactions[n].node;
            }
            double u = 0.0;
            for (const auto& [id, d] : *b.displacements) u = std::max({u, std::abs(d.ux), std::abs(d.uy), std::abs(d.rz)});
            for (const auto& [id, d] : *b.displacements) {
                const auto& s = a.displacements->at(id);
                EXPECT_NEAR(s.ux / EI, d.ux, 1e-6 * u) << what << ", joint " << id;
                EXPECT_NEAR(s.uy / EI, d.uy, 1e-6 * u) << what << ", joint " << id;
                EXPECT_NEAR(s.rz / EI, d.rz, 1e-6 * u) << what << ", joint " << id;
            }
            ++compared;
        }
    }
    EXPECT_GT(compared, 10);
}

}  // namespace

namespace more {

namespace ms = model::structure;

// A continuous beam of three 4 m spans A–B–C–D, pinned at A and on rollers
// at B, C and D, its spans' I in the ratio 1 : 2 : 1.5 and no E; 10 kN/m on
// AB, 40 kN at the middle of BC, 20 kN/m on CD.  By hand, with EI that of
// AB: the rigidities are EI, 2EI and 1.5EI; moment distribution's
// stiffnesses K_BA = 3EI/4 = 0.75EI (A pinned), K_BC = K_CB = 4(2EI)/4 =
// 2EI, K_CD = 3(1.5EI)/4 = 1.125EI; Kani's factors −½k/Σk with k = EI/L,
// at B −½(0.25)/0.75 = −0.1667 and −0.3333, at C −½(0.5)/0.875 = −0.2857
// and −0.2143.  The three-moment equation gives 12M_B + 2M_C = −280 and
// 2M_B + 9.333M_C = −333.33, so M_B = −18.025 and M_C = −31.852 kN·m; on
// CD, M = −31.852 + 47.963x − 10x², and the deviation of D from the tangent
// at C is ∫M(4 − x)dx/1.5EI = 43.457/1.5EI = 28.971/EI, whence θ_C =
// −7.243/EI; on AB, M = 15.494x − 5x², and θ_A = −∫M(4 − x)dx/4EI =
// −58.60/4EI = −14.650/EI (EI θ_A in kN·m², −35.45 kip·ft²).
ms::StructuralModel ratio_beam() {
    return ms::StructuralModel(
        {ms::Node(1, 0, 0), ms::Node(2, 4, 0), ms::Node(3, 8, 0), ms::Node(4, 12, 0)},
        {ms::Member(1, 1, 2, "auto", false, false, std::nullopt, 0.01, 1e-4),
         ms::Member(2, 2, 3, "auto", false, false, std::nullopt, 0.01, 2e-4),
         ms::Member(3, 3, 4, "auto", false, false, std::nullopt, 0.01, 1.5e-4)},
        {ms::Support(1, "pin"), ms::Support(2, "roller"), ms::Support(3, "roller"), ms::Support(4, "roller")}, {},
        {ms::MemberLoad(1, 1, "linear", 0.0, 4.0, 0.0, -1.0, 0.0, 10.0, 10.0),
         ms::MemberLoad(2, 2, "point", 2.0, std::nullopt, 0.0, -1.0, 40.0),
         ms::MemberLoad(3, 3, "linear", 0.0, 4.0, 0.0, -1.0, 0.0, 20.0, 20.0)});
}

const solution::schema::Step* step_of(const solution::schema::SolutionDocument& doc, const std::string& key,
                                      const std::string& title) {
    const auto* section = doc.section(key);
    if (section == nullptr) return nullptr;
    for (const auto& st : section->steps) {
        if (st.title == title) return &st;
    }
    return nullptr;
}

double read(const std::string& cell) {
    std::string t = cell;
    for (std::size_t at = t.find("\u2212"); at != std::string::npos; at = t.find("\u2212")) t.replace(at, 3, "-");
    return std::stod(t);
}

bool has_line(const solution::schema::SolutionDocument& doc, const std::string& line) {
    for (const auto& section : doc.sections) {
        for (const auto& st : section.steps) {
            for (const auto& e : st.equations) {
                if (e.latex == line) return true;
            }
        }
    }
    return false;
}

TEST(SectionsWithoutAMaterial, EveryLineStatesEachMembersRigidityAsAMultipleOfEI) {
    const ms::StructuralModel model = ratio_beam();
    const auto cls = engine::classify(model);
    ASSERT_TRUE(cls);
    struct Case {
        const char* system;
        const char* C_1;  // the double integration's constants
    };
    for (const Case& c : {Case{"SI", "C_1 = EI\\,\\theta(0) = -14.650\\ \\mathrm{kN \\cdot m^{2}},\\quad C_2 = EI\\,v(0) = 0\\ \\mathrm{kN \\cdot m^{3}}"},
                          Case{"US", "C_1 = EI\\,\\theta(0) = -35.451\\ \\mathrm{kip \\cdot ft^{2}},\\quad C_2 = EI\\,v(0) = 0\\ \\mathrm{kip \\cdot ft^{3}}"}}) {
        const test_support::UnitsGuard guard(c.system);
        for (const char* method : {"slope_deflection", "moment_distribution", "kani"}) {
            const std::string what = std::string(c.system) + ", " + method;
            SCOPED_TRACE(what);
            const auto result = solver::methods::run(model, *cls, method, std::string("moment_area"));
            ASSERT_TRUE(result.ok) << result.message;
            const auto doc = solution::builder::build(model, *cls, result, "instructor");
            ASSERT_GE(doc.problem.given.size(), 3u);
            EXPECT_EQ(doc.problem.given[0], "Member AB: length " + std::string(c.system[0] == 'S' ? "4.00 m" : "13.12 ft") +
                                                "; I = 100.00 \u00d7 10\u2076 mm\u2074 (EI)");
            EXPECT_NE(doc.problem.given[1].find("; I = 200.00 \u00d7 10\u2076 mm\u2074 (2EI)"), std::string::npos);
            EXPECT_NE(doc.problem.given[2].find("; I = 150.00 \u00d7 10\u2076 mm\u2074 (1.5EI)"), std::string::npos);
            const auto* fem = step_of(doc, method, "Fixed-end moments");
            ASSERT_TRUE(fem != nullptr && fem->table);
            std::vector<std::string> EI;
            for (const auto& row : fem->table->get("rows").as_list()) EI.push_back(row.as_list().at(2).as_text());
            EXPECT_EQ(EI, (std::vector<std::string>{"EI", "2EI", "1.5EI"}));
            // The deviation and the slope of the moment-area working over EI.
            EXPECT_TRUE(has_line(doc, "t_{D/C} = " + std::string(c.system[0] == 'S' ? "28.971" : "230.004") + "/EI"));
            EXPECT_TRUE(has_line(doc, "\\theta_{C} = -\\frac{t_{D/C}}{L} = \\frac{" +
                                          std::string(c.system[0] == 'S' ? "-7.243" : "-17.526") + "}{EI}"));
            if (std::string(method) == "moment_distribution") {
                const auto* k = step_of(doc, method, "Stiffness and distribution factors");
                ASSERT_TRUE(k != nullptr && k->table);
                const double per_length = c.system[0] == 'S' ? 1.0 : 0.3048;  // K per foot
                const std::vector<double> hand{0.75, 2.0, 2.0, 1.125};
                std::vector<double> printed;
                for (const auto& row : k->table->get("rows").as_list()) {
                    if (row.as_list().front().as_text() != "K") continue;
                    for (const auto& cell : row.as_list()) {
                        const std::string t = cell.as_text();
                        if (t.find("\u00b7EI") != std::string::npos) printed.push_back(read(t.substr(0, t.find("\u00b7EI"))));
                    }
                }
                ASSERT_EQ(printed.size(), hand.size());
                for (std::size_t n = 0; n < hand.size(); ++n) EXPECT_NEAR(printed[n], hand[n] * per_length, 1e-4) << n;
            }
            if (std::string(method) == "kani") {
                const auto* u = step_of(doc, method, "Rotation factors");
                ASSERT_TRUE(u != nullptr && u->table);
                const std::vector<double> hand{-0.5, -1.0 / 6.0, -1.0 / 3.0, -2.0 / 7.0, -1.5 / 7.0, -0.5};
                const auto& rows = u->table->get("rows").as_list();
                ASSERT_EQ(rows.size(), hand.size());
                for (std::size_t n = 0; n < hand.size(); ++n) {
                    EXPECT_NEAR(read(rows[n].as_list().at(1).as_text()), hand[n], 1e-6) << rows[n].as_list().at(0).as_text();
                }
            }
        }
        {
            // The force method with B_y and C_y redundant: m₁ runs from −8/3
            // at B to −4/3 at C on BC (−4/3 to −8/3 for m₂), so f₁₁ there is
            // (4/3)(64/9 + 32/9 + 16/9)/2EI = 8.2963/EI (16.593 with one EI);
            // the table says over which rigidity each member's terms are.
            const auto result = solver::methods::run(model, *cls, "force_method", std::string("unit_load"));
            ASSERT_TRUE(result.ok) << result.message;
            const auto doc = solution::builder::build(model, *cls, result, "instructor");
            const auto* terms = step_of(doc, "force_method", "Displacements by virtual work");
            ASSERT_TRUE(terms != nullptr && terms->table);
            EXPECT_NE(terms->table->get("caption").as_text().find("EI for AB, 2EI for BC, 1.5EI for CD"),
                      std::string::npos)
                << terms->table->get("caption").as_text();
            if (c.system[0] == 'S') {
                bool found = false;
                for (const auto& row : terms->table->get("rows").as_list()) {
                    const auto& r = row.as_list();
                    if (r.at(0).as_text() != "BC" || r.at(1).as_text() != "f11") continue;
                    EXPECT_NEAR(read(r.at(2).as_text()), 4.0 / 3.0 * 112.0 / 9.0 / 2.0, 1e-4);
                    found = true;
                }
                EXPECT_TRUE(found);
            }
        }
        const auto result = solver::methods::run(model, *cls, "three_moment", std::string("double_integration"));
        ASSERT_TRUE(result.ok) << result.message;
        const auto doc = solution::builder::build(model, *cls, result, "instructor");
        EXPECT_TRUE(has_line(doc, c.C_1)) << c.system;
    }
}

// A beam of spans 8 m (EI) and 7 m (2EI) with a 3 m overhang (1.5EI), 20
// kN/m on both spans and 15 kN on the overhang, read in feet and kip: the
// three-moment equation at B carries the overhang's known moment at C,
// which a reader takes over to the right-hand side with its printed
// coefficient; the printed line so solved gives the printed M_B, which lies
// near a rounding tie, only when its numbers carry the figures for that step
// too.  By hand, in kN and m, with L/I of 8 and 3.5 and M_C = −15(2) = −30:
// 2M_B(8 + 3.5) + 3.5M_C = −20(8³)/4 − 20(7³)/(4·2), so M_B = −3312.5/23 =
// −144.022 kN·m = −106.2249 kip·ft.
TEST(SectionsWithoutAMaterial, AThreeMomentLineWithAKnownOverhangMomentSolvesAsPrinted) {
    const test_support::UnitsGuard guard("US");
    const ms::StructuralModel model(
        {ms::Node(1, 0, 0), ms::Node(2, 8, 0), ms::Node(3, 15, 0), ms::Node(4, 18, 0)},
        {ms::Member(1, 1, 2, "auto", false, false, std::nullopt, 0.01, 1e-4),
         ms::Member(2, 2, 3, "auto", false, false, std::nullopt, 0.01, 2e-4),
         ms::Member(3, 3, 4, "auto", false, false, std::nullopt, 0.01, 1.5e-4)},
        {ms::Support(1, "pin"), ms::Support(2, "roller"), ms::Support(3, "roller")}, {},
        {ms::MemberLoad(1, 1, "linear", 0.0, 8.0, 0.0, -1.0, 0.0, 20.0, 20.0),
         ms::MemberLoad(2, 2, "linear", 0.0, 7.0, 0.0, -1.0, 0.0, 20.0, 20.0),
         ms::MemberLoad(3, 3, "point", 2.0, std::nullopt, 0.0, -1.0, 15.0)});
    const printed::Solved s = printed::solve(model, "three_moment");
    printed::check_three_moment(s, "three-moment equation in US units");
}

}  // namespace more
