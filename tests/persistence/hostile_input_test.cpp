// Hostile values in every record of a project file: each is refused on
// opening with a message that names the record and the field, and nothing
// the program holds changes; the largest and smallest sizes a structure can
// have open.
#include "persistence/project_format.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/numtext.hpp"
#include "logic/session.hpp"
#include "logic/stores.hpp"
#include "lateral_loads.hpp"
#include "materials.hpp"
#include "persistence/limits.hpp"
#include "read_result.hpp"

using core::Value;
using namespace persistence;

namespace {

using persistence_test::doc;
using persistence_test::read_result;

// One place in a record where a value goes: the document with "@" for it.
struct Place {
    std::string record;  // what the refusal names: "The node record 1"
    std::string field;   // "x"
    std::string text;    // the document, "@" where the value stands
    std::string bound;   // the largest size the field may have, as JSON text
    std::string past;    // a size just past it
    // A material reads no number from a text: such a record is left out on
    // opening.  A section's dimension that is no finite number is not given.
    bool reads_text = true;
    bool drops_non_finite = false;
};

const std::string JOINT = R"("nodes": [[1, 0, 0]])";
const std::string SECTION = R"("sections": [{"id": 1, "name": "W", "type": "rectangle", "params": {"b_mm": 300, )"
                            R"("h_mm": 500}, "A_mm2": 150000, "Ixx_mm4": 3.125e9)";
const std::string MATERIAL = R"("materials": [{"id": 1, "name": "Steel", "type": "Steel", "E_MPa": 200000, )"
                             R"("density_kNpm3": 77)";
const std::string POINT_LOAD = R"("loads": [{"id": 4, "type": "point", "scope": "member", "member_id": 1, )"
                               R"("x": 1, "P_kN": 10)";

// A bound as JSON text, and a size just past it.
std::string json(double v) { return core::num::general(v, 7); }
std::string past(double v) { return json(v * 1.000001); }

std::vector<Place> places() {
    using namespace persistence::limits;
    const std::string L = json(LENGTH_M), Lp = past(LENGTH_M);
    const std::string F = json(FORCE_KN), Fp = past(FORCE_KN);
    const std::string W = json(DISTRIBUTED_KNPM), Wp = past(DISTRIBUTED_KNPM);
    const std::string A = json(ANGLE_DEG), Ap = past(ANGLE_DEG);
    return {
        {"The node record 1", "x", doc(R"({"nodes": [[1, @, 0]]})"), L, Lp},
        {"The node record 1", "y", doc(R"({"nodes": [[1, 0, @]]})"), L, Lp},
        {"The member record 2", "x0", doc(R"({"members": [[2, @, 0, 1, 0]]})"), L, Lp},
        {"The member record 2", "y1", doc(R"({"members": [[2, 0, 0, 1, @]]})"), L, Lp},
        {"The support record at node 1", "angle", doc("{" + JOINT + R"(, "supports": [[1, "Fixed", @]]})"), A, Ap},
        {"The cable record", "sag", doc(R"({"cable": {"kind": "parabolic", "nodes": [1, 2], "sag": @}})"), L, Lp},
        {"The cable record", "w", doc(R"({"cable": {"kind": "parabolic", "nodes": [1, 2], "w": @}})"), W, Wp},
        {"The load record 4", "P_kN", doc("{}", R"(, "session": {"loads": [{"id": 4, "type": "point", )"
                                                 R"("scope": "node", "node_id": 1, "P_kN": @}]})"),
         F, Fp},
        {"The load record 4", "x", doc("{}", R"(, "session": {)" + POINT_LOAD + R"(, "x": @}]})"), L, Lp},
        {"The load record 4", "M_kNm", doc("{}", R"(, "session": {"loads": [{"id": 4, "type": "moment", )"
                                                  R"("scope": "node", "node_id": 1, "M_kNm": @}]})"),
         json(MOMENT_KNM), past(MOMENT_KNM)},
        {"The load record 4", "w2_kNpm", doc("{}", R"(, "session": {"loads": [{"id": 4, "type": "trapezoid", )"
                                                    R"("scope": "member", "member_id": 1, "w2_kNpm": @}]})"),
         W, Wp},
        {"The load record 4", "angle_global_deg", doc("{}", R"(, "session": {)" + POINT_LOAD +
                                                                R"(, "angle_global_deg": @}]})"),
         A, Ap},
        {"The load combination \"ULS-1\" has a load that", "P_kN",
         doc("{}", R"(, "load_sets": {"_generated_load_combinations": [{"name": "ULS-1", "loads": [{"id": -1, )"
                   R"("type": "point", "scope": "node", "node_id": 1, "P_kN": @}]}]})"),
         F, Fp},
        {"The section \"W\"", "A_mm2", doc("{}", R"(, "session": {)" + SECTION + R"(, "A_mm2": @}]})"),
         json(AREA_MM2), past(AREA_MM2)},
        {"The section \"W\"", "Ixx_mm4", doc("{}", R"(, "session": {)" + SECTION + R"(, "Ixx_mm4": @}]})"),
         json(SECOND_MOMENT_MM4), past(SECOND_MOMENT_MM4)},
        {"The section \"W\"", "params.b_mm",
         doc("{}", R"(, "session": {"sections": [{"id": 1, "name": "W", "type": "rectangle", "params": )"
                   R"({"b_mm": @, "h_mm": 500}, "A_mm2": 1, "Ixx_mm4": 1}]})"),
         json(DIMENSION_MM), past(DIMENSION_MM), true, true},
        {"The material \"Steel\"", "E_MPa", doc("{}", R"(, "session": {)" + MATERIAL + R"(, "E_MPa": @}]})"),
         json(STRESS_MPA), past(STRESS_MPA), false},
        {"The material \"Steel\"", "density_kNpm3",
         doc("{}", R"(, "session": {)" + MATERIAL + R"(, "density_kNpm3": @}]})"), json(UNIT_WEIGHT_KNPM3),
         past(UNIT_WEIGHT_KNPM3), false},
    };
}

std::string with(const std::string& text, const std::string& value) {
    std::string out = text;
    out.replace(out.find('@'), 1, value);
    return out;
}

std::string snapshot() { return core::json::dump(logic::serialize_session(), core::json::file_form()); }

}  // namespace

