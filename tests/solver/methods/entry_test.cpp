// The solver entry: stability gate, registry, error mapping, stamps, loads
// between truss joints and the hand-off to the shared finishing, with
// stand-in methods where the real ones are not needed.
#include "solver/methods/entry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "core/value.hpp"
#include "engine/types.hpp"
#include "model/structure.hpp"
#include "solver/methods/common.hpp"
#include "solver/methods/equilibrium.hpp"
#include "solver/methods/force_method.hpp"
#include "solver/methods/options.hpp"
#include "solver/methods/stiffness.hpp"
#include "solver/result.hpp"
#include "solver/truss_member_loads.hpp"
#include "support/temp_log.hpp"
#include "support/structures.hpp"

namespace {

using namespace model::structure;
using engine::types::Classification;
using engine::types::Determinacy;
using solver::methods::AnalysisOptions;
using solver::methods::MethodFn;
using solver::methods::RegistryEntry;
using solver::methods::detail::run_with;
using solver::result::AnalysisResult;

using test_support::beam_member;
using test_support::classification;

// Withheld results are logged into a private folder.
[[maybe_unused]] const auto* const kLog = test_support::temp_log();

const std::string kUnstable = "The structure must be stable before it can be analysed. ";
const std::string kNotAvailable = "This analysis method is not available for the structure.";
const std::string kNoUnique =
    "The equations for this structure have no unique solution. Check the supports and hinges.";

Classification cls_of(const std::string& stype, bool can_analyze = true,
                      std::vector<std::string> reasons = {}, std::vector<std::string> issues = {},
                      bool constant_EI = false) {
    return Classification(stype, "Test structure", can_analyze ? "Stable" : "Unstable",
                          std::move(reasons), Determinacy(0, 0, 0, 0, 0, 0, 0, ""), {}, 1, {},
                          std::move(issues), {}, can_analyze, constant_EI);
}

// Simply supported 6 m beam, 20 kN down at mid-span, load case "Dead".
StructuralModel simple_beam() { return test_support::simple_beam(test_support::kI, "Dead"); }

// Its statics by hand, times (1 + error).
AnalysisResult simple_beam_answer(double error = 0.0) {
    return test_support::simple_beam_answer("", error);
}

// A stand-in method that counts its calls and remembers what it was given.
struct Spy {
    int calls = 0;
    AnalysisOptions options{};
    std::size_t member_loads_seen = 0;
    std::function<AnalysisResult(const StructuralModel&)> answer =
        [](const StructuralModel&) { return simple_beam_answer(); };

