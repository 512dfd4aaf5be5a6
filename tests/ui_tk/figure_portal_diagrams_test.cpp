// A force diagram's joint letters stand beside its bands, not over them:
// the white box a letter is written on would hide the band under it.
// Checked on portals, continuous beams and a two-hinged arch (whose
// values, placed before the letters, may take a letter's one place off
// the bands) solved by the stiffness method, every diagram figure at the
// sizes the viewer draws it and as the PDF draws it.
//
// A diagram's value stands beside its ordinate, over no band (its own or
// another member's) where there is room: a value written on a white box
// over a band hides the band under it.  Checked on the portals and on a
// continuous beam.
//
// Where members meet at a knee, each member's band is cut at the bisector
// of a corner the other's band reaches into too: no two washes share an
// area, and together they cover every band on its own side of the cut
// (knees at unequal angles too: a gable on bases at different heights, a
// frame with a transfer beam); a band alone in its corner is drawn whole
// to its ordinate's end (seeded frames of one to three bays).
//
// At a frame's knee every member's end value of a force diagram is drawn at
// its own member's end: where the members meeting there carry values of
// opposite sign (a portal's moment, drawn on the inside of the column and
// the outside of the beam), each is written, and only a value the same on
// both is written once.
#include "support/structures.hpp"
#include "ui_tk/figure_render_detail.hpp"

#include "app/commands.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/worked_solutions.hpp"
#include "ui_tk/figure_diagrams_parts.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/paged_layout.hpp"
#include "ui_tk/washed_bands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using figure_test::inside;
using figure_test::shared_area;

using namespace ui_tk::figure_render;
namespace ac = app::commands;
namespace ms = model::structure;
namespace sch = solution::schema;
namespace pl = ui_tk::paged_layout;

ms::Member bar(int id, int i, int j) { return ms::Member(id, i, j, "auto", false, false, 200e6, 0.01, 80e-6); }

Pt sub(Pt p, Pt q) { return {p.x - q.x, p.y - q.y}; }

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

std::vector<Case> diagram_cases();

class DiagramLetters : public ::testing::TestWithParam<std::size_t> {};


// Whether box b (its inside) and polygon poly meet: a corner of one
// inside the other, or an edge of the polygon through the box.
bool meets_polygon(const Box& b, const std::vector<Pt>& poly) {
    for (const Pt& p : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x0, b.y1}, Pt{b.x1, b.y1}})
        if (inside(p, poly)) return true;
    for (const Pt& p : poly)
        if (p.x > b.x0 && p.x < b.x1 && p.y > b.y0 && p.y < b.y1) return true;
    for (std::size_t a = 0, c = poly.size() - 1; a < poly.size(); c = a++) {
        const Pt p = poly[c], q = poly[a];
        // Clipped to the box (Liang-Barsky): some part inside it.
        double t0 = 0.0, t1 = 1.0;
        const double dx = q.x - p.x, dy = q.y - p.y;
        const double dir[4] = {-dx, dx, -dy, dy};
        const double room[4] = {p.x - b.x0, b.x1 - p.x, p.y - b.y0, b.y1 - p.y};
        bool out = false;
        for (int k = 0; k < 4 && !out; ++k) {
            if (dir[k] == 0.0) {
                out = room[k] <= 0.0;
                continue;
            }
            const double t = room[k] / dir[k];
            if (dir[k] < 0.0) t0 = std::max(t0, t);
            else t1 = std::min(t1, t);
            out = t0 >= t1;
        }
        if (!out) return true;
    }
    return false;
}

// A joint letter stands clear of the diagram's bands: its white box would
// hide the band under it, and a letter tucked into a band's corner reads
// as part of it.  The white box a letter is written on meets no band (but
// along its edge), and a diagram's letters are all of one size.
TEST_P(DiagramLetters, JointLettersStandClearOfTheBandsInOneSize) {
    const Case c = diagram_cases()[GetParam()];
    const auto doc = test_support::worked_solution(c.model);
    ASSERT_TRUE(doc);
    const Palette pal;
    std::ostringstream out;
    int diagrams = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        const Scene scene = read_scene(f->scene.value());
        if (!scene.diagram) continue;
        ++diagrams;
        std::set<std::string> keys;
        for (const SceneNode& n : scene.nodes) keys.insert(n.key);
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        // (At the viewer's sizes and the page block's, and as the PDF draws
        // it: the page block at scale 2 as a document's figure.)
        std::vector<std::tuple<int, int, double, bool>> drawn;
        for (const auto& [w, h] : {std::pair{620, 330}, std::pair{880, 420}, std::pair{block.w(), block.h()}})
            for (double s : {1.0, 2.0}) drawn.emplace_back(w, h, s, false);
        drawn.emplace_back(block.w(), block.h(), 2.0, true);
        for (const auto& [w, h, s, document] : drawn) {
            {
                const RenderOptions options =
                    document ? RenderOptions{.document = true, .max_width = pl::FIGURE_MAX_W,
                                             .max_height = pl::figure_room(block.h())}
                             : RenderOptions{};
                auto [canvas, band] = detail::render_on(
                    f->scene.value(), w, h, s, f->highlights,
                    [](int cw, int ch) { return std::unique_ptr<Canvas>(new figure_test::FontRecordingCanvas(cw, ch)); },
                    nullptr, options);
                const auto& ops = static_cast<const figure_test::FontRecordingCanvas&>(*canvas).ops;
                const std::string as = document ? " (as the PDF draws it)" : "";
                // QV_LETTERS_PNG=<folder> writes each figure checked there, to
                // be looked at.
                if (const char* folder = std::getenv("QV_LETTERS_PNG"); folder != nullptr && *folder != 0) {
                    std::string file = std::to_string(GetParam()) + "_" + std::to_string(diagrams) + "_" +
                                       std::to_string(w) + "x" + std::to_string(h) + "_s" +
                                       std::to_string(static_cast<int>(s)) + (document ? "_doc" : "") + ".png";
                    const std::string png =
                        platform::gfx::png_bytes(render(f->scene.value(), w, h, s, f->highlights, options));
                    if (std::FILE* fp = std::fopen((std::string(folder) + "/" + file).c_str(), "wb")) {
                        std::fwrite(png.data(), 1, png.size(), fp);
                        std::fclose(fp);
                    }
                }
                std::vector<std::vector<Pt>> bands;
                for (const figure_test::Op& op : ops)
                    if (op.kind == "polygon" && op.alpha < 1.0 && op.pts.size() >= 3) bands.push_back(op.pts);
                std::set<double> sizes;
                for (std::size_t k = 1; k < ops.size(); ++k) {
                    const figure_test::Op& op = ops[k];
                    if (op.kind != "text" || op.color != pal.ink || op.font.family != "serif" ||
                        keys.count(op.text) == 0)
                        continue;
                    sizes.insert(op.font.size);
                    // Its white box, drawn just before it.
                    const figure_test::Op& bg = ops[k - 1];
                    const Box b = bg.kind == "rectangle" ? bg.box : op.box;
                    const Box in{b.x0 + 0.5, b.y0 + 0.5, b.x1 - 0.5, b.y1 - 0.5};
                    for (const auto& poly : bands)
                        if (meets_polygon(in, poly)) {
                            out << "  \"" << f->caption << "\" at " << w << " x " << h << " scale " << s << as
                                << ": letter " << op.text << " lies on a band\n";
                            break;
                        }
                }
                if (sizes.size() > 1)
                    out << "  \"" << f->caption << "\" at " << w << " x " << h << " scale " << s << as << ": letters in "
                        << sizes.size() << " sizes, " << *sizes.begin() << " to " << *sizes.rbegin() << " px\n";
            }
        }
    }
    EXPECT_GT(diagrams, 0);
    EXPECT_EQ(out.str(), "") << c.name;
}

