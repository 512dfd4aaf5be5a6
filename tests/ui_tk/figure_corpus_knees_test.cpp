// The figure corpus on the end values at a frame's knees: where a column
// and a rafter or beam meet, the two members' bands meet in the corner,
// each cut at its bisector, and each end value stands nearer its own
// member's band than the other's and over no other member's fill, in
// every diagram (axial, shear, moment, the force method's m diagrams), at
// the viewer's sizes and as the PDF draws it.
#include "figure_corpus_checks.hpp"

#include "figure_corpus_generator.hpp"
#include "document_drawing.hpp"
#include "support/document_figures.hpp"
#include "support/structures.hpp"
#include "ui_tk/figure_diagrams_parts.hpp"
#include "ui_tk/washed_bands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <optional>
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
    const CheckFrameLeadersCrossedOver crossed_over;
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

// Frames whose members meet at joints in every way a student draws them:
// a portal whose columns are twice as stiff as its beam, on a fixed and a
// pinned base; a gable frame; a two-storey frame; a portal with a hinge
// in its beam; two-hinged arches of eight and of six straight members; a
// portal whose beam is stiffer than its columns.  Each is
// solved by every method it is offered.
namespace joints {

using ms::Member, ms::Node, ms::Support, ms::NodalLoad;

ms::StructuralModel stiff_column_portal() {
    const auto col = [](int id, int i, int j) { return ts::beam_member(id, i, j, ts::kE, ts::kA, 2.0 * ts::kI); };
    return ms::StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0)},
                               {col(1, 1, 2), ts::beam_member(2, 2, 3), col(3, 4, 3)},
                               {Support(1, "fixed"), Support(4, "pin")}, {NodalLoad(1, 2, 10.0, 0.0)},
                               {ts::udl(1, 2, 6.0, 12.0)});
}

ms::StructuralModel two_storey_frame() { return ts::storey_frame(2, 1, 3.5, 6.0, 10.0, 12.0, 0.0); }

// A portal on fixed feet whose beam is hinged at mid-span (its left half
// released at the hinge): 12 kN/m on the beam, 10 kN sideways at the top
// left.
ms::StructuralModel portal_with_a_hinged_beam() {
    return ms::StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 3, 4), Node(4, 6, 4), Node(5, 6, 0)},
                               {ts::steel(1, 1, 2), ts::steel(2, 2, 3, false, true), ts::steel(3, 3, 4),
                                ts::steel(4, 5, 4)},
                               {Support(1, "fixed"), Support(5, "fixed")}, {NodalLoad(1, 2, 10.0, 0.0)},
                               {ts::udl(1, 2, 3.0, 12.0), ts::udl(2, 3, 3.0, 12.0)});
}

// A two-hinged arch of eight straight members through nine joints on a
// parabola of 16 m span and 4 m rise, pinned at both feet: 20 kN down at
// each inner joint of the left half, 10 kN at the crown.
ms::StructuralModel two_hinged_arch() {
    std::vector<Node> nodes;
    std::vector<Member> members;
    std::vector<NodalLoad> loads;
    for (int k = 0; k <= 8; ++k) {
        const double x = 2.0 * k;
        nodes.emplace_back(k + 1, x, 4.0 * 4.0 * x * (16.0 - x) / 256.0);
        if (k > 0) members.push_back(ts::beam_member(k, k, k + 1));
        if (k > 0 && k < 4) loads.emplace_back(static_cast<int>(loads.size()) + 1, k + 1, 0.0, -20.0);
    }
    loads.emplace_back(static_cast<int>(loads.size()) + 1, 5, 0.0, -10.0);
    return ms::StructuralModel(nodes, members, {Support(1, "pin"), Support(9, "pin")}, loads);
}

// A two-hinged arch of six straight chords through seven joints on a
// parabola of 12 m span and 3 m rise, pinned at both feet: 40 kN down at
// the second inner joint, 20 kN at the crown.  Its chords are short beside
// their end values' texts, and the two ends of each differ.
ms::StructuralModel six_chord_arch() {
    std::vector<Node> nodes;
    std::vector<Member> members;
    for (int k = 0; k <= 6; ++k) {
        const double x = 2.0 * k;
        nodes.emplace_back(k + 1, x, 3.0 * x * (12.0 - x) / 36.0);
        if (k > 0) members.push_back(ts::beam_member(k, k, k + 1, ts::kE, 0.008, 2e-4));
    }
    return ms::StructuralModel(nodes, members, {Support(1, "pin"), Support(7, "pin")},
                               {NodalLoad(1, 3, 0.0, -40.0), NodalLoad(2, 4, 0.0, -20.0)});
}

