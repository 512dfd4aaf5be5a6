// What the truss force figures' tests share: a truss from a template on a
// pin and a roller, its worked solution, and its figures drawn on a
// recording canvas as the PDF export draws them (the page block at scale
// 2) and as the Diagrams tab does (620 x 330 at scale 1), with the checks
// of their values against the bars as drawn.
#pragma once

#include "ui_tk/figure_render_detail.hpp"

#include "app/commands.hpp"
#include "draw/truss_templates.hpp"
#include "solution/scene_keys.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/structures.hpp"
#include "support/worked_solutions.hpp"
#include "ui_tk/document_drawing.hpp"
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

namespace truss_force_figures {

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

inline ms::Member bar(int id, int i, int j) { return ms::Member(id, i, j, "truss", false, false, 200e6, 0.003, 1e-6); }

// A truss template on a pin at its lowest left joint and a roller at its
// lowest right (bearing at `angle`), `load` kN down at every other joint
// of its top (a roof) or its bottom chord (a bridge).
inline ms::StructuralModel template_truss(const std::string& kind, int panels, double span, double height, double load,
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

inline sch::DocumentPtr solved(const ms::StructuralModel& model, const std::string& method, bool us, std::string& why,
                        const std::optional<std::string>& deflection = std::nullopt) {
    const figure_test::UnitSystemScope system(us);
    return test_support::worked_solution(model, method, {.deflection = deflection, .why = &why});
}

struct Drawing {
    std::vector<Op> ops;
    Scene scene;
    View view;
    double s;
    std::string where;
    int W = 0, H = 0;
};

inline std::vector<Drawing> drawings(const sch::Figure& f) {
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
inline Drawing document_drawing(const sch::Figure& f, std::int64_t* left_out = nullptr) {
    figure_test::DocumentDrawn drawn = figure_test::draw_as_document(f);
    // QV_FIGURE_PNG=<folder> writes it there as the PDF draws it.
    if (const char* dump = std::getenv("QV_FIGURE_PNG"); dump != nullptr && *dump != 0) {
        std::string name = "document " + f.caption.substr(0, 12) + " of " +
                           std::to_string(read_scene(f.scene.value()).members.size()) + " members";
        if (const core::Value* part = f.scene.find("drawn_part"))
            name += " part " + std::to_string(part->as_list()[0].as_int());
        figure_test::write_document_png(dump, name, f);
    }
    if (left_out != nullptr) *left_out = drawn.left_out();
    const double s = drawn.s;
    const int W = drawn.canvas_w, H = drawn.drawing_h();
    // (In the rows chosen at the size the block settles to, where it is
    // drawn in rows.)
    Scene scene = as_drawn(read_scene(f.scene.value()), W, H, s);
    if (drawn.last.in_rows)
        scene = dt::drawn_rows(std::move(scene), static_cast<int>(std::trunc(drawn.last.drawn_width * s)),
                               static_cast<int>(std::trunc(drawn.last.drawn_height * s)), s);
    const View view(scene, W, H, s);
    std::ostringstream where;
    where << "\"" << f.caption << "\" as the PDF draws it (" << W << " x " << H << ")";
    return {std::move(drawn.ops), scene, view, s, where.str(), drawn.canvas_w, drawn.canvas_h};
}

// The member-force figures of a worked solution as the PDF draws them,
// each with how many labels it leaves out for room.
struct DrawnLeavingOut {
    Drawing drawing;
    std::int64_t left_out = 0;
    const sch::Figure* figure = nullptr;
};
inline std::vector<DrawnLeavingOut> member_force_drawings(const sch::SolutionDocument& doc) {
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
inline bool behind(const std::pair<Pt, Pt>& own, Pt c, const std::pair<Pt, Pt>& other) {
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
inline bool on_one_line(const Box& a, const Box& b) {
    const double h = std::min(a.y1 - a.y0, b.y1 - b.y0);
    return std::fabs((a.y0 + a.y1) - (b.y0 + b.y1)) / 2.0 < 0.5 * h;
}

inline std::string member_force_faults(const Drawing& d) {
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
inline std::string edge_faults(const Drawing& d) {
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

}  // namespace truss_force_figures
