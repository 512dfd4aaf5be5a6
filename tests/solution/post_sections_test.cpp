// Post-processing sections: region equation texts, causes of shear jumps,
// truss summaries and loads between joints, frame members, joint
// displacements and drift.  Hand values throughout.

#include "solution/post_sections.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/types.hpp"
#include "model/structure.hpp"
#include "post/member_fields.hpp"
#include "solution/builder.hpp"
#include "solution/equations.hpp"
#include "solution/labels.hpp"
#include "solution/numbers.hpp"
#include "solver/loads.hpp"
#include "solver/methods/entry.hpp"
#include "solver/result.hpp"
#include "solver/truss_member_loads.hpp"
#include "units.hpp"
#include "support/solution_ctx.hpp"
#include "support/structures.hpp"

namespace {

namespace ms = model::structure;
namespace et = engine::types;
namespace ps = solution::post_sections;
using post::polynomial::Piecewise;
using post::polynomial::Poly;
using solution::builder::Ctx;
using solver::deflection::Term;
using solver::result::AnalysisResult;

et::Classification cls_of(const std::string& stype, std::set<std::string> tags = {}) {
    return et::Classification(stype, "Test", "Stable", {}, et::Determinacy(3, 1, 2, 0, 0, 0, 0, ""),
                              std::move(tags), 1, {}, {}, {}, true);
}

using Fixture = test_support::CtxFixture;

std::vector<std::string> row(const core::Value& table, std::size_t k) {
    std::vector<std::string> out;
    for (const auto& c : table.get("rows").at(k).as_list()) out.push_back(c.as_text());
    return out;
}

// A table's cell as a number: the document prints a negative one with the
// minus sign (U+2212).
double printed_number(std::string text) {
    if (text.starts_with("\u2212")) text.replace(0, std::string("\u2212").size(), "-");
    return std::stod(text);
}

std::vector<std::string> columns(const core::Value& table) {
    std::vector<std::string> out;
    for (const auto& c : table.get("columns").as_list()) out.push_back(c.as_text());
    return out;
}

TEST(RegionText, TermsShiftsAndPolynomials) {
    struct Case {
        double coef, a;
        int n;
        bool first;
        std::string text;
    };
    const std::vector<Case> cases = {
        {10.0, 0.0, 1, true, "10.00x"},
        {-20.0, 3.0, 1, false, " - 20.00(x - 3.00)"},
        {-2.5, 0.0, 2, false, " - 2.50x^{2}"},
        {-1.25, 2.0, 3, true, "-1.25(x - 2.00)^{3}"},
        {-4.0, 1.5, 0, true, "-4.00"},
        {4.0, 1.5, 0, false, " + 4.00"},
        {0.0, 2.0, 1, false, " + 0(x - 2.00)"},
        {-5e-10, 2.0, 1, false, " - 0(x - 2.00)"},  // sign from the raw value
        {1.0, 5e-13, 1, true, "1.00x"},             // |a| < 1e-12 is x
        {1.0, 5e-10, 1, true, "1.00(x - 0)"},
        // 6 m in feet: the position keeps the figures of a coefficient.
        {-1.0, 6.0 / 0.3048, 1, false, " - 1.00(x - 19.685)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ps::detail::term_text(c.coef, c.a, c.n, c.first), c.text) << c.text;
    }
    const std::vector<Term> one = {{-20.0, 3.0, 1, {"load", 1, ""}}};
    EXPECT_EQ(ps::detail::poly_from_terms({}), Poly::of(0.0));
    EXPECT_EQ(ps::detail::poly_from_terms(one), Poly::of(60.0, -20.0));
    EXPECT_EQ(ps::detail::poly_from_terms(one, 1), Poly::of(-20.0));
    EXPECT_TRUE(ps::detail::poly_from_terms(one, 2).is_zero());
}

TEST(RegionText, SourceNamesAndCauses) {
    // Pin A (0), roller B (6); a couple-only joint load at A, a point load P
    // at 2 m, a uniform load from A to 4 m.
    const ms::StructuralModel model(
        {{1, 0.0, 0.0}, {2, 6.0, 0.0}}, {ms::Member(1, 1, 2)}, {{1, "pin"}, {2, "roller", 90.0}},
        {ms::NodalLoad(5, 1, 0.0, 0.0, 3.0)},
        {ms::MemberLoad(1, 1, "point", 2.0, std::nullopt, 0.0, -1.0, 8.0),
         ms::MemberLoad(2, 1, "linear", 0.0, 4.0, 0.0, -1.0, 0.0, 2.0, 2.0)});
    AnalysisResult r;
    r.reactions = {{1, "Ry", 12.0, {}}, {2, "Rn", 4.0, 90.0}};
    r.fields.insert_or_assign(
        1, post::member_fields::MemberFields{1, 6.0, Piecewise::zero(6.0), Piecewise::zero(6.0),
                                             Piecewise::zero(6.0)});
    Fixture f(model, cls_of("beam"), r);
    const solver::deflection::BeamLine line(model, r);
    const std::vector<Term> terms = solver::deflection::macaulay_terms(model, line, r);
    const auto names = ps::detail::source_names(f.ctx, terms);
    EXPECT_EQ(names.size(), 4u);  // w, reaction, couple, P: each once
    EXPECT_NE(std::find(names.begin(), names.end(), "A_y"), names.end());
    EXPECT_EQ(ps::detail::cause_at(f.ctx, line, 0.0), "reaction Ay, start/end of distributed load");
    EXPECT_EQ(ps::detail::cause_at(f.ctx, line, 2.0), "load P1");
    EXPECT_EQ(ps::detail::cause_at(f.ctx, line, 4.0), "start/end of distributed load");
    EXPECT_EQ(ps::detail::cause_at(f.ctx, line, 5.0), "\u2014");
    EXPECT_EQ(ps::detail::cut_at(line, f.ctx, 6.0 + 5e-10).get("member").as_text(), "AB");
    EXPECT_TRUE(ps::detail::cut_at(line, f.ctx, 6.1).as_map().empty());
}

TEST(BeamSections, UsDisplayWorksTheRegionsInKipAndFeet) {
    // 6 m beam, 10 kN/m: V = 30 − 10x kN, M = 30x − 5x² kN·m.  In US units
    // (x in ft): 30 kN = 6.74427 kip, 10 kN/m = 0.685218 kip/ft, so V =
    // 6.74427 − 0.685218x kip and M = 6.74427x − 0.342609x² kip·ft over 0 ≤
    // x ≤ 19.69 ft, written with the figures of coefficients: solved as
    // printed, V = 0 gives 6.74427/0.685218 = 9.8425 ft, the 3 m = 9.84 ft
    // printed (with two decimals, 6.74/0.69 would give 9.77); there M = 45
    // kN·m = 33.19 kip·ft.  The span's end, 19.685 ft, is written with the
    // figures at which V(x) gives the −6.74 of the table (V(19.69) = −6.75).
    const ms::StructuralModel model(
        {{1, 0.0, 0.0}, {3, 6.0, 0.0}}, {ms::Member(1, 1, 3)}, {{1, "pin"}, {3, "roller", 90.0}},
        {}, {ms::MemberLoad(1, 1, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 10.0, 10.0)});
    AnalysisResult r;
    r.reactions = {{1, "Ry", 30.0, {}}, {3, "Rn", 30.0, 90.0}};
    post::member_fields::EndForceMap ends;
    ends.insert_or_assign("N_i", 0.0);
    ends.insert_or_assign("V_i", 30.0);
    ends.insert_or_assign("M_i", 0.0);
    r.fields.insert_or_assign(
        1, post::member_fields::build_fields(solver::loads::local_loads(model, 1), ends));
    units::set_system("US");
    Fixture f(model, cls_of("beam"), r, "compact");
    const auto list = ps::sections(f.ctx, 4);
    units::set_system("SI");
    ASSERT_EQ(list.size(), 3u);
    const auto& region = list[0].steps[1];
    EXPECT_EQ(region.title, "Region 1: 0 \u2264 x \u2264 19.685");
    std::vector<std::string> lines;
    for (const auto& e : region.equations) lines.push_back(e.latex);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "\\sum F_y = 0", "V(x) = -0.685218x + 6.74427",
                         "V(x) = 6.74427 - 0.685218x\\ \\mathrm{kip}", "\\sum M_{cut} = 0",
                         "M(x) = -0.342609x^{2} + 6.74427x",
                         "M(x) = 6.74427x - 0.342609x^{2}\\ \\mathrm{kip \\cdot ft}"}));
    EXPECT_FALSE(region.figure.has_value());  // compact: no cut figures
    EXPECT_EQ(f.ctx.eq_no, 2);
    EXPECT_EQ(list[0].steps[0].explanation,
              "The loading is continuous over the whole beam, so one region describes the internal "
              "forces. The coordinate x is measured from the left end A.");
    const auto& zero = list[1].steps[1];
    EXPECT_EQ(zero.title, "Zero shear at x = 9.84 ft");
    ASSERT_EQ(zero.equations.size(), 2u);
    EXPECT_EQ(zero.equations[0].latex, "V(x) = 6.74427 - 0.685218x = 0");
    EXPECT_EQ(zero.equations[1].latex, "x = 9.84\\ \\mathrm{ft}");
    // The key shear values are a table in kip and ft too, naming the span's
    // end as the region's title does.
    EXPECT_EQ(columns(*list[1].steps[0].table),
              (std::vector<std::string>{"x (ft)", "V just left (kip)", "V just right (kip)", "Cause"}));
    EXPECT_EQ(row(*list[1].steps[0].table, 1),
              (std::vector<std::string>{"19.685", "-6.74", "0", "reaction By, start/end of distributed load"}));
    EXPECT_EQ(list[2].steps[0].equations.at(0).latex, "M(0) = 0\\ \\mathrm{kip \\cdot ft}");
    EXPECT_EQ(
        list[2].steps[1].equations[0].latex,
        "M_{max}^{+} = 33.19\\ \\mathrm{kip \\cdot ft}\\ \\mathrm{at}\\ x = 9.84\\ \\mathrm{ft}");
    EXPECT_EQ(f.ctx.fig_no, 2);  // the two diagrams
}

