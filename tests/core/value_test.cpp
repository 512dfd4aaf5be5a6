#include "core/value.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/errors.hpp"

using core::Value;

TEST(Value, ConstructorsPickTheRightKind) {
    EXPECT_TRUE(Value().is_null());
    EXPECT_TRUE(Value(nullptr).is_null());
    EXPECT_TRUE(Value(true).is_bool());
    EXPECT_TRUE(Value(3).is_int());
    EXPECT_TRUE(Value(std::size_t{3}).is_int());
    EXPECT_TRUE(Value(std::int64_t{-3}).is_int());
    EXPECT_TRUE(Value(2.5).is_real());
    EXPECT_TRUE(Value(2.5f).is_real());
    // A string literal is text, never a bool.
    EXPECT_TRUE(Value("abc").is_text());
    EXPECT_EQ(Value("abc").as_text(), "abc");
    EXPECT_TRUE(Value(std::string("x")).is_text());
    EXPECT_TRUE(Value(std::string_view("x")).is_text());
    EXPECT_TRUE(Value(Value::List{1, "a"}).is_list());
    EXPECT_TRUE(Value(Value::Map{{"a", 1}}).is_map());
    EXPECT_THROW((void)Value(std::numeric_limits<std::uint64_t>::max()), core::OverflowError);
    EXPECT_EQ(Value(std::uint64_t{9223372036854775807ULL}).as_int(),
              std::numeric_limits<std::int64_t>::max());
}

TEST(Value, AccessorsThrowTypeErrorOnTheWrongKind) {
    const Value text("7");
    try {
        (void)text.as_real();
        FAIL() << "no TypeError";
    } catch (const core::TypeError& e) {
        EXPECT_STREQ(e.what(), "expected float, got str");
    }
    EXPECT_THROW((void)Value(1).as_real(), core::TypeError);  // int is not a real
    EXPECT_THROW((void)Value(1.0).as_int(), core::TypeError);
    EXPECT_THROW((void)Value(true).as_number(), core::TypeError);  // bool is not a number
    EXPECT_THROW((void)Value().as_map(), core::TypeError);
    EXPECT_THROW((void)Value(1).size(), core::TypeError);
    EXPECT_THROW((void)Value(Value::List{}).get("a"), core::TypeError);
    EXPECT_EQ(Value(4).as_number(), 4.0);
    EXPECT_EQ(Value(4.5).as_number(), 4.5);
    EXPECT_FALSE(Value(true).is_number());
    EXPECT_STREQ(Value().type_name(), "NoneType");
    EXPECT_STREQ(Value(Value::Map{}).type_name(), "dict");
}

TEST(Value, ContainerAccess) {
    Value rec = Value::Map{{"id", 3}, {"loads", Value::List{1.5, 2}}};
    EXPECT_EQ(rec.get("id").as_int(), 3);
    EXPECT_EQ(rec.get("loads").at(1).as_number(), 2.0);
    EXPECT_EQ(rec.size(), 2u);
    EXPECT_TRUE(rec.contains("loads"));
    EXPECT_EQ(rec.find("missing"), nullptr);
    EXPECT_EQ(rec.get_or("missing", 7), Value(7));
    EXPECT_EQ(rec.get_or("id", 7), Value(3));
    ASSERT_NE(rec.find("id"), nullptr);
    EXPECT_EQ(rec.find("id")->as_int(), 3);
    try {
        (void)rec.get("name");
        FAIL() << "no KeyError";
    } catch (const core::KeyError& e) {
        EXPECT_STREQ(e.what(), "'name'");
    }
    EXPECT_THROW((void)rec.get("loads").at(2), core::IndexError);
    EXPECT_EQ(rec.get("loads")[0].as_real(), 1.5);  // [0] indexes a list, it is no key
    EXPECT_THROW((void)rec.get("loads")[5], core::IndexError);
    EXPECT_THROW((void)rec[0], core::TypeError);

    // Mutation through references and operator[].
    rec.get("loads").as_list().push_back("x");
    rec["name"] = "A";
    rec["id"] = 4;
    EXPECT_EQ(rec.as_map().keys(), (std::vector<std::string>{"id", "loads", "name"}));
    EXPECT_EQ(rec.get("loads").size(), 3u);

    // A null value turns into a map or a list when used as one.
    Value built;
    built["a"]["b"] = 1;
    EXPECT_EQ(built.get("a").get("b").as_int(), 1);
    Value list;
    list.push_back(1);
    list.push_back("two");
    EXPECT_EQ(list.size(), 2u);
    EXPECT_THROW(Value(1)["a"], core::TypeError);
    EXPECT_THROW(Value("s").push_back(1), core::TypeError);
}

