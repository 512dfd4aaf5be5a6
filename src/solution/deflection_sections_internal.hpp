// What the deflection section's builders share, and the builder of each
// method family (solution/deflection_sections.cpp holds the shared ones and
// the section itself):
//   deflection_integration.cpp        double integration in Macaulay form
//   deflection_moment_area.cpp        the moment-area method and the conjugate beam
//   deflection_unit_load.cpp          the unit load and Castigliano's theorem
//   deflection_from_displacement.cpp  the displacements of the displacement method
// Each builder turns the record of its method into the section's steps and
// throws core::KeyError when the record lacks its working.  Internal to
// those files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "core/value.hpp"
#include "solution/deflection_sections.hpp"
#include "solution/numbers.hpp"
#include "solution/schema.hpp"
#include "solver/deflection/record.hpp"

namespace solution::deflection_sections {

namespace sd = solver::deflection;
using numbers::num;
using numbers::plain;
using numbers::q;
using numbers::qt;
using numbers::sci_text;
using schema::Equation;
using schema::Step;

// Whether the student chose Castigliano's theorem for the deflection.
bool castigliano(const builder::Ctx& ctx);
// Whether the values are over EI (AE): no E or I to divide by.
bool symbolic(const builder::Ctx& ctx);
// The sentence from the given E and I to the E·I the working divides by on
// a US page; empty in SI or without E and I.
std::string rigidity_note(const builder::Ctx& ctx);
Equation eq(std::string latex, std::string role, std::optional<int> number = std::nullopt);
// A value of `kind` (internal unit) in the active display system.
double shown(double value, std::string_view kind);

template <typename T>
const T& payload(const sd::Record& d) {
    const T* p = d.payload_if<T>();
    if (p == nullptr) throw core::KeyError("'" + d.method + "' record without its working");
    return *p;
}

// The record's value; core::KeyError without one.
double value_of(const sd::Record& d);
// The largest deflection of a beam by its size and its direction, and the
// line "v_{max} = … at x = …".
std::string delta_max(const builder::Ctx& ctx, double v);
std::string max_line(const builder::Ctx& ctx, double v, double x);
// A table record: its columns, rows and caption.
core::Value table(core::Value::List columns, core::Value::List rows, const std::string& caption);

// The steps of each method.
std::vector<Step> double_integration(builder::Ctx& ctx, const sd::Record& d);
std::vector<Step> conjugate(builder::Ctx& ctx, const sd::Record& d);
std::vector<Step> moment_area(builder::Ctx& ctx, const sd::Record& d);
std::vector<Step> unit_load(builder::Ctx& ctx, const sd::Record& d);
std::vector<Step> from_displacement(builder::Ctx& ctx, const sd::Record& d);

}  // namespace solution::deflection_sections
