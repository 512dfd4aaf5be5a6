// The figure renderer: geometry against a recording canvas with fixed text
// metrics, a few pixel probes on real images, and renders on several
// threads.  Expected numbers are worked by hand from the drawing rules.
#include "ui_tk/figure_render.hpp"

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/numtext.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/paged_layout.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <numbers>
#include <set>
#include <thread>

namespace {

using namespace ui_tk::figure_render;
using figure_test::Op;
using figure_test::RecordingCanvas;
using core::Value;
namespace dt = ui_tk::figure_render::detail;

constexpr double PI = std::numbers::pi;
constexpr Rgb INK{15, 23, 42}, HIL{245, 158, 11}, REACT{29, 78, 216}, DIM{71, 85, 105}, UNKNOWN{180, 83, 9};

// The palette's colour source: the preference defaults, never the user's file.
void default_colours() {
    dt::set_colour_source([](const std::string& key) -> std::string {
        static const std::map<std::string, std::string> d{
            {"member", "#0f172a"},    {"load", "#b91c1c"},    {"reaction", "#1d4ed8"},
            {"deflected", "#7c3aed"}, {"tension", "#1d4ed8"}, {"compression", "#b91c1c"}};
        return d.at(key);
    });
    dt::reset_palette();
}
class DefaultColours : public ::testing::Environment {
public:
    void SetUp() override { default_colours(); }
};
[[maybe_unused]] const auto* const env = ::testing::AddGlobalTestEnvironment(new DefaultColours);

Value json(const char* text) { return core::json::parse(text); }

struct Drawn {
    RenderContext ctx;
    RecordingCanvas canvas;
    Scene scene;
    View view;
};

// One pass of `scene` at base size w x h and size factor s, on a recording
// canvas of trunc(w·s) x trunc(h·s).
std::unique_ptr<Drawn> draw(const Value& v, int w = 620, int h = 330, double s = 1.0,
                            std::set<std::string> hl = {}) {
    Scene sc = read_scene(v);
    const int W = static_cast<int>(w * s), H = static_cast<int>(h * s);
    auto d = std::unique_ptr<Drawn>(new Drawn{RenderContext{}, RecordingCanvas(W, H), sc, View(sc, W, H, s)});
    dt::draw_pass(d->ctx, d->canvas, d->scene, s, hl);
    return d;
}

void expect_pt(Pt got, Pt want, double tol = 1e-9) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
}

bool is_white(const platform::gfx::RgbImage& img, int x, int y) { return img.at(x, y) == WHITE; }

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
        EXPECT_DOUBLE_EQ(v.y0, 1.5);
        EXPECT_DOUBLE_EQ(v.y1, 2.5);
        // The width decides: 400 px over 10 units, centred.
        EXPECT_DOUBLE_EQ(v.scale, 41.0);
        expect_pt(v.p(0, 2), {105.0, 165.0});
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

