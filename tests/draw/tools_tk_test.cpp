// The canvas tools on the real main window, driven by generated pointer
// events: hit radii, the member tool, supports, selection by click and by
// window and crossing band, placing armed loads (angles on sloping
// members, the undo that puts a replaced placement back), Escape, and a
// simply supported beam drawn by clicks, loaded, converted and solved.
// With QUORVANE_SHOT_DIR set, also writes screenshots of the member preview,
// the hover ring and the selection band.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <optional>
#include <set>
#include <string>

#include "app/app.hpp"
#include "app/commands.hpp"
#include "app/undo_history.hpp"
#include "draw/hit_test.hpp"
#include "draw/support_commands_tk.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/stores.hpp"
#include "model/from_canvas/project_model.hpp"
#include "support/gui.hpp"

namespace tk = platform::tk;
using app::QuorvaneApp;
using app::Tool;

namespace {

class ToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        logic::reset_stores();
        interp = std::make_unique<tk::Interp>("quorvane-test");
    }
    void TearDown() override {
        window.reset();
        interp.reset();
        logic::reset_stores();
    }
    // Zoom 25 px/m with the drawing origin at canvas (100, 300).
    QuorvaneApp& build() {
        app::Hooks hooks = app::standard_hooks();
        draw::install_draw_hooks(hooks);
        draw::install_tool_hooks(hooks);
        window = std::make_unique<QuorvaneApp>(*interp, std::move(hooks));
        interp->call({"wm", "geometry", ".", "1200x760+0+0"});
        interp->update();
        EXPECT_TRUE(test_support::resize_window(*interp, tk::Widget("."), 1200, 760));
        EXPECT_TRUE(test_support::wait_for_size(*interp, *window->canvas));
        EXPECT_TRUE(test_support::wait_until(*interp, "the canvas's first redraw",
                                             [&] { return !draw::view_redraw_pending(*window); }));
        window->view.zoom = 25.0;
        window->view.origin = {-100.0, -300.0};
        window->view.snap_enabled = false;
        draw::redraw(*window);
        interp->update();
        return *window;
    }
    std::string status() const { return window->status_var ? window->status_var->get() : ""; }
    void ev(const char* seq, int x, int y, int state = 0) {
        // A second apart, so that two clicks never make a double click.
        event_time += 1000;
        interp->call({"event", "generate", *window->canvas, seq, "-x", x, "-y", y, "-state", state, "-time",
                      event_time});
        interp->update();
    }
    void click(int x, int y, int state = 0) {
        ev("<Button-1>", x, y, state);
        ev("<ButtonRelease-1>", x, y, state | 0x100);
    }
    void drag(int x0, int y0, int x1, int y1, int state = 0) {
        ev("<Button-1>", x0, y0, state);
        ev("<B1-Motion>", (x0 + x1) / 2, (y0 + y1) / 2, state | 0x100);
        ev("<B1-Motion>", x1, y1, state | 0x100);
        ev("<ButtonRelease-1>", x1, y1, state | 0x100);
    }
    int count(const char* tag) {
        return static_cast<int>(interp->call({*window->canvas, "find", "withtag", tag}).as_ints().size());
    }
    void shot(const char* name) { test_support::screenshot(*interp, name, 150); }
    // Joints A (0,0) and B (6,0) m and the member between them: canvas
    // (100,300) and (250,300).
    void beam(QuorvaneApp& a) {
        auto& dg = draw::store(a);
        dg.add_node_direct(0, 0);
        dg.add_node_direct(6, 0);
        dg.append_member_direct(0, 0, 6, 0);
        draw::render(a);
    }

    test_support::PrivateFolders folders;
    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<QuorvaneApp> window;
    long long event_time = 0;
};

TEST_F(ToolsTest, SelectionClickFindsJointsWithinEightPixels) {
    QuorvaneApp& a = build();
    beam(a);
    a.set_tool(Tool::SELECT);
    auto& dg = draw::store(a);
    struct Case { int x, y; bool found; } cases[] = {
        {108, 300, true}, {100, 292, true}, {92, 300, true}, {109, 300, false}, {100, 309, false}};
    for (const auto& c : cases) {
        click(c.x, c.y);
        EXPECT_EQ(dg.sel_nodes.count(1) == 1, c.found) << c.x << "," << c.y;
    }
    // On the member: selects the member (automatic mode), Ctrl adds the joint.
    click(175, 305);
    EXPECT_EQ(dg.sel_members, std::set<draw::Id>{1});
    EXPECT_EQ(a.tools.select_mode, "member");
    click(250, 300, draw::CONTROL_MASK);
    EXPECT_EQ(dg.sel_members, std::set<draw::Id>{1});
    EXPECT_EQ(dg.sel_nodes, std::set<draw::Id>{2});
    // A plain click on empty canvas clears everything.
    click(400, 100);
    EXPECT_TRUE(dg.sel_nodes.empty() && dg.sel_members.empty());
}

// The first joint drawn takes the start card away at once, without waiting
// for a full redraw, and deleting the last joint brings it back.
TEST_F(ToolsTest, StartCardGoesWithTheFirstJointAndComesBackWithTheLast) {
    QuorvaneApp& a = build();
    ASSERT_GT(count("start_card"), 0);
    a.set_tool(Tool::POINT);
    click(60, 60);  // clear of the card
    ASSERT_EQ(draw::store(a).nodes.size(), 1u);
    EXPECT_EQ(count("start_card"), 0);
    app::undo_last(a);
    ASSERT_TRUE(draw::store(a).nodes.empty());
    EXPECT_GT(count("start_card"), 0);
}

