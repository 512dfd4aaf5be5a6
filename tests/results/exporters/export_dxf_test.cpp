// The DXF sheet: the writer's exact text, the primitives, the schedule and
// the fitted drawing, checked against hand-worked sheet coordinates.
#include "results/exporters/export_dxf.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <system_error>
#include <vector>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "logic/session.hpp"
#include "platform/os/os.hpp"
#include "utils/test_support.hpp"

namespace {

namespace dxf = results::exporters::export_dxf;
using dxf::detail::Dxf;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// One entity read back from the writer's group pairs.
struct Entity {
    std::string type, layer;
    std::vector<std::pair<int, std::string>> pairs;  // after code 8
    std::string value(int code) const {
        for (const auto& [c, v] : pairs) {
            if (c == code) return v;
        }
        return "<missing>";
    }
    double number(int code) const { return std::stod(value(code)); }
};

std::vector<Entity> entities(const Dxf& w) {
    std::vector<Entity> out;
    const auto& g = w.groups();
    for (std::size_t i = 0; i + 1 < g.size(); i += 2) {
        const int code = std::stoi(g[i]);
        if (code == 0) {
            out.push_back({g[i + 1], "", {}});
        } else if (code == 8) {
            out.back().layer = g[i + 1];
        } else {
            out.back().pairs.emplace_back(code, g[i + 1]);
        }
    }
    return out;
}

// Entities of a finished file (between ENTITIES and its ENDSEC).
std::vector<Entity> entities(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    Dxf w;
    std::size_t i = 22;  // past the header
    for (; i + 4 < lines.size(); i += 2) w.add(std::stoi(lines[i]), lines[i + 1]);
    return entities(w);
}

std::vector<Entity> texts(const std::vector<Entity>& all) {
    std::vector<Entity> out;
    for (const Entity& e : all) {
        if (e.type == "TEXT") out.push_back(e);
    }
    return out;
}

const Entity* text_named(const std::vector<Entity>& all, const std::string& value) {
    for (const Entity& e : all) {
        if (e.type == "TEXT" && e.value(1) == value) return &e;
    }
    return nullptr;
}

const std::string EMPTY_FILE =
    "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n9\n$DWGCODEPAGE\n3\nANSI_1252\n9\n$INSUNITS\n70\n4\n"
    "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n";

// ---- writer ---------------------------------------------------------------------

TEST(DxfWriter, EntitiesAreWrittenBetweenTheFixedHeaderAndFooter) {
    Dxf w;
    EXPECT_EQ(w.finish(), EMPTY_FILE);

    w.line(0, 0, 10, 5);
    w.text(12.5, 7, "N1");
    w.circle(100, 50, 3);
    const std::string body =
        "0\nLINE\n8\n0\n10\n0.0000\n20\n0.0000\n11\n10.0000\n21\n5.0000\n"
        "0\nTEXT\n8\nTEXT\n10\n12.5000\n20\n7.0000\n40\n2.5000\n1\nN1\n"
        "0\nCIRCLE\n8\nSECTION\n10\n100.0000\n20\n50.0000\n40\n3.0000\n";
    const std::string expected = EMPTY_FILE.substr(0, EMPTY_FILE.size() - 15) + body + "0\nENDSEC\n0\nEOF\n";
    EXPECT_EQ(w.finish(), expected);
    EXPECT_EQ(w.finish(), expected);  // finish leaves the writer as it was

    w.text(0, 0, "");  // an empty text still has its value line
    EXPECT_THAT(w.finish(), ::testing::EndsWith("\n1\n\n0\nENDSEC\n0\nEOF\n"));
}

TEST(DxfWriter, NumbersHaveFourDecimalsRoundedFromTheBinaryValue) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {1.23456, "1.2346"},
        {2.00005, "2.0000"},  // binary value just below the tie
        {1.00005, "1.0001"},  // just above
        {0.03125, "0.0312"},  // exact tie, to even
        {-0.00001, "-0.0000"},
        {-0.0, "-0.0000"},
        {1e7, "10000000.0000"},
        {3, "3.0000"},
        {330.2, "330.2000"},
        {-12.34565, "-12.3456"},  // binary -12.345649999…
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dxf::detail::_dxf_number(c.value), c.text);
    }
    // Under a decimal-comma locale the point stays.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        EXPECT_EQ(dxf::detail::_dxf_number(2.5), "2.5000");
        std::setlocale(LC_NUMERIC, saved.c_str());
    }
    EXPECT_THROW(dxf::detail::_dxf_number(std::numeric_limits<double>::quiet_NaN()), core::ValueError);
    EXPECT_THROW(dxf::detail::_dxf_number(-std::numeric_limits<double>::infinity()), core::ValueError);
}

