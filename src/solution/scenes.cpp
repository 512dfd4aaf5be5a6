#include "solution/scenes.hpp"

namespace solution::scenes {

namespace {

core::Value reaction_entry(const solver::result::ReactionEntry& r) {
    core::Value::Map m;
    m.insert_or_assign("node", core::Value(r.node));
    m.insert_or_assign("component", core::Value(r.component));
    m.insert_or_assign("value", core::Value(r.value));
    if (r.angle_deg) m.insert_or_assign("angle_deg", core::Value(*r.angle_deg));
    return core::Value(std::move(m));
}

}  // namespace

core::Value structure_scene(const model::structure::StructuralModel& /*model*/,
                            const labels::Labels& /*labels*/,
                            const equations::LoadLabels& /*lbl*/, const SceneOptions& options) {
    // The drawing lists of the structure are not available yet; the scene
    // records what the figure is meant to show.
    core::Value::Map opts;
    opts.insert_or_assign("loads", core::Value(options.loads));
    if (const auto* text = std::get_if<std::string>(&options.reactions)) {
        opts.insert_or_assign("reactions", core::Value(*text));
    } else {
        core::Value::List list;
        for (const auto& r : std::get<solver::result::Reactions>(options.reactions)) {
            list.push_back(reaction_entry(r));
        }
        opts.insert_or_assign("reactions", core::Value(std::move(list)));
    }
    opts.insert_or_assign("resultants", core::Value(options.resultants));
    opts.insert_or_assign("dims", core::Value(options.dims));
    if (options.styles) opts.insert_or_assign("styles", *options.styles);

    core::Value::List highlights;
    for (const auto& h : options.highlights) highlights.emplace_back(h);

    core::Value::Map scene;
    scene.insert_or_assign("options", core::Value(std::move(opts)));
    scene.insert_or_assign("highlights", core::Value(std::move(highlights)));
    if (options.extra && options.extra->is_map()) {
        for (const auto& [key, value] : options.extra->as_map()) {
            scene.insert_or_assign(key, value);
        }
    }
    return core::Value(std::move(scene));
}

}  // namespace solution::scenes
