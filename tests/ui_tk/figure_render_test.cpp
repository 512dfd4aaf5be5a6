// The figure renderer: entry and sizes, lines, symbols, members, cuts,
// reactions, labels and joints against a recording canvas with fixed text
// metrics, and a few pixel probes on real images.  Expected numbers are
// worked by hand from the drawing rules.
#include "figure_render_test_support.hpp"

namespace {

// ---------------------------------------------------------------------------
// Entry, sizes, view

TEST(FigureRender, ImageSizeIsTheBaseSizeTimesTheFactorTruncated) {
    const Value empty = Value::Map{};
    struct Case {
        int w, h;
        double s;
        int W, H;
    };
    for (const Case& c : {Case{620, 330, 1.0, 620, 330}, Case{620, 330, 2.0, 1240, 660}, Case{333, 330, 1.5, 499, 495}}) {
        const auto img = render(empty, c.w, c.h, c.s);
        EXPECT_EQ(img.width(), c.W);
        EXPECT_EQ(img.height(), c.H);
    }
    const auto img = render(empty);
    for (int y = 0; y < img.height(); y += 7)
        for (int x = 0; x < img.width(); x += 7) ASSERT_TRUE(is_white(img, x, y));
}

TEST(FigureView, FitsTheJointsWithFlatExtentsWidened) {
    {
        const View v(read_scene(Value::Map{}), 620, 330);
        EXPECT_EQ((std::array{v.x0, v.x1, v.y0, v.y1}), (std::array{0.0, 1.0, 0.0, 1.0}));
    }
    {
        const View v(read_scene(json(R"({"nodes": [{"key": "A", "x": 0, "y": 2}, {"key": "B", "x": 10, "y": 2}]})")),
                     620, 330);
        // (A beam drawn whole: a band a twelfth of its length, within
        // margins of 60 px.)
        EXPECT_DOUBLE_EQ(v.y0, 1.6);
        EXPECT_DOUBLE_EQ(v.y1, 2.4);
        // The width decides: 500 px over 10 units, centred.
        EXPECT_DOUBLE_EQ(v.scale, 50.0);
        expect_pt(v.p(0, 2), {60.0, 165.0});
    }
    {
        const View v(read_scene(json(R"({"nodes": [{"key": "A", "x": 3, "y": 0}, {"key": "B", "x": 3, "y": 10}]})")),
                     620, 330);
        EXPECT_DOUBLE_EQ(v.x0, 2.0);
        EXPECT_DOUBLE_EQ(v.x1, 4.0);
    }
    {
        // Stack level 3 at s = 1 asks for a band of 186 px; on 500 px the
        // room becomes 175 and the band 185.
        const View v(read_scene(json(R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 10, "y": 0}],
                                        "loads": [{"type": "point", "stack": 3.7}]})")),
                     620, 500);
        EXPECT_DOUBLE_EQ(v.stack_k, 185.0 / 186.0);
    }
}

// ---------------------------------------------------------------------------
// Line styles

TEST(FigureLines, SolidIsALineUnderABandWithoutCaps) {
    RecordingCanvas c(100, 100);
    dt::solid(c, {0, 0}, {30, 40}, INK, 4);
    ASSERT_EQ(c.ops.size(), 2u);
    EXPECT_EQ(c.ops[0].width, 4);
    const auto& q = c.ops[1].pts;
    ASSERT_EQ(q.size(), 4u);
    expect_pt(q[0], {-1.88, 1.41}, 1e-12);
    expect_pt(q[1], {28.12, 41.41}, 1e-12);
    expect_pt(q[2], {31.88, 38.59}, 1e-12);
    expect_pt(q[3], {1.88, -1.41}, 1e-12);

    struct Case {
        double width, line, band;
    };
    for (const Case& k : {Case{2.5, 2, 3.2}, Case{3, 3, 3.7}, Case{3.5, 4, 4.2}}) {
        RecordingCanvas r(100, 100);
        dt::solid(r, {0, 0}, {10, 0}, INK, k.width);
        EXPECT_EQ(r.ops[0].width, k.line);
        EXPECT_NEAR(r.ops[1].pts[0].y - r.ops[1].pts[3].y, k.band, 1e-12);
    }
    RecordingCanvas dot(10, 10);
    dt::solid(dot, {5, 5}, {5, 5}, INK, 4.7);
    ASSERT_EQ(dot.ops.size(), 1u);
    EXPECT_EQ(dot.ops[0].width, 4);
    RecordingCanvas thin(10, 10);
    dt::solid(thin, {0, 0}, {5, 5}, INK, 1);
    ASSERT_EQ(thin.ops.size(), 1u);
}

TEST(FigureLines, DashesAreStretchedToFitTheSegment) {
    struct Case {
        double length;
        std::vector<std::pair<double, double>> dashes;
    };
    const Case cases[] = {
        {50, {{0, 10}, {20, 30}, {40, 50}}},  // 5 dashes' length: three dashes
        {45, {{0, 11.25}, {22.5, 33.75}}},    // 4.5: two dashes of 1.125, ends in a gap
        {15, {{0, 15}}},                      // shorter than two dashes: one
        {0, {}},
    };
    for (const Case& k : cases) {
        RecordingCanvas c(100, 100);
        dt::dashed(c, {0, 0}, {k.length, 0}, INK, 2, 10);
        ASSERT_EQ(c.ops.size(), k.dashes.size()) << k.length;
        for (std::size_t i = 0; i < k.dashes.size(); ++i) {
            EXPECT_NEAR(c.ops[i].pts[0].x, k.dashes[i].first, 1e-12);
            EXPECT_NEAR(c.ops[i].pts[1].x, k.dashes[i].second, 1e-12);
        }
    }
}

// ---------------------------------------------------------------------------
// Symbols

TEST(FigureSymbols, ArrowHeadAndMomentArcs) {
    RecordingCanvas c(100, 100);
    dt::arrow(c, {0, 0}, {0, 50}, INK, 2, 9);  // pointing down
    ASSERT_EQ(c.ops.size(), 2u);
    const auto& tri = c.ops[1].pts;
    expect_pt(tri[0], {0, 50});
    expect_pt(tri[1], {9 * std::cos(PI / 2 + 0.85 * PI), 50 + 9 * std::sin(PI / 2 + 0.85 * PI)});
    EXPECT_LT(tri[1].y, 50.0);  // corners above the tip
    EXPECT_LT(tri[2].y, 50.0);

    // A curved arrow turns the way it says at a glance: its head closes the
    // arc and points on along it, counter-clockwise on screen (the screen
    // angle falling) for a counter-clockwise moment.  The two senses are
    // mirror images about the vertical through the centre.
    RecordingCanvas ccw(100, 100), cw(100, 100);
    dt::moment_arc(ccw, {50, 50}, 18, true, REACT, 1.0);
    dt::moment_arc(cw, {50, 50}, 18, false, REACT, 0.4);
    for (const RecordingCanvas* c : {&ccw, &cw}) {
        ASSERT_EQ(c->ops.size(), 3u);
        EXPECT_EQ(c->ops[0].kind, "arc");
        const bool turns_ccw = c == &ccw;
        const Pt tip = c->ops[2].pts[0];
        const double phi = std::atan2(tip.y - 50.0, tip.x - 50.0);
        EXPECT_NEAR(std::hypot(tip.x - 50.0, tip.y - 50.0), 18.0, 1e-9);
        // The head stands at the end of the arc the turn runs to.
        const double end = (turns_ccw ? c->ops[0].start : c->ops[0].end) * PI / 180.0;
        EXPECT_NEAR(std::remainder(phi - end, 2.0 * PI), 0.0, 1e-9);
        // It points on along the circle.
        const Pt tail = c->ops[1].pts[0];
        const double hx = tip.x - tail.x, hy = tip.y - tail.y, hl = std::hypot(hx, hy);
        const Pt onward = turns_ccw ? Pt{std::sin(phi), -std::cos(phi)} : Pt{-std::sin(phi), std::cos(phi)};
        EXPECT_GT((hx * onward.x + hy * onward.y) / hl, 0.99);
        // Above the centre: the head reads at the top of the symbol.
        EXPECT_LT(tip.y, 50.0);
    }
    EXPECT_NEAR(ccw.ops[0].end - ccw.ops[0].start, cw.ops[0].end - cw.ops[0].start, 1e-9);
    EXPECT_NEAR(std::remainder(ccw.ops[0].start + cw.ops[0].end - 540.0, 360.0), 0.0, 1e-9);
    expect_pt(ccw.ops[2].pts[0], {100.0 - cw.ops[2].pts[0].x, cw.ops[2].pts[0].y});
    EXPECT_EQ(ccw.ops[0].width, 2);
    EXPECT_EQ(cw.ops[0].width, 1);
}

