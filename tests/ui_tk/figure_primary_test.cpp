// The force method's primary structure is drawn as released: a support
// whose reactions are all redundants is no support and has no reactions
// drawn, the one that remains keeps its symbol and reactions; the
// redundants stand on it as unknown actions named X₁, X₂, … in their
// positive senses; each unit case draws its unit action by name, and its
// load arrow and couple's name keep off its moment diagram.  Checked on a
// propped cantilever, a fixed-fixed beam and a portal frame, each released
// at B, a two-span beam, a closed frame released inside and a truss with
// one redundant bar; each number the diagrams draw against a hand result.
//
// QV_PRIMARY_PNG=<folder> writes the figures there as the PDF draws them.
#include "ui_tk/figure_render_detail.hpp"

#include "app/commands.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "solution/scene_keys.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/worked_solutions.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/figure_support_glyphs.hpp"
#include "ui_tk/paged_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using figure_test::inside;

using namespace ui_tk::figure_render;
namespace ac = app::commands;
namespace ms = model::structure;
namespace sch = solution::schema;
namespace pl = ui_tk::paged_layout;

ms::Member bar(int id, int i, int j) { return ms::Member(id, i, j, "auto", false, false, 200e6, 0.01, 80e-6); }

// A redundant as the primary structure must draw it: its name, its joint,
// and its positive sense (a force's direction, +Y up; a couple's turn).
struct Unknown {
    std::string name, joint;
    bool couple = false;
    double dx = 0.0, dy = 0.0;  // a force's direction
    bool ccw = true;            // a couple's sense
};

struct Case {
    std::string name;
    ms::StructuralModel model;
    std::set<std::string> supports;   // "<joint>:<kind>" left on the primary structure
    std::set<std::string> reactions;  // their reactions' names
    std::vector<Unknown> unknowns;    // every unknown action drawn, couples of a pair each
    // Hand results: the magnitudes each diagram figure prints, by the
    // start of its caption.
    std::map<std::string, std::multiset<std::string>> values;
};

// Two spans of four panels each: bottom joints 1-9 at 3 m, top joints
// 10-16 over 2-8, the diagonals falling toward the middle support (5).
ms::StructuralModel two_span_truss() {
    std::vector<ms::Node> nodes;
    for (int k = 0; k <= 8; ++k) nodes.emplace_back(k + 1, 3.0 * k, 0.0);
    for (int k = 1; k <= 7; ++k) nodes.emplace_back(k + 9, 3.0 * k, 3.0);
    std::vector<std::pair<int, int>> ends;
    for (int k = 1; k <= 8; ++k) ends.emplace_back(k, k + 1);
    for (int k = 10; k <= 15; ++k) ends.emplace_back(k, k + 1);
    ends.emplace_back(1, 10);
    ends.emplace_back(16, 9);
    for (int k = 2; k <= 8; ++k) ends.emplace_back(k, k + 8);
    for (int k = 10; k <= 12; ++k) ends.emplace_back(k, k - 7);
    for (int k = 5; k <= 7; ++k) ends.emplace_back(k, k + 9);
    std::vector<ms::Member> bars;
    for (const auto& [i, j] : ends)
        bars.emplace_back(static_cast<int>(bars.size()) + 1, i, j, "truss", false, false, 200e6, 0.002, 1e-6);
    std::vector<ms::NodalLoad> loads;
    for (const int n : {2, 3, 4, 6, 7, 8}) loads.emplace_back(static_cast<int>(loads.size()) + 1, n, 0.0, -20.0);
    return ms::StructuralModel(std::move(nodes), std::move(bars),
                               {ms::Support(1, "pin"), ms::Support(5, "roller"), ms::Support(9, "roller")},
                               std::move(loads), {});
}

// "X₁" … "X₉".
std::string x_name(int k) {
    static const char* const names[] = {"X\u2081", "X\u2082", "X\u2083", "X\u2084", "X\u2085",
                                        "X\u2086", "X\u2087", "X\u2088", "X\u2089"};
    return names[k];
}

Unknown force(std::string name, std::string joint, double dx, double dy) {
    return {std::move(name), std::move(joint), false, dx, dy, true};
}
Unknown couple(std::string name, std::string joint, bool ccw) {
    return {std::move(name), std::move(joint), true, 0.0, 0.0, ccw};
}