TEST(DxfWriter, TextKeepsWindows1252EscapesEveryOtherCharacterAndFitsOneValue) {
    struct Case {
        const char* name;
        std::string in, out;
    } cases[] = {
        {"line breaks", "A\r\nB", "A  B"},
        {"code page 1252", "Ø 20 ° ² · — €", "Ø 20 ° ² · — €"},
        {"the rest of 0x80-0x9F", "‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–˜™š›œžŸ", "‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–˜™š›œžŸ"},
        {"greek", "σ = 5", "\\U+03C3 = 5"},
        {"infinity", "∞", "\\U+221E"},
        {"latin extended", "Ā", "\\U+0100"},
        {"C1 control", "\xC2\x81", "\\U+0081"},
        {"line separator", "\xE2\x80\xA8", "\\U+2028"},
        {"next line", "\xC2\x85", "\\U+0085"},
        {"astral", "\xF0\x9D\x9C\x8E", "\\U+D835\\U+DF0E"},  // U+1D70E
        {"tab", "a\tb", "a^Ib"},
        // "%%" and a letter is a special code: each percent sign of a run is
        // written as the code of one; a lone one stays as it is.
        {"percent codes", "%%d %%c %%p %%u %%o %%% %%123 %%",
         "%%%%%%d %%%%%%c %%%%%%p %%%%%%u %%%%%%o %%%%%%%%% %%%%%%123 %%%%%%"},
        {"lone percent signs", "50% of 7%, % %d", "50% of 7%, % %d"},
        {"percent run past the end", std::string(250, 'x') + "%%", std::string(250, 'x') + "%%%"},
        // A backslash a reader would take for an escape is escaped itself.
        {"backslashes", "\\U+0041 \\u+00e9 \\U+12 \\x \\", "\\U+005CU+0041 \\U+005Cu+00e9 \\U+12 \\x \\"},
        // A caret and the next character would read as a control character.
        {"carets", "m^2 ^J ^", "m^ 2 ^ J ^ "},
        {"other controls", "a\x01\x1B\x1F" "b\x7F", "ab\x7F"},
        {"noncharacters", "A\uFFFE\uFFFF\uFDD0\U0001FFFF" "B", "AB"},
        // One U+FFFD per byte that is no part of valid UTF-8.
        {"invalid UTF-8", "\xFF|\xC3|\xED\xA0\x80|\xC0\xAF", "\\U+FFFD|\\U+FFFD|\\U+FFFD\\U+FFFD\\U+FFFD|\\U+FFFD\\U+FFFD"},
        // 255 characters at most, an escape kept whole: 250 + "σ" (7) is
        // too long, 248 + "σ" just fits.
        {"255 characters", std::string(300, 'x'), std::string(255, 'x')},
        {"escape past the end", std::string(250, 'x') + "\u03c3", std::string(250, 'x')},
        {"escape at the end", std::string(248, 'x') + "\u03c3x", std::string(248, 'x') + "\\U+03C3"},
        {"caret past the end", std::string(254, 'x') + "^", std::string(254, 'x')},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dxf::detail::_dxf_text(c.in), c.out);
    }
}

TEST(DxfWriter, FileEncodingIsStrictWindows1252) {
    EXPECT_EQ(dxf::encode_cp1252("A€Ÿ\xC2\xA0ÿ\\U+03C3"), "A\x80\x9F\xA0\xFF\\U+03C3");
    EXPECT_THROW(dxf::encode_cp1252("σ"), core::ValueError);
    EXPECT_THROW(dxf::encode_cp1252("\xC2\x81"), core::ValueError);  // 0x81 has no character
}

// ---- primitives -----------------------------------------------------------------

TEST(DxfPrimitives, RectangleGoesRoundFromTheBottomEdge) {
    Dxf w;
    dxf::detail::_rect(w, 5, 1, 2, 4);  // left > right: nothing is swapped
    std::vector<std::array<double, 4>> lines;
    for (const Entity& e : entities(w)) {
        EXPECT_EQ(e.layer, "BORDER");
        lines.push_back({e.number(10), e.number(20), e.number(11), e.number(21)});
    }
    EXPECT_THAT(lines, ElementsAre(std::array<double, 4>{5, 1, 2, 1}, std::array<double, 4>{2, 1, 2, 4},
                                   std::array<double, 4>{2, 4, 5, 4}, std::array<double, 4>{5, 4, 5, 1}));
}

