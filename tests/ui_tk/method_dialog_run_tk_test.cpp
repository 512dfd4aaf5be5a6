// The analysis run from a drawing in the store to the solution held on the
// main window: the model bridge, the classification and `run_and_show`,
// with the message boxes and the document build behind the run's seams.
#include "ui_tk/method_dialog.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/commands.hpp"
#include "core/errors.hpp"
#include "draw/store.hpp"
#include "draw/view_tk.hpp"
#include "logic/section_store.hpp"
#include "logic/session.hpp"
#include "logic/stores.hpp"
#include "support/drawing_window.hpp"
#include "support/gui.hpp"
#include "support/method_dialog_window.hpp"
#include "support/stores.hpp"
#include "ui_tk/bridge.hpp"
#include "ui_tk/method_dialog_run.hpp"
#include "ui_tk/solution_viewer_tk.hpp"
#include "units.hpp"

namespace tk = platform::tk;
namespace md = ui_tk::method_dialog;
using app::QuorvaneApp;
using core::Value;

namespace {

// One message box the run would have shown, with the root's cursor at the
// time it was up.
struct Box {
    std::string title, text, cursor;
};

// A main window with the drawing hooks alone, at the size Tk gives it.
class RunTest : public test_support::DrawingWindowTest {
protected:
    RunTest() : DrawingWindowTest("", false) {}

    void SetUp() override {
        DrawingWindowTest::SetUp();
        auto& s = md::detail::run_seams();
        s.show_info = [this](QuorvaneApp&, const std::string& title, const std::string& text) {
            infos.push_back({title, text, cursor()});
        };
        s.show_error = [this](QuorvaneApp&, const std::string& title, const std::string& text) {
            errors.push_back({title, text, cursor()});
        };
    }
    void TearDown() override {
        EXPECT_TRUE(ui_tk::shutdown_layout_workers(std::chrono::seconds(60)));  // no layout outlives the test
        md::detail::reset_run_seams();
        DrawingWindowTest::TearDown();
        units::set_system("SI");
    }

