#include "lateral_loads.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"

namespace {

using core::Value;

// Relative agreement of 1e-9 (absolute near zero).
void expect_close(double actual, double expected, const std::string& what = {}) {
    EXPECT_NEAR(actual, expected, 1e-9 * std::max(1.0, std::abs(expected))) << what;
}

double num(const Value& rec, const std::string& key) { return rec.get(key).as_number(); }

Value level(double elevation, double weight, const char* name = nullptr) {
    Value row = Value::Map{};
    if (name) row["name"] = name;
    row["elevation_m"] = elevation;
    row["weight_kN"] = weight;
    return row;
}

Value wind_level(double elevation, std::optional<double> kz = std::nullopt) {
    Value row = Value::Map{};
    row["elevation_m"] = elevation;
    if (kz) row["kz"] = *kz;
    return row;
}

std::string message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const core::ValueError& e) {
        return e.what();
    }
    return "(no error)";
}

std::vector<std::string> keys(const Value& rec) {
    std::vector<std::string> out;
    for (const auto& [k, v] : rec.as_map()) out.push_back(k);
    return out;
}

Value seismic_data(double I, double ca, double cv, double r, double ct, double z, double nv, double hn, double s) {
    return Value::Map{{"importance_factor", I}, {"ca", ca},          {"cv", cv},
                      {"response_factor_r", r}, {"ct", ct},          {"zone_factor_z", z},
                      {"near_source_nv", nv},   {"height_hn_m", hn}, {"frame_share", s}};
}

Value wind_data(double kph, double kzt, double kd, double g, double cpw, double cpl, double gcpi, double b,
                double alpha) {
    return Value::Map{{"wind_speed_kph", kph}, {"kzt", kzt},        {"kd", kd},     {"gust_factor", g},
                      {"cp_windward", cpw},    {"cp_leeward", cpl}, {"gcpi", gcpi}, {"tributary_width_m", b},
                      {"frame_share", alpha}};
}

// ---- inputs and level rows -----------------------------------------------------------

TEST(LateralNumber, ReadsNumbersAndTextsAndNamesTheFieldOnFailure) {
    const Value data = Value::Map{{"a", " 3.5 "}, {"b", 2},        {"c", "3,5"}, {"d", Value()},      {"e", "nan"},
                                  {"f", "-inf"},  {"g", INFINITY}, {"h", "1e3"}, {"i", Value::List{}}};
    EXPECT_EQ(lateral_loads::number(data, "a"), 3.5);
    EXPECT_EQ(lateral_loads::number(data, "b"), 2.0);
    EXPECT_EQ(lateral_loads::number(data, "h"), 1000.0);
    for (const char* key : {"c", "d", "e", "f", "g", "i", "missing"}) {
        EXPECT_EQ(message_of([&] { lateral_loads::number(data, key, 0.0); }), std::string(key) + ": enter a number.");
    }
    const Value neg = Value::Map{{"weight_kN", -0.5}, {"response_factor_r", 0}, {"zero", 0}};
    EXPECT_EQ(message_of([&] { lateral_loads::number(neg, "weight_kN", 0.0); }), "Weight w (kN): must be at least 0.");
    EXPECT_EQ(message_of([&] { lateral_loads::number(neg, "response_factor_r", lateral_loads::Minimum(0.0, true)); }),
              "Response factor, R: must be greater than 0.");
    EXPECT_EQ(lateral_loads::number(neg, "zero", 0.0), 0.0);   // inclusive bound
    EXPECT_EQ(lateral_loads::number(neg, "weight_kN"), -0.5);  // no bound
}

TEST(LateralLevels, SortedBaseToRoofWithDefaultNamesFromInputPositions) {
    const Value rows = Value::List{Value::Map{{"elevation_m", 6}}, Value::Map{{"elevation_m", " 3 "}}};
    const Value out = lateral_loads::normalize_levels(rows);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out.at(0).get("name").as_text(), "Level 2");
    EXPECT_EQ(num(out.at(0), "elevation_m"), 3.0);
    EXPECT_EQ(out.at(1).get("name").as_text(), "Level 1");
    EXPECT_EQ(keys(out.at(0)), (std::vector<std::string>{"name", "elevation_m"}));
}

TEST(LateralLevels, NamesKzAndWeights) {
    const Value rows = Value::List{
        Value::Map{{"name", 5}, {"elevation_m", 3}, {"weight_kN", 10}, {"kz", 0}},
        Value::Map{{"name", ""}, {"elevation_m", 6}, {"weight_kN", 0}, {"kz", ""}},
        Value::Map{{"name", 0}, {"elevation_m", 9}, {"weight_kN", "7"}, {"kz", Value()}},
        Value::Map{{"name", 2.0}, {"elevation_m", 12}, {"weight_kN", 1}},
    };
    const Value out = lateral_loads::normalize_levels(rows, true);
    EXPECT_EQ(out.at(0).get("name").as_text(), "5");
    EXPECT_EQ(keys(out.at(0)), (std::vector<std::string>{"name", "elevation_m", "weight_kN", "kz"}));
    EXPECT_EQ(num(out.at(0), "kz"), 0.0);
    EXPECT_EQ(out.at(1).get("name").as_text(), "Level 2");
    EXPECT_EQ(keys(out.at(1)), (std::vector<std::string>{"name", "elevation_m", "weight_kN"}));
    EXPECT_EQ(out.at(2).get("name").as_text(), "Level 3");
    EXPECT_EQ(num(out.at(2), "weight_kN"), 7.0);
    EXPECT_EQ(out.at(3).get("name").as_text(), "2.0");
    // Without weights required the weight is neither read nor kept.
    const Value light = lateral_loads::normalize_levels(Value::List{Value::Map{{"elevation_m", 3}}});
    EXPECT_EQ(keys(light.at(0)), (std::vector<std::string>{"name", "elevation_m"}));
}