TEST(DxfPrimitives, ArrowBarbsTrailBehindTheTip) {
    // 2.2·cos(2.55) = −1.82612, 2.2·sin(2.55) = 1.22690.
    struct Case {
        double x, y, direction;
        std::vector<std::string> ends;  // x, y of barb 1, then barb 2
    } cases[] = {
        {0, 0, 0, {"-1.8261", "1.2269", "-1.8261", "-1.2269"}},
        {10, 0, std::numbers::pi, {"11.8261", "-1.2269", "11.8261", "1.2269"}},
        {0, 0, std::numbers::pi / 2, {"-1.2269", "-1.8261", "1.2269", "-1.8261"}},
    };
    for (const Case& c : cases) {
        Dxf w;
        dxf::detail::_arrow(w, c.x, c.y, c.direction);
        const auto all = entities(w);
        ASSERT_EQ(all.size(), 2u);
        std::vector<std::string> ends;
        for (const Entity& e : all) {
            EXPECT_EQ(e.layer, "DIM");
            EXPECT_EQ(e.number(10), c.x);
            EXPECT_EQ(e.number(20), c.y);
            ends.push_back(e.value(11));
            ends.push_back(e.value(21));
        }
        EXPECT_EQ(ends, c.ends);
    }
}

TEST(DxfPrimitives, DimensionsDrawSevenLinesAndTheirText) {
    struct Case {
        const char* name;
        bool horizontal;
        double a, b, source, line;
        std::string value;
        double text_x, text_y;
    } cases[] = {
        // Half-width max(4, 0.68·19) = 12.92: 100 − 12.92.
        {"19 characters", true, 50, 150, 36, 24, "OVERALL WIDTH = 7 m", 87.08, 26.5},
        {"empty text", true, 50, 150, 36, 24, "", 96.0, 26.5},
        // "σσσσσσσσ" is 8 characters (4 escapes would be 32): 100 − 5.44.
        {"escaped characters count once", true, 50, 150, 0, 0, "σσσσσσσσ", 94.56, 2.5},
        {"vertical", false, 40, 100, 31, 20, "OVERALL HEIGHT = 3 m", 22.5, 70.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dxf w;
        if (c.horizontal) {
            dxf::detail::_horizontal_dimension(w, c.a, c.b, c.source, c.line, c.value);
        } else {
            dxf::detail::_vertical_dimension(w, c.a, c.b, c.source, c.line, c.value);
        }
        const auto all = entities(w);
        ASSERT_EQ(all.size(), 8u);
        for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(all[i].type, "LINE");
        for (const Entity& e : all) EXPECT_EQ(e.layer, "DIM");
        // The extension lines run from the source to the dimension line.
        const auto& ext = all[0];
        if (c.horizontal) {
            EXPECT_EQ(ext.number(10), c.a);
            EXPECT_EQ(ext.number(20), c.source);
            EXPECT_EQ(ext.number(21), c.line);
            EXPECT_EQ(all[2].number(20), c.line);  // dimension line
            EXPECT_EQ(all[2].number(11), c.b);
        } else {
            EXPECT_EQ(ext.number(10), c.source);
            EXPECT_EQ(ext.number(11), c.line);
            EXPECT_EQ(all[2].number(10), c.line);
            EXPECT_EQ(all[2].number(21), c.b);
        }
        EXPECT_EQ(all[7].type, "TEXT");
        EXPECT_NEAR(all[7].number(10), c.text_x, 1e-9);
        EXPECT_NEAR(all[7].number(20), c.text_y, 1e-9);
        EXPECT_EQ(all[7].value(40), "2.5000");
    }
}

TEST(DxfPrimitives, LengthTextReadsLikeAPlainNumber) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {6, "6"},           {2.5, "2.5"},       {1e-9, "0"},           {10.0, "10"},
        {7.25, "7.25"},     {12345.6789, "12345.7"}, {0.1234567, "0.123457"}, {2.0000004, "2"},
        {1234567, "1.23457e+06"}, {0.0015, "0.0015"}, {0.0007, "0.001"},  {0.0004, "0"},
        {0.001, "0.001"},   {0.0005, "0.001"},  {999999.5, "1e+06"},   {-1e-9, "0"},
        {-2.5, "-2.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dxf::detail::_length_text(c.value), c.text);
    }
}

// ---- schedule rows and sketches ---------------------------------------------------

logic::Material material(std::int64_t id, std::string name, double E) {
    return logic::Material(id, std::move(name), "Steel", E, 78.5);
}

