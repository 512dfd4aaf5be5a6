// The canvas scenes on a recording canvas, checked against hand-placed
// pixels: the fit, supports, dimensions, load lanes, member actions,
// reactions and the deformed-shape caption.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "analysis_engine/plain_models.hpp"
#include "post/scene_renderer.hpp"
#include "support/tk_measured_canvas.hpp"

namespace {

using core::Value;
using draw::ItemKind;
using namespace plain_models;
namespace sc = post::scene;

struct Canvas : test_support::TkMeasuredCanvas {
    bool fail_size = false;
    std::array<int, 2> size() override {
        if (fail_size) throw std::runtime_error("not mapped");
        return canvas_size;
    }
    std::vector<const test_support::RecordedItem*> of(ItemKind k) const {
        std::vector<const test_support::RecordedItem*> out;
        for (const auto& it : items) {
            if (it.kind == k) out.push_back(&it);
        }
        return out;
    }
    const test_support::RecordedItem* text(const std::string& t) const {
        for (const auto& it : items) {
            if (it.kind == ItemKind::Text && it.options.text == t) return &it;
        }
        return nullptr;
    }
};

Value six_metre_beam(const std::vector<logic::Load>& loads = {}, const std::string& left = "Fixed") {
    return plain_model({{1, 0.0, 0.0}, {2, 6.0, 0.0}}, {{1, 1, 2}}, {{1, left, 90.0}, {2, "Roller", 90.0}}, loads);
}

void expect_xy(const test_support::RecordedItem* it, double x, double y) {
    ASSERT_NE(it, nullptr);
    EXPECT_NEAR(it->coords[0], x, 1e-9);
    EXPECT_NEAR(it->coords[1], y, 1e-9);
}

TEST(SceneLabels, LettersMembersAndRows) {
    const Value a = plain_model({{3, 0, 0}, {7, 1, 0}, {12, 2, 0}, {5, 3, 0}}, {}, {});
    EXPECT_EQ(sc::point_labels(a), (sc::PointLabels{{3, "A"}, {5, "B"}, {7, "C"}, {12, "D"}}));
    std::vector<Joint> many;
    for (int i = 1; i <= 703; ++i) many.push_back({i, double(i), 0.0});
    const auto big = sc::point_labels(plain_model(many, {}, {}));
    EXPECT_EQ(big.at(27), "AA");
    EXPECT_EQ(big.at(53), "BA");
    EXPECT_EQ(big.at(703), "AAA");
    const Value m = plain_model({}, {{1, 3, 7}, {2, 7, 99}}, {});
    const sc::PointLabels l{{3, "A"}, {7, "B"}};
    EXPECT_EQ(sc::member_labels(m, &l), (sc::MemberLabels{{1, "AB"}, {2, "B?"}}));
    EXPECT_EQ(sc::member_labels(m).at(1), "??");

    Canvas c;
    c.canvas_size = {1000, 500};
    EXPECT_EQ(sc::canvas_size(c), (std::array<double, 2>{1000, 500}));
    c.canvas_size = {600, 200};
    EXPECT_EQ(sc::canvas_size(c), (std::array<double, 2>{640, 300}));
    c.fail_size = true;
    EXPECT_EQ(sc::canvas_size(c), (std::array<double, 2>{760, 360}));

    EXPECT_EQ(sc::display_action(12500.0, "N", true), (std::pair<double, std::string>{12.5, "kN"}));
    EXPECT_EQ(sc::display_action(3000.0, "moment", true), (std::pair<double, std::string>{3.0, "kN m"}));
    EXPECT_EQ(sc::display_action(3000.0, "N\u00b7m", true), (std::pair<double, std::string>{3000.0, "N\u00b7m"}));
    EXPECT_EQ(sc::display_action(12500.0, "N", false), (std::pair<double, std::string>{12500.0, "N"}));

    const Value rows = Value::Map{{"reactions", Value::List{}},
                                  {"beam_diagrams", Value::Map{{"reactions", Value::List{
                                      Value::Map{{"node", 1}, {"vertical_kN", 8.0}},
                                      Value::Map{{"node", 4}, {"vertical_kN", 4.0}}}}}}};
    const auto r = sc::reaction_rows(&rows);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].get("node").as_int(), 4);
    EXPECT_EQ(r[1].get("component").as_text(), "R_y");
    EXPECT_EQ(r[0].get("unit").as_text(), "kN");
    EXPECT_TRUE(sc::reaction_rows(nullptr).empty());

    logic::Load l2(1, "point", "node");
    l2.axis_dir = "LEFT";
    EXPECT_EQ(sc::force_direction(logic::load_to_record(l2)), (std::pair<double, double>{-1.0, 0.0}));
    l2.axis_dir = "up ";
    EXPECT_EQ(sc::force_direction(logic::load_to_record(l2)), (std::pair<double, double>{0.0, -1.0}));
    l2.angle_global_deg = 0.0;
    l2.axis_dir = "up";
    EXPECT_EQ(sc::force_direction(logic::load_to_record(l2)), (std::pair<double, double>{1.0, 0.0}));
}