INSTANTIATE_TEST_SUITE_P(PortalsAndBeams, DiagramLetters, ::testing::Range<std::size_t>(0, 6));

class KneeValues : public ::testing::TestWithParam<std::size_t> {};

TEST_P(KneeValues, EveryEndValueIsDrawnAtItsMembersEnd) {
    const Case c = cases()[GetParam()];
    const auto doc = test_support::worked_solution(c.model);
    ASSERT_TRUE(doc);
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

// The portals, and a continuous beam of spans 5, 7 and 4 m under 10 kN/m
// with a 20 kN load at the middle of its long span.
std::vector<Case> diagram_cases() {
    std::vector<Case> out = cases();
    std::vector<ms::MemberLoad> loads;
    for (int m = 1; m <= 3; ++m) {
        const double L = m == 1 ? 5.0 : m == 2 ? 7.0 : 4.0;
        loads.emplace_back(m, m, "linear", 0.0, L, 0.0, -1.0, 0.0, 10.0, 10.0);
    }
    loads.emplace_back(4, 2, "point", 3.5, std::nullopt, 0.0, -1.0, 20.0);
    // Spans of 4, 6 and 5 m and a 1.5 m overhang: 5 to 15 kN/m on the
    // first span, a 30 kN·m couple 2.5 m into the second, 20 kN at 60°
    // below the horizontal 2 m into the third.  Its shear changes sign on
    // the second span, its moment hogs over the rollers at B and C.
    out.push_back({"continuous beam with a couple on a span", test_support::continuous_beam_with_a_couple(80e-6)});
    out.push_back({"continuous beam of three spans",
                   ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 5, 0), ms::Node(3, 12, 0), ms::Node(4, 16, 0)},
                                       {bar(1, 1, 2), bar(2, 2, 3), bar(3, 3, 4)},
                                       {ms::Support(1, "pin"), ms::Support(2, "roller"), ms::Support(3, "roller"),
                                        ms::Support(4, "roller")},
                                       {}, loads)});
    // A two-hinged arch of eight straight members on a parabola 16 m
    // wide and 4 m high, pinned at both feet: 10 kN sideways at its
    // third joint, 20 kN down at its fourth and fifth.  Its joints stand
    // close along a curve, its bands deep beside them, and a value may
    // take the one free place by a joint.
    {
        std::vector<ms::Node> nodes;
        std::vector<ms::Member> members;
        for (int k = 0; k <= 8; ++k) {
            const double x = 2.0 * k;
            nodes.emplace_back(k + 1, x, 4.0 * 4.0 * x * (16.0 - x) / (16.0 * 16.0));
            if (k > 0) members.push_back(bar(k, k, k + 1));
        }
        out.push_back({"two-hinged arch of eight members",
                       ms::StructuralModel(nodes, members, {ms::Support(1, "pin"), ms::Support(9, "pin")},
                                           {ms::NodalLoad(1, 3, 10, 0), ms::NodalLoad(2, 4, 0, -20),
                                            ms::NodalLoad(3, 5, 0, -20)},
                                           {})});
    }
    return out;
}

class DiagramValues : public ::testing::TestWithParam<std::size_t> {};

