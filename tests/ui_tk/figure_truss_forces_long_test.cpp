// The member-force figures of crowded and long trusses: drawn on the page
// in rows a page holds or in parts that leave no value out, and, in the
// window, giving the largest forces, the reactions and the loads' values
// their notes promise.
#include "truss_force_figures.hpp"

#include "ui_tk/figure_render_detail.hpp"

#include "app/commands.hpp"
#include "draw/truss_templates.hpp"
#include "solution/scene_keys.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/structures.hpp"
#include "ui_tk/figure_corpus_generator.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/paged_layout.hpp"
#include "ui_tk/paged_layout_figures.hpp"
#include "units.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>


namespace {

// (The names and aliases the truss force figures' tests share.)
using namespace truss_force_figures;

// A crowded truss's member-force figure, whose whole at the page's size
// leaves values out (or leads them across other bars), is drawn on the
// page in rows, one under the other, no taller than a page holds (800 px),
// and leaves no value out.  The room
// between the side margins is 768 − 210 = 558 px; three rows stand 2 · 150
// px apart and 170 px of margins, which leaves 630 − 300 = 330 px to their
// depths (two rows: 480 px).
//   - a Warren truss of 18 panels of 3 m, 3 m deep, whose every column of
//     joints a chord crosses (its webs 1.5 m across, 558 · 1.5 / 54 = 15.5
//     px drawn whole): three rows ending at the bottom joints nearest a
//     third and two thirds of the span, x = 18 m and 36 m, each row
//     drawing the top chord that crosses its end whole (16.5 to 19.5 m and
//     34.5 to 37.5 m) and the diagonal that closes it (18 to 19.5 m, 36 to
//     37.5 m), which the next row starts with.  The first two rows reach
//     1.5 m past their ends: the widest drawn 18 + 1.5 = 19.5 m, 558 /
//     19.5 = 28.615 px a metre (under 330 / 9 = 36.67; two rows, 27 + 1.5
//     = 28.5 m wide, would draw 19.6).  The rows 3 + 150 / 28.615 =
//     8.2419 m apart, 2 · 8.2419 + 3 = 19.4839 m tall, the block
//     28.615 · 19.4839 + 170 = 727 px (drawing each chord whole in both
//     rows, it was 21 m wide and 709 px tall, and the chord's far end met
//     nothing in either row);
//   - the same 4.5 m deep: three rows as large as 800 px hold them, 330 /
//     13.5 = 24.444 px a metre, 558 / 24.444 = 22.827 m of the room, the
//     rows 4.5 + 150 / 24.444 = 10.636 m apart, 2 · 10.636 + 4.5 = 25.773 m
//     tall, the block 24.444 · 25.773 + 170 = 800 px (its two closing
//     diagonals drawn in both rows);
//   - a Pratt truss of 16 panels of 3 m, 6 m deep (one row draws its panels
//     558 · 3 / 48 = 34.9 px wide): two rows ending at x = 24 m, 24 m
//     wide, 558 / 24 = 23.25 px a metre (under 480 / 12 = 40; three rows
//     ending at 15 and 33 m, 18 m wide, would stand 3 · 6 · 31 + 470 px
//     tall, more than 800, and as large as 800 px hold them draw 330 / 18 =
//     18.33 px a metre), the rows 6 + 150 / 23.25 = 12.4516 m apart,
//     18.4516 m tall, the block 23.25 · 18.4516 + 170 = 599 px; its
//     vertical at x = 24 m drawn at the end of the one row and the start
//     of the next.
TEST(TrussForceFigures, ACrowdedTrussIsDrawnInRowsThatAPageHolds) {
    struct RowsCase {
        std::string name;
        ms::StructuralModel model;
        double widest, tall;  // m
        int block_h;          // px
        int diagonals, verticals;  // the members drawn in two rows: diagonals closing a chord across a row's end, verticals on it
    };
    const std::vector<RowsCase> trusses{
        {"Warren bridge, 18 panels", template_truss("Bridge:Warren", 18, 54.0, 3.0, 10.0), 19.5, 19.483871, 727,
         2, 0},
        {"Warren bridge, 18 panels, 4.5 m deep", template_truss("Bridge:Warren", 18, 54.0, 4.5, 10.0), 22.827273,
         25.772727, 800, 2, 0},
        {"Pratt bridge, 16 panels, 6 m deep", template_truss("Bridge:Pratt", 16, 48.0, 6.0, 10.0), 24.0, 18.451613,
         599, 0, 1},
    };
    for (const RowsCase& c : trusses) {
        SCOPED_TRACE(c.name);
        std::string why;
        const sch::DocumentPtr doc = solved(c.model, "method_of_joints", false, why);
        ASSERT_TRUE(doc) << why;
        int looked = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            if (f->kind != "member_force") continue;
            ++looked;
            const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
            ASSERT_EQ(block.w(), pl::FIGURE_MAX_W);
            // (Drawn whole at the page's width, as tall as its one row is,
            // 140 + 170 px, it leaves values out or leads them across other
            // bars.)
            EXPECT_FALSE(document_whole_holds(f->scene.value(), block.w(), 310, 2.0, f->highlights, pl::FIGURE_MAX_W,
                                              pl::figure_room(310)));
            const auto extent = drawn_rows_extent(f->scene.value(), block.w());
            ASSERT_TRUE(extent);
            EXPECT_NEAR(extent->first, c.widest, 1e-6);
            EXPECT_NEAR(extent->second, c.tall, 1e-5);
            EXPECT_EQ(block.h(), c.block_h);
            std::int64_t left_out = 0;
            const Drawing d = document_drawing(*f, &left_out);
            EXPECT_EQ(left_out, 0) << d.where;
            EXPECT_EQ(member_force_faults(d), "");
            // Each member drawn whole, as long as it is: a member drawn in
            // two rows, twice, its value beside one.
            const Scene whole = read_scene(f->scene.value());
            std::map<std::string, Pt> at;
            for (const SceneNode& n : whole.nodes) at[n.key] = {n.x, n.y};
            std::map<std::string, Pt> drawn_at;
            for (const SceneNode& n : d.scene.nodes) drawn_at[n.key] = {n.x, n.y};
            std::map<std::string, int> times, valued;
            for (const SceneMember& m : d.scene.members) {
                ++times[m.key];
                if (m.valued) ++valued[m.key];
                const SceneMember* own = nullptr;
                for (const SceneMember& o : whole.members)
                    if (o.key == m.key) own = &o;
                ASSERT_NE(own, nullptr);
                const Pt a = drawn_at.at(m.i), b = drawn_at.at(m.j), p = at.at(own->i), q = at.at(own->j);
                EXPECT_NEAR(std::hypot(b.x - a.x, b.y - a.y), std::hypot(q.x - p.x, q.y - p.y), 1e-9) << m.key;
            }
            int diagonals = 0, verticals = 0;
            for (const SceneMember& m : whole.members) {
                EXPECT_GE(times[m.key], 1) << m.key;
                EXPECT_EQ(valued[m.key], 1) << m.key;
                if (times[m.key] == 2) {
                    // (A vertical: both its joints at one x; a diagonal:
                    // at neither one x nor one height.)
                    const bool vertical = std::fabs(at.at(m.i).x - at.at(m.j).x) <= 1e-9;
                    EXPECT_TRUE(vertical || std::fabs(at.at(m.i).y - at.at(m.j).y) > 1e-9) << m.key;
                    ++(vertical ? verticals : diagonals);
                }
            }
            EXPECT_EQ(diagonals, c.diagonals);
            EXPECT_EQ(verticals, c.verticals);
            // Drawn a fifth shorter (as a page draws a figure that shares it
            // with a heading no page holds it with at its size), the block
            // keeps its rows: the same decision as its size.
            const int W = static_cast<int>(std::trunc(block.w() * 2.0));
            const Scene shorter = dt::drawn_rows(whole, W, static_cast<int>(std::trunc(0.8 * block.h() * 2.0)), 2.0);
            EXPECT_GT(shorter.nodes.size(), whole.nodes.size());
            // A Word document's figure, 300 px tall, keeps one row.
            EXPECT_EQ(dt::drawn_rows(whole, W, 600, 2.0).nodes.size(), whole.nodes.size());
        }
        EXPECT_EQ(looked, 1);
    }
}

