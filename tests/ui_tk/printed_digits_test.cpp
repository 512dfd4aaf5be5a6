// One value prints the same digits whichever method worked it out.  The
// matrix stiffness method solves a system of equations, so its answers carry
// a rounding error of the solve, many units in their last place; an answer
// that lies on a rounding tie of its printed digits (15.625 printed to two
// decimals) must still read as the equilibrium methods print it, in the
// worked solution, its figures and the result tables.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/numtext.hpp"
#include "core/value.hpp"
#include "engine/engine.hpp"
#include "model/structure.hpp"
#include "solution/builder.hpp"
#include "solution/schema.hpp"
#include "solver/methods/entry.hpp"
#include "solver/result.hpp"
#include "support/solution_ctx.hpp"
#include "support/structures.hpp"
#include "ui_tk/result_tables.hpp"
#include "units.hpp"

namespace {

namespace ms = model::structure;
using solution::schema::SolutionDocument;
using solver::result::AnalysisResult;
using test_support::UnitsGuard;

void texts_of(const core::Value& v, std::vector<std::string>& out) {
    if (v.is_text()) {
        out.push_back(v.as_text());
    } else if (v.is_list()) {
        for (const auto& x : v.as_list()) texts_of(x, out);
    } else if (v.is_map()) {
        for (const auto& [key, x] : v.as_map()) texts_of(x, out);
    }
}

// Every text a reader of the document is shown: equations, answers, notes,
// table cells and the texts of the figures.
std::vector<std::string> printed_texts(const SolutionDocument& doc) {
    std::vector<std::string> out(doc.final_answers.begin(), doc.final_answers.end());
    for (const auto& t : doc.final_tables) texts_of(t, out);
    for (const auto& sec : doc.sections)
        for (const auto& st : sec.steps) {
            for (const auto& e : st.equations) out.push_back(e.latex);
            if (st.answer) out.push_back(*st.answer);
            if (st.note) out.push_back(*st.note);
            if (st.table) texts_of(*st.table, out);
            if (st.figure) texts_of(st.figure->scene.value(), out);
        }
    return out;
}

std::vector<std::string> table_texts(const std::vector<ui_tk::result_tables::ResultTable>& tables) {
    std::vector<std::string> out;
    for (const auto& t : tables)
        for (const auto& row : t.rows) out.insert(out.end(), row.begin(), row.end());
    return out;
}

// The texts among `texts` that print `value`'s two decimals the wrong way:
// ".62" where 15.625 reads "15.63" (a longer number such as 15.625 is not one).
std::vector<std::string> misread(const std::vector<std::string>& texts, const std::string& wrong) {
    const std::regex pattern("(^|[^0-9.])" + std::regex_replace(wrong, std::regex("\\."), "\\.") + "($|[^0-9])");
    std::vector<std::string> out;
    for (const std::string& t : texts)
        if (std::regex_search(t, pattern)) out.push_back(t);
    return out;
}

bool contains(const std::vector<std::string>& texts, const std::string& wanted) {
    for (const std::string& t : texts)
        if (t.find(wanted) != std::string::npos) return true;
    return false;
}

// The Howe truss of the test support (By = 15.625, Ay = 14.375, F_GH =
// 15.625 and F_FG = −19.375 by hand) in kip, and the same truss drawn in
// metres with its loads in kN (its reactions and forces the same numbers,
// in kN), solved by stiffness, by joints and by sections.
ms::StructuralModel howe_in_kn() {
    const ms::StructuralModel us = test_support::us_howe_truss();
    std::vector<ms::Node> nodes;
    for (const auto& n : us.nodes()) nodes.emplace_back(n.id(), n.x() / units::M_PER_FT, n.y() / units::M_PER_FT);
    std::vector<ms::NodalLoad> loads;
    for (const auto& ld : us.nodal_loads())
        loads.emplace_back(ld.id(), ld.node(), ld.fx() / units::KN_PER_KIP, ld.fy() / units::KN_PER_KIP);
    return ms::StructuralModel(nodes, us.members(), us.supports(), loads);
}

TEST(PrintedDigits, HoweTrussPrintsItsTiesAlikeByEveryMethod) {
    struct Case {
        const char* system;
        std::function<ms::StructuralModel()> make;
        const char* unit;
    };
    const std::vector<Case> cases = {{"US", test_support::us_howe_truss, "kip"}, {"SI", howe_in_kn, "kN"}};
    for (const Case& c : cases) {
        const UnitsGuard units(c.system);
        const ms::StructuralModel model = c.make();
        const auto cls = engine::classify(model);
        ASSERT_TRUE(cls);
        for (const char* method : {"direct_stiffness", "method_of_joints", "method_of_sections"}) {
            SCOPED_TRACE(std::string(c.system) + " by " + method);
            const AnalysisResult r = solver::methods::run(model, *cls, method);
            ASSERT_TRUE(r.ok) << r.message;
            const SolutionDocument doc = solution::builder::build(model, *cls, r, "instructor");
            const std::vector<std::string> texts = printed_texts(doc);
            const std::string unit = std::string("\\ \\mathrm{") + c.unit + "}";
            EXPECT_TRUE(contains(texts, "B_y = 15.63" + unit)) << "the roller's reaction";
            EXPECT_TRUE(contains(texts, "A_y = 14.38" + unit));
            for (const char* wrong : {"15.62", "14.37", "19.37", "8.37"})
                EXPECT_EQ(misread(texts, wrong), std::vector<std::string>{}) << wrong;
            // The result tables (the Tables tab and the workbook) are in kN.
            const auto tables = ui_tk::result_tables::tables(model, r, &*cls);
            const std::vector<std::string> cells =
                table_texts(ui_tk::result_tables::for_display(tables, &*cls));
            const std::vector<std::string> all = table_texts(tables);
            if (std::string(c.system) == "SI") {
                EXPECT_TRUE(contains(cells, "15.63"));
                for (const char* wrong : {"15.62", "14.37", "19.37", "8.37"}) {
                    EXPECT_EQ(misread(cells, wrong), std::vector<std::string>{}) << wrong;
                    EXPECT_EQ(misread(all, wrong), std::vector<std::string>{}) << wrong;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Generated structures: round dimensions and loads of either unit system,
// so that many reactions land on a rounding tie of their two decimals.

using Rng = std::mt19937;
int pick(Rng& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

struct Scale {
    bool us = false;
    double length(double k) const { return us ? k * units::M_PER_FT : k; }
    double force(double k) const { return us ? k * units::KN_PER_KIP : k; }
    double intensity(double k) const { return us ? k * units::KNPM_PER_KIPPFT : k; }
};

// A parallel-chord truss of three to eight panels on a pin and a roller,
// its diagonals falling to the middle, with vertical loads (and now and
// then a sideways one) at some of its joints.
ms::StructuralModel truss(Rng& rng, const Scale& s) {
    const int panels = pick(rng, 3, 8);
    const double w = s.length(pick(rng, 2, 12)), h = s.length(pick(rng, 2, 10));
    std::vector<ms::Node> nodes;
    std::vector<ms::Member> members;
    std::vector<ms::NodalLoad> loads;
    const auto bottom = [](int k) { return k + 1; };
    const auto top = [panels](int k) { return panels + 2 + k; };
    const auto bar = [&](int i, int j) {
        members.emplace_back(static_cast<int>(members.size()) + 1, i, j, "truss", false, false, 200e6, 0.002,
                             std::nullopt);
    };
    for (int k = 0; k <= panels; ++k) nodes.emplace_back(bottom(k), k * w, 0.0);
    for (int k = 0; k <= panels; ++k) nodes.emplace_back(top(k), k * w, h);
    for (int k = 0; k < panels; ++k) {
        bar(bottom(k), bottom(k + 1));
        bar(top(k), top(k + 1));
    }
    for (int k = 0; k <= panels; ++k) bar(bottom(k), top(k));
    for (int k = 0; k < panels; ++k) {
        if (k < panels / 2) bar(top(k), bottom(k + 1));
        else bar(bottom(k), top(k + 1));
    }
    for (int k = 0; k <= panels; ++k) {
        if (pick(rng, 0, 2) == 0) continue;
        const double fx = pick(rng, 0, 3) == 0 ? s.force(pick(rng, -5, 5)) : 0.0;
        loads.emplace_back(static_cast<int>(loads.size()) + 1, pick(rng, 0, 1) ? bottom(k) : top(k), fx,
                           -s.force(pick(rng, 1, 25)));
    }
    if (loads.empty()) loads.emplace_back(1, top(1), 0.0, -s.force(7));
    return ms::StructuralModel(nodes, members,
                               {ms::Support(bottom(0), "pin"), ms::Support(bottom(panels), "roller")}, loads);
}

// A portal frame on a pin and a roller (the roller's base sometimes higher),
// a sideways load at its top left and a linear load on its beam.
ms::StructuralModel portal(Rng& rng, const Scale& s) {
    const double H = s.length(pick(rng, 3, 16)), L = s.length(pick(rng, 4, 24));
    const double base = pick(rng, 0, 1) ? 0.0 : s.length(pick(rng, 1, 2));
    const std::vector<ms::Node> nodes{ms::Node(1, 0, 0), ms::Node(2, 0, H), ms::Node(3, L, H), ms::Node(4, L, base)};
    const auto member = [](int id, int i, int j) { return ms::Member(id, i, j, "auto", false, false, 200e6, 0.01, 1e-4); };
    const double w1 = s.intensity(pick(rng, 1, 20)), w2 = s.intensity(pick(rng, 1, 20));
    return ms::StructuralModel(nodes, {member(1, 1, 2), member(2, 2, 3), member(3, 3, 4)},
                               {ms::Support(1, "pin"), ms::Support(4, "roller")},
                               {ms::NodalLoad(1, 2, s.force(pick(rng, 1, 20)), 0.0)},
                               {ms::MemberLoad(1, 2, "linear", 0.0, L, 0.0, -1.0, 0.0, w1, w2)});
}

// The lines of the reactions' summary, and a truss's member-force table.
std::vector<std::string> reaction_lines(const SolutionDocument& doc) {
    std::vector<std::string> out;
    for (const auto& sec : doc.sections)
        for (const auto& st : sec.steps)
            if (st.title == "Support reactions")
                for (const auto& e : st.equations) out.push_back(e.latex);
    return out;
}

std::vector<std::string> member_force_cells(const SolutionDocument& doc) {
    std::vector<std::string> out;
    for (const auto& sec : doc.sections)
        for (const auto& st : sec.steps)
            if (st.title == "Member forces" && st.table) texts_of(*st.table, out);
    return out;
}

// The structures' reactions (and a truss's member forces) as the stiffness
// method prints them are those an equilibrium method prints, digit for
// digit, in both unit systems and in the result tables.
TEST(PrintedDigits, StiffnessPrintsTheReactionsOfEquilibrium) {
    struct Family {
        const char* name;
        ms::StructuralModel (*make)(Rng&, const Scale&);
        const char* equilibrium;
        unsigned seed;
    };
    const std::vector<Family> families = {{"truss", truss, "method_of_joints", 91},
                                          {"portal", portal, "classical_equilibrium", 92}};
    for (const Family& f : families) {
        for (const bool us : {false, true}) {
            const UnitsGuard units(us ? "US" : "SI");
            Rng rng(f.seed);
            for (int k = 0; k < 60; ++k) {
                const ms::StructuralModel model = f.make(rng, Scale{us});
                const std::string what =
                    std::string(f.name) + " #" + core::num::integer(k) + (us ? " in kip" : " in kN");
                SCOPED_TRACE(what);
                const auto cls = engine::classify(model);
                ASSERT_TRUE(cls);
                const AnalysisResult a = solver::methods::run(model, *cls, "direct_stiffness");
                const AnalysisResult b = solver::methods::run(model, *cls, f.equilibrium);
                ASSERT_TRUE(a.ok) << a.message;
                ASSERT_TRUE(b.ok) << b.message;
                const SolutionDocument da = solution::builder::build(model, *cls, a, "student");
                const SolutionDocument db = solution::builder::build(model, *cls, b, "student");
                ASSERT_FALSE(reaction_lines(db).empty());
                EXPECT_EQ(reaction_lines(da), reaction_lines(db));
                EXPECT_EQ(member_force_cells(da), member_force_cells(db));
                const auto ta = ui_tk::result_tables::tables(model, a, &*cls);
                const auto tb = ui_tk::result_tables::tables(model, b, &*cls);
                ASSERT_EQ(ta.size(), tb.size());
                for (std::size_t t = 0; t < ta.size(); ++t) {
                    if (ta[t].title == "Reactions" || ta[t].title == "Axial") {
                        EXPECT_EQ(ta[t].rows, tb[t].rows) << ta[t].title;
                    }
                }
            }
        }
    }
}

}  // namespace