std::vector<Case> cases() {
    const double c = std::sqrt(0.5);
    return {
        // M0 of the cantilever: 17·4²/2 = 136 at A; m1: 1·4 at A.
        {"propped cantilever",
         ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 4, 0)}, {bar(1, 1, 2)},
                             {ms::Support(1, "fixed"), ms::Support(2, "roller")}, {},
                             {ms::MemberLoad(1, 1, "linear", 0.0, 4.0, 0.0, -1.0, 0.0, 17.0, 17.0)}),
         {"A:fixed"},
         {"Ax", "Ay", "MA"},
         {force("X\u2081", "B", 0.0, 1.0)},
         {{"M\u2080", {"136.00"}}, {"Primary structure under X1", {"4.00"}}}},
        // M0: 12·8²/2 = 384 at A; m1 = 8 at A; m2 = 1 throughout; m3 = 0.
        {"fixed-fixed beam",
         ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 8, 0)}, {bar(1, 1, 2)},
                             {ms::Support(1, "fixed"), ms::Support(2, "fixed")}, {},
                             {ms::MemberLoad(1, 1, "linear", 0.0, 8.0, 0.0, -1.0, 0.0, 12.0, 12.0)}),
         {"A:fixed"},
         {"Ax", "Ay", "MA"},
         {force("X\u2081", "B", 0.0, 1.0), couple("X\u2082", "B", true), force("X\u2083", "B", 1.0, 0.0)},
         {{"M\u2080", {"384.00"}},
          {"Primary structure under X1", {"8.00"}},
          {"Primary structure under X2", {"1.00"}},
          {"Primary structure under X3", {}}}},
        // The cantilever frame from A: the beam CD 8·6²/2 = 144 at C; the
        // column 144 at C (both ends at the knee agreeing, each given by
        // its own member's band) and 144 + 15·4 = 204 at A.  m1 (Bx = 1): 4 on
        // BD at D and along CD, 4 at C on AC, 0 at A; m2 (By = 1): 6 at C
        // on CD and down AC; m3 (MB = 1): 1 throughout.
        {"portal frame",
         ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 0, 4), ms::Node(3, 6, 4), ms::Node(4, 6, 0)},
                             {bar(1, 1, 2), bar(2, 2, 3), bar(3, 4, 3)},
                             {ms::Support(1, "fixed"), ms::Support(4, "fixed")}, {ms::NodalLoad(1, 2, 15.0, 0.0)},
                             {ms::MemberLoad(1, 2, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 8.0, 8.0)}),
         {"A:fixed"},
         {"Ax", "Ay", "MA"},
         {force("X\u2081", "B", 1.0, 0.0), force("X\u2082", "B", 0.0, 1.0), couple("X\u2083", "B", true)},
         {{"M\u2080", {"144.00", "144.00", "204.00"}},
          {"Primary structure under X1", {"4.00", "4.00", "4.00"}},
          {"Primary structure under X2", {"6.00", "6.00"}},
          {"Primary structure under X3", {"1.00", "1.00", "1.00"}}}},
        // Spans of 6 and 8 m under 10 kN/m, B the redundant: M0 of the
        // 14 m span, 70·6 − 10·6²/2 = 240 at B, 10·14²/8 = 245 at 7 m;
        // m1 = 6·8/14 = 3.43 at B.
        {"two-span beam",
         ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 6, 0), ms::Node(3, 14, 0)},
                             {bar(1, 1, 2), bar(2, 2, 3)},
                             {ms::Support(1, "pin"), ms::Support(2, "roller"), ms::Support(3, "roller")}, {},
                             {ms::MemberLoad(1, 1, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 10.0, 10.0),
                              ms::MemberLoad(2, 2, "linear", 0.0, 8.0, 0.0, -1.0, 0.0, 10.0, 10.0)}),
         {"A:pin", "C:roller"},
         {"Ax", "Ay", "Cy"},
         {force("X\u2081", "B", 0.0, 1.0)},
         {{"M\u2080", {"240.00", "245.00"}}, {"Primary structure under X1", {"3.43"}}}},
        // A square of bars with both diagonals, pinned at A (0, 0) and on a
        // roller at B (4, 0): the diagonal B-C (bar 6, to C at (0, 4)) is
        // the redundant, its pair of unit tensions pulling B and C
        // toward each other.
        {"truss with a redundant bar",
         ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 4, 0), ms::Node(3, 4, 4), ms::Node(4, 0, 4)},
                             {ms::Member(1, 1, 2, "truss", false, false, 200e6, 0.01, 80e-6),
                              ms::Member(2, 2, 3, "truss", false, false, 200e6, 0.01, 80e-6),
                              ms::Member(3, 3, 4, "truss", false, false, 200e6, 0.01, 80e-6),
                              ms::Member(4, 4, 1, "truss", false, false, 200e6, 0.01, 80e-6),
                              ms::Member(5, 1, 3, "truss", false, false, 200e6, 0.01, 80e-6),
                              ms::Member(6, 2, 4, "truss", false, false, 200e6, 0.01, 80e-6)},
                             {ms::Support(1, "pin"), ms::Support(2, "roller")}, {ms::NodalLoad(1, 3, 10.0, 0.0)}, {}),
         {"A:pin", "B:roller"},
         {"Ax", "Ay", "By"},
         {force("X\u2081", "B", -c, c), force("X\u2081", "C", c, -c)},
         {}},
        // A Pratt truss of two spans of four 3 m panels, 3 m deep, 20 kN
        // at each bottom joint between the supports: the diagonal M-P of
        // the last panel but one is the redundant, its pair of tensions
        // pulling M (18, 0) and P (21, 3) toward each other, the one at M
        // among the loads hanging from the bottom chord.
        {"two-span truss", two_span_truss(), {"A:pin", "B:roller", "C:roller"}, {"Ax", "Ay", "By", "Cy"},
         {force("X\u2081", "M", c, c), force("X\u2081", "P", -c, -c)}, {}},
    };
}


