// The figure renderer's loads, legend, force diagrams and chains of
// lengths against a recording canvas with fixed text metrics, and renders
// on several threads.  Expected numbers are worked by hand from the
// drawing rules.
#include "figure_render_test_support.hpp"

#include <algorithm>
#include <map>
#include <string>

namespace {

// ---------------------------------------------------------------------------
// Loads, load labels, legend, two passes

// A frame of three 3 m storeys and one 6 m bay, 15 kN/m on every beam and
// a point load stacked over the top left joint.  With its lane the view
// would be 128 px tall for 9 m (14.2 px/m): 42.7 px between two floors,
// less than a load's 62 px of arrows and label.  So every load goes on its
// member and the frame takes the figure's height: 330 − 2·70 = 190 px for
// 9 m, 63.3 px between floors; the floors' arrows are no taller than 40 %
// of that, the top one's (nothing above it) the usual 36 px, and the one
// value is given in the legend.
TEST(FigureLoads, AStoreyFrameDrawsItsLoadsOnTheirMembers) {
    const char* frame = R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 6, "y": 0},
        {"key": "C", "x": 0, "y": 3}, {"key": "D", "x": 6, "y": 3}, {"key": "E", "x": 0, "y": 6},
        {"key": "F", "x": 6, "y": 6}, {"key": "G", "x": 0, "y": 9}, {"key": "H", "x": 6, "y": 9}],
      "members": [{"key": "AC", "i": "A", "j": "C"}, {"key": "CE", "i": "C", "j": "E"},
        {"key": "EG", "i": "E", "j": "G"}, {"key": "BD", "i": "B", "j": "D"}, {"key": "DF", "i": "D", "j": "F"},
        {"key": "FH", "i": "F", "j": "H"}, {"key": "CD", "i": "C", "j": "D"}, {"key": "EF", "i": "E", "j": "F"},
        {"key": "GH", "i": "G", "j": "H"}],
      "loads": [
        {"type": "linear", "member": "CD", "a": 0, "b": 6, "dx": 0, "dy": -1, "w1": 15, "w2": 15, "label": "15.00 kN/m"},
        {"type": "linear", "member": "EF", "a": 0, "b": 6, "dx": 0, "dy": -1, "w1": 15, "w2": 15, "label": "15.00 kN/m"},
        {"type": "linear", "member": "GH", "a": 0, "b": 6, "dx": 0, "dy": -1, "w1": 15, "w2": 15, "label": "15.00 kN/m"},
        {"type": "point", "node": "G", "dx": 0, "dy": -1, "label": "P1 = 20.00 kN", "stack": 1}]})";
    const auto d = draw(json(frame));
    ASSERT_TRUE(d->view.loads_on_members);
    EXPECT_NEAR(d->view.scale, 190.0 / 9.0, 1e-9);
    EXPECT_NEAR(d->view.room.at("CD"), 3.0 * 190.0 / 9.0, 1e-9);
    EXPECT_EQ(d->view.room.count("GH"), 0u);
    const auto loads = d->canvas.of("polyline");
    ASSERT_EQ(loads.size(), 3u);
    EXPECT_NEAR(loads[0].pts[0].y, d->view.p(0, 3).y - 0.4 * 3.0 * 190.0 / 9.0, 1e-9);
    EXPECT_NEAR(loads[2].pts[0].y, d->view.p(0, 9).y - 36.0, 1e-9);
    // No beam has a label of its own: the value is the legend's only.
    for (const Op& t : d->canvas.of("text")) {
        if (t.text.find("kN/m") != std::string::npos) {
            EXPECT_EQ(t.text, "w = 15.00 kN/m on every beam");
        }
    }
    EXPECT_EQ(d->ctx.legend, (std::vector<LegendEntry>{{"w = 15.00 kN/m on every beam", {185, 28, 28}}}));
    // Named as the text names them, the one value is still the legend's,
    // given with their names.
    {
        std::string named(frame);
        const std::string bare = "\"label\": \"15.00";
        for (const char* name : {"w1", "w2", "w3"})
            named.replace(named.find(bare), bare.size(), "\"label\": \"" + std::string(name) + " = 15.00");
        const auto n = draw(json(named.c_str()));
        for (const Op& t : n->canvas.of("text"))
            if (t.text.find("kN/m") != std::string::npos) { EXPECT_EQ(t.text, "w1\u2013w3 = 15.00 kN/m on every beam"); }
        EXPECT_EQ(n->ctx.legend, (std::vector<LegendEntry>{{"w1\u2013w3 = 15.00 kN/m on every beam", {185, 28, 28}}}));
    }
    // The point load's arrow starts at its joint, not a lane above.
    for (const Op& o : d->canvas.of("line")) {
        if (o.color == Rgb{185, 28, 28} && std::fabs(o.pts[0].x - d->view.p(0, 9).x) < 1e-9) {
            EXPECT_GE(o.pts[0].y, d->view.p(0, 9).y - 44.0 - 1e-9);
        }
    }
    // One storey has the room: its load and lane stay as they were.
    const auto portal = draw(json(R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 6, "y": 0},
        {"key": "C", "x": 0, "y": 3}, {"key": "D", "x": 6, "y": 3}],
      "members": [{"key": "AC", "i": "A", "j": "C"}, {"key": "BD", "i": "B", "j": "D"}, {"key": "CD", "i": "C", "j": "D"}],
      "loads": [{"type": "linear", "member": "CD", "a": 0, "b": 6, "dx": 0, "dy": -1, "w1": 15, "w2": 15,
                 "label": "15.00 kN/m"}]})"));
    EXPECT_FALSE(portal->view.loads_on_members);
    EXPECT_TRUE(portal->ctx.legend.empty());
}

TEST(FigureLoads, DistributedLoadStations) {
    // A 10-unit beam on 620 px spans 500 px: 13.2 spaces of 38 px, drawn
    // as the nearest whole number, 13 (14 stations, 38.5 px apart); a
    // triangle of 0 -> 4 rises from 0 to 36 px.
    auto d = draw(json(R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 10, "y": 0}],
                          "members": [{"key": "AB", "i": "A", "j": "B"}],
                          "loads": [{"type": "linear", "member": "AB", "a": 0, "b": 10, "dx": 0, "dy": -1,
                                     "w1": 0, "w2": 4, "label": "w1 = 4.00 kN/m"}]})"));
    const auto env = d->canvas.of("polyline").at(0);
    ASSERT_EQ(env.pts.size(), 14u);
    const Pt A = d->view.p(0, 0);
    for (int k = 0; k < 14; ++k) EXPECT_NEAR(env.pts[k].y, A.y - 36.0 * k / 13, 1e-9);
    std::size_t heads = 0;
    for (const Op& o : d->canvas.of("polygon"))
        if (o.color == Rgb{185, 28, 28}) ++heads;
    EXPECT_EQ(heads, 11u);  // 0, 2.8 and 5.5 px are not over 6 px
    // A parabolic load on 125 px: five stations 0, 27, 36, 27, 0.
    d = draw(json(R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 10, "y": 0}],
                      "members": [{"key": "AB", "i": "A", "j": "B"}],
                      "loads": [{"type": "parabolic", "member": "AB", "a": 0, "b": 2.5, "dx": 0, "dy": -1,
                                 "label": "w"}]})"));
    const auto par = d->canvas.of("polyline").at(0);
    ASSERT_EQ(par.pts.size(), 5u);
    const double want[] = {0, 27, 36, 27, 0};
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(A.y - par.pts[k].y, want[k], 1e-9);
}

