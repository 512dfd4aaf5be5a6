// A document figure (a page of the PDF, the DOCX pictures) leaves nothing
// out for room: every reaction, diagram value, joint letter and load label
// its scene asks for is drawn, and no note says one is left out; the
// canvas and the interactive views may still leave labels out.
#include "ui_tk/figure_render_detail.hpp"

#include "app/commands.hpp"
#include "solution/schema.hpp"
#include "support/document_figures.hpp"
#include "support/structures.hpp"
#include "support/worked_solutions.hpp"
#include "ui_tk/figure_recording.hpp"
#include "ui_tk/paged_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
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
    std::string why;
    return test_support::worked_solution(model, code, {.why = &why, .cls = cls});
}

// QV_FIGURE_PNG=<folder>: each figure as the PDF draws it, to be looked at.
void write_png(const std::string& folder, std::string name, const sch::Figure& f, int w, int h) {
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    const std::string png =
        platform::gfx::png_bytes(pl::document_figure(f, w, h, 2.0, pl::FIGURE_MAX_W));
    if (std::FILE* fp = std::fopen((folder + "/" + name + ".png").c_str(), "wb"); fp != nullptr) {
        std::fwrite(png.data(), 1, png.size(), fp);
        std::fclose(fp);
    }
}

// The figure drawn as the PDF draws it: its page block at scale 2, on a
// canvas that records what it draws; what the drawing left out in `last`.
std::unique_ptr<Canvas> drawn_as_the_pdf_draws(const sch::Figure& f, RenderContext& last) {
    const pl::FigureBlock block(std::make_shared<const sch::Figure>(f));
    return dt::render_on(
               f.scene.value(), block.w(), block.h(), 2.0, f.highlights,
               [](int cw, int ch) { return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch)); }, &last,
               RenderOptions{.document = true, .max_width = pl::FIGURE_MAX_W, .max_height = pl::figure_room(block.h())})
        .first;
}

// What a figure drawn as the PDF draws it left out for room, one line per
// figure.
std::string left_out(const sch::SolutionDocument& doc, const std::string& name) {
    std::ostringstream out;
    int index = 0;
    for (const sch::Figure* f : test_support::figures_of(doc)) {
        ++index;
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        RenderContext last;
        const std::unique_ptr<Canvas> canvas = drawn_as_the_pdf_draws(*f, last);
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
        // What fits whole is drawn whole, not in parts.
        for (const sch::Figure* f : test_support::figures_of(*doc))
            EXPECT_EQ(pl::figure_parts(std::make_shared<const sch::Figure>(*f)).size(), 1u) << p.name << ": " << f->caption;
    }
}

// What a document figure drawn w × h (times s), without room to grow,
// leaves out for room; the canvas it was drawn on in `drawn` (w·s × h·s
// when its texts are at their size, larger where it was brought back).
std::int64_t left_out_at(const sch::Figure& f, int w, int h, double s, std::pair<int, int>* drawn = nullptr) {
    RenderContext last;
    auto [canvas, band] = dt::render_on(
        f.scene.value(), w, h, s, f.highlights,
        [](int cw, int ch) { return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch)); }, &last,
        RenderOptions{.document = true});
    if (drawn != nullptr) *drawn = {canvas->width(), canvas->height() - band};
    return last.values_left_out + last.reactions_left_out + last.letters_left_out + last.load_labels_left_out +
           last.forces_left_out;
}