// Past any structure, non-finite, or no number: refused, naming the record
// and the field; the largest and smallest sizes, zero and minus zero open.
TEST(HostileInput, EveryRecordAndField) {
    const std::string before = snapshot();
    for (const Place& p : places()) {
        // Sizes a structure can have.
        for (const std::string& value : {p.bound, "-" + p.bound, std::string("0"), std::string("-0"),
                                         std::string("-0.0"), std::string("\"-0\""), std::string("1e-300")}) {
            // A section's area and second moments and a modulus other than
            // zero have a smallest size.
            const bool floored = p.field == "A_mm2" || p.field == "Ixx_mm4" || p.field == "E_MPa";
            if (floored && value == "1e-300") continue;
            if (!p.reads_text && value.starts_with('"')) continue;
            EXPECT_EQ(read_result(with(p.text, value)), "OK") << p.record << " " << p.field << " = " << value;
        }
        // Sizes past any structure, and the one that broke the figures.
        for (const std::string& value : {p.past, "-" + p.past, std::string("5e150"), std::string("1e308"),
                                         std::string("\"5e150\"")}) {
            const std::string got = read_result(with(p.text, value));
            if (!p.reads_text && value.starts_with('"')) {
                EXPECT_EQ(got, "OK") << p.field << " = " << value;
                continue;
            }
            EXPECT_EQ(got.rfind(p.record + " has a value out of range (" + p.field + " = ", 0), 0u)
                << p.field << " = " << value << ": " << got;
        }
            // No number: a drawing row or a combination's load is refused; a
        // session's load, section or material that cannot be read is left
        // out on opening and reported, and a cable's number is the cable's.
        const bool skipped = p.record.starts_with("The load record") || p.record.starts_with("The section") ||
                             p.record.starts_with("The material") || p.record.starts_with("The cable");
        for (const std::string value : {"\"\"", "\"abc\"", "null", "[]", "{}"}) {
            const std::string got = read_result(with(p.text, value));
            // null is no value: a load's field, a combination's, a cable's
            // left unset; a drawing row's number it cannot be.
            const bool row = p.record.starts_with("The node") || p.record.starts_with("The member") ||
                             p.record.starts_with("The support");
            if (skipped || (value == "null" && !row)) {
                EXPECT_EQ(got, "OK") << p.field << " = " << value;
            } else {
                EXPECT_NE(got, "OK") << p.field << " = " << value;
            }
        }
        // NaN and the infinities: refused wherever they stand.
        for (const std::string value : {"NaN", "Infinity", "-Infinity", "\"nan\"", "\"-inf\""}) {
            const std::string got = read_result(with(p.text, value));
            if (p.drops_non_finite || (!p.reads_text && value.starts_with('"'))) {
                EXPECT_EQ(got, "OK") << p.field << " = " << value;
                continue;
            }
            EXPECT_NE(got, "OK") << p.field << " = " << value;
            const bool named = got.find(p.field) != std::string::npos || got.find("NaN or infinity") != std::string::npos;
            EXPECT_TRUE(named) << p.field << " = " << value << ": " << got;
        }
    }
    // A refused file changes nothing the program holds.
    EXPECT_EQ(snapshot(), before);
}

