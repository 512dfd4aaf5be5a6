// A truss strut (an axial-only bar) meeting a continuous beam is pinned to
// it: the worked solution takes moments about that pin for the strut's
// portion, and every figure of the structure draws the pin there, a hinge's
// circle on the strut at the joint, while the beam stays continuous through
// it (no circle on the beam's members there; a deformed shape draws the
// pin on its deflected strut).  A pure truss's joints are
// drawn as joints, with no circles.
//
// QV_STRUT_PNG=<folder> writes the strut's figures there at the PDF's scale.
#include "ui_tk/figure_render_detail.hpp"

#include "app/commands.hpp"
#include "solution/scene_keys.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/worked_solutions.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/paged_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ui_tk::figure_render;
using figure_test::Op;
namespace ac = app::commands;
namespace ms = model::structure;
namespace sch = solution::schema;
namespace pl = ui_tk::paged_layout;

ms::Member member(int id, int i, int j, const char* role) {
    return ms::Member(id, i, j, role, false, false, 200e6, 0.01, 80e-6);
}

sch::DocumentPtr solved(const ms::StructuralModel& model, const char* method) {
    return test_support::worked_solution(model, method);
}

// The hinge circles drawn (white discs outlined in ink, 4.5 px round at
// scale s): their centres.
std::vector<Pt> circles(const std::vector<Op>& ops, double s) {
    std::vector<Pt> out;
    for (const Op& op : ops)
        if (op.kind == "ellipse" && op.fill && *op.fill == Rgb{255, 255, 255} &&
            std::fabs(op.box.x1 - op.box.x0 - 9.0 * s) < 0.01)
            out.push_back({(op.box.x0 + op.box.x1) / 2.0, (op.box.y0 + op.box.y1) / 2.0});
    return out;
}

std::vector<Op> recorded(const sch::Figure& f, double s) {
    const pl::FigureBlock block(std::make_shared<const sch::Figure>(f));
    auto [canvas, band] = detail::render_on(f.scene.value(), block.w(), block.h(), s, f.highlights, [](int w, int h) {
        return std::unique_ptr<Canvas>(new figure_test::FontRecordingCanvas(w, h));
    });
    (void)band;
    return static_cast<const figure_test::FontRecordingCanvas&>(*canvas).ops;
}

// A beam A-C-B of 4 + 4 m on rollers at A and B, continuous through C,
// held by a strut from C down to a pin at D (2, -3), 10 kN/m over AB.
TEST(StrutPins, AStrutMeetingAContinuousBeamIsDrawnPinnedToIt) {
    const ms::StructuralModel model(
        {ms::Node(1, 0, 0), ms::Node(2, 4, 0), ms::Node(3, 8, 0), ms::Node(4, 2, -3)},
        {member(1, 1, 2, "auto"), member(2, 2, 3, "auto"), member(3, 4, 2, "truss")},
        {ms::Support(1, "roller"), ms::Support(3, "roller"), ms::Support(4, "pin")}, {},
        {ms::MemberLoad(1, 1, "linear", 0.0, 4.0, 0.0, -1.0, 0.0, 10.0, 10.0),
         ms::MemberLoad(2, 2, "linear", 0.0, 4.0, 0.0, -1.0, 0.0, 10.0, 10.0)});
    const auto doc = solved(model, "classical_equilibrium");
    ASSERT_TRUE(doc);
    // The joints' letters: where the strut meets the beam, and its foot.
    std::string meets, foot;
    for (const sch::Figure* f : test_support::figures_of(*doc))
        for (const core::Value& m : f->scene.get(solution::scene_keys::MEMBERS).as_list())
            if (m.get(solution::scene_keys::ID).as_int() == 3) {
                meets = m.get(solution::scene_keys::J).as_text();
                foot = m.get(solution::scene_keys::I).as_text();
            }
    ASSERT_FALSE(meets.empty());
    bool about_the_pin = false;
    for (const sch::Section& section : doc->sections)
        for (const sch::Step& step : section.steps)
            about_the_pin = about_the_pin || step.title.rfind("Moments about hinge " + meets, 0) == 0;
    EXPECT_TRUE(about_the_pin) << "the text takes no moments about the strut's pin";
    std::ostringstream out;
    int drawn = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        const Scene scene = read_scene(f->scene.value());
        if (scene.members.size() != 3 || scene.diagram || scene.deformed) continue;
        ++drawn;
        if (const char* folder = std::getenv("QV_STRUT_PNG"); folder != nullptr && *folder != 0) {
            const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
            figure_test::write_figure_png(folder, "strut " + f->caption, *f, block.w(), block.h(), 2.0);
        }
        for (const double s : {1.0, 2.0}) {
            const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
            const View view(as_drawn(scene, static_cast<int>(block.w() * s), static_cast<int>(block.h() * s), s),
                            static_cast<int>(block.w() * s), static_cast<int>(block.h() * s), s);
            const Pt C = view.p(view.at_node(meets)), D = view.p(view.at_node(foot));
            const double L = std::hypot(D.x - C.x, D.y - C.y);
            const Pt on_strut{C.x + (D.x - C.x) * 9.0 * s / L, C.y + (D.y - C.y) * 9.0 * s / L};
            int at_pin = 0, elsewhere = 0;
            for (const Pt& c : circles(recorded(*f, s), s)) {
                if (std::hypot(c.x - on_strut.x, c.y - on_strut.y) < 0.5) ++at_pin;
                else ++elsewhere;
            }
            if (at_pin != 1 || elsewhere != 0)
                out << "  \"" << f->caption << "\" at scale " << s << ": " << at_pin << " pins on the strut at " << meets << ", "
                    << elsewhere << " other circles\n";
        }
    }
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(out.str(), "");
}

// A triangle of bars on a pin and a roller: its joints carry no circles.
TEST(StrutPins, ATrussIsDrawnWithoutPinCircles) {
    const ms::StructuralModel model({ms::Node(1, 0, 0), ms::Node(2, 4, 0), ms::Node(3, 2, 2)},
                                    {member(1, 1, 2, "truss"), member(2, 2, 3, "truss"), member(3, 3, 1, "truss")},
                                    {ms::Support(1, "pin"), ms::Support(2, "roller")}, {ms::NodalLoad(1, 3, 0.0, -10.0)}, {});
    const auto doc = solved(model, "method_of_joints");
    ASSERT_TRUE(doc);
    for (const sch::Figure* f : test_support::figures_of(*doc))
        EXPECT_TRUE(circles(recorded(*f, 1.0), 1.0).empty()) << f->caption;
}

}  // namespace
