// The older diagram view and the final results summary on a real main
// window, from older runs of drawn models:
//
// * two-member beam A–B–C (2 m + 4 m), pin A, roller C, 12 kN down at B:
//   R_A = 8 kN, R_C = 4 kN; V = 8 kN on AB, −4 kN on BC; M(B) = 16 kN·m;
//   at x = 1 m on AB, V = 8 kN and M = 8 kN·m;
// * truss A(0,0), B(8,0), C(4,3), 10 kN down at C, A = 2500 mm²: AC and BC
//   carry 10/(2·3/5) = 8.333 kN compression (−3.333 MPa), AB 8.333·4/5 =
//   6.667 kN tension (2.667 MPa).
//
// The view's tabs and panels, Evaluate by <Return> and by the button, the
// pointer's cross-hair (<Motion>/<Leave>), resizing (photos freed), two
// windows, and the workbook download read back by LibreOffice.  Message
// boxes are replaced by recorders.  With QUORVANE_SHOT_DIR set, the view
// with a marker and the summary blocks are saved there as PNGs.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/analysis_request.hpp"
#include "app/app.hpp"
#include "app/older_diagram_view_tk.hpp"
#include "app/older_report_writer_tk.hpp"
#include "app/older_run_tk.hpp"
#include "app/older_summary_tk.hpp"
#include "app/older_views_tk.hpp"
#include "core/plain_record.hpp"
#include "draw/store.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/section_store.hpp"
#include "logic/stores.hpp"
#include "post/scene_renderer.hpp"
#include "support/gui.hpp"
#include "support/older_window.hpp"
#include "ui_tk/paged_document_tk.hpp"
#include "ui_tk/solution_viewer_tk.hpp"

namespace tk = platform::tk;
namespace older = app::older;
namespace fs = std::filesystem;
using app::QuorvaneApp;
using core::Value;

namespace {

std::string run_command(const std::string& cmd, int* status) {
    std::string out;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    *status = pclose(pipe);
    return out;
}

class OlderDiagramViewTest : public test_support::OlderWindowTest {
protected:
    void SetUp() override {
        OlderWindowTest::SetUp();
        saved_seams = app::diagram_view_seams();
        app::diagram_view_seams().showinfo = [this](QuorvaneApp&, const tk::Widget&, const std::string& t,
                                                    const std::string& m) { boxes.push_back("info " + t + ": " + m); };
        app::diagram_view_seams().showerror = [this](QuorvaneApp&, const tk::Widget&, const std::string& t,
                                                     const std::string& m) { boxes.push_back("error " + t + ": " + m); };
    }
    void TearDown() override {
        app::diagram_view_seams() = saved_seams;
        OlderWindowTest::TearDown();
    }

    std::string cget(const tk::Widget& w, const char* option) { return interp->call({w, "cget", option}).str(); }

    void properties(const std::vector<std::int64_t>& members, double b_mm, double h_mm) {
        test_support::steel_rectangle(members, b_mm, h_mm, std::nullopt, "Bar");
    }
    void nodal(std::int64_t node, double p) { test_support::joint_load(node, p); }

    // A–B–C, 2 m + 4 m, pin A, roller C, 12 kN down at B.
    void two_member_beam() {
        auto& dg = *app().dg;
        dg.add_node_direct(0, 0);
        dg.add_node_direct(2, 0);
        dg.add_node_direct(6, 0);
        dg.append_member_direct(0, 0, 2, 0);
        dg.append_member_direct(2, 0, 6, 0);
        dg.supports.push_back({1, "Hinge", 90.0});
        dg.supports.push_back({3, "Roller", 90.0});
        nodal(2, 12.0);
        properties({1, 2}, 200.0, 300.0);
        app().analysis.last_model_check =
            Value::Map{{"structure_type", "beam"},
                       {"can_analyze", true},
                       {"classification", Value::Map{{"degree", 0}, {"stability", "Stable"}}}};
    }