logic::SectionPtr section(std::int64_t id, std::string name, std::string type,
                          core::Value params = core::Value::Map{}) {
    return std::make_shared<logic::Section>(id, std::move(name), std::move(type), std::move(params));
}

TEST(DxfSchedule, RowsGroupMembersByMaterialAndSectionIds) {
    EXPECT_TRUE(dxf::detail::_property_rows({}).empty());

    const auto m1 = material(1, "M1", 200000);
    const auto s1 = section(1, "S1", "rectangle");
    const auto s2 = section(2, "S2", "circle");
    {
        const dxf::Assignments a{{7, {m1, s1}}, {3, {m1, s1}}, {12, {m1, s1}}};
        const auto rows = dxf::detail::_property_rows(a);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_THAT(rows[0].members, ElementsAre(3, 7, 12));
    }
    {
        const dxf::Assignments a{{1, {m1, s1}}, {2, {m1, s2}}, {3, {m1, s1}}};
        const auto rows = dxf::detail::_property_rows(a);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_THAT(rows[0].members, ElementsAre(1, 3));
        EXPECT_EQ(rows[0].section, s1);
        EXPECT_THAT(rows[1].members, ElementsAre(2));
    }
    {
        // Material without section, section without material, neither: three keys.
        const dxf::Assignments a{{1, {m1, nullptr}}, {2, {std::nullopt, s1}}, {3, {std::nullopt, nullptr}},
                                 {4, {std::nullopt, nullptr}}};
        const auto rows = dxf::detail::_property_rows(a);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_THAT(rows[2].members, ElementsAre(3, 4));
    }
    {
        // Records are grouped by id: the first member's record is shown.
        const dxf::Assignments a{{1, {material(5, "First", 1), s1}}, {2, {material(5, "Second", 2), s1}}};
        const auto rows = dxf::detail::_property_rows(a);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].material->name, "First");
    }
}

std::vector<std::array<double, 4>> line_coordinates(const std::vector<Entity>& all) {
    std::vector<std::array<double, 4>> out;
    for (const Entity& e : all) out.push_back({e.number(10), e.number(20), e.number(11), e.number(21)});
    return out;
}

TEST(DxfSchedule, SketchIsACircleAnIOrARectangle) {
    const std::vector<std::array<double, 4>> i_lines{
        {0, 0, 22, 0},   {0, -16, 22, -16},    {0, 0, 0, -3},        {22, 0, 22, -3},
        {0, -16, 0, -13}, {22, -16, 22, -13}, {8.8, -3, 8.8, -13}, {13.2, -3, 13.2, -13}};
    const std::vector<std::array<double, 4>> box{
        {0, -16, 22, -16}, {22, -16, 22, 0}, {22, 0, 0, 0}, {0, 0, 0, -16}};
    for (const char* type : {"circle", "Circle", "CIRCLE"}) {
        SCOPED_TRACE(type);
        Dxf w;
        const auto s = section(1, "C", type);
        dxf::detail::_section_shape(w, s.get(), 220, 174);
        const auto all = entities(w);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].type, "CIRCLE");
        EXPECT_EQ(all[0].layer, "SECTION");
        EXPECT_EQ(all[0].value(10), "231.0000");
        EXPECT_EQ(all[0].value(20), "166.0000");
        EXPECT_EQ(all[0].value(40), "8.0000");
    }
    for (const char* type : {"i-section", "I-Section", "wide flange", "wide flange (w)", "i", "h-section"}) {
        SCOPED_TRACE(type);
        Dxf w;
        const auto s = section(1, "I", type);
        dxf::detail::_section_shape(w, s.get(), 0, 0);
        EXPECT_EQ(line_coordinates(entities(w)), i_lines);
    }
    // Tees, angles and parabolic sections hold an "i" but are not I-beams.
    for (const char* type : {"rectangle", "rhs", "shs", "chs", "channel", "double-angle", "custom", "t-section",
                             "l-section", "parabolic", ""}) {
        SCOPED_TRACE(type);
        Dxf w;
        const auto s = section(1, "R", type);
        dxf::detail::_section_shape(w, s.get(), 0, 0);
        const auto all = entities(w);
        for (const Entity& e : all) EXPECT_EQ(e.layer, "SECTION");
        EXPECT_EQ(line_coordinates(all), box);
    }
    Dxf none;
    dxf::detail::_section_shape(none, nullptr, 0, 0);
    EXPECT_EQ(line_coordinates(entities(none)), box);
}

// ---- the sheet ------------------------------------------------------------------

