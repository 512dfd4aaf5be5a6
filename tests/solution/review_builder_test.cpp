// Further checks of the worked-solution assembly: the section of a failed
// deflection method, the truss member-behaviour gate and the sign-note
// threshold of the reactions derivation.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/value.hpp"
#include "engine/types.hpp"
#include "model/structure.hpp"
#include "solution/builder.hpp"
#include "solution/deflection_sections.hpp"
#include "solution/equations.hpp"
#include "solution/labels.hpp"
#include "solution/post_sections.hpp"
#include "solver/result.hpp"

namespace {

namespace ms = model::structure;
namespace et = engine::types;
using solution::builder::Ctx;
using solution::schema::Section;
using solution::schema::SolutionDocument;
using solver::result::AnalysisResult;
using solver::result::ReactionEntry;

const std::string EM = "\u2014";

et::Classification classification(std::string stype, std::string configuration,
                                   et::Determinacy d) {
    return et::Classification(std::move(stype), std::move(configuration), "Stable", {}, d, {}, 1,
                              {}, {}, {}, true, false);
}

AnalysisResult result_of(std::string method, std::vector<ReactionEntry> reactions) {
    AnalysisResult r;
    r.ok = true;
    r.primary_method = std::move(method);
    r.reactions = std::move(reactions);
    return r;
}

core::Value failed_deflection(std::string method, std::string message) {
    core::Value::Map m;
    m.insert_or_assign("method", core::Value(std::move(method)));
    m.insert_or_assign("ok", core::Value(false));
    m.insert_or_assign("message", core::Value(std::move(message)));
    return core::Value(std::move(m));
}

struct Fixture {
    ms::StructuralModel model;
    et::Classification cls;
    AnalysisResult result;
    Ctx ctx;

