// Golden documents: the whole worked solution of a few reference structures,
// after the builder's renumbering, written as text and compared with the
// reviewed copies in tests/app/golden.  Every text a reader shows is in the
// dump (headings, steps, equation lines with their roles and numbers, figure
// captions, tables, checks, final answers and tables, completeness), so a
// changed word anywhere shows up as a diff.
//
// After a deliberate change, run with QUORVANE_UPDATE_GOLDEN=1 to rewrite
// the copies, and review the diff before committing it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "core/build_paths.hpp"
#include "core/numtext.hpp"
#include "support/golden_structures.hpp"
#include "support/si_units.hpp"
#include "support/solution_ctx.hpp"
#include "units.hpp"

namespace {

namespace ac = app::commands;
namespace ms = model::structure;

ms::Member steel(int id, int i, int j) { return ms::Member(id, i, j, "auto", false, false, 200e6, 0.01, 80e-6); }

ms::MemberLoad udl(int id, int member, double L) {
    return ms::MemberLoad(id, member, "linear", 0.0, L, 0.0, -1.0, 0.0, 15.0, 15.0);
}

// Two spans 8 m + 6 m on a pin and two rollers under 15 kN/m.
ms::StructuralModel two_span_beam() {
    return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 8, 0), ms::Node(3, 14, 0)},
                               {steel(1, 1, 2), steel(2, 2, 3)},
                               {ms::Support(1, "pin"), ms::Support(2, "roller"), ms::Support(3, "roller")}, {},
                               {udl(1, 1, 8.0), udl(2, 2, 6.0)});
}

// A 6 m by 4 m portal on fixed feet: 10 kN sideways at the left knee, 15 kN/m
// on the beam.
ms::StructuralModel fixed_portal() {
    return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 0, 4), ms::Node(3, 6, 4), ms::Node(4, 6, 0)},
                               {steel(1, 1, 2), steel(2, 2, 3), steel(3, 4, 3)},
                               {ms::Support(1, "fixed"), ms::Support(4, "fixed")}, {ms::NodalLoad(1, 2, 10.0, 0.0)},
                               {udl(1, 2, 6.0)});
}

// A model with the analysis and deflection methods its document is made by.
struct MethodCase {
    const ms::StructuralModel* model;
    const char* method;
    const char* deflection;
};

// The worked solutions of a model by a method and a deflection method, one
// for each mode asked for; none, and a failure, when the analysis fails.
std::vector<solution::schema::DocumentPtr> solved(const ms::StructuralModel& model, const char* method,
                                                  const char* deflection, std::initializer_list<const char*> modes) {
    const auto cls = ac::classify(model);
    const auto r = ac::run_analysis(model, method, std::string(deflection), std::nullopt, cls);
    if (!r->ok) {
        ADD_FAILURE() << method << " + " << deflection << ": " << r->message;
        return {};
    }
    std::vector<solution::schema::DocumentPtr> docs;
    for (const char* mode : modes) docs.push_back(ac::build_solution(model, *r, mode, cls));
    return docs;
}

// One 6 m span under 15 kN/m on the two supports named.
ms::StructuralModel six_metre_beam(const char* left, const char* right) {
    return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 6, 0)}, {steel(1, 1, 2)},
                               {ms::Support(1, left), ms::Support(2, right)}, {}, {udl(1, 1, 6.0)});
}
void cells(std::ostringstream& out, const core::Value& list) {
    for (const auto& c : list.as_list()) out << " | " << c.as_text();
    out << "\n";
}

void table(std::ostringstream& out, const core::Value& t, const std::string& indent) {
    if (const core::Value* title = t.find("title"))
        out << indent << "TABLE " << title->as_text() << "\n";
    out << indent << "COLUMNS";
    cells(out, t.get("columns"));
    for (const auto& r : t.get("rows").as_list()) {
        out << indent << "ROW";
        cells(out, r);
    }
    out << indent << "CAPTION " << t.get("caption").as_text() << "\n";
}