// A view whose joint A lies at pixel (100, 100).
View view_at_100(double angle_unused = 0.0) {
    (void)angle_unused;
    View v(read_scene(json(R"({"nodes": [{"key": "A", "x": 0, "y": 0}]})")), 620, 330);
    v.ox = 100;
    v.oy = 100;
    v.scale = 1;
    return v;
}

TEST(FigureSymbols, SupportsAtAJoint) {
    const View v = view_at_100();
    {
        RecordingCanvas c(300, 300);
        dt::support(c, v, {"A", "pin", 90.0}, 1.0, INK);
        const auto& tri = c.ops[0];
        EXPECT_EQ(tri.kind, "polygon");
        EXPECT_EQ(tri.fill, WHITE);
        EXPECT_EQ(tri.outline, INK);
        expect_pt(tri.pts[0], {100, 100});
        expect_pt(tri.pts[1], {89, 113}, 1e-12);
        expect_pt(tri.pts[2], {111, 113}, 1e-12);
        EXPECT_EQ(c.ops[1].kind, "polyline");  // the outline again, closed
        EXPECT_EQ(c.ops[1].pts.size(), 4u);
        expect_pt(c.ops[2].pts[0], {85, 113}, 1e-12);
        expect_pt(c.ops[2].pts[1], {115, 113}, 1e-12);
        const double starts[] = {113, 107.8, 102.6, 97.4, 92.2, 87};
        for (int k = 0; k < 6; ++k) {
            expect_pt(c.ops[3 + k].pts[0], {starts[k], 113}, 1e-9);
            expect_pt(c.ops[3 + k].pts[1], {starts[k] + 5, 118}, 1e-9);
        }
    }
    {
        RecordingCanvas c(300, 300);
        dt::support(c, v, {"A", "roller", 90.0}, 1.0, INK);
        EXPECT_EQ(c.ops[2].kind, "ellipse");
        EXPECT_NEAR(c.ops[2].box.x0, 102.3, 1e-9);
        EXPECT_NEAR(c.ops[2].box.y0, 113.3, 1e-9);
        EXPECT_NEAR(c.ops[2].box.x1, 108.7, 1e-9);
        EXPECT_NEAR(c.ops[2].box.y1, 119.7, 1e-9);
        EXPECT_NEAR(c.ops[3].box.x0, 91.3, 1e-9);
        expect_pt(c.ops[4].pts[0], {85, 120}, 1e-9);  // ground line
    }
    {
        RecordingCanvas c(300, 300);
        dt::support(c, v, {"A", "fixed", 90.0}, 1.0, INK);
        expect_pt(c.ops[0].pts[0], {87, 100}, 1e-12);
        expect_pt(c.ops[0].pts[1], {113, 100}, 1e-12);
        EXPECT_EQ(c.ops[0].width, 3);
        const double starts[] = {112, 107, 102, 97, 92, 87};
        for (int k = 0; k < 6; ++k) {
            expect_pt(c.ops[1 + k].pts[0], {starts[k], 100}, 1e-9);
            expect_pt(c.ops[1 + k].pts[1], {starts[k] - 6, 106}, 1e-9);
        }
    }
    {
        RecordingCanvas c(300, 300);
        dt::support(c, v, {"A", "cable", 90.0}, 1.0, INK);
        ASSERT_EQ(c.ops.size(), 1u);
        expect_pt(c.ops[0].pts[1], {100, 130}, 1e-12);
    }
    {
        RecordingCanvas c(300, 300);
        dt::support(c, v, {"A", "pin", 0.0}, 1.0, INK);
        expect_pt(c.ops[0].pts[1], {87, 89}, 1e-12);
        expect_pt(c.ops[0].pts[2], {87, 111}, 1e-12);
        expect_pt(c.ops[2].pts[0], {87, 85}, 1e-12);
    }
}

TEST(FigureSymbols, AThinWallStillShowsAtSmallSizes) {
    // The wall's width computes to int(3 · 0.3) = 0; it is drawn 1 px wide.
    const View v = view_at_100();
    CairoCanvas c(200, 200);
    dt::support(c, v, {"A", "fixed", 90.0}, 0.3, INK);
    const auto img = c.take_image();
    EXPECT_NE(img.at(99, 100), WHITE);
}

// ---------------------------------------------------------------------------
// Members, cuts, reactions

TEST(FigureMembers, WidthsAndColoursByFigureKind) {
    const char* beam = R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 10, "y": 0}],
                           "members": [{"key": "AB", "i": "A", "j": "B", "release_i": true}] %s})";
    struct Case {
        const char* extra;
        double s;
        double width;
        Rgb color;
        bool dashed;
    };
    const Case cases[] = {
        {"", 1, 2, INK, false},
        {"", 2, 5, INK, false},
        {R"(, "deformed": {"scale": 0})", 1, 1, MUTED_GREY, false},
        {R"(, "deformed": {"scale": 0})", 2, 2, MUTED_GREY, false},
        {R"(, "axial": {"AB": -12.5})", 1, 3, {185, 28, 28}, false},
        {R"(, "axial": {"AB": 2e-9})", 2, 6, {29, 78, 216}, false},
        {R"(, "axial": {})", 1, 3, MUTED_GREY, true},
        {R"(, "highlights": ["AB"])", 1, 4, HIL, false},
        {R"(, "highlights": ["AB"])", 2, 8, HIL, false},
    };
    for (const Case& k : cases) {
        char buf[512];
        std::snprintf(buf, sizeof buf, beam, k.extra);
        SCOPED_TRACE(buf);
        const auto d = draw(json(buf), 620, 330, k.s);
        const Op& first = d->canvas.ops[0];
        EXPECT_EQ(first.width, k.width);
        EXPECT_EQ(first.color, k.color);
        // Dashed lines come as several short lines.
        EXPECT_EQ(d->canvas.ops[1].kind == "line", k.dashed);
    }
    // The release circle: radius 4.5·s, 9·s from end i, rim max(1, int(1.5·s)).
    for (double s : {1.0, 2.0}) {
        const auto d = draw(json(R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 10, "y": 0}],
                                    "members": [{"key": "AB", "i": "A", "j": "B", "release_i": true}]})"),
                            620, 330, s);
        const Op e = d->canvas.of("ellipse").at(0);
        const Pt a = d->view.p(0, 0);
        EXPECT_NEAR((e.box.x0 + e.box.x1) / 2, a.x + 9 * s, 1e-9);
        EXPECT_NEAR(e.box.x1 - e.box.x0, 9 * s, 1e-9);
        EXPECT_EQ(e.width, s == 1.0 ? 1 : 3);
        EXPECT_EQ(e.fill, WHITE);
    }
}

