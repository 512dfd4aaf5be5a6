// The member forces of a truss's force figures read as their own, drawn as
// the PDF export draws them (each figure's page block at scale 2) and as
// the Diagrams tab does (620 x 330 at scale 1):
//   - each bar's value lies nearer its own bar than any other bar (from
//     its box to the bars), a gap off every other bar, text and joint
//     letter, unless a leader joins it to its own bar;
//   - every value stays inside the figure, a level reaction's value as far
//     in from its sides as the figure's title.
// Roof trusses with a vertical at the ridge that two diagonals meet (a
// Howe roof truss in kip and ft on a roller bearing at 105°, as a student
// draws it) crowd three values about that vertical; the bridge trusses
// (Pratt, Warren, K-truss) and a Fink roof truss are checked alongside.
#include "truss_force_figures.hpp"

#include "ui_tk/figure_render_detail.hpp"

#include "app/commands.hpp"
#include "draw/truss_templates.hpp"
#include "solution/scene_keys.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/structures.hpp"
#include "ui_tk/figure_corpus_generator.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/paged_layout.hpp"
#include "units.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// (The names and aliases the truss force figures' tests share.)
using namespace truss_force_figures;

std::vector<TrussCase> cases() {
    return {
        {"Howe roof in kip by joints", test_support::howe_roof_in_kip(bar), "method_of_joints", true},
        {"Howe roof in kip by sections", test_support::howe_roof_in_kip(bar), "method_of_sections", true},
        {"Howe roof template, 6 panels", template_truss("Roof:Howe Roof", 6, 18.0, 4.5, 12.0, 105.0),
         "method_of_joints", false},
        {"Howe roof template, 8 panels, in kip", template_truss("Roof:Howe Roof", 8, 24.0, 4.0, 10.0),
         "method_of_joints", true},
        {"Pratt roof template, 6 panels", template_truss("Roof:Pratt Roof", 6, 18.0, 4.5, 12.0, 105.0),
         "method_of_joints", false},
        {"King post", template_truss("Roof:King Post", 2, 8.0, 2.5, 10.0), "method_of_joints", false},
        {"Queen post", template_truss("Roof:Queen Post", 4, 12.0, 3.0, 10.0), "method_of_joints", false},
        {"Fink roof", template_truss("Roof:Fink", 4, 12.0, 3.0, 10.0), "method_of_joints", false},
        {"Pratt bridge", template_truss("Bridge:Pratt", 6, 18.0, 3.0, 10.0), "method_of_joints", false},
        {"Warren bridge", template_truss("Bridge:Warren", 6, 18.0, 3.0, 10.0), "method_of_joints", false},
        {"K-truss bridge", template_truss("Bridge:K-Truss", 4, 12.0, 4.0, 30.0), "method_of_joints", false},
    };
}

// Every value of a bar force in every figure of the worked solution reads
// as its own bar's.
TEST(TrussForceFigures, EachBarForceStandsBesideItsOwnBar) {
    for (const TrussCase& c : cases()) {
        SCOPED_TRACE(c.name);
        std::string why;
        const sch::DocumentPtr doc = solved(c.model, c.method, c.us, why);
        ASSERT_TRUE(doc) << why;
        std::string faults;
        int looked = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc))
            for (const Drawing& d : drawings(*f)) {
                if (d.scene.joint || !d.scene.axial) continue;
                ++looked;
                faults += member_force_faults(d);
            }
        EXPECT_GT(looked, 0);
        EXPECT_EQ(faults, "");
    }
}

// K-trusses, whose two diagonals of a panel meet at the middle of its
// vertical, so that a value between them reads as either's: the 4-panel
// K-truss of 3 m panels, 4 m deep, 30 kN at each inner bottom joint and
// 12 kN sideways at its top left joint (Ax = 12 kN), by joints and by
// stiffness, and the K-trusses the corpus generator makes from four seeds.
TEST(TrussForceFigures, EachBarForceOfAKTrussStandsBesideItsOwnBar) {
    std::vector<TrussCase> trusses;
    ms::StructuralModel k = template_truss("Bridge:K-Truss", 4, 12.0, 4.0, 30.0);
    std::vector<ms::NodalLoad> loads = k.nodal_loads();
    int top_left = 0;
    for (const ms::Node& n : k.nodes())
        if (n.y() > 0.0 && (top_left == 0 || n.x() < k.node(top_left).x())) top_left = n.id();
    loads.emplace_back(static_cast<int>(loads.size()) + 1, top_left, 12.0, 0.0);
    const ms::StructuralModel pushed(k.nodes(), k.members(), k.supports(), loads);
    trusses.push_back({"K-truss pushed sideways by joints", pushed, "method_of_joints", false});
    trusses.push_back({"K-truss pushed sideways by stiffness", pushed, "direct_stiffness", false});
    trusses.push_back({"K-truss of 4 panels, 14 joints", test_support::k_truss(), "method_of_joints", false});
    for (const char* method : {"method_of_joints", "method_of_sections"})
        for (bool us : {false, true})
            trusses.push_back({std::string("K-truss under 10 kN at each bottom joint, ") + method + (us ? ", in kip" : ""),
                               template_truss("Bridge:K-Truss", 4, 12.0, 4.0, 10.0), method, us});
    trusses.push_back({"K-truss of 4 panels, 14 joints, in kip", test_support::k_truss(), "method_of_joints", true});
    constexpr double FT = 0.3048, KIP = 4.4482216152605;
    for (const char* method : {"method_of_joints", "method_of_sections", "tension_coefficients"})
        trusses.push_back({std::string("K-truss of six 15 ft panels on a roller at 75\u00B0, in kip, ") + method,
                           test_support::k_truss_on_a_leaning_roller(FT, KIP), method, true});
    for (std::uint64_t seed : {78u, 91u, 104u, 117u})
        for (const figure_test::GeneratedStructure& st : figure_test::generated_structures(seed, 12))
            if (st.name.find("K-Truss") != std::string::npos || st.name.find("K-truss") != std::string::npos)
                trusses.push_back({st.name, st.model, "method_of_joints", st.us});
    ASSERT_GE(trusses.size(), 3u);
    for (const TrussCase& c : trusses) {
        SCOPED_TRACE(c.name);
        std::string why;
        const sch::DocumentPtr doc = solved(c.model, c.method, c.us, why);
        if (!doc) continue;  // (a generated truss the method does not take)
        std::string faults;
        for (const sch::Figure* f : test_support::figures_of(*doc))
            for (const Drawing& d : drawings(*f))
                if (!d.scene.joint && d.scene.axial) faults += member_force_faults(d);
        EXPECT_EQ(faults, "");
    }
}

