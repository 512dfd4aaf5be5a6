// The figures of the steps that take moments and cut the structure draw
// what their equations use, and the member forces of crowded trusses read
// as their own bars': small fixtures drawn as the PDF export draws them
// (each figure's page block at scale 2) and as the viewer does (the block
// at 0.75 and 1.5, 620 x 330 at 1):
//   - a "Moments about" figure draws and labels the lever arm of every
//     force its equation takes moments of (beams with upright and leaning
//     loads, a frame with a sideways load, a truss);
//   - a beam's section cut draws N, V and M where its step solves for N
//     (a beam under a load leaning 60 degrees below the horizontal);
//   - a bowstring's and a K-truss's member forces each lie nearer their
//     own bar than any other.
// The checks are those the generated corpus runs on every figure
// (figure_corpus_checks_arms.cpp).  QV_ARMS_PNG=<folder> writes each
// figure there as drawn.
#include "figure_corpus_checks.hpp"

#include "support/document_figures.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace figure_corpus {

namespace {

// A beam of 6 m on a pin and a roller (which end each stands at given),
// 30 kN at 3.00 m leaning 60 degrees below the horizontal toward the right
// (15.00 kN along the beam, 25.98 kN down) and, with `more`, 10 kN down at
// 5 m and 8 kN/m over the first 2 m.
ms::StructuralModel leaning_load_beam(bool pin_left, bool more) {
    const double c = std::cos(std::numbers::pi / 3.0), s = std::sin(std::numbers::pi / 3.0);
    std::vector<ms::MemberLoad> loads{ms::MemberLoad(1, 1, "point", 3.0, std::nullopt, c, -s, 30.0)};
    if (more) {
        loads.emplace_back(2, 1, "point", 5.0, std::nullopt, 0.0, -1.0, 10.0);
        loads.emplace_back(3, 1, "linear", 0.0, 2.0, 0.0, -1.0, 0.0, 8.0, 8.0);
    }
    return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 6, 0)}, {bar(1, 1, 2)},
                               {ms::Support(1, pin_left ? "pin" : "roller"), ms::Support(2, pin_left ? "roller" : "pin")},
                               {}, loads);
}

// A portal of one 6 m bay on 4 m columns, pinned at both feet, 15 kN
// sideways at its left eaves and 8 kN/m on its beam.
ms::StructuralModel pinned_portal() {
    return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 0, 4), ms::Node(3, 6, 4), ms::Node(4, 6, 0)},
                               {bar(1, 1, 2), bar(2, 2, 3), bar(3, 4, 3)},
                               {ms::Support(1, "pin"), ms::Support(4, "roller")}, {ms::NodalLoad(1, 2, 15.0, 0.0)},
                               {ms::MemberLoad(1, 2, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 8.0, 8.0)});
}

// A truss whose template has the given loads on its chord (truss(), in
// figure_corpus_cases.cpp), and one with a sideways load too.
ms::StructuralModel pushed(ms::StructuralModel t, double sideways) {
    std::vector<ms::NodalLoad> loads = t.nodal_loads();
    int top = 0;
    double y = -1e300;
    for (const ms::Node& n : t.nodes())
        if (n.y() > y) y = n.y(), top = n.id();
    loads.emplace_back(static_cast<int>(loads.size()) + 1, top, sideways, 0.0);
    return ms::StructuralModel(t.nodes(), t.members(), t.supports(), loads);
}

struct Fixture {
    std::string name;
    ms::StructuralModel model;
    std::string method;
    bool us = false;
};

std::vector<Fixture> fixtures() {
    return {
        {"leaning load, pin left", leaning_load_beam(true, false), "classical_equilibrium"},
        {"leaning load, roller left", leaning_load_beam(false, false), "classical_equilibrium"},
        {"leaning load and more, pin left", leaning_load_beam(true, true), "classical_equilibrium"},
        {"leaning load and more, roller left, in kip", leaning_load_beam(false, true), "classical_equilibrium", true},
        {"pinned portal", pinned_portal(), "classical_equilibrium"},
        {"bowstring of 4 panels", truss("Bridge:Bowstring", 4, 12.0, 3.0), "method_of_joints"},
        {"bowstring of 6 panels", truss("Bridge:Bowstring", 6, 18.0, 4.0), "method_of_joints"},
        {"bowstring of 8 panels in kip", truss("Bridge:Bowstring", 8, 24.0, 4.0), "method_of_joints", true},
        {"bowstring roof of 6 panels", truss("Roof:Bowstring Roof", 6, 18.0, 3.0), "direct_stiffness"},
        {"K-truss of 4 panels", truss("Bridge:K-Truss", 4, 12.0, 4.0), "method_of_joints"},
        {"K-truss of 6 panels", truss("Bridge:K-Truss", 6, 18.0, 4.0), "method_of_joints"},
        {"K-truss of 6 panels pushed", pushed(truss("Bridge:K-Truss", 6, 18.0, 4.0), 12.0), "method_of_joints"},
        {"K-truss of 8 panels in kip", truss("Bridge:K-Truss", 8, 32.0, 5.0), "direct_stiffness", true},
    };
}

// The faults of every figure of the fixture's worked solution at the
// viewer's sizes and the PDF's.
std::string faults_of(const Fixture& fx) {
    const auto [doc, why] = solved(fx.model, fx.method, fx.us);
    if (!doc) return "  not solved: " + why + "\n";
    std::ostringstream out;
    const char* dump = std::getenv("QV_ARMS_PNG");
    int index = 0;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        ++index;
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        for (const auto& [w, h, s] : {std::tuple{block.w(), block.h(), 2.0}, std::tuple{block.w(), block.h(), 0.75},
                                      std::tuple{block.w(), block.h(), 1.5}, std::tuple{620, 330, 1.0}}) {
            if (dump != nullptr && *dump != 0 && s == 2.0) {
                std::string file = fx.name + " " + std::to_string(index) + " " + f->kind;
                for (char& ch : file)
                    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                const std::string png = platform::gfx::png_bytes(render(f->scene.value(), w, h, s, f->highlights));
                if (std::FILE* fp = std::fopen((std::string(dump) + "/" + file + ".png").c_str(), "wb")) {
                    std::fwrite(png.data(), 1, png.size(), fp);
                    std::fclose(fp);
                }
            }
            auto [canvas, band] = dt::render_on(f->scene.value(), w, h, s, f->highlights, [](int cw, int ch) {
                return std::unique_ptr<Canvas>(new FontRecordingCanvas(cw, ch));
            });
            const std::vector<Op>& ops = static_cast<const FontRecordingCanvas&>(*canvas).ops;
            const std::string found =
                arms_cuts_and_forces_faults(*doc, *f, ops, w, h, s) + member_forces_between_bars_faults(*f, ops, w, h, s);
            if (!found.empty())
                out << " figure " << index << " \"" << f->caption << "\" at " << w << " x " << h << " scale " << s
                    << ":\n"
                    << found;
        }
    }
    return out.str();
}

class ArmsCutsAndForces : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ArmsCutsAndForces, EachFigureDrawsWhatItsStepUses) {
    const Fixture fx = fixtures()[GetParam()];
    EXPECT_EQ(faults_of(fx), "") << fx.name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ArmsCutsAndForces, ::testing::Range<std::size_t>(0, fixtures().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name = fixtures()[info.param].name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace

}  // namespace figure_corpus
