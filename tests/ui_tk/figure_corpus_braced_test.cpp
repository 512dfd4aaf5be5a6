// The figure corpus on braced frames, whose braces cross without a joint:
// the one-bay frame with crossed diagonals, and seeded frames of up to
// three bays and storeys with X-braced and single-diagonal panels, their
// braces rigid, pin-ended or axial-only bars (figure_corpus_generator.hpp).
// Every figure of each, by every method offered in turn, is checked as the
// generated corpus checks its own (figure_corpus_checks.hpp), and as the
// PDF draws it, every figure kind, leaving nothing out for room.
#include "figure_corpus_checks.hpp"
#include "figure_corpus_checks_detail.hpp"

#include "draw/placement.hpp"
#include "figure_corpus_generator.hpp"
#include "support/document_figures.hpp"
#include "ui_tk/document_drawing.hpp"

#include <gtest/gtest.h>
#include <memory>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace figure_corpus {

namespace {

std::string crossing_misreads(const Case& c);

// The one-bay braced frame, 6 m by 4 m: bases A (0, 0) and B (6, 0), top
// joints C (0, 4) and D (6, 4), braces A-D and B-C crossing at mid-panel
// as separate members, 20 kN to the right at C.
ms::StructuralModel crossed_braces(const std::string& base) {
    return ms::StructuralModel(
        {ms::Node(1, 0.0, 0.0), ms::Node(2, 6.0, 0.0), ms::Node(3, 0.0, 4.0), ms::Node(4, 6.0, 4.0)},
        {bar(1, 1, 3), bar(2, 2, 4), bar(3, 3, 4), bar(4, 1, 4), bar(5, 2, 3)},
        {ms::Support(1, base), ms::Support(2, base)}, {ms::NodalLoad(1, 3, 20.0, 0.0)}, {});
}

// The axial-force diagram of the frame on fixed bases, as the PDF draws
// it, gives the value of each brace by its own band, A-D's among them
// (in tension, 9.65 kN, the braces' forces alone would leave the frame
// 20 kN from balance without the columns' shear): none left out for room.
TEST(BracedFrames, TheAxialForceDiagramGivesBothBracesValues) {
    for (const char* method : {"moment_distribution", "direct_stiffness", "slope_deflection"}) {
        const Case c{std::string("braced frame on fixed bases by ") + method, crossed_braces("fixed"), method};
        EXPECT_EQ(document_faults_of(c, "Axial-force diagram"), "") << c.name;
        EXPECT_EQ(document_faults(c) + crossing_misreads(c), "") << c.name;
    }
}

// The same frame on pins, every figure of every method offered, at the
// generated corpus's scales and as the PDF draws it.
TEST(BracedFrames, TheFiguresOfTheFrameOnPinsReadAsTheirOwn) {
    const ms::StructuralModel model = crossed_braces("pin");
    const auto cls = ac::classify(model);
    ASSERT_EQ(cls->stability(), "Stable");
    for (const auto& m : cls->methods()) {
        if (!m.selectable() || m.category() == "deflection") continue;
        const Case c{"braced frame on pins by " + m.code(), model, m.code()};
        for (double s : GENERATED_SCALES) EXPECT_EQ(figure_faults(c, s, true), "") << c.name << " at scale " << s;
        EXPECT_EQ(document_faults(c), "") << c.name;
    }
}

// Three bays of 4 m on fixed bases A, B, C, D, 4 m high, each inner base
// between two braces at 45 degrees, rising to the tops beside it (B to E
// and G, C to F and H): 10 kN to the right at E, 10 kN/m down on E-F and
// F-G.  With `hinged_feet`, the members meeting at B and C are pinned to
// them: those fixed bases then take no moment (exactly nil, no arc drawn).
ms::StructuralModel braced_feet(bool hinged_feet) {
    const bool h = hinged_feet;
    return ms::StructuralModel(
        {ms::Node(1, 0.0, 0.0), ms::Node(2, 4.0, 0.0), ms::Node(3, 8.0, 0.0), ms::Node(4, 12.0, 0.0),
         ms::Node(5, 0.0, 4.0), ms::Node(6, 4.0, 4.0), ms::Node(7, 8.0, 4.0), ms::Node(8, 12.0, 4.0)},
        {bar(1, 1, 5), bar(2, 2, 6, "auto", h), bar(3, 3, 7, "auto", h), bar(4, 4, 8), bar(5, 5, 6), bar(6, 6, 7),
         bar(7, 7, 8), bar(8, 2, 5, "auto", h), bar(9, 2, 7, "auto", h), bar(10, 3, 6, "auto", h),
         bar(11, 3, 8, "auto", h)},
        {ms::Support(1, "fixed"), ms::Support(2, "fixed"), ms::Support(3, "fixed"), ms::Support(4, "fixed")},
        {ms::NodalLoad(1, 5, 10.0, 0.0)},
        {ms::MemberLoad(2, 5, "linear", 0.0, 4.0, 0.0, -1.0, 0.0, 10.0, 10.0),
         ms::MemberLoad(3, 6, "linear", 0.0, 4.0, 0.0, -1.0, 0.0, 10.0, 10.0)});
}

// A fixed foot between two braces at 45 degrees (one drawn a pixel under
// it) gives its level reaction on its joint's level, past its plate and
// clear of its neighbour's ring, not under its base: every figure of the
// frame reads as its own at the corpus's scales.  So it does where the
// foot takes no moment and no arc rings it (the members pinned to it):
// the plate alone leaves the arrow no room by the joint's disc.
TEST(BracedFrames, ALevelReactionBetweenTwoBracesActsAtItsJoint) {
    for (const bool hinged : {false, true}) {
        const ms::StructuralModel model = braced_feet(hinged);
        const auto cls = ac::classify(model);
        ASSERT_EQ(cls->stability(), "Stable");
        for (const char* method : {"direct_stiffness", "slope_deflection"}) {
            const Case c{std::string("frame on braced ") + (hinged ? "feet taking no moment" : "feet") + " by " + method,
                         model, method};
            if (hinged) {
                // (The premise: the solved feet B and C draw no arc.)
                const auto [doc, why] = solved(c.model, c.method, c.us, c.deflection);
                ASSERT_TRUE(doc) << why;
                int solved_feet = 0;
                for (const sch::Figure* f : test_support::figures_of(*doc))
                    for (const SceneReaction& r : read_scene(f->scene.value()).reactions)
                        if ((r.node == "B" || r.node == "C") && r.type && *r.type == "moment" && r.value) {
                            ++solved_feet;
                            EXPECT_EQ(*r.value, 0.0) << c.name << ": " << f->caption;
                        }
                EXPECT_GT(solved_feet, 0) << c.name;
            }
            for (double s : GENERATED_SCALES) EXPECT_EQ(figure_faults(c, s, true), "") << c.name << " at scale " << s;
        }
    }
}

// The seeds the generated corpus runs, and how many braced frames each
// makes; a test checks a group of them.
constexpr std::uint64_t SEEDS[] = {78, 1, 2, 3, 5, 6};
constexpr int PER_SEED = 16;
constexpr std::size_t GROUP = 2;

// The cases of a seed: each frame solved by the offered method (and
// deflection method) the seed's frames have used least so far, the one
// offered to fewest of them first, so that every method's figures are
// drawn at every seed.
const std::vector<Case>& braced_cases(std::uint64_t seed) {
    static std::map<std::uint64_t, std::vector<Case>> made_for;
    if (const auto it = made_for.find(seed); it != made_for.end()) return it->second;
    std::vector<Case>& cases = made_for[seed];
    std::vector<figure_test::GeneratedStructure> made = figure_test::generated_braced_frames(seed, PER_SEED);
    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> offers;
    for (const auto& st : made) offers.push_back(offered_methods(st.model));
    MethodsGiven given = least_used_methods(offers);
    for (std::size_t k = 0; k < made.size(); ++k)
        cases.push_back(by_method(made[k].name, std::move(made[k].model), made[k].us, given.chosen[k].first,
                                  given.chosen[k].second));
    // A method offered to too few frames to have come round (a truss's
    // methods, offered where every member may be taken as a bar) is run
    // on the first frame it is offered to, as well.
    for (auto& [code, n] : given.used) {
        if (n > 0) continue;
        for (std::size_t k = 0; k < made.size(); ++k) {
            const auto& [primary, deflection] = offers[k];
            const bool is_primary = std::find(primary.begin(), primary.end(), code) != primary.end();
            if (!is_primary && std::find(deflection.begin(), deflection.end(), code) == deflection.end()) continue;
            const std::string method = is_primary ? code : cases[k].method, defl = is_primary ? "" : code;
            ++n;
            cases.push_back(by_method(made[k].name, cases[k].model, made[k].us, method, defl));
            break;
        }
    }
    return cases;
}

// The diagram values of a case's figures, as the PDF draws them, given
// away from their ordinates' ends (on a leader) but so near them that no
// leader is drawn, that stand nearer a member crossing their own without
// a joint than their own member (a brace's value read as the other
// brace's), one per line.  (A leader starts where the value's record
// says it does: at its ordinate's end, or where its band is cut at a
// joint short of that, at a point of its own band's outline.)  (Those by their ordinates read against the
// bands: the layout's own check.)
std::string crossing_misreads(const Case& c) {
    const auto [doc, why] = solved(c.model, c.method, c.us, c.deflection);
    if (!doc) return "";
    std::ostringstream out;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        const Scene scene = read_scene(f->scene.value());
        if (!scene.diagram) continue;
        const figure_test::DocumentDrawn drawing = figure_test::draw_as_document(*f);
        const double s = drawing.s;
        const RenderContext& last = drawing.last;
        const std::vector<Op>& ops = drawing.ops;
        const int W = drawing.canvas_w, H = drawing.drawing_h();
        const Scene as_seen = as_drawn(scene, W, H, s);
        const View view(as_seen, W, H, s);
        std::map<std::string, std::pair<Pt, Pt>> lines;
        for (const DiagramMember* m : dt::unique_members(*as_seen.diagram))
            lines[m->member] = {view.p(view.at_node(m->i)), view.p(view.at_node(m->j))};
        for (const DiagramLabelRecord& r : last.diagram_layout) {
            if (r.left_out || !r.leader) continue;
            const auto own = lines.find(r.key.substr(0, r.key.rfind(':')));
            if (own == lines.end()) continue;
            const bool led = std::any_of(ops.begin(), ops.end(), [&](const Op& o) {
                return o.kind == "line" && o.pts.size() == 2 &&
                       std::hypot(o.pts[0].x - r.lead_x, o.pts[0].y - r.lead_y) < 1.0;
            });
            if (led) continue;
            const auto [A, B] = own->second;
            const Pt at{r.x, r.y};
            const double mine = dt::seg_distance(at, A, B);
            for (const auto& [name, ends] : lines) {
                const auto [P, Q] = ends;
                bool shared = false;
                for (const Pt& e : {P, Q})
                    for (const Pt& o : {A, B}) shared = shared || std::hypot(e.x - o.x, e.y - o.y) < 1.0;
                if (shared || !draw::placement::segments_cross(A, B, P, Q) || dt::seg_distance(at, P, Q) >= mine) continue;
                out << "  figure \"" << f->caption << "\": " << r.text << " of " << own->first << " stands nearer "
                    << name << ", which crosses it, than its own member, with no leader\n";
            }
        }
    }
    return out.str();
}

