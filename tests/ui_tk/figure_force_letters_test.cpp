// On a member-force figure the values and the joint letters stand apart:
// no value stands against a joint letter (where "G 20.83 (T)" reads as one
// text, or the value as the joint's), and each value lies nearer its own
// member than any other, on the generated trusses of the corpus's seeds
// and on a Howe truss in kip.  Each figure is drawn on a recording canvas
// that measures with the real fonts, as the PDF draws it (its page block
// at scale 2) and as the Diagrams tab does (620 x 330 and 880 x 420 at
// scale 1).
#include "ui_tk/figure_render_detail.hpp"

#include "app/commands.hpp"
#include "figure_corpus_generator.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/structures.hpp"
#include "support/worked_solutions.hpp"
#include "platform/gfx/rgb_image.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/paged_layout.hpp"
#include "units.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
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

sch::DocumentPtr solved(const ms::StructuralModel& model, const std::string& method, bool us) {
    const figure_test::UnitSystemScope system(us);
    std::string why;
    return test_support::worked_solution(model, method, {.why = &why});
}

using figure_test::gap;

using figure_test::to_segment;

// Whether value box v stands against letter box l: on its line (sharing
// more than half the letter's height) within a letter's width (8 px at
// the figure's scale s), where the two read as one text, or within 4 px
// of it anywhere else.
bool against(const Box& v, const Box& l, double s) {
    const double shared = std::min(v.y1, l.y1) - std::max(v.y0, l.y0);
    const double across = std::max(v.x0 - l.x1, l.x0 - v.x1);
    return (shared > 0.5 * (l.y1 - l.y0) && across < 8.0 * s) || gap(v, l) < 4.0 * s;
}

// The faults of one member-force figure drawn at w x h, scale s.
std::string faults_of(const sch::Figure& f, int w, int h, double s, const std::string& where) {
    std::ostringstream out;
    auto [canvas, band] = dt::render_on(f.scene.value(), w, h, s, f.highlights, [](int cw, int ch) {
        return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
    });
    const std::vector<Op>& ops = static_cast<const FontRecordingCanvas&>(*canvas).ops;
    // QV_FIGURE_PNG=<folder> writes each figure there as drawn, to be
    // looked at.
    if (const char* dump = std::getenv("QV_FIGURE_PNG"); dump != nullptr && *dump != 0) {
        std::string file = where;
        for (char& ch : file)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        const std::string png = platform::gfx::png_bytes(render(f.scene.value(), w, h, s, f.highlights));
        if (std::FILE* fp = std::fopen((std::string(dump) + "/" + file + ".png").c_str(), "wb"); fp != nullptr) {
            std::fwrite(png.data(), 1, png.size(), fp);
            std::fclose(fp);
        }
    }
    // (The part of a long truss the figure draws.)
    const Scene scene = dt::drawn_part(read_scene(f.scene.value()), static_cast<int>(std::trunc(w * s)), s);
    const View view(scene, static_cast<int>(std::trunc(w * s)), static_cast<int>(std::trunc(h * s)), s);
    std::vector<std::pair<Pt, Pt>> segments;
    for (const SceneMember& m : scene.members)
        segments.push_back({view.p(view.at_node(m.i)), view.p(view.at_node(m.j))});
    std::vector<const Op*> values, letters;
    for (const Op& op : ops) {
        if (op.kind != "text") continue;
        if (op.color == Palette{}.ink && std::any_of(scene.nodes.begin(), scene.nodes.end(),
                                                     [&](const SceneNode& n) { return n.key == op.text; }))
            letters.push_back(&op);
        else if (std::any_of(scene.axial_texts.begin(), scene.axial_texts.end(),
                             [&](const auto& kv) { return kv.second == op.text; }))
            values.push_back(&op);
    }
    for (const Op* v : values) {
        for (const Op* l : letters)
            if (against(v->box, l->box, s))
                out << "  " << where << ": \"" << v->text << "\" stands " << gap(v->box, l->box) << " px off the letter " << l->text
                    << "\n";
        // Its middle nearer its own member than any other (a value on a
        // leader reads by the leader: its leader's far end is on its
        // member).
        const Pt c{(v->box.x0 + v->box.x1) / 2.0, (v->box.y0 + v->box.y1) / 2.0};
        double mine = 1e300, other = 1e300;
        std::string nearest;
        for (std::size_t k = 0; k < scene.members.size(); ++k) {
            const auto it = scene.axial_texts.find(scene.members[k].key);
            const double d = to_segment(c, segments[k].first, segments[k].second);
            if (it != scene.axial_texts.end() && it->second == v->text) mine = std::min(mine, d);
            else if (d < other) other = d, nearest = scene.members[k].key;
        }
        const bool led = std::any_of(ops.begin(), ops.end(), [&](const Op& op) {
            return op.kind == "line" && op.pts.size() == 2 && op.color == v->color &&
                   std::any_of(op.pts.begin(), op.pts.end(), [&](Pt p) {
                       return p.x >= v->box.x0 - 4.0 * s && p.x <= v->box.x1 + 4.0 * s && p.y >= v->box.y0 - 4.0 * s &&
                              p.y <= v->box.y1 + 4.0 * s;
                   });
        });
        if (!led && other <= mine)
            out << "  " << where << ": \"" << v->text << "\" stands " << mine << " px from its member, " << other
                << " px from member " << nearest << "\n";
    }
    return out.str();
}

