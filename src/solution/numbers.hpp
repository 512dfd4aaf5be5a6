// Numbers and quantities as the worked solution writes them.
//
// Two families:
//   * typeset (num, sci, q, unit, term, direction_arrow): TeX-style markup for
//     the equation typesetter; the minus sign stays the ASCII "-" and the
//     exponent form reads "2.500 \times 10^{7}";
//   * text (sci_text, plain, qt, unit_text, direction_word): plain text for
//     tables, captions, figure labels and prose; the exponent form reads
//     "−2.250 × 10⁻³" (U+2212, U+00D7, superscript digits) while fixed-point
//     numbers and angles keep the ASCII "-", which text_minus() turns into
//     the "−" a reader sees once a text is finished.
//
// A magnitude at most ZERO × max(1, |scale|) is written "0"; a negative zero
// never shows as "-0.00".  Digits are rounded as core::num::fixed_display
// rounds them: a half at the shown precision, also one that the solution's
// rounding left a few units in the last place off it, rounds away from zero;
// and so does a value within 1e-7 of itself (and a thousandth of the half
// unit) of such a half, the noise a solve of many equations or a load's
// conversion into the display units leaves: a truss's reaction of 15.625
// solved by stiffness as 15.624999999999943 reads "15.63" on every page, as
// the methods that work it out exactly print it.  q, qt, unit and unit_text
// convert from internal units into the active display unit system, read at
// each call.
//
// Values that are not finite (never expected in a worked solution) are
// written "\infty", "-\infty", "\mathrm{NaN}" by the typeset family and
// "∞", "-∞", "NaN" by the text family.
//
// Every function is pure apart from reading the active unit system and may
// be called from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace solution::numbers {

// The absolute noise floor.
inline constexpr double ZERO = 1e-9;

// The value, or +0.0 when |value| <= ZERO × max(1, |scale|).
double clean(double value, double scale = 1.0);
// The same for a numeric text (parsed without regard to the locale); a text
// that is not a number throws core::ValueError.
double clean(std::string_view value, double scale = 1.0);

// The floor of rounding beside the values of one kind about a place (a
// joint, a member, a table's row): a solved moment, force or displacement
// below a millionth of the largest of its kind there is what the solve, the
// stopping point of an iteration or the stiffness that stands in for a
// rigid member left of a zero.  A millionth lies far below the figures
// shown.
inline constexpr double BESIDE = 1e-6;

// The value, or +0.0 when |value| <= BESIDE × |size|, `size` the largest
// magnitude of its kind about it (solution::residue names these sizes).
// Relative alone: a structure under a tiny load keeps its small values, to
// the floor below which the text family writes "0" in the printed unit.  A
// value that is not finite stays.
double clean_beside(double value, double size);

// Typeset number: `decimals` fixed decimals, or the exponent form
// "m.mmm \times 10^{e}" when |v| < 5·10^(−decimals) or |v| >= 1e7.
std::string num(double value, int decimals = 2, double scale = 1.0);

// Typeset number with at most five decimals (trailing zeros removed) when
// 0.001 <= |v| < 10000, otherwise the exponent form.
std::string sci(double value);

// Text number, always in the exponent form with `digits` mantissa decimals:
// "−2.250 × 10⁻³".
std::string sci_text(double value, int digits = 3);

// Text number: `decimals` fixed decimals (ASCII "-"), or sci_text when
// |v| < 5·10^(−decimals) or |v| >= 1e7.
std::string plain(double value, int decimals = 2);

// Typeset quantity of `kind` (internal units in, display units out):
// "20.00\ \mathrm{kN}".  Decimals default to 3 for "deflection", else 2;
// a "rotation" is written with sci() in radians, unconverted.
// An unknown kind throws core::KeyError.
std::string q(double value, std::string_view kind, std::optional<int> decimals = std::nullopt);

// Text quantity: "20.00 kN".  A "rotation" is plain(v, 6) when |v| >= 0.001,
// else sci_text(v), followed by " rad".
std::string qt(double value, std::string_view kind, std::optional<int> decimals = std::nullopt);

// TeX form and plain form of the unit of `kind` in the active system.
std::string unit(std::string_view kind);
std::string unit_text(std::string_view kind);

// Tables show their numbers in the active system as the working beside them
// does.  column() is a column heading naming the display unit of `kind`:
// column("L", "length") == "L (ft)" in the US system; cell() the value
// (internal units) converted to that unit and written by plain(), that is
// qt() without its unit.
std::string column(std::string_view name, std::string_view kind);
std::string cell(double value, std::string_view kind, int decimals = 2);

