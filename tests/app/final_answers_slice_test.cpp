// Textbook structures from model to finished worked solution: the final
// answers, the verification and the deformed shape are held against hand
// calculations (E 200 GPa, I 80×10⁶ mm⁴, EI = 16 000 kN·m²).

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "solution/schema.hpp"

namespace {

namespace ac = app::commands;
namespace ms = model::structure;

using ms::Member;
using ms::MemberLoad;
using ms::NodalLoad;
using ms::Node;
using ms::StructuralModel;
using ms::Support;
using solution::schema::SolutionDocument;

constexpr double E = 200e6;  // kPa
constexpr double I = 80e-6;  // m⁴
const std::string KN = "\\ \\mathrm{kN}";
const std::string KNM = "\\ \\mathrm{kN \\cdot m}";

Member steel(int id, int i, int j) { return Member(id, i, j, "auto", false, false, E, 0.01, I); }

MemberLoad udl(int id, int member, double L, double w) {
    return MemberLoad(id, member, "linear", 0.0, L, 0.0, -1.0, 0.0, w, w);
}

MemberLoad point(int id, int member, double a, double p) {
    return MemberLoad(id, member, "point", a, std::nullopt, 0.0, -1.0, p);
}

struct Solved {
    solver::result::AnalysisResultPtr result;
    solution::schema::DocumentPtr doc;
};

Solved solve(const StructuralModel& m, const std::string& method) {
    const auto cls = ac::classify(m);
    EXPECT_TRUE(cls->can_analyze());
    auto r = ac::run_analysis(m, method, std::nullopt, std::nullopt, cls);
    EXPECT_TRUE(r->ok) << r->message;
    return {r, ac::build_solution(m, *r, "student", cls)};
}

// The gates these sections own are all present and true.
void expect_gates(const SolutionDocument& doc, const std::vector<std::string>& gates) {
    for (const std::string& g : gates) {
        ASSERT_TRUE(doc.completeness.contains(g)) << g;
        EXPECT_TRUE(doc.completeness.at(g)) << g;
    }
}

const solution::schema::Section& section(const SolutionDocument& doc, const std::string& key) {
    const auto* s = doc.section(key);
    if (s == nullptr) throw std::runtime_error("no section " + key);
    return *s;
}

// Every gate of a beam's solution but the deflection, which belongs to the
// deflection methods.
const std::vector<std::string> BEAM_GATES = {
    "structural_diagram", "fbd", "reactions", "regions",        "shear_equations",
    "moment_equations",   "sfd", "bmd",       "deformed_shape", "verification",
    "final_answers"};

void expect_balanced(const SolutionDocument& doc) {
    const auto& v = section(doc, "verification");
    ASSERT_GE(v.steps.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(v.steps[k].equations.back().latex, "0 = 0") << v.steps[k].title;
        ASSERT_EQ(v.steps[k].checks.size(), 1u);
        EXPECT_TRUE(v.steps[k].checks[0].ok);
    }
}

TEST(FinalAnswersSlice, SimpleBeamPointLoadAtMidspan) {
    // R = P/2 = 10 kN; M_max = PL/4 = 30 kN·m at 3 m; |V| = 10 kN.
    const StructuralModel m({Node(1, 0, 0), Node(2, 6, 0)}, {steel(1, 1, 2)},
                            {Support(1, "pin"), Support(2, "roller")}, {},
                            {point(1, 1, 3.0, 20.0)});
    const Solved s = solve(m, "classical_equilibrium");
    ASSERT_TRUE(s.doc);
    EXPECT_EQ(s.doc->final_answers,
              (std::vector<std::string>{"A_x = 0" + KN, "A_y = 10.00" + KN, "B_y = 10.00" + KN,
                                        "M_{max}^{+} = 30.00" + KNM + "\\ \\mathrm{(member\\ AB)}",
                                        "|V|_{max} = 10.00" + KN}));
    expect_balanced(*s.doc);
    expect_gates(*s.doc, BEAM_GATES);
    EXPECT_EQ(section(*s.doc, "verification").steps[2].title, "Moment equilibrium about B");

    // Regions: V = 10 then −10; M = 10x then 60 − 10x.
    const auto& regions = section(*s.doc, "regions");
    ASSERT_EQ(regions.steps.size(), 3u);
    EXPECT_EQ(regions.steps[1].title, "Region 1: 0 ≤ x ≤ 3.00");
    EXPECT_EQ(regions.steps[1].equations[2].latex, "V(x) = 10.00\\ \\mathrm{kN}");
    EXPECT_EQ(regions.steps[1].equations[5].latex, "M(x) = 10.00x\\ \\mathrm{kN \\cdot m}");
    EXPECT_EQ(regions.steps[2].equations[1].latex, "V(x) = 10.00 - 20.00");
    EXPECT_EQ(regions.steps[2].equations[2].latex, "V(x) = -10.00\\ \\mathrm{kN}");
    EXPECT_EQ(regions.steps[2].equations[4].latex, "M(x) = 10.00x - 20.00(x - 3.00)");
    EXPECT_EQ(regions.steps[2].equations[5].latex, "M(x) = 60.00 - 10.00x\\ \\mathrm{kN \\cdot m}");
    const auto& sfd = section(*s.doc, "sfd");
    EXPECT_EQ(sfd.steps[1].title, "Shear changes sign at x = 3.00 m");
    // The shear the diagram draws: +10 on AB's left half, -10 on its right,
    // each run marked once.
    EXPECT_EQ(sfd.steps.back().explanation,
              "The maximum shear magnitude is 10.00 kN at x = 0 m. The diagram marks these values (kN): "
              "AB: 10.00 between A and 3.00 m from A, \u221210.00 between 3.00 m from A and B.");
    const auto& bmd = section(*s.doc, "bmd");
    EXPECT_EQ(bmd.steps[1].equations.at(0).latex,
              "M_{max}^{+} = 30.00" + KNM + "\\ \\mathrm{at}\\ x = 3.00\\ \\mathrm{m}");
    EXPECT_EQ(bmd.steps[1].equations.size(), 1u);

    // δ = PL³/48EI = 20·216/(48·16000) = 5.625 mm at the load: magnification
    // 0.08·6/0.005625 = 85.3 → 50.
    const auto& step = section(*s.doc, "deformed").steps.at(0);
    EXPECT_NE(step.explanation.find("magnification of 50\u00D7. "), std::string::npos)
        << step.explanation;
    ASSERT_TRUE(step.figure.has_value());
    EXPECT_EQ(step.figure->kind, "deflected");

    // Tables: Reactions, Shear, Moment, Deflection (no axial force).
    const auto& t = s.doc->final_tables;
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].get("title").as_text(), "Table 1: Reactions");
    EXPECT_EQ(t[1].get("title").as_text(), "Table 2: Shear");
    EXPECT_EQ(t[2].get("title").as_text(), "Table 3: Moment");
    EXPECT_EQ(t[3].get("title").as_text(), "Table 4: Deflection");
    const auto row = [](const core::Value& table, std::size_t k) {
        std::vector<std::string> out;
        for (const auto& c : table.get("rows").at(k).as_list()) out.push_back(c.as_text());
        return out;
    };
    EXPECT_EQ(row(t[0], 1), (std::vector<std::string>{"A", "Ay", "10.00", "kN", "upward"}));
    EXPECT_EQ(row(t[1], 1), (std::vector<std::string>{"", "Midspan", "3.00", "10.00 / \u221210.00"}));
    EXPECT_EQ(row(t[1], 3), (std::vector<std::string>{"", "Max +", "0", "10.00"}));
    EXPECT_EQ(row(t[1], 4), (std::vector<std::string>{"", "Max \u2212", "3.00", "\u221210.00"}));
    EXPECT_EQ(row(t[2], 4), (std::vector<std::string>{"", "Max \u2212", "\u2014", "\u2014"}));
    EXPECT_EQ(row(t[3], 1), (std::vector<std::string>{"", "Midspan", "3.00", "\u22125.625"}));
}