// Every distributed load of a figure has its arrows at one spacing, however
// long it is: a 1 m load beside a 10 m one, and a triangle of 0 -> 2
// entered as three pieces (1.5, 6 and 1.5 m) between a beam's hinges,
// spaced as one load along the run of its pieces, one arrow where two
// pieces meet and none nearer another than 0.6 of the spacing.  (Each
// piece spaced on its own put an arrow at each of its ends, two at each
// hinge.)  Each piece keeps its own line, from its start to its end, and
// its value still stands beside its own outline: nearer it than any
// other's, over no arrow and no line (by its name alone where the label
// with its value is wider than its run, the value in the legend).
TEST(FigureLoads, EveryDistributedLoadOfAFigureHasItsArrowsAtOneSpacing) {
    const struct {
        const char* what;
        const char* scene;
        std::vector<std::pair<double, double>> spans;  // each load's, from its start to its end (m)
    } cases[] = {
        {"a 1 m load beside a 10 m one",
         R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 10, "y": 0}, {"key": "C", "x": 11, "y": 0}],
             "members": [{"key": "AB", "i": "A", "j": "B"}, {"key": "BC", "i": "B", "j": "C"}],
             "loads": [{"type": "linear", "member": "AB", "a": 0, "b": 10, "dx": 0, "dy": -1, "w1": 4, "w2": 4,
                        "label": "w1 = 4.00 kN/m"},
                       {"type": "linear", "member": "BC", "a": 0, "b": 1, "dx": 0, "dy": -1, "w1": 7, "w2": 10,
                        "label": "w2 = 7.00 → 10.00 kN/m"}]})",
         {{0, 10}, {10, 11}}},
        {"a triangle in three pieces between two hinges",
         R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "H1", "x": 1.5, "y": 0}, {"key": "H2", "x": 7.5, "y": 0},
                       {"key": "B", "x": 9, "y": 0}],
             "members": [{"key": "M1", "i": "A", "j": "H1"}, {"key": "M2", "i": "H1", "j": "H2"},
                         {"key": "M3", "i": "H2", "j": "B"}],
             "loads": [{"type": "linear", "member": "M1", "a": 0, "b": 1.5, "dx": 0, "dy": -1, "w1": 0,
                        "w2": 0.3333333333333333, "label": "w1"},
                       {"type": "linear", "member": "M2", "a": 0, "b": 6, "dx": 0, "dy": -1,
                        "w1": 0.3333333333333333, "w2": 1.6666666666666667, "label": "w2"},
                       {"type": "linear", "member": "M3", "a": 0, "b": 1.5, "dx": 0, "dy": -1,
                        "w1": 1.6666666666666667, "w2": 2, "label": "w3"}]})",
         {{0, 1.5}, {1.5, 7.5}, {7.5, 9}}},
    };
    for (const auto& c : cases) {
        for (const double s : {1.0, 2.0}) {
            const auto d = draw(json(c.scene), 620, 330, s);
            const std::vector<Op> polylines = d->canvas.of("polyline"), texts = d->canvas.of("text");
            std::vector<const Op*> lines;
            for (const Op& o : polylines)
                if (o.color == Rgb{185, 28, 28} && o.pts.size() >= 2) lines.push_back(&o);
            ASSERT_EQ(lines.size(), c.spans.size()) << c.what;
            std::vector<std::pair<Pt, Pt>> strokes;
            for (const Op* l : lines)
                for (std::size_t k = 0; k + 1 < l->pts.size(); ++k) strokes.emplace_back(l->pts[k], l->pts[k + 1]);
            for (const Op& o : d->canvas.of("line"))
                if (o.color == Rgb{185, 28, 28}) strokes.emplace_back(o.pts[0], o.pts[1]);
            // Each one's line from its start to its end; the arrows at one
            // spacing along each run.
            for (std::size_t k = 0; k < c.spans.size(); ++k) {
                const Pt a = d->view.p(c.spans[k].first, 0), b = d->view.p(c.spans[k].second, 0);
                const std::vector<Pt>& pts = lines[k]->pts;
                EXPECT_NEAR(pts.front().x, a.x, 1e-9) << c.what << ", load " << k;
                EXPECT_NEAR(pts.back().x, b.x, 1e-9) << c.what << ", load " << k;
            }
            EXPECT_EQ(figure_test::arrow_run_faults(d->canvas.ops, Rgb{185, 28, 28}, s), "")
                << c.what << " at scale " << s;
            // Each value beside its own outline.
            const auto to = [](Pt q, const std::vector<Pt>& pts) {
                double best = 1e300;
                for (std::size_t k = 0; k + 1 < pts.size(); ++k) best = std::min(best, dt::seg_distance(q, pts[k], pts[k + 1]));
                return best;
            };
            for (std::size_t k = 0; k < c.spans.size(); ++k) {
                // (By its name alone where its label with the value is
                // wider than its run, the value then in the legend.)
                const std::string& full = *d->scene.loads[k].label;
                const std::string name = full.substr(0, full.find(" = "));
                const Op* text = nullptr;
                for (const Op& t : texts)
                    if (t.anchor == "mm" && (t.text == full || t.text == name)) text = &t;
                ASSERT_NE(text, nullptr) << c.what << ": \"" << full << "\" is left out";
                if (text->text != full) {
                    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                                            [&](const Op& t) { return t.anchor == "lt" && t.text == full; }))
                        << c.what << " at scale " << s << ": \"" << name << "\" without its value in the legend";
                }
                const Box& b = text->box;
                const Pt mid{(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0};
                const double own = to(mid, lines[k]->pts);
                EXPECT_LT(own, 40.0 * s) << c.what << " at scale " << s << ": \"" << name << "\" stands off its load";
                // (With the room over it free, over its middle: a load with
                // an arrow at each end alone is named over neither end.)
                const double a = lines[k]->pts.front().x, e = lines[k]->pts.back().x;
                EXPECT_NEAR(mid.x, (a + e) / 2.0, (e - a) / 4.0) << c.what << " at scale " << s << ": \"" << name << "\"";
                for (std::size_t o = 0; o < c.spans.size(); ++o) {
                    if (o != k) {
                        EXPECT_LT(own + 2.0 * s, to(mid, lines[o]->pts))
                            << c.what << " at scale " << s << ": \"" << name << "\" stands as near load " << o;
                    }
                }
                for (const auto& [p, q] : strokes)
                    EXPECT_FALSE(dt::seg_hits_box(p, q, b)) << c.what << " at scale " << s << ": \"" << name
                                                            << "\" is written over a load's stroke";
            }
        }
    }
}

// A uniform load entered in pieces along a beam has its arrows evenly
// along the run of its pieces.  Pieces of 2, 2, 4, 2 and 2 m are drawn in
// a multiple of six spaces, an arrow on every joint; pieces of 1.3, 3.1,
// 2.2 and 3.4 m, whose joints no near number of spaces puts on stations,
// keep their stations even, a joint taking the station within a quarter of
// the spacing of it, no other arrow added.  (Spaced stretch by stretch
// between arrows at every joint, the 2 m pieces' arrows stood 1.5 times
// as far apart as the 4 m piece's.)
TEST(FigureLoads, ALoadInPiecesHasItsArrowsEvenlyAlongItsRun) {
    const struct {
        const char* what;
        std::vector<double> pieces;  // m, left to right
        bool joints_on_arrows;
    } cases[] = {{"pieces of 2, 2, 4, 2 and 2 m", {2, 2, 4, 2, 2}, true},
                 {"pieces of 1.3, 3.1, 2.2 and 3.4 m", {1.3, 3.1, 2.2, 3.4}, false}};
    const Rgb red{185, 28, 28};
    for (const auto& c : cases) {
        std::string nodes = R"({"key": "N0", "x": 0, "y": 0})", members, loads;
        std::vector<double> joints;
        double x = 0.0;
        for (std::size_t k = 0; k < c.pieces.size(); ++k) {
            x += c.pieces[k];
            if (k + 1 < c.pieces.size()) joints.push_back(x);
            const std::string i = "N" + std::to_string(k), j = "N" + std::to_string(k + 1), m = "M" + std::to_string(k);
            nodes += R"(, {"key": ")" + j + R"(", "x": )" + std::to_string(x) + R"(, "y": 0})";
            members += std::string(k > 0 ? ", " : "") + R"({"key": ")" + m + R"(", "i": ")" + i + R"(", "j": ")" + j + "\"}";
            loads += std::string(k > 0 ? ", " : "") + R"({"type": "linear", "member": ")" + m + R"(", "a": 0, "b": )" +
                     std::to_string(c.pieces[k]) + R"(, "dx": 0, "dy": -1, "w1": 5, "w2": 5, "label": "w = 5.00 kN/m"})";
        }
        const std::string scene =
            R"({"nodes": [)" + nodes + R"(], "members": [)" + members + R"(], "loads": [)" + loads + "]}";
        for (const double s : {1.0, 2.0}) {
            const auto d = draw(json(scene.c_str()), 620, 330, s);
            EXPECT_EQ(figure_test::arrow_run_faults(d->canvas.ops, red, s), "") << c.what << " at scale " << s;
            std::vector<double> arrows;
            for (const Op& o : d->canvas.of("line"))
                if (o.color == red && std::fabs(o.pts[0].x - o.pts[1].x) < 0.01 && o.pts[1].y > o.pts[0].y + 0.5)
                    arrows.push_back(o.pts[0].x);
            std::sort(arrows.begin(), arrows.end());
            ASSERT_GE(arrows.size(), 3u) << c.what;
            const double a = d->view.p(0, 0).x, b = d->view.p(x, 0).x;
            EXPECT_NEAR(arrows.front(), a, 1e-9) << c.what;
            EXPECT_NEAR(arrows.back(), b, 1e-9) << c.what;
            const auto at_joint = [&](double q) {
                return std::any_of(joints.begin(), joints.end(), [&](double j) { return std::fabs(d->view.p(j, 0).x - q) < 1e-6; });
            };
            for (std::size_t k = 1; k < arrows.size(); ++k)
                EXPECT_GT(arrows[k] - arrows[k - 1], 0.6 * 38.0 * s) << c.what << " at scale " << s;
            // (Even: every station on k times the run over their number,
            // but where a joint took one.)
            double gap = arrows[1] - arrows[0];
            for (std::size_t k = 1; k < arrows.size(); ++k)
                if (!at_joint(arrows[k - 1]) && !at_joint(arrows[k])) {
                    gap = arrows[k] - arrows[k - 1];
                    break;
                }
            const double spacing = (b - a) / std::round((b - a) / gap);
            int on_joints = 0;
            for (const double q : arrows) {
                if (at_joint(q)) {
                    ++on_joints;
                    continue;
                }
                const double k = (q - a) / spacing;
                EXPECT_NEAR(k, std::round(k), 1e-6) << c.what << " at scale " << s << ": an arrow at x = " << q;
            }
            if (c.joints_on_arrows) {
                EXPECT_EQ(on_joints, static_cast<int>(joints.size())) << c.what << " at scale " << s;
                EXPECT_EQ(static_cast<int>(std::lround((b - a) / spacing)) % 6, 0) << c.what << " at scale " << s;
            }
        }
    }
}

