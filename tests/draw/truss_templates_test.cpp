// The twenty predefined truss templates: counts over every kind, chord
// coordinates, web order by index, roof shapes and classic roofs, checked
// against hand-computed layouts.
#include "draw/truss_templates.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tr = draw::truss;
using tr::Point;

namespace {

std::vector<double> ys(const std::vector<Point>& pts) {
    std::vector<double> out;
    for (const Point& p : pts) out.push_back(p.y);
    return out;
}
std::vector<double> xs(const std::vector<Point>& pts) {
    std::vector<double> out;
    for (const Point& p : pts) out.push_back(p.x);
    return out;
}
std::size_t distinct_members(const std::vector<tr::Entry>& members) {
    std::set<std::pair<std::pair<double, double>, std::pair<double, double>>> seen;
    for (const auto& e : members) {
        auto a = std::pair{e.x0, e.y0}, b = std::pair{e.x1, e.y1};
        if (b < a) std::swap(a, b);
        seen.insert({a, b});
    }
    return seen.size();
}
const tr::SnapFn IDENTITY = [](double v) { return v; };

// Web entries of a template named by chord index: "B1T2" etc.
std::vector<std::string> web_names(const tr::Template& t) {
    auto name = [&](double x, double y) -> std::string {
        for (std::size_t i = 0; i < t.bottom.size(); ++i) {
            if (t.bottom[i] == Point{x, y}) return "B" + std::to_string(i);
        }
        for (std::size_t i = 0; i < t.top.size(); ++i) {
            if (t.top[i] == Point{x, y}) return "T" + std::to_string(i);
        }
        for (std::size_t i = 0; i < t.bottom.size(); ++i) {
            if (t.bottom[i].x == x) return "M" + std::to_string(i);
        }
        return "?";
    };
    std::vector<std::string> out;
    for (const auto& e : t.members) {
        if (e.role == "web") out.push_back(name(e.x0, e.y0) + name(e.x1, e.y1));
    }
    return out;
}

}  // namespace

// Joints, distinct members and 2j − 3 for the twenty declared kinds at the
// form's defaults (6 panels, 12 m, 3 m, 0.5 m grid).  Every kind is a
// simple truss except Bailey and Baltimore (crossed diagonals, 4 redundant).
TEST(TrussTemplates, AllTwentyKindsCounts) {
    struct Case {
        const char* kind;
        std::size_t joints, members, entries;
    };
    const Case cases[] = {
        {"Bridge:Pratt", 14, 25, 25},      {"Bridge:Howe", 14, 25, 25},        {"Bridge:Warren", 13, 23, 23},
        {"Bridge:Parker", 14, 25, 25},     {"Bridge:Camelback", 14, 25, 25},   {"Bridge:K-Truss", 18, 33, 33},
        {"Bridge:Baltimore", 14, 29, 29},  {"Bridge:Bowstring", 12, 21, 21},   {"Bridge:Lenticular", 12, 21, 23},
        {"Bridge:Bailey", 14, 29, 29},     {"Roof:King Post", 6, 9, 9},        {"Roof:Queen Post", 7, 11, 11},
        {"Roof:Fink", 7, 11, 11},          {"Roof:Howe Roof", 12, 21, 23},     {"Roof:Pratt Roof", 12, 21, 23},
        {"Roof:Fan", 9, 15, 15},           {"Roof:North Light", 13, 23, 24},   {"Roof:Bowstring Roof", 12, 21, 23},
        {"Roof:Scissor", 12, 21, 23},      {"Roof:Saw-Tooth", 14, 25, 25},
    };
    for (const Case& c : cases) {
        const tr::Template t = tr::build_template(c.kind, 0.0, 0.0, 6, 12.0, 3.0);
        EXPECT_EQ(t.nodes.size(), c.joints) << c.kind;
        EXPECT_EQ(distinct_members(t.members), c.members) << c.kind;
        EXPECT_EQ(t.members.size(), c.entries) << c.kind;
        const std::size_t simple = 2 * c.joints - 3;
        const bool redundant = std::string(c.kind).find("Bailey") != std::string::npos ||
                               std::string(c.kind).find("Baltimore") != std::string::npos;
        EXPECT_EQ(distinct_members(t.members), redundant ? simple + 4 : simple) << c.kind;
        for (const auto& e : t.members) EXPECT_FALSE(e.x0 == e.x1 && e.y0 == e.y1) << c.kind;
    }
}

