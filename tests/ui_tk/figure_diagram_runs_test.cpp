// A force diagram gives the value of a run that stays the same along
// several members in a line (the shear between two loads on a beam drawn as
// members joint to joint) once, not once on every member of the run; and
// the value of a flat run within one member (the shear on either side of a
// point load inside a span) once, not at both of its ends.
//
// QV_RUNS_PNG=<folder> writes the shear diagrams there, to be looked at.
#include "ui_tk/figure_render_detail.hpp"

#include "app/commands.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/structures.hpp"
#include "support/worked_solutions.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/paged_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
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
    std::string method;
    std::vector<std::string> runs;  // the values of the runs, as printed
};

std::vector<Case> cases() {
    // A 6 m beam on a pin at A and a roller at B, drawn as three members
    // A-C-D-B of 2 m, 12 kN down at C: V = 8 kN on AC, then -4 kN on CD
    // and DB (Ay = 12 · 4 / 6 = 8, By = 4).
    ms::StructuralModel three({ms::Node(1, 0, 0), ms::Node(2, 2, 0), ms::Node(3, 4, 0), ms::Node(4, 6, 0)},
                              {bar(1, 1, 2), bar(2, 2, 3), bar(3, 3, 4)},
                              {ms::Support(1, "pin"), ms::Support(4, "roller")}, {ms::NodalLoad(1, 2, 0.0, -12.0)},
                              {});
    // The same beam of four members, the load at the first inner joint:
    // -3 kN over three members (By = 12 · 2 / 8 = 3).
    ms::StructuralModel four({ms::Node(1, 0, 0), ms::Node(2, 2, 0), ms::Node(3, 4, 0), ms::Node(4, 6, 0),
                              ms::Node(5, 8, 0)},
                             {bar(1, 1, 2), bar(2, 2, 3), bar(3, 3, 4), bar(4, 4, 5)},
                             {ms::Support(1, "pin"), ms::Support(5, "roller")}, {ms::NodalLoad(1, 2, 0.0, -12.0)}, {});
    // One member of 6 m on a pin and a roller, 12 kN down 2 m from A:
    // V = 8 kN over the first 2 m, then -4 kN (Ay = 12 · 4 / 6 = 8,
    // By = 12 · 2 / 6 = 4).
    ms::StructuralModel one({ms::Node(1, 0, 0), ms::Node(2, 6, 0)}, {bar(1, 1, 2)},
                            {ms::Support(1, "pin"), ms::Support(2, "roller")}, {}, {ms::MemberLoad(1, 1, "point", 2.0, std::nullopt, 0.0, -1.0, 12.0)});
    // Two spans of 4 m, 8 kN down at the middle of each, on a pin and two
    // rollers.  Three-moment with equal spans: M_B = -3PL/16 = -6 kN·m,
    // so Ay = (8 · 2 - 6) / 4 = 2.5 kN: V = 2.50 then -5.50 kN on the
    // first span and, by symmetry, 5.50 then -2.50 kN on the second.
    ms::StructuralModel two({ms::Node(1, 0, 0), ms::Node(2, 4, 0), ms::Node(3, 8, 0)}, {bar(1, 1, 2), bar(2, 2, 3)},
                            {ms::Support(1, "pin"), ms::Support(2, "roller"), ms::Support(3, "roller")}, {},
                            {ms::MemberLoad(1, 1, "point", 2.0, std::nullopt, 0.0, -1.0, 8.0),
                             ms::MemberLoad(2, 2, "point", 2.0, std::nullopt, 0.0, -1.0, 8.0)});
    return {{"beam of three members", three, "direct_stiffness", {"\u22124.00"}},
            {"beam of four members", four, "direct_stiffness", {"\u22123.00"}},
            {"one member, a load inside it", one, "direct_stiffness", {"8.00", "\u22124.00"}},
            {"two spans, a load inside each", two, "direct_stiffness", {"2.50", "\u22125.50", "5.50", "\u22122.50"}}};
}

