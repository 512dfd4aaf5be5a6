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

using namespace ui_tk::figure_render;
using figure_test::distance;
using figure_test::FontRecordingCanvas;
using figure_test::gap;
using figure_test::Op;
using figure_test::box_to_segment;
using figure_test::texts_of;
using figure_test::to_segment;
namespace ac = app::commands;
namespace ms = model::structure;
namespace sch = solution::schema;
namespace dt = ui_tk::figure_render::detail;
namespace pl = ui_tk::paged_layout;

ms::Member bar(int id, int i, int j) { return ms::Member(id, i, j, "truss", false, false, 200e6, 0.003, 1e-6); }

// A truss template on a pin at its lowest left joint and a roller at its
// lowest right (bearing at `angle`), `load` kN down at every other joint
// of its top (a roof) or its bottom chord (a bridge).
ms::StructuralModel template_truss(const std::string& kind, int panels, double span, double height, double load,
                                   double angle = 90.0) {
    const auto t = draw::truss::build_template(kind, span / 2.0, 0.0, panels, span, height);
    std::vector<ms::Node> nodes;
    const auto id_of = [&](double x, double y) {
        for (const ms::Node& n : nodes)
            if (std::fabs(n.x() - x) < 1e-9 && std::fabs(n.y() + y) < 1e-9) return n.id();
        nodes.emplace_back(static_cast<int>(nodes.size()) + 1, x, -y);
        return nodes.back().id();
    };
    std::vector<ms::Member> members;
    for (const auto& e : t.members) {
        const int i = id_of(e.x0, e.y0), j = id_of(e.x1, e.y1);
        if (std::none_of(members.begin(), members.end(), [&](const ms::Member& m) {
                return (m.i() == i && m.j() == j) || (m.i() == j && m.j() == i);
            }))
            members.push_back(bar(static_cast<int>(members.size()) + 1, i, j));
    }
    double ymin = 1e300;
    for (const ms::Node& n : nodes) ymin = std::min(ymin, n.y());
    int left = 0, right = 0;
    double xmin = 1e300, xmax = -1e300;
    for (const ms::Node& n : nodes) {
        if (n.y() > ymin + 1e-9) continue;
        if (n.x() < xmin) xmin = n.x(), left = n.id();
        if (n.x() > xmax) xmax = n.x(), right = n.id();
    }
    std::vector<ms::NodalLoad> loads;
    for (const ms::Node& n : nodes)
        if (n.id() != left && n.id() != right && ((n.y() > ymin + 1e-9) == t.kind.is_roof))
            loads.emplace_back(static_cast<int>(loads.size()) + 1, n.id(), 0.0, -load);
    return ms::StructuralModel(nodes, members, {ms::Support(left, "pin"), ms::Support(right, "roller", angle)}, loads);
}

sch::DocumentPtr solved(const ms::StructuralModel& model, const std::string& method, bool us, std::string& why,
                        const std::optional<std::string>& deflection = std::nullopt) {
    const figure_test::UnitSystemScope system(us);
    const auto cls = ac::classify(model);
    const auto run = ac::run_analysis(model, method, deflection, std::nullopt, cls);
    if (!run->ok) {
        why = run->message;
        return nullptr;
    }
    return ac::build_solution(model, *run, "student", cls);
}

struct Drawing {
    std::vector<Op> ops;
    Scene scene;
    View view;
    double s;
    std::string where;
    int W = 0, H = 0;
};

std::vector<Drawing> drawings(const sch::Figure& f) {
    const pl::FigureBlock block(std::make_shared<const sch::Figure>(f));
    std::vector<Drawing> out;
    for (const auto& [w, h, s] : {std::tuple{block.w(), block.h(), 2.0}, std::tuple{620, 330, 1.0}}) {
        auto [canvas, band] = dt::render_on(f.scene.value(), w, h, s, f.highlights, [](int cw, int ch) {
            return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
        });
        // QV_FIGURE_PNG=<folder> writes each figure there as drawn.
        if (const char* dump = std::getenv("QV_FIGURE_PNG"); dump != nullptr && *dump != 0)
            figure_test::write_figure_png(dump, f.caption.substr(0, 40) + " " + std::to_string(w) + " x" +
                                                    std::to_string(static_cast<int>(s)),
                                          f, w, h, s);
        const Scene scene = dt::drawn_part(read_scene(f.scene.value()), static_cast<int>(std::trunc(w * s)), s);
        const View view(scene, static_cast<int>(std::trunc(w * s)), static_cast<int>(std::trunc(h * s)), s);
        std::ostringstream where;
        where << "\"" << f.caption << "\" at " << w << " x " << h << " scale " << s;
        out.push_back({static_cast<const FontRecordingCanvas&>(*canvas).ops, scene, view, s, where.str(),
                       canvas->width(), canvas->height()});
    }
    return out;
}

// The figure as the PDF draws it: its page block at scale 2, as a
// document figure (drawn larger where it needs the room).
Drawing document_drawing(const sch::Figure& f, std::int64_t* left_out = nullptr) {
    const pl::FigureBlock block(std::make_shared<const sch::Figure>(f));
    constexpr double s = 2.0;
    RenderContext last;
    auto [canvas, band] = dt::render_on(
        f.scene.value(), block.w(), block.h(), s, f.highlights,
        [](int cw, int ch) { return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch)); }, &last,
        RenderOptions{.document = true, .max_width = pl::FIGURE_MAX_W, .max_height = pl::figure_room(block.h())});
    // QV_FIGURE_PNG=<folder> writes it there as the PDF draws it.
    if (const char* dump = std::getenv("QV_FIGURE_PNG"); dump != nullptr && *dump != 0) {
        std::string name = "document " + f.caption.substr(0, 12) + " of " +
                           std::to_string(read_scene(f.scene.value()).members.size()) + " members";
        if (const core::Value* part = f.scene.find("drawn_part"))
            name += " part " + std::to_string(part->as_list()[0].as_int());
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        const std::string png = platform::gfx::png_bytes(
            render(f.scene.value(), block.w(), block.h(), s, f.highlights, RenderOptions{.document = true}));
        if (std::FILE* fp = std::fopen((std::string(dump) + "/" + name + ".png").c_str(), "wb"); fp != nullptr) {
            std::fwrite(png.data(), 1, png.size(), fp);
            std::fclose(fp);
        }
    }
    if (left_out != nullptr)
        *left_out = last.values_left_out + last.reactions_left_out + last.letters_left_out +
                    last.load_labels_left_out + last.forces_left_out;
    const int W = canvas->width(), H = canvas->height() - band;
    // (In the rows chosen at the size the block settles to.)
    const Scene scene = dt::drawn_rows(as_drawn(read_scene(f.scene.value()), W, H, s),
                                       static_cast<int>(std::trunc(last.drawn_width * s)),
                                       static_cast<int>(std::trunc(last.drawn_height * s)), s);
    const View view(scene, W, H, s);
    std::ostringstream where;
    where << "\"" << f.caption << "\" as the PDF draws it (" << W << " x " << H << ")";
    return {static_cast<const FontRecordingCanvas&>(*canvas).ops, scene, view, s, where.str(), canvas->width(),
            canvas->height()};
}

