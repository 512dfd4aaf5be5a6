// Post-processing sections of the worked solution: how truss members carry
// their loads, beam regions with their shear and moment equations and
// diagrams, frame member-by-member actions, truss summaries and joint
// displacements with story drift.
//
// Each section sets its completeness gates.  The tables (end forces, key
// shear values, member forces) write internal values with the internal unit
// names kN, kN·m and m; everything else, the region and member polynomials
// and the lines worked from them included, is written in the active display
// system with its unit names.  Headings carry provisional step numbers that
// the builder renumbers by position.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/ordered_map.hpp"
#include "core/value.hpp"
#include "model/structure.hpp"
#include "post/polynomial.hpp"
#include "solution/schema.hpp"
#include "solver/deflection/beam_line.hpp"
#include "solver/result.hpp"

namespace solution::builder {
struct Ctx;
}

namespace solution::post_sections {

// Key "truss_behaviour": "STEP 2 — Ideal Truss Member Behaviour", or
// "STEP 2 — Truss Members and Loads Between Joints" when the result's
// record holds "member_load_transfer".
schema::Section truss_behaviour(builder::Ctx& ctx);

// The post-processing sections of the structure type; `start` is the step
// number of the first one.
std::vector<schema::Section> sections(builder::Ctx& ctx, int start);

// Key "displacements": the joint translations and rotations, and for a
// multistorey or swaying frame the story drift; sets the gate
// "displacements".
schema::Section displacement_section(builder::Ctx& ctx, int number);

namespace detail {

// "x", or "(x - a)" with a by numbers::coef with `digits` significant
// figures (at least numbers::COEF_DIGITS): a position stays as exact as the
// terms it shifts.
std::string shift_text(double a, int digits = 0);
// One signed term coef·(x − a)^n of a region expression; a nonzero `digits`
// writes the coefficient by numbers::coef with that many figures instead of
// num(), and the position with as many.
std::string term_text(double coef, double a, int n, bool first, int digits = 0);
// Σ coef·(x − a)^n over the terms, each differentiated `deriv` times.
post::polynomial::Poly poly_from_terms(const std::vector<solver::deflection::Term>& terms,
                                       int deriv = 0);
// The terms without the pairs of distributed-load terms of one power at one
// position (within 1e-9) whose coefficients cancel to rounding: where a load
// runs on across a boundary, the end of the one and the start of the next.
std::vector<solver::deflection::Term> without_cancelling_pairs(
    const std::vector<solver::deflection::Term>& terms);
// The symbols of the reactions and loads behind the terms, each once.
std::vector<std::string> source_names(const builder::Ctx& ctx,
                                      const std::vector<solver::deflection::Term>& terms);
// The cut record {member, a, keep "left"} at beam coordinate x (the first
// member whose span holds it within 1e-9), or an empty map.
core::Value cut_at(const solver::deflection::BeamLine& line, const builder::Ctx& ctx, double xg);
// What makes the shear jump at x, as plain text ("—" for nothing).
std::string cause_at(const builder::Ctx& ctx, const solver::deflection::BeamLine& line, double x);
// For each interval of `breaks`, the piece of `pw` at its midpoint.
std::vector<post::polynomial::Poly> pieces(const post::polynomial::Piecewise& pw,
                                           const std::vector<double>& breaks);

// A displacement of a frame without E, A and I as b/EI + a/EA: b the
// bending part (kN·m³ for a translation, kN·m² for a rotation), a the part
// from the stretch of the truss members (kN·m, kN).
struct Coefficients {
    double of_EI = 0.0;
    double of_EA = 0.0;
    bool operator==(const Coefficients&) const = default;
};
struct JointParts {
    Coefficients ux, uy, rz;
};
struct StiffnessParts {
    bool ok = false;  // false when the analyses failed
    core::OrderedMap<int, JointParts> joints{};
    core::OrderedMap<solver::result::MemberEnd, Coefficients, solver::result::MemberEndHash>
        end_rotations{};
};
// The parts of every joint displacement and member-end rotation of
// `model`, all its members taken with E = I = 1, its truss members with
// E·A = 1 and every other member axially rigid, as the classical methods
// take a frame's members: exact for a structure whose member forces do not
// depend on the stiffnesses (first order in 1/EA otherwise).  A part below
// the rounding of its kind is 0.
StiffnessParts stiffness_parts(const model::structure::StructuralModel& model);
// Whether the parts give the analysed translations: each is b + a/s for an
// axial stiffness s ≥ 1 times the bending one (within rounding); false
// without translations to compare.
bool parts_agree(const StiffnessParts& parts, const solver::result::Displacements& disp);
// The parts to print a frame's displacements with where they are split:
// a statically determinate frame (`degree` 0) without E, A and I (`real`
// false) whose truss members stretch, where the parts give the analysed
// displacements `disp`; else ok false, and each is printed over EI alone.
// The worked solution and the result tables print from these alike.
StiffnessParts printed_parts(const model::structure::StructuralModel& model, int degree, bool real,
                             const solver::result::Displacements& disp);
// "b/EI + a/EA" in the display system (b in kN·m³ or kip·ft³ and a in
// kN·m or kip·ft for a translation, b in kN·m² or kip·ft² and a in kN or
// kip for a rotation), a zero part left out, "0" when both are; a
// translation with three decimals, a rotation in the exponent form.
std::string over_stiffness(const Coefficients& c, bool rotation);

}  // namespace detail

}  // namespace solution::post_sections
