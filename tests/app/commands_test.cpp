// The analysis commands: the model fingerprint and its stale-solution text,
// and the forwarding of classify / run_analysis / build_solution to the
// classifier, the solver entry and the worked-solution builder.

#include "app/commands.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "engine/engine.hpp"
#include "solution/builder.hpp"
#include "solver/methods/entry.hpp"

namespace {

namespace ac = app::commands;
namespace ms = model::structure;

using ms::CableSpec;
using ms::Member;
using ms::MemberLoad;
using ms::ModelChanges;
using ms::NodalLoad;
using ms::Node;
using ms::StructuralModel;
using ms::Support;

// ---------------------------------------------------------------------------
// SHA-1 primitive against the published test vectors.

TEST(Sha1, PublishedVectors) {
    struct Case {
        std::string input;
        const char* digest;
    };
    const std::vector<Case> cases = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        // Two 64-byte blocks after padding.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ac::detail::sha1_hex(c.input), c.digest) << "input size " << c.input.size();
    }
}

TEST(StaleSolutionMessage, ExactTextWithEmDash) {
    EXPECT_EQ(ac::STALE_SOLUTION_MESSAGE,
              "Model changed since this solution \xE2\x80\x94 run the analysis again.");
}

// ---------------------------------------------------------------------------
// Fingerprint

// A model that uses every record kind and sets every field to a value that
// differs from its default, so that each field can be changed on its own.
StructuralModel full_model() {
    std::vector<Node> nodes = {Node(1, 0.0, 0.0), Node(2, 4.0, 0.0), Node(3, 4.0, 3.0)};
    std::vector<Member> members = {
        Member(1, 1, 2, "auto", false, true, 2.0e8, 0.01, 8.0e-5, "W300x200", "A992"),
        Member(2, 2, 3, "truss", true, false, 2.1e8, 0.02, 9.0e-5, "L75x75x8", "S275"),
    };
    std::vector<Support> supports = {Support(1, "pin", 90.0, {"Rx"}),
                                     Support(3, "roller", 45.0, {})};
    std::vector<NodalLoad> nodal = {NodalLoad(1, 2, 1.5, -10.0, 2.5, "P_{1}", "Dead")};
    std::vector<MemberLoad> member_loads = {
        MemberLoad(1, 1, "linear", 0.5, 3.5, 0.1, -1.0, 7.0, 4.0, 6.0, "w_{1}", "Live")};
    CableSpec cable("parabolic", {1, 2, 3}, 1.2, 2.0, 3.0);
    return StructuralModel(nodes, members, supports, nodal, member_loads, std::string("frame"),
                           "Case 1", "My frame", cable, {"issue"}, {"warning"});
}

StructuralModel with_changes(const StructuralModel& base, const ModelChanges& changes) {
    return *base.replace(changes);
}