TEST(BeamSections, ALoadRunningOnAcrossARegionBoundaryPrintsNoCancellingPair) {
    // A 6 m simple beam of two members meeting at B (3 m), each under its
    // own 2 kN/m (so the load runs on across B), and a point load of 6 kN
    // at the middle of BC, and one under 2 kN/m on AB and 4 kN/m on BC.
    // By hand, for the first: Ay = 6 + 1.5 = 7.5 kN, and for 3 ≤ x ≤ 4.5
    // V = 7.5 − 2x, M = 7.5x − x²: the end of the first load at B,
    // −1.00(x − 3.00)², and the start of the second, +1.00(x − 3.00)², cancel
    // and are not written.  For the second: Ay = (2·3·4.5 + 4·3·1.5)/6 =
    // 7.5 kN, and for 3 ≤ x ≤ 6 M = 7.5x − x² − 1.00(x − 3)²: the two terms
    // at B do not cancel and are both written.
    struct Case {
        double w2;
        bool point;
        std::vector<std::string> region2;
    };
    const std::vector<Case> cases = {
        {2.0, true,
         {"\\sum F_y = 0", "V(x) = -2.00x + 7.50", "V(x) = 7.50 - 2.00x\\ \\mathrm{kN}", "\\sum M_{cut} = 0",
          "M(x) = -1.00x^{2} + 7.50x", "M(x) = 7.50x - x^{2}\\ \\mathrm{kN \\cdot m}"}},
        {4.0, false, {}},
    };
    for (const Case& c : cases) {
        std::vector<ms::MemberLoad> loads{ms::MemberLoad(1, 1, "linear", 0.0, 3.0, 0.0, -1.0, 0.0, 2.0, 2.0),
                                          ms::MemberLoad(2, 2, "linear", 0.0, 3.0, 0.0, -1.0, 0.0, c.w2, c.w2)};
        if (c.point) loads.push_back(ms::MemberLoad(3, 2, "point", 1.5, std::nullopt, 0.0, -1.0, 6.0));
        const ms::StructuralModel model({{1, 0.0, 0.0}, {2, 3.0, 0.0}, {3, 6.0, 0.0}},
                                        {ms::Member(1, 1, 2), ms::Member(2, 2, 3)},
                                        {{1, "pin"}, {3, "roller", 90.0}}, {}, loads);
        const auto cls = engine::classify(model);
        ASSERT_TRUE(cls);
        const auto result = solver::methods::run(model, *cls, "classical_equilibrium", std::nullopt);
        ASSERT_TRUE(result.ok) << result.message;
        Fixture f(model, *cls, result);
        const auto list = ps::sections(f.ctx, 4);
        ASSERT_FALSE(list.empty());
        ASSERT_GE(list[0].steps.size(), 3u);
        const auto lines = test_support::latex(list[0].steps[2]);
        std::size_t pairs = 0;
        for (const std::string& l : lines) {
            std::size_t at = 0;
            while ((at = l.find("(x - 3.00)^{2}", at)) != std::string::npos) ++pairs, ++at;
        }
        if (c.point) {
            EXPECT_EQ(pairs, 0u) << "w2 = " << c.w2;
            EXPECT_EQ(lines, c.region2);
        } else {
            EXPECT_EQ(pairs, 2u) << "w2 = " << c.w2;  // one for each load, in M(x)
        }
    }
}