// A document figure that leaves labels out at the size it first asks for
// grows on the page (its block's size follows: wider up to the widest
// page figure, and taller) and in the DOCX (its picture's): there it
// leaves none out, drawn on a canvas of just that
// size, so its texts keep their size.  Storey frames whose reactions,
// load labels and diagram values crowd at the first size.
TEST(DocumentFigures, GrowRatherThanLeaveLabelsOut) {
    const std::vector<std::pair<std::string, ms::StructuralModel>> probes{
        {"two-storey three-bay frame", test_support::storey_frame(2, 3, 3.5, 6.0, 10.0, 10.0)},
        {"three-storey three-bay frame", test_support::storey_frame(3, 3, 3.5, 6.0, 15.0, 12.0)},
    };
    constexpr double s = 2.0;
    // The DOCX's widest figure (620 px to 6 in, as the pages' widest to
    // their text).
    constexpr int docx_most = pl::FIGURE_MAX_W * 620 / pl::CONTENT_W;
    for (const auto& [name, model] : probes) {
        const auto doc = solved(model);
        ASSERT_TRUE(doc) << name;
        int crowded = 0, index = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            ++index;
            const std::string where = name + " figure " + std::to_string(index) + " \"" + f->caption + "\"";
            const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
            const int w = block.w(), h = block.h();
            // (Crowded: drawn as asked, it left labels out; before, it was
            // drawn on a larger canvas and brought back to this size.)
            std::pair<int, int> drawn;
            if (left_out_at(*f, w, h, s, &drawn) == 0 && drawn.first == static_cast<int>(std::trunc(w * s))) continue;
            ++crowded;
            // The page: the block's size grows to the figure's, and its
            // height in the layout with it.
            const double height = block.height(s);
            pl::FigureBlock kept(std::make_shared<const sch::Figure>(*f));
            kept.set_h(h);
            EXPECT_GT(block.w() * block.h(), w * h) << where;
            EXPECT_LE(block.w(), pl::FIGURE_MAX_W) << where;
            EXPECT_LE(block.h(), pl::figure_room(h)) << where;
            EXPECT_NEAR(height - kept.height(s), (block.h() - h) * s, 1e-9) << where;
            EXPECT_EQ(left_out_at(*f, block.w(), block.h(), s, &drawn), 0) << where;
            EXPECT_EQ(drawn.first, static_cast<int>(std::trunc(block.w() * s))) << where;
            EXPECT_EQ(drawn.second, static_cast<int>(std::trunc(block.h() * s))) << where;
            // The DOCX: 620 × 300 asked.
            const int docx_w = pl::figure_width(*f, 620, 300);
            if (left_out_at(*f, docx_w, 300, s, &drawn) == 0 && drawn.first == static_cast<int>(std::trunc(docx_w * s)))
                continue;
            const auto [gw, gh] = document_size(f->scene.value(), docx_w, 300, s, f->highlights,
                                                std::max(docx_w, docx_most), pl::figure_room(300));
            EXPECT_GT(gw * gh, docx_w * 300) << where;
            EXPECT_EQ(left_out_at(*f, gw, gh, s, &drawn), 0) << where << " in the DOCX";
            EXPECT_EQ(drawn.first, static_cast<int>(std::trunc(gw * s))) << where;
            const auto img = pl::document_figure(*f, docx_w, 300, s, std::max(docx_w, docx_most));
            EXPECT_EQ(img.width(), static_cast<int>(std::trunc(gw * s))) << where;
            EXPECT_EQ(img.height(), static_cast<int>(std::trunc(gh * s))) << where;
        }
        EXPECT_GT(crowded, 0) << name << ": no figure crowded at its first size";
    }
}

}  // namespace

