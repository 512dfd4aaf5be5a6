// A free body locates a distributed load's resultant as its text measures
// it: along the member from its end i ("\bar{x} = 1.33 m from A").  On an
// inclined member the row of lengths across gives the resultant's place
// across (its horizontal distance, 1.00 m), so the figure, as the PDF draws
// it, gives the distance along the member beside the member as well, from
// the end the text names to the resultant's place, with the text's value.
// Seeded inclined members (rising and falling, end i at either end) under
// uniform, triangular and trapezoidal loads, both ways round, over the
// whole member and over parts of it, are checked against the hand value
// x̄ = a + c (w1 + 2 w2) / (3 (w1 + w2)) for a load w1 → w2 over c from a.
// A crowded rafter (a gable frame's, under several loads: a distributed
// load over the whole of it and others over parts, with a point load
// among them) gives every resultant's distance its text states, finding a
// place for the length where none is free beside the member.
#include "figure_cuts_shared.hpp"

#include "ui_tk/figure_scene.hpp"
#include "ui_tk/document_drawing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <numbers>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ui_tk::figure_render;
using figure_test::FontRecordingCanvas;
using figure_test::Op;
namespace ms = model::structure;
namespace sch = solution::schema;
namespace dt = ui_tk::figure_render::detail;
namespace pl = ui_tk::paged_layout;

struct Inclined {
    std::string name;
    ms::StructuralModel model;
    double xbar;  // the hand value, from end i along the member
};

// One inclined member on a pin and a roller, its end i at its lower or
// upper end, under one distributed load w1 → w2 from a to b.
Inclined seeded_member(std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    const auto integer = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const double L = 0.5 * integer(6, 16);
    const double angle = 5.0 * integer(3, 12) * (integer(0, 1) == 0 ? 1.0 : -1.0);
    const double t = angle * std::numbers::pi / 180.0;
    const ms::Node low(1, 0.0, 0.0), high(2, L * std::cos(t), L * std::sin(t));
    const bool from_low = integer(0, 1) == 0;
    const ms::Member member(1, from_low ? 1 : 2, from_low ? 2 : 1, "auto", false, false, 200e6, 0.01, 80e-6);
    double a = 0.0, b = L;
    if (integer(0, 1) == 0) {
        a = 0.25 * integer(0, static_cast<int>(2.0 * L));
        b = a + 0.25 * integer(4, static_cast<int>(4.0 * (L - a)));
        b = std::min(b, L);
    }
    const int kind = integer(0, 2);  // uniform, triangular, trapezoidal
    double w1 = 2.0 * integer(1, 6), w2 = w1;
    if (kind == 1) w2 = 0.0;
    if (kind == 2) w2 = w1 + 2.0 * integer(1, 4);
    if (kind != 0 && integer(0, 1) == 0) std::swap(w1, w2);
    const double c = b - a;
    const double xbar = a + c * (w1 + 2.0 * w2) / (3.0 * (w1 + w2));
    std::ostringstream name;
    name << "member of " << L << " m at " << angle << " deg, its end i at its " << (from_low ? "left" : "right") << ", "
         << w1 << " -> " << w2 << " kN/m from " << a << " to " << b << " m";
    return {name.str(),
            ms::StructuralModel({low, high}, {member}, {ms::Support(1, "pin"), ms::Support(2, "roller")}, {},
                                {ms::MemberLoad(1, 1, "linear", a, b, 0.0, -1.0, 0.0, w1, w2)}),
            xbar};
}

// Every "\bar{x} = v m from N" of the document's lines.
std::vector<std::pair<double, std::string>> printed_xbars(const sch::SolutionDocument& doc) {
    std::vector<std::pair<double, std::string>> out;
    for (const sch::Section& section : doc.sections)
        for (const sch::Step& step : section.steps)
            for (const sch::Equation& e : step.equations) {
                const std::string head = "\\bar{x} = ";
                if (e.latex.rfind(head, 0) != 0) continue;
                const std::string rest = e.latex.substr(head.size());
                const auto value = core::num::parse_real(rest.substr(0, rest.find('\\')));
                const auto from = rest.find("\\mathrm{from}\\ ");
                if (value && from != std::string::npos)
                    out.push_back({*value, rest.substr(from + std::string("\\mathrm{from}\\ ").size())});
            }
    return out;
}

