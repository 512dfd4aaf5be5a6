// The truss method sections: joint equation lines, name lists, the joint
// free body, and the derivations of the method of joints (the textbook
// worked example line by line), the method of sections (the Pratt and
// Warren trusses), tension coefficients and the equilibrium matrix.
#include "solution/truss_sections.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "core/value.hpp"
#include "model/structure.hpp"
#include "solution/builder.hpp"
#include "solution/equations.hpp"
#include "solution/labels.hpp"
#include "solution/method_sections.hpp"
#include "solution/scene_keys.hpp"
#include "solution/schema.hpp"
#include "solver/methods/entry.hpp"
#include "solver/methods/truss.hpp"
#include "solver/result.hpp"
#include "support/solution_ctx.hpp"
#include "support/structures.hpp"
#include "units.hpp"

namespace {

namespace ms = model::structure;
namespace msec = solution::method_sections;
namespace ts = solution::truss_sections;
namespace tr = solver::methods::truss;
namespace sk = solution::scene_keys;
using solution::builder::Ctx;
using solution::schema::Equation;
using solution::schema::Section;
using solution::schema::Step;
using solver::result::AnalysisResult;
using ts::Term;

const std::string EM = "\u2014";

using test_support::UnitsGuard;

// A model, its classification, a result and the context over them.
struct Doc {
    ms::StructuralModel model;
    engine::types::Classification cls = test_support::classification("truss", 0);
    AnalysisResult result;
    std::optional<Ctx> ctx;

    Doc(ms::StructuralModel m, AnalysisResult r, std::string mode = "student",
        std::optional<solution::labels::Labels> labels = std::nullopt)
        : model(std::move(m)), result(std::move(r)) {
        auto lab = labels ? *labels : solution::labels::make_labels(model);
        auto lbl = solution::equations::load_labels(model, &lab);
        ctx.emplace(model, cls, result, std::move(mode), std::move(lab), std::move(lbl));
    }
};

std::vector<std::string> latex(const std::vector<Equation>& eqs) {
    std::vector<std::string> out;
    for (const Equation& e : eqs) out.push_back(e.latex);
    return out;
}

std::vector<std::optional<int>> numbers_of(const std::vector<Equation>& eqs) {
    std::vector<std::optional<int>> out;
    for (const Equation& e : eqs) out.push_back(e.number);
    return out;
}

// The style member `index` of a figure scene is drawn in: the scene's
// "styles" entry first, then the member record's own.
core::Value drawn_style(const solution::schema::FigureScene& scene, std::size_t index) {
    const core::Value& record = scene.get(sk::MEMBERS).at(index);
    if (const core::Value* styles = scene.find(sk::STYLES)) {
        if (const core::Value* own = styles->get(sk::MEMBERS).find(record.get(sk::KEY).as_text())) return *own;
        return styles->get(sk::OTHERS);
    }
    return record.get(sk::STYLE);
}

int numbered(const Section& s) {
    int count = 0;
    for (const Step& st : s.steps) {
        for (const Equation& e : st.equations) count += e.number ? 1 : 0;
    }
    return count;
}

// ---------------------------------------------------------------------------
// Joint equation lines

TEST(JointEquations, TextsOfNamedAndSubstitutedLines) {
    struct Case {
        const char* name;
        std::vector<Term> terms;
        double ext;
        std::vector<std::string> lines;
    };
    const std::string check = "\\quad \\mathrm{(check)}";
    const std::vector<Case> cases{
        {"known and unknown",
         {{0.8, "F_{AB}", std::nullopt}, {-1.0, "F_{AC}", 6.0}},
         -10.0,
         {"0.800F_{AB} - F_{AC} - 10.00 = 0", "0.800F_{AB} - (6.00) - 10.00 = 0"}},
        {"all known: a check",
         {{0.8, "F_{AB}", 20.0}, {-1.0, "F_{AC}", 6.0}},
         -10.0,
         {"0.800F_{AB} - F_{AC} - 10.00 = 0", "0.800(20.00) - (6.00) - 10.00 = 0" + check}},
        {"negative first terms",
         {{-0.6, "F_{AB}", std::nullopt}, {-1.0, "F_{AC}", -3.2}},
         0.0,
         {"-0.600F_{AB} - F_{AC} = 0", "-0.600F_{AB} - (-3.20) = 0"}},
        {"a zero force goes in as 0",
         {{1.0, "F_{AB}", 0.0}, {0.7071, "F_{AC}", 0.0}, {0.6, "F_{AD}", std::nullopt}},
         0.0,
         {"F_{AB} + 0.7071F_{AC} + 0.600F_{AD} = 0", "(0) + 0.7071(0) + 0.600F_{AD} = 0"}},
        {"coefficient within 1e-9 of one",
         {{1.0 - 5e-10, "F_{AB}", std::nullopt}},
         4.0,
         {"F_{AB} + 4.00 = 0"}},
        {"unknowns only",
         {{0.6, "F_{AB}", std::nullopt}, {1.0, "F_{AD}", std::nullopt}},
         1e-12,
         {"0.600F_{AB} + F_{AD} = 0"}},
        {"nothing at all", {}, 0.0, {"0 = 0" + check}},
        {"a load alone", {}, -5.0, {"-5.00 = 0" + check}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = ts::balance(c.terms, c.ext);
        EXPECT_EQ(latex(lines), c.lines);
        for (const Equation& e : lines) {
            EXPECT_EQ(e.role, "substituted");
            EXPECT_FALSE(e.number.has_value());
        }
    }
    EXPECT_EQ(ts::eq_text({}, 0.0), "0 = 0");
    // A known force found as 23.57496 is printed 23.57 where it is found and
    // in the figures; at six figures it would go in as 23.5750, which reads
    // as 23.58, so it takes the figures that read as its printed value.
    EXPECT_EQ(ts::eq_text({{-1.0, "F_{FH}", 23.57496}, {0.654931, "F_{HK}", std::nullopt}}, 0.0, false, 6),
              "-(23.57496) + 0.654931F_{HK} = 0");
}

// The texts kept for one joint are those numbers::coef writes for each
// number, figures and decimals asked for, whatever was asked before: a
// number met again at other figures, or 0 after -0, is not given the text
// kept for another.
TEST(JointEquations, KeptTextsAreThoseOfEachNumber) {
    ts::CoefTexts texts;
    const std::vector<std::tuple<double, int, int>> asks{
        {23.57496, 2, 4}, {23.57496, 2, 6}, {23.57496, 3, 4}, {0.0, 2, 4}, {-0.0, 2, 4},
        {0.894427, 3, 4}, {-0.894427, 3, 4}, {23.57496, 2, 4}, {-0.0, 2, 4},
    };
    for (const auto& [v, decimals, digits] : asks) {
        SCOPED_TRACE(std::to_string(v) + " " + std::to_string(decimals) + " " + std::to_string(digits));
        EXPECT_EQ(texts(v, decimals, digits), solution::numbers::coef(v, decimals, digits));
    }
    // A joint's lines written with the texts its figures were found with
    // read as those written alone.
    const std::vector<ts::Term> xs{{-0.707107, "F_{AB}", 14.9869}, {1.0, "F_{AC}", std::nullopt}};
    const std::vector<ts::Term> ys{{0.707107, "F_{AB}", 14.9869}, {-1.0, "F_{AD}", std::nullopt}};
    core::OrderedMap<std::string, double> solved;
    solved.insert_or_assign("F_{AC}", -10.597);
    solved.insert_or_assign("F_{AD}", 5.5973);
    ts::CoefTexts shared;
    const int digits = ts::joint_digits({xs, ys}, {0.0, -5.0}, solved, &shared);
    EXPECT_EQ(digits, ts::joint_digits({xs, ys}, {0.0, -5.0}, solved));
    EXPECT_EQ(latex(ts::balance(xs, 0.0, digits, &shared)), latex(ts::balance(xs, 0.0, digits)));
    EXPECT_EQ(latex(ts::balance(ys, -5.0, digits, &shared)), latex(ts::balance(ys, -5.0, digits)));
}

TEST(JointEquations, NameListsAndAngles) {
    const ms::StructuralModel m = test_support::pratt_truss();
    const auto labels = solution::labels::make_labels(m);
    // Pratt letters: L0 A, L6 B, then by x, y: L1 C, U1 D, L2 E, U2 F, L3 G,
    // U3 H, …
    EXPECT_EQ(ts::join(ts::member_names({3, 8, 19}, labels), ", "), "EG, FH, FG");
    EXPECT_EQ(ts::join(ts::member_names({8, 19}, labels), " and "), "FH and FG");
    EXPECT_EQ(ts::join(ts::member_names({}, labels), ", "), "");
    // Kept joints by id (9, 1, 3, 8, 2, 1): ids 1, 2, 3, 8, 9 → A, C, E, D, F.
    EXPECT_EQ(ts::join(ts::kept_joint_names({9, 1, 3, 8, 2, 1}, labels), ", "), "A, C, E, D, F");
    const std::vector<tr::JointMember> members{{1, 0.8, 0.6, 36.8699, std::nullopt},
                                               {2, 0.0, -1.0, -90.0, std::nullopt},
                                               {7, 1.0, 0.0, 0.0, std::nullopt}};
    EXPECT_EQ(ts::angle_items(members, labels),
              (std::vector<std::string>{"AC at 36.9\u00B0", "CE at -90.0\u00B0", "DF at 0\u00B0"}));
}

// ---------------------------------------------------------------------------
// Joint free body

TEST(JointScene, LoadsGroupedRemainderAndReactions) {
    // Joint 1 (0, 0) pin, 2 (4, 0) roller, 3 (2, 2); loads at joint 3:
    // 10 and 5 kN straight down, 4 kN straight up, one of (1e-13, 0).
    const ms::StructuralModel m(
        {{1, 0, 0}, {2, 4, 0}, {3, 2, 2}},
        {ms::Member(1, 1, 2, "truss"), ms::Member(2, 1, 3, "truss"), ms::Member(3, 3, 2, "truss")},
        {ms::Support(1, "pin"), ms::Support(2, "roller")},
        {ms::NodalLoad(1, 3, 0.0, -10.0), ms::NodalLoad(2, 3, 0.0, -5.0),
         ms::NodalLoad(3, 3, 0.0, 4.0), ms::NodalLoad(4, 3, 1e-13, 0.0),
         ms::NodalLoad(5, 1, 0.0, -1.0)});
    AnalysisResult r{true, ""};
    r.reactions = {
        {1, "Rx", 0.0, std::nullopt}, {1, "Ry", -8.0, std::nullopt}, {2, "Rn", 5.0, 30.0}};
    Doc d(m, r);
    tr::JointEntry info;
    info.joint = 3;
    info.members = {{2, -0.7071, -0.7071, -135.0, std::nullopt}, {3, 0.7071, -0.7071, -45.0, 2.5}};
    info.unknowns = {2};
    // External load: the joint loads (0, −11) plus (3, −4) carried from
    // between joints.
    info.load = {3.0, -15.0};

    core::OrderedMap<int, double> known;
    known.insert_or_assign(3, 2.5);
    const auto scene = ts::joint_scene(*d.ctx, info, &known);
    const core::Value& joint = scene.get(sk::JOINT);
    EXPECT_EQ(joint.get(sk::NODE), core::Value("C"));
    const core::Value& forces = joint.get(sk::JOINT_FORCES);
    ASSERT_EQ(forces.size(), 4u);
    const auto& sym = d.ctx->lbl;
    const std::string p1 = solution::scenes::plain_sym(sym.at({"n", 1}));
    const std::string p2 = solution::scenes::plain_sym(sym.at({"n", 2}));
    const std::string p3 = solution::scenes::plain_sym(sym.at({"n", 3}));
    EXPECT_EQ(forces.at(0).repr(),
              "{'vec': [0.0, -1.0], 'text': '" + p1 + " + " + p2 + " = 15.00 kN', 'kind': 'load'}");
    EXPECT_EQ(forces.at(1).repr(), "{'vec': [0.0, 1.0], 'text': '" + p3 +
                                       " = 4.00 kN', 'kind': "
                                       "'load'}");
    EXPECT_EQ(forces.at(2).repr(), "{'vec': [1.0, 0.0], 'text': '3.00 kN', 'kind': 'load'}");
    EXPECT_EQ(forces.at(3).repr(), "{'vec': [0.0, -1.0], 'text': '4.00 kN', 'kind': 'load'}");

    const core::Value& members = joint.get(sk::MEMBERS);
    EXPECT_EQ(members.at(0).repr(),
              "{'member': 'AC', 'angle_deg': -135.0, 'known': None, 'value': None}");
    EXPECT_EQ(members.at(1).repr(),
              "{'member': 'BC', 'angle_deg': -45.0, 'known': 2.5, 'value': 2.5, 'text': '2.50 kN (T)'}");
    // Styles: the unknown highlighted, every other member faded; no
    // dimensions; the solved reactions drawn.
    EXPECT_EQ(drawn_style(scene, 0), core::Value("faded"));
    EXPECT_EQ(drawn_style(scene, 1), core::Value("highlight"));
    EXPECT_EQ(drawn_style(scene, 2), core::Value("faded"));
    EXPECT_EQ(scene.get(sk::DIMENSIONS).size(), 0u);

    // Reactions at joint 1: Ry −8 acts downward; Rx of 0 gives no arrow.
    info.joint = 1;
    info.load = {0.0, -1.0};
    const auto at1 = ts::joint_scene(*d.ctx, info, nullptr);
    const core::Value& f1 = at1.get(sk::JOINT).get(sk::JOINT_FORCES);
    ASSERT_EQ(f1.size(), 2u);
    EXPECT_EQ(f1.at(1).get(sk::TEXT), core::Value("Ay = 8.00 kN"));
    EXPECT_NEAR(f1.at(1).get(sk::VEC).at(0).as_number(), 0.0, 1e-15);
    EXPECT_EQ(f1.at(1).get(sk::VEC).at(1).as_number(), -1.0);
    EXPECT_EQ(at1.get(sk::JOINT).get(sk::MEMBERS).at(1).get(sk::VALUE), core::Value());
    // An inclined reaction points along its angle.
    info.joint = 2;
    info.load = {0.0, 0.0};
    const auto at2 = ts::joint_scene(*d.ctx, info, nullptr);
    const core::Value& f2 = at2.get(sk::JOINT).get(sk::JOINT_FORCES);
    ASSERT_EQ(f2.size(), 1u);
    EXPECT_NEAR(f2.at(0).get(sk::VEC).at(0).as_number(), std::sqrt(3.0) / 2.0, 1e-15);
    EXPECT_NEAR(f2.at(0).get(sk::VEC).at(1).as_number(), 0.5, 1e-15);
    EXPECT_EQ(f2.at(0).get(sk::KIND), core::Value("reaction"));
}

TEST(JointScene, MissingSymbolsAndQuietJoints) {
    // Loads without symbols share one arrow "P + P"; a joint with nothing
    // on it has no forces.
    const ms::StructuralModel m = test_support::four_joint_truss(0.0);
    AnalysisResult r{true, ""};
    Doc d(m, r);
    ms::StructuralModel::Fields f = m.fields();
    f.nodal_loads = {ms::NodalLoad(1, 2, 0.0, -1.0), ms::NodalLoad(2, 2, 0.0, -2.0)};
    const ms::StructuralModel loaded(f);
    Ctx ctx(loaded, d.cls, d.result, "student", d.ctx->labels, {});
    tr::JointEntry info;
    info.joint = 2;
    info.load = {0.0, -3.0};
    const auto s = ts::joint_scene(ctx, info, nullptr);
    EXPECT_EQ(s.get(sk::JOINT).get(sk::JOINT_FORCES).at(0).get(sk::TEXT),
              core::Value("P + P = 3.00 kN"));
    info.joint = 4;
    info.load = {0.0, 0.0};
    EXPECT_EQ(ts::joint_scene(ctx, info, nullptr).get(sk::JOINT).get(sk::JOINT_FORCES).size(), 0u);
}

// ---------------------------------------------------------------------------
// Method of joints

// The textbook example's labels: joints 1 … 4 A, B, C, D; members AB, BC,
// BD, AD, CD.
solution::labels::Labels example_labels() {
    solution::labels::Labels l;
    const char* joints[] = {"A", "B", "C", "D"};
    for (int k = 0; k < 4; ++k) l.node.insert_or_assign(k + 1, joints[k]);
    const char* members[] = {"AB", "BC", "BD", "AD", "CD"};
    for (int k = 0; k < 5; ++k) l.member.insert_or_assign(k + 1, members[k]);
    return l;
}

// A roof of slope 1 in 2: A (0, 0) pin, B (8, 0) roller, apex C (4, 2),
// 40 kN down at C.  By hand: the rafters' direction cosines are
// 2/√5 = 0.894427 and 1/√5 = 0.447214; at A, 0.447214·F_AC + 20 = 0 gives
// F_AC = −44.7214 kN and F_AB = 0.894427·44.7214 = 40.00 kN.  With the
// cosines to three decimals the page would read 0.447F_AC + 20.00 = 0,
// which gives −44.74, not the −44.72 printed under it.
TEST(JointsSections, DirectionCosinesCarryTheFiguresTheirForcesNeed) {
    const ms::StructuralModel model({{1, 0, 0}, {2, 8, 0}, {3, 4, 2}},
                                    {ms::Member(1, 1, 2, "truss"), ms::Member(2, 1, 3, "truss"),
                                     ms::Member(3, 2, 3, "truss")},
                                    {ms::Support(1, "pin"), ms::Support(2, "roller")},
                                    {ms::NodalLoad(1, 3, 0.0, -40.0)});
    const AnalysisResult r = tr::solve_joints(model, test_support::classification("truss"), {});
    ASSERT_TRUE(r.ok) << r.message;
    Doc d(model, r, "compact");
    const auto secs = msec::joints_sections(*d.ctx, 4);
    const Step& a = secs[2].steps.at(0);
    ASSERT_EQ(a.title, "Joint A");
    const auto lines = latex(a.equations);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "F_{AB} + 0.894427F_{AC} = 0"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "0.447214F_{AC} + 20.00 = 0"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "F_{AC} = -44.72\\ \\mathrm{kN}\\ \\Rightarrow\\ 44.72\\ \\mathrm{kN}\\ (C)"),
              lines.end())
        << ::testing::PrintToString(lines);
    // The next joint takes F_AC in with the figures of a coefficient.
    bool carried = false;
    for (const Step& st : secs[2].steps) {
        for (const auto& e : st.equations) carried = carried || e.latex.find("(-44.7214)") != std::string::npos;
    }
    EXPECT_TRUE(carried);
}