TEST(FinalAnswersSlice, SimpleBeamUniformLoad) {
    // R = wL/2 = 30 kN; M_max = wL²/8 = 45 kN·m.
    const StructuralModel m({Node(1, 0, 0), Node(2, 6, 0)}, {steel(1, 1, 2)},
                            {Support(1, "pin"), Support(2, "roller")}, {}, {udl(1, 1, 6.0, 10.0)});
    const Solved s = solve(m, "classical_equilibrium");
    ASSERT_TRUE(s.doc);
    EXPECT_EQ(s.doc->final_answers,
              (std::vector<std::string>{"A_x = 0" + KN, "A_y = 30.00" + KN, "B_y = 30.00" + KN,
                                        "M_{max}^{+} = 45.00" + KNM + "\\ \\mathrm{(member\\ AB)}",
                                        "|V|_{max} = 30.00" + KN}));
    expect_balanced(*s.doc);
}

TEST(FinalAnswersSlice, OverhangingBeam) {
    // Pin at 0, roller at 6, 10 kN/m over 0–8 m: ΣM_A: 6B = 80·4 → B = 53.33,
    // A = 26.67; M_max⁺ = A²/2w = 35.56; over the support −w·2²/2 = −20.
    const StructuralModel m({Node(1, 0, 0), Node(2, 6, 0), Node(3, 8, 0)},
                            {steel(1, 1, 2), steel(2, 2, 3)},
                            {Support(1, "pin"), Support(2, "roller")}, {},
                            {udl(1, 1, 6.0, 10.0), udl(2, 2, 2.0, 10.0)});
    const Solved s = solve(m, "classical_equilibrium");
    ASSERT_TRUE(s.doc);
    EXPECT_EQ(s.doc->final_answers,
              (std::vector<std::string>{"A_x = 0" + KN, "A_y = 26.67" + KN, "B_y = 53.33" + KN,
                                        "M_{max}^{+} = 35.56" + KNM + "\\ \\mathrm{(member\\ AB)}",
                                        "M_{max}^{-} = -20.00" + KNM + "\\ \\mathrm{(member\\ AB)}",
                                        "|V|_{max} = 33.33" + KN}));
    expect_balanced(*s.doc);
    expect_gates(*s.doc, BEAM_GATES);
    // Zero shear at A/w = 8/3 m; contraflexure where 26.67x = 5x²: 16/3 m.
    // Each is written with the figures at which the printed V(x) = 26.6667 −
    // 10.00x and M(x) read zero there (2.67 would give V = −0.03).
    const auto& sfd = section(*s.doc, "sfd");
    EXPECT_EQ(sfd.steps[1].title, "Zero shear at x = 2.667 m");
    const auto& bmd = section(*s.doc, "bmd").steps[1];
    ASSERT_EQ(bmd.equations.size(), 2u);
    EXPECT_EQ(bmd.equations[1].latex,
              "M_{max}^{-} = -20.00" + KNM + "\\ \\mathrm{at}\\ x = 6.00\\ \\mathrm{m}");
    EXPECT_EQ(bmd.note, "Points of contraflexure (M = 0): x = 5.3333 m");
}

