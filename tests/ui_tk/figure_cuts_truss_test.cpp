// A truss section's cut-member forces are named each by its own arrow and
// over no line, also where a steep diagonal is cut beside a post (a
// bowstring truss of 12 panels) and the section line, the post and the
// faint discarded part leave no room beside the arrow; the part beyond the
// section line, its loads and reactions, is drawn faint.
//
// QV_CUTS_PNG=<folder> writes the figures checked there, at the PDF's
// scale, to be looked at.
#include "support/structures.hpp"
#include "ui_tk/figure_render_detail.hpp"

#include "app/commands.hpp"
#include "core/json.hpp"
#include "core/numtext.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "ui_tk/figure_recording.hpp"
#include "figure_corpus_generator.hpp"
#include "figure_cut_checks.hpp"
#include "support/truss_templates.hpp"
#include "ui_tk/paged_layout.hpp"
#include "units.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "figure_cuts_shared.hpp"

namespace {

using namespace ui_tk::figure_render;
using figure_test::FontRecordingCanvas;
using figure_test::Op;
using figure_test::to_segment;
namespace ac = app::commands;
namespace ms = model::structure;
namespace sch = solution::schema;
namespace dt = ui_tk::figure_render::detail;
namespace pl = ui_tk::paged_layout;
using namespace figure_test::cut_figures;

// A truss template laid into a model: a pin at its left bearing, a roller
// at its right, 10 kN down at every inner joint of the bottom chord.
ms::StructuralModel template_truss(const std::string& kind, int panels, double span, double height) {
    const test_support::TemplateTruss t = test_support::template_truss_bars(kind, panels, span, height);
    const std::vector<ms::Node>& nodes = t.nodes;
    std::vector<ms::Member> members;
    for (const auto& [i, j] : t.bars)
        members.emplace_back(static_cast<int>(members.size()) + 1, i, j, "truss", false, false, 200e6, 0.01, 80e-6);
    const int left = t.left, right = t.right;
    const double ymin = t.lowest;
    std::vector<ms::NodalLoad> loads;
    for (const ms::Node& n : nodes)
        if (n.y() <= ymin + 1e-9 && n.id() != left && n.id() != right)
            loads.emplace_back(static_cast<int>(loads.size()) + 1, n.id(), 0.0, -10.0);
    return ms::StructuralModel(nodes, members, {ms::Support(left, "pin"), ms::Support(right, "roller")}, loads, {});
}

struct TrussCase {
    std::string name;
    ms::StructuralModel model;
    bool us = false;  // solved and drawn in US units
};

// A Pratt truss of six 12 ft panels, 12 ft deep, on a pin and a roller
// leaning at 60°: 10 kip down at the inner joints of the bottom chord and
// 5 kip sideways at the first top joint.  Its section cuts the top chord,
// the diagonal below it and the bottom chord at the middle panel, where
// the top chord's and the diagonal's names meet at one joint.
ms::StructuralModel us_pratt() { return test_support::us_pratt_on_a_leaning_roller(); }

std::vector<TrussCase> truss_cases() {
    std::vector<TrussCase> out;
    // The bowstring of 12 panels the corpus generator makes at seed 1:
    // its section cuts a steep diagonal right beside a post.
    for (const figure_test::GeneratedStructure& g : figure_test::generated_structures(1, 12))
        if (g.name.rfind("generated truss 7 of seed 1 (Bridge:Bowstring, 12 panels", 0) == 0)
            out.push_back({g.name, g.model});
    out.push_back({"Parker of 6 panels", template_truss("Bridge:Parker", 6, 18.0, 3.0)});
    out.push_back({"Howe of 6 panels", template_truss("Bridge:Howe", 6, 18.0, 3.0)});
    // A K-truss of four 3 m panels, 4 m deep, 30 kN at each inner joint of
    // the bottom chord: its section cuts four members beside a mid joint.
    out.push_back({"K-truss of 4 panels", test_support::k_truss()});
    out.push_back({"bowstring of 12 panels", template_truss("Bridge:Bowstring", 12, 24.0, 4.0)});
    out.push_back({"Pratt in US units on a leaning roller", us_pratt(), true});
    // A Howe truss of four 12 ft panels, 9 ft deep, with sloping end posts
    // (6 kip down at the first top joint, 10 kip at the middle one, 12 and
    // 4 kip down at the bottom): its first section cuts the diagonal
    // beside the first post.
    out.push_back({"Howe in kip with sloping end posts", test_support::us_howe_truss(), true});
    return out;
}

// Each cut member's force name: drawn, over no line, and nearer its own
// arrow (a shaft in the colour of unknowns along its member) than any
// other's, within 40 px of it.
std::string section_faults(const Scene& scene, const View& view, const std::vector<Op>& ops, double s) {
    std::ostringstream out;
    const Palette pal;
    struct Shaft {
        Pt a, b;
        std::string member;
    };
    std::vector<Shaft> shafts;
    for (const Op& op : ops) {
        if (op.kind != "line" || op.color != pal.unknown) continue;
        const Pt a = op.pts[0], b = op.pts[1];
        if (std::hypot(b.x - a.x, b.y - a.y) < 8.0 * s) continue;
        for (const SceneMember& m : scene.members) {
            const Pt p = view.p(view.at_node(m.i)), q = view.p(view.at_node(m.j));
            if (to_segment(a, p, q) < 2.0 && to_segment(b, p, q) < 2.0) shafts.push_back({a, b, m.key});
        }
    }
    // The section line (dashed, in the highlight colour): a name stands on
    // the kept portion's side of it, as its force acts there, or within
    // 20 px beyond it.
    std::optional<Pt> top, bottom;
    for (const Op& op : ops)
        if (op.kind == "line" && op.color == pal.hil)
            for (const Pt& q : op.pts) {
                if (!top || q.y < top->y) top = q;
                if (!bottom || q.y > bottom->y) bottom = q;
            }
    Pt kept_at{0.0, 0.0};
    for (const std::string& j : scene.truss_side) {
        const Pt q = view.p(view.at_node(j));
        kept_at.x += q.x / static_cast<double>(scene.truss_side.size());
        kept_at.y += q.y / static_cast<double>(scene.truss_side.size());
    }
    const auto side = [&](Pt q) {
        return (bottom->x - top->x) * (q.y - top->y) - (bottom->y - top->y) * (q.x - top->x);
    };
    for (const std::string& key : scene.truss_cut.value_or(std::vector<std::string>{})) {
        // "F" with the member's name as its subscript (smaller, lower), as
        // the equations write F_FG.
        const std::string name = "F" + key;
        std::optional<Box> label;
        for (std::size_t k = 0; k + 1 < ops.size(); ++k) {
            const Op& f = ops[k];
            const Op& sub = ops[k + 1];
            if (f.kind == "text" && f.text == "F" && f.color == pal.unknown && sub.kind == "text" &&
                sub.text == key && sub.color == pal.unknown && sub.box.y1 > f.box.y1 &&
                sub.box.y1 - sub.box.y0 < f.box.y1 - f.box.y0 && std::fabs(sub.box.x0 - f.box.x1) < 2.0 * s)
                label = Box{f.box.x0, f.box.y0, sub.box.x1, sub.box.y1};
        }
        if (!label) {
            const bool flat = std::any_of(ops.begin(), ops.end(),
                                          [&](const Op& op) { return op.kind == "text" && op.text == name; });
            out << "  no name F with subscript " << key << (flat ? " (written \"" + name + "\")" : "") << "\n";
            continue;
        }
        const Box& b = *label;
        bool beyond = false;
        if (top && bottom && !scene.truss_side.empty()) {
            const Pt c{(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0};
            // (A little across it, beside its own arrow's head, it still
            // reads as the kept portion's; a name on a leader from its
            // arrow stands on the kept side too, where the leader ends.)
            const double across = std::hypot(bottom->x - top->x, bottom->y - top->y);
            beyond = side(c) * side(kept_at) < 0.0 && std::fabs(side(c)) / across > 20.0 * s;
        }
        const Box inner{b.x0 + 1.0, b.y0 + 1.0, b.x1 - 1.0, b.y1 - 1.0};
        for (const Op& op : ops) {
            if ((op.kind != "line" && op.kind != "polyline") || op.color == WHITE) continue;
            bool hit = false;
            for (std::size_t p = 0; p + 1 < op.pts.size() && !hit; ++p) hit = dt::seg_hits_box(op.pts[p], op.pts[p + 1], inner);
            if (hit) {
                out << "  a line runs through " << name << "\n";
                break;
            }
        }
        const Pt c{(b.x0 + b.x1) / 2.0, (b.y0 + b.y1) / 2.0};
        const Shaft* nearest = nullptr;
        double best = 1e300;
        for (const Shaft& sh : shafts) {
            double d = to_segment(c, sh.a, sh.b);
            for (const Pt& e : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x0, b.y1}, Pt{b.x1, b.y1}})
                d = std::min(d, to_segment(e, sh.a, sh.b));
            if (d < best) best = d, nearest = &sh;
        }
        // Or a leader (a thin line in its colour) joins it to its own arrow.
        const auto on_box = [&](Pt p) {
            return p.x >= b.x0 - 4.0 && p.x <= b.x1 + 4.0 && p.y >= b.y0 - 3.0 && p.y <= b.y1 + 3.0;
        };
        bool led = false;
        for (const Op& op : ops) {
            if (op.kind != "line" || op.color != pal.unknown || op.width > std::max(1.0, std::trunc(s))) continue;
            for (const Shaft& sh : shafts)
                if (sh.member == key)
                    for (int e = 0; e < 2; ++e)
                        led = led || (on_box(op.pts[e]) && to_segment(op.pts[1 - e], sh.a, sh.b) < 1.5);
        }
        if (beyond) out << "  " << name << " stands beyond the section line\n";
        if (led) continue;
        if (nearest == nullptr || nearest->member != key)
            out << "  " << name << " is nearer another force's arrow than its own\n";
        else if (best > 40.0 * s)
            out << "  " << name << " stands " << best << " px from its arrow\n";
        // Nor nearer a member of the kept part than its own arrow, where it
        // reads as that member's force (F_CF beside the post CD).
        if (nearest != nullptr && top && bottom && !scene.truss_side.empty())
            for (const SceneMember& m : scene.members) {
                const Pt p = view.p(view.at_node(m.i)), q = view.p(view.at_node(m.j));
                if (m.key == key || side(p) * side(kept_at) < 0.0 || side(q) * side(kept_at) < 0.0) continue;
                double d = to_segment(c, p, q);
                for (const Pt& e : {Pt{b.x0, b.y0}, Pt{b.x1, b.y0}, Pt{b.x0, b.y1}, Pt{b.x1, b.y1}})
                    d = std::min(d, to_segment(e, p, q));
                if (d < best)
                    out << "  " << name << " stands " << d << " px from member " << m.key << ", " << best
                        << " px from its arrow\n";
            }
    }
    // The discarded part is drawn faint: everything lying wholly beyond
    // the section line (by 10 px) in the full colours of the members,
    // supports, joints, loads and reactions lies under a veil of white.
    if (top && bottom && !scene.truss_side.empty()) {
        const double across = std::hypot(bottom->x - top->x, bottom->y - top->y);
        std::set<std::string> full;
        for (std::size_t k = 0; k < ops.size(); ++k) {
            const Op& op = ops[k];
            if (op.kind == "rectangle" || op.kind == "grow" || legend_line(ops, k)) continue;
            std::vector<Pt> pts = op.pts;
            if (op.kind == "text" || op.kind == "arc" || op.kind == "ellipse")
                pts = {{op.box.x0, op.box.y0}, {op.box.x1, op.box.y0}, {op.box.x0, op.box.y1}, {op.box.x1, op.box.y1}};
            if (pts.empty() || !std::all_of(pts.begin(), pts.end(), [&](Pt q) {
                    return side(q) * side(kept_at) < 0.0 && std::fabs(side(q)) / across > 10.0 * s;
                }))
                continue;
            std::vector<Rgb> colours{op.color};
            if (op.kind == "polygon" || op.kind == "ellipse") {
                colours.clear();
                if (op.fill) colours.push_back(*op.fill);
                if (op.outline) colours.push_back(*op.outline);
            }
            for (const Rgb& c : colours)
                if ((c == pal.ink || c == pal.load || c == pal.react) && !veiled(ops, k, pts))
                    full.insert(op.kind == "text" ? "\"" + op.text + "\"" : op.kind);
        }
        for (const std::string& what : full) out << "  a " << what << " beyond the section line drawn in full\n";
    }
    // The section line passes between joints, never through one: a joint
    // on it reads as cut through, on neither part.
    if (top && bottom)
        for (const SceneNode& nd : scene.nodes) {
            const Pt q = view.p(view.at_node(nd.key));
            if (to_segment(q, *top, *bottom) < 4.0 * s) out << "  the section line runs through joint " << nd.key << "\n";
        }
    // A cut member is highlighted on the kept side only, up to the cut:
    // the last highlight colour drawn at a point a quarter of the member
    // from its discarded joint is no highlight.
    const std::set<std::string> kept(scene.truss_side.begin(), scene.truss_side.end());
    for (const std::string& key : scene.truss_cut.value_or(std::vector<std::string>{}))
        for (const SceneMember& m : scene.members) {
            if (m.key != key || kept.count(m.i) == kept.count(m.j)) continue;
            const Pt keep = view.p(view.at_node(kept.count(m.i) ? m.i : m.j));
            const Pt gone = view.p(view.at_node(kept.count(m.i) ? m.j : m.i));
            const Pt q{gone.x + 0.25 * (keep.x - gone.x), gone.y + 0.25 * (keep.y - gone.y)};
            std::optional<Rgb> last;
            for (const Op& op : ops)
                if ((op.kind == "line" || op.kind == "polyline") && op.pts.size() >= 2)
                    for (std::size_t p = 0; p + 1 < op.pts.size(); ++p)
                        if (to_segment(q, op.pts[p], op.pts[p + 1]) < op.width / 2.0) last = op.color;
            if (last && *last == pal.hil) out << "  member " << key << " is highlighted beyond the cut\n";
        }
    return out.str();
}