// A hinge, where no two members stay rigidly joined, is one circle on its
// joint (in place of the joint's dot); a release at a joint that stays
// rigid for the other members is drawn on its own member, 9 px from the
// joint.  A Gerber beam's hinge drawn 9 px before its joint read as a
// hinge 0.2 m short of it.  On a deformed shape the circles stand on the
// deflected members, not on the undeflected outline.
TEST(FigureMembers, AHingeIsDrawnOnItsJointAndAReleaseBesideIt) {
    struct Case {
        const char* name;
        const char* scene;
        std::vector<Pt> circles;  // in the model, or (joint, 9 px towards) below
        std::vector<std::pair<Pt, Pt>> beside;
        std::vector<Pt> no_dot;  // joints whose dot the circle replaces
    };
    const Case cases[] = {
        {"beam released at its hinge on one side",
         R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "D", "x": 9, "y": 0}, {"key": "C", "x": 13, "y": 0}],
             "members": [{"key": "AD", "i": "A", "j": "D", "release_j": true}, {"key": "DC", "i": "D", "j": "C"}]})",
         {{9, 0}}, {}, {{9, 0}}},
        {"beam released at its hinge on both sides",
         R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "D", "x": 9, "y": 0}, {"key": "C", "x": 13, "y": 0}],
             "members": [{"key": "AD", "i": "A", "j": "D", "release_j": true},
                         {"key": "DC", "i": "D", "j": "C", "release_i": true}]})",
         {{9, 0}}, {}, {{9, 0}}},
        {"three-hinged frame's crown",
         R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 0, "y": 4}, {"key": "C", "x": 3, "y": 5},
                       {"key": "D", "x": 6, "y": 4}, {"key": "E", "x": 6, "y": 0}],
             "members": [{"key": "AB", "i": "A", "j": "B"}, {"key": "BC", "i": "B", "j": "C", "release_j": true},
                         {"key": "CD", "i": "C", "j": "D"}, {"key": "DE", "i": "D", "j": "E"}]})",
         {{3, 5}}, {}, {{3, 5}}},
        {"beam pinned into a continuous column",
         R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 0, "y": 4}, {"key": "C", "x": 0, "y": 8},
                       {"key": "D", "x": 6, "y": 4}],
             "members": [{"key": "AB", "i": "A", "j": "B"}, {"key": "BC", "i": "B", "j": "C"},
                         {"key": "BD", "i": "B", "j": "D", "release_i": true}]})",
         {}, {{{0, 4}, {6, 4}}}, {}},
    };
    for (const Case& c : cases)
        for (double s : {1.0, 2.0}) {
            SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(s));
            const auto d = draw(json(c.scene), 620, 330, s);
            std::vector<Pt> circles, dots;
            for (const Op& e : d->canvas.of("ellipse"))
                (e.fill == WHITE ? circles : dots).push_back({(e.box.x0 + e.box.x1) / 2, (e.box.y0 + e.box.y1) / 2});
            std::vector<Pt> want;
            for (const Pt& q : c.circles) want.push_back(d->view.p(q.x, q.y));
            for (const auto& [joint, towards] : c.beside) {
                const Pt j = d->view.p(joint.x, joint.y), t = d->view.p(towards.x, towards.y);
                const double len = std::hypot(t.x - j.x, t.y - j.y);
                want.push_back({j.x + 9 * s * (t.x - j.x) / len, j.y + 9 * s * (t.y - j.y) / len});
            }
            ASSERT_EQ(circles.size(), want.size());
            for (std::size_t k = 0; k < want.size(); ++k) expect_pt(circles[k], want[k], 1e-6);
            for (const Pt& q : c.no_dot) {
                const Pt j = d->view.p(q.x, q.y);
                for (const Pt& dot : dots) EXPECT_GT(std::hypot(dot.x - j.x, dot.y - j.y), 1.0) << "a dot inside the hinge";
            }
        }
}

TEST(FigureMembers, AReleaseOnADeformedShapeStandsOnTheDeflectedMember) {
    // A beam pinned into a column at B (the column continuous through B):
    // the deflected beam drops 1 m at D and the whole shape moves 0.5 m
    // right, so the release stands 9 px along the deflected BD from B's
    // deflected place, off the undeflected outline.
    const char* scene = R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 0, "y": 4},
                                      {"key": "C", "x": 0, "y": 8}, {"key": "D", "x": 6, "y": 4}],
        "members": [{"key": "AB", "i": "A", "j": "B"}, {"key": "BC", "i": "B", "j": "C"},
                    {"key": "BD", "i": "B", "j": "D", "release_i": true}],
        "deformed": {"scale": 10,
                     "curves": {"AB": [[0, 0], [0.5, 4]], "BC": [[0.5, 4], [0.5, 8]], "BD": [[0.5, 4], [6.5, 3]]},
                     "joints_at": {"A": [0, 0], "B": [0.5, 4], "C": [0.5, 8], "D": [6.5, 3]}}})";
    for (double s : {1.0, 2.0}) {
        const auto d = draw(json(scene), 620, 330, s);
        std::vector<Pt> circles;
        for (const Op& e : d->canvas.of("ellipse"))
            if (e.fill == WHITE) circles.push_back({(e.box.x0 + e.box.x1) / 2, (e.box.y0 + e.box.y1) / 2});
        const Pt b = d->view.p(0.5, 4), t = d->view.p(6.5, 3);
        const double len = std::hypot(t.x - b.x, t.y - b.y);
        ASSERT_EQ(circles.size(), 1u) << "at scale " << s;
        expect_pt(circles[0], {b.x + 9 * s * (t.x - b.x) / len, b.y + 9 * s * (t.y - b.y) / len}, 1e-6);
    }
}

TEST(FigureMembers, StylesBesideSharedRecordsDrawLikeTheRecordsOwn) {
    // A frame whose member records all say "normal" and a "styles" entry
    // beside them draws exactly like the records with those styles.
    const char* frame = R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 0, "y": 4},
                                      {"key": "C", "x": 6, "y": 4}, {"key": "D", "x": 6, "y": 0}],
                            "members": [{"key": "AB", "i": "A", "j": "B", "style": "%s"},
                                        {"key": "BC", "i": "B", "j": "C", "style": "%s"},
                                        {"key": "CD", "i": "C", "j": "D", "style": "%s"}] %s})";
    const auto scene = [&](const char* ab, const char* bc, const char* cd, const char* extra) {
        char buf[1024];
        std::snprintf(buf, sizeof buf, frame, ab, bc, cd, extra);
        return json(buf);
    };
    struct Case {
        const char* styles;
        std::array<const char*, 3> drawn;
    };
    const Case cases[] = {
        {R"(, "styles": {"others": "faded", "members": {"BC": "normal"}})", {"faded", "normal", "faded"}},
        {R"(, "styles": {"others": "faded", "members": {"AB": "highlight", "CD": "highlight"}})",
         {"highlight", "faded", "highlight"}},
        {R"(, "styles": {"members": {"CD": "cut"}})", {"normal", "normal", "cut"}},
        {R"(, "styles": {"others": "faded", "members": {}})", {"faded", "faded", "faded"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.styles);
        const Value shared = scene("normal", "normal", "normal", c.styles);
        const Value own = scene(c.drawn[0], c.drawn[1], c.drawn[2], "");
        const Scene read = read_scene(shared);
        for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(read.members[k].style, c.drawn[k]) << k;
        EXPECT_TRUE(render(shared).same_pixels(render(own)));
    }
    // Without an entry for it a member keeps its record's style.
    EXPECT_EQ(read_scene(scene("cut", "faded", "normal", R"(, "styles": {"members": {"AB": "normal"}})")).members[1].style,
              "faded");
}