// The member-force step says which forces its figure marks.  A K-truss of
// six 15 ft panels, 20 ft deep, in kip, on a roller leaning at 75°: at page
// size its figure has no room for every bar force and leaves some out with
// a note; the step's text must then not claim to list what the figure
// marks.  Each value the text lists is looked for among the figure's texts.
TEST(TrussForceFigures, TheStepSaysWhichForcesItsFigureMarks) {
    constexpr double FT = 0.3048;
    const ms::StructuralModel k = template_truss("Bridge:K-Truss", 6, 90.0 * FT, 20.0 * FT, 40.0, 75.0);
    std::string why;
    const sch::DocumentPtr doc = solved(k, "method_of_joints", true, why);
    ASSERT_TRUE(doc) << why;
    const sch::Section* sec = doc->section("member_force");
    ASSERT_NE(sec, nullptr);
    ASSERT_FALSE(sec->steps.empty());
    const sch::Step& st = sec->steps.front();
    ASSERT_TRUE(st.figure.has_value());
    // "AD: 12.83 (T); … ; EF: 0" after the first colon.
    const std::string& text = st.explanation;
    const std::size_t start = text.find(": ");
    ASSERT_NE(start, std::string::npos) << text;
    std::vector<std::string> listed;
    std::istringstream items(text.substr(start + 2, text.find(". ", start) - start - 2));
    for (std::string item; std::getline(items, item, ';');) {
        const std::size_t colon = item.find(": ");
        if (colon != std::string::npos) listed.push_back(item.substr(colon + 2));
    }
    ASSERT_GT(listed.size(), 20u);
    const bool qualified = text.find("where room allows") != std::string::npos;
    bool some_left_out = false;
    for (const Drawing& d : drawings(*st.figure)) {
        std::multiset<std::string> drawn;
        for (const Op* t : texts_of(d.ops)) drawn.insert(t->text);
        std::size_t missing = 0;
        for (const std::string& v : listed) {
            const auto it = drawn.find(v);
            if (it == drawn.end()) {
                ++missing;
            } else {
                drawn.erase(it);
            }
        }
        some_left_out = some_left_out || missing > 0;
        if (!qualified) {
            EXPECT_EQ(missing, 0u) << d.where << ": the text lists " << missing << " forces the figure does not mark\n"
                                   << text;
        }
    }
    // The case the test is about: the figure does leave some out.
    EXPECT_TRUE(some_left_out);
}

// A joint's free body draws each member's force with the sense it has: an
// unknown and a tension pulling away from the joint, a compression pushing
// on it, each with one arrowhead on its member's line; a member already
// found to carry no force has no sense to show, so it is drawn without an
// arrowhead and labelled "0", as the joint's equations substitute it.  The
// K-truss of six 15 ft panels has EF and PQ (each at a joint of two
// collinear chords and no load) and JK (found zero at J) read at later
// joints.
TEST(TrussForceFigures, AMemberFoundToCarryNothingHasNoSenseOnAJointsFreeBody) {
    constexpr double FT = 0.3048, KIP = 4.4482216152605;
    std::string why;
    const sch::DocumentPtr doc =
        solved(test_support::k_truss_on_a_leaning_roller(FT, KIP), "method_of_joints", true, why);
    ASSERT_TRUE(doc) << why;
    std::set<std::string> zero_drawn;
    std::string faults;
    for (const sch::Section& sec : doc->sections)
        for (const sch::Step& st : sec.steps) {
            if (!st.figure || st.figure->kind != "joint_fbd") continue;
            std::string equations;
            for (const sch::Equation& e : st.equations) equations += e.latex + "\n";
            for (const Drawing& d : drawings(*st.figure)) {
                ASSERT_TRUE(d.scene.joint.has_value()) << d.where;
                // The joint's dot: the last disc drawn.
                std::optional<Pt> centre;
                for (const Op& op : d.ops)
                    if (op.kind == "ellipse") centre = Pt{(op.box.x0 + op.box.x1) / 2.0, (op.box.y0 + op.box.y1) / 2.0};
                ASSERT_TRUE(centre.has_value()) << d.where;
                for (const JointMember& m : d.scene.joint->members) {
                    const double a = m.angle_deg * 3.14159265358979323846 / 180.0;
                    const Pt u{std::cos(a), -std::sin(a)};
                    int heads = 0;
                    for (const Op& op : d.ops) {
                        if (op.kind != "polygon" || op.pts.size() != 3) continue;
                        const Pt v{op.pts[0].x - centre->x, op.pts[0].y - centre->y};
                        if (v.x * u.x + v.y * u.y > 4.0 * d.s && std::fabs(v.x * u.y - v.y * u.x) < 1.5) ++heads;
                    }
                    const bool zero = m.value && std::fabs(*m.value) < 1e-6;
                    const std::string text = zero ? " = 0" : "";
                    if (zero) {
                        zero_drawn.insert(m.member);
                        if (heads != 0)
                            faults += "  " + d.where + ": F" + m.member + ", found zero, is drawn with " +
                                      std::to_string(heads) + " arrowhead(s)\n";
                        bool labelled = false;
                        for (const Op* t : texts_of(d.ops)) labelled = labelled || t->text == " = 0";
                        if (!labelled) faults += "  " + d.where + ": F" + m.member + " is not labelled \"= 0\"\n";
                        if (equations.find("F_{" + m.member + "}") == std::string::npos ||
                            equations.find("(0)") == std::string::npos)
                            faults += "  " + d.where + ": the equations do not read F" + m.member + " as 0\n" + equations;
                    } else if (heads != 1) {
                        faults += "  " + d.where + ": F" + m.member + " is drawn with " + std::to_string(heads) +
                                  " arrowheads\n";
                    }
                }
            }
        }
    EXPECT_EQ(faults, "");
    // The members the case is about were drawn.
    for (const char* m : {"EF", "PQ", "JK"}) EXPECT_EQ(zero_drawn.count(m), 1u) << m;
}

