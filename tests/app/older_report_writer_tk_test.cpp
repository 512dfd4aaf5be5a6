// The older report's writer on a real paged document and main window:
// equations as images or their text form, answer boxes, tables, a 36-column
// matrix on A3, both free bodies, the reaction algebra, a section sketch and
// the moment-area work of a drawn 6 m beam run through the older path.
// Widgets are read back by their options and grid cells.
//
// With QUORVANE_SHOT_DIR set, each document is saved there as a PNG.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/analysis_request.hpp"
#include "app/app.hpp"
#include "app/older_report_writer_tk.hpp"
#include "app/older_run_tk.hpp"
#include "core/numtext.hpp"
#include "core/plain_record.hpp"
#include "draw/store.hpp"
#include "draw/tools_tk.hpp"
#include "draw/view_tk.hpp"
#include "logic/section_store.hpp"
#include "logic/stores.hpp"
#include "post/scene_renderer.hpp"
#include "support/drawing_window.hpp"
#include "support/gui.hpp"
#include "support/older_window.hpp"
#include "ui_tk/solution_viewer_tk.hpp"
#include "ui_tk/standalone_equations.hpp"

namespace tk = platform::tk;
namespace pr = core::plain_record;
using app::LegacyReportWriter;
using app::QuorvaneApp;
using core::Value;

namespace {

struct Placed {
    std::string path, cls, text, image;
};

class OlderReportWriterTest : public test_support::DrawingWindowTest {
protected:
    void install(app::Hooks& hooks) override { app::analysis::fill_analysis_request_hooks(hooks); }
    void SetUp() override {
        DrawingWindowTest::SetUp();
        top = tk::Widget(".report");
        interp->call({"toplevel", top});
        interp->call({"wm", "geometry", top, "1000x980+0+0"});
        doc = &ui_tk::paged::PagedSolutionDocument::create(*interp, top, "Detailed Solution");
        doc->pack();
        result = Value::Map{};
        writer = std::make_unique<LegacyReportWriter>(*doc, images, result, *window);
        writer->typeset = [this](std::string_view tex) {
            typeset_log.emplace_back(tex);
            if (fail_typesetting) throw core::ValueError("typesetter off");
            return ui_tk::render_latex_math_png(tex);
        };
    }
    void TearDown() override {
        writer.reset();
        if (interp->exists(top)) interp->call({"destroy", top});
        images.clear();
        EXPECT_TRUE(ui_tk::shutdown_layout_workers(std::chrono::seconds(60)));
        DrawingWindowTest::TearDown();
    }

    // Every widget placed on the sheets, in writing order.
    std::vector<Placed> placed() {
        interp->update();
        std::vector<Placed> out;
        for (const auto& page : doc->pages()) {
            for (const std::string& child : interp->call({"winfo", "children", page.content}).as_strings()) {
                Placed p{child, interp->call({"winfo", "class", tk::Widget(child)}).str(), "", ""};
                if (p.cls == "Label") {
                    p.text = interp->call({tk::Widget(child), "cget", "-text"}).str();
                    p.image = interp->call({tk::Widget(child), "cget", "-image"}).str();
                }
                out.push_back(p);
            }
        }
        return out;
    }
    std::vector<std::string> label_texts() {
        std::vector<std::string> out;
        for (const auto& p : placed()) {
            if (p.cls == "Label" && !p.text.empty()) out.push_back(p.text);
        }
        return out;
    }
    std::string option(const std::string& w, const char* name) { return interp->call({tk::Widget(w), "cget", name}).str(); }
    std::vector<std::string> canvas_texts(const std::string& canvas) {
        std::vector<std::string> out;
        for (long long id : interp->call({tk::Widget(canvas), "find", "all"}).as_ints()) {
            if (interp->call({tk::Widget(canvas), "type", id}).str() == "text") {
                out.push_back(interp->call({tk::Widget(canvas), "itemcget", id, "-text"}).str());
            }
        }
        return out;
    }
    std::vector<std::string> canvases() {
        std::vector<std::string> out;
        for (const auto& p : placed()) {
            if (p.cls == "Canvas") out.push_back(p.path);
        }
        return out;
    }
    // With `views` > 1, one picture at each of that many scroll positions.
    void shot(const std::string& name, int views = 1) {
        doc->finalize();
        interp->call({"wm", "geometry", top, "1600x1000+0+0"});
        interp->call({"raise", top});
        for (int i = 0; i < views; ++i) {
            if (views > 1) interp->call({doc->canvas(), "yview", "moveto", static_cast<double>(i) / views});
            test_support::screenshot(*interp, "report_" + name + (views > 1 ? "_" + std::to_string(i) : ""), 200);
        }
    }

