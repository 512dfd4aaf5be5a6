// The figure corpus on the end values at a frame's knees: where a column
// and a rafter or beam meet, the two members' bands overlap in the
// corner, and each end value stands nearer its own member's band than
// the other's and over no other member's fill, in every diagram (axial,
// shear, moment, the force method's m diagrams), at the viewer's sizes
// and as the PDF draws it.
#include "figure_corpus_checks.hpp"

#include "figure_corpus_generator.hpp"
#include "support/structures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace figure_corpus {

namespace {

namespace ts = test_support;

struct KneeCase {
    const char* name;
    ms::StructuralModel (*model)();
    const char* method;
    bool us;
};

const KneeCase KNEE_CASES[] = {
    {"unsymmetric gable", ts::unsymmetric_gable, "direct_stiffness", false},
    {"unsymmetric gable", ts::unsymmetric_gable, "force_method", false},
    {"unsymmetric gable", ts::unsymmetric_gable, "slope_deflection", true},
    {"frame with a truss strut", ts::frame_with_a_truss_strut, "direct_stiffness", false},
    {"frame with a truss strut", ts::frame_with_a_truss_strut, "force_method", false},
    {"transfer frame", ts::transfer_frame, "direct_stiffness", false},
    {"transfer frame", ts::transfer_frame, "moment_distribution", true},
};

class KneeValues : public ::testing::TestWithParam<KneeCase> {};

TEST_P(KneeValues, StandByTheirOwnMembersBands) {
    const KneeCase& k = GetParam();
    const Case c = by_method(k.name, k.model(), k.us, k.method, "");
    const auto [doc, why] = solved(c.model, c.method, c.us, c.deflection);
    ASSERT_TRUE(doc) << why;
    // (At the figure sizes of the viewer and the page, then the page's
    // block at the generated corpus's scales.)
    EXPECT_EQ(figure_faults(c, 1.0), "") << c.name << " at scale 1";
    for (double s : GENERATED_SCALES) EXPECT_EQ(figure_faults(c, s, true), "") << c.name << " at scale " << s;
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(document_faults(c), "") << c.name;
#endif
}

std::string knee_name(const ::testing::TestParamInfo<KneeCase>& info) {
    std::string name = std::string(info.param.name) + " " + info.param.method + (info.param.us ? " US" : "");
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(FigureCorpus, KneeValues, ::testing::ValuesIn(KNEE_CASES), knee_name);

// The generated frames whose knees meet at unequal angles
// (figure_test::generated_knee_frames), at the seeds the generated corpus
// runs, each solved by the method offered that those before it were given
// least: every figure at the generated corpus's scales and as the PDF
// draws it.
constexpr std::uint64_t SEEDS[] = {78, 1, 2, 3, 5, 6};
constexpr int PER_SEED = 8;
constexpr std::size_t GROUP = 2;

const std::vector<Case>& knee_cases(std::uint64_t seed) {
    static std::map<std::uint64_t, std::vector<Case>> made_for;
    if (const auto it = made_for.find(seed); it != made_for.end()) return it->second;
    std::vector<Case>& cases = made_for[seed];
    std::vector<figure_test::GeneratedStructure> made = figure_test::generated_knee_frames(seed, PER_SEED);
    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> offers;
    for (const auto& st : made) offers.push_back(offered_methods(st.model));
    const MethodsGiven given = least_used_methods(offers);
    for (std::size_t k = 0; k < made.size(); ++k)
        cases.push_back(by_method(made[k].name, std::move(made[k].model), made[k].us, given.chosen[k].first,
                                  given.chosen[k].second));
    return cases;
}

// (seed, first case of the group)
using GroupParam = std::tuple<std::uint64_t, std::size_t>;

std::vector<GroupParam> knee_groups() {
    std::vector<GroupParam> out;
    for (std::uint64_t seed : SEEDS)
        for (std::size_t k = 0; k < static_cast<std::size_t>(PER_SEED); k += GROUP) out.push_back({seed, k});
    return out;
}

class KneeCorpusGroup : public ::testing::TestWithParam<GroupParam> {};

TEST_P(KneeCorpusGroup, TheLabelsSitBesideTheirMarks) {
    const auto [seed, first] = GetParam();
    const std::vector<Case>& cases = knee_cases(seed);
    for (std::size_t k = first; k < std::min(first + GROUP, cases.size()); ++k) {
        const Case& c = cases[k];
        const auto [doc, why] = solved(c.model, c.method, c.us, c.deflection);
        ASSERT_TRUE(doc) << c.name << ": " << why;
        for (double s : GENERATED_SCALES) EXPECT_EQ(figure_faults(c, s, true), "") << c.name << " at scale " << s;
    }
}

TEST_P(KneeCorpusGroup, TheDocumentFiguresLeaveNothingOut) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "drawn at the PDF's scale by the release build";
#endif
    const auto [seed, first] = GetParam();
    const std::vector<Case>& cases = knee_cases(seed);
    for (std::size_t k = first; k < std::min(first + GROUP, cases.size()); ++k)
        EXPECT_EQ(document_faults(cases[k]), "") << cases[k].name;
}

std::string knee_group_name(const ::testing::TestParamInfo<GroupParam>& info) {
    const auto [seed, first] = info.param;
    return "seed_" + std::to_string(seed) + "_from_" + std::to_string(first);
}

INSTANTIATE_TEST_SUITE_P(KneeCorpus, KneeCorpusGroup, ::testing::ValuesIn(knee_groups()), knee_group_name);

}  // namespace

}  // namespace figure_corpus
