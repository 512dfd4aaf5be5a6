// Steps on the whole drawing in the window as the program builds it: Select
// all, "On selected members" and the steel defaults change only what they
// must on the canvas and in the Geometry tables, so that none of them
// redraws a large model from scratch.  A probe item tagged like the
// structure shows whether the structure was drawn again (a render pass
// deletes every such item).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/analysis_gates.hpp"
#include "app/analysis_request.hpp"
#include "app/app.hpp"
#include "app/load_commands_tk.hpp"
#include "app/undo_history.hpp"
#include "app/predefined_commands_tk.hpp"
#include "core/numtext.hpp"
#include "core/ordered_map.hpp"
#include "draw/load_overlays.hpp"
#include "draw/render.hpp"
#include "draw/template_insert.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/stores.hpp"
#include "style/ribbons_tk.hpp"
#include "style/window_chrome_tk.hpp"
#include "support/gui.hpp"
#include "support/private_folders.hpp"
#include "ui_tk/method_dialog.hpp"

namespace tk = platform::tk;

namespace {

class WholeModelSteps : public ::testing::Test {
protected:
    void SetUp() override {
        logic::reset_stores();
        interp = std::make_unique<tk::Interp>("quorvane-test");
        app::Hooks hooks = app::standard_hooks();
        style::style::install_chrome_hooks(hooks);
        style::style::install_ribbon_hooks(hooks);
        draw::install_draw_hooks(hooks);
        draw::install_tool_hooks(hooks);
        app::install_load_hooks(hooks);
        ui_tk::method_dialog::install_method_dialog_hooks(hooks);
        app::analysis::install_analysis_request_hooks(hooks);
        app::predefined::install_predefined_hooks(hooks);
        window = std::make_unique<app::QuorvaneApp>(*interp, std::move(hooks));
        // The window at its size before anything is drawn: the X server's
        // answer comes later on a busy machine, and the canvas's size
        // change then asks for a redraw of its own.
        interp->call({"wm", "geometry", ".", "+0+0"});
        ASSERT_TRUE(test_support::resize_window(*interp, tk::Widget("."), 1280, 800));
    }
    void TearDown() override {
        window.reset();
        interp.reset();
        logic::reset_stores();
    }

    app::QuorvaneApp& app() { return *window; }
    draw::DrawingStore& dg() { return *window->dg; }

    // The template's moment frame, 6 m bays and 3.5 m storeys, drawn.
    void frame(int bays, int storeys) {
        core::OrderedMap<std::string, double> params;
        params.insert_or_assign("bay", 6.0);
        params.insert_or_assign("height", 3.5);
        params.insert_or_assign("bays", double(bays));
        params.insert_or_assign("storeys", double(storeys));
        ASSERT_TRUE(draw::insert_predefined_frame_at(app::predefined::template_host(app()),
                                                     "Moment Frame (Multi-Storey)", 0.0, 0.0, params));
        if (app().hooks.view.fit_view) app().hooks.view.fit_view(app());
        interp->update();
        settle();
    }

    // Until no redraw asked for by a size change of the canvas (the tables
    // filled beside it) is still to come: a probe made before it runs
    // would be deleted by it, whatever the step under test does.
    void settle() {
        ASSERT_TRUE(test_support::wait_until(*interp, "the canvas's asked-for redraw",
                                             [&] { return !draw::view_redraw_pending(app()); }));
    }

    // A library definition of 10 kN/m downwards, chosen in the library.
    logic::LoadPtr dead_load() {
        auto def = std::make_shared<logic::Load>(0, "udl", "member");
        def->w_kNpm = 10.0;
        def->axis_dir = "down";
        const logic::LoadPtr saved = logic::save_load(def);
        app().loads.selected_load_definition_id = core::num::integer(saved->id);
        return saved;
    }

    // An item tagged like the structure, which a render pass deletes.
    long long probe() {
        return interp->call({*app().canvas, "create", "line", 0, 0, 1, 1, "-tags", tk::Obj::list({"entities", "probe"})})
            .as_int();
    }
    bool probe_kept() { return !interp->call({*app().canvas, "find", "withtag", "probe"}).as_list().empty(); }

    std::set<std::string> item_options(const std::string& tag, const char* option) {
        std::set<std::string> out;
        for (const long long id : interp->call({*app().canvas, "find", "withtag", tag}).as_ints())
            out.insert(interp->call({*app().canvas, "itemcget", id, option}).str());
        return out;
    }