// 640 × 300, A (0, 0), B (6, 0): scale min(472/6, 108) = 78.67 px/m, A at
// (84, 150), B at (556, 150).
TEST(StructureScene, FitSupportsAndDimensions) {
    Canvas c;
    c.canvas_size = {640, 300};
    const auto names = sc::render_structure_scene(c, six_metre_beam(), nullptr, "Structural model", true);
    EXPECT_EQ(names.members.at(1), "AB");
    const auto lines = c.of(ItemKind::Line);
    expect_xy(lines[0], 84, 150);
    EXPECT_NEAR(lines[0]->coords[2], 556, 1e-9);
    expect_xy(c.text("AB"), 320, 136);
    expect_xy(lines[1], 84, 124);  // the fixed wall
    EXPECT_NEAR(lines[1]->coords[3], 176, 1e-9);
    for (int k = 0; k < 6; ++k) {
        expect_xy(lines[2 + k], 84, 130 + 8 * k);
        EXPECT_NEAR(lines[2 + k]->coords[2], 74, 1e-9);
    }
    const auto* dim = c.text("L = 6 m");
    expect_xy(dim, 320, 224);
    bool found_dimension = false;
    for (const auto* l : lines) {
        if (l->options.arrow == std::optional<std::string>("both")) {
            found_dimension = true;
            expect_xy(l, 84, 212);
            EXPECT_NEAR(l->coords[2], 556, 1e-9);
        }
    }
    EXPECT_TRUE(found_dimension);
    expect_xy(c.text("Structural model"), 18, 18);

    Canvas empty;
    const auto none = sc::render_structure_scene(empty, Value::Map{});
    EXPECT_TRUE(none.points.empty());
    ASSERT_EQ(empty.items.size(), 1u);
    EXPECT_EQ(empty.items[0].options.text, "No structural geometry is available.");
}

TEST(StructureScene, LoadLanesAndValues) {
    // A udl (id 7) and a point load (id 3): the point load takes lane 1,
    // its arrow starting 70 px above the beam, its text 74 px + 10 px up.
    // The point load's arrow runs through the middle of the udl's band, so
    // the udl's value moves along the band, at its height, to 0.3 of it:
    // 84 + 0.3 · 472 = 225.6.
    Canvas c;
    c.canvas_size = {640, 300};
    sc::render_structure_scene(c, six_metre_beam({member_point(3, 1, 3.0, -12.5), member_udl(7, 1, 4.0, std::nullopt, std::nullopt)}));
    const auto* p = c.text("12.50 kN");
    expect_xy(p, 320, 150 - 74 - 10);
    const auto* w = c.text("w = 4.00 kN/m");
    expect_xy(w, 225.6, 150 - 42 - 10);
    // Triangle, couple and point on one member: the point sits in lane 2.
    logic::Load tri(5, "triangle", "member");
    tri.member_id = 1;
    tri.wmax_kNpm = 6.0;
    tri.axis_dir = "down";
    Canvas d;
    d.canvas_size = {640, 300};
    sc::render_structure_scene(d, six_metre_beam({member_point(1, 1, 3.0, 5.0), couple(2, "member", 1, 3.0, 2.0), tri}));
    expect_xy(d.text("5.00 kN"), 320, 150 - (46 + 56) - 10);
    ASSERT_NE(d.text("w = 6.00 kN/m"), nullptr);
    // Joint letters keep off the loads: A's first place, 10 px right and
    // 12 px up, touches the head of the triangle's first arrow, so A takes
    // the first free place further out, 20 px up and right at 45°.
    expect_xy(d.text("A"), 84 + 20 * std::cos(M_PI / 4), 150 - 20 * std::sin(M_PI / 4));

    // A force that is no number: its arrow stands, its text does not, and
    // the next load is still drawn.
    Value bad = six_metre_beam({member_point(1, 1, 3.0, 5.0), member_point(2, 1, 1.0, 7.0)});
    bad["loads"].at(0)["P_kN"] = "heavy";
    Canvas e;
    e.canvas_size = {640, 300};
    sc::render_structure_scene(e, bad);
    EXPECT_EQ(e.text("5.00 kN"), nullptr);
    EXPECT_NE(e.text("7.00 kN"), nullptr);
    std::size_t red_arrows = 0;
    for (const auto* l : e.of(ItemKind::Line)) red_arrows += l->options.fill == std::optional<std::string>("#dc2626");
    EXPECT_EQ(red_arrows, 2u);
}

