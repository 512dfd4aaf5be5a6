// Code load combinations and live-load patterns, built from the placed loads
// without changing a stored record.  Tk-free and stateless: every function
// reads only its arguments and returns new values.
//
//   using namespace logic::load_combinations;
//   auto combos = build_generated_load_combinations(logic::list_loads(), "NSCP 2015", 0.5);
//   combos[1].name;       // "NSCP-02-1"
//   combos[1].formula;    // "1.2D + 1.6L"
//   combos[1].summary;    // {"DL + LL M1 = 20 kN/m"}
//   app.loads.generated_load_combinations.push_back(combos[1].to_value());
//
//   auto p = build_story_span_live_load_patterns(frame_members, live_loads);
//   p.labels[0];          // "All stories / all spans"
//
// A generated combination travels on the main window, in the project file
// and into the analysis (select_loads) and the overlays as the core::Value
// record of `GeneratedCombination::to_value()`: a map with the keys "name",
// "code", "formula", "terms" (list of [category, factor]), "pattern" (text
// or null), "loads", "display_loads" and "summary".  Each element of
// "loads" and "display_loads" is `logic::load_to_record` of the copy plus
// the marks it carries:
//   "_combination_name"       text    the combination the copy belongs to
//   "_combination_factor"     real    the factor applied (scaled copies)
//   "_source_load_id"         int     the basic load's id (scaled copies)
//   "_combined_source_labels" [text]  category labels merged into a display copy
//   "_combined_source_label"  text    those labels joined by " + " (more than one)
// `load_from_record` reads such a record as a plain Load and ignores them.
//
// Copies carry a negative id (−|source id|), so they never equal a stored
// load's id; the copies of one basic load in different combinations share it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/value.hpp"
#include "logic/records.hpp"

namespace logic::load_combinations {

// --- copies of loads ------------------------------------------------------------

// A load of a generated combination: a scaled copy of a basic load
// (combination name, factor and source id set) or a display copy standing
// for several member UDLs of one placement (source labels set; it keeps the
// combination name of its first load).  Loads that the display merge passes
// through unchanged keep every mark they had.
// The id of a factored copy as its record holds it, the one rule for every
// reader of combination records (the project reader, the analysis, the
// overlays, the combination window): an integer, or a real with no
// fraction, from −MAX_MODEL_ID to MAX_MODEL_ID; no id (absent or null) is 0,
// the id of a copy of a load without one.  Any other id (a fraction, a
// text, a number out of that range) is a core::ValueError; the project
// reader refuses the file in the same words, naming the combination.
std::int64_t copy_id(const core::Value& record);
// What copy_id refuses, as the part of its message after "out of range ":
// "(1.5); ids run from -2147483647 to 2147483647."; "" for an id it takes.
std::string copy_id_refusal(const core::Value& record);

struct CombinationLoad {
    Load load;
    std::optional<std::string> combination_name;
    std::optional<double> combination_factor;
    std::optional<std::int64_t> source_load_id;
    std::optional<std::vector<std::string>> combined_source_labels;
    std::optional<std::string> combined_source_label;

    // load_to_record(load) followed by the marks that are set.
    core::Value to_record() const;
    // The inverse; the id is read by copy_id (so also ≤ 0) and kept.  Throws
    // like copy_id for an id it refuses, like load_from_record for a
    // malformed record and core::TypeError for a mark of the wrong kind.
    static CombinationLoad from_record(const core::Value& record);