// No point of a value's text (corners, middles of its sides, centre, 1.5 px
// inside) lies inside a band, at the sizes the program draws the figure,
// but as the last resort, which the layout then says it takes (over a
// fill): an end value at a knee, where the other member's band fills the
// corner round its ordinate's end and the value keeps by its own ordinate;
// or a value in the figure's one size whose places beside the band lie
// off the figure (a column's foot moment by the page figure's edge).
TEST_P(DiagramValues, StandBesideTheBands) {
    const Case c = diagram_cases()[GetParam()];
    const auto doc = test_support::worked_solution(c.model);
    ASSERT_TRUE(doc);
    std::ostringstream out;
    int diagrams = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        const Scene scene = read_scene(f->scene.value());
        if (!scene.diagram) continue;
        ++diagrams;
        std::set<std::string> values;
        for (const DiagramMember& m : scene.diagram->members)
            for (const DiagramLabel& l : m.labels) values.insert(l.text);
        // (member, text) of the end values at a knee: a joint another
        // member of the diagram meets at an angle.
        std::set<std::pair<std::string, std::string>> at_knee;
        const View unit_view(scene, 620, 330);
        for (const DiagramMember& m : scene.diagram->members) {
            const Pt A = unit_view.at_node(m.i), B = unit_view.at_node(m.j);
            const double L = std::hypot(B.x - A.x, B.y - A.y);
            for (const DiagramLabel& l : m.labels) {
                const bool at_i = std::fabs(l.x) <= 1e-6 * L, at_j = std::fabs(l.x - L) <= 1e-6 * L;
                if (!at_i && !at_j) continue;
                const std::string joint = at_i ? m.i : m.j;
                for (const DiagramMember& o : scene.diagram->members) {
                    if (o.member == m.member || (o.i != joint && o.j != joint)) continue;
                    const Pt C = unit_view.at_node(o.i), D = unit_view.at_node(o.j);
                    const double cross = (B.x - A.x) * (D.y - C.y) - (B.y - A.y) * (D.x - C.x);
                    if (std::fabs(cross) > 0.1 * L * std::hypot(D.x - C.x, D.y - C.y)) at_knee.insert({m.member, l.text});
                }
            }
        }
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        // QV_DIAGRAM_PNG=<folder> writes the diagrams there at the PDF's scale, to be looked at.
        if (const char* folder = std::getenv("QV_DIAGRAM_PNG"); folder != nullptr && *folder != 0) {
            const std::string png = platform::gfx::png_bytes(render(f->scene.value(), block.w(), block.h(), 2.0));
            const std::string file = std::string(folder) + "/diagram" + std::to_string(GetParam()) + "_" +
                                     std::to_string(diagrams) + ".png";
            if (std::FILE* fp = std::fopen(file.c_str(), "wb")) {
                std::fwrite(png.data(), 1, png.size(), fp);
                std::fclose(fp);
            }
        }
        for (const auto& [w, h] : {std::pair{620, 330}, std::pair{880, 420}, std::pair{block.w(), block.h()}})
            for (double s : {1.0, 2.0}) {
                auto [canvas, band] =
                    detail::render_on(f->scene.value(), w, h, s, f->highlights, [](int cw, int ch) {
                        return std::unique_ptr<Canvas>(new figure_test::FontRecordingCanvas(cw, ch));
                    });
                const auto& ops = static_cast<const figure_test::FontRecordingCanvas&>(*canvas).ops;
                const auto layout = diagram_label_layout(f->scene.value(), w, h, s);
                std::vector<std::vector<Pt>> bands;
                for (const figure_test::Op& op : ops)
                    if (op.kind == "polygon" && op.alpha < 1.0 && op.pts.size() >= 3) bands.push_back(op.pts);
                for (const figure_test::Op& op : ops) {
                    if (op.kind != "text" || values.count(op.text) == 0) continue;
                    const DiagramLabelRecord* record = nullptr;
                    for (const DiagramLabelRecord& r : layout)
                        if (!r.left_out && r.text == op.text &&
                            std::hypot(r.x - 0.5 * (op.box.x0 + op.box.x1), r.y - 0.5 * (op.box.y0 + op.box.y1)) < 3.0 * s)
                            record = &r;
                    const Box b{op.box.x0 + 1.5, op.box.y0 + 1.5, op.box.x1 - 1.5, op.box.y1 - 1.5};
                    const double mx = (b.x0 + b.x1) / 2.0, my = (b.y0 + b.y1) / 2.0;
                    bool on = false;
                    for (const auto& poly : bands)
                        for (const Pt& p : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x0, b.y1}, Pt{b.x1, b.y1},
                                            Pt{mx, b.y0}, Pt{mx, b.y1}, Pt{b.x0, my}, Pt{b.x1, my}, Pt{mx, my}})
                            on = on || inside(p, poly);
                    const bool last_resort = record != nullptr && record->over_fill;
                    if (on && !last_resort)
                        out << "  \"" << f->caption << "\" at " << w << " x " << h << " scale " << s << ": \""
                            << op.text << "\" lies on a band\n";
                }
            }
    }
    EXPECT_GT(diagrams, 0);
    EXPECT_EQ(out.str(), "") << c.name;
}

INSTANTIATE_TEST_SUITE_P(PortalsAndBeams, DiagramValues, ::testing::Range<std::size_t>(0, 5));

// A portal of two bays 6 m wide on 4 m columns, fixed feet A, B, C and the
// knees D, E, F over them: 15 kN sideways at D, 8 kN/m on both beams.  In
// its shear diagram the beam EF's band (its end shear at F hangs below the
// beam) and the column CF's (its shear drawn to the left of the column)
// both reach into the corner at F.  `right_foot` raises the base C.
ms::StructuralModel two_bay_portal(double right_foot = 0.0) {
    std::vector<ms::MemberLoad> loads{ms::MemberLoad(1, 2, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 8.0, 8.0),
                                      ms::MemberLoad(2, 4, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 8.0, 8.0)};
    return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 0, 4), ms::Node(3, 6, 0), ms::Node(4, 6, 4),
                                ms::Node(5, 12, right_foot), ms::Node(6, 12, 4)},
                               {bar(1, 1, 2), bar(2, 2, 4), bar(3, 3, 4), bar(4, 4, 6), bar(5, 5, 6)},
                               {ms::Support(1, "fixed"), ms::Support(3, "fixed"), ms::Support(5, "fixed")},
                               {ms::NodalLoad(1, 2, 15.0, 0.0)}, loads);
}

class DiagramFills : public ::testing::TestWithParam<std::size_t> {};

