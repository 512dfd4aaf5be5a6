// The model check's crossing members: every pair of members that meet
// away from a shared joint is named once, in member order, on drawings
// where most members lie far apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/numtext.hpp"
#include "logic/model_check.hpp"

namespace {

using namespace logic;

std::string crossing(std::int64_t a, std::int64_t b) {
    return "Members " + core::num::integer(a) + " and " + core::num::integer(b) +
           " cross without a node at intersection. Add a node to connect or adjust geometry.";
}

std::vector<std::string> crossings(const PointMap& P, const MemberMap& M) {
    const SupportList S{{M.begin()->second.first, "Hinge", 90.0}};
    const core::Value report = check_model(P, M, S, {});
    std::vector<std::string> out;
    for (const auto& w : report.get("warnings").as_list()) {
        if (w.as_text().starts_with("Members ")) out.push_back(w.as_text());
    }
    return out;
}

// Level and upright members on a whole-metre lattice, each on joints of
// its own: two meet exactly where their closed spans share a point, which
// for a level and an upright member is a corner of the lattice and for two
// level (or two upright) members on one line an overlap of their spans.
TEST(ModelCheckCrossings, LatticeMembersMeetWhereTheirSpansShareAPoint) {
    struct Seg {
        bool level;
        double at, from, to;  // level: y = at, x in [from, to]; upright: x = at, y in [from, to]
    };
    // Far from the origin too, where the drawing is small beside its
    // coordinates.
    for (const double origin : {0.0, -7.5e5}) {
        for (std::uint64_t seed = 1; seed <= 12; ++seed) {
            std::mt19937_64 rng(seed);
            std::uniform_int_distribution<int> coord(0, 40), len(1, 6), kind(0, 1);
            std::vector<Seg> segs;
            PointMap P;
            MemberMap M;
            std::int64_t joint = 1;
            for (std::int64_t id = 1; id <= 300; ++id) {
                const Seg s{kind(rng) == 1, origin + coord(rng), origin + coord(rng), 0.0};
                Seg t = s;
                t.to = t.from + len(rng);
                segs.push_back(t);
                const auto a = t.level ? std::pair{t.from, t.at} : std::pair{t.at, t.from};
                const auto b = t.level ? std::pair{t.to, t.at} : std::pair{t.at, t.to};
                P.insert_or_assign(joint, a);
                P.insert_or_assign(joint + 1, b);
                M.insert_or_assign(id, std::pair{joint, joint + 1});
                joint += 2;
            }
            std::vector<std::string> expected;
            for (std::size_t i = 0; i < segs.size(); ++i) {
                for (std::size_t j = i + 1; j < segs.size(); ++j) {
                    const Seg &p = segs[i], &q = segs[j];
                    const bool meet = p.level == q.level
                                          ? p.at == q.at && p.from <= q.to && q.from <= p.to
                                          : q.from <= p.at && p.at <= q.to && p.from <= q.at && q.at <= p.to;
                    if (meet) expected.push_back(crossing(std::int64_t(i + 1), std::int64_t(j + 1)));
                }
            }
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(crossings(P, M), expected) << "seed " << seed << " origin " << origin;
        }
    }
}

// A long chain of 2 m members with one long member across it: the long
// member passes through the grid cells of many short ones and meets only
// the one it crosses (and nothing where it comes within a millimetre of a
// joint's member without touching it).
TEST(ModelCheckCrossings, ALongMemberAcrossAChainMeetsTheOneItCrosses) {
    struct Case {
        const char* what;
        std::pair<double, double> a, b;
        std::vector<std::int64_t> crossed;  // chain members, ids 1…n
    };
    const std::int64_t n = 2'000;
    const Case cases[] = {
        {"a shallow slope over the whole chain", {1.0, -1.0}, {2.0 * n - 2.0, 1.0}, {1000}},
        {"nearly upright", {3001.0, -50.0}, {3001.001, 50.0}, {1501}},
        {"upright through a member's middle", {7.0, -3.0}, {7.0, 4.0}, {4}},
        {"level just above the chain", {10.0, 0.001}, {3900.0, 0.001}, {}},
        {"down to a member's middle", {3501.0, 5.0}, {3501.0, 0.0}, {1751}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PointMap P;
        MemberMap M;
        for (std::int64_t k = 0; k <= n; ++k) P.insert_or_assign(k + 1, std::pair{2.0 * double(k), 0.0});
        for (std::int64_t k = 1; k <= n; ++k) M.insert_or_assign(k, std::pair{k, k + 1});
        P.insert_or_assign(n + 2, c.a);
        P.insert_or_assign(n + 3, c.b);
        M.insert_or_assign(n + 1, std::pair{n + 2, n + 3});
        std::vector<std::string> expected;
        for (const std::int64_t m : c.crossed) expected.push_back(crossing(m, n + 1));
        EXPECT_EQ(crossings(P, M), expected);
    }
}

}  // namespace
