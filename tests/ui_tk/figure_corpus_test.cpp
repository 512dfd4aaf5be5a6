// The figure corpus (figure_corpus_checks.hpp says what it checks): one
// test for each structure listed by hand at each scale, and the generated
// corpus: its structures by groups, structures of other seeds, what every
// seed makes and draws, and the couples and section cuts the generators
// make.  The tests of single structures stand by family in
// figure_corpus_beams_test.cpp, figure_corpus_trusses_cables_test.cpp,
// figure_corpus_crowded_test.cpp and figure_corpus_diagrams_test.cpp.
#include "figure_corpus_checks.hpp"

#include "core/numtext.hpp"
#include "figure_corpus_generator.hpp"
#include "support/document_figures.hpp"
#include "support/structures.hpp"
#include "ui_tk/document_drawing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace figure_corpus {

namespace {

// The scales figures are drawn at: 0.75 (the viewer's pages at 50 %), 0.85
// (a practice question's figure), 1 (the Diagrams tab), 1.5 (the viewer's
// pages at 100 %, the workbook), 2 (the PDF) and 3.125 (the DOCX pictures,
// a diagram saved as PNG).
constexpr double SCALES[] = {0.75, 0.85, 1.0, 1.5, 2.0, 3.125};

// One test per structure and scale, so that they are checked side by side.
class FigureCorpusCase : public ::testing::TestWithParam<std::tuple<std::size_t, double>> {};

TEST_P(FigureCorpusCase, TheLabelsSitBesideTheirMarks) {
    const auto [index, s] = GetParam();
    const CheckEndValueBands end_value_bands;
    const Case& c = the_corpus()[index];
    EXPECT_EQ(figure_faults(c, s), "") << c.name << " at scale " << s;
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<std::size_t, double>>& info) {
    const auto [index, s] = info.param;
    std::string name = the_corpus()[index].name + "_" + std::to_string(index) + "_x" + core::num::general(s, 4);
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(FigureCorpus, FigureCorpusCase,
                         ::testing::Combine(::testing::Range<std::size_t>(0, the_corpus().size()),
                                            ::testing::ValuesIn(SCALES)),
                         case_name);

// The generated corpus: structures a seeded generator makes, that no test
// lists by hand (tests/ui_tk/figure_corpus_generator.cpp: its families,
// then what the figures must locate), each solved by
// one of the methods offered for it (every offered method in turn), each figure
// drawn at the size of its block on a page at the viewer's pages at 50 %
// (0.75) and at the PDF's scale (2).  The suite runs the seeds 78, 1, 2,
// 3, 5 and 6; QV_CORPUS_SEEDS="7,8" adds the structures of other seeds, for a
// longer run by hand.  One test per group of structures, so that ctest
// runs them side by side.
constexpr std::uint64_t FIXED_SEED = 78;
constexpr std::uint64_t MORE_SEEDS[] = {1, 2, 3, 5, 6};
// (How many structures of each family a seed makes, PER_FAMILY, and the
// scales, GENERATED_SCALES, are in figure_corpus_checks.hpp: the tests of
// single structures draw theirs as the generated corpus does.)
// Structures checked by one test: three, but a frame alone (a storey
// frame's figures by an iterative method take long in the sanitized
// build), and one of what the figures must locate alone.
constexpr std::size_t GROUP = 3;
// How many structures of what the figures must locate (leaning loads,
// inclined legs, arches of straight members, bowstring trusses, couples
// by supports, storey frames under wind, overhangs in US units) a seed
// adds after its families: two of each kind.
constexpr int LOCATED = 14;

// The seeds the suite runs, and their structures (solved by the methods
// given them only when a test of the seed asks: listing the tests stays
// quick).
std::vector<std::uint64_t> the_seeds() {
    std::vector<std::uint64_t> seeds{FIXED_SEED};
    seeds.insert(seeds.end(), std::begin(MORE_SEEDS), std::end(MORE_SEEDS));
    if (const char* more = std::getenv("QV_CORPUS_SEEDS"); more != nullptr) {
        std::string text(more);
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find(',', at), text.size());
            if (const auto v = core::num::parse_real(text.substr(at, end - at)); v && *v >= 0.0)
                if (std::find(seeds.begin(), seeds.end(), static_cast<std::uint64_t>(*v)) == seeds.end())
                    seeds.push_back(static_cast<std::uint64_t>(*v));
            at = end + 1;
        }
    }
    return seeds;
}

struct Generated {
    std::uint64_t seed;
    std::size_t size;  // how many cases
};

// A seed's structures and the (method, deflection) each is solved by.
// Every method offered, in turn: each structure is given the offered method
// (and deflection method) the seed's structures have been given least so
// far, the one offered to fewest of them first, so that every method's
// figures are drawn at every seed.  A method offered only where another
// method was given (the portal and cantilever methods, offered together,
// at a seed with one storey frame under lateral loads alone) is given to a
// second case of the first structure it is offered to, after the others.
struct SeedPlan {
    std::vector<figure_test::GeneratedStructure> made;
    std::vector<std::pair<std::string, std::string>> chosen;
};

SeedPlan seed_plan(std::uint64_t seed) {
    SeedPlan plan;
    plan.made = figure_test::generated_structures(seed, PER_FAMILY);
    const std::size_t families = plan.made.size();
    for (auto& st : figure_test::generated_located(seed, LOCATED)) plan.made.push_back(std::move(st));
    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> offers;
    for (const auto& st : plan.made) offers.push_back(offered_methods(st.model));
    // (The structures of the families are given their methods as among
    // themselves; those added after them, as among the added ones.)
    const MethodsGiven given = least_used_methods(offers, families);
    plan.chosen = given.chosen;
    for (const auto& [code, times] : given.used) {
        if (times > 0) continue;
        for (std::size_t k = 0; k < offers.size(); ++k) {
            const auto& [methods, deflections] = offers[k];
            const bool method = std::find(methods.begin(), methods.end(), code) != methods.end();
            if (!method && std::find(deflections.begin(), deflections.end(), code) == deflections.end()) continue;
            plan.made.push_back(plan.made[k]);
            plan.chosen.emplace_back(method ? code : plan.chosen[k].first, method ? plan.chosen[k].second : code);
            break;
        }
    }
    return plan;
}

const std::vector<Generated>& the_generated() {
    static const std::vector<Generated> all = [] {
        std::vector<Generated> out;
        for (std::uint64_t seed : the_seeds()) out.push_back({seed, seed_plan(seed).made.size()});
        return out;
    }();
    return all;
}

// The cases of the g-th seed.
const std::vector<Case>& generated_cases(std::size_t g) {
    static std::map<std::size_t, std::vector<Case>> made_for;
    if (const auto it = made_for.find(g); it != made_for.end()) return it->second;
    std::vector<Case>& cases = made_for[g];
    SeedPlan plan = seed_plan(the_generated()[g].seed);
    for (std::size_t k = 0; k < plan.made.size(); ++k)
        cases.push_back(by_method(plan.made[k].name, std::move(plan.made[k].model), plan.made[k].us,
                                  plan.chosen[k].first, plan.chosen[k].second));
    return cases;
}

// (seed index, first case of the group, how many)
using GroupParam = std::tuple<std::size_t, std::size_t, std::size_t>;

std::vector<GroupParam> generated_groups() {
    std::vector<GroupParam> out;
    const std::size_t frames = static_cast<std::size_t>(PER_FAMILY);  // the second family
    for (std::size_t g = 0; g < the_generated().size(); ++g)
        for (std::size_t k = 0; k < the_generated()[g].size;) {
            const bool frame = (k >= frames && k < 2 * frames) || k >= 6 * frames;
            const std::size_t n = frame ? 1 : std::min(GROUP, (k < frames ? frames : the_generated()[g].size) - k);
            out.push_back({g, k, n});
            k += n;
        }
    return out;
}

class GeneratedCorpusGroup : public ::testing::TestWithParam<GroupParam> {};

TEST_P(GeneratedCorpusGroup, TheLabelsSitBesideTheirMarks) {
    const auto [g, first, count] = GetParam();
    const std::vector<Case>& cases = generated_cases(g);
    for (std::size_t k = first; k < std::min(first + count, cases.size()); ++k) {
        const Case& c = cases[k];
        // A structure the generator made unstable, or that its method
        // cannot solve, is said so (and is no figure to check).
        const auto [doc, why] = solved(c.model, c.method, c.us, c.deflection);
        if (!doc) {
            std::printf("%s: %s\n", c.name.c_str(), why.c_str());
            continue;
        }
        for (double s : GENERATED_SCALES) EXPECT_EQ(figure_faults(c, s, true), "") << c.name << " at scale " << s;
    }
}

// The same structures' figures as the PDF draws them leave nothing out
// for room.  (The release build's to check, as the layouts at the PDF's
// scale are: see GENERATED_SCALES.)  Every figure kind, each reaction's
// value among what it gives, each value drawn with no leader nearer its
// own band than any other's; those drawn in parts at the PDF's scale and
// the viewer's.
// (Their leaders kept apart too, and a frame's from crossing over, but in
// the groups below, by seed, the first structure of each: their figures
// still have two leaders that run together, mostly the two values of a
// jump at one station or two end values by a knee on leaders side by
// side, or that cross over.  Seeds the suite does not run are not checked
// so.)
const std::map<std::uint64_t, std::set<std::size_t>> LEADERS_NOT_YET_APART = {
    {78, {3, 6, 9, 12, 13, 14, 18, 21, 23, 48, 51, 57, 76, 77, 83}},
    {1, {0, 13, 16, 17, 20, 22, 48, 57, 78}},
    {2, {0, 6, 9, 18, 20, 57, 76, 78, 83}},
    {3, {0, 3, 6, 9, 12, 15, 16, 17, 18, 22, 51, 57, 83}},
    {5, {0, 3, 6, 9, 14, 16, 17, 18, 20, 21, 48, 54, 84}},
    {6, {0, 3, 6, 12, 14, 15, 18, 19, 48, 51, 54, 77}},
};