namespace {

// The pages of a laid-out document draw each figure at the size its block
// settles to alone, drawn once there: the figures the layout drew ahead,
// side by side, come out as large as those drawn one by one, the crowded
// ones grown, and a page painted again draws the same pixels.  A
// three-storey four-bay frame whose reactions and diagrams crowd at their
// first size.
TEST(DocumentFigures, ThePagesDrawTheFiguresAtTheSizesTheySettleTo) {
    const auto doc = solved(test_support::storey_frame(3, 4, 3.5, 6.0, 10.0, 10.0));
    ASSERT_TRUE(doc);
    constexpr double s = 1.5;
    const auto pages = pl::layout(doc, s);
    int figures = 0, grown = 0;
    for (std::size_t k = 1; k < pages.size(); ++k) {
        const auto painted = pages[k].painted();
        for (const pl::Region& r : painted->regions) {
            if (r.kind != "figure") continue;
            ++figures;
            const std::string where = "page " + std::to_string(k) + " \"" + r.figure->caption + "\"";
            const pl::FigureBlock alone(r.figure);
            const int first_w = alone.w();
            alone.height(s);
            EXPECT_EQ(static_cast<int>(r.bbox[2] - r.bbox[0]), static_cast<int>(std::trunc(alone.w() * s))) << where;
            // (The page may have drawn it a little lower to finish a page.)
            EXPECT_LE(static_cast<int>(r.bbox[3] - r.bbox[1]), static_cast<int>(std::trunc(alone.h() * s))) << where;
            if (alone.w() > first_w) ++grown;
        }
        pages[k].unpaint();
        if (k % 5 == 1) {
            // Painted again, the figures drawn afresh: the same page.
            const auto again = pages[k].painted();
            EXPECT_TRUE(again->image.decode().same_pixels(painted->image.decode())) << "page " << k;
        }
    }
    EXPECT_GT(figures, 10);
    EXPECT_GT(grown, 0);
}

}  // namespace
// The Diagrams tab writes a diagram's values over its figure's image
// itself, anywhere in it: the image's note of the joint letters left out
// (a large frame's moment diagram leaves most out at the tab's size)
// stands in the legend below the figure, where no value goes.
TEST(DocumentFigures, TheDiagramsTabsFigureGivesTheLettersNoteBelowWhereItsValuesGo) {
    const auto doc = solved(test_support::storey_frame(10, 10, 3.5, 6.0, 10.0, 10.0));
    ASSERT_TRUE(doc);
    const sch::Figure* moment = nullptr;
    for (const sch::Figure* f : test_support::figures_of(*doc))
        if (f->caption.find("Bending-moment diagram") != std::string::npos) moment = f;
    ASSERT_NE(moment, nullptr);
    constexpr int W = 880, H = 420;  // the Diagrams tab's figure
    for (const double zoom : {1.0, 1.5}) {
        RenderContext last;
        auto [canvas, band] = dt::render_on(
            moment->scene.value(), W, H, zoom, moment->highlights,
            [](int cw, int ch) { return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch)); }, &last,
            RenderOptions{.notes_below = true});
        ASSERT_GT(last.letters_left_out, 0) << zoom;
        int notes = 0;
        for (const Op& o : static_cast<const FontRecordingCanvas&>(*canvas).ops)
            if (o.kind == "text" && o.text.find("joint letters left out") != std::string::npos) {
                ++notes;
                EXPECT_GE(o.box.y0, H * zoom) << zoom << ": \"" << o.text << "\" stands in the figure";
            }
        EXPECT_EQ(notes, 1) << zoom;
    }
}
// A large frame's diagrams drawn as the PDF draws them leave joint letters
// out: their note stands at the figure's foot only where no value placed
// before it stands there, else in the legend below, and covers no text.
TEST(DocumentFigures, TheNoteOfJointLettersLeftOutCoversNoValue) {
    const auto doc = solved(test_support::storey_frame(10, 10, 3.5, 6.0, 10.0, 10.0));
    ASSERT_TRUE(doc);
    int notes = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        if (f->caption.find("diagram") == std::string::npos) continue;
        RenderContext last;
        const std::unique_ptr<Canvas> canvas = drawn_as_the_pdf_draws(*f, last);
        const auto& ops = static_cast<const FontRecordingCanvas&>(*canvas).ops;
        for (const Op& o : ops) {
            if (o.kind != "text" || o.text.find("joint letters left out") == std::string::npos) continue;
            ++notes;
            for (const Op& v : ops) {
                if (&v == &o || v.kind != "text") continue;
                EXPECT_FALSE(v.box.x0 < o.box.x1 && o.box.x0 < v.box.x1 && v.box.y0 < o.box.y1 && o.box.y0 < v.box.y1)
                    << f->caption << ": \"" << o.text << "\" covers \"" << v.text << "\"";
            }
        }
    }
    EXPECT_GT(notes, 0);
}