TEST(TrussTemplates, KindParsingAndSnap) {
    struct Case {
        const char* kind;
        bool roof;
        const char* typ;
    };
    const Case cases[] = {
        {"Roof:Pratt Roof", true, "pratt"},      {"ROOF:  PRATT ROOF  ", true, "pratt"},
        {"Roof:Scissor roof", true, "scissors"}, {"Roof:roof", true, "roof"},
        {"Roof:North Light", true, "northlight"}, {"Roof:Saw-Tooth", true, "sawtooth"},
        {"Pratt", false, "pratt"},                {" Roof: Howe Roof ", false, "howe roof"},
        {"", false, ""},                          {"Bridge:K-Truss", false, "k-truss"},
    };
    for (const Case& c : cases) {
        const tr::Kind k = tr::parse_kind(c.kind);
        EXPECT_EQ(k.is_roof, c.roof) << c.kind;
        EXPECT_EQ(k.typ, c.typ) << c.kind;
    }
    EXPECT_EQ(tr::snap(1.25, 0.5), 1.0);
    EXPECT_EQ(tr::snap(1.75, 0.5), 2.0);
    EXPECT_EQ(tr::snap(0.25, 0.5), 0.0);
    EXPECT_EQ(tr::snap(-0.75, 0.5), -1.0);
    // Panels below 2 build two; a bad grid snaps to 0.5.
    EXPECT_EQ(xs(tr::build_template("Bridge:Pratt", 0, 0, -3, 12, 3).bottom), (std::vector<double>{-6, 0, 6}));
    EXPECT_EQ(tr::build_template("Bridge:Pratt", 0, 0, 6, 12, 3, -1.0).step, 0.5);
}

TEST(TrussTemplates, BridgeChords) {
    const tr::SnapFn q = [](double v) { return tr::snap(v, 0.5); };
    auto [b, t] = tr::bridge_chords("pratt", -5.0, 10.0 / 3, 3, 0.0, 2.0, q);
    EXPECT_EQ(xs(b), (std::vector<double>{-5.0, -1.5, 1.5, 5.0}));
    EXPECT_EQ(ys(t), (std::vector<double>{-2, -2, -2, -2}));
    std::tie(b, t) = tr::bridge_chords("warren", -5.0, 10.0 / 3, 3, 0.0, 2.0, q);
    EXPECT_EQ(xs(b), (std::vector<double>{-5.0, -1.5, 2.0, 5.5}));
    EXPECT_EQ(t, (std::vector<Point>{{-3.0, -2.0}, {0.0, -2.0}, {4.0, -2.0}}));
    std::tie(b, t) = tr::bridge_chords("parker", -12.0, 4.0, 6, 0.0, 4.0, q);
    EXPECT_EQ(ys(t), (std::vector<double>{-2, -3, -3.5, -4, -3.5, -3, -2}));
    std::tie(b, t) = tr::bridge_chords("bowstring", -12.0, 4.0, 6, 0.0, 4.0, q);
    EXPECT_EQ(ys(t), (std::vector<double>{0, -2, -3.5, -4, -3.5, -2, 0}));
    std::tie(b, t) = tr::bridge_chords("lenticular", -12.0, 4.0, 6, 0.0, 4.0, q);
    EXPECT_EQ(ys(b), (std::vector<double>{0, 0.5, 1, 1, 1, 0.5, 0}));
    // Camelback: heights from profile index round_half_even(5i/n).
    const double profile[] = {0.45, 0.7, 1.0, 1.0, 0.7, 0.45};
    const std::vector<std::pair<int, std::vector<int>>> camel = {
        {2, {0, 2, 5}}, {4, {0, 1, 2, 4, 5}}, {6, {0, 1, 2, 2, 3, 4, 5}}, {10, {0, 0, 1, 2, 2, 2, 3, 4, 4, 4, 5}}};
    for (const auto& [n, ks] : camel) {
        std::tie(b, t) = tr::bridge_chords("camelback", 0.0, 1.0, n, 0.0, 100.0, IDENTITY);
        for (int i = 0; i <= n; ++i) EXPECT_EQ(t[i].y, -100.0 * profile[ks[i]]) << n << " " << i;
    }
}

