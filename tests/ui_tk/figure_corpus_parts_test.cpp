// The figure corpus on the figures a page draws in parts on following
// figures: only a figure that drawn whole would leave a label out is
// parted, its parts at one length scale, each reaction and load at a joint
// given its value in one part, no truss's part ending in a member standing
// free; at the PDF's scale and the viewer's.
#include "figure_corpus_checks.hpp"

#include "ui_tk/document_drawing.hpp"

#include "support/document_figures.hpp"
#include "support/structures.hpp"
#include "support/truss_templates.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace figure_corpus {

namespace {

namespace ts = test_support;

// A 6 m beam on a 4 m column fixed at its foot, on a roller at its far
// end, and a 2 m bracket beyond the roller: 12 kN/m on the beam, 20 kN
// down at the bracket's tip.
ms::StructuralModel l_frame() {
    std::vector<ms::Node> nodes{{1, 0.0, 0.0}, {2, 0.0, 4.0}, {3, 6.0, 4.0}, {4, 8.0, 4.0}};
    std::vector<ms::Member> members{ts::beam_member(1, 1, 2), ts::beam_member(2, 2, 3), ts::beam_member(3, 3, 4)};
    return ms::StructuralModel(nodes, members, {ms::Support(1, "fixed"), ms::Support(3, "roller")},
                               {ms::NodalLoad(1, 4, 0.0, -20.0, 0.0)}, {ts::udl(1, 2, 6.0, 12.0)});
}

// One storey 4 m high of bays of 5, 10 and 10 m, fixed at every foot,
// 15 kN/m on each beam and 10 kN sideways at the top left.
ms::StructuralModel three_bays() {
    const double xs[] = {0.0, 5.0, 15.0, 25.0};
    std::vector<ms::Node> nodes;
    std::vector<ms::Member> members;
    std::vector<ms::Support> supports;
    std::vector<ms::MemberLoad> loads;
    for (int c = 0; c < 4; ++c) {
        nodes.emplace_back(c + 1, xs[c], 0.0);
        nodes.emplace_back(c + 5, xs[c], 4.0);
        members.push_back(ts::beam_member(c + 1, c + 1, c + 5));
        supports.emplace_back(c + 1, "fixed");
    }
    for (int c = 0; c < 3; ++c) {
        members.push_back(ts::beam_member(c + 5, c + 5, c + 6));
        loads.push_back(ts::udl(c + 1, c + 5, xs[c + 1] - xs[c], 15.0));
    }
    return ms::StructuralModel(nodes, members, supports, {ms::NodalLoad(1, 5, 10.0, 0.0, 0.0)}, loads);
}

// A Pratt truss of 12 panels 2 m wide and 2.5 m deep over two spans: a pin
// at the left, rollers under the middle and the right; 30 kN down at each
// inner bottom joint but the middle one.
ms::StructuralModel two_span_truss() {
    ms::StructuralModel one = ts::pratt_truss(12);
    std::vector<ms::Node> nodes;
    for (const ms::Node& n : one.nodes()) nodes.emplace_back(n.id(), n.x(), n.y());
    std::vector<ms::NodalLoad> loads;
    for (int k = 2; k <= 12; ++k)
        if (k != 7) loads.emplace_back(static_cast<int>(loads.size()) + 1, k, 0.0, -30.0, 0.0);
    return ms::StructuralModel(nodes, one.members(),
                               {ms::Support(1, "pin"), ms::Support(7, "roller"), ms::Support(13, "roller")}, loads);
}

struct PartsCase {
    const char* name;
    ms::StructuralModel (*model)();
    const char* method;
};

const PartsCase PARTS_CASES[] = {
    {"L-frame", l_frame, "direct_stiffness"},
    {"L-frame", l_frame, "force_method"},
    {"L-frame", l_frame, "castigliano"},
    {"three bays of 5, 10 and 10 m", three_bays, "direct_stiffness"},
    {"two-span truss of 12 panels", two_span_truss, "direct_stiffness"},
    {"frame of 6 storeys and 8 bays", [] { return ts::storey_frame(6, 8, 3.5, 6.0, 10.0, 10.0, 0.0); },
     "direct_stiffness"},
    {"Pratt truss of 28 panels", [] { return ts::pratt_truss(28); }, "method_of_joints"},
};

class PartedFigures : public ::testing::TestWithParam<PartsCase> {};

// Shallow scissor roof trusses as the generated corpus makes them: the
// bottom chord rising to half the height at the middle, so that the
// verticals next to the bearings are a twelfth (12 panels) or a tenth
// (10 panels) of the height long, a few inches to a few decimetres; on a
// pin at the left and a roller at the right, 20 kN (20 kip) down at every
// top-chord joint.  The member-force figure had its two end verticals'
// forces left out for room drawn whole, and its parts, asked to draw
// those verticals 40 px long, were 24 to 35 pieces of a panel or less at
// different scales, each valuing the reactions and the loads again.  A
// very shallow one of 32 panels, its verticals by the bearings 6 cm long
// (a few pixels, under their joints' glyphs), had their forces left out
// of the first and last parts.
struct ScissorCase {
    int panels;
    double span, height;
    bool us;
    const char* method;
};

std::ostream& operator<<(std::ostream& out, const ScissorCase& c) {
    return out << "scissor truss of " << c.panels << " panels, " << c.span << " by " << c.height
               << (c.us ? ", US" : "") << ", by " << c.method;
}

ms::StructuralModel scissor_truss(const ScissorCase& c) {
    const ts::TemplateTruss t = ts::template_truss_bars("Roof:Scissor", c.panels, c.span, c.height);
    std::vector<ms::Member> members;
    for (const auto& [i, j] : t.bars) members.push_back(bar(static_cast<int>(members.size()) + 1, i, j, "truss"));
    std::vector<ms::NodalLoad> loads;
    for (const ms::Node& n : t.nodes)
        if (n.id() != t.left && n.id() != t.right && n.y() > t.lowest + 1e-9 &&
            std::none_of(t.nodes.begin(), t.nodes.end(), [&](const ms::Node& m) {
                return std::fabs(m.x() - n.x()) < 1e-9 && m.y() > n.y() + 1e-9;
            }))
            loads.emplace_back(static_cast<int>(loads.size()) + 1, n.id(), 0.0, -20.0, 0.0);
    return ms::StructuralModel(t.nodes, members, {ms::Support(t.left, "pin"), ms::Support(t.right, "roller")}, loads);
}

const ScissorCase SCISSOR_CASES[] = {
    {12, 21.0, 2.0, true, "equilibrium_matrix"},
    {10, 25.0, 2.5, false, "method_of_joints"},
    {12, 30.0, 2.0, false, "method_of_joints"},
    {10, 20.0, 3.0, true, "method_of_joints"},
    {24, 60.0, 4.0, false, "method_of_joints"},
    {32, 64.0, 2.0, false, "method_of_joints"},
};

class ScissorTrussFigures : public ::testing::TestWithParam<ScissorCase> {};


}  // namespace

