// Labels of the worked solution's figures stay readable: every figure of the
// golden documents (and of trusses solved joint by joint) is drawn on a
// recording canvas that measures with the real fonts, and then no two
// texts share any ink area, and no line drawn after a text runs through it.
// The diagram value labels of the viewer's Diagrams tab are laid out apart
// as well, measured in the font the tab draws them in.
#include "ui_tk/figure_render_detail.hpp"

#include "app/commands.hpp"
#include "solution/schema.hpp"
#include "support/golden_structures.hpp"
#include "support/document_figures.hpp"
#include "support/structures.hpp"
#include "support/worked_solutions.hpp"
#include "ui_tk/diagram_views.hpp"
#include "ui_tk/figure_recording.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ui_tk::figure_render;
using figure_test::Op;
namespace ac = app::commands;
namespace sch = solution::schema;
namespace dt = ui_tk::figure_render::detail;

using figure_test::FontRecordingCanvas;

struct Case {
    std::string name;
    model::structure::StructuralModel model;
    std::string method;
};

std::vector<Case> cases() {
    std::vector<Case> out;
    for (auto& g : test_support::golden_structures()) out.push_back({g.name, g.model, g.method});
    // Joint free bodies, and member forces on a Pratt truss whose members
    // are short for their labels.
    out.push_back({"truss_3_4_5 by joints", test_support::golden_truss_3_4_5().model, "method_of_joints"});
    out.push_back({"pratt truss by joints", test_support::pratt_truss(), "method_of_joints"});
    // A continuous beam over three spans: at its inner supports two member
    // ends give the same moment, and the joint letters sit right there.
    {
        namespace ms = model::structure;
        using test_support::steel;
        out.push_back({"three-span beam by three moments",
                       ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 6, 0), ms::Node(3, 10, 0), ms::Node(4, 14, 0)},
                                           {steel(1, 1, 2), steel(2, 2, 3), steel(3, 3, 4)},
                                           {ms::Support(1, "fixed"), ms::Support(2, "roller"), ms::Support(3, "pin"),
                                            ms::Support(4, "roller")},
                                           {}, {ms::MemberLoad(1, 1, "point", 2.0, std::nullopt, 0.0, -1.0, 10.0)}),
                       "three_moment"});
    }
    // A king-post truss: at its top joint the steep rafters lie close to
    // the vertical post, so their force labels start one over the other.
    {
        namespace ms = model::structure;
        using test_support::steel;
        out.push_back({"king-post truss by joints",
                       ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 2, 0), ms::Node(3, 4, 0), ms::Node(4, 2, 4)},
                                           {steel(1, 1, 2, false, false, "truss"), steel(2, 2, 3, false, false, "truss"),
                                            steel(3, 1, 4, false, false, "truss"), steel(4, 3, 4, false, false, "truss"),
                                            steel(5, 2, 4, false, false, "truss")},
                                           {ms::Support(1, "pin"), ms::Support(3, "roller")},
                                           {ms::NodalLoad(1, 4, 0.0, -20.0), ms::NodalLoad(2, 2, 0.0, -10.0)}),
                       "method_of_joints"});
    }
    return out;
}

using test_support::figures_of;

// Interiors overlap by more than half a pixel both ways.
bool overlaps(const Box& a, const Box& b) {
    return std::min(a.x1, b.x1) - std::max(a.x0, b.x0) > 0.5 && std::min(a.y1, b.y1) - std::max(a.y0, b.y0) > 0.5;
}

// The ink part of a text box: its logical box less a pixel all round, so
// that a line just touching the box edge does not count.
Box inner(const Box& b) { return {b.x0 + 1.0, b.y0 + 1.0, b.x1 - 1.0, b.y1 - 1.0}; }

std::string show(const Op& t) {
    std::ostringstream o;
    o << '"' << t.text << "\" [" << t.box.x0 << ", " << t.box.y0 << ", " << t.box.x1 << ", " << t.box.y1 << "]";
    return o.str();
}

// Every fault of one drawn figure, one per line.
std::string label_faults(const std::vector<Op>& ops) {
    std::ostringstream out;
    std::vector<std::size_t> texts;
    for (std::size_t k = 0; k < ops.size(); ++k)
        if (ops[k].kind == "text" && !ops[k].text.empty()) texts.push_back(k);
    for (std::size_t a = 0; a < texts.size(); ++a)
        for (std::size_t b = a + 1; b < texts.size(); ++b)
            if (overlaps(ops[texts[a]].box, ops[texts[b]].box))
                out << "  " << show(ops[texts[a]]) << " overlaps " << show(ops[texts[b]]) << "\n";
    for (std::size_t t : texts) {
        const Box box = inner(ops[t].box);
        for (std::size_t k = t + 1; k < ops.size(); ++k) {
            const Op& op = ops[k];
            if (op.kind != "line" && op.kind != "polyline") continue;
            for (std::size_t p = 0; p + 1 < op.pts.size(); ++p)
                if (dt::seg_hits_box(op.pts[p], op.pts[p + 1], box)) {
                    out << "  a line drawn later runs through " << show(ops[t]) << "\n";
                    p = op.pts.size();
                }
        }
    }
    return out.str();
}

