// The older chooser's rules: offered methods per case, the progress texts,
// the deflection notes and the one-member elastic curve, against hand
// values.
#include <gtest/gtest.h>

#include "app/older_methods.hpp"
#include "core/plain_record.hpp"

namespace {

using core::Value;
namespace o = app::older;

std::vector<std::string> codes(const std::vector<o::MethodEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.code);
    return out;
}

Value report(const std::string& type, std::int64_t degree, bool can = true, std::optional<int> spans = std::nullopt) {
    Value cls = Value::Map{{"degree", degree}};
    if (spans) cls["spans"] = *spans;
    return Value::Map{{"structure_type", type}, {"can_analyze", can}, {"classification", cls}};
}

TEST(OlderMethodAvailability, CasesAndStates) {
    const auto ss = o::available_analysis_methods(report("beam", 0), {}, false);
    ASSERT_EQ(ss.size(), 2u);
    EXPECT_EQ(ss[0].note,
              "Recommended \u2014 Overall equilibrium is followed by section equilibrium, V(x), M(x), SFD, BMD, and "
              "deflection.");
    EXPECT_EQ(ss[1].note, "Available \u2014 Needs E, A, and I assignments together with compatible member loading.");
    EXPECT_TRUE(ss[1].enabled);
    const auto missing = o::available_analysis_methods(report("beam", 0), {"Member 1 has no section assignment."}, false);
    EXPECT_FALSE(missing[1].enabled);
    EXPECT_EQ(missing[1].note, "Needs data \u2014 Needs additional data: Member 1 has no section assignment.");
    const auto two_span = o::available_analysis_methods(report("beam", 1, true, 2), {}, false);
    EXPECT_EQ(codes(two_span), (std::vector<std::string>{"force_method", "castigliano", "three_moment", "kani",
                                                          "slope_deflection", "moment_distribution", "direct_stiffness"}));
    EXPECT_EQ(two_span[0].note,
              "Recommended \u2014 Suitable for this degree-1 indeterminate beam after selecting redundant reactions and "
              "compatibility conditions.");
    EXPECT_EQ(two_span.back().note.substr(0, 11), "Recommended");
    EXPECT_EQ(o::available_analysis_methods(report("beam", 1), {}, false).size(), 5u);  // propped cantilever
    const auto released = o::available_analysis_methods(report("frame", 3), {}, true);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].note,
              "Recommended \u2014 Required for the selected member-end pin releases. Needs E, A, and I assignments "
              "together with compatible member loading.");
    EXPECT_EQ(codes(o::available_analysis_methods(report("Truss", 0), {}, true)),
              (std::vector<std::string>{"method_of_joints", "method_of_sections", "tension_coefficients",
                                        "direct_stiffness"}));
    EXPECT_EQ(o::available_analysis_methods(report("frame", 0), {}, false).back().note.substr(0, 9), "Available");
    EXPECT_EQ(o::available_analysis_methods(report("frame", 3), {}, false).back().note.substr(0, 11), "Recommended");
    const auto unknown = o::available_analysis_methods(report("unknown", 0, false), {}, false);
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_FALSE(unknown[0].enabled);
    EXPECT_EQ(unknown[0].note, "Needs data \u2014 Define connected members, supports, and loading first.");
    // The degree from the stability record when the classification has none.
    const Value via_stability = Value::Map{
        {"structure_type", "beam"},
        {"can_analyze", true},
        {"stability", Value::Map{{"determinacy", Value::Map{{"degree", 2}}}}}};
    EXPECT_EQ(o::available_analysis_methods(via_stability, {}, false)[0].code, "force_method");
}

TEST(OlderDeflectionAvailability, ListsByPrimaryAndType) {
    struct Case {
        std::string primary, type;
        std::vector<std::string> titles;
    };
    const std::vector<Case> cases{
        {"direct_stiffness", "beam", {"Matrix Stiffness Deflection"}},
        {"slope_deflection", "frame", {"Selected Method Deflection"}},
        {"method_of_joints", "TRUSS", {"Unit-Load Deflection Method", "Matrix Stiffness Deflection"}},
        {"force_method", "frame",
         {"Double Integration with Compatibility", "Moment Area Method", "Matrix Stiffness Deflection"}},
        {"classical_equilibrium", "beam",
         {"Double Integration Method", "Moment Area Method", "Matrix Stiffness Deflection"}},
        {"classical_equilibrium", "unknown", {"Double Integration Method", "Matrix Stiffness Deflection"}}};
    for (const Case& c : cases) {
        std::vector<std::string> titles;
        const auto list = o::available_deflection_methods(Value::Map{{"structure_type", c.type}}, c.primary, {"x", "y"});
        for (const auto& e : list) titles.push_back(e.title);
        EXPECT_EQ(titles, c.titles) << c.primary << " " << c.type;
        EXPECT_TRUE(list.front().enabled);
    }
    const auto with_issue = o::available_deflection_methods(Value::Map{}, "classical_equilibrium", {"first", "second"});
    EXPECT_FALSE(with_issue.back().enabled);
    EXPECT_EQ(with_issue.back().note, "first");
    EXPECT_EQ(with_issue.size(), 3u);  // no structure type counts as a beam
}