// (seed, first case of the group)
using GroupParam = std::tuple<std::uint64_t, std::size_t>;

std::vector<GroupParam> braced_groups() {
    std::vector<GroupParam> out;
    for (std::uint64_t seed : SEEDS)
        for (std::size_t k = 0; k < braced_cases(seed).size(); k += GROUP) out.push_back({seed, k});
    return out;
}

class BracedCorpusGroup : public ::testing::TestWithParam<GroupParam> {};

TEST_P(BracedCorpusGroup, TheLabelsSitBesideTheirMarks) {
    const auto [seed, first] = GetParam();
    const std::vector<Case>& cases = braced_cases(seed);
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
const std::set<GroupParam> BRACED_LEADERS_NOT_YET_APART = {{78, 0}, {1, 8}, {1, 14}, {3, 10}, {5, 2}, {5, 6}, {5, 8}};

TEST_P(BracedCorpusGroup, TheDocumentFiguresLeaveNothingOut) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "drawn at the PDF's scale by the release build";
#endif
    const auto [seed, first] = GetParam();
    const CheckLeadersKeptApart kept_apart(BRACED_LEADERS_NOT_YET_APART.count(GetParam()) == 0);
    const std::vector<Case>& cases = braced_cases(seed);
    for (std::size_t k = first; k < std::min(first + GROUP, cases.size()); ++k)
        EXPECT_EQ(document_faults(cases[k]) + crossing_misreads(cases[k]), "") << cases[k].name;
}

