// The lateral calculation tab's report lines and frame drawing, against the
// hand-placed layout of a 20 m × 3 m frame.
#include <gtest/gtest.h>

#include "post/lateral_drawing.hpp"
#include "support/recording_canvas.hpp"

namespace {

using core::Value;
using draw::ItemKind;
namespace lat = post::lateral;

std::vector<std::string> texts(const std::vector<lat::ReportLine>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.first);
    return out;
}

TEST(LateralReport, SeismicRecordWithOnlyItsKind) {
    const auto lines = lat::report_lines(Value::Map{{"kind", "Seismic"}});
    const std::vector<std::string> expected{
        "GIVEN DATA AND 2-D ASSUMPTION",
        "",
        "STATIC FORCE PROCEDURE \u2014 BASE SHEAR CHECK",
        "W = \u03a3w\u1d62 = 0 kN",
        "T = Ct(hn)^\u00be = 0 s",
        "Vbasic = Cv I W / (R T) = 0 kN",
        "Vupper = 2.5 Ca I W / R = 0 kN",
        "Vmin1 = 0.11 Ca I W = 0 kN",
        "DESIGN BASE SHEAR V = 0 kN  ()",
        "Top force Ft = 0 kN;  applied frame base shear = 0 kN",
        "FLOOR-BY-FLOOR FORCE DISTRIBUTION",
        "Level                 h (m)       w (kN)      w\u00b7h       Fbuilding (kN)  Fframe (kN)",
        "Base overturning moment = \u03a3(Fframe h) = 0 kN\u00b7m",
        "APPLICATION AND ANALYSIS",
        "Applied to current analysis model: No",
        "Representation: floor forces  |  Direction: not applied",
        "The resulting load records are part of the active analysis model. Run Matrix Stiffness for frame "
        "lateral-displacement and member-force results."};
    EXPECT_EQ(texts(lines), expected);
    EXPECT_EQ(lines[1].second, std::optional<std::string>("subheading"));
    EXPECT_EQ(lines[0].second, std::optional<std::string>("heading"));
}

TEST(LateralReport, DataRowsAndFormats) {
    const Value rec = Value::Map{
        {"kind", "wind"},
        {"data", Value::Map{{"zone_factor_z", 0.4}, {"height_hn_m", 9.0}, {"exposure", "C"}, {"kz_2d", 2.0}}},
        {"wind_speed_mps", 12345.6},
        {"total_force_kN", 1234.56},
        {"levels", Value::List{Value::Map{{"name", "Roof"}, {"elevation_m", "3.5"}, {"kz", 0.85}, {"qz_kPa", 0.001},
                                          {"floor_force_kN", 10.0}}}},
        {"applied", true},
        {"application", ""}};
    const auto t = texts(lat::report_lines(rec));
    EXPECT_EQ(t[1], "Zone Factor Z = 0.4");
    EXPECT_EQ(t[2], "Exposure = C");
    EXPECT_EQ(t[3], "Kz 2D = 2.0");
    EXPECT_EQ(t[6], "V = 1.235e+04 m/s");
    EXPECT_EQ(t[9], "Roof                   3.500  0.850      0.0010       0.0000             0.000    10.000");
    EXPECT_EQ(t[11], "TOTAL 2-D WIND RESULTANT = 1235 kN");
    EXPECT_EQ(t[14], "Applied to current analysis model: Yes");
    EXPECT_EQ(t[15], "Representation:   |  Direction: not applied");
}