    // The Geometry panel's Members table: the tree view holding "member-1".
    std::string member_table() {
        std::vector<std::string> all = test_support::descendants(*interp, ".");
        for (const std::string& w : all) {
            if (interp->call({"winfo", "class", w}).str() != "Treeview") continue;
            if (interp->call({w, "exists", "member-1"}).as_bool()) return w;
        }
        return {};
    }

    test_support::PrivateFolders folders;
    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<app::QuorvaneApp> window;
};

// From nothing selected, Select all recolours the bands and joint marks
// where they stand (the same colours a render pass gives), and the Members
// table takes the whole selection in one step: one selection event, not one
// a row.
TEST_F(WholeModelSteps, SelectAllRecoloursInPlaceAndSelectsTheTableInOneStep) {
    frame(3, 2);
    const std::string table = member_table();
    ASSERT_FALSE(table.empty());
    interp->update();
    settle();
    int events = 0;
    const tk::Binding counting =
        interp->bind(tk::Widget(table), "<<TreeviewSelect>>", [&events](const tk::Event&) { ++events; });
    probe();
    draw::select_all(app());
    EXPECT_TRUE(test_support::wait_until(*interp, "the table's selection event", [&] { return events >= 1; }));
    interp->update();
    EXPECT_TRUE(probe_kept()) << "Select all drew the whole structure again";
    EXPECT_EQ(events, 1);
    EXPECT_EQ(interp->call({tk::Widget(table), "selection"}).as_list().size(), dg().members.size());

    const std::set<std::string> bands = item_options(std::string(draw::MEMBER_BAND_TAG), "-fill");
    const std::set<std::string> marks = item_options(std::string(draw::JOINT_MARK_TAG), "-fill");
    EXPECT_EQ(bands.size(), 1u);
    EXPECT_EQ(marks, std::set<std::string>{std::string(draw::SELECTED_JOINT_COLOR)});
    // A render pass of the same selection draws the same colours.
    draw::render(app());
    EXPECT_EQ(item_options(std::string(draw::MEMBER_BAND_TAG), "-fill"), bands);
    EXPECT_EQ(item_options(std::string(draw::MEMBER_BAND_TAG), "-outline"),
              std::set<std::string>{std::string(draw::SELECTED_BAND_OUTLINE)});
    EXPECT_EQ(item_options(std::string(draw::JOINT_MARK_TAG), "-fill"), marks);
}

// From a part selected, the joint names' order changes with the selection:
// Select all draws the structure again.
TEST_F(WholeModelSteps, SelectAllFromAPartSelectionDrawsAgain) {
    frame(2, 1);
    dg().sel_nodes = {dg().nodes.front().id};
    draw::render(app());
    probe();
    draw::select_all(app());
    EXPECT_FALSE(probe_kept());
    EXPECT_EQ(dg().sel_members.size(), dg().members.size());
    EXPECT_EQ(item_options(std::string(draw::JOINT_MARK_TAG), "-fill"),
              std::set<std::string>{std::string(draw::SELECTED_JOINT_COLOR)});
}

// "On selected members" draws the new loads on every member, without
// drawing the structure again.
TEST_F(WholeModelSteps, OnSelectedMembersDrawsTheLoadsAlone) {
    frame(3, 2);
    const logic::LoadPtr def = dead_load();
    draw::select_all(app());
    probe();
    const long long generation = app().model_change.generation;
    app::apply_selected_load_to_selected_members(app());
    EXPECT_TRUE(probe_kept()) << "the placement drew the whole structure again";
    EXPECT_GT(app().model_change.generation, generation);
    std::set<std::int64_t> loaded;
    for (const auto& l : logic::list_loads()) {
        if (l->definition_id == def->id && l->member_id) loaded.insert(*l->member_id);
    }
    ASSERT_EQ(loaded.size(), dg().members.size());
    for (const auto& l : logic::list_loads()) {
        if (!l->definition_id) continue;
        EXPECT_FALSE(interp->call({*app().canvas, "find", "withtag", "load_" + core::num::integer(l->id)})
                         .as_list()
                         .empty())
            << "load " << l->id << " not drawn";
    }
}

// The load items, the joint names and their backings on the canvas in
// stacking order, each as its type, points, tags, text and colours: what a
// person sees and what a pick by tag finds.
std::vector<std::string> load_items(tk::Interp& t, const tk::Widget& canvas) {
    std::vector<std::string> out;
    const std::string shown = std::string(draw::LOAD_TAG) + "||joint_name||joint_name_back";
    for (const long long id : t.call({canvas, "find", "withtag", shown}).as_ints()) {
        const std::string type = t.call({canvas, "type", id}).str();
        std::string item = type + " | " + t.call({canvas, "coords", id}).str() + " | " +
                           t.call({canvas, "gettags", id}).str() + " | " + t.call({canvas, "itemcget", id, "-fill"}).str();
        if (type == "text") item += " | " + t.call({canvas, "itemcget", id, "-text"}).str();
        out.push_back(std::move(item));
    }
    return out;
}

// "On selected members" on every member, bare or each already carrying a
// copy of the load (which the new copies replace under new ids), with the
// Loads panel shown or hidden: every member carries one copy; the canvas
// shows each copy's label once (or counts it left out for room) and is the
// canvas a pass drawing afresh leaves; the load table, shown then or later, names every member in the
// register's order; one undo takes the step back whole.
TEST_F(WholeModelSteps, OnSelectedMembersOverEveryMemberShowsAndUndoesEachCopy) {
    const struct {
        const char* what;
        bool loaded, panel_shown;
    } cases[] = {{"bare members, panel hidden", false, false},
                 {"loaded members, panel hidden", true, false},
                 {"loaded members, panel shown", true, true},
                 {"bare members, panel shown", false, true}};
    frame(4, 3);
    const logic::LoadPtr def = dead_load();
    const tk::Widget canvas = *app().canvas;
    const std::string table = [&] {
        for (const std::string& w : test_support::descendants(*interp, "."))
            if (w.ends_with(".load_table")) return w;
        return std::string();
    }();
    ASSERT_FALSE(table.empty());
    const auto copies = [&] {
        std::map<std::int64_t, std::int64_t> by_member;  // member → copy
        for (const auto& l : logic::list_loads())
            if (l->definition_id == def->id && l->member_id) {
                EXPECT_FALSE(by_member.count(*l->member_id)) << "member " << *l->member_id << " carries two copies";
                by_member[*l->member_id] = l->id;
            }
        return by_member;
    };
    const auto labels_of = [&](std::int64_t id) {
        std::size_t n = 0;
        for (const long long item :
             interp->call({canvas, "find", "withtag", "load_" + core::num::integer(id)}).as_ints())
            n += interp->call({canvas, "type", item}).str() == "text";
        return n;
    };
    const auto note = [&] {
        std::string text;
        for (const long long item : interp->call({canvas, "find", "withtag", draw::LOAD_NOTE_TAG}).as_ints())
            if (interp->call({canvas, "type", item}).str() == "text")
                text += interp->call({canvas, "itemcget", item, "-text"}).str();
        return text;
    };
    const auto fresh_items = [&] {
        // The same view drawn on a cleared canvas.
        interp->call({canvas, "delete", "all"});
        draw::redraw(app(), false);
        return load_items(*interp, canvas);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.loaded) {
            draw::select_all(app());
            app::apply_selected_load_to_selected_members(app());
        } else {
            std::vector<std::int64_t> ids;
            for (const auto& [member, copy] : copies()) ids.push_back(copy);
            logic::delete_loads(ids);
            draw::redraw_loads(app());
        }
        if (app().installed.set_load_sidebar_visible) app().installed.set_load_sidebar_visible(c.panel_shown);
        draw::select_all(app());
        interp->update();
        // (Nothing still to come that redraws the loads: the snapshot is the canvas as it stays.)
        const auto quiet = [&] { return !draw::view_redraw_pending(app()) && !draw::view_tables_pending(app()); };
        ASSERT_TRUE(test_support::wait_until(*interp, "the canvas settled", quiet));
        const std::map<std::int64_t, std::int64_t> before = copies();
        const std::vector<std::string> items_before = load_items(*interp, canvas);
        const auto room = [&] {
            return std::pair{interp->call({"winfo", "width", canvas}).as_int(), interp->call({"winfo", "height", canvas}).as_int()};
        };
        const auto room_before = room();
        app::apply_selected_load_to_selected_members(app());
        interp->update();

        const std::map<std::int64_t, std::int64_t> after = copies();
        ASSERT_EQ(after.size(), dg().members.size());
        std::string targets;
        for (const auto& m : dg().members) {
            ASSERT_TRUE(after.count(m.id)) << "member " << m.id << " not loaded";
            if (before.count(m.id)) {
                EXPECT_NE(after.at(m.id), before.at(m.id)) << "the copy was not replaced";
            }
        }
        // Every copy's label at most once, and the note counts those left
        // out for room.
        std::size_t shown = 0;
        for (const auto& [member, copy] : after) {
            EXPECT_LE(labels_of(copy), 1u) << "member " << member;
            shown += labels_of(copy);
        }
        EXPECT_GT(shown, 0u);
        EXPECT_EQ(note(), shown == after.size() ? "" : draw::left_out_note(after.size() - shown));
        for (const auto& [member, copy] : before) EXPECT_EQ(labels_of(copy), 0u) << "replaced copy still drawn";

        // The register names each member once, in the order it was placed;
        // the table counts them, being more than three (at once, or when
        // the panel is shown).
        ASSERT_EQ(def->applied_targets.size(), dg().members.size());
        const draw::Names names = draw::names(app());
        std::set<std::string> named;
        for (const std::string& t : def->applied_targets) EXPECT_TRUE(named.insert(names.target(t)).second) << t;
        targets = core::num::integer(static_cast<std::int64_t>(def->applied_targets.size())) + " members";
        if (!c.panel_shown && app().installed.set_load_sidebar_visible) {
            app().installed.set_load_sidebar_visible(true);
            interp->update();
        }
        const std::string id = core::num::integer(def->id);
        ASSERT_TRUE(interp->call({tk::Widget(table), "exists", id}).as_bool());
        EXPECT_EQ(interp->call({tk::Widget(table), "set", id, "target"}).str(), targets);

        // One undo: the copies replaced (or none) again, drawn as before
        // (in the room the canvas had then: the labels keep inside it, and
        // showing the panel took some of it).
        if (!c.panel_shown && app().installed.set_load_sidebar_visible) app().installed.set_load_sidebar_visible(false);
        ASSERT_TRUE(test_support::wait_until(*interp, "the canvas's room as before", [&] { return room() == room_before; }));
        app::undo_last(app());
        interp->update();
        EXPECT_EQ(copies(), before);
        for (const auto& [member, copy] : after) EXPECT_EQ(labels_of(copy), 0u) << "undone copy still drawn";
        ASSERT_TRUE(test_support::wait_until(*interp, "the canvas settled after the undo", quiet));
        EXPECT_EQ(load_items(*interp, canvas), items_before);
        app::apply_selected_load_to_selected_members(app());
        interp->update();
        // What the kept items show is what a fresh pass draws.
        const std::vector<std::string> kept = load_items(*interp, canvas);
        EXPECT_EQ(kept, fresh_items());
        if (app().installed.set_load_sidebar_visible) app().installed.set_load_sidebar_visible(false);
    }
}

