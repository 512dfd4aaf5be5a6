// The load store, its placements and target registers.
#include "logic/stores.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <tuple>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.hpp"

namespace {

using namespace logic;
using Targets = std::vector<std::string>;

class LoadStore : public ::testing::Test {
protected:
    void SetUp() override { reset_stores(); }
    void TearDown() override { reset_stores(); }

    static LoadPtr definition(const char* type = "udl", const char* scope = "member") {
        auto d = std::make_shared<Load>(0, type, scope);
        d->w_kNpm = 5;
        return save_load(d);
    }
    static std::vector<std::int64_t> ids() {
        std::vector<std::int64_t> out;
        for (const auto& l : list_loads()) out.push_back(l->id);
        return out;
    }
    static std::string expect_error(const std::function<void()>& f) {
        try {
            f();
        } catch (const core::ValueError& e) {
            return e.what();
        }
        return "<no error>";
    }
};

TEST_F(LoadStore, IdsOrderAndSharedRecords) {
    auto a = save_load(std::make_shared<Load>(0, "point", "node"));
    auto b = save_load(std::make_shared<Load>(-4, "point", "node"));
    EXPECT_EQ(a->id, 1);
    EXPECT_EQ(b->id, 2);
    // Replacing keeps the place; deleting and saving again goes last.
    save_load(std::make_shared<Load>(1, "moment", "node"));
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(*list_loads()[0]->type, "moment");
    delete_load(1);
    save_load(std::make_shared<Load>(1, "point", "node"));
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{2, 1}));
    EXPECT_EQ(stores().next_load_id, 3);
    // A listed record is the stored one.
    list_loads()[0]->P_kN = 7;
    EXPECT_EQ(*stores().loads.at(2)->P_kN, 7.0);
    // The records reject nothing.
    auto odd = save_load(std::make_shared<Load>(0, "lateral", "joint"));
    EXPECT_EQ(*odd->scope, "joint");
    EXPECT_EQ(*odd->category, "Dead");
}

TEST_F(LoadStore, ListingsByTarget) {
    auto m = std::make_shared<Load>(0, "point", "member");
    m->member_id = 3;
    auto n = std::make_shared<Load>(0, "point", "node");
    n->member_id = 3;  // a joint load is never listed for a member
    n->node_id = 3;
    save_load(m);
    save_load(n);
    EXPECT_EQ(list_loads_for_member(3), std::vector<LoadPtr>{m});
    EXPECT_EQ(list_loads_for_node(3), std::vector<LoadPtr>{n});
    EXPECT_TRUE(list_loads_for_member(4).empty());
}

TEST_F(LoadStore, ApplyingCopiesKeepsTheRegister) {
    auto def = definition();
    auto c1 = copy_load_for_application(*def);
    EXPECT_EQ(c1->id, 0);
    EXPECT_EQ(c1->definition_id, def->id);
    apply_load_to_member(1, c1);
    auto c2 = copy_load_for_application(*def);
    apply_load_to_member(2, c2);
    EXPECT_EQ(def->applied_targets, (Targets{"M1", "M2"}));
    EXPECT_EQ(stores().load_history, (std::vector<std::int64_t>{c1->id, c2->id}));
    // Applying again on member 1 replaces the first placement.
    auto c3 = copy_load_for_application(*c2);  // a copy of a placement refers to its definition
    EXPECT_EQ(c3->definition_id, def->id);
    apply_load_to_member(1, c3);
    EXPECT_FALSE(stores().loads.contains(c1->id));
    EXPECT_EQ(stores().load_history, (std::vector<std::int64_t>{c2->id, c3->id}));
    EXPECT_EQ(def->applied_targets, (Targets{"M2", "M1"}));
    // Member 3 and joint 3 are different targets.
    apply_load_to_member(3, copy_load_for_application(*def));
    apply_load_to_node(3, copy_load_for_application(*def));
    EXPECT_EQ(def->applied_targets, (Targets{"M2", "M1", "M3", "N3"}));
    // A copy of a never-stored record is standalone.
    Load loose(0, "point", "node");
    EXPECT_FALSE(copy_load_for_application(loose)->definition_id.has_value());
}