TEST(FigureMembers, AxialLabelTexts) {
    EXPECT_EQ(dt::axial_text(-12.5), "12.50 (C)");
    EXPECT_EQ(dt::axial_text(3), "3.00 (T)");
    EXPECT_EQ(dt::axial_text(1e-9), "0");
    EXPECT_EQ(dt::axial_text(-1e-9), "0");
    EXPECT_EQ(dt::axial_text(2e-9), "0.00 (T)");
}

TEST(FigureCuts, ZigZagAcrossTheMemberAndTrussSection) {
    const auto d = draw(json(R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 10, "y": 0},
                                          {"key": "C", "x": 4, "y": 6}, {"key": "D", "x": 8, "y": 3}],
                                "members": [{"key": "AB", "i": "A", "j": "B"}, {"key": "CD", "i": "C", "j": "D"},
                                            {"key": "AC", "i": "A", "j": "C"}],
                                "cuts": [{"member": "AB", "a": 5}, {}, {"member": "XY", "a": 1}],
                                "truss_cut": {"members": ["AB", "CD", "AC"]}})"));
    const auto polys = d->canvas.of("polyline");
    ASSERT_EQ(polys.size(), 1u);  // one cut drawn; the empty and unknown ones skipped
    const Pt c = d->view.p(5, 0);
    const Pt want[] = {{-4, 18}, {4, 12}, {-4, 6}, {4, 0}, {-4, -6}, {4, -12}, {-4, -18}};
    for (int k = 0; k < 7; ++k) expect_pt(polys[0].pts[k], {c.x + want[k].x, c.y + want[k].y}, 1e-9);
    EXPECT_EQ(polys[0].width, 2);
    EXPECT_EQ(polys[0].color, HIL);

    // Truss section: along the line through the highest midpoint (CD at
    // (6, 4.5)) and the lowest (AB at (5, 0)), on to 30 px above and below
    // them, dashes of 9 px.
    const Pt top = d->view.p(6, 4.5), bot = d->view.p(5, 0);
    const double run = (bot.x - top.x) / (bot.y - top.y);
    std::vector<Op> dashes;
    for (const Op& o : d->canvas.of("line"))
        if (o.color == HIL) dashes.push_back(o);
    ASSERT_FALSE(dashes.empty());
    expect_pt(dashes.front().pts[0], {top.x - 30 * run, top.y - 30}, 1e-9);
    EXPECT_EQ(dashes.front().width, 2);
    const double L = std::hypot((bot.y - top.y + 60) * run, bot.y + 60 - top.y);
    EXPECT_EQ(dashes.size(), static_cast<std::size_t>((static_cast<int>(L / 9) + 1) / 2));
}

// A truss section draws the force of each cut member on the kept portion
// as tension: an arrow on the member's kept half pointing at the cut, away
// from its kept joint, named after the member (F with its name below).
TEST(FigureCuts, ATrussSectionDrawsTheCutMembersForcesOnTheKeptPortion) {
    const auto d = draw(json(R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 4, "y": 0},
                                          {"key": "C", "x": 0, "y": 3}, {"key": "D", "x": 4, "y": 3}],
                                "members": [{"key": "AB", "i": "A", "j": "B"}, {"key": "DC", "i": "D", "j": "C"},
                                            {"key": "AD", "i": "A", "j": "D"}, {"key": "AC", "i": "A", "j": "C"}],
                                "truss_cut": {"members": ["AB", "DC", "AD"], "side": ["A", "C"]}})"));
    struct Want {
        const char* name;
        Pt from, to;  // kept joint, far joint (model)
    };
    for (const Want& w : {Want{"FAB", {0, 0}, {4, 0}}, Want{"FDC", {0, 3}, {4, 3}}, Want{"FAD", {0, 0}, {4, 3}}}) {
        const Pt a = d->view.p(w.from.x, w.from.y), b = d->view.p(w.to.x, w.to.y);
        const Pt mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
        const double L = std::hypot(b.x - a.x, b.y - a.y);
        const Pt u{(b.x - a.x) / L, (b.y - a.y) / L};
        bool found = false;
        const auto lines = d->canvas.of("line");
        for (const Op& l : lines) {
            if (l.color != UNKNOWN) continue;
            const Pt tail = l.pts[0], tip = l.pts[1];
            // Its tip 6 px short of the member's middle, its shaft along it.
            if (std::hypot(tip.x - (mid.x - 6 * u.x), tip.y - (mid.y - 6 * u.y)) > 1e-6) continue;
            const double dx = tip.x - tail.x, dy = tip.y - tail.y;
            EXPECT_NEAR((dx * u.x + dy * u.y) / std::hypot(dx, dy), 1.0, 1e-9) << w.name;
            found = true;
        }
        EXPECT_TRUE(found) << w.name;
        // Written "F" with the member's name as its subscript.
        EXPECT_NE(d->canvas.text_op(std::string(w.name).substr(1)), nullptr) << w.name;
    }
    // A member with both ends kept is not cut through.
    EXPECT_EQ(d->canvas.text_op("AC"), nullptr);
}

// A cut close to a support on its kept side draws the moment's arc nearer
// its face, clear of the support's symbol (which spans 11 px each side of
// its joint) and of the shear's arrow at the face: at 1 m from A on a 10 m
// beam (41 px) the arc's circle keeps off both; far from every joint it
// stays 24 px behind the face.
TEST(FigureCuts, TheMomentArcOfACutKeepsOffASupportBehindIt) {
    struct Case {
        double a;
        double arm;  // of the arc's centre behind the cut
    };
    for (const Case& k : {Case{1.0, 19.0}, Case{5.0, 24.0}}) {
        const std::string scene = R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 10, "y": 0}],
            "members": [{"key": "AB", "i": "A", "j": "B"}], "supports": [{"node": "A", "kind": "pin"}],
            "cuts": [{"member": "AB", "a": )" + std::to_string(k.a) + R"(, "keep": "left", "from": "A"}]})";
        const auto d = draw(json(scene.c_str()));
        const Pt c = d->view.p(k.a, 0), A = d->view.p(0, 0);
        const Op* arc = nullptr;
        for (const Op& o : d->canvas.ops)
            if (o.kind == "arc" && o.color == UNKNOWN) arc = &o;
        ASSERT_NE(arc, nullptr);
        const double cx = (arc->box.x0 + arc->box.x1) / 2;
        EXPECT_NEAR(c.x - cx, k.arm, 1e-9) << k.a;
        EXPECT_GT(arc->box.x0, A.x + 11.0) << k.a;
    }
}

