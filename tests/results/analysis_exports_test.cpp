// The analysis workbook and report of an older result record, headless:
// the value and label rules, the Data sheet's layout and second pass (with
// the long-table and non-pair mends), the response and truss rows, the
// model sketch and the report figure by pixels, the report routines, and
// the PDF report read by poppler.  The end-to-end files of real older runs
// are checked by analysis_exports_tk_test.cpp.
#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.hpp"
#include "results/analysis_report.hpp"
#include "results/analysis_workbook.hpp"
#include "results/hostile_texts.hpp"
#include "results/pdf_flow.hpp"
#include "results/raster_sketch.hpp"
#include "results/results_test_support.hpp"
#include "platform/gfx/gfx.hpp"
#include "platform/os/os.hpp"

namespace {

namespace fs = std::filesystem;
namespace wb = results::analysis_workbook;
namespace rp = results::analysis_report;
namespace sh = results::sheet;
using core::Value;
using List = Value::List;
using Map = Value::Map;
using results_test::quoted;
using results_test::run;

const std::string DASH = "\u2014";

sh::CellValue at(const sh::Worksheet& s, int row, int col) {
    const sh::Cell* c = s.find(row, col);
    return c ? c->value : sh::CellValue{};
}
std::string text_at(const sh::Worksheet& s, int row, int col) {
    const auto v = at(s, row, col);
    return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : "<not text>";
}
double number_at(const sh::Worksheet& s, int row, int col) {
    const auto v = at(s, row, col);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    ADD_FAILURE() << "no number at " << sh::ref(row, col);
    return std::nan("");
}
bool merged(const sh::Worksheet& s, const std::string& range) {
    sh::Worksheet probe = s;
    return probe.unmerge(range);
}
std::string text(const sh::CellValue& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* d = std::get_if<double>(&v)) return "d" + std::to_string(*d);
    if (const auto* i = std::get_if<std::int64_t>(&v)) return "i" + std::to_string(*i);
    return "<none>";
}

// --- values and labels ------------------------------------------------------

TEST(WorkbookValues, NumbersLabelsKindsAndMethodNames) {
    const struct {
        Value in;
        std::string out;
    } numbers[] = {{12, "d12.000000"},     {2.5, "d2.500000"},  {" 3.25 ", "d3.250000"}, {"1e3", "d1000.000000"},
                   {true, "d1.000000"},    {Value(), DASH},     {"", DASH},              {"N/A", DASH},
                   {DASH, DASH},           {List{}, DASH},      {"0.5", "d0.500000"},    {"1,5", DASH},
                   // a cell cannot hold a non-finite number
                   {"inf", DASH}, {std::numeric_limits<double>::quiet_NaN(), DASH}, {-HUGE_VAL, DASH}};
    for (const auto& c : numbers) EXPECT_EQ(text(wb::cell_number(c.in)), c.out) << c.in.repr();

    const struct {
        Value in;
        std::string out;
    } names[] = {{3, "M3"},       {"12", "M12"},   {" 7 ", "M7"}, {4.9, "M4"},  {-2, "M-2"}, {0, "M0"},
                 {false, "M0"},   {"12.0", "12.0"}, {"A1", "A1"}, {"M5", "M5"}, {"", DASH},  {Value(), DASH}};
    for (const auto& c : names) EXPECT_EQ(wb::member_name(c.in), c.out) << c.in.repr();

    EXPECT_EQ(wb::node_label(0), "A");
    EXPECT_EQ(wb::node_label(25), "Z");
    EXPECT_EQ(wb::node_label(26), "N27");
    EXPECT_EQ(wb::node_label(30), "N31");
    EXPECT_EQ(wb::node_label(-1), "N0");

    const struct {
        Value record;
        std::string kind;
    } kinds[] = {
        {Map{{"structure_type", "Truss"}, {"structure", "beam"}}, "truss"},
        {Map{{"structure", "frame"}}, "frame"},
        {Map{{"structure", "structure"}, {"member_forces", List{1}}}, "truss"},
        {Map{{"member_diagrams", Map{{"1", Map{}}}}}, "frame"},
        {Map{{"member_forces", List{}}}, "beam"},
        {Map{{"structure_type", "cable"}, {"structure", "truss"}}, "beam"},
        {Map{{"structure_type", Value()}, {"structure", "truss"}, {"member_diagrams", Map{{"1", 1}}}}, "frame"},
        {Map{{"structure_type", " truss"}}, "beam"},
        {Map{{"structure_type", "unknown"}, {"structure", "truss"}}, "beam"},
        // the stiffness solver's truss writes no structure: still a truss
        {Map{{"analysis_method", "direct_stiffness_truss"}, {"member_results", List{Map{}}}}, "truss"},
        {Map{{"analysis_method", "direct_stiffness_frame"}, {"member_diagrams", Map{{"1", 1}}}}, "frame"},
    };
    for (const auto& c : kinds) EXPECT_EQ(wb::structure_type(c.record), c.kind) << c.record.repr();

    const struct {
        Value in;
        std::string out;
    } methods[] = {{"moment_area", "Moment Area Method"},
                   {"MOMENT_AREA", "Moment Area Method"},
                   {"direct_stiffness", "Matrix Stiffness Deflection Method"},
                   {"unit_load", "Unit-Load / Virtual-Work Method"},
                   {"Unit_Load", "Unit-Load / Virtual-Work Method"},
                   {" unit_load", " Unit Load"},
                   {"slope_deflection", "Slope Deflection"},
                   {"method_specific", "Method Specific"},
                   {"direct_stiffness_frame", "Direct Stiffness Frame"},
                   {Value(), "Not Specified"},
                   {"", "Not Specified"}};
    for (const auto& c : methods) EXPECT_EQ(wb::method_name(c.in), c.out) << c.in.repr();
}