    MethodFn fn() {
        return [this](const StructuralModel& m, const Classification&, const AnalysisOptions& o) {
            ++calls;
            options = o;
            member_loads_seen = m.member_loads().size();
            return answer(m);
        };
    }
};

// A one-row registry; `code` is a literal, so the row's view stays valid.
std::vector<RegistryEntry> registry_with(std::string_view code, MethodFn fn) {
    return {{code, "test", "solve", std::move(fn)}};
}

// ---------------------------------------------------------------------------
// Registry

TEST(MethodRegistry, HoldsExactlyTheSixteenPrimaryCodes) {
    const std::set<std::string> expected{
        "classical_equilibrium", "method_of_joints",   "method_of_sections",
        "tension_coefficients",  "equilibrium_matrix", "force_method",
        "flexibility_matrix",    "castigliano",        "three_moment",
        "slope_deflection",      "moment_distribution", "kani",
        "direct_stiffness",      "portal_method",      "cantilever_method",
        "cable_analysis"};
    std::set<std::string> codes;
    for (const RegistryEntry& e : solver::methods::_REGISTRY) codes.insert(std::string(e.code));
    EXPECT_EQ(solver::methods::_REGISTRY.size(), 16u);
    EXPECT_EQ(codes, expected);
    // The three force-method codes share one module and function.
    for (const RegistryEntry& e : solver::methods::_REGISTRY) {
        if (e.code == "flexibility_matrix" || e.code == "castigliano") {
            EXPECT_EQ(e.module, "force_method");
            EXPECT_EQ(e.function, "solve");
        }
    }
}

TEST(MethodRegistry, DispatchFindsRegisteredMethodsOnly) {
    const MethodFn fn = solver::methods::_dispatch("direct_stiffness");
    ASSERT_TRUE(static_cast<bool>(fn));
    const StructuralModel m = simple_beam();
    EXPECT_TRUE(fn(m, cls_of("beam"), AnalysisOptions{}).ok);
    for (const char* code : {"moment_area", "no_such_method", "beam_sections"}) {
        EXPECT_THROW(solver::methods::_dispatch(code), core::KeyError) << code;
    }
}

// ---------------------------------------------------------------------------
// Refusals

TEST(SolverRun, CodesTheRegistryCannotRunAreRefused) {
    const StructuralModel m = simple_beam();
    // A deflection code, an unknown code, and a code whose method is missing.
    std::vector<std::string> codes{"moment_area", "no_such_method"};
    for (const RegistryEntry& e : solver::methods::_REGISTRY) {
        if (!e.fn) codes.emplace_back(e.code);
    }
    for (const std::string& code : codes) {
        const AnalysisResult r = solver::methods::run(m, cls_of("beam"), code);
        EXPECT_FALSE(r.ok) << code;
        EXPECT_EQ(r.message, kNotAvailable) << code;
        EXPECT_EQ(r.primary_method, code) << code;
        EXPECT_EQ(r.structure_type, "beam") << code;
        EXPECT_TRUE(r.reactions.empty()) << code;
        EXPECT_EQ(r.load_case_name, "") << code;
    }
}

TEST(SolverRun, StabilityGateComesFirst) {
    struct Case {
        std::vector<std::string> reasons;
        std::vector<std::string> issues;
        std::string message;
    };
    const std::vector<Case> cases{
        {{"Joint B can move.", "Too few supports."}, {"ignored issue"},
         kUnstable + "Joint B can move. Too few supports."},
        {{}, {"Member 2 has no length.", "Load on nothing."},
         kUnstable + "Member 2 has no length. Load on nothing."},
        {{}, {}, kUnstable},
    };
    for (const Case& c : cases) {
        Spy spy;
        const auto reg = registry_with("classical_equilibrium", spy.fn());
        for (const char* code : {"beam_sections", "no_such_method"}) {
            const AnalysisResult r =
                run_with(reg, simple_beam(), cls_of("beam", false, c.reasons, c.issues), code);
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.message, c.message);
            EXPECT_EQ(r.primary_method, code == std::string("beam_sections")
                                            ? "classical_equilibrium"
                                            : "no_such_method");
        }
        EXPECT_EQ(spy.calls, 0);
    }
}

TEST(SolverRun, ValueAndArithmeticErrorsBecomeMessages) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        std::string message;
    };
    const std::string statics =
        "The structure is not statically determinate or not stable; equilibrium alone has no "
        "unique solution.";
    const std::vector<Case> cases{
        {"statics", [&] { throw core::StaticsError(statics); }, statics},
        {"singular", [] { throw core::SingularMatrixError("Singular matrix"); }, kNoUnique},
        {"matrix in capitals", [] { throw core::ValueError("Stiffness MATRIX is bad"); },
         kNoUnique},
        {"empty value error", [] { throw core::ValueError(""); }, kNoUnique},
        {"advice to use the stiffness method",
         [] { throw core::ValueError(std::string(solver::methods::force_method::NO_SUITABLE_REDUNDANTS)); },
         std::string(solver::methods::force_method::NO_SUITABLE_REDUNDANTS)},
        {"plain value error", [] { throw core::ValueError("Select one to three members."); },
         "Select one to three members."},
        {"division", [] { throw core::ZeroDivisionError("float division by zero"); },
         "float division by zero"},
        {"empty arithmetic", [] { throw core::ArithmeticError(""); }, kNoUnique},
        {"overflow", [] { throw core::OverflowError("math range error"); }, "math range error"},
        {"deflection kind", [] { throw core::DeflectionUnavailable("Not here."); }, "Not here."},
    };
    for (const Case& c : cases) {
        const auto reg = registry_with(
            "force_method", [&](const StructuralModel&, const Classification&,
                                const AnalysisOptions&) -> AnalysisResult {
                c.raise();
                return AnalysisResult{true};
            });
        const AnalysisResult r = run_with(reg, simple_beam(), cls_of("beam"), "force_method");
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
        EXPECT_EQ(r.primary_method, "force_method") << c.name;
        EXPECT_EQ(r.load_case_name, "") << c.name;
        EXPECT_TRUE(r.checks.as_map().empty()) << c.name;
    }
}

