// The editing commands on the real main window: right clicks generated on
// a member, a joint, a support and a load overlay open their menus, whose
// entries are invoked; Delete answers the "Confirm Delete" box; the rotate
// prompt, the extend dialog and the O dialog are typed into; Ctrl+Z takes
// each step back.  With QUORVANE_SHOT_DIR set, also writes screenshots of
// each menu and dialog and of the drawing after intersect and offsets.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/analysis_model.hpp"
#include "app/app.hpp"
#include "app/undo_history.hpp"
#include "draw/editing_tk.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/stores.hpp"
#include "support/gui.hpp"

namespace tk = platform::tk;
using app::QuorvaneApp;
using test_support::pump_until;

namespace {

class EditingTest : public ::testing::Test {
protected:
    void SetUp() override {
        logic::reset_stores();
        interp = std::make_unique<tk::Interp>("quorvane-test");
    }
    void TearDown() override {
        answer.cancel();
        window.reset();
        interp.reset();
        logic::reset_stores();
    }
    // Zoom 40 px/m with the drawing origin at canvas (100, 400).
    QuorvaneApp& build() {
        app::Hooks hooks = app::standard_hooks();
        draw::install_draw_hooks(hooks);
        draw::install_tool_hooks(hooks);
        draw::install_editing_hooks(hooks);
        window = std::make_unique<QuorvaneApp>(*interp, std::move(hooks));
        interp->call({"wm", "geometry", ".", "1200x760+0+0"});
        interp->update();
        EXPECT_TRUE(test_support::resize_window(*interp, tk::Widget("."), 1200, 760));
        EXPECT_TRUE(test_support::wait_for_size(*interp, *window->canvas));
        EXPECT_TRUE(test_support::wait_until(*interp, "the canvas's first redraw",
                                             [&] { return !draw::view_redraw_pending(*window); }));
        window->view.zoom = 40.0;
        window->view.origin = {-100.0, -400.0};
        window->view.snap_enabled = false;
        draw::redraw(*window);
        interp->update();
        return *window;
    }
    draw::DrawingStore& dg() { return draw::store(*window); }
    std::string status() const { return window->status_var ? window->status_var->get() : ""; }
    int cx(double x) const { return static_cast<int>(std::lround(x * 40.0 + 100.0)); }
    int cy(double y) const { return static_cast<int>(std::lround(y * 40.0 + 400.0)); }
    void right_click(int x, int y) {
        interp->call({"event", "generate", *window->canvas, "<ButtonPress-3>", "-x", x, "-y", y});
        interp->update();
    }
    tk::Widget menu() {
        auto m = draw::last_context_menu(*window);
        EXPECT_TRUE(m);
        return m.value_or(tk::Widget("."));
    }
    // The labels of a menu's entries ("-" for a separator).
    std::vector<std::string> labels(const tk::Widget& m) {
        std::vector<std::string> out;
        const auto last = interp->call({m, "index", "end"}).str();
        if (last == "none") return out;
        for (long long i = 0; i <= std::stoll(last); ++i) {
            if (interp->call({m, "type", i}).str() == "separator") out.push_back("-");
            else out.push_back(interp->call({m, "entrycget", i, "-label"}).str());
        }
        return out;
    }
    int index_of(const tk::Widget& m, const std::string& label) {
        const auto l = labels(m);
        for (std::size_t i = 0; i < l.size(); ++i) {
            if (l[i] == label) return static_cast<int>(i);
        }
        ADD_FAILURE() << "no entry " << label;
        return -1;
    }
    std::string state(const tk::Widget& m, const std::string& label) {
        return interp->call({m, "entrycget", index_of(m, label), "-state"}).str();
    }
    void invoke(const tk::Widget& m, const std::string& label) {
        const int i = index_of(m, label);
        interp->call({m, "unpost"});
        interp->call({m, "invoke", i});
        interp->update();
    }
    void shot(const std::string& name) { test_support::screenshot(*interp, name, 150); }
    void unpost() {
        if (auto m = draw::last_context_menu(*window)) interp->call({*m, "unpost"});
        interp->update();
    }

