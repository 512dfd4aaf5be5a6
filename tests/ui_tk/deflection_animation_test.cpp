// The deflection animation's rules without a display: the easing, the tick
// delays, the frame sizes and rebuild threshold, the note, the figure it
// animates and the size of its frames.
#include "ui_tk/deflection_animation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "support/structures.hpp"

namespace {

namespace da = ui_tk::deflection_animation;
namespace schema = solution::schema;
using core::Value;

TEST(DeflectionAnimation, PhaseSwingsOutAndBack) {
    const std::vector<std::pair<int, double>> cases{{0, 0.0},  {5, 0.25},  {10, 0.75}, {15, 1.0},
                                                    {20, 0.75}, {25, 0.25}, {30, 0.0}};
    for (const auto& [k, p] : cases) EXPECT_NEAR(da::phase(k), p, 1e-12) << k;
    EXPECT_NEAR(da::phase(1), 0.0109, 1e-4);
    EXPECT_NEAR(da::phase(29), 0.0109, 1e-4);
    for (int k = 1; k < 15; ++k) EXPECT_NEAR(da::phase(k), da::phase(30 - k), 1e-12);
}

TEST(DeflectionAnimation, DelaysSizesAndRebuilds) {
    const std::vector<std::pair<double, int>> delays{{0.25, 200}, {0.3, 166}, {0.5, 100}, {1.0, 50},
                                                     {1.5, 33},   {2.0, 25},  {0.05, 500}, {0.0, 500}};
    for (const auto& [s, ms] : delays) EXPECT_EQ(da::frame_delay(s), ms) << s;
    EXPECT_EQ(da::frame_size(150, 100), std::make_pair(200, 150));
    EXPECT_EQ(da::frame_size(640, 480), std::make_pair(640, 480));
    EXPECT_TRUE(da::needs_rebuild(false, {640, 480}, {640, 480}));
    EXPECT_FALSE(da::needs_rebuild(true, {640, 480}, {647, 487}));
    EXPECT_TRUE(da::needs_rebuild(true, {640, 480}, {648, 480}));
    EXPECT_TRUE(da::needs_rebuild(true, {640, 480}, {640, 488}));
    EXPECT_TRUE(da::needs_rebuild(true, {640, 480}, {632, 480}));
}

Value scene_with(Value::Map deformed) { return Value(Value::Map{{"deformed", Value(std::move(deformed))}}); }

TEST(DeflectionAnimation, NoteStatesTheMagnification) {
    const std::string tail = "\u00d7 so it can be seen. The magnification affects the drawing only.";
    const std::string head = "Grey: original shape.  Coloured: deformed shape, magnified ";
    EXPECT_EQ(da::note_text(scene_with({{"scale", 200}})), head + "200" + tail);
    EXPECT_EQ(da::note_text(scene_with({{"scale", 0.5}})), head + "0.5" + tail);
    EXPECT_EQ(da::note_text(scene_with({{"scale", 1.5e6}})), head + "1.5e+06" + tail);
}

schema::Step deflected(Value::Map deformed, const char* caption) {
    schema::Figure f;
    f.kind = "deflected";
    f.caption = caption;
    f.scene = schema::FigureScene(Value::Map{{"deformed", Value(std::move(deformed))}});
    schema::Step s;
    s.figure = std::move(f);
    return s;
}

TEST(DeflectionAnimation, FirstQualifyingFigure) {
    const Value line = Value::Map{{"m1", Value::List{Value::List{0.0, 0.0}, Value::List{1.0, 0.0}}}};
    schema::SolutionDocument doc;
    EXPECT_FALSE(da::deformed_scene_of(nullptr));
    EXPECT_FALSE(da::deformed_scene_of(&doc));
    schema::Section s{"deflection", "STEP", {}};
    s.steps.push_back(deflected({{"base", Value::Map{}}, {"curves", line}, {"scale", 10}}, "empty base"));
    s.steps.push_back(deflected({{"base", line}, {"curves", line}, {"scale", 0}}, "zero scale"));
    s.steps.push_back(deflected({{"base", line}, {"curves", line}, {"scale", 20}}, "first"));
    s.steps.push_back(deflected({{"base", line}, {"curves", line}, {"scale", 30}}, "second"));
    doc.sections.push_back(s);
    const auto scene = da::deformed_scene_of(&doc);
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->find("deformed")->find("scale")->as_number(), 20.0);
}

TEST(DeflectionAnimation, FramesOfASolvedBeam) {
    using namespace model::structure;
    const StructuralModel model({Node(1, 0, 0), Node(2, 6, 0)}, {test_support::beam_member(1, 1, 2)},
                                {Support(1, "pin"), Support(2, "roller")}, {},
                                {test_support::point_load(1, 1, 3.0, 10.0)});
    const auto cls = app::commands::classify(model);
    const auto result = app::commands::run_analysis(model, "classical_equilibrium", std::nullopt, std::nullopt, cls);
    const auto doc = app::commands::build_solution(model, *result, "student", cls);
    const auto scene = da::deformed_scene_of(doc.get());
    ASSERT_TRUE(scene) << "the student solution carries the deformed shape";
    const auto f0 = da::frame_image(*scene, 0, 640, 480);
    EXPECT_EQ(f0.width(), 640);
    EXPECT_EQ(f0.height(), 480);
    // Frame 15 (the full shape) differs from frame 0 (undeformed).
    const auto f15 = da::frame_image(*scene, 15, 640, 480);
    EXPECT_FALSE(f0.same_pixels(f15));
    EXPECT_TRUE(f0.same_pixels(da::frame_image(*scene, 30, 640, 480)));
    // The stored scene keeps its own record.
    EXPECT_EQ(scene->find("deformed")->find("show_scale"), nullptr);
}

}  // namespace
