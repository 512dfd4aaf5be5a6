// Lines of the worked solution that must be true as printed: a frame's
// chord rotations with two sway modes, a fixed-end moment table's column
// digits, a diagram position rounded once, and a deflection step that a
// method refused.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/value.hpp"
#include "engine/types.hpp"
#include "model/structure.hpp"
#include "solution/builder.hpp"
#include "solution/deflection_sections.hpp"
#include "solution/equations.hpp"
#include "solution/labels.hpp"
#include "solution/method_sections.hpp"
#include "solution/scene_keys.hpp"
#include "solution/scenes.hpp"
#include "solver/deflection/record.hpp"
#include "solver/methods/entry.hpp"
#include "support/structures.hpp"
#include "support/temp_log.hpp"

namespace {

namespace ms = model::structure;
using solution::builder::Ctx;
using solution::schema::Section;
using solution::schema::Step;

[[maybe_unused]] const auto* const kLog = test_support::temp_log();

struct Solved {
    ms::StructuralModel model;
    engine::types::Classification cls;
    solver::result::AnalysisResult result;
    std::optional<Ctx> ctx;

    Solved(ms::StructuralModel m, const std::string& stype, int degree, const std::string& code)
        : model(std::move(m)),
          cls(stype, "Test structure", "Stable", {}, engine::types::Determinacy(0, 0, 0, 0, degree, 0, 0, ""), {},
              1, {}, {}, {}, true, false) {
        result = solver::methods::run(model, cls, code);
        EXPECT_TRUE(result.ok) << code << ": " << result.message;
        reset();
    }
    void reset() {
        auto labels = solution::labels::make_labels(model);
        auto lbl = solution::equations::load_labels(model, &labels);
        ctx.emplace(model, cls, result, "student", std::move(labels), std::move(lbl), 0);
    }
};

const Step& step(const Section& s, const std::string& title) {
    for (const auto& st : s.steps) {
        if (st.title == title) return st;
    }
    throw std::runtime_error("no step " + title);
}

std::vector<std::vector<std::string>> cells(const Step& st) {
    std::vector<std::vector<std::string>> out;
    for (const auto& r : st.table->get("rows").as_list()) {
        std::vector<std::string> row;
        for (const auto& c : r.as_list()) row.push_back(c.as_text());
        out.push_back(std::move(row));
    }
    return out;
}

// Decimals of a printed number, none for "0" (the house writes a zero so).
std::optional<int> decimals_of(const std::string& cell) {
    const std::size_t dot = cell.find('.');
    if (cell == "0") return std::nullopt;
    return dot == std::string::npos ? 0 : static_cast<int>(cell.size() - dot - 1);
}

// A gable frame on fixed feet A (0, 0) and B (10, 0): eaves C (0, 4) and
// E (10, 4), ridge D (5, 6.5); wind of 3 kN/m square onto the left rafter
// and a 10 kN·m couple at the ridge.  Two sway modes.
ms::StructuralModel gable_frame() {
    using test_support::steel;
    const double L = std::hypot(5.0, 2.5);
    return ms::StructuralModel(
        {ms::Node(1, 0, 0), ms::Node(2, 0, 4), ms::Node(3, 5, 6.5), ms::Node(4, 10, 4), ms::Node(5, 10, 0)},
        {steel(1, 1, 2), steel(2, 2, 3), steel(3, 3, 4), steel(4, 4, 5)},
        {ms::Support(1, "fixed"), ms::Support(5, "fixed")}, {ms::NodalLoad(1, 3, 0, 0, 10.0)},
        {ms::MemberLoad(1, 2, "linear", 0, L, 2.5 / L, -5.0 / L, 0, 3, 3)});
}

TEST(PrintedLines, ChordRotationsWithTwoSwayModesReadOneLinePerMember) {
    Solved s(gable_frame(), "frame", 6, "slope_deflection");
    const auto secs = solution::method_sections::sections(*s.ctx, 3);
    const Step& st = step(secs.at(0), "Slope-deflection equations");
    std::vector<std::string> psi;
    for (const auto& e : st.equations) {
        if (e.latex.find("\\psi_{") == 0) psi.push_back(e.latex);
    }
    ASSERT_EQ(psi.size(), 1u) << "the chord rotations are one line";
    // Each member named once, with the terms of both modes.
    std::map<std::string, std::map<int, double>> printed;  // member → mode → clockwise ψ
    const std::regex member(R"(\\psi_\{([A-Z]+)\} = ([^,]*))");
    const std::regex term(R"(\s*([+-]?)\s*(\d+\.\d+)?\\Delta_\{(\d)\})");
    for (auto it = std::sregex_iterator(psi[0].begin(), psi[0].end(), member); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1];
        EXPECT_FALSE(printed.contains(name)) << name << " printed twice: " << psi[0];
        const std::string body = (*it)[2];
        for (auto t = std::sregex_iterator(body.begin(), body.end(), term); t != std::sregex_iterator(); ++t) {
            const double mag = (*t)[2].matched ? std::stod((*t)[2]) : 1.0;
            printed[name][std::stoi((*t)[3])] = ((*t)[1] == "-" ? -mag : mag);
        }
    }
    // Hand geometry.  The columns and rafters keep their lengths, so C and E
    // move horizontally only (uC, uE) and the ridge D follows from the two
    // rafters: with the rafter directions (±5, 2.5)/L, uD·5 + vD·2.5 = 5·uC
    // and −uD·5 + vD·2.5 = −5·uE give uD = (uC + uE)/2, vD = uC − uE.  The
    // unknowns are Δ1 = uC and Δ2 = uD, so E moves uE = 2·uD − uC.  A
    // chord's clockwise rotation is the drop of its far end across it over
    // its length: ψ = −(e × (d_j − d_i))/L².  Mode 1 (uC = 1, uD = 0): uE =
    // −1, vD = 2: ψ_AC = 1/4, ψ_CD = −(5·2 + 2.5)/31.25 = −0.4, ψ_DE = 0.4,
    // ψ_BE = −1/4; mode 2 (uC = 0, uD = 1): uE = 2, vD = −2: ψ_CD = 0.4,
    // ψ_DE = −0.4, ψ_BE = 2/4.
    const std::string& names = step(secs.at(0), "Unknown displacements").explanation;
    ASSERT_NE(names.find("\u0394" "1 is the horizontal translation of joint C and \u0394" "2 the horizontal "
                         "translation of joint D"),
              std::string::npos)
        << names;
    const std::map<std::string, std::pair<std::pair<double, double>, std::pair<double, double>>> chord{
        {"AC", {{0, 0}, {0, 4}}}, {"CD", {{0, 4}, {5, 6.5}}}, {"DE", {{5, 6.5}, {10, 4}}}, {"BE", {{10, 4}, {10, 0}}}};
    const auto disp = [](const std::string& joint, double uC, double uD) -> std::pair<double, double> {
        const double uE = 2.0 * uD - uC;
        if (joint == "C") return {uC, 0.0};
        if (joint == "E") return {uE, 0.0};
        if (joint == "D") return {uD, uC - uE};
        return {0.0, 0.0};
    };
    const std::map<std::string, std::pair<std::string, std::string>> ends{
        {"AC", {"A", "C"}}, {"CD", {"C", "D"}}, {"DE", {"D", "E"}}, {"BE", {"E", "B"}}};
    ASSERT_EQ(printed.size(), 4u) << psi[0];
    for (const auto& [name, by_mode] : printed) {
        SCOPED_TRACE(name);
        const auto& [a, b] = ends.at(name);
        const auto& [pa, pb] = chord.at(name);
        const double ex = pb.first - pa.first, ey = pb.second - pa.second;
        const double L = std::hypot(ex, ey);
        for (int k = 1; k <= 2; ++k) {
            const double uC = k == 1 ? 1.0 : 0.0, uD = k == 1 ? 0.0 : 1.0;
            const auto da = disp(a, uC, uD), db = disp(b, uC, uD);
            const double cross = ex * (db.second - da.second) - ey * (db.first - da.first);
            const double hand = -cross / (L * L);
            const double shown = by_mode.contains(k) ? by_mode.at(k) : 0.0;
            EXPECT_NEAR(shown, hand, 5e-5) << "mode " << k << ": " << psi[0] << "\n" << names;
        }
    }
}

