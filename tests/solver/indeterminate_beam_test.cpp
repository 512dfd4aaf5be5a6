#include "solver/indeterminate_beam.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/errors.hpp"

namespace ib = solver::indeterminate_beam;
using core::Value;
using List = Value::List;
using Map = Value::Map;

namespace {

Value udl(Value w, Map extra = {}) {
    Map m{{"type", "udl"},  {"scope", "member"},  {"member_id", 1}, {"start", 0.0},
          {"end", Value()}, {"axis_dir", "down"}, {"w_kNpm", w}};
    for (const auto& [k, v] : extra) m.insert_or_assign(k, v);
    return Value(m);
}

// One member (id 1) from node 1 at (0, 0) to node 2 at (L, 0), fixed both
// ends, with the given loads.
Value span_model(double L, List loads, const char* type_i = "Fixed", const char* type_j = "fixed") {
    return Value(Map{{"nodes", Map{{"1", List{0.0, 0.0}}, {"2", List{L, 0.0}}}},
                     {"members", List{List{1, 1, 2}}},
                     {"supports", List{List{1, type_i, 0}, List{2, type_j, 0}}},
                     {"loads", std::move(loads)}});
}

std::string value_message(const std::function<void()>& run) {
    try {
        run();
    } catch (const core::AnalysisError& e) {
        return std::string("analysis error: ") + e.what();
    } catch (const core::ValueError& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("other error: ") + e.what();
    }
    return "no error";
}

std::vector<std::string> keys_of(const Value& map) {
    std::vector<std::string> out;
    for (const auto& [k, v] : map.as_map()) out.push_back(k);
    return out;
}

}  // namespace

TEST(FixedFixedUdl, MomentDistributionHandCase) {
    // 6 m, 10 kN/m, EI 20 000 kN·m²: 30 kN, 30 kN·m ends, 15 mid-span,
    // −1.6875 mm.
    const Value r =
        ib::solve_fixed_fixed_udl(span_model(6.0, {udl(10.0)}), 20000.0, "moment_distribution");
    EXPECT_EQ(keys_of(r), (std::vector<std::string>{
                              "ok", "analysis_method", "selected_method", "message", "method_work",
                              "reactions", "member_results", "member_diagrams", "checks"}));
    EXPECT_EQ(r.get("message"),
              Value("Analysis completed using Moment Distribution / Hardy Cross."));
    const Value& work = r.get("method_work");
    EXPECT_EQ(work.get("fixed_end_moments_kNm"), Value(Map{{"M_AB", -30.0}, {"M_BA", 30.0}}));
    EXPECT_NEAR(work.get("member_end_stiffness_kNm_per_rad").get("AB").as_number(), 40000.0 / 3.0,
                1e-9);
    EXPECT_EQ(work.get("iterations").at(0).get("iteration"), Value(0));
    EXPECT_EQ(work.get("deflection").get("max_x_m"), Value(3.0));
    EXPECT_DOUBLE_EQ(work.get("deflection").get("max_deflection_m").as_number(), -0.0016875);

    const List& reactions = r.get("reactions").as_list();
    ASSERT_EQ(reactions.size(), 5u);
    EXPECT_EQ(reactions[2],
              Value(Map{{"node", 1}, {"component", "M"}, {"value", 30.0}, {"unit", "kN m"}}));
    EXPECT_EQ(reactions[3].get("value"), Value(30.0));
    EXPECT_EQ(reactions[4].get("value"), Value(-30.0));
    EXPECT_EQ(r.get("member_results").at(0).get("local_end_forces").get("M_j"), Value(-30.0));
    EXPECT_EQ(r.get("checks").get("vertical_equilibrium_kN"), Value(0.0));

    const Value& diagram = r.get("member_diagrams").get("1");
    EXPECT_EQ(diagram.size(), 18u);
    const List& x = diagram.get("x_m").as_list();
    const List& M = diagram.get("moment_Nm").as_list();
    const List& v = diagram.get("deflection_m").as_list();
    ASSERT_EQ(x.size(), 121u);
    EXPECT_DOUBLE_EQ(M.front().as_number(), -30000.0);
    EXPECT_DOUBLE_EQ(M[60].as_number(), 15000.0);
    EXPECT_NEAR(M.back().as_number(), -30000.0, 1e-9);
    EXPECT_DOUBLE_EQ(v[60].as_number(), -0.0016875);
    EXPECT_EQ(diagram.get("qy_Npm"), Value(-10000.0));
    EXPECT_EQ(diagram.get("moment_i_Nm"), Value(30000.0));
    // The call-outs come from the sampled lists: zero shear and the largest
    // positive moment at mid-span.
    const Value& cp = diagram.get("critical_points");
    EXPECT_NEAR(cp.get("zero_shear").at(0).get("x_m").as_number(), 3.0, 1e-12);
    EXPECT_NEAR(cp.get("max_positive_moment").at(0).get("value").as_number(), 15000.0, 1e-9);
}

