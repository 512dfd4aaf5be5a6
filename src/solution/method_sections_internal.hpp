// Pieces that the derivation builders of the indeterminate and approximate
// methods share: end-moment names, step tables, the fixed-end moment table
// and the closing reaction section.
//
// Internal to the method sections (the builders themselves are declared in
// method_sections.hpp); tests reach these through this header.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/value.hpp"
#include "solution/method_sections.hpp"
#include "solution/numbers.hpp"
#include "solution/schema.hpp"
#include "solution/stiffness_gap.hpp"
#include "solver/methods/displacement.hpp"
#include "solver/methods/options.hpp"

namespace solution::builder {
struct Ctx;
}

namespace solution::method_sections {

using Row = std::vector<std::string>;

// "M_{" + near letter + far letter + "}": end "i" has the member's joint i
// near, any other end its joint j.  A member the model lacks fails as the
// model's lookup fails.
std::string _end(const builder::Ctx& ctx, int member, const std::string& end);

// "M" + near letter + far letter: the same name as plain text.
std::string _plain_end(const builder::Ctx& ctx, int member, const std::string& end);

// Table rows as the list value of a step table (each row a list of texts),
// as `_rows_limit` (method_sections.hpp) takes and gives them.
core::Value::List rows_value(const std::vector<Row>& rows);

// _rows_limit(ctx, rows_value(rows)) for n rows made on demand: row(k) is
// asked only for the rows the mode keeps, so a long table of a large
// structure costs no text it does not show.  Each row made is a
// cancellation point.
core::Value::List _rows_limit(const builder::Ctx& ctx, std::size_t n, const std::function<Row(std::size_t)>& row);

// A step table: {"columns", "rows", "caption"} (caption left out when
// empty), with the "matrix" flag set when asked.
core::Value make_table(const std::vector<std::string>& columns, core::Value::List rows,
                       const std::string& caption = {}, bool matrix = false);
core::Value make_table(const std::vector<std::string>& columns, const std::vector<Row>& rows,
                       const std::string& caption = {}, bool matrix = false);

// A column (or columns of one kind) of a table written alike: each value
// with the count of decimals that the one needing most takes as a
// coefficient of `digits` figures (numbers::coef_text, at least
// `decimals`), so that a short decimal such as 16.00 reads 16.00000 beside
// 8.33333; or each as a coefficient where one takes the exponent form.
std::vector<std::string> written_alike(const std::vector<double>& values, int decimals,
                                       int digits = numbers::COEF_DIGITS);

// The fixed-end moment table of the displacement methods: one row per setup
// member, lengths, rigidities and moments in the display system, moments
// clockwise positive and written with one count of decimals: `decimals`
// when given (the distribution table's), else as many as the value needing
// most takes with `digits` significant figures (as numbers::coef writes it).
core::Value _fem_table(const builder::Ctx& ctx,
                       const solver::methods::displacement::DisplacementSetup& setup,
                       int digits = numbers::COEF_DIGITS, std::optional<int> decimals = std::nullopt);

// The closing section "STEP <number> — Support Reactions" (key "reactions"):
// a first step with `expl`, then the reaction summary; sets the gate
// "reactions".
schema::Section reactions_from_members(builder::Ctx& ctx, int number, const std::string& expl);

// The display name of a stiffness degree-of-freedom label "comp@place": "u",
// "v" or "θ" + the joint's letter, or "θ" + the letter of the end's joint +
// "(" + member name + ")" for a place of member digits and an end letter
// ("i" or "j"): θD(CD) for the released end of CD at D.  A label without exactly
// one "@", a malformed place or an unknown joint component is a
// core::ValueError.
std::string pretty_dof(const builder::Ctx& ctx, const std::string& label);

// The typeset symbol of a force-method redundant: a reaction by its support
// letter and component, a cut truss member F_{AB}, a released member end as
// `_end` names it.
std::string _redundant_symbol(const builder::Ctx& ctx, const solver::methods::Redundant& r);

// A typeset symbol as plain text: "_{", "{", "}" and "_" removed in turn.
std::string _txt(const std::string& s);

// The typeset unit of a redundant's value: moment for a support moment or a
// released member end, force otherwise.
std::string _runit(const solver::methods::Redundant& r);

// A US page's conversion of the members' E and I (E and A for a truss) of
// the given data to the rigidities its tables and lines compute with, as
// numbers::rigidity_conversion writes it, with a leading blank; empty in the
// SI system or when no member has them.
std::string stiffness_conversion(const builder::Ctx& ctx);
// With sections but no material, where the members' rigidities differ: the
// sentence naming each member's rigidity as the multiple of EI (that of
// the least I) its terms are over, " Each member's term is over its own
// rigidity: EI for AB, 2EI for BC."; empty otherwise.
std::string rigidity_multiples(const builder::Ctx& ctx);

// Why the members' stiffness is not a number (solution::stiffness_gap) for
// the document's model.
using solution::StiffnessGap;
StiffnessGap stiffness_gap(const builder::Ctx& ctx);

// "STEP <number> — <title>".
std::string step_heading(int number, const std::string& title);

}  // namespace solution::method_sections