// The fixed-end moments of a table written with one count of decimals
// whatever the loads: couples, triangles and part-span loads give moments
// that are no short decimals.
TEST(PrintedLines, FixedEndMomentTablesWriteEveryMomentWithOneCountOfDecimals) {
    using test_support::couple_load;
    using test_support::linear_load;
    using test_support::steel;
    using test_support::udl;
    struct Case {
        const char* name;
        std::vector<ms::MemberLoad> loads;  // on the 4 m span 1 and the 6 m span 2
        double far2;                        // hand FEM at the far end of span 2, clockwise positive
    };
    // A couple of 25 kN·m (clockwise) at a = 2 on the 6 m span: far end
    // M·a·(2b − a)/L² = 25·2·6/36 = 8.33333; near end M·b·(2a − b)/L² = 0.
    // A triangle rising to 10 kN/m over 6 m: wL²/20 = 18.  Part-span 10
    // kN/m over the first 3 m of 6: far end (w a³/(12 L²))(4L − 3a) =
    // 10·27·15/(12·36) = 9.375.
    const std::vector<Case> cases{
        {"couple", {udl(1, 1, 4.0, 12.0), couple_load(2, 2, 2.0, -25.0)}, 25.0 * 2.0 * 6.0 / 36.0},
        {"triangle", {udl(1, 1, 4.0, 12.0), linear_load(2, 2, 0.0, 6.0, 0.0, 10.0)}, 18.0},
        {"part-span", {udl(1, 1, 4.0, 7.0), linear_load(2, 2, 0.0, 3.0, 10.0, 10.0)}, 10.0 * 27.0 * 15.0 / 432.0},
    };
    for (const Case& c : cases) {
        for (const char* method : {"moment_distribution", "slope_deflection", "kani"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + method);
            ms::StructuralModel m({ms::Node(1, 0, 0), ms::Node(2, 4, 0), ms::Node(3, 10, 0)},
                                  {steel(1, 1, 2), steel(2, 2, 3)},
                                  {ms::Support(1, "pin"), ms::Support(2, "roller"), ms::Support(3, "fixed")}, {},
                                  c.loads);
            Solved s(m, "beam", 2, method);
            const auto secs = solution::method_sections::sections(*s.ctx, 3);
            const auto fem = cells(step(secs.at(0), "Fixed-end moments"));
            std::set<int> counts;
            for (const auto& r : fem) {
                for (std::size_t k = 3; k < 5; ++k) {
                    if (const auto d = decimals_of(r.at(k))) counts.insert(*d);
                }
            }
            EXPECT_EQ(counts.size(), 1u) << fem[0][3] << " " << fem[0][4] << " " << fem[1][3] << " " << fem[1][4];
            const double far2 = std::stod(fem.at(1).at(4));
            EXPECT_NEAR(far2, c.far2, 0.5 * std::pow(10.0, -*counts.begin()) + 1e-9) << fem[1][4];
            if (std::string(method) == "moment_distribution") {
                // The distribution's first row reads the table's moments.
                const auto dist = cells(step(secs.at(0), "Moment distribution table"));
                ASSERT_EQ(dist.at(0).at(0), "FEM");
                const std::vector<std::string> table{fem[0][3], fem[0][4], fem[1][3], fem[1][4]};
                const std::vector<std::string> first(dist[0].begin() + 1, dist[0].begin() + 5);
                EXPECT_EQ(first, table);
            }
        }
    }
}

