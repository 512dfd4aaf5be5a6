// The drafting canvas of the real main window: items and tags after a
// redraw, zoom about the pointer, middle-button pan, F to fit, the view
// timers, a node made with the point tool and taken back with Ctrl+Z.
// With QUORVANE_SHOT_DIR set, also writes screenshots of a two-bay frame in
// SI and US units there (for looking at, not compared).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>
#include <set>
#include <string>

#include "app/app.hpp"
#include "app/load_commands_tk.hpp"
#include "app/undo_history.hpp"
#include "draw/canvas_tk.hpp"
#include "draw/hit_test.hpp"
#include "draw/render.hpp"
#include "draw/view_tk.hpp"
#include "logic/stores.hpp"
#include "support/gui.hpp"
#include "units.hpp"

namespace tk = platform::tk;
using app::QuorvaneApp;
using test_support::pump_until;

namespace {

class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override { interp = std::make_unique<tk::Interp>("quorvane-test"); }
    void TearDown() override {
        window.reset();
        interp.reset();
        units::set_system("SI");
    }
    QuorvaneApp& build() {
        app::Hooks hooks = app::standard_hooks();
        draw::install_draw_hooks(hooks);
        window = std::make_unique<QuorvaneApp>(*interp, std::move(hooks));
        interp->call({"wm", "geometry", ".", "1200x760+0+0"});
        interp->update();
        return *window;
    }
    std::string status() const { return window->status_var ? window->status_var->get() : ""; }
    int count(const char* tag) { return static_cast<int>(interp->call({*window->canvas, "find", "withtag", tag}).as_ints().size()); }
    void event(const char* sequence, std::initializer_list<tk::Obj> extra = {}) {
        std::vector<tk::Obj> words{"event", "generate", *window->canvas, sequence};
        words.insert(words.end(), extra);
        interp->call(std::span<const tk::Obj>(words));
    }
    void key(const char* sequence) {
        interp->call({"focus", "-force", *window->canvas});
        interp->update();
        event(sequence);
        interp->update();
    }

    // A two-bay frame, 5 m bays, 4 m high: fixed, pin and roller at the feet.
    void two_bay_frame(QuorvaneApp& a) {
        auto& dg = draw::store(a);
        const double pts[][2] = {{0, 0}, {0, -4}, {5, -4}, {10, -4}, {5, 0}, {10, 0}};
        for (const auto& p : pts) dg.add_node_direct(p[0], p[1]);
        dg.append_member_direct(0, 0, 0, -4);
        dg.append_member_direct(0, -4, 5, -4);
        dg.append_member_direct(5, -4, 10, -4);
        dg.append_member_direct(5, 0, 5, -4);
        dg.append_member_direct(10, 0, 10, -4);
        dg.supports.push_back({1, "Fixed", 90});
        dg.supports.push_back({5, "Hinge", 90});
        dg.supports.push_back({6, "Roller", 90});
        a.view.dimensions_visible = true;
        a.view.show_member_labels = true;
    }

    test_support::PrivateFolders folders;
    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<QuorvaneApp> window;
};

