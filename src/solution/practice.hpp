// Practice questions: generated from one solved structure, marked within a
// tolerance, and shown in either display unit system.
//
// * `generate` turns the model, classification, analysis result, letter
//   labels and worked-solution document of one solution into its questions,
//   in a fixed display order: reactions, stability, degree; truss member
//   forces and zero-force members, or member by member shear, moment,
//   largest moments, zero-shear positions and end moments; the
//   bending-moment diagram choice; the deflection.  It evaluates only the
//   values the result already holds.  The same inputs always give equal
//   questions with the same keys, so a panel may keep per-question state by
//   `Question::key`.
// * `check` marks one typed answer and never throws on what the student
//   typed: a text that is not a plain decimal number ("12 kN", "−12",
//   "inf", "") gives the verdict "Enter a number".
// * `prompt_text` and `display_answer` give the texts in the chosen system
//   ("US" and "EN" mean US customary; every other code SI).
//
//       const auto labels = solution::labels::make_labels(model);
//       auto qs = practice::generate(&model, &cls, result, labels, &doc);
//       practice::Verdict v = practice::check(qs[0], " 5 ", "SI", "up");
//       if (v.correct) show(practice::display_answer(qs[0], "SI"));  // "5 kN; up"
//
// Expected values are held in internal units (kN, kN·m, m; a deflection in
// m).  A question with a direction word holds the magnitude and the sense
// separately; a plain "number" question holds the signed value.
//
// Everything here is pure: no state, no UI, callable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/value.hpp"
#include "engine/types.hpp"
#include "model/structure.hpp"
#include "post/polynomial.hpp"
#include "solution/labels.hpp"
#include "solution/schema.hpp"
#include "solver/result.hpp"

namespace solution::practice {

// ---------------------------------------------------------------------------
// Records

// The correct answer: a number (internal units, or a plain count), the text
// of the right choice, or the right labels of a multi-select question.
using Expected = std::variant<double, std::string, std::vector<std::string>>;

// One practice question; built whole by generation and never changed.
//
// `kind` is "number", "number+direction", "number+tc", "choice" or "multi".
// `prompt` may hold "{x}", filled by `prompt_text` from `meta` "x" (m).
// `quantity` ("force", "moment", "length", "deflection") picks the display
// unit and the absolute allowance; absent for counts and choices.
// `direction` is the expected direction word or member sense ("up", "down",
// "left", "right", "counterclockwise", "clockwise", "T", "C", "0").
// `meta` is a map of presentation data (subject ids, the position "x", the
// three pictures "choice_scenes" of the diagram question); equality and
// hashing leave it out.
struct Question {
    std::string key;
    std::string kind;
    std::string prompt;
    Expected expected;
    std::optional<std::string> quantity{};
    std::optional<std::string> direction{};
    std::vector<std::string> choices{};
    std::string section_key{};
    std::string hint_latex{};
    int difficulty = 1;
    core::Value meta = core::Value(core::Value::Map{});

    // Every field but `meta`.
    friend bool operator==(const Question& a, const Question& b);
};

// The outcome of marking one answer.  `error_pct` is the error in percent of
// the expected value, absent where none was computed.
struct Verdict {
    bool correct = false;
    std::string message;
    std::optional<double> error_pct{};
    // False when the entry could not be read as a number ("Enter a number")
    // or no option of a choice was chosen ("Choose an answer"): such an
    // answer is no try at the question.
    bool read = true;

