// Exact internal-force and displacement fields of one member.
//
// From the end actions at end i and the member's loads in local axes, the
// fields follow from the equilibrium of the part of the member between end i
// and a cut at x (0 at end i, L at end j):
//
//   N(x) = −N_i − Σ Px − ∫₀ˣ qx ds                    tension positive
//   V(x) =  V_i + Σ Py + ∫₀ˣ qy ds                    up on the left face
//   M(x) = −M_i + V_i·x + Σ Py·(x − a) − Σ C
//              + ∫₀ˣ qy(s)·(x − s) ds                 sagging positive
//   θ(x) = θ_i + ∫₀ˣ M/EI ds,  v(x) = v_i + ∫₀ˣ θ ds,  u(x) = u_i + ∫₀ˣ N/EA ds
//
// End actions act on the member, in local axes (x' from end i to end j, y'
// turned 90° counter-clockwise), moments counter-clockwise positive.  A point
// force or couple at position a counts on every interval that starts at or
// after a: the field steps at a, and the value at x = a (taken from the piece
// that begins there) already includes the step.
//
// Every field is a `Piecewise` over the member's load breaks: exact
// coefficients, nothing sampled.  The record carries no units; in the
// analysis they are kN, m, kN·m, kN/m and radians (EI in kN·m², EA in kN).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ordered_map.hpp"
#include "post/polynomial.hpp"
#include "solver/loads.hpp"

namespace post::member_fields {

using post::polynomial::Piecewise;
using post::polynomial::Poly;
using solver::loads::LocalLoads;

// End actions by name: "N_i", "V_i", "M_i" (required by the builder) and
// optionally "N_j", "V_j", "M_j" or any other key (kept, not used).
using EndForceMap = core::OrderedMap<std::string, double>;

// One notable point of the shear and moment fields.
//   kind "zero_shear":    V is zero at x; value = M(x)
//   kind "contraflexure": M changes sign at x inside the span; value = 0.0
//   kind "max+":          the largest moment (value) at x
//   kind "max-":          the most negative moment (value) at x
struct CriticalPoint {
    double x = 0.0;
    std::string kind;
    double value = 0.0;

    bool operator==(const CriticalPoint&) const = default;
};

struct MemberFields {
    int member = 0;
    double L = 0.0;
    Piecewise N;                     // axial force, tension positive
    Piecewise V;                     // shear force
    Piecewise M;                     // bending moment, sagging positive
    std::optional<Piecewise> theta{};  // slope dv/dx (rad, CCW); with a positive EI only
    std::optional<Piecewise> v{};      // displacement along +y'; with a positive EI only
    std::optional<Piecewise> u{};      // displacement along +x'; with a positive EA only
    EndForceMap end_forces{};        // copy of the end actions the fields came from

    // Zero-shear points (ascending), then contraflexure points (ascending),
    // then at most one "max+" and at most one "max-" entry.  Reads V, M and
    // L only.
    std::vector<CriticalPoint> critical_points() const;

    bool operator==(const MemberFields&) const = default;
};

// The optional arguments of `build_fields`.
struct FieldOptions {
    std::optional<double> EI{};  // bending stiffness; slope and deflection only when > 0
    std::optional<double> EA{};  // axial stiffness; axial displacement only when > 0
    double v_i = 0.0;            // transverse displacement of end i (local)
    double theta_i = 0.0;        // rotation of end i
    double u_i = 0.0;            // axial displacement of end i (local)
    int member_id = 0;
};

// All fields of one member.  A missing "V_i", "M_i" or "N_i" is a
// core::KeyError naming the first missing key in that order.
MemberFields build_fields(const LocalLoads& ll, const EndForceMap& end_forces,
                          const FieldOptions& options = {});
// The same, taking over the end actions' map instead of copying it.
MemberFields build_fields(const LocalLoads& ll, EndForceMap&& end_forces,
                          const FieldOptions& options = {});

// (V, M) from the end-i shear and moment and the transverse loads.
std::pair<Piecewise, Piecewise> transverse_fields(const LocalLoads& ll, double V_i, double M_i);

// N from the end-i axial action and the axial loads.
Piecewise axial_field(const LocalLoads& ll, double N_i);

}  // namespace post::member_fields
