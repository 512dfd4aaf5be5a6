// The figure of one member in a frame's worked solution ("Member … highlighted")
// picks the member out of its frame: drawn dark among the other members,
// faded, with its joints' letters and its loads.  A small frame is drawn
// whole in every such figure.  A large one is drawn as a textbook draws a
// detail: the member with the part of the frame around it, the rest left
// out but for light lines where the frame goes on, so that the member can
// be found and read, and a figure costs the same whatever the frame's size
// (the frame drawn whole in each of its 1,525 members' figures cost each
// figure as much as the frame, and the document its square).
#include "ui_tk/figure_render_detail.hpp"

#include "app/commands.hpp"
#include "solution/scene_keys.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/structures.hpp"
#include "support/worked_solutions.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/paged_layout.hpp"
#include "ui_tk/document_drawing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <tuple>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace ui_tk::figure_render;
using figure_test::Op;
namespace ac = app::commands;
namespace sch = solution::schema;
namespace pl = ui_tk::paged_layout;
namespace K = solution::scene_keys;

struct Solved {
    int storeys, bays;
    sch::DocumentPtr doc;
};

// Storey frames of 3.5 m storeys and 6 m bays, 8 kN sideways at each
// floor's left joint and 20 kN down at every floor joint, 15 kN/m on every
// beam, solved by the stiffness method; each solved once.
const Solved& frame(int storeys, int bays) {
    static std::map<std::pair<int, int>, Solved> solved;
    auto it = solved.find({storeys, bays});
    if (it == solved.end()) {
        const auto model = test_support::storey_frame(storeys, bays, 3.5, 6.0, 8.0, 15.0);
        it = solved.emplace(std::pair{storeys, bays}, Solved{storeys, bays, test_support::worked_solution(model)}).first;
    }
    return it->second;
}

// The member ids of storey_frame: the columns storey by storey from the
// left, then the beams floor by floor.
int column_id(const Solved& f, int storey, int line) { return storey * (f.bays + 1) + line + 1; }
int beam_id(const Solved& f, int floor, int bay) { return f.storeys * (f.bays + 1) + (floor - 1) * f.bays + bay + 1; }

// The figure of the member with that id, and the member's record in it.
std::pair<const sch::Figure*, const core::Value*> member_figure(const sch::SolutionDocument& doc, int id) {
    for (const sch::Figure* f : test_support::figures_of(doc)) {
        if (f->caption.find(" highlighted") == std::string::npos) continue;
        const std::string own = f->scene.get(K::STYLES).get(K::MEMBERS).as_map().begin()->first;
        for (const core::Value& m : f->scene.get(K::MEMBERS).as_list())
            if (m.get(K::KEY).as_text() == own && m.get(K::ID).as_int() == id) return {f, &m};
    }
    return {nullptr, nullptr};
}

bool same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
bool near(Pt a, Pt b, double by) { return std::hypot(a.x - b.x, a.y - b.y) <= by; }

struct Case {
    const char* what;
    int storeys, bays;
    int (*member)(const Solved&);
    bool whole;       // the figure draws the whole frame
    bool loaded;      // the member carries the beams' load
    bool supported;   // its foot is a support, with its reactions
};