draw::DrawingStore drawing(std::vector<draw::NodeRow> nodes, std::vector<draw::MemberRow> members) {
    draw::DrawingStore dg;
    dg.nodes = std::move(nodes);
    dg.members = std::move(members);
    return dg;
}

// Portal frame, metres with y downward: columns 5 m, beam 10 m.
draw::DrawingStore portal() {
    return drawing({{1, 0, 0}, {2, 0, -5}, {3, 10, -5}, {4, 10, 0}},
                   {{1, 0, 0, 0, -5}, {2, 0, -5, 10, -5}, {3, 10, -5, 10, 0}});
}

TEST(DxfSheet, WithoutJointsOrMembersThereIsNoSheetAndNoFile) {
    utils_test::ScratchDir dir;
    const auto target = dir / "sheet.dxf";
    const draw::DrawingStore cases[] = {
        draw::DrawingStore{},
        drawing({{1, 0, 0}, {2, 5, 0}}, {}),
        drawing({}, {{1, 0, 0, 5, 0}}),
    };
    for (const auto& dg : cases) {
        try {
            dxf::export_dxf(dg, {}, target);
            ADD_FAILURE() << "no error";
        } catch (const core::ValueError& e) {
            EXPECT_EQ(std::string(e.what()), dxf::NO_MEMBERS);
        }
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

TEST(DxfSheet, PortalFrameIsFittedIntoTheDrawingArea) {
    const auto all = entities(dxf::build_dxf(portal()));

    // The order of the sheet: frames, title block, members with labels,
    // joints with labels, the two dimensions, headings, schedule message.
    std::vector<std::string> order;
    for (const Entity& e : all) order.push_back(e.type + " " + e.layer);
    std::vector<std::string> expected(8, "LINE BORDER");
    expected.insert(expected.end(), 3, "TEXT TITLE");
    for (int m = 0; m < 3; ++m) expected.insert(expected.end(), {"LINE STRUCTURE", "TEXT LABEL"});
    for (int n = 0; n < 4; ++n) expected.insert(expected.end(), {"CIRCLE NODE", "TEXT LABEL"});
    for (int d = 0; d < 2; ++d) {
        expected.insert(expected.end(), 7, "LINE DIM");
        expected.push_back("TEXT DIM");
    }
    expected.insert(expected.end(), {"TEXT TITLE", "TEXT TITLE", "TEXT TEXT"});
    EXPECT_EQ(order, expected);

    // Frames: the sheet edge, then the inner frame 10 mm inside.
    EXPECT_EQ(line_coordinates({all.begin(), all.begin() + 8}),
              (std::vector<std::array<double, 4>>{{0, 0, 330.2, 0},
                                                  {330.2, 0, 330.2, 215.9},
                                                  {330.2, 215.9, 0, 215.9},
                                                  {0, 215.9, 0, 0},
                                                  {10, 10, 320.2, 10},
                                                  {320.2, 10, 320.2, 205.9},
                                                  {320.2, 205.9, 10, 205.9},
                                                  {10, 205.9, 10, 10}}));

    // Scale min(176/10, 138/5) = 17.6: (0,0) → (31, 36), (0,−5) → (31, 124),
    // (10,−5) → (207, 124), (10,0) → (207, 36).
    std::vector<std::string> circles;
    for (const Entity& e : all) {
        if (e.type == "CIRCLE") circles.push_back(e.value(10) + "," + e.value(20) + " r" + e.value(40));
    }
    EXPECT_THAT(circles, ElementsAre("31.0000,36.0000 r1.2500", "31.0000,124.0000 r1.2500",
                                     "207.0000,124.0000 r1.2500", "207.0000,36.0000 r1.2500"));
    // The letters of the canvas, by x then y: A (0, 0), B (0, 5), C (10, 0),
    // D (10, 5).  The beam BD (member 2) from (31, 124) to (207, 124),
    // labelled at its middle + (2, 2); joint 3 is D.
    EXPECT_EQ(all[13].value(10), "31.0000");
    EXPECT_EQ(all[13].value(21), "124.0000");
    EXPECT_EQ(all[13].value(11), "207.0000");
    EXPECT_EQ(text_named(all, "M2"), nullptr);
    EXPECT_EQ(text_named(all, "N3"), nullptr);
    const Entity* m2 = text_named(all, "BD");
    ASSERT_NE(m2, nullptr);
    EXPECT_EQ(m2->value(10), "121.0000");
    EXPECT_EQ(m2->value(20), "126.0000");
    EXPECT_EQ(m2->value(40), "2.2000");
    for (const char* name : {"AB", "CD", "A", "B", "C"}) EXPECT_NE(text_named(all, name), nullptr) << name;
    const Entity* n3 = text_named(all, "D");
    ASSERT_NE(n3, nullptr);
    EXPECT_EQ(n3->value(10), "209.0000");
    EXPECT_EQ(n3->value(20), "126.0000");

    // Width dimension line at y 24 from x 31 to 207; text centred less
    // 0.68·20 = 13.6: 119 − 13.6 = 105.4, 2.5 above the line.
    EXPECT_EQ(all[27].value(10), "31.0000");
    EXPECT_EQ(all[27].value(20), "24.0000");
    EXPECT_EQ(all[27].value(11), "207.0000");
    const Entity* width = text_named(all, "OVERALL WIDTH = 10 m");
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->value(10), "105.4000");
    EXPECT_EQ(width->value(20), "26.5000");
    // Height dimension line at x 18 from y 36 to 124; text at (20.5, 80).
    EXPECT_EQ(all[35].value(10), "18.0000");
    EXPECT_EQ(all[35].value(20), "36.0000");
    EXPECT_EQ(all[35].value(21), "124.0000");
    const Entity* height = text_named(all, "OVERALL HEIGHT = 5 m");
    ASSERT_NE(height, nullptr);
    EXPECT_EQ(height->value(10), "20.5000");
    EXPECT_EQ(height->value(20), "80.0000");

    struct Fixed {
        const char* text;
        const char* x;
        const char* y;
        const char* height;
    } fixed[] = {
        {"QUORVANE CAD STRUCTURAL DRAWING", "13.0000", "199.9000", "4.0000"},
        {"Generated at Quorvane", "247.2000", "16.0000", "2.5000"},
        {"LONG BOND / LEGAL LANDSCAPE", "247.2000", "21.0000", "2.2000"},
        {"DRAWN GEOMETRY AND OVERALL DIMENSIONS", "31.0000", "182.0000", "2.8000"},
        {"SECTION / MATERIAL SCHEDULE", "220.0000", "182.0000", "3.0000"},
        {"No section/material assignments recorded.", "220.0000", "174.0000", "2.5000"},
    };
    for (const Fixed& f : fixed) {
        SCOPED_TRACE(f.text);
        const Entity* e = text_named(all, f.text);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->value(10), f.x);
        EXPECT_EQ(e->value(20), f.y);
        EXPECT_EQ(e->value(40), f.height);
    }
}

