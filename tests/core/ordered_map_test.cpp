#include "core/ordered_map.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/value.hpp"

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

// The map is four words (a dynamic value holds one beside a text).
static_assert(sizeof(OrderedMap<std::string, int>) <= 4 * sizeof(void*));

namespace {

std::string key_of(int i) { return "key" + std::to_string(i); }

// Where each live entry of `m` is, by key.
template <typename Map>
std::vector<std::pair<std::string, const void*>> addresses(const Map& m) {
    std::vector<std::pair<std::string, const void*>> out;
    for (const auto& entry : m) out.emplace_back(entry.first, &entry);
    return out;
}

}  // namespace

// An entry stays where it was made while others come and go: through many
// growths, the change-over to the hash index, erasure, a move and a swap.
TEST(OrderedMap, EntriesStayPutUntilErased) {
    OrderedMap<std::string, std::string> m{{key_of(0), "v0"}, {key_of(1), "v1"}, {key_of(2), "v2"}};
    std::vector<const std::string*> values;
    for (int i = 0; i < 3; ++i) values.push_back(&m.at(key_of(i)));
    for (int i = 3; i < 300; ++i) {
        std::string& v = m[key_of(i)];
        v = "v" + std::to_string(i);
        values.push_back(&v);
    }
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(values[static_cast<std::size_t>(i)], &m.at(key_of(i))) << i;
        ASSERT_EQ(*values[static_cast<std::size_t>(i)], "v" + std::to_string(i));
    }

    // Erase every third entry and insert as many new ones (which may take
    // the freed room): the others have not moved and keep their order.
    for (int i = 0; i < 300; i += 3) ASSERT_EQ(m.erase(key_of(i)), 1u);
    for (int i = 300; i < 400; ++i) m[key_of(i)] = "v" + std::to_string(i);
    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i) {
        if (i % 3 != 0) {
            expected.push_back(key_of(i));
            ASSERT_EQ(values[static_cast<std::size_t>(i)], &m.at(key_of(i))) << i;
        }
    }
    for (int i = 300; i < 400; ++i) expected.push_back(key_of(i));
    EXPECT_EQ(m.keys(), expected);
    for (int i = 300; i < 400; ++i) EXPECT_EQ(m.at(key_of(i)), "v" + std::to_string(i));

    const auto before = addresses(m);
    OrderedMap<std::string, std::string> moved = std::move(m);
    EXPECT_EQ(addresses(moved), before);
    OrderedMap<std::string, std::string> small{{"only", "x"}};
    const auto small_before = addresses(small);
    moved.swap(small);
    EXPECT_EQ(addresses(small), before);
    EXPECT_EQ(addresses(moved), small_before);
    EXPECT_EQ(small.at(key_of(1)), "v1");
    EXPECT_FALSE(small.contains("only"));
    EXPECT_EQ(moved.at("only"), "x");
    EXPECT_FALSE(moved.contains(key_of(1)));
    OrderedMap<std::string, std::string> assigned;
    assigned = std::move(small);
    EXPECT_EQ(addresses(assigned), before);
}

// Taking entries out and putting new ones in, over and over, through a map
// that stays the same size: contents and order stay right on either side of
// the hash index.
TEST(OrderedMap, ChurnKeepsContentsAndOrder) {
    for (const int n : {3, 16, 40}) {
        SCOPED_TRACE(n);
        OrderedMap<int, std::string> m;
        for (int k = 0; k < n; ++k) m[k] = std::to_string(k);
        for (int k = n; k < n + 500; ++k) {
            // Out goes the oldest and one from the middle, in come two.
            ASSERT_EQ(m.erase(m.begin()->first), 1u);
            m.erase(m.begin() + static_cast<std::ptrdiff_t>(m.size() / 2));
            m.try_emplace(2 * k, std::to_string(2 * k));
            m.try_emplace(2 * k + 1, std::to_string(2 * k + 1));
            ASSERT_EQ(m.size(), static_cast<std::size_t>(n));
        }
        std::vector<int> keys = m.keys();
        for (std::size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(m.at(keys[i]), std::to_string(keys[i]));
            EXPECT_EQ(m.find(keys[i]) - m.begin(), static_cast<std::ptrdiff_t>(i));
        }
        // The last ones put in are last, in the order they came.
        EXPECT_EQ(keys.back(), 2 * (n + 499) + 1);
        EXPECT_EQ(keys[keys.size() - 2], 2 * (n + 499));
    }
}