TEST(TrussTemplates, BridgeWebsByIndex) {
    struct Case {
        const char* kind;
        int n;
        std::vector<std::string> webs;
    };
    const std::vector<Case> cases = {
        // Pratt diagonals fall from the top chord toward mid-span, Howe
        // diagonals rise from the bottom chord toward it.
        {"Bridge:Pratt", 2, {"B1T1", "B0T0", "B2T2", "T0B1", "T2B1"}},
        {"Bridge:Howe", 2, {"B1T1", "B0T0", "B2T2", "B0T1", "B2T1"}},
        {"Bridge:Pratt", 3, {"B1T1", "B2T2", "B0T0", "B3T3", "T0B1", "T2B1", "T3B2"}},
        {"Bridge:Howe", 3, {"B1T1", "B2T2", "B0T0", "B3T3", "B0T1", "B2T1", "B3T2"}},
        {"Bridge:Bailey", 2, {"B1T1", "B0T1", "T0B1", "B1T2", "T1B2"}},
        {"Bridge:Baltimore", 2, {"B1T1", "B0T1", "T0B1", "B1T2", "T1B2"}},
        {"Bridge:K-Truss", 3, {"B1T1", "B2T2", "B0T0", "T0B1", "B3T3", "T3B2", "B1T2"}},
        {"Bridge:K-Truss", 4,
         {"B1M1", "M1T1", "B2T2", "B3M3", "M3T3", "B0T0", "T0B1", "B4T4", "T4B3", "M1T2", "M1B2", "M3T2", "M3B2"}},
        {"Bridge:Bowstring", 4, {"B1T1", "B2T2", "B3T3", "B1T2", "B3T2"}},
    };
    for (const Case& c : cases) {
        const tr::Template t = tr::build_template(c.kind, 0.0, 0.0, c.n, 8.0, 2.0);
        EXPECT_EQ(web_names(t), c.webs) << c.kind << " n=" << c.n;
    }
    const tr::Template k = tr::build_template("Bridge:K-Truss", 0.0, 0.0, 4, 8.0, 2.5);
    EXPECT_EQ(k.nodes.size(), 12u);
    EXPECT_EQ(k.nodes[10], (Point{-2.0, -1.25}));  // mid-height joints stay off the grid
    EXPECT_EQ(k.nodes[11], (Point{2.0, -1.25}));
}

TEST(TrussTemplates, RoofChords) {
    const auto top_y = [](const char* typ, int n) {
        return ys(tr::roof_truss_chords(typ, {0, 0}, 12, n, 3, IDENTITY).second);
    };
    const auto near = [](const std::vector<double>& got, const std::vector<double>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << i;
    };
    near(top_y("howe", 6), {0, -1, -2, -3, -2, -1, 0});
    near(top_y("king post", 5), {0, -1.2, -2.4, -2.4, -1.2, 0});
    near(top_y("scissors", 6), {0, -1, -2, -3, -2, -1, 0});
    near(ys(tr::roof_truss_chords("scissors", {0, 0}, 12, 6, 3, IDENTITY).first), {0, -0.5, -1, -1.5, -1, -0.5, 0});
    near(top_y("northlight", 6), {0, -1.5, -3, -2.7, -2.4, -2.1, -1.8});
    near(top_y("sawtooth", 6), {-3, -0.9, -3, -0.9, -3, -0.9, -3});
    near(top_y("bowstring", 5), {0, -1.92, -2.88, -2.88, -1.92, 0});
    const tr::SnapFn q = [](double v) { return tr::snap(v, 0.5); };
    EXPECT_EQ(ys(tr::roof_truss_chords("northlight", {0, 0}, 12, 6, 3, q).second),
              (std::vector<double>{0, -1.5, -3, -2.5, -2.5, -2, -2}));
}