    Fixture(ms::StructuralModel m, et::Classification c, AnalysisResult r)
        : model(std::move(m)),
          cls(std::move(c)),
          result(std::move(r)),
          ctx(model, cls, result, "student", solution::labels::make_labels(model),
              solution::equations::load_labels(model)) {}
};

// Simply supported beam AB, 6 m, 12 kN down at midspan: by hand
// A_y = B_y = 6 kN, A_x = 0.
ms::StructuralModel beam() {
    return ms::StructuralModel({{1, 0.0, 0.0}, {2, 6.0, 0.0}}, {{1, 1, 2}},
                               {{1, "pin"}, {2, "roller", 90.0}}, {},
                               {ms::MemberLoad(1, 1, "point", 3.0, std::nullopt, 0.0, -1.0, 12.0)});
}

AnalysisResult beam_result() {
    return result_of("classical_equilibrium", {{1, "Rx", 0.0, std::nullopt},
                                               {1, "Ry", 6.0, std::nullopt},
                                               {2, "Rn", 6.0, 90.0}});
}

// 3-4-5 truss, 10 kN down at the apex: A_x = 0, A_y = B_y = 5 kN.
ms::StructuralModel truss() {
    return ms::StructuralModel({{1, 0.0, 0.0}, {2, 8.0, 0.0}, {3, 4.0, 3.0}},
                               {ms::Member(1, 1, 2, "truss"), ms::Member(2, 1, 3, "truss"),
                                ms::Member(3, 2, 3, "truss")},
                               {{1, "pin"}, {2, "roller", 90.0}},
                               {ms::NodalLoad(1, 3, 0.0, -10.0)});
}

AnalysisResult truss_result() {
    return result_of("method_of_joints", {{1, "Rx", 0.0, std::nullopt},
                                          {1, "Ry", 5.0, std::nullopt},
                                          {2, "Rn", 5.0, 90.0}});
}

// ---------------------------------------------------------------------------
// Deflection sections

TEST(DeflectionSections, NoRecordGivesNoSectionAndNoGate) {
    Fixture f(beam(), classification("beam", "Simply Supported Beam", {3, 1, 2, 0, 0, 0, 0, ""}),
              beam_result());
    EXPECT_TRUE(solution::deflection_sections::sections(f.ctx, 5).empty());
    EXPECT_FALSE(f.ctx.gates.contains("deflection"));
    EXPECT_FALSE(f.ctx.gates.contains("joint_deflection"));
}

TEST(DeflectionSections, FailedMethodExplainsWhyAndSetsTheGateOfItsType) {
    struct Case {
        bool is_truss;
        const char* gate;
        const char* other_gate;
    };
    for (const Case& c : {Case{false, "deflection", "joint_deflection"},
                          Case{true, "joint_deflection", "deflection"}}) {
        AnalysisResult r = c.is_truss ? truss_result() : beam_result();
        r.deflection = failed_deflection("unit_load", "Member AB has no EI.");
        Fixture f(c.is_truss ? truss() : beam(),
                  c.is_truss ? classification("truss", "Simple Truss", {3, 3, 3, 0, 0, 0, 0, ""})
                             : classification("beam", "Simply Supported Beam",
                                              {3, 1, 2, 0, 0, 0, 0, ""}),
                  r);
        const auto list = solution::deflection_sections::sections(f.ctx, 7);
        ASSERT_EQ(list.size(), 1u) << c.gate;
        EXPECT_EQ(list[0].key, "deflection");
        EXPECT_EQ(list[0].heading, "STEP 7 " + EM + " Deflection");
        ASSERT_EQ(list[0].steps.size(), 1u);
        EXPECT_EQ(list[0].steps[0].title, "Deflection");
        EXPECT_EQ(list[0].steps[0].explanation, "Member AB has no EI.");
        EXPECT_TRUE(f.ctx.gates.at(c.gate)) << c.gate;
        EXPECT_FALSE(f.ctx.gates.contains(c.other_gate)) << c.gate;
        EXPECT_EQ(f.ctx.eq_no, 0);
        EXPECT_EQ(f.ctx.fig_no, 0);
    }
}

TEST(DeflectionSections, FailedMethodStandsBeforeTheDeformedShapeInTheDocument) {
    const ms::StructuralModel model = beam();
    const et::Classification cls =
        classification("beam", "Simply Supported Beam", {3, 1, 2, 0, 0, 0, 0, ""});
    AnalysisResult r = beam_result();
    r.deflection = failed_deflection("unit_load", "No deflection for this beam.");
    const SolutionDocument doc = solution::builder::build(model, cls, r);
    std::vector<std::string> headings;
    for (const Section& s : doc.sections) headings.push_back(s.heading);
    EXPECT_EQ(headings, (std::vector<std::string>{"STEP 1 " + EM + " Structural Classification",
                                                  "STEP 2 " + EM + " Free-Body Diagram",
                                                  "STEP 3 " + EM + " Support Reactions",
                                                  "STEP 4 " + EM + " Deflection",
                                                  "STEP 5 " + EM + " Deformed Shape",
                                                  "STEP 6 " + EM + " Verification"}));
    EXPECT_TRUE(doc.completeness.at("deflection"));
}

// ---------------------------------------------------------------------------
// Truss member behaviour

TEST(TrussBehaviour, HeadingByLoadTransferAndTheShearDiagramGate) {
    {
        Fixture f(truss(), classification("truss", "Simple Truss", {3, 3, 3, 0, 0, 0, 0, ""}),
                  truss_result());
        const Section s = solution::post_sections::truss_behaviour(f.ctx);
        EXPECT_EQ(s.key, "truss_behaviour");
        EXPECT_EQ(s.heading, "STEP 2 " + EM + " Ideal Truss Member Behaviour");
        ASSERT_TRUE(f.ctx.gates.contains("sfd"));
        EXPECT_FALSE(f.ctx.gates.at("sfd"));
    }
    {
        AnalysisResult r = truss_result();
        r.record.as_map().insert_or_assign("member_load_transfer", core::Value(core::Value::List{}));
        Fixture f(truss(), classification("truss", "Simple Truss", {3, 3, 3, 0, 0, 0, 0, ""}), r);
        f.ctx.gates.insert_or_assign("sfd", true);  // set earlier: left as it is
        const Section s = solution::post_sections::truss_behaviour(f.ctx);
        EXPECT_EQ(s.heading, "STEP 2 " + EM + " Truss Members and Loads Between Joints");
        EXPECT_TRUE(f.ctx.gates.at("sfd"));
    }
}

// ---------------------------------------------------------------------------
// Reactions: the negative-sign note is strict at -1e-9

TEST(ReactionsByEquilibrium, SignNoteThresholdIsStrict) {
    // Cantilever fixed at A (0, 0), free end B (2, 0), a horizontal force fx
    // at B only: by hand A_x = -fx, A_y = 0, M_A = 0.
    struct Case {
        double fx;
        bool note;
    };
    for (const Case& c : {Case{1e-9, false}, Case{1.1e-9, true}, Case{-5.0, false}}) {
        const ms::StructuralModel model({{1, 0.0, 0.0}, {2, 2.0, 0.0}}, {{1, 1, 2}},
                                        {{1, "fixed"}}, {ms::NodalLoad(1, 2, c.fx, 0.0)});
        Fixture f(model, classification("beam", "Cantilever", {3, 1, 2, 0, 0, 0, 0, ""}),
                  result_of("classical_equilibrium", {{1, "Rx", -c.fx, std::nullopt},
                                                      {1, "Ry", 0.0, std::nullopt},
                                                      {1, "Mz", 0.0, std::nullopt}}));
        const Section s = solution::builder::reactions_by_equilibrium(f.ctx, 3);
        const auto& horizontal = s.steps.at(3);
        ASSERT_EQ(horizontal.title, "Sum of horizontal forces");
        EXPECT_EQ(horizontal.note.has_value(), c.note) << c.fx;
        for (std::size_t k = 1; k < 3; ++k) EXPECT_FALSE(s.steps[k].note.has_value()) << c.fx;
    }
}

}  // namespace
