// Shared machinery of the three displacement methods (slope-deflection,
// moment distribution, Kani's method).
//
//   auto setup = displacement::prepare(model_ptr);          // prune, member data, modes
//   displacement::EndMoments moments = …;                    // the method's own answer
//   statics::DeterminateResult sol = displacement::finalize(setup, moments);
//   result.record = SomeMethodRecord{…}.to_value();          // setup.to_value() inside
//
// `prepare` takes the free cantilevers and overhangs off the structure
// (their actions move onto their root joints), gives each remaining member
// its length, rigidity, fixed-end moments and end status, totals the joint
// couples, lists the joints whose rotation is unknown, finds the sway modes
// and the virtual work of the loads in each.  Each method solves the end
// moments of the remaining members its own way and hands them to `finalize`,
// which gives the reactions and end forces of the whole model by statics.
//
// Signs: end moments on members, joint couples, joint rotations and chord
// rotations are counter-clockwise positive (the worked solution shows end
// moments clockwise positive, i.e. negated).  Members are axially rigid.
// Units: m, kN, kN·m, rad; EI in kN·m².  A member without E and I takes
// EI = 1.0 (with sections but no material, its I over the least I); when no
// member has them (`constant_EI`), the solved rotations and translations
// are EI times the real ones.
//
// Records.  Every record of these methods is a typed struct with
// `to_value()` and a static `from_value()`; `to_value` gives the keyed
// core::Value stored in `AnalysisResult::record`, keys in a fixed order.
// Since record keys are texts:
//   * a member id, joint id, mode position or unknown index becomes its
//     decimal text ("3");
//   * a member end (id, "i" | "j") becomes "<id>:<end>" ("3:i"), so every
//     map keyed by member ends is a keyed record in its own entry order
//     (`end_key`, `end_map_value`);
//   * a pair is a list of two values; a matrix a list of rows;
//   * a negative zero is written as 0.0.
// `from_value` reads a record of that shape back and fails with
// core::KeyError, core::TypeError or core::ValueError on another shape.
//
// A member of zero length makes every stiffness here a division by zero:
// it is raised as core::ZeroDivisionError, never left as infinity.
//
// Pure; runs on the caller's thread and keeps no state.
#pragma once

#include <array>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/ordered_map.hpp"
#include "core/value.hpp"
#include "model/structure.hpp"
#include "solver/kinematics.hpp"
#include "solver/loads.hpp"
#include "solver/result.hpp"
#include "solver/deflection/beam_line.hpp"
#include "solver/statics.hpp"

namespace solver::methods::displacement {

using kinematics::Cantilever;
using kinematics::SwayMode;
using model::structure::ModelPtr;
using result::MemberEnd;

// Member end → moment (or stiffness, factor …), in the order entries were
// first made.
using EndMap = core::OrderedMap<MemberEnd, double, result::MemberEndHash>;
// Member id → (M_i, M_j), kN·m, counter-clockwise on the member.
using EndMoments = statics::KnownMoments;
// Global (Fx, Fy, Mz) acting on a joint.
using Action = std::array<double, 3>;

// ---------------------------------------------------------------------------
// Setup

// One member of the structure after pruning.  A "zero-moment end" is an end
// whose moment is not an unknown of the method but the known value
// `known_i` / `known_j`.
struct MemberInfo {
    int id = 0;
    int i = 0;
    int j = 0;
    double L = 0.0;      // m
    double EI = 1.0;     // kN·m² (1.0 without E and I)
    double fem_i = 0.0;  // fixed-end moment on the member at end i, CCW, kN·m
    double fem_j = 0.0;
    bool zero_i = false;
    bool zero_j = false;
    double known_i = 0.0;  // moment of a zero-moment end, CCW on the member
    double known_j = 0.0;
    bool released_i = false;  // moment release or truss member (after Kani's terminal rule)
    bool released_j = false;

    // Stiffness factor EI/L (kN·m); core::ZeroDivisionError when L is 0.
    double K() const;

    core::Value to_value() const;
    static MemberInfo from_value(const core::Value& v);

    bool operator==(const MemberInfo&) const = default;
};

// The shared preparation of one analysis.
struct DisplacementSetup {
    ModelPtr model;                       // as given, cantilevers included
    ModelPtr pruned;                      // without the pruned members and their loads
    std::vector<Cantilever> cantilevers;  // in pruning order (outermost first)
    // Root joint → summed action of the cantilevers hanging there (each
    // including what hangs beyond its tip); in order of first root.
    core::OrderedMap<int, Action> extra;
    core::OrderedMap<int, MemberInfo> members;  // pruned model's member order
    std::vector<int> rot_nodes;                 // joints with a rotation unknown
    std::vector<SwayMode> modes;                // sway modes of the pruned model
    // Joint → applied couple: nodal couples plus the cantilevers' Mz.  An
    // absent joint carries none.
    core::OrderedMap<int, double> applied;
    std::vector<double> work;  // virtual work of all loads per mode
    bool constant_EI = false;  // no member of the full model has E and I

    // Joint couple, 0.0 for a joint without an entry.
    double applied_at(int node) const;

    // The record the worked solution reads, keys in this order:
    // "cantilevers" [{"member", "root", "tip"}], "extra" {joint: [Fx, Fy, Mz]},
    // "members" {id: MemberInfo}, "rot_nodes" [ids], "modes" [{"translations":
    // {joint: [ux, uy]}, "psi": {member: ψ}, "reference"}], "applied"
    // {joint: couple}, "work" [W], "constant_EI".  The models are not in it:
    // `from_value` leaves `model` and `pruned` empty.
    core::Value to_value() const;
    static DisplacementSetup from_value(const core::Value& v);

