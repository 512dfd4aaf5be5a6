// The dimension chains locate what a student measures from, on the
// structures they were seen to skip it on: a continuous beam whose
// primary structure is released at its inner supports (its spans
// dimensioned each as on the structure, not "7.50 m | 8.00 m"), a
// leaning point load on a span (30 kN at 3.00 m on an 8 m span: "3.00 m"
// and "5.00 m"), and a portal on an inclined leg whose beam carries a
// load, and one on an inclined leg whose foot stands 1 m past its head.
// Each is drawn as the generated corpus draws it and checked as
// it checks its figures (figure_corpus_checks.hpp); the lengths of its
// chain are then read off as drawn.
#include "figure_corpus_checks.hpp"

#include "support/document_figures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace figure_corpus {

namespace {

struct Located {
    std::string name;
    ms::StructuralModel model;
    std::string method;
    std::string figure;                 // the kind of the figure read
    std::vector<std::string> lengths;   // its chain's labels along x, as a textbook gives them
};

const std::vector<Located>& cases() {
    static const std::vector<Located> all = [] {
    const double c60 = std::cos(std::numbers::pi / 3.0), s60 = std::sin(std::numbers::pi / 3.0);
    std::vector<Located> out;
    {
        // Spans of 3.5, 4, 4 and 4 m on a pin and four rollers.
        std::vector<ms::Node> nodes{ms::Node(1, 0.0, 0.0), ms::Node(2, 3.5, 0.0), ms::Node(3, 7.5, 0.0),
                                    ms::Node(4, 11.5, 0.0), ms::Node(5, 15.5, 0.0)};
        std::vector<ms::Member> members{bar(1, 1, 2), bar(2, 2, 3), bar(3, 3, 4), bar(4, 4, 5)};
        std::vector<ms::Support> supports{ms::Support(1, "pin"), ms::Support(2, "roller"), ms::Support(3, "roller"),
                                          ms::Support(4, "roller"), ms::Support(5, "roller")};
        std::vector<ms::MemberLoad> loads;
        for (int m = 1; m <= 4; ++m) loads.emplace_back(m, m, "linear", 0.0, m == 1 ? 3.5 : 4.0, 0.0, -1.0, 0.0, 10.0, 10.0);
        out.push_back({"continuous beam of four spans released at its inner supports",
                       ms::StructuralModel(nodes, members, supports, {}, loads), "force_method", "primary_structure",
                       {"3.50 m", "4.00 m", "4.00 m", "4.00 m"}});
    }
    {
        // 30 kN at 3.00 m from A, 60° below the horizontal, leaning right.
        std::vector<ms::MemberLoad> loads{ms::MemberLoad(1, 1, "point", 3.0, std::nullopt, c60, -s60, 30.0)};
        out.push_back({"leaning point load on a simple span",
                       ms::StructuralModel({ms::Node(1, 0.0, 0.0), ms::Node(2, 8.0, 0.0)}, {bar(1, 1, 2)},
                                           {ms::Support(1, "pin"), ms::Support(2, "roller")}, {}, loads),
                       "", "structure", {"3.00 m", "5.00 m"}});
    }
    {
        // A portal whose left leg leans 1.5 m over 4 m, 20 kN down at
        // 2.00 m along its 6 m beam.
        std::vector<ms::MemberLoad> loads{ms::MemberLoad(1, 2, "point", 2.0, std::nullopt, 0.0, -1.0, 20.0)};
        out.push_back({"portal on an inclined leg with a load on its beam",
                       ms::StructuralModel({ms::Node(1, 0.0, 0.0), ms::Node(2, 1.5, 4.0), ms::Node(3, 7.5, 4.0),
                                            ms::Node(4, 7.5, 0.0)},
                                           {bar(1, 1, 2), bar(2, 2, 3), bar(3, 3, 4)},
                                           {ms::Support(1, "pin"), ms::Support(4, "pin")}, {}, loads),
                       "", "structure", {"1.50 m", "2.00 m", "4.00 m"}});
    }
    {
        // A portal whose right leg leans 1 m over 4 m, fixed at A and
        // pinned at B, 30 kN at 3.00 m along its 7 m beam, 60° below the
        // horizontal: the short length from the leg's head to its foot
        // ends the chain and is given on its own.
        std::vector<ms::MemberLoad> loads{ms::MemberLoad(1, 2, "point", 3.0, std::nullopt, c60, -s60, 30.0)};
        out.push_back({"portal on an inclined leg under an inclined load",
                       ms::StructuralModel({ms::Node(1, 0.0, 0.0), ms::Node(2, 0.0, 4.0), ms::Node(3, 7.0, 4.0),
                                            ms::Node(4, 8.0, 0.0)},
                                           {bar(1, 1, 2), bar(2, 2, 3), bar(3, 3, 4)},
                                           {ms::Support(1, "fixed"), ms::Support(4, "pin")}, {ms::NodalLoad(1, 2, 8.0, 0.0)},
                                           loads),
                       "", "structure", {"3.00 m", "4.00 m", "1.00 m"}});
    }
    return out;
    }();
    return all;
}

class LocatedByDimensions : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LocatedByDimensions, EveryPlaceIsTickedAndItsLengthsGiven) {
    const Located& c = cases()[GetParam()];
    const Case as_case{c.name, c.model, c.method, 0, true, false};
    for (double s : GENERATED_SCALES) EXPECT_EQ(figure_faults(as_case, s, true), "") << c.name << " at scale " << s;
    const auto [doc, why] = solved(c.model, c.method);
    ASSERT_TRUE(doc) << why;
    bool found = false;
    for (const sch::Figure* f : test_support::figures_of(*doc)) {
        if (f->kind != c.figure) continue;
        found = true;
        const Scene scene = read_scene(f->scene.value());
        const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
        for (double s : GENERATED_SCALES) {
            const int W = static_cast<int>(std::trunc(block.w() * s)), H = static_cast<int>(std::trunc(block.h() * s));
            const FontRecordingCanvas measure(W, H);
            std::vector<std::string> lengths;
            for (const SceneDimension& d : dt::dimension_groups(scene, View(scene, W, H, s), s, measure.measurer()))
                if (d.axis == "x") lengths.push_back(d.label);
            EXPECT_EQ(lengths, c.lengths) << c.name << " at scale " << s;
        }
        break;
    }
    EXPECT_TRUE(found) << c.name << ": no figure of kind " << c.figure;
}

INSTANTIATE_TEST_SUITE_P(FigureCorpus, LocatedByDimensions, ::testing::Range<std::size_t>(0, cases().size()));

}  // namespace

}  // namespace figure_corpus
