// Textbook names of the joints, members and reactions of a model.
//
// Joints are lettered A, B, …, Z, AA, AB, … (supported joints first, each
// group ordered by x then y); members are named by the letters of their two
// end joints (AB, or A–AF when a joint has two letters, with a subscript
// ₂…₉ when several members join the same two joints); reactions are written A_x, A_y, M_{A}, A_n for the equation
// typesetter and Ax, Ay, MA, An as plain text.
//
// Every view that names joints, members or reactions takes the names from
// make_labels on its model, so one joint carries one letter everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/ordered_map.hpp"
#include "model/structure.hpp"

namespace solution::labels {

// The letter name of a position counted from 0: the bijective base-26
// numeral of index + 1 with the digits A…Z (0 "A", 25 "Z", 26 "AA",
// 701 "ZZ", 702 "AAA").  A negative index throws core::ValueError.
std::string letters(std::int64_t index);

// The name of a member (or member end, near joint first) from the letters
// of its two joints: "AB" when both are single letters, else the two
// separated by an en dash, "A–AF", "AA–F", so the joints read apart.
std::string pair_name(std::string_view a, std::string_view b);

struct Labels {
    // Joint id -> letter, for the joints that some member uses, in lettering
    // order.
    core::OrderedMap<int, std::string> node;
    // Member id -> name, for every member, in model order.
    core::OrderedMap<int, std::string> member;

    // The joint's letter, or "J<id>" when it has none.
    std::string n(int node_id) const;
    // The member's name, or "M<id>" when it has none.
    std::string m(int member_id) const;

    // Reaction symbol in math markup: "Mz" -> "M_{A}", "Rx" -> "A_x",
    // "Ry" -> "A_y"; any other component (a support acting along its angle)
    // -> "A_y" when the angle rounds (ties to even) to 90 modulo 180, "A_x"
    // when it rounds to 0 modulo 180, else "A_n".  For those components a
    // NaN angle throws core::ValueError and an infinite one
    // core::OverflowError.
    std::string reaction(int node_id, std::string_view component,
                         double angle_deg = 90.0) const;
    // The same symbol as plain text ("Ax", "MA", "An").
    std::string reaction_text(int node_id, std::string_view component,
                              double angle_deg = 90.0) const;

    bool operator==(const Labels&) const = default;
};

// Letters the joints and names the members of `model`.  Errors of the model
// queries propagate unchanged.
Labels make_labels(const model::structure::StructuralModel& model);

}  // namespace solution::labels
