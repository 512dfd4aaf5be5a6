#include "core/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/errors.hpp"

using core::Value;
namespace json = core::json;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

std::string parse_error(const std::string& text) {
    try {
        (void)json::parse(text);
    } catch (const core::ValueError& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

TEST(JsonRead, ValuesAndKinds) {
    const Value v = json::parse(
        R"( {"i": -12, "r": 1.5, "e": 1E2, "z": -0.0, "t": "x", "b": [true, false, null], "o": {}} )");
    EXPECT_EQ(v.get("i").as_int(), -12);
    EXPECT_EQ(v.get("r").as_real(), 1.5);
    EXPECT_TRUE(v.get("e").is_real());  // an exponent makes a real
    EXPECT_EQ(v.get("e").as_real(), 100.0);
    EXPECT_TRUE(std::signbit(v.get("z").as_real()));
    EXPECT_EQ(v.get("t").as_text(), "x");
    EXPECT_EQ(v.get("b"), Value(Value::List{true, false, Value()}));
    EXPECT_TRUE(v.get("o").is_map());
    EXPECT_EQ(v.get("o").size(), 0u);

    EXPECT_EQ(json::parse("42").as_int(), 42);  // any value at the top
    EXPECT_EQ(json::parse("\"s\"").as_text(), "s");
    EXPECT_EQ(json::parse("9223372036854775807").as_int(),
              std::numeric_limits<std::int64_t>::max());
    const Value big = json::parse("123456789012345678901234567890");
    EXPECT_TRUE(big.is_real());
    EXPECT_EQ(big.as_real(), 1.2345678901234568e29);
    EXPECT_EQ(json::parse("1e400").as_real(), kInf);
}

TEST(JsonRead, NonFiniteWords) {
    const Value v = json::parse("[NaN, Infinity, -Infinity]");
    EXPECT_TRUE(std::isnan(v.at(0).as_real()));
    EXPECT_EQ(v.at(1).as_real(), kInf);
    EXPECT_EQ(v.at(2).as_real(), -kInf);
    EXPECT_NE(parse_error("nan"), "(no error)");  // the words are case-sensitive
    EXPECT_NE(parse_error("-NaN"), "(no error)");
}

TEST(JsonRead, KeyOrderKeptAndRepeatedKeyTakesLastValue) {
    const Value v = json::parse(R"({"z": 1, "a": 2, "m": 3, "a": 4})");
    EXPECT_EQ(v.as_map().keys(), (std::vector<std::string>{"z", "a", "m"}));
    EXPECT_EQ(v.get("a").as_int(), 4);
}

TEST(JsonRead, StringEscapesAndUtf8) {
    const Value v = json::parse(
        R"(["a\"b\\c\/d\b\f\n\r\t", "\u00e9\u03B4", "\ud83d\ude00", "\ud800x", "raw é 😀", "\u0000"])");
    EXPECT_EQ(v.at(0).as_text(), "a\"b\\c/d\b\f\n\r\t");
    EXPECT_EQ(v.at(1).as_text(), "\xc3\xa9\xce\xb4");
    EXPECT_EQ(v.at(2).as_text(), "\xf0\x9f\x98\x80");  // surrogate pair joined
    EXPECT_EQ(v.at(3).as_text(), "\xef\xbf\xbdx");     // lone surrogate replaced
    EXPECT_EQ(v.at(4).as_text(), "raw \xc3\xa9 \xf0\x9f\x98\x80");
    EXPECT_EQ(v.at(5).as_text(), std::string(1, '\0'));
}

TEST(JsonRead, ErrorsNameThePosition) {
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"", "Expecting value: line 1 column 1 (char 0)"},
        {"   ", "Expecting value: line 1 column 4 (char 3)"},
        {"[1, 2", "Expecting ',' delimiter: line 1 column 6 (char 5)"},
        {"[1,]", "Expecting value: line 1 column 4 (char 3)"},
        {"{\"a\" 1}", "Expecting ':' delimiter: line 1 column 6 (char 5)"},
        {"{'a': 1}", "Expecting property name enclosed in double quotes: line 1 column 2 (char 1)"},
        {"{\"a\": 1,}", "Expecting property name enclosed in double quotes: line 1 column 9 (char 8)"},
        {"{\n  \"a\": 1\n  \"b\": 2\n}", "Expecting ',' delimiter: line 3 column 3 (char 13)"},
        {"[1] x", "Extra data: line 1 column 5 (char 4)"},
        {"01", "Extra data: line 1 column 2 (char 1)"},
        {"1.", "Extra data: line 1 column 2 (char 1)"},
        {"\"abc", "Unterminated string starting at: line 1 column 1 (char 0)"},
        {"\"a\tb\"", "Invalid control character at: line 1 column 3 (char 2)"},
        {"\"\\x\"", "Invalid \\escape: line 1 column 2 (char 1)"},
        {"\"\\u12G4\"", "Invalid \\uXXXX escape: line 1 column 3 (char 2)"},
        {"[\"\xc3\xa9\", tru]", "Expecting value: line 1 column 7 (char 6)"},  // é is one character
        {"\"\xff\"", "Invalid UTF-8 byte at: line 1 column 2 (char 1)"},
        {"\"\xed\xa0\x80\"", "Invalid UTF-8 byte at: line 1 column 2 (char 1)"},  // encoded surrogate
        {"\xEF\xBB\xBF{}", "Unexpected UTF-8 BOM (decode using utf-8-sig): line 1 column 1 (char 0)"},
        {"-", "Expecting value: line 1 column 1 (char 0)"},
        {"Infinit", "Expecting value: line 1 column 1 (char 0)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_error(c.text), c.message) << c.text;
    }
}

