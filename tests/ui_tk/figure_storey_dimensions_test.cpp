// A sideways load's arrow at a storey starts clear of the ticks of the
// storeys' dimension line beside it: an arrow starting on a tick reads as
// part of the dimension.  Checked on the problem figures of storey frames
// at the sizes the program draws them.
#include "ui_tk/figure_render_detail.hpp"

#include "app/commands.hpp"
#include "core/numtext.hpp"
#include "draw/template_insert.hpp"
#include "solution/equations.hpp"
#include "solution/labels.hpp"
#include "solution/scenes.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/structures.hpp"
#include "support/worked_solutions.hpp"
#include "ui_tk/figure_canvas.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/paged_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace ui_tk::figure_render;
namespace ac = app::commands;
namespace sch = solution::schema;
namespace pl = ui_tk::paged_layout;

class StoreyDimensions : public ::testing::TestWithParam<int> {};

TEST_P(StoreyDimensions, SidewaysLoadsStartClearOfTheTicks) {
    const int n = GetParam();
    const auto model = test_support::storey_frame(n, n, 3.5, 6.0, 8.0, 15.0);
    const auto doc = test_support::worked_solution(model);
    ASSERT_TRUE(doc);
    const sch::Figure* f = test_support::figures_of(*doc).front();
    const Palette pal;
    std::ostringstream out;
    const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
    for (const auto& [w, h] : {std::pair{620, 330}, std::pair{880, 420}, std::pair{block.w(), block.h()}})
        for (double s : {0.75, 1.0, 2.0}) {
            auto [canvas, band] = detail::render_on(f->scene.value(), w, h, s, f->highlights, [](int cw, int ch) {
                return std::unique_ptr<Canvas>(new figure_test::FontRecordingCanvas(cw, ch));
            });
            const auto& ops = static_cast<const figure_test::FontRecordingCanvas&>(*canvas).ops;
            // The ticks: short level lines of the dimension colour; the
            // shafts: level lines of the load colour.
            std::vector<std::pair<Pt, Pt>> ticks, shafts;
            for (const figure_test::Op& op : ops) {
                if (op.kind != "line" || std::fabs(op.pts[0].y - op.pts[1].y) > 0.5) continue;
                const double len = std::fabs(op.pts[0].x - op.pts[1].x);
                if (op.color == pal.dim && len <= 15.0 * s) ticks.push_back({op.pts[0], op.pts[1]});
                if (op.color == pal.load && len > 10.0 * s) shafts.push_back({op.pts[0], op.pts[1]});
            }
            for (const auto& [p, q] : shafts) {
                const Pt tail = p.x < q.x ? p : q;
                for (const auto& [u, v] : ticks) {
                    if (std::fabs(u.y - tail.y) > 1.0) continue;
                    const double gap = tail.x - std::max(u.x, v.x);
                    if (gap < 3.0 * s && tail.x > std::min(u.x, v.x) - 3.0 * s)
                        out << "  at " << w << " x " << h << " scale " << s << ": an arrow starts "
                            << std::lround(gap) << " px from a tick\n";
                }
            }
        }
    EXPECT_EQ(out.str(), "") << n << " storeys";
}

INSTANTIATE_TEST_SUITE_P(Frames, StoreyDimensions, ::testing::Values(2, 3, 4));

}  // namespace

// ---------------------------------------------------------------------------
// The chains of bays and storeys: one style at every size.  Where each
// spacing of a run of equal ones has room for its label each is given;
// else the run is one dimension "n × s" over its whole length, ticked at
// its ends and at the supports it passes.  Checked on frames drawn as the
// page and the Diagrams tab draw them.