class ConstantRun : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ConstantRun, IsLabelledOnce) {
    const Case c = cases()[GetParam()];
    const auto doc = test_support::worked_solution(c.model, c.method);
    ASSERT_TRUE(doc);
    std::ostringstream out;
    int shear = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        const Scene scene = read_scene(f->scene.value());
        if (!scene.diagram || scene.diagram->quantity != "V") continue;
        ++shear;
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        // QV_RUNS_PNG=<folder> writes the diagram there at the PDF's scale, to be looked at.
        if (const char* folder = std::getenv("QV_RUNS_PNG"); folder != nullptr && *folder != 0) {
            const std::string png = platform::gfx::png_bytes(render(f->scene.value(), block.w(), block.h(), 2.0));
            const std::string file = std::string(folder) + "/run" + std::to_string(GetParam()) + ".png";
            if (std::FILE* fp = std::fopen(file.c_str(), "wb")) {
                std::fwrite(png.data(), 1, png.size(), fp);
                std::fclose(fp);
            }
        }
        for (const auto& [w, h] : {std::pair{620, 330}, std::pair{880, 420}, std::pair{block.w(), block.h()}})
            for (double s : {1.0, 2.0}) {
                const auto layout = diagram_label_layout(f->scene.value(), w, h, s);
                for (const std::string& value : c.runs) {
                    int times = 0;
                    for (const DiagramLabelRecord& r : layout)
                        if (!r.left_out && r.text == value) ++times;
                    if (times != 1)
                        out << "  \"" << f->caption << "\" at " << w << " x " << h << " scale " << s << ": \"" << value
                            << "\" written " << times << " times\n";
                }
            }
    }
    EXPECT_GT(shear, 0);
    EXPECT_EQ(out.str(), "") << c.name;
}

INSTANTIATE_TEST_SUITE_P(Beams, ConstantRun, ::testing::Range<std::size_t>(0, 4));

// The overhanging beam below, solved by moment distribution, as a worked
// solution.
sch::DocumentPtr overhang_beam() {
    const double c = std::cos(M_PI / 3.0), sn = std::sin(M_PI / 3.0);
    const ms::StructuralModel model(
        {ms::Node(1, 0.0, 0.0), ms::Node(2, 2.0, 0.0), ms::Node(3, 7.0, 0.0), ms::Node(4, 13.0, 0.0)},
        {bar(1, 1, 2), bar(2, 2, 3), bar(3, 3, 4)},
        {ms::Support(2, "pin"), ms::Support(3, "roller"), ms::Support(4, "roller")},
        {ms::NodalLoad(1, 3, 0.0, 0.0, 16.0)},
        {test_support::point_load(1, 1, 0.5, 20.0, -c, -sn), test_support::couple_load(2, 2, 2.0, -24.0),
         test_support::linear_load(3, 3, 0.0, 6.0, 0.0, 12.0)});
    return test_support::worked_solution(model, "moment_distribution");
}

// The faults of a diagram figure drawn at w x h and scale s: a value
// drawn in a size other than the figure's one value size (10.5 px times
// s: a smaller one reads as a lesser kind of value), or left out without
// the note counting it.  `drawn` counts each value's text as drawn.
std::string value_size_faults(const sch::Figure& f, int w, int h, double s, std::map<std::string, int>& drawn,
                              std::optional<DiagramLabelRecord>* found = nullptr, const std::string& wanted = "") {
    RenderContext last;
    auto [canvas, band] = detail::render_on(
        f.scene.value(), w, h, s, f.highlights,
        [](int cw, int ch) { return std::unique_ptr<Canvas>(new figure_test::FontRecordingCanvas(cw, ch)); }, &last);
    const auto& rec = static_cast<const figure_test::FontRecordingCanvas&>(*canvas);
    const std::string at = "  " + std::to_string(w) + " x " + std::to_string(h) + " scale " +
                           std::to_string(static_cast<int>(s)) + ": ";
    std::ostringstream out;
    int left_out = 0;
    for (const DiagramLabelRecord& r : last.diagram_layout) {
        if (r.left_out) {
            ++left_out;
            continue;
        }
        const figure_test::Op* text = nullptr;
        for (const figure_test::Op& o : rec.ops)
            if (o.kind == "text" && o.text == r.text &&
                std::hypot(0.5 * (o.box.x0 + o.box.x1) - r.x, 0.5 * (o.box.y0 + o.box.y1) - r.y) < 3.0 * s)
                text = &o;
        if (text == nullptr) {
            out << at << "\"" << r.text << "\" is not drawn where the layout puts it\n";
            continue;
        }
        ++drawn[r.text];
        if (text->font.size != std::trunc(10.5 * s))
            out << at << "\"" << r.text << "\" drawn at " << text->font.size << " px, not " << std::trunc(10.5 * s) << "\n";
        if (found != nullptr && r.text == wanted) *found = r;
    }
    if (left_out > 0) {
        const std::string note = std::to_string(left_out) + (left_out == 1 ? " value" : " values") +
                                 " left out for room: see the tables.";
        if (rec.text_op(note) == nullptr) out << at << left_out << " left out, uncounted\n";
    }
    return out.str();
}