TEST(SolverRun, OtherErrorsPassToTheCaller) {
    auto raising = [](auto make) {
        return registry_with("kani", [make](const StructuralModel&, const Classification&,
                                            const AnalysisOptions&) -> AnalysisResult {
            throw make();
        });
    };
    const auto internal = raising([] { return std::out_of_range("vector::_M_range_check"); });
    EXPECT_THROW(run_with(internal, simple_beam(), cls_of("beam"), "kani"), std::out_of_range);
    const auto std_invalid = raising([] { return std::invalid_argument("stoi"); });
    EXPECT_THROW(run_with(std_invalid, simple_beam(), cls_of("beam"), "kani"),
                 std::invalid_argument);
}

TEST(SolverRun, MissingJointsAndMembersAreRefusedNotRaised) {
    // The classification called each model analysable, so a key the
    // analysis cannot find is the program's fault: a refusal, never an
    // error (the error itself goes to the log).
    const std::string missing(solver::methods::MISSING_PART);

    // A method that asks for a joint the model does not hold: a cable
    // method on a cable of one joint, looking for the joint before it.
    StructuralModel::Fields f;
    f.nodes = {Node(1, 0.0, 0.0)};
    f.supports = {Support(1, "pin")};
    f.cable = CableSpec("parabolic", {1}, -2.0, 0.0);
    const StructuralModel one_joint_cable(f);
    const auto cable = registry_with(
        "cable_analysis",
        [](const StructuralModel& m, const Classification&, const AnalysisOptions&) {
            (void)m.node(m.cable()->nodes().front() - 1);
            return AnalysisResult{true};
        });
    AnalysisResult r = run_with(cable, one_joint_cable, cls_of("cable"), "cable_analysis");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, missing);
    EXPECT_EQ(r.primary_method, "cable_analysis");

    // A method whose reaction names joint 0, which only the shared
    // finishing looks up (its equilibrium checks).
    Spy spy;
    spy.answer = [](const StructuralModel&) {
        AnalysisResult a = simple_beam_answer();
        a.reactions.push_back({0, "Ry", 0.0, std::nullopt});
        return a;
    };
    r = run_with(registry_with("three_moment", spy.fn()), simple_beam(), cls_of("beam"),
                 "three_moment");
    EXPECT_EQ(spy.calls, 1);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, missing);

    // The real registry on the one-joint cable: every code answers.
    for (const RegistryEntry& e : solver::methods::_REGISTRY) {
        EXPECT_NO_THROW((void)solver::methods::run(one_joint_cable, cls_of("cable"), e.code))
            << e.code;
    }
}

TEST(SolverRun, NumbersThatOverflowAreRefusedWithOneMessage) {
    const std::string too_large(solver::result::TOO_LARGE);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(AnalysisResult&)> spoil;
    };
    const std::vector<Case> cases{
        {"infinite reaction", [&](AnalysisResult& a) { a.reactions[1].value = inf; }},
        {"end moment not a number", [&](AnalysisResult& a) { a.end_forces.at(1).M_j = nan; }},
        {"infinite axial force", [&](AnalysisResult& a) { a.axial.insert_or_assign(1, -inf); }},
        {"infinite displacement",
         [&](AnalysisResult& a) {
             a.displacements = solver::result::Displacements{};
             a.displacements->insert_or_assign(2, solver::result::JointDisplacement{0.0, inf, 0.0});
         }},
        {"infinite end rotation",
         [&](AnalysisResult& a) { a.end_rotations.insert_or_assign({1, "j"}, inf); }},
    };
    for (const Case& c : cases) {
        Spy spy;
        spy.answer = [&](const StructuralModel&) {
            AnalysisResult a = simple_beam_answer();
            c.spoil(a);
            return a;
        };
        const AnalysisResult r = run_with(registry_with("slope_deflection", spy.fn()),
                                          simple_beam(), cls_of("beam"), "slope_deflection");
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.message, too_large) << c.name;
        EXPECT_EQ(r.primary_method, "slope_deflection") << c.name;
    }

    // A load whose moments overflow is refused before any method runs.
    Spy spy;
    const StructuralModel huge({Node(1, 0, 0), Node(2, 6, 0)}, {beam_member(1, 1, 2)},
                               {Support(1, "pin"), Support(2, "roller")}, {},
                               {test_support::point_load(1, 1, 3.0, 1.7e308)});
    const AnalysisResult r =
        run_with(registry_with("kani", spy.fn()), huge, cls_of("beam"), "kani");
    EXPECT_EQ(spy.calls, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, too_large);
}

