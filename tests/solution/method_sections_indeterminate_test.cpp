// The derivation sections of the indeterminate methods, built from real
// solver records of textbook structures and checked against hand results:
// golden lines per builder, sign conventions, numbering, audience modes and
// the display unit system.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/numtext.hpp"
#include "engine/types.hpp"
#include "model/structure.hpp"
#include "solution/builder.hpp"
#include "solution/equations.hpp"
#include "solution/labels.hpp"
#include "solution/method_sections.hpp"
#include "solution/method_sections_internal.hpp"
#include "solver/methods/entry.hpp"
#include "support/indeterminate_frames.hpp"
#include "support/si_units.hpp"
#include "support/solution_ctx.hpp"
#include "support/structures.hpp"
#include "support/temp_log.hpp"
#include "units.hpp"

namespace {

namespace ms = model::structure;
namespace msec = solution::method_sections;
using solution::builder::Ctx;
using solution::schema::Section;
using solution::schema::Step;
using solver::result::AnalysisResult;

[[maybe_unused]] const auto* const kLog = test_support::temp_log();

// The square panel 4 × 3 m with both diagonals, on a pin and a roller, 10 kN
// across the top: one internal redundant, the diagonal 2–4.
model::structure::StructuralModel square_panel_truss() {
    namespace ms = model::structure;
    std::vector<ms::Member> members;
    const int ends[6][2] = {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {1, 3}, {2, 4}};
    for (int k = 0; k < 6; ++k) members.push_back(test_support::beam_member(k + 1, ends[k][0], ends[k][1]));
    return ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 4, 0), ms::Node(3, 4, 3), ms::Node(4, 0, 3)},
                               std::move(members), {ms::Support(1, "pin"), ms::Support(2, "roller")},
                               {ms::NodalLoad(1, 4, 10.0, 0.0)}, {}, std::string("truss"));
}

engine::types::Classification cls_of(const std::string& stype, int degree, bool constant_EI) {
    return engine::types::Classification(stype, "Test structure", "Stable", {},
                                         engine::types::Determinacy(0, 0, 0, 0, degree, 0, 0, ""),
                                         {}, 1, {}, {}, {}, true, constant_EI);
}

// A solved structure and a builder context over it.
struct Solved {
    ms::StructuralModel model;
    engine::types::Classification cls;
    AnalysisResult result;
    std::optional<Ctx> ctx;

    Solved(ms::StructuralModel m, const std::string& stype, int degree, const std::string& code,
           const std::string& mode = "student", bool constant_EI = true)
        : model(std::move(m)), cls(cls_of(stype, degree, constant_EI)) {
        result = solver::methods::run(model, cls, code);
        EXPECT_TRUE(result.ok) << code << ": " << result.message;
        reset(mode);
    }

    void reset(const std::string& mode, int eq_no = 0) {
        auto labels = solution::labels::make_labels(model);
        auto lbl = solution::equations::load_labels(model, &labels);
        ctx.emplace(model, cls, result, mode, std::move(labels), std::move(lbl), eq_no);
    }

    std::vector<Section> build(int start = 3) { return msec::sections(*ctx, start); }
};

// Every equation line of a section, in order.
std::vector<std::string> lines(const Section& s) {
    std::vector<std::string> out;
    for (const auto& st : s.steps) {
        for (const auto& e : st.equations) out.push_back(e.latex);
    }
    return out;
}

using test_support::titles;

const Step& step(const Section& s, const std::string& title) {
    for (const auto& st : s.steps) {
        if (st.title == title) return st;
    }
    throw std::runtime_error("no step " + title);
}

bool has_line(const Section& s, const std::string& latex) {
    const auto all = lines(s);
    return std::find(all.begin(), all.end(), latex) != all.end();
}

std::vector<std::string> row(const Step& st, std::size_t r) {
    std::vector<std::string> out;
    for (const auto& c : st.table->get("rows").at(r).as_list()) out.push_back(c.as_text());
    return out;
}

std::vector<std::string> columns(const Step& st) {
    std::vector<std::string> out;
    for (const auto& c : st.table->get("columns").as_list()) out.push_back(c.as_text());
    return out;
}

std::size_t row_count(const Step& st) { return st.table->get("rows").size(); }

std::string dump(const std::vector<Section>& secs) {
    std::string out;
    for (const auto& s : secs) {
        out += s.heading + "\n";
        for (const auto& st : s.steps) {
            out += "  [" + st.title + "] " + st.explanation + "\n";
            for (const auto& e : st.equations) out += "    " + e.latex + "\n";
        }
    }
    return out;
}

const std::string EM = "\u2014";
const std::string KNM = "\\ \\mathrm{kN \\cdot m}";

// Two spans 8 m + 6 m under 15 kN/m, no section: M_B = 97.5 hogging.
ms::StructuralModel two_span() { return test_support::two_span_beam(false); }

// ---------------------------------------------------------------------------
// Shared pieces

TEST(MethodSectionPieces, EndNamesRowLimitAndReactionSection) {
    Solved s(two_span(), "beam", 1, "slope_deflection");
    Ctx& ctx = *s.ctx;
    EXPECT_EQ(msec::_end(ctx, 1, "i"), "M_{AB}");
    EXPECT_EQ(msec::_end(ctx, 1, "j"), "M_{BA}");
    EXPECT_EQ(msec::_end(ctx, 1, "x"), "M_{BA}");
    EXPECT_EQ(msec::_plain_end(ctx, 2, "i"), "MBC");
    EXPECT_THROW(msec::_end(ctx, 9, "i"), core::KeyError);

    const auto table = [](int n) {
        std::vector<msec::Row> rows;
        for (int k = 1; k <= n; ++k) rows.push_back({std::to_string(k), "a", "b"});
        return msec::rows_value(rows);
    };
    const auto first = [](const core::Value& r) { return r.at(0).as_text(); };
    struct Case {
        const char* mode;
        int rows;
        std::size_t shown;
    };
    for (const Case& c : {Case{"student", 8, 8}, Case{"student", 9, 8}, Case{"compact", 12, 8},
                          Case{"developer", 200, 200}, Case{"instructor", 9, 9},
                          Case{"student", 0, 0}}) {
        s.reset(c.mode);
        const auto out = msec::_rows_limit(*s.ctx, table(c.rows));
        ASSERT_EQ(out.size(), c.shown) << c.mode << " " << c.rows;
        if (c.rows > 8 && c.shown == 8) {
            EXPECT_EQ(first(out[5]), "6");
            EXPECT_EQ(out[6], core::Value(core::Value::List(3, core::Value("\u2026"))));
            EXPECT_EQ(first(out[7]), std::to_string(c.rows));
        }
    }

    s.reset("student");
    s.ctx->fig_no = 4;
    const Section r = msec::reactions_from_members(*s.ctx, 5, "Shears first.");
    EXPECT_EQ(r.key, "reactions");
    EXPECT_EQ(r.heading, "STEP 5 " + EM + " Support Reactions");
    ASSERT_EQ(r.steps.size(), 2u);
    EXPECT_EQ(r.steps[0].title, "Member shears and support reactions");
    EXPECT_EQ(r.steps[0].explanation, "Shears first.");
    EXPECT_EQ(r.steps[1].title, "Support reactions");
    ASSERT_TRUE(r.steps[1].figure.has_value());
    EXPECT_EQ(r.steps[1].figure->caption.rfind("Figure 5. ", 0), 0u);
    EXPECT_TRUE(s.ctx->gates.get("reactions", false));
}

TEST(MethodSectionPieces, FixedEndMomentTableIsClockwiseInTheDisplaySystem) {
    // Fixed-fixed 6 m under 10 kN/m: FEM = 30 kN·m, −30 at the near end.  In
    // US units (by hand): 6 m = 19.685039 ft, EI = 20000 kN·m² / 0.41325331
    // kN·m² per kip·ft² = 48396.466 kip·ft², 30 kN·m / 1.3558179 = 22.1269
    // kip·ft, written with the distribution table's three decimals (22.127).
    // L and EI carry the figures from which a reader forms K = 4EI/L
    // (9834.16) and the factors of six figures: 19.68504, 48396.47.
    ms::StructuralModel m({ms::Node(1, 0, 0), ms::Node(2, 6, 0), ms::Node(3, 10, 0)},
                          {test_support::steel(1, 1, 2), test_support::steel(2, 2, 3)},
                          {ms::Support(1, "fixed"), ms::Support(2, "roller"), ms::Support(3, "fixed")},
                          {}, {test_support::udl(1, 1, 6.0, 10.0)});
    struct Case {
        const char* system;
        std::vector<std::string> columns, ab, bc;
    };
    const std::vector<Case> cases = {
        {"SI",
         {"Member", "L (m)", "EI (kN\u00b7m\u00b2)", "FEM near (kN\u00b7m)", "FEM far (kN\u00b7m)"},
         {"AB", "6.00", "20000", "-30.00", "30.00"},
         {"BC", "4.00", "20000", "0", "0"}},
        {"US",
         {"Member", "L (ft)", "EI (kip\u00b7ft\u00b2)", "FEM near (kip\u00b7ft)", "FEM far (kip\u00b7ft)"},
         {"AB", "19.68504", "48396.47", "-22.127", "22.127"},
         {"BC", "13.12336", "48396.47", "0", "0"}},
    };
    for (const Case& c : cases) {
        test_support::UnitsGuard us(c.system);
        Solved s(m, "beam", 3, "moment_distribution", "student", false);
        const auto secs = s.build();
        const Step& st = step(secs[0], "Fixed-end moments");
        EXPECT_EQ(columns(st), c.columns);
        EXPECT_EQ(row(st, 0), c.ab);
        EXPECT_EQ(row(st, 1), c.bc);
    }
    Solved c(two_span(), "beam", 1, "kani");
    const auto ksecs = c.build();
    EXPECT_EQ(row(step(ksecs[0], "Fixed-end moments"), 0)[2], "EI");
}