// The given data hold a member's E, I and A in SI units whatever the display
// system (GPa, 10⁶ mm⁴, mm²); a US page that computes with E·I or E·A shows
// the conversion once, in the caption of the table that first uses it:
// "E·I = 200.0 GPa × 80.00 × 10⁶ mm⁴ = 38717.2 kip·ft²" for
// each distinct pair of the members (E in kPa, I and A in m⁴ and m²),
// joined by "; " and closed by a full stop.  Empty in the SI system, and
// when no pair is given.
std::string rigidity_conversion(const std::vector<std::pair<double, double>>& E_and_I);
std::string axial_conversion(const std::vector<std::pair<double, double>>& E_and_A);
// The same for the areas (m²) a US page divides a force by to give a
// stress: "A = 2000 mm² = 3.100 in²" for each distinct area, joined by
// "; " and closed by a full stop; empty in the SI system and without one.
// Each area in in² is written with four significant figures, or with as
// many more as its members' stresses take to follow from their forces:
// `forces` are the axial forces (kN) of the members of each area, beside
// `areas`.  area_text() is the area so written ("3.100"), for the members'
// `forces` (kN) of that area; stress_force_text() the cell of a member's
// force (kN) on a US page, written with the figures from which, over its
// area `area` (m²) as `area_in2` (area_text()) prints it, its stress cell
// follows (cell() in SI).
std::string area_text(double area, const std::vector<double>& forces);
std::string stress_force_text(double force, double area, const std::string& area_in2);
std::string area_conversion(const std::vector<double>& areas,
                            const std::vector<std::vector<double>>& forces = {});

// Signed typeset term of a linear expression: the first term carries only a
// "-" when negative; later terms read " + body" or " - body".  A coefficient
// of magnitude one is written as the bare symbol (when there is one).
//   term(1, "A_y", true) + term(6, "B_y", false) + term(-1, "C_y", false)
//     == "A_y + 6.00B_y - C_y"
std::string term(double coef, std::string_view symbol, bool first, int decimals = 2);

// Coefficients and constants of an equation the reader is asked to solve.
// Rounding them to the display decimals of answers would make the printed
// equations give other answers than the printed ones, so each is written
// with at least `digits` significant figures (COEF_DIGITS unless a system
// needs more, see system_digits): as num() / plain() write it with
// `decimals`, extended by as many decimals (or mantissa digits of the
// exponent form) as those figures take, trailing zeros past the display
// decimals (three mantissa decimals) left out.  An exact value such as
// 20.00 or 2.500 \times 10^{-4} reads as num() writes it, and so does,
// below 15 figures, a value within 1e-7 of itself of a number of at most
// four significant figures and the display decimals (6 kip converted in and
// out of kN by factors that differ in their eighth figure, 6.00000052,
// reads 6.00).
inline constexpr int COEF_DIGITS = 6;

// Typeset coefficient: coef(-0.08775) == "-0.08775", coef(2.0 / 3.0, 3) ==
// "0.666667", coef(2.5e-4, 3) == "2.500 \times 10^{-4}".
std::string coef(double value, int decimals = 2, int digits = COEF_DIGITS);

// A load or lever arm of an equation to be solved: coef() with as many
// figures as the value's exact decimal form takes, from COEF_DIGITS up to
// EXACT_DIGITS (an arm of 1234.125 m as "1234.125", 12345.67 kN as
// "12345.67"), so that the equation worked with its printed numbers gives
// its answer; a value with no exact form within those figures (2/3) keeps
// COEF_DIGITS, or `digits` where a sum of such numbers needs more.
inline constexpr int EXACT_DIGITS = 10;
std::string exact_coef(double value, int decimals = 2, int digits = COEF_DIGITS);

// Text coefficient, the counterpart of plain(): "−8.33333 × 10⁻⁴".
std::string coef_text(double value, int decimals = 2, int digits = COEF_DIGITS);

// A member's flexural rigidity as a multiple of the symbol EI, where the
// members have sections but no material and EI is that of the least I:
// "EI", "2EI", "1.5EI", the ratio with `significant` figures.
std::string rigidity_multiple(double ratio, int significant = 4);

// A value over a stiffness symbol ("…/EI", "\frac{…}{EI}", "…/EA"), which
// takes the exponent form with four significant figures when small
// ("−4.843 × 10⁻³"): so that a value just above that form's threshold keeps
// those figures too, and a printed deviation or sum gives the printed
// deflection it adds up to, each is written with TABLE_DIGITS figures by
// coef() (figures) or coef_text() (figures_text): "−0.005333", not
// "−0.005".  Larger values keep their `decimals` (103.111), and an exact
// value reads as num() and plain() write it (0.010).  cell_figures()
// converts from internal units into the display unit of `kind` first, as
// cell() does.
inline constexpr int TABLE_DIGITS = 4;
std::string figures(double value, int decimals);
std::string figures_text(double value, int decimals);
std::string cell_figures(double value, std::string_view kind, int decimals);

