// The Learn page's toolkit-free parts: structure sketches and support
// symbols on a recording canvas (positions worked by hand from the layout
// rules), inline bold runs, search marks and status, captions, wheel and
// reflow rules, the text tag table.
#include "style/learn_page.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "support/recording_canvas.hpp"

namespace lp = style::learn_page;
using draw::ItemKind;
using test_support::RecordedItem;
using test_support::RecordingCanvas;

namespace {

learn::FigureSpec beam_spec() {
    learn::FigureSpec s;
    s.nodes.insert_or_assign("A", learn::Point{0, 0});
    s.nodes.insert_or_assign("_P", learn::Point{2, 0});
    s.nodes.insert_or_assign("B", learn::Point{6, 0});
    s.members = {{"A", "_P"}, {"_P", "B"}};
    s.supports.insert_or_assign("A", "pin");
    s.supports.insert_or_assign("B", "roller");
    s.loads = {{"_P", 0, -1, "30 kN"}};
    s.udl = {{"A", "B", "10 kN/m"}};
    s.dims = {{"A", "_P", "2 m"}, {"_P", "B", "4 m"}};
    return s;
}

std::vector<RecordedItem> of_kind(const RecordingCanvas& c, ItemKind kind) {
    std::vector<RecordedItem> out;
    for (const RecordedItem& it : c.items)
        if (it.kind == kind) out.push_back(it);
    return out;
}

const RecordedItem* text_item(const RecordingCanvas& c, const std::string& text) {
    for (const RecordedItem& it : c.items)
        if (it.kind == ItemKind::Text && it.options.text == text) return &it;
    return nullptr;
}

void expect_coords(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << what << " [" << i << "]";
}

// --- sketches -----------------------------------------------------------------------

TEST(LearnFigure, BeamWithLoadsAndDimensionsAt620) {
    const learn::FigureSpec spec = beam_spec();
    const lp::FigureLayout f = lp::figure_layout(spec, 620);
    EXPECT_DOUBLE_EQ(f.scale, 80.0);
    EXPECT_DOUBLE_EQ(f.ox, 70.0);
    EXPECT_EQ(f.height, 134);
    RecordingCanvas c;
    EXPECT_EQ(lp::draw_figure(c, spec, 620), 134);

    // Members: two thick round-capped lines on y 64.
    const auto lines = of_kind(c, ItemKind::Line);
    ASSERT_GE(lines.size(), 2u);
    expect_coords(lines[0].coords, {70, 64, 230, 64}, "member A-_P");
    expect_coords(lines[1].coords, {230, 64, 550, 64}, "member _P-B");
    EXPECT_EQ(lines[0].options.width, 3.5);
    EXPECT_EQ(lines[0].options.capstyle, "round");
    EXPECT_EQ(lines[0].options.fill, "#334155");

    // Distributed load: band at y 34, 19 arrows 480/18 px apart from 34 to 61.
    std::vector<RecordedItem> udl_arrows;
    for (const RecordedItem& it : lines)
        if (it.options.arrow == "last" && it.options.width != 2.2) udl_arrows.push_back(it);
    ASSERT_EQ(udl_arrows.size(), 19u);
    for (std::size_t k = 0; k < udl_arrows.size(); ++k)
        expect_coords(udl_arrows[k].coords, {70 + 480.0 * k / 18, 34, 70 + 480.0 * k / 18, 61}, "udl arrow");
    const RecordedItem* udl_label = text_item(c, "10 kN/m");
    ASSERT_NE(udl_label, nullptr);
    expect_coords(udl_label->coords, {310, 26}, "udl label");
    EXPECT_FALSE(udl_label->options.anchor.has_value());

    // Point load straight down on _P.
    const RecordedItem* load = nullptr;
    for (const RecordedItem& it : lines)
        if (it.options.width == 2.2) load = &it;
    ASSERT_NE(load, nullptr);
    expect_coords(load->coords, {230, 18, 230, 61}, "load arrow");
    const RecordedItem* load_label = text_item(c, "30 kN");
    ASSERT_NE(load_label, nullptr);
    expect_coords(load_label->coords, {237, 24}, "load label");
    EXPECT_EQ(load_label->options.anchor, "w");

    // Names: lower right corners up-left of A and B; the hidden node has none.
    const RecordedItem* a = text_item(c, "A");
    const RecordedItem* b = text_item(c, "B");
    ASSERT_TRUE(a && b);
    expect_coords(a->coords, {61, 55}, "A");
    expect_coords(b->coords, {541, 55}, "B");
    EXPECT_EQ(a->options.anchor, "se");
    EXPECT_EQ(text_item(c, "_P"), nullptr);

    // Dimensions at base 104.
    const RecordedItem* d1 = text_item(c, "2 m");
    const RecordedItem* d2 = text_item(c, "4 m");
    ASSERT_TRUE(d1 && d2);
    expect_coords(d1->coords, {150, 115}, "2 m");
    expect_coords(d2->coords, {390, 115}, "4 m");
    int ticks = 0;
    for (const RecordedItem& it : lines)
        if (it.coords.size() == 4 && it.coords[1] == 99 && it.coords[3] == 109) ++ticks;
    EXPECT_EQ(ticks, 4);

    // Drawing again at the same width gives the same items; another width replaces them all.
    const std::size_t n = c.items.size();
    lp::draw_figure(c, spec, 620);
    EXPECT_EQ(c.items.size(), n);
    lp::draw_figure(c, spec, 400);
    EXPECT_EQ(of_kind(c, ItemKind::Text).size(), 6u);
    expect_coords(text_item(c, "B")->coords, {400 - 70 - 9, 55}, "B at 400");
}

TEST(LearnFigure, FittingCases) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, learn::Point>> nodes;
        bool dims;
        double scale, ox;
        int height;
    };
    const std::vector<Case> cases{
        // 6 m wide, 10 m high: the height caps the scale at 190 / 10.
        {"tall frame", {{"A", {0, 0}}, {"B", {6, 0}}, {"C", {6, 10}}, {"D", {0, 10}}}, false, 19, 253, 298},
        {"beam, no dims", {{"A", {0, 0}}, {"B", {8, 0}}}, false, 60, 70, 108},
        {"beam with dims", {{"A", {0, 0}}, {"B", {8, 0}}}, true, 60, 70, 134},
        // One vertical line: span_x counts as 1 m, so the nodes sit scale/2 left of the centre.
        {"column", {{"A", {0, 0}}, {"B", {0, 4}}}, false, 47.5, 310 - 23.75, 298},
        {"single node", {{"A", {3, 2}}}, false, 480, 70, 108},
        // The tallest possible sketch.
        {"tower", {{"A", {0, 0}}, {"B", {0.5, 20}}}, true, 9.5, 70 + (480 - 0.5 * 9.5) / 2, 324},
    };
    for (const Case& k : cases) {
        learn::FigureSpec s;
        for (const auto& [name, p] : k.nodes) s.nodes.insert_or_assign(name, p);
        if (k.dims) s.dims = {{k.nodes.front().first, k.nodes.back().first, "L"}};
        const lp::FigureLayout f = lp::figure_layout(s, 620);
        EXPECT_NEAR(f.scale, k.scale, 1e-9) << k.what;
        EXPECT_NEAR(f.ox, k.ox, 1e-9) << k.what;
        EXPECT_EQ(f.height, k.height) << k.what;
        const auto first = f.at(s, k.nodes.front().first);
        EXPECT_NEAR(first[0], k.ox, 1e-9) << k.what;
    }
    learn::FigureSpec single;
    single.nodes.insert_or_assign("A", learn::Point{3, 2});
    const lp::FigureLayout f = lp::figure_layout(single, 620);
    EXPECT_EQ(f.at(single, "A"), (std::array<double, 2>{70, 64}));
}

