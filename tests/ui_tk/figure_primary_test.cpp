// The force method's primary structure is drawn as released: a support
// whose reactions are all redundants is no support and has no reactions
// drawn, the one that remains keeps its symbol and reactions; and a unit
// case's load arrow keeps off its moment diagram.  Checked on a propped
// cantilever, a fixed-fixed beam and a portal frame, each released at B.
//
// QV_PRIMARY_PNG=<folder> writes the figures there at the PDF's scale.
#include "ui_tk/figure_render.hpp"

#include "app/commands.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/paged_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ui_tk::figure_render;
namespace ac = app::commands;
namespace ms = model::structure;
namespace sch = solution::schema;
namespace pl = ui_tk::paged_layout;

ms::Member bar(int id, int i, int j) { return ms::Member(id, i, j, "auto", false, false, 200e6, 0.01, 80e-6); }

struct Case {
    std::string name;
    ms::StructuralModel model;
};

std::vector<Case> cases() {
    return {
        {"propped cantilever",
         ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 4, 0)}, {bar(1, 1, 2)},
                             {ms::Support(1, "fixed"), ms::Support(2, "roller")}, {},
                             {ms::MemberLoad(1, 1, "linear", 0.0, 4.0, 0.0, -1.0, 0.0, 17.0, 17.0)})},
        {"fixed-fixed beam",
         ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 8, 0)}, {bar(1, 1, 2)},
                             {ms::Support(1, "fixed"), ms::Support(2, "fixed")}, {},
                             {ms::MemberLoad(1, 1, "linear", 0.0, 8.0, 0.0, -1.0, 0.0, 12.0, 12.0)})},
        {"portal frame",
         ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 0, 4), ms::Node(3, 6, 4), ms::Node(4, 6, 0)},
                             {bar(1, 1, 2), bar(2, 2, 3), bar(3, 4, 3)},
                             {ms::Support(1, "fixed"), ms::Support(4, "fixed")}, {ms::NodalLoad(1, 2, 15.0, 0.0)},
                             {ms::MemberLoad(1, 2, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 8.0, 8.0)})},
    };
}

// Whether point p lies inside polygon poly.
bool inside(Pt p, const std::vector<Pt>& poly) {
    bool in = false;
    for (std::size_t a = 0, c = poly.size() - 1; a < poly.size(); c = a++)
        if ((poly[a].y > p.y) != (poly[c].y > p.y) &&
            p.x < (poly[c].x - poly[a].x) * (p.y - poly[a].y) / (poly[c].y - poly[a].y) + poly[a].x)
            in = !in;
    return in;
}

class PrimaryStructure : public ::testing::TestWithParam<std::size_t> {};

// The primary structure keeps the supports and reactions the redundants
// leave (the fixed end at A, whose Ax, Ay and MA it shows) and draws no
// support or reaction where every reaction is a redundant (B); each unit
// case's load arrow stays off the bands of its moment diagram.
TEST_P(PrimaryStructure, TheReleasedSupportIsDrawnAsReleased) {
    const Case c = cases()[GetParam()];
    const auto cls = ac::classify(c.model);
    const auto run = ac::run_analysis(c.model, "force_method", std::nullopt, std::nullopt, cls);
    ASSERT_TRUE(run->ok) << run->message;
    const auto doc = ac::build_solution(c.model, *run, "student", cls);
    const Palette pal;
    int index = 0, primary = 0, unit = 0;
    std::ostringstream out;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        ++index;
        if (f->kind != "primary_structure" && f->kind != "unit_load") continue;
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        if (const char* folder = std::getenv("QV_PRIMARY_PNG"); folder != nullptr && *folder != 0) {
            const std::string png = platform::gfx::png_bytes(render(f->scene.value(), block.w(), block.h(), 2.0));
            const std::string file =
                std::string(folder) + "/primary" + std::to_string(GetParam()) + "_" + std::to_string(index) + ".png";
            if (std::FILE* fp = std::fopen(file.c_str(), "wb")) {
                std::fwrite(png.data(), 1, png.size(), fp);
                std::fclose(fp);
            }
        }
        const Scene scene = read_scene(f->scene.value());
        if (f->kind == "primary_structure") {
            ++primary;
            std::set<std::string> supported, reacting;
            for (const SceneSupport& sp : scene.supports) supported.insert(sp.node + ":" + sp.kind);
            for (const SceneReaction& r : scene.reactions) reacting.insert(r.label.value_or(""));
            EXPECT_EQ(supported, std::set<std::string>{"A:fixed"}) << c.name;
            EXPECT_EQ(reacting, (std::set<std::string>{"Ax", "Ay", "MA"})) << c.name;
            continue;
        }
        ++unit;
        for (const auto& [w, h] : {std::pair{620, 330}, std::pair{block.w(), block.h()}})
            for (double s : {1.0, 2.0}) {
                auto [canvas, band] = detail::render_on(f->scene.value(), w, h, s, f->highlights, [](int cw, int ch) {
                    return std::unique_ptr<Canvas>(new figure_test::FontRecordingCanvas(cw, ch));
                });
                const auto& ops = static_cast<const figure_test::FontRecordingCanvas&>(*canvas).ops;
                std::vector<std::vector<Pt>> bands;
                for (const figure_test::Op& op : ops)
                    if (op.kind == "polygon" && op.alpha < 1.0 && op.pts.size() >= 3) bands.push_back(op.pts);
                for (const figure_test::Op& op : ops) {
                    if (op.kind != "line" || op.color != pal.load) continue;
                    for (int k = 1; k < 10; ++k) {
                        const Pt p{op.pts[0].x + (op.pts[1].x - op.pts[0].x) * k / 10.0,
                                   op.pts[0].y + (op.pts[1].y - op.pts[0].y) * k / 10.0};
                        bool on = false;
                        for (const auto& poly : bands) on = on || inside(p, poly);
                        if (on) {
                            out << "  \"" << f->caption << "\" at " << w << " x " << h << " scale " << s
                                << ": the unit load's arrow runs over a band\n";
                            break;
                        }
                    }
                }
            }
    }
    EXPECT_EQ(primary, 1) << c.name;
    EXPECT_GT(unit, 0) << c.name;
    EXPECT_EQ(out.str(), "") << c.name;
}

INSTANTIATE_TEST_SUITE_P(ForceMethod, PrimaryStructure, ::testing::Range<std::size_t>(0, 3));

}  // namespace