// The steel defaults leave the canvas as drawn when it shows no section or
// material labels, and draw it again (with the new section labels) when it
// does; the model counts as changed either way.
TEST_F(WholeModelSteps, SteelDefaultsDrawAgainOnlyWhenTheCanvasShowsSections) {
    frame(2, 1);
    for (const bool labels : {false, true}) {
        SCOPED_TRACE(labels ? "section labels shown" : "no section labels");
        logic::stores().member_section.clear();
        logic::stores().member_material.clear();
        app().view.show_section_labels = labels;
        draw::redraw(app());
        probe();
        const long long generation = app().model_change.generation;
        const app::DefaultAssignmentResult r =
            app::analysis::apply_default_analysis_properties(app(), std::string("frame"), "steel", std::nullopt);
        EXPECT_EQ(r.member_ids.size(), dg().members.size());
        EXPECT_GT(app().model_change.generation, generation);
        EXPECT_EQ(probe_kept(), !labels);
        EXPECT_EQ(interp->call({*app().canvas, "find", "withtag", "property-label"}).as_list().size(),
                  labels ? dg().members.size() : 0u);
        interp->call({*app().canvas, "delete", "probe"});
    }
}

// The members named in the analysis's needs are read by their letters, all
// of them, as one lookup each would read them.
TEST_F(WholeModelSteps, NeedsNameTheirMembersByLetter) {
    frame(3, 2);
    ASSERT_TRUE(app().hooks.view.member_reader && app().hooks.view.member_name && app().hooks.view.member_id);
    std::vector<std::string> needs;
    std::vector<std::int64_t> want;
    for (const auto& m : dg().members) {
        needs.push_back("E and I for Member " + app().hooks.view.member_name(app(), m.id));
        want.push_back(m.id);
    }
    const auto read = app().hooks.view.member_reader(app());
    EXPECT_EQ(app::analysis::offer_member_ids(needs, read), want);
    EXPECT_EQ(read("m2"), std::optional<std::int64_t>(2));
    EXPECT_EQ(read("no such member"), std::nullopt);
}

}  // namespace
