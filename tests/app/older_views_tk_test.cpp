// The older result commands on the program window: the "Analysis Tables"
// window of a 6 m beam under 10 kN/m (reactions 30 kN, shear ±30 kN,
// moment rows Start 0, Midspan 45, Maximum 45, End 0), the routing of the
// opening commands with and without a worked-solution viewer (the
// Practice-first lock included), and the older report export through the
// save-question seam.  Message boxes are recorded.
//
// With QUORVANE_SHOT_DIR set, the tables window is saved there as a PNG.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "app/older_views_tk.hpp"
#include "results/analysis_state.hpp"
#include "support/program_window.hpp"
#include "support/structures.hpp"

namespace tk = platform::tk;
namespace views = app::older_views;
using core::Value;

namespace {

// The 6 m span under 10 kN/m as the older run keeps it (kN diagrams of a
// single beam): V = 30 − 10x, M = 30x − 5x².
Value beam_record() {
    Value::List xs, v, m;
    for (int i = 0; i <= 12; ++i) {
        const double x = 0.5 * i;
        xs.emplace_back(x);
        v.emplace_back(30.0 - 10.0 * x);
        m.emplace_back(30.0 * x - 5.0 * x * x);
    }
    return Value::Map{
        {"analysis_method", "classical_equilibrium"},
        {"reactions", Value::List{Value::Map{{"node", 1}, {"component", "Ry"}, {"value", 30.0}},
                                  Value::Map{{"node", 2}, {"component", "Ry"}, {"value", 30.0}}}},
        {"beam_diagrams", Value::Map{{"x_m", xs}, {"shear_kN", v}, {"moment_kNm", m}}},
        {"scene_model",
         Value::Map{
             {"loads", Value::List{Value::Map{
                           {"id", 1}, {"type", "udl"}, {"member_id", 1}, {"w_kNpm", 10.0}, {"axis_dir", "down"}}}}}}};
}

class OlderViews : public test_support::ProgramWindowTest {
protected:
    void SetUp() override {
        ProgramWindowTest::SetUp();
        saved = views::seams();
        views::seams().showinfo = [this](app::QuorvaneApp&, const std::string& t, const std::string& m) {
            boxes.push_back("info " + t + ": " + m);
        };
        views::seams().showerror = [this](app::QuorvaneApp&, const std::string& t, const std::string& m) {
            boxes.push_back("error " + t + ": " + m);
        };
    }
    void TearDown() override {
        views::seams() = saved;
        ProgramWindowTest::TearDown();
    }

    // The worked solution of the same beam, held as an analysis run through
    // the method dialog leaves it.
    void hold_worked_solution() {
        using namespace model::structure;
        auto model = std::make_shared<const StructuralModel>(
            StructuralModel({Node(1, 0, 0), Node(2, 6, 0)}, {test_support::beam_member(1, 1, 2)},
                            {Support(1, "pin"), Support(2, "roller")}, {}, {test_support::udl(1, 1, 6.0, 10.0)}));
        auto& a = app().analysis;
        a.v1_model = model;
        a.v1_cls = app::commands::classify(*model);
        a.v1_result =
            app::commands::run_analysis(*model, "classical_equilibrium", std::nullopt, std::nullopt, a.v1_cls);
        a.v1_document = app::commands::build_solution(*model, *a.v1_result, "student", a.v1_cls);
        a.last_run = results::next_run_number();
        a.analysis_result = results::AnalysisRecord{true, true, a.last_run, "Analysis complete"};
    }
    std::string ribbon_page() { return interp->call({*app().chrome.ribbon, "tab", "current", "-text"}).str(); }
    std::vector<std::string> tab_titles(const tk::Widget& book) {
        std::vector<std::string> out;
        for (const auto& p : interp->call({book, "tabs"}).as_strings()) {
            out.push_back(interp->call({book, "tab", p, "-text"}).str());
        }
        return out;
    }
    // The tree views below `top`, in creation order.
    std::vector<tk::Widget> trees(const tk::Widget& top) {
        std::vector<tk::Widget> out;
        for (const std::string& w : test_support::descendants(*interp, top.path())) {
            if (interp->call({"winfo", "class", tk::Widget(w)}).str() == "Treeview") out.emplace_back(w);
        }
        return out;
    }
    std::vector<std::vector<std::string>> cells(const tk::Widget& tree) {
        std::vector<std::vector<std::string>> out;
        for (const auto& item : interp->call({tree, "children", ""}).as_strings()) {
            out.push_back(interp->call({tree, "item", item, "-values"}).as_strings());
        }
        return out;
    }

