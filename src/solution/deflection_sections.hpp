// Worked-solution sections of the chosen deflection method.
//
// Not available yet: `sections` comes back empty and sets no completeness
// gate, so the document's completeness shows the deflection as missing.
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
