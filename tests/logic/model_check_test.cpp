// The model check: report layout, geometry and support checks, structure
// type and stability, load checks, summaries, input normalisation.
#include "logic/model_check.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/cancel.hpp"
#include "core/errors.hpp"
#include "core/json.hpp"
#include "logic/stores.hpp"

namespace {

using namespace logic;
using core::Value;
using Texts = std::vector<std::string>;

Value json(const char* text) { return core::json::parse(text); }

Texts texts(const Value& list) {
    Texts out;
    for (const auto& v : list.as_list()) out.push_back(v.as_text());
    return out;
}

// Each of `issues` and `warnings` is among the check's own.
void expect_found(const Value& r, const Texts& issues, const Texts& warnings) {
    for (const auto& [key, wanted] : {std::pair{"issues", &issues}, std::pair{"warnings", &warnings}}) {
        const Texts found = texts(r.get(key));
        for (const auto& t : *wanted) {
            EXPECT_NE(std::find(found.begin(), found.end(), t), found.end()) << t << "\n" << r.get(key).repr();
        }
    }
}

LoadPtr point_on(std::int64_t id, std::int64_t member, std::optional<double> x, double P = 10) {
    auto l = std::make_shared<Load>(id, "point", "member");
    l->member_id = member;
    l->x = x;
    l->P_kN = P;
    l->axis_dir = "down";
    return l;
}

// A 6 m beam, joints 1 and 2, one member; pin and roller.
const char* BEAM_POINTS = R"({"1": [0, 0], "2": [6, 0]})";
const char* BEAM_MEMBERS = R"({"1": [1, 2]})";
const char* PIN_ROLLER = R"([[1, "Hinge", 90], [2, "Roller", 90]])";

class ModelCheck : public ::testing::Test {
protected:
    void SetUp() override { reset_stores(); }
    void TearDown() override { reset_stores(); }
};

TEST_F(ModelCheck, EmptyModelGivesTheFourIssuesInOrder) {
    const Value r = check_model(Value::Map{}, Value::Map{}, Value::List{}, {});
    EXPECT_EQ(r.as_map().keys(), (Texts{"passed", "structure_type", "issues", "warnings", "summary", "stability",
                                        "classification", "can_analyze"}));
    EXPECT_EQ(r.get("stability").as_map().keys(),
              (Texts{"status", "determinacy", "geometry", "supports_summary", "loads_summary", "materials_summary",
                     "notes"}));
    EXPECT_EQ(r.get("classification").as_map().keys(),
              (Texts{"type", "configuration", "stability", "static_condition", "degree", "external_degree",
                     "internal_degree", "spans"}));
    EXPECT_EQ(r.get("stability").get("determinacy").as_map().keys(),
              (Texts{"m", "r", "j", "h", "degree", "external_degree", "internal_degree", "condition", "expr"}));
    const Texts four{std::string(check_text::NO_NODES), std::string(check_text::NO_MEMBERS),
                     std::string(check_text::NO_SUPPORTS), std::string(check_text::NO_LOADS)};
    EXPECT_EQ(texts(r.get("issues")), four);
    EXPECT_TRUE(r.get("warnings").as_list().empty());
    EXPECT_EQ(r.get("passed"), Value(false));
    EXPECT_EQ(r.get("structure_type"), Value("unknown"));
    EXPECT_EQ(r.get("classification").get("type"), Value("unknown"));
    EXPECT_EQ(r.get("stability").get("status"), Value("Unstable"));
    EXPECT_EQ(r.get("summary").as_text(), four[0] + "; " + four[1] + "; " + four[2] + "; " + four[3]);
    EXPECT_EQ(r.get("can_analyze"), Value(false));
    EXPECT_EQ(r.get("stability").get("loads_summary").as_text(), "Total 0; by type {}; by scope {}");
    EXPECT_EQ(r.get("stability").get("geometry").repr(), "{'span': 0.0, 'height': 0.0, 'base_width': 0.0}");
}

TEST_F(ModelCheck, LoadedSimplySupportedBeamIsReady) {
    const Value r = check_model(json(BEAM_POINTS), json(BEAM_MEMBERS), json(PIN_ROLLER), {point_on(1, 1, 3.0)});
    EXPECT_EQ(r.get("summary"), Value("Good for Analysis"));
    EXPECT_EQ(r.get("passed"), Value(true));
    EXPECT_EQ(r.get("structure_type"), Value("beam"));
    EXPECT_EQ(r.get("stability").get("status"), Value("Stable"));
    EXPECT_EQ(r.get("classification").get("static_condition"), Value("Statically Determinate"));
    EXPECT_EQ(r.get("classification").get("configuration"), Value("Single-Span Beam"));
    EXPECT_EQ(r.get("classification").get("spans"), Value(1));
    EXPECT_EQ(r.get("can_analyze"), Value(true));
    EXPECT_EQ(r.get("stability").get("supports_summary"), Value("Total 2; types: ['Hinge', 'Roller']"));
    EXPECT_EQ(r.get("stability").get("loads_summary"),
              Value("Total 1; by type {'point': 1}; by scope {'member': 1}"));
    // The report belongs to the caller: it can be extended.
    Value copy = r;
    copy["elastic_property_issues"] = Value::List{};
    EXPECT_EQ(copy.as_map().keys().back(), "elastic_property_issues");
}

TEST_F(ModelCheck, BeamOnTwoRollersIsUnstable) {
    const Value r = check_model(json(BEAM_POINTS), json(BEAM_MEMBERS), json(R"([[1, "Roller", 90], [2, "Roller", 90]])"),
                                {point_on(1, 1, 3.0)});
    // The classifier's own reason becomes the issue.
    EXPECT_EQ(texts(r.get("issues")),
              Texts{"The supports do not prevent the structure from sliding in the horizontal direction."});
    EXPECT_EQ(r.get("passed"), Value(false));
    EXPECT_EQ(r.get("stability").get("status"), Value("Unstable"));
    EXPECT_EQ(r.get("classification").get("static_condition"), Value("Too Few Supports or Members (1 Short)"));
    EXPECT_EQ(r.get("can_analyze"), Value(false));
}

// A two-span beam whose second member ends 1 µm past its far joint: the
// drawing-to-model conversion leaves that member out, and what is left (the
// first span on a pin and a roller) would check as good.  The member left
// out blocks the analysis and is named first.
TEST_F(ModelCheck, MemberWithAnEndOnNoJointBlocksTheAnalysis) {
    Value r = check_model(json(R"({"1": [0, 0], "2": [5, 0], "3": [10, 0]})"), json(BEAM_MEMBERS),
                          json(R"([[1, "Hinge", 90], [2, "Roller", 90], [3, "Roller", 90]])"),
                          {point_on(1, 1, 2.5)});
    const Texts before = texts(r.get("issues"));
    add_unjoined_member_issues(r, {2});
    const std::string named =
        "Member 2 has an end that lies on no joint, so it is not part of the model. Move the end onto a joint "
        "or delete the member.";
    Texts expected{named};
    expected.insert(expected.end(), before.begin(), before.end());
    EXPECT_EQ(texts(r.get("issues")), expected);
    EXPECT_EQ(r.get("passed"), Value(false));
    EXPECT_EQ(r.get("can_analyze"), Value(false));
    EXPECT_EQ(r.get("summary").as_text().substr(0, named.size()), named);
    // Nothing left out: the report stays as it was.
    Value good = check_model(json(BEAM_POINTS), json(BEAM_MEMBERS), json(PIN_ROLLER), {point_on(1, 1, 3.0)});
    const Value kept = good;
    add_unjoined_member_issues(good, {});
    EXPECT_EQ(good, kept);
    EXPECT_EQ(good.get("can_analyze"), Value(true));
}

// Each row: a model, the texts expected among its issues or warnings.
TEST_F(ModelCheck, GeometryAndSupportMessages) {
    struct Case {
        const char* name;
        const char* points;
        const char* members;
        const char* supports;
        Texts issues;
        Texts warnings;
    };
    const std::vector<Case> cases = {
        {"invalid reference", R"({"1": [0, 0], "2": [4, 0]})", R"({"1": [1, 2], "4": [1, 9]})", PIN_ROLLER,
         {"Member 4 references invalid node index(es): 1->9. Ensure both nodes exist.",
          "Model has multiple disconnected parts. Nodes not connected: [9]. Connect components or analyze "
          "separately."},
         {}},
        {"identical ends", R"({"1": [0, 0], "3": [4, 0]})", R"({"1": [1, 3], "5": [3, 3]})",
         R"([[1, "Hinge", 90], [3, "Roller", 90]])",
         {"Member 5 has identical start/end node (3). Split or remove zero-length member."}, {}},
        {"zero length and coincidence", R"({"1": [2.5, -1], "2": [2.5, -1], "3": [6, -1]})",
         R"({"6": [2, 1], "7": [1, 3]})", R"([[1, "Hinge", 90], [3, "Roller", 90]])",
         {"Member 6 has zero length at node 2. Move or delete."},
         {"Node 2 coincident with node 1 at (2.5000, -1.0000). Consider merging."}},
        {"disconnected", R"({"0": [0, 0], "1": [1, 0], "2": [2, 0], "3": [3, 0]})", R"({"1": [0, 1], "2": [2, 3]})",
         R"([[0, "Hinge", 90], [3, "Roller", 90]])",
         {"Model has multiple disconnected parts. Nodes not connected: [2, 3]. Connect components or analyze "
          "separately."},
         {}},
        {"isolated", R"({"1": [0, 0], "2": [4, 0], "5": [9, 9]})", BEAM_MEMBERS, PIN_ROLLER, {},
         {"Isolated nodes without members: [5]. Delete or connect as needed."}},
        {"X without a joint", R"({"1": [0, 0], "2": [4, 4], "3": [0, 4], "4": [4, 0]})",
         R"({"1": [1, 2], "2": [3, 4]})", R"([[1, "Hinge", 90], [4, "Roller", 90]])",
         {"Model has multiple disconnected parts. Nodes not connected: [3, 4]. Connect components or analyze "
          "separately."},
         {"Members 1 and 2 cross without a node at intersection. Add a node to connect or adjust geometry."}},
        {"support at missing joint and repeats", BEAM_POINTS, BEAM_MEMBERS,
         R"([[3, "Hinge", 90], [3, "Roller", 90], [5, "Roller", 0], [5, "Roller", 0], [3, "Roller", 0],
             [1, "Hinge", 90], [2, "Roller", 90]])",
         {"Support at node index 3 does not reference an existing node.",
          "Support at node index 5 does not reference an existing node."},
         {"Multiple supports at nodes [3, 5]. Verify this is intentional."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Value r = check_model(json(c.points), json(c.members), json(c.supports), {point_on(1, 1, 1.0)});
        expect_found(r, c.issues, c.warnings);
    }
}

// The main window's check names what exists as the drawing does: joints
// and members by their letters, loads by their library number.  What does
// not exist (a member id a load points at, a support's missing joint)
// keeps its id, since there is nothing else to call it.
TEST_F(ModelCheck, TextsNameWhatExistsByTheGivenNames) {
    const std::map<std::int64_t, std::string> joints{{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}, {5, "E"}};
    const std::map<std::int64_t, std::string> members{{1, "AB"}, {2, "CD"}, {6, "BE"}};
    CheckNames names;
    names.joint = [&](std::int64_t id) { return joints.at(id); };
    names.member = [&](std::int64_t id) { return members.at(id); };
    names.load = [](const Load& l) { return std::to_string(l.library_number()); };
    auto numbered = [](LoadPtr l, std::int64_t library_number) {
        l->definition_id = library_number;
        return l;
    };
    struct Case {
        const char* name;
        const char* points;
        const char* members;
        LoadPtr load;
        Texts issues;
        Texts warnings;
    };
    // An X of AB and CD with no joint where they cross; E sits on B.
    const char* x_points = R"({"1": [0, 0], "2": [4, 4], "3": [0, 4], "4": [4, 0], "5": [4, 4]})";
    const std::vector<Case> cases = {
        {"crossing, coincident, unconnected", x_points, R"({"1": [1, 2], "2": [3, 4]})",
         numbered(point_on(9, 2, 1.0), 3),
         {"Model has multiple disconnected parts. Nodes not connected: [C, D]. Connect components or analyze "
          "separately."},
         {"Node E coincident with node B at (4.0000, 4.0000). Consider merging.",
          "Isolated nodes without members: [E]. Delete or connect as needed.",
          "Members AB and CD cross without a node at intersection. Add a node to connect or adjust geometry."}},
        {"zero length", x_points, R"({"1": [1, 2], "6": [2, 5]})", numbered(point_on(9, 1, 1.0), 3),
         {"Member BE has zero length at node B. Move or delete."}, {}},
        {"load off its member", x_points, R"({"1": [1, 2]})", numbered(point_on(9, 1, 7.0), 3),
         {"Point load #3 on member AB has x=7.000 outside member length 5.657 m."}, {}},
        {"load on a missing member", x_points, R"({"1": [1, 2]})", numbered(point_on(9, 7, 1.0), 3),
         {"Load #3 targets missing/invalid member id 7.",
          "Point load #3 on member 7 has x=1.000 outside member length 0.000 m."},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Value r = check_model(to_points(json(c.points)), to_members(json(c.members)),
                                    {{1, "Hinge", 90.0}, {2, "Roller", 90.0}}, {c.load}, std::nullopt, {}, names);
        expect_found(r, c.issues, c.warnings);
    }
    // A member left out of the model, and a member without properties.
    Value r = check_model(to_points(json(BEAM_POINTS)), to_members(json(BEAM_MEMBERS)),
                          {{1, "Hinge", 90.0}, {2, "Roller", 90.0}}, {point_on(1, 1, 3.0)}, std::nullopt, {}, names);
    add_unjoined_member_issues(r, {2}, names);
    EXPECT_EQ(texts(r.get("issues")).at(0).substr(0, 40), "Member CD has an end that lies on no joi");
    EXPECT_EQ(property_assignment_issues({6}, names.member),
              (Texts{"Member BE has no material assignment.", "Member BE has no section assignment."}));
}

TEST_F(ModelCheck, CoincidenceGridAndNonFiniteCoordinates) {
    // Keys round x·1e6 half to even: 0.4 → 0, 0.6 → 1.
    PointMap P;
    P[1] = {0.0, 0.0};
    P[2] = {0.0000004, 0.0};
    P[3] = {0.0000006, 0.0};
    P[4] = {-0.0, 5.0};
    P[5] = {0.0, 5.0};
    P[6] = {std::nan(""), 1.0};
    P[7] = {std::nan(""), 1.0};
    MemberMap M;
    M[1] = {1, 3};
    M[2] = {6, 7};
    M[3] = {4, 2};
    const Value r = check_model(P, M, {{1, "Fixed", 0.0}}, {});
    const Texts warnings = texts(r.get("warnings"));
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [](const std::string& w) { return w.find("coincident") != std::string::npos; }),
              2);
    EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                        "Node 2 coincident with node 1 at (0.0000, 0.0000). Consider merging."),
              warnings.end());
    EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                        "Node 5 coincident with node 4 at (0.0000, 5.0000). Consider merging."),
              warnings.end());
}

