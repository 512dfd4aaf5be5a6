// The explainable equilibrium analysis of a statically determinate plane
// structure: a pin-jointed truss by the method of joints, anything else as
// one rigid body by the three equilibrium equations.  Every load reduction,
// equation and solved value is recorded as a step {"title", "latex",
// "text"} for the older results window; the LaTeX is stored with doubled
// backslashes except the single ones of ",\," between coordinates, "kN\,m"
// of a solved support moment and "=0:\quad " of an equation.
//
//   core::Value model = analysis_engine::scene_model(dict);
//   core::Value r = analysis_engine::analyze(model);
//   if (r.get("ok").as_bool()) ... r.get("reactions") ...
//
// Loads and reactions in kN, kN·m and m; couples counter-clockwise positive
// (a stored couple is clockwise positive and is turned on the way in).
// Numbers in LaTeX have three decimals, a negative zero printed "0.000".
// Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis_engine/records.hpp"
#include "core/value.hpp"

namespace analysis_engine {

// A known force on the free body: point (m), components (kN, global axes).
struct Force {
    double x = 0.0;
    double y = 0.0;
    double fx = 0.0;
    double fy = 0.0;
    std::string label;
    bool operator==(const Force&) const = default;
};

// One reaction unknown: joint, component ("R_x", "R_y", "M", "R_n"), point
// and the unit direction of its positive sense ((0, 0) for "M").
struct Unknown {
    std::int64_t node = 0;
    std::string name;
    double x = 0.0;
    double y = 0.0;
    double dx = 0.0;
    double dy = 0.0;
    bool operator==(const Unknown&) const = default;
};

// The unknowns of one support [joint, kind, angle]: kind containing "fixed"
// (any case) → R_x, R_y, M; else containing "hinge" or "pin" → R_x, R_y;
// else one R_n along the angle (degrees, unrounded components).
std::vector<Unknown> support_unknowns(const core::Value& support, const Nodes& nodes);

// Gauss–Jordan with partial pivoting and an absolute pivot test (< EPS
// fails): none for a singular or ill-shaped system, [] for an empty one.
std::optional<std::vector<double>> solve(const std::vector<std::vector<double>>& A, const std::vector<double>& b);

// What the load stage gives the two branches.
struct FreeBody {
    Nodes nodes;
    std::vector<Force> forces;
    std::vector<std::pair<double, std::string>> couples;  // (kN·m CCW, "M_<id>")
    core::Value load_steps = core::Value::List{};
    std::vector<Unknown> unknowns;
};

// The load stage: forces, couples, load steps and unknowns of a plain model.
// A malformed model raises (core::KeyError, core::TypeError, …).
FreeBody free_body(const core::Value& model);

// The analysis.  A failure record {"ok": false, "message", "steps": [],
// "reactions": []} for an unsolvable model; a truss record (… "member_forces",
// "structure": "truss", "checks") or a beam/frame record (… "forces",
// "structure", "equilibrium_system", "checks") otherwise.
core::Value analyze(const core::Value& model);

}  // namespace analysis_engine