TEST_P(PartedFigures, ArePartedOnlyWhereTheWholeLeavesSomethingOutAndShareTheirScaleAndValues) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "drawn at the PDF's scale by the release build";
#endif
    const PartsCase& p = GetParam();
    const Case c{p.name, p.model(), p.method};
    ASSERT_TRUE(solved(c.model, c.method).first) << c.name << " is solved by " << c.method;
    for (const double s : {2.0, 0.75}) EXPECT_EQ(parted_faults(c, s), "") << c.name << " by " << c.method;
}

INSTANTIATE_TEST_SUITE_P(FigureCorpus, PartedFigures, ::testing::ValuesIn(PARTS_CASES),
                         [](const ::testing::TestParamInfo<PartsCase>& info) {
                             std::string name = std::string(info.param.name) + "_" + info.param.method;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// A scissor truss's figures, as the PDF draws them, leave nothing out; a
// figure drawn in parts is one whose whole would, its parts at one scale,
// each value given once, no part ending in a member standing free.  (A
// truss too long for a page, of 24 panels, is drawn in a few parts: each
// part of its member forces leaves nothing out.  Its structure's figures,
// whose joint letters stand a few pixels apart at its bearings, are not
// asked.)
TEST_P(ScissorTrussFigures, LeaveNothingOutAndArePartedOnlyWhereTheWholeWould) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "drawn at the PDF's scale by the release build";
#endif
    const ScissorCase& p = GetParam();
    std::ostringstream name;
    name << p;
    const Case c{name.str(), scissor_truss(p), p.method, 0, true, p.us};
    const auto [doc, why] = solved(c.model, c.method, c.us);
    ASSERT_TRUE(doc) << c.name << ": " << why;
    if (p.panels <= 12) {
        EXPECT_EQ(document_faults(c), "") << c.name;
    }
    int parted = 0;
    for (const sch::Figure* f : ts::figures_of(*doc)) {
        if (f->kind != "member_force") continue;
        const auto parts = pl::figure_parts(std::make_shared<const sch::Figure>(*f));
        parted += parts.size() > 1;
        for (std::size_t k = 0; k < parts.size(); ++k) {
            if (const char* dump = std::getenv("QV_DOCUMENT_PNG"); dump != nullptr && *dump != 0)
                figure_test::write_document_png(dump, f->caption.substr(0, 10) + " part " + std::to_string(k + 1),
                                                *parts[k]);
            EXPECT_EQ(figure_test::draw_as_document(*parts[k]).left_out(), 0)
                << c.name << ": \"" << f->caption << "\", part " << k + 1 << " of " << parts.size();
        }
    }
    EXPECT_EQ(parted > 0, p.panels > 12) << c.name;
    for (const double s : {2.0, 0.75}) EXPECT_EQ(parted_faults(c, s), "") << c.name;
}

INSTANTIATE_TEST_SUITE_P(FigureCorpus, ScissorTrussFigures, ::testing::ValuesIn(SCISSOR_CASES),
                         [](const ::testing::TestParamInfo<ScissorCase>& info) {
                             return std::to_string(info.param.panels) + "_panels_" +
                                    std::to_string(static_cast<int>(10.0 * info.param.span)) + "_" +
                                    std::to_string(static_cast<int>(10.0 * info.param.height)) +
                                    (info.param.us ? "_US" : "_SI");
                         });

}  // namespace figure_corpus
