// The drawing's records converted to the canonical model: joints, members,
// supports, properties, load conversion and the drawn cable.
#include "model/from_canvas/from_canvas.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace {

using namespace model::from_canvas;
using logic::Load;
using logic::LoadPtr;
namespace st = model::structure;

LoadPtr load(std::int64_t id, const char* type, const char* scope) {
    return std::make_shared<Load>(id, type, scope);
}

// A 6 m member 3 between joints 1 and 2, joint 5 free.
struct Beam {
    std::set<std::int64_t> nodes{1, 2, 5};
    std::map<std::int64_t, double> lengths{{3, 6.0}};
};

TEST(FromCanvasReadings, FalsyVersusMissing) {
    struct Case {
        std::optional<double> v;
        double falsy, missing;
    };
    // Default 4: zero counts as missing in one reading, as a position in the other.
    const std::vector<Case> cases = {{std::nullopt, 4, 4}, {0.0, 4, 0}, {-0.0, 4, -0.0}, {2.5, 2.5, 2.5}};
    for (const auto& c : cases) {
        EXPECT_EQ(or_if_falsy(c.v, 4.0), c.falsy);
        EXPECT_EQ(or_if_missing(c.v, 4.0), c.missing);
    }
}

TEST(FromCanvasReadings, SupportKindsDirectionsAndMoments) {
    for (auto [raw, kind] : std::vector<std::pair<const char*, const char*>>{
             {"Fixed", "fixed"}, {"Hinge", "pin"}, {"Roller", "roller"}, {"Link", "link"}, {"Cable", "cable"},
             {" ROLLER ", "roller"}, {"", "roller"}, {"pin roller", "pin"}}) {
        EXPECT_EQ(support_kind(raw), kind) << raw;
    }
    Load f(1, "point", "node");
    EXPECT_EQ(load_direction(f), std::make_pair(0.0, -1.0));
    f.axis_dir = "LEFT";
    EXPECT_EQ(load_direction(f), std::make_pair(-1.0, 0.0));
    f.angle_global_deg = 0.0;  // an angle wins, zero included
    EXPECT_EQ(load_direction(f), std::make_pair(1.0, 0.0));
    f.angle_global_deg = 270.0;
    EXPECT_EQ(load_direction(f).first, -1.8369701987210297e-16);

    struct M {
        double stored;
        std::optional<std::string> word;
        double ccw;
    };
    for (const M& m : std::vector<M>{{12, std::nullopt, -12}, {12, "ccw", 12}, {12, "left", 12},
                                     {-12, "cw", -12}, {-12, "left", 12}, {12, "down", -12}}) {
        Load c(1, "moment", "node");
        c.M_kNm = m.stored;
        c.axis_dir = m.word;
        EXPECT_EQ(moment_ccw(c), m.ccw) << m.stored << " " << m.word.value_or("");
    }
    EXPECT_EQ(snap_to_span(6.000004, 6), 6.0);
    EXPECT_EQ(snap_to_span(-0.000004, 6), 0.0);
    EXPECT_EQ(snap_to_span(6.00001, 6), 6.00001);
    EXPECT_EQ(snap_to_span(0.5000015, 0.5), 0.5000015);  // tolerance 1e-6, not 5e-7·… on short members
    EXPECT_EQ(snap_to_span(0.5000009, 0.5), 0.5);
}

TEST(ConvertLoads, MessagesInTheirOwnWords) {
    Beam b;
    auto off = load(7, "point", "member");
    off->member_id = 3;
    off->x = 6.5;
    auto no_joint = load(5, "point", "node");
    no_joint->node_id = 9;
    auto no_joint_id = load(5, "point", "node");
    auto no_member = load(5, "udl", "member");
    no_member->member_id = 4;
    auto loose = load(5, "point", "");
    auto empty = load(5, "udl", "member");
    empty->member_id = 3;
    empty->start = 3;
    empty->end = 1;
    auto snow = load(5, "Snow", "member");
    snow->member_id = 3;
    auto far = load(5, "point", "member");
    far->member_id = 3;
    far->x = 6.00001;

    std::vector<std::string> issues;
    const auto out = convert_loads({off, no_joint, no_joint_id, no_member, loose, empty, snow, far}, b.nodes,
                                   b.lengths, issues);
    EXPECT_TRUE(out.nodal.empty());
    EXPECT_TRUE(out.member.empty());
    EXPECT_EQ(issues, (std::vector<std::string>{
        "Load 7 on member M3 lies outside the member (position 6.5 m; the member is 6 m long). "
        "Move the load onto the member.",
        "Load 5 is applied at a joint that does not exist (joint #9). Delete or re-apply the load.",
        "Load 5 is applied at a joint that does not exist (none). Delete or re-apply the load.",
        "Load 5 is applied to a member that does not exist (member #4). Delete or re-apply the load.",
        "Load 5 is not attached to a joint or a member.",
        "Load 5 on member M3 lies outside the member (position 6.00001 m; the member is 6 m long). "
        "Move the load onto the member.",
    }));
    EXPECT_EQ(out.warnings, (std::vector<std::string>{
        "Load 5 has no loaded length and was ignored.",
        "Load 5 of type snow is not supported and was ignored.",
    }));

    // Given the drawing's names, the off-member message uses them; a member
    // that does not exist has none and keeps its number.
    std::vector<std::int64_t> asked;
    issues.clear();
    convert_loads({off, no_member}, b.nodes, b.lengths, issues, [&](std::int64_t id) {
        asked.push_back(id);
        return std::string("BC");
    });
    EXPECT_EQ(issues, (std::vector<std::string>{
        "Load 7 on member BC lies outside the member (position 6.5 m; the member is 6 m long). "
        "Move the load onto the member.",
        "Load 5 is applied to a member that does not exist (member #4). Delete or re-apply the load.",
    }));
    EXPECT_EQ(asked, (std::vector<std::int64_t>{3}));
}