// A section cut that keeps the segment from the beam's first joint shows
// the shear V and the moment M on that segment's face in their positive
// senses (V downward, M sagging: counter-clockwise where the segment lies
// left of the cut, clockwise where it lies right of it) and the distance x
// dimensioned from the first joint to the cut.
TEST(FigureCuts, TheKeptSegmentShowsItsShearMomentAndDistanceX) {
    for (const char* from : {"A", "B"}) {
        const std::string scene = std::string(R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 10, "y": 0}],
                                "members": [{"key": "AB", "i": "A", "j": "B"}],
                                "cuts": [{"member": "AB", "a": 4, "keep": "left", "from": ")") + from + R"("}]})";
        const auto d = draw(json(scene.c_str()));
        const bool left = std::string(from) == "A";
        const Pt c = d->view.p(4, 0), O = d->view.p(left ? 0 : 10, 0);
        std::vector<Op> v, arcs, dims;
        for (const Op& o : d->canvas.ops) {
            if (o.kind == "line" && o.color == UNKNOWN && o.width > 1) v.push_back(o);
            if (o.kind == "arc" && o.color == UNKNOWN) arcs.push_back(o);
            if (o.kind == "line" && o.color == DIM && std::fabs(o.pts[0].y - o.pts[1].y) < 1e-9 &&
                std::fabs(o.pts[1].x - o.pts[0].x) > 20)
                dims.push_back(o);
        }
        ASSERT_EQ(v.size(), 1u) << from;
        EXPECT_GT(v[0].pts[1].y, v[0].pts[0].y);  // downward
        EXPECT_EQ(v[0].pts[0].x < c.x, left);     // on the kept side of the cut
        ASSERT_EQ(arcs.size(), 1u);
        // Its head at the start of the arc turns counter-clockwise, at its
        // end clockwise.
        // The head is drawn right after the arc: its shaft, then its
        // triangle, whose first corner is the tip.
        const auto arc_at = std::find_if(d->canvas.ops.begin(), d->canvas.ops.end(),
                                         [](const Op& o) { return o.kind == "arc"; });
        const Op& head = *(arc_at + 2);
        const Pt mc{(arcs[0].box.x0 + arcs[0].box.x1) / 2.0, (arcs[0].box.y0 + arcs[0].box.y1) / 2.0};
        const double at = std::atan2(head.pts[0].y - mc.y, head.pts[0].x - mc.x) * 180.0 / PI;
        EXPECT_NEAR(std::remainder(at - (left ? arcs[0].start : arcs[0].end), 360.0), 0.0, 1e-6) << from;
        ASSERT_EQ(dims.size(), 1u);
        EXPECT_NEAR(std::min(dims[0].pts[0].x, dims[0].pts[1].x), std::min(O.x, c.x), 1e-9);
        EXPECT_NEAR(std::max(dims[0].pts[0].x, dims[0].pts[1].x), std::max(O.x, c.x), 1e-9);
        for (const char* t : {"V", "M", "x"}) EXPECT_NE(d->canvas.text_op(t), nullptr) << t;
    }
    // A cut that keeps no segment is the zigzag alone.
    const auto plain = draw(json(R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 10, "y": 0}],
                                "members": [{"key": "AB", "i": "A", "j": "B"}], "cuts": [{"member": "AB", "a": 4}]})"));
    EXPECT_TRUE(plain->canvas.of("arc").empty());
    EXPECT_EQ(plain->canvas.text_op("V"), nullptr);
}

TEST(FigureReactions, ArrowsStandBesideTheJoint) {
    const auto d = draw(json(R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 10, "y": 0}],
                                "reactions": [
                                  {"node": "A", "key": "r1", "type": "force", "dx": 0, "dy": 1, "label": "Ay"},
                                  {"node": "B", "key": "r2", "type": "force", "dx": 1, "dy": 0, "label": "Bx"},
                                  {"node": "Z", "type": "force"},
                                  {"node": "B", "key": "r3", "type": "force", "dx": 0.866, "dy": 0.5, "label": "Bn"}]})"));
    const Pt A = d->view.p(0, 0), B = d->view.p(10, 0);
    std::vector<Op> arrows;
    for (const Op& o : d->canvas.of("line"))
        if (o.color == REACT) arrows.push_back(o);
    ASSERT_EQ(arrows.size(), 3u);
    expect_pt(arrows[0].pts[0], {A.x, A.y + 70});
    expect_pt(arrows[0].pts[1], {A.x, A.y + 28});
    EXPECT_EQ(arrows[0].width, 2);
    const Op* ay = d->canvas.text_op("Ay");
    expect_pt(ay->pts[0], {A.x + 8, A.y + 49});
    EXPECT_EQ(ay->anchor, "lm");
    EXPECT_EQ(ay->font, (FontSpec{12, "serif", "bold"}));
    // A level one acts at its joint: on the joint's level, on the side it
    // comes from, its head by the joint's disc (3 px round), its label 6 px
    // beyond its tail.
    expect_pt(arrows[1].pts[0], {B.x - 45, B.y});
    expect_pt(arrows[1].pts[1], {B.x - 3, B.y});
    const Op* bx = d->canvas.text_op("Bx");
    EXPECT_EQ(bx->anchor, "rm");
    expect_pt(bx->pts[0], {B.x - 51, B.y});
    // A reaction along an inclined support (here at 30 degrees) is drawn
    // along its own direction, 42 px long, 28 to 70 px out from its joint
    // on the side it pushes from.
    const double len = std::hypot(arrows[2].pts[1].x - arrows[2].pts[0].x, arrows[2].pts[1].y - arrows[2].pts[0].y);
    EXPECT_NEAR(len, 42.0, 1e-6);
    EXPECT_NEAR((arrows[2].pts[1].x - arrows[2].pts[0].x) / len, 0.866 / std::hypot(0.866, 0.5), 1e-9);
    EXPECT_NEAR((arrows[2].pts[1].y - arrows[2].pts[0].y) / len, -0.5 / std::hypot(0.866, 0.5), 1e-9);
    EXPECT_NEAR(std::hypot(arrows[2].pts[1].x - B.x, arrows[2].pts[1].y - B.y), 28.0, 1e-6);
    EXPECT_LT(arrows[2].pts[0].x, B.x);  // it comes from below on the left
    EXPECT_GT(arrows[2].pts[0].y, B.y);
}

TEST(FigureReactions, AZeroForceKeepsItsArrowAndAZeroMomentIsItsLabel) {
    // Solved values: Ax = 0 is drawn as any force is, on an arrow of 42 px
    // in the sense the scene gives (to the right, level, its head a few
    // px short of the joint), so that its value stands by a mark of
    // its own; Ay = 5 and the assumed By keep theirs; MA = 0 draws no arc.
    const auto d = draw(json(R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 10, "y": 0}],
                                "reactions": [
                                  {"node": "A", "key": "r1", "type": "force", "dx": 1, "dy": 0, "value": 0.0,
                                   "label": "Ax = 0 kN"},
                                  {"node": "A", "key": "r2", "type": "force", "dx": 0, "dy": 1, "value": 5.0,
                                   "label": "Ay = 5.00 kN"},
                                  {"node": "A", "key": "r3", "type": "moment", "value": 0.0, "label": "MA = 0 kN·m"},
                                  {"node": "B", "key": "r4", "type": "force", "dx": 0, "dy": 1, "label": "By"}]})"));
    std::vector<Op> lines;
    for (const Op& o : d->canvas.ops) {
        if (o.color != REACT || o.kind == "text") continue;
        EXPECT_NE(o.kind, "arc");
        if (o.kind == "line") lines.push_back(o);
    }
    const Pt A = d->view.p(0, 0), B = d->view.p(10, 0);
    ASSERT_EQ(lines.size(), 3u);  // Ax, Ay and By
    const Op& ax = lines[0];
    EXPECT_NEAR(ax.pts[0].y, ax.pts[1].y, 1e-9);
    EXPECT_NEAR(ax.pts[1].x - ax.pts[0].x, 42.0, 1e-6);  // to the right, full length
    EXPECT_LT(ax.pts[1].x, A.x);  // its head short of the joint
    EXPECT_GE(ax.pts[1].x, A.x - 16.0);
    expect_pt(lines[1].pts[1], {A.x, A.y + 28});
    expect_pt(lines[2].pts[1], {B.x, B.y + 28});
    // Its value stands by its arrow, beyond the tail or just above or below
    // the shaft.
    const Op* label = d->canvas.text_op("Ax = 0 kN");
    ASSERT_NE(label, nullptr);
    const Box& b = label->box;
    const double gap = std::max({b.x0 - ax.pts[1].x, ax.pts[0].x - b.x1, 0.0}) +
                       std::max({b.y0 - ax.pts[0].y, ax.pts[0].y - b.y1, 0.0});
    EXPECT_LT(gap, 24.0) << b.x0 << " " << b.y0 << " " << b.x1 << " " << b.y1;
    for (const char* text : {"Ay = 5.00 kN", "MA = 0 kN·m", "By"}) EXPECT_NE(d->canvas.text_op(text), nullptr) << text;
}