// A beam with an overhang at the left (tip D, pin A at 2 m, rollers B at
// 7 m and C at 13 m): 20 kN 60 degrees below the horizontal 0.5 m from D,
// a 24 kN·m clockwise couple 2 m into AB, 16 kN·m counter-clockwise at B
// and 0 -> 12 kN/m over BC.  By hand, the moment at B is -1.95 kN·m on
// AB's side and -1.95 - 16 = -17.95 kN·m on BC's: a small value whose
// ordinate ends inside B's roller, beside a large one at the same joint.
// At the viewer's size and the page's every value drawn is in the
// figure's one size; -17.95 is drawn; -1.95, whose only way out of the
// roller's glyph runs under -1.97's place (the value at the couple's jump,
// standing by its own ordinate), is drawn left of B or left out and
// counted in the note.
TEST(JointValues, BothSidesOfAJumpAtASupportAreOneSizeOrCounted) {
    const auto doc = overhang_beam();
    ASSERT_TRUE(doc);
    std::ostringstream out;
    int moment = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        const Scene scene = read_scene(f->scene.value());
        if (!scene.diagram || scene.diagram->quantity != "M") continue;
        ++moment;
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        if (const char* folder = std::getenv("QV_RUNS_PNG"); folder != nullptr && *folder != 0)
            for (const auto& [w, h, name] : {std::tuple{620, 330, "-viewer"}, std::tuple{block.w(), block.h(), "-page"}}) {
                const std::string png = platform::gfx::png_bytes(render(f->scene.value(), w, h, 2.0));
                const std::string file = std::string(folder) + "/jump" + std::to_string(moment) + name + ".png";
                if (std::FILE* fp = std::fopen(file.c_str(), "wb")) {
                    std::fwrite(png.data(), 1, png.size(), fp);
                    std::fclose(fp);
                }
            }
        for (const auto& [w, h] : {std::pair{620, 330}, std::pair{block.w(), block.h()}})
            for (double s : {1.0, 2.0}) {
                std::map<std::string, int> drawn;
                std::optional<DiagramLabelRecord> small;
                out << value_size_faults(*f, w, h, s, drawn, &small, "\u22121.95");
                const std::string at = "  " + std::to_string(w) + " x " + std::to_string(h) + " scale " +
                                       std::to_string(static_cast<int>(s)) + ": ";
                if (drawn["\u221217.95"] != 1) out << at << "\"\u221217.95\" drawn " << drawn["\u221217.95"] << " times\n";
                if (drawn["\u22121.95"] > 1) out << at << "\"\u22121.95\" drawn " << drawn["\u22121.95"] << " times\n";
                if (small && !(small->x < small->source_x)) out << at << "\"\u22121.95\" right of B\n";
            }
    }
    EXPECT_GT(moment, 0);
    EXPECT_EQ(out.str(), "");
}

// The couple of 24 kN·m clockwise at 4 m makes the moment jump by +24 kN·m
// going right there: -1.97 kN·m on the right (over the thin band from the
// jump to B), -25.97 on the left (the deep band from A).  Each value
// stands on its own side of the jump line, over none of the other side's
// band, nearer its own ordinate's end than any other value's; where two
// values want the thin band's strip (-1.97 and -1.95 at B), one left out
// for room is counted, never drawn across the jump.
TEST(JointValues, TheValuesAtACouplesJumpStandOnTheirOwnSides) {
    const auto doc = overhang_beam();
    ASSERT_TRUE(doc);
    std::ostringstream out;
    int moment = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        const Scene scene = read_scene(f->scene.value());
        if (!scene.diagram || scene.diagram->quantity != "M") continue;
        ++moment;
        for (const auto& [w, h] : {std::pair{574, 260}, std::pair{620, 330}})
            for (double s : {1.0, 2.0}) {
                RenderContext last;
                auto [canvas, band] = detail::render_on(
                    f->scene.value(), w, h, s, f->highlights,
                    [](int cw, int ch) { return std::unique_ptr<Canvas>(new figure_test::FontRecordingCanvas(cw, ch)); },
                    &last);
                const auto& ops = static_cast<const figure_test::FontRecordingCanvas&>(*canvas).ops;
                const std::vector<DiagramLabelRecord>& layout = last.diagram_layout;
                const std::string at = "  " + std::to_string(w) + " x " + std::to_string(h) + " scale " +
                                       std::to_string(static_cast<int>(s)) + ": ";
                // The two values at the jump: at one ordinate foot, 24 apart.
                const DiagramLabelRecord *left = nullptr, *right = nullptr;
                for (const DiagramLabelRecord& a : layout)
                    for (const DiagramLabelRecord& b : layout)
                        if (a.member == b.member && std::fabs(a.source_x - b.source_x) < 0.5 &&
                            std::fabs(b.value - a.value - 24.0) < 0.02)
                            left = &a, right = &b;
                if (left == nullptr) {
                    out << at << "no two values 24 apart at one point\n";
                    continue;
                }
                const double jump_x = left->source_x;
                // The white box drawn under a value's text.
                const auto box_of = [&](const DiagramLabelRecord& r) -> std::optional<Box> {
                    for (std::size_t k = 1; k < ops.size(); ++k)
                        if (ops[k].kind == "text" && ops[k].text == r.text && ops[k - 1].kind == "rectangle" &&
                            std::hypot(0.5 * (ops[k].box.x0 + ops[k].box.x1) - r.x,
                                       0.5 * (ops[k].box.y0 + ops[k].box.y1) - r.y) < 3.0 * s)
                            return ops[k - 1].box;
                    return std::nullopt;
                };
                const auto to_box = [](const Box& b, double x, double y) {
                    return std::hypot(std::max({b.x0 - x, 0.0, x - b.x1}), std::max({b.y0 - y, 0.0, y - b.y1}));
                };
                for (const DiagramLabelRecord* r : {left, right}) {
                    if (r->left_out) continue;
                    const auto b = box_of(*r);
                    if (!b) {
                        out << at << "\"" << r->text << "\" is not drawn where the layout puts it\n";
                        continue;
                    }
                    if (r == right && b->x0 < jump_x - 0.5)
                        out << at << "\"" << r->text << "\" reaches " << jump_x - b->x0 << " px left of the jump\n";
                    if (r == left && b->x1 > jump_x + 0.5)
                        out << at << "\"" << r->text << "\" reaches " << b->x1 - jump_x << " px right of the jump\n";
                    const double own = to_box(*b, r->source_x, r->source_y);
                    for (const DiagramLabelRecord& o : layout)
                        if (&o != r && to_box(*b, o.source_x, o.source_y) < own)
                            out << at << "\"" << r->text << "\" is nearer the ordinate of \"" << o.text << "\"\n";
                }
                if (right->left_out) out << at << "\"" << right->text << "\" left out\n";
            }
    }
    EXPECT_GT(moment, 0);
    EXPECT_EQ(out.str(), "");
}

