// Structures and input records that many tests (and the benchmarks) build:
// members, member loads, a plain classification, a few textbook beams with
// their hand-worked statics, and a rigid multi-storey frame of any size.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/types.hpp"
#include "model/structure.hpp"
#include "post/polynomial.hpp"
#include "solver/loads.hpp"
#include "solver/result.hpp"

namespace test_support {

// Steel-like section: E in kPa, A in m², I in m⁴.
inline constexpr double kE = 200e6;
inline constexpr double kA = 0.01;
inline constexpr double kI = 1e-4;

// The member with no E, A or I.
inline model::structure::Member without_properties(const model::structure::Member& m) {
    return m.with([](model::structure::Member::Fields& f) {
        f.E.reset();
        f.A.reset();
        f.I.reset();
    });
}
// The model with no E, A or I on the members that `strip` picks (all by
// default).
template <class Pick>
model::structure::StructuralModel without_properties(const model::structure::StructuralModel& model, Pick strip) {
    std::vector<model::structure::Member> members;
    for (const auto& m : model.members()) members.push_back(strip(m) ? without_properties(m) : m);
    model::structure::ModelChanges changes;
    changes.members = std::move(members);
    return *model.replace(changes);
}
inline model::structure::StructuralModel without_properties(const model::structure::StructuralModel& model) {
    return without_properties(model, [](const model::structure::Member&) { return true; });
}

// ---------------------------------------------------------------------------
// Members

// A frame member with section and material values (steel-like by default).
inline model::structure::Member beam_member(int id, int i, int j, std::optional<double> E = kE,
                                            std::optional<double> A = kA,
                                            std::optional<double> I = kI) {
    return model::structure::Member(id, i, j, "auto", false, false, E, A, I);
}

// A steel-like member with optional end releases and role.
inline model::structure::Member steel(int id, int i, int j, bool rel_i = false, bool rel_j = false,
                                      std::string role = "auto") {
    return model::structure::Member(id, i, j, std::move(role), rel_i, rel_j, kE, kA, kI);
}

// A member without section data, with optional end releases and role.
inline model::structure::Member member(int id, int i, int j, bool rel_i = false,
                                       bool rel_j = false, std::string role = "auto") {
    return model::structure::Member(id, i, j, std::move(role), rel_i, rel_j);
}

// ---------------------------------------------------------------------------
// Member loads (a is measured from end i; directions are global)

// A uniform load w over the whole length L, straight down.
inline model::structure::MemberLoad udl(int id, int member, double L, double w) {
    return model::structure::MemberLoad(id, member, "linear", 0.0, L, 0.0, -1.0, 0.0, w, w);
}

// A point force p at a along (dx, dy), straight down by default.
inline model::structure::MemberLoad point_load(int id, int member, double a, double p,
                                               double dx = 0.0, double dy = -1.0) {
    return model::structure::MemberLoad(id, member, "point", a, std::nullopt, dx, dy, p);
}

// A couple C at a, counter-clockwise positive.
inline model::structure::MemberLoad couple_load(int id, int member, double a, double C) {
    return model::structure::MemberLoad(id, member, "moment", a, std::nullopt, 0.0, -1.0, C);
}

// A distributed load from w1 at a to w2 at b along (dx, dy), straight down
// by default.
inline model::structure::MemberLoad linear_load(int id, int member, double a, double b,
                                                double w1, double w2, double dx = 0.0,
                                                double dy = -1.0) {
    return model::structure::MemberLoad(id, member, "linear", a, b, dx, dy, 0.0, w1, w2);
}

// The local loads of a member of length L that carries nothing.
inline solver::loads::LocalLoads unloaded(double L) {
    return solver::loads::LocalLoads{L, post::polynomial::Piecewise::zero(L),
                                     post::polynomial::Piecewise::zero(L)};
}

// ---------------------------------------------------------------------------
// Classification

// A stable, analysable classification of the given type and degree of
// indeterminacy, with nothing else filled in.
inline engine::types::Classification classification(const std::string& stype, int degree = 0) {
    return engine::types::Classification(stype, "Test structure", "Stable", {},
                                         engine::types::Determinacy(0, 0, 0, 0, degree, 0, 0, ""),
                                         {}, 1, {}, {}, {}, true);
}

// ---------------------------------------------------------------------------
// Textbook beams

// Propped cantilever: fixed at joint 1 (0, 0), roller at joint 2 (6, 0),
// steel-like section, 10 kN/m downward over the whole span.
inline model::structure::StructuralModel propped_cantilever() {
    using namespace model::structure;
    return StructuralModel({Node(1, 0, 0), Node(2, 6, 0)}, {beam_member(1, 1, 2)},
                           {Support(1, "fixed"), Support(2, "roller")}, {}, {udl(1, 1, 6.0, 10.0)});
}

// Simply supported beam: pin at joint 1 (0, 0), roller at joint 2 (6, 0),
// steel-like section (second moment I), 20 kN downward at mid-span.
inline model::structure::StructuralModel simple_beam(
    std::optional<double> I = kI,
    std::string load_case = model::structure::DEFAULT_LOAD_CASE_NAME) {
    using namespace model::structure;
    return StructuralModel({Node(1, 0, 0), Node(2, 6, 0)}, {beam_member(1, 1, 2, kE, kA, I)},
                           {Support(1, "pin"), Support(2, "roller")}, {},
                           {point_load(1, 1, 3.0, 20.0)}, std::nullopt, std::move(load_case));
}

// The simply supported beam's statics by hand (10 kN up at each support,
// end shears of 10 kN), every value multiplied by (1 + error), as the
// result of `method`.
inline solver::result::AnalysisResult simple_beam_answer(const std::string& method,
                                                         double error = 0.0) {
    const double f = 1.0 + error;
    solver::result::AnalysisResult r{true, "", method};
    r.reactions = {{1, "Rx", 0.0, std::nullopt},
                   {1, "Ry", 10.0 * f, std::nullopt},
                   {2, "Rn", 10.0 * f, 90.0}};
    solver::result::EndForces ef;
    ef.V_i = 10.0 * f;
    ef.V_j = 10.0 * f;
    r.end_forces.insert_or_assign(1, ef);
    return r;
}

// Fixed at joint 1 (0, 0), roller at joint 2 (5, 0), fixed at joint 3
// (12, 0); steel-like EI on 1→2 and twice that on 2→3; 18 kN/m down on both
// spans.  By hand (three-moment equation): support moments, hogging,
// 1023/34, 1779/34 and 2859/34 kN·m; reactions 40.553, 107.909, 67.538 kN.
inline model::structure::StructuralModel fixed_roller_fixed_stepped() {
    using namespace model::structure;
    return StructuralModel({Node(1, 0, 0), Node(2, 5, 0), Node(3, 12, 0)},
                           {beam_member(1, 1, 2), beam_member(2, 2, 3, kE, kA, 2e-4)},
                           {Support(1, "fixed"), Support(2, "roller"), Support(3, "fixed")}, {},
                           {udl(1, 1, 5, 18), udl(2, 2, 7, 18)});
}

// ---------------------------------------------------------------------------
// Determinate trusses (members without section data, role "truss")

// Pratt truss of six 4 m panels, 3 m deep (or of panels of any length, 3/4
// as deep: pratt_truss_of_panel), on a pin at L0 and a roller at L6,
// 20 kN down at L1 … L5.  Joint ids: L0 … L6 = 1 … 7 (x = 0, 4, …, 24,
// y = 0), U1 … U5 = 8 … 12 (x = 4 … 20, y = 3).  Members in this order:
//   1–6   bottom chords L0L1 … L5L6        7–10  top chords U1U2 … U4U5
//   11    L0U1    12  U5L6                 13–17 verticals L1U1 … L5U5
//   18    U1L2    19  U2L3    20  U4L3     21    U5L4
// By hand (symmetric): R = 50 / 50; L0L1 = L1L2 = 66.67, L2L3 = 106.67,
// U1U2 = −106.67, U2U3 = −120, L0U1 = −83.33, L1U1 = 20, L2U2 = −10,
// U1L2 = 50, U2L3 = 16.67, L3U3 = 0 (unloaded U3 between collinear chords).
inline model::structure::StructuralModel pratt_truss_of_panel(double panel) {
    using namespace model::structure;
    std::vector<Node> nodes;
    for (int k = 0; k <= 6; ++k) nodes.emplace_back(k + 1, panel * k, 0.0);
    for (int k = 1; k <= 5; ++k) nodes.emplace_back(k + 7, panel * k, 0.75 * panel);
    const auto L = [](int k) { return k + 1; };
    const auto U = [](int k) { return k + 7; };
    std::vector<Member> members;
    int id = 1;
    for (int k = 0; k < 6; ++k) members.emplace_back(id++, L(k), L(k + 1), "truss");
    for (int k = 1; k < 5; ++k) members.emplace_back(id++, U(k), U(k + 1), "truss");
    members.emplace_back(id++, L(0), U(1), "truss");
    members.emplace_back(id++, U(5), L(6), "truss");
    for (int k = 1; k <= 5; ++k) members.emplace_back(id++, L(k), U(k), "truss");
    members.emplace_back(id++, U(1), L(2), "truss");
    members.emplace_back(id++, U(2), L(3), "truss");
    members.emplace_back(id++, U(4), L(3), "truss");
    members.emplace_back(id++, U(5), L(4), "truss");
    std::vector<NodalLoad> loads;
    for (int k = 1; k <= 5; ++k) loads.emplace_back(k, L(k), 0.0, -20.0);
    return StructuralModel(nodes, members, {Support(L(0), "pin"), Support(L(6), "roller")},
                           loads);
}
inline model::structure::StructuralModel pratt_truss() { return pratt_truss_of_panel(4.0); }

// Warren truss of four 6 m panels, 4 m deep: pin A (0, 0), roller B (24, 0),
// bottom joints D, F, H at x = 6, 12, 18, top joints C, E, G, I at
// x = 3, 9, 15, 21 (y = 4).  Joint ids A … I = 1 … 9.  Members in this
// order: 1–4 AD, DF, FH, HB; 5–7 CE, EG, GI; 8–15 AC, CD, DE, EF, FG, GH,
// HI, IB.  24 kN down at C, E, G, I and 36 kN down at F.
// By hand: R = 66 / 66; AC = −82.5, AD = 49.5, CD = 52.5; the cut DF, EG,
// EF (left part kept) gives DF = 450/4 = 112.5 (moments about E),
// EG = −(66·12 − 24·(9 + 3))/4 = −126 (about F), EF = (66 − 48)/0.8 = 22.5.
inline model::structure::StructuralModel warren_truss() {
    using namespace model::structure;
    enum { A = 1, B, C, D, E, F, G, H, I };
    const std::vector<Node> nodes{{A, 0, 0},  {B, 24, 0}, {C, 3, 4},  {D, 6, 0}, {E, 9, 4},
                                  {F, 12, 0}, {G, 15, 4}, {H, 18, 0}, {I, 21, 4}};
    const int ends[15][2] = {{A, D}, {D, F}, {F, H}, {H, B}, {C, E}, {E, G}, {G, I}, {A, C},
                             {C, D}, {D, E}, {E, F}, {F, G}, {G, H}, {H, I}, {I, B}};
    std::vector<Member> members;
    for (int k = 0; k < 15; ++k) members.emplace_back(k + 1, ends[k][0], ends[k][1], "truss");
    const std::vector<NodalLoad> loads{{1, C, 0.0, -24.0}, {2, E, 0.0, -24.0},
                                       {3, G, 0.0, -24.0}, {4, I, 0.0, -24.0},
                                       {5, F, 0.0, -36.0}};
    return StructuralModel(nodes, members, {Support(A, "pin"), Support(B, "roller")}, loads);
}

// K truss of four 3 m panels, 4 m deep, pin at L0 (0, 0) and roller at L4
// (12, 0), 30 kN down at L1, L2, L3.  Joint ids: 1 L0, 2 L4, 3–5 L1–L3,
// 6–10 U0–U4 (y 4), 11 M0, 12 M1, 13 M3, 14 M4 (mid-height joints on the
// verticals at x 0, 3, 9, 12; the middle vertical L2U2 is whole).  Members:
// 1–4 bottom chord L0L1 … L3L4, 5–8 top chord U0U1 … U3U4, 9–17 the
// vertical pieces L0M0, M0U0, L1M1, M1U1, L2U2, L3M3, M3U3, L4M4, M4U4,
// 18–25 the K diagonals M0U1, M0L1, M1U2, M1L2, M3U2, M3L2, M4U3, M4L3 (each
// panel's pair meets at the mid joint of its outer vertical).
// By hand: R = 45 / 45.  Panel 2 (x 3 to 6), left part kept: joint M1
// across its vertical gives F(M1U2) = −F(M1L2); the vertical sum
// 45 − 30 + (2/√13)(F(M1U2) − F(M1L2)) = 0 gives F(M1U2) = −15√13/4 =
// −13.52, F(M1L2) = 13.52; moments about U1 (3, 4) give L1L2 = 135/4 =
// 33.75, about L1 give U1U2 = −33.75.
inline model::structure::StructuralModel k_truss() {
    using namespace model::structure;
    const std::vector<Node> nodes{{1, 0, 0},  {2, 12, 0}, {3, 3, 0},  {4, 6, 0},  {5, 9, 0},
                                  {6, 0, 4},  {7, 3, 4},  {8, 6, 4},  {9, 9, 4},  {10, 12, 4},
                                  {11, 0, 2}, {12, 3, 2}, {13, 9, 2}, {14, 12, 2}};
    const int ends[25][2] = {{1, 3},   {3, 4},  {4, 5},   {5, 2},  {6, 7},   {7, 8},   {8, 9},
                             {9, 10},  {1, 11}, {11, 6},  {3, 12}, {12, 7},  {4, 8},   {5, 13},
                             {13, 9},  {2, 14}, {14, 10}, {11, 7}, {11, 3},  {12, 8},  {12, 4},
                             {13, 8},  {13, 4}, {14, 9},  {14, 5}};
    std::vector<Member> members;
    for (int k = 0; k < 25; ++k) members.emplace_back(k + 1, ends[k][0], ends[k][1], "truss");
    return StructuralModel(nodes, members, {Support(1, "pin"), Support(2, "roller")},
                           {NodalLoad(1, 3, 0.0, -30.0), NodalLoad(2, 4, 0.0, -30.0),
                            NodalLoad(3, 5, 0.0, -30.0)});
}

// The four-joint truss of the textbook example: joints 1 (0, 0) pin, 2 (3, 0),
// 3 (6, 0) roller, 4 (3, 4); members 1 (1–2), 2 (2–3), 3 (2–4), 4 (1–4),
// 5 (4–3); `load` kN down at joint 4 (none when 0).  With 10 kN: reactions
// 5 / 5, forces 3.75, 3.75, 0 (member 3), −6.25, −6.25.
inline model::structure::StructuralModel four_joint_truss(double load = 10.0) {
    using namespace model::structure;
    std::vector<NodalLoad> loads;
    if (load != 0.0) loads.emplace_back(1, 4, 0.0, -load);
    return StructuralModel({{1, 0, 0}, {2, 3, 0}, {3, 6, 0}, {4, 3, 4}},
                           {Member(1, 1, 2, "truss"), Member(2, 2, 3, "truss"),
                            Member(3, 2, 4, "truss"), Member(4, 1, 4, "truss"),
                            Member(5, 4, 3, "truss")},
                           {Support(1, "pin"), Support(3, "roller")}, loads);
}

// A 6-panel Howe roof truss of 10 ft panels, 15 ft high at the ridge, in
// kip and ft: joints 1-7 along the bottom chord from the left heel, 8-12
// along the top; a pin at the left heel, a roller at the right heel
// bearing at 105°; 4 kip down at each of the five top-chord joints.
// Members are made by `bar(id, i, j)`.  By statics Bn = 600 / (60 sin
// 105°) = 10.35 kip, Ay = 10 kip, Ax = 2.68 kip; the diagonals meeting the
// ridge vertical carry 4·√2 = 5.66 kip, the vertical 8 kip.
template <class Bar>
model::structure::StructuralModel howe_roof_in_kip(const Bar& bar) {
    using namespace model::structure;
    const double ft = 0.3048, kip = 4.4482216152605;
    std::vector<Node> n;
    for (int k = 0; k <= 6; ++k) n.emplace_back(k + 1, 10.0 * ft * k, 0.0);
    for (int k = 1; k <= 5; ++k) n.emplace_back(7 + k, 10.0 * ft * k, 5.0 * ft * std::min(k, 6 - k));
    std::vector<Member> mm;
    const auto add = [&](int a, int b) { mm.push_back(bar(static_cast<int>(mm.size()) + 1, a, b)); };
    for (int k = 1; k <= 6; ++k) add(k, k + 1);
    add(1, 8);
    for (int k = 8; k < 12; ++k) add(k, k + 1);
    add(12, 7);
    for (int k = 1; k <= 5; ++k) add(k + 1, k + 7);
    add(8, 3);
    add(9, 4);
    add(11, 4);
    add(12, 5);
    std::vector<NodalLoad> loads;
    for (int k = 1; k <= 5; ++k) loads.emplace_back(k, 7 + k, 0.0, -4.0 * kip);
    return StructuralModel(n, mm, {Support(1, "pin"), Support(7, "roller", 105.0)}, loads);
}

// ---------------------------------------------------------------------------
// Multi-storey rigid frame

// `storeys` × `bays` rigid frame of storey height h and bay width b on fixed
// bases.  Columns (E = 2.1e8, A = 0.02, I = 2e-4) come first, storey by
// storey from the left, then the beams (A = 0.015, I = 3e-4) floor by floor.
// Every floor carries `lateral` kN along +X at its left joint and
// `joint_gravity` kN (20 unless given) down at each joint; with `beam_udl` > 0
// every beam also carries that uniform load downward.  The predefined
// moment frame's shape with its usual loads: storey_frame(storeys, bays,
// 3.5, 6.0, 10.0, 10.0, 0.0).
inline model::structure::StructuralModel storey_frame(int storeys, int bays, double h, double b,
                                                      double lateral, double beam_udl = 0.0,
                                                      double joint_gravity = 20.0) {
    using namespace model::structure;
    std::vector<Node> nodes;
    std::vector<Member> members;
    std::vector<Support> supports;
    std::vector<NodalLoad> loads;
    std::vector<MemberLoad> member_loads;
    auto id = [bays](int level, int col) { return level * (bays + 1) + col + 1; };
    for (int lv = 0; lv <= storeys; ++lv)
        for (int c = 0; c <= bays; ++c) nodes.emplace_back(id(lv, c), c * b, lv * h);
    int mid = 1;
    for (int lv = 0; lv < storeys; ++lv)
        for (int c = 0; c <= bays; ++c)
            members.push_back(beam_member(mid++, id(lv, c), id(lv + 1, c), 2.1e8, 0.02, 2e-4));
    int lid = 1;
    for (int lv = 1; lv <= storeys; ++lv) {
        for (int c = 0; c < bays; ++c) {
            if (beam_udl > 0.0) member_loads.push_back(udl(lid++, mid, b, beam_udl));
            members.push_back(beam_member(mid++, id(lv, c), id(lv, c + 1), 2.1e8, 0.015, 3e-4));
        }
    }
    for (int c = 0; c <= bays; ++c) supports.emplace_back(id(0, c), "fixed");
    lid = 1;
    for (int lv = 1; lv <= storeys; ++lv) {
        loads.emplace_back(lid++, id(lv, 0), lateral, 0.0, 0.0);
        if (joint_gravity == 0.0) continue;
        for (int c = 0; c <= bays; ++c) loads.emplace_back(lid++, id(lv, c), 0.0, -joint_gravity, 0.0);
    }
    return StructuralModel(nodes, members, supports, loads, member_loads);
}

// Pratt truss

// Pratt truss of `panels` panels 2 m wide and 2.5 m deep: 4·panels + 1
// bars (E = 2.1e8, A = 0.004).  Bottom joints 1 … panels+1, top joints
// panels+2 … 2·panels+2; diagonals slope down towards mid-span.  Each
// inner bottom joint carries 10 kN down and `fx` kN along +X; a pin at the
// left and a roller at `roller_angle` degrees at the right.
inline model::structure::StructuralModel pratt_truss(int panels, double fx = 0.0, double roller_angle = 90.0) {
    using namespace model::structure;
    const double w = 2.0, h = 2.5;
    std::vector<Node> nodes;
    std::vector<Member> members;
    std::vector<NodalLoad> loads;
    for (int k = 0; k <= panels; ++k) nodes.emplace_back(k + 1, k * w, 0.0);
    for (int k = 0; k <= panels; ++k) nodes.emplace_back(panels + 2 + k, k * w, h);
    auto bottom = [](int k) { return k + 1; };
    auto top = [panels](int k) { return panels + 2 + k; };
    int mid = 1;
    auto add = [&](int i, int j) {
        members.emplace_back(mid++, i, j, "truss", false, false, 2.1e8, 0.004, std::nullopt);
    };
    for (int k = 0; k < panels; ++k) {
        add(bottom(k), bottom(k + 1));
        add(top(k), top(k + 1));
        add(bottom(k), top(k));
        add(k < panels / 2 ? top(k) : bottom(k), k < panels / 2 ? bottom(k + 1) : top(k + 1));
    }
    add(bottom(panels), top(panels));
    for (int k = 1; k < panels; ++k) loads.emplace_back(k, bottom(k), fx, -10.0, 0.0);
    return StructuralModel(nodes, members,
                           {Support(bottom(0), "pin"), Support(bottom(panels), "roller", roller_angle)}, loads);
}

// A continuous beam of 4, 6 and 5 m with a 1.5 m overhang at the right
// (A pinned, B, C and D on rollers): 5 → 15 kN/m over AB, a 30 kN·m
// counter-clockwise couple 2.5 m into BC and 20 kN at 60° below the
// horizontal (toward +x) 2 m into CD.  By hand: Ax = 10.00 kN (←),
// Ay = 14.76, By = 31.24, Cy = 4.70, Dy = 6.62 kN; M_BA = 7.61, M_CB = 1.56 kN·m.
inline model::structure::StructuralModel continuous_beam_with_a_couple(double I = kI) {
    namespace ms = model::structure;
    const double c = std::cos(M_PI / 3.0), s = std::sin(M_PI / 3.0);
    std::vector<ms::Member> members;
    for (int k = 1; k <= 4; ++k) members.push_back(beam_member(k, k, k + 1, kE, kA, I));
    return ms::StructuralModel(
        {ms::Node(1, 0, 0), ms::Node(2, 4, 0), ms::Node(3, 10, 0), ms::Node(4, 15, 0), ms::Node(5, 16.5, 0)},
        members,
        {ms::Support(1, "pin"), ms::Support(2, "roller"), ms::Support(3, "roller"), ms::Support(4, "roller")}, {},
        {linear_load(1, 1, 0.0, 4.0, 5.0, 15.0), couple_load(2, 2, 2.5, 30.0), point_load(3, 3, 2.0, 20.0, c, -s)});
}

// A gable frame 8 m wide: fixed feet A (0, 0) and B (8, 0), eaves C (0, 4)
// and E (8, 4), ridge D (4, 6); 10 kN to the right at C and 6 kN/m normal
// to the rafter CD, pressing on it.  Solved by hand (slope-deflection,
// members alike, clockwise end moments): M_AC = -26.02, M_CA = -8.22,
// M_CD = 8.22, M_DC = 2.64, M_DE = -2.64, M_ED = 19.76, M_EB = -19.76,
// M_BE = -34.00 kN·m.
inline model::structure::StructuralModel gable_frame() {
    namespace ms = model::structure;
    const double r = std::sqrt(20.0);
    return ms::StructuralModel(
        {ms::Node(1, 0, 0), ms::Node(2, 8, 0), ms::Node(3, 0, 4), ms::Node(4, 4, 6), ms::Node(5, 8, 4)},
        {beam_member(1, 1, 3), beam_member(2, 3, 4), beam_member(3, 4, 5), beam_member(4, 2, 5)},
        {ms::Support(1, "fixed"), ms::Support(2, "fixed")}, {ms::NodalLoad(1, 3, 10.0, 0.0)},
        {linear_load(1, 2, 0.0, r, 6.0, 6.0, 2.0 / r, -4.0 / r)});
}

// A gable frame on fixed bases at different heights, its ridge off the
// middle: A (0, 0) and B (9, 1.5), eaves C (0, 5) and E (9, 4.5), ridge
// D (3.5, 7).  The knees at C and E meet the rafters at unequal angles.
// 12 kN/m down on both rafters, 15 kN to the right at C.
inline model::structure::StructuralModel unsymmetric_gable() {
    namespace ms = model::structure;
    const double l1 = std::hypot(3.5, 2.0), l2 = std::hypot(5.5, 2.5);
    return ms::StructuralModel(
        {ms::Node(1, 0, 0), ms::Node(2, 9, 1.5), ms::Node(3, 0, 5), ms::Node(4, 3.5, 7), ms::Node(5, 9, 4.5)},
        {beam_member(1, 1, 3), beam_member(2, 3, 4), beam_member(3, 4, 5), beam_member(4, 2, 5)},
        {ms::Support(1, "fixed"), ms::Support(2, "fixed")}, {ms::NodalLoad(1, 3, 15.0, 0.0)},
        {udl(1, 2, l1, 12.0), udl(2, 3, l2, 12.0)});
}

// A fixed column A (0, 0) – G (0, 1.5) – B (0, 4), a beam B – E (3, 4) –
// C (5, 4), a truss strut from G to E; 8 kN/m down on the beam, 10 kN
// down at its tip C.  (Members of E = 200 GPa, A = 0.01 m², I = 80e-6 m⁴;
// the strut of A = 0.003 m².)
inline model::structure::StructuralModel frame_with_a_truss_strut() {
    namespace ms = model::structure;
    const auto frame = [](int id, int i, int j) { return ms::Member(id, i, j, "auto", false, false, 200e6, 0.01, 80e-6); };
    return ms::StructuralModel(
        {ms::Node(1, 0, 0), ms::Node(2, 0, 1.5), ms::Node(3, 0, 4), ms::Node(4, 3, 4), ms::Node(5, 5, 4)},
        {frame(1, 1, 2), frame(2, 2, 3), frame(3, 3, 4), frame(4, 4, 5),
         ms::Member(5, 2, 4, "truss", false, false, 200e6, 0.003, std::nullopt)},
        {ms::Support(1, "fixed")}, {ms::NodalLoad(1, 5, 0, -10)},
        {ms::MemberLoad(1, 3, "linear", 0, 3.0, 0, -1, 0, 8, 8), ms::MemberLoad(2, 4, "linear", 0, 2.0, 0, -1, 0, 8, 8)});
}

// A two-storey frame whose first floor is a transfer beam: columns of
// 4 m at x = 0 and 8 on fixed bases carry the beam from (0, 4) to (8, 4),
// on which the middle column of the storey above lands at (4, 4); the
// upper columns at x = 0, 4 and 8 carry the roof beams at y = 7.5.
// 20 kN/m on the roof beams, 15 kN/m on the transfer beam, 10 kN to the
// right at each floor's left joint.
inline model::structure::StructuralModel transfer_frame() {
    namespace ms = model::structure;
    return ms::StructuralModel(
        {ms::Node(1, 0, 0), ms::Node(2, 8, 0), ms::Node(3, 0, 4), ms::Node(4, 4, 4), ms::Node(5, 8, 4),
         ms::Node(6, 0, 7.5), ms::Node(7, 4, 7.5), ms::Node(8, 8, 7.5)},
        {beam_member(1, 1, 3), beam_member(2, 2, 5), beam_member(3, 3, 6), beam_member(4, 4, 7),
         beam_member(5, 5, 8), beam_member(6, 3, 4), beam_member(7, 4, 5), beam_member(8, 6, 7),
         beam_member(9, 7, 8)},
        {ms::Support(1, "fixed"), ms::Support(2, "fixed")},
        {ms::NodalLoad(1, 3, 10.0, 0.0), ms::NodalLoad(2, 6, 10.0, 0.0)},
        {udl(1, 6, 4.0, 15.0), udl(2, 7, 4.0, 15.0), udl(3, 8, 4.0, 20.0), udl(4, 9, 4.0, 20.0)});
}

// A cable hung from A at (0, 0) to B at (span, rise) through the joints at
// `xs`, on a parabola `sag` below its chord at mid-span, on pins; `w` per
// horizontal metre and the point loads `loads` (kN, down) at its inner
// joints from the left.
inline model::structure::StructuralModel cable_through(const std::vector<double>& xs, double rise, double sag, double w,
                                  const std::vector<double>& loads = {}) {
    const double span = xs.back();
    std::vector<model::structure::Node> nodes;
    std::vector<model::structure::Member> members;
    std::vector<model::structure::NodalLoad> nodal;
    std::vector<int> chain;
    for (std::size_t k = 0; k < xs.size(); ++k) {
        const double x = xs[k];
        const int id = static_cast<int>(k) + 1;
        nodes.emplace_back(id, x, rise * x / span - 4.0 * sag * x * (span - x) / (span * span));
        chain.push_back(id);
        if (k > 0) members.emplace_back(id - 1, id - 1, id);
        if (k > 0 && k + 1 < xs.size() && k <= loads.size())
            nodal.emplace_back(static_cast<int>(nodal.size()) + 1, id, 0.0, -loads[k - 1]);
    }
    return model::structure::StructuralModel(nodes, members, {model::structure::Support(1, "pin"), model::structure::Support(static_cast<int>(xs.size()), "pin")},
                               nodal, {}, std::nullopt, model::structure::DEFAULT_LOAD_CASE_NAME, "",
                               model::structure::CableSpec("parabolic", chain, sag, span / 2.0, w));
}

// A cable between pins at (0, 0) and (xs.back(), rise), the point loads
// `p` (kN, down) at its inner joints, hung on the funicular shape of its
// loads: sag `sag` below the chord at `sag_x`, where a joint stands.  The
// joints sit at y = rise·x/L − M(x)/H, M the moment of the simple beam of
// the same span and loads, H = M(sag_x)/sag.
inline model::structure::StructuralModel funicular_cable(const std::vector<double>& xs, const std::vector<double>& p,
                                                         double rise, double sag, double sag_x) {
    namespace ms = model::structure;
    const double span = xs.back();
    const auto moment = [&](double x) {
        double ra = 0.0;
        for (std::size_t k = 0; k < p.size(); ++k) ra += p[k] * (span - xs[k + 1]) / span;
        double m = ra * x;
        for (std::size_t k = 0; k < p.size(); ++k)
            if (xs[k + 1] < x) m -= p[k] * (x - xs[k + 1]);
        return m;
    };
    const double h = moment(sag_x) / sag;
    std::vector<ms::Node> nodes;
    std::vector<ms::Member> members;
    std::vector<ms::NodalLoad> nodal;
    std::vector<int> chain;
    for (std::size_t k = 0; k < xs.size(); ++k) {
        const int id = static_cast<int>(k) + 1;
        nodes.emplace_back(id, xs[k], rise * xs[k] / span - moment(xs[k]) / h);
        chain.push_back(id);
        if (k > 0) members.emplace_back(id - 1, id - 1, id);
        if (k > 0 && k + 1 < xs.size()) nodal.emplace_back(static_cast<int>(k), id, 0.0, -p[k - 1]);
    }
    return ms::StructuralModel(nodes, members, {ms::Support(1, "pin"), ms::Support(static_cast<int>(xs.size()), "pin")},
                               nodal, {}, std::nullopt, ms::DEFAULT_LOAD_CASE_NAME, "",
                               ms::CableSpec("parabolic", chain, sag, sag_x, 0.0));
}

// A Pratt truss of six 12 ft panels, 12 ft deep (L0..L6 along the bottom,
// U1..U5 along the top), on a pin at L0 and a roller at L6 leaning at 60°:
// 10 kip down at L1..L5 and 5 kip sideways at U1.  By hand: Ax = 19.91 kip
// to the left, Ay = 24.17 kip, Bn = 29.83 kip.
inline model::structure::StructuralModel us_pratt_on_a_leaning_roller() {
    namespace ms = model::structure;
    const double ft = 0.3048, kip = 4.4482216152605;
    std::vector<ms::Node> nodes;
    for (int k = 0; k <= 6; ++k) nodes.emplace_back(k + 1, 12.0 * ft * k, 0.0);
    for (int k = 1; k <= 5; ++k) nodes.emplace_back(7 + k, 12.0 * ft * k, 12.0 * ft);
    const auto L = [](int k) { return k + 1; };
    const auto U = [](int k) { return 7 + k; };
    std::vector<ms::Member> members;
    const auto add = [&](int i, int j) {
        members.emplace_back(static_cast<int>(members.size()) + 1, i, j, "truss", false, false, kE, kA, 80e-6);
    };
    for (int k = 0; k < 6; ++k) add(L(k), L(k + 1));
    for (int k = 1; k < 5; ++k) add(U(k), U(k + 1));
    add(L(0), U(1));
    add(U(5), L(6));
    for (int k = 1; k <= 5; ++k) add(L(k), U(k));
    add(U(1), L(2));
    add(U(2), L(3));
    add(U(4), L(3));
    add(U(5), L(4));
    std::vector<ms::NodalLoad> loads;
    for (int k = 1; k <= 5; ++k) loads.emplace_back(k, L(k), 0.0, -10.0 * kip);
    loads.emplace_back(6, U(1), 5.0 * kip, 0.0);
    return ms::StructuralModel(nodes, members, {ms::Support(L(0), "pin"), ms::Support(L(6), "roller", 60.0)}, loads,
                               {});
}

// A K-truss of six 15-unit panels, 20 deep (`length` a unit: 1 for metres,
// 0.3048 for feet), on a pin at the left bearing and a roller leaning at 75°
// at the right: bottom joints 1 … 7, top joints 8 … 14, the split
// verticals' middle joints 15 … 18 (panels 1, 2, 4 and 5).  10, 15, 20 and
// 5 `force` down at bottom joints 2, 3, 5 and 6, 6 `force` to the right at
// the top left corner.  Bars of E = 200 GPa, A = 3000 mm².
inline model::structure::StructuralModel k_truss_on_a_leaning_roller(double length, double force) {
    namespace ms = model::structure;
    std::vector<ms::Node> n;
    for (int k = 0; k <= 6; ++k) n.emplace_back(k + 1, 15.0 * length * k, 0.0);
    for (int k = 0; k <= 6; ++k) n.emplace_back(k + 8, 15.0 * length * k, 20.0 * length);
    const int mids[] = {1, 2, 4, 5};
    for (int q = 0; q < 4; ++q) n.emplace_back(15 + q, 15.0 * length * mids[q], 10.0 * length);
    const auto B = [](int k) { return k + 1; };
    const auto T = [](int k) { return k + 8; };
    const auto M = [](int k) { return k == 1 ? 15 : k == 2 ? 16 : k == 4 ? 17 : 18; };
    std::vector<ms::Member> mm;
    const auto bar = [&](int a, int b) {
        mm.emplace_back(static_cast<int>(mm.size()) + 1, a, b, "truss", false, false, 200e6, 0.003, 1e-6);
    };
    for (int k = 0; k < 6; ++k) bar(B(k), B(k + 1));
    for (int k = 0; k < 6; ++k) bar(T(k), T(k + 1));
    bar(B(0), T(0));
    bar(T(0), B(1));
    bar(B(6), T(6));
    bar(T(6), B(5));
    for (int k : {1, 2, 4, 5}) {
        bar(B(k), M(k));
        bar(M(k), T(k));
    }
    bar(B(3), T(3));
    for (auto [mid, far] : {std::pair{1, 2}, std::pair{2, 3}, std::pair{4, 3}, std::pair{5, 4}}) {
        bar(M(mid), T(far));
        bar(M(mid), B(far));
    }
    return ms::StructuralModel(n, mm, {ms::Support(B(0), "pin"), ms::Support(B(6), "roller", 75.0)},
                               {ms::NodalLoad(1, B(1), 0, -10 * force), ms::NodalLoad(2, B(2), 0, -15 * force),
                                ms::NodalLoad(3, B(4), 0, -20 * force), ms::NodalLoad(4, B(5), 0, -5 * force),
                                ms::NodalLoad(5, T(0), 6 * force, 0)},
                               {});
}

// A Howe truss in US units: four 12 ft panels, 9 ft deep, with sloping end
// posts: bottom joints 1..5, top 6..8, diagonals 2-7 and 4-7; pin at 1,
// roller at 5; 6 kip down at 6, 10 kip at 7 (6 kip right, 8 kip down),
// 12 kip down at 3 and 4 kip down at 4.  By hand: By = 15.625 kip,
// Ay = 14.375 kip, Ax = 6 kip to the left.
inline model::structure::StructuralModel us_howe_truss() {
    namespace ms = model::structure;
    const double ft = 0.3048, kip = 4.4482216152605;
    std::vector<ms::Node> nodes;
    for (int k = 0; k <= 4; ++k) nodes.emplace_back(k + 1, 12.0 * ft * k, 0.0);
    for (int k = 1; k <= 3; ++k) nodes.emplace_back(5 + k, 12.0 * ft * k, 9.0 * ft);
    std::vector<ms::Member> m;
    for (const auto& [i, j] : std::vector<std::pair<int, int>>{
             {1, 2}, {2, 3}, {3, 4}, {4, 5}, {6, 7}, {7, 8}, {1, 6}, {8, 5}, {2, 6}, {3, 7}, {4, 8}, {2, 7}, {4, 7}})
        m.emplace_back(static_cast<int>(m.size()) + 1, i, j, "truss", false, false, 200e6, 0.01, std::nullopt);
    const std::vector<ms::NodalLoad> loads{ms::NodalLoad(1, 6, 0.0, -6.0 * kip), ms::NodalLoad(2, 7, 6.0 * kip, -8.0 * kip),
                                           ms::NodalLoad(3, 3, 0.0, -12.0 * kip), ms::NodalLoad(4, 4, 0.0, -4.0 * kip)};
    return ms::StructuralModel(nodes, m, {ms::Support(1, "pin"), ms::Support(5, "roller")}, loads);
}

}  // namespace test_support
