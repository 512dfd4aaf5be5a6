// The predefined structures driven like a student: a ribbon entry, the
// dimension form, a click on the canvas, loads, and the analysis; the
// Structure Wizard from its menu entry.  Forces are checked against hand
// solutions (method of joints, slope-deflection, three-moment equation,
// parabolic cable).
//
// With QUORVANE_SHOT_DIR set, the stages are saved there as PNGs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "app/analysis_request.hpp"
#include "app/app.hpp"
#include "app/commands.hpp"
#include "app/predefined_commands_tk.hpp"
#include "draw/store.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/stores.hpp"
#include "style/ribbons_tk.hpp"
#include "style/window_chrome_tk.hpp"
#include "app/undo_history.hpp"
#include "support/gui.hpp"
#include "support/program_window.hpp"
#include "ui_tk/bridge.hpp"
#include "ui_tk/method_dialog.hpp"
#include "ui_tk/predefined_dialogs.hpp"
#include "ui_tk/solution_viewer_tk.hpp"

namespace tk = platform::tk;
namespace pre = app::predefined;
using app::QuorvaneApp;
using test_support::pump_until;

namespace {

class PredefinedTest : public test_support::ProgramWindowTest {
protected:
    void install(app::Hooks& hooks) override {
        style::style::install_ribbon_hooks(hooks);
        pre::install_predefined_hooks(hooks);
    }
    void TearDown() override {
        timers.clear();
        ProgramWindowTest::TearDown();
    }
    void shot(const std::string& name) { ProgramWindowTest::shot(name, 300); }

    // Runs `step` from a timer while a blocking form waits, again every
    // 40 ms until it answers true (a busy machine may show the form late).
    void until(std::function<bool()> step) {
        timers.push_back(interp->after(40, [this, step] {
            if (!step()) until(step);
        }));
    }
    // Runs `fn` on the open form once it is there.
    void with_dialog(std::function<void(ui_tk::TechnicalDialog&)> fn) {
        until([this, fn] {
            auto* d = open_dialog();
            if (d == nullptr) return false;
            fn(*d);
            return true;
        });
    }
    ui_tk::TechnicalDialog* open_dialog() {
        for (const std::string& w : interp->call({"winfo", "children", "."}).as_strings()) {
            if (auto* d = app().dialogs().find(w)) return d;
        }
        return nullptr;
    }
    // The ribbon menu holding an entry labelled `label`; invokes it.
    void invoke_menu_entry(const std::string& label) {
        for (const std::string& w : test_support::descendants(*interp, ".")) {
            if (interp->call({"winfo", "class", tk::Widget(w)}).str() != "Menu") continue;
            const long long last = interp->call({"expr", "[" + w + " index end] eq \"none\" ? -1 : [" + w + " index end]"}).as_int();
            for (long long i = 0; i <= last; ++i) {
                if (interp->call({tk::Widget(w), "type", i}).str() != "command") continue;
                if (interp->call({tk::Widget(w), "entrycget", i, "-label"}).str() == label) {
                    interp->call({tk::Widget(w), "invoke", i});
                    return;
                }
            }
        }
        ADD_FAILURE() << "no menu entry " << label;
    }
    void click_world(double wx, double wy) {
        const auto p = draw::to_canvas(app().view, wx, wy);
        test_support::click_canvas(*interp, *app().canvas, static_cast<int>(p[0]), static_cast<int>(p[1]));
    }
    std::int64_t node_at(double x, double y) {
        for (const auto& n : app().dg->nodes) {
            if (std::abs(n.x - x) < 1e-6 && std::abs(n.y - y) < 1e-6) return n.id;
        }
        ADD_FAILURE() << "no joint at " << x << "," << y;
        return -1;
    }
    int member_between(double x0, double y0, double x1, double y1) {
        for (const auto& m : app().dg->members) {
            const bool same = std::abs(m.x0 - x0) < 1e-6 && std::abs(m.y0 - y0) < 1e-6 &&
                              std::abs(m.x1 - x1) < 1e-6 && std::abs(m.y1 - y1) < 1e-6;
            const bool reversed = std::abs(m.x0 - x1) < 1e-6 && std::abs(m.y0 - y1) < 1e-6 &&
                                  std::abs(m.x1 - x0) < 1e-6 && std::abs(m.y1 - y0) < 1e-6;
            if (same || reversed) return static_cast<int>(m.id);
        }
        ADD_FAILURE() << "no member " << x0 << "," << y0 << " - " << x1 << "," << y1;
        return -1;
    }
    solver::result::AnalysisResultPtr solve(const std::string& method) {
        const auto model = ui_tk::bridge::build_structural_model(app());
        auto result = app::commands::run_analysis(*model, method);
        EXPECT_TRUE(result && result->ok) << (result ? result->message : "no result");
        return result;
    }
    // Accepts the open dimension form as it stands.
    // A key goes to the focus: the form is answered once it is on screen,
    // with the focus given to it.
    void accept_form() {
        until([this] {
            auto* d = open_dialog();
            if (d == nullptr || !interp->call({"winfo", "ismapped", d->window()}).as_bool()) return false;
            shot("predefined_form_" + interp->call({"wm", "title", d->window()}).str());
            test_support::key_on(*interp, d->window(), "<Return>");
            return true;
        });
    }

    std::vector<tk::Timer> timers;
};

}  // namespace

