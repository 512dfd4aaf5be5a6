// Dimension checks of the predefined structures: the typed-number grammar,
// bound messages, and the four families' records.
#include "model/predefined_params.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/errors.hpp"
#include "solver/cable.hpp"

namespace pd = model::predefined;

namespace {

std::string refusal(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const core::ValueError& e) {
        return e.what();
    }
    return "(accepted)";
}

const pd::SagForLength SAG_FOR_LENGTH = [](std::string_view kind, double span, double rise, double length) {
    return solver::cable::sag_for_length(kind, span, rise, length);
};

pd::Raw cable_raw() {
    return {{"span", "20"}, {"left", "0"}, {"right", "0"}, {"points", "11"},
            {"size", "2"},  {"sag_x", "10"}, {"w", "2"}};
}

}  // namespace

TEST(PredefinedNumber, ReadsTheTypedGrammar) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {{" 12,5 ", 12.5}, {"1,000", 1.0}, {"1_000", 1000.0}, {"+3", 3.0},  {".5", 0.5},
                          {"5.", 5.0},      {"2e3", 2000.0}, {"-0.25", -0.25},   {"1E-2", 0.01}};
    for (const Case& c : cases) EXPECT_EQ(pd::_number(c.text, "Span"), c.value) << c.text;
}

TEST(PredefinedNumber, RefusesWhatIsNoFiniteNumber) {
    for (const char* text : {"1,000.5", "1 000", "12 m", "", "   ", "inf", "-Infinity", "NaN", "1e400", "0x10",
                             "1__0", "_1", "1_", "..5", "e3", "1e", "--1"}) {
        EXPECT_EQ(refusal([&] { pd::_number(text, "Span"); }), "Span: enter a number.") << "'" << text << "'";
    }
}

TEST(PredefinedNumber, WholeNumbersAndBounds) {
    const pd::NumberOptions panels{.integer = true, .low = 1.0, .high = 60.0};
    EXPECT_EQ(pd::_number("6.0", "Number of panels", panels), 6.0);
    EXPECT_EQ(pd::_number("6,0", "Number of panels", panels), 6.0);
    EXPECT_EQ(refusal([&] { pd::_number("6.5", "Number of panels", panels); }),
              "Number of panels: enter a whole number.");
    EXPECT_EQ(refusal([&] { pd::_number("0", "Number of panels", panels); }), "Number of panels: must be at least 1.");
    EXPECT_EQ(refusal([&] { pd::_number("61", "Number of panels", panels); }), "Number of panels: must be 60 or less.");
    // A huge whole value is compared as a double, never converted first.
    EXPECT_EQ(refusal([&] { pd::_number("1e300", "Number of panels", panels); }),
              "Number of panels: must be 60 or less.");
    // Exclusive `above`, checked before the inclusive bounds; bounds in %g.
    EXPECT_EQ(refusal([] { pd::_number("0", "Span", {.above = 0.0}); }), "Span: must be greater than 0.");
    EXPECT_EQ(refusal([] { pd::_number("-0", "Span", {.above = 0.0}); }), "Span: must be greater than 0.");
    EXPECT_EQ(refusal([] { pd::_number("5", "X", {.low = 10.0, .above = 6.0}); }), "X: must be greater than 6.");
    EXPECT_EQ(refusal([] { pd::_number("1", "X", {.low = 0.00001}); }), "(accepted)");
    EXPECT_EQ(refusal([] { pd::_number("0", "X", {.low = 0.00001}); }), "X: must be at least 1e-05.");
    EXPECT_EQ(refusal([] { pd::_number("2e6", "X", {.high = 1234567.0}); }), "X: must be 1.23457e+06 or less.");
    EXPECT_EQ(pd::_number("-360", "A", {.low = -360.0, .high = 360.0}), -360.0);
    EXPECT_EQ(pd::_number("360", "A", {.low = -360.0, .high = 360.0}), 360.0);
}

