// The load dialogs and commands driven like a user, by generated events:
// the Create Load form's type switching and saving, the three location
// prompts (run nested, answered from a timer), the point-location
// resolver, placing on the selected members with its undo, and the loads
// drawn on the real canvas.
//
// With QUORVANE_SHOT_DIR set, the Create Load form, the prompts and a
// canvas with a UDL, a moment and a point load on one member plus seismic
// and wind joint loads in lanes are saved there as PNGs.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/load_commands_tk.hpp"
#include "app/load_dialogs_tk.hpp"
#include "app/load_edits_tk.hpp"
#include "app/undo_history.hpp"
#include "core/errors.hpp"
#include "draw/hit_test.hpp"
#include "draw/load_overlays_tk.hpp"
#include "draw/store.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/stores.hpp"
#include "support/drawing_window.hpp"
#include "support/gui.hpp"

namespace tk = platform::tk;
using app::QuorvaneApp;
using test_support::pump_until;

namespace {

class LoadDialogs : public test_support::DrawingWindowTest {
protected:
    LoadDialogs() : DrawingWindowTest("1200x760+0+0") {}

    void install(app::Hooks& hooks) override { app::install_load_hooks(hooks); }
    void SetUp() override {
        DrawingWindowTest::SetUp();
        pump_until(*interp, [&] { return interp->call({"winfo", "width", *window->canvas}).as_int() > 100; });
    }
    void TearDown() override {
        answer = tk::Timer();
        DrawingWindowTest::TearDown();
    }

    void shot(const std::string& name) { test_support::screenshot(*interp, name, 150); }

    // The mapped top-level window titled `title`, at any depth (a box owned
    // by another dialog sits below it).
    std::optional<tk::Widget> dialog(const std::string& title) {
        for (const std::string& d : test_support::descendants(*interp, ".")) {
            const tk::Widget w(d);
            if (interp->call({"winfo", "toplevel", w}).str() != d) continue;
            if (!interp->call({"winfo", "ismapped", w}).as_bool()) continue;
            if (interp->call({"wm", "title", w}).str() == title) return w;
        }
        return std::nullopt;
    }
    // The entries and combo boxes of a window, in creation order.
    std::vector<tk::Widget> inputs(const tk::Widget& top) {
        std::vector<tk::Widget> out;
        for (const auto& d : test_support::descendants(*interp, top.path())) {
            const std::string cls = interp->call({"winfo", "class", tk::Widget(d)}).str();
            if (cls == "TCombobox" || cls == "Entry" || cls == "TEntry") out.emplace_back(d);
        }
        return out;
    }
    std::vector<tk::Widget> radios(const tk::Widget& top) {
        std::vector<tk::Widget> out;
        for (const auto& d : test_support::descendants(*interp, top.path())) {
            if (interp->call({"winfo", "class", tk::Widget(d)}).str() == "Radiobutton") out.emplace_back(d);
        }
        return out;
    }
    std::string error_line(const tk::Widget& top) {
        std::string out;
        for (const auto& d : test_support::descendants(*interp, top.path())) {
            if (interp->call({"winfo", "class", tk::Widget(d)}).str() != "Label") continue;
            const std::string t = interp->call({tk::Widget(d), "cget", "-text"}).str();
            const std::string fg = interp->call({tk::Widget(d), "cget", "-foreground"}).str();
            if (!t.empty() && fg == "#b42318") out = t;
        }
        return out;
    }
    // Every label text of a window, joined by "|".
    std::string error_text(const tk::Widget& top) {
        std::string out;
        for (const auto& d : test_support::descendants(*interp, top.path())) {
            if (interp->call({"winfo", "class", tk::Widget(d)}).str() == "Label")
                out += "|" + interp->call({tk::Widget(d), "cget", "-text"}).str();
        }
        return out;
    }
    std::string value_of(const tk::Widget& w) { return interp->call({w, "get"}).str(); }
    bool shown(const tk::Widget& w) { return !interp->call({"grid", "info", w}).as_strings().empty(); }
    std::string label_of(const tk::Widget& w) {
        const auto info = interp->call({"grid", "info", w}).as_strings();
        std::string row;
        for (std::size_t i = 0; i + 1 < info.size(); i += 2) {
            if (info[i] == "-row") row = info[i + 1];
        }
        const tk::Widget parent(interp->call({"winfo", "parent", w}).str());
        const auto cells = interp->call({"grid", "slaves", parent, "-row", row, "-column", 0}).as_strings();
        return cells.empty() ? "" : interp->call({tk::Widget(cells[0]), "cget", "-text"}).str();
    }
    void type(const tk::Widget& entry, const std::string& text) {
        interp->call({"focus", "-force", entry});
        if (interp->call({entry, "cget", "-state"}).str() == "disabled") ADD_FAILURE() << "typing into a disabled entry";
        interp->call({entry, "delete", 0, "end"});
        interp->call({entry, "insert", 0, text});
        interp->call({"event", "generate", entry, "<KeyRelease-a>"});
        interp->update();
    }
    void choose(const tk::Widget& box, const std::string& value) {
        interp->call({box, "set", value});
        interp->call({"event", "generate", box, "<<ComboboxSelected>>"});
        interp->update();
    }
    void press(const tk::Widget& top, const char* key) {
        interp->call({"focus", "-force", top});
        interp->update();
        interp->call({"event", "generate", top, std::string("<KeyPress-") + key + ">"});
        if (interp->exists(top)) interp->call({"event", "generate", top, std::string("<KeyRelease-") + key + ">"});
        interp->update();
    }
    // Runs `fn` on the window titled `title` once it shows (a prompt that
    // blocks the test's call).
    void when_shown(const std::string& title, std::function<void(const tk::Widget&)> fn) {
        answer = interp->after(30, [this, title, fn] {
            if (auto w = dialog(title)) {
                answer_timer_used = true;
                fn(*w);
                return;
            }
            when_shown(title, fn);
        });
    }
    static std::vector<logic::LoadPtr> definitions() {
        std::vector<logic::LoadPtr> out;
        for (const auto& l : logic::list_loads()) {
            if (!l->definition_id) out.push_back(l);
        }
        return out;
    }
    void beam(double length) {
        draw::DrawingStore& dg = *app().dg;
        dg.add_node_direct(2.0, 10.0);
        dg.add_node_direct(2.0 + length, 10.0);
        dg.append_member_direct(2.0, 10.0, 2.0 + length, 10.0);
    }