// The member-force figures of a worked solution as the PDF draws them,
// each with how many labels it leaves out for room.
struct DrawnLeavingOut {
    Drawing drawing;
    std::int64_t left_out = 0;
    const sch::Figure* figure = nullptr;
};
std::vector<DrawnLeavingOut> member_force_drawings(const sch::SolutionDocument& doc) {
    std::vector<DrawnLeavingOut> out;
    for (const sch::Figure* f : test_support::figures_of(doc)) {
        if (f->kind != "member_force") continue;
        std::int64_t left_out = 0;
        Drawing d = document_drawing(*f, &left_out);
        out.push_back({std::move(d), left_out, f});
    }
    return out;
}

// Whether the line of bar `own` parts a value centred at c from bar
// `other` (the point of `other` nearest c on that line or beyond it).
bool behind(const std::pair<Pt, Pt>& own, Pt c, const std::pair<Pt, Pt>& other) {
    const Pt a = own.first, b = own.second;
    const double L = std::hypot(b.x - a.x, b.y - a.y);
    if (L == 0.0) return false;
    const auto side = [&](Pt p) { return ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / L; };
    const auto [p, q] = other;
    const double L2 = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
    const double u = L2 == 0.0 ? 0.0 : std::clamp(((c.x - p.x) * (q.x - p.x) + (c.y - p.y) * (q.y - p.y)) / L2, 0.0, 1.0);
    const Pt e{p.x + u * (q.x - p.x), p.y + u * (q.y - p.y)};
    const double sc = side(c), se = side(e);
    return std::fabs(se) < 1.0 || (sc > 0.0) != (se > 0.0);
}

// Each member value (a text that is some member's force) against the bars
// as drawn: nearer one of its own bars than any other bar and than any
// joint letter, and by half
// its height than any bar on its own side of its bar's line (a value
// between its diagonal and the vertical that diagonal meets, about as far
// from either, reads as the vertical's); a gap of 2 px (times s) off every
// other bar, unless a leader of its colour runs from it to one of its own
// bars; a gap off every other text and joint letter.
// Whether two texts share a line: their middles less than half the lower
// one's height apart.
bool on_one_line(const Box& a, const Box& b) {
    const double h = std::min(a.y1 - a.y0, b.y1 - b.y0);
    return std::fabs((a.y0 + a.y1) - (b.y0 + b.y1)) / 2.0 < 0.5 * h;
}

std::string member_force_faults(const Drawing& d) {
    std::ostringstream out;
    if (!d.scene.axial || !d.scene.axial_labels) return "";
    std::vector<std::pair<Pt, Pt>> bars;
    for (const SceneMember& m : d.scene.members)
        bars.push_back({d.view.p(d.view.at_node(m.i)), d.view.p(d.view.at_node(m.j))});
    const std::vector<const Op*> texts = texts_of(d.ops);
    for (const Op* t : texts) {
        const std::set<std::size_t> own = figure_test::valued_by(d.scene, t->text);
        if (own.empty()) continue;
        double mine = 1e300, other = 1e300, open_other = 1e300;
        std::size_t nearest = 0, nearest_open = 0, mine_k = 0;
        for (std::size_t k = 0; k < bars.size(); ++k) {
            const double g = box_to_segment(t->box, bars[k].first, bars[k].second);
            if (own.count(k) != 0 && g < mine) mine = g, mine_k = k;
        }
        const Pt c{(t->box.x0 + t->box.x1) / 2.0, (t->box.y0 + t->box.y1) / 2.0};
        for (std::size_t k = 0; k < bars.size(); ++k) {
            if (own.count(k) != 0) continue;
            const double g = box_to_segment(t->box, bars[k].first, bars[k].second);
            if (g < other) other = g, nearest = k;
            if (!behind(bars[mine_k], c, bars[k]) && g < open_other) open_other = g, nearest_open = k;
        }
        const bool led = figure_test::led_to_own(d.ops, *t, own, bars, d.s);
        // Over its own bar a value is no other's.  Beside it, another bar
        // a hair farther off than its own and the value reads as either's
        // (two diagonals' values flanking the vertical they meet read as
        // the vertical's): every other bar lies farther off by half the
        // value's height at least.
        // (A bar that its own bar's line parts from the value, a chord's
        // value outside the truss and the web inside, is no rival.)
        // (A value turned along a steep bar is as high as its box is wide.)
        const double clear = 0.5 * (t->turned ? t->box.x1 - t->box.x0 : t->box.y1 - t->box.y0);
        if (mine > 0.0 && ((other <= mine && !led) || other < 2.0 * d.s))
            out << "  " << d.where << ": \"" << t->text << "\" stands " << mine << " px from its bar and " << other
                << " px from bar " << d.scene.members[nearest].key << "\n";
        else if (mine > 0.0 && !led && open_other < mine + clear)
            out << "  " << d.where << ": \"" << t->text << "\" stands between its bar (" << mine << " px) and bar "
                << d.scene.members[nearest_open].key << " (" << open_other << " px)\n";
        // Nor does a value without a leader stand out past a joint's
        // letter (a chord's value in a row of its own above the letters
        // along the chord, a bar's depth off it).
        if (!led)
            for (const Op* u : texts)
                if (u->font.weight == "bold" && u->font.family == "serif" &&
                    std::any_of(d.scene.nodes.begin(), d.scene.nodes.end(), [&](const SceneNode& n) { return n.key == u->text; }) &&
                    gap(t->box, u->box) < mine) {
                    out << "  " << d.where << ": \"" << t->text << "\" stands " << mine << " px from its bar, "
                        << gap(t->box, u->box) << " px from the letter " << u->text << "\n";
                    break;
                }
        // Two values on one line less than an em (12 px times s) apart read
        // as one text ("23.90 (T) 26.18 (T)").
        const auto value_of_a_bar = [&](const Op* u) {
            for (const auto& [key, text] : d.scene.axial_texts)
                if (text == u->text) return true;
            return false;
        };
        for (const Op* u : texts) {
            if (u != t && gap(t->box, u->box) < 2.0 * d.s)
                out << "  " << d.where << ": \"" << t->text << "\" touches \"" << u->text << "\"\n";
            else if (u > t && value_of_a_bar(u) && on_one_line(t->box, u->box) &&
                     std::max(u->box.x0 - t->box.x1, t->box.x0 - u->box.x1) < 12.0 * d.s)
                out << "  " << d.where << ": \"" << t->text << "\" runs into \"" << u->text << "\" on its line\n";
        }
    }
    return out.str();
}

