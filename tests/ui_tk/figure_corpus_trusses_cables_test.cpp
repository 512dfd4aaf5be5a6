// The figure corpus on cables and a long truss: a cable's reaction values
// alike at every scale, its largest tension shown at its support, and a
// crowded truss's largest forces kept (figure_corpus_checks.hpp).
#include "figure_corpus_checks.hpp"

#include "support/document_figures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace figure_corpus {

namespace {

// A figure drawn for the viewer's pages (scale 1.5) or the PDF (scale 2)
// is the figure of the Diagrams tab (scale 1) with every length times the
// scale: each reaction's value of the
// cable's free bodies, whose places are tight between the joint letters
// and the arrows, sits where it sits at scale 1, within the rounding of
// the font's metrics.
TEST(FigureCorpus, TheCableReactionValuesSitAlikeAtEveryScale) {
    const ms::StructuralModel model = cable();
    const auto [doc, why] = solved(model, "cable_analysis");
    ASSERT_TRUE(doc) << why;
    int seen = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        const Scene scene = read_scene(f->scene.value());
        if (scene.reactions.empty() || scene.diagram) continue;
        ++seen;
        const auto centres = [&](double s) {
            auto [canvas, band] = dt::render_on(f->scene.value(), 620, 330, s, f->highlights, [](int cw, int ch) {
                return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
            });
            std::map<std::string, Pt> out;
            for (const Op& op : static_cast<const FontRecordingCanvas&>(*canvas).ops)
                for (const SceneReaction& r : scene.reactions)
                    if (op.kind == "text" && r.label && op.text == *r.label)
                        out[op.text] = {(op.box.x0 + op.box.x1) / 2.0 / s, (op.box.y0 + op.box.y1) / 2.0 / s};
            return out;
        };
        const auto at1 = centres(1.0);
        ASSERT_EQ(at1.size(), scene.reactions.size()) << f->caption;
        for (double s : {1.5, 2.0}) {
            const auto at = centres(s);
            for (const auto& [label, p] : at1) {
                ASSERT_EQ(at.count(label), 1u) << label;
                const Pt q = at.at(label);
                EXPECT_LT(std::hypot(q.x - p.x, q.y - p.y), 3.0)
                    << f->caption << ": \"" << label << "\" at (" << p.x << ", " << p.y << ") at scale 1, at ("
                    << q.x << ", " << q.y << ") (divided by the scale) at scale " << s;
            }
        }
    }
    EXPECT_GT(seen, 0);
}

// The tension figure of a cable shows its largest tension where it acts.
// Parabolic cable of 40 m span, B 6 m above A, 5 m sag at mid-span,
// 12 kN/m: H = w L^2 / (8 f) = 480 kN, V_B = w L / 2 + H h / L = 312 kN,
// so T_max = sqrt(480^2 + 312^2) = 572.49 kN at B; the segment values
// (tension at each segment's middle) stay below it.
TEST(FigureCorpus, TheCableTensionFigureShowsTheLargestTensionAtItsSupport) {
    const ms::StructuralModel model = hung_cable(40.0, 6.0, 8, 5.0, 12.0);
    const auto [doc, why] = solved(model, "cable_analysis");
    ASSERT_TRUE(doc) << why;
    int seen = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        if (f->kind != "member_force") continue;
        ++seen;
        const Scene scene = read_scene(f->scene.value());
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        for (const auto& [w, h, s] : {std::tuple{620, 330, 1.0}, std::tuple{block.w(), block.h(), 2.0}}) {
            auto [canvas, band] = dt::render_on(f->scene.value(), w, h, s, f->highlights, [](int cw, int ch) {
                return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
            });
            const View view(scene, static_cast<int>(std::trunc(w * s)), static_cast<int>(std::trunc(h * s)), s);
            const Pt B = view.p(view.at_node("B")), A = view.p(view.at_node("A"));
            bool shown = false;
            for (const Op& op : static_cast<const FontRecordingCanvas&>(*canvas).ops)
                if (op.kind == "text" && op.text == "Tmax = 572.49 kN") {
                    shown = true;
                    EXPECT_LT(distance(op.box, B), 40.0 * s) << "at " << w << " x " << h;
                    EXPECT_LT(distance(op.box, B), distance(op.box, A));
                }
            EXPECT_TRUE(shown) << "at " << w << " x " << h;
        }
    }
    EXPECT_EQ(seen, 1);
}

// A long truss's member-force figure, too crowded for every value, keeps
// the largest chord and web forces, and every value it draws reads as its
// own member's (over its span and nearest it, or on a leader from its
// middle), the note counting those it leaves out.  Pratt truss of 30
// panels of 2 m, 4 m deep, 10 kN at each of the 29 inner bottom joints:
// each bearing takes 145 kN, which the end post carries as 145.00 (C); at
// mid-span M = 145·30 − 10·2·(1 + … + 14) = 2250 kN·m, so the top chord
// there carries 2250 / 4 = 562.50 (C).  The same truss of 60 panels, where
// far fewer values find room, is checked for the places of those it draws
// alone.  Each is drawn at 620 × 330, and at its block's size at the
// Diagrams tab's scale and the viewer's (1.5), where the placement tries
// many places on leaders, pass after pass.
TEST(FigureCorpus, ACrowdedTrussKeepsItsLargestForces) {
    const struct {
        int panels;
        double span;
        std::vector<std::string> largest;
    } trusses[] = {{30, 60.0, {"562.50 (C)", "145.00 (C)"}}, {60, 120.0, {}}};
    for (const auto& t : trusses) {
        SCOPED_TRACE(std::to_string(t.panels) + " panels");
        const ms::StructuralModel model = truss("Bridge:Pratt", t.panels, t.span, 4.0);
        const auto [doc, why] = solved(model, "direct_stiffness");
        ASSERT_TRUE(doc) << why;
        int seen = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            const Scene scene = read_scene(f->scene.value());
            if (!scene.axial || !scene.axial_labels) continue;
            ++seen;
            const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
            for (const auto& [w, h, s] : {std::tuple{620, 330, 1.0}, std::tuple{block.w(), block.h(), 1.0},
                                          std::tuple{block.w(), block.h(), 1.5}}) {
                RenderContext last;
                auto [canvas, band] = dt::render_on(
                    f->scene.value(), w, h, s, f->highlights,
                    [](int cw, int ch) { return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch)); }, &last);
                const std::vector<Op>& ops = static_cast<const FontRecordingCanvas&>(*canvas).ops;
                std::vector<std::string> texts;
                for (const Op& op : ops)
                    if (op.kind == "text") texts.push_back(op.text);
                for (const std::string& want : t.largest)
                    EXPECT_NE(std::find(texts.begin(), texts.end(), want), texts.end())
                        << want << " at " << w << " x " << h << " scale " << s;
                EXPECT_GT(last.forces_left_out, 0) << "not crowded at " << w << " x " << h << " scale " << s;
                EXPECT_EQ(faults(*f, ops, w, h, s, false, last.diagram_layout), "")
                    << "at " << w << " x " << h << " scale " << s;
            }
        }
        EXPECT_EQ(seen, 1);
    }
}

}  // namespace

}  // namespace figure_corpus