TEST_P(DiagramFills, ShareNoAreaAndCoverEveryBand) {
    std::vector<Case> all = cases();
    all.push_back({"two-bay portal", two_bay_portal()});
    // The right column on a base 2 m and 3 m up: the beam EF's band at F
    // reaches past the middle of the short column CF (and at 3 m past its
    // foot), while the column's band stays short beside the beam.
    all.push_back({"two-bay portal on a base 2 m up at C", two_bay_portal(2.0)});
    all.push_back({"two-bay portal on a base 3 m up at C", two_bay_portal(3.0)});
    // Knees at unequal angles: a gable on bases at different heights, its
    // ridge off the middle, and a two-storey frame with a transfer beam.
    all.push_back({"unsymmetric gable", test_support::unsymmetric_gable()});
    all.push_back({"transfer-beam frame", test_support::transfer_frame()});
    const Case c = all[GetParam()];
    const auto doc = test_support::worked_solution(c.model);
    ASSERT_TRUE(doc);
    std::ostringstream out;
    int diagrams = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        const Scene scene = read_scene(f->scene.value());
        if (!scene.diagram) continue;
        ++diagrams;
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        // QV_FILLS_PNG=<folder> writes the diagrams there at the PDF's scale, to be looked at.
        if (const char* folder = std::getenv("QV_FILLS_PNG"); folder != nullptr && *folder != 0) {
            const std::string png = platform::gfx::png_bytes(render(f->scene.value(), block.w(), block.h(), 2.0));
            const std::string file = std::string(folder) + "/fills" + std::to_string(GetParam()) + "_" +
                                     std::to_string(diagrams) + ".png";
            if (std::FILE* fp = std::fopen(file.c_str(), "wb")) {
                std::fwrite(png.data(), 1, png.size(), fp);
                std::fclose(fp);
            }
        }
        for (const auto& [w, h] : {std::pair{880, 420}, std::pair{block.w(), block.h()}})
            for (double s : {1.0, 2.0}) {
                const std::string where =
                    "  \"" + f->caption + "\" at " + std::to_string(w) + " x " + std::to_string(h) + " scale " +
                    std::to_string(static_cast<int>(s)) + ": ";
                auto [canvas, band] =
                    detail::render_on(f->scene.value(), w, h, s, f->highlights, [](int cw, int ch) {
                        return std::unique_ptr<Canvas>(new figure_test::FontRecordingCanvas(cw, ch));
                    });
                const auto& ops = static_cast<const figure_test::FontRecordingCanvas&>(*canvas).ops;
                std::vector<std::vector<Pt>> washes;
                for (const figure_test::Op& op : ops)
                    if (op.kind == "polygon" && op.alpha < 1.0 && op.pts.size() >= 3) washes.push_back(op.pts);
                double shared = 0.0;
                for (std::size_t a = 0; a < washes.size(); ++a)
                    for (std::size_t b = a + 1; b < washes.size(); ++b) shared += shared_area(washes[a], washes[b]);
                if (shared > 1.0) out << where << shared << " px² washed twice\n";
                // Each band as its ordinates give it: from the member's
                // axis out to 46 px (times s) for the largest value.
                const View view(scene, static_cast<int>(std::trunc(w * s)), static_cast<int>(std::trunc(h * s)), s);
                double peak = 1e-12;
                std::map<std::string, const DiagramMember*> last;
                for (const DiagramMember& m : scene.diagram->members) {
                    last[m.member] = &m;
                    for (const auto& [x, v] : m.points) peak = std::max(peak, std::fabs(v));
                }
                std::vector<figure_test::JointBand> cut;
                for (const auto& [key, m] : last) {
                    const Pt A = view.at_node(m->i), B = view.at_node(m->j);
                    const double L = std::hypot(B.x - A.x, B.y - A.y);
                    std::vector<Pt> axis, ends;
                    double depth = 0.0;
                    for (const auto& [x, v] : m->points) {
                        const Pt p = view.p(A.x + (B.x - A.x) * x / L, A.y + (B.y - A.y) * x / L);
                        axis.push_back(p);
                        const double o = v * 46.0 * s / peak;
                        depth = std::max(depth, std::fabs(o));
                        ends.push_back({p.x - (B.y - A.y) / L * o, p.y - (B.x - A.x) / L * o});
                    }
                    const Pt ord_a = sub(ends.front(), axis.front()), ord_b = sub(ends.back(), axis.back());
                    axis.insert(axis.end(), ends.rbegin(), ends.rend());
                    cut.push_back({view.p(A), view.p(B), axis, depth, ord_a, ord_b});
                }
                // Each cut at its joints, where it meets another at an angle.
                std::vector<std::vector<Pt>> bands;
                for (figure_test::JointBand& b : figure_test::cut_at_joints(std::move(cut), 2.0 * s)) bands.push_back(std::move(b.poly));
                // Every point inside a band is washed, and no other (a
                // grid a pixel apart, off the whole pixels).
                const auto extent = [](const std::vector<Pt>& poly) {
                    Box e{1e300, 1e300, -1e300, -1e300};
                    for (const Pt& q : poly) e = {std::min(e.x0, q.x), std::min(e.y0, q.y), std::max(e.x1, q.x), std::max(e.y1, q.y)};
                    return e;
                };
                const auto in_any = [&](Pt p, const std::vector<std::vector<Pt>>& polys, const std::vector<Box>& extents) {
                    for (std::size_t k = 0; k < polys.size(); ++k)
                        if (p.x >= extents[k].x0 && p.x <= extents[k].x1 && p.y >= extents[k].y0 && p.y <= extents[k].y1 &&
                            inside(p, polys[k]))
                            return true;
                    return false;
                };
                std::vector<Box> band_extents, wash_extents;
                for (const auto& b : bands) band_extents.push_back(extent(b));
                for (const auto& b : washes) wash_extents.push_back(extent(b));
                int unwashed = 0, stray = 0;
                for (double y = 0.37; y < h * s; y += 1.0)
                    for (double x = 0.61; x < w * s; x += 1.0) {
                        const Pt p{x, y};
                        const bool in_band = in_any(p, bands, band_extents);
                        const bool washed = in_any(p, washes, wash_extents);
                        unwashed += in_band && !washed;
                        stray += washed && !in_band;
                    }
                if (unwashed > 2 || stray > 2)
                    out << where << unwashed << " points of the bands unwashed, " << stray << " washed off them\n";
            }
    }
    EXPECT_GT(diagrams, 0);
    EXPECT_EQ(out.str(), "") << c.name;
}

INSTANTIATE_TEST_SUITE_P(Portals, DiagramFills, ::testing::Range<std::size_t>(0, 8));

// The two-bay frame A (0, 0) fixed, B (6, 0) and C (10, 0) pinned, knees D,
// E, F over them: 10 kN/m on DE, 20 kN down on EF 2 m from E, 15 kN to the
// right at D, its columns drawn down from the knees.  By hand its shear
// just left of E is about -35 kN (the beam DE's band hangs below it there)
// while the column's EB's (+7.65 kN) stands on the column's right: the two
// bands share no corner at E.
ms::StructuralModel two_bay_pinned_frame() {
    std::vector<ms::MemberLoad> loads{ms::MemberLoad(1, 4, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 10.0, 10.0),
                                      ms::MemberLoad(2, 5, "point", 2.0, std::nullopt, 0.0, -1.0, 20.0)};
    return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 6, 0), ms::Node(3, 10, 0), ms::Node(4, 0, 4),
                                ms::Node(5, 6, 4), ms::Node(6, 10, 4)},
                               {bar(1, 4, 1), bar(2, 5, 2), bar(3, 6, 3), bar(4, 4, 5), bar(5, 5, 6)},
                               {ms::Support(1, "fixed"), ms::Support(2, "pin"), ms::Support(3, "pin")},
                               {ms::NodalLoad(1, 4, 15.0, 0.0)}, loads);
}

