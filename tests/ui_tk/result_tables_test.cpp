// The result tables of a solved structure and their display trimming,
// checked against hand statics: a simply supported beam, a propped
// cantilever, a cantilever's tip deflection, a Pratt truss, a cable record;
// and the cell readers, the reaction senses and the member ordinates.
#include "ui_tk/result_tables.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commands.hpp"
#include "support/structures.hpp"

namespace {

namespace rt = ui_tk::result_tables;
using model::structure::StructuralModel;
using post::polynomial::Piecewise;
using post::polynomial::Poly;

struct Solved {
    model::structure::ModelPtr model;
    engine::types::ClassificationPtr cls;
    solver::result::AnalysisResultPtr result;
};

Solved solve(StructuralModel m, const char* method = "classical_equilibrium") {
    Solved s;
    s.model = std::make_shared<const StructuralModel>(std::move(m));
    s.cls = app::commands::classify(*s.model);
    s.result = app::commands::run_analysis(*s.model, method, std::nullopt, std::nullopt, s.cls);
    EXPECT_TRUE(s.result->ok) << s.result->message;
    return s;
}

// Simply supported beam, 6 m, a point load p down at mid-span.
StructuralModel beam_with_point_load(double p) {
    using namespace model::structure;
    return StructuralModel({Node(1, 0, 0), Node(2, 6, 0)}, {test_support::beam_member(1, 1, 2)},
                           {Support(1, "pin"), Support(2, "roller")}, {}, {test_support::point_load(1, 1, 3.0, p)});
}

const rt::ResultTable& titled(const std::vector<rt::ResultTable>& list, const std::string& title) {
    for (const auto& t : list)
        if (t.title == title) return t;
    ADD_FAILURE() << "no table " << title;
    static const rt::ResultTable none;
    return none;
}

std::size_t col(const rt::ResultTable& t, const std::string& heading) {
    for (std::size_t k = 0; k < t.columns.size(); ++k)
        if (t.columns[k] == heading) return k;
    ADD_FAILURE() << "no column " << heading << " in " << t.title;
    return 0;
}

// The row whose cell under `heading` is `value`.
const rt::Row& row_where(const rt::ResultTable& t, const std::string& heading, const std::string& value) {
    const std::size_t k = col(t, heading);
    for (const auto& r : t.rows)
        if (r.at(k) == value) return r;
    ADD_FAILURE() << "no row with " << heading << " = " << value << " in " << t.title;
    static const rt::Row none;
    return none;
}

// ---------------------------------------------------------------------------
// Full tables against hand statics

TEST(ResultTables, SimplySupportedBeamMidSpanLoad) {
    const auto s = solve(beam_with_point_load(10.0));
    const auto list = rt::tables(*s.model, *s.result, s.cls.get());
    ASSERT_EQ(list.size(), 6u);
    const std::vector<std::string> titles{"Reactions", "Shear", "Moment", "Axial", "Extremes", "Displacements"};
    for (std::size_t k = 0; k < titles.size(); ++k) EXPECT_EQ(list[k].title, titles[k]);

    // R = P/2 = 5 kN up at each support.
    const auto& reactions = titled(list, "Reactions");
    const auto& ay = row_where(reactions, "Component", "Ay");
    EXPECT_EQ(ay, (rt::Row{"A", "pin", "Ay", "5.00", "kN", "\u2191 up", "None"}));
    const auto& by = row_where(reactions, "Component", "By");
    EXPECT_EQ(by.at(1), "roller");
    EXPECT_EQ(by.at(3), "5.00");
    EXPECT_EQ(by.at(5), "\u2191 up");

    // V = +5 to the load, −5 after it.
    const auto& shear = titled(list, "Shear");
    ASSERT_EQ(shear.rows.size(), 4u);
    const std::vector<rt::Row> v_rows{{"AB", "Start", "0", "6.00", "5.00", "kN", "None"},
                                      {"AB", "Midspan", "3.00", "3.00", "-5.00", "kN", "None"},
                                      {"AB", "Maximum", "0", "6.00", "5.00", "kN", "None"},
                                      {"AB", "End", "6.00", "0", "-5.00", "kN", "None"}};
    EXPECT_EQ(shear.rows, v_rows);
    // M = PL/4 = 15 kN·m under the load.
    const auto& moment = titled(list, "Moment");
    EXPECT_EQ(row_where(moment, "Location", "Midspan").at(4), "15.00");
    EXPECT_EQ(row_where(moment, "Location", "Maximum").at(2), "3.00");
    EXPECT_EQ(row_where(moment, "Location", "End").at(4), "0");

    const auto& extremes = titled(list, "Extremes");
    EXPECT_EQ(row_where(extremes, "Quantity", "V"),
              (rt::Row{"AB", "V", "5.00", "0", "-5.00", "3.00", "kN", "None"}));
    EXPECT_EQ(row_where(extremes, "Quantity", "M").at(2), "15.00");
    EXPECT_EQ(row_where(extremes, "Quantity", "M").at(6), "kN\u00b7m");
    for (const auto& r : titled(list, "Axial").rows) EXPECT_EQ(r.at(5), "Zero-force");
    EXPECT_EQ(titled(list, "Displacements").columns,
              (std::vector<std::string>{"Joint", "ux (mm)", "uy (mm)", "\u03b8 (rad)"}));

    // Trimmed: the "None" column goes, reaction sizes lose their signs.
    const auto shown = rt::for_display(list, s.cls.get());
    const auto& sizes = titled(shown, "Reactions");
    EXPECT_EQ(sizes.columns, (std::vector<std::string>{"Support", "Type", "Component", "Size", "Unit", "Direction"}));
    EXPECT_EQ(titled(shown, "Member forces (T/C)").columns.at(3), "Force");
    EXPECT_EQ(titled(shown, "Largest values").rows.size(), titled(list, "Extremes").rows.size());
}

TEST(ResultTables, TwentyKilonewtonsGiveTenAndThirty) {
    const auto s = solve(beam_with_point_load(20.0));
    const auto list = rt::tables(*s.model, *s.result, s.cls.get());
    EXPECT_EQ(row_where(titled(list, "Reactions"), "Component", "Ay").at(3), "10.00");
    EXPECT_EQ(row_where(titled(list, "Reactions"), "Component", "By").at(3), "10.00");
    EXPECT_EQ(row_where(titled(list, "Extremes"), "Quantity", "M").at(2), "30.00");
}

TEST(ResultTables, ProppedCantilever) {
    // 8 m, 10 kN/m, fixed at A, roller at B: 5wL/8 = 50, 3wL/8 = 30 kN,
    // wL²/8 = 80 kN·m hogging at A.
    using namespace model::structure;
    const auto s = solve(StructuralModel({Node(1, 0, 0), Node(2, 8, 0)}, {test_support::beam_member(1, 1, 2)},
                                         {Support(1, "fixed"), Support(2, "roller")}, {},
                                         {test_support::udl(1, 1, 8.0, 10.0)}),
                         "force_method");
    const auto list = rt::tables(*s.model, *s.result, s.cls.get());
    const auto& reactions = titled(list, "Reactions");
    EXPECT_EQ(row_where(reactions, "Component", "Ay").at(3), "50.00");
    EXPECT_EQ(row_where(reactions, "Component", "By").at(3), "30.00");
    const auto& ma = row_where(reactions, "Component", "MA");
    EXPECT_EQ(ma.at(0), "A");
    EXPECT_EQ(ma.at(1), "fixed");
    EXPECT_EQ(ma.at(3), "80.00");
    EXPECT_EQ(ma.at(4), "kN\u00b7m");
    EXPECT_EQ(ma.at(5), "\u21ba counter-clockwise");
    const auto& moment = titled(list, "Moment");
    EXPECT_EQ(row_where(moment, "Location", "Start").at(4), "-80.00");
    EXPECT_EQ(row_where(moment, "Location", "Maximum").at(4), "-80.00");
    EXPECT_EQ(row_where(moment, "Location", "Maximum").at(2), "0");
    // Largest sagging 9wL²/128 = 45 kN·m where V = 0, 3L/8 = 3 m from the
    // roller: x = 5 m.
    EXPECT_EQ(row_where(titled(list, "Extremes"), "Quantity", "M"),
              (rt::Row{"AB", "M", "45.00", "5.00", "-80.00", "0", "kN\u00b7m", "None"}));
}

TEST(ResultTables, CantileverTipDeflection) {
    // 4 m, 5 kN/m, EI = 200e6 × 1e-4 = 20 000 kN·m²: wL²/2 = 40 kN·m and
    // wL = 20 kN at the support; tip wL⁴/8EI = 8 mm down.
    using namespace model::structure;
    const auto s = solve(StructuralModel({Node(1, 0, 0), Node(2, 4, 0)}, {test_support::beam_member(1, 1, 2)},
                                         {Support(1, "fixed")}, {}, {test_support::udl(1, 1, 4.0, 5.0)}));
    const auto list = rt::tables(*s.model, *s.result, s.cls.get());
    EXPECT_EQ(row_where(titled(list, "Moment"), "Location", "Start").at(4), "-40.00");
    EXPECT_EQ(row_where(titled(list, "Shear"), "Location", "Start").at(4), "20.00");
    const auto& disp = titled(list, "Displacements");
    EXPECT_EQ(row_where(disp, "Joint", "A"), (rt::Row{"A", "0", "0", "0"}));
    EXPECT_EQ(row_where(disp, "Joint", "B").at(2), "-8.000");
    // θ = wL³/6EI = 320/120 000 = 0.002667 rad, clockwise.
    EXPECT_EQ(row_where(disp, "Joint", "B").at(3), "-0.002667");
}

TEST(ResultTables, NearRigidColumnsShorteningPrints) {
    // An L-shaped cantilever: column AB 4 m from a fixed foot, beam BC 3 m,
    // E = 200 GPa, I = 1e-4 m⁴ and A = 1,000 m²; 10 kN sideways at B and
    // 100 kN down at C.  The column carries 100 kN and shortens by
    // N·L/EA = 100 · 4 / (200e6 · 1000) = 2e-9 m: B drops 2.000 × 10⁻⁶ mm
    // beside a sway of H·L³/3EI + (P·3)·L²/2EI = 10.667 + 120 = 130.667 mm.
    // The matrix stiffness method's shortening is real and prints.
    using namespace model::structure;
    const auto member = [](int id, int i, int j) { return Member(id, i, j, "auto", false, false, 200e6, 1000.0, 1e-4); };
    const auto s = solve(StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 3, 4)}, {member(1, 1, 2), member(2, 2, 3)},
                                         {Support(1, "fixed")}, {NodalLoad(1, 2, 10, 0), NodalLoad(2, 3, 0, -100)}, {}),
                         "direct_stiffness");
    const auto list = rt::tables(*s.model, *s.result, s.cls.get());
    const auto& disp = titled(list, "Displacements");
    EXPECT_EQ(row_where(disp, "Joint", "B").at(1), "130.667");
    EXPECT_EQ(row_where(disp, "Joint", "B").at(2), "\u22122.000 \u00d7 10\u207b\u2076");
}