namespace {

namespace ms = model::structure;

// Columns at the levels `xs`, floors at the levels `ys` (ys[0] the bases,
// fixed), 10 kN sideways at each floor's left joint and 10 kN/m on every
// beam: the moment frame the templates make, with any bays and storeys.
ms::StructuralModel grid_frame(const std::vector<double>& xs, const std::vector<double>& ys) {
    std::vector<ms::Node> nodes;
    std::vector<ms::Member> members;
    std::vector<ms::Support> supports;
    std::vector<ms::NodalLoad> loads;
    std::vector<ms::MemberLoad> member_loads;
    const int cols = static_cast<int>(xs.size());
    const auto id = [cols](std::size_t lv, int c) { return static_cast<int>(lv) * cols + c + 1; };
    for (std::size_t lv = 0; lv < ys.size(); ++lv)
        for (int c = 0; c < cols; ++c) nodes.emplace_back(id(lv, c), xs[static_cast<std::size_t>(c)], ys[lv]);
    int mid = 1, lid = 1;
    for (std::size_t lv = 0; lv + 1 < ys.size(); ++lv)
        for (int c = 0; c < cols; ++c) members.push_back(test_support::beam_member(mid++, id(lv, c), id(lv + 1, c)));
    for (std::size_t lv = 1; lv < ys.size(); ++lv)
        for (int c = 0; c + 1 < cols; ++c) {
            member_loads.push_back(test_support::udl(lid++, mid, xs[static_cast<std::size_t>(c) + 1] - xs[static_cast<std::size_t>(c)], 10.0));
            members.push_back(test_support::beam_member(mid++, id(lv, c), id(lv, c + 1)));
        }
    for (int c = 0; c < cols; ++c) supports.emplace_back(id(0, c), "fixed");
    lid = 1;
    for (std::size_t lv = 1; lv < ys.size(); ++lv) loads.emplace_back(lid++, id(lv, 0), 10.0, 0.0, 0.0);
    return ms::StructuralModel(nodes, members, supports, loads, member_loads);
}

// The frame the Moment Frame (Multi-Storey) template lays out, 6 m bays
// and 3.5 m storeys about its base's centre, with grid_frame's loads.
ms::StructuralModel template_frame(int bays, int storeys) {
    const draw::FrameLayout layout = draw::frame_layout(
        "Moment Frame (Multi-Storey)",
        {{"bay", 6.0}, {"height", 3.5}, {"bays", static_cast<double>(bays)}, {"storeys", static_cast<double>(storeys)}});
    std::vector<ms::Node> nodes;
    std::vector<ms::Member> members;
    std::vector<ms::Support> supports;
    std::vector<ms::NodalLoad> loads;
    std::vector<ms::MemberLoad> member_loads;
    for (std::size_t k = 0; k < layout.nodes.size(); ++k)
        nodes.emplace_back(static_cast<int>(k) + 1, layout.nodes[k].x, layout.nodes[k].y);
    int mid = 1, lid = 1;
    for (const auto& [i, j] : layout.members) {
        const auto &a = layout.nodes[static_cast<std::size_t>(i)], &b = layout.nodes[static_cast<std::size_t>(j)];
        if (a.y == b.y) member_loads.push_back(test_support::udl(lid++, mid, std::fabs(b.x - a.x), 10.0));
        members.push_back(test_support::beam_member(mid++, i + 1, j + 1));
    }
    for (int b : layout.bases) supports.emplace_back(b + 1, "fixed");
    lid = 1;
    for (std::size_t k = 0; k < layout.nodes.size(); ++k)
        if (layout.nodes[k].x == -3.0 * bays && layout.nodes[k].y > 0.0)
            loads.emplace_back(lid++, static_cast<int>(k) + 1, 10.0, 0.0, 0.0);
    return ms::StructuralModel(nodes, members, supports, loads, member_loads);
}

// Levels from 0: the spacings given, each `times` times over.
std::vector<double> levels(const std::vector<std::pair<double, int>>& spacings) {
    std::vector<double> out{0.0};
    for (const auto& [a, n] : spacings)
        for (int k = 0; k < n; ++k) out.push_back(out.back() + a);
    return out;
}

sch::Figure problem_figure(const ms::StructuralModel& model) {
    const auto labels = solution::labels::make_labels(model);
    const auto lbl = solution::equations::load_labels(model, &labels);
    return sch::Figure{"structure", sch::FigureScene(solution::scenes::structure_scene(model, labels, lbl)),
                       "Figure 1. The frame and its loads."};
}

// A dimension's label read back: its count (1 for a single length) and
// length ("25 × 3.50 m": 25, 3.5).
struct Read {
    int n = 0;
    double a = 0.0;
};
std::optional<Read> read_label(const std::string& label) {
    const std::string times = " \u00d7 ";
    const auto at = label.find(times);
    const std::string count = at == std::string::npos ? "1" : label.substr(0, at);
    const std::string rest = at == std::string::npos ? label : label.substr(at + times.size());
    const auto sp = rest.find(' ');
    const auto n = core::num::parse_real(count);
    const auto a = core::num::parse_real(rest.substr(0, sp));
    if (!n || !a || sp == std::string::npos || rest.substr(sp) != " m") return std::nullopt;
    return Read{static_cast<int>(*n), *a};
}

// What is wrong with the chains of one figure at one size, a line each.
std::string chain_faults(const sch::Figure& f, int w, int h, double s) {
    std::ostringstream out;
    const Scene scene = read_scene(f.scene.value());
    const View view(scene, static_cast<int>(std::trunc(w * s)), static_cast<int>(std::trunc(h * s)), s);
    const FontMeasurer fonts;
    // (As the figure gives them: every length on its own.)
    const std::vector<SceneDimension> shown = detail::dimension_groups(scene, view, s, fonts, {}, true);
    for (const char* axis : {"x", "y"}) {
        const bool x = std::string(axis) == "x";
        std::vector<double> joints;
        for (const SceneNode& n : scene.nodes) joints.push_back(x ? n.x : n.y);
        std::vector<double> supports;
        for (const SceneSupport& sup : scene.supports) supports.push_back(x ? view.at_node(sup.node).x : view.at_node(sup.node).y);
        const double lo = *std::min_element(joints.begin(), joints.end()), hi = *std::max_element(joints.begin(), joints.end());
        const auto near = [&](double a, double b) { return std::fabs(a - b) <= 1e-9 * (hi - lo); };
        const auto is_joint = [&](double v) { return std::any_of(joints.begin(), joints.end(), [&](double j) { return near(j, v); }); };
        std::vector<const SceneDimension*> chain;
        for (const SceneDimension& d : shown)
            if (d.axis == axis) chain.push_back(&d);
        if (chain.empty()) {
            if (hi > lo) out << axis << ": no chain\n";
            continue;
        }
        // One chain from the lowest joint to the highest, no gap and no
        // length twice, its labels adding up to the whole.
        double at = lo, total = 0.0, rounding = 0.0;
        std::vector<double> ticked;
        for (const SceneDimension* d : chain) {
            if (!near(d->from, at)) out << axis << ": " << d->label << " starts at " << d->from << ", not " << at << "\n";
            at = d->to;
            for (double t : {d->from, d->to}) ticked.push_back(t);
            ticked.insert(ticked.end(), d->ticks.begin(), d->ticks.end());
            const auto r = read_label(d->label);
            if (!r) {
                out << axis << ": unreadable label " << d->label << "\n";
                continue;
            }
            // Each label true as printed: n × a is the length within the
            // rounding of a to two decimals.
            if (std::fabs(r->n * r->a - (d->to - d->from)) > r->n * 0.005 + 1e-9)
                out << axis << ": " << d->label << " over " << d->to - d->from << "\n";
            total += r->n * r->a;
            rounding += r->n * 0.005;
            // A run is given over all of it: "n × a" from the first of its
            // equal lengths to the last.
            if (r->n > 1) {
                int run = 0;
                for (const SceneDimension& g : scene.dimensions)
                    if (g.axis == axis && g.from >= d->from - 1e-9 && g.to <= d->to + 1e-9) {
                        ++run;
                        if (g.label != d->label.substr(d->label.find(" \u00d7 ") + 4)) out << axis << ": " << d->label << " over " << g.label << "\n";
                    }
                if (run != r->n) out << axis << ": " << d->label << " over " << run << " lengths\n";
                const auto before = std::find_if(scene.dimensions.begin(), scene.dimensions.end(),
                                                 [&](const SceneDimension& g) { return g.axis == axis && near(g.to, d->from); });
                const auto after = std::find_if(scene.dimensions.begin(), scene.dimensions.end(),
                                                [&](const SceneDimension& g) { return g.axis == axis && near(g.from, d->to); });
                const std::string a = d->label.substr(d->label.find(" \u00d7 ") + 4);
                if ((before != scene.dimensions.end() && before->label == a) || (after != scene.dimensions.end() && after->label == a))
                    out << axis << ": " << d->label << " leaves out part of its run\n";
            }
        }
        if (!near(at, hi)) out << axis << ": the chain ends at " << at << ", not " << hi << "\n";
        if (std::fabs(total - (hi - lo)) > rounding + 1e-9) out << axis << ": the labels add up to " << total << ", not " << hi - lo << "\n";
        // Every tick at a joint, and a tick at every support.
        for (double t : ticked)
            if (!is_joint(t)) out << axis << ": a tick at " << t << ", at no joint\n";
        for (double v : supports)
            if (std::none_of(ticked.begin(), ticked.end(), [&](double t) { return near(t, v); }))
                out << axis << ": no tick at the support at " << v << "\n";
        // Where one length has room for its label, it is given alone: no
        // run is grouped where its lengths each have room.
        for (const SceneDimension* d : chain) {
            if (d->label.find(" \u00d7 ") == std::string::npos) continue;
            SceneDimension one = *d;
            one.label = d->label.substr(d->label.find(" \u00d7 ") + 4);
            const double px = x ? std::fabs(view.p(d->to, 0).x - view.p(d->from, 0).x) / read_label(d->label)->n
                                : std::fabs(view.p(0, d->to).y - view.p(0, d->from).y) / read_label(d->label)->n;
            const double room = x ? fonts.metrics({11.0 * s, "serif", "regular"}, one.label).advance + 10.0 * s : 16.0 * s;
            if (px >= room) out << axis << ": " << d->label << " groups lengths of " << px << " px with room for their labels\n";
        }
    }
    // As drawn: each dimension's label once, and each end or tick of a
    // chain where a joint stands.
    auto [canvas, band] = detail::render_on(f.scene.value(), w, h, s, f.highlights, [](int cw, int ch) {
        return std::unique_ptr<Canvas>(new figure_test::FontRecordingCanvas(cw, ch));
    });
    (void)band;
    const auto& ops = static_cast<const figure_test::FontRecordingCanvas&>(*canvas).ops;
    const Palette pal;
    for (const SceneDimension& d : shown)
        if (std::count_if(ops.begin(), ops.end(), [&](const figure_test::Op& op) { return op.kind == "text" && op.text == d.label; }) < 1)
            out << d.label << " not drawn\n";
    const std::optional<double> row = detail::dimension_row_y(view, scene, s);
    std::vector<double> xs_px, ys_px;
    for (const SceneNode& n : scene.nodes) {
        xs_px.push_back(view.p(n.x, n.y).x);
        ys_px.push_back(view.p(n.x, n.y).y);
    }
    const auto at_one = [](const std::vector<double>& px, double v) {
        return std::any_of(px.begin(), px.end(), [&](double j) { return std::fabs(j - v) < 1e-6; });
    };
    for (const figure_test::Op& op : ops) {
        if (op.kind != "line" || op.color != pal.dim || !row) continue;
        const Pt a = op.pts[0], b = op.pts[1];
        // A tick of the row: an upright line through or below it.
        if (std::fabs(a.x - b.x) < 1e-6 && std::fabs(a.y - b.y) <= 16.0 * s && std::max(a.y, b.y) >= *row &&
            !at_one(xs_px, a.x))
            out << "a tick drawn at x = " << a.x << " px, at no joint\n";
        // A tick of the storeys: a short level line off the row.
        if (std::fabs(a.y - b.y) < 1e-6 && std::fabs(a.x - b.x) <= 16.0 * s && std::fabs(a.y - *row) > 1e-6 &&
            !at_one(ys_px, a.y))
            out << "a tick drawn at y = " << a.y << " px, at no joint\n";
    }
    return out.str();
}

struct FrameCase {
    std::string name;
    ms::StructuralModel model;
    // At the Diagrams tab's 880 x 420 at 100%: the chains' labels, bays
    // then storeys (empty: not checked there).
    std::vector<std::string> viewer{};
};

std::vector<FrameCase> frame_cases() {
    std::vector<FrameCase> out;
    for (int bays = 1; bays <= 40; ++bays)
        out.push_back({std::to_string(bays) + " bays of 6 m", grid_frame(levels({{6.0, bays}}), levels({{3.5, 3}}))});
    out[0].viewer = {"6.00 m", "3.50 m", "3.50 m", "3.50 m"};
    // 40 bays (240 m) across about 3.3 px/m: a storey is some 12 px, too
    // little for its label (16 px), and a bay 20 px.
    out[39].viewer = {"40 \u00d7 6.00 m", "3 \u00d7 3.50 m"};
    out.push_back({"bays 6, 6, 8, 6", grid_frame(levels({{6.0, 2}, {8.0, 1}, {6.0, 1}}), levels({{3.5, 2}})),
                   {"6.00 m", "6.00 m", "8.00 m", "6.00 m", "3.50 m", "3.50 m"}});
    out.push_back({"the template at 30 bays by 25 storeys", template_frame(30, 25), {"30 \u00d7 6.00 m", "25 \u00d7 3.50 m"}});
    for (int n : {2, 5, 12, 24, 40})
        out.push_back({"a 4.5 m ground storey and " + std::to_string(n) + " of 3.5 m",
                       grid_frame(levels({{6.0, 3}}), levels({{4.5, 1}, {3.5, n}}))});
    // 144.5 m high in about 330 px: a bay is some 14 px, the ground storey
    // 10 px, which keeps its own label beside the run above it.
    out.back().viewer = {"3 \u00d7 6.00 m", "4.50 m", "40 \u00d7 3.50 m"};
    return out;
}

TEST(StoreyChains, EveryChainTicksItsJointsAndAddsUpToTheWhole) {
    for (const FrameCase& c : frame_cases()) {
        SCOPED_TRACE(c.name);
        const sch::Figure f = problem_figure(c.model);
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(f));
        std::vector<std::tuple<int, int, double>> sizes{{block.w(), block.h(), 1.0}, {block.w(), block.h(), 2.0},
                                                        {620, 330, 1.0}};
        for (double zoom : {0.5, 1.0, 2.0, 3.125}) sizes.emplace_back(880, 420, zoom);
        for (const auto& [w, h, s] : sizes) {
            EXPECT_EQ(chain_faults(f, w, h, s), "") << "at " << w << " x " << h << " scale " << s;
            // QV_FIGURE_PNG=<folder> writes each figure there, to be looked at.
            if (const char* dump = std::getenv("QV_FIGURE_PNG"); dump != nullptr && *dump != 0)
                figure_test::write_figure_png(dump, "chains " + c.name + " " + std::to_string(w) + " x" + std::to_string(s), f, w,
                                              h, s);
        }
        if (c.viewer.empty()) continue;
        const Scene scene = read_scene(f.scene.value());
        std::vector<std::string> got;
        for (const SceneDimension& d : detail::dimension_groups(scene, View(scene, 880, 420, 1.0), 1.0, FontMeasurer(), {}, true))
            got.push_back(d.label);
        EXPECT_EQ(got, c.viewer);
    }
}

}  // namespace