TEST_P(GeneratedCorpusGroup, TheDocumentFiguresLeaveNothingOut) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "drawn at the PDF's scale by the release build";
#endif
    const CheckEndValueBands end_value_bands;
    const auto [g, first, count] = GetParam();
    const auto not_yet = LEADERS_NOT_YET_APART.find(the_generated()[g].seed);
    const CheckLeadersKeptApart kept_apart(not_yet != LEADERS_NOT_YET_APART.end() && not_yet->second.count(first) == 0);
    const std::vector<Case>& cases = generated_cases(g);
    for (std::size_t k = first; k < std::min(first + count, cases.size()); ++k) {
        EXPECT_EQ(document_faults(cases[k]), "") << cases[k].name;
        // (Its figures drawn in parts: parted only where the whole leaves
        // something out, the parts at one scale, each value in one part.)
        for (const double s : {2.0, 0.75}) EXPECT_EQ(parted_faults(cases[k], s), "") << cases[k].name;
    }
}

std::string group_name(const ::testing::TestParamInfo<GroupParam>& info) {
    const auto [g, first, count] = info.param;
    (void)count;
    return "seed_" + std::to_string(the_generated()[g].seed) + "_from_" + std::to_string(first);
}

INSTANTIATE_TEST_SUITE_P(GeneratedCorpus, GeneratedCorpusGroup, ::testing::ValuesIn(generated_groups()), group_name);

// Generated frames with an end value at a joint whose leader from its
// ordinate's end, the only start it had, ran over the fill of another
// member meeting its own there: a column's band at a beam's end, a
// beam's past a short end value on a cut, a beam's meeting it straight
// on over a support, where no cut meets the band; a small end value whose
// band, a pixel or two deep, lies along its member's line where a
// neighbour's band reaches that line (a storey frame's beam at a column,
// seed 78 frame 9; a gable's, seed 6 frame 0); an end value whose place
// from the first point of its own band's outline it is led to from runs
// over the neighbour's fill too, and is placed from farther along its band
// (a two-span beam's at its middle support, seed 1 beam 10; a gable
// frame's, seed 6 frame 7).  As the PDF draws them, each such value is
// led to from its own band's outline instead, and no leader runs over
// another member's fill.
struct LedFromOwnBand {
    std::size_t g;      // among the_generated()
    std::size_t index;  // among generated_cases(g)
};

const LedFromOwnBand LED_FROM_OWN_BANDS[] = {{0, 23}, {2, 19}, {3, 84}, {5, 15}, {2, 1},
                                             {0, 21}, {5, 12}, {1, 10}, {5, 19}};

class EndValuesLedFromOwnBands : public ::testing::TestWithParam<LedFromOwnBand> {};

TEST_P(EndValuesLedFromOwnBands, RunOverNoOtherFill) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "drawn at the PDF's scale by the release build";
#endif
    const auto [g, index] = GetParam();
    const Case& c = generated_cases(g).at(index);
    EXPECT_EQ(document_faults(c), "") << c.name;
}

std::string led_name(const ::testing::TestParamInfo<LedFromOwnBand>& info) {
    return "seed_" + std::to_string(the_generated()[info.param.g].seed) + "_case_" + std::to_string(info.param.index);
}

INSTANTIATE_TEST_SUITE_P(GeneratedCorpus, EndValuesLedFromOwnBands, ::testing::ValuesIn(LED_FROM_OWN_BANDS), led_name);

// Generated structures with a value the PDF gives on a leader (no room by
// its ordinate), whose leader from its ordinate's end, the nearest free
// place's, ran over another member's fill: a continuous beam's support
// moment led across the next span's band (seed 78 beam 10), a storey
// frame's small end value at a column led over the beam's (seed 5 frame
// 1), a hinged frame's end value beside a knee (seed 5 frame 4).  Each is
// led to from a point of its own band's outline near its ordinate's end,
// and no leader runs over another member's fill.
const LedFromOwnBand LED_FROM_OWN_OUTLINES[] = {{0, 10}, {4, 13}, {4, 16}};

INSTANTIATE_TEST_SUITE_P(GeneratedCorpusOutlines, EndValuesLedFromOwnBands, ::testing::ValuesIn(LED_FROM_OWN_OUTLINES),
                         led_name);

// Generated frames whose values the layout left out for room and the PDF
// gave on a leader so short that none is drawn (its text within 14 px,
// times s, of its ordinate's end), where it read as another member's: a
// column's axial force, one value all along it, beside its band but
// nearer the next column's (seed 1 frame 4; the storey frames under wind
// of seeds 78, 1, 2 and 5, whose beams' values in a bay stood by the
// columns' bands too), a gable's rafter's (seed 6 frame 10), a beam's end
// value nearer its other end's ordinate (seed 2's storey frame), and a
// five-span beam's end value at a joint, in a figure too crowded for the
// PDF to keep each value nearest its own band by a leader, nearer the
// next member's band (seed 78 beam 0).  Each,
// read by its text alone, stands nearer its own band than any other's and
// nearer its own end's ordinate than the other end's.
const LedFromOwnBand UNLED_BY_OWN_BANDS[] = {{1, 16}, {2, 84}, {4, 77}, {0, 84}, {1, 77}, {5, 22}, {0, 0}};

class ValuesWithNoLeaderDrawn : public ::testing::TestWithParam<LedFromOwnBand> {};

TEST_P(ValuesWithNoLeaderDrawn, StandByTheirOwnBandsAndEnds) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "drawn at the PDF's scale by the release build";
#endif
    const CheckEndValueBands end_value_bands;
    const auto [g, index] = GetParam();
    const Case& c = generated_cases(g).at(index);
    EXPECT_EQ(document_faults(c), "") << c.name;
}

INSTANTIATE_TEST_SUITE_P(GeneratedCorpus, ValuesWithNoLeaderDrawn, ::testing::ValuesIn(UNLED_BY_OWN_BANDS), led_name);

// A generated gable frame with a hinge (seed 3, frame 5) whose beam's
// axial force, one value all along it, had its ordinate's end at the
// beam's middle inside the column's band, where the leader the PDF draws
// started: the value stands at an ordinate along its beam whose end lies
// by its own band alone, and its leader runs over no other member's fill.
TEST(GeneratedCorpusAxialForces, StandAtAnOrdinateClearOfTheOtherBands) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "drawn at the PDF's scale by the release build";
#endif
    const Case& c = generated_cases(3).at(17);
    EXPECT_EQ(document_faults_of(c, "Axial-force diagram"), "") << c.name;
}

// Structures of seeds the suite does not run, each solved by the methods it
// was seen drawn wrong by, checked as the generated corpus checks its own
// (the first `figures` of each document; those marked `document`, every
// figure as the PDF draws it too): a beam whose redundant at a
// joint with a couple on it stood on a short arrow, a frame whose second
// of two equal bays had no room for its label on the row's line, and a
// continuous beam whose support moment, one value for both spans, stands
// under its roller's glyph a little past the joint; a beam whose couple on
// a section cut's figure, crowded at its support by the cut, was named over
// the end of a distributed load a hundred pixels off; and a frame whose
// free body has resultants in line one storey over another (the dashes of
// both are not one shaft) beside an inclined load.
struct OtherSeed {
    std::uint64_t seed;
    const char* name;  // how the structure's name begins
    const char* method;
    const char* deflection;
    std::size_t figures;
    bool document = false;  // its figures as the PDF draws them too
    bool whole_arm_lines = false;  // its lever arms' lines checked whole
    bool arcs_clear = false;  // its couples' arcs checked off every arrow and arc
    // Members whose diagram values no figure leaves out for room at the
    // page block, at either scale (blank-separated; none: not asked).
    const char* whole_members = "";
    bool reaction_leaders = false;  // its reactions' values on leaders checked by their supports (PDF)
    // Its figures whose captions hold this, as the PDF draws them, have
    // their leaders checked apart (see CheckLeadersApart; none: not asked).
    const char* leaders_apart = nullptr;
};

// The values of `members` (blank-separated) that a figure of `doc`
// leaves out for room at the page block, drawn at scale s as the viewer
// draws it.
std::string values_left_out(const sch::SolutionDocument& doc, std::size_t figures, double s, const std::string& members) {
    std::set<std::string> asked;
    std::istringstream words(members);
    for (std::string m; words >> m;) asked.insert(m);
    std::ostringstream out;
    std::size_t index = 0;
    for (const sch::Figure* f : test_support::figures_of(doc)) {
        if (figures != 0 && index >= figures) break;
        ++index;
        if (!read_scene(f->scene.value()).diagram) continue;
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        RenderContext last;
        dt::render_on(
            f->scene.value(), block.w(), block.h(), s, f->highlights,
            [](int cw, int ch) { return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch)); }, &last);
        for (const DiagramLabelRecord& r : last.diagram_layout)
            if (r.left_out && asked.count(r.member) != 0)
                out << "  \"" << f->caption << "\" leaves " << r.text << " (" << r.key << ") out\n";
    }
    return out.str();
}