    tk::Timer answer;
    bool answer_timer_used = false;
};

TEST_F(LoadDialogs, CreateLoadFitsItsRowsToTheType) {
    app::open_load_creator(app(), "point");
    auto w = dialog("Create Load");
    ASSERT_TRUE(w);
    const auto in = inputs(*w);
    ASSERT_EQ(in.size(), 7u);
    const auto &typ = in[0], &category = in[1], &custom = in[2], &mag = in[3], &mag2 = in[4], &dir = in[5],
               &zero = in[6];
    EXPECT_EQ(value_of(typ), "Point");
    EXPECT_EQ(value_of(category), "Dead Load (DL)");
    EXPECT_EQ(interp->call({custom, "cget", "-state"}).str(), "disabled");
    EXPECT_EQ(value_of(dir), "Down");
    EXPECT_FALSE(shown(mag2));
    EXPECT_FALSE(shown(zero));
    EXPECT_EQ(label_of(mag), "Magnitude (kN)");
    shot("create_load_point");

    choose(dir, "Left");
    choose(typ, "Moment");
    EXPECT_EQ(value_of(dir), "Clockwise");
    EXPECT_EQ(interp->call({dir, "cget", "-values"}).as_strings(),
              (std::vector<std::string>{"Clockwise", "Counter-Clockwise"}));
    EXPECT_EQ(label_of(mag), "Magnitude (kN.m)");
    choose(typ, "Trapezoidal");
    EXPECT_TRUE(shown(mag2));
    EXPECT_FALSE(shown(zero));
    // The ends are the member's joints, never "M1"/"M2", which read as members.
    EXPECT_EQ(label_of(mag), "w\u2081 at the start joint (kN/m)");
    EXPECT_EQ(label_of(mag2), "w\u2082 at the end joint (kN/m)");
    EXPECT_EQ(value_of(dir), "Down");
    type(mag2, "7");
    shot("create_load_trapezoid");
    choose(typ, "Triangular");
    EXPECT_FALSE(shown(mag2));
    EXPECT_TRUE(shown(zero));
    EXPECT_EQ(label_of(mag), "Peak intensity (kN/m)");
    EXPECT_EQ(interp->call({zero, "cget", "-values"}).as_strings(),
              (std::vector<std::string>{"Start joint (first end)", "End joint (second end)"}));
    choose(typ, "UDL");
    EXPECT_FALSE(shown(zero));
    EXPECT_EQ(label_of(mag), "Magnitude (kN/m)");
    choose(typ, "Trapezoidal");
    EXPECT_EQ(value_of(mag2), "7");  // kept while hidden
    choose(typ, "Lateral");
    EXPECT_EQ(value_of(dir), "Right");
    EXPECT_EQ(label_of(mag), "Magnitude (kN)");
    choose(category, "Customized Name (C)");
    EXPECT_EQ(interp->call({custom, "cget", "-state"}).str(), "normal");
    press(*w, "Escape");
}

// Before a distributed load is placed, the form says that a click lays it
// across the member; in the US display, that its fields take SI units.
TEST_F(LoadDialogs, CreateLoadSaysHowADistributedLoadIsPlacedAndInWhichUnits) {
    auto label = [&](const tk::Widget& top, std::string_view text) -> std::optional<tk::Widget> {
        for (const auto& d : test_support::descendants(*interp, top.path())) {
            const tk::Widget w(d);
            if (interp->call({"winfo", "class", w}).str() == "Label" &&
                interp->call({w, "cget", "-text"}).str() == text)
                return w;
        }
        return std::nullopt;
    };
    for (const char* units : {"SI", "EN"}) {
        app().units = units;
        app::open_load_creator(app(), "udl");
        auto w = dialog("Create Load");
        ASSERT_TRUE(w) << units;
        const auto across = label(*w, app::DISTRIBUTED_PLACEMENT_NOTE);
        ASSERT_TRUE(across) << units;
        const tk::Widget typ = inputs(*w).at(0);
        struct Step {
            const char* type;
            bool said;
        } steps[] = {{"UDL", true}, {"Point", false}, {"Moment", false}, {"Triangular", true}, {"Parabolic", true}};
        for (const Step& step : steps) {
            choose(typ, step.type);
            EXPECT_EQ(interp->call({"winfo", "ismapped", *across}).as_bool(), step.said) << units << " " << step.type;
        }
        EXPECT_EQ(label(*w, app::SI_ENTRY_NOTE).has_value(), std::string(units) == "EN") << units;
        if (std::string(units) == "EN") shot("create_load_us_display");
        press(*w, "Escape");
        interp->update();
    }
}

TEST_F(LoadDialogs, CreateLoadStoresDefinitionsAndRefusesBadInput) {
    app::open_load_creator(app(), "udl");
    auto w = dialog("Create Load");
    ASSERT_TRUE(w);
    const auto in = inputs(*w);
    const auto &typ = in[0], &category = in[1], &custom = in[2], &mag = in[3], &mag2 = in[4], &dir = in[5];

    type(mag, "1,000.5");  // two points once the comma is read as one
    press(mag, "Return");
    EXPECT_EQ(error_line(*w), "Magnitude: enter a valid number.");
    EXPECT_TRUE(definitions().empty());

    type(mag, "2,5");
    press(mag, "Return");
    ASSERT_EQ(definitions().size(), 1u);
    auto udl = definitions()[0];
    EXPECT_EQ(udl->type, "udl");
    EXPECT_EQ(udl->scope, "member");
    EXPECT_EQ(udl->w_kNpm, 2.5);
    EXPECT_EQ(udl->start, 0.0);
    EXPECT_FALSE(udl->end);
    EXPECT_EQ(udl->axis_dir, "down");
    EXPECT_EQ(udl->category, "Dead");
    EXPECT_EQ(value_of(mag), "");
    EXPECT_EQ(status(), "DL load added. Select it in the Load Library, then apply it to the structure.");

    choose(typ, "Trapezoidal");
    type(mag, "3");
    type(mag2, "x");
    press(mag, "Return");
    EXPECT_EQ(error_line(*w), "w\u2082 at the end joint: enter a valid number.");
    choose(typ, "Moment");
    choose(dir, "Counter-Clockwise");
    type(mag, "-12");
    press(mag, "Return");  // the stale M2 text does not block a moment
    ASSERT_EQ(definitions().size(), 2u);
    EXPECT_EQ(definitions()[1]->M_kNm, -12.0);
    EXPECT_FALSE(definitions()[1]->axis_dir);
    EXPECT_EQ(definitions()[1]->scope, "node");

    choose(typ, "Lateral");
    choose(category, "Customized Name (C)");
    type(custom, "  Custom:  ");
    type(mag, "4");
    press(mag, "Return");
    EXPECT_EQ(error_line(*w), "Enter a name for the custom load category.");
    type(custom, "Custom: Crane   Load");
    type(mag, "4");
    press(mag, "Return");
    ASSERT_EQ(definitions().size(), 3u);
    EXPECT_EQ(definitions()[2]->type, "point");
    EXPECT_EQ(definitions()[2]->axis_dir, "right");
    EXPECT_EQ(definitions()[2]->category, "Custom: Crane Load");
    EXPECT_EQ(status().substr(0, 2), "C ");
    press(*w, "Escape");
}

// A magnitude past what any structure carries is refused with the row's
// name and its unit's bound, nothing stored; "-0" is stored as 0.
TEST_F(LoadDialogs, CreateLoadRefusesMagnitudesPastAnyStructure) {
    app::open_load_creator(app(), "udl");
    auto w = dialog("Create Load");
    ASSERT_TRUE(w);
    const auto in = inputs(*w);
    const auto &typ = in[0], &mag = in[3], &mag2 = in[4];
    struct Case {
        const char* type;
        const char* first;
        const char* second;
        const char* message;
    };
    const Case cases[] = {
        {"UDL", "1e300", "", "Magnitude: must be 1000000 kN/m or less."},
        {"Point", "-1e300", "", "Magnitude: must be at least -10000000 kN."},
        {"Moment", "1e9", "", "Magnitude: must be 100000000 kN\u00b7m or less."},
        {"Triangular", "2e6", "", "Peak intensity: must be 1000000 kN/m or less."},
        {"Trapezoidal", "3", "-1e7", "w\u2082 at the end joint: must be at least -1000000 kN/m."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        choose(typ, c.type);
        type(mag, c.first);
        type(mag2, c.second);
        press(mag, "Return");
        EXPECT_EQ(error_line(*w), c.message);
        EXPECT_TRUE(definitions().empty());
        if (std::string_view(c.type) == "UDL") shot("create_load_past_any_structure");
    }
    choose(typ, "UDL");
    type(mag, "-0");
    press(mag, "Return");
    ASSERT_EQ(definitions().size(), 1u);
    EXPECT_EQ(definitions()[0]->w_kNpm, 0.0);
    EXPECT_FALSE(std::signbit(*definitions()[0]->w_kNpm));
    press(*w, "Escape");
}

TEST_F(LoadDialogs, PointLocationResolver) {
    EXPECT_EQ(app::resolve_member_point_location("  MIDSPAN ", 6.0), 3.0);
    EXPECT_EQ(app::resolve_member_point_location("support_a", 6.0), 0.0);
    EXPECT_EQ(app::resolve_member_point_location("support_b", 6.0), 6.0);
    EXPECT_EQ(app::resolve_member_point_location("custom", 6.0, " 6 "), 6.0);
    EXPECT_EQ(app::resolve_member_point_location("custom", 2e-9, "0"), 0.0);
    for (const char* bad : {"", "nan", "inf", "6.5", "-0.1"}) {
        EXPECT_THROW(app::resolve_member_point_location("custom", 6.0, bad), core::ValueError) << bad;
    }
    try {
        app::resolve_member_point_location("custom", 6.0, "6.5");
        ADD_FAILURE();
    } catch (const core::ValueError& e) {
        EXPECT_STREQ(e.what(), "enter a distance from 0 to 6 m");
    }
    try {
        app::resolve_member_point_location("midspan", 1e-9);
        ADD_FAILURE();
    } catch (const core::ValueError& e) {
        EXPECT_STREQ(e.what(), "member has zero length");
    }
}

TEST_F(LoadDialogs, SpanPromptTakesTheOfferedEndAsTheLengthItself) {
    const double L = std::sqrt(5.0);
    logic::Load udl(0, "udl", "member");
    std::string refused;
    when_shown("Load Span \u2014 Member 3", [&](const tk::Widget& w) {
        const auto in = inputs(w);
        interp->call({radios(w).at(1), "invoke"});  // Partial span
        interp->update();
        type(in.at(0), "4");
        press(in.at(0), "Return");
        refused = error_line(w);
        shot("load_span_prompt");
        type(in.at(0), "1");
        EXPECT_EQ(value_of(in.at(1)), "2.23607");
        press(in.at(0), "Return");
    });
    EXPECT_TRUE(app::configure_member_load_span(app(), 3, udl, L));
    EXPECT_EQ(refused, "Enter a span with 0 \u2264 start < end \u2264 2.23607 m.");
    EXPECT_EQ(udl.start, 1.0);
    EXPECT_EQ(udl.end, L);  // exactly

    logic::Load point(0, "point", "member");
    EXPECT_TRUE(app::configure_member_load_span(app(), 3, point, 6.0));  // no window for a point load
    EXPECT_FALSE(point.start);

    logic::Load whole(0, "triangle", "member");
    when_shown("Load Span \u2014 Member 3", [&](const tk::Widget& w) {
        EXPECT_EQ(interp->call({inputs(w).at(0), "cget", "-state"}).str(), "disabled");
        press(w, "Return");
    });
    EXPECT_TRUE(app::configure_member_load_span(app(), 3, whole, 6.0));
    EXPECT_EQ(whole.start, 0.0);
    EXPECT_EQ(whole.end, 6.0);

    when_shown("Load Span \u2014 Member 3", [&](const tk::Widget& w) { press(w, "Escape"); });
    EXPECT_FALSE(app::configure_member_load_span(app(), 3, whole, 6.0));
}

TEST_F(LoadDialogs, PointAndMomentPrompts) {
    logic::Load p(0, "point", "member");
    when_shown("Point Load Location \u2014 Member 2", [&](const tk::Widget& w) { press(w, "Return"); });
    EXPECT_TRUE(app::configure_member_point_location(app(), 2, p, 5.0));
    EXPECT_EQ(p.x, 2.5);

    std::string refused;
    when_shown("Point Load Location \u2014 Member 2", [&](const tk::Widget& w) {
        const auto entry = inputs(w).at(0);
        EXPECT_EQ(interp->call({entry, "cget", "-state"}).str(), "disabled");
        interp->call({radios(w).at(3), "invoke"});  // Custom distance
        interp->update();
        EXPECT_EQ(interp->call({entry, "cget", "-state"}).str(), "normal");
        type(entry, "nan");
        press(entry, "Return");
        refused = error_line(w);
        shot("point_location_prompt");
        type(entry, " 1e-3 ");
        press(entry, "Return");
    });
    EXPECT_TRUE(app::configure_member_point_location(app(), 2, p, 5.0));
    EXPECT_EQ(refused, "Enter a valid distance from 0 to 5 m.");
    EXPECT_EQ(p.x, 0.001);

    logic::Load m(0, "moment", "member");
    when_shown("Moment Location \u2014 Member 2", [&](const tk::Widget& w) {
        const auto entry = inputs(w).at(0);
        EXPECT_EQ(value_of(entry), "0");
        type(entry, "6.0000001");
        press(entry, "Return");
        refused = error_line(w);
        type(entry, "6");
        press(entry, "Return");
    });
    EXPECT_TRUE(app::configure_member_moment_location(app(), 2, m, 6.0));
    EXPECT_EQ(refused, "Enter a distance from 0 to 6 m.");
    EXPECT_EQ(m.x, 6.0);
    when_shown("Moment Location \u2014 Member 2", [&](const tk::Widget& w) { press(w, "Escape"); });
    EXPECT_FALSE(app::configure_member_moment_location(app(), 2, m, 6.0));
}

// The end choices name the joint a load there goes to by its letter, and
// the heading keeps the member's letters as drawn.
TEST_F(LoadDialogs, PointLocationNamesTheEndJointsByTheirLetters) {
    beam(6.0);  // A (2, 10) to B (8, 10)
    app().view.letter_labels = true;
    logic::Load p(0, "point", "member");
    std::vector<std::string> labels;
    std::string heading;
    when_shown("Point Load Location \u2014 Member AB", [&](const tk::Widget& w) {
        for (const tk::Widget& r : radios(w)) labels.push_back(interp->call({r, "cget", "-text"}).str());
        heading = interp->call({tk::Widget(w.path() + ".header.heading.title"), "cget", "-text"}).str();
        press(w, "Escape");
    });
    EXPECT_FALSE(app::configure_member_point_location(app(), 1, p, 6.0));
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_EQ(labels[0], "Start joint A / member start (x = 0 \u2192 a load on joint A)");
    EXPECT_EQ(labels[2], "End joint B / member end (x = L \u2192 a load on joint B)");
    EXPECT_EQ(heading, "Point load location \u2014 member AB");
}

TEST_F(LoadDialogs, OnSelectedMembersPlacesOnceAndUndoPutsBackWhatItReplaced) {
    beam(6.0);
    app().dg->append_member_direct(8.0, 10.0, 8.0, 6.0);
    auto def = logic::save_load(std::make_shared<logic::Load>(0, "udl", "member"));
    def->w_kNpm = 10.0;
    def->axis_dir = "down";
    app().loads.selected_load_definition_id = std::to_string(def->id);

    std::string box;
    when_shown("Apply Load", [&](const tk::Widget& w) {
        box = error_text(w);
        press(w, "Escape");
    });
    app::apply_selected_load_to_selected_members(app());  // nothing selected: a warning
    EXPECT_NE(box.find("Not possible: select one or more members first (Select \u2192 Members)."), std::string::npos);
    EXPECT_EQ(logic::list_loads().size(), 1u);

    app().dg->sel_members = {2, 1};
    app::apply_selected_load_to_selected_members(app());
    auto first = logic::list_loads_for_member(1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]->end, 6.0);
    ASSERT_EQ(logic::list_loads_for_member(2).size(), 1u);
    EXPECT_EQ(logic::list_loads_for_member(2)[0]->end, 4.0);
    // The column M2 would take the load across it by a click: this path says
    // that it keeps the defined direction.
    EXPECT_EQ(status(), "Applied load #" + std::to_string(def->id) +
                            " to members AB and M2. It acts down as defined; a click on a member would lay it at "
                            "right angles to that member.");
    const auto first_ids = std::vector<std::int64_t>{first[0]->id, logic::list_loads_for_member(2)[0]->id};

    // Placing again replaces the placements; its undo brings them back.
    app::apply_selected_load_to_selected_members(app());
    EXPECT_NE(logic::list_loads_for_member(1)[0]->id, first_ids[0]);
    app::undo_last(app());
    ASSERT_EQ(logic::list_loads_for_member(1).size(), 1u);
    EXPECT_EQ(logic::list_loads_for_member(1)[0]->id, first_ids[0]);
    EXPECT_EQ(logic::list_loads_for_member(2)[0]->id, first_ids[1]);
    app::undo_last(app());
    EXPECT_TRUE(logic::list_loads_for_member(1).empty());
    EXPECT_EQ(logic::list_loads().size(), 1u);  // the definition stays
}

// A point load on two selected members, a 6 m beam AB and a 4 m column
// BC: one question for both, whose custom distance must fit the shorter;
// then on the beam alone, its own question, whose start joint puts the load
// on joint A in place of the beam's copy.
TEST_F(LoadDialogs, OnSelectedMembersAsksOnceWhereAPointLoadActs) {
    beam(6.0);
    app().dg->add_node_direct(8.0, 6.0);
    app().dg->append_member_direct(8.0, 10.0, 8.0, 6.0);
    auto def = logic::save_load(std::make_shared<logic::Load>(0, "point", "node"));
    def->P_kN = 20.0;
    def->axis_dir = "down";
    app().loads.selected_load_definition_id = std::to_string(def->id);

    int asked = 0;
    std::vector<std::string> labels;
    std::string texts, refused;
    when_shown("Point Load Location \u2014 Selected Members", [&](const tk::Widget& w) {
        ++asked;
        texts = error_text(w);
        for (const tk::Widget& r : radios(w)) labels.push_back(interp->call({r, "cget", "-text"}).str());
        interp->call({radios(w).at(3), "invoke"});  // Custom distance
        interp->update();
        const auto entry = inputs(w).at(0);
        type(entry, "5");  // on the beam, past the column's end
        press(entry, "Return");
        refused = error_line(w);
        shot("point_location_for_members");
        type(entry, "3");
        press(entry, "Return");
    });
    app().dg->sel_members = {1, 2};
    app::apply_selected_load_to_selected_members(app());
    EXPECT_EQ(asked, 1);
    EXPECT_NE(texts.find("|Where should the point load act? One answer for the 2 selected members, from 4 to 6 m long|"),
              std::string::npos)
        << texts;
    EXPECT_EQ(labels, (std::vector<std::string>{"Start joint of each member (x = 0 \u2192 loads on joints A, B)",
                                                "Midspan of each member (x = L / 2)",
                                                "End joint of each member (x = L \u2192 loads on joints B, C)",
                                                "Custom distance from each member start"}));
    EXPECT_EQ(refused, "Enter a distance from 0 to 4 m, the length of the shortest selected member.");
    for (const std::int64_t member : {1, 2}) {
        const auto on = logic::list_loads_for_member(member);
        ASSERT_EQ(on.size(), 1u) << member;
        EXPECT_EQ(on[0]->x, 3.0);
    }
    EXPECT_EQ(status(), "Applied load #" + std::to_string(def->id) + " to members AB and BC.");

    when_shown("Point Load Location \u2014 Member AB", [&](const tk::Widget& w) {
        interp->call({radios(w).at(0), "invoke"});  // the start joint A
        press(w, "Return");
    });
    app().dg->sel_members = {1};
    app::apply_selected_load_to_selected_members(app());
    EXPECT_TRUE(logic::list_loads_for_member(1).empty());
    ASSERT_EQ(logic::list_loads_for_node(1).size(), 1u);
    EXPECT_FALSE(logic::list_loads_for_node(1)[0]->x);
    EXPECT_EQ(logic::list_loads_for_member(2).size(), 1u);  // the column keeps its copy
    EXPECT_EQ(status(), "Applied load #" + std::to_string(def->id) + " to joint A.");
    app::undo_last(app());
    EXPECT_TRUE(logic::list_loads_for_node(1).empty());
    ASSERT_EQ(logic::list_loads_for_member(1).size(), 1u);
    EXPECT_EQ(logic::list_loads_for_member(1)[0]->x, 3.0);

    // Cancelled: nothing placed, nothing replaced.
    when_shown("Point Load Location \u2014 Selected Members", [&](const tk::Widget& w) { press(w, "Escape"); });
    app().dg->sel_members = {1, 2};
    app::apply_selected_load_to_selected_members(app());
    if (app().installed.load_apply_reason_var) {
        EXPECT_EQ(app().installed.load_apply_reason_var->get(), "Point-load application canceled; no loads were added.");
    }
    EXPECT_EQ(logic::list_loads_for_member(1).size(), 1u);
    EXPECT_EQ(logic::list_loads_for_member(2).size(), 1u);
}

// The status line names a few members the load went on and counts many,
// whose names would run far past the line.
TEST_F(LoadDialogs, OnSelectedMembersNamesAFewMembersAndCountsMany) {
    auto def = logic::save_load(std::make_shared<logic::Load>(0, "udl", "member"));
    def->w_kNpm = 10.0;
    def->axis_dir = "down";
    const std::string head = "Applied load #" + std::to_string(def->id);
    struct Case {
        int members;
        std::string status;
    };
    const Case cases[] = {
        {1, head + " to member AB."},
        {8, head + " to members AB, BC, CD, DE, EF, FG, GH and HI."},
        {9, head + " to 9 members."},
        {1525, head + " to 1525 members."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        app().dg = std::make_shared<draw::DrawingStore>();
        draw::DrawingStore& dg = *app().dg;
        // A straight beam of equal spans, the joints lettered along it.
        for (int k = 0; k <= c.members; ++k) dg.add_node_direct(2.0 * k, 10.0);
        for (int k = 0; k < c.members; ++k) dg.append_member_direct(2.0 * k, 10.0, 2.0 * (k + 1), 10.0);
        for (const auto& m : dg.members) dg.sel_members.insert(m.id);
        app().loads.selected_load_definition_id = std::to_string(def->id);
        app::apply_selected_load_to_selected_members(app());
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(logic::list_loads().size(), std::size_t(c.members) + 1);
        app::undo_last(app());
    }
}

TEST_F(LoadDialogs, ArmingAndTheLoadSelectMode) {
    std::string box;
    when_shown("Apply Load", [&](const tk::Widget& w) {
        box = error_text(w);
        press(w, "Escape");
    });
    app::apply_selected_load_to_member(app());  // nothing selected: a warning
    EXPECT_NE(box.find("Select a created load in the Load Library first."), std::string::npos);
    EXPECT_FALSE(draw::pending_load(app()).load);
    auto def = logic::save_load(std::make_shared<logic::Load>(0, "point", "node"));
    def->P_kN = 20.0;
    app().loads.selected_load_definition_id = std::to_string(def->id);
    app::apply_selected_load_to_multiple_members(app());
    ASSERT_TRUE(draw::pending_load(app()).load);
    EXPECT_EQ(draw::pending_load(app()).load->scope, "member");
    EXPECT_EQ(draw::pending_load(app()).application_mode, "multiple");
    EXPECT_EQ(draw::pending_load(app()).target_mode, "node_or_member");
    EXPECT_EQ(app().tools.active_tool, app::Tool::LOAD_POINT);
    EXPECT_EQ(status(), "Click each joint or member to place load " + std::to_string(def->id) +
                            ". Press Esc when done.");
    app::set_load_select_mode(app());
    EXPECT_EQ(app().tools.select_mode, "load");
    EXPECT_EQ(app().tools.active_tool, app::Tool::SELECT);
    EXPECT_TRUE(draw::pending_load(app()).load);  // still armed
    EXPECT_EQ(status(), "Click a loaded member or node to select its load. Press Delete to remove it.");
}

TEST_F(LoadDialogs, LoadsDrawnOnTheCanvasAndHidden) {
    beam(6.0);
    auto place = [](std::int64_t member, std::shared_ptr<logic::Load> l) {
        auto def = logic::save_load(l);
        auto copy = logic::copy_load_for_application(*def);
        logic::apply_load_to_member(member, copy);
        return copy;
    };
    auto udl = std::make_shared<logic::Load>(0, "udl", "member");
    udl->w_kNpm = 10.0;
    udl->axis_dir = "down";
    auto u = place(1, udl);
    u->start = 0.0;
    u->end = 6.0;
    auto mom = std::make_shared<logic::Load>(0, "moment", "node");
    mom->M_kNm = 12.0;
    auto m = place(1, mom);
    m->x = 2.0;
    auto pt = std::make_shared<logic::Load>(0, "point", "node");
    pt->P_kN = 20.0;
    pt->axis_dir = "down";
    pt->category = "Live";
    auto p = place(1, pt);
    p->x = 3.0;
    // Seismic and wind loads on the right joint, both acting to the right.
    for (const char* cat : {"Seismic", "Wind"}) {
        auto lat = logic::save_load(std::make_shared<logic::Load>(0, "point", "node"));
        lat->P_kN = 15.0;
        lat->axis_dir = "right";
        lat->category = cat;
        auto c = logic::copy_load_for_application(*lat);
        logic::apply_load_to_node(2, c);
    }
    app().view.zoom = 60.0;
    app().view.origin = {0.0, 200.0};
    draw::redraw(app());
    interp->update();
    auto count = [&](const std::string& tag) {
        return interp->call({*app().canvas, "find", "withtag", tag}).as_ints().size();
    };
    // (The 6 m load spans 360 px: nine spaces near the canvas's one spacing of 38 px.)
    EXPECT_EQ(count("load_" + std::to_string(u->id)), 10u + 1u + 1u + 1u);  // arrows, outline, label, backing
    EXPECT_EQ(count("load_" + std::to_string(m->id)), 4u);                 // arc, arrow, label, backing
    EXPECT_EQ(count("load_" + std::to_string(p->id)), 3u);                 // arrow, label, backing
    shot("canvas_loads");

    draw::toggle_load_visibility(app());
    EXPECT_EQ(count("analysis_load"), 0u);
    EXPECT_EQ(status(), "Loads hidden");
    draw::toggle_load_visibility(app());
    EXPECT_EQ(status(), "Loads shown");
    EXPECT_GT(count("analysis_load"), 0u);
    draw::set_load_category_visible(app(), "Live", false);
    EXPECT_EQ(count("load_" + std::to_string(p->id)), 0u);
    EXPECT_FALSE(draw::is_load_category_visible(app(), "Live"));
    EXPECT_TRUE(draw::is_load_category_visible(app(), "Wind"));
    EXPECT_EQ(status(), "Live loads hidden on canvas");
}

TEST(LoadTargets, ParseMemberTargets) {
    using Ids = std::vector<std::int64_t>;
    const struct {
        const char* text;
        std::optional<Ids> ids;
        const char* message;
    } cases[] = {
        {"", Ids{}, nullptr},
        {" ,; ", Ids{}, nullptr},
        {" m3 ;M1,, m3 ", Ids{3, 1}, nullptr},
        {"M1 M2\tM3\nM4", Ids{1, 2, 3, 4}, nullptr},
        {"M007", Ids{7}, nullptr},
        {"M0, x5, M2", std::nullopt, "Use member IDs such as M1, M2. Invalid target(s): M0, X5."},
        {"M 1", std::nullopt, "Use member IDs such as M1, M2. Invalid target(s): M, 1."},
        {"M1-M3", std::nullopt, "Use member IDs such as M1, M2. Invalid target(s): M1-M3."},
        {"b2, B2", std::nullopt, "Use member IDs such as M1, M2. Invalid target(s): B2, B2."},
        {"M00", std::nullopt, "Use member IDs such as M1, M2. Invalid target(s): M00."},
        {"M99999999999999999999", std::nullopt, "Use member IDs such as M1, M2. Invalid target(s): M99999999999999999999."},
        {"M\u0661", std::nullopt, "Use member IDs such as M1, M2. Invalid target(s): M\u0661."},  // not an ASCII digit
    };
    for (const auto& c : cases) {
        const auto r = app::parse_member_targets(c.text);
        EXPECT_EQ(r.ids, c.ids) << c.text;
        EXPECT_EQ(r.message, c.message ? std::optional<std::string>(c.message) : std::nullopt) << c.text;
    }
}

TEST(LoadTargets, PlacementTargetText) {
    const struct {
        const char* text;
        char prefix;
        std::optional<std::int64_t> id;
    } cases[] = {{" m7 ", 'M', 7}, {"M007", 'M', 7}, {"7", 'M', {}},  {"M 7", 'M', {}}, {"M0", 'M', {}},
                 {"N7", 'M', {}},  {"n12", 'N', 12}, {"M7", 'N', {}}, {"", 'M', {}},   {"M-1", 'M', {}}};
    for (const auto& c : cases) EXPECT_EQ(app::parse_target(c.text, c.prefix), c.id) << c.text;
}

TEST(LoadTargets, ValidateAndReplace) {
    logic::reset_stores();
    draw::DrawingStore dg;
    dg.members = {{2, 0, 0, 0, 0}, {4, 0, 0, 3, 4}, {3, 0, 0, 6, 0}, {5, 0, 0, 0, 2e-9}, {6, 0, 0, 0, 1e-9}};
    EXPECT_EQ(app::validate_member_targets(dg, {2, 9, 4, 8}).message, "Not possible: member(s) M9, M8 do not exist.");
    EXPECT_EQ(app::validate_member_targets(dg, {4, 2, 6}).message, "Not possible: member(s) M2, M6 have zero length.");
    EXPECT_TRUE(app::validate_member_targets(dg, {5, 4}).rows);
    EXPECT_TRUE(app::validate_member_targets(dg, {}).rows);

    auto def = logic::save_load(std::make_shared<logic::Load>(0, "trapezoid", "member"));
    auto other = logic::save_load(std::make_shared<logic::Load>(0, "udl", "member"));
    for (std::int64_t m : {3, 4}) {
        auto copy = logic::copy_load_for_application(*def);
        copy->start = 1.0;
        copy->end = 2.0;
        logic::apply_load_to_member(m, copy);
        logic::apply_load_to_member(m, logic::copy_load_for_application(*other));
    }
    const auto before = logic::list_loads().size();
    EXPECT_EQ(app::replace_service_load_member_targets(dg, def, {9}), "Not possible: member(s) M9 do not exist.");
    EXPECT_EQ(logic::list_loads().size(), before);
    EXPECT_EQ(def->applied_targets, (std::vector<std::string>{"M3", "M4"}));
    EXPECT_FALSE(app::replace_service_load_member_targets(dg, def, {4, 5}));
    EXPECT_EQ(def->applied_targets, (std::vector<std::string>{"M4", "M5"}));
    const auto on4 = logic::list_loads_for_member(4);
    ASSERT_EQ(on4.size(), 2u);  // the other definition's copy stays
    for (const auto& l : on4) {
        if (l->definition_id == def->id) {  // still listed: kept as placed
            EXPECT_EQ(l->start, 1.0);
            EXPECT_EQ(l->end, 2.0);
        }
    }
    for (const auto& l : logic::list_loads_for_member(5)) {
        if (l->definition_id == def->id) {  // new: over the whole span
            EXPECT_EQ(l->start, 0.0);
            EXPECT_EQ(l->end, 2e-9);
        }
    }
    EXPECT_FALSE(app::replace_service_load_member_targets(dg, def, {}));
    EXPECT_TRUE(def->applied_targets.empty());
    EXPECT_EQ(other->applied_targets, (std::vector<std::string>{"M3", "M4"}));
    logic::reset_stores();
}

TEST_F(LoadDialogs, DeletePlacedLoadAndUndoRefusedWhenTheTargetIsTakenAgain) {
    beam(6.0);
    auto def = logic::save_load(std::make_shared<logic::Load>(0, "point", "node"));
    def->P_kN = 20.0;
    auto copy = logic::copy_load_for_application(*def);
    copy->x = 3.0;
    logic::apply_load_to_member(1, copy);
    const auto id = copy->id;
    EXPECT_TRUE(app::delete_placed_load(app(), id, false));
    EXPECT_TRUE(logic::list_loads_for_member(1).empty());
    // The load by the Load Library's number, the member by its letters.
    EXPECT_EQ(status(), "Removed load #" + std::to_string(def->id) + " from AB; its Load workspace definition was kept");
    app::undo_last(app());
    ASSERT_EQ(logic::list_loads_for_member(1).size(), 1u);
    EXPECT_EQ(logic::list_loads_for_member(1)[0]->id, id);
    EXPECT_EQ(logic::list_loads_for_member(1)[0]->x, 3.0);
    EXPECT_EQ(app().loads.selected_load_id, std::to_string(id));
    EXPECT_EQ(app().dg->sel_loads, (std::set<std::int64_t>{id}));

    // Removed, then the definition placed there again: the undo refuses.
    EXPECT_TRUE(app::delete_placed_load(app(), id, false));
    logic::apply_load_to_member(1, logic::copy_load_for_application(*def));
    app::undo_last(app());
    EXPECT_EQ(status(), "Undo failed");
    EXPECT_EQ(logic::list_loads_for_member(1).size(), 1u);

    // A definition's id is no placement: a warning, nothing removed.
    std::string box;
    when_shown("Delete Applied Load", [&](const tk::Widget& w) {
        box = error_text(w);
        press(w, "Escape");
    });
    EXPECT_FALSE(app::delete_placed_load(app(), def->id, false));
    EXPECT_NE(box.find("Select an applied load on the drawing."), std::string::npos);
}

// Placed on two members, then the definition deleted: Ctrl+Z puts the
// definition and both placements back in one step (the placing's own undo,
// next on the stack, could not: its definition would be gone).
TEST_F(LoadDialogs, DeleteLoadDefinitionUndoPutsBackTheDefinitionAndItsPlacements) {
    beam(6.0);
    app().dg->append_member_direct(8.0, 10.0, 8.0, 6.0);
    auto def = logic::save_load(std::make_shared<logic::Load>(0, "udl", "member"));
    def->w_kNpm = 10.0;
    def->axis_dir = "down";
    auto other = logic::save_load(std::make_shared<logic::Load>(0, "point", "node"));
    app().loads.selected_load_definition_id = std::to_string(def->id);
    app().dg->sel_members = {1, 2};
    app::apply_selected_load_to_selected_members(app());
    const auto m1 = logic::list_loads_for_member(1), m2 = logic::list_loads_for_member(2);
    ASSERT_EQ(m1.size(), 1u);
    ASSERT_EQ(m2.size(), 1u);
    const std::vector<std::string> targets = def->applied_targets;
    ASSERT_EQ(targets.size(), 2u);

    auto yes = [&](const tk::Widget& w) {
        for (const std::string& d : test_support::descendants(*interp, w.path())) {
            const tk::Widget b(d);
            if (interp->call({"winfo", "class", b}).str() == "Button" &&
                interp->call({b, "cget", "-text"}).str() == "Yes") {
                interp->call({b, "invoke"});
                return;
            }
        }
        ADD_FAILURE() << "no Yes button";
    };
    when_shown("Delete Load", yes);
    app::delete_selected_load_definition(app());
    EXPECT_EQ(status(), "Deleted load #" + std::to_string(def->id));
    ASSERT_EQ(logic::list_loads().size(), 1u);  // the other definition alone
    EXPECT_EQ(logic::list_loads()[0]->id, other->id);

    app::undo_last(app());
    EXPECT_EQ(status(), "Undid: Delete load");
    ASSERT_EQ(logic::list_loads_for_member(1).size(), 1u);
    ASSERT_EQ(logic::list_loads_for_member(2).size(), 1u);
    EXPECT_EQ(logic::list_loads_for_member(1)[0]->id, m1[0]->id);
    EXPECT_EQ(logic::list_loads_for_member(2)[0]->id, m2[0]->id);
    EXPECT_EQ(logic::list_loads_for_member(2)[0]->end, 4.0);
    const auto back = definitions();
    ASSERT_EQ(back.size(), 2u);
    const auto restored = std::find_if(back.begin(), back.end(), [&](const auto& l) { return l->id == def->id; });
    ASSERT_NE(restored, back.end());
    EXPECT_EQ((*restored)->w_kNpm, 10.0);
    EXPECT_EQ((*restored)->applied_targets, targets);
    EXPECT_EQ(app().loads.selected_load_definition_id, std::to_string(def->id));

    // The placing's own undo, next on the stack, now works again.
    app::undo_last(app());
    EXPECT_EQ(status(), "Undid: Apply load to selected members");
    EXPECT_TRUE(logic::list_loads_for_member(1).empty());
    EXPECT_TRUE(logic::list_loads_for_member(2).empty());
    EXPECT_EQ(definitions().size(), 2u);
}

TEST_F(LoadDialogs, LoadItemsWindowListsArmsAndDeletes) {
    beam(6.0);
    app().dg->append_member_direct(8.0, 10.0, 8.0, 6.0);
    app().dg->append_member_direct(8.0, 6.0, 2.0, 6.0);
    auto placed = logic::save_load(std::make_shared<logic::Load>(0, "udl", "member"));
    placed->w_kNpm = 4.0;
    placed->axis_dir = "down";
    for (std::int64_t m : {1, 3}) logic::apply_load_to_member(m, app::bulk_member_load_copy(*placed, 0, 0, 6, 0));
    auto moment = logic::save_load(std::make_shared<logic::Load>(0, "moment", "node"));
    moment->M_kNm = -3.0;
    const tk::Widget win = app::open_load_items(app());
    interp->update();
    const tk::Widget tree = win.child("tree");
    EXPECT_EQ(interp->call({"wm", "title", win}).str(), "Load Items \u2014 LC1");
    EXPECT_EQ(interp->call({tree, "children", ""}).as_strings(),
              (std::vector<std::string>{std::to_string(placed->id), std::to_string(moment->id)}));
    EXPECT_EQ(interp->call({tree, "item", std::to_string(placed->id), "-values"}).as_strings(),
              (std::vector<std::string>{std::to_string(placed->id), "Dead", "UDL", "M1, M3", "4 kN/m", "down"}));
    EXPECT_EQ(interp->call({tree, "item", std::to_string(moment->id), "-values"}).as_strings(),
              (std::vector<std::string>{std::to_string(moment->id), "Dead", "MOMENT", "Not applied", "3 kN.m",
                                        "counter-clockwise"}));  // a negative couple: counter-clockwise
    shot("load_items_window");

    std::string box;
    when_shown("Apply Load", [&](const tk::Widget& w) {
        box = error_text(w);
        press(w, "Escape");
    });
    interp->call({win.child("bar").child("b2"), "invoke"});  // nothing selected
    EXPECT_NE(box.find("Select a load in the library first."), std::string::npos);
    EXPECT_TRUE(interp->exists(win));

    interp->call({tree, "selection", "set", tk::Obj::list({std::to_string(placed->id)})});
    interp->call({win.child("bar").child("b1"), "invoke"});  // Delete Selected
    EXPECT_EQ(logic::list_loads().size(), 1u);  // the definition went with its placements
    EXPECT_EQ(interp->call({tree, "children", ""}).as_strings(), (std::vector<std::string>{std::to_string(moment->id)}));

    interp->call({tree, "selection", "set", tk::Obj::list({std::to_string(moment->id)})});
    interp->call({win.child("bar").child("b2"), "invoke"});  // Apply Selected to Canvas
    interp->update();
    EXPECT_FALSE(interp->exists(win));
    ASSERT_TRUE(draw::pending_load(app()).load);
    EXPECT_EQ(draw::pending_load(app()).target_mode, "node");
    EXPECT_EQ(app().tools.active_tool, app::Tool::LOAD_POINT);
    EXPECT_EQ(status(), "Click a node or member for a point load. Distributed-load span is chosen after the member click.");
}

TEST_F(LoadDialogs, EditAppliedLoadChecksAndUndoes) {
    beam(6.0);
    app().dg->append_member_direct(8.0, 10.0, 8.0, 6.0);
    auto def = logic::save_load(std::make_shared<logic::Load>(0, "point", "node"));
    def->P_kN = 20.0;
    def->axis_dir = "left";
    auto copy = logic::copy_load_for_application(*def);
    copy->x = 3.0;
    logic::apply_load_to_member(1, copy);
    app::edit_placed_load(app(), copy->id);
    auto w = dialog("Edit Applied Load #" + std::to_string(def->id));
    ASSERT_TRUE(w);
    const auto in = inputs(*w);
    ASSERT_EQ(in.size(), 8u);
    const auto &target = in[0], &mag = in[1], &dist = in[3], &rot = in[7];
    EXPECT_EQ(value_of(target), "AB");
    EXPECT_EQ(value_of(rot), "180");
    EXPECT_TRUE(shown(dist));
    EXPECT_FALSE(shown(in[4]));
    shot("edit_applied_load");
    const struct {
        const char* target;
        const char* magnitude;
        const char* distance;
        const char* message;
    } refusals[] = {
        {"N1", "5", "3", "Enter an existing member as M1, M2, etc."},
        {"M9", "x", "3", nullptr},  // the magnitude is read first: the parser's own message
        {"M9", "5", "3", "Member M9 does not exist."},
        {"M1", "5", "6.0001", "Distance must be from 0 to 6 m."},
    };
    for (const auto& r : refusals) {
        type(target, r.target);
        type(mag, r.magnitude);
        type(dist, r.distance);
        press(target, "Return");
        if (r.message) EXPECT_EQ(error_line(*w), r.message) << r.target;
        else EXPECT_NE(error_line(*w), "Member M9 does not exist.");
    }
    EXPECT_EQ(copy->P_kN, 20.0);
    type(target, " m2 ");
    type(mag, "-8");
    type(dist, "4");
    type(rot, "-90");
    press(target, "Return");
    EXPECT_FALSE(dialog("Edit Applied Load #" + std::to_string(def->id)));
    auto now = app::placed_load(copy->id);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->member_id, 2);
    EXPECT_EQ(now->P_kN, -8.0);
    EXPECT_EQ(now->x, 4.0);
    EXPECT_EQ(now->angle_global_deg, 270.0);
    EXPECT_FALSE(now->axis_dir);
    EXPECT_EQ(def->applied_targets, (std::vector<std::string>{"M2"}));
    app::undo_last(app());
    now = app::placed_load(copy->id);
    EXPECT_EQ(now->member_id, 1);
    EXPECT_EQ(now->x, 3.0);
    EXPECT_EQ(now->axis_dir, "left");
    EXPECT_EQ(def->applied_targets, (std::vector<std::string>{"M1"}));
}

// A triangular definition placed on AB (drawn from A to B) and on BC
// (drawn from C to B): its zero-intensity end is named by each member's
// joints; choosing the end joint makes it rise the other way.
TEST_F(LoadDialogs, EditLoadNamesATriangleEndsByTheMembersJoints) {
    beam(6.0);                                   // A (2, 10) to B (8, 10)
    app().dg->add_node_direct(12.0, 10.0);       // C
    app().dg->append_member_direct(12.0, 10.0, 8.0, 10.0);
    auto def = logic::save_load(std::make_shared<logic::Load>(0, "triangle", "member"));
    def->wmax_kNpm = 6.0;
    def->direction = "LtoR";
    logic::apply_load_to_member(1, app::bulk_member_load_copy(*def, 2, 10, 8, 10));
    logic::apply_load_to_member(2, app::bulk_member_load_copy(*def, 12, 10, 8, 10));
    app().loads.selected_load_definition_id = std::to_string(def->id);
    app::edit_selected_load_entry(app());
    auto w = dialog("Edit Load #" + std::to_string(def->id));
    ASSERT_TRUE(w);
    const auto in = inputs(*w);
    const auto& zero = in[6];
    const std::vector<std::string> ends{"Start joint (A of AB, C of BC)", "End joint (B of AB, B of BC)"};
    EXPECT_EQ(interp->call({zero, "cget", "-values"}).as_strings(), ends);
    EXPECT_EQ(value_of(zero), ends[0]);
    shot("edit_load_triangle_ends");
    choose(zero, ends[1]);
    press(in[3], "Return");
    EXPECT_FALSE(dialog("Edit Load #" + std::to_string(def->id)));
    EXPECT_EQ(def->direction, "RtoL");
}

TEST_F(LoadDialogs, EditLoadSavesValuesAndReplacesTargets) {
    beam(6.0);
    app().dg->append_member_direct(8.0, 10.0, 8.0, 6.0);
    auto def = logic::save_load(std::make_shared<logic::Load>(0, "moment", "node"));
    def->M_kNm = -12.5;
    logic::apply_load_to_member(1, app::bulk_member_load_copy(*def, 2, 10, 8, 10));
    app().loads.selected_load_definition_id = std::to_string(def->id);
    app::edit_selected_load_entry(app());
    auto w = dialog("Edit Load #" + std::to_string(def->id));
    ASSERT_TRUE(w);
    const auto in = inputs(*w);
    ASSERT_EQ(in.size(), 8u);
    const auto &mag = in[3], &dir = in[5], &targets = in[7];
    EXPECT_EQ(value_of(in[0]), "Moment");
    EXPECT_EQ(value_of(mag), "12.5");
    EXPECT_EQ(value_of(dir), "Counter-Clockwise");
    EXPECT_EQ(value_of(targets), "AB");
    shot("edit_load_moment");
    type(mag, "2,5");
    press(mag, "Return");
    EXPECT_EQ(error_line(*w), "Magnitude must be numeric.");
    type(mag, "-5");
    choose(dir, "Clockwise");
    type(targets, "M2, M9");
    press(mag, "Return");
    EXPECT_EQ(error_line(*w), "Not possible: member(s) M9 do not exist.");
    EXPECT_EQ(def->M_kNm, -12.5);  // nothing stored yet
    type(targets, "m2 m1");
    press(mag, "Return");
    EXPECT_FALSE(dialog("Edit Load #" + std::to_string(def->id)));
    EXPECT_EQ(def->M_kNm, 5.0);
    EXPECT_EQ(def->applied_targets, (std::vector<std::string>{"M2", "M1"}));
    EXPECT_EQ(status(), "Updated load #" + std::to_string(def->id) + " and its applied targets");

    // A combination row out of range: the warning only.
    std::string box;
    when_shown("Edit Load Combination", [&](const tk::Widget& bw) {
        box = error_text(bw);
        press(bw, "Escape");
    });
    app::edit_selected_load_entry(app(), 0);
    EXPECT_NE(box.find("The selected generated combination is no longer available."), std::string::npos);
}

TEST_F(LoadDialogs, EditLoadKeepsEachPlacementAndSaysHowANewOneActs) {
    // A rafter AB rising to B, a flat BC and a rafter CD falling to D.
    draw::DrawingStore& dg = *app().dg;
    for (const auto& [x, y] : {std::pair{2.0, 10.0}, {10.0, 4.0}, {14.0, 4.0}, {18.0, 10.0}}) dg.add_node_direct(x, y);
    dg.append_member_direct(2.0, 10.0, 10.0, 4.0);
    dg.append_member_direct(10.0, 4.0, 14.0, 4.0);
    dg.append_member_direct(14.0, 4.0, 18.0, 10.0);
    auto udl = logic::save_load(std::make_shared<logic::Load>(0, "udl", "member"));
    udl->w_kNpm = 2.0;
    udl->axis_dir = "down";
    // Laid across AB by a click, over part of its span.
    auto across = app::bulk_member_load_copy(*udl, 2, 10, 10, 4);
    across->start = 1.0;
    across->end = 6.0;
    across->axis_dir.reset();
    across->angle_global_deg = draw::member_load_angle_deg(dg.members[0], std::string("down"));
    logic::apply_load_to_member(1, across);
    auto point = logic::save_load(std::make_shared<logic::Load>(0, "point", "member"));
    point->P_kN = 5.0;
    point->axis_dir = "down";
    auto at = app::bulk_member_load_copy(*point, 10, 4, 14, 4);
    at->x = 1.5;
    logic::apply_load_to_member(2, at);

    auto edit = [&](const logic::LoadPtr& def, const std::string& magnitude, const std::string& targets) {
        app().loads.selected_load_definition_id = std::to_string(def->id);
        app::edit_selected_load_entry(app());
        auto w = dialog("Edit Load #" + std::to_string(def->id));
        ASSERT_TRUE(w);
        const auto in = inputs(*w);
        type(in[3], magnitude);
        type(in[7], targets);
        press(in[3], "Return");
        EXPECT_FALSE(dialog("Edit Load #" + std::to_string(def->id)));
    };
    const double angle = *across->angle_global_deg;
    edit(udl, "3", "M1, M3");
    EXPECT_EQ(udl->applied_targets, (std::vector<std::string>{"M1", "M3"}));
    const auto on1 = logic::list_loads_for_member(1);
    ASSERT_EQ(on1.size(), 1u);
    EXPECT_EQ(on1[0]->id, across->id);  // the same placement, its span and angle kept
    EXPECT_EQ(across->w_kNpm, 3.0);
    EXPECT_EQ(across->start, 1.0);
    EXPECT_EQ(across->end, 6.0);
    EXPECT_EQ(across->angle_global_deg, angle);
    const auto on3 = logic::list_loads_for_member(3);
    ASSERT_EQ(on3.size(), 1u);
    EXPECT_FALSE(on3[0]->angle_global_deg);  // a new one acts as defined ...
    EXPECT_EQ(on3[0]->axis_dir, "down");
    EXPECT_EQ(on3[0]->end, std::hypot(4.0, 6.0));
    // ... and the status says why it differs from a click.
    EXPECT_EQ(status(), "Updated load #" + std::to_string(udl->id) +
                            " and its applied targets. It acts down as defined; a click on a member would lay it at"
                            " right angles to that member.");

    edit(point, "7", "M2");  // the magnitude alone: the point stays where it was put
    const auto on2 = logic::list_loads_for_member(2);
    ASSERT_EQ(on2.size(), 1u);
    EXPECT_EQ(on2[0]->id, at->id);
    EXPECT_EQ(at->P_kN, 7.0);
    EXPECT_EQ(at->x, 1.5);
    EXPECT_EQ(status(), "Updated load #" + std::to_string(point->id) + " and its applied targets");
}

}  // namespace