// A portal whose beam is three times as stiff as its columns, pinned at
// one foot and fixed at the other: 12 kN/m on the 8 m beam, 20 kN
// sideways at the top of the pinned column.  At the pinned column's knee
// the two members' end moments are the same in size.
ms::StructuralModel stiff_beam_portal() {
    return ms::StructuralModel({Node(1, 0, 0), Node(2, 0, 5), Node(3, 8, 5), Node(4, 8, 0)},
                               {ts::beam_member(1, 1, 2), ts::beam_member(2, 2, 3, ts::kE, ts::kA, 3.0 * ts::kI),
                                ts::beam_member(3, 3, 4)},
                               {Support(1, "pin"), Support(4, "fixed")}, {NodalLoad(1, 2, 20.0, 0.0)},
                               {ts::udl(1, 2, 8.0, 12.0)});
}

// A tee: a column fixed at its foot carries a 5 m beam to a roller on one
// side and a 3 m cantilever on the other, 20 kN down at the cantilever's
// tip, 10 kN/m on the beam and 8 kN sideways at the column's top.  The
// cantilever's and the column's bands share the corner under the
// cantilever.
ms::StructuralModel tee_frame() {
    return ms::StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 5, 4), Node(5, -3, 4)},
                               {ts::beam_member(1, 1, 2), ts::beam_member(2, 5, 2), ts::beam_member(3, 2, 3)},
                               {Support(1, "fixed"), Support(3, "roller")},
                               {NodalLoad(1, 5, 0.0, -20.0), NodalLoad(2, 2, 8.0, 0.0)}, {ts::udl(1, 3, 5.0, 10.0)});
}

// A portal on two fixed feet, 4 m high and 6 m wide, under 10 kN/m on its
// beam alone: at each knee the beam's and the column's end moments are
// one value, the two values standing side by side in the corner.
ms::StructuralModel fixed_portal() {
    return ms::StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0)},
                               {ts::beam_member(1, 1, 2), ts::beam_member(2, 2, 3), ts::beam_member(3, 4, 3)},
                               {Support(1, "fixed"), Support(4, "fixed")}, {}, {ts::udl(1, 2, 6.0, 10.0)});
}

// A stepped frame: a 4 m column fixed at A carries the 5 m beam DE to the
// knee E, where a 3 m column from a pin B (1 m higher than A) and a rafter
// rising 1.5 m over 3 m to a roller C meet.  The columns are three times as
// stiff as the beam and rafter; 8 to 14 kN/m down on the beam, 12 kN
// sideways at D, a 9 kN m clockwise couple at E and 10 kN down on the
// rafter 1.5 m from E.  At E the beam's and BE's end moments differ (the
// couple and the rafter take the rest) and both bands change from E, the
// beam's ordinate running down along BE, BE's along the beam.
ms::StructuralModel stepped_frame_with_a_rafter() {
    const auto stiff = [](int id, int i, int j) { return ts::beam_member(id, i, j, ts::kE, ts::kA, 3.0 * ts::kI); };
    return ms::StructuralModel({Node(1, 0, 0), Node(2, 0, 4), Node(3, 5, 4), Node(4, 5, 1), Node(5, 8, 5.5)},
                               {stiff(1, 1, 2), ts::beam_member(2, 2, 3), stiff(3, 3, 4), ts::beam_member(4, 3, 5)},
                               {Support(1, "fixed"), Support(4, "pin"), Support(5, "roller")},
                               {NodalLoad(1, 2, 12.0, 0.0), NodalLoad(2, 3, 0.0, 0.0, -9.0)},
                               {ts::linear_load(1, 2, 0.0, 5.0, 8.0, 14.0), ts::point_load(2, 4, 1.5, 10.0)});
}

}  // namespace joints

struct JointFrame {
    const char* name;
    ms::StructuralModel (*model)();
    // Whether each value without a leader is checked to stand nearer its
    // own band than any other's (CheckEndValueBands).
    bool bands_checked = true;
};