// The texts that reach the figure's edge: each keeps 1.5 px (times s)
// inside it, and a level reaction's value (a bearing's Ax, written beyond
// its arrow's outer end) keeps inside its sides by as much as the
// figure's title does (10 px times s): a wide figure's sides lie over the
// page's margins, and a value pushed back in from beyond them ends against
// the edge, in the margin.
std::string edge_faults(const Drawing& d) {
    std::ostringstream out;
    const double m = 1.5 * d.s, side = 10.0 * d.s;
    std::set<std::string> reactions;
    for (const SceneReaction& r : d.scene.reactions)
        if (r.label && r.type && *r.type == "force" && std::fabs(r.dy.value_or(0.0)) <= 0.5 &&
            std::fabs(r.dx.value_or(0.0)) > 0.5 && r.value.value_or(1.0) != 0.0)
            reactions.insert(*r.label);
    for (const Op* t : texts_of(d.ops)) {
        if (t->box.x0 < m || t->box.y0 < m || t->box.x1 > d.W - m || t->box.y1 > d.H - m)
            out << "  " << d.where << ": \"" << t->text << "\" reaches the edge (" << t->box.x0 << ", " << t->box.y0
                << ", " << t->box.x1 << ", " << t->box.y1 << " in " << d.W << " x " << d.H << ")\n";
        else if (reactions.count(t->text) != 0 && (t->box.x0 < side - 0.5 || t->box.x1 > d.W - side + 0.5))
            out << "  " << d.where << ": the reaction \"" << t->text << "\" stands " << std::min(t->box.x0, d.W - t->box.x1)
                << " px from the figure's side\n";
    }
    return out.str();
}

struct TrussCase {
    std::string name;
    ms::StructuralModel model;
    std::string method;
    bool us;
};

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

namespace {

// A crowded truss's member-force figure is drawn on the page in rows, one
// under the other, no taller than a page holds (800 px), and leaves no
// value out:
//   - a Warren truss of 10 panels of 4 m, 3.5 m deep, whose every column of
//     joints a chord crosses (it stayed in one row, 19 values left out):
//     three rows ending at the columns nearest a third and two thirds of
//     the span, x = 14 m and 26 m (top joints), each row drawing the
//     bottom chord that crosses its end whole, as does the next row (12 to
//     16 m and 24 to 28 m).  The rows reach from 2 m before their ends to 2
//     m past them: the widest drawn 16 + 2 = 18 m.  Drawn as wide as the
//     558 px between the side margins, 31 px a metre, three rows of 3.5 m
//     with 150 px between them would stand 3 · 3.5 · 31 + 300 + 170 = 795.5
//     px tall, under 800: the rows 3.5 + 150 / 31 = 8.339 m apart, 2 ·
//     8.339 + 3.5 = 20.177 m tall, the block 558 · 20.177 / 18 + 170 =
//     795 px;
//   - a Pratt truss of 8 panels of 3 m, 6 m deep (one row drew its panels
//     69.75 px wide; two rows 12 m wide, as wide as the room, 46.5 px a
//     metre, stood 2 · 6 · 46.5 + 150 + 170 = 878 px tall): two rows ending
//     at x = 12 m, drawn as large as 800 px hold them, (800 − 170 − 150) /
//     (2 · 6) = 40 px a metre (its 3 m panels 120 px wide): 558 / 40 =
//     13.95 m of the room, the rows 6 + 150 / 40 = 9.75 m apart, 15.75 m
//     tall, the block 800 px.
TEST(TrussForceFigures, ACrowdedTrussIsDrawnInRowsThatAPageHolds) {
    struct RowsCase {
        std::string name;
        ms::StructuralModel model;
        double widest, tall;  // m
        int block_h;          // px
        std::string twice;    // the member drawn in two rows (its value's text), if any
    };
    const std::vector<RowsCase> trusses{
        {"Warren bridge, 10 panels", template_truss("Bridge:Warren", 10, 40.0, 3.5, 10.0), 18.0, 20.177419, 795,
         "bottom chord"},
        {"Pratt bridge, 8 panels, 6 m deep", template_truss("Bridge:Pratt", 8, 24.0, 6.0, 10.0), 13.95, 15.75, 800,
         ""},
    };
    for (const RowsCase& c : trusses) {
        SCOPED_TRACE(c.name);
        std::string why;
        const sch::DocumentPtr doc = solved(c.model, "method_of_joints", false, why);
        ASSERT_TRUE(doc) << why;
        int looked = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            if (f->kind != "member_force") continue;
            ++looked;
            const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
            ASSERT_EQ(block.w(), pl::FIGURE_MAX_W);
            const auto extent = drawn_rows_extent(f->scene.value(), block.w());
            ASSERT_TRUE(extent);
            EXPECT_NEAR(extent->first, c.widest, 1e-6);
            EXPECT_NEAR(extent->second, c.tall, 1e-5);
            EXPECT_EQ(block.h(), c.block_h);
            std::int64_t left_out = 0;
            const Drawing d = document_drawing(*f, &left_out);
            EXPECT_EQ(left_out, 0) << d.where;
            EXPECT_EQ(member_force_faults(d), "");
            // Each member drawn whole, as long as it is: a member drawn in
            // two rows, twice.
            const Scene whole = read_scene(f->scene.value());
            std::map<std::string, Pt> at;
            for (const SceneNode& n : whole.nodes) at[n.key] = {n.x, n.y};
            std::map<std::string, Pt> drawn_at;
            for (const SceneNode& n : d.scene.nodes) drawn_at[n.key] = {n.x, n.y};
            std::map<std::string, int> times;
            for (const SceneMember& m : d.scene.members) {
                ++times[m.key];
                const SceneMember* own = nullptr;
                for (const SceneMember& o : whole.members)
                    if (o.key == m.key) own = &o;
                ASSERT_NE(own, nullptr);
                const Pt a = drawn_at.at(m.i), b = drawn_at.at(m.j), p = at.at(own->i), q = at.at(own->j);
                EXPECT_NEAR(std::hypot(b.x - a.x, b.y - a.y), std::hypot(q.x - p.x, q.y - p.y), 1e-9) << m.key;
            }
            int repeated = 0;
            for (const SceneMember& m : whole.members) {
                EXPECT_GE(times[m.key], 1) << m.key;
                if (times[m.key] == 2) {
                    ++repeated;
                    // (A chord: both its joints at one height.)
                    EXPECT_NEAR(at.at(m.i).y, at.at(m.j).y, 1e-9) << m.key;
                }
            }
            EXPECT_EQ(repeated, c.twice.empty() ? 0 : 2);
            // Drawn a fifth shorter (as a page draws a figure that shares it
            // with a heading no page holds it with at its size), the block
            // keeps its rows: the same decision as its size.
            const int W = static_cast<int>(std::trunc(block.w() * 2.0));
            const Scene shorter = dt::drawn_rows(whole, W, static_cast<int>(std::trunc(0.8 * block.h() * 2.0)), 2.0);
            EXPECT_GT(shorter.nodes.size(), whole.nodes.size());
            // A Word document's figure, 300 px tall, keeps one row.
            EXPECT_EQ(dt::drawn_rows(whole, W, 600, 2.0).nodes.size(), whole.nodes.size());
        }
        EXPECT_EQ(looked, 1);
    }
}

