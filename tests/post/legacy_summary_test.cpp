// The Tk-free share of the older summary and diagram view: summary records,
// kind, truss rows, materials boxes, the summary plot and the response
// graph with its marker, typed distance and pointer mapping, drawn on a
// recording canvas.
#include "post/legacy_summary.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "support/recording_canvas.hpp"

namespace legacy = post::legacy;
using core::Value;
using test_support::RecordedItem;
using test_support::RecordingCanvas;

namespace {

Value list(std::initializer_list<double> v) {
    Value::List out;
    for (double d : v) out.emplace_back(d);
    return Value(out);
}

std::vector<std::string> texts(const RecordingCanvas& c) {
    std::vector<std::string> out;
    for (const auto& it : c.items) {
        if (it.kind == draw::ItemKind::Text) out.push_back(it.options.text);
    }
    return out;
}

const RecordedItem* text_item(const RecordingCanvas& c, const std::string& text) {
    for (const auto& it : c.items) {
        if (it.kind == draw::ItemKind::Text && it.options.text == text) return &it;
    }
    return nullptr;
}

// A reader like the window's: strict decimal, finite.
double reader(const std::string& text) {
    std::size_t used = 0;
    std::string t = text;
    while (!t.empty() && t.front() == ' ') t.erase(t.begin());
    while (!t.empty() && t.back() == ' ') t.pop_back();
    if (t.empty() || t.find_first_not_of("+-.0123456789eE") != std::string::npos) throw core::ValueError("no number");
    const double v = std::stod(t, &used);
    if (used != t.size() || !std::isfinite(v)) throw core::ValueError("no number");
    return v;
}

}  // namespace

TEST(LegacySummaryRecords, MembersSortedScaledAndNamed) {
    Value result = Value::Map{
        {"member_diagrams",
         Value::Map{{"12", Value::Map{{"x_m", list({0, 1})}, {"shear_N", list({2500, 0})}, {"moment_Nm", list({-1500})}}},
                    {"3", Value::Map{{"x_m", list({0, 1, 2, 3})}, {"shear_N", list({1, 2, 3})},
                                     {"deflection_m", Value()}}}}},
        {"beam_diagrams", Value::Map{{"x_m", list({0, 6})}, {"shear_kN", list({12.5, 12.5})}}}};
    const auto records = legacy::summary_diagram_records(result, {{3, "AB"}});
    ASSERT_EQ(records.size(), 2u);  // the whole-beam record is ignored
    EXPECT_EQ(records[0].label, "AB");
    EXPECT_EQ(records[0].x.size(), 4u);
    EXPECT_EQ(records[0].shear.size(), 3u);  // lengths not compared
    EXPECT_TRUE(records[0].deflection.empty());
    EXPECT_EQ(records[1].label, "M12");
    EXPECT_DOUBLE_EQ(records[1].shear[0], 2.5);
    EXPECT_DOUBLE_EQ(records[1].moment[0], -1.5);

    result.as_map().erase("member_diagrams");
    const auto beam = legacy::summary_diagram_records(result, {});
    ASSERT_EQ(beam.size(), 1u);
    EXPECT_EQ(beam[0].label, "Beam");
    EXPECT_DOUBLE_EQ(beam[0].shear[0], 12.5);  // already kN
    EXPECT_TRUE(legacy::summary_diagram_records(Value::Map{{"beam_diagrams", Value::Map{{"x_m", list({})}}}}, {}).empty());
}

TEST(LegacySummaryKind, StatedFirstThenInferred) {
    const Value forces = Value::List{Value::Map{{"member", 1}, {"value", 1.0}}};
    const Value members = Value::Map{{"1", Value::Map{}}};
    struct Case {
        Value result, check;
        std::string kind;
    };
    const std::vector<Case> cases = {
        {Value::Map{{"structure_type", "Truss"}, {"member_diagrams", members}}, Value::Map{}, "truss"},
        {Value::Map{{"structure_type", ""}}, Value::Map{{"structure_type", "frame"}}, "beam"},
        {Value::Map{}, Value::Map{{"structure_type", "frame"}}, "frame"},
        {Value::Map{{"structure", "cable"}, {"member_forces", forces}}, Value::Map{}, "truss"},
        {Value::Map{{"member_diagrams", members}}, Value::Map{}, "frame"},
        {Value::Map{{"structure_type", Value()}}, Value::Map{}, "beam"},
    };
    for (const auto& c : cases) EXPECT_EQ(legacy::summary_kind(c.result, c.check), c.kind);
}