TEST_F(CanvasTest, RedrawShowsFrameWithGridSupportsLettersAndDimensions) {
    QuorvaneApp& a = build();
    // The canvas's first size change redraws.
    ASSERT_TRUE(test_support::wait_for_size(*interp, *a.canvas));
    ASSERT_TRUE(test_support::wait_until(*interp, "the first redraw", [&] { return !draw::view_redraw_pending(a); }));
    // An empty drawing shows the start card: box, heading, three numbers and their steps.
    EXPECT_EQ(count("start_card"), 8);
    two_bay_frame(a);
    draw::fit_view(a);
    interp->update();
    EXPECT_EQ(count("start_card"), 0);
    EXPECT_GT(count("grid"), 10);
    EXPECT_EQ(count("axis-ind"), 6);
    // On a white canvas the axis glyph is drawn dark, not in its light grey.
    interp->call({*a.canvas, "configure", "-bg", "#ffffff"});
    draw::redraw(a);
    for (long long id : interp->call({*a.canvas, "find", "withtag", "axis-ind"}).as_ints())
        EXPECT_EQ(interp->call({*a.canvas, "itemcget", id, "-fill"}).str(), "#1f2937");
    // Nothing there keeps the light grey the supports and the glyph take on
    // a dark canvas, which a white one all but hides.
    for (long long id : interp->call({*a.canvas, "find", "all"}).as_ints())
        for (const char* option : {"-fill", "-outline"}) {
            const std::string type = interp->call({*a.canvas, "type", id}).str();
            if (std::string(option) == "-outline" && (type == "line" || type == "text" || type == "image")) continue;
            if (type == "image" || type == "window") continue;
            EXPECT_NE(interp->call({*a.canvas, "itemcget", id, option}).str(), draw::SUPPORT_COLOR)
                << type << " " << option << " " << interp->call({*a.canvas, "gettags", id}).str();
        }
    // The joint names turn dark there, and so their backings take the
    // canvas's white, not the dark box that would hide them.
    for (long long id : interp->call({*a.canvas, "find", "withtag", "joint_name"}).as_ints())
        EXPECT_EQ(interp->call({*a.canvas, "itemcget", id, "-fill"}).str(), "#1f2937");
    ASSERT_EQ(count("joint_name_back"), 6);
    for (long long id : interp->call({*a.canvas, "find", "withtag", "joint_name_back"}).as_ints())
        EXPECT_EQ(interp->call({*a.canvas, "itemcget", id, "-fill"}).str(), "#ffffff");
    interp->call({*a.canvas, "configure", "-bg", "#0f1115"});
    draw::redraw(a);
    EXPECT_EQ(count("joint_name"), 6);
    EXPECT_GT(count("dimension"), 8);
    // Support glyphs: 14 + 13 + 6 items.
    const int entities = count("entities");
    EXPECT_EQ(entities, 5 /*bands*/ + 5 /*member names*/ + 6 /*joints*/ + 6 /*names*/ + 6 /*their backings*/ + 33 +
                            count("dimension"));
    EXPECT_EQ(count("joint_name_back"), 6);
    std::vector<std::string> letters;
    for (long long id : interp->call({*a.canvas, "find", "withtag", "joint_name"}).as_ints()) {
        letters.push_back(interp->call({*a.canvas, "itemcget", id, "-text"}).str());
    }
    EXPECT_EQ(letters, (std::vector<std::string>{"A", "D", "E", "F", "B", "C"}));
    EXPECT_EQ(draw::joint_name(a, 2), "D");
    EXPECT_EQ(draw::member_name(a, 2), "DE");
    EXPECT_EQ(draw::member_name(a, 99), "M99");
    a.view.letter_labels = false;
    EXPECT_EQ(draw::joint_name(a, 2), "N2");
    a.view.letter_labels = true;
    // Grid lies under the structure.
    const auto all = interp->call({*a.canvas, "find", "all"}).as_ints();
    const auto tags_first = interp->call({*a.canvas, "gettags", all.front()}).as_strings();
    EXPECT_EQ(tags_first, std::vector<std::string>{"grid"});
    // Rotated text works on this Tk build: -angle is kept.
    const long long rotated = interp->call({*a.canvas, "create", "text", 10, 10, "-text", "x", "-angle", 45}).as_int();
    EXPECT_DOUBLE_EQ(interp->call({*a.canvas, "itemcget", rotated, "-angle"}).as_double(), 45.0);
    // A name from a file goes to Tk unparsed.
    const long long named = interp->call({*a.canvas, "create", "text", 10, 10, "-text", "[exit] $x {"}).as_int();
    EXPECT_EQ(interp->call({*a.canvas, "itemcget", named, "-text"}).str(), "[exit] $x {");

    if (test_support::shot_dir() != nullptr) {
        interp->call({*a.canvas, "delete", rotated, named});
        for (const char* u : {"SI", "EN"}) {
            a.units = u;
            draw::redraw(a);
            test_support::screenshot(*interp, std::string("frame_") + u, 300);
        }
        // A roof truss with section names along its members (rotated text)
        // and its inclination labels.
        a.units = "SI";
        draw::init(a);
        auto& t = draw::store(a);
        const double pts[][2] = {{0, 0}, {4, -3}, {8, 0}};
        for (const auto& p : pts) t.add_node_direct(p[0], p[1]);
        t.append_member_direct(0, 0, 4, -3);
        t.append_member_direct(4, -3, 8, 0);
        t.append_member_direct(0, 0, 8, 0);
        for (draw::Id id : {1, 2, 3}) t.member_roles[id] = "truss";
        t.supports.push_back({1, "Hinge", 90});
        t.supports.push_back({3, "Roller", 90});
        auto section = std::make_shared<logic::Section>();
        section->id = 1;
        section->name = "L 80x8 [a]";
        logic::stores().sections.insert_or_assign(1, section);
        for (std::int64_t m : {1, 2, 3}) logic::stores().member_section.insert_or_assign(m, 1);
        a.view.show_section_labels = true;
        draw::fit_view(a);
        test_support::screenshot(*interp, "truss", 300);
        logic::reset_stores();
    }
}