    // A(0,0), B(8,0), C(4,3) (drawing y down), 10 kN down at C, 50 × 50 mm bars.
    void truss() {
        auto& dg = *app().dg;
        dg.add_node_direct(0, 0);
        dg.add_node_direct(8, 0);
        dg.add_node_direct(4, -3);
        dg.append_member_direct(0, 0, 8, 0);
        dg.append_member_direct(0, 0, 4, -3);
        dg.append_member_direct(8, 0, 4, -3);
        dg.supports.push_back({1, "Hinge", 90.0});
        dg.supports.push_back({2, "Roller", 90.0});
        nodal(3, 10.0);
        properties({1, 2, 3}, 50.0, 50.0);
        app().analysis.last_model_check =
            Value::Map{{"structure_type", "truss"},
                       {"can_analyze", true},
                       {"classification", Value::Map{{"degree", 0}, {"stability", "Stable"}}}};
    }

    void run(const std::string& method) {
        older::run_analysis_method(app(), method);
        ASSERT_TRUE(boxes.empty()) << boxes.front();
        ASSERT_TRUE(app().analysis.older_result);
    }

    // The texts of every label below `top` in creation order.
    std::vector<std::string> label_texts(const tk::Widget& top) {
        std::vector<std::string> out;
        for (const std::string& w : test_support::descendants(*interp, top.path())) {
            const std::string cls = interp->call({"winfo", "class", w}).str();
            if (cls == "Label" || cls == "TLabel") out.push_back(interp->call({w, "cget", "-text"}).str());
        }
        return out;
    }
    std::optional<tk::Widget> label_with(const tk::Widget& top, const std::string& text) {
        for (const std::string& w : test_support::descendants(*interp, top.path())) {
            const std::string cls = interp->call({"winfo", "class", w}).str();
            if ((cls == "Label" || cls == "TLabel") && interp->call({w, "cget", "-text"}).str() == text) {
                return tk::Widget(w);
            }
        }
        return std::nullopt;
    }
    int canvas_tagged(const tk::Widget& canvas, const std::string& tag) {
        return static_cast<int>(interp->call({canvas, "find", "withtag", tag}).as_strings().size());
    }
    int image_count() { return static_cast<int>(interp->call({"image", "names"}).as_strings().size()); }

    app::DiagramViewSeams saved_seams;
};

}  // namespace

TEST_F(OlderDiagramViewTest, NoRecordSaysRunAnalysisFirst) {
    EXPECT_EQ(app::open_diagram_view_legacy(app()), nullptr);
    EXPECT_EQ(boxes, std::vector<std::string>{"info Diagrams: Run Analysis first."});
}