TEST(TrussSections, StatesStressesAndLoadsBetweenJoints) {
    const ms::StructuralModel truss(
        {{1, 0.0, 0.0}, {2, 8.0, 0.0}, {3, 4.0, 3.0}},
        {ms::Member(1, 1, 2, "truss", false, false, 200e6, 0.001, std::nullopt),
         ms::Member(2, 1, 3, "truss"), ms::Member(3, 2, 3, "truss", false, false, 200e6, 0.0)},
        {{1, "pin"}, {2, "roller", 90.0}});
    AnalysisResult r;
    r.axial.insert_or_assign(1, 100.0);
    r.axial.insert_or_assign(2, -1e-9);
    r.axial.insert_or_assign(3, -12.5);
    {
        Fixture f(truss, cls_of("truss"), r);
        const auto list = ps::sections(f.ctx, 5);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].heading, "STEP 5 \u2014 Tension / Compression Summary");
        EXPECT_EQ(list[1].heading, "STEP 6 \u2014 Member-Force Diagram");
        const core::Value& t = *list[0].steps[0].table;
        EXPECT_EQ(columns(t),
                  (std::vector<std::string>{"Member", "Force (kN)", "State", "Stress (MPa)"}));
        // 100 kN over 0.001 m²: 100 MPa.
        EXPECT_EQ(row(t, 0), (std::vector<std::string>{"AB", "100.00", "Tension", "100.00"}));
        EXPECT_EQ(row(t, 1), (std::vector<std::string>{"AC", "0", "Zero-force", "\u2014"}));
        EXPECT_EQ(row(t, 2), (std::vector<std::string>{"BC", "12.50", "Compression", "\u2014"}));
        EXPECT_EQ(list[1].steps[0].figure->scene.get("axial").get("BC").as_number(), -12.5);
        EXPECT_TRUE(f.ctx.gates.at("member_axial_forces"));
        EXPECT_TRUE(f.ctx.gates.at("member_force_diagram"));
    }
    // Member AB carries a load across it, member BC one along its axis.
    solver::truss_member_loads::TransferInfo info;
    solver::truss_member_loads::MemberTransfer ab, bc;
    ab.joint_loads.insert_or_assign(1, std::pair{0.0, 4.0});
    ab.joint_loads.insert_or_assign(2, std::pair{0.0, 4.0});
    bc.joint_loads.insert_or_assign(2, std::pair{-1.0, 0.5});
    bc.joint_loads.insert_or_assign(3, std::pair{-1.0, 0.5});
    info.members.insert_or_assign(3, bc);
    info.members.insert_or_assign(1, ab);
    info.beam_columns = {1};
    info.axial_only_loaded = {3};
    r.record.as_map().insert_or_assign("member_load_transfer",
                                       solver::truss_member_loads::to_value(info));
    post::member_fields::EndForceMap ends;
    ends.insert_or_assign("N_i", 0.0);
    ends.insert_or_assign("V_i", 4.0);
    ends.insert_or_assign("M_i", 0.0);
    const ms::StructuralModel loaded =
        *truss.replace(ms::ModelChanges{.member_loads = std::vector<ms::MemberLoad>{ms::MemberLoad(
                                            1, 1, "linear", 0.0, 8.0, 0.0, -1.0, 0.0, 1.0, 1.0)}});
    r.fields.insert_or_assign(
        1, post::member_fields::build_fields(solver::loads::local_loads(loaded, 1), ends));
    for (int id : {2, 3}) {
        r.fields.insert_or_assign(
            id, post::member_fields::MemberFields{id, 5.0, Piecewise::zero(5.0),
                                                  Piecewise::zero(5.0), Piecewise::zero(5.0)});
    }
    Fixture f(loaded, cls_of("truss"), r);
    const auto behaviour = ps::truss_behaviour(f.ctx);
    EXPECT_EQ(behaviour.heading, "STEP 2 \u2014 Truss Members and Loads Between Joints");
    ASSERT_EQ(behaviour.steps.size(), 2u);
    EXPECT_TRUE(behaviour.steps[0].explanation.starts_with(
        "All joints are pinned. A member loaded only at its joints is a two-force member: it "
        "resists axial force only, with no shear or bending. Member AB also carries load between "
        "the joints. A pin-ended member"));
    EXPECT_NE(behaviour.steps[0].explanation.find(
                  "The load on member BC acts along its axis and causes axial force only. Tension"),
              std::string::npos);
    EXPECT_EQ(row(*behaviour.steps[0].table, 2),
              (std::vector<std::string>{"AC", "Axial-only truss member"}));
    // Joint loads by ascending member id, not summed.
    EXPECT_EQ(row(*behaviour.steps[1].table, 0),
              (std::vector<std::string>{"AB", "A", "0", "4.00"}));
    EXPECT_EQ(row(*behaviour.steps[1].table, 2),
              (std::vector<std::string>{"BC", "B", "-1.00", "0.50"}));

    const auto list = ps::sections(f.ctx, 5);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[2].heading, "STEP 7 \u2014 Shear and Bending in Loaded Members");
    // 8 m under 1 kN/m: M_max = wL²/8 = 8 kN·m at 4 m, V = 4 kN at the ends.
    EXPECT_EQ(list[2].steps[1].answer, "M_{max,AB} = 8.00\\ \\mathrm{kN \\cdot m}");
    EXPECT_EQ(
        list[2].steps[1].explanation,
        "Member AB has length 8.00 m and runs from A to B (the direction of x\u2032). The largest "
        "bending moment is 8.00 kN\u00B7m at x\u2032 = 4.00 m, and the largest shear is 4.00 kN.");
    EXPECT_EQ(columns(*list[0].steps[0].table).back(), "Analysed as");
    EXPECT_EQ(row(*list[0].steps[0].table, 0).back(), "Beam-column (pinned ends)");
    EXPECT_TRUE(f.ctx.gates.at("beam_columns"));
    EXPECT_TRUE(f.ctx.gates.at("bmd"));
}