TEST(LateralLevels, FailureMessages) {
    struct Case {
        Value rows;
        bool weights;
        std::string message;
    };
    const std::vector<Case> cases = {
        {Value::List{Value::Map{{"elevation_m", "3,5"}}}, false, "Elevation of Level 1: enter a number."},
        {Value::List{Value::Map{{"elevation_m", "nan"}}}, false, "Elevation of Level 1: enter a number."},
        {Value::List{Value::Map{{"elevation_m", 0}}}, false,
         "Each load level must be above the base (elevation > 0 m)."},
        {Value::List{Value::Map{{"elevation_m", -1}}}, false, "Elevation of Level 1: must be at least 0."},
        {Value::List{}, false, "Add at least one floor or roof level."},
        {Value::List{}, true, "Add at least one floor or roof level."},
        {Value::List{Value::Map{{"elevation_m", 3}, {"weight_kN", 1}},
                     Value::Map{{"elevation_m", "3.0"}, {"weight_kN", 2}}},
         true, "Floor elevations must increase from base to roof."},
        {Value::List{Value::Map{{"elevation_m", 3}}}, true, "Weight w (kN) of Level 1: enter a number."},
        {Value::List{Value::Map{{"elevation_m", 3}, {"weight_kN", -1}}}, true, "Weight w (kN) of Level 1: must be at least 0."},
        {Value::List{Value::Map{{"elevation_m", 3}, {"kz", " "}}}, false, "Kz from NSCP of Level 1: enter a number."},
        {Value::List{Value::Map{{"elevation_m", 3}, {"kz", -0.1}}}, false, "Kz from NSCP of Level 1: must be at least 0."},
        // The first failing row in input order decides, before the equal-elevation check.
        {Value::List{Value::Map{{"elevation_m", 3}}, Value::Map{{"elevation_m", 3}}, Value::Map{{"elevation_m", "x"}}},
         false, "Elevation of Level 3: enter a number."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(message_of([&] { lateral_loads::normalize_levels(c.rows, c.weights); }), c.message) << c.rows.repr();
    }
}

// ---- seismic ------------------------------------------------------------------------------

TEST(Seismic, ThreeLevelsUpperCapGovernsAndRecordIsInStoredOrder) {
    Value data = seismic_data(1, 0.44, 0.64, 8.5, 0.0731, 0.4, 1, 9, 0.5);
    data["project"] = "Hall";  // carried verbatim
    const Value levels = Value::List{level(9, 150, "Roof"), level(3, 200), level(6, 200)};
    const Value rec = lateral_loads::seismic_static_force(data, levels);

    EXPECT_EQ(keys(rec), (std::vector<std::string>{"kind", "levels", "weight_kN", "period_s", "base_shear_kN",
                                                   "frame_base_shear_kN", "top_force_kN", "overturning_kNm", "checks",
                                                   "governing", "data", "warning"}));
    EXPECT_EQ(rec.get("kind").as_text(), "seismic");
    const double T = 0.0731 * std::pow(9.0, 0.75);
    const double V = 2.5 * 0.44 * 550 / 8.5;
    expect_close(num(rec, "weight_kN"), 550);
    expect_close(num(rec, "period_s"), T);
    EXPECT_NEAR(num(rec, "period_s"), 0.379839, 5e-7);
    const Value& checks = rec.get("checks");
    EXPECT_EQ(keys(checks), (std::vector<std::string>{"V_basic_kN", "V_upper_kN", "V_min1_kN", "V_min2_kN"}));
    expect_close(num(checks, "V_basic_kN"), 0.64 * 550 / (8.5 * T));
    EXPECT_NEAR(num(checks, "V_basic_kN"), 109.0246, 5e-5);
    expect_close(num(checks, "V_upper_kN"), V);
    expect_close(num(checks, "V_min1_kN"), 26.62);
    expect_close(num(checks, "V_min2_kN"), 0.32 * 550 / 8.5);
    expect_close(num(rec, "base_shear_kN"), V);
    EXPECT_EQ(rec.get("governing").as_text(), "V_upper cap");
    EXPECT_EQ(num(rec, "top_force_kN"), 0.0);
    expect_close(num(rec, "frame_base_shear_kN"), 0.5 * V);

    const Value& rows = rec.get("levels");
    const std::vector<std::string> names = {"Level 2", "Level 3", "Roof"};
    const std::vector<double> ratios = {4.0 / 21, 8.0 / 21, 9.0 / 21};
    const std::vector<double> shears = {0.5 * V, 0.5 * V * 17 / 21, 0.5 * V * 9 / 21};
    for (std::size_t i = 0; i < 3; ++i) {
        const Value& row = rows.at(i);
        EXPECT_EQ(row.get("name").as_text(), names[i]);
        expect_close(num(row, "distribution_ratio"), ratios[i], names[i]);
        expect_close(num(row, "building_force_kN"), V * ratios[i], names[i]);
        expect_close(num(row, "frame_force_kN"), 0.5 * V * ratios[i], names[i]);
        expect_close(num(row, "story_shear_kN"), shears[i], names[i]);
    }
    EXPECT_EQ(keys(rows.at(0)), (std::vector<std::string>{"name", "elevation_m", "weight_kN", "w_h",
                                                          "distribution_ratio", "distributed_force_kN", "top_force_kN",
                                                          "building_force_kN", "frame_force_kN", "story_shear_kN"}));
    EXPECT_NEAR(num(rows.at(0), "frame_force_kN"), 6.7787, 5e-5);
    EXPECT_NEAR(num(rows.at(2), "frame_force_kN"), 15.2521, 5e-5);
    expect_close(num(rec, "overturning_kNm"), 0.5 * V * 141 / 21);
    EXPECT_NEAR(num(rec, "overturning_kNm"), 238.9496, 5e-5);

    EXPECT_EQ(rec.get("data").as_map(), data.as_map());
    EXPECT_EQ(rec.get("warning").as_text(), lateral_loads::TWO_D_LIMITATION);
}

TEST(Seismic, TopForceAboveSevenTenthsOfASecond) {
    const Value rec = lateral_loads::seismic_static_force(seismic_data(1, 0.44, 0.64, 8.5, 0.0731, 0.4, 1, 32, 1),
                                                          Value::List{level(16, 400), level(32, 300)});
    const double T = 0.0731 * std::pow(32.0, 0.75);
    const double V = 0.64 * 700 / (8.5 * T);
    const double Ft = 0.07 * T * V;
    EXPECT_NEAR(T, 0.983512, 5e-7);
    expect_close(num(rec, "base_shear_kN"), V);
    EXPECT_NEAR(V, 53.5894, 5e-5);
    EXPECT_EQ(rec.get("governing").as_text(), "V_basic");
    expect_close(num(rec, "top_force_kN"), Ft);
    const Value& rows = rec.get("levels");
    expect_close(num(rows.at(0), "building_force_kN"), 0.4 * (V - Ft));
    expect_close(num(rows.at(1), "building_force_kN"), 0.6 * (V - Ft) + Ft);
    EXPECT_NEAR(num(rows.at(1), "building_force_kN"), 33.6294, 5e-5);
    EXPECT_EQ(num(rows.at(0), "top_force_kN"), 0.0);
    expect_close(num(rows.at(1), "top_force_kN"), Ft);
    EXPECT_NEAR(num(rec, "overturning_kNm"), 1395.50, 5e-3);
}

TEST(Seismic, MinimumsOutsideAndInsideZoneFour) {
    // Zone 2: V_min1 governs.
    const Value z2 = lateral_loads::seismic_static_force(seismic_data(1, 0.24, 0.32, 8.5, 0.0731, 0.2, 1, 60, 1),
                                                         Value::List{level(30, 400), level(60, 300)});
    EXPECT_EQ(num(z2.get("checks"), "V_min2_kN"), 0.0);
    expect_close(num(z2, "base_shear_kN"), 18.48);
    EXPECT_EQ(z2.get("governing").as_text(), "minimum base shear");
    const double T = 0.0731 * std::pow(60.0, 0.75);
    expect_close(num(z2, "top_force_kN"), 0.07 * T * 18.48);
    EXPECT_NEAR(num(z2, "top_force_kN"), 2.0386, 5e-5);

    // Zone 4 with Nv 2: V_min2 governs.
    const Value z4 = lateral_loads::seismic_static_force(seismic_data(1, 0.44, 0.64, 8.5, 0.0731, 0.4, 2, 60, 0.5),
                                                         Value::List{level(30, 400), level(60, 300)});
    expect_close(num(z4, "base_shear_kN"), 0.8 * 0.4 * 2 * 700 / 8.5);
    EXPECT_NEAR(num(z4, "base_shear_kN"), 52.7059, 5e-5);
    EXPECT_EQ(z4.get("governing").as_text(), "Zone 4 minimum");
    expect_close(num(z4.get("checks"), "V_min1_kN"), 33.88);
    EXPECT_NEAR(num(z4.get("checks"), "V_basic_kN"), 33.4448, 5e-5);
    EXPECT_NEAR(num(z4, "top_force_kN"), 5.8142, 5e-5);
}

TEST(Seismic, ZoneFourTestRoundsHalfToEven) {
    struct Case {
        double z;
        bool zone4;
    };
    for (const Case c : {Case{0.3, false}, Case{0.35, true}, Case{0.4, true}, Case{0.45, true}, Case{0.5, false}}) {
        const Value rec = lateral_loads::seismic_static_force(seismic_data(1, 0.44, 0.64, 8.5, 0.0731, c.z, 2, 9, 1),
                                                              Value::List{level(9, 100)});
        const double expected = c.zone4 ? 0.8 * c.z * 2 * 100 / 8.5 : 0.0;
        expect_close(num(rec.get("checks"), "V_min2_kN"), expected, "Z " + std::to_string(c.z));
    }
}

TEST(Seismic, HandCasesOfTheFrames) {
    // Two storeys of a low RC frame: the cap governs, frame carries half.
    {
        const Value rec = lateral_loads::seismic_static_force(seismic_data(1, 0.28, 0.40, 4.5, 0.0731, 0.2, 1, 6, 0.5),
                                                              Value::List{level(3, 500), level(6, 400)});
        const double T = 0.0731 * std::pow(6.0, 0.75);
        EXPECT_NEAR(num(rec, "period_s"), 0.28024, 5e-6);
        expect_close(num(rec.get("checks"), "V_basic_kN"), 0.40 * 900 / (4.5 * T));
        EXPECT_NEAR(num(rec.get("checks"), "V_basic_kN"), 285.47, 5e-3);
        expect_close(num(rec.get("checks"), "V_upper_kN"), 140);
        expect_close(num(rec.get("checks"), "V_min1_kN"), 27.72);
        EXPECT_EQ(num(rec.get("checks"), "V_min2_kN"), 0.0);
        expect_close(num(rec, "base_shear_kN"), 140);
        EXPECT_EQ(rec.get("governing").as_text(), "V_upper cap");
        EXPECT_EQ(num(rec, "top_force_kN"), 0.0);
        expect_close(num(rec, "frame_base_shear_kN"), 70);
        expect_close(num(rec.get("levels").at(0), "frame_force_kN"), 70.0 * 5 / 13);
        expect_close(num(rec.get("levels").at(1), "frame_force_kN"), 70.0 * 8 / 13);
        expect_close(num(rec, "overturning_kNm"), 70.0 * (15 + 48) / 13);
        EXPECT_NEAR(num(rec, "overturning_kNm"), 339.231, 5e-4);
    }
    // Ten 4 m storeys of a steel frame: V_basic with the top force.
    {
        Value levels = Value::List{};
        for (int i = 1; i <= 10; ++i) levels.push_back(level(4.0 * i, 500));
        const Value rec =
            lateral_loads::seismic_static_force(seismic_data(1, 0.44, 0.64, 8.5, 0.0853, 0.4, 1, 40, 1), levels);
        const double T = 0.0853 * std::pow(40.0, 0.75);
        const double V = 0.64 * 5000 / (8.5 * T);
        const double Ft = 0.07 * T * V;
        EXPECT_NEAR(T, 1.35673, 5e-6);
        expect_close(num(rec, "base_shear_kN"), V);
        EXPECT_NEAR(V, 277.483, 5e-4);
        EXPECT_EQ(rec.get("governing").as_text(), "V_basic");
        expect_close(num(rec.get("checks"), "V_upper_kN"), 2.5 * 0.44 * 5000 / 8.5);
        expect_close(num(rec.get("checks"), "V_min1_kN"), 242);
        expect_close(num(rec.get("checks"), "V_min2_kN"), 0.8 * 0.4 * 5000 / 8.5);
        expect_close(num(rec, "top_force_kN"), Ft);
        EXPECT_NEAR(Ft, 26.353, 5e-4);
        expect_close(num(rec.get("levels").at(9), "frame_force_kN"), (V - Ft) * 10 / 55 + Ft);
        EXPECT_NEAR(num(rec.get("levels").at(9), "frame_force_kN"), 72.013, 5e-4);
        expect_close(num(rec.get("levels").at(0), "frame_force_kN"), (V - Ft) / 55);
        EXPECT_NEAR(num(rec.get("levels").at(0), "frame_force_kN"), 4.566, 5e-4);
        expect_close(num(rec, "overturning_kNm"), (V - Ft) * 28 + 40 * Ft);
        EXPECT_NEAR(num(rec, "overturning_kNm"), 8085.77, 5e-3);
    }
    // The seismic form's defaults on a 2-storey frame of 3 m storeys.
    {
        const Value rec =
            lateral_loads::seismic_static_force(Value::Map{{"importance_factor", "1.0"},
                                                           {"ca", "0.4"},
                                                           {"cv", "0.4"},
                                                           {"response_factor_r", "8.0"},
                                                           {"ct", "0.035"},
                                                           {"zone_factor_z", "0.4"},
                                                           {"near_source_nv", "1.0"},
                                                           {"height_hn_m", "6.0"},
                                                           {"frame_share", "1.0"},
                                                           {"near_source_na", "1.0"}},
                                                Value::List{level(3, 100, "Level 1"), level(6, 100, "Roof")});
        EXPECT_NEAR(num(rec, "period_s"), 0.13418, 5e-6);
        EXPECT_NEAR(num(rec.get("checks"), "V_basic_kN"), 74.528, 5e-4);
        expect_close(num(rec.get("checks"), "V_min1_kN"), 8.8);
        expect_close(num(rec.get("checks"), "V_min2_kN"), 8.0);
        expect_close(num(rec, "base_shear_kN"), 25);
        EXPECT_EQ(rec.get("governing").as_text(), "V_upper cap");
        expect_close(num(rec.get("levels").at(0), "frame_force_kN"), 25.0 / 3);
        expect_close(num(rec.get("levels").at(1), "frame_force_kN"), 50.0 / 3);
        expect_close(num(rec, "overturning_kNm"), 125);
        EXPECT_EQ(rec.get("data").get("ct").as_text(), "0.035");  // texts stay texts
    }
    // Zone 4, soil SC, essential facility: the cap governs over V_min2.
    {
        const Value rec = lateral_loads::seismic_static_force(
            seismic_data(1.25, 0.40, 0.672, 8.5, 0.0853, 0.4, 1.2, 14, 1),
            Value::List{level(3.5, 600), level(7, 600), level(10.5, 600), level(14, 450)});
        const double V = 2.5 * 0.4 * 1.25 * 2250 / 8.5;
        EXPECT_NEAR(num(rec, "period_s"), 0.61737, 5e-6);
        EXPECT_NEAR(num(rec.get("checks"), "V_basic_kN"), 360.162, 5e-4);
        expect_close(num(rec.get("checks"), "V_min2_kN"), 1080 / 8.5);
        expect_close(num(rec, "base_shear_kN"), V);
        EXPECT_EQ(rec.get("governing").as_text(), "V_upper cap");
        EXPECT_EQ(num(rec, "top_force_kN"), 0.0);
        const std::vector<double> ratios = {1.0 / 9, 2.0 / 9, 1.0 / 3, 1.0 / 3};
        for (std::size_t i = 0; i < 4; ++i) expect_close(num(rec.get("levels").at(i), "frame_force_kN"), V * ratios[i]);
        expect_close(num(rec.get("levels").at(1), "story_shear_kN"), V * 8 / 9);
        expect_close(num(rec, "overturning_kNm"), V * (3.5 / 9 + 14.0 / 9 + 10.5 / 3 + 14.0 / 3));
        EXPECT_NEAR(num(rec, "overturning_kNm"), 3345.59, 5e-3);
    }
}

TEST(Seismic, TiesGoToTheEarlierLabel) {
    // T = 1 s and 2.5·Ca = Cv: V_basic equals V_upper.
    const Value a =
        lateral_loads::seismic_static_force(seismic_data(1, 0.4, 1, 1, 1, 0, 1, 1, 1), Value::List{level(3, 100)});
    EXPECT_EQ(num(a.get("checks"), "V_basic_kN"), num(a.get("checks"), "V_upper_kN"));
    EXPECT_EQ(a.get("governing").as_text(), "V_basic");
    // V_min1 equals V_min2 (exactly, in binary) and both exceed the others.
    Value data = seismic_data(1, 0.01, 0, 25, 0.0731, 0.4, 1, 9, 1);
    data["near_source_nv"] = "0.08593749999999999";
    const Value b = lateral_loads::seismic_static_force(data, Value::List{level(3, 100)});
    ASSERT_EQ(num(b.get("checks"), "V_min1_kN"), num(b.get("checks"), "V_min2_kN"));
    EXPECT_EQ(b.get("governing").as_text(), "Zone 4 minimum");
    // A single level takes all of V and Ft.
    expect_close(num(a.get("levels").at(0), "distribution_ratio"), 1.0);
    expect_close(num(a.get("levels").at(0), "building_force_kN"), num(a, "base_shear_kN"));
    expect_close(num(a.get("levels").at(0), "top_force_kN"), num(a, "top_force_kN"));
}

TEST(Seismic, PeriodOfExactlySevenTenthsHasNoTopForceAndShareZeroKeepsBuildingForces) {
    // Ct = 0.7, hn = 1: T = 0.7 exactly.
    const Value rec = lateral_loads::seismic_static_force(seismic_data(1, 0.44, 0.64, 8.5, 0.7, 0.4, 1, 1, 0),
                                                          Value::List{level(3, 100), level(6, 100)});
    EXPECT_EQ(num(rec, "period_s"), 0.7);
    EXPECT_EQ(num(rec, "top_force_kN"), 0.0);
    EXPECT_GT(num(rec.get("levels").at(1), "building_force_kN"), 0.0);
    EXPECT_EQ(num(rec.get("levels").at(1), "frame_force_kN"), 0.0);
    EXPECT_EQ(num(rec, "frame_base_shear_kN"), 0.0);
    EXPECT_EQ(num(rec, "overturning_kNm"), 0.0);
}

TEST(Seismic, FailureOrder) {
    const Value good = seismic_data(1, 0.44, 0.64, 8.5, 0.0731, 0.4, 1, 9, 1);
    const Value one = Value::List{level(3, 100)};
    auto with = [&](const char* key, Value v) {
        Value d = good;
        d[key] = std::move(v);
        return d;
    };
    struct Case {
        Value data, levels;
        std::string message;
    };
    const std::vector<Case> cases = {
        {with("frame_share", 1.0000001), one, "Frame share must be between 0 and 1."},
        {with("ct", 0), one, "The computed period must be greater than zero."},
        {with("ct", 0), Value::List{level(3, 0)}, "Total effective seismic weight must be greater than zero."},
        {with("response_factor_r", 0), one, "Response factor, R: must be greater than 0."},
        {with("height_hn_m", "-1"), one, "Height of the structure, hn: must be greater than 0."},
        {with("importance_factor", "nan"), one, "Importance, I: enter a number."},
        {with("cv", "inf"), one, "Cv: enter a number."},
        {with("ca", "0,4"), one, "Ca: enter a number."},
        // Levels are checked before any coefficient.
        {with("ca", "x"), Value::List{}, "Add at least one floor or roof level."},
        // The first coefficient in reading order decides.
        {[&] {
             Value d = with("zone_factor_z", -1);
             d["ca"] = -1;
             return d;
         }(),
         one, "Ca: must be at least 0."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(message_of([&] { lateral_loads::seismic_static_force(c.data, c.levels); }), c.message);
    }
}

TEST(Seismic, KzStaysAfterWeightAndDataIsACopy) {
    Value data = seismic_data(1, 0.44, 0.64, 8.5, 0.0731, 0.4, 1, 9, 1);
    Value row = level(3, 100);
    row["kz"] = 0.9;
    const Value rec = lateral_loads::seismic_static_force(data, Value::List{row});
    EXPECT_EQ(keys(rec.get("levels").at(0))[3], "kz");
    data["ca"] = 99;
    EXPECT_EQ(num(rec.get("data"), "ca"), 0.44);
}

// ---- wind -------------------------------------------------------------------------------------

TEST(Wind, WorkedExampleOfTwoLevels) {
    const Value data = wind_data(200, 1, 0.85, 0.85, 0.8, -0.5, 0.18, 1, 1);
    const Value rec = lateral_loads::wind_mwfrs(data, Value::List{wind_level(6, 0.90), wind_level(3, 0.85)});
    EXPECT_EQ(keys(rec), (std::vector<std::string>{"kind", "levels", "wind_speed_mps", "total_force_kN",
                                                   "overturning_kNm", "data", "warning"}));
    EXPECT_EQ(rec.get("kind").as_text(), "wind");
    const double V = 200 / 3.6;
    expect_close(num(rec, "wind_speed_mps"), V);
    const Value& rows = rec.get("levels");
    EXPECT_EQ(keys(rows.at(0)), (std::vector<std::string>{"name", "elevation_m", "kz", "qz_kPa", "tributary_height_m",
                                                          "pressure_gcpi_plus_kPa", "pressure_gcpi_minus_kPa",
                                                          "net_pressure_kPa", "floor_force_kN", "story_shear_kN"}));
    const double q1 = 0.613 * 0.85 * 0.85 * V * V / 1000, q2 = 0.613 * 0.90 * 0.85 * V * V / 1000;
    struct Row {
        double q, plus, minus, force;
    };
    const std::vector<Row> want = {{1.366952, 1.249957, 1.771007, 5.313021}, {1.447361, 1.338809, 1.859859, 5.579577}};
    const std::vector<double> qs = {q1, q2};
    for (std::size_t i = 0; i < 2; ++i) {
        const Value& r = rows.at(i);
        expect_close(num(r, "qz_kPa"), qs[i]);
        EXPECT_NEAR(num(r, "qz_kPa"), want[i].q, 5e-7);
        EXPECT_EQ(num(r, "tributary_height_m"), 3.0);
        expect_close(num(r, "pressure_gcpi_plus_kPa"), qs[i] * 0.85 * 1.3 - q2 * 0.18);
        expect_close(num(r, "pressure_gcpi_minus_kPa"), qs[i] * 0.85 * 1.3 + q2 * 0.18);
        EXPECT_NEAR(num(r, "pressure_gcpi_plus_kPa"), want[i].plus, 5e-7);
        EXPECT_NEAR(num(r, "pressure_gcpi_minus_kPa"), want[i].minus, 5e-7);
        EXPECT_EQ(num(r, "net_pressure_kPa"), num(r, "pressure_gcpi_minus_kPa"));
        EXPECT_NEAR(num(r, "floor_force_kN"), want[i].force, 5e-7);
    }
    EXPECT_EQ(rows.at(0).get("name").as_text(), "Level 2");
    EXPECT_NEAR(num(rows.at(0), "story_shear_kN"), 10.892598, 5e-7);
    EXPECT_NEAR(num(rec, "total_force_kN"), 10.892598, 5e-7);
    expect_close(num(rec, "total_force_kN"), num(rows.at(0), "floor_force_kN") + num(rows.at(1), "floor_force_kN"));
    EXPECT_NEAR(num(rec, "overturning_kNm"), 49.416527, 5e-7);
    EXPECT_EQ(rec.get("warning").as_text(), lateral_loads::TWO_D_LIMITATION);
}

TEST(Wind, HandCases) {
    // One level at 5 m, 144 km/h, no internal pressure: the two cases tie, +GCpi governs.
    {
        const Value rec =
            lateral_loads::wind_mwfrs(wind_data(144, 1, 1, 0.85, 0.8, -0.5, 0, 2, 1), Value::List{wind_level(5, 1)});
        const Value& r = rec.get("levels").at(0);
        expect_close(num(r, "qz_kPa"), 0.9808);
        expect_close(num(r, "net_pressure_kPa"), 0.9808 * 0.85 * 1.3);
        expect_close(num(r, "floor_force_kN"), 0.9808 * 0.85 * 1.3 * 2 * 5);
        EXPECT_NEAR(num(r, "floor_force_kN"), 10.83784, 5e-9);
        EXPECT_EQ(num(r, "tributary_height_m"), 5.0);
        EXPECT_EQ(num(r, "story_shear_kN"), num(rec, "total_force_kN"));
    }
    // Equal wall coefficients: both nets are −q_h·GCpi.
    {
        const Value rec = lateral_loads::wind_mwfrs(wind_data(180, 1, 0.85, 0.85, 0.5, 0.5, 0.55, 4, 0.5),
                                                    Value::List{wind_level(3, 0.70), wind_level(6, 0.76)});
        const double qh = 0.613 * 0.76 * 0.85 * 50 * 50 / 1000;
        for (std::size_t i = 0; i < 2; ++i) {
            const Value& r = rec.get("levels").at(i);
            expect_close(num(r, "net_pressure_kPa"), -qh * 0.55);
            EXPECT_NEAR(num(r, "net_pressure_kPa"), -0.544497, 5e-7);
            expect_close(num(r, "floor_force_kN"), qh * 0.55 * 4 * 3 * 0.5);
            EXPECT_NEAR(num(r, "floor_force_kN"), 3.266984, 5e-7);
        }
        EXPECT_NEAR(num(rec, "total_force_kN"), 6.533967, 5e-7);
    }
    // The wind form's defaults on the 2-storey frame (Kz 1 at both levels).
    {
        const Value rec =
            lateral_loads::wind_mwfrs(Value::Map{{"wind_speed_kph", "200"},
                                                 {"kzt", "1.0"},
                                                 {"kd", "0.85"},
                                                 {"gust_factor", "0.85"},
                                                 {"cp_windward", "0.8"},
                                                 {"cp_leeward", "-0.5"},
                                                 {"gcpi", "0.18"},
                                                 {"tributary_width_m", "1.0"},
                                                 {"frame_share", "1.0"},
                                                 {"exposure", "C"}},
                                      Value::List{Value::Map{{"name", "Level 1"}, {"elevation_m", 3.0}, {"kz", "1.0"}},
                                                  Value::Map{{"name", "Roof"}, {"elevation_m", 6.0}, {"kz", "1.0"}}});
        const double q = 0.613 * 0.85 * (200 / 3.6) * (200 / 3.6) / 1000;
        const double net = q * 0.85 * 1.3 + q * 0.18;
        for (std::size_t i = 0; i < 2; ++i) {
            const Value& r = rec.get("levels").at(i);
            EXPECT_NEAR(num(r, "qz_kPa"), 1.608179, 5e-7);
            expect_close(num(r, "net_pressure_kPa"), net);
            EXPECT_NEAR(num(r, "net_pressure_kPa"), 2.066510, 5e-7);
            expect_close(num(r, "floor_force_kN"), net * 3);
            EXPECT_NEAR(num(r, "floor_force_kN"), 6.199530, 5e-7);
        }
        EXPECT_NEAR(num(rec, "total_force_kN"), 12.399060, 5e-7);
        expect_close(num(rec, "overturning_kNm"), net * 3 * 9);
        EXPECT_NEAR(num(rec, "overturning_kNm"), 55.795771, 5e-7);
        EXPECT_EQ(rec.get("data").get("exposure").as_text(), "C");
    }
    // Three levels on a 6 m bay, 250 km/h.
    {
        const Value rec =
            lateral_loads::wind_mwfrs(wind_data(250, 1, 0.85, 0.85, 0.8, -0.5, 0.18, 6, 1),
                                      Value::List{wind_level(4, 0.85), wind_level(8, 0.94), wind_level(12, 1.04)});
        const std::vector<double> q = {2.135863, 2.362013, 2.613291}, net = {2.830521, 3.080417, 3.358079},
                                  force = {67.9325, 73.9300, 80.5939};
        for (std::size_t i = 0; i < 3; ++i) {
            const Value& r = rec.get("levels").at(i);
            EXPECT_NEAR(num(r, "qz_kPa"), q[i], 5e-7);
            EXPECT_NEAR(num(r, "net_pressure_kPa"), net[i], 5e-7);
            EXPECT_NEAR(num(r, "floor_force_kN"), force[i], 5e-5);
            EXPECT_EQ(num(r, "tributary_height_m"), 4.0);
        }
        EXPECT_NEAR(num(rec, "total_force_kN"), 222.4564, 5e-5);
        EXPECT_NEAR(num(rec, "overturning_kNm"), 1830.297, 5e-4);
    }
}

TEST(Wind, KzRulesAndSigns) {
    const Value base = wind_data(200, 1, 0.85, 0.85, 0.8, -0.5, 0.18, 1, 1);
    // No level Kz and no default: 1.0, shown in the row.
    const Value a = lateral_loads::wind_mwfrs(base, Value::List{wind_level(3)});
    EXPECT_EQ(num(a.get("levels").at(0), "kz"), 1.0);
    // A default Kz fills in for levels without one.
    Value with_default = base;
    with_default["default_kz"] = "0.5";
    const Value b = lateral_loads::wind_mwfrs(with_default, Value::List{wind_level(3), wind_level(6, 0.9)});
    EXPECT_EQ(num(b.get("levels").at(0), "kz"), 0.5);
    EXPECT_EQ(num(b.get("levels").at(1), "kz"), 0.9);
    // ΔCp negative: nets negative, forces positive.
    Value reversed = base;
    reversed["cp_windward"] = -0.5;
    reversed["cp_leeward"] = 0.8;
    const Value c = lateral_loads::wind_mwfrs(reversed, Value::List{wind_level(3)});
    EXPECT_LT(num(c.get("levels").at(0), "net_pressure_kPa"), 0.0);
    EXPECT_GT(num(c.get("levels").at(0), "floor_force_kN"), 0.0);
    EXPECT_EQ(num(c.get("levels").at(0), "net_pressure_kPa"), num(c.get("levels").at(0), "pressure_gcpi_plus_kPa"));
    // Zero speed: a complete record of zeros.
    Value calm = base;
    calm["wind_speed_kph"] = 0;
    const Value d = lateral_loads::wind_mwfrs(calm, Value::List{wind_level(3), wind_level(6)});
    EXPECT_EQ(num(d, "total_force_kN"), 0.0);
    EXPECT_EQ(num(d, "overturning_kNm"), 0.0);
    // Share 0: pressures kept, forces 0.
    Value none = base;
    none["frame_share"] = 0;
    const Value e = lateral_loads::wind_mwfrs(none, Value::List{wind_level(3)});
    EXPECT_GT(num(e.get("levels").at(0), "net_pressure_kPa"), 0.0);
    EXPECT_EQ(num(e.get("levels").at(0), "floor_force_kN"), 0.0);
}

TEST(Wind, FailureMessages) {
    const Value good = wind_data(200, 1, 0.85, 0.85, 0.8, -0.5, 0.18, 1, 1);
    auto with = [&](const char* key, Value v) {
        Value d = good;
        d[key] = std::move(v);
        return d;
    };
    struct Case {
        Value data, levels;
        std::string message;
    };
    const Value one = Value::List{wind_level(3)};
    const std::vector<Case> cases = {
        {good, Value::List{wind_level(3, 0)}, "Every Kz coefficient must be greater than zero."},
        {good, Value::List{wind_level(3, -1)}, "Kz from NSCP of Level 1: must be at least 0."},
        {with("default_kz", 0), one, "Every Kz coefficient must be greater than zero."},
        {with("default_kz", "abc"), one, "Default Kz: enter a number."},
        {with("tributary_width_m", 0), one, "Frame tributary width (m): must be greater than 0."},
        {with("frame_share", 1.5), one, "Frame share must be between 0 and 1."},
        {with("frame_share", -0.1), one, "Frame share, alpha: must be at least 0."},
        {with("gust_factor", ""), one, "Gust factor G: enter a number."},
        {with("cp_leeward", "nan"), one, "Leeward MWFRS Cp: enter a number."},
        {with("wind_speed_kph", -1), Value::List{}, "Add at least one floor or roof level."},
        {with("wind_speed_kph", "1e308"), one, "Basic wind speed V (kph): must be 1000 kph or less."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(message_of([&] { lateral_loads::wind_mwfrs(c.data, c.levels); }), c.message) << c.data.repr();
    }
    // A share of exactly 1 passes; cp_windward has no minimum.
    EXPECT_NO_THROW(lateral_loads::wind_mwfrs(with("cp_windward", -3), one));
}

}  // namespace

namespace {

// ---- hostile inputs -----------------------------------------------------------------------

// Each coefficient the forms send, by key, with its form label.
struct Field {
    const char* key;
    const char* label;
};

constexpr Field SEISMIC_FIELDS[] = {
    {"importance_factor", "Importance, I"}, {"ca", "Ca"}, {"cv", "Cv"}, {"response_factor_r", "Response factor, R"},
    {"ct", "Period coefficient, Ct"},       {"zone_factor_z", "Zone factor, Z"},
    {"near_source_nv", "Near-source Nv"},   {"frame_share", "Frame share, alpha"},
};
constexpr Field WIND_FIELDS[] = {
    {"wind_speed_kph", "Basic wind speed V (kph)"}, {"kzt", "Topographic factor Kzt"},
    {"kd", "Directionality Kd"},                    {"gust_factor", "Gust factor G"},
    {"cp_windward", "Windward MWFRS Cp"},           {"cp_leeward", "Leeward MWFRS Cp"},
    {"gcpi", "Internal GCpi (absolute)"},           {"tributary_width_m", "Frame tributary width (m)"},
    {"frame_share", "Frame share, alpha"},
};

// Texts no structure can have, for any coefficient: each refused.
constexpr const char* HOSTILE[] = {"1e300", "-1e300", "nan", "NaN", "inf", "-inf", "", "  ", "abc", "1e400", "1e-400x"};

using Calculation = std::function<Value(const Value&, const Value&)>;

void expect_each_refused(const Value& good, const Value& levels, const Calculation& calc, const Field* fields,
                         std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        for (const char* text : HOSTILE) {
            Value data = good;
            data[fields[i].key] = text;
            const Value before = data;
            const std::string message = message_of([&] { calc(data, levels); });
            EXPECT_TRUE(message.starts_with(std::string(fields[i].label) + ": ") || message.starts_with("Frame share"))
                << fields[i].key << " = '" << text << "': " << message;
            EXPECT_EQ(data, before) << "the inputs are never changed";
        }
    }
}

}  // namespace

TEST(LateralHostile, EveryCoefficientIsRefusedWithItsLabel) {
    const Value one = Value::List{level(3, 100)};
    expect_each_refused(seismic_data(1, 0.44, 0.64, 8.5, 0.0731, 0.4, 1, 3, 1), one,
                        [](const Value& d, const Value& l) { return lateral_loads::seismic_static_force(d, l); },
                        SEISMIC_FIELDS, std::size(SEISMIC_FIELDS));
    expect_each_refused(wind_data(200, 1, 0.85, 0.85, 0.8, -0.5, 0.18, 1, 1), Value::List{wind_level(3)},
                        [](const Value& d, const Value& l) { return lateral_loads::wind_mwfrs(d, l); }, WIND_FIELDS,
                        std::size(WIND_FIELDS));
}

TEST(LateralHostile, RangeOfEachKindOfQuantity) {
    const Value seismic = seismic_data(1, 0.44, 0.64, 8.5, 0.0731, 0.4, 1, 3, 1);
    const Value wind = wind_data(200, 1, 0.85, 0.85, 0.8, -0.5, 0.18, 1, 1);
    const Value one = Value::List{level(3, 100)};
    auto with = [](Value d, const char* key, Value v) {
        d[key] = std::move(v);
        return d;
    };
    struct Case {
        bool is_seismic;
        Value data, levels;
        std::string message;  // empty: accepted
    };
    const std::vector<Case> cases = {
        // A factor: at most 100; a signed one at least -100.
        {true, with(seismic, "response_factor_r", "1e300"), one, "Response factor, R: must be 100 or less."},
        {true, with(seismic, "response_factor_r", "100"), one, ""},
        {true, with(seismic, "response_factor_r", "-0"), one, "Response factor, R: must be greater than 0."},
        {false, with(wind, "cp_leeward", "-100.5"), Value::List{wind_level(3)}, "Leeward MWFRS Cp: must be at least -100."},
        {false, with(wind, "cp_leeward", "-100"), Value::List{wind_level(3)}, ""},
        // A speed, a length (a size: 0 or at least 1 mm) and a force.
        {false, with(wind, "wind_speed_kph", "1000.5"), Value::List{wind_level(3)},
         "Basic wind speed V (kph): must be 1000 kph or less."},
        {false, with(wind, "tributary_width_m", "0.0009"), Value::List{wind_level(3)},
         "Frame tributary width (m): must be at least 0.001 m (1 mm)."},
        {false, with(wind, "tributary_width_m", "10001"), Value::List{wind_level(3)},
         "Frame tributary width (m): must be 10000 m or less."},
        {false, with(wind, "tributary_width_m", "0.001"), Value::List{wind_level(3)}, ""},
        {true, seismic, Value::List{level(3, 1e300, "Roof")}, "Weight w (kN) of Roof: must be 10000000 kN or less."},
        {true, seismic, Value::List{level(1e300, 100, "Roof")}, "Elevation of Roof: must be 10000 m or less."},
        {false, wind, Value::List{wind_level(3, 1e300)}, "Kz from NSCP of Level 1: must be 100 or less."},
        // Inputs each within range that still give forces no structure carries.
        {true, with(seismic, "response_factor_r", "1e-300"), one,
         "The computed level forces pass 10000000 kN, more than any structure carries: check the coefficients."},
    };
    for (const Case& c : cases) {
        const std::string message = message_of([&] {
            if (c.is_seismic) lateral_loads::seismic_static_force(c.data, c.levels);
            else lateral_loads::wind_mwfrs(c.data, c.levels);
        });
        EXPECT_EQ(message, c.message.empty() ? "(no error)" : c.message) << c.data.repr() << " " << c.levels.repr();
    }
}

TEST(LateralHostile, NegativeZeroReadsAsZero) {
    const Value data = Value::Map{{"ca", "-0"}, {"kz", -0.0}};
    EXPECT_FALSE(std::signbit(lateral_loads::number(data, "ca", 0.0)));
    EXPECT_FALSE(std::signbit(lateral_loads::number(data, "kz")));
}