    bool operator==(const CombinationLoad&) const = default;
};

// A copy of `load` with the six magnitudes (P_kN, M_kNm, w_kNpm, w1_kNpm,
// w2_kNpm, wmax_kNpm) multiplied by `factor` (an empty one stays empty),
// id −|load.id|, and the marks combination name, factor and source id.
// Throws core::ValueError when a scaled magnitude is not a finite number.
CombinationLoad scale_load_for_combination(const Load& load, double factor, std::string_view combination_name);

// The display list of a combination's loads: member UDLs ("udl", scope
// "member") with equal (member_id, axis_dir, angle_global_deg,
// angle_local_deg, ref_mode, start, end) become one copy of the first at its
// position, with the summed w_kNpm, the distinct displayed category labels
// in arrival order and, once a second load joins, the category
// "Custom: Combined".  Every other load passes through unchanged.  Throws
// core::ValueError when a summed intensity is not a finite number.
std::vector<CombinationLoad> merge_compatible_combination_udls(const std::vector<CombinationLoad>& loads);

// One summary line of a display load: source label, target, magnitude and
// unit, "DL + LL M1 = 20 kN/m", "W N3 = -3 kN".
std::string summary_line(const CombinationLoad& display_load);
// The same line with the target as a window names it ("DL + LL AB = 20
// kN/m"): `target_name` gets (true, member id) or (false, joint id).
using TargetName = std::function<std::string(bool member, std::int64_t id)>;
std::string summary_line(const CombinationLoad& display_load, const TargetName& target_name);

// --- combinations --------------------------------------------------------------

inline constexpr std::string_view ACI_CODE = "ACI 318-25";
inline constexpr std::string_view NSCP_CODE = "NSCP 2015";
// What the templates of both codes leave out of the code's own forms, in
// one line for every list of generated combinations.
inline constexpr std::string_view NOT_GENERATED_NOTE =
    "Not generated: the 0.5W alternative of row 03 and the 0.5(Lr or R) term of rows 04\u00b1; the Load "
    "Combinations lecture gives the code's full forms.";

// One live-load pattern case: the ids of the placed Live loads it loads.
using PatternCase = std::set<std::int64_t>;

struct CombinationTerm {
    std::string category;
    double factor = 0.0;
    bool operator==(const CombinationTerm&) const = default;
};

struct GeneratedCombination {
    std::string name;                      // "NSCP-02-1", "ACI-04+", "NSCP-02-1-P02"
    std::string code;                      // the code text as given
    std::string formula;                   // "1.2D + 1.6L", "1.2D + 1.6L  [A]"
    std::vector<CombinationTerm> terms;    // the terms that had loads, template order
    std::optional<std::string> pattern;    // label of the applied live-load case
    std::vector<CombinationLoad> loads;    // what the analysis takes
    std::vector<CombinationLoad> display_loads;
    std::vector<std::string> summary;      // one line per display load

    core::Value to_value() const;
    // Reads a stored record back (the member-target editor rewrites one).
    // Missing keys read as empty; throws core::TypeError / ValueError /
    // KeyError for an entry of the wrong kind or a malformed load.
    static GeneratedCombination from_value(const core::Value& record);