TEST(WorkbookValues, DataSheetRows) {
    const Value scene = Map{
        {"nodes", Map{{"1", List{0.0, 0.0}}, {"2", List{3.0, 4.0}}, {"3", List{3.0, 4.0}}}},
        {"members", List{List{1, 1, 2}, List{2, 2, 9}, List{3, 2, 3}, List{4, 1}}},
        {"supports", List{List{3, "Pin", 90.0}, Map{{"node", "4"}}, List{Value(), "fixed"}, List{5}}},
        {"loads",
         List{Map{{"id", 1}, {"type", "point"}, {"scope", "node"}, {"node_id", 2}, {"P_kN", 12.5}, {"axis_dir", "down"}},
              Map{{"id", 2}, {"type", "moment"}, {"scope", "node"}, {"P_kN", Value()}, {"M_kNm", -8}},
              Map{{"id", 3}, {"type", "UDL"}, {"scope", "Member"}, {"member_id", 1}, {"w_kNpm", 4}},
              Map{{"id", 4}, {"type", "triangle"}, {"scope", "member"}, {"w_kNpm", Value()}, {"wmax_kNpm", 6}},
              Map{{"type", "trapezoid"}, {"scope", "member"}, {"member_id", 3}, {"w1_kNpm", 2}, {"w2_kNpm", 5}},
              Map{}}},
    };
    const auto structure = wb::structure_rows(scene);
    ASSERT_EQ(structure.size(), 2u);  // member 2 names a missing node; member 4 has two items
    EXPECT_EQ(text(structure[0][0]) + text(structure[0][1]) + text(structure[0][2]), "M1N1N2");
    EXPECT_DOUBLE_EQ(std::get<double>(structure[0][3]), 5.0);
    EXPECT_EQ(text(structure[1][0]), "M3");
    EXPECT_DOUBLE_EQ(std::get<double>(structure[1][3]), 0.0);

    const auto loads = wb::load_rows(scene);
    ASSERT_EQ(loads.size(), 6u);  // no load is dropped
    const std::vector<std::vector<std::string>> want{
        {"L1", "Point", "N2", "d12.500000", "down"}, {"L2", "Moment", "N" + DASH, "d-8.000000", ""},
        {"L3", "Udl", "M1", "d4.000000", ""},         {"L4", "Triangle", DASH, "d6.000000", ""},
        {"L" + DASH, "Trapezoid", "M3", "d2.000000", ""}, {"L" + DASH, "", "N" + DASH, DASH, ""}};
    for (std::size_t r = 0; r < want.size(); ++r)
        for (std::size_t c = 0; c < 5; ++c) EXPECT_EQ(text(loads[r][c]), want[r][c]) << r << "," << c;

    const auto supports = wb::support_rows(scene);
    ASSERT_EQ(supports.size(), 2u);
    EXPECT_EQ(supports[0], (std::pair<std::int64_t, std::string>{3, "pin"}));
    EXPECT_EQ(supports[1], (std::pair<std::int64_t, std::string>{4, ""}));

    const Value result = Map{{"member_property_assignments",
                              Map{{"10", List{Map{{"name", "Steel"}, {"E_MPa", 200000}}, Value()}},
                                  {"2", List{Value(), Map{{"name", "R1"}, {"A_mm2", "600"}, {"Ixx_mm4", 5e7}}}},
                                  {"1", List{Map{{"name", Value()}}, Map{}}}}}};
    const auto props = wb::property_rows(result);
    ASSERT_EQ(props.size(), 3u);
    EXPECT_EQ(text(props[0][0]) + text(props[1][0]) + text(props[2][0]), "M1M2M10");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(props[0][1]));  // a null name writes nothing
    EXPECT_EQ(text(props[1][1]) + text(props[1][2]), DASH + DASH);    // no material
    EXPECT_EQ(text(props[1][4]), "d600.000000");
    EXPECT_EQ(text(props[2][3]) + text(props[2][5]), DASH + DASH);    // no section
}

// --- Data sheet ---------------------------------------------------------------

Value three_member_record() {
    Value assignments = Value::Map{};
    for (int m = 1; m <= 3; ++m)
        assignments[std::to_string(m)] =
            List{Map{{"name", "Steel"}, {"E_MPa", 200000}}, Map{{"name", "S"}, {"A_mm2", 1000}, {"Ixx_mm4", 1e6},
                                                                 {"Iyy_mm4", 100.0 * m}}};
    return Map{{"selected_method", Value()},
               {"analysis_method", "slope_deflection"},
               {"deflection_method", "unit_load"},
               {"scene_model", Map{{"nodes", Map{{"1", List{0.0, 0.0}}, {"2", List{4.0, 0.0}}, {"3", List{8.0, 0.0}},
                                                 {"4", List{12.0, 0.0}}}},
                                   {"members", List{List{1, 1, 2}, List{2, 2, 3}, List{3, 3, 4}}},
                                   {"loads", List{Map{{"id", 1}, {"type", "point"}, {"scope", "node"},
                                                      {"node_id", 2}, {"P_kN", 5}},
                                                  Map{{"id", 2}, {"type", "udl"}, {"scope", "member"},
                                                      {"member_id", 3}, {"w_kNpm", 2}}}}}},
               {"member_property_assignments", assignments}};
}