TEST(LearnFigure, BadSpecsFail) {
    RecordingCanvas c;
    EXPECT_THROW(lp::draw_figure(c, learn::FigureSpec{}, 620), core::ValueError);
    learn::FigureSpec s = beam_spec();
    s.members.push_back({"A", "Z"});
    EXPECT_THROW(lp::draw_figure(c, s, 620), core::KeyError);
}

TEST(LearnFigure, LoadsMomentsAndTrussJoints) {
    learn::FigureSpec s;
    s.nodes.insert_or_assign("A", learn::Point{0, 0});
    s.nodes.insert_or_assign("B", learn::Point{6, 0});
    s.nodes.insert_or_assign("_C", learn::Point{0.2, 0});
    s.members = {{"A", "B"}};
    s.truss = true;
    s.loads = {{"A", 0, 0, "zero"}, {"B", 1, 0, "right"}, {"B", -1, 0, "left"}, {"A", 1, std::sqrt(3.0), "half"}};
    s.moments = {{"A", "ccw", "M1"}, {"B", "spin", "M2"}};
    s.udl = {{"A", "_C", "short"}, {"B", "B", "same"}};
    RecordingCanvas c;
    lp::draw_figure(c, s, 620);
    // A at (70, 64), B at (550, 64), _C at (86, 64).
    const auto lines = of_kind(c, ItemKind::Line);
    EXPECT_EQ(lines[0].options.width, 2.5);
    std::vector<RecordedItem> loads;
    for (const RecordedItem& it : lines)
        if (it.options.width == 2.2) loads.push_back(it);
    ASSERT_EQ(loads.size(), 4u);
    expect_coords(loads[0].coords, {70, 64, 70, 64}, "zero load");
    expect_coords(text_item(c, "zero")->coords, {77, 70}, "zero label");
    expect_coords(loads[1].coords, {550 - 52, 64, 547, 64}, "horizontal load is 52 long");
    expect_coords(text_item(c, "right")->coords, {498, 55}, "right label");
    EXPECT_EQ(text_item(c, "right")->options.anchor, "w");
    EXPECT_EQ(text_item(c, "left")->options.anchor, "e");
    // |ux| exactly 0.5: the label goes above the shaft, not beside the tail.
    const double ux = 0.5, uy = -std::sqrt(3.0) / 2;
    expect_coords(text_item(c, "half")->coords, {70 - ux * 46, 64 - uy * 46 - 9}, "half label");
    // Moments: ccw +240, any other sense clockwise.
    const auto arcs = of_kind(c, ItemKind::Arc);
    ASSERT_EQ(arcs.size(), 2u);
    EXPECT_EQ(arcs[0].options.extent, 240.0);
    EXPECT_EQ(arcs[1].options.extent, -240.0);
    EXPECT_EQ(arcs[0].options.start, 30.0);
    EXPECT_EQ(arcs[0].options.style, "arc");
    expect_coords(arcs[0].coords, {52, 46, 88, 82}, "arc box");
    expect_coords(text_item(c, "M1")->coords, {92, 44}, "moment label");
    // Truss joints for named nodes only.
    EXPECT_EQ(of_kind(c, ItemKind::Oval).size(), 2u);
    // Short and zero-length distributed loads keep one arrow at each end.
    int short_arrows = 0, same_arrows = 0;
    for (const RecordedItem& it : lines) {
        if (it.options.arrowshape != std::array<double, 3>{6, 7, 3}) continue;
        if (it.coords[0] == 550) ++same_arrows;
        if (it.coords[0] <= 86.0 + 1e-9) ++short_arrows;
    }
    EXPECT_EQ(short_arrows, 2);
    EXPECT_EQ(same_arrows, 2);
}