// A 6 × 2 m Pratt bridge, 3 m high, 10 kN at each interior bottom joint:
// by the method of joints.  The diagonals fall from the top chord towards
// mid-span and carry the panel shears 25, 15 and 5 kN in tension
// (×√13/3); the verticals push: joint B1 gives 10 − 25 = −15, B2 −5, the end
// posts −25, and B3–T3 meets straight top chord members at an unloaded
// joint (0).  Chords: B0–B1 0 (no horizontal reaction), then each joint
// adds the diagonal's 2/3 of its shear: 50/3 and 80/3 below, −50/3, −80/3
// and −30 above.
TEST_F(PredefinedTest, PrattBridgeFromTheRibbonByTheMethodOfJoints) {
    accept_form();
    invoke_menu_entry("Pratt");
    ASSERT_TRUE(app().loads.pending_predef.has_value()) << status();
    EXPECT_EQ(status(), "Insert Bridge:Pratt: click canvas to place");
    click_world(12.0, 16.0);
    EXPECT_EQ(status(), "Placed Bridge:Pratt");
    EXPECT_FALSE(app().loads.pending_predef.has_value());
    ASSERT_EQ(app().dg->nodes.size(), 14U);
    ASSERT_EQ(app().dg->members.size(), 25U);

    auto load = std::make_shared<logic::Load>(0, "point", "member");
    load->P_kN = 10.0;
    load->axis_dir = "down";
    load->angle_global_deg = 270.0;
    logic::save_load(load);
    for (int i = 1; i <= 5; ++i) {
        draw::arm_load(app(), load, "single", "node_or_member");
        click_world(6.0 + 2.0 * i, 16.0);
        ASSERT_EQ(logic::list_loads_for_node(node_at(6.0 + 2.0 * i, 16.0)).size(), 1U) << status();
    }
    draw::disarm_load(app());
    shot("predefined_pratt_bridge");

    const auto r = solve("method_of_joints");
    ASSERT_TRUE(r);
    const auto B = [](int i) { return std::pair{6.0 + 2.0 * i, 16.0}; };
    const auto T = [](int i) { return std::pair{6.0 + 2.0 * i, 13.0}; };
    const auto force = [&](std::pair<double, double> a, std::pair<double, double> b) {
        return r->axial.at(member_between(a.first, a.second, b.first, b.second));
    };
    EXPECT_NEAR(r->reaction(static_cast<int>(node_at(6, 16)), "Ry"), 25.0, 1e-6);
    EXPECT_NEAR(r->reaction(static_cast<int>(node_at(18, 16)), "Rn"), 25.0, 1e-6);  // the roller, normal to its bed
    struct Bar {
        std::pair<double, double> a, b;
        double N;
    };
    const double diag = std::sqrt(13.0);  // 2 by 3 m panels
    const Bar bars[] = {
        {B(0), B(1), 0.0}, {B(1), B(2), 50.0 / 3}, {B(2), B(3), 80.0 / 3}, {T(0), T(1), -50.0 / 3},
        {T(1), T(2), -80.0 / 3}, {T(2), T(3), -30.0}, {B(0), T(0), -25.0}, {B(1), T(1), -15.0},
        {B(2), T(2), -5.0}, {B(3), T(3), 0.0},
        {T(0), B(1), 25.0 * diag / 3}, {T(1), B(2), 15.0 * diag / 3}, {T(2), B(3), 5.0 * diag / 3},
        // Mirror half.
        {B(5), B(6), 0.0}, {T(5), T(6), -50.0 / 3}, {T(6), B(5), 25.0 * diag / 3}, {B(5), T(5), -15.0},
        {T(4), B(3), 5.0 * diag / 3}, {B(6), T(6), -25.0},
    };
    for (const Bar& b : bars) {
        EXPECT_NEAR(force(b.a, b.b), b.N, 1e-6) << b.a.first << "," << b.a.second << " - " << b.b.first;
    }
    EXPECT_NEAR(force(T(0), B(1)), 30.05, 0.005);

    // The same by F5: the method dialog offers the method of joints first.
    test_support::key_on(*interp, *app().canvas, "<F5>");
    const auto dialog = test_support::mapped_window_titled(*interp, "Choose Analysis Method");
    ASSERT_TRUE(dialog) << status();
    shot("predefined_pratt_method_dialog");
    interp->call({"focus", "-force", *dialog});
    interp->call({"event", "generate", *dialog, "<Return>"});
    ASSERT_TRUE(pump_until(*interp, [&] { return app().analysis.v1_result != nullptr; }, 20000)) << status();
    const auto& run = *app().analysis.v1_result;
    EXPECT_EQ(run.primary_method, "method_of_joints");
    EXPECT_NEAR(run.axial.at(member_between(6, 13, 8, 16)), 25.0 * diag / 3, 1e-6);
    EXPECT_NEAR(run.axial.at(member_between(10, 16, 12, 16)), 80.0 / 3, 1e-6);
}

// Wizard "Truss — Pratt" with the default loads: 7 top joints × 3 loads
// (8 kN down in all), wind 5 kN to the right at each joint of the 3 m high
// top chord.  Reactions: 56/2 ∓ 35·3/12 = 19.25 and 36.75 kN up, 35 kN to
// the left at the hinge.  The end posts carry the vertical reactions
// (−19.25, −36.75); at T0 the diagonal T0–B1 takes 19.25 − 8 = 11.25 kN
// upward (×√13/3 = +13.52) and the top chord 5 + 11.25·2/3 = 12.5 kN; at T6
// T6–B5 takes 28.75 kN (×√13/3) and T5–T6 = 5 − 28.75·2/3 = −85/6.
TEST_F(PredefinedTest, WizardPrattTrussWithDefaultLoads) {
    invoke_menu_entry("Structure Wizard\u2026");
    const auto wizard = test_support::mapped_window_titled(*interp, "Structure Wizard");
    ASSERT_TRUE(wizard);
    interp->call({wizard->child("structure"), "set", "Truss \u2014 Pratt"});
    interp->call({"event", "generate", wizard->child("structure"), "<<ComboboxSelected>>"});
    interp->update();
    shot("predefined_structure_wizard");
    accept_form();
    interp->call({wizard->child("create"), "invoke"});
    EXPECT_FALSE(interp->exists(*wizard));
    ASSERT_TRUE(app().loads.pending_predef.has_value()) << status();
    click_world(12.0, 16.0);
    ASSERT_TRUE(pump_until(*interp, [&] { return status().find("21 normal joint") != std::string::npos; }, 10000))
        << status();
    EXPECT_EQ(status(), "Placed Bridge:Pratt; analysis-ready truss with 21 normal joint point-load placement(s)");

    const auto r = solve("method_of_joints");
    ASSERT_TRUE(r);
    const int A = static_cast<int>(node_at(6, 16)), Bn = static_cast<int>(node_at(18, 16));
    EXPECT_NEAR(r->reaction(A, "Ry"), 19.25, 1e-6);
    EXPECT_NEAR(r->reaction(Bn, "Ry") + r->reaction(Bn, "Rn"), 36.75, 1e-6);
    EXPECT_NEAR(r->reaction(A, "Rx"), -35.0, 1e-6);
    const double diag = std::sqrt(13.0) / 3;
    EXPECT_NEAR(r->axial.at(member_between(6, 16, 6, 13)), -19.25, 1e-6);
    EXPECT_NEAR(r->axial.at(member_between(18, 16, 18, 13)), -36.75, 1e-6);
    EXPECT_NEAR(r->axial.at(member_between(6, 13, 8, 16)), 11.25 * diag, 1e-6);
    EXPECT_NEAR(r->axial.at(member_between(18, 13, 16, 16)), 28.75 * diag, 1e-6);
    EXPECT_NEAR(r->axial.at(member_between(6, 13, 8, 13)), -12.5, 1e-6);
    EXPECT_NEAR(r->axial.at(member_between(16, 13, 18, 13)), -85.0 / 6, 1e-6);
    // One undo takes the truss, its loads and properties back.
    app::undo_last(app());
    EXPECT_TRUE(app().dg->members.empty());
    EXPECT_TRUE(logic::list_loads().empty());
    EXPECT_TRUE(logic::member_property_assignments().empty());
}