// A seeded frame of one to three bays on fixed or pinned feet at one level
// or not, its beams loaded along them or at a point, and a sideways load
// at a knee.
ms::StructuralModel seeded_frame(unsigned seed) {
    std::mt19937 rng(seed);
    const auto pick = [&](std::initializer_list<double> from) {
        return *(from.begin() + std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng));
    };
    const int bays = std::uniform_int_distribution<int>(1, 3)(rng);
    std::vector<ms::Node> nodes;
    std::vector<ms::Member> members;
    std::vector<ms::Support> supports;
    std::vector<ms::MemberLoad> loads;
    const double top = pick({3.0, 4.0, 5.0});
    double x = 0.0;
    for (int k = 0; k <= bays; ++k) {
        if (k > 0) x += pick({4.0, 5.0, 6.0, 8.0});
        nodes.emplace_back(2 * k + 1, x, pick({0.0, 0.0, 1.0}));
        nodes.emplace_back(2 * k + 2, x, top);
        // (Drawn up from the foot or down from the knee: the sign of its
        // ordinates turns with it.)
        if (pick({0.0, 1.0}) > 0.5) members.push_back(bar(k + 1, 2 * k + 1, 2 * k + 2));
        else members.push_back(bar(k + 1, 2 * k + 2, 2 * k + 1));
        supports.emplace_back(2 * k + 1, pick({0.0, 1.0}) > 0.5 ? "fixed" : "pin");
    }
    for (int k = 0; k < bays; ++k) {
        const int id = bays + 2 + k;
        if (pick({0.0, 1.0}) > 0.5) members.push_back(bar(id, 2 * k + 2, 2 * k + 4));
        else members.push_back(bar(id, 2 * k + 4, 2 * k + 2));
        const double span = nodes[2 * k + 2].x() - nodes[2 * k].x();
        const double w = pick({0.0, 6.0, 10.0});
        if (w > 0.0) loads.emplace_back(static_cast<int>(loads.size()) + 1, id, "linear", 0.0, span, 0.0, -1.0, 0.0, w, w);
        const double p = pick({0.0, 20.0, 35.0});
        if (p > 0.0 || w == 0.0)
            loads.emplace_back(static_cast<int>(loads.size()) + 1, id, "point", span * pick({0.25, 0.33, 0.5}),
                               std::nullopt, 0.0, -1.0, p > 0.0 ? p : 20.0);
    }
    const int knee = 2 * std::uniform_int_distribution<int>(0, bays)(rng) + 2;
    return ms::StructuralModel(std::move(nodes), std::move(members), std::move(supports),
                               {ms::NodalLoad(1, knee, pick({8.0, 15.0}), 0.0)}, std::move(loads));
}

// A portal with a leaning leg: A(0, 0) fixed, C(0, 4), D(6, 4), B(8, 0)
// pinned, 12 kN/m down on the beam CD and 10 kN to the right at C.  Its
// shear (by hand, slope-deflection): -12.31 on AC; 37.74 at C to -34.26 at
// D on CD, zero 3.145 m from C, in the half nearer D; +4.63 on DB, its
// band on DB's outer side.  CD's band at D stands below the beam, inside
// the frame, where no other band stands.
ms::StructuralModel leaning_leg_portal() {
    const auto member = [](int id, int i, int j) { return ms::Member(id, i, j, "auto", false, false, 200e6, 0.01, 100e-6); };
    return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 0, 4), ms::Node(3, 6, 4), ms::Node(4, 8, 0)},
                               {member(1, 1, 2), member(2, 2, 3), member(3, 3, 4)},
                               {ms::Support(1, "fixed"), ms::Support(4, "pin")}, {ms::NodalLoad(1, 2, 10.0, 0.0)},
                               {ms::MemberLoad(1, 2, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 12.0, 12.0)});
}

// A tee: a column AD fixed at A, a 3 m cantilever CD to D's left carrying
// 20 kN down at C, a 5 m beam DB on a roller at B under 10 kN/m, 8 kN to
// the right at D.  Neither beam carries an axial force: the column's axial
// band stands alone at D, beside two members with no band at all.
ms::StructuralModel tee_frame() {
    const auto member = [](int id, int i, int j) { return ms::Member(id, i, j, "auto", false, false, 200e6, 0.01, 100e-6); };
    return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 0, 4), ms::Node(3, 5, 4), ms::Node(4, -3, 4)},
                               {member(1, 1, 2), member(2, 4, 2), member(3, 2, 3)},
                               {ms::Support(1, "fixed"), ms::Support(3, "roller")},
                               {ms::NodalLoad(1, 4, 0.0, -20.0), ms::NodalLoad(2, 2, 8.0, 0.0)},
                               {ms::MemberLoad(1, 3, "linear", 0.0, 5.0, 0.0, -1.0, 0.0, 10.0, 10.0)});
}

// A seeded frame of two or three storeys and bays on fixed feet, every beam
// under a uniform load (its shear through zero near its middle), sideways
// loads at the floors' left joints and, or not, loads down at the joints:
// its inner joints are T-joints and crosses.
ms::StructuralModel seeded_storey_frame(unsigned seed) {
    std::mt19937 rng(seed);
    const auto pick = [&](std::initializer_list<double> from) {
        return *(from.begin() + std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng));
    };
    const int storeys = static_cast<int>(pick({2.0, 3.0})), bays = static_cast<int>(pick({2.0, 3.0}));
    const double h = pick({3.0, 3.5, 4.0}), b = pick({5.0, 6.0, 8.0});
    const double lateral = pick({4.0, 10.0, 20.0}), udl = pick({8.0, 12.0, 20.0});
    return test_support::storey_frame(storeys, bays, h, b, lateral, udl, pick({0.0, 20.0}));
}