TEST(ConvertLoads, OutputRecords) {
    Beam b;
    auto mid = load(1, "point", "member");  // no x: mid-span
    mid->member_id = 3;
    mid->P_kN = 10;
    auto trap = load(17, "trapezoid", "member");
    trap->member_id = 3;
    trap->definition_id = 4;
    trap->w1_kNpm = 0;
    trap->wmax_kNpm = 5;
    trap->category = "Custom: X";
    auto tri = load(3, "triangle", "member");
    tri->member_id = 3;
    tri->wmax_kNpm = 6;
    tri->direction = "RtoL";
    tri->start = 0;
    tri->category = "";
    auto par = load(4, "parabola", "member");
    par->member_id = 3;
    par->wmax_kNpm = 2;
    par->curvature = "concave_down";
    auto couple = load(6, "moment", "member");
    couple->member_id = 3;
    couple->x = 0.0;  // zero is a position
    couple->M_kNm = 8;
    auto joint_udl = load(8, "udl", "node");
    joint_udl->node_id = 5;
    joint_udl->axis_dir = "right";
    joint_udl->P_kN = 2;
    auto joint_couple = load(9, "moment", "node");
    joint_couple->node_id = 1;
    joint_couple->M_kNm = 3;

    std::vector<std::string> issues;
    const auto out = convert_loads({mid, trap, tri, par, couple, joint_udl, joint_couple}, b.nodes, b.lengths, issues);
    EXPECT_TRUE(issues.empty());
    EXPECT_TRUE(out.warnings.empty());
    EXPECT_EQ(out.member, (std::vector<st::MemberLoad>{
        st::MemberLoad(1, 3, "point", 3.0, std::nullopt, 0.0, -1.0, 10.0, 0, 0, "1", "DL"),
        st::MemberLoad(17, 3, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 5.0, 0.0, "4", "C"),
        st::MemberLoad(3, 3, "linear", 0.0, 6.0, 0.0, -1.0, 0.0, 6.0, 0.0, "3", ""),
        st::MemberLoad(4, 3, "parabolic", 0.0, 6.0, 0.0, -1.0, 0.0, 2.0, 0.0, "4", "DL"),
        st::MemberLoad(6, 3, "moment", 0.0, std::nullopt, 0.0, -1.0, -8.0, 0, 0, "6", "DL"),
    }));
    EXPECT_EQ(out.nodal, (std::vector<st::NodalLoad>{
        st::NodalLoad(8, 5, 2.0, 0.0, 0.0, "8", "DL"),
        st::NodalLoad(9, 1, 0.0, 0.0, -3.0, "9", "DL"),
    }));
}