TEST(StructureScene, MemberActionsAndReactions) {
    Canvas c;
    c.canvas_size = {640, 300};
    const Value truss = Value::Map{
        {"analysis_method", "direct_stiffness_truss"},
        {"member_results", Value::List{Value::Map{{"id", 1}, {"axial", -12500.0}, {"classification", "compression"}},
                                       Value::Map{{"id", "1-2"}, {"axial", 1.0}}}},
        {"reactions", Value::List{Value::Map{{"node", 1}, {"component", "uy"}, {"value", 12500.0}},
                                  Value::Map{{"node", 1}, {"component", "ux"}, {"value", 0.0}},
                                  Value::Map{{"node", 2}, {"component", "rz"}, {"value", -3000.0}}}}};
    sc::render_structure_scene(c, six_metre_beam({}, "Hinge"), &truss, "FBD", true);
    expect_xy(c.text("AB: N = 12.50 kN COMPRESSION"), 320, 166);
    // Beside its shaft (45 px up from A), 8 px to the right, at 26 px up.
    const auto* ay = c.text("Ay = 12.50 kN");
    ASSERT_NE(ay, nullptr);
    EXPECT_NEAR((*c.bbox(std::to_string(ay->id)))[0], 84 + 8, 1e-9);
    EXPECT_NEAR(ay->coords[1], 150 - 26, 1e-9);
    // Under the shaft from its tail it would meet the dimension line 62 px
    // below the beam, over it the pin's ground line (to 25 px right of A):
    // it stands over the shaft 10 px further out.
    const auto* ax = c.text("Ax = 0.00 kN");
    expect_xy(ax, 84 + 18 + 10, 150 + 44 - 13);
    EXPECT_EQ(ax->options.anchor, std::optional<std::string>("w"));
    const auto arcs = c.of(ItemKind::Arc);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_EQ(arcs[0]->options.extent, std::optional<double>(-270.0));
    EXPECT_EQ(arcs[0]->coords, (std::vector<double>{556 - 25, 125, 556 + 25, 175}));

    // A leftward reaction at the leftmost joint: its label would start left
    // of the canvas edge, so it is moved back inside (a pixel off the edge),
    // the arrow unchanged.
    Canvas left;
    left.canvas_size = {640, 300};
    const Value pushed = Value::Map{{"reactions", Value::List{Value::Map{{"node", 1}, {"component", "R_x"},
                                                                         {"value", -2.5}, {"unit", "kN"}}}}};
    sc::render_structure_scene(left, six_metre_beam({}, "Hinge"), &pushed, "FBD", true);
    const auto* label = left.text("Ax = 2.50 kN");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->options.anchor, std::optional<std::string>("e"));
    const auto box = left.bbox(std::to_string(label->id));
    ASSERT_TRUE(box);
    EXPECT_NEAR((*box)[0], 1.0, 1e-9);
    std::vector<std::vector<double>> arrows;
    for (const auto* l : left.of(ItemKind::Line))
        if (l->options.arrow == std::optional<std::string>("last")) arrows.push_back(l->coords);
    EXPECT_EQ(arrows, (std::vector<std::vector<double>>{{84 - 18, 194, 84 - 78, 194}}));

    // A laid-out canvas wider than it asked to be: labels inside the laid-out
    // width stay where they are.
    struct Stretched : Canvas {
        std::string cget(const std::string& option) override { return option == "-width" ? "300" : background; }
    } stretched;
    stretched.canvas_size = {640, 300};
    const Value right = Value::Map{{"reactions", Value::List{Value::Map{{"node", 2}, {"component", "R_y"},
                                                                        {"value", 4.0}, {"unit", "kN"}}}}};
    sc::render_structure_scene(stretched, six_metre_beam({}, "Hinge"), &right, "FBD", true);
    const auto* by = stretched.text("By = 4.00 kN");
    ASSERT_NE(by, nullptr);
    EXPECT_NEAR((*stretched.bbox(std::to_string(by->id)))[0], 556 + 8, 1e-9);
    EXPECT_NEAR(by->coords[1], 150 - 26, 1e-9);

    // Equilibrium record: end moments signed, reactions in its own unit.
    Canvas e;
    e.canvas_size = {640, 300};
    const Value eq = Value::Map{
        {"member_results", Value::List{Value::Map{{"id", 1}, {"local_end_forces", Value::List{0, 0, 15.0, 0, 0, -7.25}}}}},
        {"reactions", Value::List{Value::Map{{"node", 2}, {"component", "R_y"}, {"value", -4.0}, {"unit", "kN"}}}}};
    sc::render_structure_scene(e, six_metre_beam(), &eq, "x", false);
    ASSERT_NE(e.text("AB: M_i = 15.00, M_j = -7.25 kN m"), nullptr);
    EXPECT_EQ(e.text("By = 4.00 kN"), nullptr);  // reactions only in a free-body scene
}