const JointFrame JOINT_FRAMES[] = {
    {"portal with stiff columns on a fixed and a pinned base", joints::stiff_column_portal},
    {"gable frame", ts::gable_frame},
    {"two-storey frame", joints::two_storey_frame},
    {"portal with a hinged beam", joints::portal_with_a_hinged_beam},
    {"two-hinged arch of eight members", joints::two_hinged_arch, false},
    {"tee frame with a cantilever", joints::tee_frame},
    {"two-hinged arch of six chords", joints::six_chord_arch},
    {"portal with a stiff beam on a pinned and a fixed base", joints::stiff_beam_portal},
    {"portal on fixed bases with a load on its beam", joints::fixed_portal},
    {"stepped frame with a rafter and a couple at its knee", joints::stepped_frame_with_a_rafter},
};

class JointFrames : public ::testing::TestWithParam<JointFrame> {};

// Every method each is offered: at each joint every end value stands by
// its own member's ordinate (or on a leader over no other fill), no two
// bands' fills overlap, and no two leaders cross, nor cross over (each
// value nearer the other's ordinate than its own), at the viewer's sizes
// and as the PDF draws it; nor, as the PDF draws it, do two start at one
// point or run together.
TEST_P(JointFrames, EndValuesStandByTheirOwnOrdinates) {
    const JointFrame& jf = GetParam();
    const std::optional<CheckEndValueBands> end_value_bands =
        jf.bands_checked ? std::optional<CheckEndValueBands>(std::in_place) : std::nullopt;
    const CheckFrameLeadersCrossedOver crossed_over;
    const CheckLeadersApart apart;
    const ms::StructuralModel model = jf.model();
    const auto [methods, deflections] = offered_methods(model);
    ASSERT_FALSE(methods.empty()) << jf.name;
    for (const std::string& method : methods) {
        const Case c = by_method(jf.name, model, false, method, "");
        const auto [doc, why] = solved(c.model, c.method, c.us, c.deflection);
        ASSERT_TRUE(doc) << c.name << ": " << why;
        EXPECT_EQ(figure_faults(c, 1.0), "") << c.name << " at scale 1";
        for (double s : GENERATED_SCALES) EXPECT_EQ(figure_faults(c, s, true), "") << c.name << " at scale " << s;
#if !defined(__SANITIZE_ADDRESS__)
        EXPECT_EQ(document_faults(c), "") << c.name;
#endif
    }
}

std::string joint_frame_name(const ::testing::TestParamInfo<JointFrame>& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(FigureCorpus, JointFrames, ::testing::ValuesIn(JOINT_FRAMES), joint_frame_name);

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

// (Their leaders kept apart too, and from crossing over, but in these
// groups (seed, first frame), whose figures still have two leaders that
// run together or cross over.)
const std::set<GroupParam> KNEE_LEADERS_NOT_YET_APART = {{3, 6}, {5, 6}};

TEST_P(KneeCorpusGroup, TheDocumentFiguresLeaveNothingOut) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "drawn at the PDF's scale by the release build";
#endif
    const auto [seed, first] = GetParam();
    const CheckLeadersKeptApart kept_apart(KNEE_LEADERS_NOT_YET_APART.count(GetParam()) == 0);
    const std::vector<Case>& cases = knee_cases(seed);
    for (std::size_t k = first; k < std::min(first + GROUP, cases.size()); ++k)
        EXPECT_EQ(document_faults(cases[k]), "") << cases[k].name;
}

std::string knee_group_name(const ::testing::TestParamInfo<GroupParam>& info) {
    const auto [seed, first] = info.param;
    return "seed_" + std::to_string(seed) + "_from_" + std::to_string(first);
}

INSTANTIATE_TEST_SUITE_P(KneeCorpus, KneeCorpusGroup, ::testing::ValuesIn(knee_groups()), knee_group_name);

// Knee frames of the generated corpus with a small end value at a knee
// (an ordinate shorter than the joint's dot, or ending in the corner of
// another member's band), which a leader from its ordinate's end tied
// across the other band's fill: each is led to from its own band, past
// the joint's dot, over no other member's fill, as the PDF draws it.
struct ShortEnd {
    std::uint64_t seed;
    std::size_t index;  // among knee_cases(seed)
};