TEST(FrameSections, MembersDiagramsAndDrift) {
    // Portal: columns 1→2 (up) and 3→4 (down), beam 2→3; end actions chosen
    // by hand so that each field is constant or linear.
    const ms::StructuralModel frame(
        {{1, 0.0, 0.0}, {2, 0.0, 4.0}, {3, 6.0, 4.0}, {4, 6.0, 0.0}},
        {ms::Member(1, 1, 2), ms::Member(2, 2, 3, "auto", false, true), ms::Member(3, 3, 4)},
        {{1, "fixed"}, {4, "fixed"}});
    AnalysisResult r;
    const auto fields = [](int id, double L, double N, double V) {
        return post::member_fields::MemberFields{id, L, Piecewise({0.0, L}, {Poly::of(N)}),
                                                 Piecewise({0.0, L}, {Poly::of(V)}),
                                                 Piecewise({0.0, L}, {Poly::of(0.0, V)})};
    };
    r.fields.insert_or_assign(1, fields(1, 4.0, -5.0, 2.0));
    r.fields.insert_or_assign(2, fields(2, 6.0, 1.0, -3.0));
    r.fields.insert_or_assign(3, fields(3, 4.0, 5.0, -4.5));
    r.displacements = solver::result::Displacements{};
    r.displacements->insert_or_assign(2, solver::result::JointDisplacement{0.012, -0.001, 0.002});
    r.displacements->insert_or_assign(3, solver::result::JointDisplacement{0.010, 0.0, 0.0});
    Fixture f(frame, cls_of("frame", {"sway_possible"}), r);
    const auto list = ps::sections(f.ctx, 5);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].steps.size(), 4u);
    const auto& col = list[0].steps[1];
    EXPECT_EQ(col.title, "Member AC");
    EXPECT_NE(col.explanation.find("inclined at 90.0\u00B0"), std::string::npos) << col.explanation;
    EXPECT_EQ(col.equations[0].latex, "N(x') = -5.00\\ \\mathrm{kN}\\quad (0 \\leq x' \\leq 4.00)");
    EXPECT_EQ(col.equations[2].latex, "M(x') = 2.00x'\\ \\mathrm{kN \\cdot m}");
    EXPECT_EQ(row(*col.table, 1), (std::vector<std::string>{"C", "-5.00", "2.00", "8.00"}));
    EXPECT_EQ(list[0].steps[2].equations[0].latex, "M = 0\\ \\mathrm{at\\ the\\ hinge}");
    EXPECT_NE(list[0].steps[3].explanation.find("inclined at -90.0\u00B0"), std::string::npos);
    // Largest |M|: −3·6 = −18 in CD and −4.5·4 = −18 in DB; the earlier
    // member wins.  The marks are written with the minus sign the equations
    // print (U+2212), not the hyphen.
    EXPECT_EQ(list[3].steps[0].explanation,
              "The largest value is 18.00 kN\u00B7m in member CD. Each diagram is drawn "
              "perpendicular to its own member. The diagram marks these values (kN\u00B7m): AC: 0 at A, "
              "8.00 at C; CD: 0 at C, \u221218.00 at D; BD: 0 at D, \u221218.00 at B.");
    // Drift: level 0 mean 0 (no entries: skipped), level 4 mean 11 mm.
    const auto& disp = list[4];
    EXPECT_EQ(disp.key, "displacements");
    EXPECT_EQ(disp.heading, "STEP 9 \u2014 Joint Rotations and Translations");
    EXPECT_EQ(row(*disp.steps[0].table, 1),
              (std::vector<std::string>{"C", "\u2014", "12.000", "-1.000", "2.000 \u00D7 10\u207B\u00B3"}));
    // No level above the first one with a mean: no storey, no drift step.
    EXPECT_EQ(disp.steps.size(), 1u);
    EXPECT_TRUE(f.ctx.gates.at("displacements"));
    EXPECT_TRUE(f.ctx.gates.at("member_forces"));

    // US units: −5 kN = −1.12 kip over 4 m = 13.12 ft; M = 2x' kN·m with x'
    // in m is (2/4.448222)x' = 0.449618x' kip·ft with x' in ft, the figures
    // of a coefficient (0.45 × 13.1234 would give 5.91 at the top, not the
    // 5.90 printed).  The end-force table too: 2 kN = 0.45 kip, 8 kN·m =
    // 5.90 kip·ft.
    test_support::UnitsGuard us("US");
    Fixture g(frame, cls_of("frame", {"sway_possible"}), r);
    const auto us_list = ps::sections(g.ctx, 5);
    const auto& us_col = us_list.at(0).steps.at(1);
    EXPECT_EQ(us_col.equations[0].latex,
              "N(x') = -1.12\\ \\mathrm{kip}\\quad (0 \\leq x' \\leq 13.12)");
    EXPECT_EQ(us_col.equations[1].latex, "V(x') = 0.45\\ \\mathrm{kip}");
    EXPECT_EQ(us_col.equations[2].latex, "M(x') = 0.449618x'\\ \\mathrm{kip \\cdot ft}");
    EXPECT_EQ(row(*us_col.table, 1), (std::vector<std::string>{"C", "-1.12", "0.45", "5.90"}));
}

// A diagram of many members does not list every mark in its step: at a
// storey frame's size the sentence ran for pages and left the step's title
// alone on a blank page.  It sends the reader to the members' end tables
// instead, and with no mark inside a member (each field here linear) it
// lists nothing more.
TEST(FrameSections, ADiagramOfManyMembersSendsTheReaderToTheEndTables) {
    for (const int count : {3, 41}) {
        std::vector<ms::Node> nodes;
        std::vector<ms::Member> members;
        for (int k = 1; k <= count + 1; ++k) nodes.push_back({k, 2.0 * (k - 1), 0.0});
        for (int k = 1; k <= count; ++k) members.push_back(ms::Member(k, k, k + 1));
        const ms::StructuralModel frame(nodes, members, {{1, "fixed"}, {count + 1, "fixed"}});
        AnalysisResult r;
        for (int k = 1; k <= count; ++k)
            r.fields.insert_or_assign(
                k, post::member_fields::MemberFields{k, 2.0, Piecewise({0.0, 2.0}, {Poly::of(0.0)}),
                                                     Piecewise({0.0, 2.0}, {Poly::of(1.0)}),
                                                     Piecewise({0.0, 2.0}, {Poly::of(-1.0, 1.0)})});
        Fixture f(frame, cls_of("frame"), r);
        const auto list = ps::sections(f.ctx, 5);
        ASSERT_GE(list.size(), 4u);
        const std::string& text = list[3].steps[0].explanation;
        const std::string pointer = "The diagram marks each member's end values as the tables of Step 5 give them.";
        if (count <= 40) {
            EXPECT_NE(text.find("The diagram marks these values (kN\u00B7m): AC: \u22121.00 at A, 1.00 at C;"),
                      std::string::npos)
                << text;
        } else {
            EXPECT_TRUE(text.ends_with(" " + pointer)) << text;
        }
        EXPECT_LT(text.size(), 2000u) << count;
    }
}