TEST(HostileInput, SmallestPropertySizes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {doc("{}", R"(, "session": {)" + SECTION + R"(, "A_mm2": 1e-13}]})"),
         "The section \"W\" has a value too small to use (A_mm2 = 1e-13 mm\u00b2); areas are 0 or at least 1e-12 "
         "mm\u00b2 in size."},
        {doc("{}", R"(, "session": {)" + SECTION + R"(, "Ixx_mm4": -1e-300}]})"),
         "The section \"W\" has a value too small to use (Ixx_mm4 = -1e-300 mm\u2074); second moments are 0 or at "
         "least 1e-12 mm\u2074 in size."},
        {doc("{}", R"(, "session": {)" + MATERIAL + R"(, "E_MPa": 5e-324}]})"),
         "The material \"Steel\" has a value too small to use (E_MPa = 5e-324 MPa); elastic moduli are 0 or at "
         "least 1e-12 MPa in size."},
        {doc("{}", R"(, "session": {)" + SECTION + R"(, "A_mm2": 1e-12}]})"), "OK"},
    };
    for (const auto& [text, result] : cases) EXPECT_EQ(read_result(text), result) << text;
}

// The messages a user reads, whole.
TEST(HostileInput, MessagesNameRecordAndValue) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {doc(R"({"nodes": [[1, 0, 0], [2, 5e150, 0]], "members": [[1, 0, 0, 5e150, 0]]})"),
         "The node record 2 has a value out of range (x = 5e+150 m); coordinates run from -1e+06 to 1e+06 m."},
        {doc(R"({"members": [[7, 0, 0, 0, "-2e6"]]})"),
         "The member record 7 has a value out of range (y1 = -2e+06 m); coordinates run from -1e+06 to 1e+06 m."},
        {doc("{}", R"(, "session": {"loads": [{"__load__": {"id": 3, "type": "udl", "scope": "member", )"
                   R"("w_kNpm": "2e8"}}]})"),
         "The load record 3 has a value out of range (w_kNpm = 2e+08 kN/m); distributed loads run from -1e+08 to "
         "1e+08 kN/m."},
        {doc("{}", R"(, "session": {"sections": [{"id": 5, "name": "", "type": "custom", "params": {}, )"
                   R"("A_mm2": 1, "Ixx_mm4": 1, "J_mm4": NaN}]})"),
         "The section record 5 contains an invalid number (J_mm4 is not finite)."},
        // A modulus or a weight is never negative, and the range given says so.
        {doc("{}", R"(, "session": {)" + MATERIAL + R"(, "E_MPa": 5e9}]})"),
         "The material \"Steel\" has a value out of range (E_MPa = 5e+09 MPa); elastic moduli are positive and at "
         "most 1e+09 MPa."},
        {doc("{}", R"(, "session": {)" + MATERIAL + R"(, "E_MPa": -2e9}]})"),
         "The material \"Steel\" has a value out of range (E_MPa = -2e+09 MPa); elastic moduli are positive and at "
         "most 1e+09 MPa."},
        {doc("{}", R"(, "session": {"materials": [{"id": 1, "name": "Steel", "type": "Steel", "E_MPa": 200000, )"
                   R"("density_kNpm3": -3e6}]})"),
         "The material \"Steel\" has a value out of range (density_kNpm3 = -3e+06 kN/m\u00b3); unit weights are "
         "positive and at most 1e+06 kN/m\u00b3."},
        {doc("{}", R"(, "session": {)" + MATERIAL + R"(, "density_kgpm3": 2e9}]})"),
         "The material \"Steel\" has a value out of range (density_kgpm3 = 2e+09 kg/m\u00b3); densities are "
         "positive and at most 1e+09 kg/m\u00b3."},
        // Quantities of either sign keep a range about zero.
        {doc("{}", R"(, "session": {)" + MATERIAL + R"(, "Fy_MPa": 2e9}]})"),
         "The material \"Steel\" has a value out of range (Fy_MPa = 2e+09 MPa); stresses and moduli run from "
         "-1e+09 to 1e+09 MPa."},
    };
    for (const auto& [text, result] : cases) EXPECT_EQ(read_result(text), result) << text;
}

