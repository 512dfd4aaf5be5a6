// The member-force figure of a long truss stays readable on the page: where
// the whole truss would draw its members too short to read (a Pratt truss
// of 80 or 160 panels shrank to a bar, or to a point), the figure draws the
// truss's left end at a size its values can be read at, says so beside its
// title, outlines the whole truss under the title with the part drawn
// boxed, and counts the members it does not draw among the forces it
// leaves out for the Member forces table.  Each figure is drawn on a
// recording canvas that measures with the real fonts, at its page block as
// the viewer (scale 1.5) and the PDF (scale 2) draw it.
#include "ui_tk/figure_render_detail.hpp"

#include "app/commands.hpp"
#include "solution/schema.hpp"
#include "support/structures.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/paged_layout.hpp"
#include "utils/preferences.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ui_tk::figure_render;
using figure_test::FontRecordingCanvas;
using figure_test::Op;
namespace ac = app::commands;
namespace sch = solution::schema;
namespace dt = ui_tk::figure_render::detail;
namespace pl = ui_tk::paged_layout;

// The member-force figure of test_support::pratt_truss(panels) (panels of
// 2 m, 2.5 m deep: 4·panels + 1 members), solved by stiffness.
std::shared_ptr<const sch::Figure> force_figure(int panels) {
    static std::map<int, std::shared_ptr<const sch::Figure>> made;
    if (const auto it = made.find(panels); it != made.end()) return it->second;
    const auto model = test_support::pratt_truss(panels);
    const auto cls = ac::classify(model);
    const auto run = ac::run_analysis(model, "direct_stiffness", std::nullopt, std::nullopt, cls);
    std::shared_ptr<const sch::Figure> out;
    if (run->ok) {
        const auto doc = ac::build_solution(model, *run, "student", cls);
        for (const auto& section : doc->sections)
            for (const auto& step : section.steps)
                if (!out && step.figure && step.figure->kind == "member_force")
                    out = std::make_shared<const sch::Figure>(*step.figure);
    }
    return made[panels] = out;
}

// The student's worked solution of test_support::pratt_truss(60) by
// `method`, made once.
sch::DocumentPtr pratt60_document(const std::string& method) {
    static std::map<std::string, sch::DocumentPtr> made;
    if (const auto it = made.find(method); it != made.end()) return it->second;
    const auto model = test_support::pratt_truss(60);
    const auto cls = ac::classify(model);
    const auto run = ac::run_analysis(model, method, std::nullopt, std::nullopt, cls);
    return made[method] = run->ok ? ac::build_solution(model, *run, "student", cls) : nullptr;
}

struct Drawn {
    std::vector<Op> ops;
    int W = 0, H = 0;
};

Drawn draw(const sch::Figure& f, int w, int h, double s) {
    auto [canvas, band] = dt::render_on(f.scene.value(), w, h, s, f.highlights, [](int cw, int ch) {
        return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
    });
    (void)band;
    return {static_cast<const FontRecordingCanvas&>(*canvas).ops, canvas->width(), canvas->height()};
}

// A figure drawn as a page draws it (pl::detail::settle_figure: a
// document figure at its block's size, growing where it would leave labels
// out), its canvas recorded; `last` gets the pass's context.
Drawn draw_as_page(const sch::Figure& f, double s, RenderContext* last = nullptr) {
    const pl::FigureBlock block(std::make_shared<const sch::Figure>(f));
    auto [canvas, band] = dt::render_on(
        f.scene.value(), block.w(), block.h(), s, f.highlights,
        [](int cw, int ch) { return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch)); }, last,
        RenderOptions{.document = true, .max_width = pl::FIGURE_MAX_W, .max_height = pl::figure_room(block.h())});
    (void)band;
    return {static_cast<const FontRecordingCanvas&>(*canvas).ops, canvas->width(), canvas->height()};
}

bool is_force_value(const Op& op) {
    static const std::regex value(R"(^-?[0-9]+\.[0-9]+ \((T|C)\)$|^0$)");
    return op.kind == "text" && op.font.family == "sans" && std::regex_match(op.text, value);
}

