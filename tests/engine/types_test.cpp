#include "engine/types.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace {

using engine::types::Classification;
using engine::types::Determinacy;
using engine::types::MethodOption;
using engine::types::MethodState;

MethodOption offer(const std::string& code, const std::string& category, MethodState state,
                   int rank) {
    return MethodOption(code, "Title " + code, category, state, "why", {}, rank);
}

Classification with_methods(std::vector<MethodOption> methods, int degree = 0) {
    return Classification("beam", "Simply Supported Beam", "Stable", {},
                          Determinacy(3, 1, 2, 0, degree, 0, degree, "f"), {"continuous"}, 1,
                          std::move(methods), {}, {}, true);
}

std::vector<std::string> codes(const std::vector<MethodOption>& v) {
    std::vector<std::string> out;
    for (const auto& m : v) out.push_back(m.code());
    return out;
}

TEST(MethodState, NamesAreTheExactStateTexts) {
    const std::vector<std::pair<MethodState, std::string>> cases{
        {MethodState::RECOMMENDED, "RECOMMENDED"},
        {MethodState::AVAILABLE, "AVAILABLE"},
        {MethodState::NEEDS_DATA, "NEEDS_DATA"},
        {MethodState::NOT_APPLICABLE, "NOT_APPLICABLE"},
    };
    for (const auto& [state, name] : cases) {
        EXPECT_EQ(engine::types::to_string(state), name);
        EXPECT_EQ(engine::types::method_state_from(name), state);
    }
    EXPECT_FALSE(engine::types::method_state_from("recommended").has_value());
    EXPECT_FALSE(engine::types::method_state_from("").has_value());
}

TEST(MethodOption, DefaultsAndSelectable) {
    const MethodOption plain("unit_load", "Unit-Load", "deflection", MethodState::AVAILABLE,
                             "because");
    EXPECT_TRUE(plain.needs().empty());
    EXPECT_EQ(plain.rank(), 99);

    const std::vector<std::pair<MethodState, bool>> cases{
        {MethodState::RECOMMENDED, true},
        {MethodState::AVAILABLE, true},
        {MethodState::NEEDS_DATA, false},
        {MethodState::NOT_APPLICABLE, false},
    };
    for (const auto& [state, selectable] : cases)
        EXPECT_EQ(offer("x", "primary", state, 1).selectable(), selectable);
}

TEST(Records, FieldsCannotBeChangedThroughTheirAccessors) {
    const MethodOption m = offer("kani", "primary", MethodState::AVAILABLE, 1);
    static_assert(std::is_const_v<std::remove_reference_t<decltype(m.code())>>);
    static_assert(std::is_const_v<std::remove_reference_t<decltype(m.needs())>>);
    const Classification c = with_methods({m});
    static_assert(std::is_const_v<std::remove_reference_t<decltype(c.methods())>>);
    static_assert(std::is_const_v<std::remove_reference_t<decltype(c.characteristics())>>);
    static_assert(std::is_const_v<std::remove_reference_t<decltype(c.determinacy())>>);
    static_assert(!std::is_default_constructible_v<Classification>);
    SUCCEED();
}

TEST(Records, EqualValuesAreEqualAndHashAlike) {
    const MethodOption a("kani", "Kani's Method", "primary", MethodState::AVAILABLE, "r",
                         {"E and I for Member AB"}, 3);
    const MethodOption b("kani", "Kani's Method", "primary", MethodState::AVAILABLE, "r",
                         {"E and I for Member AB"}, 3);
    const MethodOption other_rank("kani", "Kani's Method", "primary", MethodState::AVAILABLE,
                                  "r", {"E and I for Member AB"}, 4);
    const MethodOption other_state("kani", "Kani's Method", "primary",
                                   MethodState::NEEDS_DATA, "r", {"E and I for Member AB"}, 3);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_NE(a, other_rank);
    EXPECT_NE(a, other_state);

    std::unordered_set<MethodOption> set{a, b, other_rank};
    EXPECT_EQ(set.size(), 2u);

    const Determinacy d1(3, 1, 2, 0, 0, 0, 0, "x");
    const Determinacy d2(3, 1, 2, 0, 0, 0, 0, "x");
    EXPECT_EQ(d1, d2);
    EXPECT_EQ(std::hash<Determinacy>{}(d1), std::hash<Determinacy>{}(d2));
    EXPECT_NE(d1, Determinacy(3, 1, 2, 0, 0, 0, 0, "y"));

    const Classification c1 = with_methods({a});
    const Classification c2 = with_methods({b});
    EXPECT_EQ(c1, c2);
    EXPECT_EQ(c1.hash(), c2.hash());
    EXPECT_NE(c1, with_methods({other_rank}));
    std::unordered_set<Classification> cs{c1, c2};
    EXPECT_EQ(cs.size(), 1u);
}