TEST(PredefinedParams, Beam) {
    pd::BeamParams p = pd::parse_beam({{"span", "4"}, {"over", "0"}, {"a", "not read"}, {"b", "x"}}, true);
    EXPECT_EQ(p.span, 4.0);
    EXPECT_EQ(p.over, 0.0);
    EXPECT_FALSE(p.a || p.b);
    EXPECT_TRUE(p.use_def);

    p = pd::parse_beam({{"span", "6"}, {"over", "1,5"}, {"a", "  "}, {"b", "-360"}}, false);
    EXPECT_FALSE(p.a);
    EXPECT_EQ(p.b, -360.0);
    EXPECT_EQ(p.over, 1.5);
    EXPECT_FALSE(p.use_def);
    p = pd::parse_beam({{"span", "6"}, {"over", "1"}}, false);  // absent angles count as empty
    EXPECT_FALSE(p.a || p.b);

    struct Case {
        pd::Raw raw;
        const char* message;
    };
    const Case cases[] = {
        {{{"span", "0"}, {"over", "-1"}}, "Span: must be greater than 0."},  // the span's message only
        {{{"span", "4"}, {"over", "-1"}}, "Overhang: must be at least 0."},
        {{{"span", "4"}, {"over", "1"}, {"a", "361"}}, "Support A angle: must be 360 or less."},
        {{{"span", "4"}, {"over", "1"}, {"a", "0"}, {"b", "-400"}}, "Support B angle: must be at least -360."},
        {{{"span", "4"}, {"over", "1"}, {"a", "x"}}, "Support A angle: enter a number."},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal([&] { pd::parse_beam(c.raw, false); }), c.message);
    EXPECT_THROW(pd::parse_beam({{"over", "1"}}, true), core::KeyError);
}

TEST(PredefinedParams, Truss) {
    const pd::TrussParams t = pd::parse_truss({{"panels", "6.0"}, {"span", "12"}, {"height", "3"}});
    EXPECT_EQ(t.panels, 6);
    EXPECT_EQ(t.span, 12.0);
    EXPECT_EQ(t.height, 3.0);
    EXPECT_EQ(refusal([] { pd::parse_truss({{"panels", "1e300"}, {"span", "12"}, {"height", "3"}}); }),
              "Number of panels: must be 60 or less.");
    // One panel would be built as two: the form asks for two at least.
    EXPECT_EQ(refusal([] { pd::parse_truss({{"panels", "1"}, {"span", "12"}, {"height", "3"}}); }),
              "Number of panels: must be at least 2.");
    EXPECT_EQ(pd::parse_truss({{"panels", "2"}, {"span", "12"}, {"height", "3"}}).panels, 2);
    EXPECT_EQ(refusal([] { pd::parse_truss({{"panels", "6"}, {"span", ""}, {"height", "3"}}); }),
              "Span: enter a number.");
    EXPECT_EQ(refusal([] { pd::parse_truss({{"panels", "6"}, {"span", "1"}, {"height", "0"}}); }),
              "Height: must be greater than 0.");
}

TEST(PredefinedParams, FrameFieldsByKind) {
    const auto keys = [](std::string_view kind) {
        std::string out;
        for (const auto& f : pd::frame_fields(kind)) out += f.key + ",";
        return out;
    };
    EXPECT_EQ(keys("Portal (1-Bay)"), "bay,height,");
    EXPECT_EQ(keys("Portal (Multi-Bay)"), "bays,bay,height,");
    EXPECT_EQ(keys("Moment Frame (2-Storey)"), "bay,height,");
    EXPECT_EQ(pd::frame_fields("Moment Frame (2-Storey)")[1].label, "Storey height (m)");
    EXPECT_EQ(keys("Moment Frame (Multi-Storey)"), "bays,storeys,bay,height,");
    EXPECT_EQ(keys("Braced Frame"), "bay,height,");
    EXPECT_EQ(keys("Gable Frame"), "bay,height,rise,");
    EXPECT_EQ(keys("something else"), "bay,height,");
    EXPECT_EQ(keys("multi-bay gable"), "bay,height,rise,");  // the earlier key of the table wins
    EXPECT_EQ(pd::FRAME_FIELDS().keys(),
              (std::vector<std::string>{"gable", "multi-bay", "2-storey", "multi-storey", "braced", "portal"}));
}

TEST(PredefinedParams, Frame) {
    const pd::FrameParams f = pd::parse_frame(
        "Moment Frame (Multi-Storey)", {{"bays", "2"}, {"storeys", "3,0"}, {"bay", "6"}, {"height", "3.5"}, {"x", "?"}});
    EXPECT_EQ(f.keys(), (std::vector<std::string>{"bays", "storeys", "bay", "height"}));
    EXPECT_EQ(f.at("storeys"), 3.0);
    EXPECT_EQ(f.at("height"), 3.5);
    // 25 bays are taken as 25 storeys are.
    EXPECT_EQ(pd::parse_frame("Moment Frame (Multi-Storey)", {{"bays", "25"}, {"storeys", "25"}, {"bay", "6"},
                                                                  {"height", "3.5"}})
                  .at("bays"),
              25.0);
    struct Case {
        const char* kind;
        pd::Raw raw;
        const char* message;
    };
    const Case cases[] = {
        // Bays and storeys share one limit, and the refusal says what it is.
        {"Portal (Multi-Bay)", {{"bays", "31"}, {"bay", "6"}, {"height", "4"}},
         "Number of bays: must be 30 or less. A frame from this form has at most 30 bays and 30 storeys."},
        {"Moment Frame (Multi-Storey)",
         {{"bays", "2"}, {"storeys", "31"}, {"bay", "6"}, {"height", "3"}},
         "Number of storeys: must be 30 or less. A frame from this form has at most 30 bays and 30 storeys."},
        {"Moment Frame (Multi-Storey)", {{"bays", "0"}, {"storeys", "2"}, {"bay", "6"}, {"height", "3"}},
         "Number of bays: must be at least 1."},
        {"Portal (1-Bay)", {{"bay", "0"}, {"height", "4"}}, "Bay width (m): must be greater than 0."},
        {"Gable Frame", {{"bay", "8"}, {"height", "4"}, {"rise", "0"}},
         "Ridge rise above the eaves (m): must be greater than 0."},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal([&] { pd::parse_frame(c.kind, c.raw); }), c.message) << c.kind;
}