TEST(DxfSheet, LabelsSitBesideTheirMemberAndJoint) {
    // Joints 176 m apart set the scale to 1 mm per metre, and the largest
    // joint y is 0: point(x, y) = (31 + x, 36 − y).
    const auto all = entities(dxf::build_dxf(drawing({{1, 0, 0}, {2, 176, 0}, {3, 9, -14}}, {{12, 9, -14, 29, -14}})));
    EXPECT_EQ(all[11].type, "LINE");
    EXPECT_EQ(line_coordinates({all[11]}), (std::vector<std::array<double, 4>>{{40, 50, 60, 50}}));
    const Entity* m12 = text_named(all, "M12");
    ASSERT_NE(m12, nullptr);
    EXPECT_EQ(m12->value(10), "52.0000");
    EXPECT_EQ(m12->value(20), "52.0000");
    EXPECT_EQ(all[17].type, "CIRCLE");
    EXPECT_EQ(all[17].value(10), "40.0000");
    EXPECT_EQ(all[17].value(20), "50.0000");
    // Member 12 ends where no joint stands: it keeps its drawing id.  No
    // member reaches a joint, so they are lettered by x: A, B (joint 3), C.
    const Entity* n3 = text_named(all, "B");
    ASSERT_NE(n3, nullptr);
    EXPECT_EQ(n3->value(10), "42.0000");
    EXPECT_EQ(n3->value(20), "52.0000");
}