// Frames whose bending-moment diagrams, as the PDF draws them, leave a
// joint by a crowded knee no room for its letter beside it once the
// values are placed (already as large as the page lets them grow): the
// middle joint of the 3 x 2 frame with bar braces on fixed bases (seed 5,
// frame 2), its places taken by the values of the six members meeting
// there, and the braces' joint at the left column of the two-storey
// frame at seed 78.  Each letter is given, by its joint or on a leader
// from it.
TEST(BracedFrames, TheMomentDiagramGivesEveryJointLetter) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "drawn at the PDF's scale by the release build";
#endif
    for (const auto& [seed, k] : {std::pair<std::uint64_t, std::size_t>{5, 2}, {5, 3}, {78, 0}, {78, 1}}) {
        const Case& c = braced_cases(seed).at(k);
        EXPECT_EQ(document_faults_of(c, "Bending-moment diagram drawn on the members"), "") << c.name;
    }
}

// Braced frames whose bending-moment diagrams, as the PDF draws them, give
// the small end moments of two members meeting at a knee on leaders: their
// ordinates' ends lie under the joint's dot, where both leaders started,
// so that neither value read as its own member's (seed 5, frames 2 and 3;
// seed 78, frames 0 and 1; seed 2, frame 11, whose beam's end moment is
// led to from farther along its band).  No two leaders start at one
// point, nor run together.
TEST(BracedFrames, TheEndMomentsAtAKneeAreLedToFromPointsApart) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "drawn at the PDF's scale by the release build";
#endif
    const CheckLeadersApart apart("Bending-moment diagram");
    for (const auto& [seed, k] :
         {std::pair<std::uint64_t, std::size_t>{5, 2}, {5, 3}, {78, 0}, {78, 1}, {2, 11}}) {
        const Case& c = braced_cases(seed).at(k);
        EXPECT_EQ(document_faults_of(c, "Bending-moment diagram drawn on the members"), "") << c.name;
    }
}