TEST_F(OlderDiagramViewTest, BeamViewEvaluatesMarksAndDownloads) {
    two_member_beam();
    run("classical_equilibrium");
    const auto view = app::open_diagram_view_legacy(app());
    ASSERT_TRUE(view);
    interp->update();
    EXPECT_EQ(interp->call({"wm", "title", view->window}).str(), app::DIAGRAM_VIEW_TITLE);
    std::vector<std::string> tabs;
    for (const auto& page : view->pages) tabs.push_back(interp->call({view->tabs, "tab", page, "-text"}).str());
    EXPECT_EQ(tabs, (std::vector<std::string>{"Structural Model", "Diagrams", "Download Excel"}));
    interp->call({view->tabs, "select", view->pages[1]});
    interp->update();

    // Member AB's shear and moment panels first.
    ASSERT_GE(view->panels.size(), 4u);
    EXPECT_TRUE(label_with(view->window, "Member AB"));
    EXPECT_TRUE(label_with(view->window, "Member BC"));
    auto& shear = *view->panels[0];
    auto& moment = *view->panels[1];
    EXPECT_EQ(cget(shear.box, "-text"), "Shear Force Diagram, V(x)");
    EXPECT_EQ(shear.distance.get(), "0");
    EXPECT_EQ(cget(shear.readout, "-text"), "Enter a distance to evaluate this diagram.");
    ASSERT_TRUE(test_support::pump_until(*interp, [&] { return shear.state.available && shear.state.right > 400; }));

    // Typing 1 and <Return>: V = 8 kN; the moment's button: M = 8 kN·m.
    shear.distance.set("1");
    test_support::key_on(*interp, shear.entry, "<Return>");
    EXPECT_EQ(cget(shear.readout, "-text"), "V(x)(1 m) = 8 kN");
    EXPECT_EQ(cget(shear.readout, "-foreground"), "#166534");
    EXPECT_EQ(canvas_tagged(shear.canvas, "distance_evaluation"), 5);
    moment.distance.set("1");
    interp->call({moment.button, "invoke"});
    EXPECT_EQ(cget(moment.readout, "-text"), "M(x)(1 m) = 8 kN\u00b7m");
    // Out of range, inclusive ends, text.
    for (const char* bad : {"2.001", "-1", "abc", "nan"}) {
        shear.distance.set(bad);
        interp->call({shear.button, "invoke"});
        EXPECT_EQ(cget(shear.readout, "-text"), "Enter x from 0 to 2 m.") << bad;
        EXPECT_EQ(cget(shear.readout, "-foreground"), "#b91c1c");
    }
    EXPECT_EQ(canvas_tagged(shear.canvas, "distance_evaluation"), 5);  // the last good mark stays
    shear.distance.set(" 2 ");
    interp->call({shear.button, "invoke"});
    EXPECT_EQ(cget(shear.readout, "-text"), "V(x)(2 m) = 8 kN");

    // The pointer: a cross-hair that never redraws the graph.
    const auto items_before = interp->call({shear.canvas, "find", "all"}).as_strings();
    const double mid = (shear.state.left + shear.state.right) / 2;
    interp->call({"event", "generate", shear.canvas, "<Motion>", "-x", static_cast<int>(mid), "-y", 100});
    interp->update();
    EXPECT_EQ(canvas_tagged(shear.canvas, "graph_crosshair"), 5);
    const std::string pointed = cget(shear.readout, "-text");
    EXPECT_EQ(pointed.rfind("V(x)(", 0), 0u) << pointed;
    EXPECT_NE(pointed.find(" m) = 8 kN"), std::string::npos) << pointed;
    const auto items_after = interp->call({shear.canvas, "find", "all"}).as_strings();
    EXPECT_EQ(items_after.size(), items_before.size() + 5);
    EXPECT_EQ(std::vector<std::string>(items_after.begin(), items_after.begin() + 10),
              std::vector<std::string>(items_before.begin(), items_before.begin() + 10));
    test_support::screenshot(*interp, "older_diagram_view_marker", 200);
    interp->call({"event", "generate", shear.canvas, "<Motion>", "-x", 2, "-y", 100});
    interp->update();
    EXPECT_EQ(canvas_tagged(shear.canvas, "graph_crosshair"), 0);
    interp->call({"event", "generate", shear.canvas, "<Motion>", "-x", static_cast<int>(mid), "-y", 100});
    interp->call({"event", "generate", shear.canvas, "<Leave>"});
    interp->update();
    EXPECT_EQ(canvas_tagged(shear.canvas, "graph_crosshair"), 0);

    // Resizing redraws: the previous photos go.
    EXPECT_EQ(shear.images.size(), 1u);
    const int images = image_count();
    interp->call({"wm", "geometry", view->window, "1100x800"});
    interp->update();
    ASSERT_TRUE(test_support::pump_until(*interp, [&] { return shear.state.right > 900; }));
    EXPECT_EQ(image_count(), images);
    EXPECT_EQ(canvas_tagged(shear.canvas, "distance_evaluation"), 0);

    // A second window through the routing, independent of the first.
    const std::size_t before = interp->call({"winfo", "children", "."}).as_strings().size();
    app::older_views::open_diagram_view(app());
    interp->update();
    EXPECT_EQ(interp->call({"winfo", "children", "."}).as_strings().size(), before + 1);

    // The download: options, synchronous export, status, box; LibreOffice reads the book.
    const fs::path folder = fs::temp_directory_path() / ("qv-oldview-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path book = folder / "beam.xlsx";
    Value asked;
    app().ask_save_filename = [&](const Value& o) {
        asked = o;
        return book.string();
    };
    interp->call({view->pages[2].child("download"), "invoke"});
    EXPECT_EQ(core::plain_record::to_text(asked.get("title")), "Download Quorvane Excel workbook");
    EXPECT_EQ(core::plain_record::to_text(asked.get("initialfile")), "quorvane_calculation.xlsx");
    EXPECT_EQ(core::plain_record::to_text(asked.get("parent")), view->window.path());
    EXPECT_EQ(status(), "Excel calculation workbook saved: " + book.string());
    EXPECT_EQ(boxes, std::vector<std::string>{"info Download Excel: Formatted Quorvane workbook created successfully."});
    ASSERT_TRUE(fs::exists(book));
    int rc = -1;
    const std::string out = run_command("cd '" + folder.string() + "' && soffice -env:UserInstallation=file:///tmp/lo-oldview " +
                                            "--headless --convert-to csv --outdir '" + folder.string() + "' '" +
                                            book.string() + "' 2>&1",
                                        &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_TRUE(fs::exists(folder / "beam.csv")) << out;

    // A failing export: the message, no status change.
    boxes.clear();
    app().update_status("Ready");
    app::diagram_view_seams().export_workbook = [](const Value&, const std::string&) {
        throw std::runtime_error("disk full");
    };
    interp->call({view->pages[2].child("download"), "invoke"});
    EXPECT_EQ(boxes, std::vector<std::string>{"error Download Excel: Could not create the workbook:\ndisk full"});
    EXPECT_EQ(status(), "Ready");
    // Cancelled: nothing.
    boxes.clear();
    app().ask_save_filename = [](const Value&) { return std::string(); };
    interp->call({view->pages[2].child("download"), "invoke"});
    EXPECT_TRUE(boxes.empty());
    fs::remove_all(folder);

    // Closing frees the window's photos (one per graph).
    const int open_images = image_count();
    const auto graphs = static_cast<int>(view->panels.size());
    interp->call({"destroy", view->window});
    interp->update();
    EXPECT_EQ(image_count(), open_images - graphs);
}

TEST_F(OlderDiagramViewTest, BeamSummaryBlocks) {
    two_member_beam();
    run("classical_equilibrium");
    const Value& result = *app().analysis.older_result;
    const tk::Widget top(".summary");
    interp->call({"toplevel", top});
    interp->call({"wm", "geometry", top, "900x1000+0+0"});
    auto& doc = ui_tk::paged::PagedSolutionDocument::create(*interp, top, "Detailed Solution");
    doc.pack();
    std::vector<tk::Photo> images;
    app::LegacyReportWriter writer(doc, images, result, app());
    writer.scene_model = result.get("scene_model");
    writer.member_names = post::scene::member_labels(writer.scene_model);
    doc.insert("end", "Earlier sections\n");
    app::insert_final_results_summary(writer);
    interp->update();
    EXPECT_EQ(doc.pages().size(), 4u);  // earlier page + summary, response and materials blocks
    const auto texts = label_texts(top);
    const auto has = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
    EXPECT_TRUE(has("FINAL RESULTS SUMMARY"));
    EXPECT_TRUE(has("Beam \u2014 drawings, key response diagrams, and available design properties."));
    EXPECT_TRUE(has("FINAL RESULTS SUMMARY \u2014 RESPONSE DIAGRAMS"));
    EXPECT_TRUE(has("FINAL RESULTS SUMMARY \u2014 MATERIALS & SECTIONS"));
    // Response table: AB 8 kN, 16 kN·m; BC 4 kN, 16 kN·m.
    const auto ab = std::find(texts.begin(), texts.end(), "AB");
    ASSERT_NE(ab, texts.end());
    ASSERT_LT(ab + 7, texts.end());
    EXPECT_EQ(std::vector<std::string>(ab, ab + 8),
              (std::vector<std::string>{"AB", "8", "16", *(ab + 3), "BC", "4", "16", *(ab + 7)}));
    EXPECT_TRUE(has("Members: M1, M2\nMaterial: Steel 200 GPa\nE = 2e+05 MPa\n\nSection: Bar\nRectangle\nA = 60000 mm\u00b2\n"
                    "Ixx = 4.5e+08 mm\u2074\nIyy = 2e+08 mm\u2074"));
    // The peak lines on the plots.
    bool shear_peak = false, moment_peak = false;
    for (const std::string& w : test_support::descendants(*interp, top.path())) {
        if (interp->call({"winfo", "class", w}).str() != "Canvas") continue;
        for (const std::string& item : interp->call({w, "find", "all"}).as_strings()) {
            if (interp->call({w, "type", item}).str() != "text") continue;
            const std::string t = interp->call({w, "itemcget", item, "-text"}).str();
            shear_peak |= t == "AB: |V|max = 8 kN at x = 0 m";
            moment_peak |= t == "BC: |M|max = 16 kN\u00b7m at x = 0 m";
        }
    }
    EXPECT_TRUE(shear_peak);
    EXPECT_TRUE(moment_peak);
    for (std::size_t page = 1; page < doc.pages().size(); ++page) {
        interp->call({doc.canvas(), "yview", "moveto", static_cast<double>(page) / doc.pages().size()});
        test_support::screenshot(*interp, "older_summary_beam_" + std::to_string(page), 100);
    }
    interp->call({"destroy", top});
}

TEST_F(OlderDiagramViewTest, TrussSummaryTableByJointsAndStiffness) {
    truss();
    for (const char* method : {"classical_equilibrium", "direct_stiffness"}) {
        SCOPED_TRACE(method);
        run(method);
        const Value result = *app().analysis.older_result;
        const tk::Widget top(std::string(".truss") + (method[0] == 'c' ? "a" : "b"));
        interp->call({"toplevel", top});
        interp->call({"wm", "geometry", top, "900x1000+0+0"});
        auto& doc = ui_tk::paged::PagedSolutionDocument::create(*interp, top, "Detailed Solution");
        doc.pack();
        std::vector<tk::Photo> images;
        app::LegacyReportWriter writer(doc, images, result, app());
        writer.scene_model = result.get("scene_model");
        writer.member_names = post::scene::member_labels(writer.scene_model);  // as the solution window names them
        app::insert_final_results_summary(writer);
        interp->update();
        EXPECT_EQ(doc.pages().size(), 2u);  // forces, then materials
        const auto texts = label_texts(top);
        const auto row = [&](const std::string& member) {
            const auto it = std::find(texts.begin(), texts.end(), member);
            return it + 3 < texts.end() ? std::vector<std::string>(it, it + 4) : std::vector<std::string>{};
        };
        // A (0, 0) and B (8, 0) on the supports, C the loaded apex: the
        // chord AB carries 10/2 · 4/3 in tension, each rafter 10/2 · 5/3 in
        // compression.
        EXPECT_EQ(row("AB"), (std::vector<std::string>{"AB", "6.667 kN", "2.667 MPa", "Tension"}));
        EXPECT_EQ(row("AC"), (std::vector<std::string>{"AC", "8.333 kN", "-3.333 MPa", "Compression"}));
        EXPECT_EQ(row("BC"), (std::vector<std::string>{"BC", "8.333 kN", "-3.333 MPa", "Compression"}));
        const auto tension = label_with(top, "Tension");
        ASSERT_TRUE(tension);
        EXPECT_EQ(cget(*tension, "-background"), "#eff6ff");
        EXPECT_EQ(cget(*label_with(top, "Compression"), "-background"), "#fff1f2");
        interp->call({doc.canvas(), "yview", "moveto", 0.0});
        test_support::screenshot(*interp, std::string("older_summary_truss_") + method, 200);
        interp->call({"destroy", top});
        interp->update();
    }
}

TEST_F(OlderDiagramViewTest, PanelRefusesTheUnlaidFirstDrawAndShowsNoData) {
    const tk::Widget top(".panels");
    interp->call({"toplevel", top});
    interp->call({"wm", "geometry", top, "900x700+0+0"});
    const auto panel = app::response_graph(*interp, top, "Elastic curve numerator, EI v(x)", {0, 3, 6},
                                           {0, -2.5, 0}, "#059669", "kN*m^3");
    // Drawn once at 1 × 1: no curve image, canvas items stand in.
    EXPECT_TRUE(panel->images.empty());
    EXPECT_EQ(panel->symbol, "EI v(x)");
    ASSERT_TRUE(test_support::pump_until(*interp, [&] { return panel->state.right > 600; }));
    EXPECT_EQ(panel->images.size(), 1u);
    EXPECT_EQ(interp->call({panel->canvas, "cget", "-cursor"}).str(), "crosshair");
    const auto empty = app::response_graph(*interp, top, "Deflection, v(x)", {}, {}, "#059669", "m");
    interp->update();
    empty->distance.set("1");
    interp->call({empty->button, "invoke"});
    EXPECT_EQ(cget(empty->readout, "-text"), "Enter x from 0 to 0 m.");
    const auto items = interp->call({empty->canvas, "find", "all"}).as_strings();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(interp->call({empty->canvas, "itemcget", items[0], "-text"}).str(), post::legacy::NO_SOLVED_ORDINATES);
    interp->call({"event", "generate", empty->canvas, "<Motion>", "-x", 300, "-y", 100});
    interp->update();
    EXPECT_EQ(canvas_tagged(empty->canvas, "graph_crosshair"), 0);
    interp->call({"destroy", top});
    interp->update();
    EXPECT_TRUE(panel->images.empty());  // freed with the canvas
}