TEST(PredefinedParams, CableSagMode) {
    pd::Raw raw = cable_raw();
    raw.at("left") = "5";
    raw.at("right") = "2";
    const pd::CableParams c = pd::parse_cable("parabolic", raw, SAG_FOR_LENGTH);
    EXPECT_EQ(c.rise, -3.0);
    EXPECT_EQ(c.points, 11);
    EXPECT_EQ(c.sag, 2.0);
    EXPECT_EQ(c.sag_x, 10.0);
    EXPECT_EQ(c.w, 2.0);

    struct Case {
        const char* key;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"points", "2", "Number of points: must be at least 3."},
        {"points", "102", "Number of points: must be 101 or less."},
        {"w", "-1", "Uniform load: must be at least 0."},
        {"w", "0", "(accepted)"},
        {"left", "-4", "(accepted)"},
        {"sag_x", "0", "Sag location: must be greater than 0."},
        {"sag_x", "20", "Sag location: must lie between the two supports."},
        {"size", "0", "Sag: must be greater than 0."},
    };
    for (const Case& k : cases) {
        pd::Raw r = cable_raw();
        r.at(k.key) = k.text;
        EXPECT_EQ(refusal([&] { pd::parse_cable("parabolic", r, SAG_FOR_LENGTH); }), k.message) << k.key;
    }
    // The sag is checked before the sag location.
    pd::Raw both = cable_raw();
    both.at("size") = "-1";
    both.at("sag_x") = "0";
    EXPECT_EQ(refusal([&] { pd::parse_cable("parabolic", both, SAG_FOR_LENGTH); }), "Sag: must be greater than 0.");
}

TEST(PredefinedParams, CableLengthMode) {
    pd::Raw raw = cable_raw();
    raw.erase("sag_x");
    raw.insert_or_assign("mode", std::string(pd::LENGTH));
    // Exact arc length of a parabola of sag 2 over 20 m: 10·sqrt(1.16) + 25·asinh(0.4).
    raw.at("size") = "20.52121260853689";
    const pd::CableParams c = pd::parse_cable("parabolic", raw, SAG_FOR_LENGTH);
    EXPECT_NEAR(c.sag, 2.0, 1e-9);
    EXPECT_EQ(c.sag_x, 10.0);
    raw.at("size") = "20";
    EXPECT_EQ(refusal([&] { pd::parse_cable("parabolic", raw, SAG_FOR_LENGTH); }),
              "The cable must be longer than the straight distance between its supports (20.000 m).");
    raw.at("size") = "0";
    EXPECT_EQ(refusal([&] { pd::parse_cable("parabolic", raw, SAG_FOR_LENGTH); }),
              "Cable length: must be greater than 0.");
    // Any other mode text means the sag mode.
    pd::Raw other = cable_raw();
    other.insert_or_assign("mode", "total cable length");
    EXPECT_EQ(pd::parse_cable("parabolic", other, SAG_FOR_LENGTH).sag, 2.0);
    EXPECT_EQ(pd::cable_load_label("catenary"), "Self-weight per metre of cable, w (kN/m)");
    EXPECT_EQ(pd::cable_load_label("parabolic"), "Uniform load per horizontal metre, w (kN/m)");
}

// ---- hostile dimensions -------------------------------------------------------------