TEST(MethodSectionPieces, FixedEndMomentCaptionGivesTheFormulasOfTheLoadsInTheTable) {
    // A fixed-fixed 7 m beam under a triangular load to 18 kN/m: wL²/30 =
    // 18·49/30 = 29.40 at the light end, wL²/20 = 44.10 at the heavy end.
    // The caption names the formulas the table used, and no other.
    using test_support::linear_load;
    using test_support::point_load;
    using test_support::udl;
    struct Case {
        const char* name;
        std::vector<ms::MemberLoad> loads;
        std::vector<std::string> fem;  // near, far
        std::string caption;
    };
    const std::string head =
        "Fixed-end moments (clockwise positive), i the near and j the far end of a member: ";
    const std::vector<Case> cases{
        {"rising triangle",
         {linear_load(1, 1, 0.0, 7.0, 0.0, 18.0)},
         {"-29.40", "44.10"},
         head + "FEMij = \u2212wL\u00b2/30 and FEMji = +wL\u00b2/20 for a downward load rising "
                "from zero at i to w at j."},
        {"falling triangle",
         {linear_load(1, 1, 0.0, 7.0, 18.0, 0.0)},
         {"-44.10", "29.40"},
         head + "FEMij = \u2212wL\u00b2/20 and FEMji = +wL\u00b2/30 for a downward load falling "
                "from w at i to zero at j."},
        // 12·49/12 = 49; 20·3·4²/49 = 19.591837 and 20·3²·4/49 = 14.693878,
        // with the figures of the member-end lines M_AB = −68.591837 and
        // M_BA = 63.693878 that follow the table.
        {"uniform and point",
         {udl(1, 1, 7.0, 12.0), point_load(2, 1, 3.0, 20.0)},
         {"-68.591837", "63.693878"},
         head + "FEMij = \u2212wL\u00b2/12 and FEMji = +wL\u00b2/12 for a downward uniform load; "
                "\u2212Pab\u00b2/L\u00b2 and +Pa\u00b2b/L\u00b2 for a point load."},
        // A uniform 10 and a triangle rising by 15: −(10·49/12 + 15·49/30) =
        // −65.333333 and +(10·49/12 + 15·49/20) = +77.583333.
        {"trapezoid",
         {linear_load(1, 1, 0.0, 7.0, 10.0, 25.0)},
         {"-65.333333", "77.583333"},
         head + "FEMij = \u2212wiL\u00b2/12 \u2212 (wj \u2212 wi)L\u00b2/30 and FEMji = +wiL\u00b2/12 + "
                "(wj \u2212 wi)L\u00b2/20 for a downward trapezoidal load from wi at i to wj at j."},
        {"part-span",
         {linear_load(1, 1, 0.0, 3.0, 10.0, 10.0)},
         {},
         head + "for part-span or parabolic loads and couples, those of their own shape."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ms::StructuralModel m({ms::Node(1, 0, 0), ms::Node(2, 7, 0)}, {test_support::steel(1, 1, 2)},
                              {ms::Support(1, "fixed"), ms::Support(2, "fixed")}, {}, c.loads);
        Solved s(m, "beam", 3, "slope_deflection", "student", false);
        const auto secs = s.build();
        const Step& st = step(secs[0], "Fixed-end moments");
        EXPECT_EQ(st.table->get("caption").as_text(), c.caption);
        if (!c.fem.empty()) {
            const std::vector<std::string> r = row(st, 0);
            EXPECT_EQ((std::vector<std::string>{r.at(3), r.at(4)}), c.fem);
        }
    }
}

TEST(MethodSectionPieces, FixedEndMomentCaptionSaysWhereAMembersLoadTurnsTheSigns) {
    // A 6 m and a 4 m span on three fixed supports under 20 kN 1 m from C.
    // By hand, clockwise positive: +Pa²b/L² = 20·3²·1/4² = +11.25 at C
    // and −Pab²/L² = −20·3·1²/4² = −3.75 at B, a = 3 m from B.  Drawn
    // from B to C the span's near end is B and the caption's formulas give
    // both moments as written.  Drawn from C to B its near end is C, and
    // the same formulas with a taken from C give each with the wrong sign:
    // the caption says so.
    using test_support::point_load;
    const std::vector<ms::Node> nodes{ms::Node(1, 0, 0), ms::Node(2, 6, 0), ms::Node(3, 10, 0)};
    const std::vector<ms::Support> fixed{ms::Support(1, "fixed"), ms::Support(2, "fixed"), ms::Support(3, "fixed")};
    const std::string formulas =
        "Fixed-end moments (clockwise positive), i the near and j the far end of a member: FEMij = "
        "\u2212Pab\u00b2/L\u00b2 and FEMji = +Pa\u00b2b/L\u00b2 for a point load.";
    struct Case {
        const char* name;
        ms::StructuralModel model;
        std::vector<std::string> near_far;
        std::string caption;
    };
    const std::vector<Case> cases{
        {"drawn from B", ms::StructuralModel(nodes, {test_support::steel(1, 1, 2), test_support::steel(2, 2, 3)},
                                             fixed, {}, {point_load(1, 2, 3.0, 20.0)}),
         {"-3.75", "11.25"}, formulas},
        {"drawn from C", ms::StructuralModel(nodes, {test_support::steel(1, 1, 2), test_support::steel(2, 3, 2)},
                                             fixed, {}, {point_load(1, 2, 1.0, 20.0)}),
         {"11.25", "-3.75"},
         formulas + " These signs hold for a load toward a member's right-hand side, looking from i to j (downward "
                    "on a member drawn left to right); on BC, drawn from C to B, the load acts toward its left, so "
                    "its signs turn."},
    };
    for (const Case& c : cases) {
        for (const char* method : {"slope_deflection", "moment_distribution", "kani"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + method);
            Solved s(c.model, "beam", 3, method, "student", false);
            const auto secs = s.build();
            const Step& st = step(secs[0], "Fixed-end moments");
            const std::vector<std::string> r = row(st, 1);
            EXPECT_EQ(r.at(0), "BC");
            EXPECT_EQ(std::stod(r.at(3)), std::stod(c.near_far[0]));
            EXPECT_EQ(std::stod(r.at(4)), std::stod(c.near_far[1]));
            EXPECT_EQ(st.table->get("caption").as_text(), c.caption);
        }
    }
}

// The number of a printed text and half a unit of its last digit.
std::pair<double, double> printed(const std::string& text) {
    const std::size_t dot = text.find('.');
    const int decimals = dot == std::string::npos ? 0 : static_cast<int>(text.size() - dot - 1);
    return {std::stod(text), 0.5 * std::pow(10.0, -decimals)};
}

TEST(MethodSectionPieces, FixedEndMomentsOfASlantingMemberFollowFromTheComponentThePageStates) {
    // One fixed-fixed member; by hand, with the load's component square to
    // the member w⊥ (P⊥):
    //  - horizontal 7 m, 12 kN/m down: wL²/12 = 49, no component to state;
    //  - rising 3.5 in 4.031129 (the unsymmetric gable's rafter), 12 kN/m
    //    down per metre of rafter: w⊥ = 12·3.5/√16.25 = 10.418917, FEM =
    //    w⊥L²/12 = 3.5·√16.25 = 14.108951;
    //  - (0, 0)–(3, 4), 10 kN/m to the right: w⊥ = 10·4/5 = 8, FEM =
    //    8·25/12 = 16.666667;
    //  - (0, 0)–(4, 3), 20 kN down 2 m along it: P⊥ = 20·4/5 = 16, FEM =
    //    16·2·3²/5² = 11.52 and 16·2²·3/5² = 7.68;
    //  - the rafter on a US page: w⊥ = 10.418917/14.593903 (kN/m per
    //    kip/ft) = 0.713923 kip/ft, FEM = 14.108951/1.3558179 (kN·m per
    //    kip·ft) = 10.406228 kip·ft, each worked from the loads and lengths
    //    in kip and feet.
    struct Case {
        const char* name;
        double x, y;
        ms::MemberLoad load;
        std::string symbol;  // "" when the load is square to the member
        double across, near, far;
        const char* system = "SI";
    };
    const double L2 = std::sqrt(16.25);
    const std::vector<Case> cases{
        {"horizontal beam", 7.0, 0.0, test_support::udl(1, 1, 7.0, 12.0), "", 12.0, 49.0, 49.0},
        {"rafter under a vertical load", 3.5, 2.0, test_support::udl(1, 1, L2, 12.0), "w", 12.0 * 3.5 / L2,
         3.5 * L2, 3.5 * L2},
        {"steep member under a horizontal load", 3.0, 4.0,
         ms::MemberLoad(1, 1, "linear", 0.0, 5.0, 1.0, 0.0, 0.0, 10.0, 10.0), "w", 8.0, 50.0 / 3.0, 50.0 / 3.0},
        {"point load on a slant", 4.0, 3.0, test_support::point_load(1, 1, 2.0, 20.0), "P", 16.0, 11.52, 7.68},
        {"rafter on a US page", 3.5, 2.0, test_support::udl(1, 1, L2, 12.0), "w", 12.0 * 3.5 / L2 / 14.593902937,
         3.5 * L2 / 1.3558179483, 3.5 * L2 / 1.3558179483, "US"},
    };
    for (const Case& c : cases) {
        for (const char* code : {"slope_deflection", "moment_distribution", "kani"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + code);
            test_support::UnitsGuard units_guard(c.system);
            ms::StructuralModel m({ms::Node(1, 0, 0), ms::Node(2, c.x, c.y)}, {test_support::steel(1, 1, 2)},
                                  {ms::Support(1, "fixed"), ms::Support(2, "fixed")}, {}, {c.load});
            Solved s(m, c.y == 0.0 ? "beam" : "frame", 3, code, "student", false);
            const auto secs = s.build();
            const Step& st = step(secs[0], "Fixed-end moments");
            const std::string caption = st.table->get("caption").as_text();
            const std::vector<std::string> r = row(st, 0);
            const auto [L, L_half] = printed(r.at(1));
            const auto [near, near_half] = printed(r.at(3).substr(r.at(3)[0] == '-' ? 1 : 0));
            const auto [far, far_half] = printed(r.at(4).substr(r.at(4)[0] == '-' ? 1 : 0));
            EXPECT_NEAR(near, c.near, near_half * 1.0001) << r.at(3);
            EXPECT_NEAR(far, c.far, far_half * 1.0001) << r.at(4);
            if (c.symbol.empty()) {
                EXPECT_EQ(caption.find("\u22a5"), std::string::npos) << caption;
                EXPECT_NEAR(c.across * L * L / 12.0, near, near_half) << caption;
                continue;
            }
            // "AB: w⊥ = 12.00 × 3.50/4.031129 = 10.418917 kN/m": its numbers
            // give its result, and with the table's L the table's moments.
            const std::string lead = "AB: " + c.symbol + "\u22a5 = ";
            const std::size_t at = caption.find(lead);
            ASSERT_NE(at, std::string::npos) << caption;
            std::string rest = caption.substr(at + lead.size());
            rest = rest.substr(0, rest.find(' ', rest.find(" = ") + 3));
            const std::size_t times = rest.find(" \u00d7 "), slash = rest.find('/'), eq = rest.find(" = ");
            ASSERT_TRUE(times != std::string::npos && slash != std::string::npos && eq != std::string::npos) << rest;
            const double w = std::stod(rest.substr(0, times));
            const double run = std::stod(rest.substr(times + 4, slash - times - 4));
            const std::string L_text = rest.substr(slash + 1, eq - slash - 1);
            EXPECT_EQ(L_text, r.at(1));
            const auto [across, across_half] = printed(rest.substr(eq + 3));
            EXPECT_NEAR(w * run / L, across, across_half) << rest;
            // Worked from the printed L, w⊥ keeps that L's rounding.
            EXPECT_NEAR(across, c.across, across_half * 1.0001 + c.across * L_half / L) << rest;
            if (c.symbol == "w") {
                EXPECT_NEAR(across * L * L / 12.0, near, near_half) << caption;
                EXPECT_NEAR(across * L * L / 12.0, far, far_half) << caption;
            } else {
                EXPECT_NEAR(across * 2.0 * 9.0 / (L * L), near, near_half) << caption;
                EXPECT_NEAR(across * 4.0 * 3.0 / (L * L), far, far_half) << caption;
            }
        }
    }
}

TEST(MethodSectionPieces, TheUnsymmetricGablesRaftersStateTheLoadSquareToThem) {
    // Rafters CD (3.5 by 2) and DE (5.5 by 2.5) under 12 kN/m down per metre
    // of rafter: w⊥ = 12·3.5/√16.25 = 10.418917 and 12·5.5/√36.5 = 10.924478,
    // FEM = w⊥L²/12 = 3.5·√16.25 = 14.108951 and 5.5·√36.5 = 33.228000.
    struct Rafter {
        const char* name;
        std::size_t row;
        double across, fem;
    };
    const std::vector<Rafter> rafters{{"CD", 1, 12.0 * 3.5 / std::sqrt(16.25), 3.5 * std::sqrt(16.25)},
                                      {"DE", 2, 12.0 * 5.5 / std::sqrt(36.5), 5.5 * std::sqrt(36.5)}};
    for (const char* code : {"slope_deflection", "moment_distribution"}) {
        SCOPED_TRACE(code);
        Solved s(test_support::unsymmetric_gable(), "frame", 3, code, "student", false);
        const auto secs = s.build();
        const Step& st = step(secs[0], "Fixed-end moments");
        const std::string caption = st.table->get("caption").as_text();
        EXPECT_NE(caption.find("w\u22a5 = w\u00b7\u0394x/L for a vertical load"), std::string::npos) << caption;
        for (const Rafter& r : rafters) {
            SCOPED_TRACE(r.name);
            const std::vector<std::string> cells = row(st, r.row);
            ASSERT_EQ(cells.at(0), r.name);
            const auto [L, L_half] = printed(cells.at(1));
            const auto [fem, fem_half] = printed(cells.at(4));
            EXPECT_NEAR(fem, r.fem, fem_half * 1.0001) << cells.at(4);
            const std::string lead = std::string(r.name) + ": w\u22a5 = 12.00 \u00d7 ";
            const std::size_t at = caption.find(lead);
            ASSERT_NE(at, std::string::npos) << caption;
            std::string rest = caption.substr(at + lead.size());
            rest = rest.substr(0, rest.find(" kN/m"));
            const std::size_t slash = rest.find('/'), eq = rest.find(" = ");
            EXPECT_EQ(rest.substr(slash + 1, eq - slash - 1), cells.at(1));
            const auto [across, across_half] = printed(rest.substr(eq + 3));
            EXPECT_NEAR(12.0 * std::stod(rest.substr(0, slash)) / L, across, across_half) << rest;
            EXPECT_NEAR(across, r.across, across_half * 1.0001 + r.across * L_half / L) << rest;
            EXPECT_NEAR(across * L * L / 12.0, fem, fem_half) << caption;
        }
    }
}

// ---------------------------------------------------------------------------
// Force method

TEST(ForceSections, TwoSpanBeamConsistentDeformation) {
    Solved s(two_span(), "beam", 1, "force_method");
    const auto secs = s.build(3);
    ASSERT_EQ(secs.size(), 2u) << dump(secs);
    const Section& f = secs[0];
    EXPECT_EQ(f.key, "force_method");
    EXPECT_EQ(f.heading, "STEP 3 " + EM + " Force Method / Consistent Deformation");
    EXPECT_EQ(secs[1].key, "reactions");
    EXPECT_EQ(secs[1].heading, "STEP 4 " + EM + " Support Reactions");
    EXPECT_EQ(titles(f), (std::vector<std::string>{
                             "Selection of redundants", "Primary structure",
                             "Moment diagram of the primary structure (real loads)",
                             "Unit value of X1", "Displacements by virtual work",
                             "Compatibility equations", "Superposition"}))
        << dump(secs);
    // Δ10·EI = −7320, f11·EI = 54.8571 for the mid support of 8 + 6 m.
    EXPECT_TRUE(has_line(f, "X_{1} = B_y")) << dump(secs);
    EXPECT_TRUE(has_line(f, "\\frac{1}{EI}\\left(-7320.0000 + 54.8571X_{1}\\right) = 0")) << dump(secs);
    EXPECT_TRUE(has_line(f, "X_{1} = B_y = 133.44\\ \\mathrm{kN}")) << dump(secs);
    const Step& unit = step(f, "Unit value of X1");
    EXPECT_EQ(unit.explanation,
              "A unit value of X1 = By is applied to the primary structure in its positive "
              "direction; the resulting internal forces are m1. Its ordinates, per unit of X1:");
    // The step states the ordinates its figure draws: a unit upward force
    // at B on the primary structure, simply supported over 14 m, hogs it by
    // 8 × 6 / 14 = 3.43 m under B, 0 at A and C.
    std::string unit_lines;
    for (const auto& e : unit.equations) unit_lines += e.latex + "\n";
    EXPECT_NE(unit_lines.find("\\mathrm{at}\\ B = -3.43"), std::string::npos) << unit_lines;
    EXPECT_NE(unit_lines.find("\\mathrm{at}\\ A = 0"), std::string::npos) << unit_lines;
    EXPECT_FALSE(unit.visible_in("compact"));
    EXPECT_EQ(unit.figure->caption, "Figure 3. Primary structure under X1 = 1 and its moment diagram m1.");
    EXPECT_EQ(step(f, "Primary structure").figure->caption,
              "Figure 1. Primary (released) structure with the actual loads.");
    EXPECT_EQ(step(f, "Moment diagram of the primary structure (real loads)").figure->kind, "mdiagram");
    // Virtual-work table: one Δ10 and one f11 row per member, ×EI.
    const Step& vw = step(f, "Displacements by virtual work");
    EXPECT_EQ(columns(vw), (std::vector<std::string>{"Member", "Term", "Value (\u00d71/EI)"}));
    double d10 = 0.0;
    for (std::size_t r = 0; r < row_count(vw); ++r) {
        const auto cells = row(vw, r);
        if (cells[1] == "\u039410") d10 += std::stod(cells[2]);
    }
    EXPECT_NEAR(d10, -7320.0, 1e-3);
    EXPECT_EQ(vw.equations[0].number, 1);
    EXPECT_EQ(step(f, "Compatibility equations").equations[0].number, 2);
    EXPECT_EQ(secs[1].steps[1].figure->caption.rfind("Figure 4. ", 0), 0u);
    EXPECT_TRUE(s.ctx->gates.get("reactions", false));
}

// The joints at which the primary-structure figure draws a support, with
// the kind drawn.
std::vector<std::string> drawn_supports(const Section& f) {
    std::vector<std::string> out;
    const auto& supports = step(f, "Primary structure").figure->scene.get("supports");
    for (const auto& e : supports.as_list())
        out.push_back(e.get("node").as_text() + " " + e.get("kind").as_text());
    return out;
}

TEST(ForceSections, PrimaryStructureFigureDrawsTheReleasedSupports) {
    // Two spans, redundant B_y: the roller at B is gone from the primary
    // structure, A and C stay as drawn.
    Solved s(two_span(), "beam", 1, "force_method");
    EXPECT_EQ(drawn_supports(s.build()[0]), (std::vector<std::string>{"A pin", "C roller"}));
    // Fixed at both ends, 6 m under 10 kN/m: with Bx, By and MB released
    // the primary structure is a cantilever from A, and no support is drawn
    // at B.
    const ms::StructuralModel fixed_fixed(
        {ms::Node(1, 0, 0), ms::Node(2, 6, 0)}, {test_support::beam_member(1, 1, 2)},
        {ms::Support(1, "fixed"), ms::Support(2, "fixed")}, {}, {test_support::udl(1, 1, 6.0, 10.0)});
    Solved ff(fixed_fixed, "beam", 3, "force_method");
    const auto secs = ff.build();
    ASSERT_TRUE(has_line(secs[0], "X_{1} = B_x") || has_line(secs[0], "X_{1} = B_y")) << dump(secs);
    EXPECT_EQ(drawn_supports(secs[0]), (std::vector<std::string>{"A fixed"})) << dump(secs);
}

// What a figure holds at each supported joint of the primary structure:
// its support symbol's kind, or the moment it names where no symbol
// stands ("B": " MB").
std::map<std::string, std::string> held_joints(const solution::schema::Figure& fig) {
    std::map<std::string, std::string> out;
    for (const auto& e : fig.scene.get("supports").as_list()) {
        // (A support whose two forces are released draws no symbol.)
        std::set<std::string> released;
        for (const auto& r : e.get("released").as_list()) released.insert(r.as_text());
        if (released.contains("Rx") && released.contains("Ry")) continue;
        out[e.get("node").as_text()] += e.get("kind").as_text();
    }
    if (const auto* rs = fig.scene.find("reactions"))
        for (const auto& r : rs->as_list())
            if (r.get("type").as_text() == "moment" && !out.contains(r.get("node").as_text()))
                out[r.get("node").as_text()] = " " + r.get("label").as_text();
    return out;
}

// A portal on a pin at A and a fixed base at B whose redundants are Bx and
// By: the primary structure keeps B's moment alone, which no support symbol
// draws.  Its own figure names it (MB); each diagram drawn on it (M0 and
// every unit case) must hold B so too, or A's pin and a free B read as a
// mechanism.  Also with B's moment released as well as a force (the
// support is then a roller or a pin), where the symbols say it all.
TEST(ForceSections, DiagramsOnThePrimaryStructureHoldItsJointsAsItsOwnFigureDoes) {
    const ms::StructuralModel pin_fixed = test_support::small_portal("fixed", 12.0, true).replace(
        {.supports = std::vector<ms::Support>{ms::Support(1, "pin"), ms::Support(4, "fixed")}}).operator*();
    struct Case {
        const char* what;
        ms::StructuralModel model;
        int degree;
        const char* method;
    };
    const std::vector<Case> cases = {
        {"pin and fixed, force method", pin_fixed, 2, "force_method"},
        {"pin and fixed, flexibility matrix", pin_fixed, 2, "flexibility_matrix"},
        {"pin and fixed, least work", pin_fixed, 2, "castigliano"},
        {"both fixed, force method", test_support::small_portal("fixed", 12.0, true), 3, "force_method"},
        {"both pinned, force method", test_support::small_portal("pin", 12.0, true), 1, "force_method"},
    };
    for (const Case& c : cases) {
        Solved s(c.model, "frame", c.degree, c.method);
        const auto secs = s.build();
        const Section& f = secs[0];
        const auto own = held_joints(*step(f, "Primary structure").figure);
        std::size_t diagrams = 0;
        for (const auto& st : f.steps) {
            if (!st.figure || (st.figure->kind != "mdiagram" && st.figure->kind != "unit_load")) continue;
            ++diagrams;
            // (The primary structure's own figure also names every reaction
            // it keeps: only the symbols, and the moments where none
            // stands, are compared.)
            EXPECT_EQ(held_joints(*st.figure), own) << c.what << ": " << st.figure->caption;
        }
        EXPECT_EQ(diagrams, static_cast<std::size_t>(c.degree) + 1) << c.what << "\n" << dump(secs);
    }
    // The case the portal shows: B held by its moment alone.
    Solved s(pin_fixed, "frame", 2, "force_method");
    const auto own = held_joints(*step(s.build()[0], "Primary structure").figure);
    EXPECT_EQ(own, (std::map<std::string, std::string>{{"A", "pin"}, {"B", " MB"}}));
}

TEST(ForceSections, TwoHingedPortalByCastiglianoAndFlexibilityMatrix) {
    // Pinned bases, h 3, L 9, 20 kN/m on the beam: X1 = right base Rx =
    // −405/11 = −36.82 kN, f11·EI = 99, Δ10·EI = 3645.
    auto m = *test_support::portal("pin", false, false).replace(
        {.nodal_loads = std::vector<ms::NodalLoad>{},
         .member_loads = std::vector<ms::MemberLoad>{test_support::udl(1, 2, 9.0, 20.0)}});
    {
        Solved s(m, "frame", 1, "castigliano");
        const auto secs = s.build(3);
        const Section& f = secs[0];
        EXPECT_EQ(f.heading, "STEP 3 " + EM + " Castigliano / Least-Work Method");
        const Step& lw = step(f, "Theorem of least work");
        ASSERT_EQ(lw.equations.size(), 3u);
        EXPECT_EQ(lw.equations[0].latex, "U = \\sum \\int \\frac{M^{2}}{2EI} dx");
        EXPECT_EQ(lw.equations[1].latex, "M = M_0 + X_{1}m_{1}");
        EXPECT_EQ(lw.equations[0].number, 1);
        EXPECT_FALSE(lw.equations[1].number.has_value());
        EXPECT_EQ(lw.equations[2].number, 2);
        const auto names = titles(f);
        EXPECT_EQ(std::count(names.begin(), names.end(), "Displacements by virtual work"), 0);
        EXPECT_TRUE(has_line(f, "\\frac{1}{EI}\\left(3645.0000 + 99.0000X_{1}\\right) = 0")) << dump(secs);
        EXPECT_TRUE(has_line(f, "X_{1} = B_x = -36.82\\ \\mathrm{kN}")) << dump(secs);
        EXPECT_TRUE(has_line(f, "B_x = -36.82\\ \\mathrm{kN}")) << dump(secs);
    }
    {
        Solved s(m, "frame", 1, "flexibility_matrix");
        const Section f = s.build(4)[0];
        EXPECT_EQ(f.heading, "STEP 4 " + EM + " Flexibility Matrix Method");
        const Step& fx = step(f, "Flexibility matrix");
        EXPECT_EQ(columns(fx), (std::vector<std::string>{"X1", "\u2212\u0394\u2080"}));
        EXPECT_EQ(row(fx, 0), (std::vector<std::string>{"99.0000", "-3645.0000"}));
        EXPECT_TRUE(fx.table->get("matrix").as_bool());
        EXPECT_EQ(fx.table->get("caption").as_text(), "Flexibility matrix [f] and load vector (\u00d71/EI, kN, m).");
        // Numbered down the page: virtual work 1, the matrix equation 2,
        // then the compatibility line below it 3.
        EXPECT_EQ(fx.equations[0].number, 2);
        EXPECT_EQ(step(f, "Compatibility equations").equations[0].number, 3);
    }
    {
        test_support::UnitsGuard us("US");
        Solved s(m, "frame", 1, "force_method");
        // 36.82 kN × 0.2248089 = 8.28 kip.
        const auto secs = s.build();
        EXPECT_TRUE(has_line(secs[0], "X_{1} = B_x = -8.28\\ \\mathrm{kip}")) << dump(secs);
    }
}

TEST(ForceSections, TrussWithACutMember) {
    // Square panel 4 × 3 m with both diagonals on a pin and a roller, 10 kN
    // across the top: one internal redundant, the diagonal 2–4 (member 6,
    // lettered BC: the supports take A and B).  By hand f11·AE = Σn²L =
    // 2·0.64·4 + 2·0.36·3 + 2·5 = 17.28.
    Solved s(square_panel_truss(), "truss", 1, "force_method", "student", false);
    const auto secs = s.build();
    const Section& f = secs[0];
    EXPECT_EQ(titles(f), (std::vector<std::string>{"Selection of redundants", "Primary structure",
                                                   "Unit value of X1", "Displacements by virtual work",
                                                   "Compatibility equations", "Superposition"}))
        << dump(secs);
    EXPECT_TRUE(has_line(f, "X_{1} = F_{BC}")) << dump(secs);
    EXPECT_FALSE(step(f, "Unit value of X1").figure.has_value());
    EXPECT_TRUE(has_line(f, "\\frac{1}{AE}\\left(108.0000 + 17.2800X_{1}\\right) = 0")) << dump(secs);
    EXPECT_EQ(step(f, "Displacements by virtual work").equations[0].latex,
              "\\Delta_{k0} = \\sum \\frac{N_0 n_k L}{AE},\\quad f_{kl} = \\sum \\frac{n_k n_l L}{AE}");
    const Step& vw = step(f, "Displacements by virtual work");
    EXPECT_EQ(columns(vw), (std::vector<std::string>{"Member", "N\u2080 (kN)", "n1", "L (m)"}));
    ASSERT_EQ(row_count(vw), 6u);
    // The cut member: absent from the primary structure, unit force in its
    // own case.
    EXPECT_EQ(row(vw, 5), (std::vector<std::string>{"BC", "0", "1.0000", "5.00"}));
    // One figure in the first stage, the reaction figure second.
    EXPECT_EQ(secs[1].steps[1].figure->caption.rfind("Figure 2. ", 0), 0u);
}

TEST(ForceSections, UsCompatibilityEquations) {
    // The same equations rescaled by hand.  Two spans, X1 = B_y: Δ10·EI =
    // −7320 kN·m³ = −58113.867 kip·ft³ (1 kip·ft³ = 0.12595951 kN·m³), f11·EI = a²b²/3L = 54.857 m³ =
    // 1937.26 ft³, so X1 = 30.00 kip (133.44 kN).  The truss panel: Δ10·AE =
    // 108 kN·m = 79.66 kip·ft, f11·AE = 17.28 m = 56.69 ft, X1 = −1.41 kip.
    test_support::UnitsGuard us("US");
    {
        Solved s(two_span(), "beam", 1, "force_method");
        const auto secs = s.build();
        EXPECT_TRUE(has_line(secs[0], "\\frac{1}{EI}\\left(-58113.8672 + 1937.2617X_{1}\\right) = 0")) << dump(secs);
        EXPECT_TRUE(has_line(secs[0], "X_{1} = B_y = 30.00\\ \\mathrm{kip}")) << dump(secs);
        EXPECT_EQ(test_support::si_units_in_working(secs), std::vector<std::string>{}) << dump(secs);
    }
    {
        Solved s(square_panel_truss(), "truss", 1, "force_method", "student", false);
        const auto secs = s.build();
        EXPECT_TRUE(has_line(secs[0], "\\frac{1}{AE}\\left(79.6567 + 56.6929X_{1}\\right) = 0")) << dump(secs);
        // The redundant is substituted into N = N0 + X1·n1 of the table (in
        // kip), so it keeps the figures that give the printed forces:
        // −6.25 kN = −1.40506 kip.
        EXPECT_TRUE(has_line(secs[0], "X_{1} = F_{BC} = -1.4051\\ \\mathrm{kip}")) << dump(secs);
        const Step& vw = step(secs[0], "Displacements by virtual work");
        EXPECT_EQ(columns(vw), (std::vector<std::string>{"Member", "N\u2080 (kip)", "n1", "L (ft)"}));
        EXPECT_EQ(test_support::si_units_in_working(secs), std::vector<std::string>{}) << dump(secs);
    }
}

TEST(ForceSections, UnitCasesCarryOneUnitOfTheDisplaySystem) {
    // "X1 = 1" is one kip on a US page: its figure draws a load of 1.00 kip
    // (not 1 kN = 0.22 kip) and m1 in kip·ft per kip.  By hand for the two
    // spans (8 m + 6 m = 26.25 ft + 19.69 ft, X1 = B_y): m1 at B is
    // −ab/L = −26.2467 × 19.685 / 45.9318 = −11.25 kip·ft under one kip.
    test_support::UnitsGuard us("US");
    Solved s(two_span(), "beam", 1, "force_method");
    const auto secs = s.build();
    const Step& unit = step(secs[0], "Unit value of X1");
    ASSERT_TRUE(unit.figure.has_value());
    const std::string scene = unit.figure->scene.value().repr();
    EXPECT_NE(scene.find("1.00 kip"), std::string::npos) << scene;
    EXPECT_EQ(scene.find("0.22 kip"), std::string::npos) << scene;
    EXPECT_NE(scene.find("-11.25"), std::string::npos) << scene;
}

TEST(ForceSections, VirtualWorkTableShortOnlyForStudents) {
    // Fixed-base portal: three redundants, a flexibility matrix even under
    // "force_method", and more than 8 virtual-work rows.
    const auto m = test_support::portal("fixed", true, false);
    std::size_t full = 0;
    for (const char* mode : {"instructor", "compact", "developer", "student"}) {
        Solved s(m, "frame", 3, "force_method", mode);
        const auto secs = s.build();
        const Step& vw = step(secs[0], "Displacements by virtual work");
        if (full == 0) full = row_count(vw);
        ASSERT_GT(full, 8u);
        EXPECT_EQ(row_count(vw), std::string(mode) == "student" ? 8u : full) << mode;
        const Step& fx = step(secs[0], "Flexibility matrix");
        EXPECT_EQ(row_count(fx), 3u);
        // Numbered down the page: virtual work 1, the matrix 2, then the
        // compatibility lines below it 3–5.
        EXPECT_EQ(fx.equations[0].number, 2);
        const Step& comp = step(secs[0], "Compatibility equations");
        EXPECT_EQ(comp.equations[0].number, 3);
        EXPECT_EQ(comp.equations[2].number, 5);
    }
}

TEST(ForceSections, RedundantSymbolsAndPlainText) {
    EXPECT_EQ(msec::_txt("M_{BA}"), "MBA");
    EXPECT_EQ(msec::_txt("A_y"), "Ay");
    EXPECT_EQ(msec::_txt("F_{BD}"), "FBD");
    EXPECT_EQ(msec::_txt("M_{A}"), "MA");
    Solved s(two_span(), "beam", 1, "force_method");
    solver::methods::Redundant rel;
    rel.kind = "release";
    rel.member = 1;
    rel.end = "j";
    EXPECT_EQ(msec::_redundant_symbol(*s.ctx, rel), "M_{BA}");
    rel.kind = "member";
    EXPECT_EQ(msec::_redundant_symbol(*s.ctx, rel), "F_{AB}");
    EXPECT_EQ(msec::_redundant_symbol(*s.ctx, solver::methods::Redundant::reaction(2, "Ry")), "B_y");
    // A joint without a support takes the vertical direction.
    EXPECT_EQ(msec::_redundant_symbol(*s.ctx, solver::methods::Redundant::reaction(2, "Rn")), "B_y");
}

TEST(MethodSectionPieces, MissingRecordKeyFailsTheBuild) {
    struct Case {
        const char* code;
        const char* key;
    };
    for (const Case& c : {Case{"force_method", "delta0"}, Case{"castigliano", "redundants"},
                          Case{"three_moment", "sides"}, Case{"slope_deflection", "forms"},
                          Case{"moment_distribution", "K"}, Case{"kani", "u"},
                          Case{"direct_stiffness", "free"}}) {
        const bool stiff = std::string(c.code) == "direct_stiffness";
        Solved s(stiff ? test_support::two_span_beam(true) : two_span(), "beam", 1, c.code, "student", !stiff);
        s.result.record.as_map().erase(c.key);
        s.reset("student");
        EXPECT_THROW(s.build(), core::KeyError) << c.code << " " << c.key;
        EXPECT_FALSE(s.ctx->gates.contains("reactions")) << c.code;
    }
}

// ---------------------------------------------------------------------------
// Three-moment equation

TEST(ThreeMomentSections, TwoSpanBeam) {
    Solved s(two_span(), "beam", 1, "three_moment");
    const auto secs = s.build(3);
    const Section& t = secs[0];
    EXPECT_EQ(t.key, "three_moment");
    EXPECT_EQ(t.heading, "STEP 3 " + EM + " Three-Moment Equation");
    EXPECT_EQ(titles(t), (std::vector<std::string>{"Simple-span moment diagrams", "Three-moment equations"}));
    // 6Ax̄/L = wL³/4: 1920 for 8 m, 810 for 6 m.
    const Step& sp = step(t, "Simple-span moment diagrams");
    EXPECT_EQ(row(sp, 0), (std::vector<std::string>{"AB", "8.00", "EI", "1920.00", "1920.00"}));
    EXPECT_EQ(row(sp, 1), (std::vector<std::string>{"BC", "6.00", "EI", "810.00", "810.00"}));
    EXPECT_TRUE(has_line(t, "\\mathrm{Support\\ B:}\\ 8.000M_{A} + 28.000M_{B} + 6.000M_{C} = -2730.00"))
        << dump(secs);
    EXPECT_TRUE(has_line(t, "M_{B} = -97.50" + KNM)) << dump(secs);
    EXPECT_TRUE(has_line(t, "M_{A} = 0" + KNM + "\\ \\mathrm{(known)}")) << dump(secs);
    EXPECT_EQ(sp.equations[0].number, 1);
    EXPECT_EQ(step(t, "Three-moment equations").equations[0].number, 2);
}

TEST(ThreeMomentSections, OverhangAndUsUnits) {
    // Overhang CD: M_C = −40 kN·m; 28·M_B + 6·M_C = −2730 → M_B = −88.93.
    test_support::UnitsGuard us("US");
    Solved s(test_support::two_span_with_overhang(false), "beam", 1, "three_moment");
    const Section t = s.build()[0];
    EXPECT_EQ(titles(t), (std::vector<std::string>{"Simple-span moment diagrams", "Overhang at C",
                                                   "Three-moment equations"}))
        << dump({t});
    // −40 kN·m = −29.50 kip·ft (−29.5025 as the known value the equations
    // take); the table's load term too is in kip·ft²: 1920 kN·m² / 0.413253
    // = 4646.06.
    EXPECT_EQ(step(t, "Overhang at C").equations[0].latex, "M_{C} = -29.50\\ \\mathrm{kip \\cdot ft}");
    EXPECT_EQ(row(step(t, "Simple-span moment diagrams"), 0)[3], "4646.06");
    EXPECT_TRUE(has_line(t, "M_{C} = -29.5025\\ \\mathrm{kip \\cdot ft}\\ \\mathrm{(overhang)}")) << dump({t});
}

TEST(ThreeMomentSections, UsEquationsRescaledTogether) {
    // The two spans in US units, worked by hand: L = 26.2467 ft and 19.685 ft,
    // w = 15 kN/m = 1.0278 kip/ft, so 2(L1 + L2) = 91.8635 and the load term
    // −w(L1³ + L2³)/4 = −6606.12 kip·ft² (= −2730 kN·m²); M_B = −97.5 kN·m =
    // −71.91 kip·ft.
    test_support::UnitsGuard us("US");
    {
        Solved s(two_span(), "beam", 1, "three_moment");
        const auto secs = s.build();
        EXPECT_TRUE(has_line(secs[0], "\\mathrm{Support\\ B:}\\ 26.2467M_{A} + 91.8635M_{B} + 19.685M_{C} = -6606.12"))
            << dump(secs);
        EXPECT_TRUE(has_line(secs[0], "M_{B} = -71.91\\ \\mathrm{kip \\cdot ft}")) << dump(secs);
        EXPECT_EQ(test_support::si_units_in_working(secs), std::vector<std::string>{}) << dump(secs);
    }
    {
        // With E·I = 20 000 kN·m² = 48 396 kip·ft² the coefficients are L/EI
        // per kip·ft and the load term a rotation, the same in both systems:
        // −2730/20 000 = −0.1365, written in full (two decimals would give
        // another M_B); 28 m / 20 000 kN·m² = 1.89815 × 10⁻³ per kip·ft.
        Solved s(test_support::two_span_beam(true), "beam", 1, "three_moment", "student", false);
        const auto secs = s.build();
        const auto all = lines(secs[0]);
        const auto b = std::find_if(all.begin(), all.end(), [](const std::string& l) {
            return l.rfind("\\mathrm{Support\\ B:}", 0) == 0;
        });
        ASSERT_NE(b, all.end()) << dump(secs);
        EXPECT_NE(b->find("1.89815 \\times 10^{-3}M_{B}"), std::string::npos) << *b;
        EXPECT_NE(b->find(" = -0.1365"), std::string::npos) << *b;
        EXPECT_TRUE(has_line(secs[0], "M_{B} = -71.91\\ \\mathrm{kip \\cdot ft}")) << dump(secs);
    }
}

TEST(ThreeMomentSections, CoupleAtAnInteriorSupport) {
    // A counter-clockwise couple of 10 kN·m at B splits its moment: the
    // moment drops by 10 from just left of B to just right of it.
    auto m = *two_span().replace({.nodal_loads = std::vector<ms::NodalLoad>{ms::NodalLoad(1, 2, 0.0, 0.0, 10.0)}});
    Solved s(m, "beam", 1, "three_moment");
    const auto secs = s.build();
    const Section& t = secs[0];
    const Step& c = step(t, "Couple at B");
    EXPECT_EQ(c.explanation,
              "A 10.00 kN\u00b7m counter-clockwise couple acts at support B, so the bending moment "
              "drops by 10.00 kN\u00b7m from just left of B to just right of it.");
    EXPECT_EQ(c.equations[0].latex, "M_{B}^{R} = M_{B}^{L} - 10.00" + KNM);
    // Both sides of B are listed, left first, and fall on their own symbols.
    std::vector<std::string> all;
    for (const auto& e : step(t, "Three-moment equations").equations) all.push_back(e.latex);
    const auto left = std::find_if(all.begin(), all.end(), [](const std::string& l) { return l.rfind("M_{B}^{L} = ", 0) == 0; });
    const auto right = std::find_if(all.begin(), all.end(), [](const std::string& l) { return l.rfind("M_{B}^{R} = ", 0) == 0; });
    ASSERT_NE(left, all.end()) << dump(secs);
    ASSERT_NE(right, all.end()) << dump(secs);
    EXPECT_LT(left, right);
}

// ---------------------------------------------------------------------------
// Displacement methods

TEST(DisplacementSections, TwoSpanBeamEndsWithTheSameHoggingMoment) {
    for (const char* code : {"slope_deflection", "moment_distribution", "kani"}) {
        SCOPED_TRACE(code);
        Solved s(two_span(), "beam", 1, code);
        const auto secs = s.build(4);
        ASSERT_EQ(secs.size(), 2u);
        EXPECT_EQ(secs[0].key, code);
        EXPECT_EQ(secs[1].heading, "STEP 5 " + EM + " Support Reactions");
        EXPECT_EQ(titles(secs[0]).front(), "Sign convention");
        // 97.50 kN·m hogging at B: clockwise on BA, counter-clockwise on BC.
        // (Kani's iteration leaves a residue of order 1e-9 at the pinned A,
        // which the number format then shows in powers of ten.)
        const auto all = lines(secs[0]);
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const std::string& l) {
            return l.rfind("M_{AB} = ", 0) == 0 &&
                   l.find(",\\quad M_{BA} = 97.50\\ \\mathrm{kN \\cdot m}") != std::string::npos;
        })) << dump(secs);
        EXPECT_TRUE(has_line(secs[0], "M_{BC} = -97.50" + KNM + ",\\quad M_{CB} = 0" + KNM)) << dump(secs);
    }
}