    // A widget under `top` whose text is `text`.
    std::optional<tk::Widget> with_text(const tk::Widget& top, const std::string& text) {
        for (const auto& d : test_support::descendants(*interp, top.path())) {
            try {
                if (interp->call({tk::Widget(d), "cget", "-text"}).str() == text) return tk::Widget(d);
            } catch (const std::exception&) {
            }
        }
        return std::nullopt;
    }
    std::optional<tk::Widget> of_class(const tk::Widget& top, const std::string& cls) {
        for (const auto& d : test_support::descendants(*interp, top.path())) {
            if (interp->call({"winfo", "class", tk::Widget(d)}).str() == cls) return tk::Widget(d);
        }
        return std::nullopt;
    }
    void press(const tk::Widget& top, const std::string& text) {
        auto b = with_text(top, text);
        ASSERT_TRUE(b) << text;
        interp->call({*b, "invoke"});
    }
    void type(const tk::Widget& entry, const std::string& text) {
        interp->call({entry, "delete", 0, "end"});
        interp->call({entry, "insert", 0, text});
        interp->update();
    }
    // Runs fn on the window titled `title` once it is shown (the caller is
    // meanwhile waiting in a nested loop).
    void when_shown(const std::string& title, std::function<void(const tk::Widget&)> fn) {
        answer = interp->after(30, [this, title, fn] {
            if (auto w = test_support::mapped_window_titled(*interp, title)) return fn(*w);
            when_shown(title, fn);
        });
    }