// What the passes that keep items ask of the Tk canvas: an item changed in
// place keeps its id and takes the new place, colour, text and tags (tags
// alone or with a colour), and the drawing's other items go by one tag
// expression that spares the bands and marks.
TEST_F(CanvasTest, ItemsChangeInPlaceAndTheUnkeptGoByOneExpression) {
    QuorvaneApp& a = build();
    draw::CanvasOps& c = draw::canvas(a);
    ASSERT_TRUE(c.can_update());
    const auto tags = [&](long long id) { return interp->call({*a.canvas, "gettags", id}).as_strings(); };
    const auto cget = [&](long long id, const char* option) {
        return interp->call({*a.canvas, "itemcget", id, option}).str();
    };
    draw::ItemOptions o = draw::text_item("w = 10 kN/m", "#22c55e");
    o.tags = {"analysis_load", "load_5", "load_6"};
    const long long id = c.create(draw::ItemKind::Text, {100, 50}, o);

    draw::ItemChange retag;
    retag.tags = std::vector<std::string>{"analysis_load", "load_7"};
    retag.tags_kept = 1;
    retag.tags_dropped = {"load_5", "load_6"};
    const std::vector<double> moved{140.5, 62.25};
    ASSERT_TRUE(c.update(id, &moved, retag));
    EXPECT_EQ(c.coords(id), moved);
    EXPECT_EQ(tags(id), (std::vector<std::string>{"analysis_load", "load_7"}));
    EXPECT_EQ(cget(id, "-text"), "w = 10 kN/m");

    draw::ItemChange look;
    look.fill = "#f97316";
    look.text = "w = 12 kN/m";
    look.tags = std::vector<std::string>{"analysis_load", "load_8"};
    look.tags_kept = 1;
    look.tags_dropped = {"load_7"};
    ASSERT_TRUE(c.update(id, nullptr, look));
    EXPECT_EQ(c.coords(id), moved);
    EXPECT_EQ(cget(id, "-fill"), "#f97316");
    EXPECT_EQ(cget(id, "-text"), "w = 12 kN/m");
    EXPECT_EQ(tags(id), (std::vector<std::string>{"analysis_load", "load_8"}));

    interp->call({*a.canvas, "delete", "all"});
    const auto item = [&](std::vector<std::string> t) {
        draw::ItemOptions r;
        r.fill = "#eab308";
        r.tags = std::move(t);
        return c.create(draw::ItemKind::Rectangle, {0, 0, 5, 5}, r);
    };
    const long long band = item({"entities", "member_band"}), mark = item({"entities", "joint_mark"});
    item({"entities", "joint_name"});
    item({"entities"});
    const long long grid = item({"grid"});
    c.remove(std::string(draw::UNKEPT_ENTITIES));
    EXPECT_EQ(interp->call({*a.canvas, "find", "all"}).as_ints(), (std::vector<long long>{band, mark, grid}));
}