TEST(WorkbookDataSheet, EmptyRecordLayout) {
    const sh::Workbook book = wb::build_workbook(Map{}, std::string("2026-01-02 03:04:05"));
    ASSERT_EQ(book.size(), 4u);
    EXPECT_EQ(book.sheet(0).name, "Data");
    EXPECT_EQ(book.sheet(1).name, "Shear");
    EXPECT_EQ(book.sheet(2).name, "Bending");
    EXPECT_EQ(book.sheet(3).name, "Deflection");
    const sh::Worksheet& s = book.sheet(0);
    EXPECT_EQ(text_at(s, 1, 1), "QUORVANE \u2014 ANALYSIS DATA");
    EXPECT_TRUE(merged(s, "A1:G1"));
    EXPECT_FALSE(merged(s, "A1:D1"));
    EXPECT_EQ(text_at(s, 3, 2), "Beam");
    EXPECT_EQ(text_at(s, 4, 2), "Not Specified");
    EXPECT_EQ(text_at(s, 6, 2), "2026-01-02 03:04:05");
    EXPECT_EQ(s.find(6, 2)->style.border, "A8B8CA");
    EXPECT_EQ(s.find(6, 2)->style.v_align, "center");
    for (const auto& [row, heading] : std::vector<std::pair<int, std::string>>{
             {10, "Structure"}, {14, "Loads"}, {18, "Section / material properties"}})
        EXPECT_EQ(text_at(s, row, 1), heading);
    EXPECT_TRUE(merged(s, "A18:G18"));
    EXPECT_EQ(text_at(s, 19, 7), "Iyy (mm^4)");
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(text_at(s, 12, c), DASH);
    for (int c = 1; c <= 6; ++c) EXPECT_EQ(text_at(s, 20, c), DASH);
    EXPECT_EQ(s.find(20, 7), nullptr);  // no assignment: G20 stays empty and unbordered
    EXPECT_EQ(s.find(13, 1), nullptr);
    EXPECT_EQ(s.find(12, 1)->style.border, "A8B8CA");
    EXPECT_EQ(text_at(s, 25, 7), "Original structural model");
    EXPECT_TRUE(merged(s, "G25:M25"));
    ASSERT_EQ(s.pictures.size(), 1u);
    EXPECT_EQ(s.pictures[0].row, 26);
    EXPECT_EQ(s.pictures[0].col, 7);
    EXPECT_EQ(s.pictures[0].width_px, 530);
    EXPECT_EQ(s.pictures[0].height_px, 260);
    EXPECT_EQ(s.row_heights.size(), 16u);
    EXPECT_EQ(s.row_heights.begin()->first, 26);
    EXPECT_EQ(s.row_heights.rbegin()->first, 41);
    EXPECT_EQ(s.column_widths.at(1), 16);
    EXPECT_EQ(s.column_widths.at(13), 14);
    EXPECT_FALSE(s.gridlines);
    // The response sheets hold their placeholder row.
    const sh::Worksheet& shear = book.sheet(1);
    EXPECT_EQ(text_at(shear, 4, 2), "No solved ordinates");
    EXPECT_EQ(text_at(shear, 3, 5), "Shear (kN)");
    EXPECT_EQ(text_at(book.sheet(2), 3, 5), "Bending moment (kN\u00B7m)");
}

TEST(WorkbookDataSheet, LongTablesKeepEveryValueAndIyyFollowsItsMember) {
    const sh::Workbook book = wb::build_workbook(three_member_record(), std::string("now"));
    const sh::Worksheet& s = book.sheet(0);
    EXPECT_EQ(text_at(s, 4, 2), "Not Specified");  // a present null selected_method does not fall back
    EXPECT_EQ(text_at(s, 5, 2), "Unit-Load / Virtual-Work Method");
    EXPECT_EQ(text_at(s, 10, 1), "Structure");
    EXPECT_EQ(text_at(s, 16, 1), "Loads");
    EXPECT_EQ(text_at(s, 21, 1), "Section / material properties");
    EXPECT_EQ(text_at(s, 14, 1), "M3");
    EXPECT_DOUBLE_EQ(number_at(s, 14, 4), 4.0);
    EXPECT_EQ(s.find(14, 4)->style.num_format, "0.000000");
    for (int k = 1; k <= 3; ++k) EXPECT_DOUBLE_EQ(number_at(s, 22 + k, 7), 100.0 * k);
    // The third member's Iyy stands in G25: the sketch moves below it.
    EXPECT_EQ(s.find(25, 7)->style.border, "A8B8CA");
    EXPECT_EQ(text_at(s, 27, 7), "Original structural model");
    EXPECT_TRUE(merged(s, "G27:M27"));
    EXPECT_EQ(s.pictures.at(0).row, 28);
    EXPECT_EQ(s.row_heights.begin()->first, 28);

    // An assignment that is no pair has no property row and no Iyy value.
    Value odd = three_member_record();
    odd["member_property_assignments"]["2"] = List{Value()};
    const sh::Workbook odd_book = wb::build_workbook(odd, std::string("now"));
    const sh::Worksheet& t = odd_book.sheet(0);
    EXPECT_EQ(text_at(t, 23, 1), "M1");
    EXPECT_EQ(text_at(t, 24, 1), "M3");
    EXPECT_DOUBLE_EQ(number_at(t, 23, 7), 100.0);
    EXPECT_DOUBLE_EQ(number_at(t, 24, 7), 300.0);
    EXPECT_EQ(t.find(25, 7), nullptr);
}

TEST(WorkbookDataSheet, SecondPassWithoutThePropertyHeading) {
    sh::Workbook book;
    sh::Worksheet& s = book.sheet(0);
    s.set(10, 1, std::string("Section / material propertie"));
    s.merge(10, 1, 10, 6);
    s.set(11, 1, std::string("Member"));
    s.set(12, 1, std::int64_t{1});
    s.set(12, 2, 2.5);
    s.set(12, 3, std::string(""));
    wb::improve_data_sheet(s, Map{}, Map{{"member_property_assignments", Map{{"1", List{Value(), Value()}}}}});
    EXPECT_TRUE(merged(s, "A10:F10"));
    EXPECT_TRUE(merged(s, "A1:G1"));  // no A1:D1 merge to remove: no error
    EXPECT_EQ(s.find(11, 7), nullptr);
    EXPECT_EQ(s.find(12, 1)->style.num_format, "");
    EXPECT_EQ(s.find(12, 2)->style.num_format, "0.000000");
    EXPECT_EQ(s.find(12, 3)->style.border, "A8B8CA");  // an empty text is a value
    EXPECT_EQ(s.find(12, 3)->style.h_align, "center");
    EXPECT_EQ(text_at(s, 25, 7), "Original structural model");
}

TEST(WorkbookDataSheet, StyledDataTable) {
    sh::Workbook book;
    sh::Worksheet& s = book.sheet(0);
    EXPECT_EQ(wb::style_data_table(s, 30, "Empty", {"A", "B", "C"}, {}), 34);
    EXPECT_TRUE(merged(s, "A30:C30"));
    for (int c = 1; c <= 3; ++c) {
        EXPECT_EQ(text_at(s, 32, c), DASH);
        EXPECT_EQ(s.find(32, c)->style.border, "A8B8CA");
        EXPECT_EQ(s.find(32, c)->style.num_format, "");
    }
    EXPECT_EQ(wb::style_data_table(s, 5, "One", {"A", "B", "C"}, {{std::int64_t{1}, 2.5, std::string("t")}}), 9);
    EXPECT_EQ(s.find(7, 1)->style.num_format, "");
    EXPECT_EQ(s.find(7, 2)->style.num_format, "0.000000");
    EXPECT_EQ(s.find(7, 3)->style.h_align, "center");
}

