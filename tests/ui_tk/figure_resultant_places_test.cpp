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
#include "figure_cuts_shared.hpp"

#include "ui_tk/figure_scene.hpp"

#include <gtest/gtest.h>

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

// The number after "\bar{x} = " in the document's lines, and the letter
// after "from".
std::optional<std::pair<double, std::string>> printed_xbar(const sch::SolutionDocument& doc) {
    for (const sch::Section& section : doc.sections)
        for (const sch::Step& step : section.steps)
            for (const sch::Equation& e : step.equations) {
                const std::string head = "\\bar{x} = ";
                if (e.latex.rfind(head, 0) != 0) continue;
                const std::string rest = e.latex.substr(head.size());
                const auto value = core::num::parse_real(rest.substr(0, rest.find('\\')));
                const auto from = rest.find("\\mathrm{from}\\ ");
                if (!value || from == std::string::npos) continue;
                return std::pair{*value, rest.substr(from + std::string("\\mathrm{from}\\ ").size())};
            }
    return std::nullopt;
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
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*fbd));
        auto [canvas, band] = dt::render_on(
            fbd->scene.value(), block.w(), block.h(), 2.0, fbd->highlights,
            [](int cw, int ch) { return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch)); }, nullptr,
            RenderOptions{.document = true, .max_width = pl::FIGURE_MAX_W, .max_height = pl::figure_room(block.h())});
        // (QV_RESULTANTS_PNG=<folder>: the figures as the PDF draws them,
        // to be looked at.)
        if (const char* folder = std::getenv("QV_RESULTANTS_PNG"); folder != nullptr && *folder != 0) {
            const std::string png = platform::gfx::png_bytes(
                render(fbd->scene.value(), block.w(), block.h(), 2.0, fbd->highlights,
                       {.document = true, .max_width = pl::FIGURE_MAX_W, .max_height = pl::figure_room(block.h())}));
            if (std::FILE* fp = std::fopen((std::string(folder) + "/seed_" + std::to_string(seed) + ".png").c_str(), "wb")) {
                std::fwrite(png.data(), 1, png.size(), fp);
                std::fclose(fp);
            }
        }
        // (The view as the corpus's document checks take it: the canvas
        // less the band of notes under the figure.)
        const int W = canvas->width(), H = canvas->height() - band;
        const View view(as_drawn(scene, W, H, 2.0), W, H, 2.0);
        const Pt pi = view.p(view.at_node(m.i)), pj = view.p(view.at_node(m.j));
        const double L_px = std::hypot(pj.x - pi.x, pj.y - pi.y);
        const double L = std::hypot(view.at_node(m.j).x - view.at_node(m.i).x, view.at_node(m.j).y - view.at_node(m.i).y);
        const Pt u{(pj.x - pi.x) / L_px, (pj.y - pi.y) / L_px};
        // A line in the dimensions' colour along the member, from beside
        // end i to beside the resultant's place, and its length written.
        const auto& ops = static_cast<const FontRecordingCanvas&>(*canvas).ops;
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
