// Every equation of the indeterminate and approximate methods' worked
// solutions typesets without the plain-text fallback, in the student and
// instructor documents and in both display unit systems.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commands.hpp"
#include "support/indeterminate_frames.hpp"
#include "support/structures.hpp"
#include "support/typeset_check.hpp"
#include "units.hpp"

namespace ac = app::commands;
namespace ms = model::structure;

namespace {

// The section keys the method's derivation must produce.
int expect_all_typeset(const ms::StructuralModel& m, const char* method, const char* key) {
    SCOPED_TRACE(std::string(method) + " " + key);
    const auto r = ac::run_analysis(m, method);
    EXPECT_TRUE(r->ok) << method << ": " << r->message;
    if (!r->ok) return 0;
    int count = 0;
    for (const char* system : {"SI", "US"}) {
        units::set_system(system);
        for (const char* mode : {"student", "instructor"}) {
            const auto doc = ac::build_solution(m, *r, mode);
            if (!doc) {
                ADD_FAILURE() << "no document";
                continue;
            }
            EXPECT_NE(doc->section(key), nullptr) << key;
            count += test_support::expect_markup_typesets(*doc);
        }
    }
    units::set_system("SI");
    return count;
}

// Square truss panel 4 × 3 m with both diagonals, pin and roller, 10 kN
// across the top: one internal redundant.
ms::StructuralModel truss_panel() {
    using namespace ms;
    std::vector<Member> members;
    const int ends[6][2] = {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {1, 3}, {2, 4}};
    for (int k = 0; k < 6; ++k) members.push_back(test_support::beam_member(k + 1, ends[k][0], ends[k][1]));
    return StructuralModel({Node(1, 0, 0), Node(2, 4, 0), Node(3, 4, 3), Node(4, 0, 3)}, std::move(members),
                           {Support(1, "pin"), Support(2, "roller")}, {NodalLoad(1, 4, 10.0, 0.0)}, {},
                           std::string("truss"));
}

}  // namespace

TEST(MethodSectionsTypeset, ForceMethodPresentations) {
    const auto two_span = test_support::two_span_beam(false);
    for (const char* code : {"force_method", "flexibility_matrix", "castigliano"}) {
        expect_all_typeset(two_span, code, "force_method");
        expect_all_typeset(test_support::portal("fixed", true, false), code, "force_method");
        expect_all_typeset(truss_panel(), code, "force_method");
    }
}

TEST(MethodSectionsTypeset, ThreeMomentAndDisplacementMethods) {
    expect_all_typeset(test_support::two_span_beam(false), "three_moment", "three_moment");
    expect_all_typeset(test_support::two_span_with_overhang(true), "three_moment", "three_moment");
    expect_all_typeset(test_support::propped_two_span(true), "three_moment", "three_moment");
    for (const char* code : {"slope_deflection", "moment_distribution", "kani"}) {
        expect_all_typeset(test_support::two_span_beam(false), code, code);
        expect_all_typeset(test_support::portal("fixed", true, true), code, code);
        expect_all_typeset(test_support::two_storey_frame(), code, code);
    }
    expect_all_typeset(test_support::two_span_with_overhang(true), "slope_deflection", "slope_deflection");
}

TEST(MethodSectionsTypeset, DirectStiffness) {
    expect_all_typeset(test_support::portal("fixed", true, true), "direct_stiffness", "direct_stiffness");
    expect_all_typeset(truss_panel(), "direct_stiffness", "direct_stiffness");
}

TEST(MethodSectionsTypeset, ApproximateMethods) {
    for (const char* code : {"portal_method", "cantilever_method"}) {
        expect_all_typeset(test_support::two_bay_frame(false), code, "approximate");
        expect_all_typeset(test_support::two_storey_two_bay(), code, "approximate");
    }
}
