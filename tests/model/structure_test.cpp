#include "model/structure.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <concepts>
#include <type_traits>
#include <limits>
#include <unordered_set>

#include "core/errors.hpp"

using namespace model::structure;

namespace {

// Records of different kinds cannot even be compared, and no field can be
// changed through a record.
static_assert(!std::equality_comparable_with<Node, NodalLoad>);
static_assert(!std::equality_comparable_with<Member, MemberLoad>);
static_assert(!std::is_assignable_v<decltype(std::declval<Node&>().x()), double>);
static_assert(!std::is_assignable_v<decltype(std::declval<Member&>().E()), double>);
static_assert(!std::is_assignable_v<decltype(std::declval<Support&>().released()),
                                    std::set<std::string>>);
static_assert(!std::is_assignable_v<decltype(std::declval<StructuralModel&>().nodes()),
                                    std::vector<Node>>);

// --- records -----------------------------------------------------------------

TEST(Records, DefaultsOfOptionalFields) {
    const MemberLoad ml(1, 2, "point", 1.5);
    EXPECT_FALSE(ml.b().has_value());
    EXPECT_EQ(ml.dx(), 0.0);
    EXPECT_EQ(ml.dy(), -1.0);
    EXPECT_EQ(ml.p(), 0.0);
    EXPECT_EQ(ml.w1(), 0.0);
    EXPECT_EQ(ml.w2(), 0.0);
    EXPECT_EQ(ml.label(), "");
    EXPECT_EQ(ml.case_(), "");

    const Support s(3, "pin");
    EXPECT_EQ(s.angle_deg(), 90.0);
    EXPECT_TRUE(s.released().empty());

    const Member m(1, 1, 2);
    EXPECT_EQ(m.role(), "auto");
    EXPECT_FALSE(m.release_i());
    EXPECT_FALSE(m.release_j());
    EXPECT_FALSE(m.E() || m.A() || m.I());
    EXPECT_EQ(m.section_name(), "");
    EXPECT_EQ(m.material_name(), "");

    const NodalLoad nl(1, 4);
    EXPECT_EQ(nl.fx(), 0.0);
    EXPECT_EQ(nl.fy(), 0.0);
    EXPECT_EQ(nl.mz(), 0.0);

    const CableSpec c("parabolic", {1, 2, 3}, 2.0, 5.0);
    EXPECT_EQ(c.w(), 0.0);
}

TEST(Records, ConstructionStoresCodesAndValuesUnchecked) {
    const Support s(99, "Fixed", -30.0, {"whatever"});
    EXPECT_EQ(s.kind(), "Fixed");
    EXPECT_EQ(s.angle_deg(), -30.0);
    const Member m(1, 5, 5, "weird", true, false, -1.0, 0.0, 0.0);
    EXPECT_EQ(*m.E(), -1.0);
    EXPECT_EQ(*m.A(), 0.0);  // present but zero stays distinct from absent
    EXPECT_TRUE(m.A().has_value());
}

struct ComponentsCase {
    const char* kind;
    std::set<std::string> released;
    std::vector<std::string> expected;
};

TEST(Records, SupportComponents) {
    const std::vector<ComponentsCase> cases = {
        {"fixed", {}, {"Rx", "Ry", "Mz"}},
        {"pin", {}, {"Rx", "Ry"}},
        {"roller", {}, {"Rn"}},
        {"link", {}, {"Rn"}},
        {"cable", {}, {"Rn"}},
        {"fixed", {"Mz"}, {"Rx", "Ry"}},
        {"fixed", {"Rx"}, {"Ry", "Mz"}},
        {"fixed", {"Ry", "Rx"}, {"Mz"}},
        {"roller", {"Rn"}, {}},
        {"pin", {"Mz"}, {"Rx", "Ry"}},
        {"hinge", {}, {"Rn"}},
        {"Fixed", {}, {"Rn"}},
        {"", {}, {"Rn"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Support(1, c.kind, 90.0, c.released).components(), c.expected)
            << "kind " << c.kind;
    }
}

TEST(Records, ReactionComponentsIgnoresReleases) {
    const std::vector<std::pair<const char*, int>> cases = {
        {"fixed", 3}, {"pin", 2}, {"roller", 1}, {"link", 1},
        {"cable", 1}, {"hinge", 1}, {"Fixed", 1}, {"PIN", 1},
    };
    for (const auto& [kind, n] : cases) EXPECT_EQ(reaction_components(kind), n) << kind;
    const Support roller(1, "roller", 90.0, {"Rn"});
    EXPECT_TRUE(roller.components().empty());
    EXPECT_EQ(reaction_components(roller.kind()), 1);
}

// One reading of a support's name for the model, the canvas, the sidebar and
// the project reader: a known name (any case, blanks around it) gives its
// kind; "Pinned" and the like are no name, and the model's reading of them
// is the first key inside, else a roller.
TEST(Records, SupportNamesHaveOneReading) {
    struct Case {
        std::string_view name;
        std::optional<std::string> named;
        std::string model;
    };
    const std::vector<Case> cases = {
        {"Fixed", "fixed", "fixed"},   {"Hinge", "pin", "pin"},        {"Roller", "roller", "roller"},
        {"Link", "link", "link"},      {"Cable", "cable", "cable"},    {" hinge\t", "pin", "pin"},
        {"PIN", "pin", "pin"},         {"fixed", "fixed", "fixed"},    {"Pinned", std::nullopt, "pin"},
        {"pinned", std::nullopt, "pin"}, {"Hinged", std::nullopt, "pin"}, {"Magnet", std::nullopt, "roller"},
        {"", std::nullopt, "roller"},  {"Fixed Roller", std::nullopt, "fixed"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(support_kind_named(c.name), c.named) << c.name;
        EXPECT_EQ(support_kind_of(c.name), c.model) << c.name;
        // Wherever a name is known, both readings agree.
        if (c.named) { EXPECT_EQ(*c.named, support_kind_of(c.name)) << c.name; }
    }
}

TEST(Records, HasEIAndHasEA) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::optional<double> E, A, I;
        bool ei, ea;
    };
    const std::vector<Case> cases = {
        {2e8, std::nullopt, std::nullopt, false, false},
        {2e8, 0.01, 0.0, false, true},
        {2e8, 0.0, 1e-4, true, false},
        {-2e8, 0.01, 1e-4, false, false},
        {2e8, 0.01, 1e-4, true, true},
        {std::nullopt, 0.01, 1e-4, false, false},
        {nan, 0.01, 1e-4, false, false},
        {2e8, nan, nan, false, false},
        {0.0, 0.01, 1e-4, false, false},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const auto& c = cases[k];
        const Member m(1, 1, 2, "auto", false, false, c.E, c.A, c.I);
        EXPECT_EQ(m.has_EI(), c.ei) << "case " << k;
        EXPECT_EQ(m.has_EA(), c.ea) << "case " << k;
    }
}

TEST(Records, EqualityHashAndText) {
    const Node a(1, 2.0, 3.0), b(1, 2.0, 3.0), c(1, 2.0, 3.5);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_EQ(std::hash<Node>{}(a), std::hash<Node>{}(b));
    EXPECT_EQ(a.to_string(), b.to_string());
    EXPECT_NE(a, c);
    EXPECT_NE(a.to_string(), c.to_string());

    // Negative zero is equal to zero, so it hashes and prints alike.
    const Node z(1, 0.0, 0.0), nz(1, -0.0, -0.0);
    EXPECT_EQ(z, nz);
    EXPECT_EQ(z.hash(), nz.hash());
    EXPECT_EQ(z.to_string(), nz.to_string());

    EXPECT_NE(Support(1, "pin"), Support(1, "pin", 90.0, {"Rx"}));
    EXPECT_NE(Support(1, "pin").to_string(), Support(1, "pin", 90.0, {"Rx"}).to_string());

    // Absent and present-but-zero are different.
    EXPECT_NE(Member(1, 1, 2), Member(1, 1, 2, "auto", false, false, 0.0));
    EXPECT_NE(Member(1, 1, 2).to_string(),
              Member(1, 1, 2, "auto", false, false, 0.0).to_string());

    std::unordered_set<Support> set{Support(1, "pin"), Support(1, "pin"), Support(2, "pin")};
    EXPECT_EQ(set.size(), 2u);
}

TEST(Records, TextFormListsKindAndFieldsInOrder) {
    EXPECT_EQ(Node(3, 1.5, -0.0).to_string(), "Node(id=3, x=1.5, y=0.0)");
    EXPECT_EQ(Member(7, 1, 2, "truss", true, false, 200000000.0).to_string(),
              "Member(id=7, i=1, j=2, role='truss', release_i=True, release_j=False, "
              "E=200000000.0, A=None, I=None, section_name='', material_name='')");
    EXPECT_EQ(Support(4, "fixed", 90.0, {"Rx", "Mz"}).to_string(),
              "Support(node=4, kind='fixed', angle_deg=90.0, released=frozenset({'Mz', 'Rx'}))");
    EXPECT_EQ(NodalLoad(1, 2, 0.0, -10.0, 0.0, "P1", "D").to_string(),
              "NodalLoad(id=1, node=2, fx=0.0, fy=-10.0, mz=0.0, label='P1', case='D')");
    EXPECT_EQ(MemberLoad(5, 1, "linear", 0.0, 4.0, 0.0, -1.0, 0.0, 2.0, 3.0).to_string(),
              "MemberLoad(id=5, member=1, kind='linear', a=0.0, b=4.0, dx=0.0, dy=-1.0, "
              "p=0.0, w1=2.0, w2=3.0, label='', case='')");
    EXPECT_EQ(CableSpec("catenary", {1, 2}, 1.0, 3.0, 0.5).to_string(),
              "CableSpec(kind='catenary', nodes=(1, 2), sag=1.0, sag_x=3.0, w=0.5)");
    // A quote inside a text cannot be confused with the end of the field.
    EXPECT_EQ(NodalLoad(1, 2, 0, 0, 0, "a', case='x").to_string(),
              "NodalLoad(id=1, node=2, fx=0.0, fy=0.0, mz=0.0, label=\"a', case='x\", case='')");
    EXPECT_EQ(NodalLoad(1, 2, 0, 0, 0, "it's \"q\"\n").to_string(),
              "NodalLoad(id=1, node=2, fx=0.0, fy=0.0, mz=0.0, label='it\\'s \"q\"\\n', case='')");
}

TEST(Records, WithMakesAChangedCopy) {
    const Support s(2, "fixed");
    const Support r = s.with([](auto& f) { f.released.insert("Mz"); });
    EXPECT_TRUE(s.released().empty());
    EXPECT_EQ(r.components(), (std::vector<std::string>{"Rx", "Ry"}));
    EXPECT_EQ(r.node(), 2);
}

// --- container -------------------------------------------------------------

struct GeometryCase {
    Node a, b;
    Geometry expected;
};

TEST(Model, GeometryOfMembers) {
    const std::vector<GeometryCase> cases = {
        {Node(1, 0, 0), Node(2, 3, 4), {5.0, 0.6, 0.8}},
        {Node(1, 2, 1), Node(2, 2, -3), {4.0, 0.0, -1.0}},
        {Node(1, 0, 0), Node(2, -2, 0), {2.0, -1.0, 0.0}},
        {Node(1, 1, 1), Node(2, 1, 1), {0.0, 1.0, 0.0}},  // distinct joints, same point
    };
    for (const auto& c : cases) {
        const StructuralModel m({c.a, c.b}, {Member(1, 1, 2)}, {});
        const Geometry g = m.geometry(Member(1, 1, 2));
        EXPECT_DOUBLE_EQ(g.L, c.expected.L);
        EXPECT_DOUBLE_EQ(g.c, c.expected.c);
        EXPECT_DOUBLE_EQ(g.s, c.expected.s);
    }
    const StructuralModel m({Node(1, 0, 0), Node(2, 3, 4)}, {}, {});
    EXPECT_EQ(m.geometry(Member(1, 1, 9)), (Geometry{0.0, 1.0, 0.0}));  // end j missing
    EXPECT_EQ(m.geometry(Member(1, 9, 2)), (Geometry{0.0, 1.0, 0.0}));  // end i missing
    EXPECT_EQ(m.geometry(Member(1, 2, 2)), (Geometry{0.0, 1.0, 0.0}));  // joint to itself
    // A member record not in the model still uses the model's joints.
    EXPECT_EQ(m.geometry(Member(42, 2, 1)).L, 5.0);
}

TEST(Model, NodeLookupAndMissingIds) {
    const StructuralModel m({Node(1, 0, 0), Node(2, 5, 0), Node(1, 9, 9)},
                            {Member(10, 1, 2), Member(10, 2, 1, "truss")},
                            {Support(1, "pin"), Support(1, "fixed")});
    EXPECT_EQ(m.node(1), Node(1, 9, 9));      // repeated node id: the last one
    EXPECT_EQ(m.member(10).role(), "auto");  // repeated member id: the first one
    EXPECT_EQ(m.support_at(1)->kind(), "pin");
    EXPECT_FALSE(m.support_at(2).has_value());
    EXPECT_TRUE(m.has_node(2));
    EXPECT_FALSE(m.has_node(7));
    EXPECT_FALSE(m.support_at(7).has_value());
    try {
        (void)m.node(7);
        FAIL() << "node(7) should fail";
    } catch (const core::KeyError& e) {
        EXPECT_STREQ(e.what(), "7");
    }
    try {
        (void)m.member(-3);
        FAIL() << "member(-3) should fail";
    } catch (const core::KeyError& e) {
        EXPECT_STREQ(e.what(), "-3");
    }
    // With the repeated id, the geometry uses the last node (9, 9).
    EXPECT_DOUBLE_EQ(m.geometry(m.member(10)).L, std::hypot(4.0, 9.0));
}

TEST(Model, ListQueries) {
    const StructuralModel m(
        {Node(1, 0, 0), Node(2, 4, 0), Node(3, 8, 0), Node(4, 8, 3), Node(2, 4, 1)},
        {Member(1, 1, 2), Member(2, 2, 3), Member(3, 3, 3), Member(4, 99, 1)},
        {Support(1, "pin"), Support(3, "roller")},
        {NodalLoad(1, 2, 0, -5), NodalLoad(2, 3, 1, 0), NodalLoad(3, 2, 0, -7)},
        {MemberLoad(1, 1, "point", 2.0, std::nullopt, 0, -1, 10),
         MemberLoad(2, 2, "linear", 0.0, 4.0, 0, -1, 0, 2, 2),
         MemberLoad(3, 1, "moment", 1.0, std::nullopt, 0, -1, 3)});

    auto ids = [](const auto& v) {
        std::vector<int> out;
        for (const auto& r : v) out.push_back(r.id());
        return out;
    };
    EXPECT_EQ(ids(m.loads_on(1)), (std::vector<int>{1, 3}));
    EXPECT_TRUE(m.loads_on(3).empty());
    EXPECT_EQ(ids(m.nodal_loads_at(2)), (std::vector<int>{1, 3}));
    EXPECT_TRUE(m.nodal_loads_at(4).empty());
    EXPECT_EQ(ids(m.members_at(2)), (std::vector<int>{1, 2}));
    EXPECT_EQ(ids(m.members_at(3)), (std::vector<int>{2, 3}));  // member 3 listed once
    EXPECT_EQ(ids(m.members_at(1)), (std::vector<int>{1, 4}));
    // Node order; id 99 (no node) is left out; node 4 is unused; the
    // repeated id 2 is listed for each node carrying it.
    EXPECT_EQ(m.used_node_ids(), (std::vector<int>{1, 2, 3, 2}));

    const StructuralModel bare({Node(1, 0, 0), Node(2, 1, 0)}, {}, {});
    EXPECT_TRUE(bare.used_node_ids().empty());
    // A changed model names the joints of its own members, and a copy keeps
    // them.
    ModelChanges joined;
    joined.members = std::vector<Member>{Member(7, 2, 1)};
    const auto changed = bare.replace(joined);
    EXPECT_EQ(changed->used_node_ids(), (std::vector<int>{1, 2}));
    const StructuralModel copy = *changed;
    EXPECT_EQ(copy.used_node_ids(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(bare.used_node_ids().empty());
}

TEST(Model, DefaultsAndEqualityIgnoreIssues) {
    const StructuralModel m({Node(1, 0, 0)}, {}, {});
    EXPECT_TRUE(m.nodal_loads().empty());
    EXPECT_TRUE(m.member_loads().empty());
    EXPECT_FALSE(m.declared_type().has_value());
    EXPECT_FALSE(m.cable().has_value());
    EXPECT_EQ(m.load_case_name(), "Current basic load case");
    EXPECT_EQ(m.title(), "");
    EXPECT_TRUE(m.input_issues().empty());
    EXPECT_TRUE(m.input_warnings().empty());

    StructuralModel::Fields f = m.fields();
    f.input_issues = {"A load refers to a missing joint."};
    f.input_warnings = {"A load with no loaded length was ignored."};
    const StructuralModel with_issues(f);
    EXPECT_EQ(m, with_issues);
    EXPECT_EQ(m.hash(), with_issues.hash());
    EXPECT_EQ(m.to_string(), with_issues.to_string());

    const StructuralModel typed({Node(1, 0, 0)}, {}, {}, {}, {}, "beam");
    EXPECT_NE(m, typed);
    EXPECT_NE(m.to_string(), typed.to_string());
    EXPECT_EQ(m.to_string(),
              "StructuralModel(nodes=(Node(id=1, x=0.0, y=0.0),), members=(), supports=(), "
              "nodal_loads=(), member_loads=(), declared_type=None, "
              "load_case_name='Current basic load case', title='', cable=None)");
}

TEST(Model, Replace) {
    StructuralModel::Fields f;
    f.nodes = {Node(1, 0, 0), Node(2, 3, 4)};
    f.members = {Member(1, 1, 2)};
    f.supports = {Support(1, "fixed")};
    f.declared_type = "frame";
    f.cable = CableSpec("parabolic", {1, 2}, 1.0, 1.5);
    f.input_issues = {"issue"};
    f.input_warnings = {"warning"};
    const ModelPtr m = make_model(f);

    const ModelPtr same = m->replace({});
    EXPECT_EQ(*same, *m);
    EXPECT_EQ(same->input_issues(), (std::vector<std::string>{"issue"}));
    EXPECT_EQ(same->input_warnings(), (std::vector<std::string>{"warning"}));
    EXPECT_EQ(same->node(2), Node(2, 3, 4));

    const ModelPtr moved = m->replace({.nodes = std::vector<Node>{Node(1, 0, 0), Node(3, 6, 8)}});
    EXPECT_FALSE(moved->has_node(2));
    EXPECT_TRUE(moved->has_node(3));
    EXPECT_EQ(moved->node(3).x(), 6.0);
    EXPECT_EQ(moved->geometry(moved->member(1)), (Geometry{0.0, 1.0, 0.0}));  // j = 2 gone
    EXPECT_TRUE(m->has_node(2));  // the original is untouched

    const ModelPtr titled = m->replace({.title = std::string("Portal frame")});
    EXPECT_NE(*titled, *m);
    EXPECT_EQ(titled->title(), "Portal frame");
    EXPECT_EQ(titled->members(), m->members());

    const ModelPtr cleared = m->replace({.declared_type = std::optional<StructureType>{},
                                         .cable = std::optional<CableSpec>{},
                                         .input_issues = std::vector<std::string>{}});
    EXPECT_FALSE(cleared->declared_type().has_value());
    EXPECT_FALSE(cleared->cable().has_value());
    EXPECT_TRUE(cleared->input_issues().empty());
    EXPECT_EQ(cleared->input_warnings(), (std::vector<std::string>{"warning"}));
}

TEST(Model, CopiedModelAnswersFromItsOwnNodes) {
    // The node map holds positions, so a copy stays valid after the original dies.
    std::optional<StructuralModel> original(
        StructuralModel({Node(1, 0, 0), Node(2, 3, 4)}, {Member(1, 1, 2)}, {}));
    const StructuralModel copy = *original;
    original.reset();
    EXPECT_EQ(copy.node(2), Node(2, 3, 4));
    EXPECT_EQ(copy.geometry(copy.member(1)).L, 5.0);

    std::unordered_set<StructuralModel> models{copy, copy};
    EXPECT_EQ(models.size(), 1u);
}

}  // namespace