    bool operator==(const Verdict&) const = default;
};

// ---------------------------------------------------------------------------
// Texts and tables shared by generation and checking

inline constexpr std::string_view CORRECT = "Correct";
inline constexpr std::string_view TRY_AGAIN = "Try again";
inline constexpr std::string_view CHECK_MEMBERS = "Check the selected members";
inline constexpr std::string_view ENTER_A_NUMBER = "Enter a number";
inline constexpr std::string_view CHOOSE_AN_ANSWER = "Choose an answer";
inline constexpr std::string_view CHECK_DIRECTION = "Check the direction";
inline constexpr std::string_view CLOSE_TO_ZERO = "That value should be close to zero";
// A wrong count (a question without a quantity, such as the degree of
// indeterminacy): a hint that leaves the answer to the student.
inline constexpr std::string_view COUNT_AGAIN = "Not quite: count the unknowns and the equations of equilibrium again";

// Absolute allowance of each quantity, in internal units.  The "force" entry
// is also the zero band of every generated direction word and member sense;
// the "moment" entry the threshold of the largest-moment questions.
struct Allowance {
    std::string_view quantity;
    double value;
};
inline constexpr Allowance ABS_ALLOWANCE[] = {
    {"force", 0.01}, {"moment", 0.01}, {"length", 0.001}, {"deflection", 0.00001}};

// The allowance of `quantity`; 1e-9 for an absent or unknown quantity.
double abs_allowance(const std::optional<std::string>& quantity) noexcept;

// Candidate section keys, in order of preference, of the worked step of a
// truss member-force question and of a member end-moment question.
inline constexpr std::string_view MEMBER_FORCE_SECTIONS[] = {
    "joints", "sections", "tension_coefficients", "equilibrium_matrix", "tc",
    "direct_stiffness", "force_method", "forces", "member_force", "members"};
inline constexpr std::string_view END_MOMENT_SECTIONS[] = {
    "members", "slope_deflection", "moment_distribution", "kani", "three_moment",
    "force_method", "direct_stiffness", "approximate", "forces"};

// Typed direction or sense → its normal form; keyed by the exact texts.
struct DirectionAlias {
    std::string_view typed;
    std::string_view normal;
};
inline constexpr DirectionAlias DIRECTION_ALIASES[] = {
    {"\u2191", "up"},
    {"upward", "up"},
    {"up", "up"},
    {"\u2193", "down"},
    {"downward", "down"},
    {"down", "down"},
    {"\u2190", "left"},
    {"left", "left"},
    {"\u2192", "right"},
    {"right", "right"},
    {"\u21BA", "counterclockwise"},
    {"ccw", "counterclockwise"},
    {"counter-clockwise", "counterclockwise"},
    {"counterclockwise", "counterclockwise"},
    {"\u21BB", "clockwise"},
    {"cw", "clockwise"},
    {"clockwise", "clockwise"},
    {"t", "T"},
    {"tension", "T"},
    {"c", "C"},
    {"compression", "C"},
    {"zero", "0"},
    {"0", "0"},
};

// ---------------------------------------------------------------------------
// Generation, checking and texts

// The questions of one solution.  `model`, `cls` and `document` may be null:
// without a model member lengths fall back to the fields' length and no
// zero-force question is asked; without a classification the stability is
// "Unknown" and the degree 0; without a document every hint is its topic's
// fixed equation and no diagram question is made.  Errors of the inputs'
// own lookups pass to the caller.
std::vector<Question> generate(const model::structure::StructuralModel* model,
                               const engine::types::Classification* cls,
                               const solver::result::AnalysisResult& result,
                               const labels::Labels& labels,
                               const schema::SolutionDocument* document = nullptr);

// Marks `typed` (the entry as typed) for `question`, typed in
// `unit_system`, with the student's `direction` choice.  Never throws on
// what the student entered.
Verdict check(const Question& question, std::string_view typed,
              std::string_view unit_system = "SI",
              const std::optional<std::string>& direction = std::nullopt);
// The same for the ticked labels of a multi-select question.
Verdict check(const Question& question, const std::vector<std::string>& selected,
              std::string_view unit_system = "SI",
              const std::optional<std::string>& direction = std::nullopt);

// The prompt with every "{x}" replaced by `meta` "x" as a length in the
// chosen system at 4 significant digits ("x = 8.202 ft from the i-end").
std::string prompt_text(const Question& question, std::string_view unit_system = "SI");

// The revealed answer: "12.5 kN; up", "0.492126 in; down", "CD, AB", "None",
// "Stable", "2".
std::string display_answer(const Question& question, std::string_view unit_system = "SI");

// "US" for "US" and "EN", "SI" for every other code.
std::string_view unit_system_name(std::string_view unit_system) noexcept;

// Reorders `questions` into a uniformly random permutation, a new one on
// every call (seeded from the system's entropy source).
void shuffle(std::vector<Question>& questions);

// ---------------------------------------------------------------------------
// Internals, visible for tests.
namespace detail {

// A uniform integer in [0, bound] from `gen`, by rejection (the same
// sequence on every platform, unlike the library's distributions).
std::uint64_t bounded_draw(std::mt19937_64& gen, std::uint64_t bound);

// Fisher–Yates over `items`, drawing from `gen`.
template <typename T>
void fisher_yates(std::vector<T>& items, std::mt19937_64& gen) {
    for (std::size_t i = items.size(); i > 1; --i) {
        const auto j = static_cast<std::size_t>(bounded_draw(gen, i - 1));
        std::swap(items[i - 1], items[j]);
    }
}

// Direction word of a reaction or end moment; "0" within 0.01.
std::string reaction_direction(std::string_view component, double value,
                               double angle_deg = 90.0);
// "T", "C", or "0" within 0.01 kN.
std::string tc(double value);
// Length of the member from its joints; `fallback` without a model or when
// the member or a joint is missing.
double member_length(const model::structure::StructuralModel* model, int member_id,
                     double fallback);

// The first candidate that is a section of `document`, else "final"; without
// a document the first candidate unchecked (or "final").
std::string section_key(const schema::SolutionDocument* document,
                        std::initializer_list<std::string_view> candidates);
std::string section_key(const schema::SolutionDocument* document,
                        const std::vector<std::string_view>& candidates);
// The LaTeX of the first "governing", "substituted" or "result" equation of
// the section `key`, in document order; `fallback` when there is none.
std::string section_hint(const schema::SolutionDocument* document, std::string_view key,
                         std::string_view fallback);
// The hint of a reaction question: in the "reactions" section, the first
// step that solves for `symbol` (a "result" equation "<symbol> = …") gives
// its first "governing" or "substituted" equation that names the symbol,
// else its first "governing" one; `fallback` when no step solves for it (or
// there is no such section or document).  Only an equation about the asked
// reaction is a hint.
std::string reaction_hint(const schema::SolutionDocument* document, std::string_view symbol,
                          std::string_view fallback);
// The hint of a member-force question: the equations a reader solves for
// the bar force `symbol` ("F_{AC}").  In the first step, of the sections
// `keys` in order and then "reactions", that solves for it (a "result"
// equation "<symbol> = …"): of each equilibrium sum of the step (a
// "governing" line and the lines after it) the last "substituted" line that
// names the symbol, joined by ",\quad ", else the step's first "governing"
// line; a step of one joint ("Joint A", "Joint A: …") puts
// "\mathrm{Joint\ A:}\ " before them.  Without such a step, the first
// "governing" or "substituted" line of those sections that names the
// symbol; `fallback` when there is none (or no document).
std::string member_hint(const schema::SolutionDocument* document,
                        const std::vector<std::string>& keys, std::string_view symbol,
                        std::string_view fallback);
// Midpoint of the widest interval (> 1e-9) between neighbouring breaks, the
// later one on equal widths; absent when there is none.
std::optional<double> sample_x(const std::vector<double>& breaks);

// The three-picture bending-moment question, or absent (no document, no
// "bmd" figure, or a diagram that is zero everywhere).
std::optional<Question> diagram_choice(const schema::SolutionDocument* document);

// The deflection question from the result's deflection record, or absent.
std::optional<Question> deflection_question(const solver::result::AnalysisResult& result,
                                            const labels::Labels& labels,
                                            const schema::SolutionDocument* document);
// "up", "down", "left", "right" or "0" for a displacement (dx, dy).
std::string vector_direction(double dx, double dy);

// Normal form of a typed direction (via DIRECTION_ALIASES), lower case
// otherwise; "" for an absent or empty value.
std::string normal_direction(const std::optional<std::string>& value);
// Labels of a multi-select entry: split at "," or ";", trimmed, empty ones
// dropped, sorted by code point, duplicates kept.
std::vector<std::string> selected(std::string_view value);
std::vector<std::string> selected(const std::vector<std::string>& value);

// The strict decimal reading of a typed number (blanks trimmed, U+0020
// removed, "," as the decimal point); absent when it is not one.
std::optional<double> read_number(std::string_view typed);
// Trim of Unicode white space at both ends.
std::string_view trim(std::string_view text) noexcept;
// ASCII letters in lower case, every other byte unchanged.
std::string ascii_lower(std::string_view text);
// Case folding for comparing choice answers (exact for ASCII targets).
std::string casefold(std::string_view text);

}  // namespace detail

}  // namespace solution::practice

template <>
struct std::hash<solution::practice::Question> {
    std::size_t operator()(const solution::practice::Question& q) const noexcept;
};