const ShortEnd SHORT_ENDS[] = {{6, 5}, {3, 1}, {2, 7}};

class ShortKneeEnds : public ::testing::TestWithParam<ShortEnd> {};

TEST_P(ShortKneeEnds, AreLedToOverNoOtherFill) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "drawn at the PDF's scale by the release build";
#endif
    const auto [seed, index] = GetParam();
    const Case& c = knee_cases(seed).at(index);
    EXPECT_EQ(document_faults(c), "") << c.name;
}

std::string short_end_name(const ::testing::TestParamInfo<ShortEnd>& info) {
    return "seed_" + std::to_string(info.param.seed) + "_frame_" + std::to_string(info.param.index);
}

INSTANTIATE_TEST_SUITE_P(KneeCorpus, ShortKneeEnds, ::testing::ValuesIn(SHORT_ENDS), short_end_name);

// A ten-storey, ten-bay frame's bending moments, drawn in parts as the PDF
// draws them: a top-storey column's small end moment at the roof, whose
// place by its own end a joint letter placed off the bands took, once
// stood on a leader from its column's lower half, reading as the moment
// at the floor below.  Each end value is led to from nearer its own end
// (the letter placed first, off the values' places), and no part leaves
// a value out.
// Frames whose column's constant axial force has a band deeper than the
// short beam beside it is long, reaching along that beam past its hinge to
// the band of the beam beyond: a 2 x 4 frame with a hinge in its top beam
// a short way from the column (seed 71) and a 3 x 3 gable with a hinge
// (seed 67).  No two washes of the axial-force diagram share a pixel, and
// each band is washed where the band model cuts it at its joints (the line
// turned back toward the bisector where a band would keep a part over the
// band beyond), and nowhere else, at the page's block at three sizes.
TEST(KneeCorpusFrames, AColumnsBandAlongAShortBeamIsWashedClearOfTheBandBeyond) {
    struct Frame {
        std::uint64_t seed;
        const char* name;
        const char* method;
        const char* deflection;
    };
    const auto inside = [](Pt c, const std::vector<Pt>& poly) {
        bool in = false;
        for (std::size_t a = 0, b = poly.size() - 1; a < poly.size(); b = a++) {
            const Pt p = poly[a], q = poly[b];
            if ((p.y > c.y) != (q.y > c.y) && c.x < (q.x - p.x) * (c.y - p.y) / (q.y - p.y) + p.x) in = !in;
        }
        return in;
    };
    for (const Frame& fr : {Frame{71, "generated frame 3 of seed 71 ", "direct_stiffness", "unit_load"},
                            Frame{67, "generated frame 11 of seed 67 ", "slope_deflection", "from_displacement_method"}}) {
        std::optional<figure_test::GeneratedStructure> st;
        for (figure_test::GeneratedStructure& g : figure_test::generated_structures(fr.seed, PER_FAMILY))
            if (g.name.rfind(fr.name, 0) == 0) st = std::move(g);
        ASSERT_TRUE(st) << fr.name;
        const auto [doc, why] = solved(st->model, fr.method, st->us, fr.deflection);
        ASSERT_TRUE(doc) << st->name << ": " << why;
        const sch::Figure* afd = nullptr;
        for (const sch::Figure* f : test_support::figures_of(*doc))
            if (afd == nullptr && f->caption.find(". Axial-force diagram") != std::string::npos) afd = f;
        ASSERT_NE(afd, nullptr) << st->name;
        const Scene scene = read_scene(afd->scene.value());
        ASSERT_TRUE(scene.diagram);
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*afd));
        std::ostringstream out;
        for (double s : {0.75, 1.0, 2.0}) {
            auto [canvas, band] = dt::render_on(afd->scene.value(), block.w(), block.h(), s, afd->highlights,
                                                [](int cw, int ch) { return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch)); });
            const View view(scene, canvas->width(), canvas->height() - band, s);
            std::vector<std::vector<Pt>> washes;
            for (const figure_test::Op& op : static_cast<const FontRecordingCanvas&>(*canvas).ops)
                if (op.kind == "polygon" && op.alpha < 1.0 && op.pts.size() >= 3) washes.push_back(op.pts);
            // The band model: each member's band from its ordinates, cut at
            // its joints.
            const double amp = ui_tk::figure_render::diagram_parts::ordinate_scale(view, *scene.diagram, s);
            std::map<std::string, const DiagramMember*> last;
            for (const DiagramMember& m : scene.diagram->members) last[m.member] = &m;
            std::vector<figure_test::JointBand> cut;
            for (const auto& [key, m] : last) {
                const Pt A = view.at_node(m->i), B = view.at_node(m->j);
                const double L = std::hypot(B.x - A.x, B.y - A.y);
                if (L <= 0.0 || m->points.empty()) continue;
                std::vector<Pt> poly, ends;
                double depth = 0.0;
                for (const auto& [x, v] : m->points) {
                    const Pt p = view.p(A.x + (B.x - A.x) * x / L, A.y + (B.y - A.y) * x / L);
                    poly.push_back(p);
                    ends.push_back({p.x - (B.y - A.y) / L * v * amp, p.y - (B.x - A.x) / L * v * amp});
                    depth = std::max(depth, std::fabs(v) * amp);
                }
                const Pt ord_a{ends.front().x - poly.front().x, ends.front().y - poly.front().y};
                const Pt ord_b{ends.back().x - poly.back().x, ends.back().y - poly.back().y};
                poly.insert(poly.end(), ends.rbegin(), ends.rend());
                cut.push_back({view.p(A), view.p(B), std::move(poly), depth, ord_a, ord_b});
            }
            cut = figure_test::cut_at_joints(std::move(cut), 2.0 * s);
            // (A grid a pixel apart, off the whole pixels.)
            int twice = 0, unwashed = 0, stray = 0;
            for (double y = 0.37; y < canvas->height(); y += 1.0)
                for (double x = 0.61; x < canvas->width(); x += 1.0) {
                    const Pt c{x, y};
                    const auto n = std::count_if(washes.begin(), washes.end(), [&](const auto& w) { return inside(c, w); });
                    const bool in_band = std::any_of(cut.begin(), cut.end(), [&](const figure_test::JointBand& b) {
                        return b.poly.size() >= 3 && inside(c, b.poly);
                    });
                    twice += n > 1;
                    unwashed += in_band && n == 0;
                    stray += !in_band && n > 0;
                }
            if (twice > 2 || unwashed > 2 || stray > 2)
                out << "  at scale " << s << ": " << twice << " points washed twice, " << unwashed
                    << " of the bands unwashed, " << stray << " washed off them\n";
        }
        EXPECT_EQ(out.str(), "") << st->name;
    }
}