// The faults of every member-force figure of `model` solved by `method`.
std::string figure_faults(const ms::StructuralModel& model, const std::string& method, bool us, const std::string& name,
                          int* figures) {
    const sch::DocumentPtr doc = solved(model, method, us);
    if (!doc) return "";
    std::string out;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        const Scene scene = read_scene(f->scene.value());
        if (!scene.axial || !scene.axial_labels) continue;
        ++*figures;
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        for (const auto& [w, h, s] :
             {std::tuple{block.w(), block.h(), 2.0}, std::tuple{620, 330, 1.0}, std::tuple{880, 420, 1.0}}) {
            std::ostringstream where;
            where << name << " by " << method << " at " << w << " x " << h << " scale " << s;
            out += faults_of(*f, w, h, s, where.str());
        }
    }
    return out;
}

TEST(ForceLetters, AHoweTrussInKipKeepsItsValuesOffTheJointLetters) {
    // Four 12 ft panels, 9 ft deep, on a pin at A and a roller at B; the
    // bottom chord's value by B stood against the letter G.
    int figures = 0;
    std::string faults;
    for (const char* method : {"method_of_sections", "method_of_joints"})
        faults += figure_faults(test_support::us_howe_truss(), method, true, "Howe in kip", &figures);
    EXPECT_GT(figures, 0);
    EXPECT_EQ(faults, "");
}

// The trusses the corpus generator makes at the suite's seeds, each solved
// by the first method it is offered; one case a seed.
class ForceLettersSeed : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(ForceLettersSeed, TheGeneratedTrussesKeepTheirValuesOffTheJointLetters) {
    int figures = 0;
    std::string faults;
    for (const figure_test::GeneratedStructure& g : figure_test::generated_structures(GetParam(), 12)) {
        if (g.name.rfind("generated truss", 0) != 0) continue;
        const auto cls = ac::classify(g.model);
        if (cls->stability() != "Stable") continue;
        for (const auto& m : cls->methods())
            if (m.selectable() && m.category() != "deflection") {
                faults += figure_faults(g.model, m.code(), g.us, g.name, &figures);
                break;
            }
    }
    EXPECT_GT(figures, 0);
    EXPECT_EQ(faults, "");
}

INSTANTIATE_TEST_SUITE_P(Seeds, ForceLettersSeed, ::testing::Values(78u, 1u, 2u, 3u, 5u, 6u),
                         [](const ::testing::TestParamInfo<std::uint64_t>& i) {
                             return "seed_" + std::to_string(i.param);
                         });

}  // namespace