TEST(JointsSections, TheWorkedExampleLineByLine) {
    const ms::StructuralModel model = test_support::four_joint_truss();
    const AnalysisResult r = tr::solve_joints(model, test_support::classification("truss"), {});
    ASSERT_TRUE(r.ok) << r.message;
    Doc d(model, r, "student", example_labels());
    const auto secs = msec::joints_sections(*d.ctx, 4);
    ASSERT_EQ(secs.size(), 3u);
    EXPECT_EQ(secs[0].key, "reactions");
    EXPECT_EQ(numbered(secs[0]), 3);
    EXPECT_EQ(secs[1].key, "zero_force");
    EXPECT_EQ(secs[1].heading, "STEP 5 " + EM + " Zero-Force Members");
    EXPECT_EQ(secs[2].key, "joints");
    EXPECT_EQ(secs[2].heading, "STEP 6 " + EM + " Method of Joints");

    ASSERT_EQ(secs[1].steps.size(), 1u);
    const Step& zf = secs[1].steps[0];
    EXPECT_EQ(zf.title, "Zero-force member BD");
    EXPECT_EQ(zf.explanation,
              "At joint B, members AB and BC are collinear and no external load or reaction acts. "
              "Therefore member BD is a zero-force member.");
    ASSERT_TRUE(zf.figure.has_value());
    EXPECT_EQ(zf.figure->kind, "structure");
    EXPECT_EQ(zf.figure->caption.substr(zf.figure->caption.find(". ") + 2),
              "Zero-force member BD.");

    const auto& steps = secs[2].steps;
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].title, "Joint A");
    EXPECT_EQ(steps[0].explanation,
              "Joint A has 2 unknown forces (AB, AD). Each unknown is drawn as tension, pulling "
              "away from the joint; a negative answer means compression. Member angles from +x: "
              "AB at 0\u00B0, AD at 53.1\u00B0. The reaction drawn: Ay = 5.00 kN.");
    EXPECT_EQ(
        latex(steps[0].equations),
        (std::vector<std::string>{
            "\\sum F_x = 0", "F_{AB} + 0.600F_{AD} = 0", "\\sum F_y = 0", "0.800F_{AD} + 5.00 = 0",
            "F_{AB} = 3.75\\ \\mathrm{kN}\\ \\Rightarrow\\ 3.75\\ \\mathrm{kN}\\ (T)",
            "F_{AD} = -6.25\\ \\mathrm{kN}\\ \\Rightarrow\\ 6.25\\ \\mathrm{kN}\\ (C)"}));
    EXPECT_EQ(numbers_of(steps[0].equations),
              (std::vector<std::optional<int>>{4, std::nullopt, 5, std::nullopt, std::nullopt,
                                               std::nullopt}));
    EXPECT_EQ(steps[0].equations[4].role, "result");

    EXPECT_EQ(steps[1].title, "Joint D");
    EXPECT_NE(steps[1].explanation.find("Joint D has one unknown force (CD)."), std::string::npos);
    EXPECT_NE(
        steps[1].explanation.find(
            "Member angles from +x: BD at -90.0\u00B0, AD at -126.9\u00B0, CD at -53.1\u00B0."),
        std::string::npos);
    EXPECT_EQ(
        latex(steps[1].equations),
        (std::vector<std::string>{
            "\\sum F_x = 0", "-0.600F_{AD} + 0.600F_{CD} = 0", "-0.600(-6.25) + 0.600F_{CD} = 0",
            "\\sum F_y = 0", "-F_{BD} - 0.800F_{AD} - 0.800F_{CD} - 10.00 = 0",
            "-(0) - 0.800(-6.25) - 0.800F_{CD} - 10.00 = 0",
            "F_{CD} = -6.25\\ \\mathrm{kN}\\ \\Rightarrow\\ 6.25\\ \\mathrm{kN}\\ (C)"}));
    EXPECT_EQ(steps[1].equations[0].number, 6);
    EXPECT_EQ(steps[1].equations[3].number, 7);

    EXPECT_EQ(steps[2].title, "Joint C");
    const auto c_lines = latex(steps[2].equations);
    ASSERT_GE(c_lines.size(), 7u);
    EXPECT_EQ(c_lines[4], "0.800F_{CD} + 5.00 = 0");
    EXPECT_EQ(c_lines[5], "0.800(-6.25) + 5.00 = 0\\quad \\mathrm{(check)}");

    // Figures: one for the zero-force member, then one per joint after its
    // two equation numbers.
    ASSERT_TRUE(steps[2].figure.has_value());
    EXPECT_EQ(steps[2].figure->kind, "joint_fbd");
    EXPECT_EQ(steps[2].figure->caption,
              "Figure " + std::to_string(d.ctx->fig_no) + ". Free-body diagram of joint C.");
    // Joint D's free body knows BD (0) and AD (−6.25) but not CD.
    const core::Value& dm = steps[1].figure->scene.get(sk::JOINT).get(sk::MEMBERS);
    EXPECT_EQ(dm.at(0).get(sk::VALUE), core::Value(0.0));
    EXPECT_NEAR(dm.at(1).get(sk::VALUE).as_number(), -6.25, 1e-12);
    EXPECT_EQ(dm.at(2).get(sk::VALUE), core::Value());
    EXPECT_EQ(d.ctx->eq_no, 3 + 6);
}

