// Figure scenes of the worked solution: plain nested records describing the
// structure, its loads, reactions and dimension lines that the figure
// renderer draws.
//
// The full scene composition (joint, member and support lists, load
// entries, reaction arrows and dimension lines) is not available yet: for
// now a scene records the options it was asked for, the highlighted keys and
// the caller's extra entries, so that the worked solution can already carry
// its figures and say what each one is meant to show.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/value.hpp"
#include "model/structure.hpp"
#include "solution/equations.hpp"
#include "solution/labels.hpp"
#include "solver/result.hpp"

namespace solution::scenes {

// How the reactions are drawn: the text "none" (no arrows), the text
// "assumed" (every restrained component in its assumed positive direction,
// labelled with its symbol, without a value), or the solved reaction list
// (each reaction in its actual direction, labelled with its value).
using ReactionsOption = std::variant<std::string, solver::result::Reactions>;

// The options of a structure scene; each field not set keeps its default.
struct SceneOptions {
    bool loads = true;                           // draw the applied loads
    ReactionsOption reactions = std::string("none");
    bool resultants = false;                     // distributed loads by their resultants
    bool dims = true;                            // dimension lines
    std::optional<core::Value> styles{};         // member id (text) -> style text
    std::vector<std::string> highlights{};       // element keys drawn emphasised
    std::optional<core::Value> extra{};          // further top-level entries (a map)
};

// The figure scene of the whole structure (a map with text keys).
core::Value structure_scene(const model::structure::StructuralModel& model,
                            const labels::Labels& labels, const equations::LoadLabels& lbl,
                            const SceneOptions& options = {});

}  // namespace solution::scenes
