// Equilibrium equations of a free body, as the worked solution writes them.
//
// The known loads of a free body (`known_forces`) and its reaction unknowns
// (`reaction_unknowns`) feed force and moment equations (`force_eq`,
// `moment_eq`); `greedy_order` picks an order that solves them one unknown
// at a time, `present` writes each such solution line by line, and
// `solve_simultaneous` solves whatever is left as one square system.
// `poly_latex` typesets an exact polynomial of a member coordinate.
//
// Conventions: global axes, +X right and +Y up; kN, m, kN·m (or the display
// system's units after `in_display`); couples and moments counter-clockwise
// positive.  An equation states
//     Σ coefs[key] · unknown(key) + constant() = 0,
// every coefficient and known value carrying its own sign while the display
// texts show magnitudes only.  A contribution takes part when its magnitude
// is strictly above 1e-12; a magnitude within 1e-12 of one is written
// without a factor.
//
// Key formats:
//   loads       "load:n<id>" (joint load, its force and its couple),
//               "load:m<id>" (member load);
//   unknowns    "Rx@<joint id>", "Ry@…", "Mz@…", "Rn@…"; "F@<member id>" the
//               force of a truss bar in the equations of a joint;
//   highlights  "reaction:<letter>:x|y|m|n", "point:<name>",
//               "arm:<name>:<reaction highlight>".
//
// Every function is pure: it reads its arguments, keeps nothing and may run
// on any thread.  Text output is independent of the C locale.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ordered_map.hpp"
#include "model/structure.hpp"
#include "post/polynomial.hpp"
#include "solution/labels.hpp"
#include "solution/numbers.hpp"
#include "solution/schema.hpp"

namespace solution::equations {

// ---------------------------------------------------------------------------
// Records

// A known force or couple acting on a free body (global axes).  A record
// holds either a force (mz 0) or a couple (fx, fy 0); the force and the
// couple of one joint load are two records with the same key.
struct Force {
    std::string key;    // "load:n<id>" or "load:m<id>"
    std::string label;  // the load's symbol (P_{1}, W_{2}, M_{1}, …)
    double x = 0.0;     // point of application, m
    double y = 0.0;
    double fx = 0.0;  // kN
    double fy = 0.0;  // kN
    double mz = 0.0;  // kN·m, counter-clockwise positive

    bool operator==(const Force&) const = default;
};

// One reaction component still to be found.  A positive value of a force
// unknown acts at (x, y) along (dx, dy); a positive "Mz" is a
// counter-clockwise couple and keeps the direction (0, 0).
struct Unknown {
    std::string key;        // "Rx@4", …: the joint's id
    std::string symbol;     // A_x, A_y, M_{A}, A_n, …: the joint's letter
    int node = 0;           // support joint id
    std::string component;  // "Rx", "Ry", "Mz" or "Rn"
    double x = 0.0;
    double y = 0.0;
    double dx = 0.0;
    double dy = 0.0;
    std::string hl{};  // "reaction:A:x", …

    bool operator==(const Unknown&) const = default;
};

// A term of an unknown: its key, signed coefficient and unsigned display
// text (the symbol, a factor and the symbol, or the symbol and a lever arm).
// fine_text is the same text with its factor and lever arm written as
// coefficients of an equation to be solved (empty when it reads as text).
struct UnknownTerm {
    std::string key;
    double coef = 0.0;
    std::string text;
    std::string fine_text{};
    // fine_text with `digits` figures in each number that is not exact
    // (fine_text itself at numbers::COEF_DIGITS); empty when it has none.
    std::function<std::string(int digits)> fine_at{};

    // fine_text follows from the same factor and arm as text.
    bool operator==(const UnknownTerm& o) const {
        return key == o.key && coef == o.coef && text == o.text;
    }
};

// A known term: the signed contribution of one force component or couple,
// its unsigned display text and the highlight key of its load.
struct KnownTerm {
    double value = 0.0;
    std::string text;
    std::string key;
    // The same term with its numbers written as coefficients (numbers::coef).
    std::string fine_text{};
    // fine_text with `digits` figures in each number that is not exact.
    std::function<std::string(int digits)> fine_at{};

    // fine_text follows from the same force and arm as text.
    bool operator==(const KnownTerm& o) const {
        return value == o.value && text == o.text && key == o.key;
    }
};

// Map from an unknown's key to a number, in insertion order.
using KeyValues = core::OrderedMap<std::string, double>;
// Map from an unknown's key to its symbol.
using KeySymbols = core::OrderedMap<std::string, std::string>;

// One linear equilibrium equation and the fragments its lines are built
// from.
struct LinEq {
    std::string kind;                  // "Fx", "Fy" or "M"
    std::string governing;             // "\sum F_x = 0", "\sum M_{A} = 0", …
    KeyValues coefs;                   // unknown key -> coefficient, unknowns that take part
    std::vector<UnknownTerm> terms_u;  // one per entry of coefs, same order
    std::vector<KnownTerm> terms_k;
    std::string about{};         // moment point's name (moment equations)
    std::string body = "whole";  // free body the equation belongs to
    std::vector<std::string> highlights{};

