// The Tk-free part of the deflection animation: which figure it animates,
// the easing of its 30-frame loop, the frames' scenes and sizes, the tick
// delay at a speed and the note under the picture.
//
//     auto scene = deflection_animation::deformed_scene_of(doc.get());
//     for (int k = 0; k < FRAMES; ++k) images.push_back(frame_image(*scene, k, 640, 480));
//
// Pure: callable from any thread.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "core/value.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "solution/schema.hpp"

namespace ui_tk::deflection_animation {

inline constexpr int FRAMES = 30;
inline constexpr int FRAME_MS = 50;
inline constexpr const char* BG = "#ffffff";
inline constexpr const char* NO_SHAPE =
    "The deflection animation needs a deformed shape. Run the analysis to see it.";

// The scene of the first "deflected" figure whose "deformed" record has a
// non-empty "base" and "curves" and a non-zero "scale"; none otherwise (also
// for a null document).
std::optional<core::Value> deformed_scene_of(const solution::schema::SolutionDocument* doc);
// (1 − cos(2π k / n)) / 2: 0 at k = 0, 1 at k = n / 2.
double phase(int k, int n = FRAMES);
// The delay to the next frame: FRAME_MS / max(0.1, speed), truncated.
int frame_delay(double speed);
// The frame size for a picture area: at least 200 x 150.
std::pair<int, int> frame_size(int width, int height);
// Whether frames of `built` (none yet when `have_frames` is false) must be
// rendered again for `wanted`: a change of 8 px or more either way.
bool needs_rebuild(bool have_frames, std::pair<int, int> built, std::pair<int, int> wanted);
// The note: the colours and the magnification (%.6g) of the scene.
std::string note_text(const core::Value& scene);
// Frame k of the loop: the scene with its deformed shape at phase(k) and
// no magnification caption, drawn at width x height.
platform::gfx::RgbImage frame_image(const core::Value& scene, int k, int width, int height);

}  // namespace ui_tk::deflection_animation