TEST(SolverRun, MethodRefusalComesBackUntouched) {
    Spy spy;
    spy.answer = [](const StructuralModel&) {
        return AnalysisResult{false, "This frame is statically indeterminate to degree 1."};
    };
    const auto reg = registry_with("classical_equilibrium", spy.fn());
    const AnalysisResult r = run_with(reg, simple_beam(), cls_of("frame"), "beam_sections",
                                      std::string("double_integration"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "This frame is statically indeterminate to degree 1.");
    EXPECT_EQ(r.primary_method, "");
    EXPECT_EQ(r.structure_type, "beam");
    EXPECT_EQ(r.load_case_name, "");
    EXPECT_FALSE(r.deflection_method.has_value());
    EXPECT_TRUE(r.checks.as_map().empty());
}

// ---------------------------------------------------------------------------
// Successful results

TEST(SolverRun, StampsAndFinishesASuccessfulResult) {
    Spy spy;
    const auto reg = registry_with("classical_equilibrium", spy.fn());
    const AnalysisResult r = run_with(reg, simple_beam(), cls_of("beam", true, {}, {}, true),
                                      "beam_sections", std::string("direct_integration"));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(spy.calls, 1);
    EXPECT_EQ(r.primary_method, "classical_equilibrium");
    EXPECT_EQ(r.structure_type, "beam");
    EXPECT_TRUE(r.assumes_constant_EI);
    EXPECT_EQ(r.load_case_name, "Dead");
    // Finished: displacements, fields, checks, a passed cross-check and the
    // deflection under its canonical code.
    ASSERT_TRUE(r.displacements.has_value());
    EXPECT_EQ(r.fields.size(), 1u);
    EXPECT_NEAR(r.fields.at(1).M(3.0), 30.0, 1e-9);  // PL/4
    EXPECT_TRUE(r.checks.get("all_satisfied").as_bool());
    ASSERT_TRUE(r.crosscheck.has_value());
    EXPECT_TRUE(r.crosscheck->passed);
    EXPECT_EQ(r.deflection_method, std::optional<std::string>("double_integration"));
    ASSERT_TRUE(r.deflection.has_value());
    EXPECT_EQ(r.deflection->method, "double_integration");
}

TEST(SolverRun, EmptyDeflectionCodeMeansNone) {
    Spy spy;
    const auto reg = registry_with("classical_equilibrium", spy.fn());
    const AnalysisResult r =
        run_with(reg, simple_beam(), cls_of("beam"), "classical_equilibrium", std::string(""));
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.deflection_method.has_value());
    EXPECT_FALSE(r.deflection.has_value());
}

TEST(SolverRun, OptionsReachTheMethod) {
    Spy spy;
    const auto reg = registry_with("moment_distribution", spy.fn());
    run_with(reg, simple_beam(), cls_of("beam"), "moment_distribution");
    EXPECT_EQ(spy.options, AnalysisOptions{});
    EXPECT_EQ(spy.options.max_iterations, 200);
    EXPECT_EQ(spy.options.tolerance, 1e-9);
    EXPECT_FALSE(spy.options.include_axial_deformation);
    EXPECT_FALSE(spy.options.section_cut.has_value());
    EXPECT_FALSE(spy.options.redundants.has_value());
    EXPECT_FALSE(spy.options.deflection_target.has_value());

    AnalysisOptions given;
    given.max_iterations = 7;
    given.section_cut = std::vector<int>{3, 4, 5};
    given.redundants = std::vector<solver::methods::Redundant>{
        solver::methods::Redundant::reaction(2, "Rn")};
    given.deflection_target = solver::methods::DeflectionTarget::at_node(2, "y");
    run_with(reg, simple_beam(), cls_of("beam"), "moment_distribution", std::nullopt, given);
    EXPECT_EQ(spy.options, given);
}

TEST(AnalysisOptionsRecord, AFieldGivenAloneKeepsEveryOtherDefault) {
    const AnalysisOptions o{.section_cut = std::vector<int>{4, 5}};
    EXPECT_FALSE(o.include_axial_deformation);
    EXPECT_EQ(o.max_iterations, 200);
    EXPECT_EQ(o.tolerance, 1e-9);
    EXPECT_EQ(o.section_cut, (std::vector<int>{4, 5}));
    EXPECT_FALSE(o.redundants.has_value());
    EXPECT_FALSE(o.deflection_target.has_value());
}

