#include "core/ordered_map.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.hpp"

using core::OrderedMap;

namespace {

template <typename Map>
std::vector<typename Map::key_type> order(const Map& m) {
    std::vector<typename Map::key_type> out;
    for (const auto& [k, v] : m) out.push_back(k);
    return out;
}

using Keys = std::vector<std::string>;

}  // namespace

TEST(OrderedMap, IteratesInFirstInsertionOrder) {
    OrderedMap<std::string, int> m;
    m["zeta"] = 1;
    m["alpha"] = 2;
    m.insert_or_assign("mid", 3);
    m["zeta"] = 10;                   // re-assigning keeps the first position
    auto [it, inserted] = m.insert_or_assign("alpha", 20);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(it->first, "alpha");
    EXPECT_EQ(order(m), (Keys{"zeta", "alpha", "mid"}));
    EXPECT_EQ(m.at("zeta"), 10);
    EXPECT_EQ(m.at("alpha"), 20);
    EXPECT_EQ(m.keys(), (Keys{"zeta", "alpha", "mid"}));
}

TEST(OrderedMap, EraseAndReinsertGoesToTheEnd) {
    OrderedMap<std::string, int> m{{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}};
    EXPECT_EQ(m.erase("b"), 1u);
    EXPECT_EQ(m.erase("b"), 0u);
    EXPECT_EQ(order(m), (Keys{"a", "c", "d"}));
    // Lookups after the erased entry still find the right values.
    EXPECT_EQ(m.at("c"), 3);
    EXPECT_EQ(m.at("d"), 4);
    EXPECT_EQ(m.find("d")->second, 4);
    m["b"] = 5;
    EXPECT_EQ(order(m), (Keys{"a", "c", "d", "b"}));
    EXPECT_EQ(m.find("b") - m.begin(), 3);

    // Erasing by iterator while walking the map.
    for (auto it = m.begin(); it != m.end();) {
        if (it->second % 2 == 1) {
            it = m.erase(it);
        } else {
            ++it;
        }
    }
    EXPECT_EQ(order(m), (Keys{"d"}));
    EXPECT_EQ(m.at("d"), 4);
    EXPECT_FALSE(m.contains("a"));
}

TEST(OrderedMap, InitializerListWithDuplicatesKeepsFirstPositionLastValue) {
    OrderedMap<std::string, int> m{{"x", 1}, {"y", 2}, {"x", 3}};
    EXPECT_EQ(order(m), (Keys{"x", "y"}));
    EXPECT_EQ(m.at("x"), 3);
}

TEST(OrderedMap, LookupAndMissingKeys) {
    OrderedMap<std::string, int> m{{"one", 1}};
    EXPECT_TRUE(m.contains("one"));
    EXPECT_FALSE(m.contains("two"));
    EXPECT_EQ(m.count("one"), 1u);
    EXPECT_EQ(m.find("two"), m.end());
    EXPECT_EQ(m.get("two", -1), -1);
    EXPECT_EQ(m.get("one", -1), 1);
    try {
        (void)m.at("two");
        FAIL() << "no KeyError";
    } catch (const core::KeyError& e) {
        EXPECT_STREQ(e.what(), "'two'");
    }
    // operator[] inserts a default value at the end; try_emplace never overwrites.
    EXPECT_EQ(m["two"], 0);
    EXPECT_FALSE(m.try_emplace("one", 99).second);
    EXPECT_EQ(m.at("one"), 1);
    EXPECT_FALSE(m.insert({"one", 98}).second);
    EXPECT_EQ(m.at("one"), 1);
    EXPECT_EQ(order(m), (Keys{"one", "two"}));

    OrderedMap<int, std::string> byId{{-7, "a"}};
    try {
        (void)byId.at(12);
        FAIL() << "no KeyError";
    } catch (const core::KeyError& e) {
        EXPECT_STREQ(e.what(), "12");
    }
    EXPECT_THROW((void)byId.at(-8), core::KeyError);

    struct Opaque {
        int id;
        bool operator==(const Opaque&) const = default;
    };
    struct OpaqueHash {
        std::size_t operator()(const Opaque& o) const { return std::hash<int>{}(o.id); }
    };
    OrderedMap<Opaque, int, OpaqueHash> opaque;
    try {
        (void)opaque.at(Opaque{1});
        FAIL() << "no KeyError";
    } catch (const core::KeyError& e) {
        EXPECT_STREQ(e.what(), "key not found");
    }
}