// A truss whose values fit one row at its figure's width is drawn in one:
// a Fink roof truss of 12 m, 3 m high (11 members; its bottom chord's
// panels 4 m wide, its top chord's 3 m, its webs spanning 1 m and 2 m
// across; the joints' columns at 0, 3, 4, 6, 8, 9 and 12 m, a metre apart
// at 3 and 4 m), 10 kN down at its top chord's inner joints, in SI and in
// US units.  Its block is one row's: 574 px wide, (574 − 210) · 3 / 12 =
// 91 px of truss, at least 140, + 170 = 310 px tall (it was drawn in
// three rows a third of the width each, in a block 799 px tall, or in one
// row in the middle of that block where the viewer drew it a little
// shorter), and its drawing, as the PDF and the viewer draw it, leaves no
// value out.
TEST(TrussForceFigures, AFinkTrussWhoseValuesFitOneRowIsDrawnInOne) {
    for (const bool us : {false, true}) {
        SCOPED_TRACE(us ? "US units" : "SI units");
        std::string why;
        const sch::DocumentPtr doc =
            solved(template_truss("Roof:Fink", 4, 12.0, 3.0, 10.0), "method_of_joints", us, why);
        ASSERT_TRUE(doc) << why;
        int looked = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            if (f->kind != "member_force") continue;
            ++looked;
            const Scene whole = read_scene(f->scene.value());
            ASSERT_EQ(whole.members.size(), 11u);
            const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
            EXPECT_EQ(block.w(), 574);
            EXPECT_EQ(block.h(), 310);
            EXPECT_FALSE(drawn_rows_extent(f->scene.value(), block.w()));
            std::int64_t left_out = 0;
            const Drawing d = document_drawing(*f, &left_out);
            EXPECT_EQ(left_out, 0) << d.where;
            EXPECT_EQ(member_force_faults(d), "");
            EXPECT_EQ(d.scene.nodes.size(), whole.nodes.size()) << d.where;
            // As the viewer settles it (scale 1.5): at its size, in one row.
            for (const double s : {1.5, 2.0}) {
                const pl::FigureBlock at(std::make_shared<const sch::Figure>(*f));
                at.height(s);
                EXPECT_EQ(at.w(), 574) << s;
                EXPECT_EQ(at.h(), 310) << s;
            }
        }
        EXPECT_EQ(looked, 1);
    }
}