TEST(LearnFigure, DistributedLoadSitsAtItsFirstNode) {
    learn::FigureSpec s;
    s.nodes.insert_or_assign("A", learn::Point{0, 0});
    s.nodes.insert_or_assign("B", learn::Point{4, 2});
    s.udl = {{"A", "B", "w"}};
    RecordingCanvas c;
    lp::draw_figure(c, s, 620);
    const lp::FigureLayout f = lp::figure_layout(s, 620);
    const double ya = f.at(s, "A")[1];
    const auto lines = of_kind(c, ItemKind::Line);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].coords[1], ya - 30);
    EXPECT_EQ(lines[0].coords[3], ya - 30);
}

// --- supports ------------------------------------------------------------------------------

std::vector<RecordedItem> support_items(const learn::FigureSpec& spec, const std::string& name,
                                        const std::string& kind) {
    RecordingCanvas c;
    const lp::NodeAt at = [&](const std::string& n) {
        const learn::Point& p = spec.nodes.at(n);
        return std::array<double, 2>{100 + 10 * p.x, 200 - 10 * p.y};
    };
    lp::draw_support(c, spec, name, kind, at);
    return c.items;
}

TEST(LearnSupport, PinAndRoller) {
    learn::FigureSpec s;
    s.nodes.insert_or_assign("A", learn::Point{0, 0});
    for (const std::string kind : {"pin", "Fixed", "hinge?"}) {
        const auto items = support_items(s, "A", kind);
        ASSERT_EQ(items.size(), 9u) << kind;  // triangle, ground, seven strokes
        EXPECT_EQ(items[0].kind, ItemKind::Polygon);
        expect_coords(items[0].coords, {100, 202, 89, 218.5, 111, 218.5}, kind + " triangle");
        EXPECT_EQ(items[0].options.fill, "#e2e8f0");
        expect_coords(items[1].coords, {82, 218.5, 118, 218.5}, kind + " ground");
        expect_coords(items[2].coords, {85, 218.5, 80, 224.5}, kind + " first stroke");
        expect_coords(items[8].coords, {115, 218.5, 110, 224.5}, kind + " last stroke");
    }
    const auto roller = support_items(s, "A", "roller");
    ASSERT_EQ(roller.size(), 11u);
    EXPECT_EQ(roller[1].kind, ItemKind::Oval);
    expect_coords(roller[1].coords, {90.5, 219.5, 97.5, 226.5}, "left wheel");
    expect_coords(roller[2].coords, {102.5, 219.5, 109.5, 226.5}, "right wheel");
    expect_coords(roller[3].coords, {82, 227.5, 118, 227.5}, "roller ground 9 px lower");
}