// A portal with columns of unequal height: fixed A (0, 0), B (0, 4), C (6,
// 4), pin D (6, 1); 12 kN to the right 2.5 m up AB, a 30 kN·m
// counter-clockwise couple 2 m into BC, 8 -> 16 kN/m over the last 3 m of
// BC, 10 kN down and left at 45 degrees at C.  The moment at the fixed
// foot A is small (1.71 kN·m by a separate stiffness solve), its ordinate
// ending inside A's glyph by the figure's bottom edge: at every size its
// value is drawn in the figure's one value size, as every other value,
// or left out and counted.
TEST(JointValues, TheValuesOfAPortalsMomentAreOneSize) {
    const double r = std::sqrt(0.5);
    const ms::StructuralModel model(
        {ms::Node(1, 0.0, 0.0), ms::Node(2, 0.0, 4.0), ms::Node(3, 6.0, 4.0), ms::Node(4, 6.0, 1.0)},
        {test_support::steel(1, 1, 2), test_support::steel(2, 2, 3), test_support::steel(3, 4, 3)},
        {ms::Support(1, "fixed"), ms::Support(4, "pin")}, {ms::NodalLoad(1, 3, -10.0 * r, -10.0 * r, 0.0)},
        {test_support::point_load(1, 1, 2.5, 12.0, 1.0, 0.0), test_support::couple_load(2, 2, 2.0, 30.0),
         test_support::linear_load(3, 2, 3.0, 6.0, 8.0, 16.0)});
    const auto doc = test_support::worked_solution(model, "slope_deflection");
    ASSERT_TRUE(doc);
    std::ostringstream out;
    int moment = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        const Scene scene = read_scene(f->scene.value());
        if (!scene.diagram || scene.diagram->quantity != "M") continue;
        ++moment;
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        if (const char* folder = std::getenv("QV_RUNS_PNG"); folder != nullptr && *folder != 0) {
            const std::string png = platform::gfx::png_bytes(render(f->scene.value(), block.w(), block.h(), 2.0));
            const std::string file = std::string(folder) + "/portal" + std::to_string(moment) + "-page.png";
            if (std::FILE* fp = std::fopen(file.c_str(), "wb")) {
                std::fwrite(png.data(), 1, png.size(), fp);
                std::fclose(fp);
            }
        }
        for (const auto& [w, h] : {std::pair{620, 330}, std::pair{880, 420}, std::pair{block.w(), block.h()}})
            for (double s : {1.0, 2.0}) {
                std::map<std::string, int> drawn;
                out << value_size_faults(*f, w, h, s, drawn);
            }
    }
    EXPECT_GT(moment, 0);
    EXPECT_EQ(out.str(), "");
}

}  // namespace