TEST(FinalAnswersSlice, CantileverTipLoad) {
    // M_A = PL = 30 kN·m counter-clockwise; hogging along the whole length.
    const StructuralModel m({Node(1, 0, 0), Node(2, 3, 0)}, {steel(1, 1, 2)}, {Support(1, "fixed")},
                            {NodalLoad(1, 2, 0.0, -10.0)}, {});
    const Solved s = solve(m, "classical_equilibrium");
    ASSERT_TRUE(s.doc);
    EXPECT_EQ(s.doc->final_answers,
              (std::vector<std::string>{"A_x = 0" + KN, "A_y = 10.00" + KN, "M_{A} = 30.00" + KNM,
                                        "M_{max}^{-} = -30.00" + KNM + "\\ \\mathrm{(member\\ AB)}",
                                        "|V|_{max} = 10.00" + KN}));
    expect_balanced(*s.doc);
    const auto& reactions = s.doc->final_tables.at(0).get("rows");
    std::vector<std::string> ma;
    for (const auto& c : reactions.at(2).as_list()) ma.push_back(c.as_text());
    EXPECT_EQ(ma, (std::vector<std::string>{"A", "MA", "30.00", "kN\u00B7m", "counter-clockwise"}));
}

TEST(FinalAnswersSlice, ThreeFourFiveTruss) {
    // Joint C: 2·(3/5)·F = 10 → F_AC = F_BC = 8.33 C; joint A: F_AB = 8.33·4/5
    // = 6.67 T.
    const StructuralModel m({Node(1, 0, 0), Node(2, 8, 0), Node(3, 4, 3)},
                            {Member(1, 1, 2, "truss", false, false, E, 0.01, I),
                             Member(2, 1, 3, "truss", false, false, E, 0.01, I),
                             Member(3, 2, 3, "truss", false, false, E, 0.01, I)},
                            {Support(1, "pin"), Support(2, "roller")},
                            {NodalLoad(1, 3, 0.0, -10.0)}, {});
    const Solved s = solve(m, "direct_stiffness");
    ASSERT_TRUE(s.doc);
    const auto& a = s.doc->final_answers;
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(a[3], "F_{AB} = 6.67" + KN + "\\ (T)");
    EXPECT_EQ(a[4], "F_{AC} = 8.33" + KN + "\\ (C)");
    EXPECT_EQ(a[5], "F_{BC} = 8.33" + KN + "\\ (C)");
    expect_balanced(*s.doc);
    expect_gates(*s.doc, {"member_axial_forces", "tc_classification", "member_force_diagram",
                          "deformed_shape", "verification", "final_answers", "no_sfd", "no_bmd"});
    EXPECT_EQ(s.doc->final_tables.at(1).get("title").as_text(), "Table 2: Member forces");
}