// The member-force figure of a long truss in a window draws its left end,
// and its note says the largest tension and compression of each chord and
// of the web come first: each of them is shown, as a value in the figure or
// named, with a member that carries it, in the note of those not shown
// (the largest top-chord force stands at mid-span, beyond the left end).
// By hand, 60 panels of 3 m, 4 m deep, 10 kN at each of the 59 inner
// bottom joints: the reactions 295 kN, the end post 295.00 (C); the first
// diagonal 295 · 5 / 4 = 368.75 (T); the moment at mid-span 295 · 90 −
// 10 · 3 · (1 + … + 29) = 13 500 kN·m, the top chord there 13 500 / 4 =
// 3375.00 (C); the bottom chord of the panel beside it 295 · 87 − 10 · 3 ·
// (1 + … + 28) = 13 485 kN·m, 3371.25 (T).  The same of 2 m panels, 6 m
// deep, 20 kN (the window's template, whose tall members are long though
// its panels are narrow): 590 kN; the end post 590.00 (C), the first
// diagonal 590 · √40 / 6 = 621.91 (T); 590 · 60 − 20 · 2 · 435 = 18 000
// kN·m, 3000.00 (C); 590 · 58 − 20 · 2 · 406 = 17 980 kN·m, 2996.67 (T).
// The Howe and Warren trusses'
// largest values are read off their scenes (each chord's members at the
// truss's top or bottom).
TEST(TrussForceFigures, AWindowFigureOfALongTrussShowsTheLargestForcesItsNotePromises) {
    struct LongCase {
        std::string name;
        ms::StructuralModel model;
        std::vector<std::string> by_hand;  // group and value, where worked by hand
    };
    const std::vector<LongCase> trusses{
        {"Pratt bridge, 60 panels", template_truss("Bridge:Pratt", 60, 180.0, 4.0, 10.0),
         {"top chord 3375.00 (C)", "bottom chord 3371.25 (T)", "web 368.75 (T)", "web 295.00 (C)"}},
        {"Pratt bridge, 40 panels", template_truss("Bridge:Pratt", 40, 120.0, 4.0, 10.0), {}},
        {"Pratt bridge, 60 panels of 2 m, 6 m high, 20 kN",
         template_truss("Bridge:Pratt", 60, 120.0, 6.0, 20.0),
         {"top chord 3000.00 (C)", "bottom chord 2996.67 (T)", "web 621.91 (T)", "web 590.00 (C)"}},
        {"Howe bridge, 60 panels", template_truss("Bridge:Howe", 60, 180.0, 4.0, 10.0), {}},
        {"Warren bridge, 40 panels", template_truss("Bridge:Warren", 40, 120.0, 3.5, 10.0), {}},
    };
    for (const LongCase& c : trusses) {
        SCOPED_TRACE(c.name);
        std::string why;
        const sch::DocumentPtr doc = solved(c.model, "method_of_joints", false, why);
        ASSERT_TRUE(doc) << why;
        const sch::Figure* f = nullptr;
        for (const sch::Figure* g : test_support::figures_of(*doc))
            if (g->kind == "member_force") f = g;
        ASSERT_NE(f, nullptr);
        // The largest of each group, from the scene: its value as printed.
        const Scene whole = read_scene(f->scene.value());
        std::map<std::string, Pt> at;
        double top = -1e300, bottom = 1e300;
        for (const SceneNode& n : whole.nodes) {
            at[n.key] = {n.x, n.y};
            top = std::max(top, n.y), bottom = std::min(bottom, n.y);
        }
        const auto printed = [&](const std::string& key) {
            const auto t = whole.axial_texts.find(key);
            return t != whole.axial_texts.end() ? t->second : dt::axial_text(whole.axial->at(key));
        };
        std::map<std::string, std::pair<double, std::string>> largest;  // group and sense -> |N|, text
        for (const SceneMember& m : whole.members) {
            const double N = whole.axial->at(m.key);
            if (std::fabs(N) <= 1e-9) continue;
            const bool at_top = at.at(m.i).y == top && at.at(m.j).y == top;
            const bool at_bottom = at.at(m.i).y == bottom && at.at(m.j).y == bottom;
            const std::string group = at_top ? "top chord" : at_bottom ? "bottom chord" : "web";
            auto& l = largest[group + (N > 0.0 ? " T" : " C")];
            if (std::fabs(N) > l.first) l = std::pair{std::fabs(N), printed(m.key)};
        }
        std::vector<std::string> promised;
        for (const auto& [key, l] : largest) promised.push_back(key.substr(0, key.size() - 2) + " " + l.second);
        if (!c.by_hand.empty()) {
            std::vector<std::string> hand = c.by_hand;
            std::sort(hand.begin(), hand.end());
            std::sort(promised.begin(), promised.end());
            ASSERT_EQ(promised, hand);
        }
        for (const auto& [w, h] : {std::pair{620, 330}, std::pair{880, 420}}) {
            SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
            auto [canvas, band] = dt::render_on(f->scene.value(), w, h, 1.0, f->highlights, [](int cw, int ch) {
                return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
            });
            const auto& ops = static_cast<const FontRecordingCanvas&>(*canvas).ops;
            std::set<std::string> values;
            std::string notes;
            bool rule = false;
            for (const Op* op : texts_of(ops)) {
                values.insert(op->text);
                notes += op->text + " ";
                rule = rule || op->text.rfind("The largest tension and compression of each chord and of the web", 0) == 0;
            }
            // (The rule is given where the figure leaves out a value of a
            // member it draws: a window's left end draws its panels wide
            // enough for every value.)
            static const std::regex drawn_note(R"(^The left end of the truss: ([0-9]+) of its [0-9]+ members, boxed below\.$)");
            long long drawn = -1, valued = 0;
            static const std::regex force_value(R"(^-?[0-9]+\.[0-9]+ \((T|C)\)$|^0$)");
            for (const Op* op : texts_of(ops)) {
                std::smatch m;
                if (std::regex_match(op->text, m, drawn_note)) drawn = std::stoll(m[1].str());
                if (op->font.family == "sans" && std::regex_match(op->text, force_value)) ++valued;
            }
            ASSERT_GT(drawn, 0) << "the left end of the truss is drawn";
            EXPECT_EQ(rule, valued < drawn) << valued << " of the " << drawn << " members drawn carry their values";
            for (const std::string& p : promised) {
                const std::string value = p.substr(p.find_last_of(' ', p.size() - 5) + 1);
                if (values.count(value) != 0) continue;
                std::smatch named;
                ASSERT_TRUE(std::regex_search(notes, named,
                                              std::regex(std::regex_replace(p, std::regex(R"([().])"), R"(\$&)") +
                                                         " in ([A-Z]+)\u2013([A-Z]+)[;.]")))
                    << p << " is neither drawn nor named: " << notes;
                const std::string i = named[1].str(), j = named[2].str();
                const auto m = std::find_if(whole.members.begin(), whole.members.end(), [&](const SceneMember& x) {
                    return (x.i == i && x.j == j) || (x.i == j && x.j == i);
                });
                ASSERT_NE(m, whole.members.end()) << i << "\u2013" << j;
                EXPECT_EQ(printed(m->key), value) << i << "\u2013" << j;
            }
        }
    }
}

// A document's member-force, structure and free-body figures of a long
// truss leave nothing out: the page draws each in parts on following
// figures (its left end, its right end and the parts between), each in rows
// whose panels hold their values, load labels and joint letters, so that
// every member is drawn, and its value printed beside it, in one part.
// (The member-force figure of the whole drew the left end alone and left
// 205 of a 60-panel truss's 241 values out; its structure figure left out
// 102 load labels and joint letters.)
TEST(TrussForceFigures, ADocumentDrawsALongTrussInPartsThatLeaveNoLabelOut) {
    const std::vector<TrussCase> trusses{
        {"Pratt bridge, 60 panels", template_truss("Bridge:Pratt", 60, 180.0, 4.0, 10.0), "method_of_joints", false},
        {"Pratt bridge, 40 panels", template_truss("Bridge:Pratt", 40, 120.0, 4.0, 10.0), "method_of_joints", false},
        {"Howe bridge, 40 panels", template_truss("Bridge:Howe", 40, 120.0, 4.0, 10.0), "method_of_joints", false},
        {"Warren bridge, 40 panels", template_truss("Bridge:Warren", 40, 120.0, 3.5, 10.0), "method_of_joints",
         false},
    };
    for (const TrussCase& c : trusses) {
        SCOPED_TRACE(c.name);
        std::string why;
        const sch::DocumentPtr doc = solved(c.model, c.method, c.us, why);
        ASSERT_TRUE(doc) << why;
        std::map<std::string, int> looked;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            if (f->kind != "member_force" && f->kind != "structure" && f->kind != "fbd") continue;
            SCOPED_TRACE(f->caption);
            const Scene whole = read_scene(f->scene.value());
            // (A zero-force member's figure draws the part that holds it:
            // LongTrussDocument.EveryFigureLeavesNothingOut.)
            if (std::any_of(whole.members.begin(), whole.members.end(),
                            [](const SceneMember& m) { return m.style == "highlight"; }))
                continue;
            ++looked[f->kind];
            const auto parts = pl::figure_parts(std::make_shared<const sch::Figure>(*f));
            ASSERT_GE(parts.size(), 2u);
            std::map<std::string, int> times;
            for (std::size_t k = 0; k < parts.size(); ++k) {
                EXPECT_EQ(parts[k]->caption, k == 0 ? f->caption : f->caption + " (continued)");
                std::int64_t left_out = 0;
                const Drawing d = document_drawing(*parts[k], &left_out);
                EXPECT_EQ(left_out, 0) << d.where << ", part " << k + 1 << " of " << parts.size();
                if (f->kind == "member_force") EXPECT_EQ(member_force_faults(d), "");
                for (const Op* op : texts_of(d.ops))
                    EXPECT_EQ(op->text.find("left out"), std::string::npos) << op->text;
                // Each part stands on a page.
                EXPECT_LE(pl::FigureBlock(parts[k]).h(), 800) << d.where;
                std::set<std::string> in_part;
                for (const SceneMember& m : d.scene.members) in_part.insert(m.key);
                for (const std::string& key : in_part) ++times[key];
            }
            // (A vertical on the column where a part ends is drawn in the
            // parts either side: the chords there end on it.)
            std::map<std::string, double> x_of;
            for (const SceneNode& n : whole.nodes) x_of[n.key] = n.x;
            for (const SceneMember& m : whole.members) {
                const bool vertical = std::fabs(x_of[m.i] - x_of[m.j]) <= 1e-9;
                if (vertical && times[m.key] == 2) continue;
                EXPECT_EQ(times[m.key], 1) << m.key << " drawn in one part";
            }
        }
        // The member forces, the structure (and its zero-force members) and
        // its free bodies before and after the reactions are found.
        EXPECT_EQ(looked["member_force"], 1);
        EXPECT_GE(looked["structure"], 1);
        EXPECT_EQ(looked["fbd"], 2);
    }
}


