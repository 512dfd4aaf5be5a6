// A value written at a joint (a cable's largest tension at the support
// where it acts) stands beside that joint, nearer it than any other joint
// or joint letter, and over no member, value or support.
#include "ui_tk/figure_render.hpp"

#include "app/commands.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/structures.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/paged_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

std::pair<sch::DocumentPtr, std::string> solved(const ms::StructuralModel& model, const std::string& method) {
    const auto cls = ac::classify(model);
    const auto run = ac::run_analysis(model, method, std::nullopt, std::nullopt, cls);
    if (!run->ok) return {nullptr, run->message};
    return {ac::build_solution(model, *run, "student", cls), ""};
}

struct Drawing {
    std::vector<Op> ops;
    Scene scene;
    View view;
    double s;
    std::string where;
    bool tiny = false;
};

// The figure drawn as the PDF draws it (its page block at scale 2), as the
// Diagrams tab does (620 x 330 at scale 1), wider (880 x 420), narrow
// (420 x 240, at scales 1 and 2) and smaller still (320 x 200, `tiny`).
// (`name`: of the structure, to name the files QV_FIGURE_PNG writes.)
std::vector<Drawing> drawings(const sch::Figure& f, const std::string& name) {
    const pl::FigureBlock block(std::make_shared<const sch::Figure>(f));
    std::vector<Drawing> out;
    for (const auto& [w, h, s] : {std::tuple{block.w(), block.h(), 2.0}, std::tuple{620, 330, 1.0},
                                  std::tuple{880, 420, 1.0}, std::tuple{420, 240, 1.0}, std::tuple{420, 240, 2.0},
                                  std::tuple{320, 200, 1.0}}) {
        auto [canvas, band] = dt::render_on(f.scene.value(), w, h, s, f.highlights, [](int cw, int ch) {
            return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
        });
        // QV_FIGURE_PNG=<folder> writes each figure there as drawn.
        if (const char* dump = std::getenv("QV_FIGURE_PNG"); dump != nullptr && *dump != 0) {
            std::string file = name + " " + f.caption.substr(0, 30) + " " + std::to_string(w) + " x" + std::to_string(s);
            for (char& ch : file)
                if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
            const std::string png = platform::gfx::png_bytes(render(f.scene.value(), w, h, s, f.highlights));
            if (std::FILE* fp = std::fopen((std::string(dump) + "/" + file + ".png").c_str(), "wb"); fp != nullptr) {
                std::fwrite(png.data(), 1, png.size(), fp);
                std::fclose(fp);
            }
        }
        const Scene scene = read_scene(f.scene.value());
        const View view(scene, static_cast<int>(std::trunc(w * s)), static_cast<int>(std::trunc(h * s)), s);
        std::ostringstream where;
        where << "\"" << f.caption << "\" at " << w << " x " << h << " scale " << s;
        out.push_back({static_cast<const FontRecordingCanvas&>(*canvas).ops, scene, view, s, where.str(), w < 400});
    }
    return out;
}

double distance(const Box& b, Pt p) {
    const double dx = std::max({b.x0 - p.x, 0.0, p.x - b.x1});
    const double dy = std::max({b.y0 - p.y, 0.0, p.y - b.y1});
    return std::hypot(dx, dy);
}

double gap(const Box& a, const Box& b) {
    const double dx = std::max({a.x0 - b.x1, 0.0, b.x0 - a.x1});
    const double dy = std::max({a.y0 - b.y1, 0.0, b.y0 - a.y1});
    return std::hypot(dx, dy);
}

double to_segment(Pt c, Pt a, Pt b) {
    const double L2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    const double u = L2 == 0.0 ? 0.0 : std::clamp(((c.x - a.x) * (b.x - a.x) + (c.y - a.y) * (b.y - a.y)) / L2, 0.0, 1.0);
    return std::hypot(c.x - a.x - u * (b.x - a.x), c.y - a.y - u * (b.y - a.y));
}

// Whether the segment p-q passes through the box (sampled finely).
bool meets(const Box& b, Pt p, Pt q) {
    for (int k = 0; k <= 200; ++k) {
        const Pt c{p.x + (q.x - p.x) * k / 200.0, p.y + (q.y - p.y) * k / 200.0};
        if (c.x >= b.x0 && c.x <= b.x1 && c.y >= b.y0 && c.y <= b.y1) return true;
    }
    return false;
}

// The segments of every mark drawn but texts and their white grounds:
// members, supports, arrows, joint dots (as their boxes' edges).
std::vector<std::pair<Pt, Pt>> marks_of(const std::vector<Op>& ops, const Op* but) {
    std::vector<std::pair<Pt, Pt>> out;
    for (const Op& o : ops) {
        if (&o == but) continue;
        if (o.kind == "line" || o.kind == "polyline")
            for (std::size_t k = 0; k + 1 < o.pts.size(); ++k) out.emplace_back(o.pts[k], o.pts[k + 1]);
        if (o.kind == "polygon" && o.alpha == 1.0)
            for (std::size_t k = 0; k < o.pts.size(); ++k) out.emplace_back(o.pts[k], o.pts[(k + 1) % o.pts.size()]);
        if (o.kind == "ellipse" || o.kind == "arc") {
            const Box& b = o.box;
            const Pt c[4] = {{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}};
            for (int k = 0; k < 4; ++k) out.emplace_back(c[k], c[(k + 1) % 4]);
        }
    }
    return out;
}