TEST(LateralReport, TruthValuesAndApplicationCodesInWords) {
    // What the seismic and wind dialogs store: switches as truth values and
    // the application as a code word.
    const struct {
        const char* code;
        const char* shown;
    } cases[] = {{"floor", "floor forces"},
                 {"floor_forces", "floor forces"},
                 {"columns", "column loads"},
                 {"top_chord_joints", "top-chord joint loads"},
                 {"as drawn", "as drawn"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const Value rec = Value::Map{
            {"kind", "seismic"},
            {"data", Value::Map{{"dynamic_required", false}, {"educational_only", true}}},
            {"application", c.code},
            {"direction", "right"}};
        const auto t = texts(lat::report_lines(rec));
        EXPECT_EQ(t[1], "Dynamic Required = No");
        EXPECT_EQ(t[2], "Educational Only = Yes");
        EXPECT_EQ(t.at(t.size() - 2), std::string("Representation: ") + c.shown + "  |  Direction: right");
    }
}

Value portal(double width, double height) {
    return Value::Map{
        {"nodes", Value::Map{{"1", Value::List{0.0, 0.0}}, {"2", Value::List{0.0, height}},
                             {"3", Value::List{width, height}}, {"4", Value::List{width, 0.0}}}},
        {"members", Value::List{Value::List{1, 1, 2}, Value::List{2, 2, 3}, Value::List{3, 4, 3}}}};
}

// 20 m × 3 m on 600 × 300: scale = min(488/20, 228/3) = 24.4 px/m, the
// point (0, 0) at (56, 264).
TEST(LateralFrame, ColumnsAndNodes) {
    test_support::RecordingCanvas c;
    c.canvas_size = {600, 300};
    const Value calc = Value::Map{
        {"kind", "seismic"},
        {"application", "columns"},
        {"frame_base_shear_kN", 30.0},
        {"levels", Value::List{Value::Map{{"name", "Roof"}, {"frame_force_kN", 30.0}, {"node_ids", Value::List{2, 3}}}}}};
    lat::draw_frame(c, lat::frame_values(calc, portal(20, 3)));
    const auto& first = c.items.front();
    EXPECT_EQ(first.kind, ItemKind::Line);
    EXPECT_EQ(first.coords, (std::vector<double>{56, 264, 56, 264 - 3 * 24.4}));
    int arrows = 0, labels = 0;
    for (const auto& it : c.items) {
        if (it.kind == ItemKind::Line && it.options.arrow) {
            ++arrows;
            EXPECT_NEAR(it.coords[2] - it.coords[0], 76.0, 1e-9);  // the largest force
        }
        if (it.kind == ItemKind::Text && it.options.text == "EQ = 15 kN") ++labels;
    }
    EXPECT_EQ(arrows, 6);
    EXPECT_EQ(labels, 2);
    EXPECT_EQ(c.items.back().options.text, "EQ base resultant = 30 kN");

    test_support::RecordingCanvas n;
    n.canvas_size = {600, 300};
    const Value wind = Value::Map{
        {"kind", "wind"},
        {"direction", "left"},
        {"levels", Value::List{Value::Map{{"name", "L1"}, {"floor_force_kN", 10.0}, {"node_ids", Value::List{1, 2, 3, 4}}},
                               Value::Map{{"name", "none"}, {"floor_force_kN", -1.0}, {"node_ids", Value::List{1}}}}}};
    const auto values = lat::frame_values(wind, portal(20, 3));
    EXPECT_DOUBLE_EQ(values.maximum, 10.0);
    lat::draw_frame(n, values);
    int shares = 0;
    for (const auto& it : n.items) {
        if (it.options.text == "W = 2.5 kN") {
            ++shares;
            EXPECT_EQ(it.options.anchor, std::optional<std::string>("w"));
        }
        EXPECT_NE(it.options.text, "none");
    }
    EXPECT_EQ(shares, 4);
    EXPECT_EQ(n.items.back().options.text, "W base resultant = 0 kN");

    test_support::RecordingCanvas empty;
    empty.canvas_size = {1, 1};
    lat::draw_frame(empty, lat::frame_values(wind, Value::Map{}));
    ASSERT_EQ(empty.items.size(), 1u);
    EXPECT_EQ(empty.items[0].coords, (std::vector<double>{130, 110}));
    // A laid-out pane narrower than the sentence: centred on the pane and
    // wrapped inside it.
    test_support::RecordingCanvas narrow;
    narrow.canvas_size = {200, 300};
    lat::draw_frame(narrow, lat::frame_values(wind, Value::Map{}));
    ASSERT_EQ(narrow.items.size(), 1u);
    EXPECT_EQ(narrow.items[0].coords, (std::vector<double>{100, 150}));
    EXPECT_EQ(narrow.items[0].options.text_width, std::optional<double>(176.0));
}

}  // namespace