// The number a note starts with ("581 member forces left out ..."), or -1.
long long note_number(const std::vector<Op>& ops, const std::regex& pattern, int group = 1) {
    for (const Op& op : ops) {
        std::smatch m;
        if (op.kind == "text" && std::regex_match(op.text, m, pattern)) return std::stoll(m[group].str());
    }
    return -1;
}

struct LongCase {
    int panels;
    // The members drawn at the page's widest block (768 px): all of them,
    // or those of the left end's whole panels.  By hand: the left end is
    // drawn with its 2.5 m members (the median) 48 px (times s) long, so
    // the 558 px between the side margins hold 558 · 2.5 / 48 = 29.06 m,
    // 14 panels of 2 m: 2 · 14 chords + 15 verticals + 14 diagonals = 57.
    int drawn;
};

class LongTrussFigure : public ::testing::TestWithParam<LongCase> {};

TEST_P(LongTrussFigure, DrawsAReadablePartAndCountsWhatItLeavesOut) {
    const LongCase c = GetParam();
    const auto f = force_figure(c.panels);
    ASSERT_TRUE(f);
    const int members = 4 * c.panels + 1;
    const pl::FigureBlock block(f);
    EXPECT_EQ(block.w(), pl::FIGURE_MAX_W) << "a crowded figure takes the page's width";
    for (double s : {1.5, 2.0}) {
        SCOPED_TRACE("scale " + std::to_string(s));
        const Drawn d = draw(*f, block.w(), block.h(), s);
        // The truss is drawn at a size to read: its members (in their
        // tension and compression colours) are 24 px (times s) long or
        // more in the middle, and its depth of 2.5 m is drawn as deep as
        // that at least.
        const Palette pal;
        std::vector<double> lengths;
        double top = 1e300, bottom = -1e300;
        for (const Op& op : d.ops)
            if (op.kind == "line" && op.pts.size() == 2 && (op.color == pal.tension || op.color == pal.compression) &&
                op.width >= 2.0) {
                lengths.push_back(std::hypot(op.pts[1].x - op.pts[0].x, op.pts[1].y - op.pts[0].y));
                for (const Pt& p : op.pts) top = std::min(top, p.y), bottom = std::max(bottom, p.y);
            }
        ASSERT_FALSE(lengths.empty());
        std::nth_element(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2),
                         lengths.end());
        EXPECT_GE(lengths[lengths.size() / 2], 24.0 * s);
        EXPECT_GE(bottom - top, 24.0 * s);
        // Every mark lies on the figure.
        for (const Op& op : d.ops)
            for (const Pt& p : op.pts) {
                EXPECT_GE(p.x, -1.0);
                EXPECT_LE(p.x, d.W + 1.0);
                EXPECT_GE(p.y, -1.0);
                EXPECT_LE(p.y, d.H + 1.0);
            }
        // Values are printed, and the note counts every other member.
        long long printed = 0;
        for (const Op& op : d.ops)
            if (is_force_value(op)) ++printed;
        EXPECT_GE(printed, 20);
        const long long left_out =
            note_number(d.ops, std::regex(R"(^([0-9]+) member forces? left out for room: see the Member forces table\.$)"));
        EXPECT_EQ(left_out, members - printed);
        // A part says which: the truss's left end, and how much of it.
        const std::regex part(R"(^The left end of the truss: ([0-9]+) of its ([0-9]+) members, boxed below\.$)");
        // The outline of the whole (its members in light colours) and the
        // box round the part drawn: 14 panels of the whole's, 3 px (times
        // s) wider than the part on either side.
        const auto light = [](Rgb c) {
            return Rgb{static_cast<std::uint8_t>((c.r + 255) / 2), static_cast<std::uint8_t>((c.g + 255) / 2),
                       static_cast<std::uint8_t>((c.b + 255) / 2)};
        };
        double ox0 = 1e300, ox1 = -1e300, bx0 = 1e300, bx1 = -1e300;
        for (const Op& op : d.ops) {
            if (op.kind != "line" || op.pts.size() != 2) continue;
            double& lo = op.color == pal.dim ? bx0 : ox0;
            double& hi = op.color == pal.dim ? bx1 : ox1;
            if (op.color == pal.dim || op.color == light(pal.tension) || op.color == light(pal.compression))
                for (const Pt& p : op.pts) lo = std::min(lo, p.x), hi = std::max(hi, p.x);
        }
        if (c.drawn == members) {
            EXPECT_EQ(note_number(d.ops, part), -1);
            EXPECT_GT(ox0, ox1) << "no outline of the whole";
        } else {
            EXPECT_EQ(note_number(d.ops, part, 1), c.drawn);
            EXPECT_EQ(note_number(d.ops, part, 2), members);
            ASSERT_LT(ox0, ox1);
            ASSERT_LT(bx0, bx1);
            EXPECT_NEAR((bx1 - bx0 - 6.0 * s) / (ox1 - ox0), 14.0 / c.panels, 1.0 / (ox1 - ox0));
            EXPECT_NEAR(bx0 + 3.0 * s, ox0, 0.5);
        }
        // The left support's reaction is drawn with the part.
        EXPECT_TRUE(std::any_of(d.ops.begin(), d.ops.end(),
                                [](const Op& op) { return op.kind == "text" && op.text.rfind("Ay = ", 0) == 0; }));
    }
}

