// The figures locate every place their steps' equations use, on the
// structures a tester found them unlocated on: a Gerber beam under a load
// across its hinge (entered as a member load on each side) and a point
// load past it, a US Fink roof truss by joints and by sections, beams
// under triangular and trapezoidal loads whose resultants the moment
// equations use (one beside a couple), a deflection by a unit load at a
// point and a gable frame under inclined loads at its supports' joints.
// Each is drawn as the PDF draws it and as the generated corpus draws it,
// and checked as the corpus checks its figures (figure_corpus_checks.hpp):
// every stretch of the row of lengths between two ticks given its length,
// every length a moment equation uses on its figure; the lengths of the
// Gerber beam's row (the hinge and the load's places among them), a
// resultant's place on a free body and the unit load's place are read
// off their figures as the PDF draws them.
#include "figure_corpus_checks.hpp"

#include "support/document_figures.hpp"
#include "support/structures.hpp"
#include "ui_tk/document_drawing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace figure_corpus {

namespace {

using test_support::beam_member;
using test_support::linear_load;

// A Gerber beam: a pin at A, rollers at B (24 m) and C (60 m), a hinge
// at 36.8 m; 10 kN/m from 30 m to 42 m across the hinge (a member load on
// each side of it) and 40 kN at 47.11 m.
ms::StructuralModel gerber_with_a_load_across_its_hinge() {
    return ms::StructuralModel(
        {ms::Node(1, 0.0, 0.0), ms::Node(2, 24.0, 0.0), ms::Node(3, 36.8, 0.0), ms::Node(4, 60.0, 0.0)},
        {bar(1, 1, 2), bar(2, 2, 3, "auto", false, true), bar(3, 3, 4)},
        {ms::Support(1, "pin"), ms::Support(2, "roller"), ms::Support(4, "roller")}, {},
        {linear_load(1, 2, 6.0, 12.8, 10.0, 10.0), linear_load(2, 3, 0.0, 5.2, 10.0, 10.0),
         ms::MemberLoad(3, 3, "point", 10.31, std::nullopt, 0.0, -1.0, 40.0)});
}

// A simple beam of 10 m under a load rising from 0 to 12 kN/m over its
// first 8 m (48 kN at 5.33 m) and a 20 kN·m couple at 3 m.
ms::StructuralModel beam_with_a_triangular_load_and_a_couple() {
    return ms::StructuralModel({ms::Node(1, 0.0, 0.0), ms::Node(2, 10.0, 0.0)}, {bar(1, 1, 2)},
                               {ms::Support(1, "pin"), ms::Support(2, "roller")}, {},
                               {linear_load(1, 1, 0.0, 8.0, 0.0, 12.0),
                                ms::MemberLoad(2, 1, "moment", 3.0, std::nullopt, 0.0, -1.0, 20.0)});
}

// A beam overhanging 2 m past B on a 8 m span under 6 to 18 kN/m over the
// span (96 kN at 4.67 m) and 10 kN at the tip.
ms::StructuralModel overhang_with_a_trapezoidal_load() {
    return ms::StructuralModel({ms::Node(1, 0.0, 0.0), ms::Node(2, 8.0, 0.0), ms::Node(3, 10.0, 0.0)},
                               {bar(1, 1, 2), bar(2, 2, 3)}, {ms::Support(1, "pin"), ms::Support(2, "roller")}, {},
                               {linear_load(1, 1, 0.0, 8.0, 6.0, 18.0),
                                ms::MemberLoad(2, 2, "point", 2.0, std::nullopt, 0.0, -1.0, 10.0)});
}

// A simple beam of 9 m with 30 kN at 3.91 m.
ms::StructuralModel beam_with_a_load_at_3_91() {
    return ms::StructuralModel({ms::Node(1, 0.0, 0.0), ms::Node(2, 9.0, 0.0)}, {bar(1, 1, 2)},
                               {ms::Support(1, "pin"), ms::Support(2, "roller")}, {},
                               {ms::MemberLoad(1, 1, "point", 3.91, std::nullopt, 0.0, -1.0, 30.0)});
}

// The gable frame (pinned feet 8 m apart, eaves at 4 m, ridge at 6 m)
// under wind: inclined loads at both feet and at the windward eaves.
ms::StructuralModel gable_under_inclined_wind() {
    const double c = std::cos(std::numbers::pi / 6.0), s = std::sin(std::numbers::pi / 6.0);
    return ms::StructuralModel(
        {ms::Node(1, 0, 0), ms::Node(2, 8, 0), ms::Node(3, 0, 4), ms::Node(4, 4, 6), ms::Node(5, 8, 4)},
        {beam_member(1, 1, 3), beam_member(2, 3, 4), beam_member(3, 4, 5), beam_member(4, 2, 5)},
        {ms::Support(1, "pin"), ms::Support(2, "pin")},
        {ms::NodalLoad(1, 1, 4.0 * c, -4.0 * s), ms::NodalLoad(2, 3, 8.0 * c, -8.0 * s),
         ms::NodalLoad(3, 2, 4.0 * c, 4.0 * s)},
        {});
}

// A two-storey frame of unequal storeys (4 m and 3 m, 6 m wide, fixed
// feet) with wind on its left columns: 8 kN at 1.50 m up the lower one,
// 10 kN at 2.70 m up the upper one, 0.30 m under the roof.  Its column of
// heights: 1.50 + 2.50 + 2.70 + 0.30 = 7.00 m.
ms::StructuralModel storeys_with_loads_on_a_column() {
    return ms::StructuralModel(
        {ms::Node(1, 0, 0), ms::Node(2, 6, 0), ms::Node(3, 0, 4), ms::Node(4, 6, 4), ms::Node(5, 0, 7),
         ms::Node(6, 6, 7)},
        {beam_member(1, 1, 3), beam_member(2, 3, 5), beam_member(3, 2, 4), beam_member(4, 4, 6),
         beam_member(5, 3, 4), beam_member(6, 5, 6)},
        {ms::Support(1, "fixed"), ms::Support(2, "fixed")}, {},
        {ms::MemberLoad(1, 1, "point", 1.5, std::nullopt, 1.0, 0.0, 8.0),
         ms::MemberLoad(2, 2, "point", 2.7, std::nullopt, 1.0, 0.0, 10.0)});
}

struct Tried {
    std::string name;
    ms::StructuralModel model;
    std::string method;
    bool us = false;
    std::string deflection{};
    // A figure's kind and lengths it gives, as a textbook gives them.
    std::string kind{};
    std::vector<std::string> lengths{};
};

const std::vector<Tried>& tried() {
    static const std::vector<Tried> all{
        {"Gerber beam with a load across its hinge", gerber_with_a_load_across_its_hinge(), "", false, "", "structure",
         {"24.00 m", "6.00 m", "6.80 m", "5.20 m", "5.11 m", "12.89 m"}},
        {"US Fink roof truss by joints", truss("Roof:Fink", 6, 36.0, 9.0), "method_of_joints", true},
        {"US Fink roof truss by sections", truss("Roof:Fink", 6, 36.0, 9.0), "method_of_sections", true},
        // (Its free body draws the load's resultant, 48 kN at 8 × 2 / 3 =
        // 5.33 m: 2.33 m past the couple, 4.67 m short of B.)
        {"beam with a triangular load and a couple", beam_with_a_triangular_load_and_a_couple(), "", false, "", "fbd",
         {"3.00 m", "2.33 m", "4.67 m"}},
        {"overhang with a trapezoidal load", overhang_with_a_trapezoidal_load(), ""},
        // (The unit load stands where the deflection is largest, 4.32 m
        // from A: its reactions 4.68 / 9 = 0.52 and 4.32 / 9 = 0.48.)
        {"deflection by a unit load", beam_with_a_load_at_3_91(), "", false, "unit_load", "unit_load",
         {"4.32 m", "4.68 m"}},
        {"gable frame under inclined wind at its supports", gable_under_inclined_wind(), ""},
        {"storeys with loads on a column", storeys_with_loads_on_a_column(), "", false, "", "structure",
         {"1.50 m", "2.50 m", "2.70 m", "0.30 m", "6.00 m"}},
    };
    return all;
}

class PlacesTheEquationsUse : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PlacesTheEquationsUse, AreLocatedOnTheirFigures) {
    const Tried& t = tried()[GetParam()];
    const Case c{t.name, t.model, t.method, 0, true, t.us, t.deflection};
    const auto [doc, why] = solved(c.model, c.method, c.us, c.deflection);
    ASSERT_TRUE(doc) << why;
    EXPECT_EQ(document_faults(c), "") << c.name;
    // The lengths it gives, as the PDF draws the figure.
    if (t.kind.empty()) return;
    bool found = false;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        if (f->kind != t.kind || found) continue;
        found = true;
        std::set<std::string> drawn;
        for (const Op& o : figure_test::draw_as_document(*f).ops)
            if (o.kind == "text") drawn.insert(o.text);
        for (const std::string& length : t.lengths) EXPECT_EQ(drawn.count(length), 1u) << c.name << ": " << length;
    }
    EXPECT_TRUE(found) << c.name << ": no figure of kind " << t.kind;
    for (double s : GENERATED_SCALES) EXPECT_EQ(figure_faults(c, s, true), "") << c.name << " at scale " << s;
}

