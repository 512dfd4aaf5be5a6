// The older analysis path on a real main window: the method and deflection
// choosers (disabled rows, Run, Cancel and Back pressed by events), the
// progress window (bar, milestone, ticks, closed twice or by the user), the
// run of a drawn 6 m beam to its older result record, the lateral tab in a
// notebook and the canvas scenes on a real canvas.  Message boxes are
// replaced by recorders.
//
// With QUORVANE_SHOT_DIR set, each window is saved there as a PNG.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "analysis_engine/scene_model.hpp"
#include "app/analysis_model.hpp"
#include "app/analysis_request.hpp"
#include "app/app.hpp"
#include "app/older_run_tk.hpp"
#include "core/plain_record.hpp"
#include "draw/canvas_tk.hpp"
#include "draw/store.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/stores.hpp"
#include "logic/section_store.hpp"
#include "post/scene_renderer.hpp"
#include "support/gui.hpp"
#include "support/older_window.hpp"
#include "ui_tk/solution_viewer_tk.hpp"

namespace tk = platform::tk;
namespace older = app::older;
namespace pr = core::plain_record;
using app::QuorvaneApp;
using core::Value;
using test_support::pump_until;

namespace {

class OlderRunTest : public test_support::OlderWindowTest {
protected:
    void shot(const std::string& name) { test_support::screenshot(*interp, "older_" + name, 150); }
    std::optional<tk::Widget> find(const tk::Widget& w, const std::string& cls, const std::string& text) {
        if (interp->call({"winfo", "class", w}).str() == cls && interp->call({w, "cget", "-text"}).str() == text) {
            return w;
        }
        for (const std::string& child : interp->call({"winfo", "children", w}).as_strings()) {
            if (auto found = find(tk::Widget(child), cls, text)) return found;
        }
        return std::nullopt;
    }
    void press(const tk::Widget& w) {
        interp->call({"event", "generate", w, "<Enter>"});
        interp->call({"event", "generate", w, "<ButtonPress-1>", "-x", 4, "-y", 4});
        if (interp->exists(w)) interp->call({"event", "generate", w, "<ButtonRelease-1>", "-x", 4, "-y", 4});
        interp->update();
    }
    bool disabled(const tk::Widget& radio) { return interp->call({radio, "instate", "disabled"}).as_bool(); }

    // The hand case: a 6 m beam, pin at A, roller at B, 12 kN down at 2 m,
    // E 200 000 MPa and Ixx 5·10⁷ mm⁴ (EI = 10 000 kN·m²) unless `bare`.
    void beam(bool bare = false) {
        auto& dg = *app().dg;
        dg.add_node_direct(0, 0);
        dg.add_node_direct(6, 0);
        dg.append_member_direct(0, 0, 6, 0);
        dg.supports.push_back({1, "Hinge", 90.0});
        dg.supports.push_back({2, "Roller", 90.0});
        auto def = logic::save_load(std::make_shared<logic::Load>(0, "point", "member"));
        def->P_kN = 12.0;
        def->axis_dir = "down";
        auto placed = logic::copy_load_for_application(*def);
        placed->x = 2.0;
        logic::apply_load_to_member(1, placed);
        if (bare) return;
        test_support::steel_rectangle({1}, 200.0, 300.0, 5e7);
    }

    // A span of `L` m with `left` and `right` supports, 10 kN/m down over
    // its whole length, and EI = 10 000 kN·m² (A = 6·10⁴ mm²).
    void udl_span(double L, const std::string& left, const std::string& right) {
        test_support::udl_span(*app().dg, L, left, right);
        test_support::steel_rectangle({1}, 200.0, 300.0, 5e7);
    }

    static double row_value(const Value& rec, std::int64_t node, const std::string& component) {
        double sum = 0.0;
        for (const Value& r : rec.get("reactions").as_list()) {
            if (r.get("node").as_int() == node && r.get("component").as_text() == component) {
                sum += r.get("value").as_number();
            }
        }
        return sum;
    }

