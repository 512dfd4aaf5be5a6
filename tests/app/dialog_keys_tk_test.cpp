// Esc and the dialogs of the main window, driven by generated key events:
// a dialog's Esc ends in that dialog (the main window's armed load, its
// selection and its status stay as the Cancel button leaves them), Esc
// leaves a placement tool, the Structure Wizard can be left by Cancel, Esc
// and its close box and builds its frame at the grid's own sizes, and the
// "Change Support" box stands over the main window.
//
// With QUORVANE_SHOT_DIR set, the wizard is saved there as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "app/combination_windows_tk.hpp"
#include "app/load_commands_tk.hpp"
#include "app/predefined_commands_tk.hpp"
#include "draw/store.hpp"
#include "draw/support_commands_tk.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_settings_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/load_combinations.hpp"
#include "logic/stores.hpp"
#include "style/ribbons_tk.hpp"
#include "support/gui.hpp"
#include "support/program_window.hpp"
#include "ui_tk/technical_dialog.hpp"

namespace tk = platform::tk;
namespace lc = logic::load_combinations;
using app::Tool;
using test_support::pump_until;

namespace {

class DialogKeysTest : public test_support::ProgramWindowTest {
protected:
    void install(app::Hooks& hooks) override {
        app::install_load_hooks(hooks);
        draw::install_view_settings_hooks(hooks);
        draw::install_support_command_hooks(hooks);
        style::style::install_ribbon_hooks(hooks);
        app::predefined::install_predefined_hooks(hooks);
    }
    void SetUp() override {
        ProgramWindowTest::SetUp();
        draw::DrawingStore& dg = *app().dg;
        dg.add_node_direct(2.0, 10.0);
        dg.add_node_direct(8.0, 10.0);
        dg.append_member_direct(2.0, 10.0, 8.0, 10.0);
    }

public:
    // What Esc in the main window would change.
    struct Outcome {
        bool armed = false;
        std::set<draw::Id> nodes, members;
        std::string status;
        bool operator==(const Outcome&) const = default;
        friend void PrintTo(const Outcome& o, std::ostream* os) { *os << text(o); }
    };
    Outcome outcome() {
        return {static_cast<bool>(draw::pending_load(app()).load), app().dg->sel_nodes, app().dg->sel_members,
                status()};
    }
    static std::string text(const Outcome& o) {
        std::string s = std::string(o.armed ? "armed" : "not armed") + ", nodes";
        for (auto id : o.nodes) s += " " + std::to_string(id);
        s += ", members";
        for (auto id : o.members) s += " " + std::to_string(id);
        return s + ", status \"" + o.status + "\"";
    }

protected:

    logic::LoadPtr definition(const char* type) {
        auto def = logic::save_load(std::make_shared<logic::Load>(0, type, "member"));
        def->P_kN = 10.0;
        def->w_kNpm = 10.0;
        def->axis_dir = "down";
        return def;
    }
    void arm(const logic::LoadPtr& def) {
        draw::arm_load(app(), logic::copy_load_for_application(*def), "multiple",
                       def->type == "point" ? "node_or_member" : "member");
    }

    // Closes the dialog `w` by its Cancel button or by Esc pressed where
    // the keyboard focus is (the dialog itself when the focus is elsewhere).
    void close(const tk::Widget& w, bool escape) {
        if (!escape) {
            ui_tk::TechnicalDialog* d = app().dialogs().find(w.path());
            ASSERT_NE(d, nullptr);
            ASSERT_TRUE(d->cancel_button());
            interp->call({*d->cancel_button(), "invoke"});
            return;
        }
        interp->call({"focus", "-force", w});
        interp->update();
        std::string target = interp->call({"focus"}).str();
        if (target.rfind(w.path(), 0) != 0) target = w.path();
        interp->call({"event", "generate", tk::Widget(target), "<KeyPress-Escape>"});
        interp->update();
    }