// Braced frames whose diagrams, as the PDF draws them, gave two values by
// a knee on leaders that cross over: each text stood plainly nearer the
// other's leader's start than its own, where a student pairs each value
// with the other's ordinate.  Each stands nearer its own leader's start.
TEST(BracedFrames, TheValuesByAKneeStandNearerTheirOwnLeadersStarts) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "drawn at the PDF's scale by the release build";
#endif
    const CheckFrameLeadersCrossedOver crossed_over;
    struct Crossed {
        std::uint64_t seed;
        std::size_t frame;
        const char* kind;
    };
    for (const Crossed& x : {Crossed{5, 7, "Bending-moment diagram"}, Crossed{6, 7, "Bending-moment diagram"},
                             Crossed{78, 5, "Bending-moment diagram"}, Crossed{5, 11, "Axial-force diagram"}}) {
        const Case& c = braced_cases(x.seed).at(x.frame);
        EXPECT_EQ(document_faults_of(c, x.kind), "") << c.name;
    }
}

// The axial force of a beam in a crossed panel that the viewer's figure,
// as shown in its pane (at 50 % and at 200 %), has room for by its
// ordinate only in the gap the braces' bands leave under its band, a few
// pixels wider than the text: it is given there, by its own band and
// over no other, rather than left out for room.  (The figures' other
// faults are the corpus's to find.)
TEST(BracedFrames, TheViewerGivesTheValueOfABeamInACrossedPanel) {
    struct Given {
        std::uint64_t seed;
        std::size_t frame;
        const char* kind;
        const char* key;
        const char* text;
        double scale;
    };
    for (const Given& g : {Given{3, 15, "Axial-force diagram", "EG:0", "\u22124.37", 0.75},
                           Given{3, 15, "Axial-force diagram", "EG:0", "\u22124.37", 2.0}}) {
        const Case& c = braced_cases(g.seed).at(g.frame);
        const auto [doc, why] = solved(c.model, c.method, c.us, c.deflection);
        ASSERT_TRUE(doc) << c.name << ": " << why;
        int found = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            if (f->caption.find(std::string(". ") + g.kind) == std::string::npos) continue;
            const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
            RenderContext last;
            dt::render_on(
                f->scene.value(), block.w(), block.h(), g.scale, f->highlights,
                [](int cw, int ch) { return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch)); }, &last);
            for (const DiagramLabelRecord& r : last.diagram_layout) {
                if (r.key != g.key) continue;
                ++found;
                EXPECT_EQ(r.text, g.text) << c.name;
                EXPECT_FALSE(r.left_out) << c.name << ": " << r.key << " " << r.text << " at scale " << g.scale;
            }
        }
        EXPECT_EQ(found, 1) << c.name << ": " << g.key;
        EXPECT_EQ(figure_faults(c, g.scale, true), "") << c.name << " at scale " << g.scale;
    }
}