// Tk is handed each coordinate rounded to the nearest hundredth of a pixel,
// both signs alike; a value past a billion pixels goes as it is.
TEST_F(CanvasTest, CoordinatesReachTkRoundedToAHundredth) {
    QuorvaneApp& a = build();
    draw::CanvasOps& c = draw::canvas(a);
    const struct {
        double given, drawn;
    } cases[] = {{12.344, 12.34}, {12.346, 12.35}, {-3.456, -3.46}, {-3.454, -3.45}, {0.004, 0.0},
                 {-0.004, 0.0},   {7.0, 7.0},      {250.5, 250.5},  {-0.995, -1.0},  {2.5e9, 2.5e9}};
    for (const auto& k : cases) {
        draw::ItemOptions o;
        o.fill = "#000000";
        const long long id = c.create(draw::ItemKind::Line, {k.given, 1.25, 40.0, k.given}, o);
        EXPECT_EQ(c.coords(id), (std::vector<double>{k.drawn, 1.25, 40.0, k.drawn})) << k.given;
    }
}

// Tags reach Tk each as one tag, plain words and words Tk would split or
// read otherwise alike, and the same tags asked for twice in a row too.
TEST_F(CanvasTest, EveryTagReachesTkAsOneTag) {
    QuorvaneApp& a = build();
    draw::CanvasOps& c = draw::canvas(a);
    const std::vector<std::vector<std::string>> cases = {
        {"analysis_load", "load_12"}, {"analysis_load", "load_12"}, {"layer", "two words", "x{y"},
        {"a\\b", "[c]", "$d;"},          {"#first", "e"},               {}};
    for (const auto& tags : cases) {
        draw::ItemOptions o;
        o.fill = "#000000";
        o.tags = tags;
        const long long id = c.create(draw::ItemKind::Line, {0.0, 0.0, 10.0, 10.0}, o);
        EXPECT_EQ(c.gettags(id), tags);
        const long long text = c.create(draw::ItemKind::Text, {5.0, 5.0}, [&] {
            draw::ItemOptions t = draw::text_item("w", "#ffffff");
            t.tags = tags;
            return t;
        }());
        EXPECT_EQ(c.gettags(text), tags);
    }
}

TEST_F(CanvasTest, ZoomStepsClampAndKeepThePointUnderThePointer) {
    QuorvaneApp& a = build();
    draw::zoom_at(a, 300, 200, 1);
    EXPECT_EQ(a.view.zoom, 27.500000000000004);
    draw::zoom_at(a, 300, 200, -1);
    EXPECT_EQ(a.view.zoom, 25.000000000000004);
    // The drawing point under (300, 200) stays there: (12, 8) m at the start.
    const auto w = draw::to_world(a.view, 300, 200);
    EXPECT_NEAR(w[0], 12.0, 1e-12);
    EXPECT_NEAR(w[1], 8.0, 1e-12);
    a.view.zoom = 390;
    draw::zoom_at(a, 0, 0, 1);
    EXPECT_EQ(a.view.zoom, 400.0);
    const auto origin = a.view.origin;
    draw::zoom_at(a, 50, 50, 1);  // at the limit: nothing changes
    EXPECT_EQ(a.view.origin, origin);

    // The wheel (X11 button 4) zooms in about the pointer.
    a.view.zoom = 25;
    a.view.origin = {0, 0};
    interp->update();
    event("<Button-4>", {"-x", 100, "-y", 50});
    EXPECT_EQ(a.view.zoom, 27.500000000000004);
    EXPECT_NEAR(a.view.origin[0], 10.0, 1e-9);
    EXPECT_NEAR(a.view.origin[1], 5.0, 1e-9);
}

TEST_F(CanvasTest, ViewRedrawIsCoalescedAndPanelsSettleLater) {
    QuorvaneApp& a = build();
    ASSERT_TRUE(test_support::wait_for_size(*interp, *a.canvas));
    ASSERT_TRUE(test_support::wait_until(*interp, "the first redraw and its tables", [&] {
        return !draw::view_redraw_pending(a) && !draw::view_tables_pending(a);
    }));
    const auto requested = std::chrono::steady_clock::now();
    draw::request_view_redraw(a);
    EXPECT_TRUE(draw::view_redraw_pending(a));
    draw::request_view_redraw(a);  // still one pending
    EXPECT_TRUE(test_support::wait_until(*interp, "the view redraw", [&] { return !draw::view_redraw_pending(a); }));
    EXPECT_TRUE(draw::view_tables_pending(a));
    // The tables follow VIEW_SETTLE_MS after the view redraw, which came
    // after the request: never sooner than that after the request.
    EXPECT_TRUE(test_support::wait_until(*interp, "the tables", [&] { return !draw::view_tables_pending(a); }));
    EXPECT_GE(std::chrono::steady_clock::now() - requested,
              std::chrono::milliseconds(QuorvaneApp::VIEW_SETTLE_MS - 5));
}

