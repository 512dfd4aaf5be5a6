// Worked-solution sections of the chosen deflection method.
//
// A result without a deflection record gets no section.  When the chosen
// deflection method failed, one section "STEP <start> — Deflection" with a
// single step "Deflection" explains why (the record's message), and the gate
// "joint_deflection" (truss) or "deflection" is set.
//
// Not available yet: the derivation of a deflection method that succeeded;
// for it `sections` comes back empty and sets no completeness gate, so the
// document's completeness shows the deflection as missing.
#pragma once

#include <vector>

#include "solution/schema.hpp"

namespace solution::builder {
struct Ctx;
}

namespace solution::deflection_sections {

// The deflection sections; `start` is the step number of the first one.
std::vector<schema::Section> sections(builder::Ctx& ctx, int start);

}  // namespace solution::deflection_sections