TEST(OrderedMap, CopyIsDeepAndMoveLeavesSourceEmpty) {
    OrderedMap<std::string, std::vector<int>> a{{"p", {1, 2}}, {"q", {3}}};
    OrderedMap<std::string, std::vector<int>> b = a;
    b.at("p").push_back(9);
    b.erase("q");
    b["q"] = {4};
    EXPECT_EQ(a.at("p"), (std::vector<int>{1, 2}));
    EXPECT_EQ(order(a), (Keys{"p", "q"}));
    // The copy has its own index: lookups in it see its own entries.
    EXPECT_EQ(b.at("p"), (std::vector<int>{1, 2, 9}));
    EXPECT_EQ(b.at("q"), (std::vector<int>{4}));

    OrderedMap<std::string, std::vector<int>> c = std::move(b);
    EXPECT_TRUE(b.empty());  // NOLINT(bugprone-use-after-move): documented state
    b["fresh"] = {1};
    EXPECT_EQ(order(b), (Keys{"fresh"}));
    EXPECT_EQ(c.at("q"), (std::vector<int>{4}));

    a = c;
    EXPECT_EQ(a, c);
    a = std::move(c);
    EXPECT_EQ(order(a), (Keys{"p", "q"}));
    EXPECT_EQ(a.at("p"), (std::vector<int>{1, 2, 9}));
}

TEST(OrderedMap, ReferencesSurviveGrowth) {
    OrderedMap<std::string, int> m;
    int& first = m["first"];
    for (int i = 0; i < 1000; ++i) {
        std::string key = std::to_string(i);
        key.insert(key.begin(), 'k');
        m[key] = i;
    }
    first = 42;
    EXPECT_EQ(m.at("first"), 42);
    EXPECT_EQ(m.at("k999"), 999);
    EXPECT_EQ(m.size(), 1001u);
}

TEST(OrderedMap, EqualityNeedsSameOrder) {
    OrderedMap<std::string, int> a{{"x", 1}, {"y", 2}};
    OrderedMap<std::string, int> b{{"y", 2}, {"x", 1}};
    OrderedMap<std::string, int> c{{"x", 1}, {"y", 3}};
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    b.erase("y");
    b["y"] = 2;
    EXPECT_EQ(a, b);
}

TEST(OrderedMap, IteratorsWorkWithStandardAlgorithms) {
    OrderedMap<std::string, int> m{{"a", 3}, {"b", 1}, {"c", 2}};
    auto it = std::max_element(m.begin(), m.end(),
                               [](const auto& l, const auto& r) { return l.second < r.second; });
    EXPECT_EQ(it->first, "a");
    const auto& cm = m;
    OrderedMap<std::string, int>::const_iterator ci = m.begin();  // mutable to const
    EXPECT_EQ(ci, cm.begin());
    EXPECT_EQ((cm.begin() + 2)->first, "c");
    EXPECT_EQ(cm.begin()[1].second, 1);
    std::vector<std::string> backwards;
    for (auto r = m.rbegin(); r != m.rend(); ++r) backwards.push_back(r->first);
    EXPECT_EQ(backwards, (Keys{"c", "b", "a"}));
    for (auto& [k, v] : m) v *= 10;
    EXPECT_EQ(m.at("b"), 10);
    m.clear();
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m.begin(), m.end());
}

namespace {

// Counts the copies made of it; moves are free.
struct CopyCount {
    std::shared_ptr<int> copies = std::make_shared<int>(0);
    CopyCount() = default;
    CopyCount(const CopyCount& other) : copies(other.copies) { ++*copies; }
    CopyCount(CopyCount&&) noexcept = default;
    CopyCount& operator=(const CopyCount& other) {
        copies = other.copies;
        ++*copies;
        return *this;
    }
    CopyCount& operator=(CopyCount&&) noexcept = default;
};

}  // namespace

