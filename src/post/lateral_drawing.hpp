// The lateral calculation tab's share that needs no toolkit: the audit
// report of a seismic or wind calculation record, line by line with its
// text style, and the frame drawing with the applied storey forces.
//
//   for (const auto& [text, tag] : post::lateral::report_lines(calculation)) ...
//   post::lateral::draw_frame(canvas, post::lateral::frame_values(calculation, model));
//
// Missing keys take their defaults; a value that is no number where one is
// meant raises a core error.  Pure (the drawing only touches its canvas).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/value.hpp"
#include "draw/canvas_ops.hpp"

namespace post::lateral {

// (text, style): style "heading", "subheading" or none for body text.
using ReportLine = std::pair<std::string, std::optional<std::string>>;
std::vector<ReportLine> report_lines(const core::Value& calculation);

// What the drawing is made from, fixed when the tab is built.
struct FrameValues {
    core::Value calculation;
    std::string kind;                                                      // lower case
    core::Value::List rows;                                                // the levels
    std::vector<std::pair<std::int64_t, std::pair<double, double>>> nodes;  // model order, m
    std::vector<std::array<std::int64_t, 3>> members;
    double maximum = 1.0;  // largest storey force (signed), 1.0 without rows
};
// From the record and the plain analysis model.
FrameValues frame_values(const core::Value& calculation, const core::Value& model);

// Clears the canvas and draws the frame, the storey-force arrows, level
// names and the base-resultant caption at the canvas's size (at least
// 260 × 220).
void draw_frame(draw::CanvasOps& canvas, const FrameValues& values);

}  // namespace post::lateral