    views::Seams saved;
    std::vector<std::string> boxes;
};

TEST_F(OlderViews, AnalysisTablesWindowShowsTheBeamsRows) {
    app().analysis.older_result = std::make_shared<Value>(beam_record());
    app().loads.generated_load_combinations = {Value::Map{{"name", "LC1"}, {"formula", "1.4D"}}};
    const auto window = views::open_results_table_legacy(app());
    ASSERT_TRUE(window);
    interp->update();
    EXPECT_EQ(interp->call({"wm", "title", *window}).str(), "Analysis Tables");
    EXPECT_EQ(interp->call({"wm", "transient", *window}).str(), ".");
    EXPECT_EQ(interp->call({"wm", "minsize", *window}).as_ints(), (std::vector<long long>{780, 500}));
    EXPECT_EQ(interp->call({"winfo", "width", *window}).as_int(), 1080);

    const auto children = interp->call({"winfo", "children", *window}).as_strings();
    ASSERT_EQ(children.size(), 2U);
    const tk::Widget band(children[0]), book(children[1]);
    EXPECT_EQ(interp->call({"winfo", "height", band}).as_int(), 58);
    EXPECT_EQ(interp->call({band.child("case"), "cget", "-text"}).str(),
              "Basic loads: Current basic load case  |  Governing combination: None");
    EXPECT_EQ(tab_titles(book), (std::vector<std::string>{"Cases & Loads", "Reactions", "Shear", "Moment", "Axial",
                                                          "Deflection", "Extremes"}));

    const auto t = trees(*window);
    ASSERT_EQ(t.size(), 8U);
    EXPECT_EQ(cells(t[0]),
              (std::vector<std::vector<std::string>>{{"Current basic load case", "Nominal applied loads", "Analyzed"},
                                                     {"LC1", "1.4D", "Not analyzed"}}));
    EXPECT_EQ(cells(t[1]), (std::vector<std::vector<std::string>>{{"L1", "Udl", "Dead", "M1", "down", "10", "kN/m"}}));
    EXPECT_EQ(cells(t[2]), (std::vector<std::vector<std::string>>{{"N1", "Ry", "30", "kN", "None"},
                                                                  {"N2", "Ry", "30", "kN", "None"}}));
    EXPECT_EQ(cells(t[3]), (std::vector<std::vector<std::string>>{{"M1", "Start", "0", "30", "None"},
                                                                  {"M1", "Midspan", "3", "0", "None"},
                                                                  {"M1", "Maximum", "0", "30", "None"},
                                                                  {"M1", "End", "6", "-30", "None"}}));
    EXPECT_EQ(cells(t[4]), (std::vector<std::vector<std::string>>{{"M1", "Start", "0", "0", "None"},
                                                                  {"M1", "Midspan", "3", "45", "None"},
                                                                  {"M1", "Maximum", "3", "45", "None"},
                                                                  {"M1", "End", "6", "0", "None"}}));
    // No axial or deflection values: the layout without location and the
    // empty message.
    EXPECT_EQ(interp->call({t[5], "cget", "-columns"}).as_strings(),
              (std::vector<std::string>{"Member", "x (m)", "Axial (kN)", "Load Combination"}));
    EXPECT_EQ(cells(t[5]),
              (std::vector<std::vector<std::string>>{{"No sampled axial ordinates are available.", "", "", ""}}));
    EXPECT_EQ(cells(t[6]).at(0).at(0), "No sampled deflection ordinates are available.");
    const auto extremes = cells(t[7]);
    ASSERT_EQ(extremes.size(), 3U);
    EXPECT_EQ(extremes[2], (std::vector<std::string>{"Moment", "45", "M1", "3", "0", "M1", "0", "kN*m", "None"}));
    EXPECT_EQ(extremes[0][3], "\xE2\x80\x94");  // a reaction has no x

    // Alignment by heading.
    EXPECT_EQ(interp->call({t[5], "column", "Axial (kN)", "-anchor"}).str(), "w");
    EXPECT_EQ(interp->call({t[3], "column", "Shear (kN)", "-anchor"}).str(), "e");
    EXPECT_EQ(interp->call({t[7], "column", "x at max (m)", "-anchor"}).str(), "e");
    EXPECT_EQ(interp->call({t[1], "column", "Magnitude", "-anchor"}).str(), "w");
    EXPECT_EQ(interp->call({t[1], "column", "Load", "-minwidth"}).as_int(), 85);

    interp->call({book, "select", 3});
    test_support::screenshot(*interp, "older_analysis_tables_moment", 200);
    interp->call({book, "select", 6});
    test_support::screenshot(*interp, "older_analysis_tables_extremes", 200);

    // Every call opens a window of its own.
    const auto second = views::open_results_table_legacy(app());
    ASSERT_TRUE(second);
    EXPECT_NE(second->path(), window->path());
    EXPECT_TRUE(interp->exists(*window));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(OlderViews, WithoutAnyResultTheOlderCommandsSayRunAnalysisFirst) {
    app().analysis.older_result = std::make_shared<Value>(Value::Map{});
    EXPECT_FALSE(views::show_v1_tab(app(), 2));
    EXPECT_FALSE(views::open_results_table_legacy(app()));
    views::open_results_table(app());
    views::open_practice_view(app());
    std::vector<Value> questions;
    app().ask_save_filename = [&](const Value& o) {
        questions.push_back(o);
        return std::string();
    };
    views::export_analysis_report(app());
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(boxes, (std::vector<std::string>{
                         "info Result Tables: Run Analysis first.", "info Result Tables: Run Analysis first.",
                         "info Practice: Run Analysis first.", "info Export Report: Run Analysis first."}));
    views::seams().open_diagram_view_legacy = {};  // without the older diagram window: the placeholder
    views::open_diagram_view(app());
    EXPECT_EQ(status(), "Not implemented");
    int diagram_windows = 0;
    views::seams().open_diagram_view_legacy = [&](app::QuorvaneApp&) { ++diagram_windows; };
    views::open_diagram_view(app());
    EXPECT_EQ(diagram_windows, 1);
    EXPECT_EQ(views::diagram_tab_plan(Value::Map{}),
              (std::vector<std::string>{"Structural Model", "Diagrams", "Download Excel"}));
    EXPECT_EQ(views::diagram_tab_plan(Value(), Value::Map{{"ok", true}}), views::diagram_tab_plan(Value::Map{}));
}

TEST_F(OlderViews, OlderReportExportAsksWritesAndReports) {
    app().analysis.older_result = std::make_shared<Value>(beam_record());
    std::vector<Value> questions;
    std::string answer;
    app().ask_save_filename = [&](const Value& o) {
        questions.push_back(o);
        return answer;
    };
    std::vector<std::string> written;
    views::seams().export_report = [&](const Value& result, const std::string& path) {
        EXPECT_EQ(result.get("analysis_method").as_text(), "classical_equilibrium");
        written.push_back(path);
    };
    const std::string before = status();
    views::export_analysis_report(app());  // cancelled
    ASSERT_EQ(questions.size(), 1U);
    EXPECT_EQ(questions[0].get("title").as_text(), "Export Quorvane report");
    EXPECT_EQ(questions[0].get("defaultextension").as_text(), ".docx");
    EXPECT_EQ(questions[0].get("filetypes").repr(), "[['Word report', '*.docx'], ['PDF report', '*.pdf']]");
    EXPECT_FALSE(questions[0].contains("initialfile"));
    EXPECT_TRUE(written.empty());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(status(), before);

    answer = "/tmp/beam.docx";
    views::export_analysis_report(app());
    EXPECT_EQ(written, std::vector<std::string>{"/tmp/beam.docx"});
    EXPECT_EQ(status(), "Report exported: /tmp/beam.docx");
    EXPECT_EQ(boxes, std::vector<std::string>{std::string("info Export Report: ") + views::REPORT_EXPORTED});

    // The real writer refuses another suffix and writes nothing.
    boxes.clear();
    views::seams().export_report = saved.export_report;
    test_support::PrivateFolders folders;
    const auto target = folders.path() / "beam.txt";
    answer = target.string();
    views::export_analysis_report(app());
    EXPECT_EQ(boxes, std::vector<std::string>{
                         "error Export Report: Could not export the report:\nChoose a .docx or .pdf destination."});
    EXPECT_FALSE(std::filesystem::exists(target));

    // Another destination.
    boxes.clear();
    views::seams().export_report = [&](const Value&, const std::string& path) { written.push_back(path); };
    answer = "/tmp/again.pdf";
    views::export_analysis_report(app());
    EXPECT_EQ(written.back(), "/tmp/again.pdf");
}

TEST_F(OlderViews, WithAWorkedSolutionTheCommandsSelectViewerPages) {
    hold_worked_solution();
    ASSERT_NE(ribbon_page(), "Analysis and Design");
    views::open_results_table(app());
    ASSERT_TRUE(app().analysis.v1_viewer);
    auto viewer = app().analysis.v1_viewer;
    EXPECT_EQ(ribbon_page(), "Analysis and Design");
    EXPECT_EQ(interp->call({viewer->book, "select"}).str(), viewer->tables.path());
    views::open_diagram_view(app());
    EXPECT_EQ(interp->call({viewer->book, "select"}).str(), viewer->diagrams.path());
    views::open_detailed_view(app());
    EXPECT_EQ(interp->call({viewer->book, "select"}).str(), viewer->detail.path());
    views::open_practice_view(app());
    EXPECT_EQ(interp->call({viewer->book, "select"}).str(), viewer->practice.path());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(app().analysis.v1_viewer, viewer);  // the same viewer throughout
    EXPECT_FALSE(views::show_v1_tab(app(), 4));

    // Practice first: the disabled solution pages stay unselected.
    interp->call({viewer->book, "tab", viewer->tables, "-state", "disabled"});
    interp->call({viewer->book, "tab", viewer->detail, "-state", "disabled"});
    viewer->practice_first_locked = true;
    app().update_status("Ready");
    views::open_results_table(app());
    EXPECT_EQ(interp->call({viewer->book, "select"}).str(), viewer->practice.path());
    EXPECT_EQ(status(), views::PRACTICE_LOCKED_STATUS);
    EXPECT_TRUE(boxes.empty());  // no fallback
    views::open_diagram_view(app());
    EXPECT_EQ(interp->call({viewer->book, "select"}).str(), viewer->diagrams.path());

    // A viewer without a worked solution, then a worked solution without a
    // viewer: the older export both times (no older result here).
    app().analysis.older_result.reset();
    app().ask_save_filename = [](const Value&) { return std::string("/tmp/x.docx"); };
    const auto document = app().analysis.v1_document;
    app().analysis.v1_document.reset();
    views::export_analysis_report(app());
    app().analysis.v1_document = document;
    app().analysis.v1_viewer.reset();
    views::export_analysis_report(app());
    EXPECT_EQ(boxes, (std::vector<std::string>{"info Export Report: Run Analysis first.",
                                               "info Export Report: Run Analysis first."}));
    EXPECT_FALSE(views::show_v1_tab(app(), 2));
}

}  // namespace
