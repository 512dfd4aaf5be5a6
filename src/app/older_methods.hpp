// The Tk-free rules of the older analysis chooser and run: which analysis
// and deflection methods a model is offered, the progress window's texts,
// the single-member beam elastic curve, and the deflection notes of an
// older result record.
//
//   auto methods = app::older::available_analysis_methods(report, issues, has_releases);
//   app::older::complete_single_member_curve(member_diagram, model, 10000.0);
//
// The older result record is a plain record (core::Value); its property
// snapshot `member_property_assignments` maps the decimal text of a member
// id to [material record or null, section record or null].  Pure; any
// thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/value.hpp"

namespace app::older {

// One offered method: code, title, whether it can be chosen, and the note
// ("Recommended — …" for analysis methods, one sentence for deflection
// methods).
struct MethodEntry {
    std::string code;
    std::string title;
    bool enabled = false;
    std::string note;
    bool operator==(const MethodEntry&) const = default;
};

// The analysis methods of a model-check report, given the direct-stiffness
// preflight's issues and whether any member end is released.  Never empty.
std::vector<MethodEntry> available_analysis_methods(const core::Value& report,
                                                    const std::vector<std::string>& preflight_issues,
                                                    bool has_releases);

// The deflection methods that can follow `primary`; the first is enabled.
std::vector<MethodEntry> available_deflection_methods(const core::Value& report, const std::string& primary,
                                                      const std::vector<std::string>& preflight_issues);

// "moment_distribution" → "Moment Distribution": underscores to blanks,
// then title case.
std::string code_title(const std::string& code);

// "Method: <title>[  |  Deflection: <title>]", titles from the method
// catalogue, else from the code ("Analysis" for no code).
std::string progress_header(const std::optional<std::string>& method_code,
                            const std::optional<std::string>& deflection_method);

// A percent truncated toward zero and clamped to 0 … 100.
int clamp_percent(double percent);
// "<p>% complete  •  Active stage: <stage>".
std::string milestone_text(int percent, const std::string& stage);
// "Working", "Working.", "Working..", "Working..." by frame, two blanks and
// "<elapsed, one decimal> s elapsed".
std::string tick_text(std::int64_t frame_index, double elapsed_s);

// The value texts of the run's stages.
std::string model_counts_text(std::size_t nodes, std::size_t members, std::size_t supports, std::size_t loads);
// The member as the drawing names it ("AB").
std::string fixed_fixed_text(const std::string& member_name, double EI_kNm2);
std::string stiffness_counts_text(std::size_t nodes, std::size_t members, int dof_per_node);

// EI = E_MPa × Ixx_mm4 × 1e-9 kN·m² of a [material, section] pair of
// records; none when either is null, a field is missing or not a number, or
// EI is not positive.
std::optional<double> ei_kNm2(const core::Value& material, const core::Value& section);

// "Member M<id>: E = … MPa; I = … mm⁴ (Ixx)" per member with positive E and
// I, ascending ids, or the single line saying no assignment was saved.
// Each member by its name in `member_names` (the drawing's letters), else
// "M" and its id.
std::vector<std::string> deflection_property_lines(const core::Value& result,
                                                   const std::map<std::int64_t, std::string>& member_names = {});
// The title of the run's deflection method ("method_specific" names the
// primary method).
std::string selected_deflection_method_title(const core::Value& result);
// "<symbol> = <value> <unit> at <x> m from <A> (<L − x> m from <B>)".
std::string diagram_extreme_callout(const std::string& symbol, double value, const std::string& unit,
                                    double x_from_start, double span, const std::string& start_label = "A",
                                    const std::string& end_label = "B");
std::string deflection_max_callout(double value, const std::string& unit, double x_from_start, double span,
                                   const std::string& start_label = "A", const std::string& end_label = "B");

// Completes the member diagram record of a one-member beam with its elastic
// curve (mode "macaulay_exact", "closed_form_uniform" or "moment_ordinates")
// in place; nothing when EI is absent or not positive or no mode applies.
void complete_single_member_curve(std::int64_t member_id, core::Value& record, const core::Value& model,
                                  std::optional<double> EI_kNm2);

}  // namespace app::older
