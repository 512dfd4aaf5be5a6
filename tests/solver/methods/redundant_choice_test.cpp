// The choice of redundants by one elimination of the equilibrium matrix,
// held against the choice made trial by trial (apply the releases, count,
// test stability, candidate after candidate) on seeded generated beams,
// frames, trusses and mixed structures: the same records in the same order,
// or the same failure.
#include "solver/methods/force_method.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "engine/determinacy.hpp"
#include "engine/engine.hpp"
#include "model/structure.hpp"
#include "solver/matrix.hpp"
#include "solver/statics.hpp"
#include "support/structures.hpp"

namespace {

using namespace model::structure;
using solver::methods::Redundant;
namespace fm = solver::methods::force_method;

// A small deterministic generator (the same numbers on every platform).
class Rng {
public:
    explicit Rng(std::uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
    std::uint64_t next() {
        s_ ^= s_ >> 12;
        s_ ^= s_ << 25;
        s_ ^= s_ >> 27;
        return s_ * 0x2545F4914F6CDD1Dull;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <class T>
    const T& pick(const std::vector<T>& v) {
        return v[static_cast<std::size_t>(below(static_cast<int>(v.size())))];
    }

private:
    std::uint64_t s_;
};

Support random_support(Rng& rng, int node) {
    switch (rng.below(5)) {
        case 0: return Support(node, "fixed");
        case 1: return Support(node, "pin");
        case 2: return Support(node, "roller", rng.pick(std::vector<double>{90.0, 60.0, 135.0, 0.0}));
        case 3: return Support(node, "pin", 90.0, rng.chance(50) ? std::set<std::string>{"Rx"}
                                                                  : std::set<std::string>{});
        default: return Support(node, "roller");
    }
}

// A continuous beam of 1–5 spans along a line at 0° or 30°, supports at
// random joints, hinges at random interior joints.
StructuralModel beam(Rng& rng) {
    const int spans = 1 + rng.below(5);
    const double angle = rng.chance(20) ? 0.5235987755982988 : 0.0;
    std::vector<Node> nodes;
    double x = 0.0;
    for (int k = 0; k <= spans; ++k) {
        nodes.emplace_back(k + 1, x * std::cos(angle), x * std::sin(angle));
        x += rng.pick(std::vector<double>{3.0, 4.0, 5.0, 6.0, 8.0});
    }
    std::vector<Member> members;
    for (int k = 0; k < spans; ++k) {
        const bool hinge = k + 1 < spans && rng.chance(15);
        members.push_back(test_support::member(k + 1, k + 1, k + 2, false, hinge));
    }
    std::vector<Support> supports;
    for (int k = 0; k <= spans; ++k) {
        if (rng.chance(65)) supports.push_back(random_support(rng, k + 1));
    }
    std::vector<MemberLoad> loads{test_support::udl(1, 1, 1.0, 10.0)};
    return StructuralModel(std::move(nodes), std::move(members), std::move(supports), {},
                           std::move(loads));
}

// A frame of 1–3 bays and 1–3 storeys: random bases, hinges at member ends,
// in some a joint where every end is released, braces of role "truss",
// joints moved off the grid, a couple at some joints (a pinned one too).
StructuralModel frame(Rng& rng) {
    const int bays = 1 + rng.below(3);
    const int storeys = 1 + rng.below(3);
    auto id = [bays](int level, int col) { return level * (bays + 1) + col + 1; };
    const bool skew = rng.chance(30);
    std::vector<Node> nodes;
    for (int lv = 0; lv <= storeys; ++lv) {
        for (int c = 0; c <= bays; ++c) {
            const double dx = skew && lv > 0 ? 0.25 * rng.below(3) : 0.0;
            const double dy = lv == storeys && rng.chance(30) ? 1.5 * (c % 2) : 0.0;
            nodes.emplace_back(id(lv, c), c * 6.0 + dx, lv * 4.0 + dy);
        }
    }
    std::vector<Member> members;
    int mid = 1;
    auto add = [&](int i, int j, std::string role = "auto") {
        members.push_back(
            test_support::member(mid++, i, j, rng.chance(12), rng.chance(12), std::move(role)));
    };
    for (int lv = 0; lv < storeys; ++lv)
        for (int c = 0; c <= bays; ++c) add(id(lv, c), id(lv + 1, c));
    for (int lv = 1; lv <= storeys; ++lv)
        for (int c = 0; c < bays; ++c) add(id(lv, c), id(lv, c + 1));
    for (int lv = 0; lv < storeys; ++lv) {
        for (int c = 0; c < bays; ++c) {
            if (rng.chance(20)) add(id(lv, c), id(lv + 1, c + 1), rng.chance(70) ? "truss" : "auto");
        }
    }
    // A pinned joint: every member end there released.
    const int pinned = rng.chance(25) ? id(1 + rng.below(storeys), rng.below(bays + 1)) : 0;
    for (Member& m : members) {
        m = m.with([&](auto& f) {
            f.release_i = f.release_i || f.i == pinned;
            f.release_j = f.release_j || f.j == pinned;
        });
    }
    std::vector<Support> supports;
    for (int c = 0; c <= bays; ++c) {
        if (rng.chance(80)) supports.push_back(random_support(rng, id(0, c)));
    }
    std::vector<NodalLoad> loads{NodalLoad(1, id(storeys, 0), 10.0)};
    if (rng.chance(25)) {
        const int at = pinned != 0 && rng.chance(50) ? pinned : id(rng.below(storeys) + 1, rng.below(bays + 1));
        loads.emplace_back(2, at, 0.0, 0.0, 5.0);
    }
    return StructuralModel(std::move(nodes), std::move(members), std::move(supports),
                           std::move(loads));
}

// A truss of 2–6 panels 2 m wide with one diagonal per panel, both in
// some, and two or three supports along the bottom chord; mostly 2.5 m
// deep, some so shallow that the stability test's verdict turns on its
// threshold.
StructuralModel truss(Rng& rng) {
    const int panels = 2 + rng.below(5);
    const double depth = rng.chance(75) ? 2.5 : rng.pick(std::vector<double>{1e-2, 1e-4, 1e-6, 1e-9});
    std::vector<Node> nodes;
    for (int k = 0; k <= panels; ++k) nodes.emplace_back(k + 1, 2.0 * k, 0.0);
    for (int k = 0; k <= panels; ++k) nodes.emplace_back(panels + k + 2, 2.0 * k, depth);
    auto bottom = [](int k) { return k + 1; };
    auto top = [panels](int k) { return panels + k + 2; };
    std::vector<Member> members;
    int mid = 1;
    auto add = [&](int i, int j) { members.push_back(test_support::member(mid++, i, j)); };
    for (int k = 0; k < panels; ++k) add(bottom(k), bottom(k + 1));
    for (int k = 0; k < panels; ++k) add(top(k), top(k + 1));
    for (int k = 0; k <= panels; ++k) {
        if (k == 0 || k == panels || rng.chance(85)) add(bottom(k), top(k));
    }
    for (int k = 0; k < panels; ++k) {
        const int pattern = rng.below(10);
        if (pattern < 8) add(bottom(k), top(k + 1));
        if (pattern >= 5) add(top(k), bottom(k + 1));
    }
    std::vector<Support> supports{rng.chance(80) ? Support(bottom(0), "pin") : random_support(rng, bottom(0)),
                                  random_support(rng, bottom(panels))};
    if (rng.chance(35)) supports.push_back(random_support(rng, bottom(panels / 2)));
    std::vector<NodalLoad> loads{NodalLoad(1, top(panels / 2), 0.0, -10.0)};
    return StructuralModel(std::move(nodes), std::move(members), std::move(supports),
                           std::move(loads), {}, std::string("truss"));
}

// The choice or its failure message.
struct Outcome {
    std::optional<std::vector<Redundant>> reds;
    std::string failure;
};

template <class Choose>
Outcome outcome(const Choose& choose) {
    try {
        return {choose(), {}};
    } catch (const core::ValueError& e) {
        return {std::nullopt, e.what()};
    }
}

std::string text(const Outcome& o) {
    if (!o.reds) return "failure: " + o.failure;
    std::string out;
    for (const Redundant& r : *o.reds) {
        out += r.kind == "reaction" ? r.component + "@" + std::to_string(r.node)
                                    : r.kind + " " + std::to_string(r.member) + r.end;
        out += "; ";
    }
    return out;
}

void expect_same_choice(const StructuralModel& m, const std::string& what) {
    SCOPED_TRACE(what + "\n" + m.to_string());
    const auto cls = engine::classify(m);
    const std::string& stype = cls->structure_type();
    const int degree = cls->degree();
    const Outcome trials =
        outcome([&] { return fm::detail::choose_redundants_by_trials(m, stype, degree); });
    const Outcome chosen = outcome([&] { return fm::choose_redundants(m, stype, degree); });
    EXPECT_EQ(text(chosen), text(trials));
}

TEST(RedundantChoice, OneEliminationChoosesAsTheTrialsOnGeneratedStructures) {
    struct Family {
        const char* name;
        StructuralModel (*make)(Rng&);
        int count;
    };
    const Family families[] = {{"beam", &beam, 150}, {"frame", &frame, 250}, {"truss", &truss, 150}};
    for (const Family& f : families) {
        for (int seed = 0; seed < f.count; ++seed) {
            Rng rng(static_cast<std::uint64_t>(seed) + 1000u * static_cast<std::uint64_t>(f.count));
            expect_same_choice(f.make(rng), std::string(f.name) + " seed " + std::to_string(seed));
        }
    }
}

// The structures a student draws most are settled by the elimination alone,
// with the trials' own answer.
TEST(RedundantChoice, PlainStructuresNeedNoTrials) {
    struct Case {
        const char* name;
        StructuralModel model;
    };
    const std::vector<Case> cases = {
        {"storey frame 3 x 3", test_support::storey_frame(3, 3, 3.5, 6.0, 10.0, 10.0)},
        {"storey frame 5 x 5", test_support::storey_frame(5, 5, 3.5, 6.0, 10.0, 10.0)},
        // 156 joints: the choice is not confirmed by the stiffness test.
        {"storey frame 11 x 12", test_support::storey_frame(11, 12, 3.5, 6.0, 10.0, 10.0)},
        {"Pratt truss, extra support", [] {
             StructuralModel m = test_support::pratt_truss(6);
             std::vector<Support> s = m.supports();
             s.emplace_back(4, "roller");
             return *m.replace({.supports = std::move(s)});
         }()},
        {"propped cantilever", test_support::propped_cantilever()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cls = engine::classify(c.model);
        ASSERT_GE(cls->degree(), 1);
        const auto fast =
            fm::detail::choose_redundants_in_one_pass(c.model, cls->structure_type(), cls->degree());
        ASSERT_TRUE(fast.has_value());
        EXPECT_EQ(*fast, fm::detail::choose_redundants_by_trials(c.model, cls->structure_type(),
                                                                 cls->degree()));
    }
}

// A frame of 50 bays and 50 storeys: its primary structure stands on one
// base, so far from most of its joints that its stiffness has eigenvalues
// below the eigenvalue test's relative limit, yet nothing in it can move:
// the stability test finds it stable, the elimination chooses at once, and
// statics solves the primary structure under a load at its far corner
// alone (its equilibrium equations have one solution: the reactions
// balance the load).
TEST(RedundantChoice, LargeFrameIsChosenByTheEliminationAlone) {
    const StructuralModel m = test_support::storey_frame(50, 50, 3.5, 6.0, 10.0, 10.0);
    const int degree = 3 * 50 * 50;
    const auto fast = fm::detail::choose_redundants_in_one_pass(m, "frame", degree);
    ASSERT_TRUE(fast.has_value());
    ASSERT_EQ(static_cast<int>(fast->size()), degree);
    const ModelPtr primary = fm::apply_releases(m, *fast);
    EXPECT_EQ(engine::determinacy::determinacy(*primary, "frame").degree(), 0);
    EXPECT_TRUE(solver::matrix::is_stable(*primary, "frame").ok);
    const int corner = 51 * 51;
    const ModelPtr loaded = primary->replace({.nodal_loads = std::vector<NodalLoad>{NodalLoad(1, corner, 1.0, -1.0)},
                                              .member_loads = std::vector<MemberLoad>{}});
    const solver::statics::DeterminateResult r = solver::statics::solve_determinate(*loaded, "frame");
    double fx = 0.0;
    double fy = 0.0;
    for (const auto& rec : r.reactions) {
        if (rec.component == "Rx") fx += rec.value;
        if (rec.component == "Ry") fy += rec.value;
    }
    EXPECT_NEAR(fx, -1.0, 1e-9);
    EXPECT_NEAR(fy, 1.0, 1e-9);
}

}  // namespace