    double along = 3.0;
};

// Each dialog closed by its Cancel button and by Esc: the same outcome, and
// the armed load and the selection are kept.
TEST_F(DialogKeysTest, EscInADialogEndsThere) {
    struct Case {
        const char* title;
        std::function<void()> open;  // may wait for the dialog
    };
    const Case cases[] = {
        {"Load Span \u2014 Member AB",
         [this] {
             arm(definition("udl"));
             // Each time elsewhere on the member: two clicks at one point make a double click.
             click(px(along), px(10.0));
             along += 1.0;
         }},
        {"Point Load Location \u2014 Member AB",
         [this] {
             arm(definition("udl"));
             app().loads.selected_load_definition_id = std::to_string(definition("point")->id);
             app::apply_selected_load_to_selected_members(app());
         }},
        {"Crosshair Settings",
         [this] {
             arm(definition("udl"));
             draw::open_crosshair_settings(app());
         }},
        {"Edit Combination Members",
         [this] {
             arm(definition("udl"));
             lc::GeneratedCombination c;
             c.name = "NSCP-01";
             c.formula = "1.4D";
             lc::CombinationLoad udl;
             udl.load = logic::Load(-1, "udl", "member");
             udl.load.member_id = 1;
             udl.load.w_kNpm = 14.0;
             c.loads = {udl};
             app().loads.generated_load_combinations = {c.to_value()};
             app::edit_generated_load_combination_targets(app(), 0);
         }},
    };
    for (const Case& c : cases) {
        Outcome after[2];
        for (const bool escape : {false, true}) {
            SCOPED_TRACE(std::string(c.title) + (escape ? " by Esc" : " by Cancel"));
            draw::disarm_load(app());
            app().dg->sel_nodes = {1};
            app().dg->sel_members = {1};
            app().update_status("ready");
            bool closed = false;
            std::optional<tk::Widget> shown;
            when_shown(c.title, [&](const tk::Widget& w) {
                shown = w;
                close(w, escape);
                closed = true;
            });
            c.open();
            ASSERT_TRUE(pump_until(*interp, [&] { return closed; })) << status();
            ASSERT_TRUE(pump_until(*interp, [&] { return !interp->exists(*shown); }));
            interp->update();
            after[escape ? 1 : 0] = outcome();
        }
        EXPECT_EQ(after[1], after[0]) << c.title << ": Esc gave " << text(after[1]) << "; Cancel gave "
                                      << text(after[0]);
        EXPECT_TRUE(after[1].armed) << c.title;
        EXPECT_EQ(after[1].nodes, std::set<draw::Id>{1}) << c.title;
        EXPECT_EQ(after[1].members, std::set<draw::Id>{1}) << c.title;
    }
}

// Esc leaves a placement tool: the next click places nothing.
TEST_F(DialogKeysTest, EscLeavesAPlacementTool) {
    // Each click elsewhere: two clicks at one point make a double click.
    for (const auto& [kind, x] : {std::pair{"Fixed", 8.0}, std::pair{"Roller", 2.0}}) {
        SCOPED_TRACE(kind);
        app().dg->sel_nodes = {1};
        draw::choose_support_kind(app(), kind);
        ASSERT_EQ(app().tools.active_tool, Tool::SUPPORT);
        key("<Escape>");
        EXPECT_EQ(app().tools.active_tool, Tool::SELECT);
        EXPECT_EQ(status(), "Support placement canceled. Crosshair ready.");
        EXPECT_EQ(app().dg->sel_nodes, std::set<draw::Id>{1});  // the selection stays
        click(px(x), px(10.0));
        EXPECT_TRUE(app().dg->supports.empty());
    }
    for (const auto& [tool, x] : {std::pair{Tool::POINT, 14.0}, std::pair{Tool::MEMBER, 18.0}}) {
        app().set_tool(tool);
        const std::size_t nodes = app().dg->nodes.size();
        key("<Escape>");
        EXPECT_EQ(app().tools.active_tool, Tool::SELECT);
        click(px(x), px(4.0));
        EXPECT_EQ(app().dg->nodes.size(), nodes);
    }
    // With the select tool Esc still clears the selection.
    app().dg->sel_nodes = {1};
    key("<Escape>");
    EXPECT_TRUE(app().dg->sel_nodes.empty());
    EXPECT_EQ(status(), "Selection cleared");
}

// The wizard is left by Cancel, by Esc and by its close box; nothing is
// created, the main window's selection stays and its grab is gone.
TEST_F(DialogKeysTest, TheWizardCanBeLeft) {
    const std::function<void(const tk::Widget&)> ways[] = {
        [this](const tk::Widget& w) {
            const auto cancel = find(w, "TButton", "Cancel");
            ASSERT_TRUE(cancel);
            interp->call({*cancel, "invoke"});
        },
        [this](const tk::Widget&) {
            // Where the keyboard is when the wizard opens.
            const std::string focus = interp->call({"focus"}).str();
            ASSERT_FALSE(focus.empty());
            interp->call({"event", "generate", tk::Widget(focus), "<KeyPress-Escape>"});
        },
        [this](const tk::Widget& w) { interp->call({"uplevel", "#0", interp->call({"wm", "protocol", w, "WM_DELETE_WINDOW"})}); },
    };
    int way = 0;
    for (const auto& leave : ways) {
        SCOPED_TRACE(way++);
        app().dg->sel_nodes = {1};
        const std::size_t members = app().dg->members.size();
        interp->call({"focus", "-force", *app().canvas});  // the person was working in the window
        interp->update();
        const tk::Widget w = app::predefined::open_structure_wizard(app());
        ASSERT_TRUE(pump_until(*interp, [&] { return interp->call({"winfo", "ismapped", w}).as_bool(); }));
        EXPECT_EQ(interp->call({"grab", "current"}).str(), w.path());  // modal while open
        if (way == 1) shot("structure_wizard", 200);
        leave(w);
        interp->update();
        EXPECT_FALSE(interp->exists(w));
        EXPECT_EQ(interp->call({"grab", "current"}).str(), "");
        EXPECT_EQ(app().dg->members.size(), members);
        EXPECT_EQ(app().dg->sel_nodes, std::set<draw::Id>{1});
        EXPECT_FALSE(app().loads.pending_predef && app().loads.pending_predef->size() > 0);
    }
}

// The wizard's frame is eight grid spacings wide and high whatever the
// zoom: 8 m bays and storeys on the 1 m grid.
TEST_F(DialogKeysTest, WizardFrameSizesFollowTheGridNotTheView) {
    for (const double zoom : {27.5, 24.8, 25.0}) {
        SCOPED_TRACE(zoom);
        app().dg = std::make_shared<draw::DrawingStore>();
        app().view.zoom = zoom;
        ASSERT_TRUE(app::predefined::insert_predefined_frame(app(), "Portal (1-Bay)", app::predefined::WizardLoads{5, 3, 5}));
        const auto& m = app().dg->members;
        ASSERT_EQ(m.size(), 3U);
        EXPECT_DOUBLE_EQ(std::abs(m[0].y1 - m[0].y0), 8.0);  // a column
        EXPECT_DOUBLE_EQ(std::abs(m[2].x1 - m[2].x0), 8.0);  // the beam
    }
}

// The "Change Support" box (no support selected) stands over the main
// window like every box, not at the screen's corner.
TEST_F(DialogKeysTest, ChangeSupportBoxIsCentredOverTheWindow) {
    interp->call({"wm", "geometry", ".", "1000x700+200+100"});
    interp->update();
    app().dg->sel_supports.clear();
    // Where each new window is when it is first mapped.
    interp->call({"set", "::first_maps", ""});
    interp->call({"bind", "Toplevel", "<Map>",
                  "if {[winfo toplevel %W] eq \"%W\"} {lappend ::first_maps [list %W [winfo rootx %W] [winfo rooty %W]]}"});
    long long x = -1, y = -1, w = 0;
    when_shown("Change Support", [&](const tk::Widget& box) {
        interp->update();
        x = interp->call({"winfo", "rootx", box}).as_int();
        y = interp->call({"winfo", "rooty", box}).as_int();
        w = interp->call({"winfo", "width", box}).as_int();
        interp->call({"event", "generate", box, "<KeyPress-Escape>"});
    });
    draw::change_selected_support(app(), std::nullopt);
    const long long rx = interp->call({"winfo", "rootx", "."}).as_int();
    const long long rw = interp->call({"winfo", "width", "."}).as_int();
    EXPECT_NEAR(static_cast<double>(x + w / 2), static_cast<double>(rx + rw / 2), 2.0);
    EXPECT_GT(y, interp->call({"winfo", "rooty", "."}).as_int());
    const auto maps = interp->call({"set", "::first_maps"}).as_list();
    ASSERT_FALSE(maps.empty());
    const auto first = maps.front().as_list();  // shown where it stands, never first at the corner
    EXPECT_EQ(first.at(1).as_int(), x) << interp->call({"set", "::first_maps"}).str();
    EXPECT_EQ(first.at(2).as_int(), y);
    interp->call({"bind", "Toplevel", "<Map>", ""});
}

}  // namespace