TEST_F(CanvasTest, MiddleDragPansAndFFits) {
    QuorvaneApp& a = build();
    auto& dg = draw::store(a);
    dg.add_node_direct(0, 0);
    dg.add_node_direct(10, 0);
    dg.append_member_direct(0, 0, 10, 0);
    interp->update();
    event("<ButtonPress-2>", {"-x", 100, "-y", 100});
    event("<Motion>", {"-x", 130, "-y", 90, "-state", 512});
    event("<ButtonRelease-2>", {"-x", 130, "-y", 90});
    EXPECT_EQ(a.view.origin, (std::array<double, 2>{-30.0, 10.0}));
    EXPECT_FALSE(a.view.panning_or_default());

    key("<KeyPress-f>");
    const double W = std::max(1, int(interp->call({"winfo", "width", *a.canvas}).as_int()));
    ASSERT_GE(W, 200);
    // A horizontal member of length 10: zoom 0.8·W/10 (the height allows
    // far more), centred.
    EXPECT_DOUBLE_EQ(a.view.zoom, 0.8 * W / 10);
    EXPECT_DOUBLE_EQ(a.view.origin[0], 5 * a.view.zoom - W / 2.0);
}

TEST_F(CanvasTest, PointToolMakesANodeAndCtrlZTakesItBack) {
    QuorvaneApp& a = build();
    auto& dg = draw::store(a);
    dg.add_node_direct(0, 4);
    dg.add_node_direct(8, 4);
    dg.append_member_direct(0, 4, 8, 4);
    a.view.origin = {0, 0};
    a.set_tool(app::Tool::POINT);
    interp->update();
    // A click 2 px beside the member at x = 3 m: the node falls onto it and
    // cuts it.
    event("<Button-1>", {"-x", 75, "-y", 102});
    EXPECT_EQ(status(), "Node created; split member(s)");
    ASSERT_EQ(draw::store(a).nodes.size(), 3u);
    EXPECT_EQ(draw::store(a).nodes.back(), (draw::NodeRow{3, 3.0, 4.0}));
    EXPECT_EQ(draw::store(a).members.size(), 2u);
    // A second click on the same node is refused (called directly: a
    // second generated press would make a double click).
    draw::create_node_world_canvas(a, 76, 100);
    // Joints and members are named by the canvas letters: A (0, 4), B the
    // new joint at 3 m, C (8, 4).
    EXPECT_EQ(status(), "Node B already exists @ (3.00,-4.00); skip duplicate");

    key("<Control-z>");
    EXPECT_EQ(status(), "Undid: Split member(s)");
    EXPECT_EQ(draw::store(a).members.size(), 1u);
    EXPECT_EQ(draw::store(a).members[0].id, 1);
    key("<Control-z>");
    EXPECT_EQ(status(), "Undid: Node C");  // loose before the split, it came after A and B
    EXPECT_EQ(draw::store(a).nodes.size(), 2u);
    EXPECT_EQ(draw::store(a).next_node_id, 4);  // no id is handed out twice

    // Snapping: half steps go to the even multiple.
    a.view.snap_enabled = true;
    draw::create_node(a, 2.5, -0.5);
    EXPECT_EQ(draw::store(a).nodes.back(), (draw::NodeRow{4, 2.0, 0.0}));
    EXPECT_FALSE(std::signbit(draw::store(a).nodes.back().y));
    draw::create_member(a, 0, 4, 8, 4);
    EXPECT_EQ(status(), "Member overlaps an existing member; creation skipped");
    // ids freed by undo are not reused; the status is in engineering axes,
    // y up (the store keeps y down).
    draw::create_member(a, 0, 4, 2, 0);
    EXPECT_EQ(status(), "Member AB: (0.00,-4.00) -> (2.00,0.00)");  // A (0, 4), B (2, 0), C (8, 4)
    key("<Control-z>");
    EXPECT_EQ(status(), "Undid: Member AB");

    key("<Control-Alt-n>");
    EXPECT_EQ(status(), "Node labels: OFF");
    EXPECT_EQ(count("joint_name"), 0);
}