// --- response and truss rows ---------------------------------------------------

TEST(WorkbookResponses, MemberDiagramsAndTrussRows) {
    const Value frame = Map{
        {"member_diagrams",
         Map{{"10", Map{{"x_m", List{0.0, 1.0}}, {"shear_N", List{1000, 2000}}, {"moment_Nm", List{0, -12000}}}},
             {"2", Map{{"length_m", 3.0}, {"x_m", List{0.0, 1.5, 3.0}}, {"shear_N", List{2500, "2500", 0}},
                       {"moment_Nm", List{0, 1, 2}}, {"deflection_m", List{0.0, 0.004}}}},
             {"3", Map{}}}}};
    const auto rows = wb::member_diagram_rows(frame);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].member.str(), "2");
    EXPECT_EQ(rows[1].member.str(), "3");
    EXPECT_EQ(rows[2].member.str(), "10");
    EXPECT_DOUBLE_EQ(rows[0].shear[0].as_number(), 2.5);
    EXPECT_DOUBLE_EQ(rows[2].moment[1].as_number(), -12.0);
    EXPECT_DOUBLE_EQ(std::get<double>(rows[1].length), 0.0);  // no stations
    EXPECT_DOUBLE_EQ(std::get<double>(rows[2].length), 1.0);  // the last station
    sh::Workbook book;
    wb::response_sheet(book, "Shear", "CALCULATED SHEAR VALUES", "Shear", "kN", rows);
    wb::response_sheet(book, "Deflection", "CALCULATED DEFLECTION VALUES", "Deflection", "m", rows);
    const sh::Worksheet& shear = book.sheet(1);
    EXPECT_EQ(text_at(shear, 1, 1), "CALCULATED SHEAR VALUES");
    EXPECT_TRUE(merged(shear, "A1:E1"));
    EXPECT_EQ(number_at(shear, 8, 1), 5.0);  // 3 + 2 stations numbered on
    EXPECT_EQ(text_at(shear, 8, 2), "M10");
    EXPECT_DOUBLE_EQ(number_at(shear, 4, 5), 2.5);
    EXPECT_EQ(shear.autofilter, (sh::Range{3, 1, 8, 5}));
    EXPECT_EQ(shear.freeze, (std::pair<int, int>{4, 1}));
    EXPECT_EQ(shear.find(4, 1)->style.fill, "F7FAFC");
    EXPECT_EQ(shear.find(5, 1)->style.fill, "");
    EXPECT_EQ(shear.find(5, 2)->style.h_align, "left");
    EXPECT_EQ(shear.find(5, 3)->style.h_align, "center");
    EXPECT_EQ(shear.find(4, 1)->style.num_format, "");  // the integer No.
    EXPECT_EQ(shear.find(4, 4)->style.num_format, "0.000000");
    EXPECT_EQ(book.sheet(2).autofilter, (sh::Range{3, 1, 5, 5}));  // member 2's two deflections

    // Stiffness truss in N; equilibrium truss in kN; stresses are magnitudes.
    const Value stiffness = Map{
        {"analysis_method", "direct_stiffness_truss"},
        {"member_results", List{Map{{"id", 3}, {"axial", 50000}, {"classification", "tension"}},
                                Map{{"id", 4}, {"axial", Value()}}, Map{{"id", 5}, {"axial", -1000}}}},
        {"member_property_assignments", Map{{"3", List{Value(), Map{{"A_mm2", 1000}}}},
                                            {"5", List{Value(), Map{{"A_mm2", 0}}}}}}};
    const auto stress = wb::truss_stress_rows(stiffness);
    ASSERT_EQ(stress.size(), 2u);
    EXPECT_EQ(text(stress[0][0]) + text(stress[0][1]) + text(stress[0][2]) + text(stress[0][3]),
              "i1M3d50.000000Tension");
    EXPECT_EQ(text(stress[1][0]) + text(stress[1][2]) + text(stress[1][3]), "i2" + DASH + "Compression");
    const Value joints = Map{{"member_forces", List{Map{{"member", 7}, {"value", -20}, {"state", "Compression"}},
                                                    Map{{"member", 8}}, Map{{"member", 9}, {"value", "x"}}}},
                             {"member_property_assignments",
                              Map{{"7", List{Value(), Map{{"A_mm2", 400}}}}, {"8", List{Value(), Map{{"A_mm2", 400}}}}}}};
    const auto eq = wb::truss_stress_rows(joints);
    EXPECT_EQ(text(eq[0][2]) + text(eq[0][3]), "d50.000000Compression");
    EXPECT_EQ(text(eq[1][2]) + text(eq[1][3]), "d0.000000Tension");
    EXPECT_EQ(text(eq[2][2]) + text(eq[2][3]), DASH + "Compression");

    const auto defl = wb::truss_deflection_rows(
        Map{{"nodal_displacements", List{Map{{"node", 1}, {"ux", 0.003}, {"uy", -0.004}}, Map{{"uy", "x"}}}}});
    EXPECT_EQ(text(defl[0][1]) + text(defl[0][4]), "N1d0.005000");
    EXPECT_EQ(text(defl[1][1]) + text(defl[1][2]) + text(defl[1][3]) + text(defl[1][4]),
              "N" + DASH + "d0.000000" + DASH + DASH);

    // A truss without results: the placeholder rows, banded, filtered.
    const sh::Workbook empty = wb::build_workbook(Map{{"structure", "truss"}}, std::string("now"));
    ASSERT_EQ(empty.size(), 3u);
    const sh::Worksheet& st = empty.sheet(1);
    EXPECT_EQ(st.name, "Stresses");
    EXPECT_EQ(text_at(st, 4, 2), "No member stress result");
    EXPECT_EQ(st.find(4, 4)->style.fill, "F7FAFC");
    EXPECT_EQ(st.autofilter, (sh::Range{3, 1, 4, 4}));
    EXPECT_TRUE(merged(st, "A1:D1"));
    EXPECT_EQ(st.column_widths.at(2), 18);
    EXPECT_EQ(empty.sheet(2).autofilter, (sh::Range{3, 1, 4, 5}));
}