// Every distributed load of a figure is drawn to one scale: the largest at
// 36 px, the others in proportion to their peaks (a triangle of 0 -> 2
// entered as three pieces between a beam's hinges rises as one line), a
// small one no lower than a fifth of that so that it is still seen.
TEST(FigureLoads, EveryDistributedLoadOfAFigureIsDrawnToOneScale) {
    const struct {
        const char* what;
        double w1, w2;
        double tall;  // px at its peak
    } loads[] = {
        {"the triangle's first piece", 0.0, 2.0 / 3.0, 12.0},
        {"its second piece", 2.0 / 3.0, 4.0 / 3.0, 24.0},
        {"its last piece", 4.0 / 3.0, 2.0, 36.0},
        {"a uniform load of a quarter", 0.5, 0.5, 9.0},
        {"a small load", 0.1, 0.1, 7.2},  // a fifth of 36 px, not 1.8
    };
    std::string nodes, members, spread;
    for (std::size_t k = 0; k <= std::size(loads); ++k) {
        nodes += std::string(k ? ", " : "") + R"({"key": "N)" + std::to_string(k) + R"(", "x": )" + std::to_string(3 * k) + R"(, "y": 0})";
        if (k == 0) continue;
        const std::string key = "M" + std::to_string(k), i = "N" + std::to_string(k - 1), j = "N" + std::to_string(k);
        members += std::string(k > 1 ? ", " : "") + R"({"key": ")" + key + R"(", "i": ")" + i + R"(", "j": ")" + j + R"("})";
        spread += std::string(k > 1 ? ", " : "") + R"({"type": "linear", "member": ")" + key +
                  R"(", "a": 0, "b": 3, "dx": 0, "dy": -1, "w1": )" + core::num::general(loads[k - 1].w1, 17) +
                  R"(, "w2": )" + core::num::general(loads[k - 1].w2, 17) + R"(, "label": "w)" + std::to_string(k) + R"("})";
    }
    const auto d = draw(json(("{\"nodes\": [" + nodes + "], \"members\": [" + members + "], \"loads\": [" + spread + "]}").c_str()),
                        900, 330);
    const auto tops = d->canvas.of("polyline");
    std::vector<const Op*> lines;
    for (const Op& o : tops)
        if (o.color == Rgb{185, 28, 28} && o.pts.size() >= 2) lines.push_back(&o);
    ASSERT_EQ(lines.size(), std::size(loads));
    const double base = d->view.p(0, 0).y;
    for (std::size_t k = 0; k < std::size(loads); ++k) {
        double highest = 0.0;
        for (const Pt& q : lines[k]->pts) highest = std::max(highest, base - q.y);
        EXPECT_NEAR(highest, loads[k].tall, 1e-6) << loads[k].what;
    }
}

TEST(FigureLoads, AJointForceEndsAtItsJointAndRunsAlongNoMember) {
    // A downward force at B, where a member rises straight up (a bottom
    // chord joint under a vertical): it hangs from B, its tail at the
    // joint, rather than running down the member from the joint above.
    const auto d = draw(json(R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 10, "y": 0},
                                          {"key": "C", "x": 10, "y": 5}],
                                "members": [{"key": "BC", "i": "B", "j": "C"}],
                                "loads": [{"type": "point", "node": "B", "dx": 0, "dy": -1, "label": "P1"},
                                          {"type": "point", "node": "A", "dx": 0, "dy": -1, "stack": 1,
                                           "label": "P2"}]})"));
    const Pt B = d->view.p(10, 0), A = d->view.p(0, 0);
    std::vector<Op> shafts;
    for (const Op& o : d->canvas.of("line"))
        if (o.color == Rgb{185, 28, 28}) shafts.push_back(o);
    ASSERT_EQ(shafts.size(), 2u);
    expect_pt(shafts[0].pts[0], {B.x, B.y + 2}, 1e-9);
    expect_pt(shafts[0].pts[1], {B.x, B.y + 44}, 1e-9);
    // Stack level 1 lifts by 66 px (stack_k is 1 here).
    ASSERT_EQ(d->view.stack_k, 1.0);
    expect_pt(shafts[1].pts[1], {A.x, A.y - 66 - 2}, 1e-9);

    // Members above and below (a column through a floor): no arrow ending
    // at the joint keeps off them, and it stands 7 px aside.
    const auto e = draw(json(R"({"nodes": [{"key": "B", "x": 10, "y": 0}, {"key": "C", "x": 10, "y": 5},
                                          {"key": "D", "x": 10, "y": -5}],
                                "members": [{"key": "BC", "i": "B", "j": "C"}, {"key": "BD", "i": "B", "j": "D"}],
                                "loads": [{"type": "point", "node": "B", "dx": 0, "dy": -1, "label": "P1"}]})"));
    const Pt B2 = e->view.p(10, 0);
    std::vector<Op> aside;
    for (const Op& o : e->canvas.of("line"))
        if (o.color == Rgb{185, 28, 28}) aside.push_back(o);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NEAR(aside[0].pts[1].x - B2.x, 7.0, 1e-9);
    EXPECT_NEAR(aside[0].pts[1].y, B2.y - 2, 1e-9);
}

TEST(FigureLoads, LoadCasesAreRecordedByName) {
    const auto d = draw(json(R"({"loads": [{"type": "point", "label": "P1 = 10 kN", "case": "D", "node": "A",
                                           "dx": 0, "dy": -1},
                                          {"type": "point", "label": "  w1 ", "case": "L", "node": "A", "dx": 0, "dy": -1},
                                          {"type": "point", "label": "P3 = 1 kN", "case": "", "node": "A", "dx": 0, "dy": -1},
                                          {"type": "point", "label": "   ", "case": "L", "node": "A", "dx": 0, "dy": -1}],
                                "nodes": [{"key": "A", "x": 0, "y": 0}], "joint": {"forces": []}})"));
    EXPECT_EQ(d->ctx.cases, (std::map<std::string, std::string>{{"P1", "D"}, {"w1", "L"}}));
}

// Two equal joint forces at one joint in a low figure (620 x 120): the
// second label has no free place.
const char* TWO_LOADS = R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 10, "y": 0}],
  "members": [{"key": "AB", "i": "A", "j": "B"}],
  "loads": [{"type": "point", "node": "A", "dx": 0, "dy": -1, "label": "%s"},
            {"type": "point", "node": "A", "dx": 0, "dy": -1, "label": "%s"}]})";

Value two_loads(const char* a, const char* b) {
    char buf[1024];
    std::snprintf(buf, sizeof buf, TWO_LOADS, a, b);
    return json(buf);
}

RecordingCanvas* recorded(std::unique_ptr<Canvas>& c) { return static_cast<RecordingCanvas*>(c.get()); }

TEST(FigureLegend, CrowdedNamedLabelsAreShortenedInASecondPass) {
    const dt::CanvasFactory make = [](int w, int h) { return std::unique_ptr<Canvas>(new RecordingCanvas(w, h)); };
    RenderContext ctx;
    auto [canvas, band] = dt::render_on(two_loads("P1 = 5.00 kN", "P2 = 5.00 kN"), 620, 120, 1.0, {}, make, &ctx);
    const RecordingCanvas* rc = recorded(canvas);
    EXPECT_TRUE(ctx.short_all);
    EXPECT_NE(rc->text_op("P1"), nullptr);
    EXPECT_NE(rc->text_op("P2"), nullptr);
    EXPECT_EQ(rc->text_op("P1 = 5.00 kN"), nullptr);
    EXPECT_EQ(dt::grouped_legend(ctx), (std::vector<LegendEntry>{{"P1, P2 = 5.00 kN", {185, 28, 28}}}));
    EXPECT_NE(rc->text_op("P1, P2 = 5.00 kN"), nullptr);
    EXPECT_EQ(band, 30);
    EXPECT_EQ(rc->height(), 150);

    // Labels without a name never ask for the second pass.
    RenderContext plain;
    auto [c2, band2] = dt::render_on(two_loads("P1", "P1"), 620, 120, 1.0, {}, make, &plain);
    EXPECT_FALSE(plain.short_all);
    EXPECT_TRUE(plain.legend.empty());
    EXPECT_EQ(band2, 0);
}