// An empty drawing shows the start card.  The pointer's cross-hair and snap
// marker pass under it, and each step hangs under its own text: a line the
// canvas wraps starts where its step's text starts, right of the number.
TEST_F(ToolsTest, StartCardStaysAboveTheCrosshairAndIndentsWrappedLines) {
    QuorvaneApp& a = build();
    const tk::Obj canvas(*a.canvas);
    const auto card = interp->call({canvas, "find", "withtag", "start_card"}).as_ints();
    ASSERT_FALSE(card.empty());
    const auto box = interp->call({canvas, "bbox", "start_card"}).as_ints();
    ASSERT_EQ(box.size(), 4u);
    for (const int dx : {0, 40}) {
        ev("<Motion>", int((box[0] + box[2]) / 2) + dx, int((box[1] + box[3]) / 2));
        ASSERT_EQ(count("crosshair"), 2);
        ASSERT_EQ(count("snap"), 1);
        // Display list, lowest first: every pointer item before every card item.
        const auto all = interp->call({canvas, "find", "all"}).as_ints();
        const auto place = [&](long long id) { return std::find(all.begin(), all.end(), id) - all.begin(); };
        long long lowest_card = static_cast<long long>(all.size());
        for (long long id : interp->call({canvas, "find", "withtag", "start_card"}).as_ints()) {
            lowest_card = std::min<long long>(lowest_card, place(id));
        }
        for (const char* tag : {"crosshair", "snap"}) {
            for (long long id : interp->call({canvas, "find", "withtag", tag}).as_ints()) {
                EXPECT_LT(place(id), lowest_card) << tag;
            }
        }
    }
    shot("start_card_under_pointer");

    // The card's texts: numbers at the left, each step's text right of them.
    std::optional<long long> number_one, wrapped;
    std::vector<double> body_x;
    for (long long id : interp->call({canvas, "find", "withtag", "start_card"}).as_ints()) {
        if (interp->call({canvas, "type", id}).str() != "text") continue;
        const std::string text = interp->call({canvas, "itemcget", id, "-text"}).str();
        if (text.rfind("1.", 0) == 0) number_one = id;
        if (text.find("Member.") != std::string::npos) wrapped = id;
        for (const char* start : {"Pick", "Add supports", "Press Run"}) {
            if (text.rfind(start, 0) == 0) body_x.push_back(interp->call({canvas, "coords", id}).as_doubles()[0]);
        }
    }
    ASSERT_TRUE(number_one && wrapped);
    const double number_x = interp->call({canvas, "coords", *number_one}).as_doubles()[0];
    const double wrapped_x = interp->call({canvas, "coords", *wrapped}).as_doubles()[0];
    const tk::Obj font = interp->call({canvas, "itemcget", *number_one, "-font"});
    const double number_w = interp->call({"font", "measure", font, "1."}).as_double();
    EXPECT_NE(wrapped, number_one);
    EXPECT_GE(wrapped_x, number_x + number_w);
    ASSERT_EQ(body_x.size(), 3u);
    for (double x : body_x) EXPECT_EQ(x, wrapped_x);
    // The steps stay inside the card.
    const auto steps = interp->call({canvas, "bbox", *wrapped}).as_ints();
    const auto rect = interp->call({canvas, "coords", card.front()}).as_doubles();
    EXPECT_LE(steps[2], rect[2]);
}