// Text number with exactly `decimals` decimals whatever its size, "0" when
// it rounds to zero there (never "-0.000").
std::string fixed_text(double value, int decimals);

// A column of a table written alike: every value with one count of
// decimals, the count that gives the column's largest magnitude `digits`
// significant figures (at least `decimals`), so that the column reads
// evenly and each value keeps the absolute precision of the largest, which
// is what a sum of the column, or a product with the column's numbers,
// needs.  column_decimals() is that count, or nothing when it would pass 9
// decimals or a value reaches 1e7: column_text() then writes each value by
// coef_text().
std::optional<int> column_decimals(const std::vector<double>& values, int decimals = 2,
                                   int digits = COEF_DIGITS);
std::vector<std::string> column_text(const std::vector<double>& values, int decimals = 2,
                                     int digits = COEF_DIGITS);

// The counterpart of sci(): between 0.001 and 10000 in magnitude a fixed
// form with five decimals or more (`digits` significant figures), trailing
// zeros removed; otherwise the exponent form of coef().
std::string coef_sci(double value, int digits = COEF_DIGITS);

// The exponent form of coef() whatever the size of the value, without the
// noise floor: for a value that is exact however small, such as the
// flexibility L/(AE) of a very stiff bar (3.500 \times 10^{-11}).  Only 0
// itself is written "0".
std::string exponent_form(double value, int digits = COEF_DIGITS);

// term() with its magnitude written by coef().
std::string coef_term(double coef, std::string_view symbol, bool first, int decimals = 2,
                      int digits = COEF_DIGITS);

// The significant figures that the coefficients `a` (row by row, n × n) and
// right-hand sides `b` of a printed linear system a·x = b need, so that the
// system solved with its numbers rounded to them gives every unknown x_k
// within `half_unit[k]` of `printed[k]` (the value printed for it, with half
// a unit of its last printed digit), a hair inside so that a reader who
// eliminates in another order still rounds to that digit; an answer that
// lies on a rounding tie is held within a thousandth of half_unit[k] of the exact
// solution instead.  COEF_DIGITS for a well-conditioned system whose answers
// lie clear of a rounding boundary, more for an ill-conditioned one or an
// answer close to such a boundary, at most 15.  Sizes that do not match, or
// a singular system, give COEF_DIGITS.
int system_digits(const std::vector<std::vector<double>>& a, const std::vector<double>& b,
                  const std::vector<double>& printed, const std::vector<double>& half_unit);
// The same with the numbers rounded as the caller prints them: written(v, d)
// is the value that v printed with d significant figures reads as (by
// default, v rounded to d significant figures).
int system_digits(const std::vector<std::vector<double>>& a, const std::vector<double>& b,
                  const std::vector<double>& printed, const std::vector<double>& half_unit,
                  const std::function<double(double, int)>& written);

// Whether `got`, what a reader works out from printed numbers, gives the
// printed answer `printed` (half a unit `half` of its last digit) of a
// value worked out as `exact`: within the half unit, a hair inside, or, for
// an `exact` on a rounding tie of `printed`, within a thousandth of the half
// unit of `exact`.
bool gives_printed(double got, double exact, double printed, double half);

// Whether the linear system a·x = b, its numbers as printed, solved gives
// every x_k within half_unit[k] of printed[k], a hair inside (for an answer
// whose exact value exact[k] lies on a rounding tie of printed[k]: within a
// thousandth of half_unit[k] of exact[k]), the rule of system_digits.  A
// singular system, or sizes that do not match, do not.
bool solves_to(const std::vector<std::vector<double>>& a, const std::vector<double>& b,
               const std::vector<double>& exact, const std::vector<double>& printed,
               const std::vector<double>& half_unit);
// The same for a system given by its rows' coefficients that are not zero,
// each row's (k, a[r][k]) in increasing k, of `unknowns` unknowns (as many
// as rows): what the dense rows with zeros elsewhere give, without them,
// for the large systems whose rows each reach a few unknowns.  A position
// past the unknowns counts as a size that does not match.
using SparseForm = std::vector<std::pair<std::size_t, double>>;
bool solves_to(const std::vector<SparseForm>& a, std::size_t unknowns, const std::vector<double>& b,
               const std::vector<double>& exact, const std::vector<double>& printed,
               const std::vector<double>& half_unit);
// The solution of such a system, as solves_to finds it; nothing for sizes
// that do not match or a singular system.
std::optional<std::vector<double>> solution_of(const std::vector<SparseForm>& a, std::size_t unknowns,
                                               const std::vector<double>& b);