namespace {

// A large moment frame's document figures leave nothing out at the page's
// size: a figure that cannot hold every label is drawn in parts on
// following figures (groups of bays and storeys), each part drawn as the
// PDF draws it with its own loads, values and letters, every member drawn
// in one part, and no note of labels left out for room.  (The 10 × 10
// frame, 15 kN/m on every beam, drawn whole, left 198 load labels of its
// free body out.)
// A frame of columns and beams on fixed bases: bays of `bays` widths and
// storeys of `storeys` heights, every beam under a uniform load of
// `udl(floor, bay)` kN/m (none where 0), every floor pushed `lateral` kN
// along +X at its left joint.
ms::StructuralModel grid_frame(const std::vector<double>& bays, const std::vector<double>& storeys,
                               const std::function<double(int, int)>& udl, double lateral) {
    using namespace model::structure;
    const int nb = static_cast<int>(bays.size()), ns = static_cast<int>(storeys.size());
    std::vector<Node> nodes;
    std::vector<Member> members;
    std::vector<Support> supports;
    std::vector<NodalLoad> loads;
    std::vector<MemberLoad> member_loads;
    const auto id = [nb](int level, int col) { return level * (nb + 1) + col + 1; };
    double y = 0.0;
    for (int lv = 0; lv <= ns; ++lv) {
        double x = 0.0;
        for (int c = 0; c <= nb; ++c) {
            nodes.emplace_back(id(lv, c), x, y);
            if (c < nb) x += bays[c];
        }
        if (lv < ns) y += storeys[lv];
    }
    int mid = 1, lid = 1;
    for (int lv = 0; lv < ns; ++lv)
        for (int c = 0; c <= nb; ++c) members.push_back(test_support::beam_member(mid++, id(lv, c), id(lv + 1, c)));
    for (int lv = 1; lv <= ns; ++lv)
        for (int c = 0; c < nb; ++c) {
            if (const double w = udl(lv, c); w > 0.0) member_loads.push_back(test_support::udl(lid++, mid, bays[c], w));
            members.push_back(test_support::beam_member(mid++, id(lv, c), id(lv, c + 1)));
        }
    for (int c = 0; c <= nb; ++c) supports.emplace_back(id(0, c), "fixed");
    lid = 1;
    for (int lv = 1; lv <= ns; ++lv) loads.emplace_back(lid++, id(lv, 0), lateral, 0.0, 0.0);
    return StructuralModel(nodes, members, supports, loads, member_loads);
}

// Each figure of a frame's document drawn in its parts as the PDF draws
// them: what a part leaves out, a caption that does not say which part it
// is, a part too tall for a page, a member drawn in no part or in two;
// and how many figures were drawn in parts.
std::string parts_faults(const sch::SolutionDocument& doc, int& in_parts) {
    std::ostringstream faults;
    for (const sch::Figure* f : test_support::figures_of(doc)) {
        const auto parts = pl::figure_parts(std::make_shared<const sch::Figure>(*f));
        if (parts.size() > 1) ++in_parts;
        std::map<std::string, int> times;
        for (std::size_t k = 0; k < parts.size(); ++k) {
            const sch::Figure& part = *parts[k];
            // Its caption says which part it is.
            if (parts.size() > 1 &&
                part.caption.rfind(f->caption + (k > 0 ? " (continued)" : "") + " Part " + std::to_string(k + 1) +
                                       " of " + std::to_string(parts.size()) + " of the frame: bay",
                                   0) != 0)
                faults << "caption \"" << part.caption << "\"\n";
            RenderContext last;
            const std::unique_ptr<Canvas> canvas = drawn_as_the_pdf_draws(part, last);
            std::int64_t diagram = 0;
            for (const DiagramLabelRecord& r : last.diagram_layout) diagram += r.left_out ? 1 : 0;
            std::string notes;
            for (const Op& o : static_cast<const FontRecordingCanvas&>(*canvas).ops)
                if (o.kind == "text" && o.text.find("left out") != std::string::npos) notes += " \"" + o.text + "\"";
            const std::int64_t out = diagram + last.reactions_left_out + last.letters_left_out +
                                     last.load_labels_left_out + last.values_left_out + last.forces_left_out;
            if (out > 0 || !notes.empty())
                faults << "\"" << f->caption << "\" part " << k + 1 << " of " << parts.size() << ": " << diagram
                       << " values, " << last.reactions_left_out << " reactions, " << last.letters_left_out
                       << " letters, " << last.load_labels_left_out << " load labels, " << last.forces_left_out
                       << " forces left out" << notes << "\n";
            if (parts.size() > 1) {
                // Each part stands on a page.
                if (const int h = pl::FigureBlock(parts[k]).h(); h > 800)
                    faults << "\"" << f->caption << "\" part " << k + 1 << " is " << h << " px tall\n";
                for (const SceneMember& m : read_scene(part.scene.value()).members) ++times[m.key];
            }
            if (const char* dump = std::getenv("QV_FIGURE_PNG"); dump != nullptr && *dump != 0 && parts.size() > 1) {
                const pl::FigureBlock block(parts[k]);
                write_png(dump, f->caption.substr(0, 30) + " part " + std::to_string(k + 1), part, block.w(), block.h());
            }
        }
        if (parts.size() > 1)
            for (const SceneMember& m : read_scene(f->scene.value()).members)
                if (times[m.key] != 1)
                    faults << "\"" << f->caption << "\": " << m.key << " drawn in " << times[m.key] << " parts\n";
    }
    return faults.str();
}

TEST(DocumentFigures, ALargeFrameIsDrawnInPartsThatLeaveNothingOut) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "drawn at the PDF's scale by the release build";
#endif
    for (const int size : {10, 20}) {
        const auto doc = solved(test_support::storey_frame(size, size, 3.5, 6.0, 8.0, 15.0), "direct_stiffness");
        ASSERT_TRUE(doc) << size;
        int in_parts = 0;
        EXPECT_EQ(parts_faults(*doc, in_parts), "") << size << " x " << size;
        EXPECT_GT(in_parts, 0) << size << " x " << size;
    }
}