TEST(FigureReactions, ALabelAtTheFigureEdgeIsMovedInside) {
    // A horizontal reaction at the leftmost joint: its arrow's tail lies
    // near the edge and a right-anchored label there would be cut off.
    const auto d = draw(json(R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 10, "y": 0}],
                                "reactions": [
                                  {"node": "A", "key": "r1", "type": "force", "dx": 1, "dy": 0,
                                   "label": "Ax = 0 kN"}]})"));
    const Op* ax = d->canvas.text_op("Ax = 0 kN");
    ASSERT_NE(ax, nullptr);
    const double width = 0.6 * 12 * 9;  // nine characters at 12 px
    EXPECT_EQ(ax->anchor, "rm");
    EXPECT_GE(ax->pts[0].x - width, 0.0);
    EXPECT_LE(ax->pts[0].x, d->canvas.width());
}

// ---------------------------------------------------------------------------
// Label placement

TEST(FigurePlacement, OverlapLineCoverRingAndBlock) {
    RenderContext ctx;
    ctx.placed = {{0, 0, 10, 10}};
    EXPECT_EQ(dt::overlap(ctx, {11, 0, 20, 10}, 2), 12.0);
    EXPECT_EQ(dt::overlap(ctx, {12, 0, 20, 10}, 2), 0.0);
    ctx.segments = {{{120, 0}, {120, 100}}};
    EXPECT_EQ(dt::line_cover(ctx, {100, 40, 140, 52}), 736.0);
    ctx.segments.clear();
    EXPECT_EQ(dt::line_cover(ctx, {100, 40, 140, 52}), 0.0);

    const std::vector<Pt> r = dt::ring(5, 1);
    const std::vector<Pt> want{{0, -5}, {0, 5}, {-10, 0}, {10, 0}, {-10, -5}, {10, -5}, {-10, 5}, {10, 5}};
    EXPECT_EQ(r, want);
    EXPECT_TRUE(dt::ring(5, 0).empty());
    EXPECT_EQ(dt::ring(3).size(), 32u);
    dt::block(ctx, {10, 50}, {90, 50}, 4);
    EXPECT_EQ(ctx.placed.back(), (Box{6, 46, 94, 54}));
}

TEST(FigurePlacement, SegmentTestIsTheSampledApproximation) {
    // Cuts the corner (99..100, 9..10) of the box between two samples; its
    // point nearest the centre lies far outside: not counted.
    EXPECT_FALSE(dt::seg_hits_box({51, 58}, {151, -42}, {0, 0, 100, 10}));
    EXPECT_TRUE(dt::seg_hits_box({-10, 5}, {110, 5}, {0, 0, 100, 10}));
    EXPECT_TRUE(dt::seg_hits_box({50, -100}, {50, 100}, {0, 0, 100, 10}));  // no sample inside
    EXPECT_TRUE(dt::seg_hits_box({100, 10}, {100, 10}, {0, 0, 100, 10}));   // a point on the edge
    EXPECT_FALSE(dt::seg_hits_box({101, 5}, {101, 5}, {0, 0, 100, 10}));
    EXPECT_FALSE(dt::seg_hits_box({200, 0}, {300, 0}, {0, 0, 100, 10}));
}

TEST(FigurePlacement, FitTakesTheFirstFreeElseTheEarliestLeastCovered) {
    RecordingCanvas c(620, 330);
    RenderContext ctx;
    const FontSpec f{10};  // "AB": 12 x 10 px
    auto r = dt::fit(ctx, c, {{50, 50}, {200, 200}}, "AB", f, "mm");
    EXPECT_TRUE(r.free);
    expect_pt(r.point, {50, 50});
    EXPECT_EQ(r.box, (Box{44, 45, 56, 55}));
    ctx.placed = {{0, 0, 100, 100}};
    r = dt::fit(ctx, c, {{50, 50}, {60, 60}, {300, 300}}, "AB", f, "mm");
    EXPECT_TRUE(r.free);
    expect_pt(r.point, {300, 300});
    r = dt::fit(ctx, c, {{50, 50}, {60, 60}}, "AB", f, "mm");
    EXPECT_FALSE(r.free);
    expect_pt(r.point, {50, 50});
}

TEST(FigureLabels, TextLabelBoxAndSubLabel) {
    RecordingCanvas c(620, 330);
    RenderContext ctx;
    // _text without offsets: written at its point whatever it covers.
    ctx.placed = {{0, 0, 1000, 1000}};
    dt::text(ctx, c, {100, 100}, "AB", 10, std::nullopt, "lm");
    EXPECT_EQ(c.ops.back().color, ctx.palette.ink);
    expect_pt(c.ops.back().pts[0], {100, 100});
    EXPECT_EQ(ctx.placed.back(), (Box{100, 95, 112, 105}));  // the text box itself

    // _label_box: the grown white box is recorded; the second point is free.
    RenderContext ctx2;
    ctx2.placed = {{40, 40, 60, 60}};
    RecordingCanvas c2(620, 330);
    dt::label_box(ctx2, c2, {{50, 50}, {150, 50}}, "12.5", 10.7, INK);
    EXPECT_EQ(c2.ops[0].kind, "rectangle");
    EXPECT_EQ(c2.ops[1].font, (FontSpec{10, "sans", "bold"}));
    expect_pt(c2.ops[1].pts[0], {150, 50});
    EXPECT_EQ(ctx2.placed.back(), (Box{150 - 12 - 3, 45 - 2, 150 + 12 + 3, 55 + 2}));

    // _sub_label: "F" italic, "AB" at 0.82·size lowered 0.28·size, then the rest.
    RecordingCanvas c3(620, 330);
    const Box b = dt::sub_label(c3, {100, 100}, "F", "AB", " = 0", 10, INK, false);
    const double total = 6 + 2 * 0.6 * 8 + 4 * 6;  // sub font 8.2 -> 8 px
    EXPECT_NEAR(b.x1, 100 + 3, 1e-12);
    EXPECT_NEAR(b.x0, 100 - total - 3, 1e-12);
    EXPECT_EQ(c3.ops[2].font.weight, "regular");
    EXPECT_NEAR(c3.ops[2].pts[0].y, 102.8, 1e-12);
    EXPECT_EQ(c3.ops[1].font.weight, "italic");
}

// ---------------------------------------------------------------------------
// Joint letters

TEST(FigureJoints, NameGoesToTheFirstFreeSpot) {
    // Alone: up and to the left at 13 px.
    auto d = draw(json(R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 10, "y": 0}]})"));
    const Pt A = d->view.p(0, 0);
    const Op* a = d->canvas.text_op("A");
    expect_pt(a->pts[0], {A.x + 13 * std::cos(135 * PI / 180), A.y - 13 * std::sin(135 * PI / 180)}, 1e-9);
    EXPECT_EQ(a->font, (FontSpec{14, "serif", "bold"}));
    // A member rising to the upper left crosses that spot: up-right instead;
    // the highlighted joint's name is in the highlight colour.
    d = draw(json(R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": -1, "y": 1}, {"key": "C", "x": 10, "y": 0}],
                     "members": [{"key": "AB", "i": "A", "j": "B"}], "highlights": ["point:A"]})"));
    const Pt A2 = d->view.p(0, 0);
    a = d->canvas.text_op("A");
    expect_pt(a->pts[0], {A2.x + 13 * std::cos(45 * PI / 180), A2.y - 13 * std::sin(45 * PI / 180)}, 1e-9);
    EXPECT_EQ(a->color, HIL);
}

