// A two-span beam through the whole subsystem, without any user interface:
// the stores are filled, written into a session and restored unchanged, the
// model check finds the beam ready, and breaking one rule at a time gives
// that rule's message.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "logic/model_check.hpp"
#include "logic/section_store.hpp"
#include "logic/session.hpp"
#include "logic/stores.hpp"

namespace {

using namespace logic;
using core::Value;
using Texts = std::vector<std::string>;

// Joints 1, 2, 3 at 0, 5 and 10 m; members 1 (1–2) and 2 (2–3); a hinge
// and two rollers: one degree indeterminate.
struct TwoSpanBeam {
    PointMap P;
    MemberMap M;
    SupportList S;
    std::int64_t udl_definition = 0;

    TwoSpanBeam() {
        P[1] = {0.0, 0.0};
        P[2] = {5.0, 0.0};
        P[3] = {10.0, 0.0};
        M[1] = {1, 2};
        M[2] = {2, 3};
        S = {{1, "Hinge", 90.0}, {2, "Roller", 90.0}, {3, "Roller", 90.0}};

        Material steel(0, "Steel S355", "Steel", 210000, 78.5);
        logic::save_material(steel);
        Value dims = Value::Map{};
        dims["h_mm"] = 300;
        dims["bf_mm"] = 200;
        dims["tw_mm"] = 10;
        dims["tf_mm"] = 15;
        auto section = std::make_shared<Section>(0, "W300x200", "i-section", dims);
        section->material_id = steel.id;
        save_section(section);
        assign_section_to_members(section->id, {1, 2});

        auto udl = std::make_shared<Load>(0, "udl", "member");
        udl->w_kNpm = 10;
        udl->axis_dir = "down";
        save_load(udl);
        udl_definition = udl->id;
        apply_load_to_member(1, copy_load_for_application(*udl));
        apply_load_to_member(2, copy_load_for_application(*udl));
        auto point = std::make_shared<Load>(0, "point", "member");
        point->P_kN = 20;
        point->x = 2.5;
        point->axis_dir = "down";
        point->category = "Live";
        apply_load_to_member(2, point);
    }

    // The placed loads, as the analysis request selects them.
    static std::vector<LoadPtr> placed() {
        std::vector<LoadPtr> out;
        for (const auto& l : list_loads()) {
            if (l->definition_id || l->member_id || l->node_id) out.push_back(l);
        }
        return out;
    }