// The axial force of a braced frame's column (seed 2, frame 6) whose
// ordinate's end at the column's middle lay in its brace's band, where
// the PDF's leader to it started: it stands at an ordinate along its
// column whose end lies by its own band alone, its leader over no other
// member's fill.
TEST(BracedFrames, TheAxialForceOfAColumnUnderABracesBandStandsByItsOwn) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "drawn at the PDF's scale by the release build";
#endif
    const Case& c = braced_cases(2).at(6);
    EXPECT_EQ(document_faults_of(c, "Axial-force diagram"), "") << c.name;
}

// A braced frame on three pinned feet a short bay apart (seed 2, frame
// 7), whose middle foot's level reaction, as the PDF draws it, found no
// place on a leader by its own support and stood by the next foot: its
// value stands by its own foot.
TEST(BracedFrames, ALevelReactionInAShortBayStandsByItsOwnFoot) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "drawn at the PDF's scale by the release build";
#endif
    const CheckReactionLeaders leaders;
    const Case& c = braced_cases(2).at(7);
    EXPECT_EQ(document_faults(c), "") << c.name;
}

// The small end moments of the beams of two braced frames with pin-ended
// braces (seeds 1 and 5, frame 9), their bands a pixel or two deep along
// the beam's line by a joint where the column's band reaches that line:
// as the PDF draws them, each is led to from its own band's outline past
// the column's band, its leader over no other member's fill.
TEST(BracedFrames, TheSmallEndMomentsOfTheBeamsAreLedToFromTheirOwnBands) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "drawn at the PDF's scale by the release build";
#endif
    for (const std::uint64_t seed : {1, 5}) {
        const Case& c = braced_cases(seed).at(9);
        EXPECT_EQ(document_faults_of(c, "Bending-moment diagram drawn on the members"), "") << c.name;
    }
}

// A braced frame with rigid braces (seed 2, frame 11) whose beam's end
// moment by a knee, led to from its own band's outline, found a place from
// there only over the column's fill: it is placed from farther along its
// band, its leader over no other member's fill.
TEST(BracedFrames, AnEndMomentWithNoClearPlaceByTheJointIsLedToFromFartherAlongItsBand) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "drawn at the PDF's scale by the release build";
#endif
    const Case& c = braced_cases(2).at(11);
    EXPECT_EQ(document_faults_of(c, "Bending-moment diagram drawn on the members"), "") << c.name;
}