// The figure recorded at w x h and scale s, with the view it was drawn in.
struct Recorded {
    std::vector<figure_test::Op> ops;
    std::shared_ptr<const View> view;
    int width = 0;
};

// As a document figure (`document`), it is drawn as the page draws it,
// larger where it needs the room, a label that finds no place by its mark
// led out to one.
Recorded record(const sch::Figure& f, int w, int h, double s, bool document = false) {
    RenderOptions options;
    if (document) options = {.document = true, .max_width = pl::FIGURE_MAX_W, .max_height = pl::figure_room(h)};
    auto [canvas, band] = detail::render_on(
        f.scene.value(), w, h, s, f.highlights,
        [](int cw, int ch) { return std::unique_ptr<Canvas>(new figure_test::FontRecordingCanvas(cw, ch)); }, nullptr,
        options);
    const int W = document ? canvas->width() : static_cast<int>(std::trunc(w * s));
    const int H = document ? canvas->height() - band : static_cast<int>(std::trunc(h * s));
    return {static_cast<const figure_test::FontRecordingCanvas&>(*canvas).ops,
            std::make_shared<const View>(read_scene(f.scene.value()), W, H, s), canvas->width()};
}

// The sizes each figure is checked at: the test's own and the page's.
std::vector<std::tuple<int, int, double>> sizes(const sch::Figure& f) {
    const pl::FigureBlock block(std::make_shared<const sch::Figure>(f));
    return {{620, 330, 1.0}, {620, 330, 2.0}, {block.w(), block.h(), 1.0}, {block.w(), block.h(), 2.0}};
}

// How far box b lies from the segment p-q (0 where they meet).
double box_to_segment(const Box& b, Pt p, Pt q) {
    if (detail::seg_hits_box(p, q, b)) return 0.0;
    double best = 1e300;
    for (const Pt& c : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x0, b.y1}, Pt{b.x1, b.y1}})
        best = std::min(best, detail::seg_distance(c, p, q));
    for (const Pt& e : {p, q})
        best = std::min(best, std::hypot(std::max({b.x0 - e.x, 0.0, e.x - b.x1}), std::max({b.y0 - e.y, 0.0, e.y - b.y1})));
    return best;
}

// How far box b lies from the circle an arc op runs on.
double box_to_arc(const Box& b, const figure_test::Op& arc) {
    const Pt c{(arc.box.x0 + arc.box.x1) / 2.0, (arc.box.y0 + arc.box.y1) / 2.0};
    const double r = (arc.box.x1 - arc.box.x0) / 2.0;
    const double nx = std::clamp(c.x, b.x0, b.x1), ny = std::clamp(c.y, b.y0, b.y1);
    const double near = std::hypot(nx - c.x, ny - c.y);
    double far = 0.0;
    for (const Pt& k : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x0, b.y1}, Pt{b.x1, b.y1}})
        far = std::max(far, std::hypot(k.x - c.x, k.y - c.y));
    return near > r ? near - r : far < r ? r - far : 0.0;
}

const sch::Figure* figure_of(const sch::SolutionDocument& doc, const std::string& kind) {
    for (const sch::Figure* f : test_support::figures_of(doc))
        if (f->kind == kind) return f;
    return nullptr;
}

std::shared_ptr<const sch::SolutionDocument> solved(const Case& c) {
    return test_support::worked_solution(c.model, "force_method");
}

void write_png(const sch::Figure& f, const std::string& name) {
    const char* folder = std::getenv("QV_PRIMARY_PNG");
    if (folder == nullptr || *folder == 0) return;
    const pl::FigureBlock block(std::make_shared<const sch::Figure>(f));
    const std::string png = platform::gfx::png_bytes(render(f.scene.value(), block.w(), block.h(), 2.0, f.highlights, {.document = true}));
    if (std::FILE* fp = std::fopen((std::string(folder) + "/" + name + ".png").c_str(), "wb")) {
        std::fwrite(png.data(), 1, png.size(), fp);
        std::fclose(fp);
    }
}

class PrimaryStructure : public ::testing::TestWithParam<std::size_t> {};