INSTANTIATE_TEST_SUITE_P(PrattTrusses, LongTrussFigure,
                         ::testing::Values(LongCase{20, 81}, LongCase{80, 57}, LongCase{160, 57}),
                         [](const auto& info) { return std::to_string(info.param.panels) + "_panels"; });

// The figure of a part is as tall on the page as its part needs: a long
// truss's block had the height of the whole truss's thin strip, too low for
// the reactions below it, and drew nothing but a point.
TEST(LongTrussFigure, ThePageBlockHoldsThePartDrawn) {
    const auto short_one = force_figure(20), long_one = force_figure(160);
    ASSERT_TRUE(short_one && long_one);
    const pl::FigureBlock whole(short_one), part(long_one);
    // (The part drawn with its 2.5 m depth well under the figure's width:
    // the block's least structure height, 140 px, and 170 px of margins.
    // The whole of 20 panels, whose 2 m panels one row would draw 558 · 2 /
    // 40 = 27.9 px wide, in three rows ending at x = 14 m and 26 m, the
    // joints nearest a third and two thirds of the span: the widest 14 m
    // long, the rows 2.5 + 150 · 14 / 558 = 6.263 m apart, so
    // 558 · (2 · 6.263 + 2.5) / 14 + 170 = 768.9 px tall.)
    EXPECT_EQ(whole.h(), 768);
    EXPECT_EQ(part.h(), 310);
    // The span drawn: the left end's 14 panels of 2 m.
    const auto span = drawn_span(long_one->scene.value(), pl::FIGURE_MAX_W);
    ASSERT_TRUE(span);
    EXPECT_NEAR(*span, 28.0, 1e-9 * 320.0);
    EXPECT_FALSE(drawn_span(short_one->scene.value(), pl::FIGURE_MAX_W));
}