    Value check(const std::vector<LoadPtr>& loads) const { return check_model(P, M, S, loads, Texts{"beam", "beam"}); }
};

Texts texts(const Value& list) {
    Texts out;
    for (const auto& v : list.as_list()) out.push_back(v.as_text());
    return out;
}

class TwoSpanBeamTest : public ::testing::Test {
protected:
    void SetUp() override { reset_stores(); }
    void TearDown() override { reset_stores(); }
};

TEST_F(TwoSpanBeamTest, StoresSurviveTheSessionAndTheBeamIsReady) {
    TwoSpanBeam beam;
    ASSERT_EQ(TwoSpanBeam::placed().size(), 3u);
    EXPECT_EQ(stores().loads.at(beam.udl_definition)->applied_targets, (Texts{"M1", "M2"}));

    const Value before = serialize_session();
    const Value report_before = beam.check(TwoSpanBeam::placed());

    // Through the project file's text and back into fresh stores.
    const std::string file_text = core::json::dump(before);
    reset_stores();
    ASSERT_TRUE(list_loads().empty());
    EXPECT_EQ(load_session(core::json::parse(file_text)).repr(), "{'loads': 0, 'sections': 0}");
    EXPECT_EQ(serialize_session(), before);

    const Value report = beam.check(TwoSpanBeam::placed());
    EXPECT_EQ(report, report_before);
    EXPECT_EQ(report.get("passed"), Value(true));
    EXPECT_EQ(report.get("summary"), Value("Good for Analysis"));
    EXPECT_EQ(report.get("can_analyze"), Value(true));
    EXPECT_TRUE(report.get("warnings").as_list().empty());
    EXPECT_EQ(report.get("classification").get("configuration"), Value("Continuous Beam (2 spans)"));
    EXPECT_EQ(report.get("classification").get("static_condition"), Value("Statically Indeterminate (Degree 1)"));
    EXPECT_EQ(report.get("stability").get("materials_summary"), Value("Members with material: 2/2"));
    EXPECT_TRUE(property_assignment_issues({1, 2}).empty());
    // The restored section kept its derived values (I 300×200×10×15).
    EXPECT_DOUBLE_EQ(list_sections().at(0)->Ixx_mm4, 138352500.0);
}

TEST_F(TwoSpanBeamTest, BreakingEachRuleGivesItsMessage) {
    struct Case {
        const char* rule;
        std::function<void(TwoSpanBeam&, std::vector<LoadPtr>&)> breaks;
        std::string message;
        bool warning = false;
    };
    const std::vector<Case> cases = {
        {"no loads", [](TwoSpanBeam&, std::vector<LoadPtr>& loads) { loads.clear(); },
         std::string(check_text::NO_LOADS)},
        {"no supports", [](TwoSpanBeam& b, std::vector<LoadPtr>&) { b.S.clear(); },
         std::string(check_text::NO_SUPPORTS)},
        {"point off the member",
         [](TwoSpanBeam&, std::vector<LoadPtr>& loads) { loads.back()->x = 5.5; },
         "Point load #4 on member 2 has x=5.500 outside member length 5.000 m."},
        {"member to a missing joint", [](TwoSpanBeam& b, std::vector<LoadPtr>&) { b.M[3] = {3, 4}; },
         "Member 3 references invalid node index(es): 3->4. Ensure both nodes exist."},
        {"support at a missing joint", [](TwoSpanBeam& b, std::vector<LoadPtr>&) { b.S.push_back({8, "Roller", 90.0}); },
         "Support at node index 8 does not reference an existing node."},
        {"coincident joint", [](TwoSpanBeam& b, std::vector<LoadPtr>&) { b.P[4] = {10.0, 0.0}; },
         "Node 4 coincident with node 3 at (10.0000, 0.0000). Consider merging.", true},
        {"load without direction", [](TwoSpanBeam&, std::vector<LoadPtr>& loads) { loads.back()->axis_dir.reset(); },
         "Load #4 direction not set. Specify angle (global/local) or axis direction.", true},
        {"udl without intensity", [](TwoSpanBeam&, std::vector<LoadPtr>& loads) { loads.front()->w_kNpm.reset(); },
         "UDL load #2 missing w (kN/m). Specify w_kNpm."},
        {"span past the end", [](TwoSpanBeam&, std::vector<LoadPtr>& loads) { loads.front()->end = 6.0; },
         "Load #2 span [0.000, 6.000] m exceeds member length 5.000 m."},
        {"load on a deleted member",
         [](TwoSpanBeam& b, std::vector<LoadPtr>&) { b.M.erase(2); b.P.erase(3); b.S.pop_back(); },
         "Load #3 targets missing/invalid member id 2."},
        {"two rollers only", [](TwoSpanBeam& b, std::vector<LoadPtr>&) { b.S[0].kind = "Roller"; },
         "The supports do not prevent the structure from sliding in the horizontal direction."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        reset_stores();
        TwoSpanBeam beam;
        // Detached copies: breaking a rule here leaves the stores alone.
        std::vector<LoadPtr> loads;
        for (const auto& l : TwoSpanBeam::placed()) loads.push_back(std::make_shared<Load>(*l));
        c.breaks(beam, loads);
        const Value r = beam.check(loads);
        const Texts found = texts(r.get(c.warning ? "warnings" : "issues"));
        EXPECT_NE(std::find(found.begin(), found.end(), c.message), found.end())
            << c.message << "\nissues: " << r.get("issues").repr() << "\nwarnings: " << r.get("warnings").repr();
        EXPECT_EQ(r.get("passed"), Value(c.warning));
    }

    // Properties the beam command adds for a beam.
    reset_stores();
    TwoSpanBeam beam;
    stores().member_section.erase(2);
    stores().member_material.erase(2);
    EXPECT_EQ(property_assignment_issues({1, 2}),
              (Texts{"Member 2 has no material assignment.", "Member 2 has no section assignment."}));
    // Deleting member 2 from the drawing: its placement of the library UDL
    // is an orphan; the point load placed directly is not a placement.
    const auto removed = remove_orphaned_load_placements({1}, {1, 2});
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(stores().loads.at(beam.udl_definition)->applied_targets, Texts{"M1"});
}

}  // namespace