// Frames of other sizes and shapes than the two the parts were first
// drawn for: few and many bays, unequal bays and storeys, and a few drawn
// from seeds.
TEST(DocumentFigures, FramesOfEverySizeAreDrawnInPartsThatLeaveNothingOut) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "drawn at the PDF's scale by the release build";
#endif
    struct Case {
        std::string name;
        std::vector<double> bays, storeys;
    };
    std::vector<Case> cases = {
        {"5 x 7", std::vector<double>(7, 6.0), std::vector<double>(5, 3.5)},
        {"15 x 12", std::vector<double>(12, 6.0), std::vector<double>(15, 3.5)},
        {"unequal", {4.0, 9.0, 5.5, 3.0, 7.5, 6.0, 4.5, 8.0}, {5.0, 3.2, 3.2, 4.4, 3.0, 3.6, 3.0, 4.0}},
    };
    for (const unsigned seed : {3u, 11u, 29u}) {
        std::mt19937 gen(seed);
        std::uniform_int_distribution<int> count(4, 13);
        std::uniform_real_distribution<double> bay(3.0, 9.0), storey(2.8, 5.0);
        Case c{"seed " + std::to_string(seed), {}, {}};
        for (int q = count(gen); q > 0; --q) c.bays.push_back(std::round(bay(gen) * 2.0) / 2.0);
        for (int q = count(gen); q > 0; --q) c.storeys.push_back(std::round(storey(gen) * 10.0) / 10.0);
        cases.push_back(std::move(c));
    }
    for (const Case& c : cases) {
        const auto doc = solved(grid_frame(c.bays, c.storeys, [](int floor, int b) { return 10.0 + 2.0 * ((floor + b) % 4); },
                                           8.0),
                                "direct_stiffness");
        ASSERT_TRUE(doc) << c.name;
        int in_parts = 0;
        EXPECT_EQ(parts_faults(*doc, in_parts), "") << c.name;
    }
}

// Each figure drawn in parts at one size and scale, not grown: what its
// diagram's values and its loads' arrows record.
struct DrawnPart {
    std::vector<DiagramLabelRecord> values;
    std::vector<Op> ops;
};
DrawnPart drawn_at_one_size(const sch::Figure& part) {
    RenderContext last;
    auto canvas = dt::render_on(
                      part.scene.value(), 900, 600, 2.0, part.highlights,
                      [](int cw, int ch) { return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch)); }, &last,
                      RenderOptions{})
                      .first;
    return {last.diagram_layout, static_cast<const FontRecordingCanvas&>(*canvas).ops};
}

// The px a unit of the diagram's ordinate is drawn in a part: from two
// values of one member along its line, which differ (0 where none do).
double ordinate_px(const std::vector<DiagramLabelRecord>& values, const Scene& scene) {
    std::map<std::string, std::vector<const DiagramLabelRecord*>> by_member;
    for (const DiagramLabelRecord& r : values) by_member[r.member].push_back(&r);
    std::map<std::string, std::pair<Pt, Pt>> ends;
    std::map<std::string, Pt> at;
    for (const SceneNode& n : scene.nodes) at[n.key] = {n.x, n.y};
    for (const SceneMember& m : scene.members) ends[m.key] = {at[m.i], at[m.j]};
    for (const auto& [member, rs] : by_member)
        for (std::size_t a = 0; a < rs.size(); ++a)
            for (std::size_t b = a + 1; b < rs.size(); ++b)
                if (std::fabs(rs[a]->value - rs[b]->value) > 0.2 * std::max(std::fabs(rs[a]->value), std::fabs(rs[b]->value))) {
                    // Across the member: y on a beam, x on a column.
                    const bool beam = std::fabs(ends[member].first.y - ends[member].second.y) < 1e-9;
                    const double d = beam ? rs[a]->source_y - rs[b]->source_y : rs[a]->source_x - rs[b]->source_x;
                    return std::fabs(d / (rs[a]->value - rs[b]->value));
                }
    return 0.0;
}