TEST(SolverRun, CrosscheckWithholdsAResultButKeepsTheStamps) {
    Spy spy;
    spy.answer = [](const StructuralModel&) { return simple_beam_answer(0.01); };
    const auto reg = registry_with("castigliano", spy.fn());
    const AnalysisResult r = run_with(reg, simple_beam(), cls_of("beam"), "castigliano",
                                      std::string("moment_area"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message,
              "The Castigliano / Least-Work Method result for this structure did not agree with "
              "the independent matrix stiffness check, so it is not shown. Use Slope-Deflection "
              "or the Matrix Stiffness Method for this structure.");
    EXPECT_EQ(r.primary_method, "castigliano");
    EXPECT_EQ(r.load_case_name, "Dead");
    EXPECT_TRUE(r.checks.get("crosscheck_failed").as_bool());
    EXPECT_FALSE(r.deflection_method.has_value());
}

TEST(SolverRun, CableResultIsStampedButNotFinished) {
    Spy spy;
    spy.answer = [](const StructuralModel&) {
        AnalysisResult r{true};
        r.reactions = {{1, "Rx", -5.0, std::nullopt}};
        return r;
    };
    const auto reg = registry_with("cable_analysis", spy.fn());
    const AnalysisResult r = run_with(reg, simple_beam(), cls_of("cable"), "cable_analysis",
                                      std::string("unit_load"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.primary_method, "cable_analysis");
    EXPECT_EQ(r.structure_type, "cable");
    EXPECT_EQ(r.load_case_name, "Dead");
    EXPECT_FALSE(r.displacements.has_value());
    EXPECT_TRUE(r.fields.empty());
    EXPECT_TRUE(r.checks.as_map().empty());
    EXPECT_FALSE(r.crosscheck.has_value());
    EXPECT_FALSE(r.deflection_method.has_value());
}

// ---------------------------------------------------------------------------
// Loads between truss joints

// Triangle truss: joints 1 (0, 0) pinned, 2 (4, 0) on a roller, 3 (2, 2);
// every member with E, A and I.
StructuralModel triangle_truss(bool member_load) {
    std::vector<MemberLoad> loads;
    std::vector<NodalLoad> joint_loads;
    if (member_load) {
        // 10 kN down at the middle of member 2 (from joint 2 to joint 3).
        loads.emplace_back(1, 2, "point", std::sqrt(2.0), std::nullopt, 0.0, -1.0, 10.0);
    } else {
        joint_loads.emplace_back(1, 3, 0.0, -10.0);
    }
    return StructuralModel({Node(1, 0, 0), Node(2, 4, 0), Node(3, 2, 2)},
                           {beam_member(1, 1, 2), beam_member(2, 2, 3), beam_member(3, 1, 3)},
                           {Support(1, "pin"), Support(2, "roller")}, joint_loads, loads);
}

TEST(SolverRun, TrussWithJointLoadsOnlyIsNotCondensed) {
    Spy spy;
    spy.answer = [](const StructuralModel& m) {
        return solver::methods::stiffness::solve(m, cls_of("truss"), AnalysisOptions{});
    };
    const auto reg = registry_with("method_of_joints", spy.fn());
    const AnalysisResult r =
        run_with(reg, triangle_truss(false), cls_of("truss"), "method_of_joints");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_FALSE(r.record.contains("member_load_transfer"));
    EXPECT_FALSE(r.record.contains("notes"));
    // Symmetric truss: 5 kN at each support.
    EXPECT_NEAR(r.reaction(1, "Ry"), 5.0, 1e-9);
    EXPECT_NEAR(r.reaction(2, "Rn"), 5.0, 1e-9);
}

TEST(SolverRun, TrussMemberLoadsMoveToTheJointsAndBackAgain) {
    Spy spy;
    spy.answer = [](const StructuralModel& m) {
        AnalysisResult r = solver::methods::stiffness::solve(m, cls_of("truss"), AnalysisOptions{});
        r.record["notes"] = core::Value::List{"Method note."};
        return r;
    };
    const auto reg = registry_with("method_of_joints", spy.fn());
    const StructuralModel model = triangle_truss(true);
    const AnalysisResult r = run_with(reg, model, cls_of("truss"), "method_of_joints");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(spy.member_loads_seen, 0u);  // the method saw the condensed model

    // The load acts at (3, 1): R2 = 10·3/4 = 7.5 kN, R1 = 2.5 kN.
    EXPECT_NEAR(r.reaction(2, "Rn"), 7.5, 1e-9);
    EXPECT_NEAR(r.reaction(1, "Ry"), 2.5, 1e-9);
    EXPECT_NEAR(r.reaction(1, "Rx"), 0.0, 1e-9);

    // Record: the transfer, and the explanation after the method's own note.
    ASSERT_TRUE(r.record.contains("member_load_transfer"));
    const auto transfer = solver::truss_member_loads::condense(model).second;
    EXPECT_EQ(r.record.get("member_load_transfer"), solver::truss_member_loads::to_value(transfer));
    const auto sentences = solver::truss_member_loads::explanation(transfer);
    const core::Value& notes = r.record.get("notes");
    ASSERT_EQ(notes.size(), 1 + sentences.size());
    EXPECT_EQ(notes.at(0).as_text(), "Method note.");
    for (std::size_t k = 0; k < sentences.size(); ++k) {
        EXPECT_EQ(notes.at(k + 1).as_text(), sentences[k]);
    }

    // The finishing worked on the model as drawn: member 2 bends as a
    // simple beam under the transverse part 10/√2 kN of the load, so its
    // mid-span moment is (10/√2)(2√2)/4 = 5 kN·m (hogging in its local axes).
    const double mid = std::sqrt(2.0);
    EXPECT_NEAR(r.fields.at(2).M(mid), -5.0, 1e-9);
    EXPECT_NEAR(r.end_forces.at(2).M_i, 0.0, 1e-12);
    ASSERT_TRUE(r.fields.at(2).theta.has_value());   // loaded member with E and I
    EXPECT_FALSE(r.fields.at(1).theta.has_value());  // unloaded truss member
    // The method's own joint displacements stay (a truss analysis has no
    // rotations); the released-end rotations come from the frame analysis.
    EXPECT_EQ(r.displacements->at(3).rz, 0.0);
    const solver::result::MemberEnd loaded_i{2, "i"};
    ASSERT_TRUE(r.end_rotations.contains(loaded_i));
    EXPECT_NE(r.end_rotations.at(loaded_i), 0.0);
    // The cross-check applies to every method on a loaded truss, and passes.
    ASSERT_TRUE(r.crosscheck.has_value());
    EXPECT_TRUE(r.crosscheck->passed);
    EXPECT_EQ(r.crosscheck->compared, 3 + 3 * 6);
    EXPECT_TRUE(r.checks.get("all_satisfied").as_bool());
}

// ---------------------------------------------------------------------------
// Through the real registry

TEST(SolverRunRegistered, SimpleBeamByClassicalEquilibrium) {
    const AnalysisResult r =
        solver::methods::run(simple_beam(), classification("beam", 0), "beam_sections");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.primary_method, "classical_equilibrium");
    EXPECT_NEAR(r.reaction(1, "Ry"), 10.0, 1e-9);
    EXPECT_NEAR(r.reaction(2, "Rn"), 10.0, 1e-9);
    EXPECT_TRUE(r.checks.get("satisfied").as_bool());
    EXPECT_TRUE(r.checks.get("joints_satisfied").as_bool());
    EXPECT_TRUE(r.checks.get("all_satisfied").as_bool());
    ASSERT_TRUE(r.crosscheck.has_value());
    EXPECT_TRUE(r.crosscheck->passed);
    EXPECT_NEAR(r.fields.at(1).M(3.0), 30.0, 1e-9);
}

TEST(SolverRunRegistered, HugeLoadsGiveTheSameMessageFromEveryMethod) {
    // A 10 m beam of two members (joints at 0, 5 and 10 m, pin and roller at
    // the ends) under 1.7e308 kN at 2.5 m: every force is finite, but the
    // moments of the load (and the reactions times their arms) are not.
    const StructuralModel beam(
        {Node(1, 0, 0), Node(2, 5, 0), Node(3, 10, 0)},
        {beam_member(1, 1, 2), beam_member(2, 2, 3)}, {Support(1, "pin"), Support(3, "roller")},
        {}, {test_support::point_load(1, 1, 2.5, 1.7e308)});
    for (const char* code : {"classical_equilibrium", "direct_stiffness"}) {
        const AnalysisResult r = solver::methods::run(beam, classification("beam", 0), code);
        EXPECT_FALSE(r.ok) << code;
        EXPECT_EQ(r.message, solver::result::TOO_LARGE) << code;
    }
}

// A 4 m cantilever (fixed at joint 1) with 12 kN down at its tip and a
// couple C at mid-length.  By statics the couple changes only the fixed-end
// moment: A_y = 12 kN and M_A = 48 kN·m - C (counter-clockwise positive),
// whatever C is.  Beside a couple so large that 12 kN is below the rounding
// of its moments (C / 4 m more than 1e8 times 12 kN), no method answers: the
// answer would not be 12 kN (it came out as 16 kN before, the printed check
// "not satisfied").
TEST(SolverRunRegistered, LoadsTooDifferentInSizeAreRefusedNeverAnsweredWrongly) {
    const auto cantilever = [](double couple, double tip) {
        return StructuralModel({Node(1, 0, 0), Node(2, 4, 0)}, {beam_member(1, 1, 2)}, {Support(1, "fixed")},
                               {NodalLoad(1, 2, 0.0, -tip)}, {test_support::couple_load(2, 1, 2.0, couple)});
    };
    const std::string refused(solver::result::LOADS_TOO_DIFFERENT);
    const struct {
        double couple, tip;
        bool answered;
    } cases[] = {
        {1e17, 12.0, false},              // the finding: 2.5e16 kN beside 12 kN
        {0.99e8 * 12.0 * 4.0, 12.0, true},  // just inside the limit
        {1.01e8 * 12.0 * 4.0, 12.0, false},  // just beyond it
        {500.0, 1e-7, false},               // a tiny tip load beside the couple
        {0.0, 12.0, true},                  // a zero load takes no part
    };
    for (const auto& c : cases) {
        for (const char* code : {"classical_equilibrium", "direct_stiffness"}) {
            SCOPED_TRACE(std::string(code) + " C=" + std::to_string(c.couple) + " P=" + std::to_string(c.tip));
            const AnalysisResult r = solver::methods::run(cantilever(c.couple, c.tip), classification("beam", 0), code);
            if (!c.answered) {
                EXPECT_FALSE(r.ok);
                EXPECT_EQ(r.message, refused);
                continue;
            }
            ASSERT_TRUE(r.ok) << r.message;
            EXPECT_NEAR(r.reaction(1, "Ry"), c.tip, 1e-6 * c.tip);
            EXPECT_NEAR(r.reaction(1, "Mz"), 4.0 * c.tip - c.couple, 1e-9 * (4.0 * c.tip + c.couple));
            EXPECT_TRUE(r.checks.get("all_satisfied").as_bool());
        }
    }
    // A load's size is its magnitude: a downward load held as an angle, with
    // a horizontal part of rounding size, is no tiny load.
    const StructuralModel angled({Node(1, 0, 0), Node(2, 4, 0)}, {beam_member(1, 1, 2)}, {Support(1, "fixed")},
                                 {NodalLoad(1, 2, 10.0 * std::cos(1.5 * std::numbers::pi), -10.0)});
    EXPECT_TRUE(solver::methods::run(angled, classification("beam", 0), "classical_equilibrium").ok);
}

// A method whose result does not balance its loads is not shown: the
// simple beam's reactions 1 % too large leave 0.2 kN unbalanced, far beyond
// the checks' tolerance (1e-6 of 20 kN); within it the result stands.
TEST(SolverRun, AResultThatFailsItsOwnEquilibriumChecksIsWithheld) {
    for (const auto& [error, shown] : {std::pair{0.01, false}, std::pair{1e-9, true}}) {
        SCOPED_TRACE(error);
        Spy spy;
        spy.answer = [error = error](const StructuralModel&) {
            return test_support::simple_beam_answer("direct_stiffness", error);
        };
        const AnalysisResult r =
            run_with(registry_with("direct_stiffness", spy.fn()), simple_beam(), cls_of("beam"), "direct_stiffness");
        EXPECT_EQ(r.ok, shown) << r.message;
        if (!shown) { EXPECT_EQ(r.message, solver::methods::NOT_IN_EQUILIBRIUM); }
    }
}

TEST(SolverRunRegistered, DisplacementsThatOverflowAreNoMechanism) {
    // 1e306 kN at the middle of a 10 m simple beam with E·I = 1e-5 kN·m²:
    // its moments (5e306 kN·m at most) are finite, its deflection
    // P·L³/(48·E·I) ≈ 2e309 m is not.  The stiffness method says so instead
    // of calling the beam unstable; classical equilibrium finds the finite
    // reactions P/2 and shows no displacements.
    const StructuralModel beam({Node(1, 0, 0), Node(2, 10, 0)},
                               {beam_member(1, 1, 2, 0.1, test_support::kA, 1e-4)},
                               {Support(1, "pin"), Support(2, "roller")}, {},
                               {test_support::point_load(1, 1, 5.0, 1e306)});
    const AnalysisResult stiff =
        solver::methods::run(beam, classification("beam", 0), "direct_stiffness");
    EXPECT_FALSE(stiff.ok);
    EXPECT_EQ(stiff.message, solver::result::TOO_LARGE);

    const AnalysisResult classical =
        solver::methods::run(beam, classification("beam", 0), "classical_equilibrium");
    ASSERT_TRUE(classical.ok) << classical.message;
    EXPECT_NEAR(classical.reaction(1, "Ry"), 5e305, 5e305 * 1e-12);
    EXPECT_NEAR(classical.reaction(2, "Rn"), 5e305, 5e305 * 1e-12);
    EXPECT_TRUE(solver::result::all_finite(classical));
}

TEST(SolverRunRegistered, ClassicalEquilibriumRefusesAnIndeterminateBeam) {
    const AnalysisResult r = solver::methods::run(test_support::propped_cantilever(),
                                                  classification("beam", 1),
                                                  "classical_equilibrium");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, solver::methods::equilibrium::indeterminate_message(1));
    EXPECT_EQ(r.primary_method, "");  // a refusal is not stamped
}

}  // namespace