TEST(LegacySummaryTruss, ForcesStressesAndStates) {
    const Value section = Value::Map{{"id", 1}, {"A_mm2", 2500.0}};
    const Value assignments = Value::Map{{"1", Value::List{Value(), section}},
                                         {"2", Value::List{Value(), Value::Map{{"id", 2}, {"A_mm2", 0.0}}}}};
    Value stiff = Value::Map{{"analysis_method", "direct_stiffness_truss"},
                             {"member_property_assignments", assignments},
                             {"member_results", Value::List{Value::Map{{"id", 1}, {"axial", 12500.0}, {"classification", "tension"}},
                                                            Value::Map{{"id", 2}, {"local_end_forces", Value::List{}}}}}};
    auto rows = legacy::truss_summary_rows(stiff);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].member, "M1");
    EXPECT_EQ(rows[0].force, "12.5 kN");
    EXPECT_EQ(rows[0].stress, "5 MPa");
    EXPECT_EQ(rows[0].state, "Tension");
    EXPECT_EQ(rows[0].background, "#eff6ff");

    Value kn = Value::Map{{"member_property_assignments", assignments},
                          {"member_forces", Value::List{Value::Map{{"member", 1}, {"value", -12.5}},
                                                        Value::Map{{"member", 2}, {"value", 0.0}, {"state", "zero"}},
                                                        Value::Map{{"member", 7}, {"value", 0.0}}}}};
    rows = legacy::truss_summary_rows(kn);
    ASSERT_EQ(rows.size(), 3u);
    // With the drawing's names; a member without one keeps its id.
    const auto named = legacy::truss_summary_rows(kn, {{1, "AB"}, {2, "BC"}});
    EXPECT_EQ(named[0].member, "AB");
    EXPECT_EQ(named[1].member, "BC");
    EXPECT_EQ(named[2].member, "M7");
    EXPECT_EQ(rows[0].force, "12.5 kN");
    EXPECT_EQ(rows[0].stress, "-5 MPa");
    EXPECT_EQ(rows[0].state, "Compression");
    EXPECT_EQ(rows[0].background, "#fff1f2");
    EXPECT_EQ(rows[1].state, "Zero");
    EXPECT_EQ(rows[1].stress, "\u2014");  // A = 0
    EXPECT_EQ(rows[1].background, "#fff1f2");
    EXPECT_EQ(rows[2].state, "Tension");  // zero force, no state
    EXPECT_EQ(rows[2].stress, "\u2014");  // no assignment
}

TEST(LegacySummaryMaterials, GroupedSortedNineLines) {
    const Value steel = Value::Map{{"id", 1}, {"name", "Steel"}, {"E_MPa", 200000.0}};
    const Value rect = Value::Map{{"id", 4},         {"name", "R200x300"}, {"type", "i-section"},
                                  {"A_mm2", 60000.0}, {"Ixx_mm4", 4.5e8},   {"Iyy_mm4", Value()}};
    const Value result = Value::Map{{"member_property_assignments",
                                     Value::Map{{"12", Value::List{steel, rect}},
                                                {"3", Value::List{steel, rect}},
                                                {"5", Value::List{Value(), rect}},
                                                {"x", Value::List{steel, rect}},
                                                {"1", Value::List{steel, rect}}}}};
    const auto boxes = legacy::materials_section_boxes(result);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
              "Members: M1, M3, M12\nMaterial: Steel\nE = 2e+05 MPa\n\nSection: R200x300\nI-Section\nA = 60000 mm\u00b2\n"
              "Ixx = 4.5e+08 mm\u2074\nIyy = 0 mm\u2074");
    EXPECT_TRUE(legacy::materials_section_boxes(Value::Map{}).empty());
}

