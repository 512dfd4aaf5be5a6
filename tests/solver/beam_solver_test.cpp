#include "beam_solver.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.hpp"

using beam_solver::analyze_beam;
using core::Value;
using List = Value::List;
using Map = Value::Map;

namespace {

Value beam(Value length, List points = {}, List udls = {}, Value dx = Value()) {
    Map model{{"beam", Map{{"spans", List{Value(Map{{"length", length}})}},
                           {"supports", List{Map{}, Map{}}}}},
              {"loads", Map{{"point_loads", std::move(points)}, {"udls", std::move(udls)}}}};
    if (!dx.is_null()) model.insert_or_assign("analysis", Map{{"discretization_dx", dx}});
    return Value(std::move(model));
}

std::vector<double> numbers(const Value& list) {
    std::vector<double> out;
    for (const Value& v : list.as_list()) out.push_back(v.as_number());
    return out;
}

double reaction(const Value& r, std::size_t k) {
    return r.get("reactions").at(k).get("value").as_number();
}

}  // namespace

TEST(SingleSpanBeam, PointLoadAtMidSpan) {
    const Value r = analyze_beam(beam(4, {Value(Map{{"x", 2}, {"P", 10}})}, {}, 0.5));
    EXPECT_EQ(r.get("status"), Value("ok"));
    EXPECT_EQ(r.get("method"), Value("classical equilibrium and section cuts"));
    EXPECT_EQ(r.get("reactions").at(1), Value(Map{{"type", "Vy"}, {"x", 4.0}, {"value", 5.0}}));
    EXPECT_EQ(reaction(r, 0), 5.0);
    const Value& a = r.get("arrays");
    EXPECT_EQ(numbers(a.get("x")), (std::vector<double>{0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4}));
    EXPECT_EQ(numbers(a.get("M")), (std::vector<double>{0, 2.5, 5, 7.5, 10, 7.5, 5, 2.5, 0}));
    EXPECT_EQ(numbers(a.get("V")), (std::vector<double>{5, 5, 5, 5, -5, -5, -5, -5, -5}));
    EXPECT_EQ(r.get("extrema").get("M_max"), Value(Map{{"x", 2.0}, {"value", 10.0}}));
    EXPECT_EQ(r.get("extrema").get("M_min"), Value(Map{{"x", 0.0}, {"value", 0.0}}));
}

TEST(SingleSpanBeam, HandCases) {
    // Partial uniform load 2–6 of 4 on 8: 8 and 8; M 16 at 2 and 6, 24 at 4.
    const Value p = analyze_beam(beam(8, {}, {Value(Map{{"x0", 2}, {"x1", 6}, {"w", 4}})}, 0.5));
    EXPECT_EQ(reaction(p, 0), 8.0);
    EXPECT_EQ(reaction(p, 1), 8.0);
    const std::vector<double> M = numbers(p.get("arrays").get("M"));
    ASSERT_EQ(M.size(), 17u);
    EXPECT_EQ(M[4], 16.0);
    EXPECT_EQ(M[8], 24.0);
    EXPECT_EQ(M[12], 16.0);
    EXPECT_EQ(numbers(p.get("arrays").get("V"))[16], -8.0);

    // 6 m under 10 kN/m: 30 and 30, M(3) = 45.
    const Value u = analyze_beam(beam(6, {}, {Value(Map{{"w", "10"}})}, 0.5));
    EXPECT_EQ(reaction(u, 0), 30.0);
    EXPECT_EQ(u.get("extrema").get("M_max"), Value(Map{{"x", 3.0}, {"value", 45.0}}));
    // 12 kN at 2 m on 6 m: 8 and 4 kN; 16 kN·m under the load.
    const Value q = analyze_beam(beam(6, {Value(Map{{"x", 2}, {"P", 12}})}, {}, 0.5));
    EXPECT_NEAR(reaction(q, 0), 8.0, 1e-12);
    EXPECT_NEAR(reaction(q, 1), 4.0, 1e-12);
    EXPECT_EQ(q.get("extrema").get("M_max"), Value(Map{{"x", 2.0}, {"value", 16.0}}));
}

TEST(SingleSpanBeam, StationsByRepeatedAddition) {
    // Default step 0.1 on 10: the 51st station lies just below 5, so the
    // mid-span load is not yet passed there.
    const Value r = analyze_beam(beam(10, {Value(Map{{"P", 10}})}));
    const std::vector<double> x = numbers(r.get("arrays").get("x"));
    const std::vector<double> V = numbers(r.get("arrays").get("V"));
    ASSERT_EQ(x.size(), 101u);
    EXPECT_LT(x[50], 5.0);
    EXPECT_EQ(V[50], 5.0);
    EXPECT_EQ(V[51], -5.0);
    EXPECT_LT(r.get("extrema").get("M_max").get("value").as_number(), 25.0);
    EXPECT_NEAR(x.back(), 10.0, 1e-9);

    const std::vector<double> coarse =
        numbers(analyze_beam(beam(10, {}, {}, 0.3)).get("arrays").get("x"));
    EXPECT_EQ(coarse.size(), 34u);
    EXPECT_NEAR(coarse.back(), 9.9, 1e-9);
    for (const Value& dx : {Value(0), Value(-1), Value(0.001)}) {
        EXPECT_EQ(analyze_beam(beam(1, {}, {}, dx)).get("arrays").get("x").size(), 51u)
            << dx.repr();
    }
    const Value tiny = analyze_beam(beam(0.01));
    EXPECT_EQ(numbers(tiny.get("arrays").get("x")), std::vector<double>{0.0});
    const Value none = analyze_beam(beam(3));
    EXPECT_EQ(none.get("extrema").get("M_max"), Value(Map{{"x", 0.0}, {"value", 0.0}}));
    EXPECT_EQ(reaction(none, 1), 0.0);
}

TEST(SingleSpanBeam, ErrorRecords) {
    const char* shape = "This compatibility solver supports one simply supported span.";
    const char* length = "Span length must be positive.";
    const char* off = "Loads must lie on the span.";
    Value three = beam(-1);
    three["beam"]["supports"] = List{Map{}, Map{}, Map{}};
    Value two_spans = beam(4);
    two_spans["beam"]["spans"] = List{Map{{"length", 2}}, Map{{"length", 2}}};
    const struct {
        Value model;
        const char* message;
    } cases[] = {
        {Value(Map{}), shape},
        {three, shape},
        {two_spans, shape},
        {beam(0), length},
        {beam(-1), length},
        // Not-a-number and infinity are no length.
        {beam("nan"), length},
        {beam("inf"), length},
        // A load off the span would leave the last cut open.
        {beam(4, {Value(Map{{"x", 5}, {"P", 1}})}), off},
        {beam(4, {Value(Map{{"x", -1}, {"P", 1}})}), off},
        {beam(4, {}, {Value(Map{{"x0", 2}, {"x1", 6}, {"w", 1}})}), off},
        {beam(4, {}, {Value(Map{{"x0", 3}, {"x1", 1}, {"w", 1}})}), off},
        {beam(4, {Value(Map{{"x", 1}, {"P", "inf"}})}), "Load values must be finite numbers."},
        {beam(1e9, {}, {}, 0.02), "The station step is too small for this span."},
    };
    for (const auto& c : cases) {
        const Value r = analyze_beam(c.model);
        EXPECT_EQ(r, Value(Map{{"status", "error"}, {"message", c.message}})) << c.model.repr();
    }
    EXPECT_THROW(analyze_beam(beam("long")), core::ValueError);
    EXPECT_THROW(analyze_beam(beam(4, {Value(Map{{"x", Value()}})})), core::TypeError);
}