TEST(TrussTemplates, RoofWebs) {
    const auto webs = [](const char* typ) {
        const auto [b, t] = tr::roof_truss_chords(typ, {0, 0}, 12, 4, 3, IDENTITY);
        std::vector<tr::Entry> out;
        tr::roof_truss_webs(typ, b, t, 4, [&](const tr::Entry& e) { out.push_back(e); }, [](double, double) {});
        return out;
    };
    // Pratt Roof diagonals rise from the bottom chord toward the apex (in
    // tension under roof loads); Howe Roof diagonals fall from the top chord
    // toward mid-span (in compression), the end ones along the bearing line.
    const std::vector<tr::Entry> pratt = {{3, 0, 3, -1.5, "web"}, {6, 0, 6, -3, "web"},  {9, 0, 9, -1.5, "web"},
                                          {0, 0, 3, -1.5, "web"}, {3, 0, 6, -3, "web"},  {9, 0, 6, -3, "web"},
                                          {12, 0, 9, -1.5, "web"}};
    EXPECT_EQ(webs("pratt"), pratt);
    const std::vector<tr::Entry> howe = {{3, 0, 3, -1.5, "web"}, {6, 0, 6, -3, "web"}, {9, 0, 9, -1.5, "web"},
                                         {0, 0, 3, 0, "web"},    {3, -1.5, 6, 0, "web"}, {9, -1.5, 6, 0, "web"},
                                         {12, 0, 9, 0, "web"}};
    EXPECT_EQ(webs("howe"), howe);
    EXPECT_TRUE(webs("king post").empty());
    EXPECT_EQ(webs("northlight").size(), 7u);
}

TEST(TrussTemplates, ClassicRoofs) {
    const tr::SnapFn q = [](double v) { return tr::snap(v, 0.5); };
    auto king = tr::classic_roof_geometry("KING POST", 0, 0, 8, 2, q);
    ASSERT_TRUE(king);
    EXPECT_EQ(king->nodes, (std::vector<Point>{{0, 0}, {4, 0}, {8, 0}, {2, -1}, {4, -2}, {6, -1}}));
    EXPECT_EQ(king->members.size(), 9u);
    auto queen = tr::classic_roof_geometry("queen post", 0, 0, 6, 3, q);
    ASSERT_TRUE(queen);
    EXPECT_EQ(queen->bottom, (std::vector<Point>{{0, 0}, {2, 0}, {3, 0}, {4, 0}, {6, 0}}));
    EXPECT_EQ(std::vector<Point>(queen->nodes.begin() + 5, queen->nodes.end()), (std::vector<Point>{{2, -2}, {4, -2}}));
    EXPECT_EQ(tr::classic_roof_geometry("queen fan", 0, 0, 6, 3, q)->bottom.size(), 5u);
    for (const char* other : {"howe", "pratt", "northlight", "bowstring", "scissors", "sawtooth"}) {
        EXPECT_FALSE(tr::classic_roof_geometry(other, 0, 0, 6, 3, q)) << other;
    }
    // Panel count plays no part.
    EXPECT_EQ(tr::build_template("Roof:Fink", 0, 0, 3, 12, 3).members,
              tr::build_template("Roof:Fink", 0, 0, 17, 12, 3).members);
}

