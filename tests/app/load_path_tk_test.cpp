// Loads from the Create Load form to the reactions, driven like a user: a
// 6 m pin–roller beam drawn with the tools, a Dead UDL of 10 kN/m, a Live
// point load of 20 kN and a Dead clockwise moment of 12 kN·m defined in the
// form, each armed from the library and placed by a click on the member
// (whole span, midspan, 2 m from the start) through its location prompt,
// drawn with labels, F5 and the method dialog; then Ctrl+Z and the Delete
// key take loads off the canvas.
//
// By hand, moments about A (counter-clockwise positive):
//   6·R_B − 60·3 − 20·3 − 12 = 0  →  R_B = 42 kN,  R_A = 80 − 42 = 38 kN.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/analysis_request.hpp"
#include "app/app.hpp"
#include "app/commands.hpp"
#include "app/load_commands_tk.hpp"
#include "app/load_dialogs_tk.hpp"
#include "app/load_edits_tk.hpp"
#include "app/property_assignment_tk.hpp"
#include "app/section_dialog_tk.hpp"
#include "app/undo_history.hpp"
#include "draw/editing_tk.hpp"
#include "draw/store.hpp"
#include "draw/template_insert.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_settings_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/section_store.hpp"
#include "logic/stores.hpp"
#include "style/text_tips_tk.hpp"
#include "style/window_chrome_tk.hpp"
#include "support/gui.hpp"
#include "support/program_window.hpp"
#include "solution/labels.hpp"
#include "ui_tk/bridge.hpp"
#include "ui_tk/method_dialog.hpp"
#include "ui_tk/solution_viewer_tk.hpp"

namespace tk = platform::tk;
namespace an = app::analysis;
using app::QuorvaneApp;
using app::Tool;
using test_support::pump_until;

namespace {

// One surface that names a thing: the text it shows, and what it must say.
struct Surface {
    const char* what;
    std::function<std::string()> text;
    std::string expected;
    bool whole = true;  // else `expected` is a part of the text
};

template <std::size_t N>
void expect_surfaces(const Surface (&surfaces)[N]) {
    for (const Surface& s : surfaces) {
        const std::string text = s.text();
        if (s.whole) EXPECT_EQ(text, s.expected) << s.what;
        else EXPECT_NE(text.find(s.expected), std::string::npos) << s.what << ": " << text;
    }
}

class LoadPathTest : public test_support::ProgramWindowTest {
protected:
    void install(app::Hooks& hooks) override {
        draw::install_editing_hooks(hooks);
        app::install_load_hooks(hooks);
    }