    std::string cursor() { return interp->call({".", "cget", "-cursor"}).str(); }
    std::string log_text() const {
        std::ifstream in(folders.path() / "logs" / std::string(utils::applog::LOG_FILE_NAME));
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    static void steel_section(const std::vector<std::int64_t>& members) { test_support::steel_i_section(members); }

    // A horizontal beam of `length` m on two joints: supports at A (0) and B.
    void draw_beam(double length, const std::string& a_type, const std::string& b_type) {
        draw::DrawingStore& dg = draw::store(*window);
        dg.add_node_direct(0.0, 0.0);
        dg.add_node_direct(length, 0.0);
        dg.append_member_direct(0.0, 0.0, length, 0.0);
        dg.supports.push_back({1, a_type, 90.0});
        if (!b_type.empty()) dg.supports.push_back({2, b_type, 90.0});
    }

    // Places a copy of a downward load definition on member 1.
    static logic::LoadPtr place(const std::shared_ptr<logic::Load>& definition,
                                const std::function<void(logic::Load&)>& position) {
        logic::save_load(definition);
        auto copy = logic::copy_load_for_application(*definition);
        position(*copy);
        logic::apply_load_to_member(1, copy);
        return copy;
    }

    // Propped cantilever: fixed at A, roller at B, 8 m, 10 kN/m downward.
    void propped_cantilever() {
        draw_beam(8.0, "Fixed", "Roller");
        steel_section({1});
        auto udl = std::make_shared<logic::Load>(0, "udl", "member");
        udl->w_kNpm = 10.0;
        place(udl, [](logic::Load& l) {
            l.start = 0.0;
            l.end = 8.0;
        });
    }

    // Simply supported 6 m beam, 12 kN downward at 2 m from A.
    void simple_beam() {
        draw_beam(6.0, "Hinge", "Roller");
        auto point = std::make_shared<logic::Load>(0, "point", "member");
        point->P_kN = 12.0;
        place(point, [](logic::Load& l) { l.x = 2.0; });
    }

    // The drawing's model and classification, as the method dialog takes them.
    std::pair<model::structure::ModelPtr, engine::types::ClassificationPtr> model_now() {
        auto m = ui_tk::bridge::build_structural_model(*window);
        return {m, app::commands::classify(*m)};
    }

    // One run, to its end: the outcome is handed over from the event loop.
    void run(const std::string& code, const std::optional<std::string>& dcode = std::nullopt) {
        auto [m, cls] = model_now();
        md::run_and_show(*window, m, cls, code, dcode);
        ASSERT_TRUE(test_support::wait_for_run(*interp, *window));
    }

    test_support::PrivateFolders folders;
    std::vector<Box> infos, errors;
};

}  // namespace

// ---------------------------------------------------------------------------
// Texts and records

TEST(RunTexts, CaseRecordKeys) {
    const Value named = Value::Map{{"name", "1.2D+1.6L"}, {"formula", "1.2 D + 1.6 L"}, {"loads", Value::List{}}};
    const Value nameless = Value::Map{{"loads", Value::List{}}};
    const Value blank = Value::Map{{"name", ""}, {"formula", ""}};
    const Value empty = Value::Map{};
    struct Case {
        const char* what;
        bool show_only;
        const Value* active;
        Value expected;
    };
    const Case cases[] = {
        {"display off, combination active", false, &named, Value::Map{{"load_case_type", "Basic loads"}}},
        {"display on, no combination", true, nullptr, Value::Map{{"load_case_type", "Basic loads"}}},
        {"display on, empty combination", true, &empty, Value::Map{{"load_case_type", "Basic loads"}}},
        {"display on, named", true, &named,
         Value::Map{{"load_case_type", "Load combination"},
                    {"load_combination_name", "1.2D+1.6L"},
                    {"load_combination_formula", "1.2 D + 1.6 L"}}},
        {"display on, no name or formula: case name and one em dash", true, &nameless,
         Value::Map{{"load_case_type", "Load combination"},
                    {"load_combination_name", "Case X"},
                    {"load_combination_formula", "\u2014"}}},
        {"display on, empty name and formula", true, &blank,
         Value::Map{{"load_case_type", "Load combination"},
                    {"load_combination_name", "Case X"},
                    {"load_combination_formula", "\u2014"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Value got = md::detail::case_record(c.show_only, c.active, "Case X");
        EXPECT_EQ(got.as_map(), c.expected.as_map());
        // The keys in this order (the result tables read them so).
        std::vector<std::string> keys, want;
        for (const auto& [k, v] : got.as_map()) keys.push_back(k);
        for (const auto& [k, v] : c.expected.as_map()) want.push_back(k);
        EXPECT_EQ(keys, want);
    }
}

TEST(RunTexts, FailureLogLine) {
    EXPECT_EQ(md::detail::failure_log_text("force_method", std::nullopt),
              "Analysis run failed (method=force_method, deflection=None)");
    EXPECT_EQ(md::detail::failure_log_text("direct_stiffness", std::string("virtual_work")),
              "Analysis run failed (method=direct_stiffness, deflection=virtual_work)");
}

// ---------------------------------------------------------------------------
// Runs from a drawing

// Propped cantilever, L = 8 m, w = 10 kN/m, by direct stiffness:
// R_A = 5wL/8 = 50 kN, R_B = 3wL/8 = 30 kN, M_A = wL²/8 = 80 kN·m (counter-
// clockwise on the beam).
TEST_F(RunTest, ProppedCantileverByDirectStiffness) {
    propped_cantilever();
    auto [m, cls] = model_now();
    ASSERT_TRUE(m->input_issues().empty());
    md::run_and_show(*window, m, cls, "direct_stiffness", std::nullopt);
    ASSERT_TRUE(test_support::wait_for_run(*interp, *window));

    EXPECT_TRUE(infos.empty());
    EXPECT_TRUE(errors.empty());
    const auto& s = window->analysis;
    ASSERT_TRUE(s.v1_result);
    EXPECT_EQ(s.v1_model, m);
    EXPECT_EQ(s.v1_cls, cls);
    ASSERT_TRUE(s.v1_document);
    EXPECT_NEAR(s.v1_result->reaction(1, "Ry"), 50.0, 1e-6);
    EXPECT_NEAR(s.v1_result->reaction(2, "Rn"), 30.0, 1e-6);
    EXPECT_NEAR(s.v1_result->reaction(1, "Mz"), 80.0, 1e-6);
    EXPECT_NEAR(s.v1_result->reaction(1, "Rx"), 0.0, 1e-9);
    EXPECT_EQ(s.v1_result->record.get("load_case_type").as_text(), "Basic loads");
    EXPECT_FALSE(s.v1_result->record.contains("load_combination_name"));
    EXPECT_EQ(s.v1_model_fingerprint, app::commands::model_fingerprint(*m));
    ASSERT_TRUE(s.analysis_result);
    EXPECT_TRUE(s.analysis_result->ok);
    EXPECT_TRUE(s.analysis_result->v1);
    EXPECT_EQ(s.analysis_result->message, "Analysis complete");
    EXPECT_EQ(cursor(), "");
    // No results view yet: the shell's "Not implemented".
    EXPECT_EQ(status(), "Not implemented");
}

// Simply supported beam, L = 6 m, P = 12 kN at a = 2 m from A:
// R_A = P(L − a)/L = 8 kN, R_B = Pa/L = 4 kN.  Two runs in a row are two
// results with two run numbers, and the results view opens each time.
TEST_F(RunTest, SimpleBeamByClassicalEquilibriumTwice) {
    simple_beam();
    int views = 0;
    window->hooks.analysis.open_results_view = [&](QuorvaneApp& a, std::optional<tk::Widget> parent) {
        EXPECT_FALSE(parent.has_value());
        EXPECT_EQ(status(), "Analysis complete \u2014 Detailed Solution opened");
        EXPECT_TRUE(a.analysis.v1_document);
        ++views;
    };
    run("classical_equilibrium");
    ASSERT_TRUE(window->analysis.v1_result);
    EXPECT_NEAR(window->analysis.v1_result->reaction(1, "Ry"), 8.0, 1e-9);
    EXPECT_NEAR(window->analysis.v1_result->reaction(2, "Rn"), 4.0, 1e-9);
    EXPECT_EQ(window->analysis.v1_result->primary_method, "classical_equilibrium");
    const auto first = *window->analysis.analysis_result;
    const auto first_result = window->analysis.v1_result;

    run("classical_equilibrium");
    EXPECT_EQ(views, 2);
    EXPECT_NE(window->analysis.v1_result, first_result);
    EXPECT_GT(window->analysis.analysis_result->run, first.run);
    EXPECT_NE(*window->analysis.analysis_result, first);
    EXPECT_EQ(status(), "Analysis complete \u2014 Detailed Solution opened");
}

// The workspace switch takes the solution when it is installed; when it
// fails, the viewer opens in a window of its own.
TEST_F(RunTest, WorkspaceSwitchFirstViewerAsFallback) {
    simple_beam();
    int switches = 0, views = 0;
    bool fail = false, shows = true;
    window->installed.show_analysis_workspace = [&] {
        ++switches;
        if (fail) throw core::ValueError("no workspace");
        return shows;
    };
    window->hooks.analysis.open_results_view = [&](QuorvaneApp&, std::optional<tk::Widget>) { ++views; };
    run("classical_equilibrium");
    EXPECT_EQ(switches, 1);
    EXPECT_EQ(views, 0);
    fail = true;
    run("classical_equilibrium");
    EXPECT_EQ(switches, 2);
    EXPECT_EQ(views, 1);
    EXPECT_EQ(status(), "Analysis complete \u2014 Detailed Solution opened");
    // A workspace with nothing to show answers false: the window again.
    fail = false;
    shows = false;
    run("classical_equilibrium");
    EXPECT_EQ(switches, 3);
    EXPECT_EQ(views, 2);
}

// A method that refuses the model: one information box with the method's
// own message, shown under the busy cursor; the earlier solution stays.
TEST_F(RunTest, RefusedRunKeepsTheEarlierSolution) {
    simple_beam();
    run("classical_equilibrium");
    const auto before = window->analysis;
    ASSERT_TRUE(before.v1_result);

    // The roller at B goes: a hinge alone cannot hold the beam.
    draw::store(*window).supports.pop_back();
    window->update_status("before");
    run("classical_equilibrium");
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].title, "Analysis could not be completed");
    EXPECT_EQ(infos[0].text.rfind("The structure must be stable before it can be analysed. ", 0), 0u)
        << infos[0].text;
    EXPECT_EQ(infos[0].cursor, "watch");
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(cursor(), "");
    EXPECT_EQ(window->analysis.v1_result, before.v1_result);
    EXPECT_EQ(window->analysis.v1_model, before.v1_model);
    EXPECT_EQ(window->analysis.v1_document, before.v1_document);
    EXPECT_EQ(window->analysis.analysis_result, before.analysis_result);
    EXPECT_EQ(window->analysis.v1_model_fingerprint, before.v1_model_fingerprint);
    EXPECT_EQ(status(), "before");
    EXPECT_EQ(log_text().find("Analysis run failed"), std::string::npos);
}

// The document build fails: one log line naming the method and "None" for
// the missing deflection method, the "Analysis failed" box under the busy
// cursor, nothing stored, the cursor back afterwards.
TEST_F(RunTest, BuildFailureLogsShowsAndStoresNothing) {
    propped_cantilever();
    md::detail::run_seams().build = [](const model::structure::StructuralModel&, const solver::result::AnalysisResult&,
                                       std::string_view, engine::types::ClassificationPtr)
        -> solution::schema::DocumentPtr { throw core::ValueError("figure scale out of range"); };
    run("direct_stiffness");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].title, "Analysis failed");
    EXPECT_EQ(errors[0].text,
              "The analysis could not be completed because of an internal error:\nfigure scale out of range");
    EXPECT_EQ(errors[0].cursor, "watch");
    EXPECT_TRUE(infos.empty());
    EXPECT_EQ(cursor(), "");
    const auto& s = window->analysis;
    EXPECT_FALSE(s.v1_model);
    EXPECT_FALSE(s.v1_cls);
    EXPECT_FALSE(s.v1_result);
    EXPECT_FALSE(s.v1_document);
    EXPECT_FALSE(s.v1_model_fingerprint);
    EXPECT_FALSE(s.analysis_result);
    const std::string log = log_text();
    EXPECT_NE(log.find("Analysis run failed (method=direct_stiffness, deflection=None)"), std::string::npos) << log;
    EXPECT_NE(log.find("figure scale out of range"), std::string::npos);
}