// The whole truss is drawn: every load of the model and a reaction at
// every support, those acting on the kept portion in full, those on the
// part the section discards under a veil (faint), each still drawn as its
// kind (a load's value, a reaction's name).
std::string discarded_part_faults(const ms::StructuralModel& model, const Scene& scene, const std::vector<Op>& ops) {
    const Palette pal;
    const std::set<std::string> kept(scene.truss_side.begin(), scene.truss_side.end());
    std::ostringstream out;
    std::size_t loads = 0;
    std::set<std::string> supported;
    for (std::size_t k = 0; k < ops.size(); ++k) {
        const Op& t = ops[k];
        if (t.kind != "text" || t.text.empty() || legend_line(ops, k)) continue;
        const std::vector<Pt> box{{t.box.x0 + 1.0, t.box.y0 + 1.0}, {t.box.x1 - 1.0, t.box.y1 - 1.0}};
        std::optional<std::string> node;
        // (A load's name alone where the legend gives the values: "P1",
        // "P1–P11 = 10.00 kN" below.)
        if (t.color == pal.load)
            for (const SceneLoad& ld : scene.loads)
                if (ld.label && ld.node && (*ld.label == t.text || ld.label->substr(0, ld.label->find(" = ")) == t.text))
                    node = ld.node, ++loads;
        if (t.color == pal.react)
            for (const SceneReaction& r : scene.reactions)
                if (r.label && t.text.rfind(r.label->substr(0, r.label->find(" = ")), 0) == 0 && t.text.size() >= 2)
                    node = r.node, supported.insert(r.node);
        if (!node) continue;
        const bool faint = veiled(ops, k, box);
        if (faint == (kept.count(*node) != 0))
            out << "  \"" << t.text << "\" at " << *node << (faint ? " (kept) drawn faint\n" : " (discarded) drawn in full\n");
    }
    // (Where the figure says it left labels out for room, the labels drawn
    // are fewer.)
    const bool left_out = std::any_of(ops.begin(), ops.end(), [](const Op& o) {
        return o.kind == "text" && o.text.find("left out for room") != std::string::npos;
    });
    if (!left_out && loads != model.nodal_loads().size())
        out << "  " << loads << " of the " << model.nodal_loads().size() << " loads drawn\n";
    if (!left_out && supported.size() != model.supports().size())
        out << "  reactions drawn at " << supported.size() << " of the " << model.supports().size() << " supports\n";
    return out.str();
}