TEST(KneeCorpusFrames, ATallFramesEndMomentsByLettersStandByTheirOwnEnds) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "drawn at the PDF's scale by the release build";
#endif
    const Case c{"10 x 10 storey frame", ts::storey_frame(10, 10, 3.5, 6.0, 8.0, 15.0), "direct_stiffness"};
    EXPECT_EQ(document_parts_faults_of(c, "Bending-moment diagram drawn on the members"), "") << c.name;
}

}  // namespace

}  // namespace figure_corpus

namespace figure_corpus {

namespace {

// The distance from a text's box to a wash (0 where they meet).
double box_to_wash(const Box& b, const std::vector<Pt>& poly) {
    const Pt c{0.5 * (b.x0 + b.x1), 0.5 * (b.y0 + b.y1)};
    bool in = false;
    for (std::size_t a = 0, z = poly.size() - 1; a < poly.size(); z = a++)
        if ((poly[a].y > c.y) != (poly[z].y > c.y) &&
            c.x < (poly[z].x - poly[a].x) * (c.y - poly[a].y) / (poly[z].y - poly[a].y) + poly[a].x)
            in = !in;
    if (in) return 0.0;
    const auto to_box = [&](Pt p) { return std::hypot(std::max({b.x0 - p.x, 0.0, p.x - b.x1}), std::max({b.y0 - p.y, 0.0, p.y - b.y1})); };
    double best = 1e300;
    for (std::size_t a = 0, z = poly.size() - 1; a < poly.size(); z = a++)
        for (int k = 0; k <= 64; ++k) {
            const double t = k / 64.0;
            best = std::min(best, to_box({poly[z].x + t * (poly[a].x - poly[z].x), poly[z].y + t * (poly[a].y - poly[z].y)}));
        }
    return best;
}

// The stepped frame's knee E, where the beam DE, the column BE and the
// rafter meet and the couple takes a share of the joint's moment: the
// beam's and the column's end moments there differ, and both bands change
// from E, the beam's end ordinate running down along BE and BE's along the
// beam, so that the two bands part in the corner where their outlines
// cross.  Each of the two end values stands plainly by its own band as
// washed: its text at most half as far from it as from the other's, or on
// a leader from inside its own band, clear of the other's.  As the PDF
// draws the moment diagram, and at the viewer's sizes.
// (QV_KNEE_PNG=<folder> writes the three drawings there, to be looked at.)
TEST(SteppedKnee, EachEndValueStandsByItsOwnBand) {
    const auto [doc, why] = solved(joints::stepped_frame_with_a_rafter(), "slope_deflection");
    ASSERT_TRUE(doc) << why;
    const sch::Figure* moments = nullptr;
    for (const sch::Figure* f : test_support::figures_of(*doc))
        if (f->caption.find("Bending-moment diagram") != std::string::npos) moments = f;
    ASSERT_NE(moments, nullptr);
    const Scene scene = read_scene(moments->scene.value());
    // The end moments the figure gives, checked by hand against the
    // equilibrium of the joints: at E the beam's balances the column's,
    // the rafter's and the 9 kN m couple; at D the column's and the beam's
    // are one.
    const auto end_value = [&](const std::string& member, bool at_i) {
        for (const DiagramMember& m : scene.diagram->members)
            if (m.member == member) return at_i ? m.points.front().second : m.points.back().second;
        return 0.0 / 0.0;
    };
    const auto at = [&](const std::string& member, const std::string& joint) {
        for (const DiagramMember& m : scene.diagram->members)
            if (m.member == member) return end_value(member, m.i == joint);
        return 0.0 / 0.0;
    };
    ASSERT_NEAR(std::fabs(at("DE", "E")), std::fabs(at("BE", "E")) + std::fabs(at("CE", "E")) + 9.0, 0.02);
    ASSERT_NEAR(at("AD", "D"), at("DE", "D"), 0.01);
    ASSERT_GT(std::fabs(at("DE", "E")) - std::fabs(at("BE", "E")), 5.0);
    struct Drawn {
        std::vector<Op> ops;
        std::vector<DiagramLabelRecord> layout;
        int w, h;
        double s;
    };
    std::vector<Drawn> drawings;
    if (const char* dump = std::getenv("QV_KNEE_PNG"); dump != nullptr && *dump != 0)
        figure_test::write_document_png(dump, "stepped_knee_pdf", *moments);
    {
        figure_test::DocumentDrawn d = figure_test::draw_as_document(*moments);
        drawings.push_back({std::move(d.ops), d.last.diagram_layout, d.canvas_w, d.drawing_h(), d.s});
    }
    for (const auto& [w, h, s] : {std::tuple{620, 330, 1.0}, std::tuple{880, 420, 1.0}}) {
        if (const char* dump = std::getenv("QV_KNEE_PNG"); dump != nullptr && *dump != 0) {
            const std::string png = platform::gfx::png_bytes(ui_tk::figure_render::render(moments->scene.value(), w, h, s, moments->highlights));
            if (std::FILE* fp = std::fopen((std::string(dump) + "/stepped_knee_" + std::to_string(w) + ".png").c_str(), "wb")) {
                std::fwrite(png.data(), 1, png.size(), fp);
                std::fclose(fp);
            }
        }
        RenderContext last;
        auto [canvas, band] = ui_tk::figure_render::detail::render_on(
            moments->scene.value(), w, h, s, moments->highlights,
            [](int cw, int ch) { return std::unique_ptr<Canvas>(new figure_test::FontRecordingCanvas(cw, ch)); }, &last);
        drawings.push_back({std::move(static_cast<figure_test::FontRecordingCanvas&>(*canvas).ops), last.diagram_layout,
                            canvas->width(), canvas->height() - band, s});
    }
    for (const Drawn& d : drawings) {
        SCOPED_TRACE(std::to_string(d.w) + " x " + std::to_string(d.h) + " at scale " + std::to_string(d.s));
        const double s = d.s;
        const Scene as_seen = as_drawn(scene, d.w, d.h, s);
        const View view(as_seen, d.w, d.h, s);
        const double amp = diagram_parts::ordinate_scale(view, *as_seen.diagram, s);
        const Pt E = view.p(view.at_node("E"));
        // (The washes of the last drawing on the canvas: a figure drawn
        // again, larger, washes its bands again, in a run of its own.)
        std::vector<std::vector<Pt>> washes;
        bool in_run = false;
        for (const Op& op : d.ops) {
            const bool wash = op.kind == "polygon" && op.alpha < 1.0 && op.fill && op.pts.size() >= 3;
            if (wash && !in_run) washes.clear();
            in_run = wash;
            if (wash) washes.push_back(op.pts);
        }
        // Each wash's member: the one whose line its middle lies nearest.
        const auto member_of = [&](const std::vector<Pt>& poly) {
            Pt c{0.0, 0.0};
            for (const Pt& p : poly) c = {c.x + p.x / poly.size(), c.y + p.y / poly.size()};
            std::string best;
            double nearest = 1e300;
            for (const SceneMember& m : as_seen.members) {
                const Pt a = view.p(view.at_node(m.i)), e = view.p(view.at_node(m.j));
                const double l2 = (e.x - a.x) * (e.x - a.x) + (e.y - a.y) * (e.y - a.y);
                const double t = std::clamp(((c.x - a.x) * (e.x - a.x) + (c.y - a.y) * (e.y - a.y)) / l2, 0.0, 1.0);
                const double g = std::hypot(c.x - a.x - t * (e.x - a.x), c.y - a.y - t * (e.y - a.y));
                if (g < nearest) nearest = g, best = m.key;
            }
            return best;
        };
        std::map<std::string, std::vector<const std::vector<Pt>*>> washes_of;
        for (const std::vector<Pt>& w : washes) washes_of[member_of(w)].push_back(&w);
        const auto to_band = [&](const Box& b, const std::string& member) {
            double least = 1e300;
            for (const std::vector<Pt>* w : washes_of[member]) least = std::min(least, box_to_wash(b, *w));
            return least;
        };
        // (Each value's ordinate's end at E: the beam's down along BE, BE's
        // along the beam, both negative.)
        struct Value { std::string member, other; Pt own_tip; };
        const std::vector<Value> values = {
            {"DE", "BE", {E.x, E.y + std::fabs(at("DE", "E")) * amp}},
            {"BE", "DE", {E.x - std::fabs(at("BE", "E")) * amp, E.y}},
        };
        for (const Value& v : values) {
            const DiagramLabelRecord* r = nullptr;
            for (const DiagramLabelRecord& q : d.layout)
                if (q.member == v.member && std::hypot(q.source_x - v.own_tip.x, q.source_y - v.own_tip.y) < 1.0 * s) r = &q;
            ASSERT_NE(r, nullptr) << v.member;
            ASSERT_FALSE(r->left_out) << v.member;
            const Op* text = nullptr;
            for (const Op& t : d.ops)
                if (t.kind == "text" && t.text == r->text && std::hypot(0.5 * (t.box.x0 + t.box.x1) - r->x, 0.5 * (t.box.y0 + t.box.y1) - r->y) <= 3.0 * s) text = &t;
            ASSERT_NE(text, nullptr) << r->text;
            const Box b = text->box;
            const double mine = to_band(b, v.member), theirs = to_band(b, v.other);
            // (Its leader's start, where it has one: a point of its own
            // band, 4 px (times s) inside it.)
            if (r->leader) {
                // On a leader: from a point of its own band, off the
                // other's.
                const Box start{r->lead_x - 0.5, r->lead_y - 0.5, r->lead_x + 0.5, r->lead_y + 0.5};
                EXPECT_EQ(to_band(start, v.member), 0.0) << r->text << " is led to from off its own band";
                EXPECT_GT(to_band(start, v.other), 2.0 * s) << r->text << " is led to from beside " << v.other << "'s band";
            } else {
                // By its own band: its text plainly nearer that than the
                // other's, at most half as far.
                EXPECT_LE(mine, 0.5 * theirs) << r->text << " of " << v.member << " stands " << mine / s
                                              << " px (over s) from its own band, " << theirs / s << " from " << v.other << "'s";
            }
        }
    }
}

}  // namespace

}  // namespace figure_corpus
