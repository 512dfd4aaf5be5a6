// What the figure renderer's tests share: the default palette, a scene
// drawn once on a recording canvas, and point and pixel probes.
#pragma once

#include "ui_tk/figure_render_detail.hpp"

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/numtext.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/paged_layout.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <numbers>
#include <set>
#include <thread>

namespace {

using namespace ui_tk::figure_render;
using figure_test::Op;
using figure_test::RecordingCanvas;
using core::Value;
namespace dt = ui_tk::figure_render::detail;

constexpr double PI = std::numbers::pi;
constexpr Rgb INK{15, 23, 42}, HIL{245, 158, 11}, REACT{29, 78, 216}, DIM{71, 85, 105}, UNKNOWN{180, 83, 9};

// The palette's colour source: the preference defaults, never the user's file.
void default_colours() {
    dt::set_colour_source([](const std::string& key) -> std::string {
        static const std::map<std::string, std::string> d{
            {"member", "#0f172a"},    {"load", "#b91c1c"},    {"reaction", "#1d4ed8"},
            {"deflected", "#7c3aed"}, {"tension", "#1d4ed8"}, {"compression", "#b91c1c"}};
        return d.at(key);
    });
    dt::reset_palette();
}
class DefaultColours : public ::testing::Environment {
public:
    void SetUp() override { default_colours(); }
};
[[maybe_unused]] const auto* const env = ::testing::AddGlobalTestEnvironment(new DefaultColours);

Value json(const char* text) { return core::json::parse(text); }

struct Drawn {
    RenderContext ctx;
    RecordingCanvas canvas;
    Scene scene;
    View view;
};

// One pass of `scene` at base size w x h and size factor s, on a recording
// canvas of trunc(w·s) x trunc(h·s).
std::unique_ptr<Drawn> draw(const Value& v, int w = 620, int h = 330, double s = 1.0,
                            std::set<std::string> hl = {}) {
    Scene sc = read_scene(v);
    const int W = static_cast<int>(w * s), H = static_cast<int>(h * s);
    auto d = std::unique_ptr<Drawn>(new Drawn{RenderContext{}, RecordingCanvas(W, H), sc, View(sc, W, H, s)});
    dt::draw_pass(d->ctx, d->canvas, d->scene, s, hl);
    return d;
}

void expect_pt(Pt got, Pt want, double tol = 1e-9) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
}

bool is_white(const platform::gfx::RgbImage& img, int x, int y) { return img.at(x, y) == WHITE; }

}  // namespace