const Case CASES[] = {
    {"a middle beam of a 6 x 8 frame", 6, 8, [](const Solved& f) { return beam_id(f, 3, 4); }, false, true, false},
    {"a middle beam of a 25 x 30 frame", 25, 30, [](const Solved& f) { return beam_id(f, 12, 15); }, false, true, false},
    {"a middle column of a 25 x 30 frame", 25, 30, [](const Solved& f) { return column_id(f, 12, 15); }, false, false,
     false},
    {"a foot column of a 25 x 30 frame", 25, 30, [](const Solved& f) { return column_id(f, 0, 0); }, false, false, true},
    {"the top right beam of a 25 x 30 frame", 25, 30, [](const Solved& f) { return beam_id(f, 25, 29); }, false, true,
     false},
    {"a beam of a 3 x 3 frame", 3, 3, [](const Solved& f) { return beam_id(f, 2, 1); }, true, true, false},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class MemberFigure : public ::testing::TestWithParam<Case> {};

TEST_P(MemberFigure, DrawsItsMemberWithTheFrameAroundIt) {
    const Case& c = GetParam();
    const Solved& f = frame(c.storeys, c.bays);
    ASSERT_TRUE(f.doc);
    const auto [figure, own] = member_figure(*f.doc, c.member(f));
    ASSERT_NE(figure, nullptr) << c.what;
    const std::string name = own->get(K::KEY).as_text();
    const std::string i = own->get(K::I).as_text(), j = own->get(K::J).as_text();
    EXPECT_EQ(figure->caption.find("with the part of the frame around it") == std::string::npos, c.whole)
        << figure->caption;

    const pl::FigureBlock block(std::make_shared<const sch::Figure>(*figure));
    RenderContext last;
    auto [canvas, band] = detail::render_on(
        figure->scene.value(), block.w(), block.h(), 1.0, figure->highlights,
        [](int w, int h) { return std::unique_ptr<Canvas>(new figure_test::RecordingCanvas(w, h)); }, &last);
    const std::vector<Op>& ops = static_cast<const figure_test::RecordingCanvas&>(*canvas).ops;
    const Palette& pal = last.palette;
    const Scene scene = read_scene(figure->scene.value());
    const View view(scene, block.w(), block.h(), 1.0);
    const Pt A = view.p(view.at_node(i)), B = view.p(view.at_node(j));

    // What is drawn: the joints' dots, and the members (dark or faded),
    // each a line from joint to joint.
    std::vector<Pt> at_joints;
    for (const SceneNode& n : scene.nodes) at_joints.push_back(view.p(n.x, n.y));
    const auto on_a_joint = [&](Pt p) {
        return std::any_of(at_joints.begin(), at_joints.end(), [&](Pt q) { return near(p, q, 1.0); });
    };
    int dots = 0, dark = 0, faded = 0;
    bool own_drawn = false;
    for (const Op& op : ops) {
        if (op.kind == "ellipse" && op.fill && same(*op.fill, pal.ink)) ++dots;
        if (op.kind != "line" || op.width < 2.0 || !on_a_joint(op.pts[0]) || !on_a_joint(op.pts[1])) continue;
        if (same(op.color, pal.fade)) ++faded;
        if (!same(op.color, pal.ink)) continue;
        ++dark;
        own_drawn = own_drawn || (near(op.pts[0], A, 1.0) && near(op.pts[1], B, 1.0));
    }
    const int members = c.storeys * (c.bays + 1) + c.storeys * c.bays;
    const int joints = (c.storeys + 1) * (c.bays + 1);
    if (c.whole) {
        EXPECT_EQ(dots, joints);
        EXPECT_EQ(faded, members - 1);
    } else {
        // Three floors of four joints at most, and the members between them.
        EXPECT_LE(dots, 12) << c.what;
        EXPECT_LE(faded, 16) << c.what;
        EXPECT_LE(ops.size(), 400u) << c.what;
    }
    EXPECT_TRUE(own_drawn) << c.what << ": member " << name << " is not drawn from " << i << " to " << j;
    EXPECT_EQ(dark, 1) << c.what << ": only the member itself is drawn dark";

    // Its joints' letters, each by its joint.
    for (const auto& [letter, at] : {std::pair{i, A}, std::pair{j, B}}) {
        const Op* text = static_cast<const figure_test::RecordingCanvas&>(*canvas).text_op(letter);
        ASSERT_NE(text, nullptr) << c.what << ": no letter " << letter;
        EXPECT_TRUE(near(text->pts[0], at, 30.0)) << c.what << ": letter " << letter << " far from its joint";
    }
    // Its load: arrows over its span, pointing down at it.
    if (c.loaded) {
        int arrows = 0;
        for (const Op& op : ops)
            if (op.kind == "line" && same(op.color, pal.load) && op.pts[0].x > std::min(A.x, B.x) - 1.0 &&
                op.pts[0].x < std::max(A.x, B.x) + 1.0 && std::fabs(op.pts[0].x - op.pts[1].x) < 0.5 &&
                op.pts[1].y <= A.y + 0.5 && op.pts[1].y > A.y - 12.0)
                ++arrows;
        EXPECT_GE(arrows, 3) << c.what << ": no load drawn on member " << name;
    }
    // Its support, and the reactions there with their values.
    if (c.supported) {
        for (const std::string& reaction : {i + "x", i + "y", "M" + i}) {
            const bool drawn = std::any_of(ops.begin(), ops.end(), [&](const Op& op) {
                return op.kind == "text" && op.text.rfind(reaction + " = ", 0) == 0;
            });
            EXPECT_TRUE(drawn) << c.what << ": no reaction " << reaction << " with its value";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, MemberFigure, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string out = info.param.what;
                             for (char& ch : out)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return out;
                         });

// Each member's figure of a frame's worked solution draws the solved
// reactions with their values ("Ay = 12.50 kN"), as its step states them:
// every reaction of its scene that is not zero is labelled with its value,
// and the labels drawn (as the PDF draws the figure) are those.  Frames
// of one and several bays, whole in each member's figure (3 x 3) and drawn
// as details (6 x 8).
TEST(MemberFigure, EachGivesTheSolvedReactionsValues) {
    for (const auto& [storeys, bays] : {std::pair{1, 1}, std::pair{3, 3}, std::pair{6, 8}}) {
        const Solved& f = frame(storeys, bays);
        ASSERT_TRUE(f.doc);
        int figures = 0;
        for (const sch::Figure* figure : test_support::figures_of(*f.doc)) {
            if (figure->caption.find(" highlighted") == std::string::npos) continue;
            ++figures;
            const Scene scene = read_scene(figure->scene.value());
            const std::vector<Op> ops = figure_test::draw_as_document(*figure).ops;
            int supported = 0;
            for (const SceneReaction& r : scene.reactions) {
                if (!r.value || *r.value == 0.0) continue;
                ++supported;
                const std::string label = r.label.value_or("");
                EXPECT_NE(label.find(" = "), std::string::npos)
                    << storeys << " x " << bays << ", " << figure->caption << ": " << label << " has no value";
                const std::string name = label.substr(0, label.find(" = "));
                const bool drawn = std::any_of(ops.begin(), ops.end(), [&](const Op& op) {
                    return op.kind == "text" && op.text.rfind(name + " = ", 0) == 0;
                });
                EXPECT_TRUE(drawn) << storeys << " x " << bays << ", " << figure->caption << ": " << name
                                   << " is not drawn with its value";
            }
            if (storeys < 6) { EXPECT_GT(supported, 0) << figure->caption; }
        }
        EXPECT_EQ(figures, storeys * (bays + 1) + storeys * bays) << storeys << " x " << bays;
    }
}

// The part of a large frame a member's figure shows is the same wherever
// the member lies in the frame and however large the frame is: a middle
// beam of a 6 x 8 frame and of a 25 x 30 frame draw as many joints,
// members and loads.
TEST(MemberFigure, ADetailDoesNotGrowWithTheFrame) {
    std::vector<std::map<std::string, int>> counts;
    for (const auto& [storeys, bays, floor, bay] : {std::tuple{6, 8, 3, 4}, std::tuple{25, 30, 12, 15}}) {
        const Solved& f = frame(storeys, bays);
        ASSERT_TRUE(f.doc);
        const auto [figure, own] = member_figure(*f.doc, beam_id(f, floor, bay));
        ASSERT_NE(figure, nullptr);
        const Scene scene = read_scene(figure->scene.value());
        counts.push_back({{"joints", static_cast<int>(scene.nodes.size())},
                          {"members", static_cast<int>(scene.members.size())},
                          {"loads", static_cast<int>(scene.loads.size())},
                          {"surroundings", static_cast<int>(scene.surroundings.size())}});
    }
    EXPECT_EQ(counts[0], counts[1]);
    // Three floors of three bays: 12 joints, 9 beams, 8 columns, with the
    // beams' loads and the floors' joint loads; the frame going on beyond:
    // 3 beams at each side, 4 columns above and below.
    EXPECT_EQ(counts[1], (std::map<std::string, int>{{"joints", 12}, {"members", 17}, {"loads", 9 + 12},
                                                     {"surroundings", 14}}));
}

}  // namespace