void PrintTo(const OtherSeed& o, std::ostream* os) { *os << o.name << "by " << o.method; }

class GeneratedCorpusOtherSeed : public ::testing::TestWithParam<OtherSeed> {};

TEST_P(GeneratedCorpusOtherSeed, TheLabelsSitBesideTheirMarks) {
    const OtherSeed& o = GetParam();
    bool found = false;
    // (A structure the figures must locate comes after the families.)
    const bool located = std::string(o.name).rfind("generated located", 0) == 0;
    for (figure_test::GeneratedStructure& st : located ? figure_test::generated_located(o.seed, LOCATED)
                                                       : figure_test::generated_structures(o.seed, PER_FAMILY)) {
        if (st.name.rfind(o.name, 0) != 0) continue;
        found = true;
        const Case c{st.name, std::move(st.model), o.method, o.figures, true, st.us, o.deflection};
        const std::optional<ArmLinesWholeChecked> whole =
            o.whole_arm_lines ? std::optional<ArmLinesWholeChecked>(std::in_place) : std::nullopt;
        const std::optional<ArcsClearChecked> arcs =
            o.arcs_clear ? std::optional<ArcsClearChecked>(std::in_place) : std::nullopt;
        const auto [doc, why] = solved(c.model, c.method, c.us, c.deflection);
        ASSERT_TRUE(doc) << why;
        for (double s : GENERATED_SCALES) EXPECT_EQ(figure_faults(c, s, true), "") << c.name << " at scale " << s;
        if (*o.whole_members != 0) {
            for (double s : GENERATED_SCALES)
                EXPECT_EQ(values_left_out(*doc, o.figures, s, o.whole_members), "") << c.name << " at scale " << s;
        }
#if !defined(__SANITIZE_ADDRESS__)
        if (o.document) {
            const CheckEndValueBands end_value_bands;
            const std::optional<CheckReactionLeaders> leaders =
                o.reaction_leaders ? std::optional<CheckReactionLeaders>(std::in_place) : std::nullopt;
            const std::optional<CheckLeadersApart> apart =
                o.leaders_apart ? std::optional<CheckLeadersApart>(std::in_place, o.leaders_apart) : std::nullopt;
            EXPECT_EQ(document_faults(by_method(st.name, c.model, c.us, o.method, o.deflection)), "") << c.name;
        }
#endif
    }
    EXPECT_TRUE(found) << o.name;
}