// Every figure of a long truss's worked solution, by every method offered
// for it, laid out as the PDF export lays it out (in parts on following
// figures where the page draws it so), leaves no label out for room: the
// reactions step's moments, the deformed shape and the rest as well as the
// member forces, the structure and its free bodies.  (The 60-panel Pratt
// truss's "Moments about A" figure left 118 labels out, its deformed shape
// 57 joint letters; that of 2 m panels, 6 m high, drew its member forces
// whole in three rows and left 182 out.)  A figure about a member or a
// joint (a zero-force member) draws the part that holds it, not every part.
struct LongTruss {
    std::string kind;
    int panels;
    double height;
    double panel = 3.0;  // m
    double load = 10.0;  // kN at each inner bottom joint
};

// (One case a truss and a method, so that the long layouts run side by
// side.)
struct LongTrussMethod {
    std::string method;
    std::optional<std::string> deflection;
};

class LongTrussDocument : public ::testing::TestWithParam<std::tuple<LongTruss, LongTrussMethod>> {};

TEST_P(LongTrussDocument, EveryFigureLeavesNothingOut) {
    const LongTruss& t = std::get<0>(GetParam());
    const std::string name = t.kind + ", " + std::to_string(t.panels) + " panels";
    const ms::StructuralModel model = template_truss(t.kind, t.panels, t.panel * t.panels, t.height, t.load);
    {
        const std::string& method = std::get<1>(GetParam()).method;
        const std::optional<std::string>& deflection = std::get<1>(GetParam()).deflection;
        SCOPED_TRACE(name + " by " + method + (deflection ? ", " + *deflection : std::string()));
        std::string why;
        const sch::DocumentPtr doc = solved(model, method, false, why, deflection);
        if (method == "direct_stiffness" && !doc) GTEST_SKIP() << "not offered: it needs sections";
        ASSERT_TRUE(doc) << why;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            const auto parts = pl::figure_parts(std::make_shared<const sch::Figure>(*f));
            std::set<std::string> members, joints;  // drawn, in any part
            const Scene whole = read_scene(f->scene.value());
            // (The members it highlights, a zero-force member's figure.)
            std::set<std::string> about;
            for (const SceneMember& m : whole.members)
                if (m.style == "highlight") about.insert(m.key);
            for (std::size_t k = 0; k < parts.size(); ++k) {
                std::int64_t left_out = 0;
                const Drawing d = document_drawing(*parts[k], &left_out);
                EXPECT_EQ(left_out, 0) << f->kind << ": " << d.where << ", part " << k + 1 << " of " << parts.size();
                EXPECT_LE(pl::FigureBlock(parts[k]).h(), 800) << d.where;
                for (const Op* op : texts_of(d.ops))
                    EXPECT_EQ(op->text.find("left out"), std::string::npos) << d.where << ": " << op->text;
                // Each part gives the truss's height and its panels'
                // lengths where the whole has them ("6.00 m", "2.00 m" or
                // "5 × 2.00 m"), and draws each load the way the whole does
                // (hanging from a bottom-chord joint, at a part's end too).
                std::set<std::string> texts;
                for (const Op* op : texts_of(d.ops)) texts.insert(op->text);
                std::set<std::string> panels;  // the lengths along the span
                for (const SceneDimension& dim : whole.dimensions) {
                    if (dim.axis == "y") EXPECT_EQ(texts.count(dim.label), 1u) << d.where << ": the height " << dim.label;
                    if (dim.axis == "x") panels.insert(dim.label);
                }
                if (!panels.empty() && parts.size() > 1)
                    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
                        return std::any_of(panels.begin(), panels.end(), [&](const std::string& l) {
                            return t.size() >= l.size() && t.compare(t.size() - l.size(), std::string::npos, l) == 0;
                        });
                    })) << d.where << ": the panels' lengths";
                std::map<std::string, Pt> whole_at, part_at;
                for (const SceneNode& n : whole.nodes) whole_at[n.key] = {n.x, n.y};
                for (const SceneNode& n : d.scene.nodes) part_at[n.key] = {n.x, n.y};
                for (const SceneLoad& ld : d.scene.loads) {
                    if (!ld.node) continue;
                    const auto in_whole = std::find_if(whole.loads.begin(), whole.loads.end(),
                                                       [&](const SceneLoad& w) { return w.key == ld.key && w.node == ld.node; });
                    if (in_whole == whole.loads.end()) continue;
                    EXPECT_EQ(dt::joint_arrow(d.scene, part_at, ld), dt::joint_arrow(whole, whole_at, *in_whole))
                        << d.where << ": the load at " << *ld.node;
                }
                bool holds = false;  // one of the members or joints the figure is about
                for (const SceneMember& m : d.scene.members) members.insert(m.key), holds |= about.count(m.key) != 0;
                for (const SceneNode& n : d.scene.nodes) joints.insert(n.key), holds |= about.count(n.key) != 0;
                // (A figure about a member draws the part that holds it.)
                if (!about.empty() && parts.size() > 1) EXPECT_TRUE(holds) << d.where << ", part " << k + 1;
            }
            for (const std::string& h : about) EXPECT_EQ(members.count(h), 1u) << "\"" << f->caption << "\" draws " << h;
            // A figure about a member or a joint draws it.
            for (const std::string& h : f->highlights) {
                const bool member = std::any_of(whole.members.begin(), whole.members.end(),
                                                [&](const SceneMember& m) { return m.key == h; });
                const bool joint = std::any_of(whole.nodes.begin(), whole.nodes.end(),
                                               [&](const SceneNode& n) { return n.key == h; });
                if (member) EXPECT_EQ(members.count(h), 1u) << "\"" << f->caption << "\" draws " << h;
                if (joint) EXPECT_EQ(joints.count(h), 1u) << "\"" << f->caption << "\" draws " << h;
            }
        }
    }
}