// The lengths a long truss's figures drawn in parts give: each part, and
// each row it is drawn in, carries the chain of its own panels, so that a
// part's chains together dimension the span it draws, and every part gives
// the truss's depth.  A section's figure gives them too: its moment
// equation takes arms along the panels and the depth.  (The chain was drawn
// under the last row of a part only, six of its twenty metres; the
// section's figure had none at all, nor did the reactions' summary,
// though the moment equations before it take their arms along the span.)
// By hand: test_support::
// pratt_truss(60) has 60 panels of 2 m and is 2.5 m deep.
TEST(LongTrussFigure, EachPartCarriesTheLengthsOfItsOwnSpan) {
    const auto doc = pratt60_document("method_of_sections");
    ASSERT_TRUE(doc);
    static const std::regex length("^(?:([0-9]+) \u00d7 )?([0-9]+\\.[0-9]+) m$");
    const Palette pal;
    int parted = 0;
    bool section = false, summary = false;
    for (const auto& sec : doc->sections)
        for (const auto& step : sec.steps) {
            // (A figure that gives no lengths, a moment equation's with its
            // arms, is not about them.)
            if (!step.figure) continue;
            const bool cut = step.figure->kind == "truss_cut";
            const auto dims = step.figure->scene.find("dimensions");
            if (!cut && (dims == nullptr || !dims->is_list() || dims->as_list().empty())) continue;
            const auto parts = pl::figure_parts(std::make_shared<const sch::Figure>(*step.figure));
            if (parts.size() < 2) continue;
            ++parted;
            section = section || cut;
            summary = summary || step.title == "Support reactions";
            SCOPED_TRACE(step.figure->caption);
            for (std::size_t q = 0; q < parts.size(); ++q) {
                SCOPED_TRACE("part " + std::to_string(q + 1));
                const pl::FigureBlock block(parts[q]);
                // The span this part draws, from its joints.
                const Scene drawn = dt::drawn_part(read_scene(parts[q]->scene.value()), block.w(), 1.0);
                const double span = drawn.part_x1 - drawn.part_x0;
                ASSERT_GT(span, 1.0);
                // (At the block's size, and as tall as a page draws a part
                // in rows.)
                for (const int h : {block.h(), 900}) {
                    SCOPED_TRACE("height " + std::to_string(h));
                    const Drawn d = draw(*parts[q], block.w(), h, 2.0);
                    double along = 0.0;
                    bool depth = false;
                    for (const Op& op : d.ops) {
                        std::smatch m;
                        if (op.kind != "text" || op.color != pal.dim || !std::regex_match(op.text, m, length))
                            continue;
                        const double each = std::stod(m[2].str());
                        if (!m[1].matched && std::fabs(each - 2.5) < 1e-9) {
                            depth = true;
                            continue;
                        }
                        along += (m[1].matched ? std::stod(m[1].str()) : 1.0) * each;
                    }
                    EXPECT_TRUE(depth) << "the depth, 2.50 m";
                    EXPECT_NEAR(along, span, 1e-6) << "the chain covers the part's span";
                }
            }
        }
    EXPECT_GE(parted, 2);
    EXPECT_TRUE(section) << "the section's figure is drawn in parts";
    EXPECT_TRUE(summary) << "the reactions' summary gives the lengths its moment equations took";
}


// Every mark of every figure of a long truss's worked solution, laid out
// as the PDF export lays it out (scale 2, on Letter and A4 pages), stays
// on the paper half its margin (0.5 in) clear of its edge: a figure drawn
// wider than the text block (up to FIGURE_MAX_W, its box 0.25 in from the
// edge) keeps its own side margin inside its box.  (The outline of the
// whole truss under a member-force figure's title ran from 10 px inside
// the figure's box, 0.32 in from the paper's edge.)
TEST(LongTrussFigure, MarksKeepClearOfThePapersEdgeOnThePdfPage) {
    const auto doc = pratt60_document("method_of_sections");
    ASSERT_TRUE(doc);
    constexpr double s = 2.0;
    constexpr double band = pl::MARGIN / 2.0;
    const std::regex outline_note(R"(^(The left end|The right end|Part [0-9]+ of [0-9]+) of the truss: .*boxed below\.$)");
    for (const auto& paper : {utils::preferences::PAPER_FORMATS[0], utils::preferences::PAPER_FORMATS[1]}) {
        SCOPED_TRACE(std::string(paper.name));
        pl::LayoutOptions options;
        options.page_height = pl::PAGE_W * paper.height_in / paper.width_in;
        const std::vector<pl::Page> pages = pl::layout(doc, s, options);
        int figures = 0, outlined = 0;
        for (std::size_t p = 0; p < pages.size(); ++p) {
            for (const pl::Region& region : pages[p].painted()->regions) {
                if (region.kind != "figure" || !region.figure) continue;
                ++figures;
                // The figure drawn as the page drew it (settle_figure), its
                // marks recorded.
                const sch::Figure& f = *region.figure;
                const pl::FigureBlock block(region.figure);
                RenderContext last;
                const Drawn d = draw_as_page(f, s, &last);
                // (A drawing larger than the figure's size, or with a legend
                // band below it, is brought back into it, centred across:
                // figure_render::render_grown.)
                const int W = static_cast<int>(std::trunc(std::max(block.w(), last.drawn_width) * s));
                const int H = static_cast<int>(std::trunc(std::max(block.h(), last.drawn_height) * s));
                ASSERT_EQ(W, static_cast<int>(std::lround(region.bbox[2] - region.bbox[0]))) << f.caption;
                const double k =
                    std::min({1.0, static_cast<double>(H) / d.H, static_cast<double>(W) / d.W});
                const double left = region.bbox[0] + std::floor((W - std::trunc(d.W * k)) / 2.0);
                const auto on_page = [&](double x) { return (left + k * x) / s; };
                for (const Op& op : d.ops) {
                    if (op.kind == "text" && std::regex_match(op.text, outline_note)) ++outlined;
                    double x0 = 1e300, x1 = -1e300;
                    if (op.kind == "text") {
                        x0 = on_page(op.box.x0), x1 = on_page(op.box.x1);
                    } else {
                        for (const Pt& q : op.pts) x0 = std::min(x0, on_page(q.x)), x1 = std::max(x1, on_page(q.x));
                    }
                    if (x0 > x1) continue;
                    EXPECT_TRUE(x0 >= band - 0.5 && x1 <= pl::PAGE_W - band + 0.5)
                        << "page " << p + 1 << ", " << f.caption << ": " << op.kind << " \"" << op.text << "\" from "
                        << x0 << " to " << x1 << " px of the paper's " << pl::PAGE_W;
                }
            }
        }
        EXPECT_GE(figures, 100);
        EXPECT_GE(outlined, 8) << "the parts drawn with the whole truss in outline";
    }
}