    // Sum of the known values, in list order from zero.  The unknowns take
    // no part, whether their values are known or not.
    double constant() const noexcept;

    bool operator==(const LinEq&) const = default;
};

// ---------------------------------------------------------------------------
// Load labels

// Key of a load in the load-label table: ("n", id) the force of a joint
// load, ("nm", id) its couple, ("m", id) a member load.
using LoadKey = std::pair<std::string, int>;

struct LoadKeyHash {
    std::size_t operator()(const LoadKey& k) const noexcept {
        const std::size_t h = std::hash<std::string>{}(k.first);
        return h ^ (std::hash<int>{}(k.second) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};

// Load-label table: load key -> symbol (P_{1}, w_{2}, M_{1}, C_{1}).
using LoadLabels = core::OrderedMap<LoadKey, std::string, LoadKeyHash>;

// Numbers the loads of `model` within each kind — point forces P, distributed
// loads w, couples M (C when some support is "fixed") — by position: x, then
// y, each rounded to 6 decimals, ties in list order (joint loads first).  A
// joint load's force and couple count only above 1e-12; every member load
// counts.  A distributed load is placed at its start.  The table lists the
// point forces, then the distributed loads, then the couples, each in number
// order.  `labels` is not consulted.  Lookup failures of the model (a load
// on a missing joint or member) propagate.
LoadLabels load_labels(const model::structure::StructuralModel& model,
                       const labels::Labels* labels = nullptr);

// ---------------------------------------------------------------------------
// Known forces and reaction unknowns

// The couple (kN·m, counter-clockwise positive) that a distributed member
// load ("linear" or "parabolic") acts as in the equations: its moment about
// the middle of [a, b], given when its total is zero (solver::loads::
// total_is_zero) or its resultant's two components are both 1e-12 or less,
// so that a resultant force too small to take part in an equation never
// takes the load's moment with it.  Nothing for any other load, which
// enters as its resultant force.  Failures of the model lookups and of the
// resultant propagate.
std::optional<double> couple_of(const model::structure::StructuralModel& model,
                                const model::structure::MemberLoad& load);

// The applied loads on a free body as Force records: the joint loads whose
// joint is in `nodes` (all when absent), force before couple, then the
// member loads whose member is in `members` (all when absent), each whole;
// a distributed load becomes its resultant at its centroid with its symbol's
// "w_" turned into "W_", or, when `couple_of` gives it a couple, a couple
// record under that symbol at the middle of [a, b], so that no load loses
// its moment.  Missing table entries
// give "P" ("M" for a joint couple).  `labels` is not consulted and
// `resultants` changes nothing.  Failures of the model lookups
// and of the resultant propagate.
std::vector<Force> known_forces(const model::structure::StructuralModel& model,
                                const labels::Labels* labels, const LoadLabels& lbl,
                                const std::optional<std::set<int>>& members = std::nullopt,
                                const std::optional<std::set<int>>& nodes = std::nullopt,
                                bool resultants = true);

// One Unknown per restrained component of every support at a joint that a
// member uses, in support order and component order.  kind "truss" drops
// the reaction couples.
std::vector<Unknown> reaction_unknowns(const model::structure::StructuralModel& model,
                                       const labels::Labels& labels,
                                       std::string_view kind = "frame");

// The records in the active display unit system: positions in its length
// unit, forces in its force unit, couples in its moment unit, so that the
// equations built from them read in that system (unchanged under "SI",
// whose factors are exactly one).  Directions stay as they are.
std::vector<Force> in_display(std::vector<Force> forces);
std::vector<Unknown> in_display(std::vector<Unknown> unknowns);

// ---------------------------------------------------------------------------
// Force and moment equations

// Sum of forces along x ("Fx") or y (any other kind, stored unchanged).
LinEq force_eq(std::string_view kind, const std::vector<Unknown>& unknowns,
               const std::vector<Force>& forces, std::string_view body = "whole");

// Sum of moments about `about_xy`, named `about_name`; `subscript` (when
// given and not empty) replaces the name in the governing line only.
LinEq moment_eq(std::pair<double, double> about_xy, std::string_view about_name,
                const std::vector<Unknown>& unknowns, const std::vector<Force>& forces,
                std::string_view body = "whole",
                const std::optional<std::string>& subscript = std::nullopt);

// A lever arm: its magnitude with two decimals.
std::string fmt_arm(double value);

// ---------------------------------------------------------------------------
// Presenting a solution

// The equation with the known values substituted, followed by " = 0": a
// known unknown's symbol inside its display text becomes its parenthesised
// magnitude (two decimals, three for a bar force "F@…"); signs follow
// coefficient × value.  "0 = 0" without terms.
std::string expr(const LinEq& eq, const KeyValues& known, const KeySymbols& symbols);

// The equation as expr() writes it (`fine`: every number of its terms with
// the figures of a coefficient, numbers::coef), and as its reader takes
// it: the printed coefficient of each of `keys` (0 for a key it does not
// hold) and the printed constant, the products of the numbers written.
struct PrintedLine {
    std::string latex;
    std::vector<double> coefs;
    double constant = 0.0;
};
// With `fine`, `digits` is the count of figures of the values put in and
// of each number of the terms that is not exact.
PrintedLine printed_line(const LinEq& eq, const KeyValues& known, const KeySymbols& symbols,
                         const std::vector<std::string>& keys, bool fine, int digits = numbers::COEF_DIGITS);

struct Presented {
    std::vector<schema::Equation> lines;  // governing, substituted, simplified…, result
    double value = 0.0;                   // the target's value
    std::string answer;                   // the boxed answer, same as the result line
};

// `eq` solved for `target`, with the values in `known` substituted.  The
// target's coefficient is written with two decimals, or, in a force sum,
// three where two would round it.  Where the lines so written would give a
// reader who works them with their printed numbers another last digit than
// the printed answer, the values carried from earlier equations, and then
// also the factors, lever arms and the simplified lines' numbers, are
// written with the figures of an equation's coefficients (an arm of 1.125
// as "1.125", not "1.13"), the carried values and the simplified lines'
// numbers with more figures where those are too few.  An answer whose
// value lies on a rounding tie is given only by lines that work out that
// value itself.  A target that is not in eq.coefs or in `symbols` throws
// core::KeyError.
Presented present(const LinEq& eq, const std::string& target, const KeyValues& known,
                  const KeySymbols& symbols, std::string_view unit_latex,
                  std::optional<int> number = std::nullopt);

// ---------------------------------------------------------------------------
// Solving order and simultaneous solution

struct OrderStep {
    LinEq eq;
    std::string key;  // the unknown the equation is solved for

    bool operator==(const OrderStep&) const = default;
};

struct Order {
    std::vector<OrderStep> order;
    std::vector<std::string> open;  // entries of unknown_keys not determined
};

// Picks equations with exactly one open unknown (|coef| > 1e-12, not yet
// determined), one per pass, preferring "M" over "Fy" over "Fx" and the
// earlier equation within a kind; passes restart after every pick.
Order greedy_order(const std::vector<LinEq>& pool, const std::vector<std::string>& unknown_keys);

struct Simultaneous {
    std::vector<LinEq> chosen;  // in pool order
    KeyValues solution;         // one entry per key, in the order of `keys`
};

// Picks, in pool order, equations that involve `keys` and raise the
// numerical rank until there is one per key, then solves the square system;
// the unknowns in `known` enter with their values.  Too few independent
// equations throws core::ValueError("insufficient equations").  No keys
// gives nothing chosen and an empty solution.
Simultaneous solve_simultaneous(const std::vector<LinEq>& pool,
                                const std::vector<std::string>& keys, const KeyValues& known);

// ---------------------------------------------------------------------------
// Polynomial typesetting

// The polynomial in ascending powers of `var` ("x", x^{2}, …), coefficients
// below 1e-10 in magnitude left out, numbers with `decimals` decimals, or,
// when `digits` is above 0, as numbers::coef writes them with that many
// significant figures; "0" when nothing is left.
std::string poly_latex(const post::polynomial::Poly& p, std::string_view var = "x",
                       int decimals = 2, int digits = 0);

// The significant figures with which poly_latex writes the coefficients of
// `p` so that a reader who evaluates the printed polynomial at each point of
// `at` gets the value there as num() prints it with `decimals` (a value that
// is rounding beside the terms that make it there printed 0), and who
// solves it for each root of `roots` gets that root as num() prints it:
// numbers::COEF_DIGITS or more, at most 15; 0 (num() itself) for a constant,
// which is a value that nothing multiplies.
int poly_digits(const post::polynomial::Poly& p, const std::vector<double>& at,
                const std::vector<double>& roots = {}, int decimals = 2);

}  // namespace solution::equations