TEST(ResultTables, PrattTrussOneRowPerMember) {
    const auto s = solve(test_support::pratt_truss(), "method_of_joints");
    ASSERT_EQ(s.cls->structure_type(), "truss");
    const auto full = rt::tables(*s.model, *s.result, s.cls.get());
    EXPECT_EQ(full.size(), 6u);  // the truss keeps its Shear and Moment for the export
    const auto shown = rt::for_display(full, s.cls.get());
    std::vector<std::string> titles;
    for (const auto& t : shown) titles.push_back(t.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Reactions", "Member forces (T/C)", "Largest values", "Displacements"}));
    const auto& forces = titled(shown, "Member forces (T/C)");
    EXPECT_EQ(forces.columns, (std::vector<std::string>{"Member", "Force (kN)", "State", "Stress (MPa)"}));
    EXPECT_EQ(forces.rows.size(), s.model->members().size());
    // R = 50 kN; end diagonal L0U1 (3-4-5): 50 × 5/3 = 83.33 C, bottom chord
    // L0L1: 83.33 × 4/5 = 66.67 T; stress = N/A/1000 with A = 0.01 m².
    EXPECT_EQ(forces.rows.at(0).at(1), "66.67");
    EXPECT_EQ(forces.rows.at(0).at(2), "Tension");
    EXPECT_EQ(forces.rows.at(10).at(1), "83.33");
    EXPECT_EQ(forces.rows.at(10).at(2), "Compression");
    EXPECT_EQ(forces.rows.at(10).at(3), "\u2014");  // no section: no stress
    for (const auto& r : titled(shown, "Largest values").rows) EXPECT_EQ(r.at(1), "N");
}

// ---------------------------------------------------------------------------
// Cable tables and the combination text

TEST(ResultTables, CableTables) {
    using core::Value;
    using namespace model::structure;
    const StructuralModel m({Node(1, 0, 0), Node(2, 5, -2), Node(3, 10, 0)},
                            {test_support::member(1, 1, 2), test_support::member(2, 2, 3)},
                            {Support(1, "pin"), Support(3, "pin")}, {});
    solver::result::AnalysisResult r{true, ""};
    r.reactions = {{1, "Rx", -12.5, std::nullopt}, {1, "Ry", 5.0, std::nullopt}};
    r.record = Value::Map{{"H", 12.5},
                          {"T_max", 13.4629},
                          {"T_a", 13.4629},
                          {"T_b", 13.0},
                          {"length", 10.7703},
                          {"sag", 2.0},
                          {"segments", Value::List{Value::Map{{"member", 1}, {"i", 1}, {"j", 2}, {"T", 13.46}},
                                                   Value::Map{{"member", 2}, {"i", 2}, {"j", 3}, {"T", 13.46}}}},
                          {"rows", Value::List{Value::Map{{"node", 1}, {"x", 0.0}, {"drawn_y", 0.0}, {"y", 0.0}, {"T", 13.46}},
                                               Value::Map{{"node", 2}, {"x", 5.0}, {"drawn_y", -2.0}, {"y", -2.0}, {"T", 13.46}},
                                               Value::Map{{"node", 3}, {"x", 10.0}, {"drawn_y", 0.0}, {"y", 0.0}, {"T", 13.0}}}}};
    const auto cls = test_support::classification("cable");
    const auto list = rt::tables(m, r, &cls);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].columns, (std::vector<std::string>{"Support", "Type", "Component", "Value", "Unit"}));
    EXPECT_EQ(list[0].rows.at(0), (rt::Row{"A", "pin", "Ax", "-12.50", "kN"}));
    EXPECT_EQ(list[1].title, "Cable Summary");
    ASSERT_EQ(list[1].rows.size(), 6u);
    EXPECT_EQ(list[1].rows[1], (rt::Row{"Maximum tension", "13.46", "kN"}));
    EXPECT_EQ(list[1].rows[4], (rt::Row{"Cable length", "10.770", "m"}));
    const auto lb = solution::labels::make_labels(m);
    EXPECT_EQ(list[2].rows.at(1), (rt::Row{lb.m(2), lb.n(2), lb.n(3), "13.46"}));
    EXPECT_EQ(list[3].rows.at(1), (rt::Row{lb.n(2), "5.000", "-2.000", "-2.000", "13.46"}));
    // Displayed: no Direction column, so the signs stay.
    const auto shown = rt::for_display(list, &cls);
    EXPECT_EQ(shown[0].columns.at(3), "Value");
    EXPECT_EQ(shown[0].rows.at(0).at(3), "-12.50");
}

