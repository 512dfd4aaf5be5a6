// The plain-record direct-stiffness solvers of the older result path: a
// plane truss (two DOFs a node) and a plane frame or beam (three DOFs a
// node) given as a plain record, answered with one result record.
//
// Model: a core::Value map with the lists "nodes" {id, x, y}, "members"
// {i | start_node, j | end_node, E, A, I, release_i, release_j, id},
// "supports" {node | node_id, type, ux, uy, rz, ux_value, uy_value,
// rz_value, angle_deg | angle}, "nodal_loads" {node | node_id, fx, fy, mz}
// and "member_loads" {member | member_id, qy}; an absent list is empty.  All
// values are in one consistent unit system (N, m, Pa as the model builder
// writes them); nothing is converted.  DOFs: the node at position p of the
// node list owns per_node·p (x), per_node·p + 1 (y) and, in a frame,
// per_node·p + 2 (rotation, counter-clockwise).
//
// Failures meant for the user are core::AnalysisError with a complete
// message; a value that does not convert is the conversion's own
// core::ValueError or core::TypeError.  A result that is not finite is
// refused with solver::result::TOO_LARGE.
//
// Pure: the model is read only, every record is built afresh, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/value.hpp"
#include "solver/direct_stiffness_kernel.hpp"

namespace solver::direct_stiffness {

// The result record (keys in this order): "ok", "analysis_method"
// ("direct_stiffness_truss" / "direct_stiffness_frame"), "converged",
// "nodes" {"<id>": [x, y]}, "nodal_displacements" [{node, ux, uy[, rz]}],
// "reactions" [{node, component ("ux", "uy", "rz", "link", "cable"),
// value}], "member_results", "equilibrium_residuals" {max_abs},
// "validation" {restrained_dofs, global_equilibrium_passed},
// "intermediate_calculations" {dof_count, free_dof_count, matrix_system}.
//
// Truss member results: {id, i, j, axial (tension positive),
// classification "tension" | "compression"}.
core::Value solve_truss_2d(const core::Value& model);

// Frame member results: {id, i, j, local_end_forces {N_i, V_i, M_i, N_j,
// V_j, M_j}}: actions of the joints on the member in member axes (x from i
// to j, y a quarter turn counter-clockwise), moments counter-clockwise.
core::Value solve_frame_2d(const core::Value& model);

namespace detail {

// Node id → position.
using NodeIndex = std::map<std::int64_t, std::size_t>;

struct NodeTable {
    std::vector<std::int64_t> ids;                  // model order
    std::vector<std::pair<double, double>> coords;  // (x, y) by position
    NodeIndex index;
};

struct Geometry {
    std::int64_t i = 0;
    std::int64_t j = 0;
    double L = 0.0;
    double c = 0.0;
    double s = 0.0;
};

struct Restraints {
    std::vector<std::size_t> fixed;            // ascending, unique
    std::map<std::size_t, double> prescribed;  // DOF → imposed value
};

// A link or cable: cos θ on DOF `dof`, sin θ on `dof` + 1, Σ = value.
struct Directional {
    std::int64_t node = 0;
    std::string type;  // "link" or "cable"
    std::size_t dof = 0;
    double cx = 0.0;
    double cy = 0.0;
    double value = 0.0;
};

NodeTable nodes(const core::Value& model);
Geometry member_geometry(const core::Value& member, const NodeTable& nodes);
Vector load_vector(const core::Value& model, const NodeIndex& index, int per_node);

Restraints constraints(const core::Value& model, const NodeIndex& index, int per_node);

std::vector<Directional> directional_support_constraints(const core::Value& model,
                                                         const NodeIndex& index, int per_node);
// (displacements, multipliers): Kff·u + Gᵀ·λ = P_f − K_fr·prescribed,
// G·u = target; a multiplier is the negated support force.
std::pair<Vector, Vector> solve_with_directional_constraints(
    const Matrix& K, const Vector& P, const std::vector<std::size_t>& fixed,
    const std::map<std::size_t, double>& prescribed, const std::vector<Directional>& directional);
// [{node, component, value}] with value = −λ; a cable below −1e-7 is refused.
core::Value::List directional_reactions(const std::vector<Directional>& directional,
                                        const Vector& multipliers);

// The solved system handed to the result record.
struct Solved {
    std::string method;
    const NodeTable* nodes = nullptr;
    int per_node = 2;
    Vector d, R, P;
    Matrix K;
    std::vector<std::size_t> fixed;
    core::Value::List members;
    std::vector<Directional> directional;
    core::Value::List directional_reactions;
    std::vector<std::size_t> inactive_dofs;
};

// The equilibrium residual is that of the solved system at the free DOFs:
// |(K·d)[r] − P[r] − Σ link and cable forces at r|, passed when its largest
// value is below 1e-7·max(1, ‖P‖∞).
core::Value result(const Solved& s);

Matrix frame_local_stiffness(double E, double A, double I, double L);
Matrix transform(double c, double s);

struct Condensed {
    Matrix stiffness;
    Vector loads;
    std::vector<std::size_t> released;  // subset of {2, 5}
};
Condensed condense_frame_end_releases(const Matrix& stiffness, const Vector& fixed_end_loads,
                                      bool release_i, bool release_j);
Vector recover_released_local_displacements(const Matrix& stiffness, const Vector& fixed_end_loads,
                                            const Vector& joint_displacements,
                                            const std::vector<std::size_t>& released);

}  // namespace detail

}  // namespace solver::direct_stiffness