// A fingerprint that cannot be computed: the solution is kept without one
// (and is then never reported stale).
TEST_F(RunTest, FingerprintFailureStoresNone) {
    simple_beam();
    md::detail::run_seams().fingerprint = [](const model::structure::StructuralModel&) -> std::string {
        throw core::ValueError("digest unavailable");
    };
    run("classical_equilibrium");
    EXPECT_TRUE(window->analysis.v1_result);
    EXPECT_TRUE(window->analysis.v1_document);
    EXPECT_FALSE(window->analysis.v1_model_fingerprint);
    EXPECT_TRUE(window->analysis.analysis_result);
    EXPECT_TRUE(errors.empty());
}

// The audience mode last chosen in the viewer builds the document; none
// gives "student".
TEST_F(RunTest, DocumentModeFromTheWindow) {
    simple_beam();
    std::vector<std::string> modes, cursors;
    // On the run's worker: no Tk here.
    md::detail::run_seams().build = [&](const model::structure::StructuralModel& m,
                                        const solver::result::AnalysisResult& r, std::string_view mode,
                                        engine::types::ClassificationPtr cls) {
        modes.emplace_back(mode);
        return app::commands::build_solution(m, r, mode, cls);
    };
    for (const char* mode : {"", "instructor"}) {
        if (*mode != '\0') window->analysis.v1_mode = mode;
        auto [m, cls] = model_now();
        md::run_and_show(*window, m, cls, "classical_equilibrium", std::nullopt);
        // The run goes on under the busy cursor; it is gone afterwards.
        cursors.push_back(cursor());
        ASSERT_TRUE(test_support::wait_for_run(*interp, *window));
    }
    EXPECT_EQ(modes, (std::vector<std::string>{"student", "instructor"}));
    EXPECT_EQ(cursors, (std::vector<std::string>{"watch", "watch"}));
    EXPECT_EQ(cursor(), "");
}