    bool operator==(const DisplacementSetup&) const = default;
};

// E·I of a member that has both (positive); with sections but no material
// its I over the least one (`relative`); else 1.0.
double EI(const model::structure::Member& m, const std::optional<deflection::RelativeRigidity>& relative = std::nullopt);

// Prepares the model for a displacement method.
//   terminal_known (moment distribution): a continuous end at a joint that
//     only this member reaches, carrying a support that leaves rotation
//     free, becomes a zero-moment end whose moment is the joint's couple;
//   rigid_terminal_releases (Kani): a released end (not of a truss member)
//     at such a joint without rotation restraint counts as continuous.
// Errors of the services it calls (pruning, root actions, member loads,
// sway modes) pass to the caller.
DisplacementSetup prepare(const ModelPtr& model, bool terminal_known = false,
                          bool rigid_terminal_releases = false);

// Reactions, end forces and axial forces of the whole model (cantilevers
// included) from the solved end moments of the pruned members, by statics
// without the residual test.  Errors of the statics pass to the caller.
statics::DeterminateResult finalize(const DisplacementSetup& setup, const EndMoments& end_moments);

// The successful result of a displacement method: the reactions, end forces
// and axial forces `finalize` gave, with the method's record.
result::AnalysisResult solved(statics::DeterminateResult sol, core::Value record);

// A refusal (ok false) with `message`.
result::AnalysisResult refusal(std::string message);

// Virtual work of all loads when the joints translate by `mode` and every
// member moves rigidly: joint forces, the cantilevers' root forces, member
// loads (distributed loads integrated exactly) and couples × ψ.
double mode_work(const DisplacementSetup& setup, const SwayMode& mode);

// The loaded members of a model with their geometry and local loads, in
// member order: what mode_work reads of each, found once for many modes.
struct LoadedMember {
    const model::structure::Member* member = nullptr;
    model::structure::Geometry geometry;
    loads::LocalLoads loads;
};
using WorkLoads = std::vector<LoadedMember>;
WorkLoads work_loads(const model::structure::StructuralModel& pm);
double mode_work(const DisplacementSetup& setup, const SwayMode& mode, const WorkLoads& loaded);

// ---------------------------------------------------------------------------
// Slope-deflection end-moment forms

// Unknown index → coefficient, in the order entries were first made.
using Coefficients = core::OrderedMap<int, double>;

// Σ coefficient·x[index] + constant.
struct LinearForm {
    Coefficients coef;
    double constant = 0.0;

    // The value for the unknown vector x; the sum is accumulated from zero
    // in the map's order, then added to the constant.
    double value(const std::vector<double>& x) const;

    bool operator==(const LinearForm&) const = default;
};

// The forms of M_i and M_j of one member.
struct MemberForms {
    LinearForm i;
    LinearForm j;

    bool operator==(const MemberForms&) const = default;
};

// Joint id → unknown index; mode position → unknown index.
using IndexMap = core::OrderedMap<int, int>;

// form[key] += value when |value| > 0 (a zero, also −0.0, adds no entry).
void add(Coefficients& form, int key, double value);

// The end-moment forms of one member: k2(2θi + θj − 3ψ) + fem for an
// ordinary member, k3(θ − ψ) + fem + (known − fem_far)/2 at the continuous
// end of a member with one zero-moment end, the known moments alone for a
// member with two.  `delta_index` must hold every mode position
// (core::KeyError otherwise).
MemberForms sd_moment_forms(const DisplacementSetup& setup, const MemberInfo& info,
                            const IndexMap& theta_index, const IndexMap& delta_index);

// ---------------------------------------------------------------------------
// Helpers shared by the methods

// numerator / L; core::ZeroDivisionError when L is 0.
double per_length(double numerator, double L);

// The chord rotation of member `id` in a mode, 0.0 when it has none.
double psi_of(const SwayMode& mode, int id);

// ---------------------------------------------------------------------------
// Record values

std::string id_key(int id);
int parse_id_key(const std::string& key);
// "<id>:<end>".
std::string end_key(const MemberEnd& end);
MemberEnd parse_end_key(const std::string& key);

// A real, with −0.0 written as 0.0.
core::Value real_value(double v);
core::Value reals_value(const std::vector<double>& v);
std::vector<double> reals_from_value(const core::Value& v);
core::Value matrix_value(const std::vector<std::vector<double>>& rows);
std::vector<std::vector<double>> matrix_from_value(const core::Value& v);
core::Value ids_value(const std::vector<int>& ids);
std::vector<int> ids_from_value(const core::Value& v);

core::Value end_map_value(const EndMap& m);
EndMap end_map_from_value(const core::Value& v);
// {id: real} and {id: int}.
core::Value id_reals_value(const core::OrderedMap<int, double>& m);
core::OrderedMap<int, double> id_reals_from_value(const core::Value& v);
core::Value index_map_value(const IndexMap& m);
IndexMap index_map_from_value(const core::Value& v);
// {id: [M_i, M_j]}.
core::Value moments_value(const EndMoments& m);
EndMoments moments_from_value(const core::Value& v);

// [[{index: coefficient}, constant], [{…}, constant]].
core::Value forms_value(const MemberForms& f);
MemberForms forms_from_value(const core::Value& v);

// The text under "method", checked: core::ValueError when it differs.
void expect_method(const core::Value& record, std::string_view method);

}  // namespace solver::methods::displacement