TEST_F(ToolsTest, MemberToolTextsAndPreview) {
    QuorvaneApp& a = build();
    a.set_tool(Tool::MEMBER);
    click(100, 300);
    EXPECT_EQ(status(), "No nodes found. Draw a node first.");
    a.set_tool(Tool::POINT);
    click(100, 300);
    click(200, 225);  // (4, -3) m on the drawing
    auto& dg = draw::store(a);
    ASSERT_EQ(dg.nodes.size(), 2u);
    a.set_tool(Tool::MEMBER);
    click(300, 300);
    EXPECT_EQ(status(), "Start member at a node");
    EXPECT_FALSE(dg.member_start);
    click(100, 300);
    EXPECT_EQ(status(), "Pick end node");
    click(100, 300);
    EXPECT_EQ(status(), "Member requires two distinct nodes");
    EXPECT_FALSE(dg.member_start);
    click(108, 300);  // a start again, 8 px from the joint: its exact point
    ASSERT_TRUE(dg.member_start);
    EXPECT_EQ(*dg.member_start, (std::array<double, 2>{0.0, 0.0}));
    click(300, 300);
    EXPECT_EQ(status(), "End member at a node");
    EXPECT_TRUE(dg.member_start);
    // Hovering the end joint shows the dashed preview and its length.
    ev("<Motion>", 203, 228);
    EXPECT_EQ(count("preview"), 1);
    const auto hover = interp->call({*a.canvas, "find", "withtag", "hover"}).as_ints();
    ASSERT_FALSE(hover.empty());
    EXPECT_EQ(interp->call({*a.canvas, "itemcget", hover.front(), "-text"}).str(), "5.000 m");
    // Light on the dark canvas, dark on a white one.
    EXPECT_EQ(interp->call({*a.canvas, "itemcget", hover.front(), "-fill"}).str(), "#e5e7eb");
    const std::string dark = interp->call({*a.canvas, "cget", "-background"}).str();
    interp->call({*a.canvas, "configure", "-background", "white"});
    ev("<Motion>", 204, 228);
    const auto on_white = interp->call({*a.canvas, "find", "withtag", "hover"}).as_ints();
    ASSERT_FALSE(on_white.empty());
    EXPECT_EQ(interp->call({*a.canvas, "itemcget", on_white.front(), "-fill"}).str(), "#1f2937");
    interp->call({*a.canvas, "configure", "-background", dark});
    ev("<Motion>", 203, 228);
    EXPECT_EQ(count("crosshair"), 2);
    EXPECT_EQ(count("snap"), 1);
    shot("member_preview");
    click(200, 225);
    ASSERT_EQ(dg.members.size(), 1u);
    EXPECT_EQ(dg.members[0], (draw::MemberRow{1, 0, 0, 4, -3}));
    EXPECT_FALSE(dg.member_start);
    // The member drawn, its dashed line and length label are gone.
    const auto texts_of = [&] {
        std::vector<std::string> out;
        for (long long id : interp->call({*a.canvas, "find", "all"}).as_ints())
            if (interp->call({*a.canvas, "type", id}).str() == "text")
                out.push_back(interp->call({*a.canvas, "itemcget", id, "-text"}).str());
        return out;
    };
    EXPECT_EQ(count("preview"), 0);
    EXPECT_EQ(count("hover"), 0);
    for (const auto& t : texts_of()) EXPECT_NE(t, "5.000 m");
    // So with Esc in the middle of the next member.
    click(200, 225);
    ev("<Motion>", 103, 303);
    ASSERT_GE(count("hover"), 1);
    interp->call({"focus", "-force", *a.canvas});
    interp->call({"event", "generate", *a.canvas, "<Escape>"});
    interp->update();
    EXPECT_EQ(count("preview"), 0);
    EXPECT_EQ(count("hover"), 0);
    for (const auto& t : texts_of()) EXPECT_NE(t, "5.000 m");
    // The joint drawn at (4, -3) on the canvas is (4, 3) in the model.
    const auto dict = model::from_canvas::build_model_from_canvas(dg, {});
    EXPECT_EQ(dict.nodes.at(2), (std::pair<double, double>{4.0, 3.0}));
}

TEST_F(ToolsTest, SupportsByClickWithUndo) {
    QuorvaneApp& a = build();
    beam(a);
    a.set_tool(Tool::SUPPORT);
    draw::set_support_type(a, "Hinge", 90.0);
    EXPECT_EQ(status(), "Support tool: Hinge (90 deg)");
    click(175, 250);
    EXPECT_EQ(status(), "Place support at a node");
    click(100, 300);
    auto& dg = draw::store(a);
    EXPECT_EQ(dg.supports, (std::vector<draw::SupportRow>{{1, "Hinge", 90.0}}));
    EXPECT_EQ(status(), "Hinge support added at joint A");
    click(100, 300);
    EXPECT_EQ(status(), "This node already has a support");
    std::optional<std::int64_t> asked;
    a.hooks.tools.change_selected_support = [&](QuorvaneApp&, std::optional<std::int64_t> id) { asked = id; };
    click(100, 300);
    EXPECT_EQ(asked, 1);
    // Double click near the glyph opens the same dialog.
    asked.reset();
    a.set_tool(Tool::SELECT);
    for (int k = 0; k < 2; ++k) {
        for (const char* seq : {"<Button-1>", "<ButtonRelease-1>"}) {
            event_time += 50;
            interp->call({"event", "generate", *a.canvas, seq, "-x", 100, "-y", 312, "-time", event_time});
        }
    }
    interp->update();
    a.set_tool(Tool::SUPPORT);
    EXPECT_EQ(asked, 1);
    draw::set_support_type(a, "Roller", 37.5);
    EXPECT_EQ(status(), "Support tool: Roller (38 deg)");
    click(250, 300);
    EXPECT_EQ(dg.supports.back(), (draw::SupportRow{2, "Roller", 37.5}));
    app::undo_last(a);
    EXPECT_EQ(status(), "Undid: Support Roller @ joint B");  // joint 2, lettered B after A
    EXPECT_EQ(dg.supports.size(), 1u);
    // Changing restores the whole list on undo, also what a later
    // undo-less removal took away.
    draw::add_support(a, 2, "Roller", 90.0);
    EXPECT_TRUE(draw::change_support(a, 1, "Fixed", 90.0));
    draw::remove_support_at_node(a, 2);
    app::undo_last(a);
    EXPECT_EQ(dg.supports, (std::vector<draw::SupportRow>{{1, "Hinge", 90.0}, {2, "Roller", 90.0}}));
    EXPECT_FALSE(draw::change_support(a, 7, "Fixed", 90.0));
    EXPECT_EQ(status(), "Node 7 has no support to change");
}