const OtherSeed OTHER_SEEDS[] = {
    {11, "generated frame 10 of seed 11 ", "moment_distribution", "castigliano_deflection", 2},
    {12, "generated beam 10 of seed 12 ", "flexibility_matrix", "castigliano_deflection", 3},
    {11, "generated beam 4 of seed 11 ", "slope_deflection", "castigliano_deflection", 13},
    {13, "generated beam 5 of seed 13 ", "force_method", "moment_area", 12},
    {17, "generated frame 10 of seed 17 ", "slope_deflection", "castigliano_deflection", 2},
    // Six-span beams, each by the methods its seed's corpus gives it, whose
    // section cuts left reactions out for room; and a 4 x 4 frame with a
    // hinge whose moment diagram, crowded at its knees, left a dozen values
    // and a joint letter out at the largest size its page gives.
    {17, "generated beam 0 of seed 17 ", "flexibility_matrix", "double_integration", 1, true, false, false, "", true},
    {17, "generated beam 4 of seed 17 ", "slope_deflection", "castigliano_deflection", 1, true},
    {17, "generated beam 5 of seed 17 ", "moment_distribution", "from_displacement_method", 1, true},
    {17, "generated beam 6 of seed 17 ", "kani", "moment_area", 1, true},
    {18, "generated frame 10 of seed 18 ", "slope_deflection", "castigliano_deflection", 1, true},
    // Sloping trusses on an inclined roller whose moments about the pinned
    // end drew the roller's lever arm on a row high over the loads' labels:
    // its length given at the smallest size off the row, by neither its
    // line nor its tick, or its line broken at its tick round a joint's
    // letter, short of the arm's length.
    // (Where no row was free of the letters and the loads' names, the
    // arm's line was broken round a load's name over the truss, or, on a
    // third truss, round a joint's letter across its panels: each letter
    // or name takes another of its places by its own mark, off the arm's
    // row, and the line runs whole, checked so, as the PDF draws it too.)
    // (On the third, the roller's skew arm, its foot by the farthest load's
    // line, had its length past its tick on that load's arm's extension
    // line, which broke round it: it stands by its tick inside the row's
    // end, and no arm's length stands on another's extension line.)
    {9, "generated truss 3 of seed 9 ", "method_of_sections", "unit_load", 3, true, true},
    {11, "generated truss 11 of seed 11 ", "equilibrium_matrix", "from_displacement_method", 3, true, true},
    {1, "generated truss 11 of seed 1 ", "method_of_sections", "unit_load", 3, true, true},
    // A two-storey bay whose storey is short against its span, with a
    // large axial force in its lower beam: the bands of the two beams,
    // facing each other across the panel, kept apart.
    {11, "generated frame 4 of seed 11 ", "direct_stiffness", "castigliano_deflection", 18},
    // A portal beside a bay on an inclined roller whose moments are all
    // but nought: the column's end value at the middle joint, by its
    // ordinate, stood nearer the beam's band than the column's, as the PDF
    // draws it, and is given on a leader from its own band instead.
    {9, "generated frame 9 of seed 9 ", "force_method", "unit_load", 17, true},
    // A ten-panel Howe truss in US units whose moments about its pinned end
    // found no row for a load's arm below the truss, nor across its panels
    // near it where the label fits: the length stood on a long leader past
    // the far support; it stands by its own line on a row over the truss.
    {11, "generated truss 21 of seed 11 ", "tension_coefficients", "castigliano_deflection", 3},
    // A gable frame in US units whose rafters meeting at a ridge each have
    // a resultant at their middles: the lengths along the two rafters, both
    // in the bay under the ridge, found no free place there, one led out
    // across the other's lines and the other written over them; each stands
    // outside its rafter by its own line, as the PDF draws the free body.
    {9, "generated frame 2 of seed 9 ", "slope_deflection", "from_displacement_method", 2, true},
    // Beams fixed at one end with a couple on the fixed joint, whose
    // moment reaction, ringed inside the couple's arc, had no place for its
    // value (left out on the reactions figure and the section cuts); and a
    // 4 x 4 frame on fixed feet a short bay apart, one foot's level arrow
    // short of its joint and reaching into the next foot's moment arc.
    // (The first beam's couple at the fixed joint, where every load of the
    // figure is named alone, was named where its whole label had room,
    // under the overhang's free end, on its section cuts too.)
    {21, "generated beam 10 of seed 21 ", "castigliano", "double_integration", 11, true, false, true},
    // A Gerber beam with two couples a short way apart by its hinge: the
    // second couple's name, on a leader from its arc too short to draw, as
    // the PDF draws it, stood nearer the first couple's arc than its own.
    {35, "generated beam 10 of seed 35 ", "castigliano", "double_integration", 1, true, false, true},
    {33, "generated beam 6 of seed 33 ", "kani", "moment_area", 3, true},
    {27, "generated frame 8 of seed 27 ", "moment_distribution", "from_displacement_method", 4, true},
    // Frames whose axial-force bands, deep beside short neighbours, reached
    // across a joint into another's: a two-storey frame with a hinge, on a
    // roller at 135 degrees, whose column's band spanned the bay under the
    // beam above it, and a gable row whose columns, a short bay apart, had
    // their bands meet between them, and whose deep column's band, across
    // the short bay, met the band of the rafter over the bay's far column.
    {19, "generated frame 0 of seed 19 ", "moment_distribution", "castigliano_deflection", 23, true},
    {29, "generated frame 10 of seed 29 ", "kani", "castigliano_deflection", 17, true},
    // A Camelback truss cut through a panel, the reaction's value at its
    // far bearing moving the structure over towards the column of heights:
    // the column's labels found no room beside their stretches and stood
    // stacked above and below the column; each stands by its own stretch.
    {15, "generated truss 24 of seed 15 ", "method_of_sections", "unit_load", 5, true},
    // Free bodies whose resultants on inclined members are located by a
    // length along the member, as the PDF draws them: each length by its
    // own line, on none.
    {25, "generated frame 9 of seed 25 ", "kani", "unit_load", 2, true},
    {27, "generated frame 7 of seed 27 ", "direct_stiffness", "castigliano_deflection", 2, true},
    {33, "generated arch 11 of seed 33 ", "kani", "from_displacement_method", 2, true},
    // Pratt trusses on a slope, on a roller at 105 degrees, whose roller's
    // arm about the pinned end runs skew across every panel: no room for
    // its length by its tick nor along its row, which stood on a leader
    // far from it; it stands by the row's start, beside the pinned end.
    {1, "generated truss 3 of seed 1 ", "method_of_joints", "unit_load", 3},
    // (The second's roller's arm, on no row clear of the chords, the level
    // rows of the other arms and the letters, was broken round a joint's
    // letter; it runs whole inside the truss, crossing a level row in an X
    // between its ends: its lines checked whole.)
    {5, "generated truss 11 of seed 5 ", "tension_coefficients", "castigliano_deflection", 3, false, true},
    // And one whose roller's arm, on the only rows inside the truss clear
    // of its chords, met a joint's letter by a pixel: its line broken round
    // the letter read as two arms; it runs whole on a row beside it (its
    // lines checked whole).
    {31, "generated truss 11 of seed 31 ", "equilibrium_matrix", "from_displacement_method", 3, false, true},
    // And one whose roller's arm found no row clear of the loads' names
    // over the truss: on the row broken round them, its length stood past
    // its tick and off the row, 30 px from its line; it stands by its tick,
    // and its line runs whole over the truss, crossing the level row of a
    // load's arm in an X, broken round no joint's letter (checked whole).
    {10, "generated truss 3 of seed 10 ", "tension_coefficients", "unit_load", 3, false, true},
    // A lenticular truss, its chords' joints at seven levels about its
    // bearings: its column of heights stands in a stack of seven labels,
    // each led to its own stretch, in the order of the stretches; one left
    // its place in the stack by a rounding and its leader crossed another.
    {3, "generated truss 8 of seed 3 ", "method_of_joints", "unit_load", 4},
    // Frames whose column's small end moment at a knee, its ordinate's end
    // where the beam's band begins, stood on a leader from there across
    // that band's corner (a bay on two storeys in US units, whose lower
    // column's value stood under the beam's as if it were the beam's): on
    // the viewer's pages at 50 % each is led to from its own band past the
    // beam's, or from its ordinate's end to a place the leader reaches
    // over no other fill.
    {27, "generated frame 10 of seed 27 ", "flexibility_matrix", "castigliano_deflection", 20},
    {15, "generated frame 2 of seed 15 ", "moment_distribution", "from_displacement_method", 34},
    {21, "generated frame 10 of seed 21 ", "moment_distribution", "unit_load", 27},
    // And where no such place is free (the storey frames under wind, whose
    // column's value at its foot stands above the beam's band beginning
    // there), the leader starts a pixel past the other band's tip, by its
    // own band, where it ran a pixel or two over that tip.
    {13, "generated located 5 of seed 13 ", "moment_distribution", "unit_load", 34},
    {15, "generated located 5 of seed 15 ", "moment_distribution", "unit_load", 34},
    {19, "generated located 5 of seed 19 ", "moment_distribution", "unit_load", 42},
    {23, "generated frame 10 of seed 23 ", "moment_distribution", "castigliano_deflection", 16},
    {39, "generated frame 6 of seed 39 ", "slope_deflection", "unit_load", 34},
    // Continuous beams whose support moment, one value for both spans,
    // stands under its support's glyph reaching over the joint towards the
    // shorter span (a hinge's, an overhang's); and a two-hinged arch whose
    // two end moments at a joint differ in their last digit, the leader of
    // one starting where the two bands meet.
    {21, "generated beam 5 of seed 21 ", "slope_deflection", "double_integration", 16, true},
    {25, "generated beam 3 of seed 25 ", "force_method", "castigliano_deflection", 4, true},
    // (Its reactions' values on leaders stand by their own supports.)
    {31, "generated beam 9 of seed 31 ", "three_moment", "castigliano_deflection", 17, true, false, false, "", true},
    {39, "generated beam 10 of seed 39 ", "flexibility_matrix", "castigliano_deflection", 22, true},
    {41, "generated arch 1 of seed 41 ", "force_method", "castigliano_deflection", 21, true},
    // A 3 x 4 frame whose column's small end moment at a floor, beside the
    // beam's fill there, was led to from its own band's outline past the
    // middle of the column, nearer the floor below: it is led to from its
    // own end.
    {29, "generated frame 3 of seed 29 ", "direct_stiffness", "unit_load", 34, true},
    // Frames whose moment diagram, as the PDF draws it, gave a value at a
    // joint on a leader that read as another's: a beam's value in a knee's
    // corner of a 2 x 3 frame, its every start fenced in by the column's
    // value placed before it, led across the column's fill (seed 57); a
    // gable's rafter's tiny end moment at a column's head (seed 71) and a
    // column's under a floor (seed 37), whose places by their own ends the
    // joint's letter held, led to from their bands' far ends, under the
    // ridge and by the floor below; and a column's tiny end moment at a
    // floor, its band there under the beam's fill, whose one place over
    // the joint the next joint's value took (seed 13).  Each stands by its
    // own end, or on a leader from there over no other fill.
    {57, "generated frame 0 of seed 57 ", "kani", "unit_load", 1, true},
    // (Seed 71 frame 11 is further down, with its reaction.)
    {37, "generated frame 10 of seed 37 ", "slope_deflection", "unit_load", 1, true},
    {13, "generated frame 8 of seed 13 ", "slope_deflection", "from_displacement_method", 1, true},
    // A fixed arch of twelve straight members, its right springing higher,
    // under joint loads, by Kani's iteration: its restraining moments are
    // nought and every moment comes through the sway equations, where the
    // iteration settles still.
    {23, "generated arch 2 of seed 23 ", "kani", "castigliano_deflection", 2, true},
    // Roof trusses whose member forces stood on the line of a joint's
    // letter beside it, in the row of the chord's letters: a Pratt roof's
    // chord values by its end letters, a fan truss's rafter values by the
    // letters along its rafters.
    {11, "generated truss 14 of seed 11 ", "equilibrium_matrix", "unit_load", 5, true},
    {11, "generated truss 15 of seed 11 ", "method_of_joints", "castigliano_deflection", 16, true},
    // Trusses cut through a panel whose forces named at the cut stood on
    // the line of another joint's letter beside them, a saw-tooth roof's at
    // the viewer's largest size, a Howe truss's on a slope, a Pratt roof's
    // and a scissor truss's at its smallest: each name stands clear of the
    // letters' rows.
    // (The Howe truss's roller's arm about its pinned end, on a row begun
    // past a joint's letter by the point, read as two lines: it breaks
    // round the point's own letter only, its lines checked whole.)
    {23, "generated truss 11 of seed 23 ", "method_of_sections", "castigliano_deflection", 5, false, true},
    {29, "generated truss 19 of seed 29 ", "method_of_sections", "castigliano_deflection", 5},
    {33, "generated truss 14 of seed 33 ", "method_of_sections", "castigliano_deflection", 5},
    {37, "generated truss 18 of seed 37 ", "method_of_sections", "unit_load", 5},
    // A 4 x 4 gable frame with a hinge, of 44 members: too many for its
    // diagrams' steps to list every value, each step sends the reader to the
    // members' end tables and states the values its diagram marks inside
    // the members (the axial force at a rafter's loads, a span's largest
    // moment).  As the PDF draws its axial forces, the values of each
    // rafter's jump at its load stood on leaders from its one station, one
    // running up past the other's start and on beside it (-67.21 and
    // -38.60 on JN, within 4 px over 11 px), two starting together on IJ:
    // each leader now keeps clear of the others.
    {55, "generated frame 11 of seed 55 ", "slope_deflection", "unit_load", 47, true, false, false, "", false,
     "Axial-force diagram"},
    // A King Post roof cut through its middle panel, whose force named at
    // the cut by the ridge stood on one line with the value of the load
    // beyond the cut, a few pixels off the subscript's drop: "F_EF P2 =
    // 15.00 kN" read as one label.
    {23, "generated truss 10 of seed 23 (Roof:King Post", "method_of_sections", "castigliano_deflection", 5},
    // A tall Howe roof in US units whose loads stand in narrow panels: the
    // arms of its last two loads about the pinned end found no row by their
    // ticks across the panels nor below the other arms' rows, and the
    // second's length stood on a leader; they share a row over the loads'
    // names, each length by its tick, an em apart.
    {10, "generated truss 13 of seed 10 (Roof:Howe Roof", "equilibrium_matrix", "unit_load", 3},
    // A three-hinged arch of straight members whose moments about a
    // springing take the resultants with more figures than their labels
    // give (71.715 for a resultant drawn as 71.71): the step names the
    // resultants as the figure draws them.
    {59, "generated arch 9 of seed 59 ", "classical_equilibrium", "unit_load", 3},
    // A gable row on five fixed feet whose second foot stands a short bay
    // from the third: its level reaction found no room at its joint and
    // ran under the next foot's base, unlabelled, as that foot's; it runs
    // from under its own base; and its rafter's end moment by the ridge,
    // above, as the PDF draws it.
    {71, "generated frame 11 of seed 71 ", "moment_distribution", "castigliano_deflection", 3, true},
    // Frames whose column's axial band, deep beside a short beam, reaches
    // along it past the beam's far joint: a 2 x 4 frame with a hinge in its
    // top beam a short way from the column, and a 3 x 3 gable with a hinge,
    // whose columns' constant forces keep their whole depth up to the
    // beams' bands.  Their bands, cut where members meet as the figure cuts
    // them, keep off the bands of the members beyond.  And the columns'
    // values, each as wide as its band, which all but fills the short bay
    // beside it, found no place on the bay's side at the page block and
    // were left out for room: each stands across its column, beside the
    // column's line, in the wide bay (the short beams' values in the short
    // bay have no room there at the block's first size, which the page
    // grows to hold them).  The short top beam beside the hinge of the
    // first, and the short beam past the hinge of the second, whose own
    // joints' letters kept all the room along them, stand across their
    // beams too, the letters by their joints elsewhere.
    {71, "generated frame 3 of seed 71 ", "direct_stiffness", "unit_load", 25, true, false, false, "BH HI IJ JK KL", true},
    {67, "generated frame 11 of seed 67 ", "slope_deflection", "from_displacement_method", 29, true, false, false, "CM MN PS"},
    // Continuous beams whose support moment at the roller next to an
    // overhang, given once for the span and the overhang, stood pushed
    // along the overhang, nearer its free end (whose moment is nought) than
    // its support, or under the free end itself; and, on the six-span beam,
    // two values led from either side of the beam to the farther and the
    // nearer support, each text nearer the other's ordinate. Each support
    // moment stands under its own support's glyph, and each value nearer
    // its own ordinate, as the PDF draws them.
    {69, "generated beam 9 of seed 69 ", "kani", "moment_area", 1, true},
    {59, "generated beam 1 of seed 59 ", "castigliano", "unit_load", 1, true},
    {61, "generated beam 1 of seed 61 ", "castigliano", "double_integration", 1, true},
    // Frames whose beam carries a load just beside a joint with a column
    // above and below it: the load's arrow stands at its own point, a few
    // pixels beside the column, and its name found no room between the
    // column and its neighbours' arrows and was left out; it stands across
    // the column by its shaft.
    {43, "generated frame 7 of seed 43 ", "slope_deflection", "castigliano_deflection", 2},
    // And, as the PDF draws its reactions, a foot of its row of fixed feet
    // whose level reaction's value found no place by its arrow: it stood on
    // a long leader under the next foot, and read as that one's. It stands
    // by its own support.
    {71, "generated frame 10 of seed 71 ", "kani", "unit_load", 3, true, false, false, "", true},
    // A Gerber beam whose fixed end carries a couple, cut a short way from
    // it: the end moment's ring ran through the cut's "M", its head by the
    // cut's moment arc, and the couple's name stood nearer that ring than
    // its own arc. The ring keeps off the cut's marks and letters, and the
    // couple's name takes a place such a ring leaves nearer its own arc.
    {43, "generated beam 3 of seed 43 ", "castigliano", "unit_load", 10, true, false, true, "", true},
    // Beams with a hinge whose couple at a support stands where a
    // distributed load ends beside it: its arc touched the load's end arrow
    // and reached over the hinge's circle, its name under the hinge, where
    // it read as a couple there. The arc keeps off the load, the hinge and
    // the other arcs, and the name stands by its own arc.
    {69, "generated beam 8 of seed 69 ", "flexibility_matrix", "castigliano_deflection", 9, true, false, true},
    {67, "generated beam 10 of seed 67 ", "castigliano", "from_displacement_method", 14, true, false, true},
    // Structures whose reactions' values, as the PDF draws them, found no
    // place on a leader by their own supports and stood by another: a
    // level reaction on a short bay's column (its value under the next
    // foot), a beam's fixed end's level reaction crowded by loads (under
    // the next support), a couple at a foot of a gable row (by the first
    // foot). Each stands by its own support: on a leader across its own
    // column, or its beam, or in a narrow room beside its arrow.
    {6, "generated beam 2 of seed 6 ", "classical_equilibrium", "unit_load", 1, true, false, false, "", true},
    {5, "generated frame 2 of seed 5 ", "slope_deflection", "from_displacement_method", 1, true, false, false, "", true},
    {78, "generated frame 1 of seed 78 ", "kani", "castigliano_deflection", 1, true, false, false, "", true},
    {1, "generated frame 3 of seed 1 ", "slope_deflection", "unit_load", 1, true, false, false, "", true},
    // Beams whose couple on an overhang stands a short way from a fixed
    // end: the end's moment, ringed after the couple, ran over the
    // couple's arc and head, the two read as one curved arrow. The ring
    // keeps off the arcs of the couples beside its joint.
    {5, "generated beam 6 of seed 5 ", "slope_deflection", "moment_area", 2, true, false, true},
    {1, "generated beam 10 of seed 1 ", "force_method", "from_displacement_method", 6, true, false, true},
    // (And on section cuts of beams whose couple by a fixed end is named
    // below its arc, the end's ring turned so that the name stood nearer
    // it than its own arc: the ring keeps farther from the name.)
    {3, "generated beam 10 of seed 3 ", "castigliano", "double_integration", 13, true, false, true},
    {1, "generated beam 6 of seed 1 ", "moment_distribution", "moment_area", 11, true, false, true},
    // Couples by the end of a distributed load: the arc kept off the
    // load's shafts but ran into the head at a shaft's foot, on a section
    // cut of a six-span beam and on a gable frame's members, whose couple
    // at a joint between two loads' blocks found no full arc clear of them
    // (a shorter one is).
    {6, "generated beam 9 of seed 6 ", "slope_deflection", "unit_load", 13, true, false, true},
    {6, "generated frame 0 of seed 6 ", "kani", "unit_load", 12, false, false, true},
    // Beams with a couple on a fixed end: the end's moment, ringed just
    // outside the couple's arc, had its head beside the couple's at the
    // same end (a one-span beam in US units, on its reactions and section
    // cuts), and, on a section cut of a five-span beam whose fixed end
    // lies among the cut's marks and a distributed load's end, found no
    // ring clear and was drawn over the couple's arc. The ring keeps off
    // the couple's head, and takes a shorter sweep where no longer one is
    // clear.
    {5, "generated beam 3 of seed 5 ", "castigliano", "unit_load", 11, true, false, true},
    {6, "generated beam 6 of seed 6 ", "kani", "moment_area", 10, true, false, true},
};