// A triangular load cannot be cut in two: the status names it by the number
// the Load Library lists it under, not by the id of its placement.
TEST_F(CanvasTest, SplitNamesTheLoadLeftWholeByItsLibraryNumber) {
    // The loads go with the test, whatever it finds.
    struct FreshStores {
        FreshStores() { logic::reset_stores(); }
        ~FreshStores() { logic::reset_stores(); }
    } fresh;
    QuorvaneApp& a = build();
    auto& dg = draw::store(a);
    dg.add_node_direct(0, 4);
    dg.add_node_direct(8, 4);
    dg.append_member_direct(0, 4, 8, 4);
    logic::save_load(std::make_shared<logic::Load>(0, "point", "member"));  // library load 1, not placed
    auto def = logic::save_load(std::make_shared<logic::Load>(0, "triangle", "member"));
    def->wmax_kNpm = 5.0;
    def->direction = "LtoR";
    def->axis_dir = "down";
    auto placed = logic::copy_load_for_application(*def);
    placed->start = 0.0;
    placed->end = 8.0;
    logic::apply_load_to_member(1, placed);
    ASSERT_EQ(def->id, 2);
    ASSERT_NE(placed->id, def->id);
    a.view.origin = {0, 0};
    a.set_tool(app::Tool::POINT);
    interp->update();
    event("<Button-1>", {"-x", 75, "-y", 102});
    EXPECT_EQ(status(), "Node created; split member(s); re-apply load(s) 2 across the split");
}

// Two members in a line under one uniform load each: the arrow both draw at
// their shared joint is one item tagged by both loads, a click on it picks
// the load drawn last (whose arrow lay on top before), and each load keeps
// its own arrows and outline.  A load of another colour draws its own.
TEST_F(CanvasTest, AnArrowTwoLoadsDrawAlikeIsOneItemOfBoth) {
    struct FreshStores {
        FreshStores() { logic::reset_stores(); }
        ~FreshStores() { logic::reset_stores(); }
    } fresh;
    QuorvaneApp& a = build();
    auto& dg = draw::store(a);
    dg.add_node_direct(0, -4);
    dg.add_node_direct(6, -4);
    dg.add_node_direct(12, -4);
    dg.append_member_direct(0, -4, 6, -4);
    dg.append_member_direct(6, -4, 12, -4);
    auto def = std::make_shared<logic::Load>(0, "udl", "member");
    def->w_kNpm = 10.0;
    def->axis_dir = "down";
    def = logic::save_load(def);
    std::vector<std::int64_t> placed;
    for (const std::int64_t member : {1, 2}) {
        auto copy = logic::copy_load_for_application(*def);
        logic::apply_load_to_member(member, copy);
        placed.push_back(copy->id);
    }
    a.view.zoom = 40.0;
    a.view.origin = {-100, -400};
    auto arrows_of = [&](std::int64_t id) {
        std::vector<long long> out;
        for (const long long item : interp->call({*a.canvas, "find", "withtag", "load_" + std::to_string(id)}).as_ints())
            if (interp->call({*a.canvas, "type", item}).str() == "line" &&
                interp->call({*a.canvas, "itemcget", item, "-arrow"}).str() == "last")
                out.push_back(item);
        return out;
    };
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "the second load selected" : "neither selected");
        dg.sel_loads.clear();
        if (selected) dg.sel_loads.insert(placed[1]);
        draw::redraw(a);
        interp->update();
        const auto first = arrows_of(placed[0]), second = arrows_of(placed[1]);
        // 480 px in one run, spaced near 38 px: the pitch 480 / 13, then
        // the even number of spaces nearest it (the joint on a station),
        // fourteen of 34 2/7 px, seven a member.
        ASSERT_EQ(first.size(), 8u);
        ASSERT_EQ(second.size(), 8u);
        // The shared joint at x = 6 m: canvas x = 6 * 40 + 100 = 340.
        std::vector<long long> shared;
        for (const long long item : first)
            if (std::find(second.begin(), second.end(), item) != second.end()) shared.push_back(item);
        ASSERT_EQ(shared.size(), selected ? 0u : 1u);
        if (!selected) {
            EXPECT_NEAR(interp->call({*a.canvas, "coords", shared[0]}).as_doubles().at(2), 340.0, 1e-6);
            draw::TkCanvas canvas(a.tk, *a.canvas);
            const auto box = interp->call({*a.canvas, "bbox", shared[0]}).as_doubles();
            EXPECT_EQ(draw::load_id_at_canvas(canvas, 340.0, (box.at(1) + box.at(3)) / 2.0), placed[1]);
        }
    }
}

