// Structure and free-body scenes of a plain analysis model drawn straight
// onto a canvas, for the older result windows: members with their names,
// support symbols, member dimensions, loads in lanes, joint letters, member
// actions and reactions of a solved record, and the deformed shape over the
// dashed undeformed geometry.
//
//   draw::TkCanvas canvas(tk, widget);
//   auto names = post::scene::render_structure_scene(canvas, model, &record,
//                                                    "Overall free-body diagram", true);
//   names.points.at(1);   // "A"
//
// Every mark (members, supports, dimension lines, load and reaction arrows,
// moment arcs, joint dots) is drawn first; then each label (joint letters,
// reaction values, load values, member names, lengths, member actions, in
// that order) takes the first of its places around its own mark that meets
// no other label and no mark (draw::placement), inside the canvas, with a
// thin leader to its mark where it stands more than 14 px off.  Where the
// scene is crowded: a member name with no free place is left out (its
// joints' letters name the member); a member action (shortest members
// choosing first) or a length takes a smaller size and else is left out; where
// every point load has one value, a value with no free place is left out;
// a note at the foot (or the top right) says what was left out.  A
// dimension line that would cross a member or another dimension line, or
// run close along one, is not drawn.
//
// The model is the plain model of analysis_engine::scene_model (joints keyed
// by the text of their ids, engineering axes in m); the record is the older
// result record (kN and kN·m, or N and N·m when its `analysis_method` begins
// with "direct_stiffness").  Every call clears the canvas and draws the whole
// scene; nothing is kept between calls.  Each group of canvas items (one
// member, one support, one load, one label, one reaction) is drawn under a
// guard that drops the rest of that group on any error; errors in reading
// the model or the record reach the caller.  A reaction that is zero, or
// only rounding beside the actions at its own joint (the other reactions
// there and the end actions of the members meeting it;
// solver::result::zero_if_rounding), is written as 0.00 with no arrow or arc.  UI thread (any canvas).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "core/value.hpp"
#include "draw/canvas_ops.hpp"

namespace post::scene {

// Joint id → letters (ascending ids get A, B, … Z, AA, …).
using PointLabels = std::map<std::int64_t, std::string>;
// Member id → the start joint's letters then the end joint's ("?" for a
// joint without letters).
using MemberLabels = std::map<std::int64_t, std::string>;

PointLabels point_labels(const core::Value& model);
// `labels` absent or empty: point_labels(model).
MemberLabels member_labels(const core::Value& model, const PointLabels* labels = nullptr);

// (max(640, width), max(300, height)); (760, 360) when the canvas cannot be
// measured.
std::array<double, 2> canvas_size(draw::CanvasOps& canvas);

// The unit vector (engineering axes) along which a load acts: its global
// angle when set, else its `axis_dir` ("right", "left", "up", "down"; any
// other word, also a null one, down).
std::pair<double, double> force_direction(const core::Value& load);

// The record's `reactions` rows, or, when it has none, rows {node, "R_y",
// vertical_kN, "kN"} made from its beam diagrams.
core::Value::List reaction_rows(const core::Value* result);

// N → kN and "N m"/"moment" → "kN m" for stiffness records; anything else
// unchanged.
std::pair<double, std::string> display_action(double value, const std::string& unit, bool is_si_stiffness_result);

struct SceneLabels {
    PointLabels points;
    MemberLabels members;
};

SceneLabels render_structure_scene(draw::CanvasOps& canvas, const core::Value& model,
                                   const core::Value* result = nullptr, const std::string& title = "Structural model",
                                   bool reactions = false);

struct DeformedScale {
    double scale = 0.0;               // display magnification of the translations
    double max_displacement_m = 0.0;  // largest joint translation, m
};

DeformedScale render_deformed_shape(draw::CanvasOps& canvas, const core::Value& model, const core::Value& result,
                                    const std::string& title = "Deformed shape");

}  // namespace post::scene
