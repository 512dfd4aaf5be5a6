// A deformed-shape figure draws each joint on the deflected shape and names
// it where it stands: the joint's dot stands where the deflected members
// meet, and its letter beside the joint's undeflected place, nearer it than
// any other joint's, clear of the deflected members and of the undeflected
// outline.  Checked as
// the PDF draws the figure (its page block at scale 2), as the viewer's page
// does (scale 1) and as the Diagrams tab does (620 x 330).
#include "ui_tk/figure_render_detail.hpp"

#include "app/commands.hpp"
#include "solution/scene_keys.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/structures.hpp"
#include "support/worked_solutions.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/paged_layout.hpp"
#include "units.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace ui_tk::figure_render;
using figure_test::FontRecordingCanvas;
using figure_test::Op;
namespace ac = app::commands;
namespace ms = model::structure;
namespace sch = solution::schema;
namespace dt = ui_tk::figure_render::detail;
namespace pl = ui_tk::paged_layout;
namespace k = solution::scene_keys;

struct Solved {
    sch::DocumentPtr doc;
    std::string why;
};

Solved solved(const ms::StructuralModel& model, const std::string& method, const std::string& deflection, bool us) {
    const figure_test::UnitSystemScope system(us);
    std::string why;
    const sch::DocumentPtr doc = test_support::worked_solution(
        model, method, {.deflection = deflection.empty() ? std::nullopt : std::optional(deflection), .why = &why});
    return {doc, why};
}

const sch::Figure* deflected_figure(const sch::SolutionDocument& doc) {
    for (const sch::Figure* f : test_support::figures_of(doc))
        if (f->kind == "deflected") return f;
    return nullptr;
}

// A portal with columns of 4 and 6 m on fixed feet, the beam 6 m long
// between their tops: 20 kN sideways at the top of the short column and
// 10 kN/m down on the beam.  The sway carries the tops 10-odd mm sideways,
// far more than the beam's joints drop, so the deflected corners stand
// well apart from the undeflected ones.
ms::StructuralModel unequal_portal() {
    using test_support::steel;
    const std::vector<ms::Node> nodes{{1, 0.0, 0.0}, {2, 0.0, 4.0}, {3, 6.0, 6.0}, {4, 6.0, 0.0}};
    const std::vector<ms::Member> members{steel(1, 1, 2), steel(2, 2, 3), steel(3, 4, 3)};
    return ms::StructuralModel(nodes, members, {ms::Support(1, "fixed"), ms::Support(4, "fixed")},
                               {ms::NodalLoad(1, 2, 20.0, 0.0)},
                               {test_support::udl(1, 2, std::hypot(6.0, 2.0), 10.0)});
}

// The segments of a recorded polyline or line.
std::vector<std::pair<Pt, Pt>> segments_of(const Op& op) {
    std::vector<std::pair<Pt, Pt>> out;
    for (std::size_t a = 0; a + 1 < op.pts.size(); ++a) out.emplace_back(op.pts[a], op.pts[a + 1]);
    return out;
}