TEST(OlderProgressTexts, HeaderMilestoneTicksAndStages) {
    EXPECT_EQ(o::progress_header("force_method", "direct_integration"),
              "Method: Force Method / Consistent Deformation  |  Deflection: Direct Integration");
    EXPECT_EQ(o::progress_header(std::nullopt, "method_specific"), "Method: Analysis  |  Deflection: Method Specific");
    EXPECT_EQ(o::progress_header("", std::nullopt), "Method: Analysis");
    EXPECT_EQ(o::clamp_percent(150), 100);
    EXPECT_EQ(o::clamp_percent(-5), 0);
    EXPECT_EQ(o::clamp_percent(49.9), 49);
    EXPECT_EQ(o::milestone_text(100, "S"), "100% complete  \u2022  Active stage: S");
    EXPECT_EQ(o::tick_text(0, 0.0), "Working  0.0 s elapsed");
    EXPECT_EQ(o::tick_text(3, 3.24), "Working...  3.2 s elapsed");
    EXPECT_EQ(o::tick_text(4, 1.0), "Working  1.0 s elapsed");
    EXPECT_EQ(o::fixed_fixed_text("AB", 12345.678), "Fixed-fixed beam: member AB\nEI = 12346 kN m\u00b2");
    EXPECT_EQ(o::fixed_fixed_text("AB", 200000.0), "Fixed-fixed beam: member AB\nEI = 2e+05 kN m\u00b2");
    EXPECT_EQ(o::stiffness_counts_text(6, 9, 2),
              "Nodes: 6  |  Members: 9\nApprox. active degrees of freedom: 12\nSolving Kd = P...");
    EXPECT_EQ(o::model_counts_text(2, 1, 2, 1), "Nodes: 2  |  Members: 1\nSupports: 2  |  Loads: 1");
}

TEST(OlderDeflectionNotes, PropertyLinesTitlesCalloutsAndEI) {
    const Value mat = Value::Map{{"E_MPa", 200000.0}};
    const Value sec = Value::Map{{"Ixx_mm4", 83333333.3}};
    const Value rec = Value::Map{{"member_property_assignments",
                                  Value::Map{{"10", Value::List{mat, sec}}, {"3", Value::List{mat, sec}},
                                             {"9", Value::List{Value(), sec}}}}};
    EXPECT_EQ(o::deflection_property_lines(rec),
              (std::vector<std::string>{"Member M3: E = 200000 MPa; I = 8.33333e+07 mm\u2074 (Ixx)",
                                        "Member M10: E = 200000 MPa; I = 8.33333e+07 mm\u2074 (Ixx)"}));
    // With the drawing's names: a member without one keeps its id.
    EXPECT_EQ(o::deflection_property_lines(rec, {{3, "AB"}}),
              (std::vector<std::string>{"Member AB: E = 200000 MPa; I = 8.33333e+07 mm\u2074 (Ixx)",
                                        "Member M10: E = 200000 MPa; I = 8.33333e+07 mm\u2074 (Ixx)"}));
    EXPECT_EQ(o::deflection_property_lines(Value::Map{}).front(),
              "E and I: no complete material-and-section assignment was saved with this result.");
    EXPECT_NEAR(*o::ei_kNm2(mat, sec), 16666.66666, 1e-3);
    EXPECT_FALSE(o::ei_kNm2(Value(), sec));
    EXPECT_FALSE(o::ei_kNm2(Value::Map{{"E_MPa", 0.0}}, sec));
    EXPECT_EQ(o::selected_deflection_method_title(
                  Value::Map{{"deflection_method", "method_specific"}, {"selected_method", "slope_deflection"}}),
              "Slope-Deflection Method");
    EXPECT_EQ(o::selected_deflection_method_title(Value::Map{}), "Double Integration Method");
    EXPECT_EQ(o::selected_deflection_method_title(
                  Value::Map{{"deflection_method", "method_specific"}, {"selected_method", ""}, {"analysis_method", "kani"}}),
              "Selected Method");
    EXPECT_EQ(o::deflection_max_callout(-12.3456, "mm", 2.5, 5), "vmax = -12.3 mm at 2.5 m from A (2.5 m from B)");
    EXPECT_EQ(o::diagram_extreme_callout("M", 1234.5, "kN m", 7, 5), "M = 1.23e+03 kN m at 5 m from A (0 m from B)");
    EXPECT_EQ(o::diagram_extreme_callout("V", 5e-11, "kN", -1, 5), "V = 0 kN at 0 m from A (5 m from B)");
}