TEST(Value, CopyIsDeep) {
    Value a = Value::Map{{"list", Value::List{1, 2}}};
    Value b = a;
    b.get("list").push_back(3);
    b["new"] = true;
    EXPECT_EQ(a.get("list").size(), 2u);
    EXPECT_FALSE(a.contains("new"));
}

TEST(Value, AssigningAPartOfItself) {
    Value rec = Value::Map{{"inner", Value::List{1, Value::Map{{"deep", "x"}}}}, {"other", 2}};
    rec = std::move(rec.get("inner"));  // the old tree owns the source
    EXPECT_EQ(rec.repr(), "[1, {'deep': 'x'}]");
    rec = rec.at(1);
    EXPECT_EQ(rec.repr(), "{'deep': 'x'}");
    // operator[] runs first and adds the key; the copy is taken after that.
    rec["self"] = rec;
    EXPECT_EQ(rec.repr(), "{'deep': 'x', 'self': {'deep': 'x', 'self': None}}");
    rec.get("self").get("self") = rec.get("self");
    EXPECT_EQ(rec.repr(),
              "{'deep': 'x', 'self': {'deep': 'x', 'self': {'deep': 'x', 'self': None}}}");
}

TEST(Value, EqualityFollowsPython) {
    struct Case {
        Value a;
        Value b;
        bool equal;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {Value(1), Value(1.0), true},
        {Value(1), Value(1.5), false},
        {Value(true), Value(1), false},  // bool never equals a number
        {Value(), Value(), true},
        {Value(), Value(0), false},
        {Value("1"), Value(1), false},
        {Value(nan), Value(nan), false},
        // 2^53 + 1 is not exactly representable: no rounding of the integer.
        {Value(std::int64_t{9007199254740993}), Value(9007199254740992.0), false},
        {Value(std::int64_t{9007199254740992}), Value(9007199254740992.0), true},
        {Value(std::numeric_limits<std::int64_t>::max()), Value(9223372036854775808.0), false},
        {Value(Value::List{1, 2}), Value(Value::List{1.0, 2.0}), true},
        {Value(Value::List{1, 2}), Value(Value::List{2, 1}), false},
        // Maps compare by content, not order.
        {Value(Value::Map{{"a", 1}, {"b", 2}}), Value(Value::Map{{"b", 2}, {"a", 1}}), true},
        {Value(Value::Map{{"a", 1}}), Value(Value::Map{{"a", 1}, {"b", 2}}), false},
        {Value(Value::Map{{"a", 1}}), Value(Value::Map{{"b", 1}}), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.repr() << " vs " << c.b.repr();
        EXPECT_EQ(c.b == c.a, c.equal) << c.b.repr() << " vs " << c.a.repr();
    }
}

TEST(Value, ReprIsPythonLike) {
    struct Case {
        Value v;
        const char* text;
    };
    const std::vector<Case> cases = {
        {Value(), "None"},
        {Value(true), "True"},
        {Value(false), "False"},
        {Value(-12), "-12"},
        {Value(2.0), "2.0"},
        {Value(0.1), "0.1"},
        {Value(1e-5), "1e-05"},
        {Value(-0.0), "-0.0"},
        {Value(std::numeric_limits<double>::infinity()), "inf"},
        {Value("it's"), "\"it's\""},
        {Value("say \"hi\""), "'say \"hi\"'"},
        {Value("both ' and \""), "'both \\' and \"'"},
        {Value("a\\b\n\t\x01\x7f"), "'a\\\\b\\n\\t\\x01\\x7f'"},
        {Value("\xce\xb4 = 5 mm"), "'\xce\xb4 = 5 mm'"},  // non-ASCII kept
        {Value(Value::List{}), "[]"},
        {Value(Value::List{1, "a", Value()}), "[1, 'a', None]"},
        {Value(Value::Map{{"b", 1}, {"a", Value::List{2.5}}}), "{'b': 1, 'a': [2.5]}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.v.repr(), c.text);
    }
    EXPECT_EQ(Value("plain").str(), "plain");
    EXPECT_EQ(Value(Value::List{"x"}).str(), "['x']");
}

TEST(Value, RecordsBuiltFromBracedListsTakeTheirParts) {
    core::Value::List points;
    for (int k = 0; k < 100; ++k) points.emplace_back(core::Value::List{k, 2 * k});
    const core::Value* storage = points.data();
    core::Value record = core::Value::Map{{"points", core::Value(std::move(points))}, {"n", 100}};
    EXPECT_EQ(record.get("points").as_list().data(), storage);
    core::Value outer = core::Value::Map{{"inner", std::move(record)}};
    EXPECT_EQ(outer.get("inner").get("points").as_list().data(), storage);
    EXPECT_EQ(outer.get("inner").get("points").at(99).at(1).as_int(), 198);
}