// Every item on the canvas, as Tk reports it: kind,
// coordinates and the options set (tags included), without the item ids.
std::vector<std::string> canvas_items(tk::Interp& interp, const tk::Widget& canvas) {
    std::vector<std::string> out;
    for (const long long id : interp.call({canvas, "find", "all"}).as_ints()) {
        std::string item = interp.call({canvas, "type", id}).str() + " " + interp.call({canvas, "coords", id}).str();
        for (const tk::Obj& option : interp.call({canvas, "itemconfigure", id}).as_list()) {
            const auto parts = option.as_strings();
            if (parts.size() == 5 && parts[3] != parts[4]) item += " " + parts[0] + "=" + parts[4];
        }
        out.push_back(std::move(item));
    }
    return out;
}

// The first place two canvases' items differ, in any stacking order ("" for
// none), short enough to read.
std::string first_difference(std::vector<std::string> got, std::vector<std::string> want) {
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    for (std::size_t k = 0; k < std::max(got.size(), want.size()); ++k) {
        const std::string g = k < got.size() ? got[k] : "(none)", w = k < want.size() ? want[k] : "(none)";
        if (g != w) return "item " + std::to_string(k) + ": " + g + "\n    full redraw: " + w;
    }
    return "";
}

// "On selected members" and its undo change only loads: the structure's
// items stay the same items, and the canvas after each step is the canvas
// a full redraw of the same model draws.
TEST_F(CanvasTest, PlacingLoadsOnSelectedMembersAndItsUndoKeepTheStructure) {
    struct FreshStores {
        FreshStores() { logic::reset_stores(); }
        ~FreshStores() { logic::reset_stores(); }
    } fresh;
    QuorvaneApp& a = build();
    ASSERT_TRUE(test_support::wait_for_size(*interp, *a.canvas));
    ASSERT_TRUE(test_support::wait_until(*interp, "the canvas's first redraw",
                                         [&] { return !draw::view_redraw_pending(a); }));
    two_bay_frame(a);
    a.view.zoom = 40.0;
    a.view.origin = {-150, -450};
    draw::redraw(a);
    interp->update();
    auto def = std::make_shared<logic::Load>(0, "udl", "member");
    def->w_kNpm = 10.0;
    def->axis_dir = "down";
    def = logic::save_load(def);
    const auto structure = [&] {
        std::set<long long> ids;
        for (const std::string_view tag : {draw::MEMBER_BAND_TAG, draw::JOINT_MARK_TAG})
            for (const long long id : interp->call({*a.canvas, "find", "withtag", tk::Obj(std::string(tag))}).as_ints())
                ids.insert(id);
        return ids;
    };
    const auto loads = [&] { return count("analysis_load"); };
    const auto before = structure();
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(loads(), 0);
    draw::store(a).sel_members = {2, 3};
    a.loads.selected_load_definition_id = std::to_string(def->id);
    draw::render(a);
    interp->update();
    const auto selected = structure();

    app::apply_selected_load_to_selected_members(a);
    interp->update();
    ASSERT_GT(loads(), 0);
    EXPECT_EQ(structure(), selected);
    const auto placed = canvas_items(*interp, *a.canvas);
    draw::redraw(a);
    interp->update();
    EXPECT_EQ(first_difference(placed, canvas_items(*interp, *a.canvas)), "");

    const auto redrawn = structure();
    app::undo_last(a);
    interp->update();
    EXPECT_EQ(status(), "Undid: Apply load to selected members");
    EXPECT_EQ(loads(), 0);
    EXPECT_EQ(structure(), redrawn);
    const auto undone = canvas_items(*interp, *a.canvas);
    draw::redraw(a);
    interp->update();
    EXPECT_EQ(first_difference(undone, canvas_items(*interp, *a.canvas)), "");
}

