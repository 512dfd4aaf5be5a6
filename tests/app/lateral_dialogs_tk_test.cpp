// The seismic and wind dialogs driven like a user, by generated events:
// the ribbon buttons following the structure type, the refusals before a
// form opens, the forms' initial values, the dynamic-analysis rule on the
// Project page, calculation errors on the Coefficients page, and the whole
// road on a 2-storey frame: both cases computed with the initial values,
// saved and reopened, analysed.
//
// With QUORVANE_SHOT_DIR set, every page of both forms and the loaded frame
// are saved there as PNGs.
#include "app/lateral_dialogs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/analysis_model.hpp"
#include "app/app.hpp"
#include "app/commands.hpp"
#include "app/default_properties.hpp"
#include "app/lateral_cases.hpp"
#include "draw/store.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/stores.hpp"
#include "model/from_canvas/project_model.hpp"
#include "style/ribbons_tk.hpp"
#include "style/window_chrome_tk.hpp"
#include "support/gui.hpp"
#include "ui_tk/code_load_dialog.hpp"
#include "ui_tk/project_actions.hpp"
#include "utils/test_support.hpp"

namespace tk = platform::tk;
namespace lat = app::lateral;
using app::QuorvaneApp;
using core::Value;
using test_support::pump_until;

namespace {

class LateralDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        logic::reset_stores();
        interp = std::make_unique<tk::Interp>("quorvane-test");
        app::Hooks hooks = app::standard_hooks();
        add_hooks(hooks);
        draw::install_draw_hooks(hooks);
        draw::install_tool_hooks(hooks);
        ui_tk::project_actions::install_project_hooks(hooks);
        lat::install_lateral_hooks(hooks);
        window = std::make_unique<QuorvaneApp>(*interp, std::move(hooks));
        // 1280 x 800, or the whole of a smaller screen.
        const long long sw = interp->call({"winfo", "screenwidth", "."}).as_int();
        const long long sh = interp->call({"winfo", "screenheight", "."}).as_int();
        interp->call({"wm", "geometry", ".",
                      std::to_string(std::min(sw, 1280LL)) + "x" + std::to_string(std::min(sh, 800LL)) + "+0+0"});
        interp->update();
        pump_until(*interp, [&] { return interp->call({"winfo", "width", *window->canvas}).as_int() > 100; });
    }
    void TearDown() override {
        answer = tk::Timer();
        ui_tk::project_actions::reset_prompts();
        window.reset();
        interp.reset();
        logic::reset_stores();
    }

    // The chrome and ribbons, for the fixture that drives the real ribbon.
    virtual void add_hooks(app::Hooks&) {}

    QuorvaneApp& app() { return *window; }
    std::string status() const { return window->status_var ? window->status_var->get() : ""; }
    void shot(const std::string& name) { test_support::screenshot(*interp, name, 150); }
    std::string cget(const tk::Widget& w, const char* option) { return interp->call({w, "cget", option}).str(); }

    // ---- drawing ----
    void segment(double x0, double y0, double x1, double y1) {
        draw::DrawingStore& dg = *app().dg;
        auto joint = [&](double x, double y) {
            for (const auto& n : dg.nodes) {
                if (n.x == x && n.y == y) return;
            }
            dg.add_node_direct(x, y);
        };
        dg.append_member_direct(x0, y0, x1, y1);
        joint(x0, y0);
        joint(x1, y1);
    }
    std::int64_t joint_at(double x, double y) {
        for (const auto& n : app().dg->nodes) {
            if (n.x == x && n.y == y) return n.id;
        }
        ADD_FAILURE() << "no joint at " << x << "," << y;
        return 0;
    }
    void clear_drawing() { app().dg = std::make_shared<draw::DrawingStore>(); }
    // One bay of 6 m, two storeys of 3 m, fixed bases (drawing axes: +Y down),
    // placed where the start view shows it.
    void draw_frame() {
        clear_drawing();
        const double x = 10, y = 22;
        for (double s : {0.0, 3.0}) {
            segment(x, y - s, x, y - s - 3);
            segment(x + 6, y - s, x + 6, y - s - 3);
        }
        segment(x, y - 3, x + 6, y - 3);
        segment(x, y - 6, x + 6, y - 6);
        app().dg->supports = {{joint_at(x, y), "Fixed", 90.0}, {joint_at(x + 6, y), "Fixed", 90.0}};
        app::apply_default_properties(app().dg.get(), "frame", "steel");
        redraw();
    }
    void redraw() {
        if (app().hooks.view.redraw) app().hooks.view.redraw(app());
        interp->update();
    }

    // ---- the forms ----
    ui_tk::CodeLoadDialog* form(std::string_view title) {
        interp->update();
        const auto w = test_support::mapped_window_titled(*interp, std::string(title));
        if (!w) return nullptr;
        // Only the code-load forms carry these titles.
        return static_cast<ui_tk::CodeLoadDialog*>(app().dialogs().find(w->path()));
    }
    // The widget in column 1 of the row whose label (or check box) reads `label`.
    tk::Widget row_widget(ui_tk::CodeLoadDialog& f, const std::string& tab, const std::string& label) {
        const tk::Widget page = f.tab(tab);
        for (const std::string& c : interp->call({"winfo", "children", page}).as_strings()) {
            const tk::Widget w(c);
            const std::string cls = interp->call({"winfo", "class", w}).str();
            if ((cls != "Label" && cls != "Checkbutton") || cget(w, "-text") != label) continue;
            if (cls == "Checkbutton") return w;
            const auto row = interp->call({"grid", "info", w}).as_strings();
            for (std::size_t i = 0; i + 1 < row.size(); i += 2) {
                if (row[i] == "-row") {
                    return tk::Widget(
                        interp->call({"grid", "slaves", page, "-row", row[i + 1], "-column", 1}).as_strings().at(0));
                }
            }
        }
        ADD_FAILURE() << "no row " << label << " on " << tab;
        return page;
    }
    std::string value_of(const tk::Widget& w) { return interp->call({w, "get"}).str(); }
    void type(const tk::Widget& entry, const std::string& text) {
        interp->call({"focus", "-force", entry});
        interp->call({entry, "delete", 0, "end"});
        interp->call({entry, "insert", 0, text});
        interp->call({"event", "generate", entry, "<KeyRelease-a>"});
        interp->update();
    }
    void click(const tk::Widget& w) {
        interp->call({"event", "generate", w, "<Enter>"});
        interp->call({"event", "generate", w, "<Button-1>", "-x", 4, "-y", 4});
        if (interp->exists(w)) interp->call({"event", "generate", w, "<ButtonRelease-1>", "-x", 4, "-y", 4});
        interp->update();
    }
    // Return in a field: runs the form's action on the press; the release follows.
    void press_return(const tk::Widget& entry) {
        interp->call({"focus", "-force", entry});
        interp->update();
        interp->call({"event", "generate", entry, "<KeyPress-Return>"});
        if (interp->exists(entry)) interp->call({"event", "generate", entry, "<KeyRelease-Return>"});
        interp->update();
    }
    std::string page_shown(ui_tk::CodeLoadDialog& f) { return interp->call({f.book(), "select"}).str(); }
    void show_page(ui_tk::CodeLoadDialog& f, const std::string& tab) {
        interp->call({f.book(), "select", f.tab(tab)});
        interp->update();
    }
    // The level table's value entries of a page.
    std::vector<tk::Widget> level_entries(ui_tk::CodeLoadDialog& f, const std::string& tab) {
        std::vector<tk::Widget> out;
        const tk::Widget table = f.tab(tab).child("holder").child("canvas").child("table");
        for (int r = 1; interp->exists(table.child("value" + std::to_string(r))); ++r) {
            out.push_back(table.child("value" + std::to_string(r)));
        }
        return out;
    }

    // Answers the next message box (Escape) once it shows, noting its
    // title and the texts of its labels.
    void answer_box() {
        answer = interp->after(30, [this] {
            for (const std::string& child : interp->call({"winfo", "children", "."}).as_strings()) {
                const tk::Widget w(child);
                if (child.rfind(".dialog", 0) != 0 || !interp->call({"winfo", "ismapped", w}).as_bool()) continue;
                box_seen = interp->call({"wm", "title", w}).str();
                for (const std::string& d : test_support::descendants(*interp, child)) {
                    if (interp->call({"winfo", "class", tk::Widget(d)}).str() == "Label") {
                        box_seen += "|" + cget(tk::Widget(d), "-text");
                    }
                }
                interp->call({"focus", "-force", w});
                interp->call({"event", "generate", w, "<Escape>"});
                return;
            }
            answer_box();
        });
    }

    static logic::LoadPtr load(std::int64_t id) {
        const auto& loads = logic::stores().loads;
        return loads.contains(id) ? loads.at(id) : nullptr;
    }
    const Value& stored(const std::string& name) { return app().loads.lateral_load_cases->get(name); }
    std::vector<std::int64_t> ints(const Value& list) {
        std::vector<std::int64_t> out;
        for (const Value& v : list.as_list()) out.push_back(v.as_int());
        return out;
    }

    test_support::PrivateFolders folders;
    std::unique_ptr<tk::Interp> interp;
    std::unique_ptr<QuorvaneApp> window;
    tk::Timer answer;
    std::string box_seen;
};