// A storey frame of 44 members (4 storeys of 5 bays, 15 kN/m on every
// beam): each diagram's step names the step that holds every member's end
// table, and the moment diagram's states the one value it marks inside each
// beam, its span's largest moment, which the beam's own end values give by
// hand: with V and M at the start joint and w down along the span, M(x′) =
// M + V·x′ − w·x′²/2 is largest at x′ = V/w, at M + V²/(2w).  The columns
// and the axial and shear diagrams mark nothing inside a member (each
// field constant or linear there), and no end value is stated again.
TEST(FrameSections, ALargeFramesDiagramsNameTheEndTablesAndStateTheSpanMoments) {
    const double w = 15.0;
    const ms::StructuralModel model = test_support::storey_frame(4, 5, 3.5, 6.0, 8.0, w);
    ASSERT_EQ(model.members().size(), 44u);
    const auto cls = engine::classify(model);
    ASSERT_TRUE(cls);
    const auto result = solver::methods::run(model, *cls, "direct_stiffness");
    ASSERT_TRUE(result.ok) << result.message;
    const auto doc = solution::builder::build(model, *cls, result, "student");
    const auto labels = solution::labels::make_labels(model);

    struct End {
        std::string start;  // the table's first joint
        double V = 0.0, M = 0.0;
    };
    const std::regex pointer("The diagram marks each member's end values as the tables of Step (\\d+) give them");
    for (const char* key : {"afd", "sfd", "bmd"}) {
        SCOPED_TRACE(key);
        const auto* section = doc.section(key);
        ASSERT_NE(section, nullptr);
        const std::string& text = section->steps.at(0).explanation;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(text, m, pointer)) << text;
        // The step named holds the end table of every member.
        const std::string heading = "STEP " + m[1].str() + " \u2014 ";
        const auto named = std::find_if(doc.sections.begin(), doc.sections.end(),
                                        [&](const auto& s) { return s.heading.starts_with(heading); });
        ASSERT_NE(named, doc.sections.end()) << heading;
        std::map<std::string, End> ends;
        for (const auto& step : named->steps) {
            if (!step.table) continue;
            const std::string caption = step.table->get("caption").as_text();
            const std::string lead = "Internal forces at the ends of member ";
            if (!caption.starts_with(lead)) continue;
            const auto first = row(*step.table, 0);
            ends[caption.substr(lead.size(), caption.size() - lead.size() - std::string(" (local axes).").size())] =
                End{first.at(0), printed_number(first.at(2)), printed_number(first.at(3))};
        }
        for (const auto& member : model.members()) EXPECT_TRUE(ends.contains(labels.m(member.id()))) << labels.m(member.id());
        if (std::string(key) != "bmd") {
            EXPECT_TRUE(text.ends_with("give them.")) << text;
            continue;
        }
        // "GL: 28.06 at 2.58 m from G": one mark for each beam, none for a
        // column, none at a joint.
        const std::string inside = text.substr(m.position(0) + m.length(0));
        ASSERT_TRUE(inside.starts_with(", and these values inside the members (kN\u00B7m): ")) << inside;
        const std::regex mark("([^:]+): ((?:\u2212)?)(\\d+\\.\\d\\d) at (\\d+\\.\\d\\d) m from ([A-Z]+)");
        ASSERT_TRUE(text.ends_with(".")) << text;
        std::string list = inside.substr(inside.find(": ") + 2);
        list.pop_back();
        std::set<std::string> marked;
        for (std::size_t from = 0; from <= list.size();) {
            const std::size_t to = std::min(list.find("; ", from), list.size());
            const std::string item = list.substr(from, to - from);
            from = to + 2;
            std::smatch k;
            ASSERT_TRUE(std::regex_match(item, k, mark)) << "not a span's mark: " << item;
            const std::string name = k[1].str();
            ASSERT_TRUE(ends.contains(name)) << name;
            const End& e = ends.at(name);
            EXPECT_EQ(k[5].str(), e.start) << name;
            const double value = (k[2].length() > 0 ? -1.0 : 1.0) * std::stod(k[3].str());
            EXPECT_NEAR(std::stod(k[4].str()), e.V / w, 0.006) << name;
            EXPECT_NEAR(value, e.M + e.V * e.V / (2.0 * w), 0.03) << name;
            EXPECT_TRUE(marked.insert(name).second) << name << " twice";
        }
        std::set<std::string> beams;
        for (const auto& member : model.members())
            if (member.id() > 24) beams.insert(labels.m(member.id()));
        EXPECT_EQ(marked, beams);
    }
}

TEST(DisplacementSection, CoefficientsOfOneOverEiAndDriftRows) {
    const ms::StructuralModel frame(
        {{1, 0.0, 0.0}, {2, 0.0, 3.0}, {3, 0.0, 6.0000004}, {4, 0.0, 6.0}},
        {ms::Member(1, 1, 2), ms::Member(2, 2, 3), ms::Member(3, 2, 4)}, {{1, "fixed"}});
    AnalysisResult r;
    r.displacements = solver::result::Displacements{};
    r.displacements->insert_or_assign(1, solver::result::JointDisplacement{0.0, 0.0, 0.0});
    r.displacements->insert_or_assign(2, solver::result::JointDisplacement{0.010, 0.0, 0.0});
    r.displacements->insert_or_assign(3, solver::result::JointDisplacement{0.016, 0.0, 0.0});
    r.displacements->insert_or_assign(4, solver::result::JointDisplacement{0.016, 0.0, 0.0});
    {
        Fixture f(frame, cls_of("frame", {"multistory"}), r);
        const auto s = ps::displacement_section(f.ctx, 3);
        // Levels 0, 3, 6 (the 6.0000004 joint joins 6): means 0, 10, 16 mm.
        const core::Value& drift = *s.steps[1].table;
        ASSERT_EQ(drift.get("rows").size(), 2u);
        EXPECT_EQ(row(drift, 0), (std::vector<std::string>{"3.00", "10.000", "10.000"}));
        EXPECT_EQ(row(drift, 1), (std::vector<std::string>{"6.00", "16.000", "6.000"}));
    }
    {
        // The two columns to 6 m sway 5 and 7 mm: their mean, 6, is the
        // drift of neither, so each column's own is given.
        AnalysisResult apart = r;
        apart.displacements->insert_or_assign(3, solver::result::JointDisplacement{0.015, 0.0, 0.0});
        apart.displacements->insert_or_assign(4, solver::result::JointDisplacement{0.017, 0.0, 0.0});
        Fixture f(frame, cls_of("frame", {"multistory"}), apart);
        const auto s = ps::displacement_section(f.ctx, 3);
        const core::Value& drift = *s.steps[1].table;
        EXPECT_EQ(columns(drift), (std::vector<std::string>{"Level y (m)", "Column", "u\u2093 top (mm)",
                                                            "u\u2093 foot (mm)", "Drift (mm)"}));
        ASSERT_EQ(drift.get("rows").size(), 3u);
        EXPECT_EQ(row(drift, 0), (std::vector<std::string>{"3.00", f.ctx.labels.m(1), "10.000", "0", "10.000"}));
        EXPECT_EQ(row(drift, 1), (std::vector<std::string>{"6.00", f.ctx.labels.m(2), "15.000", "10.000", "5.000"}));
        EXPECT_EQ(row(drift, 2), (std::vector<std::string>{"6.00", f.ctx.labels.m(3), "17.000", "10.000", "7.000"}));
        EXPECT_NE(s.steps[1].explanation.find("each column's drift is given"), std::string::npos);
    }
    r.record.as_map().insert_or_assign("displacements_real", core::Value(false));
    Fixture f(frame, cls_of("frame"), r);
    const auto s = ps::displacement_section(f.ctx, 3);
    ASSERT_EQ(s.steps.size(), 1u);
    EXPECT_EQ(columns(*s.steps[0].table),
              (std::vector<std::string>{"Joint", "u\u2093 (m)", "uy (m)", "\u03B8 (rad)"}));
    EXPECT_EQ(row(*s.steps[0].table, 1),
              (std::vector<std::string>{"B", "0.010/EI", "0", "0"}));
    EXPECT_TRUE(s.steps[0].explanation.ends_with(
        " E and I are not assigned, so values are given in terms of EI (kN\u00B7m\u00B2 units)."));
}