// Wizard "Frame — Portal (1-Bay)" at zoom 25 and grid 25 px: an 8 × 8 m
// fixed portal with 5 + 3 kN/m on its beam.  Equal EI, k = 1: beam end
// moments wL²/12·2/3 = 28.44, base moments 14.22, H = 3M_b/h... = 5.33.
TEST_F(PredefinedTest, WizardPortalFrameWithoutAddingAnything) {
    invoke_menu_entry("Structure Wizard\u2026");
    const auto wizard = test_support::mapped_window_titled(*interp, "Structure Wizard");
    ASSERT_TRUE(wizard);
    // A refused value keeps the wizard open: none, or more than any
    // structure carries.
    for (const char* typed : {"0", "1e300", "1000001"}) {
        SCOPED_TRACE(typed);
        interp->call({wizard->child("live"), "delete", 0, "end"});
        interp->call({wizard->child("live"), "insert", 0, typed});
        bool refused = false;
        until([this, &refused, w = *wizard] {
            // The error box has the wizard's title; it is the other window.
            for (const std::string& top : test_support::descendants(*interp, ".")) {
                if (top == w.path() || interp->call({"winfo", "class", tk::Widget(top)}).str() != "Toplevel") continue;
                if (interp->call({"wm", "title", tk::Widget(top)}).str() != "Structure Wizard") continue;
                refused = true;
                shot("predefined_wizard_refusal");
                interp->call({"event", "generate", tk::Widget(top), "<Escape>"});
                return true;
            }
            return false;
        });
        interp->call({wizard->child("create"), "invoke"});
        EXPECT_TRUE(refused);
        ASSERT_TRUE(interp->exists(*wizard));
        EXPECT_TRUE(app().dg->members.empty());
    }
    interp->call({wizard->child("live"), "delete", 0, "end"});
    interp->call({wizard->child("live"), "insert", 0, " 3 "});
    interp->call({wizard->child("create"), "invoke"});
    EXPECT_EQ(status(), "Inserted Portal (1-Bay); analysis-ready frame with 1 dead and 1 live UDL placement(s)");
    ASSERT_EQ(app().dg->members.size(), 3U);
    const auto& beam = app().dg->members[2];
    EXPECT_DOUBLE_EQ(std::abs(beam.x1 - beam.x0), 8.0);
    shot("predefined_wizard_portal");

    const auto r = solve("direct_stiffness");
    ASSERT_TRUE(r);
    const auto& m = app().dg->members;
    const int left_base = static_cast<int>(node_at(m[0].x0, m[0].y0));
    const int right_base = static_cast<int>(node_at(m[1].x0, m[1].y0));
    const auto within = [](double got, double want) { EXPECT_NEAR(std::abs(got), want, want * 0.005) << got; };
    within(r->reaction(left_base, "Ry"), 32.0);
    within(r->reaction(right_base, "Ry"), 32.0);
    within(r->reaction(left_base, "Rx"), 16.0 / 3);
    within(r->reaction(left_base, "Mz"), 128.0 / 9);
    const auto& beam_end = r->end_forces.at(static_cast<int>(beam.id));
    within(beam_end.M_i, 256.0 / 9);
    within(beam_end.M_j, 256.0 / 9);
}

// Continuous beam of three 4 m spans under 10 kN/m (three-moment equation:
// M_B = M_C = −wL²/10 = −16 kN·m; reactions 0.4wL, 1.1wL, 1.1wL, 0.4wL).
TEST_F(PredefinedTest, ContinuousBeamAndParabolicCable) {
    accept_form();
    invoke_menu_entry("Continuous (3 Spans)");
    click_world(20.0, 12.0);
    ASSERT_EQ(app().dg->members.size(), 3U) << status();
    EXPECT_EQ(app().dg->supports.front().type, "Hinge");
    std::vector<std::int64_t> ids;
    for (const auto& mem : app().dg->members) ids.push_back(mem.id);
    pre::ensure_wizard_member_properties(ids);
    auto udl = std::make_shared<logic::Load>(0, "udl", "member");
    udl->w_kNpm = 10.0;
    udl->angle_global_deg = 270.0;
    logic::save_load(udl);
    for (auto id : ids) {
        auto copy = logic::copy_load_for_application(*udl);
        copy->start = 0.0;
        copy->end = 4.0;
        logic::apply_load_to_member(id, copy);
    }
    const auto r = solve("direct_stiffness");
    ASSERT_TRUE(r);
    const double want[] = {16.0, 44.0, 44.0, 16.0};
    for (int i = 0; i < 4; ++i) {
        const int n = static_cast<int>(node_at(14.0 + 4.0 * i, 12.0));
        EXPECT_NEAR(r->reaction(n, "Ry") + r->reaction(n, "Rn"), want[i], 1e-6) << i;
    }
    EXPECT_NEAR(r->end_forces.at(static_cast<int>(ids[0])).M_j, -16.0, 1e-6);  // hogging over B

    // A cable is refused while members exist; on a new drawing the form's
    // defaults give H = wL²/8f = 50, V = 20 and T_max = 53.85 kN.
    app().dg = std::make_shared<draw::DrawingStore>();
    logic::reset_stores();
    accept_form();
    invoke_menu_entry("Parabolic");
    click_world(6.0, 10.0);
    ASSERT_EQ(app().dg->nodes.size(), 11U) << status();
    EXPECT_EQ(status(), "Placed parabolic");
    shot("predefined_parabolic_cable");
    const auto c = solve("cable_analysis");
    ASSERT_TRUE(c);
    const int left = static_cast<int>(node_at(6.0, 10.0));
    EXPECT_NEAR(std::abs(c->reaction(left, "Rx")), 50.0, 1e-6);
    EXPECT_NEAR(c->reaction(left, "Ry"), 20.0, 1e-6);
    EXPECT_NEAR(std::hypot(c->reaction(left, "Rx"), c->reaction(left, "Ry")), 53.85, 0.005);
}