TEST(FigureLegend, TheImageKeepsItsSizeWithTheLegendBandBelow) {
    // Measured with the real fonts, the second label has no free place at
    // 620 x 90.
    const Value crowded = two_loads("P1 = 5.00 kN", "P2 = 5.00 kN");
    const auto img = render(crowded, 620, 90);
    ASSERT_EQ(img.width(), 620);
    ASSERT_EQ(img.height(), 90);
    // The figure shrank by 90/120 to 465 px, pasted at x = 77.
    for (int y = 0; y < 90; y += 3) {
        ASSERT_TRUE(is_white(img, 76, y));
        ASSERT_TRUE(is_white(img, 543, y));
    }
    bool inked = false;
    for (int y = 70; y < 90 && !inked; ++y)
        for (int x = 77; x < 300 && !inked; ++x) inked = !is_white(img, x, y);
    EXPECT_TRUE(inked);  // the legend row near the bottom
}

TEST(FigureLegend, GroupingOrderAndBands) {
    RenderContext ctx;
    const Rgb L{185, 28, 28};
    ctx.legend = {{"P10 = 5 kN", L}, {"P2 = 5 kN", L}, {"P1 = 5 kN", L}, {"P2 = 5 kN", L},
                  {"P9 = 1 kN", L},  {"P10 = 7 kN", HIL}, {"w1", L}, {"P3 = 5 kN", L}};
    ctx.cases = {{"P3", "D"}};
    const std::vector<LegendEntry> want{{"P1, P2, P10 = 5 kN", L}, {"D: P3 = 5 kN", L}, {"P9 = 1 kN", L},
                                        {"P10 = 7 kN", HIL},        {"w1", L}};
    EXPECT_EQ(dt::grouped_legend(ctx), want);
    // Three or more names in a row are a range; a gap ends it.
    RenderContext many;
    for (int k : {1, 2, 3, 4, 6, 8, 9, 10}) many.legend.push_back({"P" + std::to_string(k) + " = 10 kN", L});
    EXPECT_EQ(dt::grouped_legend(many), (std::vector<LegendEntry>{{"P1\u2013P4, P6, P8\u2013P10 = 10 kN", L}}));
    EXPECT_LT(dt::natural_key("P2"), dt::natural_key("P10"));
    EXPECT_LT(dt::natural_key("1A"), dt::natural_key("A"));
    EXPECT_LT(dt::natural_key("Z"), dt::natural_key("a"));

    RecordingCanvas c(620, 330);
    RenderContext one;
    one.legend = {{"P1 = 5.00 kN", L}};
    EXPECT_EQ(dt::legend_band(one, c, 620, 1.0), 30);
    EXPECT_EQ(dt::legend_band(one, c, 1240, 2.0), 60);
    RenderContext two;
    two.legend = {{std::string(50, 'A') + " = 1", L}, {std::string(50, 'B') + " = 2", L}};
    EXPECT_EQ(dt::legend_band(two, c, 620, 1.0), 46);
}

// A list of names longer than a row (the loads of a large frame) wraps
// after a comma into rows that each stay inside the figure.
TEST(FigureLegend, ALongListWrapsAfterACommaInsideTheFigure) {
    const Rgb L{185, 28, 28};
    RenderContext ctx;
    std::string names;
    for (int k = 1; k < 80; k += 2) {
        ctx.legend.push_back({"P" + std::to_string(k) + " = 8.00 kN", L});
        names += (k > 1 ? ", P" : "P") + std::to_string(k);
    }
    RecordingCanvas c(620, 330);
    dt::legend(ctx, c, 620, 330, 1.0);
    std::string joined;
    int rows = 0;
    for (const auto& op : c.of("text")) {
        ++rows;
        EXPECT_GE(op.box.x0, 10.0 - 1e-9) << op.text;
        EXPECT_LE(op.box.x1, 610.0 + 1e-9) << op.text;
        joined += (joined.empty() ? "" : " ") + op.text;
    }
    // 40 names of 4 to 5 characters at 6.6 px each need three rows of 600 px.
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(joined, names + " = 8.00 kN");
    EXPECT_EQ(dt::legend_band(ctx, c, 620, 1.0), 16 * rows + 14);
}

// ---------------------------------------------------------------------------
// Force diagrams and their value labels

const char* DIAGRAM = R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 10, "y": 0},
                                    {"key": "C", "x": 10, "y": -5}],
  "diagram": {"quantity": "M", "unit": "kN·m", "members": [
     {"member": "AB", "i": "A", "j": "B", "points": [[0, 0], [5, 10], [5, -2], [10, 0]], "labels": []},
     {"member": "BC", "i": "C", "j": "B", "points": [[0, 5], [5, 5]], "labels": []}]}})";

TEST(FigureDiagram, BandsOutlineAndSharedScale) {
    const auto d = draw(json(DIAGRAM));
    const Pt A = d->view.p(0, 0), C = d->view.p(10, -5);
    const auto polys = d->canvas.of("polygon");
    // AB's rise to its peak and its jump at the break are one wash of the
    // positive tint, BC's another (the washes of one tint drawn together),
    // then AB's negative part.  At B, where AB's negative part and BC's
    // band meet in the corner, each is cut at the corner's bisector: no
    // patch is washed twice, nor in a colour of its own.
    ASSERT_EQ(polys.size(), 3u);
    // Each band is a wash of its sign's colour, whose blend over white is
    // the tint (over a support under it, the support shows through).
    for (const Op& p : polys) EXPECT_LT(p.alpha, 1.0);
    const auto over_white = [](const Op& p) {
        const auto mix = [&](std::uint8_t v) { return 255.0 * (1.0 - p.alpha) + v * p.alpha; };
        return std::array<double, 3>{mix(p.fill->r), mix(p.fill->g), mix(p.fill->b)};
    };
    const auto near_rgb = [](std::array<double, 3> got, Rgb want) {
        return std::fabs(got[0] - want.r) <= 1.0 && std::fabs(got[1] - want.g) <= 1.0 && std::fabs(got[2] - want.b) <= 1.0;
    };
    EXPECT_TRUE(near_rgb(over_white(polys[0]), Rgb{189, 229, 204}));
    // The peak of AB (10) stands 46 px above it; the break (10 | -2) runs
    // down from it to the -2, 9.2 px below AB.
    expect_pt(polys[0].pts[1], {d->view.p(5, 0).x, A.y - 46}, 1e-9);
    expect_pt(polys[0].pts[2], {d->view.p(5, 0).x, A.y + 9.2}, 1e-9);
    EXPECT_TRUE(near_rgb(over_white(polys[1]), Rgb{189, 229, 204}));
    EXPECT_TRUE(near_rgb(over_white(polys[2]), Rgb{245, 194, 194}));
    // How many washes hold point p.
    const auto washed = [&](Pt p) {
        return std::count_if(polys.begin(), polys.end(), [&](const Op& op) { return figure_test::inside(p, op.pts); });
    };
    // BC's band stands 23 px to the left of BC below B; AB's negative
    // part, 0 at B, a pixel or less deep within 20 px of it.  Below the
    // bisector (the way BC goes from B) BC's band is washed; above it, on
    // AB's side, BC's band is cut off where AB's is too shallow to reach.
    const Pt B = d->view.p(10, 0);
    EXPECT_EQ(washed({B.x - 10, B.y + 20}), 1);
    EXPECT_EQ(washed({B.x - 20, B.y + 3}), 0);
    for (double y = B.y + 0.37; y < B.y + 24; y += 1.0)
        for (double x = B.x - 24 + 0.61; x < B.x; x += 1.0) EXPECT_LE(washed({x, y}), 1) << x - B.x << "," << y - B.y;
    const auto outlines = d->canvas.of("polyline");
    EXPECT_EQ(outlines[0].color, (Rgb{17, 127, 57}));
    EXPECT_EQ(outlines[0].width, 1);
    // BC drawn upwards from C: its positive 5 lies 23 px to its left.
    expect_pt(outlines[1].pts[0], {C.x - 23, C.y}, 1e-9);
    // The caption.
    const Op* cap = d->canvas.text_op("M (kN·m)");
    ASSERT_NE(cap, nullptr);
    expect_pt(cap->pts[0], {10, 12});
    EXPECT_EQ(cap->anchor, "lm");
    struct W {
        double s;
        double width;
    };
    for (W w : {W{0.5, 1}, W{1.25, 2}, W{1.5, 2}, W{2, 3}})
        EXPECT_EQ(draw(json(DIAGRAM), 620, 330, w.s)->canvas.of("polyline")[0].width, w.width);
    EXPECT_EQ(dt::tint({220, 38, 38}), (Rgb{245, 194, 194}));
    EXPECT_EQ(dt::darker({22, 163, 74}), (Rgb{17, 127, 57}));
}