// A truss's member-force figure is drawn on the page in rows only where
// its whole, drawn at the page's size as a page draws it, leaves something
// out or leads a value across the bars round its own (which reads worse
// than rows that give it room beside its bar): seeded Warren, Pratt and
// Howe trusses of 4 to 60 panels (those drawn in parts on following
// figures aside).  A Warren truss of 4, 6 or 8 panels was drawn in two or
// three rows though its whole, its panels narrower than 75 px, left
// nothing out; as were a Pratt and a Howe truss of 8 panels.  The whole's size: the page's width (or the block's own),
// as tall as one row is, the truss's depth at that width and 170 px, 310
// px at least.
TEST(TrussForceFigures, ATrussIsDrawnInRowsOnlyWhereItsWholeLeavesSomethingOut) {
    std::mt19937 gen(118);
    int in_rows = 0, whole = 0, holding = 0;
    for (const std::string kind : {"Bridge:Warren", "Bridge:Pratt", "Bridge:Howe"}) {
        std::vector<int> counts{4, 6, 8, 2 * std::uniform_int_distribution<int>(5, 10)(gen),
                                2 * std::uniform_int_distribution<int>(5, 30)(gen)};
        for (const int panels : counts) {
            const double width = std::uniform_real_distribution<double>(2.5, 4.0)(gen);
            const double height = std::uniform_real_distribution<double>(2.5, 4.5)(gen);
            std::ostringstream name;
            name << kind << " of " << panels << " panels of " << width << " m, " << height << " m deep";
            SCOPED_TRACE(name.str());
            std::string why;
            const sch::DocumentPtr doc =
                solved(template_truss(kind, panels, panels * width, height, 10.0), "direct_stiffness", false, why);
            ASSERT_TRUE(doc) << why;
            for (const DrawnLeavingOut& drawn : member_force_drawings(*doc)) {
                const sch::Figure& f = *drawn.figure;
                if (pl::figure_part_count(f) > 1) continue;
                const Drawing& d = drawn.drawing;
                EXPECT_EQ(drawn.left_out, 0) << d.where;
                const Scene scene = read_scene(f.scene.value());
                if (d.scene.nodes.size() == scene.nodes.size()) {
                    ++whole;
                    continue;
                }
                ++in_rows;
                const pl::FigureBlock block(std::make_shared<const sch::Figure>(f));
                const double span = panels * width;
                const int h = static_cast<int>(std::max(140.0, (block.w() - 210) * height / span) + 170.0);
                const bool holds = document_whole_holds(f.scene.value(), block.w(), h, 2.0, f.highlights,
                                                        pl::FIGURE_MAX_W, pl::figure_room(h));
                EXPECT_FALSE(holds) << d.where << ": drawn in rows, its whole " << block.w() << " x " << h
                                    << " holds every value beside its bar";
                if (holds) ++holding;
            }
        }
    }
    // (The seeds draw trusses whole and in rows.)
    EXPECT_GE(whole, 9);
    EXPECT_GE(in_rows, 1);
    EXPECT_EQ(holding, 0);
}

// A page laying a truss's figure out at the PDF's scale takes the drawing
// its whole was tried with rather than draw it again, once: the 12-panel
// Pratt truss's member forces, drawn whole, are as a page draws them again
// at its block's size, pixel for pixel (a drawing kept for another size,
// or of the whole where the page draws rows, would not be).
TEST(TrussForceFigures, APageTakesTheDrawingItsWholeWasTriedWith) {
    std::string why;
    const sch::DocumentPtr doc = solved(test_support::pratt_truss(12), "direct_stiffness", false, why);
    ASSERT_TRUE(doc) << why;
    int whole = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        if (f->kind != "member_force") continue;
        // (Its block's size tries the whole, at the PDF's scale.)
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        const int w = block.w(), h = block.h();
        const pl::detail::SettledFigure taken = pl::detail::settle_figure(*f, w, h, pl::detail::WHOLE_TRIAL_SCALE);
        const pl::detail::SettledFigure again = pl::detail::settle_figure(*f, w, h, pl::detail::WHOLE_TRIAL_SCALE);
        ASSERT_TRUE(taken.image && again.image);
        EXPECT_EQ(taken.w, again.w);
        EXPECT_EQ(taken.h, again.h);
        const platform::gfx::RgbImage a = taken.image->unpack(), b = again.image->unpack();
        ASSERT_EQ(a.width(), b.width());
        ASSERT_EQ(a.height(), b.height());
        EXPECT_TRUE(std::equal(a.words(), a.words() + static_cast<std::ptrdiff_t>(a.width()) * a.height(), b.words()));
        // (Its whole holds: its block is as tall as one row.)
        if (h < 400) ++whole;
    }
    EXPECT_GE(whole, 1);
}

// A truss from a template on a pin at its lowest left joint and rollers at
// its lowest right and at the bottom chord's joint at mid-span: two spans.
ms::StructuralModel two_span_truss(const std::string& kind, int panels, double span, double height, double load) {
    const ms::StructuralModel one = template_truss(kind, panels, span, height, load);
    std::vector<ms::Support> supports = one.supports();
    double lowest = 1e300;
    for (const ms::Node& n : one.nodes()) lowest = std::min(lowest, n.y());
    for (const ms::Node& n : one.nodes())
        if (std::fabs(n.y() - lowest) < 1e-9 && std::fabs(n.x() - span / 2.0) < 1e-9)
            supports.emplace_back(n.id(), "roller", 90.0);
    return ms::StructuralModel(one.nodes(), one.members(), supports, one.nodal_loads());
}

// A joint's key as the scene names it, without the zero-width spaces that
// mark it drawn again in another row.
std::string joint_of(std::string key) {
    const std::string mark = "\u200B";
    while (key.size() >= mark.size() && key.compare(key.size() - mark.size(), mark.size(), mark) == 0)
        key.resize(key.size() - mark.size());
    return key;
}