TEST(DisplacementSections, SlopeDeflectionLines) {
    Solved s(two_span(), "beam", 1, "slope_deflection");
    s.reset("student", 6);
    const Section sd = s.build(4)[0];
    EXPECT_EQ(sd.heading, "STEP 4 " + EM + " Slope-Deflection Method");
    EXPECT_EQ(titles(sd), (std::vector<std::string>{"Sign convention", "Unknown displacements",
                                                    "Fixed-end moments", "Slope-deflection equations",
                                                    "Equilibrium equations", "Final member-end moments"}));
    EXPECT_EQ(step(sd, "Unknown displacements").explanation,
              "The unknowns are the rotations of the joints that are free to rotate. Fixed supports "
              "have zero rotation.");
    const Step& eqs = step(sd, "Slope-deflection equations");
    EXPECT_EQ(eqs.equations[0].number, 7);
    const Step& eq = step(sd, "Equilibrium equations");
    EXPECT_EQ(eq.equations[0].number, 8);
    EXPECT_TRUE(has_line(sd, "\\mathrm{Joint\\ B:}\\ M_{BA} + M_{BC} = 0")) << dump({sd});
    // EI·θ stays in kN·m² whatever the system; every line EI-multiplied.
    for (const auto& e : eq.equations) {
        if (e.role == "result") {
            EXPECT_NE(e.latex.find("EI\\theta_{"), std::string::npos) << e.latex;
        }
    }
}