// Where a letter drawn as `letter` could have stood right by its joint's dot
// (its box within 14 px, times s, of the dot of radius `dot` round J, and
// off the dot): a place whose box keeps 3 px (times s) off every line drawn,
// and 2 px (times s) wider all round meets no arrowhead, symbol or dot, nor
// another text 2 px (times s) wider all round, lies inside the figure,
// and has no other joint nearer its middle than J.  None where every such
// place is taken.
std::optional<Pt> room_by_the_dot(const std::vector<Op>& ops, const Op& letter, Pt J, double dot,
                                  const std::vector<std::tuple<std::string, Pt, double>>& joints, double s, int W,
                                  int H) {
    const double w = letter.box.x1 - letter.box.x0, h = letter.box.y1 - letter.box.y0;
    const double reach = dot + 14.0 * s + std::max(w, h) + 4.0 * s;
    const Box near{J.x - reach, J.y - reach, J.x + reach, J.y + reach};
    const auto meets = [](const Box& a, const Box& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; };
    std::vector<std::pair<Pt, Pt>> lines;
    std::vector<Box> boxes;
    for (const Op& op : ops) {
        if ((op.kind == "line" || op.kind == "polyline") && !(op.color == Rgb{255, 255, 255})) {
            for (std::size_t k = 1; k < op.pts.size(); ++k) {
                const Pt a = op.pts[k - 1], b = op.pts[k];
                if (meets({std::min(a.x, b.x) - 1.0, std::min(a.y, b.y) - 1.0, std::max(a.x, b.x) + 1.0,
                           std::max(a.y, b.y) + 1.0},
                          near))
                    lines.push_back({a, b});
            }
        } else if (op.kind == "polygon" && op.alpha >= 1.0 && !op.pts.empty()) {
            Box b{1e300, 1e300, -1e300, -1e300};
            for (const Pt& q : op.pts) b = {std::min(b.x0, q.x), std::min(b.y0, q.y), std::max(b.x1, q.x), std::max(b.y1, q.y)};
            if (meets(b, near)) boxes.push_back(b);
        } else if (op.kind == "arc" || (op.kind == "ellipse" && distance(op.box, J) > 0.0) ||
                   (op.kind == "text" && &op != &letter && op.text.find_first_not_of(' ') != std::string::npos)) {
            // (Another text keeps its own 2 px, times s, all round.)
            const double m = op.kind == "text" ? 2.0 * s : 0.0;
            const Box b{op.box.x0 - m, op.box.y0 - m, op.box.x1 + m, op.box.y1 + m};
            if (meets(b, near)) boxes.push_back(b);
        }
    }
    for (double dy = -reach; dy <= reach; dy += 1.0 * s)
        for (double dx = -reach; dx <= reach; dx += 1.0 * s) {
            const Box b{J.x + dx - w / 2.0, J.y + dy - h / 2.0, J.x + dx + w / 2.0, J.y + dy + h / 2.0};
            const double off = distance(b, J);
            if (off < dot || off > dot + 14.0 * s) continue;
            const Box g{b.x0 - 2.0 * s, b.y0 - 2.0 * s, b.x1 + 2.0 * s, b.y1 + 2.0 * s};
            const Box wide{b.x0 - 3.0 * s, b.y0 - 3.0 * s, b.x1 + 3.0 * s, b.y1 + 3.0 * s};
            if (g.x0 < 1.5 * s || g.y0 < 1.5 * s || g.x1 > W - 1.5 * s || g.y1 > H - 1.5 * s) continue;
            if (std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return dt::seg_hits_box(l.first, l.second, wide); }) ||
                std::any_of(boxes.begin(), boxes.end(), [&](const Box& o) { return meets(o, g); }))
                continue;
            const Pt c{J.x + dx, J.y + dy};
            const double own = std::hypot(c.x - J.x, c.y - J.y);
            if (std::any_of(joints.begin(), joints.end(), [&](const auto& o) {
                    const Pt K = std::get<1>(o);
                    return (K.x != J.x || K.y != J.y) && std::hypot(c.x - K.x, c.y - K.y) < own + 1.0;
                }))
                continue;
            return c;
        }
    return std::nullopt;
}

