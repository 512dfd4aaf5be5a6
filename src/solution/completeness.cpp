#include "solution/completeness.hpp"

namespace solution::completeness {
namespace {

bool present(const Gates& gates, const std::string& name) {
    auto it = gates.find(name);
    return it != gates.end() && it->second;
}

}  // namespace

const GateTable& REQUIRED() {
    static const GateTable table = {
        {"beam",
         {"structural_diagram", "fbd", "reactions", "regions", "shear_equations",
          "moment_equations", "sfd", "bmd", "deflection", "deformed_shape", "verification",
          "final_answers"}},
        {"frame",
         {"structural_diagram", "fbd", "reactions", "member_forces", "afd", "sfd", "bmd",
          "displacements", "deformed_shape", "verification", "final_answers"}},
        {"truss",
         {"structural_diagram", "fbd", "reactions", "member_axial_forces", "tc_classification",
          "member_force_diagram", "joint_deflection", "deformed_shape", "verification",
          "final_answers"}},
        {"cable",
         {"structural_diagram", "fbd", "reactions", "tension", "shape", "verification",
          "final_answers"}},
    };
    return table;
}

const GateTable& FORBIDDEN() {
    static const GateTable table = {
        {"truss", {"sfd", "bmd"}},
    };
    return table;
}

Completeness evaluate(const std::string& structure_type, const Gates& gates) {
    Completeness out;
    if (auto it = REQUIRED().find(structure_type); it != REQUIRED().end()) {
        for (const std::string& name : it->second) out.insert_or_assign(name, present(gates, name));
    }
    // A truss whose members carry load between joints must show their shear
    // and moment diagrams instead of leaving them out.
    if (structure_type == "truss" && present(gates, "beam_columns")) {
        out.insert_or_assign("sfd", present(gates, "sfd"));
        out.insert_or_assign("bmd", present(gates, "bmd"));
        return out;
    }
    if (auto it = FORBIDDEN().find(structure_type); it != FORBIDDEN().end()) {
        for (const std::string& name : it->second) {
            out.insert_or_assign("no_" + name, !present(gates, name));
        }
    }
    return out;
}

bool is_complete(const Completeness& completeness) {
    for (const auto& [name, ok] : completeness) {
        if (!ok) return false;
    }
    return true;
}

}  // namespace solution::completeness