TEST(DxfSheet, DimensionsOnlyForAnExtentThatIsThere) {
    struct Case {
        const char* name;
        draw::DrawingStore dg;
        bool has_width, has_height;
        const char* far_joint_x;  // sheet x of the last joint
        const char* far_joint_y;
    } cases[] = {
        // 176/8 = 22 mm per metre; the beam lies on y 36.
        {"beam", drawing({{1, 0, 2}, {2, 8, 2}}, {{1, 0, 2, 8, 2}}), true, false, "207.0000", "36.0000"},
        // 138/6 = 23 mm per metre; the top joint (y −6) is 138 mm up.
        {"column", drawing({{1, 3, 0}, {2, 3, -6}}, {{1, 3, 0, 3, -6}}), false, true, "31.0000", "174.0000"},
        // Scale 138/1e-9: everything on (31, 36).
        {"one point", drawing({{1, 4, 4}, {2, 4, 4}}, {{1, 4, 4, 4, 4}}), false, false, "31.0000", "36.0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto all = entities(dxf::build_dxf(c.dg));
        bool width = false, height = false;
        std::vector<const Entity*> joints;
        for (const Entity& e : all) {
            if (e.type == "TEXT" && e.value(1).starts_with("OVERALL WIDTH")) width = true;
            if (e.type == "TEXT" && e.value(1).starts_with("OVERALL HEIGHT")) height = true;
            if (e.type == "CIRCLE") joints.push_back(&e);
        }
        EXPECT_EQ(width, c.has_width);
        EXPECT_EQ(height, c.has_height);
        ASSERT_EQ(joints.size(), 2u);
        EXPECT_EQ(joints[0]->value(10), "31.0000");
        EXPECT_EQ(joints[0]->value(20), "36.0000");
        EXPECT_EQ(joints[1]->value(10), c.far_joint_x);
        EXPECT_EQ(joints[1]->value(20), c.far_joint_y);
    }
}

TEST(DxfSheet, ScheduleListsFiveRowsThenSaysTheRestIsOmitted) {
    core::Value dims = core::Value::Map{};
    dims["b_mm"] = 300;
    dims["h_mm"] = 500.0;
    dims["note"] = 1;
    const auto rect = section(1, "R300x500", "rectangle", dims);
    const auto steel = material(1, "Steel", 200000);
    const auto stiff = material(2, "Stiff", 1000000);

    dxf::Assignments five{{1, {steel, rect}},           {2, {std::nullopt, nullptr}}, {3, {stiff, nullptr}},
                          {4, {steel, nullptr}},        {5, {std::nullopt, rect}},    {6, {steel, rect}}};
    const auto rows5 = texts(entities(dxf::build_dxf(portal(), five)));
    auto row_texts = [](const std::vector<Entity>& all) {
        std::vector<std::string> out;
        for (const Entity& e : all) {
            if (e.value(10) == "247.0000") out.push_back(e.value(20) + " " + e.value(40) + " " + e.value(1));
        }
        return out;
    };
    EXPECT_THAT(row_texts(rows5),
                ElementsAreArray<std::string>({
                    "173.0000 2.2000 Members: AB, M6",  // members 4 to 6 are not drawn
                    "168.0000 2.2000 Section: R300x500 (rectangle)",
                    "163.0000 2.0000 b=300 mm, h=500 mm",
                    "158.0000 2.2000 Material: Steel",
                    "153.0000 2.0000 E = 200000 MPa",
                    "139.0000 2.2000 Members: BD",
                    "134.0000 2.2000 Section: No section ()",
                    "129.0000 2.0000 Section dimensions: not specified",
                    "124.0000 2.2000 Material: No material",
                    "105.0000 2.2000 Members: CD",
                    "100.0000 2.2000 Section: No section ()",
                    "95.0000 2.0000 Section dimensions: not specified",
                    "90.0000 2.2000 Material: Stiff",
                    "85.0000 2.0000 E = 1e+06 MPa",
                    "71.0000 2.2000 Members: M4",
                    "66.0000 2.2000 Section: No section ()",
                    "61.0000 2.0000 Section dimensions: not specified",
                    "56.0000 2.2000 Material: Steel",
                    "51.0000 2.0000 E = 200000 MPa",
                    "37.0000 2.2000 Members: M5",
                    "32.0000 2.2000 Section: R300x500 (rectangle)",
                    "27.0000 2.0000 b=300 mm, h=500 mm",
                    "22.0000 2.2000 Material: No material",
                }));
    EXPECT_EQ(text_named(rows5, std::string(dxf::SCHEDULE_OMITTED)), nullptr);
    EXPECT_EQ(text_named(rows5, std::string(dxf::NO_ASSIGNMENTS)), nullptr);

    // A sixth group: its place (y 4) takes the message, and nothing of it is drawn.
    dxf::Assignments six = five;
    six.insert_or_assign(7, logic::MemberProperties{stiff, rect});
    const auto all6 = entities(dxf::build_dxf(portal(), six));
    const auto rows6 = texts(all6);
    const Entity* omitted = text_named(rows6, std::string(dxf::SCHEDULE_OMITTED));
    ASSERT_NE(omitted, nullptr);
    EXPECT_EQ(omitted->value(10), "220.0000");
    EXPECT_EQ(omitted->value(20), "4.0000");
    EXPECT_EQ(omitted->value(40), "2.2000");
    EXPECT_EQ(row_texts(rows6), row_texts(rows5));
    int sketches = 0;
    for (const Entity& e : all6) sketches += e.layer == "SECTION";
    EXPECT_EQ(sketches, 5 * 4);  // five rectangles
}

TEST(DxfSheet, UserTextsCannotBreakTheGroupStructure) {
    const auto named = section(1, "Beam\r\n0\r\nEOF σ", "i-section");
    const std::string text = dxf::build_dxf(portal(), {{1, {material(1, "Stahl Ø", 210000), named}}});
    const auto all = entities(text);
    ASSERT_NE(text_named(all, "Section: Beam  0  EOF \\U+03C3 (i-section)"), nullptr);
    EXPECT_NE(text_named(all, "Material: Stahl Ø"), nullptr);
    EXPECT_EQ(all.back().type, "TEXT");  // the EOF in the name ended nothing
    EXPECT_THAT(text, ::testing::EndsWith("\n0\nENDSEC\n0\nEOF\n"));
}

TEST(DxfSheet, DimensionThatIsNotANumberStopsTheBuild) {
    core::Value dims = core::Value::Map{};
    dims["b_mm"] = "wide";
    EXPECT_THROW(dxf::build_dxf(portal(), {{1, {std::nullopt, section(1, "S", "rectangle", dims)}}}),
                 core::ValueError);
    dims["b_mm"] = core::Value::List{};
    EXPECT_THROW(dxf::build_dxf(portal(), {{1, {std::nullopt, section(1, "S", "rectangle", dims)}}}),
                 core::TypeError);
    dims["b_mm"] = "250";  // numeric text reads as its number
    EXPECT_NE(dxf::build_dxf(portal(), {{1, {std::nullopt, section(1, "S", "rectangle", dims)}}})
                  .find("\nb=250 mm\n"),
              std::string::npos);
}

// ---- the file -------------------------------------------------------------------

TEST(DxfFile, ExportWritesTheSheetInWindows1252) {
    utils_test::ScratchDir dir;
    const auto target = dir / "portal.dxf";
    platform::os::write_file_atomic(target, "old drawing");
    const dxf::Assignments a{{2, {material(1, "Träger σ", 210000), section(1, "Ø 20", "circle")}}};
    dxf::export_dxf(portal(), a, target);

    const std::string bytes = platform::os::read_file(target);
    EXPECT_EQ(bytes, dxf::encode_cp1252(dxf::build_dxf(portal(), a)));
    EXPECT_NE(bytes.find("\nMaterial: Tr\xE4ger \\U+03C3\n"), std::string::npos);
    EXPECT_NE(bytes.find("\nSection: \xD8 20 (circle)\n"), std::string::npos);
#ifndef _WIN32
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
#endif
    // Only the target is left in the folder.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1);
}

TEST(DxfFile, FailedBuildOrWriteLeavesTheOldFile) {
    utils_test::ScratchDir dir;
    const auto target = dir / "sheet.dxf";
    platform::os::write_file_atomic(target, "old drawing");
    EXPECT_THROW(dxf::export_dxf(drawing({}, {}), {}, target), core::ValueError);
    // Coordinates too large for the sheet's numbers.
    const double huge = std::numeric_limits<double>::max();
    EXPECT_THROW(dxf::export_dxf(drawing({{1, -huge, 0}, {2, huge, 0}}, {{1, -huge, 0, huge, 0}}), {}, target),
                 core::ValueError);
    EXPECT_EQ(platform::os::read_file(target), "old drawing");

    EXPECT_THROW(dxf::export_dxf(portal(), {}, dir / "missing" / "sheet.dxf"), std::system_error);
}

// A section read from a project whose dimensions are no numbers ("", "abc",
// null) draws its schedule row with the dimensions that are numbers.
TEST(DxfSheet, ASectionReadWithDimensionsThatAreNoNumbersDrawsTheOthers) {
    logic::reset_stores();
    (void)logic::load_session(core::json::parse(R"({"member_section": {"1": 1}, "sections": [{"id": 1,
      "name": "R", "type": "rectangle", "params": {"b_mm": "", "h_mm": "abc", "t_mm": null, "d_mm": 300},
      "A_mm2": 30000.0, "Ixx_mm4": 225000000.0}]})"));
    std::string text;
    ASSERT_NO_THROW(text = dxf::build_dxf(portal(), logic::member_property_assignments()));
    EXPECT_NE(text.find("\nd=300 mm\n"), std::string::npos);
    logic::reset_stores();
}

}  // namespace