// With the combination display on, the model carries the combination's
// loads and name, and the result names the combination.
TEST_F(RunTest, CombinationCaseNamesTheCombination) {
    draw_beam(6.0, "Hinge", "Roller");
    // 1.5 × 8 kN = 12 kN at 2 m from A, as the combination's factored load.
    logic::Load factored(-1, "point", "member");
    factored.member_id = 1;
    factored.x = 2.0;
    factored.P_kN = 12.0;
    Value combo = Value::Map{{"name", "1.5D"}, {"loads", Value::List{logic::load_to_record(factored)}}};
    window->loads.generated_load_combinations = {combo};
    window->loads.active_load_combination_id = 0;
    window->loads.show_load_combinations_only = true;

    auto [m, cls] = model_now();
    EXPECT_EQ(m->load_case_name(), "1.5D");
    md::run_and_show(*window, m, cls, "classical_equilibrium", std::nullopt);
    ASSERT_TRUE(test_support::wait_for_run(*interp, *window));
    ASSERT_TRUE(window->analysis.v1_result) << (infos.empty() ? "" : infos[0].text);
    EXPECT_NEAR(window->analysis.v1_result->reaction(1, "Ry"), 8.0, 1e-9);
    const Value& rec = window->analysis.v1_result->record;
    EXPECT_EQ(rec.get("load_case_type").as_text(), "Load combination");
    EXPECT_EQ(rec.get("load_combination_name").as_text(), "1.5D");
    EXPECT_EQ(rec.get("load_combination_formula").as_text(), "\u2014");
}