// Two compressed members meeting at a knee B, each band in the corner
// between them, each of one value along its member (a column's axial
// force under a beam's or a rafter's): the two part along the line from B
// through the point where their far edges cross, so that each band keeps
// its whole depth up to the other's and every point of the two is washed
// once.  A column 46 px deep under a beam 18.4 px deep: the crossing
// stands 46 px along the beam and 18.4 px down the column from B, where a
// cut at the corner's bisector tapered the column over 46 px.  Under a
// rafter rising 1 in 2 (a corner of 116.57 degrees), 32.2 px deep: the
// crossing 46 px right of B and (32.2 - 46 sin 26.57°) / cos 26.57° =
// 13.0 px below it.  Under the same rafter 18.4 px deep the two far edges
// cross above B, behind the column's joint: the column keeps its whole
// band up to B and the rafter loses what lies below B's level, inside
// the column's band.
TEST(FigureDiagram, BandsOfUnequalDepthsPartWhereTheirFarEdgesCross) {
    struct Knee {
        const char* name;
        double cx, cy;  // the beam's or rafter's far end (m), from B at (0, 4)
        double column, beam;  // their axial forces (kN)
        bool crossing;  // whether the far edges cross inside the corner
    };
    const Knee KNEES[] = {
        {"beam square to the column", 6.0, 4.0, -10.0, -4.0, true},
        {"rafter rising 1 in 2", 6.0, 7.0, -10.0, -7.0, true},
        {"shallow rafter rising 1 in 2", 6.0, 7.0, -10.0, -4.0, false},
    };
    for (const Knee& k : KNEES) {
        const std::string text = "{\"nodes\": [{\"key\": \"A\", \"x\": 0, \"y\": 0}, {\"key\": \"B\", \"x\": 0, \"y\": 4},"
                                 " {\"key\": \"C\", \"x\": " + std::to_string(k.cx) + ", \"y\": " + std::to_string(k.cy) +
                                 "}], \"diagram\": {\"quantity\": \"N\", \"unit\": \"kN\", \"members\": ["
                                 "{\"member\": \"AB\", \"i\": \"A\", \"j\": \"B\", \"points\": [[0, " + std::to_string(k.column) +
                                 "], [4, " + std::to_string(k.column) + "]], \"labels\": []},"
                                 "{\"member\": \"BC\", \"i\": \"B\", \"j\": \"C\", \"points\": [[0, " + std::to_string(k.beam) +
                                 "], [" + std::to_string(std::hypot(k.cx, k.cy - 4.0)) + ", " + std::to_string(k.beam) +
                                 "]], \"labels\": []}]}}";
        const auto d = draw(json(text.c_str()));
        const auto polys = d->canvas.of("polygon");
        const Pt B = d->view.p(0, 4);
        // (Pixels from B: x to the right, y down; the column runs down
        // from B, its band to its right, 46 px deep; the other member runs
        // the way v, its band below it, db deep.)
        const double dc = 46.0, db = 46.0 * k.beam / k.column;
        const double l = std::hypot(k.cx, k.cy - 4.0);
        const Pt v{k.cx / l, -(k.cy - 4.0) / l}, n{-v.y, v.x};
        const auto in_column = [&](Pt p) { return p.x > 0.0 && p.x < dc && p.y > 0.0; };
        const auto in_beam = [&](Pt p) {
            const double along = p.x * v.x + p.y * v.y, off = p.x * n.x + p.y * n.y;
            return along > 0.0 && off > 0.0 && off < db;
        };
        const auto washed = [&](Pt p) {
            const Pt at{B.x + p.x, B.y + p.y};
            return std::count_if(polys.begin(), polys.end(), [&](const Op& op) { return figure_test::inside(at, op.pts); });
        };
        for (double y = -59.63; y < 60.0; y += 1.0)
            for (double x = 0.37; x < 60.0; x += 1.0) {
                const Pt p{x, y};
                EXPECT_EQ(washed(p), in_column(p) || in_beam(p) ? 1 : 0) << k.name << " at " << x << ", " << y;
            }
        // The far edges' crossing: x = dc and n·p = db.
        if (k.crossing) {
            const Pt X{dc, (db - dc * n.x) / n.y};
            if (k.cy == 4.0) expect_pt(X, {46.0, 18.4}, 1e-9);
            else EXPECT_NEAR(X.y, (32.2 - 46.0 * std::sin(std::atan(0.5))) / std::cos(std::atan(0.5)), 1e-9) << k.name;
            bool corner = false;
            for (const Op& op : polys)
                for (const Pt& q : op.pts) corner = corner || std::hypot(q.x - B.x - X.x, q.y - B.y - X.y) < 1e-6;
            EXPECT_TRUE(corner) << k.name << ": no band's corner at the far edges' crossing";
        }
    }
}

// A column's compressed band at a square knee B (46 px deep at B) beside
// a beam's band that thins from B: where one of the two is of one value
// near the joint, the far edges are the column's, 46 px off it, and the
// beam's outline, so the two part along the line from B through the
// point 46 px along the beam where that outline stands, 36.8 - 27.6 ·
// 46 / l px deep for a beam -8 kN at B and -2 kN at its far end, l px
// long.  A beam band thinning to nothing so soon that it is less than
// half as deep there as at B (from -2 kN to none over 1 m) would keep all
// but nothing by the joint: the two part at the corner's bisector, where
// its outline meets it, 9.2 / (1 + 9.2 / l) px along and down.  So too
// where both bands change along their members (the column -10 kN at B,
// -4 kN at its foot): 36.8 / (1 + 27.6 / l).  Every point of the two
// bands on its own side of the line they part along is washed once, and
// no other.
TEST(FigureDiagram, BandsChangingAlongTheirMembersPartAtAKnee) {
    struct Knee {
        const char* name;
        double foot, top;     // the column's axial force at A and at B (kN)
        double near, far;     // the beam's at B and at C (kN)
        double cx;            // C's distance from B (m)
        int parting;          // 0: at the far edges' crossing; 1 and 2: at the bisector, by the formulas above
    };
    const Knee KNEES[] = {
        {"beam thinning from the knee", -10.0, -10.0, -8.0, -2.0, 6.0, 0},
        {"beam band thinning to nothing within the column's depth", -10.0, -10.0, -2.0, 0.0, 1.0, 1},
        {"both bands changing along their members", -4.0, -10.0, -8.0, -2.0, 6.0, 2},
    };
    for (const Knee& k : KNEES) {
        const std::string text = "{\"nodes\": [{\"key\": \"A\", \"x\": 0, \"y\": 0}, {\"key\": \"B\", \"x\": 0, \"y\": 4},"
                                 " {\"key\": \"C\", \"x\": " + std::to_string(k.cx) + ", \"y\": 4}], \"diagram\": "
                                 "{\"quantity\": \"N\", \"unit\": \"kN\", \"members\": ["
                                 "{\"member\": \"AB\", \"i\": \"A\", \"j\": \"B\", \"points\": [[0, " + std::to_string(k.foot) +
                                 "], [4, " + std::to_string(k.top) + "]], \"labels\": []},"
                                 "{\"member\": \"BC\", \"i\": \"B\", \"j\": \"C\", \"points\": [[0, " + std::to_string(k.near) +
                                 "], [" + std::to_string(k.cx) + ", " + std::to_string(k.far) + "]], \"labels\": []}]}}";
        const auto d = draw(json(text.c_str()));
        const auto polys = d->canvas.of("polygon");
        const Pt B = d->view.p(0, 4), A = d->view.p(0, 0), C = d->view.p(k.cx, 4);
        // (Pixels from B: x to the right, y down; the column's band to its
        // right, the beam's below it, 46 px for 10 kN.)
        const double h = std::hypot(A.x - B.x, A.y - B.y), l = std::hypot(C.x - B.x, C.y - B.y);
        const auto column_depth = [&](double y) { return 4.6 * (-k.top + (k.top - k.foot) * y / h); };
        const auto beam_depth = [&](double x) { return 4.6 * (-k.near + (k.near - k.far) * x / l); };
        const auto in_column = [&](Pt p) { return p.y > 0.0 && p.y < h && p.x > 0.0 && p.x < column_depth(p.y); };
        const auto in_beam = [&](Pt p) { return p.x > 0.0 && p.x < l && p.y > 0.0 && p.y < beam_depth(p.x); };
        const auto washed = [&](Pt p) {
            const Pt at{B.x + p.x, B.y + p.y};
            return std::count_if(polys.begin(), polys.end(), [&](const Op& op) { return figure_test::inside(at, op.pts); });
        };
        // (At the bisector, y = x, each band keeps its own side of it.)
        const bool bisector = k.parting != 0;
        for (double y = 0.37; y < 60.0; y += 1.0)
            for (double x = 0.41; x < 60.0; x += 1.0) {
                const Pt p{x, y};
                if (bisector && std::fabs(y - x) < 0.25) continue;
                const bool column = in_column(p) && (!bisector || y > x), beam = in_beam(p) && (!bisector || y < x);
                EXPECT_EQ(washed(p), column || beam ? 1 : 0) << k.name << " at " << x << ", " << y;
            }
        const Pt X = k.parting == 0   ? Pt{46.0, 36.8 - 27.6 * 46.0 / l}
                     : k.parting == 1 ? Pt{9.2 / (1.0 + 9.2 / l), 9.2 / (1.0 + 9.2 / l)}
                                      : Pt{36.8 / (1.0 + 27.6 / l), 36.8 / (1.0 + 27.6 / l)};
        bool corner = false;
        for (const Op& op : polys)
            for (const Pt& q : op.pts) corner = corner || std::hypot(q.x - B.x - X.x, q.y - B.y - X.y) < 1e-6;
        EXPECT_TRUE(corner) << k.name << ": no band's corner at " << X.x << ", " << X.y << " from B";
    }
}