namespace {

enum class Kind { size, size_or_zero, elevation, distributed, count };

struct Field {
    const char* key;
    const char* label;
    Kind kind;
};

struct Family {
    const char* name;
    pd::Raw raw;
    std::function<void(const pd::Raw&)> parse;
    std::vector<Field> fields;
};

std::vector<Family> families() {
    std::vector<Family> out;
    out.push_back({"beam", {{"span", "4"}, {"over", "1"}, {"a", ""}, {"b", ""}},
                   [](const pd::Raw& r) { pd::parse_beam(r, false); },
                   {{"span", "Span", Kind::size}, {"over", "Overhang", Kind::size_or_zero}}});
    out.push_back({"truss", {{"panels", "6"}, {"span", "12"}, {"height", "3"}},
                   [](const pd::Raw& r) { pd::parse_truss(r); },
                   {{"panels", "Number of panels", Kind::count},
                    {"span", "Span", Kind::size},
                    {"height", "Height", Kind::size}}});
    for (const auto& [kind, fields] : pd::FRAME_FIELDS()) {
        Family f{"frame", {}, {}, {}};
        std::string shown;
        for (const auto& field : fields) {
            f.raw.insert_or_assign(field.key, field.default_text);
            f.fields.push_back({field.key.c_str(), field.label.c_str(),
                                field.key == "bays" || field.key == "storeys" ? Kind::count : Kind::size});
        }
        const std::string k = kind;
        f.parse = [k](const pd::Raw& r) { pd::parse_frame(k, r); };
        out.push_back(std::move(f));
    }
    pd::Raw cable = cable_raw();
    cable.at("span") = "9000";
    out.push_back({"cable", cable, [](const pd::Raw& r) { pd::parse_cable("parabolic", r, SAG_FOR_LENGTH); },
                   {{"span", "Horizontal length", Kind::size},
                    {"left", "Left support elevation", Kind::elevation},
                    {"right", "Right support elevation", Kind::elevation},
                    {"points", "Number of points", Kind::count},
                    {"size", "Sag", Kind::size},
                    {"sag_x", "Sag location", Kind::size},
                    {"w", "Uniform load", Kind::distributed}}});
    pd::Raw by_length = cable;
    by_length.insert_or_assign("mode", std::string(pd::LENGTH));
    by_length.at("size") = "9500";
    out.push_back({"cable by length", by_length,
                   [](const pd::Raw& r) { pd::parse_cable("parabolic", r, SAG_FOR_LENGTH); },
                   {{"size", "Cable length", Kind::size}}});
    return out;
}

}  // namespace

// Every field of every form refuses what no structure can be, naming the
// field as its message always does, and takes the extremes a structure can
// have.
TEST(PredefinedHostile, EveryFieldRefusesWhatNoStructureCanBe) {
    const char* never[] = {"1e300", "-1e300", "NaN", "nan", "inf", "-inf", "", "  ", "abc", "1e400", "12 m"};
    for (const Family& family : families()) {
        ASSERT_EQ(refusal([&] { family.parse(family.raw); }), "(accepted)") << family.name;
        for (const Field& field : family.fields) {
            SCOPED_TRACE(std::string(family.name) + " " + field.key);
            const std::string label = field.label;
            auto typed = [&](const char* text) {
                pd::Raw raw = family.raw;
                raw.at(field.key) = text;
                return refusal([&] { family.parse(raw); });
            };
            for (const char* text : never) EXPECT_TRUE(typed(text).starts_with(label + ": ")) << text << ": " << typed(text);
            switch (field.kind) {
                case Kind::size:
                case Kind::size_or_zero:
                    EXPECT_EQ(typed("10000.5"), label + ": must be 10000 m or less.");
                    EXPECT_EQ(typed("1e300"), label + ": must be 10000 m or less.");
                    EXPECT_EQ(typed("0.0009"), label + (field.kind == Kind::size ? ": must be at least 0.001 m (1 mm)."
                                                                                 : ": must be 0 or at least 0.001 m (1 mm)."));
                    EXPECT_EQ(typed("-0"), field.kind == Kind::size ? label + ": must be greater than 0." : "(accepted)");
                    // A cable's sizes bound each other (the sag lies within the span).
                    if (!std::string(family.name).starts_with("cable")) {
                        EXPECT_EQ(typed("0.001"), "(accepted)");
                    }
                    break;
                case Kind::elevation:
                    EXPECT_EQ(typed("-10000.5"), label + ": must be at least -10000 m.");
                    EXPECT_EQ(typed("10000"), "(accepted)");
                    EXPECT_EQ(typed("-0"), "(accepted)");
                    break;
                case Kind::distributed:
                    EXPECT_EQ(typed("1000001"), label + ": must be 1000000 kN/m or less.");
                    EXPECT_EQ(typed("1000000"), "(accepted)");
                    break;
                case Kind::count: break;
            }
        }
    }
}

TEST(PredefinedHostile, NegativeZeroIsZero) {
    EXPECT_FALSE(std::signbit(pd::_number("-0", "Overhang", {.low = 0.0})));
    EXPECT_FALSE(std::signbit(pd::_number("-0,0", "Left support elevation")));
    EXPECT_FALSE(std::signbit(pd::parse_beam({{"span", "4"}, {"over", "-0"}}, true).over));
}