TEST(JointsSections, CompactModeDrawsNoFigureAndKeepsTheNumbers) {
    const ms::StructuralModel model = test_support::four_joint_truss();
    const AnalysisResult r = tr::solve_joints(model, test_support::classification("truss"), {});
    Doc student(model, r, "student", example_labels());
    Doc compact(model, r, "compact", example_labels());
    const auto a = msec::joints_sections(*student.ctx, 1);
    const int figs_before = compact.ctx->fig_no;
    const auto b = msec::joints_sections(*compact.ctx, 1);
    EXPECT_EQ(student.ctx->eq_no, compact.ctx->eq_no);
    for (std::size_t s = 1; s < 3; ++s) {
        ASSERT_EQ(a[s].steps.size(), b[s].steps.size());
        for (std::size_t k = 0; k < a[s].steps.size(); ++k) {
            EXPECT_FALSE(b[s].steps[k].figure.has_value());
            EXPECT_EQ(a[s].steps[k].equations, b[s].steps[k].equations);
        }
    }
    // The reactions section draws its own figures (the summary); the joint
    // sections draw none.
    int reaction_figs = 0;
    for (const Step& st : b[0].steps) reaction_figs += st.figure ? 1 : 0;
    EXPECT_EQ(compact.ctx->fig_no, figs_before + reaction_figs);
}

TEST(JointsSections, EmptyRecordAndRemainingMembers) {
    const ms::StructuralModel model = test_support::four_joint_truss();
    AnalysisResult r = tr::solve_joints(model, test_support::classification("truss"), {});
    AnalysisResult bare = r;
    bare.record = solver::result::empty_record();
    Doc d(model, bare);
    auto secs = msec::joints_sections(*d.ctx, 2);
    ASSERT_EQ(secs.size(), 3u);
    ASSERT_EQ(secs[1].steps.size(), 1u);
    EXPECT_EQ(secs[1].steps[0].title, "Zero-force members");
    EXPECT_EQ(secs[1].steps[0].explanation,
              "No joint satisfies the zero-force member rules, so every member may carry force.");
    EXPECT_TRUE(secs[2].steps.empty());

    // A record whose members were left to the simultaneous solution.
    tr::JointsRecord rec;
    rec.simultaneous = {4, 5};
    r.record = rec.to_value();
    Doc e(model, r, "student", example_labels());
    secs = msec::joints_sections(*e.ctx, 2);
    ASSERT_EQ(secs[2].steps.size(), 1u);
    const Step& st = secs[2].steps[0];
    EXPECT_EQ(st.title, "Remaining members");
    EXPECT_EQ(st.explanation,
              "No remaining joint has only two unknown forces, so the remaining joint equations "
              "are solved together as one system for AD, CD.");
    EXPECT_EQ(latex(st.equations), (std::vector<std::string>{"F_{AD} = -6.25\\ \\mathrm{kN}",
                                                             "F_{CD} = -6.25\\ \\mathrm{kN}"}));
    EXPECT_FALSE(st.figure.has_value());

    // A joint entry without "external" stops the build.
    core::Value broken = tr::solve_joints(model, test_support::classification("truss"), {}).record;
    broken.get("sequence").at(0).as_map().erase("external");
    r.record = broken;
    Doc f(model, r);
    EXPECT_THROW(msec::joints_sections(*f.ctx, 2), core::KeyError);
}

TEST(JointsSections, UsDisplayWorksTheJointsInKip) {
    const UnitsGuard us("US");
    const ms::StructuralModel model = test_support::four_joint_truss();
    const AnalysisResult r = tr::solve_joints(model, test_support::classification("truss"), {});
    Doc d(model, r, "student", example_labels());
    const auto secs = msec::joints_sections(*d.ctx, 1);
    // By hand in kip: the reaction 5 kN = 1.12404 kip, the load 10 kN =
    // 2.24809 kip; F_AB = 3.75 kN = 0.84 kip, F_AD = −6.25 kN = −1.41 kip.
    // The lines carry the figures of coefficients: 0.800F_AD + 1.12404 = 0
    // gives −1.40505, which reads −1.41 (1.12 would give −1.40).
    const auto& steps = secs[2].steps;
    EXPECT_EQ(latex(steps[0].equations),
              (std::vector<std::string>{
                  "\\sum F_x = 0", "F_{AB} + 0.600F_{AD} = 0", "\\sum F_y = 0",
                  "0.800F_{AD} + 1.12404 = 0",
                  "F_{AB} = 0.84\\ \\mathrm{kip}\\ \\Rightarrow\\ 0.84\\ \\mathrm{kip}\\ (T)",
                  "F_{AD} = -1.41\\ \\mathrm{kip}\\ \\Rightarrow\\ 1.41\\ \\mathrm{kip}\\ (C)"}));
    EXPECT_EQ(latex(steps[1].equations).at(5), "-(0) - 0.800(-1.40506) - 0.800F_{CD} - 2.24809 = 0");
    // The joint's free body labels its forces in kip as well.
    const core::Value& fa = steps[0].figure->scene.get(sk::JOINT).get(sk::JOINT_FORCES);
    ASSERT_EQ(fa.size(), 1u);
    EXPECT_EQ(fa.at(0).get(sk::TEXT), core::Value("Ay = 1.12 kip"));
}

// ---------------------------------------------------------------------------
// Method of sections