TEST(LegacySummaryPlot, PeakLinesMarkersAndFallback) {
    // A 6 m simply supported beam, 12 kN at 2 m: V 8 / −4 kN, M peak 16 kN·m at 2 m.
    legacy::SummaryRecord beam{"AB", {0, 2, 2, 6}, {8, 8, -4, -4}, {0, 16, 16, 0}, {}};
    RecordingCanvas shear;
    legacy::draw_summary_plot(shear, {beam}, "Shear-force diagram (SFD)", "shear", "kN");
    EXPECT_NE(text_item(shear, "AB: |V|max = 8 kN at x = 0 m"), nullptr);
    EXPECT_NE(text_item(shear, "+8 kN"), nullptr);
    EXPECT_NE(text_item(shear, "Member AB"), nullptr);
    int ovals = 0;
    for (const auto& it : shear.items) ovals += it.kind == draw::ItemKind::Oval;
    EXPECT_EQ(ovals, 0);  // the peak is at a member end

    RecordingCanvas moment;
    bool raster_called = false;
    legacy::draw_summary_plot(moment, {beam}, "Bending-moment diagram (BMD)", "moment", "kN\u00b7m",
                              [&](const std::vector<double>&, double l, double t, double r, double b, double base,
                                  const std::string& shade, const std::string&) {
                                  raster_called = true;
                                  EXPECT_EQ(l, 82.0);
                                  EXPECT_EQ(t, 66.0);
                                  EXPECT_EQ(r, 548.0);
                                  EXPECT_EQ(b, 184.0);
                                  EXPECT_EQ(base, 125.0);
                                  EXPECT_EQ(shade, "#fee2e2");
                                  throw std::runtime_error("no raster");  // falls back to items
                              });
    EXPECT_TRUE(raster_called);
    EXPECT_NE(text_item(moment, "AB: |M|max = 16 kN\u00b7m at x = 2 m"), nullptr);
    const RecordedItem* ring = nullptr;
    const RecordedItem* fill = nullptr;
    for (const auto& it : moment.items) {
        if (it.kind == draw::ItemKind::Oval) ring = &it;
        if (it.kind == draw::ItemKind::Polygon) fill = &it;
    }
    ASSERT_NE(ring, nullptr);
    // 16 kN·m is the scale: y = 125 − 53 = 72 at x = 82 + 466·2/6.
    EXPECT_NEAR(ring->coords[0] + 3, 82 + 466.0 / 3, 1e-9);
    EXPECT_NEAR(ring->coords[1] + 3, 72.0, 1e-9);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->options.fill, "#fee2e2");

    RecordingCanvas none;
    legacy::SummaryRecord bad{"M1", {0, 1}, {1}, {}, {}};
    legacy::draw_summary_plot(none, {bad}, "Deflection diagram, v(x)", "deflection", "m");
    EXPECT_EQ(texts(none), (std::vector<std::string>{"Deflection diagram, v(x)",
                                                     "Deflection diagram, v(x) not available from the selected analysis method."}));

    // Six records: the sixth takes the first colour; equal |values| pick the first.
    std::vector<legacy::SummaryRecord> many(6, legacy::SummaryRecord{"M", {0, 1}, {5, -5}, {}, {}});
    RecordingCanvas six;
    legacy::draw_summary_plot(six, many, "S", "shear", "u");
    std::vector<std::string> colours;
    for (const auto& it : six.items) {
        if (it.kind == draw::ItemKind::Text && it.options.text.rfind("M: |V|max = 5 u at x = 0 m", 0) == 0) {
            colours.push_back(*it.options.fill);
        }
    }
    ASSERT_EQ(colours.size(), 6u);
    EXPECT_EQ(colours[5], "#2563eb");
    EXPECT_EQ(colours[1], "#dc2626");
    // A field outside the table: letter R, grey shade.
    RecordingCanvas other;
    legacy::draw_summary_plot(other, {beam}, "Stations", "x", "m");
    EXPECT_NE(text_item(other, "AB: |R|max = 6 m at x = 6 m"), nullptr);
    bool grey = false;
    for (const auto& it : other.items) grey |= it.kind == draw::ItemKind::Polygon && it.options.fill == "#e2e8f0";
    EXPECT_TRUE(grey);
}

TEST(LegacyResponseGraph, FrameStateLabelsAndRefusedFirstDraw) {
    RecordingCanvas c;
    legacy::GraphState state;
    std::vector<double> box;
    legacy::draw_response_graph(c, 900, 235, {2, 5, 8}, {12.5, -12.5, 0}, "#2563eb", "kN", "none",
                                [&](const std::vector<double>&, double l, double t, double r, double b, double base,
                                    const std::string& shade, const std::string&) {
                                    box = {l, t, r, b, base};
                                    EXPECT_EQ(shade, "#dbeafe");
                                },
                                state);
    EXPECT_TRUE(state.available);
    EXPECT_EQ(state.left, 74);
    EXPECT_EQ(state.right, 826);
    EXPECT_EQ(state.bottom, 193);
    EXPECT_EQ(state.base, 118.5);
    EXPECT_NEAR(state.scale, 149 * 0.42 / 12.5, 1e-12);
    EXPECT_EQ(state.span, 6);
    EXPECT_EQ(state.x0, 2);
    EXPECT_EQ(box, (std::vector<double>{74, 44, 826, 193, 118.5}));
    for (const char* t : {"+12.5 kN", "0", "-12.5 kN", "x = 2 m", "L = 6 m", "x = 8 m"}) {
        EXPECT_NE(text_item(c, t), nullptr) << t;
    }
    // Redraw without data: only the message, state unavailable.
    legacy::draw_response_graph(c, 900, 235, {}, {}, "#dc2626", "kN", "No data", {}, state);
    EXPECT_FALSE(state.available);
    EXPECT_EQ(texts(c), std::vector<std::string>{"No data"});
    // A single station and all zeros.
    legacy::draw_response_graph(c, 900, 235, {3}, {0}, "#059669", "m", "", {}, state);
    EXPECT_NE(text_item(c, "L = 1e-12 m"), nullptr);
    EXPECT_NE(text_item(c, "+1e-12 m"), nullptr);
}

