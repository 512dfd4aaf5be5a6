// The figures that draw a roof truss whole under upright forces at its
// joints, on a pin and an upright roller (the problem's, the free body's,
// the reactions', a moment equation's, a virtual system's, a section's),
// laid out as the PDF export lays them out, draw the truss across the room
// their page block gives it: at least three quarters of the figure's width,
// or its outermost marks (the column of heights, a reaction's value) within
// 50 px of the figure's edges; nothing left out, every mark inside the
// figure, its letters no smaller than 6 pt.  (A scissor roof of 16 x 3 m
// had the side margins of a truss under sideways loads, 105 px each, its
// right reaction's value beside its arrow's outer side: its free body
// spanned 59 % of a 574 px figure, its virtual system 64 %.)
//
// QV_TRUSS_ROOM_OUT=<folder> writes the PDFs of the worked solutions
// checked, to be looked at, and prints each figure's measures.
#include "ui_tk/figure_render_detail.hpp"

#include "app/commands.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/structures.hpp"
#include "support/truss_templates.hpp"
#include "support/worked_solutions.hpp"
#include "ui_tk/figure_corpus_generator.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/paged_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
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

struct Truss {
    std::string what;
    ms::StructuralModel model;
};

// A scissor roof truss of eight 2 m panels, 3 m high, 8 kN down at each of
// the seven inner joints of its top chord.
Truss scissor_roof() {
    const test_support::TemplateTruss t = test_support::template_truss_bars("Roof:Scissor", 8, 16.0, 3.0);
    std::vector<ms::Member> members;
    for (const auto& [i, j] : t.bars)
        members.push_back(test_support::steel(static_cast<int>(members.size()) + 1, i, j, false, false, "truss"));
    std::vector<ms::NodalLoad> loads;
    for (const ms::Node& n : t.nodes) {
        if (n.id() == t.left || n.id() == t.right) continue;
        const bool highest = std::none_of(t.nodes.begin(), t.nodes.end(),
                                          [&](const ms::Node& o) { return o.x() == n.x() && o.y() > n.y(); });
        if (highest) loads.emplace_back(static_cast<int>(loads.size()) + 1, n.id(), 0.0, -8.0);
    }
    return {"scissor roof, 8 panels, 16 x 3 m",
            ms::StructuralModel(t.nodes, members, {ms::Support(t.left, "pin"), ms::Support(t.right, "roller")}, loads,
                                {})};
}

// The roof trusses loaded at their top joints among the corpus's
// generated trusses of two seeds.
std::vector<Truss> roof_trusses() {
    std::vector<Truss> out{scissor_roof()};
    for (const std::uint64_t seed : {7u, 31u})
        for (figure_test::GeneratedStructure& g : figure_test::generated_structures(seed, 20))
            for (const char* kind : {"Roof:Scissor", "Roof:Fink", "Roof:Howe Roof", "Roof:Pratt Roof", "Roof:Fan"})
                if (g.name.find(std::string(kind) + ",") != std::string::npos)
                    out.push_back({g.name, std::move(g.model)});
    return out;
}

sch::DocumentPtr solved(const ms::StructuralModel& model, const std::string& method) {
    return test_support::worked_solution(model, method, {.deflection = "unit_load"});
}

bool is_letter(const std::string& t) {
    return !t.empty() && t.size() <= 2 && std::all_of(t.begin(), t.end(), [](char c) { return std::isupper(c) != 0; });
}

