// The Tk-free rules of the main window's analysis command: the texts it
// writes, the statics-only gate, the member numbers read back from issue
// texts, and the changes it makes to a model-check report.
//
//     core::Value report = ...;                      // the model check's report
//     if (app::analysis::statics_only_run_allowed(report)) report = statics_only_report(report, issues);
//     app::analysis::offer_member_id("Member 12 has no section assignment.");   // 12
//
// The member-number readers are small hand scanners over fixed patterns
// (no regular-expression engine): linear in the text, whatever its length.
// They see word characters as ASCII letters, digits and "_" plus every
// non-ASCII character except common punctuation and spaces.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text.hpp"
#include "core/value.hpp"

namespace app::analysis {

inline constexpr std::string_view CANNOT_RUN_TITLE = "Cannot Run Analysis";
inline constexpr std::string_view NOT_STABLE_ENOUGH = "The model is not stable enough to analyse.";
inline constexpr std::string_view ALREADY_RUNNING_STATUS = "An analysis is already running.";
inline constexpr std::string_view STATICS_ONLY_STATUS =
    "No section assigned: equilibrium results are available; deflection is expressed in terms of EI.";
inline constexpr std::string_view CHECK_PASSED = "Model check passed";
inline constexpr std::string_view CHECK_FOUND_ISSUES = "Model check found issues";
inline constexpr std::string_view ROOF_SCOPE_WARNING =
    "Roof-truss analysis scope: the truss is analysed as a pin-jointed truss at its two frame-top bearings.";
// The check of a large model, on a worker thread behind a progress window.
inline constexpr std::string_view CHECK_CANCELLED_STATUS = "Model check cancelled.";
inline constexpr std::string_view CHECK_FAILED_TITLE = "Model check failed";
inline constexpr std::string_view CHECK_FAILED_TEXT = "The model could not be checked because of an internal error:";
inline constexpr std::string_view CHECK_PROGRESS_TITLE = "Analysis in progress";
inline constexpr std::string_view CHECK_PROGRESS_HEADING = "CHECKING THE MODEL";
inline constexpr std::string_view CHECK_PROGRESS_STARTING = "Checking the model\u2026";
inline constexpr std::string_view CHECK_PROGRESS_FOOT = "The next step opens automatically when the check is complete.";
inline constexpr std::string_view MODEL_CHECK_TITLE = "Model Check";
inline constexpr std::string_view MODEL_CHECK_READY = "Ready for analysis";
inline constexpr std::string_view MODEL_CHECK_ATTENTION = "The model needs attention";
inline constexpr std::string_view MODEL_CHECK_TEXT =
    "The method selector recommends the appropriate determinate or indeterminate analysis method, then generates "
    "the internal-force and displacement results.";
inline constexpr std::string_view STALE_COMPARE_FAILED = "Could not compare the model with the current solution";
inline constexpr std::string_view REFRESH_SUFFIX = "; run analysis again to refresh results";
inline constexpr std::string_view DEFAULT_REASON = "Structure changed";
inline constexpr std::string_view HANDOFF_STATUS =
    "Specifications opened: create a material and section, then assign them to the highlighted member(s).";

// The default-property offer.
inline constexpr std::string_view DEFAULTS_TITLE = "Use Default Section Properties";
inline constexpr std::string_view DEFAULTS_SUBTITLE = "This analysis method needs material and section properties";
inline constexpr std::string_view DEFAULTS_TEXT =
    "Choose analysis-ready default values. They are applied only to members with incomplete specifications and "
    "can be edited later in Specifications.";
inline constexpr std::string_view RC_TILE = "Use RC Defaults";
inline constexpr std::string_view RC_DETAIL = "Concrete f'c 21 MPa, rectangle 300\u00d7500 mm";
inline constexpr std::string_view STEEL_TILE = "Use Steel Defaults";
inline constexpr std::string_view STEEL_DETAIL = "ASTM A992 steel, W300\u00d7200";
inline constexpr std::string_view SPECS_TILE = "Define Values in Specifications";
inline constexpr std::string_view SPECS_DETAIL = "Open the Specs tab and enter your own material and section";
inline constexpr std::string_view TRUSS_TITLE = "Truss Section Properties";
inline constexpr std::string_view TRUSS_QUESTION =
    "This analysis method needs member properties. Use the default structural-steel sections?\n"
    "\n"
    "\u2022 Top and bottom chords: double angles 2L100\u00d7100\u00d710\n"
    "\u2022 Side and web members: single angles L75\u00d775\u00d78\n"
    "\n"
    "You can review or change these values later in Specifications.";

// The truth of a free-form value (core::truthy).
using core::truthy;

// The degree of static indeterminacy a report gives: the classification's
// "degree", else stability.determinacy.degree, else 0.  None when a value
// on that path has the wrong kind ("stability" or "determinacy" not a
// record, a degree that is no whole number) — the fallback path is read in
// every case.
std::optional<std::int64_t> report_degree(const core::Value& report);

// Whether a beam lacking properties may run by statics alone: the report
// says it could be analysed without them, and its degree is 0.
bool statics_only_run_allowed(const core::Value& report);

// Reads a member name as a person sees it ("BC", "M3") as the member's
// drawing id; none when the text names no member.
using MemberNameReader = std::function<std::optional<std::int64_t>(std::string_view name)>;

// The member an issue names after the word "Member" (any case) and blanks,
// as `read` reads the name that follows ("E and A for Member BC" → the id
// of BC); none without a reader or when the name reads as no member.
std::optional<std::int64_t> named_member_id(std::string_view text, const MemberNameReader& read);

// The member number of an issue for the default offer: the first whole
// number, with an optional "Member " and an optional "M" before it (any
// case).  "Member 12 has …" → 12, "M7 needs …" → 7.
std::optional<std::int64_t> offer_member_id(std::string_view text);
// The same over issues, in order, repeats kept; with a reader, the member
// an issue names by letters (named_member_id) comes first.
std::vector<std::int64_t> offer_member_ids(const std::vector<std::string>& issues,
                                           const MemberNameReader& read = {});

// The member number of an issue for the Specifications hand-off: only the
// word "Member" (any case), blanks and a whole number.  "member 5" → 5,
// "M5" → none.
std::optional<std::int64_t> handoff_member_id(std::string_view text);
// The members the issues name for the hand-off: named_member_id where the
// reader knows the name, else handoff_member_id; each once.
std::set<std::int64_t> handoff_member_ids(const std::vector<std::string>& issues,
                                          const MemberNameReader& read = {});

// A list of texts from a report entry (empty when absent or not a list;
// items that are not text are written as text).
std::vector<std::string> text_list(const core::Value& report, const std::string& key);

// The model check's beam-property step: marks the report as blocked by the
// property issues (can_analyze_without_properties, issues, elastic_property_issues,
// passed, can_analyze, in this order).  Nothing for an empty list.
void add_property_issues(core::Value& report, const std::vector<std::string>& property_issues);
// Appends the roof-truss scope note to "warnings".
void add_roof_scope_warning(core::Value& report);

// Every entry of `report`, its issues without the property issues (order
// kept).
core::Value without_property_issues(const core::Value& report, const std::vector<std::string>& property_issues);

// The report of a statics-only run: every entry of `report`, can_analyze
// and passed true, issues without the property issues (order kept).
core::Value statics_only_report(const core::Value& report, const std::vector<std::string>& property_issues);

// Whether the model could not be analysed even with every member's
// properties given: the report says "can_analyze_without_properties"
// false (the model check's property step writes it).  Such a model is
// refused before any default properties are offered, so the offer never
// changes a project that cannot run anyway.
bool blocked_beyond_properties(const core::Value& report);

// The text of the "Cannot Run Analysis" box: one "• " line per issue, or
// the one line of NOT_STABLE_ENOUGH.
std::string refusal_message(const core::Value& report);

using core::text::title_case;

// The facts of the Model Check window: (label, value) rows.
std::vector<std::pair<std::string, std::string>> model_check_facts(const core::Value& report);

// reason + "; run analysis again to refresh results".
std::string invalidated_status(std::string_view reason);

}  // namespace app::analysis