// (By each method, and by joints with the deflection by unit load and by
// Castigliano's theorem, whose virtual systems are drawn too.)
INSTANTIATE_TEST_SUITE_P(
    Bridges, LongTrussDocument,
    ::testing::Combine(::testing::Values(LongTruss{"Bridge:Pratt", 60, 4.0}, LongTruss{"Bridge:Pratt", 40, 4.0},
                                         LongTruss{"Bridge:Howe", 60, 4.0}, LongTruss{"Bridge:Howe", 40, 4.0},
                                         LongTruss{"Bridge:Warren", 60, 3.5}, LongTruss{"Bridge:Warren", 40, 3.5},
                                         LongTruss{"Bridge:Pratt", 20, 4.0}, LongTruss{"Bridge:Pratt", 16, 4.0},
                                         // (The templates' largest as a window draws it: 120 x 6 m, 20 kN.)
                                         LongTruss{"Bridge:Pratt", 60, 6.0, 2.0, 20.0}),
                       ::testing::Values(LongTrussMethod{"method_of_joints", std::nullopt},
                                         LongTrussMethod{"method_of_sections", std::nullopt},
                                         LongTrussMethod{"tension_coefficients", std::nullopt},
                                         LongTrussMethod{"equilibrium_matrix", std::nullopt},
                                         LongTrussMethod{"direct_stiffness", std::nullopt},
                                         LongTrussMethod{"method_of_joints", "unit_load"},
                                         LongTrussMethod{"method_of_joints", "castigliano_deflection"})),
    [](const ::testing::TestParamInfo<std::tuple<LongTruss, LongTrussMethod>>& info) {
        const LongTruss& t = std::get<0>(info.param);
        const LongTrussMethod& m = std::get<1>(info.param);
        return t.kind.substr(7) + "_" + std::to_string(t.panels) + (t.panel != 3.0 ? "_deep" : "") + "_" + m.method +
               (m.deflection ? "_" + *m.deflection : std::string());
    });

// A window's structure and free-body figures of a long truss, drawn whole,
// cannot letter every joint or label every load; what they give first is
// what a student reads them for: each support's letter, each solved
// reaction's value and every load's value (by its label, or by its label
// in the note of those left out, in a list or a run "P1–P59").
TEST(TrussForceFigures, AWindowFigureOfALongTrussGivesItsSupportsReactionsAndLoadValues) {
    const ms::StructuralModel even = template_truss("Bridge:Pratt", 60, 180.0, 4.0, 10.0);
    std::vector<ms::NodalLoad> uneven_loads;
    for (const ms::NodalLoad& l : even.nodal_loads())
        uneven_loads.push_back(l.with([](ms::NodalLoad::Fields& f) { f.fy = -(10.0 + 5.0 * (f.id % 3)); }));
    const std::vector<std::pair<std::string, ms::StructuralModel>> trusses{
        {"Pratt bridge, 60 panels, three loads in turn",
         ms::StructuralModel(even.nodes(), even.members(), even.supports(), uneven_loads)},
        {"Howe bridge, 40 panels", template_truss("Bridge:Howe", 40, 120.0, 4.0, 10.0)},
        {"Warren bridge, 60 panels", template_truss("Bridge:Warren", 60, 180.0, 3.5, 10.0)},
    };
    for (const auto& [name, model] : trusses) {
        SCOPED_TRACE(name);
        std::string why;
        const sch::DocumentPtr doc = solved(model, "method_of_joints", false, why);
        ASSERT_TRUE(doc) << why;
        std::map<std::string, std::string> load_value;  // label -> value as printed, from the model
        for (const ms::NodalLoad& l : model.nodal_loads()) {
            char v[32];
            std::snprintf(v, sizeof v, "%.2f kN", std::hypot(l.fx(), l.fy()));
            load_value["P" + std::to_string(l.id())] = v;
        }
        int looked = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            if (f->kind != "structure" && f->kind != "fbd") continue;
            const Scene scene = read_scene(f->scene.value());
            for (const auto& [w, h] : {std::pair{620, 330}, std::pair{880, 420}}) {
                SCOPED_TRACE(f->caption + " at " + std::to_string(w) + " x " + std::to_string(h));
                ++looked;
                auto [canvas, band] = dt::render_on(f->scene.value(), w, h, 1.0, f->highlights, [](int cw, int ch) {
                    return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
                });
                std::set<std::string> texts;
                std::string all;
                for (const Op* op : texts_of(static_cast<const FontRecordingCanvas&>(*canvas).ops)) {
                    texts.insert(op->text);
                    all += op->text + " ";
                }
                for (const SceneSupport& sup : scene.supports) EXPECT_EQ(texts.count(sup.node), 1u) << sup.node;
                for (const SceneReaction& r : scene.reactions)
                    if (r.value && r.label) EXPECT_EQ(texts.count(*r.label), 1u) << *r.label << ": " << all;

                // The values each label is given: by itself ("P3 = 10.00
                // kN"), in a list ("P1, P4, … P58 = 15.00 kN") or a run.
                std::map<std::string, std::string> given;
                const std::regex listed(R"(((?:P\d+(?:–P\d+)?,? )+)= (\d+\.\d+ kN))");
                for (auto it = std::sregex_iterator(all.begin(), all.end(), listed); it != std::sregex_iterator(); ++it) {
                    const std::string names = (*it)[1].str(), value = (*it)[2].str();
                    const std::regex one(R"(P(\d+)(?:–P(\d+))?)");
                    for (auto n = std::sregex_iterator(names.begin(), names.end(), one); n != std::sregex_iterator(); ++n) {
                        const int a = std::stoi((*n)[1].str()), b = (*n)[2].matched ? std::stoi((*n)[2].str()) : a;
                        for (int k = a; k <= b; ++k) given["P" + std::to_string(k)] = value;
                    }
                }
                for (const SceneLoad& ld : scene.loads) {
                    if (!ld.label) continue;
                    // (The scene's label, "P3 = 10.00 kN": its name.)
                    const std::string label = ld.label->substr(0, ld.label->find(" = "));
                    const auto want = load_value.find(label);
                    ASSERT_NE(want, load_value.end()) << *ld.label;
                    EXPECT_EQ(given[label], want->second) << label << ": " << all;
                }
            }
        }
        EXPECT_GE(looked, 6);
    }
}

}  // namespace