TEST(LearnSupport, FixedWallFacesAwayFromItsMember) {
    learn::FigureSpec s;
    s.nodes.insert_or_assign("A", learn::Point{0, 0});
    s.nodes.insert_or_assign("B", learn::Point{6, 0});
    s.nodes.insert_or_assign("C", learn::Point{6, 4});
    s.nodes.insert_or_assign("D", learn::Point{9, 9});
    struct Case {
        const char* what;
        std::vector<learn::MemberSpec> members;
        std::string node;
        std::vector<double> wall;          // from, to
        std::vector<double> first_stroke;  // k = -3
    };
    // A at (100,200), B at (160,200), C at (160,160).
    const std::vector<Case> cases{
        // Left end of a beam: vertical wall, strokes 8 left and 5 down.
        {"left end", {{"A", "B"}}, "A", {100, 218, 100, 182}, {100, 215, 92, 220}},
        // Right end: strokes 8 right and 5 up.
        {"right end", {{"A", "B"}}, "B", {160, 182, 160, 218}, {160, 185, 168, 180}},
        // Foot of a column whose far end is above: horizontal wall, strokes 8 down and 5 right.
        {"column foot", {{"B", "C"}}, "B", {178, 200, 142, 200}, {175, 200, 180, 208}},
        // No member: as if the member came from the right.
        {"lonely", {{"B", "C"}}, "A", {100, 218, 100, 182}, {100, 215, 92, 220}},
        // A corner: the first member in the list decides.
        {"corner", {{"C", "B"}, {"A", "B"}}, "B", {178, 200, 142, 200}, {175, 200, 180, 208}},
    };
    for (const Case& k : cases) {
        s.members = k.members;
        const auto items = support_items(s, k.node, "fixed");
        ASSERT_EQ(items.size(), 8u) << k.what;
        expect_coords(items[0].coords, k.wall, std::string(k.what) + " wall");
        EXPECT_EQ(items[0].options.width, 3.0);
        expect_coords(items[1].coords, k.first_stroke, std::string(k.what) + " stroke");
        EXPECT_EQ(items[1].options.fill, "#64748b");
    }
    // A zero-length member: everything shrinks to the node, nothing divides by zero.
    s.nodes.insert_or_assign("E", learn::Point{0, 0});
    s.members = {{"A", "E"}};
    for (const RecordedItem& it : support_items(s, "A", "fixed"))
        expect_coords(it.coords, {100, 200, 100, 200}, "zero length");
    EXPECT_EQ(lp::fixed_neighbour(s, "A"), "E");
    EXPECT_EQ(lp::fixed_neighbour(s, "D"), std::nullopt);
}

// --- text rules ------------------------------------------------------------------------------

TEST(LearnText, InlineBoldRuns) {
    using P = lp::InlinePiece;
    struct Case {
        std::string run;
        std::vector<P> pieces;
    };
    const std::vector<Case> cases{
        {"a **b** c", {{"a ", false}, {"b", true}, {" c", false}}},
        {"**lead** rest", {{"lead", true}, {" rest", false}}},
        {"****", {}},
        {"x ****y", {{"x ", false}, {"y", false}}},
        {"plain **rest of it", {{"plain ", false}, {"rest of it", true}}},
        {"", {}},
    };
    for (const Case& k : cases) EXPECT_EQ(lp::inline_pieces(k.run), k.pieces) << k.run;
}

