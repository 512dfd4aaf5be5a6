#include "engine/method_catalog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors.hpp"

namespace {

namespace mc = engine::method_catalog;
using engine::types::MethodOption;
using engine::types::MethodState;

using Codes = std::vector<std::string>;
using Tags = std::set<std::string>;

Codes codes_of(const std::vector<MethodOption>& offers, const std::string& category) {
    Codes out;
    for (const auto& m : offers)
        if (m.category() == category) out.push_back(m.code());
    return out;
}

const MethodOption& get(const mc::Catalogue& c, const std::string& code) {
    for (const auto& m : c.methods)
        if (m.code() == code) return m;
    throw std::runtime_error("no offer " + code);
}

// ---------------------------------------------------------------------------
// Vocabulary

TEST(MethodTables, OrderAndTexts) {
    ASSERT_EQ(mc::TITLES.size(), 22u);
    EXPECT_EQ(mc::TITLES.front().first, "classical_equilibrium");
    EXPECT_EQ(mc::TITLES[12].first, "direct_stiffness");
    EXPECT_EQ(mc::TITLES[20].first, "from_displacement_method");
    EXPECT_EQ(mc::TITLES.back().first, "cable_analysis");
    EXPECT_EQ(mc::title_of("kani"), "Kani's Method");
    EXPECT_EQ(mc::title_of("castigliano_deflection"), "Castigliano's Theorem");
    EXPECT_EQ(mc::title_of("cable_analysis"),
              "Cable Analysis (General Cable Theorem and Catenary)");
    EXPECT_EQ(mc::title_of("beam_sections"), "");
    // No old code is a current code.
    for (const auto& [old_code, current] : mc::ALIASES) {
        EXPECT_EQ(mc::title_of(old_code), "");
        EXPECT_NE(mc::title_of(current), "");
    }
    EXPECT_EQ(mc::DISPLACEMENT_METHODS[0], "slope_deflection");
    EXPECT_EQ(mc::DISPLACEMENT_METHODS[3], "direct_stiffness");
}

TEST(MethodTables, TitleFor) {
    struct Case {
        std::string code, stype, title;
    };
    const std::vector<Case> cases{
        {"classical_equilibrium", "beam", "Classical Determinate Beam Analysis"},
        {"classical_equilibrium", "frame", "Classical Determinate Frame Analysis"},
        {"classical_equilibrium", "truss", "Classical Determinate Analysis"},
        {"classical_equilibrium", "Beam", "Classical Determinate Analysis"},
        {"classical_equilibrium", "", "Classical Determinate Analysis"},
        {"kani", "beam", "Kani's Method"},
        {"kani", "truss", "Kani's Method"},
        {"double_integration", "frame", "Double Integration (Macaulay)"},
    };
    for (const auto& tc : cases) EXPECT_EQ(mc::title_for(tc.code, tc.stype), tc.title) << tc.code;

    EXPECT_THROW(mc::title_for("beam_sections", "beam"), core::KeyError);
    EXPECT_THROW(mc::title_for("nonsense", "beam"), core::KeyError);
    EXPECT_EQ(mc::title_for(mc::canonical("beam_sections"), "beam"),
              "Classical Determinate Beam Analysis");
}

TEST(MethodTables, CanonicalAndPropertyMethods) {
    EXPECT_EQ(mc::canonical("direct_integration"), "double_integration");
    EXPECT_EQ(mc::canonical("method_specific"), "from_displacement_method");
    EXPECT_EQ(mc::canonical("beam_sections"), "classical_equilibrium");
    EXPECT_EQ(mc::canonical("double_integration"), "double_integration");
    EXPECT_EQ(mc::canonical("no_such_method"), "no_such_method");

    struct Case {
        std::string code, stype;
        bool expected;
    };
    const std::vector<Case> cases{
        {"slope_deflection", "frame", true},
        {"slope_deflection", "Cable", false},
        {"slope_deflection", "CABLE", false},
        {"beam_sections", "beam", false},
        {"unit_load", "beam", false},
        {"method_of_joints", "truss", false},
        {"direct_stiffness", "", true},
        {"Kani", "beam", false},
        {"kani", "beam", true},
        {"three_moment", "beam", true},
        {"cable_analysis", "cable", false},
        {"no_such_method", "frame", false},
    };
    for (const auto& tc : cases)
        EXPECT_EQ(mc::requires_member_properties(tc.code, tc.stype), tc.expected)
            << tc.code << " / " << tc.stype;
    EXPECT_TRUE(mc::requires_member_properties("force_method"));
}

TEST(MethodTables, Reasons) {
    EXPECT_EQ(mc::reason("force_method", 3, false),
              "Suitable because the structure is statically indeterminate to degree 3; 3 "
              "compatibility equation(s) are needed.");
    EXPECT_EQ(mc::reason("force_method", 3, true), mc::reason("force_method", 3, false));
    EXPECT_EQ(mc::reason("force_method", -1, false),
              "Suitable because the structure is statically indeterminate to degree -1; -1 "
              "compatibility equation(s) are needed.");

    EXPECT_EQ(mc::reason("slope_deflection", 0, false),
              "Uses joint rotations as unknowns; one equilibrium equation per unknown.");
    EXPECT_EQ(mc::reason("slope_deflection", 7, true),
              "Uses joint rotations and sidesway as unknowns; one equilibrium equation per "
              "unknown.");
    EXPECT_EQ(mc::reason("moment_distribution", 2, false),
              "Applicable because the structure is rigid-jointed; unbalanced joint moments are "
              "distributed by stiffness.");
    EXPECT_EQ(mc::reason("moment_distribution", 5, true),
              "Applicable because the structure is rigid-jointed; unbalanced joint moments are "
              "distributed by stiffness, with a sway correction.");
    // A hinge is no rigid joint: its released ends are worked as pinned ends.
    EXPECT_EQ(mc::reason("moment_distribution", 3, true, true),
              "Applicable because the joints are rigid except at the internal hinge, whose "
              "released member ends carry no moment and are treated as pinned ends (3EI/L, no "
              "carry-over); unbalanced joint moments are distributed by stiffness, with a sway "
              "correction.");
    EXPECT_EQ(mc::reason("slope_deflection", 3, true, true), mc::reason("slope_deflection", 3, true));
    EXPECT_EQ(mc::reason("slope_deflection", 1, true), mc::reason("slope_deflection", 9, true));

    EXPECT_EQ(mc::reason("kani", 0, false), mc::reason("kani", 5, true));
    EXPECT_EQ(mc::reason("double_integration", 0, false),
              "Integrates EI v\xe2\x80\xb3 = M(x) twice and applies the support boundary "
              "conditions.");
    EXPECT_EQ(mc::reason("unit_load", 0, false),
              "Applies a unit load at the point of interest; \xce\x94 = \xce\xa3\xe2\x88\xab"
              "Mm/EI dx (+ \xce\xa3NnL/AE).");

    // Every code except the cable analysis has a reason.
    for (const auto& [code, title] : mc::TITLES) {
        if (code == "cable_analysis") {
            EXPECT_THROW(mc::reason(code, 0, false), core::KeyError);
        } else {
            EXPECT_FALSE(mc::reason(code, 1, false).empty()) << code;
        }
    }
    EXPECT_THROW(mc::reason("direct_integration", 0, false), core::KeyError);
}

// ---------------------------------------------------------------------------
// Catalogue: primary offers of beams and frames, case by case and degree by
// degree.

struct PrimaryCase {
    const char* name;
    std::string stype;
    Tags tags;
    std::vector<int> degrees;
    Codes expected;
};

TEST(Catalogue, BeamAndFramePrimaryOffersByCaseAndDegree) {
    const Codes FM_SD_MD_CA_DS{"force_method", "slope_deflection", "moment_distribution",
                               "castigliano", "direct_stiffness"};
    const std::vector<PrimaryCase> cases{
        {"A low", "beam", {"propped_cantilever"}, {-2, -1, 1}, FM_SD_MD_CA_DS},
        {"A 2", "beam", {"fixed_fixed"}, {2},
         {"force_method", "slope_deflection", "moment_distribution", "castigliano",
          "direct_stiffness", "flexibility_matrix"}},
        {"A 3-4", "beam", {"fixed_fixed"}, {3, 4},
         {"force_method", "slope_deflection", "moment_distribution", "direct_stiffness",
          "flexibility_matrix"}},
        {"A 5-6", "beam", {"propped_cantilever"}, {5, 6},
         {"slope_deflection", "moment_distribution", "direct_stiffness", "flexibility_matrix"}},
        {"A 7+", "beam", {"propped_cantilever"}, {7, 12},
         {"slope_deflection", "moment_distribution", "direct_stiffness"}},
        {"B low", "beam", {"continuous"}, {-1, 1},
         {"three_moment", "moment_distribution", "slope_deflection", "kani", "force_method",
          "direct_stiffness", "castigliano"}},
        {"B 2", "beam", {"continuous"}, {2},
         {"three_moment", "moment_distribution", "slope_deflection", "kani", "force_method",
          "flexibility_matrix", "direct_stiffness", "castigliano"}},
        {"B 3-4", "beam", {"continuous"}, {3, 4},
         {"three_moment", "moment_distribution", "slope_deflection", "kani", "force_method",
          "flexibility_matrix", "direct_stiffness"}},
        {"B 5-6", "beam", {"continuous"}, {5, 6},
         {"three_moment", "moment_distribution", "slope_deflection", "kani",
          "flexibility_matrix", "direct_stiffness"}},
        {"B 7+", "beam", {"continuous"}, {7},
         {"three_moment", "moment_distribution", "slope_deflection", "kani",
          "direct_stiffness"}},
        {"C low (multistory)", "frame", {"multistory"}, {-1, 1},
         {"moment_distribution", "kani", "direct_stiffness", "slope_deflection", "castigliano"}},
        {"C 2", "frame", {"multistory"}, {2},
         {"moment_distribution", "kani", "direct_stiffness", "slope_deflection",
          "flexibility_matrix", "castigliano"}},
        {"C 3-6", "frame", {"multistory", "sway_possible"}, {3, 4, 5, 6},
         {"moment_distribution", "kani", "direct_stiffness", "slope_deflection",
          "flexibility_matrix"}},
        {"C 6 by degree alone", "frame", {}, {6},
         {"moment_distribution", "kani", "direct_stiffness", "slope_deflection",
          "flexibility_matrix"}},
        {"C 7+", "frame", {"sway_possible"}, {7, 9},
         {"moment_distribution", "kani", "direct_stiffness", "slope_deflection"}},
        {"D low", "frame", {"sway_possible"}, {-1, 1},
         {"slope_deflection", "moment_distribution", "kani", "direct_stiffness", "force_method",
          "castigliano"}},
        {"D 2", "frame", {"sway_possible"}, {2},
         {"slope_deflection", "moment_distribution", "kani", "direct_stiffness", "force_method",
          "castigliano", "flexibility_matrix"}},
        {"D 3-4", "frame", {"sway_possible"}, {3, 4},
         {"slope_deflection", "moment_distribution", "kani", "direct_stiffness", "force_method",
          "flexibility_matrix"}},
        {"D 5", "frame", {"sway_possible"}, {5},
         {"slope_deflection", "moment_distribution", "kani", "direct_stiffness",
          "flexibility_matrix"}},
        {"E low", "frame", {}, {-3, 1}, FM_SD_MD_CA_DS},
        {"E 2", "beam", {}, {2},
         {"force_method", "slope_deflection", "moment_distribution", "castigliano",
          "direct_stiffness", "flexibility_matrix"}},
        {"F 3-6", "beam", {}, {3, 6},
         {"slope_deflection", "moment_distribution", "kani", "direct_stiffness",
          "flexibility_matrix"}},
        {"F 3-5 frame", "frame", {}, {3, 5},
         {"slope_deflection", "moment_distribution", "kani", "direct_stiffness",
          "flexibility_matrix"}},
        {"F 7+", "beam", {}, {7},
         {"slope_deflection", "moment_distribution", "kani", "direct_stiffness"}},
        // Case A wins over B; a hinge switches off both B and Kani.
        {"fixed_fixed and continuous", "beam", {"fixed_fixed", "continuous"}, {3},
         {"force_method", "slope_deflection", "moment_distribution", "direct_stiffness",
          "flexibility_matrix"}},
        {"continuous with internal hinge", "beam", {"continuous", "internal_hinge"}, {3},
         {"slope_deflection", "moment_distribution", "direct_stiffness", "flexibility_matrix"}},
        {"hinge in a sway frame", "frame", {"sway_possible", "internal_hinge"}, {3},
         {"slope_deflection", "moment_distribution", "direct_stiffness", "force_method",
          "flexibility_matrix"}},
        // Beam-only cases do not apply to a frame, nor frame cases to a beam.
        {"frame tagged fixed_fixed", "frame", {"fixed_fixed"}, {4},
         {"slope_deflection", "moment_distribution", "kani", "direct_stiffness",
          "flexibility_matrix"}},
        {"beam tagged multistory and sway", "beam", {"multistory", "sway_possible"}, {1},
         FM_SD_MD_CA_DS},
    };
    for (const auto& tc : cases) {
        for (int d : tc.degrees) {
            SCOPED_TRACE(std::string(tc.name) + ", degree " + std::to_string(d));
            const auto cat = mc::build(tc.stype, d, tc.tags, 2, 1);
            const Codes primary = codes_of(cat.methods, "primary");
            EXPECT_EQ(primary, tc.expected);
            int rank = 1;
            for (const auto& m : cat.methods) {
                if (m.category() != "primary") continue;
                EXPECT_EQ(m.rank(), rank);
                EXPECT_EQ(m.state(), rank == 1 && d >= 0 ? MethodState::RECOMMENDED
                                                         : MethodState::AVAILABLE);
                EXPECT_EQ(m.title(), mc::title_for(m.code(), tc.stype));
                EXPECT_EQ(m.reason(), mc::reason(m.code(), d, tc.tags.contains("sway_possible"),
                                                 tc.tags.contains("internal_hinge")));
                ++rank;
            }
            EXPECT_FALSE(cat.assume_constant);
        }
    }
    // The offer on a frame with a hinge does not call its joints rigid.
    const auto hinged = mc::build("frame", 3, {"sway_possible", "internal_hinge"}, 2, 1);
    const auto md = std::find_if(hinged.methods.begin(), hinged.methods.end(),
                                 [](const auto& m) { return m.code() == "moment_distribution"; });
    ASSERT_NE(md, hinged.methods.end());
    EXPECT_EQ(md->reason().find("rigid-jointed"), std::string::npos) << md->reason();
    EXPECT_NE(md->reason().find("internal hinge"), std::string::npos) << md->reason();
}

TEST(Catalogue, TrussPrimaryOffersByDegree) {
    const std::vector<std::pair<std::vector<int>, Codes>> cases{
        {{-3, -1}, {}},
        {{0},
         {"method_of_joints", "method_of_sections", "tension_coefficients", "equilibrium_matrix",
          "direct_stiffness"}},
        {{1, 2}, {"force_method", "flexibility_matrix", "castigliano", "direct_stiffness"}},
        {{3, 4}, {"direct_stiffness", "flexibility_matrix", "force_method"}},
        {{5, 6}, {"direct_stiffness", "flexibility_matrix"}},
        {{7, 20}, {"direct_stiffness"}},
    };
    for (const auto& [degrees, expected] : cases) {
        for (int d : degrees) {
            SCOPED_TRACE("degree " + std::to_string(d));
            const auto cat =
                mc::build("truss", d, {"regular_building_frame", "lateral_only"}, 1, 0);
            EXPECT_EQ(codes_of(cat.methods, "primary"), expected);
            EXPECT_TRUE(codes_of(cat.methods, "approximate").empty());
            EXPECT_EQ(codes_of(cat.methods, "deflection"),
                      (Codes{"unit_load", "castigliano_deflection", "from_displacement_method"}));
        }
    }
}

TEST(Catalogue, UnstableTrussGetsOnlyAvailableDeflectionOffers) {
    const auto cat = mc::build("truss", -1, {}, 3, 0, false);
    ASSERT_EQ(cat.methods.size(), 3u);
    EXPECT_EQ(cat.methods[0].code(), "unit_load");
    EXPECT_EQ(cat.methods[0].rank(), 1);
    EXPECT_EQ(cat.methods[1].code(), "castigliano_deflection");
    EXPECT_EQ(cat.methods[1].rank(), 2);
    EXPECT_EQ(cat.methods[2].code(), "from_displacement_method");
    EXPECT_EQ(cat.methods[2].rank(), 0);
    for (const auto& m : cat.methods) EXPECT_EQ(m.state(), MethodState::AVAILABLE);
    EXPECT_FALSE(cat.assume_constant);
    // Negative degree with stable true recommends nothing either.
    for (const auto& m : mc::build("truss", -1, {}, 3, 0, true).methods)
        EXPECT_EQ(m.state(), MethodState::AVAILABLE);
}

TEST(Catalogue, DeterminateTrussNotStableRecommendsNothing) {
    const auto stable = mc::build("truss", 0, {}, 3, 0, true);
    const auto unstable = mc::build("truss", 0, {}, 3, 0, false);
    EXPECT_EQ(codes_of(stable.methods, "primary"), codes_of(unstable.methods, "primary"));
    EXPECT_EQ(get(stable, "method_of_joints").state(), MethodState::RECOMMENDED);
    EXPECT_EQ(get(stable, "unit_load").state(), MethodState::RECOMMENDED);
    EXPECT_EQ(get(stable, "from_displacement_method").state(), MethodState::AVAILABLE);
    EXPECT_EQ(get(unstable, "method_of_joints").state(), MethodState::AVAILABLE);
    EXPECT_EQ(get(unstable, "unit_load").state(), MethodState::AVAILABLE);
}

TEST(Catalogue, MissingSectionDataOfATruss) {
    const auto cat = mc::build("truss", 0, {"missing_EA:BC", "missing_EA:AB"}, 2, 0);
    EXPECT_EQ(get(cat, "method_of_joints").state(), MethodState::RECOMMENDED);
    const auto& ds = get(cat, "direct_stiffness");
    EXPECT_EQ(ds.state(), MethodState::NEEDS_DATA);
    EXPECT_EQ(ds.needs(), (Codes{"E and A for Member AB", "E and A for Member BC"}));
    EXPECT_EQ(ds.rank(), 5);
    EXPECT_FALSE(cat.assume_constant);

    // Degree 2, every member without E and A: relative stiffness taken as equal.
    const Tags all{"missing_EA:AB", "missing_EA:BC", "missing_EA:CA", "all_missing"};
    const auto d2 = mc::build("truss", 2, all, 2, 0);
    EXPECT_EQ(get(d2, "force_method").state(), MethodState::RECOMMENDED);
    EXPECT_TRUE(get(d2, "force_method").needs().empty());
    EXPECT_EQ(get(d2, "flexibility_matrix").state(), MethodState::AVAILABLE);
    EXPECT_EQ(get(d2, "castigliano").state(), MethodState::AVAILABLE);
    EXPECT_EQ(get(d2, "direct_stiffness").state(), MethodState::NEEDS_DATA);
    EXPECT_EQ(get(d2, "direct_stiffness").needs().size(), 3u);
    EXPECT_TRUE(d2.assume_constant);

    const auto d8 = mc::build("truss", 8, all, 2, 0);
    EXPECT_EQ(codes_of(d8.methods, "primary"), (Codes{"direct_stiffness"}));
    EXPECT_EQ(get(d8, "direct_stiffness").state(), MethodState::NEEDS_DATA);
    EXPECT_FALSE(d8.assume_constant);

    // Some members without data, not all: the relative-stiffness methods wait too.
    const auto some = mc::build("truss", 1, {"missing_EA:CD"}, 2, 0);
    EXPECT_EQ(get(some, "force_method").state(), MethodState::NEEDS_DATA);
    EXPECT_EQ(get(some, "force_method").needs(), (Codes{"E and A for Member CD"}));
    EXPECT_FALSE(some.assume_constant);
    // A truss looks only at missing E and A.
    const auto ei_only = mc::build("truss", 1, {"missing_EI:CD"}, 2, 0);
    for (const auto& m : ei_only.methods) EXPECT_TRUE(m.needs().empty()) << m.code();
}

TEST(Catalogue, MissingSectionDataOfBeamsAndFrames) {
    // One member without E or I, not all: no primary offer can be recommended.
    const auto cat = mc::build("frame", 3, {"sway_possible", "missing_EI:BC"}, 3, 1);
    for (const auto& m : cat.methods) {
        if (m.category() != "primary") continue;
        EXPECT_EQ(m.state(), MethodState::NEEDS_DATA) << m.code();
        ASSERT_EQ(m.needs().size(), 1u);
        if (m.code() == "direct_stiffness")
            EXPECT_EQ(m.needs()[0], "E, A and I for Member BC");
        else
            EXPECT_EQ(m.needs()[0], "E and I for Member BC");
    }
    EXPECT_EQ(get(cat, "unit_load").state(), MethodState::RECOMMENDED);
    EXPECT_FALSE(cat.assume_constant);

    // Missing E or A only: the member-based matrix method alone waits.
    const auto ea = mc::build("beam", 1, {"propped_cantilever", "missing_EA:AB"}, 1, 0);
    for (const auto& m : ea.methods) {
        if (m.code() == "direct_stiffness") {
            EXPECT_EQ(m.needs(), (Codes{"E, A and I for Member AB"}));
        } else {
            EXPECT_TRUE(m.needs().empty()) << m.code();
        }
    }

    // Names of both kinds merge, each once, sorted.
    const auto both = mc::build("beam", 0, {"missing_EI:CD", "missing_EA:CD", "missing_EI:AB"},
                                1, 0);
    EXPECT_EQ(get(both, "direct_stiffness").needs(),
              (Codes{"E, A and I for Member AB", "E, A and I for Member CD"}));
    EXPECT_EQ(get(both, "classical_equilibrium").state(), MethodState::RECOMMENDED);
    EXPECT_FALSE(both.assume_constant);

    // No member has E and I: the classical methods take EI as constant.
    const auto all = mc::build("beam", 2, {"continuous", "missing_EI:AB", "missing_EI:BC",
                                           "all_missing"}, 2, 0);
    EXPECT_TRUE(all.assume_constant);
    EXPECT_EQ(get(all, "three_moment").state(), MethodState::RECOMMENDED);
    EXPECT_EQ(get(all, "direct_stiffness").state(), MethodState::NEEDS_DATA);
    // ... but never for a determinate structure.
    EXPECT_FALSE(mc::build("beam", 0, {"missing_EI:AB", "all_missing"}, 1, 0).assume_constant);
    // An unstable frame with all data missing still assumes it.
    EXPECT_TRUE(mc::build("frame", -1, {"missing_EI:AB", "all_missing"}, 1, 0, false)
                    .assume_constant);

    // A member name that holds a colon keeps everything after the first colon.
    const auto colon = mc::build("beam", 0, {"missing_EI:A:B"}, 1, 0);
    EXPECT_EQ(get(colon, "direct_stiffness").needs(), (Codes{"E, A and I for Member A:B"}));
}

TEST(Catalogue, UnstableBeamOrFrameKeepsItsOffersWithoutRecommendation) {
    for (const auto& stype : {std::string("beam"), std::string("frame")}) {
        const auto cat = mc::build(stype, -1, {}, 1, 0, false);
        EXPECT_FALSE(codes_of(cat.methods, "primary").empty());
        EXPECT_NE(std::find_if(cat.methods.begin(), cat.methods.end(),
                               [](const MethodOption& m) { return m.code() == "castigliano"; }),
                  cat.methods.end());
        for (const auto& m : cat.methods) EXPECT_NE(m.state(), MethodState::RECOMMENDED);
    }
    // Degree 1 but not stable: nothing recommended.
    for (const auto& m : mc::build("beam", 1, {"propped_cantilever"}, 1, 0, false).methods)
        EXPECT_NE(m.state(), MethodState::RECOMMENDED);
}

TEST(Catalogue, ApproximateOffersOnlyForARegularFrameUnderLateralLoadsOnly) {
    const auto without = mc::build("frame", 0, {"regular_building_frame"}, 3, 1);
    EXPECT_TRUE(codes_of(without.methods, "approximate").empty());

    const auto cat = mc::build("frame", 0, {"regular_building_frame", "lateral_only"}, 3, 1);
    EXPECT_EQ(codes_of(cat.methods, "primary"),
              (Codes{"classical_equilibrium", "direct_stiffness"}));
    EXPECT_EQ(get(cat, "classical_equilibrium").state(), MethodState::RECOMMENDED);
    EXPECT_EQ(get(cat, "classical_equilibrium").title(), "Classical Determinate Frame Analysis");
    EXPECT_EQ(codes_of(cat.methods, "approximate"), (Codes{"portal_method", "cantilever_method"}));
    EXPECT_EQ(get(cat, "portal_method").state(), MethodState::RECOMMENDED);
    EXPECT_EQ(get(cat, "cantilever_method").state(), MethodState::AVAILABLE);
    EXPECT_EQ(get(cat, "cantilever_method").rank(), 2);

    // Order of the list: primary, approximate, deflection.
    Codes order;
    for (const auto& m : cat.methods) order.push_back(m.code());
    EXPECT_EQ(order, (Codes{"classical_equilibrium", "direct_stiffness", "portal_method",
                            "cantilever_method", "unit_load", "castigliano_deflection",
                            "from_displacement_method"}));

    // Beams never get them.
    EXPECT_TRUE(codes_of(mc::build("beam", 0, {"regular_building_frame", "lateral_only"}, 3, 1)
                             .methods,
                         "approximate")
                    .empty());
}

TEST(Catalogue, DeflectionOffersByTypeDegreeAndHinge) {
    struct Case {
        std::string stype;
        int degree;
        Tags tags;
        Codes expected;
    };
    const std::vector<Case> cases{
        {"beam", 0, {},
         {"double_integration", "moment_area", "conjugate_beam", "unit_load",
          "castigliano_deflection", "from_displacement_method"}},
        {"beam", 2, {"continuous"},
         {"double_integration", "moment_area", "unit_load", "castigliano_deflection",
          "from_displacement_method"}},
        {"beam", 0, {"internal_hinge"},
         {"double_integration", "unit_load", "castigliano_deflection",
          "from_displacement_method"}},
        {"frame", 0, {}, {"unit_load", "castigliano_deflection", "from_displacement_method"}},
        {"truss", 0, {}, {"unit_load", "castigliano_deflection", "from_displacement_method"}},
        {"something", 0, {}, {"unit_load", "castigliano_deflection", "from_displacement_method"}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.stype + " " + std::to_string(tc.degree));
        const auto cat = mc::build(tc.stype, tc.degree, tc.tags, 1, 0);
        EXPECT_EQ(codes_of(cat.methods, "deflection"), tc.expected);
        EXPECT_EQ(get(cat, tc.expected.front()).state(), MethodState::RECOMMENDED);
        EXPECT_EQ(get(cat, tc.expected.front()).rank(), 1);
        EXPECT_EQ(get(cat, "from_displacement_method").rank(), 0);
        EXPECT_EQ(get(cat, "from_displacement_method").state(), MethodState::AVAILABLE);
    }
}

TEST(Catalogue, SpansAndSwayCountDoNotMatter) {
    const Tags tags{"sway_possible", "missing_EI:AB"};
    const auto reference = mc::build("frame", 3, tags, 1, 0);
    for (int spans : {0, 1, 7})
        for (int sway : {0, 2, 9}) {
            const auto cat = mc::build("frame", 3, tags, spans, sway);
            EXPECT_EQ(cat.methods, reference.methods);
            EXPECT_EQ(cat.assume_constant, reference.assume_constant);
        }
    // Unknown tags are ignored.
    EXPECT_EQ(mc::build("frame", 3, {"sway_possible", "missing_EI:AB", "symmetric", "xyz"}, 1, 0)
                  .methods,
              reference.methods);
}

}  // namespace