TEST(LegacyResponseGraph, MarkerPlacementAndReadout) {
    RecordingCanvas c;
    legacy::GraphState state;
    const std::vector<double> xs{0, 2, 2, 6}, v{8, 8, -4, -4};
    legacy::draw_response_graph(c, 900, 235, xs, v, "#2563eb", "kN", "", {}, state);
    auto readout = legacy::mark_distance(c, state, xs, v, 1.0, "distance_evaluation", "V(x)", "kN", "#2563eb");
    ASSERT_TRUE(readout);
    EXPECT_EQ(*readout, "V(x)(1 m) = 8 kN");
    // 8 kN is the peak, drawn 0.42 of the frame above the base: the label goes below.
    EXPECT_EQ(text_item(c, "x = 1 m\nV(x) = 8 kN")->options.anchor, "sw");
    readout = legacy::mark_distance(c, state, xs, v, 3.0, "distance_evaluation", "V(x)", "kN", "#2563eb");
    EXPECT_EQ(*readout, "V(x)(3 m) = -4 kN");
    EXPECT_EQ(text_item(c, "x = 1 m\nV(x) = 8 kN"), nullptr);  // replaced
    const RecordedItem* label = text_item(c, "x = 3 m\nV(x) = -4 kN");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->options.anchor, "nw");
    EXPECT_EQ(label->coords, (std::vector<double>{450 + 10, 118.5 + 4 * state.scale - 12}));
    // The box sits just below the label.
    std::size_t label_at = 0;
    for (std::size_t k = 0; k < c.items.size(); ++k) {
        if (&c.items[k] == label) label_at = k;
    }
    ASSERT_GT(label_at, 0u);
    EXPECT_EQ(c.items[label_at - 1].kind, draw::ItemKind::Rectangle);
    // Marking again replaces only that tag's items.
    const std::size_t before = c.items.size();
    legacy::mark_distance(c, state, xs, v, 1.5, "distance_evaluation", "V(x)", "kN", "#2563eb");
    EXPECT_EQ(c.items.size(), before);
    legacy::mark_distance(c, state, xs, v, 5.9, "graph_crosshair", "V(x)", "kN", "#2563eb");
    EXPECT_EQ(c.items.size(), before + 5);
    const RecordedItem* right = text_item(c, "x = 5.9 m\nV(x) = -4 kN");
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->options.anchor, "ne");  // px + 155 passes the frame's right end
    // Near the top: below the point.
    legacy::mark_distance(c, state, xs, v, 0.0, "graph_crosshair", "V(x)", "kN", "#2563eb");
    EXPECT_EQ(text_item(c, "x = 0 m\nV(x) = 8 kN")->options.anchor, "sw");
    // Not available: nothing happens.
    legacy::GraphState off;
    EXPECT_FALSE(legacy::mark_distance(c, off, xs, v, 1.0, "x", "V(x)", "kN", "#2563eb"));
}

TEST(LegacyResponseGraph, TypedDistancePointerAndSymbol) {
    const std::vector<double> xs{0, 3, 6};
    EXPECT_EQ(std::get<double>(legacy::evaluate_distance(" 6 ", xs, reader)), 6.0);
    EXPECT_EQ(std::get<double>(legacy::evaluate_distance("0", xs, reader)), 0.0);
    for (const char* bad : {"6.0001", "2,5", "nan", "", "-0.1"}) {
        EXPECT_EQ(std::get<std::string>(legacy::evaluate_distance(bad, xs, reader)), "Enter x from 0 to 6 m.") << bad;
    }
    EXPECT_EQ(std::get<std::string>(legacy::evaluate_distance("1", {}, reader)), "Enter x from 0 to 0 m.");
    legacy::GraphState s{74, 826, 44, 193, 118.5, 1, 6, 2, true};
    EXPECT_EQ(legacy::pointer_abscissa(s, 74), 2.0);
    EXPECT_EQ(legacy::pointer_abscissa(s, 826), 8.0);
    EXPECT_FALSE(legacy::pointer_abscissa(s, 73));
    s.available = false;
    EXPECT_FALSE(legacy::pointer_abscissa(s, 400));
    EXPECT_EQ(legacy::graph_symbol("Elastic curve numerator, EI v(x)"), "EI v(x)");
    EXPECT_EQ(legacy::graph_symbol("Distance"), "response");
    EXPECT_EQ(legacy::initial_distance_text({12.3456}), "12.35");
    EXPECT_EQ(legacy::g4(123456.0), "1.235e+05");
    EXPECT_EQ(legacy::g4(-0.0), "0");
}