// A truss drawn in rows draws what stands on the column a row ends at in
// both rows it bounds, and gives each value once, in the row it ends:
//   - a member standing on that column (a vertical, a zero bar) is drawn
//     at the end of the one row and at the start of the next, its value
//     beside the first alone (it was drawn in the first row only, and the
//     next row's chords started in the air from its top joint);
//   - every joint drawn in a row meets a member drawn in that row;
//   - a support at a joint on that column (a two-span truss's roller at
//     mid-span) is drawn in both rows, its reaction valued in the first
//     ("By = 72.56 kN") and named in the next ("By"), so that the values
//     of the reactions printed sum to the loads (it was drawn in the first
//     row only: the next row's joint stood on nothing).
// Over seeded trusses from the templates, of one span and of two, a
// two-span Pratt truss of 16 panels of 3 m, 6 m deep (the rows end at its
// mid-span support) by the force method and a two-span Howe truss of 16,
// whose wholes drawn at the page's size, as tall as one row, leave values
// out or lead them across other bars.
TEST(TrussForceFigures, WhatStandsOnARowsEdgeIsDrawnInBothRowsItsValueInOne) {
    struct EdgeCase {
        std::string name;
        ms::StructuralModel model;
        std::string method;
        bool whole_leaves_out = false;
    };
    std::vector<EdgeCase> trusses{{"two-span Pratt truss of 16 panels of 3 m, 6 m deep",
                                   two_span_truss("Bridge:Pratt", 16, 48.0, 6.0, 20.0), "force_method", true},
                                  {"two-span Howe truss of 16 panels of 3 m, 6 m deep",
                                   two_span_truss("Bridge:Howe", 16, 48.0, 6.0, 20.0), "direct_stiffness", true}};
    std::mt19937 gen(118);
    const std::vector<std::string> kinds{"Bridge:Pratt", "Bridge:Howe", "Bridge:Warren", "Bridge:K-Truss",
                                         "Bridge:Parker"};
    for (int k = 0; k < 10; ++k) {
        const std::string kind = kinds[static_cast<std::size_t>(k) % kinds.size()];
        const int panels = 2 * std::uniform_int_distribution<int>(4, 9)(gen);
        const double width = std::uniform_real_distribution<double>(2.5, 4.0)(gen);
        const double height = std::uniform_real_distribution<double>(2.5, 4.5)(gen);
        const bool two = k % 2 == 0;
        std::ostringstream name;
        name << (two ? "two-span " : "") << kind << " of " << panels << " panels of " << width << " m, " << height
             << " m deep";
        trusses.push_back({name.str(),
                           two ? two_span_truss(kind, panels, panels * width, height, 10.0)
                               : template_truss(kind, panels, panels * width, height, 10.0),
                           "direct_stiffness"});
    }
    int in_rows = 0, shared_supports = 0, standing = 0;
    for (const EdgeCase& c : trusses) {
        SCOPED_TRACE(c.name);
        std::string why;
        const sch::DocumentPtr doc = solved(c.model, c.method, false, why);
        ASSERT_TRUE(doc) << why;
        for (const DrawnLeavingOut& drawn : member_force_drawings(*doc)) {
            const Drawing& d = drawn.drawing;
            const Scene whole = read_scene(drawn.figure->scene.value());
            if (d.scene.nodes.size() == whole.nodes.size()) continue;
            ++in_rows;
            EXPECT_EQ(drawn.left_out, 0) << d.where;
            EXPECT_EQ(member_force_faults(d), "");
            // (The two-span trusses named: rows where the whole, drawn at
            // the page's width as tall as one row, 140 + 170 px, leaves
            // something out or leads a value across other bars.)
            if (c.whole_leaves_out) {
                const pl::FigureBlock block(std::make_shared<const sch::Figure>(*drawn.figure));
                EXPECT_FALSE(document_whole_holds(drawn.figure->scene.value(), block.w(), 310, 2.0,
                                                  drawn.figure->highlights, pl::FIGURE_MAX_W, pl::figure_room(310)))
                    << d.where;
            }
            // Each joint drawn meets a member drawn in its row.
            std::set<std::string> joined;
            for (const SceneMember& m : d.scene.members) joined.insert(m.i), joined.insert(m.j);
            std::map<std::string, std::vector<std::string>> drawn_as;  // a joint: its keys as drawn
            for (const SceneNode& n : d.scene.nodes) {
                EXPECT_EQ(joined.count(n.key), 1U) << d.where << ": " << joint_of(n.key) << " meets no member";
                drawn_as[joint_of(n.key)].push_back(n.key);
            }
            // A member between two joints drawn twice, on one column: drawn
            // in both rows, valued in one.  (So is the diagonal closing a
            // chord across a row's end, which one row draws whole.)
            const std::vector<const Op*> texts = texts_of(d.ops);
            const auto printed = [&](const std::string& text) {
                return std::count_if(texts.begin(), texts.end(), [&](const Op* t) { return t->text == text; });
            };
            std::map<std::string, Pt> at;
            for (const SceneNode& n : whole.nodes) at[n.key] = {n.x, n.y};
            std::map<std::string, std::ptrdiff_t> values;  // a value's text: how many times it is printed
            for (const SceneMember& m : d.scene.members)
                if (m.valued) ++values[whole.axial_texts.at(m.key)];
            for (const SceneMember& m : whole.members) {
                if (drawn_as[m.i].size() < 2 || drawn_as[m.j].size() < 2 ||
                    std::fabs(at.at(m.i).x - at.at(m.j).x) > 1e-9)
                    continue;
                ++standing;
                EXPECT_EQ(std::count_if(d.scene.members.begin(), d.scene.members.end(),
                                        [&](const SceneMember& o) { return o.key == m.key; }),
                          2)
                    << d.where << ": " << m.i << m.j;
            }
            for (const auto& [text, times] : values) EXPECT_EQ(printed(text), times) << d.where << ": " << text;
            // Each drawing of a supported joint has its support; each
            // reaction's value is printed once, its name where the joint is
            // drawn again.
            for (const SceneSupport& x : whole.supports) {
                const std::vector<std::string>& keys = drawn_as[x.node];
                if (keys.size() > 1) ++shared_supports;
                for (const std::string& key : keys)
                    EXPECT_TRUE(std::any_of(d.scene.supports.begin(), d.scene.supports.end(),
                                            [&](const SceneSupport& y) { return y.node == key; }))
                        << d.where << ": " << x.node << " drawn without its support";
            }
            for (const SceneReaction& r : whole.reactions) {
                if (!r.label || r.label->find(" = ") == std::string::npos || r.value.value_or(0.0) == 0.0) continue;
                const std::string name = r.label->substr(0, r.label->find(" = "));
                EXPECT_EQ(printed(*r.label), 1) << d.where << ": " << *r.label;
                EXPECT_EQ(printed(name), static_cast<std::ptrdiff_t>(drawn_as[r.node].size()) - 1)
                    << d.where << ": " << name;
            }
        }
    }
    // (The seeds draw trusses in rows that end at a support and at a
    // vertical.)
    EXPECT_GE(in_rows, 6);
    EXPECT_GE(shared_supports, 2);
    EXPECT_GE(standing, 4);
}

// No member of a truss drawn in rows, or in parts on following figures,
// ends in the air at a row's or a part's edge: every joint drawn meets two
// members drawn with it at least (as every joint of a truss does), and
// each member's value and each load's is printed once over all the rows
// and parts.  A Warren truss (no verticals) has a chord across every
// column of joints, so its rows and parts end where a chord runs on past
// the last joint of the other chord: that chord was drawn whole in both
// rows, its far end meeting nothing ("1403.57 (T)" beside it in each), and
// a part began with its top chord out of a joint whose diagonal the part
// before drew.  Over seeded Warren, Pratt, Howe and K trusses of 12 to 60
// panels, with the 60- and 40-panel Warren trusses.
TEST(TrussForceFigures, NoMemberOfARowOrPartEndsInTheAir) {
    struct EndCase {
        std::string kind;
        int panels;
        double width, height;
    };
    std::vector<EndCase> cases{{"Bridge:Warren", 60, 3.0, 3.5}, {"Bridge:Warren", 40, 3.0, 3.5}};
    std::mt19937 gen(1182);
    const std::vector<std::string> kinds{"Bridge:Warren", "Bridge:Pratt", "Bridge:Warren", "Bridge:Howe",
                                         "Bridge:K-Truss"};
    for (int k = 0; k < 10; ++k)
        cases.push_back({kinds[static_cast<std::size_t>(k) % kinds.size()], 2 * std::uniform_int_distribution<int>(6, 30)(gen),
                         std::uniform_real_distribution<double>(2.5, 4.0)(gen),
                         std::uniform_real_distribution<double>(2.5, 4.5)(gen)});
    int in_rows = 0;
    for (const EndCase& c : cases) {
        std::ostringstream name;
        name << c.kind << " of " << c.panels << " panels of " << c.width << " m, " << c.height << " m deep";
        SCOPED_TRACE(name.str());
        std::string why;
        const sch::DocumentPtr doc =
            solved(template_truss(c.kind, c.panels, c.panels * c.width, c.height, 10.0), "direct_stiffness", false, why);
        ASSERT_TRUE(doc) << why;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            if (f->kind != "member_force" && f->kind != "structure") continue;
            const Scene whole = read_scene(f->scene.value());
            if (std::any_of(whole.members.begin(), whole.members.end(),
                            [](const SceneMember& m) { return m.style == "highlight"; }))
                continue;
            SCOPED_TRACE(f->caption);
            const auto parts = pl::figure_parts(std::make_shared<const sch::Figure>(*f));
            std::map<std::string, std::ptrdiff_t> printed;  // a text: how many times it is printed over the parts
            std::int64_t left_out = 0;  // labels left out for room, over the parts
            for (std::size_t k = 0; k < parts.size(); ++k) {
                std::int64_t part_left_out = 0;
                const Drawing d = document_drawing(*parts[k], &part_left_out);
                left_out += part_left_out;
                if (parts.size() > 1 || d.scene.nodes.size() > whole.nodes.size()) ++in_rows;
                for (const Op* t : texts_of(d.ops)) ++printed[t->text];
                std::map<std::string, std::vector<std::string>> meets;  // a joint as drawn: the members it meets
                for (const SceneMember& m : d.scene.members) {
                    const std::string bar = joint_of(m.i) + "–" + joint_of(m.j);
                    meets[m.i].push_back(bar), meets[m.j].push_back(bar);
                }
                for (const SceneNode& n : d.scene.nodes)
                    EXPECT_GE(meets[n.key].size(), 2U)
                        << d.where << ", part " << k + 1 << " of " << parts.size() << ": " << joint_of(n.key)
                        << " meets " << (meets[n.key].empty() ? std::string("nothing") : meets[n.key].front())
                        << " alone";
            }
            // (A figure that leaves values out for room, which
            // LongTrussDocument.EveryFigureLeavesNothingOut finds, prints
            // fewer.)
            if (left_out > 0) continue;
            if (f->kind == "member_force") {
                std::map<std::string, std::ptrdiff_t> values;  // a value's text: how many members have it
                for (const SceneMember& m : whole.members) ++values[whole.axial_texts.at(m.key)];
                for (const auto& [text, times] : values) EXPECT_EQ(printed[text], times) << text;
            } else {
                // (Loads of one value are named, the value in the legend.)
                for (const SceneLoad& ld : whole.loads)
                    if (ld.label && ld.label->find(" = ") != std::string::npos) {
                        EXPECT_LE(printed[*ld.label], 1) << *ld.label;
                        EXPECT_GE(printed[*ld.label] + printed[ld.label->substr(0, ld.label->find(" = "))], 1)
                            << *ld.label;
                    }
            }
        }
    }
    EXPECT_GE(in_rows, 20);
}