// Where a member's band at a joint shares its corner with no other band
// there (the neighbour round the joint on its band's side carries its own
// band on its far side, or meets it straight on), nothing can overlap it:
// its outline reaches its full ordinate's end at the joint.  So too where the band turns to its
// member's other side (a loaded beam's shear, through zero) in the half of
// it nearer the joint but far from the joint beside the neighbour's band:
// its turned part cannot reach that band, at a knee of two members as at
// a T-joint or a cross.  Checked on the two-bay frame above, the
// leaning-leg portal, seeded frames and seeded storey frames, every
// diagram, at the viewer's size and the PDF's.
class UnsharedCorners : public ::testing::TestWithParam<unsigned> {};

TEST_P(UnsharedCorners, KeepTheWholeBandToItsOrdinatesEnd) {
    const unsigned seed = GetParam();
    const ms::StructuralModel model = seed == 0     ? two_bay_pinned_frame()
                                      : seed == 100 ? leaning_leg_portal()
                                      : seed == 101 ? tee_frame()
                                      : seed >= 200 ? seeded_storey_frame(seed)
                                                    : seeded_frame(seed);
    const auto doc = test_support::worked_solution(model, seed == 100 ? "slope_deflection" : "direct_stiffness");
    ASSERT_TRUE(doc);
    std::ostringstream out;
    int checked = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        const Scene scene = read_scene(f->scene.value());
        if (!scene.diagram) continue;
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        if (const char* folder = std::getenv("QV_CORNER_PNG"); folder != nullptr && *folder != 0)
            figure_test::write_figure_png(folder, "corner" + std::to_string(seed) + " " + scene.diagram->quantity, *f,
                                          block.w(), block.h(), 2.0);
        std::map<std::string, const DiagramMember*> last;
        double peak = 1e-12;
        for (const DiagramMember& m : scene.diagram->members) {
            last[m.member] = &m;
            for (const auto& [x, v] : m.points) peak = std::max(peak, std::fabs(v));
        }
        for (const auto& [w, h, s] : {std::tuple{880, 420, 1.0}, std::tuple{block.w(), block.h(), 2.0}}) {
            auto [canvas, band] = detail::render_on(f->scene.value(), w, h, s, f->highlights, [](int cw, int ch) {
                return std::unique_ptr<Canvas>(new figure_test::FontRecordingCanvas(cw, ch));
            });
            const auto& ops = static_cast<const figure_test::FontRecordingCanvas&>(*canvas).ops;
            const View view(scene, static_cast<int>(std::trunc(w * s)), static_cast<int>(std::trunc(h * s)), s);
            const double amp = ui_tk::figure_render::diagram_parts::ordinate_scale(view, *scene.diagram, s);
            // (The outlines: drawn darker than the positive wash.)
            const Rgb outline = detail::darker(detail::diagram_colors(Palette{}, scene.diagram->quantity).first);
            // Each member's arm at each of its joints: its way out from the
            // joint, and its ordinate at the joint (pixels).
            // (A band turning to its member's other side within the half
            // of it nearer the joint stands on both sides there: `turn`,
            // how far along its member from the joint it first does, in
            // pixels; `depth`, its band's largest ordinate.)
            struct Arm {
                const DiagramMember* m;
                Pt u, ord;
                double length;
                std::optional<double> turn;
                double depth = 0.0;
                double value = 0.0;
            };
            std::map<std::string, std::vector<Arm>> at;
            for (const auto& [key, m] : last) {
                const Pt A = view.at_node(m->i), B = view.at_node(m->j);
                const double L = std::hypot(B.x - A.x, B.y - A.y);
                if (L <= 0.0) continue;
                const Pt a = view.p(A), b = view.p(B);
                const double l = std::hypot(b.x - a.x, b.y - a.y);
                const auto ord = [&](double v) { return Pt{-(B.y - A.y) / L * v * amp, -(B.x - A.x) / L * v * amp}; };
                // (At a station of that half, or between two: the value at
                // the member's middle tells.)
                const auto turns = [&](bool near_i, double v) -> std::optional<double> {
                    bool near = false;
                    for (std::size_t k = 0; k < m->points.size(); ++k) {
                        const auto [x, w] = m->points[k];
                        if ((near_i ? x <= 0.5 * L : x >= 0.5 * L) && w * v < 0.0) near = true;
                        if (k + 1 < m->points.size()) {
                            const auto [x1, w1] = m->points[k + 1];
                            if (x < 0.5 * L && x1 > 0.5 * L && (w + (w1 - w) * (0.5 * L - x) / (x1 - x)) * v < 0.0) near = true;
                        }
                    }
                    if (!near) return std::nullopt;
                    // (The nearest zero to the joint, between two stations
                    // or at one.)
                    double nearest = L;
                    for (std::size_t k = 0; k + 1 < m->points.size(); ++k) {
                        const auto [x0, w0] = m->points[k];
                        const auto [x1, w1] = m->points[k + 1];
                        if (w0 * w1 > 0.0 || (w0 == 0.0 && w1 == 0.0)) continue;
                        const double z = w0 == w1 ? x0 : x0 + (x1 - x0) * w0 / (w0 - w1);
                        nearest = std::min(nearest, near_i ? z : L - z);
                    }
                    return nearest / L * l;
                };
                double depth = 0.0;
                for (const auto& [x, v] : m->points) depth = std::max(depth, std::fabs(v) * amp);
                // (A member of the diagram with no values has no band, but
                // stands at its joints all the same.)
                const bool none = m->points.empty();
                const double vi = none ? 0.0 : m->points.front().second, vj = none ? 0.0 : m->points.back().second;
                if (none || std::fabs(m->points.front().first) <= 1e-9 * L)
                    at[m->i].push_back({m, {(b.x - a.x) / l, (b.y - a.y) / l}, ord(vi), l, turns(true, vi), depth, vi});
                if (none || std::fabs(m->points.back().first - L) <= 1e-9 * L)
                    at[m->j].push_back({m, {(a.x - b.x) / l, (a.y - b.y) / l}, ord(vj), l, turns(false, vj), depth, vj});
            }
            // (The outline of a member with no band runs along its axis:
            // it reaches nobody's ordinate.)
            const auto flat = [&](const std::vector<Pt>& pts) {
                for (const auto& [key, m] : last) {
                    const Pt a = view.p(view.at_node(m->i)), b = view.p(view.at_node(m->j));
                    if (std::all_of(pts.begin(), pts.end(), [&](Pt q) { return detail::seg_distance(q, a, b) < 0.5; }))
                        return true;
                }
                return false;
            };
            for (const auto& [joint, arms] : at) {
                if (arms.size() < 2) continue;
                const Pt J = view.p(view.at_node(joint));
                for (std::size_t k = 0; k < arms.size(); ++k) {
                    const Arm& own = arms[k];
                    const double depth = std::hypot(own.ord.x, own.ord.y);
                    // (A band too shallow at the joint to tell cut from whole,
                    // or deeper than its member is long.)
                    if (depth < 3.0 * s || depth > 0.5 * own.length) continue;
                    // (Its band stands in the quarter turn from its member
                    // toward its ordinate: a neighbour's reaching into it
                    // shares its corner.  A band turning far enough from
                    // the joint clears a neighbour's: its turn lies farther
                    // along its member than the two bands' depths reach
                    // across the corner between them, and some pixels
                    // more.)
                    // (So at a joint of more members too, against each
                    // other member's band there.)
                    const auto clear = [&](const Arm& p, const Arm& q) {
                        if (!p.turn) return true;
                        const double opening = std::acos(std::clamp(p.u.x * q.u.x + p.u.y * q.u.y, -1.0, 1.0));
                        const double across = std::sin(std::min(opening, std::numbers::pi / 2.0));
                        return across > 0.1 && *p.turn > (p.depth + q.depth) / across + 8.0 * s;
                    };
                    // (A member with no band at all shares no corner.)
                    bool shared = false;
                    for (std::size_t o = 0; o < arms.size(); ++o)
                        shared = shared || (o != k && arms[o].depth > 46e-9 * s &&
                                            (!clear(own, arms[o]) || !clear(arms[o], own) ||
                                             figure_test::corner_shared(own.u, own.ord, arms[o].u, arms[o].ord)));
                    if (shared) continue;
                    ++checked;
                    const Pt end{J.x + own.ord.x, J.y + own.ord.y};
                    bool reached = false;
                    for (const figure_test::Op& op : ops)
                        if (op.kind == "polyline" && op.color == outline && !flat(op.pts))
                            for (std::size_t p = 1; p < op.pts.size() && !reached; ++p)
                                reached = detail::seg_distance(end, op.pts[p - 1], op.pts[p]) < 1.0;
                    if (!reached)
                        out << "  \"" << f->caption << "\" at " << w << " x " << h << " scale " << s << ": the band of "
                            << own.m->i << own.m->j << " at " << joint << " stops short of its ordinate's end ("
                            << end.x << ", " << end.y << ")\n";
                }
            }
        }
    }
    EXPECT_GT(checked, 0);
    EXPECT_EQ(out.str(), "") << "seed " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(TwoBayAndSeededFrames, UnsharedCorners, ::testing::Range<unsigned>(0, 10));