// The whole window: chrome, ribbon pages, workspace.
class LateralDialogsOnTheRibbon : public LateralDialogs {
protected:
    void add_hooks(app::Hooks& hooks) override {
        style::style::install_chrome_hooks(hooks);
        style::style::install_ribbon_hooks(hooks);
    }
    // Shows the "Create Loads" page, built on its first show.
    void show_loads_page() {
        ASSERT_TRUE(app().select_ribbon_page("Create Loads"));
        ASSERT_TRUE(pump_until(*interp, [&] { return app().ribbon_widgets.lateral_wind_button.has_value(); }));
        redraw();
    }
};

}  // namespace

// The seismic button is offered for a frame, the wind button for a frame
// or a truss; the refresh runs in every redraw; a button not yet built or
// already gone is skipped.  The ribbon's commands open the dialogs.
TEST_F(LateralDialogs, RibbonButtonStatesFollowTheStructureType) {
    app().ribbon_widgets.lateral_seismic_button.reset();
    app().ribbon_widgets.lateral_wind_button.reset();
    app().hooks.lateral.refresh_lateral_load_tool_buttons(app());  // no buttons yet: nothing to do
    const tk::Widget seismic(".seismic_button"), wind(".wind_button");
    interp->call({"button", seismic, "-text", "Seismic"});
    interp->call({"button", wind, "-text", "Wind"});
    app().ribbon_widgets.lateral_seismic_button = seismic;
    app().ribbon_widgets.lateral_wind_button = wind;

    struct Case {
        const char* what;
        std::function<void()> draw;
        const char* seismic;
        const char* wind;
    };
    const Case cases[] = {
        {"empty drawing", [] {}, "disabled", "disabled"},
        {"a single beam", [this] { segment(0, 0, 6, 0); }, "disabled", "disabled"},
        {"a portal", [this] {
             segment(0, 0, 0, -3);
             segment(6, 0, 6, -3);
             segment(0, -3, 6, -3);
         }, "normal", "normal"},
        {"a template truss", [this] {
             segment(0, 0, 6, 0);
             segment(0, 0, 3, -2);
             segment(3, -2, 6, 0);
             segment(3, -2, 3, 0);
             app().dg->member_roles = {{1, "bottom"}, {2, "top"}, {3, "top"}, {4, "web"}};
         }, "disabled", "normal"},
        {"a portal marked as truss members", [this] {
             segment(0, 0, 0, -3);
             segment(0, -3, 6, -3);
             app().dg->member_roles = {{1, "truss"}, {2, "truss"}};
         }, "normal", "normal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_drawing();
        c.draw();
        redraw();  // the view's redraw refreshes the buttons
        EXPECT_EQ(cget(seismic, "-state"), c.seismic);
        EXPECT_EQ(cget(wind, "-state"), c.wind);
    }
    // A gone button is skipped; the other one still follows.
    interp->call({"destroy", seismic});
    clear_drawing();
    redraw();
    EXPECT_EQ(cget(wind, "-state"), "disabled");

    // The ribbon's slots open the forms.
    draw_frame();
    app().hooks.ribbon_commands.open_wind_load_dialog(app());
    ui_tk::CodeLoadDialog* f = form(lat::WIND_TITLE);
    ASSERT_TRUE(f);
    f->close();
    app().hooks.ribbon_commands.open_seismic_load_dialog(app());
    EXPECT_TRUE(form(lat::SEISMIC_TITLE));
}

// Before a form opens: the structure type word and the drawn levels; the
// message box is owned by the root window and no form opens.
TEST_F(LateralDialogs, RefusalsBeforeAFormOpens) {
    struct Case {
        const char* what;
        std::function<void()> draw;
        bool seismic;
        std::string title;
        std::string message;
    };
    const Case cases[] = {
        {"nothing drawn, seismic", [] {}, true, "Compute Seismic", std::string(lat::SEISMIC_FRAME_ONLY)},
        {"nothing drawn, wind", [] {}, false, "Compute Wind", std::string(lat::WIND_FRAME_OR_TRUSS)},
        {"a truss, seismic", [this] {
             segment(0, 0, 6, 0);
             segment(0, 0, 3, -2);
             segment(3, -2, 6, 0);
             app().dg->member_roles = {{1, "bottom"}, {2, "top"}, {3, "top"}};
         }, true, "Compute Seismic", std::string(lat::SEISMIC_FRAME_ONLY)},
        {"a frame without joints, wind", [this] {
             app().dg->append_member_direct(0, 0, 0, -3);
             app().dg->append_member_direct(0, -3, 6, -3);
         }, false, "Compute Wind", std::string(lat::NO_JOINTS)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_drawing();
        c.draw();
        box_seen.clear();
        answer_box();
        if (c.seismic) {
            lat::open_seismic_dialog(app());
        } else {
            lat::open_wind_dialog(app());
        }
        EXPECT_EQ(box_seen.substr(0, box_seen.find('|')), c.title);
        EXPECT_NE(box_seen.find("|" + c.message), std::string::npos) << box_seen;
        EXPECT_FALSE(form(lat::SEISMIC_TITLE));
        EXPECT_FALSE(form(lat::WIND_TITLE));
    }
}

// The seismic form's pages and initial values, then the initial values
// computed and applied: 25 kN by the V_upper cap, 8.333 and 16.667 kN at
// the levels, half at each joint.
TEST_F(LateralDialogs, SeismicFormDefaultsComputeAndApply) {
    draw_frame();
    lat::open_seismic_dialog(app());
    ui_tk::CodeLoadDialog* f = form(lat::SEISMIC_TITLE);
    ASSERT_TRUE(f);
    EXPECT_EQ(page_shown(*f), f->tab("Project").path());
    EXPECT_EQ(interp->call({"focus"}).str(), row_widget(*f, "Project", "Project location").path());
    EXPECT_EQ(value_of(row_widget(*f, "Project", "Load direction")), "right");
    EXPECT_EQ(value_of(row_widget(*f, "Project", "2-D model assumption")), "Entire building represented by this frame");
    EXPECT_EQ(interp->call({row_widget(*f, "Project", "2-D model assumption"), "cget", "-values"}).as_strings(),
              (std::vector<std::string>{"Entire building represented by this frame",
                                        "One frame line \u2014 user-defined share"}));
    const std::pair<const char*, const char*> coefficients[] = {
        {"Importance, I", "1.0"}, {"Zone factor, Z", "0.4"}, {"Near-source Na", "1.0"}, {"Near-source Nv", "1.0"},
        {"Ca", "0.4"}, {"Cv", "0.4"}, {"Response factor, R", "8.0"}, {"Period coefficient, Ct", "0.035"},
        {"Frame share, alpha", "1.0"}};
    for (const auto& [label, initial] : coefficients) {
        EXPECT_EQ(value_of(row_widget(*f, "Coefficients", label)), initial) << label;
    }
    const auto weights = level_entries(*f, "Floor Weights");
    ASSERT_EQ(weights.size(), 2u);
    const tk::Widget table = f->tab("Floor Weights").child("holder").child("canvas").child("table");
    EXPECT_EQ(cget(table.child("name1"), "-text"), "Level 1");
    EXPECT_EQ(cget(table.child("elevation1"), "-text"), "3");
    EXPECT_EQ(cget(table.child("name2"), "-text"), "Roof");
    EXPECT_EQ(cget(table.child("elevation2"), "-text"), "6");
    EXPECT_EQ(value_of(weights[0]), "100");
    EXPECT_EQ(value_of(weights[1]), "100");

    press_return(row_widget(*f, "Project", "Project location"));
    EXPECT_FALSE(form(lat::SEISMIC_TITLE));
    EXPECT_EQ(status(), "Computed and applied 4 NSCP seismic lateral load(s) to the frame.");
    const Value& c = stored("seismic");
    EXPECT_NEAR(c.get("period_s").as_number(), 0.035 * std::pow(6.0, 0.75), 1e-12);
    EXPECT_NEAR(c.get("base_shear_kN").as_number(), 25.0, 1e-9);  // 2.5·0.4·200/8
    EXPECT_EQ(c.get("governing").as_text(), "V_upper cap");
    EXPECT_NEAR(c.get("overturning_kNm").as_number(), 125.0, 1e-9);
    EXPECT_EQ(c.get("model_assumption").as_text(),
              "This plane frame represents the complete lateral-force-resisting system.");
    const Value& data = c.get("data");
    std::vector<std::string> keys;
    for (const auto& [k, v] : data.as_map()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"importance_factor", "zone_factor_z", "near_source_na", "near_source_nv",
                                              "ca", "cv", "response_factor_r", "ct", "frame_share", "height_hn_m",
                                              "location", "occupancy", "system", "soil", "representation",
                                              "dynamic_required", "educational_only"}));
    EXPECT_EQ(data.get("height_hn_m").as_number(), 6.0);
    EXPECT_EQ(data.get("ct").as_text(), "0.035");
    EXPECT_FALSE(data.get("dynamic_required").as_bool());
    EXPECT_EQ(c.get("weight_kN").as_number(), 200.0);
    const std::vector<std::int64_t> level1 = {joint_at(10, 19), joint_at(16, 19)};
    const std::vector<std::int64_t> roof = {joint_at(10, 16), joint_at(16, 16)};
    EXPECT_EQ(ints(c.get("levels").at(0).get("node_ids")), level1);
    EXPECT_EQ(ints(c.get("levels").at(1).get("node_ids")), roof);
    const auto ids = ints(c.get("load_ids"));
    ASSERT_EQ(ids.size(), 4u);
    const double expected[] = {25.0 / 6, 25.0 / 6, 50.0 / 6, 50.0 / 6};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto placed = load(ids[i]);
        ASSERT_TRUE(placed);
        EXPECT_NEAR(*placed->P_kN, expected[i], 1e-9);
        EXPECT_EQ(placed->axis_dir, "right");
        EXPECT_EQ(placed->category, "Seismic");
    }

    // A new opening shows the initial values again; computing again
    // replaces the loads instead of adding to them.
    lat::open_seismic_dialog(app());
    f = form(lat::SEISMIC_TITLE);
    ASSERT_TRUE(f);
    EXPECT_EQ(value_of(row_widget(*f, "Coefficients", "Frame share, alpha")), "1.0");
    type(row_widget(*f, "Coefficients", "Frame share, alpha"), " 0,5 ");
    type(level_entries(*f, "Floor Weights").at(1), "50,0");
    interp->call({row_widget(*f, "Project", "Load direction"), "set", "left"});
    interp->call(
        {row_widget(*f, "Project", "2-D model assumption"), "set", "One frame line \u2014 user-defined share"});
    click(*f->primary_button());
    EXPECT_FALSE(form(lat::SEISMIC_TITLE));
    EXPECT_EQ(logic::list_loads().size(), 8u);  // 4 definitions + 4 placed copies
    const Value& again = stored("seismic");
    EXPECT_EQ(again.get("data").get("frame_share").as_text(), "0.5");
    EXPECT_EQ(again.get("weight_kN").as_number(), 150.0);
    // W 150: V = V_upper 2.5·0.4·150/8 = 18.75; level 1 takes 100·3/(100·3 + 50·6) = 1/2 of it, then half of
    // that for the frame, shared by two joints.
    EXPECT_NEAR(again.get("frame_base_shear_kN").as_number(), 9.375, 1e-9);
    EXPECT_EQ(again.get("model_assumption").as_text(),
              "User-defined frame share is applied; plan torsion is not evaluated.");
    EXPECT_EQ(again.get("direction").as_text(), "left");
    for (const std::int64_t id : ints(again.get("load_ids"))) {
        const auto placed = load(id);
        ASSERT_TRUE(placed);
        EXPECT_EQ(placed->axis_dir, "left");
        EXPECT_NEAR(*placed->P_kN, 18.75 / 2 / 2 / 2, 1e-9);
    }
}

