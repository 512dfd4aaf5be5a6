// A document figure (a page of the PDF, the DOCX pictures) leaves nothing
// out for room: every reaction, diagram value, joint letter and load label
// its scene asks for is drawn, and no note says one is left out; the
// canvas and the interactive views may still leave labels out.
#include "ui_tk/figure_render.hpp"

#include "app/commands.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/structures.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/paged_layout.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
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

sch::DocumentPtr solved(const ms::StructuralModel& model, const std::string& method = "") {
    const auto cls = ac::classify(model);
    std::string code = method;
    if (code.empty())
        for (const auto& m : cls->methods())
            if (m.category() == "primary" && m.state() == engine::types::MethodState::RECOMMENDED) {
                code = m.code();
                break;
            }
    const auto run = ac::run_analysis(model, code, std::nullopt, std::nullopt, cls);
    if (!run->ok) return nullptr;
    return ac::build_solution(model, *run, "student", cls);
}

// QV_FIGURE_PNG=<folder>: each figure as the PDF draws it, to be looked at.
void write_png(const std::string& folder, std::string name, const sch::Figure& f, int w, int h) {
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    const std::string png =
        platform::gfx::png_bytes(render(f.scene.value(), w, h, 2.0, f.highlights, RenderOptions{.document = true}));
    if (std::FILE* fp = std::fopen((folder + "/" + name + ".png").c_str(), "wb"); fp != nullptr) {
        std::fwrite(png.data(), 1, png.size(), fp);
        std::fclose(fp);
    }
}

// What a figure drawn as the PDF draws it (its page block at scale 2)
// left out for room, one line per figure.
std::string left_out(const sch::SolutionDocument& doc, const std::string& name) {
    std::ostringstream out;
    int index = 0;
    for (const sch::Figure* f : test_support::figures_of(doc)) {
        ++index;
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        RenderContext last;
        auto [canvas, band] = dt::render_on(
            f->scene.value(), block.w(), block.h(), 2.0, f->highlights,
            [](int cw, int ch) { return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch)); }, &last,
            RenderOptions{.document = true});
        if (const char* dump = std::getenv("QV_FIGURE_PNG"); dump != nullptr && *dump != 0)
            write_png(dump, name + " " + std::to_string(index), *f, block.w(), block.h());
        std::int64_t diagram = 0;
        for (const DiagramLabelRecord& r : last.diagram_layout) diagram += r.left_out ? 1 : 0;
        std::string notes;
        for (const Op& o : static_cast<const FontRecordingCanvas&>(*canvas).ops)
            if (o.kind == "text" && o.text.find("left out for room") != std::string::npos) notes += " \"" + o.text + "\"";
        if (diagram + last.reactions_left_out + last.letters_left_out + last.load_labels_left_out +
                last.values_left_out + last.forces_left_out >
                0 ||
            !notes.empty())
            out << name << " figure " << index << " \"" << f->caption << "\": " << diagram << " values, "
                << last.reactions_left_out << " reactions, " << last.letters_left_out << " letters, "
                << last.load_labels_left_out << " load labels, " << last.forces_left_out << " forces left out"
                << notes << "\n";
    }
    return out.str();
}

// A beam fixed at A with rollers at B, C and D on spans of 6, 1.5 and 6 m,
// a 2 m overhang past D, 10 kN/m over AB and CD and 20 kN at the tip, and a
// 10 kN·m counter-clockwise couple at the middle of BC, where the moment
// jumps by the couple.
ms::StructuralModel beam_with_a_couple_by_a_support() {
    using namespace test_support;
    std::vector<ms::Member> members;
    for (int k = 1; k <= 4; ++k) members.push_back(beam_member(k, k, k + 1));
    return ms::StructuralModel(
        {ms::Node(1, 0, 0), ms::Node(2, 6, 0), ms::Node(3, 7.5, 0), ms::Node(4, 13.5, 0), ms::Node(5, 15.5, 0)},
        members,
        {ms::Support(1, "fixed"), ms::Support(2, "roller"), ms::Support(3, "roller"), ms::Support(4, "roller")}, {},
        {udl(1, 1, 6.0, 10.0), couple_load(2, 2, 0.75, 10.0), udl(3, 3, 6.0, 10.0), point_load(4, 4, 2.0, 20.0)});
}

TEST(DocumentFigures, LeaveNothingOutForRoom) {
    struct Probe {
        std::string name;
        ms::StructuralModel model;
        std::string method;
    };
    const std::vector<Probe> probes{
        {"two-storey three-bay frame", test_support::storey_frame(2, 3, 3.5, 6.0, 10.0, 10.0), ""},
        {"three-storey frame", test_support::storey_frame(3, 2, 3.5, 6.0, 15.0, 12.0), ""},
        {"continuous beam", test_support::continuous_beam_with_a_couple(), ""},
        {"beam with a couple by a support", beam_with_a_couple_by_a_support(), ""},
    };
    for (const Probe& p : probes) {
        const auto doc = solved(p.model, p.method);
        ASSERT_TRUE(doc) << p.name;
        EXPECT_EQ(left_out(*doc, p.name), "");
    }
}

}  // namespace
