// A sheet of sample figures drawn from models solved through the analysis
// commands: a beam with its loads and assumed reactions, a portal frame's
// moment diagram, a truss member-force figure with a section, a joint free
// body, a deformed cantilever and a crowded load case with its legend.
// Each figure must render whole; the sheet is written as a PNG (to
// $QV_FIGURE_SHEET when set) for a person to look at.
#include "ui_tk/figure_render.hpp"

#include "app/commands.hpp"
#include "core/json.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "platform/os/os.hpp"
#include "solution/equations.hpp"
#include "solution/labels.hpp"
#include "solution/numbers.hpp"
#include "solution/scenes.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

namespace ms = model::structure;
namespace K = solution::scene_keys;
namespace fr = ui_tk::figure_render;
using core::Value;
using solution::scenes::SceneOptions;

ms::Member steel(int id, int i, int j) { return ms::Member(id, i, j, "auto", false, false, 200e6, 0.01, 1e-4); }

Value structure(const ms::StructuralModel& m, SceneOptions o = {}) {
    const auto labels = solution::labels::make_labels(m);
    return solution::scenes::structure_scene(m, labels, solution::equations::load_labels(m, &labels), o);
}

Value beam_scene() {
    // Varying load on the first span, a point load in the middle one, a
    // uniform load on the last; pin and roller at the ends.
    const ms::StructuralModel m({{1, 0, 0}, {2, 4, 0}, {3, 7, 0}, {4, 11, 0}},
                                {steel(1, 1, 2), steel(2, 2, 3), steel(3, 3, 4)}, {{1, "pin"}, {4, "roller"}}, {},
                                {ms::MemberLoad(1, 2, "point", 1.5, std::nullopt, 0, -1, 20),
                                 ms::MemberLoad(2, 3, "linear", 0.0, 4.0, 0, -1, 0, 5, 5),
                                 ms::MemberLoad(3, 1, "linear", 0.0, 4.0, 0, -1, 0, 0, 8)});
    SceneOptions o;
    o.reactions = std::string("assumed");
    return structure(m, o);
}

Value portal_moment_scene() {
    const ms::StructuralModel m({{1, 0, 0}, {2, 0, 4}, {3, 6, 4}, {4, 6, 0}},
                                {steel(1, 1, 2), steel(2, 2, 3), steel(3, 4, 3)},
                                {{1, "fixed"}, {4, "fixed"}}, {ms::NodalLoad(1, 2, 10, 0, 0)},
                                {ms::MemberLoad(1, 2, "linear", 0.0, 6.0, 0, -1, 0, 12, 12)});
    const auto result = app::commands::run_analysis(m, "direct_stiffness");
    EXPECT_TRUE(result->ok) << result->message;
    const auto labels = solution::labels::make_labels(m);
    SceneOptions o;
    o.loads = false;
    o.dims = false;
    o.extra.insert_or_assign(K::DIAGRAM, solution::scenes::diagram_scene(m, labels, result->fields, "M",
                                                                        solution::numbers::unit_text("moment")));
    return structure(m, o);
}

Value truss_scene() {
    // A six-panel Pratt-like truss of 3 m panels, 3 m deep.
    std::vector<ms::Node> nodes;
    for (int k = 0; k <= 4; ++k) nodes.emplace_back(k + 1, 3.0 * k, 0.0);
    for (int k = 1; k <= 3; ++k) nodes.emplace_back(k + 5, 3.0 * k, 3.0);
    std::vector<ms::Member> mem;
    int id = 1;
    auto add = [&](int i, int j) { mem.emplace_back(id++, i, j, "auto", false, false, 200e6, 0.01, 1e-4); };
    for (int k = 1; k <= 4; ++k) add(k, k + 1);  // bottom chord
    add(6, 7);
    add(7, 8);  // top chord
    add(1, 6);
    add(8, 5);  // end posts
    for (int k = 0; k < 3; ++k) add(k + 2, k + 6);  // verticals
    add(6, 3);
    add(8, 3);  // diagonals
    const ms::StructuralModel m(nodes, mem, {{1, "pin"}, {5, "roller"}},
                                {ms::NodalLoad(1, 2, 0, -20), ms::NodalLoad(2, 3, 0, -30), ms::NodalLoad(3, 4, 0, -20)},
                                {});
    const auto result = app::commands::run_analysis(m, "direct_stiffness");
    EXPECT_TRUE(result->ok) << result->message;
    const auto labels = solution::labels::make_labels(m);
    Value::Map axial;
    for (const auto& [mid, n] : result->axial) axial.insert_or_assign(labels.member.at(mid), n);
    SceneOptions o;
    o.loads = true;
    o.reactions = result->reactions;
    o.extra.insert_or_assign(K::AXIAL, Value(axial));
    o.extra.insert_or_assign(K::AXIAL_SHOW_LOADS, true);
    o.extra.insert_or_assign(
        K::TRUSS_CUT, Value::Map{{K::MEMBERS, Value::List{labels.member.at(2), labels.member.at(5),
                                                           labels.member.at(12)}}});
    o.dims = false;
    return structure(m, o);
}