TEST(DisplacementSections, SlopeDeflectionSolvedValuesFollowTheDisplaySystem) {
    // Portal h 4, L 8, EI 20 000, 12 kN sideways: θ_C = θ_D = 0.0006 rad
    // clockwise, sway 2.8 mm; final moments 15 (bases) and 9 (tops).
    const auto m = test_support::small_portal("fixed", 12.0, false);
    {
        Solved s(m, "frame", 3, "slope_deflection", "student", false);
        const auto secs = s.build();
        EXPECT_TRUE(has_line(secs[0], "\\theta_{C} = 6.000 \\times 10^{-4}\\ \\mathrm{rad}")) << dump(secs);
        EXPECT_TRUE(has_line(secs[0], "\\Delta_{1} = 0.0028\\ \\mathrm{m}")) << dump(secs);
        EXPECT_TRUE(has_line(secs[0], "M_{AC} = -15.00" + KNM + ",\\quad M_{CA} = -9.00" + KNM)) << dump(secs);
    }
    {
        test_support::UnitsGuard us("US");
        Solved s(m, "frame", 3, "slope_deflection", "student", false);
        const auto secs = s.build();
        // 0.0028 m = 0.009186 ft (0.00919 would give M_AC = −11.07 in the
        // end-moment equations); the rotation has no other unit.
        EXPECT_TRUE(has_line(secs[0], "\\Delta_{1} = 0.009186\\ \\mathrm{ft}")) << dump(secs);
        EXPECT_TRUE(has_line(secs[0], "\\theta_{C} = 6.000 \\times 10^{-4}\\ \\mathrm{rad}")) << dump(secs);
        // 15 kN·m = 11.06 kip·ft.
        EXPECT_TRUE(has_line(secs[0], "M_{AC} = -11.06\\ \\mathrm{kip \\cdot ft},\\quad M_{CA} = -6.64\\ \\mathrm{kip \\cdot ft}"))
            << dump(secs);
    }
}