TEST(ResultTables, GoverningCombination) {
    using core::Value;
    struct Case {
        Value::Map record;
        std::string case_name;
        std::string expected;
    };
    const std::vector<Case> cases{
        {{{"load_combination_name", " ULS 1 "}, {"load_combination_formula", "\u2014"}}, "x", "ULS 1"},
        {{{"load_combination_name", "ULS 1"}}, "x", "ULS 1"},
        {{{"load_combination_name", "ULS 1"}, {"load_combination_formula", "1.35G + 1.5Q"}}, "x", "ULS 1: 1.35G + 1.5Q"},
        {{{"load_case_type", "Basic loads"}}, "Current basic load case", "None"},
        {{}, "  NONE ", "None"},
        {{}, "", "None"},
        {{}, " Snow drift ", "Snow drift"},
        {{{"load_case_type", " LOAD Combination "}, {"load_combination_formula", "G+Q"}}, " Case 2 ", "Case 2: G+Q"},
        {{{"load_case_type", "Load combination"}}, "Case 2", "Case 2"},
    };
    for (const auto& c : cases) {
        solver::result::AnalysisResult r;
        r.record = Value(c.record);
        r.load_case_name = c.case_name;
        EXPECT_EQ(rt::_governing_combination(r), c.expected) << c.case_name;
    }
}