// The primary structure keeps the supports and reactions the redundants
// leave (the fixed end at A, whose Ax, Ay and MA it shows) and draws no
// support or reaction where every reaction is a redundant (B); each unit
// case's load arrow stays off the bands of its moment diagram.
TEST_P(PrimaryStructure, TheReleasedSupportIsDrawnAsReleased) {
    const Case c = cases()[GetParam()];
    const auto doc = solved(c);
    ASSERT_TRUE(doc) << c.name;
    const Palette pal;
    int index = 0, primary = 0, unit = 0;
    std::ostringstream out;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        ++index;
        if (f->kind != "primary_structure" && f->kind != "unit_load") continue;
        write_png(*f, "primary" + std::to_string(GetParam()) + "_" + std::to_string(index));
        const Scene scene = read_scene(f->scene.value());
        if (f->kind == "primary_structure") {
            ++primary;
            std::set<std::string> supported, reacting;
            for (const SceneSupport& sp : scene.supports) supported.insert(sp.node + ":" + sp.kind);
            for (const SceneReaction& r : scene.reactions) reacting.insert(r.label.value_or(""));
            EXPECT_EQ(supported, c.supports) << c.name;
            EXPECT_EQ(reacting, c.reactions) << c.name;
            continue;
        }
        ++unit;
        for (const auto& [w, h, s] : sizes(*f)) {
            const Recorded rec = record(*f, w, h, s);
            std::vector<std::vector<Pt>> bands;
            for (const figure_test::Op& op : rec.ops)
                if (op.kind == "polygon" && op.alpha < 1.0 && op.pts.size() >= 3) bands.push_back(op.pts);
            for (const figure_test::Op& op : rec.ops) {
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
    if (!c.values.empty()) {
        EXPECT_GT(unit, 0) << c.name;
    }
    EXPECT_EQ(out.str(), "") << c.name;
}

// The redundants stand on the primary structure as unknown actions: each
// an arrow or arc at its own joint, in its positive sense, in the colour of
// unknowns, with its name (X₁, X₂, … as the text numbers them) beside it,
// nearer it than any other unknown's mark.
TEST_P(PrimaryStructure, TheRedundantsStandOnItAsUnknownActions) {
    const Case c = cases()[GetParam()];
    const auto doc = solved(c);
    ASSERT_TRUE(doc) << c.name;
    const sch::Figure* f = figure_of(*doc, "primary_structure");
    ASSERT_NE(f, nullptr) << c.name;
    const Palette pal;
    const Scene scene = read_scene(f->scene.value());
    std::ostringstream out;
    // The scene: one unknown load per action, where and as it acts.
    std::vector<const SceneLoad*> unknowns;
    for (const SceneLoad& ld : scene.loads)
        if (ld.unknown) unknowns.push_back(&ld);
    EXPECT_EQ(unknowns.size(), c.unknowns.size()) << c.name;
    for (const Unknown& u : c.unknowns) {
        const auto it = std::find_if(unknowns.begin(), unknowns.end(), [&](const SceneLoad* ld) {
            if (ld->label != u.name || ld->node != u.joint) return false;
            if (u.couple) return ld->type == "moment" && ld->p && (*ld->p > 0.0) == u.ccw;
            return ld->type == "point" && ld->dx && ld->dy && std::fabs(*ld->dx - u.dx) < 1e-9 &&
                   std::fabs(*ld->dy - u.dy) < 1e-9;
        });
        if (it == unknowns.end())
            out << "  no unknown " << u.name << " at " << u.joint << (u.couple ? " turning" : " acting") << " its way\n";
    }
    // The drawing: every name in the colour of unknowns, its nearest
    // unknown mark its own action's, close by; on the page too, where a
    // name with no room by its mark would go out on a leader (among the
    // loads' names, read as one of them).
    std::vector<std::tuple<int, int, double, bool>> drawn;
    for (const auto& [w, h, s] : sizes(*f)) drawn.emplace_back(w, h, s, false);
    drawn.emplace_back(std::get<0>(drawn.back()), std::get<1>(drawn.back()), 2.0, true);
    for (const auto& [w, h, s, document] : drawn) {
        const Recorded rec = record(*f, w, h, s, document);
        ASSERT_TRUE(rec.view) << c.name;
        const std::string at = " at " + std::to_string(w) + " x " + std::to_string(h) + " scale " + std::to_string(s) +
                               (document ? " on the page" : "") + ": ";
        std::map<std::string, int> names;
        for (const figure_test::Op& op : rec.ops) {
            const auto u = std::find_if(c.unknowns.begin(), c.unknowns.end(), [&](const Unknown& k) { return k.name == op.text; });
            if (op.kind != "text" || u == c.unknowns.end()) continue;
            ++names[op.text];
            if (op.color != pal.unknown) out << "  " << c.name << at << op.text << " is not in the colour of unknowns\n";
            // Which unknown action a mark is: a shaft along a force's
            // direction with an end at its joint, or an arc round its joint.
            const auto owner = [&](const figure_test::Op& m) -> const Unknown* {
                const Unknown* found = nullptr;
                for (const Unknown& k : c.unknowns) {
                    const Pt J = rec.view->p(rec.view->at_node(k.joint));
                    if (k.couple && m.kind == "arc") {
                        const Pt centre{(m.box.x0 + m.box.x1) / 2.0, (m.box.y0 + m.box.y1) / 2.0};
                        if (std::hypot(centre.x - J.x, centre.y - J.y) <= 45.0 * s) found = &k;
                    } else if (!k.couple && m.kind == "line") {
                        const Pt d{m.pts[1].x - m.pts[0].x, m.pts[1].y - m.pts[0].y};
                        const double len = std::hypot(d.x, d.y);
                        const bool along = (d.x * k.dx - d.y * k.dy) > 0.99 * len;  // its sense, y down
                        const double end = std::min(std::hypot(m.pts[0].x - J.x, m.pts[0].y - J.y),
                                                    std::hypot(m.pts[1].x - J.x, m.pts[1].y - J.y));
                        if (len > 15.0 * s && along && end <= 24.0 * s) found = &k;
                    }
                }
                return found;
            };
            double best = 1e300;
            const figure_test::Op* nearest = nullptr;
            for (const figure_test::Op& m : rec.ops) {
                if (m.color != pal.unknown || (m.kind != "line" && m.kind != "arc")) continue;
                if (m.kind == "line" && std::hypot(m.pts[1].x - m.pts[0].x, m.pts[1].y - m.pts[0].y) < 3.0 * s) continue;
                const double d = m.kind == "arc" ? box_to_arc(op.box, m) : box_to_segment(op.box, m.pts[0], m.pts[1]);
                if (d < best) best = d, nearest = &m;
            }
            const Unknown* own = nearest ? owner(*nearest) : nullptr;
            if (own == nullptr || own->name != op.text)
                out << "  " << c.name << at << op.text << "'s nearest unknown mark is not its own\n";
            else if (best > 30.0 * s)
                out << "  " << c.name << at << op.text << " stands " << best << " px from its mark\n";
        }
        for (const Unknown& u : c.unknowns)
            if (names[u.name] == 0) out << "  " << c.name << at << "no name " << u.name << " is drawn\n";
    }
    EXPECT_EQ(out.str(), "");
}

// Each unit case draws its unit action by name ("X₁ = 1.00 kN"), the name
// inside the figure, over no band of the diagram, nearer its own action's
// mark than any other load's.
TEST_P(PrimaryStructure, EachUnitCaseNamesItsUnitAction) {
    const Case c = cases()[GetParam()];
    const auto doc = solved(c);
    ASSERT_TRUE(doc) << c.name;
    const Palette pal;
    std::ostringstream out;
    int k = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        if (f->kind != "unit_load") continue;
        const std::string name = x_name(k++);
        const Unknown& u = *std::find_if(c.unknowns.begin(), c.unknowns.end(), [&](const Unknown& x) { return x.name == name; });
        const std::string text = name + " = 1.00 " + (u.couple ? "kN\u00b7m" : "kN");
        for (const auto& [w, h, s] : sizes(*f)) {
            const Recorded rec = record(*f, w, h, s);
            const std::string at = c.name + ", \"" + f->caption + "\" at " + std::to_string(w) + " x " +
                                   std::to_string(h) + " scale " + std::to_string(s) + ": ";
            const figure_test::Op* label = nullptr;
            for (const figure_test::Op& op : rec.ops)
                if (op.kind == "text" && op.text == text) label = &op;
            if (label == nullptr) {
                out << "  " << at << "no \"" << text << "\"\n";
                continue;
            }
            const Box& b = label->box;
            if (b.x0 < 0.0 || b.y0 < 0.0 || b.x1 > rec.width || b.y1 > h * s)
                out << "  " << at << "\"" << text << "\" runs off the figure\n";
            for (const figure_test::Op& op : rec.ops) {
                if (op.kind != "polygon" || op.alpha >= 1.0 || op.pts.size() < 3) continue;
                bool over = false;
                for (int i = 0; i <= 4 && !over; ++i)
                    for (int j = 0; j <= 4 && !over; ++j)
                        over = inside({b.x0 + (b.x1 - b.x0) * i / 4.0, b.y0 + (b.y1 - b.y0) * j / 4.0}, op.pts);
                if (over) {
                    out << "  " << at << "\"" << text << "\" sits on a band\n";
                    break;
                }
            }
            // Its own mark, the nearest load mark to it, within 30 px.
            double best = 1e300;
            const figure_test::Op* nearest = nullptr;
            for (const figure_test::Op& m : rec.ops) {
                if (m.color != pal.load || (m.kind != "line" && m.kind != "arc")) continue;
                const double d = m.kind == "arc" ? box_to_arc(b, m) : box_to_segment(b, m.pts[0], m.pts[1]);
                if (d < best) best = d, nearest = &m;
            }
            if (nearest == nullptr || best > 30.0 * s)
                out << "  " << at << "\"" << text << "\" stands " << best << " px from its action\n";
            if (const char* folder = std::getenv("QV_PRIMARY_PNG"); folder != nullptr && *folder != 0) {
                const std::string png = platform::gfx::png_bytes(render(f->scene.value(), w, h, s));
                const std::string file = std::string(folder) + "/unit" + std::to_string(GetParam()) + "_" +
                                         std::to_string(k) + "_" + std::to_string(w) + "x" + std::to_string(h) +
                                         "_s" + std::to_string(static_cast<int>(s)) + ".png";
                if (std::FILE* fp = std::fopen(file.c_str(), "wb")) {
                    std::fwrite(png.data(), 1, png.size(), fp);
                    std::fclose(fp);
                }
            }
        }
    }
    EXPECT_EQ(out.str(), "");
}

// Every value a diagram figure of the force method prints is the hand
// result (magnitudes; zeros are not marked).
TEST_P(PrimaryStructure, TheDiagramsPrintTheHandResults) {
    const Case c = cases()[GetParam()];
    const auto doc = solved(c);
    ASSERT_TRUE(doc) << c.name;
    std::set<std::string> seen;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        if (f->kind != "mdiagram" && f->kind != "unit_load") continue;
        if (f->kind == "mdiagram") write_png(*f, "m0_" + std::to_string(GetParam()));
        for (const auto& [start, expected] : c.values) {
            if (f->caption.find(start) == std::string::npos) continue;
            seen.insert(start);
            std::multiset<std::string> drawn;
            for (const DiagramLabelRecord& r : diagram_label_layout(f->scene.value())) {
                if (r.left_out) continue;
                std::string t = r.text;
                for (const std::string minus : {"\u2212", "-"})
                    if (t.rfind(minus, 0) == 0) t.erase(0, minus.size());
                if (t != "0.00") drawn.insert(t);
            }
            EXPECT_EQ(drawn, expected) << c.name << ", " << f->caption;
        }
    }
    for (const auto& [start, expected] : c.values) EXPECT_TRUE(seen.count(start)) << c.name << ": no figure " << start;
}

