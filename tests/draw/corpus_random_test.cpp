// The random source the generated corpora are drawn from: it gives the
// published splitmix64 sequence, so a seed gives the structures the corpus
// tests were written for; and its ranges keep to their bounds and steps.
#include "support/rng.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

namespace {

using test_support::Rng;

// splitmix64 from a state of 0: its reference outputs.
TEST(CorpusRandom, GivesTheSplitmixSequence) {
    Rng r(0);
    for (const std::uint64_t expected :
         {0xE220A8397B1DCDAFull, 0x6E789E6AA1B965F4ull, 0x06C45D188009454Full, 0xF88BB8A8724C81ECull})
        EXPECT_EQ(r.next(), expected);
    // The top 53 bits as a fraction: 0xE220A8397B1DCDAF >> 11 over 2^53.
    EXPECT_EQ(Rng(0).unit(), 7956156453446585.0 / 9007199254740992.0);
}

TEST(CorpusRandom, RangesKeepToTheirBoundsAndSteps) {
    Rng r(20270104);
    std::set<int> integers;
    std::set<double> steps;
    for (int k = 0; k < 4000; ++k) {
        const double u = r.unit();
        EXPECT_GE(u, 0.0);
        EXPECT_LT(u, 1.0);
        const double x = r.uniform(-2.0, 3.0);
        EXPECT_GE(x, -2.0);
        EXPECT_LT(x, 3.0);
        const int n = r.integer(-3, 4);
        EXPECT_GE(n, -3);
        EXPECT_LE(n, 4);
        integers.insert(n);
        // 5 to 25 in steps of 5: 5, 10, 15, 20 or 25.
        const double v = r.stepped(5.0, 25.0, 5.0);
        EXPECT_EQ(std::fmod(v, 5.0), 0.0) << v;
        EXPECT_GE(v, 5.0);
        EXPECT_LE(v, 25.0);
        steps.insert(v);
    }
    EXPECT_EQ(integers.size(), 8u);  // every value of -3 to 4 comes
    EXPECT_EQ(steps.size(), 5u);     // both ends of the steps come
    const std::vector<int> items{1, 2, 3};
    std::set<int> picked;
    for (int k = 0; k < 100; ++k) picked.insert(r.pick(items));
    EXPECT_EQ(picked.size(), 3u);
}

}  // namespace
