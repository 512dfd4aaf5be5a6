#include "solution/post_sections.hpp"

#include "solution/builder.hpp"

namespace solution::post_sections {

// The member-behaviour section is not available yet: its heading only, no
// steps and no gate.
schema::Section truss_behaviour(builder::Ctx& ctx) {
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