TEST(FigureDiagram, APieceThatChangesSignIsFilledInTheColourOfEachSide) {
    // A shear of +26 kN at A falling to -49 kN at B (one straight piece, as
    // a span under a uniform load is sampled): it crosses zero at
    // x = 5 × 26/75, and the part before that is positive, the part after
    // it negative.  One colour for the whole piece showed the positive
    // end in the negative tint.
    const auto d = draw(json(R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 5, "y": 0}],
      "diagram": {"quantity": "V", "unit": "kN", "members": [
         {"member": "AB", "i": "A", "j": "B", "points": [[0, 26], [5, -49]], "labels": []}]}})"));
    const auto polys = d->canvas.of("polygon");
    ASSERT_EQ(polys.size(), 2u);
    const auto [pos, neg] = dt::diagram_colors(Palette{}, "V");
    EXPECT_EQ(polys[0].fill, pos);
    EXPECT_EQ(polys[1].fill, neg);
    const Pt zero = d->view.p(5.0 * 26.0 / 75.0, 0.0);
    expect_pt(polys[0].pts.back(), zero, 1e-9);
    expect_pt(polys[1].pts.front(), zero, 1e-9);
    expect_pt(polys[0].pts.front(), d->view.p(0, 0), 1e-9);
    expect_pt(polys[1].pts.back(), d->view.p(5, 0), 1e-9);
}

TEST(FigureDiagram, AtAKneeEachEndOrdinateStandsAtItsMembersEnd) {
    // A portal A(0,0)-B(0,4)-C(6,4)-D(6,0) hogging inside the corner at B:
    // the column's -40 at B points into the frame (right of the column),
    // the beam's -40 at B points down into it.  The peak is 40, so 40
    // stands 46 px from its member: the column's ordinate ends 46 px right
    // of B, the beam's 46 px below B, and the two bands meet in the 46 x 46
    // square inside the corner.  Each band is cut at the corner's bisector
    // and washed over its own half of that square, the other half by the
    // other band: the whole square is washed once, and each band's outline
    // is closed along the cut to the joint (no end ordinate is drawn in
    // the other band's half).
    const char* portal = R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 0, "y": 4},
        {"key": "C", "x": 6, "y": 4}, {"key": "D", "x": 6, "y": 0}],
      "diagram": {"quantity": "M", "unit": "kN·m", "members": [
        {"member": "AB", "i": "A", "j": "B", "points": [[0, 0], [4, -40]], "labels": [{"x": 4, "value": -40, "text": "-40.00"}]},
        {"member": "BC", "i": "B", "j": "C", "points": [[0, -40], [3, 20], [6, -40]],
         "labels": [{"x": 0, "value": -40, "text": "-40.00"}, {"x": 3, "value": 20, "text": "20.00"}]},
        {"member": "CD", "i": "C", "j": "D", "points": [[0, -40], [6, 0]], "labels": []}]}})";
    const auto d = draw(json(portal));
    const Pt B = d->view.p(0, 4), C = d->view.p(6, 4);
    const Pt column_end{B.x + 46, B.y}, beam_end{B.x, B.y + 46};
    const auto has_point = [](const std::vector<Op>& ops, Pt want) {
        for (const Op& op : ops)
            for (const Pt& p : op.pts)
                if (std::hypot(p.x - want.x, p.y - want.y) < 1e-6) return true;
        return false;
    };
    const auto outlines = d->canvas.of("polyline");
    const auto washes = d->canvas.of("polygon");
    // How many washes hold point p.
    const auto washed = [&](Pt p) {
        return std::count_if(washes.begin(), washes.end(), [&](const Op& op) { return figure_test::inside(p, op.pts); });
    };
    for (Pt end : {column_end, beam_end, Pt{C.x, C.y + 46}, Pt{C.x - 46, C.y}}) EXPECT_FALSE(has_point(outlines, end)) << end.x << "," << end.y;
    // Each outline reaching the corner ends at its joint, along the cut.
    for (Pt J : {B, C}) EXPECT_TRUE(has_point(outlines, J)) << J.x << "," << J.y;
    // Just inside each band's corner at its end ordinate (2 px back from
    // the end and 2 px along its member), and either side of the bisector
    // inside the square at B.
    for (Pt p : {Pt{B.x + 44, B.y + 2}, Pt{B.x + 2, B.y + 44}, Pt{C.x - 2, C.y + 44}, Pt{C.x - 44, C.y + 2},
                 Pt{B.x + 30, B.y + 20}, Pt{B.x + 20, B.y + 30}})
        EXPECT_EQ(washed(p), 1) << p.x - B.x << "," << p.y - B.y;
    // No end ordinate is drawn from the joint.
    const auto has_segment = [&](Pt a, Pt b) {
        for (const Op& op : d->canvas.of("line"))
            if (op.pts.size() == 2 && ((std::hypot(op.pts[0].x - a.x, op.pts[0].y - a.y) < 1e-6 &&
                                        std::hypot(op.pts[1].x - b.x, op.pts[1].y - b.y) < 1e-6) ||
                                       (std::hypot(op.pts[0].x - b.x, op.pts[0].y - b.y) < 1e-6 &&
                                        std::hypot(op.pts[1].x - a.x, op.pts[1].y - a.y) < 1e-6)))
                return true;
        for (const Op& op : outlines)
            for (std::size_t k = 0; k + 1 < op.pts.size(); ++k)
                if (std::hypot(op.pts[k].x - a.x, op.pts[k].y - a.y) < 1e-6 &&
                    std::hypot(op.pts[k + 1].x - b.x, op.pts[k + 1].y - b.y) < 1e-6)
                    return true;
        return false;
    };
    EXPECT_FALSE(has_segment(B, column_end) || has_segment(column_end, B));
    EXPECT_FALSE(has_segment(B, beam_end) || has_segment(beam_end, B));
    // The knee's value is given for each member, at its own end ordinate
    // (the two stand apart, each square to its member: one label would
    // read as one member's only).  Each ordinate's end lies in the other
    // band's half of the square, so each label stands by its own band
    // where that comes out of the cut: that point (its leader's start) on
    // its own member's side of the bisector, and the label within a
    // label's reach of it (a little farther off beside the bands than on
    // them) and nearer B than the beam's middle.
    const auto r = diagram_label_layout(json(portal));
    std::map<std::string, Pt> at_b;  // member -> its value's ordinate end
    for (const DiagramLabelRecord& l : r) {
        if (l.text != "\u221240.00") continue;  // the text minus, as drawn
        const Pt src{l.source_x, l.source_y}, lead{l.lead_x, l.lead_y};
        EXPECT_TRUE(at_b.emplace(l.member, src).second) << l.member;
        // (The column's side is below the bisector, the beam's above it.)
        const double below = (lead.y - B.y) - (lead.x - B.x);
        EXPECT_GT(l.member == "AB" ? below : -below, 4.0) << l.member;
        EXPECT_LT(std::hypot(l.x - lead.x, l.y - lead.y), 44.0) << l.member;
        EXPECT_LT(std::hypot(l.x - B.x, l.y - B.y), 0.5 * (C.x - B.x)) << l.member;
    }
    ASSERT_EQ(at_b.size(), 2u);
    ASSERT_EQ(at_b.count("AB") + at_b.count("BC"), 2u);
    expect_pt(at_b["AB"], column_end, 1e-6);
    expect_pt(at_b["BC"], beam_end, 1e-6);
}

Value labelled(const std::string& labels, const std::string& extra_member = "") {
    const std::string text = R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 10, "y": 0}],
      "diagram": {"quantity": "M", "unit": "kN·m", "members": [)" + extra_member +
                             R"({"member": "AB", "i": "A", "j": "B", "points": [[0, 0], [10, 100]],
       "labels": [)" + labels + "]}]}}";
    return core::json::parse(text);
}