TEST(TrussCutSections, PrattDefaultCut) {
    const ms::StructuralModel model = test_support::pratt_truss();
    const AnalysisResult r = tr::solve_sections(model, test_support::classification("truss"), {});
    ASSERT_TRUE(r.ok) << r.message;
    Doc d(model, r, "compact");
    const auto secs = msec::truss_cut_sections(*d.ctx, 3);
    ASSERT_EQ(secs.size(), 3u);
    EXPECT_EQ(secs[1].key, "sections");
    EXPECT_EQ(secs[1].heading, "STEP 4 " + EM + " Method of Sections");
    EXPECT_EQ(secs[2].key, "remaining");
    EXPECT_EQ(secs[2].heading, "STEP 5 " + EM + " Remaining Members");

    const auto& steps = secs[1].steps;
    ASSERT_EQ(steps.size(), 4u);
    // L2L3 = EG, U2U3 = FH, U2L3 = FG; kept joints L0, L1, L2, U1, U2 by id.
    EXPECT_EQ(steps[0].title, "Pass a section");
    // The two parts are named, each by its joints.
    EXPECT_EQ(steps[0].explanation,
              "An imaginary cut passes through members EG, FH, FG, dividing the truss into two "
              "parts: one with joints A, C, E, D, F, the other with joints G, I, K, B, H, J, L. "
              "The portion containing joints A, C, E, D, F is kept because it carries fewer "
              "forces: 3 forces (P1, P2, Ay) against 4 forces (P3, P4, P5, By) on the other part. "
              "The cut member forces are assumed to be tension. The reaction drawn: "
              "Ay = 50.00 kN.");  // half the five 20 kN loads; Ax = 0 draws no arrow
    ASSERT_TRUE(steps[0].figure.has_value());  // also in the compact mode
    const auto& fig = *steps[0].figure;
    EXPECT_EQ(fig.kind, "truss_cut");
    EXPECT_EQ(fig.caption.substr(fig.caption.find(". ") + 2),
              "Section through members EG, FH, FG; the kept portion is drawn in full.");
    EXPECT_EQ(fig.scene.get(sk::TRUSS_CUT).repr(),
              "{'members': ['EG', 'FH', 'FG'], 'side': ['A', 'C', 'E', 'D', 'F']}");
    EXPECT_EQ(drawn_style(fig.scene, 0), core::Value("normal"));  // L0L1
    EXPECT_EQ(drawn_style(fig.scene, 2), core::Value("cut"));     // L2L3
    EXPECT_EQ(drawn_style(fig.scene, 3), core::Value("faded"));   // L3L4
    // Its lengths: the moment equations take their arms along the panels
    // and the depth.
    EXPECT_GT(fig.scene.get(sk::DIMENSIONS).size(), 0u);
    // The figure shows the whole truss: A's and B's reactions and every
    // load; the reactions of the discarded part by name only, so that the
    // values written are those the equations take (A's).
    {
        std::map<std::string, std::string> reacting;
        std::set<std::string> loaded;
        for (const core::Value& r : fig.scene.get(sk::REACTIONS).as_list())
            reacting[r.get(sk::NODE).as_text()] += r.get(sk::LABEL).as_text() + ";";
        for (const core::Value& l : fig.scene.get(sk::LOADS).as_list()) loaded.insert(l.get(sk::NODE).as_text());
        EXPECT_EQ(reacting.size(), 2u);
        EXPECT_NE(reacting["A"].find("Ay = 50.00 kN"), std::string::npos) << reacting["A"];
        EXPECT_EQ(reacting["B"].find(" = "), std::string::npos) << reacting["B"];
        EXPECT_EQ(loaded.size(), 5u);
    }

    EXPECT_EQ(steps[1].title, "Force in member EG");
    EXPECT_EQ(steps[1].explanation,
              "Taking moments about joint F, where members FH and FG meet, eliminates their "
              "forces, so FEG is found directly. Counter-clockwise moments are taken as positive.");
    // About F (8, 3): A_y = 50 up at 8 m to the left, 20 kN down at C 4 m
    // to the left, the load at E on the centre's vertical; F_EG pulls E
    // (3 m below F) to the right: −400 + 80 + 3F = 0, F = 106.67.
    EXPECT_EQ(latex(steps[1].equations),
              (std::vector<std::string>{"\\sum M_{F} = 0",
                                        "-50.00(8.00) + 20.00(4.00) + F_{EG}(3.00) = 0",
                                        "F_{EG} = 106.67\\ \\mathrm{kN}"}));
    EXPECT_EQ(steps[1].equations[1].role, "substituted");
    EXPECT_EQ(steps[1].answer, "F_{EG} = 106.67\\ \\mathrm{kN}\\ (T)");
    EXPECT_EQ(steps[2].explanation,
              "Taking moments about joint G, where members EG and FG meet, eliminates their "
              "forces, so FFH is found directly. Counter-clockwise moments are taken as positive.");
    EXPECT_EQ(steps[2].answer, "F_{FH} = 120.00\\ \\mathrm{kN}\\ (C)");
    // About G (12, 0): −600 + 160 + 80 − 3F = 0, F = −120 (F_FH pulls F,
    // 3 m above G, to the right: clockwise).
    EXPECT_EQ(latex(steps[2].equations),
              (std::vector<std::string>{"\\sum M_{G} = 0",
                                        "-50.00(12.00) + 20.00(8.00) + 20.00(4.00) - F_{FH}(3.00) = 0",
                                        "F_{FH} = -120.00\\ \\mathrm{kN}"}));
    EXPECT_EQ(steps[3].explanation,
              "The other cut members are parallel, so forces perpendicular to them, here the vertical "
              "forces (upward positive), are summed.");
    // Across the horizontal chords: A_y = 50 up, 20 kN down at C and at E,
    // and F_FG pulls F toward G (4 m right, 3 m down): 50 − 40 − 0.6F = 0,
    // F = 16.67.
    EXPECT_EQ(latex(steps[3].equations),
              (std::vector<std::string>{"\\sum F_y = 0", "50.00 - 20.00 - 20.00 - 0.600F_{FG} = 0",
                                        "F_{FG} = 16.67\\ \\mathrm{kN}"}));
    EXPECT_EQ(steps[3].answer, "F_{FG} = 16.67\\ \\mathrm{kN}\\ (T)");
    const int first = *steps[1].equations[0].number;
    EXPECT_EQ(steps[2].equations[0].number, first + 1);
    EXPECT_EQ(steps[3].equations[0].number, first + 2);
    EXPECT_FALSE(steps[1].equations[1].number.has_value());
    EXPECT_FALSE(steps[3].equations[1].number.has_value());

    // The 18 members the cut leaves, joint by joint: each force stated
    // once, under the two sums of the joint that gives it.
    const auto& rest = secs[2].steps;
    ASSERT_GE(rest.size(), 2u);
    EXPECT_EQ(rest[0].title, "Remaining member forces");
    EXPECT_TRUE(rest[0].equations.empty());
    std::multiset<std::string> stated;
    for (const Step& st : rest) {
        EXPECT_EQ(st.modes, solution::schema::DETAIL_MODES) << st.title;
        if (&st == &rest[0]) continue;
        EXPECT_EQ(st.title.substr(0, 6), "Joint ") << st.title;
        ASSERT_GE(st.equations.size(), 3u) << st.title;
        EXPECT_EQ(st.equations[0].latex, "\\sum F_x = 0");
        for (const Equation& e : st.equations)
            if (e.role == "result") stated.insert(e.latex.substr(0, e.latex.find(" = ")));
    }
    std::multiset<std::string> expected;
    const std::vector<int> cut = tr::SectionsRecord::from_value(r.record).cut;
    for (const auto& m : model.members())
        if (std::find(cut.begin(), cut.end(), m.id()) == cut.end())
            expected.insert("F_{" + d.ctx->labels.m(m.id()) + "}");
    ASSERT_EQ(expected.size(), 18u);
    EXPECT_EQ(stated, expected);
    // Joint A first (a reaction acts there): A_y = 50 up; F_AD · 0.6 + 50
    // = 0 and F_AC + 0.8 F_AD = 0.
    EXPECT_EQ(rest[1].title, "Joint A");
    EXPECT_EQ(latex(rest[1].equations).back(),
              "F_{AD} = -83.33\\ \\mathrm{kN}\\ \\Rightarrow\\ 83.33\\ \\mathrm{kN}\\ (C)");
    const std::vector<std::string> at_a = latex(rest[1].equations);
    EXPECT_NE(std::find(at_a.begin(), at_a.end(),
                        "F_{AC} = 66.67\\ \\mathrm{kN}\\ \\Rightarrow\\ 66.67\\ \\mathrm{kN}\\ (T)"),
              at_a.end());
}

// The K truss (test_support::k_truss) by sections, its own cut: a panel of
// four bars, the fourth equation from the panel's middle joint.  Letters:
// A = L0, E = L1, G = U1, I = U2, F = M1; EH = L1L2, GI = U1U2, FI = M1U2,
// FH = M1L2.  By hand: joint F across its vertical pieces EF, FG:
// 0.832 F_FI + 0.832 F_FH = 0; the kept portion's vertical sum:
// 0.555 F_FI − 0.555 F_FH + 45 − 30 = 0; so F_FI = −13.52, F_FH = 13.52.
// Moments about A (where EH and FI's line meet): −4 F_GI − (13.521)(12/√13)
// − 30·3 = 0, F_GI = −33.75; about I (GI and FI): 4 F_EH + 45 − 45·6 +
// 30·3 = 0, F_EH = 33.75.  Every moment line holds every force with an arm.
TEST(TrussCutSections, KPanelCutOfFourBarsWithItsMiddleJoint) {
    const ms::StructuralModel model = test_support::k_truss();
    const AnalysisResult r = tr::solve_sections(model, test_support::classification("truss"), {});
    ASSERT_TRUE(r.ok) << r.message;
    Doc d(model, r);
    const auto secs = msec::truss_cut_sections(*d.ctx, 3);
    const auto& steps = secs.at(1).steps;
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].explanation,
              "An imaginary cut passes through members EH, GI, FI, FH, dividing the truss into two "
              "parts: one with joints A, E, D, G, C, F, the other with joints B, H, J, I, L, N, "
              "K, M. The portion containing joints A, E, D, G, C, F is kept because it carries "
              "fewer forces: 2 forces (P1, Ay) against 3 forces (P2, P3, By) on the other part. "
              "The cut member forces are assumed to be tension. The cut crosses "
              "four members while the kept portion gives three equations; joint F gives the "
              "fourth: its other members EF and FG lie on one line, so its forces across that "
              "line hold cut members only. The reaction drawn: Ay = 45.00 kN.");  // half of 3 × 30 kN
    EXPECT_EQ(steps[1].title, "Forces in members FI and FH");
    EXPECT_EQ(latex(steps[1].equations),
              (std::vector<std::string>{"\\sum F_x = 0\\quad \\mathrm{(joint\\ F)}",
                                        "0.83205F_{FI} + 0.83205F_{FH} = 0",
                                        "\\sum F_y = 0\\quad \\mathrm{(kept\\ portion)}",
                                        "0.5547F_{FI} - 0.5547F_{FH} + 15.00 = 0",
                                        "F_{FI} = -13.52\\ \\mathrm{kN}",
                                        "F_{FH} = 13.52\\ \\mathrm{kN}"}));
    EXPECT_EQ(steps[1].answer,
              "F_{FI} = 13.52\\ \\mathrm{kN}\\ (C),\\quad F_{FH} = 13.52\\ \\mathrm{kN}\\ (T)");
    // The chords, one moment equation each: title, governing, substituted,
    // result, answer.
    const std::vector<std::vector<std::string>> chords{
        {"Force in member GI", "\\sum M_{A} = 0", "-F_{GI}(4.00) - (13.521)(3.328) - 30.00(3.00) = 0",
         "F_{GI} = -33.75\\ \\mathrm{kN}", "F_{GI} = 33.75\\ \\mathrm{kN}\\ (C)"},
        {"Force in member EH", "\\sum M_{I} = 0",
         "F_{EH}(4.00) + (13.521)(3.328) - 45.00(6.00) + 30.00(3.00) = 0",
         "F_{EH} = 33.75\\ \\mathrm{kN}", "F_{EH} = 33.75\\ \\mathrm{kN}\\ (T)"}};
    for (std::size_t c = 0; c < chords.size(); ++c) {
        const Step& st = steps[2 + c];
        const auto lines = latex(st.equations);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ((std::vector<std::string>{st.title, lines[0], lines[1], lines.back(), st.answer.value_or("")}),
                  chords[c]);
    }
    // Numbered in order after the reactions' three.
    std::vector<int> numbers;
    for (std::size_t k = 1; k < steps.size(); ++k) {
        for (const Equation& e : steps[k].equations) {
            if (e.number) numbers.push_back(*e.number);
        }
    }
    EXPECT_EQ(numbers, (std::vector<int>{4, 5, 6, 7}));
}