TEST(DisplacementSections, UsWorkingReadsKipAndFeet) {
    // The two-span beam (8 m + 6 m, 15 kN/m) in US units.  By hand: the
    // fixed-end moment wL²/12 of AB is 80 kN·m = 59.00 kip·ft; 2EI/L·2 = 4/L =
    // 0.5 /m = 0.152 /ft; with M_BA = 3EIθB/8 + 120 = 97.5, EIθB = −60 kN·m²
    // = −145.19 kip·ft²; M_B = 97.5 kN·m = 71.91 kip·ft.
    test_support::UnitsGuard us("US");
    for (const char* code : {"slope_deflection", "moment_distribution", "kani"}) {
        SCOPED_TRACE(code);
        Solved s(two_span(), "beam", 1, code);
        const auto secs = s.build();
        EXPECT_EQ(test_support::si_units_in_working(secs), std::vector<std::string>{}) << dump(secs);
        EXPECT_TRUE(has_line(secs[0], "M_{BC} = -71.91\\ \\mathrm{kip \\cdot ft},\\quad M_{CB} = 0\\ \\mathrm{kip \\cdot ft}"))
            << dump(secs);
    }
    Solved s(two_span(), "beam", 1, "slope_deflection");
    const auto secs = s.build();
    const auto sd = test_support::latex(step(secs[0], "Slope-deflection equations"));
    EXPECT_NE(std::find_if(sd.begin(), sd.end(),
                           [](const std::string& l) {
                               // 80 kN·m = 59.004972 kip·ft, to the figures
                               // that give EI·θ to its four printed decimals.
                               return l.rfind("M_{AB} = -59.00497 + 0.1524EI\\theta_{A}", 0) == 0;
                           }),
              sd.end())
        << dump(secs);
    EXPECT_TRUE(has_line(secs[0], "EI\\theta_{B} = -145.1894\\ \\mathrm{kip \\cdot ft^{2}}")) << dump(secs);
}