TEST_F(LoadStore, DeleteUndoAndRestore) {
    auto def = definition();
    auto a = copy_load_for_application(*def);
    apply_load_to_member(1, a);
    auto b = copy_load_for_application(*def);
    apply_load_to_member(2, b);
    delete_load(a->id);
    EXPECT_EQ(def->applied_targets, (Targets{"M2"}));
    restore_load_placement(a);
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{def->id, b->id, a->id}));
    EXPECT_EQ(def->applied_targets, (Targets{"M2", "M1"}));
    EXPECT_EQ(undo_last_load(), a);
    EXPECT_EQ(undo_last_load(), b);
    EXPECT_EQ(undo_last_load(), nullptr);
    // Restoring after the definition went.
    delete_load_definition(def->id);
    EXPECT_EQ(expect_error([&] { restore_load_placement(a); }), DEFINITION_GONE);
    EXPECT_TRUE(list_loads().empty());
}

// Deleting one placement leaves its definition's register as the
// placements left name their targets, first holder first.
TEST_F(LoadStore, DeletingAPlacementKeepsTheRegisterTrue) {
    struct Case {
        const char* what;
        std::vector<std::pair<char, std::int64_t>> placed;  // applied in turn
        // A further placement on a target already held, stored as a file
        // brings it in (no apply, which would replace the first).
        std::optional<std::pair<char, std::int64_t>> shared;
        std::size_t deleted;  // index into placed
        Targets after;
    };
    const std::vector<Case> cases{
        {"a target held once goes, the others keep their order", {{'M', 1}, {'M', 2}, {'M', 3}}, {}, 1, {"M1", "M3"}},
        {"the first and the last", {{'M', 4}, {'M', 2}, {'M', 7}}, {}, 0, {"M2", "M7"}},
        {"a joint and a member of one number are two targets", {{'M', 3}, {'N', 3}}, {}, 1, {"M3"}},
        {"a target another placement holds stays, at that holder", {{'M', 1}, {'M', 2}}, std::pair{'M', 1}, 0,
         {"M2", "M1"}},
        {"a joint target another placement holds", {{'N', 5}, {'M', 5}}, std::pair{'N', 5}, 0, {"M5", "N5"}},
    };
    for (const Case& c : cases) {
        reset_stores();
        auto def = definition();
        std::vector<LoadPtr> placements;
        for (const auto& [kind, target] : c.placed) {
            auto copy = copy_load_for_application(*def);
            if (kind == 'M') apply_load_to_member(target, copy);
            else apply_load_to_node(target, copy);
            placements.push_back(copy);
        }
        if (c.shared) {
            auto extra = copy_load_for_application(*def);
            extra->scope = c.shared->first == 'M' ? "member" : "node";
            if (c.shared->first == 'M') extra->member_id = c.shared->second;
            else extra->node_id = c.shared->second;
            save_load(extra);
        }
        delete_load(placements[c.deleted]->id);
        EXPECT_EQ(def->applied_targets, c.after) << c.what;
    }
    // A register that lacks the deleted placement's target is not the
    // placements' own: it is made again from them.
    reset_stores();
    auto def = definition();
    auto a = copy_load_for_application(*def), b = copy_load_for_application(*def);
    apply_load_to_member(1, a);
    apply_load_to_member(2, b);
    def->applied_targets = {"M9"};
    delete_load(a->id);
    EXPECT_EQ(def->applied_targets, (Targets{"M2"}));
}

TEST_F(LoadStore, SavingAnEditedPlacement) {
    auto def = definition();
    auto p1 = copy_load_for_application(*def);
    p1->x = 1.5;
    apply_load_to_member(1, p1);
    auto p2 = copy_load_for_application(*def);
    apply_load_to_member(2, p2);

    auto edit = std::make_shared<Load>(*p1);
    EXPECT_NO_THROW(save_load_placement(edit));  // its own target is free

    edit = std::make_shared<Load>(*p1);
    edit->member_id = 2;
    EXPECT_EQ(expect_error([&] { save_load_placement(edit); }), TARGET_TAKEN);
    EXPECT_EQ(stores().loads.at(p1->id)->member_id, 1);

    struct Case {
        std::function<void(Load&)> change;
        std::string_view message;
    };
    const std::vector<Case> refusals = {
        {[](Load& l) { l.member_id.reset(); }, SELECT_MEMBER},
        {[](Load& l) { l.scope = "node"; }, SELECT_NODE},
        {[](Load& l) { l.scope = "joint"; }, BAD_PLACEMENT_SCOPE},
        {[](Load& l) { l.definition_id = 99; }, OTHER_DEFINITION},
        {[](Load& l) { l.id = 42; }, NOT_A_PLACEMENT},
    };
    for (const auto& c : refusals) {
        auto e = std::make_shared<Load>(*p1);
        c.change(*e);
        EXPECT_EQ(expect_error([&] { save_load_placement(e); }), c.message);
    }
    EXPECT_EQ(expect_error([&] { save_load_placement(def); }), NOT_A_PLACEMENT);

    // Moving to a joint clears the member and the positions.
    edit = std::make_shared<Load>(*p1);
    edit->scope = "node";
    edit->node_id = 4;
    save_load_placement(edit);
    EXPECT_FALSE(edit->member_id || edit->x);
    EXPECT_EQ(stores().loads.at(p1->id), edit);
    EXPECT_EQ(def->applied_targets, (Targets{"N4", "M2"}));
}

