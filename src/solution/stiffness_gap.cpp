#include "solution/stiffness_gap.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "core/text.hpp"
#include "solver/deflection/beam_line.hpp"

namespace solution {

StiffnessGap stiffness_gap(const model::structure::StructuralModel& model, const labels::Labels& labels, bool truss) {
    // A value that is there but no positive number: "A = 0", "I < 0".
    const auto unusable = [](const char* symbol, const std::optional<double>& v) -> std::string {
        if (!v || *v > 0.0) return {};
        if (*v == 0.0) return std::string(symbol) + " = 0";
        if (*v < 0.0) return std::string(symbol) + " < 0";
        return std::string(symbol) + " not a number";
    };
    struct Owner {
        std::string called;
        std::vector<std::string> values;
        std::vector<std::string> members;
    };
    std::vector<Owner> owners;
    const auto note = [&](std::string called, std::vector<std::string> values, const std::string& member) {
        if (values.empty()) return;
        for (Owner& o : owners) {
            if (o.called == called && o.values == values) {
                o.members.push_back(member);
                return;
            }
        }
        owners.push_back({std::move(called), std::move(values), {member}});
    };
    for (const auto& m : model.members()) {
        if (truss ? m.has_EA() : m.has_EI()) continue;
        const std::string member = labels.m(m.id());
        std::vector<std::string> section;
        // A truss member's stiffness is E·A alone.
        for (const auto& [symbol, value] : {std::pair{"A", m.A()}, std::pair{"I", m.I()}}) {
            if (truss && symbol[0] == 'I') continue;
            if (std::string text = unusable(symbol, value); !text.empty()) section.push_back(std::move(text));
        }
        note(m.section_name().empty() ? "The section" : "The section \"" + m.section_name() + "\"",
             std::move(section), member);
        std::vector<std::string> material;
        if (std::string text = unusable("E", m.E()); !text.empty()) material.push_back(std::move(text));
        note(m.material_name().empty() ? "The material" : "The material \"" + m.material_name() + "\"",
             std::move(material), member);
    }
    if (owners.empty()) {
        // Sections without a material: I is there, E alone is missing.
        if (!truss && solver::deflection::relative_rigidity(model)) {
            return {"E is not assigned", "Assign a material to obtain numerical values.", false};
        }
        return {truss ? "E and A are not assigned" : "E and I are not assigned",
                "Assign a section and material to obtain numerical values.", false};
    }
    std::string clause;
    for (const Owner& o : owners) {
        if (!clause.empty()) clause += "; the" + o.called.substr(3);
        else clause = o.called;
        clause += std::string(o.members.size() == 1 ? " (member " : " (members ") +
                  core::text::join(o.members, ", ") + ") has " + core::text::join(o.values, " and ");
    }
    return {clause, "Give each a positive value to obtain numerical values.", true};
}

}  // namespace solution