INSTANTIATE_TEST_SUITE_P(FigureCorpus, PlacesTheEquationsUse, ::testing::Range<std::size_t>(0, tried().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name = tried()[info.param].name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// Every inclined load of the gable under wind, the two at its supports'
// feet too, has its angle marked ("30°", in the dimensions' colour) on the
// figure of the structure and its loads and on its free body, as the PDF
// draws them and at the viewer's sizes.
TEST(FigureCorpusInclinedWind, EveryLoadHasItsAngleMarked) {
    const auto [doc, why] = solved(gable_under_inclined_wind(), "");
    ASSERT_TRUE(doc) << why;
    const Palette pal;
    const auto angles = [&](const std::vector<Op>& ops) {
        int n = 0;
        for (const Op& o : ops) n += o.kind == "text" && o.color == pal.dim && o.text == "30\u00B0";
        return n;
    };
    // (The first two: the structure and its loading, and its free body.)
    int checked = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        if (++checked > 2) break;
        // (As the PDF draws it, the windward foot's force has the column of
        // heights a little beyond its tail and its name over the one place
        // its angle has: the name takes another.)
        EXPECT_EQ(angles(figure_test::draw_as_document(*f).ops), 3) << f->caption << " as the PDF draws it";
        for (const auto& [w, h] : {std::pair{620, 330}, std::pair{880, 420}}) {
            auto [viewer, viewer_band] = dt::render_on(
                f->scene.value(), w, h, 1.0, f->highlights,
                [](int cw, int ch) { return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch)); }, nullptr);
            EXPECT_EQ(angles(static_cast<const FontRecordingCanvas&>(*viewer).ops), 3)
                << f->caption << " at " << w << " x " << h;
            // QV_ANGLE_PNG=<folder> writes each figure checked there.
            if (const char* dump = std::getenv("QV_ANGLE_PNG"); dump != nullptr && *dump != 0) {
                const std::string png = platform::gfx::png_bytes(render(f->scene.value(), w, h, 1.0, f->highlights));
                const std::string file = std::string(dump) + "/" + f->kind + "_" + std::to_string(w) + ".png";
                if (std::FILE* fp = std::fopen(file.c_str(), "wb")) {
                    std::fwrite(png.data(), 1, png.size(), fp);
                    std::fclose(fp);
                }
            }
        }
    }
}

}  // namespace

}  // namespace figure_corpus
