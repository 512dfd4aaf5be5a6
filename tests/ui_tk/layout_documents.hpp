// The documents the layout's tests lay out: worked solutions by direct
// stiffness, made anew for each layout (the trials of a document's
// figures are made by the layout that lays it out and kept by those
// figures), of structures named for the messages.
#pragma once

#include "model/structure.hpp"
#include "solution/schema.hpp"
#include "support/structures.hpp"
#include "support/worked_solutions.hpp"

#include <functional>
#include <string>
#include <vector>

namespace layout_test {

struct Case {
    std::string name;
    std::function<model::structure::StructuralModel()> model;
};

// A new worked solution of `model` at each call.
inline solution::schema::DocumentPtr document_of(const model::structure::StructuralModel& model) {
    return test_support::worked_solution(model);
}

// The 5 × 5 frame: its diagrams are tried whole and drawn in parts, and
// their trials are the longest of its document to draw.
inline model::structure::StructuralModel five_by_five_frame() {
    return test_support::storey_frame(5, 5, 3.5, 6.0, 8.0, 15.0);
}

// Documents with figures drawn whole, in parts and tried whole.
inline const std::vector<Case>& figure_cases() {
    static const std::vector<Case> all = {
        {"a portal frame", [] { return test_support::storey_frame(1, 1, 3.5, 6.0, 10.0, 10.0); }},
        {"a 5 x 5 frame", five_by_five_frame},
        {"a continuous beam", [] { return test_support::continuous_beam_with_a_couple(); }},
        {"a gable frame", [] { return test_support::gable_frame(); }},
    };
    return all;
}

// Documents of many figures tried whole, side by side.
inline const std::vector<Case>& trial_cases() {
    static const std::vector<Case> all = {
        {"a 12-panel truss", [] { return test_support::pratt_truss(12); }},
        {"a frame of five storeys and five bays",
         [] { return test_support::storey_frame(5, 5, 3.5, 6.0, 10.0, 10.0, 0.0); }},
    };
    return all;
}

}  // namespace layout_test
