// A force diagram's joint letters stand beside its bands, not over them:
// the white box a letter is written on would hide the band under it.
// Checked on portals solved by the stiffness method, every diagram figure
// at the sizes the program draws it.
//
// At a frame's knee every member's end value of a force diagram is drawn at
// its own member's end: where the members meeting there carry values of
// opposite sign (a portal's moment, drawn on the inside of the column and
// the outside of the beam), each is written, and only a value the same on
// both is written once.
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

class KneeValues : public ::testing::TestWithParam<std::size_t> {};

TEST_P(KneeValues, EveryEndValueIsDrawnAtItsMembersEnd) {
    const Case c = cases()[GetParam()];
    const auto cls = ac::classify(c.model);
    const auto run = ac::run_analysis(c.model, "direct_stiffness", std::nullopt, std::nullopt, cls);
    ASSERT_TRUE(run->ok) << run->message;
    const auto doc = ac::build_solution(c.model, *run, "student", cls);
    std::ostringstream out;
    int diagrams = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        const Scene scene = read_scene(f->scene.value());
        if (!scene.diagram) continue;
        ++diagrams;
        // The end values: (joint, text) -> the members that end there with it.
        std::map<std::pair<std::string, std::string>, std::set<std::string>> ends;
        for (const DiagramMember& m : scene.diagram->members) {
            const Pt A = View(scene, 620, 330).at_node(m.i), B = View(scene, 620, 330).at_node(m.j);
            const double L = std::hypot(B.x - A.x, B.y - A.y);
            for (const DiagramLabel& l : m.labels) {
                if (std::fabs(l.value) < 1e-6) continue;
                if (std::fabs(l.x) <= 1e-6 * L) ends[{m.i, l.text}].insert(m.member);
                else if (std::fabs(l.x - L) <= 1e-6 * L) ends[{m.j, l.text}].insert(m.member);
            }
        }
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        // QV_KNEE_PNG=<folder> writes the diagrams there at the PDF's scale, to be looked at.
        if (const char* folder = std::getenv("QV_KNEE_PNG"); folder != nullptr && *folder != 0) {
            const std::string png = platform::gfx::png_bytes(render(f->scene.value(), block.w(), block.h(), 2.0));
            const std::string file = std::string(folder) + "/knee" + std::to_string(GetParam()) + "_" +
                                     std::to_string(diagrams) + ".png";
            if (std::FILE* fp = std::fopen(file.c_str(), "wb")) {
                std::fwrite(png.data(), 1, png.size(), fp);
                std::fclose(fp);
            }
        }
        for (const auto& [w, h] : {std::pair{620, 330}, std::pair{880, 420}, std::pair{block.w(), block.h()}})
            for (double s : {1.0, 2.0}) {
                const auto layout = diagram_label_layout(f->scene.value(), w, h, s);
                for (const auto& [end, members] : ends) {
                    bool drawn = false;
                    for (const DiagramLabelRecord& r : layout)
                        drawn = drawn || (!r.left_out && r.text == end.second && members.count(r.member) != 0);
                    if (!drawn && std::getenv("QV_KNEE_DEBUG")) {
                        for (const DiagramMember& m : scene.diagram->members)
                            for (const DiagramLabel& l : m.labels)
                                std::printf("%s %s-%s x=%g v=%g %s\n", m.member.c_str(), m.i.c_str(), m.j.c_str(), l.x, l.value, l.text.c_str());
                        for (const DiagramLabelRecord& r : layout)
                            std::printf("rec %s %s out=%d\n", r.key.c_str(), r.text.c_str(), r.left_out ? 1 : 0);
                    }
                    if (!drawn)
                        out << "  \"" << f->caption << "\" at " << w << " x " << h << " scale " << s << ": \""
                            << end.second << "\" at " << end.first << " is not drawn\n";
                }
            }
    }
    EXPECT_GT(diagrams, 0);
    EXPECT_EQ(out.str(), "") << c.name;
}

INSTANTIATE_TEST_SUITE_P(Portals, KneeValues, ::testing::Range<std::size_t>(0, 3));

}  // namespace
