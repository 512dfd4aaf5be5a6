// The single solver entry and the method registry.
//
// `run` is the one way an analysis request reaches the classical analysis
// methods.  In order, it
//   1. refuses a structure that its classification does not allow to be
//      analysed;
//   2. looks the (canonical) method code up in the registry and refuses a
//      code the registry does not hold, or whose method is not available;
//   3. for a truss with loads between its joints, moves those loads onto the
//      joints before the method runs and adds their beam action back after;
//   4. calls the method, turning a value or arithmetic error raised inside it
//      into a failed result with a plain message;
//   5. stamps the method code and the classification's facts on a successful
//      result and hands it to the shared finishing (not for a cable).
// A refusal is a returned result with ok false and a message for the
// student, never an error.  Two refusals guard every analysis that passed
// the stability gate and the registry: a model whose loads and extent are
// too large for their moments to be computed (common::too_large), and a
// result with a reaction, end force or displacement that is not finite,
// are refused with result::TOO_LARGE, before and after the finishing; and a
// core::KeyError raised anywhere after the registry becomes the refusal
// MISSING_PART.  Loads that differ too much in size for the numbers to
// resolve (common::loads_beyond_resolution) are refused with
// result::LOADS_TOO_DIFFERENT before the method runs, and a result whose own
// equilibrium checks fail after the finishing with NOT_IN_EQUILIBRIUM.
// Errors of any other kind raised by a method, and every
// other error raised outside the method call (the condensation of truss
// member loads, the beam action, the shared finishing), pass to the caller.
//
// Runs on the caller's thread and keeps no state: the registry is a constant
// table and every call builds a new result.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/types.hpp"
#include "model/structure.hpp"
#include "solver/methods/options.hpp"
#include "solver/result.hpp"

namespace solver::methods {

// Refusal messages of the entry.
inline constexpr std::string_view MUST_BE_STABLE =
    "The structure must be stable before it can be analysed. ";
inline constexpr std::string_view NOT_AVAILABLE =
    "This analysis method is not available for the structure.";
inline constexpr std::string_view NO_UNIQUE_SOLUTION =
    "The equations for this structure have no unique solution. Check the supports and hinges.";
// A joint, member or load that the analysis looked for and the model does
// not hold (a key error met after the classification called the model
// analysable; the error itself goes to the log).
inline constexpr std::string_view MISSING_PART =
    "The analysis met a joint, member or load that the model does not hold. Check the model "
    "and analyse it again.";
// A method's result whose own equilibrium checks fail (a residual beyond
// the checks' relative tolerance): withheld, never shown as a solution.
inline constexpr std::string_view NOT_IN_EQUILIBRIUM =
    "The result of this method does not satisfy equilibrium within the tolerance of its checks, "
    "so it is not shown. Check the model, or choose another analysis method.";

// The calling form of every analysis method (see options.hpp).
using MethodFn = std::function<result::AnalysisResult(const model::structure::StructuralModel&,
                                                      const engine::types::Classification&,
                                                      const AnalysisOptions&)>;

// One row of the method registry: the primary method code, the module of
// solver::methods that holds the method, the method's function name, and the
// function itself.  `fn` is empty while the method's module is not part of
// the program; such a code is refused exactly like an unknown one.
struct RegistryEntry {
    std::string_view code;
    std::string_view module;
    std::string_view function;
    MethodFn fn;
};

// The method registry: exactly the sixteen primary method codes, in a fixed
// order.  Deflection-method codes are not in it.
extern const std::array<RegistryEntry, 16> _REGISTRY;

// The method function registered for `code`.  A code the registry lacks, or
// whose method is not available, is a core::KeyError naming the code.
MethodFn _dispatch(std::string_view code);

// The solver entry.  `primary` and a non-empty `deflection` are put through
// the method catalogue's alias map first; an empty deflection code means
// none.  Absent options become the defaults; the same options go to the
// method and to the shared finishing.  `model` and `cls` are not changed.
result::AnalysisResult run(const model::structure::StructuralModel& model,
                           const engine::types::Classification& cls, std::string_view primary,
                           const std::optional<std::string>& deflection = std::nullopt,
                           const std::optional<AnalysisOptions>& options = std::nullopt);

// A rough estimate, from the model's size alone, of the seconds that the
// primary method `primary` (canonical code) takes to analyse `model` on a
// desktop computer of today, for the four displacement methods; no value
// for any other method.  The method dialog compares a classical method
// with the direct stiffness method by it.  The figures follow
// bench/deflection_bench.cpp (CPU time, analysis alone) on frames of
// 30 x 25, 50 x 50 and 100 x 100 bays, in the number n of joint equations
// (3 per joint: n = 2418, 7803, 30603): the direct stiffness run takes about
// 19 ms, 59 ms and 0.23 s, as n^0.99; moment distribution 0.21 s, 1.2 s and
// 12 s, as n^1.60 (its sway corrections multiply with the storeys), 11, 20
// and 52 times the stiffness run (instruction counts agree: 12 and 23 times
// at the two smaller frames); Kani's iteration 64 ms, 0.27 s and 1.8 s, as
// n^1.32; slope-deflection 59 ms, 0.18 s and 1.7 s, as n^1.33.  Each power
// is fitted through the smallest and largest frame.  Keep it in step with
// them.
std::optional<double> estimated_seconds(const model::structure::StructuralModel& model,
                                        const engine::types::Classification& cls, std::string_view primary);

namespace detail {

// `run` against another registry (tests use it to reach the entry's error
// mapping, stamping and finishing through stand-in methods).  The first row
// whose code matches is used.
result::AnalysisResult run_with(std::span<const RegistryEntry> registry,
                                const model::structure::StructuralModel& model,
                                const engine::types::Classification& cls,
                                std::string_view primary,
                                const std::optional<std::string>& deflection = std::nullopt,
                                const std::optional<AnalysisOptions>& options = std::nullopt);

}  // namespace detail

}  // namespace solver::methods