TEST(FigureReactions, AZeroReactionIsALabelWithoutArrow) {
    // Solved values: Ax = 0 and MA = 0 draw no arrow or arc, Ay = 5 does;
    // a reaction without a value (assumed) keeps its arrow.
    const auto d = draw(json(R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 10, "y": 0}],
                                "reactions": [
                                  {"node": "A", "key": "r1", "type": "force", "dx": 1, "dy": 0, "value": 0.0,
                                   "label": "Ax = 0 kN"},
                                  {"node": "A", "key": "r2", "type": "force", "dx": 0, "dy": 1, "value": 5.0,
                                   "label": "Ay = 5.00 kN"},
                                  {"node": "A", "key": "r3", "type": "moment", "value": 0.0, "label": "MA = 0 kN·m"},
                                  {"node": "B", "key": "r4", "type": "force", "dx": 0, "dy": 1, "label": "By"}]})"));
    std::vector<Op> drawn;
    for (const Op& o : d->canvas.ops)
        if (o.color == REACT && o.kind != "text") drawn.push_back(o);
    const Pt A = d->view.p(0, 0), B = d->view.p(10, 0);
    std::vector<Op> lines;
    for (const Op& o : drawn) {
        EXPECT_NE(o.kind, "arc");
        if (o.kind == "line") lines.push_back(o);
    }
    ASSERT_EQ(lines.size(), 2u);  // Ay and By only
    expect_pt(lines[0].pts[1], {A.x, A.y + 28});
    expect_pt(lines[1].pts[1], {B.x, B.y + 28});
    for (const char* label : {"Ax = 0 kN", "Ay = 5.00 kN", "MA = 0 kN·m", "By"})
        EXPECT_NE(d->canvas.text_op(label), nullptr) << label;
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
    // A 10-unit beam on 620 px spans 400 px: 11 stations; a uniform load
    // draws every arrow 36 px long.
    auto d = draw(json(R"({"nodes": [{"key": "A", "x": 0, "y": 0}, {"key": "B", "x": 10, "y": 0}],
                          "members": [{"key": "AB", "i": "A", "j": "B"}],
                          "loads": [{"type": "linear", "member": "AB", "a": 0, "b": 10, "dx": 0, "dy": -1,
                                     "w1": 0, "w2": 4, "label": "w1 = 4.00 kN/m"}]})"));
    const auto env = d->canvas.of("polyline").at(0);
    ASSERT_EQ(env.pts.size(), 11u);
    const Pt A = d->view.p(0, 0);
    for (int k = 0; k < 11; ++k) EXPECT_NEAR(env.pts[k].y, A.y - 36.0 * k / 10, 1e-9);
    std::size_t heads = 0;
    for (const Op& o : d->canvas.of("polygon"))
        if (o.color == Rgb{185, 28, 28}) ++heads;
    EXPECT_EQ(heads, 9u);  // 0 and 3.6 px are not over 6 px
    // A parabolic load on 100 px: five stations 0, 27, 36, 27, 0.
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
// long it is: a 1 m load beside a 10 m one, and a triangle of 0 -> 2 entered
// as three pieces (1.5, 6 and 1.5 m) between a beam's hinges, each piece's
// stations as many as its length holds at the longest load's spacing (to
// within one for the rounding), one at each of its ends.  (Five at least
// each gave the short ones four times the density of the long.)  Each
// load's value still stands beside its own outline: nearer it than any
// other's, over no arrow and no line.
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
            // Each one's stations from its start to its end, evenly.
            double longest = 0.0, pitch = 0.0;
            for (std::size_t k = 0; k < c.spans.size(); ++k) {
                const Pt a = d->view.p(c.spans[k].first, 0), b = d->view.p(c.spans[k].second, 0);
                const std::vector<Pt>& pts = lines[k]->pts;
                EXPECT_NEAR(pts.front().x, a.x, 1e-9) << c.what << ", load " << k;
                EXPECT_NEAR(pts.back().x, b.x, 1e-9) << c.what << ", load " << k;
                const double run = b.x - a.x;
                if (run > longest) {
                    longest = run;
                    pitch = run / static_cast<double>(pts.size() - 1);
                }
            }
            for (std::size_t k = 0; k < c.spans.size(); ++k) {
                const double run = lines[k]->pts.back().x - lines[k]->pts.front().x;
                const double drawn = static_cast<double>(lines[k]->pts.size() - 1);
                EXPECT_LE(std::fabs(drawn - run / pitch), 1.0)
                    << c.what << " at scale " << s << ": load " << k << ", " << run << " px long, has "
                    << lines[k]->pts.size() << " stations, the longest's spacing " << pitch << " px";
            }
            // Each value beside its own outline.
            const auto to = [](Pt q, const std::vector<Pt>& pts) {
                double best = 1e300;
                for (std::size_t k = 0; k + 1 < pts.size(); ++k) best = std::min(best, dt::seg_distance(q, pts[k], pts[k + 1]));
                return best;
            };
            for (std::size_t k = 0; k < c.spans.size(); ++k) {
                const std::string& name = *d->scene.loads[k].label;
                const Op* text = nullptr;
                for (const Op& t : texts)
                    if (t.text == name) text = &t;
                ASSERT_NE(text, nullptr) << c.what << ": \"" << name << "\" is left out";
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
    // then AB's negative part; then the corner at B where AB's negative
    // part and BC's band overlap, washed once on its own.
    ASSERT_EQ(polys.size(), 4u);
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
    // The overlap, in the colour halfway between the two signs' (22, 163,
    // 74 and 220, 38, 38) at the bands' opacity: inside BC's band (23 px to
    // the left of BC, below B) and AB's negative part (at most 9.2 px below
    // AB), the joint B one of its corners.
    EXPECT_TRUE(near_rgb(over_white(polys[3]), Rgb{217, 212, 199}));
    const Pt B = d->view.p(10, 0);
    bool at_joint = false;
    for (const Pt& q : polys[3].pts) {
        EXPECT_GE(q.x, B.x - 23 - 1e-9);
        EXPECT_LE(q.x, B.x + 1e-9);
        EXPECT_GE(q.y, B.y - 1e-9);
        EXPECT_LE(q.y, B.y + 9.2 + 1e-9);
        at_joint = at_joint || std::hypot(q.x - B.x, q.y - B.y) < 1e-9;
    }
    EXPECT_TRUE(at_joint);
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
    // of B, the beam's 46 px below B, and the two bands overlap in the
    // 46 x 46 square inside the corner.  Cut back along the corner's
    // bisector, the column's value ended 46 px below B, not at B.  Each
    // band is washed over its own half of that square (across the
    // bisector), the other half by the other band: the whole square is
    // washed once, and each end ordinate is outlined.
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
        int n = 0;
        for (const Op& op : washes) {
            bool in = false;
            for (std::size_t a = 0, c = op.pts.size() - 1; a < op.pts.size(); c = a++)
                if ((op.pts[a].y > p.y) != (op.pts[c].y > p.y) &&
                    p.x < (op.pts[c].x - op.pts[a].x) * (p.y - op.pts[a].y) / (op.pts[c].y - op.pts[a].y) + op.pts[a].x)
                    in = !in;
            n += in;
        }
        return n;
    };
    for (Pt end : {column_end, beam_end, Pt{C.x, C.y + 46}, Pt{C.x - 46, C.y}}) EXPECT_TRUE(has_point(outlines, end)) << end.x << "," << end.y;
    // Just inside each band's corner at its end ordinate (2 px back from
    // the end and 2 px along its member), and either side of the bisector
    // inside the square at B.
    for (Pt p : {Pt{B.x + 44, B.y + 2}, Pt{B.x + 2, B.y + 44}, Pt{C.x - 2, C.y + 44}, Pt{C.x - 44, C.y + 2},
                 Pt{B.x + 30, B.y + 20}, Pt{B.x + 20, B.y + 30}})
        EXPECT_EQ(washed(p), 1) << p.x - B.x << "," << p.y - B.y;
    // The overlap is outlined: each end ordinate is drawn from the joint.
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
    EXPECT_TRUE(has_segment(B, column_end) || has_segment(column_end, B));
    EXPECT_TRUE(has_segment(B, beam_end) || has_segment(beam_end, B));
    // The knee's value is given once, at an end ordinate of one of its
    // members, and its label stands beside that end: within a label's
    // reach of it (a little farther off beside the bands than on them)
    // and nearer B than the beam's middle.
    const auto r = diagram_label_layout(json(portal));
    int at_b = 0;
    for (const DiagramLabelRecord& l : r) {
        if (l.text != "\u221240.00") continue;  // the text minus, as drawn
        ++at_b;
        const Pt src{l.source_x, l.source_y};
        EXPECT_TRUE(std::hypot(src.x - column_end.x, src.y - column_end.y) < 1e-6 ||
                    std::hypot(src.x - beam_end.x, src.y - beam_end.y) < 1e-6)
            << src.x << "," << src.y;
        EXPECT_LT(std::hypot(l.x - src.x, l.y - src.y), 44.0);
        EXPECT_LT(std::hypot(l.x - B.x, l.y - B.y), 0.5 * (C.x - B.x));
    }
    EXPECT_EQ(at_b, 1);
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
    for (const Short& k : {Short{"between two long spans", {0, 8, 10, 18.5}, {"8.00 m", "2.00 m", "8.50 m"}, 1},
                           Short{"narrower than its label", {0, 8, 9.2, 17.2}, {"8.00 m", "1.20 m", "8.00 m"}, 1},
                           Short{"two at the chain's start", {0, 2, 4.05, 18}, {"2.00 m", "2.05 m", "13.95 m"}, 1}}) {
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
