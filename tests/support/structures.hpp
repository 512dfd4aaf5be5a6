// Structures and input records that many tests (and the benchmarks) build:
// members, member loads, a plain classification, a few textbook beams with
// their hand-worked statics, and a rigid multi-storey frame of any size.
#pragma once

#include <optional>
#include <string>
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

// ---------------------------------------------------------------------------
// Multi-storey rigid frame

// `storeys` × `bays` rigid frame of storey height h and bay width b on fixed
// bases.  Columns (E = 2.1e8, A = 0.02, I = 2e-4) come first, storey by
// storey from the left, then the beams (A = 0.015, I = 3e-4) floor by floor.
// Every floor carries `lateral` kN along +X at its left joint and 20 kN down
// at each joint; with `beam_udl` > 0 every beam also carries that uniform
// load downward.
inline model::structure::StructuralModel storey_frame(int storeys, int bays, double h, double b,
                                                      double lateral, double beam_udl = 0.0) {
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
        for (int c = 0; c <= bays; ++c) loads.emplace_back(lid++, id(lv, c), 0.0, -20.0, 0.0);
    }
    return StructuralModel(nodes, members, supports, loads, member_loads);
}

}  // namespace test_support