// ---------------------------------------------------------------------------
// Reaction senses and member ordinates

TEST(ResultTables, ReactionDirection) {
    struct Case {
        const char* component;
        double value, angle;
        const char* expected;
    };
    const Case cases[] = {
        {"Ry", 0.0, 90, "\u2014"},
        {"Mz", 5e-10, 90, "\u2014"},
        {"Ry", -1e-9, 90, "\u2193 down"},
        {"Rx", 12.5, 90, "\u2192 right"},
        {"Mz", -3.0, 90, "\u21bb clockwise"},
        {"Rn", 4.0, 90, "\u2191 up"},
        {"Rn", -4.0, 90, "\u2193 down"},
        {"Rn", 4.0, -90, "\u2193 down"},
        {"Rn", 4.0, 360, "\u2192 right"},
        {"Rn", 4.0, 359.9999999, "\u2192 right"},
        {"Rn", 4.0, 30, "at 30.0\u00b0 from +x"},
        {"Rn", -4.0, 30, "at 210.0\u00b0 from +x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rt::reaction_direction(c.component, c.value, c.angle), c.expected) << c.component << " " << c.value;
}

TEST(ResultTables, LocationAndDisplacementHeader) {
    EXPECT_EQ(rt::_location(1e-9 * 6, 6.0), "Start");
    EXPECT_EQ(rt::_location(2e-9, 0.5), "Interior");  // tolerance 1e-9 m below 1 m
    EXPECT_EQ(rt::_location(1e-9, 0.5), "Start");
    EXPECT_EQ(rt::_location(6.0 - 1e-10, 6.0), "End");
    EXPECT_EQ(rt::_location(0.0, 0.0), "Start");
    EXPECT_EQ(rt::_displacement_header(false, true).at(3), "\u03b8 (kN / EA)");
    EXPECT_EQ(rt::_displacement_header(false, false).at(1), "ux (kN\u00b7m\u00b3 / EI)");
}

TEST(ResultTables, FieldPointsAndDesignOrdinates) {
    // Shear of a simple span with a load at a = 2 of L = 6: +4 then −2.
    const Piecewise v({0.0, 2.0, 6.0}, {Poly({4.0}), Poly({-2.0})});
    const std::vector<post::polynomial::Point> pts{{0.0, 4.0}, {2.0, -2.0}, {2.0, 4.0}, {6.0, -2.0}};
    EXPECT_EQ(rt::_field_points(v), pts);
    // Constant over two pieces without a jump: three ordinates.
    EXPECT_EQ(rt::_field_points(Piecewise({0.0, 1.0, 3.0}, {Poly({7.0}), Poly({7.0})})).size(), 3u);
    // -0 and 0 share a duplicate key.
    EXPECT_EQ(rt::_field_points(Piecewise({0.0, 1.0, 2.0}, {Poly({-0.0}), Poly({0.0})})).size(), 3u);

    // −50 at both ends, +25 at mid-span: M = −50 + 75 (x/2)(2 − x/2)... a
    // parabola through (0, −50), (2, 25), (4, −50).
    const Piecewise m({0.0, 4.0}, {Poly({-50.0, 75.0, -18.75})});
    const auto o = rt::_start_mid_max_end(m, 4.0);
    ASSERT_EQ(o.size(), 4u);
    EXPECT_EQ(o[2], (rt::Ordinate{"Maximum", 0.0, -50.0}));
    EXPECT_DOUBLE_EQ(o[1].value, 25.0);
    EXPECT_EQ(o[3].word, "End");
    // A jump at mid-span: Midspan takes the value to the right.
    const auto j = rt::_start_mid_max_end(v.refine({3.0}), 6.0);
    EXPECT_EQ(j[1], (rt::Ordinate{"Midspan", 3.0, -2.0}));
}

// ---------------------------------------------------------------------------
// Cell readers and display trimming

TEST(ResultTables, CellReaders) {
    for (const char* zero : {"0", "0.00", "-0.00", "0,000", "1e-10", " 0 "}) EXPECT_TRUE(rt::_is_zero(zero)) << zero;
    for (const char* not_zero : {"0.000000001", "1,000", "\u22120", "\u2014", "", "inf", "nan", "1_0"})
        EXPECT_FALSE(rt::_is_zero(not_zero)) << not_zero;

    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"\u22123.333 \u00d7 10\u207b\u00b2", -0.03333},
        {"1.250 \u00d7 10\u2077", 1.25e7},
        {"-12.50", -12.5},
        {"1,234.50", 1234.5},
        {" 7.5 ", 7.5},
        {"\u2014", std::nullopt},
        {"None", std::nullopt},
        {"2.5 \u00d7 10", std::nullopt},
        {"2 \u00d7 10\u00b2 \u00d7 10\u00b2", std::nullopt},
        {"", std::nullopt},
        {"inf", std::nullopt},
        // Finite digits whose value overflows a double.
        {",55e662", std::nullopt},
        {"-1e309", std::nullopt},
        {"1.798e308", std::nullopt},
        {"1.7e308", 1.7e308},
        {"1e-400", 0.0},
    };
    for (const auto& c : cases) {
        const auto v = rt::_number(c.text);
        ASSERT_EQ(v.has_value(), c.value.has_value()) << c.text;
        if (v) {
            EXPECT_NEAR(*v, *c.value, std::abs(*c.value) * 1e-12) << c.text;
        }
    }
}