    bool operator==(const GeneratedCombination&) const = default;
};

// The letter of a category in a formula: "D", "L", "Lr", "R", "W", "E",
// "F", "H", "T"; any other category its load_category_code.
std::string case_label(std::string_view category);

// The template rows of a code: exactly "ACI 318-25" selects ACI, any other
// text NSCP with the accompanying live-load factor f1.
struct TemplateRow {
    std::string id;                                      // "01", "04+"
    std::vector<std::vector<CombinationTerm>> alternatives;
};
std::vector<TemplateRow> combination_template(std::string_view code, double accompanying_live_factor);

// The factored load sets of the applied loads of `loads` (those with a
// definition_id, member_id or node_id; store order) by the code template,
// each run of a combination that uses Live loads repeated over the
// non-empty pattern cases (labels[i], else "Pattern i+1").  Runs without
// loads and runs whose sorted (source id, factor) pairs repeat an earlier
// run's are left out.  Empty when no category of the loads is in the
// template.  Changes nothing.
std::vector<GeneratedCombination> build_generated_load_combinations(
    const std::vector<LoadPtr>& loads, std::string_view code, double accompanying_live_factor,
    const std::vector<PatternCase>& live_load_patterns = {},
    const std::vector<std::string>& live_load_pattern_labels = {});

// The records of a list of combinations, as the main window keeps them.
std::vector<core::Value> combinations_to_values(const std::vector<GeneratedCombination>& combinations);

// The categories of the applied loads that no combination of the template
// uses, once each in store order ("Snow", "Ash", "Custom: Crane"; an empty
// category reads as "Dead").
std::vector<std::string> categories_left_out(const std::vector<LoadPtr>& loads, std::string_view code);

// A fingerprint of the applied loads (those with a definition_id, member_id
// or node_id, in store order, every stored field): 16 hex digits, the same
// in every run.  Combinations and pattern cases built from loads whose
// fingerprint has since changed no longer describe them.
std::string applied_loads_fingerprint(const std::vector<LoadPtr>& loads);

// Pattern cases from a stored value (a list of lists of ids): an element
// that is no list gives an empty case; ids that are not whole numbers are
// left out.  Anything but a list gives no cases.
std::vector<PatternCase> pattern_cases_from_value(const core::Value& value);
// The stored form: a list of ascending id lists.
core::Value pattern_cases_to_value(const std::vector<PatternCase>& cases);

// --- story-by-span live-load patterns --------------------------------------------

// A member row of the drawing store; y grows downward.
struct FrameMember {
    std::int64_t id = 0;
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
};

struct StorySpanPatterns {
    std::vector<PatternCase> patterns;   // never empty sets, no two equal
    std::vector<std::string> labels;     // one per case
    int story_count = 0;                 // 0: no horizontal member
    int span_count = 0;
    std::vector<std::int64_t> ignored_load_ids;  // Live loads on joints or on no cell
};

// Horizontal members (|y1 − y0| ≤ 1e-6 m) form the cells of a story-by-span
// matrix: levels by round((y0 + y1) / 2, 6) ascending (story 1 is the top of
// the drawing), spans by centre x, then member id.  The Live loads on the
// cells are grouped by the candidate rules ("All stories / all spans",
// "Odd-numbered spans", …, "Story n only"); empty and repeated cases are
// dropped, the first label winning.  Rows with a non-finite coordinate are
// skipped; null loads and loads of other categories are passed over.
StorySpanPatterns build_story_span_live_load_patterns(const std::vector<FrameMember>& members,
                                                      const std::vector<LoadPtr>& live_loads);

// --- older live-load pattern generator ------------------------------------------

inline constexpr std::string_view LEGACY_PATTERN_TITLE = "Live Load Patterns";
inline constexpr std::string_view LEGACY_NO_LIVE_DEFINITION =
    "Create a Live load first, then apply it to a frame member or node on the canvas.";
inline constexpr std::string_view LEGACY_TOO_MANY = "Use at most 12 independently patterned Live loads.";
inline constexpr int LEGACY_MAX_DEFINITIONS = 12;

struct LegacyPatternRow {
    std::string id;            // "5"
    std::string pattern;       // "Pattern 5"
    std::string active_loads;  // "L1, L3": the active definitions by library number
    std::string targets;       // "L1 → AB, BC; L3 → CD"
};

struct LegacyPatterns {
    std::optional<std::string> warning;  // set: nothing else is
    std::size_t definition_count = 0;
    std::vector<PatternCase> patterns;   // pattern k at k − 1 (k is its bit mask)
    std::vector<LegacyPatternRow> rows;

    // "<n> defined Live loads → <k> non-empty load patterns."
    std::string heading() const;
};

// Every Live library definition of `store_loads` (category exactly "Live",
// no definition_id; store order) is one switch: pattern k is the union of
// the placed copies of the definitions whose bit is set in k.  A warning
// instead when there is no Live definition, when one is not applied
// ("Live load(s) [3, 5] have not been applied to the frame yet.") or when
// there are more than 12.
// `target_name` writes a stored target ("M3", "N6") as the window names it
// ("CD", "B"); none: as stored.
LegacyPatterns legacy_live_load_patterns(const std::vector<LoadPtr>& store_loads,
                                         const std::function<std::string(std::string_view)>& target_name = {});

}  // namespace logic::load_combinations