// A truss whose values fit one row at its figure's width is drawn in one:
// a Fink roof truss of 12 m, 3 m high (11 members; its bottom chord's
// panels 4 m wide, its top chord's 3 m, its webs spanning 1 m and 2 m
// across; the joints' columns at 0, 3, 4, 6, 8, 9 and 12 m, a metre apart
// at 3 and 4 m), 10 kN down at its top chord's inner joints, in SI and in
// US units.  Its block is one row's: 574 px wide, (574 − 210) · 3 / 12 =
// 91 px of truss, at least 140, + 170 = 310 px tall (it was drawn in
// three rows a third of the width each, in a block 799 px tall, or in one
// row in the middle of that block where the viewer drew it a little
// shorter), and its drawing, as the PDF and the viewer draw it, leaves no
// value out.
TEST(TrussForceFigures, AFinkTrussWhoseValuesFitOneRowIsDrawnInOne) {
    for (const bool us : {false, true}) {
        SCOPED_TRACE(us ? "US units" : "SI units");
        std::string why;
        const sch::DocumentPtr doc =
            solved(template_truss("Roof:Fink", 4, 12.0, 3.0, 10.0), "method_of_joints", us, why);
        ASSERT_TRUE(doc) << why;
        int looked = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            if (f->kind != "member_force") continue;
            ++looked;
            const Scene whole = read_scene(f->scene.value());
            ASSERT_EQ(whole.members.size(), 11u);
            const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
            EXPECT_EQ(block.w(), 574);
            EXPECT_EQ(block.h(), 310);
            EXPECT_FALSE(drawn_rows_extent(f->scene.value(), block.w()));
            std::int64_t left_out = 0;
            const Drawing d = document_drawing(*f, &left_out);
            EXPECT_EQ(left_out, 0) << d.where;
            EXPECT_EQ(member_force_faults(d), "");
            EXPECT_EQ(d.scene.nodes.size(), whole.nodes.size()) << d.where;
            // As the viewer settles it (scale 1.5): at its size, in one row.
            for (const double s : {1.5, 2.0}) {
                const pl::FigureBlock at(std::make_shared<const sch::Figure>(*f));
                at.height(s);
                EXPECT_EQ(at.w(), 574) << s;
                EXPECT_EQ(at.h(), 310) << s;
            }
        }
        EXPECT_EQ(looked, 1);
    }
}

// The member-force figure of a long truss in a window draws its left end,
// and its note says the largest tension and compression of each chord and
// of the web come first: each of them is shown, as a value in the figure or
// named, with a member that carries it, in the note of those not shown
// (the largest top-chord force stands at mid-span, beyond the left end).
// By hand, 60 panels of 3 m, 4 m deep, 10 kN at each of the 59 inner
// bottom joints: the reactions 295 kN, the end post 295.00 (C); the first
// diagonal 295 · 5 / 4 = 368.75 (T); the moment at mid-span 295 · 90 −
// 10 · 3 · (1 + … + 29) = 13 500 kN·m, the top chord there 13 500 / 4 =
// 3375.00 (C); the bottom chord of the panel beside it 295 · 87 − 10 · 3 ·
// (1 + … + 28) = 13 485 kN·m, 3371.25 (T).  The same of 2 m panels, 6 m
// deep, 20 kN (the window's template, whose tall members are long though
// its panels are narrow): 590 kN; the end post 590.00 (C), the first
// diagonal 590 · √40 / 6 = 621.91 (T); 590 · 60 − 20 · 2 · 435 = 18 000
// kN·m, 3000.00 (C); 590 · 58 − 20 · 2 · 406 = 17 980 kN·m, 2996.67 (T).
// The Howe and Warren trusses'
// largest values are read off their scenes (each chord's members at the
// truss's top or bottom).
TEST(TrussForceFigures, AWindowFigureOfALongTrussShowsTheLargestForcesItsNotePromises) {
    struct LongCase {
        std::string name;
        ms::StructuralModel model;
        std::vector<std::string> by_hand;  // group and value, where worked by hand
    };
    const std::vector<LongCase> trusses{
        {"Pratt bridge, 60 panels", template_truss("Bridge:Pratt", 60, 180.0, 4.0, 10.0),
         {"top chord 3375.00 (C)", "bottom chord 3371.25 (T)", "web 368.75 (T)", "web 295.00 (C)"}},
        {"Pratt bridge, 40 panels", template_truss("Bridge:Pratt", 40, 120.0, 4.0, 10.0), {}},
        {"Pratt bridge, 60 panels of 2 m, 6 m high, 20 kN",
         template_truss("Bridge:Pratt", 60, 120.0, 6.0, 20.0),
         {"top chord 3000.00 (C)", "bottom chord 2996.67 (T)", "web 621.91 (T)", "web 590.00 (C)"}},
        {"Howe bridge, 60 panels", template_truss("Bridge:Howe", 60, 180.0, 4.0, 10.0), {}},
        {"Warren bridge, 40 panels", template_truss("Bridge:Warren", 40, 120.0, 3.5, 10.0), {}},
    };
    for (const LongCase& c : trusses) {
        SCOPED_TRACE(c.name);
        std::string why;
        const sch::DocumentPtr doc = solved(c.model, "method_of_joints", false, why);
        ASSERT_TRUE(doc) << why;
        const sch::Figure* f = nullptr;
        for (const sch::Figure* g : test_support::figures_of(*doc))
            if (g->kind == "member_force") f = g;
        ASSERT_NE(f, nullptr);
        // The largest of each group, from the scene: its value as printed.
        const Scene whole = read_scene(f->scene.value());
        std::map<std::string, Pt> at;
        double top = -1e300, bottom = 1e300;
        for (const SceneNode& n : whole.nodes) {
            at[n.key] = {n.x, n.y};
            top = std::max(top, n.y), bottom = std::min(bottom, n.y);
        }
        const auto printed = [&](const std::string& key) {
            const auto t = whole.axial_texts.find(key);
            return t != whole.axial_texts.end() ? t->second : dt::axial_text(whole.axial->at(key));
        };
        std::map<std::string, std::pair<double, std::string>> largest;  // group and sense -> |N|, text
        for (const SceneMember& m : whole.members) {
            const double N = whole.axial->at(m.key);
            if (std::fabs(N) <= 1e-9) continue;
            const bool at_top = at.at(m.i).y == top && at.at(m.j).y == top;
            const bool at_bottom = at.at(m.i).y == bottom && at.at(m.j).y == bottom;
            const std::string group = at_top ? "top chord" : at_bottom ? "bottom chord" : "web";
            auto& l = largest[group + (N > 0.0 ? " T" : " C")];
            if (std::fabs(N) > l.first) l = std::pair{std::fabs(N), printed(m.key)};
        }
        std::vector<std::string> promised;
        for (const auto& [key, l] : largest) promised.push_back(key.substr(0, key.size() - 2) + " " + l.second);
        if (!c.by_hand.empty()) {
            std::vector<std::string> hand = c.by_hand;
            std::sort(hand.begin(), hand.end());
            std::sort(promised.begin(), promised.end());
            ASSERT_EQ(promised, hand);
        }
        for (const auto& [w, h] : {std::pair{620, 330}, std::pair{880, 420}}) {
            SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
            auto [canvas, band] = dt::render_on(f->scene.value(), w, h, 1.0, f->highlights, [](int cw, int ch) {
                return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
            });
            const auto& ops = static_cast<const FontRecordingCanvas&>(*canvas).ops;
            std::set<std::string> values;
            std::string notes;
            bool rule = false;
            for (const Op* op : texts_of(ops)) {
                values.insert(op->text);
                notes += op->text + " ";
                rule = rule || op->text.rfind("The largest tension and compression of each chord and of the web", 0) == 0;
            }
            // (The rule is given where the figure leaves out a value of a
            // member it draws: a window's left end draws its panels wide
            // enough for every value.)
            static const std::regex drawn_note(R"(^The left end of the truss: ([0-9]+) of its [0-9]+ members, boxed below\.$)");
            long long drawn = -1, valued = 0;
            static const std::regex force_value(R"(^-?[0-9]+\.[0-9]+ \((T|C)\)$|^0$)");
            for (const Op* op : texts_of(ops)) {
                std::smatch m;
                if (std::regex_match(op->text, m, drawn_note)) drawn = std::stoll(m[1].str());
                if (op->font.family == "sans" && std::regex_match(op->text, force_value)) ++valued;
            }
            ASSERT_GT(drawn, 0) << "the left end of the truss is drawn";
            EXPECT_EQ(rule, valued < drawn) << valued << " of the " << drawn << " members drawn carry their values";
            for (const std::string& p : promised) {
                const std::string value = p.substr(p.find_last_of(' ', p.size() - 5) + 1);
                if (values.count(value) != 0) continue;
                std::smatch named;
                ASSERT_TRUE(std::regex_search(notes, named,
                                              std::regex(std::regex_replace(p, std::regex(R"([().])"), R"(\$&)") +
                                                         " in ([A-Z]+)\u2013([A-Z]+)[;.]")))
                    << p << " is neither drawn nor named: " << notes;
                const std::string i = named[1].str(), j = named[2].str();
                const auto m = std::find_if(whole.members.begin(), whole.members.end(), [&](const SceneMember& x) {
                    return (x.i == i && x.j == j) || (x.i == j && x.j == i);
                });
                ASSERT_NE(m, whole.members.end()) << i << "\u2013" << j;
                EXPECT_EQ(printed(m->key), value) << i << "\u2013" << j;
            }
        }
    }
}