// A map that loses and gains entries over and over keeps to the room it
// has: every new entry takes the room of an erased one, so its entries stay
// at a bounded set of addresses however long it churns.
TEST(OrderedMap, ChurnReusesTheRoomOfErasedEntries) {
    for (const int n : {1, 5, 24}) {
        SCOPED_TRACE(n);
        OrderedMap<int, std::string> m;
        for (int k = 0; k < n; ++k) m[k] = std::to_string(k);
        std::set<const void*> rooms;
        for (const auto& entry : m) rooms.insert(&entry);
        for (int k = n; k < n + 2000; ++k) {
            m.erase(m.begin() + static_cast<std::ptrdiff_t>(k % m.size()));
            m.try_emplace(k, std::to_string(k));
            rooms.insert(&*m.find(k));
        }
        EXPECT_EQ(rooms.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(m.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(m.at(n + 1999), std::to_string(n + 1999));
    }
}

// Seeded insertions and erasures of clustered integer keys through a map
// past the size at which it keeps a hash index, against a plain list of
// the keys in order: every key is found at its place, and every erased key
// is gone.
TEST(OrderedMap, RandomChurnAgreesWithAPlainList) {
    std::uint64_t state = 84;
    const auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<int>(state >> 33);
    };
    OrderedMap<int, int> m;
    std::vector<int> order;
    for (int step = 0; step < 6000; ++step) {
        const int key = next() % 300;
        const auto at = std::find(order.begin(), order.end(), key);
        if (next() % 3 != 0) {
            m.insert_or_assign(key, key * 7);
            if (at == order.end()) order.push_back(key);
        } else {
            ASSERT_EQ(m.erase(key), at == order.end() ? 0u : 1u);
            if (at != order.end()) order.erase(at);
        }
        if (step % 97 == 0) {
            ASSERT_EQ(m.keys(), order) << step;
            for (std::size_t i = 0; i < order.size(); ++i)
                ASSERT_EQ(m.find(order[i]) - m.begin(), static_cast<std::ptrdiff_t>(i)) << step;
            for (int k = 0; k < 300; ++k)
                ASSERT_EQ(m.contains(k), std::find(order.begin(), order.end(), k) != order.end()) << step;
        }
    }
    EXPECT_GT(order.size(), 16u);
}

TEST(OrderedMap, CopySwapAndClearKeepEachMapItsOwn) {
    for (const int n : {0, 2, 16, 17, 70}) {
        SCOPED_TRACE(n);
        OrderedMap<std::string, std::vector<int>> a;
        for (int i = n - 1; i >= 0; --i) a[key_of(i)] = {i, i};
        const std::vector<std::string> a_keys = a.keys();

        OrderedMap<std::string, std::vector<int>> copy(a);
        EXPECT_EQ(copy, a);
        EXPECT_EQ(copy.keys(), a_keys);
        if (n > 0) {
            EXPECT_NE(&copy.at(key_of(0)), &a.at(key_of(0)));
        }
        copy[key_of(n)] = {n};

        OrderedMap<std::string, std::vector<int>> b{{"x", {1}}, {"y", {2}}};
        a.swap(b);
        EXPECT_EQ(b.keys(), a_keys);
        EXPECT_EQ(a.keys(), (Keys{"x", "y"}));
        EXPECT_FALSE(a.contains(key_of(0)));
        for (int i = 0; i < n; ++i) EXPECT_EQ(b.at(key_of(i)), (std::vector<int>{i, i}));
        EXPECT_FALSE(b.contains(key_of(n)));

        // Copy-assigning over a map with entries of its own.
        a = copy;
        EXPECT_EQ(a, copy);
        EXPECT_EQ(a.size(), static_cast<std::size_t>(n) + 1);

        // A cleared map takes new entries like a new one.
        copy.clear();
        EXPECT_TRUE(copy.empty());
        EXPECT_EQ(copy.begin(), copy.end());
        EXPECT_FALSE(copy.contains(key_of(0)));
        for (int i = 0; i < 20; ++i) copy[key_of(100 + i)] = {i};
        EXPECT_EQ(copy.size(), 20u);
        EXPECT_EQ(copy.at(key_of(119)), (std::vector<int>{19}));
        EXPECT_EQ(copy.begin()->first, key_of(100));
        EXPECT_EQ(a.size(), static_cast<std::size_t>(n) + 1);
    }
}

namespace {

// A value whose copy or move throws when the shared countdown reaches zero
// (a negative countdown never throws).  It holds heap memory, so an entry
// left behind shows as a leak.
int g_throw_after = -1;
struct Fragile {
    std::unique_ptr<std::string> text;
    explicit Fragile(std::string t) : text(std::make_unique<std::string>(std::move(t))) {}
    Fragile(const Fragile& other) : text(std::make_unique<std::string>(*other.text)) { tick(); }
    Fragile(Fragile&& other) : text(std::move(other.text)) {
        try {
            tick();
        } catch (...) {
            other.text = std::move(text);
            throw;
        }
    }
    Fragile& operator=(const Fragile& other) {
        text = std::make_unique<std::string>(*other.text);
        return *this;
    }
    Fragile& operator=(Fragile&&) noexcept = default;
    bool operator==(const Fragile& other) const { return *text == *other.text; }
    static void tick() {
        if (g_throw_after >= 0 && g_throw_after-- == 0) throw std::runtime_error("no copy");
    }
};

struct ThrowGuard {
    explicit ThrowGuard(int after) { g_throw_after = after; }
    ~ThrowGuard() { g_throw_after = -1; }
};

}  // namespace

// A value that fails to be copied or moved in leaves the map as it was and
// usable, with nothing leaked, at every point of a braced list, of a copy
// and of single insertions (also the one that makes the hash index).
TEST(OrderedMap, ThrowingValueLeavesTheMapAsItWas) {
    // Each item of the braced list takes one move to be built and the map
    // one more to take it: the countdown runs out at each of them in turn.
    ThrowGuard guard(-1);
    auto make = [] {
        return OrderedMap<std::string, Fragile>{
            {"a", Fragile("long text that lives on the heap a")},
            {"b", Fragile("long text that lives on the heap b")},
            {"c", Fragile("long text that lives on the heap c")}};
    };
    for (int fail_at = 0; fail_at < 6; ++fail_at) {
        SCOPED_TRACE(fail_at);
        g_throw_after = fail_at;
        EXPECT_THROW(make(), std::runtime_error);
    }
    g_throw_after = 6;
    EXPECT_EQ(make().keys(), (Keys{"a", "b", "c"}));
    g_throw_after = -1;

    OrderedMap<std::string, Fragile> m;
    for (int i = 0; i < 16; ++i) m.try_emplace(key_of(i), "value " + std::to_string(i));
    auto copy_of = [&m] { return OrderedMap<std::string, Fragile>(m); };
    for (const int fail_at : {0, 5, 15}) {
        SCOPED_TRACE(fail_at);
        g_throw_after = fail_at;
        EXPECT_THROW(copy_of(), std::runtime_error);
        g_throw_after = -1;
    }

    // The 17th entry would make the index.
    const Fragile extra("long text that lives on the heap, extra");
    for (int attempt = 0; attempt < 3; ++attempt) {
        g_throw_after = 0;
        EXPECT_THROW(m.try_emplace("extra", extra), std::runtime_error);
        g_throw_after = 0;
        EXPECT_THROW(m.insert_or_assign(std::string("extra"), extra), std::runtime_error);
        g_throw_after = -1;
        ASSERT_EQ(m.size(), 16u);
        EXPECT_FALSE(m.contains("extra"));
        EXPECT_EQ(m.find("extra"), m.end());
    }
    for (int i = 0; i < 16; ++i) EXPECT_EQ(*m.at(key_of(i)).text, "value " + std::to_string(i));
    m.try_emplace("extra", extra);
    for (int i = 16; i < 40; ++i) m.try_emplace(key_of(i), "value " + std::to_string(i));
    g_throw_after = 0;
    EXPECT_THROW(m.try_emplace("late", extra), std::runtime_error);
    g_throw_after = -1;
    EXPECT_EQ(m.size(), 41u);
    EXPECT_EQ(*m.at("extra").text, *extra.text);
    EXPECT_EQ(m.find(key_of(39)) - m.begin(), 40);
    EXPECT_FALSE(m.contains("late"));
    OrderedMap<std::string, Fragile> copy = m;
    EXPECT_EQ(copy, m);
}

// A map given a map held in one of its own values takes it whole before its
// old entries go.
TEST(OrderedMap, AssignedAMapItHolds) {
    OrderedMap<std::string, core::Value> m;
    m["inner"] = core::Value::Map{{"x", 1}, {"y", core::Value::List{1, 2, 3}}};
    m["other"] = "text";
    m = std::move(m.at("inner").as_map());
    EXPECT_EQ(m.keys(), (Keys{"x", "y"}));
    EXPECT_EQ(m.at("y").at(2).as_int(), 3);

    OrderedMap<std::string, core::Value> n;
    n["inner"] = core::Value::Map{{"z", 2}};
    n = n.at("inner").as_map();
    EXPECT_EQ(n.keys(), (Keys{"z"}));
}

// Entries of any size and alignment sit where their type needs.
TEST(OrderedMap, EntriesOfAnySizeAndAlignment) {
    OrderedMap<char, char> tiny;
    for (char c = 'a'; c <= 'z'; ++c) tiny[c] = static_cast<char>(c - 'a' + 'A');
    tiny.erase('m');
    tiny['m'] = 'M';
    EXPECT_EQ(tiny.at('q'), 'Q');
    EXPECT_EQ(tiny.at('m'), 'M');
    EXPECT_EQ(tiny.size(), 26u);
    OrderedMap<char, char> tiny_copy = tiny;
    tiny_copy.erase('a');
    tiny_copy['a'] = 'a';
    EXPECT_EQ(tiny_copy.at('z'), 'Z');
    EXPECT_EQ(tiny_copy.keys().back(), 'a');

    struct alignas(64) Wide {
        double x = 0;
    };
    OrderedMap<int, Wide> wide;
    wide.reserve(2);
    for (int i = 1; i < 40; ++i) wide[i].x = i;
    const OrderedMap<int, Wide> wide_copy = wide;
    for (const OrderedMap<int, Wide>* map : {&std::as_const(wide), &wide_copy}) {
        ASSERT_EQ(map->size(), 39u);
        for (const auto& [k, v] : *map) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&v) % 64, 0u) << k;
            EXPECT_EQ(v.x, static_cast<double>(k));
        }
    }
}