// A Howe Roof on a portal frame's beam: the beam is the bottom chord and
// the truss is analysed on its own bearings.
TEST_F(PredefinedTest, RoofOnAPortal) {
    app().view.snap_enabled = true;  // the click lands on the beam's grid point
    ASSERT_TRUE(pre::insert_frame_at_view_centre(app(), "Portal (1-Bay)"));
    const auto beam = app().dg->members[2];
    ASSERT_EQ(std::abs(beam.x1 - beam.x0), 8.0);
    with_dialog([](ui_tk::TechnicalDialog& form) {
        auto& d = static_cast<ui_tk::DimensionDialog&>(form);
        for (auto [key, text] : {std::pair{"panels", "4"}, std::pair{"span", "8"}, std::pair{"height", "2"}}) {
            d.maps().variables.at(key)->set(text);
        }
        d.continue_drawing();
    });
    invoke_menu_entry("Howe Roof");
    click_world((beam.x0 + beam.x1) / 2, beam.y0);
    EXPECT_EQ(status(), "Placed Roof:Howe Roof");
    EXPECT_TRUE(app().dg->truss_analysis.is_map());
    EXPECT_EQ(app().dg->supports.size(), 2U);  // the frame's own bases only
    shot("predefined_roof_on_portal");
    // The roof is analysed on its own bearings: 3 kN at each top joint.
    auto load = std::make_shared<logic::Load>(0, "point", "node");
    load->P_kN = 3.0;
    load->angle_global_deg = 270.0;
    logic::save_load(load);
    std::vector<std::int64_t> ids;
    for (const auto& m : app().dg->members) ids.push_back(m.id);
    pre::ensure_wizard_member_properties(ids);
    for (int i = 1; i <= 3; ++i) {
        auto copy = logic::copy_load_for_application(*load);
        logic::apply_load_to_node(node_at(beam.x0 + 2.0 * i, beam.y0 - (i == 2 ? 2.0 : 1.0)), copy);
    }
    const auto r = solve("method_of_joints");
    ASSERT_TRUE(r);
    const int left = static_cast<int>(node_at(beam.x0, beam.y0));
    EXPECT_NEAR(r->reaction(left, "Ry"), 4.5, 1e-6);
    // A Howe roof: its diagonals fall from the top chord towards mid-span and
    // push.  B1 holds the chord and B1–T1 alone, so B1–T1 is 0; along and
    // across the 1 : 2 chord at T1, T1–B2 = −√5·3/2; joint B2 then gives the
    // vertical B2–T2 = 2·(√5·3/2)/√5 = +3.
    const double x = std::min(beam.x0, beam.x1), y = beam.y0;
    const auto force = [&](double x0, double y0, double x1, double y1) {
        return r->axial.at(member_between(x0, y0, x1, y1));
    };
    EXPECT_NEAR(force(x + 2, y - 1, x + 4, y), -1.5 * std::sqrt(5.0), 1e-6);
    EXPECT_NEAR(force(x + 6, y - 1, x + 4, y), -1.5 * std::sqrt(5.0), 1e-6);
    EXPECT_NEAR(force(x + 2, y, x + 2, y - 1), 0.0, 1e-6);
    EXPECT_NEAR(force(x + 4, y, x + 4, y - 2), 3.0, 1e-6);
}

