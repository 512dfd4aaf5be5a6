// Member diagram plots of the older report, on a recording canvas.
#include "post/legacy_member_plot.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "support/tk_measured_canvas.hpp"

namespace {

using core::Value;
namespace legacy = post::legacy;
using test_support::RecordedItem;
// Text measured as the Tk canvas measures it, so labels find their places
// as they do on screen.
using RecordingCanvas = test_support::TkMeasuredCanvas;

Value list(const std::vector<double>& v) {
    Value::List out;
    for (double d : v) out.emplace_back(d);
    return out;
}

const RecordedItem* text_item(const RecordingCanvas& c, const std::string& text) {
    for (const auto& it : c.items) {
        if (it.kind == draw::ItemKind::Text && it.options.text == text) return &it;
    }
    return nullptr;
}

// A simply supported 6 m member, 10 kN/m: V = 30 − 10x, M = 30x − 5x².
Value beam_record() {
    std::vector<double> xs, v, m, d;
    for (int i = 0; i <= 60; ++i) {
        const double x = i / 10.0;
        xs.push_back(x);
        v.push_back(30 - 10 * x);
        m.push_back(30 * x - 5 * x * x);
        d.push_back(-x * (216 - 12 * x * x + x * x * x) / (24 * 2000.0));
    }
    return Value::Map{{"label", "AB"}, {"member_id", 1}, {"x_m", list(xs)}, {"shear", list(v)},
                      {"moment", list(m)}, {"deflection", list(d)}};
}

Value beam_scene(Value::List loads, std::string left = "pin", std::string right = "roller") {
    return Value::Map{{"nodes", Value::Map{{"1", list({0, 0})}, {"2", list({6, 0})}}},
                      {"members", Value::List{Value::List{1, 1, 2}}},
                      {"supports", Value::List{Value::List{1, left, 0.0}, Value::List{2, right, 0.0}}},
                      {"loads", std::move(loads)}};
}

TEST(LegacyMemberPlot, PlanSizesAndSkips) {
    const Value rec = beam_record();
    EXPECT_EQ(legacy::member_plot_plan(rec, {"moment"})->height, 356);
    EXPECT_EQ(legacy::member_plot_plan(rec, {"shear", "moment"})->height, 521);
    EXPECT_EQ(legacy::member_plot_plan(rec, {})->height, 686);  // no axial above 1e-10
    Value with_axial = rec;
    with_axial["axial"] = list({0, 0, 5});
    EXPECT_EQ(legacy::member_plot_plan(with_axial, {})->height, 851);
    EXPECT_FALSE(legacy::member_plot_plan(Value::Map{{"x_m", list({0})}}, {}));
    EXPECT_FALSE(legacy::member_plot_plan(Value::Map{{"x_m", list({0, 1})}}, {"deflection"}));
    EXPECT_FALSE(legacy::member_plot_plan(rec, {"torsion"}));
    EXPECT_EQ(legacy::member_plot_plan(Value::Map{{"x_m", list({0, 1})}}, {"shear"})->label, "Member");
}

TEST(LegacyMemberPlot, OrdinateTexts) {
    const std::vector<std::pair<double, std::string>> cases{{12.0, "12"},          {-0.0456, "-0.0456"}, {1234.5, "1.23e+03"},
                                                            {0.00001234, "1.23e-05"}, {999.5, "1e+03"},   {3e-12, "0"},
                                                            {-0.0, "0"}};
    for (const auto& [v, want] : cases) EXPECT_EQ(legacy::ordinate_text(v), want) << v;
}

TEST(LegacyMemberPlot, PanelsGuidesAndCalloutsOfASimpleBeam) {
    RecordingCanvas canvas;
    const Value rec = beam_record();
    legacy::draw_member_plot(canvas, rec, *legacy::member_plot_plan(rec, {}), beam_scene({}));
    // Panel titles at top + 16 for tops 190, 355, 520.
    EXPECT_EQ(text_item(canvas, "Shear Force Diagram, V(x)")->coords, (std::vector<double>{590, 206}));
    EXPECT_EQ(text_item(canvas, "Bending Moment Diagram, M(x)")->coords, (std::vector<double>{590, 371}));
    EXPECT_EQ(text_item(canvas, "Deflected Shape, v(x)")->coords, (std::vector<double>{590, 536}));
    // Mmax 45 at 3 m: the marker's label would stand 14 px above its point,
    // held at top + 24, but the guide through 3 m (x 336) runs through that
    // place: the label stands beside the guide, clear of it, within 30 px
    // of its marker at (336, 414 − 34).
    const auto* mmax = text_item(canvas, "Mmax = 45 kN*m");
    ASSERT_NE(mmax, nullptr);
    const auto mb = canvas.text_box(*mmax);
    EXPECT_TRUE(mb[2] < 336.0 || mb[0] > 336.0);
    const double gx = std::max({mb[0] - 336.0, 0.0, 336.0 - mb[2]}), gy = std::max({mb[1] - 380.0, 0.0, 380.0 - mb[3]});
    EXPECT_LE(std::hypot(gx, gy), 30.0);
    EXPECT_NE(text_item(canvas, "3 m from A"), nullptr);
    // Guides: the zero shear at 3 m and both zero-moment ends, down to 166 + 165·3.
    std::vector<double> guide_x;
    for (const auto& it : canvas.items) {
        if (it.kind == draw::ItemKind::Line && it.options.dash == std::vector<int>{3, 4}) {
            EXPECT_DOUBLE_EQ(it.coords[1], 75.0);
            EXPECT_DOUBLE_EQ(it.coords[3], 661.0);
            guide_x.push_back(it.coords[0]);
        }
    }
    std::sort(guide_x.begin(), guide_x.end());
    EXPECT_EQ(guide_x, (std::vector<double>{82, 336, 590}));
    // Curves are drawn as smoothed items without a raster path.
    int curves = 0;
    for (const auto& it : canvas.items) {
        if (it.kind == draw::ItemKind::Line && it.options.splinesteps == 36) {
            ++curves;
            EXPECT_EQ(it.options.joinstyle, "round");
        }
    }
    EXPECT_EQ(curves, 3);
}

TEST(LegacyMemberPlot, AllZeroValuesAndTheRasterFallback) {
    RecordingCanvas canvas;
    Value rec = Value::Map{{"x_m", list({0, 3, 6})}, {"moment", list({0, 0, 0})}};
    int raster_calls = 0;
    legacy::draw_member_plot(canvas, rec, *legacy::member_plot_plan(rec, {"moment"}), Value(),
                             [&](const std::vector<double>&, const std::string& shade, const std::string&, double, double, double,
                                 double) -> bool {
                                 ++raster_calls;
                                 EXPECT_EQ(shade, "#fee2e2");
                                 throw std::runtime_error("no raster");
                             });
    EXPECT_EQ(raster_calls, 1);
    std::vector<const RecordedItem*> zeros;
    for (const auto& it : canvas.items) {
        if (it.kind == draw::ItemKind::Text && it.options.text == "0") zeros.push_back(&it);
    }
    ASSERT_EQ(zeros.size(), 2u);
    EXPECT_EQ(zeros[0]->coords, (std::vector<double>{86, 240}));
    EXPECT_EQ(zeros[0]->options.anchor, "sw");
    EXPECT_EQ(zeros[1]->coords, (std::vector<double>{586, 240}));
    EXPECT_EQ(zeros[1]->options.anchor, "se");
    // The fallback drew the shading polygon.
    EXPECT_TRUE(std::any_of(canvas.items.begin(), canvas.items.end(), [](const RecordedItem& it) {
        return it.kind == draw::ItemKind::Polygon && it.options.fill == "#fee2e2";
    }));
}

TEST(LegacyMemberPlot, LoadOrderLanesAndGlyphs) {
    const auto load = [](const char* type, int id, Value::Map extra = {}) {
        Value::Map m{{"type", type}, {"id", id}, {"scope", "member"}, {"member_id", 1}};
        for (auto& [k, v] : extra) m.insert_or_assign(k, v);
        return Value(m);
    };
    Value::List loads{load("point", 1, {{"P_kN", -12.5}, {"axis_dir", "down"}}),
                      load("udl", 7, {{"w_kNpm", 5.0}}),
                      load("moment", 2, {{"M_kNm", -15.0}, {"x", 1.5}}),
                      load("triangle", 3, {{"w1_kNpm", 0.0}, {"w2_kNpm", 20.0}}),
                      load("UDL", 4, {{"w_kNpm", 10.0}}),
                      Value(Value::Map{{"type", "point"}, {"scope", "node"}, {"node_id", 1}, {"P_kN", 3.0}})};
    const Value scene = beam_scene(loads, "fixed_left", "fixed-roller");
    EXPECT_EQ(legacy::member_plot_loads(scene, 1), (std::vector<std::size_t>{4, 1, 3, 2, 0}));
    EXPECT_TRUE(legacy::member_plot_loads(scene, std::nullopt).empty());

    RecordingCanvas canvas;
    const Value rec = beam_record();
    legacy::draw_member_plot(canvas, rec, *legacy::member_plot_plan(rec, {"moment"}), scene);
    // The guide through the zero shear at midspan runs through the span's
    // usual place: it stands at a quarter of the span, (3 · 82 + 590) / 4.
    const auto* span = text_item(canvas, "L = 6 m");
    ASSERT_NE(span, nullptr);
    EXPECT_EQ(span->coords, (std::vector<double>{209, 142}));
    // The first load (udl 4) on lane 0, its band 40 px above the beam: its
    // value stands above the band, within 30 px of it.
    const auto* w10 = text_item(canvas, "w = 10 kN/m");
    ASSERT_NE(w10, nullptr);
    const auto wb = *canvas.bbox(std::to_string(w10->id));
    EXPECT_LE(wb[3], 30.0);
    EXPECT_GE(wb[3], 0.0);
    EXPECT_NE(text_item(canvas, "w = 0 kN/m"), nullptr);
    // Every label stays inside the canvas, and no two meet.
    std::vector<std::pair<std::string, draw::Box>> boxes;
    for (const auto& it : canvas.items) {
        if (it.kind != draw::ItemKind::Text) continue;
        const auto b = canvas.text_box(it);
        EXPECT_GE(b[1], 0.0) << it.options.text;
        for (const auto& [other, o] : boxes) {
            EXPECT_FALSE(std::min(b[2], o[2]) - std::max(b[0], o[0]) > 1.0 && std::min(b[3], o[3]) - std::max(b[1], o[1]) > 1.0)
                << it.options.text << " meets " << other;
        }
        boxes.push_back({it.options.text, b});
    }
    // The point load has no x: its arrow stands at midspan, its value
    // within 30 px of the arrow's tail, or joined to it by a leader where
    // the stack of loads leaves no room so near.
    const auto* point = text_item(canvas, "12.5 kN");
    ASSERT_NE(point, nullptr);
    const RecordedItem* arrow = nullptr;
    for (const auto& it : canvas.items)
        if (it.kind == draw::ItemKind::Line && it.options.fill == "#dc2626" && it.options.arrow == "last" &&
            it.coords[0] == 336.0 && it.options.width == 2.0 && (!arrow || it.coords[1] < arrow->coords[1]))
            arrow = &it;
    ASSERT_NE(arrow, nullptr);
    const auto pb = canvas.text_box(*point);
    const double gap_x = std::max({pb[0] - 336.0, 0.0, 336.0 - pb[2]}), gap_y = std::max({pb[1] - arrow->coords[1], 0.0, arrow->coords[1] - pb[3]});
    const bool leader = std::any_of(canvas.items.begin(), canvas.items.end(), [&](const RecordedItem& it) {
        return it.kind == draw::ItemKind::Line && it.options.fill == "#991b1b" && it.options.width == 1.0 &&
               std::abs(it.coords[0] - 336.0) < 1e-9 && std::abs(it.coords[1] - arrow->coords[1]) < 1e-9;
    });
    EXPECT_LE(std::hypot(gap_x, gap_y), leader ? 76.0 : 30.0);
    EXPECT_NE(text_item(canvas, "15 kN*m"), nullptr);
    for (const auto& it : canvas.items) {
        if (it.kind == draw::ItemKind::Arc) {
            EXPECT_EQ(it.options.extent, 285.0);  // counter-clockwise couple
        }
    }
    // Both ends fixed: the wall lines of width 5, hatched toward x − 10.
    int walls = 0;
    for (const auto& it : canvas.items) {
        if (it.kind == draw::ItemKind::Line && it.options.width == 5.0) ++walls;
    }
    EXPECT_EQ(walls, 2);
    EXPECT_NE(text_item(canvas, "A"), nullptr);
    EXPECT_NE(text_item(canvas, "B"), nullptr);
}

TEST(LegacyMemberPlot, SupportGlyphChoice) {
    struct Case {
        std::string kind;
        std::size_t polygons, ovals;
    };
    for (const Case& c : {Case{"roller", 1, 2}, Case{"", 1, 0}, Case{"pin", 1, 0}, Case{"link", 1, 0}}) {
        RecordingCanvas canvas;
        const Value rec = Value::Map{{"member_id", 1}, {"x_m", list({0, 6})}, {"moment", list({0, 0})}};
        legacy::draw_member_plot(canvas, rec, *legacy::member_plot_plan(rec, {"moment"}), beam_scene({}, c.kind, c.kind));
        std::size_t polygons = 0, ovals = 0;
        for (const auto& it : canvas.items) {
            if (it.coords.empty() || it.coords[1] > 120) continue;  // the reference band only
            if (it.kind == draw::ItemKind::Polygon) ++polygons;
            if (it.kind == draw::ItemKind::Oval) ++ovals;
        }
        EXPECT_EQ(polygons, 2 * c.polygons) << c.kind;
        EXPECT_EQ(ovals, 2 * c.ovals) << c.kind;
    }
    // A node without a letter: "N" and its id.
    RecordingCanvas canvas;
    Value scene = beam_scene({});
    scene["members"] = Value::List{Value::List{1, 3, 2}};
    const Value rec = Value::Map{{"member_id", 1}, {"x_m", list({0, 6})}, {"moment", list({0, 0})}};
    legacy::draw_member_plot(canvas, rec, *legacy::member_plot_plan(rec, {"moment"}), scene);
    EXPECT_NE(text_item(canvas, "N3"), nullptr);
}

}  // namespace