namespace {

// Laid out as the PDF export lays it out, on Letter (the window's paper)
// and on A4, the worked solution of the window's 60-panel Pratt truss
// (120 x 6 m, 20 kN at each bottom joint) by joints with its deflection by
// unit load draws its member forces, its structure, free bodies and
// virtual system in parts (each page's figure a part of the truss), and
// each zero-force member's figure once, as the part that holds it.  (On
// Letter its last member-force figure was drawn whole in three rows, 182
// values left out, its virtual system whole in one row.)
TEST(TrussForceFigures, TheWindowsLongTrussLaidOutOnLetterAndA4IsDrawnInParts) {
    std::string why;
    const sch::DocumentPtr doc =
        solved(template_truss("Bridge:Pratt", 60, 120.0, 6.0, 20.0), "method_of_joints", false, why, "unit_load");
    ASSERT_TRUE(doc) << why;
    for (const auto& [paper, height] : {std::pair{"Letter", 1056.0}, std::pair{"A4", 816.0 * 2245.0 / 1587.0}}) {
        SCOPED_TRACE(paper);
        pl::LayoutOptions options;
        options.page_height = height;
        const auto pages = pl::layout(doc, 1.0, options);
        std::map<std::string, int> parts;  // by caption
        for (const auto& page : pages)
            for (const pl::Region& r : page.painted()->regions) {
                if (r.kind != "figure" || !r.figure) continue;
                const std::string& kind = r.figure->kind;
                if (kind != "member_force" && kind != "unit_load" && kind != "structure" && kind != "fbd") continue;
                std::string caption = r.figure->caption;
                if (const auto c = caption.find(" (continued)"); c != std::string::npos) caption.erase(c);
                // (Drawn whole only where the whole leaves no label out.)
                if (!r.figure->scene.contains(solution::scene_keys::DRAWN_PART)) {
                    const pl::FigureBlock block(r.figure);
                    EXPECT_EQ(document_labels_left_out(r.figure->scene.value(), block.w(), block.h(), 2.0,
                                                       r.figure->highlights, pl::FIGURE_MAX_W, pl::figure_room(block.h())),
                              0)
                        << caption << " drawn whole";
                }
                ++parts[caption];
            }
        int member_forces = 0, virtual_systems = 0, zero_force = 0;
        for (const auto& [caption, n] : parts) {
            if (caption.find("Member-force diagram") != std::string::npos) {
                ++member_forces;
                EXPECT_GE(n, 2) << caption;
            } else if (caption.find("Virtual system") != std::string::npos) {
                ++virtual_systems;
            } else if (caption.find("Zero-force member") != std::string::npos) {
                ++zero_force;
                EXPECT_EQ(n, 1) << caption;
            }
        }
        EXPECT_GE(member_forces, 1);
        EXPECT_EQ(virtual_systems, 1);
        EXPECT_GE(zero_force, 1);
    }
}

}  // namespace

namespace {

// The load labels of a long truss's structure and free-body figures, in
// the Diagrams tab at the window's sizes and as the PDF draws them, keep a
// gap of a few pixels between them: two names side by side with none read
// as one ("P9P11", under the window's 60-panel Pratt truss, 120 x 6 m, 20 kN
// at each bottom joint).
TEST(TrussForceFigures, NoTwoLoadLabelsOfALongTrussTouch) {
    const Palette colours;
    const std::vector<std::pair<std::string, ms::StructuralModel>> trusses{
        {"the window's Pratt truss of 60 panels", template_truss("Bridge:Pratt", 60, 120.0, 6.0, 20.0)},
        {"Pratt truss of 40 panels", template_truss("Bridge:Pratt", 40, 120.0, 4.0, 10.0)},
        {"Warren truss of 60 panels", template_truss("Bridge:Warren", 60, 180.0, 3.5, 10.0)},
    };
    for (const auto& [name, model] : trusses) {
        SCOPED_TRACE(name);
        std::string why;
        const sch::DocumentPtr doc = solved(model, "method_of_joints", false, why);
        ASSERT_TRUE(doc) << why;
        int looked = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            if (f->kind != "structure" && f->kind != "fbd") continue;
            std::vector<std::pair<std::vector<Op>, std::string>> drawn;
            for (const auto& [w, h] : {std::pair{620, 330}, std::pair{880, 420}, std::pair{1380, 360}, std::pair{1560, 480}}) {
                auto [canvas, band] = dt::render_on(f->scene.value(), w, h, 1.0, f->highlights, [](int cw, int ch) {
                    return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
                });
                drawn.emplace_back(static_cast<const FontRecordingCanvas&>(*canvas).ops,
                                   "\"" + f->caption + "\" at " + std::to_string(w) + " x " + std::to_string(h));
            }
            const Drawing pdf = document_drawing(*f);
            drawn.emplace_back(pdf.ops, pdf.where);
            for (const auto& [ops, where] : drawn) {
                ++looked;
                std::vector<const Op*> labels;
                for (const Op* t : texts_of(ops))
                    if (t->color == colours.load && t->text.size() > 1 && t->text[0] == 'P' &&
                        std::isdigit(static_cast<unsigned char>(t->text[1])))
                        labels.push_back(t);
                for (std::size_t a = 0; a < labels.size(); ++a)
                    for (std::size_t b = a + 1; b < labels.size(); ++b)
                        EXPECT_GE(gap(labels[a]->box, labels[b]->box), 3.0)
                            << where << ": \"" << labels[a]->text << "\" and \"" << labels[b]->text << "\"";
            }
        }
        EXPECT_GE(looked, 5);
    }
}

}  // namespace
