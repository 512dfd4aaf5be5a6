// Deformed shape, equilibrium verification, final answers and final tables
// of the worked solution.
//
// The two sections set their completeness gates ("deformed_shape" always,
// "verification" when all three equilibrium checks hold).  The final
// answers are TeX lines in the document's notation and never throw (the
// builder calls them unguarded); the final tables are plain-text records
// {title, columns, rows, caption, width_frac} numbered "Table k: …", with
// every number already converted to the active display system (except the
// EI·v values, given unconverted in kN·m³).  Their failures pass to the
// builder, which then keeps no tables.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "post/member_fields.hpp"
#include "solution/schema.hpp"

namespace solution::builder {
struct Ctx;
}

namespace solution::verification {

// Key "deformed", heading "STEP <number> — Deformed Shape".
schema::Section deformed_section(builder::Ctx& ctx, int number);

// Key "verification", heading "STEP <number> — Verification".
schema::Section verification_section(builder::Ctx& ctx, int number);

// The final answer lines (typeset): reactions in result order, then member
// forces (truss) or the largest moments and shear, then the deflection of a
// successful deflection record.
std::vector<std::string> final_answers(builder::Ctx& ctx);

// The numbered final tables.
std::vector<core::Value> final_tables(builder::Ctx& ctx);

namespace detail {

// One deflection answer: sym = |value| in the display deflection unit, or
// the numerator over EI (AE for a truss) in internal units when the
// deflection record is symbolic.
std::string defl_text(const builder::Ctx& ctx, double value, std::string_view sym);

// The rows of one member quantity table: five per member that has the field
// (its two ends, midspan, the largest and the most negative value).
std::vector<std::vector<std::string>> member_rows(
    const builder::Ctx& ctx,
    const std::function<
        const post::polynomial::Piecewise*(const post::member_fields::MemberFields&)>& field_of,
    std::optional<std::string_view> kind, const std::string& plus, const std::string& minus, int d);

}  // namespace detail

}  // namespace solution::verification