// The real information box: one box titled "Analysis could not be
// completed", owned by the root window, while the cursor is "watch".
TEST_F(RunTest, RefusalShowsTheRealBox) {
    md::detail::reset_run_seams();
    interp->call({"wm", "deiconify", "."});
    interp->update();
    draw_beam(6.0, "Roller", "");
    std::vector<std::string> titles;
    std::string cursor_seen;
    tk::Timer closer;
    std::function<void()> look = [&] {
        for (const auto& child : interp->call({"winfo", "children", "."}).as_strings()) {
            const tk::Widget w(child);
            if (interp->call({"winfo", "toplevel", w}).str() != child) continue;
            if (!interp->call({"winfo", "ismapped", w}).as_bool()) continue;
            if (interp->call({"wm", "title", w}).str() == md::PROGRESS_TITLE) continue;
            titles.push_back(interp->call({"wm", "title", w}).str());
            cursor_seen = cursor();
            interp->call({"focus", "-force", w});
            interp->call({"event", "generate", w, "<Escape>"});
            return;
        }
        closer = interp->after(50, look);
    };
    closer = interp->after(50, look);
    run("classical_equilibrium");
    EXPECT_EQ(titles, (std::vector<std::string>{"Analysis could not be completed"}));
    EXPECT_EQ(cursor_seen, "watch");
    EXPECT_EQ(cursor(), "");
    EXPECT_FALSE(window->analysis.v1_result);
}

// The picked cut members reach the method of sections in pick order.
// Truss: joints 1 (0, 0), 2 (4, 0), 3 (8, 0) below, 4 (4, 3) above; hinge at
// 1, roller at 3; 10 kN down at 2.  The vertical 2–4 carries the load
// alone at joint 2 (the chords there are horizontal): +10 kN, tension.
TEST_F(RunTest, SectionCutReachesTheMethod) {
    draw::DrawingStore& dg = draw::store(*window);
    for (auto [x, y] : {std::pair{0.0, 0.0}, {4.0, 0.0}, {8.0, 0.0}, {4.0, -3.0}}) dg.add_node_direct(x, y);
    dg.append_member_direct(0, 0, 4, 0);    // 1: 1–2
    dg.append_member_direct(4, 0, 8, 0);    // 2: 2–3
    dg.append_member_direct(0, 0, 4, -3);   // 3: 1–4
    dg.append_member_direct(4, -3, 8, 0);   // 4: 4–3
    dg.append_member_direct(4, 0, 4, -3);   // 5: 2–4
    for (draw::Id id = 1; id <= 5; ++id) dg.member_roles[id] = "truss";
    dg.supports = {{1, "Hinge", 90.0}, {3, "Roller", 90.0}};
    auto def = logic::save_load(std::make_shared<logic::Load>(0, "point", "node"));
    def->P_kN = 10.0;
    auto copy = logic::copy_load_for_application(*def);
    logic::apply_load_to_node(2, copy);

    auto [m, cls] = model_now();
    md::run_and_show(*window, m, cls, "method_of_sections", std::nullopt, std::vector<int>{5, 1, 4});
    ASSERT_TRUE(test_support::wait_for_run(*interp, *window));
    ASSERT_TRUE(window->analysis.v1_result) << (infos.empty() ? "" : infos[0].text);
    const Value& cut = window->analysis.v1_result->record.get("cut");
    std::vector<long long> ids;
    for (const auto& v : cut.as_list()) ids.push_back(v.as_int());
    EXPECT_EQ(ids, (std::vector<long long>{5, 1, 4}));
    EXPECT_NEAR(window->analysis.v1_result->axial.at(5), 10.0, 1e-9);
}