TEST_F(ToolsTest, WindowAndCrossingBands) {
    QuorvaneApp& a = build();
    beam(a);
    auto& dg = draw::store(a);
    dg.supports.push_back({1, "Hinge", 90.0});
    draw::render(a);
    a.set_tool(Tool::SELECT);
    // Window around joint A (dragged rightwards).
    ev("<Button-1>", 90, 285);
    ev("<B1-Motion>", 112, 312, 0x100);
    EXPECT_EQ(count("marquee"), 1);
    EXPECT_EQ(interp->call({*a.canvas, "itemcget", "marquee", "-outline"}).str(), "#60a5fa");
    ev("<ButtonRelease-1>", 112, 312, 0x100);
    EXPECT_EQ(status(), "Window selection: 1 node(s), 0 member(s), 1 support(s), 0 load(s)");
    EXPECT_EQ(count("marquee"), 0);
    EXPECT_EQ(dg.sel_supports, std::set<draw::Id>{1});
    // Crossing band (dragged leftwards) touching the member only.
    ev("<Button-1>", 200, 280);
    ev("<B1-Motion>", 170, 310, 0x100);
    EXPECT_EQ(interp->call({*a.canvas, "itemcget", "marquee", "-outline"}).str(), "#22c55e");
    shot("crossing_band");
    ev("<ButtonRelease-1>", 170, 310, 0x100);
    EXPECT_EQ(status(), "Crossing selection: 0 node(s), 1 member(s), 0 support(s), 0 load(s)");
    EXPECT_EQ(dg.sel_members, std::set<draw::Id>{1});
    EXPECT_TRUE(dg.sel_nodes.empty());
    // The same box as a window takes nothing: the member is not wholly inside.
    drag(170, 280, 200, 310);
    EXPECT_EQ(status(), "Window selection: 0 node(s), 0 member(s), 0 support(s), 0 load(s)");
    // Ctrl adds a window to the selection.
    click(175, 300);
    drag(240, 290, 260, 310, draw::CONTROL_MASK);
    EXPECT_EQ(dg.sel_members, std::set<draw::Id>{1});
    EXPECT_EQ(dg.sel_nodes, std::set<draw::Id>{2});
    // A release within 4 px is a click, not a band.
    a.update_status("before");
    drag(400, 100, 403, 103);
    EXPECT_EQ(status(), "before");
    drag(400, 100, 404, 100);
    EXPECT_EQ(status(), "Window selection: 0 node(s), 0 member(s), 0 support(s), 0 load(s)");

    // A press made before switching to the pan tool leaves no band behind.
    ev("<Button-1>", 90, 285);
    EXPECT_TRUE(dg.sel_drag);
    a.set_tool(Tool::PAN);
    ev("<ButtonRelease-1>", 112, 312, 0x100);
    EXPECT_FALSE(dg.sel_drag);
    EXPECT_EQ(count("marquee"), 0);
}

// A band dragged from an empty corner: the cross-hair and the snap marker
// follow the pointer to the release, none is left where the press was.
TEST_F(ToolsTest, CrosshairFollowsTheDraggedBand) {
    QuorvaneApp& a = build();
    beam(a);
    a.set_tool(Tool::SELECT);
    const tk::Obj canvas(*a.canvas);
    const auto width = interp->call({"winfo", "width", canvas}).as_int();
    const auto height = interp->call({"winfo", "height", canvas}).as_int();
    ev("<Motion>", 20, 30);
    ev("<Button-1>", 20, 30);
    ev("<B1-Motion>", 160, 200, 0x100);
    ev("<B1-Motion>", 300, 350, 0x100);
    ev("<ButtonRelease-1>", 300, 350, 0x100);
    EXPECT_EQ(status(), "Window selection: 2 node(s), 1 member(s), 0 support(s), 0 load(s)");
    const auto lines = interp->call({canvas, "find", "withtag", "crosshair"}).as_ints();
    ASSERT_EQ(lines.size(), 2u);
    std::set<std::vector<double>> drawn;
    for (long long id : lines) drawn.insert(interp->call({canvas, "coords", id}).as_doubles());
    const std::set<std::vector<double>> expected{{0.0, 350.0, double(width), 350.0}, {300.0, 0.0, 300.0, double(height)}};
    EXPECT_EQ(drawn, expected);
    const auto marker = interp->call({canvas, "find", "withtag", "snap"}).as_ints();
    ASSERT_EQ(marker.size(), 1u);
    EXPECT_EQ(interp->call({canvas, "coords", marker.front()}).as_doubles(), (std::vector<double>{297, 347, 303, 353}));
    // They stay above the selection the release drew.
    const auto all = interp->call({canvas, "find", "all"}).as_ints();
    const auto place = [&](long long id) { return std::find(all.begin(), all.end(), id) - all.begin(); };
    for (long long id : interp->call({canvas, "find", "withtag", "entities"}).as_ints()) {
        EXPECT_LT(place(id), place(lines.front()));
        EXPECT_LT(place(id), place(marker.front()));
    }
    // Nothing of the pointer is left near the press.
    for (long long id : interp->call({canvas, "find", "overlapping", 10, 20, 30, 40}).as_ints()) {
        const auto tags = interp->call({canvas, "gettags", id}).as_strings();
        for (const char* tag : {"crosshair", "snap", "marquee"}) {
            EXPECT_EQ(std::count(tags.begin(), tags.end(), tag), 0) << tag;
        }
    }
}