// A roof form asks only for what its template uses: the classic roofs have
// a fixed layout, so they have no panel row; a panelled roof keeps it.
TEST_F(PredefinedTest, RoofFormsAskOnlyForTheDimensionsTheyUse) {
    const struct {
        const char* entry;
        std::vector<std::string> keys;
    } cases[] = {
        {"Fink", {"span", "height"}},
        {"King Post", {"span", "height"}},
        {"Howe Roof", {"panels", "span", "height"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> keys;
        with_dialog([&keys, this](ui_tk::TechnicalDialog& form) {
            auto& d = static_cast<ui_tk::DimensionDialog&>(form);
            keys = d.values().keys();
            shot(std::string("predefined_roof_form_") + std::to_string(keys.size()));
            d.close();
        });
        invoke_menu_entry(c.entry);
        EXPECT_EQ(keys, c.keys) << c.entry;
        EXPECT_EQ(status(), "Insert truss canceled") << c.entry;
    }
}

// ---- every field of every form changes what is built -----------------------

namespace fields {

// Drawing coordinates are y down: heights are taken as −y.
double width(const draw::DrawingStore& d) {
    double lo = 1e300, hi = -1e300;
    for (const auto& n : d.nodes) {
        lo = std::min(lo, n.x);
        hi = std::max(hi, n.x);
    }
    return hi - lo;
}
double tallness(const draw::DrawingStore& d) {
    double lo = 1e300, hi = -1e300;
    for (const auto& n : d.nodes) {
        lo = std::min(lo, -n.y);
        hi = std::max(hi, -n.y);
    }
    return hi - lo;
}
const draw::NodeRow& joint(const draw::DrawingStore& d, draw::Id id) {
    for (const auto& n : d.nodes) {
        if (n.id == id) return n;
    }
    throw std::runtime_error("no joint");
}
// The horizontal distance between the first and the last support.
double support_spacing(const draw::DrawingStore& d) {
    return std::abs(joint(d, d.supports.back().node).x - joint(d, d.supports.front().node).x);
}
double first_support_angle(const draw::DrawingStore& d) { return d.supports.front().angle; }
double last_support_angle(const draw::DrawingStore& d) { return d.supports.back().angle; }
// The highest joint above the lower support.
double rise_above_bearings(const draw::DrawingStore& d) {
    const double base = std::min(-joint(d, d.supports.front().node).y, -joint(d, d.supports.back().node).y);
    double top = base;
    for (const auto& n : d.nodes) top = std::max(top, -n.y);
    return top - base;
}
double bottom_chord_members(const draw::DrawingStore& d) {
    double k = 0;
    for (const auto& [id, role] : d.member_roles) k += role == "bottom" ? 1 : 0;
    return k;
}
double distinct(const draw::DrawingStore& d, bool xs) {
    std::set<long long> v;
    for (const auto& n : d.nodes) v.insert(std::llround((xs ? n.x : n.y) * 1e6));
    return static_cast<double>(v.size());
}
double bays(const draw::DrawingStore& d) { return distinct(d, true) - 1; }
double storeys(const draw::DrawingStore& d) { return distinct(d, false) - 1; }
double members(const draw::DrawingStore& d) { return static_cast<double>(d.members.size()); }
double joints(const draw::DrawingStore& d) { return static_cast<double>(d.nodes.size()); }
// A gable's eave: the top of its columns above the bases.
double eave(const draw::DrawingStore& d) {
    const double x0 = joint(d, d.supports.front().node).x, base = -joint(d, d.supports.front().node).y;
    double top = base;
    for (const auto& n : d.nodes) {
        if (std::abs(n.x - x0) < 1e-9) top = std::max(top, -n.y);
    }
    return top - base;
}
// The cable's supports: right minus left elevation.
double cable_rise(const draw::DrawingStore& d) {
    return -joint(d, d.supports.back().node).y + joint(d, d.supports.front().node).y;
}
// How far the cable hangs below its chord at `x` from the left support.
double drop_at(const draw::DrawingStore& d, double x) {
    const auto& a = joint(d, d.supports.front().node);
    const auto& b = joint(d, d.supports.back().node);
    for (const auto& n : d.nodes) {
        if (std::abs(n.x - a.x - x) < 1e-9) {
            const double chord = -a.y + (-b.y + a.y) * (n.x - a.x) / (b.x - a.x);
            return chord + n.y;
        }
    }
    throw std::runtime_error("no cable point there");
}
double cable_w(const draw::DrawingStore& d) { return d.cable.get("w").as_number(); }

// Textbook shapes, solved here on their own: the catenary's parameter a
// from its sag at mid-span, a(cosh(L/2a) − 1) = f, and the sags of a
// parabola and a catenary of given length over a level span (arc lengths
// √(L² + 16f²)/2 + L²/(8f)·asinh(4f/L) and 2a·sinh(L/2a)).
double bisect(double lo, double hi, const std::function<double(double)>& f) {
    for (int k = 0; k < 200; ++k) {
        const double mid = (lo + hi) / 2;
        ((f(lo) < 0) == (f(mid) < 0) ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}
double catenary_a(double L, double f) {
    return bisect(0.1, 1e4, [&](double a) { return a * (std::cosh(L / (2 * a)) - 1) - f; });
}
double parabola_sag_for_length(double L, double S) {
    return bisect(1e-6, L, [&](double f) {
        return std::sqrt(L * L + 16 * f * f) / 2 + L * L / (8 * f) * std::asinh(4 * f / L) - S;
    });
}
double catenary_sag_for_length(double L, double S) {
    const double a = bisect(0.1, 1e4, [&](double a) { return 2 * a * std::sinh(L / (2 * a)) - S; });
    return a * (std::cosh(L / (2 * a)) - 1);
}

}  // namespace fields

// Each form's fields, each changed from its default: what it builds must
// change as the field says, by hand; a field a kind does not use is not on
// its form.  "use_def" is the beam form's check box.
TEST_F(PredefinedTest, EveryFieldOfEveryFormChangesWhatIsBuilt) {
    using Measure = std::function<double(const draw::DrawingStore&)>;
    struct Case {
        std::string entry;                            // the ribbon menu entry
        std::vector<std::string> keys;                // the form's fields, in order
        std::map<std::string, std::string> typed;     // what this case types
        Measure measure;
        double by_default, changed;
    };
    using namespace fields;
    const auto drop6 = [](const draw::DrawingStore& d) { return drop_at(d, 6.0); };
    const auto drop10 = [](const draw::DrawingStore& d) { return drop_at(d, 10.0); };
    const auto span = [](const draw::DrawingStore& d) { return width(d); };
    const std::vector<std::string> two_supports = {"span", "use_def", "a", "b"};
    const std::vector<std::string> overhangs = {"span", "over", "use_def", "a", "b"};
    const std::vector<std::string> cable = {"mode", "span", "left", "right", "points", "size", "sag_x", "w"};
    const double a10 = catenary_a(20, 2);
    std::vector<Case> cases = {
        // Beams: S = 4 and O = 1 by default; angles 90 unless typed.
        {"Simply Supported", two_supports, {{"span", "6"}}, support_spacing, 4, 6},
        {"Simply Supported", two_supports, {{"use_def", "0"}, {"a", "45"}}, first_support_angle, 90, 45},
        {"Simply Supported", two_supports, {{"use_def", "0"}, {"b", "135"}}, last_support_angle, 90, 135},
        // Checked, the typed angle is not used.
        {"Simply Supported", two_supports, {{"a", "45"}}, first_support_angle, 90, 90},
        {"Cantilever", {"span", "use_def", "a"}, {{"span", "2.5"}}, span, 4, 2.5},
        {"Cantilever", {"span", "use_def", "a"}, {{"use_def", "0"}, {"a", "180"}}, first_support_angle, 90, 180},
        {"Fixed Beam", two_supports, {{"span", "7"}}, support_spacing, 4, 7},
        {"Fixed Beam", two_supports, {{"use_def", "0"}, {"a", "80"}}, first_support_angle, 90, 80},
        {"Fixed Beam", two_supports, {{"use_def", "0"}, {"b", "100"}}, last_support_angle, 90, 100},
        {"Continuous (3 Spans)", two_supports, {{"span", "5"}}, support_spacing, 12, 15},
        {"Continuous (3 Spans)", two_supports, {{"use_def", "0"}, {"a", "60"}}, first_support_angle, 90, 60},
        {"Continuous (3 Spans)", two_supports, {{"use_def", "0"}, {"b", "120"}}, last_support_angle, 90, 120},
        {"Overhang One Side", overhangs, {{"span", "6"}}, support_spacing, 4, 6},
        {"Overhang One Side", overhangs, {{"over", "2.5"}}, span, 5, 6.5},
        {"Overhang One Side", overhangs, {{"use_def", "0"}, {"a", "45"}}, first_support_angle, 90, 45},
        {"Overhang One Side", overhangs, {{"use_def", "0"}, {"b", "135"}}, last_support_angle, 90, 135},
        {"Overhang Both Sides", overhangs, {{"span", "6"}}, support_spacing, 4, 6},
        {"Overhang Both Sides", overhangs, {{"over", "2"}}, span, 6, 8},
        {"Overhang Both Sides", overhangs, {{"use_def", "0"}, {"a", "45"}}, first_support_angle, 90, 45},
        {"Overhang Both Sides", overhangs, {{"use_def", "0"}, {"b", "135"}}, last_support_angle, 90, 135},
        // The propped cantilever has no overhang: no Overhang row.
        {"Propped Cantilever", two_supports, {{"span", "6"}}, support_spacing, 4, 6},
        {"Propped Cantilever", two_supports, {{"use_def", "0"}, {"a", "45"}}, first_support_angle, 90, 45},
        {"Propped Cantilever", two_supports, {{"use_def", "0"}, {"b", "135"}}, last_support_angle, 90, 135},
        // Frames.
        {"Portal (1-Bay)", {"bay", "height"}, {{"bay", "8"}}, width, 6, 8},
        {"Portal (1-Bay)", {"bay", "height"}, {{"height", "5"}}, tallness, 4, 5},
        {"Portal (Multi-Bay)", {"bays", "bay", "height"}, {{"bays", "3"}}, bays, 2, 3},
        {"Portal (Multi-Bay)", {"bays", "bay", "height"}, {{"bay", "7"}}, width, 12, 14},
        {"Portal (Multi-Bay)", {"bays", "bay", "height"}, {{"height", "5"}}, tallness, 4, 5},
        {"Moment Frame (2-Storey)", {"bay", "height"}, {{"bay", "8"}}, width, 6, 8},
        {"Moment Frame (2-Storey)", {"bay", "height"}, {{"height", "4"}}, tallness, 7, 8},
        {"Moment Frame (Multi-Storey)", {"bays", "storeys", "bay", "height"}, {{"bays", "3"}}, bays, 2, 3},
        {"Moment Frame (Multi-Storey)", {"bays", "storeys", "bay", "height"}, {{"storeys", "4"}}, storeys, 3, 4},
        {"Moment Frame (Multi-Storey)", {"bays", "storeys", "bay", "height"}, {{"bay", "5"}}, width, 12, 10},
        {"Moment Frame (Multi-Storey)", {"bays", "storeys", "bay", "height"}, {{"height", "3"}}, tallness, 10.5, 9},
        {"Braced Frame", {"bay", "height"}, {{"bay", "8"}}, width, 6, 8},
        {"Braced Frame", {"bay", "height"}, {{"height", "5"}}, tallness, 4, 5},
        {"Gable Frame", {"bay", "height", "rise"}, {{"bay", "10"}}, width, 8, 10},
        {"Gable Frame", {"bay", "height", "rise"}, {{"height", "5"}}, eave, 4, 5},
        {"Gable Frame", {"bay", "height", "rise"}, {{"rise", "3"}}, tallness, 6, 7},
        // Cables over 20 m, sag 2 at 10 m, 11 points (a point every 2 m).
        {"Parabolic", cable, {{"span", "24"}}, span, 20, 24},
        {"Parabolic", cable, {{"left", "1"}}, cable_rise, 0, -1},
        {"Parabolic", cable, {{"right", "2"}}, cable_rise, 0, 2},
        {"Parabolic", cable, {{"points", "21"}}, joints, 11, 21},
        {"Parabolic", cable, {{"size", "3"}}, drop10, 2, 3},
        // 4f·x(L − x)/L² at x = 6: 1.68; with the sag placed there, 2.
        {"Parabolic", cable, {{"sag_x", "6"}}, drop6, 1.68, 2},
        {"Parabolic", cable, {{"w", "3"}}, cable_w, 2, 3},
        {"Parabolic", cable, {{"mode", "Total cable length"}, {"size", "21"}}, drop10, 2,
         parabola_sag_for_length(20, 21)},
        {"Catenary", cable, {{"span", "24"}}, span, 20, 24},
        {"Catenary", cable, {{"left", "1"}}, cable_rise, 0, -1},
        {"Catenary", cable, {{"right", "2"}}, cable_rise, 0, 2},
        {"Catenary", cable, {{"points", "21"}}, joints, 11, 21},
        {"Catenary", cable, {{"size", "3"}}, drop10, 2, 3},
        {"Catenary", cable, {{"sag_x", "6"}}, drop6, a10 * (std::cosh(10 / a10) - std::cosh(4 / a10)), 2},
        {"Catenary", cable, {{"w", "3"}}, cable_w, 2, 3},
        {"Catenary", cable, {{"mode", "Total cable length"}, {"size", "21"}}, drop10, 2,
         catenary_sag_for_length(20, 21)},
    };
    // Trusses: 6 panels, 12 m, 3 m by default.  The four classic roofs have
    // fixed layouts (no panel row); the Queen Post's level top stands at two
    // thirds of the height.
    for (const char* k : {"Pratt", "Howe", "Warren", "Parker", "Camelback", "K-Truss", "Baltimore", "Bowstring",
                          "Lenticular", "Bailey", "Howe Roof", "Pratt Roof", "North Light", "Bowstring Roof", "Scissor",
                          "Saw-Tooth"}) {
        const std::vector<std::string> keys = {"panels", "span", "height"};
        cases.push_back({k, keys, {{"panels", "8"}}, bottom_chord_members, 6, 8});
        cases.push_back({k, keys, {{"span", "16"}}, support_spacing, 12, 16});
        cases.push_back({k, keys, {{"height", "4.5"}}, rise_above_bearings, 3, 4.5});
    }
    for (const char* k : {"King Post", "Queen Post", "Fink", "Fan"}) {
        const double part = std::string(k) == "Queen Post" ? 2.0 / 3.0 : 1.0;
        cases.push_back({k, {"span", "height"}, {{"span", "16"}}, support_spacing, 12, 16});
        cases.push_back({k, {"span", "height"}, {{"height", "4.5"}}, rise_above_bearings, 3 * part, 4.5 * part});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry + " " + c.typed.begin()->first);
        for (const bool change : {false, true}) {
            app().dg = std::make_shared<draw::DrawingStore>();
            logic::reset_stores();
            app::clear_undo(app());
            std::vector<std::string> keys;
            with_dialog([&](ui_tk::TechnicalDialog& form) {
                if (!change && (c.entry == "Propped Cantilever" || c.entry == "Cantilever")) shot("form_" + c.entry);
                if (interp->call({"wm", "title", form.window()}).str() == "Beam Dimensions") {
                    auto* beam = static_cast<ui_tk::BeamForm*>(&form);
                    for (const char* key : {"span", "over", "use_def", "a", "b"}) {
                        const bool on = std::string(key) == "use_def" ? beam->variable("a") != nullptr
                                                                       : beam->variable(key) != nullptr;
                        if (on) keys.push_back(key);
                    }
                    for (const auto& [key, text] : c.typed) {
                        if (!change) continue;
                        if (key == "use_def") beam->use_default_var().set(text);
                        else if (auto* v = beam->variable(key)) v->set(text);
                    }
                    beam->continue_drawing();
                    return;
                }
                auto& d = static_cast<ui_tk::DimensionDialog&>(form);
                keys = d.values().keys();
                for (const auto& [key, text] : c.typed) {
                    if (change && d.maps().variables.contains(key)) d.maps().variables.at(key)->set(text);
                }
                d.continue_drawing();
            });
            invoke_menu_entry(c.entry);
            EXPECT_EQ(keys, c.keys);
            ASSERT_TRUE(app().loads.pending_predef.has_value()) << status();
            // Two clicks in one place would make a double click.
            click_world(change ? 34.0 : 16.0, 22.0);
            ASSERT_TRUE(pump_until(*interp, [&] { return !app().dg->nodes.empty(); })) << status();
            EXPECT_NEAR(c.measure(*app().dg), change ? c.changed : c.by_default, 1e-6) << (change ? "changed" : "default");
        }
    }
}

// The wizard's fields: the structure, and the loads it places (kN/m on a
// frame's beams, kN at a truss's top joints); the wind row is on the window
// for a truss only, since a frame gets no wind load.
TEST_F(PredefinedTest, EveryWizardFieldChangesWhatIsBuilt) {
    // The magnitude of the placed loads of one category (all alike).
    const auto placed = [](const char* category) {
        return [category](const draw::DrawingStore&) {
            std::set<double> values;
            for (const auto& l : logic::list_loads()) {
                if (l->definition_id && l->category == std::optional<std::string>(category))
                    values.insert(l->type == std::optional<std::string>("udl") ? *l->w_kNpm : *l->P_kN);
            }
            return values.size() == 1 ? *values.begin() : -1.0;
        };
    };
    struct Case {
        std::string choice, field, typed;
        std::function<double(const draw::DrawingStore&)> measure;
        double by_default, changed;
    };
    const std::string portal = "Frame \u2014 Portal (1-Bay)", pratt = "Truss \u2014 Pratt";
    const Case cases[] = {
        {portal, "structure", "Frame \u2014 Braced Frame", fields::members, 3, 5},
        {portal, "dead", "7", placed("Dead"), 5, 7},
        {portal, "live", "4", placed("Live"), 3, 4},
        {pratt, "structure", "Truss \u2014 Howe", fields::members, 25, 25},  // the same count, other webs below
        {pratt, "dead", "7", placed("Dead"), 5, 7},
        {pratt, "live", "4", placed("Live"), 3, 4},
        {pratt, "wind", "6", placed("Wind"), 5, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice + " " + c.field);
        std::vector<draw::MemberRow> built[2];
        for (const bool change : {false, true}) {
            app().dg = std::make_shared<draw::DrawingStore>();
            logic::reset_stores();
            app::clear_undo(app());
            invoke_menu_entry("Structure Wizard\u2026");
            const auto wizard = test_support::mapped_window_titled(*interp, "Structure Wizard");
            ASSERT_TRUE(wizard);
            const std::string choice = change && c.field == "structure" ? c.typed : c.choice;
            interp->call({wizard->child("structure"), "set", choice});
            interp->call({"event", "generate", wizard->child("structure"), "<<ComboboxSelected>>"});
            interp->update();
            const bool truss = choice.rfind("Truss", 0) == 0;
            if (!change && c.field == "structure") shot(truss ? "wizard_truss" : "wizard_frame");
            EXPECT_EQ(interp->call({"winfo", "ismapped", wizard->child("wind")}).as_bool(), truss);
            EXPECT_EQ(interp->call({wizard->child("dead_unit"), "cget", "-text"}).str(), truss ? "kN" : "kN/m");
            if (change && c.field != "structure") {
                interp->call({wizard->child(c.field), "delete", 0, "end"});
                interp->call({wizard->child(c.field), "insert", 0, c.typed});
            }
            if (truss) accept_form();
            interp->call({wizard->child("create"), "invoke"});
            if (truss) {
                ASSERT_TRUE(app().loads.pending_predef.has_value()) << status();
                click_world(change ? 22.0 : 12.0, 16.0);
            }
            ASSERT_TRUE(pump_until(*interp, [&] { return !logic::list_loads().empty(); })) << status();
            EXPECT_NEAR(c.measure(*app().dg), change ? c.changed : c.by_default, 1e-9) << change;
            built[change] = app().dg->members;
        }
        if (c.field == "structure") {
            // Howe and Pratt differ in their diagonals, not their count:
            // the members as placed from the truss's own corner.
            const auto shape = [](const std::vector<draw::MemberRow>& ms) {
                double x = 1e300, y = 1e300;
                for (const auto& m : ms) x = std::min({x, m.x0, m.x1}), y = std::min({y, m.y0, m.y1});
                std::set<std::array<long long, 4>> out;
                for (const auto& m : ms) {
                    std::array<long long, 4> e{std::llround((m.x0 - x) * 1e6), std::llround((m.y0 - y) * 1e6),
                                               std::llround((m.x1 - x) * 1e6), std::llround((m.y1 - y) * 1e6)};
                    if (std::pair{e[2], e[3]} < std::pair{e[0], e[1]}) e = {e[2], e[3], e[0], e[1]};
                    out.insert(e);
                }
                return out;
            };
            const auto a = shape(built[0]), b = shape(built[1]);
            EXPECT_NE(a, b);
        }
    }
    // A frame's wind entry is not read: a cleared one does not refuse.
    app().dg = std::make_shared<draw::DrawingStore>();
    logic::reset_stores();
    invoke_menu_entry("Structure Wizard\u2026");
    const auto wizard = test_support::mapped_window_titled(*interp, "Structure Wizard");
    ASSERT_TRUE(wizard);
    interp->call({wizard->child("wind"), "delete", 0, "end"});
    interp->call({wizard->child("create"), "invoke"});
    EXPECT_FALSE(interp->exists(*wizard));
    EXPECT_EQ(app().dg->members.size(), 3u);
}

// Force angles on the chords of a 3 : 4 roof (drawing y down).
TEST(WizardNormalAngle, ChordsOfAPitchedRoof) {
    struct Case {
        double x0, y0, x1, y1;
        double down, right;
    };
    const Case cases[] = {
        {0, 0, 4, 0, 270.0, 0.0},         {4, 0, 0, 0, 270.0, 0.0},
        {0, 0, 4, -3, 306.869897645844, 306.869897645844},
        {0, 0, 4, 3, 233.130102354156, 53.130102354156},
        {0, 0, 0, -3, 0.0, 0.0},          {0, 0, 0, 3, 180.0, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(pre::normal_angle(c.x0, c.y0, c.x1, c.y1, "down"), c.down, 1e-9);
        EXPECT_NEAR(pre::normal_angle(c.x0, c.y0, c.x1, c.y1, "right"), c.right, 1e-9);
    }
    EXPECT_FALSE(std::signbit(pre::normal_angle(0, 0, 0, -3, "down")));
}

// Which new members take loads, the type text, and the default
// properties (made once, then reused).
TEST_F(PredefinedTest, WizardDefaultsRules) {
    auto& dg = *app().dg;
    for (auto [x0, y0, x1, y1] : {std::array<double, 4>{0, 0, 4, 0.000001}, std::array<double, 4>{0, 5, 4, 5.000002},
                                  std::array<double, 4>{0, 9, 0, 9}}) {
        dg.add_node_direct(x0, y0);
        dg.add_node_direct(x1, y1);
        dg.append_member_direct(x0, y0, x1, y1);
    }
    EXPECT_EQ(pre::apply_structure_wizard_defaults(app(), "frame", {1, 2, 3}, {}), "");
    EXPECT_TRUE(logic::list_loads().empty());
    EXPECT_EQ(pre::apply_structure_wizard_defaults(app(), "frame", {}, {}),
              "; analysis-ready frame with 1 dead and 1 live UDL placement(s)");
    const auto sections = logic::list_sections();
    ASSERT_EQ(sections.size(), 1U);
    EXPECT_EQ(sections[0]->name, "Wizard Rectangular Section");
    EXPECT_DOUBLE_EQ(sections[0]->A_mm2, 150000.0);
    EXPECT_DOUBLE_EQ(sections[0]->Ixx_mm4, 3.125e9);
    // "Frame" is not "frame": the truss rules (no "top" role: sloped and
    // vertical new members; here the second, 2e-6 off level).
    EXPECT_EQ(pre::apply_structure_wizard_defaults(app(), "Frame", {}, {}),
              "; analysis-ready truss with 6 normal joint point-load placement(s)");
    EXPECT_EQ(logic::list_sections().size(), 1U);  // reused
    EXPECT_EQ(logic::member_property_assignments().size(), 3U);
}

// The fixed truss at the view centre: 12 joints, 16 members, bottom chord
// on the grid point nearest the view centre, 3 grid steps high.
TEST_F(PredefinedTest, DefaultTrussAtTheViewCentre) {
    pre::insert_default_truss_at_view_centre(app(), "ignored");
    ASSERT_EQ(app().dg->nodes.size(), 12U);
    EXPECT_EQ(app().dg->members.size(), 16U);
    const auto& n = app().dg->nodes;
    EXPECT_DOUBLE_EQ(n[6].x - n[0].x, 12.0);  // 300 px at 25 px per metre
    EXPECT_DOUBLE_EQ(n[0].y - n[7].y, 3.0);
    EXPECT_DOUBLE_EQ(n[7].x, n[1].x);
}

// A wizard frame the guard refuses keeps the guard's reason and gets no
// default loads.
TEST_F(PredefinedTest, RefusedWizardFrameKeepsTheReason) {
    ASSERT_TRUE(pre::insert_frame_at_view_centre(app(), "Portal (1-Bay)"));
    const std::size_t entries = app().edit.undo_stack.size();
    EXPECT_FALSE(pre::insert_predefined_frame(app(), "Portal (1-Bay)", pre::WizardLoads{}));
    EXPECT_EQ(status(), "Cannot insert: the frame would land on an existing node");
    EXPECT_TRUE(logic::list_loads().empty());
    EXPECT_EQ(app().edit.undo_stack.size(), entries);
    EXPECT_EQ(app().dg->members.size(), 3U);
}