// --- sketch and figure by pixels ---------------------------------------------------

TEST(WorkbookSketch, NodesLandWhereTheFitPutsThem) {
    using results::raster::png_pixel;
    const Value beam = Map{{"nodes", Map{{"1", List{0.0, 0.0}}, {"2", List{10.0, 0.0}}}},
                           {"members", List{List{1, 1, 2}}},
                           {"supports", List{List{1, "Hinge", 90.0}, List{2, "Roller", 90.0}}},
                           {"loads", List{Map{{"type", "udl"}, {"scope", "member"}, {"member_id", 1}, {"w_kNpm", 6}}}}};
    const std::string png = wb::structural_model_image(beam);
    EXPECT_EQ(results::raster::png_size(png), (std::pair<int, int>{1040, 430}));
    EXPECT_EQ(png_pixel(png, 80, 243), "#0f172a");   // node dots at scale 88
    EXPECT_EQ(png_pixel(png, 960, 243), "#0f172a");
    EXPECT_EQ(png_pixel(png, 520, 246), "#1e293b");  // the member, 8 px wide
    EXPECT_EQ(png_pixel(png, 520, 252), "#f8fafc");
    EXPECT_EQ(png_pixel(png, 520, 205), "#dc2626");  // the middle load arrow's shaft
    EXPECT_EQ(png_pixel(png, 0, 0), "#c9d6e5");
    EXPECT_EQ(png_pixel(png, 960, 287), "#64748b");  // roller ground line at y + 44

    const Value portal = Map{{"nodes", List{Map{{"x", 0}, {"y", 0}}, Map{{"x", 0}, {"y", 4}}, Map{{"x", 6}, {"y", 4}},
                                            Map{{"x", 6}, {"y", 0}}}},
                             {"members", List{Map{{"id", 1}, {"start", 1}, {"end", 2}}, List{2, 2, 3}, List{3, 3, 4},
                                              Map{{"i", Value()}, {"start", 1}, {"j", 4}}}}};
    const std::string frame = wb::structural_model_image(portal);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{325, 373}, {325, 113}, {715, 113}, {715, 373}})
        EXPECT_EQ(png_pixel(frame, x, y), "#0f172a") << x << "," << y;
    EXPECT_EQ(png_pixel(frame, 520, 373), "#f8fafc");  // the member with a null i is skipped

    const std::string short_member =
        wb::structural_model_image(Map{{"nodes", Map{{"1", List{0, 0}}, {"2", List{0.5, 0}}}}, {"members", List{List{1, 1, 2}}}});
    EXPECT_EQ(png_pixel(short_member, 455, 243), "#0f172a");
    EXPECT_EQ(png_pixel(short_member, 585, 243), "#0f172a");

    const std::string nothing = wb::structural_model_image(Map{{"nodes", Map{{"1", List{0, 0}}}}});
    EXPECT_EQ(png_pixel(nothing, 520, 243), "#f8fafc");  // no member: no node either
}

TEST(ReportFigure, StripsScaleEachSeriesToItsLargestValue) {
    using results::raster::png_pixel;
    const std::string empty = rp::diagram_image(Map{});
    EXPECT_EQ(results::raster::png_size(empty), (std::pair<int, int>{1100, 570}));
    for (int baseline : {95, 285, 475}) EXPECT_EQ(png_pixel(empty, 500, baseline), "#94a3b8");
    const std::string fig = rp::diagram_image(
        Map{{"x_m", List{0.0, 3.0, 6.0}}, {"shear_kN", List{30.0, 0.0, -30.0}}, {"moment_kNm", List{0.0, 45.0, 0.0}},
            {"deflection_m", Value()}});
    // 45 kN·m at midspan lies 68.4 px above the moment axis; ±30 kN at the ends.
    EXPECT_EQ(png_pixel(fig, 550, 217), "#dc2626");
    EXPECT_EQ(png_pixel(fig, 62, 27), "#2563eb");
    EXPECT_EQ(png_pixel(fig, 1038, 163), "#2563eb");
    EXPECT_EQ(png_pixel(fig, 550, 475), "#94a3b8");  // no deflection: axis only
}

// --- report routines --------------------------------------------------------------

TEST(ReportRoutines, NumbersFooterPaperAndTable) {
    const struct {
        Value in;
        std::string out;
    } numbers[] = {{Value(), DASH}, {2.0, "2"},       {100, "100"},   {0.0001, "0.0001"}, {0.00001, "1e-05"},
                   {-0.0, "-0"},    {"2.50", "2.5"},  {true, "1"},    {123456.0, "1.235e+05"}, {45.0, "45"}};
    for (const auto& c : numbers) EXPECT_EQ(rp::number_text(c.in), c.out) << c.in.repr();
    EXPECT_THROW(rp::number_text("abc"), core::ValueError);
    EXPECT_THROW(rp::number_text(List{}), core::TypeError);

    results_test::PrivateFolders folders;
    EXPECT_EQ(rp::footer_line(), "Quorvane   |   Generated by Quorvane");
    EXPECT_EQ(rp::paper_inches(), (std::pair<double, double>{8.5, 11.0}));
    auto& seams = rp::detail::preferences();
    seams.footer = [] { return std::vector<std::string>{"", "", "1"}; };
    EXPECT_EQ(rp::footer_line(), "Generated by Quorvane");
    seams.footer = [] { return std::vector<std::string>{"Left", "Mid"}; };
    EXPECT_EQ(rp::footer_line(), "Generated by Quorvane");
    seams.footer = [] { return std::vector<std::string>{"Left", " ", "1"}; };
    EXPECT_EQ(rp::footer_line(), "Left   |       |   Generated by Quorvane");
    seams.footer = []() -> std::vector<std::string> { throw std::runtime_error("unreadable"); };
    EXPECT_EQ(rp::footer_line(), "Generated by Quorvane");
    seams.paper = []() -> std::pair<double, double> { throw std::runtime_error("unreadable"); };
    EXPECT_EQ(rp::paper_inches(), (std::pair<double, double>{8.27, 11.69}));
    seams = {};

    const auto rows = rp::table_rows(Map{{"beam_diagrams",
                                          Map{{"table", List{Map{{"x_m", 3.0}, {"shear_kN", 0.0}, {"moment_kNm", 45.0},
                                                                 {"deflection_m", Value()}}}}}}});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Location x (m)", "Shear (kN)", "Moment (kN\u00B7m)", "Deflection (m)"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"3", "0", "45", DASH}));
    EXPECT_EQ(rp::table_rows(Map{{"beam_diagrams", Value()}}).size(), 1u);
}