std::string other_seed_name(const ::testing::TestParamInfo<OtherSeed>& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(GeneratedCorpus, GeneratedCorpusOtherSeed, ::testing::ValuesIn(OTHER_SEEDS), other_seed_name);

// The short pieces of beams beside a hinge, each carrying one axial force
// all along it between deep column bands, as the PDF draws the axial
// forces: in a 2 x 4 frame, the top beam's piece from the column to the
// hinge stood on a leader down in the narrow bay beside the column's band,
// nearer the next column than its own beam; in a 3 x 3 gable, the piece
// past the hinge stood on a leader under it, nearer the column below.
// Each stands by its own beam, its text nearer its own member's line than
// any other member's (and the gable's short beam under it, by its own
// beam already, stays so).
TEST(GeneratedCorpus, AShortBeamsAxialForceStandsByItsOwnBeamAsThePdfDrawsIt) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "drawn at the PDF's scale by the release build";
#endif
    struct Asked {
        std::uint64_t seed;
        const char* name;
        const char* method;
        const char* deflection;
        std::vector<std::string> members;
    };
    const Asked asked[] = {
        {71, "generated frame 3 of seed 71 ", "direct_stiffness", "unit_load", {"KL"}},
        {67, "generated frame 11 of seed 67 ", "slope_deflection", "from_displacement_method", {"MR", "PS"}},
    };
    for (const Asked& a : asked) {
        bool found = false;
        for (figure_test::GeneratedStructure& st : figure_test::generated_structures(a.seed, PER_FAMILY)) {
            if (st.name.rfind(a.name, 0) != 0) continue;
            found = true;
            const auto [doc, why] = solved(st.model, a.method, st.us, a.deflection);
            ASSERT_TRUE(doc) << why;
            bool drawn = false;
            for (const sch::Figure* f : test_support::figures_of(*doc)) {
                if (f->caption.find("Axial-force diagram") == std::string::npos) continue;
                drawn = true;
                const figure_test::DocumentDrawn drawing = figure_test::draw_as_document(*f);
                const Scene as_seen =
                    as_drawn(read_scene(f->scene.value()), drawing.canvas_w, drawing.drawing_h(), drawing.s);
                const View view(as_seen, drawing.canvas_w, drawing.drawing_h(), drawing.s);
                const auto line_of = [&](const SceneMember& m) {
                    return std::pair{view.p(view.at_node(m.i)), view.p(view.at_node(m.j))};
                };
                for (const std::string& member : a.members) {
                    const auto r = std::find_if(drawing.last.diagram_layout.begin(), drawing.last.diagram_layout.end(),
                                                [&](const DiagramLabelRecord& d) { return d.key == member + ":0"; });
                    ASSERT_NE(r, drawing.last.diagram_layout.end()) << member;
                    EXPECT_FALSE(r->left_out) << member;
                    const Pt c{r->x, r->y};
                    double own = -1.0, other = 1e300;
                    std::string nearest;
                    for (const SceneMember& m : as_seen.members) {
                        const auto [p, q] = line_of(m);
                        const double d = dt::seg_distance(c, p, q);
                        if (m.key == member) own = d;
                        else if (d < other) other = d, nearest = m.key;
                    }
                    ASSERT_GE(own, 0.0) << member;
                    EXPECT_LT(own, other) << st.name << ": " << member << "'s " << r->text << " stands " << own
                                          << " px from its beam, " << other << " px from " << nearest;
                }
            }
            EXPECT_TRUE(drawn) << st.name;
        }
        EXPECT_TRUE(found) << a.name;
    }
}