std::string dump(const solution::schema::SolutionDocument& doc) {
    std::ostringstream out;
    out << "TITLE " << doc.title << "\n";
    for (const auto& s : doc.sections) {
        out << "\n# " << s.heading << " [" << s.key << "]\n";
        for (const auto& st : s.steps) {
            out << "## " << st.title << "\n";
            if (!st.explanation.empty()) out << "   " << st.explanation << "\n";
            for (const auto& e : st.equations) {
                out << "   " << e.role;
                if (e.number) out << " (" << core::num::integer(*e.number) << ")";
                out << ": " << e.latex << "\n";
            }
            if (st.figure)
                out << "   FIGURE " << st.figure->kind << ": " << st.figure->caption << "\n";
            if (st.table) table(out, *st.table, "   ");
            if (st.answer) out << "   ANSWER " << *st.answer << "\n";
            if (st.note) out << "   NOTE " << *st.note << "\n";
            for (const auto& c : st.checks)
                out << "   CHECK " << c.statement << (c.ok ? " (ok)" : " (failed)") << "\n";
            if (st.modes != solution::schema::ALL_MODES) {
                out << "   MODES";
                for (const auto& m : st.modes.names()) out << " " << m;
                out << "\n";
            }
        }
    }
    out << "\n# FINAL ANSWERS\n";
    for (const auto& a : doc.final_answers) out << a << "\n";
    for (const auto& t : doc.final_tables) table(out, t, "");
    out << "\n# COMPLETENESS\n";
    for (const auto& [gate, ok] : doc.completeness) out << gate << (ok ? " yes" : " NO") << "\n";
    return out.str();
}

void add_cells(std::vector<std::string>& out, const core::Value& t) {
    for (const char* key : {"title", "caption"})
        if (const core::Value* v = t.find(key); v != nullptr && v->is_text()) out.push_back(v->as_text());
    if (const core::Value* cols = t.find("columns"))
        for (const auto& c : cols->as_list()) out.push_back(c.as_text());
    if (const core::Value* rows = t.find("rows"))
        for (const auto& r : rows->as_list())
            for (const auto& c : r.as_list()) out.push_back(c.as_text());
}

// Every block of the document that is set as plain text rather than typeset
// (in every mode): titles, headings, explanations, notes, captions, tables.
std::vector<std::string> prose_blocks(const solution::schema::SolutionDocument& doc) {
    std::vector<std::string> out{doc.title};
    out.insert(out.end(), doc.problem.given.begin(), doc.problem.given.end());
    out.insert(out.end(), doc.problem.required.begin(), doc.problem.required.end());
    if (doc.problem.figure) out.push_back(doc.problem.figure->caption);
    for (const auto& s : doc.sections) {
        out.push_back(s.heading);
        for (const auto& st : s.steps) {
            out.push_back(st.title);
            out.push_back(st.explanation);
            if (st.note) out.push_back(*st.note);
            if (st.figure) out.push_back(st.figure->caption);
            if (st.table) add_cells(out, *st.table);
        }
    }
    for (const auto& t : doc.final_tables) add_cells(out, t);
    for (const auto* c : {&doc.cover.method, &doc.cover.structure, &doc.cover.name})
        if (*c) out.push_back(**c);
    return out;
}

// A list written as program data, "[1, 2, 3]" or "[AB, BC]", rather than as
// a person reads it.
bool bracketed_list(const std::string& text) {
    for (std::size_t open = text.find('['); open != std::string::npos; open = text.find('[', open + 1)) {
        const std::size_t close = text.find(']', open);
        if (close == std::string::npos) return false;
        const std::string inside = text.substr(open + 1, close - open - 1);
        if (inside.find(", ") != std::string::npos || (!inside.empty() && inside.find_first_not_of("0123456789") ==
                                                                             std::string::npos))
            return true;
    }
    return false;
}

// Plain text never carries the equation markup of subscripts, nor lists in
// brackets.
void expect_no_markup(const std::string& name, const solution::schema::SolutionDocument& doc) {
    for (const std::string& text : prose_blocks(doc)) {
        EXPECT_EQ(text.find('_'), std::string::npos) << name << ": raw subscript markup in \"" << text << "\"";
        EXPECT_FALSE(bracketed_list(text)) << name << ": bracketed list in \"" << text << "\"";
    }
}

void check(const test_support::GoldenStructure& g) {
    const std::string& name = g.name;
    const auto& m = g.model;
    const std::string& method = g.method;
    const auto cls = ac::classify(m);
    const auto r = ac::run_analysis(m, method, std::nullopt, std::nullopt, cls);
    ASSERT_TRUE(r->ok) << r->message;
    const auto doc = ac::build_solution(m, *r, "student", cls);
    expect_no_markup(name, *doc);
    const std::string text = dump(*doc);
    const std::filesystem::path file =
        std::filesystem::path(core::build_paths::source_root()) / "tests" / "app" / "golden" / (name + ".txt");
    if (const char* update = std::getenv("QUORVANE_UPDATE_GOLDEN"); update && *update == '1') {
        std::ofstream(file, std::ios::binary) << text;
        GTEST_SKIP() << "rewrote " << file;
    }
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << "missing " << file;
    std::ostringstream golden;
    golden << in.rdbuf();
    // Compare line by line so that a failure names the first line that differs.
    std::istringstream a(text), b(golden.str());
    std::string la, lb;
    int line = 0;
    while (true) {
        const bool ga = static_cast<bool>(std::getline(a, la));
        const bool gb = static_cast<bool>(std::getline(b, lb));
        ++line;
        if (!ga && !gb) break;
        ASSERT_EQ(ga ? la : "<end>", gb ? lb : "<end>") << name << ".txt line " << line;
    }
}