// A value over EI just above the size at which the exponent form takes
// over keeps the four figures that form shows, so that no value in the
// column reads to one figure beside its neighbours' four: E·I·u =
// 0.0051234 printed "0.005/EI" beside "−4.843 × 10⁻³/EI".  Larger values
// keep their three decimals, an exact one reads as before, and the part
// over EA of a split value keeps its figures the same way.
TEST(DisplacementSection, SmallValuesOverEiKeepTheirFigures) {
    const ms::StructuralModel beam({{1, 0.0, 0.0}, {2, 2.0, 0.0}, {3, 4.0, 0.0}, {4, 6.0, 0.0}, {5, 8.0, 0.0}},
                                   {ms::Member(1, 1, 2), ms::Member(2, 2, 3), ms::Member(3, 3, 4),
                                    ms::Member(4, 4, 5)},
                                   {{1, "fixed"}});
    AnalysisResult r;
    r.record = core::Value(core::Value::Map{});
    r.record.as_map().insert_or_assign("displacements_real", core::Value(false));
    r.displacements = solver::result::Displacements{};
    struct Case {
        int joint;
        double uy, rz;
        const char *uy_text, *rz_text;
    };
    const Case cases[] = {
        {2, -0.0051234, 0.0612345, "-0.005123/EI", "0.06123/EI"},
        {3, -0.004843, -0.00061234, "\u22124.843 \u00d7 10\u207b\u00b3/EI", "\u22126.123 \u00d7 10\u207b\u2074/EI"},
        {4, 0.010, 0.5, "0.010/EI", "0.500/EI"},
        {5, 103.111, -12.3456, "103.111/EI", "-12.346/EI"},
    };
    r.displacements->insert_or_assign(1, solver::result::JointDisplacement{0.0, 0.0, 0.0});
    for (const Case& c : cases)
        r.displacements->insert_or_assign(c.joint, solver::result::JointDisplacement{0.0, c.uy, c.rz});
    Fixture f(beam, cls_of("beam"), r);
    const auto section = ps::displacement_section(f.ctx, 3);
    const core::Value& table = *section.steps[0].table;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.joint);
        const std::vector<std::string> got = row(table, static_cast<std::size_t>(c.joint - 1));
        EXPECT_EQ(got[2], c.uy_text);
        EXPECT_EQ(got[3], c.rz_text);
    }
    EXPECT_EQ(ps::detail::over_stiffness({0.0051234, -0.0071234}, false), "0.005123/EI \u2212 0.007123/EA");
    EXPECT_EQ(ps::detail::over_stiffness({126.0, 34.125}, true), "126.000/EI + 34.125/EA");
}

// Bases at two heights are no storey: a frame on a pin at 0 m and another
// at 2 m printed a drift row "2.00 | 0 | 0" for the higher base alone, and
// the first floor above them is measured from the higher one.
TEST(DisplacementSection, DriftCountsNoStoreyBetweenBasesAtTwoHeights) {
    struct Case {
        const char* what;
        bool beam;  // a horizontal beam at 5 m makes a floor; rafters make none
        std::vector<std::vector<std::string>> rows;
    };
    const std::vector<Case> cases{
        {"gable", false, {}},
        {"portal", true, {{"5.00", "9.000", "9.000"}}},
    };
    for (const auto& c : cases) {
        std::vector<ms::Node> nodes{{1, 0.0, 0.0}, {2, 0.0, 5.0}, {4, 12.0, 5.0}, {5, 12.0, 2.0}};
        std::vector<ms::Member> members{ms::Member(1, 1, 2), ms::Member(4, 4, 5)};
        if (c.beam) {
            members.push_back(ms::Member(2, 2, 4));
        } else {
            nodes.push_back({3, 6.0, 7.0});
            members.push_back(ms::Member(2, 2, 3));
            members.push_back(ms::Member(3, 3, 4));
        }
        const ms::StructuralModel frame(nodes, members, {{1, "pin"}, {5, "pin"}});
        AnalysisResult r;
        r.displacements = solver::result::Displacements{};
        r.displacements->insert_or_assign(1, solver::result::JointDisplacement{0.0, 0.0, 0.001});
        r.displacements->insert_or_assign(2, solver::result::JointDisplacement{0.009, 0.0, 0.0});
        if (!c.beam) r.displacements->insert_or_assign(3, solver::result::JointDisplacement{0.009, -0.02, 0.0});
        r.displacements->insert_or_assign(4, solver::result::JointDisplacement{0.009, 0.0, 0.0});
        r.displacements->insert_or_assign(5, solver::result::JointDisplacement{0.0, 0.0, 0.001});
        Fixture f(frame, cls_of("frame", {"sway_possible"}), r);
        const auto s = ps::displacement_section(f.ctx, 3);
        if (c.rows.empty()) {
            EXPECT_EQ(s.steps.size(), 1u) << c.what;
            continue;
        }
        ASSERT_EQ(s.steps.size(), 2u) << c.what;
        const core::Value& drift = *s.steps[1].table;
        ASSERT_EQ(drift.get("rows").size(), c.rows.size()) << c.what;
        for (std::size_t k = 0; k < c.rows.size(); ++k) EXPECT_EQ(row(drift, k), c.rows[k]) << c.what;
    }
}