// The columns of one kind in the three-moment and force-method tables are
// written alike too.
TEST(PrintedLines, ThreeMomentAndForceMethodColumnsWriteOneCountOfDecimals) {
    using test_support::beam_member;
    using test_support::couple_load;
    using test_support::steel;
    using test_support::udl;
    const auto one_count = [](const std::vector<std::vector<std::string>>& rows, std::vector<std::size_t> cols) {
        std::set<int> counts;
        for (const auto& r : rows) {
            for (const std::size_t c : cols) {
                if (const auto d = decimals_of(r.at(c))) counts.insert(*d);
            }
        }
        return counts;
    };
    {
        // Spans 4 m (12 kN/m: 6Ax̄/L = wL³/4 = 192 from either end) and 7 m
        // (a couple of 25 kN·m at 2 m: 6Ax̄/L = M(L − 3a²/L) = 25·37/7 =
        // 132.142857 from the left, 25·(7 − 75/7) = −92.857143 from the
        // right, signs as the method takes them).
        ms::StructuralModel m({ms::Node(1, 0, 0), ms::Node(2, 4, 0), ms::Node(3, 11, 0)},
                              {steel(1, 1, 2), steel(2, 2, 3)},
                              {ms::Support(1, "pin"), ms::Support(2, "roller"), ms::Support(3, "roller")}, {},
                              {udl(1, 1, 4.0, 12.0), couple_load(2, 2, 2.0, -25.0)});
        Solved s(m, "beam", 1, "three_moment");
        const auto secs = solution::method_sections::sections(*s.ctx, 3);
        const auto rows = cells(step(secs.at(0), "Simple-span moment diagrams"));
        const std::set<int> counts = one_count(rows, {3, 4});
        ASSERT_EQ(counts.size(), 1u) << rows[0][3] << " " << rows[0][4] << " " << rows[1][3] << " " << rows[1][4];
        const double half = 0.5 * std::pow(10.0, -*counts.begin()) + 1e-9;
        EXPECT_NEAR(std::abs(std::stod(rows[0][3])), 192.0, half) << rows[0][3];
        EXPECT_NEAR(std::abs(std::stod(rows[1][3])), 25.0 * 37.0 / 7.0, half) << rows[1][3];
        EXPECT_NEAR(std::abs(std::stod(rows[1][4])), 25.0 * 26.0 / 7.0, half) << rows[1][4];
    }
    {
        // A square panel 3 × 3 m with both diagonals, on a pin and a roller,
        // 10 kN across the top: one diagonal is the redundant.  Under a unit
        // pair on it each side carries 1/√2 = 0.707107 and the cut diagonal
        // 1; the actual loads give forces of 10 and 10√2 = 14.1421.
        std::vector<ms::Member> members;
        const int ends[6][2] = {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {1, 3}, {2, 4}};
        for (int k = 0; k < 6; ++k) members.push_back(beam_member(k + 1, ends[k][0], ends[k][1]));
        ms::StructuralModel m({ms::Node(1, 0, 0), ms::Node(2, 3, 0), ms::Node(3, 3, 3), ms::Node(4, 0, 3)},
                              std::move(members), {ms::Support(1, "pin"), ms::Support(2, "roller")},
                              {ms::NodalLoad(1, 4, 10.0, 0.0)}, {}, std::string("truss"));
        Solved s(m, "truss", 1, "force_method");
        const auto secs = solution::method_sections::sections(*s.ctx, 3);
        const auto rows = cells(step(secs.at(0), "Displacements by virtual work"));
        for (const std::size_t c : {1u, 2u}) {
            SCOPED_TRACE(c);
            const std::set<int> counts = one_count(rows, {c});
            ASSERT_EQ(counts.size(), 1u);
            const double half = 0.5 * std::pow(10.0, -*counts.begin()) + 1e-9;
            std::set<long> magnitudes;  // in units of 1e-4
            for (const auto& r : rows) {
                const double v = std::abs(std::stod(r.at(c)));
                if (v == 0.0) continue;
                const double hand = c == 1 ? (std::abs(v - 10.0) < 0.01 ? 10.0 : 10.0 * std::sqrt(2.0))
                                           : (std::abs(v - 1.0) < 0.01 ? 1.0 : 1.0 / std::sqrt(2.0));
                EXPECT_NEAR(v, hand, half) << r.at(0) << ": " << r.at(c);
                magnitudes.insert(std::lround(v * 1e4));
            }
            EXPECT_EQ(magnitudes.size(), 2u) << "two magnitudes in each column";
        }
    }
}