TEST(TrussCutSections, UsDisplayWorksTheCutInKipAndFeet) {
    const UnitsGuard us("US");
    const ms::StructuralModel model = test_support::pratt_truss();
    const AnalysisResult r = tr::solve_sections(model, test_support::classification("truss"), {});
    ASSERT_TRUE(r.ok) << r.message;
    Doc d(model, r, "compact");
    const auto secs = msec::truss_cut_sections(*d.ctx, 3);
    ASSERT_EQ(secs.size(), 3u);
    const auto& steps = secs[1].steps;
    ASSERT_EQ(steps.size(), 4u);
    // 106.67 kN = 23.98 kip, 120 kN = 26.98 kip, 66.67 kN = 14.99 kip.
    // 50 kN = 11.2404 kip, 20 kN = 4.4962 kip; 8 m = 26.2467 ft, 4 m =
    // 13.1234 ft, 3 m = 9.8425 ft.  Converted factors take three decimals:
    // (295.016 − 59.001)/9.843 = 23.978, the 23.98 printed below (two
    // decimals would give 23.985).
    EXPECT_EQ(steps[1].equations.at(1).latex,
              "-11.240(26.247) + 4.496(13.123) + F_{EG}(9.843) = 0");
    EXPECT_EQ(steps[1].equations.at(2).latex, "F_{EG} = 23.98\\ \\mathrm{kip}");
    EXPECT_EQ(steps[2].equations.at(2).latex, "F_{FH} = -26.98\\ \\mathrm{kip}");
    // Joint A, the first of the members the cut leaves.
    ASSERT_GE(secs[2].steps.size(), 2u);
    const std::vector<std::string> at_a = latex(secs[2].steps[1].equations);
    EXPECT_NE(std::find(at_a.begin(), at_a.end(),
                        "F_{AC} = 14.99\\ \\mathrm{kip}\\ \\Rightarrow\\ 14.99\\ \\mathrm{kip}\\ (T)"),
              at_a.end());
}

TEST(TrussCutSections, ZeroForceMarkAllMembersCutAndMissingKeys) {
    // The four-joint truss cut through 1 and 4 with no load: two steps,
    // both summing forces, empty state marks.
    const ms::StructuralModel model = test_support::four_joint_truss(0.0);
    tr::SectionsRecord rec;
    rec.cut = {1, 4};
    rec.side = {1};
    rec.equations = {{1, std::nullopt, {4}}, {4, std::nullopt, {1}}};
    rec.values.insert_or_assign(1, 1e-9);
    rec.values.insert_or_assign(4, -1e-9);
    AnalysisResult r{true, ""};
    r.reactions = {
        {1, "Rx", 0.0, std::nullopt}, {1, "Ry", 0.0, std::nullopt}, {3, "Rn", 0.0, 90.0}};
    for (int id = 1; id <= 5; ++id) r.axial.insert_or_assign(id, 0.0);
    r.record = rec.to_value();
    Doc d(model, r);
    auto secs = msec::truss_cut_sections(*d.ctx, 1);
    EXPECT_EQ(secs[1].steps[1].answer, "F_{AC} = 0\\ \\mathrm{kN}\\ ");
    EXPECT_EQ(secs[1].steps[2].answer, "F_{AD} = 0\\ \\mathrm{kN}\\ ");
    EXPECT_EQ(secs[1].steps[1].equations[0].latex, "\\sum F_{\\perp} = 0");

    // Every member cut: no "remaining" section.
    rec.cut = {1, 2, 3, 4, 5};
    rec.equations.clear();
    r.record = rec.to_value();
    Doc all(model, r);
    EXPECT_EQ(msec::truss_cut_sections(*all.ctx, 1).size(), 2u);

    // A target without a value is a lookup error.
    rec.cut = {1, 4};
    rec.equations = {{2, std::nullopt, {}}};
    r.record = rec.to_value();
    Doc missing(model, r);
    EXPECT_THROW(msec::truss_cut_sections(*missing.ctx, 1), core::KeyError);
}

TEST(TrussCutSections, MomentCentreOffTheJointsIsInTheModelAxesAndDisplayUnits) {
    // Centres handed in by the record: one on joint D (3, 4), one below the
    // span at (7.5, -2) where no joint stands.  7.5 m = 24.61 ft, 2 m =
    // 6.56 ft.
    const ms::StructuralModel model = test_support::four_joint_truss();
    tr::SectionsRecord rec;
    rec.cut = {2, 3, 4};
    rec.side = {1, 2};
    rec.equations = {{2, std::pair{3.0, 4.0}, {3, 4}}, {3, std::pair{7.5, -2.0}, {2, 4}}};
    rec.values.insert_or_assign(2, 3.75);
    rec.values.insert_or_assign(3, 0.0);
    AnalysisResult r{true, ""};
    r.reactions = {{1, "Rx", 0.0, std::nullopt}, {1, "Ry", 5.0, std::nullopt}, {3, "Rn", 5.0, 90.0}};
    for (int id = 1; id <= 5; ++id) r.axial.insert_or_assign(id, 0.0);
    r.record = rec.to_value();
    const struct {
        const char* system;
        const char* point;
    } cases[] = {{"SI", "(7.50 m, -2.00 m)"}, {"US", "(24.61 ft, -6.56 ft)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.system);
        const UnitsGuard units(c.system);
        Doc d(model, r, "student", example_labels());
        const auto secs = msec::truss_cut_sections(*d.ctx, 1);
        const std::string joint = secs[1].steps[1].explanation;
        const std::string off = secs[1].steps[2].explanation;
        EXPECT_EQ(joint.substr(0, joint.find(" eliminates")),
                  "Taking moments about joint " + d.ctx->labels.n(4) + ", where members " +
                      d.ctx->labels.m(3) + " and " + d.ctx->labels.m(4) + " meet,");
        EXPECT_EQ(off.substr(0, off.find(" of members")),
                  std::string("Taking moments about the intersection point ") + c.point);
        EXPECT_EQ(off.find('_'), std::string::npos) << off;
    }
}

// ---------------------------------------------------------------------------
// Tension coefficients and equilibrium matrix

// 3-4-5 truss: A (0, 0) pin, B (8, 0) roller, C (4, 3), 10 kN down at C.
// By hand: A_y = B_y = 5, AC = BC = −5/0.6 = −8.33, AB = 8.33·0.8 = 6.67.
ms::StructuralModel triangle() {
    return ms::StructuralModel(
        {{1, 0, 0}, {2, 8, 0}, {3, 4, 3}},
        {ms::Member(1, 1, 2, "truss"), ms::Member(2, 1, 3, "truss"), ms::Member(3, 2, 3, "truss")},
        {ms::Support(1, "pin"), ms::Support(2, "roller")}, {ms::NodalLoad(1, 3, 0.0, -10.0)});
}

TEST(TensionSections, EquationsAndTable) {
    const AnalysisResult r =
        tr::solve_tension_coefficients(triangle(), test_support::classification("truss"), {});
    ASSERT_TRUE(r.ok) << r.message;
    Doc d(triangle(), r, "compact");
    const auto secs = msec::tension_sections(*d.ctx, 3);
    ASSERT_EQ(secs.size(), 2u);
    EXPECT_EQ(numbered(secs[0]), 3);
    EXPECT_EQ(secs[1].key, "tension_coefficients");
    EXPECT_EQ(secs[1].heading, "STEP 4 " + EM + " Tension Coefficients");
    ASSERT_EQ(secs[1].steps.size(), 1u);
    const Step& st = secs[1].steps[0];
    EXPECT_EQ(st.title, "Tension coefficients");
    EXPECT_EQ(latex(st.equations), (std::vector<std::string>{"\\sum t_{ij}(x_j - x_i) + P_x = 0",
                                                             "\\sum t_{ij}(y_j - y_i) + P_y = 0",
                                                             "F_{ij} = t_{ij} L_{ij}"}));
    EXPECT_EQ(numbers_of(st.equations), (std::vector<std::optional<int>>{4, 5, std::nullopt}));
    ASSERT_TRUE(st.table.has_value());
    EXPECT_EQ(st.table->repr(),
              "{'columns': ['Member', '\u0394x (m)', '\u0394y (m)', 'L (m)', 't (kN/m)', "
              "'F (kN)', 'T/C'], 'rows': [['AB', '8.00', '0', '8.00', '0.833333', '6.67', 'T'], "
              "['AC', '4.00', '3.00', '5.00', '-1.66667', '-8.33', 'C'], ['BC', '-4.00', '3.00', "
              "'5.00', '-1.66667', '-8.33', 'C']], 'caption': 'Tension coefficients and member "
              "forces.'}");
    {
        // In US units by hand: AB = 8 m = 26.2467 ft carries 6.6667 kN =
        // 1.49873 kip, so t = 1.49873 / 26.2467 = 0.0571015 kip/ft.
        test_support::UnitsGuard us("US");
        Doc u(triangle(), r, "compact");
        const auto us_secs = msec::tension_sections(*u.ctx, 3);
        const core::Value& t = *us_secs[1].steps[0].table;
        EXPECT_EQ(t.get("columns").at(4).as_text(), "t (kip/ft)");
        const core::Value::List& ab = t.get("rows").at(0).as_list();
        EXPECT_EQ(ab[3].as_text(), "26.2467");
        EXPECT_EQ(ab[4].as_text(), "0.0571015");
        EXPECT_EQ(ab[5].as_text(), "1.50");
    }

    AnalysisResult no_table = r;
    no_table.record.as_map().erase("table");
    Doc e(triangle(), no_table);
    try {
        (void)msec::tension_sections(*e.ctx, 1);
        FAIL() << "expected a lookup error";
    } catch (const core::KeyError& err) {
        EXPECT_NE(std::string(err.what()).find("table"), std::string::npos);
    }
}

TEST(EqMatrixSections, JointEquationsAndResults) {
    const AnalysisResult r =
        tr::solve_equilibrium_matrix(triangle(), test_support::classification("truss"), {});
    ASSERT_TRUE(r.ok) << r.message;
    Doc d(triangle(), r);
    const auto secs = msec::eqmatrix_sections(*d.ctx, 2);
    ASSERT_EQ(secs.size(), 2u);
    EXPECT_EQ(secs[1].heading, "STEP 3 " + EM + " Equilibrium Matrix");
    EXPECT_EQ(
        latex(secs[1].steps[0].equations),
        // The known forces at each joint are written as numbers: A_y = B_y
        // = 5 up, 10 kN down at C; A_x = 0 leaves no term.
        (std::vector<std::string>{"\\mathrm{Joint\\ A}\\ (x):\\ F_{AB} + 0.800F_{AC} = 0",
                                  "\\mathrm{Joint\\ A}\\ (y):\\ 0.600F_{AC} + 5.00 = 0",
                                  "\\mathrm{Joint\\ B}\\ (x):\\ -F_{AB} - 0.800F_{BC} = 0",
                                  "\\mathrm{Joint\\ B}\\ (y):\\ 0.600F_{BC} + 5.00 = 0",
                                  "\\mathrm{Joint\\ C}\\ (x):\\ -0.800F_{AC} + 0.800F_{BC} = 0",
                                  "\\mathrm{Joint\\ C}\\ (y):\\ -0.600F_{AC} - 0.600F_{BC} - "
                                  "10.00 = 0"}));
    EXPECT_EQ(secs[1].steps[0].explanation,
              "Two equilibrium equations (\u03A3Fx = 0, \u03A3Fy = 0) are written at every joint with the "
              "member forces assumed tensile and the loads and reactions found above as numbers. Together "
              "they form [A]{F} + {P} = {0}, {P} holding the known joint forces.");
    EXPECT_EQ(
        latex(secs[1].steps[1].equations),
        (std::vector<std::string>{"F_{AB} = 6.67\\ \\mathrm{kN}", "F_{AC} = -8.33\\ \\mathrm{kN}",
                                  "F_{BC} = -8.33\\ \\mathrm{kN}"}));
    EXPECT_EQ(numbered(secs[1]), 0);

    const UnitsGuard us("US");
    Doc c(triangle(), r, "compact");
    const auto compact = msec::eqmatrix_sections(*c.ctx, 2);
    EXPECT_TRUE(compact[1].steps[0].equations.empty());
    EXPECT_EQ(compact[1].steps[0].title, "Joint equations");
    // 6.67 kN / 4.448222 = 1.50 kip.
    EXPECT_EQ(compact[1].steps[1].equations[0].latex, "F_{AB} = 1.50\\ \\mathrm{kip}");
}

// ---------------------------------------------------------------------------
// The whole document: the Warren truss by the method of sections with the
// student's cut DF, EG, EF.

TEST(TrussDocument, WarrenBySectionsWithTheStudentsCut) {
    const ms::StructuralModel model = test_support::warren_truss();
    const auto cls = test_support::classification("truss", 0);
    solver::methods::AnalysisOptions opts;
    opts.section_cut = std::vector<int>{2, 6, 11};  // DF, EG, EF
    const AnalysisResult r =
        solver::methods::run(model, cls, "method_of_sections", std::nullopt, opts);
    ASSERT_TRUE(r.ok) << r.message;
    const auto doc = solution::builder::build(model, cls, r, "student");
    const Section* s = doc.section("sections");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->steps.size(), 4u);
    EXPECT_EQ(s->steps[1].answer, "F_{DF} = 112.50\\ \\mathrm{kN}\\ (T)");
    EXPECT_EQ(s->steps[1].explanation,
              "Taking moments about joint E, where members EG and EF meet, eliminates their "
              "forces, so FDF is found directly. Counter-clockwise moments are taken as positive.");
    EXPECT_EQ(s->steps[1].equations[0].latex, "\\sum M_{E} = 0");
    EXPECT_EQ(s->steps[2].answer, "F_{EG} = 126.00\\ \\mathrm{kN}\\ (C)");
    EXPECT_EQ(s->steps[3].answer, "F_{EF} = 22.50\\ \\mathrm{kN}\\ (T)");
    // Across the horizontal chords DF and EG: A_y = 66 up (half of 4·24 +
    // 36), 24 kN down at C and at E, and F_EF pulls E toward F (3 m right,
    // 4 m down): 66 − 48 − 0.8F = 0, F = 22.50.
    EXPECT_EQ(latex(s->steps[3].equations),
              (std::vector<std::string>{"\\sum F_y = 0", "66.00 - 24.00 - 24.00 - 0.800F_{EF} = 0",
                                        "F_{EF} = 22.50\\ \\mathrm{kN}"}));
    EXPECT_NE(doc.section("remaining"), nullptr);
}