class SectionFigure : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SectionFigure, EachCutForceIsNamedByItsOwnArrowOverNoLine) {
    const TrussCase c = truss_cases()[GetParam()];
    const std::string was = units::system();
    if (c.us) units::set_system("US");
    const sch::DocumentPtr doc = solved(c.model, "method_of_sections");
    units::set_system(was);
    ASSERT_TRUE(doc) << c.name;
    int sections = 0;
    const std::string found = faults_of_figures(*doc, "truss_cut", c.name, [&](const Drawn& d) {
        const View view(d.scene, d.W, d.H, d.s);
        return section_faults(d.scene, view, d.ops, d.s) + discarded_part_faults(c.model, d.scene, d.ops);
    }, sections);
    EXPECT_GT(sections, 0) << c.name;
    EXPECT_EQ(found, "") << c.name;
}

// Each joint's letter stands by its own dot: its middle nearer the joint
// than any other joint, and on the joint's own side of the section line
// (beyond it, among the other part's members, it reads as a joint of that
// part: the middle joint of a K-truss's cut vertical, just beside the
// line, whose near places its neighbour's letter and its members take).
std::string letter_faults(const Scene& scene, const View& view, const std::vector<Op>& ops) {
    std::ostringstream out;
    // The section line: the ends of the dashed line in the highlight
    // colour, which reaches past every cut member's highlight.
    Pt top{0.0, 1e300}, bottom{0.0, -1e300};
    for (const Op& op : ops)
        if (op.kind == "line" && op.color == Palette().hil)
            for (const Pt& q : op.pts) {
                if (q.y < top.y) top = q;
                if (q.y > bottom.y) bottom = q;
            }
    const auto side = [&](Pt q) { return (bottom.x - top.x) * (q.y - top.y) - (bottom.y - top.y) * (q.x - top.x); };
    for (const Op& t : ops) {
        if (t.kind != "text" || t.font.weight != "bold" || t.font.family != "serif") continue;
        const auto own = std::find_if(scene.nodes.begin(), scene.nodes.end(), [&](const SceneNode& n) { return n.key == t.text; });
        if (own == scene.nodes.end()) continue;
        const Pt c{(t.box.x0 + t.box.x1) / 2.0, (t.box.y0 + t.box.y1) / 2.0};
        const Pt J = view.p(view.at_node(own->key));
        const double mine = std::hypot(c.x - J.x, c.y - J.y);
        if (side(c) * side(J) < 0.0) out << "  the letter " << t.text << " stands across the section line from its joint\n";
        for (const SceneNode& n : scene.nodes) {
            const Pt o = view.p(view.at_node(n.key));
            if (n.key != own->key && std::hypot(c.x - o.x, c.y - o.y) < mine) {
                out << "  the letter " << t.text << " stands nearer joint " << n.key << " than its own\n";
                break;
            }
        }
    }
    return out.str();
}