// What is wrong with the deformed-shape figure `f` drawn at w x h and scale
// s: a joint whose dot is not at its deflected place, a letter nearer
// another deflected joint than its own or far from its own, a letter a
// deflected member or the undeflected outline runs through, and a letter
// left out that the figure does not say is left out.
std::string letter_faults(const sch::Figure& f, int w, int h, double s, int* letters = nullptr) {
    const Palette pal;
    auto [canvas, band] = dt::render_on(f.scene.value(), w, h, s, f.highlights, [](int cw, int ch) {
        return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
    });
    (void)band;
    const std::vector<Op>& ops = static_cast<const FontRecordingCanvas&>(*canvas).ops;
    const Scene scene = read_scene(f.scene.value());
    const View view(scene, static_cast<int>(std::trunc(w * s)), static_cast<int>(std::trunc(h * s)), s);
    // QV_FIGURE_PNG=<folder> writes each figure there as drawn, to be
    // looked at.
    if (const char* dump = std::getenv("QV_FIGURE_PNG"); dump != nullptr && *dump != 0) {
        std::string file = f.caption.substr(0, 30) + " " + scene.nodes.front().key + std::to_string(scene.nodes.size()) +
                           " " + std::to_string(w) + " x" + std::to_string(static_cast<int>(s));
        for (char& ch : file)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        const std::string png = platform::gfx::png_bytes(render(f.scene.value(), w, h, s, f.highlights));
        if (std::FILE* fp = std::fopen((std::string(dump) + "/" + file + ".png").c_str(), "wb"); fp != nullptr) {
            std::fwrite(png.data(), 1, png.size(), fp);
            std::fclose(fp);
        }
    }
    // The deflected joints, where the deflected members drawn from the
    // scene's curves begin and end (each member's curve runs from its end
    // i to its end j).
    std::map<std::string, Pt> deflected;
    const core::Value whole = f.scene.value();
    const core::Value& curves = whole.get(k::DEFORMED).get(k::CURVES);
    for (const SceneMember& m : scene.members) {
        const core::Value* curve = curves.find(m.key);
        if (curve == nullptr || curve->size() < 2) continue;
        const auto at = [&](const core::Value& p) { return view.p(p.at(0).as_number(), p.at(1).as_number()); };
        deflected.insert_or_assign(m.i, at(curve->at(0)));
        deflected.insert_or_assign(m.j, at(curve->at(curve->size() - 1)));
    }
    std::ostringstream out;
    if (deflected.size() != scene.nodes.size()) out << "  the test finds " << deflected.size() << " deflected joints\n";
    // The lines a letter keeps off: the deflected members and the outline.
    std::vector<std::pair<Pt, Pt>> lines;
    for (const Op& op : ops)
        if ((op.kind == "polyline" && op.color == pal.deform) || (op.kind == "line" && op.color == MUTED_GREY))
            for (const auto& seg : segments_of(op)) lines.push_back(seg);
    // Where each joint stands, on the undeflected outline: every letter
    // names its joint there.
    std::map<std::string, Pt> first;
    for (const SceneNode& n : scene.nodes) first.insert_or_assign(n.key, view.p(n.x, n.y));
    int named = 0;
    for (const auto& [key, D] : deflected) {
        bool dot = false;
        for (const Op& op : ops)
            if (op.kind == "ellipse" && op.fill && *op.fill == pal.ink && op.box.x1 - op.box.x0 < 10.0 * s &&
                std::hypot((op.box.x0 + op.box.x1) / 2.0 - D.x, (op.box.y0 + op.box.y1) / 2.0 - D.y) < 1.0)
                dot = true;
        if (!dot) out << "  no dot at the deflected joint " << key << "\n";
        const Pt F = first.at(key);
        for (const Op& t : ops) {
            if (t.kind != "text" || t.text != key || t.font.weight != "bold") continue;
            ++named;
            const Pt c{(t.box.x0 + t.box.x1) / 2.0, (t.box.y0 + t.box.y1) / 2.0};
            const double own = std::hypot(c.x - F.x, c.y - F.y);
            if (figure_test::distance(t.box, F) > 30.0 * s)
                out << "  the letter " << key << " is " << figure_test::distance(t.box, F)
                    << " px from where its joint stands\n";
            for (const auto& [other, E] : first)
                if (other != key && std::hypot(c.x - E.x, c.y - E.y) < own)
                    out << "  the letter " << key << " sits nearer the joint " << other << "\n";
            const Box inner{t.box.x0 + 1.0, t.box.y0 + 1.0, t.box.x1 - 1.0, t.box.y1 - 1.0};
            for (const auto& [p, q] : lines)
                if (dt::seg_hits_box(p, q, inner)) {
                    out << "  a member line runs through the letter " << key << "\n";
                    break;
                }
        }
    }
    // A letter left out is said to be.
    const int missing = static_cast<int>(deflected.size()) - named;
    bool said = missing == 0;
    for (const Op& t : ops)
        if (t.kind == "text" && t.text.rfind(std::to_string(missing) + " joint letter", 0) == 0) said = true;
    if (!said) out << "  " << missing << " letters are left out without a word\n";
    if (letters != nullptr) *letters = named;
    return out.str();
}

struct Case {
    const char* name;
    ms::StructuralModel model;
    const char* method;
    const char* deflection;
    bool us;
    int named;  // the letters the page figure has room for
};

