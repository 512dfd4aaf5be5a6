#include "solution/deflection_sections.hpp"

#include "core/numtext.hpp"
#include "solution/builder.hpp"

namespace solution::deflection_sections {

std::vector<schema::Section> sections(builder::Ctx& ctx, int start) {
    const core::Value& record = ctx.result.deflection;
    if (!record.is_map() || record.as_map().empty()) return {};

    // A deflection method that failed: one section that says why, so the
    // student sees the reason instead of a silently missing deflection.
    const core::Value* ok = record.find("ok");
    if (ok != nullptr && ok->is_bool() && !ok->as_bool()) {
        const core::Value* message = record.find("message");
        schema::Step step;
        step.title = "Deflection";
        step.explanation = message != nullptr && message->is_text() ? message->as_text() : "";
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