// The section figures of the trusses above, and of a K-truss of six 15 ft
// panels, 20 ft deep, on a roller leaning at 75°, whose section cuts the
// lower half of the last split vertical: its middle joint P, on the
// discarded part, stands just beside the section line.
TEST(SectionFigure, EachJointLetterStandsByItsOwnDot) {
    std::vector<TrussCase> cases = truss_cases();
    cases.push_back({"K-truss of 6 panels in kip on a leaning roller",
                     test_support::k_truss_on_a_leaning_roller(0.3048, 4.4482216152605), true});
    for (const TrussCase& c : cases) {
        const std::string was = units::system();
        if (c.us) units::set_system("US");
        const sch::DocumentPtr doc = solved(c.model, "method_of_sections");
        units::set_system(was);
        ASSERT_TRUE(doc) << c.name;
        int sections = 0;
        const std::string found = faults_of_figures(*doc, "truss_cut", c.name, [&](const Drawn& d) {
            return letter_faults(d.scene, View(d.scene, d.W, d.H, d.s), d.ops);
        }, sections);
        EXPECT_GT(sections, 0) << c.name;
        EXPECT_EQ(found, "") << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Trusses, SectionFigure, ::testing::Range<std::size_t>(0, truss_cases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string n = truss_cases()[info.param].name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n.substr(0, 40);
                         });

// A K-truss of six 15 ft panels, 20 ft deep, in kip, on a roller leaning
// at 75° at its right bearing: 10, 15, 20 and 5 kip down at the bottom
// joints of panels 1, 2, 4 and 5, 6 kip to the right at the top left
// corner.  Its section cuts the last bottom chord, the last top chord and
// the lower half of the last split vertical, keeping the corner panel's
// three joints; the middle joint of that vertical lies on the other part,
// as the text lists it, just beside the section line.  The dot and letter of
// every joint of the discarded part are drawn faint, and every load's value
// there: one in full reads as the kept part's.
TEST(SectionFigure, TheJointsOfTheDiscardedPartAreDrawnFaint) {
    constexpr double FT = 0.3048, KIP = 4.448222;
    const ms::StructuralModel k_truss = test_support::k_truss_on_a_leaning_roller(FT, KIP);
    const std::string was = units::system();
    units::set_system("US");
    const sch::DocumentPtr doc = solved(k_truss, "method_of_sections");
    units::set_system(was);
    ASSERT_TRUE(doc);
    const Palette pal;
    int sections = 0;
    std::ostringstream out;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        if (f->kind != "truss_cut") continue;
        ++sections;
        const Scene scene = read_scene(f->scene.value());
        const std::set<std::string> kept(scene.truss_side.begin(), scene.truss_side.end());
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        for (double s : {1.0, 2.0}) {
            auto [canvas, band] = dt::render_on(f->scene.value(), block.w(), block.h(), s, f->highlights, [](int cw, int ch) {
                return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
            });
            const auto& ops = static_cast<const FontRecordingCanvas&>(*canvas).ops;
            for (std::size_t k = 0; k < ops.size(); ++k) {
                const Op& t = ops[k];
                if (t.kind != "text" || t.font.weight != "bold" || t.color != pal.ink) continue;
                const bool joint = std::any_of(scene.nodes.begin(), scene.nodes.end(),
                                               [&](const SceneNode& nd) { return nd.key == t.text; });
                if (!joint || kept.count(t.text) != 0) continue;
                const std::vector<Pt> box{{t.box.x0 + 1.0, t.box.y0 + 1.0}, {t.box.x1 - 1.0, t.box.y1 - 1.0}};
                if (!veiled(ops, k, box))
                    out << "  \"" << f->caption << "\" at scale " << s << ": the letter of " << t.text
                        << ", a joint of the discarded part, is drawn in full\n";
            }
            // And the joints' dots (P's, just beside the section line).
            const View view(scene, static_cast<int>(std::trunc(block.w() * s)), static_cast<int>(std::trunc(block.h() * s)), s);
            for (std::size_t k = 0; k < ops.size(); ++k) {
                const Op& o = ops[k];
                if (o.kind != "ellipse" || !o.fill || *o.fill != pal.ink) continue;
                const Pt c{(o.box.x0 + o.box.x1) / 2.0, (o.box.y0 + o.box.y1) / 2.0};
                for (const SceneNode& nd : scene.nodes) {
                    const Pt J = view.p(view.at_node(nd.key));
                    if (kept.count(nd.key) != 0 || std::hypot(J.x - c.x, J.y - c.y) > 0.5) continue;
                    if (!veiled(ops, k, {{o.box.x0 + 0.5, o.box.y0 + 0.5}, {o.box.x1 - 0.5, o.box.y1 - 0.5}}))
                        out << "  \"" << f->caption << "\" at scale " << s << ": the dot of " << nd.key
                            << ", a joint of the discarded part, is drawn in full\n";
                }
            }
            // The loads' values as well (P4 at L, its arrow faint).
            out << discarded_part_faults(k_truss, scene, ops);
            // And the section line crosses the cut half of the vertical,
            // clear of its middle joint, highlighting it up to the line.
            out << section_faults(scene, view, ops, s);
        }
    }
    EXPECT_GT(sections, 0);
    EXPECT_EQ(out.str(), "");
}

}  // namespace