// The first "\bar{x} = v m from N" of the document's lines.
std::optional<std::pair<double, std::string>> printed_xbar(const sch::SolutionDocument& doc) {
    const auto all = printed_xbars(doc);
    if (all.empty()) return std::nullopt;
    return all.front();
}

TEST(FreeBodyResultant, IsLocatedAlongAnInclinedMemberAsItsTextMeasuresIt) {
    const Palette pal;
    int checked = 0;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        const Inclined c = seeded_member(seed);
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + c.name);
        const sch::DocumentPtr doc = figure_test::cut_figures::solved(c.model);
        ASSERT_TRUE(doc);
        const auto xbar = printed_xbar(*doc);
        ASSERT_TRUE(xbar);
        // (The text's value is the hand value to its two decimals.)
        EXPECT_NEAR(xbar->first, c.xbar, 0.005 + 1e-9);
        const std::string printed = core::num::fixed_display(xbar->first, 2) + " m";
        // (The free body draws the load by its resultant.)
        const sch::Figure* fbd = nullptr;
        for (const sch::Figure* f : test_support::figures_of(*doc))
            if (f->kind == "fbd" && !fbd) fbd = f;
        ASSERT_TRUE(fbd);
        const Scene scene = read_scene(fbd->scene.value());
        ASSERT_EQ(scene.loads.size(), 1u);
        ASSERT_TRUE(scene.loads[0].dashed);
        // The end the text measures from, and the other.
        const SceneMember& m = scene.members.at(0);
        ASSERT_EQ(m.i, xbar->second);
        const figure_test::DocumentDrawn drawing = figure_test::draw_as_document(*fbd);
        // (QV_RESULTANTS_PNG=<folder>: the figures as the PDF draws them,
        // to be looked at.)
        if (const char* folder = std::getenv("QV_RESULTANTS_PNG"); folder != nullptr && *folder != 0)
            figure_test::write_document_png(folder, "seed_" + std::to_string(seed), *fbd);
        // (The view as the corpus's document checks take it: the canvas
        // less the band of notes under the figure.)
        const int W = drawing.canvas_w, H = drawing.drawing_h();
        const View view(as_drawn(scene, W, H, 2.0), W, H, 2.0);
        const Pt pi = view.p(view.at_node(m.i)), pj = view.p(view.at_node(m.j));
        const double L_px = std::hypot(pj.x - pi.x, pj.y - pi.y);
        const double L = std::hypot(view.at_node(m.j).x - view.at_node(m.i).x, view.at_node(m.j).y - view.at_node(m.i).y);
        const Pt u{(pj.x - pi.x) / L_px, (pj.y - pi.y) / L_px};
        // A line in the dimensions' colour along the member, from beside
        // end i to beside the resultant's place, and its length written.
        const auto& ops = drawing.ops;
        bool line = false, written = false;
        for (const Op& op : ops) {
            if (op.kind == "text" && op.color == pal.dim && op.text == printed) written = true;
            if (op.kind != "line" || op.color != pal.dim || op.pts.size() != 2) continue;
            const Pt p = op.pts[0], q = op.pts[1];
            const double len = std::hypot(q.x - p.x, q.y - p.y);
            if (len < 4.0) continue;
            // (Parallel to the member.)
            if (std::fabs(((q.x - p.x) * u.y - (q.y - p.y) * u.x) / len) > 1e-3) continue;
            // (Its ends along the member, in metres from end i.)
            const auto along = [&](Pt r) { return ((r.x - pi.x) * u.x + (r.y - pi.y) * u.y) / L_px * L; };
            const double e0 = std::min(along(p), along(q)), e1 = std::max(along(p), along(q));
            if (std::fabs(e0) <= 0.02 && std::fabs(e1 - c.xbar) <= 0.02) line = true;
        }
        EXPECT_TRUE(line) << "no length along the member from " << m.i << " to the resultant at " << c.xbar << " m";
        EXPECT_TRUE(written) << "no \"" << printed << "\" written";
        ++checked;
    }
    EXPECT_EQ(checked, 40);
}

}  // namespace

// A gable frame on a pin and a roller, its ridge off the middle, one
// rafter crowded: a distributed load over the whole of it (down, or
// across as wind), others over parts of it (uniform, triangular or
// trapezoidal), a point load among them; now and then a load on the other
// rafter too.  The crowded rafter's end i at its eaves or at the ridge.
struct Gable {
    std::string name;
    ms::StructuralModel model;
};