// The trusses of one part of the test below: those named (seed 0), or the
// K-trusses, Howe and bowstring trusses the corpus generator makes from
// one seed (each part runs on its own).
std::vector<TrussCase> letter_trusses(std::uint64_t seed) {
    if (seed != 0) {
        std::vector<TrussCase> out;
        for (const figure_test::GeneratedStructure& st : figure_test::generated_structures(seed, 12))
            for (const char* kind : {"K-Truss", "K-truss", "Howe", "Bowstring"})
                if (st.name.find(kind) != std::string::npos) {
                    out.push_back({st.name, st.model, "method_of_joints", st.us});
                    break;
                }
        return out;
    }
    constexpr double FT = 0.3048, KIP = 4.4482216152605;
    return {
        {"K-truss, 4 panels", template_truss("Bridge:K-Truss", 4, 12.0, 4.0, 30.0), "method_of_joints", false},
        {"K-truss, 6 panels, in kip", template_truss("Bridge:K-Truss", 6, 90.0 * FT, 20.0 * FT, 40.0, 75.0),
         "method_of_joints", true},
        {"K-truss of 4 panels, 14 joints", test_support::k_truss(), "method_of_joints", false},
        {"K-truss of six 15 ft panels on a roller at 75\u00B0, in kip",
         test_support::k_truss_on_a_leaning_roller(FT, KIP), "method_of_joints", true},
        {"Howe bridge, 4 panels", template_truss("Bridge:Howe", 4, 12.0, 3.0, 10.0), "method_of_joints", false},
        {"Howe bridge, 6 panels", template_truss("Bridge:Howe", 6, 18.0, 3.0, 10.0), "method_of_joints", false},
        {"Howe bridge, 8 panels, in kip", template_truss("Bridge:Howe", 8, 24.0, 3.5, 10.0), "method_of_joints", true},
        {"Howe roof, 6 panels", template_truss("Roof:Howe Roof", 6, 18.0, 4.5, 12.0, 105.0), "method_of_joints",
         false},
        {"Howe roof in kip", test_support::howe_roof_in_kip(bar), "method_of_joints", true},
        {"Bowstring bridge, 4 panels", template_truss("Bridge:Bowstring", 4, 12.0, 3.0, 10.0), "method_of_joints",
         false},
        {"Bowstring bridge, 6 panels", template_truss("Bridge:Bowstring", 6, 18.0, 4.0, 10.0), "method_of_joints",
         false},
        {"Bowstring bridge, 8 panels, in kip", template_truss("Bridge:Bowstring", 8, 24.0, 4.0, 10.0),
         "method_of_joints", true},
        {"Bowstring roof, 6 panels", template_truss("Roof:Bowstring Roof", 6, 18.0, 3.0, 10.0), "method_of_joints",
         false},
    };
}

