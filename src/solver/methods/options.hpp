// The options of one analysis request and the calling form every analysis
// method follows.
//
// One `AnalysisOptions` record travels with each request: the solver entry
// hands the same record to the chosen method and to the shared finishing,
// which passes it on to the deflection methods. Nothing in the solver ever
// changes it; methods only read the fields they care about.
//
// Method contract: every registered analysis method is a function
//     AnalysisResult f(const StructuralModel&, const Classification&,
//                      const AnalysisOptions&)
// that returns a new result (ok false with a student message when it refuses
// the model), may throw core::ValueError or core::ArithmeticError (the entry
// turns those into a failed result), never stamps primary_method,
// structure_type, assumes_constant_EI or load_case_name (the entry does), and
// is not told which method code it was called for.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace solver::methods {

// One redundant of the force method: a support reaction component, the
// bending moment at one member end, or the axial force of a whole truss
// member. `kind` is "reaction", "release" or "member"; only the fields of
// that kind are meaningful (the others keep their defaults). Two records with
// the same kind and fields name the same redundant.
struct Redundant {
    std::string kind{};       // "reaction" | "release" | "member"
    int node = 0;             // reaction: id of the supported joint
    std::string component{};  // reaction: "Rx", "Ry", "Rn" or "Mz"
    int member = 0;           // release / member: member id
    std::string end{};        // release: "i" or "j"

    static Redundant reaction(int node_id, std::string comp) {
        Redundant r;
        r.kind = "reaction";
        r.node = node_id;
        r.component = std::move(comp);
        return r;
    }
    static Redundant release(int member_id, std::string member_end) {
        Redundant r;
        r.kind = "release";
        r.member = member_id;
        r.end = std::move(member_end);
        return r;
    }
    static Redundant axial_member(int member_id) {
        Redundant r;
        r.kind = "member";
        r.member = member_id;
        return r;
    }

    bool operator==(const Redundant&) const = default;
};

// The point at which the unit-load style deflections report their value:
// ("beam", x) a beam coordinate x in m, or ("node", joint id, "x"/"y") a joint
// and a global direction. It is passed on as given, never validated here.
struct DeflectionTarget {
    std::string kind{};       // "beam" | "node"
    double x = 0.0;           // beam: coordinate along the beam, m
    int node = 0;             // node: joint id
    std::string component{};  // node: "x" or "y"

    static DeflectionTarget beam(double position) {
        DeflectionTarget t;
        t.kind = "beam";
        t.x = position;
        return t;
    }
    static DeflectionTarget at_node(int node_id, std::string comp) {
        DeflectionTarget t;
        t.kind = "node";
        t.node = node_id;
        t.component = std::move(comp);
        return t;
    }

    bool operator==(const DeflectionTarget&) const = default;
};

// Options of one analysis request; every field has a default, so a caller
// sets only what it needs (designated initialisers work:
// AnalysisOptions{.section_cut = std::vector<int>{3, 4, 5}}).
struct AnalysisOptions {
    // Whether the displacement analysis of a beam or frame uses the members'
    // real axial stiffness (trusses and the matrix stiffness method always
    // do); otherwise members are treated as practically axially rigid.
    bool include_axial_deformation = false;
    // Cycle limit of the iterative methods.
    int max_iterations = 200;
    // Convergence tolerance offered to the iterative methods.
    double tolerance = 1e-9;
    // Members cut by the method of sections; absent or empty lets the method
    // choose its own cut.
    std::optional<std::vector<int>> section_cut{};
    // Redundants imposed on the force method instead of its own choice.
    std::optional<std::vector<Redundant>> redundants{};
    // Point of the target deflection of the deflection methods.
    std::optional<DeflectionTarget> deflection_target{};

    bool operator==(const AnalysisOptions&) const = default;
};

}  // namespace solver::methods