Gable seeded_gable(std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    const auto integer = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const double span = 0.5 * integer(12, 24), h = 0.5 * integer(6, 10), rise = 0.5 * integer(3, 8);
    const double xr = span * 0.05 * integer(7, 13);
    const bool left = integer(0, 1) == 0;  // the crowded rafter: the left one
    const bool from_ridge = integer(0, 1) == 0;
    std::vector<ms::Node> nodes{{1, 0.0, 0.0}, {2, 0.0, h}, {3, xr, h + rise}, {4, span, h}, {5, span, 0.0}};
    const auto bar = [](int id, int i, int j) { return ms::Member(id, i, j, "auto", false, false, 200e6, 0.01, 80e-6); };
    const int eaves = left ? 2 : 4, other_eaves = left ? 4 : 2;
    std::vector<ms::Member> members{bar(1, 1, 2), from_ridge ? bar(2, 3, eaves) : bar(2, eaves, 3), bar(3, 3, other_eaves),
                                    bar(4, 4, 5)};
    const double L = std::hypot(left ? xr : span - xr, rise);
    const double quarter = 0.25;
    const auto at = [&](double lo, double hi) {
        return quarter * integer(static_cast<int>(std::ceil(lo / quarter)), static_cast<int>(std::floor(hi / quarter)));
    };
    std::vector<ms::MemberLoad> loads;
    std::ostringstream name;
    name << "gable of " << span << " m, " << h << " m columns, ridge " << rise << " m up at " << xr << " m; the "
         << (left ? "left" : "right") << " rafter (" << L << " m) crowded, its end i at the "
         << (from_ridge ? "ridge" : "eaves") << ":";
    const auto add = [&](int member, double a, double b, double dx, double dy, double w1, double w2) {
        loads.emplace_back(static_cast<int>(loads.size()) + 1, member, "linear", a, b, dx, dy, 0.0, w1, w2);
        name << " " << w1 << " -> " << w2 << " kN/m (" << dx << ", " << dy << ") " << a << " to " << b << " m;";
    };
    const bool wind = integer(0, 2) == 0;
    const double w = 2.0 * integer(1, 5);
    add(2, 0.0, L, wind ? (left ? 1.0 : -1.0) : 0.0, wind ? 0.0 : -1.0, w, w);
    for (int k = 0, n = integer(1, 2); k < n; ++k) {
        const double a = at(0.0, 0.6 * L), b = std::min(L, a + at(1.0, L - a));
        const int kind = integer(0, 2);  // uniform, triangular, trapezoidal
        double w1 = 2.0 * integer(1, 6), w2 = kind == 0 ? w1 : kind == 1 ? 0.0 : w1 + 2.0 * integer(1, 4);
        if (kind != 0 && integer(0, 1) == 0) std::swap(w1, w2);
        add(2, a, b, 0.0, -1.0, w1, w2);
    }
    const double p = at(0.2 * L, 0.8 * L);
    loads.emplace_back(static_cast<int>(loads.size()) + 1, 2, "point", p, std::nullopt, 0.0, -1.0, 2.0 * integer(3, 10));
    name << " a point load at " << p << " m";
    if (integer(0, 1) == 0) add(3, 0.0, std::hypot(left ? span - xr : xr, rise), 0.0, -1.0, w, w);
    return {name.str(), ms::StructuralModel(nodes, members, {ms::Support(1, "pin"), ms::Support(5, "roller")}, {}, loads)};
}