// The Howe truss given in kip (its loads held in kN by the exact factor)
// worked in kip: each load reads as the whole kip it was given, and the
// exact halves by hand round away from zero: B_y = 750/48 = 15.625, A_y =
// 30 − 15.625 = 14.375; joint D: F_CD = 0.6 × 23.958 − 6 = 8.375 (T);
// joint H: F_GH = 0.6 × 26.042 = 15.625 (T); joint G: F_FG = (4 − 15.625)
// / 0.6 = −19.375 (C).
TEST(TrussDocument, HoweTrussInKipReadsTheKipsItWasGiven) {
    const UnitsGuard us("US");
    const ms::StructuralModel model = test_support::us_howe_truss();
    const auto cls = test_support::classification("truss", 0);
    struct Case {
        const char* method;
        const char* section;
        std::vector<std::string> lines, answers;
    };
    const std::vector<Case> cases = {
        {"method_of_joints",
         "joints",
         {"-0.600(-23.95833) - F_{CD} - 6.00 = 0", "(8.375) + 0.600F_{CF} = 0",
          "-F_{DF} + F_{FH} - 0.800F_{CF} + 0.800F_{FG} + 6.00 = 0",
          "-(12.00) - 0.600(-13.95833) - 0.600F_{FG} - 8.00 = 0", "F_{GH} + 0.600(-19.375) - 4.00 = 0",
          "F_{CD} = 8.38\\ \\mathrm{kip}\\ \\Rightarrow\\ 8.38\\ \\mathrm{kip}\\ (T)",
          "F_{FG} = -19.38\\ \\mathrm{kip}\\ \\Rightarrow\\ 19.38\\ \\mathrm{kip}\\ (C)",
          "F_{GH} = 15.63\\ \\mathrm{kip}\\ \\Rightarrow\\ 15.63\\ \\mathrm{kip}\\ (T)"},
         {"B_y = 15.63\\ \\mathrm{kip}", "A_y = 14.38\\ \\mathrm{kip}"}},
        {"method_of_sections",
         "sections",
         {"-6.00(9.00) - 14.375(24.00) + 6.00(12.00) + F_{CE}(9.00) = 0", "14.375 - 6.00 + 0.600F_{CF} = 0"},
         {"B_y = 15.63\\ \\mathrm{kip}", "A_y = 14.38\\ \\mathrm{kip}", "F_{CE} = 36.33\\ \\mathrm{kip}\\ (T)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        const AnalysisResult r = solver::methods::run(model, cls, c.method);
        ASSERT_TRUE(r.ok) << r.message;
        const auto doc = solution::builder::build(model, cls, r, "student");
        ASSERT_NE(doc.section(c.section), nullptr);
        std::set<std::string> lines, answers;
        for (const auto& sec : doc.sections)
            for (const auto& st : sec.steps) {
                for (const auto& e : st.equations) lines.insert(e.latex);
                if (st.answer) answers.insert(*st.answer);
            }
        for (const std::string& l : c.lines) EXPECT_TRUE(lines.contains(l)) << l;
        for (const std::string& a : c.answers) EXPECT_TRUE(answers.contains(a)) << a;
    }
}

// The Howe truss of the test above as a project saved when a kip was taken
// for 4.448222 kN keeps its loads in kN (6 kip as 26.689332 kN; a project
// file writes every number so that it reads back to the same double): in
// kip they now read 6.00000052, 8.00000069 and so on, 8.64e-8 of themselves
// over.  The equations of the joints and of the sections print the loads
// as the project typed them, as they do for loads typed under today's
// factor.
TEST(TrussDocument, HoweTrussSavedUnderTheOldKipFactorPrintsItsLoadsAsTyped) {
    const UnitsGuard us("US");
    const ms::StructuralModel exact = test_support::us_howe_truss();
    const double old_factor = 4.448222 / 4.4482216152605;
    std::vector<ms::NodalLoad> loads;
    for (const ms::NodalLoad& ld : exact.nodal_loads())
        loads.emplace_back(ld.id(), ld.node(), ld.fx() * old_factor, ld.fy() * old_factor);
    const ms::StructuralModel saved(exact.nodes(), exact.members(), exact.supports(), loads);
    ASSERT_NEAR(units::to_display(saved.nodal_loads().at(0).fy(), "force"), -6.00000052, 1e-8);
    const auto cls = test_support::classification("truss", 0);
    // By hand (the test above): F_AD = −23.958, F_CD = 8.375, F_FG =
    // −19.375, F_GH = 15.625, F_CE = 36.333 kip, Ay = 14.375 kip.
    const std::vector<std::pair<const char*, std::vector<const char*>>> cases = {
        {"method_of_joints",
         {"-0.600F_{AD} - F_{CD} - 6.00 = 0", "F_{GH} + 0.600(-19.375) - 4.00 = 0",
          "-(-19.16667) + F_{FH} - 0.800(-13.95833) + 0.800F_{FG} + 6.00 = 0",
          "-(12.00) - 0.600(-13.95833) - 0.600F_{FG} - 8.00 = 0",
          "F_{GH} = 15.63\\ \\mathrm{kip}\\ \\Rightarrow\\ 15.63\\ \\mathrm{kip}\\ (T)"}},
        {"method_of_sections",
         {"-6.00(9.00) - 14.375(24.00) + 6.00(12.00) + F_{CE}(9.00) = 0", "14.375 - 6.00 + 0.600F_{CF} = 0"}},
    };
    for (const auto& [method, want] : cases) {
        SCOPED_TRACE(method);
        const AnalysisResult r = solver::methods::run(saved, cls, method);
        ASSERT_TRUE(r.ok) << r.message;
        const auto doc = solution::builder::build(saved, cls, r, "instructor");
        std::set<std::string> lines;
        for (const auto& sec : doc.sections)
            for (const auto& st : sec.steps)
                for (const auto& e : st.equations) lines.insert(e.latex);
        for (const char* line : want) EXPECT_TRUE(lines.contains(line)) << line;
        // No substituted number carries the noise of the factor: none is
        // written with more than five decimals.
        static const std::regex noisy(R"(\d\.\d{6,})");
        for (const std::string& l : lines) EXPECT_FALSE(std::regex_search(l, noisy)) << l;
    }
}

TEST(TrussDocument, PrattByJointsHasEveryJointStep) {
    const ms::StructuralModel model = test_support::pratt_truss();
    const auto cls = test_support::classification("truss", 0);
    const AnalysisResult r = solver::methods::run(model, cls, "method_of_joints");
    ASSERT_TRUE(r.ok) << r.message;
    const auto doc = solution::builder::build(model, cls, r, "instructor");
    const Section* joints = doc.section("joints");
    ASSERT_NE(joints, nullptr);
    EXPECT_EQ(joints->steps.size(), 11u);
    const Section* zero = doc.section("zero_force");
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->steps.at(0).title, "Zero-force member GH");  // L3U3
}

}  // namespace