INSTANTIATE_TEST_SUITE_P(ForceMethod, PrimaryStructure, ::testing::Range<std::size_t>(0, 6));

// A frame of three storeys on a pin and a roller, closed by its beams:
// the primary structure is released inside, at member ends, each released
// moment a pair of equal and opposite couples, and at a joint where two
// member ends are released the joint carries two couples.  Each couple is
// drawn apart from every other (at the size of a page figure, at both
// scales, where the storeys are short): an arc turning its own sense, and
// each pair named once, not among a distributed load's arrows.
TEST(PrimaryStructureReleasedInside, EachCoupleOfAPairTurnsItsOwnSenseApart) {
    const ms::StructuralModel model(
        {ms::Node(1, 0, 0), ms::Node(2, 5, 0), ms::Node(3, 0, 4), ms::Node(4, 5, 4), ms::Node(5, 0, 7.5),
         ms::Node(6, 5, 7.5), ms::Node(7, 0, 11.5), ms::Node(8, 5, 11.5)},
        {bar(1, 1, 3), bar(2, 3, 5), bar(3, 5, 7), bar(4, 2, 4), bar(5, 4, 6), bar(6, 6, 8), bar(7, 3, 4),
         bar(8, 5, 6), bar(9, 7, 8)},
        {ms::Support(1, "pin"), ms::Support(2, "roller")}, {ms::NodalLoad(1, 7, -25.0, 0.0), ms::NodalLoad(2, 5, 15.0, 0.0)},
        {ms::MemberLoad(1, 7, "linear", 0.0, 5.0, 0.0, -1.0, 0.0, 18.0, 18.0)});
    const Case c{"three storeys", model, {}, {}, {}, {}};
    const auto doc = solved(c);
    ASSERT_TRUE(doc);
    const sch::Figure* f = figure_of(*doc, "primary_structure");
    ASSERT_NE(f, nullptr);
    write_png(*f, "released_inside");
    const Scene scene = read_scene(f->scene.value());
    std::vector<const SceneLoad*> couples;
    std::map<std::string, int> halves;
    for (const SceneLoad& ld : scene.loads)
        if (ld.type == "moment" && ld.unknown && ld.label) {
            couples.push_back(&ld);
            ++halves[*ld.label];
        }
    ASSERT_TRUE(std::any_of(halves.begin(), halves.end(), [](const auto& h) { return h.second == 2; }))
        << "no pair of couples at a released end";
    const Palette pal;
    std::ostringstream out;
    for (const auto& [w, h, s] : sizes(*f)) {
        const Recorded rec = record(*f, w, h, s);
        const std::string at = std::to_string(w) + " x " + std::to_string(h) + " scale " + std::to_string(s) + ": ";
        // (Where a storey is shorter than three arcs, 620 x 330, the arcs
        // overlap, but each has a centre of its own.)
        const double apart = w == 620 ? 1.0 : 16.0 * s;
        std::vector<Pt> centres;
        for (const SceneLoad* ld : couples) {
            const Pt P = detail::couple_centre(*rec.view, scene, *ld, s);
            for (const Pt& q : centres)
                if (std::hypot(q.x - P.x, q.y - P.y) < apart) out << "  " << at << *ld->label << " stands on another couple\n";
            centres.push_back(P);
            // Its arc: centred there, the arrow of its head drawn next (a
            // line ending where the head's polygon starts).
            int arcs = 0;
            for (std::size_t k = 0; k + 2 < rec.ops.size(); ++k) {
                const figure_test::Op& a = rec.ops[k];
                if (a.kind != "arc" || a.color != pal.unknown) continue;
                const Pt o{(a.box.x0 + a.box.x1) / 2.0, (a.box.y0 + a.box.y1) / 2.0};
                if (std::hypot(o.x - P.x, o.y - P.y) > 1.0) continue;
                ++arcs;
                const figure_test::Op& shaft = rec.ops[k + 1];
                const figure_test::Op& head = rec.ops[k + 2];
                if (shaft.kind != "line" || head.kind != "polygon" || head.pts.empty()) {
                    out << "  " << at << *ld->label << "'s arc has no head\n";
                    continue;
                }
                // Counter-clockwise as seen (y down), the tip moves with a
                // falling screen angle: along (sin, -cos) of its angle.
                const Pt tip = head.pts[0];
                const double phi = std::atan2(tip.y - o.y, tip.x - o.x);
                const bool ccw = *ld->p > 0.0;
                const Pt onward = ccw ? Pt{std::sin(phi), -std::cos(phi)} : Pt{-std::sin(phi), std::cos(phi)};
                const double hx = tip.x - shaft.pts[0].x, hy = tip.y - shaft.pts[0].y;
                if ((hx * onward.x + hy * onward.y) / std::hypot(hx, hy) < 0.9)
                    out << "  " << at << *ld->label << "'s arc turns the other way\n";
            }
            if (arcs != 1) out << "  " << at << arcs << " arcs at " << *ld->label << "'s centre\n";
        }
        // The distributed load's arrows as drawn: the shafts from the
        // vertices of its top line, each two next ones a panel between them.
        std::vector<std::vector<Pt>> panels;
        for (const figure_test::Op& top : rec.ops) {
            if (top.kind != "polyline" || top.color != pal.load) continue;
            std::vector<std::pair<Pt, Pt>> shafts;
            for (const Pt& v : top.pts)
                for (const figure_test::Op& op : rec.ops)
                    if (op.kind == "line" && op.color == pal.load && std::hypot(op.pts[0].x - v.x, op.pts[0].y - v.y) < 0.01)
                        shafts.push_back({op.pts[0], op.pts[1]});
            for (std::size_t k = 0; k + 1 < shafts.size(); ++k)
                panels.push_back({shafts[k].first, shafts[k].second, shafts[k + 1].second, shafts[k + 1].first});
        }
        std::map<std::string, int> names;
        for (const figure_test::Op& op : rec.ops)
            if (op.kind == "text" && halves.count(op.text) != 0) {
                ++names[op.text];
                const Pt mid{(op.box.x0 + op.box.x1) / 2.0, (op.box.y0 + op.box.y1) / 2.0};
                for (const std::vector<Pt>& panel : panels)
                    if (inside(mid, panel)) out << "  " << at << op.text << " stands among the distributed load's arrows\n";
            }
        for (const auto& [name, n] : names)
            if (n > 1) out << "  " << at << name << " is written " << n << " times\n";
    }
    EXPECT_EQ(out.str(), "");
}

