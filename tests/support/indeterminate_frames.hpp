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
    return StructuralModel(
        {Node(1, 0, 0), Node(2, 8, 0), Node(3, 14, 0)},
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
    return StructuralModel(
        {Node(1, 0, 0), Node(2, 5, 0), Node(3, 9, 0)},
        {frame_member(1, 1, 2, with_section), frame_member(2, 2, 3, with_section)},
        {Support(1, "fixed"), Support(2, "roller"), Support(3, "roller")}, {},
        {udl(1, 1, 5.0, 24.0), point_load(2, 2, 2.0, 40.0)});
}

// Portal: columns 1 (0,0)→2 (0,3) and 3 (9,3)→4 (9,0), beam 2→3; bases
// "fixed" or "pin"; 30 kN along +X at joint 2, and optionally 54 kN down on
// the beam 3 m from joint 2.
inline model::structure::StructuralModel portal(const std::string& base = "fixed",
                                                bool beam_load = false, bool with_section = true) {
    using namespace model::structure;
    std::vector<MemberLoad> member_loads;
    if (beam_load) member_loads.push_back(point_load(1, 2, 3.0, 54.0));
    return StructuralModel(
        {Node(1, 0, 0), Node(2, 0, 3), Node(3, 9, 3), Node(4, 9, 0)},
        {frame_member(1, 1, 2, with_section), frame_member(2, 2, 3, with_section),
         frame_member(3, 3, 4, with_section)},
        {Support(1, base), Support(4, base)}, {NodalLoad(1, 2, 30.0, 0.0)}, member_loads);
}

// Fixed 1 (0,0) – roller 2 (5,0) – fixed 3 (10,0), 12 kN/m down on member
// 1 only.  k = 4EI/5 at both ends of joint 2: θ_2 = 25/(8EI/5), so the
// moments are (31.25, −12.5) and (12.5, 6.25).
inline model::structure::StructuralModel fixed_roller_fixed() {
    using namespace model::structure;
    return StructuralModel({Node(1, 0, 0), Node(2, 5, 0), Node(3, 10, 0)},
                           {steel(1, 1, 2), steel(2, 2, 3)},
                           {Support(1, "fixed"), Support(2, "roller"), Support(3, "fixed")}, {},
                           {udl(1, 1, 5.0, 12.0)});
}

// Portal 1 (0,0) – 2 (0,4) – 3 (8,4) – 4 (8,0), members 1→2, 2→3, 3→4 of
// EI 20 000, bases `base`, `lateral` kN along +X at joint 2; optionally 60
// kN down on the beam 2 m from joint 2.  Fixed bases, sideways only: moments
// {1: (15, 9), 2: (−9, −9), 3: (9, 15)}; θ_2 = θ_3 = −0.0006, Δ = 0.0028.
// Fixed bases, beam load only: {1: (−99/8, −333/8), 2: (333/8, −243/8),
// 3: (243/8, 189/8)}.
inline model::structure::StructuralModel small_portal(const std::string& base = "fixed",
                                                      double lateral = 12.0,
                                                      bool beam_load = false) {
    using namespace model::structure;
    std::vector<NodalLoad> loads;
    if (lateral != 0.0) loads.emplace_back(1, 2, lateral, 0.0);
    std::vector<MemberLoad> member_loads;
    if (beam_load) member_loads.push_back(point_load(1, 2, 2.0, 60.0));
    return StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 8, 4), Node(4, 8, 0)},
                           {steel(1, 1, 2), steel(2, 2, 3), steel(3, 3, 4)},
                           {Support(1, base), Support(4, base)}, loads, member_loads);
}

