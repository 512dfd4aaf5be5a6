// Deformed shape, equilibrium verification, final answers and final tables
// of the worked solution.
//
// Not available yet: the sections come back with their key and heading but
// no steps, the answer and table lists come back empty, and no completeness
// gate is set, so the document's completeness shows these parts as missing.
#pragma once

#include <string>
#include <vector>

#include "core/value.hpp"
#include "solution/schema.hpp"

namespace solution::builder {
struct Ctx;
}

namespace solution::verification {

// Key "deformed", heading "STEP <number> — Deformed Shape".
schema::Section deformed_section(builder::Ctx& ctx, int number);

// Key "verification", heading "STEP <number> — Verification".
schema::Section verification_section(builder::Ctx& ctx, int number);

// The final answer lines (typeset).
std::vector<std::string> final_answers(builder::Ctx& ctx);

// The numbered final tables.
std::vector<core::Value> final_tables(builder::Ctx& ctx);

}  // namespace solution::verification