    void shot(const std::string& name) { ProgramWindowTest::shot(name, 150); }
    std::vector<tk::Widget> inputs(const tk::Widget& top) {
        std::vector<tk::Widget> out;
        for (const auto& d : test_support::descendants(*interp, top.path())) {
            const std::string cls = interp->call({"winfo", "class", tk::Widget(d)}).str();
            if (cls == "TCombobox" || cls == "Entry") out.emplace_back(d);
        }
        return out;
    }
    void type(const tk::Widget& entry, const std::string& text) {
        interp->call({entry, "delete", 0, "end"});
        interp->call({entry, "insert", 0, text});
        interp->update();
    }
    void choose(const tk::Widget& box, const std::string& value) {
        interp->call({box, "set", value});
        interp->call({"event", "generate", box, "<<ComboboxSelected>>"});
        interp->update();
    }
    // Selects the definition's row in the Loads panel's library table (the
    // remembered id when the panel has no such row).
    void select_library_row(std::int64_t id) {
        app().loads.selected_load_definition_id = std::to_string(id);
        if (app().hooks.view.redraw) app().hooks.view.redraw(app());  // refills the table
        const std::string row = std::to_string(id);
        for (const auto& d : test_support::descendants(*interp, ".")) {
            const tk::Widget w(d);
            if (interp->call({"winfo", "class", w}).str() != "Treeview") continue;
            if (interp->call({w, "exists", row}).as_bool()) {
                interp->call({w, "selection", "set", tk::Obj::list({row})});
                interp->update();
                return;
            }
            interp->call({w, "selection", "set", tk::Obj::list({})});
        }
        interp->update();
    }
    // The Loads panel's library row of a definition, as the panel shows
    // it: its cells (a hidden panel is shown for the reading, its refill
    // settled, and hidden again).
    std::vector<std::string> library_row(std::int64_t id) {
        const std::string row = std::to_string(id);
        const tk::Widget panel(".main.load_panel");
        const bool hidden = interp->call({"winfo", "exists", panel}).as_bool() &&
                            interp->call({"winfo", "manager", panel}).str().empty() &&
                            app().installed.set_load_sidebar_visible;
        if (hidden) {
            app().installed.set_load_sidebar_visible(true);
            interp->update();
        }
        struct Hide {
            QuorvaneApp& a;
            tk::Interp& t;
            bool on;
            ~Hide() {
                if (!on) return;
                a.installed.set_load_sidebar_visible(false);
                t.update();
            }
        } hide{app(), *interp, hidden};
        for (const auto& d : test_support::descendants(*interp, ".")) {
            const tk::Widget w(d);
            if (interp->call({"winfo", "class", w}).str() != "Treeview") continue;
            if (interp->call({w, "exists", row}).as_bool()) return interp->call({w, "item", row, "-values"}).as_strings();
        }
        ADD_FAILURE() << "no library row " << row;
        return {};
    }
    int count(const std::string& tag) {
        return static_cast<int>(interp->call({*app().canvas, "find", "withtag", tag}).as_ints().size());
    }
    // The canvas texts of a placed load, joined by "|".
    std::string load_texts(std::int64_t id) {
        std::string out;
        for (long long item : interp->call({*app().canvas, "find", "withtag", "load_" + std::to_string(id)}).as_ints()) {
            if (interp->call({*app().canvas, "type", item}).str() == "text")
                out += "|" + interp->call({*app().canvas, "itemcget", item, "-text"}).str();
        }
        return out;
    }
    // Every label text of a window, joined by "|".
    std::string label_texts(const tk::Widget& top) {
        std::string out;
        for (const auto& d : test_support::descendants(*interp, top.path())) {
            if (interp->call({"winfo", "class", tk::Widget(d)}).str() == "Label")
                out += "|" + interp->call({tk::Widget(d), "cget", "-text"}).str();
        }
        return out;
    }
    // Answers a location prompt as a person at the keyboard does: Return goes
    // where the keyboard focus is.  A prompt without the focus is left with
    // Esc (pressed on it), and `focused` says so.
    std::function<void(const tk::Widget&)> return_at_focus(bool& focused, std::string* texts = nullptr) {
        return [this, &focused, texts](const tk::Widget& w) {
            if (texts) *texts = label_texts(w);
            const std::string at = interp->call({"focus"}).str();
            focused = at == w.path() || at.starts_with(w.path() + ".");
            if (!focused) return press(w, "Escape");
            interp->call({"event", "generate", tk::Widget(at), "<KeyPress-Return>"});
            interp->update();
        };
    }
    // A triangle truss drawn so that its ids differ from its letters: N1 is
    // the apex C, N2 the roller B, N3 the pin A; M1 is AB, M2 AC, M3 BC.
    draw::DrawingStore& draw_lettered_triangle() {
        draw::DrawingStore& dg = draw::store(app());
        dg.add_node_direct(2.0, -2.0);
        dg.add_node_direct(4.0, 0.0);
        dg.add_node_direct(0.0, 0.0);
        dg.append_member_direct(0.0, 0.0, 4.0, 0.0);
        dg.append_member_direct(0.0, 0.0, 2.0, -2.0);
        dg.append_member_direct(4.0, 0.0, 2.0, -2.0);
        dg.supports.push_back({3, "Hinge", 90.0});
        dg.supports.push_back({2, "Roller", 90.0});
        dg.structure_type = "truss";
        for (draw::Id m : {1, 2, 3}) dg.member_roles[m] = "truss";
        app().view.show_node_labels = true;
        app().view.show_member_labels = true;
        draw::fit_view(app());
        interp->update();
        return dg;
    }
    // The dialog of the main window opened last and still open.
    ui_tk::TechnicalDialog* open_dialog() {
        ui_tk::TechnicalDialog* found = nullptr;
        for (const std::string& child : interp->call({"winfo", "children", "."}).as_strings()) {
            if (auto* d = app().dialogs().find(child); d != nullptr && !d->closed()) found = d;
        }
        return found;
    }
    // The rows of every list box below `top`, each list's rows joined by
    // ", " and the lists by " / ".
    std::string list_rows(const tk::Widget& top) {
        std::string out;
        for (const auto& d : test_support::descendants(*interp, top.path())) {
            if (interp->call({"winfo", "class", tk::Widget(d)}).str() != "Listbox") continue;
            std::string rows;
            for (const auto& r : interp->call({tk::Widget(d), "get", 0, "end"}).as_strings())
                rows += (rows.empty() ? "" : ", ") + r;
            out += (out.empty() ? "" : " / ") + rows;
        }
        return out;
    }
    std::string span_title(draw::Id member) {
        return "Load Span \u2014 Member " + draw::names(app()).member(member);
    }

};

TEST_F(LoadPathTest, ThreeLoadsDefinedPlacedDrawnAndSolved) {
    draw_pin_roller_beam();
    const int y = px(8.0);

    // Three definitions through the form (the ribbon's "UDL" button).
    app().hooks.ribbon_commands.open_load_creator(app(), "udl");
    const auto form = test_support::mapped_window_titled(*interp, "Create Load");
    ASSERT_TRUE(form);
    const auto in = inputs(*form);
    const auto &typ = in[0], &category = in[1], &mag = in[3], &dir = in[5];
    type(mag, "10");
    press(mag, "Return");
    choose(typ, "Point");
    choose(category, "Live Load (LL)");
    type(mag, "20");
    press(mag, "Return");
    choose(typ, "Moment");
    choose(category, "Dead Load (DL)");
    choose(dir, "Clockwise");
    type(mag, "12");
    press(mag, "Return");
    press(*form, "Escape");
    const auto defs = logic::list_loads();
    ASSERT_EQ(defs.size(), 3U);
    EXPECT_EQ(defs[1]->category, "Live");
    EXPECT_EQ(defs[2]->M_kNm, 12.0);

    // Each armed from the library ("Click on drawing") and clicked on the member.
    const int xm = px(6.5);  // a point on the member away from its joints
    auto place = [&](const logic::LoadPtr& def, const std::string& prompt, std::function<void(const tk::Widget&)> fill) {
        select_library_row(def->id);
        app().hooks.side_panels.apply_selected_load_to_member(app());
        ASSERT_NE(status().find(" for load " + std::to_string(def->id) + "."), std::string::npos) << status();
        ASSERT_EQ(app().tools.active_tool, Tool::LOAD_POINT);
        when_shown(prompt, fill);
        click(xm, y);
        EXPECT_EQ(status(), "Load applied. Crosshair ready.");
    };
    place(defs[0], "Load Span \u2014 Member AB", [&](const tk::Widget& w) { press(w, "Return"); });
    place(defs[1], "Point Load Location \u2014 Member AB", [&](const tk::Widget& w) { press(w, "Return"); });
    place(defs[2], "Moment Location \u2014 Member AB", [&](const tk::Widget& w) {
        const auto e = inputs(w).at(0);
        type(e, "2");
        press(e, "Return");
    });
    const auto placed = logic::list_loads_for_member(1);
    ASSERT_EQ(placed.size(), 3U);
    EXPECT_EQ(placed[0]->end, 6.0);
    EXPECT_EQ(placed[1]->x, 3.0);
    EXPECT_EQ(placed[2]->x, 2.0);
    // Drawn, each with its label.
    int labels = 0;
    for (const long long id : interp->call({*app().canvas, "find", "withtag", "analysis_load"}).as_ints()) {
        if (interp->call({*app().canvas, "type", id}).str() == "text") ++labels;
    }
    EXPECT_EQ(labels, 3);
    shot("load_path_beam");

    key("<F5>");
    const auto dialog = test_support::mapped_window_titled(*interp, "Choose Analysis Method");
    ASSERT_TRUE(dialog);
    const auto radio = find(*dialog, "Radiobutton", "Classical");
    ASSERT_TRUE(radio);
    interp->call({*radio, "invoke"});
    interp->call({"focus", "-force", *dialog});
    interp->call({"event", "generate", *dialog, "<Return>"});
    ASSERT_TRUE(pump_until(*interp, [&] { return app().analysis.v1_document != nullptr; }, 20000)) << status();
    ASSERT_TRUE(app().analysis.v1_result);
    EXPECT_NEAR(reaction(1, "Ry"), 38.0, 1e-9);
    EXPECT_NEAR(reaction(2, "Rn"), 42.0, 1e-9);

    // Ctrl+Z takes the moment off; the Delete key takes the selected point
    // load off, after its question.
    const std::string moment_tag = "load_" + std::to_string(placed[2]->id);
    const std::string point_tag = "load_" + std::to_string(placed[1]->id);
    EXPECT_GT(count(moment_tag), 0);
    key("<Control-z>");
    EXPECT_EQ(count(moment_tag), 0) << status();
    app().loads.selected_load_id = std::to_string(placed[1]->id);
    bool asked = false;
    when_shown("Delete Applied Load", [&](const tk::Widget& box) {
        asked = true;
        press(box, "Return");
    });
    key("<Delete>");
    EXPECT_TRUE(asked);
    EXPECT_EQ(count(point_tag), 0) << status();
    EXPECT_EQ(logic::list_loads_for_member(1).size(), 1U);
}

// A uniform load on two beams by "Click on drawing" and "Click several",
// the span prompt answered with Return as a person does: each click on a
// member places a copy.  "Click on drawing" places one and says so.
TEST_F(LoadPathTest, UniformLoadByClickOnDrawingAndClickSeveralOnTwoBeams) {
    draw::DrawingStore& dg = draw::store(app());
    dg.add_node_direct(4.0, 8.0);
    dg.add_node_direct(10.0, 8.0);
    dg.add_node_direct(4.0, 14.0);
    dg.add_node_direct(8.0, 14.0);
    const draw::Id first = dg.append_member_direct(4.0, 8.0, 10.0, 8.0);    // 6 m
    const draw::Id second = dg.append_member_direct(4.0, 14.0, 8.0, 14.0);  // 4 m
    draw::render(app());
    auto def = std::make_shared<logic::Load>(0, "udl", "member");
    def->w_kNpm = 10.0;
    def->axis_dir = "down";
    def = logic::save_load(def);
    select_library_row(def->id);

    bool focused = false;
    app().hooks.side_panels.apply_selected_load_to_member(app());
    EXPECT_NE(status().find("It is placed once"), std::string::npos) << status();
    when_shown(span_title(first), return_at_focus(focused));
    click(px(7.0), px(8.0));
    EXPECT_TRUE(focused) << "the span prompt takes the keyboard";
    ASSERT_EQ(logic::list_loads_for_member(first).size(), 1U) << status();
    EXPECT_EQ(logic::list_loads_for_member(first)[0]->end, 6.0);
    EXPECT_EQ(status(), "Load applied. Crosshair ready.");
    EXPECT_EQ(app().tools.active_tool, Tool::SELECT);

    app().hooks.side_panels.apply_selected_load_to_multiple_members(app());
    for (const auto& [member, x, y, length] :
         {std::tuple{second, 6.0, 14.0, 4.0}, std::tuple{first, 8.0, 8.0, 6.0}}) {
        focused = false;
        when_shown(span_title(member), return_at_focus(focused));
        click(px(x), px(y));
        EXPECT_TRUE(focused) << member;
        ASSERT_EQ(logic::list_loads_for_member(member).size(), 1U) << member << ": " << status();
        EXPECT_EQ(logic::list_loads_for_member(member)[0]->end, length);
        EXPECT_EQ(status(), "Load applied. Click another member, or press Esc to finish and return to the crosshair.");
    }
    EXPECT_EQ(app().tools.active_tool, Tool::LOAD_POINT);
    key("<Escape>");
    EXPECT_EQ(status(), "Load application canceled. Crosshair ready.");
    // Horizontal beams: across the member is down, as defined, and no
    // surface marks them.
    for (const draw::Id member : {first, second}) {
        const auto placed = logic::list_loads_for_member(member)[0];
        EXPECT_NE(load_texts(placed->id).find("DL = 10 kN/m"), std::string::npos) << load_texts(placed->id);
        EXPECT_EQ(load_texts(placed->id).find("\u22a5"), std::string::npos);
    }
    EXPECT_EQ(library_row(def->id).at(4), "10 kN/m down");
}

// A gable frame's rafters loaded with 8 kN/m "Down" by clicks: the load acts
// at right angles to each rafter, and the span prompt before, the status and
// the library's hint after, the canvas label and the library row all say
// so.  "On selected members" keeps "Down" and says why the two differ.
// By hand: the rafter CD rises 2 m over 4 m, at atan(1/2) = 26.565°, so
// across it and below it is -90° + 26.565° = -63.435°; DE falls as much,
// -116.565°.
TEST_F(LoadPathTest, GableRaftersLoadedByClicksCarryTheLoadAcrossThem) {
    draw::DrawingStore& dg = draw::store(app());
    // A (4, 12), B (12, 12), C (4, 8), D (8, 6), E (12, 8) m, y down.
    for (const auto& [x, y] : {std::pair{4.0, 12.0}, std::pair{12.0, 12.0}, std::pair{4.0, 8.0}, std::pair{8.0, 6.0},
                               std::pair{12.0, 8.0}})
        dg.add_node_direct(x, y);
    const draw::Id ac = dg.append_member_direct(4.0, 12.0, 4.0, 8.0);
    const draw::Id cd = dg.append_member_direct(4.0, 8.0, 8.0, 6.0);
    const draw::Id de = dg.append_member_direct(8.0, 6.0, 12.0, 8.0);
    const draw::Id be = dg.append_member_direct(12.0, 12.0, 12.0, 8.0);
    dg.supports = {{1, "Fixed", 90.0}, {2, "Fixed", 90.0}};
    draw::render(app());
    auto def = std::make_shared<logic::Load>(0, "udl", "member");
    def->w_kNpm = 8.0;
    def->axis_dir = "down";
    def->start = 0.0;
    def = logic::save_load(def);
    // Picked in the Loads panel's library, as a person picks it: the pick
    // after the table has settled.
    app().installed.set_load_sidebar_visible(true);
    select_library_row(def->id);
    for (const auto& d : test_support::descendants(*interp, ".")) {
        const tk::Widget w(d);
        if (interp->call({"winfo", "class", w}).str() != "Treeview") continue;
        if (!interp->call({w, "exists", std::to_string(def->id)}).as_bool()) continue;
        interp->call({w, "selection", "set", tk::Obj::list({})});
        interp->update();
        interp->call({w, "selection", "set", tk::Obj::list({std::to_string(def->id)})});
        interp->update();
    }
    const auto hint = [&] { return app().installed.load_apply_reason_var->get(); };
    EXPECT_NE(hint().find("lay this load at right angles to each member you click"), std::string::npos) << hint();
    EXPECT_NE(hint().find("On selected members keeps its direction (down)"), std::string::npos) << hint();

    app().hooks.side_panels.apply_selected_load_to_multiple_members(app());
    // Armed, and after each placement: how a click lays it and how to
    // change that.
    const std::string armed = "A click on a member lays this load at right angles to that member (\u22a5 in the "
                              "list); right-click the member to rotate it, or use On selected members, which keeps "
                              "its direction (down).";
    EXPECT_EQ(hint(), armed);
    struct Rafter {
        draw::Id id;
        double x, y;
        const char* angle;
    } rafters[] = {{cd, 6.0, 7.0, "\u221263.4\u00b0"}, {de, 10.0, 7.0, "\u2212116.6\u00b0"}};
    for (const Rafter& r : rafters) {
        const std::string name = draw::member_name(app(), r.id);
        const std::string across = "at right angles to " + name + ", at " + r.angle + " from the +x axis, not down";
        bool focused = false;
        std::string prompt;
        when_shown(span_title(r.id), return_at_focus(focused, &prompt));
        click(px(r.x), px(r.y));
        EXPECT_TRUE(focused) << name;
        EXPECT_NE(prompt.find("This load acts " + across + " as defined."), std::string::npos) << prompt;
        const auto on = logic::list_loads_for_member(r.id);
        ASSERT_EQ(on.size(), 1U) << name << ": " << status();
        EXPECT_EQ(status(), "Load applied at right angles to " + name + " (" + r.angle +
                                " from +x), not down as defined. Click another member, or press Esc to finish.");
        EXPECT_EQ(hint(), armed);
        EXPECT_NE(load_texts(on[0]->id).find("DL = 8 kN/m \u22a5 member"), std::string::npos)
            << load_texts(on[0]->id);
    }
    shot("gable_rafters_across");
    key("<Escape>");
    const auto row = library_row(def->id);
    EXPECT_EQ(row.at(3), draw::member_name(app(), cd) + " \u22a5, " + draw::member_name(app(), de) + " \u22a5");
    EXPECT_EQ(row.at(4), "8 kN/m down");

    // The columns by "On selected members": straight down, as defined, and
    // the status says how a click would differ.
    dg.sel_members = {ac, be};
    app().hooks.side_panels.apply_selected_load_to_selected_members(app());
    EXPECT_NE(status().find("It acts down as defined; a click on a member would lay it at right angles to that member."),
              std::string::npos)
        << status();
    for (const draw::Id column : {ac, be}) {
        const auto on = logic::list_loads_for_member(column);
        ASSERT_EQ(on.size(), 1U);
        EXPECT_FALSE(on[0]->angle_global_deg);
        EXPECT_EQ(on[0]->axis_dir, "down");
        EXPECT_EQ(load_texts(on[0]->id).find("\u22a5"), std::string::npos) << load_texts(on[0]->id);
    }
    EXPECT_EQ(library_row(def->id).at(3).find(draw::member_name(app(), ac) + " \u22a5"), std::string::npos);
    shot("gable_columns_down");
}

// One drawing, one joint and one member, every surface that names them.  A
// triangle truss drawn so that its ids differ from its letters: N1 is the
// apex C, N2 the roller B, N3 the pin A; M3 joins B and C.  Each surface
// shows the canvas's letters, and a text that shows the drawing id adds
// the letter to it.
TEST_F(LoadPathTest, EverySurfaceNamesAJointAndAMemberByTheCanvasLetters) {
    draw::DrawingStore& dg = draw_lettered_triangle();

    auto udl = std::make_shared<logic::Load>(0, "udl", "member");
    udl->w_kNpm = 5.0;
    logic::save_load(udl);
    auto on_member = logic::copy_load_for_application(*udl);
    on_member->start = 0.0;
    on_member->end = std::sqrt(8.0);
    logic::apply_load_to_member(3, on_member);
    auto point = std::make_shared<logic::Load>(0, "point", "node");
    point->P_kN = 10.0;
    logic::save_load(point);
    logic::apply_load_to_node(1, logic::copy_load_for_application(*point));
    select_library_row(udl->id);

    auto canvas_texts = [&] {
        std::string out;
        for (long long item : interp->call({*app().canvas, "find", "all"}).as_ints()) {
            if (interp->call({*app().canvas, "type", item}).str() == "text")
                out += "|" + interp->call({*app().canvas, "itemcget", item, "-text"}).str();
        }
        return out + "|";
    };
    auto selection = [&](std::set<draw::Id> nodes, std::set<draw::Id> members) {
        dg.sel_nodes = std::move(nodes);
        dg.sel_members = std::move(members);
        draw::update_selection_inspector(app());
        return app().installed.selection_heading_var->get() + " / " + app().installed.selection_detail_var->get();
    };
    auto table_target = [&](std::int64_t id) {
        const std::vector<std::string> cells = library_row(id);
        return cells.size() > 3 ? cells[3] : std::string("no row");
    };
    std::string span_labels;
    auto span_title = [&] {
        std::string title;
        when_shown("Load Span \u2014 Member BC", [&](const tk::Widget& w) {
            title = interp->call({"wm", "title", w}).str();
            span_labels = label_texts(w);
            shot("names_span_dialog");
            press(w, "Escape");
        });
        logic::Load span(0, "udl", "member");
        app::configure_member_load_span(app(), 3, span, std::nullopt);
        return title;
    };
    auto needs = [&] {
        const auto cls = app::commands::classify(*ui_tk::bridge::build_structural_model(app()));
        for (const auto& o : cls->options("primary")) {
            if (o.code() == "direct_stiffness") return ui_tk::method_dialog::needs_text(o.needs());
        }
        return std::string("no stiffness method");
    };
    auto solution_letters = [&] {
        const auto labels = solution::labels::make_labels(*ui_tk::bridge::build_structural_model(app()));
        return labels.n(1) + " " + labels.m(3);
    };
    auto apply_status = [&] {
        dg.sel_members = {3, 1};
        app().hooks.side_panels.apply_selected_load_to_selected_members(app());
        return status();
    };
    auto apply_one_status = [&] {
        dg.sel_members = {3};
        app().hooks.side_panels.apply_selected_load_to_selected_members(app());
        return status();
    };
    auto typed = [&](const char* text) {
        const auto parsed = app::parse_member_targets(text, draw::names(app()));
        std::string out = parsed.message.value_or("");
        for (auto id : parsed.ids.value_or(std::vector<std::int64_t>{})) out += "M" + std::to_string(id) + " ";
        return out;
    };

    const Surface surfaces[] = {
        {"canvas letters", canvas_texts, "|C|", false},
        {"canvas member", canvas_texts, "|BC|", false},
        {"worked solution", solution_letters, "C BC"},
        {"selected joint", [&] { return selection({1}, {}); }, "Selected Node / C"},
        {"selected member", [&] { return selection({}, {3}); }, "Selected Member / BC"},
        {"load library targets", [&] { return table_target(udl->id); }, "BC"},
        {"joint load target", [&] { return table_target(point->id); }, "C"},
        {"span dialog", span_title, "Load Span \u2014 Member BC"},
        {"span subtitle", [&] { return span_labels; }, "|UDL on Member BC \u00b7 L = 2.82843 m", false},
        {"stiffness needs", needs,
         "Needs: E and A for Members AB, AC, BC"},
        {"typed letters and ids", [&] { return typed("bc, M1"); }, "M3 M1 "},
        {"typed unknown", [&] { return typed("BC, CD"); },
         "Use member names or IDs such as AB, M2. Invalid target(s): CD."},
        {"status list", apply_status, "Applied load #" + std::to_string(udl->id) + " to members AB and BC.", false},
        {"status one", apply_one_status, "Applied load #" + std::to_string(udl->id) + " to member BC.", false},
    };
    expect_surfaces(surfaces);
    selection({1}, {});
    shot("names_side_panel");
    if (test_support::shot_dir()) {
        select_library_row(udl->id);
        app::edit_selected_load_definition(app());
        shot("names_load_editor");
    }
    // With the letter view off the same surfaces fall back to the ids.
    app().view.letter_labels = false;
    EXPECT_EQ(selection({1}, {}), "Selected Node / N1");
    EXPECT_EQ(typed("BC"), "Use member IDs such as M1, M2. Invalid target(s): BC.");
}

// The property commands name the members they give a material or a
// section by the canvas letters: one member in the singular.
TEST_F(LoadPathTest, PropertyAssignmentsNameTheirMembersByTheCanvasLetters) {
    draw::DrawingStore& dg = draw_lettered_triangle();
    const logic::Material material = logic::list_materials().at(0);
    auto section = std::make_shared<logic::Section>(0, "R1", "rectangle",
                                                    core::Value::Map{{"b_mm", 100.0}, {"h_mm", 200.0}});
    logic::save_section(section);

    // The text of the dialog the command opens (title, labels and list rows),
    // then the dialog closed.
    auto dialog_texts = [&](std::function<void()> open) {
        open();
        interp->update();
        ui_tk::TechnicalDialog* d = open_dialog();
        if (d == nullptr) return std::string("no dialog");
        const std::string text = label_texts(d->window()) + " [" + list_rows(d->window()) + "]";
        d->close();
        interp->update();
        return text;
    };
    const Surface surfaces[] = {
        {"material to one member",
         [&] {
             app::apply_material_to_members(app(), material.id, {3});
             return status();
         },
         "Assigned material " + material.name + " to member BC"},
        {"section to two members",
         [&] {
             app::apply_section_to_members(app(), section->id, {3, 1});
             return status();
         },
         "Assigned section R1 to members AB and BC"},
        {"sidebar section to every member",
         [&] {
             app().installed.selected_section_id = section->id;
             app::apply_selected_sidebar_section_to_all_members(app());
             return status();
         },
         "Applied section R1 to members AB, AC and BC"},
        {"assignment dialog of one member",
         [&] {
             dg.sel_members = {3};
             return dialog_texts([&] { app::open_assignment_dialog(app(), "material"); });
         },
         "|Apply a material to member BC|", false},
        {"property pair dialog",
         [&] { return dialog_texts([&] { app::assign_props_to_members(app(), {2, 3}); }); },
         "|Apply one material and one section to members AC, BC|", false},
        {"member picker rows",
         [&] { return dialog_texts([&] { app::apply_selected_sidebar_section_to_multiple_members(app()); }); },
         "[AB, AC, BC]", false},
        {"section dialog lists and summary",
         [&] {
             logic::unassign_section_from_members({1, 2});
             auto& props = app::SectionPropertiesDialog::open(app(), section);
             interp->update();
             const std::string text = "[" + list_rows(props.window()) + "] " + props.view_text().get();
             props.close();
             interp->update();
             return text;
         },
         "[AB, AC / BC] ", false},
        {"section summary", [&] {
             auto& props = app::SectionPropertiesDialog::open(app(), section);
             interp->update();
             const std::string text = props.view_text().get();
             props.close();
             interp->update();
             return text;
         },
         "\nApplied to: BC\n", false},
    };
    expect_surfaces(surfaces);
}

// Deleting a member takes the loads placed on it; the question names them,
// and Ctrl+Z gives them back to the member and to the Loads panel's library
// at once: no row keeps calling them "Not applied".
TEST_F(LoadPathTest, UndoOfADeletedLoadedMemberRefreshesTheLibrary) {
    draw_pin_roller_beam();
    auto udl = std::make_shared<logic::Load>(0, "udl", "member");
    udl->w_kNpm = 10.0;
    udl->category = "Live";
    udl = logic::save_load(udl);
    auto point = std::make_shared<logic::Load>(0, "point", "member");
    point->P_kN = 20.0;
    point = logic::save_load(point);
    logic::apply_load_to_member(1, logic::copy_load_for_application(*udl));
    auto p = logic::copy_load_for_application(*point);
    p->x = 3.0;
    logic::apply_load_to_member(1, p);
    app().hooks.view.redraw(app());
    interp->update();
    const auto placed_udl = library_row(udl->id), placed_point = library_row(point->id);
    ASSERT_EQ(placed_udl.size(), 5U);
    EXPECT_NE(placed_udl[3], "Not applied");
    EXPECT_NE(placed_point[3], "Not applied");

    draw::store(app()).sel_members = {1};
    std::string question;
    when_shown("Confirm Delete", [&](const tk::Widget& box) {
        for (const auto& d : test_support::descendants(*interp, box.path())) {
            const std::string cls = interp->call({"winfo", "class", tk::Widget(d)}).str();
            if (cls != "Label" && cls != "TLabel" && cls != "Message") continue;
            const std::string text = interp->call({tk::Widget(d), "cget", "-text"}).str();
            if (text.rfind("Delete ", 0) == 0) question = text;
        }
        shot("confirm_delete_with_loads");
        press(box, "Return");
    });
    key("<Delete>");
    EXPECT_EQ(status(), "Deleted selection");
    EXPECT_NE(question.find("The 2 loads placed on it are deleted too: "), std::string::npos) << question;
    EXPECT_NE(question.find("Live udl #"), std::string::npos) << question;
    EXPECT_NE(question.find("Dead point #"), std::string::npos) << question;
    EXPECT_EQ(library_row(udl->id)[3], "Not applied");
    EXPECT_EQ(library_row(point->id)[3], "Not applied");

    key("<Control-z>");
    EXPECT_EQ(status(), "Undid: Delete Selection");
    EXPECT_EQ(logic::list_loads_for_member(1).size(), 2U);
    // At once, not after a later redraw.
    EXPECT_EQ(library_row(udl->id), placed_udl);
    EXPECT_EQ(library_row(point->id), placed_point);
    shot("library_after_undo");
}

// A point load put "On selected members" at the start or end joint of each
// member of a 60-panel Pratt bridge's bottom chord (2 m panels, 6 m high,
// 10 kN down): one question for the whole selection, and a load on each of
// those joints, so that the truss stays a truss of two-force members.  By
// hand, moments about the pin A: the start joints L0…L59 give
// R_B = 10·2·(0 + 1 + … + 59) / 120 = 295 kN and R_A = 305 kN; the end
// joints L1…L60 the mirror, R_B = 305 kN and R_A = 295 kN.  Midspan keeps
// the loads on the members, which then carry them as beam-columns.
TEST_F(LoadPathTest, PointLoadAtTheJointsOfSelectedMembersGoesOnTheJointsAfterOneQuestion) {
    draw::DrawingStore& dg = *app().dg;
    ASSERT_TRUE(draw::insert_predefined_truss_at(draw::TemplateHost::plain(app().dg), "Bridge:Pratt", 60.0, 20.0, 60,
                                                 120.0, 6.0));
    if (app().hooks.view.redraw) app().hooks.view.redraw(app());
    // The bottom chord, y down: its horizontal members at the largest y.
    double bottom = -1e9;
    for (const auto& n : dg.nodes) bottom = std::max(bottom, n.y);
    const auto joint_at = [&](double x, double y) -> draw::Id {
        for (const auto& n : dg.nodes)
            if (std::abs(n.x - x) < 1e-9 && std::abs(n.y - y) < 1e-9) return n.id;
        return 0;
    };
    std::set<draw::Id> chord;
    std::set<std::int64_t> starts, ends;
    for (const auto& m : dg.members) {
        if (std::abs(m.y0 - bottom) > 1e-9 || std::abs(m.y1 - bottom) > 1e-9) continue;
        chord.insert(m.id);
        starts.insert(joint_at(m.x0, m.y0));
        ends.insert(joint_at(m.x1, m.y1));
    }
    ASSERT_EQ(chord.size(), 60U);
    // The pin A at the left end of the chord, the roller B at the right.
    double left = 1e9, right = -1e9;
    for (const auto& n : dg.nodes) {
        left = std::min(left, n.x);
        right = std::max(right, n.x);
    }
    ASSERT_NEAR(right - left, 120.0, 1e-9);
    const draw::Id pin = joint_at(left, bottom), roller = joint_at(right, bottom);
    ASSERT_TRUE(pin && roller);

    auto def = logic::save_load(std::make_shared<logic::Load>(0, "point", "node"));
    def->P_kN = 10.0;
    def->axis_dir = "down";
    // Answers every point-location question once its window is mapped (its
    // own <Map> event, every time one is shown): the choice in place `pick`
    // of its list (start, midspan, end), then Return, once the dialog waits
    // in its loop (a timer of no delay: the dialog settles its place with
    // idle tasks only, after it is mapped, so the answer never comes
    // while it is still being shown).  A question still open at the deadline is recorded and
    // closed, so the test fails rather than waits.
    std::vector<std::string> asked;
    int pick = 0;
    tk::Timer reply, deadline;
    const tk::Binding mapped = interp->bind(
        tk::Obj("Toplevel"), "<Map>",
        [&](const tk::Event& e) {
            const tk::Widget w(e.widget);
            if (!interp->call({"wm", "title", w}).str().starts_with("Point Load Location")) return;
            reply = interp->after(0, [&, w] {
                if (!interp->exists(w)) return;
                std::vector<tk::Widget> radios;
                for (const auto& r : test_support::descendants(*interp, w.path()))
                    if (interp->call({"winfo", "class", tk::Widget(r)}).str() == "Radiobutton") radios.emplace_back(r);
                const std::string title = interp->call({"wm", "title", w}).str();
                if (radios.size() != 4) {
                    asked.push_back(title + " | " + std::to_string(radios.size()) + " choices");
                    interp->call({"destroy", w});
                    return;
                }
                asked.push_back(title + " | " + interp->call({radios[static_cast<std::size_t>(pick)], "cget", "-text"}).str());
                interp->call({radios[static_cast<std::size_t>(pick)], "invoke"});
                press(w, "Return");
            });
        },
        true);
    const auto answer_all = [&](int which) {
        pick = which;
        deadline = interp->after(60000, [&] {
            for (const auto& d : test_support::descendants(*interp, ".")) {
                const tk::Widget w(d);
                if (interp->call({"winfo", "toplevel", w}).str() != d ||
                    !interp->call({"wm", "title", w}).str().starts_with("Point Load Location"))
                    continue;
                ADD_FAILURE() << "the question was still open a minute on";
                interp->call({"destroy", w});
            }
        });
    };
    struct Case {
        const char* what;
        int pick;
        std::string choice;  // the text of the choice picked
        const std::set<std::int64_t>* joints;
        double pin_ry, roller_rn;
    };
    const Case cases[] = {
        {"start joints", 0, "Start joint of each member (x = 0 \u2192 loads on joints A, D, F, \u2026)", &starts, 305.0,
         295.0},
        {"end joints", 2, "End joint of each member (x = L \u2192 loads on joints D, F, H, \u2026)", &ends, 295.0, 305.0},
        {"midspan", 1, "Midspan of each member (x = L / 2)", nullptr, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        asked.clear();
        dg.sel_members = chord;
        select_library_row(def->id);
        answer_all(c.pick);
        app().hooks.side_panels.apply_selected_load_to_selected_members(app());
        deadline = tk::Timer();
        ASSERT_EQ(asked.size(), 1U) << (asked.empty() ? "no question" : asked.front() + " … " + asked.back());
        EXPECT_EQ(asked.front(), "Point Load Location \u2014 Selected Members | " + c.choice);

        std::set<std::int64_t> on_joints, on_members;
        for (const auto& l : logic::list_loads()) {
            if (l->definition_id != def->id) continue;
            if (l->scope == "node") on_joints.insert(*l->node_id);
            else on_members.insert(*l->member_id);
        }
        const auto model = ui_tk::bridge::build_structural_model(app());
        EXPECT_EQ(app::commands::classify(*model)->structure_type(), "truss");
        if (c.joints) {
            EXPECT_EQ(on_joints, *c.joints);
            EXPECT_TRUE(on_members.empty());
            EXPECT_TRUE(model->member_loads().empty());
            EXPECT_EQ(model->nodal_loads().size(), 60U);
            EXPECT_EQ(status(), "Applied load #" + std::to_string(def->id) + " to 60 joints.");
        } else {
            EXPECT_TRUE(on_joints.empty());
            EXPECT_EQ(on_members.size(), 60U);
            EXPECT_EQ(model->member_loads().size(), 60U);
        }
        if (c.joints) {
            const auto r = app::commands::run_analysis(*model, "method_of_joints");
            ASSERT_TRUE(r && r->ok) << (r ? r->message : "no result");
            EXPECT_NEAR(r->reaction(static_cast<int>(pin), "Ry"), c.pin_ry, 1e-6);
            EXPECT_NEAR(r->reaction(static_cast<int>(roller), "Rn"), c.roller_rn, 1e-6);
        }
        if (std::string(c.what) == "start joints") shot("pratt_chord_start_joint_loads");
        // One undo takes the whole application off.
        app::undo_last(app());
        for (const auto& l : logic::list_loads()) EXPECT_FALSE(l->definition_id == def->id) << l->id;
    }
}

// The Load Library after a load goes on 900 members, at the program's
// window size: the "Applied to" cell counts them rather than listing 900
// names, and every heading and the Value column stay whole on the screen,
// as the toolkit measures them (its fonts, the columns' widths, the
// table's visible part).
TEST_F(LoadPathTest, LibraryColumnsStayReadableAfterALoadOnManyMembers) {
    draw::DrawingStore& dg = *app().dg;
    for (int k = 0; k <= 900; ++k) dg.add_node_direct(0.5 * k, 10.0);
    for (int k = 0; k < 900; ++k) dg.append_member_direct(0.5 * k, 10.0, 0.5 * (k + 1), 10.0);
    for (const auto& m : dg.members) dg.sel_members.insert(m.id);
    auto few = logic::save_load(std::make_shared<logic::Load>(0, "udl", "member"));
    few->w_kNpm = 4.0;
    few->axis_dir = "down";
    auto many = logic::save_load(std::make_shared<logic::Load>(0, "udl", "member"));
    many->w_kNpm = 12.5;
    many->axis_dir = "down";
    for (const std::int64_t m : {1, 2, 3}) {
        auto copy = logic::copy_load_for_application(*few);
        copy->start = 0.0;
        copy->end = 0.5;
        logic::apply_load_to_member(m, copy);
    }
    select_library_row(many->id);
    app().hooks.side_panels.apply_selected_load_to_selected_members(app());
    ASSERT_EQ(status(), "Applied load #" + std::to_string(many->id) + " to 900 members.");
    // The Loads tab of the ribbon, as a user opens the library.
    ASSERT_TRUE(app().chrome.show_ribbon_tab);
    app().chrome.show_ribbon_tab("Create Loads");

    const tk::Widget table(".main.load_panel.tabs.library.canvas.content.load_table");
    const tk::Widget page(".main.load_panel.tabs.library.canvas");
    const std::string id = std::to_string(many->id);
    const auto cell = [&](const std::string& row, int column) {
        return interp->call({table, "item", row, "-values"}).as_strings().at(std::size_t(column));
    };
    ASSERT_TRUE(test_support::wait_until(*interp, "the library row of the load on 900 members", [&] {
        return interp->call({"winfo", "ismapped", table}).as_bool() && interp->call({table, "exists", id}).as_bool() &&
               cell(id, 3) != "Not applied";
    }));
    EXPECT_EQ(cell(id, 3).substr(0, 40), "900 members");  // a list of 900 names is cut in the report
    EXPECT_EQ(cell(std::to_string(few->id), 3), draw::member_name(app(), 1) + ", " + draw::member_name(app(), 2) +
                                                     ", " + draw::member_name(app(), 3));

    // The columns as laid out: each heading within its column, the whole
    // row within the table's width (nothing scrolled away), and the table
    // within the page that shows it.
    const std::string heading_font = style::text_tips::tree_font(*interp, table, true);
    const std::string cell_font = style::text_tips::tree_font(*interp, table, false);
    const std::vector<std::string> columns = interp->call({table, "cget", "-columns"}).as_strings();
    struct Laid {
        bool whole = false;
        std::string report;
    };
    const auto laid = [&] {
        Laid out{true, ""};
        long long x = 0;
        for (const std::string& c : columns) {
            const std::string heading = interp->call({table, "heading", c, "-text"}).str();
            const long long width = interp->call({table, "column", c, "-width"}).as_int();
            const long long text = interp->call({"font", "measure", heading_font, heading}).as_int();
            out.report += heading + " " + std::to_string(text) + "/" + std::to_string(width) + "; ";
            // A heading of these tables is drawn three pixels in from each
            // side of its column, a cell four.
            out.whole = out.whole && text + 6 <= width;
            x += width;
        }
        const long long value_text = interp->call({"font", "measure", cell_font, cell(id, 4)}).as_int();
        const long long value_width = interp->call({table, "column", "magnitude", "-width"}).as_int();
        const long long shown = interp->call({"winfo", "width", table}).as_int();
        const auto view = interp->call({table, "xview"}).as_doubles();
        const long long right = interp->call({"winfo", "rootx", table}).as_int() + shown;
        const long long page_right =
            interp->call({"winfo", "rootx", page}).as_int() + interp->call({"winfo", "width", page}).as_int();
        out.report += "row " + std::to_string(x) + " in " + std::to_string(shown) + " (view " +
                      interp->call({table, "xview"}).str() + "), Value text " +
                      std::to_string(value_text) + "/" + std::to_string(value_width) + ", table right " +
                      std::to_string(right) + " page right " + std::to_string(page_right);
        out.whole = out.whole && value_text + 8 <= value_width && x <= shown && view.size() == 2 && view[0] == 0.0 &&
                    view[1] == 1.0 && right <= page_right;
        return out;
    };
    const bool whole = test_support::pump_until(*interp, [&] { return laid().whole; }, 10000);
    shot("library_after_900_members");
    EXPECT_TRUE(whole) << laid().report;
}

// Deleting the first member of a beam A–B–C re-letters the joints; the
// canvas and the Geometry panel take their names from the same lettering
// and show the new names together, and again after Ctrl+Z.
TEST_F(LoadPathTest, DeleteAndUndoReletterCanvasAndPanelsTogether) {
    draw_pin_roller_beam();
    const int y = px(8.0);
    app().set_tool(Tool::POINT);
    click(px(14.0), y);
    app().set_tool(Tool::MEMBER);
    click(px(10.0), y);
    click(px(14.0), y);
    key("<Escape>");
    app().set_tool(Tool::SELECT);
    ASSERT_EQ(app().dg->members.size(), 2U);
    // Joint names as the canvas shows them (the label beside each joint)
    // and as the panel's joint table lists them.
    const auto canvas_names = [&] {
        std::map<std::int64_t, std::string> out;
        for (const long long item : interp->call({*app().canvas, "find", "withtag", "joint_name"}).as_ints()) {
            const auto at = interp->call({*app().canvas, "coords", item}).as_doubles();
            for (const auto& n : app().dg->nodes) {
                const auto p = draw::to_canvas(app().view, n.x, n.y);
                if (std::abs(at.at(0) - (p[0] + 10)) < 1 && std::abs(at.at(1) - (p[1] - 10)) < 1)
                    out[n.id] = interp->call({*app().canvas, "itemcget", item, "-text"}).str();
            }
        }
        return out;
    };
    const auto panel_names = [&] {
        std::map<std::int64_t, std::string> out;
        for (const auto& d : test_support::descendants(*interp, ".")) {
            const tk::Widget w(d);
            if (interp->call({"winfo", "class", w}).str() != "Treeview") continue;
            for (const auto& n : app().dg->nodes) {
                const std::string row = "node-" + std::to_string(n.id);
                if (interp->call({w, "exists", row}).as_bool())
                    out[n.id] = interp->call({w, "item", row, "-values"}).as_strings().at(0);
            }
        }
        return out;
    };
    const auto before = canvas_names();
    ASSERT_EQ(before.size(), 3U);
    EXPECT_EQ(panel_names(), before);

    draw::store(app()).sel_members = {1};
    when_shown("Confirm Delete", [&](const tk::Widget& box) { press(box, "Return"); });
    key("<Delete>");
    ASSERT_EQ(status(), "Deleted selection");
    const auto after = canvas_names();
    EXPECT_NE(after, before);  // the joints were lettered anew
    EXPECT_EQ(panel_names(), after);
    shot("relettered_after_delete");

    key("<Control-z>");
    EXPECT_EQ(canvas_names(), before);
    EXPECT_EQ(panel_names(), before);
}

}  // namespace