TEST(TrussRoom, ARoofTrussSpansTheRoomItsFigureGives) {
    constexpr double s = 2.0;
    const auto recording = [](int cw, int ch) { return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch)); };
    const Palette colours;
    const std::vector<Truss> trusses = roof_trusses();
    ASSERT_GE(trusses.size(), 9u);
    int total = 0;
    for (const Truss& truss : trusses) {
        for (const char* method : {"tension_coefficients", "method_of_joints", "method_of_sections"}) {
            const sch::DocumentPtr doc = solved(truss.model, method);
            ASSERT_TRUE(doc) << truss.what << ", " << method;
            if (const char* dir = std::getenv("QV_TRUSS_ROOM_OUT"); dir != nullptr && *dir != 0) {
                std::string name = truss.what.substr(0, 30) + "_" + method;
                for (char& c : name)
                    if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
                pl::save_pdf(pl::layout(doc, s), std::string(dir) + "/" + name + ".pdf", 96.0 * s);
            }
            int looked = 0;
            for (const sch::Figure* f : test_support::figures_of(*doc)) {
                const auto& value = f->scene.value();
                const Scene scene = read_scene(value);
                if (scene.diagram || scene.deformed || scene.axial || scene.joint) continue;
                if (scene.loads.empty() && scene.reactions.empty()) continue;
                // (Under upright forces at its joints alone, on a pin and an
                // upright roller: a truss whose ends hold no sideways mark.)
                const bool upright =
                    std::all_of(scene.loads.begin(), scene.loads.end(),
                                [](const SceneLoad& ld) {
                                    return ld.type != "moment" && !ld.member && ld.node && ld.dy &&
                                           std::fabs(ld.dx.value_or(0.0)) < 1e-9;
                                }) &&
                    std::all_of(scene.supports.begin(), scene.supports.end(), [](const SceneSupport& sup) {
                        return (sup.kind == "pin" || sup.kind == "roller") && std::fabs(sup.angle_deg - 90.0) < 1e-9;
                    });
                if (!upright) continue;
                const std::string where = truss.what + ", " + method + ": \"" + f->caption + "\"";
                const auto figure = std::make_shared<const sch::Figure>(*f);
                pl::FigureBlock block(figure);
                (void)block.height(s);
                RenderContext ctx;
                auto [canvas, band] = dt::render_on(value, block.w(), block.h(), s, f->highlights, recording, &ctx,
                                                    RenderOptions{.document = true});
                EXPECT_EQ(ctx.values_left_out + ctx.reactions_left_out + ctx.letters_left_out +
                              ctx.load_labels_left_out + ctx.forces_left_out,
                          0)
                    << where;
                const auto& ops = static_cast<const FontRecordingCanvas&>(*canvas).ops;
                const double W = canvas->width(), H = canvas->height();
                double lo = 1e300, hi = -1e300;
                for (const Op& l : ops)
                    if (l.kind == "line" && l.color == colours.ink && l.pts.size() == 2 &&
                        std::hypot(l.pts[0].x - l.pts[1].x, l.pts[0].y - l.pts[1].y) > W / 40.0) {
                        lo = std::min({lo, l.pts[0].x, l.pts[1].x});
                        hi = std::max({hi, l.pts[0].x, l.pts[1].x});
                    }
                ASSERT_LT(lo, hi) << where;
                ++looked;
                // Where the truss spans less, its end marks take the room:
                // the outermost mark of each side within 50 px of the edge
                // (the legend's band below the drawing aside), each mark
                // inside the figure.
                const figure_test::MarksAcross marks = figure_test::marks_across(ops, W, H - band);
                for (const std::string& mark : marks.outside) ADD_FAILURE() << where << ": " << mark;
                const double left = marks.left, right = marks.right;
                EXPECT_TRUE((hi - lo) / W >= 0.75 || (left <= 50.0 * s && right >= W - 50.0 * s))
                    << where << ": the truss from " << lo << " to " << hi << " of " << W << ", its marks from " << left
                    << " to " << right;
                double smallest = 1e300;
                for (const Op& t : ops)
                    if (t.kind == "text" && is_letter(t.text) && t.color == colours.ink)
                        smallest = std::min(smallest, t.font.size);
                // (Its letters at 6 pt at least, on a page of 96 px an inch.)
                EXPECT_GE(smallest, 8.0 * s) << where;
                if (std::getenv("QV_TRUSS_ROOM_OUT") != nullptr)
                    std::cout << where << ": " << block.w() << " x " << block.h() << " band " << band << " truss "
                              << lo << " - " << hi << " of " << W << " (" << (hi - lo) / W << ") marks " << left
                              << " - " << right << " H " << H << " letters " << smallest << "\n";
            }
            total += looked;
        }
    }
    EXPECT_GE(total, 20);
}

}  // namespace