    static Value beam_report() { return test_support::beam_report(); }
};

TEST_F(OlderRunTest, DrawnBeamThroughBothChoosersToItsRecord) {
    beam();
    ASSERT_TRUE(older::beam_ei_kNm2(1));
    EXPECT_NEAR(*older::beam_ei_kNm2(1), 10000.0, 1e-6);
    const Value report = beam_report();
    app().analysis.last_model_check = report;
    older::choose_analysis_method_legacy(app(), report);
    ASSERT_TRUE(pump_until(*interp, [&] { return window_titled("Choose Analysis Method").has_value(); }));
    const tk::Widget chooser = *window_titled("Choose Analysis Method");
    const auto classical = find(chooser, "TRadiobutton", "Classical Determinate Beam Analysis");
    const auto stiffness = find(chooser, "TRadiobutton", "Matrix Stiffness Method");
    ASSERT_TRUE(classical && stiffness);
    // A point load inside a member is no load of the stiffness conversion:
    // that row is listed, greyed, and the classical analysis is preselected.
    EXPECT_TRUE(disabled(*stiffness));
    ASSERT_TRUE(find(chooser, "TLabel",
                     "Needs data — Needs additional data: Point load 1 on M1 is not supported by the "
                     "matrix-stiffness method yet; choose the available classical method for this model."));
    const std::string variable = interp->call({*classical, "cget", "-variable"}).str();
    EXPECT_EQ(interp->call({"set", variable}).str(), "classical_equilibrium");
    shot("1_method_chooser");
    press(*find(chooser, "TButton", "Run selected method"));
    EXPECT_FALSE(interp->exists(chooser));

    ASSERT_TRUE(pump_until(*interp, [&] { return window_titled("Choose Deflection Method").has_value(); }));
    const tk::Widget deflection = *window_titled("Choose Deflection Method");
    ASSERT_TRUE(find(deflection, "TRadiobutton", "Double Integration Method"));
    ASSERT_TRUE(find(deflection, "TRadiobutton", "Moment Area Method"));
    shot("2_deflection_chooser");

    // Every milestone the progress window sets, as it sets it.  While the
    // run works (at its first milestone) F5 and a second run refuse.
    std::vector<std::string> milestones;
    std::string f5_status;
    older::progress_observer() = [&](const std::string& milestone) {
        if (milestones.empty()) {
            app::analysis::open_analysis_dialog(app());
            f5_status = status();
            older::run_analysis_method(app(), "classical_equilibrium");
        }
        milestones.push_back(milestone);
        if (milestone.rfind("80%", 0) == 0) test_support::screenshot(*interp, "older_3_progress");
    };
    press(*find(deflection, "TButton", "Run selected deflection method"));
    older::progress_observer() = nullptr;
    EXPECT_EQ(f5_status, "An analysis is already running.");

    EXPECT_FALSE(window_titled("Calculation in progress").has_value());
    EXPECT_FALSE(app().analysis.older_run_active);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(status(), "Analysis complete \u2014 open Detailed Solution");
    const std::string stage = "% complete  \u2022  Active stage: ";
    EXPECT_EQ(milestones, (std::vector<std::string>{"12" + stage + "Reading the structural model",
                                                    "50" + stage + "Solving equilibrium equations",
                                                    "68" + stage + "Recovering support reactions",
                                                    "80" + stage + "Generating diagrams and deflection values",
                                                    "96" + stage + "Preparing the detailed calculation"}));

    ASSERT_TRUE(app().analysis.older_result);
    const Value& rec = *app().analysis.older_result;
    EXPECT_GT(app().analysis.older_run, 0u);
    EXPECT_TRUE(rec.get("ok").as_bool());
    EXPECT_EQ(rec.get("selected_method").as_text(), "classical_equilibrium");
    EXPECT_EQ(rec.get("deflection_method").as_text(), "direct_integration");
    EXPECT_EQ(rec.get("load_case_name").as_text(), "Current basic load case");
    std::map<std::int64_t, double> ry;
    for (const Value& r : rec.get("reactions").as_list()) {
        const std::string c = r.get("component").as_text();
        if (c == "R_y" || c == "R_n") ry[r.get("node").as_int()] += r.get("value").as_number();  // the roller: R_n
    }
    EXPECT_NEAR(ry[1], 8.0, 1e-9);
    EXPECT_NEAR(ry[2], 4.0, 1e-9);
    const Value& diagrams = rec.get("beam_diagrams");
    ASSERT_TRUE(diagrams.is_map());
    EXPECT_NEAR(diagrams.get("extrema").get("max_deflection_m").as_number(), -0.004645, 2e-6);
    const Value& narrative = rec.get("student_solution");
    ASSERT_TRUE(narrative.is_map());
    const Value& s7 = narrative.get("steps").at(6);
    EXPECT_EQ(s7.get("equations").at(10).as_text(), "v_{\\max} = -4.64\\ \\mathrm{mm}");
    EXPECT_EQ(narrative.get("steps").at(2).get("equations").at(3).as_text(),
              "B_y = \\frac{24.00}{6.00} = 4.00\\ \\mathrm{kN}");
    // The member record has its elastic curve (point load: the exact solution).
    const Value& member = rec.get("member_diagrams").get("1");
    EXPECT_EQ(member.get("double_integration_mode").as_text(), "macaulay_exact");
    EXPECT_TRUE(rec.get("scene_model").is_map());
    EXPECT_EQ(rec.get("member_property_assignments").size(), 1u);

    // A new project drops the record; so does an invalidation.
    app::analysis::invalidate_analysis_results(app(), "edit");
    EXPECT_FALSE(app().analysis.older_result);
}

// The two other solver paths of the run on drawn spans, against hand values.
TEST_F(OlderRunTest, StiffnessAndFixedFixedPaths) {
    // Propped cantilever 8 m, 10 kN/m: 5wL/8 = 50 kN, 3wL/8 = 30 kN,
    // wL²/8 = 80 kN·m, in N and N·m on the stiffness path.
    udl_span(8.0, "Fixed", "Roller");
    app().analysis.last_model_check = beam_report();
    older::run_analysis_method(app(), "direct_stiffness");
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    ASSERT_TRUE(app().analysis.older_result);
    const Value ds = *app().analysis.older_result;
    EXPECT_EQ(ds.get("message").as_text(), "Analysis completed using the Direct Stiffness compatibility solution.");
    EXPECT_EQ(ds.get("deflection_method").as_text(), "direct_stiffness");
    EXPECT_NEAR(row_value(ds, 1, "uy"), 50000.0, 1e-6);
    EXPECT_NEAR(row_value(ds, 2, "uy"), 30000.0, 1e-6);
    EXPECT_NEAR(std::abs(row_value(ds, 1, "rz")), 80000.0, 1e-6);
    EXPECT_TRUE(ds.get("member_diagrams").contains("1"));
    EXPECT_TRUE(ds.get("beam_diagrams").is_null());  // a fixed end: no simple span
    EXPECT_FALSE(window_titled("Calculation in progress").has_value());
}

// Fixed–fixed 6 m, 10 kN/m by moment distribution: wL/2 = 30 kN and
// wL²/12 = 30 kN·m at each end.
TEST_F(OlderRunTest, FixedFixedPath) {
    udl_span(6.0, "Fixed", "Fixed");
    app().analysis.last_model_check = beam_report();
    older::run_analysis_method(app(), "moment_distribution");
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    const Value md = *app().analysis.older_result;
    EXPECT_EQ(md.get("deflection_method").as_text(), "direct_integration");
    EXPECT_NEAR(row_value(md, 1, "R_y"), 30.0, 1e-9);
    EXPECT_NEAR(row_value(md, 2, "R_y"), 30.0, 1e-9);
    EXPECT_NEAR(std::abs(row_value(md, 1, "M")), 30.0, 1e-9);
    EXPECT_EQ(status(), "Analysis complete \u2014 open Detailed Solution");
}

// An error inside the run still closes the progress window and ends the
// run (here the message box itself fails while the window is open).
TEST_F(OlderRunTest, AnErrorClosesTheProgressWindow) {
    beam(true);
    app().analysis.last_model_check = beam_report();
    older::messages().showinfo = [](QuorvaneApp&, const std::string&, const std::string&) {
        throw std::runtime_error("box failed");
    };
    EXPECT_THROW(older::run_analysis_method(app(), "direct_stiffness"), std::runtime_error);
    EXPECT_FALSE(window_titled("Calculation in progress").has_value());
    EXPECT_FALSE(app().analysis.older_run_active);
    EXPECT_FALSE(app().analysis.older_result);
}

TEST_F(OlderRunTest, GatesDisabledRowsCancelAndBack) {
    beam(true);  // no material or section
    Value report = beam_report();
    older::choose_analysis_method_legacy(app(), report);
    ASSERT_TRUE(pump_until(*interp, [&] { return window_titled("Choose Analysis Method").has_value(); }));
    tk::Widget chooser = *window_titled("Choose Analysis Method");
    const auto stiffness = find(chooser, "TRadiobutton", "Matrix Stiffness Method");
    ASSERT_TRUE(stiffness);
    EXPECT_TRUE(disabled(*stiffness));
    const std::string variable = interp->call({*stiffness, "cget", "-variable"}).str();
    EXPECT_EQ(interp->call({"set", variable}).str(), "classical_equilibrium");
    ASSERT_TRUE(find(chooser, "TLabel",
                     "Needs data \u2014 Needs additional data: Member AB has no material assignment."));
    shot("4_disabled_row");
    press(*find(chooser, "TButton", "Cancel"));
    EXPECT_FALSE(interp->exists(chooser));
    EXPECT_FALSE(window_titled("Choose Deflection Method").has_value());

    older::choose_deflection_method(app(), "classical_equilibrium", report);
    ASSERT_TRUE(pump_until(*interp, [&] { return window_titled("Choose Deflection Method").has_value(); }));
    const tk::Widget deflection = *window_titled("Choose Deflection Method");
    const auto ds = find(deflection, "TRadiobutton", "Matrix Stiffness Deflection");
    ASSERT_TRUE(ds);
    EXPECT_TRUE(disabled(*ds));
    press(*find(deflection, "TButton", "Back"));
    EXPECT_FALSE(interp->exists(deflection));
    EXPECT_FALSE(app().analysis.older_result);

    // The indeterminate gate speaks before any window opens.
    app().analysis.last_model_check = Value::Map{{"structure_type", "beam"}, {"classification", Value::Map{{"degree", 2}}}};
    older::run_analysis_method(app(), "classical_equilibrium");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
              "Choose an indeterminate method: This structure is statically indeterminate (degree 2). Choose Force "
              "Method, Slope-Deflection, Moment Distribution, Castigliano, or Matrix Stiffness.");
    EXPECT_EQ(status(), "Choose an indeterminate analysis method");
    EXPECT_FALSE(window_titled("Calculation in progress").has_value());

