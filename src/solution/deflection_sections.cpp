#include "solution/deflection_sections.hpp"

#include "core/numtext.hpp"
#include "solution/builder.hpp"

namespace solution::deflection_sections {

std::vector<schema::Section> sections(builder::Ctx& ctx, int start) {
    if (!ctx.result.deflection.has_value()) return {};
    const solver::deflection::Record& record = *ctx.result.deflection;

    // A deflection method that failed: one section that says why, so the
    // student sees the reason instead of a silently missing deflection.
    if (!record.ok) {
        schema::Step step;
        step.title = "Deflection";
        step.explanation = record.message;
        schema::Section section{"deflection",
                                "STEP " + core::num::integer(start) + " \u2014 Deflection",
                                {std::move(step)}};
        ctx.gates.insert_or_assign(ctx.truss() ? "joint_deflection" : "deflection", true);
        return {std::move(section)};
    }

    // The derivation of a successful deflection method is not available yet.
    return {};
}

}  // namespace solution::deflection_sections
