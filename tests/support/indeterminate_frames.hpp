// Textbook indeterminate beams and portals with hand-worked answers, shared
// by the displacement-method tests and the end-to-end analysis tests.
//
// Every member has the same rigidity: the steel-like section of
// structures.hpp (EI = 2e8 · 1e-4 = 20 000 kN·m²), or no section at all with
// `with_section` false.  Moments are listed per member as (M_i, M_j),
// counter-clockwise on the member (the textbooks' clockwise-positive end
// moments are their negatives); reactions act on the structure.
#pragma once

#include <string>
#include <vector>

#include "model/structure.hpp"
#include "support/structures.hpp"

namespace test_support {

// EI of the steel-like section.
inline constexpr double kEI = kE * kI;

inline model::structure::Member frame_member(int id, int i, int j, bool with_section) {
    return with_section ? steel(id, i, j) : member(id, i, j);
}

// Two spans AB = 8 m and BC = 6 m: pin at A (x 0), rollers at B and C,
// 15 kN/m down on both.  Three-moment equation: 28·M_B = −(15·8³ + 15·6³)/4
// = −2730, so M_B = 97.5 hogging.
inline model::structure::StructuralModel two_span_beam(bool with_section = true) {
    using namespace model::structure;
    return StructuralModel({Node(1, 0, 0), Node(2, 8, 0), Node(3, 14, 0)},
                           {frame_member(1, 1, 2, with_section), frame_member(2, 2, 3, with_section)},
                           {Support(1, "pin"), Support(2, "roller"), Support(3, "roller")}, {},
                           {udl(1, 1, 8.0, 15.0), udl(2, 2, 6.0, 15.0)});
}

// The two spans with a 2 m overhang CD beyond C and 20 kN down at D.
// 28·M_B + 6·M_C = −2730 with M_C = −40 (hogging): M_B = −1245/14.
inline model::structure::StructuralModel two_span_with_overhang(bool with_section = true) {
    using namespace model::structure;
    return StructuralModel(
        {Node(1, 0, 0), Node(2, 8, 0), Node(3, 14, 0), Node(4, 16, 0)},
        {frame_member(1, 1, 2, with_section), frame_member(2, 2, 3, with_section),
         frame_member(3, 3, 4, with_section)},
        {Support(1, "pin"), Support(2, "roller"), Support(3, "roller")},
        {NodalLoad(1, 4, 0.0, -20.0)}, {udl(1, 1, 8.0, 15.0), udl(2, 2, 6.0, 15.0)});
}

// Fixed at A (x 0), rollers at B (5) and C (9); 24 kN/m down on AB, 40 kN
// down at mid-BC.  Clockwise FEMs 50, −50, 20, −20; with C pinned,
// M_BC = 0.75·EIθ_B + 30 and M_BA = 0.8·EIθ_B − 50, so EIθ_B = 20/1.55.
inline model::structure::StructuralModel propped_two_span(bool with_section = true) {
    using namespace model::structure;
    return StructuralModel({Node(1, 0, 0), Node(2, 5, 0), Node(3, 9, 0)},
                           {frame_member(1, 1, 2, with_section), frame_member(2, 2, 3, with_section)},
                           {Support(1, "fixed"), Support(2, "roller"), Support(3, "roller")}, {},
                           {udl(1, 1, 5.0, 24.0), point_load(2, 2, 2.0, 40.0)});
}

// Portal: columns 1 (0,0)→2 (0,3) and 3 (9,3)→4 (9,0), beam 2→3; bases
// "fixed" or "pin"; 30 kN along +X at joint 2, and optionally 54 kN down on
// the beam 3 m from joint 2.
inline model::structure::StructuralModel portal(const std::string& base = "fixed",
                                                bool beam_load = false,
                                                bool with_section = true) {
    using namespace model::structure;
    std::vector<MemberLoad> member_loads;
    if (beam_load) member_loads.push_back(point_load(1, 2, 3.0, 54.0));
    return StructuralModel({Node(1, 0, 0), Node(2, 0, 3), Node(3, 9, 3), Node(4, 9, 0)},
                           {frame_member(1, 1, 2, with_section), frame_member(2, 2, 3, with_section),
                            frame_member(3, 3, 4, with_section)},
                           {Support(1, base), Support(4, base)}, {NodalLoad(1, 2, 30.0, 0.0)},
                           member_loads);
}

}  // namespace test_support