// Diagram value labels further than three label heights from the end of
// their ordinate: a reader can no longer tell which value they give.
std::string far_labels(const sch::Figure& f, int width, int height, double s) {
    std::ostringstream out;
    for (const DiagramLabelRecord& l : diagram_label_layout(f.scene.value(), width, height, s))
        if (std::hypot(l.x - l.source_x, l.y - l.source_y) > 80.0 * s)
            out << "  \"" << l.text << "\" (" << l.key << ") is far from its ordinate\n";
    return out.str();
}

// The Diagrams tab's view of a figure: the image drawn without the value
// labels, which the tab lays over it as canvas texts (13 px bold in a box
// 3 px wider and 2 px taller each side) where diagram_label_layout puts
// them.  No two of those boxes overlap, none sits on a text of the image,
// and no member line runs through one.
std::string tab_faults(const sch::Figure& f, double zoom) {
    namespace dv = ui_tk::diagram_views;
    core::Value base = f.scene.value();
    if (core::Value* d = base.find("diagram"); d != nullptr && d->is_map())
        if (core::Value* members = d->find("members"); members != nullptr && members->is_list())
            for (core::Value& m : members->as_list())
                if (m.is_map()) m.as_map().insert_or_assign("labels", core::Value(core::Value::List{}));
    RenderContext ctx;
    auto [canvas, band] = dt::render_on(base, dv::WIDTH, dv::HEIGHT, zoom, f.highlights, [](int w, int h) {
        return std::unique_ptr<Canvas>(new FontRecordingCanvas(w, h));
    }, &ctx);
    const auto& rec = static_cast<const FontRecordingCanvas&>(*canvas);
    const FontMeasurer fonts;
    std::vector<std::pair<std::string, Box>> labels;
    for (const DiagramLabelRecord& l :
         diagram_label_layout(f.scene.value(), dv::WIDTH, dv::HEIGHT, zoom)) {
        const Box b = place_text(fonts.metrics({13.0 * zoom, "sans", "bold"}, l.text), {l.x, l.y}, "mm").box;
        labels.push_back({l.text, {b.x0 - 3 * zoom, b.y0 - 2 * zoom, b.x1 + 3 * zoom, b.y1 + 2 * zoom}});
    }
    std::ostringstream out;
    for (std::size_t a = 0; a < labels.size(); ++a) {
        for (std::size_t b = a + 1; b < labels.size(); ++b)
            if (overlaps(labels[a].second, labels[b].second))
                out << "  \"" << labels[a].first << "\" overlaps \"" << labels[b].first << "\"\n";
        for (const Op& t : rec.of("text"))
            if (overlaps(labels[a].second, t.box))
                out << "  \"" << labels[a].first << "\" covers " << show(t) << "\n";
        for (const auto& [p, q] : ctx.segments)
            if (dt::seg_hits_box(p, q, inner(labels[a].second)))
                out << "  a member line runs through \"" << labels[a].first << "\"\n";
    }
    return out.str();
}

TEST(FigureLabels, NoTwoLabelsOfAGoldenDocumentFigureOverlap) {
    for (const Case& c : cases()) {
        const sch::DocumentPtr doc = test_support::worked_solution(c.model, c.method);
        ASSERT_TRUE(doc) << c.name;
        const auto figures = figures_of(*doc);
        ASSERT_FALSE(figures.empty()) << c.name;
        for (const sch::Figure* f : figures) {
            for (double s : {1.0, 2.0}) {
                auto [canvas, band] = dt::render_on(f->scene.value(), 620, 330, s, f->highlights, [](int w, int h) {
                    return std::unique_ptr<Canvas>(new FontRecordingCanvas(w, h));
                });
                const auto& rec = static_cast<const FontRecordingCanvas&>(*canvas);
                EXPECT_EQ(label_faults(rec.ops), "") << c.name << ", " << f->kind << " \"" << f->caption
                                                     << "\" at size " << s;
            }
            if (f->scene.find("diagram") == nullptr) continue;
            for (double s : {1.0, 2.0})
                EXPECT_EQ(far_labels(*f, 620, 330, s), "") << c.name << ", " << f->kind << " at size " << s;
            for (double zoom : {1.0, 1.44})
                EXPECT_EQ(tab_faults(*f, zoom) + far_labels(*f, ui_tk::diagram_views::WIDTH,
                                                            ui_tk::diagram_views::HEIGHT, zoom),
                          "")
                    << c.name << ", Diagrams tab \"" << f->caption << "\" at zoom " << zoom;
        }
    }
}

}  // namespace