// A document's member-force, structure and free-body figures of a long
// truss leave nothing out: the page draws each in parts on following
// figures (its left end, its right end and the parts between), each in rows
// whose panels hold their values, load labels and joint letters, so that
// every member is drawn, and its value printed beside it, in one part.
// (The member-force figure of the whole drew the left end alone and left
// 205 of a 60-panel truss's 241 values out; its structure figure left out
// 102 load labels and joint letters.)
TEST(TrussForceFigures, ADocumentDrawsALongTrussInPartsThatLeaveNoLabelOut) {
    const std::vector<TrussCase> trusses{
        {"Pratt bridge, 60 panels", template_truss("Bridge:Pratt", 60, 180.0, 4.0, 10.0), "method_of_joints", false},
        {"Pratt bridge, 40 panels", template_truss("Bridge:Pratt", 40, 120.0, 4.0, 10.0), "method_of_joints", false},
        {"Howe bridge, 40 panels", template_truss("Bridge:Howe", 40, 120.0, 4.0, 10.0), "method_of_joints", false},
        {"Warren bridge, 40 panels", template_truss("Bridge:Warren", 40, 120.0, 3.5, 10.0), "method_of_joints",
         false},
    };
    for (const TrussCase& c : trusses) {
        SCOPED_TRACE(c.name);
        std::string why;
        const sch::DocumentPtr doc = solved(c.model, c.method, c.us, why);
        ASSERT_TRUE(doc) << why;
        std::map<std::string, int> looked, twice;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            if (f->kind != "member_force" && f->kind != "structure" && f->kind != "fbd") continue;
            SCOPED_TRACE(f->caption);
            const Scene whole = read_scene(f->scene.value());
            // (A zero-force member's figure draws the part that holds it:
            // LongTrussDocument.EveryFigureLeavesNothingOut.)
            if (std::any_of(whole.members.begin(), whole.members.end(),
                            [](const SceneMember& m) { return m.style == "highlight"; }))
                continue;
            ++looked[f->kind];
            const auto parts = pl::figure_parts(std::make_shared<const sch::Figure>(*f));
            ASSERT_GE(parts.size(), 2u);
            std::map<std::string, int> times, valued;  // a member: the parts that draw it, and give its value
            for (std::size_t k = 0; k < parts.size(); ++k) {
                EXPECT_EQ(parts[k]->caption, k == 0 ? f->caption : f->caption + " (continued)");
                std::int64_t left_out = 0;
                const Drawing d = document_drawing(*parts[k], &left_out);
                EXPECT_EQ(left_out, 0) << d.where << ", part " << k + 1 << " of " << parts.size();
                if (f->kind == "member_force") {
                    EXPECT_EQ(member_force_faults(d), "");
                }
                for (const Op* op : texts_of(d.ops))
                    EXPECT_EQ(op->text.find("left out"), std::string::npos) << op->text;
                // Each part stands on a page.
                EXPECT_LE(pl::FigureBlock(parts[k]).h(), 800) << d.where;
                // A load at a joint a part's row ends at is drawn at both
                // drawings of the joint, valued at one at most and named at
                // the other (loads of one value are all named, the value in
                // the legend): it was drawn at the end of the one row alone.
                // (A member-force figure draws no loads.)
                if (f->kind != "member_force") {
                    const std::vector<const Op*> texts = texts_of(d.ops);
                    const auto printed = [&](const std::string& text) {
                        return std::count_if(texts.begin(), texts.end(), [&](const Op* t) { return t->text == text; });
                    };
                    // (A joint drawn once more at a row's start, or beyond a
                    // row's end at the far end of a Warren truss's chord:
                    // its key and zero-width spaces.)
                    const auto on_edge = [](const std::string& key, const std::string& joint) {
                        return joint_of(key) == joint;
                    };
                    std::map<std::string, std::ptrdiff_t> drawings;  // a joint: how many times it is drawn
                    for (const SceneNode& n : d.scene.nodes)
                        if (on_edge(n.key, joint_of(n.key))) ++drawings[joint_of(n.key)];
                    for (const SceneLoad& ld : whole.loads) {
                        if (!ld.node || !ld.label || ld.label->find(" = ") == std::string::npos) continue;
                        const std::ptrdiff_t times = drawings[*ld.node];
                        if (times < 2) continue;
                        ++twice[f->kind];
                        const std::string name = ld.label->substr(0, ld.label->find(" = "));
                        const auto at_joint = [&](const SceneLoad& o) { return o.node && on_edge(*o.node, *ld.node); };
                        EXPECT_EQ(std::count_if(d.scene.loads.begin(), d.scene.loads.end(), at_joint), times)
                            << d.where << ": the load at " << *ld.node;
                        EXPECT_LE(printed(*ld.label), 1) << d.where << ": " << *ld.label;
                        EXPECT_EQ(printed(*ld.label) + printed(name), times) << d.where << ": " << name;
                    }
                }
                std::set<std::string> in_part, valued_in_part;
                for (const SceneMember& m : d.scene.members) {
                    in_part.insert(m.key);
                    if (m.valued) valued_in_part.insert(m.key);
                }
                for (const std::string& key : in_part) ++times[key];
                for (const std::string& key : valued_in_part) ++valued[key];
            }
            // (A vertical on the column where a part ends is drawn in the
            // parts either side: the chords there end on it.  So is a
            // Warren truss's diagonal that closes the chord across a part's
            // end: it was left to one part, and the other's chord ended in
            // the air.)  Each is valued in one part.
            for (const SceneMember& m : whole.members) {
                EXPECT_GE(times[m.key], 1) << m.key << " drawn";
                EXPECT_LE(times[m.key], 2) << m.key << " drawn in two parts at most";
                EXPECT_EQ(valued[m.key], 1) << m.key << " valued in one part";
            }
        }
        // The member forces, the structure (and its zero-force members) and
        // its free bodies before and after the reactions are found.
        EXPECT_EQ(looked["member_force"], 1);
        EXPECT_GE(looked["structure"], 1);
        EXPECT_EQ(looked["fbd"], 2);
        // (Its structure's parts are drawn in rows that end at loaded
        // joints.)
        EXPECT_GE(twice["structure"], 1);
    }
}