// Two storeys, one bay: columns 1: 1→2, 2: 2→3 at x 0 and 3: 4→5, 4: 5→6 at
// x 6 (EI 20 000, storeys 4 m), beams 5: 2→5 and 6: 3→6 (EI 40 000) with
// 20 kN/m down; 10 kN along +X at joints 2 and 3; fixed bases 1 and 4.  Two
// sway modes (one per floor).
inline model::structure::StructuralModel two_storey_frame() {
    using namespace model::structure;
    const auto beam = [](int id, int i, int j) {
        return Member(id, i, j, "auto", false, false, kE, kA, 2.0 * kI);
    };
    return StructuralModel(
        {Node(1, 0, 0), Node(2, 0, 4), Node(3, 0, 8), Node(4, 6, 0), Node(5, 6, 4), Node(6, 6, 8)},
        {steel(1, 1, 2), steel(2, 2, 3), steel(3, 4, 5), steel(4, 5, 6), beam(5, 2, 5),
         beam(6, 3, 6)},
        {Support(1, "fixed"), Support(4, "fixed")},
        {NodalLoad(1, 2, 10.0, 0.0), NodalLoad(2, 3, 10.0, 0.0)},
        {udl(1, 5, 6.0, 20.0), udl(2, 6, 6.0, 20.0)});
}

// Building frame for the approximate methods: one storey of 6 m, columns
// 1: 1→4 at x 0, 2: 2→5 at x 6, 3: 3→6 at x 15 (fixed bases 1, 2, 3), beams
// 4: 4→5 and 5: 5→6, 45 kN along +X at joint 4.  Members without section
// unless `with_section` (then equal areas).
//   Portal: V = 45 shared 11.25 / 22.5 / 11.25, column end moments 33.75 /
//   67.5 / 33.75 (both ends), beams −33.75 at both ends; base Ry −11.25,
//   3.75, 7.5 (beam shears 11.25 and 7.5).
//   Cantilever: x̄ = 7, Σ(x − x̄)² = 114, Mot = 45·3 = 135, N = 135·7/114,
//   135/114, −135·8/114; beams −3·N_1 and −4.5·(N_1 + N_2).
inline model::structure::StructuralModel two_bay_frame(bool with_section = false) {
    using namespace model::structure;
    return StructuralModel(
        {Node(1, 0, 0), Node(2, 6, 0), Node(3, 15, 0), Node(4, 0, 6), Node(5, 6, 6),
         Node(6, 15, 6)},
        {frame_member(1, 1, 4, with_section), frame_member(2, 2, 5, with_section),
         frame_member(3, 3, 6, with_section), frame_member(4, 4, 5, with_section),
         frame_member(5, 5, 6, with_section)},
        {Support(1, "fixed"), Support(2, "fixed"), Support(3, "fixed")},
        {NodalLoad(1, 4, 45.0, 0.0)});
}

// Two storeys, two bays of 8 m (columns at x 0, 8, 16), ground storey 6 m,
// upper 5 m, fixed bases; 30 kN along +X at the first floor (joint 4) and
// 20 kN at the roof (joint 7).  Joints: bases 1–3, floor 4–6, roof 7–9.
// Columns 1–3 (ground, bottom-up), 4–6 (upper, the middle one drawn top
// down); beams 7, 8 (floor), 9, 10 (roof, the right one drawn right to left).
//   Portal: upper V 20, shares 5/10/5, column moments 12.5/25/12.5; ground
//   V 50, shares 12.5/25/12.5, moments 37.5/75/37.5; roof beams −12.5, floor
//   beams −50; base Ry −15.625, 0, 15.625; base Mz 37.5, 75, 37.5; cuts 3
//   and 8.5.  Cantilever (equal areas): x̄ = 8, Mot 50 and 250, the same
//   member moments.
inline model::structure::StructuralModel two_storey_two_bay() {
    using namespace model::structure;
    return StructuralModel(
        {Node(1, 0, 0), Node(2, 8, 0), Node(3, 16, 0), Node(4, 0, 6), Node(5, 8, 6),
         Node(6, 16, 6), Node(7, 0, 11), Node(8, 8, 11), Node(9, 16, 11)},
        {member(1, 1, 4), member(2, 2, 5), member(3, 3, 6), member(4, 4, 7), member(5, 8, 5),
         member(6, 6, 9), member(7, 4, 5), member(8, 5, 6), member(9, 7, 8), member(10, 9, 8)},
        {Support(1, "fixed"), Support(2, "fixed"), Support(3, "fixed")},
        {NodalLoad(1, 4, 30.0, 0.0), NodalLoad(2, 7, 20.0, 0.0)});
}

}  // namespace test_support
