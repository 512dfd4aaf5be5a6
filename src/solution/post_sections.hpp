// Post-processing sections of the worked solution: how truss members carry
// their loads, beam regions with their shear and moment equations and
// diagrams, frame member-by-member actions, truss summaries, joint
// displacements.
//
// Not available yet: `truss_behaviour` comes back with its key and heading
// but no steps (it only sets the gate "sfd" to false when nothing has set it
// yet), `sections` comes back empty and sets no gate, so the document's
// completeness shows these parts as missing.
#pragma once

#include <vector>

#include "solution/schema.hpp"

namespace solution::builder {
struct Ctx;
}

namespace solution::post_sections {

// Key "truss_behaviour": "STEP 2 — Ideal Truss Member Behaviour", or
// "STEP 2 — Truss Members and Loads Between Joints" when the result's
// record holds "member_load_transfer".
schema::Section truss_behaviour(builder::Ctx& ctx);

// The post-processing sections of the structure type; `start` is the step
// number of the first one.
std::vector<schema::Section> sections(builder::Ctx& ctx, int start);

}  // namespace solution::post_sections