TEST(FigureNotes, DeformationScaleNote) {
    struct Case {
        double scale;
        const char* text;
    };
    for (const Case& c : {Case{250, "250"}, Case{12.5, "12.5"}, Case{2.0, "2"}, Case{1500000, "1.5e+06"},
                          Case{1234567, "1.23457e+06"}, Case{1000000, "1e+06"}})
        EXPECT_EQ(dt::scale_note(c.scale), std::string("Deformation scale = ") + c.text + "\u00d7");
    auto d = draw(json(R"({"nodes": [{"key": "A", "x": 0, "y": 0}], "deformed": {"scale": 250}})"), 620, 330, 2);
    const Op* note = d->canvas.text_op(dt::scale_note(250));
    ASSERT_NE(note, nullptr);
    expect_pt(note->pts[0], {1220, 636});
    EXPECT_EQ(note->font.size, 22);
    d = draw(json(R"({"nodes": [{"key": "A", "x": 0, "y": 0}], "deformed": {"scale": 250, "show_scale": false}})"));
    EXPECT_EQ(d->canvas.text_op(dt::scale_note(250)), nullptr);
}

// ---------------------------------------------------------------------------
// Joint free-body diagram

std::unique_ptr<Drawn> joint(const std::string& members, const std::string& forces) {
    return draw(core::json::parse(R"({"joint": {"node": "B", "members": [)" + members + R"(], "forces": [)" + forces +
                                  "]}}"));
}

// 620 x 330 at s = 1: centre (310, 169), R = min(136.4, 112.2).
constexpr double CX = 310, CY = 169, R = 112.2;

TEST(FigureJointFbd, NameGoesToTheWidestGapRightByTheDot) {
    struct Case {
        const char* members;
        double angle;
    };
    for (const Case& c : {Case{"", 3 * PI / 4}, Case{R"({"member": "AB", "angle_deg": 0})", PI},
                          Case{R"({"member": "AB", "angle_deg": 0}, {"member": "BC", "angle_deg": 90})", 5 * PI / 4}}) {
        const auto d = joint(c.members, "");
        const Op* name = d->canvas.text_op("B");
        ASSERT_NE(name, nullptr);
        // In the middle of the gap, right by the dot (6 px round the
        // joint): its box 2 px off the dot's square at least and within
        // 14 px of the dot.
        EXPECT_NEAR(std::atan2(CY - name->pts[0].y, name->pts[0].x - CX), std::remainder(c.angle, 2 * PI), 1e-9);
        const Box& b = name->box;
        EXPECT_TRUE(b.x1 <= CX - 8 || b.x0 >= CX + 8 || b.y1 <= CY - 8 || b.y0 >= CY + 8) << b.x0 << " " << b.y0;
        const double gap = std::hypot(std::max({b.x0 - CX, 0.0, CX - b.x1}), std::max({b.y0 - CY, 0.0, CY - b.y1}));
        EXPECT_LE(gap - 6.0, 14.0);
        EXPECT_EQ(name->font, (FontSpec{15, "serif", "bold"}));
    }
}

TEST(FigureJointFbd, MemberForcesAndSides) {
    const auto d = joint(R"({"member": "AB", "angle_deg": 0, "value": -58.5}, {"member": "BC", "angle_deg": 180},
                           {"member": "BD", "angle_deg": 270, "value": 0})",
                         R"({"vec": [1, 0], "text": "P = 5 kN", "kind": "load"})");
    EXPECT_NE(d->canvas.text_op(" = 58.50 kN (C)"), nullptr);
    EXPECT_EQ(d->canvas.text_op("  (unknown)")->color, UNKNOWN);
    EXPECT_NE(d->canvas.text_op(" = 0"), nullptr);
    std::vector<Op> shafts;
    for (const Op& o : d->canvas.of("line"))
        if (o.width == 2) shafts.push_back(o);
    // Compression points at the joint.
    expect_pt(shafts[0].pts[0], {CX + 1.02 * R, CY}, 1e-9);
    expect_pt(shafts[0].pts[1], {CX + 9, CY}, 1e-9);
    // The load to the right finds both sides taken: behind, 24 px below its line.
    expect_pt(shafts[3].pts[0], {CX - 0.85 * R, CY + 24}, 1e-9);
    expect_pt(shafts[3].pts[1], {CX - 14, CY + 24}, 1e-9);
    const Op* p = d->canvas.text_op("P = 5 kN");
    EXPECT_EQ(p->anchor, "rm");
    expect_pt(p->pts[0], {CX - 0.85 * R - 10, CY + 24}, 1e-9);
}

TEST(FigureJointFbd, DirectionsFifteenDegreesApartAreFree) {
    for (double deg : {15.0, 14.9}) {
        const double a = deg * PI / 180;
        // The load pushes from the member's side when that side is free.
        const std::string force =
            R"({"vec": [)" + std::to_string(-std::cos(a)) + ", " + std::to_string(-std::sin(a)) + R"(], "text": "P"})";
        const auto d = joint(R"({"member": "AB", "angle_deg": 0, "value": 1})", force);
        std::vector<Op> shafts;
        for (const Op& o : d->canvas.of("line"))
            if (o.width == 2) shafts.push_back(o);
        const bool behind = std::hypot(shafts[1].pts[0].x - CX, shafts[1].pts[0].y - CY) > 0.9 * R;
        EXPECT_EQ(behind, deg == 15.0) << deg;
    }
}

TEST(FigureJointFbd, OnlyARecordWithForcesMakesTheJointFigure) {
    const char* base = R"({"nodes": [{"key": "A", "x": 0, "y": 0}], "joint": %s})";
    struct Case {
        const char* joint;
        bool fbd;
    };
    for (const Case& c : {Case{R"({"forces": []})", true}, Case{R"({"forces": null})", false},
                          Case{R"([1])", false}, Case{R"({})", false}}) {
        char buf[256];
        std::snprintf(buf, sizeof buf, base, c.joint);
        const auto d = draw(json(buf));
        const auto dots = d->canvas.of("ellipse");
        ASSERT_EQ(dots.size(), 1u);
        EXPECT_EQ(dots[0].box.x1 - dots[0].box.x0 == 12, c.fbd) << c.joint;
    }
}

// ---------------------------------------------------------------------------
// Palette, mends, pixels, threads

TEST(FigurePalette, ColoursFollowThePreferencesAndKeepTheLastGoodOnes) {
    const Value beam = json(R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 10, "y": 0}],
                               "members": [{"key": "AB", "i": "A", "j": "B"}]})");
    dt::set_colour_source([](const std::string& key) -> std::string {
        return key == "member" ? "#1d4ed8" : "#000000";
    });
    EXPECT_EQ(draw(beam)->canvas.ops[0].color, (Rgb{29, 78, 216}));
    dt::set_colour_source([](const std::string&) -> std::string { throw core::ValueError("unreadable"); });
    EXPECT_EQ(draw(beam)->canvas.ops[0].color, (Rgb{29, 78, 216}));  // the last good palette
    dt::reset_palette();
    EXPECT_EQ(draw(beam)->canvas.ops[0].color, INK);
    default_colours();
}

TEST(FigureMends, AZeroLengthMemberWithALoadAndACutDrawsWithoutNaN) {
    const Value scene = json(R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 0, "y": 0},
                                          {"key": "C", "x": 5, "y": 0}],
                                "members": [{"key": "AB", "i": "A", "j": "B", "release_i": true},
                                            {"key": "AC", "i": "A", "j": "C"}],
                                "cuts": [{"member": "AB", "a": 1}],
                                "loads": [{"type": "point", "member": "AB", "a": 1, "dx": 0, "dy": -1, "label": "P"},
                                          {"type": "linear", "member": "AB", "a": 0, "b": 2, "dx": 0, "dy": -1,
                                           "w1": 1, "w2": 1, "label": "w"}]})");
    const auto d = draw(scene);
    for (const Op& o : d->canvas.ops)
        for (const Pt& p : o.pts) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << o.kind;
    EXPECT_NO_THROW(render(scene));
}