TEST(OrderedMap, BracedListMovesItsValues) {
    CopyCount a;
    CopyCount b;
    const auto a_copies = a.copies;
    const auto b_copies = b.copies;
    std::vector<int> big(1000, 7);
    const int* storage = big.data();

    OrderedMap<std::string, CopyCount> m{{"a", std::move(a)}, {"b", std::move(b)}, {"a", CopyCount{}}};
    EXPECT_EQ(*a_copies, 0);
    EXPECT_EQ(*b_copies, 0);
    EXPECT_EQ(order(m), (Keys{"a", "b"}));

    // The very buffer given is the one the map holds.
    OrderedMap<std::string, std::vector<int>> v{{"big", std::move(big)}, {"small", {1, 2}}};
    EXPECT_EQ(v.at("big").data(), storage);
    EXPECT_EQ(v.at("small"), (std::vector<int>{1, 2}));

    // Pairs and conversions as in a list of std::pair.
    const std::pair<std::string, int> p{"p", 1};
    OrderedMap<std::string, double> d{p, {"q", 2}, std::pair<const char*, float>{"r", 3.5f}};
    EXPECT_EQ(d.at("p"), 1.0);
    EXPECT_EQ(d.at("r"), 3.5);
}

// Small maps look keys up in turn and larger ones by hash: every operation
// gives the same answers on either side of the change-over and across it.
TEST(OrderedMap, LookupHoldsAtEverySize) {
    for (const int n : {0, 1, 7, 8, 9, 15, 16, 17, 18, 33, 64}) {
        SCOPED_TRACE(n);
        OrderedMap<int, int> m;
        for (int k = 0; k < n; ++k) m[k * 3] = k;
        ASSERT_EQ(m.size(), static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(m.at(k * 3), k);
            EXPECT_TRUE(m.contains(k * 3));
            EXPECT_FALSE(m.contains(k * 3 + 1));
            EXPECT_EQ(m.find(k * 3) - m.begin(), k);
        }
        EXPECT_EQ(m.find(-1), m.end());
        EXPECT_THROW(m.at(-1), core::KeyError);

        // Erase every other key from the front half, then put them back.
        for (int k = 0; k < n / 2; k += 2) EXPECT_EQ(m.erase(k * 3), 1u);
        for (int k = 0; k < n; ++k) {
            const bool gone = k < n / 2 && k % 2 == 0;
            EXPECT_EQ(m.contains(k * 3), !gone) << k;
            if (!gone) {
                EXPECT_EQ(m.at(k * 3), k);
            }
        }
        for (int k = 0; k < n / 2; k += 2) EXPECT_TRUE(m.insert_or_assign(k * 3, -k).second);
        ASSERT_EQ(m.size(), static_cast<std::size_t>(n));
        // The ones put back come last, in the order they came back.
        std::vector<int> keys = m.keys();
        std::vector<int> expected;
        for (int k = 0; k < n; ++k) {
            if (!(k < n / 2 && k % 2 == 0)) expected.push_back(k * 3);
        }
        for (int k = 0; k < n / 2; k += 2) expected.push_back(k * 3);
        EXPECT_EQ(keys, expected);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(m.find(keys[i]) - m.begin(), static_cast<std::ptrdiff_t>(i));
        }

        // A copy, a moved-to map and a cleared one answer for themselves.
        OrderedMap<int, int> copy = m;
        copy[1000] = 1;
        EXPECT_FALSE(m.contains(1000));
        OrderedMap<int, int> moved = std::move(copy);
        EXPECT_EQ(moved.at(1000), 1);
        EXPECT_EQ(moved.size(), m.size() + 1);
        moved.clear();
        EXPECT_FALSE(moved.contains(0));
        moved[5] = 5;
        EXPECT_EQ(moved.at(5), 5);
        EXPECT_EQ(moved.size(), 1u);
    }
}