// Every figure of a long truss's worked solution, by every method offered
// for it, laid out as the PDF export lays it out (in parts on following
// figures where the page draws it so), leaves no label out for room: the
// reactions step's moments, the deformed shape and the rest as well as the
// member forces, the structure and its free bodies.  (The 60-panel Pratt
// truss's "Moments about A" figure left 118 labels out, its deformed shape
// 57 joint letters; that of 2 m panels, 6 m high, drew its member forces
// whole in three rows and left 182 out.)  A figure about a member or a
// joint (a zero-force member) draws the part that holds it, not every part.
struct LongTruss {
    std::string kind;
    int panels;
    double height;
    double panel = 3.0;  // m
    double load = 10.0;  // kN at each inner bottom joint
};

// (One case a truss and a method, so that the long layouts run side by
// side.)
struct LongTrussMethod {
    std::string method;
    std::optional<std::string> deflection;
};

class LongTrussDocument : public ::testing::TestWithParam<std::tuple<LongTruss, LongTrussMethod>> {};

TEST_P(LongTrussDocument, EveryFigureLeavesNothingOut) {
    const LongTruss& t = std::get<0>(GetParam());
    const std::string name = t.kind + ", " + std::to_string(t.panels) + " panels";
    const ms::StructuralModel model = template_truss(t.kind, t.panels, t.panel * t.panels, t.height, t.load);
    {
        const std::string& method = std::get<1>(GetParam()).method;
        const std::optional<std::string>& deflection = std::get<1>(GetParam()).deflection;
        SCOPED_TRACE(name + " by " + method + (deflection ? ", " + *deflection : std::string()));
        std::string why;
        const sch::DocumentPtr doc = solved(model, method, false, why, deflection);
        if (method == "direct_stiffness" && !doc) GTEST_SKIP() << "not offered: it needs sections";
        ASSERT_TRUE(doc) << why;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            const auto parts = pl::figure_parts(std::make_shared<const sch::Figure>(*f));
            std::set<std::string> members, joints;  // drawn, in any part
            const Scene whole = read_scene(f->scene.value());
            // (The members it highlights, a zero-force member's figure.)
            std::set<std::string> about;
            for (const SceneMember& m : whole.members)
                if (m.style == "highlight") about.insert(m.key);
            for (std::size_t k = 0; k < parts.size(); ++k) {
                std::int64_t left_out = 0;
                const Drawing d = document_drawing(*parts[k], &left_out);
                EXPECT_EQ(left_out, 0) << f->kind << ": " << d.where << ", part " << k + 1 << " of " << parts.size();
                EXPECT_LE(pl::FigureBlock(parts[k]).h(), 800) << d.where;
                for (const Op* op : texts_of(d.ops))
                    EXPECT_EQ(op->text.find("left out"), std::string::npos) << d.where << ": " << op->text;
                // Each part gives the truss's height and its panels'
                // lengths where the whole has them ("6.00 m", "2.00 m" or
                // "5 × 2.00 m"), and draws each load the way the whole does
                // (hanging from a bottom-chord joint, at a part's end too).
                std::set<std::string> texts;
                for (const Op* op : texts_of(d.ops)) texts.insert(op->text);
                std::set<std::string> panels;  // the lengths along the span
                for (const SceneDimension& dim : whole.dimensions) {
                    if (dim.axis == "y") {
                        EXPECT_EQ(texts.count(dim.label), 1u) << d.where << ": the height " << dim.label;
                    }
                    if (dim.axis == "x") panels.insert(dim.label);
                }
                if (!panels.empty() && parts.size() > 1) {
                    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
                        return std::any_of(panels.begin(), panels.end(), [&](const std::string& l) {
                            return t.size() >= l.size() && t.compare(t.size() - l.size(), std::string::npos, l) == 0;
                        });
                    })) << d.where << ": the panels' lengths";
                }
                std::map<std::string, Pt> whole_at, part_at;
                for (const SceneNode& n : whole.nodes) whole_at[n.key] = {n.x, n.y};
                for (const SceneNode& n : d.scene.nodes) part_at[n.key] = {n.x, n.y};
                for (const SceneLoad& ld : d.scene.loads) {
                    if (!ld.node) continue;
                    const auto in_whole = std::find_if(whole.loads.begin(), whole.loads.end(),
                                                       [&](const SceneLoad& w) { return w.key == ld.key && w.node == ld.node; });
                    if (in_whole == whole.loads.end()) continue;
                    EXPECT_EQ(dt::joint_arrow(d.scene, part_at, ld), dt::joint_arrow(whole, whole_at, *in_whole))
                        << d.where << ": the load at " << *ld.node;
                }
                bool holds = false;  // one of the members or joints the figure is about
                for (const SceneMember& m : d.scene.members) members.insert(m.key), holds |= about.count(m.key) != 0;
                for (const SceneNode& n : d.scene.nodes) joints.insert(n.key), holds |= about.count(n.key) != 0;
                // (A figure about a member draws the part that holds it.)
                if (!about.empty() && parts.size() > 1) {
                    EXPECT_TRUE(holds) << d.where << ", part " << k + 1;
                }
            }
            for (const std::string& h : about) EXPECT_EQ(members.count(h), 1u) << "\"" << f->caption << "\" draws " << h;
            // A figure about a member or a joint draws it.
            for (const std::string& h : f->highlights) {
                const bool member = std::any_of(whole.members.begin(), whole.members.end(),
                                                [&](const SceneMember& m) { return m.key == h; });
                const bool joint = std::any_of(whole.nodes.begin(), whole.nodes.end(),
                                               [&](const SceneNode& n) { return n.key == h; });
                if (member) {
                    EXPECT_EQ(members.count(h), 1u) << "\"" << f->caption << "\" draws " << h;
                }
                if (joint) {
                    EXPECT_EQ(joints.count(h), 1u) << "\"" << f->caption << "\" draws " << h;
                }
            }
        }
    }
}