// Every truss the generator lays from a template stands on a pin and a
// roller at its two ends, a lenticular truss (whose sagging chord has one
// lowest joint) as well as the others: each is stable, so that its figures
// are checked.
TEST(GeneratedCorpus, EveryTemplateTrussStandsOnItsTwoEnds) {
    for (std::uint64_t seed = 1; seed <= 40; ++seed)
        for (const auto& st : figure_test::generated_structures(seed, PER_FAMILY)) {
            if (st.name.find("(Bridge:") == std::string::npos && st.name.find("(Roof:") == std::string::npos) continue;
            EXPECT_EQ(ac::classify(st.model)->stability(), "Stable") << st.name;
        }
}

// The generator makes what it says: the seed's structures again alike,
// another seed's different, and most of them solvable, so that the
// generated corpus checks figures rather than skipping them.
TEST(GeneratedCorpus, TheSameSeedMakesTheSameStructures) {
    const auto a = figure_test::generated_structures(FIXED_SEED, 4), b = figure_test::generated_structures(FIXED_SEED, 4);
    const auto c = figure_test::generated_structures(FIXED_SEED + 1, 4);
    ASSERT_EQ(a.size(), 24u);
    int same = 0, solvable = 0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].name, b[k].name);
        EXPECT_EQ(a[k].model.nodes().size(), b[k].model.nodes().size());
        same += a[k].name == c[k].name ? 1 : 0;
        solvable += solved(a[k].model, "", a[k].us).first ? 1 : 0;
    }
    EXPECT_LT(same, 24);
    EXPECT_GE(solvable, 18);
}

// Every figure kind of every offered method is drawn at every seed of the
// generated corpus, and the generator makes every kind of load and support
// a problem may hold: the corpus checks them all.
class GeneratedCorpusSeed : public ::testing::TestWithParam<std::size_t> {};

// The figures a method's worked solution draws, as its builder makes them:
// the problem figure, the reactions' free body, and the diagrams of a beam
// or frame (shear, moment; a frame's axial force too) or a truss's member
// forces; the joint free bodies of the method of joints, the cut of the
// method of sections; the force methods' primary structure, and for a beam
// or frame its M0 diagram and the virtual systems under each unit
// redundant; the unit-load method's virtual system; the moment-area
// method's M diagram; a cable's free body, tensions and shape.
struct MethodFigures {
    const char* method;
    const char* family;  // "beam", "frame", "truss", "cable", "" for any
    std::vector<const char*> kinds;
};

const std::vector<MethodFigures>& method_figures() {
    static const std::vector<MethodFigures> table{
        {"", "", {"structure"}},
        {"", "beam", {"sfd", "bmd"}},
        {"", "frame", {"afd", "sfd", "bmd"}},
        {"", "truss", {"member_force"}},
        {"", "cable", {"fbd", "member_force", "deflected"}},
        {"classical_equilibrium", "", {"fbd"}},
        {"method_of_joints", "", {"joint_fbd"}},
        {"method_of_sections", "", {"truss_cut"}},
        {"force_method", "", {"primary_structure"}},
        {"flexibility_matrix", "", {"primary_structure"}},
        {"castigliano", "", {"primary_structure"}},
        {"force_method", "beam", {"mdiagram", "unit_load"}},
        {"flexibility_matrix", "beam", {"mdiagram", "unit_load"}},
        {"castigliano", "beam", {"mdiagram", "unit_load"}},
        {"force_method", "frame", {"mdiagram", "unit_load"}},
        {"flexibility_matrix", "frame", {"mdiagram", "unit_load"}},
        {"castigliano", "frame", {"mdiagram", "unit_load"}},
        {"unit_load", "", {"unit_load"}},
        {"castigliano_deflection", "", {"unit_load"}},
        {"moment_area", "", {"mdiagram"}},
    };
    return table;
}

// What a structure is, as the table above names it.
std::string family_of(const ms::StructuralModel& m) {
    if (m.cable()) return "cable";
    if (std::all_of(m.members().begin(), m.members().end(), [](const ms::Member& b) { return b.role() == "truss"; }))
        return "truss";
    const bool level = std::all_of(m.members().begin(), m.members().end(), [&](const ms::Member& b) {
        return std::fabs(m.node(b.i()).y() - m.node(b.j()).y()) < 1e-9;
    });
    return level ? "beam" : "frame";
}

TEST_P(GeneratedCorpusSeed, DrawsEveryFigureKindOfEveryMethod) {
    const Generated& g = the_generated()[GetParam()];
    std::set<std::string> kinds, offered, used;
    bool highlighted = false;
    for (const Case& c : generated_cases(GetParam())) {
        const auto cls = ac::classify(c.model);
        if (cls->stability() == "Stable")
            for (const auto& m : cls->methods())
                if (m.selectable()) offered.insert(m.code());
        const auto [doc, why] = solved(c.model, c.method, c.us, c.deflection);
        if (!doc) continue;
        used.insert(c.method);
        if (!c.deflection.empty()) used.insert(c.deflection);
        std::set<std::string> own;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            own.insert(f->kind);
            kinds.insert(f->kind);
            highlighted = highlighted || f->caption.find("highlighted") != std::string::npos ||
                          f->caption.find("Zero-force member") != std::string::npos;
        }
        const std::string family = family_of(c.model);
        for (const MethodFigures& row : method_figures()) {
            if (*row.method != 0 && row.method != c.method && row.method != c.deflection) continue;
            if (*row.family != 0 && row.family != family) continue;
            for (const char* kind : row.kinds)
                EXPECT_EQ(own.count(kind), 1u) << c.name << " (" << family << ") draws no " << kind << " figure";
        }
    }
    for (const char* kind : {"structure", "fbd", "moment_arms", "cut", "joint_fbd", "truss_cut", "member_force", "afd",
                             "sfd", "bmd", "deflected", "primary_structure", "mdiagram", "unit_load"})
        EXPECT_EQ(kinds.count(kind), 1u) << "no " << kind << " figure at seed " << g.seed;
    EXPECT_TRUE(highlighted) << "no figure of a highlighted member at seed " << g.seed;
    for (const std::string& code : offered)
        EXPECT_EQ(used.count(code), 1u) << code << " is offered but never run at seed " << g.seed;
}

TEST_P(GeneratedCorpusSeed, MakesEveryKindOfLoadAndSupport) {
    const Generated& g = the_generated()[GetParam()];
    std::set<std::string> seen;
    for (const Case& c : generated_cases(GetParam())) {
        const ms::StructuralModel& m = c.model;
        const bool truss = !m.members().empty() && std::all_of(m.members().begin(), m.members().end(),
                                                                [](const ms::Member& b) { return b.role() == "truss"; });
        if (c.us) seen.insert(truss ? "truss in US units" : "US units");
        if (m.cable()) {
            const ms::CableSpec& cs = *m.cable();
            const bool points = !m.nodal_loads().empty(), uniform = cs.w() > 0.0;
            if (uniform) seen.insert("cable under a uniform load");
            if (points) seen.insert("cable with point loads");
            if (points && uniform) seen.insert("cable under a uniform load and point loads");
            const ms::Node &a = m.node(cs.nodes().front()), &b = m.node(cs.nodes().back());
            if (std::fabs(a.y() - b.y()) > 1e-9) {
                seen.insert("cable with a sloping chord");
                if (points) seen.insert("cable with point loads on a sloping chord");
            }
            if (cs.kind() == "catenary") seen.insert("catenary");
            const double span = b.x() - a.x();
            if (std::fabs(cs.sag_x() - span / 2.0) > 1e-6 * span) seen.insert("cable sag point off mid-span");
            for (const ms::NodalLoad& ld : m.nodal_loads())
                if (std::fabs(m.node(ld.node()).x() - a.x() - cs.sag_x()) < 1e-6 * span && ld.fy() != 0.0)
                    seen.insert("cable sag point at a loaded joint");
        }
        if (c.name.find("arch") != std::string::npos) seen.insert("arch");
        std::set<int> supported, hinged;
        std::map<int, double> height;
        for (const ms::Support& s : m.supports()) {
            supported.insert(s.node());
            height[s.node()] = m.node(s.node()).y();
            if (s.kind() == "roller" && std::fabs(s.angle_deg() - 90.0) > 1e-9)
                seen.insert(truss ? "truss on an inclined roller" : "inclined roller");
        }
        if (!height.empty()) {
            const auto [lo, hi] = std::minmax_element(height.begin(), height.end(),
                                                      [](const auto& a, const auto& b) { return a.second < b.second; });
            if (hi->second - lo->second > 1e-9 && !m.cable()) seen.insert("supports at different heights");
        }
        for (const ms::Member& mem : m.members()) {
            if (mem.release_i()) hinged.insert(mem.i());
            if (mem.release_j()) hinged.insert(mem.j());
        }
        for (const ms::NodalLoad& ld : m.nodal_loads()) {
            if (std::fabs(ld.mz()) > 0.0) seen.insert(supported.count(ld.node()) != 0 ? "couple at a support" : "couple at a joint");
            if (truss && std::fabs(ld.fx()) > 0.0 && ld.fy() == 0.0) seen.insert("sideways truss load");
            if (std::fabs(ld.fx()) > 0.0 && std::fabs(ld.fy()) > 0.0) seen.insert("inclined load");
            if (supported.count(ld.node()) != 0 && (ld.fx() != 0.0 || ld.fy() != 0.0)) seen.insert("load at a support");
            if (hinged.count(ld.node()) != 0) seen.insert("load at a hinge");
        }
        for (const ms::MemberLoad& ld : m.member_loads()) {
            if (ld.kind() == "moment") seen.insert("couple on a span");
            if (ld.kind() == "point" && std::fabs(ld.dx()) > 0.0) seen.insert("inclined load");
            if (ld.kind() == "linear") {
                if ((ld.w1() == 0.0) != (ld.w2() == 0.0)) {
                    seen.insert("triangular load");
                    // Ending at a hinge: at a member's end on a hinged joint.
                    const ms::Member& mem = m.member(ld.member());
                    const ms::Node &i = m.node(mem.i()), &j = m.node(mem.j());
                    const double L = std::hypot(j.x() - i.x(), j.y() - i.y());
                    if ((ld.a() < 1e-9 * L && hinged.count(mem.i()) != 0) ||
                        (ld.b() && std::fabs(*ld.b() - L) < 1e-9 * L && hinged.count(mem.j()) != 0))
                        seen.insert("triangular load ending at a hinge");
                } else if (ld.w1() != ld.w2()) {
                    seen.insert("trapezoidal load");
                }
            }
        }
        // A beam overhanging both its end supports.
        if (c.name.find("overhangs at both ends") != std::string::npos) {
            double xmin = 1e300, xmax = -1e300, smin = 1e300, smax = -1e300;
            for (const ms::Node& n : m.nodes()) xmin = std::min(xmin, n.x()), xmax = std::max(xmax, n.x());
            for (int id : supported) smin = std::min(smin, m.node(id).x()), smax = std::max(smax, m.node(id).x());
            if (xmin < smin - 1e-9 && xmax > smax + 1e-9) seen.insert("overhangs at both ends");
        }
    }
    for (const char* kind :
         {"couple on a span", "couple at a joint", "couple at a support", "triangular load",
          "triangular load ending at a hinge", "trapezoidal load", "inclined load", "load at a support",
          "load at a hinge", "inclined roller", "truss on an inclined roller", "sideways truss load",
          "supports at different heights", "overhangs at both ends", "cable with point loads",
          "cable under a uniform load", "cable under a uniform load and point loads", "cable with a sloping chord",
          "cable with point loads on a sloping chord", "cable sag point off mid-span",
          "cable sag point at a loaded joint", "catenary", "arch", "US units", "truss in US units"})
        EXPECT_EQ(seen.count(kind), 1u) << "no " << kind << " at seed " << g.seed;
}