TEST(DisplacementSections, ASwayingDistributionEndsAtTheHeldFramesMoments) {
    // Portal h 4, L 8 with 12 kN sideways at its top: held against sway the
    // frame carries no moment, so the distribution ends at zeros, and the
    // final moments (15 at the bases, 9 at the tops) come from the sway
    // correction.  The last row of the table is not the final moments.
    Solved s(test_support::small_portal("fixed", 12.0, false), "frame", 3, "moment_distribution");
    const auto secs = s.build();
    const Step& table = step(secs[0], "Moment distribution table");
    const auto last = row(table, row_count(table) - 1);
    EXPECT_EQ(last[0], "Non-sway");
    for (std::size_t c = 1; c < last.size(); ++c) EXPECT_EQ(last[c], "0") << c;
    EXPECT_NE(table.explanation.find("sway correction below"), std::string::npos) << table.explanation;
    EXPECT_TRUE(has_line(secs[0], "M_{AC} = -15.00" + KNM + ",\\quad M_{CA} = -9.00" + KNM)) << dump(secs);
}

TEST(DisplacementSections, UsSwayEquationsInKip) {
    // Portal 3 m × 9 m with 30 kN at its top: the held frame carries no
    // moment, so each sway equation's load term is the story shear 30 kN =
    // 6.7442683 kip; the arbitrary sway case's 100 kN·m is 73.76 kip·ft.  The
    // multipliers have no unit and do not change with the system.
    const auto m = test_support::portal("fixed", false, false);
    std::string lambda_si;
    {
        Solved s(m, "frame", 3, "moment_distribution");
        lambda_si = step(s.build()[0], "Sway correction").equations.back().latex;
    }
    test_support::UnitsGuard us("US");
    {
        Solved s(m, "frame", 3, "moment_distribution");
        const auto secs = s.build();
        const Step& sw = step(secs[0], "Sway correction");
        ASSERT_EQ(sw.equations.size(), 4u) << dump(secs);
        EXPECT_EQ(sw.equations[0].latex,
                  "\\mathrm{Sway\\ case\\ 1:\\ arbitrary\\ translation\\ giving\\ |FEM|_{max} = 73.76\\ "
                  "kip \\cdot ft}");
        // The sway equation itself: ψ = 1/(3 m) = 0.1016 per ft of sway for
        // each column, the load term 30 kN = 6.744 kip.
        EXPECT_EQ(sw.equations[1].latex.rfind("\\mathrm{Sway\\ 1:}\\ (M_{AC} + M_{CA})(0.1016) + ", 0), 0u)
            << sw.equations[1].latex;
        EXPECT_NE(sw.equations[1].latex.find("+ (6.744"), std::string::npos) << sw.equations[1].latex;
        EXPECT_EQ(sw.equations[2].latex.rfind("6.7442", 0), 0u) << sw.equations[2].latex;
        EXPECT_EQ(sw.equations[3].latex, lambda_si);
        EXPECT_EQ(test_support::si_units_in_working(secs), std::vector<std::string>{}) << dump(secs);
    }
    {
        Solved s(m, "frame", 3, "slope_deflection");
        const auto secs = s.build();
        const auto eqs = test_support::latex(step(secs[0], "Equilibrium equations"));
        EXPECT_NE(std::find_if(eqs.begin(), eqs.end(),
                               [](const std::string& l) {
                                   return l.rfind("\\mathrm{Sway\\ 1:}", 0) == 0 &&
                                          l.find(" + (6.7442683) = 0") != std::string::npos;
                               }),
                  eqs.end())
            << dump(secs);
        EXPECT_EQ(test_support::si_units_in_working(secs), std::vector<std::string>{}) << dump(secs);
    }
}

TEST(DisplacementSections, SidewaysPortalByAllThreeMethods) {
    // Portal 3 m × 9 m, fixed bases, 30 kN at the left top: equal columns,
    // rigid-beam-free solution gives 30 kN·m at the bases and 15 at the tops.
    for (const char* code : {"slope_deflection", "moment_distribution", "kani"}) {
        SCOPED_TRACE(code);
        Solved s(test_support::portal("fixed", false, false), "frame", 3, code);
        const auto secs = s.build();
        const Step& fin = step(secs[0], "Final member-end moments");
        std::vector<std::string> results;
        for (const auto& e : fin.equations) {
            if (e.role == "result") results.push_back(e.latex);
        }
        ASSERT_EQ(results.size(), 3u) << dump(secs);
        // The supports are lettered first: bases A (joint 1) and B (joint
        // 4), tops C and D.  Clockwise positive: the sway turns both ends of
        // each column counter-clockwise, the beam clockwise.
        EXPECT_EQ(results[0], "M_{AC} = -30.00" + KNM + ",\\quad M_{CA} = -15.00" + KNM) << dump(secs);
        EXPECT_EQ(results[1], "M_{CD} = 15.00" + KNM + ",\\quad M_{DC} = 15.00" + KNM) << dump(secs);
        EXPECT_EQ(results[2], "M_{DB} = -15.00" + KNM + ",\\quad M_{BD} = -30.00" + KNM) << dump(secs);
    }
}

TEST(DisplacementSections, MomentDistributionFactorsAndModes) {
    Solved s(two_span(), "beam", 1, "moment_distribution");
    const Section md = s.build()[0];
    EXPECT_EQ(titles(md), (std::vector<std::string>{"Sign convention", "Fixed-end moments",
                                                    "Stiffness and distribution factors",
                                                    "Moment distribution table", "Final member-end moments"}));
    const Step& f = step(md, "Stiffness and distribution factors");
    EXPECT_EQ(columns(f), (std::vector<std::string>{"Row", "MAB", "MBA", "MBC", "MCB"}));
    // Pinned far ends: K = 3EI/L → 0.375 and 0.5; DF at B 3/7 and 4/7, with
    // the figures that the printed K give and that the balancing moments
    // need (0.38/0.88 would be 0.432).  The form written is the form used.
    EXPECT_EQ(row(f, 0), (std::vector<std::string>{"K =", "\u2014", "3EI/L", "3EI/L", "\u2014"}));
    EXPECT_EQ(row(f, 1), (std::vector<std::string>{"K", "\u2014", "0.375\u00b7EI", "0.50\u00b7EI", "\u2014"}));
    EXPECT_EQ(row(f, 2), (std::vector<std::string>{"DF", "\u2014", "0.428571", "0.571429", "\u2014"}));
    EXPECT_NE(f.equations[0].latex.find("\\frac{3EI}{L}"), std::string::npos) << f.equations[0].latex;
    EXPECT_EQ(f.equations[0].number, 1);
    const Step& table = step(md, "Moment distribution table");
    const auto last = row(table, row_count(table) - 1);
    EXPECT_EQ(last[2], "97.50");
    EXPECT_EQ(last[3], "-97.50");
}