TEST(Classification, OptionsSortByRankKeepingCatalogueOrderAmongEqualRanks) {
    const Classification c = with_methods({
        offer("p_default", "primary", MethodState::AVAILABLE, 99),
        offer("p3", "primary", MethodState::AVAILABLE, 3),
        offer("d1", "deflection", MethodState::AVAILABLE, 1),
        offer("p2_first", "primary", MethodState::AVAILABLE, 2),
        offer("p98", "primary", MethodState::AVAILABLE, 98),
        offer("p2_second", "primary", MethodState::AVAILABLE, 2),
        offer("d0", "deflection", MethodState::AVAILABLE, 0),
    });
    EXPECT_EQ(codes(c.options("primary")),
              (std::vector<std::string>{"p2_first", "p2_second", "p3", "p98", "p_default"}));
    EXPECT_EQ(codes(c.options("deflection")), (std::vector<std::string>{"d0", "d1"}));
    EXPECT_TRUE(c.options("approximate").empty());
    EXPECT_TRUE(c.options("Primary").empty());
    // The record itself keeps the catalogue order.
    EXPECT_EQ(c.methods().front().code(), "p_default");
}

TEST(Classification, RecommendedIsTheFirstSelectableOfferByRank) {
    struct Case {
        const char* name;
        std::vector<MethodOption> methods;
        std::string category;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"needs data passed over, available before recommended",
         {offer("r3", "primary", MethodState::RECOMMENDED, 3),
          offer("n1", "primary", MethodState::NEEDS_DATA, 1),
          offer("a2", "primary", MethodState::AVAILABLE, 2)},
         "primary",
         "a2"},
        {"all primary offers wait for data",
         {offer("n1", "primary", MethodState::NEEDS_DATA, 1),
          offer("n2", "primary", MethodState::NEEDS_DATA, 2),
          offer("d1", "deflection", MethodState::RECOMMENDED, 1)},
         "primary",
         std::nullopt},
        {"no primary offers", {offer("d1", "deflection", MethodState::AVAILABLE, 1)}, "primary",
         std::nullopt},
        {"not applicable is not selectable",
         {offer("x1", "primary", MethodState::NOT_APPLICABLE, 1),
          offer("x2", "primary", MethodState::AVAILABLE, 5)},
         "primary",
         "x2"},
        {"deflection looks only at deflection offers; rank 0 first",
         {offer("p1", "primary", MethodState::RECOMMENDED, 1),
          offer("unit_load", "deflection", MethodState::RECOMMENDED, 1),
          offer("from_displacement_method", "deflection", MethodState::AVAILABLE, 0)},
         "deflection",
         "from_displacement_method"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto got = with_methods(tc.methods).recommended(tc.category);
        ASSERT_EQ(got.has_value(), tc.expected.has_value());
        if (got) {
            EXPECT_EQ(got->code(), *tc.expected);
        }
    }
    // The default category is "primary".
    const Classification c = with_methods({offer("d", "deflection", MethodState::AVAILABLE, 1),
                                           offer("p", "primary", MethodState::AVAILABLE, 4)});
    ASSERT_TRUE(c.recommended().has_value());
    EXPECT_EQ(c.recommended()->code(), "p");
}

TEST(Classification, FindReturnsTheFirstOfferWithTheExactCode) {
    const Classification c = with_methods({
        offer("kani", "primary", MethodState::AVAILABLE, 4),
        offer("kani", "deflection", MethodState::AVAILABLE, 1),
    });
    ASSERT_TRUE(c.find("kani").has_value());
    EXPECT_EQ(c.find("kani")->category(), "primary");
    EXPECT_FALSE(c.find("Kani").has_value());
    EXPECT_FALSE(c.find("direct_integration").has_value());
}

TEST(Classification, DegreeIsTheDeterminacyDegreeAlsoWhenNegative) {
    for (int d : {-2, 0, 3}) {
        const Classification c = with_methods({}, d);
        EXPECT_EQ(c.degree(), d);
        EXPECT_EQ(c.degree(), c.determinacy().degree());
    }
    EXPECT_FALSE(with_methods({}).assumes_constant_EI());
}

}  // namespace