TEST_F(ModelCheck, LoadMessages) {
    // Load 5 on member 1 of length 4.
    const char* points = R"({"1": [0, 0], "2": [4, 0], "3": [8, 0]})";
    const char* members = R"({"1": [1, 2], "2": [2, 3]})";
    const char* supports = R"([[1, "Hinge", 90], [2, "Roller", 90], [3, "Roller", 90]])";
    auto make = [](const char* type, const char* scope, std::function<void(Load&)> edit) {
        auto l = std::make_shared<Load>(5, type, scope);
        l->member_id = 1;
        l->axis_dir = "down";
        edit(*l);
        return l;
    };
    struct Case {
        const char* name;
        LoadPtr load;
        Texts issues;
        Texts warnings;
    };
    const std::vector<Case> cases = {
        {"x within tolerance", make("point", "member", [](Load& l) { l.P_kN = 1; l.x = 4.0000005; }), {}, {}},
        {"x past the end", make("point", "member", [](Load& l) { l.P_kN = 1; l.x = 4.00001; }),
         {"Point load #5 on member 1 has x=4.000 outside member length 4.000 m."}, {}},
        {"x before the start", make("point", "member", [](Load& l) { l.P_kN = 1; l.x = -0.001; }),
         {"Point load #5 on member 1 has x=-0.001 outside member length 4.000 m."}, {}},
        {"missing member", make("point", "member", [](Load& l) { l.P_kN = 1; l.member_id = 7; l.x = 2; }),
         {"Load #5 targets missing/invalid member id 7.",
          "Point load #5 on member 7 has x=2.000 outside member length 0.000 m."},
         {}},
        {"no member id", make("point", "member", [](Load& l) { l.P_kN = 1; l.member_id.reset(); l.x = 0; }),
         {"Load #5 targets missing/invalid member id None."}, {}},
        {"point without magnitude or x", make("point", "member", [](Load&) {}),
         {"Point load #5 missing magnitude (kN). Specify P_kN.",
          "Point load #5 on member 1 missing distance x along member (m)."},
         {}},
        {"moment without x", make("moment", "member", [](Load& l) { l.M_kNm = 2; l.axis_dir.reset(); }),
         {"Moment load #5 on member 1 needs a distance x from the member start."}, {}},
        {"moment without magnitude", make("moment", "member", [](Load& l) { l.x = 1; }),
         {"Moment load #5 missing magnitude (kN.m). Specify M_kNm."}, {}},
        {"triangle", make("triangle", "member", [](Load&) {}),
         {"Triangular load #5 missing wmax (kN/m). Specify wmax_kNpm.",
          "Triangular load #5 missing direction (LtoR/RtoL)."},
         {}},
        {"triangle lower case", make("triangle", "member", [](Load& l) { l.wmax_kNpm = 1; l.direction = "ltor"; }),
         {"Triangular load #5 missing direction (LtoR/RtoL)."}, {}},
        {"trapezoid", make("trapezoid", "member", [](Load& l) { l.w1_kNpm = 1; }),
         {"Trapezoidal load #5 missing w1/w2 (kN/m). Specify both."}, {}},
        {"udl", make("udl", "member", [](Load&) {}), {"UDL load #5 missing w (kN/m). Specify w_kNpm."}, {}},
        {"udl zero is a magnitude", make("UDL", "member", [](Load& l) { l.w_kNpm = 0; }), {}, {}},
        {"parabola", make("parabola", "member", [](Load&) {}),
         {"Parabolic load #5 missing wmax (kN/m). Specify wmax_kNpm."}, {}},
        {"no direction", make("udl", "member", [](Load& l) { l.w_kNpm = 1; l.axis_dir = " down"; }), {},
         {"Load #5 direction not set. Specify angle (global/local) or axis direction."}},
        {"local angle without local mode",
         make("udl", "member", [](Load& l) { l.w_kNpm = 1; l.axis_dir.reset(); l.ref_mode = "global"; l.angle_local_deg = 30; }),
         {}, {"Load #5 direction not set. Specify angle (global/local) or axis direction."}},
        {"angle_deg 0 counts", make("udl", "member", [](Load& l) { l.w_kNpm = 1; l.axis_dir.reset(); l.angle_deg = 0; }),
         {}, {}},
        {"udl at a joint", make("udl", "node", [](Load& l) { l.w_kNpm = 1; l.node_id = 1; }),
         {"Distributed load #5 must be applied to a valid member."}, {}},
        {"span past the end", make("udl", "member", [](Load& l) { l.w_kNpm = 1; l.start = 5; }),
         {"Load #5 span [5.000, 4.000] m exceeds member length 4.000 m.",
          "Load #5 has end < start (start=5.000, end=4.000). Swap or correct values."},
         {}},
        {"reversed", make("udl", "member", [](Load& l) { l.w_kNpm = 1; l.start = 3; l.end = 1; }),
         {"Load #5 has end < start (start=3.000, end=1.000). Swap or correct values."}, {}},
        {"order tolerance", make("udl", "member", [](Load& l) { l.w_kNpm = 1; l.start = 2; l.end = 2 - 5e-10; }), {}, {}},
        {"scope case", make("udl", "Member", [](Load& l) { l.w_kNpm = 1; }),
         {"Load #5 has invalid scope: Member.", "Distributed load #5 must be applied to a valid member."}, {}},
        {"missing joint", make("point", "node", [](Load& l) { l.P_kN = 1; l.node_id = 9; }),
         {"Load #5 targets missing/invalid node id 9."}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Value r = check_model(json(points), json(members), json(supports), {c.load});
        EXPECT_EQ(texts(r.get("issues")), c.issues);
        EXPECT_EQ(texts(r.get("warnings")), c.warnings);
    }
}

TEST_F(ModelCheck, MemberTypesAndSettledType) {
    EXPECT_EQ(classify_structure_member_types(Texts{" Beam", "FRAME"}),
              (MemberTypeRecord{"frame", "Frame", true, ""}));
    EXPECT_EQ(classify_structure_member_types(Texts{"truss", "frame", "truss"}).type, "truss_frame");
    EXPECT_EQ(classify_structure_member_types(Texts{"column", ""}), MemberTypeRecord{});
    EXPECT_EQ(classify_structure_member_types(std::nullopt), MemberTypeRecord{});

    // Joint 2 carries three member ends (one member starts and ends there).
    PointMap P = to_points(json(R"({"1": [0, 0], "2": [4, 0], "3": [8, 0]})"));
    MemberMap M = to_members(json(R"({"1": [1, 2], "2": [2, 3], "3": [2, 2]})"));
    const SupportList S = to_supports(json(PIN_ROLLER));
    const Value beam = check_model(P, M, S, {point_on(1, 1, 1.0)});
    ASSERT_EQ(beam.get("structure_type"), Value("beam"));
    const Texts issues = texts(beam.get("issues"));
    EXPECT_EQ(std::count(issues.begin(), issues.end(), std::string(check_text::BEAM_BRANCHES)), 1);
    const Value tagged = check_model(P, M, S, {point_on(1, 1, 1.0)}, Texts{"beam", "beam", "beam"});
    const Texts tagged_issues = texts(tagged.get("issues"));
    EXPECT_EQ(std::count(tagged_issues.begin(), tagged_issues.end(), std::string(check_text::BEAM_BRANCHES)), 0);

    // Beam and truss tags: one issue, type invalid, the classifier still runs.
    const Value mixed = check_model(json(BEAM_POINTS), json(BEAM_MEMBERS), json(PIN_ROLLER), {point_on(1, 1, 1.0)},
                                    Texts{"beam", "truss"});
    EXPECT_EQ(texts(mixed.get("issues")).front(), check_text::BEAM_TRUSS);
    EXPECT_EQ(mixed.get("structure_type"), Value("invalid"));
    EXPECT_EQ(mixed.get("classification").get("configuration"), Value("Invalid Beam + Truss Combination"));

    // A truss with a load on a member: one warning; a truss-frame never.
    const Value truss = check_model(json(BEAM_POINTS), json(BEAM_MEMBERS), json(PIN_ROLLER), {point_on(1, 1, 1.0)},
                                    Texts{"truss"});
    EXPECT_EQ(texts(truss.get("warnings")), Texts{std::string(check_text::TRUSS_MEMBER_LOADS)});
    EXPECT_EQ(truss.get("classification").get("configuration"), Value("Plane Truss"));
    const Value tf = check_model(json(BEAM_POINTS), json(BEAM_MEMBERS), json(PIN_ROLLER), {point_on(1, 1, 1.0)},
                                 Texts{"truss", "frame"});
    EXPECT_TRUE(tf.get("warnings").as_list().empty());
    EXPECT_EQ(tf.get("classification").get("configuration"), Value("Combined Truss + Frame"));
}

TEST_F(ModelCheck, ConfigurationsGeometryAndSummaries) {
    struct Case {
        const char* supports;
        const char* members;
        const char* label;
    };
    const char* three = R"({"1": [0, 0], "2": [4, 0], "3": [8, 0], "4": [12, 0]})";
    for (const Case& c : std::vector<Case>{
             {R"([[1, "Fixed", 0], [2, "FIXED", 0]])", R"({"1": [1, 2]})", "Fixed-Fixed Single-Span Beam"},
             {R"([[1, "Fixed", 0], [2, "Roller", 90]])", R"({"1": [1, 2]})", "Cantilever or Propped Cantilever Beam"},
             {R"([[1, "Hinge", 90], [2, "Roller", 90]])", R"({"1": [1, 2]})", "Single-Span Beam"},
             {R"([[1, "Fixed", 0], [4, "Fixed", 0]])", R"({"1": [1, 2], "2": [2, 3], "3": [3, 4]})",
              "Continuous Beam (3 spans)"}}) {
        const Value r = check_model(json(three), json(c.members), json(c.supports), {point_on(1, 1, 1.0)}, Texts{"beam"});
        EXPECT_EQ(r.get("classification").get("configuration"), Value(c.label)) << c.label;
    }
    auto lateral = point_on(1, 1, 1.0);
    lateral->axis_dir = "LEFT";
    const Value sway = check_model(json(three), json(R"({"1": [1, 2]})"), json(PIN_ROLLER), {lateral}, Texts{"frame"});
    EXPECT_EQ(sway.get("classification").get("configuration"), Value("Potential-Sway Rigid Frame"));

    // Joints (0,0), (4,3), (10,0): span 10, height 3; supports first and last → base 10.
    const char* tri = R"({"1": [0, 0], "2": [4, 3], "3": [10, 0]})";
    const char* tri_members = R"({"1": [1, 2], "2": [2, 3]})";
    auto geometry = [&](const char* supports) {
        return check_model(json(tri), json(tri_members), json(supports), {}).get("stability").get("geometry").repr();
    };
    EXPECT_EQ(geometry(R"([[1, "Hinge", 90], [3, "Roller", 90]])"), "{'span': 10.0, 'height': 3.0, 'base_width': 10.0}");
    EXPECT_EQ(geometry(R"([[2, "Fixed", 0]])"), "{'span': 10.0, 'height': 3.0, 'base_width': 0.0}");
    EXPECT_EQ(geometry("[]"), "{'span': 10.0, 'height': 3.0, 'base_width': 10.0}");

    // Materials: own assignments only.
    assign_material_to_members(1, {1, 2, 99});
    stores().member_section.insert_or_assign(3, 1);
    const Value r = check_model(json(three), json(R"({"1": [1, 2], "2": [2, 3], "3": [3, 4]})"), json(PIN_ROLLER), {});
    EXPECT_EQ(r.get("stability").get("materials_summary"), Value("Members with material: 2/3"));
}

// Off the UI thread the check reads no store when told which members have
// a material, and stops under a cancelled token instead of answering: a
// cancel that the classifier's stability test takes for instability never
// becomes a report of an unstable structure.
TEST_F(ModelCheck, OnAWorkerItReadsNoStoreAndStopsWhenCancelled) {
    const PointMap P = to_points(json(R"({"1": [0, 0], "2": [6, 0], "3": [12, 0]})"));
    const MemberMap M = to_members(json(R"({"1": [1, 2], "2": [2, 3]})"));
    const SupportList S = to_supports(json(PIN_ROLLER));
    const std::vector<LoadPtr> loads{point_on(1, 1, 3.0)};
    assign_material_to_members(1, {1, 2});
    const Value told = check_model(P, M, S, loads, std::nullopt, {}, {}, [](std::int64_t id) { return id == 2; });
    EXPECT_EQ(told.get("stability").get("materials_summary"), Value("Members with material: 1/2"));
    EXPECT_EQ(check_model(P, M, S, loads).get("stability").get("materials_summary"),
              Value("Members with material: 2/2"));

    // The stages at which the token answers "cancelled" from then on.
    for (const char* stage : {check_text::STAGE_GEOMETRY, check_text::STAGE_STRUCTURE, check_text::STAGE_LOADS}) {
        SCOPED_TRACE(stage);
        core::cancel::Token token;
        const core::cancel::Token* watched = &token;
        token.also_when([watched, stage] {
            const char* now = watched->stage_text();
            return now != nullptr && std::string_view(now) == stage;
        });
        const core::cancel::Scope scope(token);
        EXPECT_THROW(check_model(P, M, S, loads), core::Cancelled);
    }
}

TEST(ModelCheckInput, Normalisation) {
    EXPECT_EQ(Value(static_cast<std::int64_t>(to_points(json(R"({"3": [0, 0], "4": ["1.5", "2"]})")).size())), Value(2));
    const PointMap p = to_points(json(R"({"3": [0, 0], "4": ["1.5", "2"], "2.5": [1, 1], "7": {"x": 1},
                                         "8": {"x": 1, "y": "3e2"}, "9": [1, 2, 3]})"));
    EXPECT_EQ(p.keys(), (std::vector<std::int64_t>{3, 4, 8, 9}));
    EXPECT_EQ(p.at(4), std::make_pair(1.5, 2.0));
    EXPECT_EQ(p.at(8), std::make_pair(1.0, 300.0));
    EXPECT_EQ(p.at(9), std::make_pair(1.0, 2.0));
    EXPECT_EQ(to_points(json("[[0, 0], [5, 0]]")).at(1), std::make_pair(5.0, 0.0));
    EXPECT_THROW(to_points(json("[[0, 0, 0]]")), core::ValueError);
    EXPECT_THROW(to_members(json(R"([[0, "2.0"]])")), core::ValueError);
    EXPECT_THROW(to_points(Value()), core::TypeError);

    const MemberMap m = to_members(json(R"({"7": {"start_point_id": 0, "end_point_id": 2},
                                           "8": {"start_point_id": 0, "start_id": 0, "end": 2},
                                           "9": {"i": 1, "j": 2.7}, "10": [3, 3]})"));
    EXPECT_EQ(m.keys(), (std::vector<std::int64_t>{8, 9, 10}));
    EXPECT_EQ(m.at(8), std::make_pair(std::int64_t{0}, std::int64_t{2}));
    EXPECT_EQ(m.at(9), std::make_pair(std::int64_t{1}, std::int64_t{2}));

    EXPECT_EQ(to_supports(json(R"([["3", "Roller"], [3], [4, "Roller", 45, "extra"], [5, "Hinge", "x"]])")),
              (SupportList{{3, "Roller", 0.0}, {4, "Roller", 45.0}}));
    EXPECT_EQ(to_supports(json(R"({"a": {"node_id": 2, "angle_deg": 0, "angle": 45}, "b": {"node": 2, "kind": "pin"}})")),
              (SupportList{{2, "", 45.0}, {2, "pin", 0.0}}));
    EXPECT_EQ(validate_model(Value::Map{}, json("[[0, 1]]"), Value::List{}), Texts{"No points defined."});
    EXPECT_EQ(validate_model(Value::Map{}, Value::Map{}, Value::List{}),
              (Texts{"No points defined.", "No members defined."}));
}

}  // namespace