TEST(FreeBodyResultant, EveryResultantOnACrowdedRafterIsLocatedAsItsTextStates) {
    const Palette pal;
    constexpr double s = 2.0;
    int located = 0;
    for (std::uint64_t seed = 1; seed <= 24; ++seed) {
        const Gable g = seeded_gable(seed);
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + g.name);
        const sch::DocumentPtr doc = figure_test::cut_figures::solved(g.model);
        ASSERT_TRUE(doc);
        const auto stated = printed_xbars(*doc);
        int figure = 0;
        for (const sch::Figure* fig : test_support::figures_of(*doc)) {
            if (fig->kind != "fbd") continue;
            ++figure;
            const Scene scene = read_scene(fig->scene.value());
            const pl::FigureBlock block(std::make_shared<const sch::Figure>(*fig));
            const RenderOptions options{.document = true, .max_width = pl::FIGURE_MAX_W,
                                        .max_height = pl::figure_room(block.h())};
            auto [canvas, band] = dt::render_on(
                fig->scene.value(), block.w(), block.h(), s, fig->highlights,
                [](int cw, int ch) { return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch)); }, nullptr, options);
            if (const char* folder = std::getenv("QV_RESULTANTS_PNG"); folder != nullptr && *folder != 0) {
                const std::string png = platform::gfx::png_bytes(
                    render(fig->scene.value(), block.w(), block.h(), s, fig->highlights, options));
                if (std::FILE* fp = std::fopen((std::string(folder) + "/gable_" + std::to_string(seed) + "_" + std::to_string(figure) + ".png").c_str(), "wb")) {
                    std::fwrite(png.data(), 1, png.size(), fp);
                    std::fclose(fp);
                }
            }
            const int W = canvas->width(), H = canvas->height() - band;
            const View view(as_drawn(scene, W, H, s), W, H, s);
            const auto& ops = static_cast<const FontRecordingCanvas&>(*canvas).ops;
            for (const SceneLoad& ld : scene.loads) {
                if (!ld.dashed || !ld.member || !ld.a) continue;
                const auto it = std::find_if(scene.members.begin(), scene.members.end(),
                                             [&](const SceneMember& m) { return m.key == *ld.member; });
                ASSERT_NE(it, scene.members.end());
                const Pt ei = view.at_node(it->i), ej = view.at_node(it->j);
                const double L = std::hypot(ej.x - ei.x, ej.y - ei.y);
                // The text states the resultant's distance from end i.
                const bool said = std::any_of(stated.begin(), stated.end(), [&](const auto& x) {
                    return x.second == it->i && std::fabs(x.first - *ld.a) <= 0.005 + 1e-9;
                });
                EXPECT_TRUE(said) << "the resultant on " << it->key << " at " << *ld.a << " m from " << it->i
                                  << " is not stated";
                // (Where the row's length across reads as the one along,
                // the row locates it.)
                const std::string printed = core::num::fixed_display(*ld.a, 2) + " m";
                if (core::num::fixed_display(*ld.a * std::fabs(ej.x - ei.x) / L, 2) + " m" == printed) continue;
                const Pt pi = view.p(ei), pj = view.p(ej);
                const double L_px = std::hypot(pj.x - pi.x, pj.y - pi.y);
                const Pt u{(pj.x - pi.x) / L_px, (pj.y - pi.y) / L_px};
                const auto along = [&](Pt r) { return ((r.x - pi.x) * u.x + (r.y - pi.y) * u.y) / L_px * L; };
                // Its length's line: in the dimensions' colour along the
                // member, from beside end i to beside the resultant.
                std::optional<std::pair<Pt, Pt>> line;
                for (const Op& op : ops) {
                    if (op.kind != "line" || op.color != pal.dim || op.pts.size() != 2) continue;
                    const Pt p = op.pts[0], q = op.pts[1];
                    const double len = std::hypot(q.x - p.x, q.y - p.y);
                    if (len < 4.0 || std::fabs(((q.x - p.x) * u.y - (q.y - p.y) * u.x) / len) > 1e-3) continue;
                    const double e0 = std::min(along(p), along(q)), e1 = std::max(along(p), along(q));
                    if (std::fabs(e0) <= 0.02 && std::fabs(e1 - *ld.a) <= 0.02) line = {p, q};
                }
                if (!line) {
                    ADD_FAILURE() << "no length along " << it->key << " from " << it->i << " to the resultant at "
                                  << *ld.a << " m";
                    continue;
                }
                // Its value by that line (within 14 px), or on a leader
                // from it: a line of its colour from beside the text to it.
                bool by_line = false;
                for (const Op& t : ops) {
                    if (t.kind != "text" || t.color != pal.dim || t.text != printed) continue;
                    if (figure_test::box_to_segment(t.box, line->first, line->second) <= 14.0 * s) by_line = true;
                    for (const Op& l : ops)
                        if (l.kind == "line" && l.color == pal.dim && l.pts.size() == 2)
                            for (int e = 0; e < 2; ++e)
                                if (figure_test::distance(t.box, l.pts[e]) <= 4.0 * s &&
                                    figure_test::to_segment(l.pts[1 - e], line->first, line->second) <= 1.5)
                                    by_line = true;
                }
                EXPECT_TRUE(by_line) << "the length along " << it->key << " to the resultant at " << *ld.a
                                     << " m has no \"" << printed << "\" by it";
                ++located;
            }
        }
    }
    // (Most rafters' resultants are located along them.)
    EXPECT_GT(located, 24);
}