// A section's figure on a page draws a truss of many panels across the
// page: at the usual block (574 px, its truss 364 px across, 58 % of the
// page's 624 px of text) the 12 panels of a bowstring stand 30 px apart
// and the cut members' names go out on long leaders.  It grows to the
// width a figure may take (768 px, its truss 558 px across) as a
// member-force figure does; one of 6 panels, 60 px apart, keeps the
// usual block.
TEST(SectionFigure, AManyPanelledTrussUsesThePagesWidth) {
    const std::vector<TrussCase> cases = truss_cases();
    const std::vector<std::pair<std::string, double>> wanted{
        {"generated truss 7 of seed 1 (Bridge:Bowstring, 12 panels", 0.85 * pl::CONTENT_W},
        {"bowstring of 12 panels", 0.85 * pl::CONTENT_W},
        {"Howe of 6 panels", 0.0}};
    for (const auto& want : wanted) {
        const auto& name = want.first;
        const auto& least = want.second;
        const auto c = std::find_if(cases.begin(), cases.end(),
                                    [&](const TrussCase& t) { return t.name.rfind(name, 0) == 0; });
        ASSERT_NE(c, cases.end()) << name;
        const sch::DocumentPtr doc = solved(c->model, "method_of_sections");
        ASSERT_TRUE(doc) << name;
        int sections = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            if (f->kind != "truss_cut") continue;
            ++sections;
            const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
            const Scene scene = as_drawn(read_scene(f->scene.value()), block.w(), block.h(), 1.0);
            const View view(scene, block.w(), block.h(), 1.0);
            const double across = (view.x1 - view.x0) * view.scale;
            if (least > 0.0) {
                EXPECT_GE(across, least) << name << ": \"" << f->caption << "\" at " << block.w() << " x " << block.h();
            } else {
                EXPECT_EQ(block.w(), static_cast<int>(std::trunc(pl::CONTENT_W * 0.92))) << name << ": \"" << f->caption << "\"";
            }
        }
        EXPECT_GT(sections, 0) << name;
    }
}