// Every letter names its joint where it stands, on the undeflected
// outline, whatever the magnified shape does: a letter by one joint's
// deflected place and another's by its first reads as two ways of
// locating the joints.  Each joint's dot stays on the deflected shape.
// (The Howe truss in kip: E, the bottom joint under the 10 kip load, drops
// into the panel below; the portal's tops sway well off their corners.)
TEST(DeformedShapeFigures, EachLetterStandsBesideItsJointsFirstPlace) {
    const std::vector<Case> cases = {
        {"Howe truss in kip", test_support::us_howe_truss(), "method_of_joints", "unit_load", true, 8},
        {"portal with unequal columns", unequal_portal(), "slope_deflection", "", false, 4},
    };
    for (const Case& c : cases) {
        const Solved run = solved(c.model, c.method, c.deflection, c.us);
        ASSERT_TRUE(run.doc) << c.name << ": " << run.why;
        const sch::Figure* f = deflected_figure(*run.doc);
        ASSERT_NE(f, nullptr) << c.name;
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        for (const auto& [w, h, s] : {std::tuple{block.w(), block.h(), 2.0}, std::tuple{block.w(), block.h(), 1.0},
                                      std::tuple{620, 330, 1.0}}) {
            int named = 0;
            EXPECT_EQ(letter_faults(*f, w, h, s, &named), "") << c.name << " at " << w << " x " << h << " scale " << s;
            // (A figure that left every letter out would pass the rest.)
            if (w == block.w()) {
                EXPECT_GE(named, c.named) << c.name << " at the page size, scale " << s;
            }
        }
    }
}

// A Gerber beam's hinge drawn on its deformed shape: pin A at 0, roller B
// at 6 m, a hinge at 9 m (member BD released at D), roller C at 13 m; a
// 20 kN·m clockwise couple 2 m from A, 0 → 12 kN/m over BD, 16 kN 2 m past
// the hinge at 60° below the horizontal.  The hinge drops 28.26 mm (by
// virtual work, ∫Mm/EI over AB and BD with EI = 16 000 kN·m²), 0.57 m at
// the figure's 20× magnification, and the slope turns there.  The hinge's
// circle marks the release on the deflected line; drawn on the thin
// undeflected outline 9 px along the member from the joint's old place,
// it marks a hinge where the deformed beam is not.
TEST(DeformedShapeFigures, AHingesCircleSitsOnTheDeflectedBeam) {
    using test_support::steel;
    const ms::StructuralModel gerber(
        {{1, 0.0, 0.0}, {2, 6.0, 0.0}, {3, 9.0, 0.0}, {4, 13.0, 0.0}},
        {steel(1, 1, 2), steel(2, 2, 3, false, true), steel(3, 3, 4)},
        {ms::Support(1, "pin"), ms::Support(2, "roller"), ms::Support(4, "roller")}, {},
        {ms::MemberLoad(1, 1, "moment", 2.0, std::nullopt, 0, -1, -20),
         ms::MemberLoad(2, 2, "linear", 0, 3.0, 0, -1, 0, 0, 12),
         ms::MemberLoad(3, 3, "point", 2.0, std::nullopt, -0.5, -std::sqrt(3.0) / 2.0, 16)});
    const Solved run = solved(gerber, "classical_equilibrium", "double_integration", false);
    ASSERT_TRUE(run.doc) << run.why;
    const sch::Figure* f = deflected_figure(*run.doc);
    ASSERT_NE(f, nullptr);
    const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
    const Palette pal;
    for (double s : {1.0, 2.0}) {
        auto [canvas, band] = dt::render_on(f->scene.value(), block.w(), block.h(), s, f->highlights, [](int cw, int ch) {
            return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
        });
        (void)band;
        const std::vector<Op>& ops = static_cast<const FontRecordingCanvas&>(*canvas).ops;
        std::vector<std::pair<Pt, Pt>> curve;
        for (const Op& op : ops)
            if (op.kind == "polyline" && op.color == pal.deform)
                for (const auto& seg : segments_of(op)) curve.push_back(seg);
        ASSERT_FALSE(curve.empty());
        int circles = 0;
        for (const Op& op : ops) {
            if (op.kind != "ellipse" || !op.fill || *op.fill != WHITE) continue;
            ++circles;
            const Pt c{(op.box.x0 + op.box.x1) / 2.0, (op.box.y0 + op.box.y1) / 2.0};
            double nearest = 1e300;
            for (const auto& [a, b] : curve) nearest = std::min(nearest, figure_test::to_segment(c, a, b));
            EXPECT_LE(nearest, 2.0 * s) << "the hinge's circle stands " << nearest << " px off the deflected beam at scale " << s;
        }
        EXPECT_EQ(circles, 1) << "at scale " << s;
    }
}

}  // namespace