TEST(LearnText, SearchWordsAndStatus) {
    EXPECT_EQ(lp::highlight_words("  wind a  θx\tθ Least WORK wind"),
              (std::vector<std::string>{"wind", "θx", "Least", "WORK", "wind"}));
    EXPECT_TRUE(lp::highlight_words("a b c").empty());
    EXPECT_EQ(lp::search_status("", 32), "Search, e.g. 'wind' or 'carry-over'");
    EXPECT_EQ(lp::search_status(" \t\u00A0", 32), "Search, e.g. 'wind' or 'carry-over'");
    EXPECT_EQ(lp::search_status("  wind ", 3), "3 chapter(s) mention 'wind'");
    EXPECT_EQ(lp::search_status("least  work", 1), "1 chapter(s) mention 'least  work'");
    EXPECT_EQ(lp::search_status("xyz", 0), "No chapter mentions 'xyz'");
}

TEST(LearnText, HeadCaptionsAndPosition) {
    EXPECT_EQ(lp::kicker("Part 1 \u00B7 Foundations", "1.1"), "PART 1 \u00B7 FOUNDATIONS  \u00B7  CHAPTER 1.1");
    EXPECT_EQ(lp::kicker("Part 7 \u00B7 Loads by NSCP 2015 (\u03b8)", "7.2"),
              "PART 7 \u00B7 LOADS BY NSCP 2015 (\u0398)  \u00B7  CHAPTER 7.2");
    learn::Section s;
    s.number = "5.3";
    s.title = "Kani's Method";
    EXPECT_EQ(lp::previous_caption(nullptr), "\u25C0  Previous");
    EXPECT_EQ(lp::previous_caption(&s), "\u25C0  5.3 Kani's Method");
    EXPECT_EQ(lp::next_caption(nullptr), "Next  \u25B6");
    EXPECT_EQ(lp::next_caption(&s), "5.3 Kani's Method  \u25B6");
    EXPECT_EQ(lp::position_text(0, 32), "Chapter 1 of 32");
    EXPECT_EQ(lp::position_text(31, 32), "Chapter 32 of 32");
}

TEST(LearnText, CalloutsAndTags) {
    ASSERT_NE(lp::callout("ask"), nullptr);
    EXPECT_EQ(lp::callout("fig"), nullptr);
    EXPECT_EQ(lp::callout_heading(*lp::callout("note"), "Why"), "DISCUSSION \u00B7 Why");
    EXPECT_EQ(lp::callout_heading(*lp::callout("note"), ""), "DISCUSSION \u00B7 ");
    EXPECT_EQ(lp::callout_heading(*lp::callout("caution"), "ignored"), "CAUTION");
    EXPECT_EQ(lp::callout("caution")->stripe, "#b45309");
    EXPECT_EQ(lp::callout("caution")->background, "#fffbeb");
    std::vector<std::string> names;
    for (const lp::TagSpec& t : lp::text_tags()) names.emplace_back(t.name);
    EXPECT_EQ(names, (std::vector<std::string>{"kicker", "title", "summary", "h", "p", "bold", "eq", "caption", "block",
                                               "step", "stepno", "example", "exstep", "hit"}));
    const lp::TagSpec& example = lp::text_tags()[11];
    EXPECT_EQ(example.options.front().second, "#fbfaf6");
    EXPECT_EQ(lp::text_tags()[7].font, (lp::PageFont{9, "italic"}));
}

TEST(LearnText, WheelAndReflowRules) {
    for (const auto& [delta, units] : std::vector<std::pair<int, int>>{
             {120, -1}, {240, -2}, {180, -1}, {-360, 3}, {60, -1}, {-30, 1}}) {
        EXPECT_EQ(lp::wheel_units(delta), units) << delta;
    }
    EXPECT_EQ(lp::content_width(275), std::nullopt);
    EXPECT_EQ(lp::content_width(276), 200);
    EXPECT_EQ(lp::content_width(1), std::nullopt);
    EXPECT_EQ(lp::cell_wraplength(500, 3), 131);
    EXPECT_EQ(lp::cell_wraplength(300, 4), 110);
    EXPECT_EQ(lp::cell_columns("cell:3"), 3);
    EXPECT_EQ(lp::cell_columns("cell:12:x"), 12);
    EXPECT_EQ(lp::cell_columns("cell:"), std::nullopt);
    EXPECT_EQ(lp::cell_columns("label"), std::nullopt);
    EXPECT_EQ(lp::figure_target(684), 624);
    EXPECT_EQ(lp::figure_target(5000), 720);
    EXPECT_FALSE(lp::figure_needs_redraw(620, 624));
    EXPECT_TRUE(lp::figure_needs_redraw(620, 626));
    EXPECT_TRUE(lp::figure_needs_redraw(620, 614));
}

}  // namespace