// On the page every joint letter keeps the figure's letter size: the
// two-span truss's interior support B, crowded by its roller, its reaction
// and the loads hanging by it, has no free place by its joint at that
// size, and takes one farther off on a leader rather than be written a
// size smaller.
TEST(PrimaryStructureLetters, EachJointLetterKeepsTheFiguresSizeOnThePage) {
    const Case c{"two-span truss", two_span_truss(), {}, {}, {}, {}};
    const auto doc = solved(c);
    ASSERT_TRUE(doc);
    const sch::Figure* f = figure_of(*doc, "primary_structure");
    ASSERT_NE(f, nullptr);
    const Scene scene = read_scene(f->scene.value());
    std::set<std::string> joints;
    for (const SceneNode& n : scene.nodes) joints.insert(n.key);
    const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
    const Recorded rec = record(*f, block.w(), block.h(), 2.0, true);
    std::map<std::string, double> sizes;
    for (const figure_test::Op& op : rec.ops)
        if (op.kind == "text" && joints.count(op.text) != 0 && op.font.weight == "bold") sizes[op.text] = op.font.size;
    EXPECT_EQ(sizes.size(), joints.size());
    double largest = 0.0;
    for (const auto& [key, size] : sizes) largest = std::max(largest, size);
    std::ostringstream out;
    for (const auto& [key, size] : sizes)
        if (size < largest) out << "  " << key << " at " << size << " px, the others at " << largest << "\n";
    EXPECT_EQ(out.str(), "");
}

