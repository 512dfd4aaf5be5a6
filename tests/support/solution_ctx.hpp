// What the worked-solution tests set up again and again: a builder context
// over a model, its classification and its result (with the model's own
// labels and load labels), and a guard that puts the SI display back after
// a test that switches units; the step titles of a section and the
// equations of a step.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/types.hpp"
#include "model/structure.hpp"
#include "solution/builder.hpp"
#include "solution/equations.hpp"
#include "solution/labels.hpp"
#include "solution/schema.hpp"
#include "solver/result.hpp"
#include "units.hpp"

namespace test_support {

// A context over `model` with its own labels and load labels.  The context
// refers to the members, so the fixture is neither copied nor moved.
struct CtxFixture {
    model::structure::StructuralModel model;
    engine::types::Classification cls;
    solver::result::AnalysisResult result;
    solution::builder::Ctx ctx;

    CtxFixture(model::structure::StructuralModel m, engine::types::Classification c,
               solver::result::AnalysisResult r, std::string mode = "student")
        : model(std::move(m)),
          cls(std::move(c)),
          result(std::move(r)),
          ctx(model, cls, result, std::move(mode), solution::labels::make_labels(model),
              solution::equations::load_labels(model)) {}
    CtxFixture(const CtxFixture&) = delete;
    CtxFixture& operator=(const CtxFixture&) = delete;
};

// Switches the display units for one test and restores SI after it.
struct UnitsGuard {
    explicit UnitsGuard(std::string_view system) { units::set_system(system); }
    ~UnitsGuard() { units::set_system("SI"); }
    UnitsGuard(const UnitsGuard&) = delete;
    UnitsGuard& operator=(const UnitsGuard&) = delete;
};

// The titles of the steps of `s`, in order.
inline std::vector<std::string> titles(const solution::schema::Section& s) {
    std::vector<std::string> out;
    for (const auto& st : s.steps) out.push_back(st.title);
    return out;
}

// The markup of the equations of `st`, in order.
inline std::vector<std::string> latex(const solution::schema::Step& st) {
    std::vector<std::string> out;
    for (const auto& e : st.equations) out.push_back(e.latex);
    return out;
}

}  // namespace test_support