bool is_lower_hex_40(const std::string& s) {
    if (s.size() != 40) return false;
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

TEST(ModelFingerprint, FortyLowerHexAndStable) {
    const StructuralModel m = full_model();
    const std::string a = ac::model_fingerprint(m);
    EXPECT_TRUE(is_lower_hex_40(a)) << a;
    EXPECT_EQ(ac::model_fingerprint(m), a);
    // A copy built separately from the same values.
    EXPECT_EQ(ac::model_fingerprint(full_model()), a);
    // It is the digest of the canonical text.
    EXPECT_EQ(a, ac::detail::sha1_hex(ac::detail::fingerprint_text(m)));
}

TEST(ModelFingerprint, ModelWithoutTypeCableOrLoads) {
    const StructuralModel bare({Node(1, 0.0, 0.0), Node(2, 5.0, 0.0)}, {Member(1, 1, 2)},
                               {Support(1, "fixed")});
    const std::string fp = ac::model_fingerprint(bare);
    EXPECT_TRUE(is_lower_hex_40(fp)) << fp;
    EXPECT_EQ(ac::model_fingerprint(bare), fp);
    const StructuralModel empty({}, {}, {});
    EXPECT_TRUE(is_lower_hex_40(ac::model_fingerprint(empty)));
    EXPECT_NE(ac::model_fingerprint(empty), fp);
}

TEST(ModelFingerprint, IgnoresTitleLoadCaseNameIssuesAndWarnings) {
    const StructuralModel base = full_model();
    const std::string fp = ac::model_fingerprint(base);
    const std::vector<std::pair<const char*, ModelChanges>> cases = {
        {"title", ModelChanges{.title = std::string("Renamed project")}},
        {"load_case_name", ModelChanges{.load_case_name = std::string("Other case")}},
        {"input_issues", ModelChanges{.input_issues = std::vector<std::string>{"a", "b"}}},
        {"input_warnings", ModelChanges{.input_warnings = std::vector<std::string>{}}},
    };
    for (const auto& [name, changes] : cases) {
        EXPECT_EQ(ac::model_fingerprint(with_changes(base, changes)), fp) << name;
    }
}

// Every field of every record takes part: changing any one of them alone
// changes the fingerprint.
TEST(ModelFingerprint, EveryInputFieldChangesIt) {
    const StructuralModel base = full_model();
    const std::string fp = ac::model_fingerprint(base);
    const double up = std::numeric_limits<double>::infinity();

    auto node_edit = [&](std::function<void(Node::Fields&)> edit) {
        std::vector<Node> v = base.nodes();
        v[1] = v[1].with(edit);
        return ModelChanges{.nodes = v};
    };
    auto member_edit = [&](std::function<void(Member::Fields&)> edit) {
        std::vector<Member> v = base.members();
        v[0] = v[0].with(edit);
        return ModelChanges{.members = v};
    };
    auto support_edit = [&](std::function<void(Support::Fields&)> edit) {
        std::vector<Support> v = base.supports();
        v[0] = v[0].with(edit);
        return ModelChanges{.supports = v};
    };
    auto nodal_edit = [&](std::function<void(NodalLoad::Fields&)> edit) {
        std::vector<NodalLoad> v = base.nodal_loads();
        v[0] = v[0].with(edit);
        return ModelChanges{.nodal_loads = v};
    };
    auto mload_edit = [&](std::function<void(MemberLoad::Fields&)> edit) {
        std::vector<MemberLoad> v = base.member_loads();
        v[0] = v[0].with(edit);
        return ModelChanges{.member_loads = v};
    };
    auto cable_edit = [&](std::function<void(CableSpec::Fields&)> edit) {
        return ModelChanges{.cable = std::optional<CableSpec>(base.cable()->with(edit))};
    };

    const std::vector<std::pair<const char*, ModelChanges>> cases = {
        // Joints: a coordinate one step of a double away.
        {"node id", node_edit([](auto& f) { f.id = 7; })},
        {"node x by one ulp", node_edit([&](auto& f) { f.x = std::nextafter(f.x, up); })},
        {"node y by one ulp", node_edit([&](auto& f) { f.y = std::nextafter(f.y, -up); })},
        {"node y from zero to the smallest subnormal",
         ModelChanges{.nodes = std::vector<Node>{Node(1, 0.0, std::nextafter(0.0, 1.0)),
                                                 base.nodes()[1], base.nodes()[2]}}},
        // Members.
        {"member id", member_edit([](auto& f) { f.id = 9; })},
        {"member i", member_edit([](auto& f) { f.i = 3; })},
        {"member j", member_edit([](auto& f) { f.j = 3; })},
        {"member role", member_edit([](auto& f) { f.role = "truss"; })},
        {"member release_i", member_edit([](auto& f) { f.release_i = true; })},
        {"member release_j", member_edit([](auto& f) { f.release_j = false; })},
        {"member E", member_edit([&](auto& f) { f.E = std::nextafter(*f.E, up); })},
        {"member E unset", member_edit([](auto& f) { f.E.reset(); })},
        {"member A", member_edit([](auto& f) { f.A = 0.011; })},
        {"member A unset", member_edit([](auto& f) { f.A.reset(); })},
        {"member I", member_edit([](auto& f) { f.I = 8.5e-5; })},
        {"member I unset", member_edit([](auto& f) { f.I.reset(); })},
        {"member section name", member_edit([](auto& f) { f.section_name = "W300x201"; })},
        {"member material name", member_edit([](auto& f) { f.material_name = "A36"; })},
        {"member order",
         ModelChanges{.members = std::vector<Member>{base.members()[1], base.members()[0]}}},
        // Supports.
        {"support node", support_edit([](auto& f) { f.node = 2; })},
        {"support kind", support_edit([](auto& f) { f.kind = "fixed"; })},
        {"support angle", support_edit([](auto& f) { f.angle_deg = 90.5; })},
        {"support released emptied", support_edit([](auto& f) { f.released.clear(); })},
        {"support released other component",
         support_edit([](auto& f) { f.released = {"Ry"}; })},
        {"support order",
         ModelChanges{.supports = std::vector<Support>{base.supports()[1], base.supports()[0]}}},
        // Joint loads.
        {"nodal load id", nodal_edit([](auto& f) { f.id = 5; })},
        {"nodal load node", nodal_edit([](auto& f) { f.node = 3; })},
        {"nodal load fx", nodal_edit([](auto& f) { f.fx = 1.25; })},
        {"nodal load fy", nodal_edit([](auto& f) { f.fy = -10.5; })},
        {"nodal load mz", nodal_edit([](auto& f) { f.mz = -2.5; })},
        {"nodal load label", nodal_edit([](auto& f) { f.label = "P_{2}"; })},
        {"nodal load case", nodal_edit([](auto& f) { f.case_ = "Live"; })},
        // Member loads.
        {"member load id", mload_edit([](auto& f) { f.id = 4; })},
        {"member load member", mload_edit([](auto& f) { f.member = 2; })},
        {"member load kind", mload_edit([](auto& f) { f.kind = "parabolic"; })},
        {"member load a", mload_edit([](auto& f) { f.a = 0.75; })},
        {"member load b", mload_edit([](auto& f) { f.b = 3.75; })},
        {"member load b unset", mload_edit([](auto& f) { f.b.reset(); })},
        {"member load dx", mload_edit([](auto& f) { f.dx = 0.0; })},
        {"member load dy", mload_edit([](auto& f) { f.dy = 1.0; })},
        {"member load p", mload_edit([](auto& f) { f.p = 8.0; })},
        {"member load w1", mload_edit([](auto& f) { f.w1 = 4.5; })},
        {"member load w2", mload_edit([](auto& f) { f.w2 = 6.5; })},
        {"member load label", mload_edit([](auto& f) { f.label = "w_{2}"; })},
        {"member load case", mload_edit([](auto& f) { f.case_ = "Dead"; })},
        // Declared type and cable.
        {"declared type other", ModelChanges{.declared_type = std::optional<std::string>("beam")}},
        {"declared type absent", ModelChanges{.declared_type = std::optional<std::string>()}},
        {"cable kind", cable_edit([](auto& f) { f.kind = "catenary"; })},
        {"cable nodes", cable_edit([](auto& f) { f.nodes = {1, 3}; })},
        {"cable sag", cable_edit([](auto& f) { f.sag = 1.25; })},
        {"cable sag_x", cable_edit([](auto& f) { f.sag_x = 2.5; })},
        {"cable w", cable_edit([](auto& f) { f.w = 3.5; })},
        {"cable absent", ModelChanges{.cable = std::optional<CableSpec>()}},
    };
    for (const auto& [name, changes] : cases) {
        const StructuralModel changed = with_changes(base, changes);
        ASSERT_FALSE(changed == base) << name << ": the case changes nothing";
        EXPECT_NE(ac::model_fingerprint(changed), fp) << name;
    }
}

// Texts are quoted in full, so a text ending cannot pass for the next field.
TEST(ModelFingerprint, TextsCannotRunIntoEachOther) {
    const std::vector<Node> nodes = {Node(1, 0.0, 0.0), Node(2, 4.0, 0.0)};
    const StructuralModel a(nodes, {Member(1, 1, 2, "auto", false, false, {}, {}, {}, "ab", "")},
                            {});
    const StructuralModel b(nodes, {Member(1, 1, 2, "auto", false, false, {}, {}, {}, "a", "b")},
                            {});
    EXPECT_NE(ac::model_fingerprint(a), ac::model_fingerprint(b));
    // An empty load list and a load with no values are not the same input.
    const StructuralModel c(nodes, {Member(1, 1, 2)}, {}, {NodalLoad(1, 2)});
    const StructuralModel d(nodes, {Member(1, 1, 2)}, {});
    EXPECT_NE(ac::model_fingerprint(c), ac::model_fingerprint(d));
}

// ---------------------------------------------------------------------------
// Forwarding to the classifier, the solver entry and the builder

using engine::types::Classification;
using engine::types::ClassificationPtr;

// Simply supported beam AB, 6 m, pin at A and roller at B, a 12 kN point
// load 2 m from A and 4 kN/m over the span.
StructuralModel simple_beam() {
    return StructuralModel(
        {Node(1, 0.0, 0.0), Node(2, 6.0, 0.0)},
        {Member(1, 1, 2, "auto", false, false, 2.0e8, 0.01, 8.0e-5)},
        {Support(1, "pin"), Support(2, "roller")}, {},
        {MemberLoad(1, 1, "point", 2.0, std::nullopt, 0.0, -1.0, 12.0),
         MemberLoad(2, 1, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 4.0, 4.0)});
}

// The same beam on a single roller: a mechanism.
StructuralModel beam_on_one_roller() {
    return StructuralModel({Node(1, 0.0, 0.0), Node(2, 6.0, 0.0)},
                           {Member(1, 1, 2, "auto", false, false, 2.0e8, 0.01, 8.0e-5)},
                           {Support(1, "roller")},
                           {NodalLoad(1, 2, 0.0, -10.0)});
}

// A copy of `c` with another configuration name, or blocked with reasons.
ClassificationPtr edited(const Classification& c, std::string configuration,
                         std::optional<std::vector<std::string>> blocked_reasons = {}) {
    const bool blocked = blocked_reasons.has_value();
    return std::make_shared<const Classification>(
        c.structure_type(), std::move(configuration), blocked ? "Unstable" : c.stability(),
        blocked ? *blocked_reasons : c.stability_reasons(), c.determinacy(),
        c.characteristics(), c.spans(), c.methods(), c.issues(), c.warnings(),
        blocked ? false : c.can_analyze(), c.assumes_constant_EI());
}

const std::string MUST_BE_STABLE(solver::methods::MUST_BE_STABLE);

TEST(Classify, ReturnsTheClassifiersAnswer) {
    for (const StructuralModel& m :
         {simple_beam(), beam_on_one_roller(), StructuralModel({}, {}, {})}) {
        const ClassificationPtr ours = ac::classify(m);
        ASSERT_TRUE(ours);
        EXPECT_EQ(*ours, *engine::classify(m));
    }
    EXPECT_EQ(ac::classify(simple_beam())->configuration(), "Simply Supported Beam");
}

TEST(RunAnalysis, GivenClassificationIsUsedUnchanged) {
    const StructuralModel m = simple_beam();
    // The model itself can be analysed ...
    ASSERT_TRUE(ac::run_analysis(m, "direct_stiffness")->ok);
    // ... but a given classification is believed, not checked against it.
    const ClassificationPtr blocked = edited(*ac::classify(m), "Simply Supported Beam",
                                             std::vector<std::string>{"Reason one.", "Reason two."});
    const auto r = ac::run_analysis(m, "direct_stiffness", std::nullopt, std::nullopt, blocked);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->message, MUST_BE_STABLE + "Reason one. Reason two.");
}