TEST_F(ToolsTest, HoverRingAndEscape) {
    QuorvaneApp& a = build();
    beam(a);
    a.set_tool(Tool::SELECT);
    ev("<Motion>", 104, 303);
    const auto ring = interp->call({*a.canvas, "find", "withtag", "hover"}).as_ints();
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_EQ(interp->call({*a.canvas, "type", ring[0]}).str(), "oval");
    EXPECT_EQ(interp->call({*a.canvas, "coords", ring[0]}).as_doubles(), (std::vector<double>{92, 292, 108, 308}));
    shot("hover_ring");
    ev("<Motion>", 400, 100);
    EXPECT_EQ(count("hover"), 0);
    click(100, 300);
    EXPECT_FALSE(draw::store(a).sel_nodes.empty());
    interp->call({"focus", "-force", *a.canvas});
    interp->call({"event", "generate", *a.canvas, "<Escape>"});
    interp->update();
    EXPECT_EQ(status(), "Selection cleared");
    EXPECT_TRUE(draw::store(a).sel_nodes.empty());
    // Escape disarms an armed load.
    draw::arm_load(a, std::make_shared<logic::Load>(0, "point", "member"), "single", std::nullopt);
    interp->call({"event", "generate", *a.canvas, "<Escape>"});
    interp->update();
    EXPECT_EQ(status(), "Load application canceled. Crosshair ready.");
    EXPECT_FALSE(draw::pending_load(a).load);
    EXPECT_EQ(a.tools.active_tool, Tool::SELECT);
}

TEST_F(ToolsTest, DistributedLoadTakesTheMemberNormalPointingDown) {
    QuorvaneApp& a = build();
    auto& dg = draw::store(a);
    // Members far apart (canvas midpoints in brackets).
    // `said`: the angle the status gives a load turned off "down" (none on
    // the horizontal member, where across the member is down).
    struct Case { double x0, y0, x1, y1, deg; const char* said; } cases[] = {
        {0, -8, 4, -8, -90, nullptr},                     // horizontal (150, 100)
        {8, -10, 8, -6, -180, "\u2212180.0\u00b0"},        // vertical drawn top to bottom (300, 100)
        {12, -6, 12, -10, 0, "0.0\u00b0"},                 // vertical drawn bottom to top (400, 100)
        {16, -6, 19, -10, -36.8699, "\u221236.9\u00b0"},    // rising to the right at 4 : 3
        {24, -10, 27, -6, -143.1301, "\u2212143.1\u00b0"},  // falling to the right
    };
    for (const auto& c : cases) dg.append_member_direct(c.x0, c.y0, c.x1, c.y1);
    draw::render(a);
    auto def = std::make_shared<logic::Load>(0, "udl", "member");
    def->w_kNpm = 5.0;
    def = logic::save_load(def);
    draw::arm_load(a, def, "multiple", std::nullopt);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const auto& c = cases[k];
        const int mx = int(100 + 25 * (c.x0 + c.x1) / 2), my = int(300 + 25 * (c.y0 + c.y1) / 2);
        click(mx, my);
        auto on = logic::list_loads_for_member(draw::Id(k + 1));
        ASSERT_EQ(on.size(), 1u) << k;
        EXPECT_NEAR(*on[0]->angle_global_deg, c.deg, 1e-4) << k;
        const std::string applied =
            "Load applied. Click another member, or press Esc to finish and return to the crosshair.";
        if (!c.said) {
            EXPECT_EQ(status(), applied) << k;
            continue;
        }
        // Turned off its defined direction: said at once, with the angle.
        const std::string name = draw::member_name(a, draw::Id(k + 1));
        EXPECT_EQ(status(), "Load applied at right angles to " + name + " (" + c.said +
                                " from +x), not down as defined. Click another member, or press Esc to finish.")
            << k;
    }
    EXPECT_TRUE(std::signbit(*logic::list_loads_for_member(3)[0]->angle_global_deg));
    click(700, 700);
    EXPECT_EQ(status(), "Click a member to apply this load");
    // Esc in the span question loads nothing; the load stays armed and the
    // status says so.
    a.hooks.tools.configure_member_load_span = [](QuorvaneApp&, std::int64_t, logic::Load&) { return false; };
    const auto before = logic::list_loads_for_member(1).size();
    click(150, 100);
    EXPECT_EQ(status(), "Span not loaded; the load is still armed \u2014 click a member or press Esc");
    EXPECT_EQ(logic::list_loads_for_member(1).size(), before);
    EXPECT_EQ(draw::pending_load(a).load, def);
}