TEST(FinalAnswersSlice, PortalFrameByDirectStiffness) {
    // 4 m × 6 m portal on fixed bases, 10 kN sideways at the top left: the
    // base shears add up to 10 kN and the frame balances.
    const StructuralModel m({Node(1, 0, 0), Node(2, 0, 4), Node(3, 6, 4), Node(4, 6, 0)},
                            {steel(1, 1, 2), steel(2, 2, 3), steel(3, 4, 3)},
                            {Support(1, "fixed"), Support(4, "fixed")},
                            {NodalLoad(1, 2, 10.0, 0.0)}, {});
    const Solved s = solve(m, "direct_stiffness");
    ASSERT_TRUE(s.doc);
    EXPECT_NEAR(s.result->reaction(1, "Rx") + s.result->reaction(4, "Rx"), -10.0, 1e-9);
    expect_balanced(*s.doc);
    expect_gates(*s.doc, {"member_forces", "afd", "sfd", "bmd", "displacements", "deformed_shape",
                          "verification", "final_answers"});
    EXPECT_EQ(section(*s.doc, "verification").steps.size(), 3u);  // no cross-check
}

TEST(FinalAnswersSlice, SymmetricFrameNamesTheFirstOfItsMirroredBeamsForTheLargestHogging) {
    // Two 6 m bays, 3.5 m high, fixed bases (A, B, C below D, E, F), 15 kN/m
    // on both beams and nothing else: the beams are mirror images, so their
    // hogging moments beside the middle column are equal and the beam first
    // in model order is named, by every method, however the solve rounds
    // their last bits; listed the other way round, the other beam is.
    const auto frame = [](bool de_first) {
        const int de = de_first ? 4 : 5;
        const int ef = de_first ? 5 : 4;
        std::vector<Member> members = {steel(1, 1, 4), steel(2, 2, 5), steel(3, 3, 6)};
        if (de_first) {
            members.push_back(steel(de, 4, 5));
            members.push_back(steel(ef, 5, 6));
        } else {
            members.push_back(steel(ef, 5, 6));
            members.push_back(steel(de, 4, 5));
        }
        return StructuralModel({Node(1, 0, 0), Node(2, 6, 0), Node(3, 12, 0), Node(4, 0, 3.5), Node(5, 6, 3.5),
                                Node(6, 12, 3.5)},
                               members, {Support(1, "fixed"), Support(2, "fixed"), Support(3, "fixed")}, {},
                               {udl(1, de, 6.0, 15.0), udl(2, ef, 6.0, 15.0)});
    };
    for (const bool de_first : {true, false}) {
        const StructuralModel m = frame(de_first);
        const std::string expected = de_first ? "\\ \\mathrm{(member\\ DE)}" : "\\ \\mathrm{(member\\ EF)}";
        for (const std::string method : {"direct_stiffness", "moment_distribution", "slope_deflection"}) {
            const Solved s = solve(m, method);
            ASSERT_TRUE(s.doc) << method;
            std::optional<std::string> hogging;
            for (const std::string& a : s.doc->final_answers)
                if (a.starts_with("M_{max}^{-}")) hogging = a;
            ASSERT_TRUE(hogging) << method;
            EXPECT_TRUE(hogging->ends_with(expected)) << method << ": " << *hogging;
        }
    }
}

}  // namespace