TEST(RunAnalysis, UnstableModelComesBackAsFailedResult) {
    const StructuralModel m = beam_on_one_roller();
    const ClassificationPtr cls = engine::classify(m);
    ASSERT_FALSE(cls->can_analyze());
    ASSERT_FALSE(cls->stability_reasons().empty());
    std::string reasons;
    for (const std::string& s : cls->stability_reasons()) {
        if (!reasons.empty()) reasons += " ";
        reasons += s;
    }
    // Any method code: the refusal is the stability message, never an error.
    for (const char* code : {"direct_stiffness", "no_such_method"}) {
        solver::result::AnalysisResultPtr r;
        ASSERT_NO_THROW(r = ac::run_analysis(m, code)) << code;
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->ok) << code;
        EXPECT_EQ(r->message, MUST_BE_STABLE + reasons) << code;
    }
}

TEST(RunAnalysis, CodesAndOptionsReachTheSolverEntryUnchanged) {
    const StructuralModel m = simple_beam();
    const ClassificationPtr cls = engine::classify(m);
    // Without options the entry's defaults apply.
    const auto plain = ac::run_analysis(m, "direct_stiffness");
    ASSERT_TRUE(plain->ok) << plain->message;
    EXPECT_EQ(*plain, solver::methods::run(m, *cls, "direct_stiffness"));
    EXPECT_EQ(*plain, *ac::run_analysis(m, "direct_stiffness", std::nullopt,
                                        solver::methods::AnalysisOptions{}, cls));
    EXPECT_FALSE(plain->deflection_method.has_value());
    // A deflection method travels with the request.
    const auto with_defl = ac::run_analysis(m, "direct_stiffness",
                                            std::string("from_displacement_method"));
    EXPECT_EQ(*with_defl,
              solver::methods::run(m, *cls, "direct_stiffness",
                                   std::string("from_displacement_method")));
    EXPECT_EQ(with_defl->deflection_method, std::optional<std::string>("from_displacement_method"));
    // Codes are not validated here: the entry refuses an unknown one.
    const auto unknown = ac::run_analysis(m, "no_such_method", std::nullopt, std::nullopt, cls);
    EXPECT_FALSE(unknown->ok);
    EXPECT_EQ(unknown->message, solver::methods::NOT_AVAILABLE);
    EXPECT_EQ(unknown->primary_method, "no_such_method");
}