TEST_F(ToolsTest, UndoOfAReplacingPlacementPutsTheOldOneBack) {
    QuorvaneApp& a = build();
    beam(a);
    auto def = std::make_shared<logic::Load>(0, "point", "member");
    def->P_kN = 5.0;
    def = logic::save_load(def);
    double position = 2.0;
    a.hooks.tools.configure_member_point_location = [&](QuorvaneApp&, std::int64_t, logic::Load& l) {
        l.x = position;
        return true;
    };
    draw::arm_load(a, def, "multiple", std::nullopt);
    click(175, 300);
    ASSERT_EQ(logic::list_loads_for_member(1).size(), 1u);
    const auto first = logic::list_loads_for_member(1)[0];
    position = 4.0;
    click(175, 300);  // replaces the first placement on this member
    ASSERT_EQ(logic::list_loads_for_member(1).size(), 1u);
    EXPECT_EQ(*logic::list_loads_for_member(1)[0]->x, 4.0);
    app::undo_last(a);
    EXPECT_EQ(status(), "Undid: Apply load");
    const auto back = logic::list_loads_for_member(1);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->id, first->id);
    EXPECT_EQ(*back[0]->x, 2.0);
    // Cancelled dialog: nothing placed, the load stays armed.
    a.hooks.tools.configure_member_point_location = [](QuorvaneApp&, std::int64_t, logic::Load&) { return false; };
    click(175, 300);
    EXPECT_EQ(status(), "Member not loaded; the load is still armed \u2014 click a member or press Esc");
    EXPECT_EQ(logic::list_loads_for_member(1).size(), 1u);
    // A dialog that ends with the load disarmed places nothing.
    a.hooks.tools.configure_member_point_location = [](QuorvaneApp& w, std::int64_t, logic::Load& l) {
        l.x = 1.0;
        draw::disarm_load(w);
        return true;
    };
    const auto before = logic::list_loads().size();
    click(175, 300);
    EXPECT_EQ(logic::list_loads().size(), before);
    // A point at the member's end goes on the end joint.
    a.hooks.tools.configure_member_point_location = [](QuorvaneApp&, std::int64_t, logic::Load& l) {
        l.x = 6.0;
        return true;
    };
    draw::arm_load(a, def, "multiple", std::nullopt);
    click(175, 300);
    EXPECT_EQ(status(), "Load applied. Click another member, or press Esc to finish and return to the crosshair.");
    EXPECT_EQ(logic::list_loads_for_node(2).size(), 1u);
}

// Esc in a placement question loads nothing.  When the load is still armed
// the status says so and how to go on; only a question that ended with the
// load disarmed reports the application as canceled.
TEST_F(ToolsTest, CancelledPlacementQuestionSaysWhetherTheLoadIsStillArmed) {
    QuorvaneApp& a = build();
    beam(a);
    const std::string armed_member = "Member not loaded; the load is still armed \u2014 click a member or press Esc";
    struct Case {
        const char* type;
        std::optional<std::string> target;
        std::string armed, disarmed;
    } cases[] = {
        {"point", std::nullopt, armed_member, "Point-load application canceled"},
        {"point", "node_or_member",
         "Member not loaded; the load is still armed \u2014 click a joint or member or press Esc",
         "Point-load application canceled"},
        {"moment", std::nullopt, armed_member, "Moment application canceled"},
        {"udl", std::nullopt, "Span not loaded; the load is still armed \u2014 click a member or press Esc",
         "Load application canceled"},
    };
    for (const bool disarm : {false, true}) {
        const auto question = [disarm](QuorvaneApp& w, std::int64_t, logic::Load&) {
            if (disarm) draw::disarm_load(w);
            return false;
        };
        a.hooks.tools.configure_member_point_location = question;
        a.hooks.tools.configure_member_moment_location = question;
        a.hooks.tools.configure_member_load_span = question;
        for (const Case& c : cases) {
            const std::string what = std::string(c.type) + (c.target ? " " + *c.target : "") + (disarm ? " disarmed" : "");
            auto def = std::make_shared<logic::Load>(0, c.type, "member");
            def->P_kN = 5.0;
            def->M_kNm = 3.0;
            def->w_kNpm = 2.0;
            def = logic::save_load(def);
            draw::arm_load(a, def, "multiple", c.target);
            click(175, 300);
            EXPECT_EQ(status(), disarm ? c.disarmed : c.armed) << what;
            EXPECT_TRUE(logic::list_loads_for_member(1).empty()) << what;
            EXPECT_EQ(draw::pending_load(a).load, disarm ? nullptr : def) << what;
            if (!disarm && std::string(c.type) == "moment") shot("moment_question_cancelled");
            draw::disarm_load(a);
        }
    }
}

// A member drawn between joints of a truss is a truss bar, and its undo
// takes the role with it; drawn at a truss bar of a frame it stays a
// beam/frame member, and the status says so and how to change it.
TEST_F(ToolsTest, MemberDrawnIntoATrussIsATrussBar) {
    QuorvaneApp& a = build();
    auto& dg = draw::store(a);
    // A (0,0), B (6,0), C (3,-3) m: canvas (100,300), (250,300), (175,225).
    dg.add_node_direct(0, 0);
    dg.add_node_direct(6, 0);
    dg.add_node_direct(3, -3);
    for (const auto& [x0, y0, x1, y1] : {std::array<double, 4>{0, 0, 3, -3}, std::array<double, 4>{3, -3, 6, 0}}) {
        const draw::Id id = dg.append_member_direct(x0, y0, x1, y1);
        dg.member_roles[id] = "truss";
    }
    draw::render(a);
    a.set_tool(Tool::MEMBER);
    click(100, 300);
    click(250, 300);
    ASSERT_EQ(dg.members.size(), 3u) << status();
    const draw::Id bottom = dg.members.back().id;
    EXPECT_EQ(dg.member_roles.count(bottom), 1u);
    EXPECT_NE(status().find("a truss member (pin-jointed), like the rest of the truss"), std::string::npos)
        << status();
    app::undo_last(a);
    EXPECT_EQ(dg.members.size(), 2u);
    EXPECT_EQ(dg.member_roles.count(bottom), 0u);

    // A frame with one truss bar: a new member at its joint stays a frame member.
    dg.member_roles.erase(dg.members.front().id);
    click(250, 300);
    click(100, 300);
    ASSERT_EQ(dg.members.size(), 3u) << status();
    EXPECT_EQ(dg.member_roles.count(dg.members.back().id), 0u);
    EXPECT_NE(status().find("a beam/frame member (rigid joints): right-click it and choose Set as Truss Member"),
              std::string::npos)
        << status();
}