TEST(FixedFixedUdl, SlopeDeflectionEquationsAndSampling) {
    const Value r =
        ib::solve_fixed_fixed_udl(span_model(6.0, {udl(10.0)}), 20000.0, "slope_deflection");
    const List& eq = r.get("method_work").get("equations").as_list();
    EXPECT_EQ(eq.at(0),
              Value(R"(M_{AB}=M_{AB}^F+\frac{2EI}{L}(2\theta_A+\theta_B)=-30\ \mathrm{kN\,m})"));
    EXPECT_EQ(eq.at(1),
              Value(R"(M_{BA}=M_{BA}^F+\frac{2EI}{L}(2\theta_B+\theta_A)=+30\ \mathrm{kN\,m})"));
    EXPECT_EQ(eq.at(2), Value(R"(\theta_A=\theta_B=0\quad\text{(fixed supports)})"));
    EXPECT_EQ(r.get("message"), Value("Analysis completed using Slope-Deflection Method."));
    const Value r2 =
        ib::solve_fixed_fixed_udl(span_model(5.0, {udl(12.5)}), 1000.0, "slope_deflection");
    EXPECT_EQ(r2.get("method_work").get("equations").at(0).as_text().find("=-26.0417\\"),
              std::string(R"(M_{AB}=M_{AB}^F+\frac{2EI}{L}(2\theta_A+\theta_B))").size());

    const auto stations = [](Value samples) {
        return ib::solve_fixed_fixed_udl(span_model(6.0, {udl(10.0)}), 1.0, "moment_distribution",
                                         samples)
            .get("member_diagrams")
            .get("1")
            .get("x_m")
            .size();
    };
    EXPECT_EQ(stations(5), 21u);
    EXPECT_EQ(stations(200.7), 200u);
}

TEST(FixedFixedUdl, LoadSelection) {
    const auto w_of = [](List loads) {
        return ib::fixed_fixed_udl_model(span_model(6.0, std::move(loads))).w;
    };
    // Two full-span loads add up; partial loads and point loads are passed.
    EXPECT_EQ(
        w_of({udl(10.0), udl(5.0), udl(7.0, {{"end", 3.0}}),
              Value(Map{{"type", "point"}, {"scope", "member"}, {"member_id", 1}, {"P_kN", 9.0}})}),
        15.0);
    EXPECT_EQ(w_of({udl(10.0, {{"start", 5e-10}, {"axis_dir", "Down"}})}), 10.0);
    EXPECT_EQ(w_of({udl(10.0, {{"end", "6"}, {"axis_dir", Value()}})}), 10.0);
    Value no_end = udl(4.0);
    no_end.as_map().erase("end");
    EXPECT_EQ(w_of({no_end}), 4.0);

    // Member 0 is a member like any other.
    Value zero = span_model(6.0, {udl(10.0, {{"member_id", 0}})});
    zero["members"] = List{List{0, 1, 2}};
    EXPECT_EQ(ib::fixed_fixed_udl_model(zero).w, 10.0);
    EXPECT_EQ(ib::fixed_fixed_udl_model(zero).member, 0);
    // A load naming no member does not reach member 0.
    Value unnamed = span_model(6.0, {udl(10.0, {{"member_id", Value()}})});
    unnamed["members"] = List{List{0, 1, 2}};
    EXPECT_EQ(value_message([&] { ib::fixed_fixed_udl_model(unnamed); }),
              "This method currently supports a full-span UDL.");
}

TEST(FixedFixedUdl, MessagesInOrder) {
    const char* one_span = "This method currently supports one fixed-fixed beam span.";
    Value two = span_model(6.0, {udl(10.0)});
    two["members"] = List{List{1, 1, 2}, List{2, 2, 1}};
    Value vertical = span_model(6.0, {udl(10.0)});
    vertical["nodes"] = Map{{"1", List{0.0, 0.0}}, {"2", List{0.0, 6.0}}};
    Value coincident = span_model(6.0, {udl(10.0)});
    coincident["nodes"] = Map{{"1", List{2.0, 0.0}}, {"2", List{2.0, 0.0}}};
    const struct {
        Value model;
        double EI;
        const char* method;
        std::string message;
    } cases[] = {
        {two, 0.0, "kani", one_span},
        {Value(Map{}), 1.0, "moment_distribution", one_span},
        {span_model(6.0, {udl(10.0)}, "pin"), 1.0, "moment_distribution",
         "This method currently supports a fixed support at both ends."},
        {span_model(6.0, {udl(10.0)}, "Fixed support", "roller"), 1.0, "moment_distribution",
         "This method currently supports a fixed support at both ends."},
        {vertical, 1.0, "moment_distribution", "This method currently supports a horizontal beam."},
        {coincident, 1.0, "moment_distribution", "The member span must be positive."},
        {span_model(6.0, {udl(10.0, {{"end", 3.0}})}), 1.0, "moment_distribution",
         "This method currently supports a full-span UDL."},
        {span_model(6.0, {udl(10.0, {{"start", 1e-9}})}), 1.0, "moment_distribution",
         "This method currently supports a full-span UDL."},
        {span_model(6.0, {udl(10.0), udl(2.0, {{"axis_dir", "up"}})}), 1.0, "moment_distribution",
         "This method currently supports downward full-span UDL loading."},
        {span_model(6.0, {udl(10.0)}), 0.0, "kani",
         "Positive EI is required for the method-specific deflection calculation."},
        {span_model(6.0, {udl(10.0)}), 1.0, "kani", "Unsupported method: kani"},
        {span_model(6.0, {udl(10.0)}), 1.0, "Moment_Distribution",
         "Unsupported method: Moment_Distribution"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(value_message([&] { ib::solve_fixed_fixed_udl(c.model, c.EI, c.method); }),
                  c.message)
            << c.model.repr();
    }
    // A model of the wrong shape is the conversion's own error.
    Value missing_node = span_model(6.0, {udl(10.0)});
    missing_node["nodes"] = Map{{"1", List{0.0, 0.0}}};
    EXPECT_THROW(ib::solve_fixed_fixed_udl(missing_node, 1.0, "moment_distribution"),
                 core::KeyError);
}