namespace {

TEST(TrussDocument, LoadsBetweenJointsReachTheJointsAndTheirFreeBodies) {
    // The Pratt truss with 6 kN/m down on L0L1 (4 m): 12 kN more at L0 and
    // at L1.  By hand: R_L6 = 50 + 12·4/24 = 52, R_L0 = 50 + 24 − 2 = 72,
    // and the vertical L1U1 carries L1's 20 + 12 = 32 kN.
    ms::StructuralModel::Fields f = test_support::pratt_truss().fields();
    f.member_loads.push_back(test_support::udl(1, 1, 4.0, 6.0));
    const ms::StructuralModel model(f);
    const auto cls = test_support::classification("truss", 0);
    std::optional<AnalysisResult> first;
    for (const char* code :
         {"method_of_joints", "method_of_sections", "tension_coefficients", "equilibrium_matrix"}) {
        SCOPED_TRACE(code);
        const AnalysisResult r = solver::methods::run(model, cls, code);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_NEAR(r.reaction(1, "Ry"), 72.0, 1e-9);
        EXPECT_NEAR(r.reaction(7, "Rn"), 52.0, 1e-9);
        EXPECT_NEAR(r.axial.at(13), 32.0, 1e-9);
        EXPECT_TRUE(r.crosscheck && r.crosscheck->passed);
        const auto doc = solution::builder::build(model, cls, r, "student");
        EXPECT_NE(doc.section("reactions"), nullptr);
        if (std::string(code) == "method_of_sections") {
            // The member load is no joint force of the kept portion: the
            // moment steps give no term-by-term line they could not keep.
            const Section* cut = doc.section("sections");
            ASSERT_NE(cut, nullptr);
            for (const Step& st : cut->steps) {
                for (const auto& e : st.equations) EXPECT_NE(e.role, "substituted") << e.latex;
            }
        }
        if (std::string(code) != "method_of_joints") continue;
        // Joint L1 (letter C) is solved second; its free body shows the
        // 20 kN joint load by its symbol and the 12 kN from the member.
        const Section* joints = doc.section("joints");
        ASSERT_NE(joints, nullptr);
        const Step& l1 = joints->steps.at(1);
        EXPECT_EQ(l1.title, "Joint C");
        EXPECT_EQ(l1.equations.at(3).latex, "\\sum F_y = 0");
        EXPECT_EQ(l1.equations.at(4).latex, "F_{CD} - 32.00 = 0");
        const core::Value& forces = l1.figure->scene.get(sk::JOINT).get(sk::JOINT_FORCES);
        ASSERT_EQ(forces.size(), 2u);
        EXPECT_NE(forces.at(0).get(sk::TEXT).as_text().find(" = 20.00 kN"), std::string::npos);
        EXPECT_EQ(forces.at(1).repr(), "{'vec': [0.0, -1.0], 'text': '12.00 kN', 'kind': 'load'}");
    }
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Trusses on more supports than the whole truss's three equations resolve:
// the worked solution finds the reactions through the joints, by every truss
// method.

struct Printed {
    std::string symbol;
    double value;
};

// The value of the first derivation result "<symbol> = <number>\ <unit>"
// of a section, a result line or a step's answer, the closing summary step
// left out.
std::optional<double> printed_value(const Section& s, const std::string& symbol) {
    const std::string head = symbol + " = ";
    const auto value = [&head](const std::string& latex) {
        const std::string rest = latex.substr(head.size());
        return core::num::parse_real(rest.substr(0, rest.find('\\')));
    };
    for (std::size_t k = 0; k + 1 < s.steps.size(); ++k) {
        for (const Equation& e : s.steps[k].equations) {
            if (e.role == "result" && e.latex.rfind(head, 0) == 0) return value(e.latex);
        }
        if (s.steps[k].answer && s.steps[k].answer->rfind(head, 0) == 0) return value(*s.steps[k].answer);
    }
    return std::nullopt;
}

// A bar force as a method's own section prints it: the first line
// "F_{<name>} = <number>\ …" anywhere in the document but the reactions.
std::optional<double> printed_bar(const solution::schema::SolutionDocument& doc,
                                  const std::string& symbol) {
    for (const Section& s : doc.sections) {
        if (s.key == "reactions") continue;
        const bool table = s.key == "tension_coefficients";
        for (const Step& st : s.steps) {
            // A zero-force member found by rule has a step of its own.
            if (s.key == "zero_force" &&
                "F_{" + st.title.substr(st.title.rfind(' ') + 1) + "}" == symbol) {
                return 0.0;
            }
            for (const Equation& e : st.equations) {
                const std::string head = symbol + " = ";
                if (e.latex.rfind(head, 0) != 0) continue;
                const std::string rest = e.latex.substr(head.size());
                return core::num::parse_real(rest.substr(0, rest.find('\\')));
            }
            if (table && st.table) {
                // The tension-coefficient table: member name, …, F (kN), T/C.
                for (const core::Value& row : st.table->get("rows").as_list()) {
                    if ("F_{" + row.at(0).as_text() + "}" == symbol) {
                        std::string f = row.at(5).as_text();
                        if (f.starts_with("\u2212")) f.replace(0, 3, "-");  // printed "−"
                        return core::num::parse_real(f);
                    }
                }
            }
        }
    }
    return std::nullopt;
}

struct ManySupports {
    const char* name;
    ms::StructuralModel model;
    std::vector<int> cut;  // for the method of sections
    // Hand values: reaction (joint, component) and bar (member id) forces.
    std::vector<std::tuple<int, const char*, double>> reactions;
    std::vector<std::pair<int, double>> bars;
    // The pin joint that alone joins two parts of the truss, whose moment
    // condition gives the reaction the whole truss cannot; 0 when the
    // joints' equations are needed.
    int pin = 0;
};

// Drawn bars are plain members ("auto"): the truss classification makes
// them pin-ended, but nothing on the members says so.
std::vector<ManySupports> many_supports() {
    using namespace ms;
    std::vector<ManySupports> out;
    {
        // Two bars on two pins, 10 kN down at the apex (4, 3): each bar
        // 10/(2·0.6) = 25/3 in compression; the vertical reactions share
        // the load, the horizontal ones 0.8·25/3 = 20/3 push inward.
        StructuralModel m({{1, 0, 0}, {2, 8, 0}, {3, 4, 3}}, {Member(1, 1, 3), Member(2, 3, 2)},
                          {Support(1, "pin"), Support(2, "pin")}, {{1, 3, 0.0, -10.0}});
        out.push_back({"A-frame on two pins", std::move(m), {1},
                       {{1, "Rx", 20.0 / 3.0}, {1, "Ry", 5.0}, {2, "Rx", -20.0 / 3.0},
                        {2, "Ry", 5.0}},
                       {{1, -25.0 / 3.0}, {2, -25.0 / 3.0}}});
        out.back().pin = 3;
    }
    {
        // Two triangles hinged at the crown C (4, 3), pins at A (0, 0) and
        // B (8, 0), 10 kN down at D (2, 3).  Whole arch: B_y = 10·2/8 = 2.5,
        // A_y = 7.5; the unloaded right half about C: 4 B_y + 3 B_x = 0, so
        // B_x = −10/3 and A_x = 10/3.  Joint D: AD = −10·√13/3, DC = −20/3;
        // joint E is unloaded with two bars (both zero), so CB alone takes
        // B's reaction: −2.5/0.6 = −25/6; joint A then gives AC = 25/6.
        StructuralModel m({{1, 0, 0}, {2, 8, 0}, {3, 4, 3}, {4, 2, 3}, {5, 6, 3}},
                          {Member(1, 1, 4), Member(2, 4, 3), Member(3, 1, 3), Member(4, 3, 5),
                           Member(5, 5, 2), Member(6, 3, 2)},
                          {Support(1, "pin"), Support(2, "pin")}, {{1, 4, 0.0, -10.0}});
        out.push_back({"three-hinged truss arch", std::move(m), {2, 3},
                       {{1, "Rx", 10.0 / 3.0}, {1, "Ry", 7.5}, {2, "Rx", -10.0 / 3.0},
                        {2, "Ry", 2.5}},
                       {{1, -10.0 * std::sqrt(13.0) / 3.0},
                        {2, -20.0 / 3.0},
                        {3, 25.0 / 6.0},
                        {4, 0.0},
                        {5, 0.0},
                        {6, -25.0 / 6.0}}});
        out.back().pin = 3;
    }
    {
        // A zig-zag chain A (0, 0), B (3, 4), C (6, 0), D (9, 4) on a pin at
        // A and rollers at B, C, D; 12 kN down at B, 5 kN to the right at D.
        // Joint D: −0.6 CD + 5 = 0, CD = 25/3, D_y = 0.8·25/3 = 20/3; joint
        // C: BC = CD, C_y = −1.6·25/3 = −40/3; joint B: AB = BC,
        // B_y = 12 + 40/3 = 76/3; joint A: A_x = −5, A_y = −20/3.
        StructuralModel m({{1, 0, 0}, {2, 3, 4}, {3, 6, 0}, {4, 9, 4}},
                          {Member(1, 1, 2), Member(2, 2, 3), Member(3, 3, 4)},
                          {Support(1, "pin"), Support(2, "roller"), Support(3, "roller"),
                           Support(4, "roller")},
                          {{1, 2, 0.0, -12.0}, {2, 4, 5.0, 0.0}});
        out.push_back({"chain on a pin and three rollers", std::move(m), {2},
                       {{1, "Rx", -5.0}, {1, "Ry", -20.0 / 3.0}, {2, "Rn", 76.0 / 3.0},
                        {3, "Rn", -40.0 / 3.0}, {4, "Rn", 20.0 / 3.0}},
                       {{1, 25.0 / 3.0}, {2, 25.0 / 3.0}, {3, 25.0 / 3.0}}});
        out.back().pin = 2;
    }
    {
        // The A-frame on pins at two heights, A (0, 0) and B (8, 2), apex
        // (4, 5): every equation holds two unknowns, so the joint system is
        // solved at once.  Apex: −4/√41 AC + 0.8 BC = 0 and
        // −5/√41 AC − 0.6 BC − 10 = 0 give AC = −1.25·√41, BC = −6.25; each
        // pin takes its bar's push: A (5, 6.25), B (−5, 3.75).
        StructuralModel m({{1, 0, 0}, {2, 8, 2}, {3, 4, 5}}, {Member(1, 1, 3), Member(2, 3, 2)},
                          {Support(1, "pin"), Support(2, "pin")}, {{1, 3, 0.0, -10.0}});
        out.push_back({"A-frame on pins at two heights", std::move(m), {1},
                       {{1, "Rx", 5.0}, {1, "Ry", 6.25}, {2, "Rx", -5.0}, {2, "Ry", 3.75}},
                       {{1, -1.25 * std::sqrt(41.0)}, {2, -6.25}}});
        out.back().pin = 3;
    }
    {
        // Bars marked as truss bars, and no joint splits the truss: the
        // triangles A (0, 0), C (3, 0), D (3, 3) and E (6, 0), F (6, 3),
        // B (9, 3) joined by the chords CE and DF of an unbraced panel, pins
        // at A and B, 12 kN down at D.  The panel's chords are level, so the
        // part left of it holds the load alone vertically: A_y = 12, B_y = 0;
        // moments about A: −3 B_x − 36 = 0, B_x = −12, A_x = 12.  Joints E and
        // C carry nothing (CE = EF = CD = AC = 0, BE = 0), F and B give
        // DF = BF = −12, and D gives AD = −12·√2.
        StructuralModel m({{1, 0, 0}, {2, 9, 3}, {3, 3, 0}, {4, 3, 3}, {5, 6, 0}, {6, 6, 3}},
                          {Member(1, 1, 3, "truss"), Member(2, 3, 4, "truss"),
                           Member(3, 1, 4, "truss"), Member(4, 5, 6, "truss"),
                           Member(5, 6, 2, "truss"), Member(6, 5, 2, "truss"),
                           Member(7, 3, 5, "truss"), Member(8, 4, 6, "truss")},
                          {Support(1, "pin"), Support(2, "pin")}, {{1, 4, 0.0, -12.0}});
        // Its panel's chords are parallel and nothing else joins the halves,
        // so the section is taken around joint A (bars AC and AD).
        out.push_back({"unbraced middle panel", std::move(m), {1, 3},
                       {{1, "Rx", 12.0}, {1, "Ry", 12.0}, {2, "Rx", -12.0}, {2, "Ry", 0.0}},
                       {{1, 0.0},
                        {2, 0.0},
                        {3, -12.0 * std::sqrt(2.0)},
                        {4, 0.0},
                        {5, -12.0},
                        {6, 0.0},
                        {7, 0.0},
                        {8, -12.0}}});
    }
    return out;
}

TEST(TrussDocument, ReactionsBeyondTheWholeTrussEquationsComeFromAPinOrTheJoints) {
    const auto cls = test_support::classification("truss", 0);
    for (const ManySupports& c : many_supports()) {
        const auto labels = solution::labels::make_labels(c.model);
        for (const char* code : {"method_of_joints", "method_of_sections", "tension_coefficients",
                                 "equilibrium_matrix"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + code);
            solver::methods::AnalysisOptions opts;
            opts.section_cut = c.cut;
            const AnalysisResult r = solver::methods::run(c.model, cls, code, std::nullopt, opts);
            ASSERT_TRUE(r.ok) << r.message;
            std::optional<solution::schema::SolutionDocument> doc;
            ASSERT_NO_THROW(doc = solution::builder::build(c.model, cls, r, "student"));
            const Section* reactions = doc->section("reactions");
            ASSERT_NE(reactions, nullptr);
            // A pin that alone joins two parts gives the fourth equation, as
            // a textbook takes it; only without one do the joints come in.
            const std::string& why = reactions->steps.at(0).explanation;
            const bool by_joints =
                why.find("These equations cannot give all " +
                         core::num::integer(static_cast<std::int64_t>(c.reactions.size())) +
                         " reactions, so the equilibrium equations of the joints are used") !=
                std::string::npos;
            const bool by_pin = why.find("plus one condition M = 0 about each joint that alone "
                                         "joins two parts of the truss") != std::string::npos;
            EXPECT_EQ(by_joints, c.pin == 0) << why;
            EXPECT_EQ(by_pin, c.pin != 0) << why;
            for (const auto& [node, component, value] : c.reactions) {
                const std::string letter = labels.n(node);
                const std::string symbol =
                    std::string(component) == "Rx" ? letter + "_x"
                    : std::string(component) == "Ry"
                        ? letter + "_y"
                        : labels.reaction(node, ms::component::RN, 90.0);
                SCOPED_TRACE(symbol);
                const auto shown = printed_value(*reactions, symbol);
                ASSERT_TRUE(shown.has_value());
                EXPECT_NEAR(*shown, value, 0.005);
            }
            for (const auto& [member, value] : c.bars) {
                const std::string symbol = "F_{" + labels.m(member) + "}";
                SCOPED_TRACE(symbol);
                // Every bar force the reactions section works out is the
                // bar's true force.
                if (const auto shown = printed_value(*reactions, symbol)) {
                    EXPECT_NEAR(*shown, value, 0.005);
                }
                const auto shown = printed_bar(*doc, symbol);
                ASSERT_TRUE(shown.has_value());
                EXPECT_NEAR(*shown, value, 0.005);
            }
        }
    }
}

// The A-frame's reactions line by line, as a textbook takes them: the
// moments about the pins give the vertical reactions, the apex pin C (which
// alone joins the two bars) the moment condition of bar AC about C,
// 3 A_x − 4 A_y = 0 with A_y = 5, so A_x = 20/3; the horizontal sum gives
// B_x.  No joint equation is needed.
TEST(TrussDocument, AFrameReactionsThroughTheApexPin) {
    const auto cls = test_support::classification("truss", 0);
    ManySupports c = std::move(many_supports().front());
    const AnalysisResult r = solver::methods::run(c.model, cls, "method_of_joints");
    ASSERT_TRUE(r.ok) << r.message;
    Doc d(c.model, r);
    const Section s = solution::builder::reactions_by_equilibrium(*d.ctx, 1);
    std::vector<std::string> titles;
    std::vector<std::string> answers;
    for (const Step& st : s.steps) {
        titles.push_back(st.title);
        answers.push_back(st.answer.value_or(""));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Unknown support reactions", "Take moments about A",
                                                "Take moments about B",
                                                "Moments about hinge C (portion AC)",
                                                "Sum of horizontal forces", "Support reactions"}));
    EXPECT_EQ(answers[1], "B_y = 5.00\\ \\mathrm{kN}");
    EXPECT_EQ(answers[2], "A_y = 5.00\\ \\mathrm{kN}");
    EXPECT_EQ(answers[3], "A_x = 6.67\\ \\mathrm{kN}");
    EXPECT_EQ(answers[4], "B_x = -6.67\\ \\mathrm{kN}");
    const std::vector<std::string> pin = latex(s.steps[3].equations);
    ASSERT_GE(pin.size(), 2u);
    EXPECT_EQ(pin[0], "\\sum M_{C}^{AC} = 0");
    EXPECT_EQ(pin[1], "A_x(3.00) - (5.00)(4.00) = 0");
    EXPECT_EQ(s.steps[4].note,
              "The negative sign means the actual reaction acts opposite to the assumed "
              "direction.");
    // One number per equation, in order.
    EXPECT_EQ(numbered(s), 4);
}

