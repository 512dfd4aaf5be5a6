#include "core/plain_record.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "core/errors.hpp"

namespace pr = core::plain_record;
using core::Value;
using List = Value::List;
using Map = Value::Map;

TEST(PlainRecord, FieldTellsNullFromMissing) {
    const Value rec(Map{{"id", Value()}, {"x", 1.5}});
    ASSERT_NE(pr::field(rec, "id"), nullptr);
    EXPECT_TRUE(pr::field(rec, "id")->is_null());
    EXPECT_EQ(pr::field(rec, "y"), nullptr);
    // A key holding null gives null, not the fallback.
    EXPECT_TRUE(pr::value(rec, "id", 5).is_null());
    EXPECT_EQ(pr::value(rec, "y", 5), Value(5));
    // A record that is not a map has no fields.
    EXPECT_EQ(pr::value(Value(), "id", 5), Value(5));
    EXPECT_EQ(pr::value(Value(3), "id", 5), Value(5));
    EXPECT_TRUE(pr::value(rec, "y").is_null());
}

TEST(PlainRecord, KeyFallbacksReadTheFirstPresentKey) {
    const Value both(Map{{"i", 4}, {"start_node", 1}});
    const Value second(Map{{"start_node", 1}});
    const Value null_first(Map{{"i", Value()}, {"start_node", 1}});
    EXPECT_EQ(pr::value_of(both, {"i", "start_node"}), Value(4));
    EXPECT_EQ(pr::value_of(second, {"i", "start_node"}), Value(1));
    EXPECT_TRUE(pr::value_of(null_first, {"i", "start_node"}).is_null());
    EXPECT_EQ(pr::value_of(Value(Map{}), {"angle_deg", "angle"}, 90.0), Value(90.0));
}

TEST(PlainRecord, ListOrEmpty) {
    const Value rec(Map{{"nodes", List{1, 2}}, {"bad", Value()}, {"num", 3}});
    EXPECT_EQ(pr::list_or_empty(rec, "nodes").size(), 2u);
    EXPECT_TRUE(pr::list_or_empty(rec, "members").empty());
    EXPECT_THROW(pr::list_or_empty(rec, "bad"), core::TypeError);
    EXPECT_THROW(pr::list_or_empty(rec, "num"), core::TypeError);
}

TEST(PlainRecord, IntegerConversion) {
    const struct {
        Value in;
        std::int64_t out;
    } good[] = {
        {Value(7), 7},     {Value(2.9), 2},     {Value(-2.9), -2}, {Value(true), 1},
        {Value(false), 0}, {Value(" 12 "), 12}, {Value("-4"), -4}, {Value(1e12), 1000000000000},
    };
    for (const auto& c : good) EXPECT_EQ(pr::to_int(c.in), c.out) << c.in.repr();
    for (const Value& v : {Value("2.5"), Value("12.0"), Value("x"), Value(""), Value(std::nan("")),
                           Value(INFINITY), Value(1e19)}) {
        EXPECT_THROW(pr::to_int(v), core::ValueError) << v.repr();
    }
    for (const Value& v : {Value(), Value(List{}), Value(Map{})}) {
        EXPECT_THROW(pr::to_int(v), core::TypeError) << v.repr();
    }
}

TEST(PlainRecord, RealTextAndTruthConversions) {
    EXPECT_EQ(pr::to_real(Value(3)), 3.0);
    EXPECT_EQ(pr::to_real(Value(true)), 1.0);
    EXPECT_EQ(pr::to_real(Value(" 2.1e11 ")), 2.1e11);
    EXPECT_EQ(pr::to_real(Value("-1.5")), -1.5);
    EXPECT_THROW(pr::to_real(Value("2,5")), core::ValueError);
    EXPECT_THROW(pr::to_real(Value("abc")), core::ValueError);
    EXPECT_THROW(pr::to_real(Value()), core::TypeError);
    EXPECT_THROW(pr::to_real(Value(List{1})), core::TypeError);

    EXPECT_EQ(pr::to_text(Value("Pin")), "Pin");
    EXPECT_EQ(pr::to_text(Value()), "None");
    EXPECT_EQ(pr::to_text(Value(3)), "3");

    for (const Value& v :
         {Value(), Value(false), Value(0), Value(0.0), Value(""), Value(List{}), Value(Map{})}) {
        EXPECT_FALSE(pr::to_bool(v)) << v.repr();
    }
    for (const Value& v : {Value(true), Value(2), Value(-0.5), Value("false"), Value(List{0})}) {
        EXPECT_TRUE(pr::to_bool(v)) << v.repr();
    }
    EXPECT_EQ(pr::id_key(-4), "-4");
    EXPECT_EQ(pr::id_key(12), "12");
}