TEST(DocumentFigures, TheLoadsAndDiagramsOfAFramesPartsAreDrawnToOneScale) {
    // Beams loaded more towards the right, so that each part's largest
    // load and largest moment differ.
    const auto doc = solved(grid_frame(std::vector<double>(10, 6.0), std::vector<double>(10, 3.5),
                                       [](int, int b) { return 4.0 + 3.0 * b; }, 8.0),
                            "direct_stiffness");
    ASSERT_TRUE(doc);
    bool moments = false, loads = false;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        const Scene whole = read_scene(f->scene.value());
        const auto parts = pl::figure_parts(std::make_shared<const sch::Figure>(*f));
        if (parts.size() < 2) continue;
        if (whole.diagram && whole.diagram->quantity == "M" && !moments) {
            moments = true;
            // Every part draws a kN·m of its ordinates as tall as the first.
            std::vector<double> px;
            for (const auto& part : parts)
                px.push_back(ordinate_px(drawn_at_one_size(*part).values, read_scene(part->scene.value())));
            ASSERT_GT(px[0], 0.0) << f->caption;
            for (std::size_t k = 1; k < px.size(); ++k)
                if (px[k] > 0.0) {
                    EXPECT_NEAR(px[k], px[0], 0.01 * px[0]) << f->caption << " part " << k + 1;
                }
        }
        if (!whole.diagram && !whole.deformed && !whole.loads.empty() && !loads) {
            loads = true;
            // Each part's longest arrow of a distributed load in proportion
            // to its largest intensity, as in the first part.
            const Palette pal;
            std::vector<double> px;
            for (const auto& part : parts) {
                const Scene scene = read_scene(part->scene.value());
                double most = 0.0, tallest = 0.0;
                for (const SceneLoad& ld : scene.loads)
                    if (ld.type != "point" && ld.type != "moment")
                        most = std::max({most, std::fabs(ld.w1.value_or(0.0)), std::fabs(ld.w2.value_or(0.0))});
                for (const Op& op : drawn_at_one_size(*part).ops)
                    if (op.kind == "line" && op.color == pal.load && op.pts.size() == 2 &&
                        std::fabs(op.pts[0].x - op.pts[1].x) < 0.01)
                        tallest = std::max(tallest, std::fabs(op.pts[1].y - op.pts[0].y));
                px.push_back(most > 0.0 ? tallest / most : 0.0);
            }
            ASSERT_GT(px[0], 0.0) << f->caption;
            for (std::size_t k = 1; k < px.size(); ++k)
                if (px[k] > 0.0) {
                    EXPECT_NEAR(px[k], px[0], 0.03 * px[0]) << f->caption << " part " << k + 1;
                }
        }
    }
    EXPECT_TRUE(moments);
    EXPECT_TRUE(loads);
}

