// The pieces of the truss-method derivations that the method sections share:
// the joint equations of the method of joints, the name lists of its steps
// and of the method of sections, and the free body of one joint.
//
//   std::vector<Term> x{{0.8, "F_{AB}", std::nullopt}, {-1.0, "F_{AC}", 6.0}};
//   eq_text(x, -10.0, true)   // "0.800F_{AB} - F_{AC} - 10.00 = 0"
//   eq_text(x, -10.0)         // "0.800F_{AB} - (6.00) - 10.00 = 0"
//
// The section builders themselves (joints_sections, tension_sections and
// eqmatrix_sections in truss_joints_sections.cpp, truss_cut_sections in
// truss_cut_sections.cpp) are declared with the dispatcher in
// solution/method_sections.hpp.  They solve nothing: every force comes from
// the analysis result and its method record (solver/methods/truss.hpp).
//
// Units: the pieces here (eq_text, balance) write the numbers they are
// given; the section builders convert forces, lengths and figure labels to
// the active display system first and name its units, so a US derivation
// reads kip and ft; so does the tension-coefficient table.
//
// Every function is pure (but for the equation and figure counters that the
// builders advance through the context) and runs on the calling thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ordered_map.hpp"
#include "core/text.hpp"
#include "core/value.hpp"
#include "solution/labels.hpp"
#include "solution/numbers.hpp"
#include "solution/schema.hpp"
#include "solver/methods/truss.hpp"

namespace solution::builder {
struct Ctx;
}

namespace solution::truss_sections {

// One term of a joint equation along one axis: `coef` times the force of a
// member (the member direction's component on that axis), its symbol
// "F_{AB}", and the force when it is already known (kN, tension positive).
struct Term {
    double coef = 0.0;
    std::string symbol{};
    std::optional<double> value{};

    bool operator==(const Term&) const = default;
};

// The texts numbers::coef gives, kept while the lines of one joint are
// made: the search for their figures and the lines written with them format
// the same numbers.  A value is matched by its bits (0 and -0 apart).
class CoefTexts {
public:
    const std::string& operator()(double v, int decimals, int digits) { return entry(v, decimals, digits).text; }
    // The value the text reads back as (numbers::read_back).
    double value(double v, int decimals, int digits) { return entry(v, decimals, digits).value; }

private:
    struct Entry {
        std::uint64_t bits;
        int decimals, digits;
        std::string text;
        double value;
    };
    const Entry& entry(double v, int decimals, int digits);
    std::vector<Entry> entries_;  // a joint's few numbers: searched in turn
};

// One joint equation: the terms, then the external force `ext` (load plus
// reaction on the axis, left out when |ext| <= 1e-12), " = 0".  A
// coefficient within 1e-9 of ±1 shows its sign only; the others, the known
// forces and `ext` are written as numbers::coef writes them with `digits`
// significant figures (a direction cosine 0.894427, a known force 14.9869);
// a known force replaces its symbol in parentheses unless `symbolic`.  No
// term and no external force reads "0 = 0".
std::string eq_text(const std::vector<Term>& terms, double ext, bool symbolic = false,
                    int digits = numbers::COEF_DIGITS);

// The unnumbered lines after an axis's governing line: the equation with
// every force named (only when some force is known), then with the known
// forces put in, marked "\quad \mathrm{(check)}" when nothing is unknown.
// `texts`, when given, formats the numbers.
std::vector<schema::Equation> balance(const std::vector<Term>& terms, double ext,
                                      int digits = numbers::COEF_DIGITS, CoefTexts* texts = nullptr);

// The significant figures (numbers::COEF_DIGITS or more) with which the
// lines of one joint, its axes' terms and external forces `ext`, are
// written so that solved as printed they give the forces of `solved`
// (member symbol → force, display units) as num() prints them.
// `texts`, when given, formats the numbers.
int joint_digits(const std::vector<std::vector<Term>>& axes, const std::vector<double>& ext,
                 const core::OrderedMap<std::string, double>& solved, CoefTexts* texts = nullptr);

// "AB at 36.9°" for each member at a joint, in order (angles to 1 decimal).
std::vector<std::string> angle_items(
    const std::vector<solver::methods::truss::JointMember>& members, const labels::Labels& labels);

// Member names of the ids, in order: the cut members, the members meeting at
// a moment centre and the members solved together all read this way.
std::vector<std::string> member_names(const std::vector<int>& ids, const labels::Labels& labels);

// Joint letters of the kept part: its ids without repeats, ascending by id
// (not by letter).
std::vector<std::string> kept_joint_names(const std::vector<int>& side,
                                          const labels::Labels& labels);

// The items joined by a separator.
using core::text::join;

// The scene of one joint's free body: the whole structure (loads, solved
// reactions, no dimensions; the joint's unknown members highlighted, every
// other member faded through the entry "styles") plus the entry "joint" (see scene_keys.hpp): its
// members with the forces of `known` (none counts as empty), its loads
// grouped by direction, the part of its external load that no joint load
// names (loads carried from between joints) as x and y arrows, and its
// reactions.  Figure texts write forces in the display system (qt()).
schema::FigureScene joint_scene(const builder::Ctx& ctx,
                                const solver::methods::truss::JointEntry& info,
                                const core::OrderedMap<int, double>* known);

// "F_{AB}": the symbol of a member's force.
std::string force_symbol(const labels::Labels& labels, int member);

// A member force (kN, tension positive) in the display system.
double force_shown(double value);

// A member force as the derivations write it: the solver's value, signed,
// in the display system with its unit ("-12.50\\ kN").
std::string signed_force(double value);

// The step of one joint solved by itself (method of joints, and the members
// a method of sections leaves): its two sums with the known forces put in,
// written with as many figures as solving them, as printed, takes to give
// the forces printed under them, and the joint's free body when `figures`;
// `known` gains the joint's forces.
schema::Step joint_step(builder::Ctx& ctx, const solver::methods::truss::JointEntry& e,
                        core::OrderedMap<int, double>& known, bool figures);

}  // namespace solution::truss_sections