// A force that is zero to the solve's precision is a zero-force member: the
// 60-panel Pratt truss of 2 m panels, 6 m deep, under 20 kN at each inner
// bottom joint, by the direct stiffness method, printed AD's force as
// "1.129 × 10⁻⁹ (C)" beside forces of tens to hundreds of kN.  Each of its
// member forces is drawn at least 10 kN (the smallest panel shear) or "0".
TEST(TrussForceFigures, AForceZeroToTheSolvesPrecisionIsDrawnAsAZeroForceMember) {
    const ms::StructuralModel model = template_truss("Bridge:Pratt", 60, 120.0, 6.0, 20.0);
    std::string why;
    const sch::DocumentPtr doc = solved(model, "direct_stiffness", false, why);
    ASSERT_TRUE(doc) << why;
    int looked = 0, zeros = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        if (f->kind != "member_force") continue;
        ++looked;
        for (const auto& part : pl::figure_parts(std::make_shared<const sch::Figure>(*f))) {
            const Drawing d = document_drawing(*part);
            for (const Op* op : texts_of(d.ops)) {
                EXPECT_EQ(op->text.find(" × 10"), std::string::npos) << d.where << ": " << op->text;
                zeros += op->text == "0";
            }
        }
    }
    EXPECT_EQ(looked, 1);
    EXPECT_GT(zeros, 0);
}

// (By each method, and by joints with the deflection by unit load and by
// Castigliano's theorem, whose virtual systems are drawn too.)
INSTANTIATE_TEST_SUITE_P(
    Bridges, LongTrussDocument,
    ::testing::Combine(::testing::Values(LongTruss{"Bridge:Pratt", 60, 4.0}, LongTruss{"Bridge:Pratt", 40, 4.0},
                                         LongTruss{"Bridge:Howe", 60, 4.0}, LongTruss{"Bridge:Howe", 40, 4.0},
                                         LongTruss{"Bridge:Warren", 60, 3.5}, LongTruss{"Bridge:Warren", 40, 3.5},
                                         LongTruss{"Bridge:Pratt", 20, 4.0}, LongTruss{"Bridge:Pratt", 16, 4.0},
                                         // (The templates' largest as a window draws it: 120 x 6 m, 20 kN.)
                                         LongTruss{"Bridge:Pratt", 60, 6.0, 2.0, 20.0}),
                       ::testing::Values(LongTrussMethod{"method_of_joints", std::nullopt},
                                         LongTrussMethod{"method_of_sections", std::nullopt},
                                         LongTrussMethod{"tension_coefficients", std::nullopt},
                                         LongTrussMethod{"equilibrium_matrix", std::nullopt},
                                         LongTrussMethod{"direct_stiffness", std::nullopt},
                                         LongTrussMethod{"method_of_joints", "unit_load"},
                                         LongTrussMethod{"method_of_joints", "castigliano_deflection"})),
    [](const ::testing::TestParamInfo<std::tuple<LongTruss, LongTrussMethod>>& info) {
        const LongTruss& t = std::get<0>(info.param);
        const LongTrussMethod& m = std::get<1>(info.param);
        return t.kind.substr(7) + "_" + std::to_string(t.panels) + (t.panel != 3.0 ? "_deep" : "") + "_" + m.method +
               (m.deflection ? "_" + *m.deflection : std::string());
    });

// Every figure of a truss's worked solution drawn in rows or parts on the
// page, as the PDF draws it, leaves nothing out: each row holds its
// forces, else the truss takes parts on following figures.  A generated
// sweep over the bridge kinds, their panel counts and their depths.  (A
// K-truss of 22 panels of 2.53 m, 4.32 m deep, drawn in three rows, left
// 42 member forces out: rows that tall a page holds only drawn smaller,
// 25.5 px a metre, its panels 64 px wide; one of 20 panels of 3.04 m,
// 2.64 m deep left 30 out in rows whose panels were 76 px wide, its half
// verticals drawn 33 px long; one of 18 panels of 2.07 m, 5.95 m deep
// left 26 out in two rows of panels 60 px wide.)  The member-force
// figures' values stand by their own bars and inside the figure's edges.
struct RowsSweepCase {
    std::string kind;
    int panels;
    double width, height;
};

std::ostream& operator<<(std::ostream& out, const RowsSweepCase& c) {
    return out << c.kind << " of " << c.panels << " panels of " << c.width << " m, " << c.height << " m deep";
}

std::vector<RowsSweepCase> rows_sweep_cases() {
    std::vector<RowsSweepCase> cases{{"Bridge:K-Truss", 22, 2.53, 4.32}};
    std::mt19937 gen(118);
    for (const std::string kind : {"Bridge:K-Truss", "Bridge:K-Truss", "Bridge:Warren", "Bridge:Pratt", "Bridge:Howe"})
        for (int k = 0; k < 5; ++k)
            cases.push_back({kind, 2 * std::uniform_int_distribution<int>(7, 16)(gen),
                             std::round(100.0 * std::uniform_real_distribution<double>(2.0, 4.0)(gen)) / 100.0,
                             std::round(100.0 * std::uniform_real_distribution<double>(2.5, 6.0)(gen)) / 100.0});
    return cases;
}

class TrussRowsSweep : public ::testing::TestWithParam<RowsSweepCase> {};

TEST_P(TrussRowsSweep, EveryFigureOfTheDocumentHoldsItsLabels) {
    const RowsSweepCase& c = GetParam();
    std::string why;
    const sch::DocumentPtr doc =
        solved(template_truss(c.kind, c.panels, c.panels * c.width, c.height, 10.0), "method_of_joints", false, why);
    ASSERT_TRUE(doc) << why;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        const auto parts = pl::figure_parts(std::make_shared<const sch::Figure>(*f));
        for (std::size_t k = 0; k < parts.size(); ++k) {
            std::int64_t left_out = 0;
            const Drawing d = document_drawing(*parts[k], &left_out);
            EXPECT_EQ(left_out, 0) << f->kind << ": " << d.where << ", part " << k + 1 << " of " << parts.size();
            for (const Op* op : texts_of(d.ops))
                EXPECT_EQ(op->text.find("left out"), std::string::npos) << d.where << ": " << op->text;
            EXPECT_LE(pl::FigureBlock(parts[k]).h(), 800) << d.where;
            if (f->kind == "member_force") {
                EXPECT_EQ(member_force_faults(d) + edge_faults(d), "") << "part " << k + 1;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bridges, TrussRowsSweep, ::testing::ValuesIn(rows_sweep_cases()));

// A window's structure and free-body figures of a long truss, drawn whole,
// cannot letter every joint or label every load; what they give first is
// what a student reads them for: each support's letter, each solved
// reaction's value and every load's value (by its label, or by its label
// in the note of those left out, in a list or a run "P1–P59").
TEST(TrussForceFigures, AWindowFigureOfALongTrussGivesItsSupportsReactionsAndLoadValues) {
    const ms::StructuralModel even = template_truss("Bridge:Pratt", 60, 180.0, 4.0, 10.0);
    std::vector<ms::NodalLoad> uneven_loads;
    for (const ms::NodalLoad& l : even.nodal_loads())
        uneven_loads.push_back(l.with([](ms::NodalLoad::Fields& f) { f.fy = -(10.0 + 5.0 * (f.id % 3)); }));
    const std::vector<std::pair<std::string, ms::StructuralModel>> trusses{
        {"Pratt bridge, 60 panels, three loads in turn",
         ms::StructuralModel(even.nodes(), even.members(), even.supports(), uneven_loads)},
        {"Howe bridge, 40 panels", template_truss("Bridge:Howe", 40, 120.0, 4.0, 10.0)},
        {"Warren bridge, 60 panels", template_truss("Bridge:Warren", 60, 180.0, 3.5, 10.0)},
    };
    for (const auto& [name, model] : trusses) {
        SCOPED_TRACE(name);
        std::string why;
        const sch::DocumentPtr doc = solved(model, "method_of_joints", false, why);
        ASSERT_TRUE(doc) << why;
        std::map<std::string, std::string> load_value;  // label -> value as printed, from the model
        for (const ms::NodalLoad& l : model.nodal_loads()) {
            char v[32];
            std::snprintf(v, sizeof v, "%.2f kN", std::hypot(l.fx(), l.fy()));
            load_value["P" + std::to_string(l.id())] = v;
        }
        int looked = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            if (f->kind != "structure" && f->kind != "fbd") continue;
            const Scene scene = read_scene(f->scene.value());
            for (const auto& [w, h] : {std::pair{620, 330}, std::pair{880, 420}}) {
                SCOPED_TRACE(f->caption + " at " + std::to_string(w) + " x " + std::to_string(h));
                ++looked;
                auto [canvas, band] = dt::render_on(f->scene.value(), w, h, 1.0, f->highlights, [](int cw, int ch) {
                    return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
                });
                std::set<std::string> texts;
                std::string all;
                for (const Op* op : texts_of(static_cast<const FontRecordingCanvas&>(*canvas).ops)) {
                    texts.insert(op->text);
                    all += op->text + " ";
                }
                for (const SceneSupport& sup : scene.supports) EXPECT_EQ(texts.count(sup.node), 1u) << sup.node;
                for (const SceneReaction& r : scene.reactions)
                    if (r.value && r.label) {
                        EXPECT_EQ(texts.count(*r.label), 1u) << *r.label << ": " << all;
                    }

                // The values each label is given: by itself ("P3 = 10.00
                // kN"), in a list ("P1, P4, … P58 = 15.00 kN") or a run.
                std::map<std::string, std::string> given;
                const std::regex listed(R"(((?:P\d+(?:–P\d+)?,? )+)= (\d+\.\d+ kN))");
                for (auto it = std::sregex_iterator(all.begin(), all.end(), listed); it != std::sregex_iterator(); ++it) {
                    const std::string names = (*it)[1].str(), value = (*it)[2].str();
                    const std::regex one(R"(P(\d+)(?:–P(\d+))?)");
                    for (auto n = std::sregex_iterator(names.begin(), names.end(), one); n != std::sregex_iterator(); ++n) {
                        const int a = std::stoi((*n)[1].str()), b = (*n)[2].matched ? std::stoi((*n)[2].str()) : a;
                        for (int k = a; k <= b; ++k) given["P" + std::to_string(k)] = value;
                    }
                }
                for (const SceneLoad& ld : scene.loads) {
                    if (!ld.label) continue;
                    // (The scene's label, "P3 = 10.00 kN": its name.)
                    const std::string label = ld.label->substr(0, ld.label->find(" = "));
                    const auto want = load_value.find(label);
                    ASSERT_NE(want, load_value.end()) << *ld.label;
                    EXPECT_EQ(given[label], want->second) << label << ": " << all;
                }
            }
        }
        EXPECT_GE(looked, 6);
    }
}

}  // namespace