// Pin–roller 4 m, 10 kN/m, EI 10 000: EI·v(L) before C1 = 20·64/6 − 10·256/24
// = 106.667, C1 = −26.667, v(2) = −5qL⁴/384EI = −3.333 mm, θ = ∓qL³/24EI.
TEST(OlderElasticCurve, ClosedFormUniformAndCantileverFromEndJ) {
    const Value model = Value::Map{{"nodes", Value::Map{{"1", Value::List{0.0, 0.0}}, {"2", Value::List{4.0, 0.0}}}},
                                   {"members", Value::List{Value::List{1, 1, 2}}},
                                   {"supports", Value::List{Value::List{1, "Pin", 90.0}, Value::List{2, "Roller", 90.0}}},
                                   {"loads", Value::List{}}};
    Value::List xs, m;
    for (int i = 0; i <= 40; ++i) {
        const double x = 0.1 * i;
        xs.emplace_back(x);
        m.emplace_back(20000.0 * x - 5000.0 * x * x);
    }
    Value rec = Value::Map{{"length_m", 4.0},        {"x_m", xs},           {"moment_Nm", m},
                           {"moment_i_Nm", 0.0},     {"shear_i_N", 20000.0}, {"qy_Npm", -10000.0},
                           {"load_profile", "uniform"}, {"deflection_m", Value::List{}}};
    o::complete_single_member_curve(1, rec, model, 10000.0);
    EXPECT_EQ(rec.get("double_integration_mode").as_text(), "closed_form_uniform");
    EXPECT_NEAR(rec.get("integration_C1_kNm2").as_number(), -26.6667, 1e-4);
    EXPECT_NEAR(rec.get("deflection_m").at(20).as_number(), -0.0033333, 1e-7);
    EXPECT_NEAR(rec.get("theta_i_rad").as_number(), -0.0026667, 1e-7);
    EXPECT_NEAR(rec.get("theta_j_rad").as_number(), 0.0026667, 1e-7);
    EXPECT_NEAR(rec.get("v_j_m").as_number(), 0.0, 1e-12);
    EXPECT_FALSE(rec.contains("slope_rad"));
    EXPECT_FALSE(rec.contains("integration_C2_kNm3"));

    // No rigidity: nothing written.
    Value untouched = rec;
    untouched.as_map().erase("double_integration_mode");
    Value before = untouched;
    o::complete_single_member_curve(1, untouched, model, std::nullopt);
    EXPECT_EQ(untouched, before);

    // Fixed at j, free at i, uniform 10 kN/m over 4 m: the tip at i deflects
    // qL⁴/8EI = 32 mm down; its slope, in the i-to-j coordinate, is +qL³/6EI.
    Value cant_model = model;
    cant_model["supports"] = Value::List{Value::List{2, "Fixed", 90.0}};
    Value::List mc;
    for (int i = 0; i <= 40; ++i) {
        const double x = 0.1 * i;
        mc.emplace_back(-5000.0 * x * x);
    }
    Value cant = Value::Map{{"length_m", 4.0}, {"x_m", xs}, {"moment_Nm", mc}, {"load_profile", "uniform"}};
    o::complete_single_member_curve(1, cant, cant_model, 10000.0);
    EXPECT_EQ(cant.get("double_integration_mode").as_text(), "moment_ordinates");
    EXPECT_NEAR(cant.get("v_i_m").as_number(), -0.032, 2e-4);
    EXPECT_NEAR(cant.get("v_j_m").as_number(), 0.0, 1e-12);
    EXPECT_NEAR(cant.get("theta_j_rad").as_number(), 0.0, 1e-12);
    EXPECT_NEAR(cant.get("theta_i_rad").as_number(), 10.0 * 64 / 6 / 10000.0, 2e-4);
}

}  // namespace