// The diagram text places a mark by the label's own x, rounded once as the
// final tables round it: 3.33496 reads 3.33 (rounding first to 3.3350
// would give 3.34).
TEST(PrintedLines, DiagramTextRoundsAMarksPositionOnce) {
    namespace K = solution::scene_keys;
    using core::Value;
    struct Case {
        double x;
        const char* shown;
    };
    for (const Case& c : std::vector<Case>{{3.33496, "3.33"}, {3.33504, "3.34"}, {1.00049, "1.00"}, {2.0, "2.00"}}) {
        SCOPED_TRACE(c.shown);
        Value::List points{Value(Value::List{Value(0.0), Value(0.0)}), Value(Value::List{Value(5.59), Value(0.0)})};
        Value::List labels{Value(Value::Map{{K::X, Value(c.x)}, {K::VALUE, Value(12.45)}, {K::TEXT, Value("12.45")}})};
        Value::Map entry{{K::MEMBER, Value("CD")}, {K::I, Value("C")}, {K::J, Value("D")},
                         {K::POINTS, Value(std::move(points))}, {K::LABELS, Value(std::move(labels))}};
        const Value diagram(Value::Map{{K::QUANTITY, Value("M")}, {K::UNIT, Value("kN·m")},
                                       {K::MEMBERS, Value(Value::List{Value(std::move(entry))})}});
        const std::string text = solution::scenes::diagram_values_text(diagram);
        EXPECT_NE(text.find(std::string("12.45 at ") + c.shown + " m from C"), std::string::npos) << text;
    }
}