// The quick-add form's definition, by the type and "Apply to" chosen.
TEST(QuickAddLoad, RecordsByTypeAndRefusals) {
    const auto point_node = app::quick_add_load_record("point", "node", " 3 ", "12.5", "up");
    ASSERT_TRUE(point_node);
    EXPECT_EQ(point_node->type, "point");
    EXPECT_EQ(point_node->scope, "node");
    EXPECT_EQ(point_node->node_id, 3);
    EXPECT_FALSE(point_node->member_id);
    EXPECT_EQ(point_node->P_kN, 12.5);
    EXPECT_EQ(point_node->axis_dir, "up");
    EXPECT_EQ(point_node->category, "Dead");
    EXPECT_TRUE(point_node->applied_targets.empty());

    const auto point_member = app::quick_add_load_record("point", "member", "2", "5", "down");
    ASSERT_TRUE(point_member);
    EXPECT_EQ(point_member->member_id, 2);
    EXPECT_FALSE(point_member->node_id);

    // A uniform load always loads a member, whatever "Apply to" says.
    const auto udl = app::quick_add_load_record("udl", "node", "4", "10", "down");
    ASSERT_TRUE(udl);
    EXPECT_EQ(udl->scope, "member");
    EXPECT_EQ(udl->member_id, 4);
    EXPECT_FALSE(udl->node_id);
    EXPECT_EQ(udl->w_kNpm, 10.0);

    // A moment keeps its sign and takes no direction.
    const auto moment = app::quick_add_load_record("moment", "node", "1", "-7", "left");
    ASSERT_TRUE(moment);
    EXPECT_EQ(moment->type, "moment");
    EXPECT_EQ(moment->M_kNm, -7.0);
    EXPECT_FALSE(moment->axis_dir);

    for (const auto& [target, magnitude] : std::vector<std::pair<std::string, std::string>>{
             {"1.0", "5"}, {"", "5"}, {"x", "5"}, {"2", "nan"}, {"2", "inf"}, {"2", "1e999"}, {"2", "abc"}}) {
        EXPECT_FALSE(app::quick_add_load_record("point", "node", target, magnitude, "down"))
            << target << " / " << magnitude;
    }
}