// A braced frame on pins (seed 5, frame 1) whose middle column meets its
// support B between two rigid braces: the column's end moment there, a
// hundredth of the braces' (their two values all but cancel at the pin),
// has its ordinate's end at the joint, where every way out but up either
// panel runs over a brace's band or the support's glyph, and the panels
// beside the column have no room for its text within a leader's reach.
// As a page draws the figure, at its smallest scale and the PDF's, the
// value is given all the same, exactly as written, on a leader over no
// other member's fill, across no support's glyph or other leader, its
// start nearer its own ordinate than any other's, and leaving the
// column's line at a slant, not running up it (past its first 4 px, times
// s above scale 1, it comes within a pixel of a member's line over no
// more than as far again).  (At the PDF's scale every figure of the frame
// is checked in full by the corpus's groups.)
TEST(BracedFrames, AColumnsTinyEndMomentAtAPinBetweenTwoBracesIsLedOverNoOtherFill) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "drawn at the PDF's scale by the release build";
#endif
    const Case& c = braced_cases(5).at(1);
    const auto [doc, why] = solved(c.model, c.method, c.us, c.deflection);
    ASSERT_TRUE(doc) << c.name << ": " << why;
    const std::string text = "\u22122.379 \u00d7 10\u207b\u00b2";
    int found = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        if (f->caption.find(". Bending-moment diagram drawn on the members") == std::string::npos) continue;
        for (const double s : {0.75, 2.0}) {
            const figure_test::DocumentDrawn drawing = figure_test::draw_as_document(*f, s);
            const int W = drawing.canvas_w, H = drawing.drawing_h();
            const Scene as_seen = as_drawn(read_scene(f->scene.value()), W, H, s);
            const View view(as_seen, W, H, s);
            const std::vector<DiagramLabelRecord>& layout = drawing.last.diagram_layout;
            EXPECT_EQ(drawing.left_out(), 0) << c.name << " at scale " << s;
            // (The premise: the value at B of the column B-E.)
            const auto own = std::find_if(layout.begin(), layout.end(), [](const DiagramLabelRecord& r) { return r.key == "BE:0"; });
            ASSERT_NE(own, layout.end()) << c.name;
            ASSERT_EQ(own->text, text) << c.name;
            ++found;
            EXPECT_FALSE(own->left_out) << c.name << " at scale " << s;
            EXPECT_TRUE(own->leader) << c.name << " at scale " << s;
            std::istringstream faults(leader_over_fill_faults(as_seen, view, drawing.ops, s, layout) +
                                      diagram_leader_and_fill_faults(as_seen, view, drawing.ops, s, layout) +
                                      joint_faults(as_seen, view, drawing.ops, s, layout, true));
            for (std::string line; std::getline(faults, line);)
                EXPECT_EQ(line.find(text), std::string::npos) << c.name << " at scale " << s << ":\n" << line;
            std::vector<std::pair<Pt, Pt>> members;
            for (const SceneMember& m : as_seen.members)
                members.push_back({view.p(view.at_node(m.i)), view.p(view.at_node(m.j))});
            int leaders = 0;
            for (const Leader& l : leaders_of(drawing.ops, s)) {
                if (l.label->text != text) continue;
                ++leaders;
                const double len = std::hypot(l.to.x - l.from.x, l.to.y - l.from.y), step = 0.25;
                double near = 0.0;
                for (double t = 4.0 * std::max(1.0, s); t <= len; t += step) {
                    const Pt e{l.from.x + (l.to.x - l.from.x) * t / len, l.from.y + (l.to.y - l.from.y) * t / len};
                    if (std::any_of(members.begin(), members.end(),
                                    [&](const auto& m) { return dt::seg_distance(e, m.first, m.second) < 1.0; }))
                        near += step;
                }
                EXPECT_LE(near, 4.0 * std::max(1.0, s)) << c.name << ": the leader of " << text << " at scale " << s;
            }
            EXPECT_EQ(leaders, 1) << c.name << " at scale " << s;
        }
    }
    EXPECT_EQ(found, 2) << c.name;
}

INSTANTIATE_TEST_SUITE_P(BracedCorpus, BracedCorpusGroup, ::testing::ValuesIn(braced_groups()),
                         [](const ::testing::TestParamInfo<GroupParam>& info) {
                             return "seed_" + std::to_string(std::get<0>(info.param)) + "_from_" +
                                    std::to_string(std::get<1>(info.param));
                         });

// Every seed makes crossed braces of each kind (rigid, pin-ended, bars),
// frames of more than one bay and storey, fixed and pinned bases and US
// units, all stable, and runs every method offered for them.
class BracedCorpusSeed : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(BracedCorpusSeed, MakesEveryKindOfBraceAndRunsEveryMethod) {
    const std::uint64_t seed = GetParam();
    std::set<std::string> seen, offered, used;
    for (const Case& c : braced_cases(seed)) {
        const auto cls = ac::classify(c.model);
        EXPECT_EQ(cls->stability(), "Stable") << c.name;
        for (const auto& m : cls->methods())
            if (m.selectable()) offered.insert(m.code());
        used.insert(c.method);
        if (!c.deflection.empty()) used.insert(c.deflection);
        for (const char* what : {"rigid braces", "pin-ended braces", "bar braces", "fixed bases", "pinned bases", "US"})
            if (c.name.find(what) != std::string::npos) seen.insert(what);
        if (c.name.find("(1 x 1") == std::string::npos) seen.insert("more than one panel");
    }
    for (const char* what : {"fixed bases", "pinned bases", "US", "more than one panel"})
        EXPECT_EQ(seen.count(what), 1u) << "no frame with " << what << " at seed " << seed;
    EXPECT_GE(seen.size(), 6u) << "braces of only some kinds at seed " << seed;
    for (const std::string& code : offered)
        EXPECT_EQ(used.count(code), 1u) << code << " is offered but never run at seed " << seed;
}

INSTANTIATE_TEST_SUITE_P(BracedCorpus, BracedCorpusSeed, ::testing::ValuesIn(SEEDS),
                         [](const ::testing::TestParamInfo<std::uint64_t>& info) {
                             return "seed_" + std::to_string(info.param);
                         });

}  // namespace

}  // namespace figure_corpus
