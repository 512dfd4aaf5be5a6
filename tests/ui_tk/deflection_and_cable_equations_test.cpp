// Every equation, step answer and final answer of the deflection sections
// and of the cable worked solution typesets without the plain-text fallback.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "mathtex/typeset.hpp"
#include "support/structures.hpp"
#include "support/worked_solutions.hpp"

namespace ac = app::commands;
namespace ms = model::structure;

namespace {

void expect_all_typeset(const ms::StructuralModel& m, const char* primary,
                        std::optional<std::string> deflection, const char* name,
                        const char* only_section = nullptr) {
    SCOPED_TRACE(name);
    const auto doc = test_support::worked_solution(m, primary, {.deflection = deflection});
    ASSERT_TRUE(doc);
    std::vector<std::string> markup(doc->final_answers.begin(), doc->final_answers.end());
    int in_section = 0;
    for (const auto& section : doc->sections) {
        if (only_section != nullptr && section.key != only_section) continue;
        for (const auto& step : section.steps) {
            for (const auto& eq : step.equations) markup.push_back(eq.latex);
            if (step.answer) markup.push_back(*step.answer);
            for (const auto& c : step.checks) markup.push_back(c.statement);
            ++in_section;
        }
    }
    EXPECT_GT(in_section, 0);
    for (const std::string& tex : markup) {
        mathtex::Options o;
        o.font_set = mathtex::FontSet::StixSans;
        const mathtex::Outcome out = mathtex::typeset(tex, o);
        EXPECT_TRUE(out.ok()) << tex << ": " << out.error;
    }
}

ms::StructuralModel span8(bool section) {
    const auto mem = section ? ms::Member(1, 1, 2, "auto", false, false, 200e6, 0.01, 2e-4)
                             : ms::Member(1, 1, 2, "auto", false, false);
    return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 8, 0)}, {mem},
                               {ms::Support(1, "pin"), ms::Support(2, "roller")}, {},
                               {test_support::udl(1, 1, 8.0, 15.0)});
}

ms::StructuralModel l_frame() {
    return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 0, 5), ms::Node(3, 4, 5)},
                               {ms::Member(1, 1, 2), ms::Member(2, 2, 3)},
                               {ms::Support(1, "fixed")}, {ms::NodalLoad(1, 3, 0.0, -12.0)});
}

ms::StructuralModel cable(const std::string& kind, double sag, double w) {
    std::vector<ms::Node> nodes;
    std::vector<ms::Member> members;
    for (int k = 0; k <= 4; ++k) {
        const double x = 20.0 * k;
        nodes.emplace_back(k + 1, x, -20.0 * x * (80 - x) / 6400);
        if (k > 0) members.emplace_back(k, k, k + 1);
    }
    return ms::StructuralModel(nodes, members, {ms::Support(1, "pin"), ms::Support(5, "pin")}, {},
                               {}, std::nullopt, ms::DEFAULT_LOAD_CASE_NAME, "",
                               ms::CableSpec(kind, {1, 2, 3, 4, 5}, sag, 40.0, w));
}

}  // namespace

TEST(DeflectionAndCableEquations, EveryDeflectionMethod) {
    for (bool section : {false, true}) {
        for (const char* method : {"double_integration", "moment_area", "conjugate_beam",
                                   "unit_load", "castigliano_deflection",
                                   "from_displacement_method"}) {
            expect_all_typeset(span8(section), "classical_equilibrium", std::string(method), method,
                               "deflection");
        }
    }
    expect_all_typeset(l_frame(), "classical_equilibrium", std::string("unit_load"), "L-frame",
                       "deflection");
    expect_all_typeset(test_support::pratt_truss(), "method_of_joints", std::string("unit_load"),
                       "truss", "deflection");
}

TEST(DeflectionAndCableEquations, CableDocuments) {
    expect_all_typeset(cable("parabolic", 5.0, 10.0), "cable_analysis", std::nullopt, "parabolic");
    expect_all_typeset(cable("catenary", 8.0, 0.5), "cable_analysis", std::nullopt, "catenary");
}