TEST(JsonRead, NestingDepthIsLimited) {
    const auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '[') +
               std::string(static_cast<std::size_t>(depth), ']');
    };
    EXPECT_NO_THROW((void)json::parse(nested(json::kMaxDepth)));
    EXPECT_EQ(parse_error(nested(json::kMaxDepth + 1)),
              "Nesting too deep: line 1 column 513 (char 512)");
    // Far beyond the limit still fails cleanly (no stack overflow).
    EXPECT_NE(parse_error(std::string(100000, '{')), "(no error)");
    EXPECT_NE(parse_error(std::string(100000, '[')), "(no error)");
}

TEST(JsonWrite, DefaultFormIsOneLinePureAscii) {
    const Value v = Value::Map{
        {"title", "Br\xc3\xbc" "cke \xf0\x9f\x98\x80"},
        {"n", 3},
        {"x", Value::List{0.1, 2.0, -0.0, 1e-5, 1e16, 123.456}},
        {"flags", Value::List{true, false, Value()}},
        {"esc", "q\"b\\s/\n\r\t\b\f\x01\x7f"},
    };
    EXPECT_EQ(json::dump(v),
              "{\"title\": \"Br\\u00fccke \\ud83d\\ude00\", \"n\": 3, "
              "\"x\": [0.1, 2.0, -0.0, 1e-05, 1e+16, 123.456], \"flags\": [true, false, null], "
              "\"esc\": \"q\\\"b\\\\s/\\n\\r\\t\\b\\f\\u0001\\u007f\"}");
}

TEST(JsonWrite, RawUtf8WhenAsciiIsNotRequired) {
    json::WriteOptions o;
    o.ensure_ascii = false;
    EXPECT_EQ(json::dump(Value("\xc3\xbc \xf0\x9f\x98\x80 \x7f \x1f"), o),
              "\"\xc3\xbc \xf0\x9f\x98\x80 \x7f \\u001f\"");
    // Bytes that are not UTF-8 never reach the output.
    EXPECT_EQ(json::dump(Value("a\xff"), o), "\"a\xef\xbf\xbd\"");
    o.ensure_ascii = true;
    EXPECT_EQ(json::dump(Value("a\xff"), o), "\"a\\ufffd\"");
}