INSTANTIATE_TEST_SUITE_P(GeneratedCorpus, GeneratedCorpusSeed,
                         ::testing::Range<std::size_t>(0, the_generated().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return "seed_" + std::to_string(the_generated()[info.param].seed);
                         });

// The `k`-th structure a seeded generator made from `seed`, solved by one
// of the methods offered for it (the seed and `k` pick which, so that the
// structures of a seed go through each in turn): every figure is checked
// as the generated corpus checks its figures.
// With `viewer`, at the viewer's sizes too (620 x 330 and 880 x 420 at
// scale 1).
void check_by_a_method_offered(const figure_test::GeneratedStructure& st, std::uint64_t seed, int k,
                               bool viewer = false) {
    const auto cls = ac::classify(st.model);
    ASSERT_EQ(cls->stability(), "Stable") << st.name;
    std::vector<std::string> methods;
    for (const auto& m : cls->methods())
        if (m.selectable() && m.category() != "deflection") methods.push_back(m.code());
    ASSERT_FALSE(methods.empty()) << st.name;
    const std::string method = methods[static_cast<std::size_t>(k + static_cast<int>(seed)) % methods.size()];
    const Case c{st.name + " by " + method, st.model, method, 0, true, st.us};
    const auto [doc, why] = solved(c.model, c.method, c.us);
    ASSERT_TRUE(doc) << c.name << ": " << why;
    for (double s : GENERATED_SCALES) EXPECT_EQ(figure_faults(c, s, true), "") << c.name << " at scale " << s;
    if (viewer) {
        EXPECT_EQ(figure_faults(c, 1.0), "") << c.name << " at the viewer's sizes";
    }
}

// A generated case's name: its seed and its index among the seed's.
std::string seed_and_index_name(const ::testing::TestParamInfo<std::tuple<std::uint64_t, int>>& info) {
    return "seed_" + std::to_string(std::get<0>(info.param)) + "_" + std::to_string(std::get<1>(info.param));
}

// Structures whose couples stand by forces, as a seeded generator makes
// them (beams and portals, tests/ui_tk/figure_corpus_generator.cpp): every
// figure of each, by each method offered for it in turn, is checked as the
// generated corpus checks its figures, and no couple's arc crosses a
// force's arrow or a resultant's line there, nor touches another curved
// arrow (see ArcsClearChecked).
constexpr std::uint64_t COUPLE_SEEDS[] = {78, 1, 2};
constexpr int COUPLES_PER_SEED = 10;

class CouplesByForces : public ::testing::TestWithParam<std::tuple<std::uint64_t, int>> {};

TEST_P(CouplesByForces, TheArcsKeepOffTheForcesAndTheLabelsBesideTheirMarks) {
    const auto [seed, k] = GetParam();
    const std::vector<figure_test::GeneratedStructure> made = figure_test::generated_couples_by_forces(seed, COUPLES_PER_SEED);
    const ArcsClearChecked arcs;
    check_by_a_method_offered(made[static_cast<std::size_t>(k)], seed, k);
}

INSTANTIATE_TEST_SUITE_P(GeneratedCorpus, CouplesByForces,
                         ::testing::Combine(::testing::ValuesIn(COUPLE_SEEDS), ::testing::Range(0, COUPLES_PER_SEED)),
                         seed_and_index_name);

// Beams with a couple at a support where a distributed load ends, and
// gable frames with one at the ridge or an eaves where loads on the
// inclined rafters end, as a seeded generator makes them: every figure of
// each is checked as the generated corpus checks its figures, the couple's
// arc off the load's end and off every other arrow and curved arrow.
constexpr std::uint64_t SUPPORT_COUPLE_SEEDS[] = {78, 1, 2};
constexpr int SUPPORT_COUPLES_PER_SEED = 8;

class CouplesAtSupports : public ::testing::TestWithParam<std::tuple<std::uint64_t, int>> {};

TEST_P(CouplesAtSupports, TheArcsKeepOffTheLoadsEndAndTheLabelsBesideTheirMarks) {
    const auto [seed, k] = GetParam();
    const std::vector<figure_test::GeneratedStructure> made =
        figure_test::generated_couples_at_supports(seed, SUPPORT_COUPLES_PER_SEED);
    const ArcsClearChecked arcs;
    check_by_a_method_offered(made[static_cast<std::size_t>(k)], seed, k);
}

INSTANTIATE_TEST_SUITE_P(GeneratedCorpus, CouplesAtSupports,
                         ::testing::Combine(::testing::ValuesIn(SUPPORT_COUPLE_SEEDS), ::testing::Range(0, SUPPORT_COUPLES_PER_SEED)),
                         seed_and_index_name);

// Gerber beams under one load along their whole length entered piece by
// piece, one member load per member split at the hinges and supports (a
// triangle of 0 -> 2 kip/ft over a span with two hinges among them), as a
// seeded generator makes them, at the generated corpus's seeds: every
// figure of each, by each method offered in turn, is checked as the
// generated corpus checks its figures (the pieces drawn to one scale, so
// that they rise as one load), and as the PDF draws them.
constexpr int SPLIT_LOADS_PER_SEED = 4;

class SplitLoads : public ::testing::TestWithParam<std::tuple<std::uint64_t, int>> {};

TEST_P(SplitLoads, ThePiecesRiseAsOneLoadAndTheLabelsSitBesideTheirMarks) {
    const auto [seed, k] = GetParam();
    const figure_test::GeneratedStructure st =
        figure_test::generated_split_loads(seed, SPLIT_LOADS_PER_SEED)[static_cast<std::size_t>(k)];
    check_by_a_method_offered(st, seed, k);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(document_faults(by_method(st.name, st.model, st.us, "classical_equilibrium", "")), "") << st.name;
#endif
}

INSTANTIATE_TEST_SUITE_P(GeneratedCorpus, SplitLoads,
                         ::testing::Combine(::testing::Values(FIXED_SEED, MORE_SEEDS[0], MORE_SEEDS[1], MORE_SEEDS[2],
                                                              MORE_SEEDS[3], MORE_SEEDS[4]),
                                            ::testing::Range(0, SPLIT_LOADS_PER_SEED)),
                         seed_and_index_name);

// Beams cut into many short regions, as seeded generators make them: point
// loads, couples and distributed loads at and by the places their worked
// solutions cut (beams and Gerber beams with loads by their cuts and
// hinges, Gerber beams whose distributed load runs across a hinge as a
// member load on each side) and cantilevers with a couple at the fixed
// end.  Every figure of each, the section cuts among them, by each method offered in turn,
// is checked as the generated corpus checks its figures: a label with no
// room by its own mark is left out and counted, never written over another
// mark; each couple's arc keeps off the cuts' marks, the loads' arrows and
// the supports' moments.
struct CutFamily {
    const char* what;
    std::vector<figure_test::GeneratedStructure> (*make)(std::uint64_t seed, int count);
};