// The loads of a long truss's figure drawn in parts are written alike in
// every part: by their names, with the legend giving their one value
// ("P50–P59 = 10.00 kN"), in each part where any part writes them so.
// (A part of a few loads wrote "P59 = 10.00 kN" while the part before it
// wrote "P50" … "P58" and the legend.)
TEST(LongTrussFigure, EveryPartWritesItsLoadsAlike) {
    const Palette pal;
    static const std::regex named(R"(^P[0-9]+$)"), full(R"(^(P[0-9]+) = 10\.00 kN$)");
    for (const char* method : {"method_of_sections", "method_of_joints"}) {
        SCOPED_TRACE(method);
        const auto doc = pratt60_document(method);
        ASSERT_TRUE(doc);
        std::vector<const sch::Figure*> figures;
        if (doc->problem.figure) figures.push_back(&*doc->problem.figure);
        for (const auto& sec : doc->sections)
            for (const auto& step : sec.steps)
                if (step.figure) figures.push_back(&*step.figure);
        int parted = 0;
        for (const sch::Figure* figure : figures) {
            const auto parts = pl::figure_parts(std::make_shared<const sch::Figure>(*figure));
            if (parts.size() < 2) continue;
            SCOPED_TRACE(figure->caption);
            std::vector<std::string> styles;
            for (std::size_t q = 0; q < parts.size(); ++q) {
                // The loads written by name alone, and those in full (a
                // legend of one load, "P59 = 10.00 kN", names one written
                // alone).
                std::set<std::string> alone, in_full;
                for (const Op& op : draw_as_page(*parts[q], 2.0).ops) {
                    std::smatch m;
                    if (op.kind != "text" || op.color != pal.load) continue;
                    if (std::regex_match(op.text, named)) alone.insert(op.text);
                    if (std::regex_match(op.text, m, full)) in_full.insert(m[1].str());
                }
                for (const std::string& name : alone) in_full.erase(name);
                if (alone.empty() && in_full.empty()) continue;
                styles.push_back(in_full.empty() ? "by name" : alone.empty() ? "in full" : "mixed");
                EXPECT_NE(styles.back(), "mixed") << "part " << q + 1;
            }
            if (styles.empty()) continue;
            ++parted;
            for (std::size_t q = 1; q < styles.size(); ++q)
                EXPECT_EQ(styles[q], styles[0]) << "a part writes its loads " << styles[q] << ", the first "
                                                << styles[0];
            EXPECT_EQ(styles[0], "by name") << "their one value given in each part's legend";
        }
        EXPECT_GE(parted, 2);
    }
}

}  // namespace