// A support's kind is a name the drawing knows, read as the model, the
// canvas and the sidebar read it; any other is refused, as a damaged node
// record is, with the names it may have.
TEST(HostileInput, SupportKinds) {
    const std::string kinds = "; a support's kind is Fixed, Hinge, Roller, Link or Cable.";
    const auto support = [](const std::string& kind) {
        return doc(R"({"nodes": [[1, 0, 0]], "supports": [[1, )" + kind + R"(, 90]]})");
    };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {support(R"("Fixed")"), "OK"},
        {support(R"("Hinge")"), "OK"},
        {support(R"("Roller")"), "OK"},
        {support(R"("Link")"), "OK"},
        {support(R"("Cable")"), "OK"},
        {support(R"(" roller ")"), "OK"},
        {support(R"("pin")"), "OK"},
        {support(R"("Magnet")"), "The support record at node 1 has an unknown kind (\"Magnet\")" + kinds},
        {support(R"("Pinned")"), "The support record at node 1 has an unknown kind (\"Pinned\")" + kinds},
        {support(R"("pinned")"), "The support record at node 1 has an unknown kind (\"pinned\")" + kinds},
        {support(R"("Hinged")"), "The support record at node 1 has an unknown kind (\"Hinged\")" + kinds},
        {support(R"("")"), "The support record at node 1 has an unknown kind (\"\")" + kinds},
        {support("3"), "The support record at node 1 has an unknown kind (3)" + kinds},
        {support("null"), "The support record at node 1 has an unknown kind (None)" + kinds},
        {support(R"(["Fixed"])"), "The support record at node 1 has an unknown kind (['Fixed'])" + kinds},
        // A legacy project's names are read as they are, and refused alike.
        {R"({"canvas": {"nodes": [[0, 0], [6, 0]], "supports": [[0, "Hinge"], [1, "Roller", 90]]}})", "OK"},
        {R"({"canvas": {"nodes": [[0, 0], [6, 0]], "supports": [[0, "Hinged"]]}})",
         "The support record at node 1 has an unknown kind (\"Hinged\")" + kinds},
        {R"({"canvas": {"nodes": [[0, 0]], "supports": [[0, 1]]}})",
         "The support record at node 1 has an unknown kind (\"1\")" + kinds},
    };
    const std::string before = snapshot();
    for (const auto& [text, result] : cases) EXPECT_EQ(read_result(text), result) << text;
    EXPECT_EQ(snapshot(), before);
}

// A load's type and scope are names the model reads (letter case aside);
// any other would be taken for a point force on a joint or left out on a
// member, so it is refused, naming the load.
TEST(HostileInput, LoadKinds) {
    const std::string types = "; a load's type is point, moment, udl, trapezoid, triangle or parabola.";
    const auto load = [](const std::string& type, const std::string& scope) {
        return doc("{}", R"(, "session": {"loads": [{"id": 4, "type": )" + type + R"(, "scope": )" + scope +
                             R"(, "node_id": 1, "member_id": 1}]})");
    };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {load(R"("point")", R"("node")"), "OK"},
        {load(R"("Moment")", R"("NODE")"), "OK"},
        {load(R"("parabola")", R"("member")"), "OK"},
        {load(R"("Magnet")", R"("node")"), "The load record 4 has an unknown type (\"Magnet\")" + types},
        {load(R"("")", R"("member")"), "The load record 4 has an unknown type (\"\")" + types},
        {load("null", R"("member")"), "The load record 4 has an unknown type (none)" + types},
        {load(R"("udl")", R"("beam")"),
         "The load record 4 has an unknown scope (\"beam\"); a load is placed on a node or a member."},
        {doc("{}", R"(, "load_sets": {"_generated_load_combinations": [{"name": "ULS-1", "loads": [{"id": -1, )"
                   R"("type": "udl ", "scope": "member"}]}]})"),
         "The load combination \"ULS-1\" has a load of an unknown type (\"udl \")" + types},
    };
    const std::string before = snapshot();
    for (const auto& [text, result] : cases) EXPECT_EQ(read_result(text), result) << text;
    EXPECT_EQ(snapshot(), before);
}