TEST(FigureDiagramLabels, SpreadApartAndNeverDropped) {
    // Ten equal labels at one place: the first sits by the end of its
    // ordinate (its text within 28 px of it, with no leader; where the
    // others crowd in, a step aside), and no two of them share any of
    // their area when drawn in the viewer's label font (13 px bold) with a
    // white margin.
    std::string ten;
    for (int k = 0; k < 10; ++k) ten += std::string(k ? "," : "") + R"({"x": 5, "value": 50, "text": "50.00"})";
    const auto r = diagram_label_layout(labelled(ten));
    ASSERT_EQ(r.size(), 10u);
    const FontMeasurer fonts;
    auto box = [&](const DiagramLabelRecord& l) {
        const Box b = place_text(fonts.metrics({13.0, "sans", "bold"}, l.text), {l.x, l.y}, "mm").box;
        return Box{b.x0 - 3, b.y0 - 2, b.x1 + 3, b.y1 + 2};
    };
    {
        const Box b = box(r[0]);
        EXPECT_FALSE(r[0].left_out || r[0].leader);
        EXPECT_LE(std::hypot(std::max({b.x0 - r[0].source_x, 0.0, r[0].source_x - b.x1}),
                             std::max({b.y0 - r[0].source_y, 0.0, r[0].source_y - b.y1})),
                  28.0);
    }
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(r[k].key, "AB:" + std::to_string(k));
        const Box a = box(r[k]);
        EXPECT_TRUE(a.x0 >= 0 && a.y0 >= 0 && a.x1 <= 620 && a.y1 <= 330) << k;
        for (int j = 0; j < k; ++j) {
            const Box b = box(r[j]);
            EXPECT_FALSE(a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1) << j << " and " << k;
        }
    }
    EXPECT_EQ(r[0].color, (Rgb{17, 127, 57}));

    // A zero gets no label, nor does what rounding left of one beside the
    // member's values (2e-5 beside 100, above a millionth in itself); a
    // small value above that does.
    const auto skip = diagram_label_layout(labelled(R"({"x": 1, "value": 0, "text": "0"},
        {"x": 2, "value": 5e-7, "text": "a"}, {"x": 2.5, "value": 2e-5, "text": "r"},
        {"x": 3, "value": 2e-3, "text": "b"}, {"x": 4, "value": -20, "text": "c"})"));
    ASSERT_EQ(skip.size(), 2u);
    EXPECT_EQ(skip[0].key, "AB:3");
    EXPECT_EQ(skip[1].key, "AB:4");
    EXPECT_EQ(skip[1].color, (Rgb{220, 38, 38}));
    EXPECT_GT(skip[1].y, skip[1].source_y);  // negative: below the member
    EXPECT_TRUE(diagram_label_layout(Value::Map{}).empty());
}

TEST(FigureRender, APaintingToldToStopGivesUpBetweenTheFiguresPasses) {
    // A page painting's stop is asked again and again inside one figure,
    // not only before it: a stop that first says yes on its n-th question
    // ends the render right there.  One that never says yes changes nothing.
    std::string ten;
    for (int k = 0; k < 10; ++k) ten += std::string(k ? "," : "") + R"({"x": 5, "value": 50, "text": "50.00"})";
    const Value scene = labelled(ten);
    const auto plain = render(scene);
    int asks = 0;
    {
        const ui_tk::paged_layout::PaintStop never([&] {
            ++asks;
            return false;
        });
        EXPECT_TRUE(render(scene).same_pixels(plain));
    }
    ASSERT_GE(asks, 4);  // the marks, the diagram, its labels, the loads and letters at least
    for (const int n : {1, 2, asks / 2, asks}) {
        int k = 0;
        const ui_tk::paged_layout::PaintStop at_n([&] { return ++k >= n; });
        EXPECT_THROW((void)render(scene), ui_tk::paged_layout::LayoutCancelled) << n;
        EXPECT_EQ(k, n) << "it went on after the stop said yes";
    }
    // A stop of another thread is no stop here.
    std::atomic<bool> stop{true};
    const ui_tk::paged_layout::PaintStop elsewhere([&] { return stop.load(); });
    platform::gfx::RgbImage other(1, 1);
    std::thread([&] { other = render(scene); }).join();
    EXPECT_TRUE(other.same_pixels(plain));
}

TEST(FigureDiagramLabels, DuplicateMemberRecordsAreDroppedLikeTheirBands) {
    // The earlier AB record is replaced by the later one: its labels are not
    // written, and the keys stay unique.
    const auto r = diagram_label_layout(labelled(R"({"x": 5, "value": 50, "text": "new"})",
                                                 R"({"member": "AB", "i": "A", "j": "B", "points": [[0, 1]],
                                                     "labels": [{"x": 2, "value": 1, "text": "old"}]},)"));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].text, "new");
    EXPECT_EQ(r[0].key, "AB:0");
    // The layout without a view lands where the renderer writes the labels.
    const auto d = draw(labelled(R"({"x": 5, "value": 50, "text": "new"})"), 620, 330, 1.5);
    const auto laid = diagram_label_layout(labelled(R"({"x": 5, "value": 50, "text": "new"})"), 413, 220, 1.5);
    ASSERT_EQ(d->canvas.text_op("new") != nullptr, true);
    const auto at15 = diagram_label_layout(labelled(R"({"x": 5, "value": 50, "text": "new"})"), 620, 330, 1.5);
    expect_pt(d->canvas.text_op("new")->pts[0], {at15[0].x, at15[0].y}, 1e-9);
    EXPECT_NE(laid[0].x, at15[0].x);
}

// ---------------------------------------------------------------------------
// Dimensions and notes

TEST(FigureDimensions, ChainsBelowAndLeftOfTheDrawing) {
    const char* tpl = R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 10, "y": 4}],
      "dimensions": [{"axis": "x", "from": 0, "to": 10, "label": "10.00 m"},
                     {"axis": "y", "from": 0, "to": 4, "label": "4.00 m"}],
      "reactions": [%s]})";
    struct Case {
        const char* reactions;
        double drop;
    };
    for (const Case& k : {Case{"", 52}, Case{R"({"node": "Z", "type": "force", "dy": 1})", 86},
                          Case{R"({"node": "Z", "type": "force", "dy": 0.5})", 52},
                          Case{R"({"node": "Z", "type": "moment", "dy": 1})", 52}}) {
        char buf[1024];
        std::snprintf(buf, sizeof buf, tpl, k.reactions);
        const auto d = draw(json(buf));
        const double ybot = d->view.p(0, 0).y + k.drop;
        const Op* label = d->canvas.text_op("10.00 m");
        expect_pt(label->pts[0], {(d->view.p(0, 0).x + d->view.p(10, 0).x) / 2, ybot - 9}, 1e-9);
        EXPECT_EQ(label->color, DIM);
        const Op* v = d->canvas.text_op("4.00 m");
        EXPECT_EQ(v->anchor, "rm");
        EXPECT_NEAR(v->pts[0].x, d->view.p(0, 0).x - 60, 1e-9);
    }
    const auto d = draw(json(R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 10, "y": 0}],
                                "dimensions": [{"axis": "x", "from": 0, "to": 10, "label": "L"}]})"),
                        620, 330, 2.6);
    EXPECT_EQ(d->canvas.of("line")[0].width, 2);
}

TEST(FigureDimensions, EqualPanelsTooShortForTheirLabelsAreGivenAsOneRun) {
    // Thirty 2 m panels over 60 m: at about 6.8 px/m a panel is 13.7 px,
    // too short for "2.00 m", so the panels are given as one line over
    // the 60 m, "30 × 2.00 m", ticked at its ends and at every joint
    // between, where its parts end; a 10 m span next to it keeps its own
    // label.  No two dimension labels meet.
    std::string dims, nodes = R"({"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 70, "y": 0})";
    for (int k = 0; k < 30; ++k)
        dims += R"({"axis": "x", "from": )" + std::to_string(2 * k) + R"(, "to": )" + std::to_string(2 * k + 2) +
                R"(, "label": "2.00 m"},)";
    dims += R"({"axis": "x", "from": 60, "to": 70, "label": "10.00 m"})";
    const auto d = draw(json((R"({"nodes": [)" + nodes + R"(], "dimensions": [)" + dims + "]}").c_str()));
    std::vector<std::string> labels;
    std::vector<Box> boxes;
    for (const Op& t : d->canvas.of("text")) {
        if (t.color != DIM) continue;
        labels.push_back(t.text);
        boxes.push_back(t.box);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"30 \u00d7 2.00 m", "10.00 m"}));
    std::set<long> uprights;
    for (const Op& l : d->canvas.of("line"))
        if (l.color == DIM && std::fabs(l.pts[0].x - l.pts[1].x) < 1e-9) uprights.insert(std::lround(l.pts[0].x));
    std::set<long> joints{std::lround(d->view.p(70, 0).x)};
    for (int k = 0; k <= 30; ++k) joints.insert(std::lround(d->view.p(2.0 * k, 0).x));
    EXPECT_EQ(uprights, joints);
    for (std::size_t a = 0; a < boxes.size(); ++a)
        for (std::size_t b = a + 1; b < boxes.size(); ++b)
            EXPECT_FALSE(boxes[a].x0 < boxes[b].x1 && boxes[b].x0 < boxes[a].x1 && boxes[a].y0 < boxes[b].y1 &&
                         boxes[b].y0 < boxes[a].y1);
}