// A reaction of zero, or one that is only rounding beside the actions at
// its own joint (1e-6 of them or less), has no sense: its label stands alone, as
// 0.00 on the side a positive value takes, with no arrow or arc.
TEST(StructureScene, ZeroAndRoundingReactionsHaveNoArrow) {
    struct Case {
        const char* name;
        Value record;
        std::vector<std::string> labels;  // texts drawn, in any order
        std::size_t arrows;               // green force arrows
        std::size_t arcs;                 // moment arcs
    };
    const auto row = [](int node, const char* component, double value) {
        return Value::Map{{"node", node}, {"component", component}, {"value", value}, {"unit", "kN"}};
    };
    const std::vector<Case> cases{
        {"exact zeros",
         Value::Map{{"reactions", Value::List{row(1, "R_y", 10.0), row(1, "R_x", 0.0), row(2, "R_y", 10.0),
                                              row(2, "M", 0.0)}}},
         {"Ay = 10.00 kN", "Ax = 0.00 kN", "By = 10.00 kN"}, 2, 0},
        {"rounding beside 10 kN at the joint",
         Value::Map{{"reactions", Value::List{row(1, "R_y", 10.0), row(1, "R_x", -3e-12), row(2, "R_y", 10.0),
                                              row(2, "M", -2e-11), row(2, "R_x", 8e-6)}}},
         {"Ay = 10.00 kN", "Ax = 0.00 kN", "By = 10.00 kN", "Bx = 0.00 kN"}, 2, 0},
        // The member's end shear of 40 kN meets joint B: 3e-5 kN beside it is rounding.
        {"rounding beside the member's end forces",
         Value::Map{{"member_results",
                     Value::List{Value::Map{{"id", 1}, {"local_end_forces", Value::List{0, 40.0, 0, 0, -40.0, 0}}}}},
                    {"reactions", Value::List{row(1, "R_y", 10.0), row(1, "R_x", 0.0), row(2, "R_y", 10.0),
                                              row(2, "R_x", 3e-5)}}},
         {"Ay = 10.00 kN", "Ax = 0.00 kN", "By = 10.00 kN", "Bx = 0.00 kN"}, 2, 0},
        // A real couple at A is not judged against a large reaction at B:
        // 2 kN·m beside 10 kN over 6 m stays, however large B_y is.
        {"real couple beside a large reaction elsewhere",
         Value::Map{{"reactions", Value::List{row(1, "R_y", 10.0), row(1, "R_x", 0.0), row(1, "M", 2.0),
                                              row(2, "R_y", 1e6)}}},
         {"Ay = 10.00 kN", "Ax = 0.00 kN", "By = 1000000.00 kN"}, 2, 1},
        // 1e-4 kN beside 20 kN is a force, however small: it keeps its arrow.
        {"small but real",
         Value::Map{{"reactions", Value::List{row(1, "R_y", 10.0), row(1, "R_x", -1e-4), row(2, "R_y", 10.0),
                                              row(2, "M", 0.5)}}},
         {"Ay = 10.00 kN", "Ax = 0.00 kN", "By = 10.00 kN"}, 3, 1},
        // A stiffness record in N: the noise is judged in the kN it is shown in.
        {"stiffness record",
         Value::Map{{"analysis_method", "direct_stiffness_frame"},
                    {"reactions", Value::List{Value::Map{{"node", 1}, {"component", "uy"}, {"value", 12500.0}},
                                              Value::Map{{"node", 1}, {"component", "ux"}, {"value", -1e-9}},
                                              Value::Map{{"node", 2}, {"component", "rz"}, {"value", 1e-8}}}}},
         {"Ay = 12.50 kN", "Ax = 0.00 kN"}, 1, 0},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        Canvas c;
        c.canvas_size = {640, 300};
        sc::render_structure_scene(c, six_metre_beam({}, "Hinge"), &tc.record, "FBD", true);
        for (const std::string& label : tc.labels) EXPECT_NE(c.text(label), nullptr) << label;
        std::size_t arrows = 0;
        for (const auto* l : c.of(ItemKind::Line)) arrows += l->options.fill == std::optional<std::string>("#15803d");
        EXPECT_EQ(arrows, tc.arrows);
        EXPECT_EQ(c.of(ItemKind::Arc).size(), tc.arcs);
        // A zero horizontal reaction's label sits where a rightward one's
        // would (see MemberActionsAndReactions).
        if (tc.arrows < 3) {
            const auto* ax = c.text("Ax = 0.00 kN");
            expect_xy(ax, 84 + 18 + 10, 150 + 44 - 13);
            EXPECT_EQ(ax->options.anchor, std::optional<std::string>("w"));
        }
    }
}