TEST_F(LoadStore, DefinitionEditsReachPlacements) {
    auto def = definition();
    auto p = copy_load_for_application(*def);
    p->start = 0.5;
    p->angle_global_deg = -90;
    apply_load_to_member(1, p);
    def->w_kNpm = 8;
    def->category = "Live";
    update_load_definition(def);
    EXPECT_EQ(*p->w_kNpm, 8.0);
    EXPECT_EQ(*p->category, "Live");
    EXPECT_EQ(*p->start, 0.5);
    EXPECT_EQ(*p->angle_global_deg, -90.0);
}

TEST_F(LoadStore, OrphanedPlacements) {
    auto def = definition();
    auto on1 = copy_load_for_application(*def);
    apply_load_to_member(1, on1);
    auto on5 = copy_load_for_application(*def);
    apply_load_to_member(5, on5);
    auto at7 = copy_load_for_application(*def);
    apply_load_to_node(7, at7);
    auto standalone = std::make_shared<Load>(0, "point", "member");
    standalone->member_id = 9;
    apply_load_to_member(9, standalone);
    EXPECT_EQ(remove_orphaned_load_placements({1, 2}, {1}), (std::vector<LoadPtr>{on5, at7}));
    EXPECT_EQ(remove_orphaned_load_placements({}, {}), std::vector<LoadPtr>{on1});
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{def->id, standalone->id}));
}

TEST_F(LoadStore, AssignModeHooks) {
    enter_assign_mode("Point");
    EXPECT_FALSE(stores().assign_mode);
    enter_assign_mode("udl");
    EXPECT_EQ(stores().assign_mode, "assign_member");
    auto l = std::make_shared<Load>(0, "point", "node");
    queue_member_click_apply(l);
    EXPECT_EQ(stores().assign_mode, "assign_node");
    EXPECT_EQ(stores().pending_load, l);
    EXPECT_FALSE(show_load_dialog("point"));
}

}  // namespace