    // The stiffness path with missing properties: the box, the window
    // closed, no record.
    app().analysis.last_model_check = beam_report();
    older::run_analysis_method(app(), "direct_stiffness");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].rfind("Elastic properties required: Direct Stiffness needs elastic material", 0), 0u) << boxes[1];
    // The member by the drawing's letters, as on the canvas.
    EXPECT_NE(boxes[1].find("\nMember AB has no material assignment."), std::string::npos) << boxes[1];
    EXPECT_FALSE(window_titled("Calculation in progress").has_value());
    EXPECT_FALSE(app().analysis.older_result);
}

TEST_F(OlderRunTest, ProgressWindowBarTicksAndClosing) {
    auto p = older::show_analysis_progress(app(), "force_method", "direct_integration");
    interp->update();
    ASSERT_TRUE(interp->exists(p.window));
    const tk::Widget body = p.window.child("body");
    const auto var_of = [&](const char* name) {
        return interp->call({"set", interp->call({body.child(name), "cget", "-textvariable"})}).str();
    };
    EXPECT_EQ(interp->call({body.child("header"), "cget", "-text"}).str(),
              "Method: Force Method / Consistent Deformation  |  Deflection: Direct Integration");
    EXPECT_EQ(var_of("note"), "Working  0.0 s elapsed");
    p.update("Solving", "Nodes: 2", 150);
    EXPECT_EQ(interp->call({body.child("progress"), "cget", "-value"}).as_double(), 100.0);
    EXPECT_EQ(var_of("milestone"), "100% complete  \u2022  Active stage: Solving");
    p.update("Halfway", "", 49.9);
    EXPECT_EQ(var_of("milestone"), "49% complete  \u2022  Active stage: Halfway");
    ASSERT_TRUE(pump_until(*interp, [&] { return var_of("note").rfind("Working. ", 0) == 0; }, 10000));
    shot("5_progress_window");
    p.close();
    p.close();  // harmless
    EXPECT_FALSE(interp->exists(p.window));

    // Closed by the user mid-run: later updates and closes do nothing.
    auto q = older::show_analysis_progress(app(), std::nullopt);
    EXPECT_EQ(interp->call({q.window.child("body").child("header"), "cget", "-text"}).str(), "Method: Analysis");
    interp->call({"destroy", q.window});
    EXPECT_NO_THROW(q.update("After", "x", 50));
    EXPECT_NO_THROW(q.close());
    test_support::pump_for(*interp, 400);  // no tick after the window is gone
}