TEST(CableSpec, MatchesTheDrawnChain) {
    const std::set<std::int64_t> nodes{1, 2, 3, 4, 5};
    const std::vector<std::pair<std::int64_t, std::int64_t>> chain4{{1, 2}, {2, 3}, {3, 4}, {4, 5}};
    auto rec = [](const char* json) { return core::json::parse(json); };
    const auto spec = cable_spec(rec(R"({"kind": "parabolic", "nodes": [1, 2, 3, 4, 5], "sag": 2, "sag_x": 5, "w": 3})"),
                                 nodes, chain4);
    ASSERT_TRUE(spec);
    EXPECT_EQ(*spec, st::CableSpec("parabolic", {1, 2, 3, 4, 5}, 2.0, 5.0, 3.0));
    EXPECT_EQ(cable_spec(rec(R"({"kind": "catenary", "nodes": ["1", 2.0, 3, 4, 5], "sag": "2", "sag_x": 5})"),
                         nodes, chain4)->w(), 0.0);
    struct Case {
        const char* json;
        std::vector<std::pair<std::int64_t, std::int64_t>> members;
    };
    const std::vector<Case> none = {
        {R"({"kind": "Parabolic", "nodes": [1, 2, 3, 4, 5], "sag": 2, "sag_x": 5})", chain4},
        {R"({"kind": "parabolic", "nodes": [1, 2, 3, 4, 5], "sag": 2, "sag_x": 5, "w": ""})", chain4},
        {R"({"kind": "parabolic", "nodes": [1, "x", 3, 4, 5], "sag": 2, "sag_x": 5})", chain4},
        {R"({"kind": "parabolic", "nodes": [1, 2], "sag": 2, "sag_x": 5})", {{1, 2}}},
        {R"({"kind": "parabolic", "nodes": [1, 2, 3, 4, 9], "sag": 2, "sag_x": 5})", chain4},
        {R"({"kind": "parabolic", "nodes": [1, 2, 3, 4, 5], "sag": 2, "sag_x": 5})",
         {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {1, 5}}},
        {R"({"kind": "parabolic", "nodes": [1, 2, 3, 4, 5], "sag": 2, "sag_x": 5})",
         {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 4}}},
        {R"({"kind": "parabolic", "nodes": [1, 2, 3, 4, 5], "sag_x": 5})", chain4},
        {R"([1, 2])", chain4},
    };
    for (const auto& c : none) EXPECT_FALSE(cable_spec(rec(c.json), nodes, c.members)) << c.json;
    // Direction of the members does not matter; three joints are enough.
    EXPECT_TRUE(cable_spec(rec(R"({"kind": "parabolic", "nodes": [1, 2, 3], "sag": -1, "sag_x": 5})"), nodes,
                           {{1, 2}, {3, 2}}));
}

TEST(FromAnalysisDict, BuildsTheModel) {
    AnalysisDict d;
    d.nodes[3] = {6.0, -0.0};
    d.nodes[1] = {0.0, 0.0};
    d.nodes[2] = {3.0, 0.0};
    d.nodes[9] = {9.0, 9.0};
    d.members = {{1, 1, 2}, {2, 2, 3}, {7, 3, 8}};
    d.supports = {{1, "Hinge", 90.0}, {1, "Fixed", 0.0}, {3, " ROLLER ", std::nullopt}, {8, "Fixed", 0.0}};
    d.member_releases.insert_or_assign(1, core::json::parse(R"({"start": true, "end": false})"));
    d.member_releases.insert_or_assign(2, core::json::parse(R"({"i": false, "start": true})"));
    auto on_gone = load(4, "udl", "member");
    on_gone->member_id = 7;
    d.loads = {on_gone};

    Assignments a;
    logic::Material steel(1, "S355", "Steel", 200000, 77);
    auto sec = std::make_shared<logic::Section>(1, "IPE", "custom", core::Value::Map{}, 1000, 1e8);
    a[1] = {steel, sec};
    a[2] = {steel, nullptr};
    Roles roles;
    roles.insert_or_assign(2, "truss");

    const auto m = from_analysis_dict(d, a, roles, "auto");
    ASSERT_EQ(m->nodes().size(), 4u);
    EXPECT_EQ(m->nodes()[0].id(), 1);
    EXPECT_FALSE(std::signbit(m->nodes()[2].y()));
    ASSERT_EQ(m->members().size(), 2u);
    const auto& m1 = m->members()[0];
    EXPECT_TRUE(m1.release_i());
    EXPECT_FALSE(m1.release_j());
    EXPECT_EQ(*m1.E(), 2.0e8);
    EXPECT_EQ(*m1.A(), 1.0e-3);
    EXPECT_DOUBLE_EQ(*m1.I(), 1.0e-4);
    EXPECT_EQ(m1.section_name(), "IPE");
    const auto& m2 = m->members()[1];
    EXPECT_FALSE(m2.release_i());
    EXPECT_EQ(m2.role(), "truss");
    EXPECT_FALSE(m2.A());
    EXPECT_EQ(m->supports(), (std::vector<st::Support>{st::Support(1, "pin", 90.0), st::Support(3, "roller", 90.0)}));
    EXPECT_FALSE(m->declared_type());
    EXPECT_EQ(m->input_issues(), (std::vector<std::string>{
        "Load 4 is applied to a member that does not exist (member #7). Delete or re-apply the load."}));

    const auto empty = from_analysis_dict(AnalysisDict{}, {}, {}, "Auto");
    EXPECT_TRUE(empty->nodes().empty());
    EXPECT_EQ(empty->declared_type(), "Auto");
    EXPECT_EQ(empty->load_case_name(), "Current basic load case");
    EXPECT_FALSE(empty->cable());
}

}  // namespace
