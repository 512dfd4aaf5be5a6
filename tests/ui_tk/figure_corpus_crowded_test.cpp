// The figure corpus on labels where a figure is crowded: a frame's
// diagram values at the PDF's scale where they lie at the Diagrams tab's,
// the load names and lengths by crowded joints, and the numbers an em from
// the texts on their line (figure_corpus_checks.hpp).
#include "figure_corpus_checks.hpp"

#include "support/document_figures.hpp"
#include "support/structures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace figure_corpus {

namespace {

// A frame's diagram values lie at scale 2 (the PDF) as at scale 1 (the
// Diagrams tab), only twice as far apart: each by its ordinate or on a
// leader as it is there, at the same size and in the same place.  Measured
// in text sizes rounded down to whole pixels at each scale, the labels are
// a little larger at scale 2 and no longer find the places they take at
// scale 1 (the three-bay portal's beam-end moments at G and H went far
// off, their leaders down the columns).
TEST(FigureCorpus, TheDiagramValuesOfAFrameLieAtScale2AsAtScale1) {
    int diagrams = 0;
    for (const Case& c : the_corpus()) {
        if (c.name.find("portal") == std::string::npos && c.name.find("three-hinged") == std::string::npos &&
            c.name.find("2 x 2") == std::string::npos)
            continue;
        const auto [doc, why] = solved(c.model, c.method);
        ASSERT_TRUE(doc) << why;
        int index = 0;
        for (const sch::Figure* f : test_support::figures_of(*doc)) {
            ++index;
            const Scene scene = read_scene(f->scene.value());
            if (!scene.diagram) continue;
            ++diagrams;
            // The values at a joint where members of the diagram meet at an
            // angle (a knee, a T) share the corners between the members'
            // bands, each beside its own member's band: a place there
            // turns on a pixel, and may be another (as good) one at scale
            // 2.  They are left out of this comparison; the corpus checks
            // them at every scale.
            std::map<std::string, int> meeting;
            for (const DiagramMember* m : dt::unique_members(*scene.diagram)) ++meeting[m->i], ++meeting[m->j];
            const auto at_crowded_joint = [&](const DiagramLabelRecord& r) {
                for (const DiagramMember* m : dt::unique_members(*scene.diagram)) {
                    if (m->member != r.member) continue;
                    for (const DiagramLabel& l : m->labels)
                        if (l.text == r.text) {
                            if (l.x <= 1e-9 && meeting[m->i] >= 2) return true;
                            double len = 0.0;
                            for (const SceneNode& a : scene.nodes)
                                for (const SceneNode& b : scene.nodes)
                                    if (a.key == m->i && b.key == m->j) len = std::hypot(b.x - a.x, b.y - a.y);
                            if (std::fabs(l.x - len) <= 1e-9 * std::max(1.0, len) && meeting[m->j] >= 2) return true;
                        }
                }
                return false;
            };
            const pl::FigureBlock block(std::make_shared<const sch::Figure>(*f));
            for (const auto& [w, h] : {std::pair{620, 330}, std::pair{880, 420}, std::pair{block.w(), block.h()}}) {
                const auto one = diagram_label_layout(f->scene.value(), w, h, 1.0);
                const auto two = diagram_label_layout(f->scene.value(), w, h, 2.0);
                ASSERT_EQ(one.size(), two.size()) << c.name << ", figure " << index;
                for (std::size_t k = 0; k < one.size(); ++k) {
                    const DiagramLabelRecord &a = one[k], &b = two[k];
                    ASSERT_EQ(a.key, b.key) << c.name << ", figure " << index;
                    if (at_crowded_joint(a)) continue;
                    // The size may be the next on the ladder of label sizes
                    // (a step of 1 px of the 13.5 px measure): a figure font
                    // takes whole pixels, so that a label at scale 2 is a
                    // little wider for its size than at scale 1, and where
                    // values crowd one may step down at one scale only.
                    EXPECT_TRUE(std::hypot(b.x / 2.0 - a.x, b.y / 2.0 - a.y) <= 1.5 && a.leader == b.leader &&
                                std::fabs(a.size - b.size) <= 1.0 / 13.5 + 1e-9)
                        << c.name << ", figure " << index << " at " << w << " x " << h << ": \"" << a.text << "\" ("
                        << a.key << ") at (" << a.x << ", " << a.y << ")" << (a.leader ? " on a leader" : "")
                        << " size " << a.size << " at scale 1, at (" << b.x / 2.0 << ", " << b.y / 2.0 << ")"
                        << (b.leader ? " on a leader" : "") << " size " << b.size << " at scale 2";
                }
            }
        }
    }
    EXPECT_GT(diagrams, 0);
}

// Four structures the generated corpus was seen to mislead on, kept here
// as they were made (the generator may make others at those seeds), each
// drawn as the generated corpus draws it:
//   - a two-hinged arch of 12 members (in US units), 10 sideways at E beside
//     25 down at D, whose arrow runs across E's: the name of E's load stood
//     nearer D's arrow;
//   - a fixed arch of 8 members, 10 kN sideways at D under the resultants
//     of the distributed loads on its neighbouring members: its name stood
//     nearer a resultant's arrow;
//   - a beam of 5 spans with a hinge at mid-span of the 3.5 m span C-D: its
//     halves, given as "2 × 1.75 m", took a label longer than their line,
//     which stood on the next span's dimension line;
//   - a beam with a 3 m overhang carrying a couple at its middle beside a
//     point load at its tip: the couple's value stood in the opening of
//     its arc, nearer the point load's arrow.
TEST(FigureCorpus, TheLoadNamesAndLengthsOfCrowdedJointsReadAsTheirOwn) {
    // A parabolic arch of `n` members over `span`, `rise` high, its feet
    // on `foot` supports.
    const auto arch = [](int n, double span, double rise, std::string foot) {
        std::vector<ms::Node> nodes;
        std::vector<ms::Member> members;
        for (int k = 0; k <= n; ++k) {
            const double x = span * k / n, u = 2.0 * x / span - 1.0;
            nodes.emplace_back(k + 1, x, rise * (1.0 - u * u));
        }
        for (int k = 1; k < static_cast<int>(nodes.size()); ++k) members.push_back(bar(k, k, k + 1));
        const int last = static_cast<int>(nodes.size());
        return std::tuple{nodes, members, std::vector<ms::Support>{ms::Support(1, foot), ms::Support(last, foot)}};
    };
    // The length of member k, from joint k to joint k + 1.
    const auto length = [](const std::vector<ms::Node>& nodes, int k) {
        const ms::Node &a = nodes[static_cast<std::size_t>(k - 1)], &b = nodes[static_cast<std::size_t>(k)];
        return std::hypot(b.x() - a.x(), b.y() - a.y());
    };
    std::vector<Case> cases;
    {
        auto [nodes, members, supports] = arch(12, 24.0, 6.0, "pin");
        const std::vector<ms::NodalLoad> nodal{{1, 3, 0.0, -25.0}, {2, 7, 0.0, -10.0}, {3, 8, 0.0, -45.0},
                                               {4, 10, 0.0, -15.0}, {5, 4, 10.0, 0.0}};
        const std::vector<ms::MemberLoad> loads{{1, 6, "linear", 0.0, length(nodes, 6), 0.0, -1.0, 0.0, 8.0, 8.0}};
        cases.push_back({"two-hinged arch, sideways load beside a load at the next joint",
                         ms::StructuralModel(nodes, members, supports, nodal, loads), "castigliano", 0, true, true,
                         "from_displacement_method"});
    }
    {
        auto [nodes, members, supports] = arch(8, 22.0, 4.4, "fixed");
        const std::vector<ms::NodalLoad> nodal{{1, 6, 0.0, -30.0}, {2, 3, 10.0, 0.0}};
        const std::vector<ms::MemberLoad> loads{{1, 1, "linear", 0.0, length(nodes, 1), 0.0, -1.0, 0.0, 16.0, 16.0},
                                                {2, 2, "linear", 0.0, length(nodes, 2), 0.0, -1.0, 0.0, 5.0, 5.0},
                                                {3, 3, "linear", 0.0, length(nodes, 3), 0.0, -1.0, 0.0, 10.0, 10.0},
                                                {4, 7, "linear", 0.0, length(nodes, 7), 0.0, -1.0, 0.0, 12.0, 12.0}};
        cases.push_back({"fixed arch, sideways load under the resultants of distributed loads",
                         ms::StructuralModel(nodes, members, supports, nodal, loads), "flexibility_matrix", 0, true,
                         false, "castigliano_deflection"});
    }
    {
        std::vector<ms::Node> nodes;
        for (double x : {0.0, 8.0, 10.5, 12.25, 14.0, 18.5, 22.0}) nodes.emplace_back(static_cast<int>(nodes.size()) + 1, x, 0.0);
        std::vector<ms::Member> members;
        for (int k = 1; k <= 6; ++k) members.push_back(bar(k, k, k + 1, "auto", false, k == 3));
        const std::vector<ms::Support> supports{{1, "pin"},    {2, "roller"}, {3, "roller"},
                                                {5, "roller"}, {6, "roller"}, {7, "roller", 75.0}};
        const std::vector<ms::NodalLoad> nodal{{1, 7, 0.0, -10.0}, {2, 4, 0.0, -10.0}, {3, 5, 0.0, 0.0, -10.0}};
        const std::vector<ms::MemberLoad> loads{{1, 1, "linear", 0.0, 8.0, 0.0, -1.0, 0.0, 16.0, 8.0},
                                                {2, 1, "moment", 2.0, std::nullopt, 0.0, -1.0, -15.0},
                                                {3, 6, "linear", 0.0, 3.5, 0.0, -1.0, 0.0, 10.0, 10.0}};
        cases.push_back({"beam with a hinge at mid-span of a short span",
                         ms::StructuralModel(nodes, members, supports, nodal, loads), "flexibility_matrix", 0, true,
                         false, "double_integration"});
    }
    {
        std::vector<ms::Node> nodes;
        for (double x : {0.0, 3.0, 9.0, 13.5, 18.0, 22.0, 28.0, 32.5})
            nodes.emplace_back(static_cast<int>(nodes.size()) + 1, x, 0.0);
        std::vector<ms::Member> members;
        for (int k = 1; k <= 7; ++k) members.push_back(bar(k, k, k + 1));
        std::vector<ms::Support> supports{{2, "fixed"}};
        for (int n = 3; n <= 8; ++n) supports.emplace_back(n, "roller");
        const std::vector<ms::NodalLoad> nodal{{1, 1, 0.0, -15.0}};
        const std::vector<ms::MemberLoad> loads{{1, 1, "linear", 0.0, 3.0, 0.0, -1.0, 0.0, 10.0, 10.0},
                                                {2, 1, "point", 2.1, std::nullopt, 0.0, -1.0, 40.0},
                                                {3, 1, "moment", 1.5, std::nullopt, 0.0, -1.0, 20.0},
                                                {4, 4, "moment", 3.375, std::nullopt, 0.0, -1.0, -15.0},
                                                {5, 5, "linear", 0.0, 4.0, 0.0, -1.0, 0.0, 14.0, 14.0},
                                                {6, 5, "point", 1.0, std::nullopt, 0.0, -1.0, 20.0}};
        cases.push_back({"beam with a couple on its overhang beside a load at the tip",
                         ms::StructuralModel(nodes, members, supports, nodal, loads), "direct_stiffness", 0, true,
                         false, "unit_load"});
    }
    for (const Case& c : cases)
        for (double s : GENERATED_SCALES) EXPECT_EQ(figure_faults(c, s, true), "") << c.name << " at scale " << s;
}

// Numbers keep an em from the texts on their line, and two texts are on
// one line wherever their boxes share any height; each structure once
// misled so:
//   - a chain of lengths starting with a 1.5 m overhang beside its 4.5 m
//     span: "1.50 m" and "4.50 m" stood 7 px apart over their lines at
//     the page's size, and where the figure left no room below the row
//     the second went on along the line, over the next length's ticks;
//   - a Pratt truss in kip on a leaning roller: "44.08 (T)" under A-C
//     stood 15 px from the letter C at the PDF's scale, its box a little
//     lower than the letter's, and "44.08 (T)" under C-E beside it.
TEST(FigureCorpus, NumbersKeepAnEmFromTheTextsOnTheirLine) {
    std::vector<Case> cases;
    {
        std::vector<ms::Node> nodes;
        for (double x : {0.0, 1.5, 6.0, 12.0, 17.0, 22.5, 27.0})
            nodes.emplace_back(static_cast<int>(nodes.size()) + 1, x, 0.0);
        std::vector<ms::Member> members;
        for (int k = 1; k <= 6; ++k) members.push_back(bar(k, k, k + 1));
        std::vector<ms::Support> supports{{2, "pin"}};
        for (int n = 3; n <= 7; ++n) supports.emplace_back(n, "roller");
        const std::vector<ms::NodalLoad> nodal{{1, 1, 0.0, -10.0}};
        const std::vector<ms::MemberLoad> loads{{1, 4, "point", 2.5, std::nullopt, 0.0, -1.0, 20.0}};
        cases.push_back({"beam with a 1.5 m overhang beside a 4.5 m span",
                         ms::StructuralModel(nodes, members, supports, nodal, loads), "direct_stiffness", 1, true});
    }
    cases.push_back({"Pratt truss in kip on a leaning roller", test_support::us_pratt_on_a_leaning_roller(),
                     "method_of_joints", 0, true, true});
    for (const Case& c : cases)
        for (double s : GENERATED_SCALES) EXPECT_EQ(figure_faults(c, s, true), "") << c.name << " at scale " << s;
}

}  // namespace

}  // namespace figure_corpus