TEST(GoldenDocuments, OverhangingBeamByClassicalEquilibrium) { check(test_support::golden_overhanging_beam()); }

TEST(GoldenDocuments, OverhangingBeamInUsUnits) {
    // The overhanging beam in US units: the working reads kip and ft
    // (10 kN/m = 0.69 kip/ft over 19.69 ft and 6.56 ft; A_y = 26.67 kN =
    // 5.99 kip, B_y = 53.33 kN = 11.99 kip); so does the table of key shear
    // values (x = 6 m = 19.69 ft, V = −33.33 kN = −7.49 kip).
    const test_support::UnitsGuard us_units("US");
    test_support::GoldenStructure us = test_support::golden_overhanging_beam();
    us.name = "overhanging_beam_us";
    check(us);
}

TEST(GoldenDocuments, TwoSpanBeamBySlopeDeflectionInUsUnits) {
    // Two spans 8 m + 6 m (26.25 ft + 19.69 ft) under 15 kN/m (1.03 kip/ft),
    // EI = 16 000 kN·m², worked in kip and ft.  By hand: M_B = 97.5 kN·m =
    // 71.91 kip·ft; A_y = 60 − 97.5/8 = 47.81 kN = 10.75 kip, B_y = 60 +
    // 12.19 + 45 + 16.25 = 133.44 kN = 30.00 kip, C_y = 45 − 16.25 = 28.75 kN
    // = 6.46 kip; the fixed-end moments wL²/12 are 80 and 45 kN·m = 59.00 and
    // 33.19 kip·ft.  The tables read kip and ft too (EI = 16 000 kN·m² =
    // 38717.2 kip·ft²).
    const test_support::UnitsGuard us_units("US");
    check({"two_span_beam_slope_deflection_us", two_span_beam(), "slope_deflection"});
}

TEST(GoldenDocuments, SimpleBeamPointLoadByClassicalEquilibrium) {
    check(test_support::golden_simple_beam_point_load());
}

TEST(GoldenDocuments, PortalFrameByDirectStiffness) { check(test_support::golden_portal_frame()); }

TEST(GoldenDocuments, ThreeFourFiveTrussByDirectStiffness) { check(test_support::golden_truss_3_4_5()); }

TEST(GoldenDocuments, UsDocumentsOfEveryMethodFamilyReadKipAndFeet) {
    // The two-span continuous beam (8 m + 6 m, 15 kN/m), a loaded portal and
    // a truss in US units, solved by every method family with a deflection method:
    // no text of the document, its tables included, names a metric unit.
    const test_support::UnitsGuard us_units("US");
    const ms::StructuralModel two_span = two_span_beam();
    const ms::StructuralModel portal = fixed_portal();
    const ms::StructuralModel truss = test_support::golden_truss_3_4_5().model;
    const MethodCase cases[] = {
        {&two_span, "three_moment", "double_integration"},
        {&two_span, "force_method", "moment_area"},
        {&two_span, "slope_deflection", "conjugate_beam"},
        {&two_span, "moment_distribution", "unit_load"},
        {&two_span, "kani", "from_displacement_method"},
        {&portal, "slope_deflection", "unit_load"},
        {&portal, "moment_distribution", "castigliano_deflection"},
        {&portal, "kani", "from_displacement_method"},
        {&portal, "flexibility_matrix", "unit_load"},
        {&portal, "direct_stiffness", "from_displacement_method"},
        {&two_span, "direct_stiffness", "double_integration"},
        {&portal, "portal_method", "unit_load"},
        {&portal, "cantilever_method", "unit_load"},
        {&truss, "method_of_joints", "unit_load"},
    };
    for (const MethodCase& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " + " + c.deflection);
        for (const auto& doc : solved(*c.model, c.method, c.deflection, {"instructor"}))
            EXPECT_EQ(test_support::si_units_in_document(*doc), std::vector<std::string>{});
    }
}

