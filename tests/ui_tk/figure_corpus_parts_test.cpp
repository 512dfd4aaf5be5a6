// The figure corpus on the figures a page draws in parts on following
// figures: only a figure that drawn whole would leave a label out is
// parted, its parts at one length scale, each reaction and load at a joint
// given its value in one part, no truss's part ending in a member standing
// free; at the PDF's scale and the viewer's.
#include "figure_corpus_checks.hpp"

#include "support/document_figures.hpp"
#include "support/structures.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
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

}  // namespace figure_corpus
