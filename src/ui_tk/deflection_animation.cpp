#include "ui_tk/deflection_animation.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/numtext.hpp"
#include "solution/scenes.hpp"
#include "ui_tk/figure_render.hpp"

namespace ui_tk::deflection_animation {

namespace {
bool non_empty(const core::Value* v) {
    if (v == nullptr || v->is_null()) return false;
    if (v->is_list()) return !v->as_list().empty();
    if (v->is_map()) return !v->as_map().empty();
    if (v->is_number()) return v->as_number() != 0.0;
    if (v->is_text()) return !v->as_text().empty();
    return v->is_bool() && v->as_bool();
}
}  // namespace

std::optional<core::Value> deformed_scene_of(const solution::schema::SolutionDocument* doc) {
    if (doc == nullptr) return std::nullopt;
    for (const auto& section : doc->sections)
        for (const auto& step : section.steps) {
            if (!step.figure || step.figure->kind != "deflected") continue;
            const core::Value* d = step.figure->scene.find("deformed");
            if (d == nullptr || !d->is_map()) continue;
            if (non_empty(d->find("base")) && non_empty(d->find("curves")) && non_empty(d->find("scale")))
                return step.figure->scene.value();
        }
    return std::nullopt;
}

double phase(int k, int n) {
    if (n <= 0) return 0.0;
    return (1.0 - std::cos(2.0 * std::numbers::pi * k / n)) / 2.0;
}

int frame_delay(double speed) { return static_cast<int>(FRAME_MS / std::max(0.1, speed)); }

std::pair<int, int> frame_size(int width, int height) { return {std::max(200, width), std::max(150, height)}; }

bool needs_rebuild(bool have_frames, std::pair<int, int> built, std::pair<int, int> wanted) {
    if (!have_frames) return true;
    return std::abs(wanted.first - built.first) >= 8 || std::abs(wanted.second - built.second) >= 8;
}

std::string note_text(const core::Value& scene) {
    double scale = 0.0;
    if (const core::Value* d = scene.is_map() ? scene.find("deformed") : nullptr; d != nullptr && d->is_map())
        if (const core::Value* s = d->find("scale"); s != nullptr && s->is_number()) scale = s->as_number();
    return "Grey: original shape.  Coloured: deformed shape, magnified " + core::num::general(scale, 6) +
           "\u00d7 so it can be seen. The magnification affects the drawing only.";
}

platform::gfx::RgbImage frame_image(const core::Value& scene, int k, int width, int height) {
    core::Value copy = scene;
    core::Value frame = solution::scenes::deformed_frame(*scene.find("deformed"), phase(k));
    frame.as_map().insert_or_assign("show_scale", core::Value(false));
    copy.as_map().insert_or_assign("deformed", std::move(frame));
    return figure_render::render(copy, width, height, 1.0);
}

}  // namespace ui_tk::deflection_animation