// The roller's hint says what the analysis does with its angle: its one
// reaction acts along the force direction.  A 6 m beam, pin at A, roller at
// B turned to 60 degrees, 10 kN down at mid-span.  Moments about A:
// 6 · R_B sin 60° = 10 · 3, so R_B = 5 / sin 60° = 5.7735 kN, and A takes
// R_B cos 60° = 2.8868 kN to the left.  (A reaction at right angles to 60
// degrees would be 10 kN.)
TEST_F(ToolsTest, RollerReactsAlongItsForceDirection) {
    EXPECT_EQ(draw::support_description("Roller"),
              "One reaction along the force direction; the roller is free to move at right angles to it.");
    QuorvaneApp& a = build();
    beam(a);
    auto& dg = draw::store(a);
    dg.supports = {{1, "Hinge", 90.0}, {2, "Roller", 60.0}};
    auto def = logic::save_load(std::make_shared<logic::Load>(0, "point", "member"));
    def->P_kN = 10.0;
    def->axis_dir = "down";
    auto placed = logic::copy_load_for_application(*def);
    placed->x = 3.0;
    logic::apply_load_to_member(1, placed);
    auto [dict, scope] = model::from_canvas::analysis_dict(dg, logic::list_loads(), a.loads);
    auto m = model::from_canvas::structural_model(dict, dg, logic::member_property_assignments(), scope);
    ASSERT_TRUE(m->input_issues().empty());
    const auto r = app::commands::run_analysis(*m, "classical_equilibrium");
    ASSERT_TRUE(r->ok) << r->message;
    const double sin60 = std::sqrt(3.0) / 2.0;
    EXPECT_NEAR(r->reaction(2, "Rn"), 5.0 / sin60, 1e-6);
    EXPECT_NEAR(r->reaction(1, "Rx"), -5.0 / sin60 * 0.5, 1e-6);
    EXPECT_NEAR(r->reaction(1, "Ry"), 5.0, 1e-6);
}

TEST_F(ToolsTest, SimplySupportedBeamDrawnLoadedAndSolved) {
    QuorvaneApp& a = build();
    // Joints and member by clicks.
    a.set_tool(Tool::POINT);
    click(100, 300);
    click(250, 300);
    a.set_tool(Tool::MEMBER);
    click(100, 300);
    click(250, 300);
    auto& dg = draw::store(a);
    ASSERT_EQ(dg.members.size(), 1u);
    // Pin at A, roller at B.
    a.set_tool(Tool::SUPPORT);
    draw::set_support_type(a, "Hinge");
    click(100, 300);
    draw::set_support_type(a, "Roller");
    click(250, 300);
    ASSERT_EQ(dg.supports.size(), 2u);
    // 12 kN at mid-span, then 10 kN/m over the span.
    auto point = std::make_shared<logic::Load>(0, "point", "member");
    point->P_kN = 12.0;
    point = logic::save_load(point);
    auto udl = std::make_shared<logic::Load>(0, "udl", "member");
    udl->w_kNpm = 10.0;
    udl = logic::save_load(udl);
    a.hooks.tools.configure_member_point_location = [](QuorvaneApp&, std::int64_t, logic::Load& l) {
        l.x = 3.0;
        return true;
    };
    a.hooks.tools.configure_member_load_span = [](QuorvaneApp&, std::int64_t, logic::Load& l) {
        l.start = 0.0;
        l.end = 6.0;
        return true;
    };
    draw::arm_load(a, point, "single", std::nullopt);
    // The banner names the armed load in words, never the tool's key.
    EXPECT_EQ(a.view.mode_label_text, "PLACE POINT LOAD");
    click(175, 300);
    EXPECT_EQ(status(), "Load applied. Crosshair ready.");
    EXPECT_EQ(a.tools.active_tool, Tool::SELECT);
    draw::arm_load(a, udl, "single", std::nullopt);
    EXPECT_EQ(a.view.mode_label_text, "PLACE UNIFORM LOAD");
    click(175, 300);
    EXPECT_EQ(status(), "Load applied. Crosshair ready.");
    ASSERT_EQ(logic::list_loads_for_member(1).size(), 2u);

    auto [dict, scope] = model::from_canvas::analysis_dict(dg, logic::list_loads(), a.loads);
    EXPECT_FALSE(scope);
    auto m = model::from_canvas::structural_model(dict, dg, logic::member_property_assignments(), scope);
    ASSERT_TRUE(m->input_issues().empty());
    const auto r = app::commands::run_analysis(*m, "classical_equilibrium");
    ASSERT_TRUE(r->ok) << r->message;
    // By hand: (12 + 10·6) / 2 = 36 kN at each end.
    EXPECT_NEAR(r->reaction(1, "Ry"), 36.0, 1e-6);
    EXPECT_NEAR(r->reaction(2, "Rn"), 36.0, 1e-6);
    EXPECT_NEAR(r->reaction(1, "Rx"), 0.0, 1e-9);
}

}  // namespace