// The significant figures that a consistent system of more equations than
// unknowns (`a` rows × n, rows >= n, right-hand sides `b`) needs when it is
// printed, each coefficient written as written_coef(v, digits) reads and
// each right-hand side as written_rhs(v, digits) reads: the smallest from
// COEF_DIGITS up (at most 15) for which the printed system solved as a
// whole (its least-squares solution, the solution of a consistent system)
// gives every x_k to its printed value by the rule of solves_to, and so does
// each printed row that alone holds one unknown, solved by itself.  Rows
// without an unknown, sizes that do not match or a system without full
// column rank give COEF_DIGITS.
int consistent_system_digits(const std::vector<std::vector<double>>& a, const std::vector<double>& b,
                             const std::vector<double>& printed, const std::vector<double>& half_unit,
                             const std::function<double(double, int)>& written_coef,
                             const std::function<double(double, int)>& written_rhs);

// Half a unit of the last digit that num(value, decimals) writes.
double half_unit(double value, int decimals = 2);

// A printed number as the reader takes it: the value that the text of
// num(), sci(), coef() or coef_sci(), or of the text family (plain(),
// cell(), coef_text(), fixed_text(): a leading "−", the exponent form
// "−2.250 × 10⁻³"), stands for, and half a unit of its last written digit
// ("0" reads as 0 within 0.5).  A text that is not such a number throws
// core::ValueError.
struct ReadBack {
    double value = 0.0;
    double half_unit = 0.0;
};
ReadBack read_back(std::string_view typeset);

// The significant figures with which the values of a printed solution must
// be written so that substituting them into printed linear forms gives the
// printed results: the smallest `digits` from `min_digits` up (at most 15)
// for which every form  constant[r] + Σ a[r][k]·x[k],  with x = written(digits)
// the values as read back from their text, lies within half_unit[r] of
// target[r] (a form whose value with the values written in full lies on a
// rounding tie of target[r], within a thousandth of half_unit[r] of that
// value).  a and constant are the forms' numbers as printed, target the
// printed results.  Sizes that do not match give `min_digits`.
int substitution_digits(const std::vector<std::vector<double>>& a,
                        const std::vector<double>& constant,
                        const std::function<std::vector<double>(int digits)>& written,
                        const std::vector<double>& target, const std::vector<double>& half_unit,
                        int min_digits = 4);
// The same for forms given by their coefficients that are not zero, each
// form's (k, a[r][k]) in increasing k, of x of `unknowns` values: what the
// dense forms with zeros elsewhere give, for large systems whose forms each
// reach a few of the values.  A position past x counts as a size that does
// not match.
int substitution_digits(const std::vector<SparseForm>& a, std::size_t unknowns,
                        const std::vector<double>& constant,
                        const std::function<std::vector<double>(int digits)>& written,
                        const std::vector<double>& target, const std::vector<double>& half_unit,
                        int min_digits = 4);

// A value printed for a later line to use, that line's result following
// from it: written by coef() (carried) or coef_text() (carried_text) with
// `decimals` and the fewest significant figures, from what num() / plain()
// write with `decimals` up (at most 15), at which `next` of the value as it
// reads back gives `target` (the later line's printed result and half a unit
// of its last digit) by the rule of substitution_digits.  "−0.12 ft" that a
// later "= −1.495 in" converts reads "−0.1246 ft"; 0.2500 ft stays "0.25".
std::string carried(double value, int decimals, const std::function<double(double)>& next, const ReadBack& target);
std::string carried_text(double value, int decimals, const std::function<double(double)>& next,
                         const ReadBack& target);
// The same for a value that several later lines use, each its own `next`
// and `target`: the fewest figures at which every one follows.
std::string carried(double value, int decimals, const std::vector<std::function<double(double)>>& next,
                    const std::vector<ReadBack>& target);
std::string carried_text(double value, int decimals, const std::vector<std::function<double(double)>>& next,
                         const std::vector<ReadBack>& target);

// The text as a reader sees it: the ASCII "-" of each negative number in
// it (a "-" before a digit, a decimal point or "∞" that starts the text or
// follows a space, a bracket, "=", "," or "/") becomes the text minus "−"
// (U+2212), the sign the typeset equations and the figures print.  A
// hyphen in a word or a name ("x-axis", "A-B", "2-span") stays.  For prose
// and table cells, never for math markup or for data read back as numbers.
std::string text_minus(std::string_view text);

// "\uparrow", "\downarrow", "\rightarrow", "\leftarrow" for an axis
// direction, "" for an oblique one.  The vertical test comes first, so a
// zero vector gives "\downarrow".
std::string direction_arrow(double dx, double dy);

// "\ \mathrm{(upward)}" or "\ \mathrm{(downward)}" after the size of a
// beam's deflection `v` (upward positive); "" for 0.
std::string deflection_direction(double v);

// "upward", "downward", "to the right", "to the left", or
// "at 53.1° from the +x axis" for an oblique direction.
std::string direction_word(double dx, double dy);

}  // namespace solution::numbers
