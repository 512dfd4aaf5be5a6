// Shape catalogue, geometry rules, default names, preview geometry and the
// per-member section removal.
#include "logic/section_shapes.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "logic/section_store.hpp"
#include "logic/stores.hpp"

namespace {

using logic::DimensionValues;
using logic::PreviewItem;

DimensionValues dims(std::initializer_list<std::pair<const char*, double>> kv) {
    DimensionValues v;
    for (auto [k, x] : kv) v.insert_or_assign(k, x);
    return v;
}

TEST(SectionShapes, ListAndLookups) {
    const auto& shapes = logic::SECTION_SHAPES();
    ASSERT_EQ(shapes.size(), 23u);
    EXPECT_EQ(shapes.front(), "Rectangle");
    EXPECT_EQ(shapes.back(), "User-Defined Section");

    const auto plate = logic::section_shape_spec("Plate");
    EXPECT_EQ(plate.type, "rectangle");
    ASSERT_EQ(plate.rows.size(), 2u);
    EXPECT_EQ(plate.rows[1].label, "Thickness (mm)");
    EXPECT_EQ(plate.rows[1].default_value, 20.0);
    for (const char* other : {"plate", "", "rhs"}) {
        const auto spec = logic::section_shape_spec(other);
        EXPECT_EQ(spec.type, "rectangle") << other;
        EXPECT_EQ(spec.rows[1].label, "Height (mm)") << other;
    }

    const std::vector<std::pair<const char*, const char*>> labels = {
        {"RHS", "Rectangular Tube"}, {"Double_Angle", "Double Angle (DL)"}, {" chs", "Rectangle"},
        {"rectangle", "Rectangle"},  {"user-defined", "Rectangle"},         {"user defined", "User-Defined Section"},
        {"angle", "L Section"},      {"dl", "Double Angle (DL)"},
    };
    for (auto [in, out] : labels) EXPECT_EQ(logic::section_shape_label(in), out) << in;

    // A saved section's stored type leads back to its family's first label.
    const std::vector<std::pair<const char*, const char*>> round_trips = {
        {"Wide Flange (W)", "I Section"},         {"Plate", "Rectangle"},
        {"HSS Rectangular", "Rectangular Tube"},  {"Built-Up Box Section", "Rectangular Tube"},
        {"Tubular Square", "HSS Square"},         {"HSS Round", "Pipe / CHS"},
    };
    for (auto [label, back] : round_trips) {
        EXPECT_EQ(logic::section_shape_label(logic::section_shape_spec(label).type), back) << label;
    }
}

TEST(SectionShapes, DimensionRules) {
    struct Case {
        const char* stype;
        DimensionValues values;
        std::optional<std::string> error;
    };
    const std::string web = "Flange thickness must leave a positive web depth.";
    const std::string tee = "Flange thickness must be less than the overall height.";
    const std::string tube = "Tube wall thickness must leave a positive hollow core.";
    const std::string pipe = "Pipe wall thickness must leave a positive hollow core.";
    const std::string legs = "Leg thickness must be less than both leg dimensions.";
    const std::string positive = "Section dimensions must be positive numbers.";
    const std::string custom = "Area and both centroidal inertias must be positive.";
    const std::string thin =
        "Wall thickness is too small for the section's size: the inner size does not differ from the outer one, "
        "so the wall has no area.";
    const std::vector<Case> cases = {
        {"i-section", dims({{"bf_mm", 300}, {"h_mm", 300}, {"tw_mm", 20}, {"tf_mm", 150}}), web},
        {"i-section", dims({{"bf_mm", 300}, {"h_mm", 300}, {"tw_mm", 20}, {"tf_mm", 149.9}}), std::nullopt},
        {"i-section", dims({{"bf_mm", 300}, {"h_mm", 300}, {"tw_mm", 400}, {"tf_mm", 25}}), std::nullopt},
        {"channel", dims({{"bf_mm", 100}, {"h_mm", 200}, {"tw_mm", 10}, {"tf_mm", 100}}), web},
        {"t-section", dims({{"bf_mm", 300}, {"h_mm", 300}, {"tw_mm", 20}, {"tf_mm", 300}}), tee},
        {"rhs", dims({{"b_mm", 300}, {"h_mm", 200}, {"t_mm", 100}}), tube},
        {"rhs", dims({{"b_mm", 300}, {"h_mm", 200}, {"t_mm", 99}}), std::nullopt},
        {"shs", dims({{"b_mm", 200}, {"t_mm", 100}}), tube},
        {"chs", dims({{"D_mm", 300}, {"t_mm", 150}}), pipe},
        {"l-section", dims({{"b_mm", 150}, {"h_mm", 100}, {"t_mm", 100}}), legs},
        {"double-angle", dims({{"b_mm", 100}, {"h_mm", 80}, {"t_mm", 80}, {"s_mm", 12}}), legs},
        {"custom", dims({{"A_mm2", 9e4}, {"Ixx_mm4", 6e8}, {"Iyy_mm4", 6e8}, {"cx_mm", -40}, {"cy_mm", 0}}),
         std::nullopt},
        {"custom", dims({{"A_mm2", 9e4}, {"Ixx_mm4", 6e8}, {"Iyy_mm4", 0}, {"cx_mm", 1}, {"cy_mm", 1}}), custom},
        // a zero wins over the later rules
        {"i-section", dims({{"bf_mm", 0}, {"h_mm", 300}, {"tw_mm", 20}, {"tf_mm", 150}}), positive},
        {"rectangle", dims({{"b_mm", -1}, {"h_mm", 300}}), positive},
        {"circle", dims({{"D_mm", 1e-9}}), std::nullopt},
        // A wall so thin that D − 2t rounds to D: no area, no inertia.
        {"chs", dims({{"D_mm", 2}, {"t_mm", 1e-21}}), thin},
        {"chs", dims({{"D_mm", 2}, {"t_mm", 1e-15}}), std::nullopt},
        {"shs", dims({{"b_mm", 2}, {"t_mm", 1e-21}}), thin},
        {"rhs", dims({{"b_mm", 1e6}, {"h_mm", 2}, {"t_mm", 1e-21}}), thin},
        {"rhs", dims({{"b_mm", 1e6}, {"h_mm", 2}, {"t_mm", 1e-15}}), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(logic::section_dimension_error(c.stype, c.values), c.error) << c.stype;
    }
    // The entry a broken rule marks.
    EXPECT_EQ(logic::section_dimension_error_key("i-section", cases[0].values), "tf_mm");
    EXPECT_EQ(logic::section_dimension_error_key("rhs", cases[5].values), "t_mm");
    EXPECT_EQ(logic::section_dimension_error_key("custom", cases[12].values), "Iyy_mm4");
    EXPECT_EQ(logic::section_dimension_error_key("i-section", cases[13].values), "bf_mm");
    EXPECT_EQ(logic::section_dimension_error_key("i-section", cases[1].values), std::nullopt);
    EXPECT_EQ(logic::section_dimension_error_key("chs", dims({{"D_mm", 2}, {"t_mm", 1e-21}})), "t_mm");
}

TEST(SectionShapes, DefaultNames) {
    // Every shape with its table defaults.
    const std::vector<std::pair<const char*, const char*>> defaults = {
        {"Rectangle", "R300x300"},          {"Plate", "R300x20"},         {"Circle", "CD300"},
        {"Parabola", "P300x300"},           {"I Section", "I300x300"},    {"Bearing Pile (HP)", "I300x300"},
        {"T Section", "T300x300"},          {"C Section", "C300x300"},    {"L Section", "L300x300"},
        {"Rectangular Tube", "RHS200x300"}, {"Built-Up Box Section", "RHS300x300"},
        {"HSS Square", "SHS200"},           {"Pipe / CHS", "CHS300"},     {"Double Angle (DL)", "2L100x100"},
        {"User-Defined Section", "USR Section"},
    };
    for (auto [shape, expected] : defaults) {
        const auto spec = logic::section_shape_spec(shape);
        std::optional<std::string> first, second;
        for (const char* key : {"D_mm", "bf_mm", "b_mm"}) {
            if (first) break;
            for (const auto& row : spec.rows) {
                if (row.key == key) first = core::num::general(row.default_value);
            }
        }
        for (const auto& row : spec.rows) {
            if (row.key == "h_mm") second = core::num::general(row.default_value);
        }
        EXPECT_EQ(logic::default_section_name(shape, first, second), expected) << shape;
    }
    // Dimension texts as typed.
    const std::vector<std::pair<const char*, const char*>> texts = {
        {"200.0", "200"}, {"2e2", "200"},          {" 200 ", "200"},   {"12.50", "12.5"},
        {"1234567", "1.23457e+06"}, {"0.00001", "1e-05"}, {"100000", "100000"}, {"", "0"},
        {"abc", "0"},     {"1_000", "1000"},       {"inf", "inf"},     {"-inf", "-inf"},
    };
    for (auto [text, shown] : texts) {
        EXPECT_EQ(logic::default_section_name("Rectangle", std::string(text), std::string("400")),
                  std::string("R") + shown + "x400")
            << text;
    }
    EXPECT_EQ(logic::default_section_name("I Section", std::string("200"), std::string("450")), "I450x200");
    EXPECT_EQ(logic::default_section_name("Rectangular Tube", std::string("300"), std::string("200")), "RHS200x300");
    EXPECT_EQ(logic::default_section_name("L Section", std::string("150"), std::string("100")), "L150x100");
    EXPECT_EQ(logic::default_section_name("Circle", std::string("300"), std::nullopt), "CD300");
}

logic::Section rect(double b, double h, double rotation = 0.0) {
    logic::Section s(1, "R", "rectangle", core::Value::Map{{"b_mm", b}, {"h_mm", h}});
    s.cx_mm = b / 2.0;
    s.cy_mm = h / 2.0;
    s.rotation_deg = rotation;
    s.A_mm2 = b * h;
    s.Ixx_mm4 = b * h * h * h / 12.0;
    return s;
}

TEST(SectionPreview, RectangleToScale) {
    const auto items = logic::section_preview_items(rect(300, 500));
    ASSERT_GE(items.size(), 4u);
    const PreviewItem& box = items[0];
    ASSERT_EQ(box.kind, PreviewItem::Kind::Polygon);
    // scale 165/500 = 0.33: x 165.5–264.5, y 40–205
    const std::vector<double> expected = {165.5, 205, 264.5, 205, 264.5, 40, 165.5, 40};
    ASSERT_EQ(box.coords.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(box.coords[i], expected[i], 1e-9) << i;
    EXPECT_EQ(box.fill, "#dbeafe");
    EXPECT_EQ(box.outline, "#1d4ed8");
    // axes and the centroid dot
    EXPECT_EQ(items[1].kind, PreviewItem::Kind::Line);
    EXPECT_NEAR(items[1].coords[0], 141.5, 1e-9);
    EXPECT_NEAR(items[1].coords[2], 288.5, 1e-9);
    EXPECT_NEAR(items[1].coords[1], 122.5, 1e-9);
    EXPECT_EQ(items[2].coords, (std::vector<double>{215, 225, 215, 20}));
    EXPECT_EQ(items[3].kind, PreviewItem::Kind::Oval);
    EXPECT_NEAR((items[3].coords[0] + items[3].coords[2]) / 2.0, 215.0, 1e-9);
    EXPECT_NEAR((items[3].coords[1] + items[3].coords[3]) / 2.0, 122.5, 1e-9);
    EXPECT_EQ(items[5].text, "x-x");
    EXPECT_NEAR(items[5].coords[0], 294.5, 1e-9);
}

TEST(SectionPreview, RotatedRectangleTurnsAboutCentroid) {
    const auto items = logic::section_preview_items(rect(300, 500, 90.0));
    const std::vector<double> expected = {297.5, 172, 297.5, 73, 132.5, 73, 132.5, 172};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(items[0].coords[i], expected[i], 1e-9) << i;
    EXPECT_NEAR(items[1].coords[1], 122.5, 1e-9);  // axes stay put
}

// An angle is reduced to one turn before use: 450° draws as 90°, and
// ±1e308° (exactly 296° and 64° past whole turns) draw finite points.
TEST(SectionPreview, LargeRotationsAreReducedToOneTurn) {
    const auto same = [](double a, double b) {
        const auto x = logic::section_preview_items(rect(300, 500, a));
        const auto y = logic::section_preview_items(rect(300, 500, b));
        ASSERT_EQ(x.size(), y.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            for (double c : x[i].coords) EXPECT_TRUE(std::isfinite(c)) << a << " item " << i;
            EXPECT_EQ(x[i].coords, y[i].coords) << a << " item " << i;
        }
    };
    same(1e308, 296.0);
    same(-1e308, -296.0);
    same(450.0, 90.0);
    const auto turned = logic::section_preview_items(rect(300, 500, 450.0));
    const std::vector<double> expected = {297.5, 172, 297.5, 73, 132.5, 73, 132.5, 172};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(turned[0].coords[i], expected[i], 1e-9) << i;
}

TEST(SectionPreview, ShapesAndTexts) {
    // A plate 300 × 20: 165 × 11 px on y 205.
    auto plate = logic::section_preview_items(rect(300, 20));
    EXPECT_NEAR(plate[0].coords[2] - plate[0].coords[0], 165.0, 1e-9);
    EXPECT_NEAR(plate[0].coords[1] - plate[0].coords[5], 11.0, 1e-9);
    EXPECT_NEAR(plate[0].coords[1], 205.0, 1e-9);
    // Smaller than 1 mm: the fit divides by 1.
    auto tiny = logic::section_preview_items(rect(0.5, 0.5));
    EXPECT_NEAR(tiny[0].coords[2] - tiny[0].coords[0], 82.5, 1e-9);

    // A pipe turned 45° keeps both discs round about the mapped centre.
    logic::Section pipe(2, "CHS300", "chs", core::Value::Map{{"D_mm", 300.0}, {"t_mm", 10.0}});
    pipe.rotation_deg = 45.0;
    pipe.cx_mm = 150.0;
    pipe.cy_mm = 150.0;
    auto discs = logic::section_preview_items(pipe);
    ASSERT_EQ(discs[0].kind, PreviewItem::Kind::Oval);
    EXPECT_NEAR(discs[0].coords[2] - discs[0].coords[0], 165.0, 1e-9);
    EXPECT_NEAR(discs[0].coords[3] - discs[0].coords[1], 165.0, 1e-9);
    EXPECT_NEAR(discs[1].coords[2] - discs[1].coords[0], 280.0 * 0.55, 1e-9);
    EXPECT_EQ(discs[1].fill, "#ffffff");

    // A double angle: two mirror-image angles over 2b + s, centroid between them.
    core::Value p = core::Value::Map{{"b_mm", 100.0}, {"h_mm", 100.0}, {"t_mm", 10.0}, {"s_mm", 12.0}};
    auto da = std::make_shared<logic::Section>(0, "2L", "double-angle", p);
    logic::reset_stores();
    logic::save_section(da);
    const auto pic = logic::section_preview_items(*da);
    int polygons = 0;
    double min_x = 1e9, max_x = -1e9;
    for (const auto& it : pic) {
        if (it.kind != PreviewItem::Kind::Polygon) continue;
        ++polygons;
        for (std::size_t i = 0; i < it.coords.size(); i += 2) {
            min_x = std::min(min_x, it.coords[i]);
            max_x = std::max(max_x, it.coords[i]);
        }
    }
    EXPECT_EQ(polygons, 4);
    const double scale = 165.0 / 212.0;
    EXPECT_NEAR(max_x - min_x, 212.0 * scale, 1e-9);
    const PreviewItem& dot = pic[polygons + 2];
    ASSERT_EQ(dot.kind, PreviewItem::Kind::Oval);
    EXPECT_NEAR((dot.coords[0] + dot.coords[2]) / 2.0, 215.0, 1e-9);  // on the symmetry axis

    // Text column.
    logic::Section custom(3, "USR", "custom",
                          core::Value::Map{{"A_mm2", 90000.0}, {"Ixx_mm4", 675000000.0}, {"Iyy_mm4", 1.0},
                                           {"cx_mm", 150.0}, {"cy_mm", 150.0}});
    custom.A_mm2 = 90000.0;
    custom.Ixx_mm4 = 675000000.0;
    const auto t = logic::section_preview_items(custom);
    const auto text_at = [&](std::size_t from_end) { return t[t.size() - from_end].text; };
    EXPECT_EQ(text_at(5), "USR");
    EXPECT_EQ(text_at(4), "A = 90000 mm\u00b2");
    EXPECT_EQ(text_at(3), "Ixx = 6.75e+08 mm\u2074");
    EXPECT_EQ(text_at(2), "Iyy = 0 mm\u2074");
    EXPECT_EQ(text_at(1), "cx = 150 mm, cy = 150 mm");
    logic::Section ibeam(4, "I", "i-section",
                         core::Value::Map{{"bf_mm", 300.0}, {"h_mm", 300.0}, {"tw_mm", 20.0}, {"tf_mm", 25.0}});
    EXPECT_EQ(logic::section_preview_items(ibeam).back().text, "bf = 300 mm, h = 300 mm, tw = 20 mm, tf = 25 mm");
    logic::Section bare(5, "B", "rectangle", core::Value::Map{});
    EXPECT_EQ(logic::section_preview_items(bare).back().text, "b = 300 mm, h = 300 mm");
}

TEST(SectionSummary, TextbookRectangle) {
    logic::reset_stores();
    auto s = std::make_shared<logic::Section>(
        0, "R300x500", "rectangle", core::Value::Map{{"b_mm", 300.0}, {"h_mm", 500.0}, {"rotation_deg", 0.0}});
    logic::save_section(s);
    logic::assign_section_to_members(s->id, {10, 2});
    // A = bh = 150000; Ixx = bh³/12 = 3.125e9; Iyy = hb³/12 = 1.125e9; r = √(I/A)
    const std::string expected =
        "Section ID: 1\nName: R300x500\nShape: Rectangle\n\nDimensions:\n  b = 300 mm\n  h = 500 mm\n"
        "  rotation = 0\u00b0\n\nMaterial: Not linked\nApplied to: M2, M10\n\nArea, A: 150000 mm\u00b2\n"
        "Inertia, Ixx: 3.125e+09 mm\u2074\nInertia, Iyy: 1.125e+09 mm\u2074\nProduct inertia, Ixy: 0 mm\u2074\n"
        "Principal inertias: I1=3.125e+09, I2=1.125e+09 mm\u2074\nRadii of gyration: rx=144.338, ry=86.6025 mm\n"
        "Local-axis rotation: 0\u00b0\nCentroid from bottom-left reference O: x\u0304=150 mm, \u0233=250 mm";
    EXPECT_EQ(logic::section_summary_text(*s, std::nullopt, logic::members_assigned_to_section(s->id)), expected);
    logic::Section empty(9, "E", "double-angle", core::Value::Map{});
    const std::string text = logic::section_summary_text(empty, std::string("Steel"), {});
    EXPECT_NE(text.find("Shape: Double-Angle\n\nDimensions:\n  No dimensions saved\n\nMaterial: Steel\n"
                        "Applied to: Not applied"),
              std::string::npos);
    EXPECT_EQ(logic::format_dimension("Ixx_mm4", core::Value(6.75e8)), "  Ixx = 6.75e+08 mm\u2074");
    EXPECT_EQ(logic::format_dimension("A_mm2", core::Value(90000.0)), "  A = 90000 mm\u00b2");
    EXPECT_EQ(logic::format_dimension("rotation_deg", core::Value(22.5)), "  rotation = 22.5\u00b0");
    EXPECT_EQ(logic::title_case("i-section"), "I-Section");
    EXPECT_EQ(logic::title_case("rhs"), "Rhs");
}

TEST(SectionAssignments, UnassignKeepsMaterials) {
    logic::reset_stores();
    auto s = std::make_shared<logic::Section>(0, "R", "rectangle", core::Value::Map{{"b_mm", 1.0}, {"h_mm", 1.0}});
    s->material_id = 7;
    logic::save_section(s);
    logic::assign_section_to_members(s->id, {1, 2, 3});
    logic::unassign_section_from_members({2, 99});
    EXPECT_EQ(logic::members_assigned_to_section(s->id), (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(logic::stores().member_material.get(2, 0), 7);
}

// Every dimension row of every shape refuses what no structure can be,
// naming the row as its label reads, and takes the largest a structure can
// have.
TEST(SectionShapes, EveryDimensionRowRefusesWhatNoStructureCanBe) {
    const auto refusal = [](const ui_schema::ShapeRow& row, const char* text) -> std::string {
        try {
            logic::read_section_value(row, text);
        } catch (const core::ValueError& e) {
            return e.what();
        }
        return "(accepted)";
    };
    for (const auto& [shape, spec] : ui_schema::section_shapes()) {
        for (const ui_schema::ShapeRow& row : spec.rows) {
            SCOPED_TRACE(shape + " " + row.key);
            for (const char* text : {"", "  ", "abc", "NaN", "inf", "-inf", "1e400", "12 mm", "1,5"}) {
                EXPECT_EQ(refusal(row, text), row.label + ": enter a number.") << text;
            }
            const std::string_view key = row.key;
            const bool area = key.ends_with("_mm2"), inertia = key.ends_with("_mm4");
            const std::string past = area ? ": must be 100000000000000 mm\u00b2 or less."
                                     : inertia ? ": must be 10\u00b2\u2078 mm\u2074 or less."
                                               : ": must be 10000000 mm or less.";
            EXPECT_EQ(refusal(row, "1e300"), row.label + past);
            EXPECT_TRUE(refusal(row, "-1e300").starts_with(row.label + ": must be at least -"));
            EXPECT_EQ(refusal(row, area ? "1e14" : inertia ? "1e28" : "1e7"), "(accepted)");
            EXPECT_EQ(refusal(row, " 12.5 "), "(accepted)");
            EXPECT_FALSE(std::signbit(logic::read_section_value(row, "-0")));
        }
    }
}

}  // namespace