// Validation looks and changes nothing: a refused document is as it was.
TEST(HostileInput, RefusedDocumentUnchanged) {
    const Value parsed = core::json::parse(doc(R"({"nodes": [[1, 5e150, 0]], "supports": [[1, "Magnet", 90]]})"));
    const Value copy = parsed;
    EXPECT_THROW((void)validate(parsed), core::ProjectError);
    EXPECT_EQ(core::json::dump(parsed), core::json::dump(copy));
}

namespace {

// A seismic and a wind case as the lateral load dialogs store them, with
// "@" put in place of the value at `path` (keys, or list places) of one.
std::string lateral_cases(const std::string& which, const std::vector<std::string>& path) {
    const Value seismic_data = Value::Map{
        {"importance_factor", "1.0"}, {"zone_factor_z", "0.4"}, {"near_source_na", "1.0"}, {"near_source_nv", "1.0"},
        {"ca", "0.44"}, {"cv", "0.64"}, {"response_factor_r", "8.5"}, {"ct", "0.0731"}, {"frame_share", "1"},
        {"height_hn_m", "6"}};
    const Value wind_data = Value::Map{
        {"wind_speed_kph", "250"}, {"kzt", "1"}, {"kd", "0.85"}, {"gust_factor", "0.85"}, {"cp_windward", "0.8"},
        {"cp_leeward", "-0.5"}, {"gcpi", "0.18"}, {"tributary_width_m", "6"}, {"frame_share", "1"},
        {"default_kz", "1"}};
    const Value levels = Value::List{Value::Map{{"name", "Level 1"}, {"elevation_m", 3.0}, {"weight_kN", 400.0}},
                                     Value::Map{{"name", "Roof"}, {"elevation_m", 6.0}, {"weight_kN", 300.0}}};
    Value cases = Value::Map{{"seismic", lateral_loads::seismic_static_force(seismic_data, levels)},
                             {"wind", lateral_loads::wind_mwfrs(wind_data, levels)}};
    if (!which.empty()) {
        Value* at = &cases[which];
        for (const std::string& step : path) {
            at = at->is_list() ? &at->as_list()[static_cast<std::size_t>(std::stoul(step))] : &(*at)[step];
        }
        *at = "@@";
    }
    std::string text = core::json::dump(cases);
    if (const auto mark = text.find("\"@@\""); mark != std::string::npos) text.replace(mark, 4, "@");
    return doc(R"({"nodes": [[1, 0, 0], [2, 0, 3]], "members": [[1, 0, 0, 0, 3]]})",
               R"(, "load_sets": {"_lateral_load_cases": )" + text + "}");
}

std::string load_sets(const std::string& sets) { return doc("{}", R"(, "load_sets": {)" + sets + "}"); }

std::string roles(const std::string& map) {
    return doc(R"({"nodes": [[1, 0, 0], [2, 4, 0]], "members": [[1, 0, 0, 4, 0]], "member_roles": )" + map + "}");
}

}  // namespace

