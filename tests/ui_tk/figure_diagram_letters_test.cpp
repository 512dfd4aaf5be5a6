// A force diagram's joint letters stand beside its bands, not over them:
// the white box a letter is written on would hide the band under it.
// Checked on portals solved by the stiffness method, every diagram figure
// at the sizes the program draws it.
#include "ui_tk/figure_render.hpp"

#include "app/commands.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/paged_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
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

// Portals 6 m wide on 4 m columns: fixed feet, 15 kN sideways at the top
// left, with and without 8 kN/m on the beam; and one on pinned feet.
std::vector<Case> cases() {
    const auto portal = [](const char* feet, bool udl) {
        std::vector<ms::MemberLoad> loads;
        if (udl) loads.emplace_back(1, 2, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 8.0, 8.0);
        return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 0, 4), ms::Node(3, 6, 4), ms::Node(4, 6, 0)},
                                   {bar(1, 1, 2), bar(2, 2, 3), bar(3, 4, 3)},
                                   {ms::Support(1, feet), ms::Support(4, feet)}, {ms::NodalLoad(1, 2, 15.0, 0.0)},
                                   loads);
    };
    return {{"fixed portal under a sideways load", portal("fixed", false)},
            {"fixed portal under a sideways and a beam load", portal("fixed", true)},
            {"pinned portal under a sideways and a beam load", portal("pin", true)}};
}

class DiagramLetters : public ::testing::TestWithParam<std::size_t> {};

// Whether point p lies inside polygon poly.
bool inside(Pt p, const std::vector<Pt>& poly) {
    bool in = false;
    for (std::size_t a = 0, c = poly.size() - 1; a < poly.size(); c = a++)
        if ((poly[a].y > p.y) != (poly[c].y > p.y) &&
            p.x < (poly[c].x - poly[a].x) * (p.y - poly[a].y) / (poly[c].y - poly[a].y) + poly[a].x)
            in = !in;
    return in;
}

// A joint letter stands beside the diagram's bands, not over them: its
// white box would hide the band under it.  No point of a letter's box
// (corners, middles of its sides, centre) lies inside a band.
TEST_P(DiagramLetters, JointLettersStandBesideTheBands) {
    const Case c = cases()[GetParam()];
    const auto cls = ac::classify(c.model);
    const auto run = ac::run_analysis(c.model, "direct_stiffness", std::nullopt, std::nullopt, cls);
    ASSERT_TRUE(run->ok) << run->message;
    const auto doc = ac::build_solution(c.model, *run, "student", cls);
    const Palette pal;
    std::ostringstream out;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        const Scene scene = read_scene(f->scene.value());
        if (!scene.diagram) continue;
        std::set<std::string> keys;
        for (const SceneNode& n : scene.nodes) keys.insert(n.key);
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        for (const auto& [w, h] : {std::pair{620, 330}, std::pair{880, 420}, std::pair{block.w(), block.h()}})
            for (double s : {1.0, 2.0}) {
                auto [canvas, band] =
                    detail::render_on(f->scene.value(), w, h, s, f->highlights, [](int cw, int ch) {
                        return std::unique_ptr<Canvas>(new figure_test::FontRecordingCanvas(cw, ch));
                    });
                const auto& ops = static_cast<const figure_test::FontRecordingCanvas&>(*canvas).ops;
                std::vector<std::vector<Pt>> bands;
                for (const figure_test::Op& op : ops)
                    if (op.kind == "polygon" && op.alpha < 1.0 && op.pts.size() >= 3) bands.push_back(op.pts);
                for (const figure_test::Op& op : ops) {
                    if (op.kind != "text" || op.color != pal.ink || keys.count(op.text) == 0) continue;
                    const Box b{op.box.x0 + 1.5, op.box.y0 + 1.5, op.box.x1 - 1.5, op.box.y1 - 1.5};
                    const double mx = (b.x0 + b.x1) / 2.0, my = (b.y0 + b.y1) / 2.0;
                    bool on = false;
                    for (const auto& poly : bands)
                        for (const Pt& p : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x0, b.y1}, Pt{b.x1, b.y1},
                                            Pt{mx, b.y0}, Pt{mx, b.y1}, Pt{b.x0, my}, Pt{b.x1, my}, Pt{mx, my}})
                            on = on || inside(p, poly);
                    if (on)
                        out << "  \"" << f->caption << "\" at " << w << " x " << h << " scale " << s << ": letter "
                            << op.text << " lies on a band\n";
                }
            }
    }
    EXPECT_EQ(out.str(), "") << c.name;
}

INSTANTIATE_TEST_SUITE_P(Portals, DiagramLetters, ::testing::Range<std::size_t>(0, 3));

}  // namespace