TEST(ReportFiles, SuffixChoiceAndAtomicFailure) {
    results_test::PrivateFolders folders;
    for (const char* name : {"report", ".pdf", "report.", "report.txt"}) {
        try {
            rp::export_report(Map{}, folders / name);
            ADD_FAILURE() << name;
        } catch (const core::ValueError& e) {
            EXPECT_STREQ(e.what(), "Choose a .docx or .pdf destination.");
        }
        EXPECT_FALSE(fs::exists(folders / name)) << name;
    }
    rp::export_report(Map{}, folders / "report.DOCX");
    rp::export_report(Map{}, folders / "report.Pdf");
    EXPECT_EQ(platform::os::read_file(folders / "report.DOCX").substr(0, 2), "PK");
    EXPECT_EQ(platform::os::read_file(folders / "report.Pdf").substr(0, 5), "%PDF-");

    // A record that fails while the file is built leaves the old file.
    platform::os::write_file_atomic(folders / "old.xlsx", "old");
    EXPECT_THROW(wb::export_workbook(Map{{"member_property_assignments", Map{{"abc", List{}}}}}, folders / "old.xlsx"),
                 core::ValueError);
    platform::os::write_file_atomic(folders / "old.pdf", "old");
    EXPECT_THROW(rp::export_report(Map{{"steps", List{1}}}, folders / "old.pdf"), core::TypeError);
    EXPECT_EQ(platform::os::read_file(folders / "old.xlsx"), "old");
    EXPECT_EQ(platform::os::read_file(folders / "old.pdf"), "old");
    for (const auto& e : fs::directory_iterator(folders.path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// Values a cell cannot hold and texts that look like markup, through the
// writer and back through LibreOffice.
TEST(ReportFiles, WorkbookCellsSurviveOddValues) {
    results_test::PrivateFolders folders;
    const Value record = Map{
        {"structure", "beam"},
        {"scene_model", Map{{"loads", List{Map{{"id", "<1>"}, {"type", "a&b\x01" "c"}, {"scope", "node"},
                                               {"node_id", 1}, {"P_kN", "inf"}, {"axis_dir", "=SUM(A1)"}}}}}},
        {"beam_diagrams", Map{{"span_m", std::numeric_limits<double>::infinity()},
                              {"x_m", List{0.0, "nan", 2.0}},
                              {"shear_kN", List{std::numeric_limits<double>::quiet_NaN(), 1.5, -HUGE_VAL}},
                              {"moment_kNm", List{0.0, 1.0, 2.0}}}}};
    const fs::path book = folders / "odd.xlsx";
    wb::export_workbook(record, book);
    const std::string cmd = "soffice -env:UserInstallation=file://" + (folders / "lo").string() +
                            " --headless --convert-to " +
                            quoted("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1") +
                            " --outdir " + quoted(folders.path()) + " " + quoted(book) + " 2>&1";
    int status = -1;
    const std::string out = run(cmd, &status);
    ASSERT_EQ(status, 0) << out;
    const std::string shear = platform::os::read_file(folders / "odd-Shear.csv");
    EXPECT_NE(shear.find("1,M1," + DASH + ",0.000000," + DASH), std::string::npos) << shear;
    EXPECT_NE(shear.find("2,M1," + DASH + "," + DASH + ",1.500000"), std::string::npos) << shear;
    EXPECT_NE(shear.find("3,M1," + DASH + ",2.000000," + DASH), std::string::npos) << shear;
    const std::string data = platform::os::read_file(folders / "odd-Data.csv");
    EXPECT_NE(data.find("L<1>,A&BC,N1," + DASH + ",=SUM(A1)"), std::string::npos) << data;
}

// The Word report's body of an empty record and of texts that look like
// markup: escaped text nodes, forbidden characters dropped.
TEST(ReportFiles, WordReportBody) {
    results_test::PrivateFolders folders;
    const auto body = [&](const Value& record, const std::string& name) {
        rp::export_report(record, folders / name);
        return run("unzip -p " + quoted(folders / name) + " word/document.xml");
    };
    const std::string empty = body(Map{}, "empty.docx");
    for (const char* want : {"Quorvane Analysis Report", "Analysis result", "Method: Direct Equilibrium",
                             "Step-by-step solution", "Support reactions", ">Node</w:t>"})
        EXPECT_NE(empty.find(want), std::string::npos) << want;
    EXPECT_EQ(empty.find("Shear, moment"), std::string::npos);
    EXPECT_EQ(empty.find("<w:drawing"), std::string::npos);
    EXPECT_EQ(empty.find("<w:b/>"), std::string::npos);  // the reactions header is not bold

    const std::string odd = body(
        Map{{"message", "<b>&\x02</b>"},
            {"selected_method", "method_of_joints"},
            {"steps", List{Map{{"latex", "\\frac{a}{b}"}}}},
            {"reactions", List{Map{{"node", 3}, {"type", "R_y"}, {"vertical_kN", 12.5}}}},
            {"beam_diagrams", Map{{"x_m", List{0.0, 1.0}}}}},
        "odd.docx");
    EXPECT_NE(odd.find("&lt;b&gt;&amp;&lt;/b&gt;"), std::string::npos) << odd;
    EXPECT_EQ(odd.find("\x02"), std::string::npos);
    EXPECT_NE(odd.find("Method: Method Of Joints"), std::string::npos);
    EXPECT_NE(odd.find("Cambria Math"), std::string::npos);
    EXPECT_NE(odd.find("\\frac{a}{b}"), std::string::npos);  // the source, not typeset
    EXPECT_NE(odd.find(">R_y</w:t>"), std::string::npos);
    EXPECT_NE(odd.find(">12.5</w:t>"), std::string::npos);
    EXPECT_NE(odd.find(">Calculation</w:t>"), std::string::npos);
    EXPECT_NE(odd.find("<w:drawing"), std::string::npos);  // no table rows, still the figure
}

// The PDF flow as poppler reads it: page size, title, plain texts, a table
// header repeated on the next page, one image.
TEST(ReportFiles, PdfReadByPoppler) {
    results_test::PrivateFolders folders;
    Value table = List{};
    for (int i = 0; i <= 80; ++i)
        table.push_back(Map{{"x_m", i * 0.1}, {"shear_kN", 30 - i}, {"moment_kNm", i}, {"deflection_m", Value()}});
    const Value record = Map{
        {"message", "Done <b>&amp; \"quoted\""},
        {"steps", List{Map{{"title", "Sum of moments"}, {"latex", "\\sum M_A = 0"}, {"text", "Take moments."}},
                       Map{}}},
        {"beam_diagrams", Map{{"x_m", List{0.0, 6.0}}, {"shear_kN", List{30, -30}}, {"table", table}}}};
    const fs::path pdf = folders / "r.pdf";
    rp::export_report(record, pdf);
    const std::string info = run("pdfinfo " + quoted(pdf));
    EXPECT_NE(info.find("Title:           Quorvane Analysis Report"), std::string::npos) << info;
    EXPECT_NE(info.find("612 x 792 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
    const std::string txt = run("pdftotext -layout " + quoted(pdf) + " -");
    EXPECT_NE(txt.find("Done <b>&amp; \"quoted\""), std::string::npos) << txt;
    EXPECT_NE(txt.find(" sum M_A = 0"), std::string::npos);
    EXPECT_NE(txt.find("Calculation"), std::string::npos);  // a step without title
    EXPECT_NE(txt.find("Generated by Quorvane"), std::string::npos) << txt;
    const std::string page2 = run("pdftotext -f 2 -l 2 -layout " + quoted(pdf) + " -");
    EXPECT_NE(page2.find("Location x (m)"), std::string::npos) << page2;  // the repeated header
    EXPECT_NE(page2.find("Generated by Quorvane"), std::string::npos);
    const std::string images = run("pdfimages -list " + quoted(pdf));
    int count = 0;
    std::istringstream lines(images);
    for (std::string line; std::getline(lines, line);)
        if (line.find(" image ") != std::string::npos) ++count;
    EXPECT_EQ(count, 1) << images;

    // The fall-back paper.
    rp::detail::preferences().paper = [] { return std::pair<double, double>{8.27, 11.69}; };
    rp::export_report(Map{}, folders / "a4.pdf");
    rp::detail::preferences() = {};
    EXPECT_NE(run("pdfinfo " + quoted(folders / "a4.pdf")).find("595.44 x 841.68 pts"), std::string::npos);
    const std::string bare = run("pdftotext " + quoted(folders / "a4.pdf") + " -");
    EXPECT_NE(bare.find("Analysis result"), std::string::npos);
    EXPECT_NE(bare.find("Step-by-step solution"), std::string::npos);
    EXPECT_EQ(bare.find("Shear, moment"), std::string::npos);
    if (const char* dir = std::getenv("QUORVANE_SHOT_DIR"); dir && *dir)
        run("pdftoppm -r 60 -png " + quoted(pdf) + " " + quoted(fs::path(dir) / "report_flow"));
}

// Hostile texts of a record through the workbook and both reports: the
// workbook read back by openpyxl and the Word report by python-docx (every
// XML part checked by xmllint), the PDF report opened by poppler.
TEST(ReportFiles, HostileTextsReadBackFromEveryFile) {
    results_test::PrivateFolders folders;
    const std::vector<results_test::Hostile> cases = results_test::hostile_texts();
    std::vector<std::string> packages;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const results_test::Hostile& c = cases[k];
        SCOPED_TRACE(c.name);
        const Value record = Map{
            {"structure", "beam"},
            {"message", c.text},
            {"scene_model", Map{{"loads", List{Map{{"id", 1}, {"type", "point"}, {"scope", "node"}, {"node_id", 1},
                                                   {"P_kN", 5}, {"axis_dir", c.text}}}}}}};
        const std::string stem = (folders / ("r" + std::to_string(k))).string();
        ASSERT_NO_THROW(wb::export_workbook(record, stem + ".xlsx"));
        ASSERT_NO_THROW(rp::export_report(record, stem + ".docx"));
        ASSERT_NO_THROW(rp::export_report(record, stem + ".pdf"));
        int status = -1;
        const std::string txt = run("pdftotext " + results_test::quoted(stem + ".pdf") + " - 2>&1", &status);
        EXPECT_EQ(status, 0) << txt;
        EXPECT_NE(txt.find("Step-by-step solution"), std::string::npos) << txt;
        packages.push_back(stem + ".xlsx");
        packages.push_back(stem + ".docx");
    }
    const Value found = results_test::read_packages(folders.path(), packages);
    ASSERT_EQ(found.as_list().size(), 2 * cases.size());
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const results_test::Hostile& c = cases[k];
        SCOPED_TRACE(c.name);
        const Value& xlsx = found.at(2 * k);
        EXPECT_TRUE(xlsx.get("xml_errors").as_list().empty()) << xlsx.get("xml_errors").repr();
        ASSERT_EQ(xlsx.find("error"), nullptr) << xlsx.get("error").as_text();
        // A carriage return breaks the line as a line feed does, in a Word
        // run and in a cell LibreOffice shows in lines.
        const std::string lines = results_test::replaced(c.xml, "\r", "\n");
        int seen = 0;
        for (const Value& row : xlsx.get("sheets").at(0).get("cells").as_list())
            for (const Value& cell : row.as_list()) seen += cell.as_text() == lines;
        EXPECT_EQ(seen, 1) << "the load's direction on the Data sheet";

        const Value& docx = found.at(2 * k + 1);
        EXPECT_TRUE(docx.get("xml_errors").as_list().empty()) << docx.get("xml_errors").repr();
        ASSERT_EQ(docx.find("error"), nullptr) << docx.get("error").as_text();
        int paragraphs = 0;
        for (const Value& p : docx.get("paragraphs").as_list()) paragraphs += p.as_text() == lines;
        EXPECT_EQ(paragraphs, 1) << "the message";
    }
}

}  // namespace

// The report's PDF laid out and written on several threads while others
// draw figure text (Pango and TrueType, at sizes the PDF's text uses too)
// and the report's sketch: threads end and start again, so their Pango
// fonts let Cairo's fonts go while other threads take the same ones up.
// Every report comes out whole, and none aborts.
TEST(ReportThreads, PdfTextLaidOutWhileOtherThreadsDrawText) {
    namespace pdf = results::pdf;
    namespace gfx = platform::gfx;
    std::vector<pdf::Flowable> flow;
    flow.emplace_back(pdf::Paragraph{"Quorvane Analysis Report", pdf::title_style()});
    for (int i = 0; i < 2; ++i) {
        flow.emplace_back(pdf::Paragraph{"Sum of moments about A", pdf::heading3_style()});
        flow.emplace_back(pdf::Paragraph{" sum M_A = 0: 30 x 6 - 12.5 x 3 = 142.5 kN m", pdf::code_style()});
        flow.emplace_back(pdf::Paragraph{"Take moments about the pin so that its reactions drop out; "
                                         "the roller's reaction is then the only unknown.",
                                         pdf::body_style()});
    }
    pdf::Table table;
    table.rows = {{"Location x (m)", "Shear (kN)", "Moment (kN m)"}, {"0.0", "30", "0"}, {"3.0", "-12.5", "52.5"}};
    flow.emplace_back(table);
    pdf::Document doc;
    doc.title = "Report";
    doc.on_page = [](cairo_t* cr, int, double w, double h) {
        pdf::draw_centred(cr, "Generated by Quorvane", "Helvetica", 8, w / 2, h - 20);
    };
    const std::string once = pdf::render(doc, flow);
    ASSERT_EQ(once.compare(0, 5, "%PDF-"), 0);

    constexpr int ROUNDS = 4, WRITERS = 4, DRAWERS = 4, EACH = 24;
    std::atomic<int> wrong{0};
    for (int round = 0; round < ROUNDS; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < WRITERS; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < EACH / 2; ++i) {
                    const std::string bytes = pdf::render(doc, flow);
                    if (bytes.compare(0, 5, "%PDF-") != 0 || bytes.size() < once.size() / 2) ++wrong;
                    gfx::release_font_caches();  // as the thread's end lets them go
                }
            });
        for (int t = 0; t < DRAWERS; ++t)
            threads.emplace_back([&, t] {
                gfx::Image image(300, 40);
                for (int i = 0; i < EACH; ++i) {
                    gfx::Painter painter(image);
                    for (const double px : {8.0, 10.0, 12.0, 14.0, 18.0})
                        painter.draw_text(2, 2, "V_A = 30 kN",
                                          gfx::Font{.family = (i + t) % 2 ? "Helvetica" : "Courier",
                                                    .size = px,
                                                    .pixels = true,
                                                    .bold = i % 3 == 0});
                    results::raster::Sketch sketch(120, 30, "#ffffff");
                    sketch.text(2, 2, "M = 52.5 kN m", "#000000");
                    if (gfx::measure("N = -12.5 kN", gfx::Font{.family = "Helvetica", .size = 10}).width <= 0) ++wrong;
                    if (i % 4 == 3) gfx::release_font_caches();
                }
            });
        for (std::thread& th : threads) th.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

// The Cairo font a report's body text is drawn with stays held once the
// thread that wrote the report has let its Pango fonts go (its font caches
// dropped, as when it ends), so no thread can take it up again from Cairo
// while the last reference goes.
TEST(ReportThreads, BodyTextFontOutlivesTheWritersPangoFonts) {
    namespace pdf = results::pdf;
    cairo_scaled_font_t* body = nullptr;
    std::thread writer([&] {
        pdf::Document doc;
        const std::string bytes = pdf::render(doc, {pdf::Paragraph{"Take moments about A.", pdf::body_style()}});
        ASSERT_EQ(bytes.compare(0, 5, "%PDF-"), 0);
        // The same font, as this thread's Pango gives it on a page.
        std::string sink;
        cairo_surface_t* page = cairo_pdf_surface_create_for_stream(
            [](void* out, const unsigned char* data, unsigned int n) {
                static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), n);
                return CAIRO_STATUS_SUCCESS;
            },
            &sink, 612, 792);
        cairo_t* cr = cairo_create(page);
        PangoLayout* layout = pango_cairo_create_layout(cr);
        PangoFontDescription* font = pango_font_description_from_string("Helvetica");
        pango_font_description_set_absolute_size(font, pdf::body_style().size * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        pango_layout_set_text(layout, "Take", -1);
        PangoLayoutRun* run = pango_layout_get_line_readonly(layout, 0)->runs
                                  ? static_cast<PangoLayoutRun*>(pango_layout_get_line_readonly(layout, 0)->runs->data)
                                  : nullptr;
        ASSERT_NE(run, nullptr);
        body = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(run->item->analysis.font));
        g_object_unref(layout);
        cairo_destroy(cr);
        cairo_surface_destroy(page);
        platform::gfx::release_font_caches();
    });
    writer.join();
    ASSERT_NE(body, nullptr);
    // Other fonts asked for since (Cairo keeps the last one asked for).
    cairo_font_face_t* face = cairo_toy_font_face_create("serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_matrix_t m, identity;
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    for (const double px : {7.25, 7.5}) {
        cairo_matrix_init_scale(&m, px, px);
        cairo_scaled_font_destroy(cairo_scaled_font_create(face, &m, &identity, options));
    }
    cairo_font_options_destroy(options);
    cairo_font_face_destroy(face);
    EXPECT_GE(cairo_scaled_font_get_reference_count(body), 1u);
}