namespace {

// What a store holds, as records: ids in store order with their targets,
// the history and every register.
struct Snapshot {
    std::vector<std::tuple<std::int64_t, std::optional<std::int64_t>, std::optional<std::int64_t>,
                           std::optional<std::int64_t>, std::optional<std::string>>>
        loads;
    std::vector<std::int64_t> history;
    std::vector<std::vector<std::string>> registers;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot() {
    Snapshot s;
    for (const auto& l : logic::list_loads()) {
        s.loads.emplace_back(l->id, l->definition_id, l->member_id, l->node_id, l->scope);
        s.registers.push_back(l->applied_targets);
    }
    s.history = logic::stores().load_history;
    return s;
}

// A store with three definitions and placements of each on some of twelve
// members, drawn from the seed.
std::vector<logic::LoadPtr> seeded_store(std::mt19937& rng) {
    logic::reset_stores();
    std::vector<logic::LoadPtr> defs;
    for (int d = 0; d < 3; ++d) {
        auto def = std::make_shared<logic::Load>(0, "udl", "member");
        def->w_kNpm = 1.0 + d;
        defs.push_back(logic::save_load(def));
    }
    for (int k = 0; k < 20; ++k) {
        const auto& def = defs[rng() % defs.size()];
        logic::apply_load_to_member(1 + std::int64_t(rng() % 12), logic::copy_load_for_application(*def));
    }
    return defs;
}

// Placing on many members or joints at once, and deleting many loads at
// once, leave the store exactly as one call per target or load does: the same ids in
// the same order, the same history, the same registers.
TEST(LoadStoreBulk, PlacingAndDeletingManyMatchOneAtATime) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        auto defs = seeded_store(rng);
        const auto& def = defs[rng() % defs.size()];
        // Members, or (every other seed) joints, which the seeded store
        // loads too.
        const bool joints = seed % 2 == 0;
        if (joints) {
            for (int k = 0; k < 10; ++k)
                logic::apply_load_to_node(1 + std::int64_t(rng() % 12),
                                          logic::copy_load_for_application(*defs[rng() % defs.size()]));
        }
        std::vector<std::int64_t> targets;
        for (std::int64_t m = 1; m <= 12; ++m)
            if (rng() % 2) targets.push_back(m);
        const auto before = snapshot();
        const auto store = logic::stores();
        std::vector<std::pair<std::int64_t, logic::LoadPtr>> plan;
        for (const auto m : targets) plan.emplace_back(m, logic::copy_load_for_application(*def));
        for (const auto& [m, copy] : plan) {
            if (joints) logic::apply_load_to_node(m, logic::copy_load_for_application(*copy));
            else logic::apply_load_to_member(m, logic::copy_load_for_application(*copy));
        }
        const auto one_by_one = snapshot();
        logic::stores() = store;
        // The store copy shares the records: the registers as they were.
        for (std::size_t k = 0; k < before.loads.size(); ++k)
            logic::list_loads()[k]->applied_targets = before.registers[k];
        if (joints) logic::apply_loads_to_nodes(plan);
        else logic::apply_loads_to_members(plan);
        EXPECT_EQ(snapshot(), one_by_one) << "seed " << seed << (joints ? " on joints" : " on members");

        // Delete a seeded choice of loads, definitions among them.
        std::vector<std::int64_t> gone;
        for (const auto& l : logic::list_loads())
            if (rng() % 3 == 0) gone.push_back(l->id);
        const auto placed = logic::stores();
        const auto placed_snapshot = snapshot();
        for (const auto id : gone) logic::delete_load(id);
        const auto deleted_one_by_one = snapshot();
        logic::stores() = placed;
        for (std::size_t k = 0; k < placed_snapshot.loads.size(); ++k)
            logic::list_loads()[k]->applied_targets = placed_snapshot.registers[k];
        logic::delete_loads(gone);
        EXPECT_EQ(snapshot(), deleted_one_by_one) << "seed " << seed;
    }
    logic::reset_stores();
}

// Putting back many placements at once: each in the store and the history
// once, the registers rebuilt; nothing changes when one's definition is gone.
TEST(LoadStoreBulk, RestoringManyPlacements) {
    logic::reset_stores();
    auto def = std::make_shared<logic::Load>(0, "udl", "member");
    def = logic::save_load(def);
    std::vector<std::pair<std::int64_t, logic::LoadPtr>> plan;
    for (std::int64_t m = 1; m <= 4; ++m) plan.emplace_back(m, logic::copy_load_for_application(*def));
    logic::apply_loads_to_members(plan);
    EXPECT_EQ(def->applied_targets, (std::vector<std::string>{"M1", "M2", "M3", "M4"}));
    std::vector<logic::LoadPtr> placed;
    std::vector<std::int64_t> ids;
    for (const auto& [m, l] : plan) {
        placed.push_back(l);
        ids.push_back(l->id);
    }
    logic::delete_loads({ids[1], ids[3]});
    EXPECT_EQ(def->applied_targets, (std::vector<std::string>{"M1", "M3"}));
    logic::restore_load_placements({placed[1], placed[3]});
    EXPECT_EQ(def->applied_targets, (std::vector<std::string>{"M1", "M3", "M2", "M4"}));
    EXPECT_EQ(logic::stores().load_history, (std::vector<std::int64_t>{ids[0], ids[2], ids[1], ids[3]}));
    auto stray = logic::copy_load_for_application(*def);
    stray->id = 99;
    stray->definition_id = 42;
    const auto before = snapshot();
    EXPECT_THROW(logic::restore_load_placements({placed[0], stray}), core::ValueError);
    EXPECT_EQ(snapshot(), before);
    logic::reset_stores();
}

}  // namespace