// Where no joint alone joins two parts (the unbraced middle panel), the
// joints give what the whole truss cannot: joint C's vertical sum gives
// CD = 0, joint D's −CD − 0.707 AD − 12 = 0 gives AD = −12√2 = −16.97,
// joint A's 0.707 AD + A_y = 0 gives A_y = 12, the bar force carried on
// with a third decimal (0.707 × 16.971 = 12.00).
TEST(TrussDocument, UnbracedPanelReactionsThroughTheJoints) {
    const auto cls = test_support::classification("truss", 0);
    ManySupports c = std::move(many_supports().back());
    ASSERT_EQ(c.pin, 0);
    const AnalysisResult r = solver::methods::run(c.model, cls, "method_of_joints");
    ASSERT_TRUE(r.ok) << r.message;
    Doc d(c.model, r);
    const Section s = solution::builder::reactions_by_equilibrium(*d.ctx, 1);
    ASSERT_GE(s.steps.size(), 4u);
    EXPECT_EQ(s.steps[1].title, "Joint C: sum of vertical forces");
    EXPECT_EQ(s.steps[2].title, "Joint D: sum of vertical forces");
    EXPECT_EQ(latex(s.steps[2].equations).at(1), "(0) - 0.707F_{AD} - 12.00 = 0");
    EXPECT_EQ(s.steps[2].answer, "F_{AD} = -16.97\\ \\mathrm{kN}");
    EXPECT_EQ(s.steps[2].note, "The negative sign means the bar is in compression.");
    EXPECT_EQ(s.steps[3].title, "Joint A: sum of vertical forces");
    EXPECT_EQ(latex(s.steps[3].equations).at(1), "-0.707(16.971) + A_y = 0");
    EXPECT_EQ(s.steps[3].answer, "A_y = 12.00\\ \\mathrm{kN}");
}

}  // namespace
