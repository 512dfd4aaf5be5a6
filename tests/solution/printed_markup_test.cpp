// No raw markup on a page: every typeset line of the worked solutions of
// seeded structures of every kind, by every method, goes through the
// equation typesetter (a line it cannot read would be shown as its markup);
// upright text keeps its blanks ("\mathrm{B:\ internal\ hinge}", never
// "internal hinge", which sets as "internalhinge"); a moment sum names its
// portion by joints, not by member names run together; and the prose, the
// captions and the table cells carry no backslash command or script brace.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/numtext.hpp"
#include "mathtex/typeset.hpp"
#include "solution/printed_reading.hpp"
#include "solution/seeded_structures.hpp"
#include "support/solution_ctx.hpp"

namespace {

using namespace printed;
using namespace seeded;

// The blanks of upright text that the typesetter drops: a blank between two
// characters of a "\mathrm{…}" group that is not a spacing command.
std::vector<std::string> lost_blanks(const std::string& tex) {
    std::vector<std::string> out;
    const std::string head = "\\mathrm{";
    for (std::size_t at = tex.find(head); at != std::string::npos; at = tex.find(head, at + 1)) {
        int depth = 1;
        std::size_t k = at + head.size();
        for (; k < tex.size() && depth > 0; ++k) {
            if (tex[k] == '{') ++depth;
            if (tex[k] == '}') --depth;
            if (depth != 1 || tex[k] != ' ' || k + 1 >= tex.size()) continue;
            // The blank that ends a command's name ("\cdot m") is markup.
            std::size_t word = k;
            while (word > 0 && std::isalpha(static_cast<unsigned char>(tex[word - 1]))) --word;
            const bool after_command = word > 0 && tex[word - 1] == '\\';
            if (!after_command && std::isalnum(static_cast<unsigned char>(tex[k - 1])) &&
                std::isalnum(static_cast<unsigned char>(tex[k + 1]))) {
                out.push_back(tex.substr(at, k + 1 - at) + "…");
            }
        }
    }
    return out;
}

// Markup in prose: a backslash command ("\frac", "\sum") or a script's
// braces ("M_{AB}"); the braces of a vector ("{D}") are the reader's own.
bool has_markup(const std::string& text) {
    static const std::regex command(R"(\\[A-Za-z]+|[_^]\{)");
    return std::regex_search(text, command);
}

void check_markup(const SolutionDocument& doc, const std::string& what) {
    std::vector<std::string> lines(doc.final_answers.begin(), doc.final_answers.end());
    std::vector<std::string> prose;
    for (const auto& section : doc.sections) {
        prose.push_back(section.heading);
        for (const auto& st : section.steps) {
            for (const Equation& e : st.equations) lines.push_back(e.latex);
            if (st.answer) lines.push_back(*st.answer);
            prose.push_back(st.title);
            prose.push_back(st.explanation);
            if (st.note) prose.push_back(*st.note);
            if (st.table) {
                prose.push_back(st.table->get("caption").as_text());
                for (const core::Value& row : st.table->get("rows").as_list()) {
                    for (const core::Value& c : row.as_list()) {
                        if (c.is_text()) prose.push_back(c.as_text());
                    }
                }
            }
        }
    }
    static const std::regex runs_members(R"(\\sum M_\{[A-Z]+\}\^\{[A-Z]*([A-Z])\1[A-Z]*\})");
    for (const std::string& tex : lines) {
        mathtex::Options o;
        o.font_set = mathtex::FontSet::StixSans;
        const mathtex::Outcome out = mathtex::typeset(tex, o);
        EXPECT_TRUE(out.ok()) << what << ": " << tex << " does not typeset (" << out.error << ")";
        for (const std::string& blank : lost_blanks(tex)) {
            ADD_FAILURE() << what << ": upright text loses its blank: " << blank << " in " << tex;
        }
        EXPECT_FALSE(std::regex_search(tex, runs_members)) << what << ": a portion named by its members: " << tex;
    }
    for (const std::string& text : prose) {
        EXPECT_FALSE(has_markup(text)) << what << ": markup in the text: " << text;
    }
}

struct Family {
    const char* name;
    Generated (*make)(Rng&, const Scale&);
    const std::vector<std::string>* methods;
    const std::vector<std::string>* deflections;
    int count;
};

const std::vector<std::string> ARCH_METHODS{"classical_equilibrium", "force_method", "direct_stiffness"};
const std::vector<std::string> ARCH_DEFLECTIONS{"unit_load"};
const std::vector<std::string> TRUSS_DEFLECTIONS{"unit_load", "from_displacement_method"};

// Each structure by every method its family offers, the deflection methods
// taken in turn.
void sweep(const Family& f, unsigned seed) {
    for (const char* system : {"SI", "US"}) {
        const test_support::UnitsGuard guard(system);
        Rng rng(seed);
        const Scale scale{std::string(system) == "US"};
        for (int k = 0; k < f.count; ++k) {
            const Generated g = f.make(rng, scale);
            const auto cls = engine::classify(g.model);
            ASSERT_TRUE(cls != nullptr) << g.name;
            int solved = 0;
            for (std::size_t m = 0; m < f.methods->size(); ++m) {
                const std::string& method = (*f.methods)[m];
                const std::string& deflection = (*f.deflections)[(m + static_cast<std::size_t>(k)) % f.deflections->size()];
                const std::string what = g.name + " #" + core::num::integer(k) + " (seed " + core::num::integer(seed) +
                                         ", " + system + ") by " + method + " + " + deflection;
                const auto result = solver::methods::run(g.model, *cls, method, deflection);
                if (!result.ok) continue;
                ++solved;
                check_markup(solution::builder::build(g.model, *cls, result, "instructor"), what);
            }
            EXPECT_GT(solved, 0) << g.name << " #" << k << ": no method took it";
        }
    }
}

TEST(PrintedMarkup, BeamsTypesetEveryLine) { sweep({"beam", beam, &BEAM_METHODS, &BEAM_DEFLECTIONS, 10}, 101); }

TEST(PrintedMarkup, SteppedBeamsTypesetEveryLine) {
    sweep({"stepped beam", stepped_beam, &BEAM_METHODS, &BEAM_DEFLECTIONS, 6}, 102);
}

TEST(PrintedMarkup, FramesTypesetEveryLine) {
    sweep({"frame", portal, &FRAME_METHODS, &FRAME_DEFLECTIONS, 8}, 103);
    sweep({"gable", gable, &FRAME_METHODS, &FRAME_DEFLECTIONS, 6}, 104);
}

TEST(PrintedMarkup, TrussesTypesetEveryLine) { sweep({"truss", truss, &TRUSS_METHODS, &TRUSS_DEFLECTIONS, 6}, 105); }

TEST(PrintedMarkup, GerberBeamsAndArchesTypesetEveryLine) {
    sweep({"gerber", gerber, &BEAM_METHODS, &GERBER_SPAN_DEFLECTIONS, 6}, 106);
    sweep({"gerber spans", gerber_spans, &BEAM_METHODS, &GERBER_SPAN_DEFLECTIONS, 6}, 107);
    sweep({"arch", arch, &ARCH_METHODS, &ARCH_DEFLECTIONS, 8}, 108);
}

// A three-hinged arch of many members, a chain A–C–D–E–F on its left: its
// hinge's moment sum names the portion by its first and last joints, and
// typesets.
TEST(PrintedMarkup, AHingesPortionOfManyMembersIsNamedByItsJoints) {
    namespace ms = model::structure;
    const auto member = [](int id, int i, int j, bool hinge) {
        return ms::Member(id, i, j, "auto", false, hinge, 200e6, 0.01, 1e-4);
    };
    const ms::StructuralModel arch(
        {ms::Node(1, 0, 0), ms::Node(2, 12, 0), ms::Node(3, 1, 2), ms::Node(4, 2.5, 3.5), ms::Node(5, 4, 4.5),
         ms::Node(6, 6, 5), ms::Node(7, 9, 4), ms::Node(8, 11, 2)},
        {member(1, 1, 3, false), member(2, 3, 4, false), member(3, 4, 5, false), member(4, 5, 6, true),
         member(5, 6, 7, false), member(6, 7, 8, false), member(7, 8, 2, false)},
        {ms::Support(1, "pin"), ms::Support(2, "pin")}, {ms::NodalLoad(1, 6, 0.0, -20.0), ms::NodalLoad(2, 4, 5.0, 0.0)});
    const auto cls = engine::classify(arch);
    ASSERT_TRUE(cls != nullptr);
    const auto result = solver::methods::run(arch, *cls, "classical_equilibrium", std::string("unit_load"));
    ASSERT_TRUE(result.ok) << result.message;
    const SolutionDocument doc = solution::builder::build(arch, *cls, result, "instructor");
    check_markup(doc, "arch of seven members");
    bool found = false;
    for (const Equation& e : lines_of(doc, "reactions")) {
        if (!starts_with(e.latex, "\\sum M_{")) continue;
        if (e.latex.find("^{") == std::string::npos) continue;
        // Joints 1, 3, 4, 5 and the hinge 6 are A, C, D, E and F.
        EXPECT_EQ(e.latex, "\\sum M_{F}^{A\\ldots F} = 0");
        found = true;
    }
    EXPECT_TRUE(found);
}

// A beam on a pin A at 0, a roller B at 6 m and free to 8 m, by the
// conjugate beam: A stays a pin, the interior support B becomes an internal
// hinge and the free end C a fixed one; each kind is written with its
// blanks in the upright text.
TEST(PrintedMarkup, TheConjugateSupportsKeepTheirBlanks) {
    namespace ms = model::structure;
    const auto member = [](int id, int i, int j) { return ms::Member(id, i, j, "auto", false, false, 200e6, 0.01, 1e-4); };
    const ms::StructuralModel beam({ms::Node(1, 0, 0), ms::Node(2, 6, 0), ms::Node(3, 8, 0)}, {member(1, 1, 2), member(2, 2, 3)},
                                   {ms::Support(1, "pin"), ms::Support(2, "roller")}, {ms::NodalLoad(1, 3, 0.0, -10.0)},
                                   {ms::MemberLoad(1, 1, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 5.0, 5.0)});
    const auto cls = engine::classify(beam);
    ASSERT_TRUE(cls != nullptr);
    const auto result = solver::methods::run(beam, *cls, "classical_equilibrium", std::string("conjugate_beam"));
    ASSERT_TRUE(result.ok) << result.message;
    const SolutionDocument doc = solution::builder::build(beam, *cls, result, "instructor");
    check_markup(doc, "overhanging beam by the conjugate beam");
    const auto* d = doc.section("deflection");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(test_support::latex(d->steps.at(0)),
              (std::vector<std::string>{"\\mathrm{A:\\ pin}", "\\mathrm{B:\\ internal\\ hinge}", "\\mathrm{C:\\ fixed}"}));
}

}  // namespace
