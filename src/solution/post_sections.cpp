#include "solution/post_sections.hpp"

#include "solution/builder.hpp"

namespace solution::post_sections {

// The member-behaviour section is not available yet: its heading only and
// no steps.  An ideal truss draws no shear-force diagram, so the gate "sfd"
// starts false here unless a section has already set it.
schema::Section truss_behaviour(builder::Ctx& ctx) {
    if (!ctx.gates.contains("sfd")) ctx.gates.insert_or_assign("sfd", false);
    const core::Value& record = ctx.result.record;
    const bool transfer = record.is_map() && record.as_map().contains("member_load_transfer");
    return schema::Section{"truss_behaviour",
                           transfer ? "STEP 2 \u2014 Truss Members and Loads Between Joints"
                                    : "STEP 2 \u2014 Ideal Truss Member Behaviour",
                           {}};
}

// The post-processing sections are not available yet.
std::vector<schema::Section> sections(builder::Ctx& /*ctx*/, int /*start*/) { return {}; }

}  // namespace solution::post_sections