// A propped cantilever with an overhang: A fixed, B a roller at 6 m, the
// beam running on to C at 8 m; 12 kN/m on AB, 20 kN down at C.  By hand
// (clockwise positive): FEM_AB = −wL²/12 = −36, FEM_BA = +36; the overhang
// holds B with M_BC = −20·2 = −40.  B is a pinned end: balancing it once,
// 36 − 40 = −4 unbalanced, so +4 to BA (BC has no stiffness) and +2 carried
// to A: M_AB = −34, M_BA = 40.  The table shows the overhang's column, and
// each column summed gives its final moment.
TEST(DisplacementSections, MomentDistributionShowsTheOverhangAsTheMomentItBalances) {
    const ms::StructuralModel m({ms::Node(1, 0, 0), ms::Node(2, 6, 0), ms::Node(3, 8, 0)},
                                {test_support::steel(1, 1, 2), test_support::steel(2, 2, 3)},
                                {ms::Support(1, "fixed"), ms::Support(2, "roller")},
                                {ms::NodalLoad(1, 3, 0.0, -20.0)}, {test_support::udl(1, 1, 6.0, 12.0)});
    Solved s(m, "beam", 1, "moment_distribution", "student", false);
    const Section md = s.build()[0];
    const Step& table = step(md, "Moment distribution table");
    EXPECT_EQ(columns(table), (std::vector<std::string>{"Row", "MAB", "MBA", "MBC"}));
    ASSERT_EQ(row_count(table), 3u);
    EXPECT_EQ(row(table, 0), (std::vector<std::string>{"FEM", "-36.00", "36.00", "-40.00"}));
    EXPECT_EQ(row(table, 1), (std::vector<std::string>{"Release pinned ends + carry-over", "2.00", "4.00", ""}));
    EXPECT_EQ(row(table, 2), (std::vector<std::string>{"Final", "-34.00", "40.00", "-40.00"}));
    // Each column, summed as printed, gives its final moment; joint B's
    // columns balance.
    for (std::size_t c = 1; c < 4; ++c) {
        double sum = 0.0;
        for (std::size_t r = 0; r + 1 < row_count(table); ++r) {
            const std::string cell = row(table, r)[c];
            if (!cell.empty()) sum += core::num::parse_real(cell).value();
        }
        EXPECT_NEAR(sum, core::num::parse_real(row(table, 2)[c]).value(), 1e-9) << columns(table)[c];
    }
    EXPECT_NE(table.explanation.find("A pinned end is released first"), std::string::npos);
    // The stiffness written is the one used: AB's far end B is pinned,
    // 3EI/L = 3·20000/6 = 10000; the overhang has none.
    const Step& k = step(md, "Stiffness and distribution factors");
    EXPECT_EQ(row(k, 0), (std::vector<std::string>{"K =", "3EI/L", "\u2014", "\u2014"}));
    EXPECT_EQ(row(k, 1), (std::vector<std::string>{"K", "10000.00", "\u2014", "0"}));
    EXPECT_NE(k.equations[0].latex.find("\\frac{3EI}{L}"), std::string::npos);
    const Step& finals = step(md, "Final member-end moments");
    ASSERT_EQ(finals.equations.size(), 2u);
    EXPECT_EQ(finals.equations[0].latex, "M_{AB} = -34.00" + KNM + ",\\quad M_{BA} = 40.00" + KNM);
    EXPECT_EQ(finals.equations[1].latex, "M_{BC} = -40.00" + KNM + ",\\quad M_{CB} = 0" + KNM +
                                             "\\quad \\mathrm{(overhang,\\ by\\ statics)}");
}

TEST(DisplacementSections, MomentDistributionSwayCorrection) {
    Solved s(test_support::portal("fixed", false, false), "frame", 3, "moment_distribution");
    s.reset("instructor", 7);
    const Section md = s.build()[0];
    const Step& sw = step(md, "Sway correction");
    ASSERT_EQ(sw.equations.size(), 4u);
    EXPECT_EQ(sw.equations[0].latex,
              "\\mathrm{Sway\\ case\\ 1:\\ arbitrary\\ translation\\ giving\\ |FEM|_{max} = 100\\ kN "
              "\\cdot m}");
    EXPECT_EQ(sw.equations[1].role, "governing");
    EXPECT_FALSE(sw.equations[1].number.has_value());
    EXPECT_EQ(sw.equations[2].number, 9);
    EXPECT_EQ(sw.equations[2].role, "substituted");
    EXPECT_EQ(sw.equations[3].latex.rfind("\\lambda_{1} = ", 0), 0u);
}

TEST(DisplacementSections, TwoSwayModes) {
    const auto m = test_support::two_storey_frame();
    {
        Solved s(m, "frame", 6, "moment_distribution", "student", false);
        s.reset("student", 7);
        const auto secs = s.build();
        const Step& sw = step(secs[0], "Sway correction");
        ASSERT_EQ(sw.equations.size(), 8u) << dump(secs);
        EXPECT_EQ(step(secs[0], "Stiffness and distribution factors").equations[0].number, 8);
        EXPECT_EQ(sw.equations[2].latex.rfind("\\mathrm{Sway\\ 1:}", 0), 0u) << sw.equations[2].latex;
        EXPECT_EQ(sw.equations[3].latex.rfind("\\mathrm{Sway\\ 2:}", 0), 0u) << sw.equations[3].latex;
        EXPECT_EQ(sw.equations[4].number, 9);
        EXPECT_EQ(sw.equations[5].number, 10);
        EXPECT_NE(sw.equations[4].latex.find("\\lambda_{1} + ("), std::string::npos) << sw.equations[4].latex;
        EXPECT_EQ(sw.equations[6].latex.rfind("\\lambda_{1} = ", 0), 0u);
        EXPECT_EQ(sw.equations[7].latex.rfind("\\lambda_{2} = ", 0), 0u);
    }
    {
        Solved s(m, "frame", 6, "kani", "student", false);
        const auto secs = s.build();
        EXPECT_EQ(step(secs[0], "Iteration of rotation contributions").explanation,
                  "M\u2032ij = uij (\u03a3FEMi + \u03a3 M\u2032ki + \u03a3 M\u2033ik) is repeated "
                  "joint by joint until the values stop changing. Sway contributions M\u2033 are "
                  "updated from the story equations in every cycle.");
    }
}

// In a frame that sways every rotation contribution takes the members' sway
// contributions in its sum (M'DA of a pinned portal is -u(FEM + M'AD + M'') ),
// so the printed governing equation must carry the M'' term its own numbers
// need, as the explanation beside it does.
TEST(DisplacementSections, KaniSwayIterationEquationCarriesTheSwayTerm) {
    Solved s(test_support::portal("pin", true, false), "frame", 1, "kani", "student", false);
    const auto secs = s.build();
    const Step& it = step(secs[0], "Iteration of rotation contributions");
    ASSERT_FALSE(it.equations.empty()) << dump(secs);
    EXPECT_NE(it.explanation.find("M\u2033ik"), std::string::npos) << it.explanation;
    EXPECT_NE(it.equations[0].latex.find("M''"), std::string::npos) << it.equations[0].latex;
}

TEST(DisplacementSections, KaniFactorsAndIteration) {
    Solved s(two_span(), "beam", 1, "kani");
    s.reset("student", 7);
    const Section k = s.build(4)[0];
    EXPECT_EQ(k.heading, "STEP 4 " + EM + " Kani's Method");
    const Step& rf = step(k, "Rotation factors");
    EXPECT_EQ(rf.equations[0].number, 8);
    EXPECT_EQ(rf.explanation, "uij = \u2212\u00bd Kij / \u03a3Ki with K = EI/L.");  // plain text, no markup
    std::vector<std::vector<std::string>> factors;
    for (std::size_t r = 0; r < row_count(rf); ++r) factors.push_back(row(rf, r));
    // A and C (pinned ends, each with one member): −0.5; B: −½·(1/8)/(1/8 + 1/6)
    // = −3/14 and −2/7, the column written alike (six decimals, as −3/14
    // needs).
    EXPECT_NE(std::find(factors.begin(), factors.end(), std::vector<std::string>{"MAB", "-0.500000"}), factors.end());
    EXPECT_NE(std::find(factors.begin(), factors.end(), std::vector<std::string>{"MBA", "-0.214286"}), factors.end());
    EXPECT_NE(std::find(factors.begin(), factors.end(), std::vector<std::string>{"MBC", "-0.285714"}), factors.end());
    EXPECT_NE(std::find(factors.begin(), factors.end(), std::vector<std::string>{"MCB", "-0.500000"}), factors.end());
    const Step& it = step(k, "Iteration of rotation contributions");
    EXPECT_EQ(it.equations[0].number, 9);
    EXPECT_EQ(columns(it), (std::vector<std::string>{"Cycle", "MAB", "MBA", "MBC", "MCB"}));
    EXPECT_EQ(it.explanation.find("Sway"), std::string::npos);
    EXPECT_LE(row_count(it), 8u);
    EXPECT_EQ(step(k, "Final member-end moments").equations[0].number, 10);
    // Joint sums: at A the FEM of AB is +80 clockwise... shown clockwise.
    const Step& js = step(k, "Joint fixed-end moment sums");
    EXPECT_EQ(row(js, 0), (std::vector<std::string>{"A", "-80.00"}));
    s.reset("instructor");
    const Section all = s.build(4)[0];
    EXPECT_GE(row_count(step(all, "Iteration of rotation contributions")), row_count(it));
}

// ---------------------------------------------------------------------------
// Direct stiffness

TEST(StiffnessSections, FrameTablesAndDofNames) {
    Solved s(test_support::portal("fixed", false, true), "frame", 3, "direct_stiffness", "student", false);
    const auto secs = s.build(4);
    const Section& d = secs[0];
    EXPECT_EQ(d.heading, "STEP 4 " + EM + " Matrix Stiffness Method");
    EXPECT_EQ(titles(d), (std::vector<std::string>{"Degrees of freedom", "Member stiffness matrix",
                                                   "Assembled free-DOF equations", "Joint displacements",
                                                   "Member end forces"}));
    const Step& k = step(d, "Assembled free-DOF equations");
    EXPECT_EQ(columns(k), (std::vector<std::string>{"DOF", "uC", "vC", "\u03b8C", "uD", "vD", "\u03b8D", "P"}));
    EXPECT_TRUE(k.table->get("matrix").as_bool());
    EXPECT_EQ(row(k, 0).back(), "30.000");
    EXPECT_EQ(step(d, "Degrees of freedom").equations[0].number, 1);
    // Supports lettered first: A, B the bases, C, D the tops.
    EXPECT_EQ(row(step(d, "Member end forces"), 0)[0], "AC");

    EXPECT_EQ(msec::pretty_dof(*s.ctx, "rz@1j"), "\u03b8C(AC)");
    EXPECT_EQ(msec::pretty_dof(*s.ctx, "uy@3"), "vD");
    for (const char* bad : {"ux3", "ux@3@4", "qq@3", "ux@", "rz@j"}) {
        EXPECT_THROW(msec::pretty_dof(*s.ctx, bad), core::ValueError) << bad;
    }
}

TEST(StiffnessSections, AssembledMatrixOnlyUpToTwelveFreeDofs) {
    // One storey of three bays: four free joints, 12 free DOFs, shown in
    // every mode; two storeys of two bays: six joints, 18, shown only to
    // developers and instructors.
    struct Case {
        int storeys, bays;
        std::size_t free;
        const char* mode;
        std::size_t steps;
    };
    for (const Case& c : {Case{1, 3, 12, "compact", 5}, Case{2, 2, 18, "student", 4},
                          Case{2, 2, 18, "compact", 4}, Case{2, 2, 18, "developer", 5},
                          Case{2, 2, 18, "instructor", 5}}) {
        Solved s(test_support::storey_frame(c.storeys, c.bays, 3.0, 5.0, 10.0, 12.0), "frame", 9,
                 "direct_stiffness", c.mode, false);
        ASSERT_EQ(s.result.record.get("free").size(), c.free);
        EXPECT_EQ(titles(s.build()[0]).size(), c.steps) << c.storeys << "x" << c.bays << " " << c.mode;
    }
}


