// The reference structures of the golden documents (tests/app/golden): the
// model and the method each is solved by.  The document tests compare their
// texts; the figure tests draw every figure of them.
#pragma once

#include <string>
#include <vector>

#include "model/structure.hpp"

namespace test_support {

struct GoldenStructure {
    std::string name;  // the file name in tests/app/golden, without ".txt"
    model::structure::StructuralModel model;
    std::string method;
};

namespace golden_detail {

inline model::structure::Member golden_steel(int id, int i, int j, std::string role = "auto") {
    constexpr double E = 200e6;  // kPa
    constexpr double I = 80e-6;  // m⁴: EI = 16 000 kN·m²
    return model::structure::Member(id, i, j, std::move(role), false, false, E, 0.01, I);
}

}  // namespace golden_detail

inline GoldenStructure golden_overhanging_beam() {
    // Pin at 0, roller at 6, 10 kN/m over 0–8 m: A_y = 26.67, B_y = 53.33.
    namespace ms = model::structure;
    using golden_detail::golden_steel;
    return {"overhanging_beam",
            ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 6, 0), ms::Node(3, 8, 0)},
                                {golden_steel(1, 1, 2), golden_steel(2, 2, 3)},
                                {ms::Support(1, "pin"), ms::Support(2, "roller")}, {},
                                {ms::MemberLoad(1, 1, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 10.0, 10.0),
                                 ms::MemberLoad(2, 2, "linear", 0.0, 2.0, 0.0, -1.0, 0.0, 10.0, 10.0)}),
            "classical_equilibrium"};
}

inline GoldenStructure golden_simple_beam_point_load() {
    namespace ms = model::structure;
    using golden_detail::golden_steel;
    return {"simple_beam_point_load",
            ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 6, 0)}, {golden_steel(1, 1, 2)},
                                {ms::Support(1, "pin"), ms::Support(2, "roller")}, {},
                                {ms::MemberLoad(1, 1, "point", 3.0, std::nullopt, 0.0, -1.0, 20.0)}),
            "classical_equilibrium"};
}

inline GoldenStructure golden_portal_frame() {
    namespace ms = model::structure;
    using golden_detail::golden_steel;
    return {"portal_frame",
            ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 0, 4), ms::Node(3, 6, 4), ms::Node(4, 6, 0)},
                                {golden_steel(1, 1, 2), golden_steel(2, 2, 3), golden_steel(3, 4, 3)},
                                {ms::Support(1, "fixed"), ms::Support(4, "fixed")},
                                {ms::NodalLoad(1, 2, 10.0, 0.0)}, {}),
            "direct_stiffness"};
}

inline GoldenStructure golden_truss_3_4_5() {
    namespace ms = model::structure;
    using golden_detail::golden_steel;
    return {"truss_3_4_5",
            ms::StructuralModel({ms::Node(1, 0, 0), ms::Node(2, 8, 0), ms::Node(3, 4, 3)},
                                {golden_steel(1, 1, 2, "truss"), golden_steel(2, 1, 3, "truss"),
                                 golden_steel(3, 2, 3, "truss")},
                                {ms::Support(1, "pin"), ms::Support(2, "roller")},
                                {ms::NodalLoad(1, 3, 0.0, -10.0)}, {}),
            "direct_stiffness"};
}

inline std::vector<GoldenStructure> golden_structures() {
    return {golden_overhanging_beam(), golden_simple_beam_point_load(), golden_portal_frame(),
            golden_truss_3_4_5()};
}

}  // namespace test_support