// The insertion point goes to the template's grid; the joints do not: ten
// panels over 12 m are ten panels of 1.2 m (snapped one by one they came
// out 1.0 and 1.5 m), the chords stand 2.7 m apart (not 2.5) and the span
// ends 6 m either side of the snapped centre.
TEST(TrussTemplates, JointsKeepTheTypedPanelsAndHeights) {
    constexpr double H = 2.7;
    const auto near = [](Point got, Point want) {
        EXPECT_NEAR(got.x, want.x, 1e-9);
        EXPECT_NEAR(got.y, want.y, 1e-9);
    };
    for (const char* kind : {"Bridge:Pratt", "Bridge:K-Truss", "Bridge:Warren", "Bridge:Camelback", "Roof:Howe Roof"}) {
        SCOPED_TRACE(kind);
        const tr::Template t = tr::build_template(kind, 0.2, -0.1, 10, 12.0, H);  // centre snaps to (0, 0)
        ASSERT_EQ(t.bottom.size(), 11u);
        for (int i = 0; i <= 10; ++i) near(t.bottom[i], {-6.0 + 1.2 * i, 0.0});
        for (int i = 0; i < 10; ++i) EXPECT_NEAR(t.bottom[i + 1].x - t.bottom[i].x, 1.2, 1e-12) << i;
        EXPECT_EQ(t.bottom.front().x, -6.0);
        EXPECT_NEAR(t.bottom.back().x, 6.0, 1e-12);
        for (const auto& e : t.members) EXPECT_FALSE(e.x0 == e.x1 && e.y0 == e.y1);
    }
    const tr::Template pratt = tr::build_template("Bridge:Pratt", 0.2, -0.1, 10, 12.0, H);
    for (int i = 0; i <= 10; ++i) near(pratt.top[i], {-6.0 + 1.2 * i, -H});
    // K-truss: the split verticals' joints at mid-height, 1.35 m.
    const tr::Template k = tr::build_template("Bridge:K-Truss", 0.2, -0.1, 10, 12.0, H);
    ASSERT_EQ(k.nodes.size(), 30u);
    near(k.nodes[22], {-4.8, -H / 2});
    // Warren: one top joint over each panel's middle.
    const tr::Template warren = tr::build_template("Bridge:Warren", 0.2, -0.1, 10, 12.0, H);
    ASSERT_EQ(warren.top.size(), 10u);
    for (int j = 0; j < 10; ++j) near(warren.top[j], {-5.4 + 1.2 * j, -H});
    // Camelback: 0.45, 0.7 and 1.0 of the typed height.
    const tr::Template camel = tr::build_template("Bridge:Camelback", 0.2, -0.1, 10, 12.0, H);
    near(camel.top[0], {-6.0, -0.45 * H});
    near(camel.top[2], {-3.6, -0.7 * H});
    near(camel.top[5], {0.0, -H});
    // Ridge roof: 2.7 m at the apex, falling linearly to the eaves.
    const tr::Template roof = tr::build_template("Roof:Howe Roof", 0.2, -0.1, 10, 12.0, H);
    for (int i = 0; i <= 10; ++i) near(roof.top[i], {-6.0 + 1.2 * i, -H * (1.0 - std::abs(i / 5.0 - 1.0))});
    // The snapped centre: a click at (12.3, 4.2) puts the bearing line at
    // y = 4 and the span from 6.5 to 18.5; a span of 12.3 m stays 12.3 m.
    const tr::Template moved = tr::build_template("Bridge:Pratt", 12.3, 4.2, 6, 12.0, 3.0);
    near(moved.bottom.front(), {6.5, 4.0});
    near(moved.bottom.back(), {18.5, 4.0});
    const tr::Template odd = tr::build_template("Bridge:Pratt", 0.0, 0.0, 6, 12.3, 3.0);
    near(odd.bottom.front(), {-6.15, 0.0});
    near(odd.bottom.back(), {6.15, 0.0});
}

// Where a curved chord meets the bottom chord at a bearing, it meets it in
// one joint, also with unsnapped joints and a span that is no round number.
TEST(TrussTemplates, CurvedChordsShareTheBearingJoints) {
    for (const char* kind : {"Bridge:Bowstring", "Bridge:Lenticular", "Roof:Bowstring Roof", "Roof:Scissor"}) {
        for (int n : {5, 7, 9}) {
            SCOPED_TRACE(std::string(kind) + " n=" + std::to_string(n));
            const tr::Template t = tr::build_template(kind, 0.3, 0.0, n, 12.3, 2.7);
            EXPECT_EQ(t.top.front(), t.bottom.front());
            EXPECT_EQ(t.top.back(), t.bottom.back());
            EXPECT_EQ(t.nodes.size(), static_cast<std::size_t>(2 * n));
        }
    }
}