INSTANTIATE_TEST_SUITE_P(LeaningLegPortalAndTee, UnsharedCorners, ::testing::Values(100u, 101u));
INSTANTIATE_TEST_SUITE_P(MoreSeededFrames, UnsharedCorners, ::testing::Range<unsigned>(10, 24));
INSTANTIATE_TEST_SUITE_P(SeededStoreyFrames, UnsharedCorners, ::testing::Range<unsigned>(200, 212));

// At a frame's knee, an end value is drawn as a textbook draws it, beside
// its own ordinate's end and on its own member's side of the corner: at
// the sizes the program draws its diagrams, an end value at a knee (a
// joint another member of the diagram meets at an angle) stands off every
// other member's band as washed (from the member's axis out to 46 px times
// the scale for the largest value, cut at the bisector of each corner at
// its joints), and its text lies nearer its own member's band than any
// other's: else it reads as the other member's value.  (A value given once
// for the members there, the same at the joint on each, reads as each
// one's.)  Checked on the gable frame solved by slope-deflection (by hand,
// the moment's end values at E: 19.76 on the column BE, -19.76 on the
// rafter DE) and on the portals, whose beam's end ordinate runs down the
// column and whose column's runs along the beam.
struct KneeCase {
    std::string name;
    ms::StructuralModel model;
    std::string method;
};

std::vector<KneeCase> knee_cases() {
    std::vector<KneeCase> out{{"gable frame by slope-deflection", test_support::gable_frame(), "slope_deflection"}};
    for (Case& c : cases()) out.push_back({c.name, std::move(c.model), "direct_stiffness"});
    return out;
}

class KneeEndValues : public ::testing::TestWithParam<std::size_t> {};