// Ticking "NSCP requires dynamic analysis" alone stops the calculation on
// the Project page, before any input is read; with the demonstration box
// as well it runs, and both flags are kept.
TEST_F(LateralDialogs, DynamicAnalysisRuleOnTheProjectPage) {
    draw_frame();
    lat::open_seismic_dialog(app());
    ui_tk::CodeLoadDialog* f = form(lat::SEISMIC_TITLE);
    ASSERT_TRUE(f);
    type(row_widget(*f, "Coefficients", "Ca"), "not a number");
    show_page(*f, "Coefficients");
    click(row_widget(*f, "Project", "NSCP requires dynamic analysis"));
    press_return(row_widget(*f, "Coefficients", "Cv"));
    EXPECT_EQ(f->error_var().get(), lat::DYNAMIC_REQUIRED);
    EXPECT_EQ(page_shown(*f), f->tab("Project").path());
    EXPECT_FALSE(app().loads.lateral_load_cases);
    shot("lateral_seismic_dynamic_required");

    click(row_widget(*f, "Project", "Educational demonstration only (required if dynamic)"));
    press_return(row_widget(*f, "Project", "Soil profile type"));
    EXPECT_EQ(f->error_var().get(), "Ca: enter a number.");  // now the inputs are read
    EXPECT_EQ(page_shown(*f), f->tab("Coefficients").path());
    type(row_widget(*f, "Coefficients", "Ca"), "0.4");
    EXPECT_EQ(f->error_var().get(), "");
    type(row_widget(*f, "Project", "Soil profile type"), " SD ");
    press_return(row_widget(*f, "Coefficients", "Ca"));
    ASSERT_FALSE(form(lat::SEISMIC_TITLE));
    const Value& data = stored("seismic").get("data");
    EXPECT_TRUE(data.get("dynamic_required").as_bool());
    EXPECT_TRUE(data.get("educational_only").as_bool());
    EXPECT_EQ(data.get("soil").as_text(), " SD ");  // project texts as typed
}