TEST(ResultTables, DisplayTrimming) {
    const auto truss = test_support::classification("truss");
    const auto frame = test_support::classification("frame");
    const std::vector<std::string> vm{"Member", "Location", "x from start (m)", "x from end (m)", "Value", "Unit",
                                      "Load Combination"};
    const rt::ResultTable zero_shear{"Shear", vm, {{"AB", "Start", "0", "4.00", "0", "kN", "None"}}};
    const rt::ResultTable small_moment{
        "Moment", vm, {{"AB", "Start", "0", "4.00", "0", "kN", "ULS"}, {"BC", "Start", "0", "4.00", "3.000 \u00d7 10\u207b\u00b2", "kN", "ULS"}}};
    const rt::ResultTable empty_shear{"Shear", vm, {}};
    const auto t = rt::for_display({zero_shear, small_moment, empty_shear}, &truss);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].title, "Moment");
    EXPECT_EQ(t[0].rows.size(), 2u);
    EXPECT_EQ(t[0].columns.back(), "Load Combination");  // a named combination keeps the column
    EXPECT_EQ(rt::for_display({zero_shear}, &frame).at(0).columns.size(), 6u);

    const rt::ResultTable reactions{"Reactions",
                                    {"Support", "Type", "Component", "Value", "Unit", "Direction", "Load Combination"},
                                    {{"A", "pin", "Ay", "-12.50", "kN", "\u2193 down", "None"},
                                     {"A", "pin", "Ax", "\u22124.000 \u00d7 10\u207b\u00b2", "kN", "\u2190 left", "None"}}};
    const auto r = rt::for_display({reactions}, nullptr).at(0);
    EXPECT_EQ(r.columns.at(3), "Size");
    EXPECT_EQ(r.rows[0].at(3), "12.50");
    EXPECT_EQ(r.rows[1].at(3), "4.000 \u00d7 10\u207b\u00b2");
    EXPECT_EQ(reactions.rows[0].at(3), "-12.50");  // the input is untouched

    const rt::ResultTable extremes{"Extremes",
                                   {"Member", "Quantity", "Maximum", "x at maximum (m)", "Minimum", "x at minimum (m)",
                                    "Unit", "Load Combination"},
                                   {{"AB", "V", "0", "0", "0", "0", "kN", "None"},
                                    {"AB", "M", "0", "0", "0", "0", "kN\u00b7m", "None"},
                                    {"AB", "N", "0", "0", "0", "0", "kN", "None"}}};
    EXPECT_EQ(rt::for_display({extremes}, &truss).at(0).rows.size(), 1u);
    const auto fe = rt::for_display({extremes}, &frame).at(0);
    EXPECT_EQ(fe.title, "Largest values");
    EXPECT_EQ(fe.rows.size(), 3u);
}