TEST_F(LoadDialogs, QuickAddFormStoresADefinitionOrSaysWhatIsWrong) {
    const tk::Widget win = app::open_load_items(app());
    int refreshed = 0;
    tk::Widget form = app::open_quick_add_load(app(), win, [&] { ++refreshed; });
    interp->update();
    EXPECT_EQ(interp->call({"wm", "title", form}).str(), "Add Load");
    // A bad magnitude: the error box, nothing stored, the form stays.
    std::string box;
    when_shown("Load", [&](const tk::Widget& w) {
        box = error_text(w);
        press(w, "Escape");
    });
    interp->call({form.child("input2"), "insert", 0, "2"});
    interp->call({form.child("input3"), "insert", 0, "1e999"});
    interp->call({form.child("add"), "invoke"});
    EXPECT_NE(box.find("Enter a numeric target ID and magnitude."), std::string::npos);
    EXPECT_TRUE(logic::list_loads().empty());
    ASSERT_TRUE(interp->exists(form));
    // A good one: stored, the form gone, the list refreshed.
    interp->call({form.child("input3"), "delete", 0, "end"});
    interp->call({form.child("input3"), "insert", 0, "20"});
    interp->call({form.child("add"), "invoke"});
    interp->update();
    ASSERT_EQ(logic::list_loads().size(), 1u);
    const logic::LoadPtr stored = logic::list_loads().front();
    EXPECT_EQ(stored->type, "point");
    EXPECT_EQ(stored->node_id, 2);
    EXPECT_EQ(stored->P_kN, 20.0);
    EXPECT_FALSE(interp->exists(form));
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(status(), "Load added to LC1");
}