// A calculation error stays in the form's error line with the
// Coefficients page brought forward, whatever page the bad value is on;
// nothing on the drawing changes and the typed values stay.
TEST_F(LateralDialogs, CalculationErrorsShowOnTheCoefficientsPage) {
    draw_frame();
    struct Case {
        const char* what;
        bool seismic;
        const char* tab;
        const char* label;  // a row label, or "" for the first level entry
        const char* typed;
        const char* message;
    };
    const Case cases[] = {
        {"frame share above 1", true, "Coefficients", "Frame share, alpha", "1,5",
         "Frame share must be between 0 and 1."},
        {"NaN", true, "Coefficients", "Ca", "nan", "Ca: enter a number."},
        {"infinity", true, "Coefficients", "Response factor, R", "inf", "Response factor, R: enter a number."},
        {"R past any structure", true, "Coefficients", "Response factor, R", "1e300",
         "Response factor, R: must be 100 or less."},
        {"R of -0", true, "Coefficients", "Response factor, R", "-0", "Response factor, R: must be greater than 0."},
        {"thousands separator", true, "Coefficients", "Cv", "1,000.5", "Cv: enter a number."},
        {"negative weight", true, "Floor Weights", "", "-1", "Weight w (kN) of Level 1: must be at least 0."},
        {"weight past any structure", true, "Floor Weights", "", "1e300",
         "Weight w (kN) of Level 1: must be 10000000 kN or less."},
        {"zero period", true, "Coefficients", "Period coefficient, Ct", "0",
         "The computed period must be greater than zero."},
        {"Kz of zero", false, "Level Kz", "", "0", "Every Kz coefficient must be greater than zero."},
        {"wind NaN", false, "Coefficients", "Gust factor G", "NaN", "Gust factor G: enter a number."},
        {"wind speed past any structure", false, "Coefficients", "Basic wind speed V (kph)", "1e300",
         "Basic wind speed V (kph): must be 1000 kph or less."},
        {"tributary width 0", false, "Coefficients", "Frame tributary width (m)", "0",
         "Frame tributary width (m): must be greater than 0."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.seismic) {
            lat::open_seismic_dialog(app());
        } else {
            lat::open_wind_dialog(app());
        }
        ui_tk::CodeLoadDialog* f = form(c.seismic ? lat::SEISMIC_TITLE : lat::WIND_TITLE);
        ASSERT_TRUE(f);
        show_page(*f, c.tab);
        const tk::Widget entry = *c.label ? row_widget(*f, c.tab, c.label) : level_entries(*f, c.tab).at(0);
        type(entry, c.typed);
        press_return(entry);
        EXPECT_EQ(f->error_var().get(), c.message);
        EXPECT_EQ(page_shown(*f), f->tab("Coefficients").path());
        if (std::string_view(c.what).ends_with("past any structure")) shot("lateral_refused_" + std::string(c.typed));
        EXPECT_EQ(value_of(entry), c.typed);
        EXPECT_FALSE(app().loads.lateral_load_cases);
        EXPECT_TRUE(logic::list_loads().empty());
        f->close();
        interp->update();
    }
}