TEST(FigureDimensions, EveryDimensionEndsAtASupport) {
    // Spans of 5, 7 and 4 m and a 2 m overhang, at a width where the
    // overhang is too short for "2.00 m": it is never given together with
    // the span beside it ("6.00 m" with no tick at the support D at 16 m).
    // Ending the chain, it is given on its own, its label beyond the end,
    // with or without a support at D: the joint it starts at stays located.
    const char* tpl = R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 5, "y": 0},
        {"key": "C", "x": 12, "y": 0}, {"key": "D", "x": 16, "y": 0}, {"key": "E", "x": 18, "y": 0}],
      "supports": [%s],
      "dimensions": [{"axis": "x", "from": 0, "to": 5, "label": "5.00 m"},
                     {"axis": "x", "from": 5, "to": 12, "label": "7.00 m"},
                     {"axis": "x", "from": 12, "to": 16, "label": "4.00 m"},
                     {"axis": "x", "from": 16, "to": 18, "label": "2.00 m"}]})";
    struct Case {
        const char* supports;
        std::vector<std::string> labels;
    };
    for (const Case& k : {Case{R"({"node": "A", "kind": "pin"}, {"node": "B", "kind": "roller"},
                                  {"node": "C", "kind": "roller"}, {"node": "D", "kind": "roller"})",
                               {"5.00 m", "7.00 m", "4.00 m", "2.00 m"}},
                          Case{R"({"node": "A", "kind": "pin"}, {"node": "B", "kind": "roller"},
                                  {"node": "C", "kind": "roller"})",
                               {"5.00 m", "7.00 m", "4.00 m", "2.00 m"}}}) {
        char buf[2048];
        std::snprintf(buf, sizeof buf, tpl, k.supports);
        const auto d = draw(json(buf));
        std::vector<std::string> got;
        for (const Op& t : d->canvas.of("text"))
            if (t.color == DIM) got.push_back(t.text);
        EXPECT_EQ(got, k.labels) << k.supports;
        // A tick at every joint where a dimension ends, the supports' among them.
        for (const SceneSupport& sup : d->scene.supports) {
            const double x = d->view.p(d->view.at_node(sup.node)).x;
            bool tick = false;
            for (const Op& l : d->canvas.of("line"))
                if (l.color == DIM && std::fabs(l.pts[0].x - x) < 1e-6 && std::fabs(l.pts[1].x - x) < 1e-6) tick = true;
            EXPECT_TRUE(tick) << sup.node;
        }
    }
    // Two equal short lengths on either side of a support, neither at
    // room for its label, are given as what they are, "2 × 1.20 m", with a
    // tick at the support: never as their sum, whose inner tick would
    // locate a place without its length.
    const auto d = draw(json(R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 1.2, "y": 0},
        {"key": "C", "x": 2.4, "y": 0}, {"key": "D", "x": 18, "y": 0}],
      "supports": [{"node": "B", "kind": "pin"}, {"node": "C", "kind": "roller"}, {"node": "D", "kind": "roller"}],
      "dimensions": [{"axis": "x", "from": 0, "to": 1.2, "label": "1.20 m"},
                     {"axis": "x", "from": 1.2, "to": 2.4, "label": "1.20 m"},
                     {"axis": "x", "from": 2.4, "to": 18, "label": "15.60 m"}]})"));
    EXPECT_EQ(d->canvas.text_op("2.40 m"), nullptr);
    std::multiset<std::string> given;
    for (const Op& t : d->canvas.of("text"))
        if (t.color == DIM) given.insert(t.text);
    EXPECT_EQ(given, (std::multiset<std::string>{"2 \u00d7 1.20 m", "15.60 m"}));
    const double xb = d->view.p(1.2, 0.0).x;
    int ticks = 0;
    for (const Op& l : d->canvas.of("line"))
        if (l.color == DIM && std::fabs(l.pts[0].x - xb) < 1e-6 && std::fabs(l.pts[1].x - xb) < 1e-6) ++ticks;
    EXPECT_EQ(ticks, 1);
    // A short length at a support whose label fits inside its own line,
    // though not with an em to spare, is given on its own rather than
    // summed with its neighbour, so that each span is dimensioned: its
    // label a line higher over its own length, where its neighbours keep
    // theirs by their lines (between two long spans), or with the other
    // one's beyond the chain's end (two such lengths at the chain's start).
    struct Short {
        const char* what;
        std::vector<double> x;           // the joints, each a support
        std::vector<std::string> labels; // every length's, in order
        std::size_t raised;              // the length whose label stands higher
    };
    for (const Short& k : {Short{"between two long spans", {0, 10, 12, 22.5}, {"10.00 m", "2.00 m", "10.50 m"}, 1},
                           Short{"narrower than its label", {0, 8, 9.2, 17.2}, {"8.00 m", "1.20 m", "8.00 m"}, 1},
                           Short{"two at the chain's start", {0, 2, 4.05, 21.95}, {"2.00 m", "2.05 m", "17.90 m"}, 1}}) {
        SCOPED_TRACE(k.what);
        std::string nodes, supports, dims;
        for (std::size_t n = 0; n < k.x.size(); ++n) {
            const std::string key(1, static_cast<char>('A' + n));
            nodes += std::string(n ? ", " : "") + R"({"key": ")" + key + R"(", "x": )" + core::num::general(k.x[n], 6) + R"(, "y": 0})";
            supports += std::string(n ? ", " : "") + R"({"node": ")" + key + R"(", "kind": ")" + (n ? "roller" : "pin") + R"("})";
            if (n + 1 < k.x.size())
                dims += std::string(n ? ", " : "") + R"({"axis": "x", "from": )" + core::num::general(k.x[n], 6) +
                        R"(, "to": )" + core::num::general(k.x[n + 1], 6) + R"(, "label": ")" + k.labels[n] + R"("})";
        }
        const auto e = draw(json((R"({"nodes": [)" + nodes + R"(], "supports": [)" + supports + R"(], "dimensions": [)" +
                                  dims + "]}")
                                     .c_str()));
        // (Each length's label in its order: two alike are told apart
        // by where they stand.)
        const std::vector<Op> texts = e->canvas.of("text");
        std::vector<const Op*> shown;
        for (std::size_t n = 0; n < k.labels.size(); ++n) {
            const double mid = (e->view.p(k.x[n], 0.0).x + e->view.p(k.x[n + 1], 0.0).x) / 2.0;
            const Op* best = nullptr;
            for (const Op& t : texts)
                if (t.text == k.labels[n] &&
                    (best == nullptr || std::fabs((t.box.x0 + t.box.x1) / 2.0 - mid) <
                                            std::fabs((best->box.x0 + best->box.x1) / 2.0 - mid)))
                    best = &t;
            ASSERT_NE(best, nullptr) << k.labels[n] << " is not given";
            shown.push_back(best);
        }
        for (std::size_t n = 0; n < shown.size(); ++n) {
            const Box& b = shown[n]->box;
            const double from = e->view.p(k.x[n], 0.0).x, to = e->view.p(k.x[n + 1], 0.0).x;
            // Over its own length (the one a line higher reaching an em
            // past its ends at the most), or just beyond the chain's start.
            const double past = n == k.raised ? 12.0 : 0.5;
            EXPECT_LE(b.x1, to + past) << k.labels[n];
            EXPECT_GE(b.x0, n == 0 ? from - 12.0 - (b.x1 - b.x0) : from - past) << k.labels[n];
            if (n == k.raised) continue;
            EXPECT_LT(shown[k.raised]->box.y1, b.y0) << k.labels[k.raised] << " stands no higher than " << k.labels[n];
        }
    }
}

TEST(FigureThreads, RendersOnSeveralThreadsAreByteIdentical) {
    const Value scene = two_loads("P1 = 5.00 kN", "P2 = 5.00 kN");
    Value beam = json(DIAGRAM);
    beam["members"] = json(R"([{"key": "AB", "i": "A", "j": "B"}, {"key": "BC", "i": "C", "j": "B"}])");
    const auto first = render(scene, 620, 330, 1.25);
    const auto second = render(beam, 620, 330, 1.25);
    std::vector<std::thread> threads;
    std::vector<int> same(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 3; ++k) {
                const auto img = t % 2 == 0 ? render(scene, 620, 330, 1.25) : render(beam, 620, 330, 1.25);
                same[t] += img.same_pixels(t % 2 == 0 ? first : second) ? 1 : 0;
            }
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(same[t], 3) << t;
}

}  // namespace