TEST(DeformedShape, ScaleAndCaption) {
    Canvas c;
    c.canvas_size = {640, 300};
    const Value model = plain_model({{1, 0, 0}, {2, 0.6, 0}}, {{1, 1, 2}}, {});
    const Value still = Value::Map{{"nodal_displacements", Value::List{Value::Map{{"node", 1}, {"ux", 0.0}, {"uy", 0.0}}}}};
    const auto r = sc::render_deformed_shape(c, model, still);
    EXPECT_DOUBLE_EQ(r.max_displacement_m, 0.0);
    ASSERT_NE(c.text("Green = deformed; dashed = original; display scale = 1.2e+11\u00d7; max joint translation = 0 mm"),
              nullptr);
    // 100 m wide on 640 px: (640 − 140)/100 = 5 → the floor of 8 px/m.
    Canvas w;
    w.canvas_size = {640, 300};
    const Value wide = plain_model({{1, 0, 0}, {2, 100, 0}}, {{1, 1, 2}}, {});
    const Value moved = Value::Map{{"nodal_displacements", Value::List{Value::Map{{"node", 2}, {"ux", 0.0}, {"uy", -0.01}}}}};
    const auto rw = sc::render_deformed_shape(w, wide, moved);
    EXPECT_DOUBLE_EQ(rw.max_displacement_m, 0.01);
    EXPECT_DOUBLE_EQ(rw.scale, 0.12 * 100 / 0.01);
    const auto lines = w.of(ItemKind::Line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(lines[0]->coords[2] - lines[0]->coords[0], 800.0, 1e-9);
    EXPECT_NEAR(lines[1]->coords[3] - lines[0]->coords[3], 0.12 * 100 * 8, 1e-6);  // 12 % of the size, downward
    Canvas none;
    EXPECT_EQ(sc::render_deformed_shape(none, wide, Value::Map{}).scale, 0.0);
    EXPECT_EQ(none.items.back().options.text, "Deformed shape requires solved joint displacements.");
}

}  // namespace
