// Loads between the joints of a pin-jointed truss.
//
// The truss methods know joint loads only.  A truss member that carries a
// load along its span is a beam-column released at both ends: it keeps its
// bending stiffness and develops shear and moment along its span, with zero
// end moments.  Condensing its two end rotations out is exact: its stiffness
// becomes that of the axial bar, and its fixed-fixed work-equivalent load
// vector f = [Ni, Vi, Mi, Nj, Vj, Mj] becomes the joint loads
//     [Ni, Vi − (Mi + Mj)/L, 0, Nj, Vj + (Mi + Mj)/L, 0]
// (its simple-beam end reactions turned into loads on the joints).
//
// So a truss with member loads is solved in three stages:
//   1. `condense` moves every member load to the joints (two `NodalLoad`
//      records per loaded member) and describes the transfer (`TransferInfo`);
//   2. any truss method solves the condensed model;
//   3. `add_beam_action` gives each loaded member back its own action (the
//      negative of its condensed vector, on the member, local axes), and
//      `explanation` tells the student how each load was carried.
// The outcome equals the stiffness solution of the model that `pin_jointed`
// returns (every member released at both ends).
//
// Units: kN, m, kN/m; global axes +X right, +Y up; local x' from end i to
// end j, y' turned 90° counter-clockwise; moments counter-clockwise positive.
// Every function is pure apart from `add_beam_action`, which changes the
// result it is given.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/ordered_map.hpp"
#include "core/value.hpp"
#include "model/structure.hpp"
#include "solver/result.hpp"

namespace solver::truss_member_loads {

// A transverse point-load component, or a coefficient of the transverse
// intensity, counts as a load across the member only when its magnitude is
// strictly greater than this (absolute, internal units).
inline constexpr double TRANSVERSE_TOL = 1e-12;

// The transfer of one loaded member.
struct MemberTransfer {
    // Condensed load vector: local axes, forces on the joints (kN), order
    // [N'i, V'i, 0, N'j, V'j, 0].
    std::array<double, 6> f{};
    // The member's own beam action: on the member, local axes, entry by
    // entry the negative of `f` (so both end moments are zero).
    result::EndForces end_forces{};
    // Joint id → (fx, fy): the condensed loads on the member's two joints in
    // global components (kN), the joint of end i first.
    core::OrderedMap<int, std::pair<double, double>> joint_loads{};
    // True when the member carries bending (`carries_bending`).
    bool beam_column = false;
    // Member length (m).
    double L = 0.0;

    bool operator==(const MemberTransfer&) const = default;
};

// The record of one condensation ("member_load_transfer" in a method
// record).  Every member id in `members` is in exactly one of the two
// lists; a member without member loads is in none.
struct TransferInfo {
    // Member id → transfer, one per loaded member, ascending member id.
    core::OrderedMap<int, MemberTransfer> members{};
    // Ids (ascending) of the members that carry bending.
    std::vector<int> beam_columns{};
    // Ids (ascending) of the loaded members whose loads act along their axis.
    std::vector<int> axial_only_loaded{};

    bool operator==(const TransferInfo&) const = default;
};

// The info record as a keyed record, for the method record of a result:
//   {"members": {"<id>": {"f": [6 numbers],
//                         "end_forces": {"N_i": …, "V_i": …, "M_i": …,
//                                        "N_j": …, "V_j": …, "M_j": …},
//                         "joint_loads": {"<joint id>": [fx, fy], …},
//                         "beam_column": bool, "L": number}, …},
//    "beam_columns": [ids], "axial_only_loaded": [ids]}
// Member and joint ids become decimal keys, since record keys are texts.
core::Value to_value(const TransferInfo& info);
// The inverse of `to_value`.  A record of another shape fails with
// core::KeyError, core::TypeError or core::ValueError.
TransferInfo from_value(const core::Value& record);

// True when the model holds at least one member load.
bool has_member_loads(const model::structure::StructuralModel& model);

// A copy of the model in which every member is pin-ended (role "truss"):
// members already "truss" stay as they are, every other one is copied with
// only its role changed.  Every other field is kept.
model::structure::ModelPtr pin_jointed(const model::structure::StructuralModel& model);

// The condensed load vector of a member (see the top of this file).  An
// unknown member id is the model's core::KeyError; a member of zero length
// (coincident or missing end joints) is a core::ZeroDivisionError.
std::array<double, 6> condensed_load_vector(const model::structure::StructuralModel& model,
                                            int member_id);

// True when a load between the member's joints acts across it: any couple
// (even of zero magnitude), a point load with a transverse component above
// TRANSVERSE_TOL, or a transverse intensity with a coefficient above it.
// Loads along the member axis never count.
bool carries_bending(const model::structure::StructuralModel& model, int member_id);

// Moves every member load to the joints.  Returns the truss model (the
// model's own nodal loads, then two transferred loads per loaded member,
// ascending member id, end i first, ids continuing after the largest
// existing nodal-load id, label "from member <id>"; no member loads) and the
// info record.  Validates nothing: an unknown member id is core::KeyError,
// a zero-length loaded member core::ZeroDivisionError, and errors of the
// member-load services pass through.
std::pair<model::structure::ModelPtr, TransferInfo> condense(
    const model::structure::StructuralModel& model);

// Adds each loaded member's own action to the truss solution, key by key,
// then sets both end moments to 0.0 and the axial force to the tension at
// end i (−N_i) when the two ends differ by more than 1e-12, else to N_j.  A
// member without end forces in the result starts from zero.  Other members
// and fields are untouched.
void add_beam_action(result::AnalysisResult& result, const TransferInfo& info);

// Names a member by its id in the notes.  Empty: the id in decimal digits.
using MemberNamer = std::function<std::string(int member_id)>;

// Plain-language notes on how the loaded members were analysed: the
// beam-column note (when any), the axial note (when any), and always the
// closing note.  Members are named by `name_member` (for example the letter
// labels of the worked solution) or, without one, by their ids.
std::vector<std::string> explanation(const TransferInfo& info,
                                     const MemberNamer& name_member = {});

}  // namespace solver::truss_member_loads