// Every member that meets a part's joint is drawn in that part: in full
// where the part owns it, else as a short line along it from the joint (so
// that no beam reads as a cantilever for want of its column).
TEST(DocumentFigures, EveryMemberAtAPartsJointIsDrawnInThatPart) {
    const auto doc = solved(test_support::storey_frame(10, 10, 3.5, 6.0, 8.0, 15.0), "direct_stiffness");
    ASSERT_TRUE(doc);
    int parted = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        const auto parts = pl::figure_parts(std::make_shared<const sch::Figure>(*f));
        if (parts.size() < 2) continue;
        ++parted;
        const Scene whole = read_scene(f->scene.value());
        std::map<std::string, Pt> at;
        for (const SceneNode& n : whole.nodes) at[n.key] = {n.x, n.y};
        for (std::size_t k = 0; k < parts.size(); ++k) {
            const Scene part = read_scene(parts[k]->scene.value());
            std::set<std::string> members;
            for (const SceneMember& m : part.members) members.insert(m.key);
            std::string missing;
            for (const SceneNode& n : part.nodes) {
                // Where the joint is drawn: on the deflected shape, where
                // it deflects to.
                Pt p = at[n.key];
                if (part.deformed)
                    if (const auto moved = part.deformed->joints_at.find(n.key); moved != part.deformed->joints_at.end())
                        p = moved->second;
                std::vector<Pt> ways;
                for (const auto& [from, way] : part.stubs)
                    if (std::hypot(from.x - p.x, from.y - p.y) < 1e-9 * (1.0 + std::hypot(p.x, p.y))) ways.push_back(way);
                for (const SceneMember& m : whole.members) {
                    if ((m.i != n.key && m.j != n.key) || members.count(m.key) != 0) continue;
                    const Pt q = at[m.i == n.key ? m.j : m.i], u = at[n.key];
                    // A line from the joint along the member (on the
                    // deflected shape, roughly along it: its curve bends).
                    const auto along = [&](const Pt& w) {
                        const double L = std::hypot(q.x - u.x, q.y - u.y), l = std::hypot(w.x, w.y);
                        return l > 0.0 && ((w.x * (q.x - u.x) + w.y * (q.y - u.y)) / (L * l) > (part.deformed ? 0.5 : 1.0 - 1e-9));
                    };
                    const auto it = std::find_if(ways.begin(), ways.end(), along);
                    if (it == ways.end())
                        missing += " " + n.key + ":" + m.key;
                    else
                        ways.erase(it);
                }
            }
            EXPECT_EQ(missing, "") << f->caption << " part " << k + 1 << " has joints without these members";
        }
    }
    EXPECT_GT(parted, 0);
}

// A frame's deflected shape drawn in parts: each part's record holds the
// shape of its own members and joints (displaced and where they stand) as
// the whole's, and nothing of the others', so that the parts together
// hold no more than the whole however many they are.
TEST(DocumentFigures, EachPartOfADeflectedShapeHoldsItsOwnMembersAndJointsOnly) {
    // (Twenty bays by four storeys: a deflected shape too wide for its
    // joints' letters at the page's widest figure.)
    const auto doc = solved(test_support::storey_frame(4, 20, 3.5, 6.0, 8.0, 15.0), "direct_stiffness");
    ASSERT_TRUE(doc);
    int parted = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        const core::Value* whole = f->scene.find("deformed");
        if (whole == nullptr || !whole->is_map() || whole->find("base") == nullptr) continue;
        const auto parts = pl::figure_parts(std::make_shared<const sch::Figure>(*f));
        if (parts.size() < 2) continue;
        ++parted;
        std::map<std::string, std::size_t> held;  // entry: its keys over all parts
        for (std::size_t k = 0; k < parts.size(); ++k) {
            std::set<std::string> members, joints;
            for (const core::Value& m : parts[k]->scene.get("members").as_list()) members.insert(m.get("key").as_text());
            for (const core::Value& n : parts[k]->scene.get("nodes").as_list()) joints.insert(n.get("key").as_text());
            const core::Value& own = parts[k]->scene.get("deformed");
            for (const char* entry : {"curves", "base", "points", "joints_at", "joints_base"}) {
                const bool by_member = std::string(entry) == "curves" || std::string(entry) == "base";
                const core::Value& all = whole->get(entry);
                ASSERT_TRUE(own.find(entry) != nullptr) << entry << " part " << k + 1;
                for (const auto& [key, value] : own.get(entry).as_map()) {
                    EXPECT_EQ((by_member ? members : joints).count(key), 1u) << entry << " " << key << " part " << k + 1;
                    ASSERT_NE(all.find(key), nullptr) << entry << " " << key;
                    EXPECT_EQ(value, all.get(key)) << entry << " " << key << " part " << k + 1;
                }
                // Each of the part's members has its lines.
                if (by_member) {
                    for (const std::string& m : members) EXPECT_NE(own.get(entry).find(m), nullptr) << entry << " " << m;
                }
                held[entry] += own.get(entry).as_map().size();
            }
        }
        // A member is in one part; a joint on a group's line in the parts
        // beside it (at most four).
        EXPECT_EQ(held["base"], whole->get("base").as_map().size());
        EXPECT_LT(held["joints_base"], 2 * whole->get("joints_base").as_map().size());
    }
    EXPECT_GT(parted, 0);
}

}  // namespace