TEST(FigureMends, AFailedDrawingContextIsAnErrorNotABlankImage) {
    CairoCanvas c(50, 50);
    c.line({0, 0}, {50, 50}, INK, 2);
    cairo_restore(c.context());  // without a matching save: the context fails for good
    EXPECT_THROW(c.take_image(), std::runtime_error);
    EXPECT_THROW(c.release_image(), std::runtime_error);
}

// The image moved out of a canvas is the one drawn, pixel for pixel (the
// drawing flushed first), and the canvas holds none after it.
TEST(FigureMends, AReleasedImageIsTheDrawnOne) {
    CairoCanvas c(60, 40);
    c.line({0, 0}, {60, 40}, INK, 3);
    c.text({30, 20}, "mm", "AB", {14, "serif", "bold"}, INK);
    const auto copy = c.take_image();
    const auto moved = c.release_image();
    ASSERT_EQ(moved.width(), 60);
    ASSERT_EQ(moved.height(), 40);
    EXPECT_TRUE(std::equal(copy.words(), copy.words() + 60 * 40, moved.words()));
    EXPECT_NE(moved.at(30, 20), WHITE);
    EXPECT_EQ(c.width(), 0);
}

// A text turned along a steep member: its ink inside the box its
// placement measured (as tall as the text is wide), reading from its foot
// up with its baseline to the right.  "W...." turned so: the W at the
// foot, across the box's whole width; the dots above it, by the baseline
// alone.
TEST(FigurePixels, ATurnedTextDrawsInsideItsTurnedBoxReadingUp) {
    CairoCanvas c(200, 200);
    const FontSpec font{20, "sans", "bold"};
    const Pt middle{100, 100};
    c.text_turned(middle, "W....", font, INK);
    const Box box = c.turned_text_box(middle, "W....", font);
    const auto img = c.take_image();
    EXPECT_GT(box.y1 - box.y0, box.x1 - box.x0);
    int inked = 0, outside = 0, dots_left = 0, w_left = 0;
    const double upper = box.y0 + 0.45 * (box.y1 - box.y0), left = box.x0 + 0.4 * (box.x1 - box.x0);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            if (is_white(img, x, y)) continue;
            ++inked;
            if (x < box.x0 - 1 || x > box.x1 + 1 || y < box.y0 - 1 || y > box.y1 + 1) ++outside;
            if (y < upper && x < left) ++dots_left;
            if (y > upper && x < left) ++w_left;
        }
    EXPECT_GT(inked, 50);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(dots_left, 0);
    EXPECT_GT(w_left, 10);
}

TEST(FigurePixels, MembersAndBackground) {
    const Value beam = json(R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 10, "y": 0}],
                               "members": [{"key": "AB", "i": "A", "j": "B", "style": "highlight"}]})");
    const auto img = render(beam);
    const View v(read_scene(beam), 620, 330);
    const Pt mid = v.p(5, 0);
    EXPECT_EQ(img.at(static_cast<int>(mid.x), static_cast<int>(mid.y)), HIL);
    EXPECT_TRUE(is_white(img, 2, 2));
    EXPECT_TRUE(is_white(img, 300, 20));
}

TEST(FigureScene, MissingRequiredKeysAreErrors) {
    EXPECT_THROW(render(json(R"({"nodes": [{"x": 0, "y": 0}]})")), core::KeyError);
    EXPECT_THROW(render(json(R"({"members": null})")), core::TypeError);
    EXPECT_THROW(render(json(R"({"nodes": [{"key": "A", "x": 0, "y": 0}],
                                 "members": [{"key": "AA", "i": "A", "j": "Q"}]})")),
                 core::KeyError);
    EXPECT_THROW(render(json(R"({"nodes": [{"key": "A", "x": 0, "y": 0}],
                                 "reactions": [{"node": "A", "key": "r", "type": "force", "dx": 1, "dy": 0}]})")),
                 core::KeyError);  // no label
}

// ---------------------------------------------------------------------------
// Texts as the reader sees them

// A negative number a figure writes reads with the text minus "−" (U+2212),
// as the worked solution's text beside it does, whichever layer writes it;
// a hyphen in a name or a word stays.  Measured and drawn as the same string:
// each drawn text's box is the box of its own characters.
TEST(FigureText, ANegativeNumberIsDrawnWithTheTextMinus) {
    const std::string minus = "\u2212";
    const Value scene = json(R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 6, "y": 0}],
      "members": [{"key": "AB", "i": "A", "j": "B"}],
      "loads": [{"type": "point", "node": "B", "dx": 0, "dy": -1, "label": "P1 = -5.00 kN"},
                {"type": "point", "node": "A", "dx": 1, "dy": 0, "label": "x-load"}],
      "reactions": [{"node": "A", "key": "r1", "type": "force", "dx": 0, "dy": 1, "label": "Ay = -1.71 kN"}],
      "diagram": {"quantity": "M", "unit": "kN·m", "members": [
        {"member": "AB", "i": "A", "j": "B", "points": [[0, 0], [3, -9.79], [6, 0]],
         "labels": [{"x": 3, "value": -9.79, "text": "-9.79"}]}]}})");
    const auto d = draw(scene);
    struct Case {
        const char* written;  // as the scene gives it
        std::string drawn;
    };
    for (const Case& c : {Case{"-9.79", minus + "9.79"}, Case{"P1 = -5.00 kN", "P1 = " + minus + "5.00 kN"},
                          Case{"Ay = -1.71 kN", "Ay = " + minus + "1.71 kN"}, Case{"x-load", "x-load"}}) {
        const Op* op = d->canvas.text_op(c.drawn);
        ASSERT_NE(op, nullptr) << c.drawn;
        EXPECT_EQ(d->canvas.text_op(c.written) != nullptr, c.drawn == c.written) << c.written;
        EXPECT_EQ(op->box, d->canvas.text_box(op->pts[0], op->anchor, c.drawn, op->font)) << c.drawn;
    }
    // The value labels the interactive diagram sets as its own canvas items.
    const auto layout = diagram_label_layout(scene);
    ASSERT_EQ(layout.size(), 1u);
    EXPECT_EQ(layout[0].text, minus + "9.79");
    EXPECT_DOUBLE_EQ(layout[0].value, -9.79);
}

// The texts of a joint's free body, member forces, dimensions and notes.
TEST(FigureText, JointForcesMemberForcesDimensionsAndNotesReadTheTextMinus) {
    const std::string minus = "\u2212";
    const auto fbd = joint(R"({"member": "AB", "angle_deg": 0, "value": -12.5, "text": "-12.50 kip"})",
                           R"({"vec": [0, -1], "text": "P = -3.00 kN", "kind": "load"})");
    EXPECT_NE(fbd->canvas.text_op(" = " + minus + "12.50 kip"), nullptr);
    EXPECT_NE(fbd->canvas.text_op("P = " + minus + "3.00 kN"), nullptr);
    const Scene sc = read_scene(json(R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 4, "y": 3}],
      "members": [{"key": "AB", "i": "A", "j": "B"}],
      "axial": {"AB": -20.0}, "axial_texts": {"AB": "-20.00"}, "axial_unit": "kN",
      "joint_notes": [{"node": "B", "text": "v = -0.52 mm"}],
      "dimensions": [{"axis": "x", "from": 0, "to": 4, "label": "-4.00 m"}]})"));
    EXPECT_EQ(sc.axial_texts.at("AB"), minus + "20.00");
    EXPECT_EQ(sc.joint_notes.at(0).second, "v = " + minus + "0.52 mm");
    EXPECT_EQ(sc.dimensions.at(0).label, minus + "4.00 m");
    // Keys and names are read as written.
    EXPECT_EQ(sc.members.at(0).key, "AB");
}

}  // namespace