TEST_P(KneeEndValues, ReadAsTheirOwnMembers) {
    const KneeCase c = knee_cases()[GetParam()];
    const auto doc = test_support::worked_solution(c.model, c.method);
    ASSERT_TRUE(doc);
    std::ostringstream out;
    int checked = 0;
    bool moments = false;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        const Scene scene = read_scene(f->scene.value());
        if (!scene.diagram) continue;
        moments = moments || scene.diagram->quantity == "M";
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        if (const char* folder = std::getenv("QV_KNEE_PNG"); folder != nullptr && *folder != 0)
            figure_test::write_figure_png(folder, "knee" + std::to_string(GetParam()) + " " + scene.diagram->quantity, *f,
                                          block.w(), block.h(), 2.0);
        std::map<std::string, const DiagramMember*> last;
        for (const DiagramMember& m : scene.diagram->members) last[m.member] = &m;
        // The knees: joints where two members of the diagram meet at an angle.
        const View unit_view(scene, 620, 330);
        std::set<std::string> knees;
        for (const auto& [ka, a] : last)
            for (const auto& [kb, b] : last) {
                if (ka >= kb) continue;
                for (const std::string& joint : {a->i, a->j}) {
                    if (joint != b->i && joint != b->j) continue;
                    const Pt A = unit_view.at_node(a->i), B = unit_view.at_node(a->j);
                    const Pt C = unit_view.at_node(b->i), D = unit_view.at_node(b->j);
                    const double cross = (B.x - A.x) * (D.y - C.y) - (B.y - A.y) * (D.x - C.x);
                    if (std::fabs(cross) > 0.1 * std::hypot(B.x - A.x, B.y - A.y) * std::hypot(D.x - C.x, D.y - C.y))
                        knees.insert(joint);
                }
            }
        // Member m's label at joint J with text `text`, if it has one.
        const auto value_at = [&](const DiagramMember& m, const std::string& joint, const std::string& text) {
            const Pt A = unit_view.at_node(m.i), B = unit_view.at_node(m.j);
            const double L = std::hypot(B.x - A.x, B.y - A.y);
            for (const DiagramLabel& l : m.labels)
                if (l.text == text && ((joint == m.i && std::fabs(l.x) <= 1e-6 * L) ||
                                       (joint == m.j && std::fabs(l.x - L) <= 1e-6 * L)))
                    return true;
            return false;
        };
        for (const auto& [w, h, s] : {std::tuple{620, 330, 1.0}, std::tuple{880, 420, 1.0}, std::tuple{block.w(), block.h(), 2.0}}) {
            auto [canvas, band] = detail::render_on(f->scene.value(), w, h, s, f->highlights, [](int cw, int ch) {
                return std::unique_ptr<Canvas>(new figure_test::FontRecordingCanvas(cw, ch));
            });
            const auto& ops = static_cast<const figure_test::FontRecordingCanvas&>(*canvas).ops;
            const View view(scene, static_cast<int>(std::trunc(w * s)), static_cast<int>(std::trunc(h * s)), s);
            double peak = 1e-12;
            for (const DiagramMember& m : scene.diagram->members)
                for (const auto& [x, v] : m.points) peak = std::max(peak, std::fabs(v));
            // The bands as washed: cut at their joints.
            std::map<std::string, std::vector<Pt>> bands;
            std::vector<figure_test::JointBand> cut;
            for (const auto& [key, m] : last) {
                const Pt A = view.at_node(m->i), B = view.at_node(m->j);
                const double L = std::hypot(B.x - A.x, B.y - A.y);
                std::vector<Pt> axis, ends;
                double depth = 0.0;
                for (const auto& [x, v] : m->points) {
                    const Pt p = view.p(A.x + (B.x - A.x) * x / L, A.y + (B.y - A.y) * x / L);
                    axis.push_back(p);
                    const double o = v * 46.0 * s / peak;
                    depth = std::max(depth, std::fabs(o));
                    ends.push_back({p.x - (B.y - A.y) / L * o, p.y - (B.x - A.x) / L * o});
                }
                const Pt ord_a = sub(ends.front(), axis.front()), ord_b = sub(ends.back(), axis.back());
                axis.insert(axis.end(), ends.rbegin(), ends.rend());
                cut.push_back({view.p(A), view.p(B), axis, depth, ord_a, ord_b});
            }
            cut = figure_test::cut_at_joints(std::move(cut), 2.0 * s);
            {
                std::size_t k = 0;
                for (const auto& [key, m] : last) bands[key] = std::move(cut[k++].poly);
            }
            const auto gap_to = [](const Box& b, const std::vector<Pt>& poly) {
                if (meets_polygon(b, poly)) return 0.0;
                double g = 1e300;
                for (std::size_t a = 0, e = poly.size() - 1; a < poly.size(); e = a++)
                    g = std::min(g, figure_test::box_to_segment(b, poly[e], poly[a]));
                return g;
            };
            for (const DiagramLabelRecord& r : diagram_label_layout(f->scene.value(), w, h, s)) {
                if (r.left_out || std::fabs(r.value) < 1e-6) continue;
                // Its own member and label, from its key "<member>:<index>".
                const std::string member = r.key.substr(0, r.key.rfind(':'));
                const std::size_t idx = std::stoul(r.key.substr(r.key.rfind(':') + 1));
                const DiagramMember* m = last.count(member) ? last.at(member) : nullptr;
                if (m == nullptr || idx >= m->labels.size()) continue;
                const Pt A = unit_view.at_node(m->i), B = unit_view.at_node(m->j);
                const double L = std::hypot(B.x - A.x, B.y - A.y);
                const double x = m->labels[idx].x;
                const std::string joint = std::fabs(x) <= 1e-6 * L ? m->i : std::fabs(x - L) <= 1e-6 * L ? m->j : "";
                if (joint.empty() || knees.count(joint) == 0) continue;
                // (At its end ordinate: a value the same all along its
                // member is given at the member's middle.)
                {
                    const Pt P = view.at_node(m->i), Q = view.at_node(m->j);
                    const double l = std::hypot(Q.x - P.x, Q.y - P.y), o = m->labels[idx].value * 46.0 * s / peak;
                    const Pt J = view.p(view.at_node(joint));
                    if (std::hypot(J.x - (Q.y - P.y) / l * o - r.source_x, J.y - (Q.x - P.x) / l * o - r.source_y) > 1.0)
                        continue;
                }
                const figure_test::Op* text = nullptr;
                for (const figure_test::Op& op : ops)
                    if (op.kind == "text" && op.text == r.text &&
                        std::hypot(r.x - 0.5 * (op.box.x0 + op.box.x1), r.y - 0.5 * (op.box.y0 + op.box.y1)) < 3.0 * s)
                        text = &op;
                if (text == nullptr) continue;
                ++checked;
                const Box in{text->box.x0 + 1.5, text->box.y0 + 1.5, text->box.x1 - 1.5, text->box.y1 - 1.5};
                const double own = gap_to(in, bands.at(member));
                std::ostringstream where;
                where << "  \"" << f->caption << "\" at " << w << " x " << h << " scale " << s << ": \"" << r.text
                      << "\" of " << m->i << m->j << " at " << joint;
                for (const auto& [key, poly] : bands) {
                    const DiagramMember& o = *last.at(key);
                    if (key == member || value_at(o, joint, r.text)) continue;
                    const double g = gap_to(in, poly);
                    if (g == 0.0) out << where.str() << " lies on the band of " << o.i << o.j << "\n";
                    else if (g <= own)
                        out << where.str() << " stands " << g << " px off the band of " << o.i << o.j << ", " << own
                            << " px off its own\n";
                }
            }
        }
    }
    EXPECT_TRUE(moments);
    EXPECT_GT(checked, 0);
    EXPECT_EQ(out.str(), "") << c.name;
}

INSTANTIATE_TEST_SUITE_P(GableAndPortals, KneeEndValues, ::testing::Range<std::size_t>(0, 4));

}  // namespace