Value joint_scene() {
    Value joint = Value::Map{
        {K::NODE, "B"},
        {K::MEMBERS, Value::List{Value::Map{{K::MEMBER, "AB"}, {K::ANGLE_DEG, 180.0}, {K::VALUE, -58.5}},
                                 Value::Map{{K::MEMBER, "BC"}, {K::ANGLE_DEG, 0.0}},
                                 Value::Map{{K::MEMBER, "BF"}, {K::ANGLE_DEG, 45.0}, {K::VALUE, 41.37}}}},
        {K::JOINT_FORCES,
         Value::List{Value::Map{{K::VEC, Value::List{0.0, -20.0}}, {K::TEXT, "P1 = 20.00 kN"}, {K::KIND, "load"}}}}};
    return Value::Map{{K::JOINT, joint}};
}

Value cantilever_scene() {
    const ms::StructuralModel m({{1, 0, 0}, {2, 5, 0}}, {steel(1, 1, 2)}, {{1, "fixed"}},
                                {ms::NodalLoad(1, 2, 0, -15)}, {});
    const auto result = app::commands::run_analysis(m, "direct_stiffness");
    EXPECT_TRUE(result->ok) << result->message;
    const auto labels = solution::labels::make_labels(m);
    SceneOptions o;
    o.loads = false;
    o.dims = false;
    o.extra.insert_or_assign(K::DEFORMED, solution::scenes::deformed_scene(m, labels, *result));
    return structure(m, o);
}

Value crowded_scene() {
    std::vector<ms::NodalLoad> nodal;
    for (int k = 0; k < 3; ++k) nodal.emplace_back(k + 1, 2, 0.0, -5.0 - k, 0.0, "", k == 0 ? "D" : "L");
    nodal.emplace_back(4, 2, 8.0, 0.0, 0.0, "", "W");
    std::vector<ms::MemberLoad> member;
    for (int k = 0; k < 5; ++k)
        member.emplace_back(k + 1, 1, "point", 0.4 + 0.2 * k, std::nullopt, 0, -1, 5.0, 0, 0, "", "D");
    member.emplace_back(6, 1, "linear", 0.0, 2.0, 0, -1, 0, 4, 4, "", "L");
    member.emplace_back(7, 2, "linear", 0.0, 2.0, 0, -1, 0, 4, 4, "", "D");
    const ms::StructuralModel m({{1, 0, 0}, {2, 2, 0}, {3, 4, 0}}, {steel(1, 1, 2), steel(2, 2, 3)},
                                {{1, "pin"}, {3, "roller"}}, nodal, member);
    return structure(m);
}

TEST(FigureSheet, SampleFiguresRenderWhole) {
    const std::vector<Value> scenes{beam_scene(),  portal_moment_scene(), truss_scene(),
                                    joint_scene(), cantilever_scene(),    crowded_scene()};
    const double s = 1.5;
    const int w = static_cast<int>(620 * s), h = static_cast<int>(330 * s);
    platform::gfx::RgbImage sheet(2 * w + 30, 3 * h + 40, {148, 163, 184});
    for (std::size_t k = 0; k < scenes.size(); ++k) {
        SCOPED_TRACE(k);
        if (std::getenv("QV_FIGURE_DUMP") != nullptr) std::printf("%s\n", core::json::dump(scenes[k]).c_str());
        const platform::gfx::RgbImage img = fr::render(scenes[k], 620, 330, s);
        ASSERT_EQ(img.width(), w);
        ASSERT_EQ(img.height(), h);
        platform::gfx::paste(sheet, img, 10 + static_cast<int>(k % 2) * (w + 10),
                             10 + static_cast<int>(k / 2) * (h + 10));
    }
    const char* out = std::getenv("QV_FIGURE_SHEET");
    const std::filesystem::path path =
        out != nullptr ? std::filesystem::path(out) : std::filesystem::temp_directory_path() / "qv_figure_sheet.png";
    platform::os::write_file_atomic(path, platform::gfx::png_bytes(sheet));
}

}  // namespace