TEST_F(OlderRunTest, LateralTabInANotebook) {
    beam();
    interp->call({"toplevel", ".lateral"});
    interp->call({"wm", "geometry", ".lateral", "1100x560+40+40"});
    interp->call({"ttk::notebook", ".lateral.book"});
    interp->call({"pack", ".lateral.book", "-fill", "both", "-expand", 1});
    const Value calc = Value::Map{
        {"kind", "seismic"},
        {"data", Value::Map{{"zone_factor_z", 0.4}, {"importance_i", 1.0}}},
        {"warning", "2-D frame share of the building's lateral load."},
        {"weight_kN", 1200.0},
        {"base_shear_kN", 96.0},
        {"governing", "Vbasic"},
        {"frame_base_shear_kN", 24.0},
        {"direction", "right"},
        {"levels", Value::List{Value::Map{{"name", "Roof"}, {"elevation_m", 0.0}, {"frame_force_kN", 24.0},
                                          {"node_ids", Value::List{1, 2}}}}}};
    older::add_lateral_calculation_tab(app(), tk::Widget(".lateral.book"), "Seismic Load", calc);
    interp->update();
    const std::vector<std::string> tabs = interp->call({".lateral.book", "tabs"}).as_strings();
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(interp->call({".lateral.book", "tab", tabs[0], "-text"}).str(), "Seismic Load");
    const tk::Widget text(tabs[0] + ".panes.report.text");
    EXPECT_EQ(interp->call({text, "get", "1.0", "1.end"}).str(), "GIVEN DATA AND 2-D ASSUMPTION");
    EXPECT_EQ(interp->call({text, "cget", "-state"}).str(), "disabled");
    const tk::Widget canvas(tabs[0] + ".panes.drawing.canvas");
    ASSERT_TRUE(pump_until(*interp, [&] { return interp->call({"winfo", "width", canvas}).as_int() > 300; }));
    interp->update();
    EXPECT_FALSE(interp->call({canvas, "find", "all"}).as_strings().empty());
    shot("6_lateral_tab");
}