TEST_F(CanvasTest, UndoingASplitPutsBackOnlyTheCutMember) {
    QuorvaneApp& a = build();
    auto& dg = draw::store(a);
    dg.add_node_direct(0, 4);
    dg.add_node_direct(8, 4);
    dg.append_member_direct(0, 4, 8, 4);
    dg.member_roles[1] = "truss";
    a.view.origin = {0, 0};
    a.set_tool(app::Tool::POINT);
    interp->update();
    event("<Button-1>", {"-x", 75, "-y", 102});
    ASSERT_EQ(status(), "Node created; split member(s)");
    // Drawn since, outside the history: a member with its own role.
    const draw::Id later = draw::store(a).append_member_direct(0, 0, 0, 4);
    draw::store(a).member_roles[later] = "truss";
    key("<Control-z>");
    EXPECT_EQ(status(), "Undid: Split member(s)");
    const auto& d = draw::store(a);
    ASSERT_EQ(d.members.size(), 2u);
    EXPECT_EQ(d.members[0].id, 1);
    EXPECT_EQ(d.members[1].id, later);
    EXPECT_EQ(d.member_roles, (std::map<draw::Id, std::string>{{1, "truss"}, {later, "truss"}}));
}

TEST_F(CanvasTest, TypedCoordinatesAndNodeEdits) {
    QuorvaneApp& a = build();
    auto& dg = draw::store(a);
    dg.add_node_direct(1, 1);
    const auto [created, skipped] = draw::add_nodes_from_coordinates(
        a, {{2.0, std::string(" 3e0 ")}, {std::string("x"), 1.0}, {1.0000000001, 1.0}, {2.0, 3.0},
            {std::numeric_limits<double>::infinity(), 0.0}, {-0.0, 0.0}});
    EXPECT_EQ(created, 2);
    EXPECT_EQ(skipped, 4);
    EXPECT_EQ(dg.nodes[1], (draw::NodeRow{2, 2.0, 3.0}));
    key("<Control-z>");
    EXPECT_EQ(status(), "Undid: Add coordinate nodes");
    EXPECT_EQ(draw::store(a).nodes.size(), 1u);

    // Moving a joint carries the member ends on it.
    auto& d = draw::store(a);
    d.add_node_direct(4, 1);
    d.append_member_direct(1, 1, 4, 1);
    d.member_start = std::array<double, 2>{4, 1};
    EXPECT_TRUE(draw::update_node_coordinates(a, 4, 4, 3));
    EXPECT_EQ(status(), "Node B coordinates updated");
    EXPECT_EQ(d.members[0], (draw::MemberRow{1, 1, 1, 4, 3}));
    EXPECT_EQ(*d.member_start, (std::array<double, 2>{4, 3}));
    EXPECT_FALSE(draw::update_node_coordinates(a, 4, 1, 1));
    EXPECT_EQ(status(), "A node already exists at those coordinates; no change made");
    EXPECT_FALSE(draw::update_node_coordinates(a, 9, 0, 0));
    EXPECT_EQ(status(), "Node 9 no longer exists");
    EXPECT_FALSE(draw::update_node_coordinates(a, 4, std::nan(""), 0));
    EXPECT_EQ(status(), "Node coordinates must be finite values");
    d.append_member_direct(4, 3, 6, 3);
    d.add_node_direct(6, 3);
    EXPECT_FALSE(draw::update_node_coordinates(a, 5, 4, 3.0000000001));
    EXPECT_EQ(status(), "A node already exists at those coordinates; no change made");
    d.nodes.pop_back();  // no joint at (6, 3) now; moving joint 4 there would collapse member 2
    EXPECT_FALSE(draw::update_node_coordinates(a, 4, 6, 3));
    EXPECT_EQ(status(), "That move would create a zero-length member; no change made");
    key("<Control-z>");
    EXPECT_EQ(status(), "Undid: Edit node B coordinates");
    EXPECT_EQ(draw::store(a).members[0], (draw::MemberRow{1, 1, 1, 4, 1}));
    EXPECT_EQ(*draw::store(a).member_start, (std::array<double, 2>{4, 1}));
}

}  // namespace