// A support whose reactions the force method releases in part is drawn as
// what it keeps, on the primary structure and on every unit case: a fixed
// end keeping its moment and one translation as a slide, one keeping its
// translations as a pin, one translation alone as a roller, and no symbol
// where it keeps no translation.  Checked over frames and beams whose
// redundants take part of a fixed end's reactions (an L-frame fixed at A
// and pinned at C, a portal fixed at both feet, a fixed-fixed beam with a
// roller inside, a propped cantilever on a pin), each figure at the test's
// size and the page's.
TEST(PrimaryStructureSupports, EachPartlyReleasedSupportIsDrawnAsWhatItKeeps) {
    const std::vector<std::pair<std::string, ms::StructuralModel>> models{
        {"L-frame",
         ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 0, 4), ms::Node(3, 5, 4)}, {bar(1, 1, 2), bar(2, 2, 3)},
                             {ms::Support(1, "fixed"), ms::Support(3, "pin")}, {ms::NodalLoad(1, 2, 10.0, 0.0)},
                             {ms::MemberLoad(1, 2, "linear", 0.0, 5.0, 0.0, -1.0, 0.0, 6.0, 6.0)})},
        {"L-frame on a roller",
         ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 0, 4), ms::Node(3, 5, 4)}, {bar(1, 1, 2), bar(2, 2, 3)},
                             {ms::Support(1, "fixed"), ms::Support(3, "roller")}, {ms::NodalLoad(1, 2, 10.0, 0.0)},
                             {ms::MemberLoad(1, 2, "linear", 0.0, 5.0, 0.0, -1.0, 0.0, 6.0, 6.0)})},
        {"portal fixed at both feet",
         ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 0, 4), ms::Node(3, 6, 4), ms::Node(4, 6, 0)},
                             {bar(1, 1, 2), bar(2, 2, 3), bar(3, 4, 3)},
                             {ms::Support(1, "fixed"), ms::Support(4, "fixed")}, {ms::NodalLoad(1, 2, 15.0, 0.0)},
                             {ms::MemberLoad(1, 2, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 8.0, 8.0)})},
        {"fixed-fixed beam on a roller",
         ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 5, 0), ms::Node(3, 10, 0)}, {bar(1, 1, 2), bar(2, 2, 3)},
                             {ms::Support(1, "fixed"), ms::Support(2, "roller"), ms::Support(3, "fixed")}, {},
                             {ms::MemberLoad(1, 1, "linear", 0.0, 5.0, 0.0, -1.0, 0.0, 10.0, 10.0)})},
        {"propped cantilever on a pin",
         ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 6, 0)}, {bar(1, 1, 2)},
                             {ms::Support(1, "fixed"), ms::Support(2, "pin")}, {},
                             {ms::MemberLoad(1, 1, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 10.0, 10.0)})},
    };
    std::ostringstream out;
    std::set<std::string> seen;  // the kept kinds met
    int at_model = 0;
    for (const auto& [name, model] : models) {
        ++at_model;
        const auto doc = test_support::worked_solution(model, "force_method");
        ASSERT_TRUE(doc) << name;
        int index = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            ++index;
            if (f->kind != "primary_structure" && f->kind != "unit_load") continue;
            write_png(*f, "kept" + std::to_string(at_model) + "_" + std::to_string(index));
            const core::Value whole = f->scene.value();
            for (const auto& [w, h, s] : sizes(*f)) {
                const Recorded rec = record(*f, w, h, s);
                for (const core::Value& r : whole.get(solution::scene_keys::SUPPORTS).as_list()) {
                    std::set<std::string> released;
                    for (const core::Value& c : r.get(solution::scene_keys::RELEASED).as_list()) released.insert(c.as_text());
                    if (released.empty()) continue;
                    const std::string joint = r.get(solution::scene_keys::NODE).as_text();
                    const std::string kind = r.get(solution::scene_keys::KIND).as_text();
                    const std::string want = figure_test::kept_glyph(kind, released);
                    seen.insert(want);
                    const std::string got = figure_test::support_glyph_at(rec.ops, rec.view->p(rec.view->at_node(joint)), s);
                    if (got != want)
                        out << "  " << name << ", \"" << f->caption << "\" at " << w << " x " << h << " scale " << s
                            << ": " << joint << " (" << kind << ", " << released.size()
                            << " released) is drawn as " << got << ", keeps " << want << "\n";
                }
            }
        }
    }
    EXPECT_EQ(out.str(), "");
    // The cases take every kept kind but the fixed end itself.
    EXPECT_EQ(seen.count("slide"), 1u) << "no slide among the cases";
}

}  // namespace