// The seismic and wind cases, the live-load patterns and the member roles
// of a hand-damaged file: refused, naming the record and the value, and
// nothing the program holds changes.
TEST(HostileInput, LateralCasesPatternsAndRoles) {
    const std::string ids = "; ids run from 1 to 2147483647.";
    const std::string role_words = "; a member's role is truss, top, bottom, web, chord, top_chord or bottom_chord.";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {lateral_cases("", {}), "OK"},
        {with(lateral_cases("seismic", {"data", "response_factor_r"}), "\"1e300\""),
         "The seismic load case has a value out of range (response_factor_r = 1e+300); ratios run from -1e+04 to "
         "1e+04."},
        {with(lateral_cases("seismic", {"data", "response_factor_r"}), "1e300"),
         "The seismic load case has a value out of range (response_factor_r = 1e+300); ratios run from -1e+04 to "
         "1e+04."},
        {with(lateral_cases("seismic", {"data", "response_factor_r"}), "\"nan\""),
         "The seismic load case contains an invalid number (response_factor_r is not finite)."},
        {with(lateral_cases("seismic", {"levels", "0", "weight_kN"}), "NaN"),
         "The seismic load case contains an invalid number (weight_kN of \"Level 1\" is not finite)."},
        {with(lateral_cases("seismic", {"levels", "1", "weight_kN"}), "2e9"),
         "The seismic load case has a value out of range (weight_kN of \"Roof\" = 2e+09 kN); forces run from "
         "-1e+09 to 1e+09 kN."},
        {with(lateral_cases("seismic", {"base_shear_kN"}), "-Infinity"),
         "The seismic load case contains an invalid number (base_shear_kN is not finite)."},
        {with(lateral_cases("wind", {"levels", "1", "net_pressure_kPa"}), "Infinity"),
         "The wind load case contains an invalid number (net_pressure_kPa of \"Roof\" is not finite)."},
        {with(lateral_cases("wind", {"data", "wind_speed_kph"}), "1e300"),
         "The wind load case has a value out of range (wind_speed_kph = 1e+300 kph); wind speeds run from -1e+05 "
         "to 1e+05 kph."},
        {with(lateral_cases("wind", {"data", "tributary_width_m"}), "\"-5e150\""),
         "The wind load case has a value out of range (tributary_width_m = -5e+150 m); lengths run from -1e+06 to "
         "1e+06 m."},
        {with(lateral_cases("wind", {}), "[]"), "The wind load case is damaged: it is not a record."},
        {load_sets(R"("_lateral_load_cases": {"tornado": {}})"),
         "The lateral load case \"tornado\" has an unknown kind; a lateral load case is seismic or wind."},
        {load_sets(R"("_lateral_load_cases": [1])"),
         "The lateral load cases are not a record of seismic and wind cases ([1])."},
        // Live-load patterns: lists of the ids of placed Live loads.  An id
        // that no load has (the load deleted since) loads nothing.
        {load_sets(R"("_live_load_patterns": [[1, 2], [3]], "_active_live_pattern": [3])"), "OK"},
        {load_sets(R"("_live_load_patterns": [[99]])"), "OK"},
        {load_sets(R"("_live_load_patterns": [[1, 2.5]])"),
         "The live-load pattern 1 names a load by no id (2.5)" + ids},
        {load_sets(R"("_live_load_patterns": [[1], [1e300]])"),
         "The live-load pattern 2 names a load by no id (1e+300)" + ids},
        {load_sets(R"("_live_load_patterns": [[NaN]])"), "The live-load pattern 1 names a load by no id (nan)" + ids},
        {load_sets(R"("_live_load_patterns": [["abc"]])"),
         "The live-load pattern 1 names a load by no id (\"abc\")" + ids},
        {load_sets(R"("_live_load_patterns": [[0]])"), "The live-load pattern 1 names a load by no id (0)" + ids},
        {load_sets(R"("_live_load_patterns": ["x"])"),
         "The live-load pattern 1 is not a list of load ids (\"x\")."},
        {load_sets(R"("_live_load_patterns": {"a": 1})"),
         "The live-load patterns are not a list of patterns ({'a': 1})."},
        {load_sets(R"("_active_live_pattern": [3, -Infinity])"),
         "The active live-load pattern names a load by no id (-inf)" + ids},
        // Member roles: the words the drawing writes and reads.
        {roles(R"({"1": "truss"})"), "OK"},
        {roles(R"({"1": "Top"})"), "OK"},
        {roles(R"({"1": "web", "99": "bottom"})"), "OK"},
        {roles(R"({"1": "Magnet"})"), "The member role record of member 1 has an unknown role (\"Magnet\")" + role_words},
        {roles(R"({"1": ""})"), "The member role record of member 1 has an unknown role (\"\")" + role_words},
        {roles(R"({"1": 3})"), "The member role record of member 1 has an unknown role (3)" + role_words},
        {roles(R"({"1": null})"), "The member role record of member 1 has an unknown role (None)" + role_words},
    };
    const std::string before = snapshot();
    for (const auto& [text, result] : cases) EXPECT_EQ(read_result(text), result) << text;
    EXPECT_EQ(snapshot(), before);
}