// A value the figure draws once for a run where the diagram is flat (a
// member's constant axial force, the shear between point loads, the
// moment between two equal loads) is stated once for the run, not as two
// marks at its ends; equal values with the diagram changing between them
// stay two marks.
TEST(PrintedLines, DiagramTextStatesAFlatRunOnce) {
    namespace K = solution::scene_keys;
    using core::Value;
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> points;
        std::vector<std::tuple<double, double, const char*>> labels;  // x, value and text, in the order drawn
        const char* expected;
    };
    const std::vector<Case> cases{
        {"a constant axial force", {{0, -13.0}, {2, -13.0}, {4, -13.0}}, {{0, -13.0, "-13.00"}, {4, -13.0, "-13.00"}},
         "AB: \u221213.00 from A to B."},
        {"the shear each side of a point load",
         {{0, 6.67}, {1, 6.67}, {2, 6.67}, {2, -3.33}, {4, -3.33}, {6, -3.33}},
         {{0, 6.67, "6.67"}, {2, 6.67, "6.67"}, {2, -3.33, "-3.33"}, {6, -3.33, "-3.33"}},
         "AB: 6.67 between A and 2.00 m from A, \u22123.33 between 2.00 m from A and B."},
        {"the moment between two equal loads",
         {{0, 0.0}, {2, 10.0}, {3, 10.0}, {4, 10.0}, {6, 0.0}},
         {{0, 0.0, "0"}, {2, 10.0, "10.00"}, {4, 10.0, "10.00"}, {6, 0.0, "0"}},
         "AB: 0 at A, 10.00 between 2.00 m and 4.00 m from A, 0 at B."},
        {"equal values on a curve", {{0, 0.0}, {1, 7.5}, {3, 13.5}, {5, 7.5}, {6, 0.0}},
         {{1, 7.5, "7.50"}, {3, 13.5, "13.50"}, {5, 7.5, "7.50"}},
         "AB: 7.50 at 1.00 m from A, 13.50 at 3.00 m from A, 7.50 at 5.00 m from A."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Value::List points, labels;
        for (const auto& [x, v] : c.points) points.emplace_back(Value::List{Value(x), Value(v)});
        for (const auto& [x, v, t] : c.labels)
            labels.emplace_back(Value::Map{{K::X, Value(x)}, {K::VALUE, Value(v)}, {K::TEXT, Value(t)}});
        Value::Map entry{{K::MEMBER, Value("AB")}, {K::I, Value("A")}, {K::J, Value("B")},
                         {K::POINTS, Value(std::move(points))}, {K::LABELS, Value(std::move(labels))}};
        const Value diagram(Value::Map{{K::QUANTITY, Value("V")}, {K::UNIT, Value("kN")},
                                       {K::MEMBERS, Value(Value::List{Value(std::move(entry))})}});
        EXPECT_EQ(solution::scenes::diagram_values_text(diagram),
                  std::string("The diagram marks these values (kN): ") + c.expected);
    }
}

// A deflection method that refuses the beam leaves the final tables'
// deflections, found from the analysis's joint displacements: the step
// says where they come from.
TEST(PrintedLines, RefusedDeflectionStepNamesWhereTheTablesDeflectionsComeFrom) {
    using test_support::steel;
    using test_support::udl;
    ms::StructuralModel m({ms::Node(1, 0, 0), ms::Node(2, 4, 0), ms::Node(3, 10, 0)},
                          {steel(1, 1, 2), steel(2, 2, 3)},
                          {ms::Support(1, "pin"), ms::Support(2, "roller"), ms::Support(3, "roller")}, {},
                          {udl(1, 1, 4.0, 12.0)});
    Solved s(m, "beam", 1, "moment_distribution");
    bool every_v = !s.result.fields.empty();
    for (const auto& [id, f] : s.result.fields) every_v = every_v && f.v.has_value();
    ASSERT_TRUE(every_v) << "the analysis gives each member its deflection";
    solver::deflection::Record refused;
    refused.method = "conjugate_beam";
    refused.ok = false;
    refused.message = "The conjugate-beam method is applied here to statically determinate beams.";
    s.result.deflection = refused;
    s.reset();
    const auto secs = solution::deflection_sections::sections(*s.ctx, 8);
    ASSERT_EQ(secs.size(), 1u);
    ASSERT_EQ(secs[0].steps.size(), 1u);
    const std::string& text = secs[0].steps[0].explanation;
    EXPECT_EQ(text.rfind(refused.message, 0), 0u) << text;
    EXPECT_NE(text.find("come instead from the joint displacements of the analysis"), std::string::npos) << text;
}

}  // namespace