TEST(ResultTables, TrussMemberForces) {
    const std::vector<std::string> cols{"Member", "Location", "x from start (m)", "Value", "Unit", "State",
                                        "Stress (MPa)", "Analysed as", "Load Combination"};
    const rt::ResultTable axial{"Axial",
                                cols,
                                {{"AB", "Start", "0", "-12.50", "kN", "Compression", "\u22123.333 \u00d7 10\u207b\u00b2", "\u2014", "None"},
                                 {"BC", "Start", "0", "0", "kN", "Zero-force", "\u2014", "\u2014", "None"},
                                 {"AB", "End", "4.00", "-12.50", "kN", "Compression", "\u22123.333 \u00d7 10\u207b\u00b2", "\u2014", "None"},
                                 {"BC", "End", "4.00", "0", "kN", "Zero-force", "\u2014", "\u2014", "None"}}};
    const auto truss = test_support::classification("truss");
    const auto t = rt::for_display({axial}, &truss).at(0);
    EXPECT_EQ(t.title, "Member forces (T/C)");
    EXPECT_EQ(t.columns, (std::vector<std::string>{"Member", "Force (kN)", "State", "Stress (MPa)"}));
    EXPECT_EQ(t.rows, (rt::Rows{{"AB", "12.50", "Compression", "0.033"}, {"BC", "0.00", "Zero-force", "\u2014"}}));

    // A force that varies along a member keeps the rows per location.
    auto varying = axial;
    varying.rows[2][3] = "-10.00";
    const auto v = rt::for_display({varying}, &truss).at(0);
    EXPECT_EQ(v.rows.size(), 4u);
    EXPECT_EQ(v.columns.at(3), "Force");

    // Two unit texts keep the Unit column; no rows keep Unit too.
    const auto [c2, r2] = rt::_truss_member_forces({"Member", "Location", "Force", "Unit"},
                                                   {{"AB", "Start", "1.00", "kN"}, {"BC", "Start", "2.00", "kip"}});
    EXPECT_EQ(c2, (std::vector<std::string>{"Member", "Force", "Unit"}));
    const rt::ResultTable none{"Axial", cols, {}};
    EXPECT_EQ(rt::for_display({none}, &truss).at(0).columns,
              (std::vector<std::string>{"Member", "Force", "Unit", "State", "Stress (MPa)"}));
    EXPECT_THROW(rt::_truss_member_forces({"Member", "Force"}, {}), core::KeyError);
}

}  // namespace