// A storey's level is its height above the base, wherever the drawing put
// the base: a portal drawn with its fixed feet at y = −18.48 m and its beam
// 4 m higher printed "−14.48" for its one storey (US "−48.37 ft").
TEST(DisplacementSection, DriftLevelIsTheHeightAboveTheBase) {
    struct Case {
        const char* units;
        double base;
        std::string level;
    };
    const Case cases[] = {
        {"SI", -18.48, "4.00"},
        {"SI", 7.5, "4.00"},
        {"US", -18.48, "13.12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.units) + " " + std::to_string(c.base));
        test_support::UnitsGuard guard(c.units);
        const ms::StructuralModel frame(
            {{1, 0.0, c.base}, {2, 0.0, c.base + 4.0}, {3, 6.0, c.base + 4.0}, {4, 6.0, c.base}},
            {ms::Member(1, 1, 2), ms::Member(2, 2, 3), ms::Member(3, 3, 4)}, {{1, "fixed"}, {4, "fixed"}});
        AnalysisResult r;
        r.displacements = solver::result::Displacements{};
        r.displacements->insert_or_assign(1, solver::result::JointDisplacement{0.0, 0.0, 0.0});
        r.displacements->insert_or_assign(2, solver::result::JointDisplacement{0.010, 0.0, 0.0});
        r.displacements->insert_or_assign(3, solver::result::JointDisplacement{0.010, 0.0, 0.0});
        r.displacements->insert_or_assign(4, solver::result::JointDisplacement{0.0, 0.0, 0.0});
        Fixture f(frame, cls_of("frame", {"sway_possible"}), r);
        const auto s = ps::displacement_section(f.ctx, 3);
        ASSERT_EQ(s.steps.size(), 2u);
        const core::Value& drift = *s.steps[1].table;
        ASSERT_EQ(drift.get("rows").size(), 1u);
        EXPECT_EQ(row(drift, 0).at(0), c.level);
    }
}

// Three-hinged portal: pins at A (0, 0) and E (6, 0), knees at (0, 4) and
// (6, 4), crown hinge at (3, 4) (the end of the left beam released), 12 kN
// down at the crown; no E, A or I.  By hand: vertical reactions 6, thrust
// H = 6·3/4 = 4.5; M = 4.5y up a column, 18 → 0 along a beam.  Unit-load
// sums with axially rigid members (the virtual system is the real one over
// 12): crown Δy = ΣM²/12EI = 1512/12 = 126/EI down; a knee does not move
// down.  A unit couple on the left beam's end at the crown (reactions A 1/6
// up, 1/8 left; E 1/6 down, 1/8 right) gives ∫Mm = −30 − 21 = −51: that end
// turns 51/EI clockwise, the right beam's end as much counter-clockwise.
// The unit-load deflection and the Tables tab give a frame no axial term,
// and the joint table gives none either.
TEST(DisplacementSection, ThreeHingedFrameWritesEachMemberEndOverEi) {
    const ms::StructuralModel frame(
        {{1, 0.0, 0.0}, {2, 0.0, 4.0}, {3, 3.0, 4.0}, {4, 6.0, 4.0}, {5, 6.0, 0.0}},
        {ms::Member(1, 1, 2), ms::Member(2, 2, 3, "auto", false, true), ms::Member(3, 3, 4),
         ms::Member(4, 4, 5)},
        {{1, "pin"}, {5, "pin"}}, {ms::NodalLoad(1, 3, 0.0, -12.0)});
    const auto cls = engine::classify(frame);
    const AnalysisResult r = solver::methods::run(frame, *cls, "classical_equilibrium");
    ASSERT_TRUE(r.ok) << r.message;
    Fixture f(frame, *cls, r);
    const auto s = ps::displacement_section(f.ctx, 3);
    const core::Value& table = *s.steps[0].table;
    // The member of a hinge's row stands in a column of its own, so that no
    // cut of a long label makes two rows read the same.
    EXPECT_EQ(table.get("columns").at(1).as_text(), "Member end");
    const auto find = [&](const std::string& joint, const std::string& member) {
        for (std::size_t k = 0; k < table.get("rows").size(); ++k) {
            if (row(table, k)[0] == joint && row(table, k)[1] == member) return row(table, k);
        }
        ADD_FAILURE() << "no row " << joint << " " << member;
        return std::vector<std::string>(5);
    };
    const std::string B = f.ctx.labels.n(2), C = f.ctx.labels.n(3), D = f.ctx.labels.n(4);
    const std::string none = "\u2014";
    EXPECT_EQ(find(B, none)[3], "0");
    EXPECT_EQ(find(D, none)[3], "0");
    // The crown: one row per member end, each with its own rotation.
    const std::string left = f.ctx.labels.m(2);
    const std::string right = f.ctx.labels.m(3);
    EXPECT_EQ(find(C, left)[3], "-126.000/EI");
    EXPECT_EQ(find(C, right)[3], "-126.000/EI");
    EXPECT_EQ(find(C, left)[2], "0");
    // E·I·θ is of an ordinary size: written as E·I·u is, never as
    // 5.100 × 10¹.
    EXPECT_EQ(find(C, left)[4], "-51.000/EI");
    EXPECT_EQ(find(C, right)[4], "51.000/EI");
    for (std::size_t k = 0; k < table.get("rows").size(); ++k) {
        if (row(table, k)[0] == C) {
            EXPECT_NE(row(table, k)[1], none) << "the crown has no single rotation";
        }
    }
    EXPECT_EQ(s.steps[0].explanation.find("EA"), std::string::npos) << s.steps[0].explanation;
    EXPECT_NE(s.steps[0].explanation.find("at a hinge rotate separately"), std::string::npos);
}

}  // namespace

