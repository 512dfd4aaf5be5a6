// Closed-form ordinates of one horizontal simple span (a pin or hinge at one
// end, a roller at the other) under vertical point and uniform loads:
// reactions, shear, moment, the elastic curve by Macaulay brackets with
// EI·y(0) = EI·y(L) = 0, deflections when EI is known, a table at the
// critical sections, extrema and two equilibrium checks.
//
//   auto d = analysis_engine::simple_beam_diagrams(model, 20000.0);
//   if (d) d->get("integration_C1_kNm2") ...
//
// Loads positive downward, reactions upward, moments sagging positive, y
// upward; m, kN, kN/m, kN·m, kN·m².  Pure; any thread.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "core/value.hpp"

namespace analysis_engine {

// ⟨x − start⟩^power = max(0, x − start)^power.
double bracket(double x, double start, int power);

// The loads of an accepted span and its closed forms.
struct SimpleSpan {
    struct Udl {
        double start = 0.0;
        double end = 0.0;
        double w = 0.0;  // kN/m, downward positive
    };
    double L = 0.0;
    std::vector<std::pair<double, double>> points;  // (position, kN downward)
    std::vector<Udl> udls;

    double total_load() const;
    double right_reaction() const;
    double left_reaction() const { return total_load() - right_reaction(); }
    // EI·slope less C1 (kN·m²) and EI·y less C1·x and C2 (kN·m³); both 0 at x = 0.
    double slope_without_c1(double x) const;
    double elastic_without_constants(double x) const;
};

// The value at the sample nearest to x (the lower index on a tie).
double value_at(const std::vector<double>& xs, const std::vector<double>& values, double x);

// The span of a plain model, or none when the model is not one horizontal
// member drawn left to right on a pin/hinge and a roller under vertical
// point and uniform loads that lie on the span.
std::optional<SimpleSpan> simple_span(const core::Value& model);

// The beam diagram record {"span_m", "x_m", "shear_kN", "moment_kNm",
// "deflection_m" (null without EI > 1e-9), "elastic_curve_numerator_kNm3",
// "integration_C1_kNm2", "integration_C2_kNm3", "reactions", "table",
// "extrema", "verification"}, or none outside the accepted shape.
// max(21, samples) sections.
std::optional<core::Value> simple_beam_diagrams(const core::Value& model,
                                                std::optional<double> EI_kNm2 = std::nullopt, int samples = 201);

}  // namespace analysis_engine
