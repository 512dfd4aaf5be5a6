// The Diagrams tab's rules without a display: zoom bounds and steps, the
// read-outs, label sizes and tags, the figures chosen from a document, and
// the exported PNG (size and stated resolution).
#include "ui_tk/diagram_views.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "support/structures.hpp"

namespace {

namespace dv = ui_tk::diagram_views;
namespace schema = solution::schema;

TEST(DiagramViews, ZoomIsRoundedAndBounded) {
    const std::vector<std::pair<double, double>> cases{{0.0, 0.5},      {-3.0, 0.5},     {0.5004, 0.5},
                                                       {0.5006, 0.501}, {1.23456, 1.235}, {3.9996, 4.0},
                                                       {10.0, 4.0},     {1.0 / 1.2, 0.833}, {NAN, 0.5}};
    for (const auto& [in, out] : cases) EXPECT_EQ(dv::diagram_zoom(in), out) << in;
}

TEST(DiagramViews, ZoomStepsFromActualSize) {
    // Each step starts from the rounded zoom the previous one stored.
    struct Step {
        double zoom;
        const char* text;
    };
    const std::vector<Step> up{{1.2, "120%"},   {1.44, "144%"},  {1.728, "173%"}, {2.074, "207%"},
                               {2.489, "249%"}, {2.987, "299%"}, {3.584, "358%"}, {4.0, "400%"}};
    double z = 1.0;
    for (const Step& s : up) {
        z = dv::diagram_zoom(z * dv::ZOOM_STEP);
        EXPECT_EQ(z, s.zoom);
        EXPECT_EQ(dv::zoom_text(z), s.text);
    }
    EXPECT_EQ(dv::diagram_zoom(z * dv::ZOOM_STEP), 4.0);
    const std::vector<Step> down{{0.833, "83%"}, {0.694, "69%"}, {0.578, "58%"}, {0.5, "50%"}};
    z = 1.0;
    for (const Step& s : down) {
        z = dv::diagram_zoom(z / dv::ZOOM_STEP);
        EXPECT_EQ(z, s.zoom);
        EXPECT_EQ(dv::zoom_text(z), s.text);
    }
    EXPECT_EQ(dv::zoom_text(1.0), "100%");
}

TEST(DiagramViews, LabelSizesFollowTheZoomHalfEven) {
    const std::vector<std::pair<double, int>> fonts{{0.5, 8}, {0.75, 8}, {1.0, 10}, {1.25, 12}, {2.0, 20}, {4.0, 40}};
    for (const auto& [z, size] : fonts) EXPECT_EQ(dv::label_font_size(z), size) << z;
    const std::vector<std::pair<double, int>> widths{{0.5, 1}, {1.0, 1}, {1.5, 2}, {2.0, 2}, {2.5, 2}, {3.5, 4}, {4.0, 4}};
    for (const auto& [z, w] : widths) EXPECT_EQ(dv::leader_width(z), w) << z;
}

TEST(DiagramViews, TagsColoursCaptionsAndViewFractions) {
    EXPECT_EQ(dv::label_tag("3:1"), "diagram_value_3_1");
    EXPECT_EQ(dv::leader_tag("3:1"), "diagram_leader_3_1");
    EXPECT_EQ(dv::label_tag("AB 2:0"), "diagram_value_AB_2_0");
    EXPECT_EQ(dv::hex_colour(29, 78, 216), "#1d4ed8");
    EXPECT_EQ(dv::hex_colour(0, 10, 255), "#000aff");
    EXPECT_EQ(dv::caption_text("Figure 3. Shear-force diagram. Values in kN."), "Shear-force diagram. Values in kN.");
    EXPECT_EQ(dv::caption_text("Loaded structure"), "Loaded structure");
    // Ctrl+wheel up at widget point 100 over canvas point 100 at 100 %:
    // (1.2 × 100 − 100) / 1056.
    EXPECT_DOUBLE_EQ(dv::view_fraction(100.0, 1.2, 100.0, 880 * 1.2), 20.0 / 1056.0);
    EXPECT_EQ(dv::view_fraction(10.0, 0.833, 100.0, 880 * 0.833), 0.0);
}

schema::Figure figure(const char* kind, const char* caption, core::Value::Map scene = {}) {
    schema::Figure f;
    f.kind = kind;
    f.caption = caption;
    f.scene = schema::FigureScene(std::move(scene));
    return f;
}

TEST(DiagramViews, ShownFigures) {
    using core::Value;
    schema::SolutionDocument doc;
    doc.problem.figure = figure("structure", "Figure 1. Structure.");
    const auto step = [](schema::Figure f) {
        schema::Step s;
        s.figure = std::move(f);
        return s;
    };
    schema::Section a{"reactions", "STEP 1", {}};
    a.steps.push_back(step(figure("fbd", "Figure 2. Unsolved.", {{"reactions", Value::List{Value::Map{{"value", nullptr}}}}})));
    a.steps.push_back(step(figure("sfd", "Figure 3. Shear.")));
    a.steps.push_back(schema::Step{});
    schema::Section b{"bmd", "STEP 2", {}};
    b.steps.push_back(step(figure("sfd", "Figure 4. Shear again.")));
    b.steps.push_back(step(figure("fbd", "Figure 5. Solved.", {{"reactions", Value::List{Value::Map{{"value", 5.0}}}}})));
    b.steps.push_back(step(figure("joint_fbd", "Figure 6. Joint.")));
    b.steps.push_back(step(figure("bmd", "Figure 7. Moment.")));
    doc.sections = {a, b};
    std::vector<std::string> captions;
    for (const auto* f : dv::shown_figures(doc)) captions.push_back(f->caption);
    EXPECT_EQ(captions, (std::vector<std::string>{"Figure 1. Structure.", "Figure 3. Shear.", "Figure 5. Solved.",
                                                  "Figure 7. Moment."}));
    // Without a solved one, the first free-body figure stays.
    doc.sections[1].steps[1].figure->scene = schema::FigureScene(Value::Map{});
    captions.clear();
    for (const auto* f : dv::shown_figures(doc)) captions.push_back(f->caption);
    EXPECT_EQ(captions.at(1), "Figure 2. Unsolved.");
}

std::uint32_t be32(const std::string& s, std::size_t at) {
    return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint32_t(std::uint8_t(s[at + 3]));
}

TEST(DiagramViews, ExportedPngIs2750By1312At300Dpi) {
    using namespace model::structure;
    const auto model = std::make_shared<const StructuralModel>(
        StructuralModel({Node(1, 0, 0), Node(2, 6, 0)}, {test_support::beam_member(1, 1, 2)},
                        {Support(1, "pin"), Support(2, "roller")}, {}, {test_support::point_load(1, 1, 3.0, 10.0)}));
    const auto cls = app::commands::classify(*model);
    const auto result = app::commands::run_analysis(*model, "classical_equilibrium", std::nullopt, std::nullopt, cls);
    const auto doc = app::commands::build_solution(*model, *result, "student", cls);
    const auto shown = dv::shown_figures(*doc);
    ASSERT_FALSE(shown.empty());
    const std::string png = dv::diagram_png(*shown.front());
    ASSERT_GT(png.size(), 41u);
    EXPECT_EQ(png.compare(12, 4, "IHDR"), 0);
    EXPECT_EQ(be32(png, 16), 2750u);
    EXPECT_EQ(be32(png, 20), 1312u);
    // pHYs right after IHDR: 300 / 0.0254 = 11811 pixels per metre, unit 1.
    EXPECT_EQ(be32(png, 33), 9u);
    EXPECT_EQ(png.compare(37, 4, "pHYs"), 0);
    EXPECT_EQ(be32(png, 41), 11811u);
    EXPECT_EQ(be32(png, 45), 11811u);
    EXPECT_EQ(png[49], '\1');
    EXPECT_EQ(png.find("pHYs", 50), std::string::npos);  // stated once
    EXPECT_THROW(platform::gfx::png_bytes(platform::gfx::RgbImage(2, 2), 0.0), core::ValueError);
}

}  // namespace