// A reaction is judged zero against the loads' own size, however small they
// are: a small load is a load, and its reactions are the same fractions of
// it as those of a large one.  By statics the simple 6 m beam under P at
// 5.925 m has A_y = 0.0125 P; the 6 m propped cantilever under P at 1.5 m
// from its fixed end has the roller's R = P a²(3L − a)/(2L³) = 0.0859375 P,
// the fixed end 0.9140625 P and M = P a − R L = 0.984375 P (counter-
// clockwise).  Each must come out so, not 0, whether P is 20 kN or 1e-7 kN.
TEST(SolverRunRegistered, ReactionsOfSmallLoadsAreNotTakenForRounding) {
    using model::structure::Support;
    for (const double P : {20.0, 1e-5, 1e-7}) {
        SCOPED_TRACE(P);
        const StructuralModel simple({Node(1, 0, 0), Node(2, 6, 0)}, {beam_member(1, 1, 2)},
                                     {Support(1, "pin"), Support(2, "roller")}, {},
                                     {test_support::point_load(1, 1, 5.925, P)});
        for (const char* code : {"classical_equilibrium", "direct_stiffness"}) {
            const AnalysisResult r = solver::methods::run(simple, classification("beam", 0), code);
            ASSERT_TRUE(r.ok) << code << ": " << r.message;
            EXPECT_NEAR(r.reaction(1, "Ry"), 0.0125 * P, 1e-9 * P) << code;
            EXPECT_NEAR(r.reaction(2, "Rn"), 0.9875 * P, 1e-9 * P) << code;
            EXPECT_TRUE(r.checks.get("all_satisfied").as_bool()) << code;
        }
        const StructuralModel propped({Node(1, 0, 0), Node(2, 6, 0)}, {beam_member(1, 1, 2)},
                                      {Support(1, "fixed"), Support(2, "roller")}, {},
                                      {test_support::point_load(1, 1, 1.5, P)});
        for (const char* code : {"force_method", "flexibility_matrix", "castigliano", "three_moment",
                                 "slope_deflection", "moment_distribution", "kani", "direct_stiffness"}) {
            const AnalysisResult r = solver::methods::run(propped, classification("beam", 1), code);
            ASSERT_TRUE(r.ok) << code << ": " << r.message;
            EXPECT_NEAR(r.reaction(2, "Rn"), 0.0859375 * P, 1e-6 * P) << code;
            EXPECT_NEAR(r.reaction(1, "Ry"), 0.9140625 * P, 1e-6 * P) << code;
            EXPECT_NEAR(r.reaction(1, "Mz"), 0.984375 * P, 1e-6 * P) << code;
        }
    }
}