TEST(JsonWrite, Indented) {
    const Value v = json::parse(R"({"a":[1,{}],"b":[],"c":{"d":null}})");
    json::WriteOptions o;
    o.indent = 1;
    EXPECT_EQ(json::dump(v, o),
              "{\n \"a\": [\n  1,\n  {}\n ],\n \"b\": [],\n \"c\": {\n  \"d\": null\n }\n}");
    o.indent = 2;
    o.newline = "\r\n";
    EXPECT_EQ(json::dump(Value(Value::List{1, 2}), o), "[\r\n  1,\r\n  2\r\n]");
    o.indent = 0;
    o.newline = "\n";
    EXPECT_EQ(json::dump(Value(Value::List{1, 2}), o), "[\n1,\n2\n]");
}

TEST(JsonWrite, SeparatorsAndSortedKeys) {
    const Value v = json::parse(R"({"b": 1, "\u00e9": 2, "a": {"z": 1, "y": [2, 3]}, "B": 0})");
    json::WriteOptions o;
    o.sort_keys = true;
    EXPECT_EQ(json::dump(v, o),
              "{\"B\": 0, \"a\": {\"y\": [2, 3], \"z\": 1}, \"b\": 1, \"\\u00e9\": 2}");
    o.sort_keys = false;
    o.item_separator = ",";
    o.key_separator = ":";
    EXPECT_EQ(json::dump(v, o), "{\"b\":1,\"\\u00e9\":2,\"a\":{\"z\":1,\"y\":[2,3]},\"B\":0}");
}

TEST(JsonWrite, NonFiniteReals) {
    const Value v = Value::List{std::numeric_limits<double>::quiet_NaN(), kInf, -kInf};
    EXPECT_EQ(json::dump(v), "[NaN, Infinity, -Infinity]");
    json::WriteOptions strict;
    strict.allow_nan = false;
    try {
        (void)json::dump(v, strict);
        FAIL() << "no ValueError";
    } catch (const core::ValueError& e) {
        EXPECT_STREQ(e.what(), "Out of range float values are not JSON compliant");
    }
    EXPECT_EQ(json::dump(Value(1.5), strict), "1.5");
}

TEST(Json, RoundTripKeepsValuesAndOrder) {
    const std::vector<std::string> texts = {
        R"({"z": [1, 2.5, -0.0, 1e-07, 1.7976931348623157e+308, 5e-324], "a": {"\u00fc": "\ud83d\ude00"}})",
        R"([NaN, Infinity, -Infinity, null, true, "line\nbreak"])",
        R"({"k": {"k": {"k": []}}, "": ""})",
    };
    for (const auto& text : texts) {
        const Value v = json::parse(text);
        const std::string once = json::dump(v);
        EXPECT_EQ(json::dump(json::parse(once)), once);
        json::WriteOptions pretty;
        pretty.indent = 2;
        pretty.ensure_ascii = false;
        EXPECT_EQ(json::dump(json::parse(json::dump(v, pretty))), once);
    }
    // Every double survives a write and a read bit for bit.
    for (double d : {0.1, 1.0 / 3.0, -2.0e-310, 6.02214076e23, 1e22, -0.0}) {
        const double back = json::parse(json::dump(Value(d))).as_real();
        EXPECT_EQ(back, d);
        EXPECT_EQ(std::signbit(back), std::signbit(d));
    }
}

TEST(Json, NlohmannConversionKeepsOrderAndKinds) {
    const Value v = json::parse(R"({"z": 1, "a": [2.5, "t", null, false], "m": {"q": -3}})");
    const nlohmann::ordered_json j = json::to_nlohmann(v);
    EXPECT_EQ(j.dump(), R"({"z":1,"a":[2.5,"t",null,false],"m":{"q":-3}})");
    EXPECT_TRUE(j["z"].is_number_integer());
    const Value back = json::from_nlohmann(j);
    EXPECT_EQ(back.as_map().keys(), (std::vector<std::string>{"z", "a", "m"}));
    EXPECT_TRUE(back.get("z").is_int());
    EXPECT_TRUE(back.get("a").at(0).is_real());
    EXPECT_EQ(json::dump(back), json::dump(v));

    const nlohmann::ordered_json huge = std::numeric_limits<std::uint64_t>::max();
    EXPECT_TRUE(json::from_nlohmann(huge).is_real());
    EXPECT_THROW(json::from_nlohmann(nlohmann::ordered_json::binary({1, 2})), core::TypeError);
}