// What keeps a joint's note from reading as its own, in one drawing: it
// stands within 30 px (times s) of its joint and nearer it than any other
// joint or any other joint's letter, or it is joined to its joint by a
// leader that crosses no member; over no mark (member, support, arrow,
// joint) and no other text.
// A tiny figure may give it in its legend instead, as "<note> at <joint>".
std::string note_faults(const Drawing& d, const std::string& node, const std::string& note) {
    const Palette pal;
    std::ostringstream out;
    const Op* shown = nullptr;
    for (const Op& o : d.ops)
        if (o.kind == "text" && o.text == note) shown = &o;
    if (shown == nullptr) {
        // A figure too small for it gives it in its legend, with its joint.
        for (const Op& o : d.ops)
            if (d.tiny && o.kind == "text" && o.text == note + " at " + node && o.box.y0 >= d.view.height) return "";
        return "  \"" + note + "\" is not drawn\n";
    }
    const Box& b = shown->box;
    const Pt J = d.view.p(d.view.at_node(node));
    // A leader: a line of the note's colour from its joint to its box.
    const Op* leader = nullptr;
    for (const Op& o : d.ops)
        if (o.kind == "line" && o.color == pal.tension && o.width < 2.0 * d.s)
            for (int end = 0; end < 2; ++end)
                if (std::hypot(o.pts[end].x - J.x, o.pts[end].y - J.y) < 8.0 * d.s &&
                    distance(b, o.pts[1 - end]) < 4.0 * d.s)
                    leader = &o;
    const double mine = distance(b, J);
    if (leader == nullptr) {
        if (mine > 30.0 * d.s) out << "  \"" << note << "\" is " << mine << " px from " << node << "\n";
        for (const auto& [key, at] : d.view.node) {
            if (key == node) continue;
            const Pt P = d.view.p(at);
            if (distance(b, P) <= mine)
                out << "  \"" << note << "\" is nearer " << key << " than " << node << "\n";
        }
        for (const Op& o : d.ops)
            if (o.kind == "text" && o.text != node && d.view.node.count(o.text) != 0 && gap(b, o.box) <= mine)
                out << "  \"" << note << "\" is nearer the letter " << o.text << " than " << node << "\n";
    } else {
        for (const SceneMember& m : d.scene.members) {
            const Pt p = d.view.p(d.view.at_node(m.i)), q = d.view.p(d.view.at_node(m.j));
            const Pt a = leader->pts[0], e = leader->pts[1];
            const auto side = [](Pt o, Pt u, Pt v) { return (u.x - o.x) * (v.y - o.y) - (u.y - o.y) * (v.x - o.x); };
            if ((side(p, q, a) > 0) != (side(p, q, e) > 0) && (side(a, e, p) > 0) != (side(a, e, q) > 0))
                out << "  the leader of \"" << note << "\" crosses a member\n";
        }
    }
    for (const auto& [p, q] : marks_of(d.ops, leader))
        if (meets(b, p, q)) {
            out << "  \"" << note << "\" lies over a mark (" << p.x << ", " << p.y << ") - (" << q.x << ", " << q.y
                << ")\n";
            break;
        }
    for (const Op& o : d.ops)
        if (o.kind == "text" && &o != shown && !o.text.empty() && gap(b, o.box) == 0.0)
            out << "  \"" << note << "\" lies over \"" << o.text << "\"\n";
    return out.str();
}

// Cables whose largest tension acts at a support, with it worked out by
// hand: H = w L^2 / (8 f) at a sag f below the chord at mid-span, the
// higher support's vertical force w L / 2 + H h / L, T = sqrt(H^2 + V^2).
//   40 m, 3 m rise, f = 4 m, 12 kN/m: H = 600, V = 240 + 45 = 285 kN,
//     T = 664.25 kN at the higher support (B, or A where B is the lower);
//   40 m, 5 m rise, f = 6 m, 12 kN/m: H = 400, V = 290, T = 494.06 kN;
//   16 m, 3 m rise, 12, 16 and 10 kN at the quarter points, 3 m sag:
//     H = 36 kN, By = 25.25 kN, T = 43.97 kN at B.
// The largest tension is written beside the support where it acts, in
// every figure that writes it and at every size.
TEST(JointNotes, TheLargestTensionOfACableStandsBesideItsSupport) {
    const struct {
        const char* name;
        ms::StructuralModel model;
        const char* node;
        const char* note;
    } cases[] = {
        {"40 m, B 3 m higher", test_support::cable_through({0, 8, 16, 24, 32, 40}, 3.0, 4.0, 12.0), "B",
         "Tmax = 664.25 kN"},
        {"40 m, B 3 m lower", test_support::cable_through({0, 8, 16, 24, 32, 40}, -3.0, 4.0, 12.0), "A",
         "Tmax = 664.25 kN"},
        {"40 m in 5 m segments, B 5 m higher",
         test_support::cable_through({0, 5, 10, 15, 20, 25, 30, 35, 40}, 5.0, 6.0, 12.0), "B", "Tmax = 494.06 kN"},
        {"16 m under three loads, B 3 m higher",
         test_support::cable_through({0, 4, 8, 12, 16}, 3.0, 3.0, 0.0, {12.0, 16.0, 10.0}), "B", "Tmax = 43.97 kN"},
    };
    for (const auto& c : cases) {
        const auto [doc, why] = solved(c.model, "cable_analysis");
        ASSERT_TRUE(doc) << c.name << ": " << why;
        int figures = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            for (const Drawing& d : drawings(*f, c.name)) {
                if (d.scene.joint_notes.empty()) continue;
                ++figures;
                ASSERT_EQ(d.scene.joint_notes.size(), 1u) << c.name;
                EXPECT_EQ(d.scene.joint_notes[0].first, c.node) << c.name;
                EXPECT_EQ(note_faults(d, c.node, c.note), "") << c.name << ", " << d.where;
            }
        }
        EXPECT_GT(figures, 0) << c.name << ": no figure writes the largest tension";
    }
}

}  // namespace