namespace {

// The pointer's coordinates are the drawing's metres in either display
// system, and say so.
TEST(PointerText, CoordinatesNameTheirUnit) {
    draw::ViewState v;
    v.zoom = 25.0;
    v.origin = {-100.0, -300.0};
    EXPECT_EQ(draw::pointer_status_text(v, 150, 250), "Pointer at X = 2.00 m, Y = 2.00 m");
    EXPECT_EQ(draw::pointer_status_text(v, 100, 300), "Pointer at X = 0.00 m, Y = 0.00 m");
    v.zoom = 0.0;
    EXPECT_FALSE(draw::pointer_status_text(v, 100, 300));
}

TEST(SnapTest, ClicksGoToTheNearestGridPointHalfEven) {
    draw::ViewState v;
    v.snap_enabled = true;
    v.zoom = 25;
    v.origin = {0, 0};
    v.grid_step_world = 1.0;
    EXPECT_EQ(draw::snapped_point(v, 37, 12), (std::array<double, 2>{25.0, 0.0}));
    v.zoom = 20;
    EXPECT_EQ(draw::snapped_point(v, 50, 0)[0], 40.0);  // 2.5 m → 2
    EXPECT_EQ(draw::snapped_point(v, 70, 0)[0], 80.0);  // 3.5 m → 4
    v.snap_enabled = false;
    EXPECT_EQ(draw::snapped_point(v, 37, 12), (std::array<double, 2>{37.0, 12.0}));
}

// With "Select nodes" chosen, a click on a loaded joint selects the joint,
// not the arrow drawn on it; the arrow's shaft still selects the load.
TEST_F(ToolsTest, JointModeSelectsALoadedJoint) {
    QuorvaneApp& a = build();
    beam(a);
    auto def = std::make_shared<logic::Load>(0, "point", "node");
    def->P_kN = 10.0;
    def->axis_dir = "down";
    def = logic::save_load(def);
    auto placed = logic::copy_load_for_application(*def);
    logic::apply_load_to_node(2, placed);
    draw::redraw(a);
    interp->update();
    ASSERT_TRUE(draw::load_id_at_canvas(draw::canvas(a), 250, 300)) << "the arrow ends on joint B";
    auto& dg = draw::store(a);
    a.set_select_mode("node");
    click(250, 300);
    EXPECT_EQ(a.tools.select_mode, "node");
    EXPECT_EQ(dg.sel_nodes, std::set<draw::Id>{2});
    EXPECT_TRUE(dg.sel_loads.empty());
    EXPECT_EQ(status().find("No load found"), std::string::npos) << status();
    // 20 px up the shaft no joint is near: the load.
    click(250, 280);
    EXPECT_EQ(dg.sel_loads, std::set<draw::Id>{placed->id});
    EXPECT_TRUE(dg.sel_nodes.empty());
}

TEST_F(ToolsTest, LoadSelectionByClick) {
    QuorvaneApp& a = build();
    beam(a);
    for (int k = 0; k < 3; ++k) {
        auto l = std::make_shared<logic::Load>(0, "udl", "member");
        l->member_id = 1;
        l->category = k == 2 ? std::optional<std::string>() : std::optional<std::string>("Dead");
        logic::save_load(l);
    }
    a.auto_select_enabled = false;
    // Load glyphs hidden: the clicks find the loads through the member.
    a.loads.loads_visible = false;
    a.tools.select_mode = "load";
    a.set_tool(Tool::SELECT);
    a.tools.select_mode = "load";
    click(175, 300);
    EXPECT_EQ(status(), "Selected Load load #3; press Delete to remove it");  // the newest
    EXPECT_EQ(a.loads.selected_load_id, "3");
    click(175, 300, draw::CONTROL_MASK);  // Ctrl-click takes it out again
    EXPECT_TRUE(draw::store(a).sel_loads.empty());
    EXPECT_FALSE(a.loads.selected_load_id);
    click(400, 100);
    EXPECT_EQ(status(), "No load found. Click a loaded member or node.");
    logic::stores().loads.at(3)->category = "Dead";
    click(175, 300);
    EXPECT_EQ(status(), "Selected Dead load #3; press Delete to remove it");
}

}  // namespace

namespace {

TEST_F(ToolsTest, FallbackMarksWhenTheToolsFail) {
    QuorvaneApp& a = build();
    a.set_tool(Tool::POINT);
    const int before = count("entities");
    draw::fallback_mark(a, 10, 20);
    EXPECT_EQ(status(), "Node 1 @ (10,20)");
    EXPECT_EQ(count("entities"), before + 1);
    a.set_tool(Tool::MEMBER);
    draw::fallback_mark(a, 10, 20);
    draw::fallback_mark(a, 60, 20);
    EXPECT_EQ(status(), "Member 1 : (10,20) -> (60,20)");
    EXPECT_EQ(count("entities"), before + 2);
    app::undo_last(a);
    EXPECT_EQ(status(), "Undid: Member 1");
    app::undo_last(a);
    EXPECT_EQ(status(), "Undid: Node 1");
    EXPECT_EQ(count("entities"), before);
}

}  // namespace