    test_support::PrivateFolders folders;
    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<QuorvaneApp> window;
    tk::Timer answer;
};

TEST_F(EditingTest, MemberMenuIntersectsTheSelectedMembersAndUndoes) {
    QuorvaneApp& a = build();
    auto& d = dg();
    d.append_member_direct(0, 0, 4, -4);
    d.append_member_direct(0, -4, 4, 0);
    for (auto [x, y] : {std::pair{0.0, 0.0}, {4.0, -4.0}, {0.0, -4.0}, {4.0, 0.0}}) d.add_node_direct(x, y);
    draw::render(a);
    const auto start_members = d.members;

    // An unselected member: it alone is selected; intersect is disabled.
    right_click(cx(1), cy(-1));
    tk::Widget m = menu();
    EXPECT_EQ(d.sel_members, std::set<draw::Id>{1});
    auto l = labels(m);
    ASSERT_GE(l.size(), 15u);
    EXPECT_EQ(l[0], "Member " + draw::member_name(a, 1));  // letters when shown
    EXPECT_EQ(state(m, "Intersect (add node where they cross)"), "disabled");
    EXPECT_EQ(l.back(), "Delete");  // no loads: no trailing separator
    EXPECT_EQ(l[12], "Set as Truss Member");
    shot("member_menu_one");
    unpost();

    // Both selected (Ctrl+click), right-click one of them: the selection stays.
    d.sel_members = {1, 2};
    draw::render(a);
    right_click(cx(3), cy(-1));
    m = menu();
    EXPECT_EQ(labels(m)[0], "2 members selected");
    EXPECT_EQ(state(m, "Intersect (add node where they cross)"), "normal");
    shot("member_menu_two");
    invoke(m, "Intersect (add node where they cross)");
    EXPECT_EQ(status(), "Intersect: 1 crossing point(s), 1 new node(s), 2 member(s) added by splitting");
    EXPECT_EQ(d.members.size(), 4u);
    EXPECT_EQ(d.sel_members.size(), 4u);
    EXPECT_EQ(d.nodes.size(), 5u);
    EXPECT_EQ(d.nodes.back().x, 2.0);
    EXPECT_EQ(d.nodes.back().y, -2.0);
    shot("after_intersect");

    // Truss role from the menu, for the selection.
    right_click(cx(1), cy(-1));
    invoke(menu(), "Set as Truss Member");
    EXPECT_EQ(d.member_roles.size(), 4u);
    EXPECT_EQ(status(), "AC, CE, BC, CD: truss members (pin-jointed, shown in teal) \u2014 the structure is analysed as a "
                        "truss.");
    right_click(cx(1), cy(-1));
    EXPECT_EQ(labels(menu())[12], "Set as Beam/Frame Member");
    unpost();

    // Each right click replaces the menu and frees its commands.
    const auto commands = interp->call({"llength", interp->call({"info", "commands"})}).as_int();
    for (int k = 0; k < 20; ++k) right_click(cx(1), cy(-1));
    unpost();
    EXPECT_EQ(interp->call({"llength", interp->call({"info", "commands"})}).as_int(), commands);

    app::undo_last(a);
    EXPECT_TRUE(d.member_roles.empty());
    app::undo_last(a);
    EXPECT_EQ(status(), "Undid: Intersect members");
    EXPECT_EQ(d.members, start_members);
    EXPECT_EQ(d.nodes.size(), 4u);
}

TEST_F(EditingTest, JointAndSupportMenus) {
    QuorvaneApp& a = build();
    auto& d = dg();
    d.add_node_direct(0, 0);
    d.add_node_direct(6, 0);
    draw::render(a);

    // A free joint without support: one entry that adds the Support tool's kind.
    right_click(cx(0) + 3, cy(0));
    tk::Widget m = menu();
    EXPECT_EQ(labels(m), std::vector<std::string>{"Add Fixed (90 deg) here"});
    EXPECT_EQ(d.sel_nodes, std::set<draw::Id>{1});
    shot("node_menu");
    invoke(m, "Add Fixed (90 deg) here");
    ASSERT_EQ(d.supports.size(), 1u);
    EXPECT_EQ(d.supports[0].type, "Fixed");

    // The support now wins over the joint.
    d.supports[0].angle = 89.6;
    draw::render(a);
    right_click(cx(0), cy(0) + 10);
    m = menu();
    // A joint no member reaches yet has its letter as well.
    EXPECT_EQ(labels(m), (std::vector<std::string>{"Fixed support at A", "-", "Change Support...", "Delete Support"}));
    EXPECT_EQ(d.sel_supports, std::set<draw::Id>{1});
    EXPECT_TRUE(d.sel_nodes.empty());
    shot("support_menu");
    invoke(m, "Delete Support");
    EXPECT_TRUE(d.supports.empty());
    EXPECT_EQ(status(), "Support removed at joint A");
    app::undo_last(a);
    ASSERT_EQ(d.supports.size(), 1u);
    EXPECT_EQ(d.supports[0].angle, 89.6);
    EXPECT_EQ(status(), "Undid: Delete support");
}

// A joint at a member's end: in Select-nodes mode a right click on it opens
// the joint's menu and selects the joint; in other modes the member it ends
// takes the click.
TEST_F(EditingTest, SelectingNodesARightClickOnAMemberEndOpensTheJointMenu) {
    QuorvaneApp& a = build();
    auto& d = dg();
    d.add_node_direct(0, 0);
    d.add_node_direct(6, 0);
    d.append_member_direct(0, 0, 6, 0);
    draw::render(a);
    a.set_tool(app::Tool::SELECT);
    a.set_select_mode("node");
    right_click(cx(0) + 2, cy(0));
    tk::Widget m = menu();
    EXPECT_EQ(labels(m), std::vector<std::string>{"Add Fixed (90 deg) here"});
    EXPECT_EQ(d.sel_nodes, std::set<draw::Id>{1});
    EXPECT_TRUE(d.sel_members.empty());
    unpost();

    d.sel_nodes.clear();
    a.set_select_mode("member");
    right_click(cx(0) + 2, cy(0));
    m = menu();
    EXPECT_EQ(labels(m).at(0), "Member " + draw::member_name(a, 1));
    unpost();
}

TEST_F(EditingTest, LoadOverlayMenuAndDeleteKey) {
    QuorvaneApp& a = build();
    auto& d = dg();
    d.add_node_direct(0, 0);
    d.add_node_direct(6, 0);
    d.append_member_direct(0, 0, 6, 0);
    auto def = logic::save_load(std::make_shared<logic::Load>(0, "udl", "member"));
    def->category = "Dead [exit] {";  // shown as typed, never run
    auto placed = logic::copy_load_for_application(*def);
    logic::apply_load_to_member(1, placed);
    draw::render(a);
    // The overlay item of the placement, drawn here above the member.
    const int ox = cx(3), oy = cy(0) - 30;
    interp->call({*a.canvas, "create", "rectangle", ox - 5, oy - 5, ox + 5, oy + 5, "-fill", "#dc2626", "-tags",
                  tk::Obj::list({"analysis_load", "load_" + std::to_string(placed->id)})});
    interp->update();

    right_click(ox, oy);
    tk::Widget m = menu();
    auto l = labels(m);
    ASSERT_EQ(l.size(), 6u);
    // The load goes by the number the Load Library lists (its definition's)
    // and the member by its letters, never by the placement's own id.
    ASSERT_NE(def->id, placed->id);
    EXPECT_EQ(l[0], "Dead [exit] { udl #" + std::to_string(def->id) + " on AB");
    EXPECT_EQ(l[2], "Edit Applied Load...");
    EXPECT_EQ(l[3], "Rotate");
    EXPECT_EQ(a.loads.selected_load_id, std::optional<std::string>(std::to_string(placed->id)));
    EXPECT_EQ(d.sel_loads, std::set<draw::Id>{placed->id});
    const tk::Widget rot(interp->call({m, "entrycget", 3, "-menu"}).str());
    EXPECT_EQ(labels(rot).size(), 14u);  // 0 … 330, a separator, "Custom angle..."
    interp->call({m, "unpost"});
    interp->call({rot, "invoke", 3});  // 90 degrees
    interp->update();
    EXPECT_EQ(*placed->angle_global_deg, 90.0);
    EXPECT_EQ(status(), "Load " + std::to_string(def->id) + " angle = 90 degrees");
    app::undo_last(a);
    EXPECT_FALSE(placed->angle_global_deg);

    // Delete while the load is selected hands over to the placed load's
    // own removal (its question answered No): the member stays.
    bool asked = false;
    when_shown("Delete Applied Load", [this, &asked](const tk::Widget& w) {
        asked = true;
        press(w, "No");
    });
    test_support::key_on(*interp, *a.canvas, "<Delete>");
    pump_until(*interp, [&asked] { return asked; });
    EXPECT_TRUE(asked);
    EXPECT_TRUE(logic::stores().loads.contains(placed->id));
    EXPECT_EQ(d.members.size(), 1u);

    // The member menu lists the load as a cascade; right-clicking the
    // member (between the load's first two arrows) leaves no load selected.
    std::vector<double> heads;
    for (const long long item :
         interp->call({*a.canvas, "find", "withtag", "load_" + std::to_string(placed->id)}).as_ints())
        if (interp->call({*a.canvas, "type", item}).str() == "line" &&
            interp->call({*a.canvas, "itemcget", item, "-arrow"}).str() == "last")
            heads.push_back(interp->call({*a.canvas, "coords", item}).as_doubles().at(2));
    std::sort(heads.begin(), heads.end());
    ASSERT_GE(heads.size(), 2u);
    right_click(static_cast<int>(std::lround((heads[0] + heads[1]) / 2.0)), cy(0));
    l = labels(menu());
    EXPECT_FALSE(a.loads.selected_load_id);
    ASSERT_EQ(l.size(), 17u);
    EXPECT_EQ(l[15], "-");
    EXPECT_EQ(l[16], "Dead [exit] { udl #" + std::to_string(def->id));
    shot("member_menu_loads");
    unpost();

    // Delete with the member selected: "Confirm Delete", answered No, then
    // Yes.  The question names the load that goes with the member.
    d.sel_members = {1};
    when_shown("Confirm Delete", [this, id = def->id](const tk::Widget& w) {
        EXPECT_TRUE(with_text(w, "Delete 0 node(s), 1 member(s), 0 support(s)?\n\nMember AB.\nThe load placed on it "
                                 "is deleted too: Dead [exit] { udl #" + std::to_string(id) + " on AB."));
        shot("confirm_delete");
        press(w, "No");
    });
    test_support::key_on(*interp, *a.canvas, "<Delete>");
    pump_until(*interp, [this] { return status() == "Delete canceled"; });
    EXPECT_EQ(d.members.size(), 1u);
    when_shown("Confirm Delete", [this](const tk::Widget& w) { press(w, "Yes"); });
    test_support::key_on(*interp, *a.canvas, "<Delete>");
    pump_until(*interp, [this] { return status() == "Deleted selection"; });
    EXPECT_TRUE(d.members.empty());
    EXPECT_FALSE(logic::stores().loads.contains(placed->id));
    app::undo_last(a);
    EXPECT_EQ(d.members.size(), 1u);
    ASSERT_TRUE(logic::stores().loads.contains(placed->id));
    EXPECT_EQ(logic::stores().loads.at(placed->id)->member_id, 1);
}

// A small roof truss drawn by hand: A (0, 0) hinge, B (8, 0) roller, C
// (4, 0) and the apex D (4, 3); members AC, BC, AD, BD and CD.  Deleting D
// takes AD, BD and CD with it, and the question says so by name.
TEST_F(EditingTest, DeletingAJointTakesTheMembersThatMeetItByEveryPath) {
    QuorvaneApp& a = build();
    auto& d = dg();
    for (auto [x, y] : {std::pair{0.0, 0.0}, {8.0, 0.0}, {4.0, 0.0}, {4.0, -3.0}}) d.add_node_direct(x, y);
    d.append_member_direct(0, 0, 4, 0);   // AC
    d.append_member_direct(4, 0, 8, 0);   // BC
    d.append_member_direct(0, 0, 4, -3);  // AD
    d.append_member_direct(4, -3, 8, 0);  // BD
    d.append_member_direct(4, 0, 4, -3);  // CD
    d.supports = {{1, "Hinge", 90.0}, {2, "Roller", 90.0}};
    auto def = logic::save_load(std::make_shared<logic::Load>(0, "point", "node"));
    def->P_kN = 10.0;
    auto at_d = logic::copy_load_for_application(*def);
    logic::apply_load_to_node(4, at_d);
    draw::render(a);
    const auto start_members = d.members;

    const std::string load = "Dead point #" + std::to_string(def->id) + " at D.";
    const std::string question = "Delete 1 node(s), 3 member(s), 0 support(s)?\n\nJoint D, with the 3 members that meet "
                                 "it (AD, BD and CD).\nThe load placed on it is deleted too: " + load;
    // From the menu on AD: AD is selected, D goes with the two others.
    const std::string menu_question = "Delete 1 node(s), 3 member(s), 0 support(s)?\n\nJoint D, with the 2 members "
                                      "that meet it (BD and CD).\nMember AD.\nThe load placed on it is deleted too: " +
                                      load;
    const auto delete_d = [&](bool from_menu) {
        std::string asked;
        when_shown("Confirm Delete", [&](const tk::Widget& w) {
            for (const auto& t : {question, menu_question}) {
                if (with_text(w, t)) asked = t;
            }
            if (asked.empty()) ADD_FAILURE() << "the question does not name D, AD, BD, CD and the load: "
                                             << draw::delete_question(*window);
            shot("confirm_delete_joint");
            press(w, "Yes");
        });
        if (from_menu) {
            right_click(cx(2), cy(-1.5));
            EXPECT_EQ(d.sel_members, std::set<draw::Id>{3});
            d.sel_nodes = {4};
            invoke(menu(), "Delete");
        } else {
            d.sel_nodes = {4};
            d.sel_members.clear();
            test_support::key_on(*interp, *a.canvas, "<Delete>");
        }
        pump_until(*interp, [this] { return status() == "Deleted selection"; });
        return asked;
    };
    const auto check_gone = [&] {
        EXPECT_EQ(d.members.size(), 2u);
        EXPECT_EQ(d.nodes.size(), 3u);
        EXPECT_FALSE(logic::stores().loads.contains(at_d->id));
        // The model the analysis reads has the same two members.
        EXPECT_EQ(app::analysis_model(a).members.size(), 2u);
        EXPECT_TRUE(app::analysis_model(a).unjoined_members.empty());
    };

    EXPECT_EQ(delete_d(false), question);
    check_gone();
    test_support::key_on(*interp, *a.canvas, "<Control-z>");
    EXPECT_EQ(status(), "Undid: Delete Selection");
    EXPECT_EQ(d.members, start_members);
    ASSERT_TRUE(logic::stores().loads.contains(at_d->id));
    EXPECT_EQ(logic::stores().loads.at(at_d->id)->node_id, 4);
    // The member menu's Delete reaches the same command.
    EXPECT_EQ(delete_d(true), menu_question);
    EXPECT_EQ(d.members.size(), 2u);
    test_support::key_on(*interp, *a.canvas, "<Control-z>");
    EXPECT_EQ(d.members, start_members);
    // And the Delete key once more after the undo.
    EXPECT_EQ(delete_d(false), question);
    check_gone();
}

TEST_F(EditingTest, RotatePromptAndExtendDialog) {
    QuorvaneApp& a = build();
    auto& d = dg();
    d.add_node_direct(0, 0);
    d.add_node_direct(2, 0);
    d.append_member_direct(0, 0, 2, 0);
    d.sel_members = {1};
    draw::render(a);

    // 400 is refused inside the prompt; 90 turns the member counter-clockwise.
    when_shown("Rotate Member", [this](const tk::Widget& w) {
        auto entry = of_class(w, "Entry");
        if (!entry) entry = of_class(w, "TEntry");
        ASSERT_TRUE(entry);
        type(*entry, "400");
        press(w, "Rotate");
        interp->update();
        EXPECT_TRUE(with_text(w, "Rotation angle: must be 360 or less."));
        type(*entry, "90");
        shot("rotate_prompt");
        press(w, "Rotate");
    });
    draw::rotate_selected_members(a);
    EXPECT_EQ(status(), "Member AB rotated 90 degrees");
    EXPECT_NEAR(d.members[0].x0, 1.0, 1e-12);
    EXPECT_NEAR(d.members[0].y0, 1.0, 1e-12);  // below the middle in store y: counter-clockwise on screen
    app::undo_last(a);

    // Extend, in US units: the field shows feet; 2 ft is 0.6096 m.
    a.units = "EN";
    ui_tk::TechnicalDialog* dlg = draw::extend_selected_members(a);
    ASSERT_TRUE(dlg);
    interp->update();
    const tk::Widget w = dlg->window();
    EXPECT_EQ(interp->call({"wm", "title", w}).str(), "Extend Member AB");
    auto entry = of_class(w, "Entry");
    if (!entry) entry = of_class(w, "TEntry");
    ASSERT_TRUE(entry);
    EXPECT_EQ(interp->call({*entry, "get"}).str(), "3.28084");
    type(*entry, "-1");
    press(w, "Extend");
    interp->update();
    EXPECT_TRUE(with_text(w, "Extension must be a positive number."));
    // Past what any structure spans, in the window's unit.
    type(*entry, "1e300");
    press(w, "Extend");
    interp->update();
    EXPECT_TRUE(with_text(w, "Extension: must be 32808.4 ft or less."));
    EXPECT_NEAR(d.members[0].x1, 2.0, 1e-12);
    type(*entry, "2");
    shot("extend_dialog");
    press(w, "Extend");
    interp->update();
    EXPECT_NEAR(d.members[0].x1, 2.6096, 1e-12);
    EXPECT_EQ(status(), "Member AB extended 2 at end");
    a.units = "SI";
}

TEST_F(EditingTest, OffsetDialogFromTheOKey) {
    QuorvaneApp& a = build();
    auto& d = dg();
    d.add_node_direct(0, 0);
    d.add_node_direct(4, 0);
    d.append_member_direct(0, 0, 4, 0);
    d.sel_members = {1};
    draw::render(a);

    when_shown("Offset Selected Geometry", [this](const tk::Widget& w) {
        auto entry = of_class(w, "Entry");
        if (!entry) entry = of_class(w, "TEntry");
        ASSERT_TRUE(entry);
        type(*entry, "0");
        press(w, "Offset");
        interp->update();
        EXPECT_TRUE(with_text(w, "Distance must be positive and repeat copies must be at least 1."));
        auto spin = of_class(w, "Spinbox");
        if (!spin) spin = of_class(w, "TSpinbox");
        ASSERT_TRUE(spin);
        // The last of 1000 copies 20 m apart would stand 20 km off.
        type(*entry, "20");
        type(*spin, "1000");
        press(w, "Offset");
        interp->update();
        EXPECT_TRUE(with_text(w, "Distance times the copies: must be 10000 m or less."));
        type(*entry, "3");
        type(*spin, "4");
        shot("offset_dialog");
        press(w, "Offset");
    });
    test_support::key_on(*interp, *a.canvas, "<KeyPress-o>");
    pump_until(*interp, [this] { return status().rfind("Offset created", 0) == 0; });
    EXPECT_EQ(status(), "Offset created 4 member(s) and 8 node(s): 4 copy/copies at 3 m along Y+.");
    ASSERT_EQ(d.members.size(), 5u);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(d.members[k].y0, -3.0 * k);
    draw::fit_view(a);
    shot("after_offsets");
    app::undo_last(a);
    EXPECT_EQ(d.members.size(), 1u);
    EXPECT_EQ(d.nodes.size(), 2u);

    // Cancel leaves everything as it was.
    when_shown("Offset Selected Geometry", [this](const tk::Widget& w) { press(w, "Cancel"); });
    draw::offset_selected_geometry_command(a);
    EXPECT_EQ(status(), "Offset canceled");
    EXPECT_EQ(d.members.size(), 1u);
}

TEST_F(EditingTest, CopyAndPasteKeys) {
    QuorvaneApp& a = build();
    auto& d = dg();
    d.add_node_direct(0, 0);
    d.add_node_direct(4, 0);
    d.append_member_direct(0, 0, 4, 0);
    d.member_roles = {{1, "truss"}};
    d.sel_nodes = {1, 2};
    d.sel_members = {1};
    draw::render(a);
    test_support::key_on(*interp, *a.canvas, "<Control-c>");
    EXPECT_EQ(status(), "Copied 2 node(s) and 1 member(s).");
    test_support::key_on(*interp, *a.canvas, "<Control-v>");
    EXPECT_EQ(status(), "Pasted 2 node(s) and 1 member(s) +X/+Y by 1.");
    ASSERT_EQ(d.members.size(), 2u);
    EXPECT_EQ(d.members[1], (draw::MemberRow{2, 1, -1, 5, -1}));
    // The copy of a truss member is a truss member.
    EXPECT_EQ(d.member_roles, (std::map<draw::Id, std::string>{{1, "truss"}, {2, "truss"}}));
    test_support::key_on(*interp, *a.canvas, "<Control-v>");
    EXPECT_EQ(status(), "Pasted 0 node(s) and 0 member(s) +X/+Y by 1.");
    app::undo_last(a);
    EXPECT_EQ(status(), "Undid: Paste Selection");
    EXPECT_EQ(d.members.size(), 1u);
    EXPECT_EQ(d.member_roles, (std::map<draw::Id, std::string>{{1, "truss"}}));
}

// The whole round of a user's session: intersect two crossing members from
// the menu, turn a piece by 90°, offset a member up three times with O,
// copy and paste it, make the selection truss members, delete the loaded
// beam member after its results were shown; then Ctrl+Z back to the start
// drawing with its loads and assignments.
TEST_F(EditingTest, SessionUndoesBackToTheStartDrawing) {
    std::vector<std::string> invalidated;
    app::Hooks hooks = app::standard_hooks();
    draw::install_draw_hooks(hooks);
    draw::install_tool_hooks(hooks);
    draw::install_editing_hooks(hooks);
    hooks.analysis.invalidate_analysis_results = [&invalidated](QuorvaneApp&, const std::string& reason) {
        invalidated.push_back(reason);
    };
    window = std::make_unique<QuorvaneApp>(*interp, std::move(hooks));
    interp->call({"wm", "geometry", ".", "1200x760+0+0"});
    interp->update();
    ASSERT_TRUE(test_support::resize_window(*interp, tk::Widget("."), 1200, 760));
    ASSERT_TRUE(test_support::wait_for_size(*interp, *window->canvas));
    ASSERT_TRUE(test_support::wait_until(*interp, "the canvas's first redraw",
                                         [&] { return !draw::view_redraw_pending(*window); }));
    QuorvaneApp& a = *window;
    a.view.zoom = 40.0;
    a.view.origin = {-100.0, -400.0};
    a.view.snap_enabled = false;
    auto& d = dg();
    // A beam A–B (6 m, loaded, with a section) on two supports, and two
    // members crossing above it.
    d.add_node_direct(0, 0);
    d.add_node_direct(6, 0);
    d.append_member_direct(0, 0, 6, 0);
    d.supports = {{1, "Hinge", 90.0}, {2, "Roller", 90.0}};
    for (auto [x, y] : {std::pair{8.0, -2.0}, {12.0, -6.0}, {8.0, -6.0}, {12.0, -2.0}}) d.add_node_direct(x, y);
    d.append_member_direct(8, -2, 12, -6);
    d.append_member_direct(8, -6, 12, -2);
    auto def = logic::save_load(std::make_shared<logic::Load>(0, "udl", "member"));
    logic::apply_load_to_member(1, logic::copy_load_for_application(*def));
    logic::stores().member_section.insert_or_assign(1, 7);
    draw::redraw(a);
    a.set_tool(app::Tool::SELECT);
    const auto start_nodes = d.nodes;
    const auto start_members = d.members;
    const auto start_supports = d.supports;
    const auto start_loads = logic::stores().loads.keys();
    long long t = 0;
    auto click = [&](int x, int y, int state = 0) {
        for (const char* seq : {"<Button-1>", "<ButtonRelease-1>"}) {
            t += 1000;
            interp->call({"event", "generate", *a.canvas, seq, "-x", x, "-y", y, "-state", state, "-time", t});
            interp->update();
        }
    };

    // Ctrl+click both crossing members, intersect from the menu.
    click(cx(9), cy(-3));
    click(cx(9), cy(-5), draw::CONTROL_MASK);
    ASSERT_EQ(d.sel_members, (std::set<draw::Id>{2, 3}));
    right_click(cx(9), cy(-3));
    invoke(menu(), "Intersect (add node where they cross)");
    ASSERT_EQ(d.members.size(), 5u);

    // Turn one piece (from (8,-2) to the crossing) by 90°.
    click(cx(9), cy(-3));
    ASSERT_EQ(d.sel_members.size(), 1u);
    when_shown("Rotate Member", [this](const tk::Widget& w) {
        auto entry = of_class(w, "Entry");
        if (!entry) entry = of_class(w, "TEntry");
        ASSERT_TRUE(entry);
        type(*entry, "90");
        press(w, "Rotate");
    });
    right_click(cx(9), cy(-3));
    invoke(menu(), "Rotate...");
    EXPECT_NE(status().find("rotated 90 degrees"), std::string::npos) << status();

    // The beam offset 1 m up three times with O, each time from the copy
    // just made (clicked).
    click(cx(3), cy(0) + 5);
    ASSERT_EQ(d.sel_members, std::set<draw::Id>{1});
    for (int k = 1; k <= 3; ++k) {
        when_shown("Offset Selected Geometry", [this](const tk::Widget& w) {
            auto entry = of_class(w, "Entry");
            if (!entry) entry = of_class(w, "TEntry");
            ASSERT_TRUE(entry);
            type(*entry, "1");
            press(w, "Offset");
        });
        test_support::key_on(*interp, *a.canvas, "<KeyPress-o>");
        pump_until(*interp, [this] { return status().rfind("Offset created", 0) == 0; });
        EXPECT_EQ(status(), "Offset created 1 member(s) and 2 node(s): 1 copy/copies at 1 m along Y+.");
        EXPECT_EQ(d.members.back().y0, -1.0 * k);
        click(cx(3), cy(-k) - 5);
        ASSERT_EQ(d.sel_members, std::set<draw::Id>{d.members.back().id});
    }

    // Copy and paste the top copy; make the beam and the copies truss members.
    test_support::key_on(*interp, *a.canvas, "<Control-c>");
    test_support::key_on(*interp, *a.canvas, "<Control-v>");
    EXPECT_EQ(status(), "Pasted 2 node(s) and 1 member(s) +X/+Y by 1.");
    shot("session_before_delete");
    click(cx(3), cy(0) + 5);
    for (int k = 1; k <= 3; ++k) click(cx(3), cy(-k) - 5, draw::CONTROL_MASK);
    ASSERT_EQ(d.sel_members.size(), 4u);
    right_click(cx(3), cy(0) + 5);
    invoke(menu(), "Set as Truss Member");
    EXPECT_EQ(d.member_roles.size(), 4u);
    click(cx(3), cy(0) + 5);  // the beam alone

    // Delete the loaded beam member: results discarded, "Deleted selection".
    when_shown("Confirm Delete", [this](const tk::Widget& w) { press(w, "Yes"); });
    right_click(cx(3), cy(0) + 5);
    invoke(menu(), "Delete");
    pump_until(*interp, [this] { return status() == "Deleted selection"; });
    EXPECT_EQ(invalidated, std::vector<std::string>{"Members deleted"});
    EXPECT_TRUE(logic::stores().loads.size() == 1u);  // the placement went, the definition stays

    // Ctrl+Z back to the start.
    for (int k = 0; k < 30 && status() != "Nothing to undo"; ++k) {
        test_support::key_on(*interp, *a.canvas, "<Control-z>");
    }
    EXPECT_EQ(status(), "Nothing to undo");
    EXPECT_EQ(d.nodes, start_nodes);
    EXPECT_EQ(d.members, start_members);
    EXPECT_EQ(d.supports, start_supports);
    EXPECT_TRUE(d.member_roles.empty());
    EXPECT_EQ(logic::stores().loads.keys(), start_loads);
    EXPECT_EQ(logic::stores().member_section.at(1), 7);
    EXPECT_EQ(logic::stores().member_section.size(), 1u);
    shot("session_undone");
}

}  // namespace