    // A drawn span of `L` m, pin and roller, 10 kN/m down, E 200 000 MPa and
    // Ixx 1e8 mm⁴: EI = 20 000 kN·m².
    void udl_span(double L) {
        test_support::udl_span(*window->dg, L, "Hinge", "Roller");
        test_support::steel_rectangle({1}, 200.0, 300.0, 1e8);
    }

    static Value beam_report() { return test_support::beam_report(); }
    // One option of a widget's grid placement ("-rowspan" ...).
    std::string grid_option(const std::string& w, const std::string& name) {
        const auto info = interp->call({"grid", "info", tk::Widget(w)}).as_strings();
        for (std::size_t i = 0; i + 1 < info.size(); i += 2) {
            if (info[i] == name) return info[i + 1];
        }
        return "";
    }

    tk::Widget top;
    ui_tk::paged::PagedSolutionDocument* doc = nullptr;
    std::vector<tk::Photo> images;
    Value result;
    std::unique_ptr<LegacyReportWriter> writer;
    std::vector<std::string> typeset_log;
    bool fail_typesetting = false;
};

TEST_F(OlderReportWriterTest, EquationsAnswersAndTheirTextForms) {
    writer->paragraph("First line\nsecond line");
    writer->equation("\\sum F_x=0");
    writer->answer("\\delta_{\\max}=8.4375\\ \\mathrm{mm}\\ \\text{downward}");
    EXPECT_EQ(images.size(), 2u);
    auto items = placed();
    ASSERT_GE(items.size(), 4u);
    EXPECT_EQ(items[0].text, "First line");
    EXPECT_EQ(items[1].text, "second line");
    const Placed& eq = items[items.size() - 2];
    EXPECT_EQ(eq.cls, "Label");
    EXPECT_EQ(eq.image, images[0].name());
    EXPECT_EQ(option(eq.path, "-bg"), "#ffffff");
    const Placed& box = items.back();
    EXPECT_EQ(box.cls, "Frame");
    EXPECT_EQ(option(box.path, "-bg"), "#ecfdf5");
    EXPECT_EQ(option(box.path + ".badge", "-text"), "FINAL");
    EXPECT_EQ(option(box.path + ".image", "-image"), images[1].name());
    shot("1_text");

    fail_typesetting = true;
    writer->equation("\\sum F_x=0");
    writer->answer("");
    items = placed();
    const Placed& fallback = items[items.size() - 2];
    EXPECT_EQ(fallback.text, "Σ F_x=0");
    EXPECT_EQ(option(fallback.path, "-fg"), "#0f172a");  // the formula style
    EXPECT_EQ(option(items.back().path + ".text", "-text"), "Mathematical expression");
    EXPECT_FALSE(interp->exists(tk::Widget(items.back().path + ".badge")));
    EXPECT_EQ(images.size(), 2u);
}

TEST_F(OlderReportWriterTest, EveryTemplateTypesetsWithoutFallback) {
    // Each equation source the blocks write, typeset for real.
    fail_typesetting = false;
    writer->insert_method_deflection_work(Value::Map{{"load_kNpm", 10.0}, {"span_m", 6.0}, {"EI_kNm2", 20000.0},
                                                     {"end_moment_kNm", 30.0}, {"max_deflection_m", -0.0016875}},
                                          "Slope-Deflection Method");
    writer->insert_moment_distribution_work(Value::Map{{"fixed_end_moments_kNm", Value::Map{{"M_AB", -30.0}, {"M_BA", 30.0}}}});
    post::legacy::MomentAreaWork w;
    w.xs = {0, 5};
    w.deflections = {0, -0.001};
    w.rigidity = 1000;
    w.regions = {{1, 0.0045, 0.0081, 0, 3, 1.8, 3.2, 0.0144}};
    writer->emit(post::legacy::moment_area_opening(w));
    writer->emit(post::legacy::moment_area_step4());
    writer->emit(post::legacy::moment_area_step5a(w));
    writer->emit(post::legacy::moment_area_step6(w));
    writer->emit(post::legacy::moment_area_closing(w));
    writer->response_evaluations("M_{AB}", Value::List{0.0, 3.0}, Value::List{0.0, 45.0}, "kN\\,m");
    const Value scene = Value::Map{
        {"nodes", Value::Map{{"1", Value::List{0.0, 0.0}}, {"2", Value::List{6.0, 0.0}}}},
        {"members", Value::List{Value::List{1, 1, 2}}},
        {"loads", Value::List{Value::Map{{"type", "udl"}, {"scope", "member"}, {"member_id", 1}, {"w_kNpm", 10.0}}}}};
    writer->emit(post::legacy::classical_reaction_algebra(
        "Classical Equilibrium", scene, {{1, "A"}, {2, "B"}},
        {Value::Map{{"node", 1}, {"component", "R_y"}, {"value", 30.0}}, Value::Map{{"node", 2}, {"component", "R_y"}, {"value", 30.0}}}));
    ASSERT_GT(typeset_log.size(), 35u);
    for (const auto& tex : typeset_log) {
        EXPECT_NO_THROW(ui_tk::render_latex_math_png(tex)) << tex;
    }
    EXPECT_EQ(images.size(), typeset_log.size());
}

TEST_F(OlderReportWriterTest, TablesAndA36ColumnMatrix) {
    writer->calculation_table("Support-reaction solution", {"Member", "Location", "Reaction"},
                              {{"AB", "Ay", "30 kN"}, {"AB", "By", "30 kN"}, {"AB", "Ax", "0 kN"}}, {14, 25, 26});
    std::string table;
    for (const auto& p : placed()) {
        if (p.cls == "Frame") table = p.path;
    }
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(option(table + ".r3c1", "-bg"), "#f8fafc");
    EXPECT_EQ(option(table + ".r4c1", "-bg"), "#ffffff");
    EXPECT_EQ(option(table + ".r2c2", "-wraplength"), "156");
    EXPECT_EQ(option(table + ".h0", "-wraplength"), "84");
    EXPECT_EQ(grid_option(table + ".title", "-columnspan"), "3");

    std::vector<post::legacy::ResponseRow> rows;
    for (const std::string m : {"AB", "BC"}) {
        for (auto& r : post::legacy::response_table_rows(m, Value::List{0.0, 3.0, 6.0}, Value::List{0.0, 45.0, 0.0}, "kN*m")) {
            rows.push_back(r);
        }
    }
    writer->response_results_table("Bending-moment ordinates", "Moment", "kN·m", rows);
    std::string results;
    for (const auto& p : placed()) {
        if (p.cls == "Frame") results = p.path;
    }
    EXPECT_EQ(option(results + ".h2", "-text"), "Moment (kN·m)");
    EXPECT_EQ(grid_option(results + ".r0c0", "-rowspan"), "4");  // the member's four rows
    EXPECT_EQ(grid_option(results + ".h1", "-columnspan"), "2");
    EXPECT_EQ(option(results + ".r4c0", "-bg"), "#f8fafc");
    shot("2_tables");

    doc->start_matrix_page(36);
    Value::List matrix;
    for (int r = 0; r < 36; ++r) {
        Value::List row;
        for (int c = 0; c < 36; ++c) row.emplace_back(r == c ? 2.4e8 : (std::abs(r - c) == 1 ? -1.2e8 : 0.0));
        matrix.emplace_back(row);
    }
    std::vector<std::string> dofs;
    for (int i = 0; i < 36; ++i) dofs.push_back("u_y(" + std::to_string(i + 1) + ")");
    writer->matrix_block("Global stiffness matrix, K", matrix, "N/m and compatible rotational terms", dofs);
    EXPECT_EQ(doc->content_width(), 1440);
    std::string figure;
    for (const auto& p : placed()) {
        if (p.path.find("matrix") != std::string::npos) figure = p.path;
    }
    ASSERT_FALSE(figure.empty());
    EXPECT_EQ(option(figure, "-width"), "1440");
    const auto entries = canvas_texts(figure + ".entries");
    EXPECT_EQ(entries.size(), 36u * 36u);
    EXPECT_EQ(entries[0], "240e+06");
    EXPECT_EQ(entries[1], "-120e+06");
    shot("3_matrix_a3", 2);
}

TEST_F(OlderReportWriterTest, FreeBodiesAlgebraAndSectionOfADrawnBeam) {
    udl_span(6.0);
    window->analysis.last_model_check = beam_report();
    app::older::run_analysis_method(*window, "classical_equilibrium", "direct_integration");
    ASSERT_TRUE(window->analysis.older_result);
    result = *window->analysis.older_result;
    writer->selected = "Classical Equilibrium";
    writer->scene_model = result.get("scene_model");
    writer->node_labels = post::scene::point_labels(writer->scene_model);
    writer->calculation_reactions = pr::value(result, "equilibrium_reactions", pr::value(result, "reactions", Value::List{})).as_list();

    writer->insert_reasoning_to_computation_map();
    writer->structural_diagram();
    writer->free_body_diagram(Value::Map{});
    writer->insert_classical_reaction_algebra();
    writer->insert_material_section_properties();
    const auto texts = label_texts();
    const auto has = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
    EXPECT_TRUE(has("Calculate By using moments about A"));
    EXPECT_TRUE(has("Member assignment: M1"));
    EXPECT_TRUE(has("    Material: Steel 200 GPa    E = 2e+05 MPa"));
    // Reactions 30/30 kN by hand: ΣM_A = 60·3 = 180, B_y = 30.
    const auto has_tex = [&](const std::string& t) {
        return std::find(typeset_log.begin(), typeset_log.end(), t) != typeset_log.end();
    };
    EXPECT_TRUE(has_tex("W_{1}=wL=(10.000)(6.000)=60.000\\ \\mathrm{kN}"));
    EXPECT_TRUE(has_tex("B_y=\\frac{180.000}{6.000}=30.000\\ \\mathrm{kN}"));
    EXPECT_TRUE(has_tex("A_y=60.000-30.000=30.000\\ \\mathrm{kN}"));
    const auto figures = canvases();
    ASSERT_EQ(figures.size(), 3u);  // structure, free body, section sketch
    const auto fbd = canvas_texts(figures[1]);
    EXPECT_NE(std::find(fbd.begin(), fbd.end(), "Overall free-body diagram"), fbd.end());
    // The free body's span dimension stands below the beam: both scene
    // figures are tall enough for everything they draw.
    EXPECT_NE(std::find(fbd.begin(), fbd.end(), "L = 6 m"), fbd.end());
    for (int k : {0, 1}) {
        const auto all = interp->call({tk::Widget(figures[k]), "bbox", "all"}).as_doubles();
        ASSERT_EQ(all.size(), 4u);
        EXPECT_LE(all[3], std::stod(option(figures[k], "-height"))) << k;
        EXPECT_GE(all[0], 0.0) << k;
    }
    EXPECT_EQ(option(figures[2], "-height"), "145");
    EXPECT_FALSE(canvas_texts(figures[2]).empty());
    shot("4_beam_fbd_algebra_section", 3);
}

TEST_F(OlderReportWriterTest, NarrativeFreeBodyWithoutAScene) {
    writer->free_body_diagram(Value::Map{
        {"span", 6.0},
        {"labels", Value::Map{{"1", "A"}, {"2", "B"}}},
        {"loads", Value::List{Value::Map{{"kind", "udl"}, {"intensity", 10.0}, {"start", 0.0}, {"end", 6.0}},
                              Value::Map{{"kind", "point"}, {"magnitude", 12.0}, {"x", 2.0}}}},
        {"reactions", Value::List{Value::Map{{"label", "A_x"}, {"value", 0.0}}, Value::Map{{"label", "A_y"}, {"value", 38.0}},
                                  Value::Map{{"label", "B_y"}, {"value", 34.0}}}}});
    const auto figures = canvases();
    ASSERT_EQ(figures.size(), 1u);
    const auto texts = canvas_texts(figures[0]);
    EXPECT_EQ(texts, (std::vector<std::string>{"Free-body diagram", "A", "B", "10.00 kN/m", "12.00 kN", "Ay", "By",
                                               "L = 6.00 m"}));
    // The roller's wheels stand inside the canvas.
    for (long long id : interp->call({tk::Widget(figures[0]), "find", "all"}).as_ints()) {
        const auto box = interp->call({tk::Widget(figures[0]), "bbox", id}).as_doubles();
        EXPECT_LE(box[2], 620.0);
    }
    shot("5_narrative_fbd");
}

TEST_F(OlderReportWriterTest, MomentAreaWorkOfADrawnSixMetreSpan) {
    udl_span(6.0);
    window->analysis.last_model_check = beam_report();
    app::older::run_analysis_method(*window, "classical_equilibrium", "moment_area");
    ASSERT_TRUE(window->analysis.older_result);
    result = *window->analysis.older_result;
    ASSERT_EQ(pr::to_text(result.get("deflection_method")), "moment_area");
    writer->scene_model = result.get("scene_model");
    const Value& diagram = result.get("member_diagrams").get("1");
    // The member record as the window makes it (kN, kN·m, m).
    Value::List moment, deflection;
    for (const Value& v : diagram.get("moment_Nm").as_list()) moment.emplace_back(pr::to_real(v) / 1000.0);
    for (const Value& v : diagram.get("deflection_m").as_list()) deflection.emplace_back(pr::to_real(v));
    const Value record = Value::Map{{"name", "AB"}, {"member_id", 1}, {"x_m", diagram.get("x_m")}, {"moment", moment},
                                    {"deflection", deflection}};
    writer->paragraph("The shear and moment parts come first.");
    writer->insert_moment_area_student_work(Value::Map{}, record);

    const auto number_after = [&](const std::string& prefix) -> double {
        for (const auto& tex : typeset_log) {
            if (tex.rfind(prefix, 0) == 0) {
                const auto eq = tex.rfind('=');
                return core::num::parse_real(tex.substr(eq + 1, tex.find('\\', eq) - eq - 1)).value_or(std::nan(""));
            }
        }
        return std::nan("");
    };
    EXPECT_NEAR(number_after("A_{1}=\\int"), 0.009, 1e-4 * 0.009);
    EXPECT_NEAR(number_after("t_{B/A}=("), 0.027, 1e-4 * 0.027);
    EXPECT_NEAR(number_after("t_{A/B}=("), 0.027, 1e-4 * 0.027);
    EXPECT_NE(std::find(typeset_log.begin(), typeset_log.end(), "EI=(20000)\\ \\mathrm{kN\\,m^2}"), typeset_log.end());
    EXPECT_EQ(typeset_log.back(), "\\delta_{\\max}=8.4375\\ \\mathrm{mm}\\ \\text{downward}");
    const auto figures = canvases();
    ASSERT_EQ(figures.size(), 5u);  // free body, moment plot, M/EI, areas, tangent sketch
    EXPECT_EQ(option(figures[1], "-height"), "356");
    const auto mei = canvas_texts(figures[2]);
    EXPECT_NE(std::find(mei.begin(), mei.end(), "B  (x = 6 m)"), mei.end());
    const auto areas = canvas_texts(figures[3]);
    EXPECT_NE(std::find(areas.begin(), areas.end(), "A1"), areas.end());
    EXPECT_NE(std::find(areas.begin(), areas.end(), "x = 3 m"), areas.end());
    EXPECT_EQ(option(figures[3], "-height"), "262");
    // Item options reach Tk: italic fonts, justified wrapped text, spline steps.
    const auto item_option = [&](const std::string& canvas, const std::string& text, const char* name) {
        for (long long id : interp->call({tk::Widget(canvas), "find", "all"}).as_ints()) {
            if (interp->call({tk::Widget(canvas), "type", id}).str() == "text" &&
                interp->call({tk::Widget(canvas), "itemcget", id, "-text"}).str() == text) {
                return interp->call({tk::Widget(canvas), "itemcget", id, name}).str();
            }
        }
        return std::string("(none)");
    };
    EXPECT_NE(item_option(figures[2], "curvature, 1/m", "-font").find("italic"), std::string::npos);
    const std::string caution = "t_B/A is a deviation from a tangent line. It equals actual deflection only when the beam "
                                "geometry / slope condition proves it.";
    EXPECT_EQ(item_option(figures[4], caution, "-justify"), "center");
    EXPECT_EQ(item_option(figures[4], caution, "-width"), "540");
    EXPECT_EQ(doc->page_format(), ui_tk::paged::A3_LANDSCAPE);
    shot("6_moment_area", 8);
}

TEST_F(OlderReportWriterTest, FourPanelMemberPlotWithAntialiasedCurves) {
    udl_span(6.0);
    window->analysis.last_model_check = beam_report();
    app::older::run_analysis_method(*window, "classical_equilibrium", "direct_integration");
    result = *window->analysis.older_result;
    writer->scene_model = result.get("scene_model");
    const Value& diagram = result.get("member_diagrams").get("1");
    Value::List shear, moment, deflection, axial;
    for (const Value& v : diagram.get("shear_N").as_list()) shear.emplace_back(pr::to_real(v) / 1000.0);
    for (const Value& v : diagram.get("moment_Nm").as_list()) moment.emplace_back(pr::to_real(v) / 1000.0);
    for (const Value& v : diagram.get("deflection_m").as_list()) deflection.emplace_back(pr::to_real(v));
    for (std::size_t i = 0; i < shear.size(); ++i) axial.emplace_back(2.0);
    const Value record = Value::Map{{"label", "AB"}, {"member_id", 1}, {"x_m", diagram.get("x_m")}, {"axial", axial},
                                    {"shear", shear}, {"moment", moment}, {"deflection", deflection}};
    writer->insert_member_diagram_plots({record});
    auto figures = canvases();
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_EQ(option(figures[0], "-height"), "851");
    const tk::Widget canvas(figures[0]);
    std::vector<std::string> photos;
    for (long long id : interp->call({canvas, "find", "all"}).as_ints()) {
        if (interp->call({canvas, "type", id}).str() == "image") {
            photos.push_back(interp->call({canvas, "itemcget", id, "-image"}).str());
        }
    }
    ASSERT_EQ(photos.size(), 4u);  // one anti-aliased layer per panel
    EXPECT_EQ(interp->call({"image", "height", photos[0]}).as_int(), 94);
    const auto texts = canvas_texts(figures[0]);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Mmax = 45 kN*m"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "L = 6 m"), texts.end());
    shot("7_member_plot", 2);
    // The layers go with their canvas.
    interp->call({"destroy", canvas});
    interp->update();
    const auto names = interp->call({"image", "names"}).as_strings();
    EXPECT_EQ(std::find(names.begin(), names.end(), photos[0]), names.end());

    writer->antialiased_curves = false;
    writer->insert_member_diagram_plots({record}, {"moment"});
    figures = canvases();
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_EQ(option(figures[0], "-height"), "356");
    int smooth = 0;
    for (long long id : interp->call({tk::Widget(figures[0]), "find", "all"}).as_ints()) {
        if (interp->call({tk::Widget(figures[0]), "type", id}).str() == "line" &&
            interp->call({tk::Widget(figures[0]), "itemcget", id, "-splinesteps"}).str() == "36") {
            ++smooth;
        }
    }
    EXPECT_EQ(smooth, 1);
}

TEST_F(OlderReportWriterTest, MomentAreaSkipsTheFreeBodyWithoutAScene) {
    const Value record = Value::Map{{"x_m", Value::List{0.0, 3.0, 6.0}}, {"moment", Value::List{0.0, 45.0, 0.0}}};
    writer->insert_moment_area_student_work(Value::Map{}, record);
    EXPECT_EQ(canvases().size(), 4u);  // the moment plot and three sketches, no free body
    const auto texts = label_texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "No positive numerical EI is assigned, so the M/EI ordinates and the final displacement remain "
                        "symbolic in EI."),
              texts.end());
    writer->insert_moment_area_student_work(Value::Map{}, Value::Map{{"x_m", Value::List{0.0}}});
    EXPECT_EQ(label_texts().back(), post::legacy::MOMENT_AREA_INCOMPLETE);
}

}  // namespace