TEST(GoldenDocuments, EveryMethodFamilyWritesItsProseInPlainText) {
    // The documents of every method family, a deflection method with each,
    // and a force-method beam whose redundant is a horizontal reaction
    // (pinned at both ends: Bx causes no bending, so the axial step names
    // it): no text set as plain text carries subscript markup or a
    // bracketed list.
    const ms::StructuralModel two_span = two_span_beam();
    const ms::StructuralModel portal = fixed_portal();
    const ms::StructuralModel pinned_ends = six_metre_beam("pin", "pin");
    const ms::StructuralModel truss = test_support::golden_truss_3_4_5().model;
    const ms::StructuralModel overhang = test_support::golden_overhanging_beam().model;
    struct Case {
        const ms::StructuralModel* model;
        const char* method;
        const char* deflection;
        const char* expected;  // a text some plain block holds, or empty
    };
    const Case cases[] = {
        {&pinned_ends, "force_method", "unit_load", "Redundant(s) Bx cause no bending"},
        {&two_span, "three_moment", "double_integration", ""},
        {&two_span, "force_method", "moment_area", ""},
        {&two_span, "slope_deflection", "conjugate_beam", ""},
        {&two_span, "moment_distribution", "unit_load", ""},
        {&two_span, "kani", "from_displacement_method", ""},
        {&portal, "flexibility_matrix", "castigliano_deflection", ""},
        {&portal, "direct_stiffness", "from_displacement_method", ""},
        {&portal, "portal_method", "unit_load", ""},
        {&portal, "cantilever_method", "unit_load", ""},
        {&overhang, "classical_equilibrium", "conjugate_beam", ""},
        {&truss, "method_of_joints", "castigliano_deflection", ""},
        {&truss, "method_of_joints", "unit_load", ""},
        {&truss, "method_of_sections", "unit_load", ""},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.method) + " + " + c.deflection;
        for (const auto& doc : solved(*c.model, c.method, c.deflection, {"instructor"})) {
            expect_no_markup(name, *doc);
            if (!*c.expected) continue;
            const auto blocks = prose_blocks(*doc);
            EXPECT_TRUE(std::any_of(blocks.begin(), blocks.end(), [&](const std::string& b) {
                return b.find(c.expected) != std::string::npos;
            })) << name;
        }
    }
}

TEST(GoldenDocuments, EveryMethodFamilyNumbersItsEquationsInTheOrderTheyAppear) {
    // Read from top to bottom, the numbered equations of a document count
    // up: an equation referred to as (3) never stands above (2).  The force
    // method is taken on a propped cantilever (one redundant), a fixed-fixed
    // beam (three, one of them axial, so the flexibility matrix and the
    // axial step appear) and the portal (three bending redundants).
    const ms::StructuralModel two_span = two_span_beam();
    const ms::StructuralModel portal = fixed_portal();
    const ms::StructuralModel propped = six_metre_beam("fixed", "roller");
    const ms::StructuralModel fixed_fixed = six_metre_beam("fixed", "fixed");
    const ms::StructuralModel pinned_ends = six_metre_beam("pin", "pin");
    const ms::StructuralModel truss = test_support::golden_truss_3_4_5().model;
    const ms::StructuralModel overhang = test_support::golden_overhanging_beam().model;
    const MethodCase cases[] = {
        {&propped, "force_method", "unit_load"},
        {&fixed_fixed, "force_method", "unit_load"},
        {&pinned_ends, "force_method", "unit_load"},
        {&two_span, "force_method", "moment_area"},
        {&portal, "force_method", "unit_load"},
        {&fixed_fixed, "flexibility_matrix", "unit_load"},
        {&portal, "flexibility_matrix", "castigliano_deflection"},
        {&fixed_fixed, "castigliano", "unit_load"},
        {&two_span, "three_moment", "double_integration"},
        {&two_span, "slope_deflection", "conjugate_beam"},
        {&two_span, "moment_distribution", "unit_load"},
        {&two_span, "kani", "from_displacement_method"},
        {&portal, "slope_deflection", "unit_load"},
        {&portal, "moment_distribution", "castigliano_deflection"},
        {&portal, "kani", "from_displacement_method"},
        {&portal, "direct_stiffness", "from_displacement_method"},
        {&portal, "portal_method", "unit_load"},
        {&portal, "cantilever_method", "unit_load"},
        {&overhang, "classical_equilibrium", "conjugate_beam"},
        {&truss, "method_of_joints", "castigliano_deflection"},
        {&truss, "method_of_sections", "unit_load"},
        {&truss, "direct_stiffness", "unit_load"},
    };
    for (const MethodCase& c : cases) {
        const std::string name = std::string(c.method) + " + " + c.deflection;
        const auto docs = solved(*c.model, c.method, c.deflection, {"student", "instructor"});
        for (std::size_t k = 0; k < docs.size(); ++k) {
            const auto& doc = docs[k];
            const char* mode = k == 0 ? "student" : "instructor";
            int last = 0;
            std::string last_at = "the start";
            for (const auto& s : doc->sections) {
                for (const auto& st : s.steps) {
                    for (const auto& e : st.equations) {
                        if (!e.number) continue;
                        EXPECT_GT(*e.number, last) << name << " (" << mode << "): equation (" << *e.number
                                                   << ") in \"" << st.title << "\" stands below (" << last
                                                   << ") in " << last_at;
                        last = *e.number;
                        last_at = "\"" + st.title + "\"";
                    }
                }
            }
        }
    }
}

}  // namespace