// A sloping member of irrational length whose moment falls to zero at a
// hinge: the range is written with the figures that make the printed line
// give the printed end values, no more: at 6.32 the line gives −0.03, at
// 6.32456 (the figures of its coefficient) 0.00, as the end-force table
// prints it; the rounding the solve leaves at the hinge (a zero that is
// 1e-14) asks for no more figures than that, in the range or the line.
TEST(FrameSections, RangeOfASlopingMemberEndsAtTheFiguresThatGiveItsEndValues) {
    const double L = std::sqrt(40.0);
    struct Case {
        double residue;  // moment the solve leaves at the hinge, kN·m
        const char* range;
    };
    for (const Case c : {Case{0.0, "(0 \\leq x' \\leq 6.32456)"}, Case{3e-14, "(0 \\leq x' \\leq 6.32456)"},
                         Case{-2e-13, "(0 \\leq x' \\leq 6.32456)"}}) {
        const ms::StructuralModel frame({{1, 0.0, 0.0}, {2, 0.0, 5.0}, {3, 6.0, 7.0}, {4, 12.0, 5.0}},
                                        {ms::Member(1, 1, 2), ms::Member(2, 2, 3, "auto", false, true),
                                         ms::Member(3, 3, 4)},
                                        {{1, "pin"}, {4, "pin"}});
        AnalysisResult r;
        const double M0 = -41.3706;
        const double slope = (c.residue - M0) / L;
        r.fields.insert_or_assign(1, post::member_fields::MemberFields{1, 5.0, Piecewise({0.0, 5.0}, {Poly::of(-12.15)}),
                                                                       Piecewise({0.0, 5.0}, {Poly::of(-8.27)}),
                                                                       Piecewise({0.0, 5.0}, {Poly::of(0.0, M0 / 5.0)})});
        r.fields.insert_or_assign(2, post::member_fields::MemberFields{2, L, Piecewise({0.0, L}, {Poly::of(-18.81)}),
                                                                       Piecewise({0.0, L}, {Poly::of(slope)}),
                                                                       Piecewise({0.0, L}, {Poly::of(M0, slope)})});
        r.fields.insert_or_assign(3, post::member_fields::MemberFields{3, L, Piecewise({0.0, L}, {Poly::of(-5.0)}),
                                                                       Piecewise({0.0, L}, {Poly::of(0.0)}),
                                                                       Piecewise({0.0, L}, {Poly::of(0.0)})});
        Fixture f(frame, cls_of("frame"), r);
        const auto list = ps::sections(f.ctx, 5);
        ASSERT_GE(list.size(), 1u);
        const auto& rafter = list[0].steps.at(2);
        ASSERT_EQ(rafter.title, "Member CD");
        const std::string& n = rafter.equations.at(1).latex;
        EXPECT_NE(n.find(c.range), std::string::npos) << c.residue << ": " << n;
        // The line keeps the figures of a coefficient: −41.3706 + 6.54127 ×
        // 6.32456 = 0.00005, the 0 of the table.
        EXPECT_EQ(rafter.equations.at(3).latex, "M(x') = -41.3706 + 6.54127x'\\ \\mathrm{kN \\cdot m}") << c.residue;
    }
}

// An axial force the iterations of a method leave at rounding level beside
// the member's shear (a beam of a frame solved by moment distribution) is
// the 0 its end-force table prints, not "9.805 × 10⁻⁶": the member's line
// and its table weigh each action beside the member's largest of its kind.
TEST(FrameSections, AnAxialForceAtRoundingBesideTheShearIsWrittenAsTheTablesZero) {
    const ms::StructuralModel frame({{1, 0.0, 0.0}, {2, 0.0, 4.0}, {3, 6.0, 4.0}, {4, 6.0, 0.0}},
                                    {ms::Member(1, 1, 2), ms::Member(2, 2, 3), ms::Member(3, 3, 4)},
                                    {{1, "fixed"}, {4, "fixed"}});
    AnalysisResult r;
    const auto fields = [](int id, double L, double N, double V, double M0) {
        return post::member_fields::MemberFields{id, L, Piecewise({0.0, L}, {Poly::of(N)}),
                                                 Piecewise({0.0, L}, {Poly::of(V)}),
                                                 Piecewise({0.0, L}, {Poly::of(M0, V)})};
    };
    r.fields.insert_or_assign(1, fields(1, 4.0, -15.0, 2.0, -4.0));
    r.fields.insert_or_assign(2, fields(2, 6.0, 9.805e-6, -15.0, 45.0));
    r.fields.insert_or_assign(3, fields(3, 4.0, -15.0, -2.0, 4.0));
    Fixture f(frame, cls_of("frame"), r);
    const auto list = ps::sections(f.ctx, 5);
    ASSERT_GE(list.size(), 1u);
    const auto& beam = list[0].steps.at(2);
    ASSERT_EQ(beam.title, "Member CD");
    EXPECT_EQ(row(*beam.table, 0), (std::vector<std::string>{"C", "0", "-15.00", "45.00"}));
    EXPECT_EQ(beam.equations.at(0).latex, "N(x') = 0\\ \\mathrm{kN}\\quad (0 \\leq x' \\leq 6.00)");
    EXPECT_EQ(beam.equations.at(1).latex, "V(x') = -15.00\\ \\mathrm{kN}");
    EXPECT_EQ(beam.equations.at(2).latex, "M(x') = 45.00 - 15.00x'\\ \\mathrm{kN \\cdot m}");
}

// A two-bay, two-storey frame on fixed bases (storeys 3.5 m, bays 6 m)
// under 30 kN/m on every beam, 50 kN down at every joint and 1 kN (0.1 kN)
// sideways at each floor: the columns carry axial forces two orders above
// the shear.  The classical methods take the members as axially rigid, so
// no joint moves up or down (every joint sits on a column from a fixed
// base) and the joints of a floor move sideways together; the stand-in for
// that rigidity used to leave uy of up to 5 × 10⁻⁵ of uₓ printed as a value
// ("−4.158 × 10⁻⁷").  The stiffness method keeps the columns' real
// shortening: the middle column's top falls by more than 0.1 mm.
TEST(DisplacementSection, AxiallyRigidMembersLeaveNoJointAnUpwardMove) {
    namespace ms = model::structure;
    for (const double lateral : {1.0, 0.1}) {
        for (const bool symbolic : {false, true}) {
            ms::StructuralModel model = test_support::storey_frame(2, 2, 3.5, 6.0, lateral, 30.0, 50.0);
            if (symbolic) model = test_support::without_properties(model);
            const auto cls = engine::classify(model);
            ASSERT_TRUE(cls);
            const auto labels = solution::labels::make_labels(model);
            for (const char* method : {"force_method", "slope_deflection", "moment_distribution", "kani"}) {
                const auto result = solver::methods::run(model, *cls, method);
                ASSERT_TRUE(result.ok) << method << ": " << result.message;
                const std::string what = std::string(method) + (symbolic ? " without E, A and I" : "") +
                                         ", sideways " + std::to_string(lateral);
                const auto doc = solution::builder::build(model, *cls, result, "instructor");
                const auto* section = doc.section("displacements");
                ASSERT_NE(section, nullptr) << what;
                std::vector<std::string> ux_of_floor[2];
                for (const auto& row : section->steps.at(0).table->get("rows").as_list()) {
                    const auto& cells = row.as_list();
                    const std::string joint = cells.at(0).as_text();
                    EXPECT_EQ(cells.at(2).as_text(), "0") << what << ", joint " << joint;
                    for (int id = 4; id <= 9; ++id) {
                        if (labels.n(id) == joint) ux_of_floor[id <= 6 ? 0 : 1].push_back(cells.at(1).as_text());
                    }
                }
                for (const auto& floor : ux_of_floor) {
                    ASSERT_EQ(floor.size(), 3u) << what;
                    EXPECT_EQ(floor[0], floor[1]) << what;
                    EXPECT_EQ(floor[1], floor[2]) << what;
                }
            }
            if (symbolic) continue;
            const auto matrix = solver::methods::run(model, *cls, "direct_stiffness");
            ASSERT_TRUE(matrix.ok) << matrix.message;
            EXPECT_LT(matrix.displacements->at(5).uy, -1e-4);
        }
    }
}