const CutFamily CUT_FAMILIES[] = {
    {"loads by cuts", figure_test::generated_loads_by_cuts},
    {"Gerber loads by cuts", figure_test::generated_gerber_loads_by_cuts},
    {"loads split at hinges", figure_test::generated_loads_split_at_hinges},
    {"couples at fixed ends", figure_test::generated_couples_at_fixed_ends},
};
constexpr std::uint64_t CUT_SEEDS[] = {78, 1};
constexpr int CUTS_PER_SEED = 8;

class SectionCuts : public ::testing::TestWithParam<std::tuple<std::size_t, std::uint64_t, int>> {};

TEST_P(SectionCuts, TheLabelsSitBesideTheirMarks) {
    const auto [family, seed, k] = GetParam();
    const std::vector<figure_test::GeneratedStructure> made = CUT_FAMILIES[family].make(seed, CUTS_PER_SEED);
    const ArcsClearChecked arcs;
    check_by_a_method_offered(made[static_cast<std::size_t>(k)], seed, k, true);
}

INSTANTIATE_TEST_SUITE_P(GeneratedCorpus, SectionCuts,
                         ::testing::Combine(::testing::Range<std::size_t>(0, std::size(CUT_FAMILIES)),
                                            ::testing::ValuesIn(CUT_SEEDS), ::testing::Range(0, CUTS_PER_SEED)),
                         [](const ::testing::TestParamInfo<std::tuple<std::size_t, std::uint64_t, int>>& info) {
                             std::string name = std::string(CUT_FAMILIES[std::get<0>(info.param)].what) + "_seed_" +
                                                std::to_string(std::get<1>(info.param)) + "_" +
                                                std::to_string(std::get<2>(info.param));
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// Frames whose bending-moment diagrams have end values at every knee, as
// the PDF draws them: each end value stands on its own member, nearer its
// own end than the middle and on its own side of the joint (a column's
// not at mid-height, a beam's not past its joint over the next member),
// and none is left out for room.
TEST(DocumentFigures, EndValuesStandOnTheirOwnMembers) {
    const std::vector<Case> frames{
        {"two-storey three-bay frame, gravity on the beams and lateral joint loads",
         test_support::storey_frame(2, 3, 3.5, 6.0, 10.0, 10.0), ""},
        {"three-storey two-bay frame", test_support::storey_frame(3, 2, 3.5, 6.0, 15.0, 12.0), ""},
        {"two-storey two-bay frame under lateral joint loads only at the beams' levels",
         test_support::storey_frame(2, 2, 3.5, 6.0, 15.0, 10.0, 0.0), ""},
    };
    for (const Case& c : frames) EXPECT_EQ(document_faults(c), "") << c.name;
}

// A couple in a short span by a support: fixed at A, rollers at B, C and
// D on spans of 6, 1.5 and 6 m, a 2 m overhang with 9 kN at its tip,
// 4 kN/m on AB and CD, and a 10 kN·m couple at the middle of BC.  The
// moment jumps by 10 kN·m at the couple, 0.75 m from B; the deeper side's
// value is drawn with the others as the PDF draws the figure.
TEST(DocumentFigures, AMomentJumpsDeeperValueByASupportIsDrawn) {
    const ms::StructuralModel beam(
        {ms::Node(1, 0.0, 0.0), ms::Node(2, 6.0, 0.0), ms::Node(3, 7.5, 0.0), ms::Node(4, 13.5, 0.0),
         ms::Node(5, 15.5, 0.0)},
        {bar(1, 1, 2), bar(2, 2, 3), bar(3, 3, 4), bar(4, 4, 5)},
        {ms::Support(1, "fixed"), ms::Support(2, "roller"), ms::Support(3, "roller"), ms::Support(4, "roller")},
        {ms::NodalLoad(1, 5, 0.0, -9.0)}, {ms::MemberLoad(1, 2, "moment", 0.75, std::nullopt, 0.0, -1.0, 10.0),
         ms::MemberLoad(2, 1, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 4.0, 4.0),
         ms::MemberLoad(3, 3, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 4.0, 4.0)});
    for (const char* method : {"direct_stiffness", "moment_distribution", "slope_deflection"}) {
        const Case c{std::string("beam with a couple in its short span by ") + method, beam, method};
        const auto [doc, why] = solved(c.model, c.method);
        ASSERT_TRUE(doc) << c.name << ": " << why;
        EXPECT_EQ(document_faults(c), "") << c.name;
    }
}

// A cable's drawn and loaded shapes, the loaded one a few pixels off the
// drawn one by its supports: each joint's letter by its loaded joint, as
// the PDF draws the figure, with room to spare round it (generated cables
// of the corpus's seeds, their first four figures).
TEST(DocumentFigures, ACablesLoadedShapeNamesEveryJoint) {
    const struct {
        std::uint64_t seed;
        const char* name;
    } cables[] = {
        {78, "generated cable 6 of seed 78 "},
        {2, "generated cable 2 of seed 2 "},
        {6, "generated cable 5 of seed 6 "},
    };
    for (const auto& one : cables) {
        bool found = false;
        for (figure_test::GeneratedStructure& st : figure_test::generated_structures(one.seed, PER_FAMILY)) {
            if (st.name.rfind(one.name, 0) != 0) continue;
            found = true;
            const Case c{st.name, std::move(st.model), "cable_analysis", 4, true, st.us, ""};
            EXPECT_EQ(document_faults(c), "") << c.name;
        }
        EXPECT_TRUE(found) << one.name;
    }
}

// A load acting inside a truss's closed panel, its arrow short and every
// way out of the panel across a member (a North Light roof of 10 panels,
// an inclined load at S inside the panel its diagonals close): its label
// stands outside the truss on a leader from the arrow's tail, across one
// member, rather than being left out of the free body diagram and the
// reactions figure as the PDF draws them.
TEST(DocumentFigures, ALoadInsideAClosedPanelIsLabelledOnALeaderAcrossAMember) {
    bool found = false;
    for (figure_test::GeneratedStructure& st : figure_test::generated_structures(15, PER_FAMILY)) {
        if (st.name.rfind("generated truss 16 of seed 15 (Roof:North Light, 10 panels", 0) != 0) continue;
        found = true;
        const Case c{st.name, std::move(st.model), "method_of_sections", 4, true, st.us, ""};
        const auto [doc, why] = solved(c.model, c.method, c.us, c.deflection);
        ASSERT_TRUE(doc) << c.name << ": " << why;
        EXPECT_EQ(document_faults(c), "") << c.name;
    }
    EXPECT_TRUE(found);
}

// A continuous beam's support moment by a short span, at a roller whose
// glyph its ordinate ends inside: generated beam 4 of seed 11 (six spans,
// a hinge; its span AB about 52 px long at scale 1, BC shorter).
// Its bending-moment figure gives -15.72 at B straight below B's roller,
// on AB's side of the joint, not past it under BC, and leaves none out.
TEST(DocumentFigures, ASupportMomentByAShortSpanStandsBelowItsSupport) {
    const char* name = "generated beam 4 of seed 11 ";
    bool found = false;
    for (figure_test::GeneratedStructure& st : figure_test::generated_structures(11, PER_FAMILY)) {
        if (st.name.rfind(name, 0) != 0) continue;
        found = true;
        const Case c{st.name + " by slope_deflection", std::move(st.model), "slope_deflection", 0, true, st.us,
                     "castigliano_deflection"};
        EXPECT_EQ(document_faults(c), "") << c.name;
    }
    EXPECT_TRUE(found) << name;
}

// A two-storey, four-bay frame by Kani's method: its bending-moment
// diagram crowds the first-floor joint above the second column with the
// end values of the four members meeting there, at the figure's first size
// and at every larger one the page gives; drawn larger still and brought
// back, as the PDF draws it, the figure names every joint and gives every
// value; and its reactions figure gives each couple at its row of fixed
// feet by its own foot (one stood on a long leader beyond the next foot).
TEST(DocumentFigures, ACrowdedKneesLetterIsDrawn) {
    const char* const name = "generated frame 10 of seed 12 ";
    bool found = false;
    for (figure_test::GeneratedStructure& st : figure_test::generated_structures(12, PER_FAMILY)) {
        if (st.name.rfind(name, 0) != 0) continue;
        found = true;
        const Case c = by_method(st.name, std::move(st.model), st.us, "kani", "");
        const CheckReactionLeaders leaders;
        EXPECT_EQ(document_faults(c), "") << c.name;
    }
    EXPECT_TRUE(found) << name;
}

// A 4 x 2 frame on five fixed feet (generated frame 10 of seed 71) whose
// couple at the fourth foot, as the PDF draws its reactions, stood on a
// leader from its ring to under the fifth foot's vertical reaction, where
// it read as that foot's: it stands nearer its own foot than any other,
// as every reaction's value on a leader there does.
TEST(DocumentFigures, ACoupleAtAFootOfARowStandsNearerItsOwnFootThanAnyOther) {
    const char* const name = "generated frame 10 of seed 71 ";
    bool found = false;
    for (figure_test::GeneratedStructure& st : figure_test::generated_structures(71, PER_FAMILY)) {
        if (st.name.rfind(name, 0) != 0) continue;
        found = true;
        const Case c = by_method(st.name, std::move(st.model), st.us, "kani", "unit_load");
        const CheckReactionLeadersNearest nearest;
        EXPECT_EQ(document_faults_of(c, "Structure with the calculated reactions"), "") << c.name;
    }
    EXPECT_TRUE(found) << name;
}

}  // namespace

}  // namespace figure_corpus