// A joint's letter stands right beside its joint's dot, as a textbook
// figure puts it: a student reading "C" looks for the nearest dot.  On the
// problem figure, the joints' free bodies and the member-force figure of
// K-trusses, Howe trusses (bridge and roof) and bowstring trusses of
// several panel counts, in kN and in kip, drawn at the viewer's sizes
// (620 x 330 and 880 x 420 at scale 1) and at the page's figure block (at
// the viewer's pages at 50 % and 100 % and the PDF's scale), every letter
// drawn has its box within 14 px (times the scale) of its joint's dot
// (3 px times the scale round the joint; a joint's free body draws a dot
// of 6 px), unless every place that near is taken by a line, a mark or
// another text, and no other joint is nearer its middle than its own.  (A
// Howe truss's letter A stood 21 px, times the scale, off its dot, 32 px
// on the viewer's page, with the place beside the dot free; a joint's
// free body wrote its name 14 to 16 px off its dot; and a 12-panel
// K-truss's letter AG by its right bearing stood a row off its dot at
// scales 1.5 and 2, kept a pixel further off the member's outline than
// off any other mark.)
class TrussForceFigureLetters : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(TrussForceFigureLetters, EachJointLetterStandsRightBesideItsOwnDot) {
    const std::vector<TrussCase> trusses = letter_trusses(GetParam());
    ASSERT_FALSE(trusses.empty());
    const auto wanted = [](const sch::Figure& f, bool problem) {
        return problem || f.kind == "joint_fbd" || f.kind == "member_force";
    };
    std::string faults;
    double worst = 0.0;
    std::string worst_at;
    int letters = 0;
    for (const TrussCase& c : trusses) {
        std::string why;
        // (A generated truss the method of joints does not take is solved
        // by stiffness.)
        sch::DocumentPtr doc = solved(c.model, c.method, c.us, why);
        if (!doc) doc = solved(c.model, "direct_stiffness", c.us, why);
        if (!doc) {
            faults += "  " + c.name + ": not solved: " + why + "\n";
            continue;
        }
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            if (!wanted(*f, doc->problem.figure && f == &*doc->problem.figure)) continue;
            const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
            for (const auto& size : {std::tuple{620, 330, 1.0}, std::tuple{880, 420, 1.0},
                                     std::tuple{block.w(), block.h(), 0.75}, std::tuple{block.w(), block.h(), 1.5},
                                     std::tuple{block.w(), block.h(), 2.0}}) {
                const auto& w = std::get<0>(size);
                const auto& h = std::get<1>(size);
                const auto& s = std::get<2>(size);
                auto [canvas, band] = dt::render_on(f->scene.value(), w, h, s, f->highlights, [](int cw, int ch) {
                    return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
                });
                (void)band;
                const int W = static_cast<int>(std::trunc(w * s)), H = static_cast<int>(std::trunc(h * s));
                const Scene scene = as_drawn(read_scene(f->scene.value()), W, H, s);
                const View view(scene, W, H, s);
                std::ostringstream where;
                where << c.name << ", \"" << f->caption << "\" at " << w << " x " << h << " scale " << s;
                std::set<std::string> reaction_labels;
                for (const SceneReaction& r : scene.reactions)
                    if (r.label) reaction_labels.insert(*r.label);
                // The joints drawn, with their dots' radii: a joint's free
                // body draws its one joint at the middle of the figure.
                std::vector<std::tuple<std::string, Pt, double>> joints;
                if (scene.joint)
                    joints.push_back({scene.joint->node, {canvas->width() / 2.0, canvas->height() / 2.0 + 4.0 * s}, 6.0 * s});
                else
                    for (const SceneNode& n : scene.nodes) joints.push_back({n.key, view.p(n.x, n.y), 3.0 * s});
                const std::vector<Op>& ops = static_cast<const FontRecordingCanvas&>(*canvas).ops;
                // Along a chord whose joints stand closer than a letter's
                // width, every second letter takes a second row, one row
                // further out, so that the row never overprints: those
                // letters stand within a row's height (and 6 px, times s)
                // more.
                double widest = 0.0, tallest = 0.0;
                for (const Op* t : texts_of(ops))
                    if (t->font.weight == "bold" && t->font.family == "serif" &&
                        std::any_of(joints.begin(), joints.end(), [&](const auto& n) { return std::get<0>(n) == t->text; }))
                        widest = std::max(widest, t->box.x1 - t->box.x0), tallest = std::max(tallest, t->box.y1 - t->box.y0);
                const auto in_a_tight_row = [&](Pt J) {
                    return std::any_of(joints.begin(), joints.end(), [&](const auto& o) {
                        const Pt K = std::get<1>(o);
                        return K.x != J.x && std::fabs(K.y - J.y) < 0.5 && std::fabs(K.x - J.x) < widest + 5.0 * s;
                    });
                };
                for (const Op* t : texts_of(ops)) {
                    if (t->font.weight != "bold" || t->font.family != "serif" || reaction_labels.count(t->text) != 0)
                        continue;
                    const auto own = std::find_if(joints.begin(), joints.end(),
                                                  [&](const auto& n) { return std::get<0>(n) == t->text; });
                    if (own == joints.end()) continue;
                    ++letters;
                    const auto& [key, J, dot] = *own;
                    const double off = distance(t->box, J) - dot;
                    if (off / s > worst) worst = off / s, worst_at = where.str() + ", " + t->text;
                    if (off > 14.0 * s + (in_a_tight_row(J) ? tallest + 6.0 * s : 0.0))
                        if (const std::optional<Pt> room = room_by_the_dot(ops, *t, J, dot, joints, s, canvas->width(), canvas->height()))
                            faults += "  " + where.str() + ": the letter " + t->text + " is " +
                                      std::to_string(std::lround(off)) + " px from its dot, with room for it at (" +
                                      std::to_string(std::lround(room->x)) + ", " + std::to_string(std::lround(room->y)) +
                                      ")\n";
                    const Pt m{(t->box.x0 + t->box.x1) / 2.0, (t->box.y0 + t->box.y1) / 2.0};
                    for (const auto& [other, K, other_dot] : joints) {
                        if (other != key && std::hypot(m.x - K.x, m.y - K.y) + 1.0 < std::hypot(m.x - J.x, m.y - J.y)) {
                            faults += "  " + where.str() + ": the letter " + t->text + " sits nearer the joint " +
                                      other + "\n";
                            break;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(letters, 500);
    EXPECT_EQ(faults, "") << "the farthest letter: " << worst << " px (over the scale) from its dot, " << worst_at;
}

INSTANTIATE_TEST_SUITE_P(Trusses, TrussForceFigureLetters, ::testing::Values(0u, 78u, 1u, 2u, 3u, 5u, 6u),
                         [](const ::testing::TestParamInfo<std::uint64_t>& info) {
                             return info.param == 0 ? std::string("named") : "seed_" + std::to_string(info.param);
                         });

// No value of any of these figures (a reaction's among them) runs past
// the figure's edge.
TEST(TrussForceFigures, EveryValueStaysInsideTheFigure) {
    for (const TrussCase& c : cases()) {
        SCOPED_TRACE(c.name);
        std::string why;
        const sch::DocumentPtr doc = solved(c.model, c.method, c.us, why);
        ASSERT_TRUE(doc) << why;
        std::string faults;
        for (const sch::Figure* f : test_support::figures_of(*doc))
            for (const Drawing& d : drawings(*f)) faults += edge_faults(d);
        EXPECT_EQ(faults, "");
    }
}

// A member-force figure as the PDF draws it (drawn larger where its labels
// need the room) reads as the figures of the viewer do: each value it
// draws stands beside its own bar, or on a short leader from it, nearer
// that bar than any other (a bowstring truss's "1.67 (T)" stood between
// two diagonals, a K-truss's values crowded about its verticals), and no
// value touches or runs into another.  Bowstring and K-trusses of 10 and
// 12 panels, in kN and in kip, and those the corpus generator makes from
// its six seeds, at the PDF's scale and at the viewer's.  The named ones,
// whose panels one row draws too narrow for their web members' values (a
// 12-panel bowstring left 13 of them out, a K-truss of 12 panels 42), are
// drawn in rows on the page and leave none out; and so do a Bailey truss
// of 12 panels in kip and a bowstring of 12, whose rows left 28 and 17
// out.
TEST(TrussForceFigures, TheDocumentFigureOfABowstringOrKTrussReadsAsItsOwnBars) {
    constexpr double FT = 0.3048;
    std::vector<TrussCase> trusses{
        {"Bowstring bridge, 12 panels", template_truss("Bridge:Bowstring", 12, 36.0, 6.0, 10.0), "method_of_joints",
         false},
        {"Bowstring bridge, 10 panels, in kip", template_truss("Bridge:Bowstring", 10, 100.0 * FT, 16.0 * FT, 8.0),
         "method_of_sections", true},
        {"Bowstring roof, 10 panels", template_truss("Roof:Bowstring Roof", 10, 30.0, 5.0, 10.0), "direct_stiffness",
         false},
        {"K-truss, 12 panels, in kip", template_truss("Bridge:K-Truss", 12, 180.0 * FT, 24.0 * FT, 20.0),
         "method_of_joints", true},
        {"K-truss, 10 panels", template_truss("Bridge:K-Truss", 10, 40.0, 5.0, 30.0), "equilibrium_matrix", false},
    };
    // (The 12-panel Bailey and bowstring trusses the generator makes from
    // seed 1: some of their values find room only on leaders turned
    // steeply off their members, or off a chord to its other side.)
    const auto seed_1_named = [](const figure_test::GeneratedStructure& st) {
        return st.name.find("Bailey, 12 panels") != std::string::npos ||
               st.name.find("Bowstring, 12 panels") != std::string::npos;
    };
    for (const figure_test::GeneratedStructure& st : figure_test::generated_structures(1, 12))
        if (seed_1_named(st)) trusses.push_back({st.name, st.model, "direct_stiffness", st.us});
    const std::size_t named = trusses.size();
    for (std::uint64_t seed : {78u, 1u, 2u, 3u, 5u, 6u})
        for (const figure_test::GeneratedStructure& st : figure_test::generated_structures(seed, 12))
            for (const char* kind : {"K-Truss", "K-truss", "Bowstring"})
                if (st.name.find(kind) != std::string::npos && !(seed == 1 && seed_1_named(st))) {
                    trusses.push_back({st.name, st.model, "method_of_joints", st.us});
                    break;
                }
    for (const figure_test::GeneratedStructure& st : figure_test::generated_located(78, 14))
        if (st.name.find("Bowstring") != std::string::npos)
            trusses.push_back({st.name, st.model, "method_of_joints", st.us});
    // (The named ones, drawn in rows, leave nothing out for room.)
    int looked = 0;
    for (std::size_t k = 0; k < trusses.size(); ++k) {
        const TrussCase& c = trusses[k];
        SCOPED_TRACE(c.name);
        std::string why;
        sch::DocumentPtr doc = solved(c.model, c.method, c.us, why);
        if (!doc) doc = solved(c.model, "direct_stiffness", c.us, why);
        ASSERT_TRUE(doc) << why;
        std::string faults;
        for (const auto& [d, left_out, f] : member_force_drawings(*doc)) {
            ++looked;
            if (k < named && left_out > 0)
                faults += "  " + d.where + ": " + std::to_string(left_out) + " labels left out for room\n";
            if (k < named)
                for (const Op* t : texts_of(d.ops))
                    if (t->text.find("left out for room") != std::string::npos)
                        faults += "  " + d.where + ": it says \"" + t->text + "\"\n";
            faults += member_force_faults(d);
            for (const Drawing& e : drawings(*f)) faults += member_force_faults(e);
        }
        EXPECT_EQ(faults, "");
    }
    EXPECT_GE(looked, 10);
}

// The leaders of a drawing's member values that run wrong: two that
// cross, one through a text other than its own value, or one that passes
// within 4 px (times s) of a joint (where it would read as leading from
// that joint's other members).  A leader is a line of its value's colour
// from within 4 px of the value's box to one of that value's bars.
// The drawn bars of a drawing, as its members are listed.
std::vector<std::pair<Pt, Pt>> drawn_bars(const Drawing& d) {
    std::vector<std::pair<Pt, Pt>> bars;
    for (const SceneMember& m : d.scene.members)
        bars.push_back({d.view.p(d.view.at_node(m.i)), d.view.p(d.view.at_node(m.j))});
    return bars;
}

// The leaders of a drawing's member values: lines in a value's colour from
// a point on one of its own bars to its text's box.
struct Led {
    const Op* value;
    Pt from, to;  // from its bar to its value
};
std::vector<Led> value_leaders(const Drawing& d) {
    const std::vector<std::pair<Pt, Pt>> bars = drawn_bars(d);
    std::vector<Led> leaders;
    for (const Op* t : texts_of(d.ops)) {
        const std::set<std::size_t> own = figure_test::valued_by(d.scene, t->text);
        if (own.empty()) continue;
        for (const Op& op : d.ops)
            if (op.kind == "line" && op.pts.size() == 2 && op.color == t->color &&
                distance(t->box, op.pts[1]) < 4.0 * d.s &&
                std::any_of(own.begin(), own.end(), [&](std::size_t k) {
                    return to_segment(op.pts[0], bars[k].first, bars[k].second) < 2.0;
                }))
                leaders.push_back({t, op.pts[0], op.pts[1]});
    }
    return leaders;
}

// Whether segments pq and ab cross.
bool crosses(Pt p, Pt q, Pt a, Pt b) {
    const auto side = [](Pt o, Pt u, Pt v) { return (u.x - o.x) * (v.y - o.y) - (u.y - o.y) * (v.x - o.x); };
    return side(p, q, a) * side(p, q, b) < 0.0 && side(a, b, p) * side(a, b, q) < 0.0;
}

std::string leader_faults(const Drawing& d) {
    const std::vector<Led> leaders = value_leaders(d);
    const std::vector<const Op*> texts = texts_of(d.ops);
    const auto cross = crosses;
    // (Clipped to the box, what is left of the segment.)
    const auto meets = [](Pt p, Pt q, const Box& b) {
        double t0 = 0.0, t1 = 1.0;
        const double dx = q.x - p.x, dy = q.y - p.y;
        for (const auto& [num, den] : {std::pair{p.x - b.x0, -dx}, std::pair{b.x1 - p.x, dx},
                                       std::pair{p.y - b.y0, -dy}, std::pair{b.y1 - p.y, dy}}) {
            if (den == 0.0) {
                if (num < 0.0) return false;
            } else if (const double t = num / den; den < 0.0) {
                t0 = std::max(t0, t);
            } else {
                t1 = std::min(t1, t);
            }
        }
        return t0 <= t1;
    };
    std::ostringstream out;
    for (std::size_t a = 0; a < leaders.size(); ++a) {
        const Led& l = leaders[a];
        for (std::size_t b = a + 1; b < leaders.size(); ++b)
            if (cross(l.from, l.to, leaders[b].from, leaders[b].to))
                out << "  " << d.where << ": the leaders of \"" << l.value->text << "\" and \""
                    << leaders[b].value->text << "\" cross\n";
        for (const Op* t : texts)
            if (t != l.value && meets(l.from, l.to, t->box))
                out << "  " << d.where << ": the leader of \"" << l.value->text << "\" passes through \"" << t->text
                    << "\"\n";
        for (const SceneNode& n : d.scene.nodes) {
            const Pt J = d.view.p(d.view.at_node(n.key));
            if (to_segment(J, l.from, l.to) < 4.0 * d.s)
                out << "  " << d.where << ": the leader of \"" << l.value->text << "\" passes by joint " << n.key
                    << "\n";
        }
    }
    return out.str();
}

// Deep trusses whose web members stand closer than their values are wide
// (a 12-panel Warren bridge, its diagonals' panels narrower than a value,
// and a 12-panel saw-tooth roof drawn in rows, whose short verticals are
// boxed in by the diagonals they meet): the document figure gives every
// value, those with no room in their own panels on a leader across the
// members between them and free room, and each still reads as its own
// bar's.
TEST(TrussForceFigures, TheDocumentFigureOfADeepTrussLeadsItsBoxedInValuesOut) {
    struct Deep {
        std::uint64_t seed;
        const char* name;  // what the generated structure's name holds
    };
    int looked = 0;
    for (const Deep& deep : {Deep{2, "(Bridge:Warren, 12 panels)"}, Deep{78, "(Roof:Saw-Tooth, 12 panels)"}})
        for (const figure_test::GeneratedStructure& st : figure_test::generated_structures(deep.seed, 12)) {
            if (st.name.find(deep.name) == std::string::npos) continue;
            SCOPED_TRACE(st.name);
            std::string why;
            sch::DocumentPtr doc = solved(st.model, "method_of_joints", st.us, why);
            ASSERT_TRUE(doc) << why;
            std::string faults;
            for (const auto& [d, left_out, f] : member_force_drawings(*doc)) {
                ++looked;
                if (left_out > 0) faults += "  " + d.where + ": " + std::to_string(left_out) + " labels left out\n";
                faults += member_force_faults(d) + leader_faults(d) + edge_faults(d);
            }
            EXPECT_EQ(faults, "");
        }
    EXPECT_EQ(looked, 2);
}

// A deep K-truss of 12 panels in kip, its panels narrower than a value is
// wide, the room between its web members closed on every side (its
// values led out of the truss left 31 of them out, their ways taken by
// their neighbours'): its web's values stand turned along their own bars,
// each beside its own bar's length and read as that bar's, and the figure
// leaves none out.  A roomy truss's values all stand upright.
TEST(TrussForceFigures, ADeepTrussWebsValuesStandTurnedAlongTheirOwnBars) {
    int looked = 0;
    for (const figure_test::GeneratedStructure& st : figure_test::generated_structures(5, 12)) {
        if (st.name.find("(Bridge:K-Truss, 12 panels") == std::string::npos) continue;
        SCOPED_TRACE(st.name);
        std::string why;
        sch::DocumentPtr doc = solved(st.model, "method_of_joints", st.us, why);
        ASSERT_TRUE(doc) << why;
        for (const auto& [d, left_out, f] : member_force_drawings(*doc)) {
            ++looked;
            EXPECT_EQ(left_out, 0) << d.where;
            EXPECT_EQ(member_force_faults(d) + leader_faults(d) + edge_faults(d), "");
            const std::vector<std::pair<Pt, Pt>> bars = drawn_bars(d);
            int turned = 0;
            for (const Op* t : texts_of(d.ops)) {
                if (!t->turned) continue;
                ++turned;
                // Its long side up the image, along one of its own bars
                // within 30 degrees of the vertical (tan 30° = 0.5774),
                // beside that bar's length.
                EXPECT_GT(t->box.y1 - t->box.y0, t->box.x1 - t->box.x0) << t->text;
                bool beside_own = false;
                for (const std::size_t k : figure_test::valued_by(d.scene, t->text)) {
                    const auto& [a, b] = bars[k];
                    const bool steep = std::fabs(b.x - a.x) <= 0.5774 * std::fabs(b.y - a.y);
                    beside_own = beside_own || (steep && t->box.y0 >= std::min(a.y, b.y) - 1.0 &&
                                                t->box.y1 <= std::max(a.y, b.y) + 1.0 &&
                                                box_to_segment(t->box, a, b) < 40.0 * d.s);
                }
                EXPECT_TRUE(beside_own) << "\"" << t->text << "\" stands turned off its own steep bars";
            }
            EXPECT_GT(turned, 20) << d.where;
        }
    }
    EXPECT_EQ(looked, 1);
    std::string why;
    const sch::DocumentPtr roomy = solved(template_truss("Bridge:Pratt", 6, 18.0, 3.0, 10.0), "method_of_joints", false, why);
    ASSERT_TRUE(roomy) << why;
    for (const auto& [d, left_out, f] : member_force_drawings(*roomy))
        for (const Op* t : texts_of(d.ops)) EXPECT_FALSE(t->turned) << d.where << ": \"" << t->text << "\"";
}

}  // namespace

namespace {

// A value led across other bars reads worse than one beside its own bar
// in a little smaller text: a document figure leads a value across others
// only where even its drawing larger, brought back to its size, leaves it
// out.  A scissor roof's values all find room beside their own bars that
// way (they were led across the chords and the web, the drawing's first
// tries having left them out).
TEST(TrussForceFigures, ADocumentFigureLeadsNoValueAcrossOtherBarsWhereItFitsBesideItsOwn) {
    const ms::StructuralModel roof = template_truss("Roof:Scissor", 8, 16.0, 4.0, 10.0);
    std::string why;
    const sch::DocumentPtr doc = solved(roof, "method_of_joints", false, why);
    ASSERT_TRUE(doc) << why;
    int looked = 0;
    for (const auto& [d, left_out, f] : member_force_drawings(*doc)) {
        ++looked;
        EXPECT_EQ(left_out, 0) << d.where;
        const std::vector<std::pair<Pt, Pt>> bars = drawn_bars(d);
        for (const Led& l : value_leaders(d))
            for (const auto& [a, b] : bars)
                EXPECT_FALSE(crosses(l.from, l.to, a, b)) << d.where << ": \"" << l.value->text << "\" is led across a bar";
        EXPECT_EQ(member_force_faults(d), "");
    }
    EXPECT_EQ(looked, 1);
}

// A member-force figure too crowded for the text's width is drawn as wide
// as the page (768 px against the 624 px of its text) and centred on it:
// its heading "Forces (kN)" (or "Forces (kip)"), at 10 px from the figure's
// left edge, stood 62 px into the page's left margin.  It stands inside
// the page's text area and no further left than the structure's leftmost
// joint, in kN and in kip, whether or not the figure is drawn wider than
// the text.
TEST(TrussForceFigures, TheHeadingStandsInsideThePagesTextArea) {
    constexpr double FT = 0.3048;
    const std::vector<TrussCase> trusses{
        {"Warren bridge, 10 panels", template_truss("Bridge:Warren", 10, 40.0, 3.5, 10.0), "method_of_sections",
         false},
        {"K-truss, 12 panels, in kip", template_truss("Bridge:K-Truss", 12, 180.0 * FT, 24.0 * FT, 20.0),
         "method_of_joints", true},
        {"Pratt bridge, 4 panels", template_truss("Bridge:Pratt", 4, 12.0, 3.0, 10.0), "method_of_joints", false},
    };
    bool wider = false;
    for (const TrussCase& c : trusses) {
        SCOPED_TRACE(c.name);
        std::string why;
        const sch::DocumentPtr doc = solved(c.model, c.method, c.us, why);
        ASSERT_TRUE(doc) << why;
        int looked = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            if (f->kind != "member_force") continue;
            ++looked;
            const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
            const Drawing d = document_drawing(*f);
            wider = wider || block.w() > pl::CONTENT_W;
            // (The canvas may be drawn larger than the block and brought
            // back: measured as a share of its width.)
            const double k = d.W / static_cast<double>(block.w());
            const double text_left = std::max(0.0, (block.w() - pl::CONTENT_W) / 2.0) * k;
            const double text_right = d.W - text_left;
            double leftmost = 1e300;
            for (const auto& [key, q] : d.view.node) leftmost = std::min(leftmost, d.view.p(q).x);
            const Op* heading = nullptr;
            for (const Op* t : texts_of(d.ops))
                if (t->text.rfind("Forces (", 0) == 0) heading = t;
            ASSERT_NE(heading, nullptr) << d.where;
            EXPECT_EQ(heading->text, c.us ? "Forces (kip)" : "Forces (kN)");
            ASSERT_EQ(heading->anchor, "lm");
            const double x0 = heading->pts.at(0).x;
            const double x1 = x0 + FontMeasurer{}.metrics(heading->font, heading->text).advance;
            EXPECT_GE(x0, text_left) << d.where;
            EXPECT_LE(x1, text_right) << d.where;
            EXPECT_GE(x0, leftmost - 1.0) << d.where;
        }
        EXPECT_EQ(looked, 1);
    }
    // (The crowded ones are drawn wider than the text.)
    EXPECT_TRUE(wider);
}

}  // namespace