// Wind on a truss: only "top_chord_joints" is offered, and the status line
// names the truss.
TEST_F(LateralDialogs, WindOnATrussAppliesAtTheTopChord) {
    clear_drawing();
    segment(0, 0, 8, 0);
    segment(0, 0, 4, -3);
    segment(4, -3, 8, 0);
    segment(4, -3, 4, 0);
    app().dg->member_roles = {{1, "bottom"}, {2, "top"}, {3, "top"}, {4, "web"}};
    redraw();
    lat::open_wind_dialog(app());
    ui_tk::CodeLoadDialog* f = form(lat::WIND_TITLE);
    ASSERT_TRUE(f);
    const tk::Widget apply_as = row_widget(*f, "Project", "Apply as");
    EXPECT_EQ(value_of(apply_as), "top_chord_joints");
    EXPECT_EQ(interp->call({apply_as, "cget", "-values"}).as_strings(), std::vector<std::string>{"top_chord_joints"});
    click(*f->primary_button());
    EXPECT_FALSE(form(lat::WIND_TITLE));
    EXPECT_EQ(status(), "Computed and applied 1 NSCP wind load(s) to the truss.");
    EXPECT_EQ(stored("wind").get("application").as_text(), "top_chord_joints");
}

// The whole road on the 2-storey frame: both forms with their initial
// values, the loads placed, both cases kept through save and open, and the
// analysis: the symmetric frame takes half of 25 kN + 12.39906 kN at each
// base.
TEST_F(LateralDialogsOnTheRibbon, BothCasesOnTheFrameSurviveSaveAndOpenAndAnalyse) {
    show_loads_page();
    const tk::Widget seismic_button = *app().ribbon_widgets.lateral_seismic_button;
    const tk::Widget wind_button = *app().ribbon_widgets.lateral_wind_button;
    EXPECT_EQ(cget(seismic_button, "-state"), "disabled");  // nothing drawn yet
    EXPECT_EQ(cget(wind_button, "-state"), "disabled");
    draw_frame();
    EXPECT_EQ(cget(seismic_button, "-state"), "normal");
    EXPECT_EQ(cget(wind_button, "-state"), "normal");
    shot("lateral_0_frame");

    click(seismic_button);
    ui_tk::CodeLoadDialog* f = form(lat::SEISMIC_TITLE);
    ASSERT_TRUE(f);
    for (const char* tab : {"Project", "Coefficients", "Floor Weights"}) {
        show_page(*f, tab);
        shot(std::string("lateral_seismic_") + tab);
    }
    click(*f->primary_button());
    ASSERT_FALSE(form(lat::SEISMIC_TITLE)) << f->error_var().get();

    click(wind_button);
    f = form(lat::WIND_TITLE);
    ASSERT_TRUE(f);
    EXPECT_EQ(interp->call({row_widget(*f, "Project", "Apply as"), "cget", "-values"}).as_strings(),
              (std::vector<std::string>{"columns", "floor_forces"}));
    const std::pair<const char*, const char*> initial[] = {
        {"Exposure category", "C"}, {"Enclosure classification", "Enclosed"}, {"Roof shape", "Flat"},
        {"Roof slope (degrees)", "0"}, {"Wind direction", "right"}, {"Apply as", "columns"}};
    for (const auto& [label, value] : initial) EXPECT_EQ(value_of(row_widget(*f, "Project", label)), value) << label;
    for (const char* tab : {"Project", "Coefficients", "Level Kz"}) {
        show_page(*f, tab);
        shot(std::string("lateral_wind_") + tab);
    }
    press_return(row_widget(*f, "Coefficients", "Gust factor G"));
    ASSERT_FALSE(form(lat::WIND_TITLE)) << f->error_var().get();
    EXPECT_EQ(status(), "Computed and applied 4 NSCP wind load(s) to the frame.");
    // 0.613·(200/3.6)²·0.85/1000 = 1.608179 kPa; net 0.85·1.3·q + 0.18·q = 2.066510 kPa
    // over 3 m of 1 m width: 6.19953 kN per level, 1.033255 kN/m on each 3 m column.
    const Value& wind = stored("wind");
    EXPECT_NEAR(wind.get("total_force_kN").as_number(), 12.39906, 5e-6);
    for (const std::int64_t id : ints(wind.get("load_ids"))) {
        const auto placed = load(id);
        ASSERT_TRUE(placed);
        EXPECT_EQ(placed->type, "udl");
        EXPECT_NEAR(*placed->w_kNpm, 1.033255, 5e-7);
        EXPECT_EQ(placed->category, "Wind");
    }
    redraw();
    shot("lateral_1_both_cases_drawn");

    // Save, start afresh, open: both cases and their loads come back.
    utils_test::ScratchDir scratch;
    const std::string path = (scratch.path() / "frame.qvproj").string();
    auto& prompts = ui_tk::project_actions::prompts();
    prompts.ask_save_file = [path](QuorvaneApp&, const Value&) { return path; };
    prompts.ask_yes_no_cancel = [](QuorvaneApp&, const std::string&, const std::string&) {
        return std::optional<bool>(false);
    };
    prompts.show = [](QuorvaneApp&, const std::string& kind, const std::string& title, const std::string& text) {
        ADD_FAILURE() << kind << " " << title << ": " << text;
    };
    const Value before = *app().loads.lateral_load_cases;
    ASSERT_TRUE(ui_tk::project_actions::save_as(app()));
    ui_tk::project_actions::new_project(app());
    EXPECT_FALSE(app().loads.lateral_load_cases && core::truthy(*app().loads.lateral_load_cases));
    EXPECT_TRUE(logic::list_loads().empty());
    ASSERT_TRUE(ui_tk::project_actions::open_path(app(), path));
    ASSERT_TRUE(app().loads.lateral_load_cases);
    EXPECT_EQ(*app().loads.lateral_load_cases, before);
    EXPECT_EQ(logic::list_loads().size(), 16u);
    for (const char* name : {"seismic", "wind"}) {
        for (const std::int64_t id : ints(stored(name).get("load_ids"))) EXPECT_TRUE(load(id)) << id;
    }
    redraw();
    shot("lateral_2_reopened");

    const auto dict = app::analysis_model(app());
    const auto model = model::from_canvas::structural_model(dict, *app().dg, logic::member_property_assignments(),
                                                            app::truss_analysis_scope(app()).is_scope);
    const auto result = app::commands::run_analysis(*model, "direct_stiffness");
    ASSERT_TRUE(result->ok) << result->message;
    for (const double x : {10.0, 16.0}) {
        EXPECT_NEAR(result->reaction(static_cast<int>(joint_at(x, 22)), "Rx"), -18.6995, 5e-5) << x;
    }
}