TEST(StiffnessSections, LargeModelsKeepTheirMatrixByEntriesAndShowTheSameTable) {
    // Four storeys of four bays: 25 joints, 75 DOFs; the record keeps the
    // assembled matrix as its non-zero entries.  Written out as rows again,
    // the instructor's table must not change.
    Solved s(test_support::storey_frame(4, 4, 3.0, 5.0, 10.0, 12.0), "frame", 60, "direct_stiffness",
             "instructor", false);
    const core::Value& k = s.result.record.get("K");
    ASSERT_TRUE(k.is_map());
    const auto n = static_cast<std::size_t>(k.get("size").as_int());
    ASSERT_EQ(n, 75u);
    const Step sparse_step = step(s.build()[0], "Assembled free-DOF equations");
    ASSERT_EQ(row_count(sparse_step), 60u);

    core::Value::List rows(n, core::Value(core::Value::List(n, core::Value(0.0))));
    for (const auto& e : k.get("entries").as_list()) {
        const auto& t = e.as_list();
        rows[static_cast<std::size_t>(t[0].as_int())].as_list()[static_cast<std::size_t>(t[1].as_int())] = t[2];
    }
    core::Value record = s.result.record;
    record.as_map().insert_or_assign("K", core::Value(std::move(rows)));
    s.result.record = record;
    s.reset("instructor");
    const Step dense_step = step(s.build()[0], "Assembled free-DOF equations");
    for (std::size_t r = 0; r < 60; ++r) EXPECT_EQ(row(sparse_step, r), row(dense_step, r)) << r;
    EXPECT_NE(row(sparse_step, 0)[1], "0.0");
}

// ---------------------------------------------------------------------------
// Approximate methods

TEST(ApproximateSections, PortalMethodOnTheTwoBayFrame) {
    // One storey 6 m, columns at x 0, 6, 15, 45 kN at the roof: V = 45
    // shared 1 : 2 : 1 → 11.25, 22.50, 11.25; column moments V·h/2.
    Solved s(test_support::two_bay_frame(false), "frame", 6, "portal_method", "student", false);
    s.reset("student", 2);
    const auto secs = s.build(6);
    ASSERT_EQ(secs.size(), 2u);
    const Section& a = secs[0];
    EXPECT_EQ(a.key, "approximate");
    EXPECT_EQ(a.heading, "STEP 6 " + EM + " Portal Method (approximate)");
    EXPECT_EQ(secs[1].heading, "STEP 7 " + EM + " Support Reactions");
    EXPECT_EQ(titles(a), (std::vector<std::string>{"Approximate analysis", "Story below level y = 6.00 m",
                                                   "Member-end moments (approximate)"}));
    EXPECT_EQ(a.steps[0].explanation,
              "This is an approximate method. Inflection points are assumed at mid-height of every "
              "column and mid-span of every beam; interior columns are assumed to carry twice the "
              "shear of exterior columns.");
    const Step& st = a.steps[1];
    EXPECT_EQ(st.explanation,
              "Story shear V = 45.00 kN (all horizontal loads above the inflection points at "
              "mid-height of the columns); column height h = 6.00 m.");
    ASSERT_EQ(st.equations.size(), 1u);
    EXPECT_EQ(st.equations[0].latex, "M_{col} = V_{col}\\frac{h}{2}");
    EXPECT_EQ(st.equations[0].number, 3);
    // Stored signs in the table (counter-clockwise on the member).
    EXPECT_EQ(row(st, 0), (std::vector<std::string>{"AD", "11.25", "33.75", "33.75"}));
    EXPECT_EQ(row(st, 1)[1], "22.50");
    EXPECT_EQ(row(st, 2)[1], "11.25");
    // Member-end lines clockwise positive: equal ends on one line.
    EXPECT_TRUE(has_line(a, "M_{AD} = M_{DA} = -33.75" + KNM)) << dump(secs);
    EXPECT_TRUE(has_line(a, "M_{DE} = M_{ED} = 33.75" + KNM)) << dump(secs);
    EXPECT_EQ(a.steps[2].explanation.find("over-determine"), std::string::npos);
    EXPECT_TRUE(s.ctx->gates.get("reactions", false));
    {
        test_support::UnitsGuard us("US");
        Solved u(test_support::two_bay_frame(false), "frame", 6, "portal_method", "student", false);
        const auto usecs = u.build();
        const Step& ust = usecs[0].steps[1];
        // 45 kN = 10.12 kip, 6 m = 19.69 ft; the title reads the level in ft
        // too, and the table kip and kip·ft: 11.25 kN = 2.5291 kip, 33.75
        // kN·m = 24.89 kip·ft.  The shear and h carry the figures from which
        // that moment follows: 2.53 × 19.69/2 would be 24.91, 2.529 ×
        // 19.685/2 is 24.89.
        EXPECT_EQ(ust.title, "Story below level y = 19.69 ft");
        EXPECT_EQ(ust.explanation,
                  "Story shear V = 10.12 kip (all horizontal loads above the inflection points at "
                  "mid-height of the columns); column height h = 19.685 ft.");
        EXPECT_EQ(row(ust, 0), (std::vector<std::string>{"AD", "2.529", "24.89", "24.89"}));
        EXPECT_EQ(columns(ust),
                  (std::vector<std::string>{"Column", "Shear (kip)", "Top moment (kip\u00b7ft)",
                                            "Bottom moment (kip\u00b7ft)"}));
        EXPECT_TRUE(has_line(usecs[0], "M_{AD} = M_{DA} = -24.89\\ \\mathrm{kip \\cdot ft}")) << dump(usecs);
    }
}

TEST(ApproximateSections, CantileverMethodSignMend) {
    // x̄ = 7, ΣAx² = 114, Mot = 45·3 = 135: N = −Mot·x/ΣAx² gives
    // +8.29 (x −7), +1.18 (x −1), −9.47 (x +8), tension positive.
    Solved s(test_support::two_bay_frame(false), "frame", 6, "cantilever_method", "student", false);
    const auto secs = s.build(4);
    const Section& a = secs[0];
    EXPECT_EQ(a.heading, "STEP 4 " + EM + " Cantilever Method (approximate)");
    EXPECT_NE(a.steps[0].explanation.find("; column axial forces are assumed proportional to their "
                                          "distance from the centroid of the columns."),
              std::string::npos);
    const Step& st = a.steps[1];
    EXPECT_EQ(st.explanation, "Overturning moment at mid-height = 135.00 kN\u00b7m.");
    EXPECT_EQ(st.equations[0].latex, "N_i = -M_{ot}\\frac{A_i x_i}{\\sum A x^{2}}");
    EXPECT_EQ(columns(st), (std::vector<std::string>{"Column", "x from centroid (m)", "Axial force (kN)"}));
    EXPECT_EQ(row(st, 0), (std::vector<std::string>{"AD", "-7.00", "8.29"}));
    EXPECT_EQ(row(st, 1), (std::vector<std::string>{"BE", "-1.00", "1.18"}));
    EXPECT_EQ(row(st, 2), (std::vector<std::string>{"CF", "8.00", "-9.47"}));
}

TEST(ApproximateSections, TwoStoriesNumberTheirStepsInOrder) {
    Solved s(test_support::two_storey_two_bay(), "frame", 12, "portal_method", "student", false);
    const auto secs = s.build();
    const Section& a = secs[0];
    ASSERT_EQ(a.steps.size(), 4u) << dump(secs);
    EXPECT_EQ(a.steps[1].title, "Story below level y = 6.00 m");
    EXPECT_EQ(a.steps[2].title, "Story below level y = 11.00 m");
    EXPECT_EQ(a.steps[1].equations[0].number, 1);
    EXPECT_EQ(a.steps[2].equations[0].number, 2);
    EXPECT_NE(a.steps[1].explanation.find("V = 50.00 kN"), std::string::npos);
    EXPECT_EQ(row(a.steps[1], 1)[2], "75.00");
    EXPECT_EQ(row(a.steps[2], 0)[1], "5.00");
}

TEST(ApproximateSections, StoryLevelsAreMeasuredFromTheColumnBases) {
    // The frame drawn with its bases at y = −1.78 m: the floors stand 6 m
    // and 11 m above the bases whatever the drawing's origin, in both
    // methods and in feet too (6 m = 19.69 ft, 11 m = 36.09 ft).
    ms::StructuralModel raised = test_support::two_storey_two_bay();
    std::vector<ms::Node> nodes;
    for (const ms::Node& n : raised.nodes())
        nodes.push_back(n.with([](ms::Node::Fields& f) { f.y -= 1.78; }));
    raised = *raised.replace({.nodes = std::move(nodes)});
    for (const char* code : {"portal_method", "cantilever_method"}) {
        SCOPED_TRACE(code);
        Solved s(raised, "frame", 12, code, "student", false);
        const auto secs = s.build();
        ASSERT_GE(secs[0].steps.size(), 3u) << dump(secs);
        EXPECT_EQ(secs[0].steps[1].title, "Story below level y = 6.00 m");
        EXPECT_EQ(secs[0].steps[2].title, "Story below level y = 11.00 m");
        test_support::UnitsGuard us("US");
        Solved u(raised, "frame", 12, code, "student", false);
        const auto usecs = u.build();
        EXPECT_EQ(usecs[0].steps[1].title, "Story below level y = 19.69 ft");
        EXPECT_EQ(usecs[0].steps[2].title, "Story below level y = 36.09 ft");
    }
}

TEST(ApproximateSections, PinnedBases) {
    // The two-bay frame on pins: the ground columns carry no moment at
    // their bases, so each column line has two parts (V·h at the top).
    auto m = *test_support::two_bay_frame(false).replace(
        {.supports = std::vector<ms::Support>{ms::Support(1, "pin"), ms::Support(2, "pin"),
                                              ms::Support(3, "pin")}});
    {
        Solved s(m, "frame", 3, "portal_method", "student", false);
        const auto secs = s.build();
        const Section& a = secs[0];
        EXPECT_EQ(a.steps[0].explanation,
                  "This is an approximate method. Inflection points are assumed at mid-height of every "
                  "column (at the base of the pinned-base ground-story columns, which carry no moment "
                  "there) and mid-span of every beam; interior columns are assumed to carry twice the "
                  "shear of exterior columns.");
        EXPECT_EQ(a.steps[1].equations[0].latex, "M_{top} = V_{col}\\,h,\\quad M_{base} = 0");
        EXPECT_NE(a.steps[1].explanation.find("inflection points at the column bases);"), std::string::npos);
        // Exterior column: 11.25 kN × 6 m = 67.50 kN·m at the top, turning
        // the same way as the fixed-base column's (counter-clockwise on the
        // member), none at A.
        EXPECT_TRUE(has_line(a, "M_{AD} = 0" + KNM + ",\\quad M_{DA} = -67.50" + KNM)) << dump(secs);
    }
    {
        Solved s(m, "frame", 3, "cantilever_method", "student", false);
        const auto secs = s.build();
        // Overturning moment about the bases: 45 × 6 = 270 kN·m.
        EXPECT_EQ(secs[0].steps[1].explanation, "Overturning moment about the column bases = 270.00 kN\u00b7m.");
    }
}

}  // namespace