TEST(BuildSolution, ModeDefaultsToStudentAndIsPassedOn) {
    const StructuralModel m = simple_beam();
    const ClassificationPtr cls = engine::classify(m);
    const auto r = ac::run_analysis(m, "direct_stiffness", std::nullopt, std::nullopt, cls);
    ASSERT_TRUE(r->ok) << r->message;

    const auto student = ac::build_solution(m, *r);
    ASSERT_TRUE(student);
    EXPECT_EQ(student->mode, "student");
    EXPECT_EQ(*student, solution::builder::build(m, *cls, *r, "student"));

    for (const char* mode : {"compact", "developer", "instructor"}) {
        const auto doc = ac::build_solution(m, *r, mode, cls);
        EXPECT_EQ(doc->mode, mode);
        EXPECT_EQ(*doc, solution::builder::build(m, *cls, *r, mode)) << mode;
    }
}

TEST(BuildSolution, GivenClassificationIsUsedUnchanged) {
    const StructuralModel m = simple_beam();
    const ClassificationPtr cls = engine::classify(m);
    const auto r = ac::run_analysis(m, "direct_stiffness", std::nullopt, std::nullopt, cls);
    ASSERT_TRUE(r->ok) << r->message;

    // Without a classification the model is classified here.
    EXPECT_EQ(ac::build_solution(m, *r)->cover.structure,
              std::optional<std::string>("Simply Supported Beam"));
    // A given one is used as it is.
    const auto doc = ac::build_solution(m, *r, "student", edited(*cls, "Given configuration"));
    EXPECT_EQ(doc->cover.structure, std::optional<std::string>("Given configuration"));
}

TEST(BuildSolution, BuilderErrorsReachTheCaller) {
    const StructuralModel m = simple_beam();
    auto r = *ac::run_analysis(m, "direct_stiffness");
    ASSERT_TRUE(r.ok) << r.message;
    // The primary method must be a catalogue code; the builder fails otherwise.
    r.primary_method = "no_such_method";
    EXPECT_THROW(ac::build_solution(m, r), core::KeyError);
}

}  // namespace