namespace {

// Laid out as the PDF export lays it out, on Letter (the window's paper)
// and on A4, the worked solution of the window's 60-panel Pratt truss
// (120 x 6 m, 20 kN at each bottom joint) by joints with its deflection by
// unit load draws its member forces, its structure, free bodies and
// virtual system in parts (each page's figure a part of the truss), and
// each zero-force member's figure once, as the part that holds it.  (On
// Letter its last member-force figure was drawn whole in three rows, 182
// values left out, its virtual system whole in one row.)
TEST(TrussForceFigures, TheWindowsLongTrussLaidOutOnLetterAndA4IsDrawnInParts) {
    std::string why;
    const sch::DocumentPtr doc =
        solved(template_truss("Bridge:Pratt", 60, 120.0, 6.0, 20.0), "method_of_joints", false, why, "unit_load");
    ASSERT_TRUE(doc) << why;
    for (const auto& [paper, height] : {std::pair{"Letter", 1056.0}, std::pair{"A4", 816.0 * 2245.0 / 1587.0}}) {
        SCOPED_TRACE(paper);
        pl::LayoutOptions options;
        options.page_height = height;
        const auto pages = pl::layout(doc, 1.0, options);
        std::map<std::string, int> parts;  // by caption
        for (const auto& page : pages)
            for (const pl::Region& r : page.painted()->regions) {
                if (r.kind != "figure" || !r.figure) continue;
                const std::string& kind = r.figure->kind;
                if (kind != "member_force" && kind != "unit_load" && kind != "structure" && kind != "fbd") continue;
                std::string caption = r.figure->caption;
                if (const auto c = caption.find(" (continued)"); c != std::string::npos) caption.erase(c);
                // (Drawn whole only where the whole leaves no label out.)
                if (!r.figure->scene.contains(solution::scene_keys::DRAWN_PART)) {
                    const pl::FigureBlock block(r.figure);
                    EXPECT_EQ(document_labels_left_out(r.figure->scene.value(), block.w(), block.h(), 2.0,
                                                       r.figure->highlights, pl::FIGURE_MAX_W, pl::figure_room(block.h())),
                              0)
                        << caption << " drawn whole";
                }
                ++parts[caption];
            }
        int member_forces = 0, virtual_systems = 0, zero_force = 0;
        for (const auto& [caption, n] : parts) {
            if (caption.find("Member-force diagram") != std::string::npos) {
                ++member_forces;
                EXPECT_GE(n, 2) << caption;
            } else if (caption.find("Virtual system") != std::string::npos) {
                ++virtual_systems;
            } else if (caption.find("Zero-force member") != std::string::npos) {
                ++zero_force;
                EXPECT_EQ(n, 1) << caption;
            }
        }
        EXPECT_GE(member_forces, 1);
        EXPECT_EQ(virtual_systems, 1);
        EXPECT_GE(zero_force, 1);
    }
}

}  // namespace

namespace {

// The load labels of a long truss's structure and free-body figures, in
// the Diagrams tab at the window's sizes and as the PDF draws them, keep a
// gap of a few pixels between them: two names side by side with none read
// as one ("P9P11", under the window's 60-panel Pratt truss, 120 x 6 m, 20 kN
// at each bottom joint).
TEST(TrussForceFigures, NoTwoLoadLabelsOfALongTrussTouch) {
    const Palette colours;
    const std::vector<std::pair<std::string, ms::StructuralModel>> trusses{
        {"the window's Pratt truss of 60 panels", template_truss("Bridge:Pratt", 60, 120.0, 6.0, 20.0)},
        {"Pratt truss of 40 panels", template_truss("Bridge:Pratt", 40, 120.0, 4.0, 10.0)},
        {"Warren truss of 60 panels", template_truss("Bridge:Warren", 60, 180.0, 3.5, 10.0)},
    };
    for (const auto& [name, model] : trusses) {
        SCOPED_TRACE(name);
        std::string why;
        const sch::DocumentPtr doc = solved(model, "method_of_joints", false, why);
        ASSERT_TRUE(doc) << why;
        int looked = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            if (f->kind != "structure" && f->kind != "fbd") continue;
            std::vector<std::pair<std::vector<Op>, std::string>> drawn;
            for (const auto& [w, h] : {std::pair{620, 330}, std::pair{880, 420}, std::pair{1380, 360}, std::pair{1560, 480}}) {
                auto [canvas, band] = dt::render_on(f->scene.value(), w, h, 1.0, f->highlights, [](int cw, int ch) {
                    return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
                });
                drawn.emplace_back(static_cast<const FontRecordingCanvas&>(*canvas).ops,
                                   "\"" + f->caption + "\" at " + std::to_string(w) + " x " + std::to_string(h));
            }
            const Drawing pdf = document_drawing(*f);
            drawn.emplace_back(pdf.ops, pdf.where);
            for (const auto& [ops, where] : drawn) {
                ++looked;
                std::vector<const Op*> labels;
                for (const Op* t : texts_of(ops))
                    if (t->color == colours.load && t->text.size() > 1 && t->text[0] == 'P' &&
                        std::isdigit(static_cast<unsigned char>(t->text[1])))
                        labels.push_back(t);
                for (std::size_t a = 0; a < labels.size(); ++a)
                    for (std::size_t b = a + 1; b < labels.size(); ++b)
                        EXPECT_GE(gap(labels[a]->box, labels[b]->box), 3.0)
                            << where << ": \"" << labels[a]->text << "\" and \"" << labels[b]->text << "\"";
            }
        }
        EXPECT_GE(looked, 5);
    }
}

}  // namespace