TEST_F(OlderRunTest, ScenesOnARealCanvas) {
    beam();
    interp->call({"toplevel", ".scene"});
    interp->call({"wm", "geometry", ".scene", "1300x330+20+20"});
    interp->call({"canvas", ".scene.a", "-width", 640, "-height", 300, "-background", "#ffffff"});
    interp->call({"canvas", ".scene.b", "-width", 640, "-height", 300, "-background", "#ffffff"});
    interp->call({"pack", ".scene.a", ".scene.b", "-side", "left"});
    interp->update();
    const Value model = analysis_engine::scene_model(app::analysis_model(app()));
    const Value record = Value::Map{
        {"reactions", Value::List{Value::Map{{"node", 1}, {"component", "R_x"}, {"value", 0.0}, {"unit", "kN"}},
                                  Value::Map{{"node", 1}, {"component", "R_y"}, {"value", 8.0}, {"unit", "kN"}},
                                  Value::Map{{"node", 2}, {"component", "R_y"}, {"value", 4.0}, {"unit", "kN"}},
                                  Value::Map{{"node", 2}, {"component", "M"}, {"value", 3.0}, {"unit", "kN\u00b7m"}}}}};
    draw::TkCanvas a(*interp, tk::Widget(".scene.a"));
    const auto names = post::scene::render_structure_scene(a, model, &record, "Overall free-body diagram", true);
    EXPECT_EQ(names.members.at(1), "AB");
    EXPECT_FALSE(interp->call({".scene.a", "find", "all"}).as_strings().empty());
    // The moment reaction's arc is on the canvas with its arrowhead.
    std::size_t arcs = 0;
    for (const std::string& id : interp->call({".scene.a", "find", "all"}).as_strings()) {
        if (interp->call({".scene.a", "type", id}).str() == "arc") ++arcs;
    }
    EXPECT_EQ(arcs, 1u);
    EXPECT_EQ(interp->call({".scene.a", "find", "withtag", "all"}).as_strings().size(), interp->call({".scene.a", "find", "all"}).as_strings().size());

    // A portal's deformed shape: 6 m × 4 m, the beam sways 12 mm right.
    const Value portal = Value::Map{
        {"nodes", Value::Map{{"1", Value::List{0.0, 0.0}}, {"2", Value::List{0.0, 4.0}}, {"3", Value::List{6.0, 4.0}},
                             {"4", Value::List{6.0, 0.0}}}},
        {"members", Value::List{Value::List{1, 1, 2}, Value::List{2, 2, 3}, Value::List{3, 3, 4}}}};
    const Value sway = Value::Map{{"nodal_displacements",
                                   Value::List{Value::Map{{"node", 2}, {"ux", 0.012}, {"uy", -0.001}},
                                               Value::Map{{"node", 3}, {"ux", 0.012}, {"uy", -0.002}}}}};
    draw::TkCanvas b(*interp, tk::Widget(".scene.b"));
    const auto scale = post::scene::render_deformed_shape(b, portal, sway, "Deformed shape");
    EXPECT_NEAR(scale.max_displacement_m, std::hypot(0.012, 0.002), 1e-12);
    shot("7_scenes");
}

}  // namespace
