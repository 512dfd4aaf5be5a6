// The plain model of a drawing translated into the SI record that the
// plain-record stiffness solvers read (solver::direct_stiffness::
// solve_truss_2d / solve_frame_2d), with a plain-language message for every
// member or load that record cannot carry.  Nothing is approximated: the
// record is fit to solve only when the message list is empty.
//
//   auto [record, messages] = analysis_engine::build_direct_stiffness_model(
//       scene_model(dict), logic::member_property_assignments());
//
// Record (N, m, Pa): "nodes" [{id, x, y}], "members" [{id, i, j, E, A, I,
// release_i, release_j}], "supports" [{node, type, angle_deg}],
// "nodal_loads" [{node, fx, fy} | {node, mz}], "member_loads" [{member, qy}]
// with qy along the member's local +y.  Couples counter-clockwise positive
// (the stored clockwise-positive couple turned).  Member messages come
// first, in member order, then load messages in load order.  Pure.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/value.hpp"
#include "logic/stores.hpp"

namespace analysis_engine {

std::pair<core::Value, std::vector<std::string>> build_direct_stiffness_model(
    const core::Value& model, const std::map<std::int64_t, logic::MemberProperties>& properties);

}  // namespace analysis_engine
